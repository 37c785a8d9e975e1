// SceneObject: one loaded FOB file. Everything it holds lives in flat tables
// that refer to each other by index (-1 none): geometries, level-of-detail
// groups, instances, transform nodes, materials, lights, textures, cameras,
// skin clusters and animation curves. Tables are sized from the file and
// keep their entries' indices for the object's lifetime.
//
// Construction loads the file (FobLoader) and finishes the object: LOD
// bookkeeping, node update order, bind pose, mesh preparation. A file that
// cannot be opened or fails to load leaves an empty object that draws
// nothing. The World owns it and shares it between scenes; the render
// context it was built with (null: no GL work at all) must outlive it.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "motion/AnimCurve.h"
#include "motion/Camera.h"
#include "motion/Light.h"
#include "motion/Material.h"
#include "motion/TransformNode.h"
#include "render/TextureManager.h"
#include "scene/FrameOptions.h"
#include "scene/Geometry.h"
#include "scene/ParticleSystem.h"
#include "scene/SceneOptions.h"
#include "scene/SceneRecords.h"
#include "scene/SceneStatistics.h"
#include "scene/ShadowVolume.h"
#include "scene/SkinCluster.h"

class RenderContext;
class VirtualFile;

class SceneObject {
public:
    static constexpr int kMaxNameLength = 255;
    static constexpr const char* kParticleMarker = "particlespark";

    // Per-frame totals collectLights adds to.
    struct LightTotals {
        int materials = 0;
        int textures = 0;
        int lights = 0;
    };

    // Loads objectDir + fileName (joined directly) when fileName is not empty;
    // texture files are textureDir + name. context may be null (no textures
    // uploaded, no programs, no vertex buffers).
    SceneObject(const char* objectDir, const char* textureDir, const char* fileName, RenderContext* context,
                const SceneOptions& options);
    // An empty object; load it with loadFrom.
    SceneObject(RenderContext* context, const SceneOptions& options);
    ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    // Reads an object from file (path names it in the log). 1 when the file
    // was read up to its end marker and finished, 0 otherwise (the object is
    // then empty). Used once, on an empty object.
    int loadFrom(VirtualFile& file, const char* path, const char* textureDir);
    // The loader's result: 1 loaded, 0 failed or missing.
    int loadResult() const { return result; }

    bool hasName(const char* name) const { return fileName == name; }
    const std::string& name() const { return fileName; }

    // Appends the object's lights: the last ambient light replaces *ambient;
    // illuminating lights go to lights, flare lights and directional lights
    // to flares. Adds the material, texture and illuminating-light counts.
    void collectLights(std::vector<const Light*>& lights, std::vector<const Light*>& flares, const Light** ambient,
                       LightTotals* totals) const;
    // Animates the whole object at time seconds for camera's view.
    void update(const Camera& camera, float time);
    // The same with the frame's animation speed (frames per second) and
    // gravity, which the spark emitters read.
    void update(const Camera& camera, float time, float animSpeed, float gravity);
    // Forgets what earlier frames left behind (sparks, the lights' last
    // update time), as when the object was loaded: called when a scene
    // showing it begins, so what a frame shows depends only on the frames
    // since then.
    void restartHistory();

    // What every pass of one frame reads.
    struct PassState {
        const Camera& camera;
        const FrameOptions& options;
        SceneStatistics& stats;
        uint32_t sceneFogColour;  // 0xAARRGGBB
    };
    // The passes drawPass draws: the opaque parts with every light, the parts
    // one light reaches (its shadow volumes in the stencil buffer, or not),
    // and the translucent parts with every light.
    enum class Pass { kFirst, kLight, kShadowedLight, kFinal };
    // Draws the geometries and instances (SceneObject_passes.cpp). The first
    // and final passes take every light of lights; the first raises
    // shadowReach[i] (one per light) to the farthest corner of each shadow
    // receiver that lights[i] reaches. A light pass takes lights[0] alone; a
    // shadowed one masks receivers to the unshadowed stencil values.
    void drawPass(const PassState& pass, Pass kind, std::span<const Light* const> lights,
                  std::span<float> shadowReach = {});
    // Writes the depth of the large occluders among the opaque parts the
    // first pass will draw: meshes whose screen rectangle covers 64 pixels or
    // more for each of their triangles, seen whole (visibility 1) and not
    // skinned; parts whose material is neither translucent nor alpha-tested.
    // With the geometry's own depth range, culling and matrices, so the first
    // pass meets the same depths. The caller holds colour writes, lighting and
    // textures off.
    void depthPass(const PassState& pass);
    // Draws the shadow volumes of the casting meshes for light into the
    // stencil buffer, each reaching reach from the light.
    void shadowPass(const PassState& pass, const Light& light, float reach);
    // Draws the spark emitters (the flares go to the glow effects by the
    // frame); false when the object has none, so nothing was sent to GL.
    bool effectsPass(const PassState& pass);
    // The geometry to draw for group at node for a camera at cameraPosition,
    // or -1 when the group draws nothing.
    int chooseLevelOfDetail(int group, int node, const Vector3& cameraPosition) const;
    // Null outside the table.
    Camera* cameraAt(int index) const;
    // The world-space box around every drawable geometry and instance at the
    // nodes' matrices of the last update (each mesh's box taken through its
    // node); empty (minimum above maximum) when there is none.
    BoundingBox worldBounds() const;

    // --- Tables (read by preparation, drawing and tools) ---------------------
    std::span<const Geometry> geometries() const { return geometryTable; }
    std::span<const LodGroup> lodGroups() const { return lodGroupTable; }
    std::span<const Instance> instances() const { return instanceTable; }
    std::span<const TransformNode> nodes() const { return nodeTable; }
    std::span<const SkinCluster> skinClusters() const { return skinTable; }
    std::span<const ParticleSystem> particleSystems() const { return particleTable; }
    // One per geometry; empty (not built) for meshes that cast no shadow.
    std::span<const ShadowVolume> shadowVolumes() const { return shadowTable; }
    // Entries may be placeholders for records of an unknown kind: an inert
    // material (shading 0, no textures), a null light, an empty texture.
    const std::vector<std::unique_ptr<Material>>& materials() const { return materialTable; }
    const std::vector<std::unique_ptr<Light>>& lights() const { return lightTable; }
    const std::vector<std::unique_ptr<TextureManager>>& textures() const { return textureTable; }
    const std::vector<std::unique_ptr<Camera>>& cameras() const { return cameraTable; }
    std::span<const AnimCurve> curves() const { return curveTable; }
    std::span<const int32_t> nodeOrder() const { return updateOrder; }
    int textureRecordCount() const { return textureRecords; }  // without the spare particle entry
    int particleNodeCount() const { return particleNodes; }
    // Every picture file the texture records name (texture directory
    // included, cube faces each), in file order, and the spark picture when
    // the object has spark emitters; kept also when textures are not loaded.
    std::span<const std::string> textureFiles() const { return textureFileNames; }
    const SceneOptions& options() const { return settings; }
    RenderContext* renderContext() const { return context; }

    // Whether a node name marks a spark emitter: it contains the marker,
    // compared without regard to case, and is longer than it.
    static bool isParticleNode(const char* name);
    static constexpr const char* kParticleTexture = "data/textures/particles/spark6.bmp";

private:
    friend class FobLoader;

    // The steps after a complete load.
    void finish();
    void buildUpdateOrder();
    void clearTables();
    // A spark emitter on every marked node, with the spark texture in the spare texture entry.
    void createParticleSystems();

    // --- Drawing (SceneObject_passes.cpp) -------------------------------------
    // Calls draw(geometry, node) for every geometry and instance as the draw
    // loop places them: level-of-detail groups by their choice.
    template <class Draw>
    void forEachDrawing(const Camera& camera, Draw&& draw);
    void drawGeometry(const PassState& pass, Pass kind, int geometry, int node, std::span<const Light* const> lights,
                      std::span<float> shadowReach);
    void shadowGeometry(const PassState& pass, int geometry, int node, const Light& light, float reach);
    void depthGeometry(int geometry, int node, bool everyMesh);
    void runExecuteList(const PassState& pass, Pass kind, const Geometry& g, float visibility);
    void deformSkin(int geometry, bool shadows);
    void computeBumpData(Geometry& g, const Matrix4x3& world, const Light& light, const Vector3& eye);
    void compileDisplayLists(Geometry& g);
    void refreshVertexBuffer(Geometry& g);
    void drawNodeCircles(const PassState& pass);
    const TransformNode* nodeAt(int index) const;
    const Material* materialAt(int32_t index) const;
    // Draws one triangle-list or strip op of g's execute list: its display
    // list when g has them, else its indices.
    void drawTriangleOp(const Geometry& g, const int32_t* op, unsigned list);
    const BoundingBox& cullBounds(const Geometry& g) const;

    RenderContext* context;
    SceneOptions settings;
    std::string fileName;
    int result = 0;
    int textureRecords = 0;
    int particleNodes = 0;
    std::vector<std::string> textureFileNames;

    std::vector<Geometry> geometryTable;
    std::vector<LodGroup> lodGroupTable;
    std::vector<Instance> instanceTable;
    std::vector<TransformNode> nodeTable;
    std::vector<std::unique_ptr<Material>> materialTable;
    std::vector<std::unique_ptr<Light>> lightTable;
    std::vector<std::unique_ptr<TextureManager>> textureTable;  // records, then the spare particle entry
    std::vector<std::unique_ptr<Camera>> cameraTable;
    std::vector<SkinCluster> skinTable;
    std::vector<AnimCurve> curveTable;
    std::vector<int32_t> updateOrder;  // node indices, parents first
    std::vector<ParticleSystem> particleTable;
    std::vector<ShadowVolume> shadowTable;  // per geometry
    // Where a geometry without a node is drawn: the world origin.
    TransformNode originNode{"", TransformNode::kTransform, -1};
};
