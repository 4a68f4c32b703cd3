#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "appenv/Alert.h"
#include "browser/ShowPulsed.h"
#include "browser/ShowPulsedBase.h"
#include "browser/ShowPulsedFill.h"
#include "browser/ShowPulsedInternal.h"
#include "browser/ShowPulsedProcs.h"
#include "browser/tests/BrowserWorld.h"
#include "export/ExpBase.h"
#include "platform/sys/tests/Restore.h"
#include "platform/ui/UiClipboard.h"
#include "platform/ui/UiResponder.h"
#include "potpanels/PotDialog.h"
#include "potpanels/ShowAmplifier.h"
#include "runtime/BufferText.h"

// The Parameters window over an open set, driven as a person drives it.

namespace {

class ParametersWindow : public world::BrowserWorld {
 protected:
  uint8_t kind = KindPatchClamp_StimBase;
  bool solutions = false;

  void Configure() override {
    ProgramKind_StimBase = kind;
    Settings_Setup.SolBaseOn = solutions;
    Settings_Setup.NotebookDigits = 8;
    Settings_Setup.ShowParamLeft = 4;
    Settings_Setup.ShowParamTop = 40;
    Settings_Setup.ShowParamShow = false;
  }
  void SetUp() override {
    world::BrowserWorld::SetUp();
    InitModule_ShowPulsed();
    InitModule_ExpBase();
    InitModule_ShowAmplifier();
    InitModule_ShowPulsedProcs();
    InitModule_Alert();
    ASSERT_TRUE(Initialize_ShowPulsed());
  }
  void TearDown() override {
    Shutdown_ShowPulsed();
    world::BrowserWorld::TearDown();
  }

  static DialogItem& Item(int32_t item) { return *ItemVector_ShowPulsedBase[item]; }
  static GfxPoint ItemPoint(int32_t item) {
    const GfxRect& f = Item(item).frame;
    return Global(&Dialog_ShowPulsed, (f.left + f.right) / 2, (f.top + f.bottom) / 2);
  }
  // A set of two series (3 and 2 sweeps of two traces), the window in front
  // showing the second sweep's first trace.
  void ShowTarget() {
    Build({{3, 2}}, 2);
    OpenFile();
    Show();
    NewSelection_TreeProcs(At({1, 1, 2, 1}), false);
    BringToFront_ModDialog(&Dialog_ShowPulsed);
    Run();
    UpdateParameters_TreeProcs();
    Run();
  }
  static std::vector<std::string> Questions() {
    std::vector<std::string> texts;
    for (const AskedQuestion& q : Asked_UiResponder()) texts.push_back(q.message);
    return texts;
  }
  static int32_t Width(const DialogRecord& d) { return world::Content(&d).right - world::Content(&d).left; }
  static int32_t Height(const DialogRecord& d) { return world::Content(&d).bottom - world::Content(&d).top; }
};

TEST_F(ParametersWindow, ShowsTheTargetsFieldsLevelByLevel) {
  ShowTarget();
  auto* sweep = static_cast<SweepRecord*>(At({1, 1, 2}));
  auto* trace = static_cast<TraceRecord*>(At({1, 1, 2, 1}));
  EXPECT_STREQ(Item(252).text, "SWEEP_1_1_2");
  EXPECT_STREQ(Item(369).text, "TRACE_1_1_2_1");
  EXPECT_STREQ(Item(141).text, "SERIES_1_1");
  EXPECT_STREQ(Item(63).text, "GROUP_1");
  EXPECT_STREQ(Item(255).text, sweep->Label);
  EXPECT_EQ(Item(261).value, 2.0) << "the sweep's traces";
  EXPECT_EQ(Item(150).value, 3.0) << "the series' sweeps";
  EXPECT_EQ(Item(375).value, double(trace->TraceCount));
  // Integers are drawn as the integers they are: the series pane in front.
  ASSERT_EQ(Dialog_ShowPulsed.activePane, 3);
  Update_ModDialog(&Dialog_ShowPulsed);
  Run();
  EXPECT_STREQ(Item(150).text, "3");
  // The level shown is the one selected in the Replay tree, coloured as such.
  const RGBColor& on = Settings_Setup.SwitchOnRGB;
  EXPECT_EQ(Item(TraceTitle_ShowPulsedFill).backColor.red, on.red);
  EXPECT_EQ(Item(TraceTitle_ShowPulsedFill).backColor.green, on.green);
  // The units follow the record: "A" for a trace held in current clamp.
  trace->RecordingMode = 4;
  Target_ShowPulsed(Trees().Root, Trees().Group, Trees().Series, Trees().Sweep, trace, 4);
  EXPECT_STREQ(Item(483).unit, "A");
  EXPECT_STREQ(Item(393).text, "C-Clamp");
  trace->RecordingMode = 3;
  trace->GSeries = 0.0;  // no series conductance: R-series 0
  Target_ShowPulsed(Trees().Root, Trees().Group, Trees().Series, Trees().Sweep, trace, 4);
  EXPECT_STREQ(Item(483).unit, "V");
  EXPECT_EQ(Item(450).value, 0.0);
  trace->GSeries = 4e-9;
  Target_ShowPulsed(Trees().Root, Trees().Group, Trees().Series, Trees().Sweep, trace, 4);
  EXPECT_DOUBLE_EQ(Item(450).value, 2.5e8);
  // Without a trace every value item is disabled and its number cleared.
  TargetReset_ShowPulsed();
  EXPECT_FALSE(Item(375).isEnabled);
  EXPECT_EQ(Item(375).value, 0.0);
  EXPECT_STREQ(Item(252).text, "SWEEP_1_1_2") << "the texts stay";
}

TEST_F(ParametersWindow, ANilTargetForgetsTheShownRecordsAlsoWhileHidden) {
  ShowTarget();
  EXPECT_EQ(showpulsed::LastSweepPtr, At({1, 1, 2}));
  Hide_ModDialog(&Dialog_ShowPulsed);
  // A selection from the Replay tree is ignored while hidden ...
  Target_ShowPulsed(Trees().Root, Trees().Group, Trees().Series, At({1, 1, 3}), At({1, 1, 3, 1}), 3);
  EXPECT_EQ(showpulsed::LastSweepPtr, At({1, 1, 2}));
  // ... but the end of the set leaves nothing behind for the editing commands.
  TargetReset_ShowPulsed();
  EXPECT_EQ(showpulsed::LastSweepPtr, nullptr);
  EXPECT_EQ(showpulsed::LastRootPtr, nullptr);
}

TEST_F(ParametersWindow, ALabelTypedIsStoredAndAReadOnlySetRefusesValueItems) {
  ShowTarget();
  Click(ItemPoint(SweepPane_ShowPulsedFill));
  Run();
  ASSERT_EQ(Dialog_ShowPulsed.activePane, 4);
  TypeWhileEditing = "Fresh\r";
  Click(ItemPoint(255));
  Run();
  EXPECT_STREQ(static_cast<SweepRecord*>(At({1, 1, 2}))->Label, "Fresh");

  Trees().ReadWrite = false;
  Reset_UiResponder();
  Click(ItemPoint(TracePane_ShowPulsedFill));
  Run();
  Reset_UiResponder();
  Click(ItemPoint(372));
  Run();
  EXPECT_EQ(Questions(), std::vector<std::string>{"Cannot modify: data file opened read-only."});
  EXPECT_STREQ(static_cast<TraceRecord*>(At({1, 1, 2, 1}))->Label,
               static_cast<TraceRecord*>(At({1, 1, 1, 1}))->Label);
  // The series comment opens its editor, which only shows it.
  Click(ItemPoint(SeriesPane_ShowPulsedFill));
  Run();
  Reset_UiResponder();
  Click(ItemPoint(183));
  Run();
  ASSERT_FALSE(Asked_UiResponder().empty());
  EXPECT_EQ(Questions()[0].find("Cannot modify"), std::string::npos);
}

class ParametersWindowKind2 : public ParametersWindow {
 protected:
  void Configure() override {
    kind = KindPotentiostat_StimBase;
    ParametersWindow::Configure();
  }
};

TEST_F(ParametersWindowKind2, IsItsSizeAndCollapsesToTheRidersWithNoLevelFlagged) {
  EXPECT_EQ(Width(Dialog_ShowPulsed), 752);
  // 17 rows of 14, the riders' and the control block's 50 and the row of
  // its switch list.
  EXPECT_EQ(Height(Dialog_ShowPulsed), 17 * 14 + 50 + 16);
  EXPECT_FALSE(Defined_ShowPulsedFill(279)) << "no RMS-Noise in the potentiostat";
  EXPECT_STREQ(Item(394).text, "Amplifier Mode");
  for (int32_t level = 882; level <= 900; level += 3) FlagsPtr_ShowPulsedBase[level] = 0;
  BringToFront_ModDialog(&Dialog_ShowPulsed);
  Run();
  Click(ItemPoint(Collaps_ShowPulsedFill));
  Run();
  EXPECT_EQ(Width(Dialog_ShowPulsed), 230);
  EXPECT_EQ(Height(Dialog_ShowPulsed), 31);
  // Back to the pane that was active before: every item at its place again.
  const int16_t left = OldLeft_ShowPulsedFill[SeriesTitle_ShowPulsedFill];
  Click(ItemPoint(Collaps_ShowPulsedFill));
  Run();
  EXPECT_EQ(Width(Dialog_ShowPulsed), 752);
  EXPECT_EQ(Dialog_ShowPulsed.activePane, 3);
  EXPECT_EQ(Item(SeriesTitle_ShowPulsedFill).frame.left, left);
}

class ParametersWindowSolutions : public ParametersWindow {
 protected:
  void Configure() override {
    solutions = true;
    ParametersWindow::Configure();
  }
};

void* LocateFive(void* root, int32_t index) { return index == 5 ? root : nullptr; }

TEST_F(ParametersWindowSolutions, ReassigningRefusesAnIndexTheTreeLacks) {
  world::Marker marker("AllowAddingSolutions.On");
  Restore<void* (*)(void*, int32_t)> locate(Hook_Locate_SolFile);
  Shutdown_ShowPulsed();
  ASSERT_TRUE(Initialize_ShowPulsed());
  ShowTarget();
  NewFileOpened_ShowPulsed();
  ASSERT_NE(Trees().SolTree, nullptr);
  ASSERT_TRUE(Item(EditExtSol_ShowPulsedFill).isVisibleItem);
  EXPECT_STREQ(Item(472).text, "Ext.Sol.");
  // The trace pane, where the button is.
  Click(ItemPoint(TracePane_ShowPulsedFill));
  Run();
  Reset_UiResponder();
  PushText_UiResponder("9");
  Click(ItemPoint(EditExtSol_ShowPulsedFill));
  Run();
  EXPECT_EQ(Questions().back(), "External Solution with index 9 not found.");
  for (int32_t w = 1; w <= 3; ++w)
    EXPECT_EQ(static_cast<TraceRecord*>(At({1, 1, w, 1}))->ExternalSolution, 0) << w;
  // A known index goes to the shown sweep's trace and the following sweeps'.
  Hook_Locate_SolFile = LocateFive;
  PushText_UiResponder("5");
  Click(ItemPoint(EditExtSol_ShowPulsedFill));
  Run();
  EXPECT_EQ(static_cast<TraceRecord*>(At({1, 1, 1, 1}))->ExternalSolution, 0);
  EXPECT_EQ(static_cast<TraceRecord*>(At({1, 1, 2, 1}))->ExternalSolution, 5);
  EXPECT_EQ(static_cast<TraceRecord*>(At({1, 1, 3, 1}))->ExternalSolution, 5);
  EXPECT_EQ(static_cast<TraceRecord*>(At({1, 1, 2, 2}))->ExternalSolution, 0);
  EXPECT_EQ(Item(471).value, 5.0);
}

TEST_F(ParametersWindow, FlagGroupsAreChosenSetAndCopied) {
  uint8_t* w = WriteFlags_ShowPulsedBase;
  EXPECT_EQ(w[3], 1) << "the first group's switch is on";
  EXPECT_EQ(FlagsPtr_ShowPulsedBase, w);
  BringToFront_ModDialog(&Dialog_ShowPulsed);
  Run();
  Click(ItemPoint(Flag1_ShowPulsedFill + 2));  // "Flag Group 3"
  Run();
  EXPECT_EQ(FlagsPtr_ShowPulsedBase, w + 2 * FlagGroupBytes_ShowPulsedBase);
  EXPECT_EQ(std::vector<uint8_t>(w + 3, w + 7), (std::vector<uint8_t>{0, 0, 1, 0}));
  uint8_t* third = FlagsPtr_ShowPulsedBase;
  third[500] = 1;
  w[0] = 0;
  Click(ItemPoint(DefaultFlags_ShowPulsedFill));
  Run();
  EXPECT_EQ(third[500], 0) << "cleared before the defaults";
  for (int32_t byte : {897, 63, 75, 888, 369, 882, 711}) EXPECT_EQ(third[byte], 1) << byte;
  EXPECT_EQ(w[0], 1) << "group 1 gets its marker byte only";
  EXPECT_EQ(w[63], 1) << "and keeps its own flags";
  // Copying from the active group changes nothing; from group 1 its
  // parameters, never the window's settings in its first bytes.
  const std::vector<uint8_t> before(third, third + FlagGroupBytes_ShowPulsedBase);
  Click(ItemPoint(CopyFlag1_ShowPulsedFill + 2));  // "Gr.3", the active one
  Run();
  EXPECT_EQ(std::vector<uint8_t>(third, third + FlagGroupBytes_ShowPulsedBase), before);
  w[21] = 1;
  const std::vector<uint8_t> settings(w, w + 21);
  Click(ItemPoint(CopyFlag1_ShowPulsedFill));  // "Gr.1"
  Run();
  EXPECT_EQ(third[21], 1);
  EXPECT_EQ(third[888], w[888]);
  EXPECT_EQ(std::vector<uint8_t>(w, w + 21), settings);
}

// The listings, read back by the parser of their format.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(ParametersWindow, ListingsHaveTheirColumnsTitlesAndRecords) {
  ShowTarget();
  std::memcpy(Settings_Setup.ASCIISeparator, ", \0\0", 4);
  // The series with its sweeps and traces, with titles and a 15-character label.
  auto* series = static_cast<SeriesRecord*>(At({1, 1}));
  Assign_Strings(series->Label, "fifteen chars..");
  // A sweep label with the micro sign as the records hold it: Mac OS Roman.
  Assign_Strings(static_cast<SweepRecord*>(At({1, 1, 2}))->Label, "5 \xB5s");
  uint8_t* flags = FlagsPtr_ShowPulsedBase;
  flags[SeriesTitle_ShowPulsedFill + 1] = flags[SweepTitle_ShowPulsedFill + 1] = flags[TraceTitle_ShowPulsedFill + 1] = 1;
  flags[AmplTitle_ShowPulsedFill] = 0;
  NewSelection_TreeProcs(series, false);
  UpdateParameters_TreeProcs();
  ASSERT_EQ(Trees().Level, 2);
  const std::string asc = folder / "Set.asc";
  PushPath_UiResponder(asc);
  Click(ItemPoint(TargetToFile_ShowPulsedFill));
  Run();
  const std::string parsed = RunPython("listing_parser.py", "columns '" + asc + "' 16 ', '");
  EXPECT_EQ(parsed.find("error"), std::string::npos) << parsed;
  std::istringstream lines(parsed);
  std::vector<std::string> kinds;
  for (std::string line; std::getline(lines, line);) kinds.push_back(line);
  ASSERT_GE(kinds.size(), 4u) << parsed;
  EXPECT_EQ(kinds[0].rfind("title Header|Label|User Name|Date|Time", 0), 0u) << kinds[0];
  EXPECT_EQ(kinds[1].rfind("record SERIES_1_1|fifteen chars..|", 0), 0u) << kinds[1];
  // A title line before the first sweep and the first trace of each sweep only.
  int32_t sweepTitles = 0, traceTitles = 0, sweeps = 0, traces = 0;
  for (const std::string& k : kinds) {
    sweepTitles += k.rfind("title Header|Label|Time|Timer", 0) == 0;
    traceTitles += k.rfind("title Header|Label|Data Kind", 0) == 0;
    sweeps += k.rfind("record SWEEP_1_1_", 0) == 0;
    traces += k.rfind("record TRACE_1_1_", 0) == 0;
  }
  EXPECT_EQ(sweeps, 3);
  EXPECT_EQ(traces, 6);
  EXPECT_EQ(sweepTitles, 1);
  EXPECT_EQ(traceTitles, 3);
  // The 15-character label takes 17 characters: quoted, no blanks before it.
  EXPECT_NE(Read(asc).find("SERIES_1_1, \"fifteen chars..\", "), std::string::npos);
  // The listing is read outside the program: UTF-8, the micro sign two bytes.
  EXPECT_NE(Read(asc).find("\"5 \xC2\xB5s\""), std::string::npos);
  EXPECT_NE(parsed.find("record SWEEP_1_1_2|5 \xC2\xB5s|"), std::string::npos) << parsed;

  // Copy of the series pane: one titled record per flagged field, an empty
  // record after the level. The window gives the Edit menu its copy procedure.
  static NoProc_Type copy = nullptr;
  copy = nullptr;
  Restore<void (*)(bool, NoProc_Type, bool, NoProc_Type)> copyProcs(
      Hook_SetCopyPasteProcs_CopyToClipboard, [](bool, NoProc_Type c, bool, NoProc_Type) { copy = c; });
  Restore<bool (*)()> optionCopy(Hook_OptionCopyDialog_CopyToClipboard, [] { return false; });
  Click(ItemPoint(SeriesPane_ShowPulsedFill));
  Run();
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(Dialog_ShowPulsed.activePane, 3);
  copy();
  std::string text;
  ASSERT_TRUE(GetText_UiClipboard(text));
  const std::string copied = folder / "Copy.txt";
  std::ofstream(copied, std::ios::binary) << text;
  const std::string clip = RunPython("listing_parser.py", "records '" + copied + "'");
  EXPECT_EQ(clip.find("error"), std::string::npos) << clip;
  EXPECT_EQ(clip.rfind("field Header=SERIES_1_1\nfield Label=fifteen chars..\n", 0), 0u) << clip;
  EXPECT_NE(clip.find("\nend"), std::string::npos) << clip;
  EXPECT_EQ(clip.find("SWEEP_"), std::string::npos) << "the clipboard takes the pane's level only";
  EXPECT_FALSE(WriteToClip_ShowPulsedBase);
}

TEST_F(ParametersWindow, InfoOutputWritesNarrowColumnsToTheNotebook) {
  ShowTarget();
  std::memcpy(Settings_Setup.ASCIISeparator, ", \0\0", 4);
  uint8_t* flags = FlagsPtr_ShowPulsedBase;
  std::memset(flags + 21, 0, 900);
  flags[SweepTitle_ShowPulsedFill] = 1;
  for (int32_t item : {258, 261, 264}) flags[item] = 1;
  auto* sweep = static_cast<SweepRecord*>(At({1, 1, 2}));
  sweep->SweepCount = 7;
  sweep->StimCount = 123456789;
  Trees().LastSelection = static_cast<TreeNodeHeader*>(At({1, 1, 2}));
  // A file listing configured: the info output goes to the notebook all the same.
  WriteToFile_ShowPulsedBase = true;
  const size_t before = world::NotebookLines().size();
  SweepInfo_ShowPulsed(Trees().Root, Trees().Group, Trees().Series, sweep, At({1, 1, 2, 1}));
  const std::vector<std::string> lines = world::NotebookLines();
  ASSERT_EQ(lines.size(), before + 2);
  EXPECT_EQ(lines[before], "");
  // 7 in 4 characters, 2 traces in 4, 123456789 in 9, with ", " between.
  EXPECT_EQ(lines[before + 1], "   7,    2, 123456789");
  EXPECT_TRUE(WriteToFile_ShowPulsedBase);
  EXPECT_EQ(MinStringLength_ShowPulsedBase, 16);
}

}  // namespace
