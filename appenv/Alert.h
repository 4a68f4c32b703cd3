#pragma once
#include <cstdint>

#include "runtime/Strings.h"
#include "storage/Hooks.h"

// The program's modal questions: message alerts, yes/no questions, the choice
// among up to three buttons, string, long-text and number prompts and the
// file-error alert. They go through the platform's one responder, so a
// question nobody sees is answered from the script or by its default button.
// LF_Alert and TAB_Alert are defined beside the storage hooks (storage/Hooks.h).

// Storage's alert hooks and the buffer heap's alert procedures point here
// after this has run; called at the application environment's start.
void InitModule_Alert();

// Silences the sound hook and sounds one system beep.
void Beep_Alert();
// n beeps in a row, at least one; the interval is accepted and not used.
void Bell_Alert(double interval, int32_t n);

// ALRT 131 with the message as ^0.
void OK_Alert(ConstStringRef message);
// ALRT 133 (Yes the default) or 132 (No the default); TRUE for Yes.
bool YesNo_Alert(ConstStringRef question, bool yesIsDefault);
// The question before a tree file of another version is loaded: "This is " +
// age ("an older", "an unknown", "a too old") + " \"" + kind + "\"-file version
// (v" + version + ")." + a line break + "Load anyway?". TRUE for Yes; on No
// the notebook says the user cancelled.
bool LoadOtherVersion_Alert(ConstStringRef age, ConstStringRef kind, int32_t version, bool yesIsDefault);
// Default 1 Yes (ALRT 134), 3 Cancel (ALRT 135), else No (ALRT 136);
// answers 1 Yes, 2 No, 3 Cancel.
int32_t YesNoCancel_Alert(ConstStringRef question, int32_t defaultButton);
// ALRT 160 with the four texts as ^0 to ^3.
void Big_Alert(ConstStringRef text0, ConstStringRef text1, ConstStringRef text2,
               ConstStringRef text3);
// A beep, then OK_Alert with the text (79 characters at most), ": " and the
// message of the last file-system result, 127 characters in all.
void IOError_Alert(ConstStringRef text);
// DLOG 137: a button for each non-empty text; returns 1..3 for the button
// pressed, 0 when the dialog cannot be made.
int32_t Choice_Alert(ConstStringRef message, ConstStringRef button1, ConstStringRef button2,
                     ConstStringRef button3, int32_t defaultButton);
// Choice_Alert for a question that is asked again until the person's action
// shows (Retry, or a prompt repeated while a measurement disagrees). Headless
// and unscripted it is asked once more and then answered with giveUpButton,
// which the notebook is told, so a run nobody watches never loops; `retried`
// carries that between the askings and starts FALSE. Unanswered while the
// program is quitting (a signal), the first asking takes giveUpButton
// already: nobody is going to do what it asks.
int32_t RepeatedChoice_Alert(ConstStringRef message, ConstStringRef button1, ConstStringRef button2,
                             ConstStringRef button3, int32_t defaultButton, int32_t giveUpButton, bool& retried);

// String prompts (DLOG 150, two strings DLOG 153); TRUE for OK. A text longer
// than the variable holds (256 at most) is offered again, cut, with
// "Truncated: " before the prompt.
bool EditString_Alert(ConstStringRef prompt, StringRef text);
bool Edit2Strings_Alert(ConstStringRef prompt1, StringRef text1, ConstStringRef prompt2,
                        StringRef text2);
bool ShowString_Alert(ConstStringRef prompt, ConstStringRef text);
// The long-text editor (DLOG 2000), up to 1023 characters; with returnIsOK
// Return confirms, else it starts a new line.
bool EditBigString_Alert(ConstStringRef prompt, StringRef text, bool returnIsOK);
void ShowBigString_Alert(ConstStringRef prompt, ConstStringRef text);

// Number prompts in DLOG 150: the value typed, or the default on Cancel or a
// text that does not read whole (SI magnitude letters allowed).
int32_t Number_Alert(ConstStringRef prompt, int32_t defaultValue);
double Real_Alert(ConstStringRef prompt, double defaultValue);
double Fixed_Alert(ConstStringRef prompt, double defaultValue, int32_t decimals);
