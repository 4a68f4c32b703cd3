#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

// The lock-in measurement, as far as the configuration needs it now: the
// lock-in parameters, which live in their block of the configuration record
// and are kept in the configuration file under keys beginning with "LockIn_".

// Fields in the order of their keys, each named after its key without the prefix.
struct LockInParams {
  char ID[9];                   // "LockIn2", or the older "LOCK9.15" with room for its NUL
  char CalibSequence[32];       // calibration sequence in the stimulus pool
  double IntAttenuation;        // found by the last external calibration
  double IntPhase;              // degrees, found by the last external calibration
  double ManualPhaseShift;      // degrees
  double Cycle;                 // s, sine cycle of the last external calibration
  double Interval;              // s, sample interval of the last external calibration
  double SamplingOffset;
  int32_t ReadChannel;          // ADC of the last calibration sequence's first channel
  bool WriteFlag;               // results to the notebook
  uint8_t Calibration;          // 0 measured, 1 calculated, 2 manual
  uint8_t LMode;                // 0 off, 1 sine + DC, 2 piecewise linear, 3 on cell, 4 spectroscopy
  uint8_t AmplType;             // amplifier type the record was made for
  double KovaF2Bandw;           // settings of the amplifier's own lock-in part
  double KovaF2Freq;
  bool KovaStimFiltOn;
  char KovaAmpl;
  char KovaF2Resp;
  char KovaF1;
  char KovaMux;
  char KovaGain;
  double YRange_CM;             // Y ranges given to the result traces
  double YRange_GM;
  double YRange_GS;
  double YRange_RealY;
  double YRange_ImagY;
  double YRange_DC;
  double YRange_CV;
  double YRange_GP;
  double YRange_AdmitY;
  double YRange_RealZ;
  double YRange_ImagZ;
  double YRange_ImpZ;
  double YRange_Phase;
  bool CreateCM;                // result traces the offline computation creates
  bool CreateGM;
  bool CreateGS;
  bool CreateRealY;
  bool CreateImagY;
  bool CreateDC;
  bool CreateAvg;
  bool CreateCV;
  bool CreateGP;
  bool CreateAdmitY;
  bool CreateRealZ;
  bool CreateImagZ;
  bool CreateImpZ;
  bool CreatePhase;
  uint16_t AmplifierSet;        // bit n-1: amplifier n; empty: the active one only
  double Vrev;                  // V, given to lock-in stimulus channels with SetVrev
  int16_t Skip;                 // cycles to skip, given with SetSkip
  bool SetVrev;
  bool SetSkip;
  bool PhaseRange180;           // phase range 0..180 instead of 0..360
  char ParentTrace;             // 0 the linked trace; n the trace with count n
  double ManualAttenuation;
  double TotPhaseShift;         // degrees, last applied by the computation
  double TotAttenuation;        // last applied by the computation
  int16_t PointsToAverage;      // > 0: cycles to average offline
  char AmplVersion;             // not in the file
  char AmplName[32];            // not in the file
};

constexpr char ParamsID_LockIn[] = "LockIn2";

// The parameters inside the configuration record's lock-in block.
extern LockInParams* LockInPtr_LockIn;

// Reads (toDisk FALSE) or writes the 59 "LockIn_" keys of the configuration
// file's pass. FALSE when the text file layer holds an error.
bool ProcessSettings_LockIn(bool toDisk);
// Points LockInPtr_LockIn at the configuration record's block, gives the
// parameters their full reset for the program kind and the configured
// amplifier, clears the dialog's record, starts the lock-in computation
// (LockInCalc), and installs the settings and result-name procedures.
void InitModules_LockIn();

// The "LockIn Configuration" dialog.
extern DialogRecord Dialog_LockIn;
// Builds the dialog (hidden); TRUE when it exists.
bool Initialize_LockIn(bool show);
// Closes the dialog.
void Shutdown_LockIn();
// Opens the dialog from the window switch list: built when needed, to front.
void Configure_LockIn();
// The name of lock-in result kind 1..14 ("LockIn_CM" .. "LockIn_Imp|Z|"), else "-".
void GetName_LockIn(int32_t kind, StringRef name);
// A computed trace of kind 1..14.
bool IsLockInTrace_LockIn(int32_t kind);
