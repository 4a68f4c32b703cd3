#pragma once
#include <cstdint>

#include "ampcalibration/Protocol.h"

// What the sources of Z5Measure share: the working calibration the tests
// build up, and the primitives every test measures with.

namespace Z5MeasureInternal {

// No stimulus-input scale: no stimulus correction, the stimulus DAC left alone.
constexpr uint8_t NoStimScale = 173;
constexpr double Interval = 0.2e-3;
constexpr int32_t Points = 512;

// Multiplexer channels of the board's list.
enum : uint8_t {
  MuxStimFilterOut = 0,
  MuxReferenceOut = 1,
  MuxCounterElectrode = 2,
  MuxIRCompensation = 3,
  MuxStimScalingOut = 5,
  MuxWorkingElectrodeOut = 6,
  Mux10Vref = 8,
  MuxAGND = 9,
  MuxInitDac = 11,
  MuxSubtractionDac = 12,
  MuxVoltageFilterOut = 13,
  MuxCurrentFilterIn = 15
};

enum : int32_t { Dac8 = 0, Dac12 = 1, Dac16 = 2 };

extern double LocMuxGain, LocMuxOffset, LocMuxX100Gain, LocMuxX100Offset;
extern bool LocMuxX100Active;
extern double LocInternalGround;
extern double LocInitDacFactor[2];
extern double LocInitDacOffset, LocSubtrDacOffset;
extern double LocStimFilterFactor, LocStimFilterOffset;
extern double LocStimScaleFactor[4], LocStimScaleOffset[4];
extern uint16_t LocWorkElectrOffsetDac[3];
extern uint16_t LocCoAmpOffsetDac[2][3];
extern uint16_t LocCurrentOffsetDac[12];
extern double LocCurrentOutFactor[12], LocCurrentOutOffset[12];
extern uint16_t LocVoltageOffsetDac[4];
extern double LocVoltageOutFactor[4];

extern float ChirpRealArray[1025];
extern int16_t ChirpIntArray[4097];

using DacSetter = void (*)(uint16_t);

void InitHardware(uint8_t muxChannel, uint8_t stimScale, uint16_t weDac, uint16_t coAmpDac, uint16_t currentDac,
                  uint16_t voltageDac);
// The common setting with the offsets the earlier tests found (current offset of range 2).
void InitHardwareUsual(uint8_t muxChannel);
void SetStimDacScaleAndOffset(uint8_t stimScale);
void SetStimDacOffset(uint8_t stimScale);
void CorrectOffsetForMux(double& v);
void CorrectGainForMux(double& g);
void CorrectGainForStimDac(double& g, uint8_t stimScale);
void CorrectedMeanAndRms(int32_t adc, double interval, int32_t n, double& mean, double& rms);
double CorrectedGain(int32_t dac, int32_t adc, double amplitude, double interval, uint8_t stimScale);
bool DoFindDacValue(int32_t adc, double target, DacSetter setDac, int32_t dacKind, double& dacValue, bool& found,
                    bool rising, double settle, int32_t& iterations, bool fine);
void FindDacValue(int32_t adc, double target, DacSetter setDac, int32_t dacKind, double& dacValue, bool& found,
                  bool rising, double settle);
// The search into an offset-DAC entry: its code and found flag.
void FindDacValueInto(OffsetDacResult& entry, int32_t adc, double target, DacSetter setDac, int32_t dacKind,
                      bool rising, double settle);
bool GetFilterParameters(int32_t index, double& tauInterval, double& gainInterval, double& startFrequency,
                         double& settleTime, bool isControlBandwidth);
void GetTau(ExponentialResult& result, int32_t dac, int32_t adc, double amplitude, double interval,
            uint8_t stimScale, int32_t stepIndex, bool invert);
void GetMinus3db(FoQResult& result, int32_t dac, int32_t adc, double amplitude, double interval,
                 double startFrequency, uint8_t stimScale, int32_t stepIndex);
void SetStimAndControlBandwidth(int32_t index);
void MuxZeroV(double& mean, double& rms);
bool WriteResults();
void WritePausingIndex(int32_t stepIndex);
void MakeChirp();

// A step that may not measure through a dead path or a failed acquisition.
bool UsableGain(double g);
// The entry's value becomes not-a-number so the report fails it; counted as
// an error even when the report does not compare.
void FailValue(LimitedValue& v);
void SetTransfer(TransferResult& r, double gain, double offset, double noise);

// The step protocol: runs measure for the step until the panel lets the
// test go on; FALSE when the test is to return (aborted).
template <typename F>
bool Step(int32_t index, F measure);
bool Aborted();
bool FirstBoardOnly();
bool SecondBoardOnly();

}  // namespace Z5MeasureInternal

#include "potservice/Z5Measure.h"

template <typename F>
bool Z5MeasureInternal::Step(int32_t index, F measure) {
  (void)index;
  do {
    if (ExecuteTestProc_Z5Measure()) measure();
  } while (!DoContinueProc_Z5Measure());
  return !DoAbortProc_Z5Measure();
}
