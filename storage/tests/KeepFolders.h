#pragma once
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "storage/IOBase.h"

// The current folder and the default directory as a case found them, given
// back when the guard ends, however the case ends: a case that makes a folder
// of its own the current one must not leave the next case in a folder that is
// gone.
class KeepFolders {
public:
  KeepFolders() : current_(std::filesystem::current_path()), defaultDir_(DefaultDir_IOBase) {}
  ~KeepFolders()
  {
    std::error_code ignored;
    std::filesystem::current_path(current_, ignored);
    std::snprintf(DefaultDir_IOBase, sizeof DefaultDir_IOBase, "%s", defaultDir_.c_str());
  }
  KeepFolders(const KeepFolders&) = delete;
  KeepFolders& operator=(const KeepFolders&) = delete;

private:
  std::filesystem::path current_;
  std::string defaultDir_;
};
