/*
 * Checks how file types are chosen from names and contents. fileTypeOfExtension looks only at the
 * text after the last dot, as a whole word in any case, and never touches the disk. fileTypeOf
 * also opens files with a bmp name and reports JPEG when their bytes say so. fileTypeOfOpen does
 * the same check on a file that is already open and puts its position back afterwards.
 */
#include "resources/FileType.h"

#include <gtest/gtest.h>

#include <string>

#include "resources/VirtualFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

TEST(FileType, ExtensionsCompareWholeAndInAnyCase) {
    struct Case {
        const char* name;
        int code;
    };
    const Case cases[] = {
        {"a.bmp", kFileBmp},        {"a.TGA", kFileTga},         {"a.jpg", kFileJpg},
        {"a.jpeg", kFileJpg},       {"photo.JPEG", kFileJpg},    {"a.JpEg", kFileJpg},
        {"a.fan", kFileFan},        {"song.WAV", kFileWav},      {"song.mp3", kFileMp3},
        {"song.ogg", kFileOgg},     {"song.MOD", kFileMod},      {"song.xm", kFileXm},
        // Whole words only: no prefixes, suffixes or inner extensions.
        {"a.jpe", kFileUnknown},    {"a.jpegx", kFileUnknown},   {"a.xjpg", kFileUnknown},
        {"a.jpg.png", kFileUnknown}, {"a.bm", kFileUnknown},     {"a.x", kFileUnknown},
        {"a.tga ", kFileUnknown},   {"jpg", kFileUnknown},       {"a.", kFileUnknown},
        {"dir.jpg/file", kFileUnknown}, {"", kFileUnknown},      {nullptr, kFileUnknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileTypeOfExtension(c.name), c.code) << (c.name ? c.name : "null");
        // A bmp name makes fileTypeOf look inside the file, and these names do not exist, so bmp
        // is checked on real files in the next test.
        if (c.code != kFileBmp) {
            EXPECT_EQ(fileTypeOf(c.name), c.code) << (c.name ? c.name : "null");
        }
    }
}

TEST(FileType, JfifBytesMakeABmpNameAJpegOnlyWhenLookedAt) {
    TempDir dir;
    // A JFIF header under a bmp name.
    dir.write("photo.bmp", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11));
    // A bitmap signature followed by zeros, which keeps the bmp type.
    dir.write("plain.bmp", std::string("BM") + std::string(20, '\0'));
    const std::string photo = dir.file("photo.bmp");
    const std::string plain = dir.file("plain.bmp");
    EXPECT_EQ(fileTypeOf(photo.c_str()), kFileJpg);
    EXPECT_EQ(fileTypeOf(plain.c_str()), kFileBmp);

    auto file = VirtualFile::openDisk(photo.c_str(), true);
    file->seek(0, 0);
    EXPECT_EQ(fileTypeOfOpen(photo.c_str(), *file), kFileJpg);
    EXPECT_EQ(file->tell(), 0) << "the position is put back";

    // The extension alone never opens the file: a missing one is not reported.
    LogCapture log;
    EXPECT_EQ(fileTypeOfExtension(dir.file("missing.bmp").c_str()), kFileBmp);
    EXPECT_TRUE(log.lines().empty()) << log.all();
}
