/*
 * Runs the current protocol's events from a periodic call. NextProtocol_ProtRun reads the clock
 * and hands over to ExecuteNextEvent, which first deals with macro playback, imaging, a running
 * acquisition and waits. It then steps Run_ProtRun.Index through the due events in one pass, until
 * a blocking event, a delay or an error ends the pass. Non-blocking events go to
 * Process_NonBlocking_Event_ProtRun, and the others go to the per-kind handlers.
 * StartProtocol_ProtRun leaves Index one before the first event, and StopProtocol_ProtRun sets
 * LastIndex to -1 and empties the state. A FALSE result from a pass stops the protocol.
 */
#include "protocols/ProtRun.h"

#include <cmath>

#include "acquisition/GapFree.h"
#include "acquisition/StimRun.h"
#include "amplifier/Amplifier.h"
#include "amplifier/PotAuto.h"
#include "appenv/Alert.h"
#include "display/ControlDialog.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "potpanels/PotDialog.h"
#include "protocols/ProtASCII.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtMacros.h"
#include "protocols/ProtRunInternal.h"
#include "protocols/ProtRunProcs.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "stimulus/StimGen.h"
#include "storage/SECMProcs.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

using namespace protrun;

// Shared run state: Index and LastIndex bound the pass, Clock is the time the next event is due,
// and WaitKey/AnyKey hold a pending wait for a key.
RunRecord Run_ProtRun;
// Return entries for chained protocols, indexed by StackIndex_ProtRun; InitModule_ProtRun fills
// every entry with NoReturn_ProtRun.
CallStackEntry Stack_ProtRun[StackEntries_ProtRun];
int32_t StackIndex_ProtRun = 0;
// Set for the length of a pass, so a nested call into ExecuteNextEvent returns TRUE at once
// instead of running events twice.
bool ExecutingEvent_ProtRun = false;
bool AcquiringAD_ProtRun = false;
// Lets ExecuteNextEvent refresh the I/O controls while it waits for a distant due time.
bool DoUpdateRmemb_ProtRun = true;
bool ShowDenoAlert_ProtRun = true;
bool InAcquireSeq_ProtRun = false;

namespace protrun {

ProtocolEventRecord* EventAt(int32_t index) { return GetEvent_ProtBase(Protocol_ProtBase, index); }

int32_t EventCount() { return EventCount_ProtBase(Protocol_ProtBase); }

// 1-based position of the current protocol under the root; 0 when there is no protocol or it is
// not found in the tree.
int32_t CurrentProtocolNumber() {
  if (Protocol_ProtBase == nullptr || ProtocolRoot_ProtBase == nullptr) return 0;
  const int32_t count = Entries_Tree(ProtocolRoot_ProtBase);
  for (int32_t n = 1; n <= count; ++n)
    if (Get_Tree(ProtocolRoot_ProtBase, n) == Protocol_ProtBase) return n;
  return 0;
}

// An unknown number changes nothing. For an empty protocol LastEvent_ProtBase becomes 0, as it
// does for a one-event protocol.
void MakeCurrent(int32_t number) {
  ProtocolRecord* protocol = GetProtocol_ProtBase(number);
  if (protocol == nullptr) return;
  Protocol_ProtBase = protocol;
  const int32_t count = EventCount_ProtBase(protocol);
  LastEvent_ProtBase = count > 0 ? count - 1 : 0;
  Hook_ActivateProtocol_ProtProcs(number);
}

// Both values are rounded half away from zero before the C++ remainder. Example: 7.6 and 3.4 give
// 8 % 3 = 2 with roundedDivisor 3, and -7.6 gives -8 % 3 = -2. Magnitudes above 2147483647,
// divisors below 0.999 and NaN return FALSE.
bool IntegerRemainder(double dividend, double divisor, int64_t& roundedDivisor, int64_t& remainder) {
  constexpr double limit = 2147483647.0;
  if (!(std::fabs(dividend) <= limit && std::fabs(divisor) <= limit && divisor > 0.999)) return false;
  auto nearest = [](double x) { return int64_t(x < 0.0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5)); };
  roundedDivisor = nearest(divisor);
  remainder = nearest(dividend) % roundedDivisor;
  return true;
}

// Key codes 2 to 47 are accepted.
bool ValidKey(ProtocolKeyRecord key) { return key.KeyCode >= 2 && key.KeyCode <= 47; }

// Logs the event numbered from 1 as "execute (time): text", only when WriteEvents is set. ElsIf,
// Else and EndIf are not logged.
void WriteEventLine(ProtocolEventRecord* event) {
  if (!Settings_Setup.WriteEvents) return;
  const uint8_t type = Type(event);
  if (type == ElsIfEvent || type == ElseEvent || type == EndIfEvent) return;
  char text[256] = "";
  if (!DecodeEvent_ProtASCII(event, Run_ProtRun.Index + 1, Level(event), text, false))
    return;
  char line[320] = "         execute (";
  ConcatTime_OsciDialog(line, GetTime_RealTime());
  Concat_Strings(line, "): ");
  Concat_Strings(line, text);
  WriteEvent_ProtRunProcs(line);
}

}  // namespace protrun

namespace {

void RefreshIOControls() { Hook_UpdateAll_IOControls(0.0, true, false, false, false); }

bool Acquiring() { return State_StimBase.Acquiring; }
bool Executing() { return State_StimBase.ProtocolRunning; }
uint8_t Status() { return State_StimBase.ControlStatus; }

// A zero key clears what a wait-for-key event stored.
void InvalidateWaitKey() { Run_ProtRun.WaitKey = ProtocolKeyRecord{0, 0}; }

// The gap-free refusal: beep, the alert, and the protocol stops.
bool RefusedWhileGapFree(uint8_t type) {
  // Only refused types are checked, and only while gap-free acquisition runs. TRUE makes
  // ProcessEvent return FALSE, so the protocol stops.
  if (AllowedWhileGapFree_ProtRun(type) || !IsAcquiring_GapFree()) return false;
  Beep_Alert();
  OK_Alert("Protocol aborted: This event is not allowed during gap-free acquisition!");
  return true;
}

// The Wait event; delay may grow by the wait time.
bool ExecuteWait(ProtocolEventRecord* event, double& now, double& delay) {
  // time is read the same way for every wait type, but only types 0 and 1 use it.
  const double time = Get<double>(event, 48);
  switch (Byte(event, 136)) {
    case 0:
      // Absolute: counted from the moment the Wait runs. The events before it
      // in this pass may have taken time since the pass read the clock.
      now = GetTime_RealTime();
      Run_ProtRun.Clock = now;
      delay += time;
      return true;
    // Relative: the time is added to the due clock, so it counts from when this event was due.
    case 1:
      delay += time;
      return true;
    // Waits for the user to continue through the control dialog.
    case 2:
      SetWait_ControlDialog(true);
      return true;
    case 3: {
      const ProtocolKeyRecord key = KeyAt(event, 137);
      const bool any = Flag(event, 139);
      // Without "any key" and without a valid key code the event does nothing.
      if (!any && !ValidKey(key)) return true;
      Run_ProtRun.WaitKey = key;
      Run_ProtRun.AnyKey = any;
      // The last recorded key is cleared before the wait is armed, so the Hook_IsLast test in
      // ExecuteNextEvent needs a fresh key.
      Hook_InvalidateLast_ProtProcs();
      SetWait_ControlDialog(true);
      return true;
    }
    case 4: {
      Beep_Alert();
      char text[256] = "";
      // The event's own text, when not empty, is offered instead of the current series comment.
      // Cancelling leaves the comment unchanged.
      const ConstStringRef preset = Text(event, 56, 80);
      Assign_Strings(text, Length_Strings(preset) > 0 ? preset : ConstStringRef(State_StimBase.SeriesComment));
      if (EditBigString_Alert("New Comment:", text, false)) {
        Assign_Strings(State_StimBase.SeriesComment, text);
        UpdateComment_ControlDialog();
      }
      return true;
    }
    default:
      // An unknown wait type returns FALSE, which stops the protocol.
      WriteAlertLine_TermIO(" ## wait type unknown ## ");
      return false;
  }
}

// Logs the event, then dispatches it by kind. goOn stays FALSE unless the flow handler sets it.
// Types not listed succeed without doing anything.
bool ProcessBlockingEvent(ProtocolEventRecord* event, double& now, double& delay, bool& goOn) {
  WriteEventLine(event);
  switch (Type(event)) {
    case SeriesEvent:
    case SweepEvent:
      return ProcessPgfEvent(event);
    case BreakEvent:
    case GotoEvent:
    case IfEvent:
    case ElsIfEvent:
    case ElseEvent:
    case RepeatEvent:
    case EndRepeatEvent:
    case ChainEvent:
      return ProcessFlowEvent(event, now, goOn);
    case FileEvent:
      return FileOpEvent_ProtRunProcs(event, AqDescr_StimRun.Series != nullptr);
    case TestPulseEvent:
      ExecuteTestPulse_ProtRunProcs();
      return true;
    case ReplayEvent:
      ReplayEvent_ProtRunProcs(event);
      return true;
    case RastovaEvent:
      return SECM_Event_SECMProcs();
    case LaunchEvent:
      return LaunchEvent_ProtRunProcs(event);
    case ExportEvent:
      return ExportEvent_ProtRunProcs(event);
    case WaitEvent:
      return ExecuteWait(event, now, delay);
    case SqrVoltammEvent:
    case OcpEvent:
    case CvEvent:
    case EisEvent:
      return ProcessMethodEvent(event);
    default:
      return true;
  }
}

// One event; goOn tells whether the next one follows in the same pass.
bool ProcessEvent(ProtocolEventRecord* event, double& now, bool& goOn) {
  goOn = false;
  // A stop or any stronger status ends the pass with FALSE.
  if (Status() >= StatusStop_StimBase) return false;
  if (Hook_EditorShown_ProtDialog()) {
    UpdateEvent_ProtRun();
    Hook_UpdateEventList_ProtDialog();
  }
  // A skipped event neither runs nor adds its delay, and the pass goes on.
  if (Skipped(event)) {
    goOn = true;
    return true;
  }
  double delay = Delay(event);
  const uint8_t type = Type(event);
  if (RefusedWhileGapFree(type)) return false;
  bool result = true;
  // Non-blocking events keep the pass going. Amplifier events, and WriteValue events with either
  // flag at 179 or 181, end the pass, so the next event runs on a later call.
  if (!IsBlockingEventIgnoringDelay_ProtRun(type)) {
    char error[256] = "";
    result = Process_NonBlocking_Event_ProtRun(static_cast<const ProtocolRecord*>(Protocol_ProtBase), event, "",
                                              true, error);
    if (error[0] != 0) WriteAlertLine_TermIO(error);
    goOn = true;
    if (type == AmplifierEvent) goOn = false;
    if (type == WriteValueEvent && (Flag(event, 179) || Flag(event, 181))) goOn = false;
  } else {
    result = ProcessBlockingEvent(event, now, delay, goOn);
  }
  // A positive delay (including a Wait's time) moves the due clock forward and ends the pass. The
  // clock becomes the later of Clock+delay and now. Example: Clock 10.0 and delay 0.5 give 10.5,
  // but if now is 11.2 the clock becomes 11.2, so no backlog builds up.
  if (result && delay > 0.0) {
    Run_ProtRun.Clock += delay;
    goOn = false;
    now = GetTime_RealTime();
    if (now > Run_ProtRun.Clock) Run_ProtRun.Clock = now;
  }
  return result;
}

// Executes the events that are due; FALSE stops the protocol.
bool ExecuteNextEvent(double now) {
  Hook_RecordLast_ProtProcs();
  // A playing macro holds the protocol without stopping it.
  if (MacroRunning_ProtMacros()) return true;
  AcquisitionDescriptor& d = AqDescr_StimRun;
  // During imaging, a status beyond stop clears the state. States other than 3 keep the protocol
  // waiting. State 3 ends acquiring, and the current event is run again below.
  if (d.ImagingState != 0) {
    if (Status() > StatusStop_StimBase) d.ImagingState = 0;
    if (d.ImagingState != 3) return true;
    State_StimBase.Acquiring = false;
  }
  // A running acquisition without a pool stimulus ends. A break key ends it with TRUE. Otherwise
  // the pass continues the acquisition sequence instead of running events.
  if (Acquiring() && !IsWaiting()) {
    if (d.PoolStim == nullptr) {
      StopAcquiring(false);
    } else if (BreakKeyEncountered(false)) {
      StopAcquiring(true);
    } else {
      return AcquireSeq(now);
    }
  }
  if (Status() > StatusNext_StimBase) return false;
  // While waiting, the due clock follows now, so time spent waiting does not count as backlog. The
  // pass returns TRUE until the awaited key, or any key when AnyKey is set, has been seen.
  if (IsWaiting()) {
    if (!Acquiring()) RefreshIOControls();
    if (now > Run_ProtRun.Clock) Run_ProtRun.Clock = now;
    if (!Hook_IsLast_ProtProcs(Run_ProtRun.WaitKey, Run_ProtRun.AnyKey, false)) return true;
    Run_ProtRun.AnyKey = false;
    InvalidateWaitKey();
    SetWait_ControlDialog(false);
  }
  // Not yet due. When the due time lies more than twice the minimum wait time ahead, the I/O
  // controls are refreshed meanwhile.
  if (Run_ProtRun.Clock > now) {
    if (DoUpdateRmemb_ProtRun && Run_ProtRun.Clock > now + 2.0 * Settings_Setup.MinWaitTime) RefreshIOControls();
    return true;
  }
  if (ExecutingEvent_ProtRun) return true;
  ExecutingEvent_ProtRun = true;
  // Index is stepped back so the increment below lands on the same event again. This happens after
  // imaging state 3, or when a pool stimulus exists, SweepEvent is at least 1 and the repeat is
  // not at its end.
  if (d.ImagingState == 3 || (d.PoolStim != nullptr && Run_ProtRun.SweepEvent >= 1 && !EndOfRepeat()))
    --Run_ProtRun.Index;
  bool result = true;
  for (;;) {
    ++Run_ProtRun.Index;
    CurrentEvent_ProtBase = Run_ProtRun.Index;
    if (Run_ProtRun.Index > Run_ProtRun.LastIndex) {
      // A step ends here. Only a step past the last event of a chained protocol
      // goes back to its caller; stepping inside it stays in it.
      if (Run_ProtRun.Step) {
        if (CurrentEvent_ProtBase > LastEvent_ProtBase) ReturnFromSubroutine();
        result = Acquiring();
        break;
      }
      // Without a caller the run is over. The result is TRUE only while acquisition still runs, so
      // a sequence in progress is not stopped here.
      if (!ReturnFromSubroutine()) {
        result = Acquiring();
        break;
      }
      // The caller goes on with the event after its Chain; Index was set one before it.
      --Run_ProtRun.Index;
      continue;
    }
    ProtocolEventRecord* event = EventAt(Run_ProtRun.Index);
    if (event == nullptr) {
      // A missing event ends the pass with FALSE. At index 0 it is reported as an empty protocol.
      if (Run_ProtRun.Index == 0) WriteAlertLine_TermIO("Protocol Empty");
      result = false;
      break;
    }
    Event_ProtBase = event;
    bool goOn = false;
    result = ProcessEvent(event, now, goOn);
    if (!result || !goOn) break;
  }
  ExecutingEvent_ProtRun = false;
  return result;
}

// Starts only when the number named an existing protocol. It runs all its events, not stepping, as
// an interactive run.
void StartFromControlWindow(int32_t number) {
  MakeCurrent(number);
  if (CurrentProtocolNumber() != number) return;
  Hook_GetMaxEvents_ProtProcs();
  StartProtocol_ProtRun(0, LastEvent_ProtBase, false, true);
}

}  // namespace

// ---------------------------------------------------------------------------

bool IsBlockingEventIgnoringDelay_ProtRun(uint8_t type) {
  switch (type) {
    case EmptyEvent: case AcquireEvent: case AmplifierEvent: case CommentEvent: case BeepEvent: case ClearKeyEvent:
    case DigFilterEvent: case SetOsciEvent: case GotoMarkEvent: case LockInEvent: case CommandEvent:
    case AnalysisEvent: case SetPgfEvent: case PhotometryEvent: case SerialEvent: case SetDacEvent:
    case SetOneDigEvent: case SetAllDigEvent: case SolutionsEvent: case SweepLabelEvent: case ValueEvent:
    case SwitchEvent: case WriteValueEvent: case TraceBufferEvent: case SolChangerEvent:
      return false;
    default:
      return true;
  }
}

// Any event with a positive delay is blocking as well.
bool IsBlockingEvent_ProtRun(const ProtocolEventRecord* event) {
  return IsBlockingEventIgnoringDelay_ProtRun(Type(event)) || Delay(event) > 0.0;
}

// The listed types are refused during gap-free acquisition, and all others are allowed.
bool AllowedWhileGapFree_ProtRun(uint8_t type) {
  switch (type) {
    case AcquireEvent: case AmplifierEvent: case PhotometryEvent: case SetDacEvent: case SetOneDigEvent:
    case SetAllDigEvent: case TestPulseEvent: case RastovaEvent: case SqrVoltammEvent: case OcpEvent: case CvEvent:
    case EisEvent:
      return false;
    default:
      return true;
  }
}

int32_t GetCurrentSweep_ProtRun() { return Run_ProtRun.Sweep; }

// Gives "none" when there is no event, or when the pass stands at index 0 and the first event is
// Empty or absent. Otherwise it gives "n of m" counted from 1: CurrentEvent 2 and LastEvent 9 give
// "3 of 10".
void EventPosition_ProtRun(StringRef text) {
  const ProtocolEventRecord* first = EventAt(0);
  if (Event_ProtBase == nullptr || (CurrentEvent_ProtBase == 0 && first != nullptr && Type(first) == EmptyEvent) ||
      (CurrentEvent_ProtBase == 0 && first == nullptr)) {
    Assign_Strings(text, "none");
    return;
  }
  char number[16] = "";
  Integer_Decode(CurrentEvent_ProtBase + 1, number, 0);
  Assign_Strings(text, number);
  Concat_Strings(text, " of ");
  // The decoder appends: the count goes into an empty text of its own.
  Clear_Strings(number);
  Integer_Decode(LastEvent_ProtBase + 1, number, 0);
  Concat_Strings(text, number);
}

void BreakOffAtQuit_ProtRun() {
  if (!Executing() && !Acquiring()) return;
  // The main loop ended with the series under way: closing the set now would
  // store the sweep in flight with trace records that never got their
  // samples. The read-out and the end of a series know a Break, not a quit,
  // so the series ends under Break's status, and "BreakStore" decides what
  // of a pulse cut short is kept, as it does for a Break.
  ProgramState& state = State_StimBase;
  // The previous status is put back afterwards, so code running after this call still sees the
  // quit status.
  const uint8_t status = state.ControlStatus;
  state.ControlStatus = StatusBreak_StimBase;
  if (Executing())
    StopProtocol_ProtRun();
  else
    StopSeq_ProtRun();
  state.ControlStatus = status;
}

// Shows the position in dialog item 28.
void UpdateEvent_ProtRun() {
  char text[80] = "";
  EventPosition_ProtRun(text);
  Hook_SetItemText_ProtDialog(28, ConstStringRef(text));
}

// The periodic entry point. An imaging state is dropped once the status passes stop. Otherwise it
// runs the due events, or, with no protocol running, continues an A/D sequence. A FALSE result
// stops the protocol or the sequence.
void NextProtocol_ProtRun() {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  if (d.ImagingState != 0 && Status() > StatusStop_StimBase) {
    d.ImagingState = 0;
    State_StimBase.Acquiring = false;
  }
  if (!Executing() && !Acquiring()) return;
  const double now = GetTime_RealTime();
  if (Executing()) {
    if (!ExecuteNextEvent(now)) StopProtocol_ProtRun();
  } else if (AcquiringAD_ProtRun) {
    if (!AcquireSeq(now)) StopSeq_ProtRun();
  }
}

void StartProtocol_ProtRun(int32_t first, int32_t last, bool step, bool interactive) {
  if (AmplOnly_StimBase) return;
  // Stepping is allowed while a protocol executes, so single steps continue the run in progress.
  if (Executing() && !step) {
    WriteAlertLine_TermIO("Cannot start a Protocol while executing one!");
    return;
  }
  if (Acquiring()) {
    WriteAlertLine_TermIO("Cannot start a Protocol while acquiring a Series!");
    return;
  }
  if (Protocol_ProtBase == nullptr) {
    WriteAlertLine_TermIO("There is no Protocol to execute!");
    return;
  }
  Hook_StopMacroRecordMode_ProtDialog();
  StopTestPulse_Amplifier();
  ProtocolStart_SECMProcs();
  // A status beyond Next left from an earlier stop or break drops any pending chain returns.
  if (Status() > StatusNext_StimBase) EmptyStack();
  // The last key and the status text are reset only for a full start or a step from the beginning.
  if (!step || first <= 0) {
    Hook_InvalidateLast_ProtProcs();
    Clear_Strings(StatusText_ProtRun);
    Hook_SetItemText_ProtDialog(412, ConstStringRef(StatusText_ProtRun));
  }
  ClearRepeatCounter();
  Reset_StimGen();
  SetStatus_ControlDialog(StatusNone_StimBase);
  InitAqDescr_StimRun();
  if (Settings_Setup.WipeAtStart && interactive) Wipe_Display();
  // Logged only when the range spans more than one event. A range not starting at 0 shows the
  // numbers as passed, from 0: first 2 and last 5 give "events 2 to 5".
  if (first < last) {
    char line[160] = "Execute protocol:   ";
    char name[40] = "";
    GetName_ProtBase(CurrentProtocolNumber(), name);
    Concat_Strings(line, name);
    if (first > 0) {
      char number[16] = "";
      Concat_Strings(line, ", events ");
      Integer_Decode(first, number, 0);
      Concat_Strings(line, number);
      Concat_Strings(line, " to ");
      Integer_Decode(last, number, 0);
      Concat_Strings(line, number);
    }
    if (Settings_Setup.WriteEvents) WriteEvent_ProtRunProcs(line);
  }
  // A step keeps the call stack, so stepping inside a chained protocol stays within it.
  if (!step) EmptyStack();
  Run_ProtRun.Interactive = interactive;
  Run_ProtRun.Step = step;
  Run_ProtRun.Index = first;
  Run_ProtRun.LastIndex = last;
  Run_ProtRun.Clock = GetTime_RealTime();
  Run_ProtRun.AnyKey = false;
  ExecutingEvent_ProtRun = false;
  DoUpdateRmemb_ProtRun = true;
  OldRunningAverage_ControlDialog = 0;
  InvalidateWaitKey();
  // last of -1 starts nothing: the run flag stays FALSE.
  State_StimBase.ProtocolRunning = last >= 0;
  if (State_StimBase.ProtocolRunning) {
    UpdateStatus_ControlDialog();
    Hook_RunIndicator_ProtDialog(true);
  }
  // At a start from the beginning, a first event of type Empty, Else, EndIf, EndRepeat or Invalid
  // is passed over.
  if (first <= 0) {
    Run_ProtRun.Sequence = nullptr;
    Run_ProtRun.Sweep = 0;
    const ProtocolEventRecord* event = EventAt(first < 0 ? 0 : first);
    if (event != nullptr && !Skipped(event)) {
      const uint8_t type = Type(event);
      if (type == EmptyEvent || type == ElseEvent || type == EndIfEvent || type == EndRepeatEvent ||
          type == InvalidEvent)
        ++Run_ProtRun.Index;
    }
  }
  // ExecuteNextEvent increments Index before reading an event. Leaving it one before first makes
  // first 0 become -1, so the first pass reads event 0.
  --Run_ProtRun.Index;
}

// Ends the run and any sequence. The position is clamped to the last event and LastIndex is set to
// -1.
void StopProtocol_ProtRun() {
  ClearRepeatCounter();
  if (Executing()) ProtocolStop_SECMProcs();
  State_StimBase.ProtocolRunning = false;
  if (Status() > StatusNext_StimBase) EmptyStack();
  StopSeq_ProtRun();
  if (CurrentEvent_ProtBase > LastEvent_ProtBase) CurrentEvent_ProtBase = LastEvent_ProtBase;
  Run_ProtRun.LastIndex = -1;
  ExecutingEvent_ProtRun = false;
  Hook_RunIndicator_ProtDialog(false);
  // After a step the call stack is kept, so a later step resumes inside the chained protocol.
  if (!Run_ProtRun.Step) {
    EmptyStack();
    Hook_UpdateRelative_ProtDialog();
  }
  Hook_UpdateEvents_ProtDialog(true);
  UpdateStatus_ControlDialog();
  InitAqDescr_StimRun();
}

// Resets the run state and the call stack, then installs the hooks through which other modules
// reach the runner.
void InitModule_ProtRun() {
  ExecutingEvent_ProtRun = false;
  DoUpdateRmemb_ProtRun = true;
  StackIndex_ProtRun = 0;
  Run_ProtRun = RunRecord{};
  Run_ProtRun.Clock = 0.0;
  Run_ProtRun.Sweep = 0;
  Run_ProtRun.LastIndex = -1;
  Run_ProtRun.Index = 0;
  Run_ProtRun.Step = false;
  Run_ProtRun.SweepBySweep = false;
  Run_ProtRun.FromProtocol = false;
  Run_ProtRun.Interactive = true;
  ShowDenoAlert_ProtRun = true;
  InitVariables();
  InitAqDescr_StimRun();
  for (CallStackEntry& entry : Stack_ProtRun) entry = CallStackEntry{NoReturn_ProtRun, 0, 0, 0, 0, 0, 0, 0};
  InAcquireSeq_ProtRun = false;
  InitModule_ProtMacros();
  Clear_Strings(RepeatText_ProtRun);
  Clear_Strings(StatusText_ProtRun);

  // The control window's and the potentiostat panel's ways into the runner.
  Hook_StartProtocol_ProtRun = StartFromControlWindow;
  // A gap-free pass goes on with the sweeps that have come in.
  Hook_NextProtocol_ProtRun = NextProtocol_ProtRun;
  Hook_StopSeq_ProtRun = StopSeq_ProtRun;
  Hook_StartSeq_ProtRun = StartCurrentSequence_ProtRunProcs;
  // The control window numbers a protocol's events from 1.
  Hook_IsBlockingEvent_ProtRun = [](int32_t number, int32_t entry) {
    const ProtocolEventRecord* event = GetEvent_ProtBase(GetProtocol_ProtBase(number), entry - 1);
    // A missing protocol or event counts as non-blocking.
    return event != nullptr && IsBlockingEvent_ProtRun(event);
  };
  Hook_Process_NonBlocking_Event_ProtRun = [](int32_t number, int32_t entry, ConstStringRef prefix, bool log,
                                              StringRef error) {
    ProtocolRecord* protocol = GetProtocol_ProtBase(number);
    ProtocolEventRecord* event = GetEvent_ProtBase(protocol, entry - 1);
    // A missing event returns FALSE without processing anything.
    return event != nullptr && Process_NonBlocking_Event_ProtRun(protocol, event, prefix, log, error);
  };
}
