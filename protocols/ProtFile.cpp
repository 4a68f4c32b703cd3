/*
 * Tree hooks for the protocol pool: the file record size of each level, and file conversions that
 * show an alert and return false, so no tree file is read or written.
 */
#include "protocols/ProtFile.h"

#include "appenv/Alert.h"

int32_t FileSizes_ProtFile[Levels_ProtTree] = {10, 48, 304};

namespace {
void NoTreeFiles() { OK_Alert("Protocols cannot not be stored as TREE files ...."); }
}  // namespace

void InitModule_ProtFile() {
  FileSizes_ProtFile[RootLevel_ProtTree] = 10;
  FileSizes_ProtFile[ProtocolLevel_ProtTree] = 48;
  FileSizes_ProtFile[EventLevel_ProtTree] = 304;
}

bool FileToRam_ProtFile(void*, int32_t, int32_t, bool) {
  NoTreeFiles();
  return false;
}

bool RamToFile_ProtFile(void*, int32_t, void*&) {
  NoTreeFiles();
  return false;
}

void RecordInit_ProtFile(void*, int32_t) {}
