// GlApi: the one table of GL entry points. Every GL call of the engine goes
// through the process-wide table `gl` (gl.Clear(...)). Three fillings:
// native (from the window system's procedure lookup, at context creation),
// recording (GlRecorder: each call appended to a log tests read; queries
// answered as a test sets them) and stub (no-ops with canned answers).
// Main thread only, like the context it belongs to.
#pragma once

#define GL_GLEXT_PROTOTYPES 0
#include <GL/gl.h>
#include <GL/glext.h>

#ifndef APIENTRY
#define APIENTRY
#endif

struct GlApi {
#define HV_GL_FUNCTION(ret, name, params, args) ret(APIENTRY* name) params;
#include "gl/GlFunctions.inl"
#undef HV_GL_FUNCTION
};

extern GlApi gl;

using GlProcLookup = void* (*)(const char* name);

// Fills the table from lookup. Returns false (naming the first missing core
// function in the log) when a core 1.1 function is missing.
bool loadGlNative(GlProcLookup lookup);
// Fills the table with no-ops: drawing without a context does nothing.
void loadGlStub();
