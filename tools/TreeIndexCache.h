// TreeIndexCache: the files below folder trees by lower-case name, each tree
// listed once on first use (breadth first, so a capped scan keeps the folders
// nearest its root; links to folders are not followed, so a link loop ends).
// Shared by the texture searches of one convert run. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

class TreeIndexCache {
public:
    struct Tree {
        std::multimap<std::string, std::string> files;  // lower-case name -> full path
        bool truncated = false;                         // the cap stopped the scan
    };
    // The index of the tree below root (an absolute, clean path), built on
    // first use.
    const Tree& tree(const std::string& root);

    static constexpr int kMaxDepth = 12;
    static constexpr int kMaxFolders = 20000;

private:
    std::map<std::string, std::unique_ptr<Tree>> trees;
};

