/*
 * Runs ffmpeg as two child processes. start opens a pipe, spawns the encoder on its read end and
 * keeps the write end. writeFrame converts each frame to RGB and writes it there. finish closes
 * the pipe and reaps the encoder, then spawns and reaps the muxer before renaming its .part file
 * over the output. cancel and the destructor end the encoder and delete its temporary instead.
 * child, videoFd and broken carry the run's state between these calls, and SIGPIPE stays ignored
 * from start until endEncoder restores it.
 */
#include "platform/VideoPipe.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "core/ErrorLog.h"
#include "platform/SpawnAttributes.h"

// The engine's environment, handed unchanged to every child.
extern char** environ;

namespace {

// Pipe ends at or above this number stay clear of the child's standard descriptors.
constexpr int kHighDescriptor = 10;

// A pipe whose ends sit at kHighDescriptor or above and close on exec.
bool makePipe(int ends[2]) {
    int raw[2];
    if (::pipe(raw) != 0) return false;
    for (int i = 0; i < 2; ++i) {
        // F_DUPFD_CLOEXEC sets close-on-exec in the same step as the copy; the original pipe end
        // is closed either way.
        ends[i] = ::fcntl(raw[i], F_DUPFD_CLOEXEC, kHighDescriptor);
        ::close(raw[i]);
    }
    if (ends[0] >= 0 && ends[1] >= 0) return true;
    for (int i = 0; i < 2; ++i) {
        if (ends[i] >= 0) ::close(ends[i]);
    }
    return false;
}

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    // Resetting to -1 means a second call closes nothing and isRunning turns false.
    fd = -1;
}

}  // namespace

VideoPipe::~VideoPipe() { cancel(); }

std::string VideoPipe::findProgram(const char* name, const char* pathList) {
    if (!name || !name[0] || !pathList) return {};
    const char* entry = pathList;
    while (true) {
        // Example: PATH "/usr/bin::bin" tries /usr/bin/name, then skips the empty and the relative
        // entry and returns "".
        const char* end = std::strchr(entry, ':');
        const size_t length = end ? static_cast<size_t>(end - entry) : std::strlen(entry);
        // An empty or relative entry would name a program by the working directory.
        if (length > 0 && entry[0] == '/') {
            std::string candidate(entry, length);
            candidate += '/';
            candidate += name;
            struct stat st{};
            // A directory or a non-executable file with that name does not count.
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        if (!end) return {};
        entry = end + 1;
    }
}

bool VideoPipe::frameRateOf(double frameMs, int every, int64_t* numerator, int64_t* denominator) {
    // An every below 1 counts as 1. Example: 40 ms with every 2 gives 80000 microseconds;
    // gcd(1000000, 80000) is 40000, so the rate is 25/2.
    const double microseconds = std::round(frameMs * (every < 1 ? 1 : every) * 1000.0);
    // The negated test also rejects NaN; the upper bound keeps the int64_t conversion in range.
    if (!(microseconds >= 1.0) || microseconds > 1e12) return false;
    const int64_t den = static_cast<int64_t>(microseconds);
    const int64_t divisor = std::gcd(int64_t{1000000}, den);
    *numerator = 1000000 / divisor;
    *denominator = den / divisor;
    return true;
}

namespace {

// outputFile + tag + its extension, ".mkv" when its name has none.
std::string besideWithExtension(const std::string& outputFile, const char* tag) {
    // Example: "out/show.mp4" gives "out/show.mp4.video.mp4"; "clip", "dir.d/clip" and "out/.cfg"
    // each give the name plus ".video.mkv", since a dot before the last slash or right after it is
    // no extension.
    const size_t slash = outputFile.rfind('/');
    const size_t dot = outputFile.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1) &&
                              dot + 1 < outputFile.size();
    return outputFile + tag + (hasExtension ? outputFile.substr(dot) : std::string(".mkv"));
}

}  // namespace

std::string VideoPipe::videoFileFor(const std::string& outputFile) { return besideWithExtension(outputFile, ".video"); }

std::string VideoPipe::partialFileFor(const std::string& outputFile) {
    return besideWithExtension(outputFile, ".part");
}

std::vector<std::string> VideoPipe::encodeArgumentsFor(const Format& f, const std::string& videoFile) {
    // -y lets an old temporary be overwritten; the pad filter rounds each odd side up, so 801 x
    // 600 frames are encoded at 802 x 600.
    return {"-hide_banner", "-nostdin", "-loglevel", "error", "-y",
            // The frames on standard input.
            "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size",
            std::to_string(f.width) + "x" + std::to_string(f.height), "-framerate",
            std::to_string(f.rateNumerator) + "/" + std::to_string(f.rateDenominator), "-i", "pipe:0",
            "-map", "0:v:0",
            // Even sides and 4:2:0 colour, which every player shows.
            "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-pix_fmt", "yuv420p", "file:" + videoFile};
}

std::vector<std::string> VideoPipe::muxArgumentsFor(const std::string& videoFile, const Sound* sound,
                                                    const std::string& outputFile) {
    std::vector<std::string> a = {"-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-i", "file:" + videoFile};
    if (sound) {
        // The WAV becomes input 1, which is why its audio is mapped as 1:a:0 below.
        a.insert(a.end(), {"-i", "file:" + sound->file});
    }
    a.insert(a.end(), {"-map", "0:v:0"});
    if (sound) {
        // Only the sample frames the video covers, counted from the WAV's start.
        std::string filter = "atrim=start_sample=" + std::to_string(sound->firstFrame) +
                             ":end_sample=" + std::to_string(sound->endFrame) + ",asetpts=PTS-STARTPTS";
        // Example: firstFrame 1000, endFrame 45100 and videoFrames 48000 keep 44100 sample frames
        // and pad them with silence to 48000.
        if (sound->videoFrames > sound->endFrame - sound->firstFrame) {
            filter += ",apad=whole_len=" + std::to_string(sound->videoFrames);
        }
        a.insert(a.end(), {"-map", "1:a:0", "-af", filter});
    }
    // The encoded video is copied, not encoded again; only the sound is encoded.
    a.insert(a.end(), {"-c:v", "copy", "file:" + outputFile});
    return a;
}

pid_t VideoPipe::spawn(const std::vector<std::string>& arguments, int stdinFd) {
    std::vector<char*> argv;
    // argv points into program and arguments, which both outlive the posix_spawn call below.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The given pipe end, else nothing, becomes the child's standard input;
    // every other pipe end closes on exec.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    } else {
        // Without a pipe the child reads /dev/null, not the engine's own standard input.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    const SpawnAttributes attributes;  // nothing blocked, SIGPIPE at its default

    pid_t pid = -1;
    // posix_spawn returns its error number instead of setting errno, hence strerror(result).
    const int result = ::posix_spawn(&pid, program.c_str(), &actions, attributes.get(), argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        logError(g_errorLog, "Video %s: %s cannot be started (%s)", output.c_str(), program.c_str(),
                 std::strerror(result));
        return -1;
    }
    return pid;
}

bool VideoPipe::waitFor(pid_t pid, const char* what) {
    int status = 0;
    pid_t waited;
    // Retries when a signal interrupts the wait, so the child is still reaped.
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0) {
        logError(g_errorLog, "Video %s: %s cannot be waited for while %s (%s)", output.c_str(), kProgram, what,
                 std::strerror(errno));
        return false;
    }
    if (WIFSIGNALED(status)) {
        logError(g_errorLog, "Video %s: %s was ended by signal %d while %s", output.c_str(), kProgram,
                 WTERMSIG(status), what);
        return false;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        logError(g_errorLog, "Video %s: %s failed with exit status %d while %s", output.c_str(), kProgram,
                 WEXITSTATUS(status), what);
        return false;
    }
    return true;
}

bool VideoPipe::start(const char* programPath, const char* outputFile, const Format& f) {
    // A previous run is ended first, and every field is reset before the checks, so a failed start
    // leaves isStarted and isRunning false.
    cancel();
    format = f;
    output = outputFile ? outputFile : "";
    program = programPath ? programPath : "";
    videoFile = videoFileFor(output);
    framesWritten = 0;
    broken = false;
    // These early returns write no log line.
    if (f.width <= 0 || f.height <= 0 || program.empty()) return false;

    int frames[2] = {-1, -1};
    if (!makePipe(frames)) {
        logError(g_errorLog, "Video %s: no pipe for %s (%s)", output.c_str(), program.c_str(), std::strerror(errno));
        return false;
    }
    // The parent's copy of the read end is closed right after the spawn; kept open, it would make
    // writes block instead of failing once the child stops reading.
    const pid_t pid = spawn(encodeArgumentsFor(f, videoFile), frames[0]);
    ::close(frames[0]);
    if (pid < 0) {
        ::close(frames[1]);
        return false;
    }
    child = pid;
    videoFd = frames[1];
    // A program that stops reading must give a failed write, not end the engine.
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &previousSigpipe);
    // Example: 640 x 480 frames take 921600 bytes.
    rgb.reset(new uint8_t[static_cast<size_t>(f.width) * static_cast<size_t>(f.height) * 3]);
    logMessage(g_errorLog, "Video %s: %s encodes %d x %d frames at %lld/%lld frames per second into %s",
               output.c_str(), program.c_str(), f.width, f.height, static_cast<long long>(f.rateNumerator),
               static_cast<long long>(f.rateDenominator), videoFile.c_str());
    return true;
}

bool VideoPipe::writeAll(int fd, const void* data, size_t bytes) {
    const auto* at = static_cast<const uint8_t*>(data);
    while (bytes > 0) {
        // write may take only part of the buffer; the loop advances past what it took.
        const ssize_t n = ::write(fd, at, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            logError(g_errorLog, "Video %s: %s stopped taking frames (%s)", output.c_str(), kProgram,
                     n < 0 ? std::strerror(errno) : "nothing written");
            // broken and the closed descriptor make later writeFrame calls return at once, so the
            // failure is logged once and finish reports it.
            broken = true;
            closeIfOpen(videoFd);
            return false;
        }
        at += n;
        bytes -= static_cast<size_t>(n);
    }
    return true;
}

void VideoPipe::writeFrame(const uint32_t* pixels) {
    if (!isRunning() || !pixels) return;
    const size_t width = static_cast<size_t>(format.width);
    uint8_t* out = rgb.get();
    // Read-back rows run bottom-up; the video's run top-down.
    for (size_t row = static_cast<size_t>(format.height); row-- > 0;) {
        // row-- > 0 visits height - 1 down to 0: for height 3, rows 2, 1, 0.
        const uint32_t* in = pixels + row * width;
        for (size_t x = 0; x < width; ++x) {
            const uint32_t p = in[x];
            // Red, green and blue come from the low three bytes; the top byte is dropped.
            out[0] = static_cast<uint8_t>(p);
            out[1] = static_cast<uint8_t>(p >> 8);
            out[2] = static_cast<uint8_t>(p >> 16);
            out += 3;
        }
    }
    // Only a frame written in full is counted.
    if (writeAll(videoFd, rgb.get(), width * static_cast<size_t>(format.height) * 3)) ++framesWritten;
}

bool VideoPipe::endEncoder() {
    closeIfOpen(videoFd);  // end of input: the program writes the temporary and exits
    // waitFor runs before broken is tested, so the child is waited for even after lost frames.
    const bool ok = waitFor(child, "encoding the frames") && !broken;
    // child = -1 makes later finish and cancel calls return at once.
    child = -1;
    ::sigaction(SIGPIPE, &previousSigpipe, nullptr);
    rgb.reset();
    return ok;
}

bool VideoPipe::finish(const Sound* sound) {
    if (child < 0) return true;
    bool ok = endEncoder();
    if (ok) {
        const std::string partial = partialFileFor(output);
        const pid_t pid = spawn(muxArgumentsFor(videoFile, sound, partial), -1);
        ok = pid >= 0 && waitFor(pid, "writing the video with its sound");
        // The rename happens only after the muxer succeeded; the unlink that follows removes the
        // .part file when it was not renamed and finds nothing otherwise.
        if (ok && ::rename(partial.c_str(), output.c_str()) != 0) {
            logError(g_errorLog, "Video %s: not written (%s)", output.c_str(), std::strerror(errno));
            ok = false;
        }
        ::unlink(partial.c_str());
    }
    ::unlink(videoFile.c_str());
    if (ok) logMessage(g_errorLog, "Video %s: %ld frames written", output.c_str(), framesWritten);
    return ok;
}

void VideoPipe::cancel() {
    if (child < 0) return;
    // The encoder's result is not needed here, since the output is abandoned anyway.
    endEncoder();
    ::unlink(videoFile.c_str());
    logError(g_errorLog, "Video %s: not written (the capture ended early)", output.c_str());
}
