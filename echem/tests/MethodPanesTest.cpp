// The methods' panes: in the protocol editor, edited through their items as
// the framework acts on them, and read-only in the method viewer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "daq/Brio.h"
#include "datafiles/Pulsed.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "echem/CV_Method.h"
#include "echem/EIS_Method.h"
#include "echem/MethodBase.h"
#include "echem/MethodDialog.h"
#include "echem/OCP_Method.h"
#include "echem/SqVoltammetry.h"
#include "echem/tests/MethodWorld.h"
#include "platform/sys/tests/Restore.h"
#include "potentiostat/PotBase.h"
#include "proteditor/ProtDialog.h"
#include "proteditor/ProtFill.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

class MethodPanes : public MethodWorld {
 protected:
  void SetUp() override {
    MethodWorld::SetUp();
    // The editor's window over a pool of its own.
    Shutdown_Tree(ProtocolTree_ProtBase);
    Settings_Setup.ProtShow = true;
    Settings_Setup.ProtLeft = 10;
    Settings_Setup.ProtTop = 40;
    Settings_Setup.ProtWidth = 620;
    Settings_Setup.ProtHeight = 416;
    DebugOn_PotBase = false;
    InitModules_ProtDialog();
    InitModule_SqVoltammetry();
    InitModule_OCP_Method();
    InitModule_CV_Method();
    InitModule_EIS_Method();
    ASSERT_TRUE(Initialize_ProtDialog());
    Show_ModDialog(&Dialog_ProtDialog);
    ASSERT_TRUE(AllocateProtocol_ProtProcs());
  }
  void TearDown() override {
    Shutdown_ProtDialog();
    DebugOn_PotBase = false;
    MethodWorld::TearDown();
  }

  static DialogItem* Item(int32_t item) { return Dialog_ProtDialog.items[item]; }
  // The item's action as the framework runs it, after the change a person makes.
  static bool Act(int32_t item, const std::function<void()>& change) {
    DialogRecord* d = &Dialog_ProtDialog;
    if (d->helpProc(item)) return false;
    DialogContext context;
    if (!GetState_ModDialogTools(context, d)) return false;
    StoreItemValue_ModDialog(d, item, d->lastValue, false);
    change();
    LastSelectedItem_ModDialog = item;
    ActiveItem_ModDialogTools = item;
    ActiveSelectionMode_ModDialogTools = 3;
    Item(item)->actionProc();
    ActiveSelectionMode_ModDialogTools = 0;
    ActiveItem_ModDialogTools = 0;
    ResetState_ModDialogTools(context);
    UpdateItem_ModDialog(d, item);
    return true;
  }
  static bool Enter(int32_t item, double value) {
    return Act(item, [item, value] { SetItemValue_MethodBase(Item(item), value); });
  }
  static std::string Text(int32_t item) { return Item(item)->text; }
};

// Impedance: the frequencies-per-decade list names its seven counts and sets
// the event's; an edited frequency is brought into the board's range; the
// "Total Length" reads the plan; with the debug flag the plan is listed.
TEST_F(MethodPanes, TheImpedancePaneChecksItsPlan) {
  ASSERT_TRUE(InsertChosen_ProtProcs(EisEvent_ProtTree, true));
  ProtocolEventRecord* event = Event_ProtBase;
  ASSERT_EQ(event->Type, EisEvent_ProtTree);
  ASSERT_EQ(Item(383)->specific.list.count, 7);
  EXPECT_STREQ(Item(383)->specific.list.entries[3].text, "Max. 10");
  EXPECT_STREQ(Item(383)->specific.list.entries[6].text, "Max. 100");
  EXPECT_EQ(ItemValue_MethodBase(Item(383)), FreqPerDecade_to_Enumeration_EIS_Method(event->P.Eis.PerDecade));

  ASSERT_TRUE(Enter(383, 1));
  EXPECT_EQ(event->P.Eis.PerDecade, 2);
  // The board's highest frequency: 25 kHz, half that on the first board generation.
  struct Board {
    uint8_t kind;
    double highest;
  };
  for (const Board& b : {Board{0, 12500.0}, Board{3, 25000.0}}) {
    Restore<uint8_t> board(Settings_Setup.ADBoard, b.kind);
    ASSERT_TRUE(Enter(381, 30000.0));
    EXPECT_EQ(event->P.Eis.StartFrequency, b.highest) << int(b.kind);
  }
  const double highest = 25000.0;
  Restore<uint8_t> board(Settings_Setup.ADBoard, 3);
  ASSERT_TRUE(Enter(381, 30000.0));
  char text[80] = "";
  GetTotLength_EIS_Method(event, StringRef(text));
  EXPECT_EQ(Text(392), text);
  EXPECT_NE(Text(392).find(" -> "), std::string::npos) << Text(392);
  // Equal ends: one step.
  ASSERT_TRUE(Enter(382, highest));
  EXPECT_EQ(Text(392).rfind("1 -> ", 0), 0u) << Text(392);

  // The sine amplitude's floor, and the debug listing of the plan.
  ASSERT_TRUE(Enter(382, 10.0));
  event->P.Eis.Debug = true;
  ASSERT_TRUE(Enter(384, 0.0001));
  EXPECT_EQ(event->P.Eis.Amplitude, 0.001);
  bool listed = false;
  for (const std::string& line : pgfworld::Lines()) listed = listed || line.find("frequency=") != std::string::npos;
  EXPECT_TRUE(listed);
}

// Square-wave: the derived items enter tau, the sampling window keeps 2 %,
// the peak windows stay inside the scan.
TEST_F(MethodPanes, TheSquareWaveItemsEnterTheirParameters) {
  ASSERT_TRUE(InsertChosen_ProtProcs(SqrVoltammEvent_ProtTree, true));
  ProtSqrVoltammParams& p = Event_ProtBase->P.SqrVoltamm;
  ASSERT_TRUE(Enter(320, 50.0));
  EXPECT_NEAR(p.Tau, 0.02, 1e-6);
  EXPECT_NEAR(ItemValue_MethodBase(Item(320)), 1.0 / p.Tau, 1e-9);
  EXPECT_NEAR(ItemValue_MethodBase(Item(335)), GetTotLength_SqVoltammetry(Event_ProtBase), 1e-12);
  // The increment shown, entered again, leaves tau as it is.
  const double tau = p.Tau;
  ASSERT_TRUE(Enter(321, ItemValue_MethodBase(Item(321))));
  EXPECT_NEAR(p.Tau, tau, 1e-12);

  struct Case {
    int32_t item;
    double left, right, value;
    double wantLeft, wantRight;
  };
  const Case cases[] = {{322, 0.8, 1.0, 0.99, 0.98, 1.0},
                        {322, 0.5, 0.51, 0.5, 0.5, 0.52},
                        {323, 0.5, 0.9, 0.1, 0.08, 0.1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    p.LeftLimit = c.left;
    p.RightLimit = c.right;
    ASSERT_TRUE(Enter(c.item, c.value));
    EXPECT_NEAR(p.LeftLimit, c.wantLeft, 1e-12);
    EXPECT_NEAR(p.RightLimit, c.wantRight, 1e-12);
  }

  // A peak window starting below the scan starts at its start.
  p.Peaks = 2;
  UpdateEvents_ProtDialog(true);
  ASSERT_TRUE(Enter(310, p.From - 0.5));
  EXPECT_DOUBLE_EQ(p.Peak1From, std::min(p.From, p.To));
  EXPECT_GE(p.Peak1To, p.Peak1From + 0.001 - 1e-12);
}

// Cyclic voltammetry: items the parameters rule out are disabled; a committed
// change builds the sequence and the total duration shows.
TEST_F(MethodPanes, TheCyclicVoltammetryPaneEnablesWhatApplies) {
  ASSERT_TRUE(InsertChosen_ProtProcs(CvEvent_ProtTree, true));
  ProtCvParams& p = Event_ProtBase->P.Cv;
  ASSERT_EQ(Event_ProtBase->Type, CvEvent_ProtTree);
  EXPECT_EQ(Text(367), "--:--:--");
  ASSERT_TRUE(Act(368, [&p] { p.UseInitial = true; }));
  EXPECT_FALSE(Item(350)->isEnabled);
  ASSERT_TRUE(Act(363, [&p] { p.Range = true; }));
  EXPECT_FALSE(Item(362)->isEnabled);
  EXPECT_FALSE(p.Keep);
  for (int32_t item : {354, 355, 356}) EXPECT_FALSE(Item(item)->isEnabled) << item;
  ASSERT_TRUE(Enter(361, 3));
  for (int32_t item : {354, 355, 356}) EXPECT_TRUE(Item(item)->isEnabled) << item;
  EXPECT_GT(p.Duration, 0.0);
  char text[80] = "";
  GetTotLength_CV_Method(Event_ProtBase, StringRef(text));
  EXPECT_EQ(Text(367), text);
  EXPECT_NE(Text(367), "--:--:--");
}

// Open circuit potential: a duration of 0 becomes the shortest one.
TEST_F(MethodPanes, TheOpenCircuitDurationHasAFloor) {
  ASSERT_TRUE(InsertChosen_ProtProcs(OcpEvent_ProtTree, true));
  ASSERT_TRUE(Enter(348, 0.0));
  EXPECT_EQ(Event_ProtBase->P.Ocp.Duration, 0.001);
}

// The viewer lays out the same panes, read-only: item 17 is the square-wave
// start potential as a framed number; a shown method binds its pane to the
// shown event, with the derived values and only the peak rows its mode uses.
TEST_F(MethodPanes, TheViewerShowsTheSamePanesReadOnly) {
  InitModule_MethodDialog();
  ASSERT_TRUE(Initialize_MethodDialog());
  DialogItem** v = ItemVector_MethodDialog;
  EXPECT_EQ(MethodItem_MethodDialog(314), 17);
  EXPECT_EQ(v[17]->kind, FramedNumber_ItemKind);
  EXPECT_EQ(v[MethodItem_MethodDialog(313)]->kind, FramedList_ItemKind);
  EXPECT_EQ(v[MethodItem_MethodDialog(331)]->kind, CheckBox_ItemKind);
  EXPECT_FALSE(v[MethodItem_MethodDialog(331)]->isExecutable);
  EXPECT_EQ(v[17]->frame.left, 4 + 94);
  EXPECT_EQ(v[17]->frame.bottom, 140 + 20);

  // A square-wave series of the open file.
  ProtocolEventRecord* event = Insert(SqrVoltammEvent_ProtTree);
  event->P.SqrVoltamm.Peaks = 2;
  int32_t entry = 0;
  ASSERT_TRUE(AddEntry_MethodBase(event, "", entry));
  SeriesRecord series{};
  std::strcpy(series.Method, "SWV");
  series.MethodTag = entry;
  TreeHandle& h = State_StimBase.Trees;
  const bool wasOpen = h.DataFile.open;
  TreeNodeHeader* wasSeries = h.Series;
  h.DataFile.open = true;
  h.Series = reinterpret_cast<TreeNodeHeader*>(&series);
  ToFront_MethodDialog();
  h.DataFile.open = wasOpen;
  h.Series = wasSeries;
  ASSERT_EQ(TheEvent_MethodDialog.Type, SqrVoltammEvent_ProtTree);
  const ProtSqrVoltammParams& shown = TheEvent_MethodDialog.P.SqrVoltamm;
  EXPECT_EQ(v[17]->valueAddress, &shown.From);
  EXPECT_FALSE(v[NoMethodItem_MethodDialog]->isVisibleItem);
  EXPECT_TRUE(v[CopyToProtocolItem_MethodDialog]->isEnabled);
  EXPECT_TRUE(IsVisible_ModDialog(&Dialog_MethodDialog, MethodItem_MethodDialog(310)));
  EXPECT_FALSE(IsVisible_ModDialog(&Dialog_MethodDialog, MethodItem_MethodDialog(307)));
  // Other panes stay out of sight.
  EXPECT_FALSE(IsVisible_ModDialog(&Dialog_MethodDialog, MethodItem_MethodDialog(350)));
  EXPECT_DOUBLE_EQ(ItemValue_MethodBase(v[MethodItem_MethodDialog(320)]), GetWaveFrequence_SqVoltammetry(&TheEvent_MethodDialog));
  EXPECT_DOUBLE_EQ(ItemValue_MethodBase(v[MethodItem_MethodDialog(335)]), GetTotLength_SqVoltammetry(&TheEvent_MethodDialog));
  Shutdown_MethodDialog();
}

}  // namespace
