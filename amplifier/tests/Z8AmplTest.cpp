#include "amplifier/Z8Ampl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "amplifier/tests/Z8Fixture.h"
#include "platform/sys/tests/Restore.h"

namespace {

using Strings = std::vector<std::string>;

class Z8Ampl : public Z8Fixture {};

// The port dialog's list and Done button, used as a person uses them once
// the dialog shows: the list opens on a click, the pointer goes to the
// entry, the release chooses it, a click on Done leaves.
struct PortChoice {
  static inline int32_t Entry = 0;  // 0 "Off", 1 the first port, ...
  static inline int32_t Stage = 0;  // 0 waiting, 1 list pressed, 2 entry released, 3 Done clicked
  static inline int32_t Seen = 0;
  static std::pair<int16_t, int16_t> Global(int32_t h, int32_t v) {
    int32_t gh = 0, gv = 0;
    LocalToGlobal_ModDialogTools(&Dialog_CommPort, h, v, gh, gv);
    return {int16_t(gh), int16_t(gv)};
  }
  static inline bool Pumping = false;
  static void Pump(double) {
    DialogRecord* d = &Dialog_CommPort;
    EventRecord pending;
    if (Pumping) return;  // looking at the queue pumps again
    Pumping = true;
    const bool busy = EventAvail_UiEvents(EveryEvent_UiEvents, pending);
    Pumping = false;
    // The person acts once the dialog is in front and drawn, one step at a
    // time as they see the last one done.
    if (Stage >= 3 || !d->isOpen || !d->isShown || !d->isActive || ++Seen < 3 || busy) return;
    if (Stage == 0) {
      const DialogItem& list = *d->items[3];
      const auto press = Global(list.frame.left + 30, (list.frame.top + list.frame.bottom) / 2);
      PostMouseMove_UiEvents(press.first, press.second, 0);
      PostMouseDown_UiEvents(press.first, press.second, 0);
    } else if (Stage == 1) {
      // The list's entries show while the button is held, the current one
      // ("Off") under the item's text; 18 pixels each below a border of one.
      const DialogItem& list = *d->items[3];
      const auto anchor = Global(list.frame.left, list.frame.top + list.textV - 12);
      const int16_t entryV = int16_t(anchor.second + 18 * Entry + 9);
      const int16_t entryH = int16_t(anchor.first + 30);
      PostMouseMove_UiEvents(entryH, entryV, 0);
      PostMouseUp_UiEvents(entryH, entryV, 0);
    } else {
      const DialogItem& done = *d->items[1];
      const auto click = Global(done.frame.left + 4, (done.frame.top + done.frame.bottom) / 2);
      PostMouseMove_UiEvents(click.first, click.second, 0);
      PostClick_UiEvents(click.first, click.second, 0);
    }
    ++Stage;
    Seen = 0;
  }
};

}  // namespace

TEST_F(Z8Ampl, WithoutAStoredPortTheDialogListsThePtyAndTheCheckForLifeNamesTheModel) {
  AddInstrument("123456B");
  PortChoice::Entry = 1;
  PortChoice::Stage = 0;
  PortChoice::Seen = 0;
  InstallBackend_UiEvents(InputBackend{PortChoice::Pump});
  const bool alive = InitAndCheckForLife_Z8Ampl(true);
  InstallBackend_UiEvents(InputBackend{nullptr});
  ASSERT_EQ(PortChoice::Stage, 3);
  DialogRecord* d = &Dialog_CommPort;
  ASSERT_EQ(d->items[3]->specific.list.count, 2);
  EXPECT_STREQ(d->items[3]->specific.list.entries[0].text, "Off");
  EXPECT_STREQ(d->items[3]->specific.list.entries[1].text, "Zento80");
  EXPECT_STREQ(PotState_PotBase.SerialPortName, "Zento80");
  ASSERT_TRUE(alive) << AllLines();
  EXPECT_NE(ThePort_Z8Ampl, 0);
  EXPECT_TRUE(Noted("Zento99 Serial Number: 123456B")) << AllLines();
  EXPECT_STREQ(State_StimBase.AmplifierName, "Zento99");
  EXPECT_STREQ(PotName_PotBase, "Zento99");
  EXPECT_EQ(State_ZentoTypes.VersionLetter, 'B');
  // Remote control, the serial number, then the state sent again, each
  // setting with the query that reads it back.
  const Strings received = Received();
  ASSERT_GE(received.size(), 2u);
  EXPECT_EQ(received[0], "8");
  EXPECT_EQ(received[1], "W");
  EXPECT_EQ(Strings(received.begin() + 2, received.end()),
            (Strings{"R0", "M", "O7", "J", "S0", "T", "Q3", "L", "U0", "V"}));
  // The instrument now holds the default state: standby, external input 2.
  const SimZento80State s = State_SimZento80(zento);
  EXPECT_TRUE(s.remote);
  EXPECT_EQ(s.cell, 0);
  EXPECT_EQ(s.external, 0);
  EXPECT_EQ(State_ZentoTypes.Z7.ExternalInput, 2);
  EXPECT_EQ(State_ZentoTypes.CellMode, 1);
}

TEST_F(Z8Ampl, ThePollCycleAsksEveryQueryInTurnAndBeginsAgainWithRemoteControl) {
  struct Case {
    uint8_t type;
    Strings expected;
  };
  const Case cases[] = {
      {5, {"8", "J", "K", "L", "M", "T", "V", "Y", "N", "8"}},
      {6, {"9", "J", "K", "L", "M", "T", "V", "Y", "N", "9"}},
  };
  AddInstrument();
  for (const Case& c : cases) {
    Settings_Setup.ActiveAmpl = c.type;
    Shutdown_Z8Ampl();
    StartWithPort();
    for (int pass = 0; pass < 4; ++pass) PeriodicTask_Z8Ampl();
    Strings received = Received();
    ASSERT_GE(received.size(), c.expected.size()) << int(c.type);
    received.resize(c.expected.size());
    EXPECT_EQ(received, c.expected) << int(c.type);
    // Never more than seven characters outstanding when the polling asks.
    EXPECT_LE(std::strlen(CommandsSent_Z8Ampl), 8u);
    EXPECT_FALSE(Noted("Timeout while waiting for Serial Port!")) << AllLines();
  }
}

TEST_F(Z8Ampl, ARangeGoesOutAsItsDigitAndTheReplySetsGainAndScaling) {
  AddInstrument("1234560");
  StartWithPort();
  ASSERT_TRUE(SetCurrentRange_Z8Ampl(2));
  EXPECT_EQ(Received(), (Strings{"P5", "K"}));
  EXPECT_EQ(State_SimZento80(zento).range_digit, 5);
  // The instrument's answer comes with the next pass.
  EXPECT_TRUE(IsWaitingForCurrentRange_Z8Ampl());
  ProcessCommunication_Z8Ampl(false);
  EXPECT_FALSE(IsWaitingForCurrentRange_Z8Ampl());
  EXPECT_EQ(State_ZentoTypes.Z7.CurrentRange, 2);
  EXPECT_DOUBLE_EQ(State_ZentoTypes.CurrentGain, 100.0);
  EXPECT_DOUBLE_EQ(IO_Digitizer.adChannels[1].factor, 0.01);
  EXPECT_DOUBLE_EQ(Settings_Setup.AdcTheo[1].factor, 0.01);
  EXPECT_DOUBLE_EQ(Settings_Setup.IGain.value, 0.01);
  EXPECT_EQ(CommandsSent_Z8Ampl[0], 0);
  EXPECT_DOUBLE_EQ(Timeout_Z8Ampl, 0.0);
}

TEST_F(Z8Ampl, EachSetterSendsItsCommandAndQueryAndTakesTheInstrumentsAnswer) {
  AddInstrument();
  StartWithPort();
  struct Case {
    bool (*set)();
    Strings sent;
  };
  const Case cases[] = {
      {[] { return SetCellMode_Z8Ampl(0); }, {"R1", "M"}},
      {[] { return SetCellMode_Z8Ampl(2); }, {"R2", "M"}},
      {[] { return SetControlBandwidth_Z8Ampl(9); }, {"O0", "J"}},
      {[] { return SetControlBandwidth_Z8Ampl(3); }, {"O4", "J"}},
      // 300 kHz has no command: only the query goes out.
      {[] { return SetControlBandwidth_Z8Ampl(7); }, {"J"}},
      {[] { return SetAmplMode_Z8Ampl(1); }, {"S1", "T"}},
      {[] { return SetCurrBandwidth_Z8Ampl(10.9); }, {"Q0", "L"}},
      {[] { return SetCurrBandwidth_Z8Ampl(1099.0); }, {"Q2", "L"}},
      {[] { return SetCurrBandwidth_Z8Ampl(2e5); }, {"Q5", "L"}},
      {[] { return SetExternalInput_Z8Ampl(1); }, {"U1", "V"}},
      {[] { return SetExternalInput_Z8Ampl(2); }, {"U0", "V"}},
      {[] { return SetCurrentRange_Z8Ampl(12); }, {"P7", "K"}},
  };
  for (const Case& c : cases) {
    ClearReceived_SimZento80(zento);
    EXPECT_TRUE(c.set());
    ProcessCommunication_Z8Ampl(false);
    EXPECT_EQ(Received(), c.sent);
  }
  // The replies set the state (bandwidth 9 came back as 3 and then 2 since).
  EXPECT_EQ(State_ZentoTypes.CellMode, 2);
  EXPECT_EQ(State_ZentoTypes.Z7.ControlBandwidth, 3);
  EXPECT_EQ(State_ZentoTypes.AmplMode, 1);
  EXPECT_DOUBLE_EQ(State_ZentoTypes.Z7.CurrFilterFrequency, 1e6);
  EXPECT_EQ(State_ZentoTypes.Z7.ExternalInput, 2);
  EXPECT_FALSE(SetCellMode_Z8Ampl(3));
  // Under local control the window's settings go nowhere.
  Settings_Setup.ActiveAmpl = 6;
  ClearReceived_SimZento80(zento);
  EXPECT_FALSE(SetCellMode_Z8Ampl(1));
  EXPECT_FALSE(SetCurrentRange_Z8Ampl(3));
  ProcessCommunication_Z8Ampl(false);
  EXPECT_TRUE(Received().empty());
}

TEST_F(Z8Ampl, ASilentInstrumentTimesOutAfterOneSecondAndThePollingStartsAgain) {
  AddInstrument();
  StartWithPort();
  SetFault_SimZento80(zento, SimZento80Fault::Silence);
  PeriodicTask_Z8Ampl();
  EXPECT_STREQ(CommandsSent_Z8Ampl, "8\rJ\rK\rL\r");
  Advance_SysClock(0.9);
  PeriodicTask_Z8Ampl();
  EXPECT_TRUE(Lines().empty());
  Advance_SysClock(0.2);
  PeriodicTask_Z8Ampl();
  EXPECT_TRUE(Noted("Timeout while waiting for Serial Port!")) << AllLines();
  // Flushed, and the polling began again with "8".
  EXPECT_STREQ(CommandsSent_Z8Ampl, "8\rJ\rK\rL\r");
  EXPECT_EQ(Received().back(), "L");
  EXPECT_EQ(Received()[4], "8");
}

TEST_F(Z8Ampl, ASplitReplyIsJoinedAndConsumedAsOne) {
  AddInstrument();
  StartWithPort();
  SetFault_SimZento80(zento, SimZento80Fault::SplitReply);
  ASSERT_TRUE(SetCurrentRange_Z8Ampl(4));
  // The first read brings "P3", CR, "K", CR: the letter waits for its digit.
  ProcessCommunication_Z8Ampl(false);
  EXPECT_STREQ(InputBuffer_Z8Ampl, "K");
  EXPECT_STREQ(CommandsSent_Z8Ampl, "K\r");
  ProcessCommunication_Z8Ampl(false);
  EXPECT_STREQ(InputBuffer_Z8Ampl, "");
  EXPECT_EQ(CommandsSent_Z8Ampl[0], 0);
  EXPECT_EQ(State_ZentoTypes.Z7.CurrentRange, 4);
  EXPECT_TRUE(Lines().empty()) << AllLines();
}

TEST_F(Z8Ampl, AReplyOutOfOrderOrUnknownFlushesWithoutTouchingTheState) {
  struct Case {
    SimZento80Fault fault;
    int32_t range;     // asked for; the instrument takes it
    std::string line;  // the notebook's alert ("" none: the mismatch is told only when debugging)
  };
  const Case cases[] = {
      {SimZento80Fault::OutOfOrder, 5, ""},
      // The whole input is shown: the "X" and the range query's reply behind it.
      {SimZento80Fault::XReply, 6, "error in input stream: \"X\rK1\r\" (88)."},
  };
  AddInstrument();
  StartWithPort();
  for (const Case& c : cases) {
    Lines().clear();
    const uint8_t range = State_ZentoTypes.Z7.CurrentRange;
    SetFault_SimZento80(zento, c.fault);
    ASSERT_TRUE(SetCurrentRange_Z8Ampl(c.range));
    ProcessCommunication_Z8Ampl(false);
    // The instrument did take the range; its "K" reply came first (or not
    // at all) and must not have set it here.
    EXPECT_EQ(State_ZentoTypes.Z7.CurrentRange, range) << int(c.fault);
    EXPECT_EQ(CommandsSent_Z8Ampl[0], 0);
    EXPECT_EQ(InputBuffer_Z8Ampl[0], 0);
    EXPECT_FALSE(IsWaitingForCurrentRange_Z8Ampl());
    if (c.line.empty())
      EXPECT_TRUE(Lines().empty()) << AllLines();
    else
      EXPECT_EQ(Said(c.line), 1) << AllLines();
    // The polling brings the instrument's range back.
    SetFault_SimZento80(zento, SimZento80Fault::None);
    for (int pass = 0; pass < 3; ++pass) PeriodicTask_Z8Ampl();
    EXPECT_EQ(State_ZentoTypes.Z7.CurrentRange, c.range);
  }
}

TEST_F(Z8Ampl, AFullQueueRefusesTheSetterAndSaysSoInsteadOfDroppingTheCommand) {
  AddInstrument();
  StartWithPort();
  SetFault_SimZento80(zento, SimZento80Fault::Silence);
  int32_t accepted = 0;
  while (SetControlBandwidth_Z8Ampl(accepted % 7) && accepted < 100) ++accepted;
  // Sixteen characters went out unanswered; the rest wait.
  EXPECT_EQ(std::strlen(CommandsSent_Z8Ampl), 15u);
  const std::string waiting = CommandsWaiting_Z8Ampl;
  EXPECT_LE(waiting.size(), 127u);
  EXPECT_GT(accepted, 20);
  EXPECT_TRUE(Noted("Zento 80 command queue is full: \"O" + std::to_string(accepted % 7 + 1) + "\" not sent!"))
      << AllLines();
  // Refused whole: neither the command nor its query was queued.
  EXPECT_EQ(std::string(CommandsWaiting_Z8Ampl), waiting);
  EXPECT_FALSE(SetCellMode_Z8Ampl(0));
  EXPECT_EQ(std::string(CommandsWaiting_Z8Ampl), waiting);
}

TEST_F(Z8Ampl, HeadlessASilentInstrumentIsRetriedOnceAndThenTheStartGoesOn) {
  AddInstrument();
  SetFault_SimZento80(zento, SimZento80Fault::Silence);
  Assign_Strings(PotState_PotBase.SerialPortName, "Zento80");
  EXPECT_TRUE(InitAndCheckForLife_Z8Ampl(true));
  const std::string question = "The amplifier did not respond:\r     Please, check power and connections.";
  EXPECT_EQ(Said(question), 2) << AllLines();
  EXPECT_TRUE(Noted("Answered \"Retry\" (nobody to answer).")) << AllLines();
  EXPECT_TRUE(Noted("Answered \"Continue\" (nobody to answer; going on without the amplifier).")) << AllLines();
  // "8" asked twice: the first check and its retry.
  const Strings received = Received();
  EXPECT_EQ(std::count(received.begin(), received.end(), "8"), 2) << received.size();
  // A scripted answer is taken as given: "Exit" ends the start.
  Shutdown_Z8Ampl();
  PushButton_UiResponder(2);  // the first button (the dialog's items count from the message)
  EXPECT_FALSE(InitAndCheckForLife_Z8Ampl(true));
  ASSERT_FALSE(Asked_UiResponder().empty());
  const AskedQuestion& asked = Asked_UiResponder().back();
  EXPECT_EQ(asked.buttons, (Strings{"Exit", "Continue", "Retry"}));
  EXPECT_EQ(asked.defaultButton, "Retry");
  EXPECT_EQ(ThePort_Z8Ampl, 0);
}

TEST_F(Z8Ampl, WithoutAnyPortTheQuestionOffersCancelAndHeadlessGoesOn) {
  // No serial port at all: the dialog offers "Off" only and stores nothing.
  EXPECT_TRUE(InitAndCheckForLife_Z8Ampl(false));
  EXPECT_EQ(PotState_PotBase.SerialPortName[0], 0);
  const std::string question = "No valid serial port has been selected.\r\rChose either a valid port or do Cancel.";
  EXPECT_GE(Said(question), 1) << AllLines();
  EXPECT_EQ(ThePort_Z8Ampl, 0);
  PushButton_UiResponder(2);  // the first button (the dialog's items count from the message)
  EXPECT_FALSE(InitAndCheckForLife_Z8Ampl(true));
  EXPECT_EQ(Asked_UiResponder().back().buttons, (Strings{"Cancel", "Continue", "Retry"}));
}

TEST_F(Z8Ampl, RepliesSetTheStateOnlyWithDigitsOfTheTable) {
  struct Case {
    const char* reply;
    bool (*check)();
  };
  const Case cases[] = {
      {"J0\r", [] { return State_ZentoTypes.Z7.ControlBandwidth == 9; }},
      {"J3\r", [] { return State_ZentoTypes.Z7.ControlBandwidth == 2; }},
      {"J8\r", [] { return State_ZentoTypes.Z7.ControlBandwidth == 8; }},
      {"J9\r", [] { return State_ZentoTypes.Z7.ControlBandwidth == 8; }},
      {"L2\r", [] { return State_ZentoTypes.Z7.CurrFilterFrequency == 1000.0 && Settings_Setup.Bandwidth.value == 1000.0; }},
      {"M0\r", [] { return State_ZentoTypes.CellMode == 1; }},
      {"M1\r", [] { return State_ZentoTypes.CellMode == 0; }},
      {"N1\r", [] { return State_ZentoTypes.Overload && States_ZentoTypes[0].Overload; }},
      {"N0\r", [] { return !State_ZentoTypes.Overload && !States_ZentoTypes[0].Overload; }},
      {"T1\r", [] { return State_ZentoTypes.AmplMode == 1; }},
      {"V0\r", [] { return State_ZentoTypes.Z7.ExternalInput == 2; }},
      {"V1\r", [] { return State_ZentoTypes.Z7.ExternalInput == 1; }},
      {"K0\r", [] { return State_ZentoTypes.Z7.CurrentRange == 7; }},
      {"K8\r", [] { return State_ZentoTypes.Z7.CurrentRange == 7; }},
      {"Y2\r", [] { return State_ZentoTypes.BoosterPresent == 2 && State_ZentoTypes.BoosterActive; }},
      {"W765432D\r", [] { return std::strcmp(PotState_PotBase.SerialNumber, "765432D") == 0 &&
                                 State_ZentoTypes.VersionLetter == 'D'; }},
  };
  for (const Case& c : cases) {
    const char command[2] = {c.reply[0], 0};
    Assign_Strings(CommandsSent_Z8Ampl, command);
    Concat_Strings(CommandsSent_Z8Ampl, "\r");
    ReceiveText_Z8Ampl(ConstStringRef(c.reply, int32_t(std::strlen(c.reply))));
    ConsumeReplies_Z8Ampl();
    EXPECT_TRUE(c.check()) << c.reply;
    EXPECT_EQ(InputBuffer_Z8Ampl[0], 0) << c.reply;
    EXPECT_EQ(CommandsSent_Z8Ampl[0], 0) << c.reply;
  }
  EXPECT_TRUE(Noted("Zento89 Serial Number: 765432D")) << AllLines();
}

TEST_F(Z8Ampl, ReceivedTextIsJoinedAfterReplyLettersOnly) {
  struct Case {
    std::vector<const char*> pieces;
    const char* buffer;  // after joining, before consuming
  };
  const Case cases[] = {
      {{"K", "\r", "3", "\r"}, "K3\r"},
      {{"\rM1\r"}, "M1\r"},             // a lone CR at the start goes
      {{"X\r"}, "X\r"},                 // after X it stays
      {{"89\r"}, "89\r"},               // after a digit too
      {{"P5\rK", "\r4\r"}, "P5\rK4\r"},
      {{"W\r123456B\r"}, "W123456B\r"},
  };
  for (const Case& c : cases) {
    InputBuffer_Z8Ampl[0] = 0;
    for (const char* piece : c.pieces) ReceiveText_Z8Ampl(ConstStringRef(piece, int32_t(std::strlen(piece))));
    EXPECT_STREQ(InputBuffer_Z8Ampl, c.buffer);
  }
  // "K" without its digit waits for a second character; so does a serial
  // number reply until all seven characters are there.
  CommandsSent_Z8Ampl[0] = 0;
  Concat_Strings(CommandsSent_Z8Ampl, "K\rW\r");
  Assign_Strings(InputBuffer_Z8Ampl, "K");
  ConsumeReplies_Z8Ampl();
  EXPECT_STREQ(InputBuffer_Z8Ampl, "K");
  ReceiveText_Z8Ampl("2\rW12345");
  ConsumeReplies_Z8Ampl();
  EXPECT_STREQ(InputBuffer_Z8Ampl, "W12345");
  EXPECT_STREQ(CommandsSent_Z8Ampl, "W\r");
  EXPECT_EQ(State_ZentoTypes.Z7.CurrentRange, 5);
}

TEST_F(Z8Ampl, RangesKeepToTheModelsLowestRangeAndTheBooster) {
  struct Case {
    char letter;
    uint8_t booster;  // BoosterPresent; active when not 0
    int32_t range;
    int32_t stored;
    double gain;
  };
  const Case cases[] = {
      {'A', 0, 0, 0, 1.0},   {'B', 0, 0, 1, 10.0},  {'D', 0, 0, 1, 10.0},   {'B', 1, 1, 12, 0.1},
      {'D', 2, 1, 13, 0.1},  {'D', 2, 0, 1, 10.0},  {'A', 0, 12, 0, 1.0},  {'C', 1, 0, 12, 0.1},   {'C', 0, 7, 7, 1e7},
  };
  for (const Case& c : cases) {
    State_ZentoTypes.VersionLetter = c.letter;
    State_ZentoTypes.BoosterPresent = c.booster;
    State_ZentoTypes.BoosterActive = c.booster != 0;
    SetNewCurrRange_Z8Ampl(c.range);
    EXPECT_EQ(State_ZentoTypes.Z7.CurrentRange, c.stored) << c.letter << " " << c.range;
    EXPECT_DOUBLE_EQ(State_ZentoTypes.CurrentGain, c.gain) << c.letter << " " << c.range;
    EXPECT_DOUBLE_EQ(IO_Digitizer.adChannels[1].factor, 1.0 / c.gain);
  }
}

TEST_F(Z8Ampl, TheSeventhLetterOfTheSerialNumberNamesTheModel) {
  const std::pair<char, const char*> names[] = {
      {'A', "Zento91"}, {'B', "Zento99"}, {'C', "Zento81"}, {'D', "Zento89"}, {'E', "Zento80"}, {0, "Zento80"}};
  for (const auto& [letter, name] : names) {
    char text[32];
    LetterToName_Z8Ampl(letter, text);
    EXPECT_STREQ(text, name);
  }
  for (char letter : {'A', 'C', 'E'}) {
    State_ZentoTypes.VersionLetter = letter;
    EXPECT_FALSE(GetBoosterRange_Z8Ampl());
  }
  State_ZentoTypes.VersionLetter = 'D';
  EXPECT_TRUE(GetBoosterRange_Z8Ampl());
}

TEST_F(Z8Ampl, WithoutAPortTheSettersSetTheStateThemselves) {
  State_ZentoTypes.VersionLetter = 'A';
  EXPECT_TRUE(SetCellMode_Z8Ampl(2));
  EXPECT_EQ(State_ZentoTypes.CellMode, 2);
  EXPECT_TRUE(SetCurrentRange_Z8Ampl(6));
  EXPECT_EQ(State_ZentoTypes.Z7.CurrentRange, 6);
  EXPECT_TRUE(SetCurrBandwidth_Z8Ampl(500.0));
  EXPECT_DOUBLE_EQ(State_ZentoTypes.Z7.CurrFilterFrequency, 1000.0);
  EXPECT_EQ(CommandsWaiting_Z8Ampl[0], 0);
}

TEST_F(Z8Ampl, WithTheDebugSwitchThePassesShowWhatTheyReadAndSentAndAMismatch) {
  AddInstrument();
  StartWithPort();
  {
    Restore debug(DebugOn_PotBase, true);
    SetFault_SimZento80(zento, SimZento80Fault::OutOfOrder);
    ASSERT_TRUE(SetCurrentRange_Z8Ampl(3));
    ProcessCommunication_Z8Ampl(false);
  }
  EXPECT_EQ(Said("send: \"P4\rK\r\"."), 1) << AllLines();
  EXPECT_EQ(Said("read: \"K4\rP4\r\"."), 1) << AllLines();
  EXPECT_TRUE(Noted("received command \"K\" is not the expected \"P\".")) << AllLines();
  EXPECT_TRUE(Noted("send: \"\".")) << AllLines();
}

TEST_F(Z8Ampl, AnInterfaceThatDoesNotOpenIsAskedAboutAndHeadlessRetriedOnce) {
  AddInstrument();
  Assign_Strings(PotState_PotBase.SerialPortName, "Zento80");
  Settings_Setup.ADBoard = 1;  // a Brio-3, and no board present
  auto failures = [] {
    int32_t n = 0;
    for (const std::string& l : Lines()) n += l.rfind("Initialization failed: ", 0) == 0;
    return n;
  };
  const double before = Now_SysClock();
  EXPECT_TRUE(InitAndCheckForLife_Z8Ampl(true));
  EXPECT_EQ(failures(), 2) << AllLines();
  EXPECT_GE(Now_SysClock() - before, 2.0);  // the pause before the retry
  // The instrument itself answered: only the interface's question was retried.
  EXPECT_EQ(std::count(Lines().begin(), Lines().end(), "Answered \"Retry\" (nobody to answer)."), 1);
  EXPECT_TRUE(Noted("Zento99 Serial Number: 123456B")) << AllLines();
  Shutdown_Z8Ampl();
  Lines().clear();
  PushButton_UiResponder(2);  // "Cancel"
  EXPECT_FALSE(InitAndCheckForLife_Z8Ampl(false));
  EXPECT_EQ(Asked_UiResponder().back().buttons, (Strings{"Cancel", "Continue", "Retry"}));
  EXPECT_EQ(Asked_UiResponder().back().message.rfind("Initialization failed: ", 0), 0u);
}

TEST_F(Z8Ampl, TheVersionMarkerNamesTheModelOfAnInstrumentThatGaveNoNumber) {
  WriteFileText(folder / "Zento80Version.On", "654321A0123\n");
  // No port at all: the start goes on without the instrument (headless).
  EXPECT_TRUE(InitAndCheckForLife_Z8Ampl(true));
  EXPECT_STREQ(PotState_PotBase.SerialNumber, "654321A");  // cut to seven
  EXPECT_EQ(State_ZentoTypes.VersionLetter, 'A');
  EXPECT_STREQ(State_StimBase.AmplifierName, "Zento91");
  EXPECT_TRUE(Noted("Zento91 Serial Number: 654321A")) << AllLines();
}

TEST_F(Z8Ampl, AResetSendsTheStateAgainWithoutAskingForTheSerialNumber) {
  AddInstrument();
  StartWithPort();
  Reset_Z8Ampl();
  const Strings received = Received();
  EXPECT_EQ(received, (Strings{"R0", "M", "O7", "J", "S0", "T", "Q3", "L", "U0", "V"}));
  EXPECT_EQ(LastGetCommand_Z8Ampl[0], 0);
}
