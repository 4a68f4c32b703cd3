#include "platform/sim/SimZento80.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

#include "platform/sim/SimEchemCell.h"
#include "platform/sim/SimSerialLine.h"
#include "platform/sim/SimWorld.h"
#include "platform/sim/SimWorldInternal.h"
#include "platform/sys/SysClock.h"
#include "platform/sys/SysSerial.h"

namespace {

// How long (real time) the instrument waits for bytes the kernel still hands
// across the pseudo-terminal.
constexpr int TransferMillis = 2000;

struct Instrument {
  SimZento80Config config;
  int master = -1;
  int slave = -1;  // kept open: the instrument sees when its replies are ready on the line
  std::string link;
  bool remote = true;
  int32_t cell = 0, bandwidth = 0, mode = 0, filter = 0, external = 0, rangeDigit = 0, booster = 0;
  bool overload = false;
  bool overloadSince = false;     // a monitor went beyond its full scale since the last "N"
  std::string serial;
  std::string inbox;              // received characters of a command not yet complete
  std::vector<std::string> received;
  SimZento80Fault fault = SimZento80Fault::None;
  std::string held;               // a reply held back by the out-of-order fault
  std::string rest;               // the second half of a split reply, for a later read
  bool restArmed = false;
  int32_t sources[2] = {-1, -1};
  int32_t stimNet = -1;
  // How the electrochemical cell is driven now.
  SimEchemDrive drive = SimEchemDrive::Open;
  double driveValue = 0.0;
};

std::recursive_mutex Lock;
std::vector<std::unique_ptr<Instrument>> Instruments;

Instrument* Find(int32_t id)
{
  if (id < 0 || id >= int32_t(Instruments.size())) return nullptr;
  return Instruments[size_t(id)].get();
}

// Waits until the slave side holds at least count more bytes than before.
void WaitUntilReadable(const Instrument& z, int before, int count)
{
  for (int waited = 0; waited < TransferMillis; ++waited) {
    int pending = 0;
    if (::ioctl(z.slave, FIONREAD, &pending) != 0 || pending >= before + count) return;
    ::usleep(1000);
  }
}

void Put(Instrument& z, const std::string& bytes)
{
  if (bytes.empty()) return;
  int before = 0;
  ::ioctl(z.slave, FIONREAD, &before);
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::write(z.master, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += size_t(n);
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    } else {
      pollfd ready{z.master, POLLOUT, 0};
      if (::poll(&ready, 1, TransferMillis) <= 0) return;
    }
  }
  WaitUntilReadable(z, before, int(bytes.size()));
}

char Digit(int32_t value) { return char('0' + value); }

bool ReadOverload(Instrument& z, double t);

// The reply to one command, the state changed by it.
std::string Reply(Instrument& z, const std::string& c)
{
  auto digitIn = [&](int32_t low, int32_t high, int32_t& value) {
    if (c.size() != 2 || c[1] < char('0' + low) || c[1] > char('0' + high)) return false;
    value = c[1] - '0';
    return true;
  };
  auto query = [&](int32_t value) { return std::string(1, c[0]) + Digit(value) + "\r"; };
  // A setting is confirmed by its own echo: its letter alone would join the
  // next reply on the program's side.
  const std::string confirm = c + "\r";
  if (c == "8") {
    z.remote = true;
    return confirm;
  }
  if (c == "9") {
    z.remote = false;
    return confirm;
  }
  if (c.size() == 1) {
    switch (c[0]) {
      case 'J': return query(z.bandwidth);
      case 'K': return query(z.rangeDigit);
      case 'L': return query(z.filter);
      case 'M': return query(z.cell);
      case 'N': return query(ReadOverload(z, Now_SysClock()) ? 1 : 0);
      case 'T': return query(z.mode);
      case 'V': return query(z.external);
      case 'Y': return query(z.booster);
      case 'W': return "W" + z.serial + "\r";
      default: return "X\r";
    }
  }
  int32_t value = 0;
  // Settings are taken only under remote control; the front panel rules otherwise.
  switch (c[0]) {
    case 'R':
      if (!digitIn(0, 2, value)) return "X\r";
      if (z.remote) z.cell = value;
      return confirm;
    case 'O':
      if (!digitIn(0, 8, value)) return "X\r";
      if (z.remote) z.bandwidth = value;
      return confirm;
    case 'S':
      if (!digitIn(0, 1, value)) return "X\r";
      if (z.remote) z.mode = value;
      return confirm;
    case 'Q':
      if (!digitIn(0, 5, value)) return "X\r";
      if (z.remote) z.filter = value;
      return confirm;
    case 'U':
      if (!digitIn(0, 1, value)) return "X\r";
      if (z.remote) z.external = value;
      return confirm;
    case 'P':
      if (!digitIn(0, 7, value)) return "X\r";
      if (z.remote) z.rangeDigit = value;
      return confirm;
    default: return "X\r";
  }
}

// The replies as the line carries them, with the fault armed.
std::string Deliver(Instrument& z, const std::string& reply, bool query)
{
  switch (z.fault) {
    case SimZento80Fault::Silence: return "";
    case SimZento80Fault::XReply:
      z.fault = SimZento80Fault::None;
      return "X\r";
    case SimZento80Fault::OutOfOrder:
      if (z.held.empty()) {
        z.held = reply;
        return "";
      }
      z.fault = SimZento80Fault::None;
      return reply + std::exchange(z.held, std::string());
    case SimZento80Fault::SplitReply:
      if (!query || reply.size() < 3) return reply;
      z.fault = SimZento80Fault::None;
      z.rest = reply.substr(1);
      z.restArmed = false;
      return reply.substr(0, 1) + "\r";
    case SimZento80Fault::None: break;
  }
  return reply;
}

void Take(Instrument& z, int32_t count)
{
  std::string bytes;
  char buffer[256];
  for (int waited = 0; int32_t(bytes.size()) < count && waited < TransferMillis;) {
    const ssize_t n = ::read(z.master, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, size_t(n));
      continue;
    }
    pollfd ready{z.master, POLLIN, 0};
    ::poll(&ready, 1, 1);
    ++waited;
  }
  std::string out;
  for (char ch : bytes) {
    if (ch != '\r') {
      if (z.inbox.size() < 64) z.inbox += ch;
      continue;
    }
    const std::string command = std::exchange(z.inbox, std::string());
    z.received.push_back(command);
    out += Deliver(z, Reply(z, command), command.size() == 1);
  }
  Put(z, out);
}

// The second half of a split reply comes with the read after the one that
// takes the first.
void BeforeRead(Instrument& z)
{
  if (z.rest.empty()) return;
  if (!z.restArmed) {
    z.restArmed = true;
    return;
  }
  Put(z, std::exchange(z.rest, std::string()));
}

double Gain(const Instrument& z)
{
  const int32_t range = 7 - z.rangeDigit;
  return std::pow(10.0, range);
}

// Working electrode against reference, and the cell current, at time t: the
// cell on, the potential (potentiostatic) or the current (galvanostatic)
// follows the stimulus input; in standby and at open circuit no current flows.
void Cell(Instrument& z, double t, double& volts, double& amperes)
{
  const double stim = z.stimNet >= 0 ? NetVolts_SimWorld(z.stimNet, t) : 0.0;
  SimEchemDrive drive = SimEchemDrive::Open;
  double value = 0.0;
  if (z.cell == 1) {
    drive = z.mode == 0 ? SimEchemDrive::Potential : SimEchemDrive::Current;
    value = z.mode == 0 ? stim : stim / Gain(z);
  }
  if (z.config.echem_cell >= 0) {
    if (drive != z.drive || value != z.driveValue) {
      Drive_SimEchemCell(z.config.echem_cell, drive, value, t);
      z.drive = drive;
      z.driveValue = value;
    }
    volts = Potential_SimEchemCell(z.config.echem_cell, t);
    amperes = Current_SimEchemCell(z.config.echem_cell, t);
    return;
  }
  volts = drive == SimEchemDrive::Potential ? value : drive == SimEchemDrive::Current ? value * z.config.cell_r : 0.0;
  amperes = drive == SimEchemDrive::Potential ? value / z.config.cell_r : drive == SimEchemDrive::Current ? value : 0.0;
}

double Clip(double v) { return std::clamp(v, -10.5, 10.5); }

double RawPotential(Instrument& z, double t)
{
  double e = 0.0, i = 0.0;
  Cell(z, t, e, i);
  return z.config.e_gain * e + z.config.e_offset;
}

double RawCurrent(Instrument& z, double t)
{
  double e = 0.0, i = 0.0;
  Cell(z, t, e, i);
  return z.config.i_gain * i * Gain(z) + z.config.i_offset;
}

// The instrument overloads while a monitor is beyond the 10 V of its full
// scale (the current converter past the range's full current).
constexpr double FullScale = 10.0;

// A monitor as it is sampled: beyond its full scale it sets the overload
// that the next "N" reports.
double Watched(Instrument& z, double volts)
{
  if (std::fabs(volts) > FullScale) z.overloadSince = true;
  return Clip(volts);
}

double Potential(Instrument& z, double t) { return Watched(z, RawPotential(z, t)); }

double Current(Instrument& z, double t) { return Watched(z, RawCurrent(z, t)); }

// "N" holds an overload until it is asked: set while a monitor is beyond its
// full scale, reported by the next "N", and cleared by that one once both
// monitors are back within it, so that a program that polls misses no
// overload between two queries. The overload a test or world file sets is
// held up whatever the monitors say.
bool ReadOverload(Instrument& z, double t)
{
  const bool now = std::fabs(RawCurrent(z, t)) > FullScale || std::fabs(RawPotential(z, t)) > FullScale;
  const bool since = z.overloadSince;
  z.overloadSince = now;
  return z.overload || now || since;
}

bool Valid(const SimZento80Config& c)
{
  return c.serial.size() == 7 && c.booster >= 0 && c.booster <= 2 && c.cell >= 0 && c.cell <= 2 &&
         c.bandwidth >= 0 && c.bandwidth <= 8 && c.mode >= 0 && c.mode <= 1 && c.filter >= 0 && c.filter <= 5 &&
         c.external >= 0 && c.external <= 1 && c.range_digit >= 0 && c.range_digit <= 7 && c.cell_r > 0.0 &&
         !c.name.empty() && c.name.find('/') == std::string::npos;
}

}  // namespace

int32_t Add_SimZento80(const SimZento80Config& config)
{
  if (!Valid(config)) return -1;
  auto z = std::make_unique<Instrument>();
  z->config = config;
  const std::string folder = config.link_folder.empty() ? LinkFolder_SysSerial() : config.link_folder;
  if (folder.empty()) return -1;
  z->link = folder + "/" + config.name;
  std::string device;
  if (!OpenLinkedPty_SimSerialLine(z->link, z->master, z->slave, device)) return -1;
  z->serial = config.serial;
  z->booster = config.booster;
  z->overload = config.overload;
  z->cell = config.cell;
  z->bandwidth = config.bandwidth;
  z->mode = config.mode;
  z->filter = config.filter;
  z->external = config.external;
  z->rangeDigit = config.range_digit;
  z->fault = config.fault;
  Instrument* raw = z.get();
  std::lock_guard world(Mutex_SimWorld());
  std::lock_guard lock(Lock);
  const int32_t id = int32_t(Instruments.size());
  if (config.device >= 0 && IsAttached_SimWorld()) {
    const std::string base = "zento80 " + std::to_string(id);
    raw->stimNet = Net_SimWorld(base + " stimulus");
    const int32_t eNet = Net_SimWorld(base + " potential");
    const int32_t iNet = Net_SimWorld(base + " current");
    ConnectOutput_SimWorld(config.device, config.stim_dac, raw->stimNet);
    ConnectInput_SimWorld(config.device, config.voltage_adc, eNet);
    ConnectInput_SimWorld(config.device, config.current_adc, iNet);
    raw->sources[0] = AddNetSource_SimWorld(eNet, [raw](double t) {
      std::lock_guard l(Lock);
      return Potential(*raw, t);
    });
    raw->sources[1] = AddNetSource_SimWorld(iNet, [raw](double t) {
      std::lock_guard l(Lock);
      return Current(*raw, t);
    });
  }
  // The overload query reads the cell: the world's lock first, as the
  // sampling path takes them.
  SetService_SysSerial(raw->link, SysSerialService{[raw](int32_t count) {
                                                     std::lock_guard world(Mutex_SimWorld());
                                                     std::lock_guard l(Lock);
                                                     Take(*raw, count);
                                                   },
                                                   [raw] {
                                                     std::lock_guard world(Mutex_SimWorld());
                                                     std::lock_guard l(Lock);
                                                     BeforeRead(*raw);
                                                   }});
  Instruments.push_back(std::move(z));
  return id;
}

std::string LinkPath_SimZento80(int32_t id)
{
  std::lock_guard lock(Lock);
  const Instrument* z = Find(id);
  return z != nullptr ? z->link : std::string();
}

SimZento80State State_SimZento80(int32_t id)
{
  std::lock_guard lock(Lock);
  const Instrument* z = Find(id);
  if (z == nullptr) return SimZento80State{};
  return SimZento80State{z->remote, z->cell,        z->bandwidth, z->mode,     z->filter,
                         z->external, z->rangeDigit, z->booster,  z->overload, z->serial};
}

void SetOverload_SimZento80(int32_t id, bool on)
{
  std::lock_guard lock(Lock);
  if (Instrument* z = Find(id)) z->overload = on;
}

void SetBooster_SimZento80(int32_t id, int32_t kind)
{
  std::lock_guard lock(Lock);
  if (Instrument* z = Find(id); z != nullptr && kind >= 0 && kind <= 2) z->booster = kind;
}

void SetRangeDigit_SimZento80(int32_t id, int32_t digit)
{
  std::lock_guard lock(Lock);
  if (Instrument* z = Find(id); z != nullptr && digit >= 0 && digit <= 7) z->rangeDigit = digit;
}

void SetFault_SimZento80(int32_t id, SimZento80Fault fault)
{
  std::lock_guard lock(Lock);
  if (Instrument* z = Find(id)) {
    z->fault = fault;
    z->held.clear();
  }
}

std::vector<std::string> Received_SimZento80(int32_t id)
{
  std::lock_guard lock(Lock);
  const Instrument* z = Find(id);
  return z != nullptr ? z->received : std::vector<std::string>{};
}

void ClearReceived_SimZento80(int32_t id)
{
  std::lock_guard lock(Lock);
  if (Instrument* z = Find(id)) z->received.clear();
}

double PotentialMonitor_SimZento80(int32_t id, double t)
{
  std::lock_guard world(Mutex_SimWorld());
  std::lock_guard lock(Lock);
  Instrument* z = Find(id);
  return z != nullptr ? Potential(*z, t) : 0.0;
}

double CurrentMonitor_SimZento80(int32_t id, double t)
{
  std::lock_guard world(Mutex_SimWorld());
  std::lock_guard lock(Lock);
  Instrument* z = Find(id);
  return z != nullptr ? Current(*z, t) : 0.0;
}

std::string Answer_SimZento80(int32_t id, const std::string& command)
{
  std::lock_guard world(Mutex_SimWorld());
  std::lock_guard lock(Lock);
  Instrument* z = Find(id);
  return z != nullptr ? Reply(*z, command) : std::string();
}

void Clear_SimZento80()
{
  std::lock_guard world(Mutex_SimWorld());
  std::lock_guard lock(Lock);
  for (auto& z : Instruments) {
    RemoveService_SysSerial(z->link);
    for (int32_t source : z->sources)
      if (source >= 0 && IsAttached_SimWorld()) RemoveNetSource_SimWorld(source);
    ::unlink(z->link.c_str());
    ::close(z->master);
    ::close(z->slave);
  }
  Instruments.clear();
}
