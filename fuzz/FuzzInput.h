#pragma once
// What every fuzz target shares: the input as a file (the readers take file
// names, as the program hands them files), in a folder of the process's own that
// goes when it ends; and the names as the readers take them.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "runtime/Strings.h"

namespace fuzz {

inline const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/quorix-fuzz-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    std::string path = made != nullptr ? made : "/tmp";
    if (made != nullptr) {
      static const std::string removed = path;
      std::atexit([] { std::filesystem::remove_all(removed); });
    }
    return path;
  }();
  return folder;
}

// The input written whole to a file of that name in the folder; its path.
inline std::string AsFile(const uint8_t* data, size_t size, const char* name) {
  const std::string path = Folder() + "/" + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                std::streamsize(size));
  return path;
}

inline ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

}  // namespace fuzz
