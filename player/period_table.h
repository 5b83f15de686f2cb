// The finetuned periods of three octaves of notes, and the note a period belongs to.
#pragma once

#include <array>
#include <cstdint>

constexpr int kFinetunes = 16;
constexpr int kNoteColumns = 36;
constexpr int kHighestNote = kNoteColumns - 1;
constexpr uint16_t kHighestLookupPeriod = 856;

// Row: the finetune as stored (0..7 up by that many eighths of a semitone, 8..15 down by 16
// minus that). Column 0 is the lowest note (largest period), column 35 the highest.
extern const std::array<std::array<uint16_t, kNoteColumns>, kFinetunes> PeriodTable;

// Entry p (0..856): the highest column whose row-0 period is at least p.
extern const std::array<uint8_t, kHighestLookupPeriod + 1> NoteLookup;

// NoteLookup for any period: a period above 856 is below the table's lowest note and belongs
// to column 0.
uint8_t noteColumn(uint16_t period);

// The slide limits of a finetune row: its highest and its lowest note.
inline uint16_t minPeriod(uint8_t finetune) { return PeriodTable[finetune & 15][kHighestNote]; }
inline uint16_t maxPeriod(uint8_t finetune) { return PeriodTable[finetune & 15][0]; }
