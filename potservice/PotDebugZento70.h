#pragma once
#include <cstdint>

// The Zento 70 engineering panel in the potentiostat window (items 146 to
// 241): every trim DAC of the scale record as a field that sends its value
// at once, the board's switches and multiplexers as lists, register access
// by chip name, the automatic offset, gain and common-mode adjustments, the
// tests, and the EEPROM, scale and state buttons. Calibration scripts drive
// the same items by name; while one runs, Calibrating is set and the
// adjustments keep quiet and record their failures in CalibError.

// Item numbers in the potentiostat window.
constexpr int32_t WriteStateItem_PotDebugZento70 = 146;
constexpr int32_t SetDefaultsItem_PotDebugZento70 = 147;
constexpr int32_t RemoteItem_PotDebugZento70 = 148;
constexpr int32_t CopyScaleItem_PotDebugZento70 = 149;
constexpr int32_t LoadScaleItem_PotDebugZento70 = 150;
constexpr int32_t SaveScaleItem_PotDebugZento70 = 151;
constexpr int32_t LoadStateItem_PotDebugZento70 = 152;
constexpr int32_t SaveStateItem_PotDebugZento70 = 153;
constexpr int32_t AutoOffsetInvertItem_PotDebugZento70 = 154;
constexpr int32_t AutoOffsetParamItem_PotDebugZento70 = 155;
constexpr int32_t AutoOffsetAdcItem_PotDebugZento70 = 156;
constexpr int32_t AutoOffsetItem_PotDebugZento70 = 157;
constexpr int32_t AutoGainParamItem_PotDebugZento70 = 158;
constexpr int32_t AutoGainAdcItem_PotDebugZento70 = 159;
constexpr int32_t AutoGainItem_PotDebugZento70 = 160;
constexpr int32_t AutoCMRParamItem_PotDebugZento70 = 161;
constexpr int32_t AutoCMRDac1Item_PotDebugZento70 = 162;
constexpr int32_t AutoCMRDac2Item_PotDebugZento70 = 163;
constexpr int32_t AutoCMRAdcItem_PotDebugZento70 = 164;
constexpr int32_t AutoCMRItem_PotDebugZento70 = 165;
constexpr int32_t TwoStimDacsItem_PotDebugZento70 = 167;
constexpr int32_t TestIntegrItem_PotDebugZento70 = 168;
constexpr int32_t F2InputItem_PotDebugZento70 = 169;
constexpr int32_t RingMuxPathItem_PotDebugZento70 = 170;
constexpr int32_t RMuxChannelItem_PotDebugZento70 = 171;
constexpr int32_t MuxChannelItem_PotDebugZento70 = 172;
constexpr int32_t CurrBandwItem_PotDebugZento70 = 173;
constexpr int32_t DebugItem_PotDebugZento70 = 174;
constexpr int32_t F2kSection1Item_PotDebugZento70 = 175;
constexpr int32_t F2kSection2Item_PotDebugZento70 = 176;
constexpr int32_t F2kSecHItem_PotDebugZento70 = 177;
constexpr int32_t CMR1DacItem_PotDebugZento70 = 178;
constexpr int32_t CMR2DacItem_PotDebugZento70 = 180;
constexpr int32_t CMR3DacItem_PotDebugZento70 = 182;
constexpr int32_t CurrAmpGainDacItem_PotDebugZento70 = 184;
constexpr int32_t CoAmpOffsetItem_PotDebugZento70 = 186;
constexpr int32_t DiffAmpOffsetItem_PotDebugZento70 = 188;
constexpr int32_t CurrAmpOffsetItem_PotDebugZento70 = 190;
constexpr int32_t UweUreOffsetItem_PotDebugZento70 = 192;
constexpr int32_t RefElectrodeOffsetItem_PotDebugZento70 = 194;
constexpr int32_t VpOffsetItem_PotDebugZento70 = 196;
constexpr int32_t TFastSeriesItem_PotDebugZento70 = 198;
constexpr int32_t TFastFeedbackItem_PotDebugZento70 = 200;
constexpr int32_t TSlowSeriesItem_PotDebugZento70 = 202;
constexpr int32_t TSlowFeedbackItem_PotDebugZento70 = 204;
constexpr int32_t TRangeSwitchesItem_PotDebugZento70 = 206;
constexpr int32_t StimFilterDacItem_PotDebugZento70 = 208;
constexpr int32_t IRCompensationOffsetItem_PotDebugZento70 = 210;
constexpr int32_t ProbeOffsetItem_PotDebugZento70 = 212;
constexpr int32_t HFCompDacItem_PotDebugZento70 = 214;
constexpr int32_t HFGainTrimItem_PotDebugZento70 = 216;
constexpr int32_t CurrF2OffsetItem_PotDebugZento70 = 218;
constexpr int32_t StimInOffsetItem_PotDebugZento70 = 220;
constexpr int32_t OCPPreampOffsetItem_PotDebugZento70 = 222;
constexpr int32_t OCPWEOffsetItem_PotDebugZento70 = 224;
constexpr int32_t DelayItem_PotDebugZento70 = 226;
constexpr int32_t ICNameItem_PotDebugZento70 = 228;
constexpr int32_t AddressItem_PotDebugZento70 = 229;
constexpr int32_t SwitchItem_PotDebugZento70 = 231;
constexpr int32_t ExtPreAmpItem_PotDebugZento70 = 233;
constexpr int32_t GetExtPreAmpItem_PotDebugZento70 = 234;
constexpr int32_t HVTestItem_PotDebugZento70 = 235;
constexpr int32_t NoiseTestItem_PotDebugZento70 = 236;
constexpr int32_t NotebookClearItem_PotDebugZento70 = 237;
constexpr int32_t NotebookWriteItem_PotDebugZento70 = 238;
constexpr int32_t ReadEEPROMItem_PotDebugZento70 = 239;
constexpr int32_t WriteEEPROMItem_PotDebugZento70 = 240;
constexpr int32_t CellDelayItem_PotDebugZento70 = 241;
constexpr int32_t FirstItem_PotDebugZento70 = 146;
constexpr int32_t LastItem_PotDebugZento70 = 241;
// Every engineering item of the window, of both families.
constexpr int32_t LastEngineeringItem_PotDebugZento70 = 265;

extern char TextWriteBuffer_PotDebugZento70[257];
extern char EEPROMStr_PotDebugZento70[257];
extern int32_t AutoOffsetAdc_PotDebugZento70;
extern int32_t AutoGainAdc_PotDebugZento70;
extern int32_t AutoCMRAdc_PotDebugZento70;
extern int32_t AutoCMRDac1_PotDebugZento70;
extern int32_t AutoCMRDac2_PotDebugZento70;
// TRUE while a calibration script runs.
extern bool Calibrating_PotDebugZento70;
// Set by every failed automatic adjustment; cleared before each script run.
extern bool CalibError_PotDebugZento70;

// The window's steps (reached through PotDebug).
void FillItemFields_PotDebugZento70();
void FillDragFields_PotDebugZento70();
void CreateMenuLists_PotDebugZento70();
void FillProcs_PotDebugZento70();
void SetHighColors_PotDebugZento70();
void Update_PotDebugZento70();
void PeriodicTask_PotDebugZento70();
void Shutdown_PotDebugZento70();
void InitModule_PotDebugZento70();

// Nulls the Vp offset of the present head-stage range (the core's auto zero).
void AutoZero_PotDebugZento70();
// The amplifier menu's calibration: shows every engineering item for the
// run, runs the script frame, then shows them exactly in engineering mode.
void CalibrateZento70_PotDebugZento70();
