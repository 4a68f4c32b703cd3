/*
 * Keeps the interface's shared state (active kind, last result, open state, options, channel maps)
 * and carries it through opening, testing, closing and error reporting. InitInterface_Brio shuts
 * down any open interface, sets the kind, reads the marker-file options, then runs InitializeBoard
 * (Open_Brio, the driver check, the kind's own initialisation and FIFO size) and CountingTest,
 * which starts short acquisitions and checks that the input FIFO counter grows. Each step leaves
 * its status in Result_Brio, and a failing step reports it and closes the interface, so
 * Status_Brio reading Idle afterwards means success. Error text is built by
 * ReportErrorString_Brio; a report from any thread other than the main one is parked until
 * DeliverReports_Brio runs on the main thread.
 */
#include "daq/Brio.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "appenv/Mouse.h"
#include "daq/ADTimerTask.h"
#include "daq/BrioDebug.h"
#include "daq/BrioInternal.h"
#include "daq/Tavi2.h"
#include "daq/Tavi3.h"
#include "daq/Tavi44Interface.h"
#include "daq/Tavi900.h"
#include "daq/VornBoards.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "storage/SetupProcs.h"
#include "storage/TellTaleFile.h"

// Set directly only by InitModule_Brio; otherwise changed through SetBoardType_Brio, which does
// nothing while the interface is open.
uint8_t ActiveBoard_Brio = Tavi44_Brio;
// One of the Closed, Idle, Acquiring or Ended states, read and written only through atomic load
// and store.
std::atomic<uint8_t> BrioState_Brio{Closed_Brio};
// The handle handed to the framework shims: the start of DeviceBlock on the Brio-2 and Brio-3, the
// device from Tavi900_OpenDevice on the racks, null on the Tavi 4+4 and while closed.
void* BrioData_Brio = nullptr;
// Last status: 0 is success, Failed_Brio a failure already reported here, anything else a driver
// code that ReportError_Brio turns into text.
std::atomic<int32_t> Result_Brio{0};
bool Tavi900_LibLoaded_Brio = false;
// 0..2 PCI and 3 and above USB; Open_Brio maps 3 to 65536 and 4 to 65537, and ErrorPrefix shows
// the number modulo 3.
int32_t BoardNumber_Brio = 0;
int32_t RequestFifoLength_Brio = 0;
int32_t LCA_Mode_Brio = 0;
int32_t Tavi900_SyncMode_Brio = 0;
int32_t Tavi900_ExtTriggerMode_Brio = 0;
uint32_t MasterSerialNumber_Brio = 0;
uint32_t SlaveSerialNumber_Brio = 0;
bool Rack1IsTavi900_Brio = false;
bool Rack2IsTavi900_Brio = false;
// Filled in by the rack and Tavi 4+4 info calls; CountingRun divides by it with a floor of 1.
int32_t ActiveUnits_Brio = 1;
bool UseSecondKovaPorts_Brio = false;
void (*GuardProc_Brio)() = nullptr;
bool AllowImmediateRead_Brio = true;
bool AllowTimerTask_Brio = false;
bool WriteReadCounter_Brio = false;
int32_t CompressAverage_Brio = 1;
// One-shot: InhibitFlush_Brio clears it, and the next Flush_Brio skips the flush and sets it
// again.
bool CallFlush_Brio = true;

uint16_t DacMappings_Brio[DacChannels_BrioBase] = {};
uint16_t AdcMappings_Brio[AdcChannels_BrioBase] = {};
uint32_t AdcRanges_Brio[AdcChannels_BrioBase] = {};
bool InternalScaling_Brio = false;
bool RemapAdc1_Brio = false;
bool RemapAdc2_Brio = false;
int16_t AdcBuffer_Brio[AdcBufferSamples_Brio] = {};

namespace {

// The board block of the Brio-2 and Brio-3, of the size the framework asks for.
std::vector<std::byte> DeviceBlock;

// The notebook and the error text belong to the main thread; a report made
// on the pump thread waits here for it.
std::thread::id MainThread = std::this_thread::get_id();
// Only one report waits at a time: a second one before delivery overwrites PendingText, because
// ErrorPrefix clears it first.
std::mutex PendingLock;
char PendingText[256] = {};
std::atomic<bool> Pending{false};

// Drivers older than 19x1 are rejected unless the BrioVersion.On marker sets another minimum;
// majors above NewestMajor are rejected always.
constexpr int32_t RequiredMajor = 19;
constexpr int32_t RequiredMinor = 1;
constexpr int32_t NewestMajor = 10000;

// Counting test outcomes.
constexpr int32_t CountStartFailed = 0;
constexpr int32_t CountIllegal = 1;
constexpr int32_t CountStuck = 2;
constexpr int32_t CountCounting = 3;

// std::lround rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
int32_t RoundNumber(double x) { return int32_t(std::lround(x)); }

// Brio-2, Brio-3 and the racks (kinds 0..2) go through the framework library; the Tavi 4+4 and no
// board do not.
bool NeedsFramework(uint8_t kind) { return kind <= Tavi900_Brio; }

// Builds e.g. "<name>[USB-1] error: " for a Brio-3 with board number 4; racks get the bracket only
// from board number 1 up, and a kind above the Tavi 4+4 gets "Unknown AD/DA-board. " without the "
// error: " tail.
void ErrorPrefix(StringRef text) {
  Clear_Strings(text);
  if (ActiveBoard_Brio > Tavi44_Brio) {
    Assign_Strings(text, "Unknown AD/DA-board. ");
    return;
  }
  ToInterfaceName_BrioBase(ActiveBoard_Brio, text);
  if (ActiveBoard_Brio <= Brio3_Brio || (ActiveBoard_Brio == Tavi900_Brio && BoardNumber_Brio >= 1)) {
    Concat_Strings(text, BoardNumber_Brio < 3 ? "[PCI-" : "[USB-");
    Integer_Decode(BoardNumber_Brio % 3, text, 0);
    Concat_Strings(text, "]");
  }
  Concat_Strings(text, " error: ");
}

void FreeDeviceBlock() {
  DeviceBlock.clear();
  DeviceBlock.shrink_to_fit();
}

// "19x1": major and minor without leading blanks.
void AppendVersion(StringRef text, int32_t major, int32_t minor) {
  Integer_Decode(major, text, 0);
  Concat_Strings(text, "x");
  Integer_Decode(minor, text, 0);
}

// A serial of all ones, or one whose upper 16 bits are 840, counts as a Tavi 900; InitializeBoard
// announces any other rack as a Brio-900.
bool IsTavi900Serial(uint32_t serial) { return serial == 0xFFFFFFFFu || (serial >> 16) == 840; }

// The framework's version serves all three framework kinds; the Tavi 4+4
// validates its firmware instead.
bool CheckDriverVersion() {
  if (ActiveBoard_Brio == Tavi44_Brio) {
    char text[256] = {};
    if (ValidateFpgaVersion_Tavi44Interface(text)) return true;
    Result_Brio = Failed_Brio;
    ReportErrorString_Brio(text);
    return false;
  }
  if (!NeedsFramework(ActiveBoard_Brio)) return true;
  int32_t major = 0;
  int32_t minor = 0;
  // A nonzero result from the version query is reported as a driver error, not as a version
  // mismatch.
  Result_Brio = Tavi900_GetDriverVersion(BrioData_Brio, major, minor);
  if (Result_Brio != 0) {
    ReportError_Brio();
    return false;
  }
  int32_t requiredMajor = RequiredMajor;
  int32_t requiredMinor = RequiredMinor;
  if (Exists_TellTaleFile("BrioVersion.On")) {
    // "18.5" asks for 18x50: the whole number is the major version, the
    // hundredths the minor one.
    const double n = Number_TellTaleFile("BrioVersion.On");
    // Traced: 19.01 gives major 19 and minor round(1901) - 1900 = 1, so 19x1; the 1e-9 keeps a
    // value stored just below a whole number from dropping a major.
    requiredMajor = int32_t(std::floor(n + 1e-9));
    requiredMinor = RoundNumber(100.0 * n) - 100 * requiredMajor;
  }
  char text[256] = {};
  // A version of -1 skips the minimum check and, being below NewestMajor, is accepted.
  const bool unknown = major == -1 || minor == -1;
  // Compared major first, then minor: with 19x1 required, 19x0 fails and 20x0 passes.
  if (!unknown && (major < requiredMajor || (major == requiredMajor && minor < requiredMinor))) {
    Assign_Strings(text, "Brio driver (v");
    AppendVersion(text, major, minor);
    Concat_Strings(text, ") must be at least v");
    AppendVersion(text, requiredMajor, requiredMinor);
  } else if (major > NewestMajor) {
    Assign_Strings(text, "Present Brio driver (v");
    AppendVersion(text, major, minor);
    Concat_Strings(text, ") is incompatible. It cannot be newer than v");
    Integer_Decode(NewestMajor, text, 0);
  } else {
    return true;
  }
  Concat_Strings(text, ".");
  Result_Brio = Failed_Brio;
  ReportErrorString_Brio(text);
  return false;
}

// Opens with reporting, checks the driver, runs the kind's initialisation to learn the board's
// FIFO size, then fixes FIFOLength_BrioBase; on any failure the interface is closed and false
// returned.
bool InitializeBoard() {
  Clear_Strings(ErrorText_BrioBase);
  DigitalOutState_BrioBase = 0;
  SequenceLength_Brio = -1;
  FIFOReset_Brio = false;
  // Starts at the kind's default so a kind that does not report its size keeps it.
  int32_t fifoSize = FIFOLength_BrioBase;
  if (!Open_Brio(true)) return false;
  if (!CheckDriverVersion()) {
    Close_Brio();
    return false;
  }
  switch (ActiveBoard_Brio) {
    case Brio3_Brio:
      Result_Brio = Tavi3_Initialize(BrioData_Brio, LCA_Mode_Brio);
      if (Result_Brio == 0) fifoSize = Tavi3_GetFIFOSize(BrioData_Brio);
      break;
    case Brio2_Brio:
      Result_Brio = Tavi2_Initialize(BrioData_Brio);
      fifoSize = 16383;
      break;
    case Tavi900_Brio: {
      // Up to 11 tries 0.1 s apart, retried only while the optical link fails; any other result
      // ends the loop at once. Open_Brio repeats the same loop.
      for (int32_t attempt = 0; attempt < 11; ++attempt) {
        if (attempt > 0) {
          Wait_RealTime(0.1);
          SpinWaitCursor_Brio();
        }
        Result_Brio =
            Tavi900_Initialize(BrioData_Brio, Tavi900_SyncMode_Brio, MasterSerialNumber_Brio, SlaveSerialNumber_Brio);
        if (Result_Brio != OpticalLink_Brio) break;
      }
      if (Result_Brio != 0) break;
      Rack1IsTavi900_Brio = IsTavi900Serial(MasterSerialNumber_Brio);
      Rack2IsTavi900_Brio = IsTavi900Serial(SlaveSerialNumber_Brio);
      Result_Brio = Tavi900_GetInfo(BrioData_Brio, fifoSize, NumberDacChannels_BrioBase, NumberAdcChannels_BrioBase,
                                    ActiveUnits_Brio);
      if (Result_Brio != 0) break;
      if (!Rack1IsTavi900_Brio) WriteLine_TermIO("Rack 1 is Brio-900");
      if (!Rack2IsTavi900_Brio) WriteLine_TermIO("Rack 2 is Brio-900");
      RemapAdc_Brio();
      break;
    }
    case Tavi44_Brio:
      Result_Brio =
          GetInfo_Tavi44Interface(fifoSize, NumberDacChannels_BrioBase, NumberAdcChannels_BrioBase, ActiveUnits_Brio);
      break;
    default:
      break;
  }
  if (Result_Brio == 0) {
    // Traced: a request of 100000 on a 65536 FIFO gives 65536; no request with a current length of
    // 1048576 on a 262144 FIFO gives 262144; no request with a smaller length keeps it.
    if (RequestFifoLength_Brio >= 1 && RequestFifoLength_Brio <= fifoSize) {
      FIFOLength_BrioBase = RequestFifoLength_Brio;
    } else if (RequestFifoLength_Brio >= 1) {
      FIFOLength_BrioBase = fifoSize;
    } else if (FIFOLength_BrioBase > fifoSize) {
      FIFOLength_BrioBase = fifoSize;
    }
    return true;
  }
  // Failed_Brio means the failing step has already reported, so only driver codes are reported
  // here.
  if (Result_Brio != Failed_Brio) ReportError_Brio();
  Close_Brio();
  return false;
}

// One counting run on 1 or 2 input channels; the code of its outcome.
int32_t CountingRun(int32_t channels) {
  // Any run left over would disturb the counter readings below.
  ForceHalt_Brio();
  uint16_t dacList[1] = {0};
  // The second entry is the first input of unit 2, e.g. 16 inputs over 2 units give input 8.
  uint16_t adcList[2] = {0, uint16_t(NumberAdcChannels_BrioBase / std::max<int32_t>(ActiveUnits_Brio, 1))};
  int16_t* buffers[2] = {nullptr, nullptr};
  // At this interval 16000 samples take about 1.6 s, longer than the 1 s watched below.
  double interval = 1e-4;
  bool immediate = false;
  if (!StartStimAndSample_Brio(0, channels, 0, 16000, 0, dacList, std::span<const uint16_t>(adcList, channels),
                               interval, std::span<int16_t* const>(buffers, 1),
                               std::span<int16_t* const>(buffers, channels), immediate, true, false)) {
    return CountStartFailed;
  }
  const double deadline = Now_Brio() + 1.0;
  int32_t first = 0;
  while (Now_Brio() <= deadline) {
    const int32_t count = GetReadAvailable_Brio();
    // Counts above the FIFO length or below -PipelineLength_Brio-1 cannot come from a working
    // counter.
    if (count > FIFOLength_BrioBase || count < -PipelineLength_Brio - 1) return CountIllegal;
    // The first positive count is the reference; a later larger one proves counting and ends the
    // run. A count that stays at the reference, or never turns positive, ends as stuck at the
    // deadline.
    if (count > 0) {
      if (first == 0) {
        first = count;
      } else if (count > first) {
        Halt_Brio();
        return CountCounting;
      }
    }
    Wait_RealTime(0.001);
  }
  return CountStuck;
}

// Tests unit 1 alone, then, with more than one unit, a two-channel run that includes unit 2. Any
// failure halts, closes the interface and returns false.
bool CountingTest() {
  int32_t code = CountingRun(1);
  bool secondUnit = false;
  if (code == CountCounting && ActiveUnits_Brio > 1) {
    secondUnit = true;
    code = CountingRun(2);
  }
  if (code == CountCounting) return true;
  // A failed start that left the result at 0 is reported here; a nonzero result is left untouched.
  if (code == CountStartFailed) {
    if (Result_Brio == 0) {
      Result_Brio = Failed_Brio;
      ReportError_Brio();
    }
  } else {
    Result_Brio = Failed_Brio;
    if (secondUnit) {
      if (ActiveBoard_Brio == Tavi44_Brio) {
        ReportErrorString_Brio("- 2. unit not incrementing. Please, check SYNC connection.");
      } else {
        ReportErrorString_Brio("- 2. unit not incrementing.");
      }
    } else if (code == CountStuck) {
      ReportErrorString_Brio("not incrementing. Please, check power and connections.");
    } else {
      ReportErrorString_Brio("illegal FIFO counter. Please, check power and connections.");
    }
  }
  ForceHalt_Brio();
  // Guarantees a nonzero result on return whatever ForceHalt_Brio left.
  if (Result_Brio == 0) Result_Brio = Failed_Brio;
  Close_Brio();
  return false;
}

// Installed into Hook_Status_Brio by InitModule_Brio.
int32_t StatusHook() { return Status_Brio(); }

}  // namespace

// ---- shared steps ----

bool IsOpen_Brio() { return BrioState_Brio.load() != Closed_Brio; }

void SetState_Brio(uint8_t state) { BrioState_Brio.store(state); }

double Now_Brio() { return GetTime_RealTime(); }

// Only advances a cursor that already shows waiting; the retry loops never switch to the wait
// cursor themselves.
void SpinWaitCursor_Brio() {
  if (GetCursorShape_Mouse() == Wait_Mouse) SetWaitCursor_Mouse();
}

void Flush_Brio() {
  if (CallFlush_Brio) {
    FlushCache_VornBoards();
  } else {
    CallFlush_Brio = true;
  }
}

// MainThread is taken at static initialisation and again in InitModule_Brio, so that call must
// come from the main thread, the one that later runs DeliverReports_Brio.
void ReportErrorString_Brio(ConstStringRef text) {
  if (std::this_thread::get_id() != MainThread) {
    const std::lock_guard<std::mutex> lock(PendingLock);
    ErrorPrefix(PendingText);
    Concat_Strings(PendingText, text);
    Pending.store(true);
    return;
  }
  ErrorPrefix(ErrorText_BrioBase);
  Concat_Strings(ErrorText_BrioBase, text);
  WriteError_Brio();
}

// The atomic check avoids the lock when nothing waits; the text is copied under the lock and
// written after it is released.
void DeliverReports_Brio() {
  if (!Pending.load()) return;
  {
    const std::lock_guard<std::mutex> lock(PendingLock);
    Assign_Strings(ErrorText_BrioBase, PendingText);
    Pending.store(false);
  }
  WriteError_Brio();
}

// The debug log gets every line; the notebook only lines from the main thread.
void WriteTrace_Brio(ConstStringRef line, bool notebook) {
  DebugWrite_BrioDebug(line);
  if (notebook && std::this_thread::get_id() == MainThread) WriteLine_TermIO(line);
}

void ReportError_Brio() {
  char text[256] = {};
  // Without the library no driver text exists, so only the load result decides the message.
  if (NeedsFramework(ActiveBoard_Brio) && !Tavi900_LibLoaded_Brio) {
    if (Result_Brio == NoLibrary_Brio) {
      Assign_Strings(text, "Brio Library not found.");
      Concat_Strings(text, " Please, check driver installation.");
    } else {
      Assign_Strings(text, "Brio Library not loaded.");
    }
  } else {
    switch (ActiveBoard_Brio) {
      case Brio2_Brio:
      case Brio3_Brio:
        if (ActiveBoard_Brio == Brio2_Brio) {
          Tavi2_GetStatusText(BrioData_Brio, Result_Brio, text, 255);
        } else {
          Tavi3_GetStatusText(BrioData_Brio, Result_Brio, text, 255);
        }
        // Guarantees termination when the shim filled all 255 characters.
        text[255] = 0;
        if (Result_Brio == 1) Concat_Strings(text, " Please, check power and connections.");
        break;
      case Tavi900_Brio:
        if (Result_Brio == OpticalLink_Brio) {
          Assign_Strings(text, "Optical link not working.");
          Concat_Strings(text, " Please, check power and connections.");
        } else {
          Tavi900_GetStatusText(BrioData_Brio, Result_Brio, text, 255);
          text[255] = 0;
        }
        break;
      case Tavi44_Brio:
        GetErrorText_Tavi44Interface(Result_Brio, text);
        break;
      default:
        Assign_Strings(text, "?");
        break;
    }
  }
  ReportErrorString_Brio(text);
}

void Fail_Brio(ConstStringRef text) {
  Result_Brio = Failed_Brio;
  ReportErrorString_Brio(text);
}

// E.g. name Stim gives "\"Stim\" not allowed." with Result_Brio set to Failed_Brio.
void NotAllowed_Brio(ConstStringRef name) {
  char text[256] = "\"";
  Concat_Strings(text, name);
  Concat_Strings(text, "\" not allowed.");
  Fail_Brio(text);
}

// ---- life cycle ----

void InitModule_Brio() {
  // Sub-modules are initialised before the shared state is reset.
  MainThread = std::this_thread::get_id();
  Pending.store(false);
  InitModule_BrioDebug();
  InitModule_ADTimerTask();
  InitModule_Tavi44Interface();
  BrioData_Brio = nullptr;
  FreeDeviceBlock();
  Tavi900_LibLoaded_Brio = false;
  ActiveBoard_Brio = Tavi44_Brio;
  // Must precede SetBoardType_Brio below, which ignores calls unless closed.
  SetState_Brio(Closed_Brio);
  Clear_Strings(ErrorText_BrioBase);
  Result_Brio = 0;
  LCA_Mode_Brio = 0;
  LastAvailableTime_Brio = 0.0;
  ActiveUnits_Brio = 1;
  ActiveDacChannels_Brio = 1;
  ActiveAdcChannels_Brio = 1;
  Compression_Brio = 1;
  CompressAverage_Brio = 1;
  ActiveDacWriteChan_Brio = 0;
  ActiveAdcReadChan_Brio = 0;
  WriteToTermIO_BrioBase = true;
  SpinCursor_BrioBase = false;
  GuardProc_Brio = nullptr;
  DeleteFifoBuffer_Brio();
  RequestFifoLength_Brio = 0;
  BoardNumber_Brio = 0;
  RemapAdc1_Brio = false;
  RemapAdc2_Brio = false;
  UseTimerThread_Brio = false;
  UseSecondKovaPorts_Brio = false;
  WaitingForTrigger_Brio = false;
  Rack1IsTavi900_Brio = false;
  Rack2IsTavi900_Brio = false;
  MasterSerialNumber_Brio = 0;
  SlaveSerialNumber_Brio = 0;
  InternalScaling_Brio = false;
  WriteReadCounter_Brio = false;
  AllowTimerTask_Brio = false;
  Tavi900_SyncMode_Brio = 0;
  Tavi900_ExtTriggerMode_Brio = 0;
  AllowImmediateRead_Brio = true;
  CallFlush_Brio = true;
  PumpRun_Brio = false;
  RunLost_Brio = LostNothing_Brio;
  for (int32_t i = 0; i < DacChannels_BrioBase; ++i) DacMappings_Brio[i] = uint16_t(i);
  for (int32_t i = 0; i < AdcChannels_BrioBase; ++i) AdcMappings_Brio[i] = uint16_t(i);
  SetBoardType_Brio(ActiveBoard_Brio);
  // Lets code outside this module read the state through the hook.
  Hook_Status_Brio = StatusHook;
}

bool InitInterface_Brio(uint8_t kind) {
  // SetBoardType_Brio at the next steps takes effect only on a closed interface.
  if (Status_Brio() != Closed_Brio) Shutdown_Brio();
  ClearCache_VornBoards();
  SetSecondKovaPort_Brio(false);
  SetBoardType_Brio(kind);
  AllowImmediateRead_Brio = !Exists_TellTaleFile("BrioImmediateRead.Off");
  AllowTimerTask_Brio = !Exists_TellTaleFile("BrioAllowTimerTask.Off");
  if (Exists_TellTaleFile("BrioSync.On")) {
    // The marker's number is used as option bits; e.g. 5 gives sync mode 1 and external-trigger
    // mode 1.
    Set_Tavi900_Options_Brio(uint8_t(RoundNumber(Number_TellTaleFile("BrioSync.On"))));
  }
  if (Exists_TellTaleFile("BrioPCI_No.On")) BoardNumber_Brio = RoundNumber(Number_TellTaleFile("BrioPCI_No.On"));
  if (Exists_TellTaleFile("BrioAqAvMax.On")) {
    CompressAverage_Brio = RoundNumber(Number_TellTaleFile("BrioAqAvMax.On"));
  }
  WriteReadCounter_Brio = Exists_TellTaleFile("BrioWriteReadCounter.On");
  Activate_BrioDebug();
  // Clamped after the marker is read, so 0 or a negative value becomes 1.
  if (CompressAverage_Brio < 1) CompressAverage_Brio = 1;
  if (InitializeBoard() && CountingTest()) {
    SetScalingFactors_Brio();
    ZeroDacs_Brio();
    if (ActiveBoard_Brio == Brio3_Brio) {
      Result_Brio = Tavi3_SetExternalTriggerMode(BrioData_Brio, 1, 1);
      if (Result_Brio != 0) {
        ReportError_Brio();
        // The trigger-mode failure is reported but not fatal; the board stays open and idle.
        Result_Brio = 0;
      }
    }
  }
  return Status_Brio() == Idle_Brio;
}

// The guard is removed first; outputs are halted and zeroed only on an open board, and every
// sub-module is shut down even when closed.
void Shutdown_Brio() {
  GuardProc_Brio = nullptr;
  ClearCache_VornBoards();
  if (Status_Brio() != Closed_Brio) {
    ForceHalt_Brio();
    ZeroDacs_Brio();
  }
  Close_Brio();
  DeleteFifoBuffer_Brio();
  Shutdown_Tavi44Interface();
  Shutdown_ADTimerTask();
  Shutdown_BrioDebug();
  SetState_Brio(Closed_Brio);
}

// Loads the library once for framework kinds, sizes DeviceBlock from the Brio-2/3 shim, opens the
// board and sets Idle; on failure the block is freed and the handle cleared.
bool Open_Brio(bool report) {
  if (NeedsFramework(ActiveBoard_Brio) && !Tavi900_LibLoaded_Brio) {
    Result_Brio = Tavi900_LoadLibrary();
    Tavi900_LibLoaded_Brio = Result_Brio == 0;
    if (!Tavi900_LibLoaded_Brio) {
      if (report) ReportError_Brio();
      return false;
    }
  }
  int32_t size = 0;
  switch (ActiveBoard_Brio) {
    case Brio2_Brio:
      size = Tavi2_GetStructureSize();
      break;
    case Brio3_Brio:
      size = Tavi3_GetStructureSize();
      break;
    case Tavi900_Brio:
    case Tavi44_Brio:
      break;
    default:
      Result_Brio = Failed_Brio;
      if (report) ReportErrorString_Brio("?");
      return false;
  }
  BrioData_Brio = nullptr;
  // Racks and the Tavi 4+4 get no block here; a rack's handle comes from Tavi900_OpenDevice below.
  if (size > 0) {
    try {
      DeviceBlock.assign(std::size_t(size), std::byte{0});
    } catch (const std::bad_alloc&) {
      Result_Brio = Failed_Brio;
      if (report) ReportErrorString_Brio("memory allocation failed.");
      return false;
    }
    BrioData_Brio = DeviceBlock.data();
  }
  const int32_t number = BoardNumber_Brio >= 3 ? 65533 + BoardNumber_Brio : BoardNumber_Brio;
  switch (ActiveBoard_Brio) {
    case Brio2_Brio:
      Result_Brio = Tavi2_Open(BrioData_Brio, number);
      break;
    case Brio3_Brio:
      Result_Brio = Tavi3_Open(BrioData_Brio, number);
      break;
    case Tavi900_Brio:
      Result_Brio = 0;
      // The requested FIFO size is set before the device is opened.
      if (RequestFifoLength_Brio > 0) Result_Brio = Tavi900_SetFifoSize(RequestFifoLength_Brio);
      if (Result_Brio == 0) {
        for (int32_t attempt = 0; attempt < 11; ++attempt) {
          if (attempt > 0) {
            Wait_RealTime(0.1);
            SpinWaitCursor_Brio();
          }
          void* device = nullptr;
          Result_Brio = Tavi900_OpenDevice(device, BoardNumber_Brio);
          if (Result_Brio == 0) {
            BrioData_Brio = device;
            break;
          }
        }
      }
      break;
    default:  // Tavi 4+4
      if (RequestFifoLength_Brio > 0) {
        // The granted length replaces the request, so InitializeBoard later compares what the
        // adapter accepted.
        RequestFifoLength_Brio = SetFIFOLength_Tavi44Interface(RequestFifoLength_Brio);
      }
      Result_Brio = Open_Tavi44Interface(0, 3);
      break;
  }
  if (Result_Brio == 0) {
    SetState_Brio(Idle_Brio);
    return true;
  }
  if (report) ReportError_Brio();
  FreeDeviceBlock();
  BrioData_Brio = nullptr;
  return false;
}

// Sets Closed whatever was open; calling it on a closed interface only clears the handle again.
void Close_Brio() {
  switch (ActiveBoard_Brio) {
    case Brio2_Brio:
      if (BrioData_Brio != nullptr) Tavi2_Close(BrioData_Brio);
      FreeDeviceBlock();
      break;
    case Brio3_Brio:
      if (BrioData_Brio != nullptr) Tavi3_Close(BrioData_Brio);
      FreeDeviceBlock();
      break;
    case Tavi900_Brio:
      if (BrioData_Brio != nullptr) Tavi900_CloseDevice(BrioData_Brio);
      break;
    case Tavi44_Brio:
      Close_Tavi44Interface();
      break;
    default:
      break;
  }
  BrioData_Brio = nullptr;
  SetState_Brio(Closed_Brio);
}

uint8_t Status_Brio() { return BrioState_Brio.load(); }

// ---- kind and options ----

void SetBoardType_Brio(uint8_t kind) {
  // Kinds above NoBoard become the Brio-2; NoBoard takes the default branch, with the Tavi 4+4
  // timing and FIFO length. The volt limits mean 3200 units per volt: -32768 is -10.24 V, 32767
  // about 10.2397 V.
  if (Status_Brio() != Closed_Brio) return;
  if (kind > NoBoard_Brio) kind = Brio2_Brio;
  ActiveBoard_Brio = kind;
  switch (kind) {
    case Brio2_Brio:
      SecPerTick_BrioBase = 1e-6;
      FIFOLength_BrioBase = 16383;
      break;
    case Brio3_Brio:
      SecPerTick_BrioBase = 1.25e-6;
      FIFOLength_BrioBase = 262144;
      break;
    case Tavi900_Brio:
      SecPerTick_BrioBase = 5e-6;
      FIFOLength_BrioBase = 1048576;
      // Only the racks set their ports here.
      SetRackPorts_Brio();
      break;
    default:
      SecPerTick_BrioBase = 5e-6;
      FIFOLength_BrioBase = 65536;
      break;
  }
  MinSamplingTime_BrioBase = 5e-6;
  MaxSamplingTime_BrioBase = 0.05;
  ActiveUnits_Brio = 1;
  NumberDacChannels_BrioBase = 4;
  NumberAdcChannels_BrioBase = 8;
  NumberDigOutChannels_BrioBase = 1;
  NumberDigInChannels_BrioBase = 1;
  MaxInVolts_BrioBase = 32767.0 / 3200.0;
  MinInVolts_BrioBase = -10.24;
  MaxOutVolts_BrioBase = 32767.0 / 3200.0;
  MinOutVolts_BrioBase = -10.24;
  LCA_Mode_Brio = 0;
  PipelineLength_Brio = 0;
  // The Brio-3 keeps its input range codes across kind changes; every other kind has them zeroed.
  if (kind != Brio3_Brio) {
    for (uint32_t& code : AdcRanges_Brio) code = 0;
  }
  SetScalingFactors_Brio();
  RemapAdc_Brio();
}

uint8_t GetBoardType_Brio() { return ActiveBoard_Brio; }

void SetBoardNumber_Brio(int32_t number) { BoardNumber_Brio = number; }

void SetFIFOLength_Brio(int32_t length) { RequestFifoLength_Brio = length; }

bool SetBoardMode_Brio(uint8_t mode) {
  // Other kinds and modes above 2 leave the previous mode.
  if (ActiveBoard_Brio != Brio3_Brio || mode > 2) return false;
  LCA_Mode_Brio = mode;
  return true;
}

void Set_Tavi900_Options_Brio(uint8_t options) {
  // Bit 0 wins over bit 1: options 3 give sync mode 1.
  if ((options & 1) != 0) {
    Tavi900_SyncMode_Brio = 1;
  } else if ((options & 2) != 0) {
    Tavi900_SyncMode_Brio = 2;
  } else {
    Tavi900_SyncMode_Brio = 0;
  }
  Tavi900_ExtTriggerMode_Brio = (options & 4) != 0 ? 1 : 0;
}

void SetSecondKovaPort_Brio(bool second) {
  // Flushes the command cache only when the port actually changes.
  if (second != UseSecondKovaPorts_Brio) Flush_Brio();
  UseSecondKovaPorts_Brio = second;
}

int32_t GetActiveUnits_Brio() { return ActiveUnits_Brio; }

bool GetBrio900SerialNumber_Brio(bool rack2, StringRef text) {
  Clear_Strings(text);
  if (rack2 ? Rack2IsTavi900_Brio : Rack1IsTavi900_Brio) return false;
  Cardinal_Decode((rack2 ? SlaveSerialNumber_Brio : MasterSerialNumber_Brio) % 1000000u, text, 6);
  return true;
}

// Uninstalling clears the guard whatever proc is passed.
void SetGuard_Brio(void (*proc)(), bool install) { GuardProc_Brio = install ? proc : nullptr; }

void ConcatErrorText_Brio(StringRef text) { Concat_Strings(text, ErrorText_BrioBase); }

void WriteError_Brio() {
  if (WriteToTermIO_BrioBase) WriteAlertLine_TermIO(ErrorText_BrioBase);
}

uint16_t GetDigitalOutState_Brio() { return DigitalOutState_BrioBase; }

// Affects only the next Flush_Brio call.
void InhibitFlush_Brio() { CallFlush_Brio = false; }
