// The small records of a loaded object that carry no behaviour of their own:
// level-of-detail groups and instances (skin clusters: scene/SkinCluster.h). Each lives in its
// table of the SceneObject and refers to other records by table index, -1
// meaning none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A level-of-detail group: geometries of one node that replace each other by
// camera distance. Its first entry is its representative: the group is drawn
// where the draw loop reaches that geometry (or an instance of it).
struct LodGroup {
    struct Entry {
        float switchDistance;  // drawn from this distance (times the LOD factor) ...
        float upperBound;      // ... up to this one; 999999 when nothing lies above
        int32_t geometry;      // geometry index, -1 when the entry's node carries none
    };
    int32_t node = -1;
    std::vector<Entry> entries;  // file order
};

// A second drawing of a geometry, placed by another node.
struct Instance {
    int32_t geometry = -1;
    int32_t node = -1;
    int32_t lodGroup = -1;  // the geometry's group, filled when loading finishes
};
