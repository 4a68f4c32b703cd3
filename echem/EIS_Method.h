#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The impedance spectroscopy method: the ranging settings saved at the start
// of a run, and the impedance calibration table. The table gives, per
// frequency and current range of the potentiostat, the phase and attenuation
// the measuring chain adds; it is measured on the amplifier's model cell by
// the protocol "EIS_Calibrate", kept as the text file "<amplifier>_<serial>.EIS"
// in the common folder, and turned into the lock-in's manual correction.

struct SeriesRecord;
struct SweepRecord;
struct ProtocolEventRecord;
struct ProtEisParams;
struct BufferDescriptor;

extern bool OldAutoRanging_EIS_Method;
extern bool OldAutoRangingDefined_EIS_Method;
extern bool OldStimRanging_EIS_Method;
extern bool OldStimRangingDefined_EIS_Method;

constexpr int32_t TableRows_EIS_Method = 512;
constexpr int32_t TableColumns_EIS_Method = 21;  // frequency, 10 phases, 10 attenuations
constexpr int32_t Ranges_EIS_Method = 10;
constexpr const char* CalibrationBuffer_EIS_Method = "EIS_Calibrate";
// The calibration REPEAT keeps the phase range to restore in the byte after
// its mode (record offset 113), an index into the event's parameter bytes.
constexpr int32_t PhaseRangeByte_EIS_Method = 113 - 48;

extern double CalibrationTable_EIS_Method[TableRows_EIS_Method][TableColumns_EIS_Method];
// The rows the loaded file filled (0 when none).
extern int32_t TableLines_EIS_Method;
// The table holds the file named in CalibrationFilebody_EIS_Method.
extern bool TableInitialized_EIS_Method;
// Corrections may be taken from the table.
extern bool UseCalibrationTable_EIS_Method;
extern char CalibrationFilebody_EIS_Method[256];

// Clears the saved settings and the table; installs the calibration's calls
// where the lock-in dialog, the acquisition, the run controller and the
// amplifier menu make them.
void InitModule_EIS_Method();

// Makes the table that of the series' amplifier (NIL: the amplifier in use).
void LoadCalibration_EIS_Method(const SeriesRecord* series);
// Sets the lock-in's manual correction from the table row of frequency f and
// current-range index k, when the event asks for the table and one is loaded.
void GetCalibrationCorrection_EIS_Method(const ProtEisParams& params, double f, int32_t k);
// Reads the lines of a calibration text buffer into the table; FALSE (with a
// notebook line) for a malformed or empty text, which leaves the table off.
bool ConvertTextToBinary_EIS_Method(BufferDescriptor* buffer);
// Adds one range's phase and attenuation to line i of the calibration text
// buffer, starting an empty line with i and the frequency.
bool AddCalibrationValues_EIS_Method(int32_t i, double frequency, double phase, double attenuation);
// Writes the calibration text buffer to the amplifier's ".EIS" file and
// reads it into the table; FALSE when there is nothing to store or the write failed.
bool StoreCalibration_EIS_Method();
// The ".EIS" file name of the series' amplifier (NIL: the amplifier in use)
// and its path in the common folder.
void CalibrationName_EIS_Method(const SeriesRecord* series, StringRef name, StringRef path);

// The frequency plan: n steps from 10^startLog by step decades.
struct EisPlan_EIS_Method {
  int32_t n;
  double startLog;
  double step;
};
// The sine a nominal frequency is played as: actual frequency f, sample
// interval dt, period T = dt * ppc, points per cycle ppc (a multiple of 4).
struct EisSine_EIS_Method {
  double f;
  double dt;
  double T;
  int32_t ppc;
};
// The list index of the editor's "Freq. per Decade" and the count, both ways.
int32_t FreqPerDecade_to_Integer_EIS_Method(int32_t index);
int32_t FreqPerDecade_to_Enumeration_EIS_Method(int32_t count);
// p - 1 intervals per decade with both ends on the grid; one frequency per
// decade steps by whole decades.
EisPlan_EIS_Method GetFrequencyRangeProperties_EIS_Method(double fs, double fe, int32_t p);
double NominalFrequency_EIS_Method(const EisPlan_EIS_Method& plan, int32_t i);
EisSine_EIS_Method GetSineProperties_EIS_Method(double f);
// The cycles to skip and analyse, stretched to the whole periods of 0.5 s.
double StepDuration_EIS_Method(const ProtEisParams& params, const EisSine_EIS_Method& sine);
// The distinct frequencies m and the total length (each step plus 0.25 s);
// print lists the plan in the notebook.
void DoGetTotLength_EIS_Method(const ProtEisParams& params, bool print, int32_t& m, double& total);
// 0.001 Hz .. 25 kHz (12.5 kHz on the first board generation); a value
// outside is set to the limit and FALSE answered.
bool FrequencyIsOK_EIS_Method(double& f);
// Corrects the event's parameters; answers the plan's number of steps.
int32_t CheckParameters_EIS_Method(ProtEisParams& params);
// Before the first frequency: plays two cycles of the start frequency and
// adapts the current range to the second, again after each range change,
// no more passes than there are ranges.
bool DoAutoRangingBeforeSeries_EIS_Method(const ProtEisParams& params);

// The start of the whole plan (seconds of GetTime_RealTime), for the
// remaining time.
extern double StartTime_EIS_Method;
struct StimulationRecord;
// The sequence "EIS" for step `step` of the plan: one sine segment on nine
// channels (stimulus and current, voltage monitor, seven lock-in results).
StimulationRecord* CreateSequence_EIS_Method(const ProtEisParams& params, int32_t step);
// The analysis method "EIS": 13 functions, the Nyquist and Bode plots.
bool CreateAnalysis_EIS_Method(const ProtocolEventRecord* event);
// One pass of the owned REPEAT "EIS": the sequence of the next distinct
// frequency; entry := the method store entry of the series.
StimulationRecord* StartSequence_EIS_Method(const ProtocolEventRecord* event, int32_t& entry);
// Both give back the ranging settings saved by the start.
void AfterSeriesAcquisition_EIS_Method();
void AfterBreak_EIS_Method();
// At the control window's tick: the running EIS event's remaining time in the
// protocol window's result field.
void UpdateTimeTic_EIS_Method();
// "m -> hh:mm:ss" before a run, "i of m - hh:mm:ss ..." during it,
// "--:--:--" without a plan.
void GetTotLength_EIS_Method(const ProtocolEventRecord* event, StringRef text);

// The handlers of the editor's impedance pane: the check of an edited value
// (with the sequence of the lowest frequency built), the "Freq. per Decade"
// list to and from the event's count, the total-length text.
void CheckInput_EIS_Method();
void SetFreqPerDecade_EIS_Method();
void UpdateFreqPerDecade_EIS_Method();
void UpdateTotLength_EIS_Method();

// The amplifier menu's "Calibrate EIS": builds and starts the protocol
// "EIS_Calibrate", one pass of its EIS event per current range.
void Calibrate_EIS_Method();

// The calls made from below.
void AfterSweepAcquisition_EIS_Method();
void EndRepeat_EIS_Method(const ProtocolEventRecord* repeat);
bool LoadManualCalib_EIS_Method(SeriesRecord* series, SweepRecord* sweep);
