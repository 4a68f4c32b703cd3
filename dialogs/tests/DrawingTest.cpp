/*
 * Builds dialogs in a headless window through DrawingScene and checks the drawing layer by reading
 * back the window's pixels. A fill procedure declares each item's kind, texts and frame while the
 * scene opens the dialog, and a lists procedure fills the menu lists. The fixture then binds items
 * to the global variables below and draws them. AllKinds has one dialog with every item kind and
 * checks how each is drawn, hidden, cleared and refreshed. Small has five items and checks text
 * layout, marking, pressing, dimming, update rules and on-screen visibility. The globals outlive
 * each test, so tests that change them set them back or reset them in SetUp.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "dialogs/ModDialogIcons.h"
#include "dialogs/tests/DrawingScene.h"
#include "platform/ui/UiWindows.h"

// Drawing a dialog with every item kind, and what the drawing layer promises
// of item texts, pressed items, erasing, hiding and visibility.

namespace {

// Reference colours for the pixel checks. Same compares only the top byte of each 16-bit channel,
// so grey matches any pixel whose channels read 0xC0.
constexpr RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor black{0, 0, 0};
constexpr RGBColor grey{0xC000, 0xC000, 0xC000};
constexpr RGBColor red{0xFFFF, 0, 0};

// Declares one item on DrawingScene::Current, the record the fill procedures write into. x and y
// place the item's frame and w and h size it. Frame(item) reads the result back as a top, left,
// bottom, right rectangle.
void Declare(int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t y, int32_t w,
             int32_t h) {
  FillTextField_ModDialogUt(DrawingScene::Current, item, kind, Str(name), false, Str(text), x, y, w, h);
}

// ---------------------------------------------------------------------------
// A dialog with every item kind.

enum : int32_t {
  // Items are numbered from 1. Item 0 is the window itself, which later tests use for its
  // background colour and its visibility.
  OkButton = 1,
  CancelButton,
  AutoSwitch,
  HoldSwitch,
  FastRadio,
  SlowRadio,
  FilterBox,
  InvertBox,
  Channels,
  ChannelLabels,
  PlainText,
  TwoLines,
  Gain,
  Zap,
  Volts,
  MoveBoth,
  Comment,
  Frequency,
  Wave,
  Buffered,
  Drawn,
  FirstArrow,                 // eight arrows and triangles
  // ErrorMark takes the number right after the eighth icon, so the icons run from FirstArrow to
  // FirstArrow + 7.
  ErrorMark = FirstArrow + 8,
  TextA,  // a pane's items come before its riders: the riders' pass erases the pane
  Password,
  TextB,
  RiderA,
  RiderB,
  Unknown,
  // AllLast is passed as lastItem to Open, so every enumerator up to Unknown names an item of the
  // dialog.
  AllLast = Unknown
};

// Value variables bound to the items. The AllKinds fixture does not reset them, so a test that
// changes one, such as invertOn in the check box test, sets it back before it ends.
bool autoOn = true, holdOn = false, fastOn = true, slowOn = false, filterOn = true, invertOn = false, zapOn = true;
bool errorOn = true, riderA = false, riderB = false;
// 0xA5 is binary 10100101, so boxes 0, 2, 5 and 7 of the multi-check are crossed. Channels and
// ChannelLabels both read this variable.
int16_t channels = 0xA5;
// Drag and number values. With one decimal, gain is shown as " 12.5 dB". With two decimals, volts
// is shown as "2.50 mV".
double gain = 12.5, volts = 2.5;
// 41 bytes back edit texts declared with length 40, which leaves room for the terminating zero.
char comment[41] = "editable";
char secret[41] = "secret";
// Zero-based list indexes. Frequency 1 picks "100" from "10", "100", "1000" and adds the " Hz"
// suffix, giving "100 Hz". Wave 2 picks "Ramp".
uint8_t frequency = 1, wave = 2;

// The fill procedure handed to Open. Each Declare sets one item's kind, name, text and frame.
// Later binding in BindAllKinds adds values, procedures and pane ranges.
void FillAllKinds() {
  Declare(OkButton, Button_ItemKind, "OK", "OK", 14, 34, 70, 20);
  Declare(CancelButton, Button_ItemKind, "Cancel", "Cancel", 100, 34, 70, 20);
  Declare(AutoSwitch, Switch_ItemKind, "Auto", "Auto", 190, 34, 60, 20);
  Declare(HoldSwitch, Switch_ItemKind, "Hold", "Hold", 260, 34, 60, 20);
  Declare(FastRadio, RadioButton_ItemKind, "Fast", "Fast", 10, 62, 80, 16);
  Declare(SlowRadio, RadioButton_ItemKind, "Slow", "Slow", 100, 62, 80, 16);
  Declare(FilterBox, CheckBox_ItemKind, "Filter", "Filter", 190, 62, 80, 16);
  Declare(InvertBox, CheckBox_ItemKind, "Invert", "Invert", 280, 62, 80, 16);
  Declare(Channels, MultiCheck_ItemKind, "Channels", "Channels", 10, 88, 220, 16);
  // ChannelLabels has no text of its own. BindAllKinds gives it the same digit count and marks as
  // Channels, plus a drawing procedure for the box labels.
  Declare(ChannelLabels, MultiCheck_ItemKind, "Labels", "", 10, 104, 220, 16);
  Declare(PlainText, Text_ItemKind, "Plain", "Plain text", 250, 88, 120, 16);
  Declare(TwoLines, FramedText_ItemKind, "Lines", "Line one\rLine two", 10, 150, 120, 30);
  // The trailing space keeps the label apart from the number. The test expects the item's text to
  // start with "Gain " and to contain " 12.5 dB".
  Declare(Gain, FramedNumber_ItemKind, "Gain", "Gain ", 140, 150, 120, 18);
  Declare(Zap, FramedBool_ItemKind, "Zap", "Zap", 270, 150, 60, 18);
  Declare(Volts, Drag_ItemKind, "Volts", "", 10, 184, 90, 18);
  Declare(MoveBoth, Drag2_ItemKind, "Move", "Move", 112, 186, 60, 20);
  Declare(Comment, EditText_ItemKind, "Comment", "", 184, 184, 120, 18);
  Declare(Frequency, List_ItemKind, "Frequency", "", 316, 184, 90, 18);
  Declare(Wave, FramedList_ItemKind, "Wave", "", 420, 184, 80, 18);
  Declare(Buffered, Offscreen_ItemKind, "Buffered", "", 10, 240, 60, 40);
  Declare(Drawn, GWindow_ItemKind, "Drawn", "", 80, 240, 60, 40);
  const char* arrows[] = {"Left", "Right", "Up", "Down", "LeftRight", "UpDown", "Show", "Hide"};
  // Eight user items, each 24 pixels square, placed 30 pixels apart. Item k starts at 150 + 30k,
  // so the last one starts at 360.
  for (int32_t k = 0; k < 8; ++k) Declare(FirstArrow + k, User_ItemKind, arrows[k], "", 150 + k * 30, 230, 24, 24);
  Declare(ErrorMark, User_ItemKind, "Error", "", 400, 260, 18, 18);
  // TextA and TextB share one frame. The pane ranges put TextA through Password in pane 1 and
  // TextB in pane 2, so only the active pane's text may show there.
  Declare(TextA, Text_ItemKind, "TextA", "Inside pane A", 24, 316, 200, 16);
  Declare(Password, EditText_ItemKind, "Password", "", 24, 342, 120, 18);
  Declare(TextB, Text_ItemKind, "TextB", "Inside pane B", 24, 316, 200, 16);
  Declare(RiderA, Pane_ItemKind, "RiderA", "Pane A", 14, 290, 70, 20);
  Declare(RiderB, Pane_ItemKind, "RiderB", "Pane B", 84, 290, 70, 20);
  // An item of unknown kind. The test expects nothing at all to be drawn in its frame.
  Declare(Unknown, NotKnown_ItemKind, "Unknown", "unknown", 300, 340, 60, 16);
}

// The lists procedure handed to Open. Each list gets a suffix that is appended to the chosen
// entry, then its entries in index order.
void ListsAllKinds() {
  DialogRecord* d = DrawingScene::Current;
  CreateMenuList_ModDialogUt(d, Frequency, Str(" Hz"));
  for (const char* e : {"10", "100", "1000"}) AddListItem_ModDialogUt(d, Frequency, Str(e));
  CreateMenuList_ModDialogUt(d, Wave, Str(""));
  for (const char* e : {"Sine", "Square", "Ramp"}) AddListItem_ModDialogUt(d, Wave, Str(e));
}

// Gives an item only its value address. Both procedures are left as NoProc_ModDialogUt.
void Bind(DialogRecord* d, int32_t item, void* address) {
  FillProcField_ModDialogUt(d, item, address, NoProc_ModDialogUt, NoProc_ModDialogUt);
}

// Gives the declared items their values, formats, drawing procedures and panes. The fixture calls
// this after Open and before CheckAllValues_ModDialogUt.
void BindAllKinds(DrawingScene& scene) {
  DialogRecord* d = &scene.dialog;
  // OK gets the Return key, and the test below expects it to be drawn as the default button, with
  // the thick frame outside its own.
  SetCommandKey_ModDialogUt(d, OkButton, 2, '\r', 0, false, true);
  Bind(d, AutoSwitch, &autoOn);
  Bind(d, HoldSwitch, &holdOn);
  Bind(d, FastRadio, &fastOn);
  Bind(d, SlowRadio, &slowOn);
  Bind(d, FilterBox, &filterOn);
  Bind(d, InvertBox, &invertOn);
  Bind(d, Channels, &channels);
  Bind(d, ChannelLabels, &channels);
  Bind(d, Zap, &zapOn);
  Bind(d, Frequency, &frequency);
  Bind(d, Wave, &wave);
  Bind(d, ErrorMark, &errorOn);
  Bind(d, RiderA, &riderA);
  Bind(d, RiderB, &riderB);
  // Gain and Volts get their suffix, value type, digits, step and range here, and their variable
  // from the Bind call that follows.
  FillDragField_ModDialogUt(d, Gain, Str(" dB"), 1, LongRealValue, 9, 1, 0.1, 0.0, 100.0, 1.0, false, 0);
  Bind(d, Gain, &gain);
  FillDragField_ModDialogUt(d, Volts, Str(" mV"), 1, LongRealValue, 9, 2, 0.01, 0.0, 10.0, 1.0, false, 0);
  Bind(d, Volts, &volts);
  FillEdittextField_ModDialogUt(d, Comment, comment, 40);
  FillEdittextField_ModDialogUt(d, Password, secret, 40);
  // Password is marked after FillEdittextField_ModDialogUt, and the test expects it to draw as
  // stars.
  scene.Item(Password).isPassword = true;
  scene.Item(TwoLines).textV = 12;
  scene.Item(Channels).digits = 8;
  // Channels shows 8 boxes, and boxes 2 and 3 are drawn red, which the multi-check test checks box
  // by box.
  scene.Item(Channels).markFirst = 2;
  scene.Item(Channels).markLast = 3;
  scene.Item(ChannelLabels).digits = 8;
  scene.Item(ChannelLabels).markFirst = 2;
  scene.Item(ChannelLabels).markLast = 3;
  // ChannelLabels draws the box digits, and the marked digits 2 and 3 show red.
  scene.Item(ChannelLabels).drawItemProc = MultiCheckLabel_ModDialogIcons;
  ItemProc_Type arrows[] = {ArrowLeft_ModDialogIcons,      ArrowRight_ModDialogIcons, ArrowUp_ModDialogIcons,
                            ArrowDown_ModDialogIcons,      ArrowLeftRight_ModDialogIcons,
                            ArrowUpDown_ModDialogIcons,    ShowIcon_ModDialogIcons,   HideIcon_ModDialogIcons};
  // Icon k of arrows goes to item FirstArrow + k, in the same order as the names declared in
  // FillAllKinds.
  for (int32_t k = 0; k < 8; ++k) scene.Item(FirstArrow + k).drawItemProc = arrows[k];
  scene.Item(ErrorMark).drawItemProc = ErrorIcon_ModDialogIcons;
  scene.Item(ErrorMark).justification = 1;
  // Both riders get the same pane rectangle, so the two panes occupy one area and only the active
  // one is drawn.
  FillPaneRect_ModDialogUt(d, RiderA, 8, 500, 70);
  FillPaneRect_ModDialogUt(d, RiderB, 8, 500, 70);
  // Pane 1 belongs to RiderA and holds TextA through Password. Pane 2 belongs to RiderB and holds
  // TextB only.
  SetPaneOwner_ModDialogUt(d, 1, RiderA);
  SetPaneOwner_ModDialogUt(d, 2, RiderB);
  SetPaneRange_ModDialogUt(d, 1, TextA, Password);
  SetPaneRange_ModDialogUt(d, 2, TextB, TextB);
}

// Fixture that opens the dialog with every item kind, 520 by 380 pixels, fully bound and drawn
// with pane 1 active.
struct AllKinds : ::testing::Test {
  DrawingScene scene;
  void SetUp() override {
    ASSERT_TRUE(scene.Open("AllKinds", AllLast, 520, 380, FillAllKinds, ListsAllKinds));
    BindAllKinds(scene);
    // Values are checked once everything is bound. Activating RiderA afterwards sets riderA and
    // clears riderB, which the first test asserts.
    CheckAllValues_ModDialogUt(&scene.dialog);
    SetActivePane_ModDialog(&scene.dialog, RiderA);
  }
  // Returns a reference into the item, so later changes to the item show through it.
  const GfxRect& Frame(int32_t item) { return scene.Item(item).frame; }
  // The pixel at the frame's midpoint, with halves rounded down by integer division.
  RGBColor Centre(int32_t item) {
    const GfxRect& f = Frame(item);
    return scene.At((f.left + f.right) / 2, (f.top + f.bottom) / 2);
  }
};

TEST_F(AllKinds, EveryKindIsDrawnAndWrittenAsPng) {
  // The PNG is written before any check, so the full drawing can be inspected even when a check
  // fails.
  ASSERT_EQ(SavePNG_Gfx(scene.Port(), "AllKinds.png"), 0);

  // Buttons: rounded frames; the default button has a thick one 4 pixels out.
  const GfxRect& ok = Frame(OkButton);
  const GfxRect& cancel = Frame(CancelButton);
  int16_t mid = int16_t((ok.top + ok.bottom) / 2);
  EXPECT_TRUE(DrawingScene::IsDark(scene.At(ok.left, mid)));
  // The top-left corner pixel lies outside the rounded frame, so it stays light.
  EXPECT_FALSE(DrawingScene::IsDark(scene.At(ok.left, ok.top)));  // rounded corner
  // Columns 2 to 4 pixels left of OK belong to the default button's thick outer frame.
  for (int16_t dx : {2, 3, 4}) EXPECT_TRUE(DrawingScene::IsDark(scene.At(ok.left - dx, mid))) << dx;
  // Cancel is not the default button, so the same column next to it stays light.
  EXPECT_FALSE(DrawingScene::IsDark(scene.At(cancel.left - 3, mid)));
  // Shrinking the frame by 3 leaves only the inside, so dark pixels there can only be the label.
  EXPECT_GT(scene.Dark(Grown(cancel, -3)), 10);  // its label

  // Switches show their state by colour: on is drawn on the high colour.
  EXPECT_TRUE(DrawingScene::Same(scene.At(Frame(AutoSwitch).left + 4, Frame(AutoSwitch).top + 3), black));
  EXPECT_TRUE(DrawingScene::Same(scene.At(Frame(HoldSwitch).left + 4, Frame(HoldSwitch).top + 3), white));
  EXPECT_TRUE(DrawingScene::Same(scene.At(Frame(Zap).left + 2, Frame(Zap).top + 2), black));

  // Radio dot, check box cross.
  auto radioCentre = [&](int32_t item) {
    // The radio dot is expected 8 pixels in from the frame's left edge, on its middle row.
    return scene.At(Frame(item).left + 8, (Frame(item).top + Frame(item).bottom) / 2);
  };
  EXPECT_TRUE(DrawingScene::IsDark(radioCentre(FastRadio)));
  EXPECT_FALSE(DrawingScene::IsDark(radioCentre(SlowRadio)));
  // Shrinking the box by 1 leaves out its outline, so only a cross can make dark pixels inside.
  GfxRect onBox = Grown(scene.Item(FilterBox).specific.check.box, -1);
  GfxRect offBox = Grown(scene.Item(InvertBox).specific.check.box, -1);
  EXPECT_GT(scene.Dark(onBox), 8);
  EXPECT_EQ(scene.Dark(offBox), 0);

  // Multi-check: 8 boxes, crosses where the bits of 0xA5 are set, boxes 2 and 3 red.
  const auto& check = scene.Item(Channels).specific.check;
  // Box k is the first box moved k * step to the right. With step 20, box 3 starts 60 pixels after
  // box 0. Its dark pixels follow bit k of 0xA5, and only boxes 2 and 3 are red.
  for (int32_t k = 0; k < 8; ++k) {
    GfxRect box = check.box;
    OffsetRect_Gfx(box, int16_t(k * check.step), 0);
    EXPECT_EQ(scene.Dark(Grown(box, -1)) > 0, ((channels >> k) & 1) != 0) << "box " << k;
    EXPECT_EQ(DrawingScene::IsRed(scene.At(box.left, box.top + 1)), k == 2 || k == 3) << "box " << k;
  }
  // Where a ninth box would be, only its left column is read. It must hold nothing, which shows
  // that 8 digits draw exactly 8 boxes.
  GfxRect ninth = check.box;
  OffsetRect_Gfx(ninth, int16_t(8 * check.step), 0);
  EXPECT_EQ(scene.Dark(GfxRect{ninth.top, ninth.left, ninth.bottom, int16_t(ninth.left + 1)}), 0);
  EXPECT_GT(scene.Red(Frame(ChannelLabels)), 0);  // the digits 2 and 3

  // Framed texts, numbers and lists: a frame one pixel outside; drag items,
  // edit texts and lists a drop shadow below and right.
  for (int32_t item : {TwoLines, Gain, Wave}) {
    const GfxRect& f = Frame(item);
    EXPECT_TRUE(DrawingScene::IsDark(scene.At(f.left - 1, (f.top + f.bottom) / 2))) << item;
    EXPECT_FALSE(DrawingScene::IsDark(scene.At(f.right + 1, (f.top + f.bottom) / 2))) << item;
  }
  // Kinds with a drop shadow are dark to the right and below the frame. The shadow is offset
  // downwards, so the top-right pixel stays light.
  for (int32_t item : {Volts, Comment, Frequency}) {
    const GfxRect& f = Frame(item);
    EXPECT_TRUE(DrawingScene::IsDark(scene.At(f.right + 1, (f.top + f.bottom) / 2))) << item;
    EXPECT_TRUE(DrawingScene::IsDark(scene.At(f.left + 4, f.bottom + 1))) << item;
    EXPECT_FALSE(DrawingScene::IsDark(scene.At(f.right + 1, f.top))) << item;
  }
  EXPECT_EQ(std::strncmp(scene.Item(Gain).text, "Gain ", 5), 0);  // the label before the number
  EXPECT_NE(std::strstr(scene.Item(Gain).text, " 12.5 dB"), nullptr);
  EXPECT_STREQ(scene.Item(Frequency).text, "100 Hz");
  EXPECT_STREQ(scene.Item(Wave).text, "Ramp");
  EXPECT_GT(scene.Dark(Frame(Volts)), 20);  // "2.50 mV"

  // The two item windows are framed; the user items show their icons.
  for (int32_t item : {Buffered, Drawn}) {
    // Both item windows have a frame one pixel left of their frame, checked 5 rows below the top.
    EXPECT_TRUE(DrawingScene::IsDark(scene.At(Frame(item).left - 1, Frame(item).top + 5))) << item;
  }
  for (int32_t k = 0; k < 8; ++k) EXPECT_GT(scene.Dark(Frame(FirstArrow + k)), 10) << "arrow " << k;
  // The centre of the error icon is either exactly black or exactly white.
  EXPECT_TRUE(DrawingScene::Same(Centre(ErrorMark), black) || DrawingScene::Same(Centre(ErrorMark), white));

  // Panes: the active rider's pane shows its items, the other pane's are not drawn.
  EXPECT_TRUE(riderA);
  EXPECT_FALSE(riderB);
  EXPECT_GT(scene.Dark(Frame(TextA)), 20);
  EXPECT_GT(scene.Dark(Frame(Password)), 10);
  // The unknown kind draws nothing, so its whole frame stays white.
  EXPECT_TRUE(scene.AllOf(Frame(Unknown), white));
}

// Hiding must clear every pixel the item drew, including what lies outside its frame.
TEST_F(AllKinds, HiddenItemsLeaveTheBackgroundAndRedrawBringsThemBack) {
  // The areas are worked out before hiding. Comment's area reaches 2 pixels right and down to
  // cover the shadow. OK's area reaches 4 pixels out to cover the default frame.
  const GfxRect gainArea = Grown(Frame(Gain), 1);
  const GfxRect commentArea{int16_t(Frame(Comment).top - 1), int16_t(Frame(Comment).left - 1),
                            int16_t(Frame(Comment).bottom + 2), int16_t(Frame(Comment).right + 2)};
  const GfxRect okArea = Grown(Frame(OkButton), 4);
  // Guards the later AllOf check: Gain must have drawn something to begin with.
  ASSERT_GT(scene.Dark(gainArea), 0);
  for (int32_t item : {Gain, Comment, OkButton}) HideItem_ModDialog(&scene.dialog, item);
  EXPECT_TRUE(scene.AllOf(gainArea, white));
  EXPECT_TRUE(scene.AllOf(commentArea, white));  // the drop shadow too
  EXPECT_TRUE(scene.AllOf(okArea, white));       // and the default button's thick frame
  EXPECT_TRUE(DrawingScene::IsDark(scene.At(okArea.left - 1, (okArea.top + okArea.bottom) / 2)) == false);

  // Redrawing a hidden item draws it again, and the test expects Gain's frame back.
  UpdateItem_ModDialog(&scene.dialog, Gain);
  EXPECT_GT(scene.Dark(gainArea), 20);
}

// Clearing fills with the item's backColor. Painting fills with the given colour, which covers the
// shadow area too.
TEST_F(AllKinds, ClearAndPaintUseTheirColours) {
  scene.Item(PlainText).backColor = grey;
  ClearItem_ModDialog(&scene.dialog, PlainText);
  EXPECT_TRUE(scene.AllOf(Frame(PlainText), grey));
  PaintItem_ModDialog(&scene.dialog, Comment, red);
  const GfxRect& c = Frame(Comment);
  EXPECT_TRUE(scene.AllOf(GfxRect{int16_t(c.top - 1), int16_t(c.left - 1), int16_t(c.bottom + 2),
                                   int16_t(c.right + 2)},
                          red));
  // Items outside 1..lastItem are not painted.
  PaintItem_ModDialog(&scene.dialog, AllLast + 1, red);
  PaintItem_ModDialog(&scene.dialog, 0, red);
  EXPECT_TRUE(scene.AllOf(GfxRect{0, 0, 4, 4}, white));
}

// UpdateValues_ModDialog picks up a changed variable. UpdateItem_ModDialog redraws the box from
// the variable as well.
TEST_F(AllKinds, ACheckedBoxDiffersFromAnUncheckedOneAfterAnUpdate) {
  GfxRect box = Grown(scene.Item(InvertBox).specific.check.box, -1);
  ASSERT_EQ(scene.Dark(box), 0);
  invertOn = true;
  UpdateValues_ModDialog(&scene.dialog);
  EXPECT_GT(scene.Dark(box), 8);
  // Setting invertOn back keeps the next test's dialog unchanged, since the fixture does not reset
  // globals.
  invertOn = false;
  UpdateItem_ModDialog(&scene.dialog, InvertBox);
  EXPECT_EQ(scene.Dark(box), 0);
}

// Drawing sets needsUpdate on the dialog and needsRedraw on the item. Flushing with
// ConditionalUpdate_ModDialogTools clears needsUpdate again.
TEST_F(AllKinds, DrawingMarksTheDialogAndFlushingClearsTheMark) {
  ForceUpdate_ModDialog(&scene.dialog);
  EXPECT_FALSE(scene.dialog.needsUpdate);
  UpdateItem_ModDialog(&scene.dialog, PlainText);
  EXPECT_TRUE(scene.dialog.needsUpdate);
  EXPECT_TRUE(scene.Item(PlainText).needsRedraw);
  ConditionalUpdate_ModDialogTools(&scene.dialog);
  EXPECT_FALSE(scene.dialog.needsUpdate);
  // A hidden dialog is not flushed, but loses the mark all the same.
  Hide_ModDialog(&scene.dialog);
  // The mark is set by hand on the hidden dialog, and ForceUpdate_ModDialog must still clear it.
  scene.dialog.needsUpdate = true;
  ForceUpdate_ModDialog(&scene.dialog);
  EXPECT_FALSE(scene.dialog.needsUpdate);
}

// ---------------------------------------------------------------------------
// Small dialogs for the text, highlighting and update rules.

int32_t secondCalls[8];
// Counters for the second procedures: entry 1 counts ButtonItem's calls and entry 2 counts
// BoxItem's.
void CountSecond1() { ++secondCalls[1]; }
void CountSecond2() { ++secondCalls[2]; }

// Five items numbered from 1. SmallLast is passed to Open as lastItem.
enum : int32_t { TextItem = 1, ButtonItem, SwitchItem, BoxItem, OtherText, SmallLast = OtherText };
// 80 bytes back the text item declared with length 79.
char textValue[80] = "abc";
bool switchValue = false, boxValue = false;

// The fill procedure for Small. OtherText starts empty, and tests give it a text of their own.
void FillSmall() {
  Declare(TextItem, FramedText_ItemKind, "Text", "abc", 20, 60, 200, 40);
  Declare(ButtonItem, Button_ItemKind, "Button", "Press", 20, 100, 80, 20);
  Declare(SwitchItem, Switch_ItemKind, "Switch", "Switch", 120, 100, 80, 20);
  Declare(BoxItem, CheckBox_ItemKind, "Box", "Box", 20, 130, 80, 16);
  Declare(OtherText, FramedText_ItemKind, "Other", "", 20, 190, 200, 40);
}

struct Small : ::testing::Test {
  DrawingScene scene;
  void SetUp() override {
    // The globals outlive each test, so they are reset before the dialog is opened.
    std::strcpy(textValue, "abc");
    switchValue = boxValue = false;
    ASSERT_TRUE(scene.Open("Small", SmallLast, 260, 220, FillSmall));
    FillEdittextField_ModDialogUt(&scene.dialog, TextItem, textValue, 79);
    // The button has no value address. Its second procedure counts calls in secondCalls[1].
    FillProcField_ModDialogUt(&scene.dialog, ButtonItem, nullptr, NoProc_ModDialogUt, CountSecond1);
    FillProcField_ModDialogUt(&scene.dialog, SwitchItem, &switchValue, NoProc_ModDialogUt, NoProc_ModDialogUt);
    FillProcField_ModDialogUt(&scene.dialog, BoxItem, &boxValue, NoProc_ModDialogUt, CountSecond2);
    // Drawing once up front means every test starts from a drawn window.
    Update_ModDialog(&scene.dialog);
  }
  DialogItem& Text() { return scene.Item(TextItem); }
  const GfxRect& Frame(int32_t item) { return scene.Item(item).frame; }
  // Draws the text item with the given text and answers its dark pixels' bounds.
  GfxRect Draw(const char* text) {
    std::strcpy(textValue, text);
    UpdateItem_ModDialog(&scene.dialog, TextItem);
    return scene.DarkBounds(Frame(TextItem));
  }
  // The same drawing of another item holding the same text? Compare images.
  bool SameImage(const GfxRect& a, const GfxRect& b) {
    for (int32_t v = 0; v < a.bottom - a.top; ++v) {
      for (int32_t h = 0; h < a.right - a.left; ++h) {
        if (!DrawingScene::Same(scene.At(a.left + h, a.top + v), scene.At(b.left + h, b.top + v))) return false;
      }
    }
    return true;
  }
};

TEST_F(Small, ACarriageReturnStartsALineOneLineSpacingLowerAndALineFeedAfterItIsSkipped) {
  Text().justification = 0;
  Text().textH = 3;
  Text().textV = 12;
  GfxRect one = Draw("abc");
  GfxRect two = Draw("abc\rdef");
  EXPECT_EQ(two.top, one.top);
  // The second line's glyphs end lower by exactly lineSpacing, while the first line's top stays
  // where it was.
  EXPECT_EQ(two.bottom - one.bottom, Text().lineSpacing);
  // The global factor is set back at once so later drawings are not scaled. The assertion runs
  // afterwards on the stored bounds.
  FontFactor_MacEnv = 1.5;  // the spacing grows with the font factor
  GfxRect scaled = Draw("abc\rdef");
  FontFactor_MacEnv = 1.0;
  EXPECT_GT(scaled.bottom - scaled.top, two.bottom - two.top);

  // "abc" CR LF "def" draws exactly what "abc" CR "def" draws.
  Draw("abc\rdef");
  // OtherText's value points at its own text buffer, so it draws whatever is copied into text.
  scene.Item(OtherText).valueAddress = scene.Item(OtherText).text;
  std::strcpy(scene.Item(OtherText).text, "abc\r\ndef");
  scene.Item(OtherText).justification = 0;
  scene.Item(OtherText).textH = 3;
  scene.Item(OtherText).textV = 12;
  UpdateItem_ModDialog(&scene.dialog, OtherText);
  EXPECT_TRUE(SameImage(Frame(TextItem), Frame(OtherText)));
}

// The text is cut by the drawing itself, not beforehand. Drawing stops once more than maxLength
// characters are consumed.
TEST_F(Small, DrawingEndsOnceMoreThanTheLengthIsConsumed) {
  // A kind whose text is not cut to its length beforehand.
  DialogItem& o = scene.Item(OtherText);
  o.kind = User_ItemKind;
  o.drawItemProc = TextOnly_ModDialogIcons;
  o.valueType = LongRealValue;
  // The item gets a numeric value of its own, so TextOnly_ModDialogIcons is fed only through
  // o.text.
  o.valueAddress = &o.value;
  o.justification = 0;
  o.textV = 12;
  auto bounds = [&](const char* text, int16_t length) {
    std::strcpy(o.text, text);
    o.maxLength = length;
    UpdateItem_ModDialog(&scene.dialog, OtherText);
    return scene.DarkBounds(Frame(OtherText));
  };
  GfxRect two = bounds("1\r2", 79);
  GfxRect three = bounds("1\r2\r3", 79);
  ASSERT_GT(three.bottom, two.bottom);
  // With length 3, the fourth character consumed, the second CR, ends the drawing. So the third
  // line is missing and the bottom matches the two-line case.
  EXPECT_EQ(bounds("1\r2\r3", 3).bottom, two.bottom);  // "1", CR, "2", CR: four consumed
}

TEST_F(Small, MarkedCharactersAreDrawnInTheHighColour) {
  Text().justification = 0;
  Text().textH = 3;
  Text().specific.framed.highColor = red;
  Text().markFirst = 2;
  Text().markLast = 5;
  Draw("MMMMMMMM");
  const GfxRect& f = Frame(TextItem);
  GfxRect reds = scene.DarkBounds(f);  // every glyph is dark or red
  // The average glyph width. For example, 8 glyphs spanning 80 pixels give 10, so the red area
  // runs from f.left + 23 to f.left + 53, which is characters 2 to 4 after the textH of 3.
  int32_t charWidth = (reds.right - reds.left) / 8;
  GfxRect redArea{f.top, int16_t(f.left + 3 + 2 * charWidth), f.bottom, int16_t(f.left + 3 + 5 * charWidth)};
  // A glyph's smoothed edge may reach into its neighbour's column.
  GfxRect before{f.top, f.left, f.bottom, int16_t(redArea.left - 3)};
  GfxRect after{f.top, int16_t(redArea.right + 3), f.bottom, f.right};
  // Characters 2 to 4 must show red, while the neighbouring columns outside a 3-pixel margin must
  // show none.
  EXPECT_GT(scene.Red(redArea), 10);
  EXPECT_EQ(scene.Red(before), 0);
  EXPECT_EQ(scene.Red(after), 0);
  // A markFirst of -1 marks nothing.
  Text().markFirst = -1;
  Draw("MMMMMMMM");
  EXPECT_EQ(scene.Red(f), 0);
}

TEST_F(Small, JustificationPlacesTheFirstSegmentOfEachLine) {
  const GfxRect& f = Frame(TextItem);
  Text().justification = 0;
  Text().textH = 10;
  GfxRect left = Draw("mmm");
  int32_t width = left.right - left.left;
  // Left justification starts the text textH pixels in.
  EXPECT_NEAR(left.left, f.left + 10, 1);

  Text().justification = 1;
  GfxRect centred = Draw("mmm");
  // Centring stores its offset in textH. For example, text 60 wide in a 200-wide frame gives about
  // 70.
  EXPECT_NEAR(Text().textH, (f.right - f.left - width) / 2, 2);  // the offset is stored
  EXPECT_NEAR(centred.left, f.left + Text().textH, 1);

  Text().justification = 2;
  Text().textH = 10;
  GfxRect right = Draw("mmm");
  // Right justification ends the text textH pixels before the right edge.
  EXPECT_NEAR(right.right, f.right - 10, 2);

  // Wider than the item: 1 pixel in (centred, right) or left of the edge (last).
  const char* wide = "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm";
  // Too wide for the frame: centred and right both fall back to 1 pixel in from the left edge.
  for (uint8_t j : {uint8_t(1), uint8_t(2)}) {
    Text().justification = j;
    Text().textH = 10;
    GfxRect r = Draw(wide);
    EXPECT_NEAR(r.left, f.left + 1, 1) << int(j);
  }
  // Last: started left of the frame, so that it ends textH from the right edge.
  Text().justification = 3;
  Text().textH = 10;
  GfxRect last = Draw(wide);
  EXPECT_NEAR(last.right, f.right - 10, 2);
}

TEST_F(Small, APasswordShowsOneStarPerCharacter) {
  DialogItem& t = Text();
  t.kind = EditText_ItemKind;
  t.justification = 0;
  t.isPassword = true;
  Draw("123456789");
  EXPECT_STREQ(textValue, "123456789");  // the variable keeps the text
  GfxRect starsArea = Frame(TextItem);
  t.isPassword = false;
  scene.Item(OtherText).valueAddress = scene.Item(OtherText).text;
  scene.Item(OtherText).justification = 0;
  // OtherText gets the same offsets, so plain stars drawn there can match the password's image
  // pixel for pixel.
  scene.Item(OtherText).textV = t.textV;
  scene.Item(OtherText).textH = t.textH;
  std::strcpy(scene.Item(OtherText).text, "*********");
  UpdateItem_ModDialog(&scene.dialog, OtherText);
  EXPECT_TRUE(SameImage(starsArea, Frame(OtherText)));
}

TEST_F(Small, TextsAreCutToTheirLengthInTheirVariable) {
  // The cut is written back into textValue, so the variable itself loses the extra characters.
  Text().maxLength = 4;
  Draw("abcdefg");
  EXPECT_STREQ(textValue, "abc");  // framed texts: length - 1
  Text().kind = EditText_ItemKind;
  Draw("abcdefg");
  EXPECT_STREQ(textValue, "abcd");  // edit texts hold length characters
}

TEST_F(Small, ASwitchShowsItsStateByColourAndNeverAsPressed) {
  const GfxRect& f = Frame(SwitchItem);
  auto corner = [&] { return scene.At(f.left + 4, f.top + 3); };
  switchValue = true;
  UpdateItem_ModDialog(&scene.dialog, SwitchItem);
  EXPECT_TRUE(DrawingScene::Same(corner(), black));  // the high colour, the inverse of white
  // The label is counted as light pixels inside a 4-pixel margin, because on the black high colour
  // it is drawn light.
  int32_t whiteText = scene.Count(Grown(f, -4), [](const RGBColor& c) { return !DrawingScene::IsDark(c); });
  EXPECT_GT(whiteText, 5);
  // A highlighted switch still shows only its state: the corner stays black, and turns white once
  // the switch is off.
  scene.Item(SwitchItem).isHilited = true;
  UpdateItem_ModDialog(&scene.dialog, SwitchItem);
  EXPECT_TRUE(DrawingScene::Same(corner(), black));
  switchValue = false;
  UpdateItem_ModDialog(&scene.dialog, SwitchItem);
  EXPECT_TRUE(DrawingScene::Same(corner(), white));

  // A pressed button is drawn pressed again after a redraw.
  const GfxRect& b = Frame(ButtonItem);
  // A button whose isHilited is set is drawn black inside again after a redraw.
  scene.Item(ButtonItem).isHilited = true;
  UpdateItem_ModDialog(&scene.dialog, ButtonItem);
  EXPECT_TRUE(DrawingScene::Same(scene.At(b.left + 4, b.top + 4), black));
}

// The item holding the cursor is drawn on white when its background is too dark. Here that is
// level 10000 but not 20000, and an item not holding the cursor keeps its dark background.
TEST_F(Small, TheItemHoldingTheCursorStaysReadableOnADarkBackground) {
  struct Case {
    uint16_t level;
    bool current;
    RGBColor drawnOn;
  };
  const Case cases[] = {
      {10000, true, white},
      {20000, true, RGBColor{20000, 20000, 20000}},
      {10000, false, RGBColor{10000, 10000, 10000}},
  };
  for (const Case& c : cases) {
    Text().backColor = RGBColor{c.level, c.level, c.level};
    Text().isInverted = false;
    scene.dialog.currentItem = int16_t(c.current ? TextItem : 0);
    // An empty text leaves the sampled pixel to the background alone.
    Draw("");
    RGBColor p = scene.At(Frame(TextItem).left + 2, Frame(TextItem).top + 2);
    EXPECT_TRUE(DrawingScene::Same(p, c.drawnOn)) << c.level << " " << c.current;
  }
}

// A disabled item reads as dimmed text: each pixel of its text lies halfway
// between the enabled drawing and the background, so every letter shows
// whole in grey. A grey pattern over antialiased letters would leave some of
// their pixels at full colour and take others out, a dotted ring round a
// lone "0" that reads as a stray glyph.
TEST_F(Small, ADisabledItemReadsAsDimmedTextAndAnItemOfAnotherPaneIsNotDrawn) {
  const GfxRect& f = Frame(TextItem);
  auto pixels = [&] {
    std::vector<RGBColor> all;
    for (int32_t v = f.top; v < f.bottom; ++v)
      for (int32_t h = f.left; h < f.right; ++h) all.push_back(scene.At(h, v));
    return all;
  };
  struct Case {
    const char* text;
    uint8_t style;
    RGBColor back;
    bool byAccess;
  };
  const Case cases[] = {{"0", 0, white, false},
                        {"WWWWWW", Bold_TextStyle, white, false},
                        {"0.00 s", 0, RGBColor{0xC000, 0xC000, 0xFFFF}, false},
                        {"WWWWWW", 0, white, true}};  // above the login's rights: disabled too
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Text().textStyle = c.style;
    Text().backColor = c.back;
    Text().isEnabled = true;
    Text().accessLevel = 0;
    Draw(c.text);
    const std::vector<RGBColor> enabled = pixels();
    if (c.byAccess) {
      Text().accessLevel = 1;
    } else {
      Text().isEnabled = false;
    }
    Draw(c.text);
    const std::vector<RGBColor> disabled = pixels();
    // Compares top bytes. For black text on white, wanted is (0 + 255) / 2 = 127, and the disabled
    // pixel must read between 125 and 129.
    auto halfway = [&](uint16_t e, uint16_t b, uint16_t d) {
      const int32_t wanted = ((e >> 8) + (b >> 8)) / 2;
      return std::abs(wanted - (d >> 8)) <= 2;
    };
    int32_t text = 0, dimmed = 0;
    for (size_t i = 0; i < enabled.size(); ++i) {
      const RGBColor &e = enabled[i], &d = disabled[i];
      // Pixels that show background when enabled must show background when disabled too.
      if (DrawingScene::Same(e, c.back)) {
        EXPECT_TRUE(DrawingScene::Same(d, c.back)) << "pixel " << i << " outside the text";
        continue;
      }
      ++text;
      if (halfway(e.red, c.back.red, d.red) && halfway(e.green, c.back.green, d.green) &&
          halfway(e.blue, c.back.blue, d.blue))
        ++dimmed;
    }
    EXPECT_GT(text, 10);
    EXPECT_EQ(dimmed, text) << "of the text's pixels, only " << dimmed << " of " << text << " are dimmed";
  }
  // The item is restored so the pane check below draws it enabled and plain.
  Text().accessLevel = 0;
  Text().isEnabled = true;
  Text().textStyle = 0;
  Text().backColor = white;

  // Clears the old text first. An item that is not drawn would otherwise leave the earlier pixels
  // in place.
  Draw("");
  Text().pane = 2;
  scene.dialog.activePane = 1;
  Draw("abc");
  // The item lies in pane 2 while pane 1 is active, so its text is not drawn.
  EXPECT_EQ(scene.Dark(Grown(f, -1)), 0);
}

TEST_F(Small, PlainUpdatesClearOnlyColouredWindows) {
  // Rectangle fields run top, left, bottom, right: a 10 by 10 spot at left 230, top 200.
  GfxRect spot{200, 230, 210, 240};
  scene.Scribble(spot);
  Update_ModDialog(&scene.dialog);
  EXPECT_TRUE(scene.AllOf(spot, black));  // white window: not cleared
  // Item 0's background colour is the window's.
  scene.Item(0).backColor = grey;
  Update_ModDialog(&scene.dialog);
  EXPECT_TRUE(scene.AllOf(spot, grey));
  scene.Item(0).backColor = white;
  scene.Scribble(spot);
  // The true argument clears even a white window.
  DoUpdate_ModDialog(&scene.dialog, true);
  EXPECT_TRUE(scene.AllOf(spot, white));
}

TEST_F(Small, ValueItemsAreRefreshedByUpdateValuesAndEveryItemByUpdateItem) {
  secondCalls[1] = secondCalls[2] = 0;
  // UpdateValues_ModDialog calls the check box's second procedure but not the button's.
  // UpdateItem_ModDialog and Update_ModDialog call both.
  UpdateValues_ModDialog(&scene.dialog);
  EXPECT_EQ(secondCalls[1], 0);  // a button only when forced
  EXPECT_EQ(secondCalls[2], 1);
  UpdateItem_ModDialog(&scene.dialog, ButtonItem);
  EXPECT_EQ(secondCalls[1], 1);
  Update_ModDialog(&scene.dialog);
  EXPECT_EQ(secondCalls[1], 2);
  EXPECT_EQ(secondCalls[2], 2);
  // An invisible item is brought up to date but not drawn.
  scene.Item(BoxItem).isVisibleItem = false;
  // An invisible item still runs its second procedure, but it is not marked for redrawing.
  scene.Item(BoxItem).needsRedraw = false;
  UpdateItem_ModDialog(&scene.dialog, BoxItem);
  EXPECT_EQ(secondCalls[2], 3);
  EXPECT_FALSE(scene.Item(BoxItem).needsRedraw);
}

TEST_F(Small, PressingInvertsButtonLikeItemsOnly) {
  const GfxRect& b = Frame(ButtonItem);
  auto inside = [&] { return scene.At(b.left + 4, b.top + 4); };
  auto corner = [&] { return scene.At(b.left, b.top); };
  DialogContext context;
  // SetInverted_ModDialog takes no dialog, so it works on the dialog whose state
  // GetState_ModDialogTools set up. ResetState_ModDialogTools ends that state below.
  ASSERT_TRUE(GetState_ModDialogTools(context, &scene.dialog));
  SetInverted_ModDialog(ButtonItem, true);
  EXPECT_TRUE(scene.Item(ButtonItem).isHilited);
  EXPECT_TRUE(DrawingScene::Same(inside(), black));
  // Pressing inverts a rounded shape, so the frame's corner pixel stays white.
  EXPECT_TRUE(DrawingScene::Same(corner(), white));  // a rounded inversion
  SetInverted_ModDialog(ButtonItem, true);             // already pressed: no change
  EXPECT_TRUE(DrawingScene::Same(inside(), black));
  SetInverted_ModDialog(ButtonItem, false);
  EXPECT_FALSE(scene.Item(ButtonItem).isHilited);
  EXPECT_TRUE(DrawingScene::Same(inside(), white));

  // Text kinds are not pressed; an invisible item only forgets it was.
  SetInverted_ModDialog(TextItem, true);
  EXPECT_FALSE(Text().isHilited);
  scene.Item(BoxItem).isHilited = true;
  scene.Item(BoxItem).isVisibleItem = false;
  // The hidden box that was pressed loses its isHilited and is not drawn.
  SetInverted_ModDialog(BoxItem, true);
  EXPECT_FALSE(scene.Item(BoxItem).isHilited);
  ResetState_ModDialogTools(context);

  // InvertItem inverts once without touching isHilited; twice restores.
  const GfxRect& t = Frame(TextItem);
  RGBColor before = scene.At(t.left + 1, t.top + 1);
  // Inverting twice gives back the first pixel, and isHilited is not changed by it.
  InvertItem_ModDialog(&scene.dialog, TextItem);
  EXPECT_FALSE(DrawingScene::Same(scene.At(t.left + 1, t.top + 1), before));
  InvertItem_ModDialog(&scene.dialog, TextItem);
  EXPECT_TRUE(DrawingScene::Same(scene.At(t.left + 1, t.top + 1), before));
  EXPECT_FALSE(Text().isHilited);
}

// ---------------------------------------------------------------------------
// Visibility on the screen.

TEST_F(Small, AnItemIsVisibleWhileAnyPartOfItIsUncovered) {
  EXPECT_TRUE(ItemFullyVisible_ModDialog(&scene.dialog, TextItem));
  GfxPoint topLeft{Frame(TextItem).top, Frame(TextItem).left};
  // Covering windows are placed in screen coordinates, so the item's corner is converted first.
  LocalToGlobal_UiWindows(scene.dialog.macWindow, topLeft);
  // A window over the left half of the item, then one over all of it.
  GfxRect half{topLeft.v, int16_t(topLeft.h - 30), int16_t(topLeft.v + 60), int16_t(topLeft.h + 100)};
  UiWindowRef cover = NewCWindow_UiWindows(half, "Cover", true, 2, InFront_UiWindows, false, nullptr);
  ASSERT_NE(cover, 0);
  EXPECT_TRUE(ItemFullyVisible_ModDialog(&scene.dialog, TextItem));
  // The second cover reaches from 30 left of the item to 260 right of its edge, and from 10 above
  // to 60 below its top, covering all of it.
  GfxRect whole{int16_t(topLeft.v - 10), int16_t(topLeft.h - 30), int16_t(topLeft.v + 60),
                int16_t(topLeft.h + 260)};
  MoveWindow_UiWindows(cover, whole.left, whole.top, false);
  SizeWindow_UiWindows(cover, int16_t(whole.right - whole.left), int16_t(whole.bottom - whole.top), false);
  EXPECT_FALSE(ItemFullyVisible_ModDialog(&scene.dialog, TextItem));
  // Item 0 asks about the window, and part of the window is still uncovered.
  EXPECT_TRUE(ItemFullyVisible_ModDialog(&scene.dialog, 0));  // the window: partly uncovered
  GfxRect content;
  GetWindowContentRect_UiWindows(scene.dialog.macWindow, content);
  // The cover now reaches 5 pixels beyond the content rectangle on every side.
  MoveWindow_UiWindows(cover, int16_t(content.left - 5), int16_t(content.top - 5), false);
  SizeWindow_UiWindows(cover, int16_t(content.right - content.left + 10), int16_t(content.bottom - content.top + 10),
                       false);
  EXPECT_FALSE(ItemFullyVisible_ModDialog(&scene.dialog, 0));
  DisposeWindow_UiWindows(cover);
  EXPECT_TRUE(ItemFullyVisible_ModDialog(&scene.dialog, 0));

  // Numbers past lastItem are never visible.
  EXPECT_FALSE(ItemFullyVisible_ModDialog(&scene.dialog, SmallLast + 1));
  // Nothing is seen while the window draws into a picture.
  SetOutputDevice_Graphics(scene.dialog.window, ClipboardPicture_Graphics, nullptr);
  EXPECT_FALSE(ItemFullyVisible_ModDialog(&scene.dialog, TextItem));
  SetOutputDevice_Graphics(scene.dialog.window, Screen_Graphics, nullptr);
  EXPECT_TRUE(ItemFullyVisible_ModDialog(&scene.dialog, TextItem));
  // A hidden dialog shows none of its items.
  Hide_ModDialog(&scene.dialog);
  EXPECT_FALSE(ItemFullyVisible_ModDialog(&scene.dialog, TextItem));
}

}  // namespace
