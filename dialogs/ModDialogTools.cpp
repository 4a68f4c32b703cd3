/*
 * Turns the values that items are bound to into display texts, using each item's scale, number
 * format, zero text, justification and unit. It also fills the value records of macro steps,
 * either absolute or as a difference from the dialog's lastValue. Work on a dialog is bracketed by
 * GetState_ModDialogTools and ResetState_ModDialogTools. The pair saves and restores the current
 * dialog, the port and the active-event globals in a DialogContext on the caller's stack.
 * ResetState is valid only for a context whose GetState succeeded. The font, rectangle-scaling and
 * resize-grip helpers all use the same bracket.
 */
#include "dialogs/ModDialogTools.h"

#include <cmath>
#include <cstring>

#include "appenv/MacEnv.h"
#include "appenv/ModMenus.h"
#include "appenv/ModWindow.h"
#include "dialogs/ModDialog.h"
#include "runtime/Decode.h"
#include "runtime/LongMath.h"
#include "storage/SetupProcs.h"

// Item values as texts and back, the value records of macro steps and of a
// dialog's lastValue slot, the current dialog's context, and the geometry and
// font helpers of the drawing code.

int32_t ActiveItem_ModDialogTools = 0;
uint8_t ActiveKey_ModDialogTools = 0;
char ActiveChar_ModDialogTools = 0;
uint8_t ActiveModifiers_ModDialogTools = 0;
uint8_t ActiveSelectionMode_ModDialogTools = 0;
int32_t MenuHookItem_ModDialogTools = 0;
bool RelativeChange_ModDialogTools = false;
bool WasRelativeChange_ModDialogTools = false;
bool ConversionOK_ModDialogTools = true;
char InputString_ModDialogTools[InputStringLength_ModDialogTools] = {};
DialogRecord RootDialog_ModDialogTools{};
// Off, with caps lock as the temporary switch, until the Windows menu or the
// module start says otherwise.
uint8_t ConfigMode_ModDialogTools = 2;

namespace {

// Without the macro tools nothing is being recorded, so every action runs.
bool DefaultDoExecute(ConstStringRef, int32_t) { return true; }

}  // namespace

bool (*Hook_DoExecute_MacrosTools)(ConstStringRef idName, int32_t item) = DefaultDoExecute;

namespace {

// kNoBit marks an absolute set record of an item other than MultiCheck, which keeps no toggled
// bit; kNoDifferingBit, one past bit 15, marks a relative set record in which no bit changed.
constexpr int16_t kNoBit = -1;
constexpr int16_t kNoDifferingBit = 16;

// There is no bounds check: callers must pass an index between 0 and lastItem of a dialog whose
// items exist.
DialogItem& ItemOf(DialogRecord* dialog, int32_t item) { return *dialog->items[item]; }

StringRef TextOf(DialogItem& it) { return StringRef(it.text); }

// The length comes from strlen, so `literal` must be NUL-terminated.
void Assign(StringRef dst, const char* literal) {
  Assign_Strings(dst, ConstStringRef(literal, int32_t(std::strlen(literal))));
}

// Blanks in front until the text is `width` characters long.
void PadFront(StringRef text, int32_t width) {
  // The loop also stops at text.High, so a full buffer cannot loop forever; "12" with width 5
  // becomes "   12".
  static const char blank[2] = " ";
  while (Length_Strings(text) < width && Length_Strings(text) < text.High) Insert_Strings(text, blank, 0);
}

// Unlike PadFront this adds a count of blanks rather than padding to a width, and it also stops at
// capacity.
void InsertBlanks(StringRef text, int32_t count) {
  static const char blank[2] = " ";
  for (int32_t i = 0; i < count && Length_Strings(text) < text.High; ++i) Insert_Strings(text, blank, 0);
}

// The zero text of an item, when its zeroText asks for one: "Off" or "---".
bool WriteZeroText(DialogItem& it) {
  // zeroText 0 means no zero text; 1 writes "Off", and any other value writes "---".
  if (it.zeroText == 0) return false;
  Assign(TextOf(it), it.zeroText == 1 ? "Off" : "---");
  return true;
}

// After the leading blanks, every '0' followed by another '0' becomes a blank,
// up to the first character for which that is not so.
void BlankLeadingZeros(StringRef text) {
  const int32_t n = Length_Strings(text);
  int32_t i = 0;
  while (i < n && text.Chars[i] == ' ') ++i;
  // A zero directly before a digit or point stays: "000.5" becomes "  0.5", and " 007.50" becomes
  // "  07.50".
  while (i + 1 < n && text.Chars[i] == '0' && text.Chars[i + 1] == '0') {
    text.Chars[i] = ' ';
    ++i;
  }
}

void AppendUnit(DialogItem& it) { Concat_Strings(TextOf(it), it.unit); }

// A unit beginning with a blank follows the magnitude letter of an
// engineering number: "1.500 " + " V" gives "1.500 V", "1.500m" gives "1.500 mV".
void AppendEngineeringUnit(DialogItem& it) {
  StringRef text = TextOf(it);
  int32_t n = Length_Strings(text);
  // A trailing blank means the number has no magnitude letter; the blank is cut off because the
  // unit brings its own.
  if (n > 0 && text.Chars[n - 1] == ' ') {
    text.Chars[n - 1] = '\0';
    AppendUnit(it);
    return;
  }
  AppendUnit(it);
  // n < Length checks that the unit really was appended. The letter at n-1 then moves onto the
  // unit's leading blank and a blank takes its old place: "1.500m" plus " V" becomes "1.500m V"
  // and then "1.500 mV".
  if (n > 0 && n < Length_Strings(text) && uint8_t(text.Chars[n - 1]) > uint8_t('9')) {
    text.Chars[n] = text.Chars[n - 1];
    text.Chars[n - 1] = ' ';
  }
}

// CombinedNames_MacEnv chooses between the display name and the id name.
void CopyName(DialogRecord* dialog, ItemValueRecord& record) {
  Assign_Strings(record.dialogName, CombinedNames_MacEnv ? ConstStringRef(dialog->name)
                                                          : ConstStringRef(dialog->idName));
}

// A menu choice is marked by dialog name "@": the menu goes into `menu`, the menu item into
// value.int32, and the menu's name into text.
void StoreMenuSelection(ItemValueRecord& record) {
  Assign(record.dialogName, "@");
  record.menu = uint32_t(SelectedMenu_ModMenus);
  record.value.int32 = SelectedItem_ModMenus;
  GetMenuName_ModMenus(SelectedMenu_ModMenus, record.text);
}

bool IsListKind(uint8_t kind) { return kind == List_ItemKind || kind == FramedList_ItemKind; }

// valueAddress is read as the type named by valueType, so the two must agree; index values are one
// byte.
void StoreAbsolute(DialogItem& it, ItemValueRecord& record) {
  const void* a = it.valueAddress;
  switch (it.valueType) {
    case LongRealValue: record.value.longReal = *static_cast<const double*>(a); break;
    case RealValue: record.value.real = *static_cast<const float*>(a); break;
    case Int32Value: record.value.int32 = *static_cast<const int32_t*>(a); break;
    case Int16Value: record.value.int16 = *static_cast<const int16_t*>(a); break;
    case BooleanValue: record.value.boolean = *static_cast<const bool*>(a); break;
    case Set16Value:
      record.value.words.index = *static_cast<const int16_t*>(a);
      // Only MultiCheck items know which bit was toggled last.
      record.value.words.bitNumber = it.kind == MultiCheck_ItemKind ? it.specific.check.lastToggled : kNoBit;
      break;
    case IndexValue:
      record.value.words.index = *static_cast<const uint8_t*>(a);
      if (IsListKind(it.kind) && it.specific.list.markSet != nullptr)
        record.value.words.marks = *it.specific.list.markSet;
      break;
    case StringValue:
      // What is typed into a password field never goes into a macro.
      if (!(it.kind == EditText_ItemKind && it.isPassword)) {
        // One byte is kept for the NUL. With maxLength of 1 or less nothing is copied, and text
        // stays as StoreItemValue zeroed it.
        const int32_t length = std::min<int32_t>(it.maxLength, int32_t(sizeof record.text)) - 1;
        if (length > 0) {
          std::strncpy(record.text, static_cast<const char*>(a), size_t(length));
          // strncpy leaves the text unterminated when the source is longer, so the end is set
          // here.
          record.text[length] = '\0';
        }
      }
      break;
    default: break;
  }
}

// Each field holds the bound value minus the same field of `last`; the integer types subtract as
// unsigned so that the result wraps instead of overflowing.
void StoreRelative(DialogItem& it, const ItemValueRecord& last, ItemValueRecord& record) {
  const void* a = it.valueAddress;
  switch (it.valueType) {
    case LongRealValue: record.value.longReal = *static_cast<const double*>(a) - last.value.longReal; break;
    case RealValue: record.value.real = *static_cast<const float*>(a) - last.value.real; break;
    case Int32Value:
      record.value.int32 =
          int32_t(uint32_t(*static_cast<const int32_t*>(a)) - uint32_t(last.value.int32));
      break;
    // Wrap example: a value of -32768 with a last value of 1 gives 32768 - 1 = 32767.
    case Int16Value:
      record.value.int16 = int16_t(uint16_t(*static_cast<const int16_t*>(a)) - uint16_t(last.value.int16));
      break;
    case IndexValue:
      record.value.words.index =
          int16_t(uint16_t(*static_cast<const uint8_t*>(a)) - uint16_t(last.value.words.index));
      if (IsListKind(it.kind) && it.specific.list.markSet != nullptr)
        record.value.words.marks = int16_t(*it.specific.list.markSet & ~last.value.words.marks);
      break;
    // Only the lowest differing bit is recorded. For before 0b0101 and now 0b0100 it is bit 0,
    // cleared, giving index 0 and bitNumber 0x0100.
    case Set16Value: {
      const uint16_t now = uint16_t(*static_cast<const int16_t*>(a));
      const uint16_t before = uint16_t(last.value.words.index);
      int16_t b = 0;
      while (b < 16 && ((now ^ before) & (1u << b)) == 0) ++b;
      if (b == 16) {
        record.value.words.index = 0;
        record.value.words.bitNumber = kNoDifferingBit;
      } else if (now & (1u << b)) {
        record.value.words.index = b;
        record.value.words.bitNumber = b;
      } else {
        // -0 would read as +0: the cleared bit is marked in the bit number too.
        record.value.words.index = int16_t(-b);
        record.value.words.bitNumber = int16_t(b | ClearedBit_ModDialogTools);
      }
      break;
    }
    // Booleans and strings are always stored absolute.
    default: StoreAbsolute(it, record); break;
  }
}

// These adapters narrow the origin to int16 and pack the four coordinates into a GfxRect and back
// for the lower layers' hooks.
int16_t TopOriginHook() { return int16_t(TopOrigin_ModDialogTools()); }

void ScaleCoordsHook(int16_t& top, int16_t& left, int16_t& bottom, int16_t& right, double factor) {
  GfxRect r{top, left, bottom, right};
  ScaleCoords_ModDialogTools(r, factor);
  top = r.top;
  left = r.left;
  bottom = r.bottom;
  right = r.right;
}

}  // namespace

// ---------------------------------------------------------------------------
// Values as texts.

bool ConvertReal_ModDialogTools(int32_t item, double value, int32_t width) {
  DialogItem& it = ItemOf(DialogPtr_ModDialog, item);
  StringRef text = TextOf(it);
  Clear_Strings(text);
  // Zero becomes the zero text only when the item has one; otherwise it is formatted like any
  // other number.
  if (value == 0.0 && WriteZeroText(it)) return false;
  // scale is applied before formatting: a scale of 1000 shows 0.0015 as 1.5.
  double shown = value * it.scale;
  // Number formats: 0 integer, 1 fixed point, 2 scientific, 3 engineering; any other format leaves
  // the text empty but still returns TRUE.
  switch (it.numberFormat) {
    case 0:
      if (std::isfinite(shown))
        Integer_Decode(Round_LongMath(shown), text, it.digits);
      else
        Fixed_Decode(shown, text, width, 0);  // "INF" or "NAN"
      break;
    case 1:
      Fixed_Decode(shown, text, width, it.digits);
      BlankLeadingZeros(text);
      break;
    case 2: Scientific_Decode(shown, text, it.digits); break;
    case 3:
      // Magnitudes under 1e-18 are written as an exact zero.
      if (std::fabs(shown) < 1e-18) shown = 0.0;
      Engineering_Decode(shown, text, it.digits);
      break;
    default: break;
  }
  return true;
}

bool DecodeInt32_ModDialogTools(int32_t item, int32_t value, int32_t width) {
  DialogItem& it = ItemOf(DialogPtr_ModDialog, item);
  Clear_Strings(TextOf(it));
  if (value == 0 && WriteZeroText(it)) return false;
  // Format 0 writes the integer unscaled; every other format goes through ConvertReal, which
  // multiplies by scale.
  if (it.numberFormat != 0) return ConvertReal_ModDialogTools(item, double(value), width);
  Integer_Decode(value, TextOf(it), it.digits);
  return true;
}

void ConvertToString_ModDialogTools(int32_t item) {
  DialogItem& it = ItemOf(DialogPtr_ModDialog, item);
  if (it.valueAddress == nullptr) return;
  StringRef text = TextOf(it);
  Clear_Strings(text);
  // Room is kept for the unit: maxLength 10 with unit " V" gives width 8.
  const int32_t width = it.maxLength - Length_Strings(it.unit);
  const void* a = it.valueAddress;
  bool number = true;
  switch (it.valueType) {
    case LongRealValue: number = ConvertReal_ModDialogTools(item, *static_cast<const double*>(a), width); break;
    case RealValue: number = ConvertReal_ModDialogTools(item, *static_cast<const float*>(a), width); break;
    case Int32Value: number = DecodeInt32_ModDialogTools(item, *static_cast<const int32_t*>(a), width); break;
    case Int16Value: number = DecodeInt32_ModDialogTools(item, *static_cast<const int16_t*>(a), width); break;
    case IndexValue: number = DecodeInt32_ModDialogTools(item, *static_cast<const uint8_t*>(a), width); break;
    case BooleanValue:
      Assign(text, *static_cast<const bool*>(a) ? "TRUE" : "FALSE");
      // With 4 or fewer digits only the first letter, "T" or "F", is kept.
      if (it.digits <= 4) text.Chars[1] = '\0';
      if (it.justification == 0) PadFront(text, width);
      AppendUnit(it);
      return;
    default: return;  // sets and strings show no value text
  }
  if (!number) {
    // Only "Off" starts with 'O'; it gets maxLength-2 blanks in front, capped by capacity, and
    // neither zero text gets a unit.
    if (text.Chars[0] == 'O' && it.justification == 0) InsertBlanks(text, it.maxLength - 2);
    return;
  }
  // Justification 0 pads to the width; any other justification strips leading blanks.
  if (it.justification == 0)
    PadFront(text, width);
  else
    TrimLeading_Strings(text, ' ');
  const int32_t n = Length_Strings(text);
  if (n >= 2 && uint8_t(text.Chars[n - 2]) > uint8_t('9')) return;  // "NAN", "INF": no unit
  // An engineering number whose unit starts with a blank needs the letter moved after the unit's
  // blank.
  if (it.numberFormat == 3 && it.unit[0] == ' ')
    AppendEngineeringUnit(it);
  else
    AppendUnit(it);
}

// ---------------------------------------------------------------------------
// Value records.

void StoreItemValue_ModDialogTools(DialogRecord* dialog, int32_t item, ItemValueRecord& record, bool relative) {
  // The record is cleared first, with item -1 meaning no dialog; the event's key, character and
  // modifiers are kept even then.
  std::memset(&record, 0, sizeof record);
  record.item = -1;
  record.modifiers = ActiveModifiers_ModDialogTools;
  record.keyCode = ActiveKey_ModDialogTools;
  record.character = ActiveChar_ModDialogTools;
  if (dialog == nullptr || !dialog->isOpen) return;
  CopyName(dialog, record);
  record.item = int16_t(item);
  // Relative storing needs both the caller's request and the mode carried over from the previous
  // relative call.
  const bool relativeMode = relative && WasRelativeChange_ModDialogTools;
  // Item -2 stands for the last menu selection.
  if (item == -2) {
    StoreMenuSelection(record);
  } else if (item < -2 || item > dialog->lastItem) {
    record.item = 0;
  } else if (item >= 0) {
    DialogItem& it = ItemOf(dialog, item);
    record.anyModifier = it.anyModifier;
    if (it.valueAddress != nullptr) {
      if (relativeMode)
        StoreRelative(it, dialog->lastValue, record);
      else
        StoreAbsolute(it, record);
    }
  }
  // The request moves one step: setting RelativeChange makes this call store absolute, and the
  // next relative call store relative.
  if (relative) {
    WasRelativeChange_ModDialogTools = RelativeChange_ModDialogTools;
    RelativeChange_ModDialogTools = false;
  }
}

// ---------------------------------------------------------------------------
// Dialog context.

bool GetState_ModDialogTools(DialogContext& context, DialogRecord* dialog) {
  // The context starts empty, so after a failed GetState a call to ResetState does nothing.
  context.dialog = nullptr;
  if (dialog == nullptr || !dialog->isOpen) return false;
  context.previousDialog = DialogPtr_ModDialog;
  context.previousPort = GetPort_Gfx();
  // The dialog's own ports are recorded so that ResetState can tell whether the previous port died
  // with the dialog.
  context.ownPorts[0] = dialog->window != nullptr ? dialog->window->Window : nullptr;
  context.ownPorts[1] = dialog->window != nullptr ? dialog->window->OffscreenWorld : nullptr;
  context.menuHookItem = MenuHookItem_ModDialogTools;
  context.activeItem = ActiveItem_ModDialogTools;
  context.activeChar = ActiveChar_ModDialogTools;
  context.activeKey = ActiveKey_ModDialogTools;
  context.activeModifiers = ActiveModifiers_ModDialogTools;
  context.activeSelectionMode = ActiveSelectionMode_ModDialogTools;
  DialogPtr_ModDialog = dialog;
  if (!SetPort_Graphics(dialog->window, context.portSave)) {
    // Nothing was entered: the caller skips its work and has nothing to undo.
    DialogPtr_ModDialog = context.previousDialog;
    SetPort_Gfx(context.previousPort);
    return false;
  }
  context.dialog = dialog;
  return true;
}

void ResetState_ModDialogTools(DialogContext& context) {
  if (context.dialog == nullptr) return;
  // The window's port bracket is closed before the previous port is made current again.
  EndPort_Graphics(context.dialog->window, context.portSave);
  // A dialog shut down meanwhile took its window and ports with it: the port
  // current before may have been its own (during its modal run), and is not
  // made current again.
  if (!context.dialog->isOpen && context.previousPort != nullptr &&
      (context.previousPort == context.ownPorts[0] || context.previousPort == context.ownPorts[1]))
    context.previousPort = nullptr;
  SetPort_Gfx(context.previousPort);
  DialogPtr_ModDialog = context.previousDialog;
  MenuHookItem_ModDialogTools = context.menuHookItem;
  ActiveItem_ModDialogTools = context.activeItem;
  ActiveChar_ModDialogTools = context.activeChar;
  ActiveKey_ModDialogTools = context.activeKey;
  ActiveModifiers_ModDialogTools = context.activeModifiers;
  ActiveSelectionMode_ModDialogTools = context.activeSelectionMode;
  DialogRecord* current = DialogPtr_ModDialog;
  if (current != nullptr && current->isOpen && current->window != nullptr) {
    ActivateWindowParameters_Graphics(current->window);
    // Reactivating brackets the window's port; the caller's port stays current.
    SetPort_Gfx(context.previousPort);
  }
  // The context is emptied, so a second ResetState does nothing.
  context.dialog = nullptr;
}

void SafeExecution_ModDialogTools(int32_t item, NoProc_Type action) {
  DialogRecord* dialog = DialogPtr_ModDialog;
  if (dialog == nullptr) return;
  // Validity is judged before the context is entered; `action` runs only in a valid context whose
  // guard agrees.
  const bool valid = item >= 0 && item <= dialog->lastItem && dialog->items != nullptr;
  DialogContext context;
  if (GetState_ModDialogTools(context, dialog)) {
    if (valid && dialog->executeGuard(item)) action();
    ResetState_ModDialogTools(context);
  }
  // items is checked again after the action ran, and isExecuting is cleared whether or not the
  // action ran.
  if (valid && dialog->items != nullptr) ItemOf(dialog, item).isExecuting = false;
}

// Only the current dialog is restored, not the port or the active-event fields.
bool SafeHelpProc_ModDialogTools(BoolItemProc_Type help, int32_t item) {
  DialogRecord* saved = DialogPtr_ModDialog;
  const bool answer = help(item);
  DialogPtr_ModDialog = saved;
  return answer;
}

void ForAllDo_ModDialogTools(DialogProc_Type p) {
  // The root is only an anchor: the walk starts at its next, and dialogs whose context cannot be
  // entered are skipped.
  DialogRecord* dialog = RootDialog_ModDialogTools.next;
  while (dialog != nullptr) {
    DialogContext context;
    if (GetState_ModDialogTools(context, dialog)) {
      p(dialog);
      ResetState_ModDialogTools(context);
    }
    dialog = dialog->next;
  }
}

void ConditionalUpdate_ModDialogTools(DialogRecord* dialog) {
  // needsUpdate is cleared whether or not a redraw happened.
  if (dialog->needsUpdate) ForceUpdate_ModDialog(dialog);
  dialog->needsUpdate = false;
}

DialogRecord* MacWindowToDialogPtr_ModDialogTools(UiWindowRef macWindow) {
  // The refCon is trusted only if it carries the "DIAL" tag and the dialog's own macWindow is this
  // window.
  if (macWindow == 0) return nullptr;
  auto* dialog = static_cast<DialogRecord*>(GetWRefCon_UiWindows(macWindow));
  // Terminal windows carry their own record; the tag tells them apart first.
  if (dialog == nullptr || std::strncmp(dialog->tag, "DIAL", sizeof dialog->tag) != 0) return nullptr;
  return dialog->macWindow == macWindow ? dialog : nullptr;
}

// ---------------------------------------------------------------------------
// Fonts.

void SetFontAndGetInfo_ModDialogTools(int32_t item, GfxFontInfo& info) {
  DialogRecord* dialog = DialogPtr_ModDialog;
  const DialogItem& it = ItemOf(dialog, item);
  // info starts zeroed, so when the port cannot be set the caller reads zero ascent and descent.
  info = GfxFontInfo{};
  SavedPort saved{nullptr};
  if (!SetPort_Graphics(dialog->window, saved)) return;
  SetFont_ModDialogUt(dialog->window, it.font, it.fontSize, it.textStyle);
  GetFontInfo_Gfx(info);
  EndPort_Graphics(dialog->window, saved);
}

void UpdateItemFont_ModDialogTools(int32_t item) {
  DialogItem& it = ItemOf(DialogPtr_ModDialog, item);
  // If both text offsets are already set, nothing is recomputed.
  if (it.textH > 0 && it.textV > 0) return;
  GfxFontInfo info{};
  SetFontAndGetInfo_ModDialogTools(item, info);
  // Justification 2 keeps its textH; otherwise a textH that is not set becomes 3.
  if (it.textH <= 0 && it.justification != 2) it.textH = 3;
  const int32_t height = it.frame.bottom - it.frame.top;
  // A frame 20 high with ascent 12 and descent 3 gives (20 + 12 - 3) / 2 = 14, plus 1 when font >
  // 0, so 15.
  it.textV = int16_t((height + info.ascent - info.descent) / 2 + (it.font > 0 ? 1 : 0));
}

// ---------------------------------------------------------------------------
// Geometry.

int32_t TopOrigin_ModDialogTools() { return MenuBarHeight_ModWindow() + 22; }

void ScaleRect_ModDialogTools(GfxRect& rect, double factor) {
  // Factors within 0.1% of 1 leave the rectangle untouched.
  if (factor >= 0.999 && factor <= 1.001) return;
  const double width = rect.right - rect.left;
  const double height = rect.bottom - rect.top;
  // Size is scaled on its own and added to the scaled corner: left 10, right 31 at 1.5 gives left
  // 15 and right 15 + 32 = 47.
  rect.left = int16_t(std::lround(rect.left * factor));
  rect.top = int16_t(std::lround(rect.top * factor));
  rect.right = int16_t(rect.left + std::lround(width * factor));
  rect.bottom = int16_t(rect.top + std::lround(height * factor));
}

// Vertical scaling is done about the top origin and horizontal scaling about 0: with an origin of
// 42 and a factor of 2, a top of 142 goes 100, then 200, then 242.
void ScaleCoords_ModDialogTools(GfxRect& rect, double factor) {
  const int32_t origin = TopOrigin_ModDialogTools();
  rect.top = int16_t(rect.top - origin);
  rect.bottom = int16_t(rect.bottom - origin);
  ScaleRect_ModDialogTools(rect, factor);
  rect.top = int16_t(rect.top + origin);
  rect.bottom = int16_t(rect.bottom + origin);
}

void LocalToGlobal_ModDialogTools(DialogRecord* dialog, int32_t x, int32_t y, int32_t& globalX, int32_t& globalY) {
  double wx = 0.0;
  double wy = 0.0;
  // The conversion goes through window coordinates held as doubles.
  LocalToWindow_Graphics(dialog->window, x, y, wx, wy);
  WindowToGlobal_Graphics(dialog->window, wx, wy, globalX, globalY);
}

void ResizeIcon_ModDialogTools(DialogRecord* dialog, int32_t item, bool dark) {
  if (dialog == nullptr || !dialog->isVisible || !dialog->isResizable) return;
  if (item < 0 || item > dialog->lastItem) return;
  DialogContext context;
  if (!GetState_ModDialogTools(context, dialog)) return;
  const DialogItem& it = ItemOf(dialog, item);
  int32_t right = it.frame.right;
  int32_t bottom = it.frame.bottom;
  // For item 0 the corner comes from the frame's width and height, that is, relative to its own
  // top-left.
  if (item == 0) {
    right = it.frame.right - it.frame.left;
    bottom = it.frame.bottom - it.frame.top;
  }
  RGBColor saved{};
  GetForeColor_Gfx(saved);
  // The grip draws two diagonals in black, or in the item's back color when it is not dark.
  RGBForeColor_Gfx(dark ? Black_Graphics : it.backColor);
  MoveTo_Gfx(int16_t(right - 12), int16_t(bottom));
  Line_Gfx(12, -12);
  MoveTo_Gfx(int16_t(right - 7), int16_t(bottom));
  Line_Gfx(7, -7);
  RGBForeColor_Gfx(saved);
  ResetState_ModDialogTools(context);
}

void InstallHooks_ModDialogTools() {
  // Without this call the lower layers' hooks keep whatever they held before.
  Hook_TopOrigin_ModDialogTools = TopOriginHook;
  Hook_ScaleCoords_ModDialogTools = ScaleCoordsHook;
}
