// modrender renders files far more often than it plays to a device, and a render never calls
// SDL. Linking SDL would load it and the thirty-odd libraries it links at every start (about
// 6 ms, against a few tens for a whole render); so the program links these stand-ins for the
// SDL calls its sound device makes instead, and they load the library at the first call.
#include <SDL.h>
#include <dlfcn.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

constexpr const char* kLibrary = "libSDL2-2.0.so.0";

#define TIDEPOOL_SDL_CALLS(X)                                                                              \
  X(SDL_CloseAudioDevice) X(SDL_Delay) X(SDL_GetAudioDeviceName) X(SDL_GetAudioDriver) X(SDL_GetCurrentAudioDriver) \
  X(SDL_GetError) X(SDL_GetNumAudioDevices) X(SDL_GetNumAudioDrivers) X(SDL_InitSubSystem) X(SDL_OpenAudioDevice)   \
  X(SDL_PauseAudioDevice) X(SDL_QuitSubSystem) X(SDL_ResetHint) X(SDL_SetHint)

struct Library {
#define TIDEPOOL_SDL_POINTER(name) decltype(&::name) name = nullptr;
  TIDEPOOL_SDL_CALLS(TIDEPOOL_SDL_POINTER)
#undef TIDEPOOL_SDL_POINTER
  std::string error;  // why there is none
};

// All of the calls, or none of them and the reason.
Library load() {
  Library sdl;
  void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    sdl.error = why ? why : kLibrary;
    return sdl;
  }
  bool whole = true;
#define TIDEPOOL_SDL_RESOLVE(name)                                                  \
  sdl.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));              \
  if (!sdl.name && whole) whole = false, sdl.error = std::string(kLibrary) + " has no " #name;
  TIDEPOOL_SDL_CALLS(TIDEPOOL_SDL_RESOLVE)
#undef TIDEPOOL_SDL_RESOLVE
  if (!whole) {
    std::string error = sdl.error;
    sdl = Library{};
    sdl.error = error;
  }
  return sdl;  // the library stays loaded to the end: its audio thread may outlive any caller
}

const Library& sdl() {
  static const Library loaded = load();
  return loaded;
}

}  // namespace

// Without the library, SDL reports an error as it would for a missing driver, and nothing opens.
int SDL_InitSubSystem(Uint32 flags) { return sdl().SDL_InitSubSystem ? sdl().SDL_InitSubSystem(flags) : -1; }
void SDL_QuitSubSystem(Uint32 flags) {
  if (sdl().SDL_QuitSubSystem) sdl().SDL_QuitSubSystem(flags);
}
const char* SDL_GetError(void) { return sdl().SDL_GetError ? sdl().SDL_GetError() : sdl().error.c_str(); }
SDL_bool SDL_SetHint(const char* name, const char* value) {
  return sdl().SDL_SetHint ? sdl().SDL_SetHint(name, value) : SDL_FALSE;
}
SDL_bool SDL_ResetHint(const char* name) { return sdl().SDL_ResetHint ? sdl().SDL_ResetHint(name) : SDL_FALSE; }
int SDL_GetNumAudioDrivers(void) { return sdl().SDL_GetNumAudioDrivers ? sdl().SDL_GetNumAudioDrivers() : 0; }
const char* SDL_GetAudioDriver(int index) { return sdl().SDL_GetAudioDriver ? sdl().SDL_GetAudioDriver(index) : nullptr; }
const char* SDL_GetCurrentAudioDriver(void) {
  return sdl().SDL_GetCurrentAudioDriver ? sdl().SDL_GetCurrentAudioDriver() : nullptr;
}
int SDL_GetNumAudioDevices(int iscapture) {
  return sdl().SDL_GetNumAudioDevices ? sdl().SDL_GetNumAudioDevices(iscapture) : -1;
}
const char* SDL_GetAudioDeviceName(int index, int iscapture) {
  return sdl().SDL_GetAudioDeviceName ? sdl().SDL_GetAudioDeviceName(index, iscapture) : nullptr;
}
SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                      SDL_AudioSpec* obtained, int allowed_changes) {
  return sdl().SDL_OpenAudioDevice ? sdl().SDL_OpenAudioDevice(device, iscapture, desired, obtained, allowed_changes) : 0;
}
void SDL_PauseAudioDevice(SDL_AudioDeviceID dev, int pause_on) {
  if (sdl().SDL_PauseAudioDevice) sdl().SDL_PauseAudioDevice(dev, pause_on);
}
void SDL_CloseAudioDevice(SDL_AudioDeviceID dev) {
  if (sdl().SDL_CloseAudioDevice) sdl().SDL_CloseAudioDevice(dev);
}
void SDL_Delay(Uint32 ms) {
  if (sdl().SDL_Delay) sdl().SDL_Delay(ms);
  else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
