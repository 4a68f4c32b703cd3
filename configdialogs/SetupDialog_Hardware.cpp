// The Hardware pane: amplifier and AD/DA board changed in place, the
// optional modules switched on and off, test trigger, probe selector,
// multi-channels and the amplifier boards shown.
#include <algorithm>
#include <cstring>

#include "amplifier/Amplifier.h"
#include "appenv/Alert.h"
#include "configdialogs/SerialDialog.h"
#include "configdialogs/SetupDialogFill.h"
#include "configdialogs/SetupDialogInternal.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "datafiles/FileIO.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "pgfeditor/PgfFill.h"
#include "runtime/RealTime.h"
#include "potpanels/PotMenus.h"
#include "storage/SECMProcs.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"

namespace setupdialog {
namespace {

// The Amplifier item's value when that item is a list. CharToAmplifier_Amplifier turns it into the
// pair of amplifier type and version.
uint8_t AmplifierIndex = 0;
// The Amplifier item's value when that item is not a list. True when Status_Brio() reports 0.
bool DemoBox = false;
// Encodes the test trigger. 9 means off (mode 0), 11 and above mean TestTrigBit + 11 (mode 3), and
// any other value is the trigger channel (mode 1). Example: mode 3 with bit 2 shows as 13, and
// SetTrigger turns 13 back into mode 3 with bit 2.
uint8_t TriggerValue = 0;
// Probes + 1, capped at 17, or 0 when Probes is below 1. Example: Probes 3 shows as 4, and
// SetSelector writes 4 back as 3. The values 0 and 1 both mean no probes.
uint8_t SelectorValue = 0;
uint8_t MultiChannelsValue = 0;
uint8_t PhotoValue = 0;
uint8_t ImagingValue = 0;

bool PatchClampKinds() { return ProgramKind_StimBase <= KindAnalysis_StimBase; }
bool AmplifierIsList() {
  const DialogItem* it = It(Amplifier_SetupDialogBase);
  return it != nullptr && it->kind == List_ItemKind;
}
// Reference to the list's mark bits. The item must exist and be a list, since the pointers are not
// checked here.
int16_t& MarkSet(int32_t item) { return *It(item)->specific.list.markSet; }
void SetFirstMark(int32_t item, int32_t entry) {
  if (DialogItem* it = It(item); it != nullptr && it->kind == List_ItemKind) it->specific.list.firstMark = int16_t(entry);
}

void UpdateAmplifier() {
  if (AmplifierIsList())
    AmplifierIndex = uint8_t(AmplifierToChar_Amplifier());
  else
    DemoBox = Status_Brio() == 0;
}

// Acts only in selection mode 3. If the listed type and version equal the stored ones, bit 0 of
// the mark set decides demo mode. Otherwise the amplifier itself is changed, and no hardware
// initialisation follows in this call.
void SetAmplifier() {
  if (Mode() != 3) return;
  ConfigurationRecord& s = Settings_Setup;
  bool demo = false;
  bool change = false;
  if (AmplifierIsList()) {
    uint8_t type = s.ActiveAmpl;
    char version = s.AmplVersion;
    CharToAmplifier_Amplifier(AmplifierIndex, type, version);
    if (type == s.ActiveAmpl && version == s.AmplVersion) {
      demo = (MarkSet(Amplifier_SetupDialogBase) & 1) != 0;
    } else {
      // Refused while the data file is open read/write. UpdateAmplifier puts the list back on the
      // stored amplifier, so the shown entry matches the settings again.
      if (State_StimBase.Trees.DataFile.open && State_StimBase.Trees.ReadWrite) {
        OK_Alert("Amplifier cannot be changed while a data file is open for writing!");
        UpdateAmplifier();
        return;
      }
      bool pci = false, usb = false;
      GetBusTypes_SetupDialog(s.ADBoard, s.ADBoardNo, pci, usb);
      // The chosen version is stored only for types 5 and 6 and only in the patch-clamp program
      // kinds. Other types keep the stored AmplVersion.
      if (PatchClampKinds() && (type == 5 || type == 6)) s.AmplVersion = version;
      ChangeAmplifier_Amplifier(type);
      RecreateAmplDial = false;
      change = true;
    }
  } else {
    demo = DemoBox;
  }
  // With no type change, clearing demo initialises the hardware. Setting demo shuts the hardware
  // down only if it is running and the user confirms.
  if (!change) {
    if (!demo) {
      InitializeHardware_Amplifier(true, true);
    } else if (Status_Brio() != 0 && YesNo_Alert("Are you sure you want to switch to Demo Mode ?", false)) {
      ShutdownHardware_Amplifier();
    }
  }
  // Runs after every outcome except the refused change. DoActivate rewrites the demo mark from
  // Status_Brio(), so a declined switch to demo mode shows as not demo again.
  UpdateKovaLists_SetupDialogFill();
  UpdateK5Lists_SetupDialog(false);
  ShowHideScalingIcons(false);
  UpdateLookups();
  Hook_ResetDacs_IOControls();
  DoActivate();
  UpdateTraceKindLists_SetupDialog();
  Update_ModDialog(D());
}

void UpdateADBoard() {
  // Exactly one mark bit, the board number. Example: ADBoardNo 2 gives mark set 4.
  if (It(ADBoard_SetupDialogBase) != nullptr) MarkSet(ADBoard_SetupDialogBase) = int16_t(1 << Settings_Setup.ADBoardNo);
}

// The board kind or a bus position chosen. The kind and number before the
// choice are kept as they were, so that "Cancel" after a board that fails to
// initialise gives back exactly that board, and the interface layer is told.
void SetNewADBoard() {
  if (Mode() != 3) return;
  ConfigurationRecord& s = Settings_Setup;
  // Read before RestoreLastValue_ModDialog, which puts the mark set and the bound ADBoard field
  // back to their values before the click.
  const int16_t newSet = MarkSet(ADBoard_SetupDialogBase);
  bool useHardware = !State_StimBase.NoHardware && ProgramKind_StimBase != KindAnalysis_StimBase &&
                     Status_Brio() != 0;
  // The bound field already holds the new kind, so it is read before the restore.
  const uint8_t newBoard = s.ADBoard;
  RestoreLastValue_ModDialog(D());
  // Bits marked by this click only. Example: an old set of 1 and a new set of 3 give newBits 2, so
  // newNo becomes 1. If several bits are new, the loop keeps the highest.
  const uint16_t newBits = uint16_t(newSet & ~MarkSet(ADBoard_SetupDialogBase));
  const uint8_t oldBoard = s.ADBoard;
  const uint8_t oldNo = s.ADBoardNo;
  uint8_t newNo = s.ADBoardNo;
  bool pci = false, usb = false;
  if (newBoard != oldBoard) GetBusTypes_SetupDialog(newBoard, newNo, pci, usb);
  for (int32_t k = 0; k < 6; ++k)
    if ((newBits >> k) & 1u) newNo = uint8_t(k);
  // Same kind and position: the hardware is left untouched.
  if (newBoard == oldBoard && newNo == oldNo) return;
  // The running board is shut down before the settings switch, and SetInterface_Amplifier then
  // tells the interface layer about the new board.
  ShutdownHardware_Amplifier();
  s.ADBoard = newBoard;
  s.ADBoardNo = newNo;
  SetInterface_Amplifier();
  char name[64];
  ToInterfaceName_Amplifier(s.ADBoard, name);
  // The user is asked only if hardware was in use before the change.
  if (useHardware) {
    char question[128] = "Initialize the ";
    Concat_Strings(question, name);
    Concat_Strings(question, " ?");
    useHardware = YesNo_Alert(question, true);
  }
  if (useHardware && !CheckADBoard_Amplifier()) {
    Beep_Alert();
    char text[256] = "The selected ";
    Concat_Strings(text, name);
    Concat_Strings(text, " failed to initialize.\rPlease make sure that the selection is correct "
                         "and the board and cables properly installed:");
    // Any answer but the first button restores the old kind and number. The board is then shut
    // down and the lists redrawn, with no initialisation.
    if (Choice_Alert(text, "Continue", "", "Cancel", 3) != 1) {
      s.ADBoard = oldBoard;
      s.ADBoardNo = oldNo;
      SetInterface_Amplifier();
      ShutdownHardware_Amplifier();
      UpdateK5Lists_SetupDialog(false);
      Update_ModDialog(D());
      return;
    }
  }
  // A false useHardware still runs the initialisation, with its first argument false.
  InitializeHardware_Amplifier(useHardware, true);
  UpdateK5Lists_SetupDialog(false);
  Update_ModDialog(D());
}

// ---------------------------------------------------------------------------
// Test trigger, serial port, sound and the modules.

void UpdateTrigger() {
  const ConfigurationRecord& s = Settings_Setup;
  TriggerValue = s.TestTrigMode == 0 ? 9 : s.TestTrigMode == 3 ? uint8_t(s.TestTrigBit + 11) : uint8_t(s.TestTrigChannel);
}

void SetTrigger() {
  // Ignored in selection mode 1.
  if (Mode() == 1) return;
  ConfigurationRecord& s = Settings_Setup;
  if (TriggerValue == 9) {
    s.TestTrigMode = 0;
    s.TestTrigChannel = 0;
  } else if (TriggerValue < 11) {
    s.TestTrigMode = 1;
    s.TestTrigChannel = TriggerValue;
  } else {
    s.TestTrigMode = 3;
    s.TestTrigChannel = 0;
    s.TestTrigBit = int16_t(TriggerValue - 11);
  }
  // CheckTrigger may alert on a conflict. The DAC lists are then refreshed again with redraw.
  CheckTrigger();
  UpdateK5Lists_SetupDialog(true);
}

void ConfigureSerial() {
  if (Mode() != 3) return;
  // The serial dialog opens only after the setup window could be left.
  if (ExitDialog_SetupDialog()) Configure_SerialDialog();
}

void OpenSerialPort() {
  if (Mode() != 3) return;
  // Configuration follows only when the port switch succeeds.
  if (SwitchPort_SerialDialog()) ConfigureSerial();
}

void OpenSound() {
  if (Mode() != 1) OpenSound_SetupProcs();
}

void SetSECM() {
  if (Mode() != 3) return;
  if (Settings_Setup.SECM)
    Activate_SECMProcs();
  else
    Deactivate_SECMProcs();
}

void ConfigLockIn() {
  if (Mode() == 1) return;
  ConfigurationRecord& s = Settings_Setup;
  // If switching on fails, the flag is cleared, so the Hide branch below runs and the item shows
  // off.
  if (s.LockInOn && !Hook_Initialize_LockIn(true)) {
    Beep_Alert();
    OK_Alert("LockIn could not be activated: allocation error!");
    s.LockInOn = false;
  }
  // Configuration needs the setup window to be left first. The PGF, event lists and menus are
  // refreshed whatever happened.
  if (!s.LockInOn)
    Hook_Hide_LockIn();
  else if (ExitDialog_SetupDialog())
    Hook_Configure_LockIn();
  UpdateLockIn_PgfFill();
  Hook_UpdateEventLists_ProtFill();
  Hook_Update_MainMenus();
}

void ConfigChirp() {
  if (Mode() == 1) return;
  ConfigurationRecord& s = Settings_Setup;
  // Same pattern as ConfigLockIn: a failed initialisation clears SpectroscopyOn, so Shutdown runs
  // instead of Configure.
  if (s.SpectroscopyOn && !Hook_Initialize_Chirp()) {
    Beep_Alert();
    OK_Alert("Spectroscopy could not be activated: allocation error!");
    s.SpectroscopyOn = false;
  }
  if (!s.SpectroscopyOn)
    Hook_Shutdown_Chirp();
  else if (ExitDialog_SetupDialog())
    Hook_Configure_Chirp();
  UpdateChirp_PgfFill();
  Hook_Update_MainMenus();
}

void DeactivatePhoto() {
  if (Settings_Setup.PhotoKind == 0) return;
  Hook_Deactivate_Photometry();
  Settings_Setup.PhotoKind = 0;
}

// Imaging goes first. DeactivateImaging_SetupDialog also resets the batch link mode and waits
// before clearing ImagingKind.
void DeactivatePhotoAndImaging() {
  DeactivateImaging_SetupDialog();
  DeactivatePhoto();
  Hook_Deactivate_Photometry();
}

void UpdatePhoto() { PhotoValue = Settings_Setup.PhotoKind; }
void UpdateImaging() { ImagingValue = Settings_Setup.ImagingKind; }

void SetPhoto() {
  if (Mode() == 1) return;
  const uint8_t chosen = PhotoValue;
  // An unchanged choice does nothing. Any change turns both photometry and imaging off before the
  // new kind is stored.
  if (chosen == Settings_Setup.PhotoKind) return;
  DeactivatePhotoAndImaging();
  Settings_Setup.PhotoKind = chosen;
  // Kind 0 only switches off. A nonzero kind is configured only if the setup window can be left.
  if (chosen != 0 && ExitDialog_SetupDialog()) Hook_Configure_Photometry();
  Hook_UpdateEventLists_ProtFill();
}

void SetImaging() {
  if (Mode() == 1) return;
  ConfigurationRecord& s = Settings_Setup;
  const uint8_t chosen = ImagingValue;
  if (chosen == s.ImagingKind) return;
  DeactivatePhotoAndImaging();
  // Imaging needs the batch link in mode 2 with polling, on the common path. ImagingKind is stored
  // only if SetCommMode accepts this. BatchCommPath and BatchCommPolling stay changed even when it
  // fails.
  if (chosen != 0) {
    Assign_Strings(s.BatchCommPath, s.CommonPath);
    s.BatchCommPolling = true;
    if (SetCommMode(2, s.BatchCommSync, true)) {
      s.ImagingKind = chosen;
      s.BatchCommNoWrite = true;
      Hook_SetWriteToTermIO_BatchComm(false);
      if (ExitDialog_SetupDialog() && Hook_ImagingStart_Photometry(false)) Hook_Configure_Photometry();
    }
  }
  // Shows the stored kind. After a failed link switch that is 0, since the deactivation above
  // cleared it.
  UpdateImaging();
  Hook_UpdateEventLists_ProtFill();
}

// ---------------------------------------------------------------------------
// Amplifier boards, probe selector, multi-channels, 3-electrode mode.

void SetAmplVisible() {
  if (Mode() == 1) return;
  ConfigurationRecord& s = Settings_Setup;
  // Only the first AmplBoards entries count, clamped to 1..8. Example: AmplBoards 0 checks and
  // redraws only entry 0.
  const int32_t boards = std::clamp<int32_t>(s.AmplBoards, 1, 8);
  bool any = false;
  for (int32_t k = 0; k < boards; ++k) any = any || s.AmplVisible[k];
  // If none is visible, the first board is forced on so that one always stays visible.
  if (!any) {
    OK_Alert("At least one amplifier must be visible!");
    s.AmplVisible[0] = true;
  }
  for (int32_t k = 0; k < boards; ++k) Redraw(AmplVisible1_SetupDialogBase + k);
  SetRestartMessage_SetupDialog();
}

void UpdateSelector() {
  SelectorValue = Settings_Setup.Probes < 1 ? 0 : uint8_t(std::min<int32_t>(Settings_Setup.Probes + 1, 17));
}
void SetSelector() {
  if (Mode() != 3) return;
  // The inverse of UpdateSelector. Values 0 and 1 both give 0 probes.
  Settings_Setup.Probes = SelectorValue >= 2 ? int16_t(SelectorValue - 1) : 0;
  SetRestartMessage_SetupDialog();
}

// Settings outside 0..8 are shown clamped. The clamped value is written back only when the user
// sets it.
void UpdateMultiChannels() { MultiChannelsValue = uint8_t(std::clamp<int32_t>(Settings_Setup.MultiChannels, 0, 8)); }
void SetMultiChannels() {
  if (Mode() != 3) return;
  Settings_Setup.MultiChannels = MultiChannelsValue;
  SetRestartMessage_SetupDialog();
}

void SetElec3Mode() {
  // CompCtrl and Elec3Mode share this field. If the amplifier refuses 3-electrode mode, the item
  // is put back to its last value.
  if (Settings_Setup.Elec3Mode && !SetElect3_Amplifier()) {
    OK_Alert("This Kova6 version does not support the 3-electrode mode.");
    RestoreLastValue_ModDialog(D());
  }
  UpdateTraceKindLists_SetupDialog();
}

}  // namespace

void CheckTrigger() {
  // On a conflict the user is told and the DAC lists are refreshed with redraw.
  if (CheckTestTrigMode_Amplifier()) return;
  OK_Alert("Conflicting Test Trigger settings. Trigger disabled.");
  UpdateK5Lists_SetupDialog(true);
}

void UpdateSerial() {
  DialogItem* it = It(ConfSerial_SetupDialogBase);
  if (it == nullptr) return;
  const bool shown = Settings_Setup.SerialOn != 0;
  // Nothing is done when ConfSerial's visibility already follows SerialOn. Redraws happen only
  // while the window is shown, and hiding goes through HideItem_ModDialog.
  if (it->isVisibleItem == shown) return;
  it->isVisibleItem = shown;
  if (D()->isShown) {
    Redraw(SerialIO_SetupDialogBase);
    Redraw(TitleOf(SerialIO_SetupDialogBase));
    if (shown)
      Redraw(ConfSerial_SetupDialogBase);
    else
      HideItem_ModDialog(D(), ConfSerial_SetupDialogBase);
  }
}

void DoActivate() {
  // Bit 0 of the amplifier mark set mirrors demo mode. It is set when Status_Brio() is 0 and
  // cleared otherwise.
  if (AmplifierIsList()) {
    int16_t& set = MarkSet(Amplifier_SetupDialogBase);
    set = int16_t(Status_Brio() != 0 ? set & ~1 : set | 1);
  } else {
    DemoBox = Status_Brio() == 0;
  }
  // The digits of ADChans and AdcLabel are capped at the board's ADC channel count when that count
  // is positive. Example: 16 digits with 8 channels become 8.
  for (int32_t item : {ADChans_SetupDialogBase, AdcLabel_SetupDialogBase})
    if (DialogItem* it = It(item); it != nullptr && it->digits > NumberAdcChannels_BrioBase && NumberAdcChannels_BrioBase > 0)
      it->digits = int16_t(NumberAdcChannels_BrioBase);
}

void FillProcsHardware() {
  ConfigurationRecord& s = Settings_Setup;
  // The field depends on the item kind: a list binds AmplifierIndex, anything else binds the
  // DemoBox check box.
  Bind(Amplifier_SetupDialogBase, AmplifierIsList() ? static_cast<void*>(&AmplifierIndex) : &DemoBox, SetAmplifier,
       UpdateAmplifier);
  if (AmplifierIsList()) SetFirstMark(Amplifier_SetupDialogBase, It(Amplifier_SetupDialogBase)->specific.list.count);
  Bind(ADBoard_SetupDialogBase, &s.ADBoard, SetNewADBoard, UpdateADBoard);
  // The six bus-position entries begin at entry 6. UpdateK5Lists_SetupDialog writes and enables
  // entries firstMark to firstMark+5.
  SetFirstMark(ADBoard_SetupDialogBase, 6);
  const bool hardware = !State_StimBase.NoHardware && ProgramKind_StimBase != KindAnalysis_StimBase;
  SetEnabled(Amplifier_SetupDialogBase, hardware);
  SetEnabled(ADBoard_SetupDialogBase, hardware);
  Bind(ConfSerial_SetupDialogBase, nullptr, ConfigureSerial);
  SetShown(ConfSerial_SetupDialogBase, s.SerialOn != 0);
  Bind(SerialIO_SetupDialogBase, &s.SerialOn, OpenSerialPort);
  Bind(Sound_SetupDialogBase, &s.SoundMode, OpenSound);
  Bind(Rastova_SetupDialogBase, &s.SECM, SetSECM);
  Bind(Imaging_SetupDialogBase, &ImagingValue, SetImaging, UpdateImaging);
  Bind(Photo_SetupDialogBase, &PhotoValue, SetPhoto, UpdatePhoto);
  Bind(LockIn_SetupDialogBase, &s.LockInOn, ConfigLockIn);
  Bind(Chirp_SetupDialogBase, &s.SpectroscopyOn, ConfigChirp);
  Bind(AutoFilter_SetupDialogBase, &s.AutoFilter, nullptr);
  Bind(ZapOncell_SetupDialogBase, &s.ZapOnCellOnly, nullptr);
  // Both items edit the same Elec3Mode field with the same action.
  Bind(CompCtrl_SetupDialogBase, &s.Elec3Mode, SetElec3Mode);
  Bind(Elec3Mode_SetupDialogBase, &s.Elec3Mode, SetElec3Mode);
  for (int32_t k = 0; k < 8; ++k) Bind(AmplVisible1_SetupDialogBase + k, &s.AmplVisible[k], SetAmplVisible);
  Bind(ProbeSel_SetupDialogBase, &SelectorValue, SetSelector, UpdateSelector);
  Bind(MultiChannels_SetupDialogBase, &MultiChannelsValue, SetMultiChannels, UpdateMultiChannels);
  Bind(TestTrig_SetupDialogBase, &TriggerValue, SetTrigger, UpdateTrigger);
  // Runs the update procedures once, so every item shows the current settings when the window
  // opens.
  UpdateAmplifier();
  UpdateADBoard();
  UpdateTrigger();
  UpdateSelector();
  UpdateMultiChannels();
  UpdatePhoto();
  UpdateImaging();
}

}  // namespace setupdialog

using namespace setupdialog;

void UpdateK5Lists_SetupDialog(bool redraw) {
  // Does nothing while the window is not open.
  if (!D()->isOpen) return;
  // A nonzero AmplKind enables the scaling and output items. In potentiostat kinds it also gates
  // the five input and scaling items.
  const bool own = State_StimBase.AmplKind != 0;
  const uint8_t kind = ProgramKind_StimBase;
  SetElect3_Amplifier();
  if (kind >= KindPotentiostat_StimBase) {
    for (int32_t item : {VoltInScale_SetupDialogBase, CurrentIn_SetupDialogBase, VoltageIn_SetupDialogBase,
                         VCScale_SetupDialogBase, CCScale_SetupDialogBase})
      SetEnabled(item, own);
  } else {
    // For patch-clamp kinds, two amplifiers disable the current and voltage inputs. AmplKind 4
    // enables CCScale and disables AutoFilter.
    const bool multi = State_StimBase.TwoAmplifiers;
    SetEnabled(CurrentIn_SetupDialogBase, !multi);
    SetEnabled(VoltageIn_SetupDialogBase, !multi);
    const uint8_t amplKind = State_StimBase.AmplKind;
    SetEnabled(AutoFilter_SetupDialogBase, amplKind != 4);
    SetEnabled(VCScale_SetupDialogBase, amplKind != 0);
    SetEnabled(CCScale_SetupDialogBase, amplKind == 4);
    SetEnabled(VoltInScale_SetupDialogBase, amplKind != 0);
  }
  SetEnabled(VmembOut_SetupDialogBase, own);
  DialogRecord* d = D();
  // DAC and ADC menus are rebuilt only for items laid out in this program kind.
  if (Laid(TestTrig_SetupDialogBase))
    UpdateDacMenu_DialogUt(d, TestTrig_SetupDialogBase, redraw, own, false, true, false, true);
  if (Laid(VmembOut_SetupDialogBase))
    UpdateDacMenu_DialogUt(d, VmembOut_SetupDialogBase, redraw, own, !own, false, false, true);
  if (Laid(DacScale_SetupDialogBase)) UpdateDacMenu_DialogUt(d, DacScale_SetupDialogBase, redraw, own, true, false, false, true);
  if (Laid(AdcScale_SetupDialogBase)) UpdateAdcMenu_DialogUt(d, AdcScale_SetupDialogBase, redraw, own, true);
  for (int32_t item : {CurrentIn_SetupDialogBase, VoltageIn_SetupDialogBase})
    if (Laid(item)) UpdateAdcMenu_DialogUt(d, item, redraw, own, false);
  for (int32_t row : {IGainRow_SetupDialogBase, ScaleRow_SetupDialogBase, CSlowRow_SetupDialogBase,
                      RseriesRow_SetupDialogBase, LeakCompRow_SetupDialogBase, RsValueRow_SetupDialogBase,
                      BandwidthRow_SetupDialogBase, CellPotRow_SetupDialogBase, TemperatureRow_SetupDialogBase,
                      PipPressRow_SetupDialogBase, PLPhaseRow_SetupDialogBase, User1Row_SetupDialogBase,
                      User2Row_SetupDialogBase, SealRes_SetupDialogBase}) {
    // Each parameter row's source list is the row item plus RowAdc_SetupDialogBase. Only the User1
    // and User2 rows pass false as the last argument.
    const int32_t adc = row + RowAdc_SetupDialogBase;
    if (Laid(adc) && It(adc)->kind == List_ItemKind)
      UpdateAdcMenu_DialogUt(d, adc, redraw, own, row != User1Row_SetupDialogBase && row != User2Row_SetupDialogBase);
  }
  const int32_t scaleAdc = ScaleRow_SetupDialogBase + RowAdc_SetupDialogBase;
  // Entry 19 of the Scale row's source list is disabled when AmplKind is 1, and touched only if
  // the list has at least 19 entries.
  if (Laid(scaleAdc) && It(scaleAdc)->specific.list.count >= 19)
    EnableItemInList_ModDialogUt(d, scaleAdc, 19, State_StimBase.AmplKind != 1);
  if (Laid(ADBoard_SetupDialogBase)) {
    ConfigurationRecord& s = Settings_Setup;
    bool pci = false, usb = false;
    GetBusTypes_SetupDialog(s.ADBoard, s.ADBoardNo, pci, usb);
    const int32_t first = It(ADBoard_SetupDialogBase)->specific.list.firstMark;
    for (int32_t k = 0; k < 6; ++k) {
      char text[40];
      // k 0..2 are the three PCI positions and k 3..5 the USB positions, each enabled by the bus
      // types. Example: k 4 is position 1 on USB.
      BoardText_SetupDialog(text, s.ADBoard, k % 3, k >= 3);
      ChangeListText_ModDialogUt(d, ADBoard_SetupDialogBase, first + k, text);
      EnableItemInList_ModDialogUt(d, ADBoard_SetupDialogBase, first + k, k < 3 ? pci : usb);
    }
    // Marks the stored board number again after the texts changed.
    UpdateADBoard();
  }
  // Patch-clamp kinds only. SolMode entry 3 needs two amplifiers, and the 3-electrode, probe and
  // multi-channel items with their titles appear only when AmplKind is 0.
  if (kind <= KindAnalysis_StimBase) {
    if (Laid(SolMode_SetupDialogBase) && It(SolMode_SetupDialogBase)->kind == List_ItemKind)
      EnableItemInList_ModDialogUt(d, SolMode_SetupDialogBase, 3, State_StimBase.TwoAmplifiers);
    SetEnabled(ZapOncell_SetupDialogBase, true);
    SetShown(ZapOncell_SetupDialogBase, true);
    SetEnabled(CompCtrl_SetupDialogBase, false);
    SetShown(CompCtrl_SetupDialogBase, false);
    const bool kova = State_StimBase.AmplKind == 0;
    for (int32_t item : {Elec3Mode_SetupDialogBase, ProbeSel_SetupDialogBase, MultiChannels_SetupDialogBase,
                         TitleOf(ProbeSel_SetupDialogBase), TitleOf(MultiChannels_SetupDialogBase)}) {
      SetEnabled(item, kova);
      SetShown(item, kova);
    }
  }
  UpdateK5Lists_PgfFill(redraw);
}

void DeactivateImaging_SetupDialog() {
  ConfigurationRecord& s = Settings_Setup;
  // No imaging is active, so the batch link and the wait are left out.
  if (s.ImagingKind == 0) return;
  Hook_Deactivate_Photometry();
  // The link is set to mode 0, keeping its sync and polling settings. The wait comes before
  // ImagingKind is cleared.
  SetCommMode(0, s.BatchCommSync, s.BatchCommPolling);
  Wait_RealTime(2.0);
  s.ImagingKind = 0;
}
