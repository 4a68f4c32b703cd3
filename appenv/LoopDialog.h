#pragma once

// An idle dialog record of the dialog framework, prepared when the framework
// starts and closed at its shutdown; nothing else opens it.

struct DialogRecord;  // a dialog of the dialog framework

// The framework's record clearing, installed by the framework; closing goes
// through Hook_Shutdown_ModDialog (HelpDialog.h).
extern void (*Hook_ClearRecord_ModDialogUt)(DialogRecord*& dialog);

// Clears the record; not waiting, invert time 0.0, empty text.
void InitModule_LoopDialog();
// Closes the record.
void Shutdown_LoopDialog();
