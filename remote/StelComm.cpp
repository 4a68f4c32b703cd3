#include "remote/StelComm.h"

#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

void InitModules_StelComm() { State_StimBase.BatchActive = false; }

// The link's transport (the polled pair of batch files) comes with its own
// module; until then a configured link stays inactive and the notebook says
// so, so that a controlling program's silence has a visible reason.
void Activate_StelComm() {
  State_StimBase.BatchActive = false;
  if (Settings_Setup.BatchCommKind == 0) return;
  WriteLine_TermIO("Batch communication is not available: the link stays inactive.");
}

void Close_StelComm() { State_StimBase.BatchActive = false; }

void Process_StelComm() {
  if (!State_StimBase.BatchActive) return;
  // An active link cannot arise yet (Activate_StelComm never starts one).
  State_StimBase.BatchActive = false;
}
