#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "daq/Tavi44Interface.h"
#include "platform/sys/SysClock.h"

// Continuous stimulate-and-sample through the adapter's entry points as the
// acquisition drives them, on looped-back simulated units in virtual time:
// shared by the tests and the benchmark.

// The stimulus of output channel c in frame f: a sawtooth within +-10000
// units (+-3.1 V), offset per channel so that swapped channels show.
inline int16_t Wave(int32_t channel, int64_t frame) {
  return int16_t((frame * 7 + channel * 3001) % 20000 - 10000);
}

// Continuous stimulate-and-sample of `seconds` of virtual time, polling every
// pollEvery seconds as the acquisition does: every output frame is queued once, every
// input frame read once and compared with what the loop-back must return.
struct StreamResult {
  int64_t read = 0;
  int64_t wrong = 0;
  int64_t firstWrong = -1;
  bool overflow = false;
  int32_t status = 0;
  double elapsed = 0.0;
};

inline StreamResult Stream(const std::vector<int16_t>& dacs, const std::vector<int16_t>& adcs, double interval,
                    double seconds, int32_t tolerance, const std::vector<int32_t>& expectFrom,
                           double pollEvery = 0.01) {
  StreamResult result;
  const int64_t total = int64_t(std::llround(seconds / interval));
  const int32_t first = 20000;
  std::vector<std::vector<int16_t>> out(dacs.size(), std::vector<int16_t>(first));
  std::vector<int16_t*> outData(dacs.size());
  int64_t written = 0;
  auto fill = [&](int32_t n) {
    for (size_t c = 0; c < dacs.size(); ++c) {
      if (out[c].size() < size_t(n)) out[c].resize(size_t(n));
      for (int32_t i = 0; i < n; ++i) out[c][size_t(i)] = Wave(int32_t(c), written + i);
      outData[c] = out[c].data();
    }
  };
  fill(first);
  std::vector<std::vector<int16_t>> in(adcs.size());
  std::vector<int16_t*> inData(adcs.size(), nullptr);
  for (size_t k = 0; k < adcs.size(); ++k) {
    in[k].resize(size_t(first));
    inData[k] = in[k].data();
  }
  bool pulsed = false;
  AttachDriver_SysClock();
  const double start = Now_SysClock();
  result.status = StartStimAndSample_Tavi44Interface(int32_t(dacs.size()), int32_t(adcs.size()), first, first,
                                                     dacs.data(), adcs.data(), interval, outData.data(),
                                                     inData.data(), pulsed, false, true);
  if (result.status != 0) {
    DetachDriver_SysClock();
    return result;
  }
  written = first;
  while (result.read < total && Now_SysClock() - start < seconds + 5.0) {
    Advance_SysClock(pollEvery);
    int32_t available = 0;
    bool overflow = false;
    result.status = GetReadAvailable_Tavi44Interface(available, overflow);
    if (result.status != 0) break;
    result.overflow = result.overflow || overflow;
    int32_t n = int32_t(std::min<int64_t>(available, total - result.read));
    if (n > 0) {
      for (size_t k = 0; k < adcs.size(); ++k) {
        if (in[k].size() < size_t(n)) in[k].resize(size_t(n));
        inData[k] = in[k].data();
      }
      result.status = ReadFromFifo_Tavi44Interface(n, inData.data());
      if (result.status != 0) break;
      for (int32_t i = 0; i < n; ++i) {
        for (size_t k = 0; k < adcs.size(); ++k) {
          int16_t expected = Wave(expectFrom[k], result.read + i);
          if (std::abs(int32_t(in[k][size_t(i)]) - expected) > tolerance) {
            if (result.firstWrong < 0) result.firstWrong = result.read + i;
            ++result.wrong;
          }
        }
      }
      result.read += n;
    }
    // Keep the outputs a little ahead of the last frame read.
    int32_t space = UnitDescr_Tavi44Interface[0].FrameSpace;
    if (ActiveUnits_Tavi44Interface == 2) space = std::min(space, UnitDescr_Tavi44Interface[1].FrameSpace);
    int32_t more = int32_t(std::min<int64_t>(space, total + first - written));
    if (more > 0) {
      fill(more);
      result.status = AppendToFifo_Tavi44Interface(more, outData.data());
      if (result.status != 0) break;
      written += more;
    }
  }
  result.elapsed = Now_SysClock() - start;
  int32_t stopped = Stop_Tavi44Interface();
  if (result.status == 0) result.status = stopped;
  DetachDriver_SysClock();
  return result;
}

