// VirtualFileRWops: an SDL_RWops that reads, seeks and tells through a
// VirtualFile, so SDL's loaders (the music mixer) read files from the
// Archive. The RWops owns the file: closing it deletes the file. Read-only.
// Whoever holds the RWops may use it from any one thread at a time (the
// mixer reads streamed music on its audio thread).
#pragma once

#include <memory>

#include "resources/VirtualFile.h"

struct SDL_RWops;

class VirtualFileRWops {
public:
    // Takes over file; null for a null or failed file (which is deleted).
    static SDL_RWops* create(std::unique_ptr<VirtualFile> file);
};
