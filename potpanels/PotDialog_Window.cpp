// The items of the potentiostat window per amplifier type: places, names,
// labels, lists, number fields, groups and colours.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "potentiostat/Pot58.h"
#include "potentiostat/Z7Panel.h"
#include "potpanels/PotDialog.h"
#include "potpanels/PotDialogInternal.h"

using namespace potdialog;

namespace {

// Text styles and justifications in the form FillItemField takes them; Bold is the dialog
// framework's own style value, the others are plain numbers.
constexpr uint8_t Plain = 0;
constexpr uint8_t Bold = Bold_TextStyle;
constexpr uint8_t Left = 0;
constexpr uint8_t Centred = 1;

// Row items are 16 high and rows 19 apart, so each row leaves 3 pixels to the next; the small font
// serves the small captions, the charge captions and the overload marks.
constexpr int32_t RowFont = 12;
constexpr int32_t SmallFont = 9;
constexpr int32_t RowHeight = 16;
constexpr int32_t RowStep = 19;
// The left and the right half of the column; a caption at the left, its field at the right.
constexpr int32_t LeftX = 4;
// The column runs from 4 to 230: the left half covers 4..114 and the right half 120..230, and a
// full-width item (4 + 226) ends where the right half ends.
constexpr int32_t RightX = 120;
constexpr int32_t HalfWidth = 110;
constexpr int32_t FullWidth = 226;
// The readings of the cell and the charges beside their captions: a current
// with its unit ("-157.3 pA") in the bold row font takes 64 pixels, which
// the caption's column leaves them.
constexpr int32_t CaptionWidth = 42;
// ReadingLeft is 4 + 42 = 46 and ReadingRight is 120 + 42 = 162; with a width of 68, the right
// reading ends at 230, on the column's right edge.
constexpr int32_t ReadingLeft = LeftX + CaptionWidth;
constexpr int32_t ReadingRight = RightX + CaptionWidth;
constexpr int32_t ReadingWidth = 68;

// The length is counted with strlen, so every text passed here must end in a zero byte.
ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// Places are given by the item's top edge here; the framework takes the bottom.
void FillItemField(int32_t item, ItemKind kind, ConstStringRef name, bool macro, ConstStringRef label, int32_t left,
                   int32_t top, int32_t width, int32_t height, int32_t textH, int32_t textV, int32_t fontSize,
                   uint8_t style, uint8_t justification) {
  // The top is turned into the bottom: a row at top 19 and 16 high is passed as bottom 35. The
  // arguments after the justification are the same for every item this helper fills.
  FillItemField_ModDialogUt(&Dialog_PotBase, item, kind, name, macro, label, left, top + height, width, height,
                            textH, textV, fontSize, style, justification, false, 65535, 65535, 65535);
}

// Each number field filled through this helper holds a LongRealValue, so Value and SetValue on it
// work with doubles.
void FillDragField(int32_t item, ConstStringRef unit, uint8_t format, int32_t length, int32_t digits, double step,
                   double minimum, double maximum, double factor, bool fine, uint8_t zeroText) {
  FillDragField_ModDialogUt(&Dialog_PotBase, item, unit, format, LongRealValue, length, digits, step, minimum,
                            maximum, factor, fine, zeroText);
}

// The list is created with an empty text; its entries come from AddListItem.
void CreateMenuList(int32_t item) { CreateMenuList_ModDialogUt(&Dialog_PotBase, item, ""); }

void AddListItem(int32_t item, ConstStringRef text) { AddListItem_ModDialogUt(&Dialog_PotBase, item, text); }

// Items the current layout did not place are skipped, so one list table can serve layouts that
// leave items out. Entries are added in the order given.
void List(int32_t item, std::initializer_list<const char*> entries) {
  if (!Exists(item)) return;
  CreateMenuList(item);
  for (const char* e : entries) AddListItem(item, Ref(e));
}

// A row caption: plain, font size 12, text 5 in and 14 down.
void Caption(int32_t item, ConstStringRef name, ConstStringRef label, int32_t left, int32_t top, int32_t width) {
  // Captions are not recorded in macros (macro is false); only the controls pass true.
  FillItemField(item, Text_ItemKind, name, false, label, left, top, width, RowHeight, 5, 14, RowFont, Plain, Left);
}

// One line of the two-line caption of a charge.
void ChargeCaption(int32_t item, ConstStringRef name, ConstStringRef label, int32_t left, int32_t top) {
  // Two of these, placed at y - 1 and y + 8, stack to cover y - 1 .. y + 17, beside a 16-high
  // reading at y.
  FillItemField(item, Text_ItemKind, name, false, label, left, top, CaptionWidth, 9, 2, 8, SmallFont, Bold, Left);
}

// A caption of two lines at the left of a row 22 high.
void TwoLineCaption(int32_t first, ConstStringRef firstName, ConstStringRef firstLabel, int32_t second,
                    ConstStringRef secondName, ConstStringRef secondLabel, int32_t top) {
  // Each line is 11 high and the second starts 11 below the first, so the pair fills the 22 pixels
  // the callers advance for this row.
  FillItemField(first, Text_ItemKind, firstName, false, firstLabel, LeftX, top, 115, 11, 5, 10, RowFont, Plain, Left);
  FillItemField(second, Text_ItemKind, secondName, false, secondLabel, LeftX, top + 11, 115, 11, 5, 10, RowFont, Plain,
                Left);
}

// A small bold caption above a field.
void SmallCaption(int32_t item, ConstStringRef name, ConstStringRef label, int32_t left, int32_t top, int32_t width,
                  uint8_t justification = Left) {
  // The callers advance y by 11 after it, so the field below starts right at the caption's lower
  // edge.
  FillItemField(item, Text_ItemKind, name, false, label, left, top, width, 11, 3, 9, SmallFont, Bold, justification);
}

// Buttons and switches are recorded in macros and centre their label with no text offset; the
// height defaults to one row, and some callers pass 15, 17 or 36.
void Button(int32_t item, ConstStringRef name, ConstStringRef label, int32_t left, int32_t top, int32_t width,
            int32_t height = RowHeight) {
  FillItemField(item, Button_ItemKind, name, true, label, left, top, width, height, 0, 0, RowFont, Plain, Centred);
}

void Switch(int32_t item, ConstStringRef name, ConstStringRef label, int32_t left, int32_t top, int32_t width,
            int32_t height = RowHeight) {
  FillItemField(item, Switch_ItemKind, name, true, label, left, top, width, height, 0, 0, RowFont, Plain, Centred);
}

// Lists and number fields get no label: what they show is the chosen entry or the number.
void ListItem(int32_t item, ConstStringRef name, int32_t left, int32_t top, int32_t width) {
  FillItemField(item, List_ItemKind, name, true, "", left, top, width, RowHeight, 0, 0, RowFont, Plain, Left);
}

void Drag(int32_t item, ConstStringRef name, int32_t left, int32_t top, int32_t width) {
  FillItemField(item, Drag_ItemKind, name, true, "", left, top, width, RowHeight, 0, 0, RowFont, Plain, Left);
}

// The framed readings.
void Display(int32_t item, ConstStringRef name, int32_t left, int32_t top, int32_t width) {
  // Readings are bold and not recorded in macros; IntegrateOne sets their values and redraws them.
  FillItemField(item, FramedNumber_ItemKind, name, false, "", left, top, width, RowHeight, 0, 0, RowFont, Bold, Left);
}

// The bold captions of the cell readings; caption 23 is recorded in macros.
void CellCaption(int32_t item, ConstStringRef name, ConstStringRef label, int32_t left, int32_t top,
                 bool macro = false) {
  // The caption is CaptionWidth wide, so the reading placed at ReadingLeft or ReadingRight starts
  // directly after it.
  FillItemField(item, Text_ItemKind, name, macro, label, left, top, CaptionWidth, RowHeight, 2, 13, RowFont, Bold,
                Left);
}

// The overload marks: 28 x 11 at the right end of an item, invisible at first.
void OverloadMark(int32_t mark, ConstStringRef name, ConstStringRef text, int32_t item) {
  // The mark is placed against an item already filled, so each call must come after its anchor;
  // without the anchor no mark is made. Example: an anchor spanning 120..230 gives a mark at
  // 200..228, 3 below the anchor's top and 11 high.
  const DialogItem* at = Item(item);
  if (at == nullptr) return;
  FillItemField(mark, Text_ItemKind, name, false, text, at->frame.right - 30, at->frame.top + 3, 28, 11, 0, 9,
                SmallFont, Plain, Centred);
  // Hidden to the framework: DrawMark shows it only for its own drawing, and the erase functions
  // draw the anchor over it.
  if (DialogItem* it = Item(mark)) it->isVisibleItem = false;
}

// Top and Bottom give 0 for an item the layout does not have, so positions derived from them then
// start near the window's top.
int32_t Top(int32_t item) {
  const DialogItem* it = Item(item);
  return it != nullptr ? it->frame.top : 0;
}

int32_t Bottom(int32_t item) {
  const DialogItem* it = Item(item);
  return it != nullptr ? it->frame.bottom : 0;
}

// The same flag decides in several places below whether densities, auto filter, auto zero and auto
// range are placed.
bool AmplOnly() { return AmplOnly_StimBase; }

// The auto-range rows; y is the top of the first and is advanced past them.
void AutoRangeRows(int32_t& y) {
  // Three rows: the switch in the right half, then Min and Max with 40-wide captions and 70-wide
  // fields at 44 and 160, then Rms; y moves on by 3 × 19 = 57.
  Switch(AutoRangeItem_PotDialog, "AutoRange", "Auto Range", RightX, y, HalfWidth);
  y += RowStep;
  Caption(AutoRangeMinHItem_PotDialog, "AutoRangeMinH", "Min", LeftX, y, 40);
  Drag(AutoRangeMinItem_PotDialog, "AutoRangeMin", 44, y, 70);
  Caption(AutoRangeMaxHItem_PotDialog, "AutoRangeMaxH", "Max", RightX, y, 40);
  Drag(AutoRangeMaxItem_PotDialog, "AutoRangeMax", 160, y, 70);
  y += RowStep;
  Caption(AutoRangeRMSHItem_PotDialog, "AutoRangeRMSH", "Rms", LeftX, y, 40);
  Drag(AutoRangeRMSItem_PotDialog, "AutoRangeRMS", 44, y, 70);
  y += RowStep;
}

// The window-switch list sits just below the full view, at least where the
// size table puts the window's lower edge; the full height follows from it.
void PlaceWindowSwitch(int32_t y) {
  // Example: with y = 300 and ZoomHeight1 = 320, the list goes to 321 and ZoomHeight1 stays 320;
  // with y = 400 it goes to 400 and ZoomHeight1 becomes 399. The height is never lowered here.
  y = std::max(y, ZoomHeight1_PotBase + 1);
  ListItem(WindowSwitchItem_PotDialog, "WindowSwitch", LeftX, y, FullWidth);
  ZoomHeight1_PotBase = Top(WindowSwitchItem_PotDialog) - 1;
}

// The Zento 58 board's items are kept in its own table; here they become
// items of the window: its error icons framed boxes that show a cross while
// set, its steppers the drag items that move two number fields.
ItemKind Pot58Kind(Pot58ItemKind kind) {
  // Every kind of the board's table is mapped; the return after the switch covers a value outside
  // the enumeration.
  switch (kind) {
    case Pot58ItemKind::List: return List_ItemKind;
    case Pot58ItemKind::Button: return Button_ItemKind;
    case Pot58ItemKind::Toggle: return Switch_ItemKind;
    case Pot58ItemKind::Number: return Drag_ItemKind;
    case Pot58ItemKind::Stepper: return Drag2_ItemKind;
    case Pot58ItemKind::ErrorIcon: return FramedBool_ItemKind;
    case Pot58ItemKind::Text: return Text_ItemKind;
  }
  return Text_ItemKind;
}

// The board takes its places from the window's items as they are placed.
bool ItemPlace(int32_t item, int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
  // The y given back is the bottom, as the framework takes it, so the board can pass it straight
  // back into FillItemField_ModDialogUt. For an item the window lacks, false is returned and the
  // outputs are not touched.
  const DialogItem* it = Item(item);
  if (it == nullptr) return false;
  x = it->frame.left;
  y = it->frame.bottom;
  width = it->frame.right - it->frame.left;
  height = it->frame.bottom - it->frame.top;
  return true;
}

void FillPot58Items() {
  // The hook must be set before FillDialog_Pot58, because the board asks for the window's places
  // while it fills its table.
  Hook_ItemPlace_PotDialog = ItemPlace;
  FillDialog_Pot58();
  for (Pot58Item& p : Items_Pot58) {
    // Undefined entries and item numbers outside 1..LastItem_PotBase are left out; the framework
    // has no such items.
    if (!p.defined || p.item <= 0 || p.item > LastItem_PotBase) continue;
    const ItemKind kind = Pot58Kind(p.kind);
    const bool text = kind == Text_ItemKind;
    // Lists, number fields and error icons show no label (the entry, the number or the cross
    // stands for it). Text items get the caption offsets 5 and 14 and are not recorded in macros;
    // all other kinds are recorded and centred.
    const bool labelled = kind != List_ItemKind && kind != Drag_ItemKind && kind != FramedBool_ItemKind;
    FillItemField_ModDialogUt(&Dialog_PotBase, p.item, kind, Ref(p.key), !text, Ref(labelled ? p.text : ""), p.x,
                              p.y, p.width, p.height, text ? 5 : 0, text ? 14 : 0, RowFont, Plain,
                              text ? Left : Centred, false, 65535, 65535, 65535);
    // Visibility comes from the board's table; SyncPot58Items keeps it in step later.
    if (DialogItem* it = Item(p.item)) it->isVisibleItem = p.visible;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Item definitions.

namespace potdialog {

// The layout for a Zento 80 with no board: mode switches, Break + Standby, range, amplifier mode,
// control bandwidth, current filter and external input in rows 21 apart, with no cell readings.
// The monitor and tuning panes both start 2 below the external-input caption. The window switch is
// placed directly, so ZoomHeight1 follows its top whatever it was before.
void FillZento80SoftPanel() {
  int32_t y = 6;
  Switch(CellItem_PotDialog, "Cell", "CELL", LeftX, y, 72);
  Switch(StandbyItem_PotDialog, "Standby", "STANDBY", 80, y, 72);
  Switch(OCPItem_PotDialog, "OCP", "OCP", 156, y, 74);
  y += 21;
  Button(StopStandbyItem_PotDialog, "StopStandby", "Break + Standby", LeftX, y, FullWidth);
  y += 21;
  Caption(IRangeHItem_PotDialog, "IRangeH", "Current Range", LeftX, y, 115);
  ListItem(IRangeItem_PotDialog, "IRange", RightX, y, HalfWidth);
  y += 21;
  Caption(AmplModeHItem_PotDialog, "AmplModeH", "Amplifier Mode", LeftX, y, 115);
  ListItem(AmplModeItem_PotDialog, "AmplMode", RightX, y, HalfWidth);
  y += 21;
  TwoLineCaption(CtrlBandwH1Item_PotDialog, "CtrlBandwH1", "Control Amplifier", CtrlBandwH2Item_PotDialog,
                 "CtrlBandwH2", "Bandwidth", y);
  // The list is 4 below the two-line caption's top, and the row advances 26 instead of the 22 the
  // main layout uses.
  ListItem(CtrlBandwItem_PotDialog, "CtrlBandw", RightX, y + 4, HalfWidth);
  y += 26;
  Caption(IFilterHItem_PotDialog, "IFilterH", "Current Filter", LeftX, y, 115);
  ListItem(IFilterItem_PotDialog, "IFilter", RightX, y, HalfWidth);
  y += 21;
  Caption(ExtInputHItem_PotDialog, "ExtInputH", "External Input", LeftX, y, 115);
  ListItem(ExtInputItem_PotDialog, "ExtInput", RightX, y, HalfWidth);
  // Filled after the range list exists, since the mark takes its place from it.
  OverloadMark(OverloadDiskItem_PotDialog, "OverloadDisk", "OVER", IRangeItem_PotDialog);
  YposTuning1_PotBase = Bottom(ExtInputHItem_PotDialog) + 2;
  YposMonitor1_PotBase = YposTuning1_PotBase;
  y += 24;
  ListItem(WindowSwitchItem_PotDialog, "WindowSwitch", LeftX, y, FullWidth);
  // The drag frame has a fixed place, independent of how many rows are placed.
  FillItemField_ModDialogUt(&Dialog_PotBase, DragFrameItem_PotDialog, User_ItemKind, "DragFrame", false, "", 242, 458,
                            85, 6, 0, 0, RowFont, Plain, Left, false, 65535, 65535, 65535);
  ZoomHeight1_PotBase = Top(WindowSwitchItem_PotDialog) - 1;
  FillDialogColors();
}

void FillProtocolItems(int32_t x, int32_t& y) {
  // The count from the settings is clamped to 0..MaxProtocols_PotDialog; with none, neither the
  // caption nor the Assign button is made and y stays unchanged.
  const int32_t n = std::clamp<int32_t>(Settings_Setup.AmplProtocols, 0, MaxProtocols_PotDialog);
  if (n <= 0) return;
  // The caption frames the buttons.
  FillItemField(ProtocolHItem_PotDialog, Text_ItemKind, "ProtocolH", false, "Protocols", x - 1, y - 2, 154,
                (n / 2) * 18 + 20 + (n % 2) * 18, 3, 12, 10, Bold, Left);
  Button(ProtAssignItem_PotDialog, "ProtAssign", "Assign", x + 77, y, 75, 16);
  y += 18;
  for (int32_t i = 0; i < n; ++i) {
    // The name "Protocol" plus the index fits the 16 characters for any index up to the clamp.
    char name[16];
    std::snprintf(name, sizeof name, "Protocol%d", int(i));
    char label[129];
    // The stored name is copied with both buffer sizes given, so a long name is cut to fit the
    // label buffer.
    CopyString_ModDialogUt(Settings_Setup.AmplProtName[i], label, int32_t(sizeof Settings_Setup.AmplProtName[i]),
                           int32_t(sizeof label));
    // The protocol buttons take consecutive item numbers from Protocol0Item_PotDialog; even
    // indices go at x and odd ones at x + 77, and y moves on after each odd index.
    Button(Protocol0Item_PotDialog + i, name, label, (i % 2) == 0 ? x : x + 77, y, 75, 16);
    if (i % 2 == 1) y += 18;
  }
  // With an odd count the last row holds one button, and y still has to move below it.
  if (n % 2 == 1) y += 18;
}

// Groups 1 to 3 take consecutive ranges ending at LastOwnItem_PotDialog, and group 4 runs to the
// dialog's last item. This holds only while the group-first numbers ascend.
void DefineItemGroups() {
  SetGroupRange_ModDialogUt(&Dialog_PotBase, 1, Group1First_PotDialog, Group2First_PotDialog - 1);
  SetGroupRange_ModDialogUt(&Dialog_PotBase, 2, Group2First_PotDialog, Group3First_PotDialog - 1);
  SetGroupRange_ModDialogUt(&Dialog_PotBase, 3, Group3First_PotDialog, LastOwnItem_PotDialog);
  SetGroupRange_ModDialogUt(&Dialog_PotBase, 4, Group4First_PotDialog, Dialog_PotBase.lastItem);
}

}  // namespace potdialog

void FillDialog_PotDialog() {
  const int32_t type = Type();
  // The soft panel returns early: no protocol buttons, board items, debug items or ZoomHeight2
  // default are set up for it.
  if (NoBoard() && IsZento80()) {
    FillZento80SoftPanel();
    return;
  }
  // Two amplifier columns are laid out only for kind 0 with a second amplifier; otherwise one
  // reading row serves.
  const bool kind0 = Kind() == 0;
  const bool second = kind0 && HasSecond();
  const bool chargeShown = !ChargeHidden();
  // Density fields need both the full setup (not amplifier-only) and densities not hidden.
  const bool densityShown = !AmplOnly() && !DensityHidden();

  // The kinds of the current range and the current filter.
  ItemKind rangeKind = Drag_ItemKind;
  // NotKnown_ItemKind makes the current-filter row place only its caption: the test further down
  // fills the field only for a list or a number field.
  ItemKind filterKind = NotKnown_ItemKind;
  switch (type) {
    case Zento5x:
    case Zento80Remote:
    case Zento80Local:
    case Zento25:
    case Zento24:
      rangeKind = List_ItemKind;
      filterKind = List_ItemKind;
      break;
    case Zento70Usb:
    case Zento70:
      rangeKind = List_ItemKind;
      filterKind = Drag_ItemKind;
      break;
    default: break;
  }

  // The rows run from the top; y is the top of the next row.
  int32_t y = 2;
  // Three panes 77 wide start at 4, 78 and 152, so neighbours overlap by 3 pixels; the Generic
  // type has no Tuning pane.
  FillItemField(MonitorItem_PotDialog, Pane_ItemKind, "Monitor", true, "Monitor", LeftX, y, 77, 14, 0, 0, 10, Plain,
                Centred);
  if (type != Generic)
    FillItemField(TuneItem_PotDialog, Pane_ItemKind, "Tune", true, "Tuning", 78, y, 77, 14, 0, 0, 10, Plain, Centred);
  FillItemField(ShowAllItem_PotDialog, Pane_ItemKind, "ShowAll", true, "Show All", 152, y, 77, 14, 0, 0, 10, Plain,
                Centred);
  y += 17;

  // The cell readings, per amplifier when there are two.
  int32_t rowStep = RowStep;
  // In the two-amplifier layout the switches are 15 high, each amplifier's E-cell and I-cell stand
  // in its own half, and the row after them moves on by 20 instead of 19.
  if (second) {
    Switch(Amplifier1Item_PotDialog, "Amplifier1", "Amplifier-1", LeftX, y, HalfWidth, 15);
    Switch(Amplifier2Item_PotDialog, "Amplifier2", "Amplifier-2", RightX, y, HalfWidth, 15);
    y += 17;
    CellCaption(UCell1HItem_PotDialog, "UCell1H", "E-cell", LeftX, y);
    Display(UCell1Item_PotDialog, "UCell1", ReadingLeft, y, ReadingWidth);
    CellCaption(UCell2HItem_PotDialog, "UCell2H", "E-cell", RightX, y);
    Display(UCell2Item_PotDialog, "UCell2", ReadingRight, y, ReadingWidth);
    y += 18;
    CellCaption(ICell1HItem_PotDialog, "ICell1H", "I-cell", LeftX, y);
    Display(ICell1Item_PotDialog, "ICell1", ReadingLeft, y, ReadingWidth);
    CellCaption(ICell2IItem_PotDialog, "ICell2I", "I-cell", RightX, y, true);
    Display(ICell2Item_PotDialog, "ICell2", ReadingRight, y, ReadingWidth);
    y += 19;
    rowStep = 20;
  }

  // The cell-mode row (the Zento 5x has its mode lists further down).
  if (type >= Zento70Usb && type <= Zento80Local) {
    Switch(CellItem_PotDialog, "Cell", "CELL", LeftX, y, 62);
    Switch(StandbyItem_PotDialog, "Standby", "STANDBY", 69, y, 62);
    Switch(OCPItem_PotDialog, "OCP", "OCP", 134, y, 69);
    Button(OCPSetItem_PotDialog, "OCPSet", "Set", 205, y, 25);
    y += rowStep;
  } else if (type != Zento5x) {
    // Here OCP is only a caption beside its Set button, and Charge Reset sits in the left half
    // when charges are shown.
    if (chargeShown) Button(ChargeResetItem_PotDialog, "ChargeReset", "Charge Reset", LeftX, y, HalfWidth);
    Caption(OCPItem_PotDialog, "OCP", "OCP", RightX, y, 50);
    Button(OCPSetItem_PotDialog, "OCPSet", "Set", 170, y, 60);
    y += rowStep;
  }

  // A single amplifier's readings share one row, E-cell at the left and I-cell at the right.
  if (!second) {
    CellCaption(UCell1HItem_PotDialog, "UCell1H", "E-cell", LeftX, y);
    Display(UCell1Item_PotDialog, "UCell1", ReadingLeft, y, ReadingWidth);
    CellCaption(ICell1HItem_PotDialog, "ICell1H", "I-cell", RightX, y);
    Display(ICell1Item_PotDialog, "ICell1", ReadingRight, y, ReadingWidth);
    y += 20;
  }

  // The charges, each with its two-line caption.
  if (chargeShown) {
    ChargeCaption(AnodicQH1Item_PotDialog, "AnodicQH1", "anodic", LeftX, y - 1);
    ChargeCaption(AnodicQH2Item_PotDialog, "AnodicQH2", "charge", LeftX, y + 8);
    Display(AnodicQItem_PotDialog, "AnodicQ", ReadingLeft, y, ReadingWidth);
    ChargeCaption(CathodicQH1Item_PotDialog, "CathodicQH1", "cathod.", RightX, y - 1);
    ChargeCaption(CathodicQH2Item_PotDialog, "CathodicQH2", "charge", RightX, y + 8);
    Display(CathodicQItem_PotDialog, "CathodicQ", ReadingRight, y, ReadingWidth);
    y += 20;
  }

  // The Zento 5x cell-mode lists.
  if (type == Zento5x) {
    // With two amplifiers each gets its own mode list and OCP-Set button; with the board present,
    // the second list is left out here, because the board's table places it.
    if (HasSecond()) {
      ListItem(ModeList1Item_PotDialog, "ModeList1", LeftX, y, HalfWidth);
      if (!Kova6Present()) ListItem(ModeList2Item_PotDialog, "ModeList2", RightX, y, HalfWidth);
      y += 19;
      Button(OCPSetItem_PotDialog, "OCPSet1", "OCP-Set", LeftX, y, HalfWidth, 15);
      Button(OCPSet2Item_PotDialog, "OCPSet2", "OCP-Set", RightX, y, HalfWidth, 15);
      y += 18;
    } else {
      ListItem(ModeList1Item_PotDialog, "ModeList1", LeftX, y, 155);
      Button(OCPSetItem_PotDialog, "OCPSet", "OCP-Set", 163, y, 67);
      y += RowStep;
    }
  }

  // The initial value and the current range, their densities below, each with its caption above.
  SmallCaption(InitUHItem_PotDialog, "InitUH", "E-initial", LeftX, y, HalfWidth);
  SmallCaption(IRangeHItem_PotDialog, "IRangeH", "Current Range", RightX, y, HalfWidth);
  y += 11;
  Drag(InitUItem_PotDialog, "InitU", LeftX, y, HalfWidth);
  if (rangeKind == List_ItemKind)
    ListItem(IRangeItem_PotDialog, "IRange", RightX, y, HalfWidth);
  else
    Drag(IRangeItem_PotDialog, "IRange", RightX, y, HalfWidth);
  y += 18;
  // YposMonitor1 starts 4 below the lowest of these fields: the density field when densities are
  // shown, or else the E-initial field.
  if (densityShown) {
    SmallCaption(InitDensityHItem_PotDialog, "InitDensityH", "I-initial (Density)", LeftX, y, HalfWidth, Centred);
    SmallCaption(IDensityHItem_PotDialog, "IDensityH", "I-Range (Density)", RightX, y, HalfWidth);
    y += 11;
    Drag(InitDensityItem_PotDialog, "InitDensity", LeftX, y, HalfWidth);
    Drag(IDensityItem_PotDialog, "IDensity", RightX, y, HalfWidth);
    y += 18;
    YposMonitor1_PotBase = Bottom(IDensityItem_PotDialog) + 4;
  } else {
    YposMonitor1_PotBase = Bottom(InitUItem_PotDialog) + 4;
  }
  y += 2;

  // The controls of the computer-controlled models.
  if (IsZentoAmpl_PotDialog()) {
    if (type == Zento5x) {
      Caption(StimRangeHItem_PotDialog, "StimRangeH", "Voltage Range", LeftX, y, 115);
      ListItem(StimRangeItem_PotDialog, "StimRange", RightX, y, HalfWidth);
      y += RowStep;
      Caption(IdcHItem_PotDialog, "IdcH", "I-dc", LeftX, y, 32);
      Display(IdcItem_PotDialog, "Idc", 36, y, 66);
      Switch(SubtractionActiveItem_PotDialog, "SubtractionActive", "Subtract", 105, y, 64);
      Drag(SubtractionValueItem_PotDialog, "SubtractionValue", 172, y, 58);
      // Padded from the left, "0.0 mA" would run out of the narrow field; at
      // its right end it keeps a pixel from the frame, which the "A" would
      // otherwise touch, so that the field read as cut open on that side.
      if (DialogItem* it = Item(SubtractionValueItem_PotDialog)) {
        // Justification 2 is used together with textH 1 for the right-padded text described above.
        it->justification = 2;
        it->textH = 1;
      }
      y += RowStep;
    }
    // "Break + Standby" stands beside "Charge Reset" and "Auto Filter".
    const bool autoFilter = !AmplOnly() && kind0;
    const int32_t rows = (chargeShown ? 1 : 0) + (autoFilter ? 1 : 0);
    const int32_t top = y;
    if (chargeShown) {
      Button(ChargeResetItem_PotDialog, "ChargeReset", "Charge Reset", LeftX, y, HalfWidth);
      y += RowStep;
    }
    if (autoFilter) {
      Switch(AutoFilterItem_PotDialog, "AutoFilter", "Auto Filter", LeftX, y, HalfWidth);
      y += RowStep;
    }
    if (rows == 0) y += RowStep;
    Button(StopStandbyItem_PotDialog, "StopStandby", "Break + Standby", RightX, top, HalfWidth, chargeShown ? 36 : 17);
    if (chargeShown && !autoFilter) y += RowStep;
  }

  if (densityShown) {
    Caption(ElectrAreaHItem_PotDialog, "ElectrAreaH", "Electrode Area", LeftX, y, 115);
    Drag(ElectrAreaItem_PotDialog, "ElectrArea", RightX, y, HalfWidth);
    y += RowStep;
  }
  if (type != Zento5x) {
    Caption(AmplModeHItem_PotDialog, "AmplModeH", "Amplifier Mode", LeftX, y, 115);
    ListItem(AmplModeItem_PotDialog, "AmplMode", RightX, y, HalfWidth);
    y += RowStep;
  }
  TwoLineCaption(CtrlBandwH1Item_PotDialog, "CtrlBandwH1", "Control Amplifier", CtrlBandwH2Item_PotDialog,
                 "CtrlBandwH2", "Bandwidth", y);
  // The list sits 3 down against the 22-high two-line caption, and the row advances 22.
  ListItem(CtrlBandwItem_PotDialog, "CtrlBandw", RightX, y + 3, HalfWidth);
  y += 22;
  if (IsZento70()) {
    Caption(NotchHItem_PotDialog, "NotchH", "Notch Filters", LeftX, y, 115);
    ListItem(NotchItem_PotDialog, "Notch", RightX, y, HalfWidth);
    y += RowStep;
  }
  if (kind0) {
    Caption(OutVoltBandwIItem_PotDialog, "OutVoltBandwI", "Stimulus Filter", LeftX, y, 115);
    ListItem(OutVoltBandwItem_PotDialog, "OutVoltBandw", RightX, y, HalfWidth);
    y += RowStep;
    if (type != Zento5x) {
      Caption(InVoltBandwIItem_PotDialog, "InVoltBandwI", "Voltage Filter", LeftX, y, 115);
      ListItem(InVoltBandwItem_PotDialog, "InVoltBandw", RightX, y, HalfWidth);
      y += RowStep;
    }
  }
  if (type != Generic) {
    if (IsZento70()) {
      // The Zento 70 splits the row: a 70-wide caption, a 42-wide response list at 74..116, and
      // the frequency field in the right half.
      Caption(IFilterHItem_PotDialog, "IFilterH", "Curr. Filter", LeftX, y, 70);
      // Five pixels in, "Curr. Filter" would end on the frame of the list
      // beside it.
      if (DialogItem* it = Item(IFilterHItem_PotDialog)) it->textH = 3;
      ListItem(IFilterRespItem_PotDialog, "IFilterResp", 74, y, 42);
    } else {
      Caption(IFilterHItem_PotDialog, "IFilterH", Ref(type == Zento5x ? "Output Filter" : "Current Filter"), LeftX,
              y, 115);
    }
    // Types whose filter kind stays NotKnown get the caption but no field.
    if (filterKind == List_ItemKind)
      ListItem(IFilterItem_PotDialog, "IFilter", RightX, y, HalfWidth);
    else if (filterKind == Drag_ItemKind)
      Drag(IFilterItem_PotDialog, "IFilter", RightX, y, HalfWidth);
    y += RowStep;
  }

  // IR compensation.
  if (!IsZento80()) {
    // The Zento 5x and 70 get an on/off list beside a shorter caption; the other types get only
    // the long caption. The Zento 80 gets no IR row at all.
    if (type == Zento5x || IsZento70()) {
      Caption(IRCompHItem_PotDialog, "IRCompH", "IR-Comp.", LeftX, y, 68);
      ListItem(IRCompOnItem_PotDialog, "IRCompOn", 72, y, 44);
    } else {
      Caption(IRCompHItem_PotDialog, "IRCompH", "IR-Compensation", LeftX, y, 115);
    }
    Drag(IRCompItem_PotDialog, "IRComp", RightX, y, HalfWidth);
    y += RowStep;
  }

  // External input; the reset of the register-controlled models.
  if (!kind0 && type != Generic) {
    Caption(ExtInputHItem_PotDialog, "ExtInputH", "External Input", LeftX, y, 115);
    ListItem(ExtInputItem_PotDialog, "ExtInput", RightX, y, HalfWidth);
    y += RowStep;
  } else if (kind0) {
    if (IsZento70()) {
      Caption(ExtInputHItem_PotDialog, "ExtInputH", "Ext. Input", LeftX, y, 70);
      ListItem(ExtInputItem_PotDialog, "ExtInput", 74, y, 42);
    }
    Button(ResetItem_PotDialog, "Reset", "Reset", RightX, y, HalfWidth);
    y += RowStep;
  }

  // Auto range, or the output settings of the models without computer control.
  if (!kind0) {
    // Among the types without kind 0, only the Zento 80 remote gets auto range, and only the Zento
    // 25 and 24 get output multipliers.
    if (type == Zento80Remote) {
      AutoRangeRows(y);
    } else if (type == Zento25 || type == Zento24) {
      Caption(OutMultiplHItem_PotDialog, "OutMultiplH", "Output Multiplier", LeftX, y, 115);
      ListItem(OutMultiplItem_PotDialog, "OutMultipl", RightX, y, HalfWidth);
      y += RowStep;
      if (type == Zento25) {
        Caption(OutputUweHItem_PotDialog, "OutputUweH", "Output Uwe-Ure", LeftX, y, 115);
        ListItem(OutputUweItem_PotDialog, "OutputUwe", RightX, y, HalfWidth);
        y += RowStep;
      }
    }
  } else {
    ListItem(ElectrModeItem_PotDialog, "ElectrMode", LeftX, y, FullWidth);
    y += RowStep;
    if (!AmplOnly()) {
      // Auto Zero shares the row of the auto-range switch: AutoRangeRows puts the switch in the
      // right half at the same y.
      if (type != Zento5x) Button(AutoZeroItem_PotDialog, "AutoZero", "Auto Zero", LeftX, y, HalfWidth);
      AutoRangeRows(y);
    }
  }

  // The switch policy and the E-initial range.
  if (type == Zento5x || IsZento70()) {
    ListItem(GentleCCItem_PotDialog, "GentleCC", LeftX, y, 225);
    y += RowStep;
    // The E-initial range list exists only on a Zento 70 with option 5.
    if (IsZento70() && Z7Option(5)) {
      ListItem(StimRangeItem_PotDialog, "StimRange", LeftX, y, 225);
      y += RowStep;
    }
  }

  // The overload marks.
  if (second) {
    // With two amplifiers the marks sit on the amplifier switches; the second one reads "CLIP"
    // when the board is present. With one amplifier the disk mark sits on the range item.
    OverloadMark(OverloadDiskItem_PotDialog, "OverloadDisk", "OVER", Amplifier1Item_PotDialog);
    OverloadMark(OverloadRingItem_PotDialog, "OverloadRing", Ref(Kova6Present() ? "CLIP" : "OVER"),
                 Amplifier2Item_PotDialog);
  } else {
    OverloadMark(OverloadDiskItem_PotDialog, "OverloadDisk", "OVER", IRangeItem_PotDialog);
  }

  // The switch list starts 2 below the last row; PlaceWindowSwitch also fixes ZoomHeight1 from it.
  PlaceWindowSwitch(y + 2);
  FillItemField_ModDialogUt(&Dialog_PotBase, DragFrameItem_PotDialog, User_ItemKind, "DragFrame", false, "", 4, 640,
                            85, 6, 0, 0, RowFont, Plain, Left, false, 65535, 65535, 65535);

  // The first row of protocol buttons ends at 38.
  int32_t protocolY = 38 - 16;
  // The protocol buttons form a second column from x = 237, beside the 230-wide main column.
  FillProtocolItems(237, protocolY);

  // The Generic type has no current-filter caption (its row is skipped for Generic), so the IR
  // caption marks where tuning starts.
  YposTuning1_PotBase = Bottom(type == Generic ? IRCompHItem_PotDialog : IFilterHItem_PotDialog) + 1;
  YposMonitor2_PotBase = YposMonitor1_PotBase;
  YposTuning2_PotBase = YposTuning1_PotBase;

  if (type == Zento5x && Kova6Present()) FillPot58Items();
  Hook_FillItemFields_PotDebug();
  FillDialogColors();
  // A ZoomHeight2 below 1 counts as unset and takes the full view's height.
  if (ZoomHeight2_PotBase < 1) ZoomHeight2_PotBase = ZoomHeight1_PotBase;
}

// ---------------------------------------------------------------------------
// Popup lists.

void CreateMenuLists_PotDialog() {
  const int32_t type = Type();
  // The booster entry's text depends on whether BoosterPresent is 1.
  const char* booster = State_ZentoTypes.BoosterPresent == 1 ? "20 A" : "50 A";

  if (type == Zento5x) {
    List(ModeList1Item_PotDialog,
         {"Standby", Kova6Present() ? "OCP-1" : "OCP", "Potentiostatic", "Galvanostatic"});
    if (HasSecond() && !Kova6Present())
      List(ModeList2Item_PotDialog, {"Standby", "OCP", "Potentiostatic", "Galvanostatic"});
    List(CtrlBandwItem_PotDialog, {"30 Hz", "100 Hz", "1 kHz", "3 kHz", "10 kHz", "30 kHz", "100 kHz", "300 kHz"});
  } else if (IsZento80()) {
    List(CtrlBandwItem_PotDialog,
         {"30 Hz", "100 Hz", "300 Hz", "1 kHz", "3 kHz", "10 kHz", "30 kHz", "100 kHz", "Max"});
  } else if (IsZento70()) {
    List(CtrlBandwItem_PotDialog,
         {"10 Hz", "100 Hz", "300 Hz", "1 kHz", "3 kHz", "10 kHz", "30 kHz", "100 kHz", "300 kHz", "Max"});
  } else {
    List(CtrlBandwItem_PotDialog, {"10 Hz", "100 Hz", "300 Hz", "1 kHz", "3 kHz", "10 kHz", "30 kHz", "100 kHz", "Max"});
  }

  if (type != Zento5x) List(AmplModeItem_PotDialog, {"Potentiostatic", "Galvanostatic"});

  if (type != Zento5x && type != Generic) {
    List(ExtInputItem_PotDialog, {"Off", "0.1x", "1.0x"});
    // The Zento 80 disables the list's second entry, and a Zento 70 with a version letter after
    // 'K' disables the third.
    if (IsZento80()) EnableItemInList_ModDialogUt(&Dialog_PotBase, ExtInputItem_PotDialog, 2, false);
    if (IsZento70() && State_ZentoTypes.VersionLetter > 'K')
      EnableItemInList_ModDialogUt(&Dialog_PotBase, ExtInputItem_PotDialog, 3, false);
  }

  if (type == Zento5x || IsZento70()) {
    List(GentleCCItem_PotDialog, {"Ampl. mode switch: keep E/I-init", "Ampl. mode switch: set E/I-init"});
    List(IRCompOnItem_PotDialog, {"Off", "On"});
    List(ElectrModeItem_PotDialog, {"3 Electrode Mode", "4 Electrode Mode"});
  }

  if (type == Zento5x) {
    List(IFilterItem_PotDialog, {"20 Hz", "600 Hz", "2 kHz", "6 kHz", "20 kHz", "60 kHz", "200 kHz"});
    List(OutVoltBandwItem_PotDialog, {"20 Hz", "600 Hz", "2 kHz", "6 kHz", "20 kHz", "60 kHz", "200 kHz", "Bypass"});
    List(IRangeItem_PotDialog, {booster, "-", "2 A", "1 A", "100 mA", "20 mA", "2 mA", "1 mA", "200 \xB5" "A",
                                "20 \xB5" "A", "10 \xB5" "A", "2 \xB5" "A", "200 nA", "20 nA"});
    List(StimRangeItem_PotDialog, {"+/- 10V", "+/- 2V", "+/- 0.2V", "+/- 0.02V"});
  }

  if (IsZento70()) {
    List(IFilterRespItem_PotDialog, {"Bessel", "Butterworth", "Bypass"});
    List(NotchItem_PotDialog, {"Off", "On"});
    List(InVoltBandwItem_PotDialog, {"10 Hz", "100 Hz", "1000 Hz", "Max"});
    if (Z7Option(7))
      List(OutVoltBandwItem_PotDialog, {"Bypass", "10 kHz", "7 kHz", "5 kHz", "3 kHz", "2 kHz", "1 kHz"});
    else
      List(OutVoltBandwItem_PotDialog, {"500 kHz", "50 kHz", "5 kHz", "0.5 kHz"});
    List(IRangeItem_PotDialog, {booster, "-", "2 A", "1 A", "100 mA", "10 mA", "1 mA", "100 \xB5" "A", "10 \xB5" "A",
                                "1 \xB5" "A", "-", "100 nA", "10 nA", "1 nA", "100 pA"});
    List(StimRangeItem_PotDialog, {"E-initial range +/- 10V", "E-initial range +/- 5V", "E-initial range +/- 2V"});
  }

  if (IsZento80()) {
    List(IRangeItem_PotDialog, {"Booster (20/50 A)", "-", "2 A", "1 A", "100 mA", "10 mA", "1 mA", "100 \xB5" "A",
                                "10 \xB5" "A", "1 \xB5" "A"});
  }
  if (IsZento80() || type == Zento25 || type == Zento24)
    List(IFilterItem_PotDialog, {"10 Hz", "100 Hz", "1 kHz", "10 kHz", "100 kHz", "Max"});
  if (type == Zento25 || type == Zento24) {
    List(IRangeItem_PotDialog, {"1A/V (10A)", "100mA/V (1A)", "10mA/V (100mA)", "1mA/V (10mA)", "100\xB5" "A/V (1mA)",
                                "10\xB5" "A/V (100\xB5" "A)", "1\xB5" "A/V (10\xB5" "A)"});
    List(OutMultiplItem_PotDialog, {"1", "2", "5", "10"});
    if (type == Zento25) List(OutputUweItem_PotDialog, {"x 1", "x 10"});
  }

  // Board lists are made only when both the Zento 5x type and the board are present, and only for
  // list items the window has.
  if (type == Zento5x && Kova6Present()) {
    CreateMenuLists_Pot58();
    for (const Pot58Item& p : Items_Pot58) {
      if (!p.defined || p.kind != Pot58ItemKind::List || !Exists(p.item)) continue;
      CreateMenuList(p.item);
      // The board's list texts are one text, the entries separated by '|'.
      char entry[80];
      int32_t n = 0;
      // Example: "Off|On" adds "Off" and "On". An empty text between two bars adds an empty entry,
      // and each entry is cut at 79 characters so the buffer keeps its zero byte.
      for (const char* c = p.text;; ++c) {
        if (*c == '|' || *c == 0) {
          entry[n] = 0;
          AddListItem(p.item, entry);
          n = 0;
          if (*c == 0) break;
        } else if (n < int32_t(sizeof entry) - 1) {
          entry[n++] = *c;
        }
      }
      // Bit e of disabledEntries disables entry e + 1, so at most 32 entries can be disabled.
      for (int32_t e = 0; e < 32; ++e)
        if ((p.disabledEntries & (1u << e)) != 0)
          EnableItemInList_ModDialogUt(&Dialog_PotBase, p.item, e + 1, false);
    }
  }
  // The hook is called only when the switch list was placed, which covers the soft panel as well.
  if (Exists(WindowSwitchItem_PotDialog)) Hook_CreateMenuList_WindowSwitch(&Dialog_PotBase, WindowSwitchItem_PotDialog);
  Hook_CreateMenuLists_PotDebug();
}

// ---------------------------------------------------------------------------
// Number fields.

void FillDragFields_PotDialog() {
  // The largest finite single-precision value serves as an open upper limit for the density
  // fields.
  constexpr double MaxReal = 3.402823466385288e38;
  constexpr uint8_t Integer = 0, Fixed = 1, Engineering = 3;
  // Dashes is zero-text 2, the same value ValidateScaling sets for a reading whose scaling is not
  // valid.
  constexpr uint8_t NumberText = 0, OffText = 1, Dashes = 2;
  const int32_t type = Type();
  // The readings have step 0 and limits 0..0; IntegrateOne sets their values.
  for (int32_t item : {ICell1Item_PotDialog, ICell2Item_PotDialog})
    FillDragField(item, " A", Engineering, 7, 7, 0.0, 0.0, 0.0, 1.0, true, Dashes);
  for (int32_t item : {UCell1Item_PotDialog, UCell2Item_PotDialog})
    FillDragField(item, " V", Fixed, 9, 3, 0.0, 0.0, 0.0, 1.0, true, Dashes);
  for (int32_t item : {AnodicQItem_PotDialog, CathodicQItem_PotDialog})
    FillDragField(item, " C", Engineering, 6, 6, 0.0, 0.0, 0.0, 1.0, true, NumberText);
  for (int32_t item : {InitDensityItem_PotDialog, IDensityItem_PotDialog})
    FillDragField(item, " A'", Engineering, 6, 6, 0.0, 0.0, MaxReal, 1.0, true, NumberText);
  // The minimum of 1e-18 keeps a typed area above 0; CorrectCurrent_PotDialog also skips areas of
  // 0 or less that come from a stored configuration.
  FillDragField(ElectrAreaItem_PotDialog, " cm2", Fixed, 9, 2, 0.0, 1e-18, MaxReal, 1.0, false, NumberText);
  if (type == Zento5x)
    for (int32_t item : {IdcItem_PotDialog, SubtractionValueItem_PotDialog})
      FillDragField(item, " A", Engineering, 7, 7, 0.001, -50.0, 50.0, 1.0, true, NumberText);
  if (type == Zento5x || IsZento70())
    FillDragField(IRCompItem_PotDialog, " \xBD", Engineering, 7, 7, 0.01, 0.0, 1000000.0, 1.0, true, NumberText);
  else if (type == Zento25 || type == Zento24 || type == Generic)
    FillDragField(IRCompItem_PotDialog, " \xBD", Engineering, 7, 7, 0.01, 0.0, 100.0, 1.0, true, NumberText);
  if (IsZento70()) {
    // A quarter of the model's lowest current bandwidth is the smallest step.
    FillDragField(IFilterItem_PotDialog, " kHz", Fixed, 10, 1, MinCurrentBandwidth_Z7Panel() / 4.0, 0.0, 300000.0, 0.001,
                  true, NumberText);
  }
  if (type == Generic)
    FillDragField(IRangeItem_PotDialog, " A", Engineering, 7, 7, 1e-06, 1e-06, 10.0, 10.0, true, NumberText);
  if (Kind() == 0) {
    for (int32_t item : {AutoRangeMinItem_PotDialog, AutoRangeMaxItem_PotDialog})
      FillDragField(item, "%", Integer, 5, 5, 0.01, 0.0, 1.0, 100.0, false, OffText);
    FillDragField(AutoRangeRMSItem_PotDialog, "V", Fixed, 9, 3, 0.001, -10.0, 10.0, 1.0, false, OffText);
  }
  // The E-initial limits are set after every field is filled, since they depend on the current
  // range.
  SetEinitLimits_PotDialog();
  Hook_FillDragFields_PotDebug();
}

// ---------------------------------------------------------------------------
// Colours.

void SetHighColor_PotDialog(int32_t item) {
  DialogItem* it = Item(item);
  if (it == nullptr) return;
  const RGBColor red{65535, 0, 0};
  // Switches keep their highlight colour in the switch part of the item and framed kinds in the
  // framed part; other kinds are left unchanged.
  if (it->kind == Switch_ItemKind)
    it->specific.switchItem.highColor = red;
  else if (it->kind == FramedBool_ItemKind || it->kind == User_ItemKind || it->kind == Offscreen_ItemKind ||
           it->kind == GWindow_ItemKind)
    it->specific.framed.highColor = red;
}

namespace {

// Passed to SetColors_DialogUt as a callback, so it runs inside the framework's own colour setup.
void OwnColors() {
  if (Kind() == 0) {
    SetHighColor_PotDialog(Amplifier1Item_PotDialog);
    SetHighColor_PotDialog(Amplifier2Item_PotDialog);
  }
  if (IsZentoAmpl_PotDialog() && Type() != Zento5x) {
    SetHighColor_PotDialog(CellItem_PotDialog);
    SetHighColor_PotDialog(StandbyItem_PotDialog);
    SetHighColor_PotDialog(OCPItem_PotDialog);
  }
  SetHighColor_PotDialog(AutoRangeItem_PotDialog);
  for (int32_t item : {IRangeHItem_PotDialog, InitUHItem_PotDialog, IDensityHItem_PotDialog,
                       InitDensityHItem_PotDialog})
    if (DialogItem* it = Item(item)) it->backColor = RGBColor{0, 0, 0};
  for (int32_t item : {OverloadDiskItem_PotDialog, OverloadRingItem_PotDialog})
    if (DialogItem* it = Item(item)) it->backColor = RGBColor{65535, 0, 0};
  if (Kova6Present()) FillDialogColors_Pot58();
  Hook_SetHighColors_PotDebug();
}

}  // namespace


void potdialog::FillDialogColors() {
  // The inversion is set after the framework's colours, so it holds no matter what
  // SetColors_DialogUt resets.
  SetColors_DialogUt(&Dialog_PotBase, OwnColors);
  for (int32_t item : {OverloadDiskItem_PotDialog, OverloadRingItem_PotDialog})
    if (DialogItem* it = Item(item)) it->isInverted = true;
}

// ---------------------------------------------------------------------------
// The Zento 58 board's items: their values live in the board's table, the
// window's items hold them as the dialog framework reads them.

namespace {

Pot58Item* BoardItem(int32_t item) {
  // Gives null both for an unknown item and for one the board's table holds but has not defined.
  Pot58Item* p = Item_Pot58(item);
  return p != nullptr && p->defined ? p : nullptr;
}

// The board's mode list takes its place from the board's table, but it is
// the window's: the window binds it and shows the board's modes in it.
bool WindowsOwn(const Pot58Item& p) { return p.item == ModeList2Item_PotDialog; }

// The window's item takes the board's value, enabling and visibility.
void ShowBoardItem(Pot58Item& p) {
  DialogItem* it = Item(p.item);
  if (it == nullptr || WindowsOwn(p)) return;
  it->isEnabled = p.enabled;
  it->isVisibleItem = p.visible;
  // The value is copied only when the item keeps it in its own field. An item bound to another
  // address keeps its binding, and a value type other than long real goes through SetValue.
  if (it->valueAddress == &it->value) {
    if (it->valueType == LongRealValue)
      it->value = p.value;
    else
      SetValue(p.item, p.value);
  }
  // Entry enabling is redone on each pass, so an entry whose bit clears becomes selectable again.
  if (it->kind == List_ItemKind)
    for (int32_t e = 0; e < it->specific.list.count && e < 32; ++e)
      EnableItemInList_ModDialogUt(&Dialog_PotBase, p.item, e + 1, (p.disabledEntries & (1u << e)) == 0);
}

// What the person set goes to the board, which acts on it. Each item has an
// action of its own: a stepper moves two number fields and runs their actions
// while it is the item being operated.
void BoardAction(int32_t item) {
  // The window's value goes into the board's table first; then the action runs, then the update,
  // and last every board item is shown again, since one action can change others.
  Pot58Item* p = BoardItem(item);
  if (p == nullptr) return;
  p->value = Value(item);
  if (p->action != nullptr) p->action();
  if (p->update != nullptr) p->update();
  SyncPot58Items();
}

// Each item number gets its own function with no argument, which is the procedure type
// FillProcField_ModDialogUt takes; the number is fixed at compile time.
template <int32_t N>
void BoardActionOf() {
  BoardAction(N);
}

template <int32_t... N>
constexpr std::array<NoProc_Type, sizeof...(N)> BoardActionTable(std::integer_sequence<int32_t, N...>) {
  // The table holds BoardActionOf<0> up to BoardActionOf<99>, indexed by item number.
  return {BoardActionOf<N>...};
}

// The board's items are numbered below 100.
constexpr auto BoardActions = BoardActionTable(std::make_integer_sequence<int32_t, 100>());

}  // namespace

void potdialog::SyncPot58Items() {
  // Without the board there is nothing to show.
  if (!Kova6Present()) return;
  for (Pot58Item& p : Items_Pot58)
    if (p.defined) ShowBoardItem(p);
}

void potdialog::FillPot58Procs() {
  // Number fields and procedures are set in the board's table before the window's items take them
  // over.
  FillDragFields_Pot58();
  FillProcs_Pot58();
  for (Pot58Item& p : Items_Pot58) {
    DialogItem* it = p.defined && !WindowsOwn(p) ? Item(p.item) : nullptr;
    if (it == nullptr) continue;
    if (it->kind == Drag_ItemKind)
      FillDragField_ModDialogUt(&Dialog_PotBase, p.item, Ref(p.text), 1, LongRealValue, p.numberWidth, p.decimals,
                                p.increment, p.minimum, p.maximum, p.factor, true, 0);
    // Text items and steppers get no action; items numbered 100 or higher are past the table and
    // get none either.
    if (it->kind != Text_ItemKind && it->kind != Drag2_ItemKind && p.item < int32_t(BoardActions.size()))
      FillProcField_ModDialogUt(&Dialog_PotBase, p.item, nullptr, BoardActions[size_t(p.item)], NoProc_ModDialogUt);
    if (it->kind == FramedBool_ItemKind) it->drawItemProc = ErrorIcon_ModDialogIcons;
    if (it->kind == Drag2_ItemKind) {
      // A stepper's two number fields are stored in the item, so the framework can move them.
      it->specific.button.hItem = int16_t(p.steps[0]);
      it->specific.button.vItem = int16_t(p.steps[1]);
    }
    // The lambda captures nothing, so it can be stored as a plain function pointer; it looks up
    // the board's draw function by item number each time it draws.
    if (p.draw != nullptr) it->drawItemProc = [](int32_t item) {
      DrawDragItem_ModDialogIcons(item);
      if (Pot58Item* b = BoardItem(item); b != nullptr && b->draw != nullptr) b->draw();
    };
    // Each item's update runs once here, and a final sync brings every window item in line with
    // the board's table.
    if (p.update != nullptr) p.update();
  }
  SyncPot58Items();
}
