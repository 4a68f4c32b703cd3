// The whole automatic calibration of a Zento 58's patch-clamp board (a Kova 6
// 'Y' board, bits 0x100, 0x200, 0x4000, on a simulated Tavi 4+4 unit) in
// virtual time: both stimulus ranges with the high-frequency compensation.
// Counter "virtual_per_wall": the simulated seconds the calibration takes
// per second of real time (goal at least 50).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/TaviBenchWorld.h"
#include "ampcalibration/K5AutoCal.h"
#include "ampcalibration/K5CalHF.h"
#include "ampcalibration/TestBase.h"
#include "ampcalibration/TestIO.h"
#include "daq/ADMeasure.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/Tavi44Interface.h"
#include "daq/Tavi44Tools.h"
#include "daq/VornBoards.h"
#include "daq/VornEEPROM.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5EEPROM.h"
#include "patchclamp/K5Init.h"
#include "patchclamp/K5Scale.h"
#include "patchclamp/K5Set.h"
#include "patchclamp/K5Types.h"
#include "platform/sim/SimKova6.h"
#include "platform/sim/SimTavi44.h"
#include "platform/sim/SimWorld.h"
#include "platform/sys/SysClock.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"

namespace {

// Both readers return a fixed nonzero code and never touch the buffer pointer or the length, so
// initialization gets no scale or CFast data from them; they differ only in the code they return.
int32_t NoScaleFile(StringRef, uint8_t*&, int32_t&, bool) { return 3; }
int32_t NoCFastFile(StringRef, uint8_t*&, int32_t&, bool) { return 4; }

// Everything up to the loop runs once: the simulated unit and board are built, the EEPROM image is
// installed and the amplifier is initialized. Each iteration then runs both calibrations and adds
// up real and virtual time, and teardown follows the counters.
void Calibration(benchmark::State& state)
{
  std::string base;
  // FreshTaviWorld fills base with the folder that the last line of this function removes.
  SimTavi44Unit* unit = FreshTaviWorld("ampcal", 1, base);
  InitModule_Buffer();
  InitModule_BrioBase();
  InitModule_VornBoards();
  InitModule_Brio();
  InitModule_VornEEPROM();
  InitModule_ADMeasure();
  InitAllModules_K5Init();
  InitModule_TestBase();
  InitModule_TestIO();
  // With echo off, terminal text written during calibration stays off stdout.
  EchoToStdout_TermIO = false;

  SimKova6Config kova;
  kova.device = WorldDevice_SimTavi44(unit);
  kova.test_dac = 4;
  kova.mux_adc = 8;
  kova.eeprom_do_bit = 12;
  kova.probe = SimKova6Config::Probe::shielded;
  kova.ref_gain_trim = true;
  kova.vmon_adc = 5;
  // The returned handle is what later selects this board's EEPROM.
  const int32_t board = Add_SimKova6(kova);
  // A 64 KiB image of 0xFF bytes; the second copy is 8 bytes long, so it carries the literal's
  // terminating zero as well.
  std::vector<uint8_t> image(65536, 0xFF);
  std::memcpy(image.data(), "EEPROM_Kova", 11);
  std::memcpy(image.data() + 16, "246810Y", 8);
  K5ScaleRecord scale;
  DefaultRecord_K5Scale(scale);
  // The page number times 256 gives the byte offset; a page of 3 puts the record at byte 768.
  ScaleToRecord_K5EEPROM(scale, image.data() + ScalePage_K5EEPROM(0, false) * 256);
  ScaleToRecord_K5EEPROM(scale, image.data() + ScalePage_K5EEPROM(0, true) * 256);
  // The image must be in place before initialization below reads the board.
  SetEEPROMContents_SimWorld(EEPROM_SimKova6(board), image);
  char message[256] = {};
  uint8_t first = 0, last = 0;
  DoInitializeAndCheckForLife_K5Init(message, first, last, 5, true, false, false, true, NoScaleFile, NoCFastFile);
  SendToHardware_K5Set = true;
  TimedRangeSwitch_K5Base = false;
  TesterMode_K5Base = true;

  // ok is the last operand of the expression below, so one failed iteration keeps it false for
  // good, while every later iteration still runs its calibration.
  double wall = 0.0, simulated = 0.0;
  bool ok = true;
  for (auto _ : state) {
    InitModule_K5AutoCal();
    K5HFResults results{};
    // Only ranges 1 and 2 get a MaxDev of 0.05; every other field stays zero from the value
    // initialization.
    results.Range[1].MaxDev = results.Range[2].MaxDev = 0.05;
    const double virtualStart = Now_SysClock();
    const auto start = std::chrono::steady_clock::now();
    // Short-circuit order: if the first calibration fails, the VrefX2 calibration does not run in
    // that iteration.
    ok = CalibAll_NoVrefX2_K5AutoCal(results) && Calib_VrefX2_K5AutoCal() && ok;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Virtual time comes from the program clock, not from steady_clock; 30 virtual seconds in 0.5
    // wall seconds gives a counter of 60.
    simulated += Now_SysClock() - virtualStart;
  }
  state.counters["virtual_per_wall"] = wall > 0 ? simulated / wall : 0.0;
  // The mean virtual duration of one calibration, over the 2 iterations fixed below.
  state.counters["virtual_s"] = simulated / double(state.iterations());
  state.counters["succeeded"] = ok ? 1.0 : 0.0;
  std::printf("calibration: %.1f virtual seconds per wall second\n", wall > 0 ? simulated / wall : 0.0);
  // Tester mode is switched off before the modules and simulated devices are shut down.
  TesterMode_K5Base = false;
  Shutdown_K5CalHF();
  Clear_SimKova6();
  Shutdown_Brio();
  Shutdown_Tavi44Interface();
  DestroyAll_SimTavi44();
  Detach_SimWorld();
  SetVirtual_SysClock(false);
  std::filesystem::remove_all(base);
}
BENCHMARK(Calibration)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
