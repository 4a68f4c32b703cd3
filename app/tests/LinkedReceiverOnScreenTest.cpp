// The patch-clamp program in its window with the batch link switched on as a
// receiver, on the simulated lab in virtual time. The window stays the
// person's: "Open Read Only..." chosen from the File menu shows its file
// dialog, which waits for the person and opens the set chosen in it, while
// the link waits for its controller's file. Once the controller is there, a
// question one of its commands raises takes its default answer at once and
// nothing is drawn for it, so the controller is never kept waiting. With the
// link on in the stored configuration, the start-up "Get File" window is such
// a question of the person's too: the controller's block waits until it is
// answered (a button, Escape, or a set opened from the File menu), and the
// notebook says once that it waits.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/MainMenus.h"
#include "app/Stellion.h"
#include "app/tests/WholeProgram.h"
#include "app/StelInitialize.h"
#include "appenv/ModMenus.h"
#include "browser/tests/ScreenPlaces.h"
#include "datafiles/FileDialog.h"
#include "datafiles/tests/TestSets.h"
#include "display/ControlDialog.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiDrawnDialogs.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "remote/BatchComm.h"
#include "remote/StelComm.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"

namespace {

constexpr int Done = 99;

struct Watched {
  std::string home;
  int step = 0;
  double deadline = 0.0;
  double dialogSeen = 0.0;
  std::string failure;
  // What the person met.
  std::string dialogTitle;     // the file dialog's prompt
  bool dialogStayed = false;   // still open, waiting, seconds after it was shown
  std::string opened;          // the set open afterwards
  bool openedReadOnly = false;
  // What the controller's block met.
  size_t askedBefore = 0;
  std::vector<AskedQuestion> askedByCommands;
  bool drawnDuringCommands = false;
  std::string answerBlock;
};
Watched R;

// A screen nobody else feeds: the person's input is what the steps post.
void NoInput(double) {}

void Quit() {
  R.step = Done;
  // The program's own signal handler: the quit's questions take their defaults.
  SetScripted_UiResponder(true);
  QuitBySignal_MainMenus = true;
  PostQuit_UiEvents();
}

void Fail(const std::string& why) {
  R.failure = why;
  Quit();
}

std::string InFile() { return R.home + "batch/K5Batch.In"; }
std::string OutFile() { return R.home + "batch/K5Batch.Out"; }

void WriteInFile(const std::string& text) {
  const int fd = ::open(InFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return Fail("the controller cannot write " + InFile());
  const bool whole = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
  ::close(fd);
  if (!whole) Fail("the controller's block not written whole");
}

std::string FirstLineOfOutFile() {
  std::ifstream out(OutFile());
  std::string head;
  std::getline(out, head);
  return head;
}

void Person(int32_t, void*) {
  if (R.step == Done) return;
  if (R.deadline == 0.0) R.deadline = Now_SysClock() + 600.0;
  static const char* const waitedFor[] = {"the windows", "the file dialog of \"Open Read Only...\"",
                                           "the set opened", "the link started", "the controller's answer"};
  if (Now_SysClock() > R.deadline) return Fail(std::string(waitedFor[R.step]) + " never came");
  switch (R.step) {
    case 0: {  // the windows are up: a set to open, the link on, the screen looked at
      if (!Dialog_ControlDialog.isOpen) return;
      if (::mkdir((R.home + "Sets").c_str(), 0700) != 0 || ::mkdir((R.home + "batch").c_str(), 0700) != 0)
        return Fail("folders not made");
      {
        test_sets::TestSet set("Linked");
        if (!set.WriteSeparate(R.home + "Sets/Stored")) return Fail("the set not written");
      }
      const std::string last = R.home + "Sets/Last.dat";
      Assign_Strings(Settings_Setup.DataFile, ConstStringRef(last.c_str(), int32_t(last.size())));
      InstallBackend_UiEvents(InputBackend{NoInput});
      Install_UiDrawnDialogs();
      // As the Configuration window switches it: a receiver on a folder of
      // the user's own, waiting for its controller's file.
      Settings_Setup.BatchCommKind = 1;
      Settings_Setup.BatchCommPolling = false;
      const std::string folder = R.home + "batch/";
      Assign_Strings(Settings_Setup.BatchCommPath, ConstStringRef(folder.c_str(), int32_t(folder.size())));
      Activate_StelComm();
      // The start-up "Get File" is answered first ("Quit without change"),
      // as the link waits while it stands open; the set comes from the menu.
      if (Dialog_FileDialog.isShown) whole_program::ClickAt(&Dialog_FileDialog, Dialog_FileDialog.items[2]);
      PostMenuChoice_UiEvents(FileMenu_ModMenus, world::MenuItemStarting(FileMenu_ModMenus, "Open Read Only..."));
      R.step = 1;
      return;
    }
    case 1: {  // the file dialog is shown and waits for the person
      if (Window_UiDrawnDialogs() == 0) {
        if (R.dialogSeen > 0.0) return Fail("the file dialog closed by itself");
        return;
      }
      if (R.dialogSeen == 0.0) {
        R.dialogSeen = Now_SysClock();
        R.dialogTitle = Asked_UiResponder().empty() ? "" : Asked_UiResponder().back().question.title;
        return;
      }
      if (Now_SysClock() < R.dialogSeen + 10.0) return;
      R.dialogStayed = true;
      // The set is the folder's one data file: selected, and opened by Return.
      PostKey_UiEvents(KeyDownArrow_UiEvents, 0, 0);
      PostKey_UiEvents(KeyReturn_UiEvents, 13, 0);
      R.step = 2;
      return;
    }
    case 2:  // the set is open; the controller comes
      if (!State_StimBase.Trees.DataFile.open) return;
      R.opened = State_StimBase.Trees.FilePath;
      R.openedReadOnly = !State_StimBase.Trees.ReadWrite;
      WriteInFile("");
      R.step = 3;
      return;
    case 3:  // the link started: a block whose commands ask questions
      if (!IsOpen_BatchComm()) return;
      R.askedBefore = Asked_UiResponder().size();
      WriteInFile("+00000002\n"
                  "Set @ Display \"Subtract Ref. Series\"\n"
                  "Set @ File \"Open Read Only...\"\n"
                  "Query\n");
      R.step = 4;
      return;
    case 4:  // its answer
      R.drawnDuringCommands = R.drawnDuringCommands || Window_UiDrawnDialogs() != 0;
      if (FirstLineOfOutFile().rfind("+00000002", 0) != 0) return;
      {
        std::ifstream out(OutFile());
        R.answerBlock.assign(std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>());
      }
      for (size_t i = R.askedBefore; i < Asked_UiResponder().size(); ++i)
        R.askedByCommands.push_back(Asked_UiResponder()[i]);
      return Quit();
    default:
      return;
  }
}

void RunWith(void (*person)(int32_t, void*)) {
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.05, 0.05, person, nullptr);
  Run_Stellion(KindPatchClamp_StimBase, false);
  RemoveEventLoopTimer_UiEvents(timer);
  // Headless again, as the other tests of this program expect.
  Install_UiResponder(ModalResponder{nullptr});
  Install_UiFileChoice(FileChoiceResponder{nullptr, nullptr, nullptr, nullptr});
  InstallBackend_UiEvents(InputBackend{nullptr});
  SetScripted_UiResponder(false);
  QuitBySignal_MainMenus = false;
}

void StartProgram() { RunWith(Person); }

// The start-up "Get File" window, shown while the link runs from the start,
// and how the person answers it.
enum class GetFileAnswer { QuitButton, EscapeKey, SetFromTheFileMenu };
struct AtStartUp {
  GetFileAnswer how = GetFileAnswer::QuitButton;
  double sent = 0.0;
  bool answeredUnderGetFile = false;
  bool getFileStayed = false;     // still shown, seconds after the block came
  int32_t waitsSaid = 0;          // notebook lines saying the block waits for "Get File"
  bool getFileShownAtAnswer = true;
  std::string opened;             // the set open when the block was answered
  std::string answerBlock;
};
AtStartUp S;

const char WaitsLine[] = "The controller's block waits until \"Get File\" is answered.";

void PersonAtStartUp(int32_t, void*) {
  if (R.step == Done) return;
  if (R.deadline == 0.0) R.deadline = Now_SysClock() + 600.0;
  static const char* const waitedFor[] = {"the \"Get File\" window and the link", "the person's ten seconds",
                                           "the controller's answer after \"Get File\" was answered",
                                           "the file dialog of \"Open Read Only...\""};
  if (Now_SysClock() > R.deadline) return Fail(waitedFor[R.step]);
  switch (R.step) {
    case 0:  // "Get File" waits for the person; the controller sends its block
      if (!Dialog_FileDialog.isOpen || !Dialog_FileDialog.isShown || !IsOpen_BatchComm()) return;
      InstallBackend_UiEvents(InputBackend{NoInput});
      Install_UiDrawnDialogs();
      WriteInFile("+00000001\nQuery\n");
      S.sent = Now_SysClock();
      R.step = 1;
      return;
    case 1:  // the block is not answered while the person is asked
      if (FirstLineOfOutFile().rfind("+00000001", 0) == 0) S.answeredUnderGetFile = true;
      if (Now_SysClock() < S.sent + 10.0) return;
      S.getFileStayed = Dialog_FileDialog.isShown;
      for (const std::string& line : NotebookLines()) S.waitsSaid += line == WaitsLine ? 1 : 0;
      R.step = 2;
      switch (S.how) {
        case GetFileAnswer::QuitButton:  // "Quit without change"
          whole_program::ClickAt(&Dialog_FileDialog, Dialog_FileDialog.items[2]);
          return;
        case GetFileAnswer::EscapeKey:
          PostKey_UiEvents(KeyEscape_UiEvents, 27, 0);
          return;
        case GetFileAnswer::SetFromTheFileMenu:
          PostMenuChoice_UiEvents(FileMenu_ModMenus, world::MenuItemStarting(FileMenu_ModMenus, "Open Read Only..."));
          R.step = 3;
          return;
      }
      return;
    case 3:  // the file dialog: the folder's one set, opened by Return
      if (Window_UiDrawnDialogs() == 0) return;
      PostKey_UiEvents(KeyDownArrow_UiEvents, 0, 0);
      PostKey_UiEvents(KeyReturn_UiEvents, 13, 0);
      R.step = 2;
      return;
    case 2:  // and answered once "Get File" is
      if (FirstLineOfOutFile().rfind("+00000001", 0) != 0) return;
      S.getFileShownAtAnswer = Dialog_FileDialog.isShown;
      if (State_StimBase.Trees.DataFile.open) S.opened = State_StimBase.Trees.FilePath;
      {
        std::ifstream out(OutFile());
        R.answerBlock.assign(std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>());
      }
      return Quit();
    default:
      return;
  }
}

// The configuration stored with the receiver on and "Get File" at start-up,
// as the Configuration window leaves it; the controller's file is there.
void StartWithTheLinkOn() {
  ProgramKind_StimBase = KindPatchClamp_StimBase;
  AmplOnly_StimBase = false;
  InitAllModules_StelInitialize();
  Settings_Setup.AskForData = true;
  Settings_Setup.BatchCommKind = 1;
  Settings_Setup.BatchCommPolling = false;
  const std::string folder = R.home + "batch/";
  Assign_Strings(Settings_Setup.BatchCommPath, ConstStringRef(folder.c_str(), int32_t(folder.size())));
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // A set of the person's, in the folder the file dialog opens.
  ASSERT_EQ(::mkdir((R.home + "Sets").c_str(), 0700), 0);
  {
    test_sets::TestSet set("Linked");
    ASSERT_TRUE(set.WriteSeparate(R.home + "Sets/Stored"));
  }
  const std::string last = R.home + "Sets/Last.dat";
  Assign_Strings(Settings_Setup.DataFile, ConstStringRef(last.c_str(), int32_t(last.size())));
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  WriteInFile("");
  RunWith(PersonAtStartUp);
}

TEST(LinkedReceiverOnScreen, ThePersonAnswersTheWindowsQuestionsAndTheControllersCommandsTakeTheirDefaults) {
  IOTestFolder home;
  whole_program::ShipBesideTheProgram();
  ::setenv("QUORIX_HOME", home.Root().c_str(), 1);
  R = Watched{};
  R.home = home.Root();
  whole_program::Run(std::vector<std::string>{"-nologo"}, StartProgram);
  EXPECT_EQ(R.failure, "");
  ASSERT_EQ(R.step, Done);

  // The person's question: shown, waiting, and answered by the person.
  EXPECT_TRUE(R.dialogStayed);
  EXPECT_NE(R.dialogTitle.find("Select 'read-only' "), std::string::npos) << R.dialogTitle;
  EXPECT_EQ(R.opened, R.home + "Sets/Stored.dat");
  EXPECT_TRUE(R.openedReadOnly);

  // The controller's: answered at once by default, nothing drawn for them,
  // and its block answered.
  EXPECT_FALSE(R.drawnDuringCommands);
  ASSERT_EQ(R.askedByCommands.size(), 2u);
  const AskedQuestion& alert = R.askedByCommands[0];
  EXPECT_EQ(alert.message, "No Reference Series selected to be subtracted!");
  EXPECT_EQ(alert.source, AnswerSource::defaultButton);
  const AskedQuestion& file = R.askedByCommands[1];
  EXPECT_EQ(file.question.kind, QuestionKind::file);
  EXPECT_EQ(file.source, AnswerSource::defaultButton);
  EXPECT_FALSE(file.answer.confirmed) << "nothing opened unasked";
  EXPECT_NE(R.answerBlock.find("Query_Idle"), std::string::npos) << R.answerBlock;
}

// However the person answers "Get File" (its button, Escape, or a set opened
// from the File menu while it stands), it goes, and the controller's block
// runs; while it waited the notebook said so once.
TEST(LinkedReceiverOnScreen, AControllersBlockWaitsWhileTheStartUpGetFileWindowIsOpen) {
  struct Case {
    const char* what;
    GetFileAnswer how;
    bool opensTheSet;
  };
  const Case cases[] = {{"Quit without change", GetFileAnswer::QuitButton, false},
                        {"Escape", GetFileAnswer::EscapeKey, false},
                        {"a set opened from the File menu", GetFileAnswer::SetFromTheFileMenu, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IOTestFolder home;
    whole_program::ShipBesideTheProgram();
    ::setenv("QUORIX_HOME", home.Root().c_str(), 1);
    R = Watched{};
    S = AtStartUp{};
    S.how = c.how;
    R.home = home.Root();
    whole_program::Run(std::vector<std::string>{"-nologo"}, StartWithTheLinkOn);
    EXPECT_EQ(R.failure, "");
    ASSERT_EQ(R.step, Done);
    EXPECT_FALSE(S.answeredUnderGetFile) << "the block was run while \"Get File\" waited for the person";
    EXPECT_TRUE(S.getFileStayed);
    EXPECT_EQ(S.waitsSaid, 1) << "said once while the block waited";
    EXPECT_FALSE(S.getFileShownAtAnswer);
    EXPECT_EQ(S.opened, c.opensTheSet ? R.home + "Sets/Stored.dat" : std::string());
    EXPECT_NE(R.answerBlock.find("Query_Idle"), std::string::npos) << R.answerBlock;
  }
}

}  // namespace
