#pragma once
#include <cstdint>

#include "patchclamp/K5Types.h"
#include "runtime/Strings.h"

// The family configuration of the Kova amplifier engine: amplifier and
// interface kind, board version letter, rack and board counts, serial
// numbers, time-outs and switches, the active board's temporary values, and
// the amplifier names.

extern uint8_t AmplKind_K5Base;
extern uint8_t ADBoard_K5Base;
extern char BoardVersion_K5Base;
extern char KnownVersions_K5Base[128];
extern char Title_K5Base[16];
extern int32_t K5Boards_K5Base;
extern int32_t FirstRackBoards_K5Base;
extern int32_t SecondRackBoards_K5Base;
extern bool IsSecondRack_K5Base;
extern bool AllowSecondRack_K5Base;
extern uint8_t MapActiveBoard_K5Base;
// The engine drives a board on an interface another instrument opened (the
// Zento 58's Kova 6 board on the potentiostat's): it takes that interface's
// kind and neither shuts it down nor opens it again.
extern bool SharedInterface_K5Base;
extern int32_t MaxSelectors_K5Base;
extern bool IsKova5N_K5Base;
extern bool EmulateKova5N_K5Base;
extern bool EmulateZededi_K5Base;
extern bool ComputedCFast_K5Base;
// The configured Tavi 4+4 device serial number.
extern char DeviceNumber_K5Base[16];
extern char SerialNumber_K5Base[16];
extern char SerialNumber1_K5Base[16];
extern char SerialNumber2_K5Base[16];
extern char SelectorNumber_K5Base[16];
extern char SelectorVersion_K5Base;
extern char ExtEEPROMVersion1_K5Base[16];
extern char ExtEEPROMVersion2_K5Base[16];
extern bool RemapRack1_K5Base;
extern bool RemapRack2_K5Base;
extern bool ZedediRack1_K5Base;
extern bool ZedediRack2_K5Base;
extern bool MuxAdcMappedToAD7_K5Base;
extern bool ScaleFromDisk_K5Base;
extern bool ForceCFastHigh_K5Base;
extern bool ForceVrefX2_K5Base;
extern uint8_t ActiveBoard_K5Base;
extern uint16_t ClippingSet_K5Base;
extern int32_t BoardLatchSwitched_K5Base;
extern int32_t ClippingSkipCount_K5Base;
extern double TimeoutCFast_K5Base;
extern double TimeoutOffset_K5Base;
extern double TimeoutGLeak_K5Base;
extern double TimeoutRsComp_K5Base;
extern double StrobeInterval_K5Base;
extern uint16_t HardwareVersion_K5Base;
extern bool Initialized_K5Base;
extern bool DacShiftEnabled_K5Base;
extern int32_t MaxDigBitIn_K5Base;
extern int32_t MaxDigBitOut_K5Base;
extern bool TesterMode_K5Base;
extern bool TimedRangeSwitch_K5Base;
extern bool Rell5Active_K5Base;
extern bool MaskChipSelectBit_K5Base;
extern bool UseSelectProc_K5Base;

// The active board's temporary values.
extern K5BoardState BoardState_K5Base;

// 1 for 'B', 2 for 'C', 3 for 'D', else 0.
uint8_t Kova4Kind_K5Base(char letter);
void GetName_K5Base(int32_t kind, StringRef text);
// Board version letters: the Kova 5 letters (0, 'A'..'D', 'P', 'Z'); the USB
// letters 'H', 'N', 'R', 'T', 'Y', whose monitor multiplexer and test DAC
// have channels of their own.
bool IsKova5Letter_K5Base(char letter);
bool IsUSBLetter_K5Base(char letter);
void InitModule_K5Base();
void InitBoardState_K5Base();
