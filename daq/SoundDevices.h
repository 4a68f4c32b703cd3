#pragma once
#include <cstdint>

// Where the program's sound output goes: none, the system sound, the Sono 3
// USB device or the Tavi 4+4 interface.

constexpr uint8_t None_SoundKind = 0;
constexpr uint8_t System_SoundKind = 1;
constexpr uint8_t Sono3_SoundKind = 2;
constexpr uint8_t Tavi44_SoundKind = 3;

// The output in use; None_SoundKind after InitModule_SoundDevices.
extern uint8_t SoundKind_SoundDevices;

// Starts with no sound device.
void InitModule_SoundDevices();
// Switches the tone off and stops sound output: no device is in use afterwards.
void Shutdown_SoundDevices();
// The sound devices' share of the main event filter: the Sono 3 device's
// periodic work.
void PeriodicTask_SoundDevices();
