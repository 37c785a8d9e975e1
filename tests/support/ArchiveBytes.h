// ArchiveBytes: builds archive files entry by entry for tests. Entries are
// written in the order they are added; links are given as entry numbers (or
// as raw byte distances), so broken directories are as easy to make as good
// ones. compressedEntry makes the stored bytes of a compressed entry with
// correct checksums unless told otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ArchiveBytes {
public:
    // Appends bytes to the data area; returns their offset.
    int32_t addData(const std::string& bytes);
    // Appends a directory or file entry; returns its number.
    int addDirectory(const std::string& name);
    int addFile(const std::string& name, int32_t offset, int32_t size, uint8_t compressed = 0);
    // Adds the bytes to the data area and a file entry for them.
    int addStoredFile(const std::string& name, const std::string& stored, uint8_t compressed = 0);

    void linkChild(int entry, int child);
    void linkNext(int entry, int next);
    void setRawLinks(int entry, int16_t childLink, int16_t nextLink);
    void setKind(int entry, uint8_t kind);
    // The name is written without its terminator.
    void dropTerminator(int entry);

    // Data area, directory, trailer (the directory offset unless overridden).
    std::string build() const;
    std::string build(int32_t trailer) const;
    int32_t directoryOffset() const { return static_cast<int32_t>(data.size()); }

    // A compressed entry: 20-byte header and payload. The checksums are those
    // of payload and decoded unless given.
    static std::string compressedEntry(uint8_t stages, uint32_t bufferSize, const std::string& payload,
                                       const std::string& decoded);
    static std::string compressedEntry(uint8_t stages, uint32_t bufferSize, const std::string& payload,
                                       uint32_t dataChecksum, uint32_t storedChecksum);
    static uint32_t checksumOf(const std::string& bytes);

private:
    struct Entry {
        uint8_t kind;
        uint8_t compressed;
        int32_t offset;
        int32_t size;
        std::string name;
        bool terminated = true;
        int child = -1;  // entry numbers, or raw links when hasRawLinks
        int next = -1;
        bool hasRawLinks = false;
        int16_t rawChild = 0;
        int16_t rawNext = 0;
    };
    size_t sizeOf(const Entry& e) const;

    std::string data;
    std::vector<Entry> entries;
};
