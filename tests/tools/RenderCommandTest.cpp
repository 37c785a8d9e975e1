// The render command on the committed show: segments rendered by real engine
// processes (headless, on Mesa) join into the frames of one engine run from
// the start, byte for byte, and into a video of that many frames with sound;
// a segment killed mid-run is rendered again with the same result; one that
// fails twice stops the render with its log named and no output. The plan's
// pieces: equal segments, shell quoting that keeps names names, job arrays.
#include "tools/RenderCommand.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/CommandRunner.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "tools/ChildProcess.h"
#include "tools/SegmentPlan.h"
#include "tools/ShowOutline.h"
#include "tools/SlurmArray.h"
#include "tools/SoundTrack.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSize = "96x72";
// 8 s to 10 s, the walker's scene with its sparks from its start: segments of
// turns 200-216, 217-233 and 234-249, the later ones starting inside the scene.
constexpr long kFirstTurn = 200;
constexpr long kTurns = 50;

std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string frameName(const std::string& dir, long index) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame%05ld.bmp", index);
    return dir + name;
}

// The show and one engine capture run of the range, shared by the tests
// (that a run started later equals the run from the start is the engine's
// seeking test).
class RenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // In a sanitizer build the engines' exit-time leak scan can trip over
        // the GL driver's threads winding down (see tests/app); the checks
        // while they run stay on.
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 0);
        show = new TempDir();
        fs::copy(HV_SOURCE_DIR "/data", show->file("data"), fs::copy_options::recursive);
        fs::remove(show->file("data/00101010.far"));
        const std::string frames = std::to_string(kTurns);
        int status = -1;
        std::string error;
        ::setenv("HALVORINE_PATH", show->path().c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ChildProcess::capture({HV_ENGINE_PATH, "--no-lock", "--start", "--size", kSize, "--frame-ms", "40", "--time", "8",
                               "--frames", frames, "--capture", show->file("whole")},
                              &status, &error);
        ::unsetenv("HALVORINE_PATH");
        wholeStatus = status;
    }
    static void TearDownTestSuite() {
        delete show;
        show = nullptr;
    }

    // An engine stand-in: a shell script that runs the real engine, or not.
    std::string writeWrapper(const std::string& body) const {
        const std::string path = dir.file("engine.sh");
        dir.write("engine.sh", "#!/bin/sh\nENGINE='" HV_ENGINE_PATH "'\nMARK='" + dir.file("mark") + "'\n" + body);
        ::chmod(path.c_str(), 0755);
        return path;
    }
    int render(std::vector<std::string> extra, std::string* err = nullptr) const {
        std::vector<std::string> args = {show->path(), out(), "--size", kSize, "--segments", "3", "--jobs", "2",
                                         "--from", "8", "--to", "10", "--keep-frames", kept()};
        args.insert(args.end(), extra.begin(), extra.end());
        testing::internal::CaptureStderr();
        const int status = CommandRunner()(runRender, args);
        const std::string text = testing::internal::GetCapturedStderr();
        if (err) *err = text;
        return status;
    }
    void expectFramesOfTheWholeRun() const {
        ASSERT_EQ(wholeStatus, 0);
        for (long i = 0; i < kTurns; ++i) {
            const std::string frame = readFile(frameName(kept(), i));
            ASSERT_FALSE(frame.empty()) << "frame " << i;
            EXPECT_TRUE(frame == readFile(frameName(show->file("whole"), i)))
                << "frame " << i << " differs from turn " << kFirstTurn + i << " of the engine's run";
        }
        EXPECT_FALSE(fs::exists(frameName(kept(), kTurns)));
    }
    std::string out() const { return dir.file("show.mp4"); }
    std::string kept() const { return dir.file("kept"); }

    static TempDir* show;
    static int wholeStatus;
    LogCapture log;
    TempDir dir;
};

TempDir* RenderTest::show = nullptr;
int RenderTest::wholeStatus = -1;

std::string probe(const std::string& video, const char* stream, const char* entry) {
    int status = -1;
    std::string error;
    std::string text = ChildProcess::capture({"ffprobe", "-v", "error", "-count_frames", "-select_streams", stream,
                                              "-show_entries", std::string("stream=") + entry, "-of", "csv=p=0",
                                              video},
                                             &status, &error);
    while (!text.empty() && (text.back() == '\n' || text.back() == ',')) text.pop_back();
    return text;
}

}  // namespace

TEST_F(RenderTest, ThreeSegmentsGiveTheFramesOfOneRunAndAVideoWithSound) {
    std::string err;
    ASSERT_EQ(render({}, &err), 0) << err << log.all();
    expectFramesOfTheWholeRun();
    EXPECT_EQ(probe(out(), "v:0", "nb_read_frames"), std::to_string(kTurns));
    EXPECT_NEAR(std::atof(probe(out(), "v:0", "duration").c_str()), 2.0, 0.01);
    EXPECT_EQ(probe(out(), "a:0", "codec_type"), "audio");
    EXPECT_NEAR(std::atof(probe(out(), "a:0", "duration").c_str()), 2.0, 0.05);
    // Nothing is left beside the output.
    EXPECT_FALSE(fs::exists(out() + ".render"));
    EXPECT_FALSE(fs::exists(out() + ".part.mp4"));
}

TEST_F(RenderTest, TheSoundIsTheEnginesCaptureOfTheRange) {
    ASSERT_EQ(wholeStatus, 0);
    const fs::path previous = fs::current_path();
    fs::current_path(show->path());
    ShowOutline outline;
    std::string error;
    ASSERT_TRUE(ShowOutline::read(&outline, &error)) << error;
    EXPECT_FLOAT_EQ(outline.lengthMs, 24000.0f);  // the switch back to the first scene
    EXPECT_EQ(outline.music, "data/music/loop.ogg");
    const std::string wav = dir.file("sound.wav");
    const bool rendered = SoundTrack::render(outline, kFirstTurn, kTurns, 40.0f, wav, &error);
    fs::current_path(previous);
    ASSERT_TRUE(rendered) << error;
    const std::string engines = readFile(show->file("whole/audio.wav"));
    ASSERT_GT(engines.size(), 44u + 50u * 1764u * 4u - 1u);
    EXPECT_TRUE(readFile(wav) == engines) << "the sound differs from the engine's capture of turns 200 to 249";
}

TEST_F(RenderTest, ASegmentKilledMidRunIsRenderedAgainWithTheSameFrames) {
    // The second segment is killed once it has saved a few frames.
    const std::string engine = writeWrapper(
        "case \" $* \" in *' --time 8.68 '*)\n"
        "  if [ ! -e \"$MARK\" ]; then\n"
        "    : >\"$MARK\"\n"
        "    for a; do dir=$a; done\n"
        "    \"$ENGINE\" \"$@\" & pid=$!\n"
        "    while [ ! -e \"$dir/frame00003.bmp\" ] && kill -0 $pid 2>/dev/null; do sleep 0.05; done\n"
        "    kill -9 $pid; wait $pid; exit 137\n"
        "  fi ;;\n"
        "esac\n"
        "exec \"$ENGINE\" \"$@\"\n");
    std::string err;
    ASSERT_EQ(render({"--engine", engine}, &err), 0) << err;
    EXPECT_TRUE(fs::exists(dir.file("mark")));
    EXPECT_NE(err.find("segment 1 (turns 217 to 233) ended with status 137; rendering it again"), std::string::npos)
        << err;
    expectFramesOfTheWholeRun();
}

TEST_F(RenderTest, ASegmentFailingTwiceStopsTheRenderWithItsLogAndNoOutput) {
    const std::string engine = writeWrapper(
        "case \" $* \" in *' --time 8.68 '*) echo \"no GPU today\"; exit 3 ;; esac\n"
        "exec \"$ENGINE\" \"$@\"\n");
    std::string err;
    EXPECT_EQ(render({"--engine", engine}, &err), 1);
    const std::string log = out() + ".render/segment-0001.log";
    EXPECT_NE(err.find("segment 1 (turns 217 to 233) failed twice (ended with status 3); its log: " + log),
              std::string::npos)
        << err;
    EXPECT_NE(readFile(log).find("no GPU today"), std::string::npos);
    EXPECT_FALSE(fs::exists(out()));
    EXPECT_FALSE(fs::exists(out() + ".part.mp4"));
    EXPECT_FALSE(fs::exists(kept()));
    EXPECT_FALSE(fs::exists(out() + ".render/segment-0000"));
}

TEST(RenderCommand, MalformedRequestsAreRefused) {
    LogCapture log;
    TempDir dir;
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"a", "b", "c"},
        {"out.mp4", "--frame-ms", "0"},
        {"out.mp4", "--size", "640"},
        {"out.mp4", "--segments", "0"},
        {"out.mp4", "--anisotropy", "0"},
        {"out.mp4", "--jobs", "1.5"},
        {"out.mp4", "--from", "5", "--to", "5"},
        {"out.mp4", "--slurm", "--print-jobs"},
        {"out.mp4", "--bogus"},
    };
    for (const auto& args : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(CommandRunner()(runRender, args), 2) << testing::PrintToString(args);
        testing::internal::GetCapturedStderr();
    }
    // A range past the show's end, or a show without a switch to end at.
    dir.write("data/scripts/scene.ini", "[Scene]\nAddSceneSwitch(1, 2.0, 0.0, 0.0)\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(CommandRunner()(runRender, {dir.path(), dir.file("o.mp4"), "--from", "3", "--engine", "/bin/true"}), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no frame"), std::string::npos);
}

TEST(RenderCommand, SegmentsShareTheRangeEqually) {
    struct Case {
        long first;
        long turns;
        int count;
        std::vector<long> lengths;
    };
    const Case cases[] = {{0, 600, 3, {200, 200, 200}}, {10, 10, 3, {4, 3, 3}}, {5, 2, 4, {1, 1}}, {0, 7, 1, {7}}};
    for (const Case& c : cases) {
        const std::vector<Segment> s = SegmentPlan::split(c.first, c.turns, c.count);
        ASSERT_EQ(s.size(), c.lengths.size());
        long at = c.first;
        for (size_t i = 0; i < s.size(); ++i) {
            EXPECT_EQ(s[i].firstTurn, at);
            EXPECT_EQ(s[i].turns, c.lengths[i]);
            at += s[i].turns;
        }
    }
    // A segment's --time names its first turn again.
    EXPECT_EQ(SegmentPlan::timeOf(305, 40.0f), "12.2");
    EXPECT_EQ(SlurmArray::arrayList({0, 1, 2}), "0-2");
    EXPECT_EQ(SlurmArray::arrayList({1, 4}), "1,4");
    EXPECT_EQ(SlurmArray::arrayList({3}), "3");
}

TEST(RenderCommand, CommandLinesForAShellKeepNamesAsTheyStand) {
    // Each name goes through sh and comes back unchanged: no expansion, no
    // second command, no option.
    for (const std::string name : {"plain", "with space", "it's", "$(touch pwned)", "`id`", "-x", "a\nb", "*", "\"q\""}) {
        int status = -1;
        std::string error;
        const std::string echoed =
            ChildProcess::capture({"sh", "-c", "printf '%s' " + SegmentPlan::shellQuoted(name)}, &status, &error);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(echoed, name);
    }
    // A job script runs the task's own segment, names intact.
    TempDir dir;
    SegmentPlan plan;
    plan.engine = "/bin/echo";
    plan.installDir = dir.file("my show's $HOME");
    plan.workDir = dir.path();
    plan.segments = SegmentPlan::split(0, 50, 2);
    plan.anisotropy = 4;
    const SlurmArray array(plan);
    std::string error;
    ASSERT_TRUE(array.writeScript(&error)) << error;
    ::setenv("SLURM_ARRAY_TASK_ID", "1", 1);
    int status = -1;
    ChildProcess::capture({"sh", dir.file(SlurmArray::kScriptName)}, &status, &error);
    ::unsetenv("SLURM_ARRAY_TASK_ID");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(plan.segmentLog(1)), "--start --no-lock --frame-ms 40 --time 1 --frames 25 --anisotropy 4 --capture " +
                                                plan.segmentDir(1) + "\n");
    EXPECT_FALSE(fs::exists(plan.segmentLog(0)));
}
