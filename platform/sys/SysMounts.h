#pragma once
#include <string>
#include <vector>

// The mounted file systems, as mount-point paths (UTF-8, as the system gives
// them) in the order the system lists them. Devices that present themselves as
// volumes are found here. A provider can stand in for the system's table, so
// that a folder plays a mounted volume (simulated units).

using MountProvider_SysMounts = void (*)(std::vector<std::string>& mountPoints);

// The system's table, read afresh at every call; false when it cannot be read.
bool ListSystem_SysMounts(std::vector<std::string>& mountPoints);
// The installed provider's list, or the system's table without one.
bool List_SysMounts(std::vector<std::string>& mountPoints);
// nullptr returns to the system's table.
void SetProvider_SysMounts(MountProvider_SysMounts provider);
