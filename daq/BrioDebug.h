#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The interface's debug log of FIFO activity: created at the interface's
// initialisation when "BrioDebug.On" exists, named by kind and time, and fed
// with the trace lines of the FIFO operations and the pump.

extern char DebugFile_BrioDebug[256];
extern bool DebugOn_BrioDebug;
// 0 never requested; 1 failed; 2 requested, made at the next activation;
// 3 open and writing; 4 open, not writing.
extern uint8_t DebugStatus_BrioDebug;

void InitModule_BrioDebug();
void Activate_BrioDebug();
void Shutdown_BrioDebug();
// line := title + " " + time of day with milliseconds + "  ".
void DebugTitleAndTime_BrioDebug(ConstStringRef title, StringRef line);
// Written as one line only while writing (status 3).
void DebugWrite_BrioDebug(ConstStringRef text);
void MakeDebugFile_BrioDebug();
