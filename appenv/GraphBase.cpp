/*
 * Gets the graphics heap buffer by name, and a port's bounds, which are all zeros for a null port.
 */
#include "appenv/GraphBase.h"

BufferDescriptor* WorkspaceHandle_GraphBase() {
  return Enter_Buffer("Graphics.Heap", BufferOrganization::heap);
}

void GetPortRect_GraphBase(const GfxPort* window, GfxRect& rect) {
  rect = GfxRect{0, 0, 0, 0};
  if (window != nullptr) GetPortBounds_Gfx(window, rect);
}
