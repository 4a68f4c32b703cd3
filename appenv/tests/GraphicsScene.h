/*
 * Builds a test-only program window and root graphics window around an off-screen 32-bit port, and
 * tears them down again in reverse order. Both records are allocated from the graph workspace
 * buffer. Tests draw through the root or its child windows, then read pixels back through Dark and
 * DarkCount, which compare each pixel's brightness with a fixed threshold. PixelWorld gives a
 * window a world scaling in which world coordinates equal pixels.
 */
#pragma once
#include <cstring>

#include "appenv/GraphBase.h"
#include "appenv/Graphics.h"
#include "appenv/ModWindow.h"
#include "platform/gfx/Gfx.h"
#include "runtime/Buffer.h"

// A program window without a screen window: its root graphics window draws
// into an off-screen port of the given size, the way a printed page's does,
// so drawing can be checked pixel by pixel.
struct GraphicsScene {
  GfxPort* port = nullptr;
  ProgramWindow* program = nullptr;
  GraphicsWindow* root = nullptr;
  BufferDescriptor* heap = nullptr;

  GraphicsScene(int16_t width, int16_t height) {
    // Module set-up runs once per process; later scenes reuse it.
    static bool started = false;
    if (!started) {
      InitModule_Buffer();
      InitModule_Graphics();
      Initialize_Graphics();
      started = true;
    }
    GfxRect bounds;
    SetRect_Gfx(bounds, 0, 0, width, height);
    NewGWorld_Gfx(port, 32, bounds);
    SetPort_Gfx(port);
    heap = WorkspaceHandle_GraphBase();
    void* pw = nullptr;
    void* gw = nullptr;
    Allocate_Buffer(heap, int32_t(sizeof(ProgramWindow)), pw);
    Allocate_Buffer(heap, int32_t(sizeof(GraphicsWindow)), gw);
    // Zeroed so every field not assigned below starts at zero or null.
    std::memset(pw, 0, sizeof(ProgramWindow));
    std::memset(gw, 0, sizeof(GraphicsWindow));
    program = static_cast<ProgramWindow*>(pw);
    root = static_cast<GraphicsWindow*>(gw);
    std::memcpy(program->tag, "WIND", 4);
    program->heap = heap;
    program->root = root;
    program->depth = 32;
    program->outputScale = 1;
    program->foreColor = RGBColor{0, 0, 0};
    program->backColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    std::memcpy(root->Tag, "GRAF", 4);
    root->Window = port;
    root->ClipRegion = NewRgn_Gfx();
    root->Owner = program;
    root->Right = width;
    root->Bottom = height;
    SetDefaultState_Graphics(root);
    ResetWindow_Graphics(root);
  }

  ~GraphicsScene() {
    RemoveWindow_Graphics(root);  // the descendants; a root stays
    // The root's own polyline buffers are freed here, since removal leaves the root record in
    // place.
    for (PolylineSlot& slot : root->Polylines) {
      if (slot.Buffer != nullptr) {
        void* a = slot.Buffer;
        Deallocate_Buffer(heap, slot.BufferSize, a);
      }
    }
    DisposeRgn_Gfx(root->ClipRegion);
    void* gw = root;
    void* pw = program;
    Deallocate_Buffer(heap, int32_t(sizeof(GraphicsWindow)), gw);
    Deallocate_Buffer(heap, int32_t(sizeof(ProgramWindow)), pw);
    // The current port is cleared before the GWorld is disposed, so it never names a freed port.
    SetPort_Gfx(nullptr);
    DisposeGWorld_Gfx(port);
  }

  // Pixels map 1:1 onto world coordinates (x right, y down).
  void PixelWorld(GraphicsWindow* w) {
    // With the one-pixel margin, world Left + 1 lands on pixel Left + 1 and world Bottom - 1 on
    // pixel Bottom - 1; in a 60 by 60 root the point (30, 30) is pixel (30, 30).
    SetScaling_Graphics(w, w->Left + 1, w->Bottom - 1, w->Right - 1, w->Top + 1);
  }

  bool Dark(int16_t h, int16_t v) const {
    // The current port is saved and restored, so reading a pixel never redirects later drawing.
    GfxPort* previous = GetPort_Gfx();
    SetPort_Gfx(port);
    RGBColor c;
    GetCPixel_Gfx(h, v, c);
    SetPort_Gfx(previous);
    // The channels are widened before summing; a pixel counts as dark when its three 16-bit
    // channels add up to less than 98304, an average below half intensity.
    return int32_t(c.red) + c.green + c.blue < 3 * 0x8000;
  }

  // Counts over the half-open rectangle left..right by top..bottom.
  int32_t DarkCount(int16_t left, int16_t top, int16_t right, int16_t bottom) const {
    int32_t n = 0;
    for (int16_t v = top; v < bottom; ++v)
      for (int16_t h = left; h < right; ++h) n += Dark(h, v) ? 1 : 0;
    return n;
  }
};
