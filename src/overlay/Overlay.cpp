/*
 * Draws the 2D layer through the render context. begin sets 2D state over the whole screen, and
 * drawBars, drawImage and text draw over it. end flushes the font's queued text and puts the
 * viewport on the scene rectangle. Drawing that is not text flushes queued text first, which keeps
 * the drawing order. setLetterbox keeps the letterbox and the scene rectangle's top and bottom in
 * step.
 */
#include "overlay/Overlay.h"

#include <cmath>
#include <cstring>

#include "core/ErrorLog.h"
#include "render/RenderContext.h"

namespace {

constexpr float kBarOverlap = 0.005f;  // the bars reach this far into the picture
constexpr float kAspect4By3 = 1.3333334f;
// Default-constructed, so it covers the whole screen, 0 to 1 on both axes.
const ClipRect kScreen;

}  // namespace

Overlay::Overlay(RenderContext& renderContext, int width, int height, const OverlayOptions& overlayOptions)
    : context(renderContext),
      options(overlayOptions),
      screenWidth(width),
      screenHeight(height),
      bars(renderContext, false) {}

// A negative n changes nothing; until a call, the room is 0 and addImage refuses every image.
void Overlay::reserveImages(int n) {
    if (n < 0) return;
    imageRoom = static_cast<size_t>(n);
    images.reserve(imageRoom);
}

int Overlay::addImage(const char* fileName) {
    if (images.size() >= imageRoom) {
        logError(g_errorLog, "Overlay image %s: all %d image slots are in use", fileName ? fileName : "(none)",
                 static_cast<int>(imageRoom));
        return -1;
    }
    // Appended even when the file cannot be loaded, so indices follow the order of the calls.
    images.push_back(
        std::make_unique<OverlayImage>(fileName, context, screenWidth, screenHeight, options.colourKey));
    return static_cast<int>(images.size()) - 1;
}

OverlayImage* Overlay::image(int index) const {
    if (index < 0 || index >= imageCount()) return nullptr;
    return images[static_cast<size_t>(index)].get();
}

void Overlay::setFont(const char* fileName) {
    hudFont.reset();
    if (fileName) hudFont = std::make_unique<Font>(context, fileName, screenWidth, screenHeight);
}

bool Overlay::usesFont(const char* fileName) const {
    return fileName && hudFont && std::strcmp(hudFont->name(), fileName) == 0;
}

bool Overlay::reloadFont(const char* fileName) {
    if (!usesFont(fileName)) return false;
    auto fresh = std::make_unique<Font>(context, fileName, screenWidth, screenHeight);
    if (!fresh->isLoaded()) {
        logError(g_errorLog, "Font %s cannot be read; the text keeps the previous font", fileName);
        return false;
    }
    hudFont = std::move(fresh);
    return true;
}

int Overlay::reloadImages(const char* fileName) {
    int reloaded = 0;
    for (const auto& shown : images) {
        if (!fileName || std::strcmp(shown->name(), fileName) != 0) continue;
        if (!shown->reload()) {
            logError(g_errorLog, "Picture %s refused; the overlay keeps the previous image", fileName);
            return -1;
        }
        ++reloaded;
    }
    return reloaded;
}

void Overlay::setLetterbox(float aspect) {
    // Example: aspect 16/9 gives (1 - 0.75) / 2 = 0.125 per bar. Aspect 0 makes the fraction
    // infinite, and a negative or NaN aspect fails the test; each of these gives 0.
    const float fraction = (1.0f - kAspect4By3 / aspect) * 0.5f;
    letterbox = aspect > 0.0f && std::isfinite(fraction) ? fraction : 0.0f;
    sceneRect[1] = letterbox;
    sceneRect[3] = 1.0f - letterbox;
}

void Overlay::begin() {
    for (int unit = 0; unit < 2; ++unit) {
        context.selectTextureUnit(unit);
        context.setTextureMatrix(unit, nullptr);
    }
    context.setLighting(kLightingOff);
    context.setRenderState(kDepthOff, kWriteOff, kWriteOn, kCullOff, kBlendTranslucent);
    context.bindTexture(0, nullptr, 0);
    context.bindTexture(1, nullptr, 0);
    context.setMaterial(nullptr, 1.0f);
    context.setFogMode(kFogOff);
    context.setDepthRange(-1.0f, -1.0f);
    context.setPnTriangles(0);
    context.setScreenView(fullRect);
}

void Overlay::drawBlack(float y0, float y1, int alpha) {
    ScreenQuad quad{0.0f, y0, 1.0f, y1, 0.0f, 0.0f, 0.0f, 0.0f};
    if (!quad.clip(kScreen)) return;
    // An alpha of 255 gives 255 / 256 = 0.99609375, as unpackColour does.
    const float rgba[4] = {0.0f, 0.0f, 0.0f, static_cast<float>(alpha) / 256.0f};
    context.setColour(rgba);
    bars.draw(quad);
}

void Overlay::drawBars() {
    flushText();
    context.bindTexture(0, nullptr, 0);
    context.bindTexture(1, nullptr, 0);
    drawBlack(0.0f, letterbox + kBarOverlap, 255);
    // A bar a full screen tall, starting at 1 - overlap - letterbox and cut at the bottom edge by
    // clipping; with letterbox 0.125 it covers 0.87 to 1.
    drawBlack(1.0f - kBarOverlap - letterbox, 2.0f - kBarOverlap - letterbox, 255);
    // NaN and levels of 1 or more show no fade; below 0 the fade is fully black.
    if (fadeLevel < 1.0f) {
        // Example: fade 0.5 gives 127.5, drawn as 127; fade -1 gives 510, held to 255.
        const float alpha = std::fmin((1.0f - fadeLevel) * 255.0f, 255.0f);
        drawBlack(letterbox, 1.0f, static_cast<int>(alpha));
    }
}

void Overlay::drawImage(int index, float x, float y, float w, float h) {
    OverlayImage* shown = image(index);
    if (!shown) return;
    flushText();
    shown->draw(x, y, x + w, y + h, kScreen);
}

void Overlay::drawString(float x, float y, uint32_t colour) {
    // The black shadow goes first, offset by kShadowOffset, then the text over it; hudFont must
    // exist, which text checks before calling this.
    hudFont->drawText(textBuffer, x + kShadowOffset, y + kShadowOffset, 0.0f, 0xFF000000u, kScreen, 0);
    hudFont->drawText(textBuffer, x, y, 0.0f, colour, kScreen, 0);
}

void Overlay::flushText() {
    if (hudFont) hudFont->flush();
}

void Overlay::end() {
    // Flushed before the viewport changes, so queued text still draws over the whole screen.
    flushText();
    context.setViewport(sceneRect);
}
