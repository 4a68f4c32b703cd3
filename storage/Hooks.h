#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// What the storage modules call of the application environment and of later
// subsystems, which link storage and not the reverse: each such operation is a
// procedure variable named Hook_<operation>, set by the module that owns the
// operation when it initialises. The defaults are what a program without a
// screen does: alerts become highlighted notebook lines and questions take
// their default answer.

// The message line break and column separator of alert texts.
constexpr char LF_Alert[] = "\r";
constexpr char TAB_Alert[] = "   ";

using AlertMessageProc = void (*)(ConstStringRef message);
using AlertChoiceProc = int32_t (*)(ConstStringRef message, ConstStringRef button1,
                                    ConstStringRef button2, ConstStringRef button3,
                                    int32_t defaultButton);

// The one-button alert (ALRT 131).
extern AlertMessageProc Hook_OK_Alert;
// The file-error alert: the text, ": " and the text of the last file result.
extern AlertMessageProc Hook_IOError_Alert;
// Three buttons; returns the number 1..3 of the button chosen.
extern AlertChoiceProc Hook_Choice_Alert;
// A fatal error: shows the message and asks the program to end.
extern AlertMessageProc Hook_AlertAndExit_MacEnv;


// The system beep before an alert; without a screen nothing sounds.
extern void (*Hook_Beep_Alert)();
// The four-text alert (ALRT 160).
using BigAlertProc = void (*)(ConstStringRef text0, ConstStringRef text1, ConstStringRef text2,
                              ConstStringRef text3);
extern BigAlertProc Hook_Big_Alert;
