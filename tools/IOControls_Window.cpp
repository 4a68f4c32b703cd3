// The "I/O Control" window: its sections, items, item procedures and life
// cycle.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "acquisition/GapFree.h"
#include "amplifier/Amplifier.h"
#include "appenv/Alert.h"
#include "browser/WindowSwitch.h"
#include "configdialogs/SerialDialog.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "display/OsciProcs.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "tools/IOControls.h"
#include "tools/IOControlsInternal.h"
#include "tools/Lookups.h"

using namespace iocontrols;

namespace {

// Every helper in this file works on this one record. Items is the storage for the item pointers,
// indexed by item number from 0 to LastItem_IOControls, and is handed to
// InitializeRecord_ModDialogUt when the window is built.
DialogRecord* const D = &Dialog_IOControls;
DialogItemPtr Items[LastItem_IOControls + 1];

// Each row is 16 pixels tall and rows are 19 apart, which leaves 3 pixels between them. Columns
// are 58 wide, so four fit within the 239-pixel width. The switch list sits at -400, outside the
// window, until BroadcastCall moves it to 4.
constexpr int32_t Width = 239;
constexpr int32_t RowHeight = 16;
constexpr int32_t RowStep = 19;
constexpr int32_t ColumnWidth = 58;
constexpr int32_t SwitchHiddenLeft = -400;
constexpr int32_t SwitchShownLeft = 4;

// Wraps a C string with its strlen length, so it needs a non-null pointer. Texts and ParamNames
// pass either a table text or the configuration's own text.
ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

const ConfigurationRecord& S() { return Settings_Setup; }

// ---- Which sections the window holds ----

bool Hardware() { return !AnalysisOnly(); }
// The sections are re-tested both while filling and while computing the height. Analysis-only
// programs get no hardware sections, and amplifier-only ones get no values, serial port, solutions
// or parameters.
bool ShowDigIn() { return Hardware() && S().ShowDigIn; }
bool ShowDigOut() { return Hardware() && S().ShowDigOut; }
bool ShowDacs() { return Hardware() && S().ShowDacs; }
// ShowAdcs is a per-channel bit mask, as FillAdcs shows. Any set bit brings in the whole AD
// section.
bool ShowAdcs() { return Hardware() && S().ShowAdcs != 0; }
// Clamped to 0..32 because there are only 32 value items.
int32_t ShownValues() { return AmplifierOnly() ? 0 : std::clamp<int32_t>(S().ShownValues, 0, 32); }
bool ShowSerial() { return !AmplifierOnly() && !AnalysisOnly() && S().SerialOn != 0; }
bool ShowSolutions() { return !AmplifierOnly() && !AnalysisOnly() && S().ShowSol != 0; }
bool ShowParams() { return !AmplifierOnly() && !AnalysisOnly(); }
bool PatchClampKinds() {
  return ProgramKind_StimBase == KindPatchClamp_StimBase || ProgramKind_StimBase == KindAnalysis_StimBase;
}
bool Potentiostat() { return ProgramKind_StimBase == KindPotentiostat_StimBase; }
// Clamped to 0..8 because there are only eight DAC items, 13 to 20.
int32_t DacCount() { return std::clamp<int32_t>(NumberDacChannels_BrioBase, 0, 8); }

// ---- The parameters ----

struct ParamDef {
  // A member pointer into ConfigurationRecord, so one table serves the live Settings_Setup.
  ParameterChannel ConfigurationRecord::*field;
  int32_t item;
  const char* label;
  const char* unit;
};

// In the order the window stacks them.
const ParamDef ParamDefs[] = {
    {&ConfigurationRecord::UserParam1, UserParam1Item_IOControls, nullptr, nullptr},
    {&ConfigurationRecord::UserParam2, UserParam2Item_IOControls, nullptr, nullptr},
    {&ConfigurationRecord::Bandwidth, BandwidthItem_IOControls, "Bandwidth", " Hz"},
    {&ConfigurationRecord::LockInExtPhase, LockInExtPhaseItem_IOControls, "PL-Phase", "\xA1"},
    {&ConfigurationRecord::Temperature, TemperatureItem_IOControls, "Temperature", " C"},
    {&ConfigurationRecord::CSlow, CSlowItem_IOControls, "C-slow", " F"},
    {&ConfigurationRecord::RSeries, RSeriesItem_IOControls, "R-series", " \xBD"},
    {&ConfigurationRecord::RsValue, RsValueItem_IOControls, "Rs-value", " \xBD"},
    {&ConfigurationRecord::GLeak, GLeakItem_IOControls, "Leak Comp.", " S"},
    {&ConfigurationRecord::CellPotential, CellPotentialItem_IOControls, "Cell Potential", " V"},
    {&ConfigurationRecord::PipettePressure, PipettePressureItem_IOControls, "Pipette Pressure", ""},
    {&ConfigurationRecord::PipetteResistance, PipetteResistanceItem_IOControls, "Pipette Resistance", " \xBD"},
    {&ConfigurationRecord::SealResistance, SealResistanceItem_IOControls, "Seal Resistance", " \xBD"},
    {&ConfigurationRecord::RMSNoise, RMSNoiseItem_IOControls, "RMS Noise", " A"},
};

// Returns a reference into Settings_Setup, so items bound to its value write straight into the
// configuration.
ParameterChannel& Channel(const ParamDef& p) { return Settings_Setup.*(p.field); }

// A table entry with no label or unit, such as the two user parameters, takes the configuration
// channel's own name and unit. In potentiostat programs three labels are replaced, and the
// seal-resistance row becomes the electrode area in cm2.
void Texts(const ParamDef& p, char (&label)[40], char (&unit)[8]) {
  const ParameterChannel& c = Channel(p);
  Assign_Strings(label, Ref(p.label != nullptr ? p.label : c.name));
  Assign_Strings(unit, Ref(p.unit != nullptr ? p.unit : c.unit));
  if (!Potentiostat()) return;
  if (p.item == BandwidthItem_IOControls) Assign_Strings(label, "Curr. Bandwidth");
  if (p.item == CellPotentialItem_IOControls) Assign_Strings(label, "OCP");
  if (p.item == SealResistanceItem_IOControls) {
    Assign_Strings(label, "Electrode Area");
    Assign_Strings(unit, " cm2");
  }
}

// The value item's ID name: the parameter's name without blanks (its key's
// name when the configuration gives it none), the label's that name and "H".
void ParamNames(const ParameterChannel& c, const char* key, char (&name)[40], char (&labelName)[40]) {
  // Copies the name without blanks. It stops at 39 characters or at the end of the name array, so
  // a name that fills its array needs no terminator. For example, "Seal Resistance" gives
  // "SealResistance" and "SealResistanceH".
  int32_t n = 0;
  for (const char* from = c.name; *from != '\0' && n < 39 && from < c.name + sizeof c.name; ++from)
    if (*from != ' ') name[n++] = *from;
  name[n] = '\0';
  // If the name is empty or all blanks, the key is used instead. For example, an unnamed first AD
  // scale takes the key built from "AdcTheo" and 1.
  if (n == 0) Assign_Strings(name, Ref(key));
  Assign_Strings(labelName, name);
  Concat_Strings(labelName, "H");
}

// ---- Layout ----

int32_t Y = 0;  // top of the next row while filling

// Every item is one RowHeight tall and passes true for the flag that FillTextField takes after the
// name.
void Fill(int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t y, int32_t w) {
  FillTextField_ModDialogUt(D, item, kind, Ref(name), true, Ref(text), x, y, w, RowHeight);
}

// Puts a bold heading in the left column at the current Y. It does not advance Y, so callers can
// place buttons on the same row first.
void Heading(int32_t item, const char* name, const char* text) {
  Fill(item, Text_ItemKind, name, text, 4, Y, 110);
  D->items[item]->textStyle = Bold_TextStyle;
}

// The item's ID name is the base followed by the number, so one pattern names each of a repeated
// set of items.
void NamedNumber(int32_t item, const char* base, int32_t number, ItemKind kind, const char* text, int32_t x, int32_t y,
                 int32_t w) {
  char name[24];
  Assign_Strings(name, Ref(base));
  Integer_Decode(number, name, 0);
  Fill(item, kind, name, text, x, y, w);
}

// The 16 check boxes take 14 pixels each. The bit-label row is built once only: above Dig-In when
// that section is shown, otherwise under the Dig-Out heading row.
void FillDigital() {
  constexpr int32_t checksWidth = 16 * 14;
  if (ShowDigIn()) {
    Heading(DigInHItem_IOControls, "DigInH", "Dig-In");
    Y += RowStep;
    Fill(DigLabelItem_IOControls, MultiCheck_ItemKind, "DigLabel", "", 8, Y, checksWidth);
    Y += RowStep;
    Fill(DigInItem_IOControls, MultiCheck_ItemKind, "DigIN", "", 8, Y, checksWidth);
    Y += RowStep;
  }
  if (ShowDigOut()) {
    Heading(DigOutHItem_IOControls, "DigOutH", "Dig-Out");
    // The heading ends where the row's buttons begin.
    D->items[DigOutHItem_IOControls]->frame.right = int16_t(D->items[DigOutHItem_IOControls]->frame.left + 58);
    Fill(DigClearItem_IOControls, Button_ItemKind, "DigClear", "Clear", 64, Y, 44);
    Fill(DigWordOutItem_IOControls, Drag_ItemKind, "DigWordOUT", "0", 112, Y, 48);
    Fill(DigModeItem_IOControls, CheckBox_ItemKind, "DigMode", "Single Bit", 164, Y, 72);
    Y += RowStep;
    if (!ShowDigIn()) {
      Fill(DigLabelItem_IOControls, MultiCheck_ItemKind, "DigLabel", "", 8, Y, checksWidth);
      Y += RowStep;
    }
    Fill(DigBitsOutItem_IOControls, MultiCheck_ItemKind, "DigBitsOUT", "", 8, Y, checksWidth);
    Y += RowStep;
  }
}

// A channel's reading in volts stands at the right end of its narrow field:
// padded from the left to the field's length it would push the unit out. It
// keeps a pixel from the frame, which its last letter would otherwise touch.
void RightAligned(int32_t item) {
  // Justification 2 with a textH of 1 keeps the reading right-aligned, one pixel in from the
  // frame.
  D->items[item]->justification = 2;
  D->items[item]->textH = 1;
}

// Four channels per row. Channel k sits at x = 2 + (k % 4) * 58; for example, k = 5 is in the
// second row at x = 60. Y advances after each fourth channel and after the last one, so six
// channels take two rows.
void FillDacs() {
  if (!ShowDacs()) return;
  Heading(DacsHItem_IOControls, "DacsH", "DA-Channels");
  Y += RowStep;
  const int32_t n = DacCount();
  for (int32_t k = 0; k < n; ++k) {
    NamedNumber(FirstDacItem_IOControls + k, "Dac", k, Drag_ItemKind, "0", 2 + (k % 4) * ColumnWidth, Y, ColumnWidth - 4);
    RightAligned(FirstDacItem_IOControls + k);
    if (k % 4 == 3 || k == n - 1) Y += RowStep;
  }
}

// Only channels whose bit is set in ShowAdcs become framed readings. The others become a "--"
// text, which FillProcs leaves unbound because their kind is not FramedNumber.
void FillAdcs() {
  if (!ShowAdcs()) return;
  Heading(AdHItem_IOControls, "ADH", "AD-Channels");
  Y += RowStep;
  const int32_t n = std::clamp<int32_t>(NumberAdcChannels_BrioBase, 0, 16);
  for (int32_t k = 0; k < n; ++k) {
    const bool shown = (S().ShowAdcs & (1u << k)) != 0;
    NamedNumber(FirstAdItem_IOControls + k, "AD", k, shown ? FramedNumber_ItemKind : Text_ItemKind, shown ? "" : "--",
                2 + (k % 4) * ColumnWidth, Y, ColumnWidth - 4);
    if (shown) RightAligned(FirstAdItem_IOControls + k);
    if (k % 4 == 3 || k == n - 1) Y += RowStep;
  }
}

// Each row of up to four values takes two rows of space: the name above and the drag field below.
// For example, with six values the first row holds values 1 to 4, the second holds 5 and 6, and Y
// advances by 4 * RowStep. Value IDs count from 1, while item numbers count from FirstValueItem.
void FillValues() {
  const int32_t n = ShownValues();
  if (n == 0) return;
  Heading(ValuesHItem_IOControls, "ValuesH", "");
  Y += RowStep;
  for (int32_t row = 0; row * 4 < n; ++row) {
    for (int32_t k = row * 4; k < std::min(n, row * 4 + 4); ++k) {
      const int32_t x = 2 + (k % 4) * ColumnWidth;
      char text[33];
      Assign_Strings(text, ConstStringRef(S().ValueName[k], int32_t(sizeof S().ValueName[k]) - 1));
      NamedNumber(FirstValueHItem_IOControls + k, "ValueH", k + 1, Text_ItemKind, text, x, Y, ColumnWidth - 4);
      NamedNumber(FirstValueItem_IOControls + k, "Value", k + 1, Drag_ItemKind, "0", x, Y + RowStep, ColumnWidth - 4);
    }
    Y += 2 * RowStep;
  }
}

// The heading shares its row with the Configure and Send buttons. The edit line below it spans the
// width less 8 pixels (231).
void FillSerial() {
  if (!ShowSerial()) return;
  Heading(SerialHItem_IOControls, "SerialH", "Serial Port");
  Fill(SerialConfigItem_IOControls, Button_ItemKind, "SerialConfig", "Configure", 118, Y, 60);
  Fill(SerialSendItem_IOControls, Button_ItemKind, "SerialSend", "Send", 182, Y, 52);
  Y += RowStep;
  Fill(SerialItem_IOControls, EditText_ItemKind, "Serial", "", 4, Y, Width - 8);
  Y += RowStep;
}

// When ShowSol is 2, an amplifier chooser row comes first. The internal row appears only in kinds
// that have an internal solution, and the external row always appears. The lists beside the
// numbers appear only while SolBaseOn is set.
void FillSolutions() {
  if (!ShowSolutions()) return;
  const bool perAmplifier = S().ShowSol == 2;
  if (perAmplifier) {
    Fill(SolAmplItem_IOControls, List_ItemKind, "SolAmpl", "1. ampl.", 4, Y, 90);
    Y += RowStep;
  }
  const bool lists = S().SolBaseOn;
  if (HasInternalSolution()) {
    Fill(IntSolHItem_IOControls, Text_ItemKind, "IntSolH", perAmplifier ? "Internal Sol." : "Internal Solution", 4,
         Y, 104);
    Fill(IntSolItem_IOControls, Drag_ItemKind, "IntSol", "0", 110, Y, 40);
    if (lists) Fill(IntSolListItem_IOControls, List_ItemKind, "IntSolList", "", 154, Y, 82);
    Y += RowStep;
  }
  // These are the kinds with no internal row, so the single number is just called "Solution".
  const bool plain = ProgramKind_StimBase != 0 && ProgramKind_StimBase != 1 && ProgramKind_StimBase != 3;
  Fill(ExtSolHItem_IOControls, Text_ItemKind, "ExtSolH", plain ? "Solution" : "External Solution", 4, Y, 104);
  Fill(ExtSolItem_IOControls, Drag_ItemKind, "ExtSol", "0", 110, Y, 40);
  if (lists) Fill(ExtSolListItem_IOControls, List_ItemKind, "ExtSolList", "", 154, Y, 82);
  Y += RowStep;
}

// A hidden channel, or one the program kind excludes, is skipped, which is why the height count
// uses the same test. A channel with source 16 (set by hand) gets an editable drag field, and any
// other source gets a framed number for display only. The label goes in item + 1, to the left.
void FillParam(ParameterChannel& c, const char* key, int32_t item, const char* label) {
  if (!c.show || !ParamInKind(item)) return;
  char name[40], labelName[40];
  ParamNames(c, key, name, labelName);
  const bool byHand = c.source == 16;
  FillTextField_ModDialogUt(D, item, byHand ? Drag_ItemKind : FramedNumber_ItemKind, name, true, "0", 130, Y, 106,
                            RowHeight);
  FillTextField_ModDialogUt(D, item + 1, Text_ItemKind, labelName, true, Ref(label), 4, Y, 124, RowHeight);
  Y += RowStep;
}

// Stacking order is current gain first, then one scale per digitizer AD channel, labelled with
// that channel's name and " Scale", then the table rows. ComputeHeight counts them in the same
// order.
void FillParams() {
  if (!ShowParams()) return;
  ConfigurationRecord& s = Settings_Setup;
  FillParam(s.IGain, "IGain", IGainItem_IOControls, "Current Gain");
  for (int32_t k = 0; k < AdcChannels_Setup; ++k) {
    char label[48];
    Assign_Strings(label, IO_Digitizer.adChannels[k].name);
    Concat_Strings(label, " Scale");
    char key[16] = "AdcTheo";
    // The key is "AdcTheo" with the 1-based channel number added. It names the item only when the
    // channel itself has no name.
    Integer_Decode(k + 1, key, 0);
    FillParam(s.AdcTheo[k], key, FirstAdcTheoItem_IOControls + 2 * k, label);
  }
  for (const ParamDef& p : ParamDefs) {
    char label[40], unit[8];
    Texts(p, label, unit);
    const char* key = "";
    switch (p.item) {
      case UserParam1Item_IOControls: key = "UserParam1"; break;
      case UserParam2Item_IOControls: key = "UserParam2"; break;
      // For rows with a table label, the label doubles as the fallback ID name. The two user
      // parameters have no table label, so they get fixed keys instead.
      default: key = p.label; break;
    }
    FillParam(Channel(p), key, p.item, label);
  }
}

// Items start below the title bar.
constexpr int32_t Top = 22;

// Y is reset to Top on every build. The section order here must match ComputeHeight, or the items
// will overrun the computed height.
void FillDialog() {
  Y = Top;
  FillDigital();
  FillDacs();
  FillAdcs();
  FillValues();
  FillSerial();
  FillSolutions();
  FillParams();
  // In the row below the last, which the window's height keeps free.
  Fill(WindowSwitchItem_IOControls, List_ItemKind, "WindowSwitch", "", SwitchHiddenLeft, Y, SwitchListWidth_DialogUt);
}

// The window's height from the sections: the same walk as the filling.
int32_t ComputeHeight() {
  // For example, with both digital sections shown, 8 DACs and nothing else, rows = 3 + 2 + (1 + 2)
  // = 8. The height is then 22 + 4 + 8 * 19 = 178. A window with no sections at all is never
  // shorter than 40.
  int32_t rows = 0;
  if (ShowDigIn()) rows += 3;
  // When Dig-In is shown, Dig-Out reuses its label row, so it needs only its heading row and its
  // bit row.
  if (ShowDigOut()) rows += ShowDigIn() ? 2 : 3;
  if (ShowDacs()) rows += 1 + (DacCount() + 3) / 4;
  if (ShowAdcs()) rows += 1 + (std::clamp<int32_t>(NumberAdcChannels_BrioBase, 0, 16) + 3) / 4;
  if (ShownValues() > 0) rows += 1 + 2 * ((ShownValues() + 3) / 4);
  if (ShowSerial()) rows += 2;
  if (ShowSolutions()) rows += (S().ShowSol == 2 ? 1 : 0) + (HasInternalSolution() ? 1 : 0) + 1;
  if (ShowParams()) {
    const ConfigurationRecord& s = Settings_Setup;
    auto count = [&](const ParameterChannel& c, int32_t item) { return c.show && ParamInKind(item) ? 1 : 0; };
    rows += count(s.IGain, IGainItem_IOControls);
    for (int32_t k = 0; k < AdcChannels_Setup; ++k) rows += count(s.AdcTheo[k], FirstAdcTheoItem_IOControls + 2 * k);
    for (const ParamDef& p : ParamDefs) rows += count(Channel(p), p.item);
  }
  return std::max(Top + 4 + rows * RowStep, 40);
}

// ---- Item procedures ----

uint16_t HighestBit(int32_t word) {
  // Scans from bit 15 downward and returns the mask of the highest set bit, or 0 for an empty
  // word. For example, 0x0D (bits 0, 2 and 3) gives 0x08. Bits above 15 are ignored.
  for (int32_t bit = 15; bit >= 0; --bit)
    if ((word & (1 << bit)) != 0) return uint16_t(1u << bit);
  return 0;
}

void SetDigBitsOut() {
  uint16_t word = DigBitsOut;
  // In single-bit mode, bits already on at the interface are dropped, so the newly checked box
  // stays alone. For example, with 0x04 on and bit 1 checked, DigBitsOut is 0x06 and 0x02 is
  // written.
  if (S().OneDigBit) word = uint16_t(word & ~GetDigitalOutState_Brio());
  DoSetDigs(word, true);
}

void SetDigWordOut() {
  // While dragging, the word is only mirrored into the check boxes. The interface is written only
  // when the drag ends.
  if (Dragging()) {
    DigBitsOut = uint16_t(DigWordOut);
    Redraw(DigBitsOutItem_IOControls);
    return;
  }
  // Taken before any redraw reloads the item from the port.
  uint16_t word = uint16_t(DigWordOut);
  // Single-bit mode keeps only the highest bit of the typed word; for example, 13 becomes 8.
  if (S().OneDigBit) word = HighestBit(word);
  DigWordOut = word;
  DoSetDigs(word, true);
  Redraw(DigWordOutItem_IOControls);
}

void BeforeDigOut() {
  // Reloads the digital items from the interface before the user acts, except during a drag, which
  // would overwrite the value being dragged.
  if (!Dragging()) GetDigOutState();
}

void SetSingleBit() {
  // Runs when the Single Bit box changes. Turning it off writes nothing. Turning it on writes only
  // if the current word has more than one bit set.
  if (!S().OneDigBit) return;
  const uint16_t word = HighestBit(DigWordOut);
  if (word != DigWordOut) DoSetDigs(word, true);
}

void ClearDigOut() { DoSetDigs(0, true); }

template <int K>
void DoSetDac() {
  // One instance per channel, because item procedures take no arguments. Nothing is written during
  // acquisition, whatever the channel.
  if (State_StimBase.Acquiring) {
    WriteAlertLine_TermIO("cannot set a DAC during acquisition! ");
    return;
  }
  // A channel at or beyond the interface's DAC count is output at once, with no drag test and no
  // notebook line.
  if (K >= NumberDacChannels_BrioBase) {
    OutputDacValue(K, DacValues[K]);
    return;
  }
  if (Dragging()) return;
  // Outputs when the drag is released, then echoes "DA-k = volts V." with three decimals to the
  // terminal.
  OutputDacValue(K, DacValues[K]);
  char line[64] = "DA-";
  Integer_Decode(K, line, 0);
  Concat_Strings(line, " =");
  char number[32] = "";
  Fixed_Decode(DacValues[K], number, 8, 3);
  Concat_Strings(line, number);
  Concat_Strings(line, " V. ");
  WriteLine_TermIO(line);
}

template <int K>
void DoUpdateDac() {
  // The before-procedure of a DAC item. It skips only while this very item is being dragged, so
  // the user's value is not replaced by the channel's present value.
  if (Dragging() && GetActiveItem_ModDialog(D) == FirstDacItem_IOControls + K) return;
  double volts = IO_Digitizer.daChannels[K].presentValue;
  // Only finite values are passed to VoltsToDacUnits_Brio. Any value, finite or not, is then
  // stored for display.
  if (std::isfinite(volts)) VoltsToDacUnits_Brio(K, volts);
  DacValues[K] = volts;
}

using Proc = void (*)();
// Indexed by channel so that FillProcs can bind all eight DAC items in one loop.
constexpr Proc SetDacProcs[8] = {DoSetDac<0>, DoSetDac<1>, DoSetDac<2>, DoSetDac<3>,
                                 DoSetDac<4>, DoSetDac<5>, DoSetDac<6>, DoSetDac<7>};
constexpr Proc UpdateDacProcs[8] = {DoUpdateDac<0>, DoUpdateDac<1>, DoUpdateDac<2>, DoUpdateDac<3>,
                                    DoUpdateDac<4>, DoUpdateDac<5>, DoUpdateDac<6>, DoUpdateDac<7>};

void DoSendSerial() { SendString_SerialDialog(Settings_Setup.SerialString); }

void UpdateSendSerial() {
  // Bound as the Send button's before-procedure, and redrawn on activation, so the button is
  // enabled only while the serial port is open.
  if (Built(SerialSendItem_IOControls)) D->items[SerialSendItem_IOControls]->isEnabled = PortIsOpen_SerialDialog();
}

void CheckSerialString() {
  // The send string is checked only once editing ends, not while the field is still active.
  if (!Dragging()) CheckEscapedChars_SerialDialog(Settings_Setup.SerialString);
}

void OpenSerialConfiguration() { Configure_SerialDialog(); }

// Rebinds the two number items to the current IntSolPtr and ExtSolPtr. These follow the amplifier
// chosen in SolAmpl, so changing the amplifier shows that amplifier's solutions.
void UpdateSolPointers() {
  if (Built(IntSolItem_IOControls)) D->items[IntSolItem_IOControls]->valueAddress = IntSolPtr();
  if (Built(ExtSolItem_IOControls)) D->items[ExtSolItem_IOControls]->valueAddress = ExtSolPtr();
}

void SetSolAmpl() {
  UpdateSolPointers();
  Redraw(IntSolItem_IOControls);
  Redraw(ExtSolItem_IOControls);
  // The lists exist only while SolBaseOn is set.
  if (Settings_Setup.SolBaseOn) UpdateSolutionMenus_IOControls();
}

void CheckIntSol() {
  if (Dragging()) return;
  // After a number is typed, its list is moved to match, with an alert and without marking the
  // entry undefined. The number may also be rewritten, so it is redrawn.
  SolutionIndexToList_IOControls(D, IntSolListItem_IOControls, *IntSolPtr(), LastIntSolEntry, false, true);
  Redraw(IntSolItem_IOControls);
}

void CheckExtSol() {
  if (Dragging()) return;
  SolutionIndexToList_IOControls(D, ExtSolListItem_IOControls, *ExtSolPtr(), LastExtSolEntry, false, true);
  Redraw(ExtSolItem_IOControls);
}

void SetIntSolList() {
  // Selection modes 1 and 2 are ignored. Only other modes carry the list choice over to the number
  // item and its value.
  if (GetSelectionMode_ModDialog() == 1 || GetSelectionMode_ModDialog() == 2) return;
  SolutionListToIndex_IOControls(D, IntSolListItem_IOControls, IntSolItem_IOControls, *IntSolPtr(), LastIntSolEntry);
}

void SetExtSolList() {
  if (GetSelectionMode_ModDialog() == 1 || GetSelectionMode_ModDialog() == 2) return;
  SolutionListToIndex_IOControls(D, ExtSolListItem_IOControls, ExtSolItem_IOControls, *ExtSolPtr(), LastExtSolEntry);
}

// The current gain chosen by hand stays within the gains of its lookup
// table when one is loaded.
void SetIGain() {
  // The item shows V/A-based units in patch-clamp and analysis kinds and A/V in the other kinds,
  // so both are turned into V/A here. The gain is stored as A/V. For example, an A/V entry of 1e-6
  // gives 1e6 V/A, which is stored as 1e-6. A non-positive or non-finite entry changes nothing.
  if (Dragging()) return;
  ParameterChannel& g = Settings_Setup.IGain;
  double typed = IGainShown;
  if (std::isfinite(typed) && typed > 0.0) {
    double vPerA = PatchClampKinds() ? typed : 1.0 / typed;
    const LookupTable& table = IO_Digitizer.gainTable;
    if (g.source == 16 && table.loaded) vPerA = CheckBounds_Lookups(vPerA, table);
    g.storedValue = 1.0 / vPerA;
    g.value = g.storedValue;
    UpdateGain_Amplifier();
  }
  // Reloading from the configuration makes a refused or clamped entry show the value actually
  // kept.
  LoadIGainShown();
  Redraw(IGainItem_IOControls);
}

template <int K>
void SetAdcTheo() {
  if (Dragging()) return;
  ParameterChannel& p = Settings_Setup.AdcTheo[K];
  // Only hand-set scales (source 16) are copied into the stored value and into the digitizer's
  // factor for that AD channel.
  if (p.source != 16) return;
  p.storedValue = p.value;
  IO_Digitizer.adChannels[K].factor = p.value;
}
constexpr Proc SetAdcTheoProcs[16] = {SetAdcTheo<0>,  SetAdcTheo<1>,  SetAdcTheo<2>,  SetAdcTheo<3>,
                                      SetAdcTheo<4>,  SetAdcTheo<5>,  SetAdcTheo<6>,  SetAdcTheo<7>,
                                      SetAdcTheo<8>,  SetAdcTheo<9>,  SetAdcTheo<10>, SetAdcTheo<11>,
                                      SetAdcTheo<12>, SetAdcTheo<13>, SetAdcTheo<14>, SetAdcTheo<15>};

// One instance per field, so that each parameter gets an argument-free action.
template <ParameterChannel ConfigurationRecord::*Field>
void CopyToStored() {
  ParameterChannel& p = Settings_Setup.*Field;
  p.storedValue = p.value;
}

void SetVHold() {
  ParameterChannel& p = Settings_Setup.CellPotential;
  // The stored value follows every step of a drag, but the amplifier is told the holding value
  // only on release.
  p.storedValue = p.value;
  if (!Dragging()) SetVHold_Amplifier();
}

// Bound only for the seal-resistance row of potentiostat programs, where that row holds the
// electrode area.
void SetElectrodeArea() {
  ParameterChannel& p = Settings_Setup.SealResistance;
  if (!p.show) return;
  p.storedValue = p.value;
  if (!Dragging()) UpdateElectrodeArea_Amplifier();
}

void SwitchToWindow() {
  if (GetSelectionMode_ModDialog() == 1 || GetSelectionMode_ModDialog() == 2) return;
  // Takes the same selection-mode guard as the solution lists.
  ListSwitch_WindowSwitch(SwitchIndex);
}

bool CheckItems(int32_t item) {
  // Only the digital-output items and the eight DAC items are refused during acquisition. The
  // message depends on whether the acquisition is gap-free. Every other item is always allowed.
  const bool guarded = item == DigClearItem_IOControls || item == DigBitsOutItem_IOControls ||
                       item == DigWordOutItem_IOControls || item == DigModeItem_IOControls ||
                       (item >= FirstDacItem_IOControls && item < FirstDacItem_IOControls + 8);
  if (!guarded || !State_StimBase.Acquiring) return true;
  if (IsGapFree_GapFree())
    WriteAlertLine_TermIO("DA- and AD-functions are NOT allowed during gap-free acquisition!");
  else
    WriteAlertLine_TermIO("Function cannot run while acquiring a Series!");
  return false;
}

// Closing the window only hides it. The record and its bindings stay in place for the entry
// points.
bool HideDialog(int32_t) {
  Hide_ModDialog(D);
  return true;
}

void Activate() {
  // Redrawing Send runs its before-procedure, which re-tests the serial port. Copy and paste are
  // set to do nothing while this window is active.
  Redraw(SerialSendItem_IOControls);
  Hook_SetCopyPaste_CopyToClipboard(false, NoProc_ModDialogUt, false, NoProc_ModDialogUt);
}

void RedrawAll() { ForceUpdate_ModDialog(D); }

void MoveSwitchItem(int32_t left) {
  DialogItem& it = *D->items[WindowSwitchItem_IOControls];
  // RepositionItem takes an offset, so the item's current left is subtracted to reach the absolute
  // position.
  RepositionItem_ModDialogUt(D, WindowSwitchItem_IOControls, left - it.frame.left, 0);
}

// 5 and 6 follow the Windows menu's configuration mode: the switch list
// comes into view while the windows are configured.
bool BroadcastCall(int32_t message) {
  // Message 1 redraws; 2 and 3 apply colours and font, then redraw. Any message returns true.
  switch (message) {
    case 1: RedrawAll(); break;
    case 2: SetColors_DialogUt(D, RedrawAll); break;
    case 3: SetFont_DialogUt(D, RedrawAll); break;
    case 5:
      MoveSwitchItem(SwitchShownLeft);
      RedrawAll();
      break;
    case 6:
      MoveSwitchItem(SwitchHiddenLeft);
      RedrawAll();
      break;
    default: break;
  }
  return true;
}

// While the window is being opened: whether the filling made the item.
bool Filled(int32_t item) { return D->items != nullptr && D->items[item]->kind != NotKnown_ItemKind; }

// The amplifier list gets one entry per board, with AmplBoards clamped to 1..8. For example, 3
// boards give "1. ampl." to "3. ampl.". Each solution list gets 31 blank entries, which
// UpdateSolutionMenus_IOControls later fills.
void CreateMenus() {
  if (Filled(SolAmplItem_IOControls)) {
    CreateMenuList_ModDialogUt(D, SolAmplItem_IOControls, "");
    const int32_t boards = std::clamp<int32_t>(Settings_Setup.AmplBoards, 1, 8);
    for (int32_t a = 1; a <= boards; ++a) {
      char text[16] = "";
      Integer_Decode(a, text, 0);
      Concat_Strings(text, ". ampl.");
      AddListItem_ModDialogUt(D, SolAmplItem_IOControls, text);
    }
  }
  for (int32_t item : {IntSolListItem_IOControls, ExtSolListItem_IOControls}) {
    if (!Filled(item)) continue;
    CreateMenuList_ModDialogUt(D, item, "");
    for (int32_t e = 1; e <= 31; ++e) AddListItem_ModDialogUt(D, item, " ");
  }
  CreateMenuList_WindowSwitch(D, WindowSwitchItem_IOControls);
}

void Bind(int32_t item, void* address, Proc action, Proc before) {
  // Unbuilt items are skipped, so FillProcs can walk every fixed item range whatever sections were
  // built.
  if (Built(item)) FillProcField_ModDialogUt(D, item, address, action, before);
}

void NumberField(int32_t item, const char* unit, uint8_t format, ValueType type, int32_t digits, double step,
                 double minimum, double maximum, double scale) {
  if (Built(item))
    FillDragField_ModDialogUt(D, item, Ref(unit), format, type, 12, digits, step, minimum, maximum, scale, false, 0);
}

// Procedures are bound only after the filling and the menus exist. BuildWindow runs this after
// Initialize_ModDialog.
void FillProcs() {
  ConfigurationRecord& s = Settings_Setup;
  // Digital lines.
  const int32_t outBits = std::clamp(State_StimBase.MaxDigOutBit, 0, 15) + 1;
  MaxInDigits = std::clamp(State_StimBase.MaxDigInBit, 0, 15) + 1;
  LowMask = uint16_t((1u << outBits) - 1u);
  if (Built(DigInItem_IOControls)) {
    // The input row only displays DigitalWords[0] and shows MaxInDigits boxes.
    D->items[DigInItem_IOControls]->isExecutable = false;
    D->items[DigInItem_IOControls]->digits = int16_t(MaxInDigits);
  }
  Bind(DigInItem_IOControls, &State_StimBase.DigitalWords[0], ReadDigIn, NoProc_ModDialogUt);
  if (Built(DigLabelItem_IOControls)) {
    DialogItem& it = *D->items[DigLabelItem_IOControls];
    it.isExecutable = false;
    it.drawItemProc = MultiCheckLabel_ModDialogIcons;
    const bool both = ShowDigIn() && ShowDigOut();
    // When both digital sections are shown, the shared label row needs as many boxes as the wider
    // of the two.
    it.digits = int16_t(both ? std::max(MaxInDigits, outBits) : (ShowDigOut() ? outBits : MaxInDigits));
    // A value the label row is bound to. Nothing here changes it.
    static uint16_t labels = 0;
    FillProcField_ModDialogUt(D, DigLabelItem_IOControls, &labels, NoProc_ModDialogUt, NoProc_ModDialogUt);
  }
  if (Built(DigBitsOutItem_IOControls)) D->items[DigBitsOutItem_IOControls]->digits = int16_t(outBits);
  Bind(DigBitsOutItem_IOControls, &DigBitsOut, SetDigBitsOut, BeforeDigOut);
  // The word field runs from 0 to LowMask, so it cannot reach bits the window does not own.
  NumberField(DigWordOutItem_IOControls, "", 0, Int32Value, 0, 1.0, 0.0, double(LowMask), 1.0);
  Bind(DigWordOutItem_IOControls, &DigWordOut, SetDigWordOut, BeforeDigOut);
  Bind(DigModeItem_IOControls, &s.OneDigBit, SetSingleBit, NoProc_ModDialogUt);
  if (Built(DigModeItem_IOControls)) D->items[DigModeItem_IOControls]->isEnabled = SingleBitEnabled;
  Bind(DigClearItem_IOControls, nullptr, ClearDigOut, NoProc_ModDialogUt);
  // DA and AD channels.
  for (int32_t k = 0; k < 8; ++k) {
    const int32_t item = FirstDacItem_IOControls + k;
    // The DAC limits come from the interface's output range. The step is 1 mV, shown with three
    // decimals.
    NumberField(item, " V", 1, LongRealValue, 3, 0.001, MinOutVolts_BrioBase, MaxOutVolts_BrioBase, 1.0);
    Bind(item, &DacValues[k], SetDacProcs[k], UpdateDacProcs[k]);
  }
  for (int32_t k = 0; k < 16; ++k) {
    const int32_t item = FirstAdItem_IOControls + k;
    // Only framed AD items are bound. They show State_StimBase.AdcValues and have no actions.
    if (!Built(item) || D->items[item]->kind != FramedNumber_ItemKind) continue;
    NumberField(item, " V", 1, LongRealValue, 3, 0.001, -1e9, 1e9, 1.0);
    Bind(item, &State_StimBase.AdcValues[k], NoProc_ModDialogUt, NoProc_ModDialogUt);
  }
  // Values.
  for (int32_t k = 0; k < 32; ++k) {
    const int32_t item = FirstValueItem_IOControls + k;
    // All 32 values are bound. Values beyond ShownValues are skipped by Bind.
    NumberField(item, "", 1, LongRealValue, 3, 0.001, -1e300, 1e300, 1.0);
    Bind(item, &s.Value[k], NoProc_ModDialogUt, NoProc_ModDialogUt);
  }
  // Serial port.
  Bind(SerialSendItem_IOControls, nullptr, DoSendSerial, UpdateSendSerial);
  Bind(SerialConfigItem_IOControls, nullptr, OpenSerialConfiguration, NoProc_ModDialogUt);
  if (Built(SerialItem_IOControls)) {
    FillEdittextField_ModDialogUt(D, SerialItem_IOControls, s.SerialString, int32_t(sizeof s.SerialString) - 1);
    Bind(SerialItem_IOControls, s.SerialString, CheckSerialString, NoProc_ModDialogUt);
  }
  // Solutions.
  Bind(SolAmplItem_IOControls, &SolAmpl, SetSolAmpl, NoProc_ModDialogUt);
  NumberField(IntSolItem_IOControls, "", 0, Int32Value, 0, 1.0, -2147483647.0, 2147483647.0, 1.0);
  NumberField(ExtSolItem_IOControls, "", 0, Int32Value, 0, 1.0, -2147483647.0, 2147483647.0, 1.0);
  // A solution's number in a field of six places, which its 40 pixels show.
  for (int32_t item : {IntSolItem_IOControls, ExtSolItem_IOControls})
    if (Built(item)) D->items[item]->maxLength = 6;
  Bind(IntSolItem_IOControls, IntSolPtr(), CheckIntSol, NoProc_ModDialogUt);
  Bind(ExtSolItem_IOControls, ExtSolPtr(), CheckExtSol, NoProc_ModDialogUt);
  Bind(IntSolListItem_IOControls, &IntSolList, SetIntSolList, NoProc_ModDialogUt);
  Bind(ExtSolListItem_IOControls, &ExtSolList, SetExtSolList, NoProc_ModDialogUt);
  // Parameters.
  if (Built(IGainItem_IOControls)) {
    // A loaded gain table whose factor is below 9e8 switches the display to mV/nA, with scale
    // 1e-6; otherwise it uses mV/pA, with scale 1e-9. Other kinds show A/V with six digits.
    const bool nA = IO_Digitizer.gainTable.loaded && IO_Digitizer.gainTable.factor < 9e8;
    if (PatchClampKinds())
      NumberField(IGainItem_IOControls, nA ? " mV/nA" : " mV/pA", 1, LongRealValue, 3, 0.001, 0.0, 1e300,
                  nA ? 1e-6 : 1e-9);
    else
      NumberField(IGainItem_IOControls, " A/V", 1, LongRealValue, 6, 1e-6, 0.0, 1e300, 1.0);
    // IGainShown is loaded from the configuration before binding, so the first draw shows the
    // current gain.
    LoadIGainShown();
    Bind(IGainItem_IOControls, &IGainShown, SetIGain, NoProc_ModDialogUt);
  }
  for (int32_t k = 0; k < 16; ++k) {
    const int32_t item = FirstAdcTheoItem_IOControls + 2 * k;
    NumberField(item, " V/V", 1, LongRealValue, 3, 0.001, -1e300, 1e300, 1.0);
    Bind(item, &s.AdcTheo[k].value, SetAdcTheoProcs[k], NoProc_ModDialogUt);
  }
  for (const ParamDef& p : ParamDefs) {
    if (!Built(p.item)) continue;
    char label[40], unit[8];
    Texts(p, label, unit);
    Proc action = NoProc_ModDialogUt;
    switch (p.item) {
      case CellPotentialItem_IOControls: action = SetVHold; break;
      // Outside potentiostat programs, the seal-resistance row has no action.
      case SealResistanceItem_IOControls: action = Potentiostat() ? SetElectrodeArea : NoProc_ModDialogUt; break;
      case RMSNoiseItem_IOControls: break;
      case UserParam1Item_IOControls: action = CopyToStored<&ConfigurationRecord::UserParam1>; break;
      case UserParam2Item_IOControls: action = CopyToStored<&ConfigurationRecord::UserParam2>; break;
      case BandwidthItem_IOControls: action = CopyToStored<&ConfigurationRecord::Bandwidth>; break;
      case TemperatureItem_IOControls: action = CopyToStored<&ConfigurationRecord::Temperature>; break;
      case LockInExtPhaseItem_IOControls: action = CopyToStored<&ConfigurationRecord::LockInExtPhase>; break;
      case CSlowItem_IOControls: action = CopyToStored<&ConfigurationRecord::CSlow>; break;
      case RSeriesItem_IOControls: action = CopyToStored<&ConfigurationRecord::RSeries>; break;
      case RsValueItem_IOControls: action = CopyToStored<&ConfigurationRecord::RsValue>; break;
      case GLeakItem_IOControls: action = CopyToStored<&ConfigurationRecord::GLeak>; break;
      case PipettePressureItem_IOControls: action = CopyToStored<&ConfigurationRecord::PipettePressure>; break;
      case PipetteResistanceItem_IOControls: action = CopyToStored<&ConfigurationRecord::PipetteResistance>; break;
      default: break;
    }
    const bool area = Potentiostat() && p.item == SealResistanceItem_IOControls;
    // As an electrode area, the value must be at least 1e-18. The other parameters are effectively
    // unbounded.
    NumberField(p.item, unit, 1, LongRealValue, 3, 0.001, area ? 1e-18 : -1e300, 1e300, 1.0);
    Bind(p.item, &Channel(p).value, action, NoProc_ModDialogUt);
    // The area is drawn by FrameElectrodeArea_IOControls instead of the usual number drawing.
    if (area) D->items[p.item]->drawItemProc = FrameElectrodeArea_IOControls;
  }
  Bind(WindowSwitchItem_IOControls, &SwitchIndex, SwitchToWindow, NoProc_ModDialogUt);
  // The window's existing help, resize, deactivate, filter and draw procedures are kept. Only
  // activate, close, broadcast and item check are replaced.
  SetProcs_ModDialog(D, D->helpProc, D->resizeProc, Activate, D->deactivateProc, D->beforeFilter, D->refusedFilter,
                     D->afterFilter, D->drawProc, HideDialog, BroadcastCall, CheckItems);
}

// Amplifier-only and analysis-only programs keep no serial port (and the
// amplifier-only one no values) while the window lives.
void AdjustSettingsForKind() {
  // These writes change Settings_Setup itself, not only the window, so ComputeHeight and the
  // filling both see zero.
  if (AmplifierOnly()) {
    Settings_Setup.ShownValues = 0;
    Settings_Setup.SerialOn = 0;
  } else if (AnalysisOnly()) {
    Settings_Setup.SerialOn = 0;
  }
}

bool BuildWindow() {
  // Called even when the window is open, so the next refresh redraws everything. An open window is
  // not rebuilt.
  ClearOld_IOControls();
  if (D->isOpen) return true;
  AdjustSettingsForKind();
  // The height must be known before InitializeRecord, which takes it as the window size.
  DialogHeight = ComputeHeight();
  const ConfigurationRecord& s = Settings_Setup;
  if (!InitializeRecord_ModDialogUt(D, Items, false, true, "I/O Control", "IOControl", s.DialogFont, s.DialogFontSize,
                                    LastItem_IOControls, s.IOParamLeft, s.IOParamTop + DialogHeight, Width,
                                    DialogHeight, 0)) {
    OK_Alert("Cannot setup IODialog");
    return false;
  }
  if (!Initialize_ModDialog(D, 2, FillDialog, CreateMenus, false, true, false, s.IOParamShow, false, "IOControl")) {
    OK_Alert("Cannot initialize IODialog");
    return false;
  }
  // Registers the window in the setup's window table before its procedures and values are filled
  // in.
  WindowDialogs_SetupProcs[int32_t(SetupWindow::ioControls)] = D;
  FillProcs();
  CheckAllValues_ModDialogUt(D);
  // Loads the digital items from the interface's output state. The solution lists are then brought
  // to their numbers.
  GetDigOutState();
  UpdateSolutionMenus_IOControls();
  if (D->isShown) ForceUpdate_ModDialog(D);
  if (WriteAllDialogs_ModDialog) StoreAndAlert_ModDialog(D, "IOControl");
  return true;
}

}  // namespace

// True only if the window is open after the build. A build that failed with an alert gives false.
bool Initialize_IOControls() { return BuildWindow() && D->isOpen; }

void Recreate_IOControls() {
  if (!D->isOpen) return;
  // Asynchronous updates are blocked until the end, so no refresh can reach the record while it is
  // torn down and rebuilt.
  bool saved = false;
  BlockAsyncUpdates_DialogUt(saved);
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(D, top, left, height, width);
  // The position and shown state go into the settings, which BuildWindow reads, so the new window
  // opens where the old one was.
  Settings_Setup.IOParamShow = D->isShown;
  Settings_Setup.IOParamLeft = int16_t(left);
  Settings_Setup.IOParamTop = int16_t(top);
  struct Key {
    uint8_t code;
    char character;
    uint8_t modifiers;
    bool any;
    bool frontOnly;
  };
  // ClearRecord wipes each item's command key, so every key is saved first. After the rebuild,
  // only keys with code 2 or above are restored, and only to items that exist in the new layout.
  Key keys[LastItem_IOControls + 1] = {};
  for (int32_t item = 1; item <= LastItem_IOControls; ++item) {
    const DialogItem& it = *D->items[item];
    keys[item] = {it.keyCode, it.keyChar, it.keyModifiers, it.anyModifier, it.frontOnly};
  }
  DialogRecord* front = nullptr;
  const bool wasFront = FrontDialog_ModDialog(front) && front == D;
  // If this window is in front, the oscilloscope window is brought forward before the window is
  // shut down.
  if (wasFront) ToOsci_WindowSwitch();
  Shutdown_ModDialog(D);
  ClearRecord_ModDialogUt(D);
  if (BuildWindow()) {
    for (int32_t item = 1; item <= LastItem_IOControls; ++item)
      if (keys[item].code >= 2 && Built(item))
        SetCommandKey_ModDialogUt(D, item, keys[item].code, keys[item].character, keys[item].modifiers, keys[item].any,
                                  keys[item].frontOnly);
    UpdateSolutionMenus_IOControls();
  }
  RestoreAsyncUpdates_DialogUt(saved);
}

void RecreateSerial_IOControls() {
  if (!D->isOpen || AnalysisOnly()) return;
  // If the serial section's presence already matches the setting, a refresh and a redraw are
  // enough. Otherwise the whole window is rebuilt, since the height and every row below it change.
  if (Built(SerialHItem_IOControls) == ShowSerial()) {
    Refresh_IOControls();
    RedrawAll();
    return;
  }
  Recreate_IOControls();
}

// Draws an item of whichever dialog is current, not only this one. Item numbers outside
// 1..lastItem, and unbound items, draw nothing.
void FrameElectrodeArea_IOControls(int32_t item) {
  DialogRecord* dialog = DialogPtr_ModDialog;
  if (dialog == nullptr || item < 1 || item > dialog->lastItem) return;
  DialogItem& it = *dialog->items[item];
  if (it.valueAddress == nullptr) return;
  const double value = *static_cast<const double*>(it.valueAddress);
  char text[48] = "";
  // Values above 0.00999 use fixed notation with the item's digits; for example, 0.5 with three
  // digits gives 0.500. Smaller values, such as 0.001, use scientific notation.
  if (value > 0.00999)
    Fixed_Decode(value, text, 9, it.digits);
  else
    Scientific_Decode(value, text, 9);
  const char* from = text;
  while (*from == ' ') ++from;
  char shown[80] = "";
  Assign_Strings(shown, Ref(from));
  Concat_Strings(shown, it.unit);
  // The item's text and style are replaced just for this draw, then restored. The formatted value
  // with its unit is shown in shadow style, while the item's own label text is kept.
  const uint8_t style = it.textStyle;
  char saved[80];
  std::memcpy(saved, it.text, sizeof saved);
  Assign_Strings(it.text, shown);
  it.textStyle = Shadow_TextStyle;
  DrawNewText_ModDialog(item, 0);
  std::memcpy(it.text, saved, sizeof saved);
  it.textStyle = style;
}
