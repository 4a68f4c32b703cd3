#pragma once
#include <cstdint>

#include "appenv/Graphics.h"
#include "platform/gfx/Gfx.h"
#include "platform/ui/UiWindows.h"
#include "runtime/Buffer.h"
#include "runtime/Strings.h"
#include "terminal/ANSIBase.h"

// Character terminals on windows: a grid of fixed-width cells in the window's
// font with a subset of the ANSI (VT100) operations (cursor movement, scroll
// region, line insertion and deletion, erasing, renditions, keypad mode), a
// blinking text cursor and a message line at the bottom. Every window that
// reads input does so through its terminal, and the event loop reads the
// program's event stream through it.

struct TerminalRecord;
struct UiControl;
using TerminalProc_ANSITerm = void (*)(TerminalRecord* terminal);

constexpr int32_t PendingSize_ANSITerm = 256;
constexpr int32_t MaxColumns_ANSITerm = 255;
// Renditions (SGR_ANSITerm).
constexpr int32_t Normal_ANSITerm = 0;
constexpr int32_t Highlighted_ANSITerm = 1;
constexpr int32_t Inverse_ANSITerm = 2;
// Cursor shapes.
constexpr uint8_t BarCursor_ANSITerm = 1;
constexpr uint8_t BlockCursor_ANSITerm = 2;
// Width of the scroll bars of a terminal window, and the height of the
// message strip beside the horizontal one.
constexpr int32_t ScrollBarWidth_ANSITerm = 15;
constexpr int32_t MessageStripHeight_ANSITerm = 14;

struct TerminalRecord {
  char tag[8];                       // "ANSI" while the terminal lives
  UiWindowRef macWindow;
  GraphicsWindow* window;
  TerminalProc_ANSITerm updateProc;  // NIL: none
  TerminalProc_ANSITerm resizeProc;  // NIL: none
  void* owner;                       // kept for the window's owner
  UiControl* verticalScrollBar;      // the scroll bars of the window; NIL: none
  UiControl* horizontalScrollBar;
  double verticalScale;              // bar value per line of a long buffer; 1 when made
  GfxPoint lastClick;                // local; where the last click happened
  GfxRect textRect;                  // the scroll region's text
  GfxFontInfo fontInfo;
  char pending[PendingSize_ANSITerm];
  uint32_t clickDeadline;            // ticks
  int32_t pendingCount;
  int32_t lineHeight;
  int32_t charWidth;
  int32_t textMode;                  // 0 normal, 4 inverse
  int32_t row;                       // from 0
  int32_t column;                    // from 0; negative: leading characters not shown
  int32_t rows;
  int32_t columns;
  int32_t mouseRow;                  // from 1
  int32_t mouseColumn;
  int32_t textLeft;
  int32_t textRight;
  int32_t textTop;
  int32_t textBottom;
  int32_t scrollTop;                 // from 1
  int32_t scrollBottom;
  int32_t savedTextTop;              // -1: no message being written
  int32_t savedRow;
  int32_t savedColumn;
  bool windowChanged;
  bool cursorDrawn;
  bool cursorVisible;
  bool keypadApplicationMode;
  bool hasScrollBars;
};

// 1 vertical bar, 2 block (2 at start); with any shape but 2 a click selects
// the nearer character boundary.
extern uint8_t CursorShape_ANSITerm;
// Terminals may switch their keypad to application mode (TRUE at start).
extern bool EnableApplicationMode_ANSITerm;
// A click that brings a window to the front is also delivered as a click into
// it (TRUE at start).
extern bool ReportFrontClick_ANSITerm;
// That click is still to be delivered.
extern bool ProcessingKeyWindow_ANSITerm;

// Resets the module state and finds or makes the heap "ANSITerm.Heap"; false
// when a buffer of that name is no heap or the heap cannot be made. Also
// installs the terminal operations into the application environment.
bool Initialize_ANSITerm();
// Installs the terminal operations into the application environment's hooks
// and resets the module state; runs once before the environment starts.
void InitModule_ANSITerm();
// The terminal of a window (its reference value begins with "ANSI"); NIL else.
TerminalRecord* TerminalOfWindow_ANSITerm(UiWindowRef window);
// The graphics window of a window that has a living terminal (any owner's:
// dialogs keep their own reference value); NIL else.
GraphicsWindow* GraphicsWindowOf_ANSITerm(UiWindowRef window);

// The terminal was made and is not closed yet.
bool IsOpen_ANSITerm(const TerminalRecord* terminal);
TerminalRecord* Create_ANSITerm(bool hasScrollBars, GraphicsWindow* window);
void Close_ANSITerm(TerminalRecord*& terminal);
void SetSize_ANSITerm(TerminalRecord* terminal);
void Update_ANSITerm(TerminalRecord* terminal);
void Write_ANSITerm(TerminalRecord* terminal, ConstStringRef text);
void SGR_ANSITerm(TerminalRecord* terminal, int32_t rendition);
void DECSTBM_ANSITerm(TerminalRecord* terminal, int32_t top, int32_t bottom);
void IL_ANSITerm(TerminalRecord* terminal, int32_t n);
void DL_ANSITerm(TerminalRecord* terminal, int32_t n);
void CUF_ANSITerm(TerminalRecord* terminal, int32_t n);
void CUB_ANSITerm(TerminalRecord* terminal, int32_t n);
// Cell counted from 1.
void CUP_ANSITerm(TerminalRecord* terminal, int32_t row, int32_t column);
void GetCUP_ANSITerm(TerminalRecord* terminal, int32_t& row, int32_t& column);
void GetMouseCUP_ANSITerm(TerminalRecord* terminal, int32_t& row, int32_t& column);
void IND_ANSITerm(TerminalRecord* terminal);
void NEL_ANSITerm(TerminalRecord* terminal);
void ELe_ANSITerm(TerminalRecord* terminal);
void EDc_ANSITerm(TerminalRecord* terminal);
void DECKPAM_ANSITerm(TerminalRecord* terminal);
void DECKPNM_ANSITerm(TerminalRecord* terminal);
void CursorOn_ANSITerm(TerminalRecord* terminal);
void CursorOff_ANSITerm(TerminalRecord* terminal);
void CursorShow_ANSITerm(TerminalRecord* terminal);
void CursorHide_ANSITerm(TerminalRecord* terminal);
void InvertCursor_ANSITerm(TerminalRecord* terminal);
void DoBlinkCursor_ANSITerm(TerminalRecord* terminal);
// Messages go into the strip beside the horizontal scroll bar (a window with
// scroll bars and a small enough font) rather than over the last text row.
bool HasMessageStrip_ANSITerm(const TerminalRecord* terminal);
void StartMessage_ANSITerm(TerminalRecord* terminal);
void EndMessage_ANSITerm(TerminalRecord* terminal);
void ClearMessage_ANSITerm(TerminalRecord* terminal);
void SetEventProcs_ANSITerm(TerminalRecord* terminal, TerminalProc_ANSITerm updateProc,
                            TerminalProc_ANSITerm resizeProc, void* owner);

// The event stream.
bool NextEvent_ANSITerm(TerminalRecord* terminal, EventKeyCode& code, char& character, uint8_t& modifiers);
// Waits for the next event (the modifiers are dropped); 0 and 0 for NIL, and
// for a program that is quitting (nothing it waits for would come).
void Input_ANSITerm(TerminalRecord* terminal, EventKeyCode& code, char& character);
// Redraws a window of a terminal for its update event (one of another owner
// only has its update taken off); what a modal question does meanwhile.
void UpdateWindow_ANSITerm(UiWindowRef window);
bool Poll_ANSITerm();
void ReadAgain_ANSITerm();
void Flush_ANSITerm();
// The window of the last event when its code was 48 to 58 or 60; else 0.
UiWindowRef ActiveWindow_ANSITerm();
uint8_t KeyDown_ANSITerm();
