/*
 * Watches directories through a non-blocking inotify descriptor and turns its events into a list
 * of files waiting to settle. One Watch per directory records whether every name in it counts or
 * only some. readEvents matches each event against that table, watches new subdirectories of
 * trees, and records the path through noteChange with its size, modification time and whether a
 * writer still has it open. poll runs readEvents and restats every waiting file, restarting its
 * wait when either value moved; takeSettled hands out and forgets those whose hold time has
 * passed, so poll and takeSettled should get the same clock.
 */
#include "platform/FileWatcher.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "core/ErrorLog.h"

namespace {

// Close-after-write, modify and create catch saves in place; moved-to, moved-from and delete catch
// saves by rename and removals.
constexpr uint32_t kFileEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM;

std::string joinPath(const std::string& directory, const char* name) {
    // For example "dir" and "a" give "dir/a", "dir/" and "a" give "dir/a" too, and an empty
    // directory gives "a".
    if (directory.empty()) return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

}  // namespace

FileWatcher::FileWatcher() {
    // A failed init leaves fd negative; the public methods check it first and then do nothing.
    fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) logError(g_errorLog, "Files cannot be watched: %s", std::strerror(errno));
}

FileWatcher::~FileWatcher() {
    if (fd >= 0) ::close(fd);
}

double FileWatcher::clockMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

FileWatcher::Watch* FileWatcher::findWatch(int descriptor) {
    for (Watch& w : watches) {
        if (w.descriptor == descriptor) return &w;
    }
    return nullptr;
}

// One inotify watch per directory: a second request for the same directory
// widens the first (a tree takes every name; a file adds its name).
bool FileWatcher::addWatch(const std::string& directory, bool tree, const char* name) {
    if (fd < 0) return false;
    // The kernel returns the existing descriptor when the directory is already watched, which is
    // what lets findWatch merge requests; IN_ONLYDIR makes a non-directory fail here.
    const int descriptor = inotify_add_watch(fd, directory.c_str(), kFileEvents | IN_ONLYDIR);
    if (descriptor < 0) {
        logError(g_errorLog, "%s cannot be watched: %s", directory.c_str(), std::strerror(errno));
        return false;
    }
    Watch* w = findWatch(descriptor);
    if (!w) {
        watches.push_back({descriptor, directory, false, {}});
        w = &watches.back();
    }
    // A tree flag, once set, is never cleared, and names only accumulate, without duplicates.
    if (tree) w->tree = true;
    if (name && std::find(w->names.begin(), w->names.end(), name) == w->names.end()) w->names.emplace_back(name);
    return true;
}

bool FileWatcher::watchTree(const char* directory) {
    if (fd < 0 || !directory) return false;
    struct stat info {};
    if (::stat(directory, &info) != 0 || !S_ISDIR(info.st_mode)) {
        logError(g_errorLog, "%s cannot be watched: not a directory", directory);
        return false;
    }
    // Files already present are not marked: only later changes count.
    addTree(directory, false, clockMs());
    return true;
}

bool FileWatcher::watchFile(const char* path) {
    if (fd < 0 || !path || !path[0]) return false;
    const char* slash = std::strrchr(path, '/');
    // "dir/a.txt" gives the directory "dir/" and the name "a.txt"; a bare "a.txt" is watched
    // through ".".
    const std::string directory = slash ? std::string(path, static_cast<size_t>(slash - path) + 1) : ".";
    return addWatch(slash ? directory : ".", false, slash ? slash + 1 : path);
}

void FileWatcher::addTree(const std::string& directory, bool markFiles, double nowMs) {
    if (!addWatch(directory, true, nullptr)) return;
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        const std::string path = joinPath(directory, entry->d_name);
        struct stat info {};
        // lstat does not follow links, so a link to a directory is taken as a file and the
        // recursion never runs through links.
        if (::lstat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            addTree(path, markFiles, nowMs);
        } else if (markFiles) {
            // Files found in a newly created subdirectory count as complete changes, since they
            // may have been written before its watch existed.
            noteChange(path, nowMs, false);
        }
    }
    ::closedir(dir);
}

void FileWatcher::poll(double nowMs) {
    if (fd < 0) return;
    readEvents(nowMs);
    for (Pending& p : pending) {
        int64_t size = 0;
        int64_t mtime = 0;
        statFile(p.path, &size, &mtime);
        // Any change of size or time restarts the wait, measured from the new modification time,
        // or from now for a missing file.
        if (size != p.size || mtime != p.mtimeNs) {
            p.size = size;
            p.mtimeNs = mtime;
            p.changedMs = nowMs - ageMs(size >= 0 ? mtime : -1);
        }
    }
}

void FileWatcher::readEvents(double nowMs) {
    for (;;) {
        const ssize_t length = ::read(fd, buffer, sizeof buffer);
        // A non-blocking read returns -1 with EAGAIN when the queue is empty, ending the loop; a
        // zero-length read ends it too.
        if (length <= 0) return;  // EAGAIN: nothing more
        for (ssize_t at = 0; at < length;) {
            inotify_event event;
            // Events are variable length (a header plus len name bytes), so the header is copied
            // out rather than read in place at an arbitrary offset.
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof(inotify_event);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            if (event.mask & IN_Q_OVERFLOW) {
                logWarning(g_errorLog, "Too many file changes at once; some may be missed");
                continue;
            }
            if (event.mask & IN_IGNORED) {
                // The directory went away: its watch is gone.
                const int gone = event.wd;
                watches.erase(std::remove_if(watches.begin(), watches.end(),
                                             [gone](const Watch& w) { return w.descriptor == gone; }),
                              watches.end());
                continue;
            }
            // Events on the watched directory itself carry no name and are skipped.
            if (event.len == 0 || !name[0]) continue;
            const Watch* w = findWatch(event.wd);
            if (!w) continue;
            // In a watch that is not a tree only the requested names count, so other files in that
            // directory are ignored.
            if (!w->tree && std::find(w->names.begin(), w->names.end(), name) == w->names.end()) continue;
            const std::string path = joinPath(w->directory, name);
            const bool tree = w->tree;  // addTree may move the watch table
            if (event.mask & IN_ISDIR) {
                // A directory created or renamed into a tree is watched at once and its contents
                // marked, since files can land in it before its watch exists.
                if (tree && (event.mask & (IN_CREATE | IN_MOVED_TO))) addTree(path, true, nowMs);
                continue;
            }
            // Written or created by an open writer: wait for its close. Closed,
            // renamed in, removed or renamed away: complete as it stands.
            noteChange(path, nowMs, (event.mask & (IN_MODIFY | IN_CREATE)) != 0);
        }
    }
}

void FileWatcher::noteChange(const std::string& path, double nowMs, bool writing) {
    auto it = std::find_if(pending.begin(), pending.end(), [&](const Pending& p) { return p.path == path; });
    // One entry per path, kept in the order of its first change; a later event only updates it.
    if (it == pending.end()) {
        pending.push_back({path});
        it = pending.end() - 1;
    }
    // The latest event decides: a close after a modify clears writing, so the shorter settle time
    // then applies.
    it->writing = writing;
    statFile(path, &it->size, &it->mtimeNs);
    it->changedMs = nowMs - ageMs(it->size >= 0 ? it->mtimeNs : -1);
}

// How long ago a file was last written, from its modification time: the
// settle time counts from the write, not from the poll that saw it (which
// comes a frame later). At most the settle time; 0 for a time in the future
// or a missing file.
double FileWatcher::ageMs(int64_t mtimeNs) const {
    if (mtimeNs < 0) return 0.0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Example: a modification 10 ms ago with settleMs 30 gives an age of 10, so changedMs lies 10
    // ms before now and the file settles 20 ms later.
    const double age = static_cast<double>(int64_t(now.tv_sec) * 1000000000 + now.tv_nsec - mtimeNs) / 1e6;
    return std::clamp(age, 0.0, settleMs);
}

void FileWatcher::statFile(const std::string& path, int64_t* size, int64_t* mtimeNs) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        *size = -1;
        *mtimeNs = 0;
        return;
    }
    *size = static_cast<int64_t>(info.st_size);
    *mtimeNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

int FileWatcher::takeSettled(double nowMs, std::vector<std::string>& settled) {
    int count = 0;
    auto keep = pending.begin();
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        // A file still open for writing waits openHoldMs, any other settleMs, both counted from
        // changedMs.
        const double hold = it->writing ? openHoldMs : settleMs;
        if (nowMs - it->changedMs >= hold) {
            settled.push_back(std::move(it->path));
            ++count;
        } else {
            // Entries that stay are moved towards the front in their original order, and the tail
            // is erased once at the end.
            if (keep != it) *keep = std::move(*it);
            ++keep;
        }
    }
    pending.erase(keep, pending.end());
    return count;
}
