// The dispatcher as a user meets it: what a bare, unknown or misused command
// prints, on which stream, with which exit status.
#include "tools/ToolDispatcher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

// The exit status together with everything the tool printed on each stream during one run.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Puts the program name in front as argv[0] and points argv into the strings of args, which stay
// alive for the whole call.
Outcome runToolWith(std::vector<std::string> args) {
    args.insert(args.begin(), "halvorine-tool");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Outcome o;
    o.status = runTool(static_cast<int>(argv.size()), argv.data());
    // Flushes the C streams so that buffered output reaches the captures before they are read
    // back.
    std::fflush(stdout);
    std::fflush(stderr);
    o.out = testing::internal::GetCapturedStdout();
    o.err = testing::internal::GetCapturedStderr();
    return o;
}

// True when part appears anywhere in text.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every command the help listing must name and that must answer --help.
const char* const kCommandNames[] = {"pack", "list",  "extract", "verify",  "open",  "picture",
                                     "info", "font",  "menu-images", "convert", "check", "sample-show"};

}  // namespace

TEST(ToolDispatcher, ListsTheCommands) {
    LogCapture log;
    // No command: the list on stderr and the usage status.
    const Outcome bare = runToolWith({});
    // Running with no command is misuse: status 2, and the usage goes only to stderr.
    EXPECT_EQ(bare.status, 2);
    EXPECT_EQ(bare.out, "");
    EXPECT_TRUE(has(bare.err, "usage: halvorine-tool COMMAND")) << bare.err;
    // Asked for: the list on stdout and success.
    for (const char* ask : {"help", "--help", "-h"}) {
        const Outcome o = runToolWith({ask});
        EXPECT_EQ(o.status, 0) << ask;
        EXPECT_EQ(o.err, "") << ask;
        // In the listing each name sits on its own line, indented by two spaces and followed by a
        // space, so a name that is only a prefix of another does not count.
        for (const char* name : kCommandNames) EXPECT_TRUE(has(o.out, std::string("\n  ") + name + " ")) << ask << name;
    }
}

TEST(ToolDispatcher, UnknownCommandsAreRefused) {
    LogCapture log;
    struct Case {
        std::vector<std::string> args;
        const char* name;
    } cases[] = {{{"frobnicate"}, "frobnicate"}, {{"Pack", "d", "a.far"}, "Pack"}, {{"help", "frobnicate"}, "frobnicate"}};
    for (const Case& c : cases) {
        const Outcome o = runToolWith(c.args);
        EXPECT_EQ(o.status, 2) << c.name;
        EXPECT_EQ(o.out, "") << c.name;
        EXPECT_TRUE(has(o.err, std::string("halvorine-tool: unknown command ") + c.name + "\n")) << o.err;
        EXPECT_TRUE(has(o.err, "usage: halvorine-tool COMMAND")) << o.err;
    }
}

TEST(ToolDispatcher, EveryCommandAnswersHelp) {
    LogCapture log;
    TempDir dir;
    for (const char* name : kCommandNames) {
        // Alone, after other arguments, and through help COMMAND: the
        // synopsis on stdout, nothing run, nothing written.
        for (std::vector<std::string> args : {std::vector<std::string>{name, "--help"},
                                              {name, dir.file("in"), "--help", dir.file("out")},
                                              {"help", name}}) {
            const Outcome o = runToolWith(args);
            EXPECT_EQ(o.status, 0) << name;
            EXPECT_EQ(o.err, "") << name;
            // rfind from position 0 returning 0 means the output starts with the synopsis.
            EXPECT_EQ(o.out.rfind(std::string("usage: halvorine-tool ") + name + " ", 0), 0u) << o.out;
        }
    }
    // Even with --help placed between the paths, nothing was written to out.
    EXPECT_EQ(dir.read("out"), "");
    // Answering help logs nothing.
    EXPECT_TRUE(log.lines().empty()) << log.all();
    // The archive synopsis names its levels.
    EXPECT_TRUE(has(runToolWith({"pack", "--help"}).out, "[--fast | --best | --stages LIST] DIR ARCHIVE"));
}

TEST(ToolDispatcher, MisuseGivesTheCommandsSynopsisOnStatusTwo) {
    LogCapture log;
    struct Case {
        std::vector<std::string> args;
        const char* synopsis;
        const char* message;  // what the command said first, or ""
    } cases[] = {
        {{"list"}, "usage: halvorine-tool list ARCHIVE\n", ""},
        {{"verify", "a.far", "b.far"}, "usage: halvorine-tool verify ARCHIVE\n", ""},
        {{"extract", "a.far"}, "usage: halvorine-tool extract ARCHIVE [PATH...] DIR\n", ""},
        {{"pack", "data"}, "usage: halvorine-tool pack [--fast", ""},
        {{"pack", "--stages", "zip", "d", "a.far"}, "usage: halvorine-tool pack [--fast", "--stages takes plain"},
        {{"font", "a.ttf"}, "usage: halvorine-tool font TTF PIXELS OUT\n", ""},
        {{"menu-images"}, "usage: halvorine-tool menu-images DIR\n", ""},
        {{"sample-show"}, "usage: halvorine-tool sample-show DIR\n", ""},
        {{"check", "a", "b"}, "usage: halvorine-tool check [DIR|ARCHIVE]\n", ""},
        {{"picture", "in.bmp", "out.bmp", "--bogus"}, "usage: halvorine-tool picture IN", "unknown option --bogus"},
    };
    for (const Case& c : cases) {
        const Outcome o = runToolWith(c.args);
        EXPECT_EQ(o.status, 2) << c.args[0];
        EXPECT_TRUE(has(o.err, c.synopsis)) << o.err;
        EXPECT_TRUE(has(o.err, c.message)) << o.err;
        // The synopsis is given once.
        EXPECT_EQ(o.err.find("usage:"), o.err.rfind("usage:")) << o.err;
    }
    // A failure that is not misuse has no synopsis.
    TempDir dir;
    // A missing archive is a failure with status 1, not misuse, so no synopsis is printed.
    const Outcome missing = runToolWith({"list", dir.file("missing.far")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_FALSE(has(missing.err, "usage:")) << missing.err;
}
