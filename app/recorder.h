// --record FILE: the show on the exact machine, its pictures and sound encoded by the ffmpeg
// program. Pictures at 4:3, sharp-scaled to 1440 × 1080 (the largest 4:3 that fits 1080p), at
// the native 70.086 frames per second or mixed down to 60; sound at 48 kHz stereo.
#pragma once

#include <string>

#include "app/launcher.h"

namespace app {

constexpr int kRecordWidth = 1440;
constexpr int kRecordHeight = 1080;

// The container from the file's extension: "mkv", "mp4" or "webm"; empty for any other.
std::string recordingContainer(const std::string& path);

// Runs the show and writes the recording; gives the process exit code.
int runRecording(const LaunchOptions& options, ProgramEntry entry);

}  // namespace app
