#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

// The potentiostat settings that the configuration file keeps under keys
// beginning with "Pot_", and the storage of the potentiostat window that the
// potentiostat core, the drivers and the panels share.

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

// The settings of the potentiostat in use.
extern PotSettings PotState_PotBase;

// The potentiostat window: its dialog record and its 268 item pointers.
constexpr int32_t LastItem_PotBase = 267;

extern DialogRecord Dialog_PotBase;
extern DialogItemPtr ItemVector_PotBase[LastItem_PotBase + 1];
extern bool DebugOn_PotBase;          // engineering panel on
extern int32_t DialogWidth_PotBase;
extern char PotName_PotBase[16];
extern double QTime_PotBase[2];       // per amplifier: start of the present charge integration
extern int32_t YposMonitor1_PotBase;
extern int32_t YposMonitor2_PotBase;
extern int32_t YposTuning1_PotBase;
extern int32_t YposTuning2_PotBase;
extern int32_t ZoomHeight1_PotBase;
extern int32_t ZoomHeight2_PotBase;

// Applies E-initial (or I-initial) of the program state through the
// potentiostat window, which clips it to the model's output range first; the
// drivers and the core call it, the window installs it. Default: nothing.
extern void (*Hook_SetInitialPotential_PotDialog)();
