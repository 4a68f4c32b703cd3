#pragma once
#include <cstdint>

// The mouse pointer while values are dragged: reading its position, moving it
// (parking it on the dragged item) and the drag cursors.

// Prepares moving the pointer; there is nothing to prepare on our platform.
void OpenMouseDevice_ModDialogMouse();
// The pointer in the current port's local coordinates.
void GetMouseLocation_ModDialogMouse(int16_t& h, int16_t& v);
// Moves the pointer to the point (h, v) of the current port.
void SetMouseLocation_ModDialogMouse(int16_t h, int16_t v);
// The drag cursor: arrows in four directions when `bothDirections`, else up
// and down; the white variants on a dark highlight; the cross when missing.
void SetDragCursor_ModDialogMouse(bool bothDirections, bool darkHilite);
// Moves the pointer to the global point (h, v).
void WarpTo(int16_t h, int16_t v);
