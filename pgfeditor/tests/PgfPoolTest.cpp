#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pgfeditor/tests/PgfWorld.h"
#include "pgfeditor/tests/StimTrees.h"
#include "platform/ui/UiFileChoice.h"
#include "stimulus/CheckStim.h"

// The editor's commands on the pool and on whole sequences: names, creating,
// copying, moving, deleting, undoing, scrolling, loading and saving.

using namespace pgfworld;

namespace {

class PgfPool : public PgfWorld {
 protected:
  // The pool of the default sequence "Test" and n - 1 copies named S2, S3, ...
  void PoolOf(int32_t n) {
    for (int32_t k = 2; k <= n; ++k) {
      ASSERT_TRUE(Copy_Tree(PgfPoolTree_PgfBase, Seq(1), PgfPoolRoot_PgfBase, k));
      std::string name = "S" + std::to_string(k);
      Assign_Strings(Seq(k)->EntryName, ConstStringRef(name.c_str(), int32_t(name.size())));
    }
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int32_t n = 1; n <= Entries_Tree(PgfPoolRoot_PgfBase); ++n) names.emplace_back(Seq(n)->EntryName);
    return names;
  }
  std::string Path(const char* name) const { return folder / name; }
  // The pool stored under a file name, as Save does after its question.
  void SaveAs(const std::string& path) {
    PushAnswer_UiFileChoice(path);
    EXPECT_TRUE(Act(Save_PgfFill));
  }
};

}  // namespace

TEST_F(PgfPool, RenamingTakesOnlyANewName) {
  PoolOf(2);
  struct Case {
    const char* typed;
    const char* alert;  // nullptr: none
    const char* name;   // the name afterwards
  };
  const Case cases[] = {
      {"  Ramp ", nullptr, "Ramp"},
      {"S2", "Name already taken !", "Ramp"},
      {"   ", nullptr, "Ramp"},
      {"Ramp", nullptr, "Ramp"},
      {"A name longer than thirty-one characters", nullptr, "A name longer than thirty-one c"},
  };
  for (const Case& c : cases) {
    Reset_UiResponder();
    TypeText(Entry_PgfFill, c.typed);
    EXPECT_EQ(Questions(), c.alert == nullptr ? std::vector<std::string>{} : std::vector<std::string>{c.alert})
        << c.typed;
    EXPECT_STREQ(Seq(1)->EntryName, c.name) << c.typed;
    EXPECT_STREQ(Item(Entry_PgfFill)->text, c.name) << c.typed;
  }
}

TEST_F(PgfPool, TheEmptyButtonMakesANewSequence) {
  State_StimBase.PgfModified = false;
  AnswerText("IV");
  EXPECT_TRUE(Act(Seq0_PgfFill + 2));
  ASSERT_EQ(Names(), (std::vector<std::string>{"Test", "IV"}));
  EXPECT_EQ(Questions(), std::vector<std::string>{"New Entry-Name"});
  EXPECT_EQ(Current(), 2);
  EXPECT_TRUE(State_StimBase.PgfModified);
  EXPECT_STREQ(Item(Seq0_PgfFill + 2)->text, "IV");
  EXPECT_TRUE(*static_cast<bool*>(Item(Seq0_PgfFill + 2)->valueAddress));
  EXPECT_EQ(Entries_Tree(Seq(2)), 1);
  EXPECT_EQ(Entries_Tree(Chn(Seq(2), 1)), 1);

  // Cancelled, a name taken, or a read-only pool: nothing is made.
  struct Case {
    const char* answer;  // nullptr: Cancel
    bool readOnly;
    std::vector<std::string> questions;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {nullptr, false, {"New Entry-Name"}, {}},
      // The refusal nobody answers is written to the notebook as well.
      {"Test", false, {"New Entry-Name", "Name already taken !"}, {"Name already taken !"}},
      {"X", true, {}, {"Cannot modify a read-only pgf-template."}},
  };
  for (const Case& c : cases) {
    Reset_UiResponder();
    Lines().clear();
    State_StimBase.PgfReadOnly = c.readOnly;
    if (c.answer != nullptr) AnswerText(c.answer); else AnswerCancel();
    // The gate lets the empty button of a read-only pool through: the command says no.
    const bool refusedByGate = CheckModification_PgfDialog(Seq0_PgfFill + 4);
    EXPECT_FALSE(refusedByGate);
    SetPoolSequence_PgfProcs(3, false, true);
    EXPECT_EQ(Names().size(), 2u);
    EXPECT_EQ(Questions(), c.questions);
    EXPECT_EQ(Lines(), c.lines);
  }
  State_StimBase.PgfReadOnly = false;
}

// Without an amplifier the configuration names no current input and no
// holding output: the new sequence records and stimulates on the board's
// first channels and passes its own check.
TEST_F(PgfPool, ANewSequenceWithoutAnAmplifierGetsTheFirstChannels) {
  const int16_t currentIn = Settings_Setup.CurrentIn, holdOut = Settings_Setup.HoldOut;
  Settings_Setup.CurrentIn = -1;
  Settings_Setup.HoldOut = -1;
  AnswerText("IV");
  EXPECT_TRUE(Act(Seq0_PgfFill + 2));
  Settings_Setup.CurrentIn = currentIn;
  Settings_Setup.HoldOut = holdOut;
  ASSERT_EQ(Names(), (std::vector<std::string>{"Test", "IV"}));
  EXPECT_EQ(Chn(Seq(2), 1)->AdcChannel, 0);
  EXPECT_EQ(Chn(Seq(2), 1)->DacChannel, 0);
  bool reportLevels = false;
  EXPECT_TRUE(Check_CheckStim(PgfPoolTree_PgfBase, Seq(2), reportLevels, false, false));
  EXPECT_EQ(Lines(), std::vector<std::string>{});
  EXPECT_TRUE(Seq(2)->Valid);
}

TEST_F(PgfPool, TheLastSequenceIsReplacedByADefaultOne) {
  Assign_Strings(Seq(1)->EntryName, "Only");
  EXPECT_TRUE(Act(Delete_PgfFill));
  EXPECT_EQ(Questions(), (std::vector<std::string>{"Really Delete this sequence ?",
                                                    "The last sequence cannot be entirely removed."}));
  EXPECT_EQ(Names(), std::vector<std::string>{"New"});
  EXPECT_EQ(Current(), 1);
}

TEST_F(PgfPool, DeletingTheLastEntryOfAScrolledPageMakesTheNewLastCurrent) {
  PoolOf(7);
  CheckScrollOffset_PgfProcs(7);
  ASSERT_EQ(SeqScrollOffset_PgfBase, 6);
  ASSERT_EQ(ActiveSeqIndex_PgfBase, 1);
  EXPECT_TRUE(Act(Delete_PgfFill));
  EXPECT_EQ(Names().size(), 6u);
  EXPECT_EQ(ActiveSeqIndex_PgfBase, 6);
  EXPECT_EQ(SeqScrollOffset_PgfBase, 0);
  EXPECT_STREQ(GetCurrentSequence_PgfDialog()->EntryName, "S6");
  // A sequence in the middle goes; the one after it takes its row.
  CheckScrollOffset_PgfProcs(3);
  EXPECT_TRUE(Act(Delete_PgfFill));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Test", "S2", "S4", "S5", "S6"}));
  EXPECT_STREQ(GetCurrentSequence_PgfDialog()->EntryName, "S4");
}

TEST_F(PgfPool, MovingPutsTheSequenceAtTheAnsweredPlace) {
  struct Case {
    const char* answer;
    std::vector<std::string> names;
    int32_t current;
  };
  const Case cases[] = {
      {"5", {"Test", "S3", "S4", "S5", "S2"}, 5},
      {"10", {"Test", "S3", "S4", "S5", "S2"}, 5},
      {"0", {"S2", "Test", "S3", "S4", "S5"}, 1},
      {"2", {"Test", "S2", "S3", "S4", "S5"}, 2},
  };
  for (const Case& c : cases) {
    while (Entries_Tree(PgfPoolRoot_PgfBase) > 1) {
      void* last = Get_Tree(PgfPoolRoot_PgfBase, Entries_Tree(PgfPoolRoot_PgfBase));
      Delete_Tree(PgfPoolTree_PgfBase, last);
    }
    Assign_Strings(Seq(1)->EntryName, "Test");
    PoolOf(5);
    CheckScrollOffset_PgfProcs(2);
    Reset_UiResponder();
    AnswerText(c.answer);
    EXPECT_TRUE(Act(Move_PgfFill));
    EXPECT_EQ(Names(), c.names) << c.answer;
    EXPECT_EQ(Current(), c.current) << c.answer;
    EXPECT_STREQ(GetCurrentSequence_PgfDialog()->EntryName, "S2") << c.answer;
  }
}

TEST_F(PgfPool, CopyAppendsUnderANewNameAndKeepsTheCurrentSequence) {
  AnswerText("Test 2");
  EXPECT_TRUE(Act(Copy_PgfFill));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Test", "Test 2"}));
  EXPECT_EQ(Current(), 1);
  EXPECT_EQ(Entries_Tree(Chn(Seq(2), 1)), 3);
}

TEST_F(PgfPool, UndoPutsBackTheSequenceAsItWasWhenItBecameCurrent) {
  PoolOf(2);
  EXPECT_TRUE(Act(Seq0_PgfFill + 2));
  ASSERT_EQ(Current(), 2);
  StimChannelRecord* c = Chn(Seq(2), 1);
  const double before = Seg(c, 2)->Voltage;
  EXPECT_TRUE(Type(SegItem_PgfFill(2, Ampl_PgfFill), 0.05));
  EXPECT_EQ(Seg(Chn(Seq(2), 1), 2)->Voltage, 0.05);
  EXPECT_TRUE(Item(Undo_PgfFill)->isEnabled);
  EXPECT_TRUE(Act(Undo_PgfFill));
  EXPECT_EQ(Questions().front(), "Discard all changes to present PGF-sequence ?");
  EXPECT_EQ(Seg(Chn(Seq(2), 1), 2)->Voltage, before);
  EXPECT_STREQ(Seq(2)->EntryName, "S2");
}

TEST_F(PgfPool, ScrollingAPoolOfTenShowsTheLastFiveAndAnEmptyButton) {
  PoolOf(10);
  EXPECT_TRUE(Act(EndSeq_PgfFill));
  EXPECT_EQ(SeqScrollOffset_PgfBase, 5);
  EXPECT_EQ(Current(), 10);
  EXPECT_STREQ(Item(Seq0_PgfFill)->text, "S6");
  EXPECT_STREQ(Item(Seq0_PgfFill + 10)->text, "");
  EXPECT_STREQ(Item(Seq0_PgfFill + 1)->text, "6");
  // The empty button asks for a new name.
  AnswerCancel();
  EXPECT_TRUE(Act(Seq0_PgfFill + 10));
  EXPECT_EQ(Questions(), std::vector<std::string>{"New Entry-Name"});
  EXPECT_TRUE(Act(BeginSeq_PgfFill));
  EXPECT_EQ(SeqScrollOffset_PgfBase, 0);
  EXPECT_EQ(Current(), 1);
}

TEST_F(PgfPool, LoadingAModifiedPoolAsksFirstAndAFailedLoadKeepsThePool) {
  PoolOf(3);
  SaveAs(Path("three.pgf"));
  Assign_Strings(Seq(2)->EntryName, "Changed");
  State_StimBase.PgfModified = true;
  WriteFileText(Path("broken.pgf"), "not a tree file");

  // Cancel: nothing is asked further, the pool stays.
  Reset_UiResponder();
  AnswerButton(4);
  EXPECT_TRUE(Act(Load_PgfFill));
  EXPECT_EQ(Questions(), std::vector<std::string>{"The PGF-pool was modified:"});
  EXPECT_STREQ(Seq(2)->EntryName, "Changed");

  // Don't Save, then a file that does not load: the alert and the notebook
  // name the file and why; the pool and its file stay.
  Reset_UiResponder();
  Lines().clear();
  AnswerButton(3);
  PushAnswer_UiFileChoice(Path("broken.pgf"));
  EXPECT_TRUE(Act(Load_PgfFill));
  EXPECT_EQ(Questions().back(), "Error reading PGF Tree: Tree.Load - not a Tree file\r\"" + Path("broken.pgf") + "\"");
  ASSERT_FALSE(Lines().empty());
  EXPECT_EQ(Lines().front(), "## Tree.Load - not a Tree file: \"" + Path("broken.pgf") + "\". ## ");
  EXPECT_STREQ(Seq(2)->EntryName, "Changed");
  EXPECT_EQ(std::string(Settings_Setup.PgfFile), Path("three.pgf"));
  EXPECT_TRUE(State_StimBase.PgfModified);

  // Don't Save and a good file: its sequences.
  Reset_UiResponder();
  AnswerButton(3);
  PushAnswer_UiFileChoice(Path("three.pgf"));
  EXPECT_TRUE(Act(Load_PgfFill));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Test", "S2", "S3"}));
  EXPECT_FALSE(State_StimBase.PgfModified);
  EXPECT_EQ(Current(), 1);
}

TEST_F(PgfPool, SavingRefusesInvalidSequencesAndDataFileNames) {
  PoolOf(2);
  Seq(2)->Valid = false;
  EXPECT_TRUE(Act(Save_PgfFill));
  EXPECT_EQ(Questions(), std::vector<std::string>{"Cannot store PGF-file: Some sequences are invalid!"});
  Seq(2)->Valid = true;
  Reset_UiResponder();
  WriteFileText(Path("run.dat"), "x");
  PushAnswer_UiFileChoice(Path("run.pgf"));
  EXPECT_TRUE(Act(Save_PgfFill));
  EXPECT_EQ(Questions(), std::vector<std::string>{"There is already a data file with that name!"});
  EXPECT_FALSE(std::filesystem::exists(Path("run.pgf")));
}

TEST_F(PgfPool, TheBatchLoadRepliesWhyItFailed) {
  char reply[64] = "";
  const std::string before = Settings_Setup.PgfFile;
  Assign_Strings(Settings_Setup.PgfFile, ConstStringRef(Path("missing.pgf").c_str(), 200));
  EXPECT_FALSE(LoadNew_PgfProcs(reply, ConstStringRef(before.c_str(), int32_t(before.size()))));
  EXPECT_STREQ(reply, "error_file_not_loaded");
  EXPECT_EQ(Names(), std::vector<std::string>{"Test"});
  PoolOf(2);
  SaveAs(Path("two.pgf"));
  EXPECT_TRUE(LoadNew_PgfProcs(reply, ConstStringRef(before.c_str(), int32_t(before.size()))));
  EXPECT_STREQ(reply, "");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Test", "S2"}));
}

TEST_F(PgfPool, ANameSharedByAnInvalidSequenceSwitchesCheckingOff) {
  PoolOf(2);
  Assign_Strings(Seq(1)->EntryName, "S2");
  Seq(1)->Valid = false;
  ActivateChecks_PgfProcs(true, true);
  EXPECT_EQ(Questions(), std::vector<std::string>{"Stimulus name \"S2\" is not unique!"});
  EXPECT_FALSE(CheckingEnabled_PgfBase);
}

TEST_F(PgfPool, SequencesNamedWithAnUnderscoreAreEditedButNotOffered) {
  PoolOf(2);
  Assign_Strings(Seq(2)->EntryName, "_Test");
  EXPECT_EQ(GetIndexedSequence_PgfDialog(1), Seq(1));
  EXPECT_EQ(GetIndexedSequence_PgfDialog(2), nullptr);
  EXPECT_EQ(GetIndexedSequence_PgfDialog(3), nullptr);
  EXPECT_EQ(FindSequence_PgfDialog("_Test"), Seq(2));
  EXPECT_TRUE(SetPoolSequence_PgfProcs(2, false, false));
  EXPECT_EQ(GetCurrentSequence_PgfDialog(), Seq(2));
}

TEST_F(PgfPool, ListScrolling) {
  struct Case {
    int32_t index, offset, entries;
    bool keepEmptySlot;
    int32_t direction;
    int32_t wantIndex, wantOffset;
  };
  // Six rows, scrolled by five.
  const Case cases[] = {
      {1, 0, 10, true, 3, 5, 5},   // to the end: entries 6..10 and one empty row
      {1, 0, 3, true, 3, 3, 0},    // a short list does not scroll
      {1, 0, 10, false, 3, 6, 4},  // no empty row: 5..10
      {1, 0, 0, true, 3, 1, 0},    // an empty list counts as one entry
      {2, 5, 10, true, 0, 6, 0},   // back: entry 7 stays current as far as it can
      {2, 4, 10, true, 0, 6, 0},   // back by one row too many: entry 6 stays
      {3, 0, 10, true, 0, 1, 0},   // back from the top: the first entry
      {1, 0, 10, true, 1, 1, 5},   // forward
      {4, 5, 10, true, 2, 1, 0},   // to the beginning
  };
  for (const Case& c : cases) {
    int32_t index = c.index;
    int32_t offset = c.offset;
    DoScroll_PgfProcs(index, offset, c.entries, SeqRows_PgfBase, 5, c.keepEmptySlot, c.direction);
    EXPECT_EQ(index, c.wantIndex) << c.index << "/" << c.offset << " of " << c.entries << " dir " << c.direction;
    EXPECT_EQ(offset, c.wantOffset) << c.index << "/" << c.offset << " of " << c.entries << " dir " << c.direction;
  }
}
