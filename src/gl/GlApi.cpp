/*
 * Fills the process-wide table either with stubs or from the window system's lookup; each fill
 * expands the function list once, setting one entry per listed function.
 */
#include "gl/GlApi.h"

#include <cstring>

#include "core/ErrorLog.h"

namespace {

// Stub bodies: every call does nothing and answers 0 / empty.
template <class Ret, class... Args>
struct Stub {
    // Ret() value-initialises the result: zero for numbers, null for pointers.
    static Ret APIENTRY call(Args...) { return Ret(); }
};
template <class... Args>
struct Stub<void, Args...> {
    static void APIENTRY call(Args...) {}
};
// Takes the return and argument types from the entry's own pointer type, so one macro line fits
// every signature; the entry's value is not read.
template <class Ret, class... Args>
constexpr auto stubFor(Ret(APIENTRY*)(Args...)) {
    return &Stub<Ret, Args...>::call;
}

// Queries get their own stubs: an empty string rather than null, and 0 written to the first
// element of the caller's array.
const GLubyte* APIENTRY stubGetString(GLenum) { return reinterpret_cast<const GLubyte*>(""); }
void APIENTRY stubGetIntegerv(GLenum, GLint* params) { if (params) *params = 0; }
void APIENTRY stubGetFloatv(GLenum, GLfloat* params) { if (params) *params = 0; }

// The n > k test keeps a name that is only a suffix from counting as an extension function.
bool isExtensionFunction(const char* name) {
    size_t n = std::strlen(name);
    static const char* const kSuffixes[] = {"ARB", "EXT", "NV", "ATI", "SGIS", "SGIX"};
    for (const char* s : kSuffixes) {
        size_t k = std::strlen(s);
        if (n > k && std::strcmp(name + n - k, s) == 0) return true;
    }
    return false;
}

void fillStub(GlApi& table) {
#define HV_GL_FUNCTION(ret, name, params, args) table.name = stubFor(table.name);
#include "gl/GlFunctions.inl"
#undef HV_GL_FUNCTION
    table.GetString = stubGetString;
    table.GetIntegerv = stubGetIntegerv;
    table.GetFloatv = stubGetFloatv;
}

GlApi makeStubTable() {
    GlApi table{};
    fillStub(table);
    return table;
}

}  // namespace

// Starts as stubs, so GL calls before any context do nothing.
GlApi gl = makeStubTable();

bool loadGlNative(GlProcLookup lookup) {
    bool complete = true;
    // A missing core function gets the stub's entry, queries answering empty
    // as with no context at all.
    const GlApi stubs = makeStubTable();
// A missing extension function stays null. Only the first missing core function is logged, but
// each missing core function gets its stub and makes the result false.
#define HV_GL_FUNCTION(ret, name, params, args)                                                  \
    gl.name = reinterpret_cast<decltype(gl.name)>(lookup("gl" #name));                           \
    if (!gl.name && !isExtensionFunction(#name)) {                                               \
        if (complete) logError(g_errorLog, "OpenGL function gl%s is missing", #name);            \
        complete = false;                                                                        \
        gl.name = stubs.name;                                                                    \
    }
#include "gl/GlFunctions.inl"
#undef HV_GL_FUNCTION
    return complete;
}

void loadGlStub() { fillStub(gl); }
