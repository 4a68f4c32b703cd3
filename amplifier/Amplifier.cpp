#include "amplifier/Amplifier.h"
#include "amplifier/Kova5n.h"
#include "amplifier/PotAuto.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z7Init.h"
#include "dialogs/DialogUt.h"

#include <cstring>

#include "storage/Setup.h"
#include "storage/SetupFile.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/TextFile.h"


namespace {

void ProcessByteField(ConstStringRef key, uint8_t& value) {
  int8_t b = int8_t(value);
  ProcessByte_TextFile(key, b);
  value = uint8_t(b);
}

}  // namespace

void SetInitSettings_Amplifier() {
  PotSettings& p = PotState_PotBase;
  char serialNumber[sizeof p.SerialNumber];
  std::memcpy(serialNumber, p.SerialNumber, sizeof serialNumber);
  p = PotSettings{};
  std::memcpy(p.SerialNumber, serialNumber, sizeof serialNumber);
  Assign_Strings(p.Version, SettingsVersion_Amplifier);
  p.UpdateDelay = 0.25;
  p.AutoRangeMin = 0.0;
  p.AutoRangeMax = 0.0;
  p.AutoRangeRMS = 0.01;
  p.CellActivateDelay = 2.0;
  p.OffsetTimeout = 5.0;
  p.ElectrodeArea = 1.0;
  p.ElectrodeArea2 = 1.0;
  p.PH = 7.0;
  p.EZero = 0.0;
  p.UserRefElectrodePot = 0.0;
  p.RelativeMode = true;
  p.EZeroMode = 0;
  p.RefElectrode = 0;
  p.ECorrection = 0;
  p.ECorrectionFromData = true;
  p.AddEzeroToComment = false;
  p.AutoRange = false;
  p.AutoFilterZento58 = false;
  p.ElectrodeMode = 0;
}

bool ProcessSettings_Amplifier(bool /*toDisk*/) {
  // The direction is the text file layer's pass, set up by the configuration file.
  PotSettings& p = PotState_PotBase;
  ProcessString_TextFile("Pot_Version", p.Version);
  ProcessLongReal_TextFile("Pot_UpdateDelay", p.UpdateDelay);
  ProcessLongReal_TextFile("Pot_AutoRangeMin", p.AutoRangeMin);
  ProcessLongReal_TextFile("Pot_AutoRangeMax", p.AutoRangeMax);
  ProcessLongReal_TextFile("Pot_AutoRangeRMS", p.AutoRangeRMS);
  ProcessLongReal_TextFile("Pot_CellActivateDelay", p.CellActivateDelay);
  ProcessLongReal_TextFile("Pot_OffsetTimeout", p.OffsetTimeout);
  ProcessByteField("Pot_ElectrodeMode", p.ElectrodeMode);
  ProcessLongReal_TextFile("Pot_ElectrodeArea", p.ElectrodeArea);
  ProcessLongReal_TextFile("Pot_ElectrodeArea2", p.ElectrodeArea2);
  ProcessLongReal_TextFile("Pot_pH", p.PH);
  ProcessLongReal_TextFile("Pot_Ezero", p.EZero);
  ProcessBool_TextFile("Pot_RelativeMode", p.RelativeMode);
  ProcessByteField("Pot_EzeroMode", p.EZeroMode);
  ProcessOrdOfChar_TextFile("Pot_RefElectrode", p.RefElectrode);
  ProcessLongReal_TextFile("Pot_UserRefElectrodePot", p.UserRefElectrodePot);
  ProcessString_TextFile("Pot_UserRefElectrodeName", p.UserRefElectrodeName);
  ProcessByteField("Pot_ECorrection", p.ECorrection);
  ProcessBool_TextFile("Pot_ECorrectionFromData", p.ECorrectionFromData);
  ProcessBool_TextFile("Pot_AddEzeroToComment", p.AddEzeroToComment);
  ProcessBool_TextFile("Pot_AutoRange", p.AutoRange);
  ProcessBool_TextFile("Pot_AutoFilterZento58", p.AutoFilterZento58);
  ProcessBool_TextFile("Pot_StimRange", Settings_Setup.Pot_StimRange);
  ProcessBool_TextFile("Pot_ScaleFromDisk", ScaleFromDisk_Z7Init);
  ProcessString_TextFile("Pot_DeviceNumber", p.DeviceNumber);
  ProcessString_TextFile("Pot_SerialNumber", p.SerialNumber);
  ProcessString_TextFile("Pot_SerialPortName", p.SerialPortName);
  return ErrorNumber_TextFile == 0;
}

// The names the configuration file has always used for the models this
// program drives and for the interfaces.
void ToAmplifierName_Amplifier(int32_t type, char version, StringRef name) {
  AmplifierName_SetupFile(type, version, name);
}

void ToInterfaceName_Amplifier(int32_t board, StringRef name) { InterfaceName_SetupFile(board, name); }

void InitModules_Amplifier() {
  SetInitSettings_Amplifier();
  DialogPtr_Amplifier = &Dialog_PotBase;
  EnableBrio_Amplifier = true;
  Hook_ProcessSettings_Amplifier = ProcessSettings_Amplifier;
  Hook_ToAmplifierName_Amplifier = ToAmplifierName_Amplifier;
  Hook_ToInterfaceName_Amplifier = ToInterfaceName_Amplifier;
  Hook_SetInitSettings_Amplifier = SetInitSettings_Amplifier;
  Hook_UpdateAdcMenu_Amplifier = UpdateAdcMenu_Amplifier;
  Hook_UpdateDacMenu_Amplifier = UpdateDacMenu_Amplifier;
  InitModule_PotAuto();
  // The acquisition's holding and stimulus outputs go through this module.
  Hook_SetVHold_Amplifier = SetVHold_Amplifier;
  Hook_DoSetVHold_Amplifier = [](int32_t dac, int32_t mode, double value, double& eInitial, double& iInitial) {
    double applied = 0.0;
    DoSetVHold_Amplifier(dac, mode, value, 0.0, applied, &eInitial, &iInitial);
  };
  Hook_OutputVoltage_Amplifier = [](int32_t dac, double value) { OutputVoltage_Amplifier(dac, value); };
  Hook_DataFactor_Kova5n = [](const AmplTrace_Kova5n& trace, double& factor, double& offset) {
    AmplTrace_Kova5n t = trace;
    GetDataFactor_Amplifier(t, true, nullptr);
    factor = t.DataFactor;
    offset = t.DataOffset;
  };
  // The automatics read the monitor's last volts scaled as the parameters are.
  Hook_ScaledAdcInput_Amplifier = [](int32_t adc) {
    return adc >= 0 && adc < AdcChannels_StimBase ? ScaledAdcInput_Amplifier(adc, State_StimBase.AdcValues[adc]) : 0.0;
  };
}
