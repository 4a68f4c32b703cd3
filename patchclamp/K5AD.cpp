/*
 * Passes each sample, stimulus and DAC call through to the Brio layer after setting the panel's
 * test-DAC and multiplexer-ADC routing flags, so the routing is in place before the converter
 * runs. Amplifier kinds map to a board type, version letter and rack remap flags. SetKovaType_K5AD
 * records these, reloads the timing corrections when they change and derives the digital bit
 * limits through SetInitParameters_K5AD. InitInterface_K5AD runs that step first, then opens the
 * interface and the optional Rell5 board. NewRange_K5SwitchRange plays a two-channel timed
 * stimulus of register words and test-DAC pulses, and saves and restores the test-DAC path,
 * multiplexer channel and routing flags around it.
 */
#include "patchclamp/K5AD.h"

#include <vector>

#include "daq/ADMeasure.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5Error.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5Scale.h"
#include "patchclamp/K5Select.h"
#include "patchclamp/K5Set.h"
#include "patchclamp/K5Types.h"

void Sample_K5AD(int32_t adc, double& interval, std::span<int16_t> buffer, int32_t points, bool qMuxAdc)
{
  SetQMuxAdc_K5Panel(qMuxAdc);
  // interval is a reference passed straight on, so the caller sees whatever interval Brio leaves
  // in it.
  Sample_Brio(adc, interval, buffer, points);
}

void StimAndSample_K5AD(int32_t dac, int32_t adc, double& interval, std::span<const int16_t> stim,
                        std::span<int16_t> samples, int32_t points, bool qTestDac, bool qMuxAdc)
{
  SetQTestDac_K5Panel(qTestDac);
  SetQMuxAdc_K5Panel(qMuxAdc);
  StimAndSample_Brio(dac, adc, interval, stim, samples, points);
}

bool PolyStimAndSample_K5AD(int32_t channels, int32_t points, uint16_t mode, std::span<const uint16_t> dacList,
                            std::span<const uint16_t> adcList, double& interval, std::span<int16_t* const> dacBuffers,
                            std::span<int16_t* const> adcBuffers)
{
  // The DAC and ADC sides get the same channel count and the same point count.
  return PolyStimAndSample_Brio(channels, channels, points, points, mode, dacList, adcList, interval, dacBuffers,
                                adcBuffers);
}

void SetDacReal_K5AD(int32_t dac, double volts, bool qTestDac)
{
  SetQTestDac_K5Panel(qTestDac);
  SetDacReal_Brio(dac, volts);
}

void SetDac_K5AD(int32_t dac, int32_t units, bool qTestDac)
{
  SetQTestDac_K5Panel(qTestDac);
  SetDac_Brio(dac, units);
}

double ReadAdcReal_K5AD(int32_t adc, bool qMuxAdc)
{
  SetQMuxAdc_K5Panel(qMuxAdc);
  return ReadAdcReal_Brio(adc);
}

int32_t ReadAdc_K5AD(int32_t adc, bool qMuxAdc)
{
  SetQMuxAdc_K5Panel(qMuxAdc);
  return ReadAdc_Brio(adc);
}

void SendByte_K5AD(uint16_t word)
{
  // The mask flag is true only for amplifier kind 2, as SetKovaType_K5AD sets it.
  SendToKova5Port_VornBoards(State_K5Types.CommandPort, word, MaskChipSelectBit_K5Base);
}

uint8_t GetBoardType_K5AD()
{
  const uint8_t kind = GetBoardType_Brio();
  // Board types outside 1..4 are folded to 0, so a reported 7 reads as 0; SetBoardType_K5AD and
  // GetCorrections_K5AD use the same folding.
  return kind >= 1 && kind <= 4 ? kind : 0;
}

void SetBoardType_K5AD(uint8_t kind)
{
  // The interface is shut down before its type changes.
  Shutdown_Brio();
  SetBoardType_Brio(kind >= 1 && kind <= 4 ? kind : 0);
}

void GetCorrections_K5AD(uint8_t kind, double& delay, double& inputTau, double& outputTau, double& sampleCorrection)
{
  GetCorrections_ADMeasure(kind >= 1 && kind <= 4 ? kind : 0, delay, inputTau, outputTau, sampleCorrection);
}

void SetInitParameters_K5AD()
{
  // Board 1 gets 14 input and 15 output bits, boards 2 to 4 get 15 and 15, and any other value
  // gets 14 and 13.
  switch (GetBoardType_K5AD()) {
    case 1: ADBoard_K5Base = 1, MaxDigBitIn_K5Base = 14, MaxDigBitOut_K5Base = 15; break;
    case 2: ADBoard_K5Base = 2, MaxDigBitIn_K5Base = 15, MaxDigBitOut_K5Base = 15; break;
    case 3: ADBoard_K5Base = 3, MaxDigBitIn_K5Base = 15, MaxDigBitOut_K5Base = 15; break;
    case 4: ADBoard_K5Base = 4, MaxDigBitIn_K5Base = 15, MaxDigBitOut_K5Base = 15; break;
    default: ADBoard_K5Base = 0, MaxDigBitIn_K5Base = 14, MaxDigBitOut_K5Base = 13; break;
  }
  // Selectors and Rell5 each cap the limits further. For example, board 2 with selectors ends at
  // 13 input and 5 output bits, and Rell5 then leaves both unchanged.
  if (MaxSelectors_K5Base > 0) {
    if (MaxDigBitIn_K5Base > 13) MaxDigBitIn_K5Base = 13;
    if (MaxDigBitOut_K5Base > 5) MaxDigBitOut_K5Base = 5;
  }
  if (Rell5Active_K5Base) {
    if (MaxDigBitIn_K5Base > 13) MaxDigBitIn_K5Base = 13;
    if (MaxDigBitOut_K5Base > 13) MaxDigBitOut_K5Base = 13;
  }
  GetName_K5Base(AmplKind_K5Base, Title_K5Base);
  // Only the amplifier kind, the board and the output-bit limit are copied into the shared state;
  // the input limit stays in the K5Base global.
  State_K5Types.AmplKind = AmplKind_K5Base;
  State_K5Types.ADBoard = ADBoard_K5Base;
  State_K5Types.MaxDigBitOut = int16_t(MaxDigBitOut_K5Base);
}

void SetKovaType_K5AD(uint8_t kind, uint8_t adBoard)
{
  // The previous kind and board decide below whether the timing corrections are reloaded.
  const uint8_t previousKind = AmplKind_K5Base, previousBoard = ADBoard_K5Base;
  // A shared interface is not shut down; its board type is read from Brio and replaces the
  // caller's adBoard.
  if (SharedInterface_K5Base)
    adBoard = GetBoardType_Brio();
  else
    Shutdown_Brio();
  struct Row {
    uint8_t ampl, board;
    char letter;
    bool select, remap1, remap2;
  };
  // Unknown kinds fall to amplifier 0 with the caller's board, no letter, no select procedure and
  // no remap. Kind 1 also keeps the caller's board, while kinds 2 to 6 fix it.
  Row row = {0, adBoard, 0, false, false, false};
  switch (kind) {
    case 1: row = {1, adBoard, 0, false, false, false}; break;
    case 2: row = {2, 0, 'D', false, false, false}; break;
    case 3: row = {3, 2, 'S', true, true, true}; break;
    case 4: row = {4, 1, 'Q', true, true, false}; break;
    case 5: row = {5, 3, 'R', true, false, false}; break;
    case 6: row = {6, 3, 'I', true, false, false}; break;
    default: break;
  }
  // Under a shared interface the board read from Brio wins over the table, so kind 3 keeps Brio's
  // board instead of 2.
  if (SharedInterface_K5Base) row.board = adBoard;
  AmplKind_K5Base = row.ampl;
  ADBoard_K5Base = row.board;
  BoardVersion_K5Base = row.letter;
  UseSelectProc_K5Base = row.select;
  RemapRack1_K5Base = row.remap1;
  RemapRack2_K5Base = row.remap2;
  MaskChipSelectBit_K5Base = kind == 2;
  MuxAdcMappedToAD7_K5Base = kind == 5;
  // Corrections are reloaded only when the kind or the board changed, so repeated calls with the
  // same settings leave the ADMeasure globals as they are.
  if (AmplKind_K5Base != previousKind || ADBoard_K5Base != previousBoard)
    GetCorrections_K5AD(ADBoard_K5Base, DacToAdcDelay_ADMeasure, InputFilterTau_ADMeasure,
                        OutputFilterTau_ADMeasure, SampleCorrection_ADMeasure);
  // SetBoardType_K5AD shuts Brio down again before setting the type, on the shared path too; the
  // bit limits then follow from the new type.
  SetBoardType_K5AD(ADBoard_K5Base);
  SetInitParameters_K5AD();
  SetRemap_Brio(RemapRack1_K5Base, RemapRack2_K5Base);
}

bool InitInterface_K5AD(uint8_t kind, uint8_t adBoard, bool lookForRell5)
{
  SetKovaType_K5AD(kind, adBoard);
  // Board 1 must be put into mode 2; a failure is reported through WriteError_Brio but the start
  // goes on. On other boards DAC shifting is turned off.
  if (GetBoardType_Brio() == 1) {
    if (!SetBoardMode_Brio(2)) {
      Assign_Strings(ErrorText_BrioBase, "LCA mode not set");
      WriteError_Brio();
    }
  } else {
    DacShiftEnabled_K5Base = false;
  }
  // A shared interface that already reports a nonzero status is taken as open; otherwise the
  // interface is opened for the current board type.
  const bool opened = SharedInterface_K5Base && Status_Brio() != 0 ? true : InitInterface_Brio(GetBoardType_Brio());
  if (lookForRell5) {
    Rell5Active_K5Base = Rell5Present_VornBoards();
    // Rell5 is initialised only when the interface opened; otherwise the flag holds the presence
    // result alone.
    if (opened && Rell5Active_K5Base) Rell5Active_K5Base = Rell5Initialize_VornBoards();
  }
  FlushCache_VornBoards();
  // Runs again because Rell5Active_K5Base may have changed, and that flag caps the bit limits.
  SetInitParameters_K5AD();
  return opened;
}

void Shutdown_K5AD() { Shutdown_Brio(); }

namespace {

// The mean of 16 samples of the multiplexer ADC, volts.
double MuxLevel()
{
  int16_t buffer[16] = {};
  double interval = 1e-4;
  Sample_K5AD(State_K5Types.MuxAdc, interval, buffer, 16, true);
  double sum = 0;
  for (int16_t v : buffer) sum += v;
  // Averaging in ADC units and converting once keeps the conversion's offset from being counted 16
  // times.
  return AdcRealUnitsToVolts_Brio(State_K5Types.MuxAdc, sum / 16.0);
}

// A pair word of a switch register put on the digital template as a strobe:
// bit 14 set, cleared, set again.
void PutWord(std::vector<int16_t>& digital, int32_t position, int32_t reg, int32_t bit, bool on)
{
  Set1Switch_K5Set(reg, bit, on);
  // Bit 15 is set in all three words. The caller must leave positions p to p+2 free. The shadow is
  // updated first, so the word also carries every bit set earlier with Set1Switch_K5Set.
  const uint16_t word = uint16_t(SwitchValueToSend_K5Set(reg) | 0x8000);
  digital[size_t(position)] = int16_t(word | 0x4000);
  digital[size_t(position + 1)] = int16_t(word & ~0x4000);
  digital[size_t(position + 2)] = int16_t(word | 0x4000);
}

}  // namespace

void NewRange_K5SwitchRange(int32_t range)
{
  K5State& s = State_K5Types;
  // Only ranges 0 to 2 are handled; any other value returns with nothing changed.
  if (range < 0 || range > 2) return;
  const uint16_t resistor = Scale_K5Scale.Range[range].ProbeResistor;
  const bool multi = s.IsKova5N && s.K5Boards > 1;
  const uint8_t activeBoard = s.ActiveBoard;
  uint8_t pathOf[8] = {};
  // Copies the test-DAC path of up to eight boards: the active one from the shared state, and the
  // others from their selector state when the amplifier has several boards.
  for (int32_t b = 0; b < 8 && b < K5Boards_K5Base; ++b) {
    if (b == activeBoard)
      pathOf[b] = s.TestDacPath;
    else if (multi) {
      const K5State* other = GetStateAdr_K5Select(uint8_t(b));
      if (other != nullptr) pathOf[b] = other->TestDacPath;
    }
  }
  const uint8_t mux = s.MuxChannel;
  const bool qTest = s.QTestDac, qMux = s.QMuxAdc;
  // The active board's path is cleared for the switch. It is put back at the end only on one
  // board, because pathOf is zeroed for it below when there are several.
  if (s.TestDacPath != 0) SetTestDacPath_K5Panel(0);

  double level = 0;
  bool measured = false;
  if (multi) {
    // The level to restore is StimDacScale times VHold of a board whose stimulus DAC is this test
    // DAC; if several match, the last wins. Each other board with a path is selected, cleared, and
    // the active board is selected again.
    for (int32_t b = 0; b < 8 && b < K5Boards_K5Base; ++b) {
      const K5State* other = b == activeBoard ? &s : GetStateAdr_K5Select(uint8_t(b));
      if (other != nullptr && other->StimDac == s.TestDac) level = other->StimDacScale * other->VHold;
      if (b != activeBoard && pathOf[b] != 0) {
        SetK5Board_K5Panel(uint8_t(b));
        SetTestDacPath_K5Panel(0);
        SetK5Board_K5Panel(activeBoard);
      }
    }
    pathOf[activeBoard] = 0;
  } else {
    // With one board, the present test-DAC level is read on multiplexer channel 13 and kept for
    // the restore and the later correction.
    SetMux_K5Panel(13);
    level = MuxLevel();
    measured = true;
  }
  double minus6 = -6.0;
  const int16_t pulse = int16_t(VoltsToDacUnits_Brio(s.TestDac, minus6));
  SetMux_K5Panel(6);
  SetTestDacOut_K5Panel(false);
  SetQTestDac_K5Panel(true);

  // These are the default first and last template words. On board type 0 both are built from the
  // digital-out state with bit 14 set, bit 15 is set only in the first, and bit 0x0400 is cleared
  // when the chip-select mask is on.
  uint16_t start = 0xC000, end = 0x4000;
  if (GetBoardType_Brio() == 0) {
    uint16_t state = uint16_t((DigitalOutState_BrioBase & ~0x8000) | 0x4000);
    if (MaskChipSelectBit_K5Base) state = uint16_t(state & ~0x0400);
    DigitalOutState_BrioBase = state;
    start = uint16_t(state | 0x8000);
    end = state;
  }
  // At 10 µs per sample the run has 2020 samples, 20.2 ms. Idle words are 0xC000. Register 42 bit
  // 2 goes on at 5 and register 39 bit 2 at 8. The first pulse runs from 9 to 1008, the resistor
  // bits go out at 1010, register 42 goes off at 1013, the second pulse runs from 1014 to 2018,
  // and register 39 goes off at 2015.
  std::vector<int16_t> digital(SwitchSamples_K5SwitchRange, int16_t(0xC000));
  std::vector<int16_t> test(SwitchSamples_K5SwitchRange, 0);
  digital[0] = int16_t(start);
  PutWord(digital, 5, 42, 2, true);
  // Cleared only in the shadow; the change goes out with the word at 8.
  Set1Switch_K5Set(39, 3, false);
  PutWord(digital, 8, 39, 2, true);
  // Resistor bit 0 goes to register 40 bit 2 and bit 1 to bit 3, both in the word at 1010;
  // resistor 3 sets both bits, 2 sets only bit 3.
  Set1Switch_K5Set(40, 2, (resistor & 1) != 0);
  PutWord(digital, 1010, 40, 3, (resistor & 2) != 0);
  PutWord(digital, 1013, 42, 2, false);
  PutWord(digital, 2015, 39, 2, false);
  for (int32_t i = 9; i <= 1008; ++i) test[size_t(i)] = pulse;
  for (int32_t i = 1014; i <= 2018; ++i) test[size_t(i)] = pulse;
  digital[SwitchSamples_K5SwitchRange - 1] = int16_t(end);

  FlushCache_VornBoards();
  std::vector<int16_t> in0(SwitchSamples_K5SwitchRange), in1(SwitchSamples_K5SwitchRange);
  int16_t* outs[2] = {digital.data(), test.data()};
  int16_t* ins[2] = {in0.data(), in1.data()};
  // The words go to the command port of the board's own rack.
  const uint16_t dacList[2] = {s.CommandPort, uint16_t(s.TestDac)};
  const uint16_t adcList[2] = {uint16_t(s.MuxAdc), uint16_t(s.ImonAdc)};
  double interval = SwitchInterval_K5SwitchRange;
  if (!PolyStimAndSample_K5AD(2, SwitchSamples_K5SwitchRange, ModeDacOn_Brio, dacList, adcList, interval, outs,
                              ins)) {
    // Without the stimulus the probe would keep the old resistor while the
    // shadow says otherwise: switch it directly and say that the run failed.
    ProbeResistor_K5Set(resistor);
    Set1Switch_K5Set(42, 2, false);
    Error_K5Error = 23;
  }
  // After the run the test integrator source is cleared, the test DAC goes back to the kept level,
  // and the routing flags get their saved values.
  TestIntegratorSource_K5Set(0);
  FlushCache_VornBoards();
  SetDacReal_K5AD(s.TestDac, level, true);
  SetTestDacOut_K5Panel(true);
  SetQTestDac_K5Panel(qTest);
  SetQMuxAdc_K5Panel(qMux);
  FlushCache_VornBoards();
  if (measured) {
    SetMux_K5Panel(13);
    const double difference = MuxLevel() - level;
    // A residue of 1 mV or more is subtracted from the request: a level of 0.050 V read back as
    // 0.053 V gives a new setting of 0.047 V.
    if (difference >= 0.001 || difference <= -0.001) SetDacReal_K5AD(s.TestDac, level - difference, true);
  }
  if (s.MuxChannel != mux) SetMux_K5Panel(mux);
  // Paths are restored from the copies taken at the start, selecting the active board again after
  // each other board.
  if (pathOf[activeBoard] != 0) SetTestDacPath_K5Panel(pathOf[activeBoard]);
  if (multi)
    for (int32_t b = 0; b < 8 && b < K5Boards_K5Base; ++b)
      if (b != activeBoard && pathOf[b] != 0) {
        SetK5Board_K5Panel(uint8_t(b));
        SetTestDacPath_K5Panel(pathOf[b]);
        SetK5Board_K5Panel(activeBoard);
      }
}
