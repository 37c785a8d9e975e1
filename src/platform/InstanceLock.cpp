#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

InstanceLock::InstanceLock(const char* name) {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (!dir || !dir[0]) dir = std::getenv("TMPDIR");
    if (!dir || !dir[0]) dir = "/tmp";
    char path[512];
    if (std::snprintf(path, sizeof path, "%s/%s.lock", dir, name) >= static_cast<int>(sizeof path)) return;
    fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        fd = -1;
    }
}

InstanceLock::~InstanceLock() { release(); }

void InstanceLock::release() {
    if (fd < 0) return;
    ::flock(fd, LOCK_UN);
    ::close(fd);
    fd = -1;
}
