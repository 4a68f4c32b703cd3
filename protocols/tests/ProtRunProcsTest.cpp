// The event executors and the macro and value events, each on what it changes.

#include "protocols/tests/ProtRunScene.h"

#include "dialogs/DialogUt.h"
#include "dialogs/ModDialogUt.h"
#include "appenv/HelpDialog.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"

namespace {

// Event type numbers for SceneEvent; some tests further down also pass types as plain numbers.
constexpr uint8_t SetPgf = 20, Value = 29, WriteValue = 33, DigFilter = 9, SetOsci = 10, Launch = 40, SetDac = 24,
                  SetOneDig = 25, IF = 14, EndIf = 34;

// Writes the four Value fields a test varies into the raw record: target at byte 192, operation at
// 194, constant at 48 and text at 64. The capture is by value, so text is kept only as a pointer
// and must outlive the run; every caller passes a literal.
SceneEvent ValueEvent(uint8_t target, uint8_t operation, double constant, const char* text = "") {
  return SceneEvent{Value, 0.0, [=](uint8_t* r) {
                      r[192] = target;
                      r[194] = operation;
                      Poke<double>(r, 48, constant);
                      PokeText(r, 64, text);
                    }};
}

// One dialog with one text item, reached by its macro address "Test_Item".
struct OneItemDialog {
  DialogRecord dialog{};
  DialogItem item{};
  // Items are counted from 1, matching lastItem = 1: slot 0 stays null and the hook reports index
  // 1.
  DialogItemPtr items[2] = {nullptr, &item};
  char text[80] = "";
  OneItemDialog() {
    dialog.lastItem = 1;
    dialog.items = items;
    item.kind = FramedText_ItemKind;
    item.valueType = StringValue;
    // By default the item reads this object's text buffer, so tests change it with strcpy; some
    // tests repoint valueAddress at an int32 they own.
    item.valueAddress = text;
    // The hook below is a captureless lambda and can reach the dialog only through this static;
    // constructing a second OneItemDialog redirects the hook to the newer one.
    current = this;
    // The hook in place before is kept so the destructor puts it back when the test's scope ends.
    saved = Hook_GetDialogItem_MacrosTools;
    Hook_GetDialogItem_MacrosTools = [](ConstStringRef address, DialogRecord*& d, int32_t& i) {
      // Any address other than Test_Item returns false, which GetItemValue_ProtMacros reports as
      // "source item not found".
      if (!Equal_Strings(address, "Test_Item")) return false;
      d = &current->dialog;
      i = 1;
      return true;
    };
  }
  ~OneItemDialog() { Hook_GetDialogItem_MacrosTools = saved; }
  // Declared after the constructor, yet initialized before the constructor body runs, so the
  // body's assignment of the saved hook replaces this nullptr default.
  bool (*saved)(ConstStringRef, DialogRecord*&, int32_t&) = nullptr;
  // inline static gives one pointer shared by all instances without a separate definition.
  static inline OneItemDialog* current = nullptr;
};

}  // namespace

// SetPgf changes one pool parameter by its operation; a result that is no
// number sets 0 (a division by a user value of 0); an index above 9 does nothing.
TEST_F(ProtRunScene, SetPgfChangesOnePoolParameter) {
  StimRootRecord root{};
  void* rootPointer = &root;
  // For this test the pool-root hook points at the local root, so SetPgf writes into root.Params
  // where the rows read them; Restore puts the hook back at scope end.
  Restore poolRoot(Hook_PgfPoolRoot_PgfBase, &rootPointer);
  // User values at indices 4 and 5 are 0 and 4; the rows that use a user value pick one by their
  // user field.
  Settings_Setup.Value[4] = 0.0;
  Settings_Setup.Value[5] = 4.0;
  struct Case {
    uint8_t index, operation, user;
    double constant, before, after;
  };
  // Row fields: parameter index, operation, user index, constant, value before, expected after.
  // The first five trace the constant operations: set to 5, 1 + 5 = 6, 1 - 5 = -4, 2 x 5 = 10, 2 /
  // 4 = 0.5; with user 5 (value 4), operation 8 takes 2 to 8.
  const Case cases[] = {
      {2, 0, 0, 5.0, 1.0, 5.0},  {2, 1, 0, 5.0, 1.0, 6.0},  {2, 2, 0, 5.0, 1.0, -4.0},
      {2, 3, 0, 5.0, 2.0, 10.0}, {2, 4, 0, 4.0, 2.0, 0.5},  {9, 8, 5, 0.0, 2.0, 8.0},
      {3, 9, 4, 0.0, 2.0, 0.0},  {3, 9, 4, 0.0, 0.0, 0.0},  // 2 / 0 and 0 / 0: no number, so 0
  };
  for (const Case& c : cases) {
    // The same root is reused, so each row sets its starting value before it runs.
    root.Params[c.index] = c.before;
    // The lambda copies the row, so each protocol's record keeps its own constant, index, user and
    // operation.
    const int32_t n = AddProtocol("Pgf", {SceneEvent{SetPgf, 0.0, [c](uint8_t* r) {
                                                      Poke<double>(r, 48, c.constant);
                                                      r[192] = c.index;
                                                      r[193] = c.user;
                                                      r[194] = c.operation;
                                                    }}});
    Start(n);
    RunToEnd();
    // Exact comparison holds because every expected result is exact in binary.
    EXPECT_EQ(root.Params[c.index], c.after) << int(c.index) << " op " << int(c.operation);
  }
  // Index 10 lies past the parameters SetPgf accepts; Params[0] gets a marker so a write landing
  // there would show, and the constant stays 0.
  root.Params[0] = 7.0;
  const int32_t n = AddProtocol("Beyond", {SceneEvent{SetPgf, 0.0, [](uint8_t* r) { r[192] = 10; }}});
  Start(n);
  RunToEnd();
  EXPECT_EQ(root.Params[0], 7.0);
}

// The Value event's operations on a user value; an invalid target stops the protocol.
TEST_F(ProtRunScene, ValueEventOperations) {
  struct Case {
    std::vector<SceneEvent> events;
    double expected;
  };
  // Value-2 holds 3 for the row that multiplies Value-1 by Value-2: 2 x 3 = 6.
  Settings_Setup.Value[1] = 3.0;
  // Every row targets Value-1 (target 3) and runs its events in order. The third row shows the
  // remainder keeping the dividend's sign: -7 MOD 3 = -1. The fourth chains 2, 3 and 4 to reach
  // 20.
  const Case cases[] = {
      {{ValueEvent(3, 0, 2.5), ValueEvent(3, 3, 2.0)}, 1.0},  // 2.5 rounds to 3; 3 MOD 2 = 1
      {{ValueEvent(3, 0, 7.0), ValueEvent(3, 3, 0.5)}, 0.0},  // MOD with c < 1 sets 0
      {{ValueEvent(3, 0, -7.0), ValueEvent(3, 3, 3.0)}, -1.0},
      {{ValueEvent(3, 0, 2.0), ValueEvent(3, 1, 3.0), ValueEvent(3, 2, 4.0)}, 20.0},
      {{ValueEvent(3, 0, 2.0), SceneEvent{Value, 0.0, [](uint8_t* r) {
                                             r[192] = 3;
                                             r[193] = 1;  // Value-2
                                             r[194] = 18;  // x Value-2
                                           }}},
       6.0},
      {{ValueEvent(3, 25, 0.0, "2*(1+2)")}, 6.0},
      {{ValueEvent(3, 0, 9.0), ValueEvent(3, 25, 0.0, "2*(")}, 9.0},  // a bad equation keeps the value
  };
  for (const Case& c : cases) {
    // Value-1 is reset before each row, so no row sees another's result.
    Settings_Setup.Value[0] = 0.0;
    const int32_t n = AddProtocol("Value", c.events);
    Start(n);
    RunToEnd();
    // &c - cases prints the row number when a row fails.
    EXPECT_EQ(Settings_Setup.Value[0], c.expected) << &c - cases;
  }
  // Target 0 writes the first user parameter, and both its value and its stored value take the
  // constant.
  Settings_Setup.UserParam1.value = 0.0;
  const int32_t user = AddProtocol("User", {ValueEvent(0, 0, 4.5)});
  Start(user);
  RunToEnd();
  EXPECT_EQ(Settings_Setup.UserParam1.value, 4.5);
  EXPECT_EQ(Settings_Setup.UserParam1.storedValue, 4.5);

  // Target 2 is refused: the event fails with the alert checked below, and the protocol stops
  // before "after".
  const int32_t bad = AddProtocol("Bad", {ValueEvent(2, 0, 1.0), Command("after")});
  Start(bad);
  RunToEnd();
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(std::find(alerts.begin(), alerts.end(), "Failed - SET Value: illegal target index.") != alerts.end());
}

// A choice input shows the question with its three buttons and stores the
// button's number; a number input asks under the value's name.
TEST_F(ProtRunScene, ValueEventInputs) {
  // Named so the number prompt can be checked for "Enter Gain:".
  std::strcpy(Settings_Setup.ValueName[0], "Gain");
  PushButton_UiResponder(4);  // the third button
  // The text's fields are the default button's number (2, so "Two"), the question, then the three
  // button titles; the choice stores the pressed button's number, 3.
  const int32_t choice = AddProtocol("Choice", {ValueEvent(3, 26, 0.0, "2|Which?|One|Two|Three")});
  Start(choice);
  RunToEnd();
  EXPECT_EQ(Settings_Setup.Value[0], 3.0);
  ASSERT_FALSE(Asked_UiResponder().empty());
  const AskedQuestion& asked = Asked_UiResponder().back();
  EXPECT_EQ(asked.message, "Which?");
  EXPECT_EQ(asked.buttons, (std::vector<std::string>{"One", "Two", "Three"}));
  EXPECT_EQ(asked.defaultButton, "Two");

  // Answer for the next text prompt; with an empty text, operation 26 asks for a number under the
  // value's name.
  PushText_UiResponder("12.5");
  const int32_t number = AddProtocol("Number", {ValueEvent(3, 26, 0.0, "")});
  Start(number);
  RunToEnd();
  EXPECT_EQ(Settings_Setup.Value[0], 12.5);
  EXPECT_NE(Asked_UiResponder().back().message.find("Enter Gain:"), std::string::npos);
}

// Times of day: every digit position must hold a digit.
TEST(ProtMacros, TimeToValue) {
  struct Case {
    const char* text;
    int32_t position;
    bool ok;
    double value;
  };
  // Rows hold text, start position, expected success and expected seconds. 12:30:05.25 gives 12 x
  // 3600 + 30 x 60 + 5.25 = 45005.25. A trailing dot with no digits is accepted; a blank or letter
  // in a digit position, a one-digit seconds field or another separator is not.
  const Case cases[] = {
      {"01:00:00", 0, true, 3600.0},     {" 1:00:00", 0, false, 0.0},     {"12:30:05.25", 0, true, 45005.25},
      {"at 00:01:30", 3, true, 90.0},    {"1a:00:00", 0, false, 0.0},     {"01:00:0", 0, false, 0.0},
      {"01-00-00", 0, false, 0.0},       {"00:00:01.", 0, true, 1.0},     {"00:00:01.999", 0, true, 1.999},
  };
  for (const Case& c : cases) {
    // Starts at -1 and is checked only on success, so nothing is assumed about the output after a
    // failure.
    double value = -1.0;
    EXPECT_EQ(TimeToValue_ProtMacros(ConstStringRef(c.text, int32_t(std::strlen(c.text))), c.position, value), c.ok)
        << c.text;
    if (c.ok) {
      EXPECT_NEAR(value, c.value, 1e-9) << c.text;
    }
  }
}

// Items are read by their macro address; the series comment expands its
// first "[ICON" reference only.
TEST_F(ProtRunScene, ItemsAndTheSeriesComment) {
  // Lives for the whole test; its hook makes "Test_Item" resolve to its one text item.
  OneItemDialog one;
  // Read as a time of day: 12 x 3600 + 30 = 43230 seconds.
  std::strcpy(one.text, "12:00:30");
  double value = 0.0;
  bool isNumber = false;
  char text[256] = "";
  char error[128] = "";
  EXPECT_TRUE(GetItemValue_ProtMacros("Test_Item", false, true, value, isNumber, text, error));
  EXPECT_TRUE(isNumber);
  EXPECT_EQ(value, 43230.0);
  // The trailing m scales by 1e-3, so 2.5m reads as 0.0025.
  std::strcpy(one.text, "2.5m");
  EXPECT_TRUE(GetItemValue_ProtMacros("Test_Item", false, true, value, isNumber, text, error));
  EXPECT_NEAR(value, 2.5e-3, 1e-12);
  // With the third argument false, the same item comes back as its text, not parsed.
  EXPECT_TRUE(GetItemValue_ProtMacros("Test_Item", false, false, value, isNumber, text, error));
  EXPECT_FALSE(isNumber);
  EXPECT_STREQ(text, "2.5m");
  // An address the hook does not know fails and fills error with the text checked next.
  EXPECT_FALSE(GetItemValue_ProtMacros("No_Item", false, false, value, isNumber, text, error));
  EXPECT_STREQ(error, " ## Error: source item not found ## ");

  std::strcpy(one.text, "cell 7");
  char comment[256] = "";
  InterpretAndAssignComment_ProtMacros("before [ICONTest_Item] after [ICONTest_Item]", comment);
  EXPECT_STREQ(comment, "before cell 7 after [ICONTest_Item]");
  InterpretAndAssignComment_ProtMacros("plain", comment);
  EXPECT_STREQ(comment, "plain");
  // The lowercase reference is still looked up: its item is missing, so the text stays as written
  // and the not-found alert is raised.
  InterpretAndAssignComment_ProtMacros("x [icon No_Item]", comment);
  EXPECT_STREQ(comment, "x [icon No_Item]");
  EXPECT_TRUE(std::find(alerts.begin(), alerts.end(), " ## Error: source item not found ## ") != alerts.end());

  // An IF on the item compares its number.
  std::strcpy(one.text, "5");
  // The item now reads an int32 through valueAddress; number stays in scope until the run ends.
  one.item.valueType = Int32Value;
  int32_t number = 5;
  one.item.valueAddress = &number;
  // The item's address goes in the IF's text at byte 64 and the constant 5 at 48; "equal" runs
  // only when the item's value 5 matches.
  const int32_t n = AddProtocol("Icon", {SceneEvent{IF, 0.0, [](uint8_t* r) {
                                                       PokeText(r, 64, "Test_Item");
                                                       r[146] = 4;
                                                       r[147] = 6;
                                                       r[148] = 5;
                                                       Poke<double>(r, 48, 5.0);
                                                     }},
                                          Command("equal"), SceneEvent{EndIf}});
  Start(n);
  RunToEnd();
  EXPECT_EQ(Texts(), std::vector<std::string>{"equal"});
}

// The copy of a Value into an item is played as a macro line; a text item
// takes only a plain copy.
TEST_F(ProtRunScene, ValueCopiedIntoAnItem) {
  OneItemDialog one;
  int32_t number = 3;
  one.item.kind = FramedNumber_ItemKind;
  one.item.valueType = Int32Value;
  one.item.valueAddress = &number;
  // Each copy event sets Value-1 from 2.4 and copies it into Test_Item with the given copy mode at
  // byte 195; the address goes at 128.
  auto copy = [](uint8_t mode) {
    return SceneEvent{Value, 0.0, [mode](uint8_t* r) {
                        r[192] = 3;
                        r[194] = 0;
                        Poke<double>(r, 48, 2.4);
                        PokeText(r, 128, "Test_Item");
                        r[195] = mode;
                      }};
  };
  // With mode 2 and the item at 3, the result 5 is played as the macro line "Test_Item 5" and
  // logged under SET Value.
  const int32_t add = AddProtocol("Add", {copy(2)});
  Start(add);
  RunToEnd();
  EXPECT_EQ(Texts(), std::vector<std::string>{"Test_Item 5"});
  EXPECT_TRUE(HasLine("       SET Value: Test_Item 5"));

  ran.clear();
  // As a string item it accepts only a plain copy, so mode 2 fails the event and "after" never
  // runs.
  one.item.valueType = StringValue;
  one.item.valueAddress = one.text;
  const int32_t text = AddProtocol("Text", {copy(2), Command("after")});
  Start(text);
  RunToEnd();
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(std::find(alerts.begin(), alerts.end(),
                        " ## Error: only \"copy to\" this item allowed (string type) ## ") != alerts.end());
}

// WriteValue's label "&" + digit picks the batch connection when this
// program sends and polls; a connection outside 0..3 becomes 0.
TEST_F(ProtRunScene, WriteValueToTheBatchLinkAndTheNotebook) {
  // static so the captureless hook can append to it; cleared first, since it persists from one
  // test to the next.
  static std::vector<std::pair<std::string, int32_t>> sent;
  sent.clear();
  // BatchCommKind 1, with the sender and polling hooks returning true, gives the state in which
  // the label's & digit picks a connection.
  Settings_Setup.BatchCommKind = 1;
  Restore sender(Hook_GetSender_BatchComm, +[] { return true; });
  Restore polling(Hook_GetPolling_BatchComm, +[] { return true; });
  Restore out(Hook_WriteToOutFile_StelCommIO);
  // Collects each sent text with its connection.
  Hook_WriteToOutFile_StelCommIO = [](ConstStringRef text, bool, int32_t connection) {
    sent.push_back({std::string(text.Chars, size_t(Length_Strings(text))), connection});
  };
  auto write = [](const char* label) {
    return SceneEvent{WriteValue, 0.0, [label](uint8_t* r) {
                        PokeText(r, 112, label);
                        r[177] = 1;
                        r[178] = 1;
                        r[179] = 1;
                      }};
  };
  // The digit minus one gives the connection: &3 sends "word" on 2; &9 gives 8, outside 0..3, so
  // "other" goes on 0. The prefix and space are dropped from the sent text, which also reaches the
  // notebook.
  const int32_t n = AddProtocol("Write", {write("&3 word"), write("&9 other")});
  Start(n);
  RunToEnd();
  EXPECT_EQ(sent, (std::vector<std::pair<std::string, int32_t>>{{"word", 2}, {"other", 0}}));
  EXPECT_TRUE(HasLine("word"));
  // Reset by hand, since this setting has no Restore.
  Settings_Setup.BatchCommKind = 0;
}

// DigFilter changes only the shown traces' bandwidths; SetOsci turning the
// sweeps' overlay off also turns the series' overlay off.
TEST_F(ProtRunScene, DisplaySettingsEvents) {
  // Sixteen traces are shown and every bandwidth starts at 1, so entries the filter leaves alone
  // still read 1.
  Settings_Setup.ShownTraces = 16;
  for (double& b : Settings_Setup.DigBandwidth) b = 1.0;
  Settings_Setup.OverlaySweeps = true;
  Settings_Setup.OverlayAll = true;
  Settings_Setup.ShowLeak = false;
  // The filter record gives channel c the frequency 100 + c at byte 48 + 4c and sets its flag at
  // 192 + c, for 36 channels.
  const int32_t n = AddProtocol("Display", {SceneEvent{DigFilter, 0.0,
                                                       [](uint8_t* r) {
                                                         for (int32_t c = 0; c < 36; ++c) {
                                                           Poke<float>(r, 48 + 4 * c, float(100 + c));
                                                           r[192 + c] = 1;
                                                         }
                                                       }},
                                            SceneEvent{SetOsci, 0.0, [](uint8_t* r) {
                                                         r[56] = 2;
                                                         r[60] = 1;
                                                       }}});
  Start(n);
  RunToEnd();
  // Channel c lands at DigBandwidth[c + 1]: channel 0's 100 at index 1, channel 15's 115 at 16;
  // index 17 keeps 1, as only 16 traces are shown.
  EXPECT_EQ(Settings_Setup.DigBandwidth[1], 100.0);
  EXPECT_EQ(Settings_Setup.DigBandwidth[16], 115.0);
  EXPECT_EQ(Settings_Setup.DigBandwidth[17], 1.0);
  // OverlayAll turns off together with OverlaySweeps, and ShowLeak turns on from the SetOsci
  // record.
  EXPECT_FALSE(Settings_Setup.OverlaySweeps);
  EXPECT_FALSE(Settings_Setup.OverlayAll);
  EXPECT_TRUE(Settings_Setup.ShowLeak);
}

// Indices read from a line are bounded: a SetDAC channel beyond the
// converters fails the event; a digital bit beyond the word sets nothing.
TEST_F(ProtRunScene, OutputIndicesAreBounded) {
  static std::vector<int32_t> bits;
  bits.clear();
  Restore digHook(Hook_SetDig_IOControls);
  // Records every bit the event passes on.
  Hook_SetDig_IOControls = [](int32_t bit, bool) { bits.push_back(bit); };
  // Bit 200 is past the digital word: it sets nothing, yet the protocol goes on; the second
  // event's bit 3 is the only one recorded.
  const int32_t dig = AddProtocol("Dig", {SceneEvent{SetOneDig, 0.0, [](uint8_t* r) { r[50] = 200; }},
                                          SceneEvent{SetOneDig, 0.0, [](uint8_t* r) {
                                                       r[50] = 3;
                                                       r[51] = 1;
                                                     }},
                                          Command("dig")});
  Start(dig);
  RunToEnd();
  EXPECT_EQ(bits, std::vector<int32_t>{3});
  EXPECT_EQ(Texts(), std::vector<std::string>{"dig"});

  ran.clear();
  // Channel 250 is past the converters, so the event fails and "dac" never runs.
  const int32_t dac = AddProtocol("Dac", {SceneEvent{SetDac, 0.0, [](uint8_t* r) { r[192] = 250; }}, Command("dac")});
  Start(dac);
  RunToEnd();
  EXPECT_TRUE(ran.empty());
}

// A Launch of a program that cannot start fails with its alert line.
TEST_F(ProtRunScene, LaunchFailure) {
  const int32_t n = AddProtocol("Launch", {SceneEvent{Launch, 0.0, [](uint8_t* r) {
                                                        // A path expected not to exist, so the launch fails
                                                        // and the protocol stops before "after".
                                                        PokeText(r, 48, "/nonexistent/quorix-no-such-program");
                                                      }},
                                           Command("after")});
  Start(n);
  RunToEnd();
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(std::find(alerts.begin(), alerts.end(), "Lauch failed: \"/nonexistent/quorix-no-such-program\"") !=
              alerts.end());
}

// File operations inside a series are refused.
TEST_F(ProtRunScene, FileEventsInsideASeries) {
  struct Case {
    int32_t at;
    const char* alert;
  };
  const Case cases[] = {{133, "Cannot close the file within a Series... "},
                        {132, "Cannot create a new file within a Series... "}};
  for (const Case& c : cases) {
    // A zeroed 304-byte record with only the flag byte at c.at set, passed with true as a file
    // event inside a series.
    std::vector<uint8_t> record(304, 0);
    record[c.at] = 1;
    // The executor returns false, and its alert is the newest one.
    EXPECT_FALSE(FileOpEvent_ProtRunProcs(reinterpret_cast<ProtocolEventRecord*>(record.data()), true));
    EXPECT_EQ(alerts.back(), c.alert);
  }
}

// The IF sources of texts: batch link and serial port contain or not.
TEST_F(ProtRunScene, IfOnReceivedTexts) {
  // static so the captureless hooks read the current row's input.
  static const char* input = "";
  Restore batch(Hook_LastInput_StelCommIO);
  Restore serial(Hook_LastInput_SerialDialog);
  Hook_LastInput_StelCommIO = [](StringRef text) { Assign_Strings(text, ConstStringRef(input, int32_t(std::strlen(input)))); };
  // Batch link and serial port return the same last input.
  Hook_LastInput_SerialDialog = Hook_LastInput_StelCommIO;
  Settings_Setup.SerialWrite = true;
  struct Case {
    uint8_t kind;
    const char* input;
    const char* text;
    uint8_t notContains;
    bool truth;
  };
  // Rows hold source kind, received input, text, the not-contains flag and expected truth. "ready"
  // does not match "Ready", so matching keeps case; an empty text is false on an empty input but
  // true on "x"; kind 14 on an empty input with the flag set is true.
  const Case cases[] = {{13, "STATUS ready", "ready", 0, true},  {13, "STATUS ready", "Ready", 0, false},
                        {13, "STATUS ready", "busy", 1, true},   {13, "", "", 0, false},
                        {13, "x", "", 0, true},                  {14, "OK", "OK", 0, true},
                        {14, "", "", 1, true}};
  for (const Case& c : cases) {
    ran.clear();
    input = c.input;
    // The lambda copies the row, so each record keeps its own kind, flag and text.
    const int32_t n = AddProtocol("Text", {SceneEvent{IF, 0.0, [c](uint8_t* r) {
                                                        r[147] = c.kind;
                                                        r[146] = c.notContains;
                                                        PokeText(r, 64, c.text);
                                                      }},
                                           Command("yes"), SceneEvent{EndIf}});
    Start(n);
    RunToEnd();
    EXPECT_EQ(!ran.empty(), c.truth) << int(c.kind) << " '" << c.input << "' '" << c.text << "'";
  }
  // The "OK" row and the empty-input row log these lines.
  EXPECT_TRUE(HasLine("Serial-Event: \"OK\" contains \"OK\"."));
  EXPECT_TRUE(HasLine("Serial-Event: empty."));
  // Reset by hand, since SerialWrite has no Restore.
  Settings_Setup.SerialWrite = false;
}

// The Wait event's alert edits the comment held for the next series; the
// icon kind holds the protocol until the wait is released.
TEST_F(ProtRunScene, WaitForACommentOrTheWaitSwitch) {
  // Starts as "old" so the new comment is visible.
  std::strcpy(State_StimBase.SeriesComment, "old");
  // Answer for the comment prompt.
  PushText_UiResponder("cell 3, after wash");
  // The first Wait asks for the comment; the second holds the protocol until the wait is released.
  const int32_t n = AddProtocol("Comment", {SceneEvent{32, 0.0, [](uint8_t* r) { r[136] = 4; }},
                                            SceneEvent{32, 0.0, [](uint8_t* r) { r[136] = 2; }}, Command("after")});
  Start(n);
  // One hundred 0.01 s ticks, a second of clock: enough to pass the first Wait and sit at the
  // second.
  for (int32_t i = 0; i < 100; ++i) {
    NextProtocol_ProtRun();
    Advance_SysClock(0.01);
  }
  EXPECT_STREQ(State_StimBase.SeriesComment, "cell 3, after wash");
  ASSERT_FALSE(Asked_UiResponder().empty());
  EXPECT_NE(Asked_UiResponder().back().message.find("New Comment:"), std::string::npos);
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(State_StimBase.ControlStatus, StatusWait_StimBase);
  // Releasing the wait lets the protocol end with "after".
  SetWait_ControlDialog(false);
  RunToEnd();
  EXPECT_EQ(Texts(), std::vector<std::string>{"after"});
}

// SetOsci's trace set shows exactly its traces and names the first shown;
// SweepLabel holds the label for the next sweep; Solutions set the entries
// and a marker that cannot be added fails the event with its text.
TEST_F(ProtRunScene, TraceSetLabelsAndSolutions) {
  // Bit 0 of every draw kind starts set, so the trace set must clear the traces it leaves out.
  for (uint16_t& kind : Settings_Setup.DrawKind) kind = 1;
  Settings_Setup.ShowSol = 2;
  const int32_t n = AddProtocol(
      "Misc", {SceneEvent{10, 0.0, [](uint8_t* r) {
                            Poke<uint16_t>(r, 48, uint16_t(0x000C));  // traces 3 and 4
                            Poke<uint16_t>(r, 50, uint16_t(0x0001));  // trace 17
                            r[52] = 1;
                          }},
               SceneEvent{28, 0.0, [](uint8_t* r) { PokeText(r, 48, "after drug"); }},
               SceneEvent{27, 0.0, [](uint8_t* r) {
                            Poke<int32_t>(r, 48, 5);
                            Poke<int32_t>(r, 52, 9);
                            r[56] = 1;
                            r[57] = 1;
                            r[58] = 1;  // second amplifier
                          }},
               SceneEvent{27, 0.0, [](uint8_t* r) {
                            // The second Solutions asks for the marker "wash"; without the marker
                            // window it fails, and "never" is skipped.
                            r[59] = 1;
                            PokeText(r, 60, "wash");
                          }},
               Command("never")});
  Start(n);
  RunToEnd();
  // Bits 2 and 3 of the first word are traces 3 and 4; bit 0 of the second word is trace 17.
  // Traces 1 and 5 are cleared, and 3 is the first shown.
  EXPECT_EQ(Settings_Setup.DrawKind[1] & 1, 0);
  EXPECT_EQ(Settings_Setup.DrawKind[3] & 1, 1);
  EXPECT_EQ(Settings_Setup.DrawKind[4] & 1, 1);
  EXPECT_EQ(Settings_Setup.DrawKind[5] & 1, 0);
  EXPECT_EQ(Settings_Setup.DrawKind[17] & 1, 1);
  EXPECT_EQ(State_StimBase.FirstShownTrace, 3);
  EXPECT_STREQ(State_StimBase.SweepLabel, "after drug");
  // The first Solutions event sets internal 5 and external 9 for the second amplifier, so entry 1
  // changes while entry 0 is not set.
  EXPECT_EQ(Settings_Setup.IntSols[1], 5);
  EXPECT_EQ(Settings_Setup.ExtSols[1], 9);
  EXPECT_EQ(Settings_Setup.IntSols[0], 0);
  EXPECT_TRUE(ran.empty()) << "the failing marker stops the protocol";
  EXPECT_TRUE(std::find(alerts.begin(), alerts.end(), "No marker without the marker window.") != alerts.end());
}

// The events that hand their parameters to the part that owns the feature
// reach it with their fields; Acquire sets the run's settings it is given.
TEST_F(ProtRunScene, EventsReachTheirOwners) {
  // static so the captureless hooks can append; each call is recorded by name and fields.
  static std::vector<std::string> calls;
  calls.clear();
  Restore serial(Hook_SendString_SerialDialog);
  Hook_SendString_SerialDialog = [](ConstStringRef text) {
    calls.push_back("serial " + std::string(text.Chars, size_t(Length_Strings(text))));
  };
  Restore window(Hook_ListSwitch_WindowSwitch);
  Hook_ListSwitch_WindowSwitch = [](int32_t index) { calls.push_back("switch " + std::to_string(index)); };
  Restore analysis(Hook_ExecuteEvent_OnlineDialog);
  Hook_ExecuteEvent_OnlineDialog = [](ConstStringRef method, uint8_t mode, uint8_t wipe, bool apply, uint16_t g1,
                                      uint16_t g2) {
    calls.push_back("analysis " + std::string(method.Chars, size_t(Length_Strings(method))) + " " +
                    std::to_string(mode) + " " + std::to_string(wipe) + " " + std::to_string(apply) + " " +
                    std::to_string(g1) + " " + std::to_string(g2));
  };
  Restore lockIn(Hook_ExecuteLockIn_LockIn);
  Hook_ExecuteLockIn_LockIn = [](const ProtocolEventRecord*) { calls.push_back("lockin"); };
  Restore photometry(Hook_ExecuteEvent_Photometry);
  Hook_ExecuteEvent_Photometry = [](const ProtocolEventRecord*) { calls.push_back("photometry"); };
  // Starting values the Acquire event must change: MinWaitTime 0.1 and WriteEvents off.
  Settings_Setup.MinWaitTime = 0.1;
  Settings_Setup.WriteEvents = false;
  const int32_t n = AddProtocol(
      "Owners", {SceneEvent{1, 0.0, [](uint8_t* r) {
                              // Acquire carries a min wait of 0.25 and its flags; the run's
                              // settings take what it gives.
                              Poke<double>(r, 48, 0.25);
                              r[64] = 1;
                              r[68] = 1;
                              r[69] = 1;
                            }},
                 SceneEvent{23, 0.0, [](uint8_t* r) { PokeText(r, 48, "GO 5"); }},
                 SceneEvent{30, 0.0, [](uint8_t* r) { r[48] = 4; }},
                 SceneEvent{30, 0.0, [](uint8_t* r) { r[48] = 200; }},  // no such entry: nothing
                 SceneEvent{19, 0.0, [](uint8_t* r) {
                              // Analysis carries method IV and graphs 5 and 2; the hook's line
                              // shows mode 1, wipe 3, apply 1, then both graph words.
                              PokeText(r, 48, "IV");
                              Poke<uint16_t>(r, 128, uint16_t(5));
                              Poke<uint16_t>(r, 130, uint16_t(2));
                              r[132] = 1;
                              r[133] = 1;
                              r[134] = 3;
                            }},
                 SceneEvent{17}, SceneEvent{21}, SceneEvent{39}, Command("after Rastova")});
  Start(n);
  RunToEnd();
  // Calls follow event order; the switch to entry 200 adds nothing, and types 17 and 21 reach the
  // lock-in and photometry hooks.
  EXPECT_EQ(calls, (std::vector<std::string>{"serial GO 5", "switch 4", "analysis IV 1 3 1 5 2", "lockin",
                                             "photometry"}));
  EXPECT_EQ(Settings_Setup.MinWaitTime, 0.25);
  EXPECT_TRUE(Settings_Setup.WriteEvents);
  // The probe scanner's event fails in this program, so the protocol stops there.
  EXPECT_TRUE(ran.empty());
}

// A Solutions or SolChanger event naming a solution number the solution base
// lacks would leave every following sweep refused: it sets nothing and fails,
// with a line naming the protocol, and the protocol stops there. Numbers the
// base holds, and 0 (no solution), are taken.
TEST_F(ProtRunScene, ASolutionTheBaseLacksStopsTheProtocol) {
  // The solutions and their display set here are not the next case's.
  Restore settings(Settings_Setup);
  Restore holds(Hook_BaseHolds_SolFile);
  // The base holds every solution except 5 and 7.
  Hook_BaseHolds_SolFile = [](int32_t index) { return index != 5 && index != 7; };
  // static so the captureless changer hook can record each entry it switches.
  static std::vector<int32_t> switched;
  switched.clear();
  Restore changer(Hook_ExecuteEvent_SolChanger);
  // The changer's entry 3 switches to solution 7.
  Hook_ExecuteEvent_SolChanger = [](const ProtocolEventRecord* event, StringRef errorText) {
    // Entry 3 fails with the reason SolutionInBase_ProtRunProcs gives for 7, after "SolChanger: ";
    // the runner prefixes the protocol name, as the expected alerts show.
    const int32_t entry = event->P.SolChanger.Solution;
    if (entry == 3) {
      char reason[80] = "";
      EXPECT_FALSE(SolutionInBase_ProtRunProcs(7, reason));
      Assign_Strings(errorText, "SolChanger: ");
      Concat_Strings(errorText, reason);
      return false;
    }
    // Any other entry counts as switched and succeeds.
    switched.push_back(entry);
    return true;
  };
  Settings_Setup.ShowSol = 1;
  struct Case {
    const char* what;
    SceneEvent event;
    const char* alert;  // "" when the event is taken
    int32_t intSol, extSol;  // afterwards, from 1 and 1
  };
  // Rows hold name, event, expected alert, and internal and external entries afterwards. Refused
  // rows leave both at 1; "held and none" takes 0 and 2, since 0 means no solution and 2 is held.
  const Case cases[] = {
      {"external lacking", SceneEvent{27, 0.0, [](uint8_t* r) {
                                        Poke<int32_t>(r, 48, 2);
                                        Poke<int32_t>(r, 52, 5);
                                        r[56] = 1;
                                        r[57] = 1;
                                      }},
       "Error in protocol \"Sols\" - Solutions: Solution 5 not found in Solution Base.", 1, 1},
      {"internal lacking", SceneEvent{27, 0.0, [](uint8_t* r) {
                                        Poke<int32_t>(r, 48, 7);
                                        r[56] = 1;
                                        r[59] = 1;
                                        PokeText(r, 60, "never added");
                                      }},
       "Error in protocol \"Sols\" - Solutions: Solution 7 not found in Solution Base.", 1, 1},
      {"held and none", SceneEvent{27, 0.0, [](uint8_t* r) {
                                     Poke<int32_t>(r, 48, 0);
                                     Poke<int32_t>(r, 52, 2);
                                     r[56] = 1;
                                     r[57] = 1;
                                   }},
       "", 0, 2},
      {"changer lacking", SceneEvent{46, 0.0, [](uint8_t* r) { r[48] = 3; }},
       "Error in protocol \"Sols\" - SolChanger: Solution 7 not found in Solution Base.", 1, 1},
      {"changer held", SceneEvent{46, 0.0, [](uint8_t* r) { r[48] = 2; }}, "", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both entries are reset to 1 before each row, so the checks can see that a refused event
    // leaves them unchanged.
    Settings_Setup.IntSols[0] = Settings_Setup.ExtSols[0] = 1;
    ran.clear();
    alerts.clear();
    switched.clear();
    const int32_t n = AddProtocol("Sols", {c.event, Command("after")});
    Start(n);
    RunToEnd();
    // An empty alert marks a row whose event is taken.
    const bool refused = c.alert[0] != 0;
    EXPECT_EQ(Texts(), refused ? std::vector<std::string>{} : std::vector<std::string>{"after"});
    EXPECT_EQ(alerts, refused ? std::vector<std::string>{c.alert} : std::vector<std::string>{});
    EXPECT_EQ(Settings_Setup.IntSols[0], c.intSol);
    EXPECT_EQ(Settings_Setup.ExtSols[0], c.extSol);
    // Only the "changer held" row, entry 2, reaches the changer's switch.
    EXPECT_EQ(switched, std::string(c.what) == "changer held" ? std::vector<int32_t>{2} : std::vector<int32_t>{});
  }
}
