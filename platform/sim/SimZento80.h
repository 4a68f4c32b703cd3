#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The Zento 80 potentiostat on a serial line: the instrument sits on the
// master side of a pseudo-terminal whose slave is linked, under the port's
// name, into the folder of pseudo-terminal links that the serial layer lists
// (platform/sys/SysSerial). It answers the ASCII commands of its wire table
// in order, each reply starting with the command's letter and ending with CR,
// and keeps its state: remote or local, cell mode, control bandwidth, mode,
// current filter, external input, range, booster kind, overload and a
// seven-character serial number whose seventh letter names the model.
// Its current and potential monitors drive nets of the world through a cell
// (an electrochemical cell of the world, or a plain resistor between working
// and reference electrode), with hidden gain and offset errors, from the
// stimulus an interface output puts on its input. Its overload ("N") is on
// while a monitor is beyond its 10 V full scale, held until the next "N".
//
// The instrument answers at once: while a port of the program holds its line,
// the serial layer calls it after every write and before every read, so that
// what arrives when depends only on the program's time base.

enum class SimZento80Fault : int32_t {
  None = 0,
  Silence = 1,     // no reply at all while set
  XReply = 2,      // the next reply is "X" and CR
  OutOfOrder = 3,  // the next reply is held back until the one after it has gone
  SplitReply = 4   // the next reply with data comes as letter, CR, data, CR in two reads
};

struct SimZento80Config {
  std::string link_folder;       // where the slave's link goes; the serial layer's link folder when empty
  std::string name = "Zento80";  // the link's name, which is the port's name
  // The seventh letter names the model: 'A' a Zento 91, 'B' a Zento 99, 'C' a
  // Zento 81, 'D' a Zento 89, any other the Zento 80 itself.
  std::string serial = "123456E";
  int32_t booster = 0;           // 0 none, 1 the 20 A booster, 2 the 50 A booster
  bool overload = false;        // held up whatever the monitors say
  // Wire digits the instrument starts with.
  int32_t cell = 0;              // "M": 0 standby, 1 cell, 2 OCP
  int32_t bandwidth = 4;         // "J": 0..8
  int32_t mode = 0;              // "T": 0 potentiostatic, 1 galvanostatic
  int32_t filter = 3;            // "L": 0..5
  int32_t external = 0;          // "V": 0 or 1
  int32_t range_digit = 4;       // "K": 0..7, the range is 7 - digit
  // The analog side: -1 leaves the instrument off the world's nets.
  int32_t device = -1;           // the interface device of the world
  int32_t stim_dac = 0;          // its output that feeds the stimulus input
  int32_t voltage_adc = 0;       // its input of the potential monitor
  int32_t current_adc = 1;       // its input of the current monitor
  int32_t echem_cell = -1;       // the electrochemical cell (SimEchemCell) on its electrodes; -1 none ...
  double cell_r = 1000.0;        // ... and then a resistor of this many ohm
  double e_gain = 1.0, e_offset = 0.0;  // hidden errors of the potential monitor (volts)
  double i_gain = 1.0, i_offset = 0.0;  // ... and of the current monitor
  SimZento80Fault fault = SimZento80Fault::None;
};

// What the instrument holds now, as wire digits.
struct SimZento80State {
  bool remote;
  int32_t cell, bandwidth, mode, filter, external, range_digit, booster;
  bool overload;
  std::string serial;
};

// Adds the instrument (the pseudo-terminal and its link are made now; the
// serial layer lists it at its next detection). Its id, or -1 when the
// pseudo-terminal or the link cannot be made, or the configuration is out
// of range.
int32_t Add_SimZento80(const SimZento80Config& config);
// The link's path ("" for an unknown id).
std::string LinkPath_SimZento80(int32_t id);
SimZento80State State_SimZento80(int32_t id);
void SetOverload_SimZento80(int32_t id, bool on);
void SetBooster_SimZento80(int32_t id, int32_t kind);
void SetRangeDigit_SimZento80(int32_t id, int32_t digit);
void SetFault_SimZento80(int32_t id, SimZento80Fault fault);
// Commands received so far, each without its CR, oldest first.
std::vector<std::string> Received_SimZento80(int32_t id);
void ClearReceived_SimZento80(int32_t id);
// The monitors' volts now (before the world's converters).
double PotentialMonitor_SimZento80(int32_t id, double t);
double CurrentMonitor_SimZento80(int32_t id, double t);
// The reply the instrument gives to one command (without faults), CR included;
// applies a setting command to the state. Empty for an id it does not know.
std::string Answer_SimZento80(int32_t id, const std::string& command);
// Removes every instrument: links, pseudo-terminals, net sources.
void Clear_SimZento80();
