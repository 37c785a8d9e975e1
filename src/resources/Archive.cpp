/*
 * Resolves resource paths against a list of opened archive files and opens the matching entry,
 * falling back to the directory tree on disk. addArchive reads an archive's directory into the
 * next Record and counts it only afterwards, so findEntry sees only complete records. findEntry
 * walks the records in the order they were added, and the earliest archive with a usable entry
 * wins. openFile reads that entry's stored bytes with readStoredBytes and either adopts them as a
 * memory file or passes them through ArchiveDecoder first. Damage on either path goes to
 * reportDamaged.
 */
#include "resources/Archive.h"

#include <cerrno>
#include <cstring>

#include "core/ErrorLog.h"
#include "resources/ArchiveDecoder.h"
#include "resources/TextReport.h"

// Null until it is set elsewhere; while it is null, openResourceFile goes straight to disk.
Archive* g_archive = nullptr;

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Splits path into components. False when the path cannot name an archive
// entry: an empty component (a leading separator, two in a row or a trailing
// one), a component longer than a name, or more than kMaxComponents.
bool splitPath(const char* path, char (*components)[Archive::kMaxNameLength + 1], int* count) {
    *count = 0;
    const char* p = path;
    // Each pass takes the text up to the next separator, and backslashes count too:
    // "gfx\sky/a.png" gives three components. "a/" fails on its second pass with length 0. The
    // component limit is tested before the copy, so a 17th component is refused before anything is
    // written past the array.
    for (;;) {
        const char* start = p;
        while (*p && !isSeparator(*p)) ++p;
        const size_t length = static_cast<size_t>(p - start);
        if (length == 0 || length > static_cast<size_t>(Archive::kMaxNameLength)) return false;
        if (*count == Archive::kMaxComponents) return false;
        std::memcpy(components[*count], start, length);
        components[(*count)++][length] = 0;
        if (!*p) return true;
        ++p;
    }
}

void reportDamaged(const char* path, const char* failure) {
    logError(g_errorLog, "Archive entry %s is damaged: %s", path, failure);
    reportError("txt_ChecksumError", path);
}

}  // namespace

Archive::Archive() = default;
Archive::~Archive() = default;

bool Archive::openArchive(const char* fileName) {
    reportMessage("txt_OpenArchive", fileName);
    // false: the archive is streamed rather than preloaded, and the file stays open in its Record
    // for later reads.
    std::unique_ptr<VirtualFile> file = VirtualFile::openDisk(fileName, false);
    if (file->isFailed()) return false;
    return addArchive(std::move(file));
}

bool Archive::openOptionalArchive(const char* fileName) {
    reportMessage("txt_OpenArchive", fileName);
    std::unique_ptr<VirtualFile> file = VirtualFile::openDiskQuietly(fileName, false);
    // Only ENOENT marks the archive as absent; any other open error is reported with its strerror
    // text.
    if (file->openError() == ENOENT) {
        logMessage(g_errorLog, "No archive %s: every file comes from the directory tree", fileName);
        return false;
    }
    if (file->isFailed()) {
        reportError("txt_FileNotReadable", fileName, std::strerror(file->openError()));
        return false;
    }
    return addArchive(std::move(file));
}

bool Archive::addArchive(std::unique_ptr<VirtualFile> file) {
    if (count == kMaxArchives) {
        logError(g_errorLog, "Archive %s not added: %d archives are open already", file->name(), kMaxArchives);
        return false;
    }
    // The next free slot is filled in place, and count grows only after success, so lookups never
    // see a half-read record.
    Record& record = records[count];
    const char* failure = "";
    if (!readDirectory(*file, &record, &failure)) {
        logError(g_errorLog, "Archive %s not added: %s", file->name(), failure);
        // Clears whatever readDirectory left in the slot, so the next addArchive starts from an
        // empty Record; the failed file is closed when file goes out of scope.
        record = Record();
        return false;
    }
    record.file = std::move(file);
    ++count;
    return true;
}

const Archive::Node* Archive::findEntry(const char* path, int* archiveIndex) const {
    char components[kMaxComponents][kMaxNameLength + 1];
    int componentCount = 0;
    if (!path || !splitPath(path, components, &componentCount)) return nullptr;
    for (int a = 0; a < count; ++a) {
        const Record& record = records[a];
        // Index nodes.size() selects the top-level group, which childrenBegin stores after the
        // per-node groups.
        int group = static_cast<int>(record.nodes.size());  // the top level
        for (int c = 0; c < componentCount; ++c) {
            const int found = findChild(record, group, components[c]);
            // A missing component ends the search in this archive only; later archives are still
            // tried.
            if (found < 0) break;
            const Node& node = record.nodes[static_cast<size_t>(found)];
            if (c == componentCount - 1) {
                // A directory or an empty file entry in the last place does not end the lookup:
                // the next archive is tried and, failing that, the disk.
                if (node.kind == kFile && node.storedSize != 0) {
                    if (archiveIndex) *archiveIndex = a;
                    return &node;
                }
                break;
            }
            // A file in the middle of the path cannot contain the rest of it.
            if (node.kind == kFile) break;
            group = found;
        }
    }
    return nullptr;
}

bool Archive::readStoredBytes(int index, const Node& node, std::vector<uint8_t>* bytes, const char** failure) {
    Record& record = records[index];
    // The end is computed in 64 bits, because an offset of 2,000,000,000 plus a size of
    // 500,000,000 would overflow int32. The data area ends where the directory starts.
    if (node.dataOffset < 0 || node.storedSize <= 0 ||
        static_cast<int64_t>(node.dataOffset) + node.storedSize > record.directoryOffset) {
        *failure = "data outside the data area";
        return false;
    }
    if (node.compressed > 1) {
        *failure = "unknown storage kind";
        return false;
    }
    // Sized first so that one read fills it; getting fewer bytes than storedSize counts as damage.
    bytes->resize(static_cast<size_t>(node.storedSize));
    if (record.file->seek(node.dataOffset, 0) != 0 ||
        record.file->read(bytes->data(), 1, bytes->size()) != bytes->size()) {
        *failure = "short read";
        return false;
    }
    return true;
}

std::unique_ptr<VirtualFile> Archive::openFile(const char* name) {
    int index = 0;
    const Node* node = findEntry(name, &index);
    // Paths with no usable archive entry, including paths splitPath rejects, come from disk
    // preloaded.
    if (!node) return VirtualFile::openDisk(name, true);
    std::vector<uint8_t> stored;
    const char* failure = "";
    if (!readStoredBytes(index, *node, &stored, &failure)) {
        reportDamaged(name, failure);
        return nullptr;
    }
    // Plain entries are handed over as they were stored; only compressed entries carry the header
    // and checksums that ArchiveDecoder verifies.
    if (!node->compressed) return VirtualFile::adoptMemory(name, std::move(stored));
    ArchiveDecoder decoder;
    if (!decoder.decodeEntry(stored.data(), stored.size())) {
        reportDamaged(name, decoder.failure());
        return nullptr;
    }
    return VirtualFile::adoptMemory(name, std::move(decoder.output()));
}

std::unique_ptr<VirtualFile> openResourceFile(const char* name) {
    return g_archive ? g_archive->openFile(name) : VirtualFile::openDisk(name, true);
}
