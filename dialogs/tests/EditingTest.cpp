#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dialogs/tests/InputScene.h"

// Typing into item texts: a click on a number field or a text field opens
// the line in place, keys edit it, and the ending key decides what reaches
// the bound variable.

namespace {

constexpr int32_t kVolts = 1;   // LONGREAL, engineering, unit V, -1..1
constexpr int32_t kCount = 2;   // int16, integer format, 0..1000
constexpr int32_t kName = 3;    // edittext
constexpr int32_t kSecret = 4;  // password edittext
constexpr int32_t kFlag = 5;    // BOOLEAN as text
constexpr int32_t kLast = 5;

constexpr uint8_t kKeypadEnterKey = 76;
constexpr uint8_t kF1Key = 122;  // a function key ends the line without accepting it

double volts = 0.0;
int16_t count = 0;
bool flag = false;
char name[16] = {};
char secret[16] = {};
int32_t actions = 0;

void Action() { ++actions; }

void Fill() {
  DialogRecord* d = InputScene::Current;
  FillTextField_ModDialogUt(d, kVolts, Drag_ItemKind, Str("Volts"), true, Str(""), 10, 30, 100, 16);
  FillTextField_ModDialogUt(d, kCount, Drag_ItemKind, Str("Count"), true, Str(""), 10, 60, 100, 16);
  FillTextField_ModDialogUt(d, kName, EditText_ItemKind, Str("Name"), true, Str(""), 10, 90, 100, 16);
  FillTextField_ModDialogUt(d, kSecret, EditText_ItemKind, Str("Secret"), true, Str(""), 10, 120, 100, 16);
  FillTextField_ModDialogUt(d, kFlag, Drag_ItemKind, Str("Flag"), true, Str(""), 10, 150, 100, 16);
}

struct EditingTest : ::testing::Test {
  InputScene scene;

  void SetUp() override {
    volts = 0.5;
    count = 10;
    flag = false;
    std::strcpy(name, "old");
    std::strcpy(secret, "");
    actions = 0;
    ASSERT_TRUE(scene.Open("Editing", kLast, 200, 180, Fill));
    DialogRecord* d = &scene.dialog;
    FillDragField_ModDialogUt(d, kVolts, Str("V"), 3, LongRealValue, 10, 7, 0.001, -1.0, 1.0, 1.0, false, 0);
    FillProcField_ModDialogUt(d, kVolts, &volts, Action, NoProc_ModDialogUt);
    FillDragField_ModDialogUt(d, kCount, Str(""), 0, Int16Value, 6, 0, 1.0, 0.0, 1000.0, 1.0, false, 0);
    FillProcField_ModDialogUt(d, kCount, &count, Action, NoProc_ModDialogUt);
    FillEdittextField_ModDialogUt(d, kName, name, 12);
    FillProcField_ModDialogUt(d, kName, name, Action, NoProc_ModDialogUt);
    FillEdittextField_ModDialogUt(d, kSecret, secret, 8);
    FillProcField_ModDialogUt(d, kSecret, secret, Action, NoProc_ModDialogUt);
    FillDragField_ModDialogUt(d, kFlag, Str(""), 0, BooleanValue, 6, 5, 1.0, 0.0, 1.0, 1.0, false, 0);
    FillProcField_ModDialogUt(d, kFlag, &flag, Action, NoProc_ModDialogUt);
    scene.Item(kSecret).isPassword = true;
    for (int32_t item : {kVolts, kCount, kFlag}) scene.Item(item).clickEdits = true;
    Update_ModDialog(d);
    scene.Run();
    actions = 0;
  }
};

}  // namespace

TEST_F(EditingTest, TypedNumbersAreReadScaledAndClampedAndNonNumbersRefused) {
  struct Case {
    const char* typed;
    uint8_t endKey;
    char endChar;
    double expected;
    bool converted;
    int32_t actionsRun;
  };
  const Case cases[] = {
      {"0.25", KeyReturn_UiEvents, '\r', 0.25, true, 1},
      {"12mV", KeyReturn_UiEvents, '\r', 0.012, true, 1},  // cut at the unit, magnitude letter read
      {"-5", KeyReturn_UiEvents, '\r', -1.0, true, 1},     // clamped without a message
      {"off", KeyReturn_UiEvents, '\r', 0.0, true, 1},
      {"0.125", kKeypadEnterKey, 3, 0.125, true, 1},
      {"INF", KeyReturn_UiEvents, '\r', 0.5, false, 1},    // no way around the limits
      {"NAN", KeyReturn_UiEvents, '\r', 0.5, false, 1},
      {"-inf", KeyReturn_UiEvents, '\r', 0.5, false, 1},
      {"abc", KeyReturn_UiEvents, '\r', 0.5, false, 1},
      {"0.75", kF1Key, 0x10, 0.5, false, 0},               // abandoned: nothing stored, no action
  };
  for (const Case& c : cases) {
    volts = 0.5;
    actions = 0;
    ConversionOK_ModDialogTools = true;
    scene.Click(kVolts);
    scene.Type(c.typed);
    scene.Key(c.endKey, c.endChar);
    scene.Run();
    EXPECT_DOUBLE_EQ(volts, c.expected) << c.typed;
    if (c.actionsRun > 0) {
      EXPECT_EQ(ConversionOK_ModDialogTools, c.converted) << c.typed;
    }
    EXPECT_EQ(actions, c.actionsRun) << c.typed;
  }
}

TEST_F(EditingTest, IntegerItemsRoundAndClamp) {
  struct Case {
    const char* typed;
    int16_t expected;
  };
  const Case cases[] = {{"5000", 1000}, {"2k", 1000}, {"-3", 0}, {"742", 742}};
  for (const Case& c : cases) {
    count = 10;
    scene.Click(kCount);
    scene.Type(c.typed);
    scene.Key(KeyReturn_UiEvents, '\r');
    scene.Run();
    EXPECT_EQ(count, c.expected) << c.typed;
  }
}

TEST_F(EditingTest, AcceptingTheShownTextStoresNothing) {
  volts = 0.5;
  ConvertToString_ModDialogTools(kVolts);
  scene.Click(kVolts);
  scene.Key(KeyReturn_UiEvents, '\r');
  scene.Run();
  EXPECT_DOUBLE_EQ(volts, 0.5);
  EXPECT_FALSE(ConversionOK_ModDialogTools);
  EXPECT_EQ(actions, 1) << "the edit was accepted all the same";
}

TEST_F(EditingTest, TabStoresAndMovesToTheNextTextItem) {
  scene.Click(kVolts);
  scene.Type("0.375");
  scene.Key(KeyTab_UiEvents, '\t');
  scene.Type("77");
  scene.Key(KeyReturn_UiEvents, '\r');
  scene.Run();
  EXPECT_DOUBLE_EQ(volts, 0.375);
  EXPECT_EQ(count, 77) << "the Tab went on to the next text item";
}

TEST_F(EditingTest, AClickOutsideTheLineAcceptsIt) {
  scene.Click(kVolts);
  scene.Type("0.625");
  const GfxRect pressed = scene.Item(kVolts).frame;
  const GfxPoint at = scene.Global(pressed.left + 4, pressed.top + 8);
  const GfxPoint elsewhere = scene.Global(150, 170);
  InputScene::WhileEditing.push_back([at, elsewhere] {
    PostMouseUp_UiEvents(at.h, at.v, 0);
    PostMouseMove_UiEvents(elsewhere.h, elsewhere.v, 0);
    PostClick_UiEvents(elsewhere.h, elsewhere.v, 0);
  });
  scene.Run();
  EXPECT_DOUBLE_EQ(volts, 0.625);
  EXPECT_TRUE(ConversionOK_ModDialogTools);
  EXPECT_EQ(actions, 1);
}

TEST_F(EditingTest, BooleanTextsByFirstLetter) {
  struct Case {
    const char* typed;
    bool before;
    bool expected;
    bool converted;
  };
  const Case cases[] = {
      {"high", false, true, true}, {"true", false, true, true}, {"Low", true, false, true},
      {"f", true, false, true},    {"maybe", true, true, false},
  };
  for (const Case& c : cases) {
    flag = c.before;
    scene.Click(kFlag);
    scene.Type(c.typed);
    scene.Key(KeyReturn_UiEvents, '\r');
    scene.Run();
    EXPECT_EQ(flag, c.expected) << c.typed;
    EXPECT_EQ(ConversionOK_ModDialogTools, c.converted) << c.typed;
  }
}

TEST_F(EditingTest, TextItemsTakeTheTextAsItIs) {
  scene.Click(kName);
  scene.Type("Hello 1");
  scene.Key(KeyReturn_UiEvents, '\r');
  scene.Run();
  EXPECT_STREQ(name, "Hello 1");
  EXPECT_FALSE(ConversionOK_ModDialogTools) << "no number was converted";
  EXPECT_EQ(actions, 1);

  scene.Click(kName);
  scene.Type("discarded");
  scene.Key(kF1Key, 0x10);
  scene.Run();
  EXPECT_STREQ(name, "Hello 1");
}

TEST_F(EditingTest, PasswordsLiveInTheBoundArrayAndShowStars) {
  scene.Click(kSecret);
  scene.Type("abc");
  scene.Key(KeyDelete_UiEvents, 8);  // backspace removes the last real character
  scene.Type("d");
  scene.Key(KeyReturn_UiEvents, '\r');
  scene.Run();
  EXPECT_STREQ(secret, "abd");
  EXPECT_STREQ(InputBuffer_LineEditor, "***") << "the line shows stars only";

  scene.Click(kSecret);  // a new edit starts empty
  scene.Type("xy");
  scene.Key(KeyEscape_UiEvents, 27);  // Esc empties the field and ends nothing
  scene.Type("z");
  scene.Key(KeyReturn_UiEvents, '\r');
  scene.Run();
  EXPECT_STREQ(secret, "z");

  scene.Click(kSecret);
  scene.Type("0123456789AB");  // longer than the field
  scene.Key(KeyReturn_UiEvents, '\r');
  scene.Run();
  EXPECT_STREQ(secret, "0123456") << "refused character by character beyond the field";
}

namespace {

// The loop's passes until the queue is idle, with the windows in the order
// the test made.
void Settle() {
  InputScene::Stop = false;
  for (int pass = 0; pass < 1000 && !InputScene::Stop; ++pass) DoPoll_ModDialogLoop(true);
  EXPECT_TRUE(InputScene::Stop) << "the loop never became idle";
}

}  // namespace

// A click into a field of a window behind another brings the window to the
// front and opens the field too: what is typed next lands in it.
TEST_F(EditingTest, TheClickThatBringsTheWindowForwardOpensTheFieldUnderIt) {
  const UiWindowRef cover = NewCWindow_UiWindows(GfxRect{100, 400, 300, 700}, "Cover", true,
                                                 DocumentProc_UiWindows, InFront_UiWindows, false, nullptr);
  ASSERT_NE(cover, 0);
  // Another program's window as far as the dialogs know: the test draws it.
  BeginUpdate_UiWindows(cover);
  EndUpdate_UiWindows(cover);
  Settle();
  ASSERT_EQ(FrontWindow_UiWindows(), cover);
  scene.Click(kName);
  scene.Type("Marker 7");
  scene.Key(KeyReturn_UiEvents, '\r');
  Settle();
  EXPECT_EQ(FrontWindow_UiWindows(), scene.dialog.macWindow);
  EXPECT_STREQ(name, "Marker 7");
  EXPECT_EQ(actions, 1);
  DisposeWindow_UiWindows(cover);
}

// Ctrl+A in an open field selects its text: the number typed next replaces
// it and is taken, where the field used to close and drop it.
TEST_F(EditingTest, CtrlASelectsTheOpenFieldsTextForTheValueTypedNext) {
  volts = 0.5;
  ConvertToString_ModDialogTools(kVolts);
  scene.Click(kVolts);
  scene.Type("0.1");
  PostKey_UiEvents(0, 'a', CmdKey_UiEvents);
  scene.Type("0.25");
  scene.Key(KeyReturn_UiEvents, '\r');
  scene.Run();
  EXPECT_DOUBLE_EQ(volts, 0.25);
  EXPECT_TRUE(ConversionOK_ModDialogTools);
  EXPECT_EQ(actions, 1);
}
