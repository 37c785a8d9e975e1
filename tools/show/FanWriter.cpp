/*
 * Serialises FAN animations and reads or writes whole files as byte vectors. build lays out a
 * 16-byte header and an offset table, all 32-bit little-endian words, followed by the frame files
 * unchanged. write saves that buffer through writeFile.
 */
#include "tools/show/FanWriter.h"

#include <cstdio>

std::vector<uint8_t> FanWriter::build(const std::vector<std::vector<uint8_t>>& frames, int framesPerSecond,
                                      int pictureType) {
    std::vector<uint8_t> out = {'F', 'A', 'N', 'I'};
    // Writes the low byte first, whatever the host byte order.
    const auto i32 = [&out](uint32_t v) {
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    i32(static_cast<uint32_t>(frames.size()));
    i32(static_cast<uint32_t>(framesPerSecond));
    i32(static_cast<uint32_t>(pictureType));
    // The first frame follows the 4-byte tag, three header words and one offset word per frame, so
    // with 3 frames it starts at 16 + 12 = 28.
    size_t offset = 16 + 4 * frames.size();
    for (const auto& frame : frames) {
        i32(static_cast<uint32_t>(offset));
        offset += frame.size();
    }
    for (const auto& frame : frames) out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

bool FanWriter::write(const std::string& path, const std::vector<std::vector<uint8_t>>& frames, int framesPerSecond,
                      int pictureType) {
    return writeFile(path, build(frames, framesPerSecond, pictureType));
}

bool FanWriter::writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose runs even after a short write, and its failure also counts, since buffered bytes may
    // only fail to reach the file at that point.
    return std::fclose(file) == 0 && ok;
}

std::vector<uint8_t> FanWriter::readFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    return bytes;
}
