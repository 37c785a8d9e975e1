// CommandLine: the engine's command line. The plain forms are empty (play the
// show) or one object file name (show that object alone; a surrounding pair
// of double quotes is stripped). Automation options come on top and never
// change what the plain forms do.
#pragma once

class CommandLine {
public:
    static constexpr int kMaxObjectName = 127;
    static constexpr int kMaxPath = 511;
    static constexpr float kVideoFrameMs = 40.0f;  // the frame time of a video without --frame-ms

    // Parses argv against the option table in CommandLine.cpp. Returns false
    // (with a message in error()) for a malformed option; usage() is then
    // worth printing.
    bool parse(int argc, const char* const* argv);
    static const char* usage();
    const char* error() const { return errorText; }

    bool showHelp = false;
    bool startImmediately = false;   // --start: leave the menu as if Start were chosen
    float fixedFrameMs = -1.0f;      // --frame-ms: fixed frame time, < 0 uses the timer
    float startSeconds = 0.0f;       // --time: where on the show's timeline to start
    long frameLimit = -1;            // --frames: turns per loop phase, < 0 unlimited
    char captureDir[kMaxPath + 1] = {};  // --capture: directory for numbered BMPs
    int captureEvery = 1;            // --capture-every
    char captureVideo[kMaxPath + 1] = {};  // --capture-video: the video file ffmpeg writes
    bool printStats = false;         // --stats
    char frameLog[kMaxPath + 1] = {};  // --frame-log: the per-frame CSV file, "" for none
    int screenWidth = 0;             // --size: the show's window, 0 keeps the settings' mode
    int screenHeight = 0;
    float anisotropy = 0.0f;         // --anisotropy: the most anisotropic filtering, 0 lets the engine choose
    bool watchFiles = false;         // --watch: apply saved files while the show plays (--edit sets it)
    bool captureEditorText = false;  // --capture-editor-text: the show maker's text in the captured frames
    bool skipLock = false;           // --no-lock: run beside other engines (no single-instance check)
    bool edit = false;               // --edit: the transport keys and the status line (ShowTransport)
    char objectName[kMaxObjectName + 1] = {};  // the viewer's object file, "" for the show

private:
    bool setObjectName(const char* arg, bool haveObject);
    bool checkVideoFrameTime();

    char errorText[256] = {};
};
