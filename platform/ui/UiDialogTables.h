#pragma once
#include <array>
#include <cstdint>
#include <string>

// The program's own alert (ALRT) and dialog (DLOG) templates, compiled in: for
// each its window rectangle, its items with their kinds, rectangles, texts and
// enabled flags, and its default and cancel items. A drawn dialog and the
// headless responder both build their questions from here, so item numbers and
// texts are the same whoever answers.

// Item kinds, with the values of the classic item lists.
enum class DialogItemKind : uint8_t {
  userItem = 0,     // drawn by its owner (a frame, the default button's outline)
  button = 4,
  checkBox = 5,
  radioButton = 6,
  staticText = 8,
  editText = 16,
};

struct DialogItemTemplate {
  DialogItemKind kind;
  int16_t top, left, bottom, right;  // in the dialog's local coordinates
  const char* text;                  // Mac OS Roman; ^0..^3 stand for the parameter texts
  bool enabled;                      // a click on it is reported as an item hit
  int16_t capacity;                  // the longest text the item holds
};

struct DialogTemplate {
  int16_t id;
  bool alert;                        // an ALRT (true) or a DLOG
  int16_t procID;                    // window definition: 1 plain dialog box, 5 movable modal
  int16_t top, left, bottom, right;  // content rectangle, global coordinates
  const char* title;                 // window title (alerts have none)
  int16_t defaultItem;               // 0: none
  int16_t cancelItem;                // 0: none
  const DialogItemTemplate* items;   // item 1 first
  int16_t itemCount;
};

// The platform's item text limit; only the long-text item of DLOG 2000 holds more.
constexpr int16_t MaxItemText_UiDialogTables = 255;
constexpr int16_t MaxLongText_UiDialogTables = 1023;

// The alert and dialog numbers the program uses.
constexpr int16_t AlertOK_UiDialogTables = 131;
constexpr int16_t AlertNoYes_UiDialogTables = 132;        // No is the default
constexpr int16_t AlertYesNo_UiDialogTables = 133;        // Yes is the default
constexpr int16_t AlertYesNoCancel_UiDialogTables = 134;  // Yes is the default
constexpr int16_t AlertCancelNoYes_UiDialogTables = 135;  // Cancel is the default
constexpr int16_t AlertNoCancelYes_UiDialogTables = 136;  // No is the default
constexpr int16_t AlertBig_UiDialogTables = 160;
constexpr int16_t DialogChoice_UiDialogTables = 137;
constexpr int16_t DialogString_UiDialogTables = 150;
constexpr int16_t DialogTwoStrings_UiDialogTables = 153;
constexpr int16_t DialogReplace_UiDialogTables = 154;
constexpr int16_t DialogFind_UiDialogTables = 155;
constexpr int16_t DialogLongText_UiDialogTables = 2000;
constexpr int16_t DialogPrintSettings_UiDialogTables = 2003;  // + 1 extra field, + 2 rows and columns
constexpr int16_t DialogInput_UiDialogTables = 2009;          // + number of fields (1..4)

// The template of an alert or a dialog; NIL when the program has none of that number.
const DialogTemplate* FindAlert_UiDialogTables(int16_t id);
const DialogTemplate* FindDialog_UiDialogTables(int16_t id);

// Item `item` (from 1) of a template; NIL outside 1..itemCount.
const DialogItemTemplate* Item_UiDialogTables(const DialogTemplate& dialog, int16_t item);

// Replaces ^0..^3 by the four parameter texts in one pass (a parameter that
// itself holds ^n is not substituted again); any other '^' stays.
std::string Substitute_UiDialogTables(const std::string& text,
                                      const std::array<std::string, 4>& params);
