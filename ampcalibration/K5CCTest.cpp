/*
 * Measures the current-clamp stimulus offsets into the scale record, choosing the method by
 * hardware version bit 0x100. On newer boards, for each of four current-clamp gains, a linear
 * search moves the offset DAC using the multiplexer mean, less the given offset, as its measure.
 * On older boards, for the x1 and then the x10 scale, a binary search moves the stimulus DAC while
 * a switch time course is recorded, and each trial is judged by ResponseValue_K5CCTest.
 */
#include "ampcalibration/K5CCTest.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "ampcalibration/K5AutoCal.h"
#include "ampcalibration/K5AutoCalInternal.h"
#include "ampcalibration/K5Generator.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "patchclamp/K5AD.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5Set.h"
#include "runtime/BinSearch.h"
#include "runtime/LinSearch.h"

using namespace k5autocal;

namespace {

constexpr double DacTop = 4095.000000000001;

// A channel outside the board's DAC count, or one whose table entry is 0, falls back to 3200 units
// per volt.
double UnitsPerVolt(int32_t dac)
{
  return dac >= 0 && dac < DacChannels_BrioBase && DacUnitsPerVolt_BrioBase[dac] != 0.0 ? DacUnitsPerVolt_BrioBase[dac]
                                                                                        : 3200.0;
}

// The older boards: for the x1 and then the x10 scale, the stimulus DAC
// value at which switching current clamp on leaves the pipette where it was.
void OldCCStimOffsets()
{
  InitHardware_K5Set();
  SetTestDacPath_K5Panel(1);
  SetDac_K5AD(S().TestDac, 0, false);
  SimpleProbeOffset_K5AutoCal();
  SetMux_K5Panel(10);
  const int32_t dac = S().StimDac;
  int32_t previous = 0;
  for (int32_t scale = 0; scale < 2; ++scale) {
    Text(scale == 0 ? " CCx1" : " CCx10");
    Ln();
    CCScale_K5Set(scale == 0 ? 1 : 3);
    // Only the low byte of this word goes to the time course, with its low four bits forced to 12.
    const uint16_t word = uint16_t((SwitchValueToSend_K5Set(32) & ~0xF) | 12);
    // The x10 search starts where the x1 result says, a tenth of it.
    int32_t x = scale == 0 ? 0 : previous / 10;
    BinSearchState search{};
    Init_BinSearch(-3200, 3200, 128, 1, search);
    int32_t iterations = 0;
    int16_t record[RecordPoints_K5Generator] = {};
    while (iterations < 21 && !search.Done) {
      ++iterations;
      SetDac_K5AD(dac, x, false);
      SwitchTimeCourse_K5Generator(32, 11, word & 0xFF, S().MuxAdc, 20e-3, RecordPoints_K5Generator, record);
      // Each trial ends with current clamp, low gain and probe speed off, so the next trial starts
      // from the same switch state.
      CCMode_K5Set(false);
      LowGainCClamp_K5Set(false);
      ProbeSpeed_K5Set(false);
      Next_BinSearch(x, ResponseValue_K5CCTest(record) < 3, search);
    }
    Int(iterations, 4);
    Text(" iterations");
    Ln();
    K().CCStimDacOffset[scale] = int16_t(x);
    previous = x;
    Text(" CCStimDacOffset = ");
    Int(x, 6);
    Text("   (");
    // Printed in mV: with 3200 units per volt, x = 32 reads 10.0 mV.
    Fixed(x * 1000.0 / UnitsPerVolt(dac), 6, 1);
    Text(" mV)");
    Ln();
  }
  SetDac_K5AD(dac, 0, false);
}

}  // namespace

// Integer halving puts the cut-off near 30000: a point 30 of 30001 halves to 15000, so point 12 is
// used, while 29999 halves to 14999 and is kept. The record needs at least 31 points.
int32_t ResponseValue_K5CCTest(const int16_t* record)
{
  const int32_t late = record[30];
  return std::abs(late / 2) >= 15000 ? record[12] : late;
}

void NewCCStimOffsets_K5CCTest(double offset)
{
  static const char* const names[4] = {" CC1pA", " CC10pA", " CC100pA", " CC1000pA"};
  InitHardware_K5Set();
  SetMode_K5Panel(2);
  SetMux_K5Panel(14);
  for (int32_t g = 0; g < 4; ++g) {
    SetCCGain_K5Panel(g);
    HFCompSwitches_K5Set(0);
    Ln();
    Text(names[g]);
    Ln();
    double x = 2047.0;
    LinSearchState search{};
    Init_LinSearch(0.0, DacTop, 256.0, 16.0, 256.0, search);
    int32_t iterations = 0;
    while (iterations < 26 && !search.Done) {
      ++iterations;
      // Truncating and clamping means a search value outside 0..4095 still writes a valid DAC
      // word.
      const int32_t value = int32_t(std::clamp(std::trunc(x), 0.0, 4095.0));
      CCOffsetDac_K5Set(uint16_t(value));
      Wait_VornBoards(0.1);
      Next_LinSearch(x, Mean(S().MuxAdc, 100e-6, 1000) - offset, search);
      Text("   ");
      Int(value, 6);
    }
    const int32_t value = int32_t(std::clamp(std::trunc(x), 0.0, 4095.0));
    CCOffsetDac_K5Set(uint16_t(value));
    Text(" iterations:");
    Int(iterations, 3);
    Int(value, 6);
    Text("   ");
    // Printed as 0.15 mV per step from 2048: a value of 2148 reads 15.0 mV.
    Fixed(0.15 * (value - 2048), 10, 1);
    Text(" mV");
    K().CCOffsetDac[g] = uint16_t(value);
  }
  Ln();
  SetMode_K5Panel(1);
}

void CCStimOffsets_K5CCTest()
{
  if ((HardwareVersion_K5Base & 0x100) != 0)
    NewCCStimOffsets_K5CCTest(K().AdcOffset);
  else
    OldCCStimOffsets();
}
