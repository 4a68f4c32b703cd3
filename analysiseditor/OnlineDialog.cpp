#include "analysiseditor/OnlineDialog.h"

#include "analysis/OnlineGraphs.h"
#include "analysiseditor/OnlineProcs.h"
#include "dialogs/ModDialog.h"
#include "dialogs/PlainDialog.h"
#include "storage/IOFiles.h"
#include "storage/Setup.h"

DialogRecord Dialog_OnlineDialog;
DialogRecord GraphDialog1_OnlineDialog;
DialogRecord GraphDialog2_OnlineDialog;

namespace {
DialogItemPtr Items[Items_PlainDialog];

constexpr int32_t Width = 429;
// The single-channel layout is taller.
int32_t Height() { return Settings_Setup.MultiChannels < 2 ? 484 : 440; }
}  // namespace

bool Initialize_OnlineDialog() {
  const ConfigurationRecord& s = Settings_Setup;
  // The configuration's analysis file, when there is one, is the master pool.
  int32_t length = 0;
  if (Length_Strings(s.OnlineFile) > 0 && Lookup_IOFiles(s.OnlineFile, length) &&
      Load_OnlineProcs(ConstStringRef(s.OnlineFile)))
    SelectMethod_OnlineProcs(s.ActiveMethodIndex, s.MethodScrollOffset);
  return Open_PlainDialog(Dialog_OnlineDialog, Items, "Analysis", "Analysis", s.OnlineLeft,
                          s.OnlineTop, Width, Height(), false) &&
         Initialize_OnlineGraphs();
}

void InitModules_OnlineDialog() {
  InitModule_OnlineProcs();
  ClearRecord_ModDialogUt(&Dialog_OnlineDialog);
  ClearRecord_ModDialogUt(&GraphDialog1_OnlineDialog);
  ClearRecord_ModDialogUt(&GraphDialog2_OnlineDialog);
  // The graph windows are drawn by the online analysis in these records.
  Dialogs_OnlineGraphs[1] = &GraphDialog1_OnlineDialog;
  Dialogs_OnlineGraphs[2] = &GraphDialog2_OnlineDialog;
  InitModule_OnlineGraphs();
}

void Shutdown_OnlineDialog() {
  Shutdown_OnlineGraphs();
  Shutdown_ModDialog(&Dialog_OnlineDialog);
}
