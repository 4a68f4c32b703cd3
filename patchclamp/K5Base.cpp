/*
 * Holds the Kova family's configuration as module globals with static defaults. InitModule_K5Base
 * sets every one of them back to the same values, so a changed default has to be changed in both
 * places. It then derives Title_K5Base and ends with InitBoardState_K5Base, which rebuilds the
 * active board's temporary values.
 */
#include "patchclamp/K5Base.h"

uint8_t AmplKind_K5Base = 5;
uint8_t ADBoard_K5Base = 3;
char BoardVersion_K5Base = 'T';
char KnownVersions_K5Base[128] = {};
char Title_K5Base[16] = {};
int32_t K5Boards_K5Base = 1;
int32_t FirstRackBoards_K5Base = 1;
int32_t SecondRackBoards_K5Base = 0;
bool IsSecondRack_K5Base = false;
bool AllowSecondRack_K5Base = false;
uint8_t MapActiveBoard_K5Base = 0;
bool SharedInterface_K5Base = false;
int32_t MaxSelectors_K5Base = 0;
bool IsKova5N_K5Base = false;
bool EmulateKova5N_K5Base = false;
bool EmulateZededi_K5Base = false;
bool ComputedCFast_K5Base = false;
char DeviceNumber_K5Base[16] = {};
char SerialNumber_K5Base[16] = {};
char SerialNumber1_K5Base[16] = {};
char SerialNumber2_K5Base[16] = {};
char SelectorNumber_K5Base[16] = {};
char SelectorVersion_K5Base = 0;
char ExtEEPROMVersion1_K5Base[16] = {};
char ExtEEPROMVersion2_K5Base[16] = {};
bool RemapRack1_K5Base = true;
bool RemapRack2_K5Base = false;
bool ZedediRack1_K5Base = false;
bool ZedediRack2_K5Base = false;
bool MuxAdcMappedToAD7_K5Base = false;
bool ScaleFromDisk_K5Base = false;
bool ForceCFastHigh_K5Base = false;
bool ForceVrefX2_K5Base = false;
uint8_t ActiveBoard_K5Base = 0;
uint16_t ClippingSet_K5Base = 0;
int32_t BoardLatchSwitched_K5Base = 0;
int32_t ClippingSkipCount_K5Base = 2;
double TimeoutCFast_K5Base = 8.0;
double TimeoutOffset_K5Base = 8.0;
double TimeoutGLeak_K5Base = 8.0;
double TimeoutRsComp_K5Base = 8.0;
double StrobeInterval_K5Base = 5e-6;
uint16_t HardwareVersion_K5Base = 0;
bool Initialized_K5Base = false;
bool DacShiftEnabled_K5Base = false;
int32_t MaxDigBitIn_K5Base = 15;
int32_t MaxDigBitOut_K5Base = 15;
bool TesterMode_K5Base = false;
bool TimedRangeSwitch_K5Base = true;
bool Rell5Active_K5Base = false;
bool MaskChipSelectBit_K5Base = false;
bool UseSelectProc_K5Base = true;

K5BoardState BoardState_K5Base = {};

// Maps the Kova 4 variant letter to the code GetName_K5Base turns into a name; a lowercase or any
// other letter gives 0, the plain Kova 4.
uint8_t Kova4Kind_K5Base(char letter)
{
  switch (letter) {
    case 'B': return 1;
    case 'C': return 2;
    case 'D': return 3;
    default: return 0;
  }
}

void GetName_K5Base(int32_t kind, StringRef text)
{
  // The default covers kinds outside 0..6, which pass through the switch unchanged.
  const char* name = "Kova5";
  switch (kind) {
    case 0: name = "Kova3"; break;
    case 1: {
      // Kind 1 is named by the board version letter: 'C' gives "Kova400", 'D' gives "Ovra4", and
      // 'B', 0 or any other letter gives "Kova4".
      const uint8_t kind4 = Kova4Kind_K5Base(BoardVersion_K5Base);
      name = kind4 == 2 ? "Kova400" : kind4 == 3 ? "Ovra4" : "Kova4";
      break;
    }
    case 2: name = "Kova5"; break;
    case 3: name = "Kova6"; break;
    case 4: name = "Kova6_Plus"; break;
    // Kind 5 with a board mapped (MapActiveBoard_K5Base non-zero) is named "Zento58/2"; with the
    // default kind 5 and mapping 0 the title becomes "Kova6_USB".
    case 5: name = MapActiveBoard_K5Base != 0 ? "Zento58/2" : "Kova6_USB"; break;
    case 6: name = "Pelo"; break;
    default: break;
  }
  Assign_Strings(text, ConstStringRef(name, 15));
}

bool IsKova5Letter_K5Base(char letter)
{
  // A zero letter, meaning no version letter is set, counts as a Kova 5 letter.
  return letter == 0 || (letter >= 'A' && letter <= 'D') || letter == 'P' || letter == 'Z';
}

bool IsUSBLetter_K5Base(char letter)
{
  return letter == 'H' || letter == 'N' || letter == 'R' || letter == 'T' || letter == 'Y';
}

void InitModule_K5Base()
{
  AmplKind_K5Base = 5;
  ADBoard_K5Base = 3;
  BoardVersion_K5Base = 'T';
  // One comma-separated string; 'V', 'W' and 'X' are not in the list.
  Assign_Strings(KnownVersions_K5Base,
                 "A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, Y, Z");
  K5Boards_K5Base = 1;
  FirstRackBoards_K5Base = 1;
  SecondRackBoards_K5Base = 0;
  IsSecondRack_K5Base = false;
  AllowSecondRack_K5Base = false;
  MapActiveBoard_K5Base = 0;
  SharedInterface_K5Base = false;
  MaxSelectors_K5Base = 0;
  IsKova5N_K5Base = false;
  EmulateKova5N_K5Base = false;
  EmulateZededi_K5Base = false;
  ComputedCFast_K5Base = false;
  Clear_Strings(DeviceNumber_K5Base);
  Clear_Strings(SerialNumber1_K5Base);
  Clear_Strings(SerialNumber2_K5Base);
  Clear_Strings(SelectorNumber_K5Base);
  SelectorVersion_K5Base = 0;
  Clear_Strings(ExtEEPROMVersion1_K5Base);
  Clear_Strings(ExtEEPROMVersion2_K5Base);
  RemapRack1_K5Base = true;
  RemapRack2_K5Base = false;
  ZedediRack1_K5Base = false;
  ZedediRack2_K5Base = false;
  MuxAdcMappedToAD7_K5Base = false;
  ScaleFromDisk_K5Base = false;
  ForceCFastHigh_K5Base = false;
  ForceVrefX2_K5Base = false;
  ActiveBoard_K5Base = 0;
  ClippingSet_K5Base = 0;
  BoardLatchSwitched_K5Base = 0;
  ClippingSkipCount_K5Base = 2;
  // The chained assignment gives all four automatic-run time-outs 8 seconds.
  TimeoutCFast_K5Base = TimeoutOffset_K5Base = TimeoutGLeak_K5Base = TimeoutRsComp_K5Base = 8.0;
  StrobeInterval_K5Base = 5e-6;
  HardwareVersion_K5Base = 0;
  Initialized_K5Base = false;
  DacShiftEnabled_K5Base = false;
  MaxDigBitIn_K5Base = 15;
  MaxDigBitOut_K5Base = 15;
  TesterMode_K5Base = false;
  TimedRangeSwitch_K5Base = true;
  Rell5Active_K5Base = false;
  MaskChipSelectBit_K5Base = false;
  UseSelectProc_K5Base = true;
  // Runs after AmplKind_K5Base, BoardVersion_K5Base and MapActiveBoard_K5Base are reset, since
  // GetName_K5Base reads all three.
  GetName_K5Base(AmplKind_K5Base, Title_K5Base);
  InitBoardState_K5Base();
}

void InitBoardState_K5Base()
{
  // SerialNumber_K5Base is cleared here rather than in InitModule_K5Base, so resetting the board
  // state alone also forgets the serial number.
  Clear_Strings(SerialNumber_K5Base);
  K5BoardState& b = BoardState_K5Base;
  // Zeroing the whole struct first leaves every field not set below at 0 or false; only the listed
  // fields have other defaults.
  b = {};
  b.SavedF2Frequency = 30000.0;
  b.ImonAdcAtSetup = 6;
  b.BoardImonAdc = 6;
  b.BoardVmonAdc = -2;
  b.VCFilter1 = 2;
  b.SavedMux = 5;
  b.SavedFilter1 = 2;
  b.SavedGain = 1;
}
