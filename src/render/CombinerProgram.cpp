/*
 * Selects and drives one material's pixel pipeline. The constructor picks the kind and builds any
 * fragment shader, and bind applies it before drawing. The setters record the material, ambient
 * and light pointers and push their combined colours as constants on the bump path.
 */
#include "render/CombinerProgram.h"

#include <algorithm>

#include "core/ErrorLog.h"
#include "motion/Light.h"
#include "render/GlCapabilities.h"
#include "gl/GlApi.h"

CombinerProgram::CombinerProgram(const GlCapabilities& caps, const Material& material)
    : caps(caps),
      textures(material.textures()),
      shading(material.shading()),
      specularPower(material.specularPower()) {
    // Plain materials return here and keep the fixed function.
    if (textures.specular == -1 && textures.bump == -1) return;
    if (caps.fragmentShader) programKind = kFragmentShader;
    // Checked second, so it overrides the fragment shader when the driver has both.
    if (caps.registerCombiners) programKind = kRegisterCombiners;
    if (programKind == kFragmentShader && !buildFragmentShader()) {
        logError(g_errorLog, "The driver refused the fragment shader of material %s; it is drawn without it",
                 material.name());
        programKind = kFixedFunction;
    }
}

CombinerProgram::~CombinerProgram() {
    if (shaderId != -1) gl.DeleteFragmentShaderATI(static_cast<GLuint>(shaderId));
}

void CombinerProgram::unbind(const GlCapabilities& caps) {
    if (caps.fragmentShader) gl.Disable(GL_FRAGMENT_SHADER_ATI);
    if (caps.registerCombiners) gl.Disable(GL_REGISTER_COMBINERS_NV);
}

void CombinerProgram::bind() const {
    switch (programKind) {
    case kFragmentShader:
        if (shaderId == -1) {
            gl.Disable(GL_FRAGMENT_SHADER_ATI);
        } else {
            gl.BindFragmentShaderATI(static_cast<GLuint>(shaderId));
            gl.Enable(GL_FRAGMENT_SHADER_ATI);
        }
        break;
    case kRegisterCombiners:
        // Combiner state is global, so the set-up is written again at each bind instead of being
        // stored.
        configureRegisterCombiners(textures);
        break;
    default:
        bindFixedFunction();
        break;
    }
}

void CombinerProgram::bindFixedFunction() const {
    unbind(caps);
    // Without multitexture, layer 1 goes to the current unit and layer 2 is ignored.
    if (textures.layer1 != -1) {
        if (caps.multitexture) gl.ActiveTextureARB(static_cast<GLenum>(caps.textureUnits[0]));
        gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    if (caps.multitexture && textures.layer2 != -1) {
        GLint mode = 0;
        switch (textures.blend) {
        case 0: mode = GL_REPLACE; break;
        case 1: mode = GL_DECAL; break;
        case 2: mode = GL_MODULATE; break;
        case 3: mode = GL_BLEND; break;
        // Blend 4 falls back to GL_BLEND when the driver lacks the add mode; other values leave
        // unit 1's mode as it was.
        case 4: mode = caps.envAdd ? GL_ADD : GL_BLEND; break;
        default: break;
        }
        gl.ActiveTextureARB(static_cast<GLenum>(caps.textureUnits[1]));
        if (mode != 0) gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
    }
}

void CombinerProgram::setMaterial(const Material* m) {
    material = m;
    sendConstants();
}

void CombinerProgram::setAmbient(const ColourRgba* colour) {
    ambient = colour;
    sendConstants();
}

void CombinerProgram::setLight(const Light* l) {
    light = l;
    sendConstants();
}

void CombinerProgram::setInputs(const Material* m, const ColourRgba* colour, const Light* l) {
    material = m;
    ambient = colour;
    light = l;
    sendConstants();
}

// K0 = ambient x the ambient colour, K1 = diffuse x the light's diffuse,
// K2 = specular x the light's specular; clamped to 0..1, alphas 1.
void CombinerProgram::sendConstants() const {
    // Nothing is sent for fixed-function or bump-less programs, or before a material is known.
    // Setting the ambient colour or light first takes effect only once setMaterial or setInputs
    // supplies one.
    if (programKind == kFixedFunction || textures.bump == -1 || !material) return;
    ColourRgba k[3] = {material->ambientOut(), material->diffuseOut(), material->specularOut()};
    const auto scale = [](ColourRgba& c, const ColourRgba& by) {
        c.r *= by.r;
        c.g *= by.g;
        c.b *= by.b;
    };
    if (ambient) scale(k[0], *ambient);
    if (light) {
        scale(k[1], light->diffuseOut());
        scale(k[2], light->specularOut());
    }
    for (ColourRgba& c : k) {
        // For example, material diffuse 0.8 times light diffuse 1.5 is 1.2, clamped to 1.0.
        c.r = std::clamp(c.r, 0.0f, 1.0f);
        c.g = std::clamp(c.g, 0.0f, 1.0f);
        c.b = std::clamp(c.b, 0.0f, 1.0f);
        c.a = 1.0f;
    }
    if (programKind == kFragmentShader) {
        gl.SetFragmentShaderConstantATI(GL_CON_0_ATI, k[0].data());
        gl.SetFragmentShaderConstantATI(GL_CON_1_ATI, k[1].data());
        gl.SetFragmentShaderConstantATI(GL_CON_2_ATI, k[2].data());
    } else {
        // The combiner set-up reads only constant colours 0 and 1, so K2 is not sent.
        gl.CombinerParameterfvNV(GL_CONSTANT_COLOR0_NV, k[0].data());
        gl.CombinerParameterfvNV(GL_CONSTANT_COLOR1_NV, k[1].data());
    }
}
