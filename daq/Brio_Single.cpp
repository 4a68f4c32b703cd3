// Single values: outputs, inputs and digital words one at a time, short
// blocking one-channel runs, the all-inputs scan of the idle monitor, idle
// outputs, the conversions between volts and converter units, the Brio-3
// input ranges, the Tavi 4+4 calibration scaling and the input remapping.

#include <algorithm>
#include <cmath>

#include "daq/BrioInternal.h"
#include "daq/Tavi3.h"
#include "daq/Tavi44Interface.h"
#include "daq/Tavi900.h"
#include "runtime/VectorInt.h"

namespace {

// Base factor of every channel: 3200 units per volt gives -10.24 .. 10.2396875 V. Brio-3 input
// ranges multiply it.
constexpr double NominalUnitsPerVolt = 3200.0;
// 17 samples 10 us apart make a single-value read span about 170 us.
constexpr double SingleReadInterval = 10e-6;
// Samples of a single-value read: the first is discarded, the other 16 averaged.
constexpr int32_t ReadSamples = 17;
// One channel's slot in the scratch of ReadAll_Brio: 22 slots x 18 = 396 samples fit the
// 400-sample buffer.
constexpr int32_t SlotSamples = 18;

// Range codes 1, 2 and 3 scale units per volt by 2, 5 and 10; code 0 and any other code keep 1.
// For example, code 2 gives 16000 units per volt, so full scale is 32767 / 16000, about 2.05 V.
double RangeFactor(uint32_t code) {
  switch (code) {
    case 1:
      return 2.0;
    case 2:
      return 5.0;
    case 3:
      return 10.0;
    default:
      return 1.0;
  }
}

// Brio-2 and Brio-3 are the boards with a single digital input word; other kinds give two in
// ReadAll_Brio.
bool IsBoard() { return ActiveBoard_Brio == Brio2_Brio || ActiveBoard_Brio == Brio3_Brio; }

// Mean of samples 2 to 17 of a channel's slot, truncated toward zero.
int32_t MeanOfSlot(const int16_t* slot) {
  // Sixteen int16 values cannot overflow an int32 sum. The integer division truncates, so a sum of
  // -17 gives -1, not -2.
  int32_t sum = 0;
  for (int32_t i = 1; i < ReadSamples; ++i) sum += slot[i];
  return sum / (ReadSamples - 1);
}

// Reorders a block of eight program inputs starting at b onto the hardware
// inputs b+0, b+4, b+1, b+5, b+2, b+6, b+3, b+7.
void ReorderBlock(int32_t b) {
  // For example, with b = 8, program input 9 reads hardware input 12 and program input 10 reads
  // hardware input 9.
  static const uint16_t order[8] = {0, 4, 1, 5, 2, 6, 3, 7};
  for (int32_t i = 0; i < 8; ++i) AdcMappings_Brio[b + i] = uint16_t(b + order[i]);
}

// One value of a rack port, read while nothing runs; 0 after a failure.
int32_t ReadRackPort(int32_t channel) {
  // Any running sequence is halted first. Result_Brio keeps the rack's code so that
  // ReportError_Brio can report it.
  ForceHalt_Brio();
  int32_t value = 0;
  Result_Brio = Tavi900_ReadAdc(BrioData_Brio, ConvertToBrio900AdcValue_Brio(channel), value);
  if (Result_Brio == 0) return value;
  ReportError_Brio();
  return 0;
}

// An output value or digital word on a rack port, while nothing runs.
void SetRackPort(int32_t channel, int32_t value) {
  ForceHalt_Brio();
  Result_Brio = Tavi900_SetDac(BrioData_Brio, ConvertToBrio900DacValue_Brio(channel), value);
  if (Result_Brio != 0) ReportError_Brio();
}

}  // namespace

// ---- shared with the other topics ----

void ApplyRanges_Brio() {
  // Ranges are stored by hardware input but factors by program channel, so each factor is looked
  // up through the map.
  if (ActiveBoard_Brio != Brio3_Brio) return;
  for (int32_t ch = 0; ch < AdcChannels_BrioBase; ++ch) {
    AdcUnitsPerVolt_BrioBase[ch] = NominalUnitsPerVolt * RangeFactor(AdcRanges_Brio[AdcMappings_Brio[ch]]);
  }
}

void SetScalingFactors_Brio() {
  // Every factor returns to nominal first, so an earlier calibration or range does not linger. The
  // Tavi 4+4 then puts its scaling on top, and the range pass acts only on a Brio-3.
  for (double& units : DacUnitsPerVolt_BrioBase) units = NominalUnitsPerVolt;
  for (double& units : AdcUnitsPerVolt_BrioBase) units = NominalUnitsPerVolt;
  if (ActiveBoard_Brio == Tavi44_Brio) {
    SetScaling_Tavi44Interface(InternalScaling_Brio, DacUnitsPerVolt_BrioBase, AdcUnitsPerVolt_BrioBase);
  }
  for (int32_t ch = 0; ch < AdcChannels_BrioBase; ++ch) {
    SetInputRange_Brio(ch, uint8_t(AdcRanges_Brio[AdcMappings_Brio[ch]]));
  }
}

void RemapAdc_Brio() {
  // Identity maps come first, so switching a remap off restores plain order. Brio-3 follows its
  // two switches, and Tavi 900 follows its rack kinds.
  for (int32_t i = 0; i < DacChannels_BrioBase; ++i) DacMappings_Brio[i] = uint16_t(i);
  for (int32_t i = 0; i < AdcChannels_BrioBase; ++i) AdcMappings_Brio[i] = uint16_t(i);
  if (ActiveBoard_Brio == Brio3_Brio) {
    if (RemapAdc1_Brio) ReorderBlock(0);
    if (RemapAdc2_Brio) ReorderBlock(8);
  } else if (ActiveBoard_Brio == Tavi900_Brio) {
    if (Rack1IsTavi900_Brio) ReorderBlock(0);
    if (Rack2IsTavi900_Brio) ReorderBlock(8);
  }
  // The map decides which hardware range each program channel sees, so the factors are recomputed
  // after every remap.
  ApplyRanges_Brio();
}

// ---- conversions ----

int32_t VoltsToDacUnits_Brio(int32_t channel, double& volts) {
  // A channel outside the table is converted at the nominal 3200 units per volt.
  const double unitsPerVolt =
      (channel >= 0 && channel < DacChannels_BrioBase) ? DacUnitsPerVolt_BrioBase[channel] : NominalUnitsPerVolt;
  int32_t units = 0;
  // The limits are tested before rounding. Inside them, 3.0001 V at 3200 gives round(9600.32) =
  // 9600, and volts is rewritten as 3.0 V, the value actually put out.
  if (volts >= MaxOutVolts_BrioBase) {
    units = 32767;
  } else if (volts <= MinOutVolts_BrioBase) {
    units = -32768;
  } else {
    // With calibrated units per volt above nominal a voltage inside the limits
    // can still lie beyond the converter's range: the word never wraps.
    units = int32_t(std::clamp<double>(std::round(volts * unitsPerVolt), -32768.0, 32767.0));
  }
  volts = units / unitsPerVolt;
  return units;
}

double AdcUnitsToVolts_Brio(int32_t channel, int32_t units) { return AdcRealUnitsToVolts_Brio(channel, units); }

double AdcRealUnitsToVolts_Brio(int32_t channel, double units) {
  // A channel outside the table is converted at the nominal factor, as in VoltsToDacUnits_Brio.
  if (channel < 0 || channel >= AdcChannels_BrioBase) return units / NominalUnitsPerVolt;
  return units / AdcUnitsPerVolt_BrioBase[channel];
}

// ---- outputs ----

void SetDac_Brio(int32_t channel, int32_t units) {
  // A closed interface or a channel outside the table makes this a silent no-op.
  if (!IsOpen_Brio() || channel < 0 || channel >= DacChannels_BrioBase) return;
  Flush_Brio();
  if (ActiveBoard_Brio == Tavi900_Brio) {
    SetRackPort(channel, units);
    return;
  }
  int16_t samples[8];
  // A Tavi 4+4 is sent eight equal samples; the other kinds are sent one.
  const int32_t count = ActiveBoard_Brio == Tavi44_Brio ? 8 : 1;
  // The clamp allows up to 65535, so a 16-bit digital word such as 0x8000 keeps its bits when it
  // is cast to int16.
  Set_VectorInt(samples, count, int16_t(std::clamp(units, -32768, 65535)));
  double interval = MinSamplingTime_BrioBase;
  Stim_Brio(channel, interval, std::span<const int16_t>(samples, count), count);
}

void SetDacReal_Brio(int32_t channel, double volts) { SetDac_Brio(channel, VoltsToDacUnits_Brio(channel, volts)); }

void SetDigital_Brio(int32_t channel, uint16_t word) {
  // Only channel 8's word is remembered, even while closed; ReadDigitalIO_Brio returns it while no
  // interface is open.
  if (channel == 8) DigitalOutState_BrioBase = word;
  if (!IsOpen_Brio()) return;
  Flush_Brio();
  if (ActiveBoard_Brio == Tavi900_Brio) {
    SetRackPort(channel, word);
    return;
  }
  // On the boards and the Tavi 4+4, a digital word goes out as an output sample on its channel.
  SetDac_Brio(channel, int16_t(word));
}

void SetDigValue_Brio(uint16_t word) { SetDigital_Brio(8, word); }

// ---- one-channel runs ----

bool StimAndSample_Brio(int32_t dacChannel, int32_t adcChannel, double& interval, std::span<const int16_t> dacBuffer,
                        std::span<int16_t> adcBuffer, int32_t count) {
  const int32_t inputs = std::min<int32_t>(count, int32_t(adcBuffer.size()));
  const int32_t outputs = std::min<int32_t>(count, int32_t(dacBuffer.size()));
  // While closed, outputs are echoed into the inputs and the rest is zeroed. For example, 5
  // outputs and 8 inputs copy 5 samples, zero 3 and return false.
  if (!IsOpen_Brio()) {
    const int32_t copied = std::min(inputs, outputs);
    Copy_VectorInt(dacBuffer.data(), adcBuffer.data(), copied);
    Set_VectorInt(adcBuffer.data() + std::max(copied, 0), inputs - copied, 0);
    return false;
  }
  const uint16_t dacList[1] = {uint16_t(dacChannel)};
  const uint16_t adcList[1] = {uint16_t(adcChannel)};
  int16_t* dac[1] = {const_cast<int16_t*>(dacBuffer.data())};
  int16_t* adc[1] = {adcBuffer.data()};
  // The input list counts only when samples are to be read, and the outputs are switched on only
  // when there are any.
  return PolyStimAndSample_Brio(1, inputs > 0 ? 1 : 0, outputs, inputs, outputs > 0 ? ModeDacOn_Brio : 0, dacList,
                                adcList, interval, dac, adc);
}

bool Stim_Brio(int32_t channel, double& interval, std::span<const int16_t> buffer, int32_t count) {
  // The empty input span makes the input count 0, so ADC channel 0 is never sampled.
  return StimAndSample_Brio(channel, 0, interval, buffer, std::span<int16_t>(), count);
}

bool Sample_Brio(int32_t channel, double& interval, std::span<int16_t> buffer, int32_t count) {
  return StimAndSample_Brio(0, channel, interval, std::span<const int16_t>(), buffer, count);
}

// ---- inputs ----

int32_t ReadAdc_Brio(int32_t channel) {
  if (!IsOpen_Brio()) return 0;
  Flush_Brio();
  if (ActiveBoard_Brio == Tavi900_Brio) return ReadRackPort(channel);
  double interval = SingleReadInterval;
  // The slot is cleared first, so a run that delivers nothing averages to 0; the run's own result
  // is not checked.
  Set_VectorInt(AdcBuffer_Brio, ReadSamples, 0);
  Sample_Brio(channel, interval, std::span<int16_t>(AdcBuffer_Brio, ReadSamples), ReadSamples);
  return MeanOfSlot(AdcBuffer_Brio);
}

double ReadAdcReal_Brio(int32_t channel) { return AdcUnitsToVolts_Brio(channel, ReadAdc_Brio(channel)); }

uint16_t ReadDigital_Brio(int32_t channel) {
  if (!IsOpen_Brio()) return 0;
  Flush_Brio();
  if (ActiveBoard_Brio == Tavi900_Brio) return uint16_t(ReadRackPort(channel));
  double interval = SingleReadInterval;
  int16_t sample[1] = {0};
  Sample_Brio(channel, interval, sample, 1);
  return uint16_t(sample[0]);
}

// While open, the answer is the digital input word on channel 16; while closed, it is the last
// output word.
uint16_t ReadDigitalIO_Brio() { return IsOpen_Brio() ? ReadDigital_Brio(16) : DigitalOutState_BrioBase; }

bool ReadAll_Brio(std::span<double> volts, std::span<uint16_t> digital, double interval) {
  // The idle scan never interrupts an acquisition; it reports failure instead.
  if (Status_Brio() == Acquiring_Brio) return false;
  const int32_t n = std::min<int32_t>({int32_t(volts.size()), AdcChannels_BrioBase, NumberAdcChannels_BrioBase});
  const int32_t words = std::min<int32_t>(IsBoard() ? 1 : 2, int32_t(digital.size()));
  std::fill(volts.begin(), volts.end(), 0.0);
  std::fill(digital.begin(), digital.end(), uint16_t(0));
  // While closed, the inputs read 0 V and the first digital word echoes the last output word.
  if (!IsOpen_Brio()) {
    if (!digital.empty()) digital[0] = DigitalOutState_BrioBase;
    return true;
  }
  ForceHalt_Brio();
  Flush_Brio();
  if (ActiveBoard_Brio == Tavi900_Brio) {
    int32_t ports[AdcChannels_BrioBase + 2];
    double values[AdcChannels_BrioBase + 2] = {};
    uint16_t digitalWords[2] = {0, 0};
    for (int32_t i = 0; i < n; ++i) ports[i] = ConvertToBrio900AdcValue_Brio(i);
    // The two extra rack ports carry digital channels 16 and 17 after the n analog ports.
    ports[n] = ConvertToBrio900AdcValue_Brio(16);
    ports[n + 1] = ConvertToBrio900AdcValue_Brio(17);
    Result_Brio = Tavi900_ReadAll(BrioData_Brio, n + 2, ports, values, digitalWords);
    if (Result_Brio != 0) {
      ReportError_Brio();
      return false;
    }
    for (int32_t i = 0; i < n; ++i) volts[i] = AdcRealUnitsToVolts_Brio(i, values[i]);
    for (int32_t i = 0; i < words; ++i) digital[i] = digitalWords[i];
    return true;
  }
  // One run over the inputs and the digital words, each channel into its
  // 18-sample slot of the scratch.
  uint16_t list[AdcChannels_BrioBase];
  int16_t* buffers[AdcChannels_BrioBase];
  int32_t channels = 0;
  // The list is the n analog inputs, then digital input 16, and also 17 on a Tavi 4+4.
  for (int32_t i = 0; i < n; ++i) list[channels++] = uint16_t(i);
  list[channels++] = 16;
  if (ActiveBoard_Brio == Tavi44_Brio) list[channels++] = 17;
  for (int32_t k = 0; k < channels; ++k) buffers[k] = AdcBuffer_Brio + k * SlotSamples;
  Set_VectorInt(AdcBuffer_Brio, AdcBufferSamples_Brio, 0);
  const uint16_t noDac[1] = {0};
  int16_t* noBuffers[1] = {nullptr};
  if (!PolyStimAndSample_Brio(0, channels, 0, ReadSamples, 0, noDac, std::span<const uint16_t>(list, channels),
                              interval, std::span<int16_t* const>(noBuffers, 0),
                              std::span<int16_t* const>(buffers, channels))) {
    return false;
  }
  for (int32_t i = 0; i < n; ++i) volts[i] = AdcRealUnitsToVolts_Brio(i, double(MeanOfSlot(buffers[i])));
  // Digital words take the first sample of their slot, not a mean. The bound on channels leaves a
  // board's second word at 0.
  for (int32_t i = 0; i < words && n + i < channels; ++i) digital[i] = uint16_t(buffers[n + i][0]);
  return true;
}

bool ZeroDacs_Brio() {
  DigitalOutState_BrioBase = 0;
  uint16_t list[DacChannels_BrioBase];
  int16_t values[DacChannels_BrioBase];
  int32_t n = 0;
  // At most 8 analog outputs are zeroed (14 - 6), leaving room in the list for up to six
  // command-port words.
  for (int32_t i = 0; i < NumberDacChannels_BrioBase && n < DacChannels_BrioBase - 6; ++i) {
    list[n] = uint16_t(i);
    values[n++] = 0;
  }
  auto add = [&](uint16_t channel, uint16_t value) {
    list[n] = channel;
    values[n++] = int16_t(value);
  };
  uint16_t adcList[2] = {0, 0};
  int32_t nAdc = 0;
  switch (ActiveBoard_Brio) {
    case Brio2_Brio:
      add(8, 0x4000);
      // The state records the same 0x4000 that is put on channel 8.
      DigitalOutState_BrioBase = 0x4000;
      break;
    case Tavi44_Brio:
      add(8, 0);
      add(9, 0x4000);
      add(10, 0);
      nAdc = 1;
      if (ActiveUnits_Brio > 1) {
        // Unit 2's command port rests high like unit 1's: a low strobe there
        // would latch a word into the amplifier of the second unit.
        add(11, 0);
        add(12, 0x4000);
        add(13, 0);
        nAdc = 2;
        // Unit 2's first input is read alongside input 0. For example, 16 ADC channels over 2
        // units gives input 8.
        adcList[1] = uint16_t(NumberAdcChannels_BrioBase / ActiveUnits_Brio);
      }
      break;
    default:
      add(8, 0);
      add(9, 0x4000);
      if (ActiveBoard_Brio == Tavi900_Brio && ActiveUnits_Brio > 1) {
        add(11, 0);
        add(12, 0x4000);
      }
      break;
  }
  // The state word and the lists are set even when closed; only then is false returned.
  if (!IsOpen_Brio()) return false;
  int16_t* dacBuffers[DacChannels_BrioBase];
  for (int32_t k = 0; k < n; ++k) dacBuffers[k] = &values[k];
  int16_t input[2][2] = {};
  int16_t* adcBuffers[2] = {input[0], input[1]};
  double interval = MinSamplingTime_BrioBase;
  // Each output gets one sample and each listed input one sample. The input list span is kept at
  // least one entry long, even with no inputs.
  return PolyStimAndSample_Brio(n, nAdc, 1, nAdc > 0 ? 1 : 0, ModeDacOn_Brio, std::span<const uint16_t>(list, n),
                                std::span<const uint16_t>(adcList, std::max(nAdc, 1)), interval,
                                std::span<int16_t* const>(dacBuffers, n), std::span<int16_t* const>(adcBuffers, 2));
}

// ---- ranges, scaling, maps ----

uint8_t SetInputRange_Brio(int32_t channel, uint8_t code) {
  // Channels beyond the board's inputs and boards other than a Brio-3 return 0 and change nothing.
  if (channel < 0 || channel >= NumberAdcChannels_BrioBase) return 0;
  if (ActiveBoard_Brio != Brio3_Brio) return 0;
  const int32_t mapped = AdcMappings_Brio[channel];
  // During an acquisition the range is left alone, and the current code is still returned. Codes
  // above 3 become 0, and the whole range table is sent to the board.
  if (Status_Brio() != Acquiring_Brio) {
    Flush_Brio();
    if (code > 3) code = 0;
    AdcRanges_Brio[mapped] = code;
    AdcUnitsPerVolt_BrioBase[channel] = NominalUnitsPerVolt * RangeFactor(code);
    if (IsOpen_Brio()) {
      Result_Brio = Tavi3_SetRange(BrioData_Brio, AdcRanges_Brio);
      if (Result_Brio != 0) ReportError_Brio();
    }
  }
  return uint8_t(AdcRanges_Brio[mapped]);
}

// The flag changes only after the flush, and every factor is then rebuilt from nominal.
void EnableScaling_Brio(bool on) {
  Flush_Brio();
  InternalScaling_Brio = on;
  SetScalingFactors_Brio();
}

bool ScalingIsEnabled_Brio() { return InternalScaling_Brio; }

void SetRemap_Brio(bool remap1, bool remap2) {
  RemapAdc1_Brio = remap1;
  RemapAdc2_Brio = remap2;
  RemapAdc_Brio();
}
