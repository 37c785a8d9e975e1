// WavFixtures: 16-bit PCM WAV files for sound tests: makeWavBytes builds one
// from samples; readWav parses one as a player would (the header's sizes
// against the bytes there are).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WavContents {
    bool valid = false;        // RIFF/WAVE, a 16-bit PCM fmt chunk, a data chunk
    int rate = 0;
    int channels = 0;
    uint32_t riffSize = 0;     // the header's RIFF size
    uint32_t dataSize = 0;     // the header's data size
    size_t bytesAfterHeader = 0;
    std::vector<int16_t> samples;  // interleaved, as many as dataSize says and the file holds
    size_t frameCount() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
};

std::string makeWavBytes(int rate, int channels, const std::vector<int16_t>& samples);
WavContents readWav(const std::string& bytes);
// The first sample frame from `from` with a sample above threshold in size, or -1.
long firstLoudFrame(const WavContents& wav, int threshold, size_t from = 0);
