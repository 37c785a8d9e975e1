#include "app/SettingsOptions.h"

#include "core/Settings.h"

namespace SettingsOptions {

RenderOptions renderOptionsOf(const Settings& settings) {
    RenderOptions options;
    options.wireframe = settings.wireframe;
    options.vertexBuffers = settings.vertexbuffers;
    options.compiledArrays = settings.compiledarrays;
    options.vsync = settings.vsync;
    options.textures = textureOptionsOf(settings);
    return options;
}

TextureOptions textureOptionsOf(const Settings& settings) {
    TextureOptions options;
    options.filter = settings.texturefilter;
    options.sharing = settings.texturesharing;
    options.colourBits = settings.colorbits;
    options.textureBits = settings.texturebits;
    options.compression = settings.texturecompression;
    options.colourKey = settings.colorkey;
    options.reduction = settings.texturereduction;
    options.animationSpeed = settings.animspeed;
    options.mipmapBias = settings.mipmapbias;
    return options;
}

}  // namespace SettingsOptions
