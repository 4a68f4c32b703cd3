// The header of single-block (calibration) files: identifier, sizes, versions,
// date and checksum, in either byte order.
#include "runtime/Strings.h"
#include "storage/SingleBlockFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > size_t(TempBufferSize_SingleBlockFile)) return 0;
  char date[40] = {};
  int32_t headerSize = 0, recordSize = 0;
  uint16_t recordVersion = 0;
  bool swapped = false;
  CheckHeader_SingleBlockFile(data, int32_t(size), "Kova5-Scale", date, headerSize, recordSize, recordVersion,
                              swapped);
  return 0;
}
