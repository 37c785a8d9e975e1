/*
 * Runs the archive tool's pack, verify, list, extract and open commands through a shared runner,
 * inside a fresh temporary directory that the fixture fills with a four-file data tree and makes
 * the working directory. The tests check exit statuses, printed text and the files left behind.
 * They cover round trips, which stages each level picks, finding a flipped payload bit, entry
 * names taken relative to the working directory, refusing entries that climb out with "..", and
 * failed runs that write nothing.
 */
#include "tools/ArchiveCommands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "resources/Archive.h"
#include "support/ArchiveBytes.h"
#include "support/CommandRunner.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

// Each call passes a command function and its arguments, and optionally a string that receives the
// command's printed output.
const CommandRunner run;

// The tests run in a temporary install directory holding a small data tree.
class ArchiveCommands : public testing::Test {
protected:
    // The working directory is saved before it is switched, so the destructor can put it back.
    // After the switch the tests use relative paths such as data/ and out.far.
    ArchiveCommands() : previous(std::filesystem::current_path()) {
        dir.write("data/scripts/engine.ini", "SetScreenMode(false, 640, 480, 32, 24, 8, true, true)\n");
        // The damage test later flips a bit in this entry's stored bytes.
        dir.write("data/languages/language_eng.txt", std::string(3000, 'a') + "#define txt_X text\n");
        // An empty file; list shows it with size 0 and stage none.
        dir.write("data/objects/empty.fob", "");
        // Arbitrary bytes, including a zero byte, which the default pack stores plain.
        dir.write("data/textures/noise.bin", std::string("\x01\xF3\x7A\x00\x9C", 5));
        std::filesystem::current_path(dir.path());
    }
    ~ArchiveCommands() override { std::filesystem::current_path(previous); }

    LogCapture log;
    // Members are destroyed after the destructor body has run, so the working directory is
    // restored before TempDir removes the tree.
    TempDir dir;
    std::filesystem::path previous;
};

}  // namespace

TEST_F(ArchiveCommands, PackVerifyListExtractOpen) {
    std::string out;
    // The count includes the empty file.
    ASSERT_EQ(run(runPack, {"data/", "out.far"}, &out), 0) << out;
    EXPECT_NE(out.find("4 files"), std::string::npos) << out;
    EXPECT_EQ(run(runVerify, {"out.far"}, &out), 0);
    EXPECT_NE(out.find("4 entries good, 0 damaged"), std::string::npos) << out;

    EXPECT_EQ(run(runList, {"out.far"}, &out), 0);
    EXPECT_NE(out.find("data/scripts/engine.ini"), std::string::npos) << out;
    // The stage name is padded to a fixed column before the path, so these strings also check the
    // layout.
    EXPECT_NE(out.find("plain                    data/textures/noise.bin"), std::string::npos) << out;
    EXPECT_NE(out.find("0  none                     data/objects/empty.fob"), std::string::npos) << out;

    ASSERT_EQ(run(runExtract, {"out.far", "copy"}), 0);
    for (const char* f : {"data/scripts/engine.ini", "data/languages/language_eng.txt", "data/textures/noise.bin"}) {
        EXPECT_EQ(dir.read(std::string("copy/") + f), dir.read(f)) << f;
    }
    EXPECT_TRUE(std::filesystem::exists("copy/data/objects/empty.fob"));
    // The prefix is matched without regard to case; only the scripts folder comes out.
    ASSERT_EQ(run(runExtract, {"out.far", "DATA/Scripts/", "part"}), 0);
    EXPECT_TRUE(std::filesystem::exists("part/data/scripts/engine.ini"));
    EXPECT_FALSE(std::filesystem::exists("part/data/textures"));
    // A prefix that matches no entry fails with status 1.
    EXPECT_EQ(run(runExtract, {"out.far", "data/nothing", "none"}), 1);

    // Where open takes a path from: the archive first, then the disk.
    dir.write("data/only-on-disk.txt", "disk");
    // The archive lookup ignores case (Data/Scripts/Engine.ini), a path missing from the archive
    // falls back to the disk, and out names the source that was used.
    struct Case {
        const char* path;
        const char* source;
        int status;
    } cases[] = {
        {"Data/Scripts/Engine.ini", "archive\n", 0},
        {"data/only-on-disk.txt", "disk\n", 0},
        {"data/missing.txt", "missing\n", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(runOpen, {"--archive", "out.far", c.path, "opened"}, &out), c.status) << c.path;
        EXPECT_EQ(out, c.source) << c.path;
    }
    // The missing case failed without overwriting the copy made from disk.
    EXPECT_EQ(dir.read("opened"), "disk");
    // Without --archive, open reads the disk file even when the archive holds the same path.
    EXPECT_EQ(run(runOpen, {"data/scripts/engine.ini", "opened"}, &out), 0);
    EXPECT_EQ(out, "disk\n");
}

TEST_F(ArchiveCommands, DamageIsFoundByVerifyAndOpen) {
    // --stages forces the named pipeline on every entry, so list shows it for noise.bin where the
    // default showed plain.
    ASSERT_EQ(run(runPack, {"--stages", "huffman+rle", "data", "out.far"}), 0);
    std::string out;
    EXPECT_EQ(run(runList, {"out.far"}, &out), 0);
    EXPECT_NE(out.find("huffman+rle              data/textures/noise.bin"), std::string::npos) << out;
    // Flip a bit in the payload of one entry.
    int32_t payload = 0;
    {
        Archive archive;
        ASSERT_TRUE(archive.openArchive("out.far"));
        // dataOffset is the entry's byte position in the file; 21 bytes in lies within its stored
        // bytes. The archive closes at the brace, before the file is rewritten.
        payload = archive.findEntry("data/languages/language_eng.txt", nullptr)->dataOffset + 21;
    }
    std::string bytes = dir.read("out.far");
    bytes[static_cast<size_t>(payload)] ^= 0x40;
    dir.write("out.far", bytes);
    EXPECT_EQ(run(runVerify, {"out.far"}, &out), 1);
    EXPECT_NE(out.find("damaged: data/languages/language_eng.txt: stored checksum mismatch"), std::string::npos)
        << out;
    // Open refuses the damaged entry with status 1 and logs the checksum error text id together
    // with the path.
    EXPECT_EQ(run(runOpen, {"--archive", "out.far", "data/languages/language_eng.txt", "opened"}, &out), 1);
    EXPECT_EQ(out, "damaged\n");
    EXPECT_TRUE(log.contains("txt_ChecksumError [data/languages/language_eng.txt]"));
    EXPECT_EQ(run(runVerify, {"no-such.far"}, &out), 1);
}

TEST_F(ArchiveCommands, BothLevelsPackWhatTheEngineReads) {
    // Text where a second Huffman pass pays a little: --best takes it, the default does not.
    std::mt19937 random(12);
    std::string script;
    for (int i = 0; i < 1500; ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "AddObject(\"data/objects/tree%02u.fob\", %u, %.2f, %.2f, %.2f)\r\n",
                      static_cast<unsigned>(random() % 12), static_cast<unsigned>(random() % 3),
                      (random() % 2000) / 10.0 - 100, (random() % 500) / 10.0, (random() % 2000) / 10.0 - 100);
        script += line;
    }
    dir.write("data/scripts/scene.ini", script);
    std::string fast, best;
    ASSERT_EQ(run(runPack, {"data", "fast.far"}), 0);
    ASSERT_EQ(run(runPack, {"--best", "data", "best.far"}), 0);
    EXPECT_EQ(run(runList, {"fast.far"}, &fast), 0);
    EXPECT_EQ(run(runList, {"best.far"}, &best), 0);
    // --best uses two Huffman passes and the default uses one; both archives must give back
    // exactly the same script.
    EXPECT_NE(best.find("huffman+huffman          data/scripts/scene.ini"), std::string::npos) << best;
    EXPECT_NE(fast.find("huffman                  data/scripts/scene.ini"), std::string::npos) << fast;
    for (const char* archive : {"fast.far", "best.far"}) {
        EXPECT_EQ(run(runOpen, {"--archive", archive, "data/scripts/scene.ini", "opened"}), 0) << archive;
        EXPECT_EQ(dir.read("opened"), script) << archive;
    }
}

TEST_F(ArchiveCommands, PackNamesEntriesByTheirPathFromTheWorkingDirectory) {
    std::string out;
    ASSERT_EQ(run(runPack, {".", "all.far"}), 0);
    // Packing a second time, with all.far now inside the tree, shows that the output file is left
    // out of the input.
    ASSERT_EQ(run(runPack, {".", "all.far"}), 0);  // the archive does not pack itself
    EXPECT_EQ(run(runList, {"all.far"}, &out), 0);
    // Entry names are relative to the working directory without a leading "./": both "." and
    // "./data/scripts" give data/scripts/engine.ini.
    EXPECT_NE(out.find(" data/scripts/engine.ini\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("all.far"), std::string::npos) << out;
    ASSERT_EQ(run(runPack, {"./data/scripts", "scripts.far"}), 0);
    EXPECT_EQ(run(runList, {"scripts.far"}, &out), 0);
    EXPECT_NE(out.find(" data/scripts/engine.ini\n"), std::string::npos) << out;
    // An absolute path or a path above the working directory fails with status 1; an unknown stage
    // name is a usage error with status 2.
    EXPECT_EQ(run(runPack, {(std::filesystem::current_path() / "data").string(), "abs.far"}), 1);
    EXPECT_EQ(run(runPack, {"../x", "up.far"}), 1);
    EXPECT_EQ(run(runPack, {"data", "--stages", "bogus", "x.far"}), 2);
}

TEST_F(ArchiveCommands, ExtractWritesNothingOutsideItsDirectory) {
    ArchiveBytes a;
    // A directory entry named ".." holding escaped.txt, with fine.txt beside it. A full extract
    // would put escaped.txt at inside/target/../escaped.txt, which is inside/escaped.txt.
    const int up = a.addDirectory("..");
    a.linkChild(up, a.addStoredFile("escaped.txt", "x"));
    a.linkNext(up, a.addStoredFile("fine.txt", "fine"));
    dir.write("evil.far", a.build());
    EXPECT_EQ(run(runExtract, {"evil.far", "inside/target"}), 1);
    EXPECT_FALSE(std::filesystem::exists("inside/escaped.txt"));
    // A refused entry fails the run, which then writes nothing at all; the
    // entries asked for by name come out.
    EXPECT_FALSE(std::filesystem::exists("inside/target/fine.txt"));
    EXPECT_FALSE(std::filesystem::exists("inside/target/.halvorine-tool.part"));
    // Naming fine.txt leaves out the ".." entry, so this run succeeds.
    EXPECT_EQ(run(runExtract, {"evil.far", "fine.txt", "inside/target"}), 0);
    EXPECT_EQ(dir.read("inside/target/fine.txt"), "fine");
}

// What a user sees for a name that is no archive, or a folder that is not
// there: one line on stderr naming it, exit status 1, nothing written.
TEST_F(ArchiveCommands, MissingOrNonArchiveFilesAndMissingFoldersAreRefused) {
    // A text file, an empty file and a name that does not exist must all fail to open as an
    // archive.
    dir.write("notes.far", "plain text, not an archive\n");
    dir.write("empty.far", "");
    struct Case {
        std::vector<std::string> args;
        int (*command)(int, char**);
        const char* said;
    } cases[] = {
        {{"missing.far"}, runList, "missing.far cannot be opened as an archive"},
        {{"notes.far"}, runList, "notes.far cannot be opened as an archive"},
        {{"empty.far"}, runList, "empty.far cannot be opened as an archive"},
        {{"missing.far"}, runVerify, "missing.far cannot be opened as an archive"},
        {{"notes.far"}, runVerify, "notes.far cannot be opened as an archive"},
        {{"missing.far", "out"}, runExtract, "missing.far cannot be opened as an archive"},
        {{"notes.far", "data", "out"}, runExtract, "notes.far cannot be opened as an archive"},
        {{"nowhere", "new.far"}, runPack, "nowhere is not a directory"},
        {{"data/scripts/engine.ini", "new.far"}, runPack, "data/scripts/engine.ini is not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        // stderr is captured for each case; stdout must stay empty, and none of out, new.far or
        // new.far.tmp may appear.
        testing::internal::CaptureStderr();
        std::string out;
        EXPECT_EQ(run(c.command, c.args, &out), 1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(std::string("halvorine-tool: ") + c.said + "\n"), std::string::npos) << err;
        EXPECT_EQ(out, "");
        EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("new.far")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("new.far.tmp")));
    }
    EXPECT_EQ(dir.read("notes.far"), "plain text, not an archive\n");  // left as it was
}

// An extract that fails part-way leaves the files of an earlier run as they
// were: a folder in place of one entry (which stops root too).
TEST_F(ArchiveCommands, AFailedExtractLeavesEarlierFilesAsTheyWere) {
    ArchiveBytes a;
    const int first = a.addStoredFile("first.txt", "new first");
    a.linkNext(first, a.addStoredFile("second.txt", "new second"));
    dir.write("two.far", a.build());
    dir.write("out/first.txt", "old first");
    // A non-empty directory at out/second.txt stops the second entry from being written; the test
    // expects first.txt to keep its old text and no .part file to remain.
    std::filesystem::create_directories(dir.file("out/second.txt/taken"));
    EXPECT_EQ(run(runExtract, {"two.far", "out"}), 1);
    EXPECT_EQ(dir.read("out/first.txt"), "old first");
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/.halvorine-tool.part")));
    // Once the obstacle is removed, the same extract succeeds and replaces both files.
    std::filesystem::remove_all(dir.file("out/second.txt"));
    EXPECT_EQ(run(runExtract, {"two.far", "out"}), 0);
    EXPECT_EQ(dir.read("out/first.txt"), "new first");
    EXPECT_EQ(dir.read("out/second.txt"), "new second");
}
