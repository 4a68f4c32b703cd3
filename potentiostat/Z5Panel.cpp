/*
 * Keeps a Zento 50's panel settings in step with its hardware registers. State_ZentoTypes is the
 * live record of the active amplifier, and States_ZentoTypes[0] and [1] are the disk and ring
 * copies, with Scale_Z5Scale and Scales_Z5Scale paired the same way. Setters write the Z5Set
 * register first and store the value only if the register layer took it, while BothAmplifiers
 * repeats a setting on the other board and then restores the selection. SetActiveAmpl_Z5Panel
 * saves the live record to its slot and brings in the other one. LoadTheState_Z5Panel replays
 * every stored setting through LoadOne for each amplifier that needs it, and the conversion tables
 * turn register indexes into factors.
 */
#include "potentiostat/Z5Panel.h"

#include <cstring>

#include "daq/ADMeasure.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "platform/sys/SysServices.h"
#include "potentiostat/Z5PanelInternal.h"
#include "potentiostat/Z5Scale.h"
#include "potentiostat/Z5Set.h"
#include "potentiostat/Z5Set_51.h"
#include "potentiostat/Z5Set_52.h"
#include "potentiostat/Z5Set_58.h"
#include "storage/TellTaleFile.h"

// Known version letters, set to "A,B,C" by InitAllModules; the commas never match because
// KnownVersion rejects them.
char KnownVersions_Z5Panel[81];
bool Initialized_Z5Panel = false;

namespace {
// Default measurement-module init hook; it does nothing until that module installs its own.
void NoMeasureModule() {}
}  // namespace

void (*Hook_InitModule_Z5Measure)() = NoMeasureModule;

namespace {

// Cell mode values stored in CellMode and used by the cell mode algorithm.
constexpr uint8_t CellOn = 0, Standby = 1, OCP = 2;

ZentoState& S() { return State_ZentoTypes; }

// AmplIndex 1 maps to 1, and any other value maps to 0.
int32_t ActiveIndex() { return S().AmplIndex == 1 ? 1 : 0; }

// A register setter given an index: TRUE when the layer took it (an index
// out of range leaves error 17 and nothing changed), so that the state keeps
// only what the hardware was set to.
bool Took(void (*setter)(uint8_t), uint8_t value) {
  // The error is cleared so that only this setter's range error is seen. On success the earlier
  // error comes back; on failure RangeError_ZentoTypes stays.
  const uint8_t before = Error_ZentoTypes;
  Error_ZentoTypes = NoError_ZentoTypes;
  setter(value);
  if (Error_ZentoTypes == RangeError_ZentoTypes) return false;
  Error_ZentoTypes = before;
  return true;
}

// The other amplifier's board and copy get a setting that applies to both.
bool OtherAmplifierTakesBoth() {
  // True with a second amplifier on a non-Kova board, or on a Kova board while the Kova 6 is the
  // active one.
  const ZentoState& s = S();
  return s.HasSecondAmpl && (!s.Z5.Kova6Board || Kova6_is_Active_Z5Panel());
}

// A setting of both amplifiers: the active one (unless it is the Kova 6
// board), then the other one's board, restoring the selection.
template <typename Store>
void BothAmplifiers(void (*setter)(uint8_t), uint8_t index, Store store) {
  // While the Kova 6 is active, the live board does not get the setting; the other board still
  // may.
  if (!Kova6_is_Active_Z5Panel()) {
    if (Took(setter, index)) store(S());
  }
  if (!OtherAmplifierTakesBoth()) return;
  const int32_t other = 1 - ActiveIndex();
  ActiveBoard_Z5Set(AmplifierToBoard_Z5Panel(other));
  const bool took = Took(setter, index);
  // The previous board is restored before storing, so the store lands in the other amplifier's
  // slot even when its register took the value.
  ActiveBoard_Z5Set(S().Z5.ActiveBoard);
  if (took) store(States_ZentoTypes[other]);
}

void CellModeAlgorithm(int32_t a, uint8_t m) {
  // a is the amplifier whose mode becomes m. The live mode is saved to its slot first so the other
  // slot's mode can be read.
  ZentoState& s = S();
  States_ZentoTypes[a].CellMode = s.CellMode;
  uint8_t disk, ring;
  if (a == 1) {
    disk = States_ZentoTypes[0].CellMode;
    ring = m;
  } else {
    disk = m;
    ring = States_ZentoTypes[1].CellMode;
  }
  // Manual standby forces the disk, and the ring on non-Kova boards, into standby, and is consumed
  // here.
  if (s.ManualStandby) {
    disk = Standby;
    if (!s.Z5.Kova6Board) ring = Standby;
    s.ManualStandby = false;
  }
  const bool twoPotentiostats = s.HasSecondAmpl && !s.Z5.Kova6Board;
  if (twoPotentiostats) {
    // The two amplifiers are never on and at open-cell potential together.
    if (a == 1) {
      // Example: a = 0, m = OCP and the ring is CellOn, so the ring drops to Standby.
      if (ring == OCP || (ring == CellOn && disk == OCP)) disk = Standby;
    } else {
      if (disk == OCP || (disk == CellOn && ring == OCP)) ring = Standby;
    }
    // While the disk is in AmplMode 1, the ring may not sit at open-cell potential.
    if (GetDiskStatePtr_Z5Panel()->AmplMode == 1 && ring == OCP) ring = Standby;
  }
  States_ZentoTypes[0].CellMode = disk;
  States_ZentoTypes[1].CellMode = ring;
  s.CellMode = States_ZentoTypes[a].CellMode;
  // With the ring active, board 1 is selected for the disk's registers, and board 2 is selected
  // again at the end.
  if (s.HasSecondAmpl && a == 1) ActiveBoard_Z5Set(1);
  // Standby is set before the other switches change when entering standby, and is released only
  // after them when leaving it.
  if (disk == Standby) Standby_Z5Set(true);
  Cell_Z5Set(disk == CellOn);
  OpenCellPotential_Z5Set(disk == OCP);
  OCP_RingOn_Z5Set(ring == OCP);
  if (disk != Standby) Standby_Z5Set(false);
  if (twoPotentiostats) {
    ActiveBoard_Z5Set(2);
    OpenCellPotential_Z5Set(ring == OCP);
    OCP_GalMode_Z5Set(GetRingStatePtr_Z5Panel()->AmplMode == 1);
    WorkingElectrode_Z5Set(ring != Standby);
    ActiveBoard_Z5Set(1);
  }
  // The activation delay applies only when switching the cell on.
  if (m == CellOn && CellActivateDelay_ZentoTypes > 0.0) Wait_VornBoards(CellActivateDelay_ZentoTypes);
  WorkingElectrode_Z5Set(disk != Standby);
  FlushCache_VornBoards();
  UpdateWorkElectrOffsetDac_Z5Panel();
  if (s.HasSecondAmpl && a == 1) ActiveBoard_Z5Set(2);
}

// Current-range steps up to the registers (the subtraction DAC and the
// corrections hook are the caller's).
void ApplyCurrentRange(int32_t range) {
  ZentoState& s = S();
  bool booster = false;
  uint8_t index;
  // Ranges 12 and 13 need a booster: the booster kind picks 12 or 13, and without one the range
  // becomes 2. The register index is 2 in every case.
  if (range == 12 || range == 13) {
    if (s.BoosterPresent == 1) {
      range = 12;
      booster = true;
    } else if (s.BoosterPresent == 2) {
      range = 13;
      booster = true;
    } else {
      range = 2;
    }
    index = 2;
  } else {
    // MinCurrentRange returns the highest index (11) and MaxCurrentRange the lowest (2). Example:
    // 15 becomes 11, and 0 becomes 2.
    if (range > MinCurrentRange_Z5Panel(s.VersionLetter)) range = MinCurrentRange_Z5Panel(s.VersionLetter);
    if (range < MaxCurrentRange_Z5Panel(s.VersionLetter)) range = MaxCurrentRange_Z5Panel(s.VersionLetter);
    index = uint8_t(range);
  }
  int32_t r = index;
  uint8_t feedback = 0, gain = 0;
  // Example: index 7 gives feedback 1 and gain 2.
  CurrentRangeToFactors_Z5Panel(r, feedback, gain);
  s.Z5.CurrentRange5 = uint8_t(range);
  s.Z5.RangeIndex = index;
  s.Z5.Feedback = feedback;
  s.CurrentGain = RealCurrentGain_Z5Panel(range);
  // The output gain goes to 0 before the feedback changes, and only then to the new gain.
  CurrentOutputAmplifierGain_Z5Set(0);
  Feedback_Z5Set(feedback);
  CurrentOutputAmplifierGain_Z5Set(gain);
  s.Z5.CurrOutAmplGain = gain;
  SetCurrentBooster_Z5Panel(booster);
  SetIRCompensation_Z5Panel(s.IRCompOn, s.IRCompensation);
  CurrentOffsetDac_Z5Set(Scale_Z5Scale.CurrentOffsetDac[index]);
  UpdateCoAmpOffsetDac_Z5Panel();
  UpdateWorkElectrOffsetDac_Z5Panel();
}

// The booster kind from the multiplexer's booster channel, unless the
// marker file names it.
void DetectBooster() {
  ZentoState& s = S();
  s.BoosterPresent = 0;
  // The multiplexer is switched to channel 14 and given 10 ms, unless it is already there. The
  // state's channel is restored after one sample.
  if (s.Z5.MuxChannel != 14) {
    MuxChannel_Z5Set(14);
    Wait_VornBoards(0.01);
  }
  const double mean = SampleMean_ADMeasure(s.MuxAdc);
  const double value = Scale_Z5Scale.MuxGain * (mean + Scale_Z5Scale.MuxOffset);
  MuxChannel_Z5Set(s.Z5.MuxChannel);
  // The scaled reading picks the booster kind. Example: 3.0 V gives 2, 4.5 V gives 1, and 6 V
  // leaves 0.
  if (value > 2.5 && value < 5.5) s.BoosterPresent = value < 4.0 ? 2 : 1;
  // A marker file value of 20 or 50 overrides the detection.
  const double marked = Number_TellTaleFile("ZentoBooster.On");
  if (marked == 20.0) s.BoosterPresent = 1;
  if (marked == 50.0) s.BoosterPresent = 2;
}

// Resets the whole Zento 50 part but keeps Kova6Board, then fills the channel fields from the
// version.
void DefaultState(ZentoState& s, uint8_t booster) {
  std::memcpy(s.StateID, "Z7STATE", 8);
  s.LittleEndian = IsLittleEndian();
  s.StateVersion = 900;
  s.CalibrationState = 0;
  s.EInitial = s.IInitial = s.OCP = s.IRCompensation = s.AnodicCharge = s.CathodicCharge = 0.0;
  s.CurrentBandwidth = s.VoltageBandwidth = s.StimFilterBandwidth = 200000.0;
  s.CurrentGain = 0.1;
  s.SpareFlag = s.Overload = false;
  s.TakeOverOnModeSwitch = true;
  s.AmplIndex = 0;
  s.CellMode = Standby;
  s.AmplMode = 0;
  s.ElectrodeMode = 0;
  s.IRCompOn = s.HasSecondAmpl = s.IsSecondAmpl = s.LastStimDacValid = s.BoosterActive = s.ManualStandby = false;
  s.LastStimDacValue = 0;
  s.BoosterPresent = booster;
  Zento50Part& z = s.Z5;
  const bool kova6 = z.Kova6Board;
  z = Zento50Part{};
  z.Kova6Board = kova6;
  z.ActiveBoard = 1;
  z.ControlBandwidth5 = 5;
  z.CurrentFilter = z.VoltageFilter5 = z.StimFilter5 = 4;
  z.MuxChannel = 9;
  z.CurrentRange5 = z.RangeIndex = 2;
  z.VoltageSubtractOn = z.CurrentSubtractOn = true;
  z.IRCompOffsetDac = 2047;
  VersionToStateFields_Z5Panel(s);
}

// Marker file value 20 gives 1 and 50 gives 2; any other value returns otherwise.
uint8_t MarkedBooster(uint8_t otherwise) {
  const double marked = Number_TellTaleFile("ZentoBooster.On");
  if (marked == 20.0) return 1;
  if (marked == 50.0) return 2;
  return otherwise;
}

void LoadOne() {
  ZentoState& s = S();
  // Replays the active amplifier's settings with remote off, and turns remote on and flushes the
  // cache at the end.
  SetActiveAmpl_Z5Panel(s.AmplIndex);
  Remote_Z5Set(false);
  EEPROMSelect_Z5Set(false);
  DetectBooster();
  AmplMode_Z5Set(s.AmplMode);
  CellModeAlgorithm(ActiveIndex(), s.CellMode);
  ApplyCurrentRange(s.Z5.CurrentRange5);
  SetControlBandwidth_Z5Panel(s.Z5.ControlBandwidth5);
  SetStimulusFilter_Z5Panel(s.Z5.StimFilter5);
  SetCurrentFilter_Z5Panel(s.Z5.CurrentFilter);
  SetVoltageFilter_Z5Panel(s.Z5.VoltageFilter5);
  SetElectrodeMode_Z5Panel(s.ElectrodeMode);
  SetVoltageOutputAmplifierGain_Z5Panel(s.Z5.VoltOutAmplGain);
  StimInScale_Z5Set(s.Z5.StimInScale);
  SetMuxChannel_Z5Panel(s.Z5.MuxChannel);
  SetModelCell_Z5Panel(s.Z5.ModelCell);
  SetRefToGround_Z5Panel(s.Z5.RefToGround);
  SetMuxX100_Z5Panel(s.Z5.MuxX100);
  SetMuxOutPath_Z5Panel(s.Z5.MuxOutPath);
  SetTestDacPath_Z5Panel(s.Z5.TestDacPath);
  SetClampGain_Z5Panel(s.Z5.ClampGain);
  SetStimToCE_Z5Panel(s.Z5.StimToCE);
  SetRefToWE_Z5Panel(s.Z5.RefToWE);
  VoltageSubtractOn_Z5Set(s.Z5.VoltageSubtractOn);
  CurrentSubtractOn_Z5Set(s.Z5.CurrentSubtractOn);
  SetCurrentBooster_Z5Panel(s.BoosterActive);
  SetIRCompensation_Z5Panel(s.IRCompOn, s.IRCompensation);
  // Only the ring amplifier writes these scale DACs; the OCP offset uses its low byte.
  if (s.IsSecondAmpl) {
    CMR1Dac_Z5Set(Scale_Z5Scale.CMR1);
    CMR2Dac_Z5Set(Scale_Z5Scale.CMR2);
    MeasuredVoltageOffsetDac_Z5Set(Scale_Z5Scale.MeasuredVoltOffDac);
    OCP_Offset_Z5Set(Scale_Z5Scale.OCPOffsetDac & 0xFF);
  }
  UpdateInitDac_Z5Panel();
  UpdateStimDac_Z5Panel();
  UpdateSubtractionDac_Z5Panel();
  Remote_Z5Set(true);
  FlushCache_VornBoards();
}

}  // namespace

// ---- records of amplifier i ----

ZentoState& StateOf_Z5Panel(int32_t i) { return i == ActiveIndex() ? S() : States_ZentoTypes[i == 1 ? 1 : 0]; }

// The active amplifier's index returns the live scale; any other index other than 1 maps to slot
// 0.
Z5ScaleRecord& ScaleOf_Z5Panel(int32_t i) { return i == ActiveIndex() ? Scale_Z5Scale : Scales_Z5Scale[i == 1 ? 1 : 0]; }

// ---- conversion tables ----

double RealFeedback_Z5Panel(int32_t feedback) {
  // Feedback index 0 to 2 maps to 50, 5000 or 500000; any other index gives 1.
  switch (feedback) {
    case 0: return 50.0;
    case 1: return 5000.0;
    case 2: return 500000.0;
    default: return 1.0;
  }
}

double CurrOutAmplGainToFactor_Z5Panel(int32_t gain) {
  // Output gain index 0 to 3 maps to 1, 5, 50 or 500; any other index gives 0.
  switch (gain) {
    case 0: return 1.0;
    case 1: return 5.0;
    case 2: return 50.0;
    case 3: return 500.0;
    default: return 0.0;
  }
}

double VoltOutAmplGainToFactor_Z5Panel(int32_t gain) {
  switch (gain) {
    case 1: return 0.2;
    case 2: return 0.02;
    case 3: return 0.002;
    default: return 1.0;
  }
}

double StimInScaleToFactor_Z5Panel(int32_t scale) {
  switch (scale) {
    case 1: return 5.0;
    case 2: return 50.0;
    case 3: return 500.0;
    default: return 1.0;
  }
}

double ModelCellToOhm_Z5Panel(int32_t cell) {
  switch (cell) {
    case 1: return 100.0;
    case 2: return 10000.0;
    case 3: return 1000000.0;
    default: return 0.0;
  }
}

double FilterToBandwidth_Z5Panel(int32_t index) {
  // Index 0 to 6 maps to the table; any other index gives 500000.
  static const double bandwidths[7] = {20.0, 600.0, 2000.0, 6000.0, 20000.0, 60000.0, 200000.0};
  return index >= 0 && index < 7 ? bandwidths[index] : 500000.0;
}

void CurrentRangeToFactors_Z5Panel(int32_t& range, uint8_t& feedback, uint8_t& gain) {
  static const uint8_t table[12][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 1}, {0, 2}, {1, 0},
                                       {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}, {2, 3}};
  // range is in and out: a value outside 0 to 11 is replaced by 1. Ranges 0 to 2 share feedback 0
  // and gain 0.
  if (range < 0 || range > 11) range = 1;
  feedback = table[range][0];
  gain = table[range][1];
}

double RealCurrentGain_Z5Panel(int32_t range) {
  // Example: range 11 gives 500000 x 500 = 2.5e8, and range 3 gives 50 x 5 = 250.
  if (range == 12) return 0.5;
  if (range == 13) return 0.2;
  uint8_t feedback = 0, gain = 0;
  CurrentRangeToFactors_Z5Panel(range, feedback, gain);
  return RealFeedback_Z5Panel(feedback) * CurrOutAmplGainToFactor_Z5Panel(gain);
}

// ---- capabilities ----

int32_t MinCurrentRange_Z5Panel(char) { return 11; }
// Both range limits ignore the version letter.
int32_t MaxCurrentRange_Z5Panel(char) { return 2; }
bool Has90V_Z5Panel() { return false; }

double MaxOutput_Z5Panel() {
  // In AmplMode 1, the output limit in volts is divided by the current gain, and a zero gain gives
  // 0.
  if (S().AmplMode == 1) return S().CurrentGain != 0.0 ? MaxOutVolts_BrioBase / S().CurrentGain : 0.0;
  return MaxOutVolts_BrioBase;
}

bool Kova6_is_Present_Z5Panel() { return S().Z5.Kova6Board; }
bool Kova6_is_Active_Z5Panel() { return Kova6_is_Active_State_Z5Panel(S()); }
// The Kova 6 counts as active only on a Kova board while the record is the second amplifier's.
bool Kova6_is_Active_State_Z5Panel(const ZentoState& state) { return state.IsSecondAmpl && state.Z5.Kova6Board; }

// ---- versions ----

bool KnownVersion_Z5Panel(char letter) {
  // Separators and the terminator are rejected, and the scan stops at the first zero or after 80
  // characters.
  if (letter == ',' || letter == ' ' || letter == 0) return false;
  for (int32_t i = 0; i < 80 && KnownVersions_Z5Panel[i] != 0; ++i)
    if (KnownVersions_Z5Panel[i] == letter) return true;
  return false;
}

void VersionToName_Z5Panel(char letter, StringRef name) {
  switch (letter) {
    case 'A': Assign_Strings(name, "Zento51_USB"); break;
    case 'B': Assign_Strings(name, "Zento52_USB"); break;
    case 'C': Assign_Strings(name, "Zento58_USB"); break;
    default: Assign_Strings(name, "Zento50_USB"); break;
  }
}

void VersionToStateFields_Z5Panel(ZentoState& state) {
  // Applies only to AmplKind 7. Letter B gives two amplifiers without a Kova 6, and C gives two
  // with it. The ADC and DAC channels depend on AmplIndex.
  if (state.AmplKind != 7) return;
  state.HasSecondAmpl = false;
  state.Z5.Options = 0;
  if (state.VersionLetter == 'B') {
    state.HasSecondAmpl = true;
    state.Z5.Kova6Board = false;
  } else if (state.VersionLetter == 'C') {
    state.HasSecondAmpl = true;
    state.Z5.Kova6Board = true;
  }
  if (state.AmplIndex == 1) {
    state.CurrentAdc = 4;
    state.VoltageAdc = 3;
    state.StimDac = 2;
  } else {
    state.CurrentAdc = 6;
    state.VoltageAdc = 5;
    state.StimDac = 3;
  }
  state.TestDac = 10;
  state.MuxAdc = 7;
  state.RegisterPort = 9;
  state.EEPROMPort = 17;
  state.StatusInput = 1;
}

void AssignVersion_Z5Panel(char letter) {
  // The letter, serial number, kind and board type go to the live record and both slots. Only the
  // disk slot takes the booster fields, and the ring's are cleared.
  ZentoState& s = S();
  s.VersionLetter = letter;
  VersionToStateFields_Z5Panel(s);
  States_ZentoTypes[0].AmplIndex = 0;
  States_ZentoTypes[1].AmplIndex = 1;
  for (ZentoState& c : States_ZentoTypes) {
    c.VersionLetter = s.VersionLetter;
    std::memcpy(c.SerialNumber, s.SerialNumber, sizeof c.SerialNumber);
    c.AmplKind = s.AmplKind;
    c.BoardType = s.BoardType;
  }
  States_ZentoTypes[0].BoosterPresent = s.BoosterPresent;
  States_ZentoTypes[0].BoosterActive = s.BoosterActive;
  States_ZentoTypes[1].BoosterPresent = 0;
  States_ZentoTypes[1].BoosterActive = false;
  VersionToStateFields_Z5Panel(States_ZentoTypes[0]);
  VersionToStateFields_Z5Panel(States_ZentoTypes[1]);
  Scale_Z5Scale.VersionLetter = letter;
  Scales_Z5Scale[0].VersionLetter = Scales_Z5Scale[1].VersionLetter = letter;
}

// ---- boards and amplifiers ----

uint8_t AmplifierToBoard_Z5Panel(int32_t index) { return index == 1 ? 2 : 1; }

void SetActiveBoard_Z5Panel(uint8_t board) {
  // The multiplexer ADC is disabled on both boards first, so at most the chosen board has it
  // enabled afterwards. With a Kova 6, board 2 selects board 0 and activates the Zento 58 board
  // instead.
  for (uint8_t b = 1; b <= 2; ++b) {
    ActiveBoard_Z5Set(b);
    EnableMuxAdc_Z5Set(false);
  }
  if (board == 1) {
    if (Kova6_is_Present_Z5Panel()) InactivateBoard_Z5Set_58();
    ActiveBoard_Z5Set(1);
    EnableMuxAdc_Z5Set(true);
  } else if (board == 2) {
    if (Kova6_is_Present_Z5Panel()) {
      ActiveBoard_Z5Set(0);
      ActivateBoard_Z5Set_58();
    } else {
      ActiveBoard_Z5Set(2);
      EnableMuxAdc_Z5Set(true);
    }
  }
  S().Z5.ActiveBoard = board;
}

void SetActiveAmpl_Z5Panel(int32_t index) {
  ZentoState& s = S();
  // Without a second amplifier the index folds to 0, and only the board is selected.
  const int32_t i = s.HasSecondAmpl && index == 1 ? 1 : 0;
  SetActiveBoard_Z5Panel(AmplifierToBoard_Z5Panel(i));
  if (!s.HasSecondAmpl) return;
  // ActiveIndex still reads the outgoing record here, so p is the slot it is saved into before
  // slot i is loaded.
  const int32_t p = ActiveIndex();
  s.ManualStandby = false;
  States_ZentoTypes[p] = s;
  SyncState_ZentoTypes(0, 0);
  SyncState_ZentoTypes(1, 1);
  States_ZentoTypes[0].Z5.ActiveBoard = States_ZentoTypes[1].Z5.ActiveBoard = s.Z5.ActiveBoard;
  s = States_ZentoTypes[i];
  VersionToStateFields_Z5Panel(s);
  Scales_Z5Scale[p] = Scale_Z5Scale;
  Scale_Z5Scale = Scales_Z5Scale[i];
}

// While the ring is active the disk lives in slot 0, and otherwise in the live record; the ring
// pointer mirrors this.
ZentoState* GetDiskStatePtr_Z5Panel() { return ActiveIndex() == 1 ? &States_ZentoTypes[0] : &S(); }

ZentoState* GetRingStatePtr_Z5Panel() { return ActiveIndex() == 1 ? &S() : &States_ZentoTypes[1]; }

// ---- cell and mode ----

bool SetCellMode_Z5Panel(uint8_t mode) {
  bool result = true;
  // Before any mode other than standby, the status word from the EEPROM port is read. Manual
  // standby then forces Standby and returns FALSE.
  if (mode != Standby) {
    GetStatus_Z5Panel(ReadDigital_Brio(S().EEPROMPort));
    if (S().ManualStandby) {
      mode = Standby;
      result = false;
    }
  }
  CellModeAlgorithm(ActiveIndex(), mode);
  return result;
}

bool SetCellModes_Z5Panel(uint8_t mode) {
  // Both slots take the mode, except the ring slot on a Kova board.
  States_ZentoTypes[0].CellMode = mode;
  if (!S().Z5.Kova6Board) States_ZentoTypes[1].CellMode = mode;
  return SetCellMode_Z5Panel(mode);
}

void SetAmplMode_Z5Panel(uint8_t mode) {
  ZentoState& s = S();
  // With take-over on, the measured voltage becomes EInitial when switching to mode 0, and the
  // measured current becomes IInitial otherwise.
  if (s.TakeOverOnModeSwitch) {
    double current = 0.0, voltage = 0.0;
    Sample2Means_ADMeasure(s.CurrentAdc, s.VoltageAdc, current, voltage);
    // Read as the ADC channels read: volts x factor + offset, the offset adding
    // back the dc value the amplifier takes off its monitor.
    double factor = 0.0, offset = 0.0;
    if (mode == 0) {
      GetVoltageReadScale_Z5Panel(ActiveIndex(), factor, offset);
      s.EInitial = voltage * factor + offset;
    } else {
      GetCurrentReadScale_Z5Panel(ActiveIndex(), factor, offset);
      s.IInitial = current * factor + offset;
    }
  }
  AmplMode_Z5Set(mode);
  s.AmplMode = mode;
  OCP_GalMode_Z5Set(mode == 1);
  States_ZentoTypes[ActiveIndex()].AmplMode = mode;
  // Each mode restores the stimulus scale it last used, then the voltage output gain and both
  // subtractions are reset.
  SetStimInScale_Z5Panel(mode == 1 ? s.Z5.GalStimInScale : s.Z5.PotStimInScale);
  SetVoltageOutputAmplifierGain_Z5Panel(0);
  SetVoltageSubtractOn_Z5Panel(true);
  SetCurrentSubtractOn_Z5Panel(true);
  UpdateCoAmpOffsetDac_Z5Panel();
  UpdateInitDac_Z5Panel();
  UpdateStimDac_Z5Panel();
  UpdateSubtractionDac_Z5Panel();
}

void GetStatus_Z5Panel(uint16_t word) {
  ZentoState& s = S();
  // Bit 0x100 is the disk overload. The ring overload comes from bit 0x200 with two boards and
  // from the Kova 6 clipping otherwise. Bit 0x400 sets manual standby.
  States_ZentoTypes[0].Overload = (word & 0x100) != 0;
  bool ring = false;
  if (s.HasSecondAmpl && !s.Z5.Kova6Board)
    ring = (word & 0x200) != 0;
  else if (s.Z5.Kova6Board)
    ring = Clipping_Z5Set_58();
  States_ZentoTypes[1].Overload = ring;
  s.Overload = States_ZentoTypes[ActiveIndex()].Overload;
  s.ManualStandby = (word & 0x400) != 0;
}

// ---- settings ----

void SetCurrentRange_Z5Panel(int32_t range) {
  // Also refreshes the subtraction DAC and the corrections, which ApplyCurrentRange leaves to its
  // caller.
  ApplyCurrentRange(range);
  UpdateSubtractionDac_Z5Panel();
  UpdateSoftwareCorrections_Z5Panel();
}

void SetControlBandwidth_Z5Panel(uint8_t index) {
  BothAmplifiers(ControlBandwidth_Z5Set, index, [index](ZentoState& s) { s.Z5.ControlBandwidth5 = index; });
}

void SetStimulusFilter_Z5Panel(uint8_t index) {
  BothAmplifiers(StimulusFilter_Z5Set, index, [index](ZentoState& s) {
    s.Z5.StimFilter5 = index;
    s.StimFilterBandwidth = FilterToBandwidth_Z5Panel(index);
  });
}

void SetCurrentFilter_Z5Panel(uint8_t index) {
  BothAmplifiers(CurrentFilter_Z5Set, index, [index](ZentoState& s) {
    s.Z5.CurrentFilter = index;
    s.CurrentBandwidth = FilterToBandwidth_Z5Panel(index);
  });
}

void SetVoltageFilter_Z5Panel(uint8_t index) {
  BothAmplifiers(VoltageFilter_Z5Set, index, [index](ZentoState& s) {
    s.Z5.VoltageFilter5 = index;
    s.VoltageBandwidth = FilterToBandwidth_Z5Panel(index);
  });
}

void SetElectrodeMode_Z5Panel(uint8_t mode) {
  // The ring amplifier never takes an electrode mode: the stored value becomes 0 and the register
  // is left unchanged.
  if (S().IsSecondAmpl) {
    S().ElectrodeMode = 0;
    return;
  }
  ElectrodeMode_Z5Set(mode);
  S().ElectrodeMode = mode;
}

void SetCurrentOutputAmplifierGain_Z5Panel(uint8_t gain) {
  if (Took(CurrentOutputAmplifierGain_Z5Set, gain)) S().Z5.CurrOutAmplGain = gain;
}

void SetVoltageOutputAmplifierGain_Z5Panel(uint8_t gain) {
  if (!Took(VoltageOutputAmplifierGain_Z5Set, gain)) return;
  // The voltage offset DAC follows the gain through its low two bits.
  VoltageOffsetDac_Z5Set(Scale_Z5Scale.VoltageOffsetDac[gain & 3]);
  S().Z5.VoltOutAmplGain = gain;
  UpdateSoftwareCorrections_Z5Panel();
}

void SetStimInScale_Z5Panel(uint8_t scale) {
  ZentoState& s = S();
  if (!Took(StimInScale_Z5Set, scale)) return;
  s.Z5.StimInScale = scale;
  // The scale is remembered per amplifier mode so SetAmplMode can restore it.
  if (s.AmplMode == 1)
    s.Z5.GalStimInScale = scale;
  else
    s.Z5.PotStimInScale = scale;
  UpdateSoftwareCorrections_Z5Panel();
  UpdateInitDac_Z5Panel();
  UpdateStimDac_Z5Panel();
}

void SetMuxChannel_Z5Panel(uint8_t channel) {
  MuxChannel_Z5Set(channel);
  // Only the low 4 bits of the channel are stored.
  S().Z5.MuxChannel = channel & 15;
}

void SetModelCell_Z5Panel(uint8_t cell) {
  if (Took(ModelCell_Z5Set, cell)) S().Z5.ModelCell = cell;
}

void SetRefToGround_Z5Panel(bool on) {
  if (S().IsSecondAmpl) {
    S().Z5.RefToGround = false;
    return;
  }
  RefToGround_Z5Set(on);
  S().Z5.RefToGround = on;
}

void SetMuxX100_Z5Panel(bool on) {
  MuxX100_Z5Set(on);
  S().Z5.MuxX100 = on;
}

void SetStimToCE_Z5Panel(bool on) {
  if (S().IsSecondAmpl) {
    S().Z5.StimToCE = false;
    return;
  }
  StimToCE_Z5Set(on);
  S().Z5.StimToCE = on;
}

void SetRefToWE_Z5Panel(bool on) {
  if (S().IsSecondAmpl) {
    S().Z5.RefToWE = false;
    return;
  }
  RefToWE_Z5Set(on);
  S().Z5.RefToWE = on;
}

void SetMuxOutPath_Z5Panel(uint8_t path) {
  if (Took(MuxOutPath_Z5Set, path)) S().Z5.MuxOutPath = path;
}

void SetTestDacPath_Z5Panel(uint8_t path) {
  if (Took(TestDacPath_Z5Set, path)) S().Z5.TestDacPath = path;
}

void SetRemote_Z5Panel(bool on) {
  Remote_Z5Set(on);
  S().Remote = on;
}

void SetCurrentBooster_Z5Panel(bool on) {
  ZentoState& s = S();
  if (s.IsSecondAmpl) {
    s.BoosterActive = false;
    return;
  }
  // Without a detected booster, the booster is always switched off.
  if (s.BoosterPresent == 0) on = false;
  BoosterActive_Z5Set(on);
  s.BoosterActive = on;
}

void SetVoltageSubtractOn_Z5Panel(bool on) {
  VoltageSubtractOn_Z5Set(on);
  S().Z5.VoltageSubtractOn = on;
  UpdateSubtractionDac_Z5Panel();
}

void SetCurrentSubtractOn_Z5Panel(bool on) {
  CurrentSubtractOn_Z5Set(on);
  S().Z5.CurrentSubtractOn = on;
  UpdateSubtractionDac_Z5Panel();
}

// Empty; the calls to it change nothing.
void UpdateSoftwareCorrections_Z5Panel() {}

// ---- default, loading and lifecycle ----

void GetDefaultState_Z5Panel() {
  ZentoState& s = S();
  // With the Kova 6 active, only the disk slot gets defaults and the live ring record is kept.
  // Otherwise the live record gets defaults, and on non-Kova boards both slots copy it, with slot
  // 1 marked as the second amplifier.
  if (Kova6_is_Active_Z5Panel()) {
    DefaultState(States_ZentoTypes[0], MarkedBooster(s.BoosterPresent));
    return;
  }
  DefaultState(s, MarkedBooster(0));
  if (!s.Z5.Kova6Board) {
    States_ZentoTypes[0] = States_ZentoTypes[1] = s;
    States_ZentoTypes[1].IsSecondAmpl = true;
  }
}

void LoadTheState_Z5Panel() {
  ZentoState& s = S();
  const int32_t a = ActiveIndex();
  SetDac_Brio(s.TestDac, 0);
  // On a Kova board only the disk is replayed, switching to it and back if needed; otherwise both
  // amplifiers are replayed.
  if (s.Z5.Kova6Board) {
    if (a != 0) SetActiveAmpl_Z5Panel(0);
    LoadOne();
    if (a != 0) SetActiveAmpl_Z5Panel(a);
    return;
  }
  LoadOne();
  if (s.HasSecondAmpl) {
    SetActiveAmpl_Z5Panel(1 - a);
    LoadOne();
    SetActiveAmpl_Z5Panel(a);
  }
}

void InitState_Z5Panel() {
  ZentoState& s = S();
  // Starts as a single-amplifier Zento 51 and copies its defaults into both slots.
  s.Z5 = Zento50Part{};
  Assign_Strings(s.AmplName, "Zento51_USB");
  s.VersionLetter = 'A';
  s.AmplKind = 7;
  s.BoardType = 3;
  s.AmplIndex = 0;
  s.HasSecondAmpl = false;
  s.Remote = false;
  s.Z5.Options = 0;
  s.Z5.Kova6Board = false;
  GetDefaultState_Z5Panel();
  States_ZentoTypes[0] = States_ZentoTypes[1] = s;
  Initialized_Z5Panel = true;
}

void Shutdown_Z5Panel() {
  // With the hardware up, the defaults are loaded into the hardware before the interface shuts
  // down. The live record is then restored, so the session's settings stay in memory.
  if (S().AmplKind == 7 && Status_Brio() != 0) {
    ForceHalt_Brio();
    Remote_Z5Set(false);
    const ZentoState kept = S();
    GetDefaultState_Z5Panel();
    LoadTheState_Z5Panel();
    Shutdown_Brio();
    S() = kept;
  }
  Initialized_Z5Panel = false;
}

void InitAllModules_Z5Panel() {
  Initialized_Z5Panel = false;
  // The version list and the state come first, then the register modules and the scale, with the
  // measurement hook last.
  Assign_Strings(KnownVersions_Z5Panel, "A,B,C");
  InitState_Z5Panel();
  InitModule_Z5Set();
  InitModule_Z5Set_51();
  InitModule_Z5Set_58();
  InitModule_Z5Set_52();
  InitModule_Z5Scale();
  Hook_InitModule_Z5Measure();
}
