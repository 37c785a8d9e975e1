// placeInFreeSlot: the render context's tables of owned objects are addressed
// by index; an index released earlier is reused before a table grows.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

// Puts object into the slot freed last, else at the end; returns its index.
template <class T>
int placeInFreeSlot(std::vector<std::unique_ptr<T>>& table, std::vector<int>& freed, std::unique_ptr<T> object) {
    if (!freed.empty()) {
        const int index = freed.back();
        freed.pop_back();
        table[static_cast<size_t>(index)] = std::move(object);
        return index;
    }
    table.push_back(std::move(object));
    return static_cast<int>(table.size()) - 1;
}
