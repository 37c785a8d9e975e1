// Small scenes for the render-pass tests, built with the FOB writer: boxes
// and quads with every edge listed, point lights, plain materials, and an
// object loaded from the written bytes.
#pragma once

#include <memory>
#include <vector>

#include "tools/FobWriter.h"
#include "scene/SceneObject.h"

// An axis-aligned box around centre (file coordinates) with half-size h;
// twelve triangles wound outwards, all eighteen edges listed.
FobGeometry makeBox(const Vector3& centre, float h, int material = 0);
// A square in the plane z = z from (-h, -h) to (h, h), facing -z (towards
// a camera at the origin looking along +z): divisions x divisions quads of
// two triangles, every edge listed (soft).
FobGeometry makeSquare(float z, float h, int material = 0, int divisions = 1);
// A plain white material (ambient black); transparency 0 for opaque.
FobMaterial plainMaterial(const Vector3& colour = {1, 1, 1}, float transparency = 0.0f);
// A point light at the file position of a new node appended to f.
FobLight addPointLight(FobFile& f, const Vector3& position, bool castsShadows, int decay = 0);
// A transform node at translation, appended; returns its index.
int addNode(FobFile& f, const char* name, const Vector3& translation, int parent = -1, int kind = 0);

// One object with every record kind: three textures (plain, cube map,
// normal map), two materials with layers and a curve, a root, a joint and a
// spark node, a grid with three UV sets and a hard-edged cube, a LOD group,
// a skin, a camera, a constraint, four lights and an instance.
FobFile everyRecordKind();
// The object loaded from f (textures not read).
std::unique_ptr<SceneObject> loadObject(const FobFile& f, RenderContext* context);
