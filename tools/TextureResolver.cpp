/*
 * Finds the file on disk that a model's texture reference names. A TextureResolver fixes the
 * model's absolute folder, its chain of ancestors up to the area root, and the absolute extra
 * search folders. resolve then tries its places in a fixed order: the reference as given, its bare
 * file name, the ancestors, a search of a nearby tree, and the extra folders. Each accepted file
 * lies in the area or an extra folder and is a regular file of at most 256 MiB. Folder listings
 * are cached per folder, and tree indexes come from a TreeIndexCache that may be shared.
 */
#include "tools/TextureResolver.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>

namespace {

// 256 MiB, the largest picture file accepted.
constexpr int64_t kMaxPictureBytes = int64_t(256) << 20;
const char* const kPictureExtensions[] = {".tga", ".jpg", ".jpeg", ".png", ".bmp"};

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string join(const std::string& folder, const std::string& name) {
    if (name.empty()) return folder;
    // Avoids a doubled slash when joining onto the root.
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// "/a/b" gives "/a", "/a" gives "/", and "b" gives ".".
std::string parentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Path components of a clean relative path.
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Empty pieces from leading, trailing or repeated slashes are skipped, so "a//b/" gives a and
    // b.
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start) parts.push_back(path.substr(start, end - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

// '\' to '/', "." dropped, ".." kept only where nothing is left to remove.
std::string cleanRelative(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    std::vector<std::string> out;
    for (const std::string& part : components(path)) {
        if (part == ".") continue;
        // "../x/../y" gives "../y": the first .. has nothing to remove and is kept, and the second
        // cancels x.
        if (part == ".." && !out.empty() && out.back() != "..") {
            out.pop_back();
        } else {
            out.push_back(part);
        }
    }
    std::string joined;
    for (const std::string& part : out) joined += (joined.empty() ? "" : "/") + part;
    return joined;
}

// Steps between two folders along the tree (up to their common ancestor and
// down again).
int treeDistance(const std::string& a, const std::string& b) {
    const std::vector<std::string> pa = components(a), pb = components(b);
    size_t common = 0;
    while (common < pa.size() && common < pb.size() && pa[common] == pb[common]) ++common;
    // /m/a/b and /m/c share /m, so the distance is 2 + 1 = 3.
    return int(pa.size() - common + pb.size() - common);
}

bool hasExtension(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    // The dot needs text after it and no slash after it, so "a.b/c" and "x." have no extension.
    return dot != std::string::npos && dot + 1 < name.size() && name.find('/', dot) == std::string::npos;
}

}  // namespace

bool isReadablePictureFile(const std::string& path) {
    struct stat status;
    // stat follows links, so a link to a regular file is accepted.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= kMaxPictureBytes;
}

// Cleans the path lexically only: links are not resolved, and .. above the root stays at the root.
// A relative path is placed under the working directory, or under / when getcwd fails.
std::string TextureResolver::absoluteClean(const std::string& path) {
    std::string full = path;
    if (full.empty() || full[0] != '/') {
        char buffer[4096];
        const char* cwd = ::getcwd(buffer, sizeof buffer);
        full = std::string(cwd ? cwd : "/") + "/" + path;
    }
    std::vector<std::string> out;
    for (const std::string& part : components(full)) {
        if (part == ".") continue;
        if (part == "..") {
            if (!out.empty()) out.pop_back();
        } else {
            out.push_back(part);
        }
    }
    std::string joined;
    for (const std::string& part : out) joined += "/" + part;
    return joined.empty() ? std::string("/") : joined;
}

TextureResolver::TextureResolver(const std::string& modelPath, std::vector<std::string> searchFolders,
                                 TreeIndexCache* shared)
    : extraFolders(std::move(searchFolders)), trees(shared) {
    // Without a shared cache the resolver owns one, so trees always points to a cache.
    if (!trees) {
        ownTrees = std::make_unique<TreeIndexCache>();
        trees = ownTrees.get();
    }
    modelFolder = parentOf(absoluteClean(modelPath));
    for (std::string& folder : extraFolders) folder = absoluteClean(folder);
    // The area: the topmost ancestor below the root (the root itself only
    // for a model that lies directly in it).
    const std::vector<std::string> parts = components(modelFolder);
    // A model at /games/x/models/m.obj gives modelFolder /games/x/models and areaRoot /games, with
    // ancestors /games/x/models, /games/x and /games.
    areaRoot = parts.empty() ? std::string("/") : "/" + parts[0];
    for (std::string folder = modelFolder;; folder = parentOf(folder)) {
        ancestors.push_back(folder);
        if (folder == areaRoot || folder == "/") break;
    }
}

bool TextureResolver::inArea(const std::string& path) const {
    // A prefix only counts at a component boundary, so /games2 is not within /games; a root of /
    // contains every path.
    auto within = [&](const std::string& root) {
        return root == "/" || path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                                               path[root.size()] == '/');
    };
    if (within(areaRoot)) return true;
    for (const std::string& folder : extraFolders) {
        if (within(folder)) return true;
    }
    return false;
}

const std::map<std::string, std::string>& TextureResolver::listing(const std::string& folder) {
    // Each folder is read once, and one that cannot be opened is cached as empty. Keys are
    // lower-cased, so of two names differing only in case, emplace keeps the first one read.
    auto [it, added] = listings.try_emplace(folder);
    if (!added) return it->second;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") it->second.emplace(lower(name), name);
        }
        ::closedir(dir);
    }
    return it->second;
}

std::string TextureResolver::lookIn(const std::string& folder, const std::string& relative,
                                    std::vector<std::string>* tried) {
    const std::string exact = absoluteClean(join(folder, relative));
    // The area is checked on the cleaned path before anything on disk is touched.
    if (!inArea(exact)) return std::string();
    // tried gathers each folder looked in, once each.
    if (tried && std::find(tried->begin(), tried->end(), parentOf(exact)) == tried->end()) {
        tried->push_back(parentOf(exact));
    }
    if (isReadablePictureFile(exact)) return exact;
    // Any letter case: each component matched against its folder's listing.
    std::string at = folder;
    // The case-insensitive walk starts at folder and follows .. by name; a component missing from
    // its folder's listing ends the search.
    for (const std::string& part : components(cleanRelative(relative))) {
        if (part == "..") {
            at = parentOf(at);
            continue;
        }
        const auto& names = listing(at);
        auto found = names.find(lower(part));
        if (found == names.end()) return std::string();
        at = join(at, found->second);
    }
    // The case-matched path gets the area and file checks again.
    return inArea(at) && isReadablePictureFile(at) ? at : std::string();
}

std::string TextureResolver::findInTree(const std::string& root, const std::string& name,
                                        std::vector<std::string>* tried) {
    if (!inArea(root)) return std::string();
    // Recorded as the root followed by "/..." to show that a whole tree was searched.
    if (tried && std::find(tried->begin(), tried->end(), root + "/...") == tried->end()) tried->push_back(root + "/...");
    const TreeIndexCache::Tree& tree = trees->tree(root);
    std::string best;
    int bestDistance = 0;
    auto range = tree.files.equal_range(lower(name));
    for (auto it = range.first; it != range.second; ++it) {
        if (!isReadablePictureFile(it->second)) continue;
        const int distance = treeDistance(modelFolder, parentOf(it->second));
        // The match nearest the model folder by tree distance wins, and ties go to the smaller
        // path, so the result does not depend on index order.
        if (best.empty() || distance < bestDistance || (distance == bestDistance && it->second < best)) {
            best = it->second;
            bestDistance = distance;
        }
    }
    return best;
}

std::string TextureResolver::resolve(const std::string& reference, std::vector<std::string>* tried) {
    std::string given = reference;
    std::replace(given.begin(), given.end(), '\\', '/');
    // A drive letter such as C: marks a Windows absolute path; it yields no relative part, only
    // its file name.
    const bool drive = given.size() >= 2 && std::isalpha(static_cast<unsigned char>(given[0])) && given[1] == ':';
    const bool windows = reference.find('\\') != std::string::npos || drive;
    const bool absolute = !given.empty() && given[0] == '/';
    const std::string relative = drive ? std::string() : cleanRelative(given);
    const size_t slash = given.find_last_of('/');
    const std::string fileName = slash == std::string::npos ? (drive ? given.substr(2) : given) : given.substr(slash + 1);
    // A reference ending in a slash, or naming . or .., has no file to find.
    if (fileName.empty() || fileName == "." || fileName == "..") return std::string();

    // The spellings of a name: itself, then with each picture extension when it has none.
    std::vector<std::string> suffixes{""};
    if (!hasExtension(fileName)) suffixes.assign(std::begin(kPictureExtensions), std::end(kPictureExtensions));
    auto tryIn = [&](const std::string& folder, const std::string& path) {
        for (const std::string& suffix : suffixes) {
            const std::string found = lookIn(folder, path + suffix, tried);
            if (!found.empty()) return found;
        }
        return std::string();
    };
    std::string found;
    // 1 to 4: as given (absolute paths inside the area too), any case, by file name.
    if (!relative.empty()) found = tryIn(absolute ? std::string("/") : modelFolder, relative);
    // Windows and absolute references also try their bare file name beside the model.
    if (found.empty() && (windows || absolute)) found = tryIn(modelFolder, fileName);
    // 5: against each ancestor (game trees keep paths relative to their root).
    if (!absolute && !relative.empty() && relative.find('/') != std::string::npos) {
        // Starts at 1 because ancestors[0] is the model folder, which was already tried.
        for (size_t a = 1; found.empty() && a < ancestors.size(); ++a) found = tryIn(ancestors[a], relative);
    }
    // 6: the file name anywhere below the grandparent folder (the parent, or
    // the model's own, at the top of the area).
    if (found.empty()) {
        // Index 2 is the grandparent; with fewer ancestors the last one, the area root, is used
        // instead.
        const std::string& root = ancestors[std::min<size_t>(2, ancestors.size() - 1)];
        for (size_t s = 0; found.empty() && s < suffixes.size(); ++s) found = findInTree(root, fileName + suffixes[s], tried);
    }
    // 7: the extra search folders.
    for (size_t f = 0; found.empty() && f < extraFolders.size(); ++f) {
        // Each extra folder is tried in full (relative path, file name, then its tree) before
        // moving on to the next.
        if (!relative.empty() && !absolute) found = tryIn(extraFolders[f], relative);
        if (found.empty()) found = tryIn(extraFolders[f], fileName);
        for (size_t s = 0; found.empty() && s < suffixes.size(); ++s) {
            found = findInTree(extraFolders[f], fileName + suffixes[s], tried);
        }
    }
    return found;
}
