// InstanceLock: makes sure only one engine runs. An exclusive, non-blocking
// lock on a file named after the engine in the user's runtime directory (else
// the temporary directory), held until release or destruction. A lock file
// that cannot be made or locked (no writable directory, a file system without
// locks) is not a second engine: the state tells the two apart.
#pragma once

class InstanceLock {
public:
    static constexpr int kMaxPath = 511;

    enum State {
        kAcquired,       // this process holds the lock
        kHeldElsewhere,  // another process holds it
        kUnavailable,    // no lock could be had; error() says why
        kReleased,       // this process held it and let go
    };

    explicit InstanceLock(const char* name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return lockState; }
    bool isAcquired() const { return lockState == kAcquired; }
    bool isHeldElsewhere() const { return lockState == kHeldElsewhere; }
    // The lock file's path ("" when it was too long to build).
    const char* path() const { return lockPath; }
    // The errno of the failure for kUnavailable (ENAMETOOLONG for a path too long), else 0.
    int error() const { return failure; }
    void release();

private:
    int fd = -1;
    State lockState = kUnavailable;
    int failure = 0;
    char lockPath[kMaxPath + 1] = {};
};
