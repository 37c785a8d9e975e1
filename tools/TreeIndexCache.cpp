/*
 * Builds and keeps one file index per root folder. The first call for a root walks the tree below
 * it breadth first and records each regular file and symbolic link under its lower-case name;
 * later calls for the same root return the stored index. Trees live in unique_ptrs inside the map,
 * so references already handed out stay valid as more roots are added.
 */
#include "tools/TreeIndexCache.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

const TreeIndexCache::Tree& TreeIndexCache::tree(const std::string& root) {
    // The slot is created on first lookup and filled before the scan, so a second call for the
    // same root returns at once.
    std::unique_ptr<Tree>& slot = trees[root];
    if (slot) return *slot;
    slot = std::make_unique<Tree>();
    Tree& t = *slot;
    // Breadth first, so the cap keeps the folders nearest the root; links to
    // folders are not followed (d_type, or lstat when unknown).
    std::vector<std::pair<std::string, int>> queue{{root, 0}};
    int folders = 0;
    for (size_t next = 0; next < queue.size(); ++next) {
        const auto [folder, depth] = queue[next];
        // Folders are counted as they leave the queue, so at most kMaxFolders are opened. Any
        // still queued past the cap are dropped and the tree is marked truncated.
        if (++folders > kMaxFolders) {
            t.truncated = true;
            break;
        }
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) continue;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            const std::string path = join(folder, name);
            unsigned char type = entry->d_type;
            // Some file systems leave d_type unknown. lstat then decides without following a link,
            // so a link to a folder stays a link and is never descended into.
            if (type == DT_UNKNOWN) {
                struct stat status;
                if (::lstat(path.c_str(), &status) != 0) continue;
                type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : S_ISLNK(status.st_mode) ? DT_LNK : DT_UNKNOWN;
            }
            if (type == DT_DIR) {
                if (depth < kMaxDepth) {
                    queue.push_back({path, depth + 1});
                } else {
                    t.truncated = true;
                }
            } else if (type == DT_REG || type == DT_LNK) {
                // Links are indexed as files whatever they point to. The multimap keeps every path
                // for a repeated name, so two Rock.TGA files in different folders both sit under
                // rock.tga.
                t.files.emplace(lower(name), path);
            }
        }
        ::closedir(dir);
    }
    if (t.truncated) {
        std::fprintf(stderr, "halvorine-tool: warning: the texture search below %s stops at %d folders, %d deep\n",
                     root.c_str(), kMaxFolders, kMaxDepth);
    }
    return t;
}
