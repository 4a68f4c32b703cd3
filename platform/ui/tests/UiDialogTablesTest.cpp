/*
 * Pins the alert and dialog templates that callers address by item number. For each listed item it
 * checks the kind, text and enabled flag. For each template it checks the default and cancel
 * items, the item count, the valid item range and that every item fits the window. It also checks
 * that alerts and dialogs are found only in their own tables, which fields hold more than 255
 * characters, and how ^n parameters in item texts are replaced.
 */
#include "platform/ui/UiDialogTables.h"

#include <gtest/gtest.h>

namespace {

// One expected item: template ID, which table to search, 1-based item number, kind and exact text.
struct ItemCase {
  int16_t id;
  bool alert;
  int16_t item;
  DialogItemKind kind;
  const char* text;
};

// The item numbers and texts the alerts, prompts, printing and editor code rely on.
const ItemCase kItems[] = {
    {131, true, 1, DialogItemKind::button, "OK"},
    {131, true, 2, DialogItemKind::staticText, "^0"},
    {132, true, 1, DialogItemKind::button, "No"},
    {132, true, 2, DialogItemKind::button, "Yes"},
    {133, true, 1, DialogItemKind::button, "Yes"},
    {133, true, 2, DialogItemKind::button, "No"},
    {134, true, 1, DialogItemKind::button, "Yes"},
    {134, true, 2, DialogItemKind::button, "No"},
    {134, true, 3, DialogItemKind::button, "Cancel"},
    {135, true, 1, DialogItemKind::button, "Cancel"},
    {135, true, 2, DialogItemKind::button, "No"},
    {135, true, 3, DialogItemKind::button, "Yes"},
    {136, true, 1, DialogItemKind::button, "No"},
    {136, true, 2, DialogItemKind::button, "Cancel"},
    {136, true, 3, DialogItemKind::button, "Yes"},
    {160, true, 2, DialogItemKind::staticText, "^0"},
    {160, true, 5, DialogItemKind::staticText, "^3"},
    {137, false, 2, DialogItemKind::button, ""},
    {137, false, 4, DialogItemKind::button, ""},
    {137, false, 5, DialogItemKind::staticText, "^0"},
    {150, false, 1, DialogItemKind::button, "OK"},
    {150, false, 2, DialogItemKind::button, "Cancel"},
    {150, false, 3, DialogItemKind::staticText, ""},
    {150, false, 4, DialogItemKind::editText, ""},
    {153, false, 6, DialogItemKind::staticText, ""},
    {153, false, 7, DialogItemKind::editText, ""},
    {154, false, 1, DialogItemKind::button, "Replace"},
    {154, false, 4, DialogItemKind::radioButton, "Backward"},
    {154, false, 7, DialogItemKind::editText, ""},
    {154, false, 9, DialogItemKind::editText, ""},
    {154, false, 10, DialogItemKind::button, "Replace All"},
    {154, false, 11, DialogItemKind::button, "Find"},
    {155, false, 1, DialogItemKind::button, "Find"},
    {155, false, 5, DialogItemKind::radioButton, "Line Number"},
    {155, false, 6, DialogItemKind::staticText, "Find:"},
    {155, false, 7, DialogItemKind::editText, ""},
    {2000, false, 3, DialogItemKind::button, "Revert"},
    {2000, false, 5, DialogItemKind::staticText, ""},
    {2000, false, 6, DialogItemKind::editText, ""},
    {2003, false, 4, DialogItemKind::checkBox, ""},
    {2003, false, 5, DialogItemKind::checkBox, ""},
    {2003, false, 7, DialogItemKind::editText, ""},
    {2003, false, 9, DialogItemKind::button, "Font..."},
    {2003, false, 10, DialogItemKind::staticText, ""},
    {2003, false, 12, DialogItemKind::editText, ""},
    {2003, false, 14, DialogItemKind::editText, ""},
    {2003, false, 16, DialogItemKind::editText, ""},
    {2003, false, 18, DialogItemKind::editText, ""},
    {2004, false, 20, DialogItemKind::editText, ""},
    {2005, false, 20, DialogItemKind::editText, ""},
    {2005, false, 22, DialogItemKind::editText, ""},
    {2006, false, 24, DialogItemKind::editText, ""},
    {2010, false, 4, DialogItemKind::staticText, "^0"},
    {2010, false, 5, DialogItemKind::staticText, "^1"},
    {2010, false, 6, DialogItemKind::editText, ""},
    {2011, false, 8, DialogItemKind::editText, ""},
    {2012, false, 9, DialogItemKind::staticText, "^3"},
    {2012, false, 10, DialogItemKind::editText, ""},
    {2013, false, 11, DialogItemKind::staticText, ""},
    {2013, false, 12, DialogItemKind::editText, ""},
};

}  // namespace

TEST(UiDialogTables, ItemNumbersAndTextsAreTheOnesTheCallersUse) {
  for (const ItemCase& c : kItems) {
    SCOPED_TRACE(testing::Message() << c.id << " item " << c.item);
    const DialogTemplate* t =
        c.alert ? FindAlert_UiDialogTables(c.id) : FindDialog_UiDialogTables(c.id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->alert, c.alert);
    const DialogItemTemplate* it = Item_UiDialogTables(*t, c.item);
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->kind, c.kind);
    EXPECT_STREQ(it->text, c.text);
    // Buttons and fields take clicks, texts and outlines do not.
    const bool clickable = c.kind == DialogItemKind::button || c.kind == DialogItemKind::editText ||
                           c.kind == DialogItemKind::checkBox ||
                           c.kind == DialogItemKind::radioButton;
    // Static texts must come disabled; every other listed kind must come enabled.
    EXPECT_EQ(it->enabled, clickable);
  }
}

TEST(UiDialogTables, DefaultAndCancelItemsAndItemCounts) {
  struct Case {
    int16_t id;
    bool alert;
    // A cancel item of 0 means none: 131 has OK alone, and 137 has no default either.
    int16_t defaultItem, cancelItem, count;
  };
  const Case cases[] = {
      {131, true, 1, 0, 2},    {132, true, 1, 1, 3},    {133, true, 1, 2, 3},
      {134, true, 1, 3, 4},    {135, true, 1, 1, 4},    {136, true, 1, 2, 4},
      {160, true, 1, 0, 5},    {137, false, 0, 0, 5},   {150, false, 1, 2, 4},
      {153, false, 1, 2, 7},   {154, false, 1, 2, 11},  {155, false, 1, 2, 7},
      {2000, false, 1, 2, 6},  {2003, false, 1, 2, 18}, {2004, false, 1, 2, 20},
      {2005, false, 1, 2, 22}, {2006, false, 1, 2, 24}, {2010, false, 1, 2, 6},
      {2011, false, 1, 2, 8},  {2012, false, 1, 2, 10}, {2013, false, 1, 2, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const DialogTemplate* t =
        c.alert ? FindAlert_UiDialogTables(c.id) : FindDialog_UiDialogTables(c.id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->defaultItem, c.defaultItem);
    EXPECT_EQ(t->cancelItem, c.cancelItem);
    EXPECT_EQ(t->itemCount, c.count);
    EXPECT_EQ(Item_UiDialogTables(*t, 0), nullptr);
    // Item numbers run from 1 to itemCount, so 0 and count + 1 must both give null.
    EXPECT_EQ(Item_UiDialogTables(*t, int16_t(c.count + 1)), nullptr);
    // Every item lies inside the window.
    for (int16_t i = 1; i <= t->itemCount; ++i) {
      const DialogItemTemplate& it = *Item_UiDialogTables(*t, i);
      EXPECT_LE(it.top, it.bottom);
      EXPECT_LE(it.left, it.right);
      // Item coordinates are relative to the window, so they are compared with its width and
      // height, not with its right and bottom edges.
      EXPECT_LE(it.right, t->right - t->left) << "item " << i;
      EXPECT_LE(it.bottom, t->bottom - t->top) << "item " << i;
    }
  }
  // Alerts and dialogs are looked up in their own tables.
  EXPECT_EQ(FindAlert_UiDialogTables(150), nullptr);
  EXPECT_EQ(FindDialog_UiDialogTables(131), nullptr);
  EXPECT_EQ(FindDialog_UiDialogTables(2009), nullptr);
  EXPECT_EQ(FindDialog_UiDialogTables(2014), nullptr);
}

TEST(UiDialogTables, OnlyTheLongTextHoldsMoreThan255Characters) {
  const DialogTemplate* longText = FindDialog_UiDialogTables(DialogLongText_UiDialogTables);
  ASSERT_NE(longText, nullptr);
  // Item 6 of the long-text dialog takes 1023 characters, while item 5 beside it, like the
  // prompt's field, keeps 255.
  EXPECT_EQ(Item_UiDialogTables(*longText, 6)->capacity, 1023);
  EXPECT_EQ(Item_UiDialogTables(*longText, 5)->capacity, 255);
  const DialogTemplate* prompt = FindDialog_UiDialogTables(DialogString_UiDialogTables);
  EXPECT_EQ(Item_UiDialogTables(*prompt, 4)->capacity, 255);
}

TEST(UiDialogTables, ParameterTextsAreSubstitutedOnce) {
  // Parameter 1 itself contains ^2, which checks that replacement text is not scanned again.
  // Parameter 2 is empty.
  const std::array<std::string, 4> params = {"zero", "one ^2", "", "three"};
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"^0", "zero"},
      {"a^1b", "aone ^2b"},  // a parameter's own ^2 is not replaced again
      {"^2", ""},
      {"^3^0", "threezero"},
      {"^4 and ^", "^4 and ^"},
      {"^^0", "^zero"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // Substitution runs once, left to right. A caret followed by 0..3 takes that parameter. ^4, a
    // trailing caret, and the first caret of ^^ are kept as written, so "^^0" gives "^zero".
    EXPECT_EQ(Substitute_UiDialogTables(c.text, params), c.expected) << c.text;
  }
}
