// One line from the imaging program as the batch link's interpreter reads it:
// the imaging commands with their arguments and binhex blocks, handed to
// photometry's receiver with the imaging option on and no series to fill.
#include <cstring>
#include <string>

#include "photometry/Photometry.h"
#include "photometry/PhotometryPgf.h"
#include "platform/ui/UiResponder.h"
#include "remote/BatchComm.h"
#include "remote/StelComm.h"
#include "remote/StelCommProcs.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitModule_Buffer();
  InitModule_TermIO();
  InitModule_StimBase();
  InitModule_BatchComm();
  WriteToTermIO_BatchComm = false;
  InitModule_StelCommProcs();
  InitModule_Photometry();
  InitModule_PhotometryPgf();
  Settings_Setup.ImagingKind = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reset_UiResponder();
  std::string line(reinterpret_cast<const char*>(data), size);
  const size_t end = line.find_first_of(std::string("\r\n\0", 3));
  if (end != std::string::npos) line.erase(end);
  if (line.size() > 10239) line.resize(10239);
  // Only the imaging commands: the other commands of the interpreter open
  // files and windows, which their own targets cover.
  if (line.rfind("Imaging", 0) != 0 && line.rfind("Reply_Imaging", 0) != 0) return 0;
  if (!GetCommand_BatchComm(ConstStringRef(line.c_str(), int32_t(line.size())))) return 0;
  Process_StelCommands();
  Roi_Photometry.PendingCount = 0;
  InitModule_TermIO();
  return 0;
}
