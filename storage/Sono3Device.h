#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The Sono 3 sound-monitor device. This program supports no such device: it
// is never active or open, and opening it fails with its message.

// Called when the device is unplugged.
using DetachProc = void (*)();

bool Active_Sono3Device();
bool Initialize_Sono3Device(DetachProc detach, StringRef message);
void PeriodicTask_Sono3Device();
bool IsOpen_Sono3Device();
bool IsOn_Sono3Device();
bool SetTone_Sono3Device(double frequency, double volume, int32_t channel, int32_t waveform,
                         bool& on);
