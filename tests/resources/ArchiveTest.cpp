/*
 * Exercises Archive by building archive images in memory with ArchiveBytes, adding them with
 * addArchive and then resolving paths through findEntry and openFile. memoryArchive turns the
 * built bytes into a VirtualFile. sourceOf combines findEntry with openFile to tell whether a path
 * was served from an archive, from disk, from neither, or refused. InsideDirectory makes a TempDir
 * the current directory, so relative paths that miss every archive resolve against files the test
 * wrote. The cases cover case-insensitive lookup by component, sibling and archive precedence,
 * depth and name limits, the node order, shared subtrees, damaged directories and entries, and
 * opening archives from disk.
 */
#include "resources/Archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/ArchiveBytes.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

// The name only labels the in-memory file and defaults to test.far; tests pass their own where two
// archives are added.
std::unique_ptr<VirtualFile> memoryArchive(const std::string& bytes, const char* name = "test.far") {
    return VirtualFile::openMemory(name, bytes.data(), bytes.size());
}

std::string contentsOf(VirtualFile& file) {
    // Sizes the buffer from the file's reported size, then rewinds, because the caller may already
    // have read from or moved the file.
    std::string out(static_cast<size_t>(file.size()), '\0');
    file.seek(0, 0);
    // The string is cut to the count read, so a short read leaves no trailing zero bytes in the
    // result.
    out.resize(file.read(out.data(), 1, out.size()));
    return out;
}

// Where openFile took a path from, as halvorine-tool's open command names it.
std::string sourceOf(Archive& archive, const char* path, std::string* contents = nullptr) {
    // Asked before openFile because openFile returns a file both for archive hits and for disk
    // files; only findEntry tells them apart.
    const bool inArchive = archive.findEntry(path, nullptr) != nullptr;
    std::unique_ptr<VirtualFile> file = archive.openFile(path);
    // A null file is how openFile refuses a damaged archive entry; the damaged-entries test relies
    // on this also skipping a disk file of the same name.
    if (!file) return "damaged";
    if (contents) *contents = contentsOf(*file);
    if (inArchive) return "archive";
    // A path found nowhere still yields a file object, marked failed, which is reported as missing
    // with empty contents.
    return file->isFailed() ? "missing" : "disk";
}

// Runs a test inside a temporary directory, as the engine runs inside its install directory.
class InsideDirectory {
public:
    // The previous directory is saved first and restored by the destructor, so a failing ASSERT
    // that leaves the test early still puts the process back.
    explicit InsideDirectory(const TempDir& dir) : previous(std::filesystem::current_path()) {
        std::filesystem::current_path(dir.path());
    }
    ~InsideDirectory() { std::filesystem::current_path(previous); }

private:
    std::filesystem::path previous;
};

// data/ { scripts/ { scene.ini, engine.ini (compressed, no stages) }, readme.txt }
std::string showArchive() {
    ArchiveBytes a;
    const int data = a.addDirectory("data");
    const int scripts = a.addDirectory("scripts");
    const int scene = a.addStoredFile("scene.ini", "scene from archive");
    // The trailing 1 marks this entry compressed, matching the layout comment above.
    const int engine = a.addStoredFile("engine.ini", ArchiveBytes::compressedEntry(0, 0, "engine", "engine"), 1);
    const int readme = a.addStoredFile("readme.txt", "readme");
    // The indices returned by the add calls are linked here: linkChild sets a directory's first
    // entry and linkNext the following sibling, so readme.txt sits beside scripts inside data, and
    // data is the only top-level entry.
    a.linkChild(data, scripts);
    a.linkChild(scripts, scene);
    a.linkNext(scene, engine);
    a.linkNext(scripts, readme);
    return a.build();
}

}  // namespace

TEST(Archive, PathsAreLookedUpByComponentIgnoringCaseElseOpenedFromDisk) {
    LogCapture log;
    TempDir dir;
    // scene.ini exists both on disk and in the archive, so the archive copy must win; other.ini
    // exists only on disk and must fall through to it.
    dir.write("data/scripts/other.ini", "other from disk");
    dir.write("data/scripts/scene.ini", "scene from disk");
    InsideDirectory inside(dir);
    Archive archive;
    ASSERT_TRUE(archive.addArchive(memoryArchive(showArchive())));
    // scripts/scene.ini misses because scripts is not at the top level. The trailing slash leaves
    // an empty last component, which matches no file.
    struct Case {
        const char* path;
        const char* source;
        const char* contents;
    } cases[] = {
        {"data/scripts/scene.ini", "archive", "scene from archive"},
        {"DATA/Scripts/SCENE.INI", "archive", "scene from archive"},
        {"data\\scripts\\engine.ini", "archive", "engine"},
        {"data/readme.txt", "archive", "readme"},
        {"data/scripts/other.ini", "disk", "other from disk"},
        {"data/scripts", "missing", ""},            // a directory is not a file, in the archive or on disk
        {"data/readme.txt/x", "missing", ""},       // a file is no directory
        {"data//scripts/scene.ini", "disk", "scene from disk"},  // an empty component is never looked up
        {"scripts/scene.ini", "missing", ""},
        {"data/scripts/scene.ini/", "missing", ""},
    };
    for (const Case& c : cases) {
        std::string contents;
        EXPECT_EQ(sourceOf(archive, c.path, &contents), c.source) << c.path;
        EXPECT_EQ(contents, c.contents) << c.path;
    }
}

TEST(Archive, TheFirstMatchingSiblingDecides) {
    ArchiveBytes a;
    // Both names match same.txt regardless of case, and the first in the sibling chain is taken.
    const int first = a.addStoredFile("Same.txt", "first");
    const int second = a.addStoredFile("same.TXT", "second");
    const int dirFirst = a.addDirectory("twin");
    const int fileSecond = a.addStoredFile("TWIN", "hidden by the directory");
    const int inner = a.addStoredFile("inner", "inner");
    a.linkNext(first, second);
    a.linkNext(second, dirFirst);
    a.linkNext(dirFirst, fileSecond);
    a.linkChild(dirFirst, inner);
    Archive archive;
    ASSERT_TRUE(archive.addArchive(memoryArchive(a.build())));
    std::string contents;
    EXPECT_EQ(sourceOf(archive, "same.txt", &contents), "archive");
    EXPECT_EQ(contents, "first");
    // The first sibling named twin is a directory, so a file lookup stops there and never reaches
    // the later TWIN file, while a path through the directory still resolves.
    EXPECT_EQ(archive.findEntry("twin", nullptr), nullptr);
    EXPECT_NE(archive.findEntry("TWIN/inner", nullptr), nullptr);
}

TEST(Archive, EmptyEntriesAreSkippedAndEarlierArchivesWin) {
    LogCapture log;
    TempDir dir;
    // The first archive's only.txt has offset 0 and size 0. An empty entry is skipped, so the disk
    // copy is served instead.
    dir.write("only.txt", "disk");
    InsideDirectory inside(dir);
    ArchiveBytes first;
    const int empty = first.addFile("only.txt", 0, 0);
    first.linkNext(empty, first.addStoredFile("both.txt", "one"));
    ArchiveBytes second;
    second.linkNext(second.addStoredFile("both.txt", "two"), second.addStoredFile("late.txt", "late"));

    Archive archive;
    ASSERT_TRUE(archive.addArchive(memoryArchive(first.build(), "first.far")));
    std::string contents;
    EXPECT_EQ(sourceOf(archive, "only.txt", &contents), "disk");
    EXPECT_EQ(contents, "disk");
    // The second archive also holds both.txt, but the archive added first answers, giving "one".
    ASSERT_TRUE(archive.addArchive(memoryArchive(second.build(), "second.far")));
    EXPECT_EQ(sourceOf(archive, "both.txt", &contents), "archive");
    EXPECT_EQ(contents, "one");
    int index = -1;
    ASSERT_NE(archive.findEntry("late.txt", &index), nullptr);
    // findEntry reports through its pointer which archive held the entry, counting from 0 in the
    // order the archives were added.
    EXPECT_EQ(index, 1);
}

TEST(Archive, PathsOfMoreThanSixteenComponentsOrOverlongNamesComeFromDisk) {
    ArchiveBytes a;
    std::string path;
    int previous = -1;
    for (int depth = 0; depth < 16; ++depth) {
        // Builds a 16-deep chain whose first component is 127 characters long and whose deepest
        // entry is the file. Those are the most findEntry resolves: one more component, or a
        // 128-character first name, gives null.
        const std::string name = depth == 0 ? std::string(127, 'n') : "d" + std::to_string(depth);
        const int entry = depth == 15 ? a.addStoredFile(name, "deep") : a.addDirectory(name);
        if (previous >= 0) a.linkChild(previous, entry);
        previous = entry;
        path += (depth ? "/" : "") + name;
    }
    Archive archive;
    ASSERT_TRUE(archive.addArchive(memoryArchive(a.build())));
    EXPECT_NE(archive.findEntry(path.c_str(), nullptr), nullptr);
    EXPECT_EQ(archive.findEntry((path + "/x").c_str(), nullptr), nullptr);
    EXPECT_EQ(archive.findEntry(("n" + path).c_str(), nullptr), nullptr);  // 128 characters
}

TEST(Archive, LinksMayPointBackwardsAndNodesFollowTheTreeOrder) {
    // Entries in the file: a/ , b.txt, inner.txt, c.txt; top level a -> c -> b.
    ArchiveBytes bytes;
    const int a = bytes.addDirectory("a");
    const int b = bytes.addStoredFile("b.txt", "b");
    const int inner = bytes.addStoredFile("inner.txt", "inner");
    const int c = bytes.addStoredFile("c.txt", "c");
    bytes.linkChild(a, inner);
    bytes.linkNext(a, c);
    bytes.linkNext(c, b);
    Archive archive;
    ASSERT_TRUE(archive.addArchive(memoryArchive(bytes.build())));
    // Nodes are renumbered in tree order (a=0, inner=1, c=2, b=3), and firstChild and nextSibling
    // are indices into that order, with -1 ending a chain.
    ASSERT_EQ(archive.nodeCount(0), 4);
    const char* order[] = {"a", "inner.txt", "c.txt", "b.txt"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(archive.nodeAt(0, i).name, order[i]);
    EXPECT_EQ(archive.nodeAt(0, 0).firstChild, 1);
    EXPECT_EQ(archive.nodeAt(0, 0).nextSibling, 2);
    EXPECT_EQ(archive.nodeAt(0, 2).nextSibling, 3);
    EXPECT_EQ(archive.nodeAt(0, 3).nextSibling, -1);
    EXPECT_NE(archive.findEntry("A/Inner.txt", nullptr), nullptr);
    EXPECT_NE(archive.findEntry("b.txt", nullptr), nullptr);
    std::vector<std::string> files;
    // forEachFile reports files only, each under its slash-joined path, in node order; the
    // directory a itself is never passed.
    archive.forEachFile(0, [&](const std::string& path, const Archive::Node&) { files.push_back(path); });
    EXPECT_EQ(files, (std::vector<std::string>{"a/inner.txt", "c.txt", "b.txt"}));
}

TEST(Archive, ASharedSubtreeIsReadUnderEveryLinkToIt) {
    // a/ and b/ both link to the chain shared/ { x.txt } -> last.txt; b/ also
    // reaches it from its own first file. Only the links differ.
    ArchiveBytes bytes;
    const int a = bytes.addDirectory("a");
    const int b = bytes.addDirectory("b");
    const int own = bytes.addStoredFile("own.txt", "own");
    const int shared = bytes.addDirectory("shared");
    const int x = bytes.addStoredFile("x.txt", "x contents");
    const int last = bytes.addStoredFile("last.txt", "last");
    bytes.linkNext(a, b);
    bytes.linkChild(a, shared);
    bytes.linkChild(b, own);
    bytes.linkNext(own, shared);
    bytes.linkChild(shared, x);
    bytes.linkNext(shared, last);
    LogCapture log;
    Archive archive;
    ASSERT_TRUE(archive.addArchive(memoryArchive(bytes.build()))) << log.all();
    // Each link to the shared chain is read as its own copy, so shared, x and last appear twice
    // and the 6 entries become 9 nodes.
    EXPECT_EQ(archive.nodeCount(0), 9);  // a, shared, x, last, b, own, shared, x, last
    std::vector<std::string> files;
    archive.forEachFile(0, [&](const std::string& path, const Archive::Node&) { files.push_back(path); });
    EXPECT_EQ(files, (std::vector<std::string>{"a/shared/x.txt", "a/last.txt", "b/own.txt", "b/shared/x.txt",
                                               "b/last.txt"}));
    for (const char* path : {"a/shared/x.txt", "B/Shared/X.txt"}) {
        std::string contents;
        EXPECT_EQ(sourceOf(archive, path, &contents), "archive") << path;
        EXPECT_EQ(contents, "x contents") << path;
    }

    // Each level links twice to the level below: twelve levels make 2^12
    // files (and more directories), past the entry limit, which refuses
    // them as it would a directory of that many entries.
    ArchiveBytes doubling;
    const int top = doubling.addDirectory("top");
    int below = doubling.addStoredFile("leaf", "1");
    // Each level's left and right directories both point at the level below, doubling the tree
    // each time. Twelve levels give 2^12 leaf copies plus directories, past 4096 nodes.
    for (int level = 0; level < 12; ++level) {
        const int left = doubling.addDirectory("l" + std::to_string(level));
        const int right = doubling.addDirectory("r" + std::to_string(level));
        doubling.linkChild(left, below);
        doubling.linkChild(right, below);
        doubling.linkNext(left, right);
        below = left;
    }
    doubling.linkChild(top, below);
    Archive tooMany;
    EXPECT_FALSE(tooMany.addArchive(memoryArchive(doubling.build())));
    EXPECT_TRUE(log.contains("more than 4096")) << log.all();
}

TEST(Archive, DamagedDirectoriesKeepTheArchiveOut) {
    auto chain = [](int files) {
        // Builds a flat chain of files f0 to f(n-1); linkNext uses the loop index, relying on the
        // add calls returning indices in order from 0.
        ArchiveBytes a;
        for (int i = 0; i < files; ++i) {
            a.addStoredFile("f" + std::to_string(i), "x");
            if (i) a.linkNext(i - 1, i);
        }
        return a;
    };
    struct Case {
        const char* what;
        std::function<std::string()> bytes;
        const char* reason;
    } cases[] = {
        {"sibling cycle", [] {
             ArchiveBytes a;
             const int x = a.addDirectory("x"), y = a.addDirectory("y");
             a.linkNext(x, y);
             // The two directories name each other as next sibling, so following next links never
             // ends.
             a.linkNext(y, x);
             return a.build();
         }, "cycle"},
        {"child links to its parent", [] {
             ArchiveBytes a;
             const int x = a.addDirectory("x"), y = a.addDirectory("y");
             a.linkChild(x, y);
             a.linkChild(y, x);
             return a.build();
         }, "cycle"},
        {"link past the end", [] {
             ArchiveBytes a;
             // A raw link of 3000 points well beyond the directory's entries.
             a.setRawLinks(a.addDirectory("x"), 0, 3000);
             return a.build();
         }, "outside the directory"},
        {"link before the start", [] {
             ArchiveBytes a;
             a.setRawLinks(a.addDirectory("x"), -100, 0);
             return a.build();
         }, "outside the directory"},
        {"entry header over the end", [] {
             ArchiveBytes a;
             a.setRawLinks(a.addDirectory("x"), 0, 4);  // lands on the trailer
             return a.build();
         }, "outside the directory"},
        {"name without terminator", [] {
             ArchiveBytes a;
             // A 128-character name whose terminator is dropped, so no terminator appears within
             // the longest name allowed.
             a.dropTerminator(a.addDirectory(std::string(128, 'n')));
             return a.build();
         }, "terminator"},
        {"unknown kind", [] {
             ArchiveBytes a;
             a.setKind(a.addDirectory("x"), 7);
             return a.build();
         }, "unknown kind"},
        {"4097 entries", [&] { return chain(4097).build(); }, "more than 4096"},
        {"negative directory offset", [&] { return chain(1).build(-1); }, "offset outside"},
        {"offset at the end", [&] { return chain(1).build(static_cast<int32_t>(chain(1).build().size())); },
         "offset outside"},
        {"three bytes", [] { return std::string("abc"); }, "outside the directory"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Archive archive;
        // Each refusal must leave no archive added and log both the generic "not added" and the
        // case's own reason.
        EXPECT_FALSE(archive.addArchive(memoryArchive(c.bytes()))) << c.what;
        EXPECT_EQ(archive.archiveCount(), 0) << c.what;
        EXPECT_TRUE(log.contains("not added")) << c.what << "\n" << log.all();
        EXPECT_TRUE(log.contains(c.reason)) << c.what << "\n" << log.all();
    }
    Archive full;
    // Exactly 4096 entries are accepted, so the limit is inclusive.
    EXPECT_TRUE(full.addArchive(memoryArchive(chain(4096).build())));
    EXPECT_EQ(full.nodeCount(0), 4096);
}

TEST(Archive, DamagedEntriesGiveNullAndNoDiskFile) {
    TempDir dir;
    // A disk file named e exists, yet every damaged entry must still give null rather than this
    // copy.
    dir.write("e", "disk copy that must not be used");
    InsideDirectory inside(dir);
    // A well-formed compressed entry holding abc; its first 19 bytes make the too-short case.
    const std::string good = ArchiveBytes::compressedEntry(0, 0, "abc", "abc");
    struct Case {
        const char* what;
        int32_t offset;  // -2: at the data
        int32_t size;    // -2: the data's size
        uint8_t compressed;
        std::string data;
        const char* reason;
    } cases[] = {
        {"negative offset", -1, -2, 0, "abc", "outside the data area"},
        {"negative size", -2, -5, 0, "abc", "outside the data area"},
        {"past the data area", -2, 4, 0, "abc", "outside the data area"},
        {"unknown storage", -2, -2, 2, "abc", "unknown storage"},
        {"shorter than a header", -2, -2, 1, good.substr(0, 19), "shorter than its header"},
        {"stored checksum", -2, -2, 1, ArchiveBytes::compressedEntry(0, 0, "abc", 0, 1), "stored checksum"},
        {"data checksum", -2, -2, 1,
         ArchiveBytes::compressedEntry(0, 0, "abc", ArchiveBytes::checksumOf("abd"), ArchiveBytes::checksumOf("abc")),
         "data checksum"},
    };
    for (const Case& c : cases) {
        ArchiveBytes a;
        // addData returns where the bytes landed, which the -2 markers below replace the offset
        // with.
        const int32_t at = a.addData(c.data);
        // The final argument chooses the storage: 0 stored, 1 compressed, and 2 an unknown kind.
        a.addFile("e", c.offset == -2 ? at : c.offset, c.size == -2 ? static_cast<int32_t>(c.data.size()) : c.size,
                  c.compressed);
        LogCapture log;
        Archive archive;
        // The directory itself is sound, so the archive is added; the damage only shows when the
        // entry is opened.
        ASSERT_TRUE(archive.addArchive(memoryArchive(a.build())));
        EXPECT_EQ(archive.openFile("e"), nullptr) << c.what;
        EXPECT_TRUE(log.contains("txt_ChecksumError [e]")) << c.what << "\n" << log.all();
        EXPECT_TRUE(log.contains(c.reason)) << c.what << "\n" << log.all();
    }
}

// The engine's archive is optional: its absence is a message; an archive
// that is there but cannot be read is an error with the reason.
TEST(Archive, AnAbsentOptionalArchiveIsAMessageAndAnUnreadableOneAnError) {
    TempDir dir;
    // A directory named like an archive: it exists but cannot be read as a file.
    std::filesystem::create_directories(dir.file("folder.far"));
    LogCapture log;
    Archive archive;
    EXPECT_FALSE(archive.openOptionalArchive(dir.file("missing.far").c_str()));
    EXPECT_EQ(archive.archiveCount(), 0);
    // Every line logged for the absent archive must be a plain message, with no warning or error.
    for (const LogCapture::Line& line : log.lines()) EXPECT_EQ(line.severity, Severity::kMessage) << line.text;
    EXPECT_TRUE(log.contains("No archive " + dir.file("missing.far"))) << log.all();
    log.clear();
    EXPECT_FALSE(archive.openOptionalArchive(dir.file("folder.far").c_str()));
    // The readable reason from the system follows the path inside the brackets, and the line is
    // logged as an error.
    EXPECT_TRUE(log.contains("txt_FileNotReadable [" + dir.file("folder.far") + ", Is a directory]")) << log.all();
    EXPECT_EQ(log.lines().back().severity, Severity::kError);
}

TEST(Archive, OpensArchiveFilesFromDiskUpToSixteen) {
    TempDir dir;
    ArchiveBytes a;
    a.addStoredFile("hello.txt", "hello");
    dir.write("one.far", a.build());
    LogCapture log;
    Archive archive;
    EXPECT_FALSE(archive.openArchive(dir.file("missing.far").c_str()));
    EXPECT_TRUE(log.contains("txt_FilenotFound"));
    const std::string name = dir.file("one.far");
    // The failed open above is expected to have logged txt_OpenArchive exactly once.
    EXPECT_TRUE(log.count("txt_OpenArchive") == 1);
    // The same file is opened kMaxArchives times and each succeeds, so duplicates count toward the
    // limit.
    for (int i = 0; i < Archive::kMaxArchives; ++i) ASSERT_TRUE(archive.openArchive(name.c_str()));
    EXPECT_FALSE(archive.openArchive(name.c_str()));
    EXPECT_TRUE(log.contains("16 archives are open already"));
    std::unique_ptr<VirtualFile> file = archive.openFile("hello.txt");
    ASSERT_TRUE(file);
    // A file served from an archive opened from disk reports itself as preloaded and is named by
    // the path it was asked for.
    EXPECT_TRUE(file->isPreloaded());
    EXPECT_STREQ(file->name(), "hello.txt");
    EXPECT_EQ(contentsOf(*file), "hello");
}
