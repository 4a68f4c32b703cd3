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
