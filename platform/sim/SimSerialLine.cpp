/*
 * Keeps a table of pseudo-terminals under one mutex: the master end of each is held here as the
 * far device, and its slave is reached through a symlink named after the port. A line's id is its
 * index in the table, and no call removes a single line, so ids stay valid until Clear empties the
 * table. Send and Received work on the master end. The faults either repoint the link or close the
 * master.
 */
#include "platform/sim/SimSerialLine.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/sys/SysSerial.h"

namespace {

// A closed end is -1; hanging up closes only master, while slave stays open until Clear.
struct Line {
  int master = -1;
  int slave = -1;
  std::string device;
  std::string link;
};

std::mutex Lock;
std::vector<std::unique_ptr<Line>> Lines;

Line* Find(int32_t id) {
  // Negative or out-of-range ids give null, which every caller treats as an unknown line.
  return id >= 0 && id < int32_t(Lines.size()) ? Lines[size_t(id)].get() : nullptr;
}

void Close(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Points the link at a target, replacing what it pointed at.
bool Relink(const Line& line, const std::string& target) {
  ::unlink(line.link.c_str());
  return ::symlink(target.c_str(), line.link.c_str()) == 0;
}

}  // namespace

int32_t Add_SimSerialLine(const SimSerialLineConfig& config) {
  if (config.name.empty() || config.name.find('/') != std::string::npos) return -1;
  const std::string folder = config.link_folder.empty() ? LinkFolder_SysSerial() : config.link_folder;
  if (folder.empty()) return -1;
  std::lock_guard lock(Lock);
  if (Lines.size() >= size_t(MaxLines_SimSerialLine)) return -1;
  auto line = std::make_unique<Line>();
  line->link = folder + "/" + config.name;
  // Both ends are already closed when linking fails, so dropping the unique_ptr leaves nothing
  // behind.
  if (!OpenLinkedPty_SimSerialLine(line->link, line->master, line->slave, line->device)) return -1;
  Lines.push_back(std::move(line));
  return int32_t(Lines.size()) - 1;
}

bool OpenLinkedPty_SimSerialLine(const std::string& link, int& master, int& slave, std::string& device) {
  char path[256];
  if (::openpty(&master, &slave, path, nullptr, nullptr) != 0) return false;
  termios t{};
  // Raw mode keeps the bytes as sent: nothing is echoed back to the master and a CR stays a CR.
  if (::tcgetattr(slave, &t) == 0) {
    cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  ::fcntl(slave, F_SETFL, ::fcntl(slave, F_GETFL) | O_NONBLOCK);
  device = path;
  ::unlink(link.c_str());
  // symlink fails when the path exists, which is why the old link is unlinked just before.
  if (::symlink(path, link.c_str()) != 0) {
    Close(master);
    Close(slave);
    return false;
  }
  return true;
}

std::string LinkPath_SimSerialLine(int32_t id) {
  std::lock_guard lock(Lock);
  const Line* line = Find(id);
  return line != nullptr ? line->link : std::string();
}

std::string DevicePath_SimSerialLine(int32_t id) {
  std::lock_guard lock(Lock);
  const Line* line = Find(id);
  return line != nullptr ? line->device : std::string();
}

bool Send_SimSerialLine(int32_t id, const std::string& bytes) {
  std::lock_guard lock(Lock);
  Line* line = Find(id);
  if (line == nullptr || line->master < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    // The master does not block, so a full buffer makes write return without progress; poll then
    // waits up to 2 s for room, and a timeout returns false with part of the bytes sent.
    const ssize_t n = ::write(line->master, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += size_t(n);
      continue;
    }
    pollfd ready{line->master, POLLOUT, 0};
    if (::poll(&ready, 1, 2000) <= 0) return false;
  }
  // The kernel hands the bytes over through its work queue: they are there
  // for the program once its side can read them all.
  for (int round = 0; round < 200 && !bytes.empty(); ++round) {
    // Polls up to 200 times, 10 ms each, until the slave holds at least as many unread bytes as
    // were sent; either way the call returns true.
    int pending = 0;
    pollfd ready{line->slave, POLLIN, 0};
    if (::poll(&ready, 1, 10) > 0 && ::ioctl(line->slave, FIONREAD, &pending) == 0 &&
        pending >= int(bytes.size()))
      break;
  }
  return true;
}

std::string Received_SimSerialLine(int32_t id) {
  std::lock_guard lock(Lock);
  Line* line = Find(id);
  std::string got;
  if (line == nullptr || line->master < 0) return got;
  // What the program wrote may still be on its way through the kernel.
  pollfd ready{line->master, POLLIN, 0};
  // Waits up to 200 ms for the first byte, then drains the master without waiting until read
  // returns 0 or -1.
  if (::poll(&ready, 1, 200) <= 0) return got;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(line->master, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, size_t(n));
  }
  return got;
}

void SetOpenFault_SimSerialLine(int32_t id, bool on) {
  std::lock_guard lock(Lock);
  Line* line = Find(id);
  if (line == nullptr) return;
  // While the fault is on, the link points at the device path with ".gone" appended; clearing the
  // fault points it back at the device.
  Relink(*line, on ? line->device + ".gone" : line->device);
}

void HangUp_SimSerialLine(int32_t id) {
  std::lock_guard lock(Lock);
  Line* line = Find(id);
  if (line == nullptr) return;
  // With master at -1, Send returns false and Received returns an empty string from then on.
  Close(line->master);
}

void Clear_SimSerialLine() {
  std::lock_guard lock(Lock);
  for (auto& line : Lines) {
    ::unlink(line->link.c_str());
    Close(line->master);
    Close(line->slave);
  }
  // Ids start again at 0 for the next Add.
  Lines.clear();
}
