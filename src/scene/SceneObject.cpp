/*
 * Loads one object file into flat, index-linked tables, finishes it for drawing, and then animates
 * it each frame and answers per-frame questions about lights, level of detail and cameras.
 * Construction joins the directory and name, opens the file and passes it to loadFrom, which hands
 * the bytes to FobLoader. finish then assigns level-of-detail groups, builds the parents-first
 * node order that update walks, makes the bind pose and prepares the meshes, and only then builds
 * the skins, shadow volumes and spark emitters that read those meshes. update animates whole
 * tables in a fixed order and finally advances the sparks in seconds. The destructor returns
 * display lists, vertex buffers and programs to the render context before the tables go.
 */
#include "scene/SceneObject.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>

#include "core/ErrorLog.h"
#include "resources/Archive.h"
#include "resources/TextReport.h"
#include "resources/VirtualFile.h"
#include "scene/FobLoader.h"
#include "render/RenderContext.h"
#include "scene/MeshPreparation.h"

SceneObject::SceneObject(RenderContext* context, const SceneOptions& options) : context(context), settings(options) {}

SceneObject::SceneObject(const char* objectDir, const char* textureDir, const char* name, RenderContext* context,
                         const SceneOptions& options)
    : context(context), settings(options), fileName(name ? name : "") {
    // An empty or null name leaves the object empty with result 0, and nothing is logged.
    if (fileName.empty()) return;
    // The directory and name are joined with no separator, so objectDir must end with one, e.g.
    // "objects/" + "car.fob".
    const std::string path = std::string(objectDir ? objectDir : "") + fileName;
    reportMessage("txt_LoadObject", path.c_str());
    std::unique_ptr<VirtualFile> file = openResourceFile(path.c_str());
    if (!file || file->isFailed()) return;  // the file layer has said why; result stays 0
    loadFrom(*file, path.c_str(), textureDir);
}

SceneObject::~SceneObject() {
    if (context) {
        // What the object made in the context goes back to it, which may
        // outlive the object (a reloaded show keeps its context).
        for (const Geometry& g : geometryTable) {
            // Only geometries that compiled display lists hold any; base and count are what
            // genLists gave compileDisplayLists.
            if (g.displayListCount > 0) context->deleteLists(g.displayListBase, g.displayListCount);
            context->releaseVertexBuffer(g.vertexBuffer);
        }
        for (const ShadowVolume& s : shadowTable) context->releaseVertexBuffer(s.vertexBufferIndex());
        for (const ParticleSystem& p : particleTable) context->releaseVertexBuffer(p.vertexBufferIndex());
        for (const std::unique_ptr<Material>& m : materialTable) {
            if (m) context->releaseProgram(m->renderId());
        }
    }
    // Emitters hold a raw pointer to the spark texture owned by textureTable, so they are cleared
    // before clearTables empties the textures.
    particleTable.clear();
    shadowTable.clear();
    clearTables();
}

int SceneObject::loadFrom(VirtualFile& file, const char* path, const char* textureDir) {
    // Preloaded bytes go to the loader in place, with no copy into a buffer.
    if (file.isPreloaded()) {
        result = FobLoader::load(*this, file.bytes(), size_t(file.size()), path, textureDir);
        return result;
    }
    // A negative size gives an empty buffer. After the read, the buffer is cut to the count that
    // read returned, so a short read hands the loader only the bytes that arrived.
    std::vector<uint8_t> bytes(size_t(file.size() > 0 ? file.size() : 0));
    file.seek(0, 0);
    bytes.resize(file.read(bytes.data(), 1, bytes.size()));
    result = FobLoader::load(*this, bytes.data(), bytes.size(), path, textureDir);
    return result;
}

void SceneObject::clearTables() {
    // In table order: geometries, groups, instances, nodes, materials, lights, textures, cameras, skins, curves.
    geometryTable.clear();
    lodGroupTable.clear();
    instanceTable.clear();
    nodeTable.clear();
    materialTable.clear();
    lightTable.clear();
    textureTable.clear();
    cameraTable.clear();
    skinTable.clear();
    curveTable.clear();
    // The node order and the two counts describe the tables, so they are reset along with them.
    updateOrder.clear();
    textureRecords = 0;
    particleNodes = 0;
}

bool SceneObject::isParticleNode(const char* name) {
    const size_t marker = std::strlen(kParticleMarker);
    const size_t length = std::strlen(name);
    // The name must be strictly longer than the marker: "particlespark" alone is rejected, while
    // "ParticleSpark01" matches.
    if (length <= marker) return false;
    for (size_t at = 0; at + marker <= length; ++at) {
        size_t k = 0;
        while (k < marker && std::tolower(static_cast<unsigned char>(name[at + k])) == kParticleMarker[k]) ++k;
        if (k == marker) return true;
    }
    return false;
}

void SceneObject::finish() {
    // Each geometry and instance belongs to the last group that names its geometry.
    std::vector<int32_t> groupOfGeometry(geometryTable.size(), -1);
    for (size_t g = 0; g < lodGroupTable.size(); ++g) {
        for (const LodGroup::Entry& e : lodGroupTable[g].entries) {
            if (e.geometry >= 0) groupOfGeometry[size_t(e.geometry)] = int32_t(g);
        }
    }
    for (size_t g = 0; g < geometryTable.size(); ++g) geometryTable[g].lodGroup = groupOfGeometry[g];
    for (Instance& i : instanceTable) i.lodGroup = groupOfGeometry[size_t(i.geometry)];

    // The bind pose needs the parents-first order, and mesh preparation comes after it.
    buildUpdateOrder();
    TransformNode::makeBindPose(nodeTable, updateOrder);
    for (Geometry& g : geometryTable) MeshPreparation::prepare(g, materialTable, context, settings.triangleStrips);

    // Skins and shadow volumes start from the prepared meshes.
    for (SkinCluster& skin : skinTable) {
        // A skin whose geometry index is out of range stays unprepared, so culling and drawing
        // then treat that mesh as unskinned.
        if (skin.geometry >= 0 && size_t(skin.geometry) < geometryTable.size()) {
            skin.prepare(geometryTable[size_t(skin.geometry)]);
        }
    }
    // One entry per geometry keeps shadowTable indexed like geometryTable. Entries for meshes that
    // cast no shadow or cannot be drawn stay unbuilt, and shadowGeometry checks for that with
    // isBuilt.
    shadowTable.resize(geometryTable.size());
    for (size_t g = 0; g < geometryTable.size(); ++g) {
        const Geometry& geometry = geometryTable[g];
        if (!geometry.castsShadows || !geometry.drawable) continue;
        // The shadow volume is told the mesh is skinned only when its skin was actually prepared
        // above.
        const bool skinned = geometry.skinCluster >= 0 && skinTable[size_t(geometry.skinCluster)].isPrepared();
        shadowTable[g].build(geometry, context, skinned);
    }
    createParticleSystems();
}

void SceneObject::createParticleSystems() {
    // Without marked nodes there is no spark texture entry, and textureTable holds only the
    // texture records.
    if (particleNodes == 0) return;
    textureFileNames.emplace_back(kParticleTexture);
    // The spark texture takes the spare entry after the texture records.
    auto texture = std::make_unique<TextureManager>(context);
    // With texture loading off, the entry is still added but holds no picture, so the table's size
    // does not depend on the option.
    if (settings.loadTextures) texture->loadTexture(kParticleTexture, true, 0, 0, 1.0f);
    TextureManager* spark = texture.get();
    textureTable.push_back(std::move(texture));
    particleTable.reserve(size_t(particleNodes));
    for (size_t n = 0; n < nodeTable.size(); ++n) {
        if (!isParticleNode(nodeTable[n].name())) continue;
        logMessage(g_errorLog, "adding particlesystem");
        // Each emitter takes its first position from the nodes' current matrices, which at this
        // point are the bind pose made in finish.
        particleTable.emplace_back(int(n), nodeTable, spark, context);
    }
}

void SceneObject::buildUpdateOrder() {
    // Roots in index order, then sweeps that append every node whose parent
    // is placed. A sweep that places nothing leaves only loops: their nodes
    // are treated as roots.
    const size_t n = nodeTable.size();
    updateOrder.clear();
    updateOrder.reserve(n);
    std::vector<uint8_t> placed(n, 0);
    // Roots are the nodes with a negative parent index. A node whose parent index is past the
    // table is neither a root nor anyone's child, so it is placed only by the loop fallback below,
    // along with its warning.
    for (size_t i = 0; i < n; ++i) {
        if (nodeTable[i].parentIndex() < 0) {
            updateOrder.push_back(int32_t(i));
            placed[i] = 1;
        }
    }
    // Children lists make each sweep cost only the nodes it can place; the
    // order equals sweeping in index order.
    std::vector<std::vector<int32_t>> children(n);
    for (size_t i = 0; i < n; ++i) {
        const int32_t p = nodeTable[i].parentIndex();
        if (p >= 0 && size_t(p) < n) children[size_t(p)].push_back(int32_t(i));
    }
    std::vector<int32_t> ready;  // unplaced nodes whose parent is placed, for the next sweep
    // The first sweep starts from the roots' children.
    for (int32_t root : updateOrder) ready.insert(ready.end(), children[size_t(root)].begin(), children[size_t(root)].end());
    while (updateOrder.size() < n) {
        if (ready.empty()) {
            logWarning(g_errorLog, "Object %s: nodes whose parents form a loop are updated as roots", fileName.c_str());
            for (size_t i = 0; i < n; ++i) {
                if (!placed[i]) {
                    updateOrder.push_back(int32_t(i));
                    placed[i] = 1;
                }
            }
            break;
        }
        // One sweep in index order: a node placed during the sweep counts as
        // placed for the nodes after it, so follow children with higher index.
        std::vector<int32_t> next;
        // A min-heap hands out ready nodes in ascending index order. Example: root 0 has child 5,
        // and 5 has children 7 and 2. Sweep one places 5, then 7 in the same sweep because 7 > 5,
        // while 2 waits for sweep two.
        std::vector<int32_t> heap(ready.begin(), ready.end());
        std::make_heap(heap.begin(), heap.end(), std::greater<int32_t>());
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), std::greater<int32_t>());
            const int32_t i = heap.back();
            heap.pop_back();
            if (placed[size_t(i)]) continue;
            placed[size_t(i)] = 1;
            updateOrder.push_back(i);
            for (int32_t c : children[size_t(i)]) {
                if (c > i) {
                    heap.push_back(c);
                    std::push_heap(heap.begin(), heap.end(), std::greater<int32_t>());
                } else {
                    next.push_back(c);
                }
            }
        }
        // Children with a lower index than their parent start the next sweep.
        ready.swap(next);
    }
}

void SceneObject::collectLights(std::vector<const Light*>& lights, std::vector<const Light*>& flares,
                                const Light** ambient, LightTotals* totals) const {
    int illuminating = 0;
    for (const auto& light : lightTable) {
        if (!light) continue;
        if (light->type() == Light::kAmbient) {
            // Each ambient light overwrites *ambient, so the last one in the table wins; ambient
            // lights never enter lights or flares.
            if (ambient) *ambient = light.get();
            continue;
        }
        if (light->illuminates()) {
            lights.push_back(light.get());
            ++illuminating;
        }
        // A light can go to both lists: one that illuminates and has a flare is in lights and in
        // flares.
        if (light->hasFlare() || light->isSun()) flares.push_back(light.get());
    }
    if (totals) {
        // The totals are added to, not set, so several objects can sum into one totals record per
        // frame.
        totals->materials += int(materialTable.size());
        totals->textures += int(textureTable.size());
        totals->lights += illuminating;
    }
}

// Uses the object's own animation speed and a gravity of 9.81.
void SceneObject::update(const Camera& camera, float time) { update(camera, time, settings.animSpeed, 9.81f); }

void SceneObject::update(const Camera& camera, float time, float animSpeed, float gravity) {
    // All nodes are animated parents first before any constraint runs, so constraints read this
    // frame's matrices.
    for (int32_t i : updateOrder) nodeTable[size_t(i)].update(curveTable, nodeTable, time, false);
    for (int32_t i : updateOrder) nodeTable[size_t(i)].applyConstraints(nodeTable);
    for (auto& c : cameraTable) c->update(curveTable, nodeTable, time);
    // View matrices are taken after constraints, so they include what constraints changed.
    for (int32_t i : updateOrder) nodeTable[size_t(i)].prepareForView(camera.view());
    for (auto& m : materialTable) m->update(curveTable, time, false);
    for (auto& t : textureTable) {
        if (t) t->placement().update(curveTable, &camera, time, false);
    }
    for (auto& l : lightTable) {
        if (l) l->update(curveTable, nodeTable, time, false);
    }
    // The origin node is prepared too, because a geometry with node -1 is drawn at it.
    originNode.prepareForView(camera.view());
    if (particleTable.empty()) return;
    // Sparks run in seconds. They are pre-warmed once near the start of the
    // show, and again when the time jumps back there.
    const float seconds = animSpeed != 0.0f ? time / animSpeed : 0.0f;
    for (ParticleSystem& p : particleTable) {
        // Pre-warming happens within the first 5 s, either once or when time runs backwards.
        // Example: a show looping from 12 s back to 1 s pre-warms again, because 1 < p.time().
        if (seconds <= 5.0f && (!p.isPrewarmed() || seconds < p.time())) p.prewarm(nodeTable, gravity);
        p.advance(nodeTable, seconds, gravity);
    }
}

void SceneObject::restartHistory() {
    for (auto& l : lightTable) {
        if (l) l->restartClock();
    }
    // Sparks restart without an emitter position; their next advance takes it.
    for (ParticleSystem& p : particleTable) p.restart();
}

int SceneObject::chooseLevelOfDetail(int group, int node, const Vector3& cameraPosition) const {
    if (group < 0 || size_t(group) >= lodGroupTable.size()) return -1;
    const LodGroup& g = lodGroupTable[size_t(group)];
    if (g.entries.empty() || g.entries[0].geometry < 0) return -1;
    const Geometry& first = geometryTable[size_t(g.entries[0].geometry)];
    // Distance is measured to the centre of the first entry's culling box, placed by the node when
    // the node exists and left in model space otherwise.
    Vector3 centre = cullBounds(first).centre();
    if (node >= 0 && size_t(node) < nodeTable.size()) centre = nodeTable[size_t(node)].world().transformPoint(centre);
    const float d = cameraPosition.distance(centre);
    const float f = settings.lodFactor;
    int chosen = -1;
    for (const LodGroup::Entry& e : g.entries) {
        if (e.geometry < 0) continue;
        chosen = e.geometry;  // the last usable entry when none qualifies
        // The first entry whose scaled band holds the distance wins. With factor 1 and bands
        // [0,10] and [10,50], a distance of 30 picks the second entry; 80 fits no band and gives
        // the last usable entry.
        if (f * e.switchDistance <= d && d <= f * e.upperBound) return e.geometry;
    }
    return chosen;
}

Camera* SceneObject::cameraAt(int index) const {
    // Negative or too-large indices give null rather than reaching into the table.
    if (index < 0 || size_t(index) >= cameraTable.size()) return nullptr;
    return cameraTable[size_t(index)].get();
}
