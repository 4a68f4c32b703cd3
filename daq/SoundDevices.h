#pragma once
#include <cstdint>

// Where the program's tone output goes: none, the system sound, the Sono 3
// USB device or the two control outputs of the Tavi 4+4 interface. The module
// installs the matching procedures into the sound hook.

constexpr uint8_t None_SoundKind = 0;
constexpr uint8_t System_SoundKind = 1;
constexpr uint8_t Sono3_SoundKind = 2;
constexpr uint8_t Tavi44_SoundKind = 3;

// The output in use; None_SoundKind after InitModule_SoundDevices.
extern uint8_t SoundKind_SoundDevices;

// Starts with no sound device; installs the configuration's hooks
// (Hook_Available_SoundDevices, Hook_Install_SoundDevices).
void InitModule_SoundDevices();
// Whether the kind can be offered: none always, the system sound never, the
// Sono 3 when its support is active, the Tavi 4+4 always.
bool Available_SoundDevices(int32_t kind);
// Routes the tone to the kind; FALSE (and no sound) when it cannot be used.
bool Install_SoundDevices(int32_t kind);
// Switches the tone off; closes the Tavi 4+4 device when it is still open.
void Shutdown_SoundDevices();
// The sound devices' share of the main event filter: the Sono 3 device's
// periodic work.
void PeriodicTask_SoundDevices();
