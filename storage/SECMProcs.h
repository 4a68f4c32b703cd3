#pragma once
#include <cstdint>

// Scanning electrochemical microscopy. This program has no probe scanner: the
// option is switched back off wherever it is chosen, protocol scan events are
// not handled, and the scan record stays cleared.

// The scan record of a series recorded with the probe scanner.
struct SecmScanRecord {
  char tag[4];             // "SCM" marks a valid record
  uint8_t scanMode;
  uint8_t scanAxis;        // 0 time, 1 X, 2 Y, 3 Z, 4 piezo, 5 SF frequency
  bool scanAlternate;
  double xOrigin;
  double yOrigin;
  double zOrigin;
  double xStart;
  double yStart;
  double zStart;
  double xSlope;
  double ySlope;
  double scanSpeed;        // m/s; Hz/s in the mode "SF-Spectra"
  double stopLevel;
  double scanInterval;
  double hpglScaling;
  double minIncrement;
  double amplitude;
  double frequency;
  double breakAfterDelta;
  double yIncrement3D;
  double pullUpDistance;
  double piezoStepSize;
  double measureInterval;
  double calibrationInterval;
  double calibrationDistance;
  uint16_t matrixXIndex;
  uint16_t matrixYIndex;
};

extern SecmScanRecord ScanParams_SECMProcs;

void ProtocolStart_SECMProcs();
void ProtocolStop_SECMProcs();
void SetInitSettings_SECMProcs();
bool ProcessSettings_SECMProcs(bool store);
void ShowTraceParams_SECMProcs();
// False: a scan event of a protocol is not handled.
bool SECM_Event_SECMProcs();
void SECM_AddScanList_SECMProcs();
void PeriodicTask_SECMProcs();
void AppendMenu_SECMProcs();
void GetSeriesParam_SECMProcs();
bool GetParam_SECMProcs();
void ScaleAllDialogPos_SECMProcs(bool fromDialogs);
// Switches the configuration's "SECM" option off; true.
bool InitDialog_SECMProcs();
// Choosing the option: it is switched back off and the user is told why.
void Activate_SECMProcs();
void Deactivate_SECMProcs();
void Stop_SECMProcs();
void Shutdown_SECMProcs();
void InitAllModules_SECMProcs();
