// File type codes by extension, shared by the picture readers and the music player.
#pragma once

class VirtualFile;

enum FileType {
    kFileUnknown = 0,
    kFileBmp = 1,
    kFileTga = 2,
    kFileJpg = 3,
    kFileFan = 4,
    kFileWav = 5,
    kFileMp3 = 6,
    kFileOgg = 7,
    kFileMod = 8,
    kFileXm = 9,
};

// The code for the text after the last '.', compared whole and without regard
// to case (".jpg" and ".jpeg" are both JPEG). A ".bmp" whose bytes 6 to 9 read
// "JFIF" is a JPEG (the file is opened to look).
int fileTypeOf(const char* name);
// The code of the extension alone: a ".bmp" stays a BMP and nothing is opened.
// For callers that only need to tell animations or music from pictures.
int fileTypeOfExtension(const char* name);
// The same for a file the caller has open: the JFIF test reads its first bytes
// and puts the position back.
int fileTypeOfOpen(const char* name, VirtualFile& file);
