#pragma once
#include <cstdint>
#include <memory>
#include <type_traits>

#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxColor.h"
#include "platform/ui/UiMenus.h"
#include "platform/ui/UiWindows.h"
#include "runtime/Buffer.h"
#include "runtime/Strings.h"

// The records of the dialog framework and the vocabulary in which window modules
// declare their dialogs: one DialogRecord per window, one DialogItem per control,
// each item bound by address to a program variable. Every procedure slot always
// holds a procedure; the empty defaults below stand for "no action".

struct GraphicsWindow;
struct TerminalRecord;
struct DialogRecord;

// ---------------------------------------------------------------------------
// Item kinds and value types.

using ItemKind = uint8_t;
constexpr ItemKind NotKnown_ItemKind = 0;
constexpr ItemKind Button_ItemKind = 1;
constexpr ItemKind Switch_ItemKind = 2;
constexpr ItemKind RadioButton_ItemKind = 3;
constexpr ItemKind CheckBox_ItemKind = 4;
constexpr ItemKind MultiCheck_ItemKind = 5;
constexpr ItemKind Text_ItemKind = 6;
constexpr ItemKind FramedText_ItemKind = 7;
constexpr ItemKind FramedNumber_ItemKind = 8;
constexpr ItemKind FramedBool_ItemKind = 9;
constexpr ItemKind Drag_ItemKind = 10;
constexpr ItemKind Drag2_ItemKind = 11;
constexpr ItemKind EditText_ItemKind = 12;
constexpr ItemKind List_ItemKind = 13;
constexpr ItemKind FramedList_ItemKind = 14;
constexpr ItemKind Offscreen_ItemKind = 15;
constexpr ItemKind GWindow_ItemKind = 16;
constexpr ItemKind User_ItemKind = 17;
constexpr ItemKind Pane_ItemKind = 18;
constexpr ItemKind LastKind_ItemKind = 18;

// The item configuration's own words for the kinds, 0..18; "illegal" above.
const char* KindName_ModDialogUt(uint8_t kind);

using ValueType = uint8_t;
constexpr ValueType LongRealValue = 0;
constexpr ValueType RealValue = 1;
constexpr ValueType Int32Value = 2;
constexpr ValueType Int16Value = 3;
constexpr ValueType Set16Value = 4;
constexpr ValueType BooleanValue = 5;
constexpr ValueType IndexValue = 6;
constexpr ValueType StringValue = 7;

// Text styles (bits of textStyle).
constexpr uint8_t Bold_TextStyle = 0x01;
constexpr uint8_t Italic_TextStyle = 0x02;
constexpr uint8_t Underline_TextStyle = 0x04;
constexpr uint8_t Outline_TextStyle = 0x08;
constexpr uint8_t Shadow_TextStyle = 0x10;
constexpr uint8_t Condense_TextStyle = 0x20;
constexpr uint8_t Extend_TextStyle = 0x40;

// ---------------------------------------------------------------------------
// Procedure slots. Item arguments are item numbers.

using NoProc_Type = void (*)();
using ItemProc_Type = void (*)(int32_t item);
using BoolItemProc_Type = bool (*)(int32_t item);
using KeyFilter_Type = void (*)(uint8_t& code, char& character, uint8_t& modifiers);
using BroadcastProc_Type = bool (*)(int32_t message);
// The global event filter (UserEventFilter_ModDialogTools).
using EventFilter_Type = void (*)(TerminalRecord* terminal, DialogRecord* dialog, uint8_t& code, char& character,
                                  uint8_t& modifiers, bool fromLoop);
// Macro recording and audit hooks.
using RecordProc_Type = void (*)(DialogRecord* dialog, int32_t item);
using AuditBeforeProc_Type = bool (*)(DialogRecord* dialog, int32_t item);
using AuditAfterProc_Type = void (*)(DialogRecord* dialog, int32_t item);

// ---------------------------------------------------------------------------
// One item value as kept in a dialog's lastValue slot and in macro steps.

struct ItemValueRecord {
  char dialogName[80];  // name (combined names) or idName; "@" for a menu selection
  union {
    double longReal;
    float real;
    int32_t int32;  // also the menu item of a menu selection
    int16_t int16;
    bool boolean;
    struct {
      int16_t index;    // the set or the list index
      int16_t marks;    // list items: the mark set
      int16_t bitNumber;  // 16-bit sets: the box toggled
    } words;
    uint8_t bytes[8];
  } value;
  char text[80];       // a StringValue's text; the menu's name of a menu selection
  uint32_t menu;       // the selected menu of a menu selection, else 0
  int16_t item;        // -1 none, -2 menu selection, 0 index out of range
  uint8_t modifiers;
  uint8_t keyCode;
  char character;
  bool anyModifier;
  bool frontOnly;
  bool keyAssignment;
  bool secondKey;
};

// ---------------------------------------------------------------------------
// The item record. It lives in the dialog's named heap and is copied with
// memcpy (item 0 is the template of every other item), so it holds only plain
// data and procedure references.

// One entry of a list item: text and enabled byte, 80 bytes.
struct ListEntry_ModDialogUt {
  char text[78];
  uint8_t enabled;
  uint8_t spare;
};

// The drag state of drag items.
struct DragState_ModDialogUt {
  double resolution;      // smallest step and rounding unit
  double baseFactor;      // 0.1 with acceleration, else 0.0
  double currentFactor;
  double factorMultiplier;  // 0.25, applied when the direction reverses
  int16_t stepCounter;
  int16_t pixelsPerStep;  // 2
  int16_t stepThreshold;  // 50; raised to 20 when lower at the start of a drag
  uint8_t direction;      // 0 new, 1 started, 2 increasing, 3 decreasing
  bool reverseDirection;
};

// The kind-specific part: one area whose layout depends on the kind.
union DialogItemSpecific {
  struct {  // button, drag2, pane
    char* label;        // the item's own text
    int16_t hItem;      // drag2: the horizontal drag item it moves
    int16_t vItem;      // drag2: the vertical drag item it moves
  } button;
  struct {  // pane
    char* label;
    GfxRect area;       // the pane's area
  } pane;
  struct {  // switch
    char* label;
    RGBColor highColor;  // "High Col"
  } switchItem;
  struct {  // framedbool, user, offscreen, gwindow
    RGBColor highColor;
    GraphicsWindow* itemWindow;  // offscreen and gwindow items: their graphics window
    GraphicsWindow* offscreenWindow;  // offscreen items: the off-screen twin of itemWindow
  } framed;
  struct {  // checkbox, multicheck, radiobutton
    GfxRect box;            // the (first) box
    int16_t step;           // step between multicheck boxes: 14, 11 or 9
    int16_t textOffset;     // step + 1
    int16_t lastToggled;    // -1 none
    int16_t firstLabel;     // box k is labelled (first + k) MOD 10
    uint8_t offValue;       // the box shows its mark when the bound byte differs
  } check;
  struct {  // framednumber
    char numberText[80];
  } number;
  DragState_ModDialogUt drag;
  struct {  // list, framedlist
    UiMenuRef menu;
    ListEntry_ModDialogUt* entries;  // in the dialog's heap
    int16_t* markSet;       // by default &ownSet
    int16_t ownSet;
    int16_t firstMark;      // bit k of the set stands for entry firstMark + k; 0 = no marks
    int16_t menuNumber;     // 32767
    int16_t count;
    int16_t capacity;
    uint8_t firstCheckable;
    char secondKeyChar;
    uint8_t secondKeyCode;
  } list;
};

struct DialogItem {
  uint8_t kind;
  uint8_t valueType;
  char keyChar;
  uint8_t keyCode;
  bool isExecutable;
  bool isVisibleItem;
  bool isEnabled;
  bool clickEdits;
  char name[80];
  char text[80];
  char unit[8];
  int16_t textH;
  int16_t textV;
  int16_t font;
  int16_t fontSize;
  uint8_t textStyle;
  uint8_t justification;  // 0 left, 1 center, 2 right, 3 last
  bool isInverted;
  uint8_t numberFormat;   // 0 integer, 1 fixed, 2 scientific, 3 engineering
  uint8_t zeroText;       // 0 number, 1 "Off", 2+ "---"
  bool isHilited;
  bool anyModifier;
  int16_t maxLength;
  int16_t digits;
  int16_t lineSpacing;
  bool isPassword;
  uint8_t keyModifiers;
  bool frontOnly;
  bool isMacroItem;
  RGBColor backColor;
  bool clickExecutes;
  bool noTracking;
  void* valueAddress;
  double scale;
  double value;
  double minimum;
  double maximum;
  DialogItemSpecific specific;
  NoProc_Type actionProc;
  ItemProc_Type loopProc;
  NoProc_Type secondProc;
  ItemProc_Type drawItemProc;
  GfxRect frame;
  int32_t toolTipNumber;
  int16_t pane;
  int16_t group;
  int16_t markFirst;
  int16_t markLast;
  int16_t ownPane;
  int16_t ownGroup;
  uint8_t accessLevel;
  bool isRemoved;
  bool needsRedraw;
  uint8_t invertCount;
  bool menuChanged;
  bool isExecuting;
  // The variable a typed binding gave and its size in bytes; the size counts
  // only while valueAddress is still that variable (0: the type was not given).
  void* typedAddress;
  int32_t typedSize;
};

using DialogItemPtr = DialogItem*;

// ---------------------------------------------------------------------------
// The dialog record: a module variable of the window module that owns it.

// A window rectangle in global coordinates with the window's font and size.
struct DialogFrame_ModDialogUt {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
  int16_t font;
  int16_t fontSize;
};

struct DialogRecord {
  char tag[8];  // "DIAL" once the window was created
  int16_t layoutVersion;
  int16_t lastItem;
  int16_t currentItem;
  int16_t lastKeyItem;
  bool isOpen;
  bool isVisible;
  bool offerKeysToOthers;
  bool configurable;
  bool storable;
  bool isPacked;
  bool isShown;
  bool isResizable;
  bool isDone;
  bool isCancelled;
  bool isFrontOnly;
  bool isInFront;
  bool isActive;
  bool hiddenByHideAll;
  bool needsUpdate;
  uint8_t windowStyle;
  GraphicsWindow* window;
  UiWindowRef macWindow;
  std::unique_ptr<GfxRegion> updateRegion;
  TerminalRecord* terminal;
  DialogRecord* previous;
  DialogRecord* next;
  BufferDescriptor* heap;
  DialogItemPtr* items;  // entries 0..lastItem, the window module's vector
  BoolItemProc_Type helpProc;
  ItemProc_Type resizeProc;
  NoProc_Type activateProc;
  NoProc_Type deactivateProc;
  KeyFilter_Type beforeFilter;
  KeyFilter_Type refusedFilter;
  KeyFilter_Type afterFilter;
  NoProc_Type drawProc;
  BoolItemProc_Type closeProc;
  BroadcastProc_Type broadcastProc;
  BoolItemProc_Type executeGuard;
  ItemValueRecord lastValue;
  DialogFrame_ModDialogUt frame;
  DialogFrame_ModDialogUt packedFrame;
  char name[80];
  char idName[80];
  int16_t activePane;
};

// ---------------------------------------------------------------------------
// Empty default procedures.

void NoProc_ModDialogUt();
void NoItem_ModDialogUt(int32_t item);
void NoKey_ModDialogUt(uint8_t& code, char& character, uint8_t& modifiers);
void NoFilterProc_ModDialogUt(TerminalRecord* terminal, DialogRecord* dialog, uint8_t& code, char& character,
                              uint8_t& modifiers, bool fromLoop);
void NoRecordProc_ModDialogUt(DialogRecord* dialog, int32_t item);
void NoAuditAfter_ModDialogUt(DialogRecord* dialog, int32_t item);
bool NoAuditBefore_ModDialogUt(DialogRecord* dialog, int32_t item);
bool ReturnTRUE_ModDialogUt(int32_t ignored);
bool ReturnFALSE_ModDialogUt(int32_t ignored);

// ---------------------------------------------------------------------------
// Preparing records and items.

// Every field zero (nothing for NIL), then offerKeysToOthers TRUE and the procedure slots their
// defaults.
void ClearRecord_ModDialogUt(DialogRecord* dialog);
// Prepares the record, its heap "<name>DialBuffer" and items 0..lastItem before
// the window exists; (x, y) is the window's lower-left corner. FALSE (with an
// alert when the heap exists or the dialog is open) when it cannot.
bool InitializeRecord_ModDialogUt(DialogRecord* dialog, DialogItemPtr* itemVector, bool configurable, bool storable,
                                  ConstStringRef title, ConstStringRef name, int32_t font, int32_t fontSize,
                                  int32_t lastItem, int32_t x, int32_t y, int32_t width, int32_t height,
                                  int32_t layoutVersion);
// Resets item `item` (0..lastItem) to the item defaults; marks the dialog.
void InitializeItemField_ModDialogUt(DialogRecord* dialog, int32_t item, int32_t font, int32_t fontSize);
// size * 13 DIV 10.
int32_t DefaultLineSpacing_ModDialogUt(int32_t size);
// The address of a variable's least significant byte; offset is its size - 1.
void* LowByteAdr_ModDialogUt(void* address, int32_t offset);
// Installs the framework's operations into the hooks of the lower layers that
// stand for them (record clearing, dialog position, line spacing).
void InstallHooks_ModDialogUt();

// ---------------------------------------------------------------------------
// Declaring items.

void FillTextField_ModDialogUt(DialogRecord* dialog, int32_t item, ItemKind kind, ConstStringRef name,
                               bool isMacroItem, ConstStringRef text, int32_t x, int32_t y, int32_t width,
                               int32_t height);
void FillItemField_ModDialogUt(DialogRecord* dialog, int32_t item, ItemKind kind, ConstStringRef name,
                               bool isMacroItem, ConstStringRef text, int32_t x, int32_t y, int32_t width,
                               int32_t height, int32_t textH, int32_t textV, int32_t fontSize, uint8_t textStyle,
                               uint8_t justification, bool isInverted, uint16_t red, uint16_t green,
                               uint16_t blue);
void FillDragField_ModDialogUt(DialogRecord* dialog, int32_t item, ConstStringRef unit, uint8_t numberFormat,
                               ValueType valueType, int32_t maxLength, int32_t digits, double resolution,
                               double minimum, double maximum, double scale, bool accelerate, uint8_t zeroText);
// A NIL address binds the item's own text (text kinds) or value.
void FillProcField_ModDialogUt(DialogRecord* dialog, int32_t item, void* address, NoProc_Type actionProc,
                               NoProc_Type secondProc);
// The same for a variable whose size is known: the item keeps it, so that a
// value type reading more or less than the variable can be found.
void FillSizedProcField_ModDialogUt(DialogRecord* dialog, int32_t item, void* address, int32_t size,
                                    NoProc_Type actionProc, NoProc_Type secondProc);
// A number, flag or enumeration bound by its own type records its size; other
// addresses (texts, records, a byte within a wider variable) bind as before.
template <typename T>
  requires(std::is_arithmetic_v<T> || std::is_enum_v<T>) && (!std::is_same_v<std::remove_cv_t<T>, char>)
void FillProcField_ModDialogUt(DialogRecord* dialog, int32_t item, T* address, NoProc_Type actionProc,
                               NoProc_Type secondProc) {
  FillSizedProcField_ModDialogUt(dialog, item, address, int32_t(sizeof(T)), actionProc, secondProc);
}
// Text kinds only: binds a character array of `length` characters (+ NUL).
void FillEdittextField_ModDialogUt(DialogRecord* dialog, int32_t item, char* address, int32_t length);
// Pane items only: the pane's area below the rider.
void FillPaneRect_ModDialogUt(DialogRecord* dialog, int32_t item, int32_t left, int32_t width, int32_t height);
void SetCommandKey_ModDialogUt(DialogRecord* dialog, int32_t item, uint8_t keyCode, char keyChar,
                               uint8_t keyModifiers, bool anyModifier, bool frontOnly);

// Lists (list and framedlist items); entries are numbered 1..count.
void CreateMenuList_ModDialogUt(DialogRecord* dialog, int32_t item, ConstStringRef title);
void AddListItem_ModDialogUt(DialogRecord* dialog, int32_t item, ConstStringRef text);
// The entry's text without leading blanks, cut to maxLength, then the unit.
void GetListText_ModDialogUt(DialogRecord* dialog, int32_t item, int32_t n, StringRef text);
void ChangeListText_ModDialogUt(DialogRecord* dialog, int32_t item, int32_t n, ConstStringRef text);
void EnableItemInList_ModDialogUt(DialogRecord* dialog, int32_t item, int32_t n, bool enabled);
bool ItemEnabled_ModDialogUt(DialogRecord* dialog, int32_t item, int32_t n);

// Panes and radio groups.
void SetPaneOwner_ModDialogUt(DialogRecord* dialog, int32_t pane, int32_t item);
void SetGroupOwner_ModDialogUt(DialogRecord* dialog, int32_t group, int32_t item);
void SetPaneRange_ModDialogUt(DialogRecord* dialog, int32_t pane, int32_t first, int32_t last);
void SetGroupRange_ModDialogUt(DialogRecord* dialog, int32_t group, int32_t first, int32_t last);

// Geometry.
void RepositionItem_ModDialogUt(DialogRecord* dialog, int32_t item, int32_t dx, int32_t dy);
// Offscreen and gwindow items: their graphics window over the item's frame.
void CreateItemWindow_ModDialogUt(DialogRecord* dialog, int32_t item);
// The font size multiplied by the font factor and rounded.
void SetFont_ModDialogUt(GraphicsWindow* window, int32_t font, int32_t size, uint8_t style);
void SetMaxZoom_ModDialogUt(DialogRecord* dialog, int32_t left, int32_t top, int32_t width, int32_t height,
                            bool scaled, bool zoomed);
void UpdateWindowPosition_ModDialogUt(DialogRecord* dialog);
// Open dialogs only: the position divided by the screen factor.
void GetDialogPosition_ModDialogUt(DialogRecord* dialog, int16_t& left, int16_t& top, int16_t& width,
                                   int16_t& height);

// Values.
// Reads an entered number and checks it against the limits; FALSE for text
// that is no finite number, and in strict mode for one out of range (alert).
bool CheckNumber_ModDialogUt(ConstStringRef text, double minimum, double maximum, double scale, double& value,
                             bool isReal, bool strict);
void CheckOneValue_ModDialogUt(DialogRecord* dialog, int32_t item);
// The bytes the framework reads and writes at an item's bound address: its
// value type's size, or more where its kind reads a wider word; 0 for texts.
int32_t ValueSize_ModDialogUt(const DialogItem& item);
// FALSE when the item is bound to a variable of known size that its value
// type does not fit exactly.
bool BindingFits_ModDialogUt(const DialogItem& item);
void CheckAllValues_ModDialogUt(DialogRecord* dialog);
// The name of a key ("com-sh-F1"); FALSE and an empty text for an unknown code.
bool KeyToString_ModDialogUt(uint8_t keyCode, char keyChar, uint8_t keyModifiers, StringRef text);
// At most min(lengthA, lengthB) - 1 characters, then NUL.
void CopyString_ModDialogUt(const char* source, char* destination, int32_t lengthA, int32_t lengthB);
