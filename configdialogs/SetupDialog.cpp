#include "configdialogs/SetupDialog.h"

#include <cstring>

#include "dialogs/ModDialog.h"
#include "dialogs/PlainDialog.h"
#include "storage/Setup.h"

DialogRecord Dialog_SetupDialog;

namespace {
DialogItemPtr Items[Items_PlainDialog];
constexpr int32_t Width = 520;
constexpr int32_t Height = 420;
}  // namespace

void GetBusTypes_SetupDialog(uint8_t board, uint8_t& boardNo, bool& pci, bool& usb) {
  pci = board <= 2;
  usb = board <= 1 || board == 3;
  if (pci && usb) {
    if (boardNo >= 6) boardNo = 3;
  } else if (pci) {
    if (boardNo >= 3) boardNo = 0;
  } else if (boardNo < 3 || boardNo > 5) {
    boardNo = 3;
  }
}

void BoardText_SetupDialog(StringRef text, uint8_t board, int32_t n, bool usb) {
  static constexpr const char* PciNames[] = {". PCI-2 board", ". PCI-3 board", ". PCI-900 board"};
  static constexpr const char* UsbNames[] = {". USB-2 Card", ". USB-3 Card"};
  const char* name = usb ? (board <= 1 ? UsbNames[board] : nullptr) : (board <= 2 ? PciNames[board] : nullptr);
  if (name == nullptr) {
    Assign_Strings(text, usb ? "USB" : "PCI");
    return;
  }
  const char number[2] = {char('1' + n % 3), 0};
  Assign_Strings(text, number);
  Concat_Strings(text, ConstStringRef(name, int32_t(std::strlen(name))));
}

bool Initialize_SetupDialog() {
  return Open_PlainDialog(Dialog_SetupDialog, Items, "Configuration", "Configuration", Settings_Setup.SetupLeft,
                          Settings_Setup.SetupTop, Width, Height, false);
}

void InitModule_SetupDialog() { ClearRecord_ModDialogUt(&Dialog_SetupDialog); }

void Shutdown_SetupDialog() { Shutdown_ModDialog(&Dialog_SetupDialog); }
