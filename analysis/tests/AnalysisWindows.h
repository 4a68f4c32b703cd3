/*
 * Puts both analysis windows on the headless screen and reads the screen back as pixels for
 * analysis tests. PlaceGraphWindows sets the window geometry and colours, and Screenshot saves the
 * screen as PNG, loads it with cairo and answers colour queries by pixel or by rectangle. The
 * AnalysisWindows fixture builds a three-level analysis tree (root, one method, six functions) and
 * a pulsed data tree with one group and one series. It publishes the analysis tree through the
 * OnlineBase globals and attaches two dialog records before the graph and run modules start. A
 * test calls Show, then Open, then Analyse once per sweep, and checks pixels through ScreenOf and
 * a Screenshot; TearDown undoes SetUp in reverse.
 */
#pragma once
// The two analysis windows on the headless screen with a small analysis tree
// (one method, functions 1..6) and a data tree of one series whose sweeps
// the tests analyse by putting results into the result matrix.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/OnlineBase.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "appenv/Graphics.h"
#include "datafiles/Pulsed.h"
#include "dialogs/tests/DialogWorld.h"
#include "platform/ui/UiScreen.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace analysis_test {

// Components are 16-bit; Screenshot compares only their high byte, so Grid's 0xC000 is matched as
// 0xC0 (192) per channel.
inline constexpr RGBColor Red{0xFFFF, 0, 0};
inline constexpr RGBColor Green{0, 0xFFFF, 0};
inline constexpr RGBColor Blue{0, 0, 0xFFFF};
inline constexpr RGBColor White{0xFFFF, 0xFFFF, 0xFFFF};
inline constexpr RGBColor Grid{0xC000, 0xC000, 0xC000};

// Both analysis windows shown side by side on the screen, with the dialog
// font, a grey grid on white and one channel per viewport.
inline void PlaceGraphWindows(ConfigurationRecord& c) {
  // Window 1 spans screen columns 20 to 320 and window 2 starts at 400, so the two never overlap.
  // Window 1 is 150 pixels taller.
  c.Graph1Left = 20;
  c.Graph1Top = 60;
  c.Graph1Width = 300;
  c.Graph1Height = 450;
  c.Graph1Show = true;
  c.Graph2Left = 400;
  c.Graph2Top = 60;
  c.Graph2Width = 300;
  c.Graph2Height = 300;
  c.Graph2Show = true;
  c.DialogFont = c.OnlineFont = Geneva_Graphics;
  c.DialogFontSize = c.OnlineFontSize = 9;
  c.GridRGB = Grid;
  c.OsciBackRGB = White;
  c.MultiChannels = 1;
}

// A screenshot written as PNG and read back, as a person would look at it.
class Screenshot {
 public:
  explicit Screenshot(const std::string& path) {
    // When saving or loading fails, surface_ stays null, so Ok is false, Is and Near return false,
    // and the counts return 0.
    if (SaveScreenshot_UiScreen(path.c_str()) != 0) return;
    surface_ = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface_);
      surface_ = nullptr;
      return;
    }
    // cairo requires a flush before its pixel data is read directly.
    cairo_surface_flush(surface_);
    data_ = cairo_image_surface_get_data(surface_);
    stride_ = cairo_image_surface_get_stride(surface_);
    width_ = cairo_image_surface_get_width(surface_);
    height_ = cairo_image_surface_get_height(surface_);
  }
  ~Screenshot() {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
  }
  Screenshot(const Screenshot&) = delete;
  Screenshot& operator=(const Screenshot&) = delete;

  bool Ok() const { return surface_ != nullptr; }
  // The colour at a screen pixel, 8 bits per component.
  bool Is(int32_t h, int32_t v, const RGBColor& c) const {
    if (surface_ == nullptr || h < 0 || v < 0 || h >= width_ || v >= height_) return false;
    uint32_t p = 0;
    // A pixel is one native-endian 32-bit word with red in bits 16 to 23, green in bits 8 to 15
    // and blue in bits 0 to 7; memcpy avoids relying on the row's alignment.
    std::memcpy(&p, data_ + v * stride_ + h * 4, 4);
    return ((p >> 16) & 0xFF) == (c.red >> 8) && ((p >> 8) & 0xFF) == (c.green >> 8) && (p & 0xFF) == (c.blue >> 8);
  }
  // The colour anywhere within `radius` pixels of (h, v).
  bool Near(int32_t h, int32_t v, const RGBColor& c, int32_t radius = 1) const {
    // Scans a square of (2·radius + 1)² pixels: radius 0 is the exact pixel, radius 1 is nine
    // pixels. Points off the screen simply do not match.
    for (int32_t dv = -radius; dv <= radius; ++dv)
      for (int32_t dh = -radius; dh <= radius; ++dh)
        if (Is(h + dh, v + dv, c)) return true;
    return false;
  }
  // Pixels in the screen rectangle leaning clearly to the primary colour c
  // (red, green or blue): text is drawn smoothed, so its pixels are tints.
  int32_t CountTinted(int32_t left, int32_t top, int32_t right, int32_t bottom, const RGBColor& c) const {
    int32_t n = 0;
    for (int32_t v = top; v < bottom; ++v)
      for (int32_t h = left; h < right; ++h) {
        if (surface_ == nullptr || h < 0 || v < 0 || h >= width_ || v >= height_) continue;
        uint32_t p = 0;
        std::memcpy(&p, data_ + v * stride_ + h * 4, 4);
        const int32_t rgb[3] = {int32_t((p >> 16) & 0xFF), int32_t((p >> 8) & 0xFF), int32_t(p & 0xFF)};
        // The channel is the first nonzero component of c, so c must be a primary. For red, the
        // pixel (200, 100, 90) counts because 200 exceeds both 160 and 150; (200, 150, 90) does
        // not, because 200 is not above 210.
        const int32_t k = c.red != 0 ? 0 : c.green != 0 ? 1 : 2;
        n += rgb[k] > rgb[(k + 1) % 3] + 60 && rgb[k] > rgb[(k + 2) % 3] + 60 ? 1 : 0;
      }
    return n;
  }
  // Pixels of the colour in the screen rectangle.
  int32_t Count(int32_t left, int32_t top, int32_t right, int32_t bottom, const RGBColor& c) const {
    // Only exact matches of the high bytes count, so the smoothed edge pixels of lines and text
    // are left out.
    int32_t n = 0;
    for (int32_t v = top; v < bottom; ++v)
      for (int32_t h = left; h < right; ++h) n += Is(h, v, c) ? 1 : 0;
    return n;
  }

 private:
  cairo_surface_t* surface_ = nullptr;
  // Points into surface_'s own memory and is valid only while the surface lives.
  unsigned char* data_ = nullptr;
  int32_t stride_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

class AnalysisWindows : public world::DialogWorld {
 protected:
  void SetUp() override {
    // An ASSERT failure in SetUp returns from SetUp at once, and gtest then skips the test body.
    world::DialogWorld::SetUp();
    InitModule_StimBase();
    InitModule_Pulsed();
    ConfigurationRecord& c = Settings_Setup;
    PlaceGraphWindows(c);
    c.OnlineSweeps = 100;
    c.OnlineResults = 20;
    c.OnlineMaxSwp = 10;
    c.OnlineExtend = false;
    std::memset(c.WindowSwitch, 0, sizeof c.WindowSwitch);

    State_StimBase.ScratchHeap = Create_Buffer("ScratchHeap.VN", BufferOrganization::heap);

    // One RAM size per level of the three-level tree (root, method, function); the same array is
    // passed for both size arguments.
    const int32_t sizes[3] = {RootRamSize_OnlineBase, MethodRamSize_OnlineBase, FunctionRamSize_OnlineBase};
    pool = Define_Tree("OnlineTest.VN", 3, sizes, sizes, nullptr, nullptr, nullptr);
    ASSERT_NE(pool, nullptr);
    root = static_cast<OnlineRootRecord*>(Create_Tree(pool, nullptr));
    method = static_cast<MethodRecord*>(Create_Tree(pool, root));
    ASSERT_NE(method, nullptr);
    std::memset(root->GraphWindow, 0, sizeof root->GraphWindow);
    for (GraphRecord& g : method->Graphs) ResetGraph(g);
    method->SharedX[0] = method->SharedX[1] = false;
    for (int32_t f = 0; f < 6; ++f) {
      auto* function = static_cast<FunctionRecord*>(Create_Tree(pool, method));
      // The record is zeroed, but the TreeFlags that Create_Tree set are kept.
      const int32_t tree = function->TreeFlags;
      std::memset(function, 0, sizeof *function);
      function->TreeFlags = tree;
      function->Kind = 7;
      function->TraceCount = 1;
      functions.push_back(function);
    }
    InitModule_OnlineBase();
    OnlinePool_OnlineBase = pool;
    OnlineRoot_OnlineBase = root;
    OnlineMethod_OnlineBase = method;
    ActiveGraphIndex_OnlineBase = 0;

    // The data tree uses the pulsed file's level count and sizes; its root, group and series are
    // created once, and NewSweep adds the sweeps.
    data = Define_Tree("AnalysisData.VN", Levels_Pulsed, RamSizes_Pulsed, RamSizes_Pulsed, nullptr, nullptr, nullptr);
    ASSERT_NE(data, nullptr);
    dataRoot = Create_Tree(data, nullptr);
    group = static_cast<GroupRecord*>(Create_Tree(data, dataRoot));
    group->GroupCount = 1;
    series = static_cast<SeriesRecord*>(Create_Tree(data, group));
    series->SeriesCount = 1;

    // Slots 1 and 2 correspond to the window numbers that Show writes into GraphWindow; the dialog
    // records belong to the fixture.
    Dialogs_OnlineGraphs[1] = &dialog1;
    Dialogs_OnlineGraphs[2] = &dialog2;
    InitModule_OnlineGraphs();
    InitModule_OnlineRun();
    ASSERT_TRUE(Initialize_OnlineRun());
  }
  void TearDown() override {
    // The modules are shut down and the globals cleared before the trees are freed, so no global
    // is left pointing at freed nodes.
    Shutdown_OnlineRun();
    Shutdown_OnlineGraphs();
    Dialogs_OnlineGraphs[1] = Dialogs_OnlineGraphs[2] = nullptr;
    OnlineRoot_OnlineBase = nullptr;
    OnlineMethod_OnlineBase = nullptr;
    OnlinePool_OnlineBase = nullptr;
    Shutdown_Tree(pool);
    Shutdown_Tree(data);
    world::DialogWorld::TearDown();
  }

  static void ResetGraph(GraphRecord& g) {
    // Zeroing the record also clears Active, so the graph and its four prepared entries stay
    // hidden until Show activates them.
    std::memset(&g, 0, sizeof g);
    g.OverlaySweeps = true;
    for (ScalingRecord* s : {&g.XScaling, &g.YScaling}) {
      s->Min = 0.0;
      s->Max = 10.0;
      s->GridFactor = 1.0;
      s->TicNr = 3;
      s->TicDir = 1;
      s->ScaleMode = Fixed_OnlineBase;
      s->NiceTicks = 5;
    }
    // Entries 0 to 3 get red, blue, green and black; all of them plot function 2 over function 1
    // with connected diamond markers of size 3.
    const RGBColor colours[4] = {Red, Blue, Green, RGBColor{0, 0, 0}};
    for (int32_t e = 0; e < 4; ++e) {
      EntryRecord& entry = g.Entries[e];
      entry.XFunction = 1;
      entry.YFunction = 2;
      entry.MarkerSize = 3;
      entry.Color[0] = colours[e].red;
      entry.Color[1] = colours[e].green;
      entry.Color[2] = colours[e].blue;
      entry.MarkerKind = MarkerDiamond_OnlineBase;
      entry.Connect = true;
    }
  }

  // Graph g shown in window w with entry 0 plotting function y over function x.
  GraphRecord& Show(int32_t g, int32_t w, int16_t x = 1, int16_t y = 2) {
    root->GraphWindow[g] = uint8_t(w);
    GraphRecord& graph = method->Graphs[g];
    graph.Active = true;
    graph.Entries[0].Active = true;
    graph.Entries[0].XFunction = x;
    graph.Entries[0].YFunction = y;
    return graph;
  }

  bool Open() { return Initialize_OnlineGraphs(); }

  SweepRecord* NewSweep() {
    auto* s = static_cast<SweepRecord*>(Create_Tree(data, series));
    // The count is taken after the sweep is added, so it equals the sweep's position: the first
    // sweep gets 1.
    s->SweepCount = Entries_Tree(series);
    return s;
  }

  // One analysed sweep: results[i] is the result of function i + 1.
  void Analyse(const std::vector<double>& results, bool last = false) {
    SweepRecord* sweep = NewSweep();
    // Index i of the result matrix is function i + 1, as DoDraw reads it for this sweep.
    for (size_t i = 0; i < results.size(); ++i) ResultMatrixPtr_OnlineRun[i] = results[i];
    const int32_t entry = GetEntry_Tree(sweep);
    // Passing entry == 1 marks the first sweep of the series; last is passed on for the final
    // sweep.
    DoDraw_OnlineRun(series, nullptr, entry, entry == 1, false, last, false, true, 1, 2);
    Cleared_OnlineRun = false;  // as the run does after drawing
    // After drawing, the program state is pointed at this group, series and sweep as its last
    // valid acquisition.
    State_StimBase.Trees.LastValid = true;
    State_StimBase.Trees.LastGroup = reinterpret_cast<TreeNodeHeader*>(group);
    State_StimBase.Trees.LastSeries = reinterpret_cast<TreeNodeHeader*>(series);
    State_StimBase.Trees.LastSweep = reinterpret_cast<TreeNodeHeader*>(sweep);
  }

  // The screen pixel of a data point of graph g.
  void ScreenOf(int32_t g, double x, double y, int32_t& h, int32_t& v) {
    // Converts graph coordinates through the graph's plot layout into global screen pixels, the
    // same frame that Screenshot uses.
    WindowToGlobal_Graphics(GraphDescr_OnlineGraphs[g].Layout.Plot, x, y, h, v);
  }

  std::string Home() const {
    // Falls back to the current directory when QUORIX_HOME is unset.
    const char* home = std::getenv("QUORIX_HOME");
    return home != nullptr ? home : ".";
  }

  // Referenced from Dialogs_OnlineGraphs between SetUp and TearDown, so they must live as long as
  // the fixture.
  DialogRecord dialog1{};
  DialogRecord dialog2{};
  TreeDescriptor* pool = nullptr;
  OnlineRootRecord* root = nullptr;
  MethodRecord* method = nullptr;
  std::vector<FunctionRecord*> functions;
  TreeDescriptor* data = nullptr;
  void* dataRoot = nullptr;
  GroupRecord* group = nullptr;
  SeriesRecord* series = nullptr;
};

}  // namespace analysis_test
