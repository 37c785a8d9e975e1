#include "platform/VideoPipe.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "core/ErrorLog.h"

extern char** environ;

namespace {

// Descriptors at or above this number survive moving the pipe ends onto 0 and 3.
constexpr int kHighDescriptor = 10;

// A pipe whose ends sit at kHighDescriptor or above and close on exec.
bool makePipe(int ends[2]) {
    int raw[2];
    if (::pipe(raw) != 0) return false;
    for (int i = 0; i < 2; ++i) {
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
    fd = -1;
}

}  // namespace

VideoPipe::~VideoPipe() { finish(); }

std::string VideoPipe::findProgram(const char* name, const char* pathList) {
    if (!name || !name[0] || !pathList) return {};
    const char* entry = pathList;
    while (true) {
        const char* end = std::strchr(entry, ':');
        const size_t length = end ? static_cast<size_t>(end - entry) : std::strlen(entry);
        // An empty or relative entry would name a program by the working directory.
        if (length > 0 && entry[0] == '/') {
            std::string candidate(entry, length);
            candidate += '/';
            candidate += name;
            struct stat st{};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        if (!end) return {};
        entry = end + 1;
    }
}

bool VideoPipe::frameRateOf(double frameMs, int every, int64_t* numerator, int64_t* denominator) {
    const double microseconds = std::round(frameMs * (every < 1 ? 1 : every) * 1000.0);
    if (!(microseconds >= 1.0) || microseconds > 1e12) return false;
    const int64_t den = static_cast<int64_t>(microseconds);
    const int64_t divisor = std::gcd(int64_t{1000000}, den);
    *numerator = 1000000 / divisor;
    *denominator = den / divisor;
    return true;
}

std::vector<std::string> VideoPipe::argumentsFor(const Format& f, const char* outputFile) {
    const bool little = std::endian::native == std::endian::little;
    return {"-hide_banner", "-nostdin", "-loglevel", "error", "-y",
            // The frames on standard input.
            "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size",
            std::to_string(f.width) + "x" + std::to_string(f.height), "-framerate",
            std::to_string(f.rateNumerator) + "/" + std::to_string(f.rateDenominator), "-thread_queue_size", "64",
            "-i", "pipe:0",
            // The sound on descriptor 3.
            "-f", little ? "s16le" : "s16be", "-ar", std::to_string(f.sampleRate), "-ac", std::to_string(f.channels),
            "-thread_queue_size", "64", "-i", "pipe:" + std::to_string(kAudioDescriptor),
            "-map", "0:v:0", "-map", "1:a:0",
            // Even sides and 4:2:0 colour, which every player shows.
            "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-pix_fmt", "yuv420p",
            std::string("file:") + (outputFile ? outputFile : "")};
}

bool VideoPipe::start(const char* program, const char* outputFile, const Format& f) {
    finish();
    format = f;
    output = outputFile ? outputFile : "";
    framesWritten = 0;
    broken = false;
    if (f.width <= 0 || f.height <= 0 || !program || !program[0]) return false;

    int video[2] = {-1, -1};
    int audio[2] = {-1, -1};
    if (!makePipe(video) || !makePipe(audio)) {
        logError(g_errorLog, "Video %s: no pipe for %s (%s)", output.c_str(), program, std::strerror(errno));
        for (int& fd : video) closeIfOpen(fd);
        return false;
    }

    const std::vector<std::string> arguments = argumentsFor(f, output.c_str());
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The read ends become the child's 0 and 3; every other pipe end closes on exec.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, video[0], 0);
    posix_spawn_file_actions_adddup2(&actions, audio[0], kAudioDescriptor);
    // The child starts with default signal handling and nothing blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int result = ::posix_spawn(&pid, program, &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(video[0]);
    ::close(audio[0]);
    if (result != 0) {
        logError(g_errorLog, "Video %s: %s cannot be started (%s)", output.c_str(), program, std::strerror(result));
        ::close(video[1]);
        ::close(audio[1]);
        return false;
    }
    child = pid;
    videoFd = video[1];
    audioFd = audio[1];
    // A program that stops reading must give a failed write, not end the engine.
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &previousSigpipe);
    rgb.reset(new uint8_t[static_cast<size_t>(f.width) * static_cast<size_t>(f.height) * 3]);
    logMessage(g_errorLog, "Video %s: %s takes %d x %d frames at %lld/%lld frames per second", output.c_str(), program,
               f.width, f.height, static_cast<long long>(f.rateNumerator), static_cast<long long>(f.rateDenominator));
    return true;
}

bool VideoPipe::writeAll(int fd, const void* data, size_t bytes) {
    const auto* at = static_cast<const uint8_t*>(data);
    while (bytes > 0) {
        const ssize_t n = ::write(fd, at, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            logError(g_errorLog, "Video %s: %s stopped taking data (%s)", output.c_str(), kProgram,
                     n < 0 ? std::strerror(errno) : "nothing written");
            broken = true;
            closePipes();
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
        const uint32_t* in = pixels + row * width;
        for (size_t x = 0; x < width; ++x) {
            const uint32_t p = in[x];
            out[0] = static_cast<uint8_t>(p);
            out[1] = static_cast<uint8_t>(p >> 8);
            out[2] = static_cast<uint8_t>(p >> 16);
            out += 3;
        }
    }
    if (writeAll(videoFd, rgb.get(), width * static_cast<size_t>(format.height) * 3)) ++framesWritten;
}

void VideoPipe::writeAudio(const int16_t* samples, size_t frames) {
    if (!isRunning() || !samples) return;
    writeAll(audioFd, samples, frames * static_cast<size_t>(format.channels) * sizeof(int16_t));
}

void VideoPipe::closePipes() {
    closeIfOpen(videoFd);
    closeIfOpen(audioFd);
}

bool VideoPipe::finish() {
    if (child < 0) return true;
    closePipes();  // end of input: the program writes the file and exits
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    child = -1;
    ::sigaction(SIGPIPE, &previousSigpipe, nullptr);
    rgb.reset();

    bool ok = !broken;
    if (waited < 0) {
        logError(g_errorLog, "Video %s: %s cannot be waited for (%s)", output.c_str(), kProgram, std::strerror(errno));
        ok = false;
    } else if (WIFSIGNALED(status)) {
        logError(g_errorLog, "Video %s: %s was ended by signal %d", output.c_str(), kProgram, WTERMSIG(status));
        ok = false;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        logError(g_errorLog, "Video %s: %s failed with exit status %d", output.c_str(), kProgram, WEXITSTATUS(status));
        ok = false;
    }
    if (ok) logMessage(g_errorLog, "Video %s: %ld frames written", output.c_str(), framesWritten);
    return ok;
}
