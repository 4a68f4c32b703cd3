#pragma once
#include <cstdint>

#include "ampcalibration/Protocol.h"
#include "runtime/Strings.h"

// The range file of the Kova amplifiers' self-test ("Selftest_<version>.KOVA"):
// the limits of every test and calibration step, the noise limits of the
// C-fast table, two high-frequency calibration limits and the interface's
// timing corrections, read into the results record of one amplifier board
// and probe-selector position; and the record's identification header.

struct K5DacTest {
  int32_t Value;  // expected DAC value
  uint8_t Spare;
  bool Missing;   // no value in the range file
};

// The self-test results record of one unit, in the order of its groups.
struct K5TestResults {
  // Identification.
  char Title[16];
  char SerialNumber[16];
  int32_t BoardNumber;  // active board + 1
  uint8_t AmplKind;
  uint8_t BoardVersion;
  uint8_t SelectorPosition;
  bool MultiBoard;
  bool Zededi;
  uint8_t Spare0;
  // Current monitor.
  TransferResult F1Response[4];
  FoQResult F1FoQ[4];
  RisetimeResult F1Risetime;
  SpanResult ProbeOffsetDac[2];
  ExponentialResult SlowTau[4];
  TransferResult HFComp[3];
  LimitedValue HFGain;
  LimitedValue Spare1;
  TransferResult ProbeToIMon1;
  TransferResult OutputAmp[6];
  TransferResult OutputAmpFilter[4];
  TransferResult Filter2[3];
  SpanResult Clipping;
  // Filter 2.
  TransferResult MuxSource;
  FoQResult F2Response[6];
  TransferResult VmonFilter;
  SpanResult OffsetDac;
  LimitedValue Spare2;
  // Integrator.
  TransferResult Out1pF;
  TransferResult Out10pF;
  FoQResult AutoZero;
  // Stimulus path.
  TransferResult StimBuffer;
  TransferResult StimScaling[2];
  TransferResult StimDacAndFilter[2];
  FoQResult StimFilter[2];
  TransferResult CCFeedThru;
  LimitedValue CCStepResponse[2];
  LimitedValue CCVmonGain;
  LimitedValue CCStimGain;
  LimitedValue CCGains2[2];
  TransferResult CCGains[4];
  LimitedValue CCTracking[6];
  uint8_t CCTrackMax;
  uint8_t Spare3[2];
  TransferResult GLeak[2];
  LimitedValue GLeakFeedThru;
  TransferResult Vref;
  TransferResult VrefX2;
  SpanResult VpOffsetDac;
  LimitedValue StimTo10pF;
  TransferResult RSeries[4];
  ExponentialResult RsCompTau[2];
  uint8_t Spare4;
  // C-fast and C-slow.
  TransferResult CFastAmp1_10pF[5];
  TransferResult CFastAmp2_10pF[6];
  TransferResult CFastAmp1_100pF[5];
  TransferResult CFastAmp2_100pF[6];
  ExponentialResult CFastTaus[6];
  TransferResult CSlow[6];
  ExponentialResult GSeries[4];
  TransferResult CSlowTo1pF[3];
  TransferResult CSlowTo10pF[3];
  LimitedValue Spare5;
  ExponentialResult RsFactor;
  // External inputs.
  TransferResult ToTestInput;
  TransferResult ToStimInput;
  TransferResult ExtCCStim;
  TransferResult VMonToAdc;
  TransferResult IMon1ToAdc;
  TransferResult IMon2ToAdc;
  TransferResult VMonToVMonAdc[2];
  TransferResult IMon2ToIMonAdc;
  // Test DAC.
  TransferResult TestDacSH[2];
  SpanResult TestDacSHSpan[2];
  // DAC tests.
  K5DacTest DacTests[18];
  // Probe.
  TransferResult Input10M;
  TransferResult CMR;
  LimitedValue Offsets[3];    // low, med, high
  LimitedValue ProbeOut[3];   // 0 V, 5 V, difference
  TransferResult Test1pF[3];
  TransferResult Test10pF[3];
  TransferResult Spare6;
  LimitedValue Noise[3][4];   // low, med, high
  // Noise test.
  LimitedValue Noise20;
  LimitedValue Noise100;
  uint8_t Spare7[4];
  // Reference gain trim: index 0 the normal, 1 the extended stimulus range.
  LimitedValue RefGainTrimSpan[2];
  LimitedValue RefGainTrimDac[2];
  // Status.
  bool RangesRead;
  uint8_t Spare8;
};

// The high-frequency compensation results of one current range: the six
// decoded values, the fit's theoretical rms error, the measured peak and rms
// deviations, and the largest peak deviation allowed (from the range file).
struct K5HFRangeResult {
  double Gain;
  double MainTau;
  double Amp1;
  double Tau1;
  double Amp2;
  double Tau2;
  double TheoreticalRms;
  double PeakDev;
  double RmsDev;
  double MaxDev;
};

struct K5HFResults {
  K5HFRangeResult Range[3];
};

// TRUE when the file was read completely.
bool ReadProtocol_K5Protocol(ConstStringRef name, TransferResult (&muxTest)[4], K5TestResults& results,
                             K5HFResults& hf);
void FillInfo_K5Protocol(K5TestResults& results);
