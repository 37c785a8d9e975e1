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

size_t ArchiveEncoder::stageSize(int code, const uint8_t* in, size_t size, size_t blockPenalty, int* blocks) {
    ByteCounter counter;
    if (blocks) *blocks = 0;
    switch (code) {
        case ArchiveDecoder::kRunLength: runLength(in, size, counter); return counter.count;
        case ArchiveDecoder::kBlockRepeat: blockRepeat(in, size, counter); return counter.count;
        case ArchiveDecoder::kHuffman: return HuffmanEncoder::encodedSize(in, size, blockPenalty, blocks);
        default: return size;
    }
}

ArchiveEncoder::Bytes ArchiveEncoder::encodeStage(int code, const uint8_t* in, size_t size, size_t blockPenalty,
                                                  int* blocks) {
    if (blocks) *blocks = 0;
    switch (code) {
        case ArchiveDecoder::kRunLength: return encodeRunLength(in, size);
        case ArchiveDecoder::kBlockRepeat: return encodeBlockRepeat(in, size);
        case ArchiveDecoder::kHuffman: return HuffmanEncoder::encode(in, size, blockPenalty, blocks);
        default: return Bytes(in, in + size);
    }
}

// Measured shape of the decoder: the copying stages run near memory speed
// per output byte; the Huffman stage takes a table step per few input bits
// and a table build per block.
uint64_t ArchiveEncoder::decodeCost(int code, size_t in, size_t out, int blocks) {
    switch (code) {
        case ArchiveDecoder::kRunLength:
        case ArchiveDecoder::kBlockRepeat: return out + in / 4;
        case ArchiveDecoder::kHuffman: return 2 * out + 8 * in + 4096 * static_cast<uint64_t>(blocks);
        default: return 0;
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
// Each candidate is kept with its stored size, its cost at the best level
// (each stage charged stageCost bytes) and its decoding cost.
struct Search {
    struct Candidate {
        uint8_t stages;
        int depth;
        size_t stored;     // header and payload
        size_t bestCost;   // stored + stageCost per stage
        uint64_t decode;   // decodeCost summed over the stages
    };
    size_t stageCost;
    size_t blockPenalty;
    int codes[ArchiveDecoder::kMaxStages] = {};
    std::vector<Candidate> candidates;

    // A pipeline of `depth` encoders whose payload takes `payload` bytes;
    // `largest` is the largest of the data and the earlier encodings, which
    // the decoder's stages write.
    void consider(size_t payload, int depth, size_t largest, uint64_t decode) {
        if (largest > ArchiveDecoder::kMaxBufferSize) return;
        // The last encoder is the first decoding stage (bits 7-6).
        uint8_t byte = 0;
        for (int k = 0; k < depth; ++k) byte |= static_cast<uint8_t>(codes[depth - 1 - k] << (6 - 2 * k));
        const size_t stored = ArchiveDecoder::kHeaderSize + payload;
        candidates.push_back({byte, depth, stored, stored + stageCost * static_cast<size_t>(depth), decode});
    }

    void visit(const ArchiveEncoder::Bytes& current, int depth, size_t largest, uint64_t decode) {
        const size_t below = std::max(largest, current.size());
        for (int code = ArchiveDecoder::kRunLength; code <= ArchiveDecoder::kHuffman; ++code) {
            codes[depth] = code;
            int blocks = 0;
            if (depth + 1 == ArchiveDecoder::kMaxStages) {
                const size_t size = ArchiveEncoder::stageSize(code, current.data(), current.size(), blockPenalty, &blocks);
                consider(size, depth + 1, below, decode + ArchiveEncoder::decodeCost(code, size, current.size(), blocks));
            } else {
                const ArchiveEncoder::Bytes next =
                    ArchiveEncoder::encodeStage(code, current.data(), current.size(), blockPenalty, &blocks);
                const uint64_t cost = decode + ArchiveEncoder::decodeCost(code, next.size(), current.size(), blocks);
                consider(next.size(), depth + 1, below, cost);
                visit(next, depth + 1, below, cost);
            }
        }
    }
};

}  // namespace

ArchiveEncoder::Bytes ArchiveEncoder::encodeEntry(const uint8_t* data, size_t size, uint8_t stages,
                                                  size_t blockPenalty) {
    if (size > ArchiveDecoder::kMaxBufferSize) return Bytes();
    Bytes current(data, data + size);
    size_t largest = 0;
    for (int step = ArchiveDecoder::kMaxStages - 1; step >= 0; --step) {
        const int code = ArchiveDecoder::stageAt(stages, step);
        if (code == ArchiveDecoder::kNoStage) continue;
        largest = std::max(largest, current.size());
        current = encodeStage(code, current.data(), current.size(), blockPenalty);
    }
    return entryOf(data, size, current, stages, largest);
}

ArchiveEncoder::Choice ArchiveEncoder::encode(const uint8_t* data, size_t size, Level level) {
    Choice choice;
    if (size > ArchiveDecoder::kMaxBufferSize) {
        choice.stored.assign(data, data + size);
        return choice;
    }
    const bool fast = level == Level::kFast;
    Search search{(size + kStageShare - 1) / kStageShare, fast ? kFastBlockPenalty : 0, {}, {}};
    // Plain storage first (empty data can only be stored compressed).
    const size_t plain = size ? size : ArchiveDecoder::kHeaderSize;
    search.candidates.push_back({0, 0, plain, plain, 0});
    search.visit(Bytes(data, data + size), 0, 0, 0);
    const Search::Candidate* chosen = &search.candidates[0];
    if (!fast) {
        // The cheapest, the fewest stages on equal cost, the first found on both.
        for (const Search::Candidate& c : search.candidates) {
            if (c.bestCost < chosen->bestCost || (c.bestCost == chosen->bestCost && c.depth < chosen->depth)) {
                chosen = &c;
            }
        }
    } else {
        size_t smallest = SIZE_MAX;
        for (const Search::Candidate& c : search.candidates) smallest = std::min(smallest, c.stored);
        const size_t limit = smallest + size * kFastSlackPercent / 100;
        for (const Search::Candidate& c : search.candidates) {
            if (c.stored > limit) continue;
            if (chosen->stored > limit || c.decode < chosen->decode ||
                (c.decode == chosen->decode && c.stored < chosen->stored)) {
                chosen = &c;
            }
        }
    }
    if (chosen->depth == 0 && size > 0) {
        choice.stored.assign(data, data + size);
        return choice;
    }
    choice.compressed = true;
    choice.stages = chosen->stages;
    choice.stored = encodeEntry(data, size, chosen->stages, search.blockPenalty);
    return choice;
}
