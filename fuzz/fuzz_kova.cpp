// The Kova calibration readers: the "Kova5-Scale" and "Kova5-CFast" files (any
// length, either byte order) and the scale and C-fast records of the amplifier
// EEPROM (the input laid into a record-sized buffer).
#include <cstring>
#include <vector>

#include "patchclamp/K5EEPROM.h"
#include "patchclamp/K5ScaleFiles.h"
#include "runtime/Strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 20000) return 0;
  K5ScaleRecord scale;
  K5CFastTable table;
  char serial[16] = {};
  char letter = 0;
  FileToScale_K5ScaleFiles(data, int32_t(size), scale, int32_t(sizeof scale), "123456", 'T', serial, letter);
  FileToScale_K5ScaleFiles(data, int32_t(size), scale, int32_t(sizeof scale), "", 'T', serial, letter);
  FileToCFast_K5ScaleFiles(data, int32_t(size), table, int32_t(sizeof table));
  std::vector<uint8_t> record(CFastRecordSize_K5EEPROM, 0);
  std::memcpy(record.data(), data, size < record.size() ? size : record.size());
  char message[256] = {};
  RecordToScale_K5EEPROM(record.data(), scale, message);
  RecordToCFast_K5EEPROM(record.data(), table, message);
  return 0;
}
