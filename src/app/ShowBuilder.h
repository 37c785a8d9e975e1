// ShowBuilder: makes the show's World, once as the scene phase starts and
// again for each reload: the World on the scene-mode display, its music
// rendered into the capture when one runs, filled by the scene and effects
// scripts or, in the object viewer, with the one object named on the command
// line. The World's options come from the settings as they stand at each
// build, with the command line's render choices on top. Main thread, with the
// display's GL context current.
#pragma once

#include <functional>
#include <memory>

#include "world/WorldOptions.h"

class AudioCapture;
class DisplayDevice;
class InputDevice;
class SceneObject;
class World;

class ShowBuilder {
public:
    struct Setup {
        DisplayDevice* display = nullptr;
        InputDevice* input = nullptr;
        int width = 0;
        int height = 0;
        int stencilBits = 0;
        AudioCapture* audio = nullptr;  // null: music is played
        const char* objectName = "";    // the object viewer's object, "" for the show
        float anisotropy = 0.0f;        // RenderOptions::anisotropy (--anisotropy)
    };

    explicit ShowBuilder(const Setup& setup) : setup(setup) {}

    // The show on its own render context, with the progress screen; warmed up.
    std::unique_ptr<World> build() const;
    // The show built beside neighbour on its render context, without a
    // progress screen or music (World::openMusic): the objects of neighbour
    // that keep approves move over instead of being loaded again.
    std::unique_ptr<World> buildBeside(World& neighbour, std::function<bool(const SceneObject&)> keep) const;

private:
    void fill(World& world) const;
    WorldOptions worldOptions() const;

    Setup setup;
};
