/*
 * Builds small FOB records for the scene tests and loads them back. tri derives each triangle's
 * exported normal from its corner order, so boxes and squares carry normals that agree with their
 * winding. addNode and addPointLight append records to a file and link them by index. loadObject
 * writes a file to bytes and reads it back through an in-memory file, so the whole write-and-load
 * path runs. everyRecordKind fills one file with records of every kind.
 */
#include "SceneFixtures.h"

#include "MeshFixtures.h"
#include "resources/VirtualFile.h"

namespace {

// With the exported normal of the winding (p0 - p2) x (p1 - p2), so the back faces are culled.
FobTriangle tri(const FobGeometry& g, int a, int b, int c, int material) {
    FobTriangle t;
    t.vertices = {a, b, c};
    t.material = material;
    const auto at = [&](int i) { return Vector3{g.vertices[size_t(i)][0], g.vertices[size_t(i)][1], g.vertices[size_t(i)][2]}; };
    // Worked example: the box's triangle (0, 2, 3) with h = 1 gives (p0 - p3) x (p2 - p3) = (-2,
    // -2, 0) x (-2, 0, 0) = (0, 0, -4). That points out of the face at z = -1. The result is not
    // normalised.
    t.normal = (at(a) - at(c)).cross(at(b) - at(c));
    return t;
}

}  // namespace

FobGeometry makeBox(const Vector3& c, float h, int material) {
    FobGeometry g;
    g.name = "box";
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i choose +h or -h on x, y and z, so vertex 0 is the (-, -, -) corner
        // and vertex 7 the (+, +, +) one.
        g.vertices.push_back({c.x + ((i & 1) ? h : -h), c.y + ((i & 2) ? h : -h), c.z + ((i & 4) ? h : -h), 1, 0, 0, 0});
    }
    // Each face is a quad split along its first-to-third diagonal into (f0, f1, f2) and (f0, f2,
    // f3).
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) {
        g.triangles.push_back(tri(g, f[0], f[1], f[2], material));
        g.triangles.push_back(tri(g, f[0], f[2], f[3], material));
    }
    // The twelve cube edges come first, then the six split diagonals, such as 0-3 for the first
    // face. All are written with flag 0.
    const int edges[18][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4},
                              {1, 5}, {2, 6}, {3, 7}, {0, 3}, {4, 7}, {0, 5}, {2, 7}, {0, 6}, {1, 7}};
    for (const auto& e : edges) g.edges.push_back({0, e[0], e[1]});
    return g;
}

FobGeometry makeSquare(float z, float h, int material, int divisions) {
    FobGeometry g;
    g.name = "square";
    const int n = divisions;
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) g.vertices.push_back({-h + 2 * h * i / n, -h + 2 * h * j / n, z, 1, 0, 0, 0});
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // a and b are the quad's corners in row j, and d and c the ones above them. With tri,
            // (a, c, b) and (a, d, c) face -z.
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
            g.triangles.push_back(tri(g, a, c, b, material));
            g.triangles.push_back(tri(g, a, d, c, material));
            // Each quad lists its diagonal, lower and left edges. Right and upper edges are added
            // only in the last column and row, so each edge is listed once. For n = 2 that is 4 x
            // 3 + 2 + 2 = 16.
            g.edges.push_back({1, a, c});
            g.edges.push_back({1, a, b});
            g.edges.push_back({1, a, d});
            if (i == n - 1) g.edges.push_back({1, b, c});
            if (j == n - 1) g.edges.push_back({1, d, c});
        }
    }
    return g;
}

FobMaterial plainMaterial(const Vector3& colour, float transparency) {
    FobMaterial m;
    m.name = "plain";
    m.colour = colour;
    m.transparency = transparency;
    return m;
}

int addNode(FobFile& f, const char* name, const Vector3& translation, int parent, int kind) {
    FobNode n;
    n.name = name;
    n.translation = translation;
    n.parent = parent;
    n.kind = kind;
    f.nodes.push_back(n);
    return int(f.nodes.size()) - 1;
}

FobLight addPointLight(FobFile& f, const Vector3& position, bool castsShadows, int decay) {
    FobLight l;
    l.name = "light";
    // The light is tied to a new root node at position. The returned record is a copy of the one
    // pushed.
    l.node = addNode(f, "lightnode", position);
    l.castsShadows = castsShadows ? 1 : 0;
    l.decay = decay;
    f.lights.push_back(l);
    return l;
}

std::unique_ptr<SceneObject> loadObject(const FobFile& f, RenderContext* context) {
    SceneOptions options;
    options.loadTextures = false;
    auto object = std::make_unique<SceneObject>(context, options);
    // The load's return value is dropped here; callers read the outcome from loadResult().
    const std::vector<uint8_t> bytes = FobWriter::write(f);
    auto file = VirtualFile::openMemory("scene.fob", bytes.data(), bytes.size());
    object->loadFrom(*file, "scene.fob", "");
    return object;
}

FobFile everyRecordKind() {
    FobFile f;
    FobTexture plainTexture;
    plainTexture.names = {"wall.bmp"};
    plainTexture.curves = {{10, 4, 4, {{0, 0, 0, 0}, {1, 1, 0, 0}}}};
    FobTexture cube;
    cube.type = 2;
    cube.names = {"a", "b", "c", "d", "e", "f"};
    FobTexture normalMap;
    normalMap.type = 3;
    normalMap.parameter = 2.5f;
    normalMap.names = {"bump.bmp"};
    f.textures = {plainTexture, cube, normalMap};
    FobMaterial diffuse;
    diffuse.name = "diffuse";
    diffuse.layers = {{0, 0}};
    FobMaterial shiny;
    shiny.name = "shiny";
    shiny.shading = 1;
    shiny.layers = {{0, 3}, {2, 5}, {-1, 0}};  // three layers: the last has no blend
    shiny.specular = {0.5f, 0.5f, 0.5f};
    shiny.specularPower = 20;
    shiny.curves = {{41, 4, 4, {{0, 0.2f, 0, 0}, {1, 0.8f, 0, 0}}}};
    f.materials = {diffuse, shiny};
    FobNode root;
    root.name = "root";
    FobNode joint;
    joint.name = "joint";
    joint.parent = 0;
    joint.kind = 1;
    joint.orientation = {0, 90, 0};
    joint.curves = {{0, 4, 4, {{0, 0, 0, 0}, {1, 5, 0, 0}}}, {77, 4, 4, {{0, 1, 0, 0}}}};
    FobNode spark;
    spark.name = "ParticleSpark01";
    spark.parent = 0;
    f.nodes = {root, joint, spark};
    FobGeometry grid = makeGrid(2, 2, 2);
    grid.node = 0;
    // The two extra UV sets copy the first, and every triangle refers to its first set three
    // times.
    grid.uvSets.push_back(grid.uvSets[0]);
    grid.uvSets.push_back(grid.uvSets[0]);  // three sets: two kept
    for (FobTriangle& t : grid.triangles) t.uv = {t.uv[0], t.uv[0], t.uv[0]};
    FobGeometry low = makeCube(true);
    low.node = 0;
    f.geometries = {grid, low};
    f.lodGroups = {{0, {{0, 10.0f}, {0, 0.0f}, {2, 10.0f}}}};
    FobSkin skin;
    skin.name = "skin";
    skin.geometry = 1;
    // Eight influence lists: the first four are filled and the rest are left empty.
    skin.influences.resize(8);
    skin.influences[0] = {{1, 1.0f}};
    skin.influences[1] = {{1, 0.0f}, {0, 1.0f}};
    skin.influences[2] = {{1, 0.25f}, {0, 0.75f}, {2, 0.5f}};
    skin.influences[3] = {{1, 0.5f}};
    f.skins = {skin};
    FobCamera camera;
    camera.name = "cam";
    camera.background = {1.0f, 0.5f, 0.0f};
    f.cameras = {camera};
    f.constraints = {{0, 0, 2}};
    FobLight sun;
    sun.name = "sun";
    sun.type = 0;
    FobLight ambient;
    ambient.name = "fill";
    ambient.type = 1;
    FobLight spot;
    spot.name = "spot";
    spot.type = 3;
    spot.coneAngle = 60;
    FobLight flare;
    flare.name = "flare";
    flare.flareTexture = 0;
    f.lights = {sun, ambient, spot, flare};
    f.instances = {{1, 2}};
    return f;
}
