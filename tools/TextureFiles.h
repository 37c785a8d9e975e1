// Texture pictures for converted models: decoding of the image files models
// name (PNG, and the BMP, TGA and JPEG the engine reads), resizing to the
// power-of-two sides textures need, and encoding as TGA or JPEG. Pictures are
// in the readers' red, green, blue, alpha byte order (rgbaOrder 1). Problems
// are logged; failures return an empty picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "render/Picture.h"

// Decodes data by its leading bytes (PNG, BMP, JPEG), else as TGA; name is
// for the log.
Picture decodePicture(const uint8_t* data, size_t size, const std::string& name);
// True when a pixel is not fully opaque (only when the picture has alpha).
bool usesAlpha(const Picture& picture);
// The nearest power of two to side (at least 1, at most maxSide).
int powerOfTwoSide(int side, int maxSide);
// picture resampled (bilinear, area-averaged when shrinking) to width × height.
Picture resizePicture(const Picture& picture, int width, int height);
// A TGA file: 32 bits with the picture's alpha when alpha, else 24 bits.
std::vector<uint8_t> encodeTga(const Picture& picture, bool alpha);
std::vector<uint8_t> encodeJpeg(const Picture& picture, int quality);
