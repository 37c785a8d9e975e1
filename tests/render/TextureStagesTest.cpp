// Texture stages through the recording GL table: target switches between 2D
// and cube map, placements, coordinate generation and the matrix cache.
#include "render/TextureStages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "motion/TexturePlacement.h"
#include "render/GlCapabilities.h"
#include "gl/GlRecorder.h"

namespace {

// Formats a call the way the recorder logs it, so expected lists compare with rec.calls() as plain
// strings.
std::string fmt(const char* name, auto... args) { return GlRecorder::format(name, args...); }

// Multitexture on with unit u mapped to GL_TEXTURE0_ARB + u, so unit 1 selects GL_TEXTURE1_ARB.
// The lodBias flag makes each bind emit the glTexEnvf bias call, and driver(false) drops cube maps
// so that a reflection falls back to the sphere map.
GlCapabilities driver(bool cubeMap = true, int units = 4) {
    GlCapabilities caps;
    caps.multitexture = 1;
    caps.textureUnitCount = units;
    for (int u = 0; u < units; ++u) caps.textureUnits[u] = GL_TEXTURE0_ARB + u;
    caps.cubeMap = cubeMap ? 1 : 0;
    caps.lodBias = 1;
    return caps;
}

// Repeat (2, 2) unless plain: the identity. A bias of -0.5 tells the
// placement's bias from the default one.
TexturePlacement placementInMode(int mode, bool plain = false) {
    TexturePlacement p(-0.5f);
    if (!plain) p.setValues(0, 0, 0, 2, 2, 0, 0, 0);
    p.setMode(mode);
    return p;
}

// Builds the expected glLoadMatrixf line from the matrix's sixteen GL values, so a test checks the
// loaded matrix without spelling out floats.
std::string matrixLoad(const Matrix4x3& m) {
    float values[16];
    m.writeGlTextureMatrix(values);
    return fmt("glLoadMatrixf", GlRecorder::Floats(values, 16));
}

class TextureStagesTest : public ::testing::Test {
protected:
    // A fresh recorder for each test; its call list gathers every GL call the stages make, and
    // tests clear it just before the step they check.
    GlRecorder rec;
};

}  // namespace

TEST_F(TextureStagesTest, CubeReflectionSwitchesTheTarget) {
    const GlCapabilities caps = driver();
    TextureStages stages(caps);
    const TexturePlacement plain = placementInMode(TexturePlacement::kTextureCoordinates);
    const TexturePlacement cube = placementInMode(TexturePlacement::kCubeReflection, true);

    // First bind on unit 1: select the unit, load the placement's matrix in texture mode, return
    // to modelview, set the bias, then bind and enable 2D.
    stages.bindTexture(1, &plain, 7);
    EXPECT_EQ(rec.calls(), (std::vector<std::string>{
                               fmt("glActiveTextureARB", GL_TEXTURE1_ARB),
                               fmt("glMatrixMode", GL_TEXTURE), matrixLoad(plain.matrix()),
                               fmt("glMatrixMode", GL_MODELVIEW),
                               fmt("glTexEnvf", GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, -0.5f),
                               fmt("glBindTexture", GL_TEXTURE_2D, 7), fmt("glEnable", GL_TEXTURE_2D)}));

    rec.clear();
    // Unit 1 is already active, so no glActiveTextureARB. Generation for S, T and R is set to
    // reflection before enabling, and the 2D target is unbound and disabled before the cube-map
    // target takes over.
    stages.bindTexture(1, &cube, 8);
    EXPECT_EQ(rec.calls(), (std::vector<std::string>{
                               fmt("glMatrixMode", GL_TEXTURE), matrixLoad(cube.matrix()),
                               fmt("glMatrixMode", GL_MODELVIEW),
                               fmt("glTexGeni", GL_S, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP_EXT),
                               fmt("glTexGeni", GL_T, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP_EXT),
                               fmt("glTexGeni", GL_R, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP_EXT),
                               fmt("glEnable", GL_TEXTURE_GEN_S), fmt("glEnable", GL_TEXTURE_GEN_T),
                               fmt("glEnable", GL_TEXTURE_GEN_R),
                               fmt("glTexEnvf", GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, -0.5f),
                               fmt("glBindTexture", GL_TEXTURE_2D, 0), fmt("glDisable", GL_TEXTURE_2D),
                               fmt("glBindTexture", GL_TEXTURE_CUBE_MAP_EXT, 8),
                               fmt("glEnable", GL_TEXTURE_CUBE_MAP_EXT)}));
    EXPECT_EQ(stages.texgenMode(1), TexturePlacement::kCubeReflection);

    // Rebinding the same texture with another placement changes nothing.
    rec.clear();
    // Texture 8 is already bound, so the new placement is ignored and the cube placement stays
    // recorded.
    stages.bindTexture(1, &plain, 8);
    EXPECT_TRUE(rec.calls().empty());
    EXPECT_EQ(stages.placement(1), &cube);

    // Binding nothing switches the cube-map target off and the generation with it.
    stages.bindTexture(1, nullptr, 0);
    EXPECT_EQ(rec.calls(), (std::vector<std::string>{
                               fmt("glDisable", GL_TEXTURE_GEN_S), fmt("glDisable", GL_TEXTURE_GEN_T),
                               fmt("glDisable", GL_TEXTURE_GEN_R),
                               fmt("glBindTexture", GL_TEXTURE_CUBE_MAP_EXT, 0),
                               fmt("glDisable", GL_TEXTURE_CUBE_MAP_EXT)}));
    // Binding texture 0 clears both the texture and the placement kept for the unit.
    EXPECT_EQ(stages.texture(1), 0u);
    EXPECT_EQ(stages.placement(1), nullptr);

    // A second 2D texture on a unit that has one only rebinds.
    stages.bindTexture(1, nullptr, 3);
    rec.clear();
    // Texture 3 left GL_TEXTURE_2D enabled on unit 1, so switching to 4 needs only the bind and no
    // enable.
    stages.bindTexture(1, nullptr, 4);
    EXPECT_EQ(rec.calls(), (std::vector<std::string>{fmt("glBindTexture", GL_TEXTURE_2D, 4)}));
}

// In the table, mode 1 emits sphere-map generation on S and T, and mode 2 emits reflection
// generation on S, T and R.
TEST_F(TextureStagesTest, CoordinateGenerationTransitions) {
    const GlCapabilities caps = driver();
    const auto sphere = [](std::initializer_list<GLenum> coords) {
        std::vector<std::string> calls;
        for (GLenum c : coords) calls.push_back(fmt("glTexGeni", c, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP));
        return calls;
    };
    const auto reflection = [](std::initializer_list<GLenum> coords) {
        std::vector<std::string> calls;
        for (GLenum c : coords) calls.push_back(fmt("glTexGeni", c, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP_EXT));
        return calls;
    };
    // Appends b to a copy of a, giving generation-mode calls followed by the enables or disables.
    const auto both = [](std::vector<std::string> a, std::initializer_list<std::string> b) {
        a.insert(a.end(), b);
        return a;
    };
    const std::string enS = fmt("glEnable", GL_TEXTURE_GEN_S), enT = fmt("glEnable", GL_TEXTURE_GEN_T),
                      enR = fmt("glEnable", GL_TEXTURE_GEN_R), disS = fmt("glDisable", GL_TEXTURE_GEN_S),
                      disT = fmt("glDisable", GL_TEXTURE_GEN_T), disR = fmt("glDisable", GL_TEXTURE_GEN_R);
    // For example, 2 to 1 resets S and T to the sphere map and only disables R, since S and T stay
    // enabled; 1 to 2 likewise enables only R.
    const struct {
        int from, to;
        std::vector<std::string> calls;
    } cases[] = {
        {0, 1, both(sphere({GL_S, GL_T}), {enS, enT})},
        {2, 1, both(sphere({GL_S, GL_T}), {disR})},
        {0, 2, both(reflection({GL_S, GL_T, GL_R}), {enS, enT, enR})},
        {1, 2, both(reflection({GL_S, GL_T, GL_R}), {enR})},
        {1, 0, {disS, disT}},
        {2, 0, {disS, disT, disR}},
        {1, 1, {}},
        {0, 5, {}},  // other values are remembered only
        {5, 1, {}},
    };
    // A new TextureStages for each case, so the from mode is set from scratch; clearing after it
    // leaves only the transition's calls to compare.
    for (const auto& c : cases) {
        TextureStages stages(caps);
        stages.selectUnit(0);
        stages.setTexgen(0, c.from);
        rec.clear();
        stages.setTexgen(0, c.to);
        EXPECT_EQ(rec.calls(), c.calls) << c.from << " -> " << c.to;
        EXPECT_EQ(stages.texgenMode(0), c.to);
    }

    // Without cube maps a reflection falls back to the sphere map.
    const GlCapabilities flat = driver(false);
    TextureStages stages(flat);
    stages.selectUnit(0);
    rec.clear();
    // The requested cube reflection is recorded as kSphereMap, and only S and T get generation.
    stages.setTexgen(0, TexturePlacement::kCubeReflection);
    EXPECT_EQ(stages.texgenMode(0), TexturePlacement::kSphereMap);
    EXPECT_EQ(rec.calls(), both(sphere({GL_S, GL_T}), {enS, enT}));
}

TEST_F(TextureStagesTest, PlacementsAndTheMatrixCache) {
    const GlCapabilities caps = driver();
    TextureStages stages(caps);
    const TexturePlacement sphereMap = placementInMode(TexturePlacement::kSphereMap);
    const TexturePlacement repeated = placementInMode(TexturePlacement::kTextureCoordinates);
    TexturePlacement copy = placementInMode(TexturePlacement::kTextureCoordinates);

    stages.selectUnit(0);
    rec.clear();
    // A sphere map loads the identity: equal to the mirror, so no load.
    stages.applyPlacement(0, &sphereMap);
    EXPECT_EQ(rec.callsStartingWith("glLoad").size(), 0u);
    EXPECT_EQ(stages.texgenMode(0), TexturePlacement::kSphereMap);
    stages.applyPlacement(0, &sphereMap);  // the same placement: nothing
    EXPECT_EQ(rec.calls().size(), 4u);     // two TexGeni, two Enable

    rec.clear();
    // A different matrix from the mirror's identity, so it is loaded exactly once.
    stages.applyPlacement(0, &repeated);
    EXPECT_EQ(rec.callsStartingWith("glLoadMatrixf"), (std::vector<std::string>{matrixLoad(repeated.matrix())}));
    // Another placement with the same matrix: compared by value, not loaded again.
    rec.clear();
    stages.applyPlacement(0, &copy);
    EXPECT_TRUE(rec.callsStartingWith("glLoad").empty());
    // Not even the switch to texture matrix mode happens when the matrix is unchanged.
    EXPECT_TRUE(rec.callsStartingWith("glMatrixMode").empty());

    // No placement leaves the matrix alone and switches generation off.
    rec.clear();
    stages.applyPlacement(0, nullptr);
    EXPECT_TRUE(rec.callsStartingWith("glLoad").empty());
    // The mirror still holds the repeat matrix, so a null matrix loads the identity.
    stages.setTextureMatrix(0, nullptr);
    EXPECT_EQ(rec.callsStartingWith("glLoad"), (std::vector<std::string>{fmt("glLoadIdentity")}));
    // The mirror now holds the identity; the second null adds no load, and the count stays one
    // because rec was not cleared.
    stages.setTextureMatrix(0, nullptr);
    EXPECT_EQ(rec.callsStartingWith("glLoad").size(), 1u);
}

// Default capabilities have no multitexture: units 1, 4 and -1 are ignored without a call, and
// unit 0 binds without any glActiveTextureARB.
TEST_F(TextureStagesTest, UnitsTheDriverLacksAndWireframe) {
    GlCapabilities single;  // no multitexture: unit 0 only
    TextureStages one(single);
    one.bindTexture(1, nullptr, 5);
    one.bindTexture(4, nullptr, 5);
    one.bindTexture(-1, nullptr, 5);
    EXPECT_TRUE(rec.calls().empty());
    one.bindTexture(0, nullptr, 5);
    EXPECT_EQ(rec.calls(), (std::vector<std::string>{fmt("glBindTexture", GL_TEXTURE_2D, 5),
                                                     fmt("glEnable", GL_TEXTURE_2D)}));

    const GlCapabilities two = driver(true, 2);
    TextureStages stages(two);
    rec.clear();
    // With two units, unit 3 and unit 2 are out of range: no calls, and no unit becomes active, so
    // activeUnit stays -1.
    stages.bindTexture(3, nullptr, 5);
    stages.selectUnit(2);
    EXPECT_TRUE(rec.calls().empty());
    EXPECT_EQ(stages.activeUnit(), -1);

    // Wireframe draws untextured: a bind leaves the unit bare.
    TextureStages wireframe(two, true);
    const TexturePlacement placement = placementInMode(TexturePlacement::kTextureCoordinates);
    rec.clear();
    // In wireframe mode the bind makes no call and keeps neither the texture nor the placement.
    wireframe.bindTexture(0, &placement, 6);
    EXPECT_TRUE(rec.calls().empty());
    EXPECT_EQ(wireframe.texture(0), 0u);
    EXPECT_EQ(wireframe.placement(0), nullptr);
}
