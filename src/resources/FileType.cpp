#include "resources/FileType.h"

#include <cstring>
#include <strings.h>

#include "resources/Archive.h"

int fileTypeOf(const char* name) {
    if (!name) return kFileUnknown;
    const char* dot = std::strrchr(name, '.');
    if (!dot) return kFileUnknown;
    const char* ext = dot + 1;
    static const struct {
        const char* ext;
        int code;
    } kTypes[] = {{"bmp", kFileBmp}, {"tga", kFileTga}, {"jpg", kFileJpg}, {"fan", kFileFan}, {"wav", kFileWav},
                  {"mp3", kFileMp3}, {"ogg", kFileOgg}, {"mod", kFileMod}, {"xm", kFileXm}};
    int code = kFileUnknown;
    for (const auto& t : kTypes) {
        if (strcasecmp(ext, t.ext) == 0) code = t.code;
    }
    if (code != kFileBmp) return code;
    std::unique_ptr<VirtualFile> file = g_archive ? g_archive->openFile(name) : VirtualFile::openDisk(name, true);
    char head[10];
    if (file && file->read(head, 1, sizeof head) == sizeof head && std::memcmp(head + 6, "JFIF", 4) == 0) {
        return kFileJpg;
    }
    return kFileBmp;
}
