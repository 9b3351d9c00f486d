// SDL, opened when first called. On Linux the programs are not linked against libSDL2: the
// library brings some 45 others at start-up (X11, Wayland, PulseAudio, ALSA, the sound file
// decoders, D-Bus, systemd...), which cost the start-up more than everything else the game
// loads, and a headless run never calls SDL at all. Each SDL function the engine calls is
// defined here instead; its first call opens the library and looks the function up there.
//
// Without the library every call fails the way SDL's own do when a subsystem cannot start:
// SDL_InitSubSystem and SDL_LoadObject fail, SDL_GetError tells why (SDL_getenv always reads the
// environment itself); the game then runs without a window or sound, as it does on a machine
// without a display or a sound device.
//
// A program that calls an SDL function missing here fails to link, naming it: add it below.
#ifdef TS_SDL_LIBRARY

#include <SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace {

struct Library {
  void* handle = nullptr;
  std::string error;  // why it could not be opened
};

const Library& Sdl() {
  static const Library lib = [] {
    Library l;
    l.handle = ::dlopen(TS_SDL_LIBRARY, RTLD_LAZY | RTLD_LOCAL);
    if (!l.handle) {
      const char* e = ::dlerror();
      l.error = std::string("SDL cannot be loaded: ") + (e ? e : TS_SDL_LIBRARY);
    }
    return l;
  }();
  return lib;
}

// Looks a function up in SDL itself (never in this program, whose definitions are these).
void* Find(const char* name) {
  const Library& lib = Sdl();
  return lib.handle ? ::dlsym(lib.handle, name) : nullptr;
}

}  // namespace

// One forwarding definition: SDL's signature (the compiler checks it against SDL's header), the
// argument list, and what the call gives when SDL cannot be had.
#define TS_SDL_FORWARD(ret, name, params, args, fallback)   \
  extern "C" ret SDLCALL name params {                      \
    using Fn = ret(SDLCALL*) params;                        \
    static const Fn fn = reinterpret_cast<Fn>(Find(#name)); \
    if (!fn) return fallback;                               \
    return fn args;                                         \
  }

extern "C" const char* SDLCALL SDL_GetError(void) {
  using Fn = const char*(SDLCALL*)(void);
  static const Fn fn = reinterpret_cast<Fn>(Find("SDL_GetError"));
  if (!fn) return Sdl().error.empty() ? "SDL_GetError is missing" : Sdl().error.c_str();
  return fn();
}

// Start and stop, hints, memory, environment, shared objects.
TS_SDL_FORWARD(int, SDL_InitSubSystem, (Uint32 flags), (flags), -1)
TS_SDL_FORWARD(void, SDL_QuitSubSystem, (Uint32 flags), (flags), void())
TS_SDL_FORWARD(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value),
               SDL_FALSE)
TS_SDL_FORWARD(void*, SDL_malloc, (size_t size), (size), nullptr)
TS_SDL_FORWARD(void, SDL_free, (void* mem), (mem), void())
// SDL's own reads the process's environment (the game never sets a variable through SDL), so
// asking whether there is a display does not open SDL for a run that then goes on headless.
extern "C" char* SDLCALL SDL_getenv(const char* name) {
  return std::getenv(name);
}
TS_SDL_FORWARD(void*, SDL_LoadObject, (const char* sofile), (sofile), nullptr)
TS_SDL_FORWARD(void*, SDL_LoadFunction, (void* handle, const char* name), (handle, name), nullptr)
TS_SDL_FORWARD(void, SDL_UnloadObject, (void* handle), (handle), void())

// Events and keys.
TS_SDL_FORWARD(int, SDL_PollEvent, (SDL_Event * event), (event), 0)
TS_SDL_FORWARD(int, SDL_PushEvent, (SDL_Event * event), (event), -1)
TS_SDL_FORWARD(void, SDL_SetEventFilter, (SDL_EventFilter filter, void* userdata),
               (filter, userdata), void())
TS_SDL_FORWARD(void, SDL_AddEventWatch, (SDL_EventFilter filter, void* userdata),
               (filter, userdata), void())
TS_SDL_FORWARD(void, SDL_DelEventWatch, (SDL_EventFilter filter, void* userdata),
               (filter, userdata), void())
TS_SDL_FORWARD(const char*, SDL_GetKeyName, (SDL_Keycode key), (key), "")

// The window and its GL context.
TS_SDL_FORWARD(SDL_Window*, SDL_CreateWindow,
               (const char* title, int x, int y, int w, int h, Uint32 flags),
               (title, x, y, w, h, flags), nullptr)
TS_SDL_FORWARD(void, SDL_DestroyWindow, (SDL_Window * window), (window), void())
TS_SDL_FORWARD(void, SDL_GetWindowSize, (SDL_Window * window, int* w, int* h), (window, w, h),
               void())
TS_SDL_FORWARD(int, SDL_GL_SetAttribute, (SDL_GLattr attr, int value), (attr, value), -1)
TS_SDL_FORWARD(SDL_GLContext, SDL_GL_CreateContext, (SDL_Window * window), (window), nullptr)
TS_SDL_FORWARD(void, SDL_GL_DeleteContext, (SDL_GLContext context), (context), void())
TS_SDL_FORWARD(int, SDL_GL_MakeCurrent, (SDL_Window * window, SDL_GLContext context),
               (window, context), -1)
TS_SDL_FORWARD(int, SDL_GL_SetSwapInterval, (int interval), (interval), -1)
TS_SDL_FORWARD(void, SDL_GL_SwapWindow, (SDL_Window * window), (window), void())
TS_SDL_FORWARD(void, SDL_GL_GetDrawableSize, (SDL_Window * window, int* w, int* h), (window, w, h),
               void())

// Sound: the clips' conversion to the device's format (the mixer is loaded on its own).
TS_SDL_FORWARD(int, SDL_BuildAudioCVT,
               (SDL_AudioCVT * cvt, SDL_AudioFormat src_format, Uint8 src_channels, int src_rate,
                SDL_AudioFormat dst_format, Uint8 dst_channels, int dst_rate),
               (cvt, src_format, src_channels, src_rate, dst_format, dst_channels, dst_rate), -1)
TS_SDL_FORWARD(int, SDL_ConvertAudio, (SDL_AudioCVT * cvt), (cvt), -1)

// Vibration.
TS_SDL_FORWARD(int, SDL_NumHaptics, (void), (), 0)
TS_SDL_FORWARD(SDL_Haptic*, SDL_HapticOpen, (int device_index), (device_index), nullptr)
TS_SDL_FORWARD(void, SDL_HapticClose, (SDL_Haptic * haptic), (haptic), void())
TS_SDL_FORWARD(int, SDL_HapticIndex, (SDL_Haptic * haptic), (haptic), -1)
TS_SDL_FORWARD(const char*, SDL_HapticName, (int device_index), (device_index), nullptr)
TS_SDL_FORWARD(int, SDL_HapticRumbleSupported, (SDL_Haptic * haptic), (haptic), -1)
TS_SDL_FORWARD(int, SDL_HapticRumbleInit, (SDL_Haptic * haptic), (haptic), -1)
TS_SDL_FORWARD(int, SDL_HapticRumblePlay, (SDL_Haptic * haptic, float strength, Uint32 length),
               (haptic, strength, length), -1)
TS_SDL_FORWARD(int, SDL_HapticRumbleStop, (SDL_Haptic * haptic), (haptic), -1)

#endif  // TS_SDL_LIBRARY
