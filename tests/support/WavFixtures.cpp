/*
 * Builds and parses 16-bit PCM WAV bytes with little-endian helpers. makeWavBytes writes a 44-byte
 * header (RIFF, a 16-byte fmt chunk, the data chunk header) and then the samples. readWav walks
 * the chunks from byte 12, takes the format from fmt and the samples from data. firstLoudFrame
 * scans what readWav parsed.
 */
#include "support/WavFixtures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

void put16(std::string& b, uint32_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
uint32_t get16(const std::string& b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}
uint32_t get32(const std::string& b, size_t at) { return get16(b, at) | get16(b, at + 2) << 16; }

}  // namespace

std::string makeWavBytes(int rate, int channels, const std::vector<int16_t>& samples) {
    const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    std::string b = "RIFF";
    // 36 counts the header bytes after this field other than the data: 4 for WAVE, 24 for the fmt
    // chunk and 8 for the data chunk header.
    put32(b, 36 + data);
    b += "WAVEfmt ";
    put32(b, 16);
    put16(b, 1);
    put16(b, static_cast<uint32_t>(channels));
    put32(b, static_cast<uint32_t>(rate));
    put32(b, static_cast<uint32_t>(rate * channels * 2));
    put16(b, static_cast<uint32_t>(channels * 2));
    put16(b, 16);
    b += "data";
    put32(b, data);
    for (int16_t s : samples) put16(b, static_cast<uint16_t>(s));
    return b;
}

WavContents readWav(const std::string& b) {
    WavContents w;
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return w;
    w.riffSize = get32(b, 4);
    bool haveFormat = false;
    size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::string id = b.substr(at, 4);
        const uint32_t size = get32(b, at + 4);
        at += 8;
        if (id == "fmt " && size >= 16 && at + 16 <= b.size()) {
            // Valid only for format tag 1 with 16 bits per sample; a later fmt chunk overrides an
            // earlier one.
            haveFormat = get16(b, at) == 1 && get16(b, at + 14) == 16;
            w.channels = static_cast<int>(get16(b, at + 2));
            w.rate = static_cast<int>(get32(b, at + 4));
        } else if (id == "data") {
            w.dataSize = size;
            w.bytesAfterHeader = b.size() - at;
            // A data size larger than the file is clipped: with size 1000 and 601 bytes present,
            // 300 samples are read and the odd byte is dropped.
            const size_t bytes = std::min<size_t>(size, b.size() - at);
            w.samples.resize(bytes / 2);
            for (size_t i = 0; i < w.samples.size(); ++i) w.samples[i] = static_cast<int16_t>(get16(b, at + 2 * i));
            w.valid = haveFormat;
            return w;
        }
        // Chunks are padded to even length, so a 7-byte chunk advances 8 bytes.
        at += size + (size & 1);
    }
    return w;
}

long firstLoudFrame(const WavContents& wav, int threshold, size_t from) {
    const size_t channels = static_cast<size_t>(wav.channels > 0 ? wav.channels : 1);
    // Starts at frame from × channels and divides back, so with two channels a loud sample at
    // index 9 is frame 4.
    for (size_t i = from * channels; i < wav.samples.size(); ++i) {
        if (std::abs(wav.samples[i]) > threshold) return static_cast<long>(i / channels);
    }
    return -1;
}
