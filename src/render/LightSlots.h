// LightSlots: which engine light holds which OpenGL light, and the scene's
// ambient colour. A light takes the first free GL light when enabled and
// keeps it until disabled; its position, spot values, colours and
// attenuation are sent as it is enabled.
//
// Part of its RenderContext, which forwards setAmbient, enableLight,
// disableLight and disableAllLights here with its selected combiner program,
// which is told the ambient colour and the light in slot 0. Positions and
// directions are in the engine's view space, so callers load the view-to-eye
// conversion alone as model-view matrix before enabling lights. Main thread
// only.
#pragma once

#include <memory>

#include "motion/ColourRgba.h"

class CombinerProgram;
class Light;

class LightSlots {
public:
    // Weaker lights are not enabled.
    static constexpr float kMinimumIntensity = 0.01f;
    // GL's limits for the spot values.
    static constexpr float kMaxSpotExponent = 128.0f;
    static constexpr float kMaxSpotCutoff = 90.0f;

    // One slot per GL light (GL_MAX_LIGHTS); all free. No GL calls.
    void allocate(int count);

    // The ambient colour becomes the light's ambientOut, or (0, 0, 0, 1) for
    // none; it is sent as the light-model ambient and handed to program (the
    // selected combiner program, or null).
    void setAmbient(const Light* light, CombinerProgram* program);
    // Puts the light into the first free slot (handing it to program when
    // that is slot 0) and sends its values. Returns the slot, or -1 when it
    // was skipped: too weak, ambient, already in a slot, or every slot taken.
    int enable(const Light& light, CombinerProgram* program);
    // Frees the light's slot and switches that GL light off; false when it
    // held none.
    bool disable(const Light& light);
    // Frees every slot and switches every GL light off.
    void disableAll();

    const ColourRgba& ambient() const { return ambientColour; }
    int slotCount() const { return count; }
    const Light* lightAt(int slot) const { return slot >= 0 && slot < count ? slots[slot] : nullptr; }
    int slotOf(const Light& light) const;

private:
    void send(int slot, const Light& light) const;

    ColourRgba ambientColour{0.0f, 0.0f, 0.0f, 1.0f};
    std::unique_ptr<const Light*[]> slots;
    int count = 0;
};
