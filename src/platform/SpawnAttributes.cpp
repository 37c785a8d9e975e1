/*
 * Builds a posix_spawn attribute set that gives the child an empty signal mask and SIGPIPE at its
 * default action.
 */
#include "platform/SpawnAttributes.h"

#include <signal.h>

SpawnAttributes::SpawnAttributes() {
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    // Added after setsigmask copied the empty set, so SIGPIPE joins only the default list.
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

SpawnAttributes::~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
