// The warm-up on the recording GL: whatever state a frame of the show draws
// in, the warm-up drew in before, so the driver builds nothing in the middle
// of the show. The log is replayed into the state each draw call sees (the
// switches, blend and depth functions, bound textures and texture
// environment of each unit); colours, matrices and vertex data are left out,
// as the driver's variants do not depend on them.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "gl/GlRecorder.h"
#include "motion/AnimCurve.h"
#include "scene/ParticleSystem.h"
#include "scene/SceneObject.h"
#include "support/LogCapture.h"
#include "support/PictureFixtures.h"
#include "support/TempDir.h"
#include "tools/FobWriter.h"
#include "world/World.h"
#include "world/WorldScripts.h"

namespace {

// The draw calls of calls[from, to), each named by its primitive and the state it was drawn in.
class DrawStates {
public:
    // Replays calls[0, to) and keeps the states of the draws at or after from.
    DrawStates(const std::vector<std::string>& calls, size_t from, size_t to) {
        for (size_t i = 0; i < to && i < calls.size(); ++i) replay(calls[i], i >= from);
    }
    const std::set<std::string>& states() const { return drawn; }

private:
    void replay(const std::string& call, bool keep) {
        const size_t open = call.find('(');
        const std::string name = call.substr(0, open);
        const std::string args = call.substr(open + 1, call.size() - open - 2);
        const std::string first = args.substr(0, args.find(','));
        if (name == "glActiveTextureARB") unit = args;
        else if (name == "glClientActiveTextureARB") clientUnit = args;
        else if (name == "glEnable" || name == "glDisable") state[unitCap(first)] = name;
        else if (name == "glEnableClientState" || name == "glDisableClientState") state[clientUnit + "/" + args] = name;
        else if (name == "glBindTexture" || name == "glTexEnvi" || name == "glTexEnvf" || name == "glTexGeni")
            state[unit + "/" + name + "(" + args.substr(0, args.rfind(','))] = args;
        else if (kStateCalls.count(name)) state[name] = args;
        else if (keep && kDrawCalls.count(name)) drawn.insert(name + "(" + first + ") " + joined());
    }
    // Texture switches belong to the active unit.
    std::string unitCap(const std::string& cap) const {
        static const std::set<std::string> kTextureCaps = {
            std::to_string(GL_TEXTURE_2D), std::to_string(GL_TEXTURE_CUBE_MAP_ARB),
            std::to_string(GL_TEXTURE_GEN_S), std::to_string(GL_TEXTURE_GEN_T), std::to_string(GL_TEXTURE_GEN_R)};
        return kTextureCaps.count(cap) ? unit + "/" + cap : cap;
    }
    std::string joined() const {
        std::string out;
        for (const auto& [key, value] : state) out += key + "=" + value + " ";
        return out;
    }

    inline static const std::set<std::string> kStateCalls = {
        "glAlphaFunc",   "glBlendFunc",    "glColorMask",          "glColorMaterial",       "glCullFace",
        "glDepthFunc",   "glDepthMask",    "glFrontFace",          "glLightModeli",         "glPolygonMode",
        "glShadeModel",  "glStencilFunc",  "glStencilMask",        "glStencilOp",           "glFogi",
        "glBindFragmentShaderATI",         "glCombinerParameteriNV", "glPNTrianglesiATI"};
    inline static const std::set<std::string> kDrawCalls = {"glDrawArrays", "glDrawElements", "glCallList",
                                                            "glBegin"};
    std::map<std::string, std::string> state;
    std::string unit = std::to_string(GL_TEXTURE0_ARB);
    std::string clientUnit = std::to_string(GL_TEXTURE0_ARB);
    std::set<std::string> drawn;
};

// An object with a camera at the origin looking down -z and a spark emitter
// swinging from side to side 10 units in front of it at the emitters' height:
// it sparks only once the scene has played a while.
std::string swingingEmitter() {
    FobFile f;
    FobNode holder;
    holder.name = "holder";
    f.nodes.push_back(holder);
    FobNode spark;
    spark.name = "ParticleSpark01";
    spark.translation = {0.0f, -ParticleSystem::kEmitHeight, -10.0f};  // the world's y is the file's -y
    spark.curves.push_back({kChannelTranslateX, AnimCurve::kOscillate, AnimCurve::kOscillate,
                            {{0, -2, 0, 0}, {10, 2, 0, 0}}});
    f.nodes.push_back(spark);
    FobCamera c;
    c.name = "cam";
    f.cameras.push_back(c);
    return asString(FobWriter::write(f));
}

std::string cameraOnly() {
    FobFile f;
    FobNode n;
    n.name = "holder";
    f.nodes.push_back(n);
    FobCamera c;
    c.name = "cam";
    f.cameras.push_back(c);
    return asString(FobWriter::write(f));
}

}  // namespace

TEST(WorldWarmUpTest, ShowFramesDrawOnlyInStatesTheWarmUpDrew) {
    GlRecorder rec;
    rec.setExtensions("GL_ARB_multitexture GL_ARB_texture_env_combine GL_EXT_texture_env_add");
    rec.setInteger(GL_MAX_TEXTURE_UNITS_ARB, 2);
    rec.setInteger(GL_MAX_LIGHTS, 8);
    LogCapture log;
    TempDir dir;
    dir.write("objects/first.fob", cameraOnly());
    dir.write("objects/sparks.fob", swingingEmitter());
    dir.write("scene.ini", "SetObjectPath(\"" + dir.path() + "/objects/\")\n"
                           "AddObject(0, \"first.fob\", 0.0)\n"
                           "AddObject(1, \"sparks.fob\", 0.0)\n"
                           "AddSceneSwitch(1, 1.0, 0.5, 0.5)\n");
    WorldOptions options;
    World world(nullptr, nullptr, 64, 48, 8, options);
    WorldScripts::runSceneScript(world, dir.file("scene.ini").c_str());
    ASSERT_EQ(world.objectCount(), 2) << log.all();
    const SceneObject& sparks = *world.object(1);
    ASSERT_EQ(sparks.particleSystems().size(), 1u);

    const size_t warmUpFrom = rec.calls().size();
    world.warmUp();
    const size_t showFrom = rec.calls().size();
    // Through the switch at 1 s and on until the emitter has sparked a while.
    world.start();
    world.frame(0.0f);
    int sparkFrames = 0;
    for (int k = 0; k < 25; ++k) {
        world.frame(100.0f);
        if (world.currentScene() == 1 && sparks.particleSystems()[0].aliveCount() > 0) ++sparkFrames;
    }
    ASSERT_GT(sparkFrames, 5) << "the fixture's emitter never sparked";

    const DrawStates warmUp(rec.calls(), warmUpFrom, showFrom);
    const DrawStates show(rec.calls(), showFrom, rec.calls().size());
    ASSERT_FALSE(show.states().empty());
    for (const std::string& s : show.states()) EXPECT_TRUE(warmUp.states().count(s)) << "first drawn in the show: " << s;
}
