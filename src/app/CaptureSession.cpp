/*
 * Records a run's frames, sound and video together. The constructor fixes the paths against the
 * working directory, and start opens the WAV and finds ffmpeg. beginPhase starts the video pipe
 * for the show and hands it to the frame capture, endPhase passes the show's span of the WAV to
 * ffmpeg, and finish closes the WAV. The failure flags collect what went wrong for hasFailed, and
 * the destructor runs endPhase then finish.
 */
#include "app/CaptureSession.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/CommandLine.h"
#include "core/ErrorLog.h"
#include "render/RenderContext.h"

namespace {

// name taken from the working directory of now.
std::string absolutePath(const char* name) {
    // Null gives an empty string, and empty or absolute names come back as they are; with /work as
    // the directory, out becomes /work/out.
    if (!name || !name[0] || name[0] == '/') return name ? name : "";
    char here[4096];
    // If getcwd fails, for example when the directory's path does not fit in 4096 bytes, the name
    // stays relative.
    if (!::getcwd(here, sizeof here)) return name;
    return std::string(here) + "/" + name;
}

}  // namespace

CaptureSession::CaptureSession(const CommandLine& cl)
    : frameDirectory(absolutePath(cl.captureDir)),
      videoFile(absolutePath(cl.captureVideo)),
      every(cl.captureEvery),
      frameMs(cl.fixedFrameMs) {}

// endPhase comes first because it flushes and reads the WAV that finish then closes.
CaptureSession::~CaptureSession() {
    endPhase();
    finish();
}

bool CaptureSession::start() {
    frames = FrameCapture(frameDirectory.c_str(), every);
    if (frames.isEnabled()) {
        soundFile = std::string(frames.directoryName()) + "/" + kSoundFile;
        recordsSound = sound.openWav(soundFile.c_str());
        if (!recordsSound) {
            soundFailed = true;
            std::fprintf(stderr, "halvorine: the sound file %s cannot be made (see errorlog.txt); the capture is not complete\n",
                         soundFile.c_str());
        }
    }
    // Without a video file there is nothing more to start.
    if (videoFile.empty()) return true;

    const char* path = std::getenv("PATH");
    program = VideoPipe::findProgram(VideoPipe::kProgram, path ? path : "");
    if (!program.empty()) {
        logMessage(g_errorLog, "Video %s will be written by %s", videoFile.c_str(), program.c_str());
        if (!recordsSound) {
            // Without frames captured the sound waits in a WAV beside the video.
            soundFile = videoFile + ".audio.wav";
            // finish removes a temporary WAV.
            temporarySound = sound.openWav(soundFile.c_str());
            recordsSound = true;  // a WAV that cannot be made leaves a video without sound
        }
        return true;
    }
    // The run continues only if frames are still captured.
    const bool goOn = !frameDirectory.empty();
    char text[1024];
    std::snprintf(text, sizeof text,
                  "--capture-video needs ffmpeg, which is not installed (not found on PATH); install it with "
                  "`apt-get install ffmpeg`. %s",
                  goOn ? "No video is written; the frames and the sound are still captured"
                       : "The run is refused: without --capture there is nothing else to capture");
    logError(g_errorLog, "%s", text);
    std::fprintf(stderr, "halvorine: %s\n", text);
    videoFailed = true;
    return goOn;
}

void CaptureSession::beginPhase(const RenderContext& context, bool show) {
    const bool filming = show && !program.empty();
    if (filming) {
        VideoPipe::Format format;
        format.width = context.width();
        format.height = context.height();
        // A frame time of 20 ms with every at 2 gives 25 frames per second.
        VideoPipe::frameRateOf(frameMs, every, &format.rateNumerator, &format.rateDenominator);
        // The WAV's sample frame at the show's start, so that endPhase hands ffmpeg only the
        // show's sound.
        showFirstFrame = sound.renderedFrameCount();
        if (!video.start(program.c_str(), videoFile.c_str(), format)) reportVideoFailure("could not be started");
    }
    frames.beginPhase(context, filming ? &video : nullptr);
}

void CaptureSession::endPhase() {
    if (!video.isStarted()) return;
    VideoPipe::Sound show;
    sound.flush();  // the second run reads the WAV as it stands now
    const bool withSound = sound.isSaving();
    if (withSound) {
        show.file = soundFile;
        show.firstFrame = showFirstFrame;
        show.endFrame = sound.renderedFrameCount();
        // The sample frames the video lasts: 100 frames with every at 2 and 20 ms make 4 seconds,
        // times kRate.
        show.videoFrames = std::llround(static_cast<double>(video.frameCount()) * every * frameMs *
                                        AudioCapture::kRate / 1000.0);
    } else {
        logError(g_errorLog, "Video %s: the sound was not saved; the video is written without it", videoFile.c_str());
    }
    if (!video.finish(withSound ? &show : nullptr)) {
        reportVideoFailure("failed (see errorlog.txt)");
    } else if (!withSound) {
        reportVideoFailure("had no sound to take");
    }
}

void CaptureSession::finish() {
    sound.finish();
    // The WAV is removed only after sound.finish has closed it; the flag is cleared so that a
    // second call does not remove it again.
    if (temporarySound) std::remove(soundFile.c_str());
    temporarySound = false;
}

void CaptureSession::reportVideoFailure(const char* what) {
    videoFailed = true;
    std::fprintf(stderr, "halvorine: ffmpeg %s; the video %s is not complete\n", what, videoFile.c_str());
}
