// FanWriter: writes FAN animations, the engine's container of pictures that
// play as one texture: "FANI", the frame count, the frame rate and the
// picture type of every frame (1 BMP, 2 TGA, 3 JPG), then one absolute file
// offset per frame, then the frames' files one after the other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class FanWriter {
public:
    static std::vector<uint8_t> build(const std::vector<std::vector<uint8_t>>& frames, int framesPerSecond,
                                      int pictureType);
    static bool write(const std::string& path, const std::vector<std::vector<uint8_t>>& frames,
                      int framesPerSecond, int pictureType);
    // Whole files, for the show's other outputs too.
    static bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
    static std::vector<uint8_t> readFile(const std::string& path);
};
