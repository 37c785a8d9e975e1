/*
 * Builds archives in memory with ArchiveWriter and reads them back through the engine's Archive
 * class. The tests check that each added file is found by its path, also in a different letter
 * case, and that paths or trees the reader could not walk are refused with a reason. Each test
 * follows one order: addFile for each path, setStored to give it bytes, build into a byte vector,
 * then addArchive on a memory file and openFile to read the contents back. A refusal shows up as a
 * negative index from addFile or a false result from build, with the reason written into the error
 * string.
 */
#include "tools/ArchiveWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/Archive.h"

namespace {

// Copies the characters byte for byte, so the stored payload is exactly the string's text with no
// terminator.
std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::string contentsOf(Archive& archive, const std::string& path) {
    std::unique_ptr<VirtualFile> file = archive.openFile(path.c_str());
    if (!file || file->isFailed()) return "<none>";
    std::string out(static_cast<size_t>(file->size()), '\0');
    file->read(out.data(), 1, out.size());
    return out;
}

// A negative index from addFile means the path was refused and error already holds the reason;
// otherwise the contents are stored with the false flag passed to setStored.
bool addPlain(ArchiveWriter* writer, const std::string& path, const std::string& contents, std::string* error) {
    const int file = writer->addFile(path, error);
    if (file < 0) return false;
    writer->setStored(file, false, bytesOf(contents));
    return true;
}

}  // namespace

TEST(ArchiveWriter, TheEngineFindsEveryFileByItsPath) {
    ArchiveWriter writer;
    std::string error;
    // Paths share prefixes, so data, data/scripts, data/objects and data/objects/big each become
    // directories, and top.txt sits at the root.
    const std::vector<std::string> paths = {"data/scripts/scene.ini", "data/scripts/engine.ini", "data/readme.txt",
                                            "data/objects/big/a.fob", "data/objects/b.fob", "top.txt"};
    for (const std::string& p : paths) ASSERT_TRUE(addPlain(&writer, p, "contents of " + p, &error)) << error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.build(&bytes, &error)) << error;
    Archive archive;
    ASSERT_TRUE(archive.addArchive(VirtualFile::openMemory("w.far", bytes.data(), bytes.size())));
    // Ten nodes match the six files plus the four directories data, data/scripts, data/objects and
    // data/objects/big.
    EXPECT_EQ(archive.nodeCount(0), 10);
    for (const std::string& p : paths) EXPECT_EQ(contentsOf(archive, p), "contents of " + p);
    // Lookup ignores letter case: the upper-case spelling finds the file added in lower case.
    EXPECT_EQ(contentsOf(archive, "DATA/OBJECTS/BIG/A.FOB"), "contents of data/objects/big/a.fob");
}

TEST(ArchiveWriter, RefusesPathsTheEngineCouldNotFind) {
    // a//b has an empty part and the 128-character name is one too long, both under the 1-to-127
    // rule; 17 levels pass the limit of 16; names that differ only in case clash, as does a file
    // used as a directory or a directory name reused for a file.
    struct Case {
        std::vector<std::string> paths;
        const char* error;
    } cases[] = {
        {{"a//b"}, "1 to 127 characters"},
        {{std::string(128, 'n')}, "1 to 127 characters"},
        {{"a\\b"}, "no backslash"},
        {{"1/2/3/4/5/6/7/8/9/10/11/12/13/14/15/16/17"}, "more than 16"},
        {{"Readme.txt", "README.TXT"}, "clashes with the file Readme.txt"},
        {{"a", "a/b"}, "clashes with the file a"},
        {{"d/x", "D"}, "clashes with the directory d"},
    };
    for (const Case& c : cases) {
        ArchiveWriter writer;
        std::string error;
        bool added = true;
        // The && short-circuits, so paths after the first refusal are not added and error keeps
        // the first reason.
        for (const std::string& p : c.paths) added = added && addPlain(&writer, p, "x", &error);
        EXPECT_FALSE(added) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    ArchiveWriter full;
    std::string error;
    // Fills the writer to Archive::kMaxNodes root-level files, so no directory entries are added,
    // and the next file is refused.
    for (int i = 0; i < Archive::kMaxNodes; ++i) ASSERT_TRUE(addPlain(&full, "f" + std::to_string(i), "x", &error));
    EXPECT_FALSE(addPlain(&full, "one-more", "x", &error));
    EXPECT_NE(error.find("more than 4096 entries"), std::string::npos);
    std::vector<uint8_t> bytes;
    // A writer with no files cannot build either; error still holds the previous message, so only
    // the false result is checked here.
    EXPECT_FALSE(ArchiveWriter().build(&bytes, &error));
}

TEST(ArchiveWriter, OnlyTheLargestSubdirectoryMayPassThirtyTwoKilobytes) {
    // One big directory is written last in its parent, where no link jumps over it.
    auto build = [](int bigDirectories, std::string* error) {
        ArchiveWriter writer;
        for (int d = 0; d < bigDirectories; ++d) {
            // 1500 files per big directory: one such directory builds, two are refused.
            for (int i = 0; i < 1500; ++i) {
                addPlain(&writer, "data/big" + std::to_string(d) + "/file" + std::to_string(i) + ".bmp", "x", error);
            }
        }
        // Added after the big directories; reading it back shows the big one did not put its
        // sibling out of reach.
        addPlain(&writer, "data/small/one.txt", "one", error);
        std::vector<uint8_t> bytes;
        // An empty vector stands for a failed build, so callers test empty() instead of a separate
        // flag.
        return writer.build(&bytes, error) ? bytes : std::vector<uint8_t>();
    };
    std::string error;
    const std::vector<uint8_t> one = build(1, &error);
    ASSERT_FALSE(one.empty()) << error;
    Archive archive;
    ASSERT_TRUE(archive.addArchive(VirtualFile::openMemory("w.far", one.data(), one.size())));
    EXPECT_EQ(contentsOf(archive, "data/small/one.txt"), "one");
    EXPECT_EQ(contentsOf(archive, "data/big0/file1499.bmp"), "x");
    // Two big directories cannot both be last in data, so a link would have to jump over one of
    // them and the build is refused.
    EXPECT_TRUE(build(2, &error).empty());
    EXPECT_NE(error.find("too many entries"), std::string::npos) << error;
}
