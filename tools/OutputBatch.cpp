/*
 * Records temporary-to-target pairs in the order they are requested. Commit moves them all into
 * place, and discard removes whatever temporaries remain; the destructor discards as well. Before
 * moving anything, commit refuses when a file's target is an existing folder. It then renames each
 * file and moves every file below each staging folder to the matching place below its target.
 */
#include "tools/OutputBatch.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

OutputBatch::~OutputBatch() { discard(); }

std::string OutputBatch::temporaryFor(const std::string& target) {
    const std::string temporary = target + kSuffix;
    pending.push_back({temporary, target, false});
    return temporary;
}

std::string OutputBatch::stagingFolderFor(const std::string& folder, std::string* error) {
    const fs::path staging = fs::path(folder) / kStagingName;
    std::error_code ec;
    // Errors from this removal go unchecked; create_directories overwrites ec.
    fs::remove_all(staging, ec);  // left by a run that was killed
    fs::create_directories(staging, ec);
    if (ec) {
        *error = folder + ": " + ec.message();
        return "";
    }
    // The record's target is the folder itself, so discard only ever removes the staging tree.
    pending.push_back({staging.string(), folder, true});
    return staging.string();
}

bool OutputBatch::commit(std::string* error) {
    std::error_code ec;
    // A folder in a file's place would refuse its rename after others were
    // made: nothing moves then.
    for (const Pending& p : pending) {
        if (!p.isFolder && fs::is_directory(p.target, ec)) {
            *error = p.target + ": " + std::make_error_code(std::errc::is_a_directory).message();
            discard();
            return false;
        }
    }
    for (const Pending& p : pending) {
        if (!p.isFolder) {
            fs::rename(p.temporary, p.target, ec);
            if (ec) {
                *error = p.target + ": " + ec.message();
                discard();
                return false;
            }
            continue;
        }
        // Every file below the staging folder, each into its folder below the target.
        std::vector<fs::path> files;
        // All files are listed first and moved afterwards, so the walk never sees entries being
        // renamed beneath it.
        for (auto it = fs::recursive_directory_iterator(p.temporary, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (!it->is_directory()) files.push_back(it->path());
        }
        for (const fs::path& file : files) {
            if (ec) break;
            // For example, <folder>/.halvorine-tool.part/a/b.png lands at <folder>/a/b.png, and
            // folder a is created if needed.
            const fs::path target = fs::path(p.target) / file.lexically_relative(p.temporary);
            fs::create_directories(target.parent_path(), ec);
            if (!ec) fs::rename(file, target, ec);
            if (ec) {
                *error = target.string() + ": " + ec.message();
                discard();
                return false;
            }
        }
        // An error while walking the staging folder stops the moves and fails the commit.
        if (ec) {
            *error = p.target + ": " + ec.message();
            discard();
            return false;
        }
    }
    // After success the renamed files are already gone, so this removes the emptied staging
    // folders and clears the list.
    discard();
    return true;
}

void OutputBatch::discard() {
    std::error_code ec;
    for (const Pending& p : pending) {
        if (p.isFolder) {
            fs::remove_all(p.temporary, ec);
        } else {
            fs::remove(p.temporary, ec);
        }
    }
    pending.clear();
}
