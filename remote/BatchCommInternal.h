#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "remote/BatchComm.h"

// State of the batch link shared by the transport and the link's own commands.

namespace batchcomm {

struct Connection {
  int32_t ReadSignature = 0;
  int32_t WriteSignature = 0;
  int32_t LastInSignature = -1;
  int32_t LastOutSignature = 0;
  // The reply stack: lines waiting for this connection's next block, oldest
  // first, and the bytes they hold.
  std::vector<std::string> Pending;
  int64_t PendingBytes = 0;
};

struct Link {
  bool IsSender = false;
  bool Polling = false;
  bool MultiConnections = false;
  int32_t ConnectionsM1 = 0;
  int32_t AddressIndex = 0;
  int32_t Status = 0;
  bool Executing = false;
  bool UseReply = true;
  double MinSleepTime = 0.1;
  double ActiveSleepTime = 0.1;
  double NextReadTime = 0.0;
  double LastWriteTime = 0.0;
  int32_t TimeoutCount = 0;
  bool TimeoutOccurred = false;
  bool MissmatchOccurred = false;
  bool WriteHeartbeat = false;
  bool DebugLogToTermIO = false;
  bool DebugOutFile = false;
  // A receiver started before its controller made the in-file: the link
  // waits for the file and looks for it once a second.
  bool WaitingForInFile = false;
  Connection Connections[MaxConnections_BatchComm];
  std::string EchoString;
};

extern Link L;

// Results of one line for the transport.
struct LineResult {
  bool StopReading = false;
  bool Shutdown = false;
  bool StopLink = false;
  bool WaitForMacro = false;
};

// Handles the current line (GetCommand_BatchComm already taken): the
// application's command procedure first, then the link's own commands.
LineResult ProcessNextCommand(CommandProc_BatchComm command);

// Status and traffic lines (only while WriteToTermIO_BatchComm).
void WriteMessage(const std::string& text);
void WriteAction(const char* action, int32_t block, const std::string& text);
// Debug log file: opened a new one, or closed.
void OpenDebugLog();
void CloseDebugLog();

}  // namespace batchcomm
