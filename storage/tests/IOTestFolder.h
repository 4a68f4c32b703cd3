#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// A fresh folder for one test, removed with everything in it afterwards; and
// plain reading and writing of whole files to set up and check the fixtures.
// A test that points the user's folder here gets the earlier one back at the
// end: else the program would make the removed folder again the next time it
// looks for its user's folder (at exit, say) and leave it behind. Likewise a
// test whose file dialog made a folder here the current one gets the earlier
// current folder back: the cases of a program share one process, and a tool
// a later case starts would find no current folder.
class IOTestFolder {
public:
  IOTestFolder()
  {
    char pattern[] = "/tmp/quorix-io-XXXXXX";
    root_ = ::mkdtemp(pattern);
    const char* home = std::getenv("QUORIX_HOME");
    if (home != nullptr) {
      home_ = home;
      hadHome_ = true;
    }
    std::error_code unknown;
    current_ = std::filesystem::current_path(unknown);
  }
  ~IOTestFolder()
  {
    const char* home = std::getenv("QUORIX_HOME");
    if (home != nullptr && std::string(home).rfind(root_, 0) == 0) {
      if (hadHome_)
        ::setenv("QUORIX_HOME", home_.c_str(), 1);
      else
        ::unsetenv("QUORIX_HOME");
    }
    // Never throws: an exception here would end the whole test program.
    std::error_code ignored;
    const std::string now = std::filesystem::current_path(ignored).string();
    if (ignored || now == root_ || now.rfind(root_ + "/", 0) == 0)
      std::filesystem::current_path(current_.empty() ? std::filesystem::temp_directory_path(ignored) : current_,
                                    ignored);
    std::filesystem::remove_all(root_, ignored);
  }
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
  std::string home_;
  bool hadHome_ = false;
  std::filesystem::path current_;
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
