#include "platform/sys/SysMounts.h"

#include <mntent.h>
#include <stdio.h>

#include <atomic>

namespace {

std::atomic<MountProvider_SysMounts> gProvider{nullptr};

}  // namespace

bool ListSystem_SysMounts(std::vector<std::string>& mountPoints) {
  mountPoints.clear();
  // /proc/self/mounts is generated when read, so it is always current;
  // getmntent_r undoes the octal escapes of blanks in mount points.
  FILE* table = setmntent("/proc/self/mounts", "r");
  if (table == nullptr) return false;
  mntent entry{};
  char text[4096];
  while (getmntent_r(table, &entry, text, sizeof text) != nullptr) {
    if (entry.mnt_dir != nullptr) mountPoints.emplace_back(entry.mnt_dir);
  }
  endmntent(table);
  return true;
}

bool List_SysMounts(std::vector<std::string>& mountPoints) {
  MountProvider_SysMounts provider = gProvider.load(std::memory_order_acquire);
  if (provider == nullptr) return ListSystem_SysMounts(mountPoints);
  mountPoints.clear();
  provider(mountPoints);
  return true;
}

void SetProvider_SysMounts(MountProvider_SysMounts provider) {
  gProvider.store(provider, std::memory_order_release);
}
