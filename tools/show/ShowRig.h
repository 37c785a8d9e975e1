// ShowRig: the records the sample show's objects are made of - nodes,
// materials, lights, cameras and keyframe curves - with the defaults the
// show wants, and the curves of a camera (or light) that flies along a path
// while looking at a target. Curve times are animation frames (25 a second).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/FobWriter.h"

class ShowRig {
public:
    static FobNode node(const std::string& name, int parent, Vector3 translation, Vector3 rotation = {});
    static FobNode joint(const std::string& name, int parent, Vector3 translation);
    static FobMaterial material(const std::string& name, Vector3 colour, Vector3 ambient, float specular = 0.5f,
                                float power = 30.0f);
    static FobMaterial textured(const std::string& name, int texture, Vector3 ambient, float specular = 0.3f,
                                float power = 20.0f);
    static FobCamera camera(const std::string& name, int node, float focalLength, Vector3 background);
    static FobLight light(const std::string& name, int node, int type, Vector3 colour, float intensity);
    static FobTexture texture(const std::string& file, int type = 0);

    // A smooth curve through (times[i], values[i]) with tangents from the
    // neighbouring keys; cycling curves repeat with the span of the keys
    // (the last value should then equal the first).
    static FobCurve smooth(int channel, const std::vector<float>& times, const std::vector<float>& values,
                           bool cycle);
    // A curve rising by step every span frames, for ever.
    static FobCurve spin(int channel, float span, float step);

    // Rotation (x pitch, y yaw; degrees) that turns -z towards direction.
    static Vector3 lookRotation(Vector3 direction);
    // Curves on translation x, y, z and rotation x, y of a node that follows
    // path(t) and looks at target(t), sampled every step frames up to end.
    static std::vector<FobCurve> flight(const std::function<Vector3(float)>& path,
                                        const std::function<Vector3(float)>& target, float end, float step);
};
