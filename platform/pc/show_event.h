// What the demonstration and the machine report as the show goes on: a typed value, handed to
// the machine's observers as it happens. Observers on the programs' side make of it what they
// need (the event log's line, where the show stands, where a fast-forward stops).
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

struct ShowEvent {
  enum class Kind : uint8_t {
    Mode,         // text: the layout's name ("13h", "X400")
    Cue,          // number: the cue value the music set
    SceneBegin,   // text: the scene's operation ("runTunnelScene")
    SceneEnd,     // text: the scene's operation
    Print,        // text: what DOS printed, as written (CR LF and all)
    ReplayStart,
    ReplayStop,
    Key,          // number: the ASCII code the program took
    Exit,         // number: the code DOS function 4Ch was given
    Waiting,      // text: what the main flow waits for ("cue 5"); empty: nothing in particular
  };
  Kind kind;
  int number = 0;
  // Valid only during the call that hands the event over.
  std::string_view text;
};

}  // namespace platform
