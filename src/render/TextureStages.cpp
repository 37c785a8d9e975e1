/*
 * Mirrors each texture unit's GL state and sends a GL call only when the mirror differs.
 * bindTexture drives the rest: it applies the placement, which sets the matrix and generation mode
 * through setTextureMatrix and setTexgen, selects the unit, sets the LOD bias, then swaps the
 * enabled target between 2D and cube map. Calls aimed at one unit go through selectUnit, which
 * trusts the cached active unit. After outside code changes the unit, forgetActiveUnit must be
 * called.
 */
#include "render/TextureStages.h"

#include <initializer_list>

#include "motion/TexturePlacement.h"
#include "render/GlCapabilities.h"
#include "gl/GlApi.h"

namespace {

// Only cube reflection samples the cube-map target; every other mode value, unknown ones included,
// samples 2D.
GLenum targetOf(int texgen) { return texgen == TexturePlacement::kCubeReflection ? GL_TEXTURE_CUBE_MAP_EXT : GL_TEXTURE_2D; }

void setGenerationMode(std::initializer_list<GLenum> coordinates, GLint mode) {
    for (GLenum c : coordinates) gl.TexGeni(c, GL_TEXTURE_GEN_MODE, mode);
}

void switchGeneration(std::initializer_list<GLenum> caps, bool on) {
    for (GLenum c : caps) {
        if (on) gl.Enable(c);
        else gl.Disable(c);
    }
}

bool sameMatrix(const Matrix4x3& a, const Matrix4x3& b) {
    // Compared with !=, so a NaN element never matches and the matrix is loaded again.
    for (int i = 0; i < 12; ++i) {
        if (a.m[i] != b.m[i]) return false;
    }
    return true;
}

}  // namespace

TextureStages::TextureStages(const GlCapabilities& caps, bool wireframe) : caps(caps), wireframe(wireframe) {}

void TextureStages::reset() {
    active = -1;
    for (Unit& unit : units) unit = Unit{};
}

bool TextureStages::hasUnit(int u) const {
    if (!isUnit(u)) return false;
    // Unit 0 always exists; with a driver reporting 2 units, units 1 and 2 differ: 1 passes, 2 and
    // 3 are ignored.
    return u == 0 || (caps.multitexture && u < caps.textureUnitCount);
}

void TextureStages::selectUnit(int u) {
    if (!hasUnit(u) || u == active) return;
    // Without multitexture only unit 0 passes hasUnit, so no GL call is needed; the unit is still
    // recorded.
    if (caps.multitexture) gl.ActiveTextureARB(static_cast<GLenum>(caps.textureUnits[u]));
    active = u;
}

void TextureStages::bindTexture(int u, const TexturePlacement* placement, unsigned texture) {
    if (!hasUnit(u)) return;
    if (wireframe) {
        // Once the unit holds 0, later wireframe binds return at the equality test below.
        placement = nullptr;
        texture = 0;
    }
    Unit& unit = units[u];
    if (texture == unit.texture) return;

    // The modes before and after the placement decide whether the sampled target changes.
    const int oldMode = unit.texgen;
    applyPlacement(u, placement);
    const int newMode = unit.texgen;
    selectUnit(u);
    // The LOD bias is texture environment state of the active unit, hence after selectUnit.
    if (caps.lodBias && placement) {
        gl.TexEnvf(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, placement->lodBias());
    }

    // A unit samples the cube-map target in cube-reflection mode and the 2D
    // target otherwise; the target in use is switched off when it changes.
    const GLenum oldTarget = targetOf(oldMode);
    const GLenum newTarget = targetOf(newMode);
    const bool targetChanged = oldTarget != newTarget;
    // Going from cube reflection to sphere map unbinds and disables the cube target, then binds
    // and enables 2D.
    if (targetChanged || texture == 0) {
        gl.BindTexture(oldTarget, 0);
        gl.Disable(oldTarget);
    }
    if (texture != 0) {
        gl.BindTexture(newTarget, texture);
        // With the same target and a previous texture, the target is already enabled.
        if (targetChanged || unit.texture == 0) gl.Enable(newTarget);
    }
    unit.texture = texture;
}

void TextureStages::applyPlacement(int u, const TexturePlacement* placement) {
    // Placements are compared by pointer.
    if (!isUnit(u) || placement == units[u].placement) return;
    selectUnit(u);
    if (placement) {
        // A sphere map gets the identity matrix; a null placement skips this and leaves the matrix
        // as it was.
        const Matrix4x3* matrix = placement->mode() == TexturePlacement::kSphereMap ? nullptr : &placement->matrix();
        setTextureMatrix(u, matrix);
    }
    setTexgen(u, placement ? placement->mode() : TexturePlacement::kTextureCoordinates);
    units[u].placement = placement;
}

void TextureStages::setTexgen(int u, int mode) {
    if (!isUnit(u)) return;
    // The fallback happens before the comparison, so a unit already in sphere mode sees no change.
    if (mode == TexturePlacement::kCubeReflection && !caps.cubeMap) mode = TexturePlacement::kSphereMap;
    Unit& unit = units[u];
    if (mode == unit.texgen) return;
    const int from = unit.texgen;
    // Stored before the known check, so an unknown value is remembered without GL calls, and
    // leaving it makes none either.
    unit.texgen = mode;
    constexpr int kNone = TexturePlacement::kTextureCoordinates;
    constexpr int kSphere = TexturePlacement::kSphereMap;
    constexpr int kCube = TexturePlacement::kCubeReflection;
    const bool known = (from == kNone || from == kSphere || from == kCube) &&
                       (mode == kNone || mode == kSphere || mode == kCube);
    if (!known) return;
    selectUnit(u);
    if (mode == kSphere) {
        setGenerationMode({GL_S, GL_T}, GL_SPHERE_MAP);
        // From cube reflection, S and T are already on and only R goes off.
        if (from == kNone) switchGeneration({GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T}, true);
        else switchGeneration({GL_TEXTURE_GEN_R}, false);
    } else if (mode == kCube) {
        setGenerationMode({GL_S, GL_T, GL_R}, GL_REFLECTION_MAP_EXT);
        if (from == kNone) switchGeneration({GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R}, true);
        else switchGeneration({GL_TEXTURE_GEN_R}, true);
    } else if (from == kSphere) {
        // Sphere mode had only S and T on.
        switchGeneration({GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T}, false);
    } else {
        // Cube reflection had all three on.
        switchGeneration({GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R}, false);
    }
}

void TextureStages::setTextureMatrix(int u, const Matrix4x3* matrix) {
    if (!isUnit(u)) return;
    Unit& unit = units[u];
    const Matrix4x3& wanted = matrix ? *matrix : Matrix4x3::identity();
    // A null matrix is compared against identity, so clearing an identity mirror makes no call.
    if (sameMatrix(wanted, unit.matrix)) return;
    unit.matrix = wanted;
    // Loads into GL's current unit; nothing here selects u, so callers select it first, as
    // applyPlacement does.
    loadMatrix(matrix);
}

void TextureStages::resetTextureMatrix(int u) {
    if (!hasUnit(u)) return;
    selectUnit(u);
    // Mirror and GL are both forced, even when the mirror already holds identity.
    units[u].matrix.setIdentity();
    loadMatrix(nullptr);
}

void TextureStages::loadMatrix(const Matrix4x3* matrix) {
    gl.MatrixMode(GL_TEXTURE);
    if (matrix) {
        float m[16];
        matrix->writeGlTextureMatrix(m);
        gl.LoadMatrixf(m);
    } else {
        gl.LoadIdentity();
    }
    // Callers rely on the matrix mode being GL_MODELVIEW again.
    gl.MatrixMode(GL_MODELVIEW);
}
