// InstanceLock: makes sure only one engine runs. An exclusive, non-blocking
// lock on a file named after the engine in the user's runtime directory (else
// the temporary directory), held until release or destruction.
#pragma once

class InstanceLock {
public:
    explicit InstanceLock(const char* name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when another process holds the lock or the lock file cannot be made.
    bool isAcquired() const { return fd >= 0; }
    void release();

private:
    int fd = -1;
};
