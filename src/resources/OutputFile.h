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

    // Creates or truncates name. A file that cannot be created writes nothing.
    OutputFile(const char* name, bool buffered);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool isOpen() const { return handle != nullptr; }
    // Returns count (0 when the file is not open; the platform's result unbuffered).
    size_t write(const void* data, size_t elementSize, size_t count);
    void flush();
    void close();

private:
    bool buffered;
    int fill = 0;
    std::unique_ptr<unsigned char[]> buffer;
    FILE* handle = nullptr;
    char name[kMaxNameLength + 1] = {};
};
