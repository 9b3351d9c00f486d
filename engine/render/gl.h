#pragma once
// OpenGL for the renderer: libepoxy's loader on the desktop (GL 3.3 core, or GLES 3 where the
// context is one), WebGL 2 in the browser (GLES 3.0 without texture swizzles).
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

namespace engine::render {

// True for desktop GL; false for GLES and WebGL (the shaders then take the "300 es" header).
inline bool GlIsDesktop() {
#ifdef __EMSCRIPTEN__
  return false;
#else
  return epoxy_is_desktop_gl();
#endif
}

// WebGL 2 has no texture swizzles: single-channel textures are uploaded as RGBA there.
inline constexpr bool kGlHasSwizzle =
#ifdef __EMSCRIPTEN__
    false;
#else
    true;
#endif

}  // namespace engine::render
