/*
 * Builds g_settings with its defaults at static initialization, so code that reads it before
 * engine.ini is applied sees the built-in values.
 */
#include "core/Settings.h"

Settings g_settings = [] {
    Settings s{};
    s.setDefaults();
    return s;
}();

void Settings::setDefaults() {
    // These are virtual-key codes: 37 to 40 are the arrow keys, and 65 and 89 are the letters A
    // and Y.
    keyforward = 38;
    keybackward = 40;
    keyleft = 37;
    keyright = 39;
    keyup = 65;
    keydown = 89;
    movespeed = 0.05f;
    mousespeed = 0.00075f;
    invertmouse = true;
    fullscreen = false;
    screenwidth = 800;
    screenheight = 600;
    menuwidth = 1024;
    menuheight = 768;
    colorbits = 16;
    depthbits = 16;
    stencilbits = 0;
    vsync = true;
    letterbox = true;
    nearplane = 0.1f;
    farplane = 1000.0f;
    openangle = 60.0f;
    clearbackground = true;
    fogging = true;
    // Colours are 0xAARRGGBB, so 0x808080 is mid grey with a zero alpha byte, and colorkey
    // 0x00FF00 is pure green.
    backgroundcolor = 0x808080;
    fogcolor = 0x808080;
    fogintensity = 1.0f;
    texturebits = 32;
    texturereduction = 0;
    texturecompression = false;
    texturefilter = 4;
    mipmapbias = -0.8f;
    colorkey = 0x00FF00;
    texturesharing = true;
    trianglestrips = false;
    lodbias = 1.0f;
    terrainbias = 0.01f;
    compiledarrays = false;
    vertexbuffers = false;
    displaylists = false;
    wireframe = false;
    shadows = true;
    closevolume = true;
    stats = false;
    boundaryboxes = false;
    nodes = false;
    jointsize = 0.1f;
    animspeed = 25.0f;
    gravity = 9.81f;
    glowsize = 1.0f;
    lensblendradius = 1.0f;
    lensblendstrength = 1.0f;
    pntesselation = 0;
}
