// VideoPipe: writes a capture's frames and sound into one video file with the
// ffmpeg program, in two runs that each read from one place only, so the
// engine never waits on a program that waits on another input. While the
// show runs, the frames go as raw 24-bit RGB, top row first, on the first
// run's standard input, which encodes them into a temporary file beside the
// output (videoFileFor). finish, once the sound's WAV file is complete, ends
// that run and starts a second one that copies the encoded video and encodes
// the sound's sample frames [firstFrame, endFrame) into the output. Each run
// is found on PATH and started without a shell, from an argument vector, and
// every file name goes to it as a "file:" URL, so a name is only ever a file
// name (never a command, an option or a protocol). Once the first run stops
// taking frames the piping ends with one log line; both runs' exit statuses
// are checked and logged; the temporaries are removed whatever happens, and
// the output appears only complete. SIGPIPE
// is ignored while the first run takes frames. Owned by the engine's capture;
// main thread.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VideoPipe {
public:
    static constexpr const char* kProgram = "ffmpeg";

    struct Format {
        int width = 0;
        int height = 0;
        int64_t rateNumerator = 25;  // frames per second as a fraction
        int64_t rateDenominator = 1;
    };
    // The sound of the video: a complete 16-bit PCM WAV file and the sample
    // frames of it that the video covers.
    struct Sound {
        std::string file;
        int64_t firstFrame = 0;
        int64_t endFrame = 0;
        // The video's length in sample frames: a shorter sound is padded with
        // silence to it (a video of every K-th turn can outlast the show's
        // sound by up to K - 1 turns). 0 for no padding.
        int64_t videoFrames = 0;
    };

    VideoPipe() = default;
    ~VideoPipe();
    VideoPipe(const VideoPipe&) = delete;
    VideoPipe& operator=(const VideoPipe&) = delete;

    // The first executable file called name in the directories of pathList
    // (a PATH value); relative and empty entries are skipped. "" when none.
    static std::string findProgram(const char* name, const char* pathList);
    // 1000 / (frameMs x every) frames per second as a reduced fraction of
    // whole microseconds; false when that is no positive rate.
    static bool frameRateOf(double frameMs, int every, int64_t* numerator, int64_t* denominator);
    // The temporary the first run writes: outputFile + ".video" + the output's
    // extension (so the program picks the video codec the output's format
    // takes), ".mkv" when the output's name has none.
    static std::string videoFileFor(const std::string& outputFile);
    // The file the second run writes, renamed to outputFile once that run
    // succeeds (so a failed run leaves no half-written video and keeps a
    // file already there): outputFile + ".part" + the extension as above.
    static std::string partialFileFor(const std::string& outputFile);
    // The arguments after the program's name: the first run, which encodes
    // the frames on standard input into videoFile; the second, which copies
    // videoFile's video and encodes sound (none when null) into outputFile.
    static std::vector<std::string> encodeArgumentsFor(const Format& format, const std::string& videoFile);
    static std::vector<std::string> muxArgumentsFor(const std::string& videoFile, const Sound* sound,
                                                    const std::string& outputFile);

    // Starts the first run for outputFile; false (logged) when it cannot run.
    bool start(const char* program, const char* outputFile, const Format& format);
    bool isRunning() const { return videoFd >= 0; }
    // True from start to finish or cancel, also once the first run stopped taking frames.
    bool isStarted() const { return child >= 0; }
    // pixels: width x height words with red in the low byte, bottom row first.
    void writeFrame(const uint32_t* pixels);
    // Ends the frames and waits for the first run; when it took every frame
    // and exited with status 0, the second run writes the output with sound
    // (video only when null). True when both exited with status 0 (logged
    // otherwise); true when nothing was started.
    bool finish(const Sound* sound);
    // Ends the first run without writing the output.
    void cancel();
    long frameCount() const { return framesWritten; }

private:
    bool writeAll(int fd, const void* data, size_t bytes);
    // Starts program with arguments and stdinFd (-1: the engine's) as its
    // standard input; -1 (logged) when it cannot be started.
    pid_t spawn(const std::vector<std::string>& arguments, int stdinFd);
    // Waits for pid; false (logged, with what it was doing) unless it exited
    // with status 0.
    bool waitFor(pid_t pid, const char* what);
    // Closes the frames' pipe, waits for the first run and restores SIGPIPE.
    bool endEncoder();

    std::string program;
    pid_t child = -1;
    int videoFd = -1;
    bool broken = false;
    long framesWritten = 0;
    Format format;
    std::string output;
    std::string videoFile;  // the first run's temporary
    std::unique_ptr<uint8_t[]> rgb;  // one frame, width x height x 3
    struct sigaction previousSigpipe{};  // restored by endEncoder
};
