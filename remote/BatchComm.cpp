#include "remote/BatchComm.h"

#include "amplifier/Amplifier.h"
#include "configdialogs/SetupDialog.h"
#include "protocols/ProtRunProcs.h"
#include "remote/BatchCommInternal.h"

// The transport of the batch link.

char InFile_BatchComm[256];
char OutFile_BatchComm[256];
bool WriteToTermIO_BatchComm = true;

namespace batchcomm {
Link L;
}  // namespace batchcomm

using batchcomm::L;

void InitModule_BatchComm() {
  L = batchcomm::Link{};
  Assign_Strings(InFile_BatchComm, "K5Batch.In");
  Assign_Strings(OutFile_BatchComm, "K5Batch.Out");
  WriteToTermIO_BatchComm = true;
  Clear_Strings(InputString_BatchComm);
  Clear_Strings(OutputString_BatchComm);
  Clear_Strings(Command_BatchComm);
  CommandLength_BatchComm = 0;
  InIndex_BatchComm = 0;
  Error_BatchComm = 0;
  Hook_GetSender_BatchComm = GetSender_BatchComm;
  Hook_GetPolling_BatchComm = GetPolling_BatchComm;
  Hook_SetError_BatchComm = [](int32_t code) { Error_BatchComm = uint8_t(code); };
  Hook_SetWriteToTermIO_BatchComm = [](bool on) { WriteToTermIO_BatchComm = on; };
}

bool GetSender_BatchComm() { return L.IsSender; }
bool GetPolling_BatchComm() { return L.Polling; }
bool GetTimeout_BatchComm() { return L.TimeoutOccurred; }
