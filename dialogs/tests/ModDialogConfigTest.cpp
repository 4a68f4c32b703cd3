/*
 * Exercises the configure dialog that edits the layout of one item of another dialog, or of that
 * dialog's window. SetUp builds Target with seven items bound to globals. Configure opens
 * ConfigDialog_ModDialogConfig on one of Target's items. The tests then read and write its fields
 * through ConfigItemVector_ModDialogConfig and press its buttons by calling their action
 * procedures. As used here, button 1 applies and closes, 2 cancels, 3 applies and stays open, 6
 * goes to the item named in field 6, 34 chooses a command key, and 47 saves a picture.
 */
#include "dialogs/ModDialogConfig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DialogWorld.h"
#include "appenv/Graphics.h"
#include "dialogs/IODialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogTools.h"
#include <filesystem>

using namespace world;

namespace {

// Target has item pointers 0 to 7, and FillTarget declares items 1 to 7, each of a different kind.
DialogRecord Target{};
DialogItemPtr TargetItems[8];
// Twenty characters plus the terminator. SetUp binds it to text item 2 with a limit of 20 and
// resets it to "Hello".
char LabelText[21] = "Hello";
bool Started = false;
double Gain = 1.0;
uint8_t Mode = 0;
// Set by NoteResize, which SetUp installs among Target's procedures; -1 means it has not run.
int32_t Resized = -1;

void FillTarget() {
  DialogRecord* d = &Target;
  FillTextField_ModDialogUt(d, 1, Button_ItemKind, "Start", true, "Start", 10, 30, 60, 18);
  FillTextField_ModDialogUt(d, 2, Text_ItemKind, "Label", false, "", 10, 60, 80, 16);
  FillTextField_ModDialogUt(d, 3, FramedNumber_ItemKind, "Num", false, "Volts", 100, 30, 60, 16);
  FillTextField_ModDialogUt(d, 4, EditText_ItemKind, "Pass", false, "", 100, 60, 60, 16);
  FillTextField_ModDialogUt(d, 5, Drag_ItemKind, "Gain", true, "", 100, 90, 60, 16);
  FillTextField_ModDialogUt(d, 6, List_ItemKind, "Mode", true, "", 10, 90, 80, 16);
  FillTextField_ModDialogUt(d, 7, Switch_ItemKind, "Sw", true, "Sw", 10, 120, 60, 18);
}

void ListTarget() {
  // Gives the list item 6 two entries.
  CreateMenuList_ModDialogUt(&Target, 6, ConstStringRef(""));
  AddListItem_ModDialogUt(&Target, 6, ConstStringRef("one"));
  AddListItem_ModDialogUt(&Target, 6, ConstStringRef("two"));
}

void NoteResize(int32_t item) { Resized = item; }

// Returns a configure dialog item by number. Field and Text reinterpret its valueAddress as an
// int32_t or as a character buffer, so each fits only fields of that type.
DialogItem& Config(int32_t item) { return *ConfigItemVector_ModDialogConfig[item]; }
int32_t& Field(int32_t item) { return *static_cast<int32_t*>(Config(item).valueAddress); }
char* Text(int32_t item) { return static_cast<char*>(Config(item).valueAddress); }
void SetText(int32_t item, const char* text) { std::strcpy(Text(item), text); }
void Press(int32_t item) { Config(item).actionProc(); }

// Layout fields of an item, for comparing an item before and after.
struct Layout {
  GfxRect frame;
  // Text and unit are copied into strings, so a snapshot does not change when the item's buffers
  // do.
  std::string text, unit;
  int16_t textH, textV, font, fontSize, maxLength, digits;
  uint8_t textStyle, justification, numberFormat, keyCode;
  char keyChar;
  bool isEnabled, isVisibleItem, isExecutable;
  RGBColor backColor;
  // The frame is compared bytewise and the colour channel by channel, so two layouts are equal
  // only when every field matches.
  bool operator==(const Layout& o) const {
    return std::memcmp(&frame, &o.frame, sizeof frame) == 0 && text == o.text && unit == o.unit &&
           textH == o.textH && textV == o.textV && font == o.font && fontSize == o.fontSize &&
           maxLength == o.maxLength && digits == o.digits && textStyle == o.textStyle &&
           justification == o.justification && numberFormat == o.numberFormat && keyCode == o.keyCode &&
           keyChar == o.keyChar && isEnabled == o.isEnabled && isVisibleItem == o.isVisibleItem &&
           isExecutable == o.isExecutable && backColor.red == o.backColor.red &&
           backColor.green == o.backColor.green && backColor.blue == o.backColor.blue;
  }
};

// The braced list follows Layout's member order, so a new member needs its value at the same place
// here.
Layout LayoutOf(const DialogItem& i) {
  return Layout{i.frame,    i.text,          i.unit,         i.textH,   i.textV,         i.font,
                i.fontSize, i.maxLength,     i.digits,       i.textStyle, i.justification, i.numberFormat,
                i.keyCode,  i.keyChar,       i.isEnabled,    i.isVisibleItem, i.isExecutable, i.backColor};
}

class ModDialogConfigTest : public DialogWorld {
 protected:
  void SetUp() override {
    DialogWorld::SetUp();
    InitModule_ModDialogConfig();
    ClearRecord_ModDialogUt(&Target);
    // The window content is 240 by 160, the size that fields 12 and 14 show when the window itself
    // is configured.
    ASSERT_TRUE(InitializeRecord_ModDialogUt(&Target, TargetItems, true, true, ConstStringRef("Target Window"),
                                             ConstStringRef("Target"), 0, 10, 7, 300, 500, 240, 160, 0));
    // NoteResize records which item a change resized; the other procedures do nothing or return
    // fixed answers.
    SetProcs_ModDialog(&Target, ReturnFALSE_ModDialogUt, NoteResize, NoProc_ModDialogUt, NoProc_ModDialogUt,
                       NoKey_ModDialogUt, NoKey_ModDialogUt, NoKey_ModDialogUt, NoProc_ModDialogUt,
                       ReturnTRUE_ModDialogUt, ReturnFALSE_ModDialogUt, ReturnTRUE_ModDialogUt);
    ASSERT_TRUE(Initialize_ModDialog(&Target, 0, FillTarget, ListTarget, false, true, true, true, false,
                                     ConstStringRef("TargetID")));
    // Reset because an earlier test may have written to it through the text field.
    std::strcpy(LabelText, "Hello");
    FillProcField_ModDialogUt(&Target, 1, &Started, NoProc_ModDialogUt, NoProc_ModDialogUt);
    FillEdittextField_ModDialogUt(&Target, 2, LabelText, 20);
    FillProcField_ModDialogUt(&Target, 5, &Gain, NoProc_ModDialogUt, NoProc_ModDialogUt);
    FillProcField_ModDialogUt(&Target, 6, &Mode, NoProc_ModDialogUt, NoProc_ModDialogUt);
    // Start's key 'S' is what field 34 shows and what the key tests begin from.
    SetCommandKey_ModDialogUt(&Target, 1, 2, 'S', 0, false, true);
    // The password item holds "secret", which configuring must neither show nor overwrite.
    DialogItem& pass = *Target.items[4];
    pass.isPassword = true;
    std::strcpy(pass.text, "secret");
    Resized = -1;
  }

  // Opens or reopens the configure dialog on one item of Target; every test relies on it being
  // open afterwards.
  void Configure(int32_t item) {
    int32_t n = item;
    ConfigureDialog_ModDialogConfig(&Target, n, UpdateBackground_ModDialogLoop);
    ASSERT_TRUE(ConfigDialog_ModDialogConfig.isOpen);
  }

  // The title is the text of the configure dialog's item 0, and it also becomes the window title.
  static std::string Title() { return ConfigDialog_ModDialogConfig.items[0]->text; }
};

TEST_F(ModDialogConfigTest, OpensOnAnItemWithItsLayout) {
  Configure(1);
  EXPECT_EQ(ConfiguredDialogPtr_ModDialogConfig, &Target);
  EXPECT_EQ(SelectedItem_ModDialogConfig, 1);
  EXPECT_EQ(Title(), "Configure: \"TargetID Start\" (button,macro)");
  EXPECT_EQ(GetWTitle_UiWindows(ConfigDialog_ModDialogConfig.macWindow), Title());
  // Fields 8 and 10 show the left edge and the bottom, and 12 and 14 show width and height, all
  // taken from the FillTextField_ModDialogUt values 10, 30, 60 and 18.
  EXPECT_EQ(Field(8), 10);
  EXPECT_EQ(Field(10), 30);
  EXPECT_EQ(Field(12), 60);
  EXPECT_EQ(Field(14), 18);
  EXPECT_STREQ(Text(6), "1");
  EXPECT_STREQ(Text(22), "Start");
  EXPECT_STREQ(Config(34).text, "S");
  // Field 29 shows the font name that GetFontName_Graphics returns for font 0.
  EXPECT_STREQ(Config(29).text, ("Font:  " + [] {
                                   char name[80];
                                   GetFontName_Graphics(0, name);
                                   return std::string(name);
                                 }()).c_str());
  EXPECT_TRUE(Config(5).isVisibleItem);    // Back Col
  EXPECT_FALSE(Config(4).isVisibleItem);   // High Col: not for buttons
  EXPECT_FALSE(Config(33).isVisibleItem);  // second key: lists only
  EXPECT_FALSE(Config(39).isVisibleItem);  // number formats: numeric kinds only
  EXPECT_FALSE(Config(25).isEnabled);      // Length
  // For a button, fields 25 and 27 read zero.
  EXPECT_EQ(Field(25), 0);
  EXPECT_EQ(Field(27), 0);

  // Visibility and enabling follow the item's kind. The switch shows the high colour, the list its
  // second key, and the drag item the number formats, an enabled Length and "-----" as its text.
  Configure(7);
  EXPECT_EQ(Title(), "Configure: \"TargetID Sw\" (switch,macro)");
  EXPECT_TRUE(Config(4).isVisibleItem);
  Configure(6);
  EXPECT_TRUE(Config(33).isVisibleItem);
  Configure(5);
  EXPECT_TRUE(Config(39).isVisibleItem);
  EXPECT_TRUE(Config(25).isEnabled);
  EXPECT_STREQ(Text(22), "-----");
}

TEST_F(ModDialogConfigTest, DoneAppliesTheFields) {
  Configure(1);
  Field(8) = 20;
  Field(14) = 22;
  Field(30) = 14;
  SetText(22, "Go");
  *static_cast<bool*>(Config(38).valueAddress) = false;  // enabled
  Press(1);
  const DialogItem& start = *Target.items[1];
  // Height grows upward from a fixed bottom, so top = 30 - 22 = 8 and right = 20 + 60 = 80.
  EXPECT_EQ(start.frame.top, 8);
  EXPECT_EQ(start.frame.left, 20);
  EXPECT_EQ(start.frame.bottom, 30);
  EXPECT_EQ(start.frame.right, 80);
  EXPECT_STREQ(start.text, "Go");
  EXPECT_EQ(start.fontSize, 14);
  EXPECT_FALSE(start.isEnabled);
  // Done reports item 1 to the resize procedure.
  EXPECT_EQ(Resized, 1);
  EXPECT_TRUE(ConfigDialog_ModDialogConfig.isDone);
  EXPECT_FALSE(ConfigDialog_ModDialogConfig.isCancelled);
  // Done also closes the configure window.
  EXPECT_FALSE(IsWindowVisible_UiWindows(ConfigDialog_ModDialogConfig.macWindow));
}

TEST_F(ModDialogConfigTest, CancelRestoresTheItemExactlyAsItWas) {
  Update_ModDialog(&Target);  // a drag item's text is its drawn value
  const Layout before = LayoutOf(*Target.items[5]);
  Configure(5);
  Field(8) = 44;
  Field(12) = 90;
  Field(27) = 4;
  SetText(24, "mV");
  *static_cast<bool*>(Config(41).valueAddress) = true;
  *static_cast<bool*>(Config(40).valueAddress) = false;
  Press(3);  // Update applies the fields
  EXPECT_EQ(Target.items[5]->frame.left, 44);
  EXPECT_STREQ(Target.items[5]->unit, "mV");
  // Cancel brings back the layout saved when Configure opened, undoing what Update applied.
  Press(2);
  const Layout after = LayoutOf(*Target.items[5]);
  EXPECT_TRUE(after == before);
  EXPECT_TRUE(ConfigDialog_ModDialogConfig.isCancelled);
  // The drag item's bound value is never touched by configuring.
  EXPECT_EQ(Gain, 1.0);
}

TEST_F(ModDialogConfigTest, WindowItemMovesAndSizesTheWindow) {
  Configure(1);
  // Item number 0 selects the window itself.
  SetText(6, "0");
  Press(6);
  EXPECT_EQ(SelectedItem_ModDialogConfig, 0);
  EXPECT_EQ(Title(), "Dialog: \"TargetID\", Target");
  // For the window, fields 12 and 14 show the content size of 240 by 160.
  EXPECT_EQ(Field(12), 240);
  EXPECT_EQ(Field(14), 160);
  const GfxRect original = Content(&Target);

  Field(12) = 300;
  Press(3);
  // Update resizes the window to the new width at once.
  EXPECT_EQ(Content(&Target).right - Content(&Target).left, 300);
  Press(2);  // Cancel puts the window back where it was
  const GfxRect back = Content(&Target);
  EXPECT_EQ(std::memcmp(&back, &original, sizeof original), 0);

  // Done on the window moves the left edge to 120 and sets the height to 100, keeping the bottom,
  // as it does for items.
  Configure(0);
  Field(8) = 120;
  Field(14) = 100;
  Press(1);
  const GfxRect done = Content(&Target);
  EXPECT_EQ(done.left, 120);
  EXPECT_EQ(done.bottom - done.top, 100);
  EXPECT_EQ(done.bottom, original.bottom);
}

TEST_F(ModDialogConfigTest, GotoItemByNumberOrNameAndItsErrors) {
  Configure(1);
  Field(8) = 77;  // not applied: dropped when another item is chosen
  // The name is found after blanks are trimmed, and case is ignored.
  SetText(6, "  gAiN ");
  Press(6);
  EXPECT_EQ(SelectedItem_ModDialogConfig, 5);
  EXPECT_STREQ(Text(6), "5");
  EXPECT_EQ(Target.items[1]->frame.left, 10);

  struct Case {
    const char* text;
    const char* line;
  };
  // A number out of range, including one too large for int32_t, or an unknown name leaves the
  // selection as it was and writes one line to the notebook.
  const Case cases[] = {
      {"99", "## Error converting \"99\" to index of target item. ## "},
      {"99999999999", "## Error converting \"99999999999\" to index of target item. ## "},
      {"Nobody", "#  Error: Item with name \"Nobody\" not found. ## "},
  };
  for (const Case& c : cases) {
    SetText(6, c.text);
    Press(6);
    EXPECT_EQ(SelectedItem_ModDialogConfig, 5) << c.text;
    EXPECT_EQ(NotebookLines().back(), c.line);
  }
  // Update with a field naming another item acts as Goto Item.
  SetText(6, "2");
  Press(3);
  EXPECT_EQ(SelectedItem_ModDialogConfig, 2);
}

TEST_F(ModDialogConfigTest, TextsOfTextNumberAndPasswordItems) {
  // A text item's text is the buffer bound to it, so Done writes into LabelText.
  Configure(2);
  EXPECT_STREQ(Text(22), "Hello");
  EXPECT_FALSE(Config(25).isEnabled);  // a text item has no Length here
  EXPECT_EQ(Field(25), 0);
  SetText(22, "Bye");
  Press(1);
  EXPECT_STREQ(LabelText, "Bye");

  // For a framed number, the text field edits numberText.
  Configure(3);
  SetText(22, "Amps");
  Press(1);
  EXPECT_STREQ(Target.items[3]->specific.number.numberText, "Amps");

  // A password is shown empty and cannot be edited, and Done leaves it as it was.
  Configure(4);
  EXPECT_STREQ(Text(22), "");
  EXPECT_FALSE(Config(22).isEnabled);
  Press(1);
  EXPECT_STREQ(Target.items[4]->text, "secret");
}

TEST_F(ModDialogConfigTest, TextStyleListNamesTheStyleBits) {
  Configure(1);
  // The list's mark set holds style bits, and its text names the set bits in order, or "normal"
  // when none are set.
  DialogItem& style = Config(32);
  EXPECT_EQ(style.specific.list.firstMark, 2);
  *style.specific.list.markSet = Bold_TextStyle | Italic_TextStyle | Extend_TextStyle;
  Update_ModDialog(&ConfigDialog_ModDialogConfig);
  EXPECT_STREQ(style.text, "bold, italic, extend");
  Press(1);
  // Done copies the marked bits to the item's textStyle.
  EXPECT_EQ(Target.items[1]->textStyle, Bold_TextStyle | Italic_TextStyle | Extend_TextStyle);
  Configure(2);
  Update_ModDialog(&ConfigDialog_ModDialogConfig);
  EXPECT_STREQ(style.text, "normal");
}

TEST_F(ModDialogConfigTest, ChoosingCommandKeys) {
  struct Case {
    std::vector<std::pair<uint8_t, char>> keys;  // virtual key code and character, in order
    bool taken;
    uint8_t code;
    char character;
    const char* shown;
  };
  // Each case posts virtual keys, then checks what SelectKey returns, the resulting code and
  // character, and the field's text.
  const Case cases[] = {
      {{{40, 'k'}}, true, 2, 'k', "k"},
      {{{48, '\t'}, {7, 'x'}}, true, 2, 'x', "x"},            // Tab is refused with a beep
      {{{117, char(0x7F)}}, true, 0, '\0', ""},                // forward delete removes the key
      {{{76, char(3)}}, false, 2, 'S', "S"},                   // keypad Enter keeps the old key
      {{{122, char(16)}}, true, 25, '\0', "F1"},
  };
  for (const Case& c : cases) {
    Configure(1);
    ResetInput_UiEvents();
    for (const auto& k : c.keys) PostKey_UiEvents(k.first, k.second, 0);
    // The start values match item 1's own key.
    uint8_t code = 2, modifiers = 0;
    char character = 'S';
    EXPECT_EQ(SelectKey_ModDialogConfig(&ConfigDialog_ModDialogConfig, 34, code, character, modifiers, false),
              c.taken)
        << c.shown;
    EXPECT_EQ(code, c.code) << c.shown;
    EXPECT_EQ(character, c.character) << c.shown;
    EXPECT_STREQ(Config(34).text, c.shown);
    // After a choice, the key field is drawn with the drop shadow again.
    EXPECT_EQ(Config(34).drawItemProc, DropShadow_ModDialogIcons);
  }

  // The key button takes the key into the work copy; Done gives it to the item.
  Configure(1);
  ResetInput_UiEvents();
  PostKey_UiEvents(40, 'k', 0);
  // The key button writes the new key to the notebook, but Target changes only when Done runs.
  Press(34);
  EXPECT_EQ(NotebookLines().back(), "New key: k");
  Press(1);
  EXPECT_EQ(Target.items[1]->keyChar, 'k');
}

// Between passes of the key choice: notes what the field shows, then lets go
// of the modifiers and presses 'k'.
std::string Preview;
int Passes = 0;
void PressAfterPreview(TerminalRecord*, DialogRecord*, uint8_t&, char&, uint8_t&, bool) {
  ++Passes;
  if (!Preview.empty()) return;
  // After 100 calls without a '>', the key is posted anyway, so the key choice always gets a key
  // to end on.
  if (std::strchr(Config(34).text, '>') == nullptr && Passes < 100) return;
  Preview = Config(34).text;
  PostMouseMove_UiEvents(5, 5, 0);
  PostKey_UiEvents(40, 'k', 0);
}

TEST_F(ModDialogConfigTest, HeldModifiersArePreviewedWhileAKeyIsChosen) {
  Configure(1);
  ResetInput_UiEvents();
  Preview.clear();
  Passes = 0;
  // The filter is global, so it is set back to NoFilterProc_ModDialogUt right after the choice.
  UserEventFilter_ModDialogTools = PressAfterPreview;
  // Command and shift are held down while the pointer rests.
  PostMouseMove_UiEvents(4, 4, CmdKey_UiEvents | ShiftKey_UiEvents);
  uint8_t code = 2, modifiers = 0;
  char character = 'S';
  EXPECT_TRUE(SelectKey_ModDialogConfig(&ConfigDialog_ModDialogConfig, 34, code, character, modifiers, false));
  UserEventFilter_ModDialogTools = NoFilterProc_ModDialogUt;
  // While command and shift were held, the field showed the old key, '>' and the held modifiers.
  EXPECT_EQ(Preview, "S>sh-com");
  EXPECT_EQ(character, 'k');
  EXPECT_STREQ(Config(34).text, "k");
}

TEST_F(ModDialogConfigTest, ColourButtonsEditTheItemsColours) {
  bool switchOn = false;
  FillProcField_ModDialogUt(&Target, 7, &switchOn, NoProc_ModDialogUt, NoProc_ModDialogUt);
  Configure(7);
  struct Case {
    int32_t button;
    RGBColor colour;
  };
  // Button 4 sets the high colour and button 5 the back colour; PushColor_UiResponder queues the
  // colour the picker returns.
  const Case cases[] = {{4, RGBColor{1, 2, 3}}, {5, RGBColor{400, 500, 600}}};
  for (const Case& c : cases) {
    PushColor_UiResponder(c.colour);
    ActiveItem_ModDialogTools = c.button;
    Press(c.button);
    const DialogItem& sw = *Target.items[7];
    // The high colour is read through HighColor_IODialog, not from a field of the item.
    const RGBColor got = c.button == 4 ? *HighColor_IODialog(*Target.items[7]) : sw.backColor;
    EXPECT_EQ(got.red, c.colour.red);
    EXPECT_EQ(got.blue, c.colour.blue);
    EXPECT_FALSE(switchOn);  // shown on or off while the picker was open, then as it was
  }
  // The work copy holds the chosen colours, so Done keeps them.
  Press(1);
  EXPECT_EQ(Target.items[7]->backColor.green, 500);
  EXPECT_EQ(HighColor_IODialog(*Target.items[7])->green, 2);
}

TEST_F(ModDialogConfigTest, PictStoresTheConfiguredWindowAsPicture) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("quorix_pict_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  Configure(1);
  // The chosen name's extension is replaced by .Pict.
  PushPath_UiResponder((folder / "shot.png").string());
  Press(47);
  EXPECT_EQ(std::string(PictFile_ModDialogConfig), (folder / "shot.Pict").string());
  EXPECT_TRUE(std::filesystem::exists(folder / "shot.Pict"));
  EXPECT_GT(std::filesystem::file_size(folder / "shot.Pict"), 512u);
  std::filesystem::remove_all(folder);
}

TEST_F(ModDialogConfigTest, DeactivationRaisesTheLastKeyItem) {
  Configure(1);
  // Item 5 gains a key, and deactivating the configure window moves lastKeyItem from 1 to 5.
  Target.items[5]->keyCode = 2;
  Target.items[5]->keyChar = 'g';
  Target.lastKeyItem = 1;
  ConfigDialog_ModDialogConfig.deactivateProc();
  EXPECT_EQ(Target.lastKeyItem, 5);
}

}  // namespace
