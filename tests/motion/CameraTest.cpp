/*
 * Checks Camera: the conversion between opening angle and focal length, the packing of the
 * background colour into bytes, and its two kinds of view. A camera built with node index -1 owns
 * a node and flies by move and rotate along its own axes. A camera built with index 0 takes its
 * view from that node in the table passed to update, ignores fly calls, and keeps its last view
 * when the node is missing. Curves bound to lens channels change the lens only when the curve is
 * animated, and long names are cut to 255 characters for both the camera and its node.
 */
#include "motion/Camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// Compares component by component, each within the tolerance.
void expectVector(const Vector3& actual, const Vector3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Compares all 12 elements of the 4 × 3 matrix.
void expectMatrix(const Matrix4x3& a, const Matrix4x3& b, float tolerance) {
    for (int i = 0; i < 12; ++i) {
        EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element m" << i;
    }
}

}  // namespace

TEST(CameraTest, FocalLengthAndOpenAngle) {
    Camera camera("lens", -1, 1, 100);
    EXPECT_EQ(camera.openAngle(), 180.0f);  // focal length 0 after construction
    const struct {
        float angle, focal;
    } cases[] = {{90, 18}, {60, 18 * std::sqrt(3.0f)}, {120, 18 / std::sqrt(3.0f)}, {30, 18 / std::tan(0.2617994f)}};
    for (const auto& c : cases) {
        camera.setOpenAngle(c.angle);
        // The tolerance is relative to the focal length, since the 30° case is far larger than the
        // others.
        EXPECT_NEAR(camera.focalLengthValue(), c.focal, c.focal * 1e-5f) << c.angle;
        EXPECT_NEAR(camera.openAngle(), c.angle, 1e-3f) << c.angle;
    }
}

TEST(CameraTest, BackgroundColourBytes) {
    Camera camera("sky", -1, 1, 100);
    EXPECT_FALSE(camera.hasBackgroundColour());
    camera.setBackgroundColour(1, 0.5f, 0);
    EXPECT_TRUE(camera.hasBackgroundColour());
    // Red 1 becomes 0xFF in bits 16–23 and green 0.5 becomes 0x80, giving 0xFF8000.
    EXPECT_EQ(camera.backgroundColour(), 16744192u);
    // Out-of-range components are held to a byte instead of overflowing the conversion.
    camera.setBackgroundColour(3, -1, std::nanf(""));
    // 3 is held to 0xFF, while -1 and NaN both become 0.
    EXPECT_EQ(camera.backgroundColour(), 0xFF0000u);
}

TEST(CameraTest, FreeCameraFliesInItsOwnAxes) {
    Camera camera("spectatorcam", -1, 1, 100);
    ASSERT_NE(camera.ownNode(), nullptr);
    expectMatrix(camera.view(), Matrix4x3::identity(), 0);  // looks along world +z

    // Moving alone changes nothing; the step takes effect in update, called with empty curve and
    // node tables at time 0.
    camera.move(1, 0, 0);
    camera.update({}, {}, 0);
    expectVector(camera.position(), {1, 0, 0});
    // The view's translation is the negated position.
    expectVector(camera.view().translation(), {-1, 0, 0});

    // With any rotation, a step (dx, dy, dz) moves along the camera's right,
    // down and forward axes: the rows of the inverse view.
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> angle(-90.0f, 90.0f);
    std::uniform_real_distribution<float> step(-2.0f, 2.0f);
    for (int i = 0; i < 30; ++i) {
        camera.rotate(angle(rng), angle(rng), angle(rng));
        camera.update({}, {}, 0);
        Matrix4x3 axes = camera.view();
        // The inverted view maps camera axes to world axes, so rotateVector turns a step in camera
        // axes into the expected world displacement.
        axes.invert();
        const Vector3 before = camera.position();
        const Vector3 d(step(rng), step(rng), step(rng));
        camera.move(d.x, d.y, d.z);
        camera.update({}, {}, 0);
        expectVector(camera.position() - before, axes.rotateVector(d), 1e-4f);
    }
}

TEST(CameraTest, ObjectCameraLooksDownItsNodesNegativeZ) {
    std::vector<TransformNode> nodes;
    // A root node (parent -1) at (0,0,10), table index 0, which the camera below names.
    nodes.emplace_back("eye", TransformNode::kTransform, -1, Vector3(0, 0, 10));
    Camera camera("objectcam", 0, 1, 100);
    EXPECT_EQ(camera.ownNode(), nullptr);
    camera.update({}, nodes, 0);
    // The object-file point 5 units down the node's -z lies 5 units ahead; object-file +y is up (view -y).
    const auto toView = [&](const Vector3& objectFile) {
        return camera.view().transformPoint({-objectFile.x, -objectFile.y, objectFile.z});
    };
    expectVector(toView({0, 0, 5}), {0, 0, 5});
    // The object-file point (0,1,10) becomes (0,-1,10) in the lambda, which the view maps to
    // (0,-1,0): one unit up at the eye's own depth.
    expectVector(toView({0, 1, 10}), {0, -1, 0});
    expectVector(toView({1, 0, 10}), {1, 0, 0});
    expectVector(camera.position(), {0, 0, 10});

    // Fly operations leave an object camera alone.
    const Matrix4x3 before = camera.view();
    camera.move(1, 2, 3);
    camera.rotate(10, 20, 30);
    camera.update({}, nodes, 0);
    // Tolerance 0: the view must stay bit for bit the same.
    expectMatrix(camera.view(), before, 0);

    // Without the node table, or with its node outside it, the view stays as it was.
    camera.update({}, {}, 0);
    expectMatrix(camera.view(), before, 0);
    // Node index 3 lies outside the one-node table, so the view is never set and stays identity.
    Camera orphan("orphan", 3, 1, 100);
    orphan.update({}, nodes, 0);
    expectMatrix(orphan.view(), Matrix4x3::identity(), 0);
}

TEST(CameraTest, ObjectViewMatchesStepwiseForm) {
    // Copy W, negate its translation, negate column 1, half turn about y,
    // invert, negate column 1 again: the same matrix within float rounding.
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> u(-5.0f, 5.0f);
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
    for (int i = 0; i < 50; ++i) {
        std::vector<TransformNode> nodes;
        nodes.emplace_back("eye", TransformNode::kTransform, -1, Vector3(u(rng), u(rng), u(rng)), Vector3(1, 1, 1),
                           Vector3(angle(rng), angle(rng), angle(rng)));
        Camera camera("objectcam", 0, 1, 100);
        camera.update({}, nodes, 0);

        Matrix4x3 w = nodes[0].world();
        w.setTranslation(-w.translation());
        w.scaleColumns(1, -1, 1);
        Matrix4x3 halfTurn = Matrix4x3::identity();
        // A half turn of π about y.
        halfTurn.rotateEuler(0, 3.14159265f, 0);
        w.multiply(halfTurn);
        w.invert();
        w.scaleColumns(1, -1, 1);
        expectMatrix(camera.view(), w, 1e-4f);
    }
}

TEST(CameraTest, CurvesDriveTheLensOnlyWhenAnimated) {
    std::vector<AnimCurve> curves;
    // A single-key focal length curve; a single-key curve is not animated.
    curves.emplace_back(1, kChannelFocalLength, 0, 0);
    curves.back().addKey(0, 50, 0, 0);
    curves.emplace_back(2, kChannelFarPlane, 4, 4);
    curves.back().addKey(0, 100, 0, 0);
    curves.back().addKey(10, 300, 0, 0);
    for (AnimCurve& c : curves) {
        c.finish();
    }

    Camera still("still", -1, 1, 100);
    still.setFocalLength(35);
    // Binding a curve that is not animated leaves the camera not animated, so update keeps the
    // focal length at 35.
    still.bindCurve(kChannelFocalLength, 0, curves);
    EXPECT_FALSE(still.isAnimated());
    still.update(curves, {}, 5);
    EXPECT_EQ(still.focalLengthValue(), 35.0f);

    Camera moving("moving", -1, 1, 100);
    moving.bindCurve(kChannelFocalLength, 0, curves);
    moving.bindCurve(kChannelFarPlane, 1, curves);
    moving.bindCurve(kChannelTranslateX, 1, curves);  // not a camera channel: binds nothing more
    EXPECT_TRUE(moving.isAnimated());
    // At time 10 the far plane curve gives its last key, 300, and with the camera now animated the
    // focal curve gives 50.
    moving.update(curves, {}, 10);
    EXPECT_EQ(moving.focalLengthValue(), 50.0f);
    EXPECT_EQ(moving.farPlaneValue(), 300.0f);
    // Near stays at the constructor's 1, and no bound curve moves the position.
    EXPECT_EQ(moving.nearPlaneValue(), 1.0f);
    EXPECT_EQ(moving.time(), 10.0f);
    expectVector(moving.position(), {0, 0, 0});
}

TEST(CameraTest, LongNamesAreCut) {
    const std::string name(300, 'c');
    Camera camera(name.c_str(), -1, 1, 100);
    // The camera name is cut to its first 255 characters, and the node it owns takes the same cut
    // name.
    EXPECT_EQ(std::string(camera.name()), name.substr(0, 255));
    EXPECT_EQ(std::string(camera.ownNode()->name()), name.substr(0, 255));
}
