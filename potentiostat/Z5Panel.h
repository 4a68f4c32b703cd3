#pragma once
#include <cstdint>

#include "potentiostat/ZentoTypes.h"
#include "runtime/Strings.h"

// The software front panel of the Zento 50 family (Zento 51, 52, 58): the
// amplifier settings kept in the potentiostat states, every change turned
// into register writes on the right board, the two amplifiers kept apart,
// the scalings and calibrated DAC values from the scale record, and the
// model's capabilities.

extern char KnownVersions_Z5Panel[81];
extern bool Initialized_Z5Panel;

// The service measurement module's start, installed by it (potservice).
extern void (*Hook_InitModule_Z5Measure)();

// ---- conversion tables ----
double RealFeedback_Z5Panel(int32_t feedback);
double CurrOutAmplGainToFactor_Z5Panel(int32_t gain);
double VoltOutAmplGainToFactor_Z5Panel(int32_t gain);
double StimInScaleToFactor_Z5Panel(int32_t scale);
double ModelCellToOhm_Z5Panel(int32_t cell);
double FilterToBandwidth_Z5Panel(int32_t index);
// A range outside 0..11 becomes 1.
void CurrentRangeToFactors_Z5Panel(int32_t& range, uint8_t& feedback, uint8_t& gain);
double RealCurrentGain_Z5Panel(int32_t range);

// ---- capabilities ----
int32_t MinCurrentRange_Z5Panel(char letter);
int32_t MaxCurrentRange_Z5Panel(char letter);
bool Has90V_Z5Panel();
double MaxOutput_Z5Panel();
bool Kova6_is_Present_Z5Panel();
bool Kova6_is_Active_Z5Panel();
bool Kova6_is_Active_State_Z5Panel(const ZentoState& state);

// ---- versions ----
bool KnownVersion_Z5Panel(char letter);
void VersionToName_Z5Panel(char letter, StringRef name);
void VersionToStateFields_Z5Panel(ZentoState& state);
void AssignVersion_Z5Panel(char letter);
// The version text from the marker file "Zento50Version.On" or the EEPROM.
bool ReadSerialString_Z5Panel();

// ---- boards and amplifiers ----
uint8_t AmplifierToBoard_Z5Panel(int32_t index);
void SetActiveBoard_Z5Panel(uint8_t board);
void SetActiveAmpl_Z5Panel(int32_t index);
ZentoState* GetDiskStatePtr_Z5Panel();
ZentoState* GetRingStatePtr_Z5Panel();

// ---- cell and mode ----
// FALSE when the manual standby switch forced standby.
bool SetCellMode_Z5Panel(uint8_t mode);
bool SetCellModes_Z5Panel(uint8_t mode);
void SetAmplMode_Z5Panel(uint8_t mode);
// Overload bits 8 (disk) and 9 (ring), manual standby bit 10.
void GetStatus_Z5Panel(uint16_t word);

// ---- settings ----
void SetCurrentRange_Z5Panel(int32_t range);
void SetControlBandwidth_Z5Panel(uint8_t index);
void SetStimulusFilter_Z5Panel(uint8_t index);
void SetCurrentFilter_Z5Panel(uint8_t index);
void SetVoltageFilter_Z5Panel(uint8_t index);
void SetElectrodeMode_Z5Panel(uint8_t mode);
void SetCurrentOutputAmplifierGain_Z5Panel(uint8_t gain);
void SetVoltageOutputAmplifierGain_Z5Panel(uint8_t gain);
void SetStimInScale_Z5Panel(uint8_t scale);
void SetMuxChannel_Z5Panel(uint8_t channel);
void SetModelCell_Z5Panel(uint8_t cell);
void SetRefToGround_Z5Panel(bool on);
void SetMuxX100_Z5Panel(bool on);
void SetStimToCE_Z5Panel(bool on);
void SetRefToWE_Z5Panel(bool on);
void SetMuxOutPath_Z5Panel(uint8_t path);
void SetTestDacPath_Z5Panel(uint8_t path);
void SetRemote_Z5Panel(bool on);
void SetCurrentBooster_Z5Panel(bool on);
void SetVoltageSubtractOn_Z5Panel(bool on);
void SetCurrentSubtractOn_Z5Panel(bool on);
void UpdateSoftwareCorrections_Z5Panel();

// ---- scalings and calibrated DAC values (amplifier i: 0 disk, 1 ring) ----
void GetVoltageStimScale_Z5Panel(int32_t i, double& factor, double& offset);
void GetCurrentStimScale_Z5Panel(int32_t i, double& factor, double& offset);
void GetVoltageReadScale_Z5Panel(int32_t i, double& factor, double& offset);
void GetCurrentReadScale_Z5Panel(int32_t i, double& factor, double& offset);
double GetEdcCorrection_Z5Panel(int32_t i);
double GetIdcCorrection_Z5Panel(int32_t i);
void UpdateInitDac_Z5Panel();
void UpdateInitDacOfOtherAmplifier_Z5Panel();
void UpdateStimDac_Z5Panel();
void UpdateStimDacOfOtherAmplifier_Z5Panel();
void UpdateSubtractionDac_Z5Panel();
void SetSubtractionValue_Z5Panel(double value);
void SetSubtractionActive_Z5Panel(bool on);
void SetIRCompensation_Z5Panel(bool on, double ohm);
void SetClampGain_Z5Panel(double gain);

// ---- default, loading and lifecycle ----
void GetDefaultState_Z5Panel();
void LoadTheState_Z5Panel();
void InitState_Z5Panel();
void Shutdown_Z5Panel();
void InitAllModules_Z5Panel();
