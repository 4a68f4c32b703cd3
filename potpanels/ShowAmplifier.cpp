/*
 * Shows a recorded amplifier state on the amplifier page of the pulsed-data window and writes it
 * out as text lines or to the clipboard. A series holds two Zento states and a lock-in block,
 * which GetAmplState and LockIn copy out byte by byte; the decoders turn each field into text.
 * AmplTarget_ShowAmplifier stores texts and values in the Fields table, and in the window's items
 * while the window is open. OutputAmplState_ShowAmplifier and ToClipboard_ShowAmplifier push the
 * same texts through the ShowPulsedProcs hooks instead. Fields also holds the layout:
 * FillAmplItems_ShowAmplifier defines each field as value, title and line items at item, item+1
 * and item+2. Galvanostatic is set from the state being shown or written and read whenever a title
 * is made.
 */
#include "potpanels/ShowAmplifier.h"

#include <cmath>
#include <cstring>

#include "appenv/Mouse.h"
#include "appenv/ScrapUtil.h"
#include "daq/BrioBase.h"
#include "datafiles/Pulsed.h"
#include "potentiostat/Z7Panel.h"
#include "potpanels/PotEzeroDialog.h"
#include "runtime/Buffer.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"

// Default hooks: writing does nothing and reports success, no field is flagged and output is never
// the clipboard. Reals fall back to Engineering_Decode with 7.
void (*Hook_FillupAndConcat_ShowPulsedProcs)(int32_t, ConstStringRef, bool) = [](int32_t, ConstStringRef, bool) {};
bool (*Hook_WriteToOutput_ShowPulsedProcs)() = [] { return true; };
void (*Hook_WriteLn_ShowPulsedProcs)() = [] {};
void (*Hook_ClearLine_ShowPulsedProcs)() = [] {};
bool (*Hook_OptionCopyDialog_CopyToClipboard)() = [] { return false; };
void (*Hook_DecodeUnformattedReal_ShowPulsedProcs)(double, StringRef) = [](double value, StringRef text) {
  Clear_Strings(text);
  Engineering_Decode(value, text, 7);
};
bool (*Hook_Flagged_ShowPulsedProcs)(int32_t) = [](int32_t) { return false; };
bool (*Hook_WriteToClip_ShowPulsedProcs)() = [] { return false; };
void (*Hook_BeginClipOutput_ShowPulsedProcs)(BufferDescriptor*) = [](BufferDescriptor*) {};
void (*Hook_EndClipOutput_ShowPulsedProcs)() = [] {};
// Null until the window's dialog record is installed; each use here checks for null first,
// directly or through WindowItem.
DialogRecord* Hook_Dialog_ShowPulsed = nullptr;

namespace {

constexpr int32_t TextLength = 64;
// GetItems_ShowAmplifier reports this row count; RowStep is the vertical distance between rows in
// window coordinates.
constexpr int32_t Rows = 16;
constexpr int32_t RowStep = 14;
// Bit 5 of a trace's DataKind marks an overloaded trace, and DecodeAmplIndex_ShowAmplifier then
// appends ", OVER".
constexpr uint16_t OverloadBit = 1u << 5;
// A trace recorded without a potentiostat state of its own.
constexpr uint8_t NoStateMode = 6;

// One field of the page: its value item, title, unit (numeric fields) and
// what it shows now.
struct Field {
  int32_t item;
  const char* title;
  // Numeric fields become drag items holding a number; the others become text items.
  bool numeric;
  const char* unit;
  // For numeric fields the text is the decoded value followed by the unit; the field queries
  // return this text.
  char text[TextLength];
  double value;
  // Only EnableItems_ShowAmplifier changes this flag, and FieldEnabled_ShowAmplifier reads it.
  bool enabled;
  // FillAmplItems_ShowAmplifier sets the boxes, and DefineItem uses them when the window's items
  // are defined.
  GfxRect titleBox;
  GfxRect valueBox;
  GfxRect lineBox;
};

// The page in its order: the first column, then the second.
Field Fields[] = {
    {AmplifierItem_ShowAmplifier, "Amplifier", false, "", {}, 0, true, {}, {}, {}},
    {SerialItem_ShowAmplifier, "Serial Number", false, "", {}, 0, true, {}, {}, {}},
    {CalibrationItem_ShowAmplifier, "Calibration", false, "", {}, 0, true, {}, {}, {}},
    {CellModeItem_ShowAmplifier, "Recording Mode", false, "", {}, 0, true, {}, {}, {}},
    {PotModeItem_ShowAmplifier, "Potentiostat Mode", false, "", {}, 0, true, {}, {}, {}},
    {EInitialItem_ShowAmplifier, "E-initial", true, " V", {}, 0, true, {}, {}, {}},
    {CurrentGainItem_ShowAmplifier, "Current Gain", false, "", {}, 0, true, {}, {}, {}},
    {ElectrodeModeItem_ShowAmplifier, "Electrode Mode", false, "", {}, 0, true, {}, {}, {}},
    {VoltageBandwidthItem_ShowAmplifier, "Voltage Bandwidth", true, " Hz", {}, 0, true, {}, {}, {}},
    {CurrentBandwidthItem_ShowAmplifier, "Current Bandwidth", true, " Hz", {}, 0, true, {}, {}, {}},
    {ControlBandwidthItem_ShowAmplifier, "Control Bandwidth", false, "", {}, 0, true, {}, {}, {}},
    {StimFilterItem_ShowAmplifier, "Stimulus Filter", false, "", {}, 0, true, {}, {}, {}},
    {CurrentFilterItem_ShowAmplifier, "Current Filter", false, "", {}, 0, true, {}, {}, {}},
    {NotchItem_ShowAmplifier, "Notch Filters", false, "", {}, 0, true, {}, {}, {}},
    {ExtStimulusItem_ShowAmplifier, "External Stimulus", false, "", {}, 0, true, {}, {}, {}},
    {StimRangeItem_ShowAmplifier, "E-initial Range", false, "", {}, 0, true, {}, {}, {}},
    {IRCompItem_ShowAmplifier, "IR-Compensation", true, " \xBD", {}, 0, true, {}, {}, {}},
    {ElectrodeAreaItem_ShowAmplifier, "Electrode Area", true, " cm2", {}, 0, true, {}, {}, {}},
    {RefElectrodeItem_ShowAmplifier, "Ref. Electrode", false, "", {}, 0, true, {}, {}, {}},
    {EZeroItem_ShowAmplifier, "E-zero", true, " V", {}, 0, true, {}, {}, {}},
    {OCPItem_ShowAmplifier, "OCP Potential", true, " V", {}, 0, true, {}, {}, {}},
    {AnodicChargeItem_ShowAmplifier, "Anodic Charge", true, " C", {}, 0, true, {}, {}, {}},
    {CathodicChargeItem_ShowAmplifier, "Cathodic Charge", true, " C", {}, 0, true, {}, {}, {}},
    {LockInPhaseItem_ShowAmplifier, "LockIn Phase", true, "\xA1", {}, 0, true, {}, {}, {}},
    {LockInAttenuationItem_ShowAmplifier, "LockIn Attenuation", true, "", {}, 0, true, {}, {}, {}},
    {LockInModeItem_ShowAmplifier, "LockIn Mode", false, "", {}, 0, true, {}, {}, {}},
};
// The first 15 entries, Amplifier to External Stimulus, form the left column and the remaining 11
// the right column; moving an entry across this boundary moves it to the other column.
constexpr int32_t FirstColumnFields = 15;
constexpr int32_t FieldCount = int32_t(sizeof Fields / sizeof Fields[0]);

// The titles that depend on the state and the amplifier type.
bool Galvanostatic = false;

// Wraps a C text with its length, because the string routines take counted texts.
ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// Linear search by value item. It returns null for items not in the table, which the public
// queries turn into an empty text or false.
Field* Find(int32_t item) {
  for (Field& f : Fields)
    if (f.item == item) return &f;
  return nullptr;
}

const char* TitleOf(const Field& f) {
  // E-initial's title follows the mode last shown or written. Stim Range's title follows the
  // setup's active amplifier, not the state.
  if (f.item == EInitialItem_ShowAmplifier) return Galvanostatic ? "I-initial" : "E-initial";
  if (f.item == StimRangeItem_ShowAmplifier && Settings_Setup.ActiveAmpl == 1) return "Stim Range";
  return f.title;
}

// The window's item when the window has room for the page.
DialogItem* WindowItem(int32_t item) {
  DialogRecord* d = Hook_Dialog_ShowPulsed;
  // The window's item is touched only while the dialog is open and has that item, so the table can
  // be filled when no window exists at all.
  if (d == nullptr || !d->isOpen || d->items == nullptr || item > d->lastItem) return nullptr;
  return d->items[item];
}

void RealText(double value, StringRef text) {
  Clear_Strings(text);
  Hook_DecodeUnformattedReal_ShowPulsedProcs(value, text);
}

void SetText(int32_t item, ConstStringRef text) {
  Field* f = Find(item);
  if (f == nullptr) return;
  Assign_Strings(f->text, text);
  if (DialogItem* it = WindowItem(item)) Assign_Strings(it->text, text);
}

// The window item takes only the number; the text with its unit stays in the table for
// FieldText_ShowAmplifier.
void SetValue(int32_t item, double value) {
  Field* f = Find(item);
  if (f == nullptr) return;
  f->value = value;
  char text[TextLength] = "";
  Engineering_Decode(value, text, 7);
  // Leading spaces from the decoder are trimmed before the unit is appended.
  TrimLeading_Strings(text, ' ');
  Concat_Strings(text, Ref(f->unit));
  Assign_Strings(f->text, text);
  if (DialogItem* it = WindowItem(item)) it->value = value;
}

// A flag of the model part, read as the byte it is: the two families share
// that storage, and a stored record whose kind does not match the layout it
// was read with holds any byte there.
bool Flag(const bool& flag) {
  // Copying the byte avoids loading a bool whose storage may hold something other than 0 or 1; any
  // nonzero byte counts as set.
  uint8_t byte = 0;
  std::memcpy(&byte, &flag, 1);
  return byte != 0;
}

// The state describes the Zento 58's patch-clamp board (as
// Kova6_is_Active_State_Z5Panel says, read byte-wise).
bool Kova6(const ZentoState& s) { return s.IsSecondAmpl && Flag(s.Z5.Kova6Board); }

// ---- decoders ----

void DecodeAmplKind(const ZentoState& s, StringRef text) {
  // The model name field may have no terminator, so it is read with one byte less than its size.
  const ConstStringRef model(s.AmplName, int32_t(sizeof s.AmplName) - 1);
  switch (s.AmplKind) {
    case 1:
    case 2:
      Assign_Strings(text, model);
      if (s.IsSecondAmpl) Concat_Strings(text, "/Ring");
      break;
    case 3:
    case 4: Assign_Strings(text, "Zento80"); break;
    case 5: Assign_Strings(text, "Zento25"); break;
    case 6: Assign_Strings(text, "Zento24"); break;
    case 7:
      Assign_Strings(text, model);
      // Kind 7 marks which amplifier of a pair: "/2" for the second, "/1" for the first when a
      // second exists, and nothing for a single amplifier.
      if (s.IsSecondAmpl)
        Concat_Strings(text, "/2");
      else if (s.HasSecondAmpl)
        Concat_Strings(text, "/1");
      break;
    default: Assign_Strings(text, "-----"); break;
  }
  // Kinds 3 to 6 and unknown kinds also name the interface of the state's board, e.g.
  // "Zento80/<interface>" or "-----/<interface>".
  if (s.AmplKind != 1 && s.AmplKind != 2 && s.AmplKind != 7) {
    char interface[TextLength] = "";
    ToInterfaceName_BrioBase(s.BoardType, interface);
    Concat_Strings(text, "/");
    Concat_Strings(text, interface);
  }
}

void DecodeSerialNo(const ZentoState& s, StringRef text) {
  char serial[sizeof s.SerialNumber + 1] = {};
  Assign_Strings(serial, ConstStringRef(s.SerialNumber, int32_t(sizeof s.SerialNumber) - 1));
  if (serial[0] == '\0') {
    Assign_Strings(text, "n.a.");
    return;
  }
  Assign_Strings(text, serial);
  if (s.VersionLetter != '\0') {
    const char letter[3] = {'-', s.VersionLetter, '\0'};
    Concat_Strings(text, letter);
  }
}

void DecodeCalibLoaded(const ZentoState& s, StringRef text) {
  Assign_Strings(text, Ref(s.CalibrationState == 1 ? "none" : s.CalibrationState == 2 ? "loaded" : "n.a."));
}

void DecodeCellMode(const ZentoState& s, StringRef text) {
  // Any cell mode other than 0 and 2 shows as Standby.
  Assign_Strings(text, Ref(s.CellMode == 0 ? "Cell" : s.CellMode == 2 ? "OCP" : "Standby"));
}

void DecodeAmplMode(const ZentoState& s, StringRef text) {
  Assign_Strings(text, Ref(s.AmplMode == 1 ? "Galvanostatic" : "Potentiostatic"));
}

void DecodeCurrentGain(const ZentoState& s, StringRef text) {
  // Kinds other than 7 show the Zento 70 range by its code; kind 7 derives the range from the
  // stored gain.
  if (s.AmplKind != 7) {
    DecodeCurrentGain_Z7Panel(s.Z7.CurrentRange, text);
    return;
  }
  // A stored gain of 0 (or no number) names no range: nothing to divide by.
  if (!(s.CurrentGain > 0.0) || !std::isfinite(s.CurrentGain)) {
    Assign_Strings(text, "---");
    return;
  }
  // The range is full scale over the gain: 5, or 10 on the Kova6 board. A gain of 5e9 therefore
  // gives 1e-9, shown with "A".
  RealText((Kova6(s) ? 10.0 : 5.0) / s.CurrentGain, text);
  TrimLeading_Strings(text, ' ');
  Concat_Strings(text, "A");
}

void DecodeElectrodeMode(const ZentoState& s, StringRef text) {
  Assign_Strings(text, Ref(s.ElectrodeMode == 1 ? "4 Electrodes" : "3 Electrodes"));
}

// Bounds-checked lookup: a negative or too large code gives the fallback text instead of reading
// past the table.
template <std::size_t N> void FromTable(const char* const (&table)[N], int32_t index, const char* other, StringRef text) {
  Assign_Strings(text, Ref(index >= 0 && index < int32_t(N) ? table[index] : other));
}

void DecodeControlBandwidth(const ZentoState& s, StringRef text) {
  if (s.AmplKind != 7) {
    static const char* const z7[] = {"100 Hz",  "300 Hz",  "1 kHz",   "3 kHz",   "10 kHz",
                                     "30 kHz", "100 kHz", "300 kHz", "Maximal", "10 Hz"};
    FromTable(z7, s.Z7.ControlBandwidth, "???", text);
  } else if (Kova6(s)) {
    Assign_Strings(text, "---");
  } else {
    static const char* const z5[] = {"30 Hz", "100 Hz", "1 kHz", "3 kHz", "10 kHz", "30 kHz", "100 kHz", "300 kHz"};
    FromTable(z5, s.Z5.ControlBandwidth5, "???", text);
  }
}

void DecodeStimFilter(const ZentoState& s, StringRef text) {
  if (s.AmplKind != 7) {
    static const char* const z7[] = {"500 kHz", "50 kHz", "5 kHz", "0.5 kHz", "bypass", "10 kHz",
                                     "7 kHz",   "5 kHz",  "3 kHz", "2 kHz",   "1 kHz"};
    FromTable(z7, s.Z7.StimFilter, "??? kHz", text);
  } else {
    // Kind 7 stores the stimulus filter as a real bandwidth rather than a code.
    RealText(s.StimFilterBandwidth, text);
    TrimLeading_Strings(text, ' ');
  }
}

void DecodeStimRange(const ZentoState& s, StringRef text) {
  if (s.AmplKind != 7) {
    // Any voltage-range code other than 1 and 2 shows "+/-10V".
    Assign_Strings(text, Ref(s.Z7.VoltageRange == 1 ? "+/-5V" : s.Z7.VoltageRange == 2 ? "+/-2V" : "+/-10V"));
  } else if (Kova6(s)) {
    static const char* const kova6[] = {"+/-5V", "+/-1V"};
    FromTable(kova6, s.Z5.StimInScale, "???", text);
  } else {
    static const char* const z5[] = {"+/-10V", "+/-2V", "+/-0.2V", "+/-0.02V"};
    FromTable(z5, s.Z5.StimInScale, "???", text);
  }
}

void DecodeCurrFilterResponse(const ZentoState& s, StringRef text) {
  Assign_Strings(text, Ref(s.Z7.CurrFilterResponse == 0   ? "Bessel"
                       : s.Z7.CurrFilterResponse == 1 ? "Butterworth"
                                                      : "Bypassed"));
}

void DecodeExtInput(const ZentoState& s, StringRef text) {
  Assign_Strings(text, Ref(s.Z7.ExternalInput == 1 ? "x10" : s.Z7.ExternalInput == 2 ? "x1" : "Off"));
}

void DecodeRefElectrode(const ZentoState& s, StringRef text) { DecodeRefElectrode_PotEzeroDialog(s.RefElectrode, text); }

void DecodeLockInMode(uint8_t mode, StringRef text) { Assign_Strings(text, Ref(mode != 0 ? "On" : "Off")); }

void DecodeYesNo(bool value, StringRef text) { Assign_Strings(text, Ref(value ? "Yes" : "No")); }

// While IR compensation is switched off, 0 is written and shown, whatever value is stored.
double IRCompensation(const ZentoState& s) { return s.IRCompOn ? s.IRCompensation : 0.0; }

// ---- the stored states of a series ----

struct LockInFacts {
  double phase;
  double attenuation;
  uint8_t mode;
};

// The series' lock-in block: its sixth and seventh reals, then two booleans,
// then the mode byte.
LockInFacts LockIn(const SeriesRecord& series) {
  LockInFacts facts{};
  // The block is a raw byte array, so the reals are copied out rather than cast, and alignment
  // does not matter. With 8-byte doubles the phase starts at byte 40, the attenuation at 48, and
  // the mode byte sits at 7*8+2 = 58.
  std::memcpy(&facts.phase, series.LockInParams + 5 * sizeof(double), sizeof(double));
  std::memcpy(&facts.attenuation, series.LockInParams + 6 * sizeof(double), sizeof(double));
  facts.mode = series.LockInParams[7 * sizeof(double) + 2];
  return facts;
}

// The state that belongs to the trace: the first, unless the trace was
// recorded with the other amplifier of a pair.
bool GetAmplState(void* series, void* trace, ZentoState& state) {
  // Fails only without a series; without a trace, or for a single amplifier, the first stored
  // state is used.
  if (series == nullptr) return false;
  const auto* s = static_cast<const SeriesRecord*>(series);
  // The series must hold two states back to back; compilation stops if the field is too small for
  // that.
  static_assert(2 * sizeof(ZentoState) <= sizeof s->AmplifierState);
  std::memcpy(&state, s->AmplifierState, sizeof state);
  if (trace != nullptr && state.HasSecondAmpl) {
    // An index above 0 selects the second amplifier. For example, a trace with AmplIndex 1 whose
    // first stored state is not the second amplifier's takes the copy stored after it.
    const bool second = static_cast<const TraceRecord*>(trace)->AmplIndex > 0;
    if (second != state.IsSecondAmpl) std::memcpy(&state, s->AmplifierState + sizeof state, sizeof state);
  }
  return true;
}

// ---- writing ----

void Put(int32_t item, ConstStringRef text) { Hook_FillupAndConcat_ShowPulsedProcs(item, text, false); }

void PutReal(int32_t item, double value) {
  char text[TextLength];
  RealText(value, text);
  Put(item, text);
}

void PutDecoded(int32_t item, const ZentoState& s, void (*decode)(const ZentoState&, StringRef)) {
  char text[TextLength] = "";
  decode(s, StringRef(text));
  Put(item, text);
}

// The fields written for a state, in their order.
void WriteState(const ZentoState& s) {
  // The order here must match WrittenOrder, or the title line and the value line fall out of step.
  PutDecoded(AmplifierItem_ShowAmplifier, s, DecodeAmplKind);
  PutDecoded(SerialItem_ShowAmplifier, s, DecodeSerialNo);
  PutDecoded(CalibrationItem_ShowAmplifier, s, DecodeCalibLoaded);
  PutDecoded(CellModeItem_ShowAmplifier, s, DecodeCellMode);
  PutDecoded(PotModeItem_ShowAmplifier, s, DecodeAmplMode);
  PutReal(EInitialItem_ShowAmplifier, s.AmplMode == 1 ? s.IInitial : s.EInitial);
  PutDecoded(CurrentGainItem_ShowAmplifier, s, DecodeCurrentGain);
  PutDecoded(ElectrodeModeItem_ShowAmplifier, s, DecodeElectrodeMode);
  PutReal(VoltageBandwidthItem_ShowAmplifier, s.VoltageBandwidth);
  PutReal(CurrentBandwidthItem_ShowAmplifier, s.CurrentBandwidth);
  PutDecoded(ControlBandwidthItem_ShowAmplifier, s, DecodeControlBandwidth);
  PutDecoded(StimFilterItem_ShowAmplifier, s, DecodeStimFilter);
  PutDecoded(StimRangeItem_ShowAmplifier, s, DecodeStimRange);
  PutReal(IRCompItem_ShowAmplifier, IRCompensation(s));
  PutReal(ElectrodeAreaItem_ShowAmplifier, s.ElectrodeArea);
  PutDecoded(RefElectrodeItem_ShowAmplifier, s, DecodeRefElectrode);
  PutReal(EZeroItem_ShowAmplifier, s.EZero);
  PutReal(OCPItem_ShowAmplifier, s.OCP);
  PutReal(AnodicChargeItem_ShowAmplifier, s.AnodicCharge);
  PutReal(CathodicChargeItem_ShowAmplifier, s.CathodicCharge);
  // The three Zento 70 fields are left out for kind 7, just as WriteTitles leaves out their
  // titles.
  if (s.AmplKind != 7) {
    PutDecoded(CurrentFilterItem_ShowAmplifier, s, DecodeCurrFilterResponse);
    char yesNo[4];
    DecodeYesNo(Flag(s.Z7.VoltageNotch), yesNo);
    Put(NotchItem_ShowAmplifier, yesNo);
    PutDecoded(ExtStimulusItem_ShowAmplifier, s, DecodeExtInput);
  }
}

void WriteLockIn(const LockInFacts& lockIn) {
  PutReal(LockInPhaseItem_ShowAmplifier, lockIn.phase);
  PutReal(LockInAttenuationItem_ShowAmplifier, lockIn.attenuation);
  char mode[4];
  DecodeLockInMode(lockIn.mode, mode);
  Put(LockInModeItem_ShowAmplifier, mode);
}

// The fields in the order they are written: the state's, those of the
// Zento 70 and 80 kinds, then the lock-in block's.
constexpr int32_t WrittenOrder[] = {
    AmplifierItem_ShowAmplifier,       SerialItem_ShowAmplifier,           CalibrationItem_ShowAmplifier,
    CellModeItem_ShowAmplifier,        PotModeItem_ShowAmplifier,          EInitialItem_ShowAmplifier,
    CurrentGainItem_ShowAmplifier,     ElectrodeModeItem_ShowAmplifier,    VoltageBandwidthItem_ShowAmplifier,
    CurrentBandwidthItem_ShowAmplifier, ControlBandwidthItem_ShowAmplifier, StimFilterItem_ShowAmplifier,
    StimRangeItem_ShowAmplifier,       IRCompItem_ShowAmplifier,           ElectrodeAreaItem_ShowAmplifier,
    RefElectrodeItem_ShowAmplifier,    EZeroItem_ShowAmplifier,            OCPItem_ShowAmplifier,
    AnodicChargeItem_ShowAmplifier,    CathodicChargeItem_ShowAmplifier,   CurrentFilterItem_ShowAmplifier,
    NotchItem_ShowAmplifier,           ExtStimulusItem_ShowAmplifier,      LockInPhaseItem_ShowAmplifier,
    LockInAttenuationItem_ShowAmplifier, LockInModeItem_ShowAmplifier,
};

// In the written line these three come after the charges, but on the page they sit in the first
// column.
bool Zento70Only(int32_t item) {
  return item == CurrentFilterItem_ShowAmplifier || item == NotchItem_ShowAmplifier ||
         item == ExtStimulusItem_ShowAmplifier;
}

bool IsLockInItem(int32_t item) {
  return item == LockInPhaseItem_ShowAmplifier || item == LockInAttenuationItem_ShowAmplifier ||
         item == LockInModeItem_ShowAmplifier;
}

// The titles of the flagged fields as one line of columns, aligned with the
// values that follow.
void WriteTitles(const ZentoState& s, bool lockIn) {
  // Every item of WrittenOrder is in Fields, so Find does not return null here.
  for (const int32_t item : WrittenOrder) {
    if ((IsLockInItem(item) && !lockIn) || (Zento70Only(item) && s.AmplKind == 7)) continue;
    Hook_FillupAndConcat_ShowPulsedProcs(item, Ref(TitleOf(*Find(item))), true);
  }
  // The titles form a line of their own, written and cleared before the values start.
  Hook_WriteToOutput_ShowPulsedProcs();
  Hook_ClearLine_ShowPulsedProcs();
}

// The written order differs from the page's: the state's fields, then the
// lock-in fields.
bool DoOutputState(const ZentoState& s, const LockInFacts* lockIn, bool withTitles) {
  // The watch cursor is shown during the output, and the previous shape is restored at the end.
  const uint8_t cursor = GetCursorShape_Mouse();
  SetWatchCursor_Mouse();
  Hook_ClearLine_ShowPulsedProcs();
  const bool clip = Hook_WriteToClip_ShowPulsedProcs();
  // Set before the titles so that E-initial's title matches this state's mode.
  Galvanostatic = s.AmplMode == 1;
  if (StateRecordValid_ShowAmplifier(s)) {
    // Titles need the caller's request, output that is not going to the clipboard, and the flagged
    // Titles box, which is item TitleItem+1.
    if (withTitles && !clip && Hook_Flagged_ShowPulsedProcs(TitleItem_ShowAmplifier + 1))
      WriteTitles(s, lockIn != nullptr);
    WriteState(s);
  }
  // The lock-in values are written even when the state record is not valid.
  if (lockIn != nullptr) WriteLockIn(*lockIn);
  const bool ok = Hook_WriteToOutput_ShowPulsedProcs();
  Hook_ClearLine_ShowPulsedProcs();
  // Clipboard output ends its line explicitly.
  if (clip) Hook_WriteLn_ShowPulsedProcs();
  SetCursorShape_Mouse(cursor);
  return ok;
}

// ---- the page ----

void ShowState(const ZentoState& s) {
  char text[TextLength];
  auto show = [&](int32_t item, void (*decode)(const ZentoState&, StringRef)) {
    Clear_Strings(text);
    decode(s, StringRef(text));
    SetText(item, text);
  };
  show(AmplifierItem_ShowAmplifier, DecodeAmplKind);
  show(SerialItem_ShowAmplifier, DecodeSerialNo);
  show(CalibrationItem_ShowAmplifier, DecodeCalibLoaded);
  show(CellModeItem_ShowAmplifier, DecodeCellMode);
  show(PotModeItem_ShowAmplifier, DecodeAmplMode);
  Galvanostatic = s.AmplMode == 1;
  Field* eInitial = Find(EInitialItem_ShowAmplifier);
  // The unit is switched before SetValue appends it to the text, so a galvanostatic state shows
  // I-initial in A.
  eInitial->unit = Galvanostatic ? " A" : " V";
  SetValue(EInitialItem_ShowAmplifier, Galvanostatic ? s.IInitial : s.EInitial);
  show(CurrentGainItem_ShowAmplifier, DecodeCurrentGain);
  show(ElectrodeModeItem_ShowAmplifier, DecodeElectrodeMode);
  SetValue(VoltageBandwidthItem_ShowAmplifier, s.VoltageBandwidth);
  SetValue(CurrentBandwidthItem_ShowAmplifier, s.CurrentBandwidth);
  show(ControlBandwidthItem_ShowAmplifier, DecodeControlBandwidth);
  show(StimFilterItem_ShowAmplifier, DecodeStimFilter);
  show(StimRangeItem_ShowAmplifier, DecodeStimRange);
  SetValue(IRCompItem_ShowAmplifier, IRCompensation(s));
  SetValue(ElectrodeAreaItem_ShowAmplifier, s.ElectrodeArea);
  show(RefElectrodeItem_ShowAmplifier, DecodeRefElectrode);
  SetValue(EZeroItem_ShowAmplifier, s.EZero);
  SetValue(OCPItem_ShowAmplifier, s.OCP);
  SetValue(AnodicChargeItem_ShowAmplifier, s.AnodicCharge);
  SetValue(CathodicChargeItem_ShowAmplifier, s.CathodicCharge);
  // For kind 7 the three Zento 70 fields keep whatever they showed before.
  if (s.AmplKind != 7) {
    show(CurrentFilterItem_ShowAmplifier, DecodeCurrFilterResponse);
    DecodeYesNo(Flag(s.Z7.VoltageNotch), text);
    SetText(NotchItem_ShowAmplifier, text);
    show(ExtStimulusItem_ShowAmplifier, DecodeExtInput);
  }
}

void DefineItem(DialogRecord* d, const Field& f) {
  // Item names are built from the fixed title rather than TitleOf, so they do not change with the
  // mode. For E-zero they are "AmplE-zero", "AmplE-zeroH" and, after the H is removed,
  // "AmplE-zeroLF".
  char name[48] = "Ampl";
  Concat_Strings(name, Ref(f.title));
  const GfxRect& v = f.valueBox;
  // The value item sits at f.item, as a drag item for numeric fields and a text item otherwise.
  // The title checkbox follows at f.item+1 and the line checkbox at f.item+2.
  FillTextField_ModDialogUt(d, f.item, f.numeric ? Drag_ItemKind : Text_ItemKind, name, true, f.text, v.left,
                            v.bottom, v.right - v.left, v.bottom - v.top);
  Concat_Strings(name, "H");
  const GfxRect& t = f.titleBox;
  FillTextField_ModDialogUt(d, f.item + 1, CheckBox_ItemKind, name, true, Ref(TitleOf(f)), t.left, t.bottom,
                            t.right - t.left, t.bottom - t.top);
  // The longest titles ("LockIn Attenuation") fit the box a point smaller.
  if (DialogItem* title = d->items[f.item + 1]; title != nullptr && title->fontSize > 1)
    title->fontSize = int16_t(title->fontSize - 1);
  DelString_Strings(name, Length_Strings(name) - 1, 1);
  Concat_Strings(name, "LF");
  const GfxRect& l = f.lineBox;
  FillTextField_ModDialogUt(d, f.item + 2, CheckBox_ItemKind, name, true, "", l.left, l.bottom, l.right - l.left,
                            l.bottom - l.top);
}

// Turns left, bottom, width and height into a rectangle: Box(7, 40, 104, 12) spans top 28 to
// bottom 40 and left 7 to right 111.
GfxRect Box(int32_t left, int32_t bottom, int32_t width, int32_t height) {
  return GfxRect{int16_t(bottom - height), int16_t(left), int16_t(bottom), int16_t(left + width)};
}

}  // namespace

// A state is valid only with a known kind (1, 2, 3, 4 or 7) and the "Z7STATE" mark. Kinds 5 and 6
// decode to names but never count as valid, so their state fields are neither shown nor written.
bool StateRecordValid_ShowAmplifier(const ZentoState& state) {
  const bool kind = state.AmplKind == 1 || state.AmplKind == 2 || state.AmplKind == 3 || state.AmplKind == 4 ||
                    state.AmplKind == 7;
  return kind && std::strncmp(state.StateID, "Z7STATE", sizeof state.StateID) == 0;
}

bool Active_ShowAmplifier() { return true; }

int32_t GetItems_ShowAmplifier() { return Rows; }

// Each field's title starts 7 right of its column, its value at 113 and its line box at 225, all
// 12 high. The first column starts two rows below y, below the title row and "List with Traces";
// with y = 10 its fields sit at bottoms 38, 52, ... 234. The second column starts at y2 + 4.
void FillAmplItems_ShowAmplifier(int32_t x, int32_t y, int32_t x2, int32_t y2) {
  constexpr int32_t height = 12;
  auto place = [&](Field& f, int32_t left, int32_t bottom) {
    f.titleBox = Box(left + 7, bottom, 104, height);
    f.valueBox = Box(left + 113, bottom, 108, height);
    f.lineBox = Box(left + 225, bottom, 12, height);
  };
  // The title row, "List with Traces" below it, then the first column.
  int32_t row = y + 2 * RowStep;
  for (int32_t i = 0; i < FirstColumnFields; ++i, row += RowStep) place(Fields[i], x, row);
  row = y2 + 4;
  for (int32_t i = FirstColumnFields; i < FieldCount; ++i, row += RowStep) place(Fields[i], x2, row);
  // The window is being built: its record is prepared, not yet open.
  DialogRecord* d = Hook_Dialog_ShowPulsed;
  // Items are defined only in a prepared record with room up to the Titles box; otherwise only the
  // boxes are stored.
  if (d == nullptr || d->items == nullptr || d->items[0] == nullptr || d->lastItem < TitleItem_ShowAmplifier + 1)
    return;
  // Its "Titles" box sits at the right end of the row.
  FillTextField_ModDialogUt(d, TitleItem_ShowAmplifier, CheckBox_ItemKind, "AmplifierState", true,
                            "Amplifier State", x, y, 150, height);
  FillTextField_ModDialogUt(d, TitleItem_ShowAmplifier + 1, CheckBox_ItemKind, "AmplifierStateTitles", true,
                            "Titles", x + 160, y, 70, height);
  FillTextField_ModDialogUt(d, ListWithTracesItem_ShowAmplifier, CheckBox_ItemKind, "AmplWithTrace", true,
                            "List with Traces", x + 7, y + RowStep, 230, height);
  // The Zento 5x has no current filter, notch or external stimulus.
  const bool zento5x = Settings_Setup.ActiveAmpl == 1;
  // The setup's active amplifier decides which items exist, whatever state the window shows later.
  for (const Field& f : Fields)
    if (!zento5x || !Zento70Only(f.item)) DefineItem(d, f);
}

// Only numeric fields whose items exist in the open window become drag fields, each with its unit.
void FillAmplDragItems_ShowAmplifier() {
  DialogRecord* d = Hook_Dialog_ShowPulsed;
  for (const Field& f : Fields)
    if (f.numeric && WindowItem(f.item) != nullptr)
      FillDragField_ModDialogUt(d, f.item, Ref(f.unit), 3, LongRealValue, 7, 7, 0.0, -1e300, 1e300, 1.0, false, 0);
}

// The flags are indexed by item number, so the array must reach the largest item listed. These
// eight are set on, and all other flags are left as they are.
void SetDefaultFlags_ShowAmplifier(uint8_t* flags) {
  if (flags == nullptr) return;
  for (int32_t byte : {TitleItem_ShowAmplifier, AmplifierItem_ShowAmplifier, PotModeItem_ShowAmplifier,
                       EInitialItem_ShowAmplifier, CurrentGainItem_ShowAmplifier, CurrentBandwidthItem_ShowAmplifier,
                       OCPItem_ShowAmplifier, NotchItem_ShowAmplifier})
    flags[byte] = 1;
}

// The Amplifier field keeps its flag, and the lock-in fields stay enabled either way. The window
// loop steps by three because each field takes value, title and line items; it covers items from
// PotModeItem through LastValueItem.
void EnableItems_ShowAmplifier(bool enable) {
  for (Field& f : Fields) {
    if (f.item == AmplifierItem_ShowAmplifier) continue;
    f.enabled = IsLockInItem(f.item) || enable;
  }
  for (int32_t item = PotModeItem_ShowAmplifier; item <= LastValueItem_ShowAmplifier; item += 3)
    if (DialogItem* it = WindowItem(item)) it->isEnabled = IsLockInItem(item) || enable;
}

// The lock-in values are shown for every trace of a series. A trace recorded without a state of
// its own gets only the amplifier name and "-----" as mode, and the function returns false.
// Otherwise it returns true, even when the state is not valid and nothing more was shown.
bool AmplTarget_ShowAmplifier(void* series, void* trace) {
  ZentoState state;
  if (!GetAmplState(series, trace, state)) return false;
  const LockInFacts lockIn = LockIn(*static_cast<const SeriesRecord*>(series));
  SetValue(LockInPhaseItem_ShowAmplifier, lockIn.phase);
  SetValue(LockInAttenuationItem_ShowAmplifier, lockIn.attenuation);
  char text[TextLength];
  DecodeLockInMode(lockIn.mode, text);
  SetText(LockInModeItem_ShowAmplifier, text);
  const bool noState = trace != nullptr && static_cast<const TraceRecord*>(trace)->RecordingMode == NoStateMode;
  if (noState) {
    DecodeAmplKind(state, text);
    SetText(AmplifierItem_ShowAmplifier, text);
    SetText(PotModeItem_ShowAmplifier, "-----");
    return false;
  }
  if (StateRecordValid_ShowAmplifier(state)) ShowState(state);
  return true;
}

// Returns false without a series; otherwise it returns the output hook's result.
bool OutputAmplState_ShowAmplifier(void* series, void* trace, bool withTitles) {
  ZentoState state;
  if (!GetAmplState(series, trace, state)) return false;
  const LockInFacts lockIn = LockIn(*static_cast<const SeriesRecord*>(series));
  return DoOutputState(state, &lockIn, withTitles);
}

// Kind 7 pairs are named Ampl-1 and Ampl-2, other kinds Disk and Ring. An overloaded trace adds ",
// OVER", e.g. "Ring, OVER".
void DecodeAmplIndex_ShowAmplifier(void* series, void* trace, StringRef text) {
  ZentoState state;
  if (!GetAmplState(series, trace, state)) {
    Assign_Strings(text, "---");
    return;
  }
  if (state.AmplKind == 7)
    Assign_Strings(text, Ref(state.IsSecondAmpl ? "Ampl-2" : "Ampl-1"));
  else
    Assign_Strings(text, Ref(state.IsSecondAmpl ? "Ring" : "Disk"));
  if (trace != nullptr && (static_cast<const TraceRecord*>(trace)->DataKind & OverloadBit) != 0)
    Concat_Strings(text, ", OVER");
}

// The copy dialog hook comes first: when it reports true, nothing else happens. Otherwise the
// present Zento state, not a stored one, goes through a new paste buffer without lock-in values,
// between the begin and end hooks.
void ToClipboard_ShowAmplifier() {
  if (Hook_OptionCopyDialog_CopyToClipboard()) return;
  BufferDescriptor* buffer = Create_Buffer("Edit.Paste", BufferOrganization::text);
  if (buffer == nullptr) {
    WriteAlertLine_TermIO("Could not create paste buffer.");
    return;
  }
  Hook_BeginClipOutput_ShowPulsedProcs(buffer);
  DoOutputState(State_ZentoTypes, nullptr, true);
  PutPasteBuffer_ScrapUtil();
  Hook_EndClipOutput_ShowPulsedProcs();
}

// These field queries give an empty text, or false, for items that are not in the table.
void FieldTitle_ShowAmplifier(int32_t item, StringRef text) {
  Clear_Strings(text);
  if (const Field* f = Find(item)) Assign_Strings(text, Ref(TitleOf(*f)));
}

void FieldText_ShowAmplifier(int32_t item, StringRef text) {
  Clear_Strings(text);
  if (const Field* f = Find(item)) Assign_Strings(text, f->text);
}

bool FieldEnabled_ShowAmplifier(int32_t item) {
  const Field* f = Find(item);
  return f != nullptr && f->enabled;
}

// Resets the table's contents but not its boxes; E-initial's unit goes back to V, which matches
// Galvanostatic being false.
void InitModule_ShowAmplifier() {
  Galvanostatic = false;
  for (Field& f : Fields) {
    f.text[0] = '\0';
    f.value = 0.0;
    f.enabled = true;
  }
  Find(EInitialItem_ShowAmplifier)->unit = " V";
}
