/*
 * Passes test progress on to the terminal notebook. Each writer first calls the local Busy helper,
 * which moves the cursor before it checks whether test output is enabled. Only then does the
 * writer hand its arguments, unchanged, to the matching TermIO writer. The error text is a module
 * buffer that InitModule empties and SetErrorText overwrites.
 */
#include "ampcalibration/TestIO.h"

#include "appenv/Mouse.h"
#include "daq/ADMeasure.h"
#include "runtime/TermIO.h"

char ErrorText_TestIO[ErrorTextHigh_TestIO + 1] = {};

namespace {

// The animated busy cursor: the watch while one is shown, else the wait
// cursor's next frame.
bool Busy()
{
  SetWaitOrWatchCursor_Mouse();
  return Enabled_TestIO();
}

}  // namespace

void InitModule_TestIO() { Clear_Strings(ErrorText_TestIO); }

// The level is read on every call, so setting it to 0 during a run silences every later writer at
// once.
bool Enabled_TestIO() { return TestWriteMode_ADMeasure != 0; }

void Write_TestIO(char character)
{
  if (Busy()) Write_TermIO(character);
}

void WriteString_TestIO(ConstStringRef text)
{
  if (Busy()) WriteString_TermIO(text);
}

void WriteLine_TestIO(ConstStringRef text)
{
  if (!Busy()) return;
  WriteString_TermIO(text);
  WriteLn_TermIO();
  ForceUpdate_TermIO();
}

void WriteLn_TestIO()
{
  if (!Enabled_TestIO()) return;
  WriteLn_TermIO();
  ForceUpdate_TermIO();
}

void WriteInt_TestIO(int32_t value, int32_t width)
{
  if (Busy()) WriteInt_TermIO(value, width);
}

void WriteReal_TestIO(double value, int32_t width, int32_t digits)
{
  if (Busy()) WriteReal_TermIO(value, width, digits);
}

void WriteRealFixed_TestIO(double value, int32_t width, int32_t decimals)
{
  if (Busy()) WriteRealFixed_TermIO(value, width, decimals);
}

void WriteEngineering_TestIO(double value, int32_t width, int32_t digits)
{
  if (Busy()) WriteEngineering_TermIO(value, width, digits);
}

void SetErrorText_TestIO(ConstStringRef text) { Assign_Strings(ErrorText_TestIO, text); }
