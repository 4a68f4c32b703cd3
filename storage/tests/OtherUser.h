#pragma once
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

// For the cases that need the modes of files and folders to count: a run as
// root may enter and write anything, so such a case runs its part as the
// user nobody in a child process.

// The user nobody, whom a root run becomes to see the modes as a user sees
// them: the account, or why this machine cannot switch to it (no such
// user, or a container that refuses setuid). Empty reason: it can.
struct NobodyUser {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string refused;
};

inline NobodyUser Nobody() {
  NobodyUser user;
  const passwd* entry = ::getpwnam("nobody");
  if (entry == nullptr) {
    user.refused = "there is no user nobody to run as";
    return user;
  }
  user.uid = entry->pw_uid;
  user.gid = entry->pw_gid;
  // A child tries the switch and reports the error number it met.
  const pid_t pid = ::fork();
  if (pid == 0) {
    int failed = 0;
    if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) failed = errno;
    ::_exit(failed == 0 ? 0 : failed < 256 ? failed : 255);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    user.refused = "no child could be started to switch to nobody";
  else if (WEXITSTATUS(status) != 0)
    user.refused = std::string("switching to nobody is refused here: ") + std::strerror(WEXITSTATUS(status));
  return user;
}

// What run() reports, run by a user who is not root: this process when it
// runs as one, else a child that becomes nobody (root may write anywhere,
// whatever the modes say). Empty when the child could not become nobody.
inline std::string AsUser(const NobodyUser& nobody, const std::function<std::string()>& run) {
  if (::geteuid() != 0) return run();
  int report[2];
  if (::pipe(report) != 0) return "";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody.gid) != 0 || ::setuid(nobody.uid) != 0) ::_exit(1);
    const std::string text = run();
    const bool written = ::write(report[1], text.data(), text.size()) == ssize_t(text.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(report[1]);
  std::string text;
  char chunk[512];
  for (ssize_t n; (n = ::read(report[0], chunk, sizeof chunk)) > 0;) text.append(chunk, size_t(n));
  ::close(report[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "";
}
