/*
 * Tests offscreen twins. CreateOffscreenWindow_FastGraph gives a window a child with the same
 * rectangle that draws into an offscreen world. That drawing reaches the screen only on
 * Update_FastGraph, which ignores on-screen windows. Resizing the parent resizes the twin's world
 * and blanks it, and removing the parent frees the twin. GraphicsScene supplies the port, the root
 * window and the dark-pixel counts the checks read.
 */
#include "appenv/FastGraph.h"

#include <gtest/gtest.h>

#include "appenv/GraphPoly.h"
#include "appenv/ModWindow.h"
#include "appenv/tests/GraphicsScene.h"

TEST(FastGraph, TwinHasTheClipRectangleAndCopiesPixelForPixel) {
  GraphicsScene scene(320, 260);
  GraphicsWindow* w = CreateWindowInt_Graphics(scene.root, 20, 40, 300, 240);
  ASSERT_NE(w, nullptr);
  GraphicsWindow* twin = CreateOffscreenWindow_FastGraph(w);
  ASSERT_NE(twin, nullptr);
  EXPECT_TRUE(twin->Offscreen);
  EXPECT_FALSE(twin->PixelsLocked);
  EXPECT_EQ(twin->Left, 20);
  EXPECT_EQ(twin->Top, 40);
  EXPECT_EQ(twin->Right, 300);
  EXPECT_EQ(twin->Bottom, 240);
  // Making the twin switches ports internally and must restore the caller's port before returning.
  EXPECT_EQ(GetPort_Gfx(), scene.port);  // the caller's port is current again

  scene.PixelWorld(twin);
  Line_Graphics(twin, 25, 45, 295, 45);
  FilledRectangle_Graphics(twin, 100, 100, 110, 120);
  // Pixels stay unlocked between drawing calls, not only after an update.
  EXPECT_FALSE(twin->PixelsLocked);
  // Nothing reaches the screen before the update.
  EXPECT_EQ(scene.DarkCount(0, 0, 320, 260), 0);
  Update_FastGraph(w);  // an on-screen window: nothing
  EXPECT_EQ(scene.DarkCount(0, 0, 320, 260), 0);
  Update_FastGraph(twin);
  EXPECT_TRUE(scene.Dark(25, 45));
  EXPECT_TRUE(scene.Dark(295, 45));
  EXPECT_FALSE(scene.Dark(25, 46));
  // The rectangle from 100,100 to 110,120 covers 10 by 20 pixels, so its right and bottom edges
  // are excluded.
  EXPECT_EQ(scene.DarkCount(95, 95, 115, 125), 10 * 20);
  // The line covers columns 25 through 295 inclusive, which is 271 pixels. Together with the
  // rectangle's 200, nothing else is dark.
  EXPECT_EQ(scene.DarkCount(0, 0, 320, 260), 271 + 200);

  CopyWindow_FastGraph(twin, twin);  // the same window: nothing
  // The root is neither a twin nor the twin's own window, so the copy does nothing.
  CopyWindow_FastGraph(scene.root, twin);  // not a twin and its window: nothing
}

TEST(FastGraph, ResizedTwinIsBlankAtTheNewSize) {
  GraphicsScene scene(200, 200);
  GraphicsWindow* w = CreateWindowInt_Graphics(scene.root, 10, 10, 110, 110);
  GraphicsWindow* twin = CreateOffscreenWindow_FastGraph(w);
  ASSERT_NE(twin, nullptr);
  scene.PixelWorld(twin);
  FilledRectangle_Graphics(twin, 20, 20, 60, 60);
  float samples[3] = {1.0f, 2.0f, 3.0f};
  PolylineReal_GraphPoly(twin, 0, 20.0, 30.0, samples, 3, true, false, false);
  // Resizing the parent to 10,10,160,130 carries the twin along, so its world becomes 150 by 120.
  ResizeWindowInt_Graphics(w, 10, 10, 160, 130);
  EXPECT_EQ(twin->Right, 160);
  EXPECT_EQ(twin->Bottom, 130);
  GfxRect bounds;
  GetPortBounds_Gfx(twin->OffscreenWorld, bounds);
  EXPECT_EQ(bounds.right - bounds.left, 150);
  EXPECT_EQ(bounds.bottom - bounds.top, 120);
  // The resize empties the stored polyline, and updating the blank world darkens nothing.
  EXPECT_EQ(twin->Polylines[0].Count, 0);
  Update_FastGraph(twin);
  EXPECT_EQ(scene.DarkCount(0, 0, 200, 200), 0);

  // Removing the window frees the twin with its world.
  RemoveWindow_Graphics(w);
  // RemoveWindow_Graphics takes the pointer by reference and clears it.
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(scene.root->FirstChild, nullptr);
}

TEST(FastGraph, NilWindowsAreRefused) {
  // A world that cannot be made leaves no child behind.
  GraphicsScene scene(50, 50);
  // A window of zero width and height cannot get a world, so the twin is refused.
  GraphicsWindow* empty = CreateWindowInt_Graphics(scene.root, 10, 10, 10, 10);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(CreateOffscreenWindow_FastGraph(empty), nullptr);
  EXPECT_EQ(empty->FirstChild, nullptr);
  EXPECT_EQ(CreateOffscreenWindow_FastGraph(nullptr), nullptr);
  SavedPort saved{nullptr};
  EXPECT_FALSE(SetPort_FastGraph(nullptr, saved));
  // EndPort_FastGraph accepts a null window after SetPort_FastGraph refused it.
  EndPort_FastGraph(nullptr, saved);
}

TEST(FastGraph, ProgramWindowOnTheScreenGetsTheTwinsPicture) {
  GraphicsScene started(8, 8);  // the heap and the graphics layer
  WindowParameters params{100, 200, 400, 600, 22, 12};
  GraphicsWindow* root = Create_ModWindow(0, params, 0, "Sweep", true, true, true);
  ASSERT_NE(root, nullptr);
  GraphicsWindow* view = CreateWindowInt_Graphics(root, 10, 10, 390, 290);
  GraphicsWindow* twin = CreateOffscreenWindow_FastGraph(view);
  ASSERT_NE(twin, nullptr);
  SetScaling_Graphics(twin, 0.0, 0.0, 1.0, 1.0);
  Line_Graphics(twin, 0.0, 0.5, 1.0, 0.5);
  int32_t h, v;
  // The line was drawn at world Y 0.5, so this point lies on it.
  WorldToPixel_Graphics(twin->WorldScaling, 0.5, 0.5, h, v);
  GfxPort* port = root->Window;
  SetPort_Gfx(port);
  RGBColor c;
  GetCPixel_Gfx(int16_t(h), int16_t(v), c);
  // Red 0xFFFF means the pixel is still white, because the twin has not been copied yet.
  EXPECT_EQ(c.red, 0xFFFF);  // not yet on the screen
  Update_FastGraph(twin);
  ForceUpdate_Graphics(view);
  // The update calls may leave another port current, so the root's port is set again before
  // reading.
  SetPort_Gfx(port);
  GetCPixel_Gfx(int16_t(h), int16_t(v), c);
  EXPECT_EQ(c.red, 0);
  // The same point in global coordinates lies inside the window's content.
  int32_t gh, gv;
  WindowToGlobal_Graphics(view, 0.5, 0.5, gh, gv);
  // Global coordinates are the window-local pixel shifted by params.left and params.top.
  EXPECT_EQ(gh, params.left + h);
  EXPECT_EQ(gv, params.top + v);
  Remove_ModWindow(root);
  EXPECT_EQ(root, nullptr);
}
