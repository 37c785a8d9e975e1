// ModelConverter: turns an imported scene (nodes, meshes, materials, bones,
// lights, cameras, node animation) into the records of a FOB file.
//
// Spaces: the importer's right-handed, y-up space is the object file's space,
// so positions, translations and directions are copied unchanged. Rotations
// become the x-then-y-then-z Euler angles (degrees) the engine's nodes
// compose; neighbouring animation keys pick the equivalent angles nearest to
// the previous key, so curves never flip.
//
// Skinning: the engine's bind pose is the composition of the joints' own
// values up the chain of joints, and a skinned mesh is deformed into world
// space. So every bone node and all of its ancestors become joints whose
// stored values are the bind pose, the skinned mesh's positions are written
// in bind-pose world space and the mesh hangs on an identity root node.
// Meshes, lights and cameras that hang on a joint get a plain child node,
// because a joint draws what hangs on it with its skin matrix.
//
// Textures are not written here: each material layer gets a texture record
// whose name is filled by the caller (textureSources says where each comes
// from). Main thread only.
#pragma once

#include <assimp/matrix4x4.h>
#include <assimp/scene.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/FobWriter.h"

struct ConvertOptions {
    float scale = 1.0f;
    bool zUp = false;          // the source's up axis is z: turn it to y
    bool flipUv = false;       // write v as 1 - v
    bool animation = true;     // false: no curves at all
    std::string animationName; // empty: the first animation (or animationIndex)
    int animationIndex = -1;   // >= 0 chooses by index
    float framesPerSecond = 25.0f;
    bool fallbackTexture = false;  // materials without a texture get the fallback record
};

// What was converted and what the file cannot hold.
struct ConvertReport {
    int joints = 0;
    int triangles = 0;
    int skins = 0;
    int curves = 0;
    int backFaces = 0;  // triangles copied reversed for two-sided materials
    std::vector<std::string> dropped;  // one line each
};

// Where the picture of a texture record comes from and how it is prepared.
struct TextureSource {
    // What the picture's alpha means to the material.
    enum Alpha {
        kAlphaAsIs,    // kept when a pixel is not opaque (formats without alpha modes)
        kAlphaOpaque,  // ignored
        kAlphaBlend,   // blended: kept, times tint[3]
        kAlphaMask,    // cut at cutoff: pixels below become the colour key, the rest opaque
    };
    std::string path;        // as the material names it ("*N" for embedded texture N)
    int embedded = -1;       // index into the scene's textures, -1 for a file
    bool fallback = false;   // the picture given for meshes without one (path empty)
    int alpha = kAlphaAsIs;
    float tint[4] = {1, 1, 1, 1};  // multiplies every pixel (a base colour factor)
    float cutoff = 0.5f;           // kAlphaMask
    bool redAsGrey = false;        // the red channel is the picture (an occlusion map)
};

class ModelConverter {
public:
    ModelConverter(const aiScene& scene, const ConvertOptions& options);

    // False, with error() saying why, when the scene has nothing to write or
    // the chosen animation does not exist.
    bool convert(FobFile& out, ConvertReport& report);
    const std::string& error() const { return problem; }
    // One per texture record of the last convert, in record order.
    const std::vector<TextureSource>& textureSources() const { return sources; }

    // The engine's Euler angles (degrees) of a rotation, nearest to previous
    // (pass nullptr for the plain solution).
    static Vector3 eulerDegrees(const aiMatrix3x3& rotation, const Vector3* previous);

private:
    struct NodeInfo {
        const aiNode* source = nullptr;
        int index = -1;            // index in the file's node table
        bool joint = false;
        aiMatrix4x4 bindLocal;     // the values written
        aiMatrix4x4 bindGlobal;    // composed from bindLocal up the hierarchy
        aiMatrix4x4 sourceGlobal;  // the source's own global transform
    };

    struct Influence {
        int32_t joint[2] = {-1, -1};
        float weight[2] = {0, 0};
        int count = 0;  // influences in the source
    };

    void collectBones();
    void addNodes(const aiNode* node, int parent, const aiMatrix4x4& parentBind, const aiMatrix4x4& parentSource);
    void writeNodeValues(FobNode& node, const aiMatrix4x4& local) const;
    // A plain node under host placing what hangs on it (with an optional local
    // offset); host itself when it is a transform node and local is identity.
    int attachmentNode(int host, const std::string& name, const aiMatrix4x4& local);
    void addMeshes();
    // One mesh as a geometry (and its skin cluster): the steps below in order.
    int addGeometry(const aiMesh& mesh, int node, const aiMatrix4x4* toWorld, int material);
    std::vector<Influence> strongestInfluences(const aiMesh& mesh);
    void weldVertices(const aiMesh& mesh, const aiMatrix4x4* toWorld, const std::vector<Influence>& influence,
                      FobGeometry& g, std::vector<int>& weldedOf, std::vector<aiVector3D>& position) const;
    std::vector<std::vector<int>> addUvSets(const aiMesh& mesh, FobGeometry& g) const;
    void addTrianglesAndEdges(const aiMesh& mesh, int material, const std::vector<int>& weldedOf,
                              const std::vector<aiVector3D>& position, const std::vector<std::vector<int>>& uvIndex,
                              FobGeometry& g);
    void addBackFaces(FobGeometry& g);
    void addSkin(const aiMesh& mesh, int geometry, const std::vector<int>& weldedOf,
                 const std::vector<Influence>& influence);
    void addMaterials();
    void addMaterial(const aiMaterial& material, unsigned index, std::map<std::string, int>& unsupported);
    // A texture record for the material's texture of type and slot (-1 when
    // it names none); records with the same source and preparation are shared.
    int addTexture(const aiMaterial& material, aiTextureType type, unsigned slot, const TextureSource& use);
    int addTexture(TextureSource source);
    void addLights();
    void addCameras();
    bool addAnimation();
    void addNodeCurves(const aiNodeAnim& channel, FobNode& node, double ticksPerSecond);
    aiMatrix4x4 rootCorrection() const;

    const aiScene& scene;
    ConvertOptions options;
    FobFile* file = nullptr;
    ConvertReport* report = nullptr;
    std::string problem;
    std::vector<TextureSource> sources;
    std::map<std::string, aiMatrix4x4> boneBind;  // bone name -> bind-pose global (first mesh that names it)
    std::map<std::string, bool> jointNames;       // bones and their ancestors
    std::map<const aiNode*, NodeInfo> nodes;
    std::map<std::string, const aiNode*> nodeByName;
    std::map<std::string, int> textureByKey;
    std::vector<bool> twoSided;  // by material index
};
