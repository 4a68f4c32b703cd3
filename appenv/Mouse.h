#pragma once
#include <cstdint>

#include "appenv/Graphics.h"

// The mouse cursor and the mouse readers: five cursor kinds, the animated
// wait and watch cursors, the crosshair chosen among several images, the help
// variant of the arrow, and the mouse position in world coordinates of a
// graphics window.

// Cursor kinds.
constexpr uint8_t Arrow_Mouse = 0;
constexpr uint8_t Wait_Mouse = 1;
constexpr uint8_t Watch_Mouse = 2;
constexpr uint8_t Edit_Mouse = 3;
constexpr uint8_t Cross_Mouse = 4;

// Modifier set of the mouse readers; 0 while the button is up (Read_Mouse).
constexpr int32_t Plain_Mouse = 1;
constexpr int32_t Shift_Mouse = 2;
constexpr int32_t CapsLock_Mouse = 4;
constexpr int32_t Option_Mouse = 8;
constexpr int32_t Control_Mouse = 16;
constexpr int32_t Command_Mouse = 32;

// Kind 1 wait, 2 watch, 3 edit, 4 cross, any other the arrow; nothing when
// the kind is already shown.
void SetCursorShape_Mouse(int32_t kind);
uint8_t GetCursorShape_Mouse();
void SetArrowCursor_Mouse();
void SetWaitCursor_Mouse();
void SetWatchCursor_Mouse();
void SetWaitOrWatchCursor_Mouse();
void SetEditCursor_Mouse();
void SetCrossCursor_Mouse();
void SelectCrossCursor_Mouse(int32_t index, bool animate);
void SetHelpCursor_Mouse(bool on);
bool ButtonDown_Mouse();
bool Read_Mouse(GraphicsWindow* w, GraphicsWindow* scaleWindow, double& x, double& y, int32_t& modifiers);
bool ReadEvent_Mouse(GraphicsWindow* w, GraphicsWindow* scaleWindow, double& x, double& y, int32_t& modifiers);
// The start values of the cursor state; installs the cursor hooks of the tree files.
void InitModule_Mouse();
