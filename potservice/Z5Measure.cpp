/*
 * Holds the Zento 50 family's working calibration and the test-control procedures, and provides
 * two measurements that normal operation also uses. InitModule_Z5Measure restores the procedures
 * (no abort, always execute, always continue, no pause), resets the calibration through
 * SetDefaults_Z5Measure and puts this module's functions into the driver hooks. Step polls these
 * procedures, so replacing them is how a panel pauses, skips or aborts a test.
 */
#include "potservice/Z5Measure.h"

#include "daq/ADMeasure.h"
#include "daq/VornBoards.h"
#include "potentiostat/Z5Init.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z5Set.h"
#include "potentiostat/ZentoTypes.h"
#include "potpanels/PotDialog.h"
#include "potservice/Z5MeasureInternal.h"
#include "potservice/Z5Protocol.h"

namespace {

// Plain functions so they can be stored in TestControlProc_Z5Measure pointers.
bool No() { return false; }
bool Yes() { return true; }

}  // namespace

namespace Z5MeasureInternal {

// The working calibration that the tests build up step by step.
double LocMuxGain, LocMuxOffset, LocMuxX100Gain, LocMuxX100Offset;
// Cleared only by InitModule_Z5Measure; SetDefaults_Z5Measure leaves it unchanged.
bool LocMuxX100Active;
double LocInternalGround;
double LocInitDacFactor[2];
double LocInitDacOffset, LocSubtrDacOffset;
double LocStimFilterFactor, LocStimFilterOffset;
double LocStimScaleFactor[4], LocStimScaleOffset[4];
uint16_t LocWorkElectrOffsetDac[3];
uint16_t LocCoAmpOffsetDac[2][3];
uint16_t LocCurrentOffsetDac[12];
double LocCurrentOutFactor[12], LocCurrentOutOffset[12];
uint16_t LocVoltageOffsetDac[4];
double LocVoltageOutFactor[4];

}  // namespace Z5MeasureInternal

using namespace Z5MeasureInternal;

TestControlProc_Z5Measure DoAbortProc_Z5Measure = No;
TestControlProc_Z5Measure ExecuteTestProc_Z5Measure = Yes;
TestControlProc_Z5Measure DoContinueProc_Z5Measure = Yes;
TestControlProc_Z5Measure PausingProc_Z5Measure = No;
bool UseMuxX100forOffsets_Z5Measure = true;

void SetDefaults_Z5Measure() {
  LocMuxGain = 1.0;
  LocMuxOffset = 0.0;
  LocMuxX100Gain = 100.0;
  LocMuxX100Offset = 0.0;
  LocInternalGround = 0.0;
  LocInitDacFactor[0] = LocInitDacFactor[1] = 0.9765625;
  LocInitDacOffset = LocSubtrDacOffset = 0.0;
  LocStimFilterFactor = 1.0;
  LocStimFilterOffset = 0.0;
  for (int32_t k = 0; k < 4; ++k) {
    LocStimScaleFactor[k] = 1.0;
    LocStimScaleOffset[k] = 0.0;
    // Offset DACs start at 2047, factors at 1 and offsets at 0.
    LocVoltageOffsetDac[k] = 2047;
    LocVoltageOutFactor[k] = 1.0;
  }
  for (int32_t f = 0; f < 3; ++f) {
    LocWorkElectrOffsetDac[f] = 2047;
    LocCoAmpOffsetDac[0][f] = LocCoAmpOffsetDac[1][f] = 2047;
  }
  for (int32_t r = 0; r < 12; ++r) {
    LocCurrentOffsetDac[r] = 2047;
    LocCurrentOutFactor[r] = 1.0;
    LocCurrentOutOffset[r] = 0.0;
  }
}

void InitModule_Z5Measure() {
  // InitModule_Z5Measure also resets the x100 flag and the offset option, which
  // SetDefaults_Z5Measure does not touch.
  UseMuxX100forOffsets_Z5Measure = true;
  LocMuxX100Active = false;
  DoAbortProc_Z5Measure = No;
  ExecuteTestProc_Z5Measure = Yes;
  DoContinueProc_Z5Measure = Yes;
  PausingProc_Z5Measure = No;
  SetDefaults_Z5Measure();
  Hook_InitModule_Z5Measure = InitModule_Z5Measure;
  Hook_MuxZeroAnd10V_Z5Measure = MuxZeroAnd10V_Z5Measure;
  Hook_ComputeAutoSubtraction_Z5Measure = ComputeAutoSubtraction_Z5Measure;
  Hook_WriteCalibrationParameters_Z5Measure = WriteCalibrationParameters_Z5Measure;
}

void MuxZeroAnd10V_Z5Measure(double& tenVolts, double& zeroVolts, double& rms) {
  // Each flush makes the multiplexer switch reach the board before sampling. The 10 V reading's
  // rms overwrites the ground reading's rms, and the multiplexer stays on the reference.
  const int32_t adc = State_ZentoTypes.MuxAdc;
  MuxChannel_Z5Set(MuxAGND);
  FlushCache_VornBoards();
  MeanAndRms_ADMeasure(adc, Interval, Points, zeroVolts, rms);
  MuxChannel_Z5Set(Mux10Vref);
  FlushCache_VornBoards();
  MeanAndRms_ADMeasure(adc, Interval, Points, tenVolts, rms);
}

void ComputeAutoSubtraction_Z5Measure(double extra) {
  ZentoState& s = State_ZentoTypes;
  // An active nonzero subtraction is cleared first, and the board is given 0.01 before reading, so
  // the reading is not already offset by the old value.
  if (s.Z5.SubtractionActive && s.Z5.SubtractionValue != 0.0) {
    SetSubtractionValue_Z5Panel(0.0);
    Wait_VornBoards(0.01);
  }
  // AmplIndex 1 selects amplifier 1; any other value selects amplifier 0.
  const int32_t amplifier = s.AmplIndex == 1 ? 1 : 0;
  double scale = 0.0, offset = 0.0;
  int32_t adc;
  if (s.AmplMode == 1) {
    adc = s.VoltageAdc;
    GetVoltageReadScale_Z5Panel(amplifier, scale, offset);
  } else {
    adc = s.CurrentAdc;
    GetCurrentReadScale_Z5Panel(amplifier, scale, offset);
  }
  double mean = 0.0, rms = 0.0;
  // Example: scale 2, offset 0.1, mean 0.5 and extra 0 give a subtraction value of 1.1.
  MeanAndRms_ADMeasure(adc, Interval, Points, mean, rms);
  // The read scales give the physical value as volts x factor + offset, as
  // the ADC channels apply them.
  SetSubtractionValue_Z5Panel(offset + mean * scale + extra);
}
