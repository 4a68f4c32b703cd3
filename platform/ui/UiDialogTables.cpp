/*
 * Compiled-in alert and dialog templates: two constant tables, one of alerts and one of dialogs,
 * whose entries give the window rectangle, window definition, title, default and cancel item
 * numbers and a pointer to an item array. Each entry's item count comes from its array's size.
 * Lookups scan a table for the id and return null when none matches. Item_UiDialogTables maps a
 * 1-based item number onto the array. Substitute_UiDialogTables fills the ^0..^3 placeholders of
 * item texts with the caller's texts. Related dialogs are built from shared macros, so the print
 * and input dialogs keep the same numbers for their first items.
 */
#include "platform/ui/UiDialogTables.h"

namespace {

using K = DialogItemKind;
// Every item here uses this capacity except the edit field of kLongText, which uses
// MaxLongText_UiDialogTables.
constexpr int16_t T = MaxItemText_UiDialogTables;

// Alerts: the question at the left under the icon's column, the buttons in a
// row at the bottom, the default button at the right.
constexpr DialogItemTemplate kOK[] = {
    {K::button, 96, 330, 116, 400, "OK", true, T},
    {K::staticText, 10, 70, 86, 410, "^0", false, T},
};
// Item 1 is the rightmost button. Entry 132 below names it both default and cancel item, so Return
// and Escape both answer No.
constexpr DialogItemTemplate kNoYes[] = {
    {K::button, 96, 330, 116, 400, "No", true, T},
    {K::button, 96, 240, 116, 310, "Yes", true, T},
    {K::staticText, 10, 70, 86, 410, "^0", false, T},
};
// Entry 133 makes item 1 (Yes) the default and item 2 (No) the cancel item, so Escape answers No.
constexpr DialogItemTemplate kYesNo[] = {
    {K::button, 96, 330, 116, 400, "Yes", true, T},
    {K::button, 96, 240, 116, 310, "No", true, T},
    {K::staticText, 10, 70, 86, 410, "^0", false, T},
};
// Cancel is item 3 but sits at the far left (70..140), apart from Yes and No. Entry 134 makes it
// the cancel item.
constexpr DialogItemTemplate kYesNoCancel[] = {
    {K::button, 96, 330, 116, 400, "Yes", true, T},
    {K::button, 96, 240, 116, 310, "No", true, T},
    {K::button, 96, 70, 116, 140, "Cancel", true, T},
    {K::staticText, 10, 70, 86, 410, "^0", false, T},
};
// Cancel is item 1, at the right. Entry 135 names it both default and cancel item.
constexpr DialogItemTemplate kCancelNoYes[] = {
    {K::button, 96, 330, 116, 400, "Cancel", true, T},
    {K::button, 96, 240, 116, 310, "No", true, T},
    {K::button, 96, 150, 116, 220, "Yes", true, T},
    {K::staticText, 10, 70, 86, 410, "^0", false, T},
};
// Item numbers do not follow the screen order here. Item 1 (No) is at the right, item 2 (Cancel)
// at the far left and item 3 (Yes) in the middle. Entry 136 makes item 2 the cancel item.
constexpr DialogItemTemplate kNoCancelYes[] = {
    {K::button, 96, 330, 116, 400, "No", true, T},
    {K::button, 96, 70, 116, 140, "Cancel", true, T},
    {K::button, 96, 240, 116, 310, "Yes", true, T},
    {K::staticText, 10, 70, 86, 410, "^0", false, T},
};
// Four paragraphs, each a text of its own.
constexpr DialogItemTemplate kBig[] = {
    {K::button, 226, 390, 246, 460, "OK", true, T},
    {K::staticText, 10, 70, 60, 470, "^0", false, T},
    {K::staticText, 64, 70, 114, 470, "^1", false, T},
    {K::staticText, 118, 70, 168, 470, "^2", false, T},
    {K::staticText, 172, 70, 218, 470, "^3", false, T},
};

// The choice among up to three buttons: item 1 is the outline the default
// button gets; the buttons' texts and the message are set by the caller.
constexpr DialogItemTemplate kChoice[] = {
    {K::userItem, 0, 0, 0, 0, "", false, T},
    {K::button, 106, 330, 126, 420, "", true, T},
    {K::button, 106, 220, 126, 310, "", true, T},
    {K::button, 106, 110, 126, 200, "", true, T},
    {K::staticText, 10, 20, 96, 420, "^0", false, T},
};

// The prompt (item 3) has no text of its own, so the caller supplies it. Item 4 is the field.
// Entry 150 makes OK the default and Cancel the cancel item.
constexpr DialogItemTemplate kString[] = {
    {K::button, 86, 310, 106, 380, "OK", true, T},
    {K::button, 86, 220, 106, 290, "Cancel", true, T},
    {K::staticText, 10, 20, 42, 380, "", false, T},
    {K::editText, 50, 20, 66, 380, "", true, T},
};
// Items 4 and 7 are the two fields, labelled by items 3 and 6. Item 5's rectangle encloses the OK
// button by 4 pixels on every side (142..170 around 146..166).
constexpr DialogItemTemplate kTwoStrings[] = {
    {K::button, 146, 310, 166, 380, "OK", true, T},
    {K::button, 146, 220, 166, 290, "Cancel", true, T},
    {K::staticText, 10, 20, 26, 380, "", false, T},
    {K::editText, 32, 20, 48, 380, "", true, T},
    {K::userItem, 142, 306, 170, 384, "", false, T},
    {K::staticText, 64, 20, 80, 380, "", false, T},
    {K::editText, 86, 20, 102, 380, "", true, T},
};
// The userItem (4) encloses the edit field (6) by one pixel on each side. The field alone takes
// MaxLongText_UiDialogTables instead of T.
constexpr DialogItemTemplate kLongText[] = {
    {K::button, 286, 390, 306, 460, "OK", true, T},
    {K::button, 286, 300, 306, 370, "Cancel", true, T},
    {K::button, 286, 20, 306, 90, "Revert", true, T},
    {K::userItem, 35, 19, 271, 461, "", false, T},
    {K::staticText, 10, 20, 28, 460, "", false, T},
    {K::editText, 36, 20, 270, 460, "", true, MaxLongText_UiDialogTables},
};

// The editor's Replace (154) and Find (155) dialogs share their first items.
constexpr DialogItemTemplate kReplace[] = {
    {K::button, 126, 330, 146, 400, "Replace", true, T},
    {K::button, 126, 250, 146, 320, "Cancel", true, T},
    {K::userItem, 122, 326, 150, 404, "", false, T},
    {K::radioButton, 94, 20, 110, 140, "Backward", true, T},
    {K::userItem, 0, 0, 0, 0, "", false, T},
    {K::staticText, 10, 20, 26, 120, "Find:", false, T},
    {K::editText, 10, 124, 26, 400, "", true, T},
    {K::staticText, 40, 20, 56, 120, "Replace with:", false, T},
    {K::editText, 40, 124, 56, 400, "", true, T},
    {K::button, 126, 20, 146, 120, "Replace All", true, T},
    {K::button, 126, 130, 146, 200, "Find", true, T},
};
// Items 1 to 4 have the same kinds as in kReplace. Where kReplace has an empty userItem as item 5,
// this dialog has a second radio button. That keeps the Find label and field at items 6 and 7 in
// both dialogs.
constexpr DialogItemTemplate kFind[] = {
    {K::button, 76, 330, 96, 400, "Find", true, T},
    {K::button, 76, 250, 96, 320, "Cancel", true, T},
    {K::userItem, 72, 326, 100, 404, "", false, T},
    {K::radioButton, 44, 20, 60, 140, "Backward", true, T},
    {K::radioButton, 44, 150, 60, 300, "Line Number", true, T},
    {K::staticText, 10, 20, 26, 120, "Find:", false, T},
    {K::editText, 10, 124, 26, 400, "", true, T},
};

// The page properties of text and trace printing: 2003 the margins, 2004 with
// the analysis height, 2005 with rows and columns, 2006 with both.
#define PRINT_SETTINGS_ITEMS                                                     \
  {K::button, 226, 270, 246, 340, "OK", true, T},                                \
      {K::button, 226, 180, 246, 250, "Cancel", true, T},                        \
      {K::staticText, 80, 20, 96, 340, "Margins (fraction of the page):", false, T}, \
      {K::checkBox, 10, 20, 26, 180, "", true, T},                               \
      {K::checkBox, 10, 190, 26, 340, "", true, T},                              \
      {K::staticText, 36, 20, 52, 60, "Size:", false, T},                        \
      {K::editText, 36, 64, 52, 110, "", true, T},                               \
      {K::staticText, 36, 124, 52, 164, "Font:", false, T},                      \
      {K::button, 34, 168, 54, 238, "Font...", true, T},                         \
      {K::staticText, 36, 246, 52, 340, "", false, T},                           \
      {K::staticText, 104, 20, 120, 70, "Left:", false, T},                      \
      {K::editText, 104, 74, 120, 140, "", true, T},                             \
      {K::staticText, 104, 180, 120, 230, "Right:", false, T},                   \
      {K::editText, 104, 234, 120, 300, "", true, T},                            \
      {K::staticText, 130, 20, 146, 70, "Top:", false, T},                       \
      {K::editText, 130, 74, 146, 140, "", true, T},                             \
      {K::staticText, 130, 180, 146, 230, "Bottom:", false, T},                  \
      {K::editText, 130, 234, 146, 300, "", true, T}

// The shared block is 18 items long, so any extra fields of the variants below start at item 19.
constexpr DialogItemTemplate kPrintSettings[] = {PRINT_SETTINGS_ITEMS};
// Items 19 and 20 add the analysis height below the margins, at y 160.
constexpr DialogItemTemplate kPrintSettingsExtra[] = {
    PRINT_SETTINGS_ITEMS,
    {K::staticText, 160, 20, 176, 150, "Analysis Height:", false, T},
    {K::editText, 160, 154, 176, 220, "", true, T},
};
// Items 19 to 22 add rows and columns in one row at y 160.
constexpr DialogItemTemplate kPrintSettingsRowsCols[] = {
    PRINT_SETTINGS_ITEMS,
    {K::staticText, 160, 20, 176, 70, "Rows:", false, T},
    {K::editText, 160, 74, 176, 140, "", true, T},
    {K::staticText, 160, 180, 176, 250, "Columns:", false, T},
    {K::editText, 160, 254, 176, 320, "", true, T},
};
// Rows and columns stay items 19 to 22 as in kPrintSettingsRowsCols. The analysis height moves
// down to y 190 as items 23 and 24, so its field is item 24 here but item 20 in
// kPrintSettingsExtra.
constexpr DialogItemTemplate kPrintSettingsRowsColsExtra[] = {
    PRINT_SETTINGS_ITEMS,
    {K::staticText, 160, 20, 176, 70, "Rows:", false, T},
    {K::editText, 160, 74, 176, 140, "", true, T},
    {K::staticText, 160, 180, 176, 250, "Columns:", false, T},
    {K::editText, 160, 254, 176, 320, "", true, T},
    {K::staticText, 190, 20, 206, 150, "Analysis Height:", false, T},
    {K::editText, 190, 154, 206, 220, "", true, T},
};
#undef PRINT_SETTINGS_ITEMS

// Numeric input with one to four fields: ^0 is the heading, ^1..^3 label the
// first three fields, item 11 labels the fourth (set by the caller). A label
// such as "Trace Count of 2. Trace (none=0)" takes its 216 pixels on one line;
// the field keeps room for a number of ten figures. Item 3 is
// the outline of the default button; the buttons sit below the last field.
#define INPUT_BUTTONS(top)                                                      \
  {K::button, top, 290, top + 20, 360, "OK", true, T},                          \
      {K::button, top, 200, top + 20, 270, "Cancel", true, T},                  \
      {K::userItem, top - 4, 286, top + 24, 364, "", false, T}
// Each field adds two items: a label 216 pixels wide (20..236) and a field from 246 to 360.
#define INPUT_FIELD(top, label)                                                 \
  {K::staticText, top, 20, top + 16, 236, label, false, T},                     \
      {K::editText, top, 246, top + 16, 360, "", true, T}

// Items 1 to 3 are the buttons and the outline, item 4 the heading, and items 5 and 6 the label
// and the field. The buttons start 30 pixels below the last field's top (50 + 30 = 80).
constexpr DialogItemTemplate kInput1[] = {
    INPUT_BUTTONS(80), {K::staticText, 10, 20, 42, 360, "^0", false, T},
    INPUT_FIELD(50, "^1")};
// Each further field sits 26 pixels lower, and the buttons move with it (80 + 26 = 106). The
// dialogs' bottoms in kDialogs grow by the same 26 (210, 236, 262, 288).
constexpr DialogItemTemplate kInput2[] = {
    INPUT_BUTTONS(106), {K::staticText, 10, 20, 42, 360, "^0", false, T},
    INPUT_FIELD(50, "^1"), INPUT_FIELD(76, "^2")};
constexpr DialogItemTemplate kInput3[] = {
    INPUT_BUTTONS(132), {K::staticText, 10, 20, 42, 360, "^0", false, T},
    INPUT_FIELD(50, "^1"), INPUT_FIELD(76, "^2"), INPUT_FIELD(102, "^3")};
// The fourth label has no placeholder. With 3 + 1 + 2 × 4 = 12 items it is item 11, which the
// caller fills, and its field is item 12.
constexpr DialogItemTemplate kInput4[] = {
    INPUT_BUTTONS(158), {K::staticText, 10, 20, 42, 360, "^0", false, T},
    INPUT_FIELD(50, "^1"), INPUT_FIELD(76, "^2"), INPUT_FIELD(102, "^3"),
    INPUT_FIELD(128, "")};
#undef INPUT_BUTTONS
#undef INPUT_FIELD

// Takes the element count from the array type itself, so an itemCount can never disagree with its
// array.
template <size_t N>
constexpr int16_t Count(const DialogItemTemplate (&)[N]) {
  return int16_t(N);
}

// Every alert uses window definition 1, no title and item 1 as default. The OK and Big alerts have
// no cancel item (0).
const DialogTemplate kAlerts[] = {
    {131, true, 1, 100, 120, 226, 540, "", 1, 0, kOK, Count(kOK)},
    {132, true, 1, 100, 120, 226, 540, "", 1, 1, kNoYes, Count(kNoYes)},
    {133, true, 1, 100, 120, 226, 540, "", 1, 2, kYesNo, Count(kYesNo)},
    {134, true, 1, 100, 120, 226, 540, "", 1, 3, kYesNoCancel, Count(kYesNoCancel)},
    {135, true, 1, 100, 120, 226, 540, "", 1, 1, kCancelNoYes, Count(kCancelNoYes)},
    {136, true, 1, 100, 120, 226, 540, "", 1, 2, kNoCancelYes, Count(kNoCancelYes)},
    {160, true, 1, 90, 100, 346, 580, "", 1, 0, kBig, Count(kBig)},
};

// Every dialog uses window definition 5. The choice dialog has no default or cancel item (0, 0)
// because its buttons are set by the caller. Ids 2010 to 2013 are DialogInput_UiDialogTables
// (2009) plus the number of fields.
const DialogTemplate kDialogs[] = {
    {137, false, 5, 100, 120, 236, 560, "", 0, 0, kChoice, Count(kChoice)},
    {150, false, 5, 100, 120, 216, 520, "", 1, 2, kString, Count(kString)},
    {153, false, 5, 100, 120, 276, 520, "", 1, 2, kTwoStrings, Count(kTwoStrings)},
    {154, false, 5, 100, 120, 256, 540, "Replace", 1, 2, kReplace, Count(kReplace)},
    {155, false, 5, 100, 120, 206, 540, "Find", 1, 2, kFind, Count(kFind)},
    {2000, false, 5, 80, 100, 396, 580, "", 1, 2, kLongText, Count(kLongText)},
    {2003, false, 5, 100, 120, 356, 480, "Page Properties", 1, 2, kPrintSettings,
     Count(kPrintSettings)},
    {2004, false, 5, 100, 120, 356, 480, "Page Properties", 1, 2, kPrintSettingsExtra,
     Count(kPrintSettingsExtra)},
    {2005, false, 5, 100, 120, 356, 480, "Page Properties", 1, 2, kPrintSettingsRowsCols,
     Count(kPrintSettingsRowsCols)},
    {2006, false, 5, 100, 120, 356, 480, "Page Properties", 1, 2, kPrintSettingsRowsColsExtra,
     Count(kPrintSettingsRowsColsExtra)},
    {2010, false, 5, 100, 120, 210, 500, "", 1, 2, kInput1, Count(kInput1)},
    {2011, false, 5, 100, 120, 236, 500, "", 1, 2, kInput2, Count(kInput2)},
    {2012, false, 5, 100, 120, 262, 500, "", 1, 2, kInput3, Count(kInput3)},
    {2013, false, 5, 100, 120, 288, 500, "", 1, 2, kInput4, Count(kInput4)},
};

// Linear scan that returns the first entry with the id, or null when the table has none. Each id
// appears once in each table.
template <size_t N>
const DialogTemplate* Find(const DialogTemplate (&table)[N], int16_t id) {
  for (const DialogTemplate& t : table) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

}  // namespace

// Alerts and dialogs are looked up in separate tables, so the kind of question decides which table
// a number refers to.
const DialogTemplate* FindAlert_UiDialogTables(int16_t id) { return Find(kAlerts, id); }

const DialogTemplate* FindDialog_UiDialogTables(int16_t id) { return Find(kDialogs, id); }

// Item numbers run from 1. For example, item 11 of kInput4 is items[10], and 0 or anything above
// itemCount gives null.
const DialogItemTemplate* Item_UiDialogTables(const DialogTemplate& dialog, int16_t item) {
  if (item < 1 || item > dialog.itemCount) return nullptr;
  return &dialog.items[item - 1];
}

// A single left-to-right pass. For example, "^0 of ^1" with params "A" and "B" gives "A of B".
// "^4" and a '^' at the very end are copied unchanged, and a parameter's own text is appended
// without being scanned again.
std::string Substitute_UiDialogTables(const std::string& text,
                                      const std::array<std::string, 4>& params) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The bounds test comes before text[i + 1] is read, so a trailing '^' is never followed past
    // the end.
    if (text[i] == '^' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3') {
      out += params[size_t(text[i + 1] - '0')];
      // Skips the digit that was just consumed.
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}
