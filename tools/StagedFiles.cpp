/*
 * Stages a group of output files as NAME.part temporaries and commits all of them or none. stage
 * records a final path and hands out its temporary, and drop forgets one. commit moves existing
 * files aside to NAME.part-old and renames each temporary into place. It then removes the
 * set-aside copies, or after any failure removes the placed files and restores the originals.
 * discard removes whatever temporaries are still listed.
 */
#include "tools/StagedFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::string temporaryOf(const std::string& finalPath) { return finalPath + ".part"; }
// Where a file being replaced waits until the new set is in place.
std::string asideOf(const std::string& finalPath) { return finalPath + ".part-old"; }

}  // namespace

std::string StagedFiles::stage(const std::string& finalPath) {
    finals.push_back(finalPath);
    return temporaryOf(finalPath);
}

void StagedFiles::drop(const std::string& finalPath) {
    auto it = std::find(finals.begin(), finals.end(), finalPath);
    if (it == finals.end()) return;
    std::remove(temporaryOf(finalPath).c_str());
    finals.erase(it);
}

bool StagedFiles::commit() {
    // Files already in place step aside first, so a rename that fails half
    // way can put every one of them back.
    std::vector<bool> setAside(finals.size(), false);
    size_t placed = 0;
    bool ok = true;
    for (size_t i = 0; i < finals.size() && ok; ++i) {
        struct stat status;
        // A final path that does not exist needs nothing set aside; lstat looks at a link itself,
        // so a link is moved aside rather than followed.
        if (::lstat(finals[i].c_str(), &status) != 0) continue;
        if (S_ISDIR(status.st_mode)) {
            std::fprintf(stderr, "halvorine-tool: cannot write %s: %s\n", finals[i].c_str(), std::strerror(EISDIR));
            ok = false;
        } else if (std::rename(finals[i].c_str(), asideOf(finals[i]).c_str()) != 0) {
            std::fprintf(stderr, "halvorine-tool: cannot replace %s: %s\n", finals[i].c_str(), std::strerror(errno));
            ok = false;
        } else {
            setAside[i] = true;
        }
    }
    // Runs only when every existing file was set aside; placed counts the successful renames so
    // the next loop can undo exactly those.
    for (; ok && placed < finals.size(); ++placed) {
        if (std::rename(temporaryOf(finals[placed]).c_str(), finals[placed].c_str()) != 0) {
            std::fprintf(stderr, "halvorine-tool: cannot write %s: %s\n", finals[placed].c_str(), std::strerror(errno));
            ok = false;
            break;
        }
    }
    for (size_t i = 0; i < finals.size(); ++i) {
        // Only the first placed entries were renamed in, so only those are removed before the
        // originals return.
        if (!ok && i < placed) std::remove(finals[i].c_str());
        if (setAside[i]) {
            if (ok) std::remove(asideOf(finals[i]).c_str());
            else std::rename(asideOf(finals[i]).c_str(), finals[i].c_str());
        }
    }
    // On success finals is emptied first, so discard has nothing to remove; on failure discard
    // removes every listed temporary, including the ones never renamed.
    if (ok) finals.clear();
    discard();
    return ok;
}

void StagedFiles::discard() {
    for (const std::string& path : finals) std::remove(temporaryOf(path).c_str());
    finals.clear();
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes, const std::string& shownName) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "halvorine-tool: cannot write %s: %s\n", shownName.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // errno is saved at once, since the fclose that follows may change it.
    int error = ok ? 0 : errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) std::fprintf(stderr, "halvorine-tool: cannot write %s: %s\n", shownName.c_str(), std::strerror(error));
    return ok;
}
