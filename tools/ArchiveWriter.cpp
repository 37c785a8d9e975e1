/*
 * Builds an archive image in memory from '/'-separated paths and their stored bytes. addFile grows
 * a tree of entries under entry 0, creating intermediate directories and indexing every path
 * prefix by its ASCII-lowercased form so that case-only clashes are refused. setStored then
 * attaches each file's bytes. build sorts every directory with order, lays the file bytes out in
 * depth-first directory order, writes one record per entry below the top level with two 16-bit
 * little-endian links, and ends with the directory's 32-bit offset.
 */
#include "tools/ArchiveWriter.h"

#include <algorithm>

#include "resources/Archive.h"

namespace {

// Lowercases ASCII letters only; other bytes, UTF-8 included, are kept, so only ASCII case
// differences make names clash.
std::string folded(const std::string& s) {
    std::string out = s;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Record size: two 16-bit links and a type byte, for files a compressed flag plus 32-bit offset
// and size, then the name and its NUL; a file "a.txt" takes 5 + 9 + 5 + 1 = 20 bytes.
size_t recordBytes(const std::string& name, bool isFile) { return 5 + (isFile ? 9 : 0) + name.size() + 1; }

void put16(std::vector<uint8_t>* out, long v) {
    out->push_back(static_cast<uint8_t>(v & 0xFF));
    out->push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void put32(std::vector<uint8_t>* out, uint64_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

int ArchiveWriter::addFile(const std::string& path, std::string* error) {
    std::vector<std::string> components;
    // Splits at every '/' and keeps empty pieces, so a leading, trailing or doubled slash yields
    // an empty component that the loop below rejects.
    for (size_t start = 0;;) {
        const size_t slash = path.find('/', start);
        components.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    if (components.size() > static_cast<size_t>(Archive::kMaxComponents)) {
        *error = path + ": more than 16 path components";
        return -1;
    }
    int parent = 0;
    std::string key;
    for (size_t c = 0; c < components.size(); ++c) {
        const std::string& name = components[c];
        if (name.empty() || name.size() > static_cast<size_t>(Archive::kMaxNameLength) ||
            name.find('\\') != std::string::npos) {
            *error = path + ": each path component needs 1 to 127 characters and no backslash";
            return -1;
        }
        const bool last = c + 1 == components.size();
        // The key accumulates the folded prefix: "Data/Img.png" looks up "/data" and then
        // "/data/img.png", so a prefix shared with earlier paths reuses their directory entry.
        key += "/" + folded(name);
        auto found = byFoldedPath.find(key);
        if (found != byFoldedPath.end()) {
            const Entry& existing = entries[static_cast<size_t>(found->second)];
            // A match is only acceptable as an intermediate directory: on the last component the
            // path is already taken, and a file can hold nothing below it.
            if (last || existing.isFile) {
                *error = path + ": clashes with " + (existing.isFile ? "the file " : "the directory ") + existing.name +
                         " (names are compared without letter case)";
                return -1;
            }
            parent = found->second;
            continue;
        }
        // The count includes the unwritten top-level entry 0.
        if (entries.size() > static_cast<size_t>(Archive::kMaxNodes)) {
            *error = path + ": more than 4096 entries";
            return -1;
        }
        Entry entry;
        entry.name = name;
        entry.isFile = last;
        // New entries take the next index, so indices stay stable and every child's index is
        // larger than its parent's.
        const int index = static_cast<int>(entries.size());
        entries.push_back(std::move(entry));
        entries[static_cast<size_t>(parent)].children.push_back(index);
        byFoldedPath[key] = index;
        parent = index;
    }
    // The returned number is the file's own entry index, which setStored and build use.
    ++files;
    return parent;
}

void ArchiveWriter::setStored(int file, bool compressed, std::vector<uint8_t> bytes) {
    Entry& e = entries[static_cast<size_t>(file)];
    e.compressed = compressed;
    e.stored = std::move(bytes);
}

// Sorts each directory's children (files by name, then directories by the
// size of their subtree) and measures every subtree's directory bytes.
void ArchiveWriter::order(int entry, std::vector<std::vector<int>>* sorted, std::vector<size_t>* subtreeBytes) const {
    const Entry& e = entries[static_cast<size_t>(entry)];
    size_t below = 0;
    for (int child : e.children) {
        // Children are measured first, so a child's subtree size already covers all of its
        // descendants when this directory's sort compares them.
        order(child, sorted, subtreeBytes);
        below += (*subtreeBytes)[static_cast<size_t>(child)];
    }
    (*subtreeBytes)[static_cast<size_t>(entry)] = below + (entry ? recordBytes(e.name, e.isFile) : 0);
    std::vector<int>& children = (*sorted)[static_cast<size_t>(entry)];
    children = e.children;
    std::sort(children.begin(), children.end(), [&](int a, int b) {
        const Entry& x = entries[static_cast<size_t>(a)];
        const Entry& y = entries[static_cast<size_t>(b)];
        // Files precede directories. Within each group the smaller subtree comes first, so files
        // are ordered by record size, meaning name length, before name, and ties fall to byte-wise
        // name order.
        if (x.isFile != y.isFile) return x.isFile;
        const size_t bytesA = (*subtreeBytes)[static_cast<size_t>(a)];
        const size_t bytesB = (*subtreeBytes)[static_cast<size_t>(b)];
        if (bytesA != bytesB) return bytesA < bytesB;
        return x.name < y.name;
    });
}

bool ArchiveWriter::build(std::vector<uint8_t>* archive, std::string* error) const {
    archive->clear();
    if (files == 0) {
        *error = "no files to pack";
        return false;
    }
    std::vector<std::vector<int>> sorted(entries.size());
    std::vector<size_t> subtreeBytes(entries.size());
    order(0, &sorted, &subtreeBytes);

    // Data area in directory order.
    std::vector<uint64_t> offsets(entries.size(), 0);
    // Preorder walk with an explicit stack: children are pushed in reverse so the first sorted
    // child is popped first. Entry 0 is walked but not listed.
    std::vector<int> stack{0};
    std::vector<int> preorder;
    while (!stack.empty()) {
        const int entry = stack.back();
        stack.pop_back();
        if (entry) preorder.push_back(entry);
        const std::vector<int>& children = sorted[static_cast<size_t>(entry)];
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    }
    // File bytes start at offset 0 in the same order as the directory records, so offsets are
    // positions in the archive file.
    for (int entry : preorder) {
        const Entry& e = entries[static_cast<size_t>(entry)];
        if (!e.isFile) continue;
        offsets[static_cast<size_t>(entry)] = archive->size();
        archive->insert(archive->end(), e.stored.begin(), e.stored.end());
    }
    const uint64_t directoryOffset = archive->size();
    // Data, every directory record and the 4-byte trailer must stay within INT32_MAX, which also
    // keeps the 32-bit offsets and sizes written below in range.
    if (directoryOffset + subtreeBytes[0] + 4 > static_cast<uint64_t>(INT32_MAX)) {
        *error = "the archive would pass 2 GiB";
        archive->clear();
        return false;
    }

    // Directory: each entry's next sibling follows its whole subtree.
    std::vector<int> nextOf(entries.size(), -1);
    // Each child's next sibling is the following entry in its parent's sorted list; last children
    // keep -1.
    for (const std::vector<int>& children : sorted) {
        for (size_t k = 0; k + 1 < children.size(); ++k) nextOf[static_cast<size_t>(children[k])] = children[k + 1];
    }
    for (int entry : preorder) {
        const Entry& e = entries[static_cast<size_t>(entry)];
        const size_t record = recordBytes(e.name, e.isFile);
        // An entry's next sibling starts right after the entry's whole subtree, so this link is
        // that subtree's byte count. A directory "d" (7 bytes) holding only the file "x" (16
        // bytes) links 23 ahead. A last child writes 0.
        const size_t nextLink = nextOf[static_cast<size_t>(entry)] >= 0 ? subtreeBytes[static_cast<size_t>(entry)] : 0;
        if (nextLink > 32767) {
            *error = "directory " + e.name + " holds too many entries for the link past it (32 KiB of entries)";
            archive->clear();
            return false;
        }
        // The first child directly follows this record, so this link equals the record size. A
        // file or an empty directory writes 0.
        put16(archive, sorted[static_cast<size_t>(entry)].empty() ? 0 : static_cast<long>(record));
        put16(archive, static_cast<long>(nextLink));
        archive->push_back(e.isFile ? Archive::kFile : Archive::kDirectory);
        if (e.isFile) {
            archive->push_back(e.compressed ? 1 : 0);
            put32(archive, offsets[static_cast<size_t>(entry)]);
            put32(archive, e.stored.size());
        }
        archive->insert(archive->end(), e.name.begin(), e.name.end());
        archive->push_back(0);
    }
    // The directory's offset forms the archive's last four bytes.
    put32(archive, directoryOffset);
    return true;
}
