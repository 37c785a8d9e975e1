// Terrain drawing. Per frame: the threshold and texture placements, the
// camera's frustum (set before the walk, so the first frame after a camera
// change culls against that camera's planes), the quadtree walk, the command
// list (textures, the fans' triangles, end), the lights and states, then the
// command list run over the vertex buffer.
//
// The walk keeps a count of the cells it has reached or queued and not yet
// resolved. Each of them becomes one fan at most, so a cell is split only
// while the fans and vertices drawn so far plus those cells plus the three
// extra children still fit the capacities; otherwise it is drawn as its own,
// coarser fan. The command list has room for every triangle the fans can
// make; should it still run full, the remaining triangles are dropped with
// one log line.
#include "environment/Terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/ErrorLog.h"
#include "motion/Camera.h"
#include "motion/Light.h"
#include "render/Picture.h"
#include "render/PictureReader.h"
#include "render/RenderContext.h"
#include "render/TextureManager.h"

namespace {

Material makeTerrainMaterial() {
    Material::Textures slots;
    slots.layer1 = 0;
    slots.layer2 = 1;
    slots.blend = 3;
    slots.alphaSource = Material::kOpaque;
    const ColourRgba white{1.0f, 1.0f, 1.0f, 1.0f};
    const ColourRgba noSpecular{0.0f, 0.0f, 0.0f, 1.0f};
    return Material("terrainmat", Material::kDiffuse, white, white, &noSpecular, 0.0f, 1.0f, 0.0f, slots);
}

// The fans of a frame triangulate the drawn part of the grid, so they make at
// most two triangles per vertex (Euler's formula). The list is sized for that
// besides the four texture entries, one block head and the end marker, and
// never smaller than 16 entries per unit of vertex capacity.
int commandCapacityFor(int vertexCapacity) {
    const int64_t vertices = int64_t(Terrain::kVerticesPerCapacity) * vertexCapacity;
    const int64_t needed = std::max(int64_t(Terrain::kCommandsPerCapacity) * vertexCapacity, 6 * vertices + 8);
    return static_cast<int>(std::min<int64_t>(needed, INT32_MAX));
}

struct ScreenPoint {
    float x;
    float y;
};

// A view-space point on the screen as x/z, y/z; points at z <= 1 as they stand.
ScreenPoint project(const Vector3& p) {
    if (p.z > 1.0f) return {p.x / p.z, p.y / p.z};
    return {p.x, p.y};
}

}  // namespace

Terrain::Terrain(RenderContext* renderContext, int patchCapacity, int textureCapacity, int vertexCapacityIn)
    : context(renderContext),
      patchLimit(std::max(patchCapacity, 0)),
      textureLimit(std::max(textureCapacity, 0)),
      vertexCapacity(std::max(vertexCapacityIn, 0)),
      terrainMaterial(makeTerrainMaterial()),
      commandList(commandCapacityFor(std::max(vertexCapacityIn, 0))) {
    patches.reserve(static_cast<size_t>(patchLimit));
    textures.reserve(static_cast<size_t>(textureLimit));
    if (context) terrainMaterial.setRenderId(context->createProgram(terrainMaterial));
}

Terrain::~Terrain() {
    if (!context) return;
    context->releaseVertexBuffer(vertexBuffer);
    context->releaseProgram(terrainMaterial.renderId());
}

const TerrainPatch* Terrain::patch(int i) const {
    return i >= 0 && i < patchCount() ? patches[static_cast<size_t>(i)].heights.get() : nullptr;
}

const TerrainMesh* Terrain::mesh(int i) const {
    return i >= 0 && i < patchCount() ? patches[static_cast<size_t>(i)].mesh.get() : nullptr;
}

const TextureManager* Terrain::texture(int i) const {
    return i >= 0 && i < textureCount() ? textures[static_cast<size_t>(i)].get() : nullptr;
}

bool Terrain::add(const char* heightFile, const char* baseTexture, const char* detailTexture,
                  const TerrainExtent& extent, float detailRepeat) {
    const Picture heights = heightFile ? loadPicture(heightFile, 1, TextureManager::kMaxSide) : Picture();
    if (heights.isEmpty()) {
        logError(g_errorLog, "Terrain: the height picture %s cannot be read; no terrain is built",
                 heightFile ? heightFile : "(none)");
        return false;
    }
    return addHeights(heights, baseTexture, detailTexture, extent, detailRepeat);
}

bool Terrain::addHeights(const Picture& heights, const char* baseTexture, const char* detailTexture,
                         const TerrainExtent& extent, float detailRepeat) {
    if (patchCount() >= patchLimit || textureCount() + 2 > textureLimit) {
        logError(g_errorLog, "Terrain: room for %d height fields and %d textures only; the terrain is refused",
                 patchLimit, textureLimit);
        return false;
    }
    Patch added;
    added.heights = std::make_unique<TerrainPatch>();
    if (!added.heights->build(heights, extent)) return false;
    added.mesh = std::make_unique<TerrainMesh>(*added.heights, kVerticesPerCapacity * vertexCapacity, kFanCapacity);
    added.baseTexture = loadTexture(baseTexture, 1.0f);
    added.detailTexture = loadTexture(detailTexture, detailRepeat);
    if (vertexBuffer < 0 && context) {
        VertexArrays arrays;
        arrays.positions = added.mesh->positions();
        arrays.normals = added.mesh->normals();
        arrays.textureSets[0] = added.mesh->texCoords();
        arrays.textureSets[1] = added.mesh->texCoords();
        vertexBuffer = context->createVertexBuffer(1, added.mesh->vertexCapacity(), arrays);
    }
    patches.push_back(std::move(added));
    return true;
}

int Terrain::loadTexture(const char* name, float repeat) {
    if (!name || !*name || !context) return -1;
    auto manager = std::make_unique<TextureManager>(context);
    manager->loadTexture(name, true, 0, 0, 1.0f);
    manager->placement().setValues(0.0f, 0.0f, 0.0f, repeat, repeat, 0.0f, 0.0f, 0.0f);
    textures.push_back(std::move(manager));
    return textureCount() - 1;
}

int Terrain::draw(const Camera& camera, std::span<const Light* const> lights, float time,
                  const TerrainDrawOptions& options) {
    if (patches.empty() || !context) return 0;
    threshold = 1.0f / options.terrainBias;
    drawBoxes = options.boundaryBoxes;
    view = &camera.view();
    context->setModelView(0, nullptr);
    context->setModelView(1, nullptr);
    for (const std::unique_ptr<TextureManager>& t : textures) t->placement().update({}, &camera, time, false);
    commandList.clear();

    // Cull against this camera's frustum and planes from the first frame on.
    if (context->currentCamera() != &camera) context->setCamera(&camera);
    context->setDepthRange(-1.0f, -1.0f);

    Patch& p = patches.front();
    TerrainMesh& fans = *p.mesh;
    const TerrainPatch& heights = *p.heights;
    fans.beginFrame();
    capped = 0;
    pendingCells = 1;
    walk(heights, fans, 0, 0, 0, heights.columns() - 1, heights.rows() - 1, true);

    commandList.appendTexture(TerrainCommandList::kBindUnit0, p.baseTexture);
    commandList.appendTexture(TerrainCommandList::kBindUnit1, p.detailTexture);
    if (!fans.assemble(commandList) && !reportedFullList) {
        reportedFullList = true;
        logWarning(g_errorLog, "Terrain: the command list of %d entries is full; triangles are left out",
                   commandList.capacity());
    }
    commandList.end();

    context->setLighting(kLightingOn);
    context->setMaterial(&terrainMaterial, 1.0f);
    context->setModelView(0, nullptr);  // light positions are in view space
    context->disableAllLights();
    for (const Light* light : lights) {
        if (light) context->enableLight(*light);
    }
    context->setRenderState(kDepthLessEqual, kWriteOn, kWriteOn, kCullBack, kBlendOpaque);
    context->setModelView(0, view);  // the vertices are in world space
    uploadAndExecute(fans);
    return commandList.triangleCount();
}

void Terrain::walk(const TerrainPatch& heights, TerrainMesh& fans, int nodeIndex, int column, int row, int a, int b,
                   bool cull) {
    const TerrainPatch::Node& node = heights.node(nodeIndex);
    const Vector3& o = heights.origin();
    const Vector3& s = heights.step();
    box.setMinimum(o.x + static_cast<float>(column) * s.x, o.y + static_cast<float>(node.minHeight) * s.y,
                   o.z + static_cast<float>(row) * s.z);
    box.setMaximum(o.x + static_cast<float>(column + a) * s.x, o.y + static_cast<float>(node.maxHeight) * s.y,
                   o.z + static_cast<float>(row + b) * s.z);
    box.makeCorners();
    if (cull) {
        if (drawBoxes) context->drawBoundingBox(box, *view);
        const FrustumBox& frustum = context->getFrustumBox();
        if (!box.isPossiblyVisible(*view, frustum)) {
            --pendingCells;
            return;
        }
        if (box.isEntirelyInside(*view, frustum)) cull = false;
    }
    const int ha = a / 2;
    const int hb = b / 2;
    const bool split = !(screenError(box, node.error) <= threshold);
    if (split && (ha == 0 || hb == 0)) {
        --pendingCells;
        return;
    }
    if (!split || !fans.hasRoomFor(pendingCells + 3)) {
        if (split) ++capped;
        fans.emitFan(nodeIndex, column, row, a, b);
        --pendingCells;
        return;
    }
    pendingCells += 3;  // this cell resolves into its four children
    const int origins[4][2] = {{column, row}, {column + ha, row}, {column + ha, row + hb}, {column, row + hb}};
    for (int k = 0; k < 4; ++k) walk(heights, fans, node.children[k], origins[k][0], origins[k][1], ha, hb, cull);
}

float Terrain::screenError(const BoundingBox& cell, int error) const {
    const Vector3 m = cell.centre();
    const ScreenPoint a = project(view->transformPoint(m));
    const ScreenPoint b = project(view->transformPoint({m.x, m.y + static_cast<float>(error), m.z}));
    return std::hypot(b.x - a.x, b.y - a.y);
}

void Terrain::uploadAndExecute(const TerrainMesh& fans) {
    VertexArrays arrays;
    arrays.positions = fans.positions();
    arrays.normals = fans.normals();
    arrays.textureSets[0] = fans.texCoords();
    arrays.textureSets[1] = fans.texCoords();
    if (!context->updateVertexBuffer(vertexBuffer, fans.vertexCount(), arrays)) return;
    if (!context->useVertexBuffer(vertexBuffer)) return;
    const int32_t* commands = commandList.data();
    const int size = commandList.size();
    for (int i = 0; i < size;) {
        const int32_t opcode = commands[i];
        if (opcode == TerrainCommandList::kBindUnit0 || opcode == TerrainCommandList::kBindUnit1) {
            const int unit = opcode == TerrainCommandList::kBindUnit0 ? 0 : 1;
            const int32_t t = commands[i + 1];
            if (t >= 0 && t < textureCount()) textures[static_cast<size_t>(t)]->bindToUnit(unit);
            else context->bindTexture(unit, nullptr, 0);
            i += 2;
        } else if (opcode == TerrainCommandList::kTriangles) {
            const int32_t n = commands[i + 1];
            // The command stream's indices are never negative: drawn as GL's unsigned ints.
            context->drawTriangles(reinterpret_cast<const uint32_t*>(commands + i + 2), n);
            i += 2 + n;
        } else {
            break;  // the end marker
        }
    }
}
