#include "app/CommandLine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/VideoPipe.h"

const char* CommandLine::usage() {
    return "usage: halvorine [options] [OBJECT.fob]\n"
           "  OBJECT.fob          show this object alone instead of the scripted show\n"
           "  --start             leave the setup menu at once, as if Start were chosen\n"
           "  --frame-ms MS       use a fixed frame time instead of the timer (reproducible runs)\n"
           "  --frames N          quit after N turns of the current loop\n"
           "  --capture DIR       save frames as numbered 24-bit BMP files in DIR, the music as DIR/audio.wav\n"
           "  --capture-every K   save every K-th frame (default 1)\n"
           "  --capture-video FILE.mp4\n"
           "                      pipe the frames and the music to ffmpeg, which writes one video\n"
           "                      (with a fixed frame time: --frame-ms, else 40 ms)\n"
           "  --time SECONDS      start the show at this point of its timeline\n"
           "  --stats             print min, median and max frame time and frames per second on exit\n"
           "  --size WxH          play the show in a window of W x H pixels (not a menu choice)\n"
           "  --no-lock           skip the single-instance check, so several engines run at once\n"
           "                      (for renders split into parts, which share nothing but the install)\n"
           "  --help              show this text\n";
}

namespace {

bool parseNumber(const char* text, double* value) {
    if (!text || !text[0]) return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtod(text, &end);
    return errno == 0 && end && *end == 0;
}

}  // namespace

bool CommandLine::parse(int argc, const char* const* argv) {
    bool haveObject = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        double v = 0;
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            showHelp = true;
        } else if (std::strcmp(a, "--start") == 0) {
            startImmediately = true;
        } else if (std::strcmp(a, "--stats") == 0) {
            printStats = true;
        } else if (std::strcmp(a, "--no-lock") == 0) {
            skipLock = true;
        } else if (std::strcmp(a, "--size") == 0) {
            int w = 0;
            int h = 0;
            char tail = 0;
            if (!next || std::sscanf(next, "%dx%d%c", &w, &h, &tail) != 2 || w < 1 || h < 1 || w > 16384 ||
                h > 16384) {
                std::snprintf(errorText, sizeof errorText, "--size needs WIDTHxHEIGHT, each 1 to 16384");
                return false;
            }
            screenWidth = w;
            screenHeight = h;
            ++i;
        } else if (std::strcmp(a, "--frame-ms") == 0) {
            if (!parseNumber(next, &v) || v < 0 || v > 1e6) {
                std::snprintf(errorText, sizeof errorText, "--frame-ms needs a number of milliseconds");
                return false;
            }
            fixedFrameMs = static_cast<float>(v);
            ++i;
        } else if (std::strcmp(a, "--time") == 0) {
            if (!parseNumber(next, &v) || v < 0 || v > 1e6) {
                std::snprintf(errorText, sizeof errorText, "--time needs a number of seconds");
                return false;
            }
            startSeconds = static_cast<float>(v);
            ++i;
        } else if (std::strcmp(a, "--frames") == 0) {
            if (!parseNumber(next, &v) || v < 0 || v > 1e9 || v != static_cast<long>(v)) {
                std::snprintf(errorText, sizeof errorText, "--frames needs a whole number");
                return false;
            }
            frameLimit = static_cast<long>(v);
            ++i;
        } else if (std::strcmp(a, "--capture-every") == 0) {
            if (!parseNumber(next, &v) || v < 1 || v > 1e6 || v != static_cast<int>(v)) {
                std::snprintf(errorText, sizeof errorText, "--capture-every needs a whole number from 1");
                return false;
            }
            captureEvery = static_cast<int>(v);
            ++i;
        } else if (std::strcmp(a, "--capture") == 0) {
            if (!next || !next[0] || std::strlen(next) > static_cast<size_t>(kMaxPath)) {
                std::snprintf(errorText, sizeof errorText, "--capture needs a directory");
                return false;
            }
            std::snprintf(captureDir, sizeof captureDir, "%s", next);
            ++i;
        } else if (std::strcmp(a, "--capture-video") == 0) {
            if (!next || !next[0] || std::strlen(next) > static_cast<size_t>(kMaxPath)) {
                std::snprintf(errorText, sizeof errorText, "--capture-video needs a file name");
                return false;
            }
            std::snprintf(captureVideo, sizeof captureVideo, "%s", next);
            ++i;
        } else if (a[0] == '-' && a[1] == '-') {
            std::snprintf(errorText, sizeof errorText, "unknown option %.200s", a);
            return false;
        } else {
            if (haveObject) {
                std::snprintf(errorText, sizeof errorText, "only one object file name may be given");
                return false;
            }
            haveObject = true;
            // A launcher may pass the quotes through; strip one surrounding pair.
            size_t n = std::strlen(a);
            const char* start = a;
            if (n >= 2 && a[0] == '"' && a[n - 1] == '"') {
                start = a + 1;
                n -= 2;
            }
            // A shortened name could open another file: refuse it instead.
            if (n > static_cast<size_t>(kMaxObjectName)) {
                std::snprintf(errorText, sizeof errorText, "the object file name is longer than %d characters",
                              kMaxObjectName);
                return false;
            }
            std::memcpy(objectName, start, n);
            objectName[n] = 0;
        }
    }
    if (captureVideo[0]) {
        // A video has a fixed frame rate, so the show runs on a fixed frame time.
        if (fixedFrameMs < 0) fixedFrameMs = kVideoFrameMs;
        int64_t numerator = 0;
        int64_t denominator = 0;
        if (!VideoPipe::frameRateOf(fixedFrameMs, captureEvery, &numerator, &denominator)) {
            std::snprintf(errorText, sizeof errorText, "--capture-video needs a frame time of at least 0.001 ms");
            return false;
        }
    }
    return true;
}
