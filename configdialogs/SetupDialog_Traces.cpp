// The Trace Assign pane (trace kinds, duplicates, the restart question), the
// analysis buffer of the Misc. pane and the control-window bars of the
// Display pane.
#include <algorithm>
#include <cstring>

#include "analysis/OnlineRun.h"
#include "analysiseditor/OnlineDialog.h"
#include "appenv/Alert.h"
#include "configdialogs/SetupDialogFill.h"
#include "configdialogs/SetupDialogInternal.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "amplifier/Amplifier.h"
#include "runtime/Decode.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace setupdialog {
namespace {

// S() returns the global Settings_Setup record by reference, so every edit below writes straight
// into the configuration the dialog is bound to.
ConfigurationRecord& S() { return Settings_Setup; }

// Gives the number of list entries a trace of this kind can choose from, capped at 32 because each
// enumerator popup has 32 slots. Example: kind 1 with ActiveAmpl 2, AmplBoards 3 and Probes 2
// gives 3*2 = 6, then 6*2 = 12. Unknown kinds give 0, and kinds 10 and 11 give 0 in the chart
// program.
int32_t InstanceCount(uint8_t kind) {
  const ConfigurationRecord& s = S();
  int32_t count = 0;
  switch (kind) {
    case 0: count = 32; break;
    case 1:
      if (s.ActiveAmpl == 0) {
        count = 4;
      } else {
        // The max with 1 makes zero or negative board counts count as one board, so this branch
        // yields at least 2 entries.
        count = std::max<int32_t>(s.AmplBoards, 1) * 2;
        if (s.Probes > 1) count *= s.Probes;
      }
      break;
    case 2: count = 16; break;
    case 3: count = 32; break;
    case 4: count = 17; break;
    case 5: count = 32; break;
    case 6: count = 14; break;
    case 7: count = 8; break;
    case 8: count = 5; break;
    case 9: count = 30; break;
    case 10: count = ProgramKind_StimBase == KindChart_StimBase ? 0 : 3; break;
    case 11: count = ProgramKind_StimBase == KindChart_StimBase ? 0 : 4; break;
    default: count = 0; break;
  }
  // The cap matters mainly for kind 1, whose product can exceed the list size; for example, 4
  // boards and 8 probes give 64, which becomes 32.
  return std::min(count, 32);
}

// Runs after a trace kind popup changes. It rebuilds every enumerator list so that its entries
// match the new kind, then refreshes the shown values. It does nothing unless Mode() is 3.
void SetTraceKind() {
  if (Mode() != 3) return;
  UpdateTraceKindLists_SetupDialog();
  UpdateValues_ModDialog(D());
}

// Copies both arrays back from the Old_ copies. Clearing TcModeModified makes CheckTraceKinds skip
// its questions afterwards.
void UndoTraceAssignments() {
  std::memcpy(S().TcEnumerator, Old_TcEnumerator, sizeof Old_TcEnumerator);
  std::memcpy(S().TcKind, Old_TcKind, sizeof Old_TcKind);
  TcModeModified = false;
  UpdateTraceKindLists_SetupDialog();
  UpdateValues_ModDialog(D());
}

// Sets every trace n to kind 0 with enumerator n-1, so trace 1 gets 0 and trace 32 gets 31. Slot 0
// of the arrays is never touched.
void ResetTraceAssignments() {
  ConfigurationRecord& s = S();
  bool any = false;
  // any becomes true when some slot holds a nonzero kind or enumerator. If all slots are zero, the
  // arrays and the modified flag stay as they are.
  for (int32_t n = 1; n <= 32; ++n) any = any || s.TcKind[n] != 0 || s.TcEnumerator[n] != 0;
  if (!any) return;
  for (int32_t n = 1; n <= 32; ++n) {
    s.TcKind[n] = 0;
    s.TcEnumerator[n] = int16_t(n - 1);
  }
  TcModeModified = true;
  UpdateTraceKindLists_SetupDialog();
  UpdateValues_ModDialog(D());
}

// Analysis buffer.
void DoReallocOnline() {
  // Captures the values the edit just wrote, calls RestoreLastValue_ModDialog, and compares
  // against what the configuration then holds. The new pair is written back only after
  // ReallocateMatrix_OnlineRun succeeds.
  ConfigurationRecord& s = S();
  const int32_t sweeps = s.OnlineSweeps;
  const int32_t results = s.OnlineResults;
  RestoreLastValue_ModDialog(D());
  // If both values match after the restore, the edit changed nothing and no reallocation runs.
  if (sweeps == s.OnlineSweeps && results == s.OnlineResults) return;
  // Rejects a sweep count below OnlineMaxSwp; for example, 256 sweeps with OnlineMaxSwp 512 is
  // refused and the restored values stay.
  if (s.OnlineMaxSwp > sweeps) {
    OK_Alert("\"Analysis Sweeps\" must be >= \"Max. Sweep Redrawn\"");
    return;
  }
  // On success, the new pair is stored and the analysis dialog's matrix limits follow it. On
  // failure, the alert leaves the restored values in the configuration.
  if (ReallocateMatrix_OnlineRun(sweeps, results)) {
    s.OnlineSweeps = sweeps;
    s.OnlineResults = results;
    SetMatrixLimits_OnlineDialog();
  } else {
    OK_Alert("Analysis buffer could not be re-allocated!");
  }
}

// Bound to both the sweep field and the result field. It returns at once when Mode() is 1;
// otherwise it redraws both fields and the sweep title so they show whatever DoReallocOnline left.
void ReallocOnline() {
  if (Mode() == 1) return;
  DoReallocOnline();
  Redraw(AnalysisSwps_SetupDialogBase);
  Redraw(AnalysisResults_SetupDialogBase);
  Redraw(TitleOf(AnalysisSwps_SetupDialogBase));
}

// A maximum above OnlineSweeps is alerted and restored through RestoreLastValue_ModDialog, while
// an equal value is accepted.
void CheckOnlineMaxSwp() {
  if (S().OnlineMaxSwp <= S().OnlineSweeps) return;
  OK_Alert("\"Max. Sweep Redrawn\" must be =< \"Analysis Sweeps\"");
  RestoreLastValue_ModDialog(D());
  Redraw(AnalysisMaxSwp_SetupDialogBase);
}

// Control-window bars.
uint8_t FixedValue = 0, AmplValue = 0;
// The bar step is (FixedProtocols+1)/8 clamped to 0..5. For example, 23 gives 3, and
// SetFixedProtocols maps 3 back to 3*8-1 = 23, so counts of the form 8k-1 round-trip.
void UpdateFixedProtocols() { FixedValue = uint8_t(std::clamp((S().FixedProtocols + 1) / 8, 0, 5)); }
// Writes only in Mode() 3, and only when the step maps to a different count, so an unmoved bar
// never triggers a recreation of the control dialog.
void SetFixedProtocols() {
  if (Mode() != 3) return;
  const int16_t wanted = int16_t(FixedValue * 8 - 1);
  if (wanted == S().FixedProtocols) return;
  S().FixedProtocols = wanted;
  SetRecreateCtrlDialog();
}
// The bar step is AmplProtocols/4 clamped to 0..6. For example, 13 gives 3, and a SetAmplProtocols
// call in Mode() 3 then stores 12.
void UpdateAmplProtocols() { AmplValue = uint8_t(std::clamp(S().AmplProtocols / 4, 0, 6)); }
void SetAmplProtocols() {
  if (Mode() != 3) return;
  const int16_t wanted = int16_t(AmplValue * 4);
  if (wanted == S().AmplProtocols) return;
  S().AmplProtocols = wanted;
  SetRecreateAmplDial();
}

}  // namespace

// Returns true when the dialog may go on. Unmodified assignments pass at once. Otherwise duplicate
// (kind, enumerator) pairs among the shown traces are counted and offered as Keep, Undo or
// Resolve: answer 3 returns false and answer 2 undoes. Any edits still pending then need a
// restart, where answer 1 undoes and returns false.
bool CheckTraceKinds() {
  ConfigurationRecord& s = S();
  if (!TcModeModified) return true;
  // Only the first ShownTraces slots are compared, clamped to 0..32 so that a bad count never
  // indexes past the 32 slots.
  const int32_t shown = std::clamp<int32_t>(s.ShownTraces, 0, 32);
  int32_t duplicates = 0;
  // Pairs are counted, not traces: three traces that share one kind and enumerator count as 3
  // duplicates.
  for (int32_t i = 1; i <= shown; ++i)
    for (int32_t j = i + 1; j <= shown; ++j)
      if (s.TcKind[i] == s.TcKind[j] && s.TcEnumerator[i] == s.TcEnumerator[j]) ++duplicates;
  if (duplicates > 0) {
    char text[160] = "Trace Properties\r\rThere are ";
    Integer_Decode(duplicates, text, 0);
    Concat_Strings(text, " duplicated trace assignment(s):");
    const int32_t answer = Choice_Alert(text, "Keep", "Undo", "Resolve", 3);
    if (answer == 3) return false;
    if (answer == 2) UndoTraceAssignments();
  }
  // Checked again because UndoTraceAssignments clears TcModeModified; after an undo there is
  // nothing left to restart for.
  if (!TcModeModified) return true;
  char text[256] = "Trace Assignments\r\rTo activate the new trace assignments\ryou must store the configuation and\r"
                   "re-start ";
  Concat_Strings(text, ProgramName_StimBase);
  if (Choice_Alert(text, "Undo", "", "Restart", 3) == 1) {
    UndoTraceAssignments();
    return false;
  }
  Hook_VerifyShutdown_MainMenus();
  // The result is true only if the shutdown hook left ControlStatus at or above
  // StatusQuit_StimBase.
  return State_StimBase.ControlStatus >= StatusQuit_StimBase;
}

// Binds all 32 trace rows, the analysis fields and the two bars to their configuration values and
// handlers. The bar values are computed last so that FixedValue and AmplValue start in step with
// the configuration.
void FillProcsTraces() {
  ConfigurationRecord& s = S();
  for (int32_t n = 1; n <= 32; ++n) {
    Bind(TrKind_SetupDialogBase(n), &s.TcKind[n], SetTraceKind);
    // The enumerator popup has no handler, so picking an enumerator does not rebuild any list.
    Bind(TrEnum_SetupDialogBase(n), LowByteAdr_ModDialogUt(&s.TcEnumerator[n], 1), nullptr);
  }
  Bind(TrUndo_SetupDialogBase, nullptr, UndoTraceAssignments);
  Bind(TrReset_SetupDialogBase, nullptr, ResetTraceAssignments);
  Bind(AnalysisMaxSwp_SetupDialogBase, &s.OnlineMaxSwp, CheckOnlineMaxSwp);
  Drag(AnalysisMaxSwp_SetupDialogBase, "", 0, Int32Value, 0, 1.0, 1.0, 10000.0);
  Bind(AnalysisSwps_SetupDialogBase, &s.OnlineSweeps, ReallocOnline);
  Drag(AnalysisSwps_SetupDialogBase, "", 0, Int32Value, 0, 256.0, 256.0, 102400.0);
  Bind(AnalysisResults_SetupDialogBase, &s.OnlineResults, ReallocOnline);
  Drag(AnalysisResults_SetupDialogBase, "", 0, Int32Value, 0, 1.0, 8.0, 1024.0);
  Bind(FixedProtocols_SetupDialogBase, &FixedValue, SetFixedProtocols, UpdateFixedProtocols);
  Bind(AmplProtocols_SetupDialogBase, &AmplValue, SetAmplProtocols, UpdateAmplProtocols);
  UpdateFixedProtocols();
  UpdateAmplProtocols();
}

}  // namespace setupdialog

using namespace setupdialog;

// For each trace row that is laid out, fills the 32 entries of its enumerator list. Entries up to
// InstanceCount get their names and are enabled, except amplifier channels of an AD input trace;
// the remaining entries are blanked and disabled. For example, kind 8 gives 5 named entries and 27
// blank ones.
void UpdateTraceKindLists_SetupDialog() {
  ConfigurationRecord& s = S();
  for (int32_t n = 1; n <= 32; ++n) {
    const int32_t item = TrEnum_SetupDialogBase(n);
    if (!Laid(item)) continue;
    const uint8_t kind = s.TcKind[n];
    const int32_t count = InstanceCount(kind);
    // Pulls an out-of-range enumerator down to the last valid entry; for example, 20 with 16
    // entries becomes 15. A count of 0 skips this step.
    if (s.TcEnumerator[n] >= count && count >= 1) s.TcEnumerator[n] = int16_t(count - 1);
    for (int32_t e = 1; e <= 32; ++e) {
      if (e <= count) {
        char name[80];
        name[0] = '\0';
        TcKind_to_String_DialogUt(kind, e - 1, name);
        ChangeListText_ModDialogUt(D(), item, e, name);
        EnableItemInList_ModDialogUt(D(), item, e, !(kind == AdInput_TcKind && IsAmplifierChannel_Amplifier(e - 1)));
      } else {
        ChangeListText_ModDialogUt(D(), item, e, "               ");
        EnableItemInList_ModDialogUt(D(), item, e, false);
      }
    }
    const int32_t current = s.TcEnumerator[n];
    // As a final guard, the enumerator becomes 0 when it is negative, 32 or more, or points at a
    // disabled entry such as a blank slot or an amplifier channel.
    if (current < 0 || current >= 32 || !ItemEnabled_ModDialogUt(D(), item, current + 1)) s.TcEnumerator[n] = 0;
  }
}
