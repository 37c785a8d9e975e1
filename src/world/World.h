// World: the running show. It owns the loaded objects and arranges them into
// numbered scenes; a timeline of scene switches decides which scene plays,
// with fades to and from black around each switch; each scene is seen
// through the camera of its first object or, once a scene lacks one, through
// the free camera steered with keyboard and mouse. Every turn of the scene
// loop calls frame once, which runs the steps of a frame in order: the
// timeline and clocks, the free camera, the choice of camera, the scene's
// passes (FramePasses) with the terrain after the objects' update, the glows
// and flares after the passes, and the overlay on top: cinema bars, fade,
// HUD bands and, on request, the statistics lines. While objects load it
// shows a progress screen.
//
// Built after the scene-mode window and display exist; the scene and effects
// scripts (WorldScripts) fill it. Objects are shared by file name between
// scenes. The tables have fixed capacities (64 objects, 32 scenes of 32
// entries, 64 switches): a command past them is refused with a log line, as
// is a path or object name longer than 127 characters (never shortened, so
// no other file is opened in its place). Main thread, with the display's GL
// context current.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/FrameProfile.h"
#include "scene/FramePasses.h"
#include "scene/SceneStatistics.h"
#include "world/WorldOptions.h"
#include "world/WorldTimeline.h"

class AudioCapture;
class Camera;
class DisplayDevice;
class FrameGraph;
class FrameProfile;
class GlowEffects;
class InputDevice;
class Light;
class MusicPlayer;
class Overlay;
class RenderContext;
class SceneObject;
class Terrain;
class ViewerFraming;

class World {
public:
    static constexpr int kMaxObjects = 64;
    static constexpr int kMaxScenes = 32;
    static constexpr int kMaxEntries = 32;
    static constexpr int kMaxPathLength = 127;
    static constexpr int kGlowQuadCapacity = 4096;
    static constexpr float kLetterboxAspect = 2.3f;
    static constexpr float kNoLetterboxAspect = 1.1666667f;

    // display (for swapping the progress screen) and input may be null: no
    // swap, and a free camera that only follows the settings.
    World(DisplayDevice* display, InputDevice* input, int width, int height, int stencilBits,
          const WorldOptions& options);
    // A World built beside another on its render context (a reload that may
    // replace it): objects, textures and buffers of both live in one context,
    // so objects can move from one World to the other. No progress screen is
    // drawn, and music waits for openMusic.
    World(const World& neighbour, DisplayDevice* display, InputDevice* input, const WorldOptions& options);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // --- Filling (the scene and effects scripts) ----------------------------
    void setLoadingEnabled(bool flag) { loadingEnabled = flag; }
    // Prefixes joined directly with the names given. A path over 127
    // characters is refused (logged): objects and textures named after it
    // are then not found.
    bool setObjectPath(const char* path);
    bool setTexturePath(const char* path);
    // The HUD font and the top band, bottom band and progress bar images.
    // A later call replaces the earlier font and images.
    void setHud(const char* fontFile, const char* topImage, const char* bottomImage, const char* barImage);
    // Shows the progress screen, then (with loading enabled) loads fileName
    // unless an object of that name is loaded already and appends it to the
    // scene with timeOffset (animation frames). False when refused.
    bool addObject(int scene, const char* fileName, float timeOffset, int total);
    bool addSceneSwitch(int scene, float seconds, float fadeOutSeconds, float fadeInSeconds);
    bool addTerrain(const char* heightFile, const char* baseTexture, const char* detailTexture,
                    const TerrainExtent& extent, float detailRepeat);
    void addMusic(const char* fileName, float startTimeMs, bool loop);
    // Music added from now on is rendered into capture (which outlives the
    // World) instead of played; null plays it.
    void setAudioCapture(AudioCapture* capture) { audioCapture = capture; }
    bool addGlow(const char* textureName);
    bool addFlare(const char* textureName, float size, float position, float red, float green, float blue,
                  float intensity);
    void setGlowSize(float size) { settings.glow.glowSize = size; }
    void setLensBlend(float radius, float strength);

    // --- Reloading -------------------------------------------------------------
    // While this World is filled, an object that donor has loaded and that
    // isKept approves (by file name: its files did not change) moves from
    // donor to here instead of being loaded again; the donor keeps an empty
    // place for it until returnAdopted gives it back or the donor goes.
    void adoptFrom(World* donor, std::function<bool(const SceneObject&)> isKept);
    // Gives every adopted object back to the donor's place for it (a reload
    // that failed): the donor plays on as before.
    void returnAdopted();
    int adoptedCount() const { return static_cast<int>(adopted.size()); }
    // A World built beside another: its music player is made here, once the
    // other's is gone, or taken over from the other when both ask for the
    // same music and keep is true.
    void openMusic(World* previous, bool keep);


    // The object viewer: the first object of scene 0 is framed by the free
    // camera when it carries no camera and lit when it carries no light
    // (ViewerFraming); the mouse orbits while a button is held, the wheel
    // zooms. Before start.
    void enableObjectViewer();

    // --- Playing -------------------------------------------------------------
    // Before the first frame, and again to move a playing show: input
    // active, the clocks at startAtMs of the timeline (the scene that plays
    // then, its scene time, the music at that point), music started; what a
    // fresh show starts without is forgotten (sparks, flare fades, a free
    // camera that took over or moved; the object viewer keeps its framing).
    void start(float startAtMs = 0.0f);
    // With a fixed frame time: the show as a run from the start stands
    // before turn `turn` (turns of frameMs, the first given 0): the timeline,
    // scene, fade and cameras are stepped turn by turn without drawing up to
    // the turn that began the scene playing at `turn`, and the music is
    // placed at `turn`. Returns that turn: the turns from it up to `turn` are
    // to be played (frame, not shown), so that what has a history within the
    // scene (sparks, flare fades) stands as in a run from the start.
    long startAtTurn(long turn, float frameMs);
    // The first turn whose timeline time (turns of frameMs from 0) is at or
    // after seconds.
    static long turnAt(float seconds, float frameMs);
    // One frame; frameMs is the previous turn's time.
    void frame(float frameMs);
    // Where frame times its steps (null: untimed; it must outlive the World)
    // and the frame time the show was made for, the graph's target line
    // (not a positive number: FrameGraph's default).
    void setFrameProfile(FrameProfile* profile, float targetFrameMs);
    // Text for whoever works on the show, over the finished frame: topText
    // at the top (a reload's error), statusText at the bottom; either may be
    // null or empty. After frame, before the swap; draws nothing without a
    // HUD font.
    void drawEditorText(const char* topText, const char* statusText);
    // Holds the music where it is (the show is paused) or lets it go on.
    void setMusicPaused(bool paused);
    // The frame-time graph of the profile's recent frames over the overlay; off at first.
    void setFrameGraphShown(bool shown) { graphShown = shown; }
    bool isFrameGraphShown() const { return graphShown; }
    // After filling and before the first frame, while the progress screen
    // shows: draws every scene off screen (into the back buffer, cleared to
    // the progress screen's background afterwards) at kWarmUpTimesMs of its
    // scene time, with its terrain, effects (each spark emitter drawing one
    // spark, alive or not) and the overlay (bars, fade,
    // bands, statistics text, frame graph), so the driver makes everything
    // the show will draw (buffers, display lists, the variants of each render
    // state and combiner program) before the show instead of in the middle
    // of it. Scene 0 is drawn last, at its start; the glow effects forget the
    // fades the warm-up moved.
    void warmUp();
    static constexpr float kWarmUpTimesMs[] = {5000.0f, 2500.0f, 0.0f};  // in the order drawn

    // --- Live changes (between two frames) --------------------------------------
    // What a reload of a changed file did. kNotUsed: the show uses no such file.
    enum class Reload { kApplied, kNotUsed, kRefused };
    // The picture file fileName (named as the scripts and objects name it)
    // changed: every texture loaded from it (object materials, sparks,
    // terrain base and detail, glow and flare textures) is refilled in place,
    // mipmaps included, and every HUD image showing it is rebuilt; the next
    // frame shows the new pixels. A refused picture (unreadable, a size a
    // texture cannot take) changes nothing and is logged naming the file.
    // What an object decided at load from its pictures (a material's alpha
    // from a colour key) stays until the object reloads, and the terrain's
    // height picture is read only when the terrain is built.
    Reload reloadTexture(const char* fileName);
    // The HUD font file changed: read again; a refused file keeps the old font.
    Reload reloadFont(const char* fileName);
    // The music file changed: read again, going on where the show stands (at
    // the capture's position while capturing); a refused file keeps the old
    // music playing.
    Reload reloadMusic(const char* fileName);
    // The settings that may change while the show runs take effect with the
    // next frame: free camera controls, speeds and lens, letterbox, debug
    // displays (statistics, boxes, nodes, joint size), background and fog,
    // animation speed, gravity, terrain bias. The rest of options (render
    // and texture settings, shadows and the geometry paths the objects were
    // built for, and the glow values, which the effects script sets) is not
    // read.
    void applyOptions(const WorldOptions& options);

    // --- State ---------------------------------------------------------------
    RenderContext& renderContext() const { return *context; }
    Overlay& overlay() const { return *hud; }
    GlowEffects& glowEffects() const { return *glow; }
    const WorldOptions& options() const { return settings; }
    WorldOptions& options() { return settings; }
    int objectCount() const { return static_cast<int>(objects.size()); }
    SceneObject* object(int index) const;
    int loadCount() const { return loadCounter; }
    int highestScene() const { return highest; }
    std::span<const SceneEntry> sceneEntries(int scene) const;
    int currentScene() const { return current; }
    int nextScene() const { return next; }
    float timelineTimeMs() const { return timelineTime; }
    float sceneTimeMs() const { return sceneTime; }
    const WorldTimeline& timeline() const { return switches; }
    bool sceneCamerasEnabled() const { return sceneCameras; }
    const Camera* activeCamera() const { return active; }
    const Camera* nextCamera() const { return upcoming; }
    Camera& spectatorCamera() const { return *spectator; }
    const SceneStatistics& statistics() const { return stats; }
    const Terrain* terrain() const { return ground.get(); }
    const MusicPlayer* music() const { return player.get(); }
    const ViewerFraming* objectViewer() const { return viewer.get(); }
    // The progress bar's width after the last addObject (counter / total).
    float progressFraction() const { return progress; }

private:
    struct Scene {
        int entryCount = 0;
        std::array<SceneEntry, kMaxEntries> entries{};
    };
    struct MusicRequest {
        std::string name;
        float startMs = 0.0f;
        bool loop = false;
    };

    void showProgress(int counter, const char* fileName, int total);
    // A scene begins: its objects and the glow effects forget earlier showings.
    void restartScene();
    // A start: every object, the glow effects and the cameras as before the first frame.
    void forgetHistory();
    void drawBands();
    void createOverlay();
    void createParts();  // everything built on the render context
    Camera* firstCamera(int scene) const;

    // The steps of frame, in order; each is timed as the step it enters.
    void advanceClocks(float frameMs);
    void steerFreeCamera();
    void beginObjectViewer();
    void orbitObjectViewer();
    void chooseCamera();
    void drawScene(const Camera& camera, std::span<const SceneEntry> entries, float sceneTimeMs);
    void drawTerrain(const Camera& camera, float sceneTimeMs);
    void drawEffects(const Camera& camera, std::span<const SceneEntry> entries);
    void drawOverlay();
    void drawStatistics();
    void enterStep(FrameStep step) {
        if (profile) profile->enter(step);
    }

    WorldOptions settings;
    InputDevice* input;
    DisplayDevice* display;
    std::shared_ptr<RenderContext> context;  // shared with a World built beside this one
    std::unique_ptr<GlowEffects> glow;
    std::unique_ptr<Overlay> hud;
    std::unique_ptr<FramePasses> passes;
    std::unique_ptr<FrameGraph> graph;
    FrameProfile* profile = nullptr;
    float targetMs = 0.0f;
    bool graphShown = false;
    int width;
    int height;

    float timelineTime = 0.0f;
    float sceneTime = 0.0f;
    float frameTime = 0.0f;
    int loadCounter = 0;
    bool loadingEnabled = true;
    bool objectPathValid = true;
    bool texturePathValid = true;
    std::string objectPath;
    std::string texturePath;
    std::vector<std::unique_ptr<SceneObject>> objects;
    int highest = 0;
    std::array<Scene, kMaxScenes> scenes{};
    bool sceneCameras = true;
    int current = 0;
    int next = 0;
    std::unique_ptr<Camera> spectator;
    std::unique_ptr<ViewerFraming> viewer;  // object viewer mode only
    Camera* active = nullptr;
    Camera* upcoming = nullptr;
    WorldTimeline switches;
    std::unique_ptr<Terrain> ground;
    std::unique_ptr<MusicPlayer> player;
    MusicRequest musicRequest;
    AudioCapture* audioCapture = nullptr;
    SceneStatistics stats;
    bool hudSet = false;
    int topBand = -1;
    int bottomBand = -1;
    int progressBar = -1;
    float progress = 0.0f;

    // Reloading.
    struct Adoption {
        int index = -1;       // here
        int donorIndex = -1;  // in the donor
    };
    int adoptObject(const char* fileName);  // its index here, -1 when the donor has none to give
    World* donor = nullptr;
    std::function<bool(const SceneObject&)> keepObject;
    std::vector<Adoption> adopted;
    bool progressShown = true;
    bool musicDeferred = false;
    bool musicAsked = false;  // AddMusic came while the music waited
};
