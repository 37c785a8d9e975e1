/*
 * Maps the text after a name's last '.' to a type code through a case-insensitive table; only a
 * BMP result is checked further, by looking for "JFIF" at bytes 6 to 9, which turns it into JPEG,
 * reading either a newly opened file or the caller's open one.
 */
#include "resources/FileType.h"

#include <cstring>
#include <strings.h>

#include "resources/Archive.h"

namespace {

int typeOfExtension(const char* name) {
    if (!name) return kFileUnknown;
    const char* dot = std::strrchr(name, '.');
    if (!dot) return kFileUnknown;
    const char* ext = dot + 1;
    static const struct {
        const char* ext;
        int code;
    } kTypes[] = {{"bmp", kFileBmp}, {"tga", kFileTga}, {"jpg", kFileJpg}, {"jpeg", kFileJpg},
                  {"fan", kFileFan}, {"wav", kFileWav}, {"mp3", kFileMp3}, {"ogg", kFileOgg},
                  {"mod", kFileMod}, {"xm", kFileXm}};
    int code = kFileUnknown;
    for (const auto& t : kTypes) {
        // No break, so the last matching entry wins; the extensions are distinct, so at most one
        // matches.
        if (strcasecmp(ext, t.ext) == 0) code = t.code;
    }
    return code;
}

bool hasJfifMark(VirtualFile& file) {
    char head[10];
    // A file shorter than ten bytes reads short and counts as not JPEG.
    return file.read(head, 1, sizeof head) == sizeof head && std::memcmp(head + 6, "JFIF", 4) == 0;
}

}  // namespace

int fileTypeOfExtension(const char* name) { return typeOfExtension(name); }

int fileTypeOf(const char* name) {
    const int code = typeOfExtension(name);
    if (code != kFileBmp) return code;
    std::unique_ptr<VirtualFile> file = openResourceFile(name);
    // A ".bmp" that cannot be opened stays a BMP.
    return file && hasJfifMark(*file) ? kFileJpg : kFileBmp;
}

int fileTypeOfOpen(const char* name, VirtualFile& file) {
    const int code = typeOfExtension(name);
    if (code != kFileBmp) return code;
    const int64_t position = file.tell();
    const bool isJpeg = hasJfifMark(file);
    // The position is restored even after a short read, so the caller's next read starts where it
    // did before.
    file.seek(position, 0);
    return isJpeg ? kFileJpg : kFileBmp;
}
