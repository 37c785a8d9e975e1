// FileWatcher on real files in a temporary directory: the ways editors save
// (in place, renamed over), bursts, new directories, single files and a file
// still being written. Times are handed in, so settling is checked without
// sleeping; the kernel's events are awaited with a deadline.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileWatcher.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr double kSettle = 50.0;
constexpr double kOpenHold = 400.0;

// Polls until something settles or two seconds pass; returns what settled.
std::vector<std::string> waitForChanges(FileWatcher& watcher) {
    std::vector<std::string> settled;
    const double deadline = FileWatcher::clockMs() + 2000.0;
    while (settled.empty() && FileWatcher::clockMs() < deadline) {
        watcher.poll(FileWatcher::clockMs());
        watcher.takeSettled(FileWatcher::clockMs(), settled);
        if (settled.empty()) ::usleep(2000);
    }
    return settled;
}

// The first moment after now that the watcher has seen an event.
double pollUntilPending(FileWatcher& watcher) {
    const double deadline = FileWatcher::clockMs() + 2000.0;
    while (FileWatcher::clockMs() < deadline) {
        const double now = FileWatcher::clockMs();
        watcher.poll(now);
        if (watcher.hasPending()) return now;
        ::usleep(1000);
    }
    return -1.0;
}

void saveByRename(const TempDir& dir, const std::string& name, const std::string& text) {
    dir.write(name + ".tmp~", text);
    fs::rename(dir.file(name + ".tmp~"), dir.file(name));
}

struct WatchedTree {
    TempDir dir;
    FileWatcher watcher;
    std::string root;
    WatchedTree() {
        dir.write("data/scripts/scene.ini", "AddObject(0, \"a.fob\", 0)\n");
        dir.write("data/objects/a.fob", "old");
        root = dir.file("data");
        watcher.setSettleTimes(kSettle, kOpenHold);
        EXPECT_TRUE(watcher.watchTree(root.c_str()));
    }
    std::string path(const char* name) const { return root + "/" + name; }
};

}  // namespace

TEST(FileWatcher, InPlaceWriteSettlesOnceAfterTheSettleTime) {
    WatchedTree t;
    // The settle time counts from the write (the file's time), however late the poll comes.
    const double written = FileWatcher::clockMs();
    t.dir.write("data/scripts/scene.ini", "changed");
    const double seen = pollUntilPending(t.watcher);
    ASSERT_GE(seen, 0.0);
    std::vector<std::string> settled;
    EXPECT_EQ(t.watcher.takeSettled(written + kSettle * 0.5, settled), 0);
    EXPECT_EQ(t.watcher.takeSettled(seen + kSettle, settled), 1);
    ASSERT_EQ(settled, std::vector<std::string>{t.path("scripts/scene.ini")});
    EXPECT_FALSE(t.watcher.hasPending());
    settled.clear();
    t.watcher.poll(FileWatcher::clockMs());
    EXPECT_EQ(t.watcher.takeSettled(FileWatcher::clockMs() + 1000.0, settled), 0) << "handed out twice";
}

TEST(FileWatcher, RenameOverTheFileIsSeenEveryTimeAndIsCompleteAtOnce) {
    WatchedTree t;
    for (int i = 0; i < 3; ++i) {
        saveByRename(t.dir, "data/objects/a.fob", "version " + std::to_string(i));
        // Every event of the save is in before the first poll that sees one.
        ::usleep(20000);
        const double seen = pollUntilPending(t.watcher);
        ASSERT_GE(seen, 0.0);
        // The renamed file needs no close: it settles after the settle time,
        // not after the hold for files still open. The temporary file that
        // went away settles too.
        std::vector<std::string> settled;
        t.watcher.poll(seen + kSettle);
        t.watcher.takeSettled(seen + kSettle, settled);
        EXPECT_NE(std::find(settled.begin(), settled.end(), t.path("objects/a.fob")), settled.end()) << "save " << i;
        EXPECT_FALSE(t.watcher.hasPending());
    }
}

TEST(FileWatcher, BurstOfWritesGivesOneChange) {
    WatchedTree t;
    for (int i = 0; i < 20; ++i) t.dir.write("data/objects/a.fob", std::string(static_cast<size_t>(i + 1), 'x'));
    std::vector<std::string> settled = waitForChanges(t.watcher);
    ASSERT_EQ(settled, std::vector<std::string>{t.path("objects/a.fob")});
    EXPECT_FALSE(t.watcher.hasPending());
}

TEST(FileWatcher, NewDirectoriesAreWatchedAndTheirFilesCount) {
    WatchedTree t;
    fs::create_directories(t.dir.file("data/textures/new/deep"));
    t.dir.write("data/textures/new/deep/first.bmp", "1");
    std::vector<std::string> settled = waitForChanges(t.watcher);
    ASSERT_EQ(settled, std::vector<std::string>{t.path("textures/new/deep/first.bmp")});
    // A file written later in the new directory is seen through its own watch.
    t.dir.write("data/textures/new/deep/second.bmp", "2");
    settled = waitForChanges(t.watcher);
    EXPECT_EQ(settled, std::vector<std::string>{t.path("textures/new/deep/second.bmp")});
}

TEST(FileWatcher, SingleFileIsWatchedAcrossRenamesAndItsNeighboursAreNot) {
    TempDir dir;
    dir.write("show.far", "archive 1");
    dir.write("other.txt", "x");
    FileWatcher watcher;
    watcher.setSettleTimes(kSettle, kOpenHold);
    const std::string archive = dir.file("show.far");
    ASSERT_TRUE(watcher.watchFile(archive.c_str()));
    dir.write("other.txt", "y");
    saveByRename(dir, "show.far", "archive 2");
    EXPECT_EQ(waitForChanges(watcher), std::vector<std::string>{archive});
    saveByRename(dir, "show.far", "archive 3");
    EXPECT_EQ(waitForChanges(watcher), std::vector<std::string>{archive});
}

TEST(FileWatcher, FileStillBeingWrittenIsHandedOutWholeAfterItsClose) {
    WatchedTree t;
    const std::string name = t.path("objects/big.fob");
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "half", 4), 4);
    const double seen = pollUntilPending(t.watcher);
    ASSERT_GE(seen, 0.0);
    std::vector<std::string> settled;
    t.watcher.poll(seen + kSettle * 2);
    EXPECT_EQ(t.watcher.takeSettled(seen + kSettle * 2, settled), 0) << "an open file was handed out";
    ASSERT_EQ(::write(fd, " and the rest", 13), 13);
    ::close(fd);
    settled = waitForChanges(t.watcher);
    ASSERT_EQ(settled, std::vector<std::string>{name});
    EXPECT_EQ(t.dir.read("data/objects/big.fob"), "half and the rest");
}

TEST(FileWatcher, OpenFileWhoseSizeHoldsIsHandedOutAfterTheOpenHold) {
    WatchedTree t;
    const std::string name = t.path("objects/log.fob");
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "all", 3), 3);
    const double seen = pollUntilPending(t.watcher);
    ASSERT_GE(seen, 0.0);
    std::vector<std::string> settled;
    t.watcher.poll(seen + kOpenHold * 0.5);
    EXPECT_EQ(t.watcher.takeSettled(seen + kOpenHold * 0.5, settled), 0);
    t.watcher.poll(seen + kOpenHold);
    EXPECT_EQ(t.watcher.takeSettled(seen + kOpenHold, settled), 1);
    ::close(fd);
}

TEST(FileWatcher, RemovedFileIsReportedAndMissingDirectoryRefused) {
    WatchedTree t;
    fs::remove(t.path("objects/a.fob"));
    EXPECT_EQ(waitForChanges(t.watcher), std::vector<std::string>{t.path("objects/a.fob")});
    FileWatcher other;
    EXPECT_FALSE(other.watchTree(t.dir.file("nothing").c_str()));
}
