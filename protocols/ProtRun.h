#pragma once
#include <cstdint>

// The protocol run controller: which protocol of the pool runs.

// The protocol running (1..), 0 when none.
extern int32_t Running_ProtRun;

// No protocol runs; installs the start of protocols where the control window calls it.
void InitModule_ProtRun();
// Starts protocol n of the pool.
void StartProtocol_ProtRun(int32_t number);
// One step of the protocol run controller and of a running series
// acquisition; returns at once when neither runs.
void NextProtocol_ProtRun();
