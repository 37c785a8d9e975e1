/*
 * Verifies and unpacks compressed archive entries. decodeEntry checks the header against the entry
 * size and compares a positional checksum of the payload. It then runs the stages the header names
 * one after another, each reading the previous result and writing the other of two buffers, and
 * finally checks the checksum of the result. Each stage decoder either pre-checks its input or
 * keeps a running bound, so output stays within the header's buffer size. Any failure goes through
 * fail, which records the reason and empties both buffers. The checksum is computed by scalar
 * code, by an SSE2 loop chosen at compile time, or by an AVX2 loop chosen at run time.
 */
#include "resources/ArchiveDecoder.h"

#include <cstring>
#include <memory>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "resources/HuffmanDecoder.h"

namespace {

// Assembles the value from little-endian bytes one at a time, so host byte order and alignment do
// not matter.
uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// The checksum in runs of 251 bytes, which share their factors 0..250: each
// run adds the sum of b[k] * k and 37 times the sum of its factors. The
// vector loops take 16 bytes a step, widened to 16 bits and multiplied by
// their positions in pairs (b <= 255 and k <= 255 stay inside the signed
// 16-bit range), summed in 32-bit lanes that wrap as the checksum does. A
// whole run followed by 5 more bytes ends with one more step whose positions
// past 250 are 0; otherwise the last bytes of a run are added one at a time.
namespace {

// Equals 37 times 0 + 1 + ... + (n - 1). n is at least 1 wherever this is called; a full run, n =
// 251, gives 37 * 31375 = 1,160,875.
uint32_t factorSum(size_t n) { return 37u * static_cast<uint32_t>(n * (n - 1) / 2); }

// Example: bytes 10, 20, 30 as a whole run give 0*10 + 1*20 + 2*30 = 80; with factorSum(3) = 111
// the run adds 191.
uint32_t runTail(const uint8_t* b, size_t k, size_t n) {
    uint32_t sum = 0;
    for (; k < n; ++k) sum += b[k] * static_cast<uint32_t>(k);
    return sum;
}

#if defined(__x86_64__)
// The target attribute compiles only this function for AVX2, so the rest of the code does not
// require it; checksumOf calls it only after the CPU check.
[[gnu::target("avx2")]] uint32_t checksumWide(const uint8_t* bytes, size_t size) {
    const __m256i first = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m256i last = _mm256_setr_epi16(240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 0, 0, 0, 0, 0);
    const __m256i step = _mm256_set1_epi16(16);
    __m256i total = _mm256_setzero_si256();
    uint32_t sum = 0;
    // For a full run of 251 bytes, the inner loop takes 15 steps covering positions 0..239 and
    // leaves k = 240 with the 11 bytes 240..250.
    for (size_t start = 0; start < size; start += 251) {
        const size_t n = size - start < 251 ? size - start : 251;
        const uint8_t* b = bytes + start;
        __m256i positions = first;
        size_t k = 0;
        for (; k + 16 <= n; k += 16) {
            // The multiply-add multiplies the 16 widened bytes by their positions and adds
            // neighbouring pairs into 8 32-bit lanes; a pair stays below 2 * 255 * 255.
            const __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k)));
            total = _mm256_add_epi32(total, _mm256_madd_epi16(v, positions));
            positions = _mm256_add_epi16(positions, step);
        }
        // The 16-byte load at b + 240 reaches b + 255, which lies inside the input only when start
        // + 256 <= size. Its last 5 bytes belong to the next run and get weight 0 from last.
        if (n == 251 && start + 256 <= size) {
            const __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k)));
            total = _mm256_add_epi32(total, _mm256_madd_epi16(v, last));
        } else {
            sum += runTail(b, k, n);
        }
        sum += factorSum(n);
    }
    // Folds the two 128-bit halves together, then swaps 64-bit halves (0x4E) and neighbouring
    // lanes (0xB1), so every lane holds the sum of all 8; lane 0 is read out.
    __m128i half = _mm_add_epi32(_mm256_castsi256_si128(total), _mm256_extracti128_si256(total, 1));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0xB1));
    return sum + static_cast<uint32_t>(_mm_cvtsi128_si32(half));
}
#endif

}  // namespace

// Computes the same sum as checksumWide with 8-lane vectors, or entirely in scalar code when SSE2
// is not available at compile time.
uint32_t ArchiveDecoder::checksumOfPortable(const uint8_t* bytes, size_t size) {
    uint32_t sum = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i step = _mm_set1_epi16(16);
    const __m128i lastHigh = _mm_setr_epi16(248, 249, 250, 0, 0, 0, 0, 0);
    __m128i total = zero;
#endif
    for (size_t start = 0; start < size; start += 251) {
        const size_t n = size - start < 251 ? size - start : 251;
        const uint8_t* b = bytes + start;
        size_t k = 0;
#if defined(__SSE2__)
        // low and high restart at 0..7 and 8..15 for each run; unpacking against zero widens the
        // lower and upper 8 bytes to 16-bit lanes.
        __m128i low = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
        __m128i high = _mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15);
        for (; k + 16 <= n; k += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
            total = _mm_add_epi32(total, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), low));
            total = _mm_add_epi32(total, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), high));
            low = _mm_add_epi16(low, step);
            high = _mm_add_epi16(high, step);
        }
        // After 15 steps low holds 240..247 and lastHigh supplies 248..250 and then zeros, so the
        // 5 bytes from the next run add nothing. Setting k = n keeps runTail from adding this run
        // a second time.
        if (n == 251 && start + 256 <= size) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
            total = _mm_add_epi32(total, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), low));
            total = _mm_add_epi32(total, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), lastHigh));
            k = n;
        }
#endif
        // Without SSE2, runTail covers the whole run from k = 0; with it, runTail covers only the
        // bytes the vector steps left.
        sum += runTail(b, k, n) + factorSum(n);
    }
#if defined(__SSE2__)
    total = _mm_add_epi32(total, _mm_shuffle_epi32(total, 0x4E));
    total = _mm_add_epi32(total, _mm_shuffle_epi32(total, 0xB1));
    sum += static_cast<uint32_t>(_mm_cvtsi128_si32(total));
#endif
    return sum;
}

uint32_t ArchiveDecoder::checksumOf(const uint8_t* bytes, size_t size) {
#if defined(__x86_64__)
    // The static is initialised once, on the first call, so the CPU is probed only once.
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide) return checksumWide(bytes, size);
#endif
    return checksumOfPortable(bytes, size);
}

ArchiveDecoder::Header ArchiveDecoder::readHeader(const uint8_t* bytes) {
    return Header{readU32(bytes), readU32(bytes + 4), readU32(bytes + 8), readU32(bytes + 12), bytes[16]};
}

// Always returns false, so callers can write return fail(...). Clearing both buffers leaves no
// partial output after any failure.
bool ArchiveDecoder::fail(const char* why) {
    reason = why;
    buffers[0].clear();
    buffers[1].clear();
    return false;
}

bool ArchiveDecoder::decodeEntry(const uint8_t* stored, size_t size) {
    reason = "";
    current = 0;
    // Checked first so that size - kHeaderSize below cannot wrap.
    if (size < kHeaderSize) return fail("shorter than its header");
    const Header header = readHeader(stored);
    if (header.storedLength > size - kHeaderSize) return fail("payload longer than the entry");
    if (header.bufferSize > kMaxBufferSize) return fail("buffer size over 256 MiB");
    const uint8_t* data = stored + kHeaderSize;
    size_t length = header.storedLength;
    // The payload is verified before any stage reads it; entry bytes past storedLength are not
    // covered or used.
    if (checksumOf(data, length) != header.storedChecksum) return fail("stored checksum mismatch");

    int used = -1;  // which buffer holds the current data; -1: the payload
    for (int step = 0; step < kMaxStages; ++step) {
        const int code = stageAt(header.stages, step);
        if (code == kNoStage) continue;
        // Stages alternate buffers so that a stage never writes the buffer it reads: the first
        // writes buffers[0], the second buffers[1], the third buffers[0] again. With two stages
        // the result ends in buffers[1] and current is 1.
        const int target = used == 0 ? 1 : 0;
        // A failing stage has already set reason through fail; passing it again keeps that
        // message.
        if (!decodeStage(code, data, length, header.bufferSize, &buffers[target])) return fail(reason);
        used = target;
        data = buffers[used].data();
        length = buffers[used].size();
    }
    if (checksumOf(data, length) != header.dataChecksum) return fail("data checksum mismatch");
    // With no stages, data still points into the caller's stored bytes, so they are copied into
    // buffers[0] to give the result its own storage.
    if (used < 0) buffers[0].assign(data, data + length);
    current = used < 0 ? 0 : used;
    return true;
}

bool ArchiveDecoder::decodeStage(int code, const uint8_t* in, size_t size, size_t capacity,
                                 std::vector<uint8_t>* out) {
    switch (code) {
        case kRunLength: return decodeRunLength(in, size, capacity, out);
        case kBlockRepeat: return decodeBlockRepeat(in, size, capacity, out);
        case kHuffman: return decodeHuffman(in, size, capacity, out);
        default: out->clear(); return true;
    }
}

// Control byte: low seven bits + 1 = count; bit 7 set: the next byte count
// times, else the next count bytes. A first pass checks the input and sizes
// the output, so the second copies without checks.
bool ArchiveDecoder::decodeRunLength(const uint8_t* in, size_t size, size_t capacity, std::vector<uint8_t>* out) {
    // Example: control 0x82 has count 3 and repeats the next byte three times, using 2 input
    // bytes; control 0x02 copies the next 3 bytes, using 4. An empty input gives empty output.
    size_t total = 0;
    for (size_t p = 0; p < size;) {
        const uint8_t control = in[p++];
        const size_t count = (control & 0x7F) + 1u;
        const size_t takes = control & 0x80 ? 1 : count;
        // p never passes size, because each advance is checked first, so size - p cannot wrap.
        if (size - p < takes) return fail("run-length data ends inside a run");
        p += takes;
        total += count;
    }
    if (total > capacity) return fail("run-length output larger than the buffer size");
    // Sized once to the checked total, so the second pass writes through o without growth or
    // bounds checks.
    out->resize(total);
    uint8_t* o = out->data();
    for (size_t p = 0; p < size;) {
        const uint8_t control = in[p++];
        const size_t count = (control & 0x7F) + 1u;
        if (control & 0x80) {
            std::memset(o, in[p++], count);
        } else {
            std::memcpy(o, in + p, count);
            p += count;
        }
        o += count;
    }
    return true;
}

// Length byte, repeat byte: the next (length + 1) bytes, (repeat + 1) times.
bool ArchiveDecoder::decodeBlockRepeat(const uint8_t* in, size_t size, size_t capacity, std::vector<uint8_t>* out) {
    // Example: bytes 2, 3, 'a', 'b', 'c' give length 3 and 4 repeats, which is 12 bytes of output
    // from 5 of input. Each block adds at most 256 * 256 bytes to total.
    size_t total = 0;
    for (size_t p = 0; p < size;) {
        if (size - p < 2) return fail("block-repeat data ends inside a block header");
        const size_t length = in[p] + 1u;
        const size_t repeats = in[p + 1] + 1u;
        p += 2;
        if (size - p < length) return fail("block-repeat data ends inside a block");
        p += length;
        total += length * repeats;
    }
    if (total > capacity) return fail("block-repeat output larger than the buffer size");
    out->resize(total);
    uint8_t* o = out->data();
    for (size_t p = 0; p < size;) {
        const size_t length = in[p] + 1u;
        const size_t bytes = length * (in[p + 1] + 1u);
        p += 2;
        std::memcpy(o, in + p, length);
        // Double the copied part until the block's output is complete.
        for (size_t done = length; done < bytes;) {
            // With length 3 and 12 bytes, the first copy of 3 reaches 6 and the second copy of 6
            // reaches 12. more never exceeds done, so the memcpy source and destination never
            // overlap.
            const size_t more = done < bytes - done ? done : bytes - done;
            std::memcpy(o + done, o, more);
            done += more;
        }
        p += length;
        o += bytes;
    }
    return true;
}

// Blocks of: uint16 wide count, uint16 narrow count, wide (symbol, uint16
// weight) and narrow (symbol, uint8 weight) leaves, int32 output length, bit
// stream; a header with both counts 0 ends the stage.
bool ArchiveDecoder::decodeHuffman(const uint8_t* in, size_t size, size_t capacity, std::vector<uint8_t>* out) {
    out->clear();
    // Each symbol takes at least one bit: the output cannot pass 8 bits' worth.
    const uint64_t bound = static_cast<uint64_t>(size) * 8;
    // Each block is capped both by the remaining buffer size and by 8 symbols per remaining input
    // byte. The total therefore never passes this reservation, and the per-block resize below
    // never reallocates.
    out->reserve(static_cast<size_t>(bound < capacity ? bound : capacity));
    // The decoder is created by the first Huffman stage and kept in the member for later blocks
    // and entries.
    if (!huffman) huffman = std::make_unique<HuffmanDecoder>();
    HuffmanDecoder* const decoder = huffman.get();
    uint8_t symbols[HuffmanTree::kMaxLeaves];
    uint32_t weights[HuffmanTree::kMaxLeaves];
    size_t p = 0;
    for (;;) {
        if (size - p < 4) return fail("Huffman data ends without its end marker");
        const int wide = readU16(in + p);
        const int narrow = readU16(in + p + 2);
        p += 4;
        if (wide == 0 && narrow == 0) return true;
        const int leaves = wide + narrow;
        if (leaves < HuffmanTree::kMinLeaves || leaves > HuffmanTree::kMaxLeaves) {
            return fail("Huffman block with fewer than 2 or more than 256 symbols");
        }
        // Example: 1 wide and 2 narrow leaves take 3 + 2 * 2 + 4 = 11 bytes, the last 4 being the
        // block's output length.
        const size_t headerBytes = static_cast<size_t>(wide) * 3 + static_cast<size_t>(narrow) * 2 + 4;
        if (size - p < headerBytes) return fail("Huffman block header cut short");
        for (int i = 0; i < wide; ++i, p += 3) {
            symbols[i] = in[p];
            weights[i] = readU16(in + p + 1);
        }
        for (int i = wide; i < leaves; ++i, p += 2) {
            symbols[i] = in[p];
            weights[i] = in[p + 1];
        }
        const int32_t declared = static_cast<int32_t>(readU32(in + p));
        p += 4;
        const size_t produced = out->size();
        // produced never exceeds capacity, since each earlier block passed this check, so capacity
        // - produced cannot wrap.
        if (declared < 0 || static_cast<uint64_t>(declared) > capacity - produced) {
            return fail("Huffman block length negative or past the buffer size");
        }
        const size_t count = static_cast<size_t>(declared);
        // p <= size holds here, so size - p is the number of bytes left for the bit stream.
        if (count > (size - p) * 8) return fail("Huffman block longer than its bits can hold");
        decoder->build(symbols, weights, leaves, count);
        out->resize(produced + count);
        // decode returns the number of input bytes it consumed; the next block header follows
        // them.
        const int64_t used = decoder->decode(in + p, size - p, out->data() + produced, count);
        if (used < 0) return fail("Huffman bits end before the block length");
        p += static_cast<size_t>(used);
    }
}
