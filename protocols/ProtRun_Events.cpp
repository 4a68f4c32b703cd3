// The non-blocking events: executed and followed by the next event in the
// same pass; the control window also runs whole protocols of them at once.

#include "amplifier/Amplifier.h"
#include "amplifier/PotAuto.h"
#include "appenv/Alert.h"
#include "daq/BrioBase.h"
#include "dialogs/DialogUt.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtMacros.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtRunInternal.h"
#include "protocols/ProtRunProcs.h"
#include "stimulus/StimGen.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

using namespace protrun;

namespace {

// Each setting has a gate flag saying whether to set it, followed by the byte with its new state:
// 64 gates the minimum wait time (a double at 48), 66/67 the membrane update, 68/69 event writing
// and 70/71 wipe at start. A setting whose gate is off keeps its current value.
void ExecuteAcquire(const ProtocolEventRecord* event) {
  if (Flag(event, 64)) Settings_Setup.MinWaitTime = Get<double>(event, 48);
  if (Flag(event, 66)) {
    DoUpdateRmemb_ProtRun = Flag(event, 67);
    // Turning the membrane update on refreshes the I/O controls at once; turning it off does not.
    if (DoUpdateRmemb_ProtRun) Hook_UpdateAll_IOControls(0.0, true, true, true, true);
  }
  if (Flag(event, 68)) {
    Settings_Setup.WriteEvents = Flag(event, 69);
    Hook_RedrawItem_ProtDialog(69);
  }
  if (Flag(event, 70)) {
    Settings_Setup.WipeAtStart = Flag(event, 71);
    Hook_RedrawItem_ProtDialog(71);
  }
}

void ExecuteAmplifier(const ProtocolEventRecord* event) {
  // The block starts zeroed, so a field the event does not fill reaches the amplifier as zero;
  // every other value comes from a fixed byte offset of the event record.
  AmplEventParams_Amplifier block{};
  block.Potential = Get<double>(event, 48);
  block.AutoCurrentRange = Flag(event, 56);
  block.SetEInitial = Flag(event, 58);
  block.SetMode = Flag(event, 59);
  block.SelectAmplifier = Byte(event, 60);
  block.Mode = Byte(event, 61);
  block.Ring = Byte(event, 62) != 0;
  block.AutoFilter = Byte(event, 66);
  block.MeasureOCP = Flag(event, 68);
  ExecuteAmplEvent_Amplifier(block);
}

// errorText := prefix, "Error in protocol", the protocol's name in quotes,
// " - " and what failed; FALSE, the event's result.
bool ProtocolError(const ProtocolRecord* protocol, ConstStringRef prefix, ConstStringRef what, StringRef errorText) {
  // For a null protocol the name stays empty, giving Error in protocol "" - ...; otherwise up to
  // 32 bytes of the record's name field are read, stopping earlier at a terminating zero.
  char name[40] = "";
  if (protocol != nullptr) {
    const char* record = reinterpret_cast<const char*>(protocol);
    Assign_Strings(name, ConstStringRef(record + NameOffset_ProtBase, int32_t(strnlen(record + NameOffset_ProtBase, 32))));
  }
  // what may be errorText itself.
  char failed[256] = "";
  Assign_Strings(failed, what);
  // errorText may be written only after the copy. Example: prefix empty, protocol Init and what =
  // macro: "x". give Error in protocol "Init" - macro: "x".
  Assign_Strings(errorText, prefix);
  Concat_Strings(errorText, "Error in protocol \"");
  Concat_Strings(errorText, name);
  Concat_Strings(errorText, "\" - ");
  Concat_Strings(errorText, failed);
  return false;
}

bool ExecuteCommand(const ProtocolRecord* protocol, const ProtocolEventRecord* event, ConstStringRef prefix,
                    StringRef errorText) {
  // The macro text is the 80-byte field at 48; a failure quotes it in the message, e.g. macro:
  // "go".
  const ConstStringRef text = Text(event, 48, 80);
  if (ExecuteMacroText_ProtMacros(text)) return true;
  char what[128] = "macro: \"";
  Concat_Strings(what, text);
  Concat_Strings(what, "\".");
  return ProtocolError(protocol, prefix, what, errorText);
}

// A solution number the base lacks would stop every sweep that follows:
// the event sets nothing and fails.
bool ExecuteSolutions(const ProtocolRecord* protocol, const ProtocolEventRecord* event, ConstStringRef prefix,
                      StringRef errorText) {
  char reason[80] = "";
  // Flag 56 gates the number at 48 and flag 57 the one at 52. Both are checked before anything
  // runs, so a bad second number also leaves the first unset; the || stops at the first refusal,
  // so reason names that one.
  if ((Flag(event, 56) && !SolutionInBase_ProtRunProcs(Get<int32_t>(event, 48), reason)) ||
      (Flag(event, 57) && !SolutionInBase_ProtRunProcs(Get<int32_t>(event, 52), reason))) {
    char what[128] = "Solutions: ";
    Concat_Strings(what, reason);
    return ProtocolError(protocol, prefix, what, errorText);
  }
  return SolutionsEvent_ProtRunProcs(event, errorText);
}

}  // namespace

bool Process_NonBlocking_Event_ProtRun(const ProtocolRecord* protocol, ProtocolEventRecord* event,
                                       ConstStringRef prefix, bool log, StringRef errorText) {
  // Cleared first so every result starts from an empty message; the event line is logged before
  // the event runs, even when it then fails.
  Clear_Strings(errorText);
  if (log) WriteEventLine(event);
  const uint8_t type = Type(event);
  // Types past SolChangerEvent and blocking ones are not executed here and report FALSE.
  if (type > SolChangerEvent || IsBlockingEventIgnoringDelay_ProtRun(type)) return false;
  switch (type) {
    case AcquireEvent:
      ExecuteAcquire(event);
      return true;
    case AmplifierEvent:
      ExecuteAmplifier(event);
      return true;
    case BeepEvent:
      Beep_Alert();
      return true;
    case ClearKeyEvent:
      Hook_InvalidateLast_ProtProcs();
      return true;
    case DigFilterEvent:
      return ExecuteFilter_ProtRunProcs(event);
    case SetOsciEvent:
      SetOsci_ProtRunProcs(event);
      return true;
    case LockInEvent:
      Hook_ExecuteLockIn_LockIn(event);
      return true;
    case CommandEvent:
      return ExecuteCommand(protocol, event, prefix, errorText);
    case AnalysisEvent:
      // Method name from the 80 bytes at 48; mode and wipe bytes at 133 and 134, the apply-graphs
      // flag at 132 and two 16-bit graph words at 128 and 130.
      Hook_ExecuteEvent_OnlineDialog(Text(event, 48, 80), Byte(event, 133), Byte(event, 134), Flag(event, 132),
                                     Get<uint16_t>(event, 128), Get<uint16_t>(event, 130));
      return true;
    case SetPgfEvent:
      PgfParamEvent_ProtRunProcs(event);
      return true;
    case PhotometryEvent:
      Hook_ExecuteEvent_Photometry(event);
      return true;
    case SerialEvent:
      SerialEvent_ProtRunProcs(event);
      return true;
    case SetDacEvent: {
      const int32_t channel = Byte(event, 192);
      // A channel beyond the converters names no output: the event fails.
      if (channel >= DacChannels_BrioBase) return false;
      // The value stored at 48 is scaled for this channel before it reaches the output.
      Hook_SetDac_IOControls(channel, ScaledDacValue_StimGen(Get<double>(event, 48), channel, true));
      return true;
    }
    case SetOneDigEvent:
      SetDig_ProtRunProcs(event);
      return true;
    case SetAllDigEvent:
      // One 16-bit word sets all digital outputs at once, where SetOneDigEvent changes a single
      // bit.
      Hook_SetDigs_IOControls(Get<uint16_t>(event, 48));
      return true;
    case SolutionsEvent:
      return ExecuteSolutions(protocol, event, prefix, errorText);
    case SweepLabelEvent:
      SweepLabelEvent_ProtRunProcs(event);
      return true;
    case ValueEvent:
      return ExecuteValueEvent_ProtMacros(event);
    case SwitchEvent:
      WindowSwitchEvent_ProtRunProcs(event);
      return true;
    case WriteValueEvent:
      return WriteValueEvent_ProtRunProcs(event);
    case TraceBufferEvent:
      TraceBufferEvent_ProtRunProcs(event);
      return true;
    case SolChangerEvent:
      if (Hook_ExecuteEvent_SolChanger(event, errorText)) return true;
      // The changer's own reason is already in errorText; ProtocolError wraps that same buffer
      // with the prefix and protocol name, which is why it copies what before writing.
      return ProtocolError(protocol, prefix, errorText, errorText);
    // Types in range without a case here do nothing and count as done.
    default:
      return true;
  }
}
