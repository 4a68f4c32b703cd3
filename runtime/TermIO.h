#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The notebook writer: every module writes its messages through it. Text
// gathers in a pending line and is drawn at the bottom of the notebook's
// terminal as it comes; ending the line appends the pending line to the text
// buffer "List" of directory "Shell", the notebook. Writing works before the
// notebook window exists: the screen half is then skipped and the buffer
// still receives every line.

constexpr int32_t NotebookMaxLines_TermIO = 20000;  // the notebook's line cap when we create it
constexpr int32_t PendingCapacity_TermIO = 256;     // the pending line: 255 characters and a NUL

// The width in characters of the notebook at its default size, in its
// default font, in the narrowest program kind (the chart recorder's): the
// program's longer messages are written in lines of at most this many, so
// that the person reads them whole, in every kind.
constexpr int32_t MessageWidth_TermIO = 57;

// The notebook's separator line written by ClearScreen_TermIO.
inline constexpr char Separator_TermIO[] =
    " (* ------------------------------------------------------------ *) ";

// How the notebook terminal sees text as it is written: pieces of a line
// (lineEnd false; the whole text, also beyond what the pending line keeps) and
// the end of a line (lineEnd true, empty text), each with the highlighting in
// force. nullptr until the notebook window installs its own.
using TermIOOutputProc = void (*)(ConstStringRef text, bool highlighted, bool lineEnd);
extern TermIOOutputProc Output_TermIO;

// The screen operations of the notebook window. Without a notebook window they
// do nothing, which is right: the lines are in "List" all the same.
// Moves the notebook terminal's cursor to a new bottom row (the screen scrolls up).
extern void (*Hook_NewBottomLine_TermWindow)();
// Erases the notebook terminal's screen, cursor home.
extern void (*Hook_EraseScreen_TermWindow)();
// Pushes the drawing of the editor's window to the screen.
extern void (*Hook_ForceUpdate_TermWindow)();
// Rendition of the editor's console: highlighted or normal.
extern void (*Hook_SetHighlight_TermWindow)(bool on);

// Ended lines also go to standard output (as UTF-8); on by default when the
// program runs without a display.
extern bool EchoToStdout_TermIO;
// TRUE when output happened since the last flush; the notebook window redraws
// itself on its next event when it is set.
extern bool Written_TermIO;
// Highlighting in force (SetHighlight_TermIO).
extern bool Highlight_TermIO;
// Alert lines written since InitModule_TermIO.
extern int32_t AlertLines_TermIO;

// Empties the pending line; a new screen line is owed; nothing written.
void InitModule_TermIO();
// A line break in a text (CR, LF or CR LF) ends the line there, in every writer.
void WriteString_TermIO(ConstStringRef text);
void Write_TermIO(char character);
// Ends the line: the pending line (also an empty one) becomes a line of "List".
void WriteLn_TermIO();
void WriteLine_TermIO(ConstStringRef text);
// A highlighted line of its own, and one beep.
void WriteAlertLine_TermIO(ConstStringRef text);
// A message in lines of at most MessageWidth_TermIO characters: broken at
// blanks, a quoted name kept on one line wherever it fits on one (a longer
// one parted after a '/'), the lines after the first indented two blanks
// more than the message. A text that fits stays one line.
void WriteMessage_TermIO(ConstStringRef text);
// The same as highlighted lines of their own, and one beep.
void WriteAlertMessage_TermIO(ConstStringRef text);
// While held (hold TRUE), alert lines and messages are kept back in order;
// the matching hold FALSE writes them as they would have been written. The
// batch link holds them while a controller's command runs, so that the
// reasons of a refusal follow the line with its answer.
void HoldAlerts_TermIO(bool hold);
// " TRUE" or "FALSE".
void WriteBoolean_TermIO(bool value);
// Decimal, right-aligned in the width; a number that does not fit shows
// asterisks; a width below 1 writes the digits only.
void WriteInt_TermIO(int32_t value, int32_t width);
void WriteCard_TermIO(uint32_t value, int32_t width);
void WriteAddress_TermIO(const void* address, int32_t width);
// "%.*E" with digits decimals in a field of digits + 7, blanks in front up to
// the width; width asterisks when digits + 7 exceeds the width.
void WriteReal_TermIO(double value, int32_t width, int32_t digits);
void WriteRealFixed_TermIO(double value, int32_t width, int32_t decimals);
// width - digits blanks, then the value with an SI magnitude letter in digits characters.
void WriteEngineering_TermIO(double value, int32_t width, int32_t digits);
// One 0 or 1 per bit, bit 0 rightmost.
void WriteSet16_TermIO(uint16_t set, int32_t width);
// hh:mm:ss.mmm of a time stamp; "n.a." for no valid number.
void WriteTime_TermIO(double time);
// yyyy/mm/dd hh:mm:ss.mmm of a time stamp; "n.a." for no valid number.
void WriteDate_TermIO(double time);
// Following output on the editor's console is drawn highlighted (or normal).
void SetHighlight_TermIO(bool on);
// A non-empty pending line becomes a line of "List"; the next output starts a
// new screen line.
void Flush_TermIO();
void ForceUpdate_TermIO();
// Ends the pending line, writes the separator line into "List" and erases the
// notebook's screen.
void ClearScreen_TermIO();
