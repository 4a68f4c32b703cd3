/*
 * A shared gtest fixture for drawing tests. SetUp clears the configuration, then fills in gains,
 * draw kinds, colours and grid mode, starts the data modules, and points the frozen hook at a flag
 * the test controls. It binds a 200 x 100 window and its off-screen twin to the display. The
 * helpers build a group, series, sweep and trace tree whose traces read sample vectors owned by
 * the fixture. Pixel, ColourAt and Coloured read back the scene's port, and TearDown unbinds the
 * windows before it shuts the tree down.
 */
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "acquisition/TraceBuffer.h"
#include "appenv/FastGraph.h"
#include "appenv/Graphics.h"
#include "appenv/tests/GraphicsScene.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TempBuffer.h"
#include "display/Display.h"
#include "platform/gfx/Gfx.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace display_test {

inline constexpr RGBColor Red{0xFFFF, 0, 0};
inline constexpr RGBColor Green{0, 0xFFFF, 0};
inline constexpr RGBColor Dim{0, 0, 0xFFFF};
inline constexpr RGBColor White{0xFFFF, 0xFFFF, 0xFFFF};

// Compares all three 16-bit channels exactly, so a blended or anti-aliased pixel never matches.
inline bool Same(const RGBColor& a, const RGBColor& b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// The flag behind Hook_Frozen_OsciDialog; SetUp sets it back to false so a test that freezes the
// display does not carry that into the next one.
inline bool Frozen = false;
inline bool IsFrozen() { return Frozen; }

// The oscilloscope's 200 x 100 drawing area with its off-screen twin, and a
// data tree whose sweeps hold just-acquired samples (drawn from memory).
// Traces 1 red and 2 green, dimmed blue; Y range 10 at gain 1 shows -10..10,
// one page is the series' 1 s.
class DisplayScene : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_StimBase();
    std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
    ConfigurationRecord& c = Settings_Setup;
    // The memset above left every gain at zero and every slot hidden, so each slot gets gain 1 and
    // is drawn as a line; this covers any count a test gives Add.
    for (int32_t i = 0; i < DisplaySlots_Setup; ++i) {
      c.DispGain[i] = c.AutoGain[i] = 1.0;
      c.DrawKind[i] = Show_Display | Vector_Display;
    }
    c.EndTime = 1.0;
    c.GridMode = 3;
    c.OsciBackRGB = White;
    c.TraceRGB[1] = Red;
    c.TraceRGB[2] = Green;
    c.DimmedTraceRGB[1] = c.DimmedTraceRGB[2] = Dim;
    InitModule_Pulsed();
    InitModule_TempBuffer();
    InitModule_TraceBuffer();
    InstallLookups_Display();
    Frozen = false;
    Hook_Frozen_OsciDialog = IsFrozen;
    area = CreateWindowInt_Graphics(scene.root, 0, 0, 200, 100);
    twin = CreateOffscreenWindow_FastGraph(area);
    ASSERT_NE(twin, nullptr);
    // The display keeps these two windows until TearDown clears them with nullptr, which has to
    // happen before the scene and tree go away.
    SetWindows_Display(area, twin);
    tree = Define_Tree("DrawPulsed.VN", Levels_Pulsed, RamSizes_Pulsed, RamSizes_Pulsed, nullptr, nullptr, nullptr);
    root = Create_Tree(tree, nullptr);
    group = static_cast<GroupRecord*>(Create_Tree(tree, root));
  }
  void TearDown() override {
    SetWindows_Display(nullptr, nullptr);
    Shutdown_Tree(tree);
    Shutdown_TempBuffer();
  }

  SeriesRecord* NewSeries() {
    auto* s = static_cast<SeriesRecord*>(Create_Tree(tree, group));
    s->PageWidth = 1.0;
    return s;
  }
  SweepRecord* NewSweep(SeriesRecord* series) {
    auto* s = static_cast<SweepRecord*>(Create_Tree(tree, series));
    // The entry count is read after Create_Tree has added the sweep, so successive sweeps get
    // successive counts.
    s->SweepCount = Entries_Tree(series);
    return s;
  }
  // 100 samples of 10 ms at a constant value.
  TraceRecord* Add(SweepRecord* sweep, int32_t count, float value) {
    auto* t = static_cast<TraceRecord*>(Create_Tree(tree, sweep));
    // Using one number for both fields puts trace n in slot n with configuration index n, so its
    // colour is TraceRGB[n].
    t->TraceCount = t->DisplayIndex = count;
    t->TraceAuxByte = 1;
    t->XInterval = 0.01;
    t->YRange = 10.0;
    // The outer vector may reallocate, but moving an inner std::vector keeps its heap block, so
    // the SampleBuffer pointers of earlier traces stay valid.
    samples.emplace_back(100, value);
    t->SampleBuffer = samples.back().data();
    t->LoadedPoints = t->DataPoints = 100;
    return t;
  }

  RGBColor Pixel(int32_t h, int32_t v) const {
    // Saves and restores the current port, so reading a pixel never redirects drawing that
    // follows.
    GfxPort* previous = GetPort_Gfx();
    SetPort_Gfx(scene.port);
    RGBColor c;
    GetCPixel_Gfx(int16_t(h), int16_t(v), c);
    SetPort_Gfx(previous);
    return c;
  }
  // The colour on screen at x = 0.5 s and Y value y (any of the rows around).
  bool ColourAt(double y, const RGBColor& colour) const {
    int32_t h = 0, v = 0;
    // Maps through the twin's scaling; the loop also tries the rows just above and below to allow
    // for one row of rounding.
    WindowToGlobal_Graphics(twin, 0.5, y, h, v);
    for (int32_t dv = -1; dv <= 1; ++dv)
      if (Same(Pixel(h, v + dv), colour)) return true;
    return false;
  }
  // Counts every pixel of the 200 x 100 area that differs from the white background set in SetUp.
  int32_t Coloured() const {
    int32_t n = 0;
    for (int16_t v = 0; v < 100; ++v)
      for (int16_t h = 0; h < 200; ++h) n += Same(Pixel(h, v), White) ? 0 : 1;
    return n;
  }

  GraphicsScene scene{200, 100};
  GraphicsWindow* area = nullptr;
  GraphicsWindow* twin = nullptr;
  TreeDescriptor* tree = nullptr;
  void* root = nullptr;
  GroupRecord* group = nullptr;
  std::vector<std::vector<float>> samples;
};

}  // namespace display_test
