// Terrain: the heightmap terrain of a show, drawn with view-dependent level of
// detail. It owns the height field (TerrainPatch), the per-frame fan builder
// (TerrainMesh), the material "terrainmat", the base and detail textures, the
// frame's command list and a dynamic vertex buffer of the render context.
//
// Each frame the quadtree is walked from the root: cells outside the view
// frustum are dropped (cells wholly inside skip the tests below them), and a
// cell is split while its error, projected from the camera, is larger than
// the threshold 1 / terrainBias. Unsplit cells become fans; the fans are
// assembled into one command list and drawn lit by the frame's lights.
//
// The World owns one Terrain (built by its latest AddTerrain). The frame's
// passes call draw after the objects' update and before the first object pass:
// the terrain is lit by every light of the list at once and, being drawn
// before the light passes, receives no stencil shadows. Main thread, with the
// render context's GL context current.
//
// Failure contract: add logs and returns false, building nothing, when the
// height picture cannot be read or the patch list is full; a texture that
// cannot be loaded is logged by the texture manager and its unit stays off.
// A frame never passes the fan, vertex or command capacities: a cell that
// would need more is drawn as its coarser fan instead of being split.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "environment/TerrainCommandList.h"
#include "environment/TerrainMesh.h"
#include "environment/TerrainPatch.h"
#include "motion/BoundingBox.h"
#include "motion/Material.h"

class Camera;
class Light;
class Picture;
class RenderContext;
class TextureManager;

// What the frame's settings say about the terrain, filled by the World.
struct TerrainDrawOptions {
    float terrainBias = 0.01f;   // the split threshold is 1 / this (screen units, x/z)
    bool boundaryBoxes = false;  // draw the box of every cell tested against the frustum
};

class Terrain {
public:
    static constexpr int kFanCapacity = 10000;
    static constexpr int kVerticesPerCapacity = 5;   // the vertex arrays hold 5 x vertexCapacity
    // The command list holds at least 16 x vertexCapacity entries, and room
    // for every triangle the fans can make.
    static constexpr int kCommandsPerCapacity = 16;

    // The World passes (context, 1, 2, 10000).
    Terrain(RenderContext* context, int patchCapacity, int textureCapacity, int vertexCapacity);
    ~Terrain();
    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;

    // The AddTerrain command: heights from the picture heightFile, the two
    // textures (the detail one repeated detailRepeat times across the
    // terrain), placed in extent.
    bool add(const char* heightFile, const char* baseTexture, const char* detailTexture,
             const TerrainExtent& extent, float detailRepeat);
    // The same with heights from a picture in memory.
    bool addHeights(const Picture& heights, const char* baseTexture, const char* detailTexture,
                    const TerrainExtent& extent, float detailRepeat);

    // Builds and draws the frame's terrain seen through camera, lit by lights
    // (the frame's illuminating lights, eye-space positions of this frame);
    // time updates the texture placements. Returns the triangles drawn, for
    // the frame statistics; 0 without a patch.
    int draw(const Camera& camera, std::span<const Light* const> lights, float time, const TerrainDrawOptions& options);

    int patchCount() const { return static_cast<int>(patches.size()); }
    const TerrainPatch* patch(int i) const;
    const TerrainMesh* mesh(int i) const;
    const Material& material() const { return terrainMaterial; }
    const TerrainCommandList& commands() const { return commandList; }
    int textureCount() const { return static_cast<int>(textures.size()); }
    const TextureManager* texture(int i) const;
    int vertexBufferIndex() const { return vertexBuffer; }
    // Fans that could not be split in the last frame because a capacity was reached.
    int cappedFans() const { return capped; }

private:
    struct Patch {
        std::unique_ptr<TerrainPatch> heights;
        std::unique_ptr<TerrainMesh> mesh;
        int baseTexture = -1;
        int detailTexture = -1;
    };

    int loadTexture(const char* name, float repeat);
    void walk(const TerrainPatch& heights, TerrainMesh& fans, int node, int column, int row, int a, int b,
              bool cull);
    float screenError(const BoundingBox& box, int error) const;
    void uploadAndExecute(const TerrainMesh& fans);

    RenderContext* context;
    int patchLimit;
    int textureLimit;
    int vertexCapacity;
    std::vector<Patch> patches;
    std::vector<std::unique_ptr<TextureManager>> textures;
    Material terrainMaterial;
    TerrainCommandList commandList;
    int vertexBuffer = -1;
    bool reportedFullList = false;

    // The frame being built.
    const Matrix4x3* view = nullptr;
    float threshold = 0.0f;
    bool drawBoxes = false;
    int pendingCells = 0;  // cells the walk has reached or queued and not yet resolved
    int capped = 0;
    BoundingBox box;
};
