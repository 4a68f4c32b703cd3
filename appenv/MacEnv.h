#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/UiEvents.h"
#include "platform/ui/UiMenus.h"
#include "platform/ui/UiWindows.h"
#include "runtime/Strings.h"
#include "storage/Program.h"

// The program's life cycle from the process entry to its exit: the command
// line, the start-up of the base modules in their fixed order, the quit and
// open-documents requests, the logo and about window, and the shutdown. It
// also holds the program-wide environment variables; the identity itself
// (creator, names, version, command line, start-up procedure) stays in the
// storage's program module, and the names below refer to it.

struct TerminalRecord;  // a character terminal, owned by the terminal layer

using Proc_MacEnv = void (*)();

// The identity, one copy, kept by the program module.
inline uint32_t& Creator_MacEnv = Creator_Program;
inline char (&ShortName_MacEnv)[40] = ShortName_Program;
inline char (&LongName_MacEnv)[40] = LongName_Program;
inline char (&Version_MacEnv)[80] = Version_Program;
// Each process argument in double quotes, joined by ", "; the paths of
// open-documents requests are appended.
inline char (&CommandLine_MacEnv)[1024] = CommandLine_Program;
inline StartupProc& StartupProc_MacEnv = StartupProc_Program;

// The process arguments 1..argc-1 as the system gave them (UTF-8), each
// whole: the text above cannot tell an argument holding a quote or ", " from
// two items, and cannot hold what does not fit it.
extern std::vector<std::string> Arguments_MacEnv;

extern char Copyright_MacEnv[80];
extern Proc_MacEnv QuitProc_MacEnv;
extern bool Terminated_MacEnv;
extern double ScreenFactor_MacEnv;
extern double FontFactor_MacEnv;
extern double WinToMacScaling_MacEnv;
extern bool CombinedNames_MacEnv;
extern bool gInBackground_MacEnv;
extern bool LogoShown_MacEnv;
extern bool LogoSuppressed_MacEnv;
// The notebook console's window and the logo window; NIL while none exists.
extern UiWindowRef theWindowPtr_MacEnv;
extern UiWindowRef LogoWindowPtr_MacEnv;
// The menu bar read from the menu bar resource 129.
extern UiMenuBar theMenuBar_MacEnv;
// The last event the event reader read.
extern EventRecord theEvent_MacEnv;
// Passed as the window to go behind: in front of all windows.
constexpr UiWindowRef AdrNegOne_MacEnv = InFront_UiWindows;

// Process entry: keeps the arguments, builds the command line, runs the
// module initialisation, Initialize_MacEnv, the shell with the start-up
// procedure and Shutdown_MacEnv. The process exit code is 0.
int32_t Run_MacEnv(int32_t argc, const char* const* argv);
// The command line and Arguments_MacEnv from the process arguments 1..argc-1.
// An argument that does not fit the text whole, or has characters Mac OS
// Roman lacks, is left out of the text (it stays in Arguments_MacEnv), so the
// text never names a path that was cut or changed into another one.
void MakeCommandLine_MacEnv(int32_t argc, const char* const* argv);
// An open-documents request for one path: appended as a comma (none when the
// command line is empty) and the path in double quotes; a path that does not
// fit whole is left out of the text.
void AppendDocument_MacEnv(ConstStringRef path);

// The quit and open-documents requests, as the event reader meets them
// (high-level events): quit runs QuitProc_MacEnv; open-documents appends each
// path to the command line. The result is 0, or the error that stopped the
// open-documents request (-50 for a path longer than 255 bytes); the paths
// appended before it stay.
int16_t ProcessAppleEvent_MacEnv(const EventRecord& event);

// What the About window reads of the terminal layer: the next event of the
// root terminal as its key code (with theEvent_MacEnv set to the event), and
// the discarding of pending events. Without the terminal layer the event
// queue is read directly.
extern uint8_t (*Hook_Input_ANSITerm)(TerminalRecord* terminal);
extern void (*Hook_Flush_ANSITerm)(TerminalRecord* terminal);
// Brings the control window's clock up to date: for a run of minutes on the
// main thread that reads no events (an amplifier's calibration), whose clock
// would otherwise stand still. Nothing until the program sets it.
extern void (*Hook_ShowClock_MacEnv)();

void Initialize_MacEnv();
void Shutdown_MacEnv();
void Terminate_MacEnv();
// The program is on its way out: terminated, or a quit request (a signal's,
// the window system's) waits for the main loop. A long run that keeps the
// main loop waiting ends early when it sees this, so that the quit comes soon.
bool Quitting_MacEnv();
void AlertAndExit_MacEnv(ConstStringRef message);
bool GetFromCommandLine_MacEnv(StringRef item, ConstStringRef pattern);

// The logo and about window.
void ShowLogo_MacEnv(ConstStringRef message);
void MarkLogo_MacEnv(char ch);
void UpdateLogo_MacEnv();
void HideLogo_MacEnv();
void DisposeLogo_MacEnv();
void AboutLogo_MacEnv();
