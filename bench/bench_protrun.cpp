// The run controller's tick on a protocol of 10,000 non-blocking events
// without delay: one main-loop pass executes them all (goal: at least 1e5
// events per second).
#include <benchmark/benchmark.h>

#include <cstring>

#include "display/ControlDialog.h"
#include "proteditor/ProtDialog.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtRun.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

constexpr int32_t kEvents = 10000;

// A pool of one protocol: Value events alternating with Empty, SetOsci and ClearKey.
void MakePool() {
  InitModule_Buffer();
  InitModule_StimBase();
  InitModule_TermIO();
  EchoToStdout_TermIO = false;
  AmplOnly_StimBase = false;
  Settings_Setup.WriteEvents = false;
  Settings_Setup.WipeAtStart = false;
  InitModules_ProtDialog();
  constexpr int32_t sizes[] = {10, 48, 304};
  ProtocolTree_ProtBase = Define_Tree("Protocol.VN", 3, sizes, sizes, nullptr, nullptr, nullptr);
  ProtocolRoot_ProtBase = Create_Tree(ProtocolTree_ProtBase, nullptr);
  auto* protocol = static_cast<char*>(Create_Tree(ProtocolTree_ProtBase, ProtocolRoot_ProtBase));
  std::strcpy(protocol + 4, "Tick");
  const uint8_t types[] = {29, 0, 29, 8};
  for (int32_t i = 0; i < kEvents; ++i) {
    auto* event = static_cast<uint8_t*>(Create_Tree(ProtocolTree_ProtBase, protocol));
    event[6] = types[i % 4];
    if (event[6] == 29) {  // Value-1 := Value-1 + 1
      event[192] = 3;
      event[194] = 1;
      const double one = 1.0;
      std::memcpy(event + 48, &one, sizeof one);
    }
  }
}

void BM_TickOfNonBlockingEvents(benchmark::State& state) {
  MakePool();
  char message[128] = "";
  for (auto _ : state) {
    Settings_Setup.Value[0] = 0.0;
    if (!ExecProtocol_ControlDialog(1, message)) state.SkipWithError(message);
    NextProtocol_ProtRun();
    if (Settings_Setup.Value[0] != kEvents / 2) state.SkipWithError("not every event ran in the one pass");
    NextProtocol_ProtRun();  // the end of the protocol: nothing left to return to
  }
  state.SetItemsProcessed(state.iterations() * kEvents);
  Shutdown_Tree(ProtocolTree_ProtBase);
}
BENCHMARK(BM_TickOfNonBlockingEvents)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
