// The current function's cursors, its X-trace, its name and its equation,
// edited in the Analysis window.
#include <gtest/gtest.h>

#include <string>

#include "acquisition/TraceBuffer.h"
#include "analysiseditor/tests/EditorWorld.h"
#include "storage/tests/NotebookLines.h"

using namespace editor;

namespace {

// True when any line written to the notebook so far contains text anywhere in it; the window
// reports its refusals there, so tests check for these messages rather than for a question.
bool NotebookHas(const std::string& text) {
  for (const std::string& line : NotebookLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// What the equation editor was opened with.
std::string EditorTitle;
// The equation buffer that was passed, kept as a pointer so a test can compare its address with
// the current function's Equation and prove the editor works on that field in place.
char* EditorEquation = nullptr;
// The callback the window passed; a test calls it itself to act as the editor closing.
void (*EditorDone)() = nullptr;
// Installed through Hook_Edit_ParserDialog in place of the equation editor: it opens no window and
// only records the title, the buffer and the callback.
void CaptureEditor(ConstStringRef title, StringRef equation, void (*done)()) {
  EditorTitle.assign(title.Chars, size_t(Length_Strings(title)));
  EditorEquation = equation.Chars;
  EditorDone = done;
}

class OnlineCursorsTest : public EditorWorld {
 protected:
  // The capture is installed only after the world is built, and the title is cleared so a case
  // that never opens the editor cannot see the previous test's title.
  void SetUp() override {
    EditorWorld::SetUp();
    savedEditor = Hook_Edit_ParserDialog;
    Hook_Edit_ParserDialog = CaptureEditor;
    EditorTitle.clear();
  }
  // The real editor hook goes back before the world shuts down, so later tests never reach the
  // capture.
  void TearDown() override {
    Hook_Edit_ParserDialog = savedEditor;
    EditorWorld::TearDown();
  }
  // Functions of these kinds after the first; function n current.
  void Add(std::initializer_list<uint8_t> kinds) {
    // Each function is created under the current method in the pool and filled with its kind's
    // defaults, after the one function the method already has; a single UpdateFunction call then
    // refreshes the window for all of them.
    for (uint8_t kind : kinds)
      FillDefaultFunction_OnlineProcs(
          static_cast<FunctionRecord*>(Create_Tree(OnlinePool_OnlineBase, OnlineMethod_OnlineBase)), kind);
    UpdateFunction_OnlineProcs(true);
  }
  // With the scroll offset at zero, function n is in the n-th row; rows lie two items apart from
  // Ana1_OnlineFill, so function 3 is clicked at Ana1_OnlineFill + 4.
  void Select(int32_t n) {
    FunctionScrollOffset_OnlineBase = 0;
    UpdateFunctionPool_OnlineProcs();
    Click(Ana1_OnlineFill + 2 * (n - 1));
    ASSERT_EQ(OnlineFunction_OnlineBase, Function(n));
  }
  // A sweep drawn in the oscilloscope with one trace shown as trace 1.
  TraceRecord* DrawnTrace() {
    // A trace needs its sweep, series and group above it in the data tree; LastSweep and
    // LastSweepDrawn are what tell the Cursor button that a sweep is on screen.
    TreeHandle& t = State_StimBase.Trees;
    void* group = Create_Tree(t.DataTree, t.DataRoot);
    void* series = Create_Tree(t.DataTree, group);
    auto* sweep = static_cast<SweepRecord*>(Create_Tree(t.DataTree, series));
    auto* trace = static_cast<TraceRecord*>(Create_Tree(t.DataTree, sweep));
    trace->TraceCount = 1;
    trace->DisplayIndex = 1;
    trace->TraceAuxByte = 1;
    t.LastSweep = static_cast<TreeNodeHeader*>(static_cast<void*>(sweep));
    t.LastSweepDrawn = true;
    return trace;
  }

  void (*savedEditor)(ConstStringRef, StringRef, void (*)()) = nullptr;
};

// Before DrawnTrace no sweep is drawn, so the click writes nothing to the notebook and leaves
// CursorOnline false; each later refusal names its reason there.
TEST_F(OnlineCursorsTest, WithoutADrawnSweepOrWithAParametricTraceTheOscilloscopeIsNotEntered) {
  Add({10});
  Select(2);
  Click(Cursor_OnlineFill);
  EXPECT_FALSE(State_StimBase.CursorOnline);

  TraceRecord* trace = DrawnTrace();
  trace->TraceAuxByte = 0;  // the Y trace of a pair whose X trace is missing
  trace->TraceAuxInt = 7;
  Click(Cursor_OnlineFill);
  EXPECT_TRUE(NotebookHas("Cannot find associated parametric x-trace. "));
  EXPECT_FALSE(State_StimBase.CursorOnline);
  trace->TraceAuxInt = 0;  // an X trace, while the cursors follow the segment
  Function(2)->CursorSource = CursorsOfSegment_OnlineBase;
  Click(Cursor_OnlineFill);
  EXPECT_TRUE(NotebookHas("Parametric traces require \"Cursors Relative to Trace\". "));
  EXPECT_FALSE(State_StimBase.CursorOnline);
}

// Entries from 3 on in the cursor source list name the functions in order: entry 3 is function 1.
TEST_F(OnlineCursorsTest, AFunctionCopyingTheCursorsOfAnotherFollowsThem) {
  Add({10, 10});
  FunctionRecord* source = Function(1);
  const double own = Function(2)->LeftBound;
  // Function 1 becomes kind 8 so that its cursors are copied; kind 1 further on is the case whose
  // cursors are ignored.
  FillDefaultFunction_OnlineProcs(source, 8);
  Select(3);
  Choose(CursorSource_OnlineFill, 3);  // "Copy from Function-1"
  EXPECT_EQ(Function(3)->CursorCopy, 1);
  EXPECT_EQ(Function(3)->CursorSource, CursorsOfSegment_OnlineBase);
  // Function 1's cursors moved in the oscilloscope.
  source->CursorSource = CursorsOfTrace_OnlineBase;
  source->LeftBound = 0.25;
  source->RightBound = 0.75;
  source->CursorAnchor = 2;
  // Nothing is copied when the list entry is chosen; only this call carries the source's mode,
  // bounds and anchor into the function that names it.
  CopyCursors_OnlineDialog();
  EXPECT_EQ(Function(3)->CursorSource, CursorsOfTrace_OnlineBase);
  EXPECT_EQ(Function(3)->LeftBound, 0.25);
  EXPECT_EQ(Function(3)->RightBound, 0.75);
  EXPECT_EQ(Function(3)->CursorAnchor, 2);
  EXPECT_EQ(Function(2)->LeftBound, own);  // its own cursors
  // A source whose kind has no cursors is ignored.
  FillDefaultFunction_OnlineProcs(source, 1);
  source->LeftBound = 0.5;
  CopyCursors_OnlineDialog();
  EXPECT_EQ(Function(3)->LeftBound, 0.25);
}

// Entry k from 3 on names function k-2, so for function 2 entry 4 is itself and changes nothing,
// while entry 5 sets CursorCopy to 3; entries 0 and 1 set CursorCopy back to 0.
TEST_F(OnlineCursorsTest, TheCursorSourceListRefusesTheFunctionItself) {
  Add({10, 10});
  Select(2);
  Choose(CursorSource_OnlineFill, 1);  // relative to the trace
  EXPECT_EQ(Function(2)->CursorSource, CursorsOfTrace_OnlineBase);
  EXPECT_EQ(Function(2)->CursorCopy, 0);
  Choose(CursorSource_OnlineFill, 4);  // "Copy from Function-2": itself
  EXPECT_EQ(Function(2)->CursorSource, CursorsOfTrace_OnlineBase);
  EXPECT_EQ(Function(2)->CursorCopy, 0);
  Choose(CursorSource_OnlineFill, 5);
  EXPECT_EQ(Function(2)->CursorCopy, 3);
  Choose(CursorSource_OnlineFill, 0);
  EXPECT_EQ(Function(2)->CursorSource, CursorsOfSegment_OnlineBase);
  EXPECT_EQ(Function(2)->CursorCopy, 0);
}

// Kinds 53 and 13 show different X-trace lists. Each new function is the last one, so Functions()
// selects it; entry 3 stores the trace count of trace selection 1, and entry 0 stores 0.
TEST_F(OnlineCursorsTest, TheXTraceListsNameATraceOrNone) {
  struct Case {
    uint8_t kind;
    int32_t item;
  };
  for (const Case c : {Case{53, XTraceAmpl_OnlineFill}, Case{13, XTraceScale_OnlineFill}}) {
    Add({c.kind});
    Select(editor::Functions());
    ASSERT_TRUE(Item(c.item).isVisibleItem) << int(c.kind);
    Choose(c.item, 3);
    EXPECT_EQ(OnlineFunction_OnlineBase->RightOperand, TraceSelectionToTraceCount_TraceBuffer(1)) << int(c.kind);
    Choose(c.item, 0);
    EXPECT_EQ(OnlineFunction_OnlineBase->RightOperand, 0) << int(c.kind);
  }
}

// Kind 10 is named "Mean" automatically; a typed name also goes into AutoName and the function's
// row label, and clearing it shows "Mean" again.
TEST_F(OnlineCursorsTest, AGivenNameReplacesTheAutomaticOneUntilCleared) {
  Add({10});
  Select(2);
  EXPECT_EQ(Text(FName_OnlineFill), "Mean");
  Type(FName_OnlineFill, "Peak");
  EXPECT_STREQ(Function(2)->Name, "Peak");
  EXPECT_STREQ(Function(2)->AutoName, "Peak");
  EXPECT_EQ(Text(Ana1_OnlineFill + 2), "Peak");
  Type(FName_OnlineFill, "");
  EXPECT_STREQ(Function(2)->Name, "");
  EXPECT_EQ(Text(FName_OnlineFill), "Mean");
}

// The editor's title depends on the function's kind; EditorDone is called before the next case
// adds its function, as the editor's close would be.
TEST_F(OnlineCursorsTest, TheEquationEditorIsTitledByTheKind) {
  struct Case {
    uint8_t kind;
    const char* title;
  };
  for (const Case c : {Case{78, "Analysis Trace Equation:"}, Case{27, "Analysis Operation Equation:"}}) {
    Add({c.kind});
    Select(editor::Functions());
    ASSERT_TRUE(Item(ParseEdit_OnlineFill).isVisibleItem) << int(c.kind);
    Click(ParseEdit_OnlineFill);
    EXPECT_EQ(EditorTitle, c.title);
    EXPECT_EQ(EditorEquation, OnlineFunction_OnlineBase->Equation);
    ASSERT_NE(EditorDone, nullptr);
    EditorDone();
  }
}

}  // namespace
