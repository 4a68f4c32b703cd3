// The I/O control window's solution lists over a solution base whose
// numbers are not its positions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "browser/WindowSwitch.h"
#include "dialogs/ModDialog.h"
#include "storage/tests/NotebookLines.h"
#include "tools/IOControls.h"
#include "tools/tests/SolutionWorld.h"

namespace {

DialogRecord* const D = &Dialog_IOControls;

std::string Entry(int32_t item, int32_t n) {
  char text[120] = "";
  GetListText_ModDialogUt(D, item, n, text);
  return text;
}

int32_t Selected(int32_t item) { return *static_cast<uint8_t*>(D->items[item]->valueAddress) + 1; }

class IOSolutionLists : public solworld::SolutionBase {
 protected:
  void SetUp() override {
    std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
    Settings_Setup.DialogFontSize = 10;
    solworld::SolutionBase::SetUp();
    InitModule_WindowSwitch();
    AmplOnly_StimBase = false;
    DefaultBase();
    // Base positions 2..45 hold the solutions 102..145.
    for (int32_t k = 2; k <= 45; ++k) Add(100 + k, 0);
    Settings_Setup.ShowSol = 1;
    Settings_Setup.IOParamShow = true;
    Settings_Setup.IntSols[0] = 140;  // base position 40
    Settings_Setup.ExtSols[0] = 105;  // base position 5
    InitModule_IOControls();
    ASSERT_TRUE(Initialize_IOControls());
  }
  void TearDown() override {
    Shutdown_IOControls();
    solworld::SolutionBase::TearDown();
  }
  void Choose(int32_t item, int32_t entry) {
    ItemValueRecord step{};
    Assign_Strings(step.dialogName, D->items[item]->name);
    step.item = int16_t(item);
    step.value.words.index = int16_t(entry - 1);
    PlaybackItem_ModDialog(D, step, true);
  }
  void TypeNumber(int32_t item, int32_t number) {
    ItemValueRecord step{};
    Assign_Strings(step.dialogName, D->items[item]->name);
    step.item = int16_t(item);
    step.value.int32 = number;
    PlaybackItem_ModDialog(D, step, true);
  }
};

TEST_F(IOSolutionLists, ASolutionBeyondPosition31StandsInEntry31) {
  EXPECT_EQ(Entry(IntSolListItem_IOControls, 2), "102: Solution 102");
  EXPECT_EQ(Entry(IntSolListItem_IOControls, 30), "130: Solution 130");
  EXPECT_EQ(Entry(IntSolListItem_IOControls, 31), "140: Solution 140");
  EXPECT_EQ(Selected(IntSolListItem_IOControls), 31);
  EXPECT_EQ(LastIntSolEntry, 140);
  // Within the first 31 positions: all 31 listed, the position selected.
  EXPECT_EQ(Entry(ExtSolListItem_IOControls, 31), "131: Solution 131");
  EXPECT_EQ(Selected(ExtSolListItem_IOControls), 5);

  // Choosing entry 31 gives its solution again, not base position 31.
  Choose(IntSolListItem_IOControls, 3);
  EXPECT_EQ(Settings_Setup.IntSols[0], 103);
  Choose(IntSolListItem_IOControls, 31);
  EXPECT_EQ(Settings_Setup.IntSols[0], 140);
}

TEST_F(IOSolutionLists, ANumberTheBaseLacksIsRefused) {
  TypeNumber(IntSolItem_IOControls, 999);
  EXPECT_EQ(Settings_Setup.IntSols[0], 140);
  ASSERT_FALSE(NotebookLines().empty());
  EXPECT_EQ(NotebookLines().back(), "Solution not found in Solution Base.");
  // A number the base holds moves the list.
  TypeNumber(ExtSolItem_IOControls, 112);
  EXPECT_EQ(Settings_Setup.ExtSols[0], 112);
  EXPECT_EQ(Selected(ExtSolListItem_IOControls), 12);
  // A protocol's solution event with a number the base lacks: "undefined".
  Settings_Setup.ExtSols[0] = 998;
  UpdateSolutions_IOControls(true);
  EXPECT_EQ(Entry(ExtSolListItem_IOControls, 31), "undefined");
  EXPECT_EQ(Selected(ExtSolListItem_IOControls), 31);
  Choose(ExtSolListItem_IOControls, 31);
  EXPECT_EQ(Settings_Setup.ExtSols[0], 998);
  EXPECT_EQ(NotebookLines().back(), "Solution not found in Solution Base.");
}

// 0 is no solution, which every sweep records (nothing): typed into a
// solution field it is taken without a word, and the list shows "undefined".
TEST_F(IOSolutionLists, ZeroIsNoSolutionAndTaken) {
  const size_t before = NotebookLines().size();
  TypeNumber(ExtSolItem_IOControls, 0);
  EXPECT_EQ(Settings_Setup.ExtSols[0], 0);
  EXPECT_EQ(Entry(ExtSolListItem_IOControls, 31), "undefined");
  EXPECT_EQ(Selected(ExtSolListItem_IOControls), 31);
  // Set by a protocol's solution event, likewise.
  Settings_Setup.IntSols[0] = 0;
  UpdateSolutions_IOControls(true);
  EXPECT_EQ(Entry(IntSolListItem_IOControls, 31), "undefined");
  EXPECT_EQ(NotebookLines().size(), before);
  // A number the base holds is taken again afterwards.
  TypeNumber(ExtSolItem_IOControls, 112);
  EXPECT_EQ(Settings_Setup.ExtSols[0], 112);
  EXPECT_EQ(Selected(ExtSolListItem_IOControls), 12);
}

}  // namespace
