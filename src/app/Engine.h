// Engine: the spine. It makes sure only one engine runs, finds the install
// directory, creates the process-wide services in a fixed order, runs the
// setup menu loop and, when the user starts the show, re-creates the window
// and device in the chosen mode and runs the scene loop; then it destroys
// everything in the reverse order. Everything here runs on the main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/CaptureSession.h"
#include "app/CommandLine.h"
#include "app/FrameLog.h"
#include "app/FrameStatistics.h"
#include "core/FrameProfile.h"
#include "platform/InstallDirectory.h"

class AppWindow;
class Archive;
class ErrorLog;
class TextTable;
class DisplayDevice;
class FileWatcher;
class SetupChoices;
class InputDevice;
class InstanceLock;
class RenderContext;
class SettingsReload;
class ShowTransport;
class ShowWatcher;
class Timer;
class World;

class Engine {
public:
    static constexpr const char* kTitle = "Halvorine-Engine";
    static constexpr const char* kLogFile = "errorlog.txt";
    static constexpr const char* kLanguageFile = "data/languages/language_eng.txt";
    static constexpr const char* kArchiveFile = "00101010.far";
    static constexpr const char* kEngineScript = "data/scripts/engine.ini";
    static constexpr const char* kSetupScript = "data/scripts/setup.ini";

    explicit Engine(const CommandLine& commandLine);
    ~Engine();

    // Exit statuses of run.
    static constexpr int kExitRefused = 2;       // --capture-video without ffmpeg and nothing else to capture
    static constexpr int kExitVideoFailed = 1;   // ffmpeg did not write the video
    static constexpr int kExitCaptureFailed = 1; // --capture could not save its frames or sound

    // The whole run; returns 0 (also when a second instance returns at once)
    // or one of the statuses above.
    int run();

    // Where the engine writes (log, screenshots): "" for the install
    // directory, else the user's state folder it fell back to.
    const std::string& writeDirectory() const { return writeFolder; }

private:
    // The start-up steps, in order; false ends the run before any device.
    bool startUp();
    bool lockSingleInstance();  // false: another engine runs
    // 0, or the reason the install directory could not be entered.
    static int enterInstallDirectory(char (&installDir)[InstallDirectory::kCapacity]);
    // errorlog.txt in the install directory, else in the user's state folder.
    void openLog(const char* installDir, int enterError);
    void openLogInStateFolder();
    void loadLanguageTexts();  // with an empty archive: read from disk
    void openArchiveFile();
    void loadSettings();       // defaults, then engine.ini
    bool startCapture();       // false: refused (the services are released)
    // Ends the log and the services startUp made before the devices (also
    // when the run is refused before any device).
    void releaseServices();
    void createDevices(int width, int height, int stencilBits);
    void destroyDevices();
    // The phase's render context on the current device; clears both buffers.
    void createRenderContext(int width, int height, int stencilBits);
    void runMenuPhase();
    // --watch in the menu: a setup.ini saved since the last turn rebuilds the
    // menu, keeping the choices made (saved: the watcher's list, reused).
    void reloadSetupMenu(FileWatcher& watcher, SetupChoices& choices, std::vector<std::string>& saved);
    void runScenePhase();
    void shutDown();

    // Shared turn bookkeeping of both loops.
    void clearStartFrames(RenderContext& context);
    void beginLoop(const char* phase, const RenderContext& context, bool show);
    // Ends the turn's frame (timed since the last one ended) and returns the
    // frame time the next turn is given. A turn that is not counted (a held
    // frame of a paused show) moves no show time and adds no sound.
    float endTurn(bool counted = true);
    bool isTurnLimitReached() const;
    // The turn's capture and swap, each timed as its step.
    void captureTurn(const RenderContext& context);
    void swapBuffers();
    void finishLoop(const char* phase);

    // Where the show is put: the show time of its next frame and the time
    // that frame is handed.
    struct ShowPlace {
        double showMs;
        float frameMs;
    };
    // Puts the show at ms of its timeline as a run started there with --time
    // (the start and the transport's seeks both come here).
    ShowPlace placeShow(World& world, double ms);
    // The scene turn's capture, with the show maker's text after it (or
    // before it, with --capture-editor-text); a held frame is not captured.
    void captureSceneTurn(World& world, ShowTransport& transport, const ShowWatcher* watcher, bool fresh);
    // After the turn: the transport keys and what they ask for (a reload
    // replaces the World).
    void applyTransport(std::unique_ptr<World>& world, ShowTransport& transport, ShowWatcher* watcher,
                        float turnMs);
    void drawPlaceholderFrame(unsigned colour);
    // A reloaded World stands where the replaced one stood: the show time of
    // the next frame, paused or not.
    void placeReloadedWorld(World& world, ShowTransport& transport);
    // --watch: the changes saved since the last turn, between two frames.
    void applyWatchedChanges(ShowWatcher& watcher);

    const CommandLine& commandLine;
    std::unique_ptr<InstanceLock> instanceLock;
    // The process-wide services; g_errorLog, g_archive and g_textTable point at them.
    std::unique_ptr<ErrorLog> errorLog;
    std::unique_ptr<Archive> archive;
    std::unique_ptr<TextTable> textTable;
    std::unique_ptr<AppWindow> window;
    std::unique_ptr<DisplayDevice> display;
    std::unique_ptr<Timer> timer;
    std::unique_ptr<InputDevice> input;
    std::unique_ptr<RenderContext> renderContext;  // the menu's; the World owns the scene's
    std::unique_ptr<SettingsReload> settingsReload;  // engine.ini changed while running
    int startFlag = 0;
    int quitFlag = 0;

    long turnCount = 0;
    float frameMs = 0.0f;  // the last turn's frame time, handed to the next turn's frame
    FrameStatistics statistics;
    FrameProfile profile;     // the steps of each turn, on the timer
    FrameLog frameLog;        // --frame-log
    std::string frameLogPath;
    const char* loopName = "";
    double showMs = 0.0;      // the time the loop's frame shows (frame log)
    float measuredMs = 0.0f;  // the last turn's measured frame time
    double heldMs = 0.0;      // the turn's time spent reloading, left out of its show time
    bool refused = false;
    std::string writeFolder;
    CaptureSession capture;
};
