#pragma once
#include <cstdint>

#include "appenv/Graphics.h"
#include "platform/gfx/Gfx.h"
#include "platform/ui/UiWindows.h"
#include "runtime/Buffer.h"
#include "runtime/Strings.h"

// Program windows: a small record that ties a window of the screen to the
// root graphics window drawn in it, keeps the window's colours and zoom
// state, and offers creation, resizing, zooming, clipping of positions to the
// screen, showing, hiding and removal. Terminal, editor and dialog windows are
// all made here.

struct ProgramWindow {
  char tag[8];                   // "WIND" while the window lives
  UiWindowRef window;
  BufferDescriptor* heap;        // the workspace heap of this record and its graphics windows
  GraphicsWindow* root;
  int16_t kind;                  // window definition given at creation
  int16_t depth;                 // pixel depth of the port at creation
  int16_t outputScale;           // 1 on the screen
  RGBColor foreColor;
  RGBColor backColor;
  GraphicsWindow* activeWindow;  // whose drawing state the port holds; kept by the graphics layer
  GfxRect userRect;              // global content rectangle saved when zoomed out
  GfxRect stdRect;               // zoomed-out rectangle with own rectangles
  bool ownRects;
  bool zoomable;
  bool zoomedOut;
};

struct TerminalRecord;  // a character terminal, owned by the terminal layer

// What a resized or zoomed terminal window needs of the terminal layer: its
// rows and columns from the new size, its display erased, its scroll bars
// resized and its own resize procedure (if any) called. Without the terminal
// layer there are no terminals and nothing is done.
extern void (*Hook_SetSize_ANSITerm)(TerminalRecord* terminal);
extern void (*Hook_EDc_ANSITerm)(TerminalRecord* terminal);
extern void (*Hook_Resize_ScrollBars)(TerminalRecord* terminal);
extern void (*Hook_ResizeProc_ANSITerm)(TerminalRecord* terminal);

// A window's content rectangle in global coordinates, its font and text size;
// also stored by the configuration and the dialog files.
struct WindowParameters {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
  int16_t font;
  int16_t size;
};

GraphicsWindow* Create_ModWindow(int16_t resourceID, WindowParameters& params, int16_t kind, ConstStringRef title,
                                 bool inFront, bool goAway, bool visible);
void Remove_ModWindow(GraphicsWindow*& w);
// Gives back the clip region of a root window whose records go with the heap
// (the window itself is not removed); ClipRegion := NIL.
void DisposeClipRegion_ModWindow(GraphicsWindow* w);
void GetWindowParameters_ModWindow(GraphicsWindow* w, WindowParameters& params);
void SetWindowParameters_ModWindow(GraphicsWindow* w, WindowParameters& params);
void ZoomOut_ModWindow(GraphicsWindow* w);
void ZoomIn_ModWindow(GraphicsWindow* w);
void DoZoom_ModWindow(GraphicsWindow* w, GfxRect& rect, bool out, bool front);
void ClipToMainScreen_ModWindow(WindowParameters& params);
void ClipToActiveScreen_ModWindow(WindowParameters& params);
void BringToFront_ModWindow(GraphicsWindow* w);
void Show_ModWindow(GraphicsWindow* w);
void Hide_ModWindow(GraphicsWindow* w);
bool IsInFront_ModWindow(GraphicsWindow* w);
void SetTitle_ModWindow(GraphicsWindow* w, ConstStringRef title);
void Validate_ModWindow(GraphicsWindow* w);
void Clear_ModWindow(GraphicsWindow* w);
UiWindowRef GetMacWindow_ModWindow(GraphicsWindow* w);
int16_t GetColors_ModWindow(GraphicsWindow* w);
GraphicsWindow* MainRootWindow_ModWindow();
int16_t MenuBarHeight_ModWindow();
void AllToFront_ModWindow();
// Kept for the callers that still ask; windows here have no frame window.
void SetFrameWindowRect_ModWindow();
void GetFrameWindowRect_ModWindow();
