/*
 * Adapts a VirtualFile to SDL_RWops by storing it in the RWops' private pointer and routing size,
 * seek, read and close to it; writes always fail.
 */
#include "platform/VirtualFileRWops.h"

#include <SDL.h>

namespace {

// Tags our RWops among SDL's own kinds.
constexpr Uint32 kRWopsType = 0x48564652;  // "HVFR"

VirtualFile* fileIn(SDL_RWops* rw) { return static_cast<VirtualFile*>(rw->hidden.unknown.data1); }

Sint64 sizeOf(SDL_RWops* rw) { return fileIn(rw)->size(); }

Sint64 seekIn(SDL_RWops* rw, Sint64 offset, int whence) {
    int origin;
    switch (whence) {
        case RW_SEEK_SET: origin = 0; break;
        case RW_SEEK_CUR: origin = 1; break;
        case RW_SEEK_END: origin = 2; break;
        // SDL_SetError returns -1, which SDL reads as a failed seek.
        default: return SDL_SetError("Unknown seek origin %d", whence);
    }
    VirtualFile* file = fileIn(rw);
    if (file->seek(offset, origin) != 0) return SDL_SetError("Cannot seek in %s", file->name());
    return file->tell();
}

size_t readFrom(SDL_RWops* rw, void* destination, size_t size, size_t count) {
    return fileIn(rw)->read(destination, size, count);
}

size_t writeTo(SDL_RWops*, const void*, size_t, size_t) {
    SDL_SetError("Archive files are read-only");
    return 0;
}

int closeFile(SDL_RWops* rw) {
    // Deletes the file before freeing the RWops that holds its only pointer.
    delete fileIn(rw);
    SDL_FreeRW(rw);
    return 0;
}

}  // namespace

SDL_RWops* VirtualFileRWops::create(std::unique_ptr<VirtualFile> file) {
    if (!file || file->isFailed()) return nullptr;
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return nullptr;
    rw->type = kRWopsType;
    rw->size = sizeOf;
    rw->seek = seekIn;
    rw->read = readFrom;
    rw->write = writeTo;
    rw->close = closeFile;
    // Ownership passes only after allocation succeeded; every earlier return lets the unique_ptr
    // delete the file.
    rw->hidden.unknown.data1 = file.release();
    rw->hidden.unknown.data2 = nullptr;
    return rw;
}
