#pragma once
// A simulated Tavi 4+4 unit whose EEPROM file (kept in its volume between
// runs) the fuzz target fills and the seed writer reads back: the driver finds
// the unit through the volume prefix in the given folder.
#include <cstdio>
#include <string>

#include "Common/Tavi44/Driver/Tavi44DeviceManager.h"
#include "daq/Tavi44Interface.h"
#include "daq/Tavi44Tools.h"
#include "platform/sim/SimTavi44.h"
#include "platform/sim/SimWorld.h"
#include "platform/sys/SysClock.h"

namespace fuzz {

// False when the world cannot be attached in the folder.
inline bool StartTavi44(const std::string& folder) {
  SetVirtual_SysClock(true, 100.0);
  if (!Attach_SimWorld(folder + "/world")) return false;
  std::snprintf(VolumePrefixes_Tavi44DeviceManager[1], sizeof VolumePrefixes_Tavi44DeviceManager[1], "%s",
                (folder + "/VORN Tavi44").c_str());
  InitModule_Tavi44Interface();
  InitModule_Tavi44Tools();
  return true;
}

// The unit of device 1 and the adapter opened on it; false when either fails.
inline bool OpenTavi44(const std::string& folder, bool fresh, SimTavi44Config& config) {
  config = DeviceUnit_SimTavi44(folder, 1, 0, 1);
  config.fresh_eeprom = fresh;
  if (Create_SimTavi44(config) == nullptr) return false;
  SetDeviceSerialNumber_Tavi44Interface(
      ConstStringRef(config.device_serial_number.c_str(), int32_t(config.device_serial_number.size())));
  return Open_Tavi44Interface(0, 2) == 0;
}

inline void CloseTavi44() {
  Shutdown_Tavi44Interface();
  DestroyAll_SimTavi44();
}

}  // namespace fuzz
