// tidepool: the launcher builds the emulated PC from the options and runs the program on it.
#include "app/launcher.h"
#include "shell/entry.h"

int main(int argc, char** argv) { return app::runLauncher(argc, argv, &startProgram); }
