// The GL the device is written against: desktop OpenGL 3.3 core through
// libepoxy, or OpenGL ES 3.0 in the browser build (WebGL 2). The few places
// where the two differ test CORVALE_GLES.
#pragma once

#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>
#define CORVALE_GLES 1
#else
#include <epoxy/gl.h>
#define CORVALE_GLES 0
#endif
