// GL through libepoxy, opened when GL is first called. On Linux the programs are not linked
// against libepoxy: the library resolves thousands of its own symbols when it is loaded (its
// dispatch tables), which cost every start-up about as much as the game's first frame spends on
// its meshes, and a headless run never calls GL at all. Each GL function the engine calls is a
// pointer defined here, as libepoxy declares it; it starts at a forwarder that opens libepoxy on
// the first call and from then on calls through libepoxy's own pointer (which libepoxy points
// at the driver's function on its first call).
//
// GL is called only once a window has a GL context, which SDL makes from the system's GL
// library: a libepoxy that cannot be opened then ends the program with a message naming it.
//
// A program that calls a GL function missing here fails to link, naming epoxy_<function>: add
// it below.
#ifdef TS_EPOXY_LIBRARY

#include <dlfcn.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>

namespace {

void* Epoxy(const char* name) {
  static void* const lib = [] {
    void* h = ::dlopen(TS_EPOXY_LIBRARY, RTLD_LAZY | RTLD_LOCAL);
    if (!h) {
      const char* e = ::dlerror();
      std::fprintf(stderr, "OpenGL cannot be used: %s\n", e ? e : TS_EPOXY_LIBRARY);
      std::abort();
    }
    return h;
  }();
  void* p = ::dlsym(lib, name);
  if (!p) {
    std::fprintf(stderr, "OpenGL cannot be used: %s has no %s\n", TS_EPOXY_LIBRARY, name);
    std::abort();
  }
  return p;
}

// Calls through libepoxy's pointer named Name (its address is looked up once).
template <typename F>
struct Forward;
template <typename R, typename... A>
struct Forward<R (*)(A...)> {
  template <const char* Name>
  static R Call(A... a) {
    static auto* const pointer = static_cast<R (**)(A...)>(Epoxy(Name));
    return (*pointer)(a...);
  }
};

}  // namespace

extern "C" bool epoxy_is_desktop_gl(void) {
  static auto* const fn = reinterpret_cast<bool (*)(void)>(Epoxy("epoxy_is_desktop_gl"));
  return fn();
}

#define TS_GL(name)                                                                           \
  namespace {                                                                                 \
  constexpr char kName_##name[] = "epoxy_" #name;                                             \
  }                                                                                           \
  extern "C" {                                                                                \
  decltype(epoxy_##name) epoxy_##name = &Forward<decltype(epoxy_##name)>::Call<kName_##name>; \
  }

TS_GL(glActiveTexture)
TS_GL(glAttachShader)
TS_GL(glBindBuffer)
TS_GL(glBindFramebuffer)
TS_GL(glBindRenderbuffer)
TS_GL(glBindTexture)
TS_GL(glBindVertexArray)
TS_GL(glBlendFuncSeparate)
TS_GL(glBlitFramebuffer)
TS_GL(glBufferData)
TS_GL(glCheckFramebufferStatus)
TS_GL(glClear)
TS_GL(glClearColor)
TS_GL(glCompileShader)
TS_GL(glCreateProgram)
TS_GL(glCreateShader)
TS_GL(glCullFace)
TS_GL(glDeleteBuffers)
TS_GL(glDeleteFramebuffers)
TS_GL(glDeleteProgram)
TS_GL(glDeleteRenderbuffers)
TS_GL(glDeleteShader)
TS_GL(glDeleteTextures)
TS_GL(glDeleteVertexArrays)
TS_GL(glDepthFunc)
TS_GL(glDepthMask)
TS_GL(glDisable)
TS_GL(glDrawArrays)
TS_GL(glDrawBuffers)
TS_GL(glDrawElements)
TS_GL(glDrawElementsInstanced)
TS_GL(glEnable)
TS_GL(glEnableVertexAttribArray)
TS_GL(glFramebufferRenderbuffer)
TS_GL(glFramebufferTexture2D)
TS_GL(glFrontFace)
TS_GL(glGenBuffers)
TS_GL(glGenFramebuffers)
TS_GL(glGenRenderbuffers)
TS_GL(glGenTextures)
TS_GL(glGenVertexArrays)
TS_GL(glGetError)
TS_GL(glGetIntegerv)
TS_GL(glGetProgramInfoLog)
TS_GL(glGetProgramiv)
TS_GL(glGetShaderInfoLog)
TS_GL(glGetShaderiv)
TS_GL(glGetString)
TS_GL(glGetUniformLocation)
TS_GL(glLinkProgram)
TS_GL(glPixelStorei)
TS_GL(glPolygonOffset)
TS_GL(glReadBuffer)
TS_GL(glReadPixels)
TS_GL(glRenderbufferStorage)
TS_GL(glRenderbufferStorageMultisample)
TS_GL(glScissor)
TS_GL(glShaderSource)
TS_GL(glTexImage2D)
TS_GL(glTexParameteri)
TS_GL(glTexSubImage2D)
TS_GL(glUniform1f)
TS_GL(glUniform1i)
TS_GL(glUniform2f)
TS_GL(glUniform3fv)
TS_GL(glUniform4fv)
TS_GL(glUniformMatrix4fv)
TS_GL(glUseProgram)
TS_GL(glVertexAttribPointer)
TS_GL(glViewport)

#endif  // TS_EPOXY_LIBRARY
