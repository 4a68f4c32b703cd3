/*
 * Tests how the current method's functions are listed to the notebook and the clipboard, and how
 * the function catalogue depends on the program kind and the SECM switch. The fixture builds a
 * tree with a root and one method record, and makes that method the global current method before
 * Add appends function records under it. Listed runs the listing and returns only the lines it
 * added. TearDown clears the global before shutting the tree down. The catalogue test sets the
 * program kind and SECM for each case, then puts the program kind back to 0.
 */
#include "analysis/OnlineFill.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/tests/OnlineTrees.h"
#include "platform/ui/UiClipboard.h"
#include "storage/tests/NotebookLines.h"

using namespace onl;

namespace {

// A method of the given functions as the current method.
class Listing : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpWorld();
    tree = Define_OnlineTree("Listing.VN");
    root = static_cast<OnlineRootRecord*>(Create_Tree(tree, nullptr));
    // The listing and Add both read this global, so it must be set before any function is added.
    OnlineMethod_OnlineBase = static_cast<MethodRecord*>(Create_Tree(tree, root));
  }
  void TearDown() override {
    // Cleared before Shutdown_Tree so the global does not keep pointing at a record of a tree that
    // is gone.
    OnlineMethod_OnlineBase = nullptr;
    Shutdown_Tree(tree);
  }
  // Each call appends one function record, and its 1-based position is its number in the listing:
  // the third Add is listed as "  3:". By default it has one trace and operands 1 and 1.
  FunctionRecord& Add(uint8_t kind, int16_t trace = 1, int16_t left = 1, int16_t right = 1) {
    auto* f = static_cast<FunctionRecord*>(Create_Tree(tree, OnlineMethod_OnlineBase));
    f->Kind = kind;
    f->TraceCount = trace;
    f->LeftOperand = left;
    f->RightOperand = right;
    return *f;
  }
  // The lines the listing wrote to the notebook.
  std::vector<std::string> Listed() {
    // The notebook size is taken first so that earlier lines are cut off; leading blank lines are
    // then dropped, so an empty method yields an empty vector.
    const size_t before = NotebookLines().size();
    ListFunction_OnlineFill();
    const std::vector<std::string> lines = NotebookLines();
    std::vector<std::string> listed(lines.begin() + long(before), lines.end());
    while (!listed.empty() && listed.front().empty()) listed.erase(listed.begin());
    return listed;
  }

  TreeDescriptor* tree = nullptr;
  OnlineRootRecord* root = nullptr;
};

TEST_F(Listing, OperandsAreWrittenOutInBracketsToTheNotebookAndTheClipboard) {
  Add(7);
  Add(8);
  // Kind 29 with operands 1 and 2 lists as "a1+b2", followed by the names of functions 1 and 2;
  // kind 33 on function 3 repeats that function's whole line in brackets.
  Add(29, 1, 1, 2);
  Add(33, 1, 1, 3);
  Add(10, 34);
  const std::vector<std::string> expected = {
      "  1: Extr_1", "  2: Max_1", "  3: a1+b2 = Extr_1 + Max_1",
      "  4: abs(a3) = abs(  [ a1+b2 = Extr_1 + Max_1 ] )", "  5: Mean_B2"};
  EXPECT_EQ(Listed(), expected);

  ToClipboard_OnlineFill();
  std::string text;
  ASSERT_TRUE(GetText_UiClipboard(text));
  std::string joined;
  // The clipboard holds the same lines, each ended by a carriage return and not by a newline.
  for (const std::string& line : expected) joined += line + "\r";
  EXPECT_EQ(text, joined);
}

TEST_F(Listing, NamesValuesThresholdsAndErrorsAsTheyAreListed) {
  // Function 4 has SourceValue 2 and is listed with the name stored in ValueName[1], the slot one
  // below it.
  std::snprintf(Settings_Setup.ValueName[1], sizeof Settings_Setup.ValueName[1], "Gain");
  FunctionRecord& peak = Add(7);
  std::snprintf(peak.Name, sizeof peak.Name, "Peak");
  Add(29, 1, 1, 5);             // an operand beyond itself
  Add(30, 1, 3, 1);  // its own number as left operand
  FunctionRecord& value = Add(28);
  value.SourceValue = 2;
  FunctionRecord& constant = Add(28);
  constant.Constant = 0.5;
  // A Constant of 0.1 lists as the levels 10.0 % and 90.0 %.
  FunctionRecord& rise = Add(89);
  rise.Constant = 0.1;
  Add(98, 1);
  FunctionRecord& equation = Add(27);
  std::snprintf(equation.Equation, sizeof equation.Equation, "F[1]*2");
  const std::vector<std::string> lines = Listed();
  // Eight functions give exactly eight lines: the operand errors stay inside their own function's
  // line.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "  1: Peak_1");
  EXPECT_EQ(lines[1], "  2: a1+b5 = Peak_1 +  ERROR: right argument > function index! ");
  EXPECT_EQ(lines[2].rfind("  3: a3-b1 = ", 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find("refers to itself"), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3], "  4: Constant = Gain");
  EXPECT_EQ(lines[4].rfind("  5: Constant = ", 0), 0u);
  EXPECT_NE(lines[4].find("500"), std::string::npos) << lines[4];
  EXPECT_EQ(lines[5], "  6: rise_time :  10.0 % ->  90.0 %");
  EXPECT_EQ(lines[6].rfind("  7: Y( ", 0), 0u) << lines[6];
  EXPECT_EQ(lines[7], "  8: \"F[1]*2\" \"F[1]*2\"");
}

TEST_F(Listing, WithoutFunctionsOnlyTheLineEnds) {
  EXPECT_TRUE(Listed().empty());
  ToClipboard_OnlineFill();
  // The text starts as "old", so an empty result proves the clipboard was overwritten.
  std::string text = "old";
  ASSERT_TRUE(GetText_UiClipboard(text));
  EXPECT_EQ(text, "");
}

TEST(OnlineFill, TheCatalogueFollowsTheProgramKindAndTheScannerSwitch) {
  SetUpWorld();
  struct Case {
    uint8_t program;
    bool secm;
    int32_t kind;
    const char* item;
    const char* label;
    const char* type;
    bool offered;
  };
  // Kind 66 reads "Reversal" under program 0 but "Zero Crossing" under programs 2 and 3. Kind 80
  // is offered only with SECM set. Kind 69 has all names empty.
  const Case cases[] = {
      {0, false, 7, "Extremum", "Extremum", "Extremum", true},
      {0, false, 66, "Reversal", "Reversal", "Reversal", true},
      {2, false, 66, "Reversal", "Zero Crossing", "Zero Crossing", true},
      {3, false, 66, "Reversal", "Zero Crossing", "Zero Crossing", true},
      {2, false, 55, "OCP", "OCP", "OCP", true},
      {3, false, 55, "CellPot", "Cell Potential", "Cell Potential", false},
      {2, false, 17, "CSlow", "C-slow", "spare", false},
      {2, false, 62, "IntSolution", "Int. Solution", "Int.Solution", false},
      {2, false, 84, "APBaseline", "Baseline", "AP baseline", false},
      {0, false, 80, "XposMode", "X-position", "X-position", false},
      {0, true, 80, "XposMode", "X-position", "X-position", true},
      {0, false, 69, "", "", "", false},
      {0, false, 14, "TimeToExtr", "Time to Extremum", "Peak_t", true},
  };
  for (const Case& c : cases) {
    ProgramKind_StimBase = c.program;
    Settings_Setup.SECM = c.secm;
    const FunctionKind_OnlineFill k = Kind_OnlineFill(c.kind);
    EXPECT_STREQ(k.ItemName, c.item) << c.kind;
    EXPECT_STREQ(k.Label, c.label) << c.kind;
    EXPECT_STREQ(k.TypeLabel, c.type) << c.kind << " " << int(c.program);
    EXPECT_EQ(k.Offered, c.offered) << c.kind << " " << int(c.program);
  }
  ProgramKind_StimBase = 0;
  std::snprintf(Settings_Setup.UserParam2.name, sizeof Settings_Setup.UserParam2.name, "Bath");
  // Kind 20 takes its type label from UserParam2's name, so renaming that parameter changes the
  // label.
  EXPECT_STREQ(Kind_OnlineFill(20).TypeLabel, "Bath");
}

}  // namespace
