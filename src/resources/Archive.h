// Archive: the one way files are opened. Paths are looked up in the open
// archive files first and then opened from the directory tree below the
// install directory. One per process (g_archive), main thread only.
#pragma once

#include <memory>

#include "resources/VirtualFile.h"

class Archive {
public:
    Archive();
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Opens name from the archives, else from disk (preloaded). Returns null
    // only for a damaged archive entry; a missing disk file is a failed file.
    std::unique_ptr<VirtualFile> openFile(const char* name);
};

extern Archive* g_archive;
