#pragma once
#include "platform/gfx/Gfx.h"
#include "runtime/Buffer.h"

// The ground under the graphics windows: the named heap in which every
// graphics window, program window and polyline buffer lives, and the port
// bounds of a window.

// The "Graphics.Heap" buffer, created as a heap when missing; nullptr when the
// name is taken by a buffer of another organisation.
BufferDescriptor* WorkspaceHandle_GraphBase();
// The port bounds of a window's port (zeros for nullptr).
void GetPortRect_GraphBase(const GfxPort* window, GfxRect& rect);
