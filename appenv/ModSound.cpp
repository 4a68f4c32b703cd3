/*
 * Forwards starting, stopping and querying a tone to three procedure pointers that default to
 * stubs. Redirect_ModSound replaces them, falling back to a stub for any null argument, so every
 * call has a procedure to run.
 */
#include "appenv/ModSound.h"

namespace {

bool DefaultStart(double, double) { return false; }
void DefaultOff() {}
bool DefaultIsOn() { return false; }

StartProc_ModSound StartProc = DefaultStart;
OffProc_ModSound OffProc = DefaultOff;
IsOnProc_ModSound IsOnProc = DefaultIsOn;

}  // namespace

void InitModule_ModSound() {
  StartProc = DefaultStart;
  OffProc = DefaultOff;
  IsOnProc = DefaultIsOn;
}

void Redirect_ModSound(StartProc_ModSound start, OffProc_ModSound off, IsOnProc_ModSound isOn) {
  StartProc = start != nullptr ? start : DefaultStart;
  OffProc = off != nullptr ? off : DefaultOff;
  IsOnProc = isOn != nullptr ? isOn : DefaultIsOn;
}

void Off_ModSound() { OffProc(); }

// The installed off procedure runs before the defaults replace it, so a sounding device is stopped
// first.
void Reset_ModSound() {
  OffProc();
  InitModule_ModSound();
}

bool Start_ModSound(double frequency, double duration) { return StartProc(frequency, duration); }

bool IsOn_ModSound() { return IsOnProc(); }
