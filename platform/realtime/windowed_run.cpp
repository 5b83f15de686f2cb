/*
 * Opens no window and runs no program: returns 2 at once.
 */
#include "platform/launcher.h"
namespace platform {
int runWindowed(const LaunchOptions&, ProgramEntry) { return 2; }
}
