// The Files pane's paths ("HIDDEN" in protected folders), clear buttons,
// equations, solution base and data-file size limit, and the General pane's
// batch communication.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysiseditor/OnlineDialog.h"
#include "appenv/Alert.h"
#include "configdialogs/SetupDialogInternal.h"
#include "datafiles/FileIO.h"
#include "dialogs/IODialog.h"
#include "dialogs/ModDialog.h"
#include "display/OsciProcs.h"
#include "pgfeditor/PgfProcs.h"
#include "potpanels/PotMenus.h"
#include "proteditor/ProtDialog.h"
#include "storage/FileSelect.h"
#include "storage/IOBase.h"
#include "storage/IOFiles.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"

namespace setupdialog {
namespace {

ConfigurationRecord& S() { return Settings_Setup; }
ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// Editing a path as text with the shift key held; TRUE when it was done.
bool EditedAsText(const char* title, char (&path)[256]) {
  // Without the shift key nothing is edited and false comes back, so every caller falls through to
  // its chooser; with it held, the raw path is edited and the chooser is skipped.
  if (!ShiftKey_OsciProcs()) return false;
  EditBigString_Alert(Ref(title), path, true);
  return true;
}

// The stored path is expanded to a full name first so the folder selector opens there; the path is
// overwritten only when the selector returns true, so a cancel keeps the old value.
void ChooseFolder(char (&path)[256], const char* prompt) {
  char full[256];
  ExtendFileName_IOBase(path, full);
  if (Select_FileSelect(full, "*.*", ModeFolder_FileSelect, Ref(prompt))) Assign_Strings(path, full);
}

// Every change and clear handler ends here: DefinePathProcs refills all path buttons, re-checking
// for hidden folders and reinstalling their handlers, before the one item is redrawn with its new
// label.
void Done(int32_t item) {
  DefinePathProcs();
  Redraw(item);
}

void ChangeCommonPath() {
  char (&path)[256] = S().CommonPath;
  // Unlike the other folders, the expanded full name is written back before the chooser opens, so
  // it stays stored even on cancel, and the working directory is then set from whatever the path
  // holds. A text edit does neither.
  if (!EditedAsText("Common Path:", path)) {
    char full[256];
    ExtendFileName_IOBase(path, full);
    Assign_Strings(path, full);
    ChooseFolder(path, "Select Common Path:");
    SetDirectory_IOFiles(path);
  }
  Done(HomePath_SetupDialogBase);
}
void ChangeDataPath() {
  if (!EditedAsText("Select Data Path:", S().DataFile)) ChooseFolder(S().DataFile, "Select Data Path:");
  Done(DataPath_SetupDialogBase);
}
void ChangeBatchCommPath() {
  if (!EditedAsText("Batch Path", S().BatchCommPath)) ChooseFolder(S().BatchCommPath, "Select \"Batch\" Path:");
  Done(BatchPath_SetupDialogBase);
}
void ChangeDiaFilesPath() {
  if (!EditedAsText("\"*.dia\" Files Path", S().DiaFilesPath)) {
    ChooseFolder(S().DiaFilesPath, "Select \"*.dia\" Files Path:");
    // The copy to the dialog module runs whether or not the selector was confirmed, so it also
    // picks up an unchanged path.
    Assign_Strings(DiaFilesPath_IODialog, S().DiaFilesPath);
  }
  Done(DiaFilesPath_SetupDialogBase);
}
void ChangeTempPath() {
  if (!EditedAsText("Temp. Path:", S().TempPath)) ChooseFolder(S().TempPath, "Select Temporary Path:");
  Done(TempPath_SetupDialogBase);
}
void ChangePgfPath() {
  // No chooser is opened here: DoLoadAndUpdate_PgfProcs does its own selection and loading.
  if (!EditedAsText("Pgf File:", S().PgfFile)) DoLoadAndUpdate_PgfProcs();
  Done(PgfFile_SetupDialogBase);
}
void ChangeOnlinePath() {
  if (!EditedAsText("Analysis File:", S().OnlineFile)) Load_OnlineDialog(true);
  Done(AnalysisFile_SetupDialogBase);
}
void ChangeProtocolFile() {
  if (!EditedAsText("Protocol File:", S().ProtocolFile)) Load_ProtDialog(true, false);
  Done(ProtFile_SetupDialogBase);
}
void ChangeEquationsFile() {
  char (&path)[256] = S().EquationsFile;
  bool chosen = EditedAsText("Equations File", path);
  if (!chosen) {
    char full[256];
    ExtendFileName_IOBase(path, full);
    Assign_Strings(path, full);
    chosen = SelectFile_FileIO(path, "Equations file", ".txt", 3, 0);
  }
  // Both a text edit and a confirmed selection lead to a load; if loading fails the name is
  // emptied, so the setting never names a file that did not load.
  if (chosen && !LoadEquations_SetupProcs()) path[0] = '\0';
  Done(EquationsFile_SetupDialogBase);
}
void ChangeSolBase() {
  // The short-circuit means a shift-key text edit never calls the file-change hook. After a
  // successful change a disabled solution base is switched on, and switched back off if activation
  // fails.
  if (!EditedAsText("Solution File:", S().SolBaseFile) && Hook_ChangeFile_SolFile()) {
    if (!S().SolBaseOn) {
      S().SolBaseOn = true;
      if (!Hook_Activate_SolFile()) S().SolBaseOn = false;
    }
    SetRecreateIOControls();
  }
  Done(SolFile_SetupDialogBase);
  // SolBaseOn may have changed above, so its checkbox is redrawn as well as the file button.
  Redraw(SolBase_SetupDialogBase);
}
void ChangeIGainPath() {
  // The I-gain table's own handler is the "IGain" row's scale button.
  DialogItem* button = It(IGainRow_SetupDialogBase + RowScale_SetupDialogBase);
  // The row's scale item may not be laid out in this pane, so a null item is skipped.
  if (button != nullptr) button->actionProc();
  Done(IgainTable_SetupDialogBase);
}

void ActivateSolBase() {
  // Bound to the SolBaseOn checkbox: if activation fails, the checkbox goes back to its previous
  // value instead of triggering I/O control rebuilding.
  if (Hook_Activate_SolFile())
    SetRecreateIOControls();
  else
    RestoreLastValue_ModDialog(D());
  Redraw(SolBase_SetupDialogBase);
}

void ClearBatchPath() {
  S().BatchCommPath[0] = '\0';
  Done(BatchPath_SetupDialogBase);
}
void ClearEquFile() {
  // The loaded equations are closed before their file name is erased.
  CloseEquations_SetupProcs();
  S().EquationsFile[0] = '\0';
  Done(EquationsFile_SetupDialogBase);
}
void ClearDiaFiles() {
  S().DiaFilesPath[0] = '\0';
  Done(DiaFilesPath_SetupDialogBase);
}
void ClearTempPath() {
  S().TempPath[0] = '\0';
  Done(TempPath_SetupDialogBase);
}

// A path in a protected folder is not shown: the item's own text gets "HIDDEN" and it is disabled
// with a no-op handler. Otherwise the label points straight at the settings array, so later edits
// to the setting show on the next redraw, and maxLength 255 leaves room for the terminator in the
// 256-byte buffer.
void FillPathProc(char (&path)[256], int32_t item, NoProc_Type action) {
  DialogItem* it = It(item);
  if (it == nullptr) return;
  if (IsHidden_FileIO(path, false)) {
    Assign_Strings(it->text, "HIDDEN");
    it->specific.button.label = it->text;
    it->actionProc = NoProc_ModDialogUt;
    it->isEnabled = false;
    return;
  }
  // The button shows the path itself.
  it->specific.button.label = path;
  it->maxLength = 255;
  it->actionProc = action;
  it->isEnabled = true;
}

// Data file size.
double MaxFileShown = 0.0;
void UpdateFileSize() { MaxFileShown = double(S().MaxFileBytes); }
void SetFileSize() {
  // The value is truncated and clamped into int32 range before the cast, e.g. 2.5e9 becomes
  // 2147483647 and 500 becomes 1000000.
  const double v = std::clamp(std::trunc(MaxFileShown), 1000000.0, 2147483647.0);
  S().MaxFileBytes = int32_t(v);
}

// Batch communication.
uint8_t CommKind = 0;
void UpdateCommMode() {
  // Bit 0 of the mark set is sync and bit 1 polling, e.g. both on gives 3.
  CommKind = S().BatchCommKind;
  if (DialogItem* it = It(BatchComm_SetupDialogBase))
    *it->specific.list.markSet = int16_t((S().BatchCommSync ? 1 : 0) | (S().BatchCommPolling ? 2 : 0));
}

void ToggleCommMode() {
  if (Mode() != 3) return;
  ConfigurationRecord& s = S();
  if (s.ImagingKind != 0) {
    OK_Alert("Imaging must be turned off before changing Batch Communication!");
    RestoreLastValue_ModDialog(D());
    UpdateCommMode();
    return;
  }
  // The list has already written the user's click into CommKind and the mark set. Both are read,
  // then RestoreLastValue and UpdateCommMode put the item back to the stored settings, so a
  // differing mark set afterwards means a mark was clicked rather than a kind.
  DialogItem* it = It(BatchComm_SetupDialogBase);
  const int16_t newSet = *it->specific.list.markSet;
  const uint8_t newKind = CommKind;
  const bool active = State_StimBase.BatchActive;
  // BatchActive stays cleared only after a successful mode change; every other path below puts its
  // earlier value back.
  State_StimBase.BatchActive = false;
  RestoreLastValue_ModDialog(D());
  UpdateCommMode();
  if (newSet != *it->specific.list.markSet) {
    // Sync and polling can only be changed while communication is off (kind 0).
    if (s.BatchCommKind == 0) {
      s.BatchCommSync = (newSet & 1) != 0;
      s.BatchCommPolling = (newSet & 2) != 0;
    } else {
      OK_Alert("Batch Communication must be turned off before changing properties!");
    }
    State_StimBase.BatchActive = active;
  } else if (!SetCommMode(newKind, s.BatchCommSync, s.BatchCommPolling)) {
    State_StimBase.BatchActive = active;
  }
  UpdateCommMode();
  Update_ModDialog(D());
}

// The check's value is the inverse of writing, so the hook gets the negated NoWrite flag.
void ToggleLogging() { Hook_SetWriteToTermIO_BatchComm(!S().BatchCommNoWrite); }

void UpdateBatchCommAddr() { SetShown(BatchAddresses_SetupDialogBase, S().BatchCommPolling); }
void UpdateBatchCommTrgt() {
  // The target is shown only with polling and at least one address.
  SetShown(BatchTarget_SetupDialogBase, S().BatchCommPolling && S().BatchCommAddresses != 0);
}

// A receiver number above the connections is lowered to the last connection.
void ChangeCommConections() {
  if (Mode() == 1) return;
  ConfigurationRecord& s = S();
  if (s.BatchCommKind != 0) {
    OK_Alert("Batch Communication must be turned off before changing properties!");
    RestoreLastValue_ModDialog(D());
    Update_ModDialog(D());
    return;
  }
  // Without polling neither addresses nor target apply, so both go to 0.
  if (!s.BatchCommPolling) {
    s.BatchCommAddresses = 0;
    s.BatchCommTarget = 0;
  }
  // Addresses are capped at 3 and the target at addresses + 1, e.g. 2 addresses and target 5 gives
  // target 3.
  s.BatchCommAddresses = std::min<uint8_t>(s.BatchCommAddresses, 3);
  s.BatchCommTarget = std::min<uint8_t>(s.BatchCommTarget, uint8_t(s.BatchCommAddresses + 1));
  Update_ModDialog(D());
}

}  // namespace

// Going directly between kinds 1 and 2 is refused; any kind other than 1 or 2 is stored as 0, e.g.
// 5 becomes 0. Sync and polling are written on every accepted call, but the activation hook runs
// only when the kind actually changes. Returns false only on the refusal.
bool SetCommMode(uint8_t kind, bool sync, bool polling) {
  ConfigurationRecord& s = S();
  if ((kind == 1 && s.BatchCommKind == 2) || (kind == 2 && s.BatchCommKind == 1)) {
    OK_Alert("Batch Communication must be turned off before switching mode!");
    return false;
  }
  const uint8_t mode = kind == 1 || kind == 2 ? kind : 0;
  const bool changed = mode != s.BatchCommKind;
  s.BatchCommKind = mode;
  s.BatchCommSync = sync;
  s.BatchCommPolling = polling;
  if (changed) Hook_Activate_StelComm();
  return true;
}

void DefinePathProcs() {
  ConfigurationRecord& s = S();
  FillPathProc(s.CommonPath, HomePath_SetupDialogBase, ChangeCommonPath);
  // While a data file is open in a hidden folder, the data-path button reflects that file's path,
  // so it shows HIDDEN instead of the configured folder.
  if (State_StimBase.Trees.DataFile.open && IsHidden_FileIO(State_StimBase.Trees.FilePath, false))
    FillPathProc(State_StimBase.Trees.FilePath, DataPath_SetupDialogBase, ChangeDataPath);
  else
    FillPathProc(s.DataFile, DataPath_SetupDialogBase, ChangeDataPath);
  FillPathProc(s.PgfFile, PgfFile_SetupDialogBase, ChangePgfPath);
  FillPathProc(s.OnlineFile, AnalysisFile_SetupDialogBase, ChangeOnlinePath);
  FillPathProc(s.SolBaseFile, SolFile_SetupDialogBase, ChangeSolBase);
  FillPathProc(s.ProtocolFile, ProtFile_SetupDialogBase, ChangeProtocolFile);
  FillPathProc(s.BatchCommPath, BatchPath_SetupDialogBase, ChangeBatchCommPath);
  FillPathProc(s.EquationsFile, EquationsFile_SetupDialogBase, ChangeEquationsFile);
  FillPathProc(s.DiaFilesPath, DiaFilesPath_SetupDialogBase, ChangeDiaFilesPath);
  FillPathProc(s.IGain.tableFile, IgainTable_SetupDialogBase, ChangeIGainPath);
  FillPathProc(s.TempPath, TempPath_SetupDialogBase, ChangeTempPath);
  // The I-gain table button is enabled only for amplifier kind 4 and only if FillPathProc did not
  // disable it as hidden; its title follows the amplifier kind alone.
  const bool kind4 = State_StimBase.AmplKind == 4;
  SetEnabled(IgainTable_SetupDialogBase, kind4 && It(IgainTable_SetupDialogBase) != nullptr &&
                                             It(IgainTable_SetupDialogBase)->actionProc != NoProc_ModDialogUt);
  SetEnabled(TitleOf(IgainTable_SetupDialogBase), kind4);
}

void FillProcsPaths() {
  ConfigurationRecord& s = S();
  // Each path item is bound with no value and no action; DefinePathProcs then installs the
  // handlers directly on the items.
  for (int32_t item : {HomePath_SetupDialogBase, DataPath_SetupDialogBase, PgfFile_SetupDialogBase,
                       AnalysisFile_SetupDialogBase, SolFile_SetupDialogBase, ProtFile_SetupDialogBase,
                       BatchPath_SetupDialogBase, EquationsFile_SetupDialogBase, DiaFilesPath_SetupDialogBase,
                       IgainTable_SetupDialogBase, TempPath_SetupDialogBase})
    Bind(item, nullptr, nullptr);
  DefinePathProcs();
  Bind(BatchPathClear_SetupDialogBase, nullptr, ClearBatchPath);
  Bind(EquFileClear_SetupDialogBase, nullptr, ClearEquFile);
  Bind(DiaFilesPathClear_SetupDialogBase, nullptr, ClearDiaFiles);
  Bind(TempPathClear_SetupDialogBase, nullptr, ClearTempPath);
  Bind(SolBase_SetupDialogBase, &s.SolBaseOn, ActivateSolBase);
  Bind(MaxFile_SetupDialogBase, &MaxFileShown, SetFileSize, UpdateFileSize);
  Drag(MaxFile_SetupDialogBase, " B", 3, LongRealValue, 7, 1000.0, 1000000.0, 2147483647.0);
  // The shown copy is loaded once here, since the bind alone does not fill it.
  UpdateFileSize();
  Bind(BatchComm_SetupDialogBase, &CommKind, ToggleCommMode, UpdateCommMode);
  if (DialogItem* it = It(BatchComm_SetupDialogBase)) it->specific.list.firstMark = 5;
  Bind(BatchLogging_SetupDialogBase, &s.BatchCommNoWrite, ToggleLogging);
  if (DialogItem* it = It(BatchLogging_SetupDialogBase)) it->specific.check.offValue = 1;
  Bind(BatchAddresses_SetupDialogBase, &s.BatchCommAddresses, ChangeCommConections, UpdateBatchCommAddr);
  Bind(BatchTarget_SetupDialogBase, &s.BatchCommTarget, ChangeCommConections, UpdateBatchCommTrgt);
  // Initial refresh, so the list marks and the address and target visibility match the settings on
  // first display.
  UpdateCommMode();
  UpdateBatchCommAddr();
  UpdateBatchCommTrgt();
}

}  // namespace setupdialog
