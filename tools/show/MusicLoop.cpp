/*
 * synthesise renders four two-second chords into one buffer of 4 × 2 × kRate = 176400 mono
 * samples, mixing a pad, an arpeggio and a bass per sample. encodeOgg feeds those samples to
 * libvorbis in chunks and collects the libogg pages into a byte vector. The three header packets
 * are flushed to pages first. After the audio, a zero-length write marks the end of the stream,
 * and pages are drained until the end-of-stream page appears.
 */
#include "tools/show/MusicLoop.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kTwoPi = 6.2831853f;

// note(0) is 220 Hz, note(12) is 440 Hz and note(-12) is 110 Hz.
float note(float semitonesFromA) { return 220.0f * std::pow(2.0f, semitonesFromA / 12.0f); }

}  // namespace

std::vector<float> MusicLoop::synthesise() {
    // Am - F - C - G, two seconds each; semitones above A3.
    const float chords[4][3] = {{0, 3, 7}, {-4, 0, 3}, {3, 7, 10}, {-2, 2, 5}};
    const float bass[4] = {-12, -16, -9, -14};
    constexpr int kChordSamples = 2 * kRate;
    // Integer division gives 2756 samples per step. A 44100-sample chord is therefore steps 0 to
    // 15 plus a four-sample step 16.
    constexpr int kStep = kRate / 8;  // arpeggio notes, eight a second
    std::vector<float> out(static_cast<size_t>(4 * kChordSamples));
    for (int c = 0; c < 4; ++c) {
        for (int i = 0; i < kChordSamples; ++i) {
            const float t = float(i) / float(kRate);
            // global keeps the pad's phase running across chord boundaries, while t restarts at
            // each chord for the swell.
            const float global = float(c * kChordSamples + i) / float(kRate);
            // Pad: the chord, slightly detuned, swelling within the chord.
            float pad = 0.0f;
            for (float s : chords[c]) {
                pad += std::sin(kTwoPi * note(s) * global) + 0.5f * std::sin(kTwoPi * note(s) * 1.003f * global);
            }
            // With a four-second period, a two-second chord sees half a cycle: 0.6, rising to 1.0
            // at t = 1 and back to 0.6.
            const float swell = 0.6f + 0.4f * std::sin(kTwoPi * t / 4.0f);
            // Arpeggio: chord notes an octave up, each plucked.
            const int step = i / kStep;
            const float local = float(i % kStep) / float(kRate);
            // step % 3 walks the chord's notes, and every fourth step goes up another octave. Step
            // 3, for example, plays chords[c][0] + 24.
            const float arpNote = note(chords[c][step % 3] + 12.0f + (step % 4 == 3 ? 12.0f : 0.0f));
            const float arp = std::exp(-9.0f * local) * std::sin(kTwoPi * arpNote * local);
            // Bass on every half second.
            const float beat = float(i % (kRate / 2)) / float(kRate);
            const float bassTone = std::exp(-3.0f * beat) * std::sin(kTwoPi * note(bass[c]) * beat);
            // Fade the seams of the chord in and out a little to avoid clicks.
            const float edge = std::fmin(1.0f, std::fmin(float(i), float(kChordSamples - i)) / 200.0f);
            const float v = 0.06f * pad * swell + 0.22f * arp + 0.3f * bassTone;
            out[static_cast<size_t>(c * kChordSamples + i)] = v * (0.85f + 0.15f * edge);
        }
    }
    return out;
}

std::vector<uint8_t> MusicLoop::encodeOgg(const std::vector<float>& samples, float quality) {
    std::vector<uint8_t> bytes;
    vorbis_info info;
    vorbis_info_init(&info);
    // One channel at kRate with VBR quality; on refusal, only info has been set up, so it alone is
    // cleared.
    if (vorbis_encode_init_vbr(&info, 1, kRate, quality) != 0) {
        vorbis_info_clear(&info);
        return bytes;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "TITLE", "Halvorine sample show loop");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x48564C31);  // fixed serial: the same bytes every run
    const auto append = [&bytes](const ogg_page& page) {
        bytes.insert(bytes.end(), page.header, page.header + page.header_len);
        bytes.insert(bytes.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) append(page);

    constexpr size_t kChunk = 1024;
    bool ended = false;
    // Each pass writes up to 1024 samples. 176400 samples take 173 passes (the last of 272), and
    // the 174th has n = 0.
    for (size_t done = 0; !ended;) {
        const size_t n = std::min(kChunk, samples.size() - done);
        if (n == 0) {
            // A zero-length write tells the encoder the input has ended, so the final blocks and
            // the end-of-stream page follow.
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            // Only channel 0 is filled because the encoder was set up for mono.
            std::memcpy(buffer[0], samples.data() + done, n * sizeof(float));
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            done += n;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    append(page);
                    if (ogg_page_eos(&page)) ended = true;
                }
            }
        }
        // After the end-of-input pass everything has been drained, so the loop stops even if no
        // end-of-stream page was seen.
        if (n == 0) ended = true;
    }
    while (ogg_stream_flush(&stream, &page) != 0) append(page);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return bytes;
}
