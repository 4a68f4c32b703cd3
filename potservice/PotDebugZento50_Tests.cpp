// The panel's test runs: the test-control procedures it installs into the
// measuring layer, the test buttons and the chain, the range file and the
// report.
#include <cstring>

#include "ampcalibration/Protocol.h"
#include "ampcalibration/TestBase.h"
#include "appenv/Alert.h"
#include "appenv/MacEnv.h"
#include "appenv/Mouse.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "dialogs/ModDialogLoop.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/ZentoTypes.h"
#include "potservice/PotDebugZento50.h"
#include "potservice/PotDebugZento50Internal.h"
#include "potservice/Z5Measure.h"
#include "potservice/Z5Protocol.h"
#include "runtime/Strings.h"
#include "runtime/TermIO.h"
#include "storage/FileSelect.h"
#include "storage/IOFiles.h"
#include "storage/Setup.h"

using namespace PotDebugZento50Internal;

// Set by DoReadRange_PotDebugZento50 to its result. While it is false, each
// PrepareForTest_PotDebugZento50 tries to read the range file again.
bool ProtocolLoaded_PotDebugZento50 = false;
// Filled by ReadEEPROM and WriteEEPROM with the version string; the write uses only its first
// eight bytes.
char EEPROMStr_PotDebugZento50[129] = {};

bool DoAbort_PotDebugZento50() {
  // A program asked to quit takes the run down with it, paused or not.
  if (Quitting_MacEnv()) {
    Aborted_TestBase = true;
    return true;
  }
  return Aborted_TestBase;
}

bool Pausing_PotDebugZento50() { return Pausing_TestBase; }

// Returns false once the run is aborted, and true while not pausing or not stopped. Only a stopped
// pause leaves the answer to Repeat_TestBase.
bool ExecuteTest_PotDebugZento50() {
  if (DoAbort_PotDebugZento50()) return false;
  if (!Pausing_TestBase) return true;
  if (!Stopped_TestBase) return true;
  return Repeat_TestBase;
}

bool DoContinue_PotDebugZento50() {
  if (DoAbort_PotDebugZento50()) return true;
  // Up to 100 dialog polls, ending at the first one that returns false, let button clicks set the
  // abort, continue and repeat flags before they are read below.
  for (int32_t i = 0; i < 100; ++i)
    if (!DoPoll_ModDialogLoop(false)) break;
  if (DoAbort_PotDebugZento50()) return true;
  // In pause mode, a pending Continue clears Continue, Stopped and Repeat and lets the run go on.
  // Without it, the run is marked stopped and false is returned, so ExecuteTest_PotDebugZento50
  // then follows Repeat_TestBase.
  if (Pausing_TestBase) {
    if (GetCursorShape_Mouse() != Watch_Mouse) SetWatchCursor_Mouse();
    if (Continue_TestBase) {
      Continue_TestBase = Stopped_TestBase = Repeat_TestBase = false;
      RedrawControls();
      return true;
    }
    Stopped_TestBase = true;
    return false;
  }
  // Outside pause mode the answer is always true; a pending Continue is only cleared.
  if (GetCursorShape_Mouse() != Wait_Mouse) SetWaitCursor_Mouse();
  if (Continue_TestBase) {
    Continue_TestBase = Stopped_TestBase = Repeat_TestBase = false;
    RedrawControls();
  }
  return true;
}

namespace PotDebugZento50Internal {

void RangeFile(const char* prefix, StringRef name, StringRef path) {
  // The file name comes from the prefix, and the path is that of the shipped file with that name.
  RangeFileName_Z5Protocol(prefix, name);
  ShippedFile_IOFiles(name, path);
}

void InitializeTestConditions() {
  // Installs this file's four procedures as the measuring layer's controls. It then clears all
  // four run flags, so a flag left by an earlier run cannot stop or pause the new one.
  PausingProc_Z5Measure = Pausing_PotDebugZento50;
  DoAbortProc_Z5Measure = DoAbort_PotDebugZento50;
  ExecuteTestProc_Z5Measure = ExecuteTest_PotDebugZento50;
  DoContinueProc_Z5Measure = DoContinue_PotDebugZento50;
  Aborted_TestBase = Stopped_TestBase = Continue_TestBase = Repeat_TestBase = false;
  RedrawControls();
}

namespace {

bool NotInitialized() {
  // Returns true, after an alert naming the configured board, only when the interface is closed.
  if (Status_Brio() != Closed_Brio) return false;
  char text[160] = {};
  ToInterfaceName_BrioBase(Settings_Setup.ADBoard, text);
  Concat_Strings(text, " is not initialized.");
  OK_Alert(text);
  return true;
}

// A single test button: prepared, run, the state listed, the window reset.
void RunSingle(std::initializer_list<void (*)()> tests) {
  // Nothing runs when preparation fails. Otherwise the tests run in the order given, then the
  // state is written and the panel is reset.
  if (!PrepareForTest_PotDebugZento50()) return;
  for (void (*t)() : tests) t();
  DoWriteState();
  ResetDialog();
}

}  // namespace

void TestMux() { RunSingle({MuxTransfer_Z5Measure}); }
// The offsets are measured before the stimulus scale, and the initial DAC after it.
void TestStimScale() { RunSingle({InitDacAndSubtrDacOffsets_Z5Measure, StimScale_Z5Measure, InitDac_Z5Measure}); }
void TestStimFilter() { RunSingle({StimFilter_Z5Measure, StimFilterTau_Z5Measure}); }
void TestWorkElectrode() { RunSingle({WorkingElectrode_Z5Measure}); }
void TestCurrentRange() { RunSingle({CurrentRange_Z5Measure}); }
void TestCurrentOutAmpl() { RunSingle({CurrentOutputAmplifier_Z5Measure}); }
void TestVoltageOutAmpl() { RunSingle({VoltageOutputAmplifier_Z5Measure}); }
void TestCurrentFilter() { RunSingle({CurrentFilter_Z5Measure, CurrentFilterTau_Z5Measure}); }
void TestVoltageFilter() { RunSingle({VoltageFilter_Z5Measure, VoltageFilterTau_Z5Measure}); }
void TestControlAmplifier() { RunSingle({ControlAmpOffsetDac_Z5Measure, ControlAmplifierTau_Z5Measure}); }
void TestClampGain() { RunSingle({ClampGain_Z5Measure}); }
void TestIRCompGain() { RunSingle({IRCompGain_Z5Measure}); }
void TestCMR1() { RunSingle({CMR1_Z5Measure}); }
void TestCMR2() { RunSingle({CMR2_Z5Measure}); }
void TestMeasVoltOff() { RunSingle({MeasuredVoltOffDac_Z5Measure}); }
void TestOCPOffset() { RunSingle({OCP_OffsetDac_Z5Measure}); }
void TestSubtrDac() { RunSingle({SubtrDac_Z5Measure}); }

void TestAllWithFilters() {
  if (PrepareForTest_PotDebugZento50()) DoTestAll_PotDebugZento50(true);
}

void TestNoFilter() {
  if (PrepareForTest_PotDebugZento50()) DoTestAll_PotDebugZento50(false);
}

void ReadRange() { DoReadRange_PotDebugZento50(); }

void WriteProtocol() {
  char path[512] = {};
  DefaultProtocolName_PotDebugZento50(path);
  // A cancelled file selection writes nothing.
  if (!Select_FileSelect(path, "*.txt", ModeSave_FileSelect, "Protocol file to write:")) return;
  DoWriteProtocol_PotDebugZento50(path);
}

}  // namespace PotDebugZento50Internal

bool PrepareForTest_PotDebugZento50() {
  // The order is: interface check, run flags reset, remote on, and the range file read only if
  // none is loaded yet.
  if (NotInitialized()) return false;
  InitializeTestConditions();
  SetRemote_Z5Panel(true);
  if (ProtocolLoaded_PotDebugZento50) return true;
  return DoReadRange_PotDebugZento50();
}

void DoTestAll_PotDebugZento50(bool withFilters) {
  static void (*const Chain[])() = {
      MuxTransfer_Z5Measure,         InitDacAndSubtrDacOffsets_Z5Measure, StimScale_Z5Measure,
      StimFilter_Z5Measure,          WorkingElectrode_Z5Measure,          ControlAmpOffsetDac_Z5Measure,
      CurrentRange_Z5Measure,        VoltageOutputAmplifier_Z5Measure,    InitDac_Z5Measure,
      SubtrDac_Z5Measure,            CurrentOutputAmplifier_Z5Measure,    CurrentFilter_Z5Measure,
      VoltageFilter_Z5Measure,       ClampGain_Z5Measure,                 IRCompGain_Z5Measure,
      CMR2_Z5Measure,                CMR1_Z5Measure,                      MeasuredVoltOffDac_Z5Measure,
      OCP_OffsetDac_Z5Measure};
  static void (*const Filters[])() = {StimFilterTau_Z5Measure, CurrentFilterTau_Z5Measure,
                                      VoltageFilterTau_Z5Measure, ControlAmplifierTau_Z5Measure};
  // Measurement defaults are set before the nineteen chain steps run in the order listed. The four
  // time-constant steps follow only with withFilters.
  SetDefaults_Z5Measure();
  for (void (*t)() : Chain) t();
  if (withFilters)
    for (void (*t)() : Filters) t();
  ResetDialog();
}

bool DoReadRange_PotDebugZento50() {
  char name[64] = {}, path[256] = {};
  RangeFile(TestRangesPrefix_Z5Protocol, name, path);
  ProtocolLoaded_PotDebugZento50 = Read_Z5Protocol(path);
  // On failure the alert names the file, and the flag stays false so the next preparation tries
  // again.
  if (!ProtocolLoaded_PotDebugZento50) {
    char text[160] = "Reading \"";
    Concat_Strings(text, name);
    Concat_Strings(text, "\" failed.");
    OK_Alert(text);
    SetArrowCursor_Mouse();
  }
  return ProtocolLoaded_PotDebugZento50;
}

void DefaultProtocolName_PotDebugZento50(StringRef name) {
  // Results are filled first so the name uses the present serial number. For example, serial
  // "123456" on the first of two amplifiers gives "Protocol_123456-1.txt", and an empty serial
  // gives "Protocol.txt".
  FillInfo_Z5Protocol();
  Assign_Strings(name, "Protocol");
  if (Results_Z5Protocol.SerialNumber[0] != 0) {
    Concat_Strings(name, "_");
    Concat_Strings(name, ConstStringRef(Results_Z5Protocol.SerialNumber, 15));
    if (State_ZentoTypes.HasSecondAmpl) Concat_Strings(name, State_ZentoTypes.IsSecondAmpl ? "-2" : "-1");
  }
  Concat_Strings(name, ".txt");
}

bool DoWriteProtocol_PotDebugZento50(ConstStringRef name) {
  // The outcome is echoed to the terminal either way; only a failure also raises an alert.
  const bool ok = Write_Z5Protocol(name, false, false, 0);
  WriteString_TermIO("Protocol file \"");
  WriteString_TermIO(name);
  if (ok) {
    WriteString_TermIO("\" written.");
    WriteLn_TermIO();
  } else {
    WriteString_TermIO("\" failed.");
    WriteLn_TermIO();
    OK_Alert("Writing Protocol failed.");
  }
  return ok;
}
