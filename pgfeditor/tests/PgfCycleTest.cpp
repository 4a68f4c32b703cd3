/*
 * Tests the editor's edit cycle around CheckModification_PgfDialog, the gate that returns true
 * when an item may not change the template now. The file also covers the value restore after a
 * failed check, the byte text and the stored point counts. The gate test sets ProgramState flags
 * from a state name, enables the item and clears the alert lines. It then compares the refusal,
 * the alert line and PgfModified with a table. The other tests type into or refresh the dialog and
 * read item values through their valueAddress, with the lock-in hooks replaced by Restore where a
 * channel must count as lock-in.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/OnlineRun.h"
#include "pgfeditor/tests/PgfWorld.h"
#include "pgfeditor/tests/StimTrees.h"
#include "stimulus/CheckStim.h"
#include "stimulus/StimDecode.h"
#include "platform/sys/tests/Restore.h"

// The edit cycle: the gate every item passes, the refresh after an event by
// the item processed last, validation with restore, and the stored points
// and bytes of a sweep.

using namespace pgfworld;

namespace {

class PgfCycle : public PgfWorld {};

// acts is whether the gate lets the item through, and marksModified is whether passing sets
// PgfModified.
struct GateCase {
  const char* state;  // "acquiring", "locked", "locked+readonly", "readonly", "replay", "" (nothing)
  int32_t item;
  bool acts;
  const char* line;  // the alert line, nullptr: none
  bool marksModified;
};

}  // namespace

TEST_F(PgfCycle, TheGateRefusesByStateWithItsMessage) {
  void* fileRoot = nullptr;
  // The tree built here backs the state's Stimulation tree in every case and is shut down at the
  // end.
  TreeDescriptor* fileStim = world::MakeStimTree("StimBuf.VN", {"IV"}, fileRoot, 2);
  const int32_t row1 = 235, row3 = 263;
  const GateCase cases[] = {
      {"acquiring", SegItem_PgfFill(1, Dur_PgfFill), false,
       "Cannot modify pgf-templates: still executing or acquiring... ", false},
      {"acquiring", PictMode_PgfFill, true, nullptr, false},
      {"acquiring", FullView_PgfFill, true, nullptr, false},
      {"acquiring", List_PgfFill, true, nullptr, false},
      {"acquiring", DownChan_PgfFill, true, nullptr, false},
      {"acquiring", row1 + ChanLink_PgfFill, true, nullptr, false},
      {"acquiring", row3, false, "Cannot modify pgf-templates: still executing or acquiring... ", false},
      {"locked+readonly", Save_PgfFill, false, "Cannot save pgf-template: Configuration is locked.", false},
      {"locked", Load_PgfFill, false, "Cannot load new pgf-template: Configuration is locked.", false},
      {"locked", Merge_PgfFill, false, "Cannot merge pgf-template: Configuration is locked.", false},
      {"readonly", Save_PgfFill, false, "Cannot save a read-only pgf-template.", false},
      {"readonly", Merge_PgfFill, false, "Cannot modify a read-only pgf-template.", false},
      {"readonly", Load_PgfFill, true, nullptr, false},
      {"readonly", SegItem_PgfFill(2, Ampl_PgfFill), false, "Cannot modify a read-only pgf-template.", false},
      {"readonly", row3, false, nullptr, false},
      {"replay", Seq0_PgfFill, false, "Cannot modify a stored pgf-template.", false},
      {"replay", Vmemb_PgfFill, false, "Cannot modify a stored pgf-template.", false},
      {"replay", SegItem_PgfFill(1, Ampl_PgfFill), false, "Cannot modify a stored pgf-template.", false},
      {"replay", row1 + ChanLink_PgfFill, true, nullptr, false},
      {"replay", row1 + ChanCompM_PgfFill, true, nullptr, false},
      {"replay", row3, false, nullptr, false},
      {"", SegItem_PgfFill(1, Dur_PgfFill), true, nullptr, true},
      {"", Undo_PgfFill, true, nullptr, false},
      {"", PictMode_PgfFill, true, nullptr, false},
      {"", Seq0_PgfFill + 2, true, nullptr, false},
      {"", row3 + ChanAD_PgfFill, true, nullptr, true},
  };
  for (const GateCase& c : cases) {
    const std::string state = c.state;
    ProgramState& s = State_StimBase;
    s.Acquiring = state == "acquiring";
    // rfind at position 0 is a prefix test, so both "locked" and "locked+readonly" set
    // ConfigLocked.
    s.ConfigLocked = state.rfind("locked", 0) == 0;
    s.PgfReadOnly = state == "readonly" || state == "locked+readonly";
    s.ReplayMode = state == "replay";
    s.Trees.Stimulation = static_cast<TreeNodeHeader*>(Get_Tree(fileRoot, 1));
    s.PgfModified = false;
    // Each item is enabled first, so a refusal comes from the state alone.
    Item(c.item)->isEnabled = true;
    Lines().clear();
    // true means refused, hence the comparison of !refused with acts.
    const bool refused = CheckModification_PgfDialog(c.item);
    EXPECT_EQ(!refused, c.acts) << state << " item " << c.item;
    EXPECT_EQ(Lines(), c.line == nullptr ? std::vector<std::string>{} : std::vector<std::string>{c.line})
        << state << " item " << c.item;
    EXPECT_EQ(s.PgfModified, c.marksModified) << state << " item " << c.item;
  }
  // With all flags clear, the only cause of the refusal below is an item that is not enabled.
  State_StimBase = ProgramState{};
  // An item not enabled is refused without a word.
  Item(Copy_PgfFill)->isEnabled = false;
  EXPECT_TRUE(CheckModification_PgfDialog(Copy_PgfFill));
  EXPECT_TRUE(Lines().empty());
  Shutdown_Tree(fileStim);
}

TEST_F(PgfCycle, ARowBeyondTheLastChannelCountsTheRowsScrolledOut) {
  // Five channels, rows scrolled by 3: row 3 shows channel 6, which does not exist.
  StimulationRecord* s = Seq(1);
  StimChannelRecord* c = Chn(s, 1);
  for (int32_t n = 2; n <= 5; ++n) ASSERT_TRUE(Copy_Tree(PgfPoolTree_PgfBase, c, s, n));
  ChnScrollOffset_PgfBase = 3;
  State_StimBase.Acquiring = true;
  // Offset 3 plus row 2 is channel 5, which exists, so its channel item passes while acquiring;
  // row 3 would be channel 6 and is refused.
  EXPECT_FALSE(CheckModification_PgfDialog(ChnItem_PgfFill(2, Chan_PgfFill)));
  EXPECT_TRUE(CheckModification_PgfDialog(ChnItem_PgfFill(3, Chan_PgfFill)));
  State_StimBase.Acquiring = false;
}

TEST_F(PgfCycle, AnInvalidEditGetsItsValueBackAndATwiceInvalidOneSwitchesCheckingOff) {
  StimulationRecord* s = Seq(1);
  StimChannelRecord* c = Chn(s, 1);
  ASSERT_TRUE(CheckingEnabled_PgfBase);
  // The relevant Y segment beyond the three segments: the check refuses, the
  // item gets its 1 back, and the sequence is valid again.
  EXPECT_TRUE(Type(RelYSeg_PgfFill, 5));
  EXPECT_EQ(c->RelevantYSegment, 1);
  EXPECT_TRUE(CheckingEnabled_PgfBase);
  ASSERT_FALSE(Questions().empty());
  EXPECT_NE(Questions()[0].find("Relevant Y-Segment out of range."), std::string::npos);

  // With the X segment out of range as well the second check fails too.
  Reset_UiResponder();
  c->RelevantXSegment = 7;
  EXPECT_TRUE(Type(RelYSeg_PgfFill, 5));
  // A second failure also marks the sequence invalid and relabels the checking item.
  EXPECT_FALSE(CheckingEnabled_PgfBase);
  EXPECT_EQ(Questions().back(), "Checking disabled because of multiple errors !");
  EXPECT_STREQ(Item(Checking_PgfFill)->text, "NOT Checking");
  EXPECT_FALSE(s->Valid);
}

TEST_F(PgfCycle, StoredBytesCarryTheirUnit) {
  struct Case {
    int64_t bytes;
    int32_t value;
    const char* unit;
  };
  // Units switch at 100 of the next unit: 102400 bytes is 100 kb and 104857600 bytes is 100 MB.
  // Values are cut, not rounded, so 104857599 bytes is 102399 kb.
  const Case cases[] = {
      {102399, 102399, " bytes"},
      {102400, 100, " kb"},
      {104857599, 102399, " kb"},
      {104857600, 100, " MB"},
      {int64_t(5) << 40, 5 << 20, " MB"},
  };
  for (const Case& c : cases) {
    int32_t value = 0;
    const char* unit = "";
    BytesText_PgfBase(c.bytes, value, unit);
    EXPECT_EQ(value, c.value) << c.bytes;
    EXPECT_STREQ(unit, c.unit) << c.bytes;
  }
}

TEST_F(PgfCycle, TheBytesOfALongSeriesAreCountedBeyondTwoGigabytes) {
  // 1000 s sweeps at 5 us, 4-byte samples, stored with each of 9 leaks.
  StimulationRecord* s = Seq(1);
  // 1000 s at 5 us is 200 million samples per sweep.
  s->SampleInterval = 5e-6;
  s->NumberLeaks = 9;
  StimChannelRecord* c = Chn(s, 1);
  Seg(c, 1)->Duration = 1000.0;
  c->CompressionMode = StoreAsReal_Stim;
  c->LeakOn = true;
  c->LeakStoreMode = 2;
  UpdateEverything_PgfBase(false);
  EXPECT_STREQ(Item(StoredSwpBytes_PgfFill)->unit, " MB");
  const int32_t points = *static_cast<int32_t*>(Item(ChnItem_PgfFill(1, ChanPts_PgfFill))->valueAddress);
  EXPECT_EQ(points, 200004000);
  // The expected value is computed in int64_t: 200004000 points * 4 * 11 is 8800176000 bytes, past
  // 2^31, which is 8392 MB.
  EXPECT_EQ(*static_cast<int32_t*>(Item(StoredSwpBytes_PgfFill)->valueAddress),
            int32_t(int64_t(points) * 4 * 11 / 1048576));
}

namespace {
// Read by the LockInCycle hook; each step of the test sets it before refreshing.
double lockInCycle = 0.0;
bool IsLockIn(const StimChannelRecord*) { return true; }
double LockInCycle(StimChannelRecord*) { return lockInCycle; }
}  // namespace

TEST_F(PgfCycle, LockInPointsWithoutAUsableCycleStayUndivided) {
  Restore isLockIn(Hook_IsLockInChannel_LockIn, IsLockIn);
  Restore cycleOf(Hook_GetLockInCycle_LockIn, LockInCycle);
  StimChannelRecord* c = Chn(Seq(1), 1);
  c->AdcChannel = 7;
  // Refreshes the whole editor and reads channel 1's point count.
  const auto points = [&] {
    UpdateEverything_PgfBase(false);
    return *static_cast<int32_t*>(Item(ChnItem_PgfFill(1, ChanPts_PgfFill))->valueAddress);
  };
  // A cycle of 0 gives the undivided count the later steps compare with.
  lockInCycle = 0.0;
  const int32_t all = points();
  EXPECT_GT(all, 0);
  // A cycle longer than twice the stored sweep: less than one point a sweep.
  lockInCycle = 1e9;
  EXPECT_EQ(points(), all);
  // A negative cycle also leaves the count undivided.
  lockInCycle = -1.0;
  EXPECT_EQ(points(), all);
  // A usable cycle: one point per cycle.
  const double stored = *static_cast<double*>(Item(StoredSwpTime_PgfFill)->valueAddress);
  // A quarter of the stored sweep time gives four cycles, so a quarter of the points.
  lockInCycle = stored / 4.0;
  EXPECT_EQ(points(), all / 4);
}
