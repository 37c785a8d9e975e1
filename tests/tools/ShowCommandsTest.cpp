// The sample-show command: the show in data/ is what the command writes, and
// what it writes loads in the engine's readers.
#include "tools/ShowCommands.h"

#include <gtest/gtest.h>

#include <string>

#include "scene/SceneObject.h"
#include "support/CommandRunner.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

TEST(ShowCommands, WritesTheCommittedSampleShow) {
    LogCapture log;
    TempDir dir;
    CommandRunner run;
    ASSERT_EQ(run(runSampleShow, {dir.path()}), 0) << log.all();
    for (const char* name :
         {"objects/dusk.fob", "objects/walker.fob", "objects/gallery.fob", "music/loop.ogg", "textures/terrain_height.bmp",
          "textures/terrain_base.bmp", "textures/terrain_detail.bmp", "textures/hud_band.bmp", "textures/hud_bar.bmp",
          "textures/flare_glow.bmp", "textures/particles/spark6.bmp", "textures/screen.fan", "textures/sky_px.bmp",
          "textures/bricks_height.bmp"}) {
        EXPECT_EQ(dir.read(name), dir.read(std::string(HV_SOURCE_DIR "/data/") + name)) << name;
    }
    // Every object loads whole, each with its camera; every mesh is seen
    // from outside (its faces point outwards and its back faces are culled),
    // or it would lie in its own shadow. The skinned body is made of many
    // parts and has no single middle to point away from.
    for (const char* name : {"dusk.fob", "walker.fob", "gallery.fob"}) {
        SceneObject object((dir.path() + "/objects/").c_str(), "", name, nullptr, SceneOptions());
        EXPECT_EQ(object.loadResult(), 1) << name << log.all();
        EXPECT_NE(object.cameraAt(0), nullptr) << name;
        for (const Geometry& g : object.geometries()) {
            EXPECT_EQ(g.cullMode, kCullBack) << name << " " << g.name;
            if (g.skinCluster >= 0) continue;
            const Vector3 centre = g.bounds.centre();
            for (const GeometryTriangle& t : g.triangles) {
                const Vector3 middle = (g.positions[size_t(t.positions[0])] + g.positions[size_t(t.positions[1])] +
                                        g.positions[size_t(t.positions[2])]) * (1.0f / 3.0f);
                EXPECT_GE(t.normal.dot(middle - centre), -1e-4f) << name << " " << g.name;
            }
        }
    }
    EXPECT_EQ(run(runSampleShow, {}), 2);
}
