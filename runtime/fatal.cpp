/*
 * Ends the program on a failure: fatalExit runs the exit hook, builds the message, returns to text
 * mode, prints and exits.
 */
#include "runtime/fatal.h"

#include <cstring>

#include "platform/pc/pc.h"

namespace {

struct MessageText {
  const char* text;
  bool hasCode;
};

// Indexed by the FatalMessage value, so both lists must keep the same order.
constexpr MessageText kMessages[] = {
    {"Error setting off memory for program.. code: ", true},
    {"Error allocating memory .. code: ", true},
    {"Error de-allocating memory for program.. code: ", true},
    {"\r\nBad or missing OBJECTS.DAT ! DosErrorCode: ", true},
    {"ERROR encountered in file OBJECTS.DAT ! DosErrorCode: ", true},
    {"Something wrong with the GUS init/modfile !?!", false},
};

constexpr uint8_t kTextMode = 0x03;

void (*gExitHook)() = nullptr;

// Room for the longest text, its code character and the '$' that ends a DOS string.
char gMessageBuffer[64];

}  // namespace

char codeCharacter(uint16_t code) { return char(uint8_t('0' + code)); }

const char* fatalText(FatalMessage message, uint16_t code) {
  const MessageText& m = kMessages[static_cast<int>(message)];
  std::size_t n = std::strlen(m.text);
  std::memcpy(gMessageBuffer, m.text, n);
  if (m.hasCode) gMessageBuffer[n++] = codeCharacter(code);
  gMessageBuffer[n] = '\0';
  // The buffer is shared: the next call overwrites the text returned here.
  return gMessageBuffer;
}

void setInterruptMask(uint8_t mask) { pc::out8(0x21, mask); }

void setFatalExitHook(void (*hook)()) { gExitHook = hook; }

void fatalExit(FatalMessage message, uint16_t code) {
  // Runs first, so that a replay gives back the timer interrupt before the program is gone.
  if (gExitHook) gExitHook();
  const char* text = fatalText(message, code);
  char dosString[sizeof gMessageBuffer + 1];
  std::size_t n = std::strlen(text);
  std::memcpy(dosString, text, n);
  // DOS prints up to the '$', so no message text may contain one.
  dosString[n] = '$';
  dosString[n + 1] = '\0';
  pc::biosSetVideoMode(kTextMode);
  pc::dosPrintString(dosString);
  // Mask 0 leaves all eight lines of this controller enabled.
  setInterruptMask(0);
  pc::dosExit(1);
}
