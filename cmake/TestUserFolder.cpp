// Linked into every test program: unless the caller names a user's folder,
// the program's own folder is it, so that what a test has the program write
// (configuration, markers, layout files) stays beside the test program, in the
// folder ctest gives each test program, and never reaches the user's own.
#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

bool PointUserFolderHere() {
  const char* given = std::getenv("QUORIX_HOME");
  if (given != nullptr && *given != 0) return false;
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return false;
  std::string folder(buffer, size_t(n));
  folder.erase(folder.find_last_of('/') + 1);
  return ::setenv("QUORIX_HOME", folder.c_str(), 1) == 0;
}

const bool UserFolderPointed = PointUserFolderHere();

}  // namespace
