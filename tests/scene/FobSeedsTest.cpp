// The fuzzer's seed objects (fuzz/corpus/FobLoaderFuzz) are written by the
// FOB writer: one file per record kind with what it refers to, and one with
// everything. They must load, and match what the writer writes today;
// fuzz/make_fob_seeds.sh rewrites them (HV_WRITE_FOB_SEEDS=1).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "SceneFixtures.h"
#include "resources/VirtualFile.h"
#include "tools/FobWriter.h"
#include "scene/SceneObject.h"
#include "support/LogCapture.h"

namespace {

// Builds the seed files. Each seed except everything.fob starts from an empty FobFile and copies
// from the full fixture only one record kind and the kinds it refers to, such as textures for
// materials.
std::vector<std::pair<std::string, FobFile>> seeds() {
    const FobFile all = everyRecordKind();
    // Every FobFile member that pick does not set stays empty in the seed.
    auto keep = [&](auto pick) {
        FobFile f;
        pick(f);
        return f;
    };
    return {
        {"everything.fob", all},
        {"textures.fob", keep([&](FobFile& f) { f.textures = all.textures; })},
        {"materials.fob", keep([&](FobFile& f) { f.textures = all.textures, f.materials = all.materials; })},
        {"nodes.fob", keep([&](FobFile& f) { f.nodes = all.nodes, f.constraints = all.constraints; })},
        {"geometry.fob", keep([&](FobFile& f) {
             // The comma operator makes these assignments one statement; they still run left to
             // right.
             f.textures = all.textures, f.nodes = all.nodes, f.materials = all.materials;
             f.geometries = {all.geometries[0]};
         })},
        {"lod.fob", keep([&](FobFile& f) {
             f.textures = all.textures, f.nodes = all.nodes, f.materials = all.materials;
             f.geometries = all.geometries;
             f.lodGroups = all.lodGroups, f.instances = all.instances;
         })},
        {"skin.fob", keep([&](FobFile& f) {
             f.textures = all.textures, f.nodes = all.nodes, f.materials = all.materials;
             f.geometries = all.geometries;
             f.skins = all.skins;
         })},
        {"cameras.fob", keep([&](FobFile& f) { f.nodes = all.nodes, f.cameras = all.cameras; })},
        {"lights.fob", keep([&](FobFile& f) { f.textures = all.textures, f.nodes = all.nodes, f.lights = all.lights; })},
    };
}

// Each seed must load from memory before its bytes are compared with the committed file.
TEST(FobSeeds, CommittedSeedsLoadAndMatchTheWriter) {
    const std::string dir = std::string(HV_SOURCE_DIR) + "/fuzz/corpus/FobLoaderFuzz/";
    const char* write = std::getenv("HV_WRITE_FOB_SEEDS");
    // The seeds are rewritten only when HV_WRITE_FOB_SEEDS is exactly "1"; any other value only
    // compares.
    const bool rewrite = write && std::string(write) == "1";
    for (const auto& [name, file] : seeds()) {
        const std::vector<uint8_t> bytes = FobWriter::write(file);
        LogCapture log;
        SceneOptions options;
        options.loadTextures = false;
        SceneObject object(nullptr, options);
        auto memory = VirtualFile::openMemory(name.c_str(), bytes.data(), bytes.size());
        EXPECT_EQ(object.loadFrom(*memory, name.c_str(), ""), 1) << name << "\n" << log.all();
        if (rewrite) {
            // The temporary ofstream is destroyed at the end of this statement and closes the
            // file, so the read just below sees the new bytes.
            std::ofstream(dir + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                              std::streamsize(bytes.size()));
        }
        std::ifstream in(dir + name, std::ios::binary);
        // If the committed file is missing the vector is empty, and the comparison fails with the
        // stale message.
        const std::vector<uint8_t> committed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(committed, bytes) << name << " is stale: run fuzz/make_fob_seeds.sh";
    }
}

}  // namespace
