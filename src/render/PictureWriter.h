// The picture writer: 24-bit BMP files for screenshots, captured frames and
// the asset tool. Main thread (or any one thread at a time).
#pragma once

#include <cstdint>

// Writes pixels (width × height words in rgbaOrder as the readers define it,
// top row first, or bottom row first when bottomUp) as an uncompressed 24-bit
// BMP with a 40-byte information header; logs txt_SaveBMP,filename. Returns
// false, after logging, when the size is not acceptable or the file cannot be
// created or written (errno then holds the system's reason).
bool writeBmp(const char* name, const uint32_t* pixels, int width, int height, int rgbaOrder,
              bool bottomUp = false);
