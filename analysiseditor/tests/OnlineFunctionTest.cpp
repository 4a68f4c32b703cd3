#include "analysiseditor/OnlineFunction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "analysiseditor/tests/EditorWorld.h"
#include "dialogs/tests/WindowLayout.h"
#include "storage/tests/NotebookLines.h"

using namespace editor;

namespace {

DialogRecord* const F = &Dialog_OnlineFunction;

class OnlineFunctionTest : public EditorWorld {
 protected:
  // A click on the radio button of a kind in the Function Type dialog.
  void Kind(uint8_t kind) { ClickIn(F, kind + 3); }
  DialogItem& FItem(int32_t item) { return *F->items[item]; }
  // The shared check of every window's layout on the dialog as the
  // Analysis window's "Change" opens it, with "Y(x): y at pos = x" chosen:
  // every heading and every kind's name whole in its column.
  void ExpectEveryNameWhole() {
    Click(ChangeFuncKind_OnlineFill);
    ASSERT_TRUE(F->isVisible);
    Kind(98);
    ASSERT_EQ(OnlineFunction_OnlineBase->Kind, 98);
    windowlayout::ExpectSound(*F);
    ClickIn(F, 2);
  }
  // Every kind the program offers, chosen for the first function, which the
  // eight graph entry lists of the first graph show: the automatic name reads
  // whole in each list, the fourth column's narrower one too, in the shared
  // check of every window's layout with nothing exempt.
  void ExpectEveryKindsNameWholeInTheGraphEntries() {
    int32_t kinds = 0;
    for (int32_t kind = 0; kind < Kinds_OnlineFill; ++kind) {
      if (!Kind_OnlineFill(kind).Offered) continue;
      SCOPED_TRACE(kind);
      Click(ChangeFuncKind_OnlineFill);
      Kind(uint8_t(kind));
      ClickIn(F, 1);
      ASSERT_EQ(OnlineFunction_OnlineBase->Kind, kind);
      for (int32_t e = 0; e < EntryCount_OnlineBase; ++e) {
        ASSERT_EQ(XWaveDisp_OnlineBase[e], 0);
        ASSERT_EQ(YWaveDisp_OnlineBase[e], 0);
      }
      windowlayout::ExpectSound(*D());
      ++kinds;
    }
    EXPECT_GT(kinds, 50);
  }
};

TEST_F(OnlineFunctionTest, ClickingThroughKindsAndBackLeavesTheFunctionAsItWas) {
  FunctionRecord& f = *OnlineFunction_OnlineBase;
  f.LeftBound = 0.25;
  f.RightBound = 0.5;
  f.TraceCount = 3;
  f.Baseline = 1;
  std::snprintf(f.Name, sizeof f.Name, "Peak");
  UpdateFunction_OnlineProcs(true);
  const FunctionRecord before = f;
  Click(ChangeFuncKind_OnlineFill);
  ASSERT_TRUE(F->isVisible);
  EXPECT_EQ(GetWTitle_UiWindows(F->macWindow), "Function Type");
  Kind(8);
  EXPECT_EQ(f.Kind, 8);
  EXPECT_EQ(Text(Type_OnlineFill), "Maximum");  // the Analysis window follows at once
  Kind(10);
  EXPECT_EQ(f.Kind, 10);
  EXPECT_EQ(f.LeftBound, 0.0);  // a new kind starts from its defaults
  Kind(7);
  ClickIn(F, 1);  // Done
  EXPECT_FALSE(F->isVisible);
  EXPECT_EQ(std::memcmp(&before, &f, sizeof f), 0);
  EXPECT_TRUE(State_StimBase.OnlineModified);

  // Cancel brings the function back as it was.
  Click(ChangeFuncKind_OnlineFill);
  Kind(10);
  ClickIn(F, 2);
  EXPECT_EQ(std::memcmp(&before, &f, sizeof f), 0);
  EXPECT_EQ(Functions(), 1);
}

TEST_F(OnlineFunctionTest, ANewFunctionCancelledIsRemovedAndReturnIsDone) {
  Click(NewFunction_OnlineFill);
  ASSERT_EQ(Functions(), 2);
  ASSERT_TRUE(F->isVisible);
  Kind(10);
  KeyIn(F, KeyEscape_UiEvents, char(27));
  EXPECT_EQ(Functions(), 1);
  EXPECT_FALSE(F->isVisible);

  Click(NewFunction_OnlineFill);
  Kind(29);
  KeyIn(F, KeyReturn_UiEvents, '\r');
  ASSERT_EQ(Functions(), 2);
  EXPECT_EQ(Function(2)->Kind, 29);
  EXPECT_EQ(Text(Ana1_OnlineFill + 2), "a1+b1");
}

TEST_F(OnlineFunctionTest, AReadOnlyAnalysisKeepsItsKind) {
  State_StimBase.OnlineReadOnly = true;
  Click(ChangeFuncKind_OnlineFill);
  Kind(10);
  EXPECT_EQ(OnlineFunction_OnlineBase->Kind, 7);
  bool said = false;
  for (const std::string& line : NotebookLines()) said = said || line.find("Cannot modify read-only analysis.") != std::string::npos;
  EXPECT_TRUE(said);
  State_StimBase.OnlineReadOnly = false;
  ClickIn(F, 2);
}

TEST_F(OnlineFunctionTest, TheColumnsOfThePatchClampProgram) {
  GfxRect content{};
  GetWindowContentRect_UiWindows(F->macWindow, content);
  EXPECT_EQ(content.right - content.left, 837);
  EXPECT_EQ(content.bottom - content.top, 364);
  EXPECT_EQ(FItem(112).kind, Text_ItemKind);  // "AP Analysis"
  EXPECT_STREQ(FItem(84 + 3).name, "APBaseline");
  EXPECT_EQ(FItem(116).kind, NotKnown_ItemKind);
  EXPECT_EQ(FItem(69 + 3).kind, NotKnown_ItemKind);
  EXPECT_EQ(FItem(121).kind, NotKnown_ItemKind);  // no scanner
  EXPECT_EQ(FItem(80 + 3).kind, NotKnown_ItemKind);
  EXPECT_EQ(FItem(113).frame.left, 4 + 3 * 118);  // "Trace Param." has a column of its own
  EXPECT_STREQ(FItem(1).name, "DoneSc");
  EXPECT_LT(FItem(2).frame.left, FItem(1).frame.left);
  for (int32_t item = 1; item <= 121; ++item) EXPECT_FALSE(FItem(item).isMacroItem) << item;
  ExpectEveryNameWhole();
}

// The kinds that read a second trace show it as the "X-Trace" list, whose
// entries ("Compute Theoretical Amplitude", "X-Scaling from Y-Trace",
// "Amplitude from " or "X-Scaling from " a trace) read whole in the
// Analysis window beside their label, checked by the shared check of every
// window's layout.
TEST_F(OnlineFunctionTest, TheSecondTraceOfAKindReadsWholeInTheAnalysisWindow) {
  for (const uint8_t kind : {13, 53, 66, 79, 102, 103, 104, 105}) {
    SCOPED_TRACE(int(kind));
    Click(ChangeFuncKind_OnlineFill);
    Kind(kind);
    ClickIn(F, 1);
    ASSERT_EQ(OnlineFunction_OnlineBase->Kind, kind);
    const int32_t list = (kind == 13 || kind == 102 || kind == 105) ? XTraceScale_OnlineFill : XTraceAmpl_OnlineFill;
    ASSERT_TRUE(IsVisible_ModDialog(D(), list));
    // The first entry, and the second trace of the list.
    for (const int32_t trace : {0, 2}) {
      OnlineFunction_OnlineBase->RightOperand = trace;
      Update_ModDialog(D());
      windowlayout::ExpectSound(*D());
    }
  }
}

TEST_F(OnlineFunctionTest, EveryKindsNameReadsWholeInTheGraphEntries) { ExpectEveryKindsNameWholeInTheGraphEntries(); }

// A name that takes a smaller size follows the entry it shows: chosen back to
// a short name, the list draws it in the dialog's size again.
TEST_F(OnlineFunctionTest, AnEntryListTakesTheSizeOfTheNameItShowsNow) {
  Click(NewFunction_OnlineFill);
  Kind(86);  // "time_to_max"
  ClickIn(F, 1);
  ASSERT_EQ(Functions(), 2);
  const DialogItem& list = Item(EnX0_OnlineFill);
  Choose(EnX0_OnlineFill, 1);
  ASSERT_EQ(XWaveCopy_OnlineBase[0], 2);
  EXPECT_LT(list.fontSize, Item(Type_OnlineFill).fontSize);
  windowlayout::ExpectSound(*D());
  Choose(EnX0_OnlineFill, 0);
  ASSERT_EQ(XWaveCopy_OnlineBase[0], 1);
  EXPECT_EQ(list.fontSize, Item(Type_OnlineFill).fontSize);
  EXPECT_EQ(list.textStyle, 0);
  // A larger dialog font: the long name takes the size it fits in anew, not
  // its smaller size scaled up.
  Choose(EnX0_OnlineFill, 1);
  Settings_Setup.DialogFontSize = 12;
  DoBroadcast_ModDialog(Fonts_Broadcast);
  SavedPort saved{};
  ASSERT_TRUE(SetPort_Graphics(D()->window, saved));
  TextFont_Gfx(list.font);
  TextSize_Gfx(int16_t(std::lround(list.fontSize * FontFactor_MacEnv)));
  TextFace_Gfx(list.textStyle);
  EXPECT_LE(StringWidth_Gfx("time_to_max_1"), list.frame.right - list.frame.left - 2);
  EndPort_Graphics(D()->window, saved);
}

class PotentiostatFunctionTest : public OnlineFunctionTest {
 public:
  PotentiostatFunctionTest() {
    programKind = KindPotentiostat_StimBase;
    secm = true;
  }
};

TEST_F(PotentiostatFunctionTest, TheColumnsOfThePotentiostat) {
  GfxRect content{};
  GetWindowContentRect_UiWindows(F->macWindow, content);
  EXPECT_EQ(content.right - content.left, 719);
  EXPECT_EQ(FItem(112).kind, NotKnown_ItemKind);
  for (uint8_t kind : {17, 18, 21, 22, 23, 57, 58, 59, 61, 62, 71, 84, 95})
    EXPECT_EQ(FItem(kind + 3).kind, NotKnown_ItemKind) << int(kind);
  EXPECT_EQ(FItem(113).frame.left, 4 + 2 * 118);  // below "LockIn"
  EXPECT_GT(FItem(113).frame.top, FItem(114).frame.top);
  EXPECT_STREQ(FItem(66 + 3).text, "Zero Crossing");
  EXPECT_STREQ(FItem(55 + 3).name, "OCP");
  EXPECT_EQ(FItem(121).kind, Text_ItemKind);  // "Rastova" with the scanner
  EXPECT_STREQ(FItem(80 + 3).name, "XposMode");
  // Six columns, the scanner's group and the potentiostat's names.
  ExpectEveryNameWhole();
}

TEST_F(PotentiostatFunctionTest, EveryKindsNameReadsWholeInTheGraphEntries) {
  ExpectEveryKindsNameWholeInTheGraphEntries();
}

}  // namespace
