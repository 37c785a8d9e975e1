/*
 * Serialises a FobFile into one byte vector. write emits the FANO tag and a zero word, then each
 * non-empty table as a chunk introduced by CHNK and a four-letter id, and ends with ENDF. Every
 * value goes through the append helpers: 32-bit integers and floats in the host's byte order,
 * names as their bytes plus a zero byte. Many records carry fields only for certain types or
 * flags, so a reader must apply the same conditions to stay aligned.
 */
#include "tools/FobWriter.h"

#include <cstring>

// Copies the four bytes of v as they lie in memory, so the file follows the machine's byte order;
// f32 does the same for floats.
void FobWriter::i32(int32_t v) {
    const auto* b = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), b, b + 4);
}

void FobWriter::f32(float v) {
    const auto* b = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), b, b + 4);
}

void FobWriter::vec3(const Vector3& v) {
    f32(v.x);
    f32(v.y);
    f32(v.z);
}

// No length is written; the zero byte ends the name, so a name holding a zero byte would end early
// for a reader.
void FobWriter::name(const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
}

// Exactly four bytes are copied with no terminator, so the argument needs at least four
// characters.
void FobWriter::tag(const char* fourLetters) { out.insert(out.end(), fourLetters, fourLetters + 4); }

void FobWriter::chunk(const char* id) {
    tag("CHNK");
    tag(id);
}

// A count, then for each curve its channel, both infinity modes, a key count and four floats per
// key; an empty list writes only a zero count.
void FobWriter::curves(const std::vector<FobCurve>& list) {
    i32(int32_t(list.size()));
    for (const FobCurve& c : list) {
        i32(c.channel);
        i32(c.preInfinity);
        i32(c.postInfinity);
        i32(int32_t(c.keys.size()));
        for (const auto& k : c.keys) {
            for (float v : k) f32(v);
        }
    }
}

std::vector<uint8_t> FobWriter::write(const FobFile& f) {
    FobWriter w;
    w.tag("FANO");
    w.i32(0);
    w.writeTextures(f);
    w.writeMaterials(f);
    w.writeNodes(f);
    w.writeGeometries(f);
    w.writeLinks(f);
    w.writeLights(f);
    // INST is written here, between LIGT and ENDF.
    if (!f.instances.empty()) {
        w.chunk("INST");
        w.i32(int32_t(f.instances.size()));
        for (const auto& i : f.instances) {
            w.i32(i[0]);
            w.i32(i[1]);
        }
    }
    w.chunk("ENDF");
    return std::move(w.out);
}

void FobWriter::writeTextures(const FobFile& f) {
    if (f.textures.empty()) return;
    chunk("TEXT");
    i32(int32_t(f.textures.size()));
    for (const FobTexture& t : f.textures) {
        i32(t.type);
        // Type 3 writes its parameter before the names. Type 2 writes six names and other types
        // one, with empty strings standing in for missing entries.
        if (t.type == 3) f32(t.parameter);
        const size_t names = t.type == 2 ? 6 : 1;
        for (size_t n = 0; n < names; ++n) name(n < t.names.size() ? t.names[n] : std::string());
        // A zero word always follows the names, before the eight placement floats.
        i32(0);
        for (float v : t.placement) f32(v);
        curves(t.curves);
    }
}

void FobWriter::writeMaterials(const FobFile& f) {
    if (f.materials.empty()) return;
    chunk("MATL");
    i32(int32_t(f.materials.size()));
    for (const FobMaterial& m : f.materials) {
        name(m.name);
        i32(m.shading);
        f32(m.diffuseCoefficient);
        f32(m.transparency);
        vec3(m.ambient);
        i32(int32_t(m.layers.size()));
        for (const auto& [texture, blend] : m.layers) {
            i32(texture);
            // A blend is written only for a real texture in a material with more than one layer; a
            // single layer writes just its index.
            if (texture != -1 && m.layers.size() > 1) i32(blend);
        }
        i32(m.bumpTexture);
        // Shading 1 adds the specular texture index here and the specular colour and power below;
        // the plain colour appears only without layers.
        if (m.shading == 1) i32(m.specularTexture);
        if (m.layers.empty()) vec3(m.colour);
        if (m.shading == 1) {
            vec3(m.specular);
            f32(m.specularPower);
        }
        curves(m.curves);
    }
}

void FobWriter::writeNodes(const FobFile& f) {
    if (f.nodes.empty()) return;
    chunk("NODE");
    i32(int32_t(f.nodes.size()));
    for (const FobNode& n : f.nodes) {
        name(n.name);
        i32(n.parent);
        i32(n.kind);
        vec3(n.translation);
        vec3(n.rotation);
        // Joints (kind 1) add an orientation between rotation and scale; transforms (kind 0) add
        // two pivots after visibility.
        if (n.kind == 1) vec3(n.orientation);
        vec3(n.scale);
        f32(n.visibility);
        if (n.kind == 0) {
            vec3(n.rotatePivot);
            vec3(n.scalePivot);
        }
        curves(n.curves);
    }
}

void FobWriter::writeGeometries(const FobFile& f) {
    if (f.geometries.empty()) return;
    chunk("GEOM");
    i32(int32_t(f.geometries.size()));
    for (const FobGeometry& g : f.geometries) {
        name(g.name);
        i32(g.node);
        i32(g.castsShadows);
        i32(g.receivesShadows);
        f32(g.nearDistance);
        f32(g.farDistance);
        vec3(g.fogColour);
        // Each vertex is seven floats.
        i32(int32_t(g.vertices.size()));
        for (const auto& v : g.vertices) {
            for (float x : v) f32(x);
        }
        i32(int32_t(g.uvSets.size()));
        for (const auto& set : g.uvSets) {
            i32(int32_t(set.size()));
            for (const auto& uv : set) {
                f32(uv[0]);
                f32(uv[1]);
            }
        }
        i32(int32_t(g.edges.size()));
        for (const auto& e : g.edges) {
            for (int32_t x : e) i32(x);
        }
        i32(int32_t(g.triangles.size()));
        for (const FobTriangle& t : g.triangles) {
            for (int32_t v : t.vertices) i32(v);
            // Each triangle writes one UV triple per UV set of the geometry; missing triples are
            // padded with zeros, so every triangle of a geometry has the same size.
            for (size_t s = 0; s < g.uvSets.size(); ++s) {
                for (int c = 0; c < 3; ++c) i32(s < t.uv.size() ? t.uv[s][size_t(c)] : 0);
            }
            vec3(t.normal);
            i32(t.material);
        }
    }
}

void FobWriter::writeLinks(const FobFile& f) {
    // LODG, SKIN, CAMR and CSTR, each skipped when its table is empty.
    if (!f.lodGroups.empty()) {
        chunk("LODG");
        i32(int32_t(f.lodGroups.size()));
        for (const FobLodGroup& g : f.lodGroups) {
            i32(g.node);
            i32(int32_t(g.entries.size()));
            for (const auto& [node, distance] : g.entries) {
                i32(node);
                f32(distance);
            }
        }
    }
    if (!f.skins.empty()) {
        chunk("SKIN");
        i32(int32_t(f.skins.size()));
        for (const FobSkin& s : f.skins) {
            name(s.name);
            i32(s.geometry);
            i32(int32_t(s.influences.size()));
            // One list per vertex: a count, then (joint, weight) pairs.
            for (const auto& vertex : s.influences) {
                i32(int32_t(vertex.size()));
                for (const auto& [joint, weight] : vertex) {
                    i32(joint);
                    f32(weight);
                }
            }
        }
    }
    if (!f.cameras.empty()) {
        chunk("CAMR");
        i32(int32_t(f.cameras.size()));
        for (const FobCamera& c : f.cameras) {
            name(c.name);
            i32(c.node);
            f32(c.focalLength);
            f32(c.nearPlane);
            f32(c.farPlane);
            vec3(c.background);
            curves(c.curves);
        }
    }
    if (!f.constraints.empty()) {
        chunk("CSTR");
        i32(int32_t(f.constraints.size()));
        for (const FobConstraint& c : f.constraints) {
            i32(c.type);
            i32(c.target);
            i32(c.node);
        }
    }
}

void FobWriter::writeLights(const FobFile& f) {
    if (f.lights.empty()) return;
    chunk("LIGT");
    i32(int32_t(f.lights.size()));
    for (const FobLight& l : f.lights) {
        name(l.name);
        i32(l.node);
        i32(l.castsShadows);
        i32(l.type);
        // The flag, 1 or 0, tells a reader whether a flare texture index or a colour follows.
        i32(l.flareTexture >= 0 ? 1 : 0);
        if (l.flareTexture >= 0) {
            i32(l.flareTexture);
        } else {
            vec3(l.colour);
        }
        f32(l.intensity);
        // Type 1 adds ambient shade; types 2 and 3 add decay; type 3 also adds cone angle,
        // penumbra and dropoff.
        if (l.type == 1) f32(l.ambientShade);
        if (l.type == 2 || l.type == 3) i32(l.decay);
        if (l.type == 3) {
            f32(l.coneAngle);
            f32(l.penumbra);
            f32(l.dropoff);
        }
        curves(l.curves);
    }
}
