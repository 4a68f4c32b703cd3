// The window beside the pulse generator editor that edits the cycles of the
// wavelength or camera channel ("Photometry Parameters", "Imaging
// Parameters"): its items reach their procedures through the window's gate,
// which refuses edits of a stored, read-only or running sequence.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "appenv/Graphics.h"
#include "appenv/MacEnv.h"
#include "dialogs/tests/WindowLayout.h"
#include "platform/gfx/Gfx.h"
#include "pgfeditor/tests/PgfWorld.h"
#include "pgfeditor/tests/StimTrees.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryPgf.h"
#include "platform/ui/UiWindows.h"

using namespace pgfworld;

namespace {

// The window's items by number.
enum : int32_t {
  DoneItem = 1, CancelItem, PrimeItem, CheckItem, ExpandItem, TruncateItem, MaxCyclesItem, SegmentNoItem,
  StartWaitItem, Wavelength1Item, Wavelength2Item, Wavelength3Item, Exposure1Item, Exposure2Item, Exposure3Item,
  ReadoutItem, CycleTimeItem, AdaptItem, RoiNoItem, DeadtimeItem, RestingItem
};

DialogRecord* const P = &Dialog_PhotometryPgf;
DialogItem* PItem(int32_t item) { return P->items[item]; }

class PhotoWindow : public PgfWorld {
 protected:
  virtual bool Imaging() const { return false; }
  void SetUp() override {
    PgfWorld::SetUp();
    InitModule_Photometry();
    InitModule_PhotometryPgf();
    if (Imaging())
      Settings_Setup.ImagingKind = 1;
    else
      Settings_Setup.PhotoKind = 1;
    InitParams_Photometry(*Params_Photometry, 1);
    Params_Photometry->DeadTime = 0.002;
    Params_Photometry->Resting = 360.0;
    Params_Photometry->CameraTrigger = 2;
    // The current sequence's first channel drives the light source: two
    // segments per cycle, 20 cycles.
    sequence = GetCurrentSequence_PgfDialog();
    ASSERT_NE(sequence, nullptr);
    wave = Chn(sequence, 1);
    ActiveChnIndex_PgfBase = 1;
    wave->StimToDac = Wavelength_Stim;
    wave->DacChannel = Params_Photometry->DacFilter;
    wave->PhotoCycleSegments = 2;
    wave->PhotoCyclesPerSweep = 20;
    wave->PhotoAdaptLength = 0;
  }
  void TearDown() override {
    Shutdown_PhotometryPgf();
    InitModule_PhotometryPgf();
    State_StimBase = ProgramState{};
    Settings_Setup.ImagingKind = 0;
    Settings_Setup.PhotoKind = 0;
    PgfWorld::TearDown();
  }

  // The item run as the framework runs it: the window's gate first, the
  // previous value kept for a restore, then the item's procedure. FALSE:
  // the gate refused it.
  static bool Press(int32_t item, const std::function<void()>& change = nullptr) {
    if (P->helpProc(item)) return false;
    DialogContext context;
    if (!GetState_ModDialogTools(context, P)) return false;
    StoreItemValue_ModDialog(P, item, P->lastValue, false);
    if (change) change();
    LastSelectedItem_ModDialog = item;
    ActiveItem_ModDialogTools = item;
    ActiveSelectionMode_ModDialogTools = 3;
    PItem(item)->actionProc();
    ActiveSelectionMode_ModDialogTools = 0;
    ActiveItem_ModDialogTools = 0;
    ResetState_ModDialogTools(context);
    return true;
  }
  static bool Enter(int32_t item, double value) {
    return Press(item, [item, value] {
      DialogItem* it = PItem(item);
      if (it->valueType == Int32Value)
        *static_cast<int32_t*>(it->valueAddress) = int32_t(value);
      else
        *static_cast<double*>(it->valueAddress) = value;
    });
  }
  static bool Tick(int32_t item, bool on) {
    return Press(item, [item, on] { *static_cast<bool*>(PItem(item)->valueAddress) = on; });
  }
  static bool Shown(int32_t item) { return PItem(item)->isVisibleItem; }
  // Every shown item inside the window, none on another, and the label of a
  // button or switch within its frame in the window's own font.
  static void ExpectShownItemsInsideApartAndReadable() {
    SavedPort saved{};
    ASSERT_TRUE(SetPort_Graphics(P->window, saved));
    for (int32_t i = 1; i <= P->lastItem; ++i) {
      const DialogItem& a = *PItem(i);
      if (!a.isVisibleItem) continue;
      const std::string what = std::string(a.name) + " (" + std::to_string(a.frame.left) + "," +
                               std::to_string(a.frame.top) + ")-(" + std::to_string(a.frame.right) + "," +
                               std::to_string(a.frame.bottom) + ")";
      EXPECT_GE(a.frame.left, 0) << what;
      EXPECT_GE(a.frame.top, 0) << what;
      EXPECT_LE(a.frame.right, 200) << what;
      EXPECT_LE(a.frame.bottom, Height()) << what;
      for (int32_t k = i + 1; k <= P->lastItem; ++k) {
        const DialogItem& b = *PItem(k);
        if (!b.isVisibleItem) continue;
        const bool apart = a.frame.right <= b.frame.left || b.frame.right <= a.frame.left ||
                           a.frame.bottom <= b.frame.top || b.frame.bottom <= a.frame.top;
        EXPECT_TRUE(apart) << what << " and " << b.name;
      }
      if (a.kind != Button_ItemKind && a.kind != Switch_ItemKind) continue;
      TextFont_Gfx(a.font);
      TextSize_Gfx(int16_t(a.fontSize * FontFactor_MacEnv));
      TextFace_Gfx(a.textStyle);
      // The rounded corners take a few pixels on either side; the checking
      // switch also shows its longest text.
      const char* text = i == CheckItem ? "NOT Checking" : a.text;
      EXPECT_LE(StringWidth_Gfx(text) + 6, a.frame.right - a.frame.left) << what << " \"" << text << "\"";
    }
    EndPort_Graphics(P->window, saved);
  }
  static std::string Title() { return GetWTitle_UiWindows(P->macWindow); }
  static int32_t Height() {
    GfxRect r{};
    GetWindowPortBounds_UiWindows(P->macWindow, r);
    return r.bottom - r.top;
  }
  StimChannelRecord* Camera() const {
    StimChannelRecord* c = nullptr;
    int32_t position = 0;
    GetTargetDASource_PhotometryPgf(sequence, Imaging_Stim, c, position);
    return c;
  }

  StimulationRecord* sequence = nullptr;
  StimChannelRecord* wave = nullptr;
};

class ImagingWindow : public PhotoWindow {
 protected:
  bool Imaging() const override { return true; }
};

TEST_F(PhotoWindow, CyclesAndSegmentsAreTheChannelsAndCancelPutsThemBack) {
  Show_PhotometryPgf();
  ASSERT_TRUE(P->isOpen);
  EXPECT_TRUE(InPgfExtension_PhotometryPgf);
  EXPECT_EQ(Title(), "Photometry Parameters");
  EXPECT_EQ(Height(), 148);
  EXPECT_TRUE(Shown(ExpandItem));
  EXPECT_TRUE(Shown(SegmentNoItem));
  EXPECT_FALSE(Shown(PrimeItem));
  EXPECT_FALSE(Shown(Exposure1Item));
  EXPECT_STREQ(PItem(CheckItem)->text, "Checking");

  // The fields edit the channel itself.
  ASSERT_TRUE(Enter(MaxCyclesItem, 50));
  EXPECT_EQ(wave->PhotoCyclesPerSweep, 50);
  EXPECT_TRUE(State_StimBase.PgfModified);
  // Fewer segments per cycle than the channel has are fine, more are not.
  const int32_t segments = Entries_Tree(wave);
  ASSERT_GE(segments, 2);
  ASSERT_TRUE(Enter(SegmentNoItem, 1));
  EXPECT_EQ(wave->PhotoCycleSegments, 1);
  EXPECT_TRUE(Questions().empty());
  ASSERT_TRUE(Enter(SegmentNoItem, segments + 1));
  EXPECT_EQ(Questions(), std::vector<std::string>{"You have not defined enough segments yet!"});
  EXPECT_EQ(wave->PhotoCycleSegments, 1);

  ASSERT_TRUE(Press(CancelItem));
  EXPECT_EQ(wave->PhotoCyclesPerSweep, 20);
  EXPECT_EQ(wave->PhotoCycleSegments, 2);
  EXPECT_FALSE(InPgfExtension_PhotometryPgf);
  EXPECT_FALSE(P->isShown);
}

// Both variants: the buttons sit below the title bar, the photometry
// variant's adapt box inside its 148 pixels, "Expand" readable; and every
// text whole in the shared check of every window's layout.
TEST_F(PhotoWindow, ShownItemsLieInsideTheWindowAndApart) {
  Show_PhotometryPgf();
  ASSERT_TRUE(P->isOpen);
  ASSERT_TRUE(Shown(AdaptItem));
  ASSERT_TRUE(Shown(ExpandItem));
  ExpectShownItemsInsideApartAndReadable();
  windowlayout::ExpectSound(*P);
}

TEST_F(ImagingWindow, ShownItemsLieInsideTheWindowAndApart) {
  Show_PhotometryPgf();
  ASSERT_TRUE(P->isOpen);
  ASSERT_TRUE(Shown(RestingItem));
  ExpectShownItemsInsideApartAndReadable();
  windowlayout::ExpectSound(*P);
}

TEST_F(PhotoWindow, AdaptingNeedsAnotherOutputThanTheWavelength) {
  // The wavelength channel is the sequence's only output.
  for (int32_t c = 2; c <= Entries_Tree(sequence); ++c) Chn(sequence, c)->DacMode = ModeOff_Stim;
  Show_PhotometryPgf();
  ASSERT_TRUE(P->isOpen);
  ASSERT_TRUE(Tick(AdaptItem, true));
  EXPECT_EQ(Questions(), std::vector<std::string>{"\"Adapt to Maximal Length\" requires more than one DA-channel."});
  EXPECT_EQ(wave->PhotoAdaptLength, 0);
  EXPECT_FALSE(*static_cast<bool*>(PItem(AdaptItem)->valueAddress));
  EXPECT_TRUE(PItem(MaxCyclesItem)->isEnabled);
  // Done keeps the edits and closes the window.
  ASSERT_TRUE(Enter(MaxCyclesItem, 7));
  ASSERT_TRUE(Press(DoneItem));
  EXPECT_EQ(Questions().size(), 1u);  // the editor's checks find nothing
  EXPECT_EQ(wave->PhotoCyclesPerSweep, 7);
  EXPECT_FALSE(P->isShown);
}

TEST_F(PhotoWindow, EditsAreRefusedByTheStateOfTheSequence) {
  void* fileRoot = nullptr;
  TreeDescriptor* fileStim = world::MakeStimTree("StimBuf.VN", {"IV"}, fileRoot, 2);
  struct Case {
    const char* state;
    const char* line;
  };
  const Case cases[] = {
      {"acquiring", "Cannot modify pgf-templates: still executing or acquiring... "},
      {"protocol", "Cannot modify pgf-templates: still executing or acquiring... "},
      {"stored", "Cannot modify a stored pgf-template."},
      {"readonly", "Cannot modify a read-only pgf-template."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    const std::string state = c.state;
    ProgramState& s = State_StimBase;
    s = ProgramState{};
    s.ReplayMode = state == "stored";
    s.Trees.Stimulation = static_cast<TreeNodeHeader*>(Get_Tree(fileRoot, 1));
    s.PgfReadOnly = state == "readonly";
    Show_PhotometryPgf();
    ASSERT_TRUE(P->isOpen);
    // The state arrives after the window opened (a series started from it).
    s.Acquiring = state == "acquiring";
    s.ProtocolRunning = state == "protocol";
    Lines().clear();
    for (int32_t item : {int32_t(MaxCyclesItem), int32_t(SegmentNoItem), int32_t(AdaptItem), int32_t(TruncateItem),
                         int32_t(ExpandItem), int32_t(CheckItem)}) {
      EXPECT_TRUE(P->helpProc(item)) << "item " << item;
    }
    EXPECT_EQ(Lines(), std::vector<std::string>(6, c.line));
    EXPECT_FALSE(s.PgfModified);
    // Done and Cancel always pass.
    EXPECT_FALSE(P->helpProc(DoneItem));
    EXPECT_FALSE(P->helpProc(CancelItem));
    if (state == "stored") {
      // A stored sequence: Done, no Cancel, no Checking.
      EXPECT_TRUE(Shown(DoneItem));
      EXPECT_FALSE(Shown(CancelItem));
      EXPECT_FALSE(Shown(CheckItem));
      EXPECT_FALSE(Shown(ExpandItem));
    }
    if (state == "readonly") {
      EXPECT_STREQ(PItem(CheckItem)->text, "Read only");
    }
    DoCancel_PhotometryPgf();
  }
  State_StimBase = ProgramState{};
  Shutdown_Tree(fileStim);
}

TEST_F(ImagingWindow, PrimeWritesTheTimingAndTruncateCutsItBack) {
  Show_PhotometryPgf();
  ASSERT_TRUE(P->isOpen);
  EXPECT_EQ(Title(), "Imaging Parameters");
  EXPECT_EQ(Height(), 312);
  EXPECT_TRUE(Shown(PrimeItem));
  EXPECT_TRUE(Shown(CancelItem));
  EXPECT_FALSE(Shown(DoneItem));
  EXPECT_FALSE(Shown(ExpandItem));
  EXPECT_FALSE(Shown(SegmentNoItem));
  // The dead time and resting wavelength in use are shown.
  EXPECT_DOUBLE_EQ(*static_cast<double*>(PItem(DeadtimeItem)->valueAddress), 0.002);
  EXPECT_DOUBLE_EQ(*static_cast<double*>(PItem(RestingItem)->valueAddress), 360.0);

  ASSERT_TRUE(Enter(Wavelength1Item, 340.0));
  ASSERT_TRUE(Enter(Wavelength2Item, 380.0));
  ASSERT_TRUE(Enter(Exposure1Item, 0.0));
  ASSERT_TRUE(Enter(Exposure2Item, 0.02));
  ASSERT_TRUE(Enter(ReadoutItem, 0.03));
  ASSERT_TRUE(Enter(MaxCyclesItem, 5));
  ASSERT_TRUE(Enter(RoiNoItem, 2));
  // No first exposure: refused, nothing written, the fields read back from
  // the sequence as it is.
  ASSERT_TRUE(Press(PrimeItem));
  EXPECT_EQ(Questions(), std::vector<std::string>{"Imaging: Exposure Time 1 must be > zero!"});
  EXPECT_EQ(Camera(), nullptr);
  EXPECT_DOUBLE_EQ(*static_cast<double*>(PItem(Exposure1Item)->valueAddress), 0.0);

  Reset_UiResponder();
  ASSERT_TRUE(Enter(Wavelength1Item, 340.0));
  ASSERT_TRUE(Enter(Wavelength2Item, 380.0));
  ASSERT_TRUE(Enter(Exposure1Item, 0.02));
  ASSERT_TRUE(Enter(Exposure2Item, 0.02));
  ASSERT_TRUE(Enter(ReadoutItem, 0.03));
  ASSERT_TRUE(Enter(MaxCyclesItem, 5));
  ASSERT_TRUE(Enter(RoiNoItem, 2));
  ASSERT_TRUE(Press(PrimeItem));
  EXPECT_TRUE(Questions().empty()) << Questions()[0];
  StimChannelRecord* camera = Camera();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->PhotoCyclesPerSweep, 5);
  EXPECT_EQ(camera->PhotoRoiCount, 2);
  EXPECT_EQ(*static_cast<int32_t*>(PItem(RoiNoItem)->valueAddress), 2);
  // Primed and expanded: one start segment and nine per cycle.
  EXPECT_EQ(Entries_Tree(camera), 1 + ImagingCycleSegments_PhotometryPgf * 5);

  ASSERT_TRUE(Press(TruncateItem));
  EXPECT_EQ(Entries_Tree(Camera()), 10);
}

}  // namespace
