#include "terminal/TermWindow.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "EditWindowFixture.h"
#include "appenv/ModMenus.h"
#include "appenv/Shell.h"
#include "platform/ui/UiResponder.h"
#include "runtime/BufferText.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/tests/KeepFolders.h"
#include "terminal/ANSITerm.h"
#include "terminal/EditMenus.h"
#include "terminal/EditState.h"
#include "terminal/EditUtility.h"
#include "terminal/Editor.h"
#include "terminal/ScrollBars.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

struct TermWindowTest : TerminalFixture {
  KeepFolders folders;  // the cases make their own folder the current one
  fs::path folder;

  void SetUp() override {
    TerminalFixture::SetUp();
    ResetMenus();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    LineEndMode_IOBase = 2;
    folder = fs::temp_directory_path() / ("termwindow-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    ASSERT_EQ(SetDirectory_IOBase(Ref(folder.string() + "/")), 0);
    StartEditor();
    CreateAndAppend_EditMenus();
    ASSERT_NE(Enter_Buffer("/Shell", BufferOrganization::directory), nullptr);
    List_Shell = Enter_Buffer("/Shell/List", BufferOrganization::text);
    ASSERT_NE(List_Shell, nullptr);
    InitModule_TermWindow();
    ClearingEnabled_TermWindow = false;
    WindowParameters params = {300, 600, 600, 1000, Courier_Graphics, 12};
    Install_TermWindow(params, true);
    ASSERT_NE(Terminal_TermWindow, nullptr);
    InstallMenu_TermWindow(false, true);
    ASSERT_NE(Menu_TermWindow, 0);
    Pump();
  }
  void TearDown() override {
    CloseBufferWindow_EditUtility(List_Shell);
    Shutdown_TermWindow();
    Reset_UiResponder();
    EchoToStdout_TermIO = true;
    fs::remove_all(folder);
    TerminalFixture::TearDown();
  }

  // Every event of the notebook's window (and every key) goes to the
  // notebook, as the program's loop hands them on; menu choices run while
  // they are read.
  void Pump() {
    PumpEvents(Terminal_TermWindow, [](EventKeyCode code, char character, uint8_t modifiers) {
      // Events of other windows are theirs.
      const UiWindowRef window = ActiveWindow_ANSITerm();
      if (window == 0 || window == Terminal_TermWindow->macWindow) ProcessEvent_TermWindow(code, character, modifiers);
    });
  }
  void Choose(int16_t menu, int16_t item) {
    ASSERT_TRUE(PostMenuChoice_UiEvents(menu, item));
    Pump();
  }
  void Activate() {
    PostActivate_UiEvents(Terminal_TermWindow->macWindow, true);
    Pump();
  }
  void TypeText(const char* text) {
    for (const char* p = text; *p != 0; ++p) ASSERT_TRUE(PostKeyDown_UiEvents(0, *p, 0));
    Pump();
  }

  static void SetNotebook(const Lines& lines) {
    Remove_BufferText(List_Shell, 1, RecordCount_BufferText(List_Shell));
    for (const std::string& l : lines) Append_BufferText(List_Shell, Ref(l));
  }
  static Lines Notebook() { return LinesOf(List_Shell); }
  static std::string ItemText(int16_t item) {
    char text[NameLength_ModMenus];
    GetItemText_ModMenus(Menu_TermWindow, item, text);
    return text;
  }
  static std::string LastQuestion() {
    return Asked_UiResponder().empty() ? "" : Asked_UiResponder().back().message;
  }
  static std::string Today() {
    char date[32];
    ToAltDate_RealTime(GetTime_RealTime(), date, false, false);
    return date;
  }
  std::string FileText(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::path WriteFile(const std::string& name, const std::string& text) const {
    std::ofstream(folder / name, std::ios::binary) << text;
    return folder / name;
  }

  // Cells of the notebook's row that carry ink.
  static int32_t InkInRow(int32_t row) {
    const TerminalRecord* t = Terminal_TermWindow;
    GfxPort* const saved = GetPort_Gfx();
    SetPortWindowPort_UiWindows(t->macWindow);
    int32_t ink = 0;
    for (int32_t h = t->textLeft; h < t->textLeft + 10 * t->charWidth; ++h) {
      for (int32_t v = 0; v < t->lineHeight; ++v) {
        RGBColor c;
        GetCPixel_Gfx(int16_t(h), int16_t(t->textTop + row * t->lineHeight + v), c);
        ink += c.red < 0x8000 ? 1 : 0;
      }
    }
    SetPort_Gfx(saved);
    return ink;
  }
  // The ink of the notebook's text area, cell row by cell row.
  static std::vector<std::vector<bool>> TextInk() {
    const TerminalRecord* t = Terminal_TermWindow;
    GfxPort* const saved = GetPort_Gfx();
    SetPortWindowPort_UiWindows(t->macWindow);
    std::vector<std::vector<bool>> rows;
    for (int32_t row = 0; row < t->rows; ++row) {
      std::vector<bool> ink;
      for (int32_t v = 0; v < t->lineHeight; ++v) {
        for (int32_t h = t->textLeft; h < t->textRight; ++h) {
          RGBColor c;
          GetCPixel_Gfx(int16_t(h), int16_t(t->textTop + row * t->lineHeight + v), c);
          ink.push_back(c.red < 0x8000);
        }
      }
      rows.push_back(ink);
    }
    SetPort_Gfx(saved);
    return rows;
  }
};

TEST_F(TermWindowTest, InstallMakesTheNotebookWindowOnListWithItsMenu) {
  EXPECT_TRUE(BufferWindowIsOpen_EditUtility(List_Shell));
  EXPECT_EQ(ListConsole_EditState, Terminal_TermWindow);
  EXPECT_EQ(EditBuffer_EditState, List_Shell);
  EXPECT_EQ(GetMaxLength_TermWindow(), 20000);
  EXPECT_TRUE(ReportFrontClick_ANSITerm);
  EXPECT_EQ(std::string(ListTitle_Shell), "Notebook_" + Today());
  const Lines texts = {"Save", "Save As...", "Merge...", "Print...", "-", "Clear when Saved", "Clear",
                       "Set Length... (20000)", "Line Numbers", "-", "Font Size...", "File Format", "-",
                       "Zoom In", "Zoom Out"};
  Lines shown;
  for (int16_t item = 1; item <= CountItems_ModMenus(Menu_TermWindow); ++item) shown.push_back(ItemText(item));
  EXPECT_EQ(shown, texts);
  EXPECT_EQ(iFormat_TermWindow, 12);
  EXPECT_EQ(iZoomIn_TermWindow, 14);
  EXPECT_EQ(iOpen_TermWindow, 0);
  // A second install once the menu is built changes nothing.
  GraphicsWindow* const first = Window_TermWindow;
  WindowParameters params = {100, 100, 200, 200, Courier_Graphics, 12};
  Install_TermWindow(params, false);
  EXPECT_EQ(Window_TermWindow, first);
  EXPECT_TRUE(Visible_TermWindow);
  // The configuration reads the window through its hook.
  WDescr descriptor{};
  ASSERT_TRUE(Hook_GetWindowParameters_TermWindow(descriptor));
  EXPECT_EQ(descriptor.size, 12);
}

TEST_F(TermWindowTest, WrittenLinesShowAtTheBottomRow) {
  const int32_t last = Terminal_TermWindow->rows - 1;
  EXPECT_EQ(InkInRow(last), 0);
  WriteLine_TermIO("first line");
  EXPECT_GT(InkInRow(last), 0);
  EXPECT_EQ(InkInRow(last - 1), 0);
  WriteLine_TermIO("second");
  EXPECT_GT(InkInRow(last), 0);
  EXPECT_GT(InkInRow(last - 1), 0);
  EXPECT_EQ(Notebook(), (Lines{"first line", "second"}));
}

// The program's longer messages fit the notebook at its default size: in
// each program kind, the frame and font a first start gives the notebook
// hold a line of MessageWidth_TermIO characters, and a long message written
// there leaves the right edge of the text free, where it was cut before.
TEST_F(TermWindowTest, ALongMessageFitsTheNotebookAtItsDefaultSize) {
  struct Case {
    uint8_t kind;
    bool amplOnly;
  };
  const Case cases[] = {{KindPatchClamp_StimBase, false}, {KindAnalysis_StimBase, false},
                        {KindPotentiostat_StimBase, true}, {KindPotentiostat_StimBase, false},
                        {KindChart_StimBase, false}};
  const uint8_t kind = ProgramKind_StimBase;
  const bool amplOnly = AmplOnly_StimBase;
  const ConfigurationRecord settings = Settings_Setup;
  const std::string message =
      " # It is the external solution of probe 1: choose another in the \"I/O Control\" window (\"External "
      "Solution\", shown with \"Show Solutions\" in the Configuration) or add solution 7 to the Solution Base. # ";
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind) * 10 + c.amplOnly);
    ProgramKind_StimBase = c.kind;
    AmplOnly_StimBase = c.amplOnly;
    InitFonts_SetupProcs();
    InitWindowsPos_SetupProcs();
    const WDescr& w = Settings_Setup.NotebookWDescr;
    WindowParameters params{w.top, w.left, w.bottom, w.right, w.font, w.size};
    SetWindowParameters_ModWindow(Window_TermWindow, params);
    SetSize_ANSITerm(Terminal_TermWindow);
    EXPECT_GE(Terminal_TermWindow->columns, MessageWidth_TermIO);
    WriteAlertMessage_TermIO(Ref(message));
    Update_TermWindow();
    const std::vector<std::vector<bool>> ink = TextInk();
    const TerminalRecord* t = Terminal_TermWindow;
    const int32_t width = t->textRight - t->textLeft;
    // The message shows, and no row has ink past the message width, up to
    // the window's edge, where the message was cut before.
    int32_t text = 0;
    for (int32_t row = 0; row < t->rows; ++row) {
      bool beyond = false;
      for (int32_t v = 0; v < t->lineHeight; ++v) {
        for (int32_t h = 0; h < width; ++h) {
          const bool on = ink[size_t(row)][size_t(v * width + h)];
          text += on ? 1 : 0;
          beyond = beyond || (on && h >= MessageWidth_TermIO * t->charWidth);
        }
      }
      EXPECT_FALSE(beyond) << "row " << row;
    }
    EXPECT_GT(text, 0);
  }
  ProgramKind_StimBase = kind;
  AmplOnly_StimBase = amplOnly;
  Settings_Setup = settings;
}

TEST_F(TermWindowTest, ActivationAfterLinesWrittenInTheBackgroundShowsEachLineOnce) {
  const int32_t rows = Terminal_TermWindow->rows;
  for (int i = 1; i <= rows + 3; ++i) WriteLine_TermIO(Ref("line " + std::to_string(i)));
  Activate();
  PostActivate_UiEvents(Terminal_TermWindow->macWindow, false);
  Pump();
  // Written while another window is in front, as the data file's opening
  // writes it: a line, then one in parts.
  WriteLine_TermIO("New file opened read-write: ");
  WriteString_TermIO("  \"");
  WriteString_TermIO("/data/Username_001.dat");
  WriteString_TermIO("\". ");
  WriteLn_TermIO();
  Activate();
  // Compared without the text cursor, which blinks.
  PostActivate_UiEvents(Terminal_TermWindow->macWindow, false);
  Pump();
  const auto shown = TextInk();
  // What the window shows is what it draws from the text anew.
  InvalWindowRect_UiWindows(Terminal_TermWindow->macWindow, GfxRect{0, 0, 2000, 2000});
  Pump();
  const auto redrawn = TextInk();
  EXPECT_TRUE(shown == redrawn);
  // The line pair stands once on the screen.
  const auto pair = std::vector<std::vector<bool>>(redrawn.end() - 3, redrawn.end() - 1);
  int32_t found = 0;
  for (size_t r = 0; r + 1 < shown.size(); ++r) found += shown[r] == pair[0] && shown[r + 1] == pair[1] ? 1 : 0;
  EXPECT_EQ(found, 1);
}

TEST_F(TermWindowTest, ActivationMovesToTheEndAndTypedTextLandsInTheNotebook) {
  WriteLine_TermIO("message");
  WriteLn_TermIO();
  Activate();
  EXPECT_TRUE(InPollLoop_TermWindow);
  EXPECT_TRUE(Terminal_TermWindow->cursorVisible);
  EXPECT_EQ(CursorLine_EditState, 2);
  EXPECT_EQ(CursorColumn_EditState, 1);
  TypeText("note");
  EXPECT_EQ(Notebook(), (Lines{"message", "note"}));
  // F6 is the program's, not the notebook's.
  ASSERT_TRUE(PostKeyDown_UiEvents(KeyF6_UiEvents, 0, 0));
  Pump();
  EXPECT_EQ(Notebook(), (Lines{"message", "note"}));
  // A message written meanwhile is there before the next key is handled.
  WriteLine_TermIO("later");
  TypeText("!");
  EXPECT_EQ(Notebook(), (Lines{"message", "note!", "later"}));
  PostActivate_UiEvents(Terminal_TermWindow->macWindow, false);
  Pump();
  EXPECT_FALSE(InPollLoop_TermWindow);
  EXPECT_FALSE(Terminal_TermWindow->cursorVisible);
}

TEST_F(TermWindowTest, TheCloseBoxHidesAndShowNotebookBringsItBack) {
  ASSERT_TRUE(PostWindowEvent_UiEvents(CloseRequest_UiEvents, Terminal_TermWindow->macWindow));
  Pump();
  EXPECT_FALSE(Visible_TermWindow);
  EXPECT_FALSE(IsWindowVisible_UiWindows(Terminal_TermWindow->macWindow));
  WriteLine_TermIO("while hidden");
  EXPECT_EQ(Notebook(), (Lines{"while hidden"}));
  DoOpen_TermWindow();
  EXPECT_TRUE(Visible_TermWindow);
  EXPECT_TRUE(IsInFront_TermWindow());
  EXPECT_TRUE(InPollLoop_TermWindow);
  EXPECT_GT(InkInRow(0), 0);
}

// The saved notebook is UTF-8 for whoever reads it (micro, Ohm, degree);
// the program reads it back as it holds it.
TEST_F(TermWindowTest, SaveWritesTheDatedNameInTheChosenLineEndsAndReadsBackEqual) {
  const Lines text = {"Series 1", "", "Vmon -70.0 mV \xB5", "RS: 9.996M\xBD  Phase: 12.5\xA1"};
  SetNotebook(text);
  Choose(FormatMenu_TermWindow, 3);  // "Windows format (CR + LF)"
  EXPECT_EQ(LineEndMode_IOBase, 1);
  EXPECT_TRUE(GetItemChecked_ModMenus(FormatMenu_TermWindow, 3));
  EXPECT_FALSE(GetItemChecked_ModMenus(FormatMenu_TermWindow, 2));
  Choose(Menu_TermWindow, iSave_TermWindow);
  const std::string name = "Notebook_" + Today() + ".txt";
  EXPECT_EQ(std::string(FileName_TermWindow), name);
  EXPECT_EQ(FileText(folder / name),
            "Series 1\r\n\r\nVmon -70.0 mV \xC2\xB5\r\nRS: 9.996M\xCE\xA9  Phase: 12.5\xC2\xB0\r\n");
  // Saving again reuses the name, now with the line end chosen then.
  Choose(FormatMenu_TermWindow, 1);  // "MacOS_9 format (CR only)"
  EXPECT_TRUE(SaveNotebook_TermWindow());
  EXPECT_EQ(FileText(folder / name), "Series 1\r\rVmon -70.0 mV \xC2\xB5\rRS: 9.996M\xCE\xA9  Phase: 12.5\xC2\xB0\r");
  // The saved text reads back as it was.
  SetNotebook({"other"});
  ASSERT_TRUE(Revert_TermWindow(Ref(name), false));
  Lines back = {""};
  back.insert(back.end(), text.begin(), text.end());
  EXPECT_EQ(Notebook(), back);
  EXPECT_TRUE(Asked_UiResponder().empty());
  // A notebook saved in Mac OS Roman by an earlier version reads as its bytes stand.
  WriteFile("earlier.txt", "Vmon -70.0 mV \xB5\nRS: 9.996M\xBD\n");
  ASSERT_TRUE(Revert_TermWindow(Ref((folder / "earlier.txt").string()), false));
  EXPECT_EQ(Notebook(), (Lines{"", "Vmon -70.0 mV \xB5", "RS: 9.996M\xBD"}));
}

// A line break inside a message (the file alerts' CR before "File:") is a
// new line of the notebook: shown on a row of its own, and saved with the
// line end of the notebook's format like every other line.
TEST_F(TermWindowTest, ALineBreakInAMessageIsANewLineShownAndSaved) {
  SetNotebook({});
  WriteAlertLine_TermIO("The set is not merged: it is damaged.\rFile: \"X.dat\"");
  const int32_t last = Terminal_TermWindow->rows - 1;
  EXPECT_GT(InkInRow(last), 0);
  EXPECT_GT(InkInRow(last - 1), 0);
  EXPECT_EQ(Notebook(), (Lines{"The set is not merged: it is damaged.", "File: \"X.dat\""}));
  ASSERT_TRUE(SaveNotebook_TermWindow());
  EXPECT_EQ(FileText(folder / FileName_TermWindow), "The set is not merged: it is damaged.\nFile: \"X.dat\"\n");
}

TEST_F(TermWindowTest, SaveAsTakesTheChosenNameAndAddsTxtOnlyWithoutExtension) {
  SetNotebook({"a"});
  struct Case {
    std::string chosen;
    std::string written;
  };
  const Case cases[] = {{"notes", "notes.txt"}, {"notes.log", "notes.log"}, {"v1.2/notes", "v1.2/notes.txt"}};
  fs::create_directories(folder / "v1.2");
  for (const Case& c : cases) {
    PushPath_UiResponder((folder / c.chosen).string());
    EXPECT_TRUE(SaveNotebookAs_TermWindow()) << c.chosen;
    EXPECT_EQ(std::string(FileName_TermWindow), (folder / c.written).string());
    EXPECT_EQ(FileText(folder / c.written), "a\n") << c.chosen;
  }
  const std::string before = FileName_TermWindow;
  PushCancel_UiResponder();
  EXPECT_FALSE(SaveNotebookAs_TermWindow());
  EXPECT_EQ(std::string(FileName_TermWindow), before);
}

TEST_F(TermWindowTest, ClearWhenSavedClearsOnlyAfterASuccessfulSave) {
  SetNotebook({"keep me", "and me"});
  Choose(Menu_TermWindow, iClearEnable_TermWindow);
  EXPECT_TRUE(ClearingEnabled_TermWindow);
  EXPECT_TRUE(GetItemChecked_ModMenus(Menu_TermWindow, iClearEnable_TermWindow));
  Assign_Strings(FileName_TermWindow, Ref((folder / "missing" / "notes.txt").string()));
  EXPECT_FALSE(SaveNotebook_TermWindow());
  EXPECT_EQ(LastQuestion().rfind("Saving Failed:", 0), 0u) << LastQuestion();
  EXPECT_EQ(Notebook(), (Lines{"keep me", "and me"}));
  Assign_Strings(FileName_TermWindow, "notes.txt");
  EXPECT_TRUE(SaveNotebook_TermWindow());
  EXPECT_EQ(FileText(folder / "notes.txt"), "keep me\nand me\n");
  const Lines cleared = Notebook();
  ASSERT_EQ(cleared.size(), 2u);
  EXPECT_EQ(cleared[0].rfind(Today() + " ", 0), 0u) << cleared[0];
  EXPECT_EQ(cleared[0].size(), 20u);  // dd-Mon-yyyy hh:mm:ss
  EXPECT_EQ(cleared[1], "");
}

TEST_F(TermWindowTest, SetLengthKeepsTheMaximumWithinItsLimits) {
  struct Case {
    const char* answer;
    int32_t maximum;
  };
  const Case cases[] = {{"50", 100}, {"250000", 100000}, {"100000", 100000}, {"150", 150}};
  for (const Case& c : cases) {
    PushText_UiResponder(c.answer);
    Choose(Menu_TermWindow, iLength_TermWindow);
    EXPECT_EQ(GetMaxLength_TermWindow(), c.maximum) << c.answer;
    EXPECT_EQ(ItemText(iLength_TermWindow), "Set Length... (" + std::to_string(c.maximum) + ")");
  }
  EXPECT_NE(LastQuestion().find("Maximal Lines in Notebook:"), std::string::npos) << LastQuestion();
  // Written far past the maximum, the notebook keeps its last lines.
  for (int i = 1; i <= 400; ++i) WriteLine_TermIO(Ref("line " + std::to_string(i)));
  EXPECT_EQ(GetLength_TermWindow(), 150);
  EXPECT_EQ(Notebook().back(), "line 400");
  EXPECT_EQ(Notebook().front(), "line 251");
}

TEST_F(TermWindowTest, MergeAppendsTheFileAfterANamedLineAndAFailedMergeChangesNothing) {
  Lines ten;
  for (int i = 1; i <= 10; ++i) ten.push_back("n" + std::to_string(i));
  SetNotebook(ten);
  const fs::path file = WriteFile("three.txt", "x\r\ny\rz\n");
  PushPath_UiResponder(file.string());
  Choose(Menu_TermWindow, iMerge_TermWindow);
  Lines expected = ten;
  for (const std::string& l : {std::string(), "Merged file: " + file.string(), std::string("x"), std::string("y"),
                               std::string("z")}) {
    expected.push_back(l);
  }
  EXPECT_EQ(Notebook(), expected);
  ASSERT_FALSE(Asked_UiResponder().empty());
  EXPECT_EQ(Asked_UiResponder().back().question.file.prompt, "Merge to Notebook:");
  // A file that cannot be read changes nothing and says nothing: the caller reports.
  const size_t asked = Asked_UiResponder().size();
  EXPECT_FALSE(Revert_TermWindow(Ref((folder / "gone.txt").string()), true));
  EXPECT_FALSE(Revert_TermWindow(Ref((folder / "gone.txt").string()), false));
  EXPECT_EQ(Notebook(), expected);
  EXPECT_EQ(Asked_UiResponder().size(), asked);
}

TEST_F(TermWindowTest, TheNotebookInsideADataFileLoadsBackAndAFailedLoadKeepsIt) {
  SetNotebook({"one", "two"});
  ByteFile file{};
  ASSERT_TRUE(Open_IOBytes("data.dat", nullptr, ModeRead_IOBase | ModeWrite_IOBase | ModeCreate_IOBase, file));
  int32_t header = 3;
  ASSERT_TRUE(Write_IOBytes(file, header, "HDR"));
  int32_t count = 0;
  ASSERT_TRUE(AppendNotebook_TermWindow(file, 3, count));
  EXPECT_EQ(count, 8);
  ASSERT_TRUE(StoreRange_TermWindow(file, 2, 5));  // lines past the end are not there to write
  SetNotebook({"current"});
  WriteString_TermIO("pending");
  // Nothing to load, a read past the end: the notebook stays as it is.
  EXPECT_FALSE(LoadNotebook_TermWindow(file, 3, 0));
  EXPECT_TRUE(Asked_UiResponder().empty());
  EXPECT_EQ(Notebook(), (Lines{"current", "pending"}));
  EXPECT_FALSE(LoadNotebook_TermWindow(file, 3, 400));
  EXPECT_EQ(LastQuestion().rfind("Loading notebook failed:", 0), 0u) << LastQuestion();
  EXPECT_EQ(Notebook(), (Lines{"current", "pending"}));
  EXPECT_TRUE(LoadNotebook_TermWindow(file, 3, count));
  EXPECT_EQ(Notebook(), (Lines{"", "one", "two"}));
  ASSERT_TRUE(Close_IOBytes(file));
  EXPECT_EQ(FileText(folder / "data.dat"), "HDRone\ntwo\ntwo\n");
}

TEST_F(TermWindowTest, FontSizeStaysWithinTheFontPickersSizes) {
  struct Case {
    const char* answer;
    int16_t size;
  };
  const Case cases[] = {{"200", 48}, {"0", 1}, {"14", 14}};
  for (const Case& c : cases) {
    PushText_UiResponder(c.answer);
    Choose(Menu_TermWindow, iFont_TermWindow);
    WindowParameters params{};
    GetWindowParameters_TermWindow(params);
    EXPECT_EQ(params.size, c.size) << c.answer;
  }
}

TEST_F(TermWindowTest, SetWindowPosMovesTheShownNotebookWindow) {
  WindowParameters before{};
  GetWindowParameters_TermWindow(before);
  SetWindowPos_TermWindow(100, 50, 0, 0);  // moved, its size kept
  WindowParameters params{};
  GetWindowParameters_TermWindow(params);
  EXPECT_EQ(params.top, 100);
  EXPECT_EQ(params.left, 50);
  EXPECT_EQ(params.bottom - params.top, before.bottom - before.top);
  EXPECT_EQ(params.right - params.left, before.right - before.left);
  SetWindowPos_TermWindow(0, -5, 200, 300);  // sized, its place kept
  GetWindowParameters_TermWindow(params);
  EXPECT_EQ(params.top, 100);
  EXPECT_EQ(params.left, 50);
  EXPECT_EQ(params.bottom, 300);
  EXPECT_EQ(params.right, 350);
}

TEST_F(TermWindowTest, LineNumbersAndClearAndLastLineReplacement) {
  Choose(Menu_TermWindow, iLineNumbers_TermWindow);
  EXPECT_TRUE(ShowLineNumbers_EditState);
  EXPECT_TRUE(GetItemChecked_ModMenus(Menu_TermWindow, iLineNumbers_TermWindow));
  EXPECT_FALSE(MessageActive_EditState);
  Choose(Menu_TermWindow, iLineNumbers_TermWindow);
  EXPECT_FALSE(ShowLineNumbers_EditState);

  WriteLine_TermIO("sweep 1");
  ReplaceLastLine_TermWindow("sweep 2");
  EXPECT_EQ(Notebook(), (Lines{"sweep 2"}));
  Choose(Menu_TermWindow, iClear_TermWindow);
  const Lines cleared = Notebook();
  ASSERT_EQ(cleared.size(), 2u);
  EXPECT_EQ(cleared[0].substr(0, 11), Today());
  EXPECT_EQ(cleared[1], "");
}

}  // namespace


// Lines written while other windows are in front scroll in at the notebook's
// bottom row. However the notebook was left, what it shows then is what it
// draws from the text anew, scrolled to its end: no gap above the new lines
// and no row twice, also after part of it was drawn for an update meanwhile.
TEST_F(TermWindowTest, LinesWrittenWhileCoveredShowAsTheTextDrawnAnew) {
  struct Case {
    const char* name;
    int32_t before;      // lines in the notebook before it is covered
    bool wasActive;      // it was the active window before
    bool scrolledUp;     // and its view was moved to the first line
    bool fullyCovered;   // the window in front hides it whole
    bool partUpdated;    // a part of it is drawn for an update between the lines
    bool halfWritten;    // that update comes while a line is half written
  };
  const Case cases[] = {
      {"few lines, left active", 3, true, false, false, false, false},
      {"scrolled up, left active", 40, true, true, false, false, false},
      {"scrolled up, hidden whole", 40, true, true, true, false, false},
      {"a part updated between the lines", 40, false, false, false, true, false},
      {"a part updated with a line half written", 40, false, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetNotebook({});
    for (int i = 1; i <= c.before; ++i) WriteLine_TermIO(Ref("line " + std::to_string(i)));
    Update_TermWindow();
    if (c.wasActive) {
      Activate();
      if (c.scrolledUp) MoveCursor_EditDisplay(1, 1);
    }
    // The pulse generator and the oscilloscope in front of it.
    GraphicsWindow* front = nullptr;
    TerminalRecord* frontTerminal = nullptr;
    if (c.fullyCovered) {
      MakeTerminal(front, frontTerminal, 250, 550, 650, 1050, false);
    } else {
      MakeTerminal(front, frontTerminal, 250, 550, 450, 900, false);
    }
    Pump();
    ASSERT_FALSE(InPollLoop_TermWindow);
    WriteLine_TermIO("Series 1 started");
    if (c.halfWritten) WriteString_TermIO("sweep 1: ");
    if (c.partUpdated) {
      InvalWindowRect_UiWindows(Terminal_TermWindow->macWindow, GfxRect{0, 0, 200, 200});
      Pump();
    }
    if (c.halfWritten) WriteLn_TermIO();
    WriteLine_TermIO("Series 1 stopped");
    WriteLine_TermIO("Series 2 started");
    Pump();
    const auto shown = TextInk();
    Update_TermWindow();
    const auto redrawn = TextInk();
    size_t differing = 0;
    for (size_t row = 0; row < shown.size(); ++row) differing += shown[row] != redrawn[row] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "rows of " << shown.size();
    EXPECT_GT(InkInRow(Terminal_TermWindow->rows - 1), 0) << "the last line at the bottom row";
    Close_ANSITerm(made.back().terminal);
    Remove_ModWindow(made.back().window);
    made.pop_back();
    Pump();
  }
}

// A save behind other windows ends the pending line and forgets that lines
// were written; brought to the front, the notebook still shows each line once.
TEST_F(TermWindowTest, ASaveBehindOtherWindowsLeavesEachLineOnceInFront) {
  const int32_t rows = Terminal_TermWindow->rows;
  for (int i = 1; i <= rows + 3; ++i) WriteLine_TermIO(Ref("line " + std::to_string(i)));
  Activate();
  GraphicsWindow* front = nullptr;
  TerminalRecord* frontTerminal = nullptr;
  MakeTerminal(front, frontTerminal, 250, 550, 450, 900, false);
  Pump();
  for (int i = 1; i <= 4; ++i) WriteLine_TermIO(Ref("sweep " + std::to_string(i)));
  PushPath_UiResponder((folder / "saved.txt").string());
  Choose(Menu_TermWindow, iSaveAs_TermWindow);
  ASSERT_TRUE(fs::exists(folder / "saved.txt"));
  Close_ANSITerm(made.back().terminal);
  Remove_ModWindow(made.back().window);
  made.pop_back();
  Pump();
  ASSERT_TRUE(InPollLoop_TermWindow);
  // Compared without the text cursor, which blinks.
  CursorOff_ANSITerm(Terminal_TermWindow);
  const auto shown = TextInk();
  Update_TermWindow();
  EXPECT_TRUE(shown == TextInk());
}

namespace {
TEST_F(TermWindowTest, LinesWrittenInFrontDuringALongRunShowAsTheEndOfTheText) {
  // A long run (a calibration) writes its progress lines with no event
  // between them: what the notebook in front shows is the end of its text as
  // it is drawn anew, the lines before them kept on the rows above (a short
  // notebook's lines scrolled off its top, leaving blank rows). The
  // run's first line, empty or not, comes below the text, never over its
  // last line (a calibration's outcome was written over it).
  for (const bool emptyFirst : {true, false})
  for (int before : {3, 40}) {
    SCOPED_TRACE(std::to_string(before) + (emptyFirst ? " lines, an empty line first" : " lines"));
    SetNotebook({});
    for (int i = 1; i <= before; ++i) WriteLine_TermIO(Ref("line " + std::to_string(i) + " of the notebook before"));
    Update_TermWindow();
    Activate();
    Pump();
    ASSERT_TRUE(InPollLoop_TermWindow);
    if (emptyFirst) WriteLn_TermIO();
    WriteLine_TermIO("Zento58/2: Calibrating ...");
    WriteLine_TermIO("Zento58/2: Generating CFast Table ...");
    const auto shown = TextInk();
    Deactivate_TermWindow();
    Update_TermWindow();
    const auto end = TextInk();
    size_t differing = 0;
    for (size_t row = 0; row < shown.size(); ++row) differing += shown[row] != end[row] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "rows of " << shown.size();
    EXPECT_GT(InkInRow(Terminal_TermWindow->rows - 1), 0) << "the last line at the bottom row";
    // Before the run the text stood on the rows above the new lines.
    EXPECT_GT(InkInRow(Terminal_TermWindow->rows - (emptyFirst ? 4 : 3)), 0) << "the notebook's last line before the run";
  }
}
}  // namespace
