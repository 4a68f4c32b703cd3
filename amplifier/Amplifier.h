#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The program-wide amplifier interface, as far as the configuration needs it
// now: the potentiostat settings that the configuration file keeps under keys
// beginning with "Pot_", their defaults, and the names of the amplifier types
// and AD/DA interfaces that the file stores instead of their codes.

// The potentiostat settings, in the order of their keys' record.
struct PotSettings {
  char Version[8];
  double UpdateDelay;            // s
  double AutoRangeMin;           // fraction of full scale; 0 stands for 0.08
  double AutoRangeMax;           // fraction of full scale; 0 stands for 0.92
  double AutoRangeRMS;
  double CellActivateDelay;      // s
  double OffsetTimeout;          // s
  double ElectrodeArea;          // cm2
  double ElectrodeArea2;         // cm2
  double PH;
  double EZero;                  // V
  double UserRefElectrodePot;    // V
  char UserRefElectrodeName[40];
  bool RelativeMode;
  uint8_t EZeroMode;
  char RefElectrode;
  uint8_t ECorrection;           // 0 none, 1 add E-zero, 2 subtract OCP
  bool ECorrectionFromData;
  bool AddEzeroToComment;
  bool AutoRange;
  bool AutoFilterZento58;
  uint8_t ElectrodeMode;
  char SerialNumber[8];          // read from the amplifier; the defaults keep it
  char DeviceNumber[16];
  char SerialPortName[32];
};

// The settings version; a record of another version is replaced by the defaults.
constexpr char SettingsVersion_Amplifier[] = "v2x74";

// The settings of the potentiostat in use.
extern PotSettings PotState_Amplifier;
// "Pot_ScaleFromDisk": the Zento 70 driver takes its scale from the scale file
// even when the amplifier has a large EEPROM. Kept here until that driver owns it.
extern bool ScaleFromDisk_Amplifier;

// Every setting to its default; the serial number keeps its value.
void SetInitSettings_Amplifier();
// Reads (toDisk FALSE) or writes the 27 "Pot_" keys of the configuration file's
// pass, among them "Pot_StimRange" for the configuration's stimulus ranging;
// the Zento 58 board has no settings of its own to follow them. FALSE when the
// text file layer holds an error.
bool ProcessSettings_Amplifier(bool toDisk);
// The model name of an amplifier type code: 1 "Zento51_USB", 3 "Zento70_USB",
// 4 "Zento70", 5 "Zento80_Remote", 6 "Zento80_Local", 7 "Zento25", 8 "Zento24",
// any other "Undefined"; the version is not used.
void ToAmplifierName_Amplifier(int32_t type, char version, StringRef name);
// The AD/DA interface name of a board code: 0 "Brio-2", 1 "Brio-3", 2 "Tavi 900",
// 3 "Tavi 4+4", 4 "No AD-Board"; a code beyond them has no interface either.
void ToInterfaceName_Amplifier(int32_t board, StringRef name);
// Sets the defaults and installs this module's operations where storage calls them.
void InitModules_Amplifier();
