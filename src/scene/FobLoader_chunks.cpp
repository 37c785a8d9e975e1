// The record kinds with the most fields: materials, geometries, skin
// clusters, lights and textures.
#include <string>

#include "core/ErrorLog.h"
#include "render/RenderContext.h"
#include "resources/TextReport.h"
#include "scene/FobLoader.h"
#include "scene/MeshPreparation.h"
#include "scene/SceneObject.h"

namespace {

// 37 = name zero byte 1 + shading 4 + diffuse 4 + transparency 4 + ambient 12 + layer count 4 +
// bump 4 + curve count 4.
constexpr int64_t kMaterialBytes = 37;
constexpr int64_t kLayerBytes = 4;
// 49 = name zero byte 1 + node, casts and receives 12 + near and far 8 + fog colour 12 + four
// counts (vertices, UV sets, edges, triangles) 16.
constexpr int64_t kGeometryBytes = 49;
// Seven floats per vertex: three for the position, four for the colour.
constexpr int64_t kVertexBytes = 28;
// Each UV set starts with its coordinate count.
constexpr int64_t kSetBytes = 4;
// Two floats per coordinate pair.
constexpr int64_t kCoordinateBytes = 8;
// A smooth flag and two vertex indices.
constexpr int64_t kEdgeBytes = 12;
// Three position indices 12 + normal 12 + material 4.
constexpr int64_t kTriangleBytes = 28;  // plus 12 per UV set
// Name zero byte 1 + geometry 4 + vertex count 4.
constexpr int64_t kSkinBytes = 9;
// Each skin vertex starts with its influence count.
constexpr int64_t kSkinVertexBytes = 4;
// A joint index and a weight.
constexpr int64_t kInfluenceBytes = 8;
// 29 = name zero byte 1 + node, casts, type and flare flag 16 + the smaller of flare texture (4)
// and colour (12) + intensity 4 + curve count 4.
constexpr int64_t kLightBytes = 29;
// 45 = type 4 + name zero byte 1 + reserved 4 + eight placement floats 32 + curve count 4.
constexpr int64_t kTextureBytes = 45;

// Cube faces in file order.
constexpr int kCubeFaces[6] = {2, 1, 5, 6, 3, 4};

// The colour given to placeholder materials.
const ColourRgba kWhite{1, 1, 1, 1};

}  // namespace

bool FobLoader::readMaterials() {
    int32_t count;
    if (!cursor.readI32(count) || !cursor.canHold(count, kMaterialBytes)) return fail();
    object.materialTable.reserve(static_cast<size_t>(count));
    // Texture indices are checked against the textures read so far, so a material can name
    // textures only if TEXT came before MATL; -1 means none.
    const auto textures = static_cast<int32_t>(object.textureTable.size());
    auto textureOk = [&](int32_t t) { return t >= -1 && t < textures; };
    for (int32_t i = 0; i < count; ++i) {
        char name[ByteCursor::kNameBytes];
        int32_t shading, layers;
        float diffuse, transparency;
        Vector3 ambient;
        if (!cursor.readName(name) || !cursor.readI32(shading) || !cursor.readF32(diffuse) ||
            !cursor.readF32(transparency) || !cursor.readVec3(ambient) || !cursor.readI32(layers) ||
            !cursor.canHold(layers, kLayerBytes)) {
            return fail();
        }
        Material::Textures slots;
        // Only layers 0 and 1 are kept; later ones are read and dropped, with the warning below. A
        // blend value follows only a real texture in a material of more than one layer, and
        // slots.blend keeps the last one read.
        for (int32_t l = 0; l < layers; ++l) {
            int32_t texture;
            if (!cursor.readI32(texture) || !textureOk(texture)) return fail();
            slots.blend = 0;
            if (texture != -1 && layers > 1 && !cursor.readI32(slots.blend)) return fail();
            if (l == 0) slots.layer1 = texture;
            if (l == 1) slots.layer2 = texture;
        }
        if (layers > 2) reportWarning("txt_MaterialError", name);
        const bool specularShading = shading == Material::kDiffuseSpecular;
        // The colour stays white unless the material has no layers, the only case in which the
        // file carries one.
        Vector3 colour{1, 1, 1};
        Vector3 specular{1, 1, 1};
        float power = 0.0f;
        // The bump index is always present; a specular texture index, the specular colour and the
        // power follow only for specular shading.
        if (!cursor.readI32(slots.bump) || !textureOk(slots.bump) ||
            (specularShading && (!cursor.readI32(slots.specular) || !textureOk(slots.specular))) ||
            (layers == 0 && !cursor.readVec3(colour)) ||
            (specularShading && (!cursor.readVec3(specular) || !cursor.readF32(power)))) {
            return fail();
        }
        // A specular texture replaces the specular colour read from the file with white.
        if (slots.specular != -1) specular = {1, 1, 1};
        // Texture alpha wins over a colour key, because it is assigned second.
        if (layers >= 1 && slots.layer1 != -1) {
            const TextureManager& first = *object.textureTable[static_cast<size_t>(slots.layer1)];
            if (first.hasColourKey()) slots.alphaSource = Material::kColourKeyed;
            if (first.hasAlpha()) slots.alphaSource = Material::kTextureAlpha;
        }
        reportMessage("txt_AddMaterial", name, layers);
        // owner stays null for placeholders, so their curves are read but bound to nothing.
        Material* owner = nullptr;
        if (shading == Material::kDiffuse || specularShading) {
            // Without specular shading the specular colour is black: white at
            // power 0 would wash every lit face out.
            const ColourRgba specularColour{specular.x, specular.y, specular.z, 1};
            object.materialTable.push_back(std::make_unique<Material>(
                name, shading, ColourRgba{colour.x, colour.y, colour.z, 1}, ColourRgba{ambient.x, ambient.y, ambient.z, 1},
                specularShading ? &specularColour : nullptr, transparency, diffuse, power, slots));
            owner = object.materialTable.back().get();
            if (object.context) owner->setRenderId(object.context->createProgram(*owner));
        } else {
            // The placeholder keeps later material indices, such as those of triangles, pointing
            // at the right records.
            logWarning(g_errorLog, "Material %s has the unknown shading %d; it is kept as a plain placeholder", name,
                       shading);
            object.materialTable.push_back(
                std::make_unique<Material>(name, Material::kDiffuse, kWhite, ColourRgba{0, 0, 0, 1}, nullptr, 0.0f,
                                           1.0f, 0.0f, Material::Textures{}));
            if (object.context) {
                Material& placeholder = *object.materialTable.back();
                placeholder.setRenderId(object.context->createProgram(placeholder));
            }
        }
        if (!readCurves(owner)) return false;
    }
    return true;
}

bool FobLoader::readGeometries() {
    int32_t count;
    if (!cursor.readI32(count) || !cursor.canHold(count, kGeometryBytes)) return fail();
    object.geometryTable.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // The record is appended before it is read, so on a failure a partly read geometry stays
        // in the table until load clears it.
        object.geometryTable.emplace_back();
        if (!readGeometry(object.geometryTable.back())) return false;
    }
    return true;
}

bool FobLoader::readGeometry(Geometry& g) {
    char name[ByteCursor::kNameBytes];
    int32_t casts, receives, vertices;
    if (!cursor.readName(name) || !cursor.readI32(g.node) || !cursor.readI32(casts) || !cursor.readI32(receives) ||
        !cursor.readF32(g.nearDistance) || !cursor.readF32(g.farDistance) || !cursor.readVec3(g.fogColour) ||
        !cursor.readI32(vertices) || !cursor.canHold(vertices, kVertexBytes)) {
        return fail();
    }
    g.name = name;
    g.castsShadows = casts != 0;
    g.receivesShadows = receives != 0;
    // vertices has passed canHold, so these sizes are bounded by the bytes left.
    g.positions.resize(static_cast<size_t>(vertices));
    g.colours.resize(static_cast<size_t>(vertices));
    for (int32_t v = 0; v < vertices; ++v) {
        float f[7];
        if (!cursor.readBytes(f, sizeof f)) return fail();
        // The file's x and y are negated and z kept: a file vertex (1, 2, 3) is stored as (-1, -2,
        // 3).
        g.positions[static_cast<size_t>(v)] = {-f[0], -f[1], f[2]};
        // The file stores alpha first and red, green, blue after; colours are stored as (r, g, b,
        // a).
        g.colours[static_cast<size_t>(v)] = {f[4], f[5], f[6], f[3]};
        // Vertex colours count as present as soon as one vertex has a red, green or blue above 0
        // or an alpha below 1; a geometry of opaque black vertices has none.
        if (f[4] > 0.0f || f[5] > 0.0f || f[6] > 0.0f || f[3] < 1.0f) g.hasVertexColours = true;
        if (f[3] < 1.0f) g.hasVertexTransparency = true;
    }
    int32_t sets;
    if (!cursor.readI32(sets) || !cursor.canHold(sets, kSetBytes)) return fail();
    for (int32_t s = 0; s < sets; ++s) {
        int32_t coordinates;
        if (!cursor.readI32(coordinates) || !cursor.canHold(coordinates, kCoordinateBytes)) return fail();
        std::vector<float> scratch;
        // Sets beyond kMaxUvSets are read into scratch and thrown away, which keeps the cursor
        // aligned.
        std::vector<float>& uv = s < Geometry::kMaxUvSets ? g.uvCoordinates[s] : scratch;
        uv.resize(2 * static_cast<size_t>(coordinates));
        for (int32_t c = 0; c < coordinates; ++c) {
            float f[2];
            if (!cursor.readBytes(f, sizeof f)) return fail();
            uv[2 * static_cast<size_t>(c)] = f[0];
            // v is flipped: a file v of 0.25 is stored as 0.75.
            uv[2 * static_cast<size_t>(c) + 1] = 1.0f - f[1];
        }
        reportMessage("txt_AddUVSet", coordinates, name);
    }
    // Only kept sets are counted; a file with more sets is clamped to kMaxUvSets and warned about.
    g.uvSetCount = sets < Geometry::kMaxUvSets ? sets : Geometry::kMaxUvSets;
    if (sets > Geometry::kMaxUvSets) reportWarning("txt_UVSetError", name);
    int32_t edges;
    if (!cursor.readI32(edges) || !cursor.canHold(edges, kEdgeBytes)) return fail();
    g.edges.resize(static_cast<size_t>(edges));
    for (GeometryEdge& e : g.edges) {
        int32_t smooth;
        // A smooth value of 0 marks a hard edge, any other value a smooth one; both ends must name
        // vertices of this geometry.
        if (!cursor.readI32(smooth) || !cursor.readI32(e.a) || !cursor.readI32(e.b)) return fail();
        if (e.a < 0 || e.a >= vertices || e.b < 0 || e.b >= vertices) return fail();
        e.hard = smooth == 0;
    }
    if (!readGeometryTriangles(g, sets)) return false;
    reportMessage("txt_AddGeometrie", name, g.node, vertices, g.triangleCount());
    return true;
}

bool FobLoader::readGeometryTriangles(Geometry& g, int sets) {
    int32_t triangles;
    // Every UV set in the file costs 12 bytes per triangle, sets that are not kept included: with
    // 5 sets each triangle needs 28 + 60 = 88 bytes.
    if (!cursor.readI32(triangles) || !cursor.canHold(triangles, kTriangleBytes + 12 * static_cast<int64_t>(sets))) {
        return fail();
    }
    const auto materials = static_cast<int32_t>(object.materialTable.size());
    const int32_t vertices = g.vertexCount();
    g.triangles.resize(static_cast<size_t>(triangles));
    for (int32_t t = 0; t < triangles; ++t) {
        GeometryTriangle& tri = g.triangles[static_cast<size_t>(t)];
        // fileIndex keeps the triangle's place in the file.
        tri.fileIndex = t;
        if (!cursor.readBytes(tri.positions, sizeof tri.positions)) return fail();
        for (int32_t p : tri.positions) {
            if (p < 0 || p >= vertices) return fail();
        }
        // Every slot starts at -1, so sets the file lacks stay marked unused.
        for (int s = 0; s < Geometry::kMaxUvSets; ++s) tri.uv[s][0] = tri.uv[s][1] = tri.uv[s][2] = -1;
        for (int s = 0; s < sets; ++s) {
            int32_t uv[3];
            if (!cursor.readBytes(uv, sizeof uv)) return fail();
            if (s >= Geometry::kMaxUvSets) continue;  // read, not kept
            // Each UV index must name a coordinate pair of its own set, whose vector holds two
            // floats per pair.
            const auto coordinates = static_cast<int32_t>(g.uvCoordinates[s].size() / 2);
            for (int c = 0; c < 3; ++c) {
                if (uv[c] < 0 || uv[c] >= coordinates) return fail();
                tri.uv[s][c] = uv[c];
            }
        }
        Vector3 fileNormal;
        if (!cursor.readVec3(fileNormal) || !cursor.readI32(tri.material)) return fail();
        // Material indices need MATL before GEOM; otherwise materials is 0 and every triangle
        // fails.
        if (tri.material < 0 || tri.material >= materials) return fail();
        // The file normal is read only to be passed to computeTriangleVectors, whose result is
        // stored as the geometry's cull mode.
        g.cullMode = MeshPreparation::computeTriangleVectors(g, tri, fileNormal);
    }
    return true;
}

bool FobLoader::readSkins() {
    int32_t count;
    if (!cursor.readI32(count) || !cursor.canHold(count, kSkinBytes)) return fail();
    object.skinTable.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        char name[ByteCursor::kNameBytes];
        SkinCluster skin;
        int32_t vertices;
        if (!cursor.readName(name) || !cursor.readI32(skin.geometry) || !cursor.readI32(vertices) ||
            !cursor.canHold(vertices, kSkinVertexBytes)) {
            return fail();
        }
        // The geometry must already exist, so SKIN has to come after GEOM.
        if (skin.geometry < 0 || skin.geometry >= static_cast<int32_t>(object.geometryTable.size())) return fail();
        Geometry& geometry = object.geometryTable[static_cast<size_t>(skin.geometry)];
        skin.name = name;
        skin.weights.resize(static_cast<size_t>(vertices));
        for (SkinCluster::Weight& w : skin.weights) {
            int32_t influences;
            if (!cursor.readI32(influences) || !cursor.canHold(influences, kInfluenceBytes)) return fail();
            int32_t joints[2] = {-1, -1};
            float weights[2] = {0.0f, 0.0f};
            // Only the first two influences are kept; the rest are read so the cursor stays
            // aligned.
            for (int32_t n = 0; n < influences; ++n) {
                int32_t joint;
                float weight;
                if (!cursor.readI32(joint) || !cursor.readF32(weight)) return fail();
                if (n < 2) {
                    joints[n] = joint;
                    weights[n] = weight;
                }
            }
            // A missing influence leaves its joint at -1 and the first weight at 0.
            w.jointA = weights[0] > 0.0f ? joints[0] : -1;
            w.jointB = weights[0] >= 1.0f ? -1 : joints[1];
            w.weightA = weights[0];
        }
        // Render vertices look their influences up by vertex index: a list of
        // another length cannot skin this mesh, which is drawn as it is stored.
        if (vertices != geometry.vertexCount()) {
            reportWarning("txt_SkinVertexCountError", name, vertices, skin.geometry, geometry.vertexCount());
            continue;
        }
        // skinCluster takes the index the skin is about to get; dropped skins take no index, so
        // the two stay in step.
        geometry.skinCluster = static_cast<int32_t>(object.skinTable.size());
        object.skinTable.push_back(std::move(skin));
        reportMessage("txt_AddSkincluster", name, object.skinTable.back().geometry);
    }
    return true;
}

bool FobLoader::readLights() {
    int32_t count;
    if (!cursor.readI32(count) || !cursor.canHold(count, kLightBytes)) return fail();
    object.lightTable.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        char name[ByteCursor::kNameBytes];
        int32_t node, casts, type, flareFlag;
        int32_t flareTexture = -1, decay = 0;
        Vector3 colour;
        float intensity, shade = 0.0f, cone = 0.0f, penumbra = 0.0f, dropoff = 0.0f;
        // A non-zero flare flag replaces the colour with a flare texture index; which other fields
        // follow depends on type: a shade for ambient lights, a decay for point and spot lights,
        // cone, penumbra and dropoff for spot lights.
        if (!cursor.readName(name) || !cursor.readI32(node) || !cursor.readI32(casts) || !cursor.readI32(type) ||
            !cursor.readI32(flareFlag) || (flareFlag != 0 && !cursor.readI32(flareTexture)) ||
            (flareFlag == 0 && !cursor.readVec3(colour)) || !cursor.readF32(intensity) ||
            (type == Light::kAmbient && !cursor.readF32(shade)) ||
            ((type == Light::kPoint || type == Light::kSpot) && !cursor.readI32(decay)) ||
            (type == Light::kSpot && (!cursor.readF32(cone) || !cursor.readF32(penumbra) || !cursor.readF32(dropoff)))) {
            return fail();
        }
        // Only the lower bound is checked here; the upper bound waits for checkLateIndices, since
        // TEXT may come later.
        if (flareFlag != 0 && flareTexture < 0) return fail();
        Light* owner = nullptr;
        if (type >= Light::kDirectional && type <= Light::kSpot) {
            object.lightTable.push_back(std::make_unique<Light>(name, node, casts != 0, type,
                                                                ColourRgba{colour.x, colour.y, colour.z, 1}, intensity,
                                                                decay, cone, penumbra, flareTexture,
                                                                type == Light::kDirectional));
            owner = object.lightTable.back().get();
        } else {
            logWarning(g_errorLog, "Light %s has the unknown type %d; it is kept as an empty placeholder", name, type);
            // The null entry keeps light indices aligned, and with owner null the light's curves
            // are read but bound to nothing.
            object.lightTable.push_back(nullptr);
        }
        reportMessage("txt_AddLight", name, node);
        if (!readCurves(owner)) return false;
    }
    return true;
}

bool FobLoader::readTextures() {
    int32_t count;
    if (!cursor.readI32(count) || !cursor.canHold(count, kTextureBytes)) return fail();
    object.textureTable.reserve(static_cast<size_t>(count) + 1);
    object.textureRecords = count;
    for (int32_t i = 0; i < count; ++i) {
        int32_t type;
        float parameter = 1.0f;
        // Only type 3 carries an extra float, which is passed to loadTexture; every other type
        // passes 1.
        if (!cursor.readI32(type) || (type == 3 && !cursor.readF32(parameter))) return fail();
        const bool cube = type == 2;
        char names[6][ByteCursor::kNameBytes];
        // Type 2 is a cube texture with six file names; every other type has one.
        const int nameCount = cube ? 6 : 1;
        for (int n = 0; n < nameCount; ++n) {
            if (!cursor.readName(names[n])) return fail();
        }
        char reserved[4];
        float placement[8];
        if (!cursor.readBytes(reserved, 4) || !cursor.readBytes(placement, sizeof placement)) return fail();
        const bool known = type >= 0 && type <= 4;
        // File names are recorded for known types even when texture loading is turned off.
        for (int n = 0; known && n < nameCount; ++n) object.textureFileNames.push_back(std::string(textureDir) + names[n]);
        // Every record, placeholder or not, gets a TextureManager, so texture indices used by
        // materials and lights stay aligned.
        auto texture = std::make_unique<TextureManager>(object.context, TextureManager::Setup{.capacity = cube ? 6 : 1});
        if (!known) {
            logWarning(g_errorLog, "Texture %s has the unknown type %d; it is kept as an empty placeholder", names[0],
                       type);
        } else if (object.settings.loadTextures) {
            for (int n = 0; n < nameCount; ++n) {
                const std::string file = std::string(textureDir) + names[n];
                texture->loadTexture(file.c_str(), true, cube ? kCubeFaces[n] : 0, type, parameter);
            }
        }
        TexturePlacement& place = texture->placement();
        place.setValues(placement[0], placement[1], placement[2], placement[3], placement[4], placement[5],
                        placement[6], placement[7]);
        // Type 1 selects a sphere map and type 2 a cube reflection; every other type, placeholders
        // included, uses texture coordinates.
        place.setMode(type == 1 ? TexturePlacement::kSphereMap
                                : cube ? TexturePlacement::kCubeReflection : TexturePlacement::kTextureCoordinates);
        object.textureTable.push_back(std::move(texture));
        // The placement curves of an unknown type are read but bound to nothing.
        if (!readCurves(known ? &place : static_cast<TexturePlacement*>(nullptr))) return false;
    }
    return true;
}
