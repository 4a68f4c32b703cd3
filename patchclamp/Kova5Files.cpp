/*
 * Loads and saves calibration records. Loading reads the scale record from the EEPROM when it is
 * the read target, otherwise from the file with the default scale name, and then copies its
 * reference gain trim value into the board state. Saving writes to the EEPROM when it is the write
 * target and also writes the file unless the scale did not come from disk. Failures are shown in
 * alerts.
 */
#include "patchclamp/Kova5Files.h"

#include "appenv/Alert.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5EEPROM.h"
#include "patchclamp/K5Error.h"
#include "patchclamp/K5Init.h"
#include "patchclamp/K5Scale.h"
#include "patchclamp/K5ScaleFiles.h"
#include "patchclamp/K5Types.h"
#include "patchclamp/Kova5Init.h"
#include "storage/IOBytes.h"

namespace {

// count goes in as the length and comes back as the bytes written, so a short write counts as a
// failure.
bool SaveImage(ConstStringRef name, const uint8_t* address, int32_t length)
{
  int32_t count = length;
  if (SaveFile_IOBytes(name, nullptr, count, address) && count == length) return true;
  char text[300] = "Saving ";
  Concat_Strings(text, name);
  IOError_Alert(text);
  return false;
}

}  // namespace

bool LoadScaleFile_Kova5Files()
{
  char message[256] = {};
  bool ok;
  if (IsReadTarget_K5EEPROM()) {
    ok = ReadScale_K5EEPROM(message);
    if (!ok) OK_Alert(message);
  } else {
    DefaultScaleName_K5Init(ScaleFileName_K5Init, false);
    uint8_t* address = nullptr;
    int32_t length = 0;
    // Returns false with no alert of its own. LoadFile_Kova5Init has already alerted, except for
    // missing-file codes.
    if (LoadFile_Kova5Init(ScaleFileName_K5Init, address, length) != 0 || address == nullptr) return false;
    ok = CheckScaleFile_K5Init(address, length);
    // When the file does not match the amplifier, its own serial number and board letter are
    // decoded only to name the conflict in the message.
    if (!ok) {
      char fileSerial[16] = {};
      char fileLetter = 0;
      K5ScaleRecord probe;
      FileToScale_K5ScaleFiles(address, length, probe, int32_t(sizeof probe), SerialNumber_K5Base,
                               BoardVersion_K5Base, fileSerial, fileLetter);
      ConflictError_K5Init("SCALE", fileSerial, fileLetter, message);
      Concat_Strings(message, "\r");
      OK_Alert(message);
    }
  }
  // Done only on success, so a failed load leaves the previous RefGainTrimDac in place.
  if (ok) State_K5Types.RefGainTrimDac = uint16_t(Scale_K5Scale.RefGainTrimDac);
  return ok;
}

bool SaveScaleFile_Kova5Files()
{
  bool ok = true;
  char message[256] = {};
  const bool eeprom = IsWriteTarget_K5EEPROM();
  if (eeprom) {
    ok = WriteScale_K5EEPROM(message);
    if (!ok) OK_Alert(message);
  }
  // With the EEPROM as target, the file is also written only when the scale came from disk.
  // Without an EEPROM target, the file is always written.
  if (eeprom && !ScaleFromDisk_K5Base) return ok;
  uint8_t* address = nullptr;
  int32_t length = 0;
  if (!ScaleToFile_K5ScaleFiles(Scale_K5Scale, SerialNumber_K5Base, address, length)) return false;
  return SaveImage(ScaleFileName_K5Init, address, length);
}

bool SaveCFastFile_Kova5Files()
{
  bool ok = true;
  char message[256] = {};
  const bool eeprom = IsWriteTarget_K5EEPROM();
  if (eeprom) {
    ok = WriteCFast_K5EEPROM(message);
    if (!ok) OK_Alert(message);
  }
  if (eeprom && !ScaleFromDisk_K5Base) return ok;
  uint8_t* address = nullptr;
  int32_t length = 0;
  if (!CFastToFile_K5ScaleFiles(CFastTable_K5Auto, address, length)) return false;
  return SaveImage(CFastFileName_K5Init, address, length);
}
