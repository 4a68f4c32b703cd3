// REPEAT, BREAK and Chain on the virtual clock, with the protocol editor's
// searches and the call stack.

#include "protocols/tests/ProtRunScene.h"

#include "terminal/ANSIBase.h"

namespace {

constexpr uint8_t IF = 14, EndIf = 34, Repeat = 22, EndRepeat = 35, Break = 7, Chain = 37, Value = 29;

SceneEvent RepeatEvent(int32_t count, double period, double increment, uint8_t mode = 0) {
  return SceneEvent{Repeat, 0.0, [=](uint8_t* r) {
                      Poke<double>(r, 48, period);
                      Poke<double>(r, 56, increment);
                      Poke<int32_t>(r, 72, count);
                      r[112] = mode;
                    }};
}

SceneEvent BreakEvent(uint8_t what) {
  return SceneEvent{Break, 0.0, [what](uint8_t* r) { r[48] = what; }};
}

SceneEvent ChainEvent(const char* name, bool withReturn) {
  return SceneEvent{Chain, 0.0, [=](uint8_t* r) {
                      PokeText(r, 48, name);
                      r[208] = withReturn ? 1 : 0;
                    }};
}

// Value-1 := Value-1 + 1.
SceneEvent CountUp() {
  return SceneEvent{Value, 0.0, [](uint8_t* r) {
                      r[192] = 3;
                      r[194] = 1;
                      Poke<double>(r, 48, 1.0);
                    }};
}

// IF Value-1 <comparison> c.
SceneEvent IfValue(uint8_t comparison, double c) {
  return SceneEvent{IF, 0.0, [=](uint8_t* r) {
                      r[146] = comparison;
                      r[147] = 4;
                      r[148] = 5;
                      Poke<double>(r, 48, c);
                    }};
}

}  // namespace

// Repetition n starts period + (n - 2) x increment after repetition n - 1,
// or at once when the body took longer.
TEST_F(ProtRunScene, RepeatPeriodsAndIncrements) {
  struct Case {
    const char* body;
    std::vector<double> starts;
  };
  const Case cases[] = {{"body", {0.0, 10.0, 22.0}}, {"run 15", {0.0, 15.0, 30.0}}};
  for (const Case& c : cases) {
    ran.clear();
    const int32_t n = AddProtocol("Repeat", {RepeatEvent(3, 10.0, 2.0), Command(c.body), SceneEvent{EndRepeat}});
    const double t0 = GetTime_RealTime();
    Start(n);
    RunToEnd(0.01);
    const std::vector<double> starts = TimesOf(c.body, t0);
    ASSERT_EQ(starts.size(), c.starts.size()) << c.body;
    // A body that overruns ends the pass; the next repetition starts on the following passes.
    for (size_t i = 0; i < starts.size(); ++i) EXPECT_NEAR(starts[i], c.starts[i], 0.025) << c.body << " " << i;
  }
  // The count is logged on every pass, 3 of 3 on the last.
  EXPECT_TRUE(HasLine("          repeat: 1 of 3"));
  EXPECT_TRUE(HasLine("          repeat: 3 of 3"));
  EXPECT_FALSE(HasLine("          repeat: 4 of 3"));
}

// BREAK leaves the protocol, the innermost REPEAT or the innermost IF.
TEST_F(ProtRunScene, BreakLeavesItsBlock) {
  struct Case {
    std::vector<SceneEvent> events;
    std::vector<std::string> ran;
  };
  Settings_Setup.Value[0] = 0.0;
  const Case cases[] = {
      {{Command("a"), BreakEvent(0), Command("b")}, {"a"}},
      {{IfValue(0, -1.0), Command("a"), BreakEvent(2), Command("b"), SceneEvent{EndIf}, Command("c")}, {"a", "c"}},
      {{RepeatEvent(0, 0.0, 0.0, 1), CountUp(), Command("pass"), IfValue(0, 2.5), BreakEvent(1), SceneEvent{EndIf},
        SceneEvent{EndRepeat}, Command("done")},
       {"pass", "pass", "pass", "done"}},
      {{Command("a"), BreakEvent(1), Command("b")}, {"a"}},
  };
  for (const Case& c : cases) {
    ran.clear();
    Settings_Setup.Value[0] = 0.0;
    const int32_t n = AddProtocol("Break", c.events);
    Start(n);
    RunToEnd();
    EXPECT_EQ(Texts(), c.ran) << &c - cases;
  }
  EXPECT_TRUE(std::find(alerts.begin(), alerts.end(), "BREAK repeat Event without REPEAT") != alerts.end());
}

// A chained protocol with return goes on after its caller's Chain, showing
// the caller's REPEAT counter again; without return the caller is abandoned.
TEST_F(ProtRunScene, ChainReturnsToItsCaller) {
  AddProtocol("Sub", {Command("sub")});
  const int32_t caller = AddProtocol("Caller", {RepeatEvent(2, 0.0, 0.0), ChainEvent("Sub", true), Command("after"),
                                                SceneEvent{EndRepeat}, ChainEvent("Sub", false), Command("never")});
  Start(caller);
  RunToEnd();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"sub", "after", "sub", "after", "sub"}));
  ASSERT_EQ(repeatTexts.size(), 5u);
  EXPECT_EQ(repeatTexts[1], "Repeat at line 1: 1 of 2");
  EXPECT_EQ(repeatTexts[3], "Repeat at line 1: 2 of 2");
  EXPECT_TRUE(HasLine("Return to protocol: Caller"));

  ran.clear();
  const int32_t missing = AddProtocol("Missing", {ChainEvent("sub", true), Command("never")});
  Start(missing);
  RunToEnd();
  EXPECT_TRUE(ran.empty()) << "names are matched exactly";
}

// Chains with return nest 49 deep; the 50th call is refused and stops the run.
TEST_F(ProtRunScene, ChainNestsFortyNineDeep) {
  struct Case {
    double depth;
    size_t backs;
    bool refused;
  };
  const Case cases[] = {{49.0, 50, false}, {50.0, 0, true}};
  for (const Case& c : cases) {
    ran.clear();
    alerts.clear();
    Settings_Setup.Value[0] = 0.0;
    char name[16];
    std::snprintf(name, sizeof name, "Deep%d", int(c.depth));
    static char names[2][16];
    char* stored = names[&c - cases];
    std::strcpy(stored, name);
    const int32_t n = AddProtocol(stored, {IfValue(1, c.depth), CountUp(), ChainEvent(stored, true), SceneEvent{EndIf},
                                           Command("back")});
    Start(n);
    int32_t deepest = 0;
    const double end = GetTime_RealTime() + 60.0;
    while (State_StimBase.ProtocolRunning && GetTime_RealTime() < end) {
      NextProtocol_ProtRun();
      deepest = std::max(deepest, StackIndex_ProtRun);
      Advance_SysClock(0.01);
    }
    EXPECT_FALSE(State_StimBase.ProtocolRunning);
    EXPECT_EQ(ran.size(), c.backs) << c.depth;
    EXPECT_EQ(deepest, 49) << c.depth;
    EXPECT_EQ(std::find(alerts.begin(), alerts.end(), " ## Too many subroutine calls ## ") != alerts.end(), c.refused);
  }
}

// A key wait holds the protocol until its key is pressed; "any key" takes
// every valid key. The time spent waiting moves the later events.
TEST_F(ProtRunScene, KeyWaitsEndOnTheirKey) {
  struct Case {
    uint8_t code;
    bool any;
  };
  const Case cases[] = {{25, false}, {0, true}};  // F1; any key
  for (const Case& c : cases) {
    ran.clear();
    const int32_t n = AddProtocol("Key", {SceneEvent{32, 0.0, [c](uint8_t* r) {
                                                       r[136] = 3;
                                                       r[137] = c.code;
                                                       r[139] = c.any ? 1 : 0;
                                                     }},
                                          Command("after", 1.0), Command("last")});
    Start(n);
    for (int32_t i = 0; i < 300; ++i) {
      NextProtocol_ProtRun();
      Advance_SysClock(0.01);
    }
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(State_StimBase.ControlStatus, StatusWait_StimBase);
    LastKeyCode_ANSIBase = 26;  // F2 is not the key waited for
    LastCharacter_ANSIBase = 0;
    NextProtocol_ProtRun();
    Advance_SysClock(0.01);
    EXPECT_EQ(ran.empty(), !c.any);
    LastKeyCode_ANSIBase = 25;
    const double pressed = GetTime_RealTime();
    RunToEnd();
    ASSERT_EQ(Texts(), (std::vector<std::string>{"after", "last"}));
    if (!c.any) {
      EXPECT_NEAR(ran[0].second - pressed, 0.0, 0.011);
    }
    EXPECT_NEAR(ran[1].second - ran[0].second, 1.0, 0.011);
  }
}
