#include "tools/ArchiveEncoder.h"

#include <algorithm>
#include <cstring>

#include "resources/ArchiveDecoder.h"
#include "tools/HuffmanEncoder.h"

namespace {

constexpr uint32_t kNone = UINT32_MAX;

void put32(ArchiveEncoder::Bytes* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

size_t matchLength(const uint8_t* a, const uint8_t* b, size_t limit) {
    size_t n = 0;
    while (n + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) return n + static_cast<size_t>(__builtin_ctzll(x ^ y) / 8);
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

uint32_t hash4(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return (v * 2654435761u) >> 16;
}

}  // namespace

namespace {

// Where a stage encoder puts its output: the bytes, or only their count.
struct ByteWriter {
    ArchiveEncoder::Bytes* out;
    void put(uint8_t b) { out->push_back(b); }
    void put(const uint8_t* p, size_t n) { out->insert(out->end(), p, p + n); }
};

struct ByteCounter {
    size_t count = 0;
    void put(uint8_t) { ++count; }
    void put(const uint8_t*, size_t n) { count += n; }
};

template <class Out>
void runLength(const uint8_t* in, size_t size, Out& out) {
    size_t literal = 0;  // start of the literal bytes not yet written
    auto flush = [&](size_t end) {
        while (literal < end) {
            const size_t n = std::min<size_t>(128, end - literal);
            out.put(static_cast<uint8_t>(n - 1));
            out.put(in + literal, n);
            literal += n;
        }
    };
    for (size_t i = 0; i < size;) {
        size_t run = 1;
        while (run < 128 && i + run < size && in[i + run] == in[i]) ++run;
        // A run of 2 only pays when it does not split a literal.
        if (run >= 3 || (run == 2 && literal == i)) {
            flush(i);
            out.put(static_cast<uint8_t>(0x80 | (run - 1)));
            out.put(in[i]);
            i += run;
            literal = i;
        } else {
            i += run;
        }
    }
    flush(size);
}

template <class Out>
void blockRepeat(const uint8_t* in, size_t size, Out& out) {
    // next[i]: the next position after i whose 4 bytes hash alike.
    std::vector<uint32_t> next(size, kNone);
    if (size >= 4) {
        int bits = 10;
        while (bits < 16 && (size_t{1} << bits) < size) ++bits;
        std::vector<uint32_t> last(size_t{1} << bits, kNone);
        for (size_t i = size - 3; i-- > 0;) {
            const uint32_t h = hash4(in + i) >> (16 - bits);
            next[i] = last[h];
            last[h] = static_cast<uint32_t>(i);
        }
    }
    size_t literal = 0;
    auto flush = [&](size_t end) {
        while (literal < end) {
            const size_t n = std::min<size_t>(256, end - literal);
            out.put(static_cast<uint8_t>(n - 1));
            out.put(0);
            out.put(in + literal, n);
            literal += n;
        }
    };
    for (size_t i = 0; i < size;) {
        // The period p and repeat count r that save the most: p * r literal
        // bytes become p + 2, and when they split a literal, the literal's
        // second part needs a header of its own.
        size_t bestPeriod = 0, bestRepeats = 0;
        long bestGain = 0;
        for (uint32_t j = next[i]; j != kNone && j - i <= 256; j = next[j]) {
            const size_t period = j - i;
            const size_t same = matchLength(in + i, in + j, std::min(size - j, period * 255));
            if (same < period) continue;
            const size_t repeats = 1 + same / period;
            const bool splits = literal < i && i + period * repeats < size;
            const long gain = static_cast<long>(period * (repeats - 1)) - 2 - (splits ? 2 : 0);
            if (gain > bestGain) {
                bestGain = gain;
                bestPeriod = period;
                bestRepeats = repeats;
            }
        }
        if (bestGain <= 0) {
            ++i;
            continue;
        }
        flush(i);
        out.put(static_cast<uint8_t>(bestPeriod - 1));
        out.put(static_cast<uint8_t>(bestRepeats - 1));
        out.put(in + i, bestPeriod);
        i += bestPeriod * bestRepeats;
        literal = i;
    }
    flush(size);
}

}  // namespace

ArchiveEncoder::Bytes ArchiveEncoder::encodeRunLength(const uint8_t* in, size_t size) {
    Bytes bytes;
    bytes.reserve(size + size / 128 + 2);
    ByteWriter out{&bytes};
    runLength(in, size, out);
    return bytes;
}

ArchiveEncoder::Bytes ArchiveEncoder::encodeBlockRepeat(const uint8_t* in, size_t size) {
    Bytes bytes;
    bytes.reserve(size + size / 128 + 4);
    ByteWriter out{&bytes};
    blockRepeat(in, size, out);
    return bytes;
}

size_t ArchiveEncoder::stageSize(int code, const uint8_t* in, size_t size) {
    ByteCounter counter;
    switch (code) {
        case ArchiveDecoder::kRunLength: runLength(in, size, counter); return counter.count;
        case ArchiveDecoder::kBlockRepeat: blockRepeat(in, size, counter); return counter.count;
        case ArchiveDecoder::kHuffman: return HuffmanEncoder::encodedSize(in, size);
        default: return size;
    }
}

ArchiveEncoder::Bytes ArchiveEncoder::encodeStage(int code, const uint8_t* in, size_t size) {
    switch (code) {
        case ArchiveDecoder::kRunLength: return encodeRunLength(in, size);
        case ArchiveDecoder::kBlockRepeat: return encodeBlockRepeat(in, size);
        case ArchiveDecoder::kHuffman: return HuffmanEncoder::encode(in, size);
        default: return Bytes(in, in + size);
    }
}

namespace {

ArchiveEncoder::Bytes entryOf(const uint8_t* data, size_t size, const ArchiveEncoder::Bytes& payload,
                              uint8_t stages, size_t bufferSize) {
    ArchiveEncoder::Bytes out;
    out.reserve(ArchiveDecoder::kHeaderSize + payload.size());
    put32(&out, static_cast<uint32_t>(payload.size()));
    put32(&out, static_cast<uint32_t>(bufferSize));
    put32(&out, ArchiveDecoder::checksumOf(data, size));
    put32(&out, ArchiveDecoder::checksumOf(payload.data(), payload.size()));
    out.push_back(stages);
    out.insert(out.end(), 3, 0);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Depth-first over pipelines; `codes` holds the encoders applied so far.
// The last level only measures its output: the winner is encoded again.
// Each stage is charged stageCost bytes, as every stage is one more pass
// over the data at each load.
struct Search {
    size_t bestCost;
    size_t stageCost;
    int bestStages = 0;
    uint8_t bestByte = 0;
    int codes[ArchiveDecoder::kMaxStages] = {};

    // A pipeline of `depth` encoders whose payload takes `payload` bytes;
    // `largest` is the largest of the data and the earlier encodings, which
    // the decoder's stages write.
    void consider(size_t payload, int depth, size_t largest) {
        if (largest > ArchiveDecoder::kMaxBufferSize) return;
        const size_t cost = ArchiveDecoder::kHeaderSize + payload + stageCost * static_cast<size_t>(depth);
        if (cost > bestCost || (cost == bestCost && depth >= bestStages)) return;
        bestCost = cost;
        bestStages = depth;
        // The last encoder is the first decoding stage (bits 7-6).
        bestByte = 0;
        for (int k = 0; k < depth; ++k) bestByte |= static_cast<uint8_t>(codes[depth - 1 - k] << (6 - 2 * k));
    }

    void visit(const ArchiveEncoder::Bytes& current, int depth, size_t largest) {
        if (depth > 0) consider(current.size(), depth, largest);
        const size_t below = std::max(largest, current.size());
        for (int code = ArchiveDecoder::kRunLength; code <= ArchiveDecoder::kHuffman; ++code) {
            codes[depth] = code;
            if (depth + 1 == ArchiveDecoder::kMaxStages) {
                consider(ArchiveEncoder::stageSize(code, current.data(), current.size()), depth + 1, below);
            } else {
                visit(ArchiveEncoder::encodeStage(code, current.data(), current.size()), depth + 1, below);
            }
        }
    }
};

}  // namespace

ArchiveEncoder::Bytes ArchiveEncoder::encodeEntry(const uint8_t* data, size_t size, uint8_t stages) {
    if (size > ArchiveDecoder::kMaxBufferSize) return Bytes();
    Bytes current(data, data + size);
    size_t largest = 0;
    for (int step = ArchiveDecoder::kMaxStages - 1; step >= 0; --step) {
        const int code = ArchiveDecoder::stageAt(stages, step);
        if (code == ArchiveDecoder::kNoStage) continue;
        largest = std::max(largest, current.size());
        current = encodeStage(code, current.data(), current.size());
    }
    return entryOf(data, size, current, stages, largest);
}

ArchiveEncoder::Choice ArchiveEncoder::encodeSmallest(const uint8_t* data, size_t size) {
    Choice choice;
    if (size > ArchiveDecoder::kMaxBufferSize) {
        choice.stored.assign(data, data + size);
        return choice;
    }
    // Plain storage to beat; empty data can only be stored compressed.
    Search search{size ? size : ArchiveDecoder::kHeaderSize, (size + kStageShare - 1) / kStageShare};
    search.visit(Bytes(data, data + size), 0, 0);
    if (search.bestStages == 0 && size > 0) {
        choice.stored.assign(data, data + size);
        return choice;
    }
    choice.compressed = true;
    choice.stages = search.bestByte;
    choice.stored = encodeEntry(data, size, search.bestByte);
    return choice;
}
