/*
 * Writes the stream in place. count is the next free slot, lastOpcode tells whether a triangle may
 * join the current block, and openBlock holds the reserved count slot that closeBlock fills once a
 * texture or the end follows.
 */
#include "environment/TerrainCommandList.h"

#include <algorithm>

namespace {

constexpr int kEndRoom = 1;  // the end marker

}  // namespace

TerrainCommandList::TerrainCommandList(int capacity) : commands(static_cast<size_t>(std::max(capacity, 1))) {}

void TerrainCommandList::clear() {
    count = 0;
    lastOpcode = 0;
    openBlock = -1;
    triangles = 0;
}

void TerrainCommandList::closeBlock() {
    if (openBlock < 0) return;
    // The count covers only the indices after the count slot. With the opcode at 9 and the count
    // slot at 10, two triangles leave count at 17, so the slot gets 17 - 10 - 1 = 6.
    commands[static_cast<size_t>(openBlock)] = count - openBlock - 1;
    openBlock = -1;
}

bool TerrainCommandList::appendTexture(int32_t opcode, int32_t texture) {
    if (count + 2 + kEndRoom > capacity()) return false;
    closeBlock();
    commands[static_cast<size_t>(count++)] = opcode;
    commands[static_cast<size_t>(count++)] = texture;
    lastOpcode = opcode;
    return true;
}

bool TerrainCommandList::appendTriangle(int32_t a, int32_t b, int32_t c) {
    const bool open = lastOpcode == kTriangles;
    // A new block also needs its opcode and count slots.
    if (count + (open ? 3 : 5) + kEndRoom > capacity()) return false;
    if (!open) {
        commands[static_cast<size_t>(count++)] = kTriangles;
        openBlock = count++;
        lastOpcode = kTriangles;
    }
    commands[static_cast<size_t>(count++)] = a;
    commands[static_cast<size_t>(count++)] = b;
    commands[static_cast<size_t>(count++)] = c;
    ++triangles;
    return true;
}

void TerrainCommandList::end() {
    closeBlock();
    if (count < capacity()) commands[static_cast<size_t>(count++)] = kEnd;
    lastOpcode = kEnd;
}
