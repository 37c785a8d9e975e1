// The fragment shader of a material with a bump or specular map.
//
// Registers: the present textures (layer 1, layer 2, specular map S, bump map
// N, in that order) are sampled into registers 0, 1, 2, 3 in turn, so layer 1,
// or layer 2 without it, is already in R0. Constants: C0 ambient, C1 diffuse,
// C2 specular (CombinerProgram::sendConstants). The primary colour carries
// the light vector L (packed 0..1) and the attenuation in its alpha, the
// secondary colour the half vector H.
//
// Base colour in R0 from the layers and the blend value; then, with a bump map,
//   colour = (base sat(N.L) C1 + C0) PRI.a + sat(N.H)^e C2 N.a PRI.a, alpha 1,
// where e = 1, 2, 4, ..., 64 doubles for each specular power threshold passed
// (1.5, 3, 6, 12, 24, 48) and the specular term exists only with specular
// shading; without one, colour = base PRI (+ S SEC with specular shading).
//
// The hardware pairs each colour operation with the alpha operation that
// follows it, runs at most eight such pairs per pass, and an instruction
// reads its sources before it writes: so the squarings of the specular
// factor (alpha operations on R5) are interleaved with the colour operations
// and start in the instruction after the DOT3 that writes R5, and the bump
// lighting with specular term (eight pairs) gets a pass of its own when the
// base colour needs an operation.
#include "core/ErrorLog.h"
#include "render/CombinerProgram.h"
#include "render/GlCapabilities.h"
#include "gl/GlApi.h"

namespace {

// One operation argument: a register or constant, its replication and modifier.
struct Arg {
    GLuint source;
    GLuint replicate = GL_NONE;
    GLuint modifier = GL_NONE;
};

constexpr GLuint kSigned = GL_2X_BIT_ATI | GL_BIAS_BIT_ATI;  // 0..1 becomes -1..1

GLuint reg(int k) { return GL_REG_0_ATI + static_cast<GLuint>(k); }
Arg alphaOf(GLuint source) { return {source, GL_ALPHA, GL_NONE}; }
Arg redOf(GLuint source) { return {source, GL_RED, GL_NONE}; }
Arg expanded(GLuint source) { return {source, GL_NONE, kSigned}; }

void colourOp(GLenum op, GLuint dst, GLuint dstMod, Arg a) {
    gl.ColorFragmentOp1ATI(op, dst, GL_NONE, dstMod, a.source, a.replicate, a.modifier);
}
void colourOp(GLenum op, GLuint dst, GLuint dstMod, Arg a, Arg b) {
    gl.ColorFragmentOp2ATI(op, dst, GL_NONE, dstMod, a.source, a.replicate, a.modifier, b.source, b.replicate,
                           b.modifier);
}
void colourOp(GLenum op, GLuint dst, GLuint dstMod, Arg a, Arg b, Arg c) {
    gl.ColorFragmentOp3ATI(op, dst, GL_NONE, dstMod, a.source, a.replicate, a.modifier, b.source, b.replicate,
                           b.modifier, c.source, c.replicate, c.modifier);
}
void alphaOp(GLenum op, GLuint dst, Arg a) { gl.AlphaFragmentOp1ATI(op, dst, GL_NONE, a.source, a.replicate, a.modifier); }
void alphaOp(GLenum op, GLuint dst, Arg a, Arg b) {
    gl.AlphaFragmentOp2ATI(op, dst, GL_NONE, a.source, a.replicate, a.modifier, b.source, b.replicate, b.modifier);
}

// The register each present texture was sampled into; -1 when absent.
struct Samples {
    int layer1 = -1, layer2 = -1, specularMap = -1, bumpMap = -1;
    bool textured() const { return layer1 != -1 || layer2 != -1; }
};

// 1. Samples: the present textures into registers 0, 1, 2, 3 in turn.
Samples sampleTextures(const Material::Textures& textures) {
    const int slots[4] = {textures.layer1, textures.layer2, textures.specular, textures.bump};
    int registers[4] = {-1, -1, -1, -1};
    int present = 0;
    for (int i = 0; i < 4; ++i) {
        if (slots[i] == -1) continue;
        registers[i] = present;
        gl.SampleMapATI(reg(present), GL_TEXTURE0_ARB + static_cast<GLuint>(present), GL_SWIZZLE_STR_ATI);
        ++present;
    }
    return {registers[0], registers[1], registers[2], registers[3]};
}

// 2. Base colour in R0 from the layers and the blend value; true when it
// took an operation (layer 1 alone is already in R0).
bool writeBaseColour(const Samples& t, int blendValue) {
    if (t.layer2 == -1) return false;
    const GLuint r0 = reg(0);
    const GLuint t2 = reg(t.layer2);
    const int blend = t.layer1 == -1 ? 0 : blendValue;
    if (blend == 0) {
        colourOp(GL_MOV_ATI, r0, GL_NONE, {t2});
        alphaOp(GL_MOV_ATI, r0, {t2});
    } else if (blend == 1) {
        colourOp(GL_LERP_ATI, r0, GL_NONE, alphaOf(t2), {t2}, {reg(t.layer1)});
    } else if (blend == 2) {
        colourOp(GL_MUL_ATI, r0, GL_NONE, {reg(t.layer1)}, {t2});
    }
    return blend == 0 || blend == 1 || blend == 2;
}

// The bump lighting with its specular term fills a pass on its own: after a
// base colour operation it runs in a second pass, which takes the base colour
// over in R0 and samples the bump map again.
void startSecondPass(const Samples& t) {
    const GLuint r0 = reg(0);
    gl.PassTexCoordATI(r0, r0, GL_SWIZZLE_STR_ATI);
    gl.SampleMapATI(reg(t.bumpMap), GL_TEXTURE0_ARB + static_cast<GLuint>(t.bumpMap), GL_SWIZZLE_STR_ATI);
}

// 3a. Lighting with a bump map, with or without the specular term.
void writeBumpLighting(const Samples& t, bool specular, float power) {
    const GLuint r0 = reg(0), r4 = reg(4), r5 = reg(5);
    const GLuint n = reg(t.bumpMap);
    const bool textured = t.textured();
    const GLuint diffuseDst = textured ? r4 : r0;
    if (!specular) {
        colourOp(GL_DOT3_ATI, diffuseDst, GL_SATURATE_BIT_ATI, expanded(n), expanded(GL_PRIMARY_COLOR_ARB));
        if (textured) colourOp(GL_MUL_ATI, r0, GL_NONE, {r0}, {r4});
        colourOp(GL_MAD_ATI, r0, GL_NONE, {r0}, {GL_CON_1_ATI}, {GL_CON_0_ATI});
        colourOp(GL_MUL_ATI, r0, GL_NONE, {r0}, alphaOf(GL_PRIMARY_COLOR_ARB));
        alphaOp(GL_MOV_ATI, r0, {GL_ONE});
        return;
    }
    // The specular colour goes to R3, unless all four textures are present
    // and R3 holds the bump map: then to R2, whose specular map the bump
    // lighting does not read.
    const GLuint r3 = n == reg(3) ? reg(2) : reg(3);
    colourOp(GL_DOT3_ATI, r5, GL_SATURATE_BIT_ATI, expanded(n), expanded(GL_SECONDARY_INTERPOLATOR_ATI));
    colourOp(GL_MUL_ATI, r3, GL_NONE, {GL_CON_2_ATI}, alphaOf(n));
    // The specular factor into R5.a: squared, or taken as it stands.
    if (power > 1.5f) alphaOp(GL_MUL_ATI, r5, redOf(r5), redOf(r5));
    else alphaOp(GL_MOV_ATI, r5, redOf(r5));
    colourOp(GL_DOT3_ATI, diffuseDst, GL_SATURATE_BIT_ATI, expanded(n), expanded(GL_PRIMARY_COLOR_ARB));
    if (power > 3.0f) alphaOp(GL_MUL_ATI, r5, {r5}, {r5});
    if (textured) colourOp(GL_MUL_ATI, r0, GL_NONE, {r0}, {r4});
    if (power > 6.0f) alphaOp(GL_MUL_ATI, r5, {r5}, {r5});
    colourOp(GL_MAD_ATI, r0, GL_NONE, {r0}, {GL_CON_1_ATI}, {GL_CON_0_ATI});
    if (power > 12.0f) alphaOp(GL_MUL_ATI, r5, {r5}, {r5});
    colourOp(GL_MUL_ATI, r0, GL_NONE, {r0}, alphaOf(GL_PRIMARY_COLOR_ARB));
    if (power > 24.0f) alphaOp(GL_MUL_ATI, r5, {r5}, {r5});
    colourOp(GL_MUL_ATI, r3, GL_NONE, {r3}, alphaOf(GL_PRIMARY_COLOR_ARB));
    if (power > 48.0f) alphaOp(GL_MUL_ATI, r5, {r5}, {r5});
    colourOp(GL_MAD_ATI, r0, GL_NONE, alphaOf(r5), {r3}, {r0});
    alphaOp(GL_MOV_ATI, r0, {GL_ONE});
}

// 3b. Lighting without a bump map: the base colour times the primary colour,
// plus the specular map times the secondary colour with specular shading.
void writePlainLighting(const Samples& t, bool specular) {
    const GLuint r0 = reg(0), r4 = reg(4);
    if (specular && t.specularMap != -1) {
        const GLuint s = reg(t.specularMap);
        if (t.textured()) {
            colourOp(GL_MUL_ATI, r4, GL_NONE, {s}, {GL_SECONDARY_INTERPOLATOR_ATI});
            colourOp(GL_MAD_ATI, r0, GL_NONE, {r0}, {GL_PRIMARY_COLOR_ARB}, {r4});
            alphaOp(GL_MUL_ATI, r0, {r0}, {GL_PRIMARY_COLOR_ARB});
        } else {
            colourOp(GL_MAD_ATI, r0, GL_NONE, {s}, {GL_SECONDARY_INTERPOLATOR_ATI}, {GL_PRIMARY_COLOR_ARB});
            alphaOp(GL_MOV_ATI, r0, {GL_PRIMARY_COLOR_ARB});
        }
    } else if (t.textured()) {
        colourOp(GL_MUL_ATI, r0, GL_NONE, {r0}, {GL_PRIMARY_COLOR_ARB});
        alphaOp(GL_MUL_ATI, r0, {r0}, {GL_PRIMARY_COLOR_ARB});
    } else {
        colourOp(GL_MOV_ATI, r0, GL_NONE, {GL_PRIMARY_COLOR_ARB});
        alphaOp(GL_MOV_ATI, r0, {GL_PRIMARY_COLOR_ARB});
    }
}

}  // namespace

bool CombinerProgram::buildFragmentShader() {
    for (int i = 0; i < 16 && gl.GetError() != GL_NO_ERROR; ++i) {
    }
    shaderId = static_cast<int>(gl.GenFragmentShadersATI(1));
    gl.BindFragmentShaderATI(static_cast<GLuint>(shaderId));
    gl.BeginFragmentShaderATI();

    const bool specular = shading == Material::kDiffuseSpecular;
    const Samples samples = sampleTextures(textures);
    const bool baseOperation = writeBaseColour(samples, textures.blend);
    if (samples.bumpMap != -1) {
        if (baseOperation && specular) startSecondPass(samples);
        writeBumpLighting(samples, specular, specularPower);
    } else {
        writePlainLighting(samples, specular);
    }

    gl.EndFragmentShaderATI();
    if (gl.GetError() == GL_NO_ERROR) return true;
    gl.DeleteFragmentShaderATI(static_cast<GLuint>(shaderId));
    shaderId = -1;
    return false;
}
