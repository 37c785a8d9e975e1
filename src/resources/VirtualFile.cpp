/*
 * Gives one read interface over three backings: an open stdio stream, a byte vector filled by
 * preloading a disk file, or bytes handed in from memory. The open functions return an object even
 * on failure, with the reason in openErrorCode, and openDisk also logs it through reportError.
 * Every reader checks stream first, then isMemory, so a closed or failed object reads nothing.
 * readLine splits on LF, CR or CR LF the same way on both paths.
 */
#include "resources/VirtualFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "resources/TextReport.h"

namespace {

bool fitsNameField(const char* name) {
    return name && std::strlen(name) <= static_cast<size_t>(VirtualFile::kMaxNameLength);
}

void copyName(char* field, const char* name) {
    std::snprintf(field, VirtualFile::kMaxNameLength + 1, "%s", name ? name : "");
}

// Says why name cannot be read: not found, or the system's reason.
void reportOpenFailure(const char* name, int error) {
    if (error == ENOENT) {
        reportError("txt_FilenotFound", name);
    } else {
        reportError("txt_FileNotReadable", name, std::strerror(error));
    }
}

}  // namespace

std::unique_ptr<VirtualFile> VirtualFile::openDisk(const char* name, bool preload) {
    std::unique_ptr<VirtualFile> file = openDiskQuietly(name, preload);
    if (file->isFailed()) {
        // The name shown is cut to the name field, so an over-long name still fits the message.
        char shown[kMaxNameLength + 1];
        copyName(shown, name);
        reportOpenFailure(shown, file->openError());
    }
    return file;
}

std::unique_ptr<VirtualFile> VirtualFile::openDiskQuietly(const char* name, bool preload) {
    std::unique_ptr<VirtualFile> file(new VirtualFile);
    if (!fitsNameField(name)) {
        // Never truncate and open: the cut name could name another file.
        file->openErrorCode = ENAMETOOLONG;
        return file;
    }
    copyName(file->fileName, name);
    FILE* f = std::fopen(name, "rbe");
    if (!f) {
        file->openErrorCode = errno;
        return file;
    }
    // A directory opens for reading, and some file systems even give it a
    // huge size: it is not a file.
    struct stat status;
    // size stays negative unless fstat succeeds, the file is not a directory and its end can be
    // found; error holds the reason for each branch, ESPIPE when seeking to or telling the end
    // fails.
    int64_t size = -1;
    int error = ESPIPE;
    if (::fstat(fileno(f), &status) != 0) {
        error = errno;
    } else if (S_ISDIR(status.st_mode)) {
        error = EISDIR;
    } else if (std::fseek(f, 0, SEEK_END) == 0) {
        size = ftello(f);
    }
    std::fseek(f, 0, SEEK_SET);
    if (size < 0) {  // a directory or an unseekable file
        std::fclose(f);
        file->openErrorCode = error;
        return file;
    }
    file->fileSize = size;
    // Files above kPreloadLimit stay streamed even when preload was asked for.
    if (size > kPreloadLimit) preload = false;
    if (!preload) {
        file->stream = f;
        return file;
    }
    file->data.resize(static_cast<size_t>(size));
    size_t got = size ? std::fread(file->data.data(), 1, file->data.size(), f) : 0;
    const int readError = std::ferror(f) ? errno : EIO;
    std::fclose(f);
    if (got != file->data.size()) {
        file->data.clear();
        file->fileSize = 0;
        // A stream error with errno at 0 still leaves a nonzero reason.
        file->openErrorCode = readError ? readError : EIO;
        return file;
    }
    file->isMemory = true;
    return file;
}

std::unique_ptr<VirtualFile> VirtualFile::openMemory(const char* name, const void* bytes, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // A null bytes pointer gives an empty file whatever size says.
    return adoptMemory(name, std::vector<uint8_t>(p, p + (p ? size : 0)));
}

std::unique_ptr<VirtualFile> VirtualFile::adoptMemory(const char* name, std::vector<uint8_t>&& bytes) {
    std::unique_ptr<VirtualFile> file(new VirtualFile);
    // Unlike openDiskQuietly, this cuts a long name to the field rather than refusing it.
    copyName(file->fileName, name);
    file->data = std::move(bytes);
    file->fileSize = static_cast<int64_t>(file->data.size());
    file->isMemory = true;
    return file;
}

VirtualFile::~VirtualFile() { close(); }

// Leaves both stream and isMemory off, so afterwards read returns 0, seek returns -1 and tell
// returns -1; a second call changes nothing more.
void VirtualFile::close() {
    if (stream) std::fclose(stream);
    stream = nullptr;
    data.clear();
    data.shrink_to_fit();
    isMemory = false;
    fileSize = 0;
    position = 0;
}

size_t VirtualFile::read(void* destination, size_t elementSize, size_t count) {
    if (elementSize == 0 || count == 0) return 0;
    if (stream) return std::fread(destination, elementSize, count, stream);
    if (!isMemory || position >= fileSize) return 0;
    // 64-bit arithmetic: elementSize * count cannot wrap for any real request.
    uint64_t want = static_cast<uint64_t>(elementSize) * count;
    // If the product wrapped, want saturates, so the bytes left bound the copy.
    if (count != 0 && want / count != elementSize) want = UINT64_MAX;
    uint64_t left = static_cast<uint64_t>(fileSize - position);
    size_t copy = static_cast<size_t>(std::min(want, left));
    std::memcpy(destination, data.data() + position, copy);
    position += static_cast<int64_t>(copy);
    // Bytes of a trailing partial element are consumed but not counted: with elementSize 4, count
    // 3 and 10 bytes left, it copies 10 and returns 2.
    return copy / elementSize;
}

int VirtualFile::seek(int64_t offset, int origin) {
    if (stream) {
        int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
        // An unknown origin leaves the stream where it was and still returns 0.
        if (whence < 0) return 0;
        return fseeko(stream, static_cast<off_t>(offset), whence);
    }
    if (!isMemory) return -1;
    int64_t target = position;
    if (origin == 0) target = offset;
    else if (origin == 1) target = position + offset;
    else if (origin == 2) target = fileSize + offset;
    // Out-of-range targets are clamped, not refused: with fileSize 100, seek(50, 2) lands at 100
    // and seek(-5, 0) lands at 0.
    position = std::clamp<int64_t>(target, 0, fileSize);
    return 0;
}

int64_t VirtualFile::tell() const {
    if (stream) return ftello(stream);
    return isMemory ? position : -1;
}

int VirtualFile::nextChar() {
    if (stream) return std::fgetc(stream);
    if (position >= fileSize) return -1;
    // Bytes come from a uint8_t vector, so characters are 0..255 and -1 means the end, as with
    // fgetc.
    return data[static_cast<size_t>(position++)];
}

int VirtualFile::peekChar() {
    if (stream) {
        int c = std::fgetc(stream);
        if (c != EOF) std::ungetc(c, stream);
        return c;
    }
    return position < fileSize ? data[static_cast<size_t>(position)] : -1;
}

char* VirtualFile::readLine(char* destination, int capacity) {
    if (!destination || capacity < 2 || isFailed()) return nullptr;
    if (isMemory) return readMemoryLine(destination, capacity);
    int c = nextChar();
    if (c < 0) return nullptr;
    int n = 0;
    for (;;) {
        if (c == '\n') break;
        if (c == '\r') {
            if (peekChar() == '\n') nextChar();
            break;
        }
        destination[n++] = static_cast<char>(c);
        // A line of exactly capacity - 1 characters stops before its line end, so the next call
        // returns an empty line.
        if (n == capacity - 1) break;  // the rest comes with the next read
        c = nextChar();
        if (c < 0) break;
    }
    destination[n] = 0;
    return destination;
}

char* VirtualFile::readMemoryLine(char* destination, int capacity) {
    if (position >= fileSize) return nullptr;
    // The same rules as the stream path, a scan instead of a call per character.
    const char* start = reinterpret_cast<const char*>(data.data()) + position;
    const int64_t left = fileSize - position;
    // Takes at most capacity - 1 characters, leaving room for the terminator; a line cut here
    // leaves its line end for the next call, as the stream path does.
    const int64_t limit = std::min<int64_t>(left, capacity - 1);
    int64_t n = 0;
    while (n < limit && start[n] != '\n' && start[n] != '\r') ++n;
    std::memcpy(destination, start, static_cast<size_t>(n));
    destination[n] = 0;
    // n < limit only when the scan stopped at a CR or LF; otherwise the data ended or the line was
    // cut, and nothing more is consumed.
    position += n;
    if (n < limit) {  // a line end: consume it, and the LF of a CR LF pair
        const bool cr = start[n] == '\r';
        ++position;
        if (cr && position < fileSize && data[static_cast<size_t>(position)] == '\n') ++position;
    }
    return destination;
}
