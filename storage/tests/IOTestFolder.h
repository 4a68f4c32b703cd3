#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// A fresh folder for one test, removed with everything in it afterwards; and
// plain reading and writing of whole files to set up and check the fixtures.
class IOTestFolder {
public:
  IOTestFolder()
  {
    char pattern[] = "/tmp/quorix-io-XXXXXX";
    root_ = ::mkdtemp(pattern);
  }
  ~IOTestFolder() { std::filesystem::remove_all(root_); }
  std::string operator/(const std::string& name) const { return root_ + "/" + name; }
  std::string Root() const { return root_ + "/"; }
  // Names of everything in the folder, for checking that nothing was left behind.
  std::string Listing() const
  {
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator(root_))
      names += entry.path().filename().string() + ";";
    return names;
  }

private:
  std::string root_;
};

inline void WriteFileText(const std::string& path, const std::string& text)
{
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadFileText(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}
