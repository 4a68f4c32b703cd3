#pragma once

// The operator's control flags of a running test or calibration of the
// patch-clamp amplifiers (and of the Zento 50 service measurements): every
// long procedure polls them between its steps.

extern bool Aborted_TestBase;       // abort the running test or calibration
extern bool Stopped_TestBase;       // halted, waiting for the operator
extern bool Continue_TestBase;      // go on after a halt
extern bool Repeat_TestBase;        // repeat the current step
extern bool Pausing_TestBase;       // single-step mode: halt after each step
extern bool DataPlotting_TestBase;  // while pausing, also plot the data
extern bool WriteState_TestBase;    // write the amplifier state before each measurement step
extern bool GeneratorOn_TestBase;   // generator-button state of the test window

void InitModule_TestBase();
