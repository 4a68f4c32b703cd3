#include "daq/SoundDevices.h"

#include "storage/Sono3Device.h"

uint8_t SoundKind_SoundDevices = None_SoundKind;

void InitModule_SoundDevices() { SoundKind_SoundDevices = None_SoundKind; }

void Shutdown_SoundDevices() {
  if (IsOn_Sono3Device()) {
    bool on = false;
    SetTone_Sono3Device(0.0, 0.0, 0, 0, on);
  }
  SoundKind_SoundDevices = None_SoundKind;
}

void PeriodicTask_SoundDevices() { PeriodicTask_Sono3Device(); }
