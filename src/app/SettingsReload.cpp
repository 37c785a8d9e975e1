/*
 * Re-runs engine.ini into a block of fresh defaults, so a command removed from the file falls back
 * to its default rather than keeping the old value. Only the live fields are copied into the
 * running settings and handed to the World. The rest is compared, group by group, with the block
 * kept from start-up, and each group that differs is named in the restart text.
 */
#include "app/SettingsReload.h"

#include <cstdio>
#include <cstring>

#include "app/SettingsOptions.h"
#include "app/SettingsScript.h"
#include "core/ErrorLog.h"
#include "world/World.h"

namespace {

// vsync counts with the screen mode, while letterbox, also set by SetScreenMode, is a live
// setting.
bool sameScreenMode(const Settings& a, const Settings& b) {
    return a.fullscreen == b.fullscreen && a.screenwidth == b.screenwidth && a.screenheight == b.screenheight &&
           a.colorbits == b.colorbits && a.depthbits == b.depthbits && a.stencilbits == b.stencilbits &&
           a.vsync == b.vsync;
}

bool sameTextures(const Settings& a, const Settings& b) {
    return a.texturebits == b.texturebits && a.texturereduction == b.texturereduction &&
           a.texturecompression == b.texturecompression && a.texturefilter == b.texturefilter &&
           a.mipmapbias == b.mipmapbias && a.colorkey == b.colorkey && a.texturesharing == b.texturesharing;
}

bool sameGeometry(const Settings& a, const Settings& b) {
    return a.trianglestrips == b.trianglestrips && a.lodbias == b.lodbias && a.compiledarrays == b.compiledarrays &&
           a.vertexbuffers == b.vertexbuffers && a.displaylists == b.displaylists && a.shadows == b.shadows &&
           a.wireframe == b.wireframe && a.closevolume == b.closevolume && a.pntesselation == b.pntesselation;
}

}  // namespace

SettingsReload::SettingsReload(const Settings& fromScript) : startUp(fromScript) {}

void SettingsReload::copyLiveSettings(const Settings& from, Settings& to) {
    to.keyforward = from.keyforward;
    to.keybackward = from.keybackward;
    to.keyleft = from.keyleft;
    to.keyright = from.keyright;
    to.keyup = from.keyup;
    to.keydown = from.keydown;
    to.movespeed = from.movespeed;
    to.mousespeed = from.mousespeed;
    to.invertmouse = from.invertmouse;
    to.letterbox = from.letterbox;
    to.nearplane = from.nearplane;
    to.farplane = from.farplane;
    to.openangle = from.openangle;
    to.clearbackground = from.clearbackground;
    to.fogging = from.fogging;
    to.backgroundcolor = from.backgroundcolor;
    to.fogcolor = from.fogcolor;
    to.fogintensity = from.fogintensity;
    to.terrainbias = from.terrainbias;
    to.stats = from.stats;
    to.boundaryboxes = from.boundaryboxes;
    to.nodes = from.nodes;
    to.jointsize = from.jointsize;
    to.animspeed = from.animspeed;
    to.gravity = from.gravity;
}

bool SettingsReload::reload(const char* fileName, Settings& settings, World* world) {
    Settings fresh{};
    fresh.setDefaults();
    if (!SettingsScript::runEngineScript(fresh, fileName)) {
        logError(g_errorLog, "%s has errors; the settings stay as they were", fileName);
        return false;
    }
    copyLiveSettings(fresh, settings);
    // The World gets the whole running block: the live fields now fresh and the rest as the engine
    // runs.
    if (world) world->applyOptions(SettingsOptions::worldOptionsOf(settings));

    const char* changed[3];
    int count = 0;
    const bool screenMode = !sameScreenMode(fresh, startUp);
    if (screenMode) changed[count++] = "the screen mode";
    if (!sameTextures(fresh, startUp)) changed[count++] = "the texture settings";
    if (!sameGeometry(fresh, startUp)) changed[count++] = "the geometry settings";
    // Cleared only after a successful run, so a script with errors leaves the previous restart
    // text in place.
    restart[0] = 0;
    if (count == 0) return true;
    const char* base = std::strrchr(fileName, '/');
    base = base ? base + 1 : fileName;
    // Example with two groups changed: "engine.ini: the screen mode and the texture settings need
    // a restart"; with three, the first two are joined by a comma.
    int at = std::snprintf(restart, sizeof restart, "%s: ", base);
    // snprintf returns the length it wanted, so once the text is cut off, at passes the buffer's
    // size and the later pieces are dropped.
    for (int i = 0; i < count && at > 0 && at < static_cast<int>(sizeof restart); ++i) {
        const char* joint = i == 0 ? "" : i + 1 == count ? " and " : ", ";
        at += std::snprintf(restart + at, sizeof restart - static_cast<size_t>(at), "%s%s", joint, changed[i]);
    }
    if (at > 0 && at < static_cast<int>(sizeof restart)) {
        // Only the screen mode on its own is singular; "the texture settings" takes "need".
        const char* verb = count == 1 && screenMode ? "needs" : "need";
        std::snprintf(restart + at, sizeof restart - static_cast<size_t>(at), " %s a restart", verb);
    }
    logWarning(g_errorLog, "%s", restart);
    return true;
}
