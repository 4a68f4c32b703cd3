#pragma once

// The sound hook: three replaceable procedures to start a tone, stop it and
// ask whether one sounds. By default they do nothing; the sound-device layer
// installs its own, and alerts, the About window and shutdown silence it.

using StartProc_ModSound = bool (*)(double frequency, double duration);
using OffProc_ModSound = void (*)();
using IsOnProc_ModSound = bool (*)();

// Installs the default procedures (start answers FALSE, off does nothing,
// is-on answers FALSE).
void InitModule_ModSound();
// Installs the three sound procedures; a NIL one keeps its default.
void Redirect_ModSound(StartProc_ModSound start, OffProc_ModSound off, IsOnProc_ModSound isOn);
void Off_ModSound();
// Silences the hook, then reinstalls the defaults.
void Reset_ModSound();
// The installed start and is-on procedures, for the sound devices' callers.
bool Start_ModSound(double frequency, double duration);
bool IsOn_ModSound();
