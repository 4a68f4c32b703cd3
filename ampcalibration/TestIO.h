#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Test progress to the notebook, written only while test output is enabled
// (the test level of ADMeasure is not 0), and the text of the last failure
// of a calibration or test step. Every writer but the line end advances the
// busy cursor whether or not it writes, so a long silent run shows activity.

constexpr int32_t ErrorTextHigh_TestIO = 127;
extern char ErrorText_TestIO[ErrorTextHigh_TestIO + 1];

void InitModule_TestIO();
bool Enabled_TestIO();
void Write_TestIO(char character);
void WriteString_TestIO(ConstStringRef text);
// Both line writers force the notebook to redraw.
void WriteLine_TestIO(ConstStringRef text);
void WriteLn_TestIO();
void WriteInt_TestIO(int32_t value, int32_t width);
void WriteReal_TestIO(double value, int32_t width, int32_t digits);
void WriteRealFixed_TestIO(double value, int32_t width, int32_t decimals);
void WriteEngineering_TestIO(double value, int32_t width, int32_t digits);
// The failure text, kept within its 128 characters.
void SetErrorText_TestIO(ConstStringRef text);
