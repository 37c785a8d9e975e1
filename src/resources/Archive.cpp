#include "resources/Archive.h"

Archive* g_archive = nullptr;

Archive::Archive() = default;
Archive::~Archive() = default;

std::unique_ptr<VirtualFile> Archive::openFile(const char* name) {
    return VirtualFile::openDisk(name, true);
}
