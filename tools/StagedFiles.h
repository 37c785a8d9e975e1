// StagedFiles: a set of files written together. Each file is written to a
// temporary beside its final name ("NAME.part"); commit() renames them into
// place, and whatever is not committed is removed when the set ends, so a
// failed run leaves the files that were there before as they were.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class StagedFiles {
public:
    StagedFiles() = default;
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;
    ~StagedFiles() { discard(); }

    // The temporary to write finalPath's contents to; it is owned by the set
    // from now on (removed unless committed).
    std::string stage(const std::string& finalPath);
    // Forgets (and removes) the temporary of finalPath, for a write that failed.
    void drop(const std::string& finalPath);
    // Renames every staged file into place. Files already there are set
    // aside first ("NAME.part-old") and removed at the end; when any rename
    // fails (a folder in the way, say), the ones placed are removed, the ones
    // set aside are put back, the reason is said and the result is false.
    bool commit();
    // Removes every staged temporary.
    void discard();

private:
    std::vector<std::string> finals;
};

// Writes bytes to path; on failure says so with the system's reason and
// returns false (a partial file is left for the caller to remove).
bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes, const std::string& shownName);
