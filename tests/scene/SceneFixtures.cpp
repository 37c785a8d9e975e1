#include "SceneFixtures.h"

#include "resources/VirtualFile.h"

namespace {

// With the exported normal of the winding (p0 - p2) x (p1 - p2), so the back faces are culled.
FobTriangle tri(const FobGeometry& g, int a, int b, int c, int material) {
    FobTriangle t;
    t.vertices = {a, b, c};
    t.material = material;
    const auto at = [&](int i) { return Vector3{g.vertices[size_t(i)][0], g.vertices[size_t(i)][1], g.vertices[size_t(i)][2]}; };
    t.normal = (at(a) - at(c)).cross(at(b) - at(c));
    return t;
}

}  // namespace

FobGeometry makeBox(const Vector3& c, float h, int material) {
    FobGeometry g;
    g.name = "box";
    for (int i = 0; i < 8; ++i) {
        g.vertices.push_back({c.x + ((i & 1) ? h : -h), c.y + ((i & 2) ? h : -h), c.z + ((i & 4) ? h : -h), 1, 0, 0, 0});
    }
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) {
        g.triangles.push_back(tri(g, f[0], f[1], f[2], material));
        g.triangles.push_back(tri(g, f[0], f[2], f[3], material));
    }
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
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
            g.triangles.push_back(tri(g, a, c, b, material));
            g.triangles.push_back(tri(g, a, d, c, material));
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
    const std::vector<uint8_t> bytes = FobWriter::write(f);
    auto file = VirtualFile::openMemory("scene.fob", bytes.data(), bytes.size());
    object->loadFrom(*file, "scene.fob", "");
    return object;
}
