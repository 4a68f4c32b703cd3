/*
 * Builds the one-line version text from the amplifier globals of K5Base and the interface type
 * reported by Brio. GetVersionInfo chooses the parts to join from AmplKind and the board-version
 * letter: the amplifier title with board count, serial and letter, the interface name, and the
 * extension EEPROM serial. Every helper appends, so the caller's text is cleared once at the
 * start.
 */
#include "patchclamp/Kova5Menus.h"

#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "patchclamp/K5Base.h"
#include "runtime/Decode.h"

namespace {

// The board count appears only above one board, the serial only when non-empty, and "-letter" only
// when a letter is set. For example, title Kova6_USB with 2 boards, serial 123456 and letter R
// gives "Kova6_USB/2, Serial No 123456-R".
void AmplifierText(StringRef text)
{
  Concat_Strings(text, Title_K5Base);
  if (K5Boards_K5Base > 1) {
    char number[16] = {};
    Integer_Decode(K5Boards_K5Base, number, 0);
    Concat_Strings(text, "/");
    Concat_Strings(text, number);
  }
  if (SerialNumber_K5Base[0] != 0) {
    Concat_Strings(text, ", Serial No ");
    Concat_Strings(text, SerialNumber_K5Base);
  }
  if (BoardVersion_K5Base != 0) {
    const char letter[3] = {'-', BoardVersion_K5Base, 0};
    Concat_Strings(text, letter);
  }
}

void ExtensionSerial(StringRef text)
{
  if (ExtEEPROMVersion1_K5Base[0] == 0) return;
  Concat_Strings(text, ", Serial No ");
  Concat_Strings(text, ExtEEPROMVersion1_K5Base);
}

}  // namespace

void AppendInterfaceName_Kova5Menus(StringRef text)
{
  char name[64] = {};
  ToInterfaceName_BrioBase(GetBoardType_Brio(), name);
  Concat_Strings(text, name);
}

void GetVersionInfo_Kova5Menus(StringRef text)
{
  Clear_Strings(text);
  const char letter = BoardVersion_K5Base;
  // Kind 2 and above shows the amplifier alone. Kind 1 with a letter after 'B' adds the interface
  // unless the board type is 4. Kind 1 with a nonzero letter up to 'B' adds the interface and the
  // extension serial. Anything else shows only the interface and the extension serial.
  if (AmplKind_K5Base >= 2) {
    AmplifierText(text);
  } else if (AmplKind_K5Base == 1 && letter > 'B') {
    AmplifierText(text);
    if (GetBoardType_Brio() != 4) {
      Concat_Strings(text, ", ");
      AppendInterfaceName_Kova5Menus(text);
    }
  } else if (AmplKind_K5Base == 1 && letter != 0) {
    AmplifierText(text);
    Concat_Strings(text, ", ");
    AppendInterfaceName_Kova5Menus(text);
    ExtensionSerial(text);
  } else {
    AppendInterfaceName_Kova5Menus(text);
    ExtensionSerial(text);
  }
}
