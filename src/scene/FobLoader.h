// FobLoader: reads a FOB object file into a SceneObject. The file is a stream
// of chunks (CHNK + id + body, no lengths) that must each be understood to
// find the next; every record is logged as it is read.
//
// Failure contract: anything that does not fit the format - a bad magic
// (txt_FOB_Error), a chunk without CHNK, the data ending early, a count that
// is negative or larger than the bytes left could hold, an index outside its
// table (triangle vertices, edge vertices and UV indices included), a second
// chunk of one kind (txt_FOB_ChunkError), or an unknown chunk id (no message)
// - makes load return 0 and leaves the object's tables empty. Counts are
// checked against the bytes left before anything is allocated. Records of an
// unknown material, light or texture type are kept as inert placeholders
// (warning) so later indices stay aligned. Main thread only.
#pragma once

#include <cstdint>

#include "motion/Vector3.h"
#include "scene/ByteCursor.h"

class SceneObject;
class Geometry;

class FobLoader {
public:
    static constexpr float kNoUpperBound = 999999.0f;

    // Parses bytes into object (whose tables are empty); textureDir prefixes
    // texture file names, path names the file in the log. 1 on success.
    static int load(SceneObject& object, const uint8_t* data, size_t size, const char* path, const char* textureDir);

private:
    FobLoader(SceneObject& object, const uint8_t* data, size_t size, const char* path, const char* textureDir);

    int run();
    // Each returns false on a format error (already reported by fail()).
    bool readChunk(uint32_t id, bool& unknown);
    bool readNodes();
    bool readLodGroups();
    bool readMaterials();
    bool readGeometries();
    bool readGeometry(Geometry& geometry);
    bool readGeometryTriangles(Geometry& geometry, int setCount);
    bool readSkins();
    bool readCameras();
    bool readConstraints();
    bool readLights();
    bool readInstances();
    bool readTextures();
    // Reads a curve block into the curve table; owner binds each curve (null:
    // stored and bound to nothing).
    template <class Owner>
    bool readCurves(Owner* owner);
    // Node, texture and geometry indices kept by records whose table may come later.
    bool checkLateIndices();
    bool fail();

    SceneObject& object;
    ByteCursor cursor;
    const char* path;
    const char* textureDir;
    uint32_t chunksSeen = 0;  // one bit per chunk kind
};
