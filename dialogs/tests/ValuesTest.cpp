/*
 * Tests for the dialog tools' value formatting, value records, dialog context switching and
 * geometry, using dialogs assembled by hand rather than loaded. A TestDialog owns a record,
 * kLastItem + 1 items and the pointer vector the record's items field points at; Open gives it a
 * real window when a graphics port is needed. The fixture resets the active-event globals and
 * makes the root the current dialog before each test, and again makes the root current on
 * teardown. Tests point DialogPtr_ModDialog at their own dialogs and then call the tool routines,
 * which act on that current dialog or on a record passed in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "appenv/MacEnv.h"
#include "appenv/ModMenus.h"
#include "appenv/ModWindow.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "platform/ui/UiScreen.h"
#include "platform/ui/UiWindows.h"
#include "runtime/Buffer.h"
#include "storage/SetupProcs.h"

// Values as texts, value records, the dialog context and the geometry, on
// small hand-made dialogs: a record, an item vector and (where a port is
// needed) a real window.

namespace {

// Items run from 0 to kLastItem, so the arrays have kLastItem + 1 slots, and kLastItem + 1 is the
// first item number out of range.
constexpr int32_t kLastItem = 6;

struct TestDialog {
  DialogRecord record{};
  DialogItem items[kLastItem + 1]{};
  DialogItemPtr vector[kLastItem + 1]{};
  GraphicsWindow* window = nullptr;

  explicit TestDialog(const char* name) {
    // Copies at most size - 1 bytes into the zero-initialized field, so the name stays terminated
    // even when cut.
    std::strncpy(record.name, name, sizeof record.name - 1);
    // The id name is the plain name plus "Id". Value records carry it unless combined names are
    // switched on.
    std::snprintf(record.idName, sizeof record.idName, "%sId", name);
    // MacWindowToDialogPtr looks for this tag when mapping a window back to its record.
    std::strcpy(record.tag, "DIAL");
    record.lastItem = kLastItem;
    record.items = vector;
    // The default guard lets every item execute. One test replaces it to refuse an item.
    record.executeGuard = ReturnTRUE_ModDialogUt;
    // Every item points into the owned array and starts with scale 1, 10 characters, 7 digits,
    // centre-style justification 1 and no toggled check box (-1).
    for (int32_t i = 0; i <= kLastItem; ++i) {
      vector[i] = &items[i];
      items[i].scale = 1.0;
      items[i].maxLength = 10;
      items[i].digits = 7;
      items[i].justification = 1;
      items[i].backColor = White_Graphics;
      items[i].specific.check.lastToggled = -1;
    }
    items[0].frame = GfxRect{0, 0, 100, 200};
  }
  ~TestDialog() { Close(); }

  // ASSERT_NE returns only from this function on failure, leaving the record closed with no
  // window.
  void Open() {
    WindowParameters params = {200, 300, 100, 100, 4, 10};
    window = Create_ModWindow(0, params, 8, record.name, true, true, true);
    ASSERT_NE(window, nullptr);
    record.window = window;
    record.macWindow = GetMacWindow_ModWindow(window);
    record.isOpen = true;
  }
  // Detaches the window and marks the record closed, which GetState and ForAllDo check.
  void Close() {
    if (window != nullptr) Remove_ModWindow(window);
    record.window = nullptr;
    record.isOpen = false;
  }
  DialogItem& operator[](int32_t i) { return items[i]; }
};

struct ValuesTest : ::testing::Test {
  void SetUp() override {
    // The buffer module is initialized and the screen size fixed anew for each test.
    InitModule_Buffer();
    SetSize_UiScreen(DefaultWidth_UiScreen, DefaultHeight_UiScreen);
    gInBackground_MacEnv = false;
    CombinedNames_MacEnv = false;
    // An empty dialog chain with the root as current dialog, plus zeroed active-event globals,
    // keeps one test's state out of the next.
    RootDialog_ModDialogTools.next = nullptr;
    DialogPtr_ModDialog = &RootDialog_ModDialogTools;
    ActiveItem_ModDialogTools = 0;
    ActiveKey_ModDialogTools = 0;
    ActiveChar_ModDialogTools = 0;
    ActiveModifiers_ModDialogTools = 0;
    ActiveSelectionMode_ModDialogTools = 0;
    MenuHookItem_ModDialogTools = 0;
    RelativeChange_ModDialogTools = false;
    WasRelativeChange_ModDialogTools = false;
  }
  // Tests leave DialogPtr_ModDialog on their own heap dialogs, which are freed with the fixture,
  // so it is pointed back at the root.
  void TearDown() override {
    DialogPtr_ModDialog = &RootDialog_ModDialogTools;
    RootDialog_ModDialogTools.next = nullptr;
  }
  // On the heap: the framework's globals point at them during a test.
  TestDialog& Dialog(const char* name) {
    // unique_ptr keeps each dialog's address fixed while the vector grows.
    dialogs.push_back(std::make_unique<TestDialog>(name));
    return *dialogs.back();
  }
  std::vector<std::unique_ptr<TestDialog>> dialogs;
};

}  // namespace

// ---------------------------------------------------------------------------
// Values as texts.

TEST_F(ValuesTest, ConvertToStringFormatsByTypeFormatZeroTextAndUnit) {
  struct Case {
    const char* what;
    ValueType type;
    double value;
    uint8_t format;
    int16_t digits;
    int16_t maxLength;
    const char* unit;
    uint8_t zeroText;
    uint8_t justification;
    double scale;
    const char* expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Worked cases: zero text 1 pads "Off" to maxLength - 2 = 6 columns; a unit with a leading blank
  // puts the space before the prefix letter (2.500 mV), while plain "V" gives 2.500mV; a padded
  // boolean takes maxLength 4 minus a one-character unit, giving "  T!".
  const Case cases[] = {
      {"Off padded by maxLength - 2", LongRealValue, 0.0, 1, 3, 8, "V", 1, 0, 1.0, "      Off"},
      {"--- without padding or unit", LongRealValue, 0.0, 1, 3, 8, "V", 2, 0, 1.0, "---"},
      {"zero shown as a number", LongRealValue, 0.0, 1, 2, 8, "", 0, 1, 1.0, "0.00"},
      {"engineering, blank unit, milli", LongRealValue, 0.0025, 3, 7, 12, " V", 0, 1, 1.0, "2.500 mV"},
      {"engineering, blank unit, no letter", LongRealValue, 2.5, 3, 7, 12, " V", 0, 1, 1.0, "2.500 V"},
      {"engineering, plain unit", LongRealValue, 0.0025, 3, 7, 12, "V", 0, 1, 1.0, "2.500mV"},
      {"NaN shows no unit", LongRealValue, nan, 1, 2, 8, "mV", 0, 1, 1.0, "NAN"},
      {"fixed with scale", RealValue, 0.0025, 1, 2, 10, "ms", 0, 1, 1000.0, "2.50ms"},
      {"fixed left-justified to the width", LongRealValue, 1.5, 1, 1, 8, "s", 0, 0, 1.0, "    1.5s"},
      {"integer format rounds", LongRealValue, 2.6, 0, 0, 8, "", 0, 1, 1.0, "3"},
      {"int16 sign-extended", Int16Value, -5, 0, 0, 8, "x", 0, 1, 1.0, "-5x"},
      {"int32 through the real routine", Int32Value, 1500, 3, 7, 12, " Hz", 0, 1, 1.0, "1.500 kHz"},
      {"index byte", IndexValue, 200, 0, 0, 8, "", 0, 1, 1.0, "200"},
      {"int32 zero as Off", Int32Value, 0, 0, 0, 8, "", 1, 1, 1.0, "Off"},
      {"boolean cut to a letter", BooleanValue, 1, 0, 4, 8, "", 0, 1, 1.0, "T"},
      {"boolean whole word", BooleanValue, 0, 0, 5, 8, "", 0, 1, 1.0, "FALSE"},
      {"boolean padded to maxLength - unit", BooleanValue, 1, 0, 4, 4, "!", 0, 0, 1.0, "  T!"},
      {"set shows nothing", Set16Value, 5, 0, 0, 8, "", 0, 1, 1.0, ""},
  };
  TestDialog& dialog = Dialog("Values");
  DialogPtr_ModDialog = &dialog.record;
  for (const Case& c : cases) {
    // Every case reuses item 1. Its text is reset to "stale", so a case that writes an empty text,
    // as the set case does, is seen to overwrite it.
    DialogItem& it = dialog[1];
    double longReal = c.value;
    float real = float(c.value);
    // Only the case's own type is read; a NaN has no integer form at all.
    const double whole = std::isnan(c.value) ? 0.0 : c.value;
    int32_t int32 = int32_t(whole);
    // Narrowed from the integer (wraps), never from the real: -5 as a byte
    // straight from a double is undefined.
    int16_t int16 = int16_t(int32);
    uint8_t byte = uint8_t(int32);
    bool boolean = c.value != 0.0;
    // The table is indexed by the value type's numeric value, so its order must follow that enum.
    // Two slots share the int16 and two share the double.
    void* addresses[] = {&longReal, &real, &int32, &int16, &int16, &boolean, &byte, &longReal};
    it.valueAddress = addresses[c.type];
    it.valueType = c.type;
    it.numberFormat = c.format;
    it.digits = c.digits;
    it.maxLength = c.maxLength;
    std::strcpy(it.unit, c.unit);
    it.zeroText = c.zeroText;
    it.justification = c.justification;
    it.scale = c.scale;
    std::strcpy(it.text, "stale");
    ConvertToString_ModDialogTools(1);
    EXPECT_STREQ(it.text, c.expected) << c.what;
  }
}

TEST_F(ValuesTest, ConvertToStringLeavesItemsWithoutAddressAlone) {
  TestDialog& dialog = Dialog("Values");
  DialogPtr_ModDialog = &dialog.record;
  // With no value address the conversion leaves the item's text untouched.
  dialog[2].valueAddress = nullptr;
  std::strcpy(dialog[2].text, "label");
  ConvertToString_ModDialogTools(2);
  EXPECT_STREQ(dialog[2].text, "label");
}

TEST_F(ValuesTest, NumberRoutinesAnswerFalseForTheZeroText) {
  TestDialog& dialog = Dialog("Values");
  DialogPtr_ModDialog = &dialog.record;
  dialog[1].zeroText = 1;
  // The number routines answer false when they wrote the zero text and true when they wrote a
  // number.
  EXPECT_FALSE(ConvertReal_ModDialogTools(1, 0.0, 8));
  EXPECT_STREQ(dialog[1].text, "Off");
  EXPECT_TRUE(ConvertReal_ModDialogTools(1, 0.5, 8));
  dialog[1].zeroText = 2;
  EXPECT_FALSE(DecodeInt32_ModDialogTools(1, 0, 8));
  EXPECT_STREQ(dialog[1].text, "---");
  dialog[1].numberFormat = 0;
  dialog[1].digits = 4;
  dialog[1].scale = 10.0;  // integers in integer format are written unscaled
  // Integer format with 4 digits right-pads 42 to "  42", and the scale of 10 is not applied.
  EXPECT_TRUE(DecodeInt32_ModDialogTools(1, 42, 8));
  EXPECT_STREQ(dialog[1].text, "  42");
}

// ---------------------------------------------------------------------------
// Value records.

TEST_F(ValuesTest, StoreItemValueCopiesTheBoundValueAndTheActiveEvent) {
  TestDialog& dialog = Dialog("Values");
  // The record must be marked open, or StoreItemValue stores nothing, as the next test shows.
  dialog.record.isOpen = true;
  double volts = 1.25;
  dialog[3].valueAddress = &volts;
  dialog[3].valueType = LongRealValue;
  dialog[3].anyModifier = true;
  // The key, character and modifiers of the active event are copied into the record, and
  // anyModifier comes from the item.
  ActiveKey_ModDialogTools = 48;
  ActiveChar_ModDialogTools = 'x';
  ActiveModifiers_ModDialogTools = 2;
  ItemValueRecord record;
  StoreItemValue_ModDialogTools(&dialog.record, 3, record, false);
  EXPECT_STREQ(record.dialogName, "ValuesId");
  EXPECT_EQ(record.item, 3);
  EXPECT_DOUBLE_EQ(record.value.longReal, 1.25);
  EXPECT_EQ(record.keyCode, 48);
  EXPECT_EQ(record.character, 'x');
  EXPECT_EQ(record.modifiers, 2);
  EXPECT_TRUE(record.anyModifier);
  EXPECT_FALSE(record.keyAssignment);

  // With combined names on, the record carries the plain name instead of the id name.
  CombinedNames_MacEnv = true;
  StoreItemValue_ModDialogTools(&dialog.record, 3, record, false);
  EXPECT_STREQ(record.dialogName, "Values");
}

TEST_F(ValuesTest, StoreItemValueSpecialItemNumbers) {
  TestDialog& dialog = Dialog("Values");
  ItemValueRecord record;
  StoreItemValue_ModDialogTools(&dialog.record, 3, record, false);
  EXPECT_EQ(record.item, -1) << "a closed dialog stores nothing";
  EXPECT_STREQ(record.dialogName, "");

  dialog.record.isOpen = true;
  // Item numbers above the last item and below -2 are stored as item 0. Item -1 is kept as it is.
  StoreItemValue_ModDialogTools(&dialog.record, kLastItem + 1, record, false);
  EXPECT_EQ(record.item, 0);
  StoreItemValue_ModDialogTools(&dialog.record, -3, record, false);
  EXPECT_EQ(record.item, 0);
  StoreItemValue_ModDialogTools(&dialog.record, -1, record, false);
  EXPECT_EQ(record.item, -1);
  EXPECT_STREQ(record.dialogName, "ValuesId");

  // Item -2 records the menu selection: the name "@" and the selected item, here 7, as the int32
  // value.
  SelectedMenu_ModMenus = 0;
  SelectedItem_ModMenus = 7;
  StoreItemValue_ModDialogTools(&dialog.record, -2, record, false);
  EXPECT_EQ(record.item, -2);
  EXPECT_STREQ(record.dialogName, "@");
  EXPECT_EQ(record.value.int32, 7);
}

TEST_F(ValuesTest, StoreItemValueNeverRecordsAPassword) {
  TestDialog& dialog = Dialog("Values");
  dialog.record.isOpen = true;
  char secret[16] = "hunter2";
  char plain[16] = "visible";
  for (int32_t i : {1, 2}) {
    dialog[i].kind = EditText_ItemKind;
    dialog[i].valueType = StringValue;
    dialog[i].maxLength = 16;
  }
  dialog[1].valueAddress = secret;
  dialog[1].isPassword = true;
  dialog[2].valueAddress = plain;
  ItemValueRecord record;
  StoreItemValue_ModDialogTools(&dialog.record, 1, record, false);
  EXPECT_EQ(record.item, 1);
  EXPECT_STREQ(record.text, "");
  // The whole record is scanned as bytes to show the password text was not copied anywhere into
  // it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record), sizeof record).find("hunter2"), std::string::npos);
  StoreItemValue_ModDialogTools(&dialog.record, 2, record, false);
  EXPECT_STREQ(record.text, "visible");
  // maxLength 4 lets at most 3 characters through, giving "vis".
  dialog[2].maxLength = 4;  // at most maxLength - 1 characters
  StoreItemValue_ModDialogTools(&dialog.record, 2, record, false);
  EXPECT_STREQ(record.text, "vis");
}

TEST_F(ValuesTest, RelativeRecordsHoldTheDifferenceToTheLastValue) {
  TestDialog& dialog = Dialog("Values");
  dialog.record.isOpen = true;
  int16_t set = 0x000A;  // bits 1 and 3
  int16_t count = 32767;
  uint8_t index = 2;
  int16_t marks = 0x0001;
  bool flag = true;
  dialog[1].kind = MultiCheck_ItemKind;
  dialog[1].valueType = Set16Value;
  dialog[1].valueAddress = &set;
  dialog[1].specific.check.lastToggled = 3;
  dialog[2].valueType = Int16Value;
  dialog[2].valueAddress = &count;
  dialog[3].kind = List_ItemKind;
  dialog[3].valueType = IndexValue;
  dialog[3].valueAddress = &index;
  dialog[3].specific.list.markSet = &marks;
  dialog[4].valueType = BooleanValue;
  dialog[4].valueAddress = &flag;

  // The dialog's lastValue slot is stored absolute just before a change.
  ItemValueRecord record;
  // Storing into the dialog's lastValue slot with false is absolute, and it is the base the
  // relative records below are measured against.
  StoreItemValue_ModDialogTools(&dialog.record, 1, dialog.record.lastValue, false);
  EXPECT_EQ(dialog.record.lastValue.value.words.bitNumber, 3) << "absolute: the box toggled last";
  set = 0x0002;  // bit 3 cleared
  // The relative change is stored only while WasRelativeChange is set. The call consumes the
  // pending RelativeChange and leaves Was set.
  WasRelativeChange_ModDialogTools = true;
  RelativeChange_ModDialogTools = true;
  // Going from 0x000A to 0x0002 clears bit 3, so the record holds -3 as index and 3 with the
  // cleared flag as bit number.
  StoreItemValue_ModDialogTools(&dialog.record, 1, record, true);
  EXPECT_EQ(record.value.words.index, -3);
  EXPECT_EQ(record.value.words.bitNumber & ~ClearedBit_ModDialogTools, 3);
  EXPECT_NE(record.value.words.bitNumber & ClearedBit_ModDialogTools, 0);
  EXPECT_TRUE(WasRelativeChange_ModDialogTools) << "took the pending relative flag";
  EXPECT_FALSE(RelativeChange_ModDialogTools);

  // Bit 0 cleared: the value word is 0 either way; the flag tells.
  set = 0x0003;
  // Base 0x0003 then 0x0002 clears bit 0. The index is 0 either way, and only the cleared flag
  // marks the change. An unchanged set gives bit number 16.
  StoreItemValue_ModDialogTools(&dialog.record, 1, dialog.record.lastValue, false);
  set = 0x0002;
  WasRelativeChange_ModDialogTools = true;
  StoreItemValue_ModDialogTools(&dialog.record, 1, record, true);
  EXPECT_EQ(record.value.words.index, 0);
  EXPECT_EQ(record.value.words.bitNumber, int16_t(0 | ClearedBit_ModDialogTools));
  StoreItemValue_ModDialogTools(&dialog.record, 1, dialog.record.lastValue, false);
  WasRelativeChange_ModDialogTools = true;
  StoreItemValue_ModDialogTools(&dialog.record, 1, record, true);
  EXPECT_EQ(record.value.words.index, 0);
  EXPECT_EQ(record.value.words.bitNumber, 16) << "no bit differs";

  StoreItemValue_ModDialogTools(&dialog.record, 2, dialog.record.lastValue, false);
  count = -32768;  // one step up from 32767 wraps
  WasRelativeChange_ModDialogTools = true;
  // The difference is computed with int16 wrap: from 32767 to -32768 is +1.
  StoreItemValue_ModDialogTools(&dialog.record, 2, record, true);
  EXPECT_EQ(record.value.int16, 1);

  StoreItemValue_ModDialogTools(&dialog.record, 3, dialog.record.lastValue, false);
  EXPECT_EQ(dialog.record.lastValue.value.words.marks, 0x0001);
  index = 0;
  marks = 0x0005;
  WasRelativeChange_ModDialogTools = true;
  // Index 2 to 0 is -2. Marks 0x0001 to 0x0005 store only the added mark, 0x0004.
  StoreItemValue_ModDialogTools(&dialog.record, 3, record, true);
  EXPECT_EQ(record.value.words.index, -2);
  EXPECT_EQ(record.value.words.marks, 0x0004) << "only the marks added";

  StoreItemValue_ModDialogTools(&dialog.record, 4, dialog.record.lastValue, false);
  WasRelativeChange_ModDialogTools = true;
  StoreItemValue_ModDialogTools(&dialog.record, 4, record, true);
  EXPECT_TRUE(record.value.boolean) << "booleans are always absolute";

  // Without relative mode in force the value is absolute.
  WasRelativeChange_ModDialogTools = false;
  StoreItemValue_ModDialogTools(&dialog.record, 2, record, true);
  EXPECT_EQ(record.value.int16, -32768);
}

// ---------------------------------------------------------------------------
// Dialog context.

TEST_F(ValuesTest, GetStateRefusesNilAndClosedDialogsWithoutChangingAnything) {
  // The dialog is never opened, so GetState refuses it.
  TestDialog& closed = Dialog("Closed");
  DialogContext context;
  EXPECT_FALSE(GetState_ModDialogTools(context, nullptr));
  EXPECT_FALSE(GetState_ModDialogTools(context, &closed.record));
  EXPECT_EQ(DialogPtr_ModDialog, &RootDialog_ModDialogTools);
  // A refused context leaves nothing to undo, and the current dialog stays the root.
  ResetState_ModDialogTools(context);  // nothing was entered: nothing to undo
  EXPECT_EQ(DialogPtr_ModDialog, &RootDialog_ModDialogTools);
}

TEST_F(ValuesTest, ContextsNestAndRestoreTheActiveEventAndPort) {
  TestDialog& outer = Dialog("Outer");
  TestDialog& inner = Dialog("Inner");
  outer.Open();
  inner.Open();
  GfxPort* before = GetPort_Gfx();
  DialogPtr_ModDialog = &outer.record;
  ActiveItem_ModDialogTools = 4;
  ActiveKey_ModDialogTools = 48;
  ActiveChar_ModDialogTools = 'q';
  ActiveModifiers_ModDialogTools = 1;
  ActiveSelectionMode_ModDialogTools = 1;
  MenuHookItem_ModDialogTools = 3;

  DialogContext first;
  // Each GetState saves the current dialog, the active event, selection mode, menu hook item and
  // port, then makes the given dialog current. Contexts must be reset in reverse order.
  ASSERT_TRUE(GetState_ModDialogTools(first, &inner.record));
  EXPECT_EQ(DialogPtr_ModDialog, &inner.record);
  ActiveItem_ModDialogTools = 9;
  ActiveKey_ModDialogTools = 2;
  MenuHookItem_ModDialogTools = 0;
  DialogContext second;
  ASSERT_TRUE(GetState_ModDialogTools(second, &outer.record));
  EXPECT_EQ(DialogPtr_ModDialog, &outer.record);
  ActiveSelectionMode_ModDialogTools = 3;
  // Resetting the second context brings back what was in force when it was taken: item 9 and
  // selection mode 1. The later change to 3 is undone.
  ResetState_ModDialogTools(second);
  EXPECT_EQ(DialogPtr_ModDialog, &inner.record);
  EXPECT_EQ(ActiveItem_ModDialogTools, 9);
  EXPECT_EQ(ActiveSelectionMode_ModDialogTools, 1);
  ResetState_ModDialogTools(first);

  EXPECT_EQ(DialogPtr_ModDialog, &outer.record);
  EXPECT_EQ(ActiveItem_ModDialogTools, 4);
  EXPECT_EQ(ActiveKey_ModDialogTools, 48);
  EXPECT_EQ(ActiveChar_ModDialogTools, 'q');
  EXPECT_EQ(ActiveModifiers_ModDialogTools, 1);
  EXPECT_EQ(MenuHookItem_ModDialogTools, 3);
  // After both resets the outer dialog's event values and the port from before are back.
  EXPECT_EQ(GetPort_Gfx(), before);
}

namespace {

int32_t actions = 0;
DialogRecord* seenDialog = nullptr;
// The action moves the current dialog and active item on purpose, so the test can show
// SafeExecution puts them back.
void CountAction() {
  ++actions;
  seenDialog = DialogPtr_ModDialog;
  DialogPtr_ModDialog = &RootDialog_ModDialogTools;  // an action that wanders off
  ActiveItem_ModDialogTools = 99;
}
// Guard that refuses item 2 only.
bool RefuseItem2(int32_t item) { return item != 2; }
bool HelpAt(int32_t item) {
  // The help proc clears the current dialog so the test can see SafeHelpProc restore it.
  DialogPtr_ModDialog = nullptr;
  return item == 5;
}

}  // namespace

TEST_F(ValuesTest, SafeExecutionAsksTheGuardAndRestoresTheContext) {
  TestDialog& dialog = Dialog("Guarded");
  dialog.Open();
  dialog.record.executeGuard = RefuseItem2;
  DialogPtr_ModDialog = &dialog.record;
  ActiveItem_ModDialogTools = 1;
  actions = 0;
  // Item 1 runs the action, item 2 is refused by the guard, and item 7 is beyond the last item and
  // does not run. Each time the executing flag is cleared and the dialog and active item are
  // restored, so the action runs once.
  for (int32_t item : {1, 2, kLastItem + 1}) {
    if (item <= kLastItem) dialog[item].isExecuting = true;
    SafeExecution_ModDialogTools(item, CountAction);
    if (item <= kLastItem) {
      EXPECT_FALSE(dialog[item].isExecuting) << item;
    }
    EXPECT_EQ(DialogPtr_ModDialog, &dialog.record) << item;
    EXPECT_EQ(ActiveItem_ModDialogTools, 1) << item;
  }
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(seenDialog, &dialog.record);
}

TEST_F(ValuesTest, SafeHelpProcRestoresTheCurrentDialog) {
  TestDialog& dialog = Dialog("Help");
  DialogPtr_ModDialog = &dialog.record;
  // The help proc's answer is passed through, true only for item 5.
  EXPECT_TRUE(SafeHelpProc_ModDialogTools(HelpAt, 5));
  EXPECT_EQ(DialogPtr_ModDialog, &dialog.record);
  EXPECT_FALSE(SafeHelpProc_ModDialogTools(HelpAt, 4));
}

namespace {

std::vector<std::string> visited;
void Visit(DialogRecord* dialog) {
  visited.push_back(dialog->name);
  // Each visited dialog is current while its callback runs.
  EXPECT_EQ(DialogPtr_ModDialog, dialog);
}

}  // namespace

TEST_F(ValuesTest, ForAllDoVisitsOpenDialogsNewestFirstInTheirContext) {
  TestDialog& older = Dialog("Older");
  TestDialog& closed = Dialog("Closed");
  TestDialog& newer = Dialog("Newer");
  older.Open();
  newer.Open();
  // The chain reads root, newer, closed, older. Only open dialogs are visited, in chain order, and
  // the root is current again afterwards.
  RootDialog_ModDialogTools.next = &newer.record;
  newer.record.next = &closed.record;
  closed.record.next = &older.record;
  visited.clear();
  ForAllDo_ModDialogTools(Visit);
  EXPECT_EQ(visited, (std::vector<std::string>{"Newer", "Older"}));
  EXPECT_EQ(DialogPtr_ModDialog, &RootDialog_ModDialogTools);

  newer.record.needsUpdate = true;
  closed.record.needsUpdate = true;
  // ConditionalUpdate clears needsUpdate on the open dialog, while the closed one keeps its flag.
  ForAllDo_ModDialogTools(ConditionalUpdate_ModDialogTools);
  EXPECT_FALSE(newer.record.needsUpdate);
  EXPECT_TRUE(closed.record.needsUpdate) << "a closed dialog is not visited";
  RootDialog_ModDialogTools.next = nullptr;
}

TEST_F(ValuesTest, MacWindowToDialogPtrChecksTagAndWindow) {
  TestDialog& dialog = Dialog("Lookup");
  dialog.Open();
  const UiWindowRef w = dialog.record.macWindow;
  // A window maps back to its record only when its refcon points at the record, the tag is DIAL
  // and the record names this window. Each check is broken in turn below, and a zero window gives
  // nothing.
  SetWRefCon_UiWindows(w, &dialog.record);
  EXPECT_EQ(MacWindowToDialogPtr_ModDialogTools(w), &dialog.record);
  EXPECT_EQ(MacWindowToDialogPtr_ModDialogTools(0), nullptr);
  std::strcpy(dialog.record.tag, "ANSI");
  EXPECT_EQ(MacWindowToDialogPtr_ModDialogTools(w), nullptr);
  std::strcpy(dialog.record.tag, "DIAL");
  dialog.record.macWindow = 0;
  EXPECT_EQ(MacWindowToDialogPtr_ModDialogTools(w), nullptr);
  dialog.record.macWindow = w;
  SetWRefCon_UiWindows(w, nullptr);
  EXPECT_EQ(MacWindowToDialogPtr_ModDialogTools(w), nullptr);
}

// ---------------------------------------------------------------------------
// Fonts and geometry.

TEST_F(ValuesTest, UpdateItemFontPlacesTheTextFromTheFontMetrics) {
  TestDialog& dialog = Dialog("Fonts");
  dialog.Open();
  DialogPtr_ModDialog = &dialog.record;
  DialogItem& it = dialog[1];
  it.font = 4;
  it.fontSize = 12;
  it.frame = GfxRect{10, 10, 30, 90};
  it.justification = 0;
  GfxFontInfo info{};
  // The metrics of font 4 at size 12 are the base for the expected placement.
  SetFontAndGetInfo_ModDialogTools(1, info);
  ASSERT_GT(info.ascent, 0);
  UpdateItemFont_ModDialogTools(1);
  // In a frame 20 high, left-justified text is inset 3 and placed at (20 + ascent - descent) / 2 +
  // 1.
  EXPECT_EQ(it.textH, 3);
  EXPECT_EQ(it.textV, (20 + info.ascent - info.descent) / 2 + 1);

  DialogItem& right = dialog[2];
  right.font = 0;
  right.fontSize = 12;
  right.frame = GfxRect{10, 10, 30, 90};
  right.justification = 2;
  UpdateItemFont_ModDialogTools(2);
  // Right-justified text keeps horizontal offset 0, and its vertical offset lacks the + 1.
  EXPECT_EQ(right.textH, 0) << "right-justified text keeps its offset";
  EXPECT_EQ(right.textV, (20 + info.ascent - info.descent) / 2);

  // Offsets already set are kept: textV stays 7.
  it.textH = 5;
  it.textV = 7;
  UpdateItemFont_ModDialogTools(1);
  EXPECT_EQ(it.textV, 7) << "given offsets stay";
}

TEST_F(ValuesTest, ScaleRectKeepsSizesAndIgnoresFactorsNearOne) {
  struct Case {
    double factor;
    GfxRect expected;
  };
  // Factors this close to 1 leave the rectangle unchanged. Size is scaled separately from
  // position: at 2.0, height 21 becomes 42 and width 40 becomes 80, so bottom = 20 + 42 and right
  // = 42 + 80.
  const Case cases[] = {
      {0.999, {10, 21, 31, 61}},
      {1.001, {10, 21, 31, 61}},
      {2.0, {20, 42, 62, 122}},
      {0.5, {5, 11, 16, 31}},  // left 10.5 rounds away from zero, width 20 from its own size
  };
  for (const Case& c : cases) {
    GfxRect r{10, 21, 31, 61};
    ScaleRect_ModDialogTools(r, c.factor);
    EXPECT_EQ(r.top, c.expected.top) << c.factor;
    EXPECT_EQ(r.left, c.expected.left) << c.factor;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.factor;
    EXPECT_EQ(r.right, c.expected.right) << c.factor;
  }
}

TEST_F(ValuesTest, ScaleCoordsScalesAboutTheTopOriginAndServesTheSetupHooks) {
  // The top origin is the menu bar height plus 22. Vertical coordinates scale about it and
  // horizontal ones about 0.
  const int32_t origin = TopOrigin_ModDialogTools();
  EXPECT_EQ(origin, MenuBarHeight_ModWindow() + 22);
  GfxRect r{int16_t(origin + 10), 20, int16_t(origin + 50), 100};
  ScaleCoords_ModDialogTools(r, 2.0);
  EXPECT_EQ(r.top, origin + 20);
  EXPECT_EQ(r.bottom, origin + 100);
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.right, 200);

  // After installation the setup hooks give the same origin and scale four separate int16
  // coordinates in place. At 0.5, offsets 10 and 50 become 5 and 25.
  InstallHooks_ModDialogTools();
  EXPECT_EQ(Hook_TopOrigin_ModDialogTools(), origin);
  int16_t top = int16_t(origin + 10);
  int16_t left = 20;
  int16_t bottom = int16_t(origin + 50);
  int16_t right = 100;
  Hook_ScaleCoords_ModDialogTools(top, left, bottom, right, 0.5);
  EXPECT_EQ(top, origin + 5);
  EXPECT_EQ(left, 10);
  EXPECT_EQ(bottom, origin + 25);
  EXPECT_EQ(right, 50);
}
