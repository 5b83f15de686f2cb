// The program's one way of failing: stop what the exit hook names, text mode, one of six fixed
// messages.
#pragma once

#include <cstdint>

enum class FatalMessage : uint8_t {
  memoryResize,     // "Error setting off memory for program.. code: "
  allocation,       // "Error allocating memory .. code: "
  deallocation,     // "Error de-allocating memory for program.. code: "
  dataFileOpen,     // CR LF "Bad or missing OBJECTS.DAT ! DosErrorCode: "
  dataFileRead,     // "ERROR encountered in file OBJECTS.DAT ! DosErrorCode: "
  module,           // "Something wrong with the GUS init/modfile !?!" (no code character)
};

// The text of a message with its code slot filled in ('0' plus the code), as printed.
const char* fatalText(FatalMessage message, uint16_t code);
// The character shown for an error code: '0' + code, so 10 shows ':' and 12 shows '<'.
char codeCharacter(uint16_t code);

// Runs the exit hook (a running replay stops there), sets text mode, prints the message and
// ends the program with exit code 1: a failure never reports success.
[[noreturn]] void fatalExit(FatalMessage message, uint16_t code);

// What must stop before the fatal message is shown: the replay installs its stop here when it
// starts and clears it (null) when it stops.
void setFatalExitHook(void (*hook)());

// Writes the interrupt controller's mask register (port 0x21): a set bit masks that line.
void setInterruptMask(uint8_t mask);
