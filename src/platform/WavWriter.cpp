/*
 * Streams interleaved 16-bit PCM into a RIFF WAVE file. open writes a header for empty data, write
 * appends little-endian samples and counts dataBytes, and flush and close rewrite the header with
 * the sizes so far. One failed flag, set through fail, stops all later writes and keeps the log to
 * one line.
 */
#include "platform/WavWriter.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "core/ErrorLog.h"

namespace {

// Writes the low byte first whatever the host order; put32 writes the low half first, so
// 0x12345678 is stored as 78 56 34 12.
void put16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
}

}  // namespace

bool WavWriter::open(const char* path, int rate, int channels) {
    close();
    std::snprintf(name, sizeof name, "%s", path ? path : "");
    failed = false;
    dataBytes = 0;
    sampleRate = rate;
    // At least one channel, so frameBytes, which write divides by, is never zero.
    channelCount = channels < 1 ? 1 : channels;
    file = std::fopen(name, "wb");
    if (!file) {
        logError(g_errorLog, "Sound file %s cannot be made (%s); the sound is not saved", name, std::strerror(errno));
        return false;
    }
    writeHeader();
    if (std::ferror(file)) fail("cannot be written");
    return !failed;
}

void WavWriter::writeHeader() {
    uint8_t h[kHeaderBytes];
    std::memcpy(h, "RIFF", 4);
    // The RIFF size counts the file less its first 8 bytes: 44 - 8 = 36, plus the data.
    put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, static_cast<uint32_t>(channelCount));
    put32(h + 24, static_cast<uint32_t>(sampleRate));
    // Byte rate: 44100 Hz stereo gives 44100 x 4 = 176400.
    put32(h + 28, static_cast<uint32_t>(sampleRate) * frameBytes());
    put16(h + 32, frameBytes());
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, dataBytes);
    std::fwrite(h, 1, sizeof h, file);
}

void WavWriter::fail(const char* what) {
    if (!failed) logError(g_errorLog, "Sound file %s %s; the sound after %u bytes is not saved", name, what, dataBytes);
    failed = true;
}

bool WavWriter::write(const int16_t* samples, size_t frames) {
    if (!file || failed) return false;
    // Checked by division so nothing overflows: stereo from empty admits up to (0xFFFFFFFF - 44) /
    // 4 frames, which keeps 36 + dataBytes within 32 bits.
    if (frames > (kMaxDataBytes - dataBytes) / frameBytes()) {
        fail("reached the 4 GiB limit of the format");
        return false;
    }
    const size_t count = frames * static_cast<size_t>(channelCount);
    size_t written = 0;
    if constexpr (std::endian::native == std::endian::little) {
        written = std::fwrite(samples, sizeof(int16_t), count, file);
    } else {
        // Little-endian on disk: swap through a small buffer.
        uint8_t bytes[1024];
        while (written < count) {
            const size_t n = std::min(count - written, sizeof bytes / 2);
            for (size_t i = 0; i < n; ++i) put16(bytes + 2 * i, static_cast<uint16_t>(samples[written + i]));
            if (std::fwrite(bytes, 2, n, file) != n) break;
            written += n;
        }
    }
    if (written != count) {
        fail("cannot be written");
        return false;
    }
    dataBytes += static_cast<uint32_t>(frames) * frameBytes();
    return true;
}

void WavWriter::flush() {
    if (!file) return;
    const long end = std::ftell(file);
    // The header is rewritten at offset 0 and the position is restored to the end for the next
    // write; when the first seek fails, only the flush happens.
    if (std::fseek(file, 0, SEEK_SET) == 0) {
        writeHeader();
        std::fseek(file, end, SEEK_SET);
    }
    if (std::fflush(file) != 0) fail("cannot be written");
}

void WavWriter::close() {
    if (!file) return;
    flush();
    std::fclose(file);
    file = nullptr;
}
