// Whether a file can be a MOD at all, before it is played: a file with one of the 31-sample
// signatures is taken as it is; any other must have a 15-sample header that is plausible in
// itself and against the file's size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace modrender {

// `head` holds the file's first bytes (1084 or as many as it has), `fileSize` its full size.
// Empty when the file may be a module; otherwise why it cannot be one.
std::string whyNotAModule(const std::vector<uint8_t>& head, uint64_t fileSize);

// The name of a tracker format this player does not play ("XM", "S3M", "IT", "MTM") when `head`
// begins a file of that format, whatever the file is called; empty otherwise.
std::string otherFormat(const std::vector<uint8_t>& head);

// Reads the head of the file at `path` and checks it; an unreadable file gives the reason.
std::string whyNotAModule(const std::string& path);

}  // namespace modrender
