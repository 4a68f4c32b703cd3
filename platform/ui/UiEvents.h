#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/Gfx.h"
#include "platform/ui/UiWindows.h"

// The event queue: every input of the program arrives here as the person
// gives it (mouse, keys, menu choices, quit and open requests, window
// requests), posted by the display backend or, the same way, by tests and
// macro playback. The program reads it with the classic event calls, which
// also produce activate, update and null events, run the event-loop timers and
// wait on the time base (virtual in tests). Keys use Apple's virtual key codes
// and Mac OS Roman characters; on Linux Ctrl is command, Alt is option, the
// Super key is control, Shift and Caps Lock are themselves.

struct EventRecord {
  uint16_t what;
  uint32_t message;
  uint32_t when;       // ticks (Tick_Count) when the input arrived
  GfxPoint where;      // global
  uint16_t modifiers;
  int16_t clickCount;  // mouse down and up: 1 single, 2 double, 3 triple click; else 0
};

// Event kinds (`what`).
constexpr uint16_t NullEvent_UiEvents = 0;
constexpr uint16_t MouseDown_UiEvents = 1;
constexpr uint16_t MouseUp_UiEvents = 2;
constexpr uint16_t KeyDown_UiEvents = 3;
constexpr uint16_t KeyUp_UiEvents = 4;
constexpr uint16_t AutoKey_UiEvents = 5;
constexpr uint16_t UpdateEvt_UiEvents = 6;    // message: the window
constexpr uint16_t ActivateEvt_UiEvents = 8;  // message: the window; ActiveFlag: activated
constexpr uint16_t WindowEvt_UiEvents = 12;   // message: action << 24 | the window
constexpr uint16_t MenuChoiceEvt_UiEvents = 13;  // message: menu ID << 16 | item
constexpr uint16_t OsEvt_UiEvents = 15;       // message: kind << 24 | flags
constexpr uint16_t HighLevelEvent_UiEvents = 23;  // message: event class; where: event ID

// Event masks.
constexpr uint16_t MDownMask_UiEvents = 0x0002;
constexpr uint16_t MUpMask_UiEvents = 0x0004;
constexpr uint16_t KeyDownMask_UiEvents = 0x0008;
constexpr uint16_t KeyUpMask_UiEvents = 0x0010;
constexpr uint16_t AutoKeyMask_UiEvents = 0x0020;
constexpr uint16_t UpdateMask_UiEvents = 0x0040;
constexpr uint16_t ActivMask_UiEvents = 0x0100;
constexpr uint16_t HighLevelEventMask_UiEvents = 0x0400;
constexpr uint16_t WindowMask_UiEvents = 0x1000;
constexpr uint16_t MenuChoiceMask_UiEvents = 0x2000;
constexpr uint16_t OsMask_UiEvents = 0x8000;
constexpr uint16_t EveryEvent_UiEvents = 0xFFFF;

// Modifier bits.
constexpr uint16_t ActiveFlag_UiEvents = 0x0001;
constexpr uint16_t BtnState_UiEvents = 0x0080;  // set while the button is UP
constexpr uint16_t CmdKey_UiEvents = 0x0100;
constexpr uint16_t ShiftKey_UiEvents = 0x0200;
constexpr uint16_t AlphaLock_UiEvents = 0x0400;
constexpr uint16_t OptionKey_UiEvents = 0x0800;
constexpr uint16_t ControlKey_UiEvents = 0x1000;

// Key events: the character in bits 0-7, the virtual key code in bits 8-15.
constexpr uint32_t CharCodeMask_UiEvents = 0x000000FF;
constexpr uint32_t KeyCodeMask_UiEvents = 0x0000FF00;

// OS events: the kind in the message's high byte.
constexpr uint8_t SuspendResumeMessage_UiEvents = 0x01;  // bit 0 of the message: resumed
constexpr uint8_t MouseMovedMessage_UiEvents = 0xFA;     // where: the pointer
// The wheel turned: the low 16 bits of the message are the notches (signed,
// positive toward the person, down a list); where: the pointer.
constexpr uint8_t MouseWheelMessage_UiEvents = 0xFB;
constexpr uint32_t ResumeFlag_UiEvents = 1;

// Window events: what the person (or the display) asks of a window.
constexpr uint8_t CloseRequest_UiEvents = 1;
constexpr uint8_t WindowMoved_UiEvents = 2;
constexpr uint8_t WindowResized_UiEvents = 3;
constexpr uint8_t WindowZoomed_UiEvents = 4;

// High-level events: the event class in the message, the event ID in where
// (v the high 16 bits, h the low ones).
constexpr uint32_t CoreEventClass_UiEvents = 0x61657674;   // 'aevt'
constexpr uint32_t QuitApplication_UiEvents = 0x71756974;  // 'quit'
constexpr uint32_t OpenDocuments_UiEvents = 0x6F646F63;    // 'odoc'

// Apple's virtual key codes of the keys that have no character of their own
// or that the program looks at by code.
constexpr uint8_t KeyReturn_UiEvents = 36;
constexpr uint8_t KeyTab_UiEvents = 48;
constexpr uint8_t KeySpace_UiEvents = 49;
constexpr uint8_t KeyDelete_UiEvents = 51;  // backspace
constexpr uint8_t KeyEnter_UiEvents = 52;   // the Enter key of portable keyboards
constexpr uint8_t KeyEscape_UiEvents = 53;
constexpr uint8_t KeyCommand_UiEvents = 55;
constexpr uint8_t KeyShift_UiEvents = 56;
constexpr uint8_t KeyCapsLock_UiEvents = 57;
constexpr uint8_t KeyOption_UiEvents = 58;
constexpr uint8_t KeyControl_UiEvents = 59;
constexpr uint8_t KeyPadDecimal_UiEvents = 65;
constexpr uint8_t KeyPadMultiply_UiEvents = 67;
constexpr uint8_t KeyPadPlus_UiEvents = 69;
constexpr uint8_t KeyPadClear_UiEvents = 71;
constexpr uint8_t KeyPadDivide_UiEvents = 75;
constexpr uint8_t KeyPadEnter_UiEvents = 76;
constexpr uint8_t KeyPadMinus_UiEvents = 78;
constexpr uint8_t KeyPadEquals_UiEvents = 81;
constexpr uint8_t KeyPad0_UiEvents = 82;  // 82..89 are 0..7, 91 and 92 are 8 and 9
constexpr uint8_t KeyPad8_UiEvents = 91;
constexpr uint8_t KeyF1_UiEvents = 122;
constexpr uint8_t KeyF2_UiEvents = 120;
constexpr uint8_t KeyF3_UiEvents = 99;
constexpr uint8_t KeyF4_UiEvents = 118;
constexpr uint8_t KeyF5_UiEvents = 96;
constexpr uint8_t KeyF6_UiEvents = 97;
constexpr uint8_t KeyF7_UiEvents = 98;
constexpr uint8_t KeyF8_UiEvents = 100;
constexpr uint8_t KeyF9_UiEvents = 101;
constexpr uint8_t KeyF10_UiEvents = 109;
constexpr uint8_t KeyF11_UiEvents = 103;
constexpr uint8_t KeyF12_UiEvents = 111;
constexpr uint8_t KeyF13_UiEvents = 105;
constexpr uint8_t KeyF14_UiEvents = 107;
constexpr uint8_t KeyF15_UiEvents = 113;
constexpr uint8_t KeyHelp_UiEvents = 114;  // also the Insert key
constexpr uint8_t KeyHome_UiEvents = 115;
constexpr uint8_t KeyPageUp_UiEvents = 116;
constexpr uint8_t KeyForwardDelete_UiEvents = 117;
constexpr uint8_t KeyEnd_UiEvents = 119;
constexpr uint8_t KeyPageDown_UiEvents = 121;
constexpr uint8_t KeyLeftArrow_UiEvents = 123;
constexpr uint8_t KeyRightArrow_UiEvents = 124;
constexpr uint8_t KeyDownArrow_UiEvents = 125;
constexpr uint8_t KeyUpArrow_UiEvents = 126;
// The key code given to a typed character the US layout has no key for.
constexpr uint8_t KeyOther_UiEvents = 10;

// The default double-click and caret-blink times, in ticks; a second click
// counts only within DoubleClickSlop pixels of the first in each direction.
constexpr uint32_t DefaultDoubleClickTime_UiEvents = 30;
constexpr uint32_t DefaultCaretTime_UiEvents = 30;
constexpr int16_t DoubleClickSlop_UiEvents = 5;
// The queue holds this many events; input beyond it is refused.
constexpr int32_t QueueCapacity_UiEvents = 4096;

// What tracking the mouse found (TrackMouseLocation_UiEvents).
constexpr int16_t TrackingMouseUp_UiEvents = 2;
constexpr int16_t TrackingMouseDragged_UiEvents = 5;  // moved with the button down
constexpr int16_t TrackingUserCancelled_UiEvents = 7;  // Esc
constexpr int16_t TrackingTimedOut_UiEvents = 8;
constexpr int16_t TrackingMouseMoved_UiEvents = 9;  // moved with the button up
// Only while a menu is open (TrackMenuInput_UiEvents):
constexpr int16_t TrackingWheel_UiEvents = 10;  // the wheel turned
constexpr int16_t TrackingKey_UiEvents = 11;    // a key that moves through a menu or chooses in it

// The display backend: `pump` takes the display's pending input into the
// queue (with the Post procedures below), presents the screen and waits at most
// maxWaitSeconds (0: not at all) on the time base for new input. Without a
// backend (headless) input arrives only by posting, and waits are waits on the
// time base alone.
struct InputBackend {
  void (*pump)(double maxWaitSeconds);
};
void InstallBackend_UiEvents(const InputBackend& backend);
// Whether a display backend feeds the queue (false: headless).
bool HasBackend_UiEvents();

// Input, as it arrives (global coordinates; modifiers are the keys held; the
// main thread posts). Each answers false when the queue is full.
bool PostMouseDown_UiEvents(int16_t h, int16_t v, uint16_t modifiers);
bool PostMouseUp_UiEvents(int16_t h, int16_t v, uint16_t modifiers);
bool PostMouseMove_UiEvents(int16_t h, int16_t v, uint16_t modifiers);
// The wheel turned by `notches` (positive toward the person) with the pointer
// at (h, v). Only an open menu takes it (TrackMenuInput_UiEvents); nothing
// else reads it, and it changes no input state.
bool PostMouseWheel_UiEvents(int16_t h, int16_t v, int16_t notches, uint16_t modifiers);
// A mouse down and up at one point.
bool PostClick_UiEvents(int16_t h, int16_t v, uint16_t modifiers);
bool PostKeyDown_UiEvents(uint8_t keyCode, char character, uint16_t modifiers);
bool PostKeyUp_UiEvents(uint8_t keyCode, char character, uint16_t modifiers);
bool PostAutoKey_UiEvents(uint8_t keyCode, char character, uint16_t modifiers);
// A key pressed and released.
bool PostKey_UiEvents(uint8_t keyCode, char character, uint16_t modifiers);
// Types a Mac OS Roman text key by key on the US layout (Shift where the
// character needs it; a carriage return is the Return key).
bool PostText_UiEvents(const std::string& text);
bool PostMenuChoice_UiEvents(int16_t menuID, int16_t item);
bool PostQuit_UiEvents();
// A quit request (the window system's, a signal's) waits in the queue for the
// main loop; looked at without taking it.
bool QuitPending_UiEvents();
// Files to open (the program's own path texts); the event's paths are read
// with OpenDocumentsPaths_UiEvents once it is delivered.
bool PostOpenDocuments_UiEvents(const std::vector<std::string>& paths);
bool PostSuspendResume_UiEvents(bool resumed);
bool PostWindowEvent_UiEvents(uint8_t action, UiWindowRef window);

// Activate and deactivate events (queued by the window list when the active
// window changes). They come before any other event.
void PostActivate_UiEvents(UiWindowRef window, bool active);
// Drops every pending event of a window that is gone.
void ForgetWindow_UiEvents(UiWindowRef window);

// Which events are kept at all: key-up events are not by default.
void SetEventMask_UiEvents(uint16_t mask);
uint16_t GetEventMask_UiEvents();

// Reading. The next event of the mask: pending activate events first, then the
// queued input in order of arrival, then update events (front window first);
// false and a null event (where the pointer, modifiers the keys held) when
// there is none. Events outside the mask stay queued; pointer movements are
// taken along silently while mouse or OS events are read, and are delivered
// as OS events only to WaitNextEvent with a mouse region they leave.
bool GetNextEvent_UiEvents(uint16_t mask, EventRecord& event);
// Waits up to sleepTicks for an event, running the timers meanwhile.
bool WaitNextEvent_UiEvents(uint16_t mask, EventRecord& event, uint32_t sleepTicks, const GfxRegion* mouseRgn);
// The event GetNextEvent would give, left where it is.
bool EventAvail_UiEvents(uint16_t mask, EventRecord& event);
// Removes the queued events of whichMask up to the first event of stopMask.
void FlushEvents_UiEvents(uint16_t whichMask, uint16_t stopMask);
// Forgets all pending input and releases every key and the button (the display
// lost the input focus, or a test starts afresh); timers stay.
void ResetInput_UiEvents();

// The window of an update, activate or window event (0 for other events), the
// action of a window event, the menu and item of a menu choice, the event ID
// of a high-level event.
UiWindowRef EventWindow_UiEvents(const EventRecord& event);
uint8_t WindowAction_UiEvents(const EventRecord& event);
int16_t MenuOfChoice_UiEvents(const EventRecord& event);
int16_t ItemOfChoice_UiEvents(const EventRecord& event);
uint32_t HighLevelEventID_UiEvents(const EventRecord& event);
// The files of the open-documents event delivered last.
std::vector<std::string> OpenDocumentsPaths_UiEvents();

// The input state as the program has read it so far (with a backend the
// pointer movements waiting at the head of the queue are taken up first).
void GetGlobalMouse_UiEvents(GfxPoint& global);
// Where the last press read from the queue was made (global): the pointer may
// have moved on before the press was read. Answers whether that press is
// held, as far as the events read tell.
bool LastPress_UiEvents(GfxPoint& global);
// The pointer in the current port's local coordinates.
void GetMouse_UiEvents(GfxPoint& local);
// Moves the pointer to a global point, as the program reads it and as the
// screen shows it; a display with a pointer of its own moves that one too
// (its warp procedure; NIL, the default, for none).
void WarpPointer_UiEvents(GfxPoint global);
void SetPointerWarp_UiEvents(void (*warp)(GfxPoint global));
// The button is down (a release already queued counts as up).
bool Button_UiEvents();
// The button is still down and no mouse event waits; the pointer movements
// waiting first are taken up (without a backend one per call, so a loop on it
// sees each). Without a backend, once no movement waits, a button whose
// release is not queued counts as released, so such a loop always ends.
bool StillDown_UiEvents();
// As StillDown, and a waiting mouse-up is taken out of the queue.
bool WaitMouseUp_UiEvents();
// The modifier keys held and BtnState.
uint16_t KeyModifiers_UiEvents();
// The keys held: key code k is bit (k mod 8) of byte k / 8.
void GetKeys_UiEvents(uint8_t keyMap[16]);
// Seconds since the person last gave input (0 before any).
double IdleTime_UiEvents();

// Follows the mouse: the next pointer movement or the release of the button,
// taken out of the queue, with the pointer (global) and the modifiers; Esc
// cancels (TrackingUserCancelled). Other events stay queued. When nothing
// comes within timeoutSeconds (0: wait as long as it takes) the result is
// TrackingTimedOut. Without a backend, an empty queue ends tracking as a
// release where the pointer is.
int16_t TrackMouseLocation_UiEvents(GfxPoint& global, uint16_t& modifiers, double timeoutSeconds);
// The same for an open menu, which also takes the wheel (TrackingWheel, the
// notches in `detail`) and the keys that move through a menu or choose in it
// (TrackingKey, the key event's message in `detail`): the up and down arrows,
// Return and Enter, pressed or repeating.
int16_t TrackMenuInput_UiEvents(GfxPoint& global, uint16_t& modifiers, double timeoutSeconds, int32_t& detail);
// While a menu is open the wheel's turns wait in the queue for it, whatever
// else reads the queue meanwhile (the periodic work that runs under an open
// menu); otherwise nobody keeps them.
void KeepWheel_UiEvents(bool keep);

uint32_t DoubleClickTime_UiEvents();
void SetDoubleClickTime_UiEvents(uint32_t ticks);
uint32_t CaretTime_UiEvents();

// Event-loop timers: `proc` runs first after firstDelay seconds and then every
// interval seconds (0: once) while the program reads events, waits or tracks
// the mouse; never inside another timer's procedure. 0 when it cannot be made.
using TimerProc_UiEvents = void (*)(int32_t timer, void* userData);
int32_t InstallEventLoopTimer_UiEvents(double firstDelay, double interval, TimerProc_UiEvents proc,
                                       void* userData);
void RemoveEventLoopTimer_UiEvents(int32_t timer);
// Runs the timers that are due (the event calls do this themselves).
void RunTimers_UiEvents();

// Keys on Linux. The Mac key code and character of an X keysym, or of a key
// name as X (KP_Enter, Prior, BackSpace) or SDL (Keypad Enter, PageUp,
// Backspace) spells it, letter case ignored; false when the key has no Mac
// counterpart. Letters and digits give their unshifted character.
bool MacKeyFromKeysym_UiEvents(uint32_t keysym, uint8_t& keyCode, char& character);
bool MacKeyFromName_UiEvents(const char* name, uint8_t& keyCode, char& character);
// The modifier bits of the Linux modifier keys held.
uint16_t ModifiersFromLinux_UiEvents(bool shift, bool ctrl, bool alt, bool super, bool capsLock);
// The character a key gives with these modifiers on the US layout: Shift and
// Caps Lock choose the case, control makes letters control characters; 0 for
// modifier keys.
char CharacterOfKey_UiEvents(uint8_t keyCode, uint16_t modifiers);
