#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pgfeditor/tests/PgfWorld.h"
#include "stimulus/StimFile.h"
#include "platform/ui/UiWindows.h"

// The editor's two modes: the pool, and the read-only template of a stored
// series; showing the window, its title, and the way back to the pool.

using namespace pgfworld;

namespace {

// The pool holds "Test" and seven copies; the open data file's stimulus tree
// holds the template "IV" of two channels, the replay target's.
class PgfReplay : public PgfWorld {
 protected:
  TreeDescriptor* file = nullptr;
  void* fileRoot = nullptr;
  StimulationRecord* iv = nullptr;

  void SetUp() override {
    PgfWorld::SetUp();
    for (int32_t k = 2; k <= 8; ++k) {
      ASSERT_TRUE(Copy_Tree(PgfPoolTree_PgfBase, Seq(1), PgfPoolRoot_PgfBase, k));
      std::string name = "S" + std::to_string(k);
      Assign_Strings(Seq(k)->EntryName, ConstStringRef(name.c_str(), int32_t(name.size())));
    }
    file = Define_StimFile("StimBuf.VN");
    fileRoot = Create_Tree(file, nullptr);
    ASSERT_TRUE(Copy_Tree(file, Seq(1), fileRoot, 1));
    iv = Sequence_Stim(fileRoot, 1);
    Assign_Strings(iv->EntryName, "IV");
    TreeHandle& trees = State_StimBase.Trees;
    trees.DataFile.open = true;
    Assign_Strings(trees.FileName, "Exp01");
    trees.Stimulation = static_cast<TreeNodeHeader*>(static_cast<void*>(iv));
    // The pool shows sequence 8 (page 2, row 2) and its second channel row.
    CheckScrollOffset_PgfProcs(8);
    ChnScrollOffset_PgfBase = 0;
    ActiveChnIndex_PgfBase = 1;
  }
  void TearDown() override {
    State_StimBase.Trees.Stimulation = nullptr;
    State_StimBase.ReplayMode = false;
    Shutdown_Tree(file);
    PgfWorld::TearDown();
  }
  static std::string Title() { return GetWTitle_UiWindows(Dialog_PgfDialog.macWindow); }
};

}  // namespace

TEST_F(PgfReplay, TheTemplateIsShownReadOnlyAndThePoolGetsItsPlaceBack) {
  ASSERT_EQ(Current(), 8);
  // Sequence 8 of three channels shown from its second channel row, the
  // second row chosen.
  for (int32_t k = 2; k <= 3; ++k) ASSERT_TRUE(Copy_Tree(PgfPoolTree_PgfBase, Chn(Seq(8), 1), Seq(8), k));
  ChnScrollOffset_PgfBase = 1;
  ActiveChnIndex_PgfBase = 2;
  EnterReplay_PgfDialog();
  EXPECT_EQ(SeqScrollOffset_PgfBase, 0);
  EXPECT_EQ(ChnScrollOffset_PgfBase, 0);
  EXPECT_EQ(ActiveChnIndex_PgfBase, 1);
  EXPECT_TRUE(State_StimBase.ReplayMode);
  EXPECT_EQ(GetCurrentSequence_PgfDialog(), iv);
  EXPECT_EQ(CurrentReplaySeq_PgfBase, iv);
  EXPECT_EQ(Title(), "PGF-Template of Series:  Exp01 / IV");
  EXPECT_STREQ(Item(Checking_PgfFill)->text, "Read only");
  EXPECT_FALSE(CheckingEnabled_PgfBase);
  // The pool's own items are hidden.
  for (int32_t item : {Load_PgfFill, Seq0_PgfFill, Execute_PgfFill, FirstParam_PgfFill})
    EXPECT_FALSE(Item(item)->isVisibleItem) << "item " << item;

  // A sequence of the pool with the same name is not what is shown.
  Assign_Strings(Seq(2)->EntryName, "IV");
  EXPECT_EQ(GetCurrentSequence_PgfDialog(), iv);
  const double before = Seg(Chn(iv, 1), 1)->Duration;
  EXPECT_FALSE(Type(SegItem_PgfFill(1, Dur_PgfFill), 0.5));
  EXPECT_EQ(Lines(), std::vector<std::string>{"Cannot modify a stored pgf-template."});
  EXPECT_EQ(Seg(Chn(iv, 1), 1)->Duration, before);
  // The channel rows of existing channels still act.
  EXPECT_FALSE(CheckModification_PgfDialog(ChnItem_PgfFill(1, ChanCompM_PgfFill)));

  LeaveReplay_PgfDialog();
  EXPECT_FALSE(State_StimBase.ReplayMode);
  // The pool's four list positions are back.
  EXPECT_EQ(Current(), 8);
  EXPECT_EQ(SeqScrollOffset_PgfBase, 6);
  EXPECT_EQ(ChnScrollOffset_PgfBase, 1);
  EXPECT_EQ(ActiveChnIndex_PgfBase, 2);
  EXPECT_EQ(Title(), "Pulse Generator File:  DefPgf");
  EXPECT_TRUE(Item(Load_PgfFill)->isVisibleItem);
  EXPECT_STREQ(Item(Checking_PgfFill)->text, "Checking");
}

TEST_F(PgfReplay, CopyToPoolAppendsTheTemplateAndLeavesTheReplay) {
  EnterReplay_PgfDialog();
  State_StimBase.PgfModified = false;
  AnswerText("IV copy");
  CopyToPool_PgfProcs(iv);
  EXPECT_EQ(Questions(), std::vector<std::string>{"Name this entry"});
  EXPECT_FALSE(State_StimBase.ReplayMode);
  ASSERT_EQ(Entries_Tree(PgfPoolRoot_PgfBase), 9);
  EXPECT_STREQ(Seq(9)->EntryName, "IV copy");
  EXPECT_TRUE(Seq(9)->Valid);
  EXPECT_EQ(Current(), 9);
  EXPECT_TRUE(State_StimBase.PgfModified);
  EXPECT_STREQ(iv->EntryName, "IV");
  EXPECT_EQ(Entries_Tree(fileRoot), 1);
}

TEST_F(PgfReplay, TheWindowNeedsWhatItIsToShow) {
  struct Case {
    bool replay, open, target;
    const char* alert;
  };
  const Case cases[] = {
      {false, false, false, nullptr},
      {true, false, true, "No data file is open!"},
      {true, true, false, "You must select a target in the data tree first!"},
      {true, true, true, nullptr},
  };
  TreeHandle& trees = State_StimBase.Trees;
  for (const Case& c : cases) {
    Reset_UiResponder();
    State_StimBase.ReplayMode = c.replay;
    trees.DataFile.open = c.open;
    trees.Stimulation = c.target ? static_cast<TreeNodeHeader*>(static_cast<void*>(iv)) : nullptr;
    EXPECT_EQ(AllowToActivate_PgfDialog(), c.alert == nullptr) << c.replay << c.open << c.target;
    EXPECT_EQ(Questions(), c.alert == nullptr ? std::vector<std::string>{} : std::vector<std::string>{c.alert});
  }
  // An empty pool has nothing to show.
  State_StimBase.ReplayMode = false;
  ActiveSeqIndex_PgfBase = 6;
  SeqScrollOffset_PgfBase = 6;
  Reset_UiResponder();
  EXPECT_EQ(GetCurrentSequence_PgfDialog(), nullptr);
  EXPECT_FALSE(AllowToActivate_PgfDialog());
  EXPECT_EQ(Questions(), std::vector<std::string>{"The Stimulation Tree is empty!"});
}

TEST_F(PgfReplay, ClosingTheDataFileLeavesTheReplayAndRefreshesOnlyForANewTarget) {
  EnterReplay_PgfDialog();
  Assign_Strings(iv->EntryName, "Changed");
  UpdateReplay_PgfDialog(false);
  EXPECT_EQ(Title(), "PGF-Template of Series:  Exp01 / IV");
  UpdateReplay_PgfDialog(true);
  EXPECT_EQ(Title(), "PGF-Template of Series:  Exp01 / Changed");
  CloseIfShowReplay_PgfDialog();
  EXPECT_FALSE(State_StimBase.ReplayMode);
  EXPECT_FALSE(Dialog_PgfDialog.isShown);
}

TEST_F(PgfReplay, LeavingAFaultySequenceAsksWhatToDo) {
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  Chn(s, 1)->RelevantYSegment = 9;
  CheckingEnabled_PgfBase = false;
  Dialog_PgfDialog.isActive = true;
  // Continue: the editor stays in front.
  AnswerButton(4);
  Deactivate_PgfDialog();
  ASSERT_EQ(Questions().size(), 1u);
  EXPECT_EQ(Questions()[0].rfind("Errors in Sequence prevent switching window!", 0), 0u);
  EXPECT_EQ(Asked_UiResponder()[0].buttons, (std::vector<std::string>{"Mark Invalid", "Undo", "Continue"}));
  // Undo: the copy taken when the sequence became current is valid.
  Reset_UiResponder();
  AnswerButton(3);
  EXPECT_TRUE(AllowToSwitch_PgfProcs());
  EXPECT_EQ(Chn(GetCurrentSequence_PgfDialog(), 1)->RelevantYSegment, 1);
  // Mark Invalid: it may be left, marked.
  Chn(GetCurrentSequence_PgfDialog(), 1)->RelevantYSegment = 9;
  CheckingEnabled_PgfBase = false;
  Reset_UiResponder();
  AnswerButton(2);
  EXPECT_TRUE(AllowToSwitch_PgfProcs());
  EXPECT_FALSE(GetCurrentSequence_PgfDialog()->Valid);
  // The next fill switches checking off for the invalid sequence.
  UpdateEverything_PgfBase(false);
  EXPECT_STREQ(Item(Checking_PgfFill)->text, "NOT Checking");
}
