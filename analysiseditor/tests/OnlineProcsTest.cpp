/*
 * Tests for the record defaults and for the Analysis window's method and function commands:
 * renaming, moving, deleting, labelling and equation checking. Each test starts from the world's
 * single default method, Def-1, appends methods with AddMethod, and makes one current with Select
 * before working on its functions. Clicks then run the window's handlers against shared globals
 * such as OnlineMethod_OnlineBase, OnlineFunction_OnlineBase and ActiveFunctionIndex_OnlineBase.
 * Answers to questions are pushed into the responder before the click that asks them, and results
 * are read back from the records, the item texts and the notebook.
 */
#include "analysiseditor/OnlineProcs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analysiseditor/tests/EditorWorld.h"
#include "storage/tests/NotebookLines.h"

using namespace editor;

namespace {

// Pushed before a delete click so that the confirmation accepts; pushing 1 instead answers No and
// the method stays.
constexpr int16_t NoDefaultYes = 2;  // "Yes" of a question whose default is No

// True if any notebook line contains the text anywhere, not only at its start.
bool NotebookHas(const std::string& text) {
  for (const std::string& line : NotebookLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

class OnlineProcsTest : public EditorWorld {
 protected:
  // A method appended to the working pool with functions of these kinds.
  MethodRecord* AddMethod(const char* name, std::initializer_list<uint8_t> kinds = {7}) {
    // The new method is appended under the root of the working pool, so after one call in a fresh
    // world it is method 2, behind Def-1.
    auto* m = static_cast<MethodRecord*>(Create_Tree(OnlinePool_OnlineBase, OnlineRoot_OnlineBase));
    FillDefaultMethod_OnlineProcs(OnlineRoot_OnlineBase, m);
    // The default name is overwritten after the defaults are filled; snprintf cuts a long name to
    // fit Name and always ends it with a terminator.
    std::snprintf(m->Name, sizeof m->Name, "%s", name);
    // Functions become children of m in list order, so kinds[0] is function 1; for example, {7, 8,
    // 9} gives function 2 kind 8.
    for (uint8_t kind : kinds)
      FillDefaultFunction_OnlineProcs(static_cast<FunctionRecord*>(Create_Tree(OnlinePool_OnlineBase, m)), kind);
    return m;
  }
  // The method at that position becomes current, as a click on its row does.
  void Select(int32_t position) {
    // Positions count from 1 with the world's Def-1 first, so Select(2) picks the first added
    // method; the scroll offset is reset so the position is counted from the top of the list.
    ActiveMethodIndex_OnlineBase = position;
    MethodScrollOffset_OnlineBase = 0;
    SetOnline_OnlineProcs();
  }
  // A click on the row of function n (1..4).
  void SelectFunction(int32_t n) {
    // Each function row takes two items starting at Ana1, so function n is item Ana1 + 2*(n-1);
    // for example, function 2 is Ana1 + 2.
    FunctionScrollOffset_OnlineBase = 0;
    UpdateFunctionPool_OnlineProcs();
    Click(Ana1_OnlineFill + 2 * (n - 1));
  }
};

TEST_F(OnlineProcsTest, NewRecordsGetTheirDefaults) {
  OnlineRootRecord root{};
  // Non-default values are set first, so the checks show that FillDefaultRoot resets them rather
  // than leaving them as they were.
  root.GraphWindow[3] = 2;
  root.GraphWindowSet = true;
  FillDefaultRoot_OnlineProcs(&root);
  EXPECT_EQ(root.Version, 11);
  EXPECT_FALSE(root.GraphWindowSet);
  EXPECT_EQ(root.GraphWindow[3], 0);

  MethodRecord* m = AddMethod("x");
  // Refilling names the method by count: Def-1 plus this method gives "Def-2".
  FillDefaultMethod_OnlineProcs(OnlineRoot_OnlineBase, m);
  EXPECT_STREQ(m->Name, "Def-2");  // the new method counted
  // With OnlineControl at 2 the default name is "unnamed"; it is reset to 0 so later fills name by
  // count again.
  Settings_Setup.OnlineControl = 2;
  FillDefaultMethod_OnlineProcs(OnlineRoot_OnlineBase, m);
  EXPECT_STREQ(m->Name, "unnamed");
  Settings_Setup.OnlineControl = 0;
  const GraphRecord& g = m->Graphs[15];
  EXPECT_FALSE(g.Active);
  EXPECT_TRUE(g.OverlaySweeps);
  EXPECT_EQ(g.XScaling.FixedMax, 1.0);
  EXPECT_EQ(g.YScaling.TicNr, 3);
  EXPECT_EQ(g.YScaling.ScaleMode, 1);
  EXPECT_EQ(g.YScaling.NiceTicks, 5);
  // Each of the four entries gets its own default colour, compared channel by channel with memcmp.
  const uint16_t colors[4][3] = {{0xFFFF, 0, 0}, {0, 0, 0xFFFF}, {0, 0xFFFF, 0}, {0, 0, 0}};
  for (int32_t e = 0; e < 4; ++e) {
    EXPECT_EQ(g.Entries[e].MarkerKind, 3);
    EXPECT_EQ(g.Entries[e].MarkerSize, 3);
    EXPECT_EQ(0, std::memcmp(g.Entries[e].Color, colors[e], sizeof colors[e])) << e;
  }

  struct Case {
    uint8_t kind;
    int16_t rightOperand;
    bool noFit;
    uint8_t cursorSource;
    double constant;
    const char* autoName;
  };
  const Case cases[] = {
      {7, 1, true, 0, 0.0, "Extr"},     {13, 0, true, 0, 0.0, "Slope"},   {104, 0, true, 0, 0.0, "Max_x"},
      {39, 1, false, 1, 0.0, "Trace"},  {78, 1, false, 1, 0.0, "Trace-Eq"}, {84, 1, true, 0, 0.2, "baseline"},
      {29, 1, true, 0, 0.0, "a1+b1"},
  };
  FunctionRecord* f = Function(1);
  for (const Case& c : cases) {
    // Non-default Constant and CursorCopy are set before each fill, so each row proves the fill
    // overwrites them: CursorCopy is always 0, and Constant is 0 except 0.2 for kind 84.
    f->Constant = 7.0;
    f->CursorCopy = 3;
    FillDefaultFunction_OnlineProcs(f, c.kind);
    EXPECT_EQ(f->Kind, c.kind);
    EXPECT_EQ(f->RightOperand, c.rightOperand) << int(c.kind);
    EXPECT_EQ(f->NoFit, c.noFit) << int(c.kind);
    EXPECT_EQ(f->CursorSource, c.cursorSource) << int(c.kind);
    EXPECT_EQ(f->CursorCopy, 0);
    EXPECT_EQ(f->Constant, c.constant) << int(c.kind);
    EXPECT_STREQ(f->AutoName, c.autoName);
  }
  // An equation function keeps an equation only when it parses.
  std::snprintf(f->Equation, sizeof f->Equation, "2*(3");
  // "2*(3" does not parse and is cleared; " 2*3 " parses and is kept with its surrounding spaces
  // trimmed.
  FillDefaultFunction_OnlineProcs(f, 27);
  EXPECT_STREQ(f->Equation, "");
  std::snprintf(f->Equation, sizeof f->Equation, " 2*3 ");
  FillDefaultFunction_OnlineProcs(f, 27);
  EXPECT_STREQ(f->Equation, "2*3");

  // Whatever was entered, the action-potential kinds start from 20 %.
  f->Kind = 84;
  f->Constant = 0.7;
  CheckFunction_OnlineProcs(f);
  EXPECT_EQ(f->Constant, 0.2);
  // A negative RightOperand for kind 53 is raised to 0 by the check.
  f->Kind = 53;
  f->RightOperand = -4;
  CheckFunction_OnlineProcs(f);
  EXPECT_EQ(f->RightOperand, 0);
}

// "iv" differs from "IV" only in case; the refusal leaves the record, the name field and the
// method's row all unchanged, and adds no method.
TEST_F(OnlineProcsTest, ARenameToAnotherMethodsNameInAnotherCaseIsRefused) {
  AddMethod("IV");
  AddMethod("Ramp");
  Select(3);
  ASSERT_STREQ(OnlineMethod_OnlineBase->Name, "Ramp");
  Type(Name_OnlineFill, "iv");
  EXPECT_STREQ(OnlineMethod_OnlineBase->Name, "Ramp");
  EXPECT_EQ(Text(Name_OnlineFill), "Ramp");
  // Method rows also take two items each, so OA1 + 4 is the third method's row.
  EXPECT_EQ(Text(OA1_OnlineFill + 4), "Ramp");
  EXPECT_EQ(Methods(), 3);
  // Surrounding spaces are trimmed before the name is compared and stored, and an accepted rename
  // marks the online settings as modified.
  Type(Name_OnlineFill, "  Steps ");
  EXPECT_STREQ(OnlineMethod_OnlineBase->Name, "Steps");
  EXPECT_EQ(Text(OA1_OnlineFill + 4), "Steps");
  EXPECT_TRUE(State_StimBase.OnlineModified);
}

TEST_F(OnlineProcsTest, DeletingTheOnlyMethodLeavesADefaultOne) {
  // The click raises the confirmation that takes this answer; the emptied list is refilled with
  // one default method that holds one kind-7 function.
  PushButton_UiResponder(NoDefaultYes);
  Click(Delete_OnlineFill);
  ASSERT_EQ(Methods(), 1);
  EXPECT_STREQ(Method(1)->Name, "Def-2");
  EXPECT_EQ(Functions(), 1);
  EXPECT_EQ(Function(1)->Kind, 7);
  // Answered No, nothing goes.
  AddMethod("IV");
  PushButton_UiResponder(1);
  Click(Delete_OnlineFill);
  EXPECT_EQ(Methods(), 2);
}

// Def-1 is selected and moved three times in a row, so each case starts from the order the
// previous case left.
TEST_F(OnlineProcsTest, MovingAMethodPutsItWhereAsked) {
  AddMethod("A");
  AddMethod("B");
  AddMethod("C");
  Select(1);
  struct Case {
    const char* answer;
    std::vector<std::string> order;
  };
  // Worked: from A B C Def-1, the answer 9 is past the end and clamps to last; 4 is Def-1's own
  // place; 2 inserts it after A. The moved method stays current throughout.
  const Case cases[] = {
      {"9", {"A", "B", "C", "Def-1"}},  // beyond the end: last
      {"4", {"A", "B", "C", "Def-1"}},  // its own place: nothing
      {"2", {"A", "Def-1", "B", "C"}},
  };
  for (const Case& c : cases) {
    PushText_UiResponder(c.answer);
    Click(Move_OnlineFill);
    std::vector<std::string> order;
    for (int32_t n = 1; n <= Methods(); ++n) order.emplace_back(Method(n)->Name);
    EXPECT_EQ(order, c.order) << c.answer;
    EXPECT_STREQ(OnlineMethod_OnlineBase->Name, "Def-1");
  }
}

// Function 2 of 5 moved to 4: every reference follows, also in equations.
TEST_F(OnlineProcsTest, MovingAFunctionRenumbersEveryReference) {
  // Function 4 is kind 29 and refers to others through its operands, and function 5 is kind 27 and
  // holds an equation, so every kind of reference is present.
  MethodRecord* m = AddMethod("Refs", {7, 8, 9, 29, 27});
  Select(2);
  Function(4)->LeftOperand = 2;
  Function(4)->RightOperand = 3;
  Function(1)->CursorAnchor = 2;
  Function(3)->CursorAnchor = 4;
  Function(1)->CursorCopy = 3;
  // Worked: moving 2 to 4 maps old 2→4, 3→2 and 4→3, and leaves 1 and 5 alone; so F[2]→F[4],
  // f[3]→f[2], and F[5] and F[1] stay. Lower-case f is renumbered too.
  std::snprintf(Function(5)->Equation, sizeof Function(5)->Equation, "F[2]+f[3]*F[5]+F[1]");
  m->Graphs[0].Entries[0].XFunction = 2;
  m->Graphs[0].Entries[0].YFunction = 4;
  m->Graphs[7].Entries[3].YFunction = 3;
  SelectFunction(2);
  ASSERT_EQ(ActiveFunctionIndex_OnlineBase, 2);
  PushText_UiResponder("4");
  Click(MoveFunction_OnlineFill);
  EXPECT_EQ(Function(4)->Kind, 8);  // the moved function
  EXPECT_EQ(Function(2)->Kind, 9);
  EXPECT_EQ(Function(3)->Kind, 29);
  // The old function 4 is now at 3, and its operands were mapped the same way: 2→4 and 3→2.
  EXPECT_EQ(Function(3)->LeftOperand, 4);
  EXPECT_EQ(Function(3)->RightOperand, 2);
  EXPECT_EQ(Function(1)->CursorAnchor, 4);
  EXPECT_EQ(Function(2)->CursorAnchor, 3);
  EXPECT_EQ(Function(1)->CursorCopy, 2);
  EXPECT_STREQ(Function(5)->Equation, "F[4]+f[2]*F[5]+F[1]");
  EXPECT_EQ(m->Graphs[0].Entries[0].XFunction, 4);
  EXPECT_EQ(m->Graphs[0].Entries[0].YFunction, 3);
  EXPECT_EQ(m->Graphs[7].Entries[3].YFunction, 2);
  EXPECT_EQ(ActiveFunctionIndex_OnlineBase, 4);
  EXPECT_EQ(OnlineFunction_OnlineBase, Function(4));
  // The automatic name is rebuilt from the new operand numbers.
  EXPECT_STREQ(Function(3)->AutoName, "a4+b2");
}

TEST_F(OnlineProcsTest, DeletingAFunctionRenumbersTheReferencesAboveItAndClearsThoseToIt) {
  MethodRecord* m = AddMethod("Refs", {7, 8, 9, 30, 27});
  Select(2);
  Function(4)->LeftOperand = 2;
  Function(4)->RightOperand = 3;
  Function(3)->CursorAnchor = 2;
  Function(1)->CursorAnchor = 3;
  std::snprintf(Function(5)->Equation, sizeof Function(5)->Equation, "F[3]-F[2]");
  // Entry 0 refers to function 3, which survives and is renumbered to 2; entry 1 refers to the
  // deleted function 2 and is switched off instead.
  m->Graphs[0].Entries[0] = EntryRecord{3, 1, 3, {0, 0, 0}, 3, true, true, false};
  m->Graphs[0].Entries[1] = EntryRecord{2, 3, 3, {0, 0, 0}, 3, true, true, false};
  SelectFunction(2);
  Click(DelFunction_OnlineFill);
  ASSERT_EQ(Functions(), 4);
  EXPECT_EQ(Function(3)->Kind, 30);
  EXPECT_EQ(Function(3)->LeftOperand, 0);
  EXPECT_EQ(Function(3)->RightOperand, 2);
  EXPECT_EQ(Function(2)->CursorAnchor, 0);
  EXPECT_EQ(Function(1)->CursorAnchor, 2);
  // Worked: F[3] is above the deleted function and drops to F[2], while F[2] was deleted and
  // becomes F[0].
  EXPECT_STREQ(Function(4)->Equation, "F[2]-F[0]");
  EXPECT_EQ(m->Graphs[0].Entries[0].XFunction, 2);
  EXPECT_TRUE(m->Graphs[0].Entries[0].Active);
  EXPECT_FALSE(m->Graphs[0].Entries[1].Active);
  EXPECT_TRUE(NotebookHas("Function 2 was deleted: the references to it were cleared."));
  // The current function falls back from the deleted 2 to 1.
  EXPECT_EQ(ActiveFunctionIndex_OnlineBase, 1);
  // The last function stays.
  AddMethod("One");
  Select(3);
  Click(DelFunction_OnlineFill);
  EXPECT_EQ(Functions(), 1);
  ASSERT_FALSE(Asked_UiResponder().empty());
  EXPECT_EQ(Asked_UiResponder().back().message, "Cannot delete all functions.");
}

TEST_F(OnlineProcsTest, ARowBelowTheLastFunctionMakesAFunctionAndCancelTakesItBack) {
  // With one function, the row for function 2 is empty; clicking it creates a kind-7 function
  // there and opens the function dialog on it.
  Click(Ana1_OnlineFill + 2);
  ASSERT_EQ(Functions(), 2);
  EXPECT_EQ(Function(2)->Kind, 7);
  EXPECT_EQ(OnlineFunction_OnlineBase, Function(2));
  EXPECT_TRUE(Dialog_OnlineFunction.isVisible);
  // Escape cancels the dialog, which removes the function just made and returns to function 1.
  KeyIn(&Dialog_OnlineFunction, KeyEscape_UiEvents, char(27));
  EXPECT_FALSE(Dialog_OnlineFunction.isVisible);
  EXPECT_EQ(Functions(), 1);
  EXPECT_EQ(OnlineFunction_OnlineBase, Function(1));
}

TEST_F(OnlineProcsTest, FunctionLabels) {
  AddMethod("L", {7, 30, 36, 10, 7, 28});
  Select(2);
  Function(2)->LeftOperand = 1;
  Function(2)->RightOperand = 2;
  Function(3)->RightOperand = 5;
  Function(4)->TraceCount = 33;
  Function(5)->TraceCount = 2;
  std::snprintf(Function(5)->Name, sizeof Function(5)->Name, "Peak");
  // Worked: kind 30 with operands 1 and 2 gives "a1-b2"; kind 36 with RightOperand 5 gives "1/a5";
  // a user Name replaces the automatic label ("Peak"); n = 7 is past the six functions and gives
  // "".
  const std::vector<std::string> expected = {"Extr_1", "a1-b2", "1/a5", "Mean_B1", "Peak", "Constant", ""};
  for (int32_t n = 1; n <= 7; ++n) {
    char label[80] = "";
    GenerateFunctionLabel_OnlineProcs(label, n, true);
    EXPECT_EQ(std::string(label), expected[size_t(n - 1)]) << n;
  }
  // With several channels the trace is not named, and a derived copy has no label.
  Settings_Setup.MultiChannels = 2;
  // Function 1 is marked as not stored, and its label becomes empty.
  SetStore_Tree(Function(1), false);
  char label[80] = "";
  GenerateFunctionLabel_OnlineProcs(label, 1, true);
  EXPECT_STREQ(label, "");
  // With the last argument false, function 4's label is the bare "Mean", without the "_B1" trace
  // suffix it carried before.
  GenerateFunctionLabel_OnlineProcs(label, 4, false);
  EXPECT_STREQ(label, "Mean");
  Settings_Setup.MultiChannels = 1;
}

TEST_F(OnlineProcsTest, TheEquationIsCheckedAndItsResultWrittenOrItsErrorShown) {
  AddMethod("E", {28, 27});
  Select(2);
  OnlineFunction_OnlineBase = Function(2);
  std::snprintf(Function(2)->Equation, sizeof Function(2)->Equation, "  3*4 ");
  // A valid equation is trimmed in the record, its result is written to the notebook and it
  // becomes the automatic name in quotes.
  EXPECT_TRUE(CheckParserText_OnlineProcs(true));
  EXPECT_STREQ(Function(2)->Equation, "3*4");
  std::string said;
  for (const std::string& line : NotebookLines())
    if (line.rfind("Equation result = ", 0) == 0) said = line.substr(18);
  ASSERT_FALSE(said.empty()) << "the notebook names the result";
  // 12 itself, not 12 thousandths or thousands: no magnitude letter follows.
  char* end = nullptr;
  EXPECT_DOUBLE_EQ(std::strtod(said.c_str(), &end), 12.0) << said;
  // Only spaces may follow the number, so a unit-prefix letter would fail the check.
  EXPECT_EQ(std::string(end).find_first_not_of(' '), std::string::npos) << said;
  EXPECT_STREQ(Function(2)->AutoName, "\"3*4\"");
  std::snprintf(Function(2)->Equation, sizeof Function(2)->Equation, "2*(3");
  EXPECT_FALSE(CheckParserText_OnlineProcs(true));
  ASSERT_FALSE(Asked_UiResponder().empty());
  // A parse error is shown as a message that names the position of the fault.
  EXPECT_NE(Asked_UiResponder().back().message.find(" at position "), std::string::npos);
  const size_t asked = Asked_UiResponder().size();
  // With false the check still fails, but it asks nothing: the count of questions asked is
  // unchanged.
  EXPECT_FALSE(CheckParserText_OnlineProcs(false));
  EXPECT_EQ(Asked_UiResponder().size(), asked);
}

}  // namespace
