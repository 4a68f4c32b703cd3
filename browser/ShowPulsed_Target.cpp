// The target in the Parameters window: each level's fields written into the
// items, and the decoders the display and the listing share.

#include <algorithm>
#include <cstring>

#include "analysis/OnlineFit.h"
#include "browser/ShowPulsed.h"
#include "browser/ShowPulsedBase.h"
#include "browser/ShowPulsedFill.h"
#include "browser/ShowPulsedInternal.h"
#include "browser/ShowPulsedProcs.h"
#include "datafiles/Pulsed.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "potpanels/ShowAmplifier.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "storage/SECMProcs.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace showpulsed {

namespace {

constexpr int32_t TextLimit = 79;
constexpr uint8_t CurrentClampMode = 4;
const char Unknown[] = "-------";

DialogRecord* D() { return &Dialog_ShowPulsed; }
ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// A text field of a record (not always ended by a NUL) into an item's text.
void SetText(int32_t item, const char* field, int32_t capacity) {
  // Looks the item up and returns without writing when there is none. Otherwise it copies at most
  // min(capacity, 79) characters, so a field that fills its record slot without a closing NUL is
  // never read past its end. The NUL then goes in at most at index 79.
  DialogItem* it = Item(item);
  if (it == nullptr) return;
  const int32_t n = int32_t(strnlen(field, size_t(std::min(capacity, TextLimit))));
  std::memcpy(it->text, field, size_t(n));
  it->text[n] = '\0';
}
// Writes an already built string, limited to TextLimit characters.
void SetText(int32_t item, ConstStringRef text) {
  if (DialogItem* it = Item(item)) Assign_Strings(StringRef(it->text, TextLimit), text);
}
// Values go through ShowPulsedFill's shown-value store, not into the item text directly.
void SetValue(int32_t item, double value) { SetShownValue_ShowPulsedFill(item, value); }
// The copy is limited both by the record field and by the item's unit buffer less one byte for the
// NUL. A capacity of 1, as for the holding unit, copies a single character.
void SetUnit(int32_t item, const char* unit, int32_t capacity) {
  DialogItem* it = Item(item);
  if (it == nullptr) return;
  const int32_t n = int32_t(strnlen(unit, size_t(std::min<int32_t>(capacity, sizeof it->unit - 1))));
  std::memcpy(it->unit, unit, size_t(n));
  it->unit[n] = '\0';
}
// The title is the text of the item that follows the value item, hence item + 1.
void SetTitle(int32_t item, ConstStringRef title) {
  if (DialogItem* it = Item(item + 1)) Assign_Strings(StringRef(it->text, TextLimit), title);
}

void ClockTime(double time, StringRef text) {
  Clear_Strings(text);
  ToTime_RealTime(time, text, true);
}

// The descriptor's unit on the item, its name (or the default) on its title box.
void AssignParamDescr(const ParamDescr& descriptor, const char* defaultName, int32_t item) {
  SetUnit(item, descriptor.Unit, int32_t(sizeof descriptor.Unit));
  // The buffer is one byte longer than Name and starts zeroed, so the copy is always
  // NUL-terminated even when Name is full. An empty Name falls back to the default, e.g. "Aux3".
  char name[sizeof descriptor.Name + 1] = "";
  std::memcpy(name, descriptor.Name, sizeof descriptor.Name);
  SetTitle(item, name[0] == '\0' ? Ref(defaultName) : Ref(name));
}

void ShowRoot(void* record) {
  const auto* root = static_cast<const DataRootRecord*>(record);
  char text[80] = "";
  TimeToDate_ShowPulsedProcs(root->StartTime, text);
  SetText(21, text);
  // The count of child entries comes from the tree, not from a field of the record.
  SetValue(24, Entries_Tree(record));
  SetText(27, root->VersionName, int32_t(sizeof root->VersionName));
  SetText(60, root->RootText, int32_t(sizeof root->RootText));
}

void ShowGroup(void* record) {
  const auto* group = static_cast<const GroupRecord*>(record);
  char text[80] = "";
  GroupHeader(record, text);
  SetText(63, text);
  SetText(66, group->Label, int32_t(sizeof group->Label));
  SetText(138, group->Text, int32_t(sizeof group->Text));
  SetValue(69, group->GroupCount);
  SetValue(72, Entries_Tree(record));
  SetValue(75, group->ExperimentNumber);
  // Matrix size is shown only with the SECM setting. Otherwise items 78 and 81 keep what they
  // held.
  if (Settings_Setup.SECM) {
    SetValue(78, group->MatrixWidth);
    SetValue(81, group->MatrixHeight);
  }
}

void ShowSeries(void* group, void* record) {
  const auto* series = static_cast<const SeriesRecord*>(record);
  // One scratch buffer is reused for the header, the date, the clock time and the series timer,
  // each written before its SetText.
  char text[80] = "";
  SeriesHeader(group, record, text);
  SetText(141, text);
  SetText(144, series->Label, int32_t(sizeof series->Label));
  SetText(156, series->UserName, int32_t(sizeof series->UserName));
  SetText(183, series->Comment, int32_t(sizeof series->Comment));
  SetText(186, series->Method, int32_t(sizeof series->Method));
  TimeToDate_ShowPulsedProcs(series->Time, text);
  SetText(159, text);
  ClockTime(series->Time, text);
  SetText(162, text);
  SetValue(147, series->SeriesCount);
  SetValue(150, Entries_Tree(record));
  SetValue(153, series->NumberSweeps);
  // The series timer is derived from the first sweep (see SeriesTimer), not stored in the series.
  ClockTime(SeriesTimer(series), text);
  SetText(165, text);
  // Items and names pair by index. AssignParamDescr puts each descriptor's unit and name, or the
  // default "AuxN", next to its value.
  constexpr int32_t auxItems[] = {168, 171, 174, 177, 180, 189};
  const char* const auxNames[] = {"Aux1", "Aux2", "Aux3", "Aux4", "Aux5", "Aux6"};
  for (int32_t i = 0; i < 6; ++i) {
    SetValue(auxItems[i], series->AuxParams[i]);
    AssignParamDescr(series->AuxParamDescr[i], auxNames[i], auxItems[i]);
  }
  // Only the labels of items 282 and 285 come from the series; ShowSweep fills their values from
  // the sweep's User1 and User2.
  AssignParamDescr(series->UserParamDescr[0], "User1", 282);
  AssignParamDescr(series->UserParamDescr[1], "User2", 285);
}

void ShowSweep(void* group, void* series, void* record) {
  const auto* sweep = static_cast<const SweepRecord*>(record);
  char text[80] = "";
  SweepHeader(group, series, record, text);
  SetText(252, text);
  SetText(255, sweep->Label, int32_t(sizeof sweep->Label));
  SetValue(258, sweep->SweepCount);
  SetValue(261, Entries_Tree(record));
  SetValue(264, sweep->StimCount);
  ClockTime(sweep->Time, text);
  SetText(267, text);
  ClockTime(sweep->Timer, text);
  SetText(270, text);
  SetValue(273, sweep->Temperature);
  SetValue(282, sweep->User1);
  SetValue(285, sweep->User2);
  // Noise and pipette pressure are filled only for program kinds 0 and 1; other kinds leave those
  // items as they were.
  if (ProgramKind_StimBase <= 1) {
    SetValue(279, sweep->RmsNoise);
    SetValue(276, sweep->PipettePressure);
  }
  // The buffer still holds the timer text, so it is cleared before each 16-bit digital word is
  // decoded into it.
  Clear_Strings(text);
  Set16_Decode(sweep->DigitalIn, text, 16, 16);
  SetText(291, text);
  Clear_Strings(text);
  Set16_Decode(sweep->DigitalOut, text, 16, 16);
  SetText(288, text);
}

void ShowTrace(void* group, void* series, void* sweep, void* record) {
  auto* trace = static_cast<TraceRecord*>(record);
  char text[80] = "";
  TraceHeader(group, series, sweep, record, text);
  SetText(369, text);
  SetText(372, trace->Label, int32_t(sizeof trace->Label));
  SetText(411, trace->YUnit, int32_t(sizeof trace->YUnit));
  SetText(414, trace->XUnit, int32_t(sizeof trace->XUnit));
  // The Y unit labels the items later filled with Y-scaled values (zero offset, range, offset,
  // min, max). The X unit labels time offset, interval and start.
  for (int32_t item : {408, 423, 426, 429, 432}) SetUnit(item, trace->YUnit, int32_t(sizeof trace->YUnit));
  for (int32_t item : {405, 417, 420}) SetUnit(item, trace->XUnit, int32_t(sizeof trace->XUnit));
  DecodeDataKind_ShowPulsedProcs(trace, text);
  SetText(390, text);
  // Cleared first because DecodeMode leaves the text untouched for program kinds it does not
  // handle, which then shows empty.
  Clear_Strings(text);
  DecodeMode_ShowPulsed(trace->RecordingMode, text);
  SetText(393, text);
  DecodeAmplIndex_ShowAmplifier(series, trace, text);
  SetText(396, text);
  Clear_Strings(text);
  // A trace whose data lies in the temporary file gets "-temp" after its offset.
  Integer_Decode(trace->FileOffset, text, IntegerWidth_ShowPulsedProcs(trace->FileOffset));
  if (trace->InTempFile) Concat_Strings(text, "-temp");
  SetText(480, text);
  DecodeDataFormat(trace->DataFormat, text);
  SetText(399, text);
  SetValue(375, trace->TraceCount);
  SetValue(378, trace->DataPoints);
  SetValue(381, trace->AverageCount);
  SetValue(384, trace->LeakCount);
  SetValue(387, trace->LeakTraces);
  SetValue(402, trace->DataScaler);
  SetValue(405, trace->TimeOffset);
  SetValue(417, trace->XInterval);
  SetValue(420, trace->XStart);
  SetValue(426, trace->YOffset);
  SetValue(423, trace->YRange);
  SetValue(429, trace->YMin);
  SetValue(432, trace->YMax);
  SetValue(408, trace->ZeroOffset);
  SetValue(435, trace->Bandwidth);
  SetValue(477, trace->DAChannel);
  SetValue(462, trace->ADChannel);
  SetValue(483, trace->Holding);
  // Mode 4 holds a current, so the unit is "A"; every other mode gets "V".
  SetUnit(483, trace->RecordingMode == CurrentClampMode ? "A" : "V", 1);
  const uint8_t kind = ProgramKind_StimBase;
  // Kinds 0 and 1 show the full set of cell and series parameters. The potentiostat shows only
  // cell potential and seal resistance, and any other kind leaves all of these items unchanged.
  if (kind <= 1) {
    SetValue(438, trace->PipetteResistance);
    SetValue(441, trace->CellPotential);
    SetValue(444, trace->SealResistance);
    SetValue(447, trace->CSlow);
    SetValue(450, GSeriesToValue(trace));
    SetValue(453, trace->RsValue);
    SetValue(456, trace->GLeak);
    SetValue(459, trace->MConductance);
  } else if (kind == KindPotentiostat_StimBase) {
    SetValue(441, trace->CellPotential);
    SetValue(444, trace->SealResistance);
  }
  if (Settings_Setup.SECM) {
    SetValue(486, trace->XPosition);
    SetValue(489, trace->YPosition);
    SetValue(492, trace->ZPosition);
  }
  SetSolutions(trace);
}

void ShowRastova(void* record) {
  const auto* series = static_cast<const SeriesRecord*>(record);
  char text[80] = "";
  SecmScanRecord r{};
  // Without a valid scan record, only the mode decoded from raw byte 4 of ScanParams is shown. The
  // other scan items keep their previous values.
  if (!ScanRecord(series, r)) {
    DecodeScanMode(series->ScanParams[4], text);
    SetText(582, text);
    return;
  }
  DecodeScanMode(r.scanMode, text);
  SetText(582, text);
  // "SF-Spectra" is scan mode 8, whose speed is a frequency rate. The capacity of 5 fits " Hz/s"
  // exactly.
  SetUnit(606, std::strcmp(text, "SF-Spectra") == 0 ? " Hz/s" : " m/s", 5);
  DecodeYesNo_ShowPulsedProcs(r.scanAlternate, text);
  SetText(585, text);
  DecodeScanAxis(r.scanAxis, text);
  SetText(588, text);
  // Item and value pairs, so that the table's order, not the items' numbering, decides the
  // filling. The matrix indices are converted to double for display.
  const struct {
    int32_t item;
    double value;
  } values[] = {{591, r.xOrigin},          {594, r.yOrigin},         {597, r.zOrigin},
                {648, r.xStart},           {651, r.yStart},          {654, r.zStart},
                {600, r.xSlope},           {603, r.ySlope},          {606, r.scanSpeed},
                {609, r.stopLevel},        {612, r.scanInterval},    {615, r.minIncrement},
                {618, r.hpglScaling},      {621, r.amplitude},       {624, r.frequency},
                {627, r.breakAfterDelta},  {630, r.yIncrement3D},    {633, r.pullUpDistance},
                {636, r.piezoStepSize},    {639, r.measureInterval}, {642, r.calibrationInterval},
                {645, r.calibrationDistance}, {657, double(r.matrixXIndex)}, {660, double(r.matrixYIndex)}};
  for (const auto& v : values) SetValue(v.item, v.value);
}

// The level's title item, 0 root .. 4 trace.
int32_t LevelTitle(int32_t level) { return 900 - 3 * level; }

}  // namespace

// Formats 0..3 have names; any larger value shows the Unknown dashes.
void DecodeDataFormat(uint8_t format, StringRef text) {
  static const char* const formats[] = {"2-byte integer", "4-byte integer", "4-byte real", "8-byte real"};
  Assign_Strings(text, format < 4 ? Ref(formats[format]) : Ref(Unknown));
}

// Thirteen names, where index 10 is itself "unknown", as is anything from 13 up. ShowRastova
// relies on index 8 reading "SF-Spectra".
void DecodeScanMode(uint8_t mode, StringRef text) {
  static const char* const modes[] = {"no scan",        "Tip-Down",    "2D-Scan",    "3D-Scan",
                                      "Matrix",         "Template",    "Const-Dist. 3D", "C.D. Matrix",
                                      "SF-Spectra",     "Distance-Calibration", "unknown", "Fast 3D-Scan",
                                      "Fast Matrix"};
  Assign_Strings(text, mode < 13 ? Ref(modes[mode]) : Ref("unknown"));
}

void DecodeScanAxis(uint8_t axis, StringRef text) {
  static const char* const axes[] = {"Time", "X", "Y", "Z", "Piezo", "SF Frequency"};
  Assign_Strings(text, axis < 6 ? Ref(axes[axis]) : Ref("unknown"));
}

// Child 1 of the series is read as its first sweep; with no child the result is 0. The result is
// the sweep's timer minus the sweep's delay after series start. Example: series at 1000 s, sweep
// at 1010 s with timer 12 gives 1000 + (12 − 1010) = 2.
double SeriesTimer(const SeriesRecord* series) {
  void* first = Get_Tree(const_cast<SeriesRecord*>(series), 1);
  if (first == nullptr) return 0.0;
  const auto* sweep = static_cast<const SweepRecord*>(first);
  return series->Time + (sweep->Timer - sweep->Time);
}

// For kinds 0 and 1 the stored conductance is inverted, e.g. 0.5 gives 2.0. Zero or negative
// values give 0 instead of dividing by them; other kinds show the raw value.
double GSeriesToValue(const TraceRecord* trace) {
  if (ProgramKind_StimBase > 1) return trace->GSeries;
  return trace->GSeries > 0.0 ? 1.0 / trace->GSeries : 0.0;
}

bool ScanRecord(const SeriesRecord* series, SecmScanRecord& record) {
  // The record is zeroed first so that any part beyond the copied ScanParams bytes stays 0. It is
  // filled even when false is returned.
  record = SecmScanRecord{};
  std::memcpy(&record, series->ScanParams, std::min(sizeof record, sizeof series->ScanParams));
  // Valid only with the SECM setting and a record whose tag begins with "SCM".
  return Settings_Setup.SECM && std::strncmp(record.tag, "SCM", 3) == 0;
}

void GroupHeader(void* group, StringRef text) {
  // Each header is its level's prefix followed by the target ID. The deeper levels are passed as
  // null.
  Assign_Strings(text, "GROUP_");
  AppendTargetID_DialogUt(text, group, nullptr, nullptr, nullptr);
}

void SeriesHeader(void* group, void* series, StringRef text) {
  Assign_Strings(text, "SERIES_");
  AppendTargetID_DialogUt(text, group, series, nullptr, nullptr);
}

void SweepHeader(void* group, void* series, void* sweep, StringRef text) {
  Assign_Strings(text, "SWEEP_");
  AppendTargetID_DialogUt(text, group, series, sweep, nullptr);
}

void TraceHeader(void* group, void* series, void* sweep, void* trace, StringRef text) {
  Assign_Strings(text, "TRACE_");
  AppendTargetID_DialogUt(text, group, series, sweep, trace);
}

void SetSolutions(TraceRecord* trace) {
  // A null trace leaves every solution item unchanged.
  if (trace == nullptr) return;
  SetValue(465, trace->InternalSolution);
  SetValue(471, trace->ExternalSolution);
  // The true/false flag pairs with items 468/465 and 474/471 respectively. Items 465 and 471 get a
  // number and then their text.
  SetValue(468, SolutionToValue_OnlineFit(trace, true));
  SetValue(474, SolutionToValue_OnlineFit(trace, false));
  char text[80] = "";
  SolutionToText_ShowPulsedProcs(trace, true, text);
  SetText(465, text);
  SolutionToText_ShowPulsedProcs(trace, false, text);
  SetText(471, text);
}

}  // namespace showpulsed

using namespace showpulsed;

void DecodeMode_ShowPulsed(uint8_t mode, StringRef text) {
  // Patch-clamp and analysis kinds name modes 0..4. The potentiostat names only modes 3 and 4.
  switch (ProgramKind_StimBase) {
    case KindPatchClamp_StimBase:
    case KindAnalysis_StimBase: {
      static const char* const modes[] = {"In-Out", "On-Cell", "Out-Out", "Whole-Cell", "C-Clamp"};
      Assign_Strings(text, mode < 5 ? Ref(modes[mode]) : Ref(Unknown));
      return;
    }
    case KindPotentiostat_StimBase:
      Assign_Strings(text, mode == 3 ? Ref("Potentiostatic") : mode == 4 ? Ref("Galvanostatic") : Ref(Unknown));
      return;
    default:
      return;  // the chart recorder keeps the text as it is
  }
}

void Target_ShowPulsed(void* root, void* group, void* series, void* sweep, void* trace, int32_t level) {
  DialogRecord* d = D();
  // Nothing is done while the dialog is closed.
  if (!d->isOpen) return;
  // While the dialog is hidden, a call with a trace is ignored. A call without a trace still
  // stores the (null) pointers so editing never uses freed records. A negative level skips this
  // and proceeds as if shown.
  if (level >= 0 && !d->isShown) {
    // Records that went away must not stay behind for the editing commands.
    if (trace == nullptr) {
      LastRootPtr = root;
      LastGroupPtr = group;
      LastSeriesPtr = series;
      LastSweepPtr = sweep;
      LastTracePtr = trace;
    }
    return;
  }
  LastRootPtr = root;
  LastGroupPtr = group;
  LastSeriesPtr = series;
  LastSweepPtr = sweep;
  LastTracePtr = trace;
  const bool shown = d->isShown;
  if (trace != nullptr) {
    // The title of the chosen level gets the switched-on colour and the other four the hard
    // colour. They are repainted only when the dialog is on screen.
    if (level >= 0) {
      for (int32_t l = 0; l <= 4; ++l)
        if (DialogItem* it = Item(LevelTitle(l)))
          it->backColor = l == level ? Settings_Setup.SwitchOnRGB : Settings_Setup.HardRGB;
      if (shown)
        for (int32_t l = 0; l <= 4; ++l) Redraw(LevelTitle(l));
    }
    // Item 21 being disabled marks the whole grid as disabled by an earlier empty target. Every
    // third item from 21 to 879 is then re-enabled.
    if (DialogItem* first = Item(21); first != nullptr && !first->isEnabled)
      for (int32_t item = 21; item <= 879; item += 3)
        if (DialogItem* it = Item(item)) it->isEnabled = true;
    bool amplifier = false;
    // The levels fill from the top down, so a null at any level stops the deeper ones. Trace,
    // amplifier and scan data appear only when root, group, series and sweep are all present.
    if (root != nullptr) {
      ShowRoot(root);
      if (group != nullptr) {
        ShowGroup(group);
        if (series != nullptr) {
          ShowSeries(group, series);
          if (sweep != nullptr) {
            ShowSweep(group, series, sweep);
            ShowTrace(group, series, sweep, trace);
            amplifier = AmplTarget_ShowAmplifier(series, trace);
            ShowRastova(series);
          }
        }
      }
    }
    if (shown) {
      EnableItems_ShowAmplifier(amplifier);
      UpdateValues_ModDialog(d);
      // These items are redrawn explicitly after the value update.
      for (int32_t item : {60, 138, 183, EditExtSol_ShowPulsedFill, EditIntSol_ShowPulsedFill}) Redraw(item);
    }
    return;
  }
  // With no trace, a grid that is already disabled needs no work. Otherwise every third item is
  // disabled and its shown value set to 0.
  DialogItem* first = Item(21);
  if (first == nullptr || !first->isEnabled) return;
  for (int32_t l = 0; l <= 4; ++l) Redraw(LevelTitle(l));
  for (int32_t item = 21; item <= 879; item += 3) {
    if (DialogItem* it = Item(item)) it->isEnabled = false;
    SetShownValue_ShowPulsedFill(item, 0.0);
  }
  EnableItems_ShowAmplifier(false);
  if (shown) Update_ModDialog(d);
}

// With every record null and level 0, this stores nulls while hidden and empties the grid while
// shown.
void TargetReset_ShowPulsed() { Target_ShowPulsed(nullptr, nullptr, nullptr, nullptr, nullptr, 0); }
