// Until the real-time machine exists, a window run says so.
#include <cstdio>

#include "platform/launcher.h"

namespace platform {

int runWindowed(const LaunchOptions&, ProgramEntry) {
  std::fprintf(stderr, "tidepool: the window is not built yet; use --headless\n");
  return 2;
}

}  // namespace platform
