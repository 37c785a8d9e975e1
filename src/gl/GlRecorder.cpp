/*
 * Turns the process-wide GL table into a recorder for tests. Constructing a GlRecorder makes it
 * the active one and points every entry at a generated function that appends the call's name and
 * arguments to its log. A few entries instead answer from maps the test fills, hand out names from
 * one counter, or log the values behind a vector argument. While no recorder is active, every
 * function returns without logging. Destroying the recorder puts the stubs back.
 */
#include "gl/GlRecorder.h"

#include <cstdio>

// Read by every recording function; the most recently constructed recorder stays active until it
// is destroyed.
GlRecorder* GlRecorder::active = nullptr;

namespace {

// One recording function per GL function, generated from the list.
#define HV_GL_FUNCTION(ret, name, params, args)                                    \
    ret APIENTRY record_##name params {                                             \
        if (GlRecorder::active) GlRecorder::active->record(GlRecorder::format("gl" #name HV_GL_ARGS args)); \
        return static_cast<ret>(0);                                                             \
    }
// __VA_OPT__ adds the comma only when the function has arguments, so a call without any formats as
// format("glName") alone; static_cast<ret>(0) also compiles for void returns.
#define HV_GL_ARGS(...) __VA_OPT__(, ) __VA_ARGS__
#include "gl/GlFunctions.inl"
#undef HV_GL_FUNCTION

// GL_EXTENSIONS is answered from extensionString and other names from the strings map; a name the
// test did not set answers an empty string, as the stub does.
const GLubyte* APIENTRY answerGetString(GLenum name) {
    GlRecorder* r = GlRecorder::active;
    if (!r) return reinterpret_cast<const GLubyte*>("");
    r->record(GlRecorder::format("glGetString", name));
    if (name == GL_EXTENSIONS) return reinterpret_cast<const GLubyte*>(r->extensionString.c_str());
    auto it = r->strings.find(name);
    return reinterpret_cast<const GLubyte*>(it == r->strings.end() ? "" : it->second.c_str());
}

// A list set for pname wins over a single value and is copied whole, so the caller's array must
// hold as many elements as the test put in it; without either, 0 is written.
void APIENTRY answerGetIntegerv(GLenum pname, GLint* params) {
    GlRecorder* r = GlRecorder::active;
    if (!r || !params) return;
    r->record(GlRecorder::format("glGetIntegerv", pname));
    auto list = r->integerLists.find(pname);
    if (list != r->integerLists.end()) {
        for (size_t i = 0; i < list->second.size(); ++i) params[i] = list->second[i];
        return;
    }
    auto it = r->integers.find(pname);
    *params = it == r->integers.end() ? 0 : it->second;
}

void APIENTRY answerGetFloatv(GLenum pname, GLfloat* params) {
    GlRecorder* r = GlRecorder::active;
    if (!r || !params) return;
    r->record(GlRecorder::format("glGetFloatv", pname));
    auto it = r->floats.find(pname);
    *params = it == r->floats.end() ? 0.0f : it->second;
}

// Textures, display lists, object buffers and fragment shaders all draw from nextName. If nextName
// is 1, glGenLists(3) returns 1 and leaves 4, and a following glGenTextures(2) writes 4 and 5.
void APIENTRY answerGenTextures(GLsizei n, GLuint* textures) {
    GlRecorder* r = GlRecorder::active;
    if (!r) return;
    r->record(GlRecorder::format("glGenTextures", n));
    for (GLsizei i = 0; i < n; ++i) textures[i] = r->nextName++;
}

GLuint APIENTRY answerGenLists(GLsizei range) {
    GlRecorder* r = GlRecorder::active;
    if (!r) return 0;
    r->record(GlRecorder::format("glGenLists", range));
    GLuint first = r->nextName;
    r->nextName += static_cast<GLuint>(range);
    return first;
}

GLuint APIENTRY answerNewObjectBufferATI(GLsizei size, const GLvoid* pointer, GLenum usage) {
    GlRecorder* r = GlRecorder::active;
    if (!r) return 0;
    r->record(GlRecorder::format("glNewObjectBufferATI", size, pointer, usage));
    return r->nextName++;
}

// The call is logged before deciding. Each pending rangeMemoryFailures makes one call fail, and
// any size outside 1..rangeMemoryBytes fails as well. A granted block is kept in rangeMemory, and
// the caller gets its address.
void* APIENTRY answerAllocateMemoryNV(GLsizei size, GLfloat readFrequency, GLfloat writeFrequency,
                                      GLfloat priority) {
    GlRecorder* r = GlRecorder::active;
    if (!r) return nullptr;
    r->record(GlRecorder::format("glAllocateMemoryNV", size, readFrequency, writeFrequency, priority));
    if (r->rangeMemoryFailures > 0) {
        --r->rangeMemoryFailures;
        return nullptr;
    }
    if (size <= 0 || size > r->rangeMemoryBytes) return nullptr;
    r->rangeMemory.emplace_back(new unsigned char[static_cast<size_t>(size)]);
    return r->rangeMemory.back().get();
}

// Reports success while a recorder is active.
int APIENTRY answerSwapIntervalEXT(int interval) {
    GlRecorder* r = GlRecorder::active;
    if (!r) return 0;
    r->record(GlRecorder::format("glSwapIntervalEXT", interval));
    return 1;
}

GLuint APIENTRY answerGenFragmentShadersATI(GLuint range) {
    GlRecorder* r = GlRecorder::active;
    if (!r) return 0;
    r->record(GlRecorder::format("glGenFragmentShadersATI", range));
    GLuint first = r->nextName;
    r->nextName += range;
    return first;
}

// Calls with a vector argument record its values.
void recordVector(const char* name, GLenum a, const GLfloat* v, int count) {
    GlRecorder* r = GlRecorder::active;
    if (!r) return;
    // A null vector is logged as a pointer argument, "0", and is never read.
    if (!v) {
        r->record(GlRecorder::format(name, a, v));
        return;
    }
    // count values are read from v and logged in brackets after the leading arguments.
    r->record(GlRecorder::format(name, a, GlRecorder::Floats(v, count)));
}

void recordVector(const char* name, GLenum a, GLenum b, const GLfloat* v, int count) {
    GlRecorder* r = GlRecorder::active;
    if (!r) return;
    if (!v) {
        r->record(GlRecorder::format(name, a, b, v));
        return;
    }
    r->record(GlRecorder::format(name, a, b, GlRecorder::Floats(v, count)));
}

void APIENTRY recordLightfv(GLenum light, GLenum pname, const GLfloat* params) {
    // GL_SPOT_DIRECTION is logged with three values; every other light parameter with four.
    recordVector("glLightfv", light, pname, params, pname == GL_SPOT_DIRECTION ? 3 : 4);
}
void APIENTRY recordMaterialfv(GLenum face, GLenum pname, const GLfloat* params) {
    recordVector("glMaterialfv", face, pname, params, pname == GL_COLOR_INDEXES ? 3 : 4);
}
void APIENTRY recordLightModelfv(GLenum pname, const GLfloat* params) {
    recordVector("glLightModelfv", pname, params, 4);
}
void APIENTRY recordFogfv(GLenum pname, const GLfloat* params) {
    // Only GL_FOG_COLOR is logged with four values; other fog parameters with one.
    recordVector("glFogfv", pname, params, pname == GL_FOG_COLOR ? 4 : 1);
}
void APIENTRY recordLoadMatrixf(const GLfloat* m) {
    GlRecorder* r = GlRecorder::active;
    if (!r) return;
    // A matrix is logged as its 16 values; a null one as 0.
    r->record(m ? GlRecorder::format("glLoadMatrixf", GlRecorder::Floats(m, 16))
                : GlRecorder::format("glLoadMatrixf", m));
}
void APIENTRY recordCombinerParameterfvNV(GLenum pname, const GLfloat* params) {
    recordVector("glCombinerParameterfvNV", pname, params, 4);
}
void APIENTRY recordSetFragmentShaderConstantATI(GLuint dst, const GLfloat* value) {
    recordVector("glSetFragmentShaderConstantATI", dst, value, 4);
}

}  // namespace

// The generated recorders go in first and the special entries overwrite them afterwards; in the
// other order the overrides would be lost.
GlRecorder::GlRecorder() {
    active = this;
#define HV_GL_FUNCTION(ret, name, params, args) gl.name = record_##name;
#include "gl/GlFunctions.inl"
#undef HV_GL_FUNCTION
    gl.GetString = answerGetString;
    gl.GetIntegerv = answerGetIntegerv;
    gl.GetFloatv = answerGetFloatv;
    gl.GenTextures = answerGenTextures;
    gl.GenLists = answerGenLists;
    gl.NewObjectBufferATI = answerNewObjectBufferATI;
    gl.AllocateMemoryNV = answerAllocateMemoryNV;
    gl.SwapIntervalEXT = answerSwapIntervalEXT;
    gl.GenFragmentShadersATI = answerGenFragmentShadersATI;
    gl.Lightfv = recordLightfv;
    gl.Materialfv = recordMaterialfv;
    gl.LightModelfv = recordLightModelfv;
    gl.Fogfv = recordFogfv;
    gl.LoadMatrixf = recordLoadMatrixf;
    gl.CombinerParameterfvNV = recordCombinerParameterfvNV;
    gl.SetFragmentShaderConstantATI = recordSetFragmentShaderConstantATI;
}

// active is cleared only if it is still this recorder, so destroying an older recorder leaves a
// newer one active, yet the table returns to stubs in either case.
GlRecorder::~GlRecorder() {
    if (active == this) active = nullptr;
    loadGlStub();
}

// Matches the start of each logged call; a prefix longer than the call simply does not match.
std::vector<std::string> GlRecorder::callsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : log) {
        if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    }
    return out;
}

// Needs the whole formatted call, arguments included, to be equal.
bool GlRecorder::contains(const std::string& call) const {
    for (const std::string& c : log) {
        if (c == call) return true;
    }
    return false;
}

// The separator goes only between entries; an empty log gives an empty string.
std::string GlRecorder::joined(const char* separator) const {
    std::string out;
    for (size_t i = 0; i < log.size(); ++i) {
        if (i) out += separator;
        out += log[i];
    }
    return out;
}

void GlRecorder::appendArg(std::string& out, long long v) { out += std::to_string(v); }

// %g keeps six significant digits and drops trailing zeros, so 0.5 logs as 0.5 and 2.0 as 2.
void GlRecorder::appendArg(std::string& out, double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    out += buffer;
}

// Only whether a pointer is null is logged, so logs do not depend on addresses.
void GlRecorder::appendArg(std::string& out, const void* p) { out += p ? "ptr" : "0"; }

// Values {1, 0.5} log as [1, 0.5].
void GlRecorder::appendArg(std::string& out, const Floats& f) {
    out += '[';
    for (size_t i = 0; i < f.values.size(); ++i) {
        if (i) out += ", ";
        appendArg(out, static_cast<double>(f.values[i]));
    }
    out += ']';
}
