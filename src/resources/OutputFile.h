// OutputFile: a small write-buffered file, used for the only files the engine
// writes (screenshots and captured frames). Owned by its creator; one thread.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

class OutputFile {
public:
    static constexpr int kBufferSize = 32768;
    static constexpr int kMaxNameLength = 127;

    // Creates or truncates name. A file that cannot be created writes nothing
    // (error() says why; a name longer than kMaxNameLength is ENAMETOOLONG).
    OutputFile(const char* name, bool buffered);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool isOpen() const { return handle != nullptr; }
    // Returns count (0 when the file is not open; the platform's result unbuffered).
    size_t write(const void* data, size_t elementSize, size_t count);
    void flush();
    // Flushes and closes; false when the file was not created or any write
    // or the close failed.
    bool close();
    // The first failure's reason (an errno value), 0 while all went well.
    int error() const { return failure; }

private:
    void noteFailure();

    bool buffered;
    int fill = 0;
    std::unique_ptr<unsigned char[]> buffer;
    FILE* handle = nullptr;
    int failure = 0;
    char name[kMaxNameLength + 1] = {};
};
