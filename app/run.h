// One run of a program on the exact machine, built once for every program (headless, window,
// recording, the web page, modrender): the machine, the card fitted and its gain, the event
// log, the files the run writes (checked before it starts, completed after), the progress line,
// and the run's policy: signals, the time limit, long waits, the exit codes and their messages.
//
// A run is built, given its listeners and outputs, checked (ready), run to its end (run) or
// stopped (stop), and finished (finish). Pacing stays the caller's: set a pacer on the machine,
// leave it unpaced up to a point and hand over there (whenReached).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/event_log.h"
#include "app/progress.h"
#include "app/sound_hardware.h"
#include "app/start_point.h"
#include "platform/pc/machine.h"

namespace app {

// The programs' exit codes besides the one the program gives DOS.
constexpr int kExitFailure = 1;     // a fatal message, a file that failed
constexpr int kExitUsage = 2;       // a wrong command line
constexpr int kExitKeysRanOut = 3;  // a key wait with none of the scripted keys left
constexpr int kExitTimeLimit = 4;   // the emulated time limit
constexpr int kExitSignalBase = 128;  // + the signal that stopped the run

// A file the run writes besides the event log: checked before the run, completed after it.
class RunOutput {
 public:
  virtual ~RunOutput() = default;
  // Why the file cannot be written ("cannot write the sound file x.wav"); empty when it can.
  virtual std::string problem() const = 0;
  // Completes the file at the run's end; false once it has said on standard error what failed.
  virtual bool finish(platform::EmuTime end) = 0;
};

struct RunSettings {
  platform::MachineConfig machine;
  CardOptions card;
  std::string tracePath;              // the event log ("-": standard output); empty: none
  bool mirrorPrint = false;           // what the show prints goes to standard output as well
  platform::EmuTime timeLimit = 0;    // a run reaching it stops with kExitTimeLimit; 0: none
  platform::EmuTime endAt = 0;        // a run reaching it ends well there (--seconds); 0: none
  bool reportLongWaits = false;       // say when the show waits more than a minute for a cue
  bool quietWhenKeysRunOut = false;   // the caller says whether the keys running out matters
  bool progress = false;              // the progress line (on a terminal only)
};

class Run {
 public:
  // `live`: where the card's sound goes besides the outputs (a window's device, the page).
  explicit Run(const RunSettings& settings, platform::SoundSink* live = nullptr);
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  platform::Machine& machine() { return machine_; }
  SoundHardware& sound() { return sound_; }
  EventLog& log() { return log_; }
  Progress& progress() { return progress_; }

  // Before ready(): a file the run writes; its sound sink, if any, is fed by the card.
  void addOutput(RunOutput* output, platform::SoundSink* sound = nullptr);
  void addFrameListener(platform::FrameListener* listener) { machine_.addFrameListener(listener); }
  void onEvent(std::function<void(const platform::ShowEvent&)> observer) {
    machine_.addEventObserver(std::move(observer));
  }
  // Calls `then` once, when the show first reaches `point`: its scene beginning, its cue, the
  // start of its refresh, or the first refresh that begins at its position.
  void whenReached(const StartPoint& point, std::function<void()> then);

  // Checks the event log and every output; false after saying on standard error which one
  // cannot be written.
  bool ready();
  // Ends the run at the machine's next step with exit code `code`; the first request holds,
  // and a signal that has come holds over any other (an output failing as the stop unwinds).
  void stop(int code);
  // Switches the machine off at its next step, as closing a window does: the run gives 0 and
  // logs no exit (a seek starts a new run from here).
  void powerOff() { machine_.powerOff(); }
  // Runs `entry` to its end in the calling thread and gives the exit code: the one DOS was
  // given, kExitKeysRanOut, kExitTimeLimit, 128 + a signal, that of a stop, 0 after a power-off.
  int run(const std::function<void()>& entry);
  // After a run that ended with a message on the screen: keeps the screen refreshed until
  // `done()` holds, a scripted key is typed or the machine is switched off.
  void idleUntil(const std::function<bool()>& done);
  // When the program took its first key (the answer to the port question), from which the
  // show's positions count; -1 before it.
  platform::EmuTime answeredAt() const { return answeredAt_; }
  // How the run ended (after run()).
  bool keysRanOut() const { return keysRanOut_; }
  int stopSignal() const { return stopSignal_; }
  platform::EmuTime endAt() const { return settings_.endAt; }
  // Ends the run well at `t` (a start point has been reached: --seconds counts from there).
  void setEndAt(platform::EmuTime t) { settings_.endAt = t; }
  // Renders the sound to the end, completes the outputs and the log, saying on standard error
  // what failed and what stopped the run, and, after a signal, `leftBehind`: the state of the
  // files. Gives `code`, or 1 where it is 0 and a file failed.
  int finish(int code, const std::string& leftBehind = "the files written so far are complete");

  // A message on standard error: "<program>: <text>"; `lineOfItsOwn` leaves a line that the
  // show's text or the progress may have begun.
  void say(const std::string& text, bool lineOfItsOwn = false);
  // Says that the show waits for a key and none of the scripted keys is left.
  void keysHaveRunOut();

 private:
  class RefreshPoint;
  class PositionPoint;
  void watchStep(platform::EmuTime next);
  void mirror(const platform::ShowEvent& event);
  void follow(const platform::ShowEvent& event);
  std::string whereTheShowStands() const;

  RunSettings settings_;
  platform::Machine machine_;
  SoundHardware sound_;
  EventLog log_;
  Progress progress_;
  std::vector<RunOutput*> outputs_;
  std::vector<std::unique_ptr<platform::FrameListener>> points_;
  int stopCode_ = -1;
  int stopSignal_ = 0;
  bool keysRanOut_ = false;
  bool finished_ = false;
  bool stdoutNeedsNewline_ = false;

  // Where the show stands, for a run that stops making progress.
  std::string scene_;
  int lastCue_ = -1;
  platform::EmuTime answeredAt_ = -1;
  std::string waitingFor_;
  platform::EmuTime waitingSince_ = 0;
  bool longWaitReported_ = false;
};

// From here on SIGINT, SIGTERM and SIGHUP end a run at the machine's next step (exit 130, 143
// and 129), its files finished as at a normal end; SIGPIPE is ignored, so that an output whose
// reader has gone fails its writes and is reported like any other output that failed.
void stopRunsOnSignals();
// Whether SIGINT or SIGTERM has come (for a program waiting outside a run).
bool stopRequested();
// The signal that asked for the stop, 0 while none has come (safe from any thread).
int stopSignalPending();
// "SIGINT", "SIGTERM", "SIGHUP"; otherwise "signal N".
std::string signalName(int signal);

}  // namespace app
