/*
 * Keeps the front-panel record State_K5Types in step with the hardware. Derived values are
 * computed from the record's settings. FillAdcAndDac_K5Panel turns the board version, active board
 * and rack into ADC, DAC and port numbers, and CopyK5BaseFields_K5Panel decodes the K5Base globals
 * and hardware bits. Board switches go through the latch and ActivateBoard_K5Select, clipping is
 * read per board, and LoadState replays every field through the setters. QTestDac and QMuxAdc
 * track the routing of the shared channels, so routing is toggled in hardware only when it
 * changes.
 */
#include "patchclamp/K5Panel.h"

#include <cstring>

#include "daq/Brio.h"
#include "daq/Tavi44Interface.h"
#include "daq/VornBoards.h"
#include "patchclamp/K5AD.h"
#include "patchclamp/K5Auto.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5Error.h"
#include "patchclamp/K5Scale.h"
#include "patchclamp/K5Select.h"
#include "patchclamp/K5Selector.h"
#include "patchclamp/K5Set.h"
#include "runtime/Strings.h"

// ---- state record, derived values, channel assignment ----

double GetCurrentGain_K5Panel(int32_t range, int32_t gain)
{
  // The result is the range's calibrated gain times factors[gain]. Example: gain 3 multiplies
  // RangeGain by 10. Out-of-range input sets error 25 and gives 0.
  static const double factors[6] = {1, 2, 4, 10, 20, 40};
  if (gain < 0 || gain > 5 || range < 0 || range > 2) {
    Error_K5Error = 25;
    return 0.0;
  }
  return Scale_K5Scale.Range[range].RangeGain * factors[gain];
}

double GetF1Bandwidth(int32_t filter1)
{
  switch (filter1) {
    case 0: return 100000.0;
    case 1: return 30000.0;
    case 2: return 10000.0;
    // Filter 3 means 15 Hz only on boards with reference gain trim; elsewhere it means 30 kHz. Any
    // other value sets error 25.
    case 3: return HasRefGainTrim_K5Panel() ? 15.0 : 30000.0;
    default: Error_K5Error = 25; return 100000.0;
  }
}

double GetStimFilterHz(bool on) { return on ? 10000.0 : 100000.0; }

double GetRsTau(bool rsOn, bool rsSlow, int32_t filter1)
{
  // Rs off gives 0 and slow Rs gives 100 us whatever the filter. Filter 3 and unknown filters fall
  // to 2 us.
  if (!rsOn) return 0.0;
  if (rsSlow) return 1e-4;
  switch (filter1) {
    case 0: return 1e-6;
    case 1: return 5e-6;
    case 2: return 1e-5;
    default: return 2e-6;
  }
}

double Get_StimDacScale()
{
  // With an open interface the scale is the inverse of the calibrated stimulus gain, falling back
  // to 10 when that gain is 0. With a closed interface it is 2 with the doubled reference and 10
  // otherwise.
  if (Status_Brio() != 0) return Scale_K5Scale.StimDacGain != 0 ? 1.0 / Scale_K5Scale.StimDacGain : 10.0;
  return State_K5Types.VrefX2 ? 2.0 : 10.0;
}

double Get_VrefX2_Factor_K5Panel(bool on) { return on ? 5.0 : 1.0; }

// Reads the letter from the record, not from the K5Base global.
bool HasRefGainTrim_K5Panel() { return State_K5Types.BoardVersion == 'Y'; }

// Pure computation from the record's range, gain, filter and Rs fields; no hardware is touched.
void FillDerivedFields_K5Panel(K5State& s)
{
  Assign_Strings(s.StateVersion, "Kova_v9");
  s.CurrentGain = GetCurrentGain_K5Panel(s.CurrentRange, s.Gain);
  s.F1Bandwidth = GetF1Bandwidth(s.Filter1);
  s.StimFilterFrequency = GetStimFilterHz(s.StimFilter);
  s.RsTau = GetRsTau(s.RsOn, s.RsSlow, s.Filter1);
}

void InitializeState_K5Panel(K5State& s, uint8_t board, uint8_t eepromKind, uint8_t selector, bool vrefX2,
                             bool cfastHigh, bool refGainTrimOn)
{
  // Every field not set below stays zero or false.
  std::memset(&s, 0, sizeof s);
  s.ImonBandwidth = 2300.0;
  s.F2Frequency = 3000.0;
  s.VmonBandwidth = 100000.0;
  s.VmonFilter = 100000.0;
  s.CSlow = 1e-12;
  s.GSeries = 1e-6;
  s.VmonFactor = 0.1;
  s.CSlowAutoAmplitude = 0.005;
  s.CSlowAutoTimeout = 8.0;
  s.K5Boards = int16_t(K5Boards_K5Base);
  s.CSlowAutoCycles = 10;
  s.ImonAdc = 6;
  s.VmonAdc = 5;
  s.MuxAdc = 7;
  s.StimDac = 3;
  s.MaxDigBitOut = 7;
  s.EEPROMKind = eepromKind;
  s.HasCFastHigh = s.CFastHigh = cfastHigh;
  s.F2CalibKind = Scale_K5Scale.F2CalibKind;
  s.IsKova5N = IsKova5N_K5Base;
  s.ADBoard = ADBoard_K5Base;
  s.BoardVersion = BoardVersion_K5Base;
  s.ActiveBoard = board;
  s.Mode = 1;
  s.CurrentRange = 1;
  s.HasVmonAdc = true;
  s.VrefX2 = s.HasVrefX2 = vrefX2;
  s.SelectorPosition = selector;
  s.Gain = 1;
  s.Filter1 = 2;
  s.StimFilter = true;
  s.RsSlow = AmplKind_K5Base == 2;
  s.CCCFast = true;
  s.CCSpeed = 1;
  s.TestRange = 2;
  s.MuxChannel = 5;
  s.RefGainTrimDac = 2550;
  s.EEPROMPort = 17;
  s.CommandPort = 9;
  s.SelectorPort = 8;
  s.RefGainTrim = refGainTrimOn;
  // CSlowRange is still 0 from the memset here.
  s.VCCSlowRange = s.CSlowRange;
  s.StimDacScale = s.CCStimDacScale = Get_StimDacScale();
  // The doubled reference of this record decides the closed-interface scale.
  if (Status_Brio() == 0) s.StimDacScale = s.CCStimDacScale = vrefX2 ? 2.0 : 10.0;
  // Runs last because both fills read Filter1, Gain, BoardVersion and the other fields set above.
  FillDerivedFields_K5Panel(s);
  FillAdcAndDac_K5Panel(s);
}

void CopyK5BaseFields_K5Panel()
{
  K5State& s = State_K5Types;
  Assign_Strings(s.SerialNumber, SerialNumber_K5Base);
  Assign_Strings(s.CalibDate, Scale_K5Scale.CalibDate);
  s.BaseFieldsSet = true;
  s.IsKova5N = IsKova5N_K5Base;
  s.ADBoard = ADBoard_K5Base;
  s.K5Boards = int16_t(K5Boards_K5Base);
  s.BoardVersion = BoardVersion_K5Base;
  s.MaxDigBitOut = int16_t(MaxDigBitOut_K5Base);
  const uint16_t h = HardwareVersion_K5Base;
  // Example: h = 94 sets bits 1, 2, 3, 4 and 6, so HasFastCC, HasCCRange0 and HasVmonAdc are true
  // and HasCCRange1 is false.
  auto bit = [h](int32_t k) { return ((h >> k) & 1) != 0; };
  s.HasFastCC = bit(3);
  s.HasCCRange0 = bit(4);
  s.HasCCRange1 = bit(5);
  s.HasTrueCC = bit(8);
  s.HasVmonAdc = bit(6);
  s.HasLowGainCC = bit(7);
  s.HasVmonX100 = bit(9);
  s.HasCFastHigh = bit(12);
  s.HasBathSense = bit(10);
  s.HasF2Vmon = bit(11);
  s.HasVrefX2 = bit(14);
  switch (s.BoardVersion) {
    case 'H': case 'J': case 'L': case 'M': case 'N': case 'O': case 'Q': case 'R': case 'S': case 'T': case 'U':
    case 'Y': s.BoardFamily = 3; break;
    case 'I': case 'K': s.BoardFamily = 2; break;
    case 'E': case 'F': case 'G': s.BoardFamily = 1; break;
    // Letters not listed, such as A..D, P and Z, fall into family 0.
    default: s.BoardFamily = 0; break;
  }
}

void FillAdcAndDac_K5Panel(K5State& s)
{
  const char letter = s.BoardVersion;
  switch (letter) {
    case 'E': case 'F': case 'I': case 'J': case 'O': case 'S': case 'U': s.AmplKind = 3; break;
    case 'H': case 'N': case 'R': case 'T': case 'Y': s.AmplKind = 5; break;
    case 'G': case 'K': case 'L': case 'M': case 'Q': s.AmplKind = 4; break;
    default: s.AmplKind = 2; break;
  }
  // Board index local to its rack; the rack offsets are added at the end.
  const uint8_t board = GetBoardToSet_K5Panel(s.ActiveBoard);
  const bool secondRack = SecondRackBoards_K5Base > 0 && s.ActiveBoard >= FirstRackBoards_K5Base;
  const bool usb = IsUSBLetter_K5Base(letter);
  const bool kova5 = IsKova5Letter_K5Base(letter);
  // Defaults are reset on every call, so the result depends only on the record and the globals,
  // never on earlier fills.
  s.ImonAdc = 6, s.VmonAdc = 5, s.StimDac = 3;
  s.EEPROMPort = 17, s.CommandPort = 9, s.SelectorPort = 8;
  if (usb) {
    s.TestDac = 10;
    s.MuxAdc = MuxAdcMappedToAD7_K5Base ? 7 : 18;
  } else {
    s.TestDac = 0;
    s.MuxAdc = 7;
  }
  auto set = [&s](int16_t imon, int16_t vmon, int16_t stim) {
    s.ImonAdc = imon, s.VmonAdc = vmon, s.StimDac = stim;
  };
  // Only a real multi-board set takes per-board triples; under emulation the single-board branches
  // apply. On Kova5 board 3, and on any board above 3, the test DAC keeps its interface default.
  if (s.IsKova5N && !EmulateKova5N_K5Base) {
    if (kova5) {
      switch (board) {
        case 0: set(1, 0, 0), s.TestDac = 3; break;
        case 1: set(3, 2, 1), s.TestDac = 3; break;
        case 2: set(5, 4, 2), s.TestDac = 3; break;
        case 3: set(7, 0, 0); break;
        default: break;
      }
    } else {
      switch (board) {
        case 1: set(4, 3, 2); break;
        case 2: set(2, 1, 1); break;
        case 3: set(7, 0, 0); break;
        default: break;
      }
    }
  } else if (kova5) {
    set(6, 5, 3), s.TestDac = 2;
  } else {
    // On a single board, local 0 follows MapActiveBoard_K5Base. A mapped value of 0 or 3 and above
    // keeps 6, 5, 3.
    const uint8_t mapped = board == 0 ? MapActiveBoard_K5Base : board;
    if (mapped == 1) set(4, 3, 2);
    else if (mapped == 2) set(2, 1, 1);
  }
  // Example: a non-Kova5 multi-board set, second rack, local board 1 gives Imon 12, Vmon 11 and
  // Stim 6, with ports 20, 12 and 11.
  if (secondRack) {
    s.ImonAdc = int16_t(s.ImonAdc + 8);
    s.VmonAdc = int16_t(s.VmonAdc + 8);
    s.StimDac = int16_t(s.StimDac + 4);
    s.EEPROMPort = 20, s.CommandPort = 12, s.SelectorPort = 11;
    if (usb) {
      s.TestDac = 13;
      s.MuxAdc = MuxAdcMappedToAD7_K5Base ? int16_t(s.MuxAdc + 8) : 21;
    } else {
      s.TestDac = int16_t(s.TestDac + 4);
      s.MuxAdc = int16_t(s.MuxAdc + 8);
    }
  }
}

// ---- board selection, shared channels, clipping, state load ----

uint8_t GetBoardToSet_K5Panel(uint8_t b)
{
  // Example: with two first-rack boards and a second rack present, global board 3 is local board
  // 1. Without a second rack the index is unchanged.
  if (SecondRackBoards_K5Base > 0 && b >= FirstRackBoards_K5Base) return uint8_t(b - FirstRackBoards_K5Base);
  return b;
}

int32_t GetActiveK5Boards_K5Panel()
{
  return IsSecondRack_K5Base ? SecondRackBoards_K5Base : FirstRackBoards_K5Base;
}

bool IsZededi_K5Panel()
{
  return EmulateZededi_K5Base || (IsSecondRack_K5Base ? ZedediRack2_K5Base : ZedediRack1_K5Base);
}

namespace {

// Local 0 stands for the mapped board; other indices pass through unchanged.
uint8_t MappedLatch(uint8_t r) { return r == 0 ? MapActiveBoard_K5Base : r; }

// Passed to ActivateBoard_K5Select for a board without records. It sets defaults for the scale,
// panel state, board state and auto temps, in that order.
void InitNewBoard()
{
  LoadDefaults_K5Scale();
  GetDefaultState_K5Panel();
  InitBoardState_K5Base();
  InitTempState_K5Auto();
}

}  // namespace

void StartClippingSkipCount_K5Panel(uint8_t b)
{
  // Only a real change of board with no active-board mapping arms the skip counter that
  // ReadClipping_K5Panel counts down.
  if (b != ActiveBoard_K5Base && MapActiveBoard_K5Base == 0) {
    BoardLatchSwitched_K5Base = ClippingSkipCount_K5Base;
    ActiveBoard_K5Base = b;
  }
}

void SetK5BoardLatch_K5Panel(uint8_t b)
{
  StartClippingSkipCount_K5Panel(b);
  // The cache is flushed before the latch moves, so pending writes still reach the old board.
  FlushCache_VornBoards();
  uint8_t r;
  if (b != 8) {
    r = GetBoardToSet_K5Panel(b);
    // A local index below the global index means the board lies in the second rack. Board 8
    // bypasses both the rack split and the mapping.
    IsSecondRack_K5Base = r < b;
    if (EmulateKova5N_K5Base) r = 0;
  } else {
    IsSecondRack_K5Base = false;
    r = 8;
  }
  K5BoardLatch_K5Set(r == 8 ? 8 : MappedLatch(r));
}

void SetK5Board_K5Panel(uint8_t b)
{
  if (b == 8) {
    SetK5BoardLatch_K5Panel(8);
    return;
  }
  // Indices at or beyond the board count are ignored silently.
  if (b >= K5Boards_K5Base) return;
  if (b != State_K5Types.ActiveBoard) {
    // The shared test DAC and multiplexer ADC are released from the old board before switching.
    SetQTestDac_K5Panel(false);
    SetQMuxAdc_K5Panel(false);
  }
  SetK5BoardLatch_K5Panel(b);
  // The active rack's stored serial replaces the current serial only when it is not empty.
  const char* serial = IsSecondRack_K5Base ? SerialNumber2_K5Base : SerialNumber1_K5Base;
  if (serial[0] != 0) Assign_Strings(SerialNumber_K5Base, ConstStringRef(serial, 15));
  if (!ActivateBoard_K5Select(b, InitNewBoard)) {
    // The old board's records could not be kept: it stays the active board.
    SetK5BoardLatch_K5Panel(State_K5Types.ActiveBoard);
    return;
  }
  SetK5BoardLatch_K5Panel(b);
  if (Status_Brio() != 0) State_K5Types.IsZededi = IsZededi_K5Panel();
  // The multiplexer ADC is mapped only when the rack is not Zededi.
  MapMuxAdc_K5Panel(!IsZededi_K5Panel());
  if (EmulateKova5N_K5Base) LoadStateWithoutBoard_K5Panel();
}

void MapMuxAdc_K5Panel(bool on)
{
  // Mapping applies only to AmplKind 5. A second rack also maps channel 15, and -1 removes the
  // mapping. The channels are then refilled because MuxAdc depends on this flag.
  MuxAdcMappedToAD7_K5Base = AmplKind_K5Base == 5 && on;
  if (!MuxAdcMappedToAD7_K5Base)
    MapMuxAdc_Tavi44Interface(-1, -1);
  else if (SecondRackBoards_K5Base > 0)
    MapMuxAdc_Tavi44Interface(7, 15);
  else
    MapMuxAdc_Tavi44Interface(7, -1);
  FillAdcAndDac_K5Panel(State_K5Types);
}

void SetTestDacOut_K5Panel(bool on)
{
  TestDacOut_K5Set(on);
  // QTestDac records that the test DAC output is off, the inverse of `on`.
  State_K5Types.QTestDac = !on;
}

void SetQTestDac_K5Panel(bool on)
{
  // The hardware is toggled only when the tracked state differs.
  if (State_K5Types.QTestDac != on) SetTestDacOut_K5Panel(!on);
}

void SetQMuxAdc_K5Panel(bool on)
{
  // On boards that are not Zededi this does nothing and QMuxAdc keeps its value.
  if (State_K5Types.IsZededi && State_K5Types.QMuxAdc != on) {
    QMuxAdc_K5Set(on);
    State_K5Types.QMuxAdc = on;
  }
}

void Flush_K5Panel()
{
  SetQTestDac_K5Panel(false);
  SetQMuxAdc_K5Panel(false);
  FlushCache_VornBoards();
}

uint16_t ReadClipping_K5Panel()
{
  // Read-and-clear always runs, so bits gathered during the skip count are thrown away while the
  // previous set is returned.
  const uint32_t bits = ReadClippingAndClear_Brio();
  if (BoardLatchSwitched_K5Base >= 1) {
    --BoardLatchSwitched_K5Base;
    return ClippingSet_K5Base;
  }
  ClippingSet_K5Base = 0;
  const uint8_t kind = GetBoardType_Brio();
  // Board types other than 2 and 3 report one bit, which is credited to the active board alone.
  if (kind != 2 && kind != 3) {
    const bool clips = (bits & 1) != 0;
    if (clips) ClippingSet_K5Base = uint16_t(1u << State_K5Types.ActiveBoard);
    State_K5Types.Clipping = clips;
    return ClippingSet_K5Base;
  }
  for (int32_t b = 0; b < 8 && b < K5Boards_K5Base; ++b) {
    K5State* state = GetStateAdr_K5Select(uint8_t(b));
    if (state == nullptr) continue;
    const bool second = SecondRackBoards_K5Base > 0 && b >= FirstRackBoards_K5Base;
    const uint8_t r = GetBoardToSet_K5Panel(uint8_t(b));
    int32_t bit;
    if (kind == 2) {
      const uint8_t m = MappedLatch(r);
      // Example for type 2: first rack, local 1, mapping 0 gives m = 1 and bit 2; the same board
      // in the second rack gives bit 6. Type 3 uses the mapped latch in the first rack and local +
      // 4 in the second.
      bit = m == 1 ? 2 : m == 2 ? 3 : m == 3 ? 1 : 0;
      if (second) bit += 4;
    } else {
      bit = second ? r + 4 : MappedLatch(r);
    }
    const bool clips = ((bits >> bit) & 1) != 0;
    // The returned mask is indexed by global board number, and boards without a state record are
    // skipped.
    if (clips) ClippingSet_K5Base = uint16_t(ClippingSet_K5Base | (1u << b));
    state->Clipping = clips;
  }
  return ClippingSet_K5Base;
}

bool IsClipping_K5Panel()
{
  ReadClipping_K5Panel();
  return State_K5Types.Clipping;
}

void SetSelector_K5Panel(uint8_t p)
{
  const uint8_t mux = State_K5Types.MuxChannel;
  bool changed;
  // Position 0 or one above the maximum clears the selector: the hardware is set to position 1
  // only if a position was active, and the record stores 0.
  if (p == 0 || p > MaxSelectors_K5Base) {
    changed = State_K5Types.SelectorPosition != 0;
    if (changed) SetSelector_K5Selector(1);
    p = 0;
  } else {
    changed = p != State_K5Types.SelectorPosition;
  }
  // If the selector refuses the position, the record stays unchanged.
  if (p != 0 && !SetSelector_K5Selector(p)) return;
  State_K5Types.SelectorPosition = p;
  if (changed) {
    FillAdcAndDac_K5Panel(State_K5Types);
    LoadStateWithoutBoard_K5Panel();
    // The multiplexer channel saved before the replay is set again afterwards.
    SetMux_K5Panel(mux);
  }
}

void GetDefaultState_K5Panel()
{
  K5State& s = State_K5Types;
  // The board, EEPROM kind, selector, reference, CFast range and trim flag survive the reset;
  // everything else returns to defaults.
  InitializeState_K5Panel(s, s.ActiveBoard, s.EEPROMKind, s.SelectorPosition, s.VrefX2, s.CFastHigh, s.RefGainTrim);
  BoardState_K5Base.VCFilter1 = s.Filter1;
  BoardState_K5Base.VCRsFraction = s.RsFraction;
  BoardState_K5Base.CCRsFraction = 0;
  BoardState_K5Base.DefaultStateFlag = false;
}

namespace {

void LoadState(bool setBoard)
{
  K5State& s = State_K5Types;
  // A record whose base fields were never copied counts as a first load. After the board is set,
  // it also frees the hardware and deselects both EEPROMs and the data path.
  const bool copied = !s.BaseFieldsSet;
  if (copied) CopyK5BaseFields_K5Panel();
  if (setBoard) SetK5Board_K5Panel(s.ActiveBoard);
  if (copied) {
    InitFree_K5Set();
    EEPROMSelect_K5Set(false);
    EEPROMDataPath_K5Set(false);
    ExtensionEEPROMSelect_K5Set(false);
  }
  SetSelector_K5Selector(s.SelectorPosition);
  SetTestDacOut_K5Panel(true);
  QMuxAdc_K5Set(true);
  s.QMuxAdc = true;
  s.F2CalibKind = Scale_K5Scale.F2CalibKind;

  // Each setter programs the hardware from its record field, in this fixed order.
  SetVrefX2_K5Panel(s.VrefX2);
  SetStimScale_K5Panel(s.StimScale);
  SetVHold_K5Panel(s.VHold);
  SetVpOffset_K5Panel(s.VpOffset);
  SetVLiquidJunction_K5Panel(s.VLiquidJunction);
  SetRange_K5Panel(s.CurrentRange);
  SetMode_K5Panel(s.Mode);
  SetGain_K5Panel(s.Gain);
  SetFilter1_K5Panel(s.Filter1);
  SetF2Source_K5Panel(s.F2Source);
  SetRsValue_K5Panel(s.RsValue);
  SetRsFraction_K5Panel(s.RsFraction);
  SetCFastHigh_K5Panel(s.CFastHigh);
  SetCFastTau_K5Panel(s.CFastTau);
  // Range 0 is reached by passing through range 2 first.
  if (s.CSlowRange == 0) {
    SetCSlowRange_K5Panel(2);
    SetCSlowRange_K5Panel(0);
  } else {
    SetCSlowRange_K5Panel(s.CSlowRange);
  }
  SetGLeak_K5Panel(s.GLeak);
  SetStimFilter_K5Panel(s.StimFilter);
  SetVmonX100_K5Panel(s.VmonX100);
  SetTestRange_K5Panel(s.TestRange);
  SetTestDacPath_K5Panel(s.TestDacPath);
  SetCCRange_K5Panel(s.CCRange, true);
  SetCCStimScale_K5Panel(s.CCStimScale);
  SetCCIHold_K5Panel(s.CCIHold);
  SetCCCFast_K5Panel(s.CCCFast);
  SetCCSpeed_K5Panel(s.CCSpeed);
  SetCCTrackHold_K5Panel(s.CCTrackHold);
  SetCCTrackTau_K5Panel(s.CCTrackTau);
  SetBathSense_K5Panel(s.BathSense);
  SetF2Response_K5Panel(s.F2Response);
  SetMux_K5Panel(s.MuxChannel);
  SetMuxGain_K5Panel(s.MuxGain);
  SetRefGainTrim_K5Panel(s.RefGainTrim, Scale_K5Scale.RefGainTrimDac);

  double correction = 0;
  // Fills the record's delay and filter time constants for its AD board.
  GetCorrections_K5AD(s.ADBoard, s.DacToAdcDelay, s.InputFilterTau, s.OutputFilterTau, correction);
  s.VCCSlowRange = s.CSlowRange;
}

}  // namespace

void LoadStateWithoutBoard_K5Panel() { LoadState(false); }

void LoadTheState_K5Panel()
{
  LoadState(true);
  // After the full replay the shared channels are released and the cache flushed.
  Flush_K5Panel();
}

void Reset_K5Panel()
{
  // A copy taken before the defaults supplies the holding, compensation, selector and reference
  // settings kept across a reset. CCGain is kept only outside tester mode.
  const K5State copy = State_K5Types;
  GetDefaultState_K5Panel();
  K5State& s = State_K5Types;
  s.VHold = copy.VHold;
  s.CCIHold = copy.CCIHold;
  s.VpOffset = copy.VpOffset;
  s.VLiquidJunction = copy.VLiquidJunction;
  s.CSlowStimByTestDac = copy.CSlowStimByTestDac;
  s.CSlow = copy.CSlow;
  s.GSeries = copy.GSeries;
  s.CCTrackHold = copy.CCTrackHold;
  s.CCSpeed = copy.CCSpeed;
  s.CSlowAutoKeep = copy.CSlowAutoKeep;
  s.CSlowAutoCycles = copy.CSlowAutoCycles;
  s.CSlowAutoAmplitude = copy.CSlowAutoAmplitude;
  s.CSlowAutoTimeout = copy.CSlowAutoTimeout;
  s.SelectorPosition = copy.SelectorPosition;
  s.CFastHigh = copy.CFastHigh;
  s.BathSense = copy.BathSense;
  s.VrefX2 = copy.VrefX2;
  if (!TesterMode_K5Base) s.CCGain = copy.CCGain;
  LoadTheState_K5Panel();
}

void InitModule_K5Panel()
{
  K5State& s = State_K5Types;
  // The zeroed record is given letter 'R' and AD board 3, so the channel assignment has a board
  // version to work from before any version is read.
  std::memset(&s, 0, sizeof s);
  s.AmplKind = 5;
  s.ActiveBoard = 0;
  s.ADBoard = 3;
  s.BoardVersion = 'R';
  s.EEPROMKind = 0;
  s.RefGainTrim = false;
  ClearSelector_K5Selector();
  FillAdcAndDac_K5Panel(s);
}
