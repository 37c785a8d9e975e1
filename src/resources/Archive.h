// Archive: the one way files are opened. Paths are looked up in the open
// archive files first and then opened from the directory tree below the
// install directory. One per process (g_archive), main thread only: it
// repositions the shared archive files for every read.
//
// An archive file is a data area, a directory tree and, in its last 4 bytes,
// the int32 offset of the directory. Directory entries (packed,
// little-endian): int16 child link, int16 next link (byte distances from the
// entry's start, may be negative, 0 = none), uint8 kind (0 directory, 1
// file); files add uint8 compressed, int32 data offset, int32 stored size (0 =
// absent); then the NUL-terminated name (at most 127 characters). Lookup
// compares path components without regard to ASCII letter case; the first
// entry of a directory whose name matches decides.
//
// A damaged directory (an entry or name outside it, a link cycle, more than
// kMaxNodes entries) keeps the archive from being added; an entry reached
// through two links (a shared subtree) appears under both. A damaged entry
// (outside the data area, short read, failed decoding or checksum) makes
// openFile return null, never a disk file instead.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "resources/VirtualFile.h"

class Archive {
public:
    static constexpr int kMaxArchives = 16;
    static constexpr int kMaxNodes = 4096;      // per archive file
    static constexpr int kMaxComponents = 16;   // longer paths come from disk
    static constexpr int kMaxNameLength = 127;  // per component

    enum Kind : uint8_t { kDirectory = 0, kFile = 1 };

    // One directory entry, in the order the tree is read: an entry, its
    // children, then its next sibling.
    struct Node {
        uint8_t kind;
        uint8_t compressed;  // 0 plain, 1 compressed
        int32_t dataOffset;
        int32_t storedSize;  // 0: treated as absent
        char name[kMaxNameLength + 1];
        int32_t firstChild;   // node index, -1 none
        int32_t nextSibling;  // node index, -1 none
    };

    Archive();
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Reports txt_OpenArchive and adds the archive file, streamed from disk.
    // False (logged) when it is missing, damaged, or kMaxArchives are open.
    bool openArchive(const char* fileName);
    // openArchive for an archive that may be absent: a missing file is a
    // message, not an error (files then come from the directory tree). Any
    // other failure is an error with the reason.
    bool openOptionalArchive(const char* fileName);
    // Adds an already opened archive file (a memory file serves as well).
    bool addArchive(std::unique_ptr<VirtualFile> file);

    // Opens name from the archives, else from disk (preloaded). Returns null
    // only for a damaged archive entry; a missing disk file is a failed file.
    std::unique_ptr<VirtualFile> openFile(const char* name);

    // The non-empty file entry that supplies path, or null when path comes
    // from disk; *archiveIndex names its archive.
    const Node* findEntry(const char* path, int* archiveIndex) const;
    // The stored bytes of a file entry of archive index (header and payload
    // when compressed). False with *failure set when the entry is damaged.
    bool readStoredBytes(int index, const Node& node, std::vector<uint8_t>* bytes, const char** failure);

    // Calls visit(path, node) for every file entry of archive index, in
    // directory order; paths join the names with '/'.
    void forEachFile(int index, const std::function<void(const std::string&, const Node&)>& visit) const;

    int archiveCount() const { return count; }
    int nodeCount(int index) const { return static_cast<int>(records[index].nodes.size()); }
    const Node& nodeAt(int index, int node) const { return records[index].nodes[static_cast<size_t>(node)]; }
    const char* archiveName(int index) const { return records[index].file->name(); }

private:
    // Each directory's children, sorted by folded name (chain order among
    // equal names), so a component is found by binary search.
    struct Record {
        std::unique_ptr<VirtualFile> file;
        int64_t directoryOffset = 0;
        std::vector<Node> nodes;
        std::vector<int32_t> sortedChildren;
        std::vector<int32_t> childrenBegin;  // per node, then the top level; one more as the end
    };

    bool readDirectory(VirtualFile& file, Record* record, const char** failure);
    static bool buildNodes(const uint8_t* directory, size_t size, std::vector<Node>* nodes, const char** failure);
    static void sortChildren(Record* record);
    static int findChild(const Record& record, int group, const char* component);

    int count = 0;
    Record records[kMaxArchives];
};

extern Archive* g_archive;

// Opens name through the process-wide Archive, or straight from disk
// (preloaded) when none exists yet; the result is as for Archive::openFile.
std::unique_ptr<VirtualFile> openResourceFile(const char* name);
