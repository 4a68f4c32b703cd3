// The I/O control window and its entry points on a looped-back simulated
// board: what a click, a typed word or volts put on the board's port and nets.
#include "tools/IOControls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "amplifier/Amplifier.h"
#include "browser/WindowSwitch.h"
#include "configdialogs/SerialDialog.h"
#include "daq/tests/SimBoardFixture.h"
#include "dialogs/ModDialog.h"
#include "dialogs/tests/DialogWorld.h"
#include "platform/sim/SimWorld.h"
#include "platform/sys/tests/Restore.h"
#include "protocols/ProtRunProcs.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/tests/NotebookLines.h"

namespace {

DialogRecord* const D = &Dialog_IOControls;

// Replays a change to one item as a recorded step. The number is stored in the union field that
// matches the item's value type: a real, an integer, a list index, or a boolean that is true for
// any nonzero value.
void Play(int32_t item, double value) {
  ItemValueRecord step{};
  Assign_Strings(step.dialogName, D->items[item]->name);
  step.item = int16_t(item);
  switch (D->items[item]->valueType) {
    case LongRealValue: step.value.longReal = value; break;
    case Int32Value: step.value.int32 = int32_t(value); break;
    case Set16Value: step.value.words.index = int16_t(int32_t(value)); break;
    default: step.value.boolean = value != 0; break;
  }
  PlaybackItem_ModDialog(D, step, true);
}

// True only when some notebook line equals the given text exactly.
bool Said(const std::string& line) {
  for (const std::string& l : NotebookLines())
    if (l == line) return true;
  return false;
}

class IOControls : public SimBoardFixture {
 protected:
  // What the cases set, given back when each ends.
  Restore<ConfigurationRecord> settings_{Settings_Setup};
  Restore<uint8_t> kind_{ProgramKind_StimBase};
  Restore<bool> amplifierOnly_{AmplOnly_StimBase};

  void SetUp() override {
    SimBoardFixture::SetUp();
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    ResetScreen();
    InstallBackend_UiEvents(InputBackend{nullptr});
    ResetInput_UiEvents();
    InitModule_Graphics();
    CombinedNames_MacEnv = false;
    InitModule_EditState();
    InitModule_EditUtility();
    ASSERT_TRUE(Initialize_ANSITerm());
    InitAllModules_ModDialogLoop();
    InitModule_StimBase();
    InitModule_WindowSwitch();
    // The settings start from all zeros for each case; the font size is then set on its own.
    std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
    Settings_Setup.DialogFontSize = 10;
    // Nothing put out yet on the outputs.
    for (auto& channel : IO_Digitizer.daChannels) channel.presentValue = 0.0;
    // Output bits 0..7 are the ones the window owns; the first case expects LowMask 0x00FF from
    // this.
    State_StimBase.MaxDigOutBit = 7;
    State_StimBase.MaxDigInBit = 15;
    // Hardware access is allowed so that the entry points write to the simulated board.
    State_StimBase.HardwareAccessAllowed = true;
    ProgramKind_StimBase = KindPatchClamp_StimBase;
    AmplOnly_StimBase = false;
    device_ = Open(SimBoardKind::Brio2);
    EnableBrio_Amplifier = true;
    // The module is set up only after the board is open and the amplifier enabled.
    InitModule_IOControls();
  }
  // Acquisition is switched off first, so no case leaves a running series behind for the next one.
  void TearDown() override {
    Shutdown_IOControls();
    State_StimBase.Acquiring = false;
    EnableBrio_Amplifier = false;
    ShutAllModules_ModDialogLoop();
    for (UiWindowRef w : world::Windows()) DisposeWindow_UiWindows(w);
    ResetInput_UiEvents();
    SimBoardFixture::TearDown();
  }
  // The digital output word the simulated board holds now, which every port check compares.
  uint16_t Port() { return DigitalOut_SimWorld(device_, 8); }
  // The channel table the entry points write the DA values into starts empty
  // for each case and comes back as it was.
  Restore<DigitizerRecord> digitizer_{IO_Digitizer, DigitizerRecord{}};
  // Turns on every section the window can show, then builds it; the window must come out open.
  void Build() {
    Settings_Setup.ShowDigIn = true;
    Settings_Setup.ShowDigOut = true;
    Settings_Setup.ShowDacs = true;
    Settings_Setup.ShowAdcs = 0x000F;
    Settings_Setup.IOParamShow = true;
    Settings_Setup.IOParamLeft = 20;
    Settings_Setup.IOParamTop = 60;
    ASSERT_TRUE(Initialize_IOControls());
    ASSERT_TRUE(D->isOpen);
  }
};

TEST_F(IOControls, EntryPointsChangeOnlyTheOwnedBits) {
  // 0xA5F0 is put on the port before the window exists, so the cases can see which bits the window
  // keeps.
  OutputDigital_Amplifier(0xA5F0);
  InitModule_IOControls();
  Build();
  EXPECT_EQ(LowMask, 0x00FF);
  SetDigs_IOControls(0x0003);
  // Only the owned low byte is replaced: 0xA5F0 with 0x03 in bits 0..7 gives 0xA503.
  EXPECT_EQ(Port(), 0xA503);
  // The protocols reach the same entry points.
  Hook_SetDigs_IOControls(0x0001);
  EXPECT_EQ(Port(), 0xA501);
  SetDig_IOControls(3, true);
  // Setting bit 3 ORs 0x08 into 0xA501, giving 0xA509.
  EXPECT_EQ(Port(), 0xA509);
  // Bits outside 0..7, and negative bits, are ignored and the port stays as it was.
  for (int32_t bit : {8, 16, -1, -20}) {
    SetDig_IOControls(bit, true);
    EXPECT_EQ(Port(), 0xA509) << bit;
  }
  SetDig_IOControls(0, false);
  // Clearing bit 0 of 0xA509 leaves 0xA508.
  EXPECT_EQ(Port(), 0xA508);
  // Recorded without writing, then written as recorded, all 16 bits.
  UpdateDigitals_IOControls(0x1234);
  EXPECT_EQ(Port(), 0xA508);
  ResetDigs_IOControls();
  // The reset writes the word recorded before, high byte included, so the bits outside LowMask
  // change too.
  EXPECT_EQ(Port(), 0x1234);
  // A sweep running: nothing changes.
  State_StimBase.Acquiring = true;
  // With Acquiring set, SetDigs leaves the port unchanged.
  SetDigs_IOControls(0x00FF);
  EXPECT_EQ(Port(), 0x1234);
}

TEST_F(IOControls, ClickedBitsAndTypedWordsReachThePort) {
  OutputDigital_Amplifier(0xA5F0);
  Build();
  Play(DigWordOutItem_IOControls, 3);
  EXPECT_EQ(Port(), 0xA503);
  // The notebook line gives the word in decimal and then the low eight bits in binary.
  EXPECT_TRUE(Said("digital out:     3 - 00000011"));
  Play(DigClearItem_IOControls, 0);
  EXPECT_EQ(Port(), 0xA500);

  // Single bit: a typed word keeps its highest bit; a newly clicked bit
  // replaces the one that is on; clicking the one that is on clears all.
  Play(DigModeItem_IOControls, 1);
  ASSERT_TRUE(Settings_Setup.OneDigBit);
  Play(DigWordOutItem_IOControls, 0x2C);
  // 0x2C is binary 101100; only its highest bit, bit 5, is kept, giving 0x20.
  EXPECT_EQ(Port(), 0xA520);
  Play(DigBitsOutItem_IOControls, 0x24);  // bit 2 clicked while bit 5 is on
  EXPECT_EQ(Port(), 0xA504);
  Play(DigBitsOutItem_IOControls, 0x00);  // bit 2 clicked again
  EXPECT_EQ(Port(), 0xA500);
  // Without single bit the clicked bits go out as they are.
  Play(DigModeItem_IOControls, 0);
  // 0x81 sets bits 0 and 7 as they are, under the kept high byte 0xA5.
  Play(DigBitsOutItem_IOControls, 0x81);
  EXPECT_EQ(Port(), 0xA581);
}

TEST_F(IOControls, TypedVoltsReachTheNets) {
  Build();
  // FirstDacItem_IOControls + 1 is the field of DA-1.
  Play(FirstDacItem_IOControls + 1, 1.5);
  EXPECT_NEAR(DacVolts_SimWorld(device_, 1), 1.5, 1e-3);
  EXPECT_TRUE(Said("DA-1 =   1.500 V. "));
  // The item action leaves the channel table alone; the entry point shows it.
  EXPECT_EQ(IO_Digitizer.daChannels[1].presentValue, 0.0);
  SetDac_IOControls(2, -2.25);
  // SetDac both drives the net and records the value in the channel table.
  EXPECT_NEAR(DacVolts_SimWorld(device_, 2), -2.25, 1e-3);
  EXPECT_EQ(IO_Digitizer.daChannels[2].presentValue, -2.25);
  Hook_SetDac_IOControls(3, 0.75);
  EXPECT_NEAR(DacVolts_SimWorld(device_, 3), 0.75, 1e-3);
  // Channels outside the interface are refused with their line.
  for (int32_t channel : {NumberDacChannels_BrioBase, -1}) {
    SetDac_IOControls(channel, 1.0);
    EXPECT_TRUE(Said(" ## SetDac: illegal DA-channel: " + std::to_string(channel) + " ## ")) << channel;
  }
  // Out-of-range channels in UpdateDac must only leave everything as it was; nothing is checked
  // after them.
  UpdateDac_IOControls(8, 1.0);  // ignored
  UpdateDac_IOControls(-1, 1.0);
}

TEST_F(IOControls, SetDacBeforeTheWindowOutputsWithoutShowing) {
  // Before the window is built, SetDac still drives the net but does not record the value in the
  // channel table.
  SetDac_IOControls(0, 2.0);
  EXPECT_NEAR(DacVolts_SimWorld(device_, 0), 2.0, 1e-3);
  EXPECT_EQ(IO_Digitizer.daChannels[0].presentValue, 0.0);
  Build();
  Hide_ModDialog(D);
  SetDac_IOControls(0, 1.0);  // a hidden window counts as built
  // Once the window is built, hidden or not, the value is recorded in the channel table.
  EXPECT_EQ(IO_Digitizer.daChannels[0].presentValue, 1.0);
}

TEST_F(IOControls, RefusedDuringASeries) {
  OutputDigital_Amplifier(0xA5F0);
  Build();
  SetDac_IOControls(0, 1.0);
  // Acquiring is set after the DAC already holds 1.0, so every refusal below can be seen as the
  // 1.0 staying.
  State_StimBase.Acquiring = true;
  Play(DigWordOutItem_IOControls, 3);
  EXPECT_EQ(Port(), 0xA5F0);
  EXPECT_TRUE(Said("Function cannot run while acquiring a Series!"));
  Play(FirstDacItem_IOControls, 4.0);
  // The DAC field is refused the same way: the net keeps 1.0, not 4.0.
  EXPECT_NEAR(DacVolts_SimWorld(device_, 0), 1.0, 1e-3);
  const size_t before = NotebookLines().size();
  SetDac_IOControls(0, 3.0);
  EXPECT_NEAR(DacVolts_SimWorld(device_, 0), 1.0, 1e-3);
  // The refused SetDac adds exactly one notebook line.
  ASSERT_EQ(NotebookLines().size(), before + 1);
  EXPECT_EQ(NotebookLines().back(), "Cannot set a DAC during acquisition! ");
}

TEST_F(IOControls, ValuesRedrawOnlyWithinTheirRange) {
  // 32 values fill every value item, so index 31 is the last valid one.
  Settings_Setup.ShownValues = 32;
  Build();
  ASSERT_EQ(D->items[FirstValueItem_IOControls + 31]->kind, Drag_ItemKind);
  Settings_Setup.Value[31] = 7.5;
  UpdateValue_IOControls(31);
  // The value item still points at the value it shows.
  EXPECT_EQ(D->items[FirstValueItem_IOControls + 31]->valueAddress, &Settings_Setup.Value[31]);
  // Out of range: nothing, and no item beyond the values touched.
  UpdateValue_IOControls(32);
  UpdateValue_IOControls(-1);
  Hook_UpdateValue_IOControls(5);
}

TEST_F(IOControls, AmplifierOnlyModeLeavesOutValuesSerialSolutionsAndParameters) {
  // Amplifier-only mode is on only while the window is built, so what follows is the effect of
  // Build alone.
  AmplOnly_StimBase = true;
  Settings_Setup.ShownValues = 8;
  Settings_Setup.SerialOn = 1;
  Settings_Setup.ShowSol = 1;
  Settings_Setup.IGain.show = true;
  Settings_Setup.Temperature.show = true;
  Build();
  AmplOnly_StimBase = false;
  // Build itself clears ShownValues and SerialOn in this mode, not only the items.
  EXPECT_EQ(Settings_Setup.ShownValues, 0);
  EXPECT_EQ(Settings_Setup.SerialOn, 0);
  for (int32_t item : {FirstValueItem_IOControls, SerialItem_IOControls, ExtSolItem_IOControls, IGainItem_IOControls,
                       TemperatureItem_IOControls})
    EXPECT_EQ(D->items[item]->kind, NotKnown_ItemKind) << item;
  // The digital section is still built in this mode.
  EXPECT_EQ(D->items[DigBitsOutItem_IOControls]->kind, MultiCheck_ItemKind);
}

TEST_F(IOControls, SectionsAndParametersByProgramKind) {
  Settings_Setup.ShownValues = 5;
  Settings_Setup.ShowSol = 1;
  // IGain is reset to its zero value before show is set, so only the value given below is set in
  // it.
  Settings_Setup.IGain = {};
  for (ParameterChannel* p : {&Settings_Setup.IGain, &Settings_Setup.Temperature, &Settings_Setup.CSlow,
                              &Settings_Setup.SealResistance, &Settings_Setup.CellPotential})
    p->show = true;
  Assign_Strings(Settings_Setup.CSlow.name, "C slow");
  Settings_Setup.IGain.value = 1e-9;  // 1 mV/pA
  Build();
  // Five values give items 0..4; item 5 is not built.
  EXPECT_EQ(D->items[FirstValueItem_IOControls + 4]->kind, Drag_ItemKind);
  EXPECT_EQ(D->items[FirstValueItem_IOControls + 5]->kind, NotKnown_ItemKind);
  // The parameter name "C slow" loses its blank in the item name, gains "H" for the heading item,
  // and is shown as "C-slow".
  EXPECT_STREQ(D->items[CSlowItem_IOControls]->name, "Cslow");
  EXPECT_STREQ(D->items[CSlowItem_IOControls + 1]->name, "CslowH");
  EXPECT_STREQ(D->items[CSlowItem_IOControls + 1]->text, "C-slow");
  EXPECT_STREQ(D->items[SealResistanceItem_IOControls + 1]->text, "Seal Resistance");
  EXPECT_STREQ(D->items[IGainItem_IOControls]->unit, " mV/pA");
  EXPECT_STREQ(D->items[ExtSolHItem_IOControls]->text, "External Solution");
  EXPECT_EQ(D->items[IntSolItem_IOControls]->kind, Drag_ItemKind);
  // The window is shut down and set up again so the next Build uses the other program kind.
  Shutdown_IOControls();

  // The potentiostat: no internal solution, no C-slow; OCP and the area.
  ProgramKind_StimBase = KindPotentiostat_StimBase;
  InitModule_IOControls();
  Build();
  EXPECT_EQ(D->items[IntSolItem_IOControls]->kind, NotKnown_ItemKind);
  EXPECT_STREQ(D->items[ExtSolHItem_IOControls]->text, "Solution");
  EXPECT_EQ(D->items[CSlowItem_IOControls]->kind, NotKnown_ItemKind);
  EXPECT_STREQ(D->items[CellPotentialItem_IOControls + 1]->text, "OCP");
  EXPECT_STREQ(D->items[SealResistanceItem_IOControls + 1]->text, "Electrode Area");
  EXPECT_STREQ(D->items[SealResistanceItem_IOControls]->unit, " cm2");
  EXPECT_STREQ(D->items[IGainItem_IOControls]->unit, " A/V");
  // The program kind is set back to patch clamp at the end of the case.
  ProgramKind_StimBase = KindPatchClamp_StimBase;
}

TEST_F(IOControls, SolutionItemsFollowTheChosenAmplifierWithinAmplBoards) {
  Settings_Setup.ShowSol = 2;
  // A board count of 300 must not make the amplifier list longer than the eight solution slots;
  // the list count is expected to be 8.
  Settings_Setup.AmplBoards = 300;  // from a damaged configuration file
  for (int32_t a = 0; a < 8; ++a) {
    Settings_Setup.IntSols[a] = 10 + a;
    Settings_Setup.ExtSols[a] = 20 + a;
  }
  Build();
  EXPECT_EQ(D->items[SolAmplItem_IOControls]->specific.list.count, 8);
  // Amplifier 1 is chosen first; the direct step below then chooses list index 7, the last
  // amplifier.
  Play(SolAmplItem_IOControls, 0);
  ItemValueRecord step{};
  Assign_Strings(step.dialogName, D->items[SolAmplItem_IOControls]->name);
  step.item = SolAmplItem_IOControls;
  step.value.words.index = 7;
  PlaybackItem_ModDialog(D, step, true);
  // Both solution fields now edit the chosen amplifier's slots.
  EXPECT_EQ(D->items[IntSolItem_IOControls]->valueAddress, &Settings_Setup.IntSols[7]);
  EXPECT_EQ(D->items[ExtSolItem_IOControls]->valueAddress, &Settings_Setup.ExtSols[7]);
  EXPECT_STREQ(D->items[IntSolHItem_IOControls]->text, "Internal Sol.");
}

// The serial dialog's Done reaches the window: a port switched on brings
// the serial section, switched off takes it away again.
TEST_F(IOControls, TheSerialDialogsDoneRebuildsTheSerialSection) {
  Settings_Setup.SerialOn = 0;
  Build();
  EXPECT_EQ(D->items[SerialItem_IOControls]->kind, NotKnown_ItemKind);
  Settings_Setup.SerialOn = 1;
  // The hook rebuilds only the serial section, now that SerialOn is set.
  Hook_RecreateSerial_IOControls();
  ASSERT_EQ(D->items[SerialItem_IOControls]->kind, EditText_ItemKind);
  EXPECT_STREQ(D->items[SerialHItem_IOControls]->text, "Serial Port") << "a port without a name";
  // The dialog is updated so that the Send item's enabled state is current before it is checked.
  Update_ModDialog(D);
  EXPECT_FALSE(D->items[SerialSendItem_IOControls]->isEnabled) << "the port is not open";
  Settings_Setup.SerialOn = 0;
  Hook_RecreateSerial_IOControls();
  EXPECT_EQ(D->items[SerialItem_IOControls]->kind, NotKnown_ItemKind);
}

}  // namespace
