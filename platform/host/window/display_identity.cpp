#include "platform/host/window/display_identity.h"

#include <SDL_syswm.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace platform {

namespace {

// X11 through the library SDL has loaded already (RTLD_NOLOAD): the program links no X
// library of its own, and a system without one never loads it.
bool xServerRendersDirectly(Display* display) {
  using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  auto query = x11 ? reinterpret_cast<QueryExtension>(dlsym(x11, "XQueryExtension")) : nullptr;
  bool direct = true;
  if (query) {
    direct = false;
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
      int opcode, event, error;
      if (query(display, extension, &opcode, &event, &error)) direct = true;
    }
  }
  if (x11) dlclose(x11);
  return direct;
}

// A GPU that Mesa renders on has a DRM render node; NVIDIA's own driver has its control device.
bool gpuDeviceOpenable() {
  if (access("/dev/nvidiactl", R_OK | W_OK) == 0) return true;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) == 0 && access(entry.path().c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

}  // namespace

void useDesktopIdentity(const char* desktopId) {
  setenv("SDL_VIDEO_X11_WMCLASS", desktopId, 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", desktopId, 0);
}

bool displayMayHaveGpu(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) return true;
  switch (info.subsystem) {
#if defined(SDL_VIDEO_DRIVER_X11)
    case SDL_SYSWM_X11:
      return xServerRendersDirectly(info.info.x11.display);
#endif
    case SDL_SYSWM_WAYLAND:
    case SDL_SYSWM_KMSDRM:
      return gpuDeviceOpenable();
    default:
      return true;
  }
}

}  // namespace platform
