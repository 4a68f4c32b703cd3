// Igor binary waves of version 2 and 5, in either byte order, read as each kind.
#include <vector>

#include "FuzzInput.h"
#include "storage/IOBytes.h"
#include "storage/IgorBinary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::AsFile(data, size, "input.ibw");
  std::vector<double> samples(256);
  for (int16_t kind : {Int16Kind_IgorBinary, Real32Kind_IgorBinary, Real64Kind_IgorBinary}) {
    ByteFile file{-1, nullptr, 0, false};
    if (!OpenIgorFile_IgorBinary(fuzz::Ref(path), ModeRead_IOBase, file)) return 0;
    int32_t count = 0;
    ReadIgorData_IgorBinary(file, samples.data(), kind, int32_t(samples.size()), count);
    Close_IOBytes(file);
  }
  return 0;
}
