#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <string>
#include <vector>

#include "appenv/Graphics.h"
#include "pgfeditor/PgfIcons.h"
#include "pgfeditor/PgfPicture.h"
#include "pgfeditor/tests/PgfWorld.h"
#include "platform/ui/UiScreen.h"
#include "platform/ui/UiWindows.h"

// The stimulus picture as the screen shows it, and the texts of the items
// that draw themselves.

using namespace pgfworld;

namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

Rgb Of(const RGBColor& c) { return Rgb{c.red >> 8, c.green >> 8, c.blue >> 8}; }

class PgfPicture : public PgfWorld {
 protected:
  StimulationRecord* S() { return Seq(1); }
  StimChannelRecord* C1() { return Chn(S(), 1); }
  GraphicsWindow* Window() { return Item(PgfWindow_PgfFill)->specific.framed.itemWindow; }

  void Draw() {
    UpdateEverything_PgfBase(false);
    UpdateWindow_PgfBase();
    FlushPortBuffer_UiWindows(Dialog_PgfDialog.macWindow);
    GfxRect changed;
    Compose_UiScreen(changed);
  }
  // The screen's colour at a point of the picture's world.
  Rgb At(double x, double y) {
    int32_t h = 0, v = 0;
    WindowToGlobal_Graphics(Window(), x, y, h, v);
    return Pixel(h, v);
  }
  static Rgb Pixel(int32_t h, int32_t v) {
    const GfxPort* screen = Image_UiScreen();
    cairo_surface_flush(screen->surface);
    const unsigned char* data = cairo_image_surface_get_data(screen->surface);
    const int32_t stride = cairo_image_surface_get_stride(screen->surface);
    const uint32_t p = *reinterpret_cast<const uint32_t*>(data + v * stride + h * 4);
    return Rgb{int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
  }
  // Colours found in a small square around a point (the pen is one pixel).
  bool Near(double x, double y, const Rgb& colour, int32_t radius = 2) {
    int32_t h = 0, v = 0;
    WindowToGlobal_Graphics(Window(), x, y, h, v);
    for (int32_t dv = -radius; dv <= radius; ++dv)
      for (int32_t dh = -radius; dh <= radius; ++dh)
        if (Pixel(h + dh, v + dv) == colour) return true;
    return false;
  }
  // Three sweeps of -80 mV, +40 mV (+20 mV per sweep), -80 mV.
  void Steps() {
    C1()->Holding = -0.08;
    S()->NumberSweeps = 3;
    Seg(C1(), 1)->Voltage = -0.08;
    Seg(C1(), 2)->Voltage = 0.04;
    Seg(C1(), 2)->DeltaVIncrement = 0.02;
    Seg(C1(), 2)->Duration = 0.02;
    Seg(C1(), 3)->Voltage = -0.08;
    C1()->DrawFirstOnly = false;
    C1()->RelevantYSegment = 3;
  }
};

const Rgb White{255, 255, 255};

}  // namespace

TEST_F(PgfPicture, AChannelWithoutOutputSaysSo) {
  C1()->DacMode = ModeOff_Stim;
  Draw();
  int32_t dark = 0;
  for (double x = 0.1; x < 0.5; x += 0.005)
    for (double y = 0.45; y < 0.6; y += 0.01)
      if (!(At(x, y) == White)) ++dark;
  EXPECT_GT(dark, 10);
  EXPECT_TRUE(At(0.8, 0.2) == White);
}

TEST_F(PgfPicture, TheEmphasizedSweepAndTheOthersDimmed) {
  Steps();
  Draw();
  const Rgb black = Of(Settings_Setup.TraceRGB[1]);
  const Rgb dimmed = Of(Settings_Setup.DimmedTraceRGB[1]);
  const Rgb selected = Of(Settings_Setup.TraceRGB[2]);
  // The first sweep's step to +40 mV emphasized, the third's +80 mV dimmed.
  EXPECT_TRUE(Near(0.02, 0.04, black));
  EXPECT_TRUE(Near(0.02, 0.08, dimmed));
  EXPECT_FALSE(Near(0.02, 0.08, black));
  // The selected segment in its colour.
  EXPECT_TRUE(Near(0.035, -0.08, selected));
  // The last sweep emphasized instead.
  Settings_Setup.PgfPictMode = 2;
  Draw();
  EXPECT_TRUE(Near(0.02, 0.08, black));
  EXPECT_FALSE(Near(0.02, 0.04, dimmed));
}

TEST_F(PgfPicture, TheDataStartRegionAndTheNotStoredMark) {
  Steps();
  S()->NumberSweeps = 1;
  // Data from segment 3 on: the region before it yellow.
  S()->DataStartSegment = 3;
  Draw();
  const Rgb yellow = Of(Yellow_Graphics);
  EXPECT_TRUE(At(0.015, -0.02) == yellow);
  EXPECT_FALSE(At(0.035, -0.02) == yellow);
  // A segment not stored in the middle takes no room: its place is marked red
  // (at the level of its neighbours, so that no step covers the mark).
  S()->DataStartSegment = 0;
  Seg(C1(), 2)->StoreKind = NotStored_Stim;
  Seg(C1(), 2)->Voltage = -0.08;
  Seg(C1(), 2)->DeltaVIncrement = 0.0;
  Draw();
  // The mark stands from the trace upward, well above the trace's line.
  const Rgb red = Of(Red_Graphics);
  int32_t h = 0, v = 0;
  WindowToGlobal_Graphics(Window(), 0.01, -0.08, h, v);
  int32_t marked = 0;
  for (int32_t dh = -1; dh <= 1; ++dh)
    if (Pixel(h + dh, v - 60) == red) ++marked;
  EXPECT_EQ(marked, 1);
  WindowToGlobal_Graphics(Window(), 0.015, -0.08, h, v);
  EXPECT_TRUE(Pixel(h, v - 60) == White);
}

TEST_F(PgfPicture, ANotStoredFirstSegmentTakesNoRoom) {
  Steps();
  S()->NumberSweeps = 1;
  Seg(C1(), 1)->Duration = 0.1;
  Seg(C1(), 1)->StoreKind = NotStored_Stim;
  S()->DataStartSegment = 3;
  Draw();
  // The second segment (20 ms) begins at time 0: the yellow region ends at 20 ms.
  const Rgb yellow = Of(Yellow_Graphics);
  EXPECT_TRUE(At(0.015, -0.02) == yellow);
  EXPECT_FALSE(At(0.025, -0.02) == yellow);
}

TEST_F(PgfPicture, AStimulusBeyondTheOutputIsBandedRed) {
  Steps();
  S()->NumberSweeps = 1;
  Seg(C1(), 2)->Voltage = 12.0;
  C1()->StimToDac = 0;
  Draw();
  const Rgb red = Of(Red_Graphics);
  EXPECT_TRUE(At(0.005, 11.0) == red);
  EXPECT_FALSE(At(0.005, 5.0) == red);
}

TEST_F(PgfPicture, ACycleNarrowerThanAPixelShowsAsItsEnvelope) {
  // One day of a 0.1 ms sine of 10 mV amplitude: every pixel column shows
  // the band between the extremes, drawn once per column.
  S()->SampleInterval = 1e-4;
  StimSegmentRecord* g = Seg(C1(), 1);
  g->SegmentClass = Sine_Stim;
  g->Duration = 86400.0;
  g->Voltage = 0.0;
  C1()->SineCycle = 1e-4;
  C1()->SineAmplitude = 0.01;
  C1()->Holding = 0.0;
  for (int32_t n = 3; n >= 2; --n) {
    void* extra = Get_Tree(C1(), n);
    Delete_Tree(PgfPoolTree_PgfBase, extra);
  }
  Draw();
  const Rgb colour = Of(Settings_Setup.TraceRGB[2]);  // the selected segment
  int32_t columns = 0;
  for (int32_t k = 1; k < 50; ++k) {
    const double x = 86400.0 * k / 50.0;
    if (At(x, 0.009) == colour && At(x, -0.009) == colour && At(x, 0.0) == colour) ++columns;
  }
  EXPECT_EQ(columns, 49);
  EXPECT_TRUE(At(43200.0, 0.0104) == White);
}

TEST_F(PgfPicture, ItemsThatDrawTheirOwnText) {
  struct TimeCase {
    double seconds;
    const char* text;
  };
  const TimeCase times[] = {
      {90000.0, "  1d 01h 00m"}, {86400.0 * 123 + 59.0, "123d 00h 01m"}, {3661.26, "01:01:01.3"}, {50.0, ""}};
  for (const TimeCase& t : times) {
    char text[16] = "";
    TimeText_PgfIcons(t.seconds, text);
    EXPECT_STREQ(text, t.text) << t.seconds;
  }
  struct SetCase {
    uint16_t set;
    const char* text;
  };
  const SetCase sets[] = {{0, "absolute voltage"},
                          {UseStimScale_Stim | RelativeToVmemb_Stim, "StimScale, Relative"},
                          {UseReserved_Stim | UseStimScale_Stim, "reserved"},
                          {Imaging_Stim | FileTemplate_Stim, "FileTemplate, Imaging"}};
  for (const SetCase& c : sets) {
    char text[81] = "";
    StimToDacText_PgfIcons(c.set, text);
    EXPECT_STREQ(text, c.text) << c.set;
  }
  char frequency[32] = "";
  FrequencyText_PgfIcons(20000.0, frequency);
  EXPECT_STREQ(frequency, "  (20.0kHz)");
  // The sample interval item shows the rate beside the interval.
  UpdateEverything_PgfBase(false);
  UpdateItem_ModDialog(&Dialog_PgfDialog, SampleInt_PgfFill);
  EXPECT_NE(std::string(Item(SampleInt_PgfFill)->text).find("(20.0kHz)"), std::string::npos);
}
