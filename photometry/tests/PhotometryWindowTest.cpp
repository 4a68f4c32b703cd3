// The "Photometry" window as each light source and option builds it: every
// item it shows lies inside the window (with the calibration shown) and
// apart from the others, so that a click reaches the item it is aimed at.

#include <gtest/gtest.h>

#include <string>

#include "pgfeditor/tests/PgfWorld.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryPgf.h"

using namespace pgfworld;

namespace {

class PhotometryWindow : public PgfWorld {
 protected:
  void SetUp() override {
    PgfWorld::SetUp();
    InitModule_Photometry();
    InitModule_PhotometryPgf();
  }
  void TearDown() override {
    Shutdown_Photometry();
    Shutdown_PhotometryPgf();
    Settings_Setup.PhotoKind = 0;
    Settings_Setup.ImagingKind = 0;
    PgfWorld::TearDown();
  }
};

bool Overlap(const GfxRect& a, const GfxRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Back(const DialogItem& it) {
  const std::string name = it.name;
  return name == "ADBack" || name == "LamdaBack" || name == "WaveToVBack";
}

std::string Text(const DialogItem& it) {
  return std::string(it.name) + " (" + std::to_string(it.frame.left) + "," + std::to_string(it.frame.top) + ")-(" +
         std::to_string(it.frame.right) + "," + std::to_string(it.frame.bottom) + ")";
}

TEST_F(PhotometryWindow, ShownItemsLieInsideTheWindowAndApart) {
  struct Case {
    uint8_t kind;
    bool imaging;
  };
  const Case cases[] = {{1, false}, {2, false}, {3, false}, {4, false}, {1, true}, {2, true}, {4, true}, {5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + (c.imaging ? " imaging" : " photometry"));
    Settings_Setup.PhotoKind = c.imaging ? 0 : c.kind;
    Settings_Setup.ImagingKind = c.imaging ? c.kind : 0;
    InitParams_Photometry(*Params_Photometry, c.kind);
    Settings_Setup.PhotoShow = true;
    ASSERT_TRUE(Initialize_Photometry(true));
    const DialogRecord& d = Dialog_Photometry;
    ASSERT_TRUE(d.isOpen);
    int32_t shown = 0;
    for (int32_t i = 1; i <= d.lastItem; ++i) {
      const DialogItem& a = *d.items[i];
      if (!a.isVisibleItem) continue;
      ++shown;
      EXPECT_GE(a.frame.left, 0) << Text(a);
      EXPECT_GE(a.frame.top, 0) << Text(a);
      EXPECT_LE(a.frame.right, DialogWidth_Photometry) << Text(a);
      EXPECT_LE(a.frame.bottom, ZoomHeight_Photometry) << Text(a);
      // The band behind the emission row and the frames of the calibration
      // groups are drawn under their items.
      if (Back(a)) continue;
      for (int32_t k = i + 1; k <= d.lastItem; ++k) {
        const DialogItem& b = *d.items[k];
        if (!b.isVisibleItem || Back(b)) continue;
        EXPECT_FALSE(Overlap(a.frame, b.frame)) << Text(a) << " and " << Text(b);
      }
    }
    EXPECT_GT(shown, 10);
    Shutdown_Photometry();
  }
}

// A volt field shows every value of its range, the ends too.
TEST_F(PhotometryWindow, VoltFieldsShowTheirWholeRange) {
  Settings_Setup.PhotoKind = 1;
  Settings_Setup.PhotoShow = true;
  InitParams_Photometry(*Params_Photometry, 1);
  ASSERT_TRUE(Initialize_Photometry(true));
  ShowCalibration_Photometry();
  PhotometryParameters& p = *Params_Photometry;
  p.MinVolt = -10.24;
  p.MaxVolt = 10.24;
  p.Volt1 = -10.0;
  p.Volt2 = 10.0;
  UpdateValues_ModDialog(&Dialog_Photometry);
  struct Case {
    const char* name;
    const char* text;
  };
  const Case cases[] = {{"MinVolt", "-10.240 V"}, {"MaxVolt", "10.240 V"}, {"Volt1", "-10.000 V"}, {"Volt2", "10.000 V"}};
  for (const Case& c : cases) {
    const DialogRecord& d = Dialog_Photometry;
    const DialogItem* item = nullptr;
    for (int32_t i = 1; i <= d.lastItem; ++i)
      if (std::string(d.items[i]->name) == c.name) item = d.items[i];
    ASSERT_NE(item, nullptr) << c.name;
    std::string text = item->text;
    text.erase(0, text.find_first_not_of(' '));
    EXPECT_EQ(text, c.text) << c.name;
  }
}

}  // namespace
