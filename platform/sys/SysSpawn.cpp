/*
 * Starts other programs without a shell. Resolve_SysSpawn turns a name into the path of an
 * executable file, Start_SysSpawn builds an argument vector and calls posix_spawn, and
 * Wait_SysSpawn or Release_SysSpawn reaps the child. Without one of those two, an ended child
 * stays a zombie until this program ends.
 */
#include "platform/sys/SysSpawn.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>
#include <thread>

extern char** environ;

namespace {

// Accepts only a regular file that the process may execute; a directory passes access(X_OK) but
// fails S_ISREG.
bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// Needs at least one character before ".app", so a bare ".app" is never cut down to an empty name.
bool EndsWithAppCaseless(std::string_view name) {
  if (name.size() <= 4) return false;
  std::string_view tail = name.substr(name.size() - 4);
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return tail[0] == '.' && lower(tail[1]) == 'a' && lower(tail[2]) == 'p' && lower(tail[3]) == 'p';
}

}  // namespace

std::string ProgramFolder_SysSpawn() {
  char buffer[PATH_MAX];
  // readlink adds no NUL, so the length comes from n.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  std::string path(buffer, size_t(n));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  // "/opt/q/prog" gives "/opt/q"; "/prog" gives "/".
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string Resolve_SysSpawn(std::string_view name) {
  // Stripping before and after the slashes handles both "Tool.app" and "Tool.app/", which both end
  // as "Tool".
  if (EndsWithAppCaseless(name)) name.remove_suffix(4);
  // A bundle path may end in a slash; the program is the bundle's name.
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  if (EndsWithAppCaseless(name)) name.remove_suffix(4);
  if (name.empty()) return "";
  // Any slash makes the name a path (relative ones to the current folder), with no search.
  if (name.find('/') != std::string_view::npos) {
    std::string path(name);
    return IsExecutableFile(path) ? path : std::string();
  }
  std::string folder = ProgramFolder_SysSpawn();
  if (!folder.empty()) {
    std::string candidate = folder + (folder == "/" ? "" : "/") + std::string(name);
    if (IsExecutableFile(candidate)) return candidate;
  }
  const char* searchPath = std::getenv("PATH");
  // The fallback search list when PATH is unset.
  std::string_view rest = searchPath != nullptr ? searchPath : "/usr/local/bin:/usr/bin:/bin";
  for (;;) {
    size_t colon = rest.find(':');
    std::string_view entry = rest.substr(0, colon);
    // An empty entry means the current folder, as in the shell.
    std::string candidate = (entry.empty() ? std::string(".") : std::string(entry)) + "/" + std::string(name);
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return "";
}

int32_t Start_SysSpawn(std::string_view name, const std::vector<std::string>& arguments) {
  std::string path = Resolve_SysSpawn(name);
  if (path.empty()) return -1;
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(path.data());
  // Copied so that the caller's vector can stay const.
  std::vector<std::string> copies(arguments);  // posix_spawn wants writable strings
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  // posix_spawn reports failure by its return value, not by -1 and errno.
  if (posix_spawn(&child, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return int32_t(child);
}

int32_t Wait_SysSpawn(int32_t process) {
  if (process <= 0) return -1;
  int status = 0;
  pid_t done;
  do {
    done = waitpid(pid_t(process), &status, 0);
  } while (done < 0 && errno == EINTR);
  if (done < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // This follows the shell's convention: SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void Release_SysSpawn(int32_t process) {
  if (process <= 0) return;
  // A detached waiter keeps the ended program from staying behind as a zombie.
  try {
    // The detached thread blocks in waitpid until the child ends.
    std::thread([process] { Wait_SysSpawn(process); }).detach();
  } catch (const std::system_error&) {
    // Without a thread the child is reaped by init once this program ends.
  }
}
