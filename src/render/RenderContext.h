// RenderContext: the one wrapper through which drawing reaches OpenGL. It
// caches the fixed-function state the engine changes per draw (depth, writes,
// culling, blending and alpha test, stencil, fog, lighting, PN triangles) and
// issues a GL call only when a requested mode differs from the cached one;
// every state is chosen by a mode named in render/RenderModes.h. It also holds the driver's
// capabilities, the texture registry (for the texture managers) and the vertex buffers, the texture
// stages, lights, material and combiner programs, and offers the clears,
// draws, display lists and frame read-back.
//
// One per phase (the setup menu's and the World's), created with `new` by its
// owner on the display device's current GL context and destroyed before that
// device. The cache assumes nobody else changes GL state. Main thread only.
//
// Packed colours are 0xAARRGGBB; each byte becomes a float as byte / 256.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "motion/FrustumBox.h"
#include "motion/Vector3.h"
#include "render/CombinerProgram.h"
#include "render/GlCapabilities.h"
#include "render/LightSlots.h"
#include "render/RenderModes.h"
#include "render/RenderOptions.h"
#include "render/TextureRegistry.h"
#include "render/TextureStages.h"
#include "render/VertexBuffer.h"

class BoundingBox;
class Camera;
class Light;
class Material;
struct Matrix4x3;
class TextureManager;
class TexturePlacement;

class RenderContext {
public:
    static constexpr int kMaxScreenSize = 16384;             // width and height are clamped to 1..this
    static constexpr int kRangeMemoryBytes = 8 * 1024 * 1024;  // vertex-array-range memory

    // Detects the extensions, sets the initial GL state and logs the
    // capability report. A stencilBits of 0 makes clearStencil do nothing.
    RenderContext(int width, int height, int stencilBits, const RenderOptions& options = {});
    ~RenderContext();
    RenderContext(const RenderContext&) = delete;
    RenderContext& operator=(const RenderContext&) = delete;

    int width() const { return screenWidth; }
    int height() const { return screenHeight; }
    int stencilBits() const { return stencil; }
    float aspect() const { return aspectRatio; }
    // The options given at construction.
    const RenderOptions& options() const { return renderOptions; }
    // The options of texture managers made with this context and none of their own.
    const TextureOptions& textureOptions() const { return renderOptions.textures; }

    // --- Capabilities -------------------------------------------------------
    const GlCapabilities& capabilities() const { return caps; }
    // The anisotropy texture filter 5 sets (RenderOptions::anisotropy, chosen
    // at detection); 1 or less sets none.
    float anisotropy() const { return anisotropyLevel; }
    // Whether name occurs in the driver's extension string as a whole word.
    // False for an empty name or one containing a space.
    bool hasExtension(const char* name) const;

    // --- State setters ------------------------------------------------------
    // Each stores its mode and returns at once when it equals the cached one.
    // A mode outside the table is stored without a GL call, so the next valid
    // mode always reaches GL.
    void setDepthMode(DepthMode mode);
    void setDepthWrite(WriteMode mode);
    void setColourWrite(WriteMode mode);
    void setCullMode(CullMode mode);
    // Additive blending turns the fog colour black.
    void setBlendMode(BlendMode mode);
    void setStencilTest(StencilTestMode mode);
    // Cached on all three values.
    void setStencilFunc(StencilFunction function, int reference, int mask);
    // Cached on all three.
    void setStencilOp(StencilOperation fail, StencilOperation depthFail, StencilOperation pass);
    void setLighting(LightingMode mode);  // always off in wireframe
    // Only with PN triangles: level > 0 tessellates at that level, <= 0 switches them off.
    void setPnTriangles(int level);
    // The first five setters in order; (less-or-equal, on, on, off, opaque) in wireframe.
    void setRenderState(DepthMode depth, WriteMode depthWrite, WriteMode colourWrite, CullMode cull,
                        BlendMode blend);

    DepthMode depthMode() const { return depthModeCache; }
    WriteMode depthWriteMode() const { return depthWriteCache; }
    WriteMode colourWriteMode() const { return colourWriteCache; }
    CullMode cullMode() const { return cullModeCache; }
    BlendMode blendMode() const { return blendModeCache; }
    StencilTestMode stencilTestMode() const { return stencilTestCache; }
    LightingMode lightingMode() const { return lightingCache; }
    int pnTriangleLevel() const { return pnLevelCache; }

    // --- Fog ----------------------------------------------------------------
    // Colour, then range, then mode. The frame pass calls it once per frame.
    void setFog(FogMode mode, float start, float end, uint32_t colour);
    void setFogColour(uint32_t colour);          // stores and selects the scene colour
    void setGeometryFogColour(uint32_t colour);  // stores and selects the per-geometry colour
    void setFogMode(FogMode mode);
    void setFogRange(float start, float end);  // sent only when either value changed
    FogMode fogMode() const { return fogModeCache; }
    // 0 scene colour, 1 geometry colour, 2 black for additive blending.
    int selectedFogColour() const { return fogSelected; }

    // --- Clears, colour, draws ----------------------------------------------
    void clearColour(uint32_t colour);
    void clearDepth();  // with depth writes on; the depth write mode is kept
    void clearStencil(int value);
    void setColour(const float rgba[4]);
    void drawTriangles(const uint32_t* indices, int count);
    void drawStrip(const uint32_t* indices, int count);
    void drawStripArray(int count, int first);
    void drawLine(const float a[3], const float b[3]);
    void drawTriangle(const float p0[3], const float p1[3], const float p2[3]);
    // Debug gizmo: three white circles of radius size and the x (red), y
    // (green) and z (blue) axes. The current colour is blue afterwards.
    void drawAxes(float size);
    // Debug drawing of a box's twelve edges through modelView: depth test
    // less-or-equal with writes on, no culling, opaque, units 0 and 1 bare,
    // white. Draws from the corners, so call the box's makeCorners first.
    void drawBoundingBox(const BoundingBox& box, const Matrix4x3& modelView);
    unsigned genLists(int count);  // first id
    void deleteLists(unsigned first, int count);
    void beginList(unsigned id);
    void endList();
    void callList(unsigned id);
    void finish();  // flush, then wait for the driver
    // Reads the front buffer (the back buffer when the window system has no
    // readable front buffer) and writes it as a 24-bit BMP. False on failure.
    bool saveScreenshot(const char* fileName);
    // Reads the back buffer as drawn so far into pixels: width() x height()
    // words, bottom row first, red in the low byte.
    void readFrame(uint32_t* pixels) const;

    // --- View, projection and depth queries ----------------------------------
    // Eye space looks along +z with +y down the screen and +x right; loading
    // a model-view matrix negates y and z for GL. Viewport rectangles are
    // fractions (x0, y0, x1, y1) of the screen, (0, 0) at the top left. The
    // projection's far plane is fixed at kFarPlane whatever the camera says.
    static constexpr float kFarPlane = 10000.0f;
    struct Vec2 {
        float x;
        float y;
    };

    // slot 0 the model-view matrix, slot 1 the second vertex-weighting matrix
    // (ignored without vertex weighting). Skipped when matrix is the pointer
    // loaded last (contents are not compared); null loads the flip alone.
    void setModelView(int slot, const Matrix4x3* matrix);
    // setCamera, then the polygon mode for the wireframe setting. Once per frame.
    void beginView(const Camera* camera);
    // Lets go of what the context remembers of the objects it drew (camera,
    // viewport rectangle, model-view matrices, material), before they are
    // destroyed while the context lives on; the next frame sends its own.
    void forgetDrawnObjects();
    void setCamera(const Camera* camera);  // always recomputes the projection
    const Camera* currentCamera() const { return camera; }
    void setViewport(const float* rect);   // recomputes when the pointer differs
    // 2D drawing over rect: the GL viewport covers it, the projection is the
    // identity and the model-view the flip alone, so a vertex (x, y, 0) lands
    // at clip coordinates (x, -y). rect becomes the current viewport, and the
    // next setViewport recomputes the perspective even for the same pointer.
    void setScreenView(const float* rect);
    const float* currentViewport() const { return viewport; }  // null before the first
    // A negative start or end takes the camera's near or far plane. When both
    // are above 0 they also become the fog range.
    void setDepthRange(float start, float end);
    Vec2 getProjectionScale() const { return {scaleX, scaleY}; }
    const FrustumBox& getFrustumBox() const { return frustumBox; }
    // The pixels of the viewport that the screen rectangle around box, placed
    // by modelView, covers: all of them when a corner lies nearer than the
    // near plane, none without a viewport. Reads the box's corners.
    float screenPixels(const BoundingBox& box, const Matrix4x3& modelView) const;
    // The eye-space point's place across the viewport, -1..1, y down.
    Vec2 projectPoint(const Vector3& p) const;
    // Reads the depth of the viewport's pixels for isPointVisible; false or
    // no viewport forgets the copy.
    void captureDepth(bool enable);
    // Whether the eye-space point lies in the view and in front of the depth
    // drawn (or captured) at its pixel.
    bool isPointVisible(const Vector3& p) const;
    bool isDepthCaptured() const { return depthCaptured; }

    // --- Vertex buffers -----------------------------------------------------
    // Creates a buffer of count vertices from the arrays given (usage 0
    // static, 1 dynamic) and returns its index: a released one's, else the
    // list grows.
    // -1, logged, for a negative count or arrays too large for one buffer;
    // callers treat -1 as no buffer and skip drawing.
    int createVertexBuffer(int usage, int count, const VertexArrays& arrays);
    // Copies new contents into the buffer's arrays. False for an index that
    // names no buffer.
    bool updateVertexBuffer(int index, int count, const VertexArrays& arrays);
    // Makes the buffer current and points the GL arrays at it, unless it is
    // current already, in the same way, and unchanged. With positionsOnly
    // every other array is off (for drawing depth alone: the driver then sees
    // one set of arrays whatever the mesh carries). False for an index that
    // names no buffer.
    bool useVertexBuffer(int index, bool positionsOnly = false);
    // Frees the buffer (its owner goes while the context stays, as when a
    // show is reloaded); its index may be handed out again. An index that
    // names no buffer is ignored.
    void releaseVertexBuffer(int index);
    int vertexBufferCount() const { return static_cast<int>(vertexBuffers.size()); }
    const VertexBuffer* vertexBuffer(int index) const;  // null for an invalid index
    int currentVertexBufferIndex() const { return currentVertexBuffer; }

    // --- Texture registry ---------------------------------------------------
    // The uploaded textures of this context, kept here for the texture
    // managers made with it, which register and share through it directly.
    TextureRegistry& textureRegistry() { return textures; }
    const TextureRegistry& textureRegistry() const { return textures; }

    // --- Texture stages (units 0 to 3) --------------------------------------
    void selectTextureUnit(int u) { stages.selectUnit(u); }
    // Unit u samples texture (a GL texture name, 0 for none) with placement
    // (null for none); nothing happens when texture is the unit's already.
    void bindTexture(int u, const TexturePlacement* placement, unsigned texture) {
        stages.bindTexture(u, placement, texture);
    }
    void applyPlacement(int u, const TexturePlacement* placement) { stages.applyPlacement(u, placement); }
    // 0 none, 1 sphere map, 2 cube reflection (1 without cube maps).
    void setTexgen(int u, int mode) { stages.setTexgen(u, mode); }
    // For the active unit u; null means identity. Loaded only when it differs.
    void setTextureMatrix(int u, const Matrix4x3* matrix) { stages.setTextureMatrix(u, matrix); }
    const TextureStages& textureStages() const { return stages; }

    // --- Lights and material (RenderContext_surface.cpp) ---------------------
    // The ambient colour: the light's ambientOut, or (0, 0, 0, 1) for none.
    void setAmbient(const Light* light);
    // The light takes the first free GL light; weak (intensity below 0.01)
    // and ambient lights, a light already on and lights beyond the last GL
    // light are skipped. Positions are in view space: load the view-to-eye
    // conversion alone as model-view matrix first.
    void enableLight(const Light& light);
    void disableLight(const Light& light);
    void disableAllLights();
    const LightSlots& lights() const { return lightSlots; }
    // The OpenGL material (diffuse alpha times alpha) and its combiner
    // program; null for none. Sent again only when the material, alpha or
    // face choice changed, or on every call while the material is animated.
    void setMaterial(const Material* material, float alpha);
    const Material* currentMaterial() const { return materialSent; }

    // --- Combiner programs (RenderContext_surface.cpp) -----------------------
    // Builds the combiner program of material; its index is the material's
    // render id (Material::setRenderId).
    int createProgram(const Material& material);
    // Frees the program of a material that goes while the context stays;
    // its index may be handed out again. Other indices are ignored.
    void releaseProgram(int index);
    // Binds program index; -1 switches the vendor pipelines off. Nothing
    // happens when index is selected already. An index outside the list
    // counts as -1.
    void selectProgram(int index);
    int selectedProgram() const { return programSelected; }
    int programCount() const { return static_cast<int>(programs.size()); }
    const CombinerProgram* program(int index) const;

    // --- Statistics ---------------------------------------------------------
    // State-setter calls that reached GL and calls the cache filtered out.
    struct StateCounters {
        long issued = 0;
        long skipped = 0;
    };
    const StateCounters& stateCounters() const { return counters; }

private:
    struct ExtensionRow;

    // Extension detection and the initial state (RenderContext_extensions.cpp).
    void detectExtensions();
    bool onMultitexture();
    bool onAnisotropicFilter();
    void chooseAnisotropy();
    bool onTextureCompression();
    bool onRegisterCombiners();
    bool onFragmentShader();
    bool onVertexArrayRange();
    bool onVertexShader();
    void allocateRangeMemory();
    VertexStorage chooseVertexBufferMode(size_t bytes) const;
    void setInitialState();
    void writeCapabilityReport() const;
    // Texture stages, lights and programs at construction (RenderContext_surface.cpp).
    void initialiseSurfaceState();
    CombinerProgram* selectedProgramObject();

    void recomputeProjection();
    void applyViewport(const float* rect);
    float depthAt(int x, int y) const;

    // 0 scene, 1 geometry, 2 black with alpha 0, other black with alpha 1.
    void selectFogColour(int which, int force);
    uint32_t fogColourWord(int which) const;
    bool recordChange(bool changed) {
        ++(changed ? counters.issued : counters.skipped);
        return changed;
    }

    RenderOptions renderOptions;
    float anisotropyLevel = 1.0f;

    // Capabilities.
    GlCapabilities caps;
    const char* extensionString = nullptr;

    // Screen.
    int screenWidth;
    int screenHeight;
    int stencil;
    float aspectRatio;

    // View.
    FrustumBox frustumBox;
    bool depthCaptured = false;
    std::unique_ptr<float[]> depthCopy;  // width x height, row 0 at the bottom; null when it could not be had
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float projectionNear = 1.0f;  // the near plane the projection was built with
    const float* viewport = nullptr;
    bool screenView = false;  // the projection is setScreenView's identity
    const Camera* camera = nullptr;
    float depthRangeStart = -1.0f;  // fog range and the depth limits of the frustum box
    float depthRangeEnd = -1.0f;
    int polygonModeCache = 0;
    bool reportedViewClamp = false;
    const Matrix4x3* modelViewCache[2] = {nullptr, nullptr};
    bool modelViewLoaded[2] = {false, false};

    // Fog cache; 0 until the first mode is set.
    FogMode fogModeCache = static_cast<FogMode>(0);
    float fogStartSent = -1.0f;
    float fogEndSent = -1.0f;
    uint32_t sceneFogColour = 0;
    uint32_t geometryFogColour = 0;
    int fogSelected = 0;
    uint32_t fogColourSent = 0;  // the packed colour GL holds for the selected scene or geometry colour
    int fogLastOrdinary = 0;

    // State cache; 0 until the first mode is set.
    LightingMode lightingCache = static_cast<LightingMode>(0);
    DepthMode depthModeCache = static_cast<DepthMode>(0);
    WriteMode depthWriteCache = static_cast<WriteMode>(0);
    WriteMode colourWriteCache = static_cast<WriteMode>(0);
    CullMode cullModeCache = static_cast<CullMode>(0);
    BlendMode blendModeCache = static_cast<BlendMode>(0);
    int blendFuncSent = 0;  // blend mode whose function GL holds (3 or 4), 0 unknown
    int pnLevelCache = -1;
    StencilTestMode stencilTestCache = static_cast<StencilTestMode>(0);
    StencilFunction stencilFuncCache = static_cast<StencilFunction>(0);
    int stencilRefCache = -1;
    int stencilMaskCache = -1;
    StencilOperation stencilOpCache[3] = {kStencilZero, kStencilZero, kStencilZero};
    StateCounters counters;

    // Vertex buffers, and the client state shared by all of them.
    std::vector<std::unique_ptr<VertexBuffer>> vertexBuffers;
    int currentVertexBuffer = -1;
    bool currentPositionsOnly = false;  // the current buffer's arrays are its positions alone
    std::vector<int> freeVertexBuffers;  // released indices, the last released first
    bool arraysLocked = false;  // compiled arrays are locked for the current buffer
    bool rangeEnabled = false;  // GL_VERTEX_ARRAY_RANGE_NV is on

    // Vertex-array-range memory, handed out front to back.
    unsigned char* rangeBase = nullptr;
    unsigned char* rangeNext = nullptr;
    unsigned char* rangeEnd = nullptr;

    TextureRegistry textures;

    // Texture stages, lights, material, combiner programs.
    TextureStages stages{caps, renderOptions.wireframe};
    LightSlots lightSlots;
    const Material* materialSent = nullptr;
    float materialAlphaSent = 0.0f;
    bool materialTwoSidedSent = false;
    std::vector<std::unique_ptr<CombinerProgram>> programs;
    int programSelected = -2;  // -2 before the first selection, -1 none
    std::vector<int> freePrograms;  // released indices, the last released first
};
