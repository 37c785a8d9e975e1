#include "platform/MusicPlayer.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/AudioCapture.h"
#include "platform/VirtualFileRWops.h"
#include "resources/Archive.h"
#include "support/ArchiveBytes.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/WavFixtures.h"

namespace {

constexpr int kRate = 44100;

void put16(std::vector<uint8_t>& b, int v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, static_cast<int>(v & 0xFFFF));
    put16(b, static_cast<int>(v >> 16));
}
void putBig16(std::vector<uint8_t>& b, size_t at, int v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

// A 16-bit mono WAV: silence for leadSeconds, then a 440 Hz tone for toneSeconds.
std::vector<uint8_t> makeWav(double leadSeconds, double toneSeconds) {
    const int lead = static_cast<int>(leadSeconds * kRate);
    const int frames = lead + static_cast<int>(toneSeconds * kRate);
    std::vector<uint8_t> b;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put32(b, 36 + frames * 2);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(b, 16);
    put16(b, 1);  // PCM
    put16(b, 1);  // mono
    put32(b, kRate);
    put32(b, kRate * 2);
    put16(b, 2);
    put16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, frames * 2);
    for (int i = 0; i < frames; ++i) {
        put16(b, i < lead ? 0 : static_cast<int>(12000 * std::sin(2 * M_PI * 440.0 * i / kRate)));
    }
    return b;
}

// A four-channel module ("M.K.") of one pattern: a looped square-wave sample
// struck on the first row, so the song sounds all the time.
std::vector<uint8_t> makeMod() {
    constexpr int kSampleBytes = 64;
    std::vector<uint8_t> b(1084 + 1024 + kSampleBytes, 0);
    std::snprintf(reinterpret_cast<char*>(b.data()), 20, "test song");
    const size_t sample1 = 20;
    std::snprintf(reinterpret_cast<char*>(&b[sample1]), 22, "square");
    putBig16(b, sample1 + 22, kSampleBytes / 2);  // length in words
    b[sample1 + 25] = 64;                          // volume
    putBig16(b, sample1 + 26, 0);                  // loop start
    putBig16(b, sample1 + 28, kSampleBytes / 2);   // loop length
    for (int s = 1; s < 31; ++s) putBig16(b, 20 + 30 * s + 28, 1);  // unused: no loop
    b[950] = 1;    // song length
    b[951] = 127;
    b[952] = 0;    // order 0: pattern 0
    std::memcpy(&b[1080], "M.K.", 4);
    const int period = 428;
    b[1084] = static_cast<uint8_t>(((1 & 0xF0)) | ((period >> 8) & 0x0F));
    b[1085] = static_cast<uint8_t>(period & 0xFF);
    b[1086] = static_cast<uint8_t>((1 & 0x0F) << 4);
    for (int i = 0; i < kSampleBytes; ++i) b[1084 + 1024 + i] = static_cast<uint8_t>(i < kSampleBytes / 2 ? 100 : -100);
    return b;
}

long fileSize(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// Music tests write their fixtures into a fresh directory and send the
// mixer's output into a file there through SDL's disk audio driver (a few
// times faster than real time).
class MusicPlayerTest : public ::testing::Test {
protected:
    static constexpr int kFrameBytes = 4;  // 16-bit stereo

    MusicPlayerTest() {
        output = temp.file("out.raw");
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        ::setenv("SDL_DISKAUDIODELAY", "10", 1);
        g_archive = &archive;
    }
    ~MusicPlayerTest() override {
        g_archive = nullptr;
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    std::string write(const char* name, const std::vector<uint8_t>& bytes) {
        temp.write(name, std::string(bytes.begin(), bytes.end()));
        return temp.file(name);
    }

    // Plays the player and lets the mixer write `seconds` of output after the
    // start; returns the output byte offset at which play() was called.
    long playFor(MusicPlayer& player, double seconds) {
        int frequency = 0, channels = 0;
        Uint16 format = 0;
        EXPECT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 1);
        EXPECT_EQ(frequency, kRate);
        EXPECT_EQ(format, AUDIO_S16LSB);
        EXPECT_EQ(channels, 2);
        const long start = fileSize(output);
        player.play();
        waitForOutput(start, seconds);
        return start;
    }

    // Lets the mixer write `seconds` of output after the byte offset start.
    void waitForOutput(long start, double seconds) const {
        const long wanted = start + static_cast<long>(seconds * kRate) * kFrameBytes;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (fileSize(output) < wanted && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_GE(fileSize(output), wanted) << "the mixer stopped writing";
    }

    // Seconds of output with an audible sample in [from, from + seconds).
    double soundingSeconds(long from, double seconds) const {
        std::vector<int16_t> samples(static_cast<size_t>(seconds * kRate) * 2);
        FILE* f = std::fopen(output.c_str(), "rb");
        if (!f) return 0.0;
        std::fseek(f, from, SEEK_SET);
        const size_t got = std::fread(samples.data(), sizeof(int16_t), samples.size(), f);
        std::fclose(f);
        int frames = 0;
        for (size_t i = 0; i + 1 < got; i += 2) frames += std::abs(samples[i]) > 64 || std::abs(samples[i + 1]) > 64;
        return static_cast<double>(frames) / kRate;
    }

    TempDir temp;
    LogCapture log;
    Archive archive;
    std::string output;
};

TEST_F(MusicPlayerTest, SongsAndStreamsReallySound) {
    struct Case {
        const char* name;
        bool song;
    };
    const Case cases[] = {{"tone.wav", false}, {"TONE.WAV", false}, {"song.mod", true}, {"song.XM", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.name, c.song ? makeMod() : makeWav(0.0, 2.0));
        long start = 0;
        {
            MusicPlayer player(path.c_str(), 0.0f, true);
            ASSERT_TRUE(player.isInitialised()) << log.all();
            EXPECT_EQ(player.hasSong(), c.song) << log.all();
            EXPECT_EQ(player.hasStream(), !c.song) << log.all();
            start = playFor(player, 0.6);
            EXPECT_TRUE(player.isPlaying());
        }
        EXPECT_GT(soundingSeconds(start, 0.6), 0.4);
        EXPECT_EQ(log.count("txt_LoadSound [" + path + "]"), 1);
        EXPECT_FALSE(log.contains("txt_FModError")) << log.all();
        log.clear();
    }
}

TEST_F(MusicPlayerTest, StreamStartsAtTheStartPosition) {
    const std::string path = write("late.wav", makeWav(1.0, 1.0));  // silent for the first second
    for (float startMs : {1000.0f, 0.0f}) {
        SCOPED_TRACE(startMs);
        long start = 0;
        {
            MusicPlayer player(path.c_str(), startMs, false);
            start = playFor(player, 0.5);
        }
        if (startMs > 0) {
            EXPECT_GT(soundingSeconds(start, 0.5), 0.35);
        } else {
            EXPECT_EQ(soundingSeconds(start, 0.5), 0.0);
        }
    }
}

// A paused stream is silent (the show is paused); it goes on when let go,
// and playing from a position lets it go on too.
TEST_F(MusicPlayerTest, PausedMusicIsSilentUntilItGoesOn) {
    const std::string path = write("tone.wav", makeWav(0.0, 5.0));
    MusicPlayer player(path.c_str(), 0.0f, true);
    ASSERT_TRUE(player.isInitialised()) << log.all();
    playFor(player, 0.2);
    for (bool playFrom : {false, true}) {
        SCOPED_TRACE(playFrom ? "playFrom" : "setPaused(false)");
        player.setPaused(true);
        EXPECT_TRUE(player.isPaused());
        // What the mixer had mixed before the pause may still come out first.
        long from = fileSize(output);
        waitForOutput(from, 0.1);
        from = fileSize(output);
        waitForOutput(from, 0.4);
        EXPECT_LT(soundingSeconds(from, 0.4), 0.05);
        if (playFrom) {
            player.playFrom(1000.0f);
        } else {
            player.setPaused(false);
        }
        EXPECT_FALSE(player.isPaused());
        from = fileSize(output);
        waitForOutput(from, 0.5);
        EXPECT_GT(soundingSeconds(from + static_cast<long>(0.1 * kRate) * kFrameBytes, 0.4), 0.3);
    }
}

TEST_F(MusicPlayerTest, LoopFlagRepeatsTheStream) {
    const std::string path = write("blip.wav", makeWav(0.0, 0.2));
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop);
        long start = 0;
        {
            MusicPlayer player(path.c_str(), 0.0f, loop);
            start = playFor(player, 1.0);
        }
        const double sounding = soundingSeconds(start, 1.0);
        if (loop) {
            EXPECT_GT(sounding, 0.8);
        } else {
            EXPECT_GT(sounding, 0.15);
            EXPECT_LT(sounding, 0.25);
        }
    }
}

TEST_F(MusicPlayerTest, MissingOrDamagedMusicOnlyLogs) {
    std::vector<uint8_t> noise(3000);
    uint32_t seed = 12345;
    for (uint8_t& byte : noise) byte = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    std::vector<uint8_t> cutWav = makeWav(0.0, 1.0);
    cutWav.resize(60);  // the header promises a second of samples
    std::vector<uint8_t> badWav = cutWav;
    badWav[20] = 0x55;  // no known sample encoding
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* logged;  // null: the mixer plays what there is
    };
    const Case cases[] = {
        {"absent.ogg", {}, "txt_FModError [File not found]"},
        {"noise.ogg", noise, "txt_FModError [Error loading file]"},
        {"empty.wav", {std::vector<uint8_t>()}, "txt_FModError [Error loading file]"},
        {"bad.wav", badWav, "txt_FModError [Error loading file]"},
        {"cut.wav", cutWav, nullptr},
        {"noise.wav", noise, "txt_FModError [Error loading file]"},
        {"noise.mp3", noise, "txt_FModError [Error loading file]"},
        {"noise.mod", noise, "txt_FModError [Error loading file]"},
        {"noise.xm", noise, "txt_FModError [Error loading file]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string(c.name) == "absent.ogg" ? temp.file("absent.ogg") : write(c.name, c.bytes);
        {
            MusicPlayer player(path.c_str(), 500.0f, true);
            player.play();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            player.rewind();
            player.rewind();
            if (c.logged) {
                EXPECT_FALSE(player.hasStream() || player.hasSong());
                EXPECT_FALSE(player.isPlaying());
            }
        }
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << log.all();
        }
        // The mixer's reason only follows a failure of the mixer, never empty.
        for (const auto& line : log.lines()) EXPECT_NE(line.text, "SDL_mixer: ") << log.all();
        if (std::string(c.name) == "absent.ogg") {
            EXPECT_FALSE(log.contains("SDL_mixer")) << log.all();
        } else if (c.logged) {
            EXPECT_TRUE(log.contains("SDL_mixer: ")) << log.all();
        }
        log.clear();
    }
}

TEST_F(MusicPlayerTest, MusicPlaysFromTheArchive) {
    ArchiveBytes bytes;
    const std::vector<uint8_t> mod = makeMod();
    const int folder = bytes.addDirectory("music");
    const int song = bytes.addStoredFile("song.mod", std::string(mod.begin(), mod.end()));
    const int damaged = bytes.addFile("damaged.wav", 1 << 20, 4096);  // outside the data area
    bytes.linkChild(folder, song);
    bytes.linkNext(song, damaged);
    const std::string image = bytes.build();
    ASSERT_TRUE(archive.addArchive(VirtualFile::openMemory("music.far", image.data(), image.size()))) << log.all();

    long start = 0;
    {
        MusicPlayer player("music/song.mod", 0.0f, false);
        ASSERT_TRUE(player.hasSong()) << log.all();
        start = playFor(player, 0.5);
    }
    EXPECT_GT(soundingSeconds(start, 0.5), 0.3);

    MusicPlayer broken("music/damaged.wav", 0.0f, false);
    broken.play();
    EXPECT_FALSE(broken.hasStream() || broken.isPlaying());
    EXPECT_TRUE(log.contains("txt_FModError [Error loading file]")) << log.all();
}

TEST_F(MusicPlayerTest, OtherExtensionsGiveASilentPlayerAndOneMessage) {
    const std::string path = write("notes.txt", makeWav(0.0, 0.1));
    MusicPlayer player(path.c_str(), 0.0f, false);
    player.play();
    player.rewind();
    EXPECT_FALSE(player.hasStream() || player.hasSong() || player.isPlaying());
    ASSERT_EQ(log.lines().size(), 1u) << log.all();
    EXPECT_EQ(log.lines()[0].text, "txt_LoadSound [" + path + "]");
}

TEST_F(MusicPlayerTest, MusicKindsNotPlayedHereAreWarnedAbout) {
    for (const char* name : {"tune.s3m", "tune.IT", "tune.mid", "tune.flac", "tune.opus"}) {
        SCOPED_TRACE(name);
        const std::string path = write(name, makeMod());
        MusicPlayer player(path.c_str(), 0.0f, false);
        player.play();
        EXPECT_FALSE(player.hasStream() || player.hasSong() || player.isPlaying());
        EXPECT_TRUE(log.contains("Music " + path + " is of a kind the engine does not play")) << log.all();
        log.clear();
    }
}

TEST_F(MusicPlayerTest, StartPositionPastTheEndWarnsAndPlaysFromTheBeginning) {
    const std::string path = write("short.wav", makeWav(0.0, 0.5));
    for (float startMs : {500.0f, 2000.0f}) {
        SCOPED_TRACE(startMs);
        long start = 0;
        {
            MusicPlayer player(path.c_str(), startMs, false);
            EXPECT_TRUE(log.contains("is not before its end at 0.500 s; it plays from the beginning")) << log.all();
            start = playFor(player, 0.3);
            EXPECT_TRUE(player.isPlaying());
            player.rewind();
        }
        EXPECT_GT(soundingSeconds(start, 0.3), 0.2);
        log.clear();
    }
}

TEST_F(MusicPlayerTest, WithoutAnAudioDeviceTheShowGoesOnSilently) {
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    const std::string path = write("tone.wav", makeWav(0.0, 0.5));
    MusicPlayer player(path.c_str(), 0.0f, true);
    EXPECT_FALSE(player.isInitialised());
    player.play();
    player.rewind();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(log.contains("txt_FModError [Error initializing output device.]")) << log.all();
    EXPECT_TRUE(log.contains("SDL_mixer: ")) << "the reason follows\n" << log.all();
}

// A capturing player decodes the whole file once and moves the capture's
// position as play would move the music; nothing reaches the audio device.
TEST_F(MusicPlayerTest, CaptureDecodesTheMusicAndPlaysNothing) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        float startMs;
        bool loop;
        float offsetMs;
        long toneAt;  // the first sounding frame of the capture, -1 for none
    };
    const std::vector<uint8_t> late = makeWav(0.5, 0.5);  // the tone from 0.5 s to 1 s
    const Case cases[] = {
        {"late.wav", late, 200.0f, false, 100.0f, 8820},  // plays from 0.3 s
        {"late.wav", late, 0.0f, false, 1500.0f, -1},     // ended before the show's start
        {"late.wav", late, 200.0f, true, 1300.0f, 0},     // wraps round to 0.5 s
        {"LATE.WAV", late, 0.0f, true, 0.0f, 22050},
        {"song.mod", makeMod(), 800.0f, false, 900.0f, 0},  // a song starts at its beginning and loops
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " offset " + std::to_string(c.offsetMs));
        const std::string path = write(c.name, c.bytes);
        AudioCapture capture;
        ASSERT_TRUE(capture.openWav(temp.file("capture.wav").c_str()));
        {
            MusicPlayer player(path.c_str(), c.startMs, c.loop, &capture);
            ASSERT_TRUE(player.isInitialised()) << log.all();
            ASSERT_TRUE(player.hasStream() || player.hasSong()) << log.all();
            EXPECT_EQ(player.hasSong(), c.name == std::string("song.mod"));
            if (player.hasStream()) {
                EXPECT_EQ(capture.musicFrameCount(), kRate);
            }
            player.playFrom(c.offsetMs);
            EXPECT_EQ(capture.isPlaying(), c.toneAt >= 0);
            capture.addTime(1000.0f);
        }
        EXPECT_FALSE(capture.isPlaying()) << "deleting the player stops the music";
        capture.addTime(1000.0f);
        capture.finish();
        const WavContents wav = readWav(temp.read("capture.wav"));
        ASSERT_EQ(wav.frameCount(), 2u * kRate);
        const long toneAt = firstLoudFrame(wav, 64);
        if (c.toneAt < 0) {
            EXPECT_EQ(toneAt, -1);
        } else {
            EXPECT_NEAR(toneAt, c.toneAt, 1);
            EXPECT_EQ(firstLoudFrame(wav, 64, kRate), -1);
        }
        EXPECT_EQ(fileSize(output), 0) << "the audio device played";
        EXPECT_FALSE(log.contains("txt_FModError")) << log.all();
        log.clear();
    }

    // Music the mixer cannot decode is logged as when playing it.
    AudioCapture capture;
    std::vector<uint8_t> noise(3000, 0x5A);
    MusicPlayer broken(write("noise.ogg", noise).c_str(), 0.0f, true, &capture);
    broken.play();
    EXPECT_FALSE(broken.hasStream() || capture.isPlaying());
    EXPECT_TRUE(log.contains("txt_FModError [Error loading file]")) << log.all();
}

// A rewritten music file is taken where the music stands: while capturing
// at the capture's sample, so the WAV stays in step; a file the mixer
// refuses keeps the old music playing.
TEST_F(MusicPlayerTest, ReloadGoesOnWhereTheMusicStands) {
    const std::string path = write("theme.wav", makeWav(0.0, 2.0));  // a tone from the start
    AudioCapture capture;
    ASSERT_TRUE(capture.openWav(temp.file("capture.wav").c_str()));
    {
        MusicPlayer player(path.c_str(), 0.0f, false, &capture);
        player.playFrom(0.0f);
        capture.addTime(500.0f);
        // Refused: the old tone plays on.
        write("theme.wav", std::vector<uint8_t>(3000, 0x5A));
        log.clear();
        EXPECT_FALSE(player.reload(9999.0f));
        EXPECT_TRUE(log.contains("theme.wav")) << log.all();
        EXPECT_TRUE(capture.isPlaying());
        EXPECT_EQ(capture.musicPosition(), kRate / 2);
        capture.addTime(250.0f);
        // Silence until 1 s, then the tone: taken at 0.75 s, it sounds from 1 s on.
        write("theme.wav", makeWav(1.0, 1.0));
        EXPECT_TRUE(player.reload(9999.0f)) << log.all();
        EXPECT_TRUE(capture.isPlaying());
        capture.addTime(750.0f);
    }
    capture.finish();
    const WavContents wav = readWav(temp.read("capture.wav"));
    ASSERT_EQ(wav.frameCount(), 3u * kRate / 2);
    EXPECT_NEAR(firstLoudFrame(wav, 64), 0, 2);
    const long quietFrom = kRate * 3 / 4 + 10;
    EXPECT_NEAR(firstLoudFrame(wav, 64, static_cast<size_t>(quietFrom)), kRate, 1);

    // Played through the device: a refused file keeps the stream playing, a good one plays on.
    MusicPlayer played(write("played.wav", makeWav(0.0, 2.0)).c_str(), 0.0f, true);
    playFor(played, 0.1);
    write("played.wav", std::vector<uint8_t>(3000, 0x5A));
    EXPECT_FALSE(played.reload(100.0f));
    EXPECT_TRUE(played.hasStream() && played.isPlaying());
    write("played.wav", makeWav(0.0, 1.0));
    EXPECT_TRUE(played.reload(100.0f)) << log.all();
    EXPECT_TRUE(played.hasStream() && played.isPlaying());
}

// The error texts are checked where they are used: each failure above logs
// its own reason (device, missing file, damaged file).
TEST(MusicPlayerMixer, OnlyTheBuiltMajorVersionFromItsMinorOnIsTaken) {
    EXPECT_TRUE(MusicPlayer::isMixerVersionSupported(SDL_MIXER_MAJOR_VERSION, SDL_MIXER_MINOR_VERSION, 0));
    EXPECT_TRUE(MusicPlayer::isMixerVersionSupported(SDL_MIXER_MAJOR_VERSION, SDL_MIXER_MINOR_VERSION + 1, 0));
    EXPECT_FALSE(MusicPlayer::isMixerVersionSupported(SDL_MIXER_MAJOR_VERSION, SDL_MIXER_MINOR_VERSION - 1, 99));
    EXPECT_FALSE(MusicPlayer::isMixerVersionSupported(SDL_MIXER_MAJOR_VERSION + 1, 0, 0));
    EXPECT_FALSE(MusicPlayer::isMixerVersionSupported(1, 2, 12));
}

TEST(VirtualFileRWopsTest, ReadsSeeksAndTellsThroughTheFile) {
    EXPECT_EQ(VirtualFileRWops::create(nullptr), nullptr);
    EXPECT_EQ(VirtualFileRWops::create(VirtualFile::openDisk("/nonexistent/music.ogg", true)), nullptr);

    SDL_RWops* rw = VirtualFileRWops::create(VirtualFile::openMemory("digits", "0123456789", 10));
    ASSERT_NE(rw, nullptr);
    EXPECT_EQ(SDL_RWsize(rw), 10);
    EXPECT_EQ(SDL_RWseek(rw, -3, RW_SEEK_END), 7);
    char buffer[8] = {};
    EXPECT_EQ(SDL_RWread(rw, buffer, 1, 5), 3u);
    EXPECT_STREQ(buffer, "789");
    EXPECT_EQ(SDL_RWtell(rw), 10);
    EXPECT_EQ(SDL_RWseek(rw, -8, RW_SEEK_CUR), 2);
    EXPECT_EQ(SDL_RWread(rw, buffer, 4, 1), 1u);
    EXPECT_EQ(std::string(buffer, 4), "2345");
    EXPECT_EQ(SDL_RWseek(rw, 1, 7), -1);
    EXPECT_EQ(SDL_RWwrite(rw, "x", 1, 1), 0u);
    EXPECT_EQ(SDL_RWclose(rw), 0);  // deletes the file (the sanitizer build checks)
}

}  // namespace
