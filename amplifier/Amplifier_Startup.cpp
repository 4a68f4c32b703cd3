#include "amplifier/Amplifier.h"
#include "potentiostat/PotBase.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/PlainDialog.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

DialogRecord* DialogPtr_Amplifier = nullptr;
bool EnableBrio_Amplifier = false;
uint8_t InterfaceKind_Amplifier = 0;

bool (*Hook_InitDialog_PotEzeroDialog)() = [] { return true; };
void (*Hook_Shutdown_PotEzeroDialog)() = [] {};
DialogRecord* Hook_Dialog_PotEzeroDialog = nullptr;
AmplifierNoProc Hook_Show_PotEzeroDialog = [] {};
void (*Hook_Install_PotMenus)() = [] {};
void (*Hook_Shutdown_PotMenus)() = [] {};
void (*Hook_SetSwitchProc_WindowSwitch)(int32_t, ConstStringRef, DialogRecord*, AmplifierNoProc) =
    [](int32_t, ConstStringRef, DialogRecord*, AmplifierNoProc) {};

namespace {

constexpr int32_t DefaultWidth = 212;
constexpr int32_t DefaultHeight = 400;

}  // namespace

bool InitializeDialog_Amplifier() {
  const ConfigurationRecord& s = Settings_Setup;
  const ConstStringRef title =
      ProgramKind_StimBase == KindPatchClamp_StimBase ? ConstStringRef("Amplifier") : ConstStringRef("Potentiostat");
  if (!Open_PlainDialog(Dialog_PotBase, ItemVector_PotBase, title, "Potentiostat", s.AmplLeft, s.AmplTop,
                        s.AmplWidth > 0 ? s.AmplWidth : DefaultWidth, s.AmplHeight > 0 ? s.AmplHeight : DefaultHeight,
                        s.AmplShow || AmplOnly_StimBase)) {
    return false;
  }
  return Hook_InitDialog_PotEzeroDialog();
}

bool InitializeHardware_Amplifier(bool accessHardware, bool) {
  EnableBrio_Amplifier = accessHardware;
  State_StimBase.HardwareAccessAllowed = accessHardware;
  SetInterface_Amplifier();
  return true;
}

void InstallMenu_Amplifier() {
  if (!State_StimBase.NoInterface) Hook_Install_PotMenus();
}

// The idle monitor reads the amplifier only through the AD/DA interface's
// channels, and no interface channel is open while nothing acquires.
void PeriodicTask_Amplifier() {}

void SetInterface_Amplifier() {
  constexpr uint8_t NoBoard = 4;
  InterfaceKind_Amplifier = Settings_Setup.ADBoard <= NoBoard ? Settings_Setup.ADBoard : 0;
}

void Shutdown_Amplifier() {
  Hook_Shutdown_PotMenus();
  Hook_Shutdown_PotEzeroDialog();
  Shutdown_ModDialog(&Dialog_PotBase);
}

// The potentiostats drive their cell from the stimulus template alone; there
// is no test pulse running between series that would have to be stopped.
void StopTestPulse_Amplifier() {}

void AddPotWindows_Amplifier(int32_t& index) {
  Hook_SetSwitchProc_WindowSwitch(index, ConstStringRef("Zero Potential (E-zero)"), Hook_Dialog_PotEzeroDialog,
                                  Hook_Show_PotEzeroDialog);
  ++index;
}
