#pragma once
#include <cstdint>
#include <span>

// Plays a record of amplifier command words that switches one register at a
// chosen sample while an ADC is sampled into the same record: the effect of
// a switch seen in time.

constexpr int32_t RecordPoints_K5Generator = 32;

void SwitchTimeCourse_K5Generator(int32_t address, int32_t switchIndex, int32_t data, int32_t adc, double interval,
                                  int32_t points, std::span<int16_t> record);
void InitModule_K5Generator();
