/*
 * Builds the per-user state folder path from XDG_STATE_HOME or HOME in a fixed buffer, and makes a
 * directory chain one prefix at a time, judging success by a final stat.
 */
#include "platform/StateDirectory.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

bool StateDirectory::path(char* out) {
    out[0] = 0;
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    int written = -1;
    if (state && state[0] == '/') {
        written = std::snprintf(out, kCapacity, "%s/%s", state, kName);
    } else if (home && home[0]) {
        written = std::snprintf(out, kCapacity, "%s/.local/state/%s", home, kName);
    }
    // snprintf returns the length it wanted, so a value of kCapacity or more means a cut-short
    // path, which is rejected.
    if (written < 0 || written >= kCapacity) {
        out[0] = 0;
        return false;
    }
    return true;
}

bool StateDirectory::makeDirectories(const char* dir, int* error) {
    *error = 0;
    if (!dir || !dir[0]) {
        *error = ENOENT;
        return false;
    }
    const std::string path = dir;
    // Each prefix ending before a separator, then the whole path.
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        // Starting at index 1 skips the root slash: "/a/b" tries "/a", then "/a/b"; a prefix
        // ending in '/' (from a doubled or trailing slash) is skipped.
        const std::string prefix = path.substr(0, end);
        if (!prefix.empty() && prefix.back() != '/' && ::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
            *error = errno;
        }
        if (end == std::string::npos) break;
    }
    struct stat status;
    if (::stat(dir, &status) != 0) {
        // A recorded mkdir reason wins over stat's.
        if (!*error) *error = errno;
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        *error = ENOTDIR;
        return false;
    }
    *error = 0;
    return true;
}
