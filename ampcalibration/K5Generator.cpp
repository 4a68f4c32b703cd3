#include "ampcalibration/K5Generator.h"

#include <algorithm>
#include <vector>

#include "daq/Brio.h"

namespace {

// The interface output that carries the amplifier's command words.
constexpr int32_t CommandChannel = 9;

}  // namespace

void SwitchTimeCourse_K5Generator(int32_t address, int32_t switchIndex, int32_t data, int32_t adc, double interval,
                                  int32_t points, std::span<int16_t> record)
{
  const int32_t n = std::min<int32_t>(points, int32_t(record.size()));
  if (n <= 0) return;
  const uint16_t base = uint16_t(address * 256);
  for (int32_t i = 0; i < n; ++i) record[size_t(i)] = int16_t(uint16_t((data | 0xC000) + base));
  if (switchIndex >= 0 && switchIndex < n) record[size_t(switchIndex)] = int16_t(uint16_t((data | 0x8000) + base));
  // The words go out while the samples come in: the record is both.
  const std::vector<int16_t> words(record.begin(), record.begin() + n);
  double at = interval;
  StimAndSample_Brio(CommandChannel, adc, at, words, record.subspan(0, size_t(n)), n);
}

void InitModule_K5Generator() {}
