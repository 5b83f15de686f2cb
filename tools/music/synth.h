// Instruments synthesised into signed 8-bit samples: drums, bass, pads, leads and effects.
// Every sound starts and ends at silence; sustained sounds end in a loop that repeats seamlessly
// because every partial completes a whole number of cycles within it.
#pragma once

#include <map>
#include <string>

#include "tools/music/mod_file.h"

namespace music {

struct InstrumentSpec {
  std::string name;
  std::string kind;                      // kick, snare, clap, hat, crash, tom, riser, bass, pad, strings, lead, chip, pluck, bell
  int nativeNote = 24;                   // tracker note (0 = C-1) at which the sample plays at its own rate
  int rootPitch = 60;                    // musical pitch (60 = middle C) heard at the native note
  int volume = 64;                       // sample volume 0..64
  std::map<std::string, double> params;  // kind-specific shape parameters
};

// Playback rate in Hz of a tracker note at finetune 0.
double rateOfNote(int note);

// Builds the sample; throws std::runtime_error for an unknown kind or a sample that does not fit.
Sample synthesise(const InstrumentSpec& spec);

// The kinds synthesise() knows.
bool isKnownKind(const std::string& kind);

}  // namespace music
