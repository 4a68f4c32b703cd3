/*
 * Tests how the Edit menu's Copy and Paste reach their handlers and what a dialog copy produces.
 * Windows install their procedures through SetCopyPasteProcs_CopyToClipboard, and a line editor in
 * edit mode keeps the menu items to itself. With a dialog in front, Copy puts a picture of the
 * dialog on the clipboard; with Shift held it writes a PICT file. The default file name comes from
 * the open data file or from the folder chosen last. Dialog cases post events and then run the
 * dialog loop until it is idle, and the counters below are reset in SetUp.
 */
#include "app/CopyToClipboard.h"

#include <filesystem>
#include <string>

#include "app/tests/MenuWorld.h"
#include "appenv/ModMenus.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "platform/ui/UiClipboard.h"
#include "storage/StimBase.h"
#include "terminal/EditMenus.h"
#include "terminal/LineEditor.h"

using namespace world;

namespace {

namespace fs = std::filesystem;

// Counters that show which procedure a menu choice reached; tests compare them after each choice.
int copies = 0;
int pastes = 0;
int otherCopies = 0;
void CountCopy() { ++copies; }
void CountPaste() { ++pastes; }
void CountOtherCopy() { ++otherCopies; }
// A window's own copy procedure.
void WindowCopy() {
  // When OptionCopyDialog_CopyToClipboard returns true, the dialog has been copied in place of the
  // window content, so the window's own copy is not counted.
  if (OptionCopyDialog_CopyToClipboard()) return;
  ++copies;
}

bool Enabled(int16_t item) { return GetItemEnabled_ModMenus(EditMenu_ModMenus, item); }

// Chooses an Edit item as a person does, through the menu table.
void Choose(int16_t item) { ASSERT_TRUE(ExecuteMenuProc_ModMenus(EditMenu_ModMenus, item)); }

// The main loop until nothing is left to read.
int idlePasses = 0;
bool stopLoop = false;
// Counts consecutive passes that read no key code; any nonzero code starts the count again. After
// six quiet passes it sets stopLoop, which Execute_ModDialogLoop watches to end.
void StopWhenIdle(TerminalRecord*, DialogRecord*, uint8_t& code, char&, uint8_t&, bool) {
  idlePasses = code == 0 ? idlePasses + 1 : 0;
  if (idlePasses >= 6) stopLoop = true;
}
void RunLoop(DialogRecord* dialog) {
  // Both are reset so that a stop flag left by an earlier run cannot end this loop at once.
  idlePasses = 0;
  stopLoop = false;
  Execute_ModDialogLoop(dialog->terminal, dialog, StopWhenIdle, stopLoop);
}

// An Edit item chosen in the dialog's window as a person does, with a
// modifier key held (0 none).
void ChooseIn(DialogRecord* dialog, int16_t item, uint8_t key = 0, uint16_t modifier = 0) {
  // The key-down is posted ahead of the menu choice, so the modifier is already held when the
  // choice is handled.
  if (key != 0) {
    ASSERT_TRUE(PostKeyDown_UiEvents(key, 0, modifier));
  }
  ASSERT_TRUE(PostMenuChoice_UiEvents(EditMenu_ModMenus, item));
  RunLoop(dialog);
}

// A modifier key held from now on.
void Hold(DialogRecord* dialog, uint8_t key, uint16_t modifier) {
  ASSERT_TRUE(PostKeyDown_UiEvents(key, 0, modifier));
  RunLoop(dialog);
}

class CopyToClipboardTest : public MenuWorld {
 protected:
  void SetUp() override {
    MenuWorld::SetUp();
    InitModule_LineEditor();
    CreateMenu_TermWindow();
    InitModule_StimBase();
    InitModule_CopyToClipboard();
    // The clipboard starts empty, so scrap checks only see copies made in this test.
    ZeroScrap_UiClipboard();
    copies = pastes = otherCopies = 0;
    // The folder must exist so the Shift test can save its PICT file there.
    fs::create_directories(folder / "Pictures");
  }

  // A data file set taken as open at that path.
  void OpenDataFile(const std::string& path, const std::string& name) {
    // Only sets the fields the default name reads; no file is opened.
    TreeHandle& trees = State_StimBase.Trees;
    trees.DataFile.open = true;
    Assign_Strings(trees.FilePath, Ref(path));
    Assign_Strings(trees.FileName, Ref(name));
  }

  static DialogRecord* Scope() { return Open<0>("Scope", "Scope"); }

  static std::string DefaultName() {
    char name[256];
    DefaultName_CopyToClipboard(name);
    return name;
  }
};

TEST_F(CopyToClipboardTest, WindowsInstallTheirCopyAndPaste) {
  SetCopyPasteProcs_CopyToClipboard(true, CountCopy, true, CountPaste);
  // Walks every Edit item: only Copy and Paste may be enabled, and the failing item's number is
  // printed.
  for (int16_t item = 1; item <= CountItems_ModMenus(EditMenu_ModMenus); ++item) {
    EXPECT_EQ(Enabled(item), item == CopyItem_EditMenus || item == PasteItem_EditMenus) << item;
  }
  Choose(CopyItem_EditMenus);
  Choose(PasteItem_EditMenus);
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(pastes, 1);

  SetCopyPasteProcs_CopyToClipboard(true, CountOtherCopy, false, CountPaste);
  EXPECT_TRUE(Enabled(CopyItem_EditMenus));
  EXPECT_FALSE(Enabled(PasteItem_EditMenus));

  // A window that allows neither leaves the Edit menu as the previous one set it.
  SetCopyPasteProcs_CopyToClipboard(false, CountCopy, false, CountPaste);
  // Copy keeps the previous window's procedure: it reaches CountOtherCopy and leaves copies
  // unchanged.
  EXPECT_TRUE(Enabled(CopyItem_EditMenus));
  EXPECT_FALSE(Enabled(PasteItem_EditMenus));
  Choose(CopyItem_EditMenus);
  EXPECT_EQ(otherCopies, 1);
  EXPECT_EQ(copies, 1);
}

TEST_F(CopyToClipboardTest, TextFieldBeingEditedKeepsItsOwnCopyAndPaste) {
  SetCopyPasteProcs_CopyToClipboard(true, CountCopy, true, CountPaste);
  // While a text field is being edited the choices do not reach the window's procedures, so both
  // counters stay 0.
  Editting_LineEditor = true;
  Choose(CopyItem_EditMenus);
  Choose(PasteItem_EditMenus);
  EXPECT_EQ(copies, 0);
  EXPECT_EQ(pastes, 0);
  Editting_LineEditor = false;
  Choose(CopyItem_EditMenus);
  EXPECT_EQ(copies, 1);
}

TEST_F(CopyToClipboardTest, DefaultNameComesFromTheDataFile) {
  struct Case {
    bool open;
    const char* path;
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {false, "", "", "NoName"},
      {true, "/data/Cells/Exp1.dat", "Exp1", "/data/Cells/Exp1"},
      {true, "/data/Cells/Exp1.dat", "Exp1.dat", "/data/Cells/Exp1"},
      // A hidden folder lends nothing of its path.
      {true, "/data/Private$/Exp1.dat", "Exp1", "Exp1"},
  };
  for (const Case& c : cases) {
    // Modules are reset for each case, so an open file or a remembered folder does not carry over
    // to the next case.
    InitModule_StimBase();
    InitModule_CopyToClipboard();
    if (c.open) OpenDataFile(c.path, c.name);
    EXPECT_EQ(DefaultName(), c.expected) << c.path;
  }
}

TEST_F(CopyToClipboardTest, CopyTakesAPictureOfTheWholeDialog) {
  // Even with the window procedures removed, Copy stays enabled, because the dialog itself can be
  // copied.
  DisableEditMenu_CopyToClipboard();
  EXPECT_TRUE(Enabled(CopyItem_EditMenus));
  EXPECT_FALSE(Enabled(PasteItem_EditMenus));
  DialogRecord* d = Scope();
  // The scrap count changes whenever the clipboard is written, so comparing it shows that a copy
  // happened.
  const int32_t before = ScrapCount_UiClipboard();
  ChooseIn(d, CopyItem_EditMenus);
  GfxPicture picture;
  ASSERT_TRUE(GetPicture_UiClipboard(picture));
  EXPECT_NE(ScrapCount_UiClipboard(), before);
  EXPECT_GT(picture.data.size(), 10u);
  EXPECT_TRUE(Asked_UiResponder().empty());
}

TEST_F(CopyToClipboardTest, OptionKeyCopiesTheDialogInsteadOfTheWindowContent) {
  DialogRecord* d = Scope();
  SetCopyPasteProcs_CopyToClipboard(true, WindowCopy, false, NoProc_ModDialogUt);
  ChooseIn(d, CopyItem_EditMenus);
  EXPECT_EQ(copies, 1);
  // A negative result means no picture data is on the clipboard; after the Option copy it is
  // positive.
  EXPECT_LT(GetScrap_UiClipboard(nullptr, PictType_UiClipboard), 0);
  ChooseIn(d, CopyItem_EditMenus, KeyOption_UiEvents, OptionKey_UiEvents);
  EXPECT_EQ(copies, 1);
  EXPECT_GT(GetScrap_UiClipboard(nullptr, PictType_UiClipboard), 0);
}

TEST_F(CopyToClipboardTest, NoDialogBeingProcessedCopiesNothing) {
  DisableEditMenu_CopyToClipboard();
  // The root dialog stands for no dialog being processed, so Copy leaves the clipboard without a
  // picture.
  DialogPtr_ModDialog = &RootDialog_ModDialogTools;
  Choose(CopyItem_EditMenus);
  EXPECT_LT(GetScrap_UiClipboard(nullptr, PictType_UiClipboard), 0);
}

TEST_F(CopyToClipboardTest, ShiftWritesAPictFileAndRemembersItsFolder) {
  const fs::path data = folder / "Cells";
  fs::create_directories(data);
  OpenDataFile((data / "Exp1.dat").string(), "Exp1");
  DisableEditMenu_CopyToClipboard();
  DialogRecord* d = Scope();

  const fs::path chosen = folder / "Pictures" / "Scope.Pict";
  // Queues the path that answers the next file-choice question.
  PushPath_UiResponder(chosen.string());
  ChooseIn(d, CopyItem_EditMenus, KeyShift_UiEvents, ShiftKey_UiEvents);
  ASSERT_EQ(Asked_UiResponder().size(), 1u) << Asked_UiResponder().back().message;
  const FileChoiceRequest& asked = Asked_UiResponder()[0].question.file;
  // The default name is "Dialog_", the window title and ".Pict", and the folder is the data file's
  // folder with a trailing slash.
  EXPECT_EQ(asked.defaultName, "Dialog_Scope Window.Pict");
  EXPECT_EQ(asked.folder, data.string() + "/");
  // A PICT file: the 512-byte header, then the picture.
  ASSERT_TRUE(fs::exists(chosen));
  EXPECT_GT(fs::file_size(chosen), 512u + 10u);
  // After the file is written, asynchronous updates are allowed again and the window draws to the
  // screen once more.
  EXPECT_TRUE(AllowAsyncUpdates_ModDialogLoop);
  EXPECT_EQ(GetOutputDevice_Graphics(d->window), Screen_Graphics);

  // The next default name starts in the folder chosen last.
  EXPECT_EQ(DefaultName(), (folder / "Pictures" / "Exp1").string());
}

TEST_F(CopyToClipboardTest, CancelledFileChoiceCopiesNothing) {
  DialogRecord* d = Scope();
  // Shift is posted and processed first, so the direct SetOutput call below sees it held.
  Hold(d, KeyShift_UiEvents, ShiftKey_UiEvents);
  AllowAsyncUpdates_ModDialogLoop = true;
  PushCancel_UiResponder();
  char name[256];
  DefaultName_CopyToClipboard(name);
  bool saved = false;
  // A cancelled choice returns false, but the name still gains ".Pict", and no folder is
  // remembered for the next default name.
  EXPECT_FALSE(SetOutput_CopyToClipboard(d->window, saved, name));
  EXPECT_STREQ(name, "NoName.Pict");
  EXPECT_TRUE(AllowAsyncUpdates_ModDialogLoop);
  EXPECT_EQ(GetOutputDevice_Graphics(d->window), Screen_Graphics);
  EXPECT_EQ(DefaultName(), "NoName");
}

}  // namespace
