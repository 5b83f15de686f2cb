/*
 * Chooses the folder the emulated DOS runs in, judges what is wrong with it, and picks a folder
 * for screenshots. findDataDirectory records what each place it tried lacks, and describeMissing
 * turns that record into one message. checkDataDirectory looks only at the files that are there,
 * so a missing file is left to describeMissing. The screenshot half stands apart: it weighs the
 * current folder against the pictures folder named in the desktop's user-dirs.dirs, testing each
 * by its access rights.
 */
#include "app/data_directory.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/run_files.h"
#include "platform/pc/dos.h"

#ifndef TIDEPOOL_DATA_FROM_BIN
#define TIDEPOOL_DATA_FROM_BIN "../share/games/tidepool"
#endif
#ifndef TIDEPOOL_DATA_DIR
#define TIDEPOOL_DATA_DIR "/usr/local/share/games/tidepool"
#endif

namespace app {

namespace fs = std::filesystem;
using platform::findDosName;

namespace {

std::vector<std::string> missingFiles(const std::string& directory) {
  std::vector<std::string> missing;
  for (const char* name : kDataFiles)
    if (findDosName(directory, name).empty()) missing.push_back(name);
  return missing;
}

std::string executableDirectory() {
  std::error_code ec;
  // /proc/self/exe is Linux's link to the running program, so this does not depend on how it was
  // started. If the link cannot be read the result is empty and the caller leaves the place out.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

}  // namespace

DataDirectory findDataDirectory(const std::string& requested, const std::vector<std::string>& candidates) {
  DataDirectory data;
  data.requested = !requested.empty();
  std::vector<std::string> places = data.requested ? std::vector<std::string>{requested} : candidates;
  for (const std::string& place : places) {
    if (place.empty()) continue;
    data.looked.push_back({place, missingFiles(place)});
    // Stopping here means that only the last entry of `looked` can be complete, which the choice
    // below rests on.
    if (data.looked.back().missing.empty()) break;
  }
  // Reached when every candidate was an empty string: `looked` must hold something, as front() and
  // back() are taken from it next.
  if (data.looked.empty()) data.looked.push_back({".", missingFiles(".")});
  const DataPlace& chosen = data.looked.back().missing.empty() ? data.looked.back() : data.looked.front();
  data.path = chosen.path;
  data.missing = chosen.missing;
  return data;
}

std::vector<std::string> defaultDataCandidates() {
  std::vector<std::string> places{"."};
  std::string exe = executableDirectory();
  if (!exe.empty()) {
    places.push_back(exe);
    std::error_code ec;
    // With the program in /usr/local/bin the default ../share/games/tidepool resolves to
    // /usr/local/share/games/tidepool, the same text as the default TIDEPOOL_DATA_DIR, so the
    // search below keeps it from being listed twice. weakly_canonical also accepts a path that
    // does not exist.
    fs::path installed = fs::weakly_canonical(fs::path(exe) / TIDEPOOL_DATA_FROM_BIN, ec);
    if (!ec) places.push_back(installed.string());
  }
  if (std::find(places.begin(), places.end(), TIDEPOOL_DATA_DIR) == places.end()) places.push_back(TIDEPOOL_DATA_DIR);
  return places;
}

DataDirectory findDataDirectory(const std::string& requested) {
  return findDataDirectory(requested, defaultDataCandidates());
}

std::string describeMissing(const DataDirectory& data) {
  if (data.missing.empty()) return {};
  auto listed = [](const std::vector<std::string>& words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (i) text += i + 1 == words.size() ? " and " : ", ";
      text += words[i];
    }
    return text;
  };
  if (data.requested) {
    return listed(data.missing) + (data.missing.size() == 1 ? " is" : " are") + " missing in " + data.path +
           " (the folder --data names)";
  }
  std::vector<std::string> all(std::begin(kDataFiles), std::end(kDataFiles));
  std::vector<std::string> places;
  for (const DataPlace& place : data.looked) {
    // "neither" fits because kDataFiles has two entries; a third would need other words here and
    // for "both" below.
    places.push_back(place.path + (place.missing.size() == all.size() ? " (neither)" : " (no " + listed(place.missing) + ")"));
  }
  return "no folder holds both " + listed(all) + "; looked in " + listed(places) + " (choose one with --data DIR)";
}

DataCheck checkDataDirectory(const DataDirectory& data) {
  DataCheck check;
  if (data.requested) {
    // Only a folder named by --data can refuse the run for its own state. Listing it and reaching
    // the files in it are separate permissions, hence R_OK and X_OK.
    std::error_code ec;
    fs::file_status status = fs::status(data.path, ec);
    if (ec) check.refusal = "--data " + data.path + ": " + ec.message();
    else if (!fs::is_directory(status)) check.refusal = "--data " + data.path + ": not a directory";
    else if (access(data.path.c_str(), R_OK | X_OK) != 0) check.refusal = "--data " + data.path + ": " + std::strerror(errno);
    if (!check.refusal.empty()) return check;
  }
  for (const char* name : kDataFiles) {
    std::string path = findDosName(data.path, name);
    if (path.empty()) continue;
    // A special file ends the check with a refusal, while one that merely cannot be read adds a
    // warning and lets the loop go on.
    if (std::string kind = specialKind(path); !kind.empty()) {
      check.refusal = "cannot read " + path + ": it is " + kind;
      return check;
    }
    std::string why = whyNotReadable(path);
    if (!why.empty()) {
      check.warnings.push_back("cannot read " + path + ": " + why);
      continue;
    }
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    // Only OBJECTS.DAT has an expected size; if its size cannot be found out, nothing is said.
    if (!ec && std::string_view(name) == kDataFileName && (long long)size != kDataFileBytes) {
      check.warnings.push_back("warning: " + path + " holds " + std::to_string(size) + " bytes where the show reads " +
                               std::to_string(kDataFileBytes) + ": its point clouds and pictures will be wrong");
    }
  }
  return check;
}

namespace {

// The pictures folder a user-dirs.dirs line names, as xdg-user-dirs writes it and the desktop
// libraries read it: XDG_PICTURES_DIR="$HOME/..." or XDG_PICTURES_DIR="/...", a backslash
// taking the next character as it is. Empty for any other line.
std::string picturesFolderIn(const std::string& line, const std::string& home) {
  const std::string key = "XDG_PICTURES_DIR";
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line.compare(at, key.size(), key) != 0) return {};
  at = line.find_first_not_of(" \t", at + key.size());
  if (at == std::string::npos || line[at] != '=') return {};
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line[at] != '"') return {};
  ++at;
  std::string folder;
  // `at` may equal the line's length here, which compare allows. With home /home/me, "$HOME/Art"
  // sets folder to /home/me and the loop below appends /Art.
  if (line.compare(at, 5, "$HOME") == 0) {
    at += 5;
    if (at < line.size() && line[at] != '/' && line[at] != '"') return {};  // $HOMEWORK is not $HOME
    folder = home;
  } else if (at >= line.size() || line[at] != '/') {
    return {};
  }
  for (; at < line.size() && line[at] != '"'; ++at) {
    // Steps over the backslash so that the character behind it is copied even if it is a quote,
    // which then does not end the value.
    if (line[at] == '\\' && at + 1 < line.size()) ++at;
    folder += line[at];
  }
  // Without a closing quote the loop runs off the line, and the setting counts as none.
  return at < line.size() ? folder : std::string();
}

// Creating a file in a folder takes both write and search permission on it.
bool usable(const std::string& folder) { return access(folder.c_str(), W_OK | X_OK) == 0; }

}  // namespace

std::string picturesFolder(const std::string& home, const std::string& configHome) {
  if (home.empty()) return {};
  // A relative $XDG_CONFIG_HOME is no setting at all.
  fs::path config = !configHome.empty() && configHome[0] == '/' ? fs::path(configHome) : fs::path(home) / ".config";
  std::string pictures;
  std::ifstream in(config / "user-dirs.dirs");
  for (std::string line; std::getline(in, line);) {
    std::string named = picturesFolderIn(line, home);
    if (!named.empty()) pictures = named;  // the last one holds, as when the shell reads the file
  }
  return pictures.empty() ? home + "/Pictures" : fs::path(pictures).lexically_normal().string();
}

std::string screenshotFolder(const std::string& current, const std::string& home, const std::string& configHome) {
  std::error_code ec;
  // Started from a desktop's menu, a program runs in $HOME, where no one keeps pictures.
  bool atHome = !home.empty() && fs::equivalent(current, home, ec);
  if (!atHome && usable(current)) return current;
  std::string pictures = picturesFolder(home, configHome);
  if (!pictures.empty()) {
    // `ec` is not looked at: usable() decides, whether the folder was just made or there before.
    fs::create_directories(pictures, ec);
    if (usable(pictures)) return pictures;
  }
  // Away from $HOME the current folder has already failed usable() above, so it gets a second
  // chance only at home.
  return atHome && usable(current) ? current : std::string();
}

std::string screenshotFolder() {
  const char* home = std::getenv("HOME");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  return screenshotFolder(".", home ? home : "", config ? config : "");
}

}  // namespace app
