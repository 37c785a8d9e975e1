// MusicLoop: the sample show's music, an eight-second loop of four chords
// (a soft pad, an arpeggio and a bass) synthesised in code and encoded as
// Ogg Vorbis, mono at 22050 Hz. The encoder's stream serial number is fixed,
// so every run gives the same bytes.
#pragma once

#include <cstdint>
#include <vector>

class MusicLoop {
public:
    static constexpr int kRate = 22050;
    static std::vector<float> synthesise();
    // Empty when the encoder refuses.
    static std::vector<uint8_t> encodeOgg(const std::vector<float>& samples, float quality);
};
