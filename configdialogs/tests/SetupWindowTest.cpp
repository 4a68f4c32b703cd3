// The "Configuration" window without hardware: its items per program kind,
// panes, lists, the General, Files, Display, Misc., I/O Control and Trace
// Assign handlers, the Done actions.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "appenv/ModMenus.h"
#include "configdialogs/SerialDialog.h"
#include "configdialogs/SetupDialog.h"
#include "configdialogs/SetupDialogBase.h"
#include "configdialogs/SetupPanes.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/tests/DialogWorld.h"
#include "platform/sys/SysSerial.h"
#include "platform/ui/UiResponder.h"
#include "platform/ui/UiScreen.h"
#include "platform/ui/UiWindows.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"

namespace {

// All helpers drive the configuration window's single dialog record.
DialogRecord* const D = &Dialog_SetupDialog;
ConfigurationRecord& S() { return Settings_Setup; }

// Returns null for an item the current program kind does not define. Defined and Name rely on
// that.
DialogItem* It(int32_t item) { return Item_SetupDialogBase(item); }
bool Defined(int32_t item) { return It(item) != nullptr; }
// An undefined item reads as an empty name instead of dereferencing null.
std::string Name(int32_t item) { return It(item) != nullptr ? It(item)->name : ""; }
// List entries are numbered from 1 here, while Play takes a 0-based value.
std::string Entry(int32_t item, int32_t n) {
  char text[80];
  GetListText_ModDialogUt(D, item, n, text);
  return text;
}
// Only valid for a defined list item; It must not return null here.
int32_t Count(int32_t item) { return It(item)->specific.list.count; }

// A choice as the window records it: the item's value before it is kept
// for a restore, then the new value applied and the action run.
void Play(int32_t item, double value) {
  // The item's current value is stored as the restore point before the new value is replayed.
  StoreItemValue_ModDialog(D, item, D->lastValue, false);
  ItemValueRecord step{};
  Assign_Strings(step.dialogName, It(item)->name);
  step.item = int16_t(item);
  // The value field that is filled depends on the item's value type. The double is narrowed to
  // fit: RealValue gets a float, and the integer types truncate toward zero, so int32_t(2.9) is 2.
  switch (It(item)->valueType) {
    case LongRealValue: step.value.longReal = value; break;
    case RealValue: step.value.real = float(value); break;
    case Int32Value: step.value.int32 = int32_t(value); break;
    case Int16Value: step.value.int16 = int16_t(value); break;
    case BooleanValue: step.value.boolean = value != 0.0; break;
    // Items without a numeric value type: check boxes take a boolean, and everything else takes a
    // list index.
    default:
      if (It(item)->kind == CheckBox_ItemKind)
        step.value.boolean = value != 0.0;
      else
        step.value.words.index = int16_t(value);
      // A list entry chosen leaves the marks of its set as they are.
      if (It(item)->kind == List_ItemKind && It(item)->specific.list.markSet != nullptr)
        step.value.words.marks = *It(item)->specific.list.markSet;
      break;
  }
  PlaybackItem_ModDialog(D, step, true);
}
void PlayText(int32_t item, const char* text) {
  StoreItemValue_ModDialog(D, item, D->lastValue, false);
  ItemValueRecord step{};
  Assign_Strings(step.dialogName, It(item)->name);
  step.item = int16_t(item);
  // The length is passed explicitly, because ConstStringRef takes a pointer and a count.
  Assign_Strings(step.text, ConstStringRef(text, int32_t(std::strlen(text))));
  PlaybackItem_ModDialog(D, step, true);
}
// A button press is replayed as a boolean true step.
void Press(int32_t item) { Play(item, 1); }

// Matches any question asked since the last Reset_UiResponder whose message contains the text.
bool Asked(const std::string& text) {
  for (const AskedQuestion& q : Asked_UiResponder())
    if (q.message.find(text) != std::string::npos) return true;
  return false;
}
bool Noted(const std::string& text) {
  for (const std::string& l : world::NotebookLines())
    if (l.find(text) != std::string::npos) return true;
  return false;
}

struct SetupWindow : world::DialogWorld {
  IOTestFolder tmp;
  // Captured before SetUp stubs the hook out, so that TearDown can restore the previous hook.
  void (*const savedQuit)() = Hook_Terminate_MainMenus;
  void SetUp() override {
    world::DialogWorld::SetUp();
    world::InstallNotebook(false);
    InitModule_StimBase();
    InitModule_ModMenus();
    InitModule_SerialDialog();
    // No serial ports but those a test makes.
    const std::string dev = tmp / "dev", links = tmp / "links";
    std::filesystem::create_directories(dev);
    std::filesystem::create_directories(links);
    SetFolders_SysSerial(dev.c_str(), links.c_str());
    InitSerialPort_SerialDialog();
    InitSettings_SetupProcs(false);
    InitModule_SetupDialog();
    // The settings file lies inside the temporary folder, so any store made during a test stays
    // there.
    const std::string set = tmp / "Quorix.set";
    Assign_Strings(SettingsFile_StimBase, ConstStringRef(set.c_str(), int32_t(set.size())));
    // A no-op terminate hook, so a restart answered Yes during a test does nothing.
    Hook_Terminate_MainMenus = [] {};
  }
  void TearDown() override {
    Shutdown_SetupDialog();
    Hook_Terminate_MainMenus = savedQuit;
    // ProgramKind_StimBase is global and Build changes it, so the patch-clamp kind is put back for
    // the next test.
    ProgramKind_StimBase = KindPatchClamp_StimBase;
    world::DialogWorld::TearDown();
  }
  // The kind must be set before Initialize_SetupDialog, which builds the items for that kind.
  void Build(uint8_t kind) {
    ProgramKind_StimBase = kind;
    ASSERT_TRUE(Initialize_SetupDialog());
    Show_ModDialog(D);
  }
};

// ---------------------------------------------------------------------------
// Items, panes and lists per program kind.

TEST_F(SetupWindow, EveryKindDefinesItsItemsOnSevenPanes) {
  struct Case {
    uint8_t kind;
    const char* amplifierFirst;  // first "Amplifier" entry; "" for the check box
    // Which optional items the kind defines, each checked with Defined.
    bool sound, rastova, serial, current, probe, multi, ioRows, hideCtrlPgf;
  };
  const Case cases[] = {
      {KindPatchClamp_StimBase, "Pelo40 Amplifier", true, true, true, true, true, true, true, true},
      {KindAnalysis_StimBase, "Pelo40 Amplifier", false, false, false, false, false, false, false, false},
      {KindPotentiostat_StimBase, "Zento50 USB Amplifier", false, true, true, true, false, false, true, true},
      {KindChart_StimBase, "", false, false, true, false, false, true, true, true},
  };
  // Each kind is built, checked and shut down in turn, so the window is initialised afresh for
  // every case.
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    Build(c.kind);
    ASSERT_TRUE(D->isOpen);
    // The last item number is the same for every kind. Items a kind does not define leave gaps
    // rather than shifting the numbering.
    EXPECT_EQ(D->lastItem, 343);
    EXPECT_EQ(Name(1), "Save");
    EXPECT_EQ(Name(343), "PaneMisc");
    EXPECT_EQ(Name(227), "PaneIO");
    // An empty first entry marks the kind whose amplifier item is a check box rather than a list.
    if (c.amplifierFirst[0] == '\0') {
      EXPECT_EQ(It(Amplifier_SetupDialogBase)->kind, CheckBox_ItemKind);
      EXPECT_STREQ(It(Amplifier_SetupDialogBase)->text, "DA/AD: Demo Mode");
    } else {
      EXPECT_EQ(Entry(Amplifier_SetupDialogBase, 1), c.amplifierFirst);
      EXPECT_EQ(Entry(Amplifier_SetupDialogBase, Count(Amplifier_SetupDialogBase)), "Demo Mode");
    }
    EXPECT_EQ(Defined(Sound_SetupDialogBase), c.sound);
    EXPECT_EQ(Defined(Rastova_SetupDialogBase), c.rastova);
    EXPECT_EQ(Defined(SerialIO_SetupDialogBase), c.serial);
    EXPECT_EQ(Defined(CurrentIn_SetupDialogBase), c.current);
    EXPECT_EQ(Defined(ProbeSel_SetupDialogBase), c.probe);
    EXPECT_EQ(Defined(MultiChannels_SetupDialogBase), c.multi);
    EXPECT_EQ(Defined(ScaleRow_SetupDialogBase), c.ioRows);
    EXPECT_EQ(Defined(HideCtrlPGF_SetupDialogBase), c.hideCtrlPgf);
    for (int32_t item : {LockIn_SetupDialogBase, Chirp_SetupDialogBase, Imaging_SetupDialogBase,
                         Photo_SetupDialogBase, ShownIOValues_SetupDialogBase, ValNameIndex_SetupDialogBase,
                         ValName_SetupDialogBase})
      EXPECT_TRUE(Defined(item)) << item;
    EXPECT_EQ(It(Amplifier_SetupDialogBase)->isEnabled, c.kind != KindAnalysis_StimBase);
    // The trace kinds: "-" for the amplifier and no scanning-probe kinds in the chart kind.
    EXPECT_EQ(Entry(TrKind_SetupDialogBase(1), 2), c.kind == KindChart_StimBase ? "-" : "Amplifier");
    // The last trace-kind list has two entries fewer in the chart kind: 10 against 12.
    EXPECT_EQ(Count(TrKind_SetupDialogBase(32)), c.kind == KindChart_StimBase ? 10 : 12);
    // The panes: items belong to theirs, the riders switch.
    EXPECT_EQ(It(ShownTraces_SetupDialogBase)->pane, 1);
    EXPECT_EQ(It(TrUndo_SetupDialogBase)->pane, 6);
    EXPECT_EQ(It(Save_SetupDialogBase)->pane, 0);
    // The window opens on pane 1. The Misc. pane is 7, and its rider is drawn bold while the
    // others go back to plain.
    EXPECT_EQ(D->activePane, 1);
    DoMiscPane_SetupPanes();
    EXPECT_EQ(D->activePane, 7);
    EXPECT_EQ(It(PaneMisc_SetupDialogBase)->textStyle, Bold_TextStyle);
    EXPECT_EQ(It(PaneGeneral_SetupDialogBase)->textStyle, 0);
    Shutdown_SetupDialog();
  }
}

TEST_F(SetupWindow, ListsFollowTheHardwareAndTheConfiguration) {
  S().AmplBoards = 3;
  S().ShownTraces = 4;
  S().ADBoard = 0;
  Build(KindPatchClamp_StimBase);
  // One check box per amplifier board, none beyond.
  for (int32_t n = 1; n <= 3; ++n) EXPECT_EQ(Name(46 + n), "AmplVisible" + std::to_string(n));
  EXPECT_FALSE(Defined(50));
  // Without serial ports only "Off" can be chosen.
  EXPECT_EQ(Entry(SerialIO_SetupDialogBase, 1), "Off");
  EXPECT_EQ(Entry(SerialIO_SetupDialogBase, 2), "no device available");
  EXPECT_FALSE(ItemEnabled_ModDialogUt(D, SerialIO_SetupDialogBase, 2));
  // The bus positions of a Brio-2.
  EXPECT_EQ(Entry(ADBoard_SetupDialogBase, 6), "1. PCI-2 board");
  EXPECT_EQ(Entry(ADBoard_SetupDialogBase, 11), "3. USB-2 Card");
  EXPECT_EQ(Entry(TestTrig_SetupDialogBase, 10), "off");
  EXPECT_EQ(Entry(TestTrig_SetupDialogBase, 12 + 3), "Dig-3");
  EXPECT_EQ(Entry(FixedProtocols_SetupDialogBase, 2), "Show 7 Fixed Control Protocols");
  EXPECT_EQ(Entry(ShownIOValues_SetupDialogBase, 9), "Show 32 Values");
  // The amplifier entry of an amplifier-fed source list.
  EXPECT_EQ(Count(IGainRow_SetupDialogBase + 1), 18);
  EXPECT_EQ(Count(TemperatureRow_SetupDialogBase + 1), 17);
  // Rows beyond the shown traces are hidden on the Trace Assign pane.
  DoTrKindPane_SetupPanes();
  EXPECT_TRUE(It(TrKind_SetupDialogBase(4))->isVisibleItem);
  EXPECT_FALSE(It(TrKind_SetupDialogBase(5))->isVisibleItem);
  EXPECT_FALSE(It(TraceH_SetupDialogBase(5))->isVisibleItem);
}

// ---------------------------------------------------------------------------
// General, Files, Display and Misc.

TEST_F(SetupWindow, ARestartSettingAsksAtEveryClosingAndDeclinedItStays) {
  Build(KindPatchClamp_StimBase);
  // A restart setting. Each question that follows takes the default answer, so the setting stays
  // pending and the second Close asks again.
  Play(ShownTraces_SetupDialogBase, 8);
  EXPECT_EQ(S().ShownTraces, 8);
  EXPECT_TRUE(Close_ModDialog(D));
  EXPECT_TRUE(Asked("To activate the new setting(s), you have to re-start"));
  Reset_UiResponder();
  Show_ModDialog(D);
  EXPECT_TRUE(Close_ModDialog(D));
  EXPECT_TRUE(Asked("To activate the new setting(s)")) << "asked again";
}

TEST_F(SetupWindow, TheTestFilterFactorSnapsBelowOne) {
  Build(KindPatchClamp_StimBase);
  DoMiscPane_SetupPanes();
  const struct {
    double typed, kept;
  } cases[] = {{0.7, 1.0}, {0.3, 0.0}, {1.5, 1.5}};
  for (const auto& c : cases) {
    Play(TestFilt_SetupDialogBase, c.typed);
    EXPECT_DOUBLE_EQ(S().TestFilterFactor, c.kept) << c.typed;
  }
}

TEST_F(SetupWindow, AnEmptiedNameDescriptorGetsTheDefaultAndIsShownExpanded) {
  Assign_Strings(S().Username, "ann");
  Build(KindPatchClamp_StimBase);
  DoFilesPane_SetupPanes();
  // An empty text restores the default descriptor. The notebook then shows the descriptor and the
  // expanded file name, which starts with the user name.
  PlayText(NameDescr_SetupDialogBase, "");
  EXPECT_STREQ(S().NameDescr, "[USER]_[DATE2]_[001]");
  EXPECT_TRUE(Noted("Name descriptor: \"[USER]_[DATE2]_[001]\" "));
  EXPECT_TRUE(Noted("    => Filename: \"ann_"));
}

TEST_F(SetupWindow, TheFileSizeAlertIsTruncatedAndBounded) {
  Build(KindPatchClamp_StimBase);
  DoFilesPane_SetupPanes();
  // The fractional part is dropped, and 1e12 is clamped to the int32 maximum, 2147483647.
  Play(MaxFile_SetupDialogBase, 2500000.9);
  EXPECT_EQ(S().MaxFileBytes, 2500000);
  Play(MaxFile_SetupDialogBase, 1e12);
  EXPECT_EQ(S().MaxFileBytes, 2147483647);
}

TEST_F(SetupWindow, PathsInHiddenFoldersShowHiddenAndClearButtonsEmptyTheirPath) {
  // A folder name ending in "$" makes the button show HIDDEN, and the button is disabled until the
  // path is cleared.
  Assign_Strings(S().BatchCommPath, "/tmp/secret$/batch/");
  Assign_Strings(S().TempPath, "/tmp/scratch/");
  Build(KindPatchClamp_StimBase);
  DoFilesPane_SetupPanes();
  EXPECT_STREQ(It(BatchPath_SetupDialogBase)->specific.button.label, "HIDDEN");
  EXPECT_FALSE(It(BatchPath_SetupDialogBase)->isEnabled);
  EXPECT_TRUE(It(TempPath_SetupDialogBase)->isEnabled);
  EXPECT_EQ(It(TempPath_SetupDialogBase)->specific.button.label, S().TempPath) << "the button shows the path";
  Press(TempPathClear_SetupDialogBase);
  EXPECT_STREQ(S().TempPath, "");
  Press(BatchPathClear_SetupDialogBase);
  EXPECT_STREQ(S().BatchCommPath, "");
  EXPECT_TRUE(It(BatchPath_SetupDialogBase)->isEnabled) << "an empty path is no longer hidden";
}

TEST_F(SetupWindow, BatchSettingsChangeOnlyWhileTheLinkIsOff) {
  Build(KindPatchClamp_StimBase);
  // With the link on, both a change of addresses and a change of mode are refused, and both fields
  // keep their values.
  S().BatchCommKind = 1;
  Play(BatchAddresses_SetupDialogBase, 2);
  EXPECT_TRUE(Asked("Batch Communication must be turned off before changing properties!"));
  EXPECT_EQ(S().BatchCommAddresses, 0);
  // A receiver cannot become a sender directly.
  Reset_UiResponder();
  Play(BatchComm_SetupDialogBase, 2);
  EXPECT_TRUE(Asked("Batch Communication must be turned off before switching mode!"));
  EXPECT_EQ(S().BatchCommKind, 1);
  // Off, polling on: the target is lowered to the connections there are.
  S().BatchCommKind = 0;
  S().BatchCommPolling = true;
  S().BatchCommTarget = 4;
  Play(BatchAddresses_SetupDialogBase, 1);
  EXPECT_EQ(S().BatchCommAddresses, 1);
  EXPECT_EQ(S().BatchCommTarget, 2);
}

TEST_F(SetupWindow, ControlWindowBarsAndAnalysisBufferLimits) {
  S().FixedProtocols = 15;
  S().OnlineSweeps = 1024;
  S().OnlineMaxSwp = 100;
  Build(KindPatchClamp_StimBase);
  DoDisplayPane_SetupPanes();
  // FixedProtocols 15 shows as list index 2. Choosing index 0 stores -1, and AmplProtocols index 3
  // stores 12.
  EXPECT_EQ(*static_cast<uint8_t*>(It(FixedProtocols_SetupDialogBase)->valueAddress), 2);
  Play(FixedProtocols_SetupDialogBase, 0);
  EXPECT_EQ(S().FixedProtocols, -1);
  Play(AmplProtocols_SetupDialogBase, 3);
  EXPECT_EQ(S().AmplProtocols, 12);
  DoMiscPane_SetupPanes();
  Play(AnalysisMaxSwp_SetupDialogBase, 2000);
  // 2000 exceeds OnlineSweeps 1024, so the value is refused and OnlineMaxSwp keeps 100.
  EXPECT_TRUE(Asked("\"Max. Sweep Redrawn\" must be =< \"Analysis Sweeps\""));
  EXPECT_EQ(S().OnlineMaxSwp, 100);
}

// ---------------------------------------------------------------------------
// Trace Assign.

TEST_F(SetupWindow, DuplicatedAssignmentsAreCountedWithinTheShownTraces) {
  S().ShownTraces = 4;
  Build(KindPatchClamp_StimBase);
  DoTrKindPane_SetupPanes();
  Show_ModDialog(D);
  // The activation comes before the table is edited, so Undo later returns to the state from
  // before these edits.
  D->activateProc();
  // Slots 1 to 3 share a kind and an enumerator, so the window counts three duplicates.
  for (int32_t n : {1, 2, 3}) {
    S().TcKind[n] = AdInput_TcKind;
    S().TcEnumerator[n] = 2;
  }
  // Slot 9 is beyond the shown traces.
  S().TcKind[9] = AdInput_TcKind;
  S().TcEnumerator[9] = 2;
  Play(TrKind_SetupDialogBase(1), AdInput_TcKind);
  PushButton_UiResponder(4);  // "Resolve", the third button
  // Resolve keeps the window shown, so Close reports failure.
  EXPECT_FALSE(Close_ModDialog(D));
  EXPECT_TRUE(Asked("There are 3 duplicated trace assignment(s):"));
  EXPECT_TRUE(D->isShown);
  // "Undo" restores the assignments of the activation and lets closing go on.
  PushButton_UiResponder(3);
  EXPECT_TRUE(Close_ModDialog(D));
  EXPECT_EQ(S().TcKind[1], Plain_TcKind);
}

TEST_F(SetupWindow, InstanceListsFollowTheKind) {
  S().ActiveAmpl = 0;
  Build(KindPatchClamp_StimBase);
  DoTrKindPane_SetupPanes();
  S().TcKind[1] = Photometry_TcKind;
  S().TcEnumerator[1] = 12;
  S().TcKind[2] = AmplMonitor_TcKind;
  UpdateTraceKindLists_SetupDialog();
  // Enumerator 12 is lowered to 4, the last of five instances counted from 0.
  EXPECT_EQ(S().TcEnumerator[1], 4) << "five instances";
  EXPECT_TRUE(ItemEnabled_ModDialogUt(D, TrEnum_SetupDialogBase(2), 4));
  // The amplifier-monitor enumerator list enables entries up to 4 only, and entry 5 shows no text.
  EXPECT_FALSE(ItemEnabled_ModDialogUt(D, TrEnum_SetupDialogBase(2), 5)) << "four amplifier traces";
  EXPECT_EQ(Entry(TrEnum_SetupDialogBase(2), 5), "");
  // Reset gives every slot its own trace number; on a table of plain first
  // instances it changes nothing.
  Press(TrReset_SetupDialogBase);
  EXPECT_EQ(S().TcKind[1], Plain_TcKind);
  EXPECT_EQ(S().TcEnumerator[5], 4);
  // The comma operator clears both fields of every slot from 1 to 32 in one statement.
  for (int32_t n = 1; n <= 32; ++n) S().TcKind[n] = 0, S().TcEnumerator[n] = 0;
  // On a table cleared to plain first instances, Reset leaves slot 5's enumerator at 0.
  Press(TrReset_SetupDialogBase);
  EXPECT_EQ(S().TcEnumerator[5], 0);
}

// ---------------------------------------------------------------------------
// I/O Control: scaling.

TEST_F(SetupWindow, AnAdcFeedsOneSourceOnly) {
  Build(KindPatchClamp_StimBase);
  DoIOPane_SetupPanes();
  // Temperature already takes AD-3, so choosing AD-3 for CSlow is refused and CSlow stays at
  // SourceStored_Setup. AD-4 is free and is accepted.
  S().Temperature.source = 3;
  Play(CSlowRow_SetupDialogBase + 1, 3);
  EXPECT_TRUE(Asked("AD-3 is already used!"));
  EXPECT_EQ(S().CSlow.source, SourceStored_Setup);
  Play(CSlowRow_SetupDialogBase + 1, 4);
  EXPECT_EQ(S().CSlow.source, 4);
}

TEST_F(SetupWindow, AnAdcScaleThatLeavesAChannelResetsThatChannel) {
  Build(KindPatchClamp_StimBase);
  DoIOPane_SetupPanes();
  // Selects ADC 2 for the scale row. Its source becomes 5, and later 16.
  Play(AdcScale_SetupDialogBase, 2);
  Play(ScaleRow_SetupDialogBase + 1, 5);
  EXPECT_EQ(S().AdcTheo[2].source, 5);
  // Channel 5's values are set while it is the source, so the test can see them reset once the
  // source moves away.
  S().AdcTheo[5].storedValue = 7.0;
  IO_Digitizer.adChannels[5].factor = 7.0;
  IO_Digitizer.adChannels[5].offset = 0.5;
  // Moving the source from 5 to 16 frees channel 5. Its stored value and factor go back to 1, and
  // its offset to 0.
  Play(ScaleRow_SetupDialogBase + 1, 16);
  EXPECT_EQ(S().AdcTheo[2].source, 16);
  EXPECT_DOUBLE_EQ(S().AdcTheo[5].storedValue, 1.0);
  EXPECT_DOUBLE_EQ(IO_Digitizer.adChannels[5].factor, 1.0);
  EXPECT_DOUBLE_EQ(IO_Digitizer.adChannels[5].offset, 0.0);
  // Its own channel as source is refused.
  Play(ScaleRow_SetupDialogBase + 1, 2);
  EXPECT_TRUE(Asked("Adc Scale: ADC source cannot be the ADC itself!"));
  EXPECT_EQ(S().AdcTheo[2].source, 16);
}

TEST_F(SetupWindow, ZeroOrNonFiniteScaleFactorsAreRefused) {
  S().VCStimScale = 0.1;
  S().HoldOut = 0;
  Build(KindPatchClamp_StimBase);
  DoHardwarePane_SetupPanes();
  It(VCScale_SetupDialogBase)->isEnabled = true;
  Play(VCScale_SetupDialogBase, 0.0);
  EXPECT_DOUBLE_EQ(S().VCStimScale, 0.1);
  EXPECT_TRUE(Asked("A scale factor must be a finite number other than 0."));
  // The refused zero must not leave a non-finite DAC factor behind.
  EXPECT_TRUE(std::isfinite(S().DacTheo[0].factor));
  // The DAC factor being edited, and the "Scaling" choice of a DAC (DAC 1:
  // DAC 0 is the stimulus output, which the amplifier scales).
  DoIOPane_SetupPanes();
  Show_ModDialog(D);
  D->activateProc();
  Play(DacScale_SetupDialogBase, 1);
  // Snapshot of DAC 1's working factor, which the NaN must leave unchanged, with no change flag
  // set.
  const double before = DacFactors_SetupDialogBase[1];
  Reset_UiResponder();
  Play(DacFactor_SetupDialogBase, std::nan(""));
  EXPECT_TRUE(Asked("A scale factor must be a finite number other than 0."));
  EXPECT_DOUBLE_EQ(DacFactors_SetupDialogBase[1], before);
  EXPECT_FALSE(DacTheoChanged_SetupDialogBase);
  // The default of an ADC's own scale is its factor.
  Play(AdcScale_SetupDialogBase, 6);
  S().AdcTheo[6].source = 16;
  Reset_UiResponder();
  // With source 16, this field edits ADC 6's own stored value. A 0 there is refused, and the
  // stored value stays non-zero.
  Play(ScaleRow_SetupDialogBase + 2, 0.0);
  EXPECT_TRUE(Asked("A scale factor must be a finite number other than 0."));
  EXPECT_NE(S().AdcTheo[6].storedValue, 0.0);
}

// The scale questions of the window read real numbers: a factor of 2 is
// offered as 2.000000, a typed factor is stored as typed, and a typed 0 meets the
// refusal of a zero factor (the window scaling takes 0 as "inactive").
TEST_F(SetupWindow, ScaleQuestionsReadRealNumbers) {
  // The temperature comes from an ADC, so its row offers its scale button.
  S().Temperature.source = 3;
  Build(KindPatchClamp_StimBase);
  DoIOPane_SetupPanes();
  Show_ModDialog(D);
  D->activateProc();
  // Each path records how the factor question is reached and where its result is read afterwards.
  struct Path {
    const char* name;
    int16_t choice;  // the item of the button that leads to the numbers (0: no question first)
    std::vector<std::string> others;  // the texts of the fields after the factor's
    std::function<void()> start;      // sets the factor to 2 and opens the question
    std::function<double()> stored;
    bool zeroRefused;
  };
  const Path paths[] = {
      {"ADC row", 2, {"0"},  // "Scaling", the first button
       [] {
         S().Temperature.factor = 2.0;
         S().Temperature.offset = 0.0;
         Press(TemperatureRow_SetupDialogBase + RowScale_SetupDialogBase);
       },
       [] { return S().Temperature.factor; }, true},
      {"DAC scaling", 4, {},  // "Scaling", the third button
       [] {
         Play(DacScale_SetupDialogBase, 2);
         DacFactors_SetupDialogBase[2] = 2.0;
         S().DacTheo[2].tableInUse = 0;
         Press(DacTable_SetupDialogBase);
       },
       [] { return DacFactors_SetupDialogBase[2]; }, true},
      {"window scaling", 0, {},
       [] { Play(WindowScale_SetupDialogBase, 2.0); },
       [] { return S().WindowScaling; }, false},
  };
  struct Case {
    const char* typed;
    double stored;  // the factor afterwards; NaN: left at 2 with the refusal
  };
  const Case cases[] = {{"3", 3.0}, {"0.5", 0.5}, {"0", std::nan("")}};
  for (const Path& p : paths) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(p.name) + " typed " + c.typed);
      Reset_UiResponder();
      // The button is queued before the texts, so the choice question is answered first and the
      // number fields after it, in order.
      if (p.choice != 0) PushButton_UiResponder(p.choice);
      std::vector<std::string> texts = {c.typed};
      texts.insert(texts.end(), p.others.begin(), p.others.end());
      PushTexts_UiResponder(texts);
      p.start();
      // Every queued answer must have been used, which shows each expected question was asked.
      EXPECT_EQ(PendingAnswers_UiResponder(), 0);
      const AskedQuestion* numbers = nullptr;
      // The last number dialog asked is the one checked.
      for (const AskedQuestion& q : Asked_UiResponder())
        if (q.question.kind == QuestionKind::numberDialog) numbers = &q;
      ASSERT_NE(numbers, nullptr);
      // Field 6 of that dialog shows the preset factor 2 with six decimals and a space on each
      // side.
      EXPECT_EQ(ItemText_UiResponder(numbers->question.items, 6), " 2.000000 ");
      const bool refused = std::isnan(c.stored);
      // The window scaling takes 0 as "inactive", so a typed 0 is stored as 0 there rather than
      // refused.
      if (refused && !p.zeroRefused) {
        EXPECT_EQ(p.stored(), 0.0);
        continue;
      }
      // A refused value keeps the preset 2; every other value is stored as typed.
      EXPECT_EQ(p.stored(), refused ? 2.0 : c.stored);
      EXPECT_EQ(Asked("A scale factor must be a finite number other than 0."), refused && p.zeroRefused);
    }
  }
}

// The pixels of an item as the screen shows the window now.
std::vector<uint32_t> Shown(int32_t item) {
  // Pending drawing is flushed to the screen image before it is read.
  FlushPortBuffer_UiWindows(D->macWindow);
  const GfxPort* screen = Image_UiScreen();
  // The cairo surface data must be flushed before it is read directly.
  cairo_surface_flush(screen->surface);
  const unsigned char* data = cairo_image_surface_get_data(screen->surface);
  const int32_t stride = cairo_image_surface_get_stride(screen->surface);
  const GfxRect& f = It(item)->frame;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  // The item's frame is in window coordinates and the image covers the whole screen, so both
  // corners are converted to screen coordinates.
  LocalToGlobal_ModDialogTools(D, f.left, f.top, left, top);
  LocalToGlobal_ModDialogTools(D, f.right, f.bottom, right, bottom);
  std::vector<uint32_t> pixels;
  for (int32_t v = top; v < bottom; ++v)
    for (int32_t h = left; h < right; ++h) pixels.push_back(*reinterpret_cast<const uint32_t*>(data + v * stride + h * 4));
  return pixels;
}

// The factor given to the selected ADC's own scale is its default, which its
// row shows: at once, not only when the pane is drawn again.
TEST_F(SetupWindow, TheScaleRowShowsTheFactorJustGiven) {
  Build(KindPatchClamp_StimBase);
  DoIOPane_SetupPanes();
  Show_ModDialog(D);
  D->activateProc();
  // A full redraw first, so that the "before" pixels are those of a drawn pane.
  ForceUpdate_ModDialog(D);
  const int32_t value = ScaleRow_SetupDialogBase + RowValue_SetupDialogBase;
  const std::vector<uint32_t> before = Shown(value);
  PushButton_UiResponder(2);  // "Scaling"
  // 2.5 for the factor, 0 for the second field.
  PushTexts_UiResponder({"2.5", "0"});
  Press(ScaleRow_SetupDialogBase + RowScale_SetupDialogBase);
  // Stops here if the factor did not land, since the pixel checks after it would then prove
  // nothing.
  ASSERT_DOUBLE_EQ(S().AdcTheo[SelectedAdcTheo_SetupDialogBase].storedValue, 2.5);
  const std::vector<uint32_t> shown = Shown(value);
  EXPECT_NE(shown, before);
  ForceUpdate_ModDialog(D);
  // Comparing with a forced redraw shows that the immediate update matches a full drawing.
  EXPECT_EQ(shown, Shown(value)) << "the row shows what a new drawing of the window shows";
}

// The amplifier writes the definitions of its stimulus output and its
// monitor inputs at every start: an edit of their scaling is refused with
// the reason, and changes nothing; another channel takes it.
TEST_F(SetupWindow, TheAmplifiersOwnChannelsAreNotScaledHere) {
  S().HoldOut = 0;
  // ADC 1 and ADC 2 are set as the amplifier's monitor inputs, so every scaling edit of them must
  // be refused.
  S().VoltageIn = 1;
  S().CurrentIn = 2;
  Build(KindPatchClamp_StimBase);
  DoIOPane_SetupPanes();
  Show_ModDialog(D);
  D->activateProc();
  const int32_t row = ScaleRow_SetupDialogBase;
  struct Edit {
    int32_t item;
    double value;
  };
  const Edit edits[] = {{row + RowValue_SetupDialogBase, 2.5}, {row + RowAdc_SetupDialogBase, 5},
                        {row + RowScale_SetupDialogBase, 1}};
  // Each of the three edits (value, source and scale button) is refused for both ADCs, giving the
  // reason and asking no scaling question.
  for (int32_t adc : {1, 2}) {
    Play(AdcScale_SetupDialogBase, adc);
    const ParameterChannel before = S().AdcTheo[adc];
    for (const Edit& e : edits) {
      SCOPED_TRACE(std::to_string(adc) + " " + Name(e.item));
      Reset_UiResponder();
      Play(e.item, e.value);
      EXPECT_TRUE(Asked("The amplifier sets the scaling of AD-" + std::to_string(adc) + "."));
      EXPECT_FALSE(Asked("Use Scaling factors or Lookup table?"));
      EXPECT_EQ(S().AdcTheo[adc].storedValue, before.storedValue);
      EXPECT_EQ(S().AdcTheo[adc].value, before.value);
      EXPECT_EQ(S().AdcTheo[adc].source, before.source);
    }
  }
  Reset_UiResponder();
  Play(DacScale_SetupDialogBase, 0);
  const double factor = DacFactors_SetupDialogBase[0];
  Play(DacFactor_SetupDialogBase, 2.0);
  EXPECT_TRUE(Asked("The amplifier sets the scaling of DA-0."));
  EXPECT_DOUBLE_EQ(DacFactors_SetupDialogBase[0], factor);
  EXPECT_FALSE(DacTheoChanged_SetupDialogBase);
  Reset_UiResponder();
  // The table button is refused as well, before its "Scale Dac output using:" question can appear.
  Press(DacTable_SetupDialogBase);
  EXPECT_TRUE(Asked("The amplifier sets the scaling of DA-0."));
  EXPECT_FALSE(Asked("Scale Dac output using:"));
  // A channel of the user's own.
  Reset_UiResponder();
  // ADC 3 is not one of the amplifier's channels, so the edit passes without a question and
  // reaches the digitizer's factor at once.
  Play(AdcScale_SetupDialogBase, 3);
  Play(row + RowValue_SetupDialogBase, 2.5);
  EXPECT_TRUE(Asked_UiResponder().empty());
  EXPECT_DOUBLE_EQ(S().AdcTheo[3].value, 2.5);
  EXPECT_DOUBLE_EQ(IO_Digitizer.adChannels[3].factor, 2.5);
}

TEST_F(SetupWindow, DacFactorsApplyAtClosingExceptTablesAndEquations) {
  Build(KindPatchClamp_StimBase);
  DoIOPane_SetupPanes();
  Show_ModDialog(D);
  D->activateProc();
  Play(DacScale_SetupDialogBase, 5);
  Play(DacFactor_SetupDialogBase, 2.5);
  // DAC 6 has a table file, so its working factor 4 is not applied at closing and its factor stays
  // 1.
  Assign_Strings(S().DacTheo[6].tableFile, "volts.tbl");
  DacFactors_SetupDialogBase[6] = 4.0;
  // Before closing, only the working copy holds 2.5.
  EXPECT_DOUBLE_EQ(S().DacTheo[5].factor, 1.0) << "only at closing";
  EXPECT_TRUE(Close_ModDialog(D));
  EXPECT_DOUBLE_EQ(S().DacTheo[5].factor, 2.5);
  EXPECT_DOUBLE_EQ(IO_Digitizer.daChannels[5].factor, 2.5);
  EXPECT_DOUBLE_EQ(S().DacTheo[6].factor, 1.0);
}

TEST_F(SetupWindow, ANewCurrentMonitorLeavesAPlainAdc) {
  S().CurrentIn = 0;
  S().VoltageIn = 1;
  Build(KindPatchClamp_StimBase);
  DoHardwarePane_SetupPanes();
  It(CurrentIn_SetupDialogBase)->isEnabled = true;
  // Moving the current monitor from ADC 0 to ADC 4 turns ADC 0 back into a plain input (name Adc0,
  // unit V, factor 1) and gives ADC 4 the CurrentIn definition.
  Play(CurrentIn_SetupDialogBase, 4);
  EXPECT_EQ(S().CurrentIn, 4);
  EXPECT_STREQ(S().AdcTheo[0].name, "Adc0");
  EXPECT_STREQ(S().AdcTheo[0].unit, "V");
  EXPECT_DOUBLE_EQ(S().AdcTheo[0].factor, 1.0);
  EXPECT_STREQ(S().AdcTheo[4].name, "CurrentIn");
  EXPECT_DOUBLE_EQ(S().AdcTheo[4].storedValue, 1.000000000000001e-9);
}

TEST_F(SetupWindow, TheListingRightAlignsNameAndSource) {
  Assign_Strings(S().Temperature.name, "Temp");
  S().Temperature.source = 16;
  S().Temperature.storedValue = 25.0;
  Build(KindPatchClamp_StimBase);
  DoIOPane_SetupPanes();
  Press(List_SetupDialogBase);
  const std::string head = "Temp default:  ";
  // The head must be right-aligned in 28 columns. This 15-character head gets 13 leading spaces,
  // and more text must follow it.
  const std::string expected = std::string(28 - head.size(), ' ') + head;
  bool found = false;
  for (const std::string& l : world::NotebookLines())
    if (l.rfind(expected, 0) == 0) found = l.size() > 28;
  EXPECT_TRUE(found);
}

}  // namespace

namespace {

TEST_F(SetupWindow, TheTitleShortensOnlyPathsLongerThan48Characters) {
  Build(KindPatchClamp_StimBase);
  const struct {
    const char* path;
    const char* title;
  } cases[] = {
      // 48 characters: shown whole.
      {"/home/lab/rigs/second/patch/configs/rig-two1.set", "Configuration:  /home/lab/rigs/second/patch/configs/rig-two1.set"},
      // Longer: the extension goes first, and then it fits.
      {"/home/lab/rigs/second/patch/configs/rig-two12.set", "Configuration:  /home/lab/rigs/second/patch/configs/rig-two12"},
      // Still longer: the folder is cut and marked.
      {"/home/lab/rigs/second/patch/clamp/configurations/rig-two.set",
       "Configuration:  /home/lab/rigs/second/patch/clamp/configu.../rig-two"},
  };
  // A path of 48 characters or fewer is shown whole. A 49-character path drops its 4-character
  // extension, leaving 45, which fits.
  for (const auto& c : cases) {
    Assign_Strings(SettingsFile_StimBase, ConstStringRef(c.path, int32_t(std::strlen(c.path))));
    SetTitle_SetupDialog();
    EXPECT_EQ(GetWTitle_UiWindows(D->macWindow), c.title) << c.path;
  }
}

TEST_F(SetupWindow, TheAmplifierStaysWhileADataFileIsOpenForWriting) {
  S().ActiveAmpl = 3;
  Build(KindPatchClamp_StimBase);
  DoHardwarePane_SetupPanes();
  // The open flag and ReadWrite together mean a data file open for writing. The amplifier list is
  // forced enabled, so the refusal must come from its handler.
  State_StimBase.Trees.DataFile.open = true;
  State_StimBase.Trees.ReadWrite = true;
  It(Amplifier_SetupDialogBase)->isEnabled = true;
  Play(Amplifier_SetupDialogBase, 4);
  // The open flag is cleared right after the step, so the checks below and TearDown see no open
  // data file.
  State_StimBase.Trees.DataFile.open = false;
  EXPECT_TRUE(Asked("Amplifier cannot be changed while a data file is open for writing!"));
  EXPECT_EQ(S().ActiveAmpl, 3);
}

}  // namespace
