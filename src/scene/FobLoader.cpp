/*
 * Parses a FOB byte image into a SceneObject's tables through one ByteCursor that every reader
 * advances in turn, so each chunk must be read to its exact end before the next CHNK tag can be
 * found. run checks the magic, then passes each chunk by id to its reader, which appends records
 * to the object's tables and reads each record's curve block through readCurves. Indices into
 * tables that a later chunk may fill are checked only after ENDF, by checkLateIndices; indices
 * into tables a chunk needs already loaded are checked as they are read. load clears the tables
 * whenever run returns 0.
 */
#include "scene/FobLoader.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "core/ErrorLog.h"
#include "resources/TextReport.h"
#include "scene/SceneObject.h"

namespace {

// Chunk kinds, in the bit order of chunksSeen.
constexpr char kChunkIds[][5] = {"NODE", "LODG", "MATL", "GEOM", "SKIN", "CAMR",
                                 "CSTR", "LIGT", "INST", "TEXT", "ENDF"};
constexpr int kChunkKinds = sizeof kChunkIds / sizeof kChunkIds[0];

// Least bytes a record of each kind takes; counts are checked against them.
constexpr int64_t kCurveBytes = 16;  // channel, two infinities, key count
// Four floats per key, passed to addKey in file order.
constexpr int64_t kKeyBytes = 16;
// 53 = name zero byte 1 + parent 4 + kind 4 + translation 12 + rotation 12 + scale 12 + visibility
// 4 + curve count 4; joints and transforms carry more.
constexpr int64_t kNodeBytes = 53;
// A node index and an entry count.
constexpr int64_t kGroupBytes = 8;
// A node index and a switch distance.
constexpr int64_t kEntryBytes = 8;
// 33 = name zero byte 1 + node 4 + focal, near and far 12 + background 12 + curve count 4.
constexpr int64_t kCameraBytes = 33;
// Type, target and constrained node, three int32 values.
constexpr int64_t kConstraintBytes = 12;
// A geometry index and a node index.
constexpr int64_t kInstanceBytes = 8;

// kind is below kChunkKinds (11), so the shift stays inside the 32 bits.
uint32_t chunkBit(int kind) { return 1u << kind; }

}  // namespace

FobLoader::FobLoader(SceneObject& object, const uint8_t* data, size_t size, const char* path, const char* textureDir)
    : object(object), cursor(data, size), path(path ? path : ""), textureDir(textureDir ? textureDir : "") {}

// The loader lives only for this call; on 0, clearTables drops whatever the chunks before the
// error had appended, so the caller never sees a partly filled object.
int FobLoader::load(SceneObject& object, const uint8_t* data, size_t size, const char* path, const char* textureDir) {
    FobLoader loader(object, data, size, path, textureDir);
    const int result = loader.run();
    if (!result) object.clearTables();
    return result;
}

bool FobLoader::fail() {
    reportError("txt_FOB_ChunkError", path);
    return false;
}

int FobLoader::run() {
    char magic[4];
    if (!cursor.readBytes(magic, 4) || std::memcmp(magic, "FANO", 4) != 0) {
        reportError("txt_FOB_Error", path);
        return 0;
    }
    // These four bytes are read only so the first chunk tag lines up; their value is not used.
    char ignored[4];
    if (!cursor.readBytes(ignored, 4)) return fail();
    for (;;) {
        char tag[4];
        char id[4];
        // Chunks carry no length, so a missing CHNK tag means the previous reader stopped at the
        // wrong byte and nothing after it can be located.
        if (!cursor.readBytes(tag, 4) || std::memcmp(tag, "CHNK", 4) != 0 || !cursor.readBytes(id, 4)) {
            fail();
            return 0;
        }
        // Every id is compared; the ids are distinct, so at most one matches.
        int kind = -1;
        for (int k = 0; k < kChunkKinds; ++k) {
            if (std::memcmp(id, kChunkIds[k], 4) == 0) kind = k;
        }
        if (kind < 0) return 0;  // an unknown chunk cannot be skipped
        if (std::strcmp(kChunkIds[kind], "ENDF") == 0) break;
        // A repeated kind would append to tables already filled, so its second occurrence is an
        // error.
        if (chunksSeen & chunkBit(kind)) {
            fail();
            return 0;
        }
        chunksSeen |= chunkBit(kind);
        bool unknown = false;
        if (!readChunk(static_cast<uint32_t>(kind), unknown)) return 0;
    }
    // Index checks wait for ENDF because chunks may come in any order; only then are all tables
    // final.
    if (!checkLateIndices()) return 0;
    // Particle nodes are counted by name once every node is known, and finish runs last, on fully
    // read tables.
    for (const TransformNode& node : object.nodeTable) {
        if (SceneObject::isParticleNode(node.name())) ++object.particleNodes;
    }
    object.finish();
    return 1;
}

// The case numbers follow the order of kChunkIds.
bool FobLoader::readChunk(uint32_t kind, bool& unknown) {
    switch (kind) {
        case 0: return readNodes();
        case 1: return readLodGroups();
        case 2: return readMaterials();
        case 3: return readGeometries();
        case 4: return readSkins();
        case 5: return readCameras();
        case 6: return readConstraints();
        case 7: return readLights();
        case 8: return readInstances();
        case 9: return readTextures();
        default: unknown = true; return false;
    }
}

// A curve's 16 least bytes are four int32 values (channel, pre, post, key count) and a key's 16
// bytes are four floats, so 3 curves need at least 48 bytes left before any is built. Each
// finished curve is appended to the shared curveTable and its owner gets its index there, so the
// curves of all owners share one table in read order.
template <class Owner>
bool FobLoader::readCurves(Owner* owner) {
    int32_t count;
    if (!cursor.readI32(count) || !cursor.canHold(count, kCurveBytes)) return fail();
    for (int32_t c = 0; c < count; ++c) {
        int32_t channel, pre, post, keys;
        if (!cursor.readI32(channel) || !cursor.readI32(pre) || !cursor.readI32(post) || !cursor.readI32(keys) ||
            !cursor.canHold(keys, kKeyBytes)) {
            return fail();
        }
        AnimCurve curve(keys, channel, pre, post);
        for (int32_t k = 0; k < keys; ++k) {
            float key[4];
            if (!cursor.readBytes(key, sizeof key)) return fail();
            curve.addKey(key[0], key[1], key[2], key[3]);
        }
        curve.finish();
        object.curveTable.push_back(std::move(curve));
        if (owner) owner->bindCurve(channel, static_cast<int>(object.curveTable.size()) - 1, object.curveTable);
    }
    return true;
}

// The bodies of these owners' calls live in FobLoader_chunks.cpp, which does not see this
// template's definition, so they are instantiated here.
template bool FobLoader::readCurves<Material>(Material*);
template bool FobLoader::readCurves<Light>(Light*);
template bool FobLoader::readCurves<TexturePlacement>(TexturePlacement*);

bool FobLoader::readNodes() {
    int32_t count;
    if (!cursor.readI32(count) || !cursor.canHold(count, kNodeBytes)) return fail();
    // count has already passed canHold, so the reservation never exceeds what the bytes left could
    // describe.
    object.nodeTable.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        char name[ByteCursor::kNameBytes];
        int32_t parent, kind;
        Vector3 translation, rotation, orientation, scale, rotatePivot, scalePivot;
        float visibility;
        // Field order depends on kind: joints add an orientation after the rotation, transforms
        // add rotate and scale pivots after the visibility, and other kinds read neither.
        if (!cursor.readName(name) || !cursor.readI32(parent) || !cursor.readI32(kind) ||
            !cursor.readVec3(translation) || !cursor.readVec3(rotation) ||
            (kind == TransformNode::kJoint && !cursor.readVec3(orientation)) || !cursor.readVec3(scale) ||
            !cursor.readF32(visibility) ||
            (kind == TransformNode::kTransform && (!cursor.readVec3(rotatePivot) || !cursor.readVec3(scalePivot)))) {
            return fail();
        }
        // parent may name a node later in this same chunk, so it is checked against the chunk's
        // count rather than the nodes read so far; -1 means no parent.
        if (parent < -1 || parent >= count) return fail();
        object.nodeTable.emplace_back(name, kind, parent, translation, scale, rotation, orientation, visibility);
        TransformNode& node = object.nodeTable.back();
        if (kind == TransformNode::kTransform) {
            node.setRotatePivot(rotatePivot);
            node.setScalePivot(scalePivot);
        }
        reportMessage("txt_AddTransformNode", i, name, parent);
        if (!readCurves(&node)) return false;
    }
    return true;
}

bool FobLoader::readLodGroups() {
    int32_t count;
    if (!cursor.readI32(count) || !cursor.canHold(count, kGroupBytes)) return fail();
    // The last geometry (highest index) of each node.
    std::unordered_map<int32_t, int32_t> geometryOfNode;
    // When GEOM has not been read yet the map is empty and every entry gets geometry -1.
    for (size_t g = 0; g < object.geometryTable.size(); ++g) {
        geometryOfNode[object.geometryTable[g].node] = static_cast<int32_t>(g);
    }
    object.lodGroupTable.reserve(static_cast<size_t>(count));
    std::vector<float> sorted;
    for (int32_t i = 0; i < count; ++i) {
        LodGroup group;
        int32_t entries;
        if (!cursor.readI32(group.node) || !cursor.readI32(entries) || !cursor.canHold(entries, kEntryBytes)) {
            return fail();
        }
        logMessage(g_errorLog, "Adding LOD-Group %d with %d entries nodeindex: %d", i, entries, group.node);
        group.entries.reserve(static_cast<size_t>(entries));
        for (int32_t e = 0; e < entries; ++e) {
            int32_t node;
            float distance;
            if (!cursor.readI32(node) || !cursor.readF32(distance)) return fail();
            const auto found = geometryOfNode.find(node);
            const int32_t geometry = found == geometryOfNode.end() ? -1 : found->second;
            // Each entry starts with kNoUpperBound and keeps it when no other distance lies above
            // its own.
            group.entries.push_back({distance, kNoUpperBound, geometry});
            logMessage(g_errorLog, "Adding Geometrie %d to LODGroup %d", geometry, i);
        }
        // Upper bound: the least distance of another entry at or above one's own.
        sorted.clear();
        for (const LodGroup::Entry& e : group.entries) {
            // x == x is false only for NaN, so NaN distances stay out of the sorted list and keep
            // kNoUpperBound.
            if (e.switchDistance == e.switchDistance) sorted.push_back(e.switchDistance);
        }
        std::sort(sorted.begin(), sorted.end());
        for (LodGroup::Entry& e : group.entries) {
            const float d = e.switchDistance;
            if (d != d) continue;  // NaN compares with nothing
            // With distances 10, 20, 20 and 30: 10 gets 20, each 20 finds two equal values and
            // gets 20 itself, and 30 has nothing above it, keeping kNoUpperBound.
            const auto low = std::lower_bound(sorted.begin(), sorted.end(), d);
            const auto high = std::upper_bound(low, sorted.end(), d);
            if (high - low >= 2) {
                e.upperBound = d;
            } else if (high != sorted.end()) {
                e.upperBound = *high;
            }
        }
        object.lodGroupTable.push_back(std::move(group));
    }
    return true;
}

bool FobLoader::readCameras() {
    int32_t count;
    if (!cursor.readI32(count) || !cursor.canHold(count, kCameraBytes)) return fail();
    object.cameraTable.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        char name[ByteCursor::kNameBytes];
        int32_t node;
        float focal, nearPlane, farPlane;
        Vector3 background;
        if (!cursor.readName(name) || !cursor.readI32(node) || !cursor.readF32(focal) ||
            !cursor.readF32(nearPlane) || !cursor.readF32(farPlane) || !cursor.readVec3(background)) {
            return fail();
        }
        auto camera = std::make_unique<Camera>(name, node, nearPlane, farPlane);
        camera->setFocalLength(focal);
        camera->setBackgroundColour(background.x, background.y, background.z);
        reportMessage("txt_AddCamera", name, node);
        // The pointer stays valid after the move, since the table holds unique_ptrs and growing it
        // moves only the pointers.
        Camera* owner = camera.get();
        object.cameraTable.push_back(std::move(camera));
        if (!readCurves(owner)) return false;
    }
    return true;
}

bool FobLoader::readConstraints() {
    int32_t count;
    if (!cursor.readI32(count) || !cursor.canHold(count, kConstraintBytes)) return fail();
    const int32_t nodes = static_cast<int32_t>(object.nodeTable.size());
    // Every node gets room for count constraints; nodes is taken now, so constraints read before
    // NODE find an empty table and every index fails.
    for (TransformNode& node : object.nodeTable) node.allocateConstraints(count);
    for (int32_t i = 0; i < count; ++i) {
        int32_t type, target, constrained;
        if (!cursor.readI32(type) || !cursor.readI32(target) || !cursor.readI32(constrained)) return fail();
        // Unlike other node indices, -1 is not accepted here: both ends must name existing nodes.
        if (target < 0 || target >= nodes || constrained < 0 || constrained >= nodes) return fail();
        object.nodeTable[static_cast<size_t>(constrained)].addConstraint(type, target);
        reportMessage("txt_AddConstraint", type, target, constrained);
    }
    return true;
}

bool FobLoader::readInstances() {
    int32_t count;
    if (!cursor.readI32(count) || !cursor.canHold(count, kInstanceBytes)) return fail();
    object.instanceTable.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        Instance instance;
        // Both indices are kept unchecked here; checkLateIndices verifies them once every chunk is
        // read.
        if (!cursor.readI32(instance.geometry) || !cursor.readI32(instance.node)) return fail();
        object.instanceTable.push_back(instance);
        reportMessage("txt_AddInstance", i, instance.geometry, instance.node);
    }
    return true;
}

bool FobLoader::checkLateIndices() {
    const auto nodes = static_cast<int32_t>(object.nodeTable.size());
    const auto geometries = static_cast<int32_t>(object.geometryTable.size());
    const auto textures = static_cast<int32_t>(object.textureTable.size());
    // -1 is accepted as no node.
    auto nodeOk = [&](int32_t n) { return n >= -1 && n < nodes; };
    bool ok = true;
    for (const Geometry& g : object.geometryTable) ok = ok && nodeOk(g.node);
    for (const auto& c : object.cameraTable) ok = ok && nodeOk(c->parentNodeIndex());
    for (const auto& l : object.lightTable) {
        // Null entries are the placeholders kept for lights of an unknown type.
        if (!l) continue;
        ok = ok && nodeOk(l->parentNodeIndex());
        // readLights has already rejected negative flare indices; here the index must also name a
        // texture in the final table.
        ok = ok && (!l->hasFlare() || (l->flareTexture() >= 0 && l->flareTexture() < textures));
    }
    for (const Instance& i : object.instanceTable) ok = ok && nodeOk(i.node) && i.geometry >= 0 && i.geometry < geometries;
    for (const LodGroup& g : object.lodGroupTable) ok = ok && nodeOk(g.node);
    for (const SkinCluster& s : object.skinTable) {
        for (const SkinCluster::Weight& w : s.weights) ok = ok && nodeOk(w.jointA) && nodeOk(w.jointB);
    }
    // fail reports and returns false, so a false ok is reported once and returned.
    return ok || fail();
}
