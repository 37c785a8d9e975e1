// FileWatcher: tells which files below some directories (and which single
// files) were saved, once each, after they settled. Built on inotify without
// blocking: poll reads whatever events arrived since the last call and is
// meant to run once between two frames; nothing is read while no event came
// but one non-blocking read.
//
// A file counts as changed when it is written in place (modify, close after
// writing) or when a file is created or renamed onto its name (the way most
// editors save). Single files are watched through their directory, so a file
// replaced by a rename keeps being watched. Directories created below a
// watched tree are watched as they appear, and the files already in them
// count as changed.
//
// Settling: a changed file is handed out once its size and modification time
// held for settleMs since it was last written (a burst of writes gives one
// change) and its writer closed it; a file still held open for writing is handed out only after its size and
// time held for openHoldMs. A file that vanished is handed out too (its
// reader says it is missing) once it stayed away for settleMs.
//
// Paths are the watched directory joined with the name below it. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class FileWatcher {
public:
    static constexpr double kSettleMs = 30.0;
    static constexpr double kOpenHoldMs = 1000.0;

    FileWatcher();
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // False (logged) when inotify is not available; every call then does nothing.
    bool isOpen() const { return fd >= 0; }
    // Watches directory and every directory below it. False when it cannot be watched.
    bool watchTree(const char* directory);
    // Watches one file, also across renames over it. False when its directory cannot be watched.
    bool watchFile(const char* path);

    // Reads the events that arrived and checks the files waiting to settle.
    void poll(double nowMs);
    // Appends the files that settled by nowMs to settled, in the order they
    // first changed, and forgets them; returns how many.
    int takeSettled(double nowMs, std::vector<std::string>& settled);
    // Whether a change waits to settle.
    bool hasPending() const { return !pending.empty(); }
    void setSettleTimes(double settle, double openHold) {
        settleMs = settle;
        openHoldMs = openHold;
    }

    // A monotonic clock in milliseconds for poll and takeSettled.
    static double clockMs();

private:
    struct Watch {
        int descriptor = -1;
        std::string directory;
        bool tree = false;               // every name counts, and new subdirectories are watched
        std::vector<std::string> names;  // otherwise only these
    };
    struct Pending {
        std::string path;
        double changedMs = 0.0;  // the last event or stat change
        int64_t size = -2;       // -1: missing
        int64_t mtimeNs = 0;
        bool writing = false;    // modified and not closed since
    };

    Watch* findWatch(int descriptor);
    bool addWatch(const std::string& directory, bool tree, const char* name);
    void addTree(const std::string& directory, bool markFiles, double nowMs);
    void readEvents(double nowMs);
    void noteChange(const std::string& path, double nowMs, bool writing);
    static void statFile(const std::string& path, int64_t* size, int64_t* mtimeNs);
    double ageMs(int64_t mtimeNs) const;  // -1: missing

    int fd = -1;
    double settleMs = kSettleMs;
    double openHoldMs = kOpenHoldMs;
    std::vector<Watch> watches;
    std::vector<Pending> pending;
    alignas(8) char buffer[8192];
};
