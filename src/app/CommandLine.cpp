/*
 * Parses the engine's arguments into CommandLine's fields using a table of options. Each row holds
 * an option's spellings, its usage text, its refusal message and a lambda that checks and stores
 * the value. parse walks argv and looks each argument up in the table. Rows that take a value are
 * handed the next argument. Any other argument not starting with two dashes becomes the object
 * file name. After all arguments, parse checks the frame time a video needs. The usage text is
 * built once from the same table, and errorText keeps the message of the first refusal.
 */
#include "app/CommandLine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/ShowTransport.h"
#include "platform/VideoPipe.h"

namespace {

// Succeeds only when strtod used up the whole text without a range error, so "12ms", " " and ""
// are refused. errno is cleared first because strtod only sets it on failure.
bool parseNumber(const char* text, double* value) {
    if (!text || !text[0]) return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtod(text, &end);
    return errno == 0 && end && *end == 0;
}

// A number within [low, high]; whole numbers only when whole is set.
bool numberIn(const char* text, double low, double high, bool whole, double* value) {
    // The whole-number test compares the value with its truncation to long: 3.0 passes, 2.5
    // becomes 2 and fails.
    return parseNumber(text, value) && *value >= low && *value <= high &&
           (!whole || *value == static_cast<double>(static_cast<long>(*value)));
}

// Sets *field from a number within [low, high] (whole numbers only when whole
// is set); false leaves it alone.
template <class T>
bool setNumber(const char* text, double low, double high, bool whole, T* field) {
    double value = 0;
    // The range check comes before the cast, so the target type only receives values already
    // inside [low, high].
    if (!numberIn(text, low, high, whole, &value)) return false;
    *field = static_cast<T>(value);
    return true;
}

// size counts the terminator: with a 512-byte field, texts of up to 511 characters fit. Longer
// texts are refused rather than cut short.
bool copyPath(const char* text, char* target, size_t size) {
    if (!text || !text[0] || std::strlen(text) >= size) return false;
    std::memcpy(target, text, std::strlen(text) + 1);
    return true;
}

// One row per option: its spellings, the name of its value (nullptr for a
// switch), the line of the usage text, the message for a missing or
// malformed value, and what it sets. apply returns false to refuse the value.
struct Option {
    const char* name;
    const char* alias;
    const char* valueName;
    const char* help;  // may hold '\n' to continue on an indented line
    const char* refusal;
    bool (*apply)(CommandLine& cl, const char* value);
};

// The rows' order is the order of the usage text. Switch lambdas return the true they assign, so
// only rows with a value can refuse, and each of those has a refusal text.
const Option kOptions[] = {
    {"--start", nullptr, nullptr, "leave the setup menu at once, as if Start were chosen", nullptr,
     [](CommandLine& cl, const char*) { return cl.startImmediately = true; }},
    {"--frame-ms", nullptr, "MS", "use a fixed frame time instead of the timer (reproducible runs)",
     "--frame-ms needs a number of milliseconds",
     [](CommandLine& cl, const char* v) { return setNumber(v, 0, 1e6, false, &cl.fixedFrameMs); }},
    {"--frames", nullptr, "N", "quit after N turns of the current loop", "--frames needs a whole number",
     [](CommandLine& cl, const char* v) { return setNumber(v, 0, 1e9, true, &cl.frameLimit); }},
    {"--capture", nullptr, "DIR", "save frames as numbered 24-bit BMP files in DIR, the music as DIR/audio.wav",
     "--capture needs a directory",
     [](CommandLine& cl, const char* v) { return copyPath(v, cl.captureDir, sizeof cl.captureDir); }},
    {"--capture-every", nullptr, "K", "save every K-th frame (default 1)",
     "--capture-every needs a whole number from 1",
     [](CommandLine& cl, const char* v) { return setNumber(v, 1, 1e6, true, &cl.captureEvery); }},
    {"--capture-video", nullptr, "FILE.mp4",
     "pipe the frames and the music to ffmpeg, which writes one video\n"
     "(with a fixed frame time: --frame-ms, else 40 ms)",
     "--capture-video needs a file name",
     [](CommandLine& cl, const char* v) { return copyPath(v, cl.captureVideo, sizeof cl.captureVideo); }},
    {"--time", nullptr, "SECONDS", "start the show at this point of its timeline", "--time needs a number of seconds",
     [](CommandLine& cl, const char* v) { return setNumber(v, 0, 1e6, false, &cl.startSeconds); }},
    {"--stats", nullptr, nullptr,
     "print min, median, p95, p99 and max frame time, frames per second and\n"
     "each step's share of the time on exit",
     nullptr, [](CommandLine& cl, const char*) { return cl.printStats = true; }},
    {"--frame-log", nullptr, "FILE.csv",
     "write one row per frame: loop, frame, show and frame time, time of each step, scene",
     "--frame-log needs a file name",
     [](CommandLine& cl, const char* v) { return copyPath(v, cl.frameLog, sizeof cl.frameLog); }},
    {"--size", nullptr, "WxH", "play the show in a window of W x H pixels (not a menu choice)",
     "--size needs WIDTHxHEIGHT, each 1 to 16384",
     [](CommandLine& cl, const char* v) {
         int w = 0;
         int h = 0;
         char tail = 0;
         // A third conversion only succeeds when characters follow the height. "640x480" yields 2
         // and is taken, while "640x480p" yields 3 and is refused.
         if (!v || std::sscanf(v, "%dx%d%c", &w, &h, &tail) != 2 || w < 1 || h < 1 || w > 16384 || h > 16384) {
             return false;
         }
         cl.screenWidth = w;
         cl.screenHeight = h;
         return true;
     }},
    {"--anisotropy", nullptr, "N",
     "filter textures of the sharpest filter setting with up to N-fold anisotropy\n"
     "(1 to 16, at most the driver's; default the driver's most, none on a\n"
     "software rasterizer, where it costs several times the frame)",
     "--anisotropy needs a number from 1 to 16",
     [](CommandLine& cl, const char* v) { return setNumber(v, 1, 16, false, &cl.anisotropy); }},
    {"--watch", nullptr, nullptr,
     "apply each file saved below data/ between two frames,\n"
     "at the same show time; a reload that fails keeps the show and says why",
     nullptr, [](CommandLine& cl, const char*) { return cl.watchFiles = true; }},
    {"--capture-editor-text", nullptr, nullptr,
     "put the text drawn for the show maker (a failed reload, the status\n"
     "line of --edit) into the captured frames too",
     nullptr, [](CommandLine& cl, const char*) { return cl.captureEditorText = true; }},
    {"--no-lock", nullptr, nullptr,
     "skip the single-instance check, so several engines run at once\n"
     "(for renders split into parts, which share nothing but the install)",
     nullptr, [](CommandLine& cl, const char*) { return cl.skipLock = true; }},
    {"--edit", nullptr, nullptr,
     "work on the show: transport keys (listed below) and a status line\n"
     "at the bottom of the frame; implies --watch",
     nullptr, [](CommandLine& cl, const char*) { return cl.edit = cl.watchFiles = true; }},
    {"--help", "-h", nullptr, "show this text", nullptr,
     [](CommandLine& cl, const char*) { return cl.showHelp = true; }},
};

constexpr size_t kHelpColumn = 22;  // where the usage text's explanations start

const Option* findOption(const char* arg) {
    for (const Option& o : kOptions) {
        if (std::strcmp(arg, o.name) == 0 || (o.alias && std::strcmp(arg, o.alias) == 0)) return &o;
    }
    return nullptr;
}

void appendUsageLine(std::string* text, const std::string& left, const char* help) {
    std::string line = "  " + left;
    // When the left column plus one space would reach the help column, it gets a line of its own.
    // For example, "  --capture-video FILE.mp4" has 26 characters, so its help starts on the next
    // line.
    if (line.size() + 1 > kHelpColumn) {
        *text += line + "\n";
        line.clear();
    }
    // Each '\n'-separated part of help goes on its own line, padded with spaces to kHelpColumn.
    for (const char* part = help; *part;) {
        const char* end = std::strchr(part, '\n');
        const size_t length = end ? static_cast<size_t>(end - part) : std::strlen(part);
        line.resize(kHelpColumn, ' ');
        *text += line + std::string(part, length) + "\n";
        line.clear();
        part += length + (end ? 1 : 0);
    }
}

std::string buildUsage() {
    std::string text = "usage: halvorine [options] [OBJECT.fob]\n";
    appendUsageLine(&text, "OBJECT.fob", "show this object alone instead of the scripted show");
    for (const Option& o : kOptions) {
        appendUsageLine(&text, o.valueName ? std::string(o.name) + " " + o.valueName : std::string(o.name), o.help);
    }
    text += "keys in the show: Escape quits, F3 shows or hides the frame-time graph\n";
    text += ShowTransport::keyHelp();
    return text;
}

}  // namespace

const char* CommandLine::usage() {
    // Built on the first call only. The returned pointer stays valid because the string lives
    // until the program ends.
    static const std::string text = buildUsage();
    return text.c_str();
}

bool CommandLine::parse(int argc, const char* const* argv) {
    bool haveObject = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (const Option* option = findOption(a)) {
            const char* value = nullptr;
            // The next argument is consumed even if it looks like an option: "--frames --start"
            // hands "--start" to --frames, which refuses it. At the end of argv the value is
            // nullptr, and every value lambda refuses that.
            if (option->valueName) {
                value = i + 1 < argc ? argv[i + 1] : nullptr;
                ++i;
            }
            if (!option->apply(*this, value)) {
                std::snprintf(errorText, sizeof errorText, "%s", option->refusal);
                return false;
            }
        } else if (a[0] == '-' && a[1] == '-') {
            // %.200s keeps the echoed argument short enough for errorText's 256 bytes. Single-dash
            // arguments other than -h fall through to the object name.
            std::snprintf(errorText, sizeof errorText, "unknown option %.200s", a);
            return false;
        } else if (!setObjectName(a, haveObject)) {
            return false;
        } else {
            haveObject = true;
        }
    }
    // Runs after every argument is read, so --frame-ms may come before or after --capture-video.
    return checkVideoFrameTime();
}

bool CommandLine::setObjectName(const char* arg, bool haveObject) {
    if (haveObject) {
        std::snprintf(errorText, sizeof errorText, "only one object file name may be given");
        return false;
    }
    // A launcher may pass the quotes through; strip one surrounding pair.
    size_t n = std::strlen(arg);
    const char* start = arg;
    // Strips quotes only when both ends hold one and there are at least two characters. A lone '"'
    // stays as it is, and '""' becomes an empty name.
    if (n >= 2 && arg[0] == '"' && arg[n - 1] == '"') {
        start = arg + 1;
        n -= 2;
    }
    // A shortened name could open another file: refuse it instead.
    if (n > static_cast<size_t>(kMaxObjectName)) {
        std::snprintf(errorText, sizeof errorText, "the object file name is longer than %d characters", kMaxObjectName);
        return false;
    }
    std::memcpy(objectName, start, n);
    // The copied span may end before a closing quote, so the terminator is written explicitly.
    objectName[n] = 0;
    return true;
}

bool CommandLine::checkVideoFrameTime() {
    // Without a video the frame time stays as given, including -1 for the timer.
    if (!captureVideo[0]) return true;
    // A video has a fixed frame rate, so the show runs on a fixed frame time.
    if (fixedFrameMs < 0) fixedFrameMs = kVideoFrameMs;
    int64_t numerator = 0;
    int64_t denominator = 0;
    // Only whether VideoPipe::frameRateOf can turn the frame time and captureEvery into a rate
    // matters here. The rate itself is dropped.
    if (!VideoPipe::frameRateOf(fixedFrameMs, captureEvery, &numerator, &denominator)) {
        std::snprintf(errorText, sizeof errorText, "--capture-video needs a frame time of at least 0.001 ms");
        return false;
    }
    return true;
}
