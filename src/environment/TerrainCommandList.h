// TerrainCommandList: the terrain's draw commands of one frame, a stream of
// 32-bit integers: opcode 3 and a texture index (bind it on unit 0, -1 for
// none), opcode 4 likewise for unit 1, opcode 5, a count n and n vertex
// indices (n/3 triangles), opcode 7 at the end.
//
// Triangles are appended to the open opcode-5 block, or open a new one; a
// texture opcode or the end closes the open block by writing its count. The
// capacity is fixed at construction and room for closing the list is always
// kept: a triangle that would not leave it is refused. Owned by the Terrain.
#pragma once

#include <cstdint>
#include <vector>

class TerrainCommandList {
public:
    static constexpr int32_t kBindUnit0 = 3;
    static constexpr int32_t kBindUnit1 = 4;
    static constexpr int32_t kTriangles = 5;
    static constexpr int32_t kEnd = 7;

    explicit TerrainCommandList(int capacity);

    void clear();
    // Appends opcode 3 or 4 with the texture index; false when full.
    bool appendTexture(int32_t opcode, int32_t texture);
    // False, appending nothing, when the triangle would not leave room for the end.
    bool appendTriangle(int32_t a, int32_t b, int32_t c);
    // Closes the open block and appends the end marker.
    void end();

    const int32_t* data() const { return commands.data(); }
    int size() const { return count; }
    int capacity() const { return static_cast<int>(commands.size()); }
    int triangleCount() const { return triangles; }

private:
    void closeBlock();

    std::vector<int32_t> commands;
    int count = 0;
    int32_t lastOpcode = 0;
    int openBlock = -1;  // index of the open block's count field, -1 when none
    int triangles = 0;
};
