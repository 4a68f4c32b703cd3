#include "configdialogs/SetupDialog.h"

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

bool Initialize_SetupDialog() {
  return Open_PlainDialog(Dialog_SetupDialog, Items, "Configuration", "Configuration", Settings_Setup.SetupLeft,
                          Settings_Setup.SetupTop, Width, Height, false);
}

void InitModule_SetupDialog() { ClearRecord_ModDialogUt(&Dialog_SetupDialog); }

void Shutdown_SetupDialog() { Shutdown_ModDialog(&Dialog_SetupDialog); }
