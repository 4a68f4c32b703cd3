#pragma once
#include <cstdint>
#include <span>

// The amplifier engine's access to the AD/DA interface: every channel
// operation first routes the shared test DAC and multiplexer ADC of a Zededi
// to the active board; register words go to the board's command port. Also
// the interface kind and board version per amplifier kind, the interface's
// start for the amplifier, and the timed range switch, which changes the
// probe's feedback resistor in the middle of a short stimulus while the test
// integrator discharges the probe.

void Sample_K5AD(int32_t adc, double& interval, std::span<int16_t> buffer, int32_t points, bool qMuxAdc);
void StimAndSample_K5AD(int32_t dac, int32_t adc, double& interval, std::span<const int16_t> stim,
                        std::span<int16_t> samples, int32_t points, bool qTestDac, bool qMuxAdc);
bool PolyStimAndSample_K5AD(int32_t channels, int32_t points, uint16_t mode, std::span<const uint16_t> dacList,
                            std::span<const uint16_t> adcList, double& interval, std::span<int16_t* const> dacBuffers,
                            std::span<int16_t* const> adcBuffers);
void SetDacReal_K5AD(int32_t dac, double volts, bool qTestDac);
void SetDac_K5AD(int32_t dac, int32_t units, bool qTestDac);
double ReadAdcReal_K5AD(int32_t adc, bool qMuxAdc);
int32_t ReadAdc_K5AD(int32_t adc, bool qMuxAdc);

void SendByte_K5AD(uint16_t word);
uint8_t GetBoardType_K5AD();
void SetBoardType_K5AD(uint8_t kind);
void GetCorrections_K5AD(uint8_t kind, double& delay, double& inputTau, double& outputTau, double& sampleCorrection);
void SetInitParameters_K5AD();
void SetKovaType_K5AD(uint8_t kind, uint8_t adBoard);
bool InitInterface_K5AD(uint8_t kind, uint8_t adBoard, bool lookForRell5);
void Shutdown_K5AD();

// Samples of the timed range switch's stimulus and where its words and test
// DAC pulses sit in it.
constexpr int32_t SwitchSamples_K5SwitchRange = 2020;
constexpr double SwitchInterval_K5SwitchRange = 1e-5;

void NewRange_K5SwitchRange(int32_t range);
