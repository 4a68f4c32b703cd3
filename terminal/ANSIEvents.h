#pragma once
#include <cstdint>

#include "platform/ui/UiEvents.h"
#include "platform/ui/UiWindows.h"
#include "terminal/ANSIBase.h"

// The reader of the platform's events: it does what the window system must do
// itself (menu selection, dragging, growing, zooming and closing windows,
// update bracketing) and turns keys, clicks and window events into the
// program's (code, character, modifiers) triple, counting double and triple
// clicks and reporting drags across cells. Read only through the terminal
// (NextEvent_ANSITerm).

struct TerminalRecord;

// An event to deliver once more (ReadAgain_ANSITerm).
// Seconds until a module wants the next main-loop pass (the batch link's next
// poll); the event wait sleeps no longer than that. Without one: a long time.
extern double (*Hook_SecondsToNextPass_ANSIEvents)();

extern bool Again_ANSIEvents;
extern EventKeyCode AgainKey_ANSIEvents;
extern char AgainCharacter_ANSIEvents;
extern uint8_t AgainModifiers_ANSIEvents;
// The window of the last mouse or window event; 0 for keys.
extern UiWindowRef FoundWindow_ANSIEvents;
// The mouse went down in the front window's text area and may still be held.
extern bool Dragging_ANSIEvents;

// The next event for the terminal's window; false when nothing is to be
// delivered (code, character and modifiers are then 0, except for a NIL
// terminal, which leaves them alone).
bool NextEvent_ANSIEvents(TerminalRecord* terminal, EventKeyCode& code, char& character, uint8_t& modifiers);
// Whether an event waits that would be delivered; events that would not are
// read and handled here.
bool EventAvailable_ANSIEvents();
// The key translation of a key-down or auto-key event.
void TranslateCharacterCode_ANSIEvents(const EventRecord& event, bool applicationMode, EventKeyCode& code,
                                       char& character);
// The modifier keys held now, as modifier bits.
uint8_t KeyDown_ANSIEvents();
// Clears the re-delivery, dragging, event window and last key code.
void InitModule_ANSIEvents();
