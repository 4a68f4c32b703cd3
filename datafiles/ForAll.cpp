/*
 * Walks the data tree one level at a time, handing each child to a caller's procedure while
 * honoring marked-only mode and the run status kept in State_StimBase. Every walker returns true
 * for a passed-over container and false as soon as a procedure does. Only the series walker also
 * waits between sweeps and checks for a stop.
 */
#include "datafiles/ForAll.h"

#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

// Turning a wait into none lets InSeries_ForAll's wait loop end on its first pass.
bool NobodyToAsk() {
  uint8_t& status = State_StimBase.ControlStatus;
  if (status == StatusWait_StimBase) status = StatusNone_StimBase;
  return false;
}

// Marked-targets mode passes over an unmarked container unless unmarked
// containers are walked as well.
bool PassedOver(void* node) {
  const ProgramState& s = State_StimBase;
  return s.MarkedOnly && !GetMark_Tree(node) && !s.SweepMarksIgnored;
}

}  // namespace

bool (*Hook_Aborted_ControlDialog)() = NobodyToAsk;

bool Stopped_ForAll() {
  // The hook is always asked first, which lets the control window handle clicks; status values
  // beyond Next end the walk as well.
  return Hook_Aborted_ControlDialog() || State_StimBase.ControlStatus > StatusNext_StimBase;
}

bool InSweep_ForAll(void* group, void* series, void* sweep, TraceProc_ForAll proc, bool backward) {
  if (PassedOver(sweep)) return true;
  const int32_t n = Entries_Tree(sweep);
  // Backward visits n + 1 - i: with n = 3, the traces come in the order 3, 2, 1.
  for (int32_t i = 1; i <= n; ++i)
    if (!proc(group, series, sweep, Get_Tree(sweep, backward ? n + 1 - i : i))) return false;
  return true;
}

bool InSeries_ForAll(void* group, void* series, SweepProc_ForAll proc, bool flag) {
  if (PassedOver(series)) return true;
  for (int32_t i = 1; i <= Entries_Tree(series); ++i) {
    if (!proc(group, series, Get_Tree(series, i), flag)) return false;
    // Polls the control window until the wait ends or a stop comes; with the default hook, the
    // first poll clears the wait.
    while (State_StimBase.ControlStatus == StatusWait_StimBase)
      if (Stopped_ForAll()) return false;
  }
  // Checked after the last sweep too, so a stop request is reported even after a full walk.
  return !Stopped_ForAll();
}

bool InGroup_ForAll(void* group, SeriesProc_ForAll proc, bool flag) {
  if (PassedOver(group)) return true;
  for (int32_t i = 1; i <= Entries_Tree(group); ++i)
    if (!proc(group, Get_Tree(group, i), flag)) return false;
  return true;
}

bool InRoot_ForAll(void* root, GroupProc_ForAll proc, bool flag) {
  if (PassedOver(root)) return true;
  for (int32_t i = 1; i <= Entries_Tree(root); ++i)
    if (!proc(Get_Tree(root, i), flag)) return false;
  return true;
}
