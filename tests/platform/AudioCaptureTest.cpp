/*
 * These tests cover AudioCapture, which turns elapsed time into 16-bit stereo frames at kRate and
 * writes them to a WAV file. Each test opens a file, may set and start music, advances time with
 * addTime, and calls finish. It then reads the file back. Frame counts are checked against the
 * rounded total time, music placement is checked by reading a ramp back, and the header is checked
 * while the file is still being written.
 */
#include "platform/AudioCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/WavFixtures.h"

namespace {

constexpr int kRate = AudioCapture::kRate;

// A stereo ramp: frame i holds i on the left and -i on the right.
std::vector<int16_t> ramp(int frames) {
    // Left is i and right is -i, so each read-back sample shows which music frame played and
    // whether both channels carry it.
    std::vector<int16_t> s;
    for (int i = 0; i < frames; ++i) {
        s.push_back(static_cast<int16_t>(i));
        s.push_back(static_cast<int16_t>(-i));
    }
    return s;
}

// The left samples of frames [from, from + count) of a capture's WAV.
std::vector<int> leftSamples(const WavContents& wav, size_t from, size_t count) {
    std::vector<int> out;
    // Frame f's left sample sits at 2f in the interleaved data. A short file yields a shorter
    // vector rather than a read past the end.
    for (size_t f = from; f < from + count && 2 * f < wav.samples.size(); ++f) out.push_back(wav.samples[2 * f]);
    return out;
}

// For example, run(95, 5) gives 95, 96, 97, 98, 99.
std::vector<int> run(int from, int count) {
    std::vector<int> out;
    for (int i = from; i < from + count; ++i) out.push_back(i);
    return out;
}

}  // namespace

TEST(AudioCapture, EachFrameAddsTheSamplesOfItsTimeWithoutDrift) {
    struct Case {
        float frameMs;
        int frames;
    };
    // 40 ms is 1764 samples; the others are not whole numbers of samples.
    const Case cases[] = {{40.0f, 50}, {33.333f, 91}, {16.6667f, 181}, {10.01f, 7}, {0.0f, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameMs);
        TempDir dir;
        const std::string path = dir.file("audio.wav");
        {
            AudioCapture capture;
            ASSERT_TRUE(capture.openWav(path.c_str()));
            for (int n = 1; n <= c.frames; ++n) {
                capture.addTime(c.frameMs);
                // The count comes from the total time, so rounding cannot pile up. After 91 frames
                // of 33.333 ms, 91 × 33.333 × 44.1 gives 133769, while 1470 per frame would give
                // 133770.
                const auto expected = std::llround(static_cast<double>(n) * c.frameMs * kRate / 1000.0);
                ASSERT_EQ(capture.renderedFrameCount(), expected) << "after frame " << n;
            }
            capture.finish();
        }
        const WavContents wav = readWav(dir.read("audio.wav"));
        ASSERT_TRUE(wav.valid);
        EXPECT_EQ(wav.rate, kRate);
        EXPECT_EQ(wav.channels, 2);
        // Each frame takes 4 bytes (two 16-bit channels), and the RIFF size counts 36 more header
        // bytes.
        const size_t frames = static_cast<size_t>(std::llround(c.frames * static_cast<double>(c.frameMs) * kRate / 1000));
        EXPECT_EQ(wav.dataSize, frames * 4);
        EXPECT_EQ(wav.riffSize, 36 + frames * 4);
        EXPECT_EQ(wav.bytesAfterHeader, frames * 4);
        // No music: silence.
        EXPECT_EQ(firstLoudFrame(wav, 0), -1);
    }
}

TEST(AudioCapture, MusicPlaysFromItsPositionLoopsOrEndsAndStops) {
    struct Case {
        const char* what;
        bool loop;
        long playFrom;
        std::vector<int> left;  // the first 12 frames after 1 ms (44 frames) of silence
    };
    // Frames 0-43 are silence (before play); then 12 frames are read back.
    std::vector<int> wrapped = run(95, 5);
    // With a 100-frame ramp, playing from 95 loops through 95..99 and then 0..6.
    for (int v : run(0, 7)) wrapped.push_back(v);
    std::vector<int> ended = run(95, 5);
    // Without looping, the music ends after frame 99 and zeros follow.
    ended.resize(12, 0);
    const Case cases[] = {
        {"from the start", true, 0, run(0, 12)},
        {"wraps round a looping music", true, 95, wrapped},
        {"silent past the end", false, 95, ended},
        {"a looping music far past its end", true, 1000 + 95, wrapped},
        {"started past its end", false, 100, std::vector<int>(12, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        AudioCapture capture;
        ASSERT_TRUE(capture.openWav(dir.file("audio.wav").c_str()));
        capture.setMusic(ramp(100), c.loop);
        // Both steps are rounded from the total time: 44.1 gives 44 frames, and 88.2 gives 88.
        capture.addTime(1.0f);  // 44.1 -> 44 frames
        capture.playFrom(c.playFrom);
        capture.addTime(1.0f);  // to 88
        capture.finish();
        const WavContents wav = readWav(dir.read("audio.wav"));
        ASSERT_EQ(wav.frameCount(), 88u);
        EXPECT_EQ(leftSamples(wav, 0, 44), std::vector<int>(44, 0));
        EXPECT_EQ(leftSamples(wav, 44, 12), c.left);
        // A zero sample says nothing about the sign, so the right channel is only checked when the
        // left is nonzero.
        if (c.left[1] != 0) {
            EXPECT_EQ(wav.samples[2 * 45 + 1], -c.left[1]);  // both channels
        }
    }

    // Dropping the music silences the rest.
    TempDir dir;
    AudioCapture capture;
    ASSERT_TRUE(capture.openWav(dir.file("audio.wav").c_str()));
    capture.setMusic(ramp(10000), false);
    capture.playFrom(0);
    capture.addTime(1.0f);
    capture.clearMusic();
    EXPECT_FALSE(capture.isPlaying());
    capture.addTime(1.0f);
    capture.finish();
    const WavContents wav = readWav(dir.read("audio.wav"));
    // Frames 40..43 still hold the ramp, which shows the music played before clearMusic.
    EXPECT_EQ(leftSamples(wav, 40, 4), run(40, 4));
    EXPECT_EQ(firstLoudFrame(wav, 0, 44), -1);
}

TEST(AudioCapture, FileStaysValidWhileWrittenAndFailuresAreLogged) {
    LogCapture log;
    TempDir dir;
    AudioCapture capture;
    ASSERT_TRUE(capture.openWav(dir.file("audio.wav").c_str()));
    capture.setMusic(ramp(1000), true);
    capture.playFrom(0);
    // 1.5 s in 40 ms frames: the header was rewritten at the first second.
    for (int n = 0; n < 38; ++n) capture.addTime(40.0f);
    const WavContents cut = readWav(dir.read("audio.wav"));
    ASSERT_TRUE(cut.valid);
    EXPECT_GE(cut.dataSize, static_cast<uint32_t>(kRate * 4));
    EXPECT_LE(cut.dataSize, cut.bytesAfterHeader);
    EXPECT_EQ(cut.riffSize, 36 + cut.dataSize);
    // The 1000-frame loop wraps from frame 999 back to 0.
    EXPECT_EQ(leftSamples(cut, 999, 3), (std::vector<int>{999, 0, 1}));

    AudioCapture nowhere;
    EXPECT_FALSE(nowhere.openWav(dir.file("no/such/dir/audio.wav").c_str()));
    EXPECT_TRUE(log.contains("Sound file " + dir.file("no/such/dir/audio.wav") + " cannot be made")) << log.all();
    nowhere.addTime(40.0f);  // without a file the samples only count
    // 40 ms at 44.1 frames per millisecond gives 1764.
    EXPECT_EQ(nowhere.renderedFrameCount(), 1764);
}
