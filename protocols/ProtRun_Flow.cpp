// The events that change the order of execution: REPEAT, IF and its
// branches, GOTO, BREAK and Chain with the call stack.

#include <cmath>

#include "acquisition/GapFree.h"
#include "acquisition/Continuous.h"
#include "acquisition/StimRun.h"
#include "amplifier/Amplifier.h"
#include "amplifier/PotAuto.h"
#include "appenv/Alert.h"
#include "display/ControlDialog.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtMacros.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtRunInternal.h"
#include "protocols/ProtRunProcs.h"
#include "potpanels/PotDialog.h"
#include "runtime/Decode.h"
#include "runtime/LongMath.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

using namespace protrun;

// Holds the repeat line shown in dialog item 410; UpdateRepeatIcon fills it and ClearRepeatCounter
// empties it.
char RepeatText_ProtRun[80] = "";
// Built up by EvaluateCondition from the sources and comparison of an IF, then shown in item 412
// and logged.
char StatusText_ProtRun[80] = "";

// Without a dialog every hook does nothing and the editor counts as hidden, so protocols run
// without one.
bool (*Hook_EditorShown_ProtDialog)() = [] { return false; };
void (*Hook_UpdateEventList_ProtDialog)() = [] {};
void (*Hook_UpdateEvents_ProtDialog)(bool) = [](bool) {};
void (*Hook_UpdateRelative_ProtDialog)() = [] {};
void (*Hook_StopMacroRecordMode_ProtDialog)() = [] {};
void (*Hook_RunIndicator_ProtDialog)(bool) = [](bool) {};
void (*Hook_SetItemText_ProtDialog)(int32_t, ConstStringRef) = [](int32_t, ConstStringRef) {};
void (*Hook_RedrawItem_ProtDialog)(int32_t) = [](int32_t) {};

// The do-nothing return procedure: each call-stack entry gets it back before its own procedure
// runs, so each return procedure runs at most once.
void NoReturn_ProtRun(int32_t) {}

namespace {

void AppendInt(StringRef text, int32_t n) {
  char number[16] = "";
  // Width 0 gives the plain digits with no padding.
  Integer_Decode(n, number, 0);
  Concat_Strings(text, number);
}
void AppendValue(StringRef text, double x) {
  char number[32] = "";
  // Engineering notation with 8 places; both trims remove the decoder's padding so the number sits
  // inside a status line.
  Engineering_Decode(x, number, 8);
  TrimLeading_Strings(number, ' ');
  TrimTrailing_Strings(number, ' ');
  Concat_Strings(text, number);
}
void LogLine(ConstStringRef text) {
  // Event lines are written only while the setup's WriteEvents option is on.
  if (Settings_Setup.WriteEvents) WriteEvent_ProtRunProcs(text);
}
void ShowStatus() { Hook_SetItemText_ProtDialog(412, ConstStringRef(StatusText_ProtRun)); }


// ---------------------------------------------------------------------------
// REPEAT.

void ShowRepeatOf(const ProtocolEventRecord* repeat, int32_t index) { UpdateRepeatCounter_ProtRun(index + 1, repeat); }

// The REPEAT enclosing the event at index (one level less, searching back).
ProtocolEventRecord* EnclosingRepeat(int32_t& index) {
  // index is both input and output: it starts at the event and ends at the REPEAT found. Nil when
  // index names no event.
  const ProtocolEventRecord* event = EventAt(index);
  if (event == nullptr) return nullptr;
  bool sweep = false;
  return Hook_FindPreviousEvent_ProtProcs(index, Level(event), RepeatEvent, false, false, false, sweep);
}

bool ExecuteRepeat(ProtocolEventRecord* repeat, double now) {
  // Each entry into the loop restarts the count at 1 and takes now as the time of the first pass;
  // the counter display gets the 1-based line.
  Put<int32_t>(repeat, RepeatCurrentAt, 1);
  Put<double>(repeat, RepeatStartAt, now);
  ShowRepeatOf(repeat, Run_ProtRun.Index);
  return true;
}

bool HandleRepeatEnd(ProtocolEventRecord* end, double now) {
  int32_t index = Run_ProtRun.Index;
  bool sweepFound = false;
  // The REPEAT matching this END_REPEAT is searched back at the END_REPEAT's level; index then
  // holds the REPEAT's position, and sweepFound says whether a sweep lies between them.
  ProtocolEventRecord* repeat =
      Hook_FindPreviousEvent_ProtProcs(index, Level(end), RepeatEvent, false, false, false, sweepFound);
  bool again = false;
  if (repeat != nullptr) {
    int32_t current = Get<int32_t>(repeat, RepeatCurrentAt);
    const int32_t count = Get<int32_t>(repeat, RepeatCountAt);
    char line[96] = "";
    switch (Byte(repeat, RepeatModeAt)) {
      // Counted mode. With count 3, the END_REPEAT after pass 1 sees current 1 and loops with 2;
      // after pass 3 current is 3, not below 3, so the loop ends.
      case 0:
        Assign_Strings(line, "          repeat: ");
        AppendInt(line, current);
        Concat_Strings(line, " of ");
        AppendInt(line, count);
        LogLine(line);
        if (current < count) {
          ++current;
          again = true;
        }
        break;
      // Indefinite mode loops every time its END_REPEAT is reached.
      case 1:
        ++current;
        again = true;
        LogLine("          repeat: indefinite");
        break;
      // Sweep mode needs a sweep inside the loop; without one it alerts and the loop ends.
      // Otherwise it loops until the running sequence's last sweep.
      case 2:
        if (!sweepFound) {
          WriteAlertLine_TermIO("## Repeat + SweepCount: NO SWEEP FOUND ## ");
          break;
        }
        ++current;
        if (Run_ProtRun.Sequence != nullptr && !LastSweepOfSeries(Run_ProtRun.Sequence, Run_ProtRun.Sweep)) {
          again = true;
          Assign_Strings(line, "          repeat: sweep ");
          AppendInt(line, current);
          Concat_Strings(line, " of ");
          AppendInt(line, Run_ProtRun.Sequence->NumberSweeps);
          LogLine(line);
        }
        break;
      default:
        break;
    }
    // Written back even when the loop ends, so the REPEAT keeps its final count.
    Put<int32_t>(repeat, RepeatCurrentAt, current);
  }
  if (again) {
    // Looping back makes the REPEAT the current event in the run state and in the protocol base;
    // in step mode the last index to run is the REPEAT itself.
    Run_ProtRun.Index = index;
    CurrentEvent_ProtBase = index;
    Event_ProtBase = repeat;
    if (Run_ProtRun.Step) Run_ProtRun.LastIndex = index;
    const int32_t current = Get<int32_t>(repeat, RepeatCurrentAt);
    // The next pass starts one period after the previous start, plus the increment times the
    // passes beyond the second. Example: start 10 s, period 2 s, increment 0.5 s: pass 2 at 12 s,
    // pass 3 at 14.5 s, pass 4 at 17.5 s.
    double start = Get<double>(repeat, RepeatStartAt) + Get<double>(repeat, RepeatPeriodAt) +
                   Get<double>(repeat, RepeatIncrementAt) * double(current - 2);
    // A late pass starts now instead of catching up the missed time.
    if (now > start) start = now;
    Put<double>(repeat, RepeatStartAt, start);
    Run_ProtRun.Clock = start;
    ShowRepeatOf(repeat, index);
    return true;
  }
  // On leaving, the EIS hook gets the REPEAT, nil when none was found; the counter display then
  // switches back to the enclosing REPEAT, if any.
  Hook_EndRepeat_EIS_Method(repeat);
  ClearRepeatCounter();
  if (repeat != nullptr) {
    int32_t outer = index;
    ProtocolEventRecord* enclosing = EnclosingRepeat(outer);
    if (enclosing != nullptr) ShowRepeatOf(enclosing, outer);
  }
  return true;
}

// ---------------------------------------------------------------------------
// IF.

// One side of a condition: a value, or none.
struct Side {
  // A source that gives no value leaves hasValue false, which makes a comparison FALSE.
  bool hasValue = false;
  double value = 0.0;
};

bool ReadAnalogInput(int32_t n, Side& side, bool refresh, StringRef text) {
  // A channel beyond the converters gives FALSE with the side and text untouched; refresh reads
  // the inputs again through the I/O controls first.
  if (n >= AdcChannels_StimBase) return false;
  if (refresh) Hook_UpdateAll_IOControls(0.0, true, false, false, false);
  side.value = State_StimBase.AdcValues[n];
  side.hasValue = true;
  Concat_Strings(text, "AD-");
  AppendInt(text, n);
  Concat_Strings(text, " = ");
  AppendValue(text, side.value);
  Concat_Strings(text, "V");
  return true;
}

bool ReadDigitalInput(int32_t n, Side& side, bool refresh, StringRef text) {
  if (n >= 16) return false;
  if (refresh) Hook_UpdateAll_IOControls(0.0, true, false, false, false);
  // Bit n of the first digital word, so only 16 inputs exist; the text shows the input's name but
  // not its level.
  side.value = (State_StimBase.DigitalWords[0] >> n) & 1u ? 1.0 : 0.0;
  side.hasValue = true;
  Concat_Strings(text, "Dig-");
  AppendInt(text, n);
  Concat_Strings(text, " = ");
  return true;
}

// The gap-free guard of the AD and digital sources: the protocol stops, as the alert says.
bool GapFreeGuard(bool& stop) {
  if (!IsAcquiring_GapFree()) return false;
  Beep_Alert();
  OK_Alert("Protocol aborted: This function is not allowed during gap-free acquisition!");
  stop = true;
  return true;
}

// The value sources both sides share (kinds 0 to 4).
bool ValueSource(uint8_t kind, int32_t index, bool refresh, Side& side, bool& stop) {
  switch (kind) {
    case 0:
      if (GapFreeGuard(stop)) return true;
      ReadAnalogInput(index, side, refresh, StatusText_ProtRun);
      return true;
    case 1:
      if (GapFreeGuard(stop)) return true;
      ReadDigitalInput(index, side, refresh, StatusText_ProtRun);
      return true;
    case 2:
      side.hasValue = GetParamValue_Amplifier(index, side.value);
      return true;
    case 3:
      // The hook counts results from 1 while the event stores them from 0; with no result it gives
      // NaN, which still counts as a value here.
      side.value = Hook_GetLastResult_OnlineRun(index + 1);
      side.hasValue = true;
      Concat_Strings(StatusText_ProtRun, "Analysis = ");
      AppendValue(StatusText_ProtRun, side.value);
      return true;
    case 4:
      // Only 32 setup values exist; a higher index leaves the side without value.
      if (index >= 32) return true;
      side.value = Settings_Setup.Value[index];
      side.hasValue = true;
      Concat_Strings(StatusText_ProtRun,
                     ConstStringRef(Settings_Setup.ValueName[index], 31));
      Concat_Strings(StatusText_ProtRun, " = ");
      AppendValue(StatusText_ProtRun, side.value);
      return true;
    default:
      return false;
  }
}

bool Compare(uint8_t comparison, double left, double right, double tolerance) {
  switch (comparison) {
    case 0: return left > right;
    case 1: return left < right;
    case 2: return std::fabs(left) > right;
    case 3: return right > std::fabs(left);
    case 4:
    case 5: {
      bool equal;
      if (tolerance != 0.0) {
        equal = std::fabs(right - left) <= std::fabs(tolerance);
      } else {
        // Relative to the larger magnitude, so that negative values compare as positive ones do.
        equal = left == right || std::fabs(left - right) <= 1e-5 * std::fmax(std::fabs(left), std::fabs(right));
      }
      return comparison == 4 ? equal : !equal;
    }
    default:
      return false;
  }
}

// Evaluates the condition of an IF or ELSIF; stop asks the protocol to end.
bool EvaluateCondition(ProtocolEventRecord* event, bool& stop) {
  // Byte fields: comparison at 146, left and right kinds at 147 and 148, their indices at 149 and
  // 150. Left kinds 0 to 4 and 6 to 8 give a value to compare; the other left kinds decide the
  // result themselves.
  stop = false;
  Clear_Strings(StatusText_ProtRun);
  const uint8_t comparison = Byte(event, 146);
  const uint8_t leftKind = Byte(event, 147);
  const uint8_t rightKind = Byte(event, 148);
  const int32_t leftIndex = Byte(event, 149);
  const int32_t rightIndex = Byte(event, 150);
  Side left;
  bool truth = false;
  bool isTruth = false;
  if (ValueSource(leftKind, leftIndex, true, left, stop)) {
    if (stop) return false;
  } else {
    switch (leftKind) {
      case 5: {
        isTruth = true;
        // Kind 5 tests the key stored at 144.
        truth = Hook_IsLast_ProtProcs(KeyAt(event, 144), false, true);
        break;
      }
      case 6: {
        bool isNumber = true;
        char text[256] = "";
        char error[128] = "";
        const ConstStringRef address = Text(event, 64, 80);
        // Kind 6 reads the item named by the address text at 64; a lookup failure or a non-numeric
        // result is logged and leaves no value, so the IF is FALSE.
        if (!GetItemValue_ProtMacros(address, false, false, left.value, isNumber, text, error)) {
          char line[256] = "";
          Assign_Strings(line, error);
          Concat_Strings(line, ": \"");
          Concat_Strings(line, address);
          Concat_Strings(line, "\"");
          LogLine(line);
        } else if (!isNumber) {
          char line[256] = "Conversion error: \"";
          Concat_Strings(line, address);
          Concat_Strings(line, "\"");
          LogLine(line);
        } else {
          left.hasValue = true;
        }
        break;
      }
      case 7:
        left.value = Run_ProtRun.RepeatCounter;
        left.hasValue = true;
        Concat_Strings(StatusText_ProtRun, "Repeat = ");
        AppendInt(StatusText_ProtRun, Run_ProtRun.RepeatCounter);
        break;
      case 8:
        if (Run_ProtRun.Sequence != nullptr) {
          left.value = Run_ProtRun.Sweep;
          left.hasValue = true;
          Concat_Strings(StatusText_ProtRun, "Sweep = ");
          AppendInt(StatusText_ProtRun, Run_ProtRun.Sweep);
        }
        break;
      case 9: {
        isTruth = true;
        const TreeHandle& h = State_StimBase.Trees;
        // TRUE when the current sweep is the last entry of the current series in the data tree.
        truth = h.Series != nullptr && h.Sweep != nullptr && Entries_Tree(h.Series) > 0 &&
                Get_Tree(h.Series, Entries_Tree(h.Series)) == static_cast<void*>(h.Sweep);
        break;
      }
      case 10:
        isTruth = true;
        truth = Aborted_Continuous();
        Concat_Strings(StatusText_ProtRun, "Aborted");
        break;
      case 11:
        isTruth = true;
        truth = !ReplayNewSelection_ProtBase;
        Concat_Strings(StatusText_ProtRun, "SelectionFailed");
        break;
      case 12:
        isTruth = true;
        // Asks the user with the text at 64; choosing Break (answer 1) makes the IF TRUE.
        truth = Choice_Alert(Text(event, 64, 80), "Break", "Continue", "", 2) == 1;
        break;
      case 13:
        isTruth = true;
        Concat_Strings(StatusText_ProtRun, "BatchComm. ");
        truth = IfBatchEvent_ProtRunProcs(event);
        break;
      case 14:
        isTruth = true;
        Concat_Strings(StatusText_ProtRun, "SerialComm. ");
        truth = IfSerialEvent_ProtRunProcs(event);
        break;
      case 15:
        isTruth = true;
        Concat_Strings(StatusText_ProtRun, "SeriesName ");
        truth = IfSeriesNameEvent_ProtRunProcs(event);
        break;
      case 16:
        isTruth = true;
        truth = AqDescr_StimRun.ReadTimeout;
        break;
      case 17:
        isTruth = true;
        truth = true;
        break;
      // Unknown left kinds make the IF FALSE.
      default:
        isTruth = true;
        truth = false;
        break;
    }
  }
  if (!isTruth) {
    if (!left.hasValue) {
      truth = false;
    } else {
      static const char* const names[] = {" > ", " < ", " abs > ", " abs < ", " = ", " <> ", " REM ", " invalid "};
      Concat_Strings(StatusText_ProtRun, Lit(comparison <= 7 ? names[comparison] : " invalid "));
      // Comparisons 7 and above ignore the right side: TRUE when the left value is not a valid
      // number.
      if (comparison >= 7) {
        truth = !IsValidNumber_LongMath(left.value);
      } else {
        Side right;
        bool rightStop = false;
        // When both sides read analog inputs, or both digital ones, the right side reuses the left
        // side's refresh so both come from one reading.
        const bool refresh = !((rightKind == 0 && leftKind == 0) || (rightKind == 1 && leftKind == 1));
        if (rightKind <= 4) {
          ValueSource(rightKind, rightIndex, refresh, right, rightStop);
          if (rightStop) {
            stop = true;
            return false;
          }
        } else if (rightKind == 5) {
          right.value = Get<double>(event, 48);
          AppendValue(StatusText_ProtRun, right.value);
        } else if (rightKind == 17) {
          right.value = 1.0;
          Concat_Strings(StatusText_ProtRun, "true");
        } else if (rightKind == 18) {
          Concat_Strings(StatusText_ProtRun, "false");
        }
        // A right source of kinds 0 to 4 without value compares as 0, as do right kinds the chain
        // above does not set.
        const double r = right.hasValue || rightKind >= 5 ? right.value : 0.0;
        // The tolerance at 56 is not used for a digital right side, which then takes the relative
        // test.
        const double tolerance = rightKind == 1 ? 0.0 : Get<double>(event, 56);
        // Comparison 6 is TRUE when IntegerRemainder yields remainder 0; when it fails the IF is
        // FALSE.
        if (comparison == 6) {
          int64_t divisor = 0;
          int64_t remainder = 0;
          if (IntegerRemainder(left.value, r, divisor, remainder)) {
            truth = remainder == 0;
            Concat_Strings(StatusText_ProtRun, " MOD ");
            AppendInt(StatusText_ProtRun, int32_t(divisor));
            Concat_Strings(StatusText_ProtRun, " = ");
            AppendInt(StatusText_ProtRun, int32_t(remainder));
          } else {
            truth = false;
            Concat_Strings(StatusText_ProtRun, ": invalid ");
          }
        } else {
          truth = Compare(comparison, left.value, r, tolerance);
        }
      }
    }
  }
  // The result ends the status text, which goes to the log and to dialog item 412.
  Concat_Strings(StatusText_ProtRun, Lit(truth ? " => TRUE" : " => FALSE"));
  char line[160] = "       IF result: ";
  Concat_Strings(line, StatusText_ProtRun);
  LogLine(line);
  ShowStatus();
  return truth;
}

// Skips to the end of the branch at level L; FALSE when it runs off the protocol.
bool SkipToEndOfBranch(int32_t level) {
  // Scans forward past skipped events and comments. An event below level, or an ELSIF or ELSE at
  // it, leaves the index just before that event; an END_IF at the level leaves it on the END_IF.
  for (int32_t index = Run_ProtRun.Index + 1;; ++index) {
    const ProtocolEventRecord* event = EventAt(index);
    if (event == nullptr) return false;
    if (Skipped(event) || Type(event) == CommentEvent) continue;
    const int32_t l = Level(event);
    const uint8_t type = Type(event);
    if (l < level || (l == level && (type == ElsIfEvent || type == ElseEvent))) {
      Run_ProtRun.Index = index - 1;
      return true;
    }
    if (l == level && type == EndIfEvent) {
      Run_ProtRun.Index = index;
      return true;
    }
  }
}

bool PrecedingIfBranchTaken(int32_t level) {
  // Looks back at this level: an ELSIF there whose stored result is TRUE means a branch ran. At
  // the first lower event, an IF gives its stored result and anything else counts as taken, as
  // does reaching the start of the protocol.
  for (int32_t index = Run_ProtRun.Index - 1; index >= 0; --index) {
    const ProtocolEventRecord* event = EventAt(index);
    if (event == nullptr || Skipped(event) || Type(event) == CommentEvent) continue;
    const int32_t l = Level(event);
    if (l == level && Type(event) == ElsIfEvent && Flag(event, IfResultAt)) return true;
    if (l < level) return Type(event) == IfEvent ? Flag(event, IfResultAt) : true;
  }
  return true;
}

bool ExecuteIf(ProtocolEventRecord* event, int32_t blockLevel) {
  // The result is stored with the IF so that following ELSIF and ELSE events can see whether a
  // branch ran; a stop from the condition returns FALSE.
  bool stop = false;
  const bool truth = EvaluateCondition(event, stop);
  if (stop) return false;
  Put<uint8_t>(event, IfResultAt, truth ? 1 : 0);
  return truth || SkipToEndOfBranch(blockLevel);
}

// ---------------------------------------------------------------------------
// GOTO and BREAK.

bool SkipToLabel(const ProtocolEventRecord* gotoEvent) {
  const ConstStringRef label = Text(gotoEvent, 48, 80);
  const int32_t count = EventCount();
  int32_t found = -1;
  auto matches = [&](int32_t index) {
    const ProtocolEventRecord* event = EventAt(index);
    return event != nullptr && !Skipped(event) && Type(event) == GotoMarkEvent && EqualCap_Strings(Text(event, 48, 80), label);
  };
  // Searches from just after the GOTO to the end, then wraps from the first event to just before
  // it, so the first mark after the GOTO wins.
  for (int32_t index = Run_ProtRun.Index + 1; index < count && found < 0; ++index)
    if (matches(index)) found = index;
  for (int32_t index = 0; index < Run_ProtRun.Index && found < 0; ++index)
    if (matches(index)) found = index;
  if (found < 0) return false;
  // When a sweep-counting REPEAT encloses the running sweep's event and the target lies outside
  // that REPEAT and its END_REPEAT, the sequence is stopped before the jump.
  if (AqDescr_StimRun.PoolStim != nullptr && Run_ProtRun.SweepEvent > 0) {
    int32_t repeatIndex = Run_ProtRun.SweepEvent - 1;
    ProtocolEventRecord* repeat = EnclosingRepeat(repeatIndex);
    if (repeat != nullptr && Byte(repeat, RepeatModeAt) == 2) {
      int32_t endIndex = repeatIndex;
      if (Hook_FindNextEvent_ProtProcs(endIndex, Level(repeat) + 1, EndRepeatEvent, false, false) != nullptr &&
          (found < repeatIndex || found > endIndex))
        StopSeq_ProtRun();
    }
  }
  Run_ProtRun.Index = found;
  return true;
}

void ReturnToStartProtocol() {
  // Stack entry 0 holds the protocol the run started in, which becomes current again; the stack is
  // then emptied.
  if (StackIndex_ProtRun > 0) MakeCurrent(Stack_ProtRun[0].CallerProtocol);
  CurrentEvent_ProtBase = LastEvent_ProtBase;
  EmptyStack();
  Hook_UpdateEvents_ProtDialog(true);
}

bool HandleBreakRepeat(const ProtocolEventRecord* breakEvent) {
  (void)breakEvent;
  // The nearest REPEAT before the BREAK not closed before it, at any level.
  int32_t open = 0;
  int32_t found = -1;
  // Each END_REPEAT met going back closes one REPEAT. Example: REPEAT A, REPEAT B, END_REPEAT B,
  // BREAK: B's END raises open to 1, REPEAT B lowers it to 0, and A is found.
  for (int32_t index = Run_ProtRun.Index - 1; index >= 0; --index) {
    const ProtocolEventRecord* event = EventAt(index);
    if (event == nullptr || Skipped(event)) continue;
    if (Type(event) == EndRepeatEvent) ++open;
    if (Type(event) == RepeatEvent) {
      if (open == 0) {
        found = index;
        break;
      }
      --open;
    }
  }
  if (found < 0) {
    WriteAlertLine_TermIO("BREAK repeat Event without REPEAT");
    return false;
  }
  const ProtocolEventRecord* repeat = EventAt(found);
  // A sweep-counting loop also stops its sequence.
  if (Byte(repeat, RepeatModeAt) == 2) StopSeq_ProtRun();
  const int32_t inner = Level(repeat) + 1;
  // Moves the index over comments and every event at the loop body's level or deeper, so it ends
  // on the body's last event.
  for (;;) {
    const ProtocolEventRecord* next = EventAt(Run_ProtRun.Index + 1);
    if (next == nullptr) break;
    if (Type(next) != CommentEvent && Level(next) < inner) break;
    ++Run_ProtRun.Index;
  }
  ClearRepeatCounter();
  return true;
}

bool HandleBreakIf(const ProtocolEventRecord* breakEvent) {
  int32_t index = Run_ProtRun.Index;
  // The next END_IF at the BREAK's own level; the index is left on it.
  if (Hook_FindNextEvent_ProtProcs(index, Level(breakEvent), EndIfEvent, false, false) == nullptr) {
    WriteAlertLine_TermIO("BREAK if Event without END_IF");
    return false;
  }
  Run_ProtRun.Index = index;
  return true;
}

bool ExecuteBreak(const ProtocolEventRecord* event) {
  // Kind 0 ends the protocol: the sequence stops, the start protocol becomes current again, and
  // FALSE is returned; kind 1 leaves the enclosing REPEAT, kind 2 the IF; other kinds do nothing.
  switch (Byte(event, 48)) {
    case 0:
      StopSeq_ProtRun();
      ReturnToStartProtocol();
      ClearRepeatCounter();
      return false;
    case 1:
      return HandleBreakRepeat(event);
    case 2:
      return HandleBreakIf(event);
    default:
      return true;
  }
}


}  // namespace

// ---------------------------------------------------------------------------

namespace protrun {

void UpdateRepeatIcon() {
  char text[80] = "Repeat at line ";
  AppendInt(text, Run_ProtRun.RepeatLine);
  Concat_Strings(text, ": ");
  switch (Run_ProtRun.RepeatMode) {
    case 0:
      AppendInt(text, Run_ProtRun.RepeatCounter);
      Concat_Strings(text, " of ");
      AppendInt(text, Run_ProtRun.RepeatCount);
      break;
    case 1:
      AppendInt(text, Run_ProtRun.RepeatCounter);
      Concat_Strings(text, " of indefinite");
      break;
    default:
      Concat_Strings(text, "Sweep ");
      AppendInt(text, Run_ProtRun.RepeatCounter);
      if (Run_ProtRun.RepeatCounter > 1) {
        if (Run_ProtRun.Sequence != nullptr) {
          Concat_Strings(text, " of ");
          AppendInt(text, Run_ProtRun.Sequence->NumberSweeps);
        } else {
          Concat_Strings(text, " UNDEFINED");
        }
      }
      break;
  }
  Assign_Strings(RepeatText_ProtRun, text);
  Hook_SetItemText_ProtDialog(410, ConstStringRef(RepeatText_ProtRun));
}

void ClearRepeatCounter() {
  // While stepping through a running protocol the repeat text stays, so the loop position remains
  // visible.
  if (State_StimBase.ProtocolRunning && Run_ProtRun.Step) return;
  Clear_Strings(RepeatText_ProtRun);
  Hook_SetItemText_ProtDialog(410, ConstStringRef(RepeatText_ProtRun));
}

void EmptyStack() { StackIndex_ProtRun = 0; }

bool ReturnFromSubroutine() {
  // With an empty stack, the procedure ExecuteChain_ProtRun left in the outside entry is called
  // with -1, reset first so it runs once; FALSE, as there is no protocol to return to.
  if (StackIndex_ProtRun <= 0) {
    void (*proc)(int32_t) = Stack_ProtRun[OutsideEntry_ProtRun].ReturnProc;
    Stack_ProtRun[OutsideEntry_ProtRun].ReturnProc = NoReturn_ProtRun;
    proc(-1);
    return false;
  }
  // The entry is popped before the checks, so a failed return still drops it: FALSE when the
  // current protocol is not the one this entry called, or the caller no longer exists.
  --StackIndex_ProtRun;
  CallStackEntry& entry = Stack_ProtRun[StackIndex_ProtRun];
  if (CurrentProtocolNumber() != entry.CalledProtocol || GetProtocol_ProtBase(entry.CallerProtocol) == nullptr)
    return false;
  void (*proc)(int32_t) = entry.ReturnProc;
  entry.ReturnProc = NoReturn_ProtRun;
  // The return procedure gets the new stack depth.
  proc(StackIndex_ProtRun);
  // Restores the index just past the chaining event and the repeat state saved with it.
  Run_ProtRun.Index = entry.CallerIndex + 1;
  Run_ProtRun.RepeatCounter = entry.RepeatCounter;
  Run_ProtRun.RepeatCount = entry.RepeatCount;
  Run_ProtRun.RepeatLine = entry.RepeatLine;
  Run_ProtRun.RepeatMode = entry.RepeatMode;
  CurrentEvent_ProtBase = Run_ProtRun.Index;
  // In step mode the last index to run is just before the new index; otherwise it is the caller's
  // last event.
  Run_ProtRun.LastIndex = Run_ProtRun.Step ? Run_ProtRun.Index - 1 : EventCount_ProtBase(GetProtocol_ProtBase(entry.CallerProtocol)) - 1;
  MakeCurrent(entry.CallerProtocol);
  CurrentEvent_ProtBase = Run_ProtRun.Index;
  // The repeat icon is redrawn only when the caller was inside a REPEAT.
  if (Run_ProtRun.RepeatLine > 0) UpdateRepeatIcon();
  if (Settings_Setup.WriteEvents) {
    char line[80] = "Return to protocol: ";
    char name[40] = "";
    GetName_ProtBase(entry.CallerProtocol, name);
    Concat_Strings(line, name);
    WriteLine_TermIO(line);
  }
  return true;
}

// goOn is set only for REPEAT, IF, ELSIF and ELSE; other events leave the caller's value. IF
// evaluates with its body one level above its own, while ELSIF and ELSE use their own level, the
// level PrecedingIfBranchTaken searches.
bool ProcessFlowEvent(ProtocolEventRecord* event, double& now, bool& goOn) {
  switch (Type(event)) {
    case RepeatEvent:
      goOn = true;
      return ExecuteRepeat(event, now);
    case EndRepeatEvent:
      return HandleRepeatEnd(event, now);
    case IfEvent:
      goOn = true;
      return ExecuteIf(event, Level(event) + 1);
    case ElsIfEvent:
      goOn = true;
      // A taken earlier branch makes ELSIF skip its own branch without evaluating.
      if (PrecedingIfBranchTaken(Level(event))) return SkipToEndOfBranch(Level(event));
      return ExecuteIf(event, Level(event));
    case ElseEvent:
      goOn = true;
      if (PrecedingIfBranchTaken(Level(event))) return SkipToEndOfBranch(Level(event));
      return true;
    case GotoEvent:
      return SkipToLabel(event);
    case BreakEvent:
      return ExecuteBreak(event);
    case ChainEvent:
      // The protocol name is the text at 48 and flag 208 asks for a return; no return procedure is
      // passed.
      return ExecuteChain_ProtRun(Text(event, 48, 80), Flag(event, 208), NoReturn_ProtRun);
    default:
      return true;
  }
}

}  // namespace protrun

void UpdateRepeatCounter_ProtRun(int32_t line, const ProtocolEventRecord* repeat) {
  // Copies the REPEAT's count state into the run state; line is the 1-based line shown in the
  // text.
  Run_ProtRun.RepeatCounter = Get<int32_t>(repeat, RepeatCurrentAt);
  Run_ProtRun.RepeatCount = Get<int32_t>(repeat, RepeatCountAt);
  Run_ProtRun.RepeatLine = line;
  Run_ProtRun.RepeatMode = Byte(repeat, RepeatModeAt);
  UpdateRepeatIcon();
}

bool ExecuteChain_ProtRun(ConstStringRef name, bool withReturn, void (*returnProc)(int32_t)) {
  int32_t called = 0;
  // An unknown name fails with nothing changed.
  if (!Hook_FindProtocolByName_ProtProcs(name, called, 1)) return false;
  if (State_StimBase.ProtocolRunning) {
    char line[128] = "Chain to protocol:  ";
    Concat_Strings(line, name);
    if (Settings_Setup.WriteEvents) WriteEvent_ProtRunProcs(line);
    if (withReturn) {
      // Entries 0 up to OutsideEntry_ProtRun-1 hold calls; the outside entry itself is kept for a
      // protocol started outside a run.
      if (StackIndex_ProtRun > OutsideEntry_ProtRun - 1) {
        WriteAlertLine_TermIO(" ## Too many subroutine calls ## ");
        return false;
      }
      CallStackEntry& entry = Stack_ProtRun[StackIndex_ProtRun];
      entry.CallerProtocol = CurrentProtocolNumber();
      entry.CalledProtocol = called;
      entry.CallerIndex = Run_ProtRun.Index;
      entry.RepeatCounter = Run_ProtRun.RepeatCounter;
      entry.RepeatCount = Run_ProtRun.RepeatCount;
      entry.RepeatLine = Run_ProtRun.RepeatLine;
      entry.RepeatMode = Run_ProtRun.RepeatMode;
      entry.ReturnProc = returnProc != nullptr ? returnProc : NoReturn_ProtRun;
      ++StackIndex_ProtRun;
    }
    // The called protocol starts with no repeat state at index -1, so its first event comes next;
    // outside step mode it runs to its last event.
    Run_ProtRun.RepeatCounter = 0;
    Run_ProtRun.Index = -1;
    CurrentEvent_ProtBase = 0;
    Run_ProtRun.LastIndex = Run_ProtRun.Step ? -1 : EventCount_ProtBase(GetProtocol_ProtBase(called)) - 1;
    MakeCurrent(called);
    CurrentEvent_ProtBase = 0;
    return true;
  }
  char error[128] = "";
  // Outside a run the protocol is started through the control window, whose error goes to an
  // alert.
  if (!ExecProtocol_ControlDialog(called, error)) {
    OK_Alert(error);
    return false;
  }
  // The return procedure goes into the outside entry, which ReturnFromSubroutine calls when the
  // stack is empty.
  Stack_ProtRun[OutsideEntry_ProtRun].ReturnProc =
      withReturn && returnProc != nullptr ? returnProc : NoReturn_ProtRun;
  char line[128] = "Execute protocol:   ";
  Concat_Strings(line, name);
  if (Settings_Setup.WriteEvents) WriteEvent_ProtRunProcs(line);
  return true;
}
