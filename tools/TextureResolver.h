// TextureResolver: finds the picture file a model's texture reference means.
//
// Models name their textures in many ways: relative to the model, in another
// letter case, as a Windows path, without an extension, relative to the root
// of a game tree, or by file name alone with the picture somewhere in a
// sibling folder. resolve() tries, first hit wins:
//   1. the path as given, relative to the model's folder;
//   2. the same path in any letter case;
//   3. a Windows path (with '\' or a drive letter) by its file name;
//   4. a name without extension with .tga, .jpg, .jpeg, .png and .bmp, in
//      that order (each through steps 1 to 3);
//   5. a relative path against each ancestor folder of the model, nearest
//      first;
//   6. the file name alone, in any case, in the folder tree below the
//      model's grandparent (which holds its parent's), the file nearest to
//      the model (in folder steps up and down) first;
//   7. the extra search folders (--texture-search), in order: the path, then
//      the file name anywhere below the folder.
// Bounds: references are cleaned lexically ("." and ".." resolved), and no
// candidate outside the search area is ever opened. The area is the tree of
// the model's topmost ancestor below the file-system root (for
// /home/ann/game/m.obj, /home) plus the extra folders, so a reference such as
// "../../../../etc/x" finds nothing. Only regular files of at most 256 MiB
// count. Trees are indexed once (shared through a TreeIndexCache across the
// models of a batch), without following symbolic links to folders and with a
// cap on folders and depth, so a link loop or a huge tree cannot hang a
// conversion. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/TreeIndexCache.h"

class TextureResolver {
public:
    // modelPath: the model file; searchFolders: the --texture-search folders.
    // trees may be shared between resolvers (null: the resolver's own).
    TextureResolver(const std::string& modelPath, std::vector<std::string> searchFolders,
                    TreeIndexCache* trees = nullptr);

    // The file reference means, or empty when none is found; tried receives
    // the folders looked in (each once, in order).
    std::string resolve(const std::string& reference, std::vector<std::string>* tried);

    // The lexically clean absolute form of path ('\' kept), "." and ".."
    // resolved, no trailing '/' (except for the root).
    static std::string absoluteClean(const std::string& path);

private:
    // The file folder/relative names (exactly, then in any case), or empty.
    std::string lookIn(const std::string& folder, const std::string& relative, std::vector<std::string>* tried);
    std::string findInTree(const std::string& root, const std::string& name, std::vector<std::string>* tried);
    bool inArea(const std::string& path) const;
    // The entries of folder by lower-case name (listed once).
    const std::map<std::string, std::string>& listing(const std::string& folder);

    std::string modelFolder;
    std::vector<std::string> ancestors;  // the model's folder first, up to the area root
    std::string areaRoot;
    std::vector<std::string> extraFolders;
    std::unique_ptr<TreeIndexCache> ownTrees;
    TreeIndexCache* trees;
    std::map<std::string, std::map<std::string, std::string>> listings;
};

// True when path names a regular file the converter may read as a picture.
bool isReadablePictureFile(const std::string& path);
