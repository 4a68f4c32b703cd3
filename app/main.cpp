// The entry point of the program. It picks the display (the screen when one
// is present, headless otherwise or with --headless), chooses the program
// kind, keeps the program's own options out of the command line and runs the
// application's life cycle, which starts the program through its start-up
// procedure. SIGTERM and SIGINT ask the program to quit the way a quit request
// does, so the questions before quitting and the shutdown run as usual.
//
// Options:
//   --headless            no window, the notebook on standard output
//   --screenshot FILE     start, write a PNG of the screen once the main loop
//                         runs, then quit (implies --headless)
//   --patch-clamp, --analysis, --potentiostat, --chart
//                         the program kind (all windows unless --amplifier-only)
//   --amplifier-only      amplifier-only mode
//   --sim[=WORLD]         attach the simulated world (a world file, or one
//                         that follows the configuration)
//   --help                the usage, then exit 0
// Without a kind option the program starts as delivered: the potentiostat in
// amplifier-only mode. A quit that went on without saving a pool it was to
// save (a quit by a signal) ends with exit status 1. An unknown option (any
// dash but -NOLOGO, in any letter case) ends the program with its usage and
// exit status 2; files named mean
// the caller's folder, and one that does not exist is named in the notebook.
// With a display named but no window to be had, standard error says why the
// program runs headless.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/ExecStellion.h"
#include "app/MainMenus.h"
#include "app/Stellion.h"
#include "appenv/MacEnv.h"
#include "dialogs/ModDialogTools.h"
#include "platform/display/DisplayScreen.h"
#include "platform/sim/SimWorld.h"
#include "platform/sys/SysFiles.h"
#include "platform/sys/SysText.h"
#include "platform/ui/UiDrawnDialogs.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "runtime/TermIO.h"
#include "storage/StimBase.h"
#include "terminal/ANSITerm.h"

namespace {

volatile std::sig_atomic_t QuitSignal = 0;
void OnQuitSignal(int) { QuitSignal = 1; }

// How often the event loop looks for a quit signal and a screenshot to take:
// soon enough for a person, and seldom enough that an idle program is not
// woken between the main loop's own passes for it.
constexpr double WatchInterval = 0.2;

// Absolute: the file layer resolves relative names against the program's
// folder, while a path on the command line means the caller's folder. In
// Mac OS Roman, as every path inside the program; empty when none was asked
// for or the path has characters Mac OS Roman lacks.
std::string ScreenshotPath;
bool ScreenshotAsked = false;

struct KindOption {
  const char* option;
  uint8_t kind;
};
constexpr KindOption KindOptions[] = {
    {"--patch-clamp", KindPatchClamp_StimBase},
    {"--analysis", KindAnalysis_StimBase},
    {"--potentiostat", KindPotentiostat_StimBase},
    {"--chart", KindChart_StimBase},
};

void TakeScreenshot() {
  const int16_t result = ScreenshotPath.empty() ? int16_t(-50) : SaveScreen_DisplayScreen(ScreenshotPath.c_str());
  if (result != 0) {
    WriteString_TermIO("Screenshot not written: ");
    WriteInt_TermIO(result, 0);
    WriteLn_TermIO();
  }
}

// Runs inside the event calls, on the main thread: a signal only sets a flag,
// and here it becomes a quit request like the one from the window system.
void Watch(int32_t, void*) {
  static int32_t quitSignals = 0;
  if (QuitSignal != 0) {
    QuitSignal = 0;
    // Nobody is at the screen to answer what quitting asks: the questions
    // open now end, and those of the quit take their default buttons.
    SetScripted_UiResponder(true);
    // Nobody can choose another way out either: a save that fails (a folder
    // gone, a configuration refused at start-up and kept) is reported, and the
    // quit goes on.
    QuitBySignal_MainMenus = true;
    if (++quitSignals == 1) {
      PostQuit_UiEvents();
    } else {
      // The first signal's quit was refused (user actions disabled) or never
      // came through: a second one ends the program all the same, still
      // through the quit's saves.
      WriteAlertLine_TermIO("Quit forced by a second signal.");
      AskToQuit_MainMenus("Exit", false);
      Terminate_MainMenus();
    }
  }
  // The screenshot shows the program as it stands once its main loop runs
  // and has drawn what its windows show: a window shown at start-up may still
  // wait for its update. A window that asks for updates all the time is
  // waited for a few passes only.
  static int32_t updateWaits = 0;
  constexpr int32_t MostUpdateWaits = 25;
  EventRecord update{};
  if (ScreenshotAsked && UserEventFilter_ModDialogTools == MainEventFilter &&
      (!EventAvail_UiEvents(UpdateMask_UiEvents, update) || ++updateWaits > MostUpdateWaits)) {
    ScreenshotAsked = false;
    TakeScreenshot();
    // Nobody is there to choose another way out of this quit either: a save
    // it cannot make, or a refused configuration it keeps, is reported and the
    // quit goes on; cancelled, the program would wait for nobody.
    QuitBySignal_MainMenus = true;
    PostQuit_UiEvents();
  }
}

constexpr char Usage[] =
    "Usage: quorix [options] [files]\n"
    "  --headless            no window; the notebook on standard output\n"
    "  --screenshot FILE     write a PNG of the screen once the main loop runs, then quit\n"
    "                        (implies --headless)\n"
    "  --patch-clamp, --analysis, --potentiostat, --chart\n"
    "                        start that program kind with all its windows\n"
    "  --amplifier-only      with a kind: amplifier-only mode\n"
    "  --sim[=WORLD]         attach the simulated world (a world file, or one that\n"
    "                        follows the configuration)\n"
    "  --help                this text\n"
    "Without a kind the program starts as delivered: the potentiostat in amplifier-only mode.\n"
    "Files: a configuration (.set) to use, a data file (.dat) to open read-only; -NOLOGO\n"
    "starts without the logo window.\n"
    "What the program writes goes to $QUORIX_HOME, else $XDG_DATA_HOME/quorix\n"
    "(~/.local/share/quorix).\n";

// Files on the command line mean the caller's folder; the program resolves
// bare names against the user's folder, so they go in absolute.
std::string CallersPath(const char* argument) {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::absolute(argument, error);
  return error ? std::string(argument) : path.lexically_normal().string();
}

// A relative user folder names a folder in the caller's folder. The program
// changes its current folder as it runs (the data folder, the pools'
// folders), and the user's folder is worked out again at each use: fixed
// here, before the first change, every use reaches the same folder rather
// than one nested inside it.
void AnchorFolderVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] == 0 || value[0] == '/') return;
  ::setenv(name, CallersPath(value).c_str(), 1);
}

bool SetScreenshotPath(const char* argument) {
  std::error_code error;
  const std::string utf8 = std::filesystem::absolute(argument, error).string();
  std::vector<char> roman(utf8.size() + 1, 0);
  if (!RomanFromUtf8_SysText(utf8.c_str(), int32_t(utf8.size()), roman.data(), int32_t(utf8.size()))) return false;
  ScreenshotPath = roman.data();
  return true;
}

// The usage on standard error after the one line naming the option; the
// program's status for a command line it cannot run.
int UnknownOption(const char* argument) {
  std::fprintf(stderr, "quorix: unknown option \"%s\"\n", argument);
  std::fputs(Usage, stderr);
  return 2;
}

bool IsSwitch(const char* argument, const char* name) { return strcasecmp(argument, name) == 0; }

// Someone who asked for the window and has a display is told why there is none.
void ReportHeadless() {
  const char* why = WhyHeadless_DisplayScreen();
  if (*why == 0) return;
  const char* x11 = std::getenv("DISPLAY");
  const char* display = x11 && *x11 ? x11 : std::getenv("WAYLAND_DISPLAY");
  std::fprintf(stderr, "quorix: running headless: no window on display \"%s\": %s\n", display ? display : "", why);
}

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  bool kindChosen = false;
  bool amplifierOnly = false;
  bool sim = false;
  std::string worldFile;
  // The program's own options stay out of the command line, which names the
  // files and switches of the application.
  std::vector<const char*> arguments = {argv[0]};
  AnchorFolderVariable("QUORIX_HOME");
  AnchorFolderVariable("XDG_DATA_HOME");
  std::vector<std::string> files;
  files.reserve(size_t(argc));
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    bool isKind = false;
    for (const KindOption& option : KindOptions) {
      if (std::strcmp(argument, option.option) == 0) {
        StartKind_ExecStellion = option.kind;
        kindChosen = isKind = true;
      }
    }
    if (isKind) continue;
    if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
      std::fputs(Usage, stdout);
      return 0;
    } else if (std::strcmp(argument, "--headless") == 0) {
      headless = true;
    } else if (std::strcmp(argument, "--amplifier-only") == 0) {
      amplifierOnly = true;
    } else if (std::strncmp(argument, "--sim", 5) == 0 && (argument[5] == 0 || argument[5] == '=')) {
      sim = true;
      worldFile = argument[5] == '=' ? argument + 6 : "";
    } else if (std::strcmp(argument, "--screenshot") == 0 && i + 1 < argc) {
      ScreenshotAsked = true;
      SetScreenshotPath(argv[++i]);
      headless = true;
    } else if (std::strcmp(argument, "--screenshot") == 0) {
      std::fprintf(stderr, "quorix: option needs a file: \"%s\"\n", argument);
      std::fputs(Usage, stderr);
      return 2;
    } else if (std::strncmp(argument, "--", 2) == 0 || std::strcmp(argument, "-") == 0) {
      return UnknownOption(argument);
    } else if (argument[0] == '-') {
      // The application's one switch; any other dash is a mistyped option,
      // never a file to look for.
      if (!IsSwitch(argument, "-NOLOGO")) return UnknownOption(argument);
      arguments.push_back(argument);
    } else {
      files.push_back(CallersPath(argument));
      std::error_code error;
      if (!std::filesystem::exists(files.back(), error)) MissingFiles_ExecStellion.push_back(files.back());
      arguments.push_back(files.back().c_str());
    }
  }
  StartAmplOnly_ExecStellion = kindChosen ? amplifierOnly : true;
  // Everything the program writes lives in the user's folder, and the
  // program names it in Mac OS Roman: a folder it cannot name so is refused
  // here, else what belongs in it would go to whatever folder is current.
  char user[256] = "";
  if (UserFolder_SysFiles(user, 255) == BadName_SysFiles) {
    std::string folder;
    SystemUserFolder_SysFiles(folder);
    std::fprintf(stderr,
                 "quorix: the user's folder \"%s\" cannot be used: its path holds a letter that Mac OS Roman "
                 "lacks or is longer than 255 characters; set QUORIX_HOME to another folder.\n",
                 folder.c_str());
    return 2;
  }
  if (sim) {
    std::string message;
    if (!Start_SimWorld(worldFile, message)) {
      std::fprintf(stderr, "quorix: %s\n", message.c_str());
      return 2;
    }
    if (!message.empty()) std::fprintf(stderr, "quorix: %s\n", message.c_str());
  }

  const DisplayBackend backend = Open_DisplayScreen(headless, "Quorix");
  EchoToStdout_TermIO = backend == DisplayBackend::headless;
  ReportHeadless();
  // Questions are drawn only where someone sees them; headless they stay scripted.
  if (backend == DisplayBackend::sdl) {
    Install_UiDrawnDialogs();
    SetUpdateProc_UiDrawnDialogs(UpdateWindow_ANSITerm);
  }
  std::signal(SIGTERM, OnQuitSignal);
  std::signal(SIGINT, OnQuitSignal);
  InstallEventLoopTimer_UiEvents(WatchInterval, WatchInterval, Watch, nullptr);
  InitModule_ExecStellion();
  const int32_t result = Run_MacEnv(int32_t(arguments.size()), arguments.data());
  Close_DisplayScreen();
  if (sim) Stop_SimWorld();
  // A pool the quit was asked to save and could not is data the caller
  // must hear about: standard error named it, the status says it.
  if (result == 0 && NotSavedAtQuit_MainMenus) return 1;
  return result;
}
