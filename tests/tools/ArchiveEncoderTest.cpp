#include "tools/ArchiveEncoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "resources/ArchiveDecoder.h"
#include "tools/HuffmanEncoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Decodes a compressed entry; "!" and the failure when it fails.
Bytes decodeEntry(const Bytes& stored, std::string* failure) {
    ArchiveDecoder decoder;
    if (!decoder.decodeEntry(stored.data(), stored.size())) {
        *failure = decoder.failure();
        return Bytes();
    }
    failure->clear();
    return decoder.output();
}

// Inputs that stress the stages' edges: empty, single bytes, runs, periods,
// incompressible bytes, every symbol, one repeated symbol, chunk and packet
// boundaries.
std::vector<std::pair<std::string, Bytes>> sampleInputs() {
    std::mt19937 random(7);
    auto randomBytes = [&](size_t n, int alphabet) {
        Bytes b(n);
        for (uint8_t& v : b) v = static_cast<uint8_t>(random() % static_cast<unsigned>(alphabet));
        return b;
    };
    std::vector<std::pair<std::string, Bytes>> inputs = {
        {"empty", {}},
        {"one byte", {0x42}},
        {"two equal", {7, 7}},
        {"long run", Bytes(70000, 'z')},
        {"runs of two", bytesOf("aabbccddeeffgghh")},
        {"period 3", bytesOf(std::string(3000, 'x').replace(0, 3, "abc"))},
        {"incompressible", randomBytes(20000, 256)},
        {"small alphabet", randomBytes(30000, 5)},
        {"chunk edge", randomBytes(HuffmanEncoder::kChunkSize + 1, 40)},
        {"literal edges", randomBytes(129, 256)},
        {"block edges", randomBytes(257, 256)},
    };
    Bytes periodic;
    for (int i = 0; i < 5000; ++i) periodic.push_back(static_cast<uint8_t>("0123456789"[i % 10]));
    inputs.push_back({"period 10", periodic});
    Bytes text;
    const std::string line = "AddObject(\"data/objects/tree.fob\", 1, 0.5, 0.25)\r\n";
    for (int i = 0; i < 200; ++i) text.insert(text.end(), line.begin(), line.end());
    text[1234] = '#';
    inputs.push_back({"script", text});
    return inputs;
}

}  // namespace

TEST(ArchiveEncoder, StagesWriteTheFormatsExamples) {
    const Bytes rle = ArchiveEncoder::encodeRunLength(bytesOf("AAAABC").data(), 6);
    EXPECT_EQ(rle, (Bytes{0x83, 0x41, 0x01, 0x42, 0x43}));
    const Bytes repeat = ArchiveEncoder::encodeBlockRepeat(bytesOf("XYXYXY").data(), 6);
    EXPECT_EQ(repeat, (Bytes{0x01, 0x02, 0x58, 0x59}));
}

// Every stage order of one to four stages, and a stage byte with gaps,
// decodes back to the input.
TEST(ArchiveEncoder, EveryPipelineRoundTrips) {
    std::vector<uint8_t> stageBytes = {0b00110001, 0b11000000, 0b00000011};
    for (int a = 1; a <= 3; ++a) {
        stageBytes.push_back(static_cast<uint8_t>(a << 6));
        for (int b = 1; b <= 3; ++b) {
            stageBytes.push_back(static_cast<uint8_t>(a << 6 | b << 4));
            for (int c = 1; c <= 3; ++c) {
                stageBytes.push_back(static_cast<uint8_t>(a << 6 | b << 4 | c << 2));
                for (int d = 1; d <= 3; ++d) stageBytes.push_back(static_cast<uint8_t>(a << 6 | b << 4 | c << 2 | d));
            }
        }
    }
    ASSERT_EQ(stageBytes.size(), 123u);
    for (const auto& [name, input] : sampleInputs()) {
        for (uint8_t stages : stageBytes) {
            const Bytes stored = ArchiveEncoder::encodeEntry(input.data(), input.size(), stages);
            std::string failure;
            const Bytes decoded = decodeEntry(stored, &failure);
            ASSERT_EQ(failure, "") << name << " stages " << int(stages);
            ASSERT_EQ(decoded, input) << name << " stages " << int(stages);
            EXPECT_EQ(ArchiveDecoder::readHeader(stored.data()).stages, stages);
        }
    }
}

TEST(ArchiveEncoder, RandomDataRoundTripsThroughTheChosenPipeline) {
    std::mt19937 random(99);
    for (int round = 0; round < 60; ++round) {
        // Bursts of runs, repeats and noise over small and large alphabets.
        Bytes input;
        const size_t target = random() % 6000;
        while (input.size() < target) {
            const uint8_t b = static_cast<uint8_t>(random() % (round % 2 ? 256 : 6));
            switch (random() % 3) {
                case 0: input.insert(input.end(), 1 + random() % 300, b); break;
                case 1: {
                    const size_t period = 1 + random() % 20, from = input.size();
                    for (size_t i = 0; i < period; ++i) input.push_back(static_cast<uint8_t>(random()));
                    for (size_t r = random() % 30; r > 0; --r) {
                        for (size_t i = 0; i < period; ++i) input.push_back(input[from + i]);
                    }
                    break;
                }
                default: input.push_back(b); break;
            }
        }
        const ArchiveEncoder::Choice choice = ArchiveEncoder::encodeSmallest(input.data(), input.size());
        if (!choice.compressed) {
            EXPECT_EQ(choice.stored, input);
            continue;
        }
        std::string failure;
        EXPECT_EQ(decodeEntry(choice.stored, &failure), input) << "round " << round << " " << failure;
    }
}

// The choice is the cheapest of plain storage and every pipeline, each
// stage counting as 1/256 of the file.
TEST(ArchiveEncoder, SmallestChoiceBeatsEveryPipelineAndPlainStorage) {
    for (const auto& [name, input] : sampleInputs()) {
        const ArchiveEncoder::Choice choice = ArchiveEncoder::encodeSmallest(input.data(), input.size());
        const size_t stageCost = (input.size() + ArchiveEncoder::kStageShare - 1) / ArchiveEncoder::kStageShare;
        auto costOf = [&](size_t bytes, uint8_t stages) {
            for (int step = 0; step < 4; ++step) bytes += ArchiveDecoder::stageAt(stages, step) ? stageCost : 0;
            return bytes;
        };
        size_t cheapest = input.empty() ? SIZE_MAX : input.size();
        for (int stages = 0; stages < 256; ++stages) {
            if (stages & 0x3F && !(stages & 0xC0)) continue;  // the same pipelines shifted
            const Bytes entry = ArchiveEncoder::encodeEntry(input.data(), input.size(), static_cast<uint8_t>(stages));
            cheapest = std::min(cheapest, costOf(entry.size(), static_cast<uint8_t>(stages)));
        }
        EXPECT_EQ(costOf(choice.stored.size(), choice.compressed ? choice.stages : 0), cheapest) << name;
        if (input.empty()) {
            EXPECT_TRUE(choice.compressed);
            EXPECT_EQ(choice.stored.size(), ArchiveDecoder::kHeaderSize);
        }
    }
    Bytes noise(4000);
    std::mt19937 random(3);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    EXPECT_FALSE(ArchiveEncoder::encodeSmallest(noise.data(), noise.size()).compressed);
}

TEST(ArchiveEncoder, HuffmanStartsANewTableWhereTheDataChanges) {
    // Two halves over disjoint 16-symbol alphabets: 4 bits a symbol with a
    // table each, 5 bits with one table for both.
    std::mt19937 random(5);
    Bytes input(65536);
    for (size_t i = 0; i < input.size(); ++i) {
        input[i] = static_cast<uint8_t>((i < input.size() / 2 ? 0 : 16) + random() % 16);
    }
    const Bytes out = HuffmanEncoder::encode(input.data(), input.size());
    EXPECT_LT(out.size(), 33500u);
    ArchiveDecoder decoder;
    std::vector<uint8_t> back;
    ASSERT_TRUE(decoder.decodeStage(ArchiveDecoder::kHuffman, out.data(), out.size(), input.size(), &back));
    EXPECT_EQ(back, input);
}

namespace {

int stageCount(const ArchiveEncoder::Choice& c) {
    int n = 0;
    for (int step = 0; step < 4; ++step) n += c.compressed && ArchiveDecoder::stageAt(c.stages, step) != 0;
    return n;
}

// Lines of a command script, as the show's scripts hold them.
Bytes scriptText(size_t lines) {
    std::mt19937 random(12);
    const char* objects[] = {"tree", "rock", "house", "lamp", "car"};
    std::string text;
    for (size_t i = 0; i < lines; ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "AddObject(\"data/objects/%s%02u.fob\", %u, %.2f, %.2f, %.2f)\r\n",
                      objects[random() % 5], static_cast<unsigned>(random() % 12), static_cast<unsigned>(random() % 3),
                      (random() % 2000) / 10.0 - 100, (random() % 500) / 10.0, (random() % 2000) / 10.0 - 100);
        text += line;
    }
    return bytesOf(text);
}

}  // namespace

// The fast level reads back the same bytes, stores within a few per cent of
// the file's size of the smallest, and trades a second Huffman pass over text
// for a single one, which decodes in about half the time.
TEST(ArchiveEncoder, FastLevelStaysNearTheSmallestWithFewerPasses) {
    auto inputs = sampleInputs();
    inputs.emplace_back("script", scriptText(1500));
    for (const auto& [name, input] : inputs) {
        const auto fast = ArchiveEncoder::encode(input.data(), input.size(), ArchiveEncoder::Level::kFast);
        const auto best = ArchiveEncoder::encode(input.data(), input.size(), ArchiveEncoder::Level::kBest);
        if (fast.compressed) {
            std::string failure;
            EXPECT_EQ(decodeEntry(fast.stored, &failure), input) << name << " " << failure;
        } else {
            EXPECT_EQ(fast.stored, input) << name;
        }
        const size_t slack = input.size() * ArchiveEncoder::kFastSlackPercent / 100;
        // The best level charges each stage 1/256 of the file; its choice may be that much larger than the smallest.
        EXPECT_LE(fast.stored.size(), best.stored.size() + slack + 4 * (input.size() / 256 + 1)) << name;
        EXPECT_LE(stageCount(fast), std::max(stageCount(best), 1)) << name;
    }
    // A second Huffman pass over script text saves a little: less than the slack.
    const Bytes text = scriptText(1500);
    const size_t once = ArchiveEncoder::encodeEntry(text.data(), text.size(), 0xC0).size();
    const size_t twice = ArchiveEncoder::encodeEntry(text.data(), text.size(), 0xF0).size();
    ASSERT_LT(twice, once);
    ASSERT_LE(once, twice + text.size() * ArchiveEncoder::kFastSlackPercent / 100);
    EXPECT_EQ(ArchiveEncoder::encode(text.data(), text.size(), ArchiveEncoder::Level::kBest).stages, 0xF0);
    EXPECT_EQ(ArchiveEncoder::encode(text.data(), text.size(), ArchiveEncoder::Level::kFast).stages, 0xC0);
}

// A new Huffman block at the fast level must save more than rebuilding the
// decoder's table costs; at the best level any saving starts one.
TEST(ArchiveEncoder, FastLevelCutsFewerHuffmanBlocks) {
    std::mt19937 random(21);
    Bytes input;
    for (int chunk = 0; chunk < 24; ++chunk) {  // each chunk leans a little to its own symbols
        for (size_t i = 0; i < HuffmanEncoder::kChunkSize; ++i) {
            input.push_back(static_cast<uint8_t>(random() % 4 ? random() % 64 : chunk * 8 + random() % 8));
        }
    }
    int fastBlocks = 0, bestBlocks = 0;
    const Bytes fast = HuffmanEncoder::encode(input.data(), input.size(), ArchiveEncoder::kFastBlockPenalty, &fastBlocks);
    const Bytes best = HuffmanEncoder::encode(input.data(), input.size(), 0, &bestBlocks);
    EXPECT_LT(fastBlocks, bestBlocks);
    EXPECT_LE(best.size(), fast.size());
    ArchiveDecoder decoder;
    std::vector<uint8_t> back;
    ASSERT_TRUE(decoder.decodeStage(ArchiveDecoder::kHuffman, fast.data(), fast.size(), input.size(), &back));
    EXPECT_EQ(back, input);
}
