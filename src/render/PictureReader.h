// Picture readers: BMP (8, 16, 24 bits), TGA (true colour and colour-mapped,
// raw or run-length), JPEG, and FAN containers, which string several images of
// one type together. Each reader starts at the current position of the open
// file and works relative to it, so the same readers serve plain files and FAN
// frames.
//
// rgbaOrder 1: a pixel's bytes in memory are red, green, blue, alpha (the order
// GL uploads); 0: blue, green, red, alpha. Sources without alpha put 0 in the
// alpha byte, except 8-bit BMP in order 0, which keeps the palette entry's
// fourth byte.
//
// maxSide: the largest side the caller can use (a texture 4096, the asset tool
// Picture::kMaxSide). A picture with a larger side, or larger than
// Picture::isAcceptableSize allows, is refused from its header, before
// anything is allocated or decoded, with a line saying its size and the limit.
//
// Failure contract: every header field is checked before use. A malformed file
// logs txt_WrongPictureFormat or txt_WrongPictureDepth with its name and gives an
// empty Picture; nothing is allocated. Every Picture a reader returns has
// width, height >= 1 and every pixel written. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/Picture.h"

class VirtualFile;

// The FAN container header: frame count, rate and the image type of the frames.
struct AnimationInfo {
    static constexpr int kMaxFrames = 1024;

    int frameCount = 0;  // 1 to kMaxFrames for a readable container, else 0
    int frameRate = 0;   // frames per second, as stored
    int imageType = 0;   // 1 BMP, 2 TGA, 3 JPG
    int64_t tableOffset = 0;  // absolute file offset of the frame-offset table
};

// Logs the language text id with the picture's name and gives the empty
// picture a refused file reads as.
Picture refusePicture(const char* id, const char* name);
// True when a width × height picture is acceptable and no side exceeds maxSide.
bool isReadableSize(int64_t width, int64_t height, int maxSide);
// Writes why a size is not readable into reason ("size 9000 x 20 ...").
void describeSizeRefusal(char* reason, size_t capacity, int64_t width, int64_t height, int maxSide);
// Logs describeSizeRefusal's line for the picture, then refuses it with
// txt_WrongPictureFormat.
Picture refuseSize(const char* name, int64_t width, int64_t height, int maxSide);

Picture readBmp(VirtualFile& file, int rgbaOrder, int maxSide);
Picture readTga(VirtualFile& file, int rgbaOrder, int maxSide);
Picture readJpeg(VirtualFile& file, int rgbaOrder, int maxSide);
// Reads with the reader of a file type code (1 BMP, 2 TGA, 3 JPG); any other
// code gives an empty Picture without a message.
Picture readPictureOfType(VirtualFile& file, int type, int rgbaOrder, int maxSide);

// Finds the FAN header in file (searched from its first byte) and checks it:
// 1 to kMaxFrames frames, a known image type and the offset table inside the
// file. Logs txt_WrongPictureFormat and returns false otherwise.
bool readAnimationHeader(VirtualFile& file, AnimationInfo& info);
// Reads frame (0 to frameCount - 1) of a container whose header was read;
// a frame outside the table, or an offset outside the file, is refused.
Picture readAnimationFrame(VirtualFile& file, const AnimationInfo& info, int frame, int rgbaOrder, int maxSide);

// Opens name through the Archive and reads it by its file type code (the file
// is opened once, also for the JPEG test of a ".bmp"). A file that cannot be
// opened fails silently (the open has reported it).
Picture loadPicture(const char* name, int rgbaOrder, int maxSide);
// By the extension alone; nothing is opened.
bool isAnimation(const char* name);
// Frame count and rate of a FAN container; both 0 when it cannot be opened or read.
AnimationInfo readAnimationInfo(const char* name);
Picture loadAnimationFrame(const char* name, int rgbaOrder, int frame, int maxSide);
