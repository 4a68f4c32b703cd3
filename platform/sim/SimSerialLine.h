#pragma once
#include <cstdint>
#include <string>

// Plain serial lines of the simulated world: a device with no protocol of its
// own on the master side of a pseudo-terminal whose slave is linked, under the
// port's name, into the folder of pseudo-terminal links that the serial layer
// lists (platform/sys/SysSerial). The far side sends bytes when told and keeps
// what the program wrote; it can make the port fail to open (its link points
// nowhere) and fail while reading (it hangs up). At most eight lines, as the
// program offers eight ports.

struct SimSerialLineConfig {
  std::string link_folder;  // where the slave's link goes; the serial layer's link folder when empty
  std::string name;         // the link's name, which is the port's name
};

constexpr int32_t MaxLines_SimSerialLine = 8;

// Adds a line (the pseudo-terminal and its link are made now; the serial layer
// lists it at its next detection). Its id, or -1 when the name is empty or
// holds a '/', eight lines exist, or the pseudo-terminal or link cannot be made.
int32_t Add_SimSerialLine(const SimSerialLineConfig& config);
// The link's path and the pseudo-terminal's own device ("" for an unknown id);
// the device is where `stty -F` reads the line settings the program set.
std::string LinkPath_SimSerialLine(int32_t id);
std::string DevicePath_SimSerialLine(int32_t id);
// The far side sends bytes; they are ready to be read when the call returns.
// FALSE for an unknown id or a hung-up line.
bool Send_SimSerialLine(int32_t id, const std::string& bytes);
// What the program wrote since the last call, taken.
std::string Received_SimSerialLine(int32_t id);
// Open fault: the link points nowhere while set, so the port cannot be opened.
void SetOpenFault_SimSerialLine(int32_t id, bool on);
// Read fault: the far side hangs up (for good); reading the port fails.
void HangUp_SimSerialLine(int32_t id);
// The pseudo-terminal of a device on a serial line: both sides raw (a CR stays
// a CR, nothing is echoed) and not blocking, the slave linked under `link`
// (replacing what stood there). FALSE, with nothing left open, when it cannot
// be made; device := the slave's own path.
bool OpenLinkedPty_SimSerialLine(const std::string& link, int& master, int& slave, std::string& device);
// Removes every line: links and pseudo-terminals.
void Clear_SimSerialLine();
