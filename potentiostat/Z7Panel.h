#pragma once
#include <cstdint>

#include "potentiostat/ZentoTypes.h"
#include "runtime/Strings.h"

// The software front panel of the Zento 70 family: every setting a user, a
// protocol or the automatic functions make on the potentiostat. Each turns a
// logical value into switch and DAC settings through the amplifier setters,
// takes its calibration from the active scale and keeps the active state (and
// the per-amplifier copies) in step with the hardware. Also the model name and
// capabilities of the version letter, the senses read through the
// multiplexer, and the default state.

// "A, B, C, D, E, F, G, H, I, J, K, L, M, N".
extern char KnownVersions_Z7Panel[80];
// The hardware has been initialised.
extern bool Initialized_Z7Panel;

// ---- Versions and tables ----
// "Zento71", "Zento79", "Zento74" or "Zento70" by the letter, with "_USB" for
// the letters I to N or when the active state's board is the USB interface.
void VersionToName_Z7Panel(char letter, StringRef name);
// FALSE for ',' and ' '; else the letter occurs in KnownVersions_Z7Panel.
bool KnownVersion_Z7Panel(char letter);
// A letter the board type cannot have becomes its default ('I' or 'F').
void ADBoardToVersion_Z7Panel(uint8_t boardType, char& letter);
// The capability bits and whether a ring amplifier is present, by the letter.
uint16_t Capabilities_Z7Panel(char letter);
bool HasSecondAmpl_Z7Panel(char letter);
// Capabilities, second amplifier, channels, test DAC, current gain and ports
// of a state from its letter; nothing unless its AmplKind is 1 to 4.
void VersionToStateFields_Z7Panel(ZentoState& state);
// Current-range tables: text, monitor gain (V/A), largest galvanostatic current (A).
void DecodeCurrentGain_Z7Panel(int32_t range, StringRef text);
double RealCurrentGain_Z7Panel(int32_t range);
double MaxCurrent_Z7Panel(int32_t range);
// 0 10 Hz, 1 100 Hz, 2 1 kHz, any other 1 MHz (100 kHz with the pre-amplifier in use).
double VoltageFilterToBandidth_Z7Panel(int32_t filter, bool extPreAmp);
double StimFilterToBandwidth_Z7Panel(int32_t filter);
// 1.0, 0.5 or 0.2 by the active VoltageRange.
double GetVoltageStimFactor_Z7Panel();
// Galvanostatic: the range's largest current; potentiostatic: 10.24 V x the stimulus factor.
double MaxOutput_Z7Panel();

// ---- Version and serial number ----
void AssignVersion_Z7Panel(char letter);
// The identification string from "Zento70Version.On" or the EEPROM; TRUE
// only for an accepted string.
bool ReadSerialString_Z7Panel();

// ---- Settings of the active amplifier ----
void SetActiveAmpl_Z7Panel(int32_t index);
void SetCurrentRange_Z7Panel(int32_t range);
void SetExternalPreAmplifier_Z7Panel(bool on);
void SetIRCompensation_Z7Panel(bool on, double ohm);
void SetVoltageFilter_Z7Panel(int32_t filter);
void SetStimFilter_Z7Panel(int32_t filter);
void SetControlBandwidth_Z7Panel(int32_t index);
void SetCurrFilter_Z7Panel(double bandwidth, int32_t response);
double MinCurrentBandwidth_Z7Panel();
void WaitCurrFilterSettling_Z7Panel(double bandwidth1, double bandwidth2);
void SetAmplMode_Z7Panel(int32_t mode);
void SetVoltageRange_Z7Panel(int32_t range);
// FALSE when the manual standby switch overrode the mode.
bool SetCellMode_Z7Panel(int32_t mode);
bool SetCellModes_Z7Panel(int32_t mode);
void SetElectrodeMode_Z7Panel(int32_t mode);
void SetExternalInput_Z7Panel(int32_t input);
void SetTestDacToStimInput_Z7Panel(bool on);
void SetRemote_Z7Panel(bool on);
void SetCurrF1Bandwidth_Z7Panel(int32_t bandwidth);
void SetF2Input_Z7Panel(int32_t input);
void SetTestIntegrator_Z7Panel(bool on);
void SetVoltageNotchFilter_Z7Panel(bool on);
void SetCurrentNotchFilter_Z7Panel(bool on);
void SetDiskMuxChannel_Z7Panel(int32_t channel);
void SetRingMuxChannel_Z7Panel(int32_t channel);
void SetRingMuxPathOn_Z7Panel(bool on);

// ---- Senses through the multiplexer ----
bool MuxChannelIsHigh_Z7Panel(int32_t channel, double low, double high, double& volts);
bool RingMuxChannelIsHigh_Z7Panel(int32_t channel, double low, double high, double& volts);
bool GetManualStandby_Z7Panel();
bool GetExternalPreAmplifierPresent_Z7Panel();
// The booster kind the disk amplifier senses (0 none, 1 20 A, 2 50 A), with
// the "ZentoBooster.On" override.
uint8_t GetBoosterPresent_Z7Panel();
// Decodes the amplifier's status word into both copies' Overload.
bool Overload_Z7Panel(uint16_t status);

// ---- States ----
void GetDefaultState_Z7Panel();
void LoadTheState_Z7Panel();
void InitState_Z7Panel();
void Shutdown_Z7Panel();
void InitModule_Z7Panel();
