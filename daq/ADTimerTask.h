#pragma once
#include <cstdint>
#include <span>

// The FIFO pump of the Brio-2 and Brio-3: a background thread that, several
// times per FIFO fill, moves the samples waiting in the board's input FIFO into
// a ring in memory and refills the output FIFO from the output cache, so that a
// run larger than the board's FIFO keeps going. The main thread then polls,
// reads and appends through the ring and the cache under the pump's mutex.
// Samples are 16-bit; positions and counts are in samples of all channels.

// 0 ok, -1 mutex, -2 thread, -3 allocation or no output cache. cacheSamples:
// room of dacData; group: compression x sequence channels; slotTime sets the
// period (eight passes per FIFO fill, at most 0.05 s).
int32_t Start_ADTimerTask(int16_t* dacData, int32_t adcTotal, int32_t dacTotal, int32_t prefill, int32_t cacheSamples,
                          int32_t group, double slotTime, bool continuous);
void Stop_ADTimerTask();
bool IsRunning_ADTimerTask();
// Runs one pass and returns the samples in the ring; overflow: the ring overflowed
// or the run ended.
int32_t GetAvailableData_ADTimerTask(bool& overflow);
// count: delivered samples per channel wanted, on return delivered.
void ReadData_ADTimerTask(int32_t& count, int32_t compression, int32_t average, int32_t channels, int32_t buffersUsed,
                          std::span<int16_t* const> buffers);
// Continuous runs only: count delivered samples per channel behind the pending output.
bool AppendData_ADTimerTask(int32_t count, int32_t compression, int32_t channels, std::span<int16_t* const> buffers);
void SetDebug_ADTimerTask(bool on);
// Seconds between passes of the running pump.
double Period_ADTimerTask();
void InitModule_ADTimerTask();
void Shutdown_ADTimerTask();
