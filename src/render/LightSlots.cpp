/*
 * Keeps a table of Light pointers, one per GL light, and mirrors every change into fixed-function
 * GL state. enable records a light in the first null slot, switches GL_LIGHT0 + slot on and sends
 * its values through send. disable and disableAll only null slots and switch GL lights off; they
 * send nothing. The table holds raw pointers and owns none of the lights.
 */
#include "render/LightSlots.h"

#include <algorithm>

#include "motion/Light.h"
#include "render/CombinerProgram.h"
#include "gl/GlApi.h"

void LightSlots::allocate(int slotTotal) {
    // A negative total gives zero slots, so enable then always returns -1.
    count = std::max(slotTotal, 0);
    // make_unique value-initialises the array, so every slot starts null (free).
    slots = std::make_unique<const Light*[]>(static_cast<size_t>(count));
}

void LightSlots::setAmbient(const Light* light, CombinerProgram* program) {
    ambientColour = light ? light->ambientOut() : ColourRgba{0.0f, 0.0f, 0.0f, 1.0f};
    gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, ambientColour.data());
    if (program) program->setAmbient(&ambientColour);
}

int LightSlots::slotOf(const Light& light) const {
    for (int i = 0; i < count; ++i) {
        if (slots[i] == &light) return i;
    }
    return -1;
}

int LightSlots::enable(const Light& light, CombinerProgram* program) {
    // slotOf compares addresses, so one Light object cannot take two slots, though two objects
    // with equal values can.
    if (light.intensity() < kMinimumIntensity || light.type() == Light::kAmbient || slotOf(light) >= 0) return -1;
    int slot = 0;
    while (slot < count && slots[slot]) ++slot;
    if (slot == count) return -1;
    slots[slot] = &light;
    // The program learns only of a light placed in slot 0; disabling that light later does not
    // tell it.
    if (slot == 0 && program) program->setLight(&light);
    gl.Enable(GL_LIGHT0 + static_cast<GLenum>(slot));
    send(slot, light);
    return slot;
}

bool LightSlots::disable(const Light& light) {
    const int slot = slotOf(light);
    if (slot < 0) return false;
    // Only the slot is cleared; the GL light keeps its values until the next light sent to this
    // slot overwrites them.
    slots[slot] = nullptr;
    gl.Disable(GL_LIGHT0 + static_cast<GLenum>(slot));
    return true;
}

void LightSlots::disableAll() {
    for (int i = 0; i < count; ++i) {
        slots[i] = nullptr;
        gl.Disable(GL_LIGHT0 + static_cast<GLenum>(i));
    }
}

void LightSlots::send(int slot, const Light& light) const {
    const GLenum id = GL_LIGHT0 + static_cast<GLenum>(slot);
    const Vector3& p = light.eyePosition();
    const Vector3& d = light.eyeDirection();
    float exponent = 0.0f;
    // Directional and point lights keep cutoff 180, GL's value for no spot cone.
    float cutoff = 180.0f;
    switch (light.type()) {
    case Light::kDirectional: {
        // GL wants the direction towards the light; the light shines along d.
        const float towards[4] = {-d.x, -d.y, -d.z, 0.0f};
        gl.Lightfv(id, GL_POSITION, towards);
        break;
    }
    case Light::kPoint: {
        const float position[4] = {p.x, p.y, p.z, 1.0f};
        gl.Lightfv(id, GL_POSITION, position);
        break;
    }
    case Light::kSpot: {
        const float position[4] = {p.x, p.y, p.z, 1.0f};
        const float direction[3] = {d.x, d.y, d.z};
        gl.Lightfv(id, GL_POSITION, position);
        gl.Lightfv(id, GL_SPOT_DIRECTION, direction);
        const float penumbra = light.penumbra();
        // A negative penumbra keeps the cone angle and uses its magnitude as exponent. A positive
        // one widens the cone: penumbra 30 with half-angle 40 gives exponent 6 and cutoff min(70,
        // 90) = 70.
        if (penumbra < 0.0f) {
            cutoff = light.coneHalfAngle();
            exponent = -penumbra;
        } else {
            exponent = std::min(penumbra * 0.2f, 10.0f);
            cutoff = std::min(light.coneHalfAngle() + penumbra, 90.0f);
        }
        // Values outside GL's ranges would be refused, leaving the slot's
        // previous light's values in place.
        exponent = std::clamp(exponent, 0.0f, kMaxSpotExponent);
        cutoff = std::clamp(cutoff, 0.0f, kMaxSpotCutoff);
        break;
    }
    default:
        break;
    }
    // Types outside these three get only the attenuation below; their position, spot values and
    // colours stay as the slot last had them.
    if (light.type() == Light::kDirectional || light.type() == Light::kPoint || light.type() == Light::kSpot) {
        gl.Lightf(id, GL_SPOT_EXPONENT, exponent);
        gl.Lightf(id, GL_SPOT_CUTOFF, cutoff);
        gl.Lightfv(id, GL_DIFFUSE, light.diffuseOut().data());
        gl.Lightfv(id, GL_SPECULAR, light.specularOut().data());
    }
    gl.Lightf(id, GL_CONSTANT_ATTENUATION, 1.0f);
    switch (light.decay()) {
    case Light::kNoDecay:
        gl.Lightf(id, GL_LINEAR_ATTENUATION, 0.0f);
        gl.Lightf(id, GL_QUADRATIC_ATTENUATION, 0.0f);
        break;
    case Light::kLinear:
        gl.Lightf(id, GL_LINEAR_ATTENUATION, 1.0f);
        gl.Lightf(id, GL_QUADRATIC_ATTENUATION, 0.0f);
        break;
    case Light::kQuadratic:
    // GL has no cubic term, so cubic decay is sent as quadratic.
    case Light::kCubic:
        gl.Lightf(id, GL_LINEAR_ATTENUATION, 0.0f);
        gl.Lightf(id, GL_QUADRATIC_ATTENUATION, 1.0f);
        break;
    default:
        break;
    }
}
