/*
 * Runs the item configuration window, a dialog of its own that edits one item of another dialog,
 * or that dialog's window when the item is 0. ConfigureDialog_ModDialogConfig records the target
 * and item. InitValues then snapshots the live item into OriginalRecord and a work copy, and
 * SetValues spreads the work copy over module variables to which the window's fields are bound.
 * GetValues gathers them back, and DoHandleUpdate writes the result into the live item or moves
 * the target window. Done applies and hides the window, Cancel restores the snapshot, and
 * SelectKey_ModDialogConfig runs its own event loop to capture a command key into a field.
 */
#include "dialogs/ModDialogConfig.h"

#include <cmath>
#include <cstring>

#include "appenv/Alert.h"
#include "appenv/FontPicker.h"
#include "appenv/Graphics.h"
#include "appenv/MacEnv.h"
#include "appenv/ModColorPicker.h"
#include "dialogs/DialogUt.h"
#include "dialogs/IODialog.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogTools.h"
#include "platform/sys/SysServices.h"
#include "runtime/Decode.h"
#include "runtime/Encode.h"
#include "runtime/TermIO.h"
#include "storage/FileSelect.h"
#include "storage/IOBase.h"
#include "terminal/ANSIBase.h"
#include "terminal/ANSITerm.h"

// The configuration window's own record and item vector, indexed by the item constants below.
DialogRecord ConfigDialog_ModDialogConfig;
DialogItemPtr ConfigItemVector_ModDialogConfig[LastItem_ModDialogConfig + 1];
// The dialog being configured; it points at the configuration dialog itself until
// ConfigureDialog_ModDialogConfig names another, and again after InitModule.
DialogRecord* ConfiguredDialogPtr_ModDialogConfig = &ConfigDialog_ModDialogConfig;
// Index of the configured item in the target; 0 selects the window, which is edited through the
// target's frame.
int32_t SelectedItem_ModDialogConfig = 0;
// Work copy edited by the fields. FillProcs binds the check boxes and the justification list to
// its members by address, so it is always assigned in place.
DialogItem WorkRecord_ModDialogConfig{};
// Snapshot of the live item taken at selection. Cancel and Goto restore it, so changes already
// applied with Update are undone as well.
DialogItem OriginalRecord_ModDialogConfig{};
// Last picture file name; when empty, Dialog.Pict is proposed.
char PictFile_ModDialogConfig[256] = "";
// Called for update events met while a key is being selected; it is NoProc when ConfigureDialog
// gets nullptr.
NoProc_Type UpdateBackgroundProc_ModDialogConfig = NoProc_ModDialogUt;

namespace {

// The configuration window's items.
constexpr int32_t DoneItem = 1;
constexpr int32_t CancelItem = 2;
constexpr int32_t UpdateItem = 3;
constexpr int32_t HighColItem = 4;
constexpr int32_t BackColItem = 5;
constexpr int32_t GotoItem = 6;
constexpr int32_t LeftItem = 8;
constexpr int32_t BottomItem = 10;
constexpr int32_t WidthItem = 12;
constexpr int32_t HeightItem = 14;
constexpr int32_t TextHItem = 16;
constexpr int32_t TextVItem = 18;
constexpr int32_t TextItem = 22;
constexpr int32_t UnitItem = 24;
constexpr int32_t LengthItem = 25;
constexpr int32_t LengthLabel = 26;
constexpr int32_t DigitsItem = 27;
constexpr int32_t DigitsLabel = 28;
constexpr int32_t FontItem = 29;
constexpr int32_t SizeItem = 30;
constexpr int32_t StyleItem = 32;
constexpr int32_t SecondKeyItem = 33;
constexpr int32_t KeyItem = 34;
constexpr int32_t ExecutableItem = 36;
constexpr int32_t VisibleItem = 37;
constexpr int32_t EnabledItem = 38;
constexpr int32_t IntegerItem = 39;  // 39..42: integer, fixed, scientific, engineering
constexpr int32_t FrontOnlyItem = 43;
constexpr int32_t AnyModifierItem = 44;
constexpr int32_t JustificationItem = 45;
constexpr int32_t InvertedItem = 46;
constexpr int32_t PictItem = 47;

constexpr uint32_t BlinkTicks = 20;  // a third of a second

// Short accessors. TargetItem indexes the target's items by the selected item, so with ForWindow
// it is the record at index 0.
DialogRecord& Config() { return ConfigDialog_ModDialogConfig; }
DialogRecord* Target() { return ConfiguredDialogPtr_ModDialogConfig; }
DialogItem& Work() { return WorkRecord_ModDialogConfig; }
DialogItem& ConfigItem(int32_t item) { return *ConfigItemVector_ModDialogConfig[item]; }
DialogItem& TargetItem() { return *Target()->items[SelectedItem_ModDialogConfig]; }
bool ForWindow() { return SelectedItem_ModDialogConfig == 0; }

// The values the configuration window's fields are bound to.
int32_t Field[LastItem_ModDialogConfig + 1];
// One flag per number-format radio button, integer to engineering; SetNumberMode sets only the
// pressed one.
bool FormatButton[4];
// Buffers bound to edit fields; their sizes minus one give the fields' maximum lengths.
char GotoText[80];
char TextField[80];
char UnitField[8];
// The configured dialog's window rectangle when its window item was selected.
DialogFrame_ModDialogUt OriginalFrame;

// Assigns or appends a NUL-terminated literal as a ConstStringRef of its strlen length.
void Put(StringRef text, const char* piece) { Assign_Strings(text, ConstStringRef(piece, int32_t(std::strlen(piece)))); }
void Cat(StringRef text, const char* piece) { Concat_Strings(text, ConstStringRef(piece, int32_t(std::strlen(piece)))); }

// Kind groups the module treats alike. Text kinds hold a bound string, list kinds own a menu and
// entries, window kinds own an item window, and numeric kinds get format buttons and length and
// digit fields.
bool IsTextKind(uint8_t kind) {
  return kind == Text_ItemKind || kind == FramedText_ItemKind || kind == EditText_ItemKind;
}
bool IsListKind(uint8_t kind) { return kind == List_ItemKind || kind == FramedList_ItemKind; }
bool IsWindowKind(uint8_t kind) { return kind == Offscreen_ItemKind || kind == GWindow_ItemKind; }
bool IsNumericKind(uint8_t kind) {
  return kind == MultiCheck_ItemKind || kind == FramedNumber_ItemKind || kind == Drag_ItemKind;
}
// Reads the enabled state that InitValues gave the Digits field, so digits and length pass between
// the fields and the work copy only for numeric kinds.
bool DigitsEnabled() { return ConfigItem(DigitsItem).isEnabled; }

// ASCII upper case for a-z only; 'q' gives 'Q', while '1' stays '1'.
char Capital(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Writes an item record over a live item. What the live item owns (its
// graphics window, its list's menu and entries) and its value stay the live
// item's: a copy taken earlier would point at released resources or bring an
// old value back.
void CopyOverLiveItem(const DialogItem& from, DialogItem& live) {
  // The copy is taken first because live is overwritten next, and kept is then the only source for
  // the preserved members.
  const DialogItem kept = live;
  live = from;
  live.value = kept.value;
  if (IsWindowKind(kept.kind)) live.specific.framed.itemWindow = kept.specific.framed.itemWindow;
  // Count and capacity travel with the entry table, so they keep describing the buffer the live
  // item owns.
  if (IsListKind(kept.kind)) {
    live.specific.list.menu = kept.specific.list.menu;
    live.specific.list.entries = kept.specific.list.entries;
    live.specific.list.markSet = kept.specific.list.markSet;
    live.specific.list.ownSet = kept.specific.list.ownSet;
    live.specific.list.menuNumber = kept.specific.list.menuNumber;
    live.specific.list.count = kept.specific.list.count;
    live.specific.list.capacity = kept.specific.list.capacity;
  }
}

// Shows a key in a configuration field as text. A key that KeyToString_ModDialogUt cannot describe
// is cleared in both the key and the field; the modifiers are left as they are.
void ShowKey(int32_t field, uint8_t& code, char& character, uint8_t modifiers) {
  DialogItem& item = ConfigItem(field);
  if (!KeyToString_ModDialogUt(code, character, modifiers, item.text)) {
    code = 0;
    character = '\0';
    Clear_Strings(item.text);
  }
}

// The work copy's text as the configured item shows it now.
void RefreshText(bool dragToo) {
  DialogItem& w = Work();
  if (IsTextKind(w.kind)) {
    // A password lives only in its variable and is never shown here.
    if (!w.isPassword && w.valueAddress != nullptr) {
      CopyString_ModDialogUt(static_cast<const char*>(w.valueAddress), w.text, w.maxLength, 80);
    }
  } else if (w.kind == FramedNumber_ItemKind) {
    Assign_Strings(w.text, w.specific.number.numberText);
  } else if ((dragToo && w.kind == Drag_ItemKind) || w.kind == User_ItemKind || IsListKind(w.kind)) {
    Put(w.text, "-----");
  }
}

// Spreads the work copy over the bound fields. InitValues and CallFontPicker call it, and the
// configuration window must be redrawn afterwards for the fields to show it.
void SetValues() {
  DialogItem& w = Work();
  ShowKey(KeyItem, w.keyCode, w.keyChar, w.keyModifiers);
  // The second key shares the item's modifiers, and only List items have one.
  if (w.kind == List_ItemKind) ShowKey(SecondKeyItem, w.specific.list.secondKeyCode, w.specific.list.secondKeyChar, w.keyModifiers);
  RefreshText(true);
  for (int32_t k = 0; k < 4; ++k) FormatButton[k] = w.numberFormat == k;
  // For the window, left and bottom come from the target's window frame. Width and height still
  // come from the work copy's frame, which here is the record at index 0.
  if (ForWindow()) {
    Field[LeftItem] = Target()->frame.left;
    Field[BottomItem] = Target()->frame.bottom;
  } else {
    Field[LeftItem] = w.frame.left;
    Field[BottomItem] = w.frame.bottom;
  }
  Field[WidthItem] = w.frame.right - w.frame.left;
  Field[HeightItem] = w.frame.bottom - w.frame.top;
  // A password never reaches the Text field, which InitValues also disables.
  if (w.isPassword) {
    Clear_Strings(TextField);
  } else {
    Assign_Strings(TextField, w.text);
  }
  Assign_Strings(UnitField, w.unit);
  char fontName[80];
  GetFontName_Graphics(w.font, fontName);
  Put(ConfigItem(FontItem).text, "Font:  ");
  Concat_Strings(ConfigItem(FontItem).text, fontName);
  Clear_Strings(GotoText);
  // The Goto field shows the selected index as digits, for example "12".
  Integer_Decode(SelectedItem_ModDialogConfig, GotoText, 0);
  Field[TextHItem] = w.textH;
  Field[TextVItem] = w.textV;
  Field[SizeItem] = w.fontSize;
  *ConfigItem(StyleItem).specific.list.markSet = int16_t(w.textStyle);
  if (DigitsEnabled()) {
    Field[DigitsItem] = w.digits;
    Field[LengthItem] = w.maxLength;
  }
}

// Gathers the fields back into the work copy, the inverse of SetValues; DoHandleUpdate runs it
// first.
void GetValues() {
  DialogItem& w = Work();
  RefreshText(false);
  // The first set button wins; with none set, the format becomes 3.
  w.numberFormat = FormatButton[0] ? 0 : FormatButton[1] ? 1 : FormatButton[2] ? 2 : 3;
  // The fields hold left, bottom, width and height, and top and right are derived from them.
  // Example: l 10, b 50, w 40 and h 16 give top 34, left 10, bottom 50 and right 50.
  const int32_t l = Field[LeftItem], b = Field[BottomItem], wd = Field[WidthItem], h = Field[HeightItem];
  if (ForWindow()) {
    DialogFrame_ModDialogUt& frame = Target()->frame;
    frame.top = int16_t(b - h);
    frame.left = int16_t(l);
    frame.bottom = int16_t(b);
    frame.right = int16_t(l + wd);
  } else {
    // A check box's box moves by the same offset as the frame's left and bottom, so it keeps its
    // place inside the item; a change of size alone leaves it where it was.
    if (w.kind == CheckBox_ItemKind || w.kind == MultiCheck_ItemKind) {
      const int16_t dx = int16_t(l - w.frame.left), dy = int16_t(b - w.frame.bottom);
      GfxRect& box = w.specific.check.box;
      box = GfxRect{int16_t(box.top + dy), int16_t(box.left + dx), int16_t(box.bottom + dy), int16_t(box.right + dx)};
    }
    w.frame = GfxRect{int16_t(b - h), int16_t(l), int16_t(b), int16_t(l + wd)};
  }
  // A password item keeps its text, because the Text field was cleared for it.
  if (!w.isPassword) Assign_Strings(w.text, TextField);
  Assign_Strings(w.unit, UnitField);
  w.textH = int16_t(Field[TextHItem]);
  w.textV = int16_t(Field[TextVItem]);
  w.fontSize = int16_t(Field[SizeItem]);
  w.textStyle = uint8_t(*ConfigItem(StyleItem).specific.list.markSet);
  if (DigitsEnabled()) {
    w.digits = int16_t(Field[DigitsItem]);
    w.maxLength = int16_t(Field[LengthItem]);
  }
  // With any modifier set, the key is stored without modifiers and in capitals, the same way
  // SelectKey_ModDialogConfig stores it.
  if (w.anyModifier) {
    w.keyModifiers = 0;
    w.keyChar = Capital(w.keyChar);
    if (w.kind == List_ItemKind) w.specific.list.secondKeyChar = Capital(w.specific.list.secondKeyChar);
  }
}

// Starts editing SelectedItem. It snapshots the live item and the target's frame for Cancel,
// starts the work copy from that snapshot, and shows or enables only the fields that suit the
// item's kind.
void InitValues() {
  OriginalRecord_ModDialogConfig = TargetItem();
  OriginalFrame = Target()->frame;
  Work() = OriginalRecord_ModDialogConfig;
  const uint8_t kind = Work().kind;
  const bool open = Target()->isOpen;
  ConfigItem(SecondKeyItem).isVisibleItem = kind == List_ItemKind;
  // The colour buttons need an open target, since CallColorPicker applies to and redraws the live
  // item.
  ConfigItem(BackColItem).isVisibleItem = open;
  ConfigItem(HighColItem).isVisibleItem = open && HasHighColor_IODialog(kind);
  const bool numeric = IsNumericKind(kind);
  for (int32_t k = 0; k < 4; ++k) ConfigItem(IntegerItem + k).isVisibleItem = numeric;
  for (int32_t item : {LengthItem, LengthLabel, DigitsItem, DigitsLabel}) ConfigItem(item).isEnabled = numeric;
  // Zeroed so that a non-numeric item's disabled fields don't show the previous item's numbers;
  // they are not written back while disabled.
  if (!numeric) {
    Field[LengthItem] = 0;
    Field[DigitsItem] = 0;
  }
  ConfigItem(TextItem).isEnabled = !Work().isPassword;
  SetValues();
}

// Builds the title: for the window, Dialog: "id", name; for an item, Configure: "id name"
// (kind,macro), with "unnamed" for an item without a name. The id appears only without combined
// names and when it is not empty.
void SetTitleText() {
  char title[256];
  const DialogRecord* target = Target();
  const bool withId = !CombinedNames_MacEnv && Length_Strings(target->idName) != 0;
  if (ForWindow()) {
    Put(title, "Dialog: ");
    if (withId) {
      Cat(title, "\"");
      Concat_Strings(title, target->idName);
      Cat(title, "\", ");
    }
    Concat_Strings(title, target->name);
  } else {
    const DialogItem& item = TargetItem();
    Put(title, "Configure: \"");
    if (Length_Strings(item.name) != 0) {
      if (withId) {
        Concat_Strings(title, target->idName);
        Cat(title, " ");
      }
      Concat_Strings(title, item.name);
    } else {
      Cat(title, "unnamed");
    }
    Cat(title, "\" (");
    Cat(title, KindName_ModDialogUt(item.kind));
    if (item.isMacroItem) Cat(title, ",macro");
    Cat(title, ")");
  }
  // Stored both in the record at index 0 and as the window title.
  Assign_Strings(Config().items[0]->text, title);
  SetTitle_ModDialog(&Config(), title);
}

// Writes the work copy into the configured dialog.
void ResetItem() {
  DialogItem& live = TargetItem();
  CopyOverLiveItem(Work(), live);
  // Drag, list and user items had the "-----" placeholder copied in from the work copy, so their
  // live text is cleared.
  if (live.kind == Drag_ItemKind || IsListKind(live.kind) || live.kind == User_ItemKind) Clear_Strings(live.text);
  // The target's resizeProc runs for the changed item before the item is redrawn.
  Target()->resizeProc(SelectedItem_ModDialogConfig);
  UpdateItem_ModDialog(Target(), SelectedItem_ModDialogConfig);
  // What the live item owns stays current in the work copy too.
  Work().specific = live.specific;
  Work().value = live.value;
}

// Applies the fields to the target. redraw comes from Update and redraws the target in full; done
// comes from Done and also writes the Text field into the item's variable.
void DoHandleUpdate(bool redraw, bool done) {
  GetValues();
  DialogRecord* target = Target();
  const int32_t selected = SelectedItem_ModDialogConfig;
  DialogItem& w = Work();
  if (!ForWindow()) {
    // The item is erased in the window's background first, so a moved or shrunk item leaves no
    // trace.
    HideItem_ModDialog(target, selected);
    // An invisible item is stored disabled.
    w.isEnabled = w.isEnabled && w.isVisibleItem;
    ResetItem();
    if (done) {
      // The Text field's text, not the live item's, which its redraw has made again.
      DialogItem& live = TargetItem();
      if (IsTextKind(live.kind) && !live.isPassword && live.valueAddress != nullptr) {
        CopyString_ModDialogUt(w.text, static_cast<char*>(live.valueAddress), 80, live.maxLength);
      } else if (live.kind == FramedNumber_ItemKind) {
        Assign_Strings(live.specific.number.numberText, w.text);
        Assign_Strings(w.specific.number.numberText, w.text);
      }
    }
  } else {
    const DialogFrame_ModDialogUt& f = target->frame;
    // For the window item, the target window itself moves to the new frame.
    SetWindowPos_ModDialog(target, f.top, f.left, f.bottom - f.top, f.right - f.left);
  }
  bool remade = false;
  if (redraw || done) {
    // An item window is made again for the new frame, and the work copy takes over the new
    // specific data.
    if (!ForWindow() && IsWindowKind(TargetItem().kind)) {
      CreateItemWindow_ModDialogUt(target, selected);
      Work().specific = TargetItem().specific;
      remade = true;
    }
    target->resizeProc(selected);
  }
  if (redraw) {
    // Cleared first when the item window was remade, so the old window's pixels go.
    if (remade) Clear_ModDialog(target);
    Update_ModDialog(target);
    // For justification 1, the text position is read back from the live item after the redraw, so
    // the field shows the value the item holds now.
    if (!ForWindow() && TargetItem().justification == 1) {
      Field[TextHItem] = TargetItem().textH;
      UpdateItem_ModDialog(&Config(), TextHItem);
    }
  }
}

// The configured item, and for its window the window's place, as they were
// when the item was selected.
void RestoreOriginal() {
  DialogRecord* target = Target();
  const int32_t selected = SelectedItem_ModDialogConfig;
  if (ForWindow()) {
    // For the window, the original frame, the window's place and the record at index 0 all come
    // back.
    target->frame = OriginalFrame;
    SetWindowPos_ModDialog(target, OriginalFrame.top, OriginalFrame.left, OriginalFrame.bottom - OriginalFrame.top,
                           OriginalFrame.right - OriginalFrame.left);
    CopyOverLiveItem(OriginalRecord_ModDialogConfig, TargetItem());
    return;
  }
  HideItem_ModDialog(target, selected);
  // The applied frame is kept to tell whether the item window must be remade at the original size.
  const GfxRect appliedFrame = TargetItem().frame;
  CopyOverLiveItem(OriginalRecord_ModDialogConfig, TargetItem());
  DialogItem& live = TargetItem();
  if (IsWindowKind(live.kind) && std::memcmp(&appliedFrame, &live.frame, sizeof appliedFrame) != 0) {
    CreateItemWindow_ModDialogUt(target, selected);
  }
  target->resizeProc(selected);
}

// Hides the configuration window; when the target is open and comes to the front, it is redrawn in
// full.
void HideDialog() {
  Hide_ModDialog(&Config());
  DialogRecord* target = Target();
  if (target->isOpen && BringToFront_ModDialog(target)) {
    Clear_ModDialog(target);
    Update_ModDialog(target);
  }
}

// Applies the fields with done set and marks the configuration dialog done and not cancelled.
void HandleDone() {
  DoHandleUpdate(false, true);
  Config().isDone = true;
  Config().isCancelled = false;
  HideDialog();
}

// Undoes everything since selection, Updates included, and reloads the work copy from the restored
// live item.
void HandleCancel() {
  RestoreOriginal();
  Work() = TargetItem();
  Config().isDone = true;
  Config().isCancelled = true;
  HideDialog();
}

// The close box acts as Done and is never refused.
bool CloseDialog(int32_t) {
  HandleDone();
  return true;
}

// The item the Goto Item field names, or -1 after the alert line.
int32_t ResolveGotoText(bool report) {
  char text[80];
  Assign_Strings(text, GotoText);
  Trim_Strings(text, ' ');
  const DialogRecord* target = Target();
  // A leading digit means an index. It is taken only when Integer_Encode returns less than zero
  // and the value lies within 0..lastItem; "0" selects the window, while "12" with lastItem 10
  // fails.
  if (text[0] >= '0' && text[0] <= '9') {
    int32_t value = 0;
    if (Integer_Encode(text, value) < 0 && value >= 0 && value <= target->lastItem) return value;
    if (report) {
      char line[200];
      Put(line, "## Error converting \"");
      Concat_Strings(line, text);
      Cat(line, "\" to index of target item. ## ");
      WriteAlertLine_TermIO(line);
    }
    return -1;
  }
  // Otherwise the first item from 1 to lastItem whose name matches under EqualCap_Strings is
  // chosen, so the window can be reached by index only.
  for (int32_t k = 1; k <= target->lastItem; ++k) {
    if (EqualCap_Strings(target->items[k]->name, text)) return k;
  }
  if (report) {
    char line[200];
    Put(line, "#  Error: Item with name \"");
    Concat_Strings(line, text);
    Cat(line, "\" not found. ## ");
    WriteAlertLine_TermIO(line);
  }
  return -1;
}

// Switches to the item the Goto field names; an error or the same item changes nothing. The
// current item is restored to its snapshot before the switch.
void HandleGotoItem() {
  const int32_t item = ResolveGotoText(true);
  if (item < 0 || item == SelectedItem_ModDialogConfig) return;
  RestoreOriginal();
  SelectedItem_ModDialogConfig = item;
  InitValues();
  SetTitleText();
  Clear_ModDialog(&Config());
  Update_ModDialog(&Config());
}

// Second procedure of the Goto field: shows the selected index again, dropping any text that was
// not confirmed.
void UpdateGotoItem() {
  Clear_Strings(GotoText);
  Integer_Decode(SelectedItem_ModDialogConfig, GotoText, 0);
}

// Update applies the fields when the Goto field still names the selected item. Otherwise it acts
// as Goto, which reports a bad entry.
void HandleUpdate() {
  if (ResolveGotoText(false) == SelectedItem_ModDialogConfig) {
    DoHandleUpdate(true, false);
  } else {
    HandleGotoItem();
  }
}

// Saves the target's drawing as a picture file the user chooses, with the extension set to .Pict.
void SaveAsPict() {
  if (Length_Strings(PictFile_ModDialogConfig) == 0) Put(PictFile_ModDialogConfig, "Dialog.Pict");
  char path[256];
  Assign_Strings(path, PictFile_ModDialogConfig);
  if (!Select_FileSelect(path, ConstStringRef("*.Pict"), ModeSave_FileSelect, ConstStringRef("Name of picture file:"))) {
    return;
  }
  StripExtension_IOBase(path);
  Cat(path, ".Pict");
  Assign_Strings(PictFile_ModDialogConfig, path);
  DialogRecord* target = Target();
  // Drawn once to the screen, then again with output device 2 set to the file path, so that redraw
  // and the window frame are sent there before device 0 is restored.
  Update_ModDialog(target);
  SetOutputDevice_Graphics(target->window, 2, path);
  Update_ModDialog(target);
  FrameWindow_Graphics(target->window, target->window, 0, 0);
  SetOutputDevice_Graphics(target->window, 0, "");
}

// Back Col and High Col share this action, and the pressed item decides which colour is chosen.
void CallColorPicker() {
  const bool high = ActiveItem_ModDialogTools == HighColItem;
  UpdateWindowPosition_ModDialogUt(&Config());
  // The work copy is applied first, so the picker edits the live item as the fields describe it.
  ResetItem();
  DialogItem& live = TargetItem();
  // The switch shows the colour being chosen while the picker is open.
  auto* bound = static_cast<uint8_t*>(live.valueAddress);
  const bool showsState = live.kind == Switch_ItemKind || live.kind == Pane_ItemKind || live.kind == FramedBool_ItemKind;
  const uint8_t old = bound != nullptr ? *bound : 0;
  // Choosing the high colour sets the bound state to 1 and choosing the back colour sets it to 0;
  // the old value is put back after the picker closes.
  if (showsState && bound != nullptr) *bound = high ? 1 : 0;
  RGBColor& colour = high ? *HighColor_IODialog(live) : live.backColor;
  GetColor_ModColorPicker(colour, Config().frame.left + 141, Config().frame.top - 18);
  if (showsState && bound != nullptr) *bound = old;
  // The chosen colour lives in the live item, and the work copy takes it over.
  Work() = live;
  Update_ModDialog(Target());
}

int16_t RoundSize(double size) { return int16_t(std::lround(size)); }

// The picker works on sizes without the font factor, and a factor of 0 counts as 1. Example: size
// 15 with factor 1.25 shows as 12, and picking 14 stores lround(17.5) = 18.
void CallFontPicker() {
  UpdateWindowPosition_ModDialogUt(&Config());
  const double factor = FontFactor_MacEnv != 0.0 ? FontFactor_MacEnv : 1.0;
  int16_t size = RoundSize(Work().fontSize / factor);
  GetFont_FontPicker(Work().font, size, true, Config().frame.left, Config().frame.top + 100);
  Work().fontSize = RoundSize(size * factor);
  // SetValues rewrites the fields from the work copy, including the font name and the Size field.
  SetValues();
  UpdateValues_ModDialog(&Config());
  UpdateItem_ModDialog(&Config(), FontItem);
  Update_ModDialog(Target());
}

// Radio behaviour: the pressed button is set, the other three are cleared, and all four are
// redrawn.
void SetNumberMode() {
  const int32_t pressed = ActiveItem_ModDialogTools;
  for (int32_t k = 0; k < 4; ++k) {
    FormatButton[k] = IntegerItem + k == pressed;
    UpdateItem_ModDialog(&Config(), IntegerItem + k);
  }
}

// Draw procedure of the style list. It names the set bits 0..6 of the mark set, separated by
// commas: 5 gives "bold, underline" and 0 gives "normal".
void DrawTextStyle(int32_t item) {
  static const char* const names[] = {"bold", "italic", "underline", "outline", "shadow", "condense", "extend"};
  DialogItem& list = ConfigItem(item);
  const int16_t style = *list.specific.list.markSet;
  Clear_Strings(list.text);
  for (int32_t bit = 0; bit < 7; ++bit) {
    if ((style & (1 << bit)) == 0) continue;
    if (Length_Strings(list.text) != 0) Cat(list.text, ", ");
    Cat(list.text, names[bit]);
  }
  if (Length_Strings(list.text) == 0) Put(list.text, "normal");
  DropShadow_ModDialogIcons(item);
}

// Lets the user press a new key into a key field; when one is taken, it is written to the terminal
// after "New key: ".
void DoHandleKey(int32_t field, uint8_t& code, char& character) {
  DialogItem& w = Work();
  if (!SelectKey_ModDialogConfig(&Config(), field, code, character, w.keyModifiers, w.anyModifier)) return;
  char line[160];
  Put(line, "New key: ");
  Hook_AppendKey_MacrosTools(code, character, w.keyModifiers, w.anyModifier, w.frontOnly, false, StringRef(line));
  WriteLine_TermIO(line);
}

void HandleCommandKey() { DoHandleKey(KeyItem, Work().keyCode, Work().keyChar); }
void HandleDecKey() { DoHandleKey(SecondKeyItem, Work().specific.list.secondKeyCode, Work().specific.list.secondKeyChar); }

// When the configuration window deactivates, the target's lastKeyItem becomes its highest-numbered
// item with a key code; with no such item it stays as it was.
void Deactivate() {
  DialogRecord* target = Target();
  for (int32_t k = target->lastItem; k >= 1; --k) {
    if (target->items[k]->keyCode != 0) {
      target->lastKeyItem = int16_t(k);
      return;
    }
  }
}

// One configuration item: its number, kind, text, and frame given as left, bottom, width and
// height.
struct Declaration {
  int32_t item;
  ItemKind kind;
  const char* text;
  int16_t left, bottom, width, height;
};

// Not in item order; FillDialog fills the items in the order listed.
const Declaration Declarations[] = {
    {47, Button_ItemKind, "PICT", 8, 160, 68, 18},
    {7, Text_ItemKind, "Goto Item", 83, 158, 70, 16},
    {6, EditText_ItemKind, "", 156, 158, 84, 16},
    {3, Button_ItemKind, "Update", 249, 160, 68, 18},
    {2, Button_ItemKind, "Cancel", 324, 160, 68, 18},
    {1, Button_ItemKind, "Done", 403, 160, 68, 18},
    {9, Text_ItemKind, "l:", 81, 24, 19, 16},
    {8, Drag_ItemKind, "", 104, 24, 40, 16},
    {11, Text_ItemKind, "b:", 151, 24, 19, 16},
    {10, Drag_ItemKind, "", 175, 24, 40, 16},
    {13, Text_ItemKind, "w:", 223, 24, 19, 16},
    {12, Drag_ItemKind, "", 246, 24, 40, 16},
    {15, Text_ItemKind, "h:", 294, 24, 19, 16},
    {14, Drag_ItemKind, "", 317, 24, 40, 16},
    {17, Text_ItemKind, "l:", 81, 45, 19, 16},
    {16, Drag_ItemKind, "", 104, 45, 40, 16},
    {19, Text_ItemKind, "b:", 151, 45, 19, 16},
    {18, Drag_ItemKind, "", 175, 45, 40, 16},
    {20, Text_ItemKind, "Rect", 10, 24, 66, 16},
    {21, Text_ItemKind, "Position", 10, 45, 66, 16},
    {23, Text_ItemKind, "Text", 10, 66, 76, 16},
    {22, EditText_ItemKind, "", 84, 66, 110, 16},
    {24, EditText_ItemKind, "", 204, 66, 50, 16},
    {26, Text_ItemKind, "Length", 10, 87, 76, 16},
    {25, Drag_ItemKind, "", 84, 87, 50, 16},
    {28, Text_ItemKind, "Digits", 144, 87, 52, 16},
    {27, Drag_ItemKind, "", 204, 87, 50, 16},
    {29, Button_ItemKind, "", 10, 108, 124, 16},
    {31, Text_ItemKind, "Size", 144, 108, 52, 16},
    {30, Drag_ItemKind, "", 204, 108, 50, 16},
    {32, List_ItemKind, "", 11, 129, 123, 16},
    {35, Text_ItemKind, "Key", 144, 129, 52, 16},
    {34, User_ItemKind, "", 188, 129, 66, 16},
    {33, User_ItemKind, "", 255, 129, 66, 16},
    {36, CheckBox_ItemKind, "executable", 372, 23, 110, 16},
    {37, CheckBox_ItemKind, "visible", 372, 38, 110, 16},
    {38, CheckBox_ItemKind, "enabled", 372, 53, 110, 16},
    {39, RadioButton_ItemKind, "integer", 372, 72, 110, 16},
    {40, RadioButton_ItemKind, "fixed", 372, 87, 110, 16},
    {41, RadioButton_ItemKind, "scientific", 372, 102, 110, 16},
    {42, RadioButton_ItemKind, "engineering", 372, 117, 110, 16},
    {45, List_ItemKind, "", 281, 43, 76, 14},
    {46, CheckBox_ItemKind, "inverted", 261, 61, 110, 16},
    {43, CheckBox_ItemKind, "front only", 261, 76, 110, 16},
    {44, CheckBox_ItemKind, "any modifier", 261, 91, 110, 16},
    {5, Button_ItemKind, "Back Col", 276, 111, 70, 18},
    {4, Button_ItemKind, "High Col", 276, 132, 70, 18},
};

// Runs inside Initialize_ModDialog. Each item is named Icon plus its number, such as Icon47, and
// is set to edit on click.
void FillDialog() {
  DialogRecord* dialog = &Config();
  for (const Declaration& d : Declarations) {
    char name[16];
    Put(name, "Icon");
    Integer_Decode(d.item, name, 0);
    FillTextField_ModDialogUt(dialog, d.item, d.kind, name, false, ConstStringRef(d.text, int32_t(std::strlen(d.text))),
                              d.left, d.bottom, d.width, d.height);
    ConfigItem(d.item).clickEdits = true;
  }
  ConfigItem(GotoItem).justification = 1;
}

struct Limits {
  int32_t item;
  double minimum, maximum;
};

// Allowed ranges of the drag fields: ±4000 for the frame, 0..1000 for the text position, 0..79 for
// length, 0..20 for digits and 5..48 for size.
const Limits NumberFields[] = {{8, -4000, 4000}, {10, -4000, 4000}, {12, -4000, 4000}, {14, -4000, 4000},
                               {16, 0, 1000},    {18, 0, 1000},     {25, 0, 79},       {27, 0, 20},
                               {30, 5, 48}};

// Runs inside Initialize_ModDialog: sets up the drag fields with their limits and fills the two
// lists, whose style list starts with a heading entry.
void CreateMenuLists() {
  DialogRecord* dialog = &Config();
  for (const Limits& l : NumberFields) {
    FillDragField_ModDialogUt(dialog, l.item, ConstStringRef(""), 0, Int32Value, 7, 7, 1.0, l.minimum, l.maximum, 1.0,
                              false, 0);
    ConfigItem(l.item).justification = 1;
  }
  static const char* const styles[] = {"Text Style:", "   bold",   "   italic",   "   underline",
                                       "   outline",  "   shadow", "   condense", "   extend"};
  CreateMenuList_ModDialogUt(dialog, StyleItem, ConstStringRef(""));
  for (const char* entry : styles) AddListItem_ModDialogUt(dialog, StyleItem, ConstStringRef(entry, int32_t(std::strlen(entry))));
  static const char* const justifications[] = {"left", "center", "right", "last"};
  CreateMenuList_ModDialogUt(dialog, JustificationItem, ConstStringRef(""));
  for (const char* entry : justifications) {
    AddListItem_ModDialogUt(dialog, JustificationItem, ConstStringRef(entry, int32_t(std::strlen(entry))));
  }
}

// Binds actions and variables after Initialize_ModDialog has made the items. The check boxes and
// the justification list point into the work copy, and the drag fields point into Field.
void FillProcs() {
  DialogRecord* dialog = &Config();
  DialogItem& w = Work();
  FillProcField_ModDialogUt(dialog, DoneItem, nullptr, HandleDone, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(dialog, CancelItem, nullptr, HandleCancel, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(dialog, UpdateItem, nullptr, HandleUpdate, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(dialog, PictItem, nullptr, SaveAsPict, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(dialog, HighColItem, nullptr, CallColorPicker, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(dialog, BackColItem, nullptr, CallColorPicker, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(dialog, GotoItem, GotoText, HandleGotoItem, UpdateGotoItem);
  FillEdittextField_ModDialogUt(dialog, GotoItem, GotoText, int32_t(sizeof GotoText) - 1);
  FillProcField_ModDialogUt(dialog, FontItem, nullptr, CallFontPicker, NoProc_ModDialogUt);
  for (int32_t k = 0; k < 4; ++k) {
    FillProcField_ModDialogUt(dialog, IntegerItem + k, &FormatButton[k], SetNumberMode, NoProc_ModDialogUt);
  }
  FillProcField_ModDialogUt(dialog, KeyItem, nullptr, HandleCommandKey, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(dialog, SecondKeyItem, nullptr, HandleDecKey, NoProc_ModDialogUt);
  // The key fields show their own text as a string value, so redraws show whatever
  // SelectKey_ModDialogConfig or ShowKey wrote there.
  for (int32_t item : {KeyItem, SecondKeyItem}) {
    DialogItem& key = ConfigItem(item);
    key.valueAddress = key.text;
    key.valueType = StringValue;
    key.maxLength = 79;
    key.justification = 1;
    key.drawItemProc = DropShadow_ModDialogIcons;
  }
  FillEdittextField_ModDialogUt(dialog, TextItem, TextField, int32_t(sizeof TextField) - 1);
  FillEdittextField_ModDialogUt(dialog, UnitItem, UnitField, int32_t(sizeof UnitField) - 1);
  for (const Limits& l : NumberFields) FillProcField_ModDialogUt(dialog, l.item, &Field[l.item], NoProc_ModDialogUt, NoProc_ModDialogUt);
  const struct {
    int32_t item;
    bool* flag;
  } checks[] = {{ExecutableItem, &w.isExecutable}, {VisibleItem, &w.isVisibleItem}, {EnabledItem, &w.isEnabled},
                {FrontOnlyItem, &w.frontOnly},     {AnyModifierItem, &w.anyModifier}, {InvertedItem, &w.isInverted}};
  for (const auto& c : checks) FillProcField_ModDialogUt(dialog, c.item, c.flag, NoProc_ModDialogUt, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(dialog, JustificationItem, &w.justification, NoProc_ModDialogUt, NoProc_ModDialogUt);
  DialogItem& style = ConfigItem(StyleItem);
  style.specific.list.firstMark = 2;
  style.specific.list.firstCheckable = 1;
  style.drawItemProc = DrawTextStyle;
  // Return runs Done, Escape (27) runs Cancel, and U runs Update.
  SetCommandKey_ModDialogUt(dialog, DoneItem, Character_ANSIBase, '\r', 0, true, true);
  SetCommandKey_ModDialogUt(dialog, CancelItem, Character_ANSIBase, char(27), 0, true, true);
  SetCommandKey_ModDialogUt(dialog, UpdateItem, Character_ANSIBase, 'U', 0, true, true);
}

// Builds the configuration window on first use, keeping the default procedures except deactivate
// and close. Returns FALSE when the record or the window cannot be made.
bool SetupDialog() {
  DialogRecord* dialog = &Config();
  if (!InitializeRecord_ModDialogUt(dialog, ConfigItemVector_ModDialogConfig, false, false,
                                    ConstStringRef("Item Configuration"), ConstStringRef("ItemConfig"),
                                    Helvetica_Graphics, 12, LastItem_ModDialogConfig, 80, 249, 485, 169, 0)) {
    return false;
  }
  SetProcs_ModDialog(dialog, dialog->helpProc, dialog->resizeProc, dialog->activateProc, Deactivate,
                     dialog->beforeFilter, dialog->refusedFilter, dialog->afterFilter, dialog->drawProc, CloseDialog,
                     dialog->broadcastProc, dialog->executeGuard);
  // Window style 2 with no layout file, with a close box, in front, visible and kept in front.
  if (!Initialize_ModDialog(dialog, 2, FillDialog, CreateMenuLists, false, true, true, true, true, ConstStringRef(""))) {
    return false;
  }
  FillProcs();
  return true;
}

// The modifier prefixes of the held keys ("sh-com"), for the preview.
void HeldModifiers(uint8_t modifiers, StringRef text) {
  Clear_Strings(text);
  if (modifiers == 0) return;
  KeyToString_ModDialogUt(Character_ANSIBase, '\0', modifiers, text);
  const int32_t length = Length_Strings(text);
  if (length > 0 && text.Chars[length - 1] == '-') text.Chars[length - 1] = '\0';
}

// Outcome of one event while a key is selected: none keeps waiting, taken accepts the event's key,
// and unchanged ends with the old key.
enum class Choice { none, taken, unchanged };

// Tab beeps and keeps waiting, while other characters and forward delete are taken. Keypad enter
// beeps and keeps the old key, and mouse codes are ignored. An update runs the background
// procedure, other codes below 47 are taken, and the rest end unchanged.
Choice KeyEvent(uint8_t code, char character) {
  if (code == Character_ANSIBase) {
    if (character != '\t') return Choice::taken;
    Beep_Alert();
    return Choice::none;
  }
  if (code == ForwardDelete_ANSIBase) return Choice::taken;
  if (code == KeypadEnter_ANSIBase) {
    Beep_Alert();
    return Choice::unchanged;
  }
  if (code >= DoubleClick_ANSIBase && code <= Drag_ANSIBase) return Choice::none;
  if (code == Update_ANSIBase) {
    UpdateBackgroundProc_ModDialogConfig();
    return Choice::none;
  }
  if (code < 47) return Choice::taken;
  return Choice::unchanged;
}

}  // namespace

// Waits for one key and stores it as the item's key, with its text in the field. Returns FALSE for
// a bad dialog or item, or when the selection ends unchanged, in which case the field's old text
// comes back.
bool SelectKey_ModDialogConfig(DialogRecord* dialog, int32_t item, uint8_t& keyCode, char& keyChar,
                               uint8_t& modifiers, bool anyModifier) {
  if (dialog == nullptr || item < 1 || item > dialog->lastItem) return false;
  DialogItem& field = *dialog->items[item];
  // The field's second procedure and drawing are swapped out during the loop and put back at the
  // end, whatever the outcome.
  const NoProc_Type savedSecond = field.secondProc;
  const ItemProc_Type savedDraw = field.drawItemProc;
  field.secondProc = NoProc_ModDialogUt;
  field.drawItemProc = DropShadow_ModDialogIcons;
  char oldText[80];
  Assign_Strings(oldText, field.text);
  uint32_t lastBlink = Tick_Count();
  Choice choice = Choice::none;
  uint8_t code = 0, mods = 0;
  char character = '\0';
  while (choice == Choice::none) {
    // When the program is terminating, the loop ends as unchanged.
    if (Terminated_MacEnv) {
      choice = Choice::unchanged;
      break;
    }
    // Blinks the field by inverting it every BlinkTicks.
    if (Tick_Count() - lastBlink >= BlinkTicks) {
      InvertItem_ModDialog(dialog, item);
      lastBlink = Tick_Count();
    }
    code = 0;
    mods = 0;
    character = '\0';
    const bool event = NextEvent_ANSITerm(dialog->terminal, code, character, mods);
    // With no event, or with code 0 or 1, the field previews its old text followed by > and the
    // held modifiers; it is redrawn only when that text changes.
    if (!event || code <= 1) {
      char preview[80], held[40];
      Assign_Strings(preview, oldText);
      HeldModifiers(KeyDown_ModDialog(), held);
      if (Length_Strings(held) != 0) {
        Cat(preview, ">");
        Concat_Strings(preview, held);
      }
      if (!Equal_Strings(preview, field.text)) {
        Assign_Strings(field.text, preview);
        UpdateItem_ModDialog(dialog, item);
        InvertItem_ModDialog(dialog, item);
        lastBlink = Tick_Count();
      }
    } else {
      choice = KeyEvent(code, character);
    }
    // Events that leave the loop waiting also pass through the global event filter.
    if (choice == Choice::none) GlobalEventFilter_ModDialog(dialog->terminal, dialog, code, character, mods, true);
  }
  if (choice == Choice::taken) {
    // Forward delete clears the key, setting code, character and modifiers to 0.
    if (code == ForwardDelete_ANSIBase) {
      code = 0;
      character = '\0';
      mods = 0;
    }
    keyCode = code;
    keyChar = character;
    modifiers = mods;
    if (anyModifier) {
      keyChar = Capital(keyChar);
      modifiers = 0;
    }
    if (!KeyToString_ModDialogUt(keyCode, keyChar, modifiers, field.text)) {
      keyCode = 0;
      keyChar = '\0';
      modifiers = 0;
      Clear_Strings(field.text);
    }
  } else {
    Assign_Strings(field.text, oldText);
  }
  field.secondProc = savedSecond;
  field.drawItemProc = savedDraw;
  UpdateItem_ModDialog(dialog, item);
  return choice == Choice::taken;
}

// Opens the configuration window on the given item of dialog, where 0 means its window, creating
// the window on first use. If that creation or bringing the window to the front fails, the target
// and item are already recorded but nothing is shown.
void ConfigureDialog_ModDialogConfig(DialogRecord* dialog, int32_t& item, NoProc_Type updateProc) {
  if (dialog == nullptr || item < 0 || item > dialog->lastItem) return;
  UpdateWindowPosition_ModDialogUt(dialog);
  ConfiguredDialogPtr_ModDialogConfig = dialog;
  SelectedItem_ModDialogConfig = item;
  UpdateBackgroundProc_ModDialogConfig = updateProc != nullptr ? updateProc : NoProc_ModDialogUt;
  if (!Config().isOpen && !SetupDialog()) return;
  if (!BringToFront_ModDialog(&Config())) return;
  InitValues();
  SetTitleText();
  Update_ModDialog(&Config());
}

// Resets the module before any configuration: no picture name, the configuration dialog as its own
// target, item 0, and a cleared record.
void InitModule_ModDialogConfig() {
  Clear_Strings(PictFile_ModDialogConfig);
  ConfiguredDialogPtr_ModDialogConfig = &Config();
  UpdateBackgroundProc_ModDialogConfig = NoProc_ModDialogUt;
  SelectedItem_ModDialogConfig = 0;
  ClearRecord_ModDialogUt(&Config());
}

void Shutdown_ModDialogConfig() { Shutdown_ModDialog(&Config()); }
