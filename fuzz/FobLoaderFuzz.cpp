// Feeds arbitrary bytes to the object loader (no GL work, no texture files):
// every input must end in a clean load or a clean refusal.
#include <cstddef>
#include <cstdint>

#include "resources/VirtualFile.h"
#include "scene/SceneObject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SceneOptions options;
    options.loadTextures = false;
    options.triangleStrips = size % 2 == 1;
    SceneObject object(nullptr, options);
    auto file = VirtualFile::openMemory("fuzz.fob", data, size);
    object.loadFrom(*file, "fuzz.fob", "");
    return 0;
}
