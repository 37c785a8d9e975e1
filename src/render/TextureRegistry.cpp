/*
 * Keeps TextureRegistry's slot list and its sharing index in step. registerTexture takes the last
 * freed slot or appends one and records it in the manager's Registration. On a manager's first
 * registration it also reads the sharing key and files the first slot in that key's ascending set.
 * unregisterTexture undoes both, while updateKey and the withdraw calls only move or drop index
 * entries. findShared can therefore walk one key's sorted first slots and return the first manager
 * that has entries.
 */
#include "render/TextureRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "render/TextureManager.h"

namespace {

// Float equality as bits: -0 becomes +0; NaN is kept out by the callers.
uint32_t parameterBitsOf(float parameter) {
    // Since -0.0f == 0.0f holds, both zeros take the +0 bits and so hash and compare equal; every
    // other value keeps its bits.
    const float value = parameter == 0.0f ? 0.0f : parameter;
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

size_t TextureRegistry::KeyHash::operator()(const KeyView& key) const {
    size_t h = std::hash<std::string_view>()(key.name);
    // Folds the type and then the parameter bits into the name's hash, shifting h each time so the
    // three fields do not simply cancel.
    h ^= (static_cast<size_t>(static_cast<uint32_t>(key.type)) * 0x9E3779B1u) + (h << 6) + (h >> 2);
    h ^= (static_cast<size_t>(key.parameterBits) * 0x85EBCA77u) + (h << 6) + (h >> 2);
    return h;
}

bool TextureRegistry::keyOf(const TextureManager& texture, Key& key) {
    key.name = texture.entry(0).name;
    key.type = texture.type();
    // The name and type are filled even on this early return; the false result keeps the manager
    // out of the index.
    if (std::isnan(texture.parameter())) return false;
    key.parameterBits = parameterBitsOf(texture.parameter());
    return true;
}

void TextureRegistry::addToIndex(const Registration& r) {
    // operator[] creates the key's bucket on first use; std::set keeps the first slots ascending,
    // so findShared meets the lowest first.
    if (r.indexed) firstSlotsByKey[r.key].insert(r.firstSlot);
}

void TextureRegistry::removeFromIndex(const Registration& r) {
    if (!r.indexed) return;
    // The lookup goes through the transparent KeyView hash and equality; an emptied bucket is
    // erased below so dead keys do not pile up.
    const auto bucket = firstSlotsByKey.find(KeyView(r.key));
    if (bucket == firstSlotsByKey.end()) return;
    bucket->second.erase(r.firstSlot);
    if (bucket->second.empty()) firstSlotsByKey.erase(bucket);
}

int TextureRegistry::registerTexture(TextureManager* texture) {
    if (!texture) return -1;
    int slot;
    if (!freeSlots.empty()) {
        slot = freeSlots.back();
        freeSlots.pop_back();
        slots[static_cast<size_t>(slot)] = texture;
    } else {
        slot = static_cast<int>(slots.size());
        slots.push_back(texture);
    }
    const auto [it, isNew] = registrations.try_emplace(texture);
    Registration& r = it->second;
    r.slots.push_back(slot);
    if (isNew) {
        r.indexed = keyOf(*texture, r.key);
        r.firstSlot = slot;
        addToIndex(r);
    } else if (slot < r.firstSlot) {
        // A reused slot below its others moves the manager forward in its key's order.
        removeFromIndex(r);
        // With slots 5 and 9 held, reusing freed slot 2 replaces 5 by 2 in the key's set.
        r.firstSlot = slot;
        addToIndex(r);
    }
    return slot;
}

void TextureRegistry::unregisterTexture(const TextureManager* texture) {
    const auto it = registrations.find(texture);
    if (it == registrations.end()) return;
    Registration& r = it->second;
    // Done while r.key is still valid, before the registration is erased.
    removeFromIndex(r);
    // Freed in ascending order, so the highest of them is reused first.
    std::sort(r.slots.begin(), r.slots.end());
    for (const int slot : r.slots) {
        slots[static_cast<size_t>(slot)] = nullptr;
        freeSlots.push_back(slot);
    }
    registrations.erase(it);
}

void TextureRegistry::updateKey(const TextureManager* texture) {
    const auto it = registrations.find(texture);
    if (it == registrations.end()) return;
    Registration& r = it->second;
    Key key;
    const bool indexed = keyOf(*texture, key);
    // Two unindexed states count as equal whatever their keys hold, so only an indexed-to-indexed
    // change compares the keys.
    if (indexed == r.indexed && (!indexed || KeyEqual()(key, r.key))) return;
    removeFromIndex(r);
    r.key = std::move(key);
    r.indexed = indexed;
    addToIndex(r);
}

const TextureManager* TextureRegistry::findShared(const char* name, int type, float parameter) const {
    // NaN keys are never indexed, so a NaN search cannot match.
    if (!name || std::isnan(parameter)) return nullptr;
    const auto bucket = firstSlotsByKey.find(KeyView{name, type, parameterBitsOf(parameter)});
    if (bucket == firstSlotsByKey.end()) return nullptr;
    for (const int slot : bucket->second) {
        const TextureManager* texture = slots[static_cast<size_t>(slot)];
        // A manager whose entries were emptied is passed over for the next higher first slot of
        // the same key.
        if (texture->count() > 0) return texture;
    }
    return nullptr;
}

TextureManager* TextureRegistry::textureAt(int slot) const {
    if (slot < 0 || slot >= static_cast<int>(slots.size())) return nullptr;
    return slots[static_cast<size_t>(slot)];
}

void TextureRegistry::withdrawShared(std::string_view fileName) {
    for (auto& [texture, r] : registrations) {
        const std::string_view name = r.key.name;
        if (!r.indexed || name.substr(0, fileName.size()) != fileName) continue;
        // The file itself, or an animation frame: its name and frame number.
        const std::string_view rest = name.substr(fileName.size());
        // An empty rest (the file itself) or digits only: for file sky, the names sky and sky12
        // match, sky_b does not.
        if (!std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        // The registration and its slots stay, so unregisterTexture still frees them later.
        removeFromIndex(r);
        r.indexed = false;
    }
}

void TextureRegistry::withdrawAllShared() {
    for (auto& [texture, r] : registrations) {
        // removeFromIndex ignores registrations that are already unindexed.
        removeFromIndex(r);
        r.indexed = false;
    }
}
