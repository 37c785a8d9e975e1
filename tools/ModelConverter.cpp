/*
 * Converts an Assimp scene into a FobFile. convert clears the converter's state, and collectBones
 * computes every source node's global transform and each bone's bind pose. addNodes writes the
 * node tree with bones at their bind pose, and addMeshes turns each triangle mesh into a geometry,
 * plus a skin for skinned ones. Each geometry is built in a fixed order: influences, welded
 * vertices, UV sets, triangles and edges, optional back faces, then the skin. The nodes map ties
 * each source node to its written index, so the bone and node passes must come before the mesh
 * pass. Whatever cannot be kept is counted in the report's dropped list.
 */
#include "tools/ModelConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "tools/ConvertHelpers.h"

namespace {

// Degrees per radian, applied to what asin and atan2 return.
constexpr double kDegrees = 57.29577951308232;

// Assimp's Inverse inverts in place; taking m by value leaves the caller's matrix unchanged.
aiMatrix4x4 inverse(aiMatrix4x4 m) { return m.Inverse(); }

bool isIdentity(const aiMatrix4x4& m) { return m.IsIdentity(); }

Vector3 toVector(const aiVector3D& v) { return {v.x, v.y, v.z}; }

// The nearest equal angle to reference, in degrees.
double nearestTurn(double angle, double reference) {
    // Adds whole turns so the result lies within half a turn of reference: angle -170 with
    // reference 170 gives -170 + 360 = 190, so a key does not swing by 340 degrees.
    return angle + 360.0 * std::round((reference - angle) / 360.0);
}

// Two vertices stay apart when position, colour or skin influences differ;
// differing normals and UVs alone are joined again (UVs are indexed apart).
struct WeldKey {
    // Position x, y, z, then colour a, r, g, b; joints and weight hold both influence joints and
    // the first weight (-1, -1 and 0 without a skin).
    float values[7];
    int32_t joints[2];
    float weight;
    // Bytewise comparison, so keys must be zero-initialised, and 0.0 and -0.0 count as different.
    bool operator==(const WeldKey& o) const { return std::memcmp(this, &o, sizeof(WeldKey)) == 0; }
};
struct WeldHash {
    // 64-bit FNV-1a over the same bytes operator== compares, so equal keys hash equally.
    size_t operator()(const WeldKey& k) const {
        const auto* b = reinterpret_cast<const unsigned char*>(&k);
        size_t h = 1469598103934665603ull;
        for (size_t i = 0; i < sizeof(WeldKey); ++i) h = (h ^ b[i]) * 1099511628211ull;
        return h;
    }
};

}  // namespace

ModelConverter::ModelConverter(const aiScene& scene, const ConvertOptions& options) : scene(scene), options(options) {}

Vector3 ModelConverter::eulerDegrees(const aiMatrix3x3& r, const Vector3* previous) {
    // r = Rz(z) Ry(y) Rx(x) for column vectors: x first, then y, then z.
    const double sy = std::clamp(-double(r.c1), -1.0, 1.0);
    double x, y = std::asin(sy), z;
    if (std::fabs(sy) < 0.9999995) {
        x = std::atan2(double(r.c2), double(r.c3));
        z = std::atan2(double(r.b1), double(r.a1));
    } else {  // gimbal lock: z carries nothing
        z = 0.0;
        // At the lock only a sum or difference of x and z is fixed, so z is set to 0 and x takes
        // the whole turn.
        x = sy > 0 ? std::atan2(double(r.a2), double(r.b2)) : std::atan2(-double(r.a2), double(r.b2));
    }
    x *= kDegrees;
    y *= kDegrees;
    z *= kDegrees;
    if (!previous) return {float(x), float(y), float(z)};
    // The other solution (x + 180, 180 - y, z + 180); each angle is moved by
    // whole turns towards the previous key and the closer triple wins.
    const double px = previous->x, py = previous->y, pz = previous->z;
    const double a[3] = {nearestTurn(x, px), nearestTurn(y, py), nearestTurn(z, pz)};
    const double b[3] = {nearestTurn(x + 180.0, px), nearestTurn(180.0 - y, py), nearestTurn(z + 180.0, pz)};
    const double da = std::fabs(a[0] - px) + std::fabs(a[1] - py) + std::fabs(a[2] - pz);
    const double db = std::fabs(b[0] - px) + std::fabs(b[1] - py) + std::fabs(b[2] - pz);
    // Both triples give the same rotation; on equal distance the first solution is kept.
    const double* best = db < da ? b : a;
    return {float(best[0]), float(best[1]), float(best[2])};
}

aiMatrix4x4 ModelConverter::rootCorrection() const {
    aiMatrix4x4 m;
    // A default aiMatrix4x4 is the identity; with zUp, -90 degrees about X takes +Z to +Y.
    if (options.zUp) aiMatrix4x4::RotationX(float(-M_PI / 2.0), m);
    return m;
}

bool ModelConverter::convert(FobFile& out, ConvertReport& rep) {
    // Every member is reset so the converter can run again; file and report point at the caller's
    // objects for the rest of the run.
    out = FobFile();
    rep = ConvertReport();
    file = &out;
    report = &rep;
    sources.clear();
    nodes.clear();
    nodeByName.clear();
    boneBind.clear();
    jointNames.clear();
    textureByKey.clear();
    twoSided.clear();
    if (!scene.mRootNode) {
        problem = "the source has no nodes";
        return false;
    }
    bool anyTriangles = false;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        anyTriangles |= scene.mMeshes[m]->mNumFaces > 0 && (scene.mMeshes[m]->mPrimitiveTypes & aiPrimitiveType_TRIANGLE);
    }
    // A source whose meshes have no triangles still passes if it has a camera, a light or a child
    // node.
    if (!anyTriangles && scene.mNumCameras == 0 && scene.mNumLights == 0 && scene.mRootNode->mNumChildren == 0) {
        problem = "the source has no mesh, node, light or camera to write";
        return false;
    }
    collectBones();
    const aiMatrix4x4 correction = rootCorrection();
    int rootParent = -1;
    // The correction becomes a node at index 0 with the source root under it; it is a joint,
    // counted in rep.joints, when any bone was found, so a skeleton keeps a joint root.
    if (options.zUp) {
        FobNode up;
        up.name = "up_axis";
        up.kind = jointNames.empty() ? 0 : 1;
        writeNodeValues(up, correction);
        out.nodes.push_back(up);
        rootParent = 0;
        rep.joints += up.kind;
    }
    // The correction is passed as both parent bind and parent source global, matching the globals
    // collectBones built from rootCorrection.
    addNodes(scene.mRootNode, rootParent, correction, correction);
    addMaterials();
    addMeshes();
    addLights();
    addCameras();
    // A failed animation pass fails convert while out already holds everything else.
    if (options.animation && !addAnimation()) return false;
    return true;
}

// Source globals of every node, then the bind pose of every bone (from the
// first mesh that names it) and the joints: bones and their ancestors.
void ModelConverter::collectBones() {
    // An iterative depth-first walk that carries each parent's global; each local is scaled by
    // options.scale before it is applied.
    std::vector<std::pair<const aiNode*, aiMatrix4x4>> stack{{scene.mRootNode, rootCorrection()}};
    std::vector<const aiNode*> meshNode(scene.mNumMeshes, nullptr);
    while (!stack.empty()) {
        auto [node, parentGlobal] = stack.back();
        stack.pop_back();
        NodeInfo& info = nodes[node];
        info.source = node;
        info.sourceGlobal = parentGlobal * scaled(node->mTransformation, options.scale);
        nodeByName.emplace(node->mName.C_Str(), node);
        for (unsigned i = 0; i < node->mNumMeshes; ++i) {
            // A mesh used by several nodes takes the first node reached as its place for the bind
            // pose.
            if (node->mMeshes[i] < scene.mNumMeshes && !meshNode[node->mMeshes[i]]) meshNode[node->mMeshes[i]] = node;
        }
        for (unsigned c = 0; c < node->mNumChildren; ++c) stack.push_back({node->mChildren[c], info.sourceGlobal});
    }
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& mesh = *scene.mMeshes[m];
        if (!meshNode[m]) continue;
        const aiMatrix4x4& meshGlobal = nodes[meshNode[m]].sourceGlobal;
        for (unsigned b = 0; b < mesh.mNumBones; ++b) {
            const aiBone& bone = *mesh.mBones[b];
            const std::string name = bone.mName.C_Str();
            auto found = nodeByName.find(name);
            if (found == nodeByName.end()) continue;
            // The offset matrix takes mesh space to bone space at bind time, so its inverse,
            // placed by the mesh node's global, is the bone's global bind pose.
            boneBind.emplace(name, meshGlobal * inverse(scaled(bone.mOffsetMatrix, options.scale)));
            // A bone and every ancestor up to the root become joints, so a skeleton chain has no
            // plain node in it.
            for (const aiNode* n = found->second; n; n = n->mParent) jointNames[n->mName.C_Str()] = true;
        }
    }
}

void ModelConverter::writeNodeValues(FobNode& node, const aiMatrix4x4& local) const {
    aiVector3D scaling, position;
    aiQuaternion rotation;
    // Scale, rotation and translation; the rotation is written as Euler degrees with no previous
    // key to follow.
    local.Decompose(scaling, rotation, position);
    node.translation = toVector(position);
    node.scale = toVector(scaling);
    node.rotation = eulerDegrees(rotation.GetMatrix(), nullptr);
}

void ModelConverter::addNodes(const aiNode* node, int parent, const aiMatrix4x4& parentBind,
                              const aiMatrix4x4& parentSource) {
    NodeInfo& info = nodes[node];
    const aiMatrix4x4 sourceLocal = scaled(node->mTransformation, options.scale);
    auto bone = boneBind.find(node->mName.C_Str());
    // A bone's local comes from its bind global relative to the parent's bind global, so the file
    // holds the bind pose and not the scene's current one; children then use this bind global as
    // their parent.
    if (bone != boneBind.end()) {
        info.bindGlobal = bone->second;
        info.bindLocal = inverse(parentBind) * info.bindGlobal;
    } else {
        info.bindLocal = sourceLocal;
        info.bindGlobal = parentBind * sourceLocal;
    }
    // Follows the scene's own transforms; skinned vertices are moved into world space by this
    // matrix.
    info.sourceGlobal = parentSource * sourceLocal;
    info.joint = jointNames.count(node->mName.C_Str()) > 0;
    // The written index, which meshes, skins and attachments read later.
    info.index = int(file->nodes.size());
    FobNode out;
    out.name = fobName(node->mName.C_Str());
    out.parent = parent;
    out.kind = info.joint ? 1 : 0;
    writeNodeValues(out, info.bindLocal);
    file->nodes.push_back(out);
    report->joints += out.kind;
    const aiMatrix4x4 bindGlobal = info.bindGlobal, sourceGlobal = info.sourceGlobal;
    const int index = info.index;
    for (unsigned c = 0; c < node->mNumChildren; ++c) addNodes(node->mChildren[c], index, bindGlobal, sourceGlobal);
}

int ModelConverter::attachmentNode(int host, const std::string& name, const aiMatrix4x4& local) {
    const bool hostIsJoint = host >= 0 && file->nodes[size_t(host)].kind == 1;
    // A plain host with an identity placement serves itself; a joint host or any other placement
    // gets a new child node, so geometry is never hung on a joint directly.
    if (host >= 0 && !hostIsJoint && isIdentity(local)) return host;
    FobNode node;
    node.name = fobName(name);
    node.parent = host;
    writeNodeValues(node, local);
    file->nodes.push_back(node);
    return int(file->nodes.size()) - 1;
}

void ModelConverter::addMeshes() {
    std::vector<int> geometryOfMesh(scene.mNumMeshes, -1);
    int skinRoot = -1;
    int pointMeshes = 0, morphMeshes = 0, extraUvMeshes = 0;
    std::vector<const aiNode*> stack{scene.mRootNode};
    std::vector<const aiNode*> order;
    // Children are pushed last first so they pop in their own order, giving a pre-order walk.
    while (!stack.empty()) {  // depth first, children in order
        const aiNode* node = stack.back();
        stack.pop_back();
        order.push_back(node);
        for (unsigned c = node->mNumChildren; c-- > 0;) stack.push_back(node->mChildren[c]);
    }
    for (const aiNode* node : order) {
        const NodeInfo& info = nodes[node];
        for (unsigned i = 0; i < node->mNumMeshes; ++i) {
            const unsigned m = node->mMeshes[i];
            if (m >= scene.mNumMeshes) continue;
            const aiMesh& mesh = *scene.mMeshes[m];
            // geometryOfMesh holds -1 for an unseen mesh, -2 for one without triangles, otherwise
            // its geometry index; a mesh is counted once however many nodes use it.
            if (!(mesh.mPrimitiveTypes & aiPrimitiveType_TRIANGLE) || mesh.mNumFaces == 0) {
                if (geometryOfMesh[m] == -1) ++pointMeshes;
                geometryOfMesh[m] = -2;
                continue;
            }
            // A later use of an unskinned mesh becomes an instance of the first geometry; a
            // skinned one is skipped, since its vertices are already in world space.
            if (geometryOfMesh[m] >= 0) {  // drawn once more elsewhere
                if (mesh.HasBones()) continue;
                file->instances.push_back({geometryOfMesh[m], attachmentNode(info.index, std::string(node->mName.C_Str()) + "_place", aiMatrix4x4())});
                continue;
            }
            if (geometryOfMesh[m] == -2) continue;
            morphMeshes += mesh.mNumAnimMeshes > 0;
            extraUvMeshes += mesh.GetNumUVChannels() > 2;
            if (mesh.HasBones()) {
                // All skinned geometries share one node, made on the first skinned mesh.
                if (skinRoot < 0) {
                    FobNode root;
                    root.name = "skinned_meshes";
                    file->nodes.push_back(root);
                    skinRoot = int(file->nodes.size()) - 1;
                }
                geometryOfMesh[m] = addGeometry(mesh, skinRoot, &info.sourceGlobal, int(mesh.mMaterialIndex));
            } else {
                const int host = attachmentNode(info.index, std::string(node->mName.C_Str()) + "_mesh", aiMatrix4x4());
                geometryOfMesh[m] = addGeometry(mesh, host, nullptr, int(mesh.mMaterialIndex));
            }
        }
    }
    // Each count covers distinct meshes, since later uses of a mesh leave at the instance check.
    if (pointMeshes) report->dropped.push_back(std::to_string(pointMeshes) + " point or line meshes (FOB holds triangles only)");
    if (morphMeshes) report->dropped.push_back(std::to_string(morphMeshes) + " meshes with morph targets (written without them)");
    if (extraUvMeshes) report->dropped.push_back(std::to_string(extraUvMeshes) + " meshes with more than two UV sets (the first two are kept)");
}

int ModelConverter::addGeometry(const aiMesh& mesh, int node, const aiMatrix4x4* toWorld, int material) {
    const std::vector<Influence> influence = strongestInfluences(mesh);
    FobGeometry g;
    // An unnamed mesh takes its host node's name.
    g.name = fobName(mesh.mName.length ? mesh.mName.C_Str() : file->nodes[size_t(node)].name);
    g.node = node;
    g.castsShadows = 1;
    g.receivesShadows = 1;
    std::vector<int> weldedOf;
    std::vector<aiVector3D> position;
    // The order matters: welding needs the influences, triangles need welded indices and
    // positions, back faces copy the finished triangles and edges, and the skin needs the final
    // vertex count.
    weldVertices(mesh, toWorld, influence, g, weldedOf, position);
    const std::vector<std::vector<int>> uvIndex = addUvSets(mesh, g);
    addTrianglesAndEdges(mesh, material, weldedOf, position, uvIndex, g);
    // twoSided is indexed by material; a negative or out-of-range material is treated as
    // one-sided.
    if (material >= 0 && size_t(material) < twoSided.size() && twoSided[size_t(material)]) addBackFaces(g);
    report->triangles += int(g.triangles.size());
    file->geometries.push_back(std::move(g));
    const int geometry = int(file->geometries.size()) - 1;
    if (!influence.empty()) addSkin(mesh, geometry, weldedOf, influence);
    return geometry;
}

// The two strongest influences of every source vertex, renormalised (none
// for a mesh without bones).
std::vector<ModelConverter::Influence> ModelConverter::strongestInfluences(const aiMesh& mesh) {
    const unsigned n = mesh.mNumVertices;
    std::vector<Influence> influence;
    if (!mesh.HasBones()) return influence;
    influence.resize(n);
    // Bones that name no node are ignored, as are vertex ids past the mesh and weights that are
    // not positive, NaN included.
    for (unsigned b = 0; b < mesh.mNumBones; ++b) {
        const aiBone& bone = *mesh.mBones[b];
        auto found = nodeByName.find(bone.mName.C_Str());
        if (found == nodeByName.end()) continue;
        const int joint = nodes[found->second].index;
        for (unsigned w = 0; w < bone.mNumWeights; ++w) {
            const aiVertexWeight& vw = bone.mWeights[w];
            if (vw.mVertexId >= n || !(vw.mWeight > 0.0f)) continue;
            Influence& in = influence[vw.mVertexId];
            ++in.count;
            // Keeps the two largest weights, moving the old first down; count includes every
            // weight, so overTwo can report what was lost.
            if (vw.mWeight > in.weight[0]) {
                in.joint[1] = in.joint[0];
                in.weight[1] = in.weight[0];
                in.joint[0] = joint;
                in.weight[0] = vw.mWeight;
            } else if (vw.mWeight > in.weight[1]) {
                in.joint[1] = joint;
                in.weight[1] = vw.mWeight;
            }
        }
    }
    int overTwo = 0;
    for (Influence& in : influence) {
        overTwo += in.count > 2;
        // Weights 0.5, 0.3 and 0.2 keep 0.5 and 0.3, which become 0.625 and 0.375; the second is 1
        // minus the first so the pair sums to 1 exactly.
        const float sum = in.weight[0] + in.weight[1];
        if (sum > 0.0f) {
            in.weight[0] /= sum;
            in.weight[1] = in.joint[1] >= 0 ? 1.0f - in.weight[0] : 0.0f;
        }
    }
    if (overTwo) report->dropped.push_back(std::string(mesh.mName.C_Str()) + ": " + std::to_string(overTwo) + " vertices with more than two influences (the two strongest are kept)");
    return influence;
}

// Source vertices that agree in position, colour and influences become one
// written vertex; weldedOf maps each source vertex to it.
void ModelConverter::weldVertices(const aiMesh& mesh, const aiMatrix4x4* toWorld, const std::vector<Influence>& influence,
                                  FobGeometry& g, std::vector<int>& weldedOf, std::vector<aiVector3D>& position) const {
    const unsigned n = mesh.mNumVertices;
    std::unordered_map<WeldKey, int, WeldHash> weld;
    weldedOf.assign(n, 0);
    for (unsigned v = 0; v < n; ++v) {
        // Scaled first, then moved into world space for a skinned mesh; this is the position
        // compared and written.
        aiVector3D p = mesh.mVertices[v] * options.scale;
        if (toWorld) p = *toWorld * p;
        WeldKey key{};
        key.values[0] = p.x;
        key.values[1] = p.y;
        key.values[2] = p.z;
        if (mesh.HasVertexColors(0)) {
            const aiColor4D& c = mesh.mColors[0][v];
            key.values[3] = c.a;
            key.values[4] = c.r;
            key.values[5] = c.g;
            key.values[6] = c.b;
        } else {
            // Without vertex colours every vertex gets alpha 1 and zero colour, so colour never
            // keeps vertices apart.
            key.values[3] = 1.0f;
        }
        key.joints[0] = key.joints[1] = -1;
        if (!influence.empty()) {
            key.joints[0] = influence[v].joint[0];
            key.joints[1] = influence[v].joint[1];
            key.weight = influence[v].weight[0];
        }
        // Written indices follow the order in which distinct keys first appear.
        auto [it, added] = weld.try_emplace(key, int(g.vertices.size()));
        if (added) {
            g.vertices.push_back({key.values[0], key.values[1], key.values[2], key.values[3], key.values[4],
                                  key.values[5], key.values[6]});
            // position runs parallel to g.vertices and feeds the face normals.
            position.push_back(p);
        }
        weldedOf[v] = it->second;
    }
}

// UV sets: each coordinate once per set; the result maps each source vertex
// to its coordinate index, per set.
std::vector<std::vector<int>> ModelConverter::addUvSets(const aiMesh& mesh, FobGeometry& g) const {
    const unsigned n = mesh.mNumVertices;
    const unsigned sets = std::min(mesh.GetNumUVChannels(), 2u);
    std::vector<std::vector<int>> uvIndex(sets, std::vector<int>(n));
    for (unsigned s = 0; s < sets; ++s) {
        std::unordered_map<uint64_t, int> seen;
        std::vector<std::array<float, 2>> coords;
        for (unsigned v = 0; v < n; ++v) {
            const float u = mesh.mTextureCoords[s][v].x;
            const float w = options.flipUv ? 1.0f - mesh.mTextureCoords[s][v].y : mesh.mTextureCoords[s][v].y;
            uint32_t bu, bw;
            std::memcpy(&bu, &u, 4);
            std::memcpy(&bw, &w, 4);
            // Coordinates match by bit pattern: vertices at (0, 0), (1, 0), (0, 0) get indices 0,
            // 1, 0.
            auto [it, added] = seen.try_emplace(uint64_t(bu) << 32 | bw, int(coords.size()));
            if (added) coords.push_back({u, w});
            uvIndex[s][v] = it->second;
        }
        g.uvSets.push_back(std::move(coords));
    }
    return uvIndex;
}

// Triangles (ones whose corners met when joined are dropped), then the edge
// list: an edge is hard where the corners on its two sides carry different
// normals.
void ModelConverter::addTrianglesAndEdges(const aiMesh& mesh, int material, const std::vector<int>& weldedOf,
                                          const std::vector<aiVector3D>& position,
                                          const std::vector<std::vector<int>>& uvIndex, FobGeometry& g) {
    const unsigned n = mesh.mNumVertices;
    int degenerate = 0;
    struct Corner {
        int triangle;
        unsigned sourceA, sourceB;  // source vertices at the edge's lower and higher welded end
    };
    std::unordered_map<uint64_t, std::vector<Corner>> edgeSides;
    std::vector<uint64_t> edgeOrder;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        // Faces that are not triangles, or that index past the vertices, are skipped without being
        // counted.
        if (face.mNumIndices != 3 || face.mIndices[0] >= n || face.mIndices[1] >= n || face.mIndices[2] >= n) continue;
        FobTriangle t;
        for (int c = 0; c < 3; ++c) t.vertices[size_t(c)] = weldedOf[face.mIndices[c]];
        // Welding can join two corners of one face, leaving it with no area.
        if (t.vertices[0] == t.vertices[1] || t.vertices[1] == t.vertices[2] || t.vertices[0] == t.vertices[2]) {
            ++degenerate;
            continue;
        }
        for (const std::vector<int>& set : uvIndex) {
            t.uv.push_back({set[face.mIndices[0]], set[face.mIndices[1]], set[face.mIndices[2]]});
        }
        const aiVector3D& p0 = position[size_t(t.vertices[0])];
        // Cross product over welded positions, so the normal follows the winding 0, 1, 2 by the
        // right-hand rule.
        aiVector3D normal = (position[size_t(t.vertices[1])] - p0) ^ (position[size_t(t.vertices[2])] - p0);
        // A zero normal would turn the mesh's culling round; any direction serves.
        normal = normal.SquareLength() > 0.0f ? normal.Normalize() : aiVector3D(0, 0, 1);
        t.normal = toVector(normal);
        t.material = material;
        const int index = int(g.triangles.size());
        for (int c = 0; c < 3; ++c) {
            // Edges are keyed by welded pair, lower index first, so a shared edge matches from
            // both triangles; the source vertices are swapped along with it so every side's
            // sourceA sits at the same end.
            unsigned sa = face.mIndices[c], sb = face.mIndices[(c + 1) % 3];
            int a = weldedOf[sa], b = weldedOf[sb];
            if (a > b) {
                std::swap(a, b);
                std::swap(sa, sb);
            }
            const uint64_t key = uint64_t(uint32_t(a)) << 32 | uint32_t(b);
            auto& sides = edgeSides[key];
            // edgeOrder keeps first-seen order, so edges are written in a fixed order whatever the
            // hash map does.
            if (sides.empty()) edgeOrder.push_back(key);
            sides.push_back({index, sa, sb});
        }
        g.triangles.push_back(std::move(t));
    }
    if (degenerate) report->dropped.push_back(std::string(g.name) + ": " + std::to_string(degenerate) + " degenerate triangles");
    auto sameNormal = [&](unsigned a, unsigned b) {
        // Without normals every edge is soft; otherwise two normals match when their difference
        // has a squared length under 1e-8.
        if (!mesh.HasNormals()) return true;
        return (mesh.mNormals[a] - mesh.mNormals[b]).SquareLength() < 1e-8f;
    };
    for (uint64_t key : edgeOrder) {
        const auto& sides = edgeSides[key];
        bool hard = false;
        // Every side is compared with the first; an edge with a single side stays soft.
        for (size_t i = 1; i < sides.size() && !hard; ++i) {
            hard = !sameNormal(sides[0].sourceA, sides[i].sourceA) || !sameNormal(sides[0].sourceB, sides[i].sourceB);
        }
        // The first value is 0 for a hard edge and 1 for a soft one.
        g.edges.push_back({hard ? 0 : 1, int32_t(key >> 32), int32_t(key & 0xFFFFFFFFu)});
    }
}

// A two-sided surface: FOB meshes are drawn with one side culled, so every
// triangle gets a reversed copy on vertices of its own (shading on the two
// sides never mixes), with its own edges.
void ModelConverter::addBackFaces(FobGeometry& g) {
    const int32_t offset = int32_t(g.vertices.size());
    g.vertices.reserve(g.vertices.size() * 2);
    // Every vertex is copied to offset and beyond, so the back faces are shaded on vertices of
    // their own.
    for (size_t v = 0; v < size_t(offset); ++v) g.vertices.push_back(g.vertices[v]);
    const size_t front = g.triangles.size();
    for (size_t i = 0; i < front; ++i) {
        FobTriangle back = g.triangles[i];
        // Swapping corners 1 and 2 reverses the winding: with 100 vertices, triangle (3, 7, 9)
        // gets the back (103, 109, 107), and its UV corners are swapped to match.
        back.vertices = {back.vertices[0] + offset, back.vertices[2] + offset, back.vertices[1] + offset};
        for (auto& corners : back.uv) std::swap(corners[1], corners[2]);
        back.normal = {-back.normal.x, -back.normal.y, -back.normal.z};
        g.triangles.push_back(std::move(back));
    }
    const size_t edges = g.edges.size();
    // Copied edges keep their hard or soft flag.
    for (size_t e = 0; e < edges; ++e) g.edges.push_back({g.edges[e][0], g.edges[e][1] + offset, g.edges[e][2] + offset});
    report->backFaces += int(front);
}

// The skin cluster of a skinned geometry: every written vertex with its
// influences (back-face copies share their front vertex's).
void ModelConverter::addSkin(const aiMesh& mesh, int geometry, const std::vector<int>& weldedOf,
                             const std::vector<Influence>& influence) {
    FobSkin skin;
    skin.name = fobName(std::string(mesh.mName.C_Str()) + "_skin");
    skin.geometry = geometry;
    const size_t written = file->geometries[size_t(geometry)].vertices.size();
    // Welded indices run from 0 without gaps, so the largest plus one is the front vertex count;
    // written is twice that when back faces were added.
    const size_t front = weldedOf.empty() ? 0 : size_t(*std::max_element(weldedOf.begin(), weldedOf.end())) + 1;
    skin.influences.resize(written);
    std::vector<bool> done(front, false);
    const int root = nodes[scene.mRootNode].index;  // a joint: holds vertices no bone weights
    for (unsigned v = 0; v < weldedOf.size(); ++v) {
        const size_t w = size_t(weldedOf[v]);
        // Source vertices welded together share joints and first weight, so the first one to reach
        // a written vertex stands for all of them.
        if (done[w]) continue;
        done[w] = true;
        for (int k = 0; k < 2; ++k) {
            if (influence[v].joint[k] >= 0) skin.influences[w].push_back({influence[v].joint[k], influence[v].weight[k]});
        }
        if (skin.influences[w].empty()) skin.influences[w].push_back({root, 1.0f});
    }
    // Back copy w takes the influences of front vertex w - front.
    for (size_t w = front; w < written; ++w) skin.influences[w] = skin.influences[w - front];
    file->skins.push_back(std::move(skin));
    ++report->skins;
}
