// ArchiveWriter: lays out an archive file for the pack tool: the entries'
// stored bytes in the data area, then the directory, then its offset.
//
// Paths are checked as they are added, so that the engine finds every entry
// by the path it was added under: components are non-empty, at most 127
// characters, hold no '\' (the engine splits there too), number at most 16,
// and no two names of a directory differ only in ASCII letter case. The
// directory is written depth first (an entry, its children, its next
// sibling); in each directory files come first, then subdirectories from the
// smallest to the largest, so that the one link that must jump over a big
// subtree is the last one, which needs none. Every link must fit in 16 bits.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ArchiveWriter {
public:
    // Adds a file entry at path ('/'-separated) and returns its number, or -1
    // with *error set when the engine could not find it by that path.
    int addFile(const std::string& path, std::string* error);
    // The entry's stored bytes: the file (plain, never empty) or a compressed
    // entry's header and payload.
    void setStored(int file, bool compressed, std::vector<uint8_t> bytes);

    int fileCount() const { return files; }
    // The whole archive file; false with *error when it cannot be written
    // (no files, offsets past 2 GiB, a link too long for 16 bits).
    bool build(std::vector<uint8_t>* archive, std::string* error) const;

private:
    struct Entry {
        std::string name;
        bool isFile = false;
        bool compressed = false;
        std::vector<uint8_t> stored;
        std::vector<int> children;
    };
    void order(int entry, std::vector<std::vector<int>>* sorted, std::vector<size_t>* subtreeBytes) const;

    std::vector<Entry> entries{Entry{}};  // entry 0: the top level, not written
    std::map<std::string, int> byFoldedPath;
    int files = 0;
};
