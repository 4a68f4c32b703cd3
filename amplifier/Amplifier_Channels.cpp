#include "amplifier/Amplifier.h"
#include "amplifier/PotAmplInit.h"
#include "daq/BrioBase.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialogUt.h"
#include "potentiostat/ZentoTypes.h"
#include "storage/Setup.h"

namespace {

// The potentiostats whose monitor channels the program assigns itself: the
// Zento 50 family and the Zento 70 models.
bool RegisterControlled() {
  const uint8_t type = Settings_Setup.ActiveAmpl;
  return type == 1 || type == 3 || type == 4;
}

// List entries are channel numbers plus 1; a channel outside the list is left alone.
void NameEntry(DialogRecord* dialog, int32_t item, int32_t channel, int32_t channels, ConstStringRef name,
               bool disable) {
  if (channel < 0 || channel >= channels) return;
  ChangeListText_ModDialogUt(dialog, item, channel + 1, name);
  EnableItemInList_ModDialogUt(dialog, item, channel + 1, !disable);
}

void NameMonitor(DialogRecord* dialog, int32_t item, int32_t channel, int32_t enumerator, bool disable) {
  char name[80];
  TcKind_to_String_DialogUt(AmplMonitor_TcKind, enumerator, name);
  NameEntry(dialog, item, channel, AdcChannels_Setup, name, disable);
}

// The interface's channel count bounds the entries that can be used.
void DisableMissing(DialogRecord* dialog, int32_t item, int32_t present, int32_t channels) {
  for (int32_t channel = present < 0 ? 0 : present; channel < channels; ++channel)
    EnableItemInList_ModDialogUt(dialog, item, channel + 1, false);
}

}  // namespace

void UpdateAdcMenu_Amplifier(DialogRecord* dialog, int32_t item, bool disable) {
  if (RegisterControlled() && State_ZentoTypes.HasSecondAmpl) {
    // Two amplifiers: each slot's monitors by amplifier, and each its multiplexer.
    for (int32_t slot = 0; slot < 2; ++slot) {
      const ZentoState& s = States_ZentoTypes[slot];
      NameMonitor(dialog, item, s.CurrentAdc, 2 * slot, disable);
      NameMonitor(dialog, item, s.VoltageAdc, 2 * slot + 1, disable);
      NameEntry(dialog, item, GetLocMuxAdc_PotAmplInit(s.MuxAdc), AdcChannels_Setup, "Mux", disable);
    }
  } else if (RegisterControlled()) {
    const ConfigurationRecord& s = Settings_Setup;
    NameMonitor(dialog, item, s.CurrentIn, 0, disable);
    NameMonitor(dialog, item, s.VoltageIn, 1, disable);
    NameEntry(dialog, item, MuxAdc_Amplifier, AdcChannels_Setup, "Mux", disable);
  }
  DisableMissing(dialog, item, NumberAdcChannels_BrioBase, AdcChannels_Setup);
}

void UpdateDacMenu_Amplifier(DialogRecord* dialog, int32_t item, bool disable) {
  if (RegisterControlled() && State_ZentoTypes.HasSecondAmpl) {
    NameEntry(dialog, item, States_ZentoTypes[0].StimDac, DacChannels_Setup, "Stim-1", disable);
    NameEntry(dialog, item, States_ZentoTypes[1].StimDac, DacChannels_Setup, "Stim-2", disable);
  } else if (RegisterControlled())
    NameEntry(dialog, item, Settings_Setup.HoldOut, DacChannels_Setup, "Stim-out", disable);
  DisableMissing(dialog, item, NumberDacChannels_BrioBase, DacChannels_Setup);
}
