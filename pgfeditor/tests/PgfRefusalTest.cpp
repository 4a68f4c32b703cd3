#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pgfeditor/tests/PgfWorld.h"
#include "platform/sys/tests/Restore.h"
#include "platform/ui/UiFileChoice.h"
#include "storage/Tree.h"

// Each refusal and check message of the editor given its bad input: the text
// the person reads, the item showing what it showed before (or the value the
// check put in its place), and the pool, written as SAVE writes it, as it
// was unless the check corrects the value.

using namespace pgfworld;

namespace {

// Entries of a segment column's class list.
constexpr uint8_t Continuous = 2;
constexpr uint8_t Duplicate = 8;
constexpr uint8_t Delete = 9;
constexpr uint8_t DuplicateSome = 10;
// The first marked entry of the start-wait list that asks for a HT template.
constexpr int32_t HtSweepsMark = 2;

class PgfRefusal;

struct Refusal {
  const char* name;
  std::function<void(PgfRefusal&)> prepare;  // the state the bad input meets
  std::function<bool(PgfRefusal&)> act;      // the bad input, through the item's procedures
  const char* message;                       // the alert or notebook line
  std::function<bool()> after;               // what the item and the sequence show afterwards
  bool poolUnchanged;                        // FALSE where the check puts a corrected value in
};

StimulationRecord* S() { return Seq(1); }
StimChannelRecord* C(int32_t n) { return Chn(S(), n); }
int32_t Segments(int32_t channel) { return Entries_Tree(C(channel)); }

class PgfRefusal : public PgfWorld, public ::testing::WithParamInterface<int32_t> {
 public:
  static const std::vector<Refusal>& Cases();

 protected:
  // The pool's bytes as SAVE writes them.
  std::string PoolBytes(const char* name) {
    const std::string path = folder / name;
    Assign_Strings(Settings_Setup.PgfFile, ConstStringRef(path.c_str(), int32_t(path.size())));
    EXPECT_TRUE(Save_PgfPool());
    return ReadFileText(path);
  }
  void KeepSegments(int32_t count) {
    while (Segments(1) > count) {
      void* last = Get_Tree(C(1), Segments(1));
      Delete_Tree(PgfPoolTree_PgfBase, last);
    }
  }
  // Channel 2 made as a person makes it: an AD input chosen in the empty row.
  void AddChannel() {
    ASSERT_TRUE(Choose(ChnItem_PgfFill(2, ChanAD_PgfFill), 2));
    ASSERT_EQ(Entries_Tree(S()), 2);
    Reset_UiResponder();
  }
  void Redraw() { UpdateEverything_PgfBase(false); }
  static std::vector<std::string> Said() {
    std::vector<std::string> all = Questions();
    for (const std::string& line : Lines()) all.push_back(line);
    return all;
  }
};

const std::vector<Refusal>& PgfRefusal::Cases() {
  constexpr int32_t class1 = SegItem_PgfFill(1, Class_PgfFill);
  static const std::vector<Refusal> cases{
      {"a continuous segment before others", [](PgfRefusal&) {},
       [](PgfRefusal& t) { return t.Choose(class1, Continuous); }, "Continuous segment must be last one!",
       [] { return ListValue(class1) == 0 && Seg(C(1), 1)->SegmentClass == Constant_Stim; }, true},
      {"a continuous segment alone with a second channel",
       [](PgfRefusal& t) {
         t.KeepSegments(1);
         t.AddChannel();
         t.Redraw();
       },
       [](PgfRefusal& t) { return t.Choose(class1, Continuous); },
       "No stimulation possible in a template with only continuous segment!",
       [] { return ListValue(class1) == 0 && Seg(C(1), 1)->SegmentClass == Constant_Stim; }, true},
      {"a second continuous segment by Duplicate",
       [](PgfRefusal& t) {
         Seg(C(1), 3)->SegmentClass = Continuous_Stim;
         t.Redraw();
       },
       [](PgfRefusal& t) { return t.Choose(SegItem_PgfFill(3, Class_PgfFill), Duplicate); },
       "There cannot be more than one continuous segment !",
       [] { return Segments(1) == 3 && ListValue(SegItem_PgfFill(3, Class_PgfFill)) == Continuous; }, true},
      {"a segment after the continuous one",
       [](PgfRefusal& t) {
         Seg(C(1), 3)->SegmentClass = Continuous_Stim;
         t.Redraw();
       },
       [](PgfRefusal& t) { return t.Choose(SegItem_PgfFill(4, Class_PgfFill), 0); },
       "Cannot append a segment after a continuous segment!", [] { return Segments(1) == 3; }, true},
      {"the only segment deleted",
       [](PgfRefusal& t) {
         t.KeepSegments(1);
         t.Redraw();
       },
       [](PgfRefusal& t) { return t.Choose(class1, Delete); }, "You cannot delete all segments of a Stimulus channel!",
       [] { return Segments(1) == 1 && ListValue(class1) == 0; }, true},
      {"segments beyond the last duplicated",
       [](PgfRefusal&) {
         ScriptedAnswer a{};
         a.texts = {"5", "1"};
         PushAnswer_UiResponder(a);
       },
       [](PgfRefusal& t) { return t.Choose(SegItem_PgfFill(2, Class_PgfFill), DuplicateSome); },
       "You cannot duplicate non-existent Segments", [] { return Segments(1) == 3; }, true},
      {"an empty name for a new sequence", [](PgfRefusal&) { AnswerText("   "); },
       [](PgfRefusal& t) { return t.Act(Seq0_PgfFill + 2); }, "Empty Name String !",
       [] { return Entries_Tree(PgfPoolRoot_PgfBase) == 1; }, true},
      {"a name another sequence has",
       [](PgfRefusal&) {
         ASSERT_TRUE(Copy_Tree(PgfPoolTree_PgfBase, S(), PgfPoolRoot_PgfBase, 2));
         Assign_Strings(Seq(2)->EntryName, "Other");
       },
       [](PgfRefusal& t) { return t.TypeText(Entry_PgfFill, "Other"); }, "Name already taken !",
       [] { return std::string(S()->EntryName) == "Test" && std::string(Item(Entry_PgfFill)->text) == "Test"; },
       true},
      {"a relevant Y segment beyond the last", [](PgfRefusal&) {},
       [](PgfRefusal& t) { return t.Type(RelYSeg_PgfFill, 5); }, "Relevant Y-Segment out of range.",
       [] { return C(1)->RelevantYSegment == 1 && *static_cast<int32_t*>(Item(RelYSeg_PgfFill)->valueAddress) == 1; },
       true},
      {"a HT template of two channels",
       [](PgfRefusal& t) {
         Settings_Setup.Probes = 1;
         t.AddChannel();
         t.Redraw();
       },
       [](PgfRefusal& t) { return t.Mark(StartWait_PgfFill, HtSweepsMark); },
       "A HT-Template cannot have more than one channel!", [] { return S()->HtTemplate == 0; }, true},
      {"a sweep interval shorter than the sweep",
       [](PgfRefusal& t) {
         S()->NumberSweeps = 3;
         S()->SweepInterval = 0.0;
         t.Redraw();
       },
       [](PgfRefusal& t) { return t.Type(SweepInt_PgfFill, 2 * S()->SampleInterval); },
       "Sweep Interval must be at least sweep duration (or zero).",
       [] {
         // The interval becomes the shortest the sweeps allow: at least the sweep's length.
         double length = 0.0;
         for (int32_t k = 1; k <= Segments(1); ++k) length += Seg(C(1), k)->Duration;
         return S()->SweepInterval >= length - S()->SampleInterval &&
                *static_cast<double*>(Item(SweepInt_PgfFill)->valueAddress) == S()->SweepInterval;
       },
       false},
      {"a DA channel the first channel has",
       [](PgfRefusal& t) {
         t.AddChannel();
         C(1)->DacChannel = 0;
         t.Redraw();
       },
       [](PgfRefusal& t) { return t.Choose(ChnItem_PgfFill(2, ChanDA_PgfFill), 0); }, "DA-0 is already used!",
       [] { return C(2)->DacMode == ModeOff_Stim; }, true},
      {"a segment edit during a series", [](PgfRefusal&) { State_StimBase.Acquiring = true; },
       [](PgfRefusal& t) { return t.Type(SegItem_PgfFill(1, Dur_PgfFill), 0.5); },
       "Cannot modify pgf-templates: still executing or acquiring... ",
       [] { return Seg(C(1), 1)->Duration != 0.5; }, true},
  };
  return cases;
}

}  // namespace

TEST_P(PgfRefusal, TheBadInputIsRefusedWithItsTextAndLeavesThePool) {
  Restore<ProgramState> state(State_StimBase);
  Restore<ConfigurationRecord> settings(Settings_Setup);
  const Refusal& c = Cases()[size_t(GetParam())];
  SCOPED_TRACE(c.name);
  // The pool as the program writes it and LOAD reads it back (each sequence
  // checked, its sample interval one the board makes).
  PoolBytes("made.pgf");
  State_StimBase.PgfModified = false;
  PushAnswer_UiFileChoice(folder / "made.pgf");
  ASSERT_TRUE(Act(Load_PgfFill));
  ASSERT_EQ(Item(RelYSeg_PgfFill)->valueAddress, &C(1)->RelevantYSegment);
  Reset_UiResponder();
  c.prepare(*this);
  const std::string before = PoolBytes("before.pgf");
  Lines().clear();
  c.act(*this);
  const std::vector<std::string> said = Said();
  bool found = false;
  for (const std::string& text : said) found = found || text.find(c.message) != std::string::npos;
  EXPECT_TRUE(found) << "said: " << ::testing::PrintToString(said);
  EXPECT_TRUE(c.after());
  State_StimBase.Acquiring = false;
  if (c.poolUnchanged) {
    const std::string after = PoolBytes("after.pgf");
    size_t at = 0;
    while (at < before.size() && at < after.size() && before[at] == after[at]) ++at;
    EXPECT_TRUE(after == before) << "the pool differs from byte " << at << " of " << before.size();
  }
}

INSTANTIATE_TEST_SUITE_P(EveryRefusal, PgfRefusal, ::testing::Range(0, int32_t(PgfRefusal::Cases().size())));
