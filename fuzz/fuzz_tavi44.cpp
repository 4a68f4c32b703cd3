// The Tavi 4+4 device record (512 bytes at the end of the unit's EEPROM): the
// input laid into the EEPROM the simulated unit keeps in its volume, read and
// validated as the adapter reads it when it opens the device, its calibration
// taken over.
#include <cstring>
#include <fstream>
#include <vector>

#include "FuzzInput.h"
#include "FuzzTavi44.h"

namespace {

std::string Eeprom;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("QUORIX_HOME", fuzz::Folder().c_str(), 1);
  fuzz::StartTavi44(fuzz::Folder());
  SimTavi44Config config;
  fuzz::OpenTavi44(fuzz::Folder(), true, config);
  fuzz::CloseTavi44();
  Eeprom = config.volume + SimTavi44_EEPROM_FILE;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(SimTavi44_EEPROM_SIZE, 0xFF);
  {
    std::ifstream in(Eeprom, std::ios::binary);
    in.read(reinterpret_cast<char*>(image.data()), std::streamsize(image.size()));
  }
  std::memcpy(image.data() + DeviceInformationAddress_Tavi44Tools, data,
              size < size_t(DeviceInformationSize_Tavi44Tools) ? size : size_t(DeviceInformationSize_Tavi44Tools));
  std::ofstream(Eeprom, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  SimTavi44Config config;
  if (fuzz::OpenTavi44(fuzz::Folder(), false, config)) {
    if (ReadDeviceInformation_Tavi44Tools(0)) {
      char serial[80] = {};
      GetUnitSerialNumber_Tavi44Tools(serial);
    }
  }
  fuzz::CloseTavi44();
  return 0;
}
