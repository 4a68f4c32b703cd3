/*
 * Keeps the I/O controls dialog in step with the hardware and the configuration: digital-out and
 * digital-in words, DA and AD channel values, parameter channels and the internal and external
 * solution lists. Writers such as DoSetDigs and SetDac_IOControls refuse during acquisition,
 * output through the amplifier or Brio layer, then redraw. Refresh_IOControls compares each value
 * with the copy last shown (shownValue, lastDigitalIn/Out) and redraws only what changed.
 * ClearOld_IOControls resets those copies so the next pass redraws everything.
 * InitModule_IOControls installs the hooks through which other modules reach these functions.
 */
#include "tools/IOControls.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "acquisition/GapFree.h"
#include "acquisition/StimRun.h"
#include "amplifier/Amplifier.h"
#include "amplifier/Kova5n.h"
#include "amplifier/Monitor.h"
#include "amplifier/PotAuto.h"
#include "appenv/Alert.h"
#include "configdialogs/SerialDialog.h"
#include "configdialogs/SetupDialog.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "dialogs/ModDialog.h"
#include "display/ControlDialog.h"
#include "potpanels/PotDialog.h"
#include "potpanels/PotMenus.h"
#include "protocols/ProtRunProcs.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "tools/IOControlsInternal.h"
#include "tools/SolChanger.h"
#include "tools/SolFile.h"

DialogRecord Dialog_IOControls;
// Only these low bits of the digital-out word are shown and written; DoSetDigs keeps the
// hardware's higher bits.
uint16_t LowMask = 255;
int32_t MaxInDigits = 16;
bool SingleBitEnabled = true;
// Solution number last written into entry 31 of the internal list; LastExtSolEntry does the same
// for the external list.
int32_t LastIntSolEntry = 0;
int32_t LastExtSolEntry = 0;
int32_t DialogHeight = 300;

namespace iocontrols {

// The same masked word is kept as a bit set and as a number for the two digital-out items.
uint16_t DigBitsOut = 0;
int32_t DigWordOut = 0;
double DacValues[8] = {};
uint8_t SolAmpl = 0;
uint8_t IntSolList = 0;
uint8_t ExtSolList = 0;
double IGainShown = 0.0;
uint8_t SwitchIndex = 0;

DialogRecord* Dialog() { return &Dialog_IOControls; }

// An item counts as built only when the dialog is open, the number is in range and its kind is
// known. Item 0 is never built, so redraws of unmapped items do nothing.
bool Built(int32_t item) {
  const DialogRecord* d = Dialog();
  return d->isOpen && item >= 1 && item <= d->lastItem && d->items[item]->kind != NotKnown_ItemKind;
}

void Redraw(int32_t item) {
  if (Built(item)) UpdateItem_ModDialog(Dialog(), item);
}

// Value refreshes are skipped while an item is active in selection mode 1 or 2.
bool Dragging() {
  const uint8_t mode = GetSelectionMode_ModDialog();
  return GetActiveItem_ModDialog(Dialog()) != 0 && (mode == 1 || mode == 2);
}

bool AnalysisOnly() { return ProgramKind_StimBase == KindAnalysis_StimBase; }
bool AmplifierOnly() { return AmplOnly_StimBase; }
bool HasInternalSolution() { return ProgramKind_StimBase != KindPotentiostat_StimBase; }

namespace {
// "AmplBoards" comes from the configuration file: the solution items choose
// among at most the 8 amplifiers that "IntSols" and "ExtSols" hold.
int32_t SolAmplifier() {
  // Only with ShowSol 2 does SolAmpl choose the amplifier; otherwise entry 0 is used. With
  // AmplBoards 3 and SolAmpl 5 the index is 2, and an AmplBoards of 0 counts as 1 board.
  if (Settings_Setup.ShowSol != 2) return 0;
  const int32_t boards = std::clamp<int32_t>(Settings_Setup.AmplBoards, 1, 8);
  return std::min<int32_t>(SolAmpl, boards - 1);
}
}  // namespace

int32_t* IntSolPtr() { return &Settings_Setup.IntSols[SolAmplifier()]; }
int32_t* ExtSolPtr() { return &Settings_Setup.ExtSols[SolAmplifier()]; }

void GetDigOutState() {
  const uint16_t word = uint16_t(GetDigitalOutState_Brio() & LowMask);
  DigBitsOut = word;
  DigWordOut = word;
}

void ReadDigIn() {
  // Reading is refused during acquisition and done only when Brio is enabled.
  if (State_StimBase.Acquiring) {
    WriteAlertLine_TermIO("cannot read the digital-in port during acquisition! ");
    return;
  }
  if (EnableBrio_Amplifier) State_StimBase.DigitalWords[0] = ReadDigitalIO_Brio();
}

void DoSetDigs(uint16_t word, bool echo) {
  if (State_StimBase.Acquiring) {
    Beep_Alert();
    WriteAlertLine_TermIO("cannot set the digital-out port during acquisition! ");
    return;
  }
  const uint16_t current = GetDigitalOutState_Brio();
  // With LowMask 0x00FF, hardware word 0x1234 and word 0x00AB, 0x12AB is output; the word's own
  // high bits are dropped.
  const uint16_t next = uint16_t((current & ~LowMask) | (word & LowMask));
  OutputDigital_Amplifier(next);
  // The hardware is written even when the dialog is closed; only the display is skipped.
  if (!Dialog()->isOpen) return;
  GetDigOutState();
  if (echo) {
    WriteString_TermIO("digital out:");
    WriteInt_TermIO(DigWordOut, 6);
    WriteString_TermIO(" - ");
    // MaxDigOutBit is held to 0..15, so between 1 and 16 bits are printed.
    WriteSet16_TermIO(uint16_t(DigWordOut), std::clamp(State_StimBase.MaxDigOutBit, 0, 15) + 1);
    WriteLn_TermIO();
  }
  // Digital in is read again after each output so the dialog shows any effect on it.
  ReadDigIn();
  Redraw(DigInItem_IOControls);
  Redraw(DigBitsOutItem_IOControls);
  Redraw(DigWordOutItem_IOControls);
}

void OutputDacValue(int32_t channel, double volts) {
  // A bad channel is reported with its number; valid channels are written only when Brio is
  // enabled.
  if (channel < 0 || channel >= NumberDacChannels_BrioBase) {
    char line[80] = " ## SetDac: illegal DA-channel: ";
    Integer_Decode(channel, line, 0);
    Concat_Strings(line, " ## ");
    WriteLine_TermIO(line);
    return;
  }
  if (EnableBrio_Amplifier) SetDacReal_Brio(channel, volts);
}

// Finds a channel by address. ADC channel k owns item FirstAdcTheoItem_IOControls + 2k, and any
// other channel not in the table gives 0.
int32_t ParamItem(const ParameterChannel& p) {
  const ConfigurationRecord& s = Settings_Setup;
  for (int32_t k = 0; k < AdcChannels_Setup; ++k)
    if (&p == &s.AdcTheo[k]) return FirstAdcTheoItem_IOControls + 2 * k;
  struct Entry {
    const ParameterChannel* channel;
    int32_t item;
  };
  const Entry entries[] = {
      {&s.IGain, IGainItem_IOControls},
      {&s.UserParam1, UserParam1Item_IOControls},
      {&s.UserParam2, UserParam2Item_IOControls},
      {&s.Bandwidth, BandwidthItem_IOControls},
      {&s.LockInExtPhase, LockInExtPhaseItem_IOControls},
      {&s.Temperature, TemperatureItem_IOControls},
      {&s.CSlow, CSlowItem_IOControls},
      {&s.RSeries, RSeriesItem_IOControls},
      {&s.RsValue, RsValueItem_IOControls},
      {&s.GLeak, GLeakItem_IOControls},
      {&s.CellPotential, CellPotentialItem_IOControls},
      {&s.PipettePressure, PipettePressureItem_IOControls},
      {&s.PipetteResistance, PipetteResistanceItem_IOControls},
      {&s.SealResistance, SealResistanceItem_IOControls},
      {&s.RMSNoise, RMSNoiseItem_IOControls},
  };
  for (const Entry& e : entries)
    if (e.channel == &p) return e.item;
  return 0;
}

// Relies on item numbering. Patch clamp and analysis show every parameter. The potentiostat shows
// items below Bandwidth plus Bandwidth, Temperature, CellPotential and SealResistance; other kinds
// show items below Bandwidth plus Temperature.
bool ParamInKind(int32_t item) {
  switch (ProgramKind_StimBase) {
    case KindPatchClamp_StimBase:
    case KindAnalysis_StimBase:
      return true;
    case KindPotentiostat_StimBase:
      return item < BandwidthItem_IOControls || item == BandwidthItem_IOControls ||
             item == TemperatureItem_IOControls || item == CellPotentialItem_IOControls ||
             item == SealResistanceItem_IOControls;
    default:
      return item < BandwidthItem_IOControls || item == TemperatureItem_IOControls;
  }
}

void RefreshParam(ParameterChannel& p, int32_t item) {
  // Hidden channels, unbuilt items and active dragging leave the item alone. Otherwise the item is
  // redrawn only when the value changed, and the shown copy is updated first.
  if (!p.show || !Built(item) || Dragging()) return;
  if (p.value == p.shownValue) return;
  p.shownValue = p.value;
  Redraw(item);
}

void LoadIGainShown() {
  const double present = Settings_Setup.IGain.value;
  // Patch clamp and analysis show the reciprocal, so 0.5 is shown as 2. A gain of 0 is shown as 0
  // rather than divided by.
  if (ProgramKind_StimBase == KindPatchClamp_StimBase || ProgramKind_StimBase == KindAnalysis_StimBase)
    IGainShown = present != 0.0 ? 1.0 / present : 0.0;
  else
    IGainShown = present;
}

}  // namespace iocontrols

using namespace iocontrols;

namespace {

// Bits outside 0..15 are never in the set.
bool InSet(uint16_t set, int32_t bit) { return bit >= 0 && bit < 16 && (set & (1u << bit)) != 0; }

// A NaN on either side counts as a change, so a NaN reading is redrawn on every pass.
bool Differs(double a, double b) { return std::isnan(a) || std::isnan(b) || a != b; }

// The base position (from 1) of a solution number; 0 when the base lacks it.
int32_t BasePosition(int32_t number) {
  // Searches linearly, with base positions counted from 1.
  const int32_t n = BaseEntries_SolFile();
  for (int32_t p = 1; p <= n; ++p) {
    SolutionRecord* s = nullptr;
    if (GetEntry_SolFile(p, s) && s != nullptr && s->Index == number) return p;
  }
  return 0;
}

void SolutionText(const SolutionRecord* s, StringRef text) {
  Clear_Strings(text);
  if (s == nullptr) {
    Assign_Strings(text, "...");
    return;
  }
  Integer_Decode(s->Index, text, 0);
  Concat_Strings(text, ": ");
  Concat_Strings(text, s->Name);
}

// The list value is an index counted from 0, stored as a byte at the item's value address; callers
// check ListOk first.
uint8_t& ListValue(DialogRecord* dialog, int32_t listItem) {
  return *static_cast<uint8_t*>(dialog->items[listItem]->valueAddress);
}

bool ListOk(DialogRecord* dialog, int32_t listItem) {
  return dialog != nullptr && dialog->isOpen && listItem >= 1 && listItem <= dialog->lastItem &&
         dialog->items[listItem]->valueAddress != nullptr;
}

constexpr char Undefined[] = "undefined";

void SolutionNotFound() { WriteAlertLine_TermIO("Solution not found in Solution Base."); }

// These adapters give the hook variables the signatures they expect.
void AdaptMonitorPass(double time, bool readAdcs, bool flag2, bool flag3, bool forceNow) {
  UpdateAll_IOControls(time, readAdcs, flag2, flag3, forceNow);
}

void UpdateValueHook(int32_t n) { UpdateValue_IOControls(n); }

}  // namespace

// ---------------------------------------------------------------------------
// Digital outputs.

void SetDigs_IOControls(uint16_t word) { DoSetDigs(word, false); }

void SetDig_IOControls(int32_t bit, bool on) {
  // Bits outside 0..15 or above MaxDigOutBit are ignored. The bit is set or cleared in the current
  // hardware word, which is then written without echo.
  if (bit < 0 || bit > 15 || bit > State_StimBase.MaxDigOutBit) return;
  uint16_t word = GetDigitalOutState_Brio();
  word = on ? uint16_t(word | (1u << bit)) : uint16_t(word & ~(1u << bit));
  SetDigs_IOControls(word);
}

void UpdateDigitals_IOControls(uint16_t word) {
  // Records a word already output elsewhere and updates the display; nothing is written to
  // hardware.
  DigitalOutState_BrioBase = word;
  if (!Dialog()->isOpen) return;
  GetDigOutState();
  Redraw(DigBitsOutItem_IOControls);
  Redraw(DigWordOutItem_IOControls);
}

void ResetDigs_IOControls() {
  // Writes the hardware's current word out again.
  OutputDigital_Amplifier(GetDigitalOutState_Brio());
  if (!Dialog()->isOpen) return;
  GetDigOutState();
  Redraw(DigBitsOutItem_IOControls);
  Redraw(DigWordOutItem_IOControls);
}

// ---------------------------------------------------------------------------
// DA and AD channels.

void SetDac_IOControls(int32_t channel, double volts) {
  // The refusal applies only when acquiring with Brio enabled.
  if (State_StimBase.Acquiring && EnableBrio_Amplifier) {
    WriteAlertLine_TermIO("Cannot set a DAC during acquisition! ");
    return;
  }
  OutputDacValue(channel, volts);
  UpdateDac_IOControls(channel, volts);
}

void UpdateDac_IOControls(int32_t channel, double volts) {
  // Channels at or beyond both the hardware count and 8 are ignored. The present value is always
  // stored, but the shown copy and redraw happen only with ShowDacs.
  if (!Dialog()->isOpen || channel < 0 || channel >= std::min<int32_t>(NumberDacChannels_BrioBase, 8)) return;
  IO_Digitizer.daChannels[channel].presentValue = volts;
  if (Settings_Setup.ShowDacs) {
    DacValues[channel] = volts;
    Redraw(FirstDacItem_IOControls + channel);
  }
}

void ResetDacs_IOControls() {
  // All eight present values are zeroed even when DACs are hidden.
  for (int32_t k = 0; k < 8; ++k) IO_Digitizer.daChannels[k].presentValue = 0.0;
  if (!Settings_Setup.ShowDacs) return;
  for (int32_t k = 0; k < 8; ++k) Redraw(FirstDacItem_IOControls + k);
}

void UpdateAdc_IOControls(int32_t channel) {
  // Only channels in the ShowAdcs bit set are shown, and a reading equal to the one shown causes
  // no redraw.
  if (!Dialog()->isOpen || !InSet(Settings_Setup.ShowAdcs, channel)) return;
  DigitizerChannel& c = IO_Digitizer.adChannels[channel];
  const double reading = State_StimBase.AdcValues[channel];
  if (!Differs(reading, c.shownValue)) return;
  c.shownValue = reading;
  Redraw(FirstAdItem_IOControls + channel);
}

// ---------------------------------------------------------------------------
// Parameters and values.

void UpdateGain_IOControls() {
  ParameterChannel& g = Settings_Setup.IGain;
  // Unlike RefreshParam, this redraws even when the gain has not changed.
  if (!g.show || !Built(IGainItem_IOControls) || Dragging()) return;
  LoadIGainShown();
  g.shownValue = g.value;
  Redraw(IGainItem_IOControls);
}

void UpdateUsers_IOControls() {
  RefreshParam(Settings_Setup.UserParam1, UserParam1Item_IOControls);
  RefreshParam(Settings_Setup.UserParam2, UserParam2Item_IOControls);
}

void UpdateValue_IOControls(int32_t n) {
  // There are 32 value items; other numbers are ignored.
  if (n < 0 || n >= 32) return;
  Redraw(FirstValueItem_IOControls + n);
}

void UpdateElectrodeArea_IOControls() {
  ParameterChannel& area = Settings_Setup.SealResistance;
  // The value becomes the stored value before the amplifier is told, and the item is then
  // refreshed.
  area.storedValue = area.value;
  UpdateElectrodeArea_Amplifier();
  RefreshParam(area, SealResistanceItem_IOControls);
}

// ---------------------------------------------------------------------------
// Solutions.

void UpdateSolutions_IOControls(bool alert) {
  // With ShowSol 0 nothing is shown. The internal solution item exists only for kinds that have
  // one, and the lists are synchronized only with SolBaseOn.
  if (!Dialog()->isOpen || Settings_Setup.ShowSol == 0) return;
  if (HasInternalSolution()) Redraw(IntSolItem_IOControls);
  Redraw(ExtSolItem_IOControls);
  if (!Settings_Setup.SolBaseOn) return;
  if (HasInternalSolution() && Built(IntSolListItem_IOControls))
    SolutionIndexToList_IOControls(Dialog(), IntSolListItem_IOControls, *IntSolPtr(), LastIntSolEntry, true, alert);
  if (Built(ExtSolListItem_IOControls))
    SolutionIndexToList_IOControls(Dialog(), ExtSolListItem_IOControls, *ExtSolPtr(), LastExtSolEntry, true, alert);
}

void UpdateSolutionMenus_IOControls() {
  if (!Dialog()->isOpen || Settings_Setup.ShowSol == 0) return;
  if (HasInternalSolution() && Built(IntSolListItem_IOControls))
    LastIntSolEntry = UpdateSolutionMenu_IOControls(Dialog(), IntSolListItem_IOControls, *IntSolPtr());
  if (Built(ExtSolListItem_IOControls))
    LastExtSolEntry = UpdateSolutionMenu_IOControls(Dialog(), ExtSolListItem_IOControls, *ExtSolPtr());
}

// Entry 31 of a list remembers the solution number it shows (1 with the text
// "undefined"), so that choosing it finds that solution again even when the
// base positions are not the solution numbers.
int32_t UpdateSolutionMenu_IOControls(DialogRecord* dialog, int32_t listItem, int32_t solutionNumber) {
  if (!ListOk(dialog, listItem)) return 1;
  const int32_t p = BasePosition(solutionNumber);
  // When the solution sits at base positions 1..31, all 31 entries come from the base; position 12
  // gives list value 11. Otherwise 30 do, and entry 31 gets that solution's text, or "undefined"
  // when it is not in the base; position 45 shows there with list value 30.
  const int32_t listed = p >= 1 && p <= 31 ? 31 : 30;
  char text[120];
  for (int32_t e = 1; e <= listed; ++e) {
    SolutionRecord* s = nullptr;
    if (!GetEntry_SolFile(e, s)) s = nullptr;
    SolutionText(s, text);
    ChangeListText_ModDialogUt(dialog, listItem, e, text);
  }
  int32_t remembered = 1;
  if (listed == 31) {
    SolutionRecord* s = nullptr;
    // With 31 entries listed, the remembered number is that of base entry 31. An unusable list
    // returns 1.
    if (GetEntry_SolFile(31, s) && s != nullptr) remembered = s->Index;
    ListValue(dialog, listItem) = uint8_t(p - 1);
  } else {
    SolutionRecord* s = nullptr;
    if (p > 0 && GetEntry_SolFile(p, s) && s != nullptr) {
      SolutionText(s, text);
      remembered = s->Index;
    } else {
      Assign_Strings(text, Undefined);
    }
    ChangeListText_ModDialogUt(dialog, listItem, 31, text);
    ListValue(dialog, listItem) = 30;
  }
  if (dialog->isShown) UpdateItem_ModDialog(dialog, listItem);
  return remembered;
}

void SolutionIndexToList_IOControls(DialogRecord* dialog, int32_t listItem, int32_t& numberVariable,
                                    int32_t& lastEntry, bool setUndefined, bool alert) {
  // Nothing is done with the base off, while a list selection is in progress, or when the list is
  // unusable.
  if (!Settings_Setup.SolBaseOn || SelectingFromList_ModDialog() || !ListOk(dialog, listItem)) return;
  const int32_t p = BasePosition(numberVariable);
  char text[120];
  if (p > 0) {
    if (p < 31) {
      ListValue(dialog, listItem) = uint8_t(p - 1);
    } else {
      ListValue(dialog, listItem) = 30;
      // Entry 31 is rewritten only when it shows another number, so repeated calls for the same
      // solution do not redo the text.
      if (lastEntry != numberVariable) {
        SolutionRecord* s = nullptr;
        GetEntry_SolFile(p, s);
        SolutionText(s, text);
        ChangeListText_ModDialogUt(dialog, listItem, 31, text);
        lastEntry = numberVariable;
      }
    }
    UpdateItem_ModDialog(dialog, listItem);
    return;
  }
  // 0 is no solution, which every sweep can record: taken without a word.
  const bool none = BaseHolds_SolFile(numberVariable);
  // The alert comes only when asked for and the base does not hold the number.
  if (alert && !none) SolutionNotFound();
  if (setUndefined || none) {
    ChangeListText_ModDialogUt(dialog, listItem, 31, Undefined);
    ListValue(dialog, listItem) = 30;
    lastEntry = 1;
    UpdateItem_ModDialog(dialog, listItem);
    return;
  }
  // The number goes back to the solution the list still shows.
  const int32_t e = ListValue(dialog, listItem) + 1;
  SolutionRecord* s = nullptr;
  if (e == 31) {
    char shown[120];
    GetListText_ModDialogUt(dialog, listItem, 31, shown);
    const int32_t q = std::strcmp(shown, Undefined) == 0 ? 0 : BasePosition(lastEntry);
    if (q > 0) GetEntry_SolFile(q, s);
  } else {
    GetEntry_SolFile(e, s);
  }
  if (s != nullptr) numberVariable = s->Index;
}

void SolutionListToIndex_IOControls(DialogRecord* dialog, int32_t listItem, int32_t numberItem,
                                    int32_t& numberVariable, int32_t& lastEntry) {
  if (!Settings_Setup.SolBaseOn || !ListOk(dialog, listItem)) return;
  // The reverse of SolutionIndexToList_IOControls: the chosen entry gives the number.
  const int32_t e = ListValue(dialog, listItem) + 1;
  SolutionRecord* s = nullptr;
  if (e == 31) {
    char shown[120];
    GetListText_ModDialogUt(dialog, listItem, 31, shown);
    const int32_t q = std::strcmp(shown, Undefined) == 0 ? 0 : BasePosition(lastEntry);
    if (q > 0) GetEntry_SolFile(q, s);
  } else if (!GetEntry_SolFile(e, s)) {
    s = nullptr;
  }
  if (s != nullptr) {
    numberVariable = s->Index;
    // lastEntry follows only entry 31, whose text names a solution beyond the first 30 positions.
    if (e == 31) lastEntry = s->Index;
    if (numberItem >= 1 && numberItem <= dialog->lastItem) UpdateItem_ModDialog(dialog, numberItem);
    return;
  }
  // The list shows the number's solution again.
  const int32_t p = BasePosition(numberVariable);
  // The list returns to the number's position, or to entry 31 when it lies beyond 31 or is not
  // found, and an alert follows.
  ListValue(dialog, listItem) = uint8_t(p >= 1 && p <= 31 ? p - 1 : 30);
  UpdateItem_ModDialog(dialog, listItem);
  SolutionNotFound();
}

// ---------------------------------------------------------------------------
// Refresh.

void Refresh_IOControls() {
  // AD readings are compared even while dragging, but digital out and DACs are compared only when
  // no item is being dragged.
  if (!Dialog()->isOpen) return;
  ConfigurationRecord& s = Settings_Setup;
  ProgramState& st = State_StimBase;
  if (s.ShowDigIn && IO_Digitizer.lastDigitalIn != st.DigitalWords[0]) {
    IO_Digitizer.lastDigitalIn = st.DigitalWords[0];
    Redraw(DigInItem_IOControls);
  }
  for (int32_t k = 0; k < AdcChannels_Setup; ++k) UpdateAdc_IOControls(k);
  if (!Dragging()) {
    if (s.ShowDigOut) {
      GetDigOutState();
      if (IO_Digitizer.lastDigitalOut != uint16_t(DigWordOut)) {
        IO_Digitizer.lastDigitalOut = uint16_t(DigWordOut);
        Redraw(DigBitsOutItem_IOControls);
        Redraw(DigWordOutItem_IOControls);
      }
    }
    if (s.ShowDacs) {
      for (int32_t k = 0; k < 8; ++k) {
        DigitizerChannel& c = IO_Digitizer.daChannels[k];
        if (!Differs(c.presentValue, c.shownValue)) continue;
        c.shownValue = c.presentValue;
        Redraw(FirstDacItem_IOControls + k);
      }
    }
  }
  if (Built(SerialHItem_IOControls)) {
    char name[64] = "";
    GetPortName_SerialDialog(s.SerialOn, name);
    // An empty port name is captioned "Serial Port", and the caption is rewritten only when it
    // differs.
    if (name[0] == '\0') Assign_Strings(name, "Serial Port");
    if (std::strcmp(name, Dialog()->items[SerialHItem_IOControls]->text) != 0) {
      Assign_Strings(Dialog()->items[SerialHItem_IOControls]->text, name);
      Redraw(SerialHItem_IOControls);
    }
  }
  for (int32_t k = 0; k < AdcChannels_Setup; ++k) RefreshParam(s.AdcTheo[k], FirstAdcTheoItem_IOControls + 2 * k);
  RefreshParam(s.Bandwidth, BandwidthItem_IOControls);
  RefreshParam(s.Temperature, TemperatureItem_IOControls);
  RefreshParam(s.UserParam1, UserParam1Item_IOControls);
  RefreshParam(s.UserParam2, UserParam2Item_IOControls);
  // These channels are mapped through ParamItem and shown only where ParamInKind allows.
  for (ParameterChannel* p : {&s.LockInExtPhase, &s.CSlow, &s.RSeries, &s.RsValue, &s.GLeak, &s.CellPotential,
                              &s.PipettePressure, &s.PipetteResistance, &s.SealResistance, &s.RMSNoise}) {
    const int32_t item = ParamItem(*p);
    if (ParamInKind(item)) RefreshParam(*p, item);
  }
  // A gain change is passed to UpdateGain_Amplifier instead of being redrawn here.
  if (!Dragging() && s.IGain.value != s.IGain.shownValue) {
    s.IGain.shownValue = s.IGain.value;
    UpdateGain_Amplifier();
  }
}

void UpdateAll_IOControls(double time, bool readAdcs, bool flag2, bool flag3, bool forceNow) {
  // forceNow zeroes the monitor time even when the monitor pass is then skipped for analysis or
  // for lack of hardware access.
  if (forceNow) State_StimBase.MonitorTime = 0.0;
  if (AnalysisOnly() || !AllowHardwareAccess_ControlDialog()) return;
  AllParameters_Monitor(time, readAdcs, flag2, flag3);
}

// Every shown copy is set to ShownNothing_Setup so the next refresh redraws all values.
void ClearOld_IOControls() {
  for (DigitizerChannel& c : IO_Digitizer.adChannels) c.shownValue = ShownNothing_Setup;
  for (DigitizerChannel& c : IO_Digitizer.daChannels) c.shownValue = ShownNothing_Setup;
  ConfigurationRecord& s = Settings_Setup;
  for (ParameterChannel& p : s.AdcTheo) p.shownValue = ShownNothing_Setup;
  for (ParameterChannel* p : {&s.CSlow, &s.RSeries, &s.GLeak, &s.CellPotential, &s.Temperature, &s.RsValue,
                              &s.PipettePressure, &s.RMSNoise, &s.PipetteResistance, &s.SealResistance,
                              &s.Bandwidth, &s.LockInExtPhase, &s.UserParam1, &s.UserParam2})
    p->shownValue = ShownNothing_Setup;
  IO_Digitizer.lastDigitalIn = NoDigitalWord_Digitizer;
  IO_Digitizer.lastDigitalOut = NoDigitalWord_Digitizer;
}

void SetDigMode_IOControls(bool on) {
  SingleBitEnabled = on;
  // Disabling single-bit mode also clears OneDigBit; the mode item changes only when it is built
  // and digital out is shown.
  if (!on) Settings_Setup.OneDigBit = false;
  if (!Dialog()->isOpen || !Settings_Setup.ShowDigOut || !Built(DigModeItem_IOControls)) return;
  Dialog()->items[DigModeItem_IOControls]->isEnabled = on;
  Redraw(DigModeItem_IOControls);
}

// ---------------------------------------------------------------------------
// Life cycle.

void InitModule_IOControls() {
  // Resets every value to its start and installs all hooks.
  ClearRecord_ModDialogUt(Dialog());
  LowMask = 255;
  MaxInDigits = 16;
  SingleBitEnabled = true;
  LastIntSolEntry = LastExtSolEntry = 0;
  DialogHeight = 300;
  DigBitsOut = 0;
  DigWordOut = 0;
  std::fill(std::begin(DacValues), std::end(DacValues), 0.0);
  SolAmpl = IntSolList = ExtSolList = SwitchIndex = 0;
  IGainShown = 0.0;
  // The seams of the folders below.
  Hook_UpdateValue_IOControls = UpdateValueHook;
  Hook_Refresh_IOControls = Refresh_IOControls;
  Hook_UpdateAll_IOControls = AdaptMonitorPass;
  Hook_UpdateDac_IOControls = UpdateDac_IOControls;
  Hook_UpdateGain_IOControls = UpdateGain_IOControls;
  Hook_UpdateAdc_IOControls = UpdateAdc_IOControls;
  Hook_ResetDigs_IOControls = ResetDigs_IOControls;
  Hook_UpdateDigitals_IOControls = UpdateDigitals_IOControls;
  Hook_ClearOld_IOControls = ClearOld_IOControls;
  Hook_UpdateElectrodeArea_IOControls = UpdateElectrodeArea_IOControls;
  Hook_ResetDacs_IOControls = ResetDacs_IOControls;
  Hook_Recreate_IOControls = Recreate_IOControls;
  Hook_RecreateSerial_IOControls = RecreateSerial_IOControls;
  Hook_SetDac_IOControls = SetDac_IOControls;
  Hook_SetDig_IOControls = SetDig_IOControls;
  Hook_SetDigs_IOControls = SetDigs_IOControls;
  Hook_UpdateUsers_IOControls = UpdateUsers_IOControls;
  Hook_UpdateSolutions_IOControls = UpdateSolutions_IOControls;
}

// Shutdown_ModDialog takes down the dialog record.
void Shutdown_IOControls() { Shutdown_ModDialog(Dialog()); }
