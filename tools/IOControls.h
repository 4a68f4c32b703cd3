#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

// The "I/O Control" window: the interface's digital input and output lines,
// DA channels and AD readings, the 32 free values, a serial send line, the
// solution numbers of the sweeps and the amplifier parameters, shown and set
// by hand. Its entry points change these outputs for the rest of the program
// (protocol events, the acquisition engine, the amplifier interface) whether
// the window is shown or hidden.

extern DialogRecord Dialog_IOControls;
// The digital output bits the window and the protocol events own (bits
// 0..highest output bit, at most 15).
extern uint16_t LowMask;
// Digital input bits: highest input bit + 1.
extern int32_t MaxInDigits;
// Whether the "Single Bit" check box may be used.
extern bool SingleBitEnabled;
// What entry 31 of the internal and external solution lists stands for.
extern int32_t LastIntSolEntry;
extern int32_t LastExtSolEntry;
// The window height computed at the last build.
extern int32_t DialogHeight;

// Item numbers.
constexpr int32_t SerialItem_IOControls = 1;
constexpr int32_t SerialConfigItem_IOControls = 2;
constexpr int32_t SerialSendItem_IOControls = 3;
constexpr int32_t SerialHItem_IOControls = 4;
constexpr int32_t DigClearItem_IOControls = 5;
constexpr int32_t DigBitsOutItem_IOControls = 6;
constexpr int32_t DigWordOutItem_IOControls = 7;
constexpr int32_t DigInItem_IOControls = 8;
constexpr int32_t DigModeItem_IOControls = 9;
constexpr int32_t DigLabelItem_IOControls = 10;
constexpr int32_t DigOutHItem_IOControls = 11;
constexpr int32_t DigInHItem_IOControls = 12;
constexpr int32_t FirstDacItem_IOControls = 13;   // .. 20
constexpr int32_t DacsHItem_IOControls = 21;
constexpr int32_t FirstAdItem_IOControls = 22;    // .. 37
constexpr int32_t AdHItem_IOControls = 38;
constexpr int32_t FirstValueItem_IOControls = 39;   // .. 70
constexpr int32_t FirstValueHItem_IOControls = 71;  // .. 102
constexpr int32_t ValuesHItem_IOControls = 104;
constexpr int32_t SolAmplItem_IOControls = 105;
constexpr int32_t IntSolListItem_IOControls = 106;
constexpr int32_t ExtSolListItem_IOControls = 107;
constexpr int32_t IntSolItem_IOControls = 108;
constexpr int32_t IntSolHItem_IOControls = 109;
constexpr int32_t ExtSolItem_IOControls = 110;
constexpr int32_t ExtSolHItem_IOControls = 111;
constexpr int32_t IGainItem_IOControls = 112;        // label 113
constexpr int32_t FirstAdcTheoItem_IOControls = 114;  // 114 + 2k, label 115 + 2k
constexpr int32_t UserParam1Item_IOControls = 146;
constexpr int32_t UserParam2Item_IOControls = 148;
constexpr int32_t BandwidthItem_IOControls = 150;
constexpr int32_t LockInExtPhaseItem_IOControls = 152;
constexpr int32_t TemperatureItem_IOControls = 154;
constexpr int32_t CSlowItem_IOControls = 156;
constexpr int32_t RSeriesItem_IOControls = 158;
constexpr int32_t RsValueItem_IOControls = 160;
constexpr int32_t GLeakItem_IOControls = 162;
constexpr int32_t CellPotentialItem_IOControls = 164;
constexpr int32_t PipettePressureItem_IOControls = 166;
constexpr int32_t PipetteResistanceItem_IOControls = 168;
constexpr int32_t SealResistanceItem_IOControls = 170;
constexpr int32_t RMSNoiseItem_IOControls = 172;
constexpr int32_t WindowSwitchItem_IOControls = 174;
constexpr int32_t LastItem_IOControls = 174;

// ---- Entry points of the other subsystems ----

// The owned output bits := the word's bits, without notebook echo.
void SetDigs_IOControls(uint16_t word);
// Sets or clears one bit of the current output word; a bit above the highest
// output bit (or below 0) does nothing.
void SetDig_IOControls(int32_t bit, bool on);
// Records the word as the interface's output state without writing it, and
// shows it.
void UpdateDigitals_IOControls(uint16_t word);
// Writes the recorded output word (all 16 bits) to the interface again.
void ResetDigs_IOControls();
// Refused during a sweep; else outputs the voltage and shows it.
void SetDac_IOControls(int32_t channel, double volts);
// Shows a DAC value the amplifier interface has written.
void UpdateDac_IOControls(int32_t channel, double volts);
// All 8 DA channels' present values := 0.
void ResetDacs_IOControls();
void UpdateAdc_IOControls(int32_t channel);
void UpdateGain_IOControls();
void UpdateUsers_IOControls();
// Redraws value n + 1 (n below 32).
void UpdateValue_IOControls(int32_t n);
void UpdateElectrodeArea_IOControls();
// Redraws the solution numbers and brings the lists to them.
void UpdateSolutions_IOControls(bool alert);
void UpdateSolutionMenus_IOControls();
// The periodic refresh: redraws what changed.
void Refresh_IOControls();
// One parameter monitor pass (forceNow: at once).
void UpdateAll_IOControls(double time, bool readAdcs, bool flag2, bool flag3, bool forceNow);
// The next refresh redraws everything.
void ClearOld_IOControls();
void SetDigMode_IOControls(bool on);
// Draws an electrode-area number item of the current dialog.
void FrameElectrodeArea_IOControls(int32_t item);

// Solution lists of 31 entries (also the solution changer's). The result of
// UpdateSolutionMenu is what entry 31 stands for.
int32_t UpdateSolutionMenu_IOControls(DialogRecord* dialog, int32_t listItem, int32_t solutionNumber);
void SolutionIndexToList_IOControls(DialogRecord* dialog, int32_t listItem, int32_t& numberVariable,
                                    int32_t& lastEntry, bool setUndefined, bool alert);
void SolutionListToIndex_IOControls(DialogRecord* dialog, int32_t listItem, int32_t numberItem,
                                    int32_t& numberVariable, int32_t& lastEntry);

// ---- Life cycle ----

void InitModule_IOControls();
// Builds the window; TRUE when it exists afterwards.
bool Initialize_IOControls();
// Rebuilds the window after a configuration change.
void Recreate_IOControls();
// After the serial configuration: redraws or rebuilds the serial section.
void RecreateSerial_IOControls();
void Shutdown_IOControls();
