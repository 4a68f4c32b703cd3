#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "export/ExpBase.h"
#include "storage/IOBytes.h"
#include "storage/tests/IOTestFolder.h"

// A fresh folder with an open export file in it, as an exporter leaves it for
// the writers; Text() closes the file and gives back what was written.
class ExportFile {
public:
  explicit ExportFile(const std::string& name = "export.txt") : path_(folder_ / name)
  {
    ::setenv("QUORIX_HOME", folder_.Root().c_str(), 1);
    InitModule_ExpBase();
    Open();
  }
  ~ExportFile()
  {
    Close();
    InitModule_ExpBase();
  }
  void Open()
  {
    Open_IOBytes(ConstStringRef(path_.c_str(), int32_t(path_.size())), nullptr,
                 ModeWrite_IOBase | ModeCreate_IOBase | ModeTruncate_IOBase, IOHandle_ExpBase);
  }
  void Close()
  {
    if (IOHandle_ExpBase.open) Close_IOBytes(IOHandle_ExpBase);
  }
  std::string Text()
  {
    Close();
    return ReadFileText(path_);
  }
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return folder_ / name; }

private:
  IOTestFolder folder_;
  std::string path_;
};

// Runs a Python check script (a path relative to the test data folder) on a
// file and gives back what it printed.
inline std::string RunPython(const std::string& script, const std::string& path) {
  const std::string full = (std::filesystem::path(QUORIX_TEST_DATA) / script).lexically_normal();
  std::string out;
  FILE* pipe = popen(("/usr/bin/python3 '" + full + "' '" + path + "' 2>&1").c_str(), "r");
  char chunk[1024];
  size_t n;
  while (pipe != nullptr && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  if (pipe != nullptr) pclose(pipe);
  return out;
}
