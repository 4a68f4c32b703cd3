#include "appenv/MacEnv.h"

#include <cfloat>
#include <string>

#include "appenv/Alert.h"
#include "appenv/DialogUtils.h"
#include "appenv/Graphics.h"
#include "appenv/ModMenus.h"
#include "appenv/ModSound.h"
#include "appenv/ModWindow.h"
#include "appenv/Mouse.h"
#include "appenv/Printer.h"
#include "appenv/Shell.h"
#include "appenv/UserQueue.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxFonts.h"
#include "platform/display/DisplayScreen.h"
#include "platform/sys/SysFiles.h"
#include "platform/sys/SysText.h"
#include "platform/ui/UiEvents.h"
#include "runtime/Buffer.h"
#include "runtime/EncodeUt.h"
#include "runtime/LongMath.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "runtime/VornTypes.h"
#include "storage/FileSelect.h"
#include "storage/Hooks.h"
#include "storage/IOBase.h"
#include "storage/SetupProcs.h"

std::vector<std::string> Arguments_MacEnv;
char Copyright_MacEnv[80] = "";
Proc_MacEnv QuitProc_MacEnv = Terminate_MacEnv;
bool Terminated_MacEnv = false;
double ScreenFactor_MacEnv = 1.0;
double FontFactor_MacEnv = 1.0;
double WinToMacScaling_MacEnv = 1.0;
bool CombinedNames_MacEnv = false;
bool gInBackground_MacEnv = false;
bool LogoShown_MacEnv = false;
bool LogoSuppressed_MacEnv = false;
UiWindowRef theWindowPtr_MacEnv = 0;
UiWindowRef LogoWindowPtr_MacEnv = 0;
UiMenuBar theMenuBar_MacEnv;
EventRecord theEvent_MacEnv = {};

namespace {

constexpr int32_t CommandLineHigh = int32_t(sizeof(CommandLine_Program)) - 1;

// The items the command line text was made of, each whole, and the text they
// made: while the text is still that one, the search runs over the items and
// no quote or ", " inside an item can split it.
std::vector<std::string> TextItems;
std::string ComposedText;

// Somebody else may have changed the text (the application main empties it
// once it has opened the files): emptied, the items start afresh; changed
// otherwise, only the text can be searched.
void FollowTextChanges() {
  if (ComposedText == CommandLine_MacEnv) return;
  TextItems.clear();
  ComposedText.clear();
}

bool AppendToCommandLine(const std::string& separator, const std::string& item) {
  FollowTextChanges();
  const std::string quoted = separator + "\"" + item + "\"";
  const int32_t length = Length_Strings(CommandLine_MacEnv);
  if (int64_t(length) + int64_t(quoted.size()) > CommandLineHigh) return false;
  Concat_Strings(CommandLine_MacEnv, ConstStringRef(quoted.c_str(), int32_t(quoted.size())));
  // Items only describe a text they made from the start.
  if (ComposedText.empty() && length > 0) {
    TextItems.clear();
  } else {
    TextItems.push_back(item);
    ComposedText = CommandLine_MacEnv;
  }
  return true;
}

bool FindInItems(StringRef item, ConstStringRef pattern) {
  for (const std::string& candidate : TextItems) {
    const ConstStringRef text(candidate.c_str(), int32_t(candidate.size()));
    const int32_t at = SearchCap_Strings(text, pattern, 0);
    if (at < 0) continue;
    // The first item holding the pattern decides: it is the result only when
    // the pattern ends it, and only when it fits the item whole.
    if (at + Length_Strings(pattern) != int32_t(candidate.size())) return false;
    if (int32_t(candidate.size()) > item.High) return false;
    Assign_Strings(item, text);
    return true;
  }
  return false;
}

// The notice shown on the logo window and in the batch link's version reply.
constexpr char CopyrightText[] = "Copyright (c) 1992-2015 the Quorix developers";

constexpr int16_t MenuBarID = 129;
constexpr int16_t ApplicationMenuID = 1;

// Storage and the buffer heap reach this module through their hooks.
void InstallHooks() {
  Hook_GetFromCommandLine_MacEnv = GetFromCommandLine_MacEnv;
  Hook_AlertAndExit_MacEnv = AlertAndExit_MacEnv;
  AlertAndExit_Buffer = AlertAndExit_MacEnv;
  Hook_ShowLogo_MacEnv = ShowLogo_MacEnv;
  Hook_UpdateLogo_MacEnv = UpdateLogo_MacEnv;
  Hook_HideLogo_MacEnv = HideLogo_MacEnv;
}

// The program's menu bar resource holds only the application menu; the
// application main builds every other menu in code.
void DefineMenuBarResource() {
  std::string about = "About ";
  about += LongName_MacEnv;
  about += "...";
  MenuTemplate application{ApplicationMenuID, LongName_MacEnv, {{about, 0, 0, 0, true}}};
  DefineMenuBar_UiMenus(MenuBarID, {application});
}

// The logo window: its place, and what it shows, in unscaled pixels.
constexpr int16_t LogoLeft = 140, LogoTop = 102, LogoRight = 468, LogoBottom = 344;
char LogoMessage[80] = "";

int16_t Scaled(double v) { return int16_t(Round_LongMath(v * ScreenFactor_MacEnv)); }
int16_t ScaledSize(double size) { return int16_t(Round_LongMath(size * FontFactor_MacEnv)); }

void DrawTextAt(double h, double v, ConstStringRef text, int16_t size, const RGBColor& color) {
  RGBForeColor_Gfx(color);
  TextFont_Gfx(Geneva_GfxFonts);
  TextSize_Gfx(ScaledSize(size));
  TextMode_Gfx(SrcOr_Gfx);
  MoveTo_Gfx(Scaled(h), Scaled(v));
  DrawText_Gfx(text.Chars, 0, int16_t(Length_Strings(text)));
}

constexpr RGBColor LogoRed = {0xDD00, 0x0800, 0x0600};
constexpr RGBColor LogoBlue = {0x0000, 0x0000, 0xD400};
constexpr RGBColor LogoBlack = {0, 0, 0};

// The maker's mark, filled red shapes, and the contact block beside it.
void DrawMakerBlock() {
  RGBForeColor_Gfx(LogoRed);
  PenNormal_Gfx();
  GfxRect r;
  SetRect_Gfx(r, Scaled(12), Scaled(103), Scaled(58), Scaled(149));
  PaintOval_Gfx(r);
  SetRect_Gfx(r, Scaled(64), Scaled(103), Scaled(110), Scaled(149));
  PaintRect_Gfx(r);
  SetRect_Gfx(r, Scaled(38), Scaled(151), Scaled(84), Scaled(197));
  PaintRoundRect_Gfx(r, Scaled(16), Scaled(16));
  DrawTextAt(148, 115, "Quorix Laboratory Systems", 12, LogoBlack);
  DrawTextAt(148, 131, "Electrochemistry and", 12, LogoBlack);
  DrawTextAt(148, 147, "electrophysiology", 12, LogoBlack);
  DrawTextAt(148, 179, "support@quorix.example", 12, LogoBlack);
  DrawTextAt(148, 195, "www.quorix.example", 12, LogoBlack);
}

void DrawLogoContents() {
  GfxRect all;
  GetPortBounds_Gfx(GetPort_Gfx(), all);
  EraseRect_Gfx(all);
  DrawTextAt(10, 24, LongName_MacEnv, 18, LogoRed);
  DrawTextAt(10, 62, Version_MacEnv, 12, LogoBlue);
  DrawTextAt(10, 80, Copyright_MacEnv, 12, LogoBlack);
  DrawMakerBlock();
}

void DrawLogoMessage(ConstStringRef message) {
  GfxRect strip;
  SetRect_Gfx(strip, Scaled(0), Scaled(201), Scaled(324), Scaled(230));
  RGBBackColor_Gfx(RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
  EraseRect_Gfx(strip);
  DrawTextAt(10, 224, message, 12, LogoRed);
}

void DrawOKButton() {
  GfxRect button;
  SetRect_Gfx(button, Scaled(124), Scaled(211), Scaled(204), Scaled(230));
  RGBForeColor_Gfx(LogoBlack);
  PenNormal_Gfx();
  FrameRoundRect_Gfx(button, Scaled(10), Scaled(10));
  GfxRect outline = button;
  InsetRect_Gfx(outline, -4, -4);
  PenSize_Gfx(3, 3);
  FrameRoundRect_Gfx(outline, Scaled(16), Scaled(16));
  PenNormal_Gfx();
  TextFont_Gfx(Geneva_GfxFonts);
  TextSize_Gfx(ScaledSize(12));
  const int16_t width = StringWidth_Gfx("OK");
  MoveTo_Gfx(int16_t((button.left + button.right - width) / 2), int16_t(button.bottom - Scaled(5)));
  DrawString_Gfx("OK");
}

// Files the system asks the program to open at launch are in the queue
// before start-up: they reach the command line before the start-up
// procedure runs. Nothing more can arrive from a launch on this system, so
// the queue is not waited on.
void ProcessPendingHighLevelEvents() {
  EventRecord event;
  while (GetNextEvent_UiEvents(HighLevelEventMask_UiEvents, event)) ProcessAppleEvent_MacEnv(event);
}

bool CreateOrShowLogo() {
  if (LogoSuppressed_MacEnv) return false;
  if (IsValidWindow_UiWindows(LogoWindowPtr_MacEnv)) {
    ShowWindow_UiWindows(LogoWindowPtr_MacEnv);
    SelectWindow_UiWindows(LogoWindowPtr_MacEnv);
  } else {
    GfxRect bounds;
    SetRect_Gfx(bounds, Scaled(LogoLeft), Scaled(LogoTop), Scaled(LogoRight), Scaled(LogoBottom));
    LogoWindowPtr_MacEnv =
        NewCWindow_UiWindows(bounds, "About", true, DBoxProc_UiWindows, InFront_UiWindows, false, nullptr);
  }
  LogoShown_MacEnv = LogoWindowPtr_MacEnv != 0;
  return LogoShown_MacEnv;
}

// Key codes of the terminal layer's event stream that the About window tells apart.
constexpr uint8_t CodeNone = 0;
constexpr uint8_t CodeCharacter = 2;
constexpr uint8_t CodeLastKey = 47;
constexpr uint8_t CodeMouseDown = 48;
constexpr uint8_t CodeDeactivated = 52;
constexpr uint8_t CodeActivated = 53;
constexpr uint8_t CodeUpdate = 54;
constexpr uint8_t CodeWindowClick = 55;
constexpr uint8_t CodeOtherKey = 61;
constexpr uint8_t CodeOsEvent = 62;

// Without the terminal layer: the event queue read directly. Nobody can
// answer the About window on a screen without a display, so there an empty
// queue closes it as a key would.
uint8_t QueueInput(TerminalRecord*) {
  const bool event = WaitNextEvent_UiEvents(EveryEvent_UiEvents, theEvent_MacEnv, 6, nullptr);
  if (!event) return Backend_DisplayScreen() == DisplayBackend::headless ? CodeOtherKey : CodeNone;
  switch (theEvent_MacEnv.what) {
    case KeyDown_UiEvents:
    case AutoKey_UiEvents:
      return CodeCharacter;
    case MouseDown_UiEvents: {
      UiWindowRef window = 0;
      const int16_t part = FindWindow_UiWindows(theEvent_MacEnv.where, window);
      if (window != 0 && window != FrontWindow_UiWindows() && part == InContent_UiWindows) return CodeWindowClick;
      return CodeMouseDown;
    }
    case UpdateEvt_UiEvents:
      return CodeUpdate;
    case ActivateEvt_UiEvents:
      return (theEvent_MacEnv.modifiers & ActiveFlag_UiEvents) != 0 ? CodeActivated : CodeDeactivated;
    case OsEvt_UiEvents:
      return CodeOsEvent;
    case HighLevelEvent_UiEvents:
      ProcessAppleEvent_MacEnv(theEvent_MacEnv);
      return CodeNone;
    default:
      return CodeNone;
  }
}

void QueueFlush(TerminalRecord*) { FlushEvents_UiEvents(EveryEvent_UiEvents, 0); }

void DrawAboutWindow() {
  DrawLogoContents();
  DrawOKButton();
}

void LoadMenuBar() {
  DefineMenuBarResource();
  if (!GetNewMBar_UiMenus(MenuBarID, theMenuBar_MacEnv)) {
    AlertAndExit_MacEnv("Menu resource could not be loaded!");
    return;
  }
  SetMenuBar_UiMenus(theMenuBar_MacEnv);
}

}  // namespace

void MakeCommandLine_MacEnv(int32_t argc, const char* const* argv) {
  Arguments_MacEnv.clear();
  TextItems.clear();
  Clear_Strings(CommandLine_MacEnv);
  ComposedText.clear();
  for (int32_t i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    Arguments_MacEnv.emplace_back(argv[i]);
    char roman[CommandLineHigh + 1];
    const std::string& utf8 = Arguments_MacEnv.back();
    if (!RomanFromUtf8_SysText(utf8.c_str(), int32_t(utf8.size()), roman, CommandLineHigh)) continue;
    AppendToCommandLine(TextItems.empty() ? "" : ", ", roman);
  }
}

void AppendDocument_MacEnv(ConstStringRef path) {
  const std::string item(path.Chars, size_t(Length_Strings(path)));
  AppendToCommandLine(Length_Strings(CommandLine_MacEnv) == 0 ? "" : ",", item);
}

bool GetFromCommandLine_MacEnv(StringRef item, ConstStringRef pattern) {
  Clear_Strings(item);
  if (Length_Strings(pattern) == 0) return false;
  if (!TextItems.empty() && ComposedText == CommandLine_MacEnv) return FindInItems(item, pattern);
  return ScanCommandLine_Program(item, pattern);
}

void Terminate_MacEnv() { Terminated_MacEnv = true; }

bool Quitting_MacEnv() { return Terminated_MacEnv || QuitPending_UiEvents(); }

void AlertAndExit_MacEnv(ConstStringRef message) {
  if (Length_Strings(message) > 0) {
    Beep_Alert();
    OK_Alert(message);
  }
  Terminate_MacEnv();
}

void Initialize_MacEnv() {
  CombinedNames_MacEnv = false;
  WinToMacScaling_MacEnv = 1.0;
  theWindowPtr_MacEnv = 0;
  LogoWindowPtr_MacEnv = 0;
  QuitProc_MacEnv = Terminate_MacEnv;
  Terminated_MacEnv = false;
  gInBackground_MacEnv = false;
  LogoSuppressed_MacEnv = false;
  LogoShown_MacEnv = false;
  ScreenFactor_MacEnv = WinToMacScaling_MacEnv;
  FontFactor_MacEnv = 1.0;
  InstallHooks();

  InitModule_VornTypes();
  InitModule_UserQueue();
  InitModule_Buffer();
  InitModule_Graphics();
  Initialize_IOBase();
  // Saves killed midway left their temporaries beside the program's files.
  RemoveStaleTemporaries_SysFiles(DefaultDir_IOBase);
  InitModule_EncodeUt();
  InitModule_RealTime();
  InitModule_ModMenus();
  InitModule_TermIO();

  Define_Program();
  SetWaitOrWatchCursor_Mouse();
  // The quit and open-documents requests need no installing here: the event
  // reader hands them to ProcessAppleEvent_MacEnv.
  LoadMenuBar();
  ProcessPendingHighLevelEvents();

  Assign_Strings(Copyright_MacEnv, CopyrightText);
  LogoSuppressed_MacEnv = SearchCap_Strings(CommandLine_MacEnv, "-NOLOGO", 0) >= 0;
  Assign_Strings(Version_MacEnv, LongName_MacEnv);
  Concat_Strings(Version_MacEnv, " ");
  Concat_Strings(Version_MacEnv, "v2x90");
  Concat_Strings(Version_MacEnv, ", ");
  Concat_Strings(Version_MacEnv, "03-Oct-2015");

  char message[80] = "Initializing ";
  Concat_Strings(message, LongName_MacEnv);
  Concat_Strings(message, "...");
  ShowLogo_MacEnv(message);
  MarkLogo_MacEnv('1');

  InitModule_LongMath();
  InitModule_ModSound();
  InitModule_DialogUtils();
  Hook_InitModule_ScrollBars();
  Initialize_Printer();
  MarkLogo_MacEnv('2');
  Initialize_FileSelect();
  MarkLogo_MacEnv('3');
  Initialize_Shell();
  MarkLogo_MacEnv('4');
  MarkLogo_MacEnv('5');
  MarkLogo_MacEnv('6');

  // Division by zero and overflow give infinities for the whole run; this
  // exercises both once so that a trapping setup would show at start-up.
  volatile double big = DBL_MAX;
  volatile double infinite = (1.0 / (big - big)) * (big * big);
  (void)infinite;
}

uint8_t (*Hook_Input_ANSITerm)(TerminalRecord*) = QueueInput;
void (*Hook_Flush_ANSITerm)(TerminalRecord*) = QueueFlush;
void (*Hook_ShowClock_MacEnv)() = [] {};

int16_t ProcessAppleEvent_MacEnv(const EventRecord& event) {
  if (event.what != HighLevelEvent_UiEvents || event.message != CoreEventClass_UiEvents) return 0;
  const uint32_t id = HighLevelEventID_UiEvents(event);
  if (id == QuitApplication_UiEvents) {
    QuitProc_MacEnv();
    return 0;
  }
  if (id != OpenDocuments_UiEvents) return 0;
  constexpr size_t LongestPath = 255;
  for (const std::string& path : OpenDocumentsPaths_UiEvents()) {
    if (path.size() > LongestPath) return -50;
    AppendDocument_MacEnv(ConstStringRef(path.c_str(), int32_t(path.size())));
  }
  return 0;
}

void ShowLogo_MacEnv(ConstStringRef message) {
  GfxPort* const saved = GetPort_Gfx();
  if (!CreateOrShowLogo()) return;
  char text[80];
  Assign_Strings(text, message);
  SetPortWindowPort_UiWindows(LogoWindowPtr_MacEnv);
  DrawLogoContents();
  DrawLogoMessage(text);
  Assign_Strings(LogoMessage, text);
  FlushPortBuffer_UiWindows(LogoWindowPtr_MacEnv);
  SetPort_Gfx(saved);
}

void MarkLogo_MacEnv(char ch) {
  if (!LogoShown_MacEnv || !IsValidWindow_UiWindows(LogoWindowPtr_MacEnv)) return;
  GfxPort* const saved = GetPort_Gfx();
  SelectWindow_UiWindows(LogoWindowPtr_MacEnv);
  SetPortWindowPort_UiWindows(LogoWindowPtr_MacEnv);
  // Drawn with their cells so that each mark replaces the one before.
  RGBBackColor_Gfx(RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
  RGBForeColor_Gfx(LogoRed);
  TextFont_Gfx(Geneva_GfxFonts);
  TextSize_Gfx(ScaledSize(12));
  TextMode_Gfx(SrcCopy_Gfx);
  MoveTo_Gfx(Scaled(270), Scaled(224));
  DrawString_Gfx("  ");
  MoveTo_Gfx(Scaled(274), Scaled(224));
  DrawChar_Gfx(ch);
  TextMode_Gfx(SrcOr_Gfx);
  FlushPortBuffer_UiWindows(LogoWindowPtr_MacEnv);
  SetPort_Gfx(saved);
}

void UpdateLogo_MacEnv() {
  if (!LogoShown_MacEnv) return;
  char message[80];
  Assign_Strings(message, LogoMessage);
  ShowLogo_MacEnv(message);
}

void HideLogo_MacEnv() {
  if (IsValidWindow_UiWindows(LogoWindowPtr_MacEnv)) HideWindow_UiWindows(LogoWindowPtr_MacEnv);
  LogoShown_MacEnv = false;
}

void DisposeLogo_MacEnv() {
  if (IsValidWindow_UiWindows(LogoWindowPtr_MacEnv)) DisposeWindow_UiWindows(LogoWindowPtr_MacEnv);
  LogoWindowPtr_MacEnv = 0;
  LogoShown_MacEnv = false;
}

void AboutLogo_MacEnv() {
  HideLogo_MacEnv();
  if (!CreateOrShowLogo()) return;
  GfxPort* const saved = GetPort_Gfx();
  const uint8_t cursor = GetCursorShape_Mouse();
  SetPortWindowPort_UiWindows(LogoWindowPtr_MacEnv);
  DrawAboutWindow();
  FlushPortBuffer_UiWindows(LogoWindowPtr_MacEnv);
  Off_ModSound();
  SetArrowCursor_Mouse();
  while (WaitMouseUp_UiEvents()) {
  }
  for (bool open = true; open && !Terminated_MacEnv;) {
    const uint8_t code = Hook_Input_ANSITerm(RootTerminal_Shell);
    const UiWindowRef window = EventWindow_UiEvents(theEvent_MacEnv);
    if ((code >= CodeCharacter && code <= CodeLastKey) || code == CodeMouseDown || code == CodeOtherKey ||
        code == CodeOsEvent) {
      open = false;
    } else if (code == CodeUpdate && window == LogoWindowPtr_MacEnv) {
      BeginUpdate_UiWindows(LogoWindowPtr_MacEnv);
      SetPortWindowPort_UiWindows(LogoWindowPtr_MacEnv);
      DrawAboutWindow();
      EndUpdate_UiWindows(LogoWindowPtr_MacEnv);
      FlushPortBuffer_UiWindows(LogoWindowPtr_MacEnv);
    } else if (code == CodeWindowClick) {
      UiWindowRef clicked = 0;
      FindWindow_UiWindows(theEvent_MacEnv.where, clicked);
      if (clicked != LogoWindowPtr_MacEnv) open = false;
    }
  }
  SetCursorShape_Mouse(cursor);
  Hook_Flush_ANSITerm(RootTerminal_Shell);
  HideLogo_MacEnv();
  SetPort_Gfx(saved);
}

void Shutdown_MacEnv() {
  ExecuteAfterStack_UserQueue();
  Off_ModSound();
  // The console's window records live in the buffer heap handed back next;
  // its clip region belongs to the drawing layer and would be lost with them,
  // and the pointer to the records would dangle.
  if (RootWindow_Shell != nullptr) {
    DisposeClipRegion_ModWindow(RootWindow_Shell);
    RootWindow_Shell = nullptr;
  }
  Shutdown_Buffer();
  DisposeLogo_MacEnv();
  Shutdown_FileSelect();
}

int32_t Run_MacEnv(int32_t argc, const char* const* argv) {
  MakeCommandLine_MacEnv(argc, argv);
  // The one-time initialisation of the modules whose start values are not
  // constants: the cursor state and the alerts, which storage reaches through
  // its hooks.
  InitModule_Mouse();
  InitModule_Alert();
  Initialize_MacEnv();
  Run_Shell(StartupProc_MacEnv);
  Shutdown_MacEnv();
  return 0;
}
