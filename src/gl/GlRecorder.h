// GlRecorder: fills the GL table with functions that append each call, with
// its arguments, to a log, and answer queries as a test sets them. Used to
// check call order and the paths of extensions the test machine's driver lacks.
// Integers print in decimal, floats with %g, pointers as "ptr" (or "0" when null).
// Calls that pass a vector of known length (light, material and light-model
// colours, fog parameters, matrix loads, combiner and shader constants) print its values as
// "[1, 0.5, 0, 1]"; GlRecorder::Floats{...} builds that argument for format.
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gl/GlApi.h"

class GlRecorder {
public:
    // Installs the recording table into `gl` and makes this the active recorder.
    GlRecorder();
    ~GlRecorder();  // restores the stub table

    void setExtensions(const std::string& extensions) { extensionString = extensions; }
    void setString(GLenum name, const std::string& value) { strings[name] = value; }
    void setInteger(GLenum pname, GLint value) { integers[pname] = value; }
    // An answer of several values (GL_COMPRESSED_TEXTURE_FORMATS ...).
    void setIntegers(GLenum pname, std::vector<GLint> values) { integerLists[pname] = std::move(values); }
    void setFloat(GLenum pname, GLfloat value) { floats[pname] = value; }
    // Range memory the recorded AllocateMemoryNV hands out: requests up to
    // `bytes` succeed after the first `failures` attempts fail.
    void setRangeMemory(int bytes, int failures = 0) {
        rangeMemoryBytes = bytes;
        rangeMemoryFailures = failures;
    }

    const std::vector<std::string>& calls() const { return log; }
    void clear() { log.clear(); }
    // Calls whose text starts with prefix ("glEnable(").
    std::vector<std::string> callsStartingWith(const std::string& prefix) const;
    bool contains(const std::string& call) const;
    std::string joined(const char* separator = "\n") const;

    // A vector argument as recorded: format("glLightfv", GL_LIGHT0, GL_DIFFUSE,
    // Floats{1, 1, 1, 1}) == "glLightfv(16384, 4609, [1, 1, 1, 1])".
    struct Floats {
        Floats(std::initializer_list<float> list) : values(list) {}
        Floats(const float* v, int count) : values(v, v + count) {}
        std::vector<float> values;
    };

    // The text a call is recorded as: format("glEnable", GL_FOG) == "glEnable(2912)".
    template <class... Args>
    static std::string format(const char* name, Args... args);

    static GlRecorder* active;

    // Internal: used by the generated recording functions.
    void record(std::string call) { log.push_back(std::move(call)); }
    static void appendArg(std::string& out, long long v);
    static void appendArg(std::string& out, double v);
    static void appendArg(std::string& out, const void* p);
    static void appendArg(std::string& out, const Floats& f);

    std::vector<std::string> log;
    std::string extensionString;
    std::map<GLenum, std::string> strings;
    std::map<GLenum, GLint> integers;
    std::map<GLenum, std::vector<GLint>> integerLists;
    std::map<GLenum, GLfloat> floats;
    GLuint nextName = 1;
    int rangeMemoryBytes = 0;
    int rangeMemoryFailures = 0;
    std::vector<std::unique_ptr<unsigned char[]>> rangeMemory;
};

namespace gl_recorder_detail {
template <class T>
void appendOne(std::string& out, T v) {
    if constexpr (std::is_same_v<T, GlRecorder::Floats>) GlRecorder::appendArg(out, v);
    else if constexpr (std::is_pointer_v<T>) GlRecorder::appendArg(out, static_cast<const void*>(v));
    else if constexpr (std::is_floating_point_v<T>) GlRecorder::appendArg(out, static_cast<double>(v));
    else GlRecorder::appendArg(out, static_cast<long long>(v));
}
}  // namespace gl_recorder_detail

template <class... Args>
std::string GlRecorder::format(const char* name, Args... args) {
    std::string out = name;
    out += '(';
    bool first = true;
    ((out += first ? "" : ", ", first = false, gl_recorder_detail::appendOne(out, args)), ...);
    out += ')';
    return out;
}
