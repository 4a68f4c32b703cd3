/*
 * Drives a Zento 80 family amplifier over a serial port with one-letter commands and queries, each
 * ended by CR. Setters put a command and the query that reads it back into CommandsWaiting;
 * SendCommands moves entries into CommandsSent while the unanswered characters stay within
 * MaxOutstanding_Z8Ampl. When the queue is empty and polling is asked for, it also sends the next
 * query of a fixed polling cycle. Incoming text gathers in InputBuffer, and each reply is matched
 * against the oldest sent command. ApplyReply then turns it into ZentoState fields, setup values
 * and redraws through hooks, while a mismatch, read error or time-out flushes the outstanding
 * state. Without a port the setters push a built reply through the same decoding.
 */
#include "amplifier/Z8Ampl.h"

#include <cmath>
#include <cstring>

#include "amplifier/CommPort.h"
#include "appenv/Alert.h"
#include "appenv/Mouse.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "dialogs/ModDialog.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiResponder.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z7Init.h"
#include "potentiostat/Z7Panel.h"
#include "potentiostat/Z7Set.h"
#include "runtime/TermIO.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/TellTaleFile.h"

// Index of the open serial port; 0 means none is open, and sends, reads and setters check it
// before using the port.
uint8_t ThePort_Z8Ampl = 0;
// Copied over the port defaults when OpenPort_Z8Ampl opens the port.
SerialPortConfig PortSettings_Z8Ampl = {{9, 0, 0, 3, 0, 0}};
// Commands not yet sent, each ended by CR; Flush_Z8Ampl leaves this queue intact, so queued
// commands go out after a flush.
char CommandsWaiting_Z8Ampl[QueueLength_Z8Ampl];
// Commands sent but not yet answered, oldest first; its first character is the reply letter
// ConsumeReplies_Z8Ampl expects next.
char CommandsSent_Z8Ampl[QueueLength_Z8Ampl];
char InputBuffer_Z8Ampl[QueueLength_Z8Ampl];
// The last polling query sent; clearing it makes the cycle start again at 8 or 9.
char LastGetCommand_Z8Ampl[8];
// Clock time by which the oldest outstanding command must be answered; 0 means no deadline is
// running.
double Timeout_Z8Ampl = 0.0;
// TRUE from a queued current-range command until any K reply arrives or a flush clears it.
bool WaitingForCurrentRange_Z8Ampl = false;
char ErrorMessage_Z8Ampl[128];

// No-op defaults, so the protocol code can call these unconditionally whether or not the window
// and dialogs have replaced them.
void (*Hook_UpdateAdcAndDacValues_Amplifier)() = [] {};
void (*Hook_ResetOsciTitle_PotDialog)() = [] {};
void (*Hook_UpdateCellModes_PotDialog)() = [] {};
void (*Hook_ActivateAmplMode_PotDialog)() = [] {};
void (*Hook_ResyncCurrentRange_PotDialog)() = [] {};
void (*Hook_UpdateInfo_PotMenus)() = [] {};
void (*Hook_RedrawItem_PotDialog)(Z8Item) = [](Z8Item) {};
void (*Hook_SetRangeListValue_PotDialog)(int32_t) = [](int32_t) {};
void (*Hook_SetBoosterEntry_PotDialog)(ConstStringRef) = [](ConstStringRef) {};
void (*Hook_ReservePort_SerialDialog)(int32_t) = [](int32_t) {};
void (*Hook_ReleasePort_SerialDialog)(int32_t) = [](int32_t) {};

namespace {

constexpr char CR = '\r';
// Values of Settings_Setup.ActiveAmpl: only 5 lets the setters act, and 6 is checked only in
// FinishInitialization_Z8Ampl.
constexpr uint8_t RemoteType = 5;
constexpr uint8_t LocalType = 6;
constexpr double AliveDeadline = 2.0;  // s
constexpr double AlivePause = 0.02;    // s
constexpr double FlushPause = 0.1;     // s

bool Remote() { return Settings_Setup.ActiveAmpl == RemoteType; }

// The potentiostat's debug switch (the marker "Z7Debug.On", read as the window is made).
bool DebugOn() { return DebugOn_PotBase; }

bool InSelectionMode() { return GetSelectionMode_ModDialog() == 1; }

bool WindowOpen() { return Dialog_PotBase.isOpen; }

// The control bandwidth and the range list are not redrawn while the
// window's items are being configured (their handlers do nothing then).
void Redraw(Z8Item item) {
  const bool guarded = item == Z8Item::ControlBandwidth || item == Z8Item::RangeList;
  if (!guarded || !InSelectionMode()) Hook_RedrawItem_PotDialog(item);
}

int32_t Length(const char* s) { return int32_t(std::strlen(s)); }

ConstStringRef Text(const char* s) { return ConstStringRef(s, Length(s)); }

// The first entry of a queue, up to and including its CR (the whole text
// when it has none).
int32_t EntryLength(const char* queue) {
  const char* cr = std::strchr(queue, CR);
  return cr != nullptr ? int32_t(cr - queue) + 1 : Length(queue);
}

void RemoveFirstEntry(char* queue) {
  const int32_t n = EntryLength(queue);
  // Shifts the rest, terminator included, to the front: for "K3\rL2\r" the first entry is 3 long,
  // 6 - 3 + 1 = 4 bytes move, and "L2\r" is left.
  std::memmove(queue, queue + n, size_t(Length(queue) - n + 1));
}

void SerialError(ConstStringRef prefix) {
  char message[128];
  // The serial layer's message is kept in ErrorMessage_Z8Ampl and also written, after the prefix,
  // as an alert line.
  GetErrorMessage_SerialPort(message);
  Assign_Strings(ErrorMessage_Z8Ampl, message);
  char line[300];
  Assign_Strings(line, prefix);
  Concat_Strings(line, message);
  WriteAlertLine_TermIO(line);
}

// A line made of a label and a text in double quotes, ended by a full stop.
void QuotedLine(ConstStringRef label, ConstStringRef text, bool alert) {
  char line[300];
  Assign_Strings(line, label);
  Concat_Strings(line, "\"");
  Concat_Strings(line, text);
  Concat_Strings(line, "\".");
  if (alert)
    WriteAlertLine_TermIO(line);
  else
    WriteLine_TermIO(line);
}

// Called after each consumed reply: the deadline restarts while commands are still outstanding and
// stops when none are.
void RenewTimeout() { Timeout_Z8Ampl = CommandsSent_Z8Ampl[0] != 0 ? Now_SysClock() + ReplyTimeout_Z8Ampl : 0.0; }

ZentoState& S() { return State_ZentoTypes; }

// Replies consumed so far: the check for life needs an answer, not merely an
// empty line (a time-out empties it too).
int64_t RepliesTaken = 0;

// Versions B and D have no range 0, so their lowest range is 1; with an active booster that lowest
// range is replaced by 12 or 13.
int32_t LowestRange() { return GetBoosterRange_Z8Ampl() ? 1 : 0; }

// ---- Applying replies ----

void ActivateSerialNumber() {
  PotSettings& p = PotState_PotBase;
  // The version letter is the seventh character of the serial number; a shorter number gives '\0',
  // which names the plain Zento80.
  S().VersionLetter = Length(p.SerialNumber) >= 7 ? p.SerialNumber[6] : '\0';
  char name[32];
  VersionToName_Z8Ampl(name);
  Assign_Strings(State_StimBase.AmplifierName, name);
  Assign_Strings(PotName_PotBase, name);
  char line[80];
  Assign_Strings(line, name);
  Concat_Strings(line, " Serial Number: ");
  Concat_Strings(line, p.SerialNumber);
  WriteLine_TermIO(line);
  Hook_UpdateInfo_PotMenus();
}

// TRUE when the first character belongs to the reply table.
bool KnownReply(char first) { return std::strchr("89OPQRSUJKLMNTVYW", first) != nullptr && first != 0; }

// Decodes a letter and a digit into the state; an out-of-range digit or a value equal to the
// present one changes nothing, so repeated polling replies cause no redraws.
void ApplyReply(const char* reply) {
  const char first = reply[0];
  const char c = reply[1];
  const bool digit = c >= '0' && c <= '9';
  const int32_t d = c - '0';
  ZentoState& s = S();
  switch (first) {
    case 'J': {
      if (!digit || d > 8) return;
      // Digits 1..7 give bandwidths 0..6, 8 gives 8 and 0 gives 9, the inverse of the O command;
      // "J3" gives 2, and no digit gives 7.
      const uint8_t bandwidth = uint8_t(d == 0 ? 9 : d <= 7 ? d - 1 : 8);
      if (bandwidth == s.Z7.ControlBandwidth) return;
      s.Z7.ControlBandwidth = bandwidth;
      Redraw(Z8Item::ControlBandwidth);
      return;
    }
    case 'K': {
      // Any K reply ends the wait for the range, even one whose digit is then rejected.
      WaitingForCurrentRange_Z8Ampl = false;
      if (!digit || d > 7) return;
      // Digits run opposite to ranges: "K6" gives range 1. With an active booster the lowest range
      // becomes 13 when BoosterPresent is 2, else 12.
      int32_t range = 7 - d;
      if (s.BoosterActive && range == LowestRange()) range = s.BoosterPresent == 2 ? 13 : 12;
      if (range != s.Z7.CurrentRange) SetNewCurrRange_Z8Ampl(range);
      return;
    }
    case 'L': {
      if (!digit || d > 5) return;
      // Each digit is a decade from 10 Hz: "L3" gives 10 kHz, "L5" 1 MHz; the setup bandwidth
      // follows so stored settings match the instrument.
      const double frequency = 10.0 * std::pow(10.0, d);
      if (frequency == s.Z7.CurrFilterFrequency) return;
      s.Z7.CurrFilterFrequency = frequency;
      Settings_Setup.Bandwidth.value = frequency;
      Settings_Setup.Bandwidth.storedValue = frequency;
      Redraw(Z8Item::CurrentFilter);
      return;
    }
    case 'M': {
      if (!digit || d > 2) return;
      // Digit 0 is mode 1, 1 is mode 0 and 2 is mode 2, matching the R commands of
      // SetCellMode_Z8Ampl.
      const uint8_t mode = uint8_t(d == 0 ? 1 : d == 1 ? 0 : 2);
      if (mode == s.CellMode) return;
      const bool leftOCP = s.CellMode == 2;
      s.CellMode = mode;
      if (leftOCP) Hook_ResetOsciTitle_PotDialog();
      Hook_UpdateCellModes_PotDialog();
      return;
    }
    case 'N': {
      if (!digit || d > 1) return;
      const bool overload = d == 1;
      if (overload == s.Overload) return;
      s.Overload = overload;
      // The overload flag is also copied into the first entry of States_ZentoTypes.
      States_ZentoTypes[0].Overload = overload;
      Redraw(Z8Item::Overload);
      return;
    }
    case 'T': {
      if (!digit || d > 1) return;
      if (uint8_t(d) == s.AmplMode) return;
      s.AmplMode = uint8_t(d);
      Hook_ActivateAmplMode_PotDialog();
      return;
    }
    case 'V': {
      if (!digit || d > 1) return;
      // Digit 0 is input state 2 and digit 1 is state 1; ADC/DAC values and the initial potential
      // are refreshed after a change.
      const uint8_t input = uint8_t(d == 0 ? 2 : 1);
      if (input == s.Z7.ExternalInput) return;
      s.Z7.ExternalInput = input;
      Hook_UpdateAdcAndDacValues_Amplifier();
      Redraw(Z8Item::ExternalInput);
      Hook_SetInitialPotential_PotDialog();
      return;
    }
    case 'Y': {
      if (!digit || d > 2) return;
      if (uint8_t(d) == s.BoosterPresent) return;
      s.BoosterPresent = uint8_t(d);
      // A booster of either kind makes it active; re-applying the current range lets
      // SetNewCurrRange_Z8Ampl move the lowest range onto 12 or 13. The range list is redrawn
      // directly, past the selection-mode guard of Redraw.
      s.BoosterActive = d != 0;
      SetNewCurrRange_Z8Ampl(s.Z7.CurrentRange);
      if (d != 0) Hook_SetBoosterEntry_PotDialog(Text(d == 1 ? "20 A" : "50 A"));
      Hook_RedrawItem_PotDialog(Z8Item::RangeList);
      return;
    }
    case 'W': {
      char serial[8];
      // The seven characters after the W; ConsumeReplies_Z8Ampl holds a W reply back until 8
      // characters are buffered.
      Substring_Strings(serial, Text(reply), 1, 7);
      Assign_Strings(PotState_PotBase.SerialNumber, serial);
      ActivateSerialNumber();
      return;
    }
    default: return;  // the confirmations carry nothing
  }
}

// The next query of the polling cycle.
const char* NextPoll(const char* last) {
  // Each query names its successor: 8 or 9 is followed by J, K, L, M, T, V, Y and N. After N, an
  // empty last command or any other text, the cycle restarts with 8 for the remote type and 9
  // otherwise.
  struct Step {
    const char* after;
    const char* next;
  };
  static const Step cycle[] = {{"8", "J"}, {"9", "J"}, {"J", "K"}, {"K", "L"}, {"L", "M"},
                               {"M", "T"}, {"T", "V"}, {"V", "Y"}, {"Y", "N"}};
  for (const Step& s : cycle)
    if (std::strcmp(last, s.after) == 0) return s.next;
  return Remote() ? "8" : "9";
}

// Queued commands go first. A poll query is made up only when the queue is empty, poll is TRUE and
// at most PollOutstanding_Z8Ampl characters are unanswered, and it is not removed from the queue.
// The loop stops when nothing is left, the next entry would exceed MaxOutstanding_Z8Ampl, or a
// send fails, leaving that entry queued.
void SendCommands(bool poll) {
  for (;;) {
    char entry[QueueLength_Z8Ampl];
    bool queued = true;
    Substring_Strings(entry, CommandsWaiting_Z8Ampl, 0, EntryLength(CommandsWaiting_Z8Ampl));
    if (entry[0] == 0 && poll && Length(CommandsSent_Z8Ampl) <= PollOutstanding_Z8Ampl) {
      Assign_Strings(LastGetCommand_Z8Ampl, Text(NextPoll(LastGetCommand_Z8Ampl)));
      Assign_Strings(entry, LastGetCommand_Z8Ampl);
      const char end[2] = {CR, 0};
      Concat_Strings(entry, end);
      queued = false;
    }
    if (entry[0] == 0 || Length(entry) + Length(CommandsSent_Z8Ampl) > MaxOutstanding_Z8Ampl) return;
    if (!Send_SerialPort(ThePort_Z8Ampl, entry, Length(entry))) {
      SerialError("Error writing to serial port: ");
      return;
    }
    Concat_Strings(CommandsSent_Z8Ampl, entry);
    if (queued) RemoveFirstEntry(CommandsWaiting_Z8Ampl);
    // Starts the deadline only when none is running; later replies renew it.
    if (Timeout_Z8Ampl <= 0.0) Timeout_Z8Ampl = Now_SysClock() + ReplyTimeout_Z8Ampl;
  }
}

// Dropping a command would leave the window showing a setting the instrument
// never got: it is refused, and the notebook says so.
bool QueueFull(ConstStringRef command) {
  char line[200] = "Zento 80 command queue is full: \"";
  Concat_Strings(line, command);
  Concat_Strings(line, "\" not sent!");
  WriteAlertLine_TermIO(line);
  return false;
}

// Free characters in the waiting queue, one kept for the terminator.
int32_t Room() { return QueueLength_Z8Ampl - 1 - Length(CommandsWaiting_Z8Ampl); }

// A command and the query that reads its result, queued together or not at all.
bool QueueWithQuery(ConstStringRef command, ConstStringRef query) {
  const int32_t commandLength = Length_Strings(command);
  // Each part needs its CR: "R0" with "M" needs 3 + 2 = 5 characters; an empty command, as for
  // bandwidth 7, queues only the query.
  const int32_t needed = (commandLength > 0 ? commandLength + 1 : 0) + Length_Strings(query) + 1;
  if (needed > Room()) return QueueFull(commandLength > 0 ? command : query);
  if (commandLength > 0) AppendCommand_Z8Ampl(command);
  if (Length_Strings(query) > 0) AppendCommand_Z8Ampl(query);
  return true;
}

// Remote control only: with a port the command and its query go out and the
// reply sets the state; without one the state is set here.
bool Setter(ConstStringRef command, ConstStringRef query, void (*local)(int32_t), int32_t value) {
  // With a port the pair is queued and sent by one pass without polling, and the state changes
  // only when the reply is consumed.
  if (!Remote()) return false;
  if (ThePort_Z8Ampl == 0) {
    local(value);
    return true;
  }
  if (!QueueWithQuery(command, query)) return false;
  ProcessCommunication_Z8Ampl(false);
  return true;
}

// Panel defaults, then external input state 2 and the stimulus DAC and voltage and current ADC
// channels from the setup.
void GetDefaultState() {
  GetDefaultState_Z7Panel();
  SendToHardware_Z7Set = false;
  S().Z7.ExternalInput = 2;
  S().StimDac = Settings_Setup.HoldOut;
  S().VoltageAdc = Settings_Setup.VoltageIn;
  S().CurrentAdc = Settings_Setup.CurrentIn;
}

void GetZento80SerialNumber() {
  // One pass sends W; its reply is applied whenever it is consumed. If present, the first line of
  // the "Zento80Version.On" marker file gives the serial number at once from its first 7
  // characters.
  if (ThePort_Z8Ampl != 0 && AppendCommand_Z8Ampl("W")) ProcessCommunication_Z8Ampl(false);
  char line[17];
  if (FirstLine_TellTaleFile("Zento80Version.On", line)) {
    Substring_Strings(PotState_PotBase.SerialNumber, line, 0, 7);
    ActivateSerialNumber();
  }
}

void SendStateAgain() {
  // Every setter reads this snapshot, so each sends the value held before the first setter ran,
  // whatever replies or local updates do meanwhile.
  const ZentoState s = S();
  SetCellMode_Z8Ampl(s.CellMode);
  SetControlBandwidth_Z8Ampl(s.Z7.ControlBandwidth);
  SetAmplMode_Z8Ampl(s.AmplMode);
  SetCurrBandwidth_Z8Ampl(s.Z7.CurrFilterFrequency);
  SetExternalInput_Z8Ampl(s.Z7.ExternalInput);
  SetNewCurrRange_Z8Ampl(s.Z7.CurrentRange);
}

void ResetZento80(bool withSerialNumber) {
  // In remote mode the defaults are set, the link flushed, the serial number optionally asked for
  // and the state sent again; otherwise only the flush and the serial number request.
  Clear_Strings(LastGetCommand_Z8Ampl);
  if (!Remote()) {
    Flush_Z8Ampl();
    if (withSerialNumber) GetZento80SerialNumber();
    return;
  }
  GetDefaultState();
  Flush_Z8Ampl();
  if (withSerialNumber) GetZento80SerialNumber();
  SendStateAgain();
}

// Headless nobody answers a question that repeats: the first is retried, the
// second goes on with the button that lets the program continue, and the
// notebook keeps both.
int32_t Ask(const char* message, const char* first, int32_t& unanswered) {
  // Callers take 1 (the first button, Exit or Cancel) as giving up, 2 as going on and anything
  // else as retry; unanswered is shared across one start-up's questions.
  Beep_Alert();
  if (Scripted_UiResponder() && PendingAnswers_UiResponder() == 0) {
    WriteAlertLine_TermIO(Text(message));
    if (unanswered++ == 0) {
      WriteAlertLine_TermIO("Answered \"Retry\" (nobody to answer).");
      return 3;
    }
    WriteAlertLine_TermIO("Answered \"Continue\" (nobody to answer; going on without the amplifier).");
    return 2;
  }
  return Choice_Alert(Text(message), Text(first), "Continue", "Retry", 3);
}

// Loops until the amplifier answers or the user gives up or goes on. Without a port it opens the
// named one, first asking for a port when none is named; GetPort_CommPort returning FALSE ends
// with FALSE. Alive means query 8 or 9 went out, both queues emptied and a reply was consumed, all
// within 2 s.
bool CheckForLife(bool atStartup, int32_t& unanswered) {
  const char* giveUp = atStartup ? "Exit" : "Cancel";
  PotSettings& p = PotState_PotBase;
  for (;;) {
    char message[256] = "";
    const char* first = giveUp;
    if (ThePort_Z8Ampl == 0) {
      if (p.SerialPortName[0] == 0) {
        if (!GetPort_CommPort()) return false;
      }
      if (p.SerialPortName[0] != 0 && !OpenPort_Z8Ampl()) Assign_Strings(message, ErrorMessage_Z8Ampl);
    }
    Flush_Z8Ampl();
    bool alive = false;
    if (ThePort_Z8Ampl != 0) {
      AppendCommand_Z8Ampl(Text(Remote() ? "8" : "9"));
      const double deadline = Now_SysClock() + AliveDeadline;
      const int64_t taken = RepliesTaken;
      for (;;) {
        ProcessCommunication_Z8Ampl(false);
        if (CommandsSent_Z8Ampl[0] == 0 && CommandsWaiting_Z8Ampl[0] == 0 && RepliesTaken > taken) {
          alive = true;
          break;
        }
        if (Now_SysClock() > deadline) {
          Assign_Strings(message, "The amplifier did not respond:");
          Concat_Strings(message, LF_Alert);
          Concat_Strings(message, "     Please, check power and connections.");
          break;
        }
        Wait_VornBoards(AlivePause);
      }
    } else if (p.SerialPortName[0] == 0) {
      Assign_Strings(message, "No valid serial port has been selected.");
      Concat_Strings(message, LF_Alert);
      Concat_Strings(message, LF_Alert);
      Concat_Strings(message, "Chose either a valid port or do Cancel.");
      first = "Cancel";
    }
    if (alive) return true;
    ClosePort_Z8Ampl();
    // Continue returns TRUE even though nothing answered; Retry asks for a port again when one is
    // named, and cancelling that choice ends with FALSE.
    switch (Ask(message, first, unanswered)) {
      case 1: return false;
      case 2: return true;
      default:
        if (p.SerialPortName[0] != 0 && !GetPort_CommPort()) return false;
        break;
    }
  }
}

// Board 4 means no interface, so nothing starts; otherwise the start is retried after 2 s until it
// works, the user gives up or goes on.
bool InitInterface(bool atStartup) {
  int32_t unanswered = 0;
  constexpr uint8_t NoBoard = 4;
  if (Settings_Setup.ADBoard == NoBoard) return true;
  for (;;) {
    if (InitInterface_Z7Init(Settings_Setup.ADBoard, true, false)) return true;
    char message[300] = "Initialization failed: ";
    Concat_Strings(message, ErrorText_BrioBase);
    const int32_t answer = Ask(message, atStartup ? "Exit" : "Cancel", unanswered);
    if (answer == 1) return false;
    if (answer == 2) return true;
    Wait_VornBoards(2.0);
  }
}

}  // namespace

// A command that does not fit with its CR is refused and logged rather than cut short, and FALSE
// is returned.
bool AppendCommand_Z8Ampl(ConstStringRef command) {
  if (Length_Strings(command) + 1 > Room()) return QueueFull(command);
  Concat_Strings(CommandsWaiting_Z8Ampl, command);
  const char end[2] = {CR, 0};
  Concat_Strings(CommandsWaiting_Z8Ampl, end);
  return true;
}

// Removes each CR that follows a reply letter, so "K\r3\r" becomes "K3\r"; a CR at the buffer's
// start is dropped, and 8 and 9 keep theirs. Only new text is scanned, but its first CR is judged
// by the last stored character.
void ReceiveText_Z8Ampl(ConstStringRef text) {
  int32_t i = Length(InputBuffer_Z8Ampl);
  Concat_Strings(InputBuffer_Z8Ampl, text);
  char* b = InputBuffer_Z8Ampl;
  while (b[i] != 0) {
    const bool joins = b[i] == CR && (i == 0 || std::strchr("JKLMNOPQRSTUVWY", b[i - 1]) != nullptr);
    if (joins)
      std::memmove(b + i, b + i + 1, std::strlen(b + i));
    else
      ++i;
  }
}

// Takes replies off the front while at least 2 characters are buffered, or 8 for W. An unknown
// letter, or one differing from the oldest sent command, flushes the outstanding state, since
// replies can no longer be paired with commands.
void ConsumeReplies_Z8Ampl() {
  char* b = InputBuffer_Z8Ampl;
  for (;;) {
    const int32_t length = Length(b);
    if (length < 2 || (b[0] == 'W' && length < 8)) return;
    const char first = b[0];
    if (!KnownReply(first)) {
      char line[300] = "error in input stream: \"";
      Concat_Strings(line, InputBuffer_Z8Ampl);
      Concat_Strings(line, "\" (");
      char code[8];
      std::snprintf(code, sizeof code, "%d", int(static_cast<unsigned char>(first)));
      Concat_Strings(line, code);
      Concat_Strings(line, ").");
      WriteAlertLine_TermIO(line);
      Flush_Z8Ampl();
      return;
    }
    // Matched against the oldest command before anything changes: a reply
    // out of order must not set the state another command asked for.
    const char expected = CommandsSent_Z8Ampl[0];
    if (first != expected) {
      if (DebugOn()) {
        char line[120] = "received command \"";
        const char got[2] = {first, 0};
        const char want[2] = {expected, 0};
        Concat_Strings(line, got);
        Concat_Strings(line, "\" is not the expected \"");
        Concat_Strings(line, want);
        Concat_Strings(line, "\".");
        WriteAlertLine_TermIO(line);
      }
      Flush_Z8Ampl();
      return;
    }
    char reply[QueueLength_Z8Ampl];
    Substring_Strings(reply, InputBuffer_Z8Ampl, 0, EntryLength(b));
    RemoveFirstEntry(b);
    RemoveFirstEntry(CommandsSent_Z8Ampl);
    RenewTimeout();
    ++RepliesTaken;
    ApplyReply(reply);
  }
}

// Reads once; a read error flushes, and an empty read past the deadline logs a time-out and
// flushes. Complete replies are then consumed and commands sent; poll TRUE lets the send add the
// next polling query.
void ProcessCommunication_Z8Ampl(bool poll) {
  if (ThePort_Z8Ampl == 0) return;
  char text[QueueLength_Z8Ampl];
  if (!Read_SerialPort(ThePort_Z8Ampl, text)) {
    SerialError("Error reading from serial port: ");
    Flush_Z8Ampl();
  } else if (text[0] == 0) {
    if (Timeout_Z8Ampl > 0.0 && Now_SysClock() > Timeout_Z8Ampl) {
      WriteAlertLine_TermIO("Timeout while waiting for Serial Port!");
      Flush_Z8Ampl();
    }
  } else {
    ReceiveText_Z8Ampl(text);
  }
  const bool debug = DebugOn();
  if (debug) QuotedLine("read: ", InputBuffer_Z8Ampl, false);
  ConsumeReplies_Z8Ampl();
  SendCommands(poll);
  if (debug) QuotedLine("send: ", CommandsSent_Z8Ampl, false);
}

// Waits 0.1 s, then discards the port's buffers; input, sent commands, polling position, range
// wait and deadline are reset, but waiting commands remain.
void Flush_Z8Ampl() {
  if (ThePort_Z8Ampl != 0) {
    Wait_VornBoards(FlushPause);
    if (!Flush_SerialPort(ThePort_Z8Ampl)) SerialError("Error flushing serial port: ");
  }
  InputBuffer_Z8Ampl[0] = 0;
  CommandsSent_Z8Ampl[0] = 0;
  LastGetCommand_Z8Ampl[0] = 0;
  WaitingForCurrentRange_Z8Ampl = false;
  Timeout_Z8Ampl = 0.0;
}

// An unknown port name returns FALSE without setting a new message; an already open port or a
// failed open sets ErrorMessage_Z8Ampl.
bool OpenPort_Z8Ampl() {
  int32_t index = 0;
  CheckDeviceName_SerialPort(PotState_PotBase.SerialPortName, index);
  if (index == 0) return false;
  if (IsOpen_SerialPort(index)) {
    Assign_Strings(ErrorMessage_Z8Ampl, "This Serial Port is already open!");
    return false;
  }
  SerialPortConfig config;
  GetDefaults_SerialPort(config);
  config = PortSettings_Z8Ampl;
  if (!Open_SerialPort(index, PotState_PotBase.SerialPortName, config)) {
    char message[128];
    GetErrorMessage_SerialPort(message);
    Assign_Strings(ErrorMessage_Z8Ampl, "Error opening serial port: ");
    Concat_Strings(ErrorMessage_Z8Ampl, message);
    return false;
  }
  ThePort_Z8Ampl = uint8_t(index);
  return true;
}

// Flushes first, so the queues reset even with no port; the serial dialog's reservation is
// released before closing.
void ClosePort_Z8Ampl() {
  Flush_Z8Ampl();
  if (ThePort_Z8Ampl == 0) return;
  Hook_ReleasePort_SerialDialog(ThePort_Z8Ampl);
  Close_SerialPort(ThePort_Z8Ampl);
  ThePort_Z8Ampl = 0;
}

void InitModule_Z8Ampl() {
  ThePort_Z8Ampl = 0;
  CommandsWaiting_Z8Ampl[0] = 0;
  CommandsSent_Z8Ampl[0] = 0;
  InputBuffer_Z8Ampl[0] = 0;
  LastGetCommand_Z8Ampl[0] = 0;
  ErrorMessage_Z8Ampl[0] = 0;
  Timeout_Z8Ampl = 0.0;
  WaitingForCurrentRange_Z8Ampl = false;
  InitModule_CommPort();
}

// Defaults, check for life, port reservation, interface start, then an amplifier reset with its
// serial number; Continue can leave no port, hence the check. The cursor shape is restored on each
// path.
bool InitAndCheckForLife_Z8Ampl(bool atStartup) {
  const uint8_t cursor = GetCursorShape_Mouse();
  GetDefaultState();
  int32_t unanswered = 0;
  bool result = CheckForLife(atStartup, unanswered);
  if (result) {
    if (ThePort_Z8Ampl != 0) Hook_ReservePort_SerialDialog(ThePort_Z8Ampl);
    result = InitInterface(atStartup);
    if (result) ResetZento80(true);
  }
  SetCursorShape_Mouse(cursor);
  return result;
}

// The local type only resets the state; the remote type resets the amplifier only when Status_Brio
// reports 0.
void FinishInitialization_Z8Ampl() {
  if (Settings_Setup.ActiveAmpl == LocalType) {
    GetDefaultState();
    Flush_Z8Ampl();
  } else if (Remote() && Status_Brio() == 0) {
    ResetZento80(true);
  }
}

void Reset_Z8Ampl() {
  Clear_Strings(LastGetCommand_Z8Ampl);
  ResetZento80(false);
}

void PeriodicTask_Z8Ampl() { ProcessCommunication_Z8Ampl(true); }

namespace {

// Without a port the setters build the reply the instrument would send and decode it with
// ApplyReply, so both ways take the same path; LocalBandwidth sets the field itself because
// bandwidth 7 has no reply digit.
void LocalCellMode(int32_t mode) {
  if (uint8_t(mode) != S().CellMode) {
    char reply[3] = {'M', char(mode == 1 ? '0' : mode == 0 ? '1' : '2'), 0};
    ApplyReply(reply);
  }
}
void LocalBandwidth(int32_t bandwidth) {
  S().Z7.ControlBandwidth = uint8_t(bandwidth);
  Redraw(Z8Item::ControlBandwidth);
}
void LocalAmplMode(int32_t mode) {
  char reply[3] = {'T', char('0' + mode), 0};
  ApplyReply(reply);
}
void LocalFilter(int32_t digit) {
  char reply[3] = {'L', char('0' + digit), 0};
  ApplyReply(reply);
}
void LocalExternal(int32_t state) {
  char reply[3] = {'V', state == 1 ? '1' : '0', 0};
  ApplyReply(reply);
}

}  // namespace

bool SetCellMode_Z8Ampl(int32_t mode) {
  // Mode 1 sends R0, mode 0 R1 and mode 2 R2; any other mode is refused.
  const char* command = mode == 1 ? "R0" : mode == 0 ? "R1" : mode == 2 ? "R2" : nullptr;
  if (command == nullptr) return false;
  return Setter(Text(command), "M", LocalCellMode, mode);
}

bool SetControlBandwidth_Z8Ampl(int32_t bandwidth) {
  // Bandwidths 0..6 send O1..O7, 8 sends O8 and 9 sends O0; bandwidth 2 sends "O3", read back by
  // "J3".
  if (bandwidth < 0 || bandwidth > 9) return false;
  char command[3] = {'O', 0, 0};
  if (bandwidth <= 6)
    command[1] = char('1' + bandwidth);
  else if (bandwidth == 8)
    command[1] = '8';
  else if (bandwidth == 9)
    command[1] = '0';
  // 300 kHz has no command of its own: the instrument's answer to the query stands.
  return Setter(bandwidth == 7 ? Text("") : Text(command), "J", LocalBandwidth, bandwidth);
}

bool SetAmplMode_Z8Ampl(int32_t mode) {
  if (mode != 0 && mode != 1) return false;
  return Setter(Text(mode == 0 ? "S0" : "S1"), "T", LocalAmplMode, mode);
}

bool SetCurrBandwidth_Z8Ampl(double frequency) {
  // Rounds up to a decade: below 11 Hz is digit 0, below 110 Hz digit 1, and 110 kHz or more digit
  // 5; 3 kHz sends "Q3", read back as 10 kHz.
  int32_t digit = 5;
  const double limits[] = {11.0, 110.0, 1100.0, 11000.0, 110000.0};
  for (int32_t i = 0; i < 5; ++i) {
    if (frequency < limits[i]) {
      digit = i;
      break;
    }
  }
  const char command[3] = {'Q', char('0' + digit), 0};
  return Setter(command, "L", LocalFilter, digit);
}

bool SetExternalInput_Z8Ampl(int32_t state) {
  // State 1 sends U1, any other value U0.
  return Setter(Text(state == 1 ? "U1" : "U0"), "V", LocalExternal, state);
}

// The booster is active only for ranges 12 and 13 with one present. Ranges 0..7 send P with 7 -
// range (range 2 sends P5), others P7; without a port the range is set at once.
bool SetCurrentRange_Z8Ampl(int32_t range) {
  if (!Remote()) return false;
  ZentoState& s = S();
  s.BoosterActive = s.BoosterPresent != 0 && (range == 12 || range == 13);
  if (ThePort_Z8Ampl == 0) {
    if (range != s.Z7.CurrentRange) SetNewCurrRange_Z8Ampl(range);
    return true;
  }
  char command[3] = {'P', '7', 0};
  if (range >= 0 && range <= 7) command[1] = char('0' + 7 - range);
  if (!QueueWithQuery(command, "K")) return false;
  WaitingForCurrentRange_Z8Ampl = true;
  ProcessCommunication_Z8Ampl(false);
  return true;
}

bool IsWaitingForCurrentRange_Z8Ampl() { return WaitingForCurrentRange_Z8Ampl; }

// Range r gives 10^r, so range 3 gives 1000; the booster ranges give 0.1.
double RangeGain_Z8Ampl(int32_t range) {
  if (range == 12 || range == 13) return 0.1;
  return std::pow(10.0, range);
}

// A booster range without an active booster falls to the lowest, the lowest with an active booster
// becomes 13 or 12, and anything lower is raised. The inverse gain, 0.001 for range 3, goes into
// IGain and a valid current channel's factors.
void SetNewCurrRange_Z8Ampl(int32_t range) {
  ZentoState& s = S();
  const int32_t lowest = LowestRange();
  const bool booster = range == 12 || range == 13;
  if (booster && !s.BoosterActive) range = lowest;
  if (range == lowest && s.BoosterActive) range = s.BoosterPresent == 2 ? 13 : 12;
  if (range < lowest) range = lowest;
  s.Z7.CurrentRange = uint8_t(range);
  const double gain = RangeGain_Z8Ampl(range);
  s.CurrentGain = gain;
  const double perVolt = 1.0 / gain;
  ConfigurationRecord& c = Settings_Setup;
  c.IGain.value = perVolt;
  c.IGain.storedValue = perVolt;
  const int32_t input = c.CurrentIn;
  if (input >= 0 && input < AdcChannels_Setup) {
    c.AdcTheo[input].factor = perVolt;
    c.AdcTheo[input].value = perVolt;
    IO_Digitizer.adChannels[input].factor = perVolt;
  }
  if (WindowOpen()) {
    UpdateIRange_Z8Ampl();
    Hook_ResyncCurrentRange_PotDialog();
    Redraw(Z8Item::RangeList);
  }
}

void UpdateIRange_Z8Ampl() {
  if (!WindowOpen()) return;
  // Ranges 0..7 show at list positions 2..9 and the booster ranges at 0; ranges 8..11 leave the
  // list as it is.
  const int32_t range = S().Z7.CurrentRange;
  if (range <= 7)
    Hook_SetRangeListValue_PotDialog(range + 2);
  else if (range == 12 || range == 13)
    Hook_SetRangeListValue_PotDialog(0);
}

bool GetBoosterRange_Z8Ampl() { return S().VersionLetter == 'B' || S().VersionLetter == 'D'; }

// Letters A to D name their models; any other letter, '\0' included, gives Zento80.
void LetterToName_Z8Ampl(char letter, StringRef name) {
  switch (letter) {
    case 'A': Assign_Strings(name, "Zento91"); break;
    case 'B': Assign_Strings(name, "Zento99"); break;
    case 'C': Assign_Strings(name, "Zento81"); break;
    case 'D': Assign_Strings(name, "Zento89"); break;
    default: Assign_Strings(name, "Zento80"); break;
  }
}

void VersionToName_Z8Ampl(StringRef name) { LetterToName_Z8Ampl(S().VersionLetter, name); }

// The port is closed, and flushed by that, before the CommPort module shuts down.
void Shutdown_Z8Ampl() {
  ClosePort_Z8Ampl();
  Shutdown_CommPort();
}
