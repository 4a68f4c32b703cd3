/*
 * Defines the online analysis's shared state that the header declares and puts it back to its
 * start values. The selected function, its cursor bounds and the method list's position reach
 * other modules only through hooks that InitModule_OnlineBase installs, so those modules read the
 * Analysis dialog's state without including it. ClearPoolVariables_OnlineBase resets only the
 * pools, the current method and function and the lists' places. InitModule_OnlineBase calls it and
 * then also clears the send modes, the dialog items and the entry menus.
 */
#include "analysis/OnlineBase.h"

#include <algorithm>
#include <iterator>

#include "analysis/OnlineFill.h"
#include "analysis/OnlineRun.h"
#include "display/CursorUt.h"
#include "display/OsciDialog.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"

namespace {

// The oscilloscope's cursors show and move the bounds of the function the
// Analysis dialog has selected.
bool FunctionSelected() { return OnlineFunction_OnlineBase != nullptr; }

// With no function selected it reports kind 0, the whole trace and the Y segment, so callers still
// get a usable span.
void FunctionSpan(uint8_t& kind, bool& wholeTrace, bool& useYSegment) {
  const FunctionRecord* f = OnlineFunction_OnlineBase;
  kind = f != nullptr ? f->Kind : 0;
  wholeTrace = f == nullptr || f->CursorSource == CursorsOfTrace_OnlineBase;
  useYSegment = f == nullptr || UseYSegment_OnlineRun(*f);
}

// Both bounds shift by the position a linked function found in the last sweep.
bool FunctionCursors(bool cursorsMode, bool calledFromOnline, double*& leftBound, double*& rightBound,
                     int32_t*& segOffset, int32_t& traceCount, double& cursorOffset) {
  // Without a selected function it returns false and leaves every output untouched. The bounds go
  // out as pointers into the function record, so moving a cursor writes the function's LeftBound
  // and RightBound directly; traceCount is written only in cursors mode.
  FunctionRecord* f = OnlineFunction_OnlineBase;
  if (f == nullptr) return false;
  if (cursorsMode) traceCount = f->TraceCount;
  cursorOffset = 0.0;
  FunctionRecord* linked = nullptr;
  // An anchor of 0, or one that GetFunction_OnlineFill cannot find, leaves the offset at 0. For
  // example, anchor 2 whose last sweep found ResultX 0.015 shifts both cursors by 0.015.
  if (f->CursorAnchor > 0 && GetFunction_OnlineFill(f->CursorAnchor, linked)) cursorOffset = linked->ResultX;
  leftBound = &f->LeftBound;
  rightBound = &f->RightBound;
  // Only a call from the online analysis for a function that does not use the Y segment works on
  // the X segment offset; every other case works on the Y one.
  segOffset = calledFromOnline && !UseYSegment_OnlineRun(*f) ? &f->XSegmentOffset : &f->YSegmentOffset;
  return true;
}

// The configuration records the method list's position of a loaded pool;
// without one it keeps its own.
int16_t MethodIndex() {
  // With a pool loaded, the analysis module's index is narrowed to int16 and returned; otherwise
  // the configuration's stored value is returned unchanged.
  return MasterPool_OnlineBase != nullptr ? int16_t(ActiveMethodIndex_OnlineBase) : Settings_Setup.ActiveMethodIndex;
}
int16_t ScrollOffset() {
  return MasterPool_OnlineBase != nullptr ? int16_t(MethodScrollOffset_OnlineBase) : Settings_Setup.MethodScrollOffset;
}

}  // namespace

TreeDescriptor* OnlinePool_OnlineBase = nullptr;
OnlineRootRecord* OnlineRoot_OnlineBase = nullptr;
MethodRecord* OnlineMethod_OnlineBase = nullptr;
FunctionRecord* OnlineFunction_OnlineBase = nullptr;
TreeDescriptor* MasterPool_OnlineBase = nullptr;
OnlineRootRecord* MasterRoot_OnlineBase = nullptr;
int32_t MasterMethod_OnlineBase = 0;
int32_t ActiveMethodIndex_OnlineBase = 1;
int32_t MethodScrollOffset_OnlineBase = 0;
int32_t ActiveFunctionIndex_OnlineBase = 1;
int32_t FunctionScrollOffset_OnlineBase = 0;
int32_t ActiveGraphIndex_OnlineBase = 0;
int32_t GraphScrollOffset_OnlineBase = 0;
int32_t AbsoluteXSegOffset_OnlineBase = 0;
int32_t AbsoluteYSegOffset_OnlineBase = 0;
bool IsOnlineAnalysis_OnlineBase = false;
uint8_t SendOnlineAnalysis_OnlineBase = 0;
uint8_t SendOfflineAnalysis_OnlineBase = 0;
DialogItem* ItemVector_OnlineBase[ItemCount_OnlineBase + 1] = {};
DialogRecord* Dialog_OnlineBase = nullptr;
int32_t LastEntrySelection_OnlineBase = 0;
int16_t XWaveCopy_OnlineBase[EntryCount_OnlineBase] = {};
int16_t XWaveDisp_OnlineBase[EntryCount_OnlineBase] = {};
int16_t YWaveCopy_OnlineBase[EntryCount_OnlineBase] = {};
int16_t YWaveDisp_OnlineBase[EntryCount_OnlineBase] = {};

// The method and function lists return to index 1, their first entry, while the graph list returns
// to 0. The pools are only forgotten here, not released.
void ClearPoolVariables_OnlineBase() {
  OnlinePool_OnlineBase = nullptr;
  OnlineRoot_OnlineBase = nullptr;
  OnlineMethod_OnlineBase = nullptr;
  OnlineFunction_OnlineBase = nullptr;
  MasterPool_OnlineBase = nullptr;
  MasterRoot_OnlineBase = nullptr;
  MasterMethod_OnlineBase = 0;
  ActiveMethodIndex_OnlineBase = 1;
  MethodScrollOffset_OnlineBase = 0;
  ActiveFunctionIndex_OnlineBase = 1;
  FunctionScrollOffset_OnlineBase = 0;
  ActiveGraphIndex_OnlineBase = 0;
  GraphScrollOffset_OnlineBase = 0;
  AbsoluteXSegOffset_OnlineBase = 0;
  AbsoluteYSegOffset_OnlineBase = 0;
}

void InitModule_OnlineBase() {
  ClearPoolVariables_OnlineBase();
  IsOnlineAnalysis_OnlineBase = false;
  SendOnlineAnalysis_OnlineBase = 0;
  SendOfflineAnalysis_OnlineBase = 0;
  // The vector has ItemCount_OnlineBase + 1 slots, and the fill covers all of them, slot 0
  // included.
  std::fill(std::begin(ItemVector_OnlineBase), std::end(ItemVector_OnlineBase), nullptr);
  LastEntrySelection_OnlineBase = 0;
  for (int16_t* menu : {XWaveCopy_OnlineBase, XWaveDisp_OnlineBase, YWaveCopy_OnlineBase, YWaveDisp_OnlineBase})
    std::fill(menu, menu + EntryCount_OnlineBase, int16_t(0));
  // From here on, the oscilloscope's cursors and the configuration's method-list position go
  // through these functions.
  Hook_FunctionSelected_OnlineBase = FunctionSelected;
  Hook_FunctionSpan_OnlineBase = FunctionSpan;
  Hook_FunctionCursors_OnlineBase = FunctionCursors;
  Hook_ActiveMethodIndex_OnlineBase = MethodIndex;
  Hook_MethodScrollOffset_OnlineBase = ScrollOffset;
}
