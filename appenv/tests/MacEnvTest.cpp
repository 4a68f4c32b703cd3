/*
 * Tests of the program's start-up environment. They check how command-line arguments and
 * open-document requests become a quoted, comma-separated command-line text, and how that text is
 * searched for a file by its ending. They also check how alerts, quit requests and the About logo
 * behave, and cover a full run from start-up to shutdown. The argument helpers rebuild the text
 * for each case, while the run tests install a start-up hook and read what it leaves behind: the
 * notebook contents and the order in which the After-procedures ran.
 */
#include "appenv/MacEnv.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "appenv/Shell.h"
#include "appenv/UserQueue.h"
#include "platform/sys/SysFiles.h"
#include "platform/ui/UiResponder.h"
#include "runtime/BufferText.h"
#include "runtime/TermIO.h"

namespace {

// Puts the program name in front of the given arguments, so argc counts it as for a real program
// and the arguments proper start at index 1.
void MakeFrom(const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"quorix"};
  for (const auto& a : args) argv.push_back(a.c_str());
  MakeCommandLine_MacEnv(int32_t(argv.size()), argv.data());
}

std::string Found(const char* pattern) {
  // The buffer starts as "unchanged" so that a success which writes nothing shows in the result
  // instead of passing as empty.
  char item[256] = "unchanged";
  if (!GetFromCommandLine_MacEnv(item, ConstStringRef(pattern, int32_t(std::strlen(pattern))))) return "<none>";
  return item;
}

}  // namespace

TEST(MacEnv, CommandLineQuotesAndJoinsArguments) {
  MakeFrom({"a b", "c"});
  // Each command-line argument is quoted and joined by a comma and a blank, while Arguments_MacEnv
  // keeps them raw; no arguments leave the text empty.
  EXPECT_STREQ(CommandLine_MacEnv, "\"a b\", \"c\"");
  EXPECT_EQ(Arguments_MacEnv, (std::vector<std::string>{"a b", "c"}));
  MakeFrom({});
  EXPECT_STREQ(CommandLine_MacEnv, "");
  EXPECT_TRUE(Arguments_MacEnv.empty());
}

TEST(MacEnv, OpenDocumentsAppendWithCommaWithoutBlank) {
  MakeFrom({});
  AppendDocument_MacEnv("/x/one.dat");
  EXPECT_STREQ(CommandLine_MacEnv, "\"/x/one.dat\"");
  AppendDocument_MacEnv("/x/two.dat");
  // Documents opened later are joined by a bare comma, and the search ignores case, so ".DAT"
  // still finds the first document.
  EXPECT_STREQ(CommandLine_MacEnv, "\"/x/one.dat\",\"/x/two.dat\"");
  EXPECT_EQ(Found(".DAT"), "/x/one.dat");
}

TEST(MacEnv, FindsTheItemThePatternEnds) {
  struct Case {
    std::vector<std::string> args;
    const char* pattern;
    const char* result;
  };
  // In quoted text a match needs the pattern at the item's end, whatever its case, as
  // "/q/setup.SET" found by ".set" shows.
  const Case cases[] = {
      {{"/a/b c.dat", "x"}, ".dat", "/a/b c.dat"},
      {{"-NOLOGO", "/q/setup.SET"}, ".set", "/q/setup.SET"},
      // The first item holding the pattern decides; a later one is not tried.
      {{"/a/b.dat.bak", "/c/d.dat"}, ".dat", "<none>"},
      {{"x"}, ".dat", "<none>"},
  };
  for (const Case& c : cases) {
    MakeFrom(c.args);
    EXPECT_EQ(Found(c.pattern), c.result) << CommandLine_MacEnv;
  }
}

TEST(MacEnv, TextSetByHandIsScannedQuotedAndUnquoted) {
  MakeFrom({});
  Assign_Strings(CommandLine_MacEnv, "/a/b.dat");
  EXPECT_EQ(Found(".dat"), "/a/b.dat");
  // Unquoted text is split at the blank before and the comma after, so "/a/b.datum" is returned
  // although the pattern does not end it.
  Assign_Strings(CommandLine_MacEnv, "-x /a/b.datum, y");
  EXPECT_EQ(Found(".dat"), "/a/b.datum");
  Assign_Strings(CommandLine_MacEnv, "\"/a/b c.dat\", \"x\"");
  EXPECT_EQ(Found(".dat"), "/a/b c.dat");
  Assign_Strings(CommandLine_MacEnv, "\"/a/b.dat.bak\", \"/c/d.dat\"");
  EXPECT_EQ(Found(".dat"), "<none>");
}

// An argument holding a quote or ", " stays one item.
TEST(MacEnv, ArgumentWithQuoteOrCommaBlankIsNotSplit) {
  // The first argument holds both a quote and a comma-blank inside the path, yet it is returned
  // whole and the second argument is still found after it.
  MakeFrom({"/data/say \"hi\", then.dat", "/other.set"});
  EXPECT_EQ(Found(".dat"), "/data/say \"hi\", then.dat");
  EXPECT_EQ(Found(".set"), "/other.set");
  EXPECT_EQ(Arguments_MacEnv.size(), 2u);
  // Emptied by whoever opened the files, the command line takes new requests
  // whole again.
  Clear_Strings(CommandLine_MacEnv);
  EXPECT_EQ(Found(".set"), "<none>");
  AppendDocument_MacEnv("/n/a \"b\", c.dat");
  EXPECT_EQ(Found(".dat"), "/n/a \"b\", c.dat");
}

// What does not fit the text is left out whole, never cut into another path.
TEST(MacEnv, PathThatDoesNotFitIsDroppedNotCut) {
  // The path is 1017 characters, 1019 with its quotes, too long to join "/first.set" in the text,
  // so it is skipped while "/last.txt" after it is still added.
  const std::string longPath = "/d/" + std::string(1010, 'p') + ".dat";
  MakeFrom({"/first.set", longPath, "/last.txt"});
  EXPECT_STREQ(CommandLine_MacEnv, "\"/first.set\", \"/last.txt\"");
  EXPECT_EQ(Arguments_MacEnv.size(), 3u);
  EXPECT_EQ(Arguments_MacEnv[1], longPath);
  EXPECT_EQ(Found(".dat"), "<none>");

  // Fits the text but not a 256-character item: not found, not cut.
  const std::string item300 = "/e/" + std::string(300, 'q') + ".dat";
  // This item is 307 characters, more than the 256-byte buffer in Found can take.
  MakeFrom({item300});
  EXPECT_EQ(Found(".dat"), "<none>");

  MakeFrom({std::string(1018, 'a')});  // with its quotes 1020 characters
  EXPECT_EQ(std::string(CommandLine_MacEnv).size(), 1020u);
  // Appending "/zz.dat" would need its quotes and a comma more, so it is left out and the length
  // stays at 1020.
  AppendDocument_MacEnv("/zz.dat");
  EXPECT_EQ(std::string(CommandLine_MacEnv).size(), 1020u);
}

// A character Mac OS Roman lacks would turn into '?', another path.
TEST(MacEnv, ArgumentOutsideMacRomanIsLeftOutOfTheText) {
  // The first argument has no Mac Roman form and is dropped from the text, while the third is
  // converted to its single-byte form; Arguments_MacEnv keeps the raw bytes of all three.
  MakeFrom({"/data/\xD0\x96.dat", "/ok.dat", "/caf\xC3\xA9.txt"});
  EXPECT_STREQ(CommandLine_MacEnv, "\"/ok.dat\", \"/caf\x8E.txt\"");
  EXPECT_EQ(Found(".dat"), "/ok.dat");
  EXPECT_EQ(Arguments_MacEnv[0], "/data/\xD0\x96.dat");
}

namespace {

int StartupRuns = 0;
std::string Order;
// -1 shows that the start-up hook has not run yet.
int32_t NotebookLines = -1;
std::string LastNotebookLine;
void First() { Order += "1"; }
void Second() { Order += "2"; }
// Runs as the start-up hook: counts its runs, reads the notebook's last line, then installs First
// before Second so Order records the order the After-procedures run in.
void Startup() {
  ++StartupRuns;
  NotebookLines = RecordCount_BufferText(List_Shell);
  // "unread" shows through if Get_BufferText writes nothing.
  char line[256] = "unread";
  Get_BufferText(List_Shell, NotebookLines, line);
  LastNotebookLine = line;
  InstallAfterProc_UserQueue(First);
  InstallAfterProc_UserQueue(Second);
}

}  // namespace

TEST(MacEnv, AlertAndExitShowsTheMessageThenAsksToEnd) {
  Reset_UiResponder();
  Terminated_MacEnv = false;
  // The message appears in a single alert, and the program is then marked terminated.
  AlertAndExit_MacEnv("Menu resource could not be loaded!");
  EXPECT_TRUE(Terminated_MacEnv);
  ASSERT_EQ(Asked_UiResponder().size(), 1u);
  EXPECT_NE(Asked_UiResponder()[0].message.find("Menu resource could not be loaded!"), std::string::npos);

  Reset_UiResponder();
  Terminated_MacEnv = false;
  // An empty message asks nothing but still terminates.
  AlertAndExit_MacEnv("");
  EXPECT_TRUE(Terminated_MacEnv);
  EXPECT_TRUE(Asked_UiResponder().empty());
}

TEST(MacEnv, QuitAndOpenDocumentRequests) {
  MakeFrom({});
  Terminated_MacEnv = false;
  // Quitting through Terminate_MacEnv lets the quit event set the flag checked below.
  QuitProc_MacEnv = Terminate_MacEnv;
  ResetInput_UiEvents();
  // The two documents of one request are joined by a bare comma, the second quoted whole despite
  // its blank.
  PostOpenDocuments_UiEvents({"/d/a.dat", "/d/b c.dat"});
  PostQuit_UiEvents();
  EventRecord event;
  while (GetNextEvent_UiEvents(HighLevelEventMask_UiEvents, event)) EXPECT_EQ(ProcessAppleEvent_MacEnv(event), 0);
  EXPECT_STREQ(CommandLine_MacEnv, "\"/d/a.dat\",\"/d/b c.dat\"");
  EXPECT_TRUE(Terminated_MacEnv);

  PostOpenDocuments_UiEvents({"/d/c.dat", "/" + std::string(300, 'p'), "/d/e.dat"});
  ASSERT_TRUE(GetNextEvent_UiEvents(HighLevelEventMask_UiEvents, event));
  EXPECT_EQ(ProcessAppleEvent_MacEnv(event), -50);  // stops at the long path; c.dat stays
  // e.dat, after the long path, is never appended.
  EXPECT_STREQ(CommandLine_MacEnv, "\"/d/a.dat\",\"/d/b c.dat\",\"/d/c.dat\"");
}

// The whole life cycle: start-up with the logo suppressed, the start-up
// procedure, the After-procedures last installed first, and the shutdown.
TEST(MacEnv, LifeCycleRunsStartupThenAfterProceduresInReverse) {
  Reset_UiResponder();
  // Keeps the run's console output off the test's standard output.
  EchoToStdout_TermIO = false;
  Hook_StartQuorix_ExecStellion = Startup;
  StartupRuns = 0;
  Order.clear();
  // "-NoLogo" keeps the logo window from being made, and "/x/run.dat" is what the command-line
  // lookup later finds.
  const char* argv[] = {"quorix", "-NoLogo", "/x/run.dat"};
  EXPECT_EQ(Run_MacEnv(3, argv), 0);
  EXPECT_EQ(StartupRuns, 1);
  EXPECT_EQ(Order, "21");
  // The notebook keeps what start-up wrote and ends with the console's empty line.
  EXPECT_GE(NotebookLines, 1);
  EXPECT_EQ(LastNotebookLine, "");
  EXPECT_TRUE(LogoSuppressed_MacEnv);
  EXPECT_EQ(LogoWindowPtr_MacEnv, 0);
  EXPECT_STREQ(Version_MacEnv, "Quorix v2x90, 03-Oct-2015");
  EXPECT_STREQ(ShortName_MacEnv, "Quorix");
  // Any alert shown during start-up is reported as a failure together with its text.
  for (const auto& asked : Asked_UiResponder()) ADD_FAILURE() << "start-up alert: " << asked.message;
  EXPECT_TRUE(IsValidWindow_UiWindows(theWindowPtr_MacEnv));
  EXPECT_EQ(RootWindow_Shell, nullptr);  // its records went back with the buffer heap
  EXPECT_NE(GetMenuHandle_UiMenus(1), 0);
  char item[256];
  // The buffer is offered as 255 characters so the terminator still fits in its 256 bytes.
  EXPECT_TRUE(Hook_GetFromCommandLine_MacEnv(StringRef(item, 255), ConstStringRef(".dat", 4)));
  EXPECT_STREQ(item, "/x/run.dat");
  // The main window outlives the run and is disposed here so later tests start without it.
  DisposeWindow_UiWindows(theWindowPtr_MacEnv);
}

// A save killed midway left its temporary beside the program's files: the next
// start removes it, and nothing else.
TEST(MacEnv, StartUpRemovesTheTemporariesOfSavesKilledMidway) {
  char folder[256];
  ASSERT_EQ(ProgramFolder_SysFiles(folder, 255), 0);
  const std::string target = std::string(folder) + "MacEnvTest.set";
  int names[2];
  ASSERT_EQ(::pipe(names), 0);
  // The child creates the temporary and leaves with _exit, skipping any cleanup as a save killed
  // midway would, and sends the temporary's name through the pipe.
  const pid_t saver = ::fork();
  if (saver == 0) {
    char temp[256] = {};
    int16_t ref;
    CreateTemporary_SysFiles(target.c_str(), temp, 255, ref);
    const ssize_t written = ::write(names[1], temp, std::strlen(temp));
    ::_exit(written > 0 ? 0 : 1);
  }
  ::close(names[1]);
  char temp[256] = {};
  // With the write end closed, this read ends at end-of-file if the child wrote nothing, and
  // waitpid makes sure the child is gone before the file is checked.
  const ssize_t n = ::read(names[0], temp, sizeof temp - 1);
  ::close(names[0]);
  ::waitpid(saver, nullptr, 0);
  ASSERT_GT(n, 0);
  ASSERT_TRUE(std::filesystem::exists(temp));
  const std::string other = std::string(folder) + ".quorix-keep";
  // A different file in the same folder, which start-up must leave alone.
  std::ofstream(other) << "x";

  Reset_UiResponder();
  EchoToStdout_TermIO = false;
  Hook_StartQuorix_ExecStellion = Startup;
  const char* argv[] = {"quorix", "-NoLogo"};
  EXPECT_EQ(Run_MacEnv(2, argv), 0);
  EXPECT_FALSE(std::filesystem::exists(temp));
  EXPECT_TRUE(std::filesystem::exists(other));
  std::filesystem::remove(other);
  DisposeWindow_UiWindows(theWindowPtr_MacEnv);
}

TEST(MacEnv, LogoShowsMessageAndMarksAndTheAboutWindowClosesOnAKey) {
  LogoSuppressed_MacEnv = false;
  Assign_Strings(LongName_MacEnv, "Quorix");
  ShowLogo_MacEnv("Initializing Quorix...");
  ASSERT_NE(LogoWindowPtr_MacEnv, 0);
  EXPECT_TRUE(LogoShown_MacEnv);
  EXPECT_TRUE(IsWindowVisible_UiWindows(LogoWindowPtr_MacEnv));
  EXPECT_EQ(GetWTitle_UiWindows(LogoWindowPtr_MacEnv), "About");
  GfxRect content;
  GetWindowContentRect_UiWindows(LogoWindowPtr_MacEnv, content);
  EXPECT_EQ(content.left, 140);
  EXPECT_EQ(content.top, 102);
  EXPECT_EQ(content.right, 468);
  EXPECT_EQ(content.bottom, 344);
  // The message is drawn in red in its strip.
  GfxPort* port = GetWindowPort_UiWindows(LogoWindowPtr_MacEnv);
  SetPort_Gfx(port);
  // Counts the pixels in the strip from v 205 to 229 and h 10 to 149 whose red is above half and
  // whose green is below a quarter; more than 20 of them show that red text was drawn.
  int reds = 0;
  for (int16_t v = 205; v < 230; ++v)
    for (int16_t h = 10; h < 150; ++h) {
      RGBColor c;
      GetCPixel_Gfx(h, v, c);
      if (c.red > 0x8000 && c.green < 0x4000) ++reds;
    }
  EXPECT_GT(reds, 20);
  MarkLogo_MacEnv('3');
  HideLogo_MacEnv();
  EXPECT_FALSE(LogoShown_MacEnv);
  EXPECT_FALSE(IsWindowVisible_UiWindows(LogoWindowPtr_MacEnv));

  ResetInput_UiEvents();
  // The queued key is what lets AboutLogo_MacEnv return with the About window closed.
  PostKey_UiEvents(0, 'x', 0);
  AboutLogo_MacEnv();
  EXPECT_FALSE(IsWindowVisible_UiWindows(LogoWindowPtr_MacEnv));
  DisposeLogo_MacEnv();
  EXPECT_EQ(LogoWindowPtr_MacEnv, 0);

  // With the logo suppressed, neither showing it nor the About request creates a window; the flag
  // is reset afterwards so later tests see the logo enabled.
  LogoSuppressed_MacEnv = true;
  ShowLogo_MacEnv("nothing");
  AboutLogo_MacEnv();
  EXPECT_EQ(LogoWindowPtr_MacEnv, 0);
  LogoSuppressed_MacEnv = false;
}
