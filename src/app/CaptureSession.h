// CaptureSession: everything --capture and --capture-video record. The
// frames go to numbered BMPs (FrameCapture); the music is rendered into
// DIR/audio.wav in step with them (AudioCapture: every turn adds the samples
// of its frame time, silence where no music plays, the menu included); a
// video is written by ffmpeg from the show's frames and music (VideoPipe), at
// 1000 / (frame time x K) frames per second. The engine makes it before it
// enters its install directory (relative names are the caller's), starts it
// once the log is open and tells it each phase, turn and frame time. Main
// thread.
#pragma once

#include <cstdint>
#include <string>

#include "app/FrameCapture.h"
#include "platform/AudioCapture.h"
#include "platform/VideoPipe.h"

class CommandLine;
class RenderContext;

class CaptureSession {
public:
    static constexpr const char* kSoundFile = "audio.wav";

    explicit CaptureSession(const CommandLine& commandLine);
    ~CaptureSession();
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    // Makes the capture directory and the WAV file, and looks for ffmpeg on
    // PATH when a video is asked for. Missing ffmpeg is said on the log and
    // on standard error; the run goes on when frames are captured anyway,
    // else start returns false and the engine refuses the run.
    bool start();
    // Where the World renders music; null when no sound is recorded.
    AudioCapture* audio() { return recordsSound ? &sound : nullptr; }

    // show: the scene phase, which the video records.
    void beginPhase(const RenderContext& context, bool show);
    void captureTurn(const RenderContext& context) { frames.captureTurn(context); }
    // After each turn, with the turn's frame time.
    void addTime(float frameMs) {
        if (recordsSound) sound.addTime(frameMs);
    }
    // Ends the show's video: ffmpeg writes the file with the show's sound and
    // its exits are checked.
    void endPhase();
    // Closes the WAV file (a temporary one is removed).
    void finish();
    // True when the video was asked for and not written, or frames or the
    // sound of --capture could not be saved (each said on standard error
    // when it happened).
    bool hasFailed() const { return videoFailed || soundFailed || frames.hasFailed(); }

private:
    void reportVideoFailure(const char* what);

    std::string frameDirectory;
    std::string videoFile;
    int every = 1;
    double frameMs = 0.0;
    std::string program;  // ffmpeg's path, "" when no video is written
    std::string soundFile;  // the WAV being written
    bool temporarySound = false;  // soundFile is the video's own, removed at the end
    int64_t showFirstFrame = 0;  // the WAV's sample frame where the show's video begins
    bool recordsSound = false;
    bool videoFailed = false;
    bool soundFailed = false;  // the WAV of --capture could not be made
    FrameCapture frames;
    AudioCapture sound;
    VideoPipe video;
};
