#include "datafiles/FileDialog.h"

#include "dialogs/ModDialog.h"
#include "dialogs/PlainDialog.h"
#include "storage/StimBase.h"

DialogRecord Dialog_FileDialog;

namespace {

DialogItemPtr ItemVector[Items_PlainDialog] = {};

constexpr int32_t Left = 200;
constexpr int32_t Top = 120;
constexpr int32_t Width = 260;
constexpr int32_t Height = 150;

}  // namespace

void InitModule_FileDialog() { ClearRecord_ModDialogUt(&Dialog_FileDialog); }

bool InitDialog_FileDialog() {
  return Open_PlainDialog(Dialog_FileDialog, ItemVector, "Get File", "GetFile", Left, Top, Width, Height, false);
}

bool Initialize_FileDialog() {
  return !AmplOnly_StimBase && ToFront_PlainDialog(Dialog_FileDialog);
}

void Shutdown_FileDialog() { Shutdown_ModDialog(&Dialog_FileDialog); }
