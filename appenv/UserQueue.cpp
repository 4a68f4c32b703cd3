#include "appenv/UserQueue.h"

namespace {

AfterProc_UserQueue AfterProcsStack[AfterProcSlots_UserQueue] = {};

}  // namespace

void InitModule_UserQueue() {
  for (auto& slot : AfterProcsStack) slot = nullptr;
}

bool InstallAfterProc_UserQueue(AfterProc_UserQueue proc) {
  if (proc == nullptr) return false;
  for (const auto slot : AfterProcsStack)
    if (slot == proc) return true;
  for (auto& slot : AfterProcsStack) {
    if (slot == nullptr) {
      slot = proc;
      return true;
    }
  }
  return false;
}

void ExecuteAfterStack_UserQueue() {
  for (int32_t i = AfterProcSlots_UserQueue - 1; i >= 0; --i) {
    // The slot is read again just before the call: a procedure that ran may
    // have installed another into a slot below this one.
    const AfterProc_UserQueue proc = AfterProcsStack[i];
    if (proc != nullptr) {
      proc();
      AfterProcsStack[i] = nullptr;
    }
  }
}
