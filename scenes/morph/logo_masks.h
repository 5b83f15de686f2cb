// The two logo masks the morph scene builds its arched and flat clouds from: 75 rows of 48
// cells, cell (r, c) at byte 48 r + c, each 0 or 1. Rows run across the word, cells down it.
#pragma once

#include <array>
#include <cstdint>

constexpr int kLogoRows = 75;
constexpr int kLogoCells = 48;

extern const std::array<uint8_t, kLogoRows * kLogoCells> ArchedMask;
extern const std::array<uint8_t, kLogoRows * kLogoCells> FlatMask;
