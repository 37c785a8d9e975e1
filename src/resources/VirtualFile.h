// VirtualFile: the read-only file object every reader uses. It either holds the
// whole file in memory or streams it from an open disk file, with one set of
// read, seek, tell and line operations for both; a file that could not be
// opened is "failed" and every read on it returns nothing. The Archive hands
// them out; the receiver owns and deletes it. Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

class VirtualFile {
public:
    static constexpr int kMaxNameLength = 127;           // name field holds 128 bytes
    static constexpr int64_t kPreloadLimit = 16777216;   // larger files are always streamed

    // Opens name for binary reading. A missing file logs txt_FilenotFound, any
    // other failure (no permission, a directory, a name longer than the name
    // field, a failed read) txt_FileNotReadable with the system's reason; both
    // give a failed file whose openError says why.
    static std::unique_ptr<VirtualFile> openDisk(const char* name, bool preload);
    // openDisk without the log line, for callers that say it in their own words.
    static std::unique_ptr<VirtualFile> openDiskQuietly(const char* name, bool preload);
    // A memory file holding a copy of the bytes.
    static std::unique_ptr<VirtualFile> openMemory(const char* name, const void* data, size_t size);
    // A memory file taking over the bytes.
    static std::unique_ptr<VirtualFile> adoptMemory(const char* name, std::vector<uint8_t>&& bytes);

    ~VirtualFile();
    VirtualFile(const VirtualFile&) = delete;
    VirtualFile& operator=(const VirtualFile&) = delete;

    void close();

    const char* name() const { return fileName; }
    int64_t size() const { return fileSize; }
    bool isFailed() const { return !stream && !isMemory; }
    // Why a disk file could not be opened (an errno value), 0 when it was.
    int openError() const { return openErrorCode; }
    bool isStream() const { return stream != nullptr; }
    bool isPreloaded() const { return isMemory; }
    // The whole contents of a memory file (null otherwise), for readers that parse bytes.
    const uint8_t* bytes() const { return isMemory ? data.data() : nullptr; }

    // Reads up to count elements; returns the number of whole elements read.
    // A partly read element is copied but not counted. Element size 0 reads nothing.
    size_t read(void* destination, size_t elementSize, size_t count);
    // origin 0 start, 1 position, 2 end. Memory files clamp into 0..size and
    // return 0; streams return the platform's result; failed files -1.
    int seek(int64_t offset, int origin);
    int64_t tell() const;
    // Reads one line without its line end (LF, CR LF or a lone CR) into
    // destination; a line longer than capacity - 1 comes back in pieces. The
    // last line is returned even without a line end. Null at the end of the
    // file, for a failed file, or when capacity < 2.
    char* readLine(char* destination, int capacity);

private:
    VirtualFile() = default;
    char* readMemoryLine(char* destination, int capacity);
    int nextChar();   // -1 at the end
    int peekChar();

    bool isMemory = false;
    int64_t fileSize = 0;
    int64_t position = 0;  // memory files only
    std::vector<uint8_t> data;
    FILE* stream = nullptr;
    int openErrorCode = 0;
    char fileName[kMaxNameLength + 1] = {};
};
