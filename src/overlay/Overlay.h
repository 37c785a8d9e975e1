// Overlay: the 2D layer drawn over the 3D picture: cinema bars (letterbox), a
// fade to black, HUD images and text in a bitmap font. It works in screen
// fractions, (0, 0) top left and (1, 1) bottom right, whatever the
// resolution. begin and end bracket a frame's overlay drawing: begin puts the
// render context into 2D state over the whole screen, end leaves the viewport
// on the scene rectangle (between the bars), where the next frame's 3D
// drawing happens.
//
// The World owns one for the scene and the menu loop one for the menu; each
// owns its font and images, and its RenderContext must outlive it. Main
// thread. Images that cannot be loaded and a missing font draw nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "overlay/Font.h"
#include "overlay/OverlayImage.h"
#include "overlay/QuadBuffer.h"
#include "overlay/TextFormat.h"

class RenderContext;

// What the overlay takes from the engine's settings; its owner fills it.
struct OverlayOptions {
    uint32_t colourKey = 0x00FF00;  // the colorkey setting, 0xBBGGRR
};

class Overlay {
public:
    static constexpr int kMaxTextLength = 255;  // longer formatted texts are cut
    static constexpr float kShadowOffset = 0.0015f;

    Overlay(RenderContext& context, int width, int height, const OverlayOptions& options = OverlayOptions());
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    // Room for n images in all; addImage refuses images beyond it.
    void reserveImages(int n);
    // Loads an image with the overlay's screen size and appends it; its index,
    // or -1 (logged) when the room is used up. A file that cannot be loaded
    // still takes its index and draws nothing.
    int addImage(const char* fileName);
    int imageCount() const { return static_cast<int>(images.size()); }
    OverlayImage* image(int index) const;  // null for an index that holds none
    // Every image loaded from fileName reads it again (OverlayImage::reload).
    // Returns how many did, 0 when none shows that file, -1 when the file was
    // refused (logged; the images stay as they were).
    int reloadImages(const char* fileName);
    // Replaces the font (null or a file that cannot be read: no text).
    void setFont(const char* fileName);
    // When the font was read from fileName: reads it again and takes it in
    // place of the present one. A file that cannot be read or is refused
    // keeps the present font (false, logged). Returns false without a word
    // when the font is not from that file.
    bool reloadFont(const char* fileName);
    bool usesFont(const char* fileName) const;
    Font* font() const { return hudFont.get(); }

    // Letterbox fraction = (1 - 4/3 / aspect) / 2; below 4:3 it is negative
    // (no bars, a scene rectangle taller than the screen). An aspect that is
    // not a positive number gives no bars.
    void setLetterbox(float aspect);
    float letterboxFraction() const { return letterbox; }
    // 1 clear, 0 black.
    void setFade(float value) { fadeLevel = value; }
    float fade() const { return fadeLevel; }
    const float* fullRectangle() const { return fullRect; }
    const float* sceneRectangle() const { return sceneRect; }
    int width() const { return screenWidth; }
    int height() const { return screenHeight; }

    void begin();
    // The two bars, then the fade quad while fade < 1.
    void drawBars();
    // Nothing for -1 or an index that holds no image.
    void drawImage(int index, float x, float y, float w, float h);
    // Formats the text (cut at kMaxTextLength characters) and draws it at
    // (x, y) in colour over a black drop shadow, left-aligned, clipped to the
    // screen. The format must be a literal (TextFormat): variable text goes
    // in as text(x, y, colour, "%s", s).
    template <class... Args>
    void text(float x, float y, uint32_t colour, TextFormat<std::type_identity_t<Args>...> format, Args... args);
    // Draws what the font has queued, then leaves the viewport on the scene rectangle.
    void end();

private:
    void drawBlack(float y0, float y1, int alpha);
    void drawString(float x, float y, uint32_t colour);
    // Draws queued text first, so what is drawn next covers it.
    void flushText();

    RenderContext& context;
    OverlayOptions options;
    int screenWidth;
    int screenHeight;
    std::unique_ptr<Font> hudFont;
    std::vector<std::unique_ptr<OverlayImage>> images;
    size_t imageRoom = 0;
    float letterbox = 0.0f;
    float fadeLevel = 1.0f;
    float fullRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    float sceneRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    QuadBuffer bars;
    char textBuffer[kMaxTextLength + 1] = {};
};

template <class... Args>
void Overlay::text(float x, float y, uint32_t colour, TextFormat<std::type_identity_t<Args>...> format,
                   Args... args) {
    if (!hudFont || !hudFont->isLoaded()) return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    // The format is a literal, checked against the arguments while compiling.
    std::snprintf(textBuffer, sizeof textBuffer, format.text(), args...);
#pragma GCC diagnostic pop
    drawString(x, y, colour);
}
