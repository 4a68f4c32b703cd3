// A block of the batch link's in-file as a controlling program might leave it:
// the whole file is the input, read by a receiver that has just started on an
// empty in-file, and every line of it run through the link's own commands.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "FuzzInput.h"
#include "platform/ui/UiResponder.h"
#include "remote/BatchComm.h"
#include "runtime/TermIO.h"

namespace {

std::string InPath;
std::string OutPath;

void WritePrivate(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n <= 0) break;
    data += n;
    size -= size_t(n);
  }
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitModule_TermIO();
  InPath = fuzz::Folder() + "/K5Batch.In";
  OutPath = fuzz::Folder() + "/K5Batch.Out";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reset_UiResponder();
  InitModule_BatchComm();
  WriteToTermIO_BatchComm = false;
  Assign_Strings(InFile_BatchComm, fuzz::Ref(InPath));
  Assign_Strings(OutFile_BatchComm, fuzz::Ref(OutPath));
  WritePrivate(InPath, nullptr, 0);
  // The first byte picks the mode, so both reply forms are read.
  const bool polling = size > 0 && (data[0] & 1) != 0;
  if (!Startup_BatchComm(false, polling, 1, 0)) return 0;
  WritePrivate(InPath, data, size);
  // A long block is read over several passes: the link wants the next one at once.
  Process_BatchComm(nullptr, nullptr, nullptr);
  for (int pass = 0; pass < 100000 && IsOpen_BatchComm() && NextDeadline_BatchComm() == 0.0; ++pass)
    Process_BatchComm(nullptr, nullptr, nullptr);
  Shutdown_BatchComm();
  InitModule_TermIO();
  return 0;
}
