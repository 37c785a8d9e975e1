// BmpWriter: the uncompressed 24-bit BMP layout the engine writes for
// screenshots and captured frames: a 54-byte header, then rows bottom-up, each
// blue, green, red bytes padded to a multiple of 4. Stateless; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

class OutputFile;

class BmpWriter {
public:
    // Bytes per stored row, padding included.
    static size_t rowStride(int width);
    // Writes the file and information headers of a width x height image.
    static void writeHeader(OutputFile& out, int width, int height);
    // Writes a whole file from 4-byte pixels given top row first: red, green,
    // blue, alpha bytes when rgbaOrder is 1, else blue, green, red, alpha.
    // Alpha is dropped. False (nothing logged) when the file cannot be
    // written or the size is not positive.
    static bool writeTopFirst(const char* name, const uint8_t* pixels, int width, int height, int rgbaOrder);
};
