// The model converter's lights, cameras and animation curves.
#include <algorithm>
#include <cmath>

#include "tools/ConvertHelpers.h"
#include "tools/ModelConverter.h"

namespace {

// Degrees per radian; the importer's angles are in radians and are multiplied by this.
constexpr double kDegrees = 57.29577951308232;

// A local matrix at position whose -z axis points along forward and whose y
// axis leans towards up (the way the engine's lights and cameras look).
aiMatrix4x4 aimMatrix(const aiVector3D& position, aiVector3D forward, aiVector3D up) {
    // A zero forward has no direction to normalise, so it falls back to looking down -z.
    if (forward.SquareLength() == 0.0f) forward = aiVector3D(0, 0, -1);
    // Normalize() rescales forward in place and returns it, so z is the unit vector opposite the
    // view direction.
    const aiVector3D z = -forward.Normalize();
    // When up is nearly parallel to z, their cross product vanishes and x would be undefined.
    // World y is used instead, or world x when z itself is close to vertical (|z.y| >= 0.9).
    if ((up ^ z).SquareLength() < 1e-10f) up = std::fabs(z.y) < 0.9f ? aiVector3D(0, 1, 0) : aiVector3D(1, 0, 0);
    // x = up × z and y = z × x form a right-handed orthonormal basis. For example, forward
    // (0,0,-1) with up (0,1,0) gives z (0,0,1), x (1,0,0), y (0,1,0), the identity rotation.
    aiVector3D x = up ^ z;
    x.Normalize();
    const aiVector3D y = z ^ x;
    // The columns are the x, y and z axes, and the last column is the translation.
    aiMatrix4x4 m(x.x, y.x, z.x, position.x,  //
                  x.y, y.y, z.y, position.y,  //
                  x.z, y.z, z.z, position.z,  //
                  0, 0, 0, 1);
    // Round away what is only float noise, so a plain placement stays identity.
    for (unsigned r = 0; r < 3; ++r) {
        // The fourth column is included, so translation parts within 1e-6 of zero also snap to
        // exactly zero.
        for (unsigned c = 0; c < 4; ++c) {
            const float target = r == c ? 1.0f : 0.0f;
            if (std::fabs(m[r][c] - target) < 1e-6f) m[r][c] = target;
        }
    }
    return m;
}

// Maps an assimp pre- or post-state to the integer the curve stores: LINEAR gives 3, REPEAT gives
// 0, and every other behaviour, DEFAULT and CONSTANT included, gives 4.
int32_t infinityOf(aiAnimBehaviour behaviour) {
    switch (behaviour) {
        case aiAnimBehaviour_LINEAR: return 3;
        case aiAnimBehaviour_REPEAT: return 0;
        default: return 4;  // hold the end key
    }
}

// One curve with straight segments: each key's angles are the slopes of
// its neighbouring segments (the first and last key reuse their one segment).
FobCurve linearCurve(int32_t channel, int32_t pre, int32_t post, const std::vector<float>& times,
                     const std::vector<float>& values) {
    FobCurve curve;
    curve.channel = channel;
    curve.preInfinity = pre;
    curve.postInfinity = post;
    const size_t n = times.size();
    // One slope per gap between consecutive keys, and none for zero or one key. values must have
    // as many entries as times.
    std::vector<float> slope(n > 1 ? n - 1 : 0, 0.0f);
    for (size_t i = 0; i + 1 < n; ++i) {
        const double dt = double(times[i + 1]) - times[i];
        // The slope is the segment's angle in degrees: from (0,0) to (10,10) it is atan(1) = 45.
        // Equal or decreasing times give 0 rather than a division by zero.
        slope[i] = dt > 0 ? float(std::atan((double(values[i + 1]) - values[i]) / dt) * kDegrees) : 0.0f;
    }
    for (size_t i = 0; i < n; ++i) {
        // Key i takes segment i-1 as its in angle and segment i as its out angle, clamped at both
        // ends; a single key gets flat 0 angles.
        const float in = slope.empty() ? 0.0f : slope[i > 0 ? i - 1 : 0];
        const float out = slope.empty() ? 0.0f : slope[i < slope.size() ? i : slope.size() - 1];
        curve.keys.push_back({times[i], values[i], in, out});
    }
    return curve;
}

}  // namespace

// Converts each directional, ambient, point or spot light into a FobLight, with an attachment node
// under the scene node of the same name. Lights of any other type are only counted, and the count
// goes to the report's dropped list.
void ModelConverter::addLights() {
    int area = 0;
    for (unsigned l = 0; l < scene.mNumLights; ++l) {
        const aiLight& light = *scene.mLights[l];
        FobLight out;
        switch (light.mType) {
            case aiLightSource_DIRECTIONAL: out.type = 0; break;
            case aiLightSource_AMBIENT: out.type = 1; break;
            case aiLightSource_POINT: out.type = 2; break;
            case aiLightSource_SPOT: out.type = 3; break;
            // continue skips the light completely: it gets no node and no entry.
            default: ++area; continue;
        }
        out.name = fobName(light.mName.C_Str());
        aiColor3D colour = light.mColorDiffuse;
        // An ambient light with a coloured diffuse uses that colour and sets ambientShade to 1;
        // with a black diffuse it takes mColorAmbient and leaves ambientShade unset.
        if (out.type == 1 && !colour.IsBlack()) out.ambientShade = 1.0f;
        if (out.type == 1 && colour.IsBlack()) colour = light.mColorAmbient;
        // Sources fold the intensity into the colour; the engine keeps it apart.
        const float intensity = std::max({colour.r, colour.g, colour.b});
        // Intensity is never below 1, so only colours with a channel above 1 are scaled down. (2,
        // 1, 0.5) becomes intensity 2 and colour (1, 0.5, 0.25); (0.5, 0.5, 0.5) stays as it is
        // with intensity 1; black never divides by zero.
        out.intensity = intensity > 1.0f ? intensity : 1.0f;
        out.colour = {colour.r / out.intensity, colour.g / out.intensity, colour.b / out.intensity};
        // For point and spot lights, quadratic attenuation wins over linear, and neither gives
        // decay 0; constant attenuation is not used.
        if (out.type >= 2) out.decay = light.mAttenuationQuadratic > 0 ? 2 : light.mAttenuationLinear > 0 ? 1 : 0;
        if (out.type == 3) {
            // The inner cone is capped at the outer. The cone angle is the inner cone in degrees,
            // and the penumbra is half the gap: inner 0.5 rad and outer 0.7 rad give about 28.6
            // and 5.7 degrees.
            const float inner = light.mAngleInnerCone < light.mAngleOuterCone ? light.mAngleInnerCone : light.mAngleOuterCone;
            out.coneAngle = float(inner * kDegrees);
            out.penumbra = float((light.mAngleOuterCone - inner) * kDegrees * 0.5);
        }
        auto host = nodeByName.find(light.mName.C_Str());
        // -1 when no scene node has the light's name; otherwise the FOB index recorded for that
        // node.
        const int hostIndex = host == nodeByName.end() ? -1 : nodes[host->second].index;
        // Only directional and spot lights use their direction; point and ambient lights aim down
        // -z, which gives the identity rotation.
        const aiVector3D forward = out.type == 0 || out.type == 3 ? light.mDirection : aiVector3D(0, 0, -1);
        out.node = attachmentNode(hostIndex, out.name + "_light",
                                  aimMatrix(light.mPosition * options.scale, forward, aiVector3D(0, 1, 0)));
        file->lights.push_back(out);
    }
    if (area) report->dropped.push_back(std::to_string(area) + " area lights (FOB has point, spot, directional and ambient)");
}

// Converts each scene camera into a FobCamera with a lens derived from its field of view, scaled
// clip planes and an attachment node; orthographic cameras are counted for the report.
void ModelConverter::addCameras() {
    int orthographic = 0;
    for (unsigned c = 0; c < scene.mNumCameras; ++c) {
        const aiCamera& camera = *scene.mCameras[c];
        FobCamera out;
        out.name = fobName(camera.mName.C_Str());
        // The importers give the whole horizontal angle; the engine's lens
        // gives the vertical one: focal length 18 / tan(vertical / 2).
        const double aspect = camera.mAspect > 0.0f ? camera.mAspect : 1.0;
        // The half angle is clamped above zero and just below 90 degrees (1.5706 rad), so its
        // tangent stays finite and the focal length never divides by zero.
        const double halfHorizontal = std::clamp(double(camera.mHorizontalFOV) * 0.5, 1e-4, 1.5706);
        const double halfVertical = std::atan(std::tan(halfHorizontal) / aspect);
        // For example, a 90 degree horizontal angle with aspect 16/9 gives tan(half vertical) =
        // 0.5625 and a focal length of 18 / 0.5625 = 32; with aspect 1 it gives 18.
        out.focalLength = float(18.0 / std::tan(halfVertical));
        out.nearPlane = camera.mClipPlaneNear * options.scale;
        out.farPlane = camera.mClipPlaneFar * options.scale;
        // Cameras with a positive mOrthographicWidth still get the perspective lens above; they
        // are only counted.
        orthographic += camera.mOrthographicWidth > 0.0f;
        auto host = nodeByName.find(camera.mName.C_Str());
        const int hostIndex = host == nodeByName.end() ? -1 : nodes[host->second].index;
        // Unlike a light, a camera aims with its own look-at and up vectors.
        out.node = attachmentNode(hostIndex, out.name + "_view",
                                  aimMatrix(camera.mPosition * options.scale, camera.mLookAt, camera.mUp));
        file->cameras.push_back(out);
    }
    if (orthographic) report->dropped.push_back(std::to_string(orthographic) + " orthographic cameras (written as perspective)");
}

// Picks one source animation: the given index, else the first one whose name matches, else the
// first one. Its node channels become curves. Returns false with problem set when the choice does
// not exist.
bool ModelConverter::addAnimation() {
    int chosen = 0;
    if (options.animationIndex >= 0) {
        chosen = options.animationIndex;
    } else if (!options.animationName.empty()) {
        chosen = -1;
        // Takes the first animation whose name matches; chosen stays -1 when none does.
        for (unsigned a = 0; a < scene.mNumAnimations && chosen < 0; ++a) {
            if (options.animationName == scene.mAnimations[a]->mName.C_Str()) chosen = int(a);
        }
    }
    const bool asked = options.animationIndex >= 0 || !options.animationName.empty();
    // With no animations and nothing asked for, the model is still and this succeeds; if one was
    // asked for, the range check below fails.
    if (scene.mNumAnimations == 0 && !asked) return true;
    // Catches both a name that was not found (-1) and an index past the end; the message repeats
    // the name when one was given, else the index.
    if (chosen < 0 || unsigned(chosen) >= scene.mNumAnimations) {
        problem = "the source has no animation " +
                  (options.animationName.empty() ? std::to_string(options.animationIndex) : options.animationName) +
                  " (it has " + std::to_string(scene.mNumAnimations) + ")";
        return false;
    }
    const aiAnimation& animation = *scene.mAnimations[chosen];
    // A source without a tick rate is read at 25 ticks per second.
    const double ticks = animation.mTicksPerSecond > 0.0 ? animation.mTicksPerSecond : 25.0;
    for (unsigned c = 0; c < animation.mNumChannels; ++c) {
        const aiNodeAnim& channel = *animation.mChannels[c];
        auto found = nodeByName.find(channel.mNodeName.C_Str());
        // Channels aimed at nodes missing from nodeByName are skipped without any report entry.
        if (found == nodeByName.end()) continue;
        addNodeCurves(channel, file->nodes[size_t(nodes[found->second].index)], ticks);
    }
    if (animation.mNumMeshChannels || animation.mNumMorphMeshChannels) {
        report->dropped.push_back(std::to_string(animation.mNumMeshChannels + animation.mNumMorphMeshChannels) +
                                  " mesh or morph animation channels (FOB animates nodes only)");
    }
    return true;
}

void ModelConverter::addNodeCurves(const aiNodeAnim& channel, FobNode& node, double ticksPerSecond) {
    const int32_t pre = infinityOf(channel.mPreState), post = infinityOf(channel.mPostState);
    // Converts tick times to frames: at 25 ticks per second and 30 frames per second, tick 50
    // becomes frame 60.
    const double toFrames = options.framesPerSecond / ticksPerSecond;
    std::vector<float> times;
    std::vector<float> values[3];
    // emit writes the three buffered axes as channels firstChannel to firstChannel + 2 and clears
    // the buffers, so each key group starts empty. Translation uses channels 0 to 2, rotation 3 to
    // 5, and scale 6 to 8.
    auto emit = [&](int32_t firstChannel) {
        for (int k = 0; k < 3; ++k) node.curves.push_back(linearCurve(firstChannel + k, pre, post, times, values[k]));
        report->curves += 3;
        times.clear();
        for (auto& v : values) v.clear();
    };
    // A key group with no keys writes no curves.
    if (channel.mNumPositionKeys > 0) {
        for (unsigned i = 0; i < channel.mNumPositionKeys; ++i) {
            const aiVectorKey& key = channel.mPositionKeys[i];
            times.push_back(float(key.mTime * toFrames));
            // Positions are multiplied by options.scale; the scale keys below are ratios and are
            // left unscaled.
            values[0].push_back(key.mValue.x * options.scale);
            values[1].push_back(key.mValue.y * options.scale);
            values[2].push_back(key.mValue.z * options.scale);
        }
        emit(0);
    }
    if (channel.mNumRotationKeys > 0) {
        Vector3 previous;
        for (unsigned i = 0; i < channel.mNumRotationKeys; ++i) {
            const aiQuatKey& key = channel.mRotationKeys[i];
            // Every rotation key after the first passes the previous key's angles to eulerDegrees;
            // the first passes null.
            previous = eulerDegrees(key.mValue.GetMatrix(), i > 0 ? &previous : nullptr);
            times.push_back(float(key.mTime * toFrames));
            values[0].push_back(previous.x);
            values[1].push_back(previous.y);
            values[2].push_back(previous.z);
        }
        emit(3);
    }
    if (channel.mNumScalingKeys > 0) {
        for (unsigned i = 0; i < channel.mNumScalingKeys; ++i) {
            const aiVectorKey& key = channel.mScalingKeys[i];
            times.push_back(float(key.mTime * toFrames));
            values[0].push_back(key.mValue.x);
            values[1].push_back(key.mValue.y);
            values[2].push_back(key.mValue.z);
        }
        emit(6);
    }
}
