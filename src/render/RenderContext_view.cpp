// View handling of the render context: model-view loading with the axis
// flip, viewport and projection from the camera and a screen rectangle, the
// frustum culling and flares read, and depth queries against what has been
// drawn.
//
// Projection: a perspective with the camera's vertical open angle and near
// plane n and a far plane fixed at F = 10000. A partial viewport shows a
// cut-out at the full-screen scale. Values a camera can carry that break the
// projection (an open angle of 0 or 180, a near plane of 0 or at the far
// plane) are held to [1, 179] degrees and [1e-4, 9999] where they are used.
//
// Depth: a window depth d in 0..1 lies at eye depth n F / (F - d (F - n)).
#include <algorithm>
#include <cmath>

#include "core/ErrorLog.h"
#include "motion/BoundingBox.h"
#include "motion/Camera.h"
#include "motion/Matrix4x3.h"
#include "render/RenderContext.h"
#include "gl/GlApi.h"

namespace {

// Used only inside recomputeProjection; the camera's own values are not changed.
constexpr float kMinOpenAngle = 1.0f;
constexpr float kMaxOpenAngle = 179.0f;
constexpr float kMinNear = 1e-4f;
constexpr float kMaxNear = 9999.0f;

}  // namespace

// Slot 1 is the second model-view stack, loaded only when vertex weighting was found; any other
// slot is ignored.
void RenderContext::setModelView(int slot, const Matrix4x3* matrix) {
    if (slot != 0 && slot != 1) return;
    if (slot == 1 && !caps.vertexWeighting) return;
    // The cache is keyed by pointer, so passing the same matrix again after changing it in place
    // does not reload it. forgetDrawnObjects clears the cache.
    if (modelViewLoaded[slot] && modelViewCache[slot] == matrix) return;
    modelViewLoaded[slot] = true;
    modelViewCache[slot] = matrix;
    // Negates y and z; a null matrix loads this flip on its own.
    float m[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    if (matrix) matrix->writeGlModelViewMatrix(m);
    // Leaves GL in the matrix mode of the chosen stack.
    gl.MatrixMode(slot == 0 ? GL_MODELVIEW : GL_MODELVIEW1_EXT);
    gl.LoadMatrixf(m);
}

void RenderContext::beginView(const Camera* viewCamera) {
    setCamera(viewCamera);
    const int mode = renderOptions.wireframe ? GL_LINE : GL_FILL;
    // The polygon mode is cached, so GL is called only when wireframe is switched.
    if (mode == polygonModeCache) return;
    polygonModeCache = mode;
    gl.PolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(mode));
}

// Clears the pointers so that stale ones are never matched by the pointer caches. With viewport
// null, recomputeProjection does nothing until setViewport is called.
void RenderContext::forgetDrawnObjects() {
    setMaterial(nullptr, 1.0f);
    camera = nullptr;
    viewport = nullptr;
    for (int slot = 0; slot < 2; ++slot) {
        modelViewLoaded[slot] = false;
        modelViewCache[slot] = nullptr;
    }
}

void RenderContext::setCamera(const Camera* viewCamera) {
    camera = viewCamera;
    recomputeProjection();
}

void RenderContext::setViewport(const float* rect) {
    // After setScreenView the projection is the identity, so even the same rectangle must be
    // recomputed.
    if (rect == viewport && !screenView) return;
    viewport = rect;
    recomputeProjection();
}

void RenderContext::setScreenView(const float* rect) {
    // Rejects a null rectangle and any rectangle whose width or height is zero, negative or NaN;
    // the negated comparisons catch NaN.
    if (!rect || !(rect[2] - rect[0] > 0.0f) || !(rect[3] - rect[1] > 0.0f)) return;
    viewport = rect;
    screenView = true;
    applyViewport(rect);
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadMatrixf(kIdentity);
    gl.MatrixMode(GL_MODELVIEW);
    setModelView(0, nullptr);
}

// rect holds screen fractions left, top, right, bottom. Example: an 800x600 screen with {0.25,
// 0.1, 0.75, 0.5} gives x 200, y 300, width 400, height 240.
void RenderContext::applyViewport(const float* rect) {
    // Rectangles are measured from the top of the screen, GL viewports from the bottom.
    const float w = static_cast<float>(screenWidth);
    const float h = static_cast<float>(screenHeight);
    gl.Viewport(static_cast<GLint>(w * rect[0]), static_cast<GLint>(h * (1.0f - rect[3])),
                static_cast<GLsizei>(w * (rect[2] - rect[0])), static_cast<GLsizei>(h * (rect[3] - rect[1])));
}

void RenderContext::setDepthRange(float start, float end) {
    if (camera) {
        // A negative bound means the camera's own plane. Without a camera, negative values are
        // kept as they are.
        if (start < 0.0f) start = camera->nearPlaneValue();
        if (end < 0.0f) end = camera->farPlaneValue();
    }
    if (start == depthRangeStart && end == depthRangeEnd) return;
    depthRangeStart = start;
    depthRangeEnd = end;
    // Fog follows the depth range only when both bounds are positive.
    if (start > 0.0f && end > 0.0f) setFogRange(start, end);
    recomputeProjection();
}

void RenderContext::recomputeProjection() {
    if (!camera || !viewport) return;
    const float dx = viewport[2] - viewport[0];
    const float dy = viewport[3] - viewport[1];
    const float angle = camera->openAngle();
    const float near = camera->nearPlaneValue();
    const float usedAngle = std::clamp(angle, kMinOpenAngle, kMaxOpenAngle);
    const float usedNear = std::clamp(near, kMinNear, kMaxNear);
    // The negated tests also treat NaN widths and heights as bad.
    const bool badRect = !(dx > 0.0f) || !(dy > 0.0f);
    // Warns once per context, since nothing here clears reportedViewClamp.
    if ((badRect || usedAngle != angle || usedNear != near) && !reportedViewClamp) {
        reportedViewClamp = true;
        logWarning(g_errorLog, "View out of range (open angle %g, near plane %g, viewport %g x %g); held to what works",
                   static_cast<double>(angle), static_cast<double>(near), static_cast<double>(dx),
                   static_cast<double>(dy));
    }
    // A bad rectangle leaves the viewport and projection as they were; a clamped angle or near
    // plane still proceeds with the clamped values.
    if (badRect) return;
    screenView = false;
    applyViewport(viewport);

    const float a = usedAngle * kHalfDegreesToRadians;
    const float f = std::cos(a) / std::sin(a);
    // Example: with F = 10000 and n = 1, depthScale = 20000/9999 ≈ 2.0002, so element 10 is ≈
    // -1.0002 and element 14 is ≈ -2.0002.
    const float depthScale = 2.0f * kFarPlane / (kFarPlane - usedNear);
    // Dividing by the viewport fraction keeps the scale of the full screen. Example: dx = 0.5
    // doubles scaleX.
    scaleX = f / (dx * aspectRatio);
    scaleY = f / dy;
    projectionNear = usedNear;
    float projection[16] = {};
    projection[0] = scaleX;
    projection[5] = scaleY;
    projection[10] = 1.0f - depthScale;
    // Column-major layout: this element puts -z into w, giving the perspective divide.
    projection[11] = -1.0f;
    projection[14] = -usedNear * depthScale;
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadMatrixf(projection);
    gl.MatrixMode(GL_MODELVIEW);

    // Bounds on the slopes x/z and y/z. A point is inside when |x/z| < 1/scaleX; the z bounds come
    // from the depth range, not from the near plane.
    frustumBox.xMin = -1.0f / scaleX;
    frustumBox.xMax = 1.0f / scaleX;
    frustumBox.yMin = -1.0f / scaleY;
    frustumBox.yMax = 1.0f / scaleY;
    frustumBox.zMin = depthRangeStart;
    frustumBox.zMax = depthRangeEnd;
}

RenderContext::Vec2 RenderContext::projectPoint(const Vector3& p) const {
    // Divides by p.z; callers keep p.z above frustumBox.zMin.
    return {scaleX * p.x / p.z, scaleY * p.y / p.z};
}

float RenderContext::screenPixels(const BoundingBox& box, const Matrix4x3& modelView) const {
    if (!viewport) return 0.0f;
    const float viewPixels = static_cast<float>(screenWidth) * (viewport[2] - viewport[0]) *
                             static_cast<float>(screenHeight) * (viewport[3] - viewport[1]);
    // The extremes start inverted so that the first corner sets all four.
    float left = 1.0f, right = -1.0f, bottom = 1.0f, top = -1.0f;
    for (int i = 0; i < BoundingBox::kCornerCount; ++i) {
        const Vector3 p = modelView.transformPoint(box.corner(i));
        // A corner at or behind zMin, or NaN, makes the box count as filling the whole viewport.
        if (!(p.z > frustumBox.zMin)) return viewPixels;
        const Vec2 q = projectPoint(p);
        left = std::min(left, q.x);
        right = std::max(right, q.x);
        bottom = std::min(bottom, q.y);
        top = std::max(top, q.y);
    }
    const float width = std::clamp(right, -1.0f, 1.0f) - std::clamp(left, -1.0f, 1.0f);
    const float height = std::clamp(top, -1.0f, 1.0f) - std::clamp(bottom, -1.0f, 1.0f);
    // The clamped span is at most 2 by 2, so the factor 0.25 turns full coverage into exactly
    // viewPixels.
    return width > 0.0f && height > 0.0f ? width * height * 0.25f * viewPixels : 0.0f;
}

void RenderContext::captureDepth(bool enable) {
    // Cleared first so that a skipped capture makes depthAt fall back to reading GL directly.
    depthCaptured = false;
    if (!enable || !viewport || !depthCopy) return;
    const float w = static_cast<float>(screenWidth);
    const float h = static_cast<float>(screenHeight);
    // The viewport rectangle converted to GL pixels, clipped to the screen.
    const int left = std::max(static_cast<int>(w * viewport[0]), 0);
    const int bottom = std::max(static_cast<int>(h * (1.0f - viewport[3])), 0);
    const int right = std::min(static_cast<int>(w * viewport[2]), screenWidth);
    const int top = std::min(static_cast<int>(h * (1.0f - viewport[1])), screenHeight);
    if (right <= left || top <= bottom) return;
    // Row length = screen width: pixel (x, y) lands at depthCopy[x + width * y].
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.PixelStorei(GL_PACK_ROW_LENGTH, screenWidth);
    gl.ReadPixels(left, bottom, right - left, top - bottom, GL_DEPTH_COMPONENT, GL_FLOAT,
                  depthCopy.get() + left + static_cast<size_t>(screenWidth) * static_cast<size_t>(bottom));
    // Restores the default row length so that other pixel reads are unaffected.
    gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    depthCaptured = true;
}

float RenderContext::depthAt(int x, int y) const {
    // With a capture, the copy is indexed at full screen stride; pixels outside the captured
    // rectangle return whatever the copy held before.
    if (depthCaptured) return depthCopy[static_cast<size_t>(x) + static_cast<size_t>(screenWidth) * static_cast<size_t>(y)];
    float d = 1.0f;
    // d starts at 1.0, the far depth, so a read that writes nothing counts as empty.
    gl.ReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
    return d;
}

bool RenderContext::isPointVisible(const Vector3& p) const {
    if (!camera || !viewport) return false;
    const float z = p.z;
    // The z test also rejects NaN, and it uses the depth range rather than the near plane.
    if (!(z > frustumBox.zMin && z < frustumBox.zMax)) return false;
    const float u = p.x / z;
    if (!(u > frustumBox.xMin && u < frustumBox.xMax)) return false;
    const float v = p.y / z;
    if (!(v > frustumBox.yMin && v < frustumBox.yMax)) return false;

    // Rounding at the frustum edges may give the pixel one past the last: held in the screen.
    const float w = static_cast<float>(screenWidth);
    const float h = static_cast<float>(screenHeight);
    const float dx = viewport[2] - viewport[0];
    const float dy = viewport[3] - viewport[1];
    // u * scaleX runs from -1 to 1 across the viewport. Example: on an 800-pixel screen with a
    // full-width viewport, u = 0 gives pixel 400.
    const int px = std::clamp(static_cast<int>(w * dx * (u * scaleX + 1.0f) * 0.5f + w * viewport[0]), 0,
                              screenWidth - 1);
    const int py = std::clamp(static_cast<int>(h * dy * (1.0f - v * scaleY) * 0.5f + h * (1.0f - viewport[3])), 0,
                              screenHeight - 1);
    const float d = depthAt(px, py);
    const float n = projectionNear;
    // Example: with n = 1, F = 10000 and d = 0.5, the drawn depth is 10000 / 5000.5 ≈ 2.0.
    const float drawnDepth = n * kFarPlane / (kFarPlane - d * (kFarPlane - n));
    // The point is visible when the surface already drawn at that pixel lies farther away than the
    // point itself.
    return drawnDepth > z;
}
