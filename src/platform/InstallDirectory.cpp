/*
 * Tries the sources of the install directory in order: the environment variable, then the first
 * line of the per-user config file, then the system-wide file. Whenever a file fails, out is reset
 * to empty before the next source is tried.
 */
#include "platform/InstallDirectory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool copyValue(const char* value, char* out) {
    size_t n = std::strlen(value);
    if (n >= static_cast<size_t>(InstallDirectory::kCapacity)) return false;
    std::memcpy(out, value, n + 1);
    return true;
}

}  // namespace

bool InstallDirectory::readFirstLine(const char* path, char* out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    // Has room for a 255-character value plus "\r\n" and the terminator, so the longest allowed
    // line is still read whole.
    char line[kCapacity + 2];
    bool ok = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!ok) return false;
    size_t n = std::strlen(line);
    bool ended = n > 0 && line[n - 1] == '\n';
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
    // A line with no newline at n >= 256 was cut off by fgets, so it is refused rather than
    // truncated.
    if (!ended && n >= static_cast<size_t>(kCapacity)) return false;  // longer than the value may be
    return copyValue(line, out);
}

void InstallDirectory::read(char* out) {
    out[0] = 0;
    if (const char* env = std::getenv("HALVORINE_PATH")) {
        // A set variable ends the search even when it is too long; the result is then empty and
        // neither file is read.
        if (!copyValue(env, out)) out[0] = 0;
        return;
    }
    char path[1024];
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    bool havePath = false;
    if (config && config[0]) {
        havePath = std::snprintf(path, sizeof path, "%s/halvorine/path", config) < static_cast<int>(sizeof path);
    } else if (home && home[0]) {
        havePath = std::snprintf(path, sizeof path, "%s/.config/halvorine/path", home) < static_cast<int>(sizeof path);
    }
    if (havePath && readFirstLine(path, out)) return;
    out[0] = 0;
    if (!readFirstLine("/etc/halvorine/path", out)) out[0] = 0;
}
