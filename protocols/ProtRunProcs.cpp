/*
 * Carries out the parameter work of the protocol's non-blocking events: display and filter
 * settings, PGF parameter arithmetic, solutions, sweep labels, digital outputs, WriteValue output,
 * the text tests of IF, file operations, replay, launch and export. Each event function reads its
 * fields at fixed byte offsets through the protrun helpers (Get, Byte, Flag, Text), then changes
 * Settings_Setup, State_StimBase or the data tree, or calls a hook. The hooks defined here are the
 * defaults used when the window or module behind them is absent, so callers can always call
 * through them. Export sets the export module's flags only for its own call and puts them back
 * afterwards.
 */
#include "protocols/ProtRunProcs.h"

#include <cmath>
#include <cstdlib>

#include "acquisition/Continuous.h"
#include "acquisition/StimRun.h"
#include "acquisition/TraceBuffer.h"
#include "amplifier/Amplifier.h"
#include "appenv/Alert.h"
#include "daq/Brio.h"
#include "datafiles/FileIO.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "display/ControlDialog.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "platform/sys/SysServices.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtMacros.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtRunInternal.h"
#include "runtime/Decode.h"
#include "runtime/LongMath.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimGen.h"
#include "storage/IOBase.h"
#include "storage/Login.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

using namespace protrun;

namespace {

// Storage behind the export hooks when no export module points them elsewhere; the file question
// is on by default.
char OwnExportName[256] = "";
bool OwnAutoOverwrite = false;
bool OwnAllPages = false;
bool OwnFileQuestion = true;

// The default for hooks that return nothing and take no argument.
void Nothing() {}

}  // namespace

// Most defaults do nothing or return NaN, false, nil, zero or a cleared text; the exceptions below
// act on their own.
double (*Hook_GetLastResult_OnlineRun)(int32_t) = [](int32_t) { return NaN_LongMath; };
void (*Hook_ExecuteEvent_OnlineDialog)(ConstStringRef, uint8_t, uint8_t, bool, uint16_t, uint16_t) =
    [](ConstStringRef, uint8_t, uint8_t, bool, uint16_t, uint16_t) {};
// Without a PGF window the sequence is searched in the pool root directly; nil when there is no
// root pointer or no pool.
StimulationRecord* (*Hook_FindSequence_PgfProcs)(ConstStringRef) = [](ConstStringRef name) -> StimulationRecord* {
  if (Hook_PgfPoolRoot_PgfBase == nullptr || *Hook_PgfPoolRoot_PgfBase == nullptr) return nullptr;
  return FindSequence_PgfPool(*Hook_PgfPoolRoot_PgfBase, name);
};
void (*Hook_SendString_SerialDialog)(ConstStringRef) = [](ConstStringRef) {};
void (*Hook_LastInput_SerialDialog)(StringRef) = [](StringRef text) { Clear_Strings(text); };
char (*Hook_FileName_ExpBase)[256] = &OwnExportName;
bool* Hook_AutoOverwrite_ExpBase = &OwnAutoOverwrite;
bool* Hook_AllPages_Export = &OwnAllPages;
bool* Hook_FileQuestion_Export = &OwnFileQuestion;
bool (*Hook_DoExport_Export)() = [] { return false; };
void (*Hook_LastInput_StelCommIO)(StringRef) = [](StringRef text) { Clear_Strings(text); };
double (*Hook_LastValue_StelCommIO)() = [] { return 0.0; };
void (*Hook_WriteToOutFile_StelCommIO)(ConstStringRef, bool, int32_t) = [](ConstStringRef, bool, int32_t) {};
bool (*Hook_GetSender_BatchComm)() = [] { return false; };
bool (*Hook_GetPolling_BatchComm)() = [] { return false; };
void (*Hook_EndRepeat_EIS_Method)(const ProtocolEventRecord*) = [](const ProtocolEventRecord*) {};
StimulationRecord* (*Hook_StartSequence_SqVoltammetry)(const ProtocolEventRecord*, int32_t&) =
    [](const ProtocolEventRecord*, int32_t&) -> StimulationRecord* { return nullptr; };
StimulationRecord* (*Hook_StartSequence_OCP_Method)(const ProtocolEventRecord*, int32_t&) =
    [](const ProtocolEventRecord*, int32_t&) -> StimulationRecord* { return nullptr; };
StimulationRecord* (*Hook_StartSequence_CV_Method)(const ProtocolEventRecord*, int32_t&) =
    [](const ProtocolEventRecord*, int32_t&) -> StimulationRecord* { return nullptr; };
StimulationRecord* (*Hook_StartSequence_EIS_Method)(const ProtocolEventRecord*, int32_t&) =
    [](const ProtocolEventRecord*, int32_t&) -> StimulationRecord* { return nullptr; };
void (*Hook_AfterBreak_CV_Method)() = Nothing;
void (*Hook_AfterBreak_EIS_Method)() = Nothing;
void (*Hook_AfterBreak_OCP_Method)() = Nothing;
void (*Hook_AfterBreak_SqVoltammetry)() = Nothing;
void (*Hook_ExecuteLockIn_LockIn)(const ProtocolEventRecord*) = [](const ProtocolEventRecord*) {};
void (*Hook_ExecuteEvent_Photometry)(const ProtocolEventRecord*) = [](const ProtocolEventRecord*) {};
bool (*Hook_ImagingSendStartCommand_Photometry)(StimulationRecord*) = [](StimulationRecord*) { return false; };
// Without the marker window a marker always fails with this text, so a Solutions event that asks
// for a marker returns false.
bool (*Hook_AddMarker_MarkerDialog)(bool, int32_t, double, ConstStringRef, StringRef) =
    [](bool, int32_t, double, ConstStringRef, StringRef errorText) {
      Assign_Strings(errorText, "No marker without the marker window.");
      return false;
    };
// Without these modules the solution changer reports success, and every solution counts as present
// in the Solution Base.
bool (*Hook_ExecuteEvent_SolChanger)(const ProtocolEventRecord*, StringRef) = [](const ProtocolEventRecord*,
                                                                                 StringRef) { return true; };
bool (*Hook_BaseHolds_SolFile)(int32_t) = [](int32_t) { return true; };
// Without the I/O controls window the outputs are written to the interface directly.
void (*Hook_SetDac_IOControls)(int32_t, double) = [](int32_t channel, double value) {
  // Refused while acquiring; with an interface status of 0 nothing is written and no message is
  // shown.
  if (State_StimBase.Acquiring) {
    WriteAlertLine_TermIO("Cannot set a DAC during acquisition! ");
    return;
  }
  if (Status_Brio() != 0) SetDacReal_Brio(channel, value);
};
void (*Hook_SetDig_IOControls)(int32_t, bool) = [](int32_t bit, bool high) {
  // Bits outside 0..15 or above MaxDigOutBit are ignored. The current output word is read, changed
  // and written back, so other bits keep their level. Example: word 0x0005 with bit 1 set high
  // gives 0x0007; bit 0 set low gives 0x0004.
  if (bit < 0 || bit > 15 || bit > State_StimBase.MaxDigOutBit || Status_Brio() == 0) return;
  uint16_t word = GetDigitalOutState_Brio();
  word = high ? uint16_t(word | (1u << bit)) : uint16_t(word & ~(1u << bit));
  SetDigValue_Brio(word);
};
// Replaces the whole output word at once.
void (*Hook_SetDigs_IOControls)(uint16_t) = [](uint16_t set) {
  if (Status_Brio() != 0) SetDigValue_Brio(set);
};
void (*Hook_UpdateUsers_IOControls)() = Nothing;
void (*Hook_UpdateSolutions_IOControls)(bool) = [](bool) {};

// ---------------------------------------------------------------------------

void WriteEvent_ProtRunProcs(ConstStringRef text) {
  // Goes to the audit trail first and to the terminal only when the audit write returns false.
  if (!WriteItemToAudit_Login(text)) WriteLine_TermIO(text);
}

// The control window's visible row plus its scroll offset gives the 1-based pool entry; values
// from the PGF hooks take precedence over the control dialog's. Example: offset 3, row 2 starts
// entry 5. With no pool, or an entry outside 1..Entries, nothing starts. The start is interactive
// and has no imaging answer.
void StartCurrentSequence_ProtRunProcs() {
  const int32_t offset =
      Hook_SeqScrollOffset_PgfBase != nullptr ? *Hook_SeqScrollOffset_PgfBase : SeqScrollOffset_ControlDialog;
  const int32_t row = Hook_ActiveSeqIndex_PgfBase != nullptr ? *Hook_ActiveSeqIndex_PgfBase : ActiveSeqIndex_ControlDialog;
  if (Hook_PgfPoolRoot_PgfBase == nullptr || *Hook_PgfPoolRoot_PgfBase == nullptr) return;
  void* root = *Hook_PgfPoolRoot_PgfBase;
  const int32_t n = offset + row;
  if (n < 1 || n > Entries_Tree(root)) return;
  StartSeq_ProtRun(static_cast<StimulationRecord*>(Get_Tree(root, n)), false, true);
}

// ---------------------------------------------------------------------------
// Settings of the display and the run.

bool ExecuteFilter_ProtRunProcs(const ProtocolEventRecord* event) {
  // For each shown trace c (at most 36), flag 192+c marks a new bandwidth, held as a float at
  // 48+4c, for display slot c+1. Example: c = 2 reads flag 194 and the float at 56 into
  // DigBandwidth[3]. The loop stops at the first flagged trace with no slot. Always returns true.
  const int32_t shown = Settings_Setup.ShownTraces;
  for (int32_t c = 0; c < shown && c < 36; ++c) {
    if (!Flag(event, 192 + c)) continue;
    if (c + 1 >= DisplaySlots_Setup) break;
    Settings_Setup.DigBandwidth[c + 1] = Get<float>(event, 48 + 4 * c);
    FlushTrace_Display(c + 1);
  }
  UpdateItem_ModDialog(&Dialog_OsciDialog, 19);
  return true;
}

// Bytes 56..61 are three-state: 0 leaves a setting alone, 1 turns it on, any other value turns it
// off. lastStep keeps only the latest setting changed, and the menu refresh at the end depends on
// it: when an overlay setting (2, 3) is the last one changed, the menus are not refreshed.
void SetOsci_ProtRunProcs(const ProtocolEventRecord* event) {
  int32_t lastStep = 0;
  // Flag 52 applies the trace masks: the word at 48 holds traces 1..16 and the word at 50 holds
  // traces 17..32, each bit setting bit 0 of DrawKind. Example: low = 0x0005 shows traces 1 and 3.
  // The first shown trace is then searched up to slot 36; it is 0 when no trace is shown.
  if (Flag(event, 52)) {
    const uint16_t low = Get<uint16_t>(event, 48);
    const uint16_t high = Get<uint16_t>(event, 50);
    for (int32_t n = 1; n <= 32 && n < DisplaySlots_Setup; ++n) {
      const bool on = n <= 16 ? ((low >> (n - 1)) & 1u) != 0 : ((high >> (n - 17)) & 1u) != 0;
      Settings_Setup.DrawKind[n] = on ? uint16_t(Settings_Setup.DrawKind[n] | 1u) : uint16_t(Settings_Setup.DrawKind[n] & ~1u);
    }
    int32_t firstShown = 0;
    for (int32_t n = 1; n <= 36 && n < DisplaySlots_Setup; ++n) {
      if (Settings_Setup.DrawKind[n] & 1u) {
        firstShown = n;
        break;
      }
    }
    State_StimBase.FirstShownTrace = firstShown;
    lastStep = 1;
  }
  if (Byte(event, 56) != 0) {
    Settings_Setup.OverlaySweeps = Byte(event, 56) == 1;
    // Switching overlay off also clears OverlayAll, so "all" never remains without overlay.
    if (!Settings_Setup.OverlaySweeps) Settings_Setup.OverlayAll = false;
    UpdateOverlays_OsciDialog();
    lastStep = 2;
  }
  if (Byte(event, 57) != 0) {
    Settings_Setup.OverlayAll = Byte(event, 57) == 1;
    UpdateOverlays_OsciDialog();
    lastStep = 3;
  }
  if (Byte(event, 58) != 0) {
    Settings_Setup.SubtractZero = Byte(event, 58) == 1;
    FlushTraces_Display();
    lastStep = 4;
  }
  if (Byte(event, 59) != 0) {
    Settings_Setup.SubtractLeak = Byte(event, 59) == 1;
    FlushTraces_Display();
    lastStep = 5;
  }
  if (Byte(event, 60) != 0) {
    Settings_Setup.ShowLeak = Byte(event, 60) == 1;
    lastStep = 6;
  }
  if (Byte(event, 61) != 0) {
    Settings_Setup.ShowTreeInfo = Byte(event, 61) == 1;
    lastStep = 7;
  }
  // Flags 53..55 are one-shot actions, independent of the settings above.
  if (Flag(event, 53)) Erase_Display(true, true);
  if (Flag(event, 54)) Hook_ClearGraphs_OnlineRun();
  if (Flag(event, 55)) ResetTimer_ControlDialog();
  if (lastStep == 1 || lastStep >= 4) Hook_Update_MainMenus();
}

// Byte 192 selects parameter 0..9, and byte 194 selects the operation. operation % 5 chooses set,
// add, subtract, multiply or divide. Operations 5..9 take the operand from
// Settings_Setup.Value[byte 193], or 0 for an index of 32 or more, instead of the double at 48.
// Example: Params[3] = 5 with operation 8 and Value[i] = 2 gives 10.
void PgfParamEvent_ProtRunProcs(const ProtocolEventRecord* event) {
  const int32_t p = Byte(event, 192);
  if (p > 9 || Hook_PgfPoolRoot_PgfBase == nullptr || *Hook_PgfPoolRoot_PgfBase == nullptr) return;
  auto* root = static_cast<StimRootRecord*>(*Hook_PgfPoolRoot_PgfBase);
  const uint8_t operation = Byte(event, 194);
  double operand = Get<double>(event, 48);
  if (operation >= 5) {
    const int32_t i = Byte(event, 193);
    operand = i < 32 ? Settings_Setup.Value[i] : 0.0;
  }
  double value = root->Params[p];
  switch (operation % 5) {
    case 0: value = operand; break;
    case 1: value += operand; break;
    case 2: value -= operand; break;
    case 3: value *= operand; break;
    default: value /= operand; break;
  }
  // Operations above 9 compute a value but store nothing.
  if (operation > 9) return;
  // A result that IsValidNumber rejects is stored as 0.
  if (!IsValidNumber_LongMath(value)) value = 0.0;
  root->Params[p] = value;
  Hook_UpdateParamItem_PgfDialog(p);
}

// Fills reason with "Solution n not found in Solution Base." when the base does not hold the
// index.
bool SolutionInBase_ProtRunProcs(int32_t index, StringRef reason) {
  if (Hook_BaseHolds_SolFile(index)) return true;
  Assign_Strings(reason, "Solution ");
  Integer_Decode(index, reason, 0);
  Concat_Strings(reason, " not found in Solution Base.");
  return false;
}

// The slot is byte 58 only when ShowSol is 2, otherwise 0; a slot above 7 also falls back to 0.
// Flags 56 and 57 set the internal and external solution numbers from the integers at 48 and 52.
bool SolutionsEvent_ProtRunProcs(const ProtocolEventRecord* event, StringRef errorText) {
  bool changed = false;
  int32_t i = Settings_Setup.ShowSol == 2 ? Byte(event, 58) : 0;
  if (i > 7) i = 0;
  if (Flag(event, 56)) {
    Settings_Setup.IntSols[i] = Get<int32_t>(event, 48);
    changed = true;
  }
  if (Flag(event, 57)) {
    Settings_Setup.ExtSols[i] = Get<int32_t>(event, 52);
    changed = true;
  }
  bool result = true;
  // Flag 59 adds a marker with the text at 60; its first argument tells whether a solution
  // changed. The marker's result replaces changed, so a failed marker also skips the I/O controls
  // refresh, and the event's result is the marker's alone.
  if (Flag(event, 59)) {
    result = Hook_AddMarker_MarkerDialog(Flag(event, 56) || Flag(event, 57), 0, GetTime_RealTime(),
                                         Text(event, 60, 80), errorText);
    changed = result;
  }
  if (changed) Hook_UpdateSolutions_IOControls(true);
  return result;
}

void SweepLabelEvent_ProtRunProcs(const ProtocolEventRecord* event) {
  const ConstStringRef text = Text(event, 48, 80);
  if (Byte(event, 208) == 1) {
    auto* sweep = reinterpret_cast<SweepRecord*>(State_StimBase.Trees.Sweep);
    if (sweep == nullptr) return;
    Assign_Strings(sweep->Label, text);
    UpdateTreeWindow_TreeProcs();
    UpdateParameters_TreeProcs();
    return;
  }
  Assign_Strings(State_StimBase.SweepLabel, text);
}

// ---------------------------------------------------------------------------
// Outputs.

void SetDig_ProtRunProcs(const ProtocolEventRecord* event) {
  // Byte 50 is the bit and flag 51 its level; the hook applies the further limit of MaxDigOutBit.
  const int32_t bit = Byte(event, 50);
  // A bit beyond the outputs' word names no output.
  if (bit > 15) return;
  Hook_SetDig_IOControls(bit, Flag(event, 51));
}

// Only window targets 0..31 are passed on.
void WindowSwitchEvent_ProtRunProcs(const ProtocolEventRecord* event) {
  const int32_t target = Byte(event, 48);
  if (target > 31) return;
  Hook_ListSwitch_WindowSwitch(target);
}

void SerialEvent_ProtRunProcs(const ProtocolEventRecord* event) { Hook_SendString_SerialDialog(Text(event, 48, 80)); }

// Passes the event's fields to the trace buffer in the callee's parameter order; byte 196 comes
// after flag 197.
void TraceBufferEvent_ProtRunProcs(const ProtocolEventRecord* event) {
  ExecuteEvent_TraceBuffer(Get<double>(event, 48), Get<double>(event, 56), Text(event, 64, 128), Byte(event, 192),
                           Byte(event, 193), Byte(event, 194), Byte(event, 195), Flag(event, 197), Byte(event, 196),
                           Flag(event, 198), Flag(event, 199), Flag(event, 200));
}

void ExecuteTestPulse_ProtRunProcs() {
  State_StimBase.MonitorTime = 0.0;
  TestPulse_Amplifier();
}

// ---------------------------------------------------------------------------
// WriteValue.

bool WriteValueEvent_ProtRunProcs(const ProtocolEventRecord* event) {
  // The prefix text at 112 begins the output. A leading '&' with a digit chooses the connection
  // when the batch link sends and polls: "&2" gives connection 1. The two characters are then
  // blanked and trimmed whether or not the connection changed.
  int32_t connection = State_StimBase.CommTarget;
  char output[256] = "";
  Assign_Strings(output, Text(event, 112, 64));
  if (output[0] == '&') {
    if (Settings_Setup.BatchCommKind != 0 && Hook_GetSender_BatchComm() && Hook_GetPolling_BatchComm())
      connection = int32_t(uint8_t(output[1])) - int32_t('1');
    output[0] = ' ';
    if (output[1] != 0) output[1] = ' ';
    TrimLeading_Strings(output, ' ');
  }
  // A connection outside 0..3, including one from a non-digit after '&', becomes 0.
  if (connection < 0 || connection > 3) connection = 0;
  const ConstStringRef address = Text(event, 48, 64);
  // A non-empty address at 48 appends its value: the macro error text on failure, the text form
  // when asked as text or when the value is not a number, otherwise the number with NotebookDigits
  // digits in scientific or engineering notation.
  if (Length_Strings(address) > 0) {
    double value = 0.0;
    bool isNumber = false;
    char text[256] = "";
    char error[128] = "";
    const bool asText = Flag(event, 176);
    if (!GetItemValue_ProtMacros(address, asText, false, value, isNumber, text, error)) {
      Concat_Strings(output, error);
    } else if (asText || !isNumber) {
      Concat_Strings(output, text);
    } else {
      char number[40] = "";
      const int32_t digits = Settings_Setup.NotebookDigits;
      if (Settings_Setup.ScientUnits) {
        Scientific_Decode(value, number, digits);
      } else {
        Engineering_Decode(value, number, digits);
      }
      TrimLeading_Strings(number, ' ');
      Concat_Strings(output, number);
    }
  }
  // Each destination has its own flag: 179 for the batch output file (only with a batch link), 178
  // for the terminal, where 177 chooses a line end over ", ", 180 for the audit trail and 181 for
  // an alert. The event always succeeds.
  if (Flag(event, 179) && Settings_Setup.BatchCommKind != 0) Hook_WriteToOutFile_StelCommIO(ConstStringRef(output), true, connection);
  if (Flag(event, 178)) {
    WriteString_TermIO(output);
    if (Flag(event, 177)) {
      WriteLn_TermIO();
    } else {
      WriteString_TermIO(", ");
    }
  }
  if (Flag(event, 180)) WriteToAudit_Login(output);
  if (Flag(event, 181)) OK_Alert(output);
  return true;
}

// ---------------------------------------------------------------------------
// IF sources of texts.

namespace {

// Search_Strings returns a negative position when the pattern is absent.
bool Contains(ConstStringRef text, ConstStringRef pattern) { return Search_Strings(text, pattern, 0) >= 0; }

// found and the result by the comparison byte (1: does not contain).
bool ContainsResult(const ProtocolEventRecord* event, ConstStringRef input, bool& found) {
  // An empty pattern tests only that the input is non-empty. Example: input "OK" with pattern ""
  // gives found = true, and byte 146 = 1 turns the result into false.
  const ConstStringRef text = Text(event, 64, 80);
  found = Length_Strings(text) == 0 ? Length_Strings(input) > 0 : Contains(input, text);
  return Byte(event, 146) == 1 ? !found : found;
}

}  // namespace

// Unlike ContainsResult, an empty pattern here returns the negate flag alone, so "contains" fails
// and "does not contain" succeeds. With no selected series, found is false.
bool IfSeriesNameEvent_ProtRunProcs(const ProtocolEventRecord* event) {
  const ConstStringRef text = Text(event, 64, 80);
  const bool negate = Byte(event, 146) == 1;
  if (Length_Strings(text) == 0) return negate;
  const auto* series = reinterpret_cast<const SeriesRecord*>(State_StimBase.Trees.Series);
  const bool found = series != nullptr &&
                     Contains(ConstStringRef(series->Label), text);
  return negate ? !found : found;
}

// Tests the last input of the batch link, read into a 1024-character buffer.
bool IfBatchEvent_ProtRunProcs(const ProtocolEventRecord* event) {
  char input[1024] = "";
  Hook_LastInput_StelCommIO(StringRef(input));
  bool found = false;
  return ContainsResult(event, input, found);
}

bool IfSerialEvent_ProtRunProcs(const ProtocolEventRecord* event) {
  char input[1024] = "";
  Hook_LastInput_SerialDialog(StringRef(input));
  bool found = false;
  const bool result = ContainsResult(event, input, found);
  // The log line reports containment itself (found), not the result after negation.
  if (Settings_Setup.SerialWrite) {
    const ConstStringRef text = Text(event, 64, 80);
    char line[1200] = "Serial-Event: ";
    if (Length_Strings(text) > 0) {
      Concat_Strings(line, "\"");
      Concat_Strings(line, input);
      Concat_Strings(line, "\" ");
      if (!found) Concat_Strings(line, "not ");
      Concat_Strings(line, "contains \"");
      Concat_Strings(line, text);
      Concat_Strings(line, "\".");
    } else if (input[0] != 0) {
      Concat_Strings(line, "not empty \"");
      Concat_Strings(line, input);
      Concat_Strings(line, "\".");
    } else {
      Concat_Strings(line, "empty.");
    }
    WriteLine_TermIO(line);
  }
  return result;
}

// ---------------------------------------------------------------------------
// File operations.

namespace {

// Refuses, with a terminal alert, while acquiring or inside a series.
bool AllowFileAccess(bool inSeries) {
  if (State_StimBase.Acquiring) {
    WriteAlertLine_TermIO("Cannot access files while acquiring... ");
    return false;
  }
  if (inSeries) {
    WriteAlertLine_TermIO("Cannot create a new file within a Series... ");
    return false;
  }
  return true;
}

// Picks the tree node at the selection's level; any level above 3 gives the trace.
void* SelectedNode() {
  TreeHandle& h = State_StimBase.Trees;
  switch (h.Level) {
    case 0: return h.Root;
    case 1: return h.Group;
    case 2: return h.Series;
    case 3: return h.Sweep;
    default: return h.Trace;
  }
}

}  // namespace

// Steps run in this order: close (flag 133), BreakStore (byte 135, three-state), new file (flag
// 132, mode 2), then storage (byte 134: 1 starts, other nonzero values end). Starting to store
// without an open read-write file needs a file: AutoName opens a new one, otherwise the user
// chooses. "Existing" leaves mode 0 unless flag 132 has already set 2, which it turns into 4.
// Abort fails the event.
bool FileOpEvent_ProtRunProcs(const ProtocolEventRecord* event, bool inSeries) {
  TreeHandle& h = State_StimBase.Trees;
  if (Flag(event, 133)) {
    if (State_StimBase.Acquiring) {
      WriteAlertLine_TermIO("Cannot close files while acquiring... ");
      return false;
    }
    if (inSeries) {
      WriteAlertLine_TermIO("Cannot close the file within a Series... ");
      return false;
    }
    DoClose_FileIO();
  }
  if (Byte(event, 135) != 0) Settings_Setup.BreakStore = Byte(event, 135) == 1;
  int32_t mode = 0;
  if (Flag(event, 132)) {
    if (!AllowFileAccess(inSeries)) return false;
    mode = 2;
  }
  const uint8_t store = Byte(event, 134);
  if (store == 1 && !(h.DataFile.open && h.ReadWrite)) {
    if (!AllowFileAccess(inSeries)) return false;
    if (Settings_Setup.AutoName) {
      mode = 2;
    } else {
      switch (Choice_Alert("Open Data File:", "New", "Existing", "Abort", 1)) {
        case 1:
          mode = 2;
          break;
        case 2:
          if (mode == 2) mode = 4;
          break;
        default:
          return false;
      }
    }
  }
  // OpenFiles_FileIO is called only when some step chose a mode.
  if (mode != 0) {
    if (!AllowFileAccess(inSeries) || !OpenFiles_FileIO(true, true, uint8_t(mode), true)) return false;
  }
  if (store != 0) {
    State_StimBase.StoreData = store == 1;
    WriteString_TermIO(store == 1 ? ConstStringRef("START storing - ") : ConstStringRef("END storing - "));
    UpdateStore_ControlDialog();
  }
  // Flag 129 (experiment) wins over 128 (group); 130 only updates the file. A failed creation
  // fails the event.
  bool newNode = false;
  if (Flag(event, 129)) {
    if (!NewExperiment_FileIO()) return false;
    newNode = true;
  } else if (Flag(event, 128)) {
    if (!NewGroup_FileIO()) return false;
    newNode = true;
  } else if (Flag(event, 130)) {
    DoUpdate_FileIO();
  }
  const ConstStringRef name = Text(event, 48, 80);
  // The name at 48 labels the new node only in a read-write file. An experiment gets "-" and
  // NextExpNumber appended: "Cell" with number 7 gives "Cell-7".
  if (newNode && Length_Strings(name) > 0 && h.ReadWrite) {
    void* node = SelectedNode();
    if (node != nullptr) {
      char label[32] = "";
      Assign_Strings(label, name);
      if (Flag(event, 129)) {
        char number[16] = "-";
        char digits[16] = "";
        Integer_Decode(Settings_Setup.NextExpNumber, digits, 0);
        Concat_Strings(number, digits);
        Concat_Strings(label, number);
      }
      // The label is written 4 bytes into the node's record, at most 31 characters.
      char* target = static_cast<char*>(node) + 4;
      Assign_Strings(StringRef(target, 31), label);
      UpdateTreeWindow_TreeProcs();
    }
  }
  // Info is written when flag 131 asks for it or when storage changed.
  if (Flag(event, 131) || store != 0) DoInfo_FileIO();
  return true;
}

// ---------------------------------------------------------------------------
// Replay.

void ReplayEvent_ProtRunProcs(const ProtocolEventRecord* event) {
  // Cleared first, so every early return leaves it false; it becomes true only once a node is
  // selected.
  ReplayNewSelection_ProtBase = false;
  TreeHandle& h = State_StimBase.Trees;
  void* node = nullptr;
  // Byte 192 gives the level, 1 root to 5 trace; any other value does nothing.
  switch (Byte(event, 192)) {
    case 1: node = h.Root; break;
    case 2: node = h.Group; break;
    case 3: node = h.Series; break;
    case 4: node = h.Sweep; break;
    case 5: node = h.Trace; break;
    default: return;
  }
  if (node == nullptr) return;
  const uint8_t mode = Byte(event, 193);
  const bool markedOnly = Flag(event, 196);
  // Mode byte 193: 0 and 3 step to the previous sister, 2 and 5 to the next, 1 and 4 stay on the
  // node. Modes 3..5 also show the selection.
  const int32_t step = (mode == 0 || mode == 3) ? -1 : (mode == 2 || mode == 5) ? 1 : 0;
  void* parent = GetParent_Tree(node);
  // Finds the node among its parent's children and steps by step; nil at either end or without a
  // parent. Example: series 4 of 6 with mode 2 gives series 5.
  auto sister = [&](void* from) -> void* {
    if (parent == nullptr) return nullptr;
    const int32_t count = Entries_Tree(parent);
    for (int32_t n = 1; n <= count; ++n) {
      if (Get_Tree(parent, n) != from) continue;
      const int32_t next = n + step;
      return next >= 1 && next <= count ? Get_Tree(parent, next) : nullptr;
    }
    return nullptr;
  };
  if (step != 0) {
    node = sister(node);
    if (node == nullptr) return;
  }
  // Marked-only walks on in the step direction to the first marked node; with step 0 only the node
  // itself is tested.
  if (markedOnly) {
    while (node != nullptr && !GetMark_Tree(node)) node = step != 0 ? sister(node) : nullptr;
    if (node == nullptr) return;
  }
  ReplayNewSelection_ProtBase = true;
  if (Flag(event, 194)) Erase_Display(true, true);
  if (Flag(event, 195)) Hook_ClearGraphs_OnlineRun();
  NewSelection_TreeProcs(node, false);
  if (mode >= 3 && mode <= 5) ShowSelection_TreeProcs(true);
}

// ---------------------------------------------------------------------------
// Launch and Export.

bool LaunchEvent_ProtRunProcs(const ProtocolEventRecord* event) {
  // An empty application name succeeds without launching. The name is extended to a full path, and
  // the document text is cut to 95 characters.
  const ConstStringRef application = Text(event, 48, 80);
  if (Length_Strings(application) == 0) return true;
  char path[256] = "";
  ExtendFileName_IOBase(application, path);
  char document[96] = "";
  Assign_Strings(document, Text(event, 128, 80));
  if (!ApplicationStart(path, document, true)) {
    char line[160] = "Lauch failed: \"";
    Concat_Strings(line, application);
    Concat_Strings(line, "\"");
    WriteAlertLine_TermIO(line);
    return false;
  }
  return true;
}

namespace {

// Reads the next number of the target text; sign tells a relative move.
bool NextTargetNumber(ConstStringRef text, int32_t& position, int32_t& value, bool& relative, bool& done) {
  const int32_t length = Length_Strings(text);
  while (position < length && text.Chars[position] == ' ') ++position;
  if (position < length && text.Chars[position] == ',') {
    ++position;
    while (position < length && text.Chars[position] == ' ') ++position;
  }
  if (position >= length) {
    done = true;
    return true;
  }
  relative = text.Chars[position] == '+' || text.Chars[position] == '-';
  const bool negative = text.Chars[position] == '-';
  if (relative) ++position;
  if (position >= length || text.Chars[position] < '0' || text.Chars[position] > '9') return false;
  int64_t number = 0;
  while (position < length && text.Chars[position] >= '0' && text.Chars[position] <= '9') {
    number = number * 10 + (text.Chars[position] - '0');
    if (number > 1000000000) return false;
    ++position;
  }
  value = int32_t(negative ? -number : number);
  return true;
}

// The 1-based position of the node among its parent's children; 0 for nil or a node without a
// parent.
int32_t EntryOf(void* node) {
  if (node == nullptr) return 0;
  void* parent = GetParent_Tree(node);
  if (parent == nullptr) return 0;
  for (int32_t n = 1; n <= Entries_Tree(parent); ++n)
    if (Get_Tree(parent, n) == node) return n;
  return 0;
}

}  // namespace

// The extension follows ExportTarget; targets without one leave the export file name untouched.
bool ExportEvent_ProtRunProcs(const ProtocolEventRecord* event) {
  const char* extension = nullptr;
  switch (Settings_Setup.ExportTarget) {
    case 0: extension = ".asc"; break;
    case 1: extension = ".itx"; break;
    case 2: extension = ".mat"; break;
    case 5: extension = ".inf"; break;
    default: break;
  }
  TreeHandle& h = State_StimBase.Trees;
  const ConstStringRef targetText = Text(event, 128, 80);
  // The target text walks down from the root through group, series, sweep and trace. A signed
  // number moves relative to the selected entry at that level, a nonzero number picks that entry,
  // and 0 keeps the selected one. Example: with group 2 and series 5 selected, "0,-1" selects
  // group 2, series 4. The walk ends with the text, so "3" selects group 3.
  if (Length_Strings(targetText) > 0) {
    void* current[4] = {h.Group, h.Series, h.Sweep, h.Trace};
    void* node = h.Root;
    int32_t position = 0;
    for (int32_t level = 0; level < 4; ++level) {
      int32_t value = 0;
      bool relative = false;
      bool done = false;
      if (!NextTargetNumber(targetText, position, value, relative, done)) {
        WriteAlertLine_TermIO("Export event: error defining target.");
        return false;
      }
      if (done) break;
      int32_t entry = EntryOf(current[level]);
      if (relative) {
        entry += value;
      } else if (value != 0) {
        entry = value;
      }
      void* child = node != nullptr && entry >= 1 && entry <= Entries_Tree(node) ? Get_Tree(node, entry) : nullptr;
      if (child == nullptr) {
        WriteAlertLine_TermIO("Export event: error defining target.");
        return false;
      }
      node = child;
    }
    NewSelection_TreeProcs(node, false);
  }
  char (&fileName)[256] = *Hook_FileName_ExpBase;
  if (extension != nullptr) {
    // With a base name at 48, the folder comes from the previous export name, or the data file
    // path when there is none, cut after its last '/'; with no '/' the folder is empty. Byte 209 =
    // 1 allows overwriting.
    const ConstStringRef first = Text(event, 48, 80);
    if (Length_Strings(first) > 0) {
      char folder[256] = "";
      Assign_Strings(folder, fileName[0] != 0 ? ConstStringRef(fileName) : ConstStringRef(h.FilePath));
      const int32_t slash = [&] {
        int32_t last = -1;
        for (int32_t i = 0; folder[i] != 0; ++i)
          if (folder[i] == '/') last = i;
        return last;
      }();
      folder[slash + 1] = 0;
      if (!MakeAutoName_FileIO(fileName, folder, Lit(extension), first, Byte(event, 209) == 1, true)) return false;
    } else {
      // Without a base name, the previous export folder is joined with the data file name. With no
      // folder, the data file path without its extension is used; the dot is forgotten at each
      // '/', so only a dot in the last path part counts. Example: "/data/run.v2/file" keeps its
      // whole text.
      char name[256] = "";
      int32_t slash = -1;
      for (int32_t i = 0; fileName[i] != 0; ++i)
        if (fileName[i] == '/') slash = i;
      if (slash >= 0) {
        Substring_Strings(name, fileName, 0, slash + 1);
        Concat_Strings(name, h.FileName);
      } else {
        Assign_Strings(name, h.FilePath);
        int32_t dot = -1;
        for (int32_t i = 0; name[i] != 0; ++i) {
          if (name[i] == '.') dot = i;
          if (name[i] == '/') dot = -1;
        }
        if (dot >= 0) name[dot] = 0;
      }
      // Then "_" and the ID of the selection down to its current level are appended.
      Concat_Strings(name, "_");
      void* group = h.Group;
      void* series = h.Level >= 2 ? h.Series : nullptr;
      void* sweep = h.Level >= 3 ? h.Sweep : nullptr;
      void* trace = h.Level >= 4 ? h.Trace : nullptr;
      AppendTargetID_DialogUt(name, group, series, sweep, trace);
      Assign_Strings(fileName, name);
    }
  }
  // Asking is switched off and overwrite and all-pages follow bytes 209 and 208 for this export
  // only. Question and overwrite are restored afterwards, while all-pages returns to false. The
  // event reports success whatever the export returns.
  const bool question = *Hook_FileQuestion_Export;
  const bool overwrite = *Hook_AutoOverwrite_ExpBase;
  *Hook_FileQuestion_Export = false;
  *Hook_AutoOverwrite_ExpBase = Byte(event, 209) == 1;
  *Hook_AllPages_Export = Byte(event, 208) == 1;
  Hook_DoExport_Export();
  *Hook_FileQuestion_Export = question;
  *Hook_AutoOverwrite_ExpBase = overwrite;
  *Hook_AllPages_Export = false;
  return true;
}
