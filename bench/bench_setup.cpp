// Reading and writing a full configuration file: the program as delivered, with
// every settings block of the modules that keep one in the file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "amplifier/Amplifier.h"
#include "browser/ShowPulsed.h"
#include "configdialogs/SerialDialog.h"
#include "echem/Chirp.h"
#include "lockin/LockIn.h"
#include "photometry/Photometry.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"
#include "storage/SetupFile.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "tools/SolChanger.h"

namespace {

// A folder of its own, removed with the file when the program ends.
struct BenchFolder {
  std::string path;
  BenchFolder() {
    char pattern[] = "/tmp/quorix-bench-setup-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~BenchFolder() { std::filesystem::remove_all(path); }
};

// One full configuration file, written once.
const std::string& SetFile() {
  static const BenchFolder folder;
  static const std::string path = [] {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    ProgramKind_StimBase = KindPotentiostat_StimBase;
    AmplOnly_StimBase = true;
    InitModule_StimBase();
    Assign_Strings(ProgramName_StimBase, "Quorix");
    InitModule_ShowPulsed();
    InitModule_Photometry();
    InitModules_LockIn();
    InitModules_Chirp();
    InitModule_SolChanger();
    InitModules_Amplifier();
    InitModule_SerialDialog();
    InitSettings_SetupProcs(false);
    const std::string file = folder.path + "/Quorix.set";
    SaveFile_SetupFile(ConstStringRef(file.c_str(), int32_t(file.size())));
    return file;
  }();
  return path;
}

void BM_ReadSetFile(benchmark::State& state) {
  const std::string& path = SetFile();
  const ConstStringRef name(path.c_str(), int32_t(path.size()));
  for (auto _ : state) {
    ByteFile file{-1, nullptr, 0, false};
    bool changed = false;
    if (!Open_IOBytes(name, nullptr, ModeRead_IOBase, file)) {
      state.SkipWithError("cannot open the configuration file");
      break;
    }
    const bool read = Read_SetupFile(name, file, changed);
    Close_IOBytes(file);
    if (!read) {
      state.SkipWithError("the configuration file was refused");
      break;
    }
    benchmark::DoNotOptimize(Settings_Setup.CRC);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) *
                          int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadSetFile)->Unit(benchmark::kMicrosecond);

void BM_SaveSetFile(benchmark::State& state) {
  const std::string& path = SetFile();
  const ConstStringRef name(path.c_str(), int32_t(path.size()));
  for (auto _ : state) {
    if (!SaveFile_SetupFile(name)) {
      state.SkipWithError("the configuration file could not be saved");
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) *
                          int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_SaveSetFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
