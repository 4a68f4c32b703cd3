// The function items of the Analysis window for each kind, and the window's
// items, lists and number fields.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "analysiseditor/tests/EditorWorld.h"
#include "dialogs/ModDialogUt.h"

using namespace editor;

namespace {

// Fixture whose helpers all act on the current function and the dialog D(), so each check reads
// the window as the last Show left it.
class OnlineKindsTest : public EditorWorld {
 protected:
  // The current function made of that kind and shown.
  FunctionRecord& Show(uint8_t kind, void (*set)(FunctionRecord&) = nullptr) {
    // The current function is refilled in place, so each call replaces what an earlier call set;
    // set runs after the defaults and before the window update, which lets a case change one field
    // and see its effect on the items.
    FunctionRecord& f = *OnlineFunction_OnlineBase;
    FillDefaultFunction_OnlineProcs(&f, kind);
    if (set != nullptr) set(f);
    UpdateFunction_OnlineProcs(true);
    return f;
  }
  bool Visible(int32_t item) const { return Item(item).isVisibleItem; }
  bool Enabled(int32_t item) const { return Item(item).isEnabled; }
  // The buffer starts as an empty string, so if nothing is written the returned text is "".
  std::string ListText(int32_t item, int32_t n) {
    char text[80] = "";
    GetListText_ModDialogUt(D(), item, n, text);
    return text;
  }
  // The items of the rules shown for the current kind.
  std::set<int32_t> Shown() const {
    std::set<int32_t> shown;
    for (int32_t item : {YTrace_OnlineFill, TargetVal_OnlineFill, Notebook_OnlineFill, CursorSource_OnlineFill,
                         CursorAnker_OnlineFill, Constant_OnlineFill, SourceVal_OnlineFill, LeftOp_OnlineFill,
                         RightOp_OnlineFill, OperationH_OnlineFill, DoFit_OnlineFill, Baseline_OnlineFill,
                         SearchDir_OnlineFill, AvgPoints_OnlineFill, XTraceAmpl_OnlineFill, XTraceScale_OnlineFill,
                         ParseText_OnlineFill})
      if (Visible(item)) shown.insert(item);
    return shown;
  }
  // The cursor and offset fields are checked by enabled state, not by visibility.
  std::set<int32_t> EnabledCursorItems() const {
    std::set<int32_t> enabled;
    for (int32_t item : {Cursor_OnlineFill, LBound_OnlineFill, RBound_OnlineFill, XOffs_OnlineFill, YOffs_OnlineFill})
      if (Enabled(item)) enabled.insert(item);
    return enabled;
  }
};

// Two-letter aliases keep the table below readable; each equals the item constant it is set from.
constexpr int32_t YT = YTrace_OnlineFill, TV = TargetVal_OnlineFill, NB = Notebook_OnlineFill,
                  CS = CursorSource_OnlineFill, AN = CursorAnker_OnlineFill, CO = Constant_OnlineFill,
                  SV = SourceVal_OnlineFill, LO = LeftOp_OnlineFill, RO = RightOp_OnlineFill,
                  OP = OperationH_OnlineFill, FI = DoFit_OnlineFill, BL = Baseline_OnlineFill,
                  SD = SearchDir_OnlineFill, AP = AvgPoints_OnlineFill, XA = XTraceAmpl_OnlineFill,
                  XS = XTraceScale_OnlineFill, EQ = ParseText_OnlineFill, CU = Cursor_OnlineFill,
                  LB = LBound_OnlineFill, RB = RBound_OnlineFill, XO = XOffs_OnlineFill, YO = YOffs_OnlineFill;

TEST_F(OnlineKindsTest, EachKindShowsItsItems) {
  struct Case {
    uint8_t kind;
    void (*set)(FunctionRecord&);
    std::set<int32_t> shown;
    std::set<int32_t> enabled;
    const char* type;
  };
  // Rows that repeat a kind show what one field changes: kind 7 with Baseline 2 loses FI, and with
  // CursorSource 1 loses YO from the enabled set.
  const Case cases[] = {
      {0, nullptr, {TV, NB}, {}, "Sweep Count"},
      {4, nullptr, {YT, TV, NB}, {CU, XO}, "Amplitude"},
      {7, nullptr, {YT, TV, NB, CS, AN, BL, FI}, {CU, LB, RB, YO}, "Extremum"},
      {7, [](FunctionRecord& f) { f.Baseline = 2; }, {YT, TV, NB, CS, AN, BL}, {CU, LB, RB, YO}, "Extremum"},
      {7, [](FunctionRecord& f) { f.CursorSource = 1; }, {YT, TV, NB, CS, AN, BL, FI}, {CU, LB, RB}, "Extremum"},
      {53, nullptr, {YT, TV, NB, CS, AN, BL, FI, XA}, {CU, LB, RB, YO}, "Extr. Amplitude"},
      {10, [](FunctionRecord& f) { f.CursorCopy = 3; }, {YT, TV, NB, CS}, {CU, YO}, "Mean"},
      {11, nullptr, {YT, TV, NB, CS, AN, BL}, {CU, LB, RB, YO}, "Integral"},
      {13, nullptr, {YT, TV, NB, CS, AN, XS}, {CU, LB, RB, YO}, "Slope"},
      {66, nullptr, {YT, TV, NB, CS, AN, XA, AP}, {CU, LB, RB, YO}, "Reversal"},
      {77, nullptr, {YT, TV, NB, CS, AN, SD, AP, SV, CO}, {CU, LB, RB, YO}, "Thresh_t"},
      {79, [](FunctionRecord& f) { f.SourceValue = 1; }, {YT, TV, NB, CS, AN, SD, AP, SV, XA}, {CU, LB, RB, YO},
       "Thresh_y"},
      {84, nullptr, {YT, TV, NB}, {YO}, "AP baseline"},
      {89, nullptr, {YT, TV, NB, CS, CO, OP}, {CU, LB, RB, YO}, "AP Rise Time"},
      {17, nullptr, {YT, TV, NB}, {}, "C-slow"},
      {39, nullptr, {YT, CS}, {CU, LB, RB}, "Trace"},
      {39, [](FunctionRecord& f) { f.CursorSource = 0; }, {YT, CS, FI}, {CU, LB, RB, YO}, "Trace"},
      {78, nullptr, {YT, CS, EQ}, {CU, LB, RB}, "Trace-Equation"},
      {27, nullptr, {TV, NB, EQ}, {}, "Math-Equation"},
      {28, nullptr, {TV, NB, SV, CO}, {}, "Constant"},
      {28, [](FunctionRecord& f) { f.SourceValue = 2; }, {TV, NB, SV}, {}, "Constant"},
      {98, nullptr, {YT, TV, NB, SV, CO}, {}, "Y(x)"},
      {29, nullptr, {TV, NB, LO, RO, OP}, {}, "a + b"},
      {33, nullptr, {TV, NB, RO, OP}, {}, "abs"},
      {100, nullptr, {YT, TV, NB, LO, OP}, {}, "3D_X"},
      {48, nullptr, {YT}, {}, "Freq"},
      {50, nullptr, {YT, CS}, {CU, LB, RB, YO}, "Histo Ampl"},
      {51, nullptr, {AP}, {}, "Histo Bins"},
  };
  for (const Case& c : cases) {
    Show(c.kind, c.set);
    // int() prints the uint8_t kind as a number, not as a character, so the failing row can be
    // found.
    EXPECT_EQ(Shown(), c.shown) << int(c.kind);
    EXPECT_EQ(EnabledCursorItems(), c.enabled) << int(c.kind);
    EXPECT_EQ(Text(Type_OnlineFill), c.type) << int(c.kind);
  }
}

TEST_F(OnlineKindsTest, LabelsListsAndCountsFollowTheKind) {
  Show(7);
  EXPECT_EQ(Text(DoFit_OnlineFill), "Fit");
  EXPECT_EQ(Item(DoFit_OnlineFill).specific.check.offValue, 1);  // crossed while NoFit is clear
  // Entry 3 of the Baseline list is enabled for kind 7 and disabled for kind 11.
  EXPECT_TRUE(ItemEnabled_ModDialogUt(D(), Baseline_OnlineFill, 3));
  Show(11);
  EXPECT_FALSE(ItemEnabled_ModDialogUt(D(), Baseline_OnlineFill, 3));
  Show(39, [](FunctionRecord& f) { f.CursorSource = 0; });
  EXPECT_EQ(Text(DoFit_OnlineFill), "Ramps only");
  // For this kind the off value is 0, where for kind 7 it was 1, so the same check box flips its
  // sense with the kind.
  EXPECT_EQ(Item(DoFit_OnlineFill).specific.check.offValue, 0);
  Show(28);
  EXPECT_EQ(ListText(SourceVal_OnlineFill, 1), "Use Constant Value");
  Show(77);
  EXPECT_EQ(ListText(SourceVal_OnlineFill, 1), "Use Given Value");
  EXPECT_EQ(Text(AvgPointsH_OnlineFill), "Average Points");
  Show(89);
  EXPECT_EQ(Text(OperationH_OnlineFill), "Threshold");
  // Kind 89 shows the constant in percent, scaled by 100; after kind 28 is shown, the unit and
  // scale are back to "" and 1.
  EXPECT_STREQ(Item(Constant_OnlineFill).unit, " %");
  EXPECT_EQ(Item(Constant_OnlineFill).scale, 100.0);
  Show(10);
  Show(28);
  EXPECT_STREQ(Item(Constant_OnlineFill).unit, "");
  EXPECT_EQ(Item(Constant_OnlineFill).scale, 1.0);

  struct Count {
    uint8_t kind;
    int16_t entered;
    int16_t shown;
  };
  // Worked: kind 51 turns 1 into 128 and 5000 into 1024, and keeps 300; kind 77 turns 8 into 9,
  // 300 into 251 and 0 into 3; kind 66 keeps 7; kind 99 turns -5 into 3.
  const Count counts[] = {{51, 1, 128}, {51, 5000, 1024}, {51, 300, 300}, {77, 8, 9},
                          {77, 300, 251}, {77, 0, 3},     {66, 7, 7},     {99, -5, 3}};
  for (const Count& c : counts) {
    Show(c.kind, nullptr);
    // Written straight into the record, not typed, so the limit checked is the one applied by the
    // update.
    OnlineFunction_OnlineBase->LeftOperand = c.entered;
    UpdateFunction_OnlineProcs(true);
    EXPECT_EQ(OnlineFunction_OnlineBase->LeftOperand, c.shown) << int(c.kind) << " " << c.entered;
  }
  Show(51);
  EXPECT_EQ(Text(AvgPointsH_OnlineFill), "Histogram Bins");
}

TEST_F(OnlineKindsTest, ThePotentiostatNamesItsKindsItsOwnWay) {
  // All checks here are EXPECT, so the test always reaches the restore of the program kind at its
  // end.
  ProgramKind_StimBase = KindPotentiostat_StimBase;
  Show(66);
  EXPECT_EQ(Text(Type_OnlineFill), "Zero Crossing");
  Show(55);
  EXPECT_EQ(Text(Type_OnlineFill), "OCP");
  // Kind 55 sets the automatic name and unit as well as the Type text.
  EXPECT_STREQ(OnlineFunction_OnlineBase->AutoName, "OCP");
  EXPECT_STREQ(OnlineFunction_OnlineBase->Unit, "V");
  Show(17);
  EXPECT_EQ(Text(Type_OnlineFill), "spare");
  ProgramKind_StimBase = KindPatchClamp_StimBase;
}

TEST_F(OnlineKindsTest, TheWindowsItemsListsAndNumberFields) {
  EXPECT_EQ(GetWTitle_UiWindows(D()->macWindow), "Analysis");
  GfxRect content{};
  GetWindowContentRect_UiWindows(D()->macWindow, content);
  // A single-channel window is 429 by 484; with two channels it is 440 high.
  EXPECT_EQ(content.right - content.left, 429);
  EXPECT_EQ(content.bottom - content.top, 484);
  for (int32_t item : {118, 124, 130, 135, 142}) EXPECT_EQ(Item(item).kind, NotKnown_ItemKind) << item;
  EXPECT_EQ(Item(YTrace_OnlineFill).kind, List_ItemKind);
  EXPECT_STREQ(Item(GraphWin1_OnlineFill).name, "GraphWin1");
  // Repeated rows use consecutive item constants, so base + 3 is EMore3 and Gr1Active + 2 is
  // Gr3Active.
  EXPECT_STREQ(Item(EMore0_OnlineFill + 3).name, "EMore3");
  EXPECT_STREQ(Item(ENr1_OnlineFill).name, "ENr1");
  EXPECT_STREQ(Item(Gr1Active_OnlineFill + 2).name, "Gr3Active");
  // Recorded in macros: XMin, not YMin, YMax or CursorSource.
  EXPECT_TRUE(Item(XMin_OnlineFill).isMacroItem);
  EXPECT_TRUE(Item(XMax_OnlineFill).isMacroItem);
  for (int32_t item : {YMin_OnlineFill, YMax_OnlineFill, CursorSource_OnlineFill, TypeH_OnlineFill, OABack_OnlineFill})
    EXPECT_FALSE(Item(item).isMacroItem) << item;
  // The value lists name the configuration's values.
  EXPECT_EQ(ListText(SourceVal_OnlineFill, 2), "Get Amp");
  EXPECT_EQ(ListText(TargetVal_OnlineFill, 3), "Store in Rate");
  EXPECT_EQ(ListText(EnX0_OnlineFill, 18), "Select by index...");
  EXPECT_EQ(ListText(CursorAnker_OnlineFill, 1), "Off");
  EXPECT_EQ(ListText(CursorSource_OnlineFill, 19), "Cursors: Copy from Function-16");
  EXPECT_EQ(ListText(XTraceAmpl_OnlineFill, 1), "Compute Theoretical Amplitude");
  EXPECT_EQ(ListText(XScale_OnlineFill, 5), "Fixed with last Min/Max");
  // Typed numbers stay within the field's limits.
  Show(4);
  // 70000 does not fit in int16_t and is clamped to 32767.
  Type(XOffs_OnlineFill, "70000");
  EXPECT_EQ(OnlineFunction_OnlineBase->XSegmentOffset, 32767);
  Show(66);
  // For kind 66 the typed 500 is stored as 251, the same cap the update applies to kind 77 with
  // 300.
  Type(AvgPoints_OnlineFill, "500");
  EXPECT_EQ(OnlineFunction_OnlineBase->LeftOperand, 251);
}

class SeveralChannels : public OnlineKindsTest {
 public:
  // Set in the constructor, so the value is in place before SetUp runs.
  SeveralChannels() { channels = 2; }
};

TEST_F(SeveralChannels, TheWindowIsLowerAndHasNoSingleChannelItems) {
  GfxRect content{};
  GetWindowContentRect_UiWindows(D()->macWindow, content);
  EXPECT_EQ(content.bottom - content.top, 440);
  for (int32_t item : {YTrace_OnlineFill, YTraceH_OnlineFill, XTraceAmpl_OnlineFill, XTraceScale_OnlineFill,
                       XTraceH_OnlineFill, GraphBegin_OnlineFill, GraphEnd_OnlineFill, Gr1_OnlineFill + 2,
                       Gr1Active_OnlineFill + 2, SharedX_OnlineFill, GraphWin1_OnlineFill, GraphsLabel_OnlineFill,
                       GraphWinBack_OnlineFill})
    EXPECT_EQ(Item(item).kind, NotKnown_ItemKind) << item;
  // Gr1 + 1 is still a switch with two channels, while Gr1 + 2 is gone.
  EXPECT_EQ(Item(Gr1_OnlineFill + 1).kind, Switch_ItemKind);
}

class NoShownValues : public OnlineKindsTest {
 public:
  NoShownValues() { shownListValues = 0; }
};

TEST_F(NoShownValues, TheValueListsHoldTheirFirstEntryOnly) {
  // With no shown values each value list holds a single entry.
  EXPECT_EQ(Item(SourceVal_OnlineFill).specific.list.count, 1);
  EXPECT_EQ(Item(TargetVal_OnlineFill).specific.list.count, 1);
  EXPECT_EQ(ListText(TargetVal_OnlineFill, 1), "Not Stored in Values");
}

}  // namespace
