/*
 * Handles the dialog items for the current function (OnlineFunction_OnlineBase): where its cursors
 * come from, placing them in the oscilloscope, its X-trace selectors, its name and its equation.
 * Every handler returns when there is no current function, and the setters also do nothing while
 * Operating() is true. A function whose CursorCopy holds a position takes its cursor source,
 * bounds and anchor from the function at that position in the same method, through
 * CopyCursors_OnlineDialog. The cursor-source selector uses 0 and 1 for the sources themselves,
 * and from 3 upward for a function position plus 2.
 */
#include <cstring>

#include "acquisition/TraceBuffer.h"
#include "analysis/OnlineBase.h"
#include "analysis/OnlineFill.h"
#include "analysis/ParametricPlot.h"
#include "analysiseditor/OnlineDialog.h"
#include "analysiseditor/OnlineDialogInternal.h"
#include "analysiseditor/OnlineProcs.h"
#include "analysiseditor/OnlineProcsInternal.h"
#include "datafiles/Pulsed.h"
#include "dialogs/ModDialog.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "runtime/TermIO.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

// The current function's cursors (set in the oscilloscope, shared between
// functions), its X-trace, its name and its equation.

using namespace onlineedit;
using namespace onlinedialog;

namespace {

FunctionRecord* Current() { return OnlineFunction_OnlineBase; }

int32_t OwnPosition() {
  FunctionRecord* f = Current();
  // Gives the function's position within its method, or 0 when there is no current function.
  return f != nullptr ? GetEntry_Tree(f) : 0;
}

void UpdateXTrace(int32_t item, uint8_t& value) {
  const DialogItem* it = Item(item);
  FunctionRecord* f = Current();
  if (it == nullptr || !it->isEnabled || f == nullptr) return;
  // Writes the popup value only while the item is enabled. A RightOperand below 1 shows as 0; any
  // other value shows as its trace selection plus 2.
  value = f->RightOperand < 1 ? 0 : uint8_t(TraceCountToTraceSelection_TraceBuffer(f->RightOperand) + 2);
}

void SetXTrace(uint8_t value) {
  FunctionRecord* f = Current();
  if (f == nullptr) return;
  // The reverse of UpdateXTrace: 0 clears the operand, and a value v is turned back into a trace
  // count from selection v - 2.
  f->RightOperand = value == 0 ? int16_t(0) : int16_t(TraceSelectionToTraceCount_TraceBuffer(value - 2));
}

// The equation editor closed.
void ParserDoneProc() {
  // The name is rebuilt from the edited function before both the name and the equation items are
  // redrawn.
  if (FunctionRecord* f = Current()) FunctionName_OnlineFill(*f);
  Redraw(FName_OnlineFill);
  Redraw(ParseText_OnlineFill);
}

}  // namespace

namespace onlinedialog {

// Needs a drawn last sweep that holds the trace named by the function's TraceCount. A parametric Y
// trace also needs its X trace, and any parametric trace needs cursors relative to the trace. Each
// check that fails either returns silently or writes one alert line, before the oscilloscope is
// touched.
void SetCursor() {
  FunctionRecord* f = Current();
  TreeHandle& t = S().Trees;
  auto* sweep = static_cast<SweepRecord*>(static_cast<void*>(t.LastSweep));
  if (f == nullptr || !t.LastSweepDrawn || sweep == nullptr) return;
  TraceRecord* trace = nullptr;
  if (!TraceCountToTrace_Display(sweep, f->TraceCount, trace) || trace == nullptr) return;
  if (IsParametricTrace_Display(trace)) {
    if (IsParametricYTrace_Display(trace) && GetParametricXTrace_Display(sweep, trace) == nullptr) {
      WriteAlertLine_TermIO("Cannot find associated parametric x-trace. ");
      return;
    }
    if (f->CursorSource != CursorsOfTrace_OnlineBase) {
      WriteAlertLine_TermIO("Parametric traces require \"Cursors Relative to Trace\". ");
      return;
    }
  }
  const DialogItem* cursor = Item(Cursor_OnlineFill);
  if (cursor == nullptr || !cursor->isEnabled) return;
  BringToFront_ModDialog(&Dialog_OsciDialog);
  S().CursorOnline = true;
  const DialogItem* left = Item(LBound_OnlineFill);
  const bool fullRange = left == nullptr || !left->isEnabled;
  // When the left-bound item is hidden or disabled and no cursors are copied, the bounds are reset
  // to the full 0 to 1 range before the oscilloscope takes them.
  if (fullRange && f->CursorCopy == 0) {
    f->LeftBound = 0.0;
    f->RightBound = 1.0;
  }
  SetCursors_OsciDialog();
}

void SyncCursors() {
  FunctionRecord* f = Current();
  if (f == nullptr || Operating()) return;
  // Kinds 84 to 95 are forced to segment-relative cursors before the copy runs.
  if (f->Kind >= 84 && f->Kind <= 95) f->CursorSource = CursorsOfSegment_OnlineBase;
  CopyCursors_OnlineDialog();
}

void UpdateCursorSource() {
  FunctionRecord* f = Current();
  if (f == nullptr) return;
  // A copy shows as its source position plus 2. For example, CursorCopy 4 shows as 6; otherwise
  // the source 0 or 1 shows as it is.
  CursorSourceValue = f->CursorCopy != 0 ? uint8_t(f->CursorCopy + 2) : f->CursorSource;
}

void SetCursorSource() {
  FunctionRecord* f = Current();
  if (f == nullptr || Operating()) return;
  const uint8_t v = CursorSourceValue;
  // A value of 2 matches no branch and changes neither field.
  if (v == 0 || v == 1) {
    f->CursorSource = v;
    f->CursorCopy = 0;
  } else if (v >= 3) {
    const int32_t n = v - 2;
    // A function cannot copy its own cursors, so picking its own position puts the selector back
    // to its previous value.
    if (n == OwnPosition()) {
      RestoreLastValue_ModDialog(D());
    } else {
      f->CursorSource = CursorsOfSegment_OnlineBase;
      f->CursorCopy = uint8_t(n);
    }
  }
  // An exportable parametric plot with cursors relative to the trace has NoFit cleared.
  if (IsExportable_ParametricPlot(f) && f->NoFit && f->CursorSource == CursorsOfTrace_OnlineBase) f->NoFit = false;
  UpdateFunctionKind_OnlineFill();
}

void UpdateXTraceAmpl() { UpdateXTrace(XTraceAmpl_OnlineFill, XTraceAmplValue); }
void SetXTraceAmpl() { SetXTrace(XTraceAmplValue); }
void UpdateXTraceScale() { UpdateXTrace(XTraceScale_OnlineFill, XTraceScaleValue); }
void SetXTraceScale() { SetXTrace(XTraceScaleValue); }

void UpdateFName() {
  FunctionRecord* f = Current();
  if (f == nullptr) return;
  SetItemText(FName_OnlineFill, Length_Strings(ConstStringRef(f->Name)) > 0 ? ConstStringRef(f->Name)
                                                                            : ConstStringRef(f->AutoName));
}

void SetFName() {
  FunctionRecord* f = Current();
  const DialogItem* it = Item(FName_OnlineFill);
  // The name is only taken from the item in selection mode 3.
  if (f == nullptr || it == nullptr || GetSelectionMode_ModDialog() != 3) return;
  char name[32] = "";
  Assign_Strings(StringRef(name), ConstStringRef(it->text));
  Assign_Strings(StringRef(f->Name), ConstStringRef(name));
  FunctionName_OnlineFill(*f);
  // The function pool and the wave are refreshed so that they show the new name.
  UpdateFunctionPool_OnlineProcs();
  UpdateWave_OnlineProcs();
}

void SetBaseline() {
  if (!Operating()) UpdateFunctionKind_OnlineFill();
}

void EditParseText() {
  FunctionRecord* f = Current();
  if (f == nullptr) return;
  // Kind 78 gets the trace title in the editor, and every other kind gets the operation title.
  const char* title = f->Kind == 78 ? "Analysis Trace Equation:" : "Analysis Operation Equation:";
  // The editor edits f->Equation in place, and ParserDoneProc refreshes the dialog when it closes.
  Hook_Edit_ParserDialog(ConstStringRef(title, int32_t(std::strlen(title))), StringRef(f->Equation), ParserDoneProc);
}

void CheckParserText() {
  // The name item is redrawn only when the check reports true.
  if (CheckParserText_OnlineProcs(true)) Redraw(FName_OnlineFill);
}

}  // namespace onlinedialog

// Makes a single pass in ascending position. If function 3 copies 2 and 2 copies 1, function 2 is
// updated first, so 3 gets 1's values. A function that copies a later function gets that
// function's values as they were before this pass.
void CopyCursors_OnlineDialog() {
  MethodRecord* m = OnlineMethod_OnlineBase;
  if (m == nullptr) return;
  bool changed = false;
  const int32_t n = Entries_Tree(m);
  for (int32_t i = 1; i <= n; ++i) {
    FunctionRecord* f = FunctionOf(m, i);
    // Skipped: functions whose cursor-source item is not visible, functions that keep their own
    // cursors, and (on the next lines) a source that is missing or whose cursor source is not
    // visible.
    if (!CursorSourceVisible_OnlineFill(f) || f->CursorCopy == 0) continue;
    FunctionRecord* source = FunctionOf(m, f->CursorCopy);
    if (source == nullptr || !CursorSourceVisible_OnlineFill(source)) continue;
    f->CursorSource = source->CursorSource;
    f->LeftBound = source->LeftBound;
    f->RightBound = source->RightBound;
    f->CursorAnchor = source->CursorAnchor;
    changed = true;
  }
  // The bound and anchor items are redrawn only when at least one function changed.
  if (changed) {
    Redraw(LBound_OnlineFill);
    Redraw(RBound_OnlineFill);
    Redraw(CursorAnker_OnlineFill);
  }
}

void UpdateBounds_OnlineDialog() {
  Redraw(LBound_OnlineFill);
  Redraw(RBound_OnlineFill);
}
