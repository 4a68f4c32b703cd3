/*
 * Tests of deleting the selected target: which node becomes the target afterwards, how marked mode
 * narrows the delete, and what the delete command checks and asks before it removes anything. Each
 * test builds a small tree on the ReplaySet fixture, selects a node, runs a delete procedure and
 * then checks the tree's entry counts and the handle's selection fields.
 */
#include <gtest/gtest.h>

#include <string>

#include "datafiles/tests/ReplaySet.h"

namespace {

using TargetDelete = ReplaySet;

}  // namespace

// Deleting the only trace of the last sweep also removes that sweep. The selection then moves to
// the last trace of the sweep before it, at level 4, where traces are selected, and TracesDeleted
// is set.
TEST_F(TargetDelete, TheTraceBeforeTheDeletedOneBecomesTheTarget) {
  void* series = Series(Group(), "IV", AddSequence());
  void* sweep1 = Sweep(series);
  Trace(sweep1, 1, {1});
  TraceRecord* last1 = Trace(sweep1, 2, {2});
  TraceRecord* only2 = Trace(Sweep(series), 1, {3});
  Select(only2);
  DeleteTarget_TreeProcs();
  EXPECT_EQ(Entries_Tree(series), 1) << "the emptied sweep went with its trace";
  EXPECT_EQ(Trees().LastSelection, static_cast<void*>(last1));
  EXPECT_EQ(Trees().Trace, static_cast<void*>(last1));
  EXPECT_EQ(Trees().Level, 4);
  EXPECT_TRUE(Trees().TracesDeleted);
}

// With the first of two groups gone, the second becomes entry 1 of the root and is selected at
// group level 1.
TEST_F(TargetDelete, DeletingTheFirstGroupSelectsTheFirstNodeLeft) {
  void* first = Group();
  Trace(Sweep(Series(first, "A", AddSequence())), 1, {1});
  void* second = nullptr;
  ASSERT_TRUE(AddGroup_TreeTools(Trees().DataTree, Trees().DataRoot, second, 8, 0));
  Trace(Sweep(Series(second, "B", 1)), 1, {1});
  Select(first);
  DeleteTarget_TreeProcs();
  ASSERT_EQ(Entries_Tree(Trees().DataRoot), 1);
  EXPECT_EQ(Trees().LastSelection, Get_Tree(Trees().DataRoot, 1));
  EXPECT_EQ(Trees().Level, 1);
}

// In marked mode a selected series deletes only its marked trace. The series is only partly
// marked, so it stays the selection and ends up unmarked.
TEST_F(TargetDelete, InMarkedModeAPartlyMarkedTargetStaysSelectedAndUnmarked) {
  void* series = Series(Group(), "IV", AddSequence());
  void* sweep = Sweep(series);
  TraceRecord* marked = Trace(sweep, 1, {1});
  TraceRecord* kept = Trace(sweep, 2, {2});
  SetMark_TreeTools(marked, true, 4);
  Select(series);
  State_StimBase.MarkedOnly = true;
  DeleteTarget_TreeProcs();
  // MarkedOnly is global state, so it is turned off at once to keep it out of later steps.
  State_StimBase.MarkedOnly = false;
  ASSERT_EQ(Entries_Tree(sweep), 1);
  EXPECT_EQ(Get_Tree(sweep, 1), static_cast<void*>(kept));
  EXPECT_EQ(Trees().LastSelection, series);
  EXPECT_FALSE(GetMark_Tree(series));
}

// Each refusal leaves the series with its one sweep. After the refusals, an unanswered question, a
// temporary-file trace and a closed file are tried in turn.
TEST_F(TargetDelete, TheDeleteCommandChecksAndAsksFirst) {
  void* series = Series(Group(), "IV", AddSequence());
  TraceRecord* trace = Trace(Sweep(series), 1, {1});
  Select(series);
  struct Case {
    bool readWrite, glp, acquiring;
    const char* said;  // an alert's text, or a notebook line when busy
  };
  const Case refusals[] = {
      {false, false, false, "Cannot delete: Data file is opend for read-only!"},
      {true, true, false, "Cannot delete: Data file cannot be modified!"},
      {true, false, true, "Cannot delete while performing another task such as acquiring! "},
  };
  for (const Case& c : refusals) {
    Trees().ReadWrite = c.readWrite;
    State_StimBase.GLPMode = c.glp;
    State_StimBase.Acquiring = c.acquiring;
    Reset_UiResponder();
    DeleteIt_TreeProcs();
    // A busy refusal may go to the notebook instead of an alert, so finding the text in either
    // place passes.
    EXPECT_TRUE(LastAlert().find(c.said) != std::string::npos || NotebookHas(c.said)) << c.said;
    EXPECT_EQ(Entries_Tree(series), 1) << c.said;
  }
  Trees().ReadWrite = true;
  State_StimBase.GLPMode = false;
  State_StimBase.Acquiring = false;

  // No is the default answer.
  Reset_UiResponder();
  // No answer is pushed, so the question gets its default No and nothing is deleted.
  DeleteIt_TreeProcs();
  EXPECT_EQ(LastAlert(), "Really delete Series?\rData in file will be modified.");
  EXPECT_EQ(Entries_Tree(series), 1);

  // Traces of the temporary file go without a question, even in a read-only set.
  trace->InTempFile = true;
  Trees().ReadWrite = false;
  Reset_UiResponder();
  DeleteIt_TreeProcs();
  EXPECT_TRUE(Asked_UiResponder().empty());
  // The group's entry count drops to 0, so the whole selected series went, not just its trace.
  EXPECT_EQ(Entries_Tree(Get_Tree(Trees().DataRoot, 1)), 0);

  Close_IOBytes(Trees().DataFile);
  DeleteIt_TreeProcs();
  // With the data file closed, the command stops with this alert before any other check.
  EXPECT_EQ(LastAlert(), "No open data file!");
}
