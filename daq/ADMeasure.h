#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The measurement toolkit on the AD/DA interface shared by the amplifier
// engine, the potentiostat drivers and the calibration and test code: square
// and sine templates, cycle averaging, gain and time constant of a DA-to-AD
// path, mean and RMS, a two-band noise variance, quick means, and the
// per-interface timing corrections of the chirp analysis. Also the test-output
// level that gates all test and debug output.

constexpr int32_t ArrayHigh_ADMeasure = 1201;

// 0 off; 1 and above enable the test writers; exactly 2 enables
// DataArrayInfo_ADMeasure; 3 and above add the debug lines.
extern uint8_t TestWriteMode_ADMeasure;
extern double DacToAdcDelay_ADMeasure;    // s
extern double InputFilterTau_ADMeasure;   // s
extern double OutputFilterTau_ADMeasure;  // s
extern double SampleCorrection_ADMeasure; // sample intervals
extern int32_t LastPoints_ADMeasure;
// Scratch arrays shared by every measurement, also lent to callers as work arrays.
extern int16_t StimArray_ADMeasure[ArrayHigh_ADMeasure + 1];
extern int16_t DataArray_ADMeasure[ArrayHigh_ADMeasure + 1];
extern int32_t SumArray_ADMeasure[ArrayHigh_ADMeasure + 1];
extern int16_t AvgArray_ADMeasure[ArrayHigh_ADMeasure + 1];

void InitModule_ADMeasure();
void GetCorrections_ADMeasure(uint8_t kind, double& delay, double& inputFilterTau,
                              double& outputFilterTau, double& sampleCorrection);
int32_t GetAdcLatency_ADMeasure(double interval);
double GetDacToAdcPhase_ADMeasure(int16_t dac, int16_t adc, double interval);
// Open arrays: templateHigh is the highest index of the caller's array.
void MakeSquareWave_ADMeasure(int32_t amplitude, int32_t halfPeriod, int32_t cycles,
                              int16_t* templ, int32_t templateHigh);
void MakeSineWave_ADMeasure(int32_t amplitude, int32_t halfPeriod, int32_t cycles, int16_t* templ,
                            int32_t templateHigh);
void AverageCycles_ADMeasure(int32_t halfPeriod, int32_t cycles, const int16_t* data,
                             int32_t dataHigh, int32_t* sums, int32_t sumsHigh, int16_t* averages,
                             int32_t averagesHigh);
double PeakAmplitude_ADMeasure(const int16_t* averaged, int32_t averagedHigh, int32_t halfPeriod,
                               int32_t window);
bool GetTauFromSquareWave_ADMeasure(int32_t startIndex, int32_t halfPeriod, int32_t cycles,
                                    double interval, bool exponential, const int32_t* sums,
                                    int32_t sumsHigh, double& tau, double& amplitude,
                                    double& base);
double Gain_ADMeasure(int32_t dac, int32_t adc, double amplitude, double interval);
bool TimeConstant_ADMeasure(int32_t dac, int32_t adc, double amplitude, double interval,
                            int32_t startIndex, bool exponential, double& tau, double& amp,
                            double& base);
// The samples are changed: the truncated mean is subtracted in place.
void ComputeMeanAndRms_ADMeasure(int32_t adc, int16_t* samples, int32_t count, double& mean,
                                 double& rms);
void MeanAndRms_ADMeasure(int32_t adc, double interval, int32_t points, double& mean,
                          double& rms);
void Variance_ADMeasure(int32_t adc, double interval, double& withinBlock, double& blockMeans);
double SampleMean_ADMeasure(int32_t adc);
void Sample2Means_ADMeasure(int32_t adc1, int32_t adc2, double& mean1, double& mean2);
void DataArrayInfo_ADMeasure(ConstStringRef label);
