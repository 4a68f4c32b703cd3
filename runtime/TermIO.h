#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The notebook writer: every module writes its messages through it. Text
// gathers in a pending line; ending the line appends it to the text buffer
// "List" of directory "Shell", the notebook, and hands it to the terminal.

constexpr int32_t NotebookMaxLines_TermIO = 20000;  // the notebook's line cap when we create it
constexpr int32_t PendingCapacity_TermIO = 1024;    // characters of one pending line

// How the notebook terminal sees text as it is written: pieces of a line
// (lineEnd false) and the end of a line (lineEnd true, empty text), each with
// the highlighting in force. nullptr until the terminal layer installs its own.
using TermIOOutputProc = void (*)(ConstStringRef text, bool highlighted, bool lineEnd);
extern TermIOOutputProc Output_TermIO;

// Ended lines also go to standard output (as UTF-8); on by default when the
// program runs without a display.
extern bool EchoToStdout_TermIO;
// Set whenever a line lands in the notebook; whoever saves the notebook clears it.
extern bool NotebookWritten_TermIO;
// Highlighting in force: on while an alert line is written.
extern bool Highlight_TermIO;
// Highlighted lines written since InitModule_TermIO.
extern int32_t AlertLines_TermIO;

// Starts with an empty pending line.
void InitModule_TermIO();
void WriteString_TermIO(ConstStringRef text);
void WriteLine_TermIO(ConstStringRef text);
void WriteLn_TermIO();
// One highlighted line and a beep.
void WriteAlertLine_TermIO(ConstStringRef text);
// Decimal, right-aligned in a field of the given width (wider when the digits need it).
void WriteInt_TermIO(int32_t value, int32_t width);
void WriteCard_TermIO(uint32_t value, int32_t width);
