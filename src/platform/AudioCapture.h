// AudioCapture: the show's music rendered into PCM in step with the frames of
// a capture, in place of playing it. A MusicPlayer made with a capture hands
// over its music decoded to 16-bit samples at kRate with kChannels and says
// where it plays from and when it stops; the engine calls addTime with each
// turn's frame time, which appends exactly the samples of that time to the
// WAV file (which a video takes its sound from): the n-th turn ends at
// sample round(sum of the first n frame times x kRate / 1000), so with a
// fixed frame time F at round(n F kRate / 1000), without drift. Where no
// music plays the samples are silence. The engine owns it; main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/WavWriter.h"

class AudioCapture {
public:
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;
    static constexpr int kBlockFrames = 4096;
    static constexpr int64_t kFlushFrames = kRate;  // the WAV header is rewritten about once a second

    AudioCapture();
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // Starts the WAV file; false (logged) when it cannot be made. Without
    // one the samples are only counted.
    bool openWav(const char* path);
    // Writes the WAV header's sizes so far: the file then holds every sample
    // rendered, for a reader started now.
    void flush() { wav.flush(); }
    // True while every rendered sample went into the open WAV file.
    bool isSaving() const { return wav.isOpen() && !wav.hasFailed(); }
    // Closes the WAV file with its final sizes.
    void finish();

    // --- The music (MusicPlayer) ---------------------------------------------
    // Replaces the music, silent until playFrom. samples are interleaved.
    void setMusic(std::vector<int16_t> samples, bool loop);
    // Plays from that sample frame of the music: a looping music wraps round
    // its length, any other is silent past its end.
    void playFrom(int64_t frame);
    // The sample frame of the music that plays next (meaningful while playing).
    int64_t musicPosition() const { return cursor; }
    // Silence from here; the music is dropped.
    void clearMusic();
    int64_t musicFrameCount() const { return static_cast<int64_t>(music.size()) / kChannels; }
    bool isPlaying() const { return playing; }

    // --- The clock (engine) ----------------------------------------------------
    // Appends the samples of frameMs more of the timeline.
    void addTime(float frameMs);
    int64_t renderedFrameCount() const { return rendered; }

private:
    // Fills block with the next frames of music or silence.
    void fillBlock(int frames);
    void emit(int frames);

    std::vector<int16_t> music;
    bool loop = false;
    bool playing = false;
    int64_t cursor = 0;      // the next sample frame of the music
    long double elapsedMs = 0.0L;  // the sum of every frame time: exact for float inputs
    int64_t rendered = 0;    // sample frames appended so far
    int64_t flushedAt = 0;
    std::vector<int16_t> block;  // kBlockFrames x kChannels
    WavWriter wav;
};
