// Most cases here start the whole program, or the part of its start-up that
// makes its user's folder (QUORIX_HOME) the current folder and the default
// directory, and writes its key file, data files and simulated boards there.
// Every case and every suite's set-up has a user's folder of its own, a
// temporary one unless it names another, and gives the current folder and
// the default directory back as it found them: the next one neither reads
// what an earlier one left, nor starts in a folder that is gone, and nothing
// is written into the folder the tests run in.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "storage/tests/KeepFolders.h"

namespace {

class OwnUserFolder {
 public:
  OwnUserFolder() {
    if (const char* home = std::getenv("QUORIX_HOME")) home_ = home;
    std::string pattern = (std::filesystem::temp_directory_path() / "quorix-user-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
      own_ = pattern;
      ::setenv("QUORIX_HOME", own_.c_str(), 1);
    }
  }
  ~OwnUserFolder() {
    if (home_)
      ::setenv("QUORIX_HOME", home_->c_str(), 1);
    else
      ::unsetenv("QUORIX_HOME");
    std::error_code ignored;
    if (!own_.empty()) std::filesystem::remove_all(own_, ignored);
  }
  OwnUserFolder(const OwnUserFolder&) = delete;
  OwnUserFolder& operator=(const OwnUserFolder&) = delete;

 private:
  std::optional<std::string> home_;
  std::string own_;
};

struct Kept {
  OwnUserFolder home;
  KeepFolders folders;
};

class FoldersGivenBack : public ::testing::EmptyTestEventListener {
  void OnTestSuiteStart(const ::testing::TestSuite&) override { suite_.emplace(); }
  void OnTestSuiteEnd(const ::testing::TestSuite&) override { suite_.reset(); }
  void OnTestStart(const ::testing::TestInfo&) override { case_.emplace(); }
  void OnTestEnd(const ::testing::TestInfo&) override { case_.reset(); }

  std::optional<Kept> suite_;
  std::optional<Kept> case_;
};

const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FoldersGivenBack);
  return true;
}();

}  // namespace
