// CombinerProgram: how one material's textures and the lighting combine per
// pixel. Plain materials use the fixed-function texture environment. A
// material with a bump or specular texture uses a vendor pixel pipeline when
// the driver has one: register combiners, configured each time the program
// is selected, or else a fragment shader built once here.
//
// The bump path lights each pixel with the dot product of the normal map and
// the light vector the mesh drawing packs into the primary colour (0..1 per
// component, attenuation in its alpha), plus a specular term from the half
// vector in the secondary colour (fragment shader only), scaled by constants
// from the material, the ambient colour and the light in GL slot 0.
//
// Texture units expected (the mesh drawing binds accordingly):
//   fragment shader    the present textures of layer 1, layer 2, specular map
//                      and bump map, in that order, on units 0, 1, 2, 3
//   register combiners layer 1 on unit 0 and the bump (else specular) map on
//                      unit 1; the map on unit 0 without layer 1
//   fixed function     layer 1 on unit 0, layer 2 on unit 1
//
// Owned by the RenderContext's program list, created with its material and
// destroyed with the context. Main thread only, GL context current.
#pragma once

#include "motion/ColourRgba.h"
#include "motion/Material.h"

struct GlCapabilities;
class Light;

class CombinerProgram {
public:
    enum Kind : int { kFixedFunction = 0, kRegisterCombiners = 3, kFragmentShader = 4 };

    // Chooses the kind from the material's textures and the driver (register
    // combiners before the fragment shader) and builds the fragment shader.
    // A shader the driver rejects is logged and the program falls back to
    // the fixed function.
    CombinerProgram(const GlCapabilities& caps, const Material& material);
    ~CombinerProgram();
    CombinerProgram(const CombinerProgram&) = delete;
    CombinerProgram& operator=(const CombinerProgram&) = delete;

    // Sets GL up for this program's material.
    void bind() const;
    // Switches the vendor pipelines off (no program selected).
    static void unbind(const GlCapabilities& caps);

    // Each stores its value and sends the constants again (bump maps only).
    // setInputs stores all three and sends once.
    void setMaterial(const Material* material);
    void setAmbient(const ColourRgba* ambient);
    void setLight(const Light* light);
    void setInputs(const Material* material, const ColourRgba* ambient, const Light* light);

    int kind() const { return programKind; }
    int shader() const { return shaderId; }  // -1 for none

    // The register-combiner set-up for a material with these textures; the
    // number of general combiners used.
    static int configureRegisterCombiners(const Material::Textures& textures);

private:
    // Builds the fragment shader (CombinerProgram_shader.cpp); false when the
    // driver rejected it.
    bool buildFragmentShader();
    void bindFixedFunction() const;
    void sendConstants() const;

    const GlCapabilities& caps;
    int programKind = kFixedFunction;
    int shaderId = -1;
    // What the program was built for; the texture slots never change.
    Material::Textures textures;
    int shading;
    float specularPower;
    // Last values passed in; null at first.
    const Material* material = nullptr;
    const ColourRgba* ambient = nullptr;
    const Light* light = nullptr;
};
