// Small helpers of the model converter: names the object file can hold and
// source matrices in the converted unit.
#pragma once

#include <assimp/matrix4x4.h>

#include <string>

// A name cut at its first zero byte and to the 127 bytes a FOB name holds.
inline std::string fobName(const std::string& name) {
    std::string s(name.c_str());
    if (s.size() > 127) s.resize(127);
    return s;
}

// m in a space scaled by s: only the translation changes.
inline aiMatrix4x4 scaled(aiMatrix4x4 m, float s) {
    m.a4 *= s;
    m.b4 *= s;
    m.c4 *= s;
    return m;
}
