// TextureRegistry: the render context's list of uploaded textures, one slot
// per GL texture a TextureManager created (a manager with several GL textures
// sits in several slots), and the index that makes the sharing search
// independent of how many textures are registered.
//
// The sharing search answers what a walk over the slots in ascending order
// would: the first slot whose manager has entries, the searched type and
// parameter (floats equal) and a first entry of the searched name. The index
// therefore keys each registered manager by its sharing key (first entry
// name, type, parameter) and keeps, per key, the managers' first slots in
// ascending order. A manager's first entry name is fixed while it holds
// registrations (its entries are only reset by releasing them, which
// unregisters it); its type and parameter may change with a later load, and
// the manager reports that through updateKey.
//
// Freed slots are reused, last freed first; the registry grows as needed.
// Part of its RenderContext. Main thread only.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TextureManager;

class TextureRegistry {
public:
    // Adds a registration of texture and returns its slot (-1 for null).
    int registerTexture(TextureManager* texture);
    // Removes every registration of texture; costs in proportion to its own.
    void unregisterTexture(const TextureManager* texture);
    // Re-reads the sharing key of a registered texture after it changed;
    // nothing happens for one without registrations.
    void updateKey(const TextureManager* texture);
    // The manager in the lowest slot that has entries, this type and
    // parameter and a first entry named name; null when there is none.
    const TextureManager* findShared(const char* name, int type, float parameter) const;
    // The textures loaded from file name (an animation's frames included)
    // are found by no later search: the file changed, so a later load reads
    // it again. The textures stay with the managers that hold them.
    void withdrawShared(std::string_view fileName);
    // Every texture registered now is found by no later search (everything is read again).
    void withdrawAllShared();

    int slotCount() const { return static_cast<int>(slots.size()); }
    TextureManager* textureAt(int slot) const;  // null for a free or invalid slot

private:
    struct KeyView {
        std::string_view name;
        int type;
        uint32_t parameterBits;  // -0 stored as +0, so bit equality is float equality
    };
    struct Key {
        std::string name;
        int type = 0;
        uint32_t parameterBits = 0;
        operator KeyView() const { return {name, type, parameterBits}; }
    };
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(const KeyView& key) const;
    };
    struct KeyEqual {
        using is_transparent = void;
        bool operator()(const KeyView& a, const KeyView& b) const {
            return a.type == b.type && a.parameterBits == b.parameterBits && a.name == b.name;
        }
    };
    struct Registration {
        std::vector<int> slots;  // in the order they were taken
        int firstSlot = -1;      // the lowest of them
        Key key;
        bool indexed = false;  // false for a NaN parameter, which equals nothing
    };

    // The key of texture's current first entry name, type and parameter;
    // false when the parameter is NaN.
    static bool keyOf(const TextureManager& texture, Key& key);
    void addToIndex(const Registration& registration);
    void removeFromIndex(const Registration& registration);

    std::vector<TextureManager*> slots;  // null marks a free slot
    std::vector<int> freeSlots;
    std::unordered_map<const TextureManager*, Registration> registrations;
    std::unordered_map<Key, std::set<int>, KeyHash, KeyEqual> firstSlotsByKey;
};
