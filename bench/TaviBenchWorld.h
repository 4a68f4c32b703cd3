// The simulated world both calibration benches run in: a home folder of
// their own, virtual time, and one Tavi 4+4 unit with a fresh EEPROM whose
// outputs are looped back. Answers the unit; `base` is the home folder.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Common/Tavi44/Driver/Tavi44DeviceManager.h"
#include "daq/Tavi44Interface.h"
#include "daq/Tavi44Tools.h"
#include "platform/sim/SimTavi44.h"
#include "platform/sim/SimWorld.h"
#include "platform/sys/SysClock.h"

inline SimTavi44Unit* FreshTaviWorld(const char* name, int32_t serial, std::string& base) {
  std::string pattern = std::string("/tmp/quorix-bench-") + name + "-XXXXXX";
  base = ::mkdtemp(pattern.data());
  ::setenv("QUORIX_HOME", base.c_str(), 1);
  std::snprintf(VolumePrefixes_Tavi44DeviceManager[1], sizeof VolumePrefixes_Tavi44DeviceManager[1], "%s",
                (base + "/VORN Tavi44").c_str());
  SetVirtual_SysClock(true, 1000.0);
  Attach_SimWorld(base + "/world");
  InitModule_Tavi44Interface();
  InitModule_Tavi44Tools();
  SimTavi44Config unitConfig = DeviceUnit_SimTavi44(base, serial, 0, 1);
  unitConfig.fresh_eeprom = true;
  SimTavi44Unit* unit = Create_SimTavi44(unitConfig);
  LoopBack_SimWorld(WorldDevice_SimTavi44(unit));
  return unit;
}
