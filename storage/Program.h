#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Which program this is: its creator code, names, start-up procedure and the
// sizes of its buffer heap. The application environment reads the identity
// from here; it is set once during start-up, before any buffer exists.

using StartupProc = void (*)();

extern uint32_t Creator_Program;       // 'FerC', host byte order
extern char ShortName_Program[40];
extern char LongName_Program[40];
// The long name, a blank, the version and its date; built by the application
// environment during start-up.
extern char Version_Program[80];
// Each process argument in double quotes, joined by ", "; the application
// environment builds it and appends the paths of open-document requests.
extern char CommandLine_Program[1024];
// What the shell runs once start-up is done; NIL until Define_Program.
extern StartupProc StartupProc_Program;

// The application main's start-up procedure (runs the program as a potentiostat
// in amplifier-only mode); installed by the application main when it initialises.
// The default has nothing to run.
extern StartupProc Hook_StartQuorix_ExecStellion;

// Finds the command-line item that holds the pattern, letter case ignored: a
// quoted item only when the pattern ends it (a file extension), an unquoted one
// when the pattern lies in it. Installed by the application environment; the
// default searches CommandLine_Program.
using GetFromCommandLineProc = bool (*)(StringRef item, ConstStringRef pattern);
// The search over the command-line text: the item (quoted or ended by a blank
// or comma) that holds pattern; FALSE when there is none, it is empty, or it
// does not fit item.
bool ScanCommandLine_Program(StringRef item, ConstStringRef pattern);
extern GetFromCommandLineProc Hook_GetFromCommandLine_MacEnv;

// The identity, the start-up procedure and the buffer-heap sizes, in that order.
void Define_Program();
