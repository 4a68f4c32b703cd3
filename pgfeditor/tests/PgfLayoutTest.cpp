#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/tests/WindowLayout.h"
#include "pgfeditor/PgfDialog.h"
#include "pgfeditor/tests/PgfWorld.h"

// The editor's window as laid out for each program kind and configuration:
// places of the items, the three views, the lists and the number rules.

using namespace pgfworld;

namespace {

struct Place {
  int32_t item;
  int32_t left, top, right, bottom;
};

void ExpectPlaces(const std::vector<Place>& places) {
  for (const Place& p : places) {
    const GfxRect& f = Item(p.item)->frame;
    EXPECT_EQ(f.left, p.left) << "item " << p.item;
    EXPECT_EQ(f.top, p.top) << "item " << p.item;
    EXPECT_EQ(f.right, p.right) << "item " << p.item;
    EXPECT_EQ(f.bottom, p.bottom) << "item " << p.item;
  }
}

std::vector<std::string> Entries(int32_t item) {
  std::vector<std::string> texts;
  const DialogItem* it = Item(item);
  for (int32_t i = 0; i < it->specific.list.count; ++i) texts.emplace_back(it->specific.list.entries[i].text);
  return texts;
}

void WindowSize(int32_t& width, int32_t& height) {
  int32_t top = 0, left = 0;
  GetWindowPos_ModDialog(&Dialog_PgfDialog, top, left, height, width);
}

class Potentiostat : public PgfWorld {
 protected:
  uint8_t Kind() const override { return KindPotentiostat_StimBase; }
  void Configure() override {
    Settings_Setup.Probes = 2;
    Settings_Setup.ActiveAmpl = 1;
    State_StimBase.SlowAcqAllowed = true;
  }
};

class PatchClamp : public PgfWorld {};

class Chart : public PgfWorld {
 protected:
  uint8_t Kind() const override { return KindChart_StimBase; }
  void Configure() override {
    Settings_Setup.ShowPgfLeaks = false;
    Settings_Setup.ActiveAmpl = 7;
    Settings_Setup.Probes = 1;
  }
};

class Cartoon : public PgfWorld {
 protected:
  void Configure() override { Settings_Setup.PgfViewKind = 1; }
};

}  // namespace

TEST_F(Potentiostat, TheFullViewPlacesEveryAreaAsLaidOut) {
  int32_t width = 0, height = 0;
  WindowSize(width, height);
  EXPECT_EQ(width, 604);
  EXPECT_EQ(height, 531);
  ExpectPlaces({
      {FullView_PgfFill, 2, 3, 117, 17},
      {Seq0_PgfFill, 51, 21, 122, 35},
      {Seq0_PgfFill + 10, 501, 21, 572, 35},
      {Seq0_PgfFill + 11, 484, 21, 501, 35},
      {Load_PgfFill, 37, 40, 83, 54},
      {AutoSample_PgfFill, 210, 61, 285, 75},
      {NotStored_PgfFill, 289, 62, 353, 74},
      {Execute_PgfFill, 515, 79, 600, 93},
      {ChnItem_PgfFill(1, Chan_PgfFill), 18, 158, 57, 172},
      {ChnItem_PgfFill(4, ChanLeakOn_PgfFill), 261, 201, 284, 213},
      {SegItem_PgfFill(1, Store_PgfFill), 120, 224, 164, 236},
      {SegItem_PgfFill(6, Store_PgfFill), 450, 224, 464, 236},
      {SegItem_PgfFill(6, SegH_PgfFill), 428, 222, 450, 236},
      {SegItem_PgfFill(3, Tfact_PgfFill), 232, 322, 264, 334},
      {AmplMode_PgfFill, 505, 251, 599, 263},
      {RelYSeg_PgfFill, 561, 339, 599, 351},
      {PgfWindow_PgfFill, 6, 374, 339, 479},
      {FirstParam_PgfFill + 18, 537, 497, 594, 509},
      {WindowSwitch_PgfFill, -344, 515, -178, 527},
      {AutoRange_PgfFill, 349, 515, 469, 527},
  });
  // The boxes of the rows' check boxes are moved right of their columns' start.
  const DialogItem* store = Item(ChnItem_PgfFill(1, ChanStore_PgfFill));
  const DialogItem* leak = Item(ChnItem_PgfFill(1, ChanLeakOn_PgfFill));
  EXPECT_EQ(store->specific.check.box.left, store->frame.left + 3 + 8);
  EXPECT_EQ(leak->specific.check.box.left, leak->frame.left + 3 + 6);
  EXPECT_STREQ(Item(VholdH_PgfFill)->text, "E-initial [V]  (display)");
  EXPECT_STREQ(Item(SegRow2_PgfFill)->text, "Potential [V]");
  EXPECT_STREQ(Item(35)->text, "Duration [s]");
}

TEST_F(Potentiostat, TheCondensedViewMovesTheTimingBesideThePictureAndDoublesExecuteOnce) {
  ShowViewItems_PgfFill(false, true, false, true);
  int32_t width = 0, height = 0;
  WindowSize(width, height);
  EXPECT_EQ(width, 604);
  EXPECT_EQ(height, 286);
  EXPECT_EQ(Settings_Setup.PgfViewKind, 2);
  ExpectPlaces({
      {SegmentsH_PgfFill, 2, 38, 498, 173},
      {PgfWindow_PgfFill, 6, 177, 339, 282},
      {SweepNoH_PgfFill, 347, 185, 433, 198},
      {SampleIntH_PgfFill, 347, 206, 433, 219},
      {AutoSample_PgfFill, 434, 219, 509, 233},
      {Execute_PgfFill, 392, 241, 562, 269},
  });
  // Items of the full view wait 10000 pixels to the right.
  EXPECT_EQ(Item(Load_PgfFill)->frame.left, 10037);
  EXPECT_EQ(Item(Seq0_PgfFill)->frame.left, 51);
  ShowViewItems_PgfFill(false, true, false, true);
  EXPECT_EQ(Item(Execute_PgfFill)->frame.right - Item(Execute_PgfFill)->frame.left, 170);
  // Cartoon after condensed hides the segment block where it is; full brings
  // everything back to its laid-out place.
  ShowViewItems_PgfFill(false, false, true, true);
  EXPECT_EQ(Item(SegmentsH_PgfFill)->frame.top, 38);
  EXPECT_GE(Item(SegmentsH_PgfFill)->frame.left, 10000);
  ShowViewItems_PgfFill(true, false, false, true);
  ExpectPlaces({
      {SegmentsH_PgfFill, 2, 220, 498, 355},
      {Execute_PgfFill, 515, 79, 600, 93},
      {SweepNoH_PgfFill, 15, 96, 101, 109},
      {AutoSample_PgfFill, 210, 61, 285, 75},
      {PgfWindow_PgfFill, 6, 374, 339, 479},
      {Load_PgfFill, 37, 40, 83, 54},
  });
  EXPECT_EQ(Item(FullView_PgfFill)->textStyle, Bold_TextStyle);
  EXPECT_EQ(Item(CondensedView_PgfFill)->textStyle, 0);
}

TEST_F(Cartoon, AFirstStartInTheCartoonViewShowsOnlyTheTabsAndThePicture) {
  int32_t width = 0, height = 0;
  WindowSize(width, height);
  EXPECT_EQ(width, 345);
  EXPECT_EQ(height, 130);
  ExpectPlaces({{PgfWindow_PgfFill, 6, 21, 339, 126}, {FullView_PgfFill, 2, 3, 117, 17}});
  for (int32_t item = 5; item <= 307; ++item)
    if (Item(item)->kind != NotKnown_ItemKind) { EXPECT_GE(Item(item)->frame.left, 9000) << "item " << item; }
}

TEST_F(PatchClamp, ThePatchClampKindShowsMillivoltsAndLeavesOutAutoSample) {
  EXPECT_EQ(Item(AutoSample_PgfFill)->kind, NotKnown_ItemKind);
  EXPECT_EQ(Item(AutoRange_PgfFill)->kind, NotKnown_ItemKind);
  EXPECT_EQ(Item(NotStored_PgfFill)->frame.left, 210);
  EXPECT_STREQ(Item(LeakHoldH_PgfFill)->text, "Leak Hold [mV]");
  EXPECT_STREQ(Item(35)->text, "Duration [ms]");
  EXPECT_STREQ(Item(SegRow7_PgfFill)->text, "t-fact./incr. [ms]");
  EXPECT_EQ(StimIDItemsOffset_PgfFill, 2);
  EXPECT_EQ(Entries(ChnItem_PgfFill(2, ChanStimID_PgfFill)),
            (std::vector<std::string>{"Stim to DA", "   apply StimScale", "   relative to V-memb",
                                      "   load from file template", "   use for LockIn", "   use for Wavelength",
                                      "   use DA-Scaling", "   use for Spectroscopy", "   use for Imaging"}));
  EXPECT_EQ(Entries(AmplMode_PgfFill), (std::vector<std::string>{"Any Mode", "Voltage Clamp", "Current Clamp"}));
  EXPECT_EQ(Entries(StartWait_PgfFill).size(), 4u);
  EXPECT_EQ(Entries(ExtTrigger_PgfFill).size(), 4u);
  // The time fields show milliseconds, the amplitudes millivolts.
  EXPECT_EQ(Item(SegItem_PgfFill(1, Dur_PgfFill))->scale, 1000.0);
  EXPECT_EQ(Item(StartTime_PgfFill)->numberFormat, 1);
  // Both source lists name the same source at the same entry.
  EXPECT_EQ(Entries(SegItem_PgfFill(2, Vtype_PgfFill))[2], "p1");
  EXPECT_EQ(Entries(SegItem_PgfFill(2, Ttype_PgfFill))[2], "p1");
  EXPECT_EQ(Entries(SegItem_PgfFill(2, Ttype_PgfFill))[1], "-");
  EXPECT_EQ(Entries(SegItem_PgfFill(2, Vtype_PgfFill)).back(), "p10");
}

TEST_F(Potentiostat, ThePotentiostatListsNameItsOwnTermsAndTheProbes) {
  EXPECT_EQ(Entries(AmplMode_PgfFill), (std::vector<std::string>{"Any Mode", "Potentiostatic", "Galvanostatic"}));
  EXPECT_EQ(Entries(SegItem_PgfFill(1, Vtype_PgfFill))[1], "E-init");
  EXPECT_EQ(Entries(ChnItem_PgfFill(1, ChanStimID_PgfFill))[2], "   relative to E-init");
  EXPECT_EQ(Entries(StartWait_PgfFill),
            (std::vector<std::string>{"Wait before 1. Sweep", "No wait before 1. Sweep", "-",
                                      "Allow Continuous Redraw", "-", "HT-Template for Sequential Sweeps",
                                      "HT-Template for Sequential Series"}));
  EXPECT_EQ(Entries(AutoRange_PgfFill), (std::vector<std::string>{"No Auto Ranging", "Auto Current Range"}));
  EXPECT_EQ(Item(SegItem_PgfFill(1, Dur_PgfFill))->scale, 1.0);
  EXPECT_EQ(Item(SegItem_PgfFill(1, Dur_PgfFill))->numberFormat, 3);
  // The lists of a window never seen still exist with their entries.
  EXPECT_GT(Item(WindowSwitch_PgfFill)->kind, 0);
}

TEST_F(Chart, TheChartKindWithoutLeaksOrFilterLeavesTheirItemsOut) {
  for (int32_t item : {LeakH_PgfFill, LeakSize_PgfFill, LeakNo_PgfFill, RelLeakHold_PgfFill, 229, 234,
                       ChnItem_PgfFill(1, ChanLMode_PgfFill), ChnItem_PgfFill(3, ChanLeakOn_PgfFill),
                       AmplMode_PgfFill, FiltFactor_PgfFill, LeakComp_PgfFill})
    EXPECT_EQ(Item(item)->kind, NotKnown_ItemKind) << "item " << item;
  EXPECT_EQ(Entries(ExtTrigger_PgfFill), (std::vector<std::string>{"Not Triggered", "Trigger Series", "Trigger Sweeps"}));
  EXPECT_EQ(Entries(StartWait_PgfFill).size(), 6u);
  EXPECT_EQ(Entries(StartWait_PgfFill).back(), "HT-Template for Sequential Sweeps");
  EXPECT_EQ(StimIDItemsOffset_PgfFill, 1);
  const std::vector<std::string> stim = Entries(ChnItem_PgfFill(1, ChanStimID_PgfFill));
  ASSERT_EQ(stim.size(), 8u);
  EXPECT_EQ(stim[1], "   relative to hold");
  // The feature entries are found at the same offsets in every kind.
  EXPECT_EQ(stim[StimIDItemsOffset_PgfFill + 3 - 1], "   use for LockIn");
  EXPECT_EQ(stim[StimIDItemsOffset_PgfFill + 7 - 1], "   use for Imaging");
  // Without the mode list and the filter factor the analysis items move up 44.
  EXPECT_EQ(Item(AnalNameH_PgfFill)->frame.bottom, 310 - 44);
  EXPECT_EQ(Item(RelYSeg_PgfFill)->frame.bottom, 351 - 44);
}

TEST_F(PatchClamp, TheFeatureEntriesFollowTheConfiguration) {
  Settings_Setup.LockInOn = false;
  Settings_Setup.SpectroscopyOn = true;
  Settings_Setup.ImagingKind = 1;
  Settings_Setup.PhotoKind = 0;
  UpdateK5Lists_PgfFill(false);
  const int32_t list = ChnItem_PgfFill(3, ChanStimID_PgfFill);
  const int32_t o = StimIDItemsOffset_PgfFill;
  EXPECT_FALSE(ItemEnabled_ModDialogUt(&Dialog_PgfDialog, list, o + 3));
  EXPECT_TRUE(ItemEnabled_ModDialogUt(&Dialog_PgfDialog, list, o + 6));
  EXPECT_TRUE(ItemEnabled_ModDialogUt(&Dialog_PgfDialog, list, o + 7));
  EXPECT_TRUE(ItemEnabled_ModDialogUt(&Dialog_PgfDialog, list, o + 4));
  Settings_Setup.ImagingKind = 0;
  UpdateK5Lists_PgfFill(false);
  EXPECT_FALSE(ItemEnabled_ModDialogUt(&Dialog_PgfDialog, list, o + 4));
}

TEST_F(PatchClamp, NumberRulesHoldTheirLimits) {
  struct Case {
    int32_t item;
    double typed;
    double held;
  };
  // SweepNo is held within 1..32767, LeakNo may be 0.
  const Case cases[] = {
      {SweepNo_PgfFill, 0, 1}, {SweepNo_PgfFill, 40000, 32767}, {LeakNo_PgfFill, 0, 0}, {LeakNo_PgfFill, -3, 0},
  };
  for (const Case& c : cases) {
    DialogItem* it = Item(c.item);
    *static_cast<int32_t*>(it->valueAddress) = int32_t(c.typed);
    CheckOneValue_ModDialogUt(&Dialog_PgfDialog, c.item);
    EXPECT_EQ(*static_cast<int32_t*>(it->valueAddress), int32_t(c.held)) << c.item << " " << c.typed;
  }
  // A drag on a duration starts at a tenth of its value, at least one step.
  EXPECT_EQ(Item(SegItem_PgfFill(1, Dur_PgfFill))->specific.drag.baseFactor, 0.1);
  EXPECT_EQ(Item(StartSeg_PgfFill)->zeroText, 1);
}

// Each view of each program kind's editor keeps its items inside the window,
// apart, and their texts whole; the backgrounds of the channel table's halves
// meet under the column between them, and the segment table's last store
// list (room for the scroll buttons) shows the start of its value.
void ExpectEveryViewSound() {
  windowlayout::Exceptions e;
  e.under = {"DacChanBack", "AdcChanBack"};
  e.clipped = {"Store6"};
  const struct {
    const char* name;
    bool full, condensed, cartoon;
  } views[] = {{"full", true, false, false}, {"condensed", false, true, false}, {"cartoon", false, false, true},
               {"full again", true, false, false}};
  for (const auto& v : views) {
    SCOPED_TRACE(v.name);
    ShowViewItems_PgfFill(v.full, v.condensed, v.cartoon, true);
    windowlayout::ExpectSound(Dialog_PgfDialog, e);
  }
}

TEST_F(Potentiostat, EveryViewKeepsItsItemsInsideApartAndReadable) { ExpectEveryViewSound(); }
TEST_F(PatchClamp, EveryViewKeepsItsItemsInsideApartAndReadable) { ExpectEveryViewSound(); }
TEST_F(Chart, EveryViewKeepsItsItemsInsideApartAndReadable) { ExpectEveryViewSound(); }

// The sample interval shows its frequency after it: a common interval with a
// frequency of three figures reads whole in the field.
TEST_F(PatchClamp, TheSampleIntervalReadsWholeWithItsFrequency) {
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  ASSERT_NE(s, nullptr);
  s->SampleInterval = 100e-6;
  ShowViewItems_PgfFill(true, false, false, true);
  Update_ModDialog(&Dialog_PgfDialog);
  SavedPort saved{};
  ASSERT_TRUE(SetPort_Graphics(Dialog_PgfDialog.window, saved));
  const DialogItem& it = *Item(SampleInt_PgfFill);
  EXPECT_STREQ(it.text, "100. \xB5s  (10.0kHz)");
  TextFont_Gfx(it.font);
  TextSize_Gfx(int16_t(std::lround(double(it.fontSize) * FontFactor_MacEnv)));
  TextFace_Gfx(it.textStyle);
  EXPECT_LE(StringWidth_Gfx(it.text), it.frame.right - it.frame.left - 2) << it.text;
  EndPort_Graphics(Dialog_PgfDialog.window, saved);
}

// The texts the editor makes from values as it shows them read whole: the
// options a channel's Stimulus -> DA set holds, named in its popup, and the
// leak pulses' range in the header of their group.
TEST_F(PatchClamp, TheTextsMadeFromValuesReadWholeInTheirItems) {
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  ASSERT_NE(s, nullptr);
  StimChannelRecord* c = Chn(s, 1);
  Settings_Setup.SpectroscopyOn = true;
  Settings_Setup.LockInOn = true;
  // Levels from -110 to 30 mV at a quarter of their size, on -100 mV.
  s->NumberLeaks = 4;
  c->LeakOn = true;
  c->LeakSize = 0.25;
  c->LeakHolding = -0.1;
  c->LeakHoldMode = 0;
  Seg(c, 1)->Voltage = -0.11;
  Seg(c, 2)->Voltage = 0.03;
  windowlayout::Exceptions e;
  e.under = {"DacChanBack", "AdcChanBack"};
  e.clipped = {"Store6"};
  const struct {
    uint16_t options;
    const char* shown;
  } cases[] = {
      {UseStimScale_Stim | Spectroscopy_Stim, "StimScale, Spectroscopy"},
      {FileTemplate_Stim | Spectroscopy_Stim, "FileTemplate, Spectroscopy"},
      {UseStimScale_Stim | RelativeToVmemb_Stim | LockInStim_Stim, "StimScale, Relative, LockIn"},
      {0, "absolute voltage"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.shown);
    c->StimToDac = k.options;
    UpdateEverything_PgfBase(false);
    Update_ModDialog(&Dialog_PgfDialog);
    EXPECT_STREQ(Item(LeakMax_PgfFill)->text, "(min / max = -127.500mV / -92.5000mV)");
    EXPECT_STREQ(Item(ChnItem_PgfFill(1, ChanStimID_PgfFill))->text, k.shown);
    windowlayout::ExpectSound(Dialog_PgfDialog, e);
  }
}
