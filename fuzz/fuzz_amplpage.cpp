// The amplifier-state page on the states a series brings from a file: the
// state block as the data files convert it, the series' lock-in block and the
// fields of the trace shown, decoded into the page, written as a listing and
// named as the trace's amplifier.
#include <cstring>

#include "amplifier/Amplifier.h"
#include "browser/ShowPulsed.h"
#include "browser/ShowPulsedBase.h"
#include "browser/ShowPulsedProcs.h"
#include "datafiles/Pulsed.h"
#include "export/ExpBase.h"
#include "potpanels/ShowAmplifier.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

// The block, the lock-in block, then the trace's amplifier index, data kind
// (2 bytes), recording mode, the configured amplifier type, and the choices
// (bit 0 clipboard output, bit 1 swapped block).
constexpr size_t LockInOffset = size_t(StateBlockSize_Amplifier);
constexpr size_t TraceOffset = LockInOffset + LockInParamsSize_Pulsed;
constexpr size_t InputSize = TraceOffset + 6;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitModule_Buffer();
  InitModule_TermIO();
  EchoToStdout_TermIO = false;
  InitModule_StimBase();
  InitModule_ShowPulsed();
  InitModule_ShowPulsedBase();
  InitModule_ExpBase();
  InitModule_ShowAmplifier();
  InitModule_ShowPulsedProcs();
  Settings_Setup.NotebookDigits = 8;
  for (int32_t item = AmplifierItem_ShowAmplifier; item <= TitleItem_ShowAmplifier + 1; ++item)
    WriteFlags_ShowPulsedBase[item] = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t input[InputSize] = {};
  std::memcpy(input, data, size < InputSize ? size : InputSize);
  static SeriesRecord series;
  static TraceRecord trace;
  std::memset(&series, 0, sizeof series);
  std::memset(&trace, 0, sizeof trace);
  ZentoState states[2];
  FileToState_Amplifier(input, states, (input[InputSize - 1] & 2) != 0);
  std::memcpy(series.AmplifierState, states, sizeof states);
  std::memcpy(series.LockInParams, input + LockInOffset, LockInParamsSize_Pulsed);
  trace.AmplIndex = char(input[TraceOffset]);
  std::memcpy(&trace.DataKind, input + TraceOffset + 1, 2);
  trace.RecordingMode = input[TraceOffset + 3];
  Settings_Setup.ActiveAmpl = input[TraceOffset + 4];
  AmplTarget_ShowAmplifier(&series, &trace);
  char text[64];
  DecodeAmplIndex_ShowAmplifier(&series, &trace, text);
  WriteToClip_ShowPulsedBase = (input[InputSize - 1] & 1) != 0;
  BufferDescriptor* paste = WriteToClip_ShowPulsedBase ? Create_Buffer("Edit.Paste", BufferOrganization::text) : nullptr;
  PasteBuffer_ShowPulsedBase = paste;
  OutputAmplState_ShowAmplifier(&series, &trace, true);
  WriteToClip_ShowPulsedBase = false;
  PasteBuffer_ShowPulsedBase = nullptr;
  return 0;
}
