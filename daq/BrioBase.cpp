/*
 * Holds the interface's limits, channel counts, timing and flags as plain module variables, which
 * are zero or empty until InitModule_BrioBase gives them the defaults of a 16-bit converter board.
 * Readers use the variables directly. RunsEnded_BrioBase combines the calibration flag with the
 * environment's quit state.
 */
#include "daq/BrioBase.h"

#include "appenv/MacEnv.h"

double AdcUnitsPerVolt_BrioBase[AdcChannels_BrioBase] = {};
double DacUnitsPerVolt_BrioBase[DacChannels_BrioBase] = {};
double MaxInVolts_BrioBase = 0.0;
double MinInVolts_BrioBase = 0.0;
double MaxOutVolts_BrioBase = 0.0;
double MinOutVolts_BrioBase = 0.0;
int32_t NumberDacChannels_BrioBase = 0;
int32_t NumberAdcChannels_BrioBase = 0;
int32_t NumberDigOutChannels_BrioBase = 0;
int32_t NumberDigInChannels_BrioBase = 0;
double SecPerTick_BrioBase = 0.0;
int32_t FIFOLength_BrioBase = 0;
double MinSamplingTime_BrioBase = 0.0;
double MaxSamplingTime_BrioBase = 0.0;
uint16_t DigitalOutState_BrioBase = 0;
char ErrorText_BrioBase[256] = {};
bool WriteToTermIO_BrioBase = true;
bool SpinCursor_BrioBase = false;
bool QuitEndsRuns_BrioBase = false;

// The flag is tested first, so the environment is asked about quitting only while the flag is set.
bool RunsEnded_BrioBase() { return QuitEndsRuns_BrioBase && Quitting_MacEnv(); }

namespace {

// 16-bit converters spanning -10.24 V .. 32767 units.
constexpr double UnitsPerVolt = 3200.0;
// 32767 / 3200 = 10.2396875 V and -32768 / 3200 = -10.24 V, the volts of the largest and smallest
// signed 16-bit words.
constexpr double MaxVolts = 32767.0 / UnitsPerVolt;
constexpr double MinVolts = -32768.0 / UnitsPerVolt;

}  // namespace

void InitModule_BrioBase() {
  for (double& units : AdcUnitsPerVolt_BrioBase) units = UnitsPerVolt;
  for (double& units : DacUnitsPerVolt_BrioBase) units = UnitsPerVolt;
  MaxInVolts_BrioBase = MaxVolts;
  MinInVolts_BrioBase = MinVolts;
  MaxOutVolts_BrioBase = MaxVolts;
  MinOutVolts_BrioBase = MinVolts;
  NumberDacChannels_BrioBase = 4;
  NumberAdcChannels_BrioBase = 8;
  NumberDigOutChannels_BrioBase = 1;
  NumberDigInChannels_BrioBase = 1;
  SecPerTick_BrioBase = 1e-6;
  FIFOLength_BrioBase = 16384;
  MinSamplingTime_BrioBase = 5e-6;
  MaxSamplingTime_BrioBase = 0.05;
  DigitalOutState_BrioBase = 0;
  Clear_Strings(ErrorText_BrioBase);
  WriteToTermIO_BrioBase = true;
  SpinCursor_BrioBase = false;
  QuitEndsRuns_BrioBase = false;
}

void ToInterfaceName_BrioBase(uint8_t kind, StringRef text) {
  // Rows of 12 chars hold the longest name, "No AD-Board", with its terminator. The kind indexes
  // the rows directly, so the bound tested below is 5.
  static const char names[][12] = {"Brio-2", "Brio-3", "Tavi 900", "Tavi 4+4", "No AD-Board"};
  if (kind < sizeof names / sizeof names[0]) {
    Assign_Strings(text, names[kind]);
  } else {
    Concat_Strings(text, "???");
  }
}
