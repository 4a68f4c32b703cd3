#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>
#include <fstream>
#include <functional>
#include <string>

#include "display/ControlDialog.h"
#include "proteditor/ProtDialog.h"
#include "proteditor/ProtFill.h"
#include "proteditor/ProtProcs.h"
#include "protocols/ProtASCII.h"
#include "protocols/ProtBase.h"
#include "protocols/tests/ProtWorld.h"
#include "runtime/BufferText.h"

namespace {

// The editor's pool with one protocol "Main", built by the editor's own insertions.
class ProtEdit : public ProtWorld {
 protected:
  void SetUp() override {
    ProtWorld::SetUp();
    InitModules_ProtDialog();
    ASSERT_TRUE(AllocateProtocol_ProtProcs());
    std::strcpy(Protocol_ProtBase->Name, "Main");
  }
  void TearDown() override {
    Shutdown_Tree(ProtocolTree_ProtBase);
    InitEvents_ProtProcs();
  }

  static ProtocolEventRecord* E(int32_t i) { return GetEvent_ProtBase(Protocol_ProtBase, i); }
  static void Current(int32_t i) { DoScroll_ProtProcs(i); }
  // Inserts after the current event; the insertion must succeed.
  static void Add(uint8_t type, bool after = true) { ASSERT_TRUE(InsertChosen_ProtProcs(type, after)) << Notebook(); }

  // "type/level" of every event, skipped ones marked "#".
  static std::string Shape() {
    std::string s;
    for (int32_t i = 0; i < EventCount_ProtBase(Protocol_ProtBase); ++i) {
      const ProtocolEventRecord* e = E(i);
      if (!s.empty()) s += ' ';
      s += (e->Skip ? "#" : "") + std::to_string(e->Type) + "/" + std::to_string(e->Level);
    }
    return s;
  }
  // Every event in the file form: what a change must leave as it was.
  static std::string Lines() {
    std::string s;
    for (int32_t i = 0; i < EventCount_ProtBase(Protocol_ProtBase); ++i) s += Write(E(i)) + "\n";
    return s;
  }
};

constexpr uint8_t IF = IfEvent_ProtTree, ELSIF = ElsifEvent_ProtTree, ELSE = ElseEvent_ProtTree,
                  REPEAT = RepeatEvent_ProtTree, SWEEP = SweepEvent_ProtTree, SERIES = SeriesEvent_ProtTree,
                  BEEP = BeepEvent_ProtTree;

}  // namespace

// Companions and levels: an IF brings its END_IF one level deeper, a Sweep its
// own each-sweep loop, CV and EIS a loop of count 1 that names them.
TEST_F(ProtEdit, InsertionsCreateTheirCompanionsAtTheirLevels) {
  Add(SWEEP);
  EXPECT_EQ(Shape(), "22/0 3/1 35/1");
  EXPECT_EQ(CurrentEvent_ProtBase, 0);
  EXPECT_EQ(E(0)->P.Repeat.Mode, RepeatPerSweep_ProtTree);
  EXPECT_EQ(E(1)->P.Series.Averages, 1);
  EXPECT_STREQ(E(1)->Name, "Sweep");

  Current(1);
  Add(REPEAT);  // REPEAT 1, END_REPEAT 2
  Add(IF);      // after the REPEAT: level 2, its END_IF 3
  EXPECT_EQ(Shape(), "22/0 3/1 22/1 14/2 34/3 35/2 35/1");
  Current(4);
  Add(BEEP);  // after the END_IF: the IF's own level
  EXPECT_EQ(E(5)->Level, 2);
  Current(3);
  Add(BEEP);  // after the IF: inside it
  EXPECT_EQ(E(4)->Level, 3);
  EXPECT_EQ(CurrentEvent_ProtBase, 4);

  Current(EventCount_ProtBase(Protocol_ProtBase) - 1);
  Add(CvEvent_ProtTree);
  const int32_t cv = CurrentEvent_ProtBase;
  EXPECT_EQ(E(cv)->Type, CvEvent_ProtTree);
  EXPECT_EQ(E(cv)->Level, 1);
  EXPECT_EQ(E(cv - 1)->Type, REPEAT);
  EXPECT_STREQ(E(cv - 1)->P.Repeat.Owner, "CV");
  EXPECT_EQ(E(cv - 1)->P.Repeat.Count, 1);
  EXPECT_EQ(E(cv + 1)->Type, EndRepeatEvent_ProtTree);
  EXPECT_EQ(E(cv + 1)->Level, 1);
  EXPECT_EQ(E(cv)->P.Cv.Reversal2, 0.9);
  EXPECT_TRUE(Modified_ProtBase());
}

// Defaults of the types whose records do not start all zero.
TEST_F(ProtEdit, DefaultsOfEachType) {
  ProtocolEventRecord e{};
  ASSERT_TRUE(FillDefaultEvent_ProtProcs(e, AcquireEvent_ProtTree, 2));
  EXPECT_EQ(e.Level, 2);
  EXPECT_EQ(e.P.Acquire.MinWait, 0.1);
  EXPECT_TRUE(e.P.Acquire.UpdateGiven && e.P.Acquire.UpdateOn && e.P.Acquire.WipeOn);
  EXPECT_FALSE(e.P.Acquire.MinWaitGiven || e.P.Acquire.WipeGiven);
  ASSERT_TRUE(FillDefaultEvent_ProtProcs(e, SetDacEvent_ProtTree, 0));
  EXPECT_EQ(e.P.SetDac.Channel, 3);
  EXPECT_EQ(e.P.SetDac.Volts, 0.0);
  ASSERT_TRUE(FillDefaultEvent_ProtProcs(e, IF, 0));
  EXPECT_EQ(e.P.If.RightSource, ConstantSource_ProtTree);
  EXPECT_EQ(e.P.If.LeftSource, AdSource_ProtTree);
  EXPECT_STREQ(e.Name, "IF");
  ASSERT_TRUE(FillDefaultEvent_ProtProcs(e, SetOsciEvent_ProtTree, 0));
  EXPECT_EQ(e.P.SetOsci.TracesLow, 0xFFFF);
  EXPECT_EQ(e.P.SetOsci.TracesHigh, 0xFFFF);
  ASSERT_TRUE(FillDefaultEvent_ProtProcs(e, TraceBufferEvent_ProtTree, 0));
  EXPECT_EQ(e.P.TraceBuffer.Factor, 1.0);
  ASSERT_TRUE(FillDefaultEvent_ProtProcs(e, SqrVoltammEvent_ProtTree, 0));
  EXPECT_EQ(e.P.SqrVoltamm.Peak2To, -0.1);
  EXPECT_EQ(e.P.SqrVoltamm.Peaks, 2);
  EXPECT_TRUE(e.P.SqrVoltamm.EMean && !e.P.SqrVoltamm.ISub);
  ProgramKind_StimBase = KindPotentiostat_StimBase;
  ASSERT_TRUE(FillDefaultEvent_ProtProcs(e, EisEvent_ProtTree, 0));
  EXPECT_FALSE(e.P.Eis.Theoretical);
  EXPECT_EQ(e.P.Eis.StartFrequency, 25000.0);
  EXPECT_TRUE(e.P.Eis.Table);
  ASSERT_TRUE(FillDefaultEvent_ProtProcs(e, WriteValueEvent_ProtTree, 0));
  EXPECT_TRUE(e.P.WriteValue.Note && !e.P.WriteValue.Alert);
  ASSERT_TRUE(FillDefaultEvent_ProtProcs(e, LockInEvent_ProtTree, 0));
  EXPECT_EQ(e.P.LockIn.CmRange, 4e-11);
  EXPECT_FALSE(FillDefaultEvent_ProtProcs(e, InvalidEvent_ProtTree, 1));
  EXPECT_EQ(e.Type, InvalidEvent_ProtTree);
}

// Every refusal of the event rules: its text, and the list as it was.
TEST_F(ProtEdit, RefusalsLeaveTheListUnchanged) {
  struct Case {
    const char* name;
    std::function<void()> build;  // the list, its current event set last
    std::function<void()> act;
    const char* text;
    bool alert;  // a modal alert rather than a notebook line
  };
  auto ifElse = [] {
    Add(IF);
    Add(ELSE);
  };
  auto sweepLoop = [] {
    Add(SWEEP);
    Current(1);
  };
  const Case cases[] = {
      {"else after else", ifElse, [] { InsertChosen_ProtProcs(ELSE, true); }, "No \"ELSE\" allowed before \"ELSE\".",
       false},
      {"elsif after else", ifElse, [] { InsertChosen_ProtProcs(ELSIF, true); },
       "No \"ELSE\" allowed before \"ELSIF\".", false},
      {"else without if", [] { Add(BEEP); }, [] { InsertChosen_ProtProcs(ELSE, true); },
       "No \"IF\" found before \"ELSE\".", false},
      {"else into an empty protocol", [] {}, [] { InsertChosen_ProtProcs(ELSE, true); },
       "No \"IF\" found before \"ELSE\".", false},
      {"elsif into an empty protocol", [] {}, [] { InsertChosen_ProtProcs(ELSIF, false); },
       "No \"IF\" found before \"ELSIF\".", false},
      {"else behind a closed if",
       [] {
         Add(IF);
         Current(1);
         Add(BEEP);
       },
       [] { InsertChosen_ProtProcs(ELSE, true); }, "No \"END_IF\" found after \"ELSE\".", false},
      {"elsif before an else",
       [=] {
         ifElse();
         Current(0);
       },
       [] { InsertChosen_ProtProcs(ELSIF, true); }, "No \"ELSE\" allowed after \"ELSIF\".", false},
      {"else before an elsif",
       [] {
         Add(IF);
         Add(ELSIF);
         Current(0);
       },
       [] { InsertChosen_ProtProcs(ELSE, true); }, "No \"ELSIF\" allowed after \"ELSE\".", false},
      {"series in a sweep loop", sweepLoop, [] { InsertChosen_ProtProcs(SERIES, true); },
       "\"Acquire Series\" cannot be inside an \"Acquire Each Sweep\" loop.", false},
      {"series before the sweep", sweepLoop, [] { InsertChosen_ProtProcs(SERIES, false); },
       "\"Acquire Series\" cannot be inside an \"Acquire Each Sweep\" loop.", false},
      {"series behind a closed inner loop",
       [=] {
         sweepLoop();
         Add(REPEAT);
         Current(3);
       },
       [] { InsertChosen_ProtProcs(SERIES, true); },
       "\"Acquire Series\" cannot be inside an \"Acquire Each Sweep\" loop.", false},
      {"sweep in a sweep loop",
       [] {
         Add(SWEEP);  // the REPEAT is current
       },
       [] { InsertChosen_ProtProcs(SWEEP, true); }, "\"Acquire Each Sweep\" cannot be nested.", false},
      {"delete a sweep", sweepLoop, DoDeleteEvent_ProtProcs, "\"Acquire Each Sweep\" events cannot be deleted.", false},
      {"delete an END_IF",
       [] {
         Add(IF);
         Current(1);
       },
       DoDeleteEvent_ProtProcs, "\"END\" events cannot be deleted.", false},
      {"duplicate a sweep", sweepLoop, DoDuplEvent_ProtProcs, "\"Acquire Each Sweep\" event cannot be duplicated.",
       true},
      {"duplicate an IF", [] { Add(IF); }, DoDuplEvent_ProtProcs,
       "These events cannot be duplicated: IF, ELSE, REPEAT, END.", true},
      {"duplicate EIS", [] { Add(EisEvent_ProtTree); }, DoDuplEvent_ProtProcs,
       "\"Impedance Spectroscopy\" event cannot be duplicated.", true},
      {"duplicate CV", [] { Add(CvEvent_ProtTree); }, DoDuplEvent_ProtProcs,
       "\"Cyclic Voltammetry\" event cannot be duplicated.", true},
      {"move an ELSIF",
       [] {
         Add(IF);
         Add(ELSIF);
       },
       DoMoveEvent_ProtProcs, "\"Elsif\"-events cannot be moved.", true},
      {"move a REPEAT", [] { Add(REPEAT); }, DoMoveEvent_ProtProcs, "\"Repeat\"-events cannot be moved.", true},
      {"move an END_REPEAT",
       [] {
         Add(REPEAT);
         Current(1);
       },
       DoMoveEvent_ProtProcs, "\"RepeatEnd\"-events cannot be moved.", true},
      {"move a sweep above its loop",
       [] {
         Add(BEEP);
         Add(SWEEP);
         Current(2);
         PushText_UiResponder("1");
       },
       DoMoveEvent_ProtProcs, "\"Sweep\"-events cannot be moved out of its REPEAT loop.", true},
      {"move a sweep below its loop",
       [] {
         Add(SWEEP);
         Current(3);
         Add(BEEP);
         Current(1);
         PushText_UiResponder("4");
       },
       DoMoveEvent_ProtProcs, "\"Sweep\"-Event cannot be moved out of its REPEAT loop.", true},
      {"move a series into a sweep loop",
       [] {
         Add(SWEEP);
         Current(2);
         Add(SERIES);  // behind the loop, at its level
         PushText_UiResponder("3");
       },
       DoMoveEvent_ProtProcs, "\"Acquire Series\" cannot be inside an \"Acquire Each Sweep\" loop.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.build();
    SetModified_ProtBase(false);
    const std::string before = Lines();
    const int32_t current = CurrentEvent_ProtBase;
    const size_t notebook = Notebook().size();
    const size_t asked = Asked_UiResponder().size();
    c.act();
    EXPECT_EQ(Lines(), before);
    EXPECT_EQ(CurrentEvent_ProtBase, current);
    EXPECT_FALSE(Modified_ProtBase());
    if (c.alert) {
      EXPECT_EQ(LastAlert(), c.text);
    } else {
      EXPECT_EQ(Notebook().substr(notebook), std::string(c.text) + "\n");
      // A notebook refusal asks nothing.
      for (size_t k = asked; k < Asked_UiResponder().size(); ++k) EXPECT_NE(Asked_UiResponder()[k].message, c.text);
    }
  }
}

// Allowed neighbours of the same rules: a Series behind the sweep loop at its
// level, an ELSE and then an ELSIF in front of it, a Sweep in a plain loop.
TEST_F(ProtEdit, WhatTheRulesAllow) {
  Add(SWEEP);
  Current(2);
  Add(SERIES);
  Add(IF);
  Add(ELSIF);
  Add(ELSE);
  EXPECT_EQ(Shape(), "22/0 3/1 35/1 2/0 14/0 15/1 16/1 34/1");
  // Once the ELSE stands, no ELSIF goes in front of it either.
  EXPECT_FALSE(InsertChosen_ProtProcs(ELSIF, false));
  Current(4);
  Add(REPEAT);
  Add(SWEEP);
  EXPECT_EQ(Shape(), "22/0 3/1 35/1 2/0 14/0 22/1 22/2 3/3 35/3 35/2 15/1 16/1 34/1");
  EXPECT_FALSE(InsertChosen_ProtProcs(EmptyEvent_ProtTree, true));
}

// Deleting an IF takes its block up to its END_IF and nothing behind it (a
// comment there stays); an ELSE alone merges its branch.
TEST_F(ProtEdit, DeletingTakesTheWholeBlock) {
  Add(BEEP);
  Add(IF);
  Add(REPEAT);
  EXPECT_FALSE(InsertChosen_ProtProcs(ELSE, true));  // never inside the loop
  Current(4);
  Add(ELSE, false);  // in front of the END_IF, behind the inner loop
  Current(EventCount_ProtBase(Protocol_ProtBase) - 1);
  ASSERT_TRUE(AppendEvent_ProtDialog(CommentEvent_ProtTree, "; after", true));
  Add(BEEP);
  EXPECT_EQ(Shape(), "6/0 14/0 22/1 35/2 16/1 34/1 5/0 6/0");
  Current(4);
  DoDeleteEvent_ProtProcs();
  EXPECT_EQ(Shape(), "6/0 14/0 22/1 35/2 34/1 5/0 6/0");
  Current(1);
  DoDeleteEvent_ProtProcs();
  EXPECT_EQ(Shape(), "6/0 5/0 6/0");
  EXPECT_EQ(CurrentEvent_ProtBase, 1);
  // A lone Empty event stays.
  TearDown();
  SetUp();
  int32_t count = 0;
  ASSERT_TRUE(AllocateSingleEvent_ProtProcs(EmptyEvent_ProtTree, 0, count));
  DoScroll_ProtProcs(0);
  DoDeleteEvent_ProtProcs();
  EXPECT_EQ(Shape(), "0/0");
}

// Skipping an ELSIF marks its branch only; skipping an IF its whole block; a
// Sweep cannot be skipped.
TEST_F(ProtEdit, SkipFollowsTheBranch) {
  Add(IF);
  Add(BEEP);
  Add(ELSIF);
  Add(BEEP);
  Add(ELSE);
  Add(BEEP);
  Current(7);
  Add(BEEP);
  EXPECT_EQ(Shape(), "14/0 6/1 15/1 6/1 16/1 6/1 34/1 6/0");
  Current(2);
  E(2)->Skip = true;
  DoSkip_ProtProcs();
  EXPECT_EQ(Shape(), "14/0 6/1 #15/1 #6/1 16/1 6/1 34/1 6/0");
  Current(0);
  E(0)->Skip = true;
  DoSkip_ProtProcs();
  EXPECT_EQ(Shape(), "#14/0 #6/1 #15/1 #6/1 #16/1 #6/1 #34/1 6/0");
  Current(7);
  Add(SWEEP);
  Current(9);
  E(9)->Skip = true;
  DoSkip_ProtProcs();
  EXPECT_FALSE(E(9)->Skip);
}

// Duplicate copies the whole event behind itself, an ELSIF without a check.
TEST_F(ProtEdit, DuplicateCopiesTheEvent) {
  Add(IF);
  Add(ELSIF);
  E(1)->P.If.Constant = 2.5;
  E(1)->Delay = 1.0;
  DoDuplEvent_ProtProcs();
  EXPECT_EQ(Shape(), "14/0 15/1 15/1 34/1");
  EXPECT_EQ(CurrentEvent_ProtBase, 2);
  EXPECT_EQ(E(2)->P.If.Constant, 2.5);
  EXPECT_EQ(E(2)->Delay, 1.0);
  EXPECT_EQ(Write(E(2)), Write(E(1)));
}

// Moving: the level follows the new place; a target beyond the end of the
// last event does nothing; a Sweep may cross a loop nested in its own.
TEST_F(ProtEdit, MovingRelevelsTheEvent) {
  Add(IF);
  Current(1);
  Add(BEEP);
  Add(WaitEvent_ProtTree);
  EXPECT_EQ(Shape(), "14/0 34/1 6/0 32/0");
  PushText_UiResponder("2");
  DoMoveEvent_ProtProcs();
  EXPECT_EQ(Shape(), "14/0 32/1 34/1 6/0");
  EXPECT_EQ(CurrentEvent_ProtBase, 1);
  Current(3);
  PushText_UiResponder("9");
  DoMoveEvent_ProtProcs();
  EXPECT_EQ(Shape(), "14/0 32/1 34/1 6/0");
  EXPECT_EQ(CurrentEvent_ProtBase, 3);
  PushText_UiResponder("1");
  DoMoveEvent_ProtProcs();
  EXPECT_EQ(Shape(), "6/0 14/0 32/1 34/1");

  TearDown();
  SetUp();
  Add(SWEEP);
  Current(1);
  Add(REPEAT);
  EXPECT_EQ(Shape(), "22/0 3/1 22/1 35/2 35/1");
  Current(1);
  PushText_UiResponder("4");
  DoMoveEvent_ProtProcs();
  EXPECT_EQ(Shape(), "22/0 22/1 35/2 3/1 35/1");
}

// An insertion into an empty pool makes a protocol and offers it a name no
// other protocol has; Cancel leaves no nameless protocol behind.
TEST_F(ProtEdit, AnInsertionIntoNoProtocolNamesItUniquely) {
  std::strcpy(Protocol_ProtBase->Name, "Prot-2");
  SwitchProtocol_ProtProcs(nullptr);
  PushButton_UiResponder(1);  // "Name of new Protocol:" as offered
  PushButton_UiResponder(3);  // "Protocol name must be unique!": New Name
  PushText_UiResponder("Fresh");
  ASSERT_TRUE(InsertChosen_ProtProcs(BEEP, true)) << Notebook();
  EXPECT_STREQ(Protocol_ProtBase->Name, "Fresh");
  EXPECT_EQ(Hook_Count_ProtBase(), 2);
  EXPECT_EQ(Shape(), "6/0");

  SwitchProtocol_ProtProcs(nullptr);
  PushCancel_UiResponder();
  EXPECT_FALSE(InsertChosen_ProtProcs(BEEP, true));
  EXPECT_EQ(Hook_Count_ProtBase(), 2);
}

// Random edits of every kind (insert, delete, duplicate, move, skip, and
// Copy then Paste of the protocol behind the current event) keep the nesting
// sound: every block closed, every Sweep in its each-sweep loop; the pool
// reads back as it was saved.
TEST_F(ProtEdit, RandomEditsKeepTheNestingSound) {
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  int32_t pastes = 0, tries = 0;
  for (int32_t step = 0; step < 10000; ++step) {
    // Every 500 steps the protocol is emptied by deletes, so that it is
    // small again often enough for pastes to double it.
    const bool empty = step > 0 && step % 500 == 0;
    for (int32_t guard = 0; empty && EventCount_ProtBase(Protocol_ProtBase) > 0 && guard < 10000; ++guard) {
      Current(0);
      DoDeleteEvent_ProtProcs();
    }
    ASSERT_EQ(empty ? EventCount_ProtBase(Protocol_ProtBase) : 0, 0) << "deletes empty a protocol";
    const int32_t events = EventCount_ProtBase(Protocol_ProtBase);
    if (events > 0) Current(int32_t(next(uint32_t(events))));
    const std::string was = Shape();
    const int32_t cur = CurrentEvent_ProtBase;
    const uint32_t action = next(8);
    SCOPED_TRACE(was + " at " + std::to_string(cur) + " action " + std::to_string(action));
    switch (action) {
      case 0:
      case 1:
        // What the insert lists offer (headers give no event).
        // What the insert lists offer (headers give no event); this world has
        // no window switch list for a Switch event to name.
        if (const uint8_t type = SelectionToEvent_ProtFill(int32_t(next(InsertEntries_ProtFill)));
            type != SwitchEvent_ProtTree)
          InsertChosen_ProtProcs(type, next(2) == 0);
        break;
      case 2:
      case 6:
        DoDeleteEvent_ProtProcs();
        break;
      case 3:
        DoDuplEvent_ProtProcs();
        break;
      case 4:
        PushText_UiResponder(std::to_string(1 + next(uint32_t(events + 2))));
        DoMoveEvent_ProtProcs();
        ClearAnswers_UiResponder();
        break;
      case 5:
        // The protocol's lines pasted behind the current event while it is
        // small enough that doubling it keeps the run short.
        if (events > 0 && events < 100) {
          ++tries;
          ToClipboard_ProtProcs();
          FromClipboard_ProtASCII();
          pastes += EventCount_ProtBase(Protocol_ProtBase) == 2 * events;
        }
        break;
      default:
        if (ProtocolEventRecord* e = E(CurrentEvent_ProtBase)) {
          e->Skip = !e->Skip;
          DoSkip_ProtProcs();
        }
        break;
    }
    // Every block closed at the right level; Sweeps only in each-sweep loops.
    std::vector<const ProtocolEventRecord*> open;
    for (int32_t i = 0; i < EventCount_ProtBase(Protocol_ProtBase); ++i) {
      const ProtocolEventRecord* e = E(i);
      if (e->Type == CommentEvent_ProtTree) continue;
      const int32_t depth = int32_t(open.size());
      const bool closing = e->Type == EndIfEvent_ProtTree || e->Type == EndRepeatEvent_ProtTree;
      ASSERT_EQ(e->Level, depth) << step << " " << Shape();
      if (e->Type == SWEEP) {
        const bool inLoop = std::any_of(open.begin(), open.end(), [](const ProtocolEventRecord* o) {
          return o->Type == REPEAT && o->P.Repeat.Mode == RepeatPerSweep_ProtTree;
        });
        ASSERT_TRUE(inLoop) << step << " " << Shape();
      }
      if (e->Type == ELSE || e->Type == ELSIF) {
        ASSERT_FALSE(open.empty());
        ASSERT_EQ(open.back()->Type, IF) << step << " " << Shape();
      }
      if (closing) {
        ASSERT_FALSE(open.empty()) << step << " " << Shape();
        ASSERT_EQ(open.back()->Type, e->Type == EndIfEvent_ProtTree ? IF : REPEAT) << step << " " << Shape();
        open.pop_back();
      }
      if (e->Type == IF || e->Type == REPEAT) open.push_back(e);
    }
    ASSERT_TRUE(open.empty()) << step << " " << Shape();
  }
  EXPECT_GT(EventCount_ProtBase(Protocol_ProtBase), 20);
  EXPECT_GT(pastes, 100) << "pastes that repeated the whole protocol, of " << tries;
  const std::string lines = Lines();
  ASSERT_TRUE(Save_ProtASCII(R(At("random.pro")), ProtocolRoot_ProtBase));
  // Loaded back as the pool.
  std::strcpy(Settings_Setup.ProtocolFile, At("random.pro").c_str());
  Settings_Setup.NeverStored = false;
  ASSERT_TRUE(Load_ProtProcs(false, false)) << Notebook();
  EXPECT_EQ(Lines(), lines);
}

// The methods that come in their own REPEAT, and the others, as the first
// event of a new protocol: the editor's list offers them there as anywhere.
TEST_F(ProtEdit, AMethodIsTheFirstEventOfANewProtocol) {
  struct Case {
    uint8_t type;
    const char* shape;
  };
  const Case cases[] = {
      {CvEvent_ProtTree, "22/0 44/1 35/1"},
      {EisEvent_ProtTree, "22/0 45/1 35/1"},
      {SqrVoltammEvent_ProtTree, "42/0"},
      {OcpEvent_ProtTree, "43/0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    ASSERT_TRUE(AllocateProtocol_ProtProcs());
    Add(c.type);
    EXPECT_EQ(Shape(), c.shape);
    EXPECT_EQ(Event_ProtBase->Type, c.type);
  }
}
