#include "display/Display.h"

#include "dialogs/DialogUt.h"
#include "storage/Tree.h"

namespace {

constexpr int32_t LastTraceID = 32;

TraceRecord* Child(void* sweep, int32_t n) { return static_cast<TraceRecord*>(Get_Tree(sweep, n)); }

// The trace of the sweep with that ID. Traces usually sit at the position of
// their ID, so that one is tried before the search from the first.
TraceRecord* TraceWithID(void* sweep, int32_t id) {
  TraceRecord* trace = Child(sweep, id);
  if (trace != nullptr && trace->TraceCount == id) return trace;
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    trace = Child(sweep, n);
    if (trace->TraceCount == id) return trace;
  }
  return nullptr;
}

bool LeakToMain(void* leak, void*& main) {
  TraceRecord* found = nullptr;
  const bool ok = GetLeakToMainTrace_Display(static_cast<TraceRecord*>(leak), found);
  main = found;
  return ok;
}

}  // namespace

bool GetLeakToMainTrace_Display(TraceRecord* leak, TraceRecord*& main) {
  main = nullptr;
  if (leak == nullptr || (leak->DataKind & LeakTrace_Pulsed) == 0) return false;
  if (leak->LeakCount < 0 || leak->LeakCount > LastTraceID) return false;
  main = TraceWithID(GetParent_Tree(leak), leak->LeakCount);
  return main != nullptr;
}

void InstallLookups_Display() { Hook_GetLeakToMainTrace_Display = LeakToMain; }
