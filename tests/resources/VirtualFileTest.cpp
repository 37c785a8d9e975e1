/*
 * Tests VirtualFile, which reads either from a memory block or from disk, and OutputFile, which
 * writes to disk with or without a buffer. A disk file is preloaded into memory or streamed
 * depending on the preload flag and the file's size. Both kinds share read, seek, tell and
 * readLine, and the tests check that they split text into the same lines. Files that fail to open
 * still return an object: it reports failure, the errno value, and one log line, and every later
 * operation on it yields nothing.
 */
#include "resources/VirtualFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "resources/OutputFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

// Reads lines until readLine returns null. The capacity includes the terminating zero, so a
// capacity of 4 yields pieces of at most 3 characters.
std::vector<std::string> linesOf(VirtualFile& file, int capacity = 256) {
    std::vector<std::string> lines;
    std::vector<char> buffer(static_cast<size_t>(capacity));
    while (file.readLine(buffer.data(), capacity)) lines.emplace_back(buffer.data());
    return lines;
}

}  // namespace

TEST(VirtualFile, MemoryReadCountsWholeElementsOnly) {
    const char data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    auto file = VirtualFile::openMemory("ten", data, sizeof data);
    int32_t out[3] = {};
    // As many bytes as remain are copied (10), but the return value counts only whole 4-byte
    // elements: 10 / 4 = 2.
    EXPECT_EQ(file->read(out, 4, 3), 2u);  // 10 bytes copied, 2 whole elements
    EXPECT_EQ(file->tell(), 10);
    // The two bytes of the partial third element are still written into out.
    EXPECT_EQ(reinterpret_cast<char*>(out)[9], 9);
    EXPECT_EQ(file->read(out, 1, 1), 0u);
    file->seek(0, 0);
    EXPECT_EQ(file->read(out, 0, 5), 0u);             // element size 0 reads nothing
    EXPECT_EQ(file->read(out, SIZE_MAX / 2, 4), 0u);  // no wrapped-around byte count
    // After these reads the position is 10, the end of the data.
    EXPECT_EQ(file->tell(), 10);
}

// Origins 0, 1 and 2 count from the start, the current position and the end, and results are
// clamped to 0..10. For example, {3, 1} from position 4 gives 7 and {-20, 1} gives 0. The unknown
// origin 7 returns 0 and leaves the position at 7, where the case before left it.
TEST(VirtualFile, MemorySeekClampsIntoTheFile) {
    auto file = VirtualFile::openMemory("ten", "0123456789", 10);
    struct Case {
        int64_t offset;
        int origin;
        int64_t expected;
    } cases[] = {
        {-5, 0, 0}, {5, 2, 10}, {4, 0, 4}, {3, 1, 7}, {-20, 1, 0}, {-3, 2, 7}, {100, 7, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file->seek(c.offset, c.origin), 0);
        EXPECT_EQ(file->tell(), c.expected) << c.offset << " from " << c.origin;
    }
}

// "\n\n" gives two empty lines, not three, and an empty text gives none.
TEST(VirtualFile, LinesEndAtLfCrLfOrLoneCrAndTheLastLineNeedsNoEnd) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"x\r\ny\nz", {"x", "y", "z"}},
        {"x\r\ny\nz\n", {"x", "y", "z"}},
        {"a\rb\rc", {"a", "b", "c"}},  // a lone CR keeps the next line's first character
        {"\n\n", {"", ""}},
        {"", {}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        auto memory = VirtualFile::openMemory("m", c.text.data(), c.text.size());
        EXPECT_EQ(linesOf(*memory), c.lines) << "memory: " << c.text;
        dir.write("f.txt", c.text);
        // With preload false the disk file is streamed, so each case compares memory reading with
        // stream reading.
        auto stream = VirtualFile::openDisk(dir.file("f.txt").c_str(), false);
        ASSERT_TRUE(stream->isStream());
        EXPECT_EQ(linesOf(*stream), c.lines) << "stream: " << c.text;
    }
}

TEST(VirtualFile, LongLinesComeInPiecesAndTinyCapacitiesAreRefused) {
    auto file = VirtualFile::openMemory("m", "abcdefg\n", 8);
    EXPECT_EQ(linesOf(*file, 4), (std::vector<std::string>{"abc", "def", "g"}));
    file->seek(0, 0);
    char one[1] = {'q'};
    // Capacities 1 and 0 leave no room for a character and its terminator; both return null
    // without touching the buffer.
    EXPECT_EQ(file->readLine(one, 1), nullptr);
    EXPECT_EQ(file->readLine(one, 0), nullptr);
    EXPECT_EQ(one[0], 'q');
}

TEST(VirtualFile, MissingFileIsFailedAndLogged) {
    LogCapture log;
    auto file = VirtualFile::openDisk("no/such/file.txt", true);
    EXPECT_TRUE(file->isFailed());
    EXPECT_EQ(file->size(), 0);
    char buffer[8];
    EXPECT_EQ(file->read(buffer, 1, 8), 0u);
    EXPECT_EQ(file->readLine(buffer, 8), nullptr);
    // A failed file returns -1 from seek and tell, unlike the 0 returned by a successful seek.
    EXPECT_EQ(file->seek(0, 0), -1);
    EXPECT_EQ(file->tell(), -1);
    EXPECT_TRUE(log.contains("txt_FilenotFound [no/such/file.txt]"));
}

// Every way a disk file fails to open says which file and the system's
// reason; only a missing file is "not found".
TEST(VirtualFile, AFileThatCannotBeOpenedIsReportedWithTheSystemsReason) {
    TempDir dir;
    dir.write("plain.txt", "text");
    dir.write("locked.txt", "text");
    std::filesystem::create_directories(dir.file("folder"));
    struct Case {
        const char* name;
        int error;
        const char* line;
    };
    const Case cases[] = {
        {"missing.txt", ENOENT, "txt_FilenotFound ["},
        {"folder", EISDIR, "txt_FileNotReadable ["},
        {"plain.txt/below", ENOTDIR, "txt_FileNotReadable ["},
        {"locked.txt", EACCES, "txt_FileNotReadable ["},
    };
    ::chmod(dir.file("locked.txt").c_str(), 0);
    const bool root = ::geteuid() == 0;
    for (const Case& c : cases) {
        if (c.error == EACCES && root) {
            std::printf("skipping the unreadable file: root reads a file whatever its permissions\n");
            continue;
        }
        // Both the preload path and the stream path must fail in the same way and log exactly one
        // line.
        for (bool preload : {true, false}) {
            LogCapture log;
            const std::string name = dir.file(c.name);
            auto file = VirtualFile::openDisk(name.c_str(), preload);
            EXPECT_TRUE(file->isFailed()) << c.name;
            EXPECT_EQ(file->size(), 0) << c.name;
            EXPECT_EQ(file->openError(), c.error) << c.name;
            ASSERT_EQ(log.lines().size(), 1u) << log.all();
            EXPECT_EQ(log.lines()[0].severity, Severity::kError);
            // The "not found" line ends right after the name, while other failures add ", " and
            // strerror's text before the closing bracket.
            const std::string reason = c.error == ENOENT ? "]" : std::string(", ") + std::strerror(c.error) + "]";
            EXPECT_EQ(log.lines()[0].text, c.line + name + reason) << c.name;
        }
    }
}

TEST(VirtualFile, NamesLongerThanTheFieldAreRefusedNotTruncated) {
    TempDir dir;
    std::string longName = dir.path() + "/" + std::string(140, 'n');
    // A file is created under the name cut to kMaxNameLength, so opening by a truncated name would
    // succeed. The expected ENAMETOOLONG shows the name is refused instead.
    std::string cut = longName.substr(0, VirtualFile::kMaxNameLength);
    dir.write(cut.substr(dir.path().size() + 1), "would be opened by a truncated name");
    LogCapture log;
    auto file = VirtualFile::openDisk(longName.c_str(), true);
    EXPECT_TRUE(file->isFailed());
    EXPECT_EQ(file->openError(), ENAMETOOLONG);
    EXPECT_TRUE(log.contains("txt_FileNotReadable")) << log.all();
}

TEST(VirtualFile, LargeFilesAreStreamedEvenWithPreload) {
    TempDir dir;
    std::filesystem::path p = dir.file("big.bin");
    dir.write("big.bin", "start\n");
    // 20u << 20 is 20971520 bytes. The file starts with "start\n", and resizing pads it with
    // zeros.
    std::filesystem::resize_file(p, 20u << 20);
    auto file = VirtualFile::openDisk(p.c_str(), true);
    // A file of this size is streamed even though preload was asked for, while the 3-byte file
    // below is held in memory and exposed through bytes().
    EXPECT_TRUE(file->isStream());
    EXPECT_EQ(file->size(), 20 << 20);
    char line[16];
    ASSERT_NE(file->readLine(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "start");
    dir.write("small.bin", "abc");
    auto small = VirtualFile::openDisk(dir.file("small.bin").c_str(), true);
    EXPECT_TRUE(small->isPreloaded());
    ASSERT_NE(small->bytes(), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(small->bytes()), 3), "abc");
}

TEST(OutputFile, BufferedWritesReachTheDiskInFullBuffersThenOnClose) {
    TempDir dir;
    std::string name = dir.file("out.bin");
    std::vector<char> bytes(40000, 'w');
    {
        OutputFile out(name.c_str(), true);
        EXPECT_EQ(out.write(bytes.data(), 1, bytes.size()), bytes.size());
        // 40000 bytes fill one 32768-byte buffer, which is written out during the call; the
        // remaining 7232 bytes reach the disk only on close.
        EXPECT_EQ(std::filesystem::file_size(name), 32768u);
        out.close();
        EXPECT_EQ(std::filesystem::file_size(name), 40000u);
    }
    OutputFile unbuffered(name.c_str(), false);
    // write returns the number of whole elements written, here 10 elements of 4 bytes.
    EXPECT_EQ(unbuffered.write(bytes.data(), 4, 10), 10u);
    // The directory does not exist, so the file is not open and writes report 0 elements.
    OutputFile nowhere(dir.file("missing/dir/out.bin").c_str(), true);
    EXPECT_FALSE(nowhere.isOpen());
    EXPECT_EQ(nowhere.write(bytes.data(), 1, 10), 0u);
}

TEST(VirtualFile, MemoryAndStreamGiveTheSameLinesForAnyText) {
    TempDir dir;
    // A fixed seed makes every run build the same 200 texts, each 0 to 39 characters drawn from
    // letters, CR, LF and blank, with a line capacity of 2 to 7.
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    const char alphabet[] = {'a', 'b', '\r', '\n', ' '};
    for (int round = 0; round < 200; ++round) {
        std::string text(next() % 40, ' ');
        for (char& c : text) c = alphabet[next() % sizeof alphabet];
        const int capacity = 2 + static_cast<int>(next() % 6);
        auto memory = VirtualFile::openMemory("m", text.data(), text.size());
        dir.write("f.txt", text);
        auto stream = VirtualFile::openDisk(dir.file("f.txt").c_str(), false);
        ASSERT_EQ(linesOf(*memory, capacity), linesOf(*stream, capacity)) << round;
    }
}
