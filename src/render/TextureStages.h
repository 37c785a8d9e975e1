// TextureStages: the state of the four texture units a render context drives:
// the active unit, and per unit the bound texture, its placement, the
// texture-coordinate generation mode and the texture matrix. Every setter
// compares with this mirror first and sends only what changed.
//
// Part of its RenderContext (which forwards selectTextureUnit, bindTexture,
// applyPlacement, setTexgen and setTextureMatrix here). Reads the context's
// capabilities; assumes nobody else changes the texture state, except where
// the context says so (forgetActiveUnit). Leaves the matrix mode at
// GL_MODELVIEW. Main thread only.
#pragma once

#include "motion/Matrix4x3.h"

struct GlCapabilities;
class TexturePlacement;

class TextureStages {
public:
    static constexpr int kUnitCount = 4;

    // With wireframe on, every unit is left without texture.
    explicit TextureStages(const GlCapabilities& caps, bool wireframe = false);

    // Forgets everything: no active unit, no textures or placements, mode 0,
    // identity matrices. No GL calls.
    void reset();
    // Loads the identity into GL's texture matrix of unit u, whatever the mirror says.
    void resetTextureMatrix(int u);

    // Makes u the active unit (GL only with multitexture and only when it changes).
    void selectUnit(int u);
    // The active unit is unknown (someone else selected a unit).
    void forgetActiveUnit() { active = -1; }

    // Unit u samples texture (a GL texture name, 0 for none) placed by
    // placement (null for none). Nothing happens when texture is already the
    // unit's texture, whatever the placement; units the driver lacks are
    // ignored; in wireframe, both are taken as none.
    void bindTexture(int u, const TexturePlacement* placement, unsigned texture);
    // When placement differs from the unit's: the texture matrix (the
    // placement's; identity for sphere maps; untouched for none) and the
    // coordinate generation (the placement's mode; 0 for none).
    void applyPlacement(int u, const TexturePlacement* placement);
    // Coordinate generation 0 (none), 1 (sphere map) or 2 (cube reflection;
    // 1 without cube maps). Other values are remembered without GL calls.
    void setTexgen(int u, int mode);
    // The texture matrix of the active unit u (null: identity), loaded only
    // when its twelve values differ from the unit's mirror.
    void setTextureMatrix(int u, const Matrix4x3* matrix);

    int activeUnit() const { return active; }
    unsigned texture(int u) const { return isUnit(u) ? units[u].texture : 0; }
    const TexturePlacement* placement(int u) const { return isUnit(u) ? units[u].placement : nullptr; }
    int texgenMode(int u) const { return isUnit(u) ? units[u].texgen : 0; }
    const Matrix4x3& textureMatrix(int u) const { return units[isUnit(u) ? u : 0].matrix; }

private:
    struct Unit {
        unsigned texture = 0;
        const TexturePlacement* placement = nullptr;
        int texgen = 0;
        Matrix4x3 matrix = Matrix4x3::identity();
    };

    static bool isUnit(int u) { return u >= 0 && u < kUnitCount; }
    // A unit this driver has.
    bool hasUnit(int u) const;
    void loadMatrix(const Matrix4x3* matrix);

    const GlCapabilities& caps;
    bool wireframe;
    int active = -1;
    Unit units[kUnitCount];
};
