// The Zento 70 panel's items, their binding to the scale record and the
// state, and the rules that rebind, relabel, show and hide them.
#include "potservice/PotDebugZento70.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "platform/gfx/Gfx.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z7Panel.h"
#include "potentiostat/Z7Scale.h"
#include "potentiostat/Z7Set.h"
#include "potentiostat/Z7SetDisk.h"
#include "potentiostat/Z7SetRing.h"
#include "potentiostat/ZentoTypes.h"
#include "potpanels/PotDialog.h"
#include "potservice/PotCalib.h"
#include "potservice/PotDebugZento70Internal.h"
#include "ampcalibration/Protocol.h"
#include "daq/Brio.h"
#include "runtime/TermIO.h"
#include "terminal/TermWindow.h"

// Edit text of the notebook line. FillProcs binds it with a length of 256, one less than its size.
char TextWriteBuffer_PotDebugZento70[257];
char EEPROMStr_PotDebugZento70[257];
// Channel numbers chosen in the automatic adjustments' ADC and DAC lists. FillProcs seeds them
// from the multiplexer ADC and the two amplifiers' stimulus DACs.
int32_t AutoOffsetAdc_PotDebugZento70 = 0;
int32_t AutoGainAdc_PotDebugZento70 = 0;
int32_t AutoCMRAdc_PotDebugZento70 = 0;
int32_t AutoCMRDac1_PotDebugZento70 = 0;
int32_t AutoCMRDac2_PotDebugZento70 = 0;
// Passed to Zento70_PotCalib by CalibrateZento70_PotDebugZento70 and cleared by
// InitModule_PotDebugZento70.
bool Calibrating_PotDebugZento70 = false;
bool CalibError_PotDebugZento70 = false;

namespace z7panel {

// Returns null when the dialog has no items, the item is outside 1..lastItem, its slot is empty or
// its kind is NotKnown. Every helper below goes through it, so an item never defined, such as a
// new-board field on an older board, is skipped without error.
DialogItem* Item(int32_t item) {
  const DialogRecord& d = Dialog_PotBase;
  if (d.items == nullptr || item < 1 || item > d.lastItem) return nullptr;
  DialogItem* it = d.items[item];
  if (it == nullptr || it->kind == NotKnown_ItemKind) return nullptr;
  return it;
}

bool Exists(int32_t item) { return Item(item) != nullptr; }

void Redraw(int32_t item) {
  // Only an existing item of an open dialog is redrawn.
  if (Exists(item) && Dialog_PotBase.isOpen) UpdateItem_ModDialog(&Dialog_PotBase, item);
}

void RedrawWindow() {
  if (Dialog_PotBase.isOpen) Update_ModDialog(&Dialog_PotBase);
}

void SetLabel(int32_t item, const std::string& text) {
  DialogItem* it = Item(item);
  if (it == nullptr) return;
  // Copies the text with its NUL into the item's label, limited by the size of the label buffer.
  CopyString_ModDialogUt(text.c_str(), it->text, int32_t(text.size()) + 1, int32_t(sizeof it->text));
}

void Show(int32_t item, bool visible) {
  if (DialogItem* it = Item(item)) it->isVisibleItem = visible;
}

void Line(const std::string& text) { WriteLine_TermIO(Ref(text)); }
void AlertLine(const std::string& text) { WriteAlertLine_TermIO(Ref(text)); }

// Any status other than 0 counts as open.
bool InterfaceOpen() { return Status_Brio() != 0; }

}  // namespace z7panel

using namespace z7panel;

namespace {

ZentoState& State() { return State_ZentoTypes; }
Z7ScaleRecord& Scale() { return Scale_Z7Scale; }
// Tests one bit of the board's capability mask. Bit 7 decides the stimulus filter index offset and
// which new-board fields are defined.
bool Option(int32_t bit) { return (State().Z7.Capabilities & (1u << bit)) != 0; }
// The panel treats amplifier index 1 as the ring and any other index as the disk.
bool RingActive() { return State().AmplIndex == 1; }
bool Tavi() { return State().BoardType == Tavi44_Brio; }

int32_t CurrentIndex() {
  const int32_t r = State().Z7.HardwareRange;
  // Clamps the hardware range into 0..11: -1 gives 0 and 14 gives 11.
  return r < 0 ? 0 : r > 11 ? 11 : r;
}
int32_t HeadstageIndex() { return State().Z7.PreAmpRange; }
// Unlike the current index, the head-stage index is not clamped. Outside 0..2 its fields fall back
// to Scratch.
bool HeadstageKnown() { return HeadstageIndex() >= 0 && HeadstageIndex() <= 2; }
// With option bit 7, five is subtracted from the filter setting. For example, StimFilter 7 gives
// index 2, and StimFilter 3 gives -2, which has no scale entry.
int32_t StimFilterIndex() { return int32_t(State().Z7.StimFilter) - (Option(7) ? 5 : 0); }

// What a field edits where its range has no scale entry: reaches no hardware.
uint16_t Scratch[LastItem_PotDebugZento70 + 1];

// The stimulus filter field shows its DAC code through a wider number, so
// that the bypass of newer boards, which has no scale entry, reads 65535 and
// not the -1 a 16-bit signed field would make of it.
constexpr uint16_t NoStimFilterEntry = 65535;
// Held as a 32-bit value and bound as Int32Value, so 65535 is shown unchanged.
int32_t StimFilterShown = NoStimFilterEntry;

// Points at the given member of the present head-stage group. For an unknown head stage it returns
// null, so FieldValue falls back to Scratch.
uint16_t* HeadstageEntry(uint16_t Z7PreAmpGroup::*field) {
  return HeadstageKnown() ? &(Scale().PreAmpGroup[HeadstageIndex()].*field) : nullptr;
}

// Each entry holds the item, its name and label, its largest value, a getter for the scale entry
// of the present ranges (null when none exists) and a sender that applies the stored entry. The
// getters run only when addresses are rebound, so the bound entry follows a range change only
// after RebindAddresses.
const DacField Fields[] = {
    {CurrAmpGainDacItem_PotDebugZento70, "CurrAmpGainDac", "Curr.Amp.Adjust", 255,
     [] { return &Scale().CurrAmpGain[CurrentIndex()]; },
     [] { CurrAmpGainDac_Z7Set(Scale().CurrAmpGain[CurrentIndex()]); }},
    {CoAmpOffsetItem_PotDebugZento70, "CoAmpOffset", "Co. Amp. Offset", 4095,
     [] {
       const ZentoState& z = State();
       // An AmplMode above 1 is taken as 1 and a VoltageRange above 2 as 2; for example, mode 3
       // and range 5 give CoAmpOffset[1][2].
       return &Scale().CoAmpOffset[z.AmplMode > 1 ? 1 : z.AmplMode][z.Z7.VoltageRange > 2 ? 2 : z.Z7.VoltageRange];
     },
     [] {
       const ZentoState& z = State();
       CoAmpOffsetDac_Z7Set(
           Scale().CoAmpOffset[z.AmplMode > 1 ? 1 : z.AmplMode][z.Z7.VoltageRange > 2 ? 2 : z.Z7.VoltageRange]);
     }},
    {DiffAmpOffsetItem_PotDebugZento70, "DiffAmpOffset", "Diff.Amp.Offset", 4095,
     [] { return &Scale().DiffAmpOffset[CurrentIndex()]; },
     [] { DiffAmpOffsetDac_Z7Set(Scale().DiffAmpOffset[CurrentIndex()]); }},
    {CurrAmpOffsetItem_PotDebugZento70, "CurrAmpOffset", "Curr.Amp.Offset", 4095,
     [] { return &Scale().CurrAmpOffset[CurrentIndex()]; },
     [] { CurrAmpOffsetDac_Z7Set(Scale().CurrAmpOffset[CurrentIndex()]); }},
    {UweUreOffsetItem_PotDebugZento70, "UweUreOffset", "UweUre Offset", 4095, [] { return &Scale().UweUreOffset; },
     [] { UweUreOffsetDac_Z7Set(Scale().UweUreOffset); }},
    {RefElectrodeOffsetItem_PotDebugZento70, "RefElectrodeOffset", "Ref.Electr. Offset", 4095,
     [] { return &Scale().RefElectrodeOffset; }, [] { RefElectrodeOffsetDac_Z7Set(Scale().RefElectrodeOffset); }},
    {VpOffsetItem_PotDebugZento70, "VpOffset", "Vp-Offset", 4095, [] { return HeadstageEntry(&Z7PreAmpGroup::VpOffset); },
     [] {
       // Nothing is sent for an unknown head stage.
       if (uint16_t* v = HeadstageEntry(&Z7PreAmpGroup::VpOffset)) VpOffsetDac_Z7Set(*v);
     }},
    {TFastSeriesItem_PotDebugZento70, "TFastSeries", "TFast-Series", 255,
     [] { return HeadstageEntry(&Z7PreAmpGroup::TFastSeries); },
     [] {
       // The fast series and feedback DACs are set together, so editing either one sends both
       // values of the present head stage.
       if (HeadstageKnown())
         TFastDacs_Z7Set(Scale().PreAmpGroup[HeadstageIndex()].TFastSeries,
                         Scale().PreAmpGroup[HeadstageIndex()].TFastFeedback);
     }},
    {TFastFeedbackItem_PotDebugZento70, "TFastFeedback", "TFast-Feedback", 255,
     [] { return HeadstageEntry(&Z7PreAmpGroup::TFastFeedback); },
     [] {
       if (HeadstageKnown())
         TFastDacs_Z7Set(Scale().PreAmpGroup[HeadstageIndex()].TFastSeries,
                         Scale().PreAmpGroup[HeadstageIndex()].TFastFeedback);
     }},
    {TSlowSeriesItem_PotDebugZento70, "TSlowSeries", "TSlow-Series", 255,
     [] { return HeadstageEntry(&Z7PreAmpGroup::TSlowSeries); },
     [] {
       if (HeadstageKnown())
         TSlowDacs_Z7Set(Scale().PreAmpGroup[HeadstageIndex()].TSlowSeries,
                         Scale().PreAmpGroup[HeadstageIndex()].TSlowFeedback);
     }},
    {TSlowFeedbackItem_PotDebugZento70, "TSlowFeedback", "TSlow-Feedback", 255,
     [] { return HeadstageEntry(&Z7PreAmpGroup::TSlowFeedback); },
     [] {
       if (HeadstageKnown())
         TSlowDacs_Z7Set(Scale().PreAmpGroup[HeadstageIndex()].TSlowSeries,
                         Scale().PreAmpGroup[HeadstageIndex()].TSlowFeedback);
     }},
    {TRangeSwitchesItem_PotDebugZento70, "TRangeSwitches", "TRange-Switches", 3,
     [] { return HeadstageEntry(&Z7PreAmpGroup::TRangeSwitches); },
     [] {
       if (uint16_t* v = HeadstageEntry(&Z7PreAmpGroup::TRangeSwitches)) TRangeSwitches_Z7Set(*v);
     }},
    {StimFilterDacItem_PotDebugZento70, "StimFilterDac", "Stim-Filter", 4095,
     []() -> uint16_t* {
       const int32_t i = StimFilterIndex();
       // Indexes outside 0..5 have no scale entry, so the getter returns null.
       return i >= 0 && i < 6 ? &Scale().StimFilterDac[i] : nullptr;
     },
     [] {
       const int32_t i = StimFilterIndex();
       // The stored entry reaches the hardware through the panel's filter setting, not by writing
       // the DAC directly.
       if (i >= 0 && i < 6) SetStimFilter_Z7Panel(State().Z7.StimFilter);
     }},
    {IRCompensationOffsetItem_PotDebugZento70, "IRCompensationOffset", "IR-Comp. Offset", 4095,
     [] { return &Scale().IRCompensationOffset; },
     [] {
       // The IR compensation offset is sent only while the disk is active.
       if (!RingActive()) IRCompensationOffsetDac_Z7SetDisk(Scale().IRCompensationOffset);
     }},
    {ProbeOffsetItem_PotDebugZento70, "ProbeOffset", "Probe-Offset", 4095,
     []() -> uint16_t* {
       const int32_t r = State().Z7.CurrentRange;
       // Only current ranges 8..11 have a probe offset, at index r - 8; range 10 uses
       // ProbeOffset[2]. This field follows CurrentRange, while the other range-indexed fields
       // follow the clamped HardwareRange.
       return r >= 8 && r <= 11 ? &Scale().ProbeOffset[r - 8] : nullptr;
     },
     [] {
       const int32_t r = State().Z7.CurrentRange;
       if (r >= 8 && r <= 11) ProbeOffsetDac_Z7Set(Scale().ProbeOffset[r - 8]);
     }},
    {HFCompDacItem_PotDebugZento70, "HFCompDac", "HF-Comp", 4095, [] { return HeadstageEntry(&Z7PreAmpGroup::HFComp); },
     [] {
       if (uint16_t* v = HeadstageEntry(&Z7PreAmpGroup::HFComp)) HFCompDac_Z7Set(*v);
     }},
    {HFGainTrimItem_PotDebugZento70, "HFGainTrim", "HF-GainTrim", 4095,
     [] { return HeadstageEntry(&Z7PreAmpGroup::HFGainTrim); },
     [] {
       if (uint16_t* v = HeadstageEntry(&Z7PreAmpGroup::HFGainTrim)) GainTrimDac_Z7Set(*v);
     }},
    {CurrF2OffsetItem_PotDebugZento70, "CurrF2Offset", "Curr.F2 Offset", 255, [] { return &Scale().CurrF2Offset; },
     [] { CurrF2OffsetDac_Z7Set(Scale().CurrF2Offset); }},
    {StimInOffsetItem_PotDebugZento70, "StimInOffset", "Stim.In Offset", 255, [] { return &Scale().StimInOffset; },
     [] { StimInOffsetDac_Z7SetRing(Scale().StimInOffset); }},
    {OCPPreampOffsetItem_PotDebugZento70, "OCPPreampOffset", "OCP Preamp Offset", 255,
     [] { return &Scale().OCPPreampOffset; }, [] { OCPPreampOffset_Z7SetRing(Scale().OCPPreampOffset); }},
    {OCPWEOffsetItem_PotDebugZento70, "OCPWEOffset", "OCP WE Offset", 255, [] { return &Scale().OCPWEOffset; },
     [] { OCP_WE_Offset_Z7SetRing(Scale().OCPWEOffset); }},
    {CMR1DacItem_PotDebugZento70, "CMR1Dac", "CMR-1 Dac", 4095, [] { return &Scale().CMR1; },
     [] { CMR1Dac_Z7SetRing(Scale().CMR1); }},
    {CMR2DacItem_PotDebugZento70, "CMR2Dac", "CMR-2 Dac", 4095, [] { return &Scale().CMR2[CurrentIndex()]; },
     [] { CMR2Dac_Z7SetRing(Scale().CMR2[CurrentIndex()]); }},
    {CMR3DacItem_PotDebugZento70, "CMR3Dac", "CMR-3 Dac", 4095, [] { return &Scale().CMR3[CurrentIndex()]; },
     [] { CMR3Dac_Z7SetRing(Scale().CMR3[CurrentIndex()]); }},
};

// The fields that exist only on boards with fast and slow head-stage DACs.
bool NewBoardOnly(int32_t item) {
  // The upper bound includes TRangeSwitches + 1, the label that Field places at item + 1, so the
  // labels hide with their fields.
  return (item >= TFastSeriesItem_PotDebugZento70 && item <= TRangeSwitchesItem_PotDebugZento70 + 1) ||
         item == TwoStimDacsItem_PotDebugZento70;
}

// Fields shown only while the disk is active; IsDiskOnly also matches each one's label at item +
// 1.
constexpr int32_t DiskOnly[] = {CurrAmpGainDacItem_PotDebugZento70,     CoAmpOffsetItem_PotDebugZento70,
                                UweUreOffsetItem_PotDebugZento70,       RefElectrodeOffsetItem_PotDebugZento70,
                                StimFilterDacItem_PotDebugZento70,      IRCompensationOffsetItem_PotDebugZento70};

bool RingOnly(int32_t item) {
  // The CMR and ring offset ranges reach one past their last field to take in its label; the
  // automatic CMR range ends at its button.
  return (item >= CMR1DacItem_PotDebugZento70 && item <= CMR3DacItem_PotDebugZento70 + 1) ||
         (item >= StimInOffsetItem_PotDebugZento70 && item <= OCPWEOffsetItem_PotDebugZento70 + 1) ||
         (item >= AutoCMRParamItem_PotDebugZento70 && item <= AutoCMRItem_PotDebugZento70);
}

bool IsDiskOnly(int32_t item) {
  for (int32_t d : DiskOnly)
    if (item == d || item == d + 1) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Item definitions: places by the item's top edge.

constexpr int32_t FontSize = 10;
// Every item is one row high; the column constants give left edges and widths in dialog
// coordinates.
constexpr int32_t RowHeight = 16;
constexpr int32_t ButtonX = 413;
constexpr int32_t ButtonWidth = 103;
constexpr int32_t LabelX = 521;
constexpr int32_t LabelWidth = 173;
constexpr int32_t FieldX = 645;
constexpr int32_t FieldWidth = 45;
constexpr int32_t ListX = 414;
constexpr int32_t ListWidth = 256;
// The frame of an automatic adjustment's group and the rows of the groups.
constexpr int32_t AutoFrameWidth = 262;
constexpr int32_t AutoRow = 23;

void Define(int32_t item, ItemKind kind, const std::string& name, bool macro, const std::string& text, int32_t x,
            int32_t top, int32_t width, int32_t textH, int32_t textV, uint8_t justification) {
  // The vertical place handed on is top + RowHeight, so a top of 17 gives 33. Every item is
  // RowHeight high and uses FontSize.
  FillItemField_ModDialogUt(&Dialog_PotBase, item, kind, Ref(name), macro, Ref(text), x, top + RowHeight, width,
                            RowHeight, textH, textV, FontSize, 0, justification, false, 65535, 65535, 65535);
}

void Button(int32_t item, const char* name, const char* label, int32_t x, int32_t top, int32_t width = ButtonWidth) {
  // Buttons and switches use justification 1, check boxes, lists and labels use 0, and numeric
  // fields use 2.
  Define(item, Button_ItemKind, name, true, label, x, top, width, 0, 0, 1);
}
void Toggle(int32_t item, const char* name, const char* label, int32_t x, int32_t top, int32_t width = ButtonWidth) {
  Define(item, Switch_ItemKind, name, true, label, x, top, width, 0, 0, 1);
}
void Check(int32_t item, const char* name, const char* label, int32_t x, int32_t top, int32_t width = ButtonWidth) {
  Define(item, CheckBox_ItemKind, name, true, label, x, top, width, 0, 0, 0);
}
void ListAt(int32_t item, const char* name, int32_t x, int32_t top, int32_t width) {
  Define(item, List_ItemKind, name, true, "", x, top, width, 0, 0, 0);
}
void Label(int32_t item, const std::string& name, const std::string& text, int32_t x, int32_t top, int32_t width) {
  // Labels are the only non-macro items here and use text offsets 3 and 12.
  Define(item, Text_ItemKind, name, false, text, x, top, width, 3, 12, 0);
}
// A numeric field and its label, whose name is the field's with "H" appended.
void Field(int32_t item, const std::string& name, const std::string& label, int32_t top) {
  // The label is LabelWidth - FieldWidth - 4 = 124 wide from LabelX 521, so it ends at 645, where
  // the field at FieldX begins.
  Label(item + 1, name + "H", label, LabelX, top, LabelWidth - FieldWidth - 4);
  Define(item, Drag_ItemKind, name, true, "", FieldX, top, FieldWidth, 0, 0, 2);
}

// ---------------------------------------------------------------------------
// Channel lists: the entry chosen stands for a channel number.

constexpr int32_t AdcMux = 18;
// AdcMux and DacTest are the channel numbers that the lists' extra entries stand for on Tavi
// boards.
constexpr int32_t DacTest = 10;

// The list entries chosen in the ADC and DAC lists; FillProcs' procedures convert each one to and
// from a channel number.
uint8_t OffsetAdcIndex, GainAdcIndex, CMRAdcIndex, CMRDac1Index, CMRDac2Index;

// List index 0..7 maps to ADC 0..7. On Tavi boards only, index 9 (after the separator at 8) maps
// to AdcMux; any other index gives -1. The reverse mapping sends an unknown channel to index 0, so
// the list then shows "AD-0".
int32_t AdcOfIndex(uint8_t index) { return index < 8 ? index : (Tavi() && index == 9) ? AdcMux : -1; }
// DAC index 0..3 maps directly, and on Tavi boards index 5 maps to DacTest; any other index gives
// -1.
int32_t DacOfIndex(uint8_t index) { return index < 4 ? index : (Tavi() && index == 5) ? DacTest : -1; }
uint8_t IndexOfAdc(int32_t channel) { return uint8_t(channel >= 0 && channel < 8 ? channel : channel == AdcMux ? 9 : 0); }
uint8_t IndexOfDac(int32_t channel) { return uint8_t(channel >= 0 && channel < 4 ? channel : channel == DacTest ? 5 : 0); }

void Pick(uint8_t index, int32_t (*of)(uint8_t), int32_t& channel) {
  // An index with no channel, such as a separator, leaves the chosen channel unchanged.
  const int32_t c = of(index);
  if (c >= 0) channel = c;
}

void AdcLists() {
  // The order of the entries must match AdcOfIndex: AD-0..AD-7 at 0..7, then on Tavi boards "-" at
  // 8 and "AD-mux" at 9.
  for (int32_t item : {AutoOffsetAdcItem_PotDebugZento70, AutoGainAdcItem_PotDebugZento70,
                       AutoCMRAdcItem_PotDebugZento70}) {
    if (!Exists(item)) continue;
    CreateMenuList_ModDialogUt(&Dialog_PotBase, item, "");
    for (int32_t c = 0; c < 8; ++c) AddListItem_ModDialogUt(&Dialog_PotBase, item, Ref("AD-" + std::to_string(c)));
    if (Tavi()) {
      AddListItem_ModDialogUt(&Dialog_PotBase, item, "-");
      AddListItem_ModDialogUt(&Dialog_PotBase, item, "AD-mux");
    }
  }
  // Likewise DA-0..DA-3 sit at 0..3, then on Tavi boards "-" at 4 and "DA-Test" at 5, matching
  // DacOfIndex.
  for (int32_t item : {AutoCMRDac1Item_PotDebugZento70, AutoCMRDac2Item_PotDebugZento70}) {
    if (!Exists(item)) continue;
    CreateMenuList_ModDialogUt(&Dialog_PotBase, item, "");
    for (int32_t c = 0; c < 4; ++c) AddListItem_ModDialogUt(&Dialog_PotBase, item, Ref("DA-" + std::to_string(c)));
    if (Tavi()) {
      AddListItem_ModDialogUt(&Dialog_PotBase, item, "-");
      AddListItem_ModDialogUt(&Dialog_PotBase, item, "DA-Test");
    }
  }
}

void List(int32_t item, std::initializer_list<const char*> entries) {
  // Nothing happens for an item that is not defined.
  if (!Exists(item)) return;
  CreateMenuList_ModDialogUt(&Dialog_PotBase, item, "");
  for (const char* e : entries) AddListItem_ModDialogUt(&Dialog_PotBase, item, Ref(e));
}

// ---------------------------------------------------------------------------
// Switches and lists of the board.

bool TwoStimDacs = false;
// The second filter's fields while it is bypassed.
double BypassK1 = 0.0, BypassK2 = 0.0;

void Bind(int32_t item, void* address, NoProc_Type action, NoProc_Type update = nullptr) {
  // Only an existing item is bound; update is optional and stays null for controls with nothing to
  // refresh.
  if (Exists(item)) FillProcField_ModDialogUt(&Dialog_PotBase, item, address, action, update);
}

void SendTwoStimDacs() {
  // The test DAC is routed only in amplifier mode 0; in other modes a change of the box is not
  // sent.
  if (State().AmplMode == 0) SetTestDacToStimInput_Z7Panel(TwoStimDacs);
}
// The box shows ticked only in mode 0 with the routing on, so a change of mode clears it on the
// next update.
void ShowTwoStimDacs() { TwoStimDacs = State().AmplMode == 0 && State().Z7.TestDacToStimInput; }

// Points every DAC field at the scale entry of the present ranges: the
// fields' update procedure, so a field never shows another range's value.
void RebindAddresses() {
  // The loop binds each field to its entry or to Scratch. The stimulus filter field is then
  // rebound to StimFilterShown; this must come after the loop so it overrides the loop's address.
  for (const DacField& f : Fields)
    if (DialogItem* it = Item(f.item)) it->valueAddress = &FieldValue(f);
  if (DialogItem* it = Item(StimFilterDacItem_PotDebugZento70)) it->valueAddress = &StimFilterShown;
  const int32_t s = StimFilterIndex();
  // For example, index 2 shows StimFilterDac[2], and index -2 shows 65535.
  StimFilterShown = s >= 0 && s < 6 ? Scale().StimFilterDac[s] : NoStimFilterEntry;
}

// An edit of the stimulus filter field: stored and applied while the filter
// has a scale entry; in the bypass it changes nothing.
void SendStimFilterField() {
  const int32_t s = StimFilterIndex();
  // In the bypass, or at any index outside 0..5, the field is reset to 65535 and nothing is stored
  // or sent.
  if (s < 0 || s >= 6) {
    StimFilterShown = NoStimFilterEntry;
    return;
  }
  // The typed value is clamped into 0..4095 and read back. Typing 5000 stores and shows 4095, and
  // typing -1 stores 0.
  Scale().StimFilterDac[s] = uint16_t(std::clamp(StimFilterShown, 0, 4095));
  StimFilterShown = Scale().StimFilterDac[s];
  SetStimFilter_Z7Panel(State().Z7.StimFilter);
}

// Rebinds and relabels the DAC fields for the present ranges.
void RebindFields() {
  const ZentoState& z = State();
  // Addresses are rebound before the labels change, so each field and its label refer to the same
  // range.
  RebindAddresses();
  // The suffix shows the clamped range; a hardware range of 14 gives "[11]".
  const std::string r = "[" + std::to_string(CurrentIndex()) + "]";
  SetLabel(CurrAmpGainDacItem_PotDebugZento70 + 1, "Curr.Amp.Adj." + r);
  SetLabel(DiffAmpOffsetItem_PotDebugZento70 + 1, "Diff.Amp.Offs" + r);
  SetLabel(CurrAmpOffsetItem_PotDebugZento70 + 1, "Curr.Amp.Offs" + r);
  SetLabel(CMR2DacItem_PotDebugZento70 + 1, "CMR-2 Dac" + r);
  SetLabel(CMR3DacItem_PotDebugZento70 + 1, "CMR-3 Dac" + r);
  static const char* const Headstage[3] = {"[low]", "[med]", "[high]"};
  const std::string h = HeadstageKnown() ? Headstage[HeadstageIndex()] : "[???]";
  SetLabel(VpOffsetItem_PotDebugZento70 + 1, "Vp-Offset" + h);
  SetLabel(TFastSeriesItem_PotDebugZento70 + 1, "TFast-Series" + h);
  SetLabel(TFastFeedbackItem_PotDebugZento70 + 1, "TFast-Feed" + h);
  SetLabel(TSlowSeriesItem_PotDebugZento70 + 1, "TSlow-Series" + h);
  SetLabel(TSlowFeedbackItem_PotDebugZento70 + 1, "TSlow-Feed" + h);
  SetLabel(TRangeSwitchesItem_PotDebugZento70 + 1, "TRange-Switch" + h);
  SetLabel(HFCompDacItem_PotDebugZento70 + 1, "HF-Comp" + h);
  SetLabel(HFGainTrimItem_PotDebugZento70 + 1, "HF-GainTrim" + h);
  static const char* const Probe[4] = {"[100nA]", "[10nA]", "[1nA]", "[100pA]"};
  const int32_t range = z.Z7.CurrentRange;
  SetLabel(ProbeOffsetItem_PotDebugZento70 + 1,
           std::string("Probe-Offs") + (range >= 8 && range <= 11 ? Probe[range - 8] : "[???]"));
  static const char* const Stim[3] = {"10V]", "5V]", "2V]"};
  // AmplMode 1 gives "[G," and any other mode "[P,". For example, voltage range 1 in mode 1 gives
  // "CoAmp.Offs[G,5V]".
  SetLabel(CoAmpOffsetItem_PotDebugZento70 + 1,
           std::string("CoAmp.Offs") + (z.AmplMode == 1 ? "[G," : "[P,") + Stim[z.Z7.VoltageRange > 2 ? 2 : z.Z7.VoltageRange]);
  // The two-stim-DACs box is refreshed here, since a mode change can clear it.
  ShowTwoStimDacs();
  Redraw(TwoStimDacsItem_PotDebugZento70);
  // The stimulus filter: the bypass of newer boards has no scale entry.
  const int32_t s = StimFilterIndex();
  // The label shows the raw index even when it has no scale entry, e.g. "Stim-Filter[-2]".
  SetLabel(StimFilterDacItem_PotDebugZento70 + 1, "Stim-Filter[" + std::to_string(s) + "]");
}

void RebindSecondFilter() {
  const uint8_t kind = State().Z7.CurrFilterResponse;
  DialogItem* k1 = Item(F2kSection1Item_PotDebugZento70);
  DialogItem* k2 = Item(F2kSection2Item_PotDebugZento70);
  // Response 0 binds the Bessel coefficients of F2Filter[0] and response 1 the Butterworth ones of
  // F2Filter[1]. Any other response is the bypass.
  if (kind <= 1) {
    if (k1 != nullptr) k1->valueAddress = &Scale().F2Filter[kind].F2kSection1;
    if (k2 != nullptr) k2->valueAddress = &Scale().F2Filter[kind].F2kSection2;
    Show(F2kSection1Item_PotDebugZento70, true);
    Show(F2kSection2Item_PotDebugZento70, true);
    SetLabel(F2kSecHItem_PotDebugZento70, kind == 0 ? "F2-Bessel" : "F2-Butterworth");
  } else {
    // The bypass fields are zeroed and hidden on each rebind, so nothing typed there survives or
    // reaches the scale.
    BypassK1 = BypassK2 = 0.0;
    if (k1 != nullptr) k1->valueAddress = &BypassK1;
    if (k2 != nullptr) k2->valueAddress = &BypassK2;
    Show(F2kSection1Item_PotDebugZento70, false);
    Show(F2kSection2Item_PotDebugZento70, false);
    SetLabel(F2kSecHItem_PotDebugZento70, "F2-Bypass");
  }
}

// An automatic button and, around it and its parameter lists, the group's
// frame, AutoFrameWidth wide, its lines clear of the items' own rectangles.
void DrawAutoGroup(int32_t item) {
  FrameButton_ModDialogIcons(item);
  const DialogItem* button = Item(item);
  if (button == nullptr) return;
  GfxRect r = button->frame;
  // The frame runs horizontally from ListX to ListX + AutoFrameWidth (414 to 676). Vertically it
  // takes the button's height, widened by 3 at top and bottom.
  r.left = int16_t(ListX);
  r.right = int16_t(ListX + AutoFrameWidth);
  InsetRect_Gfx(r, 0, -3);
  FrameRect_Gfx(r);
}

void SetF2Filter() { SetCurrFilter_Z7Panel(State().CurrentBandwidth, State().Z7.CurrFilterResponse); }

void ApplyVisibility() {
  // Disk-only items show only on the disk and ring-only items only on the ring; all other items
  // keep their visibility.
  const bool ring = RingActive();
  for (int32_t item = FirstItem_PotDebugZento70; item <= LastItem_PotDebugZento70; ++item) {
    if (IsDiskOnly(item))
      Show(item, !ring);
    else if (RingOnly(item))
      Show(item, ring);
  }
}

void ApplyVersionRule() {
  // Boards with option bit 7 keep everything. On other boards the new-board items are hidden, and
  // this rule never shows them.
  if (Option(7)) return;
  for (int32_t item = FirstItem_PotDebugZento70; item <= LastItem_PotDebugZento70; ++item)
    if (NewBoardOnly(item)) Show(item, false);
}

void SetRemote() { SetRemote_Z7Panel(State().Remote); }
void SetTestIntegrator() { SetTestIntegrator_Z7Panel(State().Z7.TestIntegrator); }
void SetF2Input() { SetF2Input_Z7Panel(State().Z7.F2Input); }
void SetRingMuxPath() { SetRingMuxPathOn_Z7Panel(State().Z7.RingMuxPathOn); }
void SetRingMux() { SetRingMuxChannel_Z7Panel(State().Z7.RingMuxChannel); }
void SetDiskMux() { SetDiskMuxChannel_Z7Panel(State().Z7.DiskMuxChannel); }
void SetCurrBandwidth() {
  // The dialog's filter item is redrawn after the bandwidth changes.
  SetCurrF1Bandwidth_Z7Panel(State().Z7.CurrF1Bandwidth);
  Redraw(IFilterItem_PotDialog);
}
void WriteState() { WriteState_Z7Set(); }
void ClearNotebook() { ClearNotebook_TermWindow(); }

}  // namespace

namespace z7panel {

const DacField* FindDacField(int32_t item) {
  // Linear search that returns null for an item without a DAC field.
  for (const DacField& f : Fields)
    if (f.item == item) return &f;
  return nullptr;
}

uint16_t& FieldValue(const DacField& field) {
  // A null getter or a null result binds the field to Scratch[field.item], so an edit there
  // reaches no scale entry and no hardware.
  uint16_t* v = field.value != nullptr ? field.value() : nullptr;
  return v != nullptr ? *v : Scratch[field.item];
}

}  // namespace z7panel

// ---------------------------------------------------------------------------

void FillItemFields_PotDebugZento70() {
  // next() hands out tops 17, 36, 55, … in steps of 19 for the button column.
  int32_t y = 17;
  auto next = [&y] {
    const int32_t top = y;
    y += 19;
    return top;
  };
  Toggle(RemoteItem_PotDebugZento70, "Remote", "REMOTE", ButtonX, next());
  Button(SetDefaultsItem_PotDebugZento70, "SetDefaults", "Set Defaults", ButtonX, next());
  Button(CopyScaleItem_PotDebugZento70, "CopyScale", "Scale 1 -> 2", ButtonX, next());
  Button(LoadScaleItem_PotDebugZento70, "LoadScale", "Load Scale", ButtonX, next());
  Button(SaveScaleItem_PotDebugZento70, "SaveScale", "Save Scale", ButtonX, next());
  Button(LoadStateItem_PotDebugZento70, "LoadState", "Load State", ButtonX, next());
  Button(SaveStateItem_PotDebugZento70, "SaveState", "Save State", ButtonX, next());
  // The two-stim-DACs box exists only with option bit 7; without it, every button below moves up
  // one row.
  if (Option(7)) Check(TwoStimDacsItem_PotDebugZento70, "TwoStimDacs", "2 Stim-Dacs", ButtonX, next());
  Check(TestIntegrItem_PotDebugZento70, "TestIntegr", "Test Integrator", ButtonX, next());
  Check(DebugItem_PotDebugZento70, "Debug", "Write Debug", ButtonX, next());
  ListAt(F2InputItem_PotDebugZento70, "F2Input", ButtonX, next(), ButtonWidth);
  ListAt(ExtPreAmpItem_PotDebugZento70, "ExtPreAmp", ButtonX, next(), ButtonWidth);
  Button(GetExtPreAmpItem_PotDebugZento70, "GetExtPreAmp", "Ext.Pre-Amp. ?", ButtonX, next());
  Button(HVTestItem_PotDebugZento70, "HVTest", "HighVolt. Test", ButtonX, next());
  Button(NoiseTestItem_PotDebugZento70, "NoiseTest", "Noise Test", ButtonX, next());
  Button(ReadEEPROMItem_PotDebugZento70, "ReadEEPROM", "Read EEPROM", ButtonX, next());
  Button(WriteEEPROMItem_PotDebugZento70, "WriteEEPROM", "Write EEPROM", ButtonX, next());
  Button(CellDelayItem_PotDebugZento70, "CellDelay", "Cell Delay", ButtonX, next());
  // Write State keeps a fixed top of 381 whatever the column above holds.
  Button(WriteStateItem_PotDebugZento70, "WriteState", "Write State", ButtonX, 381);

  // The DAC column; the ring-only fields share the rows of the disk-only ones.
  constexpr int32_t Row = 18;
  // The fixed DAC rows are 18 apart, starting at 19: 19, 37, 55, 73 and 91.
  Field(DelayItem_PotDebugZento70, "Delay", "Flush and Delay", 19);
  Field(DiffAmpOffsetItem_PotDebugZento70, "DiffAmpOffset", "Diff.Amp.Offset", 19 + Row);
  Field(CurrAmpOffsetItem_PotDebugZento70, "CurrAmpOffset", "Curr.Amp.Offset", 19 + 2 * Row);
  Field(CurrF2OffsetItem_PotDebugZento70, "CurrF2Offset", "Curr.F2 Offset", 19 + 3 * Row);
  Field(ProbeOffsetItem_PotDebugZento70, "ProbeOffset", "Probe-Offset", 19 + 4 * Row);
  // The disk fields and the ring fields both start at 109 = 19 + 5 × 18 and share rows, since
  // ApplyVisibility shows only one of the two sets.
  int32_t row = 109;
  for (int32_t item : {CurrAmpGainDacItem_PotDebugZento70, CoAmpOffsetItem_PotDebugZento70,
                       UweUreOffsetItem_PotDebugZento70, RefElectrodeOffsetItem_PotDebugZento70,
                       IRCompensationOffsetItem_PotDebugZento70, StimFilterDacItem_PotDebugZento70}) {
    const DacField* f = FindDacField(item);
    Field(item, f->name, f->label, row);
    row += Row;
  }
  row = 109;
  for (int32_t item : {StimInOffsetItem_PotDebugZento70, OCPPreampOffsetItem_PotDebugZento70,
                       OCPWEOffsetItem_PotDebugZento70, CMR1DacItem_PotDebugZento70, CMR2DacItem_PotDebugZento70,
                       CMR3DacItem_PotDebugZento70}) {
    const DacField* f = FindDacField(item);
    Field(item, f->name, f->label, row);
    row += Row;
  }
  // The head-stage column starts at 217 = 109 + 6 × 18. Skipped new-board fields close up, so on
  // an older board HFComp lands at 235 instead of 325.
  row = 217;
  for (int32_t item : {VpOffsetItem_PotDebugZento70, TFastSeriesItem_PotDebugZento70,
                       TFastFeedbackItem_PotDebugZento70, TSlowSeriesItem_PotDebugZento70,
                       TSlowFeedbackItem_PotDebugZento70, TRangeSwitchesItem_PotDebugZento70,
                       HFCompDacItem_PotDebugZento70, HFGainTrimItem_PotDebugZento70}) {
    if (NewBoardOnly(item) && !Option(7)) continue;
    const DacField* f = FindDacField(item);
    Field(item, f->name, f->label, row);
    row += Row;
  }
  // The second filter's row, then register access.
  Label(F2kSecHItem_PotDebugZento70, "F2kSecH", "F2 kSections", LabelX, row, 68);
  Define(F2kSection1Item_PotDebugZento70, Drag_ItemKind, "F2kSection1", true, "", LabelX + 70, row, 50, 0, 0, 2);
  Define(F2kSection2Item_PotDebugZento70, Drag_ItemKind, "F2kSection2", true, "", LabelX + 122, row, 47, 0, 0, 2);
  row += Row;
  // The IC name and the switch address share this row; the switch state takes the next one.
  Define(ICNameItem_PotDebugZento70, Text_ItemKind, "Z7_ICName", false, "", LabelX, row, 50, 3, 12, 0);
  Label(AddressItem_PotDebugZento70 + 1, "AddressH", "State:", LabelX + 52, row, 40);
  Define(AddressItem_PotDebugZento70, Drag_ItemKind, "Address", true, "", LabelX + 92, row, 30, 0, 0, 2);
  row += Row;
  Field(SwitchItem_PotDebugZento70, "Switch", "Switch State", row);
  row += Row;

  // The multiplexer and bandwidth lists, then the automatic adjustments.
  int32_t top = row + 4;
  // The four lists start 4 below the last row and are 19 apart; each item picks its own entry from
  // Names.
  for (int32_t item : {MuxChannelItem_PotDebugZento70, RMuxChannelItem_PotDebugZento70,
                       RingMuxPathItem_PotDebugZento70, CurrBandwItem_PotDebugZento70}) {
    static const char* const Names[] = {"MuxChannel", "RMuxChannel", "RingMuxPath", "CurrBandw"};
    ListAt(item, Names[item == MuxChannelItem_PotDebugZento70     ? 0
                       : item == RMuxChannelItem_PotDebugZento70  ? 1
                       : item == RingMuxPathItem_PotDebugZento70  ? 2
                                                                  : 3],
           ListX, top, ListWidth);
    top += 19;
  }
  top += 6;
  // Each automatic button at the right end of the row of its parameters,
  // inside the group's frame (drawn with the button, DrawAutoGroup).
  constexpr int32_t In = ListX + 3, AutoX = ListX + AutoFrameWidth - 3 - 75, AutoWidth = 75;
  // AutoX = 414 + 262 - 3 - 75 = 598 and In = 417, so each button spans 598..673, inside the
  // frame's right edge at 676.
  Toggle(AutoOffsetInvertItem_PotDebugZento70, "AutoOffsetInvert", "Inv", In, top, 28);
  ListAt(AutoOffsetParamItem_PotDebugZento70, "AutoOffsetParam", In + 30, top, 98);
  ListAt(AutoOffsetAdcItem_PotDebugZento70, "AutoOffsetAdc", In + 130, top, 50);
  Button(AutoOffsetItem_PotDebugZento70, "AutoOffset", "Auto Offset", AutoX, top, AutoWidth);
  top += AutoRow;
  ListAt(AutoGainParamItem_PotDebugZento70, "AutoGainParam", In + 30, top, 98);
  ListAt(AutoGainAdcItem_PotDebugZento70, "AutoGainAdc", In + 130, top, 50);
  Button(AutoGainItem_PotDebugZento70, "AutoGain", "Auto Gain", AutoX, top, AutoWidth);
  top += AutoRow;
  ListAt(AutoCMRParamItem_PotDebugZento70, "AutoCMRParam", In, top, 44);
  ListAt(AutoCMRDac1Item_PotDebugZento70, "AutoCMRDac1", In + 46, top, 42);
  ListAt(AutoCMRDac2Item_PotDebugZento70, "AutoCMRDac2", In + 90, top, 42);
  ListAt(AutoCMRAdcItem_PotDebugZento70, "AutoCMRAdc", In + 134, top, 46);
  Button(AutoCMRItem_PotDebugZento70, "AutoCMR", "Auto CMR", AutoX, top, AutoWidth);
  top += AutoRow;
  Button(NotebookClearItem_PotDebugZento70, "NotebookClear", "Clear Notebook", ListX, top);
  Define(NotebookWriteItem_PotDebugZento70, EditText_ItemKind, "NotebookWrite", true, "", ListX + 106, top, 170, 3, 12,
         0);
  // The bottom of the notebook row is the lowest edge the panel needs.
  const int32_t notebookBottom = top + RowHeight;

  ApplyVisibility();
  ApplyVersionRule();
  // The zoom height is only raised, to 3 below that edge, and never lowered.
  if (ZoomHeight1_PotBase < notebookBottom + 3) ZoomHeight1_PotBase = notebookBottom + 3;
}

void FillDragFields_PotDebugZento70() {
  for (const DacField& f : Fields) {
    if (!Exists(f.item)) continue;
    // The stimulus filter field is read as 32-bit so it can show 65535. The others are 16-bit,
    // ranging from 0 to the field's largest value in steps of 1.
    const ValueType type = f.item == StimFilterDacItem_PotDebugZento70 ? Int32Value : Int16Value;
    FillDragField_ModDialogUt(&Dialog_PotBase, f.item, "", 0, type, 5, 0, 1.0, 0.0, double(f.largest), 1.0, false, 0);
  }
  // The address ranges over 0..79, the switch state over 0..4095, the delay over 0..3600 s, and
  // the filter coefficients over ±3.4e38.
  FillDragField_ModDialogUt(&Dialog_PotBase, AddressItem_PotDebugZento70, "", 0, Int16Value, 3, 0, 1.0, 0.0, 79.0, 1.0,
                            false, 0);
  FillDragField_ModDialogUt(&Dialog_PotBase, SwitchItem_PotDebugZento70, "", 0, Int16Value, 5, 0, 1.0, 0.0, 4095.0,
                            1.0, false, 0);
  FillDragField_ModDialogUt(&Dialog_PotBase, DelayItem_PotDebugZento70, "s", 1, LongRealValue, 8, 3, 0.001, 0.0,
                            3600.0, 1.0, false, 0);
  for (int32_t item : {F2kSection1Item_PotDebugZento70, F2kSection2Item_PotDebugZento70})
    FillDragField_ModDialogUt(&Dialog_PotBase, item, "", 1, LongRealValue, 8, 5, 1e-6, -3.4e38, 3.4e38, 1.0, false, 0);
}

void CreateMenuLists_PotDebugZento70() {
  // Separators "-" take a list index like any entry, so in this list "ProbeOffset" is entry 9,
  // counted from 0.
  List(AutoOffsetParamItem_PotDebugZento70, {"DiffAmp", "CurrAmp", "CoAmp", "UweUre", "RefElectr", "IRComp", "CurrF2",
                                             "StimIn", "-", "ProbeOffset", "VpOffset", "-", "OCPPreampOffset",
                                             "OCP_WE_Offset"});
  List(AutoGainParamItem_PotDebugZento70, {"Curr.Amp.", "-", "HF-Comp", "HF-GainTrim"});
  List(AutoCMRParamItem_PotDebugZento70, {"CMR-1", "CMR-2", "CMR-3"});
  AdcLists();
  List(F2InputItem_PotDebugZento70, {"Diff.Amp. to F2", "Mux.Out to F2", "Filter1 To F2"});
  List(RingMuxPathItem_PotDebugZento70, {"Mux to Mux-Adc", "Ring-Mux to Mux-Adc"});
  List(RMuxChannelItem_PotDebugZento70,
       {"Ring Mux - RE11", "Ring Mux - AGND1", "Ring Mux - LOCUR", "Ring Mux - IPRING", "Ring Mux - F2POL",
        "Ring Mux - ExtPreON", "Ring Mux - RE11not", "Ring Mux - FIRING", "Ring Mux - FI1", "Ring Mux - StimIn",
        "Ring Mux - F1OUT", "Ring Mux - Nop11", "Ring Mux - FILO", "Ring Mux - MCUO", "Ring Mux - PR2",
        "Ring Mux - AGND2"});
  List(MuxChannelItem_PotDebugZento70,
       {"Disk Mux - StimIn", "Disk Mux - AGND1", "Disk Mux - F2POL1", "Disk Mux - MSTBY", "Disk Mux - Filter1",
        "Disk Mux - ExtPreON", "Disk Mux - Booster", "Disk Mux - CUMO", "Disk Mux - StimOut", "Disk Mux - RE2",
        "Disk Mux - HVTest", "Disk Mux - MiRi", "Disk Mux - F1OUT", "Disk Mux - MCUO", "Disk Mux - LOCU",
        "Disk Mux - HICU"});
  List(CurrBandwItem_PotDebugZento70, {"Curr. Ampl. Bandwidth: 10 kHz", "Curr. Ampl. Bandwidth: 30 kHz",
                                       "Curr. Ampl. Bandwidth: 30 kHz HQ", "Curr. Ampl. Bandwidth: 100 kHz"});
  List(ExtPreAmpItem_PotDebugZento70, {"ExtPreAmp-Off", "ExtPreAmp-ON"});
}

void FillProcs_PotDebugZento70() {
  ZentoState& z = State();
  Bind(WriteStateItem_PotDebugZento70, nullptr, WriteState);
  Bind(SetDefaultsItem_PotDebugZento70, nullptr, SetDefaults);
  Bind(RemoteItem_PotDebugZento70, &z.Remote, SetRemote);
  Bind(CopyScaleItem_PotDebugZento70, nullptr, CopyScaleFile);
  Bind(LoadScaleItem_PotDebugZento70, nullptr, LoadScaleFile);
  Bind(SaveScaleItem_PotDebugZento70, nullptr, SaveScaleFile);
  Bind(LoadStateItem_PotDebugZento70, nullptr, LoadStateFile);
  Bind(SaveStateItem_PotDebugZento70, nullptr, SaveStateFile);
  Bind(AutoOffsetInvertItem_PotDebugZento70, &AutoOffsetInvert, nullptr);
  Bind(AutoOffsetParamItem_PotDebugZento70, &AutoOffsetParam, nullptr);
  Bind(AutoGainParamItem_PotDebugZento70, &AutoGainParam, nullptr);
  Bind(AutoCMRParamItem_PotDebugZento70, &AutoCMRParam, nullptr);
  // The channel lists show the entry of the channel chosen.
  Bind(AutoOffsetAdcItem_PotDebugZento70, &OffsetAdcIndex,
       [] { Pick(OffsetAdcIndex, AdcOfIndex, AutoOffsetAdc_PotDebugZento70); },
       [] { OffsetAdcIndex = IndexOfAdc(AutoOffsetAdc_PotDebugZento70); });
  Bind(AutoGainAdcItem_PotDebugZento70, &GainAdcIndex,
       [] { Pick(GainAdcIndex, AdcOfIndex, AutoGainAdc_PotDebugZento70); },
       [] { GainAdcIndex = IndexOfAdc(AutoGainAdc_PotDebugZento70); });
  Bind(AutoCMRAdcItem_PotDebugZento70, &CMRAdcIndex, [] { Pick(CMRAdcIndex, AdcOfIndex, AutoCMRAdc_PotDebugZento70); },
       [] { CMRAdcIndex = IndexOfAdc(AutoCMRAdc_PotDebugZento70); });
  Bind(AutoCMRDac1Item_PotDebugZento70, &CMRDac1Index,
       [] { Pick(CMRDac1Index, DacOfIndex, AutoCMRDac1_PotDebugZento70); },
       [] { CMRDac1Index = IndexOfDac(AutoCMRDac1_PotDebugZento70); });
  Bind(AutoCMRDac2Item_PotDebugZento70, &CMRDac2Index,
       [] { Pick(CMRDac2Index, DacOfIndex, AutoCMRDac2_PotDebugZento70); },
       [] { CMRDac2Index = IndexOfDac(AutoCMRDac2_PotDebugZento70); });
  Bind(AutoOffsetItem_PotDebugZento70, nullptr, DoAutoOffset);
  Bind(AutoGainItem_PotDebugZento70, nullptr, DoAutoGain);
  Bind(AutoCMRItem_PotDebugZento70, nullptr, DoAutoCMR);
  // The automatic buttons draw themselves together with their group's frame.
  for (int32_t item : {AutoOffsetItem_PotDebugZento70, AutoGainItem_PotDebugZento70, AutoCMRItem_PotDebugZento70})
    if (DialogItem* it = Item(item)) it->drawItemProc = DrawAutoGroup;
  Bind(TwoStimDacsItem_PotDebugZento70, &TwoStimDacs, SendTwoStimDacs, ShowTwoStimDacs);
  Bind(TestIntegrItem_PotDebugZento70, &z.Z7.TestIntegrator, SetTestIntegrator);
  Bind(F2InputItem_PotDebugZento70, &z.Z7.F2Input, SetF2Input);
  Bind(RingMuxPathItem_PotDebugZento70, &z.Z7.RingMuxPathOn, SetRingMuxPath);
  Bind(RMuxChannelItem_PotDebugZento70, &z.Z7.RingMuxChannel, SetRingMux);
  Bind(MuxChannelItem_PotDebugZento70, &z.Z7.DiskMuxChannel, SetDiskMux);
  Bind(CurrBandwItem_PotDebugZento70, &z.Z7.CurrF1Bandwidth, SetCurrBandwidth);
  Bind(DebugItem_PotDebugZento70, &DebugMode_Z7Set, nullptr);
  // These start on the Bessel coefficients; RebindSecondFilter at the end of this procedure moves
  // them to the present response.
  Bind(F2kSection1Item_PotDebugZento70, &Scale().F2Filter[0].F2kSection1, SetF2Filter);
  Bind(F2kSection2Item_PotDebugZento70, &Scale().F2Filter[0].F2kSection2, SetF2Filter);
  // Each DAC field is bound to its present entry, sends with its own sender and is rebound by
  // RebindAddresses on update.
  for (const DacField& f : Fields) Bind(f.item, &FieldValue(f), f.send, RebindAddresses);
  // Bound after the loop, so the stimulus filter item gets StimFilterShown and its own action
  // instead of the loop's.
  Bind(StimFilterDacItem_PotDebugZento70, &StimFilterShown, SendStimFilterField, RebindAddresses);
  Bind(DelayItem_PotDebugZento70, &Delay, FlushAndDelay);
  Bind(ICNameItem_PotDebugZento70, nullptr, SetSwitchAddressByName);
  if (DialogItem* it = Item(ICNameItem_PotDebugZento70)) {
    // The IC name text carries out its action on a click.
    it->isExecutable = true;
    it->clickExecutes = true;
  }
  Bind(AddressItem_PotDebugZento70, &Address, SetSwitchAddress);
  Bind(SwitchItem_PotDebugZento70, &SwitchState_Z7Set[0], SendSwitch);
  Bind(ExtPreAmpItem_PotDebugZento70, &z.Z7.ExtPreAmpActive, SetExtPreAmpActive);
  Bind(GetExtPreAmpItem_PotDebugZento70, nullptr, TestExtPreAmpActive);
  Bind(HVTestItem_PotDebugZento70, nullptr, HVTest);
  Bind(NoiseTestItem_PotDebugZento70, nullptr, NoiseTest);
  Bind(NotebookClearItem_PotDebugZento70, nullptr, ClearNotebook);
  if (Exists(NotebookWriteItem_PotDebugZento70)) {
    FillEdittextField_ModDialogUt(&Dialog_PotBase, NotebookWriteItem_PotDebugZento70, TextWriteBuffer_PotDebugZento70,
                                  256);
    Bind(NotebookWriteItem_PotDebugZento70, TextWriteBuffer_PotDebugZento70, NotebookWrite);
  }
  Bind(ReadEEPROMItem_PotDebugZento70, nullptr, ReadEEPROM);
  Bind(WriteEEPROMItem_PotDebugZento70, nullptr, WriteEEPROM);
  Bind(CellDelayItem_PotDebugZento70, nullptr, SetCellDelay);

  // The automatic adjustments start on the multiplexer ADC and on the two amplifiers' stimulus
  // DACs, the first DAC taken from the second state.
  AutoOffsetAdc_PotDebugZento70 = State().MuxAdc;
  AutoGainAdc_PotDebugZento70 = State().MuxAdc;
  AutoCMRAdc_PotDebugZento70 = State().MuxAdc;
  AutoCMRDac1_PotDebugZento70 = States_ZentoTypes[1].StimDac;
  AutoCMRDac2_PotDebugZento70 = States_ZentoTypes[0].StimDac;
  // The protocol layer's state writer becomes the one that writes this board's state.
  WriteStateProc_Protocol = WriteState_Z7Set;
  // The switch field, the DAC fields and the second filter are bound last, after every other item
  // has its procedures.
  BindSwitchField();
  RebindFields();
  RebindSecondFilter();
}

void SetHighColors_PotDebugZento70() {
  SetHighColor_PotDialog(RemoteItem_PotDebugZento70);
  SetHighColor_PotDialog(AutoOffsetInvertItem_PotDebugZento70);
}

void Update_PotDebugZento70() {
  ApplyVisibility();
  // Visibility is set before the window is cleared and redrawn. The fields are then rebound and
  // the version rule applied, followed by a second redraw with the new labels.
  if (Dialog_PotBase.isOpen) Clear_ModDialog(&Dialog_PotBase);
  RedrawWindow();
  RebindFields();
  RebindSecondFilter();
  ApplyVersionRule();
  RedrawWindow();
}

// Both procedures do nothing.
void PeriodicTask_PotDebugZento70() {}
void Shutdown_PotDebugZento70() {}

void InitModule_PotDebugZento70() {
  // Clears both text buffers and the calibration flags.
  TextWriteBuffer_PotDebugZento70[0] = 0;
  EEPROMStr_PotDebugZento70[0] = 0;
  Calibrating_PotDebugZento70 = false;
  CalibError_PotDebugZento70 = false;
}

void CalibrateZento70_PotDebugZento70() {
  // Every engineering item is shown while the calibration runs; afterwards they stay shown only
  // with debug on.
  for (int32_t item = FirstItem_PotDebugZento70; item <= LastEngineeringItem_PotDebugZento70; ++item) Show(item, true);
  Zento70_PotCalib(CalibError_PotDebugZento70, Calibrating_PotDebugZento70);
  for (int32_t item = FirstItem_PotDebugZento70; item <= LastEngineeringItem_PotDebugZento70; ++item)
    Show(item, DebugOn_PotBase);
  // The disk's and the ring's fields share their places: the panel's own
  // rules decide again which of them shows.
  if (DebugOn_PotBase)
    Update_PotDebugZento70();
  else
    RedrawWindow();
}
