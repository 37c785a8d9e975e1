/*
 * Helpers for tests that compare the frames a capture run wrote, by file name and whole-file
 * contents.
 */
#include "support/CapturedFrames.h"

#include <cstdio>
#include <fstream>
#include <iterator>

std::string capturedFrameName(const std::string& dir, int index) {
    char name[32];
    // Zero-padded to five digits: index 7 gives "/frame00007.bmp".
    std::snprintf(name, sizeof name, "/frame%05d.bmp", index);
    return dir + name;
}

std::string readWholeFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    // A file that cannot be opened gives an empty stream and so "".
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
