/*
 * Opens OBJECTS.DAT through DOS and reads on from the position DOS keeps for the handle, ending
 * the program on an error.
 */
#include "runtime/data_file.h"

#include "platform/pc/pc.h"
#include "runtime/fatal.h"

DataFile dataFile;

void openDataFile() {
  pc::DosResult r = pc::dosOpen("OBJECTS.DAT", 0);
  if (!r.ok) fatalExit(FatalMessage::dataFileOpen, r.error);
  dataFile.handle = r.value;
}

void readDataFile(uint8_t* destination, uint16_t count) {
  pc::DosResult r = pc::dosRead(dataFile.handle, destination, count);
  if (!r.ok) fatalExit(FatalMessage::dataFileRead, r.error);
}
