#pragma once
#include <cstdint>
#include <string>

#include "runtime/Strings.h"
#include "storage/IOBase.h"

// The calibration of a Zento 70 by script: the checks before it, the
// operator's questions about the cable and the external pre-amplifiers, up
// to three script runs (the unit, the first and the second amplifier's
// pre-amplifier), the verdict, the calibration date and the saving of the
// scale. A script is a macro file whose second line names its script
// version ("CALIB-SKRIPT 2"); each further line is one macro line that
// operates the potentiostat window and its engineering panel.

constexpr int32_t ScriptVersion_PotCalib = 2;

// Runs the whole frame. failure is the panel's flag of a failed adjustment,
// running TRUE while a script runs.
void Zento70_PotCalib(bool& failure, bool& running);
// One script from the present working folder; TRUE when it opened, had the
// right script version, every command line executed and the file ended
// without a read error.
bool RunScript_PotCalib(ConstStringRef name);
// What the run has drawn so far goes to the screen: at a window the screen
// shows drawing only when the event queue is looked into, and a script runs
// for a minute without looking. Input that came meanwhile stays queued.
void ShowProgress_PotCalib();
// Reads the script-version line of the open script; TRUE for version 2.
bool ReadCalibrationVersion_PotCalib(ConstStringRef name, ByteFile& file);
// "Cal" + the model name + ".ZN7".
std::string ScriptName_PotCalib(const std::string& model);
// The pre-amplifier form of a script name: counted in the name without its
// four-character extension, the fifth-last and fourth-last characters become
// "E" and "X"; amplifier 'D' or 'R' (0: leave it) replaces the last one.
std::string PreAmpScriptName_PotCalib(const std::string& name, char amplifier);
