// The run controller on the virtual clock: event delays, blocking and
// non-blocking events, Wait, start and stop, and the event log.

#include "protocols/tests/ProtRunScene.h"

#include "acquisition/GapFree.h"
#include "terminal/ANSIBase.h"

namespace {

// Event types as the pool stores them.
constexpr uint8_t Empty = 0, Beep = 6, Amplifier = 4, IF = 14, ELSIF = 15, ELSE = 16, Goto = 12, GotoMark = 13,
                  Wait = 32, WriteValue = 33, EndIf = 34, SetDac = 24, Acquire = 1;

SceneEvent WaitEvent(uint8_t kind, double time, double delay) {
  return SceneEvent{Wait, delay, [kind, time](uint8_t* r) {
                      Poke<double>(r, 48, time);
                      r[136] = kind;
                    }};
}

// An IF or ELSIF of "user value i = c" (kinds: 4 user value, 5 constant).
SceneEvent ValueIs(uint8_t type, int32_t i, double c, uint8_t comparison = 4, double tolerance = 0.0) {
  return SceneEvent{type, 0.0, [=](uint8_t* r) {
                      Poke<double>(r, 48, c);
                      Poke<double>(r, 56, tolerance);
                      r[146] = comparison;
                      r[147] = 4;
                      r[148] = 5;
                      r[149] = uint8_t(i);
                    }};
}

SceneEvent Mark(uint8_t type, const char* text) {
  return SceneEvent{type, 0.0, [text](uint8_t* r) { PokeText(r, 48, text); }};
}

}  // namespace

// Delays count from the time an event was due, not from when it ended; after
// an event with a delay the clock is never left in the past.
TEST_F(ProtRunScene, TheNextEventIsDueItsDelayAfterThePreviousDueTime) {
  struct Case {
    double runs;
    double next;  // when "B" runs, after "A" started
  };
  const Case cases[] = {{1.0, 2.0}, {3.0, 3.0}};
  for (const Case& c : cases) {
    ran.clear();
    const int32_t n = AddProtocol("Delay", {Command(c.runs == 1.0 ? "run 1" : "run 3", 2.0), Command("B")});
    const double t0 = GetTime_RealTime();
    Start(n);
    RunToEnd(0.01);
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_NEAR(ran[0].second - t0, 0.0, 0.011);
    EXPECT_NEAR(ran[1].second - ran[0].second, c.next, 0.011) << "event running " << c.runs << " s";
  }
}

// Non-blocking events without delay follow each other in one pass; an
// Amplifier event and a WriteValue with its alert flag end the pass.
TEST_F(ProtRunScene, NonBlockingEventsRunInOnePassUntilOneEndsIt) {
  const int32_t n = AddProtocol(
      "Pass", {Command("A"), SceneEvent{Beep}, Command("B"), SceneEvent{Amplifier}, Command("C"),
               SceneEvent{WriteValue, 0.0, [](uint8_t* r) {
                            PokeText(r, 112, "Look");
                            r[181] = 1;
                          }},
               Command("D")});
  PushButton_UiResponder(1);
  Start(n);
  NextProtocol_ProtRun();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"A", "B"}));
  NextProtocol_ProtRun();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"A", "B", "C"}));
  ASSERT_FALSE(Asked_UiResponder().empty());
  EXPECT_EQ(Asked_UiResponder().back().message, "Look");
  NextProtocol_ProtRun();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"A", "B", "C", "D"}));
  NextProtocol_ProtRun();
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
}

// Absolute: due the wait time plus the delay after the Wait was executed;
// relative: after the Wait's own due time.
TEST_F(ProtRunScene, WaitAbsoluteAndRelative) {
  struct Case {
    uint8_t kind;
    double due;
  };
  // The Wait is due 2 s after "A" but the pass that executes it comes at 2.5 s.
  const Case cases[] = {{0, 2.5 + 6.0}, {1, 2.0 + 6.0}};
  for (const Case& c : cases) {
    ran.clear();
    const int32_t n = AddProtocol("Wait", {Command("A", 2.0), WaitEvent(c.kind, 5.0, 1.0), Command("B")});
    const double t0 = GetTime_RealTime();
    Start(n);
    NextProtocol_ProtRun();
    Advance_SysClock(2.5);
    NextProtocol_ProtRun();
    EXPECT_NEAR(Run_ProtRun.Clock - t0, c.due, 1e-9) << "kind " << int(c.kind);
    RunToEnd(0.01);
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_NEAR(ran[1].second - t0, c.due, 0.011) << "kind " << int(c.kind);
  }
}

// An absolute Wait counts from the moment it runs, even when an event before
// it in the same pass took time: a Command of 3 s, then "Wait abs 5 s" with a
// delay of 1 s, lets the next event run 3 + 5 + 1 s after the pass began.
TEST_F(ProtRunScene, AbsoluteWaitCountsFromWhenItRunsNotFromThePass) {
  const int32_t n = AddProtocol("Slow", {Command("run 3"), WaitEvent(0, 5.0, 1.0), Command("B")});
  const double t0 = GetTime_RealTime();
  Start(n);
  NextProtocol_ProtRun();
  ASSERT_EQ(Texts(), std::vector<std::string>{"run 3"});
  EXPECT_NEAR(Run_ProtRun.Clock - t0, 9.0, 1e-9);
  RunToEnd(0.01);
  ASSERT_EQ(ran.size(), 2u);
  EXPECT_NEAR(ran[1].second - t0, 9.0, 0.011);
}

// A key wait without a valid key and without "any key" does nothing; an
// unknown kind fails with its alert line and stops the protocol.
TEST_F(ProtRunScene, WaitKindsThatDoNotWait) {
  const int32_t n = AddProtocol("Keys", {WaitEvent(3, 0.0, 0.0), Command("A"), WaitEvent(9, 0.0, 0.0), Command("B")});
  Start(n);
  RunToEnd();
  EXPECT_EQ(Texts(), std::vector<std::string>{"A"});
  EXPECT_TRUE(std::find(alerts.begin(), alerts.end(), " ## wait type unknown ## ") != alerts.end());
}

// Pressing Wait while the protocol waits for its clock moves every later
// event by the time spent waiting.
TEST_F(ProtRunScene, TheWaitSwitchPostponesLaterEvents) {
  const int32_t n = AddProtocol("Pause", {Command("A", 5.0), Command("B")});
  const double t0 = GetTime_RealTime();
  Start(n);
  NextProtocol_ProtRun();
  Advance_SysClock(1.0);
  SetWait_ControlDialog(true);
  for (int32_t i = 0; i < 100; ++i) {
    Advance_SysClock(0.1);
    NextProtocol_ProtRun();
  }
  SetWait_ControlDialog(false);
  RunToEnd(0.01);
  ASSERT_EQ(ran.size(), 2u);
  EXPECT_NEAR(ran[1].second - t0, 11.0, 0.02);
}

// Exactly one branch of IF ... ELSIF ... ELSE runs; a branch after the taken
// one is skipped without evaluating its condition.
TEST_F(ProtRunScene, OneBranchOfAnIfRuns) {
  struct Case {
    double value;
    const char* branch;
  };
  const Case cases[] = {{1.0, "one"}, {2.0, "two"}, {3.0, "other"}};
  for (const Case& c : cases) {
    ran.clear();
    Settings_Setup.Value[0] = c.value;
    const int32_t n = AddProtocol("If", {ValueIs(IF, 0, 1.0), Command("one"), ValueIs(ELSIF, 0, 2.0), Command("two"),
                                         SceneEvent{ELSE}, Command("other"), SceneEvent{EndIf}, Command("after")});
    Start(n);
    RunToEnd();
    EXPECT_EQ(Texts(), (std::vector<std::string>{c.branch, "after"})) << c.value;
  }
}

// "=" with tolerance 0 compares relative to the larger magnitude, so that a
// negative pair behaves as the positive one does; MOD needs a divisor of 1 or more.
TEST_F(ProtRunScene, IfComparisonsAndTheirStatusText) {
  struct Case {
    double left;
    uint8_t comparison;
    double right;
    bool truth;
    const char* status;
  };
  const Case cases[] = {
      {1.000005, 4, 1.0, true, nullptr},     {1.0001, 4, 1.0, false, nullptr},
      {-1.000005, 4, -1.0, true, nullptr},   {-1.0001, 4, -1.0, false, nullptr},
      {7.0, 6, 3.0, false, "V1 = 7.0000 REM 3.0000 MOD 3 = 1 => FALSE"},
      {-6.0, 6, 3.0, true, nullptr},          {5.0, 6, 0.5, false, "V1 = 5.0000 REM 500.00m: invalid  => FALSE"},
      {-2.0, 3, 1.0, false, nullptr},         {-2.0, 2, 1.0, true, nullptr},
      {2.0, 5, 2.0, false, nullptr},
  };
  std::strcpy(Settings_Setup.ValueName[0], "V1");
  for (const Case& c : cases) {
    ran.clear();
    Settings_Setup.Value[0] = c.left;
    const int32_t n = AddProtocol("Cmp", {ValueIs(IF, 0, c.right, c.comparison), Command("yes"), SceneEvent{EndIf}});
    Start(n);
    RunToEnd();
    EXPECT_EQ(!ran.empty(), c.truth) << c.left << " cmp " << int(c.comparison) << " " << c.right;
    if (c.status != nullptr) {
      EXPECT_EQ(std::string(StatusText_ProtRun), c.status);
    }
  }
}

// An IF on the last key: the key's name opens the status text, which the
// condition completes, shows and logs.
TEST_F(ProtRunScene, IfOnTheLastKeyShowsTheKey) {
  struct Case {
    char pressed;  // 0: no key
    bool truth;
    const char* status;
  };
  const Case cases[] = {{'a', true, "Key = a => TRUE"}, {'b', false, "Key = b => FALSE"}, {0, false, "Key = none => FALSE"}};
  static std::vector<std::string> shown;
  Restore show(Hook_SetItemText_ProtDialog);
  Hook_SetItemText_ProtDialog = [](int32_t item, ConstStringRef text) {
    if (item == 412) shown.emplace_back(text.Chars, size_t(Length_Strings(text)));
  };
  for (const Case& c : cases) {
    ran.clear();
    shown.clear();
    const int32_t n = AddProtocol("Key", {SceneEvent{IF, 0.0,
                                                     [](uint8_t* r) {
                                                       r[147] = 5;
                                                       r[144] = Character_ANSIBase;
                                                       r[145] = 'a';
                                                     }},
                                          Command("yes"), SceneEvent{EndIf}});
    Start(n);
    if (c.pressed != 0) {
      LastKeyCode_ANSIBase = Character_ANSIBase;
      LastCharacter_ANSIBase = c.pressed;
    }
    RunToEnd();
    EXPECT_EQ(!ran.empty(), c.truth) << c.status;
    EXPECT_EQ(std::string(StatusText_ProtRun), c.status);
    EXPECT_TRUE(std::find(shown.begin(), shown.end(), c.status) != shown.end()) << c.status;
    EXPECT_TRUE(HasLine(std::string("       IF result: ") + c.status)) << c.status;
  }
}

// An IF on an AD input during gap-free acquisition reads nothing and stops
// the protocol, as its alert says; an index of 16 or more gives no value.
TEST_F(ProtRunScene, IfOnAnInputDuringGapFreeStopsTheProtocol) {
  auto adIf = [](uint8_t index) {
    return SceneEvent{IF, 0.0, [index](uint8_t* r) {
                        r[146] = 0;
                        r[147] = 0;
                        r[148] = 5;
                        r[149] = index;
                        Poke<double>(r, 48, -1.0);
                      }};
  };
  // Index 200 would read far past the sixteen inputs.
  int32_t n = AddProtocol("Index", {adIf(200), Command("read"), SceneEvent{EndIf}, Command("after")});
  Start(n);
  RunToEnd();
  EXPECT_EQ(Texts(), std::vector<std::string>{"after"});

  // An AD or digital input on either side of the condition.
  const SceneEvent inputs[] = {adIf(0),
                               SceneEvent{IF, 0.0,
                                          [](uint8_t* r) {
                                            r[146] = 4;
                                            r[147] = 1;  // Dig-3 = 1
                                            r[148] = 5;
                                            r[149] = 3;
                                            Poke<double>(r, 48, 1.0);
                                          }},
                               SceneEvent{IF, 0.0, [](uint8_t* r) {
                                            r[146] = 1;
                                            r[147] = 4;  // Value-1 < AD-2
                                            r[148] = 0;
                                            r[150] = 2;
                                          }}};
  GapFreeAcquisition_GapFree = true;
  for (const SceneEvent& input : inputs) {
    ran.clear();
    Reset_UiResponder();
    PushButton_UiResponder(1);
    n = AddProtocol("GapFree", {input, Command("read"), SceneEvent{EndIf}, Command("after")});
    Start(n);
    RunToEnd();
    EXPECT_TRUE(ran.empty()) << &input - inputs;
    ASSERT_FALSE(Asked_UiResponder().empty());
    EXPECT_EQ(Asked_UiResponder().back().message,
              "Protocol aborted: This function is not allowed during gap-free acquisition!");
  }
  GapFreeAcquisition_GapFree = false;
}

// GOTO looks forward first, then from the start; without its mark it fails.
TEST_F(ProtRunScene, GotoFindsItsMark) {
  Settings_Setup.Value[0] = 0.0;
  // A backward loop: the second pass leaves through the IF.
  const int32_t n = AddProtocol(
      "Goto", {Mark(GotoMark, "top"), Command("body"), ValueIs(IF, 0, 1.0), Mark(Goto, "out"), SceneEvent{EndIf},
               SceneEvent{29, 0.0, [](uint8_t* r) {  // Value: Value-1 := 1
                            r[192] = 3;
                            r[194] = 0;
                            Poke<double>(r, 48, 1.0);
                          }},
               Mark(Goto, "TOP"), Command("skipped"), Mark(GotoMark, "out"), Command("end"), Mark(Goto, "nowhere"),
               Command("never")});
  Start(n);
  RunToEnd();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"body", "body", "end"}));
}

// During gap-free acquisition an Acquire or SetDAC event stops the protocol
// with the alert; a Beep does not.
TEST_F(ProtRunScene, EventsRefusedDuringGapFree) {
  struct Case {
    uint8_t type;
    bool refused;
  };
  const Case cases[] = {{Acquire, true}, {SetDac, true}, {Beep, false}};
  GapFreeAcquisition_GapFree = true;
  for (const Case& c : cases) {
    ran.clear();
    Reset_UiResponder();
    if (c.refused) PushButton_UiResponder(1);
    const int32_t n = AddProtocol("GF", {SceneEvent{c.type}, Command("after")});
    Start(n);
    RunToEnd();
    EXPECT_EQ(ran.empty(), c.refused) << int(c.type);
    if (!c.refused) continue;
    ASSERT_FALSE(Asked_UiResponder().empty());
    EXPECT_EQ(Asked_UiResponder().back().message,
              "Protocol aborted: This event is not allowed during gap-free acquisition!");
  }
  GapFreeAcquisition_GapFree = false;
}

// A protocol whose first event is END_IF skips that one event; one without
// events writes "Protocol Empty" and stops; the log names what ran.
TEST_F(ProtRunScene, StartSkipsALeadingBlockEndAndLogsTheRun) {
  const int32_t empty = AddProtocol("Nothing", {});
  Start(empty);
  RunToEnd();
  EXPECT_TRUE(std::find(alerts.begin(), alerts.end(), "Protocol Empty") != alerts.end());

  const int32_t n = AddProtocol("Lead", {SceneEvent{EndIf}, Command("A"), Command("B")});
  Start(n);
  RunToEnd();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(HasLine("Execute protocol:   Lead"));
  // Each executed event: the time of day, then its list line (entry number, keyword, text).
  std::vector<std::string> logged;
  for (const std::string& line : lines)
    if (line.rfind("         execute (", 0) == 0) logged.push_back(line.substr(line.find("): ") + 3));
  EXPECT_EQ(logged, (std::vector<std::string>{"  2:  Command: \"A\"", "  3:  Command: \"B\""}));
}

// The editor's STEP runs one event per start and leaves the current event
// on the next one.
TEST_F(ProtRunScene, StepModeRunsOneEventPerStart) {
  const int32_t n = AddProtocol("Steps", {Command("a"), Command("b"), Command("c")});
  char message[128] = "";
  ASSERT_TRUE(ExecProtocol_ControlDialog(n, message));
  StopProtocol_ProtRun();  // made current, nothing run
  CurrentEvent_ProtBase = 0;
  const std::vector<std::string> expected[] = {{"a"}, {"a", "b"}, {"a", "b", "c"}};
  for (const auto& texts : expected) {
    StartProtocol_ProtRun(CurrentEvent_ProtBase, CurrentEvent_ProtBase, true, true);
    for (int32_t i = 0; i < 5 && State_StimBase.ProtocolRunning; ++i) NextProtocol_ProtRun();
    EXPECT_FALSE(State_StimBase.ProtocolRunning);
    EXPECT_EQ(Texts(), texts);
  }
  EXPECT_EQ(CurrentEvent_ProtBase, LastEvent_ProtBase);
}

// Stepping into a chained protocol stays in it: each step runs one of its
// events, and only the step past its last event goes back to the event after
// the caller's Chain.
TEST_F(ProtRunScene, StepModeFollowsAChainIntoItsProtocol) {
  const int32_t sub = AddProtocol("Sub", {Command("s1"), Command("s2")});
  const int32_t caller = AddProtocol("Caller", {Command("a"),
                                                SceneEvent{37, 0.0,
                                                           [](uint8_t* r) {
                                                             PokeText(r, 48, "Sub");
                                                             r[208] = 1;
                                                           }},
                                                Command("b")});
  char message[128] = "";
  ASSERT_TRUE(ExecProtocol_ControlDialog(caller, message));
  StopProtocol_ProtRun();
  CurrentEvent_ProtBase = 0;
  struct Step {
    std::vector<std::string> texts;  // every Command run so far
    int32_t protocol;                // current after the step
    int32_t event;                   // the event the next step runs
  };
  const Step steps[] = {{{"a"}, caller, 1},
                        {{"a"}, sub, 0},
                        {{"a", "s1"}, sub, 1},
                        {{"a", "s1", "s2"}, caller, 2},
                        {{"a", "s1", "s2", "b"}, caller, 2}};
  for (const Step& s : steps) {
    StartProtocol_ProtRun(CurrentEvent_ProtBase, CurrentEvent_ProtBase, true, true);
    for (int32_t i = 0; i < 5 && State_StimBase.ProtocolRunning; ++i) NextProtocol_ProtRun();
    const int32_t at = int32_t(&s - steps);
    EXPECT_FALSE(State_StimBase.ProtocolRunning) << at;
    EXPECT_EQ(Texts(), s.texts) << at;
    EXPECT_EQ(GetEntry_Tree(Protocol_ProtBase), s.protocol) << at;
    EXPECT_EQ(CurrentEvent_ProtBase, s.event) << at;
  }
  EXPECT_EQ(StackIndex_ProtRun, 0);
}
