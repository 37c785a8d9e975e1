#include "tools/StagedFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::string temporaryOf(const std::string& finalPath) { return finalPath + ".part"; }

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
    for (size_t i = 0; i < finals.size(); ++i) {
        if (std::rename(temporaryOf(finals[i]).c_str(), finals[i].c_str()) != 0) {
            std::fprintf(stderr, "halvorine-tool: cannot write %s: %s\n", finals[i].c_str(), std::strerror(errno));
            finals.erase(finals.begin(), finals.begin() + std::ptrdiff_t(i));
            discard();
            return false;
        }
    }
    finals.clear();
    return true;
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
    int error = ok ? 0 : errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) std::fprintf(stderr, "halvorine-tool: cannot write %s: %s\n", shownName.c_str(), std::strerror(error));
    return ok;
}
