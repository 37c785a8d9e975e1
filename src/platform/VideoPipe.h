// VideoPipe: hands a capture's frames and sound to the ffmpeg program as they
// come, for one video file: the frames as raw 24-bit RGB, top row first, on
// its standard input; the sound as 16-bit PCM on its descriptor 3. The
// program is found on PATH and started without a shell, from an argument
// vector, and the output name goes to it as a "file:" URL, so a name is only
// ever a file name (never a command, an option or a protocol). Once the
// program stops taking data the piping ends with one log line; finish waits
// for it and logs its exit status. SIGPIPE is ignored while it runs. Owned by
// the engine's capture; main thread.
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
    static constexpr int kAudioDescriptor = 3;

    struct Format {
        int width = 0;
        int height = 0;
        int64_t rateNumerator = 25;  // frames per second as a fraction
        int64_t rateDenominator = 1;
        int sampleRate = 44100;
        int channels = 2;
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
    // The program's arguments after its name.
    static std::vector<std::string> argumentsFor(const Format& format, const char* outputFile);

    // Starts program writing outputFile; false (logged) when it cannot run.
    bool start(const char* program, const char* outputFile, const Format& format);
    bool isRunning() const { return videoFd >= 0; }
    // pixels: width x height words with red in the low byte, bottom row first.
    void writeFrame(const uint32_t* pixels);
    // samples: frames x channels, interleaved.
    void writeAudio(const int16_t* samples, size_t frames);
    // Closes the pipes and waits for the program. True when it took every
    // byte and exited with status 0; otherwise logged and false. True when
    // nothing was started.
    bool finish();
    long frameCount() const { return framesWritten; }

private:
    bool writeAll(int fd, const void* data, size_t bytes);
    void closePipes();

    pid_t child = -1;
    int videoFd = -1;
    int audioFd = -1;
    bool broken = false;
    long framesWritten = 0;
    Format format;
    std::string output;
    std::unique_ptr<uint8_t[]> rgb;  // one frame, width x height x 3
    struct sigaction previousSigpipe{};  // restored by finish
};
