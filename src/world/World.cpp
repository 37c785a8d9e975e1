/*
 * Holds a show of scenes built from shared scene objects and draws it a frame at a time over a
 * render context, either its own or one shared with a neighbouring World. Construction builds the
 * glow effects, overlay, frame passes, frame graph and a spectator camera on that context; the set
 * and add calls then fill the scenes, and addObject needs setObjectPath and setTexturePath first.
 * A reloading World may first take objects from a donor (adoptFrom, returnAdopted) and start its
 * deferred music through openMusic. start or startAtTurn sets the clocks, and after that each
 * frame advances the timeline, steers the free camera, picks a camera and draws the scene and
 * overlay.
 */
#include "world/World.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "core/ErrorLog.h"
#include "environment/GlowEffects.h"
#include "environment/Terrain.h"
#include "motion/Camera.h"
#include "overlay/FrameGraph.h"
#include "overlay/Overlay.h"
#include "platform/DisplayDevice.h"
#include "platform/InputDevice.h"
#include "platform/MusicPlayer.h"
#include "render/RenderContext.h"
#include "render/TextureManager.h"
#include "scene/SceneObject.h"
#include "world/ViewerFraming.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
// Added to the overlay's letterbox fraction, so each band reaches a little past the letterbox
// edge.
constexpr float kBandMargin = 0.005f;
// Degrees of orbit per unit of mouse motion while a button is held: a drag of 100 turns the
// framing camera by 40 degrees.
constexpr float kOrbitDegreesPerPixel = 0.4f;
constexpr float kEditorTextMargin = 0.01f;
constexpr uint32_t kEditorTopColour = 0xFFFF6060;  // light red

// A null text counts as too long; a text of exactly kMaxPathLength characters still fits.
bool fitsPath(const char* text) { return text && std::strlen(text) <= World::kMaxPathLength; }

// A path that fits replaces *target; a longer one is refused with a log line
// and leaves *target empty, so nothing is found through it.
bool takePath(const char* path, const char* label, const char* found, std::string* target) {
    // A null path fails here as well, so it empties the target and is logged like an over-long
    // one.
    const bool fits = fitsPath(path);
    *target = fits ? path : "";
    if (!fits) {
        logError(g_errorLog, "%s path longer than %d characters refused; %s are not found", label,
                 World::kMaxPathLength, found);
    }
    return fits;
}

}  // namespace

// Creates a render context of its own at the screen size, which createParts needs before anything
// else is built.
World::World(DisplayDevice* displayDevice, InputDevice* inputDevice, int screenWidth, int screenHeight,
             int stencilBits, const WorldOptions& options)
    : settings(options), input(inputDevice), display(displayDevice), width(screenWidth), height(screenHeight) {
    context = std::make_shared<RenderContext>(width, height, stencilBits, options.render);
    createParts();
}

// Shares the neighbour's render context and size. This World never draws the progress screen, and
// addMusic only records its request until openMusic runs.
World::World(const World& neighbour, DisplayDevice* displayDevice, InputDevice* inputDevice,
             const WorldOptions& options)
    : settings(options),
      input(inputDevice),
      display(displayDevice),
      context(neighbour.context),
      width(neighbour.width),
      height(neighbour.height),
      progressShown(false),
      musicDeferred(true) {
    createParts();
}

// Every part is built on the context, so context must be set before this runs. The spectator takes
// its planes and open angle from the settings.
void World::createParts() {
    glow = std::make_unique<GlowEffects>(context.get(), kGlowQuadCapacity, width, height);
    createOverlay();
    passes = std::make_unique<FramePasses>(*context, settings.frame);
    graph = std::make_unique<FrameGraph>(*context, width, height);
    objects.reserve(kMaxObjects);
    spectator = std::make_unique<Camera>("spectatorcam", -1, settings.nearPlane, settings.farPlane);
    spectator->setOpenAngle(settings.openAngle);
}

World::~World() {
    // The music, terrain and camera first; objects before the overlay, glow
    // effects and render context they were built on. The context may live on
    // in a World built beside this one: it forgets what it drew of this one.
    if (context) context->forgetDrawnObjects();
    player.reset();
    ground.reset();
    spectator.reset();
    objects.clear();
    passes.reset();
    graph.reset();
    hud.reset();
    glow.reset();
    context.reset();
}

void World::createOverlay() {
    // The old overlay goes before the new one is made, so its font and images are released first.
    hud.reset();
    hud = std::make_unique<Overlay>(*context, width, height, settings.overlay);
    // Room for the top band, bottom band and progress bar that setHud adds.
    hud->reserveImages(3);
}

SceneObject* World::object(int index) const {
    // An index outside 0 to objectCount()-1 gives null rather than failing.
    return index >= 0 && index < objectCount() ? objects[static_cast<size_t>(index)].get() : nullptr;
}

std::span<const SceneEntry> World::sceneEntries(int scene) const {
    // An out-of-range scene gives an empty span. Only the first entryCount slots are handed out,
    // so slots past it are never seen.
    if (scene < 0 || scene >= kMaxScenes) return {};
    const Scene& s = scenes[static_cast<size_t>(scene)];
    return std::span<const SceneEntry>(s.entries.data(), static_cast<size_t>(s.entryCount));
}

// --- Filling -------------------------------------------------------------------

bool World::setObjectPath(const char* path) {
    // addObject refuses every object while this flag is false, and adoptObject compares it with
    // the donor's flag.
    objectPathValid = takePath(path, "Object", "objects", &objectPath);
    return objectPathValid;
}

bool World::setTexturePath(const char* path) {
    texturePathValid = takePath(path, "Texture", "textures", &texturePath);
    return texturePathValid;
}

void World::setHud(const char* fontFile, const char* topImage, const char* bottomImage, const char* barImage) {
    // A second HUD replaces the first: a fresh overlay frees the old font and
    // images and offers the three image slots again.
    if (hudSet) createOverlay();
    hudSet = true;
    hud->setFont(fontFile);
    // The three handles index the overlay's images; drawBands and showProgress draw through them.
    topBand = hud->addImage(topImage);
    bottomBand = hud->addImage(bottomImage);
    progressBar = hud->addImage(barImage);
    hud->setLetterbox(kLetterboxAspect);
}

bool World::addObject(int scene, const char* fileName, float timeOffset, int total) {
    if (!fileName) fileName = "";
    // Progress is shown and the counter moves before any refusal, so each call advances the bar.
    // With total 20 the fifth call shows 4/20 = 0.2.
    showProgress(loadCounter, fileName, total);
    ++loadCounter;
    // With loading disabled the call only counts toward progress.
    if (!loadingEnabled) return false;

    if (scene < 0 || scene >= kMaxScenes) {
        logError(g_errorLog, "AddObject %s: scene %d is outside 0 to %d; refused", fileName, scene, kMaxScenes - 1);
        return false;
    }
    Scene& target = scenes[static_cast<size_t>(scene)];
    if (target.entryCount >= kMaxEntries) {
        logError(g_errorLog, "AddObject %s: scene %d already holds %d objects; refused", fileName, scene,
                 kMaxEntries);
        return false;
    }
    // A name over the limit, or a path that setObjectPath refused, is refused here before any
    // search.
    if (std::strlen(fileName) > kMaxPathLength || !objectPathValid) {
        logError(g_errorLog, "AddObject: object name or path too long, not found: %s", fileName);
        return false;
    }

    // Shared by exact file name; of several matches the last counts.
    int index = -1;
    // Searches from the end, so the newest copy with this name is shared. One object can fill
    // entries in many scenes.
    for (int i = objectCount() - 1; i >= 0; --i) {
        if (objects[static_cast<size_t>(i)]->hasName(fileName)) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        // The limit is checked before adoption, because an adopted object is pushed into objects
        // as well.
        if (objectCount() >= kMaxObjects) {
            logError(g_errorLog, "AddObject %s: %d objects are loaded already; refused", fileName, kMaxObjects);
            return false;
        }
        // Tries the donor first; -1 means the object is loaded anew below.
        index = adoptObject(fileName);
    }
    if (index < 0) {
        // Under a refused texture path no texture is found.
        SceneOptions options = settings.scene;
        // Textures are not loaded at all when the texture path was refused, since no texture could
        // be found through it.
        if (!texturePathValid) options.loadTextures = false;
        objects.push_back(std::make_unique<SceneObject>(objectPath.c_str(), texturePath.c_str(), fileName,
                                                        context.get(), options));
        index = objectCount() - 1;
    }
    // The entry holds a raw pointer into objects, which stays valid while objects owns that
    // object. returnAdopted clears every scene so no entry outlives an adoption.
    target.entries[static_cast<size_t>(target.entryCount++)] = {objects[static_cast<size_t>(index)].get(),
                                                                timeOffset};
    // highest is the largest scene that got an entry. advanceClocks uses it to find the next
    // scene, and warmUp uses it as its first scene.
    highest = std::max(highest, scene);
    return true;
}

bool World::addSceneSwitch(int scene, float seconds, float fadeOutSeconds, float fadeInSeconds) {
    if (scene < 0 || scene >= kMaxScenes) {
        logError(g_errorLog, "AddSceneSwitch: scene %d is outside 0 to %d; refused", scene, kMaxScenes - 1);
        return false;
    }
    // The timeline refuses a switch once it is full; the scene index was already checked above.
    if (!switches.add(scene, seconds, fadeOutSeconds, fadeInSeconds)) {
        logError(g_errorLog, "AddSceneSwitch: the timeline already holds %d switches; refused",
                 WorldTimeline::kMaxSwitches);
        return false;
    }
    return true;
}

bool World::addTerrain(const char* heightFile, const char* baseTexture, const char* detailTexture,
                       const TerrainExtent& extent, float detailRepeat) {
    if (!loadingEnabled) return false;
    // Replaces any earlier terrain, so only the last addTerrain call is drawn.
    ground = std::make_unique<Terrain>(context.get(), 1, 2, 10000);
    return ground->add(heightFile, baseTexture, detailTexture, extent, detailRepeat);
}

void World::addMusic(const char* fileName, float startTimeMs, bool loop) {
    // Any running player stops even when this World defers, so at most one player is kept here.
    player.reset();  // one player at a time
    musicRequest = {fileName ? fileName : "", startTimeMs, loop};
    musicAsked = true;
    // A deferred World only records the request; openMusic creates the player from it later.
    if (musicDeferred) return;
    player = std::make_unique<MusicPlayer>(musicRequest.name.c_str(), startTimeMs, loop, audioCapture);
}

bool World::addGlow(const char* textureName) { return glow->addGlow(textureName); }

bool World::addFlare(const char* textureName, float size, float position, float red, float green, float blue,
                     float intensity) {
    return glow->addFlare(textureName, size, position, red, green, blue, intensity);
}

void World::setLensBlend(float radius, float strength) {
    // Stored in the settings only, and read by the next glow->begin in drawEffects.
    settings.glow.lensRadius = radius;
    settings.glow.lensStrength = strength;
}

// --- Reloading -----------------------------------------------------------------

void World::adoptFrom(World* giver, std::function<bool(const SceneObject&)> isKept) {
    // The donor is dereferenced by adoptObject and returnAdopted, so it must still exist while
    // objects are added and until they are returned. An empty isKept accepts every match.
    donor = giver;
    keepObject = std::move(isKept);
}

int World::adoptObject(const char* fileName) {
    // Only what was loaded under the same paths is the same object.
    if (!donor || donor->objectPath != objectPath || donor->texturePath != texturePath ||
        donor->objectPathValid != objectPathValid || donor->texturePathValid != texturePathValid) {
        return -1;
    }
    for (int i = donor->objectCount() - 1; i >= 0; --i) {
        std::unique_ptr<SceneObject>& candidate = donor->objects[static_cast<size_t>(i)];
        // Slots already given away are null and are skipped.
        if (!candidate || !candidate->hasName(fileName)) continue;
        // Only the newest match is offered; if isKept rejects it, the object is loaded anew
        // instead of trying older matches.
        if (keepObject && !keepObject(*candidate)) return -1;
        // The object moves out of the donor and leaves a null slot there, and the pair of indexes
        // is kept so the object can be moved back.
        objects.push_back(std::move(candidate));
        adopted.push_back({objectCount() - 1, i});
        return objectCount() - 1;
    }
    return -1;
}

void World::returnAdopted() {
    for (const Adoption& a : adopted) {
        // Each object goes back into the donor slot it came from, so the donor's indexes are as
        // they were before adoption.
        donor->objects[static_cast<size_t>(a.donorIndex)] = std::move(objects[static_cast<size_t>(a.index)]);
    }
    adopted.clear();
    // The scenes here must not reach what went back.
    for (Scene& s : scenes) s.entryCount = 0;
}

void World::openMusic(World* previous, bool keep) {
    musicDeferred = false;
    // The same request (asked flag, name, start and loop) with keep set hands the previous player
    // over without restarting it.
    if (previous && keep && previous->musicAsked == musicAsked && previous->musicRequest.name == musicRequest.name &&
        previous->musicRequest.startMs == musicRequest.startMs && previous->musicRequest.loop == musicRequest.loop) {
        player = std::move(previous->player);
        return;
    }
    // One player at a time: the previous World's stops first.
    if (previous) previous->player.reset();
    // Without a request this World ends with no player, since the previous one was already
    // stopped.
    if (musicAsked) player = std::make_unique<MusicPlayer>(musicRequest.name.c_str(), musicRequest.startMs,
                                                           musicRequest.loop, audioCapture);
}

// --- Live changes ----------------------------------------------------------------

World::Reload World::reloadTexture(const char* fileName) {
    if (!fileName) return Reload::kNotUsed;
    // The textures first: they refuse more (sizes); the HUD images read the
    // file only once the textures took it.
    const int textures = TextureManager::reloadFile(context->textureRegistry(), fileName);
    if (textures < 0) {
        logError(g_errorLog, "Picture %s refused; the show keeps its previous textures", fileName);
        return Reload::kRefused;
    }
    const int images = hud->reloadImages(fileName);
    if (images < 0) return Reload::kRefused;
    // Example: 0 textures and 2 HUD images still gives kApplied; only 0 and 0 gives kNotUsed.
    if (textures == 0 && images == 0) return Reload::kNotUsed;
    logMessage(g_errorLog, "Picture %s reloaded: %d textures, %d HUD images", fileName, textures, images);
    return Reload::kApplied;
}

World::Reload World::reloadFont(const char* fileName) {
    // Fonts the overlay doesn't use are left alone and reported as not used.
    if (!hud->usesFont(fileName)) return Reload::kNotUsed;
    return hud->reloadFont(fileName) ? Reload::kApplied : Reload::kRefused;
}

World::Reload World::reloadMusic(const char* fileName) {
    // Only the file this World's music was requested with is reloaded, and the player picks up
    // again at the current timeline time.
    if (!player || !fileName || musicRequest.name != fileName) return Reload::kNotUsed;
    return player->reload(timelineTime) ? Reload::kApplied : Reload::kRefused;
}

void World::applyOptions(const WorldOptions& o) {
    // Only the fields below are copied. Others such as the render, overlay, scene and glow
    // options, and the frame viewport and warm-up flags, keep their current values, because parts
    // were already built from them or frames set them.
    WorldOptions& s = settings;
    s.keyForward = o.keyForward;
    s.keyBackward = o.keyBackward;
    s.keyLeft = o.keyLeft;
    s.keyRight = o.keyRight;
    s.keyUp = o.keyUp;
    s.keyDown = o.keyDown;
    s.moveSpeed = o.moveSpeed;
    s.mouseSpeed = o.mouseSpeed;
    s.invertMouse = o.invertMouse;
    s.nearPlane = o.nearPlane;
    s.farPlane = o.farPlane;
    s.openAngle = o.openAngle;
    s.letterbox = o.letterbox;
    s.stats = o.stats;
    s.backgroundColour = o.backgroundColour;
    s.animSpeed = o.animSpeed;
    FrameOptions& f = s.frame;
    f.fog = o.frame.fog;
    std::copy(std::begin(o.frame.fogColour), std::end(o.frame.fogColour), f.fogColour);
    f.clearColour = o.frame.clearColour;
    std::copy(std::begin(o.frame.clearColourValue), std::end(o.frame.clearColourValue), f.clearColourValue);
    f.animSpeed = o.frame.animSpeed;
    f.boundaryBoxes = o.frame.boundaryBoxes;
    f.debugNodes = o.frame.debugNodes;
    f.jointSize = o.frame.jointSize;
    f.gravity = o.frame.gravity;
    s.terrain = o.terrain;
}

// --- Progress screen -----------------------------------------------------------

void World::drawBands() {
    // Example: a letterbox fraction of 0.1 gives bands 0.105 high, one from the top edge and one
    // starting at 0.895.
    const float b = hud->letterboxFraction() + kBandMargin;
    hud->drawImage(topBand, 0.0f, 0.0f, 1.0f, b);
    hud->drawImage(bottomBand, 0.0f, 1.0f - b, 1.0f, b);
}

void World::showProgress(int counter, const char* fileName, int total) {
    // A total of 0 or less gives an empty bar instead of a division by zero. The value is kept
    // even when nothing is drawn.
    progress = total > 0 ? static_cast<float>(counter) / static_cast<float>(total) : 0.0f;
    if (!progressShown) return;
    // Draws a whole frame on its own, from clearing to swap, because frames are not running while
    // objects load.
    context->clearColour(settings.backgroundColour);
    context->clearDepth();
    hud->begin();
    drawBands();
    hud->text(0.01f, 0.69f, kWhite, "Loading Object: %s", fileName);
    hud->drawImage(progressBar, 0.0f, 0.74f, progress, 0.03f);
    hud->end();
    context->finish();
    if (display) display->swapBuffers();
    // Gives other threads a turn between loads.
    std::this_thread::yield();
}

// --- Playing -------------------------------------------------------------------

void World::start(float startAtMs) {
    if (input) input->setActive(true);
    timelineTime = 0.0f;
    sceneTime = 0.0f;
    frameTime = 0.0f;
    current = 0;
    next = 0;
    // Before the seek, so a late start begins with fresh object histories and glow, and with the
    // scene cameras chosen again.
    forgetHistory();
    switches.restart();
    if (startAtMs > 0.0f) {
        // Where the show stands at that moment: the scene of the last switch
        // passed, played since that switch.
        timelineTime = startAtMs;
        sceneTime = startAtMs;
        const int passed = switches.seek(startAtMs, settings.animSpeed);
        if (passed >= 0) {
            const WorldTimeline::Switch& s = switches.at(passed);
            current = s.scene;
            // The switch time is divided by animSpeed*0.04 to compare it with startAtMs. At
            // animSpeed 25 the divisor is 1: a switch at 3000 with a start at 5000 leaves
            // sceneTime 2000.
            const float unscaled = settings.animSpeed > 0.0f ? s.time / (settings.animSpeed * 0.04f) : 0.0f;
            sceneTime = std::max(0.0f, startAtMs - unscaled);
        }
    }
    // The music follows the start time, which is 0 for a normal start.
    if (player) player->playFrom(startAtMs);
}

void World::frame(float frameMs) {
    const FrameStepScope timing(profile, FrameStep::kUpdate);  // the caller's step again at the end
    // The clocks come before the cameras, so a switch in this frame already draws the new scene
    // through its own camera.
    advanceClocks(frameMs);
    if (profile) profile->setScene(current);
    // The viewer begins on the first frame, once the objects are loaded. It looks only at scene 0.
    if (viewer && !viewer->hasBegun()) beginObjectViewer();
    steerFreeCamera();
    // Sets active, which drawScene dereferences next.
    chooseCamera();
    drawScene(*active, sceneEntries(current), sceneTime);
    enterStep(FrameStep::kOverlay);
    drawOverlay();
    enterStep(FrameStep::kSwap);
    context->finish();  // the GL finishes the frame
}

void World::drawScene(const Camera& camera, std::span<const SceneEntry> entries, float sceneTimeMs) {
    // Read every frame, because a later setHud replaces the overlay and its scene rectangle.
    settings.frame.viewport = hud->sceneRectangle();  // the overlay may have been replaced by a later HUD
    passes->setOptions(settings.frame);
    enterStep(FrameStep::kScene);
    passes->beginFrame(camera);
    passes->collectLights(entries, stats);
    // The viewer's lights are added after the scene's own lights have been collected, so they join
    // this frame's light list.
    if (viewer) viewer->addLights(*passes, camera, stats);
    enterStep(FrameStep::kUpdate);
    // Objects are posed at the viewer's looped time in viewer mode, and at scene time otherwise.
    passes->updateObjects(camera, entries, viewer ? viewer->loopTime(sceneTimeMs) : sceneTimeMs);
    enterStep(FrameStep::kScene);
    // The depth of the large occluders first: the terrain and the first pass
    // then light only what lies in front of them.
    passes->drawDepthPass(camera, entries, stats);
    enterStep(FrameStep::kTerrain);
    passes->beginDrawing();
    drawTerrain(camera, sceneTimeMs);
    enterStep(FrameStep::kScene);
    passes->drawFirstPass(camera, entries, stats);
    passes->drawLightPasses(camera, entries, stats);  // shadow volumes (their own step) and one pass per light
    passes->drawFinalPass(camera, entries, stats);
    passes->beginEffects();  // waits for the passes' drawing
    enterStep(FrameStep::kEffects);
    drawEffects(camera, entries);
}

// The timeline (which may switch the scene and sets the fade) and the clocks.
long World::turnAt(float seconds, float frameMs) {
    // A non-positive or NaN input gives turn 0.
    if (!(seconds > 0.0f) || !(frameMs > 0.0f)) return 0;
    // A time on a turn (within rounding of the decimal given) is that turn.
    const double turns = double(seconds) * 1000.0 / double(frameMs);
    const double nearest = std::round(turns);
    // Example: 2 s at 40 ms per turn is exactly 50 and gives 50. 1.01 s gives 25.25 and rounds up
    // to 26, the first turn at or after that time.
    if (std::fabs(turns - nearest) <= 1e-6 * std::max(1.0, nearest)) return long(nearest);
    return long(std::ceil(turns));
}

long World::startAtTurn(long turn, float frameMs) {
    start(0.0f);
    if (turn <= 0 || !(frameMs > 0.0f)) return 0;
    // The turn whose step crossed the last switch before `turn`, found on a
    // copy of the timeline.
    WorldTimeline probe = switches;
    float t = 0.0f;
    long began = 0;
    for (long i = 0; i <= turn; ++i) {
        const float step = i == 0 ? 0.0f : frameMs;
        if (probe.step(t, t + step, settings.animSpeed).crossed >= 0) began = i;
        t += step;
    }
    // The turns before it without drawing: the clocks and the cameras.
    for (long i = 0; i < began; ++i) {
        advanceClocks(i == 0 ? 0.0f : frameMs);
        steerFreeCamera();
        chooseCamera();
    }
    // The music goes to the requested turn, not to the returned one.
    if (player) player->playFrom(static_cast<float>(double(turn) * double(frameMs)));
    return began;
}

void World::forgetHistory() {
    // Every loaded object restarts, not only those in the current scene.
    for (const std::unique_ptr<SceneObject>& object : objects) object->restartHistory();
    glow->restart();
    // Scene cameras are tried again; until chooseCamera runs, active and upcoming are null.
    sceneCameras = true;
    active = nullptr;
    upcoming = nullptr;
    // In viewer mode the spectator is kept, because the framing placed it. Otherwise a fresh one
    // drops any earlier free-camera movement.
    if (!viewer) {
        spectator = std::make_unique<Camera>("spectatorcam", -1, settings.nearPlane, settings.farPlane);
        spectator->setOpenAngle(settings.openAngle);
    }
}

void World::restartScene() {
    // A scene begins afresh: sparks and flare fades of an earlier showing
    // are gone, so a run started later shows the scene as a run from the start.
    for (const SceneEntry& e : sceneEntries(current)) {
        if (e.object) e.object->restartHistory();
    }
    glow->restart();
}

void World::advanceClocks(float frameMs) {
    // Set every frame, so a letterbox change from applyOptions shows at once.
    hud->setLetterbox(settings.letterbox ? kLetterboxAspect : kNoLetterboxAspect);
    // Statistics count this frame only; drawScene adds to them.
    stats = SceneStatistics();
    frameTime = frameMs;

    const WorldTimeline::Step step = switches.step(timelineTime, timelineTime + frameMs, settings.animSpeed);
    // After a switch, scene time restarts. It then gains this frame's length, so after the switch
    // frame it equals frameMs.
    if (step.crossed >= 0) {
        current = switches.at(step.crossed).scene;
        sceneTime = 0.0f;
        restartScene();
    }
    // Fade grows with distance from the nearest switch: a distance of 300 gives 0.3, and 1000 or
    // more gives full brightness.
    hud->setFade(std::min(1.0f, std::fabs(step.distance) * 0.001f));
    // The next scene index stops at highest.
    next = current < highest ? current + 1 : current;
    sceneTime += frameMs;
    timelineTime += frameMs;
}

void World::steerFreeCamera() {
    if (viewer && viewer->isFraming()) {
        orbitObjectViewer();
        return;
    }
    float dx = 0.0f;
    float dy = 0.0f;
    float vx = 0.0f;
    float vy = 0.0f;
    float vz = 0.0f;
    if (input) {
        const InputDevice::MousePoint motion = input->mouseMotion();
        dx = motion.x;
        dy = settings.invertMouse ? -motion.y : motion.y;
        // Opposite keys cancel: backward gives -1, and forward then adds 1, giving 0.
        if (input->isKeyDown(settings.keyBackward)) vz = -1.0f;
        if (input->isKeyDown(settings.keyForward)) vz += 1.0f;
        if (input->isKeyDown(settings.keyLeft)) vx = -1.0f;
        if (input->isKeyDown(settings.keyRight)) vx += 1.0f;
        if (input->isKeyDown(settings.keyUp)) vy = -1.0f;
        if (input->isKeyDown(settings.keyDown)) vy += 1.0f;
    }
    // The distance covered this frame, so movement speed doesn't depend on frame rate.
    const float reach = settings.moveSpeed * frameTime;
    spectator->rotate(-settings.mouseSpeed * dy, -settings.mouseSpeed * dx, 0.0f);
    spectator->move(vx * reach, vy * reach, vz * reach);
    // Timeline milliseconds become seconds times animSpeed, the camera's animation time.
    spectator->update({}, {}, settings.animSpeed * timelineTime * 0.001f);
    // Planes and angle are set again every frame, so applyOptions changes reach the spectator.
    spectator->setNearPlane(settings.nearPlane);
    spectator->setFarPlane(settings.farPlane);
    spectator->setOpenAngle(settings.openAngle);
}

void World::enableObjectViewer() {
    // A second call keeps the existing framing.
    if (!viewer) viewer = std::make_unique<ViewerFraming>();
}

void World::beginObjectViewer() {
    const std::span<const SceneEntry> entries = sceneEntries(0);
    // The first entry of scene 0 is the object viewed; with none, the framing gets null.
    SceneObject* object = entries.empty() ? nullptr : entries.front().object;
    const ViewerFraming::View view{hud->sceneRectangle(), static_cast<float>(width) / static_cast<float>(height),
                                   settings.nearPlane, settings.farPlane, settings.animSpeed};
    // The open angle is set before begin, because the fit distance depends on it.
    spectator->setOpenAngle(settings.openAngle);
    viewer->begin(object, *spectator, view);
}

// The framing camera orbits the object while a mouse button is held; the
// wheel moves it closer or further.
void World::orbitObjectViewer() {
    float yaw = 0.0f;
    float pitch = 0.0f;
    int notches = 0;
    if (input) {
        const InputDevice::MousePoint motion = input->mouseMotion();
        // Motion turns the camera only while mouse button 1, 2 or 3 is held. The wheel is read
        // every frame either way.
        if (input->isMouseButtonDown(1) || input->isMouseButtonDown(2) || input->isMouseButtonDown(3)) {
            yaw = motion.x * kOrbitDegreesPerPixel;
            pitch = motion.y * kOrbitDegreesPerPixel;
        }
        notches = input->takeWheelNotches();
    }
    viewer->steer(*spectator, yaw, pitch, notches, settings.animSpeed * timelineTime * 0.001f);
}

Camera* World::firstCamera(int scene) const {
    // Camera 0 of the scene's first object, or null when the scene or its first entry has none.
    const std::span<const SceneEntry> entries = sceneEntries(scene);
    if (entries.empty() || !entries.front().object) return nullptr;
    return entries.front().object->cameraAt(0);
}

void World::chooseCamera() {
    if (sceneCameras) {
        active = firstCamera(current);
        upcoming = firstCamera(next);
        // Once the current or next scene lacks a camera, the spectator is used until forgetHistory
        // allows scene cameras again.
        if (!active || !upcoming) sceneCameras = false;
    }
    if (!sceneCameras) {
        active = spectator.get();
        upcoming = spectator.get();
    }
}

void World::drawTerrain(const Camera& camera, float sceneTimeMs) {
    // The terrain is lit by the lights the passes collected this frame and animated on the passes'
    // time.
    if (ground) ground->draw(camera, passes->lights(), passes->animationTime(sceneTimeMs), settings.terrain);
}

// Per object its sparks, then its flares and suns into the glow effects,
// which draw them all at the end.
void World::drawEffects(const Camera& camera, std::span<const SceneEntry> entries) {
    glow->begin(settings.glow);
    // Index i in flaresOf matches entry i; entries without an object are skipped.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].object) continue;
        passes->drawParticles(camera, entries[i], stats);
        glow->collect(passes->flaresOf(i), entries[i].object->textures());
    }
    glow->end();
    passes->endEffects();
}

void World::drawOverlay() {
    hud->begin();
    hud->drawBars();
    drawBands();
    if (settings.stats) drawStatistics();
    // The graph is drawn only when it is shown and a profile is set.
    if (graphShown && profile) graph->draw(*hud, *profile, targetMs);
    hud->end();
}

void World::drawEditorText(const char* topText, const char* statusText) {
    const bool top = topText && topText[0];
    const bool status = statusText && statusText[0];
    if (!top && !status) return;
    hud->begin();
    if (top) hud->text(kEditorTextMargin, kEditorTextMargin, kEditorTopColour, "%s", topText);
    if (status && hud->font()) {
        // Its last line just above the bottom edge, however the text wraps;
        // glyphs reach a quarter line below their line.
        const Font& font = *hud->font();
        // Example: a measured height of 0.1 and a line height of 0.04 give 0.11, so the text
        // starts at 1 - 0.11 - 0.01 = 0.88.
        const float height = font.measureText(statusText, 0.0f, ClipRect{}).height + 0.25f * font.lineHeight();
        hud->text(kEditorTextMargin, 1.0f - height - kEditorTextMargin, kWhite, "%s", statusText);
    }
    hud->end();
    // Finishes on its own, because this overlay pass runs outside frame.
    context->finish();
}

void World::setMusicPaused(bool paused) {
    if (player) player->setPaused(paused);
}

void World::setFrameProfile(FrameProfile* frameProfile, float targetFrameMs) {
    profile = frameProfile;
    targetMs = targetFrameMs;
    // The passes get the same profile, so their steps are timed too; null turns timing off, since
    // frame checks profile first.
    passes->setProfile(frameProfile);
}

void World::warmUp() {
    hud->setLetterbox(settings.letterbox ? kLetterboxAspect : kNoLetterboxAspect);
    // Sparks are alive only while their emitters move, seldom at the warm-up's
    // times: each emitter draws one all the same. Likewise every mesh the
    // depth pass may take draws its depth, however small it is on screen then.
    settings.frame.sampleSparks = true;
    // Both flags hold only during the warm-up draws below and are cleared after them.
    settings.frame.everyOccluder = true;
    // Every scene with entries, from highest down, is drawn at each warm-up time through its first
    // camera, or the spectator when it has none.
    for (int scene = highest; scene >= 0; --scene) {
        if (sceneEntries(scene).empty()) continue;
        Camera* camera = firstCamera(scene);
        if (!camera) camera = spectator.get();
        for (float ms : kWarmUpTimesMs) drawScene(*camera, sceneEntries(scene), ms);
    }
    settings.frame.sampleSparks = false;
    settings.frame.everyOccluder = false;
    // The warm-up draws leave no counts in the first frame's statistics.
    stats = SceneStatistics();
    // The overlay in every state a frame may draw it in.
    FrameProfile idle;
    hud->setFade(0.5f);
    hud->begin();
    hud->drawBars();
    drawBands();
    drawStatistics();
    graph->draw(*hud, profile ? *profile : idle, targetMs);
    hud->end();
    hud->setFade(1.0f);
    context->finish();
    // The warm-up draws leave no flare fades, and the three clears leave the buffers empty for the
    // first frame.
    glow->forgetFades();
    context->clearColour(settings.backgroundColour);
    context->clearDepth();
    context->clearStencil(0);
}

void World::drawStatistics() {
    // Each row after the first reads drawn of considered for this frame; the row at 0.04 is left
    // empty.
    hud->text(0.0f, 0.00f, kWhite, "rendertime: %.02f ms", static_cast<double>(frameTime));
    hud->text(0.0f, 0.08f, kWhite, "lights: %d", stats.lights);
    hud->text(0.0f, 0.12f, kWhite, "objects: %d of %d", stats.objectsDrawn, stats.objectsConsidered);
    hud->text(0.0f, 0.16f, kWhite, "shadows: %d of %d", stats.shadowsDrawn, stats.shadowsConsidered);
    hud->text(0.0f, 0.20f, kWhite, "polys: %d of %d", stats.polysDrawn, stats.polysConsidered);
    hud->text(0.0f, 0.24f, kWhite, "materials: %d of %d", stats.materialSwitches, stats.materials);
    hud->text(0.0f, 0.28f, kWhite, "textures: %d of %d", stats.textureSwitches, stats.textures);
    hud->text(0.0f, 0.32f, kWhite, "nodes: %d of %d", stats.nodesDrawn, stats.nodesTotal);
}
