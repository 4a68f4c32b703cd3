#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

// Chirp spectroscopy, as far as the configuration needs it now: its settings
// record, kept in the configuration file under keys beginning with "Chirp_".

struct ChirpSettings {
  char ID[16];                  // version tag; "Chirp_v1" whenever written
  double RefElementResistor;    // ohm
  double YRangeAdmitY;          // Y ranges given to new result traces
  double YRangePhase;
  double YRangeRealY;
  double YRangeImagY;
  double YRangeRealZ;
  double YRangeImagZ;
  double YRangeImpZ;
  double LogCompFactor;
  int32_t CorrectionMode;       // 0 none; else the trace count of the correction trace
  int32_t ParentTrace;          // offline: -1 all traces, n the trace with count n + 1
  uint8_t InputSource;          // offline: 0 raw data trace, 1 stored chirp average
  bool CreateAvg;               // offline: result traces to create
  bool CreateAdmitY;
  bool CreatePhase;
  bool CreateRealY;
  bool CreateImagY;
  bool CreateRealZ;
  bool CreateImagZ;
  bool CreateImpZ;
  bool RefElementCorrection;    // scale the corrected result by the reference element
  bool RefElementUseRes;        // by 1 / RefElementResistor instead of its measured gain
  bool LogCompression;          // compress the frequency axis logarithmically
};

constexpr char SettingsID_Chirp[] = "Chirp_v1";

extern ChirpSettings ChirpSettings_Chirp;

// Reads (toDisk FALSE) or writes the chirp keys of the configuration file's
// pass. FALSE when the text file layer holds an error.
bool ProcessSettings_Chirp(bool toDisk);
// The default settings, the dialog's record cleared, and the settings and
// result-name procedures installed where storage and the trace kinds call them.
void InitModules_Chirp();

// The "Spectroscopy Configuration" dialog.
extern DialogRecord Dialog_Chirp;
// Builds the dialog (hidden); TRUE when it exists.
bool Initialize_Chirp();
// Closes the dialog.
void Shutdown_Chirp();
// Opens the dialog from the window switch list: built when needed, to front.
void Configure_Chirp();
// The name of chirp result kind 21..28 ("Chirp_Avg" .. "Chirp_Imp|Z|"), else "-".
void GetName_Chirp(int32_t kind, StringRef name);
// A computed trace of kind 21..28.
bool IsChirpTrace_Chirp(int32_t kind);
