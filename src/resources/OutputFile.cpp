/*
 * Writes a file either straight through fwrite or through a 32 KB buffer that is flushed when full
 * and on close. Every failure path keeps only the first errno in failure, and close turns that
 * into its result.
 */
#include "resources/OutputFile.h"

#include <cerrno>
#include <cstring>

OutputFile::OutputFile(const char* fileName, bool isBuffered) : buffered(isBuffered) {
    if (!fileName || std::strlen(fileName) > static_cast<size_t>(kMaxNameLength)) {
        failure = fileName ? ENAMETOOLONG : ENOENT;
        return;
    }
    std::snprintf(name, sizeof name, "%s", fileName);
    handle = std::fopen(fileName, "wbe");
    // errno can be 0 here, so EIO keeps failure nonzero for a file that did not open.
    if (!handle) failure = errno ? errno : EIO;
    if (handle && buffered) buffer.reset(new unsigned char[kBufferSize]);
}

OutputFile::~OutputFile() { close(); }

size_t OutputFile::write(const void* data, size_t elementSize, size_t count) {
    if (!handle) return 0;
    if (!buffered) {
        const size_t written = std::fwrite(data, elementSize, count, handle);
        if (written != count) noteFailure();
        return written;
    }
    const unsigned char* p = static_cast<const unsigned char*>(data);
    size_t left = elementSize * count;
    while (left > 0) {
        size_t room = static_cast<size_t>(kBufferSize - fill);
        size_t take = left < room ? left : room;
        std::memcpy(buffer.get() + fill, p, take);
        fill += static_cast<int>(take);
        p += take;
        left -= take;
        if (fill == kBufferSize) flush();
    }
    // Buffered writes report count even when a flush fails; the failure shows only in error() and
    // close().
    return count;
}

void OutputFile::flush() {
    if (handle && fill > 0 && std::fwrite(buffer.get(), 1, static_cast<size_t>(fill), handle) != size_t(fill)) {
        noteFailure();
    }
    // fill is reset even after a failed write, so those bytes are dropped rather than retried.
    fill = 0;
}

bool OutputFile::close() {
    flush();
    buffer.reset();
    if (handle && std::fclose(handle) != 0) noteFailure();
    const bool wasOpen = handle != nullptr;
    handle = nullptr;
    return wasOpen && failure == 0;
}

void OutputFile::noteFailure() {
    if (!failure) failure = errno ? errno : EIO;
}
