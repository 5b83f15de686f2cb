// OBJECTS.DAT: opened once after the music starts, then read strictly in order by the scenes;
// never positioned, never closed.
#pragma once

#include <cstdint>

struct DataFile {
  uint16_t handle = 0;
};
extern DataFile dataFile;

// Opens "OBJECTS.DAT" read-only; fatal with the open message on failure.
void openDataFile();
// The next `count` bytes (1..65535) into `destination`; fatal with the read message when the
// system reports an error. A short read at the end of the file is not an error: the rest of
// the destination keeps what it held.
void readDataFile(uint8_t* destination, uint16_t count);
