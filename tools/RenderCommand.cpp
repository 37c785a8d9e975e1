/*
 * Turns a render command line into a SegmentPlan and drives it to one video. runRender parses the
 * options and makes the output, install and work paths absolute while still in the caller's
 * directory, then enters the install directory to read the show, converts the time range to turns
 * and splits it. prepareWork then matches the work folder to the plan. Segments are rendered by
 * local child processes (renderLocally) or a Slurm array (renderOnSlurm), each giving a failed
 * segment one more try, and join streams every frame and the sound to ffmpeg. State between steps
 * lives only in the work folder: a segment counts as done when isComplete finds its frames on
 * disk, which lets a later run resume; once sound rendering starts, cleanWork ends every exit.
 */
#include "tools/RenderCommand.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/AudioCapture.h"
#include "platform/VideoPipe.h"
#include "render/Picture.h"
#include "render/PictureReader.h"
#include "resources/VirtualFile.h"
#include "tools/ChildProcess.h"
#include "tools/SegmentPlan.h"
#include "tools/ShowOutline.h"
#include "tools/SlurmArray.h"
#include "tools/SoundTrack.h"
#include "world/World.h"

namespace fs = std::filesystem;

namespace {

// Exit status for a command line that parseOptions rejects; other failures of runRender return 1.
constexpr int kUsage = 2;
constexpr long kMinSegmentTurns = 50;  // a default segment is at least this long (2 s at 40 ms)
constexpr int kAttempts = 2;           // a failed segment is rendered once more
// Holds the shell lines of the current plan; prepareWork compares it with the new plan to decide
// whether existing segment folders may be reused.
constexpr const char* kPlanFile = "plan.txt";
constexpr const char* kSoundFile = "audio.wav";
// Local child processes are polled this often, a queued Slurm job only once a second.
constexpr auto kPollInterval = std::chrono::milliseconds(100);
constexpr auto kSlurmPollInterval = std::chrono::milliseconds(1000);

// The parsed options as given; to below 0 means the show's own length, and zero width, anisotropy,
// segments or jobs leave the choice to runRender or the engine.
struct RenderRequest {
    std::string installDir;
    std::string output;
    std::string workDir;
    std::string keepFrames;
    std::string engine;
    float frameMs = 40.0f;
    double from = 0.0;
    double to = -1.0;
    int width = 0;
    int height = 0;
    double anisotropy = 0.0;
    int segments = 0;
    int jobs = 0;
    bool slurm = false;
    bool printJobs = false;
    std::vector<std::string> slurmArgs;
};

// Fills the single %s in format with detail after the tool's prefix, and returns false so option
// and step checks can end with `return fail(...)`.
bool fail(const char* format, const std::string& detail) {
    std::fprintf(stderr, "halvorine-tool: ");
    std::fprintf(stderr, format, detail.c_str());
    std::fprintf(stderr, "\n");
    return false;
}

// Accepts only text that strtod consumes entirely with no range error, inside [low, high]
// inclusive: "40" passes, while "40ms" stops at 'm' and fails, as does an empty or missing
// argument.
bool parseNumber(const char* text, double low, double high, double* value) {
    if (!text || !text[0]) return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtod(text, &end);
    return errno == 0 && end && *end == 0 && *value >= low && *value <= high;
}

// The range is checked on the double before the cast, so the int conversion cannot overflow; "2.5"
// fails the floor test, while "1e3" is accepted as 1000.
bool parseWhole(const char* text, int low, int high, int* value) {
    double v = 0;
    if (!parseNumber(text, low, high, &v) || v != std::floor(v)) return false;
    *value = static_cast<int>(v);
    return true;
}

// Words of text split at spaces and tabs (no quoting: nothing goes through a shell).
std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

// Each option that takes a value reads argv[i + 1] and skips it through takes; a word not starting
// with '-' (a lone "-" included) is positional.
bool parseOptions(int argc, char** argv, RenderRequest* o) {
    std::vector<std::string> positional;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        double v = 0;
        // Reports "OPTION needs WHAT" when the value check failed, otherwise advances i past the
        // consumed value.
        auto takes = [&](bool ok, const char* what) {
            if (!ok) return fail("%s", a + " needs " + what);
            ++i;
            return true;
        };
        if (a == "--frame-ms") {
            if (!takes(parseNumber(next, 0.001, 1e6, &v), "a frame time in milliseconds (0.001 to 1000000)")) return false;
            o->frameMs = static_cast<float>(v);
        } else if (a == "--from") {
            if (!takes(parseNumber(next, 0.0, 1e6, &o->from), "a time in seconds")) return false;
        } else if (a == "--to") {
            if (!takes(parseNumber(next, 0.0, 1e6, &o->to), "a time in seconds")) return false;
        } else if (a == "--size") {
            // The trailing %c makes sscanf return 3 when anything follows the height, so only an
            // exact "640x480" yields 2; "640x480p" and "640x" are rejected.
            char tail = 0;
            const bool ok = next && std::sscanf(next, "%dx%d%c", &o->width, &o->height, &tail) == 2 &&
                            o->width >= 1 && o->height >= 1 && o->width <= 16384 && o->height <= 16384;
            if (!takes(ok, "WIDTHxHEIGHT, each 1 to 16384")) return false;
        } else if (a == "--anisotropy") {
            if (!takes(parseNumber(next, 1.0, 16.0, &o->anisotropy), "a number from 1 to 16")) return false;
        } else if (a == "--segments") {
            if (!takes(parseWhole(next, 1, 100000, &o->segments), "a whole number from 1")) return false;
        } else if (a == "--jobs") {
            if (!takes(parseWhole(next, 1, 1024, &o->jobs), "a whole number from 1")) return false;
        } else if (a == "--keep-frames" || a == "--work" || a == "--engine") {
            if (!takes(next && next[0], "a path")) return false;
            (a == "--keep-frames" ? o->keepFrames : a == "--work" ? o->workDir : o->engine) = next;
        } else if (a == "--slurm-args") {
            if (!takes(next != nullptr, "the sbatch options in one argument")) return false;
            // Giving sbatch options implies a Slurm render.
            o->slurmArgs = splitWords(next);
            o->slurm = true;
        } else if (a == "--slurm") {
            o->slurm = true;
        } else if (a == "--print-jobs") {
            o->printJobs = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return fail("render: unknown option %s", a);
        } else {
            positional.push_back(a);
        }
    }
    // With one positional word it is the output and the install directory is ".", with two the
    // first is the directory.
    if (positional.empty() || positional.size() > 2) return fail("%s", "render needs [DIR] OUT.mp4");
    o->output = positional.back();
    o->installDir = positional.size() == 2 ? positional[0] : ".";
    // A negative to means it was not given, so only an explicit end is checked against from.
    if (o->to >= 0.0 && o->to <= o->from) return fail("%s", "render: --to must lie after --from");
    if (o->slurm && o->printJobs) return fail("%s", "render: --slurm and --print-jobs exclude each other");
    return true;
}

// Resolves against the current directory at call time, so runRender calls it before entering the
// install directory; if absolute fails the path is only normalised, which removes "." and ".."
// textually.
std::string absolutePath(const std::string& path) {
    std::error_code error;
    const fs::path p = fs::absolute(path, error);
    return (error ? fs::path(path) : p).lexically_normal().string();
}

// The engine beside this tool (both are built into one folder), else the one on PATH.
std::string defaultEngine() {
    std::error_code error;
    // /proc/self/exe exists on Linux; if it cannot be read, or the neighbour is not executable,
    // the search falls back to PATH, and an empty result is reported by runRender as no engine.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        const fs::path beside = self.parent_path() / "halvorine";
        if (::access(beside.c_str(), X_OK) == 0) return beside.string();
    }
    return ChildProcess::locate("halvorine");
}

// Puts the working directory back when the render ends.
class DirectoryGuard {
public:
    DirectoryGuard() { previous = fs::current_path(error); }
    ~DirectoryGuard() {
        std::error_code ignored;
        if (!error) fs::current_path(previous, ignored);
    }
    DirectoryGuard(const DirectoryGuard&) = delete;
    DirectoryGuard& operator=(const DirectoryGuard&) = delete;

private:
    fs::path previous;
    std::error_code error;
};

// Index 7 gives dir + "/frame00007.bmp"; five digits are a minimum width, so index 123456 still
// gets a unique name.
std::string frameFile(const std::string& dir, long index) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame%05ld.bmp", index);
    return dir + name;
}

// Frames a segment's folder holds so far.
long countFrames(const std::string& dir) {
    std::error_code error;
    long count = 0;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("frame", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".bmp") == 0) ++count;
    }
    return count;
}

// Every frame of the segment is there, all of one size (a cut run leaves a short last one), and no more.
bool isComplete(const SegmentPlan& plan, size_t index) {
    const std::string dir = plan.segmentDir(index);
    const long turns = plan.segments[index].turns;
    if (countFrames(dir) != turns) return false;
    std::error_code error;
    const uintmax_t size = fs::file_size(frameFile(dir, 0), error);
    if (error || size == 0) return false;
    for (long k = 1; k < turns; ++k) {
        if (fs::file_size(frameFile(dir, k), error) != size || error) return false;
    }
    return true;
}

// One shell line per segment, so any change in engine, paths, frame time, size, anisotropy, thread
// count or split gives a different text.
std::string planText(const SegmentPlan& plan) {
    std::string text;
    for (size_t i = 0; i < plan.segments.size(); ++i) text += plan.shellLine(i) + "\n";
    return text;
}

// A missing file reads as an empty string, which never equals a plan text.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The work folder for this plan: made when missing; what an earlier, other
// plan left there is removed, so only the same segments are taken again.
bool prepareWork(const SegmentPlan& plan) {
    std::error_code error;
    fs::create_directories(plan.workDir, error);
    if (error) return fail("cannot make the work folder %s", plan.workDir + ": " + error.message());
    const std::string planPath = plan.workDir + "/" + kPlanFile;
    const std::string text = planText(plan);
    // Same plan: segment folders stay, so renderLocally and renderOnSlurm skip those already
    // complete.
    if (readText(planPath) == text) return true;
    for (fs::directory_iterator it(plan.workDir, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Segment logs share the "segment-" prefix, so old logs go with the old folders; plan.txt
        // is written only after this removal.
        if (name.rfind("segment-", 0) == 0) fs::remove_all(it->path(), error);
    }
    std::ofstream out(planPath, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    // Checked after close so that a failed flush is also reported.
    if (!out) return fail("cannot write %s", planPath);
    return true;
}

// Removes the segments' frames (and, after success, everything the render put in the work folder).
void cleanWork(const SegmentPlan& plan, bool keepLogs) {
    std::error_code error;
    for (size_t i = 0; i < plan.segments.size(); ++i) {
        fs::remove_all(plan.segmentDir(i), error);
        // A failed render keeps the logs because its messages name them.
        if (!keepLogs) fs::remove(plan.segmentLog(i), error);
    }
    fs::remove(plan.workDir + "/" + kSoundFile, error);
    // After a failure the plan file and job script stay, along with the logs.
    if (keepLogs) return;
    fs::remove(plan.workDir + "/" + kPlanFile, error);
    fs::remove(plan.workDir + "/" + SlurmArray::kScriptName, error);
    fs::remove(plan.workDir, error);  // only when empty
}

// The progress line on a terminal: segments done, frames per second, time left.
class Progress {
public:
    explicit Progress(long total) : totalFrames(total), shown(::isatty(2) == 1) {}
    void update(const SegmentPlan& plan, const std::vector<bool>& done) {
        if (!shown) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastShown < std::chrono::milliseconds(500)) return;
        lastShown = now;
        long frames = 0;
        size_t finished = 0;
        for (size_t i = 0; i < plan.segments.size(); ++i) {
            // A finished segment counts its full length; others count the frame files written so
            // far.
            frames += done[i] ? plan.segments[i].turns : countFrames(plan.segmentDir(i));
            finished += done[i];
        }
        const double seconds = std::chrono::duration<double>(now - begun).count();
        const double rate = seconds > 0.0 ? double(frames) / seconds : 0.0;
        const double left = rate > 0.0 ? double(totalFrames - frames) / rate : 0.0;
        std::fprintf(stderr, "\rsegments %zu/%zu done, %ld/%ld frames, %.1f frames/s, %.0f s left   ", finished,
                     plan.segments.size(), frames, totalFrames, rate, left);
        std::fflush(stderr);
        // Marks an unfinished \r line, so end() adds a newline before any other message goes to
        // stderr.
        dirty = true;
    }
    void end() {
        if (dirty) std::fprintf(stderr, "\n");
        dirty = false;
    }

private:
    long totalFrames;
    bool shown;
    bool dirty = false;
    std::chrono::steady_clock::time_point begun = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastShown{};
};

// firstTurn 100 with 50 turns gives "turns 100 to 149", the last turn included.
std::string turnsOf(const SegmentPlan& plan, size_t i) {
    const Segment& s = plan.segments[i];
    return "turns " + std::to_string(s.firstTurn) + " to " + std::to_string(s.firstTurn + s.turns - 1);
}

// Renders the segments not yet complete, `jobs` engines at a time.
bool renderLocally(const SegmentPlan& plan, int jobs, Progress& progress) {
    const size_t n = plan.segments.size();
    std::vector<bool> done(n, false);
    std::vector<int> attempts(n, 0);
    std::vector<size_t> pending;
    // Segments already complete on disk from an earlier run of the same plan are never started.
    for (size_t i = 0; i < n; ++i) {
        done[i] = isComplete(plan, i);
        if (!done[i]) pending.push_back(i);
    }
    std::reverse(pending.begin(), pending.end());  // taken from the back: first segments first
    // Each slot owns one ChildProcess that is started again for every segment it takes.
    struct Slot {
        std::unique_ptr<ChildProcess> process = std::make_unique<ChildProcess>();
        size_t segment = 0;
        bool busy = false;
    };
    std::vector<Slot> slots(static_cast<size_t>(jobs));
    auto stopAll = [&] {
        for (Slot& s : slots) s.process->kill();
    };
    for (;;) {
        for (Slot& slot : slots) {
            if (slot.busy || pending.empty()) continue;
            const size_t i = pending.back();
            pending.pop_back();
            std::error_code error;
            fs::remove_all(plan.segmentDir(i), error);  // no frame of a failed attempt is kept
            ++attempts[i];
            // A start failure is not retried: every running engine is killed and the render stops.
            if (!slot.process->start(plan.engineArguments(i), plan.engineEnvironment(), plan.segmentLog(i))) {
                progress.end();
                stopAll();
                return fail("segment %s", std::to_string(i) + " cannot be started: " + slot.process->error());
            }
            slot.segment = i;
            slot.busy = true;
        }
        bool anyBusy = false;
        for (Slot& slot : slots) {
            if (!slot.busy) continue;
            // poll false means the engine is still running.
            if (!slot.process->poll()) {
                anyBusy = true;
                continue;
            }
            slot.busy = false;
            const size_t i = slot.segment;
            const int status = slot.process->status();
            // Exit status 0 alone is not enough; the frames on disk must pass isComplete.
            if (status == 0 && isComplete(plan, i)) {
                done[i] = true;
                continue;
            }
            progress.end();
            const std::string why = status == 0 ? "left frames missing" : "ended with status " + std::to_string(status);
            // attempts counts starts, so with kAttempts 2 a segment is retried once; pushed to the
            // back of pending, it is the next one taken.
            if (attempts[i] < kAttempts) {
                std::fprintf(stderr, "halvorine-tool: segment %zu (%s) %s; rendering it again (log: %s)\n", i,
                             turnsOf(plan, i).c_str(), why.c_str(), plan.segmentLog(i).c_str());
                pending.push_back(i);
                continue;
            }
            // On a second failure the other engines are killed before returning.
            stopAll();
            std::fprintf(stderr, "halvorine-tool: segment %zu (%s) failed twice (%s); its log: %s\n", i,
                         turnsOf(plan, i).c_str(), why.c_str(), plan.segmentLog(i).c_str());
            return false;
        }
        progress.update(plan, done);
        // Ends when no slot is busy and no segment waits; otherwise it sleeps one poll interval
        // and refills the free slots.
        if (!anyBusy && pending.empty()) break;
        std::this_thread::sleep_for(kPollInterval);
    }
    progress.end();
    return true;
}

std::vector<size_t> incompleteSegments(const SegmentPlan& plan) {
    std::vector<size_t> left;
    for (size_t i = 0; i < plan.segments.size(); ++i) {
        if (!isComplete(plan, i)) left.push_back(i);
    }
    return left;
}

// Submits the incomplete segments as one job array, waits for it, and
// submits the tasks that failed once more.
bool renderOnSlurm(const SegmentPlan& plan, const std::vector<std::string>& slurmArgs, Progress& progress) {
    // The job script is written once and reused for the resubmission.
    const SlurmArray array(plan);
    std::string error;
    if (!array.writeScript(&error)) return fail("%s", error);
    std::vector<size_t> left = incompleteSegments(plan);
    std::string jobId;
    for (int attempt = 0; attempt < kAttempts && !left.empty(); ++attempt) {
        if (attempt > 0) {
            std::fprintf(stderr, "halvorine-tool: tasks %s of job %s failed; submitting them once more\n",
                         SlurmArray::arrayList(left).c_str(), jobId.c_str());
        }
        // Folders of incomplete segments are emptied so no partial frames survive into the next
        // attempt.
        for (size_t i : left) {
            std::error_code ignored;
            fs::remove_all(plan.segmentDir(i), ignored);
        }
        jobId = array.submit(left, slurmArgs, &error);
        if (jobId.empty()) return fail("Slurm: %s", error);
        std::fprintf(stderr, "halvorine-tool: submitted job %s (tasks %s)\n", jobId.c_str(),
                     SlurmArray::arrayList(left).c_str());
        // All false because Slurm reports no per-segment results here; progress comes only from
        // frame files.
        std::vector<bool> done(plan.segments.size(), false);
        while (SlurmArray::isQueued(jobId)) {
            progress.update(plan, done);
            std::this_thread::sleep_for(kSlurmPollInterval);
        }
        progress.end();
        // Completeness is judged from the files after the job leaves the queue, not from task exit
        // statuses.
        left = incompleteSegments(plan);
    }
    if (left.empty()) return true;
    std::fprintf(stderr, "halvorine-tool: tasks %s of job %s failed twice; their logs:\n",
                 SlurmArray::arrayList(left).c_str(), jobId.c_str());
    for (size_t i : left) std::fprintf(stderr, "  %s\n", plan.segmentLog(i).c_str());
    return false;
}

// Feeds every segment's frames in order and the sound to ffmpeg; the output
// is renamed into place only when complete. With keepDir the frames are also
// kept there, numbered from 0 as --capture numbers them.
bool join(const SegmentPlan& plan, const std::string& output, const std::string& keepDir, long totalTurns) {
    const std::string ffmpeg = ChildProcess::locate(VideoPipe::kProgram);
    // Checked first so a missing ffmpeg fails before any frame is read.
    if (ffmpeg.empty()) return fail("%s is not on PATH (apt-get install ffmpeg)", VideoPipe::kProgram);
    std::error_code error;
    if (!keepDir.empty()) {
        fs::create_directories(keepDir, error);
        if (error) return fail("cannot make %s", keepDir + ": " + error.message());
    }
    VideoPipe video;
    VideoPipe::Format format;
    VideoPipe::frameRateOf(plan.frameMs, 1, &format.rateNumerator, &format.rateDenominator);
    std::vector<uint32_t> bottomUp;
    long written = 0;
    for (size_t i = 0; i < plan.segments.size(); ++i) {
        for (long k = 0; k < plan.segments[i].turns; ++k) {
            const std::string name = frameFile(plan.segmentDir(i), k);
            std::unique_ptr<VirtualFile> file = VirtualFile::openDisk(name.c_str(), true);
            const Picture picture = file ? readBmp(*file, 1, Picture::kMaxSide) : Picture();
            if (picture.isEmpty()) {
                video.cancel();
                return fail("cannot read the frame %s", name);
            }
            // The first frame fixes the video size and starts ffmpeg; every later frame must match
            // it.
            if (written == 0) {
                format.width = picture.width;
                format.height = picture.height;
                if (!video.start(ffmpeg.c_str(), output.c_str(), format)) return fail("%s cannot be started", ffmpeg);
                bottomUp.resize(size_t(picture.width) * size_t(picture.height));
            } else if (picture.width != format.width || picture.height != format.height) {
                video.cancel();
                return fail("the frame %s differs in size from the first", name);
            }
            // Row y is copied to row height-1-y (with height 480, row 0 lands at 479), giving the
            // bottom-up order the buffer is named for.
            for (int y = 0; y < picture.height; ++y) {
                std::copy(picture.row(y), picture.row(y) + picture.width,
                          bottomUp.begin() + std::ptrdiff_t(picture.height - 1 - y) * picture.width);
            }
            video.writeFrame(bottomUp.data());
            if (!keepDir.empty()) {
                // Kept frames are numbered by written, running on across segments: after a first
                // segment of 50 turns, the next segment's frame 0 is kept as frame00050.bmp.
                fs::copy_file(name, frameFile(keepDir, written), fs::copy_options::overwrite_existing, error);
                if (error) {
                    video.cancel();
                    return fail("cannot keep the frame %s", frameFile(keepDir, written) + ": " + error.message());
                }
            }
            ++written;
        }
    }
    VideoPipe::Sound sound;
    sound.file = plan.workDir + "/" + kSoundFile;
    sound.firstFrame = 0;
    // The sound's length in samples: 1500 turns at 40 ms are 60 s, so 60 × kRate samples.
    sound.endFrame = std::llround(double(totalTurns) * plan.frameMs * AudioCapture::kRate / 1000.0);
    sound.videoFrames = sound.endFrame;
    // A short frame count from ffmpeg counts as failure even when finish succeeds.
    if (!video.finish(&sound) || video.frameCount() != written) return fail("%s", "ffmpeg did not write " + output);
    return true;
}

}  // namespace

int runRender(int argc, char** argv) {
    RenderRequest o;
    if (!parseOptions(argc, argv, &o)) return kUsage;
    const std::string output = absolutePath(o.output);
    const std::string installDir = absolutePath(o.installDir);
    // hardware_concurrency may report 0, so at least one core is assumed.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int jobs = o.jobs > 0 ? o.jobs : static_cast<int>(cores);

    SegmentPlan plan;
    plan.engine = o.engine.empty() ? defaultEngine() : ChildProcess::locate(o.engine);
    if (plan.engine.empty()) {
        fail("%s", o.engine.empty() ? "the engine (halvorine) is neither beside the tool nor on PATH"
                                    : o.engine + " is no program");
        return 1;
    }
    plan.engine = absolutePath(plan.engine);
    plan.installDir = installDir;
    // By default the work folder sits beside the output, named OUT plus ".render".
    plan.workDir = absolutePath(o.workDir.empty() ? output + ".render" : o.workDir);
    plan.frameMs = o.frameMs;
    plan.width = o.width;
    plan.anisotropy = o.anisotropy;
    plan.height = o.height;
    // Each local engine gets an equal share of Mesa's render threads.
    if (!o.slurm && !o.printJobs) plan.renderThreads = std::max(1, static_cast<int>(cores) / jobs);

    // Created before entering the install directory, so the caller's directory is restored on
    // every return.
    const DirectoryGuard directory;
    std::error_code error;
    fs::current_path(installDir, error);
    if (error) {
        fail("cannot enter %s", installDir + ": " + error.message());
        return 1;
    }
    ShowOutline show;
    std::string problem;
    // Read with no path given, so the show comes from the install directory just entered.
    if (!ShowOutline::read(&show, &problem)) {
        fail("%s", problem);
        return 1;
    }
    const long firstTurn = World::turnAt(static_cast<float>(o.from), o.frameMs);
    const double endSeconds = o.to >= 0.0 ? o.to : show.lengthMs / 1000.0;
    const long endTurn = World::turnAt(static_cast<float>(endSeconds), o.frameMs);
    if (o.to < 0.0 && show.lengthMs <= 0.0f) {
        fail("%s", "render: the show has no scene switch to end at; give --to");
        return 1;
    }
    if (endTurn <= firstTurn) {
        fail("%s", "render: the range holds no frame");
        return 1;
    }
    // Without --segments, one segment per 50 turns, clamped to 1..jobs: 1500 turns with 8 jobs
    // gives 8, and 120 turns gives 2.
    const long turns = endTurn - firstTurn;
    const int segments = o.segments > 0 ? o.segments
                                        : static_cast<int>(std::clamp<long>(turns / kMinSegmentTurns, 1, jobs));
    plan.segments = SegmentPlan::split(firstTurn, turns, segments);
    // Done before --print-jobs too, so plan.txt exists when the same command later only joins.
    if (!prepareWork(plan)) return 1;

    // Only the command lines go to stdout; no sound is rendered and nothing is cleaned, leaving
    // the work folder to the runner.
    if (o.printJobs) {
        for (size_t i = 0; i < plan.segments.size(); ++i) std::printf("%s\n", plan.shellLine(i).c_str());
        return 0;
    }
    if (!SoundTrack::render(show, firstTurn, turns, o.frameMs, plan.workDir + "/" + kSoundFile, &problem)) {
        fail("%s", problem);
        cleanWork(plan, true);
        return 1;
    }
    Progress progress(turns);
    const auto begun = std::chrono::steady_clock::now();
    const bool rendered = o.slurm ? renderOnSlurm(plan, o.slurmArgs, progress)
                                  : renderLocally(plan, std::min<int>(jobs, int(plan.segments.size())), progress);
    if (!rendered || !join(plan, output, o.keepFrames.empty() ? "" : absolutePath(o.keepFrames), turns)) {
        cleanWork(plan, true);
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    std::printf("%s: %ld frames in %zu segments, %.1f s, %.1f frames/s\n", output.c_str(), turns,
                plan.segments.size(), seconds, seconds > 0.0 ? double(turns) / seconds : 0.0);
    cleanWork(plan, false);
    return 0;
}
