// The Zento 50 calibration of both amplifiers of a Zento 52 (boards with
// every error of the self-tests, on a simulated Tavi 4+4 unit) in virtual
// time: the whole test chain with the filter frequencies, extraction and the
// scale written to each board's EEPROM. Counter "virtual_per_wall": the
// simulated seconds the calibration takes per second of real time (goal 100).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/TaviBenchWorld.h"
#include "ampcalibration/TestBase.h"
#include "ampcalibration/TestIO.h"
#include "daq/ADMeasure.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/Tavi44Interface.h"
#include "daq/Tavi44Tools.h"
#include "daq/VornBoards.h"
#include "dialogs/ModDialog.h"
#include "platform/sim/SimTavi44.h"
#include "platform/sim/SimWorld.h"
#include "platform/sim/SimZento5x.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiResponder.h"
#include "potentiostat/Z5Init.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/ZentoTypes.h"
#include "potservice/PotDebugZento50.h"
#include "potservice/Z5Measure.h"
#include "potservice/Z5Protocol.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/IOBase.h"
#include "storage/Setup.h"

namespace {

void Calibration(benchmark::State& state) {
  std::string base;
  // Returns the simulated unit and fills base with the world's folder. That folder is removed at
  // the end.
  SimTavi44Unit* unit = FreshTaviWorld("z5cal", 3, base);
  InitModule_Buffer();
  InitModule_BrioBase();
  InitModule_VornBoards();
  InitModule_Brio();
  InitModule_ModDialog();
  InitModule_TestBase();
  InitModule_TestIO();
  Reset_UiResponder();
  EchoToStdout_TermIO = false;
  SimZento5xConfig c;
  c.device = WorldDevice_SimTavi44(unit);
  c.boards = 2;
  c.letter = 'B';
  c.serial = "523817";
  c.mux_adc = 8;
  c.eeprom_do_bit = 12;
  c.test_dac = 4;
  // Each of the two boards gets its own set of self-test errors.
  c.errors[0] = ServiceErrors_SimZento5x(0);
  c.errors[1] = ServiceErrors_SimZento5x(1);
  Add_SimZento5x(c);
  Settings_Setup.ADBoard = Tavi44_Brio;
  Settings_Setup.BatchCommKind = 0;
  InitModule_ZentoTypes();
  InitModule_Z5Measure();
  InitAllModules_Z5Panel();
  InitModule_Z5Protocol();
  InitModule_PotDebugZento50();
  SetDirectory_IOBase("");
  for (const char* name : {"Selftest_1x0.ZN5", "Ranges_1x0.ZN5"})
    std::filesystem::copy_file(std::string(QUORIX_SOURCE_DIR) + "/potservice/data/" + name, base + "/" + name);
  char message[256] = {};
  uint8_t first = 0, last = 0;
  // Runs once before timing. first and last receive outputs the loop does not use.
  InitializeAndCheckForLife_Z5Init(message, first, last, Tavi44_Brio, true);
  TestWriteMode_ADMeasure = 0;

  double wall = 0.0, simulated = 0.0;
  bool ok = true;
  for (auto _ : state) {
    // Two clocks run side by side. Now_SysClock gives simulated time, and steady_clock gives wall
    // time. Their sums per iteration make the ratio.
    const double virtualStart = Now_SysClock();
    const auto start = std::chrono::steady_clock::now();
    // The call sits left of && ok, so both boards are calibrated every iteration even after a
    // failure. Any failure keeps ok false.
    ok = DoCalibrateZento50_PotDebugZento50(0) && ok;
    ok = DoCalibrateZento50_PotDebugZento50(1) && ok;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    simulated += Now_SysClock() - virtualStart;
  }
  // Guarded so that a zero wall time reports 0 instead of dividing by zero.
  state.counters["virtual_per_wall"] = wall > 0 ? simulated / wall : 0.0;
  state.counters["virtual_s"] = simulated / double(state.iterations());
  state.counters["succeeded"] = ok ? 1.0 : 0.0;
  std::printf("Zento 50 calibration: %.1f virtual seconds per wall second\n", wall > 0 ? simulated / wall : 0.0);
  Clear_SimZento5x();
  Shutdown_Brio();
  Shutdown_Tavi44Interface();
  DestroyAll_SimTavi44();
  Detach_SimWorld();
  // The clock is switched back to real time after the simulated devices are gone.
  SetVirtual_SysClock(false);
  Reset_UiResponder();
  std::filesystem::remove_all(base);
}
// Exactly two iterations. virtual_s is their mean.
BENCHMARK(Calibration)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
