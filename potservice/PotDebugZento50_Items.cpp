// The Zento 50 panel's items in the potentiostat window: their layout,
// lists, number limits, bindings and handlers, the visibility rules, the
// register access by address and chip name, the 16-bit DACs, the Kova 6
// board items, the digital-port listing and the module's life cycle.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ampcalibration/K5CalibMenu.h"
#include "ampcalibration/Protocol.h"
#include "ampcalibration/TestBase.h"
#include "amplifier/Amplifier.h"
#include "appenv/Alert.h"
#include "appenv/Mouse.h"
#include "daq/ADMeasure.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "patchclamp/K5Init.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5Scale.h"
#include "patchclamp/K5Set.h"
#include "patchclamp/K5Types.h"
#include "patchclamp/Kova5Base.h"
#include "potentiostat/Pot58.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z5Scale.h"
#include "potentiostat/Z5Set.h"
#include "potentiostat/ZentoTypes.h"
#include "potpanels/PotDialog.h"
#include "potservice/PotDebug.h"
#include "potservice/PotDebugZento50.h"
#include "potservice/PotDebugZento50Internal.h"
#include "potservice/Z5Measure.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "runtime/Strings.h"
#include "runtime/TermIO.h"

using namespace PotDebugZento50Internal;

namespace {

// Every item of the panel lives in the potentiostat window's dialog record. Item numbers below
// FirstItem belong to the window itself.
DialogRecord* const D = &Dialog_PotBase;

// The panel's items are numbered 146 to 258. ContentBottom scans only the numbers below 146, which
// are the window's own items.
constexpr int32_t FirstItem = 146, LastItem = 258;
// Each field is 16 pixels high and rows are 19 apart, which leaves 3 pixels between rows.
constexpr int32_t RowFont = 10, RowHeight = 16, RowStep = 19;
// The panel fills the part of the widened window beside the window's own
// items, four columns of 110 pixels from its top.
constexpr int32_t Columns = 4;
// Columns start 114 pixels apart and each is 110 wide, which leaves 4 pixels between columns. The
// last column ends at 692.
constexpr int32_t Col[Columns] = {240, 354, 468, 582};
constexpr int32_t Top = 17;
constexpr int32_t Width = 110;
// The justification codes passed on to FillItemField_ModDialogUt.
constexpr uint8_t Left = 0, Centred = 1;

// Register access: the address and the value shown in the switch field.
int32_t Address = 0;
// The chip state shown in field 236. SendSwitch clamps it to what the chip at Address can take
// before anything is sent.
int32_t SwitchValue = 0;
// Filled by IC_Name_Z5Set and copied into the text of item 233, so the name beside the address
// follows each change of address.
char ICName[16] = {};
// The Kova 6 register address, kept within 0..Registers_K5Set-1 by SetKova6SwitchAddress. Its drag
// field allows 0..47.
int32_t Kova6Address = 0;
int32_t Kova6SwitchValue = 0;
char Kova6ICName[16] = {};
// The position in list 245: 0 is the subtraction DAC, 1 is the E-init DAC.
uint8_t Dac16Entry = 0;
int32_t Dac16Value = 0;
// Seconds to wait after a flush. The field allows 0..3600 in steps of 0.1.
double FlushDelay = 0.0;
// Volts for the Brio DAC channel 10. The field allows -10.24..10.24.
double TestDacVolts = 0.0;
uint8_t VersionEntry = 0;
bool WriteDigPorts = false;
// Negative means no port line has been written yet, so the first periodic call writes one at once.
double LastPortLine = -1.0;
// Position 0 of the scale-editor list is its title, not a scale entry.
uint8_t ScaleEntry = 0;
int32_t K5ProbeOffset = 0;
int32_t K5CCOffset = 0;
// Set only at the end of FillItemFields and cleared by InitModule. Every redraw helper returns
// early while it is false.
bool Built = false;

// Returns null for an item number outside the record, an empty slot or an item of unknown kind.
// Every helper below therefore skips, without error, items that were never defined.
DialogItem* It(int32_t item) {
  if (D->items == nullptr || item < 1 || item > D->lastItem) return nullptr;
  DialogItem* it = D->items[item];
  return it != nullptr && it->kind != NotKnown_ItemKind ? it : nullptr;
}

ConstStringRef Ref(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }

// Redraws only while the window is open. A closed window picks up the change at its next full
// update.
void Redraw(int32_t item) {
  if (It(item) != nullptr && D->isOpen) UpdateItem_ModDialog(D, item);
}

// Only sets the flag; the item changes on screen at the next redraw.
void Show(int32_t item, bool on) {
  if (DialogItem* it = It(item)) it->isVisibleItem = on;
}

bool Choosing() { return SelectingFromList_ModDialog(); }

// ---- layout ----

struct Place {
  // The layout cursor: y is the top of the current row and col runs 0..3.
  int32_t y = 0;
  int32_t col = 0;
  // While set, every item placed through Field is also recorded, so AlignBottomWith can move that
  // group as a whole.
  std::vector<int32_t>* placed = nullptr;  // collects the items placed, when set
  // Wraps after the fourth column. For example, col 3 at y 36 becomes col 0 at y 55.
  void Next() {
    if (++col >= Columns) {
      col = 0;
      y += RowStep;
    }
  }
  // Only a row that has started is ended, so two NewRow calls in a row leave no empty row.
  void NewRow() {
    if (col != 0) {
      col = 0;
      y += RowStep;
    }
  }
};

void Define(int32_t item, ItemKind kind, const char* name, bool macro, const char* label, int32_t x, int32_t y,
            int32_t width, uint8_t justification) {
  // The frame top is y + RowHeight, so the first row, at Top = 17, is drawn from 33 down to 49.
  FillItemField_ModDialogUt(D, item, kind, Ref(name), macro, Ref(label), x, y + RowHeight, width, RowHeight,
                            kind == Text_ItemKind ? 3 : 0, kind == Text_ItemKind ? 12 : 0, RowFont, 0, justification,
                            false, 65535, 65535, 65535);
}

void Field(Place& c, int32_t item, ItemKind kind, const char* name, const char* label, bool macro = true,
           uint8_t justification = Centred) {
  // Takes the cursor's current column, places the item and then moves the cursor to the next
  // column.
  Define(item, kind, name, macro, label, Col[c.col], c.y, Width, justification);
  if (c.placed != nullptr) c.placed->push_back(item);
  c.Next();
}

// A number field with its label (the field's name followed by "H") before it,
// the pair in two neighbouring columns: a wide label (it names the scale
// entry, "CurrentOffsetDac[11]") and a short field.
void Number(Place& c, int32_t item, const char* name, const char* label, int32_t labelItem) {
  // A label-and-field pair needs two columns, so it always starts in column 0 or 2. A pair reached
  // in column 1 or 3 leaves that column empty.
  if (c.col % 2 != 0) c.Next();
  // The pair spans two columns plus the gap between them: 2·110 + 4 = 224 pixels. After the
  // 150-pixel label and a 2-pixel gap, the field is 224 − 152 = 72 pixels wide.
  constexpr int32_t LabelWidth = 150, FieldWidth = 2 * Width + (Col[1] - Col[0] - Width) - LabelWidth - 2;
  const int32_t x = Col[c.col];
  char labelName[80] = {};
  Assign_Strings(labelName, Ref(name));
  Concat_Strings(labelName, "H");
  // A labelItem of 0 places the field with no label beside it, as for K5_Address.
  if (labelItem > 0) Define(labelItem, Text_ItemKind, labelName, false, label, x, c.y, LabelWidth, Left);
  Define(item, Drag_ItemKind, name, true, "", x + LabelWidth + 2, c.y, FieldWidth, Centred);
  // Two steps, because the pair takes both columns. Number does not record into placed, so every
  // pair must come before the recorded group.
  c.Next();
  c.Next();
}

// The window's own items end below the panel's first rows: the run controls
// and tests are moved down to end with them, so that the zoomed window, which
// ends under the tests, still shows all of them.
void AlignBottomWith(const std::vector<int32_t>& items, int32_t bottom) {
  // Item 171 is the last test button and so the bottom of the recorded group. The group is only
  // ever moved down. For example, if the window's items end at 500 and item 171 ends at 460, every
  // recorded item moves down 40.
  const DialogItem* it = It(171);
  if (it == nullptr || it->frame.bottom >= bottom) return;
  const int32_t dy = bottom - it->frame.bottom;
  for (int32_t item : items) RepositionItem_ModDialogUt(D, item, 0, dy);
}

// The lowest bottom edge among the window's own items; 0 when none is defined.
int32_t ContentBottom() {
  int32_t bottom = 0;
  for (int32_t i = 1; i < FirstItem; ++i)
    if (const DialogItem* it = It(i)) bottom = std::max<int32_t>(bottom, it->frame.bottom);
  return bottom;
}

void Button(Place& c, int32_t item, const char* name, const char* label) { Field(c, item, Button_ItemKind, name, label); }
void Toggle(Place& c, int32_t item, const char* name, const char* label) { Field(c, item, Switch_ItemKind, name, label); }
void Check(Place& c, int32_t item, const char* name, const char* label) {
  Field(c, item, CheckBox_ItemKind, name, label, true, Left);
}
void List(Place& c, int32_t item, const char* name) { Field(c, item, List_ItemKind, name, ""); }

// ---- lists ----

void MakeList(int32_t item, std::initializer_list<const char*> entries) {
  // A list is built only for an item that exists, so a list for an undefined item is skipped
  // quietly.
  if (It(item) == nullptr) return;
  CreateMenuList_ModDialogUt(D, item, "");
  for (const char* e : entries) AddListItem_ModDialogUt(D, item, Ref(e));
}

// Decides both the CMR entry of the model-cell list and the extra entries of the scale editor.
bool SecondWithoutKova6() { return State_ZentoTypes.HasSecondAmpl && !Kova6_is_Present_Z5Panel(); }

void EnableCurrentRanges() {
  const char letter = State_ZentoTypes.VersionLetter;
  // Enables the current ranges from MaxCurrentRange to MinCurrentRange of the version letter; list
  // positions are r + 1. For example, with a maximum of 2 and a minimum of 11, the entries 100mA
  // to 20nA are enabled and the rest are greyed.
  for (int32_t r = 0; r < 14; ++r)
    EnableItemInList_ModDialogUt(D, 184, r + 1, r >= MaxCurrentRange_Z5Panel(letter) && r <= MinCurrentRange_Z5Panel(letter));
}

// ---- visibility and scale pointers ----

void ActivateBoardItems() {
  const ZentoState& s = State_ZentoTypes;
  const uint8_t b = s.Z5.ActiveBoard;
  const bool k = Kova6_is_Present_Z5Panel();
  // First sets a default for the whole panel from item 149 on. The loops after it override parts
  // of that default, so their order decides what is finally shown.
  for (int32_t i = 149; i <= LastItem; ++i) Show(i, !(b == 2 && k));
  // The loops below give items 213..228 to board 1 only, 204..212 to board 2 without Kova 6, and
  // 247..258 to board 2 with it.
  for (int32_t i = 213; i <= 228; ++i) Show(i, b == 1);
  for (int32_t i = 204; i <= 212; ++i) Show(i, b == 2 && !k);
  for (int32_t i = 247; i <= 258; ++i) Show(i, b == 2 && k);
  // These tests (control amplifier, clamp gain, IR compensation) are shown for the first amplifier
  // only. The CMR and offset tests below are shown only on the second amplifier without Kova 6.
  for (int32_t i : {169, 170, 171}) Show(i, !s.IsSecondAmpl);
  for (int32_t i : {172, 173, 174, 175}) Show(i, s.IsSecondAmpl && !k);
  // The count check is needed because the fifth model-cell entry exists only when the list was
  // built for a second amplifier without Kova 6.
  if (It(193) != nullptr && It(193)->specific.list.count >= 5) EnableItemInList_ModDialogUt(D, 193, 5, s.IsSecondAmpl && !k);
}

// Binding an item that was never defined is skipped.
void Bind(int32_t item, void* address, NoProc_Type action) {
  if (It(item) != nullptr) FillProcField_ModDialogUt(D, item, address, action, NoProc_ModDialogUt);
}

// The DAC fields that follow the present setting, with the index in their label.
void SetScalePointers() {
  Z5ScaleRecord& r = Scale_Z5Scale;
  const ZentoState& s = State_ZentoTypes;
  // The scale arrays are indexed by the present setting. A Feedback above 2 falls back to 0, a
  // RangeIndex of 12 or more falls back to 2, and the output gain is masked to 0..3.
  const int32_t mode = s.AmplMode == 1 ? 1 : 0, f = s.Z5.Feedback < 3 ? s.Z5.Feedback : 0;
  const int32_t range = s.Z5.RangeIndex < 12 ? s.Z5.RangeIndex : 2, gain = s.Z5.VoltOutAmplGain & 3;
  const struct {
    int32_t item;
    void* address;
    const char* name;
    int32_t index;
  } rows[4] = {{215, &r.CoAmpOffsetDac[mode][f], "CoAmpOffsetDac", f},
               {198, &r.WorkElectrOffsetDac[f], "WorkElectrOffsetDac", f},
               {202, &r.CurrentOffsetDac[range], "CurrentOffsetDac", range},
               {200, &r.VoltageOffsetDac[gain], "VoltageOffsetDac", gain}};
  // Each field is pointed at its array entry, and its label (always the next item number) names
  // that index. For example, RangeIndex 5 binds item 202 to CurrentOffsetDac[5], and item 203 then
  // reads "CurrentOffsetDac[5]".
  for (const auto& row : rows) {
    if (DialogItem* it = It(row.item)) it->valueAddress = row.address;
    if (DialogItem* label = It(row.item + 1)) {
      char text[80] = {};
      Assign_Strings(text, Ref(row.name));
      Concat_Strings(text, "[");
      char n[8] = {};
      Integer_Decode(row.index, n, 1);
      Concat_Strings(text, n);
      Concat_Strings(text, "]");
      Assign_Strings(label->text, text);
    }
  }
}

// Writes the cached board values out first, so the redraw shows the state the board now holds.
void FlushAndUpdate() {
  FlushCache_VornBoards();
  // While a list is open for choosing, the full window redraw is skipped: only the switch field is
  // redrawn and the panel is updated.
  if (!Choosing()) {
    SetScalePointers();
    RedrawWindow();
  } else {
    Redraw(236);
    Update_PotDebugZento50();
  }
}

// ---- handlers of the state items ----

ZentoState& S() { return State_ZentoTypes; }

template <void (*F)()>
void Then() {
  F();
  FlushAndUpdate();
}

// Each handler below sends the value its item has just stored to the board, then flushes and
// redraws.
void OnRemote() { SetRemote_Z5Panel(S().Remote); FlushAndUpdate(); }
// A new board changes which items exist for it, so visibility is recomputed, except while the list
// is still open.
void OnBoard() {
  SetActiveBoard_Z5Panel(S().Z5.ActiveBoard);
  if (!Choosing()) ActivateBoardItems();
  FlushAndUpdate();
}
void OnAmplMode() {
  // TakeOverOnModeSwitch is off only during the mode switch made from the panel. The person's
  // setting is put back afterwards.
  const bool keep = S().TakeOverOnModeSwitch;
  S().TakeOverOnModeSwitch = false;
  SetAmplMode_Z5Panel(S().AmplMode);
  S().TakeOverOnModeSwitch = keep;
  FlushAndUpdate();
}
void OnCellMode() { SetCellMode_Z5Panel(S().CellMode); FlushAndUpdate(); }
void OnCurrentRange() { SetCurrentRange_Z5Panel(S().Z5.CurrentRange5); FlushAndUpdate(); }
void OnFeedback() { Feedback_Z5Set(S().Z5.Feedback); FlushAndUpdate(); }
void OnCurrOutGain() { SetCurrentOutputAmplifierGain_Z5Panel(S().Z5.CurrOutAmplGain); FlushAndUpdate(); }
void OnVoltOutGain() { SetVoltageOutputAmplifierGain_Z5Panel(S().Z5.VoltOutAmplGain); FlushAndUpdate(); }
void OnControlBandwidth() { SetControlBandwidth_Z5Panel(S().Z5.ControlBandwidth5); FlushAndUpdate(); }
void OnStimFilter() { SetStimulusFilter_Z5Panel(S().Z5.StimFilter5); FlushAndUpdate(); }
void OnCurrentFilter() { SetCurrentFilter_Z5Panel(S().Z5.CurrentFilter); FlushAndUpdate(); }
void OnVoltageFilter() { SetVoltageFilter_Z5Panel(S().Z5.VoltageFilter5); FlushAndUpdate(); }
void OnElectrodeMode() {
  SetElectrodeMode_Z5Panel(S().ElectrodeMode);
  KeepElectrodeMode_Amplifier();
  FlushAndUpdate();
}
void OnStimInScale() { SetStimInScale_Z5Panel(S().Z5.StimInScale); FlushAndUpdate(); }
void OnMuxChannel() { SetMuxChannel_Z5Panel(S().Z5.MuxChannel); FlushAndUpdate(); }
void OnMuxOutPath() { SetMuxOutPath_Z5Panel(S().Z5.MuxOutPath); FlushAndUpdate(); }
void OnTestDacPath() { SetTestDacPath_Z5Panel(S().Z5.TestDacPath); FlushAndUpdate(); }
void OnModelCell() { SetModelCell_Z5Panel(S().Z5.ModelCell); FlushAndUpdate(); }
void OnRefToGround() { SetRefToGround_Z5Panel(S().Z5.RefToGround); FlushAndUpdate(); }
void OnRefToWE() { SetRefToWE_Z5Panel(S().Z5.RefToWE); FlushAndUpdate(); }
void OnStimToCE() { SetStimToCE_Z5Panel(S().Z5.StimToCE); FlushAndUpdate(); }
void OnVoltSubtr() { SetVoltageSubtractOn_Z5Panel(S().Z5.VoltageSubtractOn); FlushAndUpdate(); }
void OnCurrSubtr() { SetCurrentSubtractOn_Z5Panel(S().Z5.CurrentSubtractOn); FlushAndUpdate(); }
void OnMuxX100() { SetMuxX100_Z5Panel(S().Z5.MuxX100); FlushAndUpdate(); }
void OnIRCompOn() { IRCompensationOn_Z5Set(S().IRCompOn); FlushAndUpdate(); }
void OnBooster() { BoosterActive_Z5Set(S().BoosterActive); FlushAndUpdate(); }
void OnClampGain() { SetClampGain_Z5Panel(S().Z5.ClampGain); FlushAndUpdate(); }
// Clamped to 0..4095 before narrowing to 16 bits. For example, -3 is sent as 0 and 5000 as 4095.
void OnIRCompGainDac() { IRCompGainDac_Z5Set(uint16_t(std::clamp<int32_t>(S().Z5.IRCompGainDac, 0, 4095))); FlushAndUpdate(); }
void OnIRCompOffsetDac() { IRCompOffsetDac_Z5Set(uint16_t(std::clamp<int32_t>(S().Z5.IRCompOffsetDac, 0, 4095))); FlushAndUpdate(); }

// The scale-bound DAC fields.
Z5ScaleRecord& Sc() { return Scale_Z5Scale; }
// The same index rules as SetScalePointers, so each handler sends the entry its field is showing.
int32_t Mode() { return S().AmplMode == 1 ? 1 : 0; }
int32_t Fb() { return S().Z5.Feedback < 3 ? S().Z5.Feedback : 0; }
void OnCoAmpDac() { CoAmpOffsetDac_Z5Set(Sc().CoAmpOffsetDac[Mode()][Fb()]); FlushAndUpdate(); }
void OnWeDac() { WorkElectrOffsetDac_Z5Set(Sc().WorkElectrOffsetDac[Fb()]); FlushAndUpdate(); }
void OnCurrentDac() {
  CurrentOffsetDac_Z5Set(Sc().CurrentOffsetDac[S().Z5.RangeIndex < 12 ? S().Z5.RangeIndex : 2]);
  FlushAndUpdate();
}
void OnVoltageDac() { VoltageOffsetDac_Z5Set(Sc().VoltageOffsetDac[S().Z5.VoltOutAmplGain & 3]); FlushAndUpdate(); }
void OnCMR1() { CMR1Dac_Z5Set(Sc().CMR1); FlushAndUpdate(); }
void OnCMR2() { CMR2Dac_Z5Set(Sc().CMR2); FlushAndUpdate(); }
void OnMeasVolt() { MeasuredVoltageOffsetDac_Z5Set(Sc().MeasuredVoltOffDac); FlushAndUpdate(); }
void OnOCP() { OCP_Offset_Z5Set(Sc().OCPOffsetDac); FlushAndUpdate(); }

// ---- register access ----

void SetSwitchAddress() {
  // Moving to a new address reads its chip name and present state, so both fields show what is at
  // that address.
  IC_Name_Z5Set(uint16_t(Address), ICName);
  if (DialogItem* it = It(233)) Assign_Strings(it->text, ICName);
  SwitchValue = GetSwitchState_Z5Set(uint16_t(Address));
  Redraw(233);
  Redraw(236);
}

// The address is clamped to 0..63 for this read only; Address itself keeps its value.
void UpdateSwitch() { SwitchValue = GetSwitchState_Z5Set(uint16_t(std::clamp(Address, 0, 63))); }

void SendSwitch() {
  int32_t highest = 65535;
  // The ceiling follows the chip kind: 255 for an 8-bit DAC or a byte, 4095 for a 12-bit DAC, 15
  // for a switch and 65535 otherwise. For example, 300 typed at an 8-bit DAC becomes 255.
  switch (IC_Kind_Z5Set(uint16_t(Address))) {
    case DAC8_Z5Set:
    case Byte_Z5Set: highest = 255; break;
    case DAC12_Z5Set: highest = 4095; break;
    case Switch_Z5Set: highest = 15; break;
    default: break;
  }
  SwitchValue = std::clamp(SwitchValue, 0, highest);
  // Only in selection mode 3 is the value sent to the board, the board flushed and the state
  // written. In any other mode it only goes into the stored switch state.
  if (GetSelectionMode_ModDialog() == 3) {
    if (!SendValueToBoard_Z5Set(uint16_t(Address), uint16_t(SwitchValue))) WriteLine_TermIO("unknown IC address");
    FlushAndUpdate();
    DoWriteState();
  } else {
    SetSwitchState_Z5Set(uint16_t(Address), uint16_t(SwitchValue));
  }
}

// The address whose chip name equals name (blanks and case ignored), -1 none.
int32_t Find(int32_t count, ConstStringRef name, void (*nameOf)(int32_t, StringRef)) {
  // A linear scan. Empty names never match, and with duplicate names the lowest address wins.
  for (int32_t a = 0; a < count; ++a) {
    char n[16] = {};
    nameOf(a, StringRef(n, 15));
    Trim_Strings(n, ' ');
    if (n[0] != 0 && EqualCap_Strings(n, name)) return a;
  }
  return -1;
}

// Tries the name, then the first half of a dual chip ("a" appended).
int32_t FindIC(ConstStringRef typed, int32_t count, void (*nameOf)(int32_t, StringRef)) {
  char name[32] = {};
  Assign_Strings(name, typed);
  Trim_Strings(name, ' ');
  int32_t found = Find(count, name, nameOf);
  const int32_t n = Length_Strings(name);
  // A name that is not found and does not end in A or B is tried again with "a" appended. For
  // example, "IC12" is retried as "IC12a".
  if (found < 0 && n > 0) {
    const char last = char(std::toupper(static_cast<unsigned char>(name[n - 1])));
    if (last != 'A' && last != 'B') {
      Concat_Strings(name, "a");
      found = Find(count, name, nameOf);
    }
  }
  if (found < 0) {
    char text[80] = "Not found: \"";
    // The alert quotes what was typed, trimmed, not the variant with "a".
    Assign_Strings(name, typed);
    Trim_Strings(name, ' ');
    Concat_Strings(text, name);
    Concat_Strings(text, "\"");
    OK_Alert(text);
  }
  return found;
}

void Z5Name(int32_t a, StringRef text) { IC_Name_Z5Set(uint16_t(a), text); }
void K5Name(int32_t a, StringRef text) { IC_Name_K5Set(a, text); }

void SetSwitchAddressByName() {
  char name[32] = {};
  IC_Name_Z5Set(uint16_t(Address), name);
  Trim_Strings(name, ' ');
  // The edit starts from the chip name at the present address. Cancel, or a name that is not
  // found, leaves the address unchanged.
  if (!EditString_Alert("IC-Name:", name)) return;
  const int32_t a = FindIC_PotDebugZento50(name);
  if (a < 0) return;
  Address = a;
  SetSwitchAddress();
  Redraw(234);
}

void SetKova6SwitchAddress() {
  // Clamped to the register table before indexing SwitchState_K5Set, so a stored address out of
  // range cannot read past it.
  Kova6Address = std::clamp(Kova6Address, 0, Registers_K5Set - 1);
  Kova6SwitchValue = SwitchState_K5Set[Kova6Address];
  IC_Name_K5Set(Kova6Address, Kova6ICName);
  if (DialogItem* it = It(254)) Assign_Strings(it->text, Kova6ICName);
  Redraw(254);
  Redraw(256);
}

void FindKova6IC() {
  char name[32] = {};
  IC_Name_K5Set(Kova6Address, name);
  Trim_Strings(name, ' ');
  if (!EditString_Alert("IC-Name:", name)) return;
  // The Kova 6 board is searched over 48 addresses, matching the 0..47 range of its address field.
  const int32_t a = FindIC(name, 48, K5Name);
  if (a < 0) return;
  Kova6Address = a;
  SetKova6SwitchAddress();
  Redraw(255);
}

void SendKova6Switch() {
  // As with the main board, only selection mode 3 sends anything.
  if (GetSelectionMode_ModDialog() != 3) return;
  // Kinds 0 to 3 are sent with the ceiling of their kind. A free address is still sent, as a
  // switch, but with a notebook warning. Any other kind is reported and returns before the flush.
  switch (IC_Kind_K5Set(Kova6Address)) {
    case 0: SendDAC8_K5Set(Kova6Address, uint16_t(std::clamp(Kova6SwitchValue, 0, 255))); break;
    case 1: SendDAC12_K5Set(Kova6Address, uint16_t(std::clamp(Kova6SwitchValue, 0, 4095))); break;
    case 2:
      SwitchState_K5Set[Kova6Address] = uint16_t(std::clamp(Kova6SwitchValue, 0, 15));
      SendSwitchValue_K5Set(Kova6Address);
      break;
    case 3:
      WriteLine_TermIO("free address");
      SwitchState_K5Set[Kova6Address] = uint16_t(std::clamp(Kova6SwitchValue, 0, 15));
      SendSwitchValue_K5Set(Kova6Address);
      break;
    default: WriteLine_TermIO("unknown IC address"); return;
  }
  FlushCache_VornBoards();
}

void SetK5ProbeOffset() {
  // The probe offset the scale holds for the present gain (capped at 2) goes to the notebook to
  // compare with the value sent next; nothing is written while a list is open.
  const int32_t gain = std::min<int32_t>(State_K5Types.Gain, 2);
  if (!Choosing()) {
    char n[16] = {};
    Integer_Decode(Scale_K5Scale.Range[gain].ProbeOffsetDac, n, 4);
    WriteString_TermIO("ProbeOffsetVal= ");
    WriteString_TermIO(n);
    WriteLn_TermIO();
  }
  ProbeOffsetDac_K5Set(uint16_t(std::clamp(K5ProbeOffset, 0, 4095)));
  FlushAndUpdate();
}

void SetK5CCOffset() {
  // The CC gain is masked to 0..3 so it always indexes CCOffsetDac within bounds.
  const int32_t index = State_K5Types.CCGain & 3;
  if (!Choosing()) {
    char n[16] = {};
    WriteString_TermIO("CCOffset: IC77BVal[");
    Integer_Decode(index, n, 1);
    WriteString_TermIO(n);
    WriteString_TermIO("]= ");
    Integer_Decode(Scale_K5Scale.CCOffsetDac[index], n, 4);
    WriteString_TermIO(n);
    WriteLn_TermIO();
  }
  CCOffsetDac_K5Set(uint16_t(std::clamp(K5CCOffset, 0, 4095)));
  FlushAndUpdate();
}

void SetRefGainTrim() { SetRefGainTrim_K5Panel(State_K5Types.RefGainTrim, Scale_K5Scale.RefGainTrimDac); }
// The argument is 1.0 when the test write mode is 2 or more, and 0.0 otherwise.
void TestRefTrimDac() { AdjustRefGainTrimDac_Pot58(TestWriteMode_ADMeasure >= 2 ? 1.0 : 0.0); }
void SetK5Mux() { SetMux_K5Panel(State_K5Types.MuxChannel); }

// ---- 16-bit DACs, flush, test DAC, version list, scale editor ----

void UpdateDac16Value() {
  // Reads back the state of the DAC chosen in list 245; nothing is read while a list is open.
  if (!Choosing()) Dac16Value = GetSwitchState_Z5Set(Dac16Kind_to_StateIndex_Z5Set(Dac16Entry));
}

void SetDac16Value() {
  // Sent only in selection mode 3. Position 1 of the list goes to the E-init DAC; any other
  // position goes to the subtraction DAC.
  if (GetSelectionMode_ModDialog() != 3) return;
  const uint16_t v = uint16_t(std::clamp(Dac16Value, 0, 65535));
  if (Dac16Entry == 1)
    InitDacValue_Z5Set(v);
  else
    SubtractDacValue_Z5Set(v);
  FlushAndUpdate();
}

// A new DAC choice shows that DAC's present value without sending anything.
void SetDac16List() {
  UpdateDac16Value();
  Redraw(246);
}

void FlushAndDelay() {
  FlushCache_VornBoards();
  // Waits only for a finite positive delay; NaN, zero or a negative value just flushes.
  if (std::isfinite(FlushDelay) && FlushDelay > 0.0) Wait_VornBoards(FlushDelay);
}

void SetTestDacVolt() { SetDacReal_Brio(10, TestDacVolts); }

void SetVersion() {
  // Position 0 ("Version ?") and any out-of-range position clear the letter. The current ranges
  // allowed for the letter are then re-enabled and the range re-activated.
  static const char Letters[4] = {0, 'A', 'B', 'C'};
  State_ZentoTypes.VersionLetter = VersionEntry < 4 ? Letters[VersionEntry] : 0;
  EnableCurrentRanges();
  ActivateCurrentRange_PotDialog();
}

void ShowVersion() {
  const char l = State_ZentoTypes.VersionLetter;
  // The inverse of SetVersion, so the list shows the stored letter after each redraw.
  VersionEntry = l == 'A' ? 1 : l == 'B' ? 2 : l == 'C' ? 3 : 0;
}

void OnScaleEdit() {
  // With no list open, picking the title does nothing.
  if (!Choosing() && ScaleEntry == 0) return;
  const DialogItem* it = It(244);
  // The list holds the title, the scale entries, a separator and "write all to notebook". With the
  // CMR entries that is 31 positions, so 30 is passed; without them it is 26, so 25 is passed.
  const int32_t count = it != nullptr ? it->specific.list.count - 1 : 0;  // the title is no entry
  CallScaleEdit(ScaleEntry, count);
  // Resetting the entry and restoring the field makes the list show its title again, so the next
  // pick of the same entry still counts as a change.
  ScaleEntry = 0;
  RestoreLastValue_ModDialog(D);
}

void OnWriteDebug() {
  SetKova6Debug();
}

// The list only stores the mode into TestWriteMode_ADMeasure; no action follows the choice.
void OnTestWriteMode() {}

}  // namespace

// Searches the 64 main-board addresses, the range of the address field.
int32_t FindIC_PotDebugZento50(ConstStringRef name) { return FindIC(name, 64, Z5Name); }

namespace PotDebugZento50Internal {

bool PanelBuilt() { return Built; }

// Redraws only the Pausing, Step, Repeat and Abort switches (items 149..152).
void RedrawControls() {
  if (!Built) return;
  for (int32_t i : {149, 150, 151, 152}) Redraw(i);
}

void RedrawWindow() {
  if (!Built) return;
  // Reads the register and DAC values back before the full update, so the fields show the board
  // rather than stale values.
  UpdateSwitch();
  UpdateDac16Value();
  ShowVersion();
  if (D->isOpen) Update_ModDialog(D);
}

}  // namespace PotDebugZento50Internal

// Lays out the whole panel in reading order, four columns per row, from Top down. The position of
// each item follows from the order of the calls, so reordering moves every item after it.
void FillItemFields_PotDebugZento50() {
  Place c;
  c.y = Top;
  // The board's switches, DACs and registers first, then the run controls,
  // the maintenance buttons and the tests, which end the zoomed window.
  Toggle(c, 179, "Z5_Remote", "REMOTE");
  List(c, 180, "Z5_ActiveBoard");
  List(c, 181, "Z5_AmplMode");
  List(c, 182, "Z5_CellMode");
  List(c, 184, "Z5_CurrentRange");
  List(c, 183, "Z5_Feedback");
  List(c, 188, "Z5_CurrentOutAmplGain");
  List(c, 189, "Z5_VoltageOutAmplGain");
  List(c, 222, "Z5_ControlBandwidth");
  List(c, 185, "Z5_StimulusFilter");
  List(c, 186, "Z5_CurrentFilter");
  List(c, 187, "Z5_VoltageFilter");
  List(c, 223, "Z5_ElectrodeMode");
  List(c, 190, "Z5_StimInScale");
  List(c, 228, "Z5_MuxZento51Channel");
  List(c, 212, "Z5_MuxZento52Channel");
  List(c, 191, "Z5_MuxOutPath");
  List(c, 192, "Z5_TestDacPath");
  List(c, 193, "Z5_ModelCell");
  Toggle(c, 225, "Z5_RefToGround", "Ref to Ground");
  Toggle(c, 227, "Z5_RefToWE", "Ref to W.E.");
  Toggle(c, 226, "Z5_StimToCE", "Stim to C.E.");
  Toggle(c, 194, "Z5_VoltageSubtractOn", "Volt.Subtr.On");
  Toggle(c, 195, "Z5_CurrentSubtractOn", "Curr.Subtr.On");
  Toggle(c, 196, "Z5_MuxX100", "Mux x100");
  Toggle(c, 221, "Z5_IRCompensationOn", "IR-Comp. On");
  Toggle(c, 224, "Z5_BoosterActive", "Booster Active");
  Number(c, 213, "Z5_ClampGain", "ClampGain", 214);
  Number(c, 217, "Z5_IRCompGainDac", "IRCompGainDac", 218);
  Number(c, 219, "Z5_IRCompOffsetDac", "IRCompOffsetDac", 220);
  Number(c, 215, "Z5_CoAmpOffsetDac", "CoAmpOffsetDac", 216);
  Number(c, 198, "Z5_WorkElectrOffsetDac", "WorkElectrOffsetDac", 199);
  Number(c, 202, "Z5_CurrentOffsetDac", "CurrentOffsetDac", 203);
  Number(c, 200, "Z5_VoltageOffsetDac", "VoltageOffsetDac", 201);
  Number(c, 204, "Z5_CMR1Dac", "CMR1Dac", 205);
  Number(c, 206, "Z5_CMR2Dac", "CMR2Dac", 207);
  Number(c, 208, "Z5_MeasuredVoltOffsDac", "MeasuredVoltOffsDac", 209);
  Number(c, 210, "Z5_OCPOffsetDac", "OCPOffsetDac", 211);
  Number(c, 229, "Z5_FlushAndDelay", "Flush and Delay", 230);
  Number(c, 231, "Z5_TestDacVolt", "Tavi44_Test-DA Volt", 232);
  // The 16-bit DAC row starts on a new line.
  c.NewRow();
  List(c, 245, "Z5_Dac16List");
  Field(c, 246, Drag_ItemKind, "Z5_Dac16Value", "");
  Field(c, 233, Text_ItemKind, "Z5_ICName", "", false, Left);
  c.NewRow();
  Number(c, 234, "Z5_Address", "State:", 235);
  Number(c, 236, "Z5_Switch", "Switch State", 237);
  // The Zento 58's Kova 6 board.
  Number(c, 255, "K5_Address", "Address", 0);
  Field(c, 254, Text_ItemKind, "K5_ICName", "", false, Left);
  Number(c, 256, "K5_Switch", "State:", 257);
  List(c, 258, "K5_MuxChannelZento58");
  Number(c, 247, "K5_ProbeOffset", "Kova6 Probe Offset", 248);
  Number(c, 249, "K5_CCOffset", "Kova6 CC-Offset", 250);
  c.NewRow();
  Check(c, 252, "K5_RefGainTrimOn", "RefGainTrimOn");
  Field(c, 251, Drag_ItemKind, "K5_RefGainTrimDac", "");
  Button(c, 253, "K5_TestRefTrimDac", "Test RefTrimDac");
  c.NewRow();
  // 4 extra pixels separate the board items from the run controls.
  c.y += 4;
  std::vector<int32_t> runItems;
  // From here on, every item placed through Field is recorded, so the run controls, maintenance
  // buttons and tests move down together.
  c.placed = &runItems;
  Check(c, 146, "Z5_WriteState", "Write State");
  Check(c, 148, "Z5_Debug", "Write Debug");
  Check(c, 157, "Z5_WriteDigPorts", "Write Dig. Ports");
  List(c, 147, "Z5_WriteToTerm");
  Toggle(c, 149, "Z5_Pausing", "Pausing");
  Toggle(c, 150, "Z5_Step", "Step");
  Toggle(c, 151, "Z5_Repeat", "Repeat");
  Toggle(c, 152, "Z5_Abort", "Abort");
  Check(c, 197, "Z5_UseMuxX100", "Use Mux x100");
  c.NewRow();
  Button(c, 153, "Z5_InitZento50", "Init Zento50");
  Button(c, 155, "Z5_SetDefaults", "Set Defaults");
  Button(c, 243, "Z5_CellDelay", "Cell Delay");
  Button(c, 177, "Z5_ReadRange", "Read Range");
  Button(c, 178, "Z5_WriteProtocol", "Write Protocol");
  Button(c, 238, "Z5_ReadEEPROM", "Read EEPROM");
  Button(c, 239, "Z5_WriteEEPROM", "Write EEPROM");
  Button(c, 241, "Z5_ReadScale", "Read Scale");
  Button(c, 242, "Z5_WriteScale", "Write Scale");
  Button(c, 240, "Z5_MakeScale", "Protocol -> Scale");
  List(c, 244, "Z5_EditScale");
  c.NewRow();
  static const struct {
    int32_t item;
    const char* name;
    const char* label;
  } Tests[] = {{158, "Z5_TestAll", "Test All"},
               {159, "Z5_TestNoFilter", "Test w/o Filters"},
               {160, "Z5_TestMux", "Test Mux"},
               {161, "Z5_TestStimScale", "Test StimScale"},
               {162, "Z5_TestStimFilter", "Test StimFilter"},
               {163, "Z5_TestWorkElectrode", "Test Working Electrode"},
               {169, "Z5_TestControlAmplifier", "Test Control Amplifier"},
               {165, "Z5_TestCurrentOutAmpl", "Test Current Amplifier"},
               {164, "Z5_TestCurrentRange", "Test Current Range"},
               {167, "Z5_TestCurrentFilter", "Test Current Filter"},
               {166, "Z5_TestVoltageOutAmpl", "Test Voltage Amplifier"},
               {168, "Z5_TestVoltageFilter", "Test Voltage Filter"},
               {176, "Z5_TestSubtrDac", "Test Subtraction Dac"},
               {170, "Z5_TestClampGain", "Test Clamp Gain"},
               {172, "Z5_TestCMR1", "Test CMR1"},
               {173, "Z5_TestCMR2", "Test CMR2"},
               {174, "Z5_TestMeasVoltOffItem", "Test MeasVoltOff"},
               {175, "Z5_TestOCPOffset", "Test OCPOffset"},
               {171, "Z5_TestIRCompGain", "Test IRComp Gain"}};
  // 19 tests fill four full rows and three columns of a fifth. Item 171, the last, lands in column
  // 2 of that fifth row, which makes it the group's bottom.
  for (const auto& t : Tests) Button(c, t.item, t.name, t.label);
  c.NewRow();
  // Must come after every recorded item is placed and before the zoom height is read, which
  // depends on where 171 ends up.
  AlignBottomWith(runItems, ContentBottom());
  // The zoomed window ends 3 pixels below the last test button.
  if (const DialogItem* it = It(171)) ZoomHeight1_PotBase = it->frame.bottom + 3;
  // Set last, so nothing is redrawn while the layout is half built.
  Built = true;
}

void SetHighColors_PotDebugZento50() { SetHighColor_PotDialog(179); }

// The drag helper skips absent items. The loops give the 12-bit DACs 0..4095 and the Kova 6 fields
// the same range, but as 32-bit values.
void FillDragFields_PotDebugZento50() {
  auto drag = [](int32_t item, const char* unit, uint8_t format, ValueType type, int32_t digits, double step,
                 double lo, double hi) {
    if (It(item) == nullptr) return;
    FillDragField_ModDialogUt(D, item, Ref(unit), format, type, 8, digits, step, lo, hi, 1.0, false, 0);
  };
  for (int32_t i : {198, 215, 200, 202, 204, 206, 208}) drag(i, "", 0, Int16Value, 0, 1, 0, 4095);
  for (int32_t i : {217, 219}) drag(i, "", 0, Int16Value, 0, 1, 0, 4095);
  for (int32_t i : {247, 249, 256}) drag(i, "", 0, Int32Value, 0, 1, 0, 4095);
  drag(251, "", 0, Int16Value, 0, 1, 0, 4095);
  // ClampGain is a real with 2 decimals from 0 to 255; the OCP offset DAC below is an integer from
  // 0 to 255.
  drag(213, "", 1, LongRealValue, 2, 1, 0, 255);
  drag(210, "", 0, Int16Value, 0, 1, 0, 255);
  drag(229, " s", 1, LongRealValue, 2, 0.1, 0, 3600);
  drag(231, " V", 1, LongRealValue, 3, 0.001, -10.24, 10.24);
  drag(246, "", 0, Int32Value, 0, 1, 0, 65535);
  drag(236, "", 0, Int32Value, 0, 1, 0, 65535);
  // The address ranges match the searches: 0..63 on the main board, 0..47 on Kova 6.
  drag(234, "", 0, Int32Value, 0, 1, 0, 63);
  drag(255, "", 0, Int32Value, 0, 1, 0, 47);
}

void CreateMenuLists_PotDebugZento50() {
  // The entry positions are what EnableCurrentRanges enables and greys, so the order must stay as
  // it is.
  MakeList(184, {"CurrentRange_2A", "CurrentRange_1A", "CurrentRange_100mA", "CurrentRange_20mA", "CurrentRange_2mA",
                 "CurrentRange_1mA", "CurrentRange_200\xB5" "A", "CurrentRange_20\xB5" "A", "CurrentRange_10\xB5" "A",
                 "CurrentRange_2\xB5" "A", "CurrentRange_200nA", "CurrentRange_20nA", "CurrentRange_20A",
                 "CurrentRange_50A"});
  MakeList(183, {"Feedback_50Ohm", "Feedback_5kOhm", "Feedback_500kOhm"});
  MakeList(181, {"Potentiostatic", "Galvanostatic"});
  MakeList(180, {"Board_None", "Board_First", "Board_Second"});
  MakeList(223, {"3 Electrode Mode", "4 Electrode Mode"});
  MakeList(182, {"Cell Mode", "Standby Mode", "OCP Mode"});
  MakeList(188, {"CurrentOutput1_x1", "CurrentOutput1_x5", "CurrentOutput1_x50", "CurrentOutput1_x500"});
  MakeList(189, {"VoltageOutput_x1", "VoltageOutput_x5", "VoltageOutput_x50", "VoltageOutput_x500"});
  MakeList(190, {"StimIn: +/- 10.0V", "StimIn: +/- 2.0V", "StimIn: +/- 200mV", "StimIn: +/- 20mV"});
  MakeList(228, {"StimFilterOut", "ReferenceOut", "CounterElectrode", "IRCompensation", "VoltageFilterIn",
                 "StimScalingOut", "WorkingElectrodeOut", "CurrentFilterOut", "10Vref", "AGND", "PotOut", "InitDac",
                 "SubtractionDac", "VoltageFilterOut", "BoosterPresent", "CurrentFilterIn"});
  MakeList(212, {"StimFilterOut", "ReferenceOut", "WorkingElectrode w/o Offset", "WorkingElectrode with Offset",
                 "VoltageFilterIn", "StimScalingOut", "WorkingElectrodeOut", "free", "10Vref", "AGND", "ReferenceOut",
                 "InitDac", "SubtractionDac", "free", "free", "CurrentFilterIn"});
  MakeList(191, {"MuxOut to MuxAdc", "MuxOut to CurrentFilter", "MuxOut to VoltageFilter"});
  MakeList(192, {"TestDac_Off", "TestDac_VoltageOutputAmplifier", "TestDac_CurrentOutputAmplifier2"});
  // The fifth model-cell entry exists only for a second amplifier without Kova 6;
  // ActivateBoardItems checks the list count for it.
  if (SecondWithoutKova6())
    MakeList(193, {"ModelCell_Off", "ModelCell_100Ohm", "ModelCell_10kOhm", "ModelCell_1MOhm", "ModelCell_CMR"});
  else
    MakeList(193, {"ModelCell_Off", "ModelCell_100Ohm", "ModelCell_10kOhm", "ModelCell_1MOhm"});
  MakeList(222, {"ControlBandwidth_30Hz", "ControlBandwidth_100Hz", "ControlBandwidth_1kHz", "ControlBandwidth_3kHz",
                 "ControlBandwidth_10kHz", "ControlBandwidth_30kHz", "ControlBandwidth_100kHz",
                 "ControlBandwidth_300kHz"});
  MakeList(185, {"Stim.Filter_20Hz", "Stim.Filter_600Hz", "Stim.Filter_2kHz", "Stim.Filter_6kHz", "Stim.Filter_20kHz",
                 "Stim.Filter_60kHz", "Stim.Filter_200kHz", "Stim.Filter_Bypass"});
  MakeList(186, {"CurrentFilter_20Hz", "CurrentFilter_600Hz", "CurrentFilter_2kHz", "CurrentFilter_6kHz",
                 "CurrentFilter_20kHz", "CurrentFilter_60kHz", "CurrentFilter_200kHz"});
  MakeList(187, {"VoltageFilter_20Hz", "VoltageFilter_600Hz", "VoltageFilter_2kHz", "VoltageFilter_6kHz",
                 "VoltageFilter_20kHz", "VoltageFilter_60kHz", "VoltageFilter_200kHz"});
  MakeList(156, {"Version ?", "Zento51_USB = A", "Zento52_USB = B", "Zento58_USB = C"});
  if (It(244) != nullptr) {
    CreateMenuList_ModDialogUt(D, 244, "");
    AddListItem_ModDialogUt(D, 244, "Edit scale values");
    // The entry position equals the index into Texts, so position k names Texts[k]. Entries 24 to
    // 28 (the separator and the four DACs) are added only for a second amplifier without Kova 6.
    const int32_t last = SecondWithoutKova6() ? 28 : 23;
    for (int32_t k = 1; k <= last; ++k) {
      static const char* const Texts[29] = {"",
                                            "StimFilterFactor",
                                            "StimFilterOffset",
                                            "StimScaleFactor[StimInScale]",
                                            "StimScaleOffset[StimInScale]",
                                            "CurrentOutFactor[CurrentRange]",
                                            "CurrentOutOffset[CurrentRange]",
                                            "VoltageOutFactor[VoltOutAmplGain]",
                                            "VoltageOutOffset[VoltOutAmplGain]",
                                            "SubtrDacFactor[Mode,Feedback]",
                                            "SubtrDacOffset",
                                            "IRCompGainSlope",
                                            "IRCompGainOffset",
                                            "IRCompFixOffset",
                                            "ClampGainPerUnit",
                                            "ClampOffsetPerUnit",
                                            "ClampOffsetIntercept",
                                            "CoAmpOffsetPerUnit",
                                            "InitDacFactor[Mode]",
                                            "InitDacOffset",
                                            "MuxGain",
                                            "MuxOffset",
                                            "MuxX100Gain",
                                            "MuxX100Offset",
                                            "-",
                                            "CMR1",
                                            "CMR2",
                                            "MeasuredVoltOffDac",
                                            "OCPOffsetDac"};
      AddListItem_ModDialogUt(D, 244, Ref(Texts[k]));
    }
    // These two closing entries are counted in what OnScaleEdit passes on.
    AddListItem_ModDialogUt(D, 244, "-");
    AddListItem_ModDialogUt(D, 244, "write all to notebook");
  }
  MakeList(245, {"Subtract Dac", "E-init Dac"});
  MakeList(147, {"WriteToTermIO: Off", "WriteToTermIO: On", "Write: Data Info", "Write: Results + Data"});
  MakeList(258, {"Kova6-Mux: VREF", "Kova6-Mux: CSEEPROM", "Kova6-Mux: PF10", "Kova6-Mux: CSLOW", "Kova6-Mux: PF1",
                 "Kova6-Mux: GND", "Kova6-Mux: PROBEOUT", "Kova6-Mux: FILTER1", "Kova6-Mux: F2POL1",
                 "Kova6-Mux: CCAMP", "Kova6-Mux: VMON", "Kova6-Mux: STIMBUF", "Kova6-Mux: GSERIES",
                 "Kova6-Mux: TSTDAC", "Kova6-Mux: IMON", "Kova6-Mux: MVPA05"});
}

// Binds each item to the variable it edits and the action run after each change. A row with no
// action gets NoProc_ModDialogUt, so a pick there only stores the value.
void FillProcs_PotDebugZento50() {
  ZentoState& s = State_ZentoTypes;
  Z5ScaleRecord& r = Scale_Z5Scale;
  const struct {
    int32_t item;
    void* address;
    NoProc_Type action;
  } rows[] = {
      {179, &s.Remote, OnRemote},
      {180, &s.Z5.ActiveBoard, OnBoard},
      {181, &s.AmplMode, OnAmplMode},
      {182, &s.CellMode, OnCellMode},
      {184, &s.Z5.CurrentRange5, OnCurrentRange},
      {183, &s.Z5.Feedback, OnFeedback},
      {188, &s.Z5.CurrOutAmplGain, OnCurrOutGain},
      {189, &s.Z5.VoltOutAmplGain, OnVoltOutGain},
      {222, &s.Z5.ControlBandwidth5, OnControlBandwidth},
      {185, &s.Z5.StimFilter5, OnStimFilter},
      {186, &s.Z5.CurrentFilter, OnCurrentFilter},
      {187, &s.Z5.VoltageFilter5, OnVoltageFilter},
      {223, &s.ElectrodeMode, OnElectrodeMode},
      {190, &s.Z5.StimInScale, OnStimInScale},
      {228, &s.Z5.MuxChannel, OnMuxChannel},
      {212, &s.Z5.MuxChannel, OnMuxChannel},
      {191, &s.Z5.MuxOutPath, OnMuxOutPath},
      {192, &s.Z5.TestDacPath, OnTestDacPath},
      {193, &s.Z5.ModelCell, OnModelCell},
      {225, &s.Z5.RefToGround, OnRefToGround},
      {227, &s.Z5.RefToWE, OnRefToWE},
      {226, &s.Z5.StimToCE, OnStimToCE},
      {194, &s.Z5.VoltageSubtractOn, OnVoltSubtr},
      {195, &s.Z5.CurrentSubtractOn, OnCurrSubtr},
      {196, &s.Z5.MuxX100, OnMuxX100},
      {221, &s.IRCompOn, OnIRCompOn},
      {224, &s.BoosterActive, OnBooster},
      {213, &s.Z5.ClampGain, OnClampGain},
      {217, &s.Z5.IRCompGainDac, OnIRCompGainDac},
      {219, &s.Z5.IRCompOffsetDac, OnIRCompOffsetDac},
      {215, &r.CoAmpOffsetDac[0][0], OnCoAmpDac},
      {198, &r.WorkElectrOffsetDac[0], OnWeDac},
      {202, &r.CurrentOffsetDac[2], OnCurrentDac},
      {200, &r.VoltageOffsetDac[0], OnVoltageDac},
      {204, &r.CMR1, OnCMR1},
      {206, &r.CMR2, OnCMR2},
      {208, &r.MeasuredVoltOffDac, OnMeasVolt},
      {210, &r.OCPOffsetDac, OnOCP},
      {146, &WriteState_TestBase, SetWriteState},
      {148, &DebugMode_Z5Set, OnWriteDebug},
      {157, &WriteDigPorts, nullptr},
      {147, &TestWriteMode_ADMeasure, OnTestWriteMode},
      {149, &Pausing_TestBase, nullptr},
      {150, &Continue_TestBase, nullptr},
      {151, &Repeat_TestBase, nullptr},
      {152, &Aborted_TestBase, nullptr},
      {197, &UseMuxX100forOffsets_Z5Measure, nullptr},
      {229, &FlushDelay, FlushAndDelay},
      {231, &TestDacVolts, SetTestDacVolt},
      {245, &Dac16Entry, SetDac16List},
      {246, &Dac16Value, SetDac16Value},
      {233, nullptr, SetSwitchAddressByName},
      {234, &Address, SetSwitchAddress},
      {236, &SwitchValue, SendSwitch},
      {244, &ScaleEntry, OnScaleEdit},
      {153, nullptr, Init_Zento50},
      {155, nullptr, SetDefaults},
      {243, nullptr, SetCellDelay},
      {238, nullptr, ReadEEPROM},
      {239, nullptr, WriteEEPROM},
      {240, nullptr, MakeScale},
      {177, nullptr, ReadRange},
      {241, nullptr, ReadScale},
      {178, nullptr, WriteProtocol},
      {242, nullptr, WriteScale},
      {158, nullptr, TestAllWithFilters},
      {159, nullptr, TestNoFilter},
      {160, nullptr, TestMux},
      {161, nullptr, TestStimScale},
      {162, nullptr, TestStimFilter},
      {163, nullptr, TestWorkElectrode},
      {169, nullptr, TestControlAmplifier},
      {165, nullptr, TestCurrentOutAmpl},
      {164, nullptr, TestCurrentRange},
      {167, nullptr, TestCurrentFilter},
      {166, nullptr, TestVoltageOutAmpl},
      {168, nullptr, TestVoltageFilter},
      {176, nullptr, TestSubtrDac},
      {170, nullptr, TestClampGain},
      {172, nullptr, TestCMR1},
      {173, nullptr, TestCMR2},
      {174, nullptr, TestMeasVoltOff},
      {175, nullptr, TestOCPOffset},
      {171, nullptr, TestIRCompGain},
      {156, &VersionEntry, SetVersion},
      {154, nullptr, InitBrio},
      {255, &Kova6Address, SetKova6SwitchAddress},
      {254, nullptr, FindKova6IC},
      {256, &Kova6SwitchValue, SendKova6Switch},
      {258, &State_K5Types.MuxChannel, SetK5Mux},
      {247, &K5ProbeOffset, SetK5ProbeOffset},
      {249, &K5CCOffset, SetK5CCOffset},
      {252, &State_K5Types.RefGainTrim, SetRefGainTrim},
      {251, &Scale_K5Scale.RefGainTrimDac, SetRefGainTrim},
      {253, nullptr, TestRefTrimDac},
  };
  for (const auto& row : rows) Bind(row.item, row.address, row.action != nullptr ? row.action : NoProc_ModDialogUt);
  // The two chip-name texts act as buttons: a click runs the name search instead of editing the
  // text.
  for (int32_t i : {233, 254})
    if (DialogItem* it = It(i)) it->clickEdits = false, it->isExecutable = true;
  SetKova6Debug();
  ActivateBoardItems();
  SetScalePointers();
  EnableCurrentRanges();
  // Fills both chip names for the stored addresses, so the fields are not empty before the first
  // address change.
  IC_Name_Z5Set(uint16_t(Address), ICName);
  if (DialogItem* it = It(233)) Assign_Strings(it->text, ICName);
  IC_Name_K5Set(Kova6Address, Kova6ICName);
  if (DialogItem* it = It(254)) Assign_Strings(it->text, Kova6ICName);
  // Each time the procs are filled, the test run starts from these defaults: write mode 1, no run
  // flag set, compare and limits on.
  WriteStateProc_Protocol = WriteState_Z5Set;
  TestWriteMode_ADMeasure = 1;
  WriteState_TestBase = Pausing_TestBase = Aborted_TestBase = Stopped_TestBase = Continue_TestBase =
      Repeat_TestBase = false;
  DoCompare_Protocol = true;
  ShowLimits_Protocol = true;
  ErrorsOnly_Protocol = false;
  SpinCursor_BrioBase = true;
}

void Update_PotDebugZento50() {
  if (!Built) return;
  // Visibility and scale pointers are recomputed before the redraw, because the amplifier state
  // may have changed outside the panel.
  ActivateBoardItems();
  SetScalePointers();
  UpdateSwitch();
  UpdateDac16Value();
  ShowVersion();
  // Runs over every number from 265 down to 146. Numbers with no item are skipped by It.
  for (int32_t i = 265; i >= FirstItem; --i) Redraw(i);
}

void PeriodicTask_PotDebugZento50() {
  if (!WriteDigPorts) return;
  // At most one line per half second: a notebook flooded at the main loop's
  // rate is of no use to anyone reading it.
  const double now = GetTime_RealTime();
  // For example, a call at 10.2 s after a line at 10.0 s is skipped, and the call at 10.5 s
  // writes.
  if (LastPortLine >= 0.0 && now - LastPortLine < 0.5) return;
  LastPortLine = now;
  const uint16_t port1 = ReadDigital_Brio(16), port2 = ReadDigital_Brio(17);
  // Port 2 is passed to GetStatus_Z5Panel before the standby and overload flags are read.
  GetStatus_Z5Panel(port2);
  char text[256] = "Port-1: ";
  char n[40] = {};
  auto bits = [&](uint16_t w) {
    // The most significant bit comes first, so each port is written as 16 characters.
    for (int32_t b = 15; b >= 0; --b) Concat_Strings(text, (w >> b) & 1 ? "1" : "0");
  };
  bits(port1);
  Concat_Strings(text, ",  Port-2: ");
  bits(port2);
  if (State_ZentoTypes.ManualStandby) Concat_Strings(text, "  StandbyPressed");
  if (State_ZentoTypes.Overload) Concat_Strings(text, "  Overloading");
  double mean = 0.0, rms = 0.0;
  MeanAndRms_ADMeasure(State_ZentoTypes.CurrentAdc, 10e-6, 1000, mean, rms);
  Concat_Strings(text, ", mean:");
  Engineering_Decode(mean, n, 7);
  Concat_Strings(text, n);
  Concat_Strings(text, ",  rms:");
  Engineering_Decode(rms, n, 7);
  Concat_Strings(text, n);
  WriteLine_TermIO(text);
}

void Shutdown_PotDebugZento50() {
  // Nothing is sent while the interface is closed. Otherwise board 2 and then board 1 are
  // re-initialised with remote off, and a single flush sends both, so board 1 is left active.
  if (Status_Brio() != Closed_Brio) {
    for (uint8_t board : {uint8_t(2), uint8_t(1)}) {
      ActiveBoard_Z5Set(board);
      InitHardware_Z5Set();
      Remote_Z5Set(false);
    }
    FlushCache_VornBoards();
  }
  ShutdownTesterModules_K5CalibMenu();
  Shutdown_K5Init();
}

// Clearing Built makes every redraw helper do nothing until FillItemFields builds the panel again.
void InitModule_PotDebugZento50() {
  Clear_Strings(EEPROMStr_PotDebugZento50);
  ProtocolLoaded_PotDebugZento50 = false;
  Built = false;
  WriteDigPorts = false;
  LastPortLine = -1.0;
  InitAllModules_K5Init();
  InitModule_Kova5Base();
  InitTesterModules_K5CalibMenu();
}

// Must run before InitAllModules_PotDebug and the window build. Until then, each dispatched Zento
// 50 call finds an empty slot and does nothing.
void Install_PotDebugZento50() {
  Zento50_PotDebug.InitModule = InitModule_PotDebugZento50;
  Zento50_PotDebug.FillItemFields = FillItemFields_PotDebugZento50;
  Zento50_PotDebug.SetHighColors = SetHighColors_PotDebugZento50;
  Zento50_PotDebug.FillDragFields = FillDragFields_PotDebugZento50;
  Zento50_PotDebug.CreateMenuLists = CreateMenuLists_PotDebugZento50;
  Zento50_PotDebug.FillProcs = FillProcs_PotDebugZento50;
  Zento50_PotDebug.Update = Update_PotDebugZento50;
  Zento50_PotDebug.PeriodicTask = PeriodicTask_PotDebugZento50;
  Zento50_PotDebug.Shutdown = Shutdown_PotDebugZento50;
  Zento50_PotDebug.Calibrate = CalibrateZento50_PotDebugZento50;
}
