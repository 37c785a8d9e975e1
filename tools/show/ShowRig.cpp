/*
 * Factory helpers that fill Fob records with the show's defaults (clip planes, shading, shadow
 * shade), plus curve builders. smooth turns sampled times and values into keys whose tangents are
 * slopes stored as angles in degrees. spin makes a two-key ramp that repeats with an offset.
 * flight samples a path and a look target, converts each sample to pitch and yaw with
 * lookRotation, and hands the five channels to smooth.
 */
#include "tools/show/ShowRig.h"

#include <cmath>

#include "motion/AnimCurve.h"

namespace {
constexpr float kDegrees = 57.2957795f;
}

FobNode ShowRig::node(const std::string& name, int parent, Vector3 translation, Vector3 rotation) {
    FobNode n;
    n.name = name;
    n.parent = parent;
    n.translation = translation;
    n.rotation = rotation;
    return n;
}

FobNode ShowRig::joint(const std::string& name, int parent, Vector3 translation) {
    FobNode n = node(name, parent, translation);
    n.kind = 1;
    return n;
}

FobMaterial ShowRig::material(const std::string& name, Vector3 colour, Vector3 ambient, float specular,
                              float power) {
    FobMaterial m;
    m.name = name;
    m.shading = 1;
    m.colour = colour;
    m.ambient = ambient;
    m.specular = {specular, specular, specular};
    m.specularPower = power;
    return m;
}

FobMaterial ShowRig::textured(const std::string& name, int texture, Vector3 ambient, float specular, float power) {
    FobMaterial m = material(name, {1, 1, 1}, ambient, specular, power);
    // The material's colour is white, so the single texture layer shows its own colours.
    m.layers = {{texture, 0}};
    return m;
}

FobCamera ShowRig::camera(const std::string& name, int node, float focalLength, Vector3 background) {
    FobCamera c;
    c.name = name;
    c.node = node;
    c.focalLength = focalLength;
    c.nearPlane = 0.3f;
    c.farPlane = 400.0f;
    c.background = background;
    return c;
}

FobLight ShowRig::light(const std::string& name, int node, int type, Vector3 colour, float intensity) {
    FobLight l;
    l.name = name;
    l.node = node;
    l.type = type;
    l.colour = colour;
    l.intensity = intensity;
    // Only lights of type 1 get an ambient shade of 1.
    l.ambientShade = type == 1 ? 1.0f : 0.0f;
    return l;
}

FobTexture ShowRig::texture(const std::string& file, int type) {
    FobTexture t;
    t.type = type;
    t.names = {file};
    return t;
}

FobCurve ShowRig::smooth(int channel, const std::vector<float>& times, const std::vector<float>& values, bool cycle) {
    FobCurve c;
    c.channel = channel;
    c.preInfinity = cycle ? 0 : 4;
    c.postInfinity = cycle ? 0 : 4;
    const size_t n = times.size();
    for (size_t i = 0; i < n; ++i) {
        // Neighbours, wrapping round a cycle; the ends of an open curve are flat.
        float slope = 0.0f;
        // The slope is a central difference. On a cycle, key 0 uses key n - 2 as its neighbour,
        // shifted back by span, because the last key repeats the first. For example, open times 0,
        // 1, 2 with values 0, 2, 2 give the middle key a slope of (2 − 0) / 2 = 1, or 45 degrees.
        if (n > 1 && (cycle || (i > 0 && i + 1 < n))) {
            const float span = times[n - 1] - times[0];
            const size_t before = i > 0 ? i - 1 : n - 2, after = i + 1 < n ? i + 1 : 1;
            const float t0 = i > 0 ? times[before] : times[before] - span;
            const float t1 = i + 1 < n ? times[after] : times[after] + span;
            slope = (values[after] - values[before]) / (t1 - t0);
        }
        // In and out tangents are the same angle, so the curve has no break at any key.
        const float angle = std::atan(slope) * kDegrees;
        c.keys.push_back({times[i], values[i], angle, angle});
    }
    return c;
}

FobCurve ShowRig::spin(int channel, float span, float step) {
    FobCurve c;
    c.channel = channel;
    c.preInfinity = 1;  // cycle with offset
    c.postInfinity = 1;
    // With span 4 and step 360, the angle is about 89.4 degrees. The cycle's offset adds step
    // every span, so the value keeps climbing.
    const float angle = std::atan2(step, span) * kDegrees;
    c.keys = {{0, 0, angle, angle}, {span, step, angle, angle}};
    return c;
}

Vector3 ShowRig::lookRotation(Vector3 d) {
    // Pitch about x first, then yaw about y, turn (0, 0, -1) into d.
    const float yaw = std::atan2(-d.x, -d.z) * kDegrees;
    const float pitch = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * kDegrees;
    return {pitch, yaw, 0};
}

std::vector<FobCurve> ShowRig::flight(const std::function<Vector3(float)>& path,
                                      const std::function<Vector3(float)>& target, float end, float step) {
    std::vector<float> times;
    std::vector<float> values[5];
    float previousYaw = 0.0f;
    // The 0.001 margin keeps end despite float drift; end 10 with step 0.5 gives 21 samples.
    for (float t = 0.0f; t <= end + 0.001f; t += step) {
        const Vector3 p = path(t);
        Vector3 r = lookRotation(target(t) - p);
        // Keep the yaw continuous, so the curve never turns the long way round.
        while (!times.empty() && r.y - previousYaw > 180.0f) r.y -= 360.0f;
        while (!times.empty() && r.y - previousYaw < -180.0f) r.y += 360.0f;
        previousYaw = r.y;
        times.push_back(t);
        const float v[5] = {p.x, p.y, p.z, r.x, r.y};
        for (int k = 0; k < 5; ++k) values[k].push_back(v[k]);
    }
    const int channels[5] = {kChannelTranslateX, kChannelTranslateY, kChannelTranslateZ, kChannelRotateX,
                             kChannelRotateY};
    std::vector<FobCurve> curves;
    // Open curves give flat ends, and z rotation is never keyed.
    for (int k = 0; k < 5; ++k) curves.push_back(smooth(channels[k], times, values[k], false));
    return curves;
}
