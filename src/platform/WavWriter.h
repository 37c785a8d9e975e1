// WavWriter: writes interleaved 16-bit PCM into a RIFF WAVE file as it comes.
// The header's sizes are rewritten at every flush and at close, so a file cut
// short (the run killed) still reads as a valid WAV of what was flushed. The
// data stops at the format's 4 GiB limit with one log line. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

class WavWriter {
public:
    static constexpr int kHeaderBytes = 44;
    static constexpr uint32_t kMaxDataBytes = 0xFFFFFFFFu - kHeaderBytes;

    WavWriter() = default;
    ~WavWriter() { close(); }
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates (truncates) path and writes a header for no data yet. False,
    // logged, when the file cannot be made.
    bool open(const char* path, int rate, int channels);
    // Appends frames of channels samples each. False once the file failed
    // or is full (both logged once).
    bool write(const int16_t* samples, size_t frames);
    // The header with the sizes so far, and the data handed to the system.
    void flush();
    // Flushes and closes; nothing happens when not open.
    void close();

    bool isOpen() const { return file != nullptr; }
    // True once a write failed or the file was full.
    bool hasFailed() const { return failed; }
    uint64_t frameCount() const { return dataBytes / frameBytes(); }

private:
    uint32_t frameBytes() const { return static_cast<uint32_t>(channelCount) * 2u; }
    void writeHeader();
    void fail(const char* what);

    FILE* file = nullptr;
    bool failed = false;
    int sampleRate = 0;
    int channelCount = 1;
    uint32_t dataBytes = 0;
    char name[512] = {};  // for the messages
};
