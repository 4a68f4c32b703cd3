#include "potpanels/PotEzeroDialog.h"

#include "amplifier/Amplifier.h"
#include "dialogs/ModDialog.h"
#include "dialogs/PlainDialog.h"

DialogRecord Dialog_PotEzeroDialog;

namespace {

DialogItemPtr ItemVector[Items_PlainDialog] = {};

constexpr int32_t Left = 240;
constexpr int32_t Top = 80;
constexpr int32_t Width = 420;
constexpr int32_t Height = 330;

}  // namespace

void InitModule_PotEzeroDialog() {
  ClearRecord_ModDialogUt(&Dialog_PotEzeroDialog);
  Hook_InitDialog_PotEzeroDialog = InitDialog_PotEzeroDialog;
  Hook_Shutdown_PotEzeroDialog = Shutdown_PotEzeroDialog;
  Hook_Dialog_PotEzeroDialog = &Dialog_PotEzeroDialog;
  Hook_Show_PotEzeroDialog = Show_PotEzeroDialog;
}

bool InitDialog_PotEzeroDialog() {
  return Open_PlainDialog(Dialog_PotEzeroDialog, ItemVector, "Zero Potential (E-zero)", "PotEzero", Left, Top, Width,
                          Height, false);
}

void Show_PotEzeroDialog() { ToFront_PlainDialog(Dialog_PotEzeroDialog); }

void Shutdown_PotEzeroDialog() { Shutdown_ModDialog(&Dialog_PotEzeroDialog); }
