/*
 * Tests the PGF editor's procedures. They cover copying a data file's stimulus template into the
 * editor's pool under a name the user gives, scrolling the sequence list, choosing pool files, and
 * deciding when the editor window may be shown or left. Each fixture builds its trees with
 * MakeStimTree on top of DialogWorld, whose scripted responder answers questions in the order
 * answers were pushed and records every question asked. The helpers filter that record into alerts
 * and prompts. Tests then check the editor's globals (current row, scroll offsets, PgfModified)
 * after each call.
 */
#include "pgfeditor/PgfProcs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "appenv/Alert.h"
#include "dialogs/tests/DialogWorld.h"
#include "pgfeditor/PgfBase.h"
#include "pgfeditor/PgfDialog.h"
#include "pgfeditor/tests/StimTrees.h"
#include "platform/ui/UiFileChoice.h"
#include "stimulus/PgfPool.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"
#include "platform/sys/tests/Restore.h"

using namespace world;

namespace {

// Message texts of every alert asked so far, in the order asked; tests compare the whole vector,
// so an unexpected extra alert fails them.
std::vector<std::string> Alerts() {
  std::vector<std::string> texts;
  for (const AskedQuestion& q : Asked_UiResponder())
    if (q.question.kind == QuestionKind::alert) texts.push_back(q.message);
  return texts;
}

// Message texts of every dialog-kind question asked so far, such as the name prompt.
std::vector<std::string> Prompts() {
  std::vector<std::string> texts;
  for (const AskedQuestion& q : Asked_UiResponder())
    if (q.question.kind == QuestionKind::dialog) texts.push_back(q.message);
  return texts;
}

// The text the name prompt offered for editing.
std::string OfferedName() {
  // Looks only at the first recorded question (at(0) throws if nothing was asked) and returns the
  // text of its first edit field, or "" if it has none.
  for (const ModalItem& item : Asked_UiResponder().at(0).question.items)
    if (item.kind == DialogItemKind::editText) return item.text;
  return "";
}

// Queues one answer that types the given name into the next prompt's text field.
void AnswerName(const std::string& name) {
  ScriptedAnswer answer{};
  answer.texts = {name};
  PushAnswer_UiResponder(answer);
}

// The editor's pool holds "A" and "B"; the open data file's stimulus tree
// holds the template "IV" of two channels, not yet checked.
class CopyToPool : public DialogWorld {
 protected:
  // The world comes up before the modules and trees; the file tree is built with two channels
  // under "IV", and the template is marked invalid so tests can tell the pool copy (valid) from
  // the template (left invalid).
  void SetUp() override {
    DialogWorld::SetUp();
    InitModule_StimBase();
    InitModules_PgfDialog();
    PgfPoolTree_PgfBase = MakeStimTree("PgfPool", {"A", "B"}, PgfPoolRoot_PgfBase);
    file = MakeStimTree("StimBuf.VN", {"IV"}, fileRoot, 2);
    iv = Sequence(fileRoot, 1);
    iv->SampleInterval = 1e-4;
    iv->Valid = false;
  }
  // Pool and file tree are shut down before the world they were built in.
  void TearDown() override {
    Shutdown_PgfPool();
    Shutdown_Tree(file);
    DialogWorld::TearDown();
  }
  // Absolute pool position of the current sequence, e.g. row 3 with no scroll gives 3.
  int32_t Current() const { return ActiveSeqIndex_PgfBase + SeqScrollOffset_PgfBase; }

  // Filled through MakeStimTree in SetUp; fileRoot is the tree's root that Sequence indexes.
  TreeDescriptor* file = nullptr;
  void* fileRoot = nullptr;
  StimulationRecord* iv = nullptr;
};

}  // namespace

TEST_F(CopyToPool, TheTemplateBecomesTheLastPoolSequence) {
  ActiveChnIndex_PgfBase = 2;
  // An empty scripted answer accepts the offered name unchanged.
  PushAnswer_UiResponder(ScriptedAnswer{});  // the name as offered
  CopyToPool_PgfProcs(iv);
  ASSERT_EQ(Prompts(), std::vector<std::string>{"Name this entry"});
  EXPECT_EQ(OfferedName(), "IV");
  EXPECT_TRUE(Alerts().empty());
  // The pool grows from 2 to 3 entries, with the copy appended last.
  ASSERT_EQ(Entries_Tree(PgfPoolRoot_PgfBase), 3);
  StimulationRecord* copy = Sequence(PgfPoolRoot_PgfBase, 3);
  EXPECT_NE(copy, iv);
  EXPECT_STREQ(copy->EntryName, "IV");
  EXPECT_TRUE(copy->Valid);
  EXPECT_EQ(copy->SampleInterval, 1e-4);
  ASSERT_EQ(Entries_Tree(copy), 2);
  // The copy's second channel carries the template's single segment.
  EXPECT_EQ(Entries_Tree(Get_Tree(copy, 2)), 1);
  // The template stays as stored; the pool is to be saved.
  EXPECT_FALSE(iv->Valid);
  EXPECT_EQ(Entries_Tree(fileRoot), 1);
  EXPECT_TRUE(State_StimBase.PgfModified);
  // The new copy becomes current, and the channel selection moves from row 2 back to the first row
  // with no scroll.
  EXPECT_EQ(Current(), 3);
  EXPECT_EQ(ActiveChnIndex_PgfBase, 1);
  EXPECT_EQ(ChnScrollOffset_PgfBase, 0);
}

// The cases run in order on one pool, so a stored copy stays for the cases after it: "  IV 2 " is
// stored trimmed as "IV 2", and the next answer "IV 2" then collides with it.
TEST_F(CopyToPool, TheNameMustBeNewAndNotEmpty) {
  struct Case {
    const char* answer;  // nullptr: Cancel
    const char* alert;   // nullptr: none
    const char* stored;  // nullptr: nothing copied
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr},
      {"   ", "Empty Name String !", nullptr},
      {"B", "Name already taken !", nullptr},
      {"  IV 2 ", nullptr, "IV 2"},
      {"IV 2", "Name already taken !", nullptr},
  };
  // Expected pool size, raised by one for each case that stores a copy.
  int32_t entries = 2;
  for (const Case& c : cases) {
    // Each case sees only its own questions.
    Reset_UiResponder();
    // Cleared so the check below reflects this case alone: only a stored copy sets it.
    State_StimBase.PgfModified = false;
    if (c.answer == nullptr) {
      ScriptedAnswer cancel{};
      cancel.cancel = true;
      PushAnswer_UiResponder(cancel);
    } else {
      AnswerName(c.answer);
    }
    CopyToPool_PgfProcs(iv);
    const std::vector<std::string> alerts = Alerts();
    EXPECT_EQ(alerts, c.alert == nullptr ? std::vector<std::string>{} : std::vector<std::string>{c.alert})
        << (c.answer ? c.answer : "Cancel");
    if (c.stored != nullptr) ++entries;
    ASSERT_EQ(Entries_Tree(PgfPoolRoot_PgfBase), entries);
    EXPECT_EQ(State_StimBase.PgfModified, c.stored != nullptr);
    if (c.stored != nullptr) {
      EXPECT_STREQ(Sequence(PgfPoolRoot_PgfBase, entries)->EntryName, c.stored);
    }
  }
}

// A null template returns before any prompt; with the pool shut down, the copy itself fails after
// the name is given.
TEST_F(CopyToPool, WithoutAPoolTheCopyFailsAndWithoutATemplateNothingIsAsked) {
  CopyToPool_PgfProcs(nullptr);
  EXPECT_TRUE(Asked_UiResponder().empty());

  Shutdown_PgfPool();
  // Two default answers are queued for the questions this path may ask.
  PushAnswer_UiResponder(ScriptedAnswer{});
  PushAnswer_UiResponder(ScriptedAnswer{});
  CopyToPool_PgfProcs(iv);
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Copying of sequence to PGF-pool failed !"});
  EXPECT_FALSE(State_StimBase.PgfModified);
}

TEST_F(CopyToPool, ThePoolFileOperationsWorkOnTheEditorsPool) {
  // The process id keeps the temporary file name apart from other runs.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("pool-" + std::to_string(::getpid()) + ".pgf");
  Assign_Strings(Settings_Setup.PgfFile, Ref(path.string()));
  State_StimBase.PgfModified = true;
  // Saving clears the modified flag and writes the file at Settings_Setup.PgfFile.
  EXPECT_TRUE(Save_PgfPool());
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_FALSE(State_StimBase.PgfModified);
  Shutdown_PgfPool();
  EXPECT_EQ(PgfPoolTree_PgfBase, nullptr);
  EXPECT_EQ(PgfPoolRoot_PgfBase, nullptr);
  std::filesystem::remove(path);
}

// DoScroll updates index (visible row) and offset (first hidden entries) in place. Directions as
// the cases use them: 0 back, 1 forward, 2 to the beginning, 3 to the end. With the empty slot, 10
// entries count as 11, so scrolling to the end gives offset 5 (rows show 6..11) and row 5 holds
// entry 10. Going back from row 2 at offset 5 (entry 7): the offset drops to 0, and entry 7 no
// longer fits in six rows, so row 6 stays current.
TEST(PgfProcs, ListScrolling) {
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
    // Six rows (SeqRows_PgfBase) with a scroll step of five.
    DoScroll_PgfProcs(index, offset, c.entries, SeqRows_PgfBase, 5, c.keepEmptySlot, c.direction);
    EXPECT_EQ(index, c.wantIndex) << c.index << "/" << c.offset << " of " << c.entries << " dir " << c.direction;
    EXPECT_EQ(offset, c.wantOffset) << c.index << "/" << c.offset << " of " << c.entries << " dir " << c.direction;
  }
}

namespace {

// The editor's pool holds the valid sequences "A" and "B"; "A" is current and
// the editor's window is open, not yet active.
class PgfEditor : public DialogWorld {
 protected:
  // Both pool sequences are valid, so only tests that clear Valid trigger the editor's checks.
  void SetUp() override {
    DialogWorld::SetUp();
    InitModule_Alert();
    InitModule_StimBase();
    InitModules_PgfDialog();
    PgfPoolTree_PgfBase = MakeStimTree("PgfPool", {"A", "B"}, PgfPoolRoot_PgfBase);
    Sequence(PgfPoolRoot_PgfBase, 1)->Valid = true;
    Sequence(PgfPoolRoot_PgfBase, 2)->Valid = true;
    ASSERT_TRUE(Initialize_PgfDialog());
  }
  // Shut down in reverse order of set-up.
  void TearDown() override {
    Shutdown_PgfDialog();
    Shutdown_PgfPool();
    DialogWorld::TearDown();
  }
  // Answers the next question by item number; the tests below use item 0 as the default button.
  static void Answer(int16_t item) {
    ScriptedAnswer answer{};
    answer.item = item;
    PushAnswer_UiResponder(answer);
  }
  // Every recorded message, of any kind, in the order asked.
  static std::vector<std::string> Questions() {
    std::vector<std::string> texts;
    for (const AskedQuestion& q : Asked_UiResponder()) texts.push_back(q.message);
    return texts;
  }
};

// Item number the switch question takes as "Mark Invalid", so the switch is allowed.
constexpr int16_t MarkInvalidButton = 2;
// Counts beeps while CountBeep is installed as the alert beep hook.
int Beeps = 0;
void CountBeep() { ++Beeps; }
const std::string SwitchQuestion =
    "Errors in Sequence prevent switching window!\r\rThe temporal PGF-sequence was not saved, therefore changes "
    "cannot be undone!";

}  // namespace

TEST_F(PgfEditor, SavingUnderADataFilesNameIsRefusedWithAnAlert) {
  IOTestFolder folder;
  WriteFileText(folder / "old.dat", "x");
  WriteFileText(folder / "old.pgf", "x");
  TreeHandle& trees = State_StimBase.Trees;
  trees.DataFile.open = true;
  Assign_Strings(trees.FilePath, Ref(folder / "Run.dat"));
  const std::string start = folder / "start.pgf";
  struct Case {
    bool saving;
    const char* chosen;  // nullptr: Cancel
    const char* alert;   // nullptr: none
    const char* stored;  // nullptr: refused, PgfFile unchanged
  };
  const Case cases[] = {
      {true, "RUN.pgf", "This name is used by the current data file!", nullptr},
      {true, "old.pgf", "There is already a data file with that name!", nullptr},
      {false, "old.pgf", nullptr, "old.pgf"},  // loading may use any name
      {true, "new.txt", nullptr, "new.pgf"},
      {true, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const std::string label = c.chosen != nullptr ? c.chosen : "Cancel";
    Reset_UiResponder();
    Assign_Strings(Settings_Setup.PgfFile, Ref(start));
    if (c.chosen != nullptr) {
      PushAnswer_UiFileChoice(folder / c.chosen);
    } else {
      PushCancel_UiFileChoice();
    }
    EXPECT_EQ(ChangeFiles_PgfProcs(c.saving), c.stored != nullptr) << label;
    EXPECT_EQ(Alerts(), c.alert == nullptr ? std::vector<std::string>{} : std::vector<std::string>{c.alert}) << label;
    EXPECT_EQ(std::string(Settings_Setup.PgfFile), c.stored != nullptr ? folder / c.stored : start) << label;
  }

  // While a series is acquired nobody is asked: the notebook says why.
  State_StimBase.Acquiring = true;
  // Taken before the call so the check below shows that no file choice was requested.
  const size_t requests = Requests_UiFileChoice().size();
  Reset_UiResponder();
  EXPECT_FALSE(ChangeFiles_PgfProcs(true));
  EXPECT_EQ(Requests_UiFileChoice().size(), requests);
  EXPECT_TRUE(Asked_UiResponder().empty());
  EXPECT_EQ(NotebookLines().back(), "File cannot be opened while acquiring! ");
}

TEST_F(PgfEditor, TheWindowIsShownOnlyWithASequenceToShow) {
  // Row 1 at offset 0 selects the pool's first sequence, so activation is allowed without a
  // question.
  EXPECT_EQ(GetCurrentSequence_PgfDialog(), Sequence(PgfPoolRoot_PgfBase, 1));
  EXPECT_TRUE(AllowToActivate_PgfDialog());
  // Rows past the pool's end and an empty pool have no current sequence.
  ActiveSeqIndex_PgfBase = 2;
  SeqScrollOffset_PgfBase = 1;
  EXPECT_EQ(GetCurrentSequence_PgfDialog(), nullptr);
  EXPECT_FALSE(AllowToActivate_PgfDialog());
  EXPECT_EQ(Alerts(), std::vector<std::string>{"The Stimulation Tree is empty!"});

  // The template of a stored series needs an open data file with a target.
  State_StimBase.ReplayMode = true;
  struct Case {
    bool open;
    bool target;
    const char* alert;
  };
  const Case cases[] = {
      {false, true, "No data file is open!"},
      {true, false, "You must select a target in the data tree first!"},
      {true, true, nullptr},
  };
  void* fileRoot = nullptr;
  TreeDescriptor* fileStim = MakeStimTree("StimBuf.VN", {"IV"}, fileRoot);
  TreeHandle& trees = State_StimBase.Trees;
  for (const Case& c : cases) {
    Reset_UiResponder();
    trees.DataFile.open = c.open;
    // The target is the file tree's first entry, "IV".
    trees.Stimulation = c.target ? static_cast<TreeNodeHeader*>(Get_Tree(fileRoot, 1)) : nullptr;
    EXPECT_EQ(AllowToActivate_PgfDialog(), c.alert == nullptr) << c.open << c.target;
    EXPECT_EQ(Alerts(), c.alert == nullptr ? std::vector<std::string>{} : std::vector<std::string>{c.alert});
  }
  EXPECT_EQ(GetCurrentSequence_PgfDialog(), Sequence(fileRoot, 1));
  // Cleared so the program state keeps no pointer into the tree being shut down.
  trees.Stimulation = nullptr;
  Shutdown_Tree(fileStim);
}

// Sequence "A" is made invalid with checking off. Switching still passes without a question while
// the window is inactive, while the run is being quit, or in replay mode.
TEST_F(PgfEditor, TheEditorIsLeftFreelyUnlessItsActiveSequenceFailsItsChecks) {
  StimulationRecord* a = Sequence(PgfPoolRoot_PgfBase, 1);
  a->Valid = false;
  CheckingEnabled_PgfBase = false;
  // Not the active window, a run being aborted, or the stored template.
  EXPECT_TRUE(AllowToSwitch_PgfProcs());
  Dialog_PgfDialog.isActive = true;
  State_StimBase.ControlStatus = StatusQuit_StimBase;
  EXPECT_TRUE(AllowToSwitch_PgfProcs());
  State_StimBase.ControlStatus = StatusStop_StimBase;
  State_StimBase.ReplayMode = true;
  EXPECT_TRUE(AllowToSwitch_PgfProcs());
  State_StimBase.ReplayMode = false;
  EXPECT_TRUE(Asked_UiResponder().empty());

  // The user stays to fix the sequence.
  Beeps = 0;
  Restore beep(Hook_Beep_Alert, CountBeep);
  // Item 0 takes the default "Continue", so the user stays: the switch is refused, one beep
  // sounds, and checking stays off.
  Answer(0);
  EXPECT_FALSE(AllowToSwitch_PgfProcs());
  ASSERT_EQ(Asked_UiResponder().size(), 1u);
  EXPECT_EQ(Asked_UiResponder()[0].message, SwitchQuestion);
  EXPECT_EQ(Asked_UiResponder()[0].buttons, (std::vector<std::string>{"Mark Invalid", "Continue"}));
  EXPECT_EQ(Asked_UiResponder()[0].defaultButton, "Continue");
  EXPECT_EQ(Beeps, 1);
  EXPECT_FALSE(CheckingEnabled_PgfBase);

  // The user leaves it marked invalid; checking is on again, so the next
  // switch is not asked about.
  Reset_UiResponder();
  // Marking it invalid allows the switch and turns checking back on, so the second call below adds
  // no question and the count stays at 1.
  Answer(MarkInvalidButton);
  EXPECT_TRUE(AllowToSwitch_PgfProcs());
  EXPECT_TRUE(CheckingEnabled_PgfBase);
  EXPECT_FALSE(a->Valid);
  EXPECT_TRUE(AllowToSwitch_PgfProcs());
  EXPECT_EQ(Asked_UiResponder().size(), 1u);

  // A valid sequence passes the check at once.
  Reset_UiResponder();
  // A valid sequence passes at once and turns checking on without asking.
  a->Valid = true;
  CheckingEnabled_PgfBase = false;
  EXPECT_TRUE(AllowToSwitch_PgfProcs());
  EXPECT_TRUE(CheckingEnabled_PgfBase);
  EXPECT_TRUE(Asked_UiResponder().empty());
}

// "A" renamed to "B" duplicates the second sequence's name. The uniqueness alert is asked before
// the switch question, so two answers are queued in that order.
TEST_F(PgfEditor, AnInvalidSequenceSharingItsNameIsReportedBeforeTheQuestion) {
  StimulationRecord* a = Sequence(PgfPoolRoot_PgfBase, 1);
  Assign_Strings(a->EntryName, "B");
  a->Valid = false;
  CheckingEnabled_PgfBase = false;
  Dialog_PgfDialog.isActive = true;
  Answer(0);  // OK
  Answer(0);  // Continue
  EXPECT_FALSE(AllowToSwitch_PgfProcs());
  ASSERT_EQ(Questions().size(), 2u);
  EXPECT_EQ(Questions()[0], "Stimulus name \"B\" is not unique!");
  EXPECT_EQ(Questions()[1], SwitchQuestion);
}
