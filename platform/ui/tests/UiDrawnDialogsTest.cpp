#include "platform/ui/UiDrawnDialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include <cairo.h>

#include "platform/sys/SysClock.h"
#include "platform/ui/UiClipboard.h"
#include "platform/ui/UiDrawnDialogsInternal.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiScreen.h"
#include "platform/ui/UiWindows.h"

// The drawn questions headless: the input a person gives is posted to the
// event queue before the question is asked, and the question runs its own
// loop on it, exactly as at the screen.

namespace {

class UiDrawnDialogsTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetVirtual_SysClock(true, 1000.0);
    InstallBackend_UiEvents(InputBackend{nullptr});
    ResetInput_UiEvents();
    FlushEvents_UiEvents(EveryEvent_UiEvents, 0);
    Install_UiDrawnDialogs();
    SetScripted_UiResponder(false);
    SetUpdateProc_UiDrawnDialogs(nullptr);
    Reset_UiResponder();
    char pattern[] = "/tmp/quorix-drawn-XXXXXX";
    folder = ::mkdtemp(pattern);
  }
  void TearDown() override {
    Install_UiResponder(ModalResponder{nullptr});
    // A case switches to scripted answers as a signal would: they end with it.
    SetScripted_UiResponder(false);
    Install_UiFileChoice(FileChoiceResponder{nullptr, nullptr, nullptr, nullptr});
    FlushEvents_UiEvents(EveryEvent_UiEvents, 0);
    ResetInput_UiEvents();
    SetVirtual_SysClock(false);
    std::filesystem::remove_all(folder);
  }
  std::string folder;
};

// Where a template's dialog stands on the screen: centred, as drawn.
GfxRect DialogRect(const DialogTemplate& t) {
  return Centred_UiDrawnDialogs(int16_t(t.right - t.left), int16_t(t.bottom - t.top));
}

void ClickItem(const GfxRect& dialog, const ModalItem& it) {
  PostClick_UiEvents(int16_t(dialog.left + (it.left + it.right) / 2), int16_t(dialog.top + (it.top + it.bottom) / 2),
                     0);
}

ModalQuestion Prompt(const std::string& value) {
  ModalQuestion q{};
  EXPECT_TRUE(NewDialog_UiResponder(DialogString_UiDialogTables, QuestionKind::dialog, q));
  SetItemText_UiResponder(q.items, 3, "Font size:");
  SetItemText_UiResponder(q.items, 4, value);
  return q;
}

bool QuitWaits() {
  EventRecord e{};
  return EventAvail_UiEvents(HighLevelEventMask_UiEvents, e) && HighLevelEventID_UiEvents(e) == QuitApplication_UiEvents;
}

}  // namespace

TEST_F(UiDrawnDialogsTest, KeysAnswerAlertsByTheirDefaultAndCancelButtons) {
  struct Case {
    int16_t alert;
    uint8_t keyCode;
    char character;
    uint16_t modifiers;
    int16_t item;
  };
  const Case cases[] = {
      {AlertYesNoCancel_UiDialogTables, KeyEscape_UiEvents, 27, 0, 3},      // Cancel is item 3
      {AlertCancelNoYes_UiDialogTables, KeyEscape_UiEvents, 27, 0, 1},      // ... or item 1
      {AlertYesNoCancel_UiDialogTables, KeyReturn_UiEvents, 13, 0, 1},
      {AlertNoCancelYes_UiDialogTables, KeyEnter_UiEvents, 3, 0, 1},        // No is the default
      {AlertNoCancelYes_UiDialogTables, 47, '.', CmdKey_UiEvents, 2},       // Cmd-. cancels
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alert);
    ParamText_UiResponder("Save the changes?", "", "", "");
    PostKey_UiEvents(c.keyCode, c.character, c.modifiers);
    EXPECT_EQ(AskAlert_UiResponder(c.alert, AlertIcon::caution), c.item);
    EXPECT_EQ(Asked_UiResponder().back().source, AnswerSource::drawn);
    EXPECT_EQ(Window_UiDrawnDialogs(), 0) << "the question's window is gone";
  }
  // An alert without Cancel: Esc does nothing, Cmd-Q is swallowed, Return answers.
  ParamText_UiResponder("Done.", "", "", "");
  PostKey_UiEvents(KeyEscape_UiEvents, 27, 0);
  PostKey_UiEvents(12, 'q', CmdKey_UiEvents);
  PostKey_UiEvents(KeyReturn_UiEvents, 13, 0);
  EXPECT_EQ(AskAlert_UiResponder(AlertOK_UiDialogTables, AlertIcon::note), 1);
  EventRecord left{};
  EXPECT_FALSE(EventAvail_UiEvents(EveryEvent_UiEvents & ~UpdateMask_UiEvents, left));
}

TEST_F(UiDrawnDialogsTest, PromptFieldsAreEditedWithSelectionCaretAndClipboard) {
  // The field starts selected whole: typing replaces it.
  ModalQuestion q = Prompt("12");
  PostText_UiEvents("14\r");
  ModalAnswer a = Ask_UiResponder(q);
  EXPECT_EQ(a.item, 1);
  EXPECT_TRUE(a.confirmed);
  EXPECT_EQ(ItemText_UiResponder(a.items, 4), "14");

  // Caret keys, backspace, forward delete, select-all and the clipboard.
  PutText_UiClipboard("9k\rsecond line");
  q = Prompt("abc");
  PostKey_UiEvents(KeyRightArrow_UiEvents, 0x1D, 0);      // to the end: "abc|"
  PostKey_UiEvents(KeyLeftArrow_UiEvents, 0x1C, 0);       // "ab|c"
  PostKey_UiEvents(KeyDelete_UiEvents, 8, 0);             // "a|c"
  PostKey_UiEvents(KeyForwardDelete_UiEvents, 127, 0);    // "a|"
  PostKey_UiEvents(9, 'v', CmdKey_UiEvents);              // "a9k|": only the first line
  PostKey_UiEvents(KeyLeftArrow_UiEvents, 0x1C, ShiftKey_UiEvents);  // selects "k"
  PostKey_UiEvents(7, 'x', CmdKey_UiEvents);              // cut: "a9|"
  PostKey_UiEvents(KeyReturn_UiEvents, 13, 0);
  a = Ask_UiResponder(q);
  EXPECT_EQ(ItemText_UiResponder(a.items, 4), "a9");
  std::string clip;
  ASSERT_TRUE(GetText_UiClipboard(clip));
  EXPECT_EQ(clip, "k");

  // A field holds no more than its capacity.
  q = Prompt("");
  q.items[3].capacity = 3;
  PostText_UiEvents("12345\r");
  EXPECT_EQ(ItemText_UiResponder(Ask_UiResponder(q).items, 4), "123");

  // Esc cancels a prompt; the caller's text comes back untouched.
  q = Prompt("old");
  PostText_UiEvents("new");
  PostKey_UiEvents(KeyEscape_UiEvents, 27, 0);
  a = Ask_UiResponder(q);
  EXPECT_EQ(a.item, 2);
  EXPECT_FALSE(a.confirmed);
}

TEST_F(UiDrawnDialogsTest, TabMovesBetweenFieldsAndClicksPlaceTheCaret) {
  ModalQuestion q{};
  ASSERT_TRUE(NewDialog_UiResponder(DialogTwoStrings_UiDialogTables, QuestionKind::dialog, q));
  SetItemText_UiResponder(q.items, 4, "first");
  SetItemText_UiResponder(q.items, 7, "second");
  const GfxRect dialog = DialogRect(*FindDialog_UiDialogTables(DialogTwoStrings_UiDialogTables));
  PostKey_UiEvents(KeyTab_UiEvents, 9, 0);   // to the second field, all selected
  PostText_UiEvents("2");
  // A click at the first field's far left puts the caret before its text.
  PostClick_UiEvents(int16_t(dialog.left + q.items[3].left + 1), int16_t(dialog.top + q.items[3].top + 8), 0);
  PostText_UiEvents("1");
  PostKey_UiEvents(KeyTab_UiEvents, 9, ShiftKey_UiEvents);  // back, wrapping round to the second
  PostText_UiEvents("x");
  PostKey_UiEvents(KeyReturn_UiEvents, 13, 0);
  const ModalAnswer a = Ask_UiResponder(q);
  EXPECT_EQ(ItemText_UiResponder(a.items, 4), "1first");
  EXPECT_EQ(ItemText_UiResponder(a.items, 7), "x");
}

TEST_F(UiDrawnDialogsTest, ChoiceButtonsAnswerByClickAndOnlyShownButtonsCount) {
  const DialogTemplate& t = *FindDialog_UiDialogTables(DialogChoice_UiDialogTables);
  const GfxRect dialog = DialogRect(t);
  ModalQuestion q{};
  ASSERT_TRUE(NewDialog_UiResponder(DialogChoice_UiDialogTables, QuestionKind::dialog, q));
  SetItemText_UiResponder(q.items, 2, "Retry");
  SetItemText_UiResponder(q.items, 3, "Quit");
  SetItemText_UiResponder(q.items, 4, "");
  ShowItem_UiResponder(q.items, 4, false);
  SetItemText_UiResponder(q.items, 5, "The board does not answer.");
  q.defaultItem = 0;
  q.cancelItem = 0;
  // Return without a default, a click on the hidden button and one beside
  // the buttons do nothing; the click on the second button answers.
  PostKey_UiEvents(KeyReturn_UiEvents, 13, 0);
  ClickItem(dialog, q.items[3]);
  PostClick_UiEvents(int16_t(dialog.left + 5), int16_t(dialog.bottom - 5), 0);
  ClickItem(dialog, q.items[2]);
  EXPECT_EQ(Ask_UiResponder(q).item, 3);

  // A press released outside the button is no answer.
  ModalQuestion again{};
  ASSERT_TRUE(NewDialog_UiResponder(DialogChoice_UiDialogTables, QuestionKind::dialog, again));
  for (int16_t i = 2; i <= 4; ++i) SetItemText_UiResponder(again.items, i, "B" + std::to_string(i));
  const ModalItem& b = again.items[1];
  PostMouseDown_UiEvents(int16_t(dialog.left + b.left + 5), int16_t(dialog.top + b.top + 5), 0);
  PostMouseMove_UiEvents(int16_t(dialog.left + 5), int16_t(dialog.top + 5), 0);
  PostMouseUp_UiEvents(int16_t(dialog.left + 5), int16_t(dialog.top + 5), 0);
  ClickItem(dialog, again.items[3]);
  EXPECT_EQ(Ask_UiResponder(again).item, 4);
}

TEST_F(UiDrawnDialogsTest, CheckBoxesAndRadiosToggleUnlessTheCallerDoes) {
  ModalQuestion q{};
  q.kind = QuestionKind::dialog;
  q.items = {Item_UiDrawnDialogs(DialogItemKind::button, 100, 200, 120, 270, "OK"),
             Item_UiDrawnDialogs(DialogItemKind::checkBox, 20, 20, 36, 200, "Wrap"),
             Item_UiDrawnDialogs(DialogItemKind::radioButton, 50, 20, 66, 200, "Fast")};
  q.defaultItem = 1;
  // Without a template the window is centred around the items.
  const GfxRect dialog = Centred_UiDrawnDialogs(290, 136);
  ClickItem(dialog, q.items[1]);
  ClickItem(dialog, q.items[2]);
  ClickItem(dialog, q.items[1]);
  ClickItem(dialog, q.items[1]);
  ClickItem(dialog, q.items[0]);
  const ModalAnswer a = Ask_UiResponder(q);
  EXPECT_EQ(a.item, 1);
  EXPECT_EQ(ItemValue_UiResponder(a.items, 2), 1);
  EXPECT_EQ(ItemValue_UiResponder(a.items, 3), 1);
}

TEST_F(UiDrawnDialogsTest, ACallerThatRefusesAFieldKeepsTheQuestionOpen) {
  ModalQuestion q = Prompt("x");
  int32_t refusals = 0;
  q.itemHit = [&refusals](int16_t item, ModalQuestion& state) {
    if (item != 1) return item == 2;
    if (ItemText_UiResponder(state.items, 4) == "7") return true;
    ++refusals;
    SetItemText_UiResponder(state.items, 4, "bad");
    return false;
  };
  // The refused text comes back selected, so typing replaces it.
  PostText_UiEvents("z\r7\r");
  const ModalAnswer a = Ask_UiResponder(q);
  EXPECT_EQ(refusals, 1);
  EXPECT_EQ(a.item, 1);
  EXPECT_EQ(ItemText_UiResponder(a.items, 4), "7");

  // The caller names the field it refused: that one comes selected, even
  // when the keyboard was in another.
  ModalQuestion two{};
  ASSERT_TRUE(NewDialog_UiResponder(DialogTwoStrings_UiDialogTables, QuestionKind::dialog, two));
  SetItemText_UiResponder(two.items, 4, "1");
  SetItemText_UiResponder(two.items, 7, "x");
  two.itemHit = [](int16_t item, ModalQuestion& state) {
    if (item != 1) return item == 2;
    if (ItemText_UiResponder(state.items, 7) == "2") return true;
    state.selectItem = 7;
    return false;
  };
  PostText_UiEvents("5\r2\r");
  const ModalAnswer b = Ask_UiResponder(two);
  EXPECT_EQ(ItemText_UiResponder(b.items, 4), "5");
  EXPECT_EQ(ItemText_UiResponder(b.items, 7), "2");
}

TEST_F(UiDrawnDialogsTest, AQuitRequestEndsTheQuestionAndIsHandedOn) {
  struct Case {
    bool prompt;  // a prompt with Cancel, else an alert with OK alone
    int16_t item;
  };
  for (const Case c : {Case{true, 2}, Case{false, 1}}) {
    SCOPED_TRACE(c.prompt);
    PostText_UiEvents("99");
    PostQuit_UiEvents();
    PostKey_UiEvents(KeyReturn_UiEvents, 13, 0);  // never reached: the quit comes first
    int16_t item = 0;
    if (c.prompt) {
      ModalQuestion q = Prompt("12");
      item = Ask_UiResponder(q).item;
    } else {
      ParamText_UiResponder("Note", "", "", "");
      item = AskAlert_UiResponder(AlertOK_UiDialogTables, AlertIcon::note);
    }
    EXPECT_EQ(item, c.item);
    EXPECT_TRUE(QuitWaits()) << "the quit goes on to the program's own loop";
    FlushEvents_UiEvents(EveryEvent_UiEvents, 0);
  }

  // Answers nobody sees (a signal, remote control) end an open question too,
  // and later questions are not drawn at all.
  ModalQuestion q = Prompt("12");
  q.itemHit = [](int16_t item, ModalQuestion&) {
    SetScripted_UiResponder(true);
    return item == 2;
  };
  // Return reaches the caller, which switches to scripted answers meanwhile.
  PostKey_UiEvents(KeyReturn_UiEvents, 13, 0);
  EXPECT_EQ(Ask_UiResponder(q).item, 2);
  ParamText_UiResponder("Exit?", "", "", "");
  EXPECT_EQ(AskAlert_UiResponder(AlertYesNo_UiDialogTables, AlertIcon::caution), 1);
  EXPECT_EQ(Asked_UiResponder().back().source, AnswerSource::defaultButton);
}

TEST_F(UiDrawnDialogsTest, WithoutInputHeadlessTheQuestionGivesUpInsteadOfWaiting) {
  ModalQuestion q = Prompt("12");
  const ModalAnswer a = Ask_UiResponder(q);
  EXPECT_EQ(a.item, 2);
  EXPECT_FALSE(a.confirmed);
}

TEST_F(UiDrawnDialogsTest, OtherWindowsAreUpdatedWhileAQuestionIsOpen) {
  const UiWindowRef other = NewCWindow_UiWindows(GfxRect{100, 100, 300, 400}, "Notebook", true,
                                                 DocumentProc_UiWindows, InFront_UiWindows, true, nullptr);
  ASSERT_NE(other, 0);
  static UiWindowRef updated = 0;
  updated = 0;
  SetUpdateProc_UiDrawnDialogs([](UiWindowRef w) {
    updated = w;
    BeginUpdate_UiWindows(w);
    EndUpdate_UiWindows(w);
  });
  FlushEvents_UiEvents(EveryEvent_UiEvents, 0);
  // The click into the other window is refused (a beep), its menu choice
  // dropped; its update is drawn by its owner.
  PostClick_UiEvents(110, 150, 0);
  PostMenuChoice_UiEvents(3, 1);
  InvalWindowRect_UiWindows(other, GfxRect{0, 0, 10, 10});
  // Updates come once the input is read; then nothing more comes and the
  // question gives up.
  ModalQuestion q = Prompt("1");
  EXPECT_EQ(Ask_UiResponder(q).item, 2);
  EXPECT_EQ(updated, other);
  EventRecord left{};
  EXPECT_FALSE(EventAvail_UiEvents(MenuChoiceMask_UiEvents, left));
  DisposeWindow_UiWindows(other);
}

TEST_F(UiDrawnDialogsTest, ColourIsTypedOrPickedAndRefusedOutOfRange) {
  const GfxRect dialog = Centred_UiDrawnDialogs(380, 206);
  RGBColor color{1, 2, 3};
  // Red typed over its selected field, green and blue tabbed to.
  PostText_UiEvents("65535\t0\t70000\r");  // blue is out of range: refused, selected
  PostText_UiEvents("512\r");
  EXPECT_TRUE(AskColor_UiResponder("Trace colour", 80, 80, color));
  EXPECT_EQ(color.red, 65535);
  EXPECT_EQ(color.green, 0);
  EXPECT_EQ(color.blue, 512);

  // The palette's third cell is red; Cancel keeps the colour as it was.
  PostClick_UiEvents(int16_t(dialog.left + 20 + 2 * 20 + 10), int16_t(dialog.top + 10 + 10), 0);
  PostKey_UiEvents(KeyReturn_UiEvents, 13, 0);
  color = RGBColor{1, 2, 3};
  EXPECT_TRUE(AskColor_UiResponder("Trace colour", 80, 80, color));
  EXPECT_EQ(color.red, 65535);
  EXPECT_EQ(color.green, 0);
  EXPECT_EQ(color.blue, 0);
  PostText_UiEvents("9");
  PostKey_UiEvents(KeyEscape_UiEvents, 27, 0);
  EXPECT_FALSE(AskColor_UiResponder("Trace colour", 80, 80, color));
  EXPECT_EQ(color.red, 65535);
}

TEST_F(UiDrawnDialogsTest, PageSetupTakesPaperOrientationAndScale) {
  const GfxRect dialog = Centred_UiDrawnDialogs(360, 186);
  PageSetupSettings page{"A4", false, 100};
  // A click on the paper popup opens its list; the next click chooses.
  PostClick_UiEvents(int16_t(dialog.left + 200), int16_t(dialog.top + 22), 0);
  PostClick_UiEvents(int16_t(dialog.left + 200), int16_t(dialog.top + 33 + 1 + 18 + 9), 0);  // the second paper
  PostClick_UiEvents(int16_t(dialog.left + 236), int16_t(dialog.top + 56), 0);              // Landscape
  PostText_UiEvents("0\r");   // scale 0: refused
  PostText_UiEvents("80\r");
  EXPECT_TRUE(AskPageSetup_UiResponder(page, {"A4", "US Letter", "A3"}));
  EXPECT_EQ(page.paper, "US Letter");
  EXPECT_TRUE(page.landscape);
  EXPECT_EQ(page.scale, 80);
}

TEST_F(UiDrawnDialogsTest, PrintTakesCopiesPagesAndTheOutputFile) {
  PrintJobSettings job{1, 1, AllPages_UiResponder, "/tmp/out.pdf"};
  // Typing a page number chooses the range; a last page before the first is refused.
  PostText_UiEvents("2\t3\t1\r");
  PostText_UiEvents("5\r");
  EXPECT_TRUE(AskPrint_UiResponder(job));
  EXPECT_EQ(job.copies, 2);
  EXPECT_EQ(job.firstPage, 3);
  EXPECT_EQ(job.lastPage, 5);
  EXPECT_EQ(job.outputPath, "/tmp/out.pdf");

  // "Choose..." asks for the PDF file in a save dialog of its own.
  const GfxRect dialog = Centred_UiDrawnDialogs(420, 212);
  job.outputPath = folder + "/out.pdf";
  PostClick_UiEvents(int16_t(dialog.left + 355), int16_t(dialog.top + 110), 0);
  PostText_UiEvents("other.pdf\r");
  PostKey_UiEvents(KeyReturn_UiEvents, 13, 0);
  EXPECT_TRUE(AskPrint_UiResponder(job));
  EXPECT_EQ(job.outputPath, folder + "/other.pdf");
  EXPECT_EQ(Asked_UiResponder().back().question.kind, QuestionKind::file);  // asked within the print question
}

TEST_F(UiDrawnDialogsTest, TheFileDialogListsFiltersAndClimbs) {
  std::filesystem::create_directories(folder + "/sub");
  std::ofstream(folder + "/b.set") << "x";
  std::ofstream(folder + "/a.txt") << "x";
  std::ofstream(folder + "/A.set") << "x";
  std::ofstream(folder + "/.hidden.set") << "x";
  FileChoiceRequest open{};
  open.kind = FileChoiceKind::openFile;
  open.folder = folder + "/";
  open.typeFilters = {"*.set"};
  open.listed = [](const std::string& name, bool isFolder) {
    return isFolder || (name.size() > 4 && name.substr(name.size() - 4) == ".set");
  };
  // Rows: sub/, A.set, b.set. Return on a folder enters it (empty), the
  // Parent button climbs back; then the second file is opened.
  const GfxRect dialog = Centred_UiDrawnDialogs(490, 358);
  PostKey_UiEvents(KeyDownArrow_UiEvents, 0x1F, 0);
  PostKey_UiEvents(KeyReturn_UiEvents, 13, 0);
  PostClick_UiEvents(int16_t(dialog.left + 425), int16_t(dialog.top + 40), 0);  // Parent
  PostKey_UiEvents(KeyDownArrow_UiEvents, 0x1F, 0);
  PostKey_UiEvents(KeyDownArrow_UiEvents, 0x1F, 0);
  PostKey_UiEvents(KeyDownArrow_UiEvents, 0x1F, 0);
  PostKey_UiEvents(KeyReturn_UiEvents, 13, 0);
  FileChoiceAnswer a = AnswerFile_UiDrawnDialogs(open);
  EXPECT_TRUE(a.chosen);
  EXPECT_EQ(a.path, folder + "/b.set");

  // "All Files" from the type popup lists a.txt too (after A.set: letter
  // case does not count): a double click on the third row opens it.
  PostClick_UiEvents(int16_t(dialog.left + 180), int16_t(dialog.top + 264), 0);
  PostClick_UiEvents(int16_t(dialog.left + 180), int16_t(dialog.top + 275 + 1 + 18 + 9), 0);
  PostMouseDown_UiEvents(int16_t(dialog.left + 100), int16_t(dialog.top + 61 + 32 + 8), 0);
  PostMouseUp_UiEvents(int16_t(dialog.left + 100), int16_t(dialog.top + 61 + 32 + 8), 0);
  PostMouseDown_UiEvents(int16_t(dialog.left + 100), int16_t(dialog.top + 61 + 32 + 8), 0);
  PostMouseUp_UiEvents(int16_t(dialog.left + 100), int16_t(dialog.top + 61 + 32 + 8), 0);
  a = AnswerFile_UiDrawnDialogs(open);
  EXPECT_TRUE(a.chosen);
  EXPECT_EQ(a.path, folder + "/a.txt");

  // A folder choice takes the selected folder, or the one shown.
  FileChoiceRequest choose{};
  choose.kind = FileChoiceKind::chooseFolder;
  choose.folder = folder + "/";
  PostKey_UiEvents(KeyDownArrow_UiEvents, 0x1F, 0);
  PostKey_UiEvents(KeyReturn_UiEvents, 13, 0);
  a = AnswerFile_UiDrawnDialogs(choose);
  EXPECT_EQ(a.path, folder + "/sub/");
  PostKey_UiEvents(KeyReturn_UiEvents, 13, 0);
  EXPECT_EQ(AnswerFile_UiDrawnDialogs(choose).path, folder + "/");
}

TEST_F(UiDrawnDialogsTest, TheSaveDialogRefusesBadNamesAndAsksBeforeReplacing) {
  std::ofstream(folder + "/old.txt") << "x";
  FileChoiceRequest save{};
  save.kind = FileChoiceKind::saveFile;
  save.folder = folder + "/";
  save.defaultName = "Notebook.txt";
  // Each refused name leaves the dialog open, its field as typed.
  const std::string refused[] = {"a/b", "..", std::string(300, 'n')};
  for (const std::string& bad : refused) {
    SCOPED_TRACE(bad.substr(0, 10));
    PostText_UiEvents(bad + "\r");
    PostKey_UiEvents(0, 'a', CmdKey_UiEvents);
    PostText_UiEvents("fine.txt\r");
    const FileChoiceAnswer a = AnswerFile_UiDrawnDialogs(save);
    EXPECT_TRUE(a.chosen);
    EXPECT_EQ(a.path, folder + "/fine.txt");
  }
  // An existing file: No keeps the dialog open, Yes replaces.
  PostText_UiEvents("old.txt\r");
  PostKey_UiEvents(KeyReturn_UiEvents, 13, 0);  // No, the default
  PostKey_UiEvents(KeyReturn_UiEvents, 13, 0);  // Save again
  PostText_UiEvents("y");                        // nothing: Yes is pressed by its button
  const GfxRect alert = Centred_UiDrawnDialogs(420, 126);
  PostClick_UiEvents(int16_t(alert.left + 275), int16_t(alert.top + 106), 0);  // Yes
  const FileChoiceAnswer a = AnswerFile_UiDrawnDialogs(save);
  EXPECT_TRUE(a.chosen);
  EXPECT_EQ(a.path, folder + "/old.txt");
  EXPECT_EQ(Asked_UiResponder().back().question.templateID, AlertNoYes_UiDialogTables);
}

TEST_F(UiDrawnDialogsTest, TheSaveDialogOpensTheFolderSelectedInsteadOfSavingBesideIt) {
  std::filesystem::create_directories(folder + "/data");
  std::filesystem::create_directories(folder + "/pools");
  FileChoiceRequest save{};
  save.kind = FileChoiceKind::saveFile;
  save.folder = folder + "/";
  save.defaultName = "Notebook.txt";
  const GfxRect dialog = Centred_UiDrawnDialogs(490, 358);
  const auto clickRow = [&](int row) {
    Advance_SysClock(1.0);  // a single click, not the second of a double
    PostClick_UiEvents(int16_t(dialog.left + 100), int16_t(dialog.top + 61 + row * 16 + 8), 0);
  };
  struct Case {
    const char* how;
    std::function<void()> confirm;
  };
  const Case cases[] = {
      {"Return", [] { PostKey_UiEvents(KeyReturn_UiEvents, 13, 0); }},
      {"the button", [&] { PostClick_UiEvents(int16_t(dialog.left + 435), int16_t(dialog.top + 336), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // The second folder selected: confirming opens it; there the default
    // name is saved, not in the folder the dialog started in.
    clickRow(1);
    c.confirm();
    PostKey_UiEvents(KeyReturn_UiEvents, 13, 0);
    const FileChoiceAnswer a = AnswerFile_UiDrawnDialogs(save);
    EXPECT_TRUE(a.chosen);
    EXPECT_EQ(a.path, folder + "/pools/Notebook.txt");
  }
  // A name typed after a folder was selected leaves the folder: saved here.
  clickRow(0);
  PostKey_UiEvents(0, 'a', CmdKey_UiEvents);
  PostText_UiEvents("mine.txt\r");
  const FileChoiceAnswer a = AnswerFile_UiDrawnDialogs(save);
  EXPECT_EQ(a.path, folder + "/mine.txt");
}

TEST_F(UiDrawnDialogsTest, TheFileListScrollsByItsBar) {
  for (int i = 0; i < 30; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d.set", i);
    std::ofstream(folder + "/" + name) << "x";
  }
  FileChoiceRequest open{};
  open.kind = FileChoiceKind::openFile;
  open.folder = folder + "/";
  const GfxRect dialog = Centred_UiDrawnDialogs(490, 358);
  const int16_t barX = int16_t(dialog.left + 462);
  // Three clicks on the down arrow and one on the page below the thumb
  // (eleven rows show: a page moves ten); the first row shown is then f13.
  for (int i = 0; i < 3; ++i) PostClick_UiEvents(barX, int16_t(dialog.top + 234), 0);
  PostClick_UiEvents(barX, int16_t(dialog.top + 225), 0);
  PostClick_UiEvents(int16_t(dialog.left + 100), int16_t(dialog.top + 61 + 8), 0);
  PostKey_UiEvents(KeyReturn_UiEvents, 13, 0);
  const FileChoiceAnswer a = AnswerFile_UiDrawnDialogs(open);
  EXPECT_TRUE(a.chosen);
  EXPECT_EQ(a.path, folder + "/f13.set");
}

namespace {

// What the screen shows of an open OK alert, taken while another window's
// update is drawn during the question.
std::vector<uint32_t> ShownAlert(const std::string& message) {
  const UiWindowRef other = NewCWindow_UiWindows(GfxRect{700, 1200, 800, 1400}, "Notebook", true,
                                                 DocumentProc_UiWindows, InFront_UiWindows, true, nullptr);
  static std::vector<uint32_t> pixels;
  pixels.clear();
  SetUpdateProc_UiDrawnDialogs([](UiWindowRef w) {
    BeginUpdate_UiWindows(w);
    EndUpdate_UiWindows(w);
    if (Window_UiDrawnDialogs() == 0 || !pixels.empty()) return;
    GfxRect changed{}, frame{};
    Compose_UiScreen(changed);
    GetWindowStructureRect_UiWindows(Window_UiDrawnDialogs(), frame);
    const GfxPort* screen = Image_UiScreen();
    cairo_surface_flush(screen->surface);
    const unsigned char* data = cairo_image_surface_get_data(screen->surface);
    const int32_t stride = cairo_image_surface_get_stride(screen->surface);
    for (int32_t y = frame.top; y < frame.bottom; ++y)
      for (int32_t x = frame.left; x < frame.right; ++x)
        pixels.push_back(*reinterpret_cast<const uint32_t*>(data + y * stride + x * 4));
  });
  FlushEvents_UiEvents(EveryEvent_UiEvents, 0);
  PostClick_UiEvents(710, 1250, 0);
  InvalWindowRect_UiWindows(other, GfxRect{0, 0, 10, 10});
  ParamText_UiResponder(message, "", "", "");
  AskAlert_UiResponder(AlertOK_UiDialogTables, AlertIcon::note);
  DisposeWindow_UiWindows(other);
  return pixels;
}

}  // namespace

// Some questions break their lines with line feeds and indent with a tab:
// drawn, they read as the same text broken by carriage returns and indented
// by blanks, never as the font's empty boxes.
TEST_F(UiDrawnDialogsTest, LineFeedsAndTabsOfAQuestionAreDrawnAsBreaksAndBlanks) {
  const std::vector<uint32_t> withCR = ShownAlert("Apply Equation to Trace Buffer 1:\r\r    equation is empty");
  ASSERT_FALSE(withCR.empty()) << "the alert was on the screen";
  EXPECT_EQ(ShownAlert("Apply Equation to Trace Buffer 1:\n\n\tequation is empty"), withCR);
  EXPECT_EQ(ShownAlert("Apply Equation to Trace Buffer 1:\r\n\r\n\tequation is empty"), withCR);
  EXPECT_NE(ShownAlert("Apply Equation to Trace Buffer 1: equation is empty"), withCR);
  EXPECT_EQ(Asked_UiResponder().back().message, "Apply Equation to Trace Buffer 1: equation is empty");
}
