/*
 * Checks how TransformNode builds its local and world matrices, binds AnimCurves to channels,
 * follows parents, takes a bind pose and applies constraints. Object-file vectors land in world
 * space with x and y negated, and every expected value here is written that way. Nodes sit in a
 * vector in table order with parents first, and curves are bound to them by index. runFrame drives
 * a frame by updating every node before applying any constraint. The randomised tests compare the
 * node's matrices with products built directly from Matrix4x3.
 */
#include "motion/TransformNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "support/LogCapture.h"

namespace {

// Each axis is checked on its own against an absolute tolerance, so a failure names the component
// that is off.
void expectVector(const Vector3& actual, const Vector3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// All twelve stored elements are compared, and a failure message names the index that differs.
void expectMatrix(const Matrix4x3& a, const Matrix4x3& b, float tolerance = 1e-5f) {
    for (int i = 0; i < 12; ++i) {
        EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element m" << i;
    }
}

// A straight line of two keys from (0, from) to (1, to): animates its owner.
AnimCurve line(int channel, float from, float to) {
    // The curve is sized for exactly the two keys added below, with linear interpolation on both
    // sides.
    AnimCurve c(2, channel, AnimCurve::kLinear, AnimCurve::kLinear);
    // The slope over one time unit is to - from, and the tangent angle is given in degrees. For
    // example, 0 to 10 gives atan(10), about 1.471 radians or 84.29 degrees.
    const float angle = std::atan(to - from) / kDegreesToRadians;
    c.addKey(0, from, angle, angle);
    c.addKey(1, to, angle, angle);
    // finish runs after all keys are added and before the curve is evaluated.
    c.finish();
    return c;
}

AnimCurve single(int channel, float value) {
    // A curve with a single key is the kind that OnlyCurvesWithSeveralKeysAnimate expects to stay
    // inert on its own.
    AnimCurve c(1, channel, 0, 0);
    c.addKey(0, value, 0, 0);
    c.finish();
    return c;
}

// A frame of the object update: nodes in table order (parents first), then constraints.
void runFrame(std::vector<TransformNode>& nodes, std::vector<AnimCurve>& curves, float time) {
    // A child reads its parent's world matrix, so the loop relies on table order putting parents
    // first to see this frame's values.
    for (TransformNode& n : nodes) {
        n.update(curves, nodes, time, false);
    }
    // Constraints run only after every node has updated, so each target already holds this frame's
    // unconstrained world matrix.
    for (TransformNode& n : nodes) {
        n.applyConstraints(nodes);
    }
}

}  // namespace

TEST(TransformNodeTest, CompositionFlipsObjectFileSpace) {
    const TransformNode moved("moved", TransformNode::kTransform, -1, {1, 2, 3});
    // x and y are negated and z is kept.
    expectVector(moved.worldTranslation(), {-1, -2, 3});

    const TransformNode turned("turned", TransformNode::kTransform, -1, {0, 0, 0}, {1, 1, 1}, {0, 90, 0});
    // The expected result is that a 90-degree y rotation turns +x into +z.
    expectVector(turned.local().rotateVector({1, 0, 0}), {0, 0, 1});

    // Scaling 2 about a scale pivot at object-file x = 1 keeps that point (world x -1) in place.
    TransformNode pivoted("pivoted", TransformNode::kTransform, -1, {0, 0, 0}, {2, 1, 1});
    pivoted.setScalePivot({1, 0, 0});
    expectVector(pivoted.world().transformPoint({-1, 0, 0}), {-1, 0, 0});
    // The origin lies 1 from the pivot, and doubling that distance puts it at -1 + 2 = 1.
    expectVector(pivoted.world().transformPoint({0, 0, 0}), {1, 0, 0});

    // Rotating 90 degrees about z around a rotate pivot at object-file (1, 0, 0) (world (-1, 0, 0)).
    TransformNode spun("spun", TransformNode::kTransform, -1, {0, 0, 0}, {1, 1, 1}, {0, 0, 90});
    spun.setRotatePivot({1, 0, 0});
    expectVector(spun.world().transformPoint({-1, 0, 0}), {-1, 0, 0});
    // The origin's offset from the pivot, (1, 0, 0), turns to (0, 1, 0), which gives -1 + 0 and 0
    // + 1.
    expectVector(spun.world().transformPoint({0, 0, 0}), {-1, 1, 0});
}

TEST(TransformNodeTest, CompositionMatchesPivotedProduct) {
    // T(-sp) S T(sp) T(-rp) R T(rp) T(t) with world-space vectors, for random values.
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
    const auto shift = [](const Vector3& v) {
        Matrix4x3 m = Matrix4x3::identity();
        m.setTranslation(v);
        return m;
    };
    for (int i = 0; i < 50; ++i) {
        const Vector3 t(u(rng), u(rng), u(rng)), s(u(rng), u(rng), u(rng)), r(angle(rng), angle(rng), angle(rng));
        const Vector3 o(angle(rng), angle(rng), angle(rng)), rp(u(rng), u(rng), u(rng)), sp(u(rng), u(rng), u(rng));
        // Only the transform node gets pivots. Its expected product has no orientation term,
        // although o is passed to it.
        TransformNode node("n", TransformNode::kTransform, -1, t, s, r, o);
        node.setRotatePivot(rp);
        node.setScalePivot(sp);
        // The joint gets the same values but no pivots. Its expected matrix puts the orientation
        // after the rotation.
        TransformNode joint("j", TransformNode::kJoint, -1, t, s, r, o);

        // Pivots and translation are given in object-file space, so the expected product mirrors
        // them before use.
        const auto world = [](const Vector3& v) { return Vector3(-v.x, -v.y, v.z); };
        Matrix4x3 scaling = Matrix4x3::identity();
        scaling.scaleColumns(s.x, s.y, s.z);
        Matrix4x3 rotating = Matrix4x3::identity();
        // Only the x angle is negated in the expected rotation. The y and z angles are used as
        // given.
        rotating.rotateEuler(-r.x * kDegreesToRadians, r.y * kDegreesToRadians, r.z * kDegreesToRadians);
        Matrix4x3 orienting = Matrix4x3::identity();
        orienting.rotateEuler(-o.x * kDegreesToRadians, o.y * kDegreesToRadians, o.z * kDegreesToRadians);
        const Matrix4x3 expected = shift(-world(sp)) * scaling * shift(world(sp)) * shift(-world(rp)) * rotating *
                                   shift(world(rp)) * shift(world(t));
        // The tolerance is looser than the default because values up to 3 pass through seven
        // chained float products.
        expectMatrix(node.local(), expected, 1e-4f);
        expectMatrix(joint.local(), scaling * rotating * orienting * shift(world(t)), 1e-4f);
    }
}

TEST(TransformNodeTest, JointChainAndBindPose) {
    std::vector<TransformNode> nodes;
    // Both joints have translation (1, 0, 0), and the child's is added under the root's, giving 2
    // before the mirror.
    nodes.emplace_back("root", TransformNode::kJoint, -1, Vector3(1, 0, 0));
    nodes.emplace_back("child", TransformNode::kJoint, 0, Vector3(1, 0, 0));
    std::vector<AnimCurve> curves;
    runFrame(nodes, curves, 0);
    expectVector(nodes[1].worldTranslation(), {-2, 0, 0});

    const int order[] = {0, 1};
    // order lists the nodes parents first.
    TransformNode::makeBindPose(nodes, order);
    Matrix4x3 view = Matrix4x3::identity();
    // A non-identity view lets the modelView check tell the view apart from the identity.
    view.translate(0, 0, 5);
    for (TransformNode& n : nodes) {
        n.prepareForView(view);
        // The pose the bind pose was taken in is expected to give an identity skin and a modelView
        // equal to the view.
        expectMatrix(n.skin(), Matrix4x3::identity());
        expectMatrix(n.modelView(), view);
    }
}

TEST(TransformNodeTest, OnlyCurvesWithSeveralKeysAnimate) {
    std::vector<AnimCurve> curves;
    curves.push_back(single(kChannelTranslateX, 5));
    curves.push_back(line(kChannelTranslateY, 0, 10));
    std::vector<TransformNode> nodes;
    nodes.emplace_back("static", TransformNode::kTransform, -1);
    nodes.back().bindCurve(kChannelTranslateX, 0, curves);
    runFrame(nodes, curves, 0.5f);
    // The node's only curve has one key, so it is not animated and the 5 is not applied.
    EXPECT_FALSE(nodes[0].isAnimated());
    expectVector(nodes[0].worldTranslation(), {0, 0, 0});

    // A moving curve on another channel makes the one-key curve apply too;
    // a curve bound to a channel the node does not own still animates it.
    nodes.emplace_back("moving", TransformNode::kTransform, -1);
    nodes.back().bindCurve(kChannelTranslateX, 0, curves);
    nodes.back().bindCurve(kChannelTranslateY, 1, curves);
    nodes.emplace_back("foreign", TransformNode::kTransform, -1);
    nodes.back().bindCurve(kChannelFocalLength, 1, curves);
    runFrame(nodes, curves, 0.5f);
    // Once the Y line curve moves the node, the one-key X curve applies too. That gives x 5 and y
    // 0 + 10 * 0.5 = 5, both negated.
    expectVector(nodes[1].worldTranslation(), {-5, -5, 0});
    // The focal-length channel belongs to no transform, yet a moving curve bound to it still marks
    // the node animated.
    EXPECT_TRUE(nodes[2].isAnimated());

    LogCapture log;
    nodes[0].bindCurve(kChannelTranslateZ, 2, curves);
    nodes[0].bindCurve(kChannelTranslateZ, -1, curves);
    // Index 2 is one past the end and -1 is below it. Each logs once, for a count of 2.
    EXPECT_EQ(log.count("outside the object's 2 curves"), 2);
}

TEST(TransformNodeTest, ChildrenFollowParentsEveryFrame) {
    std::vector<AnimCurve> curves;
    curves.push_back(line(kChannelTranslateX, 0, 10));
    std::vector<TransformNode> nodes;
    nodes.emplace_back("parent", TransformNode::kTransform, -1);
    nodes.emplace_back("child", TransformNode::kTransform, 0, Vector3(0, 1, 0));
    // An out-of-range parent index leaves the node at its own translation, like a root.
    nodes.emplace_back("orphan", TransformNode::kTransform, 7, Vector3(0, 0, 2));  // parent outside the table
    nodes[0].bindCurve(kChannelTranslateX, 0, curves);
    for (float t : {0.0f, 0.25f, 1.0f}) {
        runFrame(nodes, curves, t);
        // The child's y of -1 is its own mirrored translation, and x follows the parent's curve
        // value 10 * t.
        expectVector(nodes[1].worldTranslation(), {-10 * t, -1, 0}, 1e-4f);
        // The node keeps the time of its last update.
        EXPECT_EQ(nodes[1].time(), t);
    }
    expectVector(nodes[2].worldTranslation(), {0, 0, 2});
}

TEST(TransformNodeTest, PointConstraintLeavesChildrenUnconstrained) {
    std::vector<AnimCurve> curves;
    curves.push_back(line(kChannelTranslateZ, 0, 4));
    std::vector<TransformNode> nodes;
    nodes.emplace_back("target", TransformNode::kTransform, -1);
    nodes.emplace_back("follower", TransformNode::kTransform, -1, Vector3(3, 0, 0));
    nodes.emplace_back("child", TransformNode::kTransform, 1, Vector3(0, 1, 0));
    nodes[0].bindCurve(kChannelTranslateZ, 0, curves);
    // Room for one constraint must be allocated before addConstraint succeeds.
    nodes[1].allocateConstraints(1);
    EXPECT_TRUE(nodes[1].addConstraint(TransformNode::kPoint, 0));
    for (float t : {0.0f, 0.5f, 1.0f}) {
        runFrame(nodes, curves, t);
        expectVector(nodes[1].worldTranslation(), nodes[0].worldTranslation());
        // The child updated before constraints ran, so it sits under the follower's unconstrained
        // position, (-3, 0, 0) plus (0, -1, 0).
        expectVector(nodes[2].worldTranslation(), {-3, -1, 0});
    }
    LogCapture log;
    // With its single slot taken, a second constraint is refused and logged.
    EXPECT_FALSE(nodes[1].addConstraint(TransformNode::kPoint, 0));
    EXPECT_TRUE(log.contains("Constraint refused"));
}

TEST(TransformNodeTest, ConstraintsOnAStaticRootDoNotCompound) {
    std::vector<AnimCurve> curves;
    std::vector<TransformNode> nodes;
    nodes.emplace_back("target", TransformNode::kTransform, -1, Vector3(0, 0, 0), Vector3(2, 2, 2));
    nodes.emplace_back("scaled", TransformNode::kTransform, -1, Vector3(1, 0, 0));
    nodes[1].allocateConstraints(1);
    nodes[1].addConstraint(TransformNode::kScale, 0);
    // Three frames check that the target's scale is not applied again on top of the previous
    // result, which would give lengths 4 and then 8.
    for (int frame = 0; frame < 3; ++frame) {
        runFrame(nodes, curves, float(frame));
        expectVector(nodes[1].world().columnLengths(), {2, 2, 2});
        // Translation 1 becomes world -1, and scaling by 2 gives -2.
        expectVector(nodes[1].worldTranslation(), {-2, 0, 0});  // scale columns scales the translation too
    }
}

TEST(TransformNodeTest, OrientScaleAndAimConstraints) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> u(-5.0f, 5.0f);
    std::uniform_real_distribution<float> s(0.5f, 3.0f);
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
    for (int i = 0; i < 30; ++i) {
        std::vector<AnimCurve> curves;
        std::vector<TransformNode> nodes;
        const Vector3 targetScale(s(rng), s(rng), s(rng));
        nodes.emplace_back("target", TransformNode::kTransform, -1, Vector3(u(rng), u(rng), u(rng)), targetScale,
                           Vector3(angle(rng), angle(rng), angle(rng)));
        const float ownScale = s(rng);
        const Vector3 ownTranslation(u(rng), u(rng), u(rng));
        // The four nodes share translation and scale: orient, scale, aim, and a type value outside
        // those three.
        for (int type : {int(TransformNode::kOrient), int(TransformNode::kScale), int(TransformNode::kAim), 9}) {
            nodes.emplace_back("own", TransformNode::kTransform, -1, ownTranslation,
                               Vector3(ownScale, ownScale, ownScale), Vector3(angle(rng), angle(rng), angle(rng)));
            nodes.back().allocateConstraints(2);
            nodes.back().addConstraint(type, 0);
            // Allocating two slots lets this second constraint be added. Its target index 99 lies
            // outside the table.
            nodes.back().addConstraint(type, 99);  // a target outside the table changes nothing
        }
        // World matrices are saved before constraints run, to compare against afterwards.
        std::vector<Matrix4x3> unconstrained;
        for (TransformNode& n : nodes) {
            n.update(curves, nodes, 0, false);
            unconstrained.push_back(n.world());
        }
        for (TransformNode& n : nodes) {
            n.applyConstraints(nodes);
        }
        const Matrix4x3& target = nodes[0].world();
        // This is the own translation mirrored into world space, which the orient and aim
        // constraints keep.
        const Vector3 kept(-ownTranslation.x, -ownTranslation.y, ownTranslation.z);

        // orient: the target's rotation, own (uniform) scale and translation.
        const Matrix4x3& oriented = nodes[1].world();
        for (int e = 0; e < 9; ++e) {
            // e % 3 picks the column of element e. Dividing by that column's length strips the
            // target's scale, leaving the rotation to scale by ownScale.
            const float column = target.columnLengths().x * (e % 3 == 0) + target.columnLengths().y * (e % 3 == 1) +
                                 target.columnLengths().z * (e % 3 == 2);
            EXPECT_NEAR(oriented.m[e], ownScale * target.m[e] / column, 1e-4f);
        }
        expectVector(oriented.translation(), kept, 1e-5f);

        // scale: own rotation with the target's column lengths; translation scaled too.
        const Matrix4x3& scaled = nodes[2].world();
        expectVector(scaled.columnLengths(), target.columnLengths(), 1e-4f);
        const Vector3 ts = target.columnLengths();
        expectVector(scaled.translation(), {kept.x * ts.x, kept.y * ts.y, kept.z * ts.z}, 1e-4f);
        const float lengths[3] = {ts.x, ts.y, ts.z};
        for (int e = 0; e < 9; ++e) {
            // Removing the target's lengths on one side and ownScale on the other must leave the
            // same unit rotation as before the constraint.
            EXPECT_NEAR(scaled.m[e] / lengths[e % 3], unconstrained[2].m[e] / ownScale, 1e-4f);
        }

        // aim: local +z turns to (-dx, -dy, dz)/|d| with d = own - target position.
        const Matrix4x3& aimed = nodes[3].world();
        Vector3 d = kept - target.translation();
        d.normalise();
        // Normalising drops the own scale, so only the direction is compared.
        Vector3 axis = aimed.rotateVector({0, 0, 1});
        axis.normalise();
        expectVector(axis, {-d.x, -d.y, d.z}, 1e-4f);
        expectVector(aimed.columnLengths(), {ownScale, ownScale, ownScale}, 1e-4f);
        expectVector(aimed.translation(), kept, 1e-5f);

        // The unrecognised type must leave the matrix exactly as it was before constraints.
        expectMatrix(nodes[4].world(), unconstrained[4]);
    }
}
