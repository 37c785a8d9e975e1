/*
 * Translates the settings block into the option structs of the render, texture and world layers by
 * copying fields, changing only types and the form of colours. worldOptionsOf builds on
 * renderOptionsOf, which builds on textureOptionsOf, so texture settings reach the World through
 * o.render.textures. No function keeps state.
 */
#include "app/SettingsOptions.h"

#include <cstdint>

#include "core/Settings.h"

namespace {

// colour is 0xRRGGBB: bits 16 to 23 become red, 8 to 15 green and 0 to 7 blue; the top byte is
// ignored and alpha is always 1. The cast to unsigned keeps the shifts well defined for a negative
// int.
void colourToFloats(int colour, float out[4]) {
    const auto c = static_cast<uint32_t>(colour);
    out[0] = static_cast<float>((c >> 16) & 0xFF) / 256.0f;
    out[1] = static_cast<float>((c >> 8) & 0xFF) / 256.0f;
    out[2] = static_cast<float>(c & 0xFF) / 256.0f;
    out[3] = 1.0f;
}

}  // namespace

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

// What the World reads of the settings block.
WorldOptions worldOptionsOf(const Settings& s) {
    WorldOptions o;
    o.render = renderOptionsOf(s);
    o.keyForward = s.keyforward;
    o.keyBackward = s.keybackward;
    o.keyLeft = s.keyleft;
    o.keyRight = s.keyright;
    o.keyUp = s.keyup;
    o.keyDown = s.keydown;
    o.moveSpeed = s.movespeed;
    o.mouseSpeed = s.mousespeed;
    o.invertMouse = s.invertmouse;
    o.nearPlane = s.nearplane;
    o.farPlane = s.farplane;
    o.openAngle = s.openangle;
    o.letterbox = s.letterbox;
    o.stats = s.stats;
    // The background colour goes in twice: as the raw packed value here and, further down, as the
    // float clear colour.
    o.backgroundColour = static_cast<uint32_t>(s.backgroundcolor);
    // animspeed feeds four places (the World, its frame, its scene and the textures), so each of
    // them sees the same speed.
    o.animSpeed = s.animspeed;
    o.frame.fog = s.fogging;
    colourToFloats(s.fogcolor, o.frame.fogColour);
    o.frame.clearColour = s.clearbackground;
    colourToFloats(s.backgroundcolor, o.frame.clearColourValue);
    o.frame.shadows = s.shadows;
    o.frame.animSpeed = s.animspeed;
    o.frame.pnTesselation = s.pntesselation;
    o.frame.closeVolume = s.closevolume;
    o.frame.displayLists = s.displaylists;
    o.frame.boundaryBoxes = s.boundaryboxes;
    o.frame.debugNodes = s.nodes;
    o.frame.jointSize = s.jointsize;
    o.frame.gravity = s.gravity;
    o.scene.triangleStrips = s.trianglestrips;
    o.scene.lodFactor = s.lodbias;
    o.scene.animSpeed = s.animspeed;
    o.terrain.terrainBias = s.terrainbias;
    // boundaryboxes drives both the frame's boxes and the terrain's boxes.
    o.terrain.boundaryBoxes = s.boundaryboxes;
    o.glow.glowSize = s.glowsize;
    o.glow.lensRadius = s.lensblendradius;
    o.glow.lensStrength = s.lensblendstrength;
    o.overlay.colourKey = static_cast<uint32_t>(s.colorkey);
    return o;
}

}  // namespace SettingsOptions
