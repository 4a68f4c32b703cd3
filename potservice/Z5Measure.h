#pragma once
#include <cstdint>

// The measuring layer under the Zento 50 family's self-tests and
// calibration: the working calibration the tests build up, the test-control
// procedures, and the two measurements normal operation uses as well (the
// multiplexer's ground and 10 V reference for the check for life, and the
// automatic subtraction of the present offset).

using TestControlProc_Z5Measure = bool (*)();

extern TestControlProc_Z5Measure DoAbortProc_Z5Measure;
extern TestControlProc_Z5Measure ExecuteTestProc_Z5Measure;
extern TestControlProc_Z5Measure DoContinueProc_Z5Measure;
extern TestControlProc_Z5Measure PausingProc_Z5Measure;
// Offset searches aiming at 0 V on the multiplexer are refined with its x100.
extern bool UseMuxX100forOffsets_Z5Measure;

// The defaults of the procedures and the working calibration; installs this
// module's operations into the drivers' hooks.
void InitModule_Z5Measure();
void SetDefaults_Z5Measure();
// Raw readings (mean of 512 samples at 0.2 ms) of the selected board's
// multiplexer at its analog ground (channel 9) and its 10 V reference
// (channel 8); the multiplexer stays on channel 8.
void MuxZeroAnd10V_Z5Measure(double& tenVolts, double& zeroVolts, double& rms);
// The present current (potentiostatic) or voltage (galvanostatic) of the
// active amplifier plus extra becomes its subtraction value.
void ComputeAutoSubtraction_Z5Measure(double extra);

// The self-tests of the board in use (the second amplifier's flag of the
// active state chooses which ones apply). Each follows the step protocol,
// writes its report block and its results, and replaces the part of the
// working calibration that it determines.
void MuxTransfer_Z5Measure();
void InitDacAndSubtrDacOffsets_Z5Measure();
void StimScale_Z5Measure();
void InitDac_Z5Measure();
void StimFilter_Z5Measure();
void StimFilterTau_Z5Measure();
void WorkingElectrode_Z5Measure();
void ControlAmpOffsetDac_Z5Measure();
void ControlAmplifierTau_Z5Measure();
void ClampGain_Z5Measure();
void IRCompGain_Z5Measure();
void CMR1_Z5Measure();
void CMR2_Z5Measure();
void MeasuredVoltOffDac_Z5Measure();
void OCP_OffsetDac_Z5Measure();
void CurrentOutputAmplifier_Z5Measure();
void CurrentRange_Z5Measure();
void CurrentFilter_Z5Measure();
void CurrentFilterTau_Z5Measure();
void VoltageOutputAmplifier_Z5Measure();
void VoltageFilter_Z5Measure();
void VoltageFilterTau_Z5Measure();
void SubtrDac_Z5Measure();

// The active scale record from the working calibration and the results of a
// complete test run. FALSE, and the record left as it was, when any value
// came out as not a number.
bool ExtractCalibrationParameters_Z5Measure();
// The active scale record to the report, one line per item.
void WriteCalibrationParameters_Z5Measure();
// TRUE when every real of the record is a number: what may go to an EEPROM.
struct Z5ScaleRecord;
bool IsFiniteScale_Z5Measure(const Z5ScaleRecord& r);
