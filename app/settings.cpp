#include "app/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace app {

namespace fs = std::filesystem;

namespace {

// A settings file is a few hundred bytes: anything this large is some other file, and is
// neither read nor written over.
constexpr std::size_t kLargestFile = 64 * 1024;
constexpr std::size_t kLongestName = 255;
constexpr std::size_t kQuotedLength = 40;  // of a line repeated in a problem

const char* const kHeader =
    "# tidepool's settings, written when its window closes. One \"key = value\" a line;\n"
    "# the command line overrides them, --no-config leaves this file alone.\n";

std::string trimmed(const std::string& text) {
  const char* space = " \t\r";
  std::size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// A piece of the file as it may safely go to a terminal: other bytes than printable ASCII and
// UTF-8 are written as \xNN, and a long piece is cut.
std::string printable(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size() && i < kQuotedLength; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else {
      out += char(c);
    }
  }
  return out + (text.size() > kQuotedLength ? "...\"" : "\"");
}

bool wholeNumber(const std::string& text, int least, int most, int& out) {
  if (text.empty() || text.size() > 6) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  int n = std::atoi(text.c_str());
  if (n < least || n > most) return false;
  out = n;
  return true;
}

// Each key: its name, how its value is read into the settings ("" or what it takes), and the
// value to write (nullopt: unset).
struct Key {
  const char* name;
  std::string (*read)(Settings&, const std::string& value);
  std::optional<std::string> (*write)(const Settings&);
};

std::string readYesOrNo(std::optional<bool>& out, const std::string& value) {
  for (const char* yes : {"yes", "true", "on", "1"}) {
    if (value == yes) {
      out = true;
      return "";
    }
  }
  for (const char* no : {"no", "false", "off", "0"}) {
    if (value == no) {
      out = false;
      return "";
    }
  }
  return "takes yes or no";
}

std::string readWholeNumber(std::optional<int>& out, const std::string& value, int least, int most,
                            const char* refusal) {
  int n = 0;
  if (!wholeNumber(value, least, most, n)) return refusal;
  out = n;
  return "";
}

// A device or driver name: any text on one line, as the sound system names it.
std::string readName(std::optional<std::string>& out, const std::string& value) {
  std::string why = whyNotAName(value);
  if (why.empty()) out = value;
  return why;
}

std::optional<std::string> written(const std::optional<bool>& flag) {
  if (!flag) return std::nullopt;
  return *flag ? "yes" : "no";
}

std::optional<std::string> written(const std::optional<int>& number) {
  if (!number) return std::nullopt;
  return std::to_string(*number);
}

const Key kKeys[] = {
    {"fullscreen", [](Settings& s, const std::string& v) { return readYesOrNo(s.fullscreen, v); },
     [](const Settings& s) { return written(s.fullscreen); }},
    {"window-size",
     [](Settings& s, const std::string& v) -> std::string {
       std::size_t x = v.find('x');
       WindowSize size;
       if (x == std::string::npos || !wholeNumber(v.substr(0, x), kSmallestWindowWidth, kLargestWindowSide, size.width) ||
           !wholeNumber(v.substr(x + 1), kSmallestWindowHeight, kLargestWindowSide, size.height)) {
         return "takes WIDTHxHEIGHT, from 320x240 to 16384x16384";
       }
       s.windowSize = size;
       return "";
     },
     [](const Settings& s) -> std::optional<std::string> {
       if (!s.windowSize) return std::nullopt;
       return std::to_string(s.windowSize->width) + "x" + std::to_string(s.windowSize->height);
     }},
    {"scale",
     [](Settings& s, const std::string& v) {
       return readWholeNumber(s.scale, v, 1, kMostScale, "takes a whole number from 1 to 16");
     },
     [](const Settings& s) { return written(s.scale); }},
    {"volume",
     [](Settings& s, const std::string& v) {
       return readWholeNumber(s.volumePercent, v, 0, kMostVolumePercent, "takes a percentage from 0 to 400");
     },
     [](const Settings& s) { return written(s.volumePercent); }},
    {"window-volume",
     [](Settings& s, const std::string& v) {
       return readWholeNumber(s.windowVolumePercent, v, 0, kFullWindowVolumePercent, "takes a percentage from 0 to 100");
     },
     [](const Settings& s) { return written(s.windowVolumePercent); }},
    {"blend", [](Settings& s, const std::string& v) { return readYesOrNo(s.blend, v); },
     [](const Settings& s) { return written(s.blend); }},
    {"audio-driver", [](Settings& s, const std::string& v) { return readName(s.audioDriver, v); },
     [](const Settings& s) { return s.audioDriver; }},
    {"audio-device", [](Settings& s, const std::string& v) { return readName(s.audioDevice, v); },
     [](const Settings& s) { return s.audioDevice; }},
};

const Key* keyNamed(const std::string& name) {
  for (const Key& k : kKeys)
    if (name == k.name) return &k;
  return nullptr;
}

// The key a line sets, if it is one of ours (whatever its value); null for a blank line, a
// comment or anything else.
const Key* keyOfLine(const std::string& line) {
  std::size_t equals = line.find('=');
  return equals == std::string::npos ? nullptr : keyNamed(trimmed(line.substr(0, equals)));
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The file's text: nullopt with `why` when it is there but cannot be read or is too large;
// "" when it is not there.
std::optional<std::string> readSettingsFile(const std::string& path, std::string& why) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::string();
  if (!fs::is_regular_file(path, ec)) {
    why = "not a file";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = std::string("cannot be read: ") + std::strerror(errno);
    return std::nullopt;
  }
  std::string text(kLargestFile + 1, '\0');
  in.read(text.data(), std::streamsize(text.size()));
  if (in.bad()) {
    why = "cannot be read";
    return std::nullopt;
  }
  text.resize(std::size_t(in.gcount()));
  if (text.size() > kLargestFile) {
    why = "larger than 64 KiB, not a settings file";
    return std::nullopt;
  }
  return text;
}

// Makes `folder` and the folders above it that are missing, private to the user as the XDG
// rules ask for the folders of settings.
bool makeFolders(const fs::path& folder) {
  if (folder.empty()) return true;
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  if (folder.has_parent_path() && folder.parent_path() != folder && !makeFolders(folder.parent_path())) return false;
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool writeWhole(int fd, const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += std::size_t(n);
  }
  return true;
}

}  // namespace

std::string settingsPath(const std::string& home, const std::string& configHome) {
  if (!configHome.empty() && configHome[0] == '/') return (fs::path(configHome) / "tidepool/tidepool.conf").string();
  if (home.empty()) return {};
  return (fs::path(home) / ".config/tidepool/tidepool.conf").string();
}

std::string settingsPath() {
  const char* home = std::getenv("HOME");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  return settingsPath(home ? home : "", config ? config : "");
}

Settings parseSettings(const std::string& text, const std::string& fileName, std::vector<std::string>& problems) {
  Settings settings;
  std::vector<std::string> lines = linesOf(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = trimmed(lines[i]);
    if (line.empty() || line[0] == '#') continue;
    std::string where = fileName + ":" + std::to_string(i + 1) + ": ";
    std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      problems.push_back(where + printable(line) + " is not a \"key = value\" line; ignored");
      continue;
    }
    std::string name = trimmed(line.substr(0, equals));
    const Key* key = keyNamed(name);
    if (!key) {
      problems.push_back(where + "unknown setting " + printable(name) + "; ignored");
      continue;
    }
    // A bad value leaves what an earlier line set.
    Settings attempt = settings;
    std::string value = trimmed(line.substr(equals + 1));
    std::string why = key->read(attempt, value);
    if (!why.empty()) {
      problems.push_back(where + name + " " + why + ", not " + printable(value) + "; ignored");
      continue;
    }
    settings = attempt;
  }
  return settings;
}

Settings loadSettings(const std::string& path, std::vector<std::string>& problems) {
  std::string why;
  std::optional<std::string> text = readSettingsFile(path, why);
  if (!text) {
    problems.push_back(path + ": " + why + "; ignored");
    return {};
  }
  return parseSettings(*text, path, problems);
}

std::string settingsText(const Settings& settings, const std::string& previous) {
  std::vector<std::string> lines = linesOf(previous);
  if (lines.empty()) lines = linesOf(kHeader);
  // Each of our keys stays on the last line that set it (the one that held when read).
  std::vector<std::size_t> lastLine(std::size(kKeys), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (const Key* key = keyOfLine(lines[i])) lastLine[std::size_t(key - kKeys)] = i;
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Key* key = keyOfLine(lines[i]);
    if (!key) {
      out += lines[i] + "\n";
      continue;
    }
    std::optional<std::string> value = key->write(settings);
    if (value && lastLine[std::size_t(key - kKeys)] == i) out += std::string(key->name) + " = " + *value + "\n";
  }
  for (std::size_t k = 0; k < std::size(kKeys); ++k) {
    std::optional<std::string> value = kKeys[k].write(settings);
    if (value && lastLine[k] == lines.size()) out += std::string(kKeys[k].name) + " = " + *value + "\n";
  }
  return out;
}

std::string saveSettings(const std::string& path, const Settings& settings) {
  // A file that is a link (settings kept with the user's other dotfiles) is written where it
  // points, and stays a link.
  std::error_code ec;
  fs::path target = path;
  if (fs::symlink_status(path, ec).type() == fs::file_type::symlink) {
    target = fs::weakly_canonical(path, ec);
    if (ec) return path + ": " + ec.message();
  }
  std::string why;
  std::optional<std::string> previous = readSettingsFile(target, why);
  if (!previous) return target.string() + ": " + why + "; left as it is";
  if (!makeFolders(target.parent_path())) {
    return "cannot make the folder " + target.parent_path().string() + ": " + std::strerror(errno);
  }
  std::string text = settingsText(settings, *previous);
  if (text == *previous) return "";
  std::string temporary = target.string() + ".new-" + std::to_string(::getpid());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return "cannot write " + temporary + ": " + std::strerror(errno);
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);  // as private as it was
  // On the disk before the rename: a crash then leaves the old file or the new one, whole.
  bool ok = writeWhole(fd, text) && ::fsync(fd) == 0;
  int error = errno;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
    error = errno;
    ok = false;
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    return "cannot write " + target.string() + ": " + std::strerror(error);
  }
  return "";
}

std::string whyNotAName(const std::string& name) {
  if (name.size() > kLongestName) return "takes a name of at most 255 bytes";
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "takes a name without control characters";
  return "";
}

std::string describeSettings(const Settings& settings) {
  std::string out;
  for (const Key& key : kKeys) {
    std::optional<std::string> value = key.write(settings);
    if (!value) continue;
    if (!out.empty()) out += ", ";
    out += std::string(key.name) + " = " + *value;
  }
  return out.empty() ? "none" : out;
}

}  // namespace app
