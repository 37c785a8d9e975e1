/*
 * Turns a running total of frame times into sample frames and appends them to the WAV writer,
 * block by block. addTime works out how many frames the timeline now owes, fillBlock copies music
 * from the cursor (wrapping or stopping at its end) and pads with silence, and emit hands each
 * block to the writer. setMusic, playFrom and clearMusic only move the cursor and the playing flag
 * that fillBlock reads.
 */
#include "platform/AudioCapture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

AudioCapture::AudioCapture() : block(static_cast<size_t>(kBlockFrames) * kChannels) {}

bool AudioCapture::openWav(const char* path) { return wav.open(path, kRate, kChannels); }

void AudioCapture::finish() { wav.close(); }

void AudioCapture::setMusic(std::vector<int16_t> samples, bool loopMusic) {
    music = std::move(samples);
    // An odd trailing sample is cut, so musicFrameCount times kChannels equals the vector's size.
    music.resize(static_cast<size_t>(musicFrameCount()) * kChannels);  // whole frames only
    loop = loopMusic;
    playing = false;
    cursor = 0;
}

void AudioCapture::playFrom(int64_t frame) {
    const int64_t length = musicFrameCount();
    if (frame < 0) frame = 0;
    // For example, with length 1000 a looping music asked for frame 2500 starts at 500; without a
    // loop playing stays false.
    if (length > 0 && frame >= length && loop) frame %= length;
    cursor = frame;
    playing = length > 0 && frame < length;
}

void AudioCapture::clearMusic() {
    music.clear();
    music.shrink_to_fit();
    playing = false;
    cursor = 0;
}

void AudioCapture::addTime(float frameMs) {
    if (frameMs > 0.0f) elapsedMs += frameMs;
    // The target comes from the whole sum, not from each turn: with 1 ms turns the first three end
    // at 44, 88 and 132 frames (44.1, 88.2 and 132.3 rounded), so fractions never pile up.
    const int64_t target = std::llround(elapsedMs * kRate / 1000.0L);
    while (rendered < target) {
        const int frames = static_cast<int>(std::min<int64_t>(target - rendered, kBlockFrames));
        fillBlock(frames);
        emit(frames);
        rendered += frames;
    }
    if (rendered - flushedAt >= kFlushFrames) {
        wav.flush();
        flushedAt = rendered;
    }
}

void AudioCapture::fillBlock(int frames) {
    int16_t* out = block.data();
    const int64_t length = musicFrameCount();
    int done = 0;
    while (done < frames && playing) {
        const int n = static_cast<int>(std::min<int64_t>(frames - done, length - cursor));
        std::memcpy(out + static_cast<size_t>(done) * kChannels, music.data() + cursor * kChannels,
                    static_cast<size_t>(n) * kChannels * sizeof(int16_t));
        done += n;
        cursor += n;
        if (cursor >= length) {
            cursor = 0;
            playing = loop;
        }
    }
    // Whatever the music did not cover, all of it when nothing plays, is zeroed so earlier block
    // contents never reach the file.
    std::fill(out + static_cast<size_t>(done) * kChannels, out + static_cast<size_t>(frames) * kChannels, 0);
}

void AudioCapture::emit(int frames) {
    wav.write(block.data(), static_cast<size_t>(frames));
}
