/*
 * Forms the base layer of the dialog module: empty default procedures, setting up a DialogRecord
 * with its items in a named buffer heap, declaring items, menu-backed lists, panes and groups,
 * geometry and window position, and checks of bound values. A dialog is set up by
 * InitializeRecord_ModDialogUt, which makes item 0 the template and copies it into every other
 * item. Each item is then declared with FillTextField or FillItemField, and after that its number
 * format, binding, procedures and command key are set. valueAddress points at the item's own
 * value, its text or an outside variable, and every value check reads and writes through it
 * according to valueType. List entries live in a growing array in the dialog's heap, alongside a
 * menu with the same 1-based numbering.
 */
#include "dialogs/ModDialogUt.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "appenv/Alert.h"
#include "appenv/FastGraph.h"
#include "appenv/Graphics.h"
#include "appenv/HelpDialog.h"
#include "appenv/LoopDialog.h"
#include "appenv/MacEnv.h"
#include "appenv/ModWindow.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogTools.h"
#include "platform/ui/UiScreen.h"
#include "runtime/Decode.h"
#include "runtime/Encode.h"
#include "runtime/TermIO.h"
#include "storage/SetupProcs.h"
#include "terminal/ANSIBase.h"

namespace {

// Indexed by kind; KindName_ModDialogUt answers "illegal" beyond the last kind.
const char* const KindNames[LastKind_ItemKind + 1] = {
    "notknown", "button",   "switch", "radiobutton", "checkbox",   "multicheck", "text",
    "framedtext", "framednumber", "framedbool", "drag", "drag2", "edittext", "list",
    "framedlist", "offscreen", "gwindow", "user", "pane"};

// Given as maxLength when a text item is bound to its own text.
constexpr int32_t TextCapacity = 79;     // characters of an item's name and text
// One size for allocating and freeing entry arrays, so each Deallocate_Buffer gets the size of the
// matching Allocate_Buffer.
constexpr int32_t EntryBytes = int32_t(sizeof(ListEntry_ModDialogUt));
// Every list menu is made with this one number.
constexpr int16_t ListMenuNumber = 32767;

// The records the lower layers keep only a reference to (the loop dialog):
// the hook that clears one hands out a record of ours the first time.
std::vector<std::unique_ptr<DialogRecord>> OutsideRecords;

ConstStringRef Z(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }

// Item `item` of the dialog when 1 <= item <= lastItem, else NIL.
DialogItem* ItemOf(DialogRecord* dialog, int32_t item) {
  if (dialog == nullptr || dialog->items == nullptr || item < 1 || item > dialog->lastItem) return nullptr;
  return dialog->items[item];
}

bool IsListKind(uint8_t kind) { return kind == List_ItemKind || kind == FramedList_ItemKind; }
bool IsTextKind(uint8_t kind) {
  return kind == Text_ItemKind || kind == FramedText_ItemKind || kind == EditText_ItemKind;
}
bool IsWindowKind(uint8_t kind) { return kind == Offscreen_ItemKind || kind == GWindow_ItemKind; }
bool HasBox(uint8_t kind) { return kind == CheckBox_ItemKind || kind == MultiCheck_ItemKind; }

// Each channel is mirrored in 0..65535: white gives black, and 32768 gives 32767.
RGBColor Inverse(const RGBColor& c) {
  return RGBColor{uint16_t(65535 - c.red), uint16_t(65535 - c.green), uint16_t(65535 - c.blue)};
}

// Rounds half away from zero, then clamps: 40000.4 gives 32767, and -2.5 gives -3.
int16_t ToInt16(double x) { return int16_t(std::clamp(std::lround(x), -32768L, 32767L)); }

// The screen factor by which stored coordinates are scaled; a factor that
// cannot scale anything counts as 1.
double ScreenFactor() { return ScreenFactor_MacEnv > 0.0 ? ScreenFactor_MacEnv : 1.0; }

// Writes "name[item" and leaves the bracket open for the caller's text.
void WriteItemPrefix(const DialogRecord& dialog, int32_t item) {
  WriteString_TermIO(dialog.name);
  WriteString_TermIO("[");
  WriteInt_TermIO(item, 0);
}

void WriteQuoted(ConstStringRef name) {
  WriteString_TermIO("\"");
  WriteString_TermIO(name);
  WriteString_TermIO("\"");
}

// Only the warning in FillTextField_ModDialogUt uses this; the name is still accepted.
bool HasIllegalNameCharacter(ConstStringRef name) {
  static const char Illegal[] = "\t \"'()+,./:;=[]\\";
  const int32_t n = Length_Strings(name);
  for (int32_t i = 0; i < n; ++i)
    if (std::strchr(Illegal, name.Chars[i]) != nullptr) return true;
  return false;
}

// The item name as stored: with combined names the dialog name, "_" and the name.
void StoredName(const DialogRecord& dialog, ConstStringRef name, char (&stored)[80]) {
  // E.g. dialog "Setup" and name "Width" give "Setup_Width" with combined names, else "Width".
  Clear_Strings(stored);
  if (CombinedNames_MacEnv) {
    Assign_Strings(stored, dialog.name);
    Concat_Strings(stored, "_");
  }
  Concat_Strings(stored, name);
}

// A name already used by another item is reported and refused.
bool NameIsFree(const DialogRecord& dialog, int32_t item, ConstStringRef name) {
  // Compares stored forms, so with combined names the prefixed names are compared. The item itself
  // is skipped, so declaring an item again under its own name passes. Only the first clash is
  // reported.
  char stored[80];
  StoredName(dialog, name, stored);
  for (int32_t other = 1; other <= dialog.lastItem; ++other) {
    const DialogItem* it = dialog.items[other];
    if (other == item || it == nullptr || !Equal_Strings(it->name, stored)) continue;
    WriteItemPrefix(dialog, item);
    WriteString_TermIO("]: same name as item[");
    WriteInt_TermIO(other, 0);
    WriteString_TermIO("]: ");
    WriteQuoted(name);
    WriteString_TermIO(".");
    WriteLn_TermIO();
    return false;
  }
  return true;
}

// The box of a check box or of the first multicheck box, by the item's height.
void SetCheckBox(DialogItem& it) {
  // A height above 14 gives step 14 and half 6; 13 or 14 gives step 11 and half 4; anything less
  // gives 9 and 3. E.g. top 100 and bottom 116 give centre 108, a box from 102 to 114 that is 12
  // pixels wide from left+3, and text at step+1 = 15.
  const int32_t centre = (it.frame.top + it.frame.bottom) / 2;
  const int32_t height = it.frame.bottom - it.frame.top;
  int16_t step = 9;
  int32_t half = 3;
  if (height > 14) {
    step = 14;
    half = 6;
  } else if (height > 12) {
    step = 11;
    half = 4;
  }
  auto& check = it.specific.check;
  check.box.left = int16_t(it.frame.left + 3);
  check.box.right = int16_t(check.box.left + 2 * half);
  check.box.top = int16_t(centre - half);
  check.box.bottom = int16_t(centre + half);
  check.step = step;
  check.textOffset = int16_t(step + 1);
  check.lastToggled = -1;
  check.firstLabel = 0;
  check.offValue = 0;
}

// Item 0 is the template of every item; the copy is bound to its own value.
void CopyItemZero(DialogRecord* dialog, int32_t item) {
  // The memcpy also copies item 0's valueAddress, which points at item 0's value; it is aimed at
  // the copy's own value instead, so items do not share one variable.
  DialogItem* it = dialog->items[item];
  std::memcpy(it, dialog->items[0], sizeof(DialogItem));
  it->valueAddress = &it->value;
}

// Button-like kinds: the label centred on the item.
void CentreLabel(DialogItem& it) {
  it.justification = 1;
  it.textV = 0;
}

// Runs on a freshly copied template item. Label pointers are aimed at the item's own text, and any
// kind not listed, including values above the last kind, becomes NotKnown_ItemKind.
void SetKindDefaults(DialogItem& it) {
  switch (it.kind) {
    case Button_ItemKind:
    case Drag2_ItemKind:
      CentreLabel(it);
      it.specific.button.label = it.text;
      break;
    case Switch_ItemKind:
      CentreLabel(it);
      it.isExecutable = true;
      it.specific.switchItem.label = it.text;
      it.specific.switchItem.highColor = Inverse(it.backColor);
      break;
    case FramedBool_ItemKind:
      CentreLabel(it);
      it.isExecutable = false;
      it.specific.framed.highColor = Inverse(it.backColor);
      break;
    case RadioButton_ItemKind:
      it.specific.check.offValue = 0;
      break;
    case CheckBox_ItemKind:
    case MultiCheck_ItemKind:
      it.textH = 3;
      it.textV = 0;
      it.digits = 1;
      SetCheckBox(it);
      break;
    case Text_ItemKind:
    case FramedText_ItemKind:
      it.isExecutable = false;
      break;
    case FramedNumber_ItemKind:
      Assign_Strings(it.specific.number.numberText, it.text);
      it.isExecutable = false;
      break;
    case Drag_ItemKind:
      it.specific.drag.pixelsPerStep = 2;
      it.specific.drag.stepThreshold = 50;
      it.specific.drag.baseFactor = 0.0;
      it.specific.drag.factorMultiplier = 0.25;
      break;
    case EditText_ItemKind:
      it.isPassword = false;
      break;
    case List_ItemKind:
    case FramedList_ItemKind:
      it.justification = 1;
      it.specific.list.secondKeyChar = 0;
      it.specific.list.secondKeyCode = 0;
      it.maxLength = 79;
      break;
    case Offscreen_ItemKind:
    case GWindow_ItemKind:
    case User_ItemKind:
      // Of the three kinds, only a user item stays executable.
      it.isExecutable = it.kind == User_ItemKind;
      it.specific.framed.highColor = Inverse(it.backColor);
      break;
    case Pane_ItemKind:
      CentreLabel(it);
      it.isExecutable = true;
      it.specific.pane.label = it.text;
      it.specific.pane.area.top = 0;
      it.specific.pane.area.bottom = 0;
      break;
    default:
      it.kind = NotKnown_ItemKind;
      break;
  }
}

// Item 1 with Return as its key, drawn as a plain button, becomes the default button.
void DefaultButtonRule(DialogItem& it, int32_t item) {
  // Called from both FillSizedProcField_ModDialogUt and SetCommandKey_ModDialogUt, so it applies
  // whichever of them comes last. It changes nothing until drawItemProc is the plain frame button,
  // and a custom draw procedure is left alone.
  if (it.keyChar == '\r' && item == 1 && (it.kind == Button_ItemKind || it.kind == Switch_ItemKind) &&
      it.drawItemProc == FrameButton_ModDialogIcons)
    it.drawItemProc = FrameDefaultButton_ModDialogIcons;
}

// Marks both the item and the dialog for redrawing.
void MarkChanged(DialogRecord* dialog, DialogItem& it) {
  it.needsRedraw = true;
  dialog->needsUpdate = true;
}

// Entry n (1..count) of a list item, else NIL.
ListEntry_ModDialogUt* EntryOf(DialogItem* it, int32_t n) {
  // n is 1-based, like the menu items, so entry n is entries[n - 1].
  if (it == nullptr || !IsListKind(it->kind)) return nullptr;
  const auto& list = it->specific.list;
  if (n < 1 || n > list.count || list.entries == nullptr) return nullptr;
  return &list.entries[n - 1];
}

// Room for one more entry: a new array of 10 entries, or twice the capacity.
bool GrowEntries(DialogRecord* dialog, DialogItem& it) {
  // Capacity grows 0 → 10 → 20 → … → 20480; the next step, 40960, is over the 16-bit limit and is
  // refused. If allocation fails, the old array stays in place. The old entries are copied, then
  // freed with their old byte size.
  auto& list = it.specific.list;
  if (list.count < list.capacity) return true;
  const int32_t capacity = list.capacity <= 9 ? 10 : 2 * int32_t(list.capacity);
  if (capacity > 32767) return false;
  void* address = nullptr;
  Allocate_Buffer(dialog->heap, capacity * EntryBytes, address);
  if (address == nullptr) return false;
  auto* entries = static_cast<ListEntry_ModDialogUt*>(address);
  if (list.entries != nullptr) {
    std::memcpy(entries, list.entries, size_t(list.count) * sizeof(ListEntry_ModDialogUt));
    void* old = list.entries;
    Deallocate_Buffer(dialog->heap, list.capacity * EntryBytes, old);
  }
  list.entries = entries;
  list.capacity = int16_t(capacity);
  return true;
}

// Takes exactly Length_Strings characters, not a terminated read.
std::string MenuText(ConstStringRef text) { return std::string(text.Chars, size_t(Length_Strings(text))); }

// Fields are set to nullptr so that a second call removes nothing twice.
void RemoveItemWindows(DialogItem& it) {
  auto& framed = it.specific.framed;
  if (framed.offscreenWindow != nullptr) RemoveWindow_Graphics(framed.offscreenWindow);
  if (framed.itemWindow != nullptr) RemoveWindow_Graphics(framed.itemWindow);
  framed.offscreenWindow = nullptr;
  framed.itemWindow = nullptr;
}

// A bound number read by its value type; FALSE for sets and strings.
bool ReadBound(const DialogItem& it, double& value) {
  // A Boolean is read as one byte, and any nonzero byte counts as 1.
  const void* p = it.valueAddress;
  switch (it.valueType) {
    case LongRealValue: value = *static_cast<const double*>(p); return true;
    case RealValue: value = *static_cast<const float*>(p); return true;
    case Int32Value: value = *static_cast<const int32_t*>(p); return true;
    case Int16Value: value = *static_cast<const int16_t*>(p); return true;
    case BooleanValue: value = *static_cast<const uint8_t*>(p) != 0 ? 1.0 : 0.0; return true;
    case IndexValue: value = *static_cast<const uint8_t*>(p); return true;
    default: return false;
  }
}

// NaN gives 0; other values are rounded half away from zero and clamped to the type, e.g. 300.6 as
// uint8_t gives 255.
template <typename T> T RoundedTo(double value) {
  const double low = double(std::numeric_limits<T>::min());
  const double high = double(std::numeric_limits<T>::max());
  if (std::isnan(value)) return T(0);
  return T(std::clamp(std::round(value), low, high));
}

// A Boolean is stored as 1 only for a value above 0, so -1 stores 0.
void WriteBound(DialogItem& it, double value) {
  void* p = it.valueAddress;
  switch (it.valueType) {
    case LongRealValue: *static_cast<double*>(p) = value; break;
    case RealValue: *static_cast<float*>(p) = float(value); break;
    case Int32Value: *static_cast<int32_t*>(p) = RoundedTo<int32_t>(value); break;
    case Int16Value: *static_cast<int16_t*>(p) = RoundedTo<int16_t>(value); break;
    case BooleanValue: *static_cast<uint8_t*>(p) = value > 0.0 ? 1 : 0; break;
    case IndexValue: *static_cast<uint8_t*>(p) = RoundedTo<uint8_t>(value); break;
    default: break;
  }
}

// A limit of the range alert: fixed with two decimals for reals, else an integer.
void AppendLimit(StringRef text, double limit, bool isReal) {
  // Reals go through Fixed_Decode with width 5 and 2 decimals; other limits are rounded to an
  // int32_t.
  if (isReal)
    Fixed_Decode(limit, text, 5, 2);
  else
    Integer_Decode(RoundedTo<int32_t>(limit), text, 0);
}

// A beep and the alert made of the three parts; FALSE.
bool Refuse(const char* before, ConstStringRef quoted, const char* after) {
  // Returns false so callers can write `return Refuse(...)`; the message holds 128 characters.
  char message[128];
  Assign_Strings(message, Z(before));
  Concat_Strings(message, quoted);
  Concat_Strings(message, Z(after));
  Beep_Alert();
  OK_Alert(message);
  return false;
}

// Given nullptr, it makes a new record, keeps it in OutsideRecords for the rest of the run, and
// hands it back through the reference. Each record is its own allocation, so pointers already
// handed out stay valid when the vector grows.
void ClearRecordHook(DialogRecord*& dialog) {
  if (dialog == nullptr) {
    OutsideRecords.push_back(std::make_unique<DialogRecord>());
    dialog = OutsideRecords.back().get();
  }
  ClearRecord_ModDialogUt(dialog);
}

void DialogPositionHook(DialogRecord* dialog, int16_t& left, int16_t& top, int16_t& width, int16_t& height) {
  GetDialogPosition_ModDialogUt(dialog, left, top, width, height);
}

}  // namespace

// ---------------------------------------------------------------------------
// Empty defaults and kind names.

void NoProc_ModDialogUt() {}
void NoItem_ModDialogUt(int32_t) {}
void NoKey_ModDialogUt(uint8_t&, char&, uint8_t&) {}
void NoFilterProc_ModDialogUt(TerminalRecord*, DialogRecord*, uint8_t&, char&, uint8_t&, bool) {}
void NoRecordProc_ModDialogUt(DialogRecord*, int32_t) {}
void NoAuditAfter_ModDialogUt(DialogRecord*, int32_t) {}
// The audit that runs before always allows.
bool NoAuditBefore_ModDialogUt(DialogRecord*, int32_t) { return true; }
bool ReturnTRUE_ModDialogUt(int32_t) { return true; }
bool ReturnFALSE_ModDialogUt(int32_t) { return false; }

// Kinds 0..LastKind_ItemKind get their name; higher values give "illegal".
const char* KindName_ModDialogUt(uint8_t kind) { return kind <= LastKind_ItemKind ? KindNames[kind] : "illegal"; }

// ---------------------------------------------------------------------------
// Preparing records and items.

void ClearRecord_ModDialogUt(DialogRecord* dialog) {
  // Resets the whole record, then fills each listed procedure slot with an empty procedure or a
  // fixed answer, so calls through these slots need no null test.
  if (dialog == nullptr) return;
  *dialog = DialogRecord{};
  dialog->offerKeysToOthers = true;
  dialog->helpProc = ReturnFALSE_ModDialogUt;
  dialog->resizeProc = NoItem_ModDialogUt;
  dialog->activateProc = NoProc_ModDialogUt;
  dialog->deactivateProc = NoProc_ModDialogUt;
  dialog->beforeFilter = NoKey_ModDialogUt;
  dialog->refusedFilter = NoKey_ModDialogUt;
  dialog->afterFilter = NoKey_ModDialogUt;
  dialog->drawProc = NoProc_ModDialogUt;
  dialog->closeProc = ReturnTRUE_ModDialogUt;
  dialog->broadcastProc = ReturnTRUE_ModDialogUt;
  dialog->executeGuard = ReturnTRUE_ModDialogUt;
}

// Refuses a heap name that is already in use, which means a dialog with this name cannot be
// initialised twice while its buffer exists. The heap name is the name plus "DialBuffer", with '/'
// and ' ' turned into '_', e.g. "My dialog" gives "My_dialogDialBuffer". lastItem must fit in 16
// bits.
bool InitializeRecord_ModDialogUt(DialogRecord* dialog, DialogItemPtr* itemVector, bool configurable, bool storable,
                                  ConstStringRef title, ConstStringRef name, int32_t font, int32_t fontSize,
                                  int32_t lastItem, int32_t x, int32_t y, int32_t width, int32_t height,
                                  int32_t layoutVersion) {
  if (dialog == nullptr || itemVector == nullptr || lastItem < 0 || lastItem > 32767) return false;
  char heapName[NameLength_Buffer + 1] = {};
  Assign_Strings(heapName, name);
  Concat_Strings(heapName, "DialBuffer");
  for (char& c : heapName)
    if (c == '/' || c == ' ') c = '_';

  if (Lookup_Buffer(heapName) != nullptr) return Refuse("Dialog buffer \"", heapName, "\" already exists!");
  if (dialog->isOpen) return Refuse("Cannot initialize \"", name, "\": already open!");

  ClearRecord_ModDialogUt(dialog);
  dialog->lastItem = int16_t(lastItem);
  dialog->configurable = configurable;
  dialog->storable = storable;
  dialog->layoutVersion = int16_t(layoutVersion);
  dialog->items = itemVector;
  // The pointers are cleared first, so after a failed allocation the vector holds no stale
  // addresses.
  for (int32_t i = 0; i <= lastItem; ++i) itemVector[i] = nullptr;

  dialog->heap = Create_Buffer(heapName, BufferOrganization::heap);
  if (dialog->heap == nullptr) return false;
  // One block holds items 0..lastItem, each with an aligned size; the size is computed in 64 bits,
  // and a block above INT32_MAX is not requested and counts as a failure.
  const int64_t recordSize = AlignedSize_Buffer(int32_t(sizeof(DialogItem)));
  const int64_t blockSize = recordSize * (int64_t(lastItem) + 1);
  void* block = nullptr;
  if (blockSize <= INT32_MAX) Allocate_Buffer(dialog->heap, int32_t(blockSize), block);
  if (block == nullptr) {
    Delete_Buffer(dialog->heap);
    dialog->heap = nullptr;
    return false;
  }
  for (int32_t i = 0; i <= lastItem; ++i)
    itemVector[i] = reinterpret_cast<DialogItem*>(static_cast<char*>(block) + recordSize * i);

  dialog->packedFrame.left = 0;
  dialog->packedFrame.right = 0;
  // y is the bottom edge: x=20, y=300, width 200, height 150 give top 150, left 20, bottom 300,
  // right 220; a negative height is put right by the swap.
  dialog->frame.top = int16_t(y - height);
  dialog->frame.left = int16_t(x);
  dialog->frame.bottom = int16_t(y);
  dialog->frame.right = int16_t(x + width);
  if (dialog->frame.top > dialog->frame.bottom) std::swap(dialog->frame.top, dialog->frame.bottom);
  dialog->frame.font = int16_t(font);
  dialog->frame.fontSize = int16_t(fontSize);

  // Item 0 is set up before it is copied, and it gets the title only after copying, so the other
  // items do not start with the title as their text.
  InitializeItemField_ModDialogUt(dialog, 0, font, fontSize);
  for (int32_t i = 1; i <= lastItem; ++i) CopyItemZero(dialog, i);
  Assign_Strings(itemVector[0]->text, title);

  // The title stands in as the name when no name is given.
  Assign_Strings(dialog->name, Length_Strings(name) > 0 ? name : title);
  return true;
}

// Zeroes the whole record, then sets the template defaults. The back color comes from the dialog
// window, or is white before a window exists.
void InitializeItemField_ModDialogUt(DialogRecord* dialog, int32_t item, int32_t font, int32_t fontSize) {
  if (dialog == nullptr || dialog->items == nullptr || item < 0 || item > dialog->lastItem) return;
  DialogItem* it = dialog->items[item];
  if (it == nullptr) return;
  std::memset(static_cast<void*>(it), 0, sizeof(DialogItem));
  it->isExecutable = true;
  it->isVisibleItem = false;
  it->isEnabled = true;
  it->font = int16_t(font);
  it->fontSize = int16_t(fontSize);
  it->numberFormat = 1;
  it->maxLength = 3;
  it->digits = 1;
  // Font size × 13 / 10 in integers: 12 gives 15, and 10 gives 13.
  it->lineSpacing = int16_t(DefaultLineSpacing_ModDialogUt(fontSize));
  it->frontOnly = true;
  it->valueAddress = &it->value;
  it->scale = 1.0;
  it->actionProc = NoProc_ModDialogUt;
  it->secondProc = NoProc_ModDialogUt;
  it->loopProc = DefaultLoopProc_ModDialogTools;
  it->drawItemProc = NoItem_ModDialogUt;
  it->accessLevel = 0;
  it->needsRedraw = true;
  it->backColor = dialog->window != nullptr ? dialog->window->BackColor : White_Graphics;
  dialog->needsUpdate = true;
}

int32_t DefaultLineSpacing_ModDialogUt(int32_t size) { return size * 13 / 10; }

// With offset equal to the value's size less one, e.g. 3 for a 32-bit value, this is the least
// significant byte on either byte order.
void* LowByteAdr_ModDialogUt(void* address, int32_t offset) {
  if constexpr (std::endian::native == std::endian::big) return static_cast<char*>(address) + offset;
  return address;
}

// Hands the lower layers the record clearing, the position reader and the line spacing.
void InstallHooks_ModDialogUt() {
  Hook_ClearRecord_ModDialogUt = ClearRecordHook;
  Hook_GetDialogPosition_ModDialogUt = DialogPositionHook;
  Hook_DefaultLineSpacing_ModDialogUt = DefaultLineSpacing_ModDialogUt;
}

// ---------------------------------------------------------------------------
// Declaring items.

void FillTextField_ModDialogUt(DialogRecord* dialog, int32_t item, ItemKind kind, ConstStringRef name,
                               bool isMacroItem, ConstStringRef text, int32_t x, int32_t y, int32_t width,
                               int32_t height) {
  // Refuses a name another item already uses, and an empty name when the dialog is storable or
  // names are combined; in both cases a message is written and the item is left as it was. On
  // success CopyItemZero resets every field, so this must come before the other Fill calls for the
  // item.
  DialogItem* it = ItemOf(dialog, item);
  if (it == nullptr || dialog->items[0] == nullptr) return;
  const bool named = Length_Strings(name) > 0;
  if (named && !NameIsFree(*dialog, item, name)) return;
  if (!named && (dialog->storable || CombinedNames_MacEnv)) {
    WriteItemPrefix(*dialog, item);
    WriteString_TermIO("]: ItemName cannot be empty.");
    WriteLn_TermIO();
    return;
  }

  CopyItemZero(dialog, item);
  it->isVisibleItem = true;
  it->kind = kind;
  it->isMacroItem = isMacroItem;
  it->frame.top = int16_t(y - height);
  it->frame.left = int16_t(x);
  it->frame.bottom = int16_t(y);
  it->frame.right = int16_t(x + width);
  Assign_Strings(it->text, text);
  Assign_Strings(it->name, name);
  // The given name is stored first, then replaced by its prefixed form; illegal characters only
  // produce a warning, and only while WriteAllDialogs_ModDialog is set.
  if (CombinedNames_MacEnv && named) {
    if (WriteAllDialogs_ModDialog && HasIllegalNameCharacter(name)) {
      WriteItemPrefix(*dialog, item);
      WriteString_TermIO("] -> ");
      WriteQuoted(name);
      WriteString_TermIO(": illegal characters in ItemName.");
      WriteLn_TermIO();
    }
    char stored[80];
    StoredName(*dialog, name, stored);
    Assign_Strings(it->name, stored);
  }
  // Judged from the template's back color; FillItemField_ModDialogUt overrides it.
  it->isInverted = ColorLessThanThreshold_Graphics(it->backColor);
  SetKindDefaults(*it);
  it->needsRedraw = true;
  it->invertCount = 0;
  it->isExecuting = false;
  dialog->needsUpdate = true;
}

void FillItemField_ModDialogUt(DialogRecord* dialog, int32_t item, ItemKind kind, ConstStringRef name,
                               bool isMacroItem, ConstStringRef text, int32_t x, int32_t y, int32_t width,
                               int32_t height, int32_t textH, int32_t textV, int32_t fontSize, uint8_t textStyle,
                               uint8_t justification, bool isInverted, uint16_t red, uint16_t green,
                               uint16_t blue) {
  // The font always comes from item 0, whatever the template held; the size, style, colors and
  // inversion come from the arguments.
  FillTextField_ModDialogUt(dialog, item, kind, name, isMacroItem, text, x, y, width, height);
  DialogItem* it = ItemOf(dialog, item);
  if (it == nullptr || dialog->items[0] == nullptr) return;
  it->textH = int16_t(textH);
  it->textV = int16_t(textV);
  it->font = dialog->items[0]->font;
  it->fontSize = int16_t(fontSize);
  it->textStyle = textStyle;
  it->justification = justification;
  it->isInverted = isInverted;
  it->backColor = RGBColor{red, green, blue};
  // A justified label with a vertical inset but no horizontal one gets 3 pixels horizontally.
  if (justification != 0 && textH == 0 && textV != 0) it->textH = 3;
}

// The number format fields are set for any kind; the limits, drag state and redraw apply only to
// drag items. A scale of 0 keeps the current scale (1.0 from the template), because
// CheckNumber_ModDialogUt divides by it.
void FillDragField_ModDialogUt(DialogRecord* dialog, int32_t item, ConstStringRef unit, uint8_t numberFormat,
                               ValueType valueType, int32_t maxLength, int32_t digits, double resolution,
                               double minimum, double maximum, double scale, bool accelerate, uint8_t zeroText) {
  DialogItem* it = ItemOf(dialog, item);
  if (it == nullptr) return;
  Assign_Strings(it->unit, unit);
  it->numberFormat = numberFormat;
  it->valueType = valueType;
  it->maxLength = int16_t(maxLength);
  it->digits = int16_t(digits);
  it->zeroText = zeroText;
  if (scale != 0.0) it->scale = scale;
  if (it->kind != Drag_ItemKind) return;
  it->minimum = minimum;
  it->maximum = maximum;
  auto& drag = it->specific.drag;
  drag.resolution = resolution;
  drag.direction = 0;
  drag.reverseDirection = false;
  drag.baseFactor = accelerate ? 0.1 : 0.0;
  MarkChanged(dialog, *it);
}

// Size 0: no typed size is recorded for the binding.
void FillProcField_ModDialogUt(DialogRecord* dialog, int32_t item, void* address, NoProc_Type actionProc,
                               NoProc_Type secondProc) {
  FillSizedProcField_ModDialogUt(dialog, item, address, 0, actionProc, secondProc);
}

// Without an address, a text kind binds to its text and other kinds to their own value.
// typedAddress and typedSize are kept only for a given address with a positive size;
// BindingFits_ModDialogUt compares them later. A null procedure becomes the empty procedure.
void FillSizedProcField_ModDialogUt(DialogRecord* dialog, int32_t item, void* address, int32_t size,
                                    NoProc_Type actionProc, NoProc_Type secondProc) {
  DialogItem* it = ItemOf(dialog, item);
  if (it == nullptr) return;
  if (address != nullptr)
    it->valueAddress = address;
  else if (IsTextKind(it->kind))
    it->valueAddress = it->text;
  else
    it->valueAddress = &it->value;
  it->typedAddress = address != nullptr && size > 0 ? address : nullptr;
  it->typedSize = it->typedAddress != nullptr ? size : 0;
  it->actionProc = actionProc != nullptr ? actionProc : NoProc_ModDialogUt;
  it->secondProc = secondProc != nullptr ? secondProc : NoProc_ModDialogUt;
  DefaultButtonRule(*it, item);
}

// Only text kinds are affected; the length is clamped to 0..32767 to fit the 16-bit maxLength.
void FillEdittextField_ModDialogUt(DialogRecord* dialog, int32_t item, char* address, int32_t length) {
  DialogItem* it = ItemOf(dialog, item);
  if (it == nullptr || !IsTextKind(it->kind)) return;
  if (address == nullptr) {
    it->valueAddress = it->text;
    it->maxLength = TextCapacity;
  } else {
    it->valueAddress = address;
    it->maxLength = int16_t(std::clamp(length, 0, 32767));
  }
}

// The pane's area starts at the item's bottom edge and reaches height pixels further; left and
// width are taken as given.
void FillPaneRect_ModDialogUt(DialogRecord* dialog, int32_t item, int32_t left, int32_t width, int32_t height) {
  DialogItem* it = ItemOf(dialog, item);
  if (it == nullptr || it->kind != Pane_ItemKind) return;
  GfxRect& area = it->specific.pane.area;
  area.left = int16_t(left);
  area.right = int16_t(left + width);
  area.top = it->frame.bottom;
  area.bottom = int16_t(area.top + height);
}

// With anyModifier, the modifiers are cleared and a lowercase letter is raised, so 'q' is stored
// as 'Q'. lastKeyItem follows the highest item number given a nonzero key code.
void SetCommandKey_ModDialogUt(DialogRecord* dialog, int32_t item, uint8_t keyCode, char keyChar,
                               uint8_t keyModifiers, bool anyModifier, bool frontOnly) {
  DialogItem* it = ItemOf(dialog, item);
  if (it == nullptr) return;
  if (anyModifier) {
    keyModifiers = 0;
    if (keyCode == Character_ANSIBase && keyChar >= 'a' && keyChar <= 'z') keyChar = char(keyChar - 'a' + 'A');
  }
  it->keyCode = keyCode;
  it->keyChar = keyChar;
  it->keyModifiers = keyModifiers;
  it->anyModifier = anyModifier;
  it->frontOnly = frontOnly;
  if (keyCode != 0 && dialog->lastKeyItem < item) dialog->lastKeyItem = int16_t(item);
  DefaultButtonRule(*it, item);
}

// ---------------------------------------------------------------------------
// Lists.

void CreateMenuList_ModDialogUt(DialogRecord* dialog, int32_t item, ConstStringRef title) {
  // Frees any earlier menu and entries, so a list can be rebuilt. The title goes into unit and is
  // appended to each text by GetListText_ModDialogUt. AddListItem_ModDialogUt needs the menu made
  // here.
  DialogItem* it = ItemOf(dialog, item);
  if (it == nullptr || !IsListKind(it->kind)) return;
  auto& list = it->specific.list;
  // A list made again (its entries changed) drops the old menu and entries.
  if (list.menu != 0) DisposeMenu_UiMenus(list.menu);
  if (list.entries != nullptr && list.capacity > 0) {
    void* old = list.entries;
    Deallocate_Buffer(dialog->heap, list.capacity * EntryBytes, old);
  }
  Assign_Strings(it->unit, title);
  list.menuNumber = ListMenuNumber;
  list.entries = nullptr;
  list.count = 0;
  list.capacity = 0;
  list.menu = NewMenu_UiMenus(ListMenuNumber, " ");
  it->menuChanged = true;
  MarkChanged(dialog, *it);
}

void AddListItem_ModDialogUt(DialogRecord* dialog, int32_t item, ConstStringRef text) {
  DialogItem* it = ItemOf(dialog, item);
  if (it == nullptr || !IsListKind(it->kind) || it->specific.list.menu == 0) return;
  if (!GrowEntries(dialog, *it)) return;
  auto& list = it->specific.list;
  ListEntry_ModDialogUt& entry = list.entries[list.count];
  std::memset(&entry, 0, sizeof(entry));
  Assign_Strings(entry.text, text);
  // A text starting with '-' becomes a disabled separator line in the menu.
  const bool separator = Length_Strings(text) > 0 && text.Chars[0] == '-';
  entry.enabled = separator ? 0 : 1;
  ++list.count;
  if (separator) {
    AppendMenuItemText_UiMenus(list.menu, "-");
  } else {
    // The menu item is added with a blank and then gets the entry's text; an empty text keeps the
    // blank.
    AppendMenuItemText_UiMenus(list.menu, " ");
    if (Length_Strings(text) > 0) SetMenuItemText_UiMenus(list.menu, list.count, MenuText(entry.text));
  }
  it->menuChanged = true;
  MarkChanged(dialog, *it);
}

// The entry's text, or the menu's when there is no entry array. Leading blanks are removed, the
// text is cut to maxLength characters (capped at 255), and then the unit is appended.
void GetListText_ModDialogUt(DialogRecord* dialog, int32_t item, int32_t n, StringRef text) {
  Clear_Strings(text);
  DialogItem* it = ItemOf(dialog, item);
  if (it == nullptr || !IsListKind(it->kind) || n < 1 || n > it->specific.list.count) return;
  char entry[256];
  if (const ListEntry_ModDialogUt* e = EntryOf(it, n))
    Assign_Strings(entry, e->text);
  else
    Assign_Strings(entry, Z(GetMenuItemText_UiMenus(it->specific.list.menu, int16_t(n)).c_str()));
  TrimLeading_Strings(entry, ' ');
  const int32_t keep = std::clamp(int32_t(it->maxLength), 0, int32_t(sizeof(entry)) - 1);
  entry[keep] = 0;
  Assign_Strings(text, entry);
  Concat_Strings(text, it->unit);
}

void ChangeListText_ModDialogUt(DialogRecord* dialog, int32_t item, int32_t n, ConstStringRef text) {
  DialogItem* it = ItemOf(dialog, item);
  ListEntry_ModDialogUt* entry = EntryOf(it, n);
  if (entry == nullptr) return;
  Assign_Strings(entry->text, text);
  SetMenuItemText_UiMenus(it->specific.list.menu, int16_t(n),
                          Length_Strings(text) > 0 ? MenuText(entry->text) : std::string(" "));
  it->menuChanged = true;
  MarkChanged(dialog, *it);
}

// The entry flag and the menu item are changed together, so ItemEnabled_ModDialogUt and the menu
// agree.
void EnableItemInList_ModDialogUt(DialogRecord* dialog, int32_t item, int32_t n, bool enabled) {
  DialogItem* it = ItemOf(dialog, item);
  ListEntry_ModDialogUt* entry = EntryOf(it, n);
  if (entry == nullptr) return;
  entry->enabled = enabled ? 1 : 0;
  if (enabled)
    EnableMenuItem_UiMenus(it->specific.list.menu, int16_t(n));
  else
    DisableMenuItem_UiMenus(it->specific.list.menu, int16_t(n));
}

// A missing entry or a wrong item counts as disabled.
bool ItemEnabled_ModDialogUt(DialogRecord* dialog, int32_t item, int32_t n) {
  const ListEntry_ModDialogUt* entry = EntryOf(ItemOf(dialog, item), n);
  return entry != nullptr && entry->enabled != 0;
}

// ---------------------------------------------------------------------------
// Panes and radio groups.

void SetPaneOwner_ModDialogUt(DialogRecord* dialog, int32_t pane, int32_t item) {
  // Takes effect only while the dialog is open.
  DialogItem* it = ItemOf(dialog, item);
  if (it != nullptr && dialog->isOpen) it->ownPane = int16_t(pane);
}

void SetGroupOwner_ModDialogUt(DialogRecord* dialog, int32_t group, int32_t item) {
  DialogItem* it = ItemOf(dialog, item);
  if (it != nullptr && dialog->isOpen) it->ownGroup = int16_t(group);
}

// Sets both pane and group to the pane number, so a group range has to be set afterwards or it is
// overwritten. The range is clamped to 0..lastItem, and item 0 can be included.
void SetPaneRange_ModDialogUt(DialogRecord* dialog, int32_t pane, int32_t first, int32_t last) {
  if (dialog == nullptr || dialog->items == nullptr) return;
  for (int32_t i = std::max(first, 0); i <= std::min(last, int32_t(dialog->lastItem)); ++i) {
    if (dialog->items[i] == nullptr) continue;
    dialog->items[i]->pane = int16_t(pane);
    dialog->items[i]->group = int16_t(pane);
  }
}

// Same clamping as the pane range; only the group changes.
void SetGroupRange_ModDialogUt(DialogRecord* dialog, int32_t group, int32_t first, int32_t last) {
  if (dialog == nullptr || dialog->items == nullptr) return;
  for (int32_t i = std::max(first, 0); i <= std::min(last, int32_t(dialog->lastItem)); ++i)
    if (dialog->items[i] != nullptr) dialog->items[i]->group = int16_t(group);
}

// ---------------------------------------------------------------------------
// Geometry.

void RepositionItem_ModDialogUt(DialogRecord* dialog, int32_t item, int32_t dx, int32_t dy) {
  // Moves the frame, along with the check box or pane area where there is one; a window kind gets
  // new windows at the moved frame. Unknown kinds are not moved.
  DialogItem* it = ItemOf(dialog, item);
  if (it == nullptr || it->kind == NotKnown_ItemKind) return;
  OffsetRect_Gfx(it->frame, int16_t(dx), int16_t(dy));
  if (HasBox(it->kind)) OffsetRect_Gfx(it->specific.check.box, int16_t(dx), int16_t(dy));
  if (it->kind == Pane_ItemKind) OffsetRect_Gfx(it->specific.pane.area, int16_t(dx), int16_t(dy));
  if (IsWindowKind(it->kind)) CreateItemWindow_ModDialogUt(dialog, item);
  MarkChanged(dialog, *it);
}

// The old windows are removed first. Without a dialog window, the item becomes invisible. The back
// color is black for an inverted item and white otherwise, and it is set on each window together
// with the item's font.
void CreateItemWindow_ModDialogUt(DialogRecord* dialog, int32_t item) {
  DialogItem* it = ItemOf(dialog, item);
  if (it == nullptr || !IsWindowKind(it->kind)) return;
  RemoveItemWindows(*it);
  auto& framed = it->specific.framed;
  if (dialog->window != nullptr)
    framed.itemWindow = CreateWindowInt_Graphics(dialog->window, it->frame.left, it->frame.top, it->frame.right,
                                                 it->frame.bottom);
  if (framed.itemWindow != nullptr && it->kind == Offscreen_ItemKind) {
    framed.offscreenWindow = CreateOffscreenWindow_FastGraph(framed.itemWindow);
    if (framed.offscreenWindow == nullptr) RemoveWindow_Graphics(framed.itemWindow);
  }
  if (framed.itemWindow == nullptr) {
    it->isVisibleItem = false;
    return;
  }
  const RGBColor& back = it->isInverted ? Black_Graphics : White_Graphics;
  for (GraphicsWindow* w : {framed.itemWindow, framed.offscreenWindow}) {
    if (w == nullptr) continue;
    SetRGBBackColor_Graphics(w, back);
    SetFont_ModDialogUt(w, it->font, it->fontSize, it->textStyle);
  }
}

void SetFont_ModDialogUt(GraphicsWindow* window, int32_t font, int32_t size, uint8_t style) {
  // The size is scaled by FontFactor_MacEnv and rounded: 12 at factor 1.5 gives 18.
  SetFont_Graphics(window, font, int32_t(std::lround(size * FontFactor_MacEnv)), style);
}

// The zoom rectangle starts as the available screen area inset 4 on each side, 17 at the top and 6
// at the bottom. A nonzero left or top and a positive width or height replace parts of it, scaled
// by the screen factor when asked. The user rectangle is the dialog frame; when zoomed, the two
// are swapped.
void SetMaxZoom_ModDialogUt(DialogRecord* dialog, int32_t left, int32_t top, int32_t width, int32_t height,
                            bool scaled, bool zoomed) {
  if (dialog == nullptr || dialog->window == nullptr || dialog->window->Owner == nullptr) return;
  ProgramWindow* const pw = dialog->window->Owner;
  auto scale = [scaled](int32_t v) { return scaled ? int32_t(std::lround(v * ScreenFactor())) : v; };
  GfxRect zoom;
  GetAvailableBounds_UiScreen(zoom);
  zoom.left = int16_t(zoom.left + 4);
  zoom.right = int16_t(zoom.right - 4);
  zoom.top = int16_t(zoom.top + 17);
  zoom.bottom = int16_t(zoom.bottom - 6);
  if (left != 0) zoom.left = int16_t(scale(left));
  if (top != 0) zoom.top = int16_t(scale(top));
  if (width > 0) zoom.right = int16_t(zoom.left + scale(width));
  if (height > 0) zoom.bottom = int16_t(zoom.top + scale(height));
  pw->stdRect = zoom;
  // GfxRect is filled as top, left, bottom, right.
  pw->userRect = GfxRect{dialog->frame.top, dialog->frame.left, dialog->frame.bottom, dialog->frame.right};
  pw->ownRects = true;
  pw->zoomedOut = zoomed;
  if (zoomed) std::swap(pw->stdRect, pw->userRect);
}

void UpdateWindowPosition_ModDialogUt(DialogRecord* dialog) {
  if (dialog == nullptr || !dialog->isOpen || dialog->window == nullptr) return;
  WindowParameters params{};
  GetWindowParameters_ModWindow(dialog->window, params);
  const DialogFrame_ModDialogUt read{params.top, params.left, params.bottom, params.right, params.font,
                                     params.size};
  // A window reporting left and right both 0, or a packed dialog, updates packedFrame only.
  // Otherwise the frame takes the window's bounds, and item 0 gets the same size at the origin.
  if (!dialog->isPacked && !(params.left == 0 && params.right == 0)) {
    dialog->frame = read;
    if (dialog->items != nullptr && dialog->items[0] != nullptr)
      dialog->items[0]->frame = GfxRect{0, 0, int16_t(params.bottom - params.top), int16_t(params.right - params.left)};
  } else {
    dialog->packedFrame = read;
  }
}

void GetDialogPosition_ModDialogUt(DialogRecord* dialog, int16_t& left, int16_t& top, int16_t& width,
                                   int16_t& height) {
  // Rewrites frame itself in unscaled units: at factor 2, a left of 200 becomes 100. Each call
  // first refreshes the frame from the window.
  if (dialog == nullptr || !dialog->isOpen) return;
  UpdateWindowPosition_ModDialogUt(dialog);
  const double f = ScreenFactor();
  DialogFrame_ModDialogUt& frame = dialog->frame;
  frame.top = ToInt16(frame.top / f);
  frame.left = ToInt16(frame.left / f);
  frame.bottom = ToInt16(frame.bottom / f);
  frame.right = ToInt16(frame.right / f);
  left = frame.left;
  top = frame.top;
  width = int16_t(frame.right - frame.left);
  height = int16_t(frame.bottom - frame.top);
}

// ---------------------------------------------------------------------------
// Values.

bool CheckNumber_ModDialogUt(ConstStringRef text, double minimum, double maximum, double scale, double& value,
                             bool isReal, bool strict) {
  // A reader result of 0 or more counts as failure. The number is divided by scale: with scale
  // 1000, a typed 2500 gives 2.5. If it is outside the limits, the non-strict mode clamps it (min
  // 0, max 10, typed 12 gives 10, true). The strict mode shows an alert, returns false and leaves
  // value untouched.
  double number = 0.0;
  if (isReal) {
    if (Engineering_Encode(text, number) >= 0) return false;
  } else {
    int32_t integer = 0;
    if (Integer_Encode(text, integer) >= 0) return false;
    number = integer;
  }
  // "INF" and "NAN" read as numbers, but an item's limits hold for what is typed.
  if (!std::isfinite(number)) return false;
  const double scaled = number / scale;
  // E.g. scale 0 with a typed 0 divides 0 by 0.
  if (std::isnan(scaled)) return false;
  if (scaled >= minimum && scaled <= maximum) {
    value = scaled;
    return true;
  }
  if (!strict) {
    value = scaled > maximum ? maximum : minimum;
    return true;
  }
  char message[128] = "Number must be >= ";
  AppendLimit(message, minimum, isReal);
  Concat_Strings(message, " and <= ");
  AppendLimit(message, maximum, isReal);
  Concat_Strings(message, " !");
  Beep_Alert();
  OK_Alert(message);
  return false;
}

void CheckOneValue_ModDialogUt(DialogRecord* dialog, int32_t item) {
  DialogItem* it = ItemOf(dialog, item);
  if (it == nullptr || it->valueAddress == nullptr) return;
  switch (it->kind) {
    case Button_ItemKind:
    case Switch_ItemKind:
    case RadioButton_ItemKind:
    case CheckBox_ItemKind:
    case FramedBool_ItemKind:
    case Pane_ItemKind: {
      uint8_t& b = *static_cast<uint8_t*>(it->valueAddress);
      // Any byte other than 1 becomes 0.
      b = b == 1 ? 1 : 0;
      break;
    }
    case MultiCheck_ItemKind: {
      uint16_t& set = *static_cast<uint16_t*>(it->valueAddress);
      if (it->digits >= 16) {
        it->digits = 16;
      } else {
        // Keeps only the low digits bits: digits 3 and set 0x00FF give 0x0007; digits ≤ 0 clear
        // the set.
        set = it->digits <= 0 ? 0 : uint16_t(set & ((1u << it->digits) - 1u));
      }
      break;
    }
    case FramedNumber_ItemKind:
    case Drag_ItemKind: {
      double v = 0.0;
      if (!ReadBound(*it, v)) break;
      if (it->kind == Drag_ItemKind) {
        if (v > it->maximum) v = it->maximum;
        if (v < it->minimum) v = it->minimum;
      }
      // Writing back through WriteBound_ rounds and clamps integers to their type; a drag value is
      // first held inside its limits.
      WriteBound(*it, v);
      break;
    }
    case List_ItemKind:
    case FramedList_ItemKind: {
      uint8_t& index = *static_cast<uint8_t*>(it->valueAddress);
      const int32_t count = it->specific.list.count;
      // An index past the last entry goes to the last one: 5 entries and index 7 give 4; an empty
      // list gives 0.
      if (index >= count) index = uint8_t(std::max(count - 1, 0));
      break;
    }
    default:
      break;
  }
}

// Byte size of the bound variable by value type; 0 for types it does not know.
int32_t ValueSize_ModDialogUt(const DialogItem& item) {
  int32_t size = 0;
  switch (item.valueType) {
    case LongRealValue: size = int32_t(sizeof(double)); break;
    case RealValue: size = int32_t(sizeof(float)); break;
    case Int32Value: size = int32_t(sizeof(int32_t)); break;
    case Int16Value:
    case Set16Value: size = int32_t(sizeof(int16_t)); break;
    case BooleanValue:
    case IndexValue: size = 1; break;
    default: return 0;
  }
  // The check of a multicheck item's set reads a 16-bit word whatever the type.
  if (item.kind == MultiCheck_ItemKind) size = std::max(size, int32_t(sizeof(uint16_t)));
  return size;
}

bool BindingFits_ModDialogUt(const DialogItem& item) {
  // Nothing to compare when no typed size was given, or when the binding was later pointed
  // elsewhere.
  if (item.typedAddress == nullptr || item.typedAddress != item.valueAddress || item.typedSize <= 0) return true;
  const int32_t size = ValueSize_ModDialogUt(item);
  return size == 0 || size == item.typedSize;
}

void CheckAllValues_ModDialogUt(DialogRecord* dialog) {
  if (dialog == nullptr) return;
  for (int32_t i = dialog->lastItem; i >= 1; --i) CheckOneValue_ModDialogUt(dialog, i);
}

// Prefixes come in the order sh-, com-, cap-, op-, ctr-; shift is left out for an uppercase
// letter. A control character becomes "ctr-" plus the character 64 higher: 1 gives "ctr-A", with
// "ctr-" written once even if the Control bit is set. Codes 3–6 are arrows, 7–16 "nu 0".."nu 9",
// 17 enter, 25–39 F1..F15 (27 gives "F3"), and 40–47 moves. Other codes clear the text and return
// false.
bool KeyToString_ModDialogUt(uint8_t keyCode, char keyChar, uint8_t keyModifiers, StringRef text) {
  static const char* const Arrows[] = {"up", "down", "left", "right"};
  static const char* const Keypad[] = {"nu -", "nu +", "nu .", "clear", "nu =", "nu /", "nu *"};
  static const char* const Moves[] = {"home", "end", "p-up", "p-down", "help", "ins", "backspace", "delete"};
  const uint8_t ch = uint8_t(keyChar);
  Clear_Strings(text);
  const bool upperLetter = keyCode == Character_ANSIBase && ch >= 'A' && ch <= 'Z';
  if ((keyModifiers & Shift_ANSIBase) != 0 && !upperLetter) Concat_Strings(text, "sh-");
  if ((keyModifiers & Command_ANSIBase) != 0) Concat_Strings(text, "com-");
  if ((keyModifiers & CapsLock_ANSIBase) != 0) Concat_Strings(text, "cap-");
  if ((keyModifiers & Option_ANSIBase) != 0) Concat_Strings(text, "op-");
  if ((keyModifiers & Control_ANSIBase) != 0) Concat_Strings(text, "ctr-");
  char one[2] = {0, 0};
  if (keyCode == Character_ANSIBase) {
    if (ch == 27) {
      Concat_Strings(text, "esc");
    } else if (ch == 32) {
      Concat_Strings(text, "space");
    } else if (ch == 13) {
      Concat_Strings(text, "return");
    } else if (ch >= 33) {
      one[0] = char(ch);
      Concat_Strings(text, one);
    } else if (ch != 0) {
      if ((keyModifiers & Control_ANSIBase) == 0) Concat_Strings(text, "ctr-");
      one[0] = char(ch + 64);
      Concat_Strings(text, one);
    }
  } else if (keyCode >= 3 && keyCode <= 6) {
    Concat_Strings(text, Z(Arrows[keyCode - 3]));
  } else if (keyCode >= 7 && keyCode <= 16) {
    one[0] = char('0' + keyCode - 7);
    Concat_Strings(text, "nu ");
    Concat_Strings(text, one);
  } else if (keyCode == 17) {
    Concat_Strings(text, "enter");
  } else if (keyCode >= 18 && keyCode <= 24) {
    Concat_Strings(text, Z(Keypad[keyCode - 18]));
  } else if (keyCode >= 25 && keyCode <= 39) {
    Concat_Strings(text, "F");
    Integer_Decode(keyCode - 24, text, 0);
  } else if (keyCode >= 40 && keyCode <= 47) {
    Concat_Strings(text, Z(Moves[keyCode - 40]));
  } else {
    Clear_Strings(text);
    return false;
  }
  return true;
}

void CopyString_ModDialogUt(const char* source, char* destination, int32_t lengthA, int32_t lengthB) {
  // Copies at most the smaller length less one and always terminates: lengths 10 and 6 allow 5
  // characters.
  const int32_t n = std::min(lengthA, lengthB) - 1;
  if (source == nullptr || destination == nullptr || n < 0) return;
  int32_t i = 0;
  for (; i < n && source[i] != 0; ++i) destination[i] = source[i];
  destination[i] = 0;
}
