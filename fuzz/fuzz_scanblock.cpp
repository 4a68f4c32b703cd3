// The scan block of a series record as a data file hands it over: read in
// either byte order into the scan record, then written back.
#include <cstring>
#include <initializer_list>

#include "echem/SECMFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > size_t(BlockSize_SECMFiles)) return 0;
  alignas(8) uint8_t image[BlockSize_SECMFiles] = {};
  std::memcpy(image, data, size);
  alignas(8) uint8_t out[BlockSize_SECMFiles] = {};
  for (const bool swapped : {false, true}) {
    SecmScanRecord record{};
    FileToScan_SECMFiles(image, record, swapped);
    ScanToFile_SECMFiles(record, out);
  }
  return 0;
}
