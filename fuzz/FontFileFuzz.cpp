// Font files on arbitrary bytes: the reader, then the font built from them
// (on the stub GL table) measuring and laying out a text with every byte.
#include <cstddef>
#include <cstdint>

#include "gl/GlApi.h"
#include "overlay/Font.h"
#include "overlay/FontFile.h"
#include "render/RenderContext.h"
#include "resources/VirtualFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static RenderContext* context = [] {
        loadGlStub();
        return new RenderContext(640, 480, 0);
    }();
    static Font* font = new Font(*context, nullptr, 640, 480);
    auto file = VirtualFile::openMemory("fuzz.fnt", data, size);
    FontFile parsed;
    parsed.read(*file);
    file->seek(0, 0);
    font->load(*file);
    static char text[256];
    for (int i = 0; i < 255; ++i) text[i] = static_cast<char>(i + 1);
    const ClipRect clip{0.1f, 0.6f, 0.0f, 1.0f};
    font->measureText(text, 1.0f, clip);
    for (int alignment = 0; alignment < 3; ++alignment) font->drawText(text, 0.2f, 0.1f, 2.0f, 0xFFFFFFFF, clip, alignment);
    font->flush();
    return 0;
}
