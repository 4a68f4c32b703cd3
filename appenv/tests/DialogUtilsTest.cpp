/*
 * Tests the dialog helpers in three groups: the key filter procs, the item utilities that read and
 * change a ModalQuestion, and the scrap functions. The filter procs decide for each event whether
 * the dialog takes it, which item it answers and which edit command it asks for. The scrap
 * functions move text between the shared TextEditScrap_DialogUtils string and the "Edit.Paste"
 * text buffer. The filter test runs one table of key cases, and each case picks which of the two
 * filter procs it goes through.
 */
#include "appenv/DialogUtils.h"

#include <gtest/gtest.h>

#include "appenv/ScrapUtil.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"

namespace {

TEST(DialogUtils, KeyFilterAnswersAndConsumes) {
  InitModule_DialogUtils();
  struct Case {
    bool acceptReturn;
    char ch;
    bool command;
    bool hasFocus;
    bool handled;
    int16_t item;
    DialogEdit edit;
  };
  using E = DialogEdit;
  const Case cases[] = {
      {true, 13, false, true, true, 1, E::none},    // Return is OK
      {false, 13, false, true, false, 0, E::none},  // ... or a new line
      {false, 3, false, true, true, 1, E::none},    // Enter is OK either way
      {true, 27, false, true, true, 2, E::none},    // Esc cancels with a focus
      {true, 27, false, false, false, 0, E::none},
      {true, '.', true, false, true, 2, E::none},   // Cmd-. cancels
      {true, 'q', true, true, true, 0, E::none},    // Cmd-Q stops here: no quit
      {true, 'c', true, true, true, 0, E::copy},
      {true, 'v', true, true, true, 0, E::paste},
      {true, 'X', true, true, true, 0, E::cut},
      {true, 'v', true, false, true, 0, E::none},   // no field to paste into
      {true, 'a', false, true, false, 0, E::none},  // plain keys go to the field
  };
  for (const Case& c : cases) {
    // The message carries the character in its low byte and ORs 0x1200 above it. Casting through
    // uint8_t keeps characters above 127 from sign-extending into the upper bits.
    EventRecord event{KeyDown_UiEvents, uint32_t(uint8_t(c.ch)) | 0x1200u, 0, GfxPoint{0, 0},
                      c.command ? CmdKey_UiEvents : uint16_t(0), 0};
    int16_t item = 0;
    DialogEdit edit = DialogEdit::none;
    // With acceptReturn, FilterUPP_DialogUtils answers Return with item 1.
    // FilterNoCRUPP_DialogUtils leaves Return unhandled, so it reaches the field as a new line.
    DialogFilterProc filter = c.acceptReturn ? FilterUPP_DialogUtils : FilterNoCRUPP_DialogUtils;
    EXPECT_EQ(filter(event, c.hasFocus, item, edit), c.handled) << int(c.ch) << c.command;
    // An unhandled key reports no item, so item is checked only for handled cases.
    if (c.handled) {
      EXPECT_EQ(item, c.item) << int(c.ch);
    }
    EXPECT_EQ(edit, c.edit) << int(c.ch);
    // Only a handled Esc turns the event into a NullEvent; every other case in the table leaves
    // the key-down as it was.
    EXPECT_EQ(event.what, c.ch == 27 && c.handled ? NullEvent_UiEvents : KeyDown_UiEvents);
  }
  // A mouse-down whose message is 13, the Return character, must not be read as a key.
  EventRecord mouse{MouseDown_UiEvents, 13, 0, GfxPoint{0, 0}, 0, 1};
  int16_t item = 0;
  DialogEdit edit = DialogEdit::none;
  EXPECT_FALSE(FilterUPP_DialogUtils(mouse, true, item, edit));
}

TEST(DialogUtils, ItemUtilitiesWorkOnTheQuestion) {
  ModalQuestion q;
  // The utilities number items from 1, while q.items is zero-based, so item 2 is q.items[1].
  ASSERT_TRUE(NewDialog_UiResponder(DialogString_UiDialogTables, QuestionKind::dialog, q));
  SetItemProc_DialogUtils(q, 1, OutlineButtonUPP_DialogUtils);
  EXPECT_EQ(q.defaultItem, 1);
  EXPECT_EQ(q.cancelItem, 2);
  // 300 characters go in and 255 come back out.
  SetItemText_DialogUtils(q, 4, std::string(300, 'a'));
  std::string text;
  GetItemText_DialogUtils(q, 4, text);
  EXPECT_EQ(text.size(), 255u);  // the item text limit
  GetItemText_DialogUtils(q, 1, text);
  EXPECT_EQ(text, "OK");  // a control's title
  ShowControl_DialogUtils(q, 2, false);
  EXPECT_FALSE(q.items[1].visible);
  ShowControl_DialogUtils(q, 99, false);  // no such item: nothing happens
}

TEST(DialogUtils, ScrapGoesToTheClipboardAndBack) {
  InitModule_Buffer();
  // A 300-character scrap becomes one record of 256 characters in the paste buffer.
  TextEditScrap_DialogUtils = std::string(300, 'z');
  FromTextEditScrap_DialogUtils();
  BufferDescriptor* paste = Lookup_Buffer("Edit.Paste");
  ASSERT_NE(paste, nullptr);
  ASSERT_EQ(RecordCount_BufferText(paste), 1);
  EXPECT_EQ(RecordLength_BufferText(paste, 1), 256);

  TextEditScrap_DialogUtils.clear();
  // After the empty scrap, the 256-character record is still there, so ToTextEditScrap_DialogUtils
  // reads it back.
  FromTextEditScrap_DialogUtils();  // an empty scrap leaves the clipboard alone
  ToTextEditScrap_DialogUtils();
  EXPECT_EQ(TextEditScrap_DialogUtils, std::string(256, 'z'));
}

TEST(DialogUtils, APromptLeavesAClipboardOfSeveralLinesWhole) {
  InitModule_Buffer();
  BufferDescriptor* paste = Create_Buffer("Edit.Paste", BufferOrganization::text);
  Append_BufferText(paste, "first");
  Append_BufferText(paste, "second");
  // The scrap utility takes this two-record buffer as the paste buffer.
  PutPasteBuffer_ScrapUtil();
  // Only the first of the two records goes into the scrap.
  ToTextEditScrap_DialogUtils();
  EXPECT_EQ(TextEditScrap_DialogUtils, "first");
  // The scrap still holds exactly what was put into it, so both records stay.
  FromTextEditScrap_DialogUtils();  // nothing was copied in the dialog
  EXPECT_EQ(RecordCount_BufferText(GetPasteBuffer_ScrapUtil()), 2);

  ToTextEditScrap_DialogUtils();
  // Once the scrap differs from what was put in, FromTextEditScrap_DialogUtils replaces the whole
  // buffer with a single record.
  TextEditScrap_DialogUtils = "copied";  // Cmd-C in a field
  FromTextEditScrap_DialogUtils();
  paste = GetPasteBuffer_ScrapUtil();
  ASSERT_EQ(RecordCount_BufferText(paste), 1);
  char line[16] = "";
  Get_BufferText(paste, 1, line);
  EXPECT_STREQ(line, "copied");
}

}  // namespace
