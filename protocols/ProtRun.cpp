#include "protocols/ProtRun.h"

#include "display/ControlDialog.h"
#include "storage/StimBase.h"

int32_t Running_ProtRun = 0;

void InitModule_ProtRun() {
  Running_ProtRun = 0;
  Hook_StartProtocol_ProtRun = StartProtocol_ProtRun;
}

void StartProtocol_ProtRun(int32_t number) {
  Running_ProtRun = number;
  State_StimBase.ProtocolRunning = true;
}

// The run steps through the protocol's events; this program has no event
// executors yet, so a started run has no event left to execute and ends at
// its first step.
void NextProtocol_ProtRun() {
  if (Running_ProtRun == 0) return;
  Running_ProtRun = 0;
  State_StimBase.ProtocolRunning = false;
}
