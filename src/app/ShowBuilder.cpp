#include "app/ShowBuilder.h"

#include "app/SettingsOptions.h"
#include "core/LoadMemoryScope.h"
#include "core/Settings.h"
#include "world/World.h"
#include "world/WorldScripts.h"

std::unique_ptr<World> ShowBuilder::build() const {
    // Objects load one after another; what one frees, the next reuses.
    const LoadMemoryScope loading;
    auto world = std::make_unique<World>(setup.display, setup.input, setup.width, setup.height, setup.stencilBits,
                                         worldOptions());
    fill(*world);
    world->warmUp();
    return world;
}

std::unique_ptr<World> ShowBuilder::buildBeside(World& neighbour,
                                                std::function<bool(const SceneObject&)> keep) const {
    const LoadMemoryScope loading;
    auto world = std::make_unique<World>(neighbour, setup.display, setup.input,
                                         worldOptions());
    world->adoptFrom(&neighbour, std::move(keep));
    fill(*world);
    return world;
}

// The settings' options with the command line's on top.
WorldOptions ShowBuilder::worldOptions() const {
    WorldOptions options = SettingsOptions::worldOptionsOf(g_settings);
    options.render.anisotropy = setup.anisotropy;
    return options;
}

void ShowBuilder::fill(World& world) const {
    world.setAudioCapture(setup.audio);
    if (!setup.objectName[0]) {
        WorldScripts::runSceneScript(world, WorldScripts::kSceneScript);
    } else {
        // The object viewer: the script sets up paths, HUD, switches and music;
        // only the named object is loaded, without an object path.
        world.setLoadingEnabled(false);
        WorldScripts::runSceneScript(world, WorldScripts::kSceneScript);
        world.setLoadingEnabled(true);
        world.setObjectPath("");
        world.addObject(0, setup.objectName, 0.0f, 1);
        world.enableObjectViewer();
    }
    WorldScripts::runEffectsScript(world, WorldScripts::kEffectsScript);
}
