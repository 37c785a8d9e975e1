// FobWriter: writes FOB object files from plain record descriptions, every
// chunk and record kind the loader reads. Tools convert models with it, and
// tests and fuzz seeds build their object files in code. Chunks are written
// in a dependable order (TEXT, MATL, NODE, GEOM, LODG, SKIN, CAMR, CSTR,
// LIGT, INST, then ENDF); a chunk whose table is empty is left out. Values
// are written as given: positions and UVs in file coordinates.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "motion/Vector3.h"

struct FobCurve {
    int32_t channel = 0;
    int32_t preInfinity = 4;
    int32_t postInfinity = 4;
    std::vector<std::array<float, 4>> keys;  // time, value, in-angle, out-angle
};

struct FobNode {
    std::string name;
    int32_t parent = -1;
    int32_t kind = 0;  // 0 transform, 1 joint
    Vector3 translation, rotation, orientation, scale{1, 1, 1};
    float visibility = 1.0f;
    Vector3 rotatePivot, scalePivot;
    std::vector<FobCurve> curves;
};

struct FobLodGroup {
    int32_t node = -1;
    std::vector<std::pair<int32_t, float>> entries;  // geometry node, switch distance
};

struct FobMaterial {
    std::string name;
    int32_t shading = 0;
    float diffuseCoefficient = 1.0f;
    float transparency = 0.0f;
    Vector3 ambient;
    std::vector<std::pair<int32_t, int32_t>> layers;  // texture, blend (written when the rule asks)
    int32_t bumpTexture = -1;
    int32_t specularTexture = -1;  // written for shading 1
    Vector3 colour{1, 1, 1};       // written without layers
    Vector3 specular{1, 1, 1};     // written for shading 1
    float specularPower = 0.0f;    // written for shading 1
    std::vector<FobCurve> curves;
};

struct FobTriangle {
    std::array<int32_t, 3> vertices{};
    std::vector<std::array<int32_t, 3>> uv;  // one triple per UV set
    Vector3 normal;                          // as exported
    int32_t material = 0;
};

struct FobGeometry {
    std::string name;
    int32_t node = 0;
    int32_t castsShadows = 0;
    int32_t receivesShadows = 0;
    float nearDistance = -1.0f;
    float farDistance = -1.0f;
    Vector3 fogColour{-1, -1, -1};
    std::vector<std::array<float, 7>> vertices;  // x, y, z, alpha, r, g, b
    std::vector<std::vector<std::array<float, 2>>> uvSets;
    std::vector<std::array<int32_t, 3>> edges;  // smooth flag, a, b
    std::vector<FobTriangle> triangles;
};

struct FobSkin {
    std::string name;
    int32_t geometry = 0;
    std::vector<std::vector<std::pair<int32_t, float>>> influences;  // per vertex: (joint, weight) ...
};

struct FobCamera {
    std::string name;
    int32_t node = 0;
    float focalLength = 35.0f;
    float nearPlane = 1.0f;
    float farPlane = 1000.0f;
    Vector3 background;
    std::vector<FobCurve> curves;
};

struct FobConstraint {
    int32_t type = 0;
    int32_t target = 0;
    int32_t node = 0;
};

struct FobLight {
    std::string name;
    int32_t node = 0;
    int32_t castsShadows = 0;
    int32_t type = 2;
    int32_t flareTexture = -1;  // >= 0 writes the flare flag and this index instead of the colour
    Vector3 colour{1, 1, 1};
    float intensity = 1.0f;
    float ambientShade = 0.0f;  // type 1
    int32_t decay = 0;          // types 2, 3
    float coneAngle = 40.0f;    // type 3
    float penumbra = 0.0f;      // type 3
    float dropoff = 0.0f;       // type 3
    std::vector<FobCurve> curves;
};

struct FobTexture {
    int32_t type = 0;
    float parameter = 1.0f;          // written for type 3
    std::vector<std::string> names;  // six for type 2
    std::array<float, 8> placement{0, 0, 0, 1, 1, 0, 0, 0};
    std::vector<FobCurve> curves;
};

struct FobFile {
    std::vector<FobTexture> textures;
    std::vector<FobMaterial> materials;
    std::vector<FobNode> nodes;
    std::vector<FobGeometry> geometries;
    std::vector<FobLodGroup> lodGroups;
    std::vector<FobSkin> skins;
    std::vector<FobCamera> cameras;
    std::vector<FobConstraint> constraints;
    std::vector<FobLight> lights;
    std::vector<std::array<int32_t, 2>> instances;  // geometry, node
};

class FobWriter {
public:
    // The whole file.
    static std::vector<uint8_t> write(const FobFile& file);

    // Low-level appending, for hand-made (also damaged) files.
    void i32(int32_t v);
    void f32(float v);
    void vec3(const Vector3& v);
    void name(const std::string& s);  // the bytes and a zero
    void tag(const char* fourLetters);
    void chunk(const char* id);       // CHNK and the id
    void curves(const std::vector<FobCurve>& list);
    std::vector<uint8_t>& bytes() { return out; }

private:
    void writeNodes(const FobFile& f);
    void writeMaterials(const FobFile& f);
    void writeGeometries(const FobFile& f);
    void writeLights(const FobFile& f);
    void writeTextures(const FobFile& f);
    void writeLinks(const FobFile& f);  // LODG, SKIN, CAMR, CSTR

    std::vector<uint8_t> out;
};
