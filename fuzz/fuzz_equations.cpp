// The equations file, as the equation editor and the calculator read it: the
// records' labels for the list, the lookup of each label, and each equation
// text split into its parts and ranges and combined again.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/Parser.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "tools/ParserDialog.h"

namespace {
std::string Path;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitModule_Buffer();
  InitModule_TermIO();
  EchoToStdout_TermIO = false;
  InitSettings_SetupProcs(false);
  InitModule_Parser();
  InitModule_ParserDialog();
  Path = "/tmp/fuzz_equations_" + std::to_string(::getpid()) + ".txt";
  Assign_Strings(Settings_Setup.EquationsFile, ConstStringRef(Path.c_str(), int32_t(Path.size())));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(Path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  Reset_UiResponder();
  if (!LoadEquations_SetupProcs() || EquationsHandle_Parser == nullptr) return 0;
  const int32_t count = RecordCount_BufferText(EquationsHandle_Parser);
  for (int32_t n = 1; n <= count && n <= 64; ++n) {
    char record[TextLength_ParserDialog + 1] = "";
    Get_BufferText(EquationsHandle_Parser, n, record);
    char label[NameLength_ParserDialog + 1] = "";
    if (RecordLabel_ParserDialog(record, label)) {
      char full[NameLength_ParserDialog + 2] = "";
      Label_ParserDialog(label, full);
      char text[TextLength_ParserDialog + 1] = "";
      FindEquation_Parser(full, text);
    }
    if (Split_ParserDialog(record)) {
      int32_t part = -1;
      Combine_ParserDialog(part);
    }
  }
  return 0;
}
