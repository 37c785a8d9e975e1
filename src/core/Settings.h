// Settings: the one process-wide block of engine settings (g_settings). Start-up
// fills it with the defaults and runs engine.ini over it; the setup menu and the
// effects script overwrite some fields later. Written and read on the main thread,
// by the app layer only: lower layers get what they need as arguments or
// options structs filled from it.
// Colours are 0xAARRGGBB; key codes are virtual-key codes.
#pragma once

struct Settings {
    // Free camera controls.
    int keyforward;
    int keybackward;
    int keyleft;
    int keyright;
    int keyup;
    int keydown;
    float movespeed;   // per millisecond
    float mousespeed;
    bool invertmouse;
    // Screen mode.
    bool fullscreen;
    int screenwidth;
    int screenheight;
    int menuwidth;   // fixed
    int menuheight;  // fixed
    int colorbits;
    int depthbits;
    int stencilbits;
    bool vsync;
    bool letterbox;
    // Camera.
    float nearplane;
    float farplane;
    float openangle;  // degrees
    // Fog and background.
    bool clearbackground;
    bool fogging;
    int backgroundcolor;
    int fogcolor;
    float fogintensity;  // kept for the script's sake; nothing reads it
    // Textures.
    int texturebits;
    int texturereduction;
    bool texturecompression;
    int texturefilter;  // 1 to 5
    float mipmapbias;
    int colorkey;
    bool texturesharing;
    // Geometry paths.
    bool trianglestrips;
    float lodbias;
    float terrainbias;
    bool compiledarrays;
    bool vertexbuffers;
    bool displaylists;
    bool wireframe;
    bool shadows;
    bool closevolume;
    // Debug displays.
    bool stats;
    bool boundaryboxes;
    bool nodes;
    float jointsize;
    // Animation and physics.
    float animspeed;  // animation frames per second
    float gravity;
    // Glow and lens flares.
    float glowsize;
    float lensblendradius;
    float lensblendstrength;
    int pntesselation;  // 0 = off

    // Writes every built-in default.
    void setDefaults();
};

extern Settings g_settings;
