// Linked into every test program: unless the caller names a user's folder,
// the program's own folder is it, so that what a test has the program write
// (configuration, markers, layout files) stays beside the test program, in the
// folder ctest gives each test program, and never reaches the user's own.
// The program's folder is its current folder too, wherever it was started
// from: a file a test writes by a bare name lands there, as under ctest, and
// never in the folder of whoever ran the program by hand.
#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string ProgramFolder() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  std::string folder(buffer, size_t(n));
  folder.erase(folder.find_last_of('/') + 1);
  return folder;
}

bool PointFoldersHere() {
  const std::string folder = ProgramFolder();
  if (folder.empty()) return false;
  const char* given = std::getenv("QUORIX_HOME");
  std::string home = given != nullptr ? given : "";
  if (home.empty()) {
    home = folder;
  } else if (home[0] != '/') {
    // A user's folder named from where the program was started keeps meaning that folder.
    char started[PATH_MAX];
    if (::getcwd(started, sizeof started) == nullptr) return false;
    home = std::string(started) + "/" + home;
  }
  if (::setenv("QUORIX_HOME", home.c_str(), 1) != 0) return false;
  return ::chdir(folder.c_str()) == 0;
}

const bool FoldersPointed = PointFoldersHere();

}  // namespace
