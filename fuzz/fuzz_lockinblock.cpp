// The lock-in block of series and amplifier-state records as a file hands it
// over: read in either byte order through its converter, then written back.
#include <cstring>

#include "lockin/LockIn.h"
#include "runtime/Bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  constexpr size_t Block = 96;
  if (size > Block) return 0;
  alignas(8) uint8_t image[Block] = {};
  std::memcpy(image, data, size);
  alignas(8) uint8_t out[Block] = {};
  LockInSeriesParams params{};
  for (const RecordConversionMode mode : {RecordConversionMode(0), RecordConversionMode(1)}) {
    InitProcs_Bytes(image, mode);
    ProcessParams_LockIn(&params, 0);
    InitProcs_Bytes(out, 2);
    ProcessParams_LockIn(&params, 0);
  }
  return 0;
}
