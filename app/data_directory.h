// Where the show's data files are, as a DOS emulator mounts a host folder as drive C:, and
// where the window's screenshots go.
#pragma once

#include <string>
#include <vector>

namespace app {

// The files the demonstration opens by bare name.
inline constexpr const char* kDataFiles[] = {"TIDEPOOL.MOD", "OBJECTS.DAT"};

// The size of the data file the show reads block by block. The show does not check it: a
// shorter file leaves the rest of its blocks as they were (black pictures), a longer one is
// read only this far.
inline constexpr long long kDataFileBytes = 194336;
inline constexpr const char* kDataFileName = "OBJECTS.DAT";

struct DataPlace {
  std::string path;
  std::vector<std::string> missing;  // the data files it lacks
};

struct DataDirectory {
  std::string path;                  // the DOS current directory
  bool requested = false;            // named by --data
  std::vector<DataPlace> looked;     // every directory tried, in order
  std::vector<std::string> missing;  // data files that `path` lacks
};

// The places to look, in order: `requested` (--data) alone when given; otherwise the current
// directory, the executable's directory and the installed data directory. The first that
// holds every data file wins: a folder with only some of them is passed over, since the show
// would stop on the first one it lacks. When none holds them all, the first place is used
// (so that the show's own fatal screen tells what is missing) and `missing` names the files.
DataDirectory findDataDirectory(const std::string& requested, const std::vector<std::string>& candidates);
DataDirectory findDataDirectory(const std::string& requested);

// The default candidates: ".", the directory of this executable, and the installed data
// directory (relative to the executable, so that any install prefix works, then the one
// configured at build time).
std::vector<std::string> defaultDataCandidates();

// Standard-error text for a DataDirectory with missing files, naming what each place lacks;
// empty when nothing is missing.
std::string describeMissing(const DataDirectory& data);

// What stands in the way of the run in `data` before anything is written. `refusal`: a --data
// folder that cannot be looked into, or a data file that is no regular file (a FIFO would hang
// the show); the run must not start. `warnings`: a data file that cannot be read (the show
// stops on its own fatal message), an OBJECTS.DAT of another size than the show reads.
struct DataCheck {
  std::string refusal;
  std::vector<std::string> warnings;
};
DataCheck checkDataDirectory(const DataDirectory& data);

// The XDG pictures folder, as `xdg-user-dir PICTURES` finds it: XDG_PICTURES_DIR in
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config when unset or relative), else ~/Pictures. `home`
// and `configHome` stand for $HOME and $XDG_CONFIG_HOME (empty: unset); empty without a home.
std::string picturesFolder(const std::string& home, const std::string& configHome);

// The folder for the window's screenshots: the current directory when it is writable and not
// $HOME, else the pictures folder (made if needed), else $HOME itself; empty when none of them
// can be written.
std::string screenshotFolder(const std::string& current, const std::string& home, const std::string& configHome);
std::string screenshotFolder();

}  // namespace app
