#include <cstring>

#include "daq/VornEEPROM.h"
#include "potentiostat/Z5EEPROM.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z5Scale.h"
#include "runtime/TermIO.h"
#include "storage/TellTaleFile.h"

// The version text of a Zento 50: the serial number and the version letter,
// from the marker file "Zento50Version.On" or board 1's EEPROM.

namespace {

// Why the EEPROM could not be read, as a potentiostat error: never 0, so a
// failed read is never taken for success.
uint8_t EEPROMError() {
  switch (Error_VornEEPROM) {
    case NotReady_VornEEPROM: return Timeout_ZentoTypes;
    case CacheMisuse_VornEEPROM: return EEPROMCache_ZentoTypes;
    case NotOpen_VornEEPROM: return BoardNotInitialized_ZentoTypes;
    default: return EEPROMStringFaulty_ZentoTypes;
  }
}

}  // namespace

bool ReadSerialString_Z5Panel() {
  ZentoState& s = State_ZentoTypes;
  const bool ring = s.AmplIndex == 1;
  if (ring) SetActiveAmpl_Z5Panel(0);
  char text[17] = {};
  bool obtained = false;
  if (Exists_TellTaleFile("Zento50Version.On")) {
    obtained = FirstLine_TellTaleFile("Zento50Version.On", text);
    WriteString_TermIO("FileVersion: \"");
    WriteString_TermIO(text);
    WriteString_TermIO("\"");
    WriteLn_TermIO();
  } else {
    char message[256] = {};
    obtained = ReadVersion_Z5EEPROM(text, message);
    if (!obtained) Error_ZentoTypes = EEPROMError();
  }
  bool ok = false;
  char letter = 'B';
  if (obtained) {
    if (Length_Strings(text) != 7) {
      Error_ZentoTypes = EEPROMStringFaulty_ZentoTypes;
    } else if (!KnownVersion_Z5Panel(text[6])) {
      Error_ZentoTypes = UnknownVersion_ZentoTypes;
    } else {
      ok = true;
      letter = text[6];
    }
  }
  char serial[8] = {};
  if (ok) std::memcpy(serial, text, 6);
  std::memcpy(s.SerialNumber, serial, 8);
  for (ZentoState& c : States_ZentoTypes) std::memcpy(c.SerialNumber, serial, 8);
  std::memcpy(Scale_Z5Scale.SerialNumber, serial, 8);
  for (Z5ScaleRecord& r : Scales_Z5Scale) std::memcpy(r.SerialNumber, serial, 8);
  AssignVersion_Z5Panel(letter);
  if (ring) SetActiveAmpl_Z5Panel(1);
  return ok;
}
