// The per-draw surface state of a RenderContext: lights, the material and
// its combiner program. The texture stages live in TextureStages, the light
// slots in LightSlots, each program in a CombinerProgram; this file ties them
// together where one operation touches several.
#include <algorithm>

#include "motion/Material.h"
#include "render/FreeSlots.h"
#include "render/RenderContext.h"
#include "gl/GlApi.h"

namespace {

// Programs the list holds before it first grows: one per material of a
// typical show.
constexpr size_t kInitialProgramCapacity = 256;

// GL refuses shininess outside 0..128.
constexpr float kMaxShininess = 128.0f;

}  // namespace

void RenderContext::initialiseSurfaceState() {
    stages.reset();
    programSelected = -2;
    programs.reserve(kInitialProgramCapacity);
    lightSlots.allocate(caps.maxLights);
    setAmbient(nullptr);
    disableAllLights();
    stages.resetTextureMatrix(0);
    stages.resetTextureMatrix(1);
}

CombinerProgram* RenderContext::selectedProgramObject() {
    return programSelected >= 0 ? programs[static_cast<size_t>(programSelected)].get() : nullptr;
}

const CombinerProgram* RenderContext::program(int index) const {
    return index >= 0 && index < programCount() ? programs[static_cast<size_t>(index)].get() : nullptr;
}

void RenderContext::setAmbient(const Light* light) { lightSlots.setAmbient(light, selectedProgramObject()); }

void RenderContext::enableLight(const Light& light) { lightSlots.enable(light, selectedProgramObject()); }

void RenderContext::disableLight(const Light& light) { lightSlots.disable(light); }

void RenderContext::disableAllLights() { lightSlots.disableAll(); }

int RenderContext::createProgram(const Material& material) {
    return placeInFreeSlot(programs, freePrograms, std::make_unique<CombinerProgram>(caps, material));
}

void RenderContext::releaseProgram(int index) {
    if (!program(index)) return;
    // A released program that is bound is left to the next selection, which sends again.
    if (index == programSelected) programSelected = -2;
    programs[static_cast<size_t>(index)].reset();
    freePrograms.push_back(index);
}

void RenderContext::selectProgram(int index) {
    if (index < 0 || index >= programCount() || !programs[static_cast<size_t>(index)]) index = -1;
    if (index == programSelected) return;
    programSelected = index;
    if (index == -1) CombinerProgram::unbind(caps);
    else programs[static_cast<size_t>(index)]->bind();
}

void RenderContext::setMaterial(const Material* material, float alpha) {
    if (renderOptions.wireframe) material = nullptr;
    // Culling off shows back faces: they are lit from both sides.
    const bool twoSided = cullModeCache != kCullBack && cullModeCache != kCullFront;
    if (material == materialSent) {
        if (!material) return;
        if (!material->isAnimated() && alpha == materialAlphaSent && twoSided == materialTwoSidedSent) return;
    }
    materialSent = material;
    if (!material) {
        selectProgram(-1);
        return;
    }
    materialAlphaSent = alpha;
    materialTwoSidedSent = twoSided;

    const GLenum face = twoSided ? GL_FRONT_AND_BACK : GL_FRONT;
    ColourRgba diffuse = material->diffuseOut();
    diffuse.a *= alpha;
    gl.Materialfv(face, GL_AMBIENT, material->ambientOut().data());
    gl.Materialfv(face, GL_DIFFUSE, diffuse.data());
    gl.Materialfv(face, GL_SPECULAR, material->specularOut().data());
    gl.Materialf(face, GL_SHININESS, std::clamp(material->specularPower() * 0.64f, 0.0f, kMaxShininess));
    gl.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, twoSided ? 1 : 0);

    selectProgram(material->renderId());
    // A program may have selected texture units of its own.
    stages.forgetActiveUnit();
    if (CombinerProgram* selected = selectedProgramObject()) {
        selected->setInputs(material, &lightSlots.ambient(), lightSlots.lightAt(0));
    }
}
