// Register-combiner set-ups, one per texture case. Inputs are unsigned
// identity unless marked expand (0..1 to -1..1); "one" is zero inverted.
// The final combiner always fogs: A = fog factor, C = fog colour, D = 0, so
// the output is B (fogged) with alpha G. Register combiners give no specular
// term with a bump map: both shadings configure the same.
#include <initializer_list>

#include "render/CombinerProgram.h"
#include "gl/GlApi.h"

namespace {

struct Input {
    GLenum source;
    GLenum mapping = GL_UNSIGNED_IDENTITY_NV;
};

constexpr Input kOne{GL_ZERO, GL_UNSIGNED_INVERT_NV};
constexpr Input kZero{GL_ZERO};

Input expand(GLenum source) { return {source, GL_EXPAND_NORMAL_NV}; }

// Variables A to D of one portion of a general combiner stage.
void inputs(GLenum stage, GLenum portion, std::initializer_list<Input> variables) {
    const GLenum usage = portion == GL_RGB ? GL_RGB : GL_ALPHA;
    GLenum variable = GL_VARIABLE_A_NV;
    for (const Input& in : variables) gl.CombinerInputNV(stage, portion, variable++, in.source, in.mapping, usage);
}

// An alpha-usage input in an RGB portion (a colour times an alpha).
void alphaInput(GLenum stage, GLenum variable, GLenum source) {
    gl.CombinerInputNV(stage, GL_RGB, variable, source, GL_UNSIGNED_IDENTITY_NV, GL_ALPHA);
}

void outputs(GLenum stage, GLenum portion, GLenum ab, GLenum cd, GLenum sum, bool abDot = false) {
    gl.CombinerOutputNV(stage, portion, ab, cd, sum, GL_NONE, GL_NONE, abDot ? GL_TRUE : GL_FALSE, GL_FALSE,
                        GL_FALSE);
}

void finalInput(GLenum variable, Input in, GLenum usage = GL_RGB) {
    gl.FinalCombinerInputNV(variable, in.source, in.mapping, usage);
}

// Final combiner: fog over B, with E x F and G as given.
void finalCombiner(Input b, Input e, Input f, Input g) {
    finalInput(GL_VARIABLE_A_NV, {GL_FOG}, GL_ALPHA);
    finalInput(GL_VARIABLE_B_NV, b);
    finalInput(GL_VARIABLE_C_NV, {GL_FOG});
    finalInput(GL_VARIABLE_D_NV, kZero);
    finalInput(GL_VARIABLE_E_NV, e);
    finalInput(GL_VARIABLE_F_NV, f);
    finalInput(GL_VARIABLE_G_NV, g, GL_ALPHA);
}

}  // namespace

int CombinerProgram::configureRegisterCombiners(const Material::Textures& textures) {
    const GLenum s0 = GL_COMBINER0_NV, s1 = GL_COMBINER1_NV;
    const bool layer1 = textures.layer1 != -1;
    int stages = 1;
    if (textures.bump != -1) {
        // spare0 = L.N; spare1 = C1 x attenuation; then spare0 x spare1 + C0.
        const GLenum normalMap = layer1 ? GL_TEXTURE1_ARB : GL_TEXTURE0_ARB;
        inputs(s0, GL_RGB, {expand(GL_PRIMARY_COLOR_NV), expand(normalMap), {GL_CONSTANT_COLOR1_NV}});
        alphaInput(s0, GL_VARIABLE_D_NV, GL_PRIMARY_COLOR_NV);
        outputs(s0, GL_RGB, GL_SPARE0_NV, GL_SPARE1_NV, GL_DISCARD_NV, true);
        if (layer1) {
            inputs(s0, GL_ALPHA, {{GL_TEXTURE0_ARB}, kOne});
            outputs(s0, GL_ALPHA, GL_SPARE0_NV, GL_DISCARD_NV, GL_DISCARD_NV);
        }
        inputs(s1, GL_RGB, {{GL_SPARE0_NV}, {GL_SPARE1_NV}, {GL_CONSTANT_COLOR0_NV}, kOne});
        outputs(s1, GL_RGB, GL_DISCARD_NV, GL_DISCARD_NV, GL_SPARE0_NV);
        if (layer1) {
            outputs(s1, GL_ALPHA, GL_DISCARD_NV, GL_DISCARD_NV, GL_DISCARD_NV);
            finalCombiner({GL_E_TIMES_F_NV}, {GL_SPARE0_NV}, {GL_TEXTURE0_ARB}, {GL_SPARE0_NV});
        } else {
            finalCombiner({GL_SPARE0_NV}, kZero, kZero, kOne);
        }
        stages = 2;
    } else {
        // spare0 = primary x base + secondary x specular map (or one).
        const Input base = layer1 ? Input{GL_TEXTURE0_ARB} : kOne;
        const GLenum specularUnit = layer1 ? GL_TEXTURE1_ARB : GL_TEXTURE0_ARB;
        const Input specular = textures.specular == -1 ? kOne : Input{specularUnit};
        inputs(s0, GL_RGB, {{GL_PRIMARY_COLOR_NV}, base, {GL_SECONDARY_COLOR_NV}, specular});
        outputs(s0, GL_RGB, GL_DISCARD_NV, GL_DISCARD_NV, GL_SPARE0_NV);
        inputs(s0, GL_ALPHA, {{GL_PRIMARY_COLOR_NV}, base});
        outputs(s0, GL_ALPHA, GL_SPARE0_NV, GL_DISCARD_NV, GL_DISCARD_NV);
        finalCombiner({GL_SPARE0_NV}, kZero, kZero, {GL_SPARE0_NV});
    }
    gl.CombinerParameteriNV(GL_COLOR_SUM_CLAMP_NV, GL_FALSE);
    gl.CombinerParameteriNV(GL_NUM_GENERAL_COMBINERS_NV, stages);
    gl.Enable(GL_REGISTER_COMBINERS_NV);
    return stages;
}
