/*
 * Builds the lock-file path, opens or creates the file, and takes a non-blocking exclusive flock
 * on it; the outcome is kept as a state and an errno.
 */
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

InstanceLock::InstanceLock(const char* name) {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (!dir || !dir[0]) dir = std::getenv("TMPDIR");
    if (!dir || !dir[0]) dir = "/tmp";
    if (std::snprintf(lockPath, sizeof lockPath, "%s/%s.lock", dir, name) >= static_cast<int>(sizeof lockPath)) {
        lockPath[0] = '\0';
        failure = ENAMETOOLONG;
        return;
    }
    fd = ::open(lockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        failure = errno;
        return;
    }
    // EWOULDBLOCK means another holder exists; any other error is kUnavailable. In both cases the
    // descriptor is closed, so nothing stays open.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        fd = -1;
        if (error == EWOULDBLOCK) {
            lockState = kHeldElsewhere;
        } else {
            failure = error;
        }
        return;
    }
    lockState = kAcquired;
}

InstanceLock::~InstanceLock() { release(); }

void InstanceLock::release() {
    // A second call, or a call after a failed constructor, returns here, so the destructor never
    // unlocks twice.
    if (fd < 0) return;
    ::flock(fd, LOCK_UN);
    ::close(fd);
    fd = -1;
    lockState = kReleased;
}
