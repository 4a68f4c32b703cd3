#include "platform/sys/SysSerial.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "platform/sys/SysFiles.h"
#include "platform/sys/SysText.h"

// The kernel's termios with free input and output speeds: glibc's termios
// offers only the classic speed codes, and 3600, 7200, 128000 and 256000 baud
// are none of them. Laid out as the kernel's struct termios2.
struct termios2 {
  tcflag_t c_iflag;
  tcflag_t c_oflag;
  tcflag_t c_cflag;
  tcflag_t c_lflag;
  cc_t c_line;
  cc_t c_cc[19];
  speed_t c_ispeed;
  speed_t c_ospeed;
};
#ifndef BOTHER
#define BOTHER 0010000
#endif

namespace {

constexpr int32_t PathLength = 1024;
constexpr int32_t PortErrorLength = 255;
constexpr int32_t GeneralErrorLength = 1024;
// How long a write waits for the device to take more bytes before it gives up.
constexpr int WriteStallMillis = 2000;

struct PortContext {
  std::string dialinPath;
  std::string calloutPath;
  int readFd = -1;
  int writeFd = -1;
  speed_t inputSpeed = 0;
  speed_t outputSpeed = 0;
  termios savedAttributes{};
  termios currentAttributes{};
  bool open = false;
  std::string name;
  std::string errorText;
};

std::vector<std::unique_ptr<PortContext>> DeviceList;
std::string gErrorMessage;
std::string DeviceFolder = "/dev";
std::string LinkFolder = [] {
  const char* env = std::getenv("QUORIX_SERIAL_LINKS");
  return std::string(env != nullptr ? env : "");
}();

std::mutex ServicesMutex;
std::map<std::string, SysSerialService> Services;

SysSerialService ServiceOf(const std::string& path)
{
  std::lock_guard lock(ServicesMutex);
  auto found = Services.find(path);
  return found != Services.end() ? found->second : SysSerialService{};
}

PortContext* Port(int32_t port)
{
  if (port < 1 || port > int32_t(DeviceList.size())) return nullptr;
  return DeviceList[size_t(port - 1)].get();
}

// The first error stays until it is read.
void SetError(int32_t port, const char* format, ...)
{
  char text[GeneralErrorLength + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (PortContext* p = Port(port)) {
    if (p->errorText.empty()) p->errorText.assign(text, std::min<size_t>(std::strlen(text), PortErrorLength));
  } else if (gErrorMessage.empty()) {
    gErrorMessage = text;
  }
}

// A device's path as the program's texts spell it (Mac OS Roman; a letter
// it lacks shows as '?'): the system gives paths in UTF-8.
std::string Shown(const std::string& path)
{
  std::string roman;
  FromOSPath_SysFiles(path, roman);
  return roman;
}

void SetSystemError(int32_t port, const char* format, const std::string& path, int error)
{
  SetError(port, format, Shown(path).c_str(), std::strerror(error), error);
}

// Linux keeps a tty's exclusive flag while anyone (for a pseudo-terminal: its
// master) still holds it, so we give it up before closing; otherwise the next
// open by an ordinary user would be refused as busy.
void CloseExclusive(int fd)
{
  ::ioctl(fd, TIOCNXCL);
  ::close(fd);
}

// Opens, locks and reads the attributes of a device once, as the port list
// is built: a device another program holds, or that is no serial device at
// all, fails here and is not offered.
bool Examine(PortContext& p, const std::string& path, bool dialIn)
{
  int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY;
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) {
    SetSystemError(0, "Error opening serial port %s - %s(%d).\n", path, errno);
    return false;
  }
  if (dialIn && ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    SetSystemError(0, "Error opening serial port %s - %s(%d).\n", path, errno);
    ::close(fd);
    return false;
  }
  bool ok = true;
  if (::ioctl(fd, TIOCEXCL) != 0) {
    SetSystemError(0, "Error setting TIOCEXCL on %s - %s(%d).\n", path, errno);
    ok = false;
  } else if (!dialIn && ::fcntl(fd, F_SETFL, 0) != 0) {
    SetSystemError(0, "Error clearing F_SETFL %s - %s(%d).\n", path, errno);
    ok = false;
  } else {
    termios attributes{};
    if (::tcgetattr(fd, &attributes) != 0) {
      SetSystemError(0, "Error getting tty attributes %s - %s(%d).\n", path, errno);
      ok = false;
    } else if (dialIn) {
      p.inputSpeed = cfgetispeed(&attributes);
    } else {
      p.outputSpeed = cfgetospeed(&attributes);
    }
  }
  CloseExclusive(fd);
  return ok;
}

// Number at the end of a device name, so that ttyS2 comes before ttyS10.
bool NaturalLess(const std::string& a, const std::string& b)
{
  auto split = [](const std::string& s) {
    size_t digits = s.size();
    while (digits > 0 && s[digits - 1] >= '0' && s[digits - 1] <= '9') --digits;
    long number = digits < s.size() ? std::strtol(s.c_str() + digits, nullptr, 10) : -1;
    return std::make_pair(s.substr(0, digits), number);
  };
  auto sa = split(a), sb = split(b);
  if (sa.first != sb.first) return sa.first < sb.first;
  if (sa.second != sb.second) return sa.second < sb.second;
  return a < b;
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
  std::vector<std::string> names;
  if (folder.empty()) return names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end(), NaturalLess);
  return names;
}

void AddPort(const std::string& name, const std::string& path)
{
  if (name.size() > size_t(PathLength) || path.size() > size_t(PathLength)) return;
  // The program names its ports in Mac OS Roman: a link's UTF-8 name is
  // converted once, and one it cannot spell, which could never be chosen, is
  // not offered.
  char roman[PathLength + 1];
  if (!RomanFromUtf8_SysText(name.c_str(), int32_t(name.size()), roman, PathLength)) return;
  auto p = std::make_unique<PortContext>();
  p->name = roman;
  p->calloutPath = path;
  // Linux has one device for both directions; its dial-in side is the same node.
  p->dialinPath = path;
  bool failed = !Examine(*p, p->calloutPath, false) || !Examine(*p, p->dialinPath, true);
  if (!failed) DeviceList.push_back(std::move(p));
}

void DetectedPorts()
{
  static const char* const kinds[] = {"ttyS", "ttyUSB", "ttyACM"};
  std::vector<std::string> devices = FolderEntries(DeviceFolder);
  for (const char* kind : kinds) {
    for (const std::string& name : devices) {
      if (name.rfind(kind, 0) != 0) continue;
      const std::string rest = name.substr(std::strlen(kind));
      if (rest.empty() || rest.find_first_not_of("0123456789") != std::string::npos) continue;
      AddPort(name, DeviceFolder + "/" + name);
    }
  }
  for (const std::string& name : FolderEntries(LinkFolder)) AddPort(name, LinkFolder + "/" + name);
}

struct SpeedCode {
  int32_t baud;
  speed_t code;  // 0: not a classic termios speed, set through termios2
};
constexpr SpeedCode Speeds[] = {
    {300, B300},   {600, B600},       {1200, B1200},     {1800, B1800},   {2400, B2400},
    {3600, 0},     {4800, B4800},     {7200, 0},         {9600, B9600},   {19200, B19200},
    {38400, B38400}, {57600, B57600}, {115200, B115200}, {128000, 0},     {256000, 0}};

const SpeedCode& SpeedOf(int32_t speedCode)
{
  if (speedCode < 0 || speedCode >= int32_t(std::size(Speeds))) return Speeds[8];
  return Speeds[speedCode];
}

void ApplyConfig(termios& t, const int32_t config[ConfigLength_SysSerial])
{
  cfmakeraw(&t);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 10;
  const SpeedCode& speed = SpeedOf(config[0]);
  cfsetspeed(&t, speed.code != 0 ? speed.code : B38400);
  t.c_cflag |= CREAD | CLOCAL;
  if (config[1] == 1)
    t.c_cflag &= ~tcflag_t(CSTOPB);
  else
    t.c_cflag |= CSTOPB;
  t.c_cflag &= ~tcflag_t(PARENB | PARODD);
  if (config[2] == 0 || config[2] == 1)
    t.c_cflag |= PARENB;
  else if (config[2] == 2)
    t.c_cflag |= PARENB | PARODD;
  t.c_cflag &= ~tcflag_t(CSIZE);
  switch (config[3]) {
    case 0: t.c_cflag |= CS5; break;
    case 1: t.c_cflag |= CS6; break;
    case 2: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
  }
  if (config[4] != 0)
    t.c_iflag |= IXON | IXOFF;
  else
    t.c_iflag &= ~tcflag_t(IXON | IXOFF);
  if (config[5] != 0)
    t.c_cflag |= CRTSCTS;
  else
    t.c_cflag &= ~tcflag_t(CRTSCTS);
}

bool SetFreeSpeed(int fd, int32_t baud)
{
  termios2 t2{};
  if (::ioctl(fd, TCGETS2, &t2) != 0) return false;
  t2.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << 16));
  t2.c_cflag |= BOTHER | (BOTHER << 16);
  t2.c_ispeed = speed_t(baud);
  t2.c_ospeed = speed_t(baud);
  return ::ioctl(fd, TCSETS2, &t2) == 0;
}

void CopyOut(const std::string& text, char* buffer, int32_t length)
{
  if (buffer == nullptr || length < 0) return;
  size_t n = std::min({text.size(), size_t(length), size_t(PathLength)});
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace

void SetService_SysSerial(const std::string& path, SysSerialService service)
{
  std::lock_guard lock(ServicesMutex);
  Services[path] = std::move(service);
}

void RemoveService_SysSerial(const std::string& path)
{
  std::lock_guard lock(ServicesMutex);
  Services.erase(path);
}

void SetLinkFolder_SysSerial(const std::string& linkFolder) { LinkFolder = linkFolder; }

std::string LinkFolder_SysSerial() { return LinkFolder; }

void SetFolders_SysSerial(const char* deviceFolder, const char* linkFolder)
{
  DeviceFolder = deviceFolder != nullptr ? deviceFolder : "";
  LinkFolder = linkFolder != nullptr ? linkFolder : "";
}

int32_t Baud_SysSerial(int32_t speedCode) { return SpeedOf(speedCode).baud; }

void SIO_Init()
{
  gErrorMessage.clear();
  for (auto& p : DeviceList) {
    if (p->open) {
      ::tcsetattr(p->readFd, TCSANOW, &p->savedAttributes);
      CloseExclusive(p->readFd);
    }
  }
  DeviceList.clear();
  DetectedPorts();
}

int32_t SIO_PortCount() { return int32_t(DeviceList.size()); }

void SIO_GetPortName(int32_t port, char* buffer, int32_t length)
{
  PortContext* p = Port(port);
  if (p == nullptr) {
    CopyOut("", buffer, length);
    SetError(port, "Illegal serial port");
    return;
  }
  CopyOut(p->name, buffer, length);
}

int32_t SIO_PortLookup(const char* name)
{
  if (name == nullptr) return 0;
  for (size_t i = 0; i < DeviceList.size(); ++i)
    if (DeviceList[i]->name == name) return int32_t(i + 1);
  // A configured name may be the beginning of a port's name only: the first
  // such port in detection order serves it.
  const size_t n = std::strlen(name);
  for (size_t i = 0; i < DeviceList.size(); ++i)
    if (DeviceList[i]->name.compare(0, n, name) == 0) return int32_t(i + 1);
  return 0;
}

int32_t SIO_OpenPort(const char* name, const int32_t config[ConfigLength_SysSerial])
{
  int32_t port = SIO_PortLookup(name);
  PortContext* p = Port(port);
  if (p == nullptr) return 0;
  if (p->open) {
    SetError(port, "Port is busy/open");
    return 0;
  }
  int fd = ::open(p->calloutPath.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    int error = errno;
    SetError(port, "%s %s - %s(%d).\n", "Error opening serial port", Shown(p->calloutPath).c_str(),
             std::strerror(error), error);
    return 0;
  }
  if (::ioctl(fd, TIOCEXCL) != 0) {
    SetSystemError(port, "Error setting TIOCEXCL on %s - %s(%d).\n", p->calloutPath, errno);
    ::close(fd);
    return 0;
  }
  if (::tcgetattr(fd, &p->savedAttributes) != 0) {
    SetSystemError(port, "Error getting tty attributes %s - %s(%d).\n", p->calloutPath, errno);
    CloseExclusive(fd);
    return 0;
  }
  p->currentAttributes = p->savedAttributes;
  ApplyConfig(p->currentAttributes, config);
  const SpeedCode& speed = SpeedOf(config[0]);
  if (::tcsetattr(fd, TCSANOW, &p->currentAttributes) != 0 ||
      (speed.code == 0 && !SetFreeSpeed(fd, speed.baud))) {
    SetSystemError(port, "Error setting tty attributes %s - %s(%d).\n", p->calloutPath, errno);
    CloseExclusive(fd);
    return 0;
  }
  // DTR, RTS, secondary receive and CTS. A device without modem lines (a
  // pseudo-terminal) has nothing to set; any other failure is only noted.
  int lines = 54;
  if (::ioctl(fd, TIOCMSET, &lines) != 0) {
    if (errno != ENOTTY && errno != EINVAL)
      SetSystemError(port, "Error setting handshake lines %s - %s(%d).\n", p->calloutPath, errno);
  } else if (::ioctl(fd, TIOCMGET, &lines) != 0) {
    SetSystemError(port, "Error getting handshake lines %s - %s(%d).\n", p->calloutPath, errno);
  }
  p->open = true;
  p->readFd = fd;
  p->writeFd = fd;
  return port;
}

void SIO_ClosePort(int32_t port)
{
  PortContext* p = Port(port);
  if (p == nullptr || !p->open) return;
  if (::tcsetattr(p->readFd, TCSANOW, &p->savedAttributes) != 0) {
    int error = errno;
    SetError(port, "Error resetting tty attributes - %s(%d).\n", std::strerror(error), error);
  }
  CloseExclusive(p->readFd);
  p->readFd = -1;
  p->writeFd = -1;
  p->open = false;
}

int32_t SIO_WriteBuffer(int32_t port, const void* buffer, int32_t length)
{
  PortContext* p = Port(port);
  if (p == nullptr || !p->open) {
    SetError(port, "Port not open");
    return -1;
  }
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  int32_t written = 0;
  while (written < length) {
    ssize_t n = ::write(p->writeFd, bytes + written, size_t(length - written));
    if (n > 0) {
      written += int32_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      SetSystemError(port, "Error writing to serial port %s - %s(%d).\n", p->calloutPath, errno);
      return -1;
    }
    // The device's output queue is full: wait until it takes more.
    pollfd ready{p->writeFd, POLLOUT, 0};
    int polled = ::poll(&ready, 1, WriteStallMillis);
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) {
      SetSystemError(port, "Error writing to serial port %s - %s(%d).\n", p->calloutPath, errno);
      return -1;
    }
    if (polled == 0 || (ready.revents & (POLLERR | POLLHUP)) != 0) {
      SetSystemError(port, "Error writing to serial port %s - %s(%d).\n", p->calloutPath,
                     polled == 0 ? ETIMEDOUT : EIO);
      return -1;
    }
  }
  if (const SysSerialService service = ServiceOf(p->calloutPath); service.written) service.written(written);
  return written;
}

namespace {

// Takes what arrived, at most limit bytes, keeping those that `keep` accepts:
// 0, -2 when the limit was reached before the input was empty, -1 when the
// line failed or hung up (the reason in the port's error text).
int32_t ReadInto(int32_t port, unsigned char* buffer, int32_t limit, int32_t& count, bool (*keep)(unsigned char)) {
  count = 0;
  PortContext* p = Port(port);
  if (p == nullptr || !p->open || buffer == nullptr) {
    SetError(port, "Port not open");
    return 0;
  }
  if (const SysSerialService service = ServiceOf(p->calloutPath); service.reading) service.reading();
  while (count < limit) {
    unsigned char byte = 0;
    const ssize_t n = ::read(p->readFd, &byte, 1);
    if (n == 1) {
      if (keep(byte)) buffer[count++] = byte;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    // End of file on a serial line: the device on the other side hung up.
    SetSystemError(port, "Error reading from serial port %s - %s(%d).\n", p->calloutPath, n == 0 ? EIO : errno);
    return -1;
  }
  if (count >= limit) {
    int pending = 0;
    if (::ioctl(p->readFd, FIONREAD, &pending) == 0 && pending > 0) {
      SetError(port, "Read overflow");
      return -2;
    }
  }
  return 0;
}

bool SevenBitCharacter(unsigned char byte) { return byte >= 1 && byte <= 127; }
bool AnyByte(unsigned char) { return true; }

}  // namespace

int32_t SIO_BusyReadString(int32_t port, char* buffer, int32_t& count)
{
  const int32_t limit = std::max(count, int32_t(0));
  count = 0;
  if (buffer == nullptr) {
    SetError(port, "Port not open");
    return 0;
  }
  buffer[0] = '\0';
  // A text has no room for a failure of the line: what came before it stays.
  const int32_t result = ReadInto(port, reinterpret_cast<unsigned char*>(buffer), limit, count, SevenBitCharacter);
  buffer[count] = '\0';
  return result < 0 && result != -2 ? 0 : result;
}

int32_t SIO_ReadBytes(int32_t port, void* buffer, int32_t capacity, int32_t& count)
{
  return ReadInto(port, static_cast<unsigned char*>(buffer), std::max(capacity, int32_t(0)), count, AnyByte);
}

void SIO_Flush(int32_t port)
{
  PortContext* p = Port(port);
  if (p == nullptr || !p->open) {
    SetError(port, "Port not open");
    return;
  }
  if (::tcflush(p->readFd, TCIOFLUSH) != 0)
    SetSystemError(port, "Error with TIOCFLUSH on %s - %s(%d).\n", p->calloutPath, errno);
}

void SIO_GetError(int32_t port, char* buffer, int32_t length)
{
  if (PortContext* p = Port(port)) {
    CopyOut(p->errorText, buffer, length);
    p->errorText.clear();
  } else {
    CopyOut(gErrorMessage, buffer, length);
    gErrorMessage.clear();
  }
}
