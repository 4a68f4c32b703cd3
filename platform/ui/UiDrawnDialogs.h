#pragma once
#include "platform/ui/UiFileChoice.h"
#include "platform/ui/UiResponder.h"
#include "platform/ui/UiWindows.h"

// The drawn form of every modal question: a dialog window on the virtual
// screen whose items we draw (frame, icon, static texts, edit fields with
// caret and selection, buttons with the default ring, check boxes, radio
// buttons, popups) and a modal loop of its own on the event queue, so a person
// at the screen answers it and a test drives it with the same input. Other
// windows get their update events meanwhile and nothing else. A quit request
// ends the question (Cancel, or the default button where there is none) and is
// handed on once the question has closed, so the program quits the usual way.

// The responder's drawn form (alerts, dialogs, colour, page setup, print).
ModalAnswer Answer_UiDrawnDialogs(ModalQuestion& question);
// The file choice's drawn form: a folder list with the parent folder, the
// name of a save and the type filter of an open.
FileChoiceAnswer AnswerFile_UiDrawnDialogs(const FileChoiceRequest& request);
// Installs both drawn forms; only with a screen someone looks at.
void Install_UiDrawnDialogs();
// Who redraws another window of the program when its update event arrives
// while a question is open; NIL: the update is taken off undrawn.
void SetUpdateProc_UiDrawnDialogs(void (*update)(UiWindowRef window));
// The window of the innermost question open now; 0 when none.
UiWindowRef Window_UiDrawnDialogs();
