#include "patchclamp/Kova5Init.h"

#include "appenv/Alert.h"
#include "patchclamp/K5Init.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"

namespace {

void FileAlert(const char* what, ConstStringRef name)
{
  char text[512] = {};
  Assign_Strings(text, ConstStringRef(what, 127));
  Concat_Strings(text, name);
  Beep_Alert();
  IOError_Alert(text);
}

}  // namespace

int32_t LoadFile_Kova5Init(StringRef name, uint8_t*& address, int32_t& length)
{
  address = nullptr;
  length = 0;
  int32_t size = FileBufferSize_K5Init;
  if (LoadFile_IOBytes(name, nullptr, size, FileBuffer_K5Init)) {
    address = FileBuffer_K5Init;
    length = size;
    return 0;
  }
  const int32_t result = Result_IOBase;
  if (result == -41) {
    FileAlert("This is not a SCALE file (file too long): ", name);
    return 16;
  }
  // A file that is not there is no error of its own: the lookup goes on.
  if (result == -43 || result == -120 || result == -35) return result;
  FileAlert("Reading ", name);
  return result != 0 ? result : 16;
}

int32_t LoadScaleFile_Kova5Init(StringRef name, uint8_t*& address, int32_t& length, bool locate)
{
  // Locating a file needs the selection dialogue of the calibration service;
  // a request to locate counts as a cancelled selection here.
  if (locate) return 3;
  return LoadFile_Kova5Init(name, address, length);
}

int32_t LoadCFastFile_Kova5Init(StringRef name, uint8_t*& address, int32_t& length, bool)
{
  return LoadFile_Kova5Init(name, address, length);
}
