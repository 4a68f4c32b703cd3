#pragma once
#include <cstdint>

// Four small measurements on the AD/DA interface that the potentiostat
// service code and the Zento 70 driver share: moving a trim DAC until an
// input reads zero, the gain of a DA-to-AD path, a common-mode rejection
// figure, and the current noise of the active potentiostat. They block the
// main thread while they sample.

// The procedure that writes the trim DAC's variable to the hardware.
using SendProc_ZentoMeasure = void (*)();

// Searches the value of dacValue (0..maxValue) at which the AD channel reads
// zero; reverse negates the reading. TRUE when the search ended normally;
// FALSE with Error_ZentoTypes 13 (timeout), 16 (too many steps) or 0 (the
// search ran into a limit). The DAC keeps the last value tried.
bool AdjustOffset_ZentoMeasure(uint16_t& dacValue, int32_t adc, SendProc_ZentoMeasure send, int32_t maxValue,
                               bool reverse);
// The gain from the DA to the AD channel with a square wave of amplitude volts.
double Gain_ZentoMeasure(int32_t dac, int32_t adc, double amplitude);
// The common-mode figure of one or two DA channels driven with the same sine
// into the AD channel; smaller is better; 3.4028234663852886e38 when it
// cannot be measured.
double CMR_ZentoMeasure(int32_t dacCount, int32_t dac1, int32_t dac2, int32_t adc, double amplitude);
// The rms current noise of the active potentiostat in amperes.
double Noise_ZentoMeasure();
// Installs the measurements where the drivers reach them.
void InitModule_ZentoMeasure();
