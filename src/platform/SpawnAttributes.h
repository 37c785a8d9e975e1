// SpawnAttributes: the posix_spawn attributes every child process of the
// engine and its tools starts with: no signal blocked and SIGPIPE back at its
// default action (the engine ignores SIGPIPE to survive a closed pipe; a
// child that inherited that would not stop when its reader goes away).
#pragma once

#include <spawn.h>

class SpawnAttributes {
public:
    SpawnAttributes();
    ~SpawnAttributes();
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    const posix_spawnattr_t* get() const { return &attributes; }

private:
    posix_spawnattr_t attributes;
};
