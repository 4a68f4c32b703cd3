/*
 * Answers the link's own commands once the application's command procedure has passed on a line.
 * ProcessNextCommand compares the command word read by GetCommand_BatchComm against a fixed
 * sequence of words and hands the line to small handlers. These read their arguments from
 * InputString_BatchComm at InIndex_BatchComm, set Error_BatchComm on bad input and leave any
 * answer in OutputString_BatchComm. Handlers also change the shared link state L (sleep times,
 * mode, heartbeat, status). They tell the transport what to do next through the returned
 * LineResult flags.
 */
#include <cctype>
#include <cstring>
#include <string>

#include "appenv/ModMenus.h"
#include "appenv/ModWindow.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "protocols/ProtMacros.h"
#include "remote/BatchComm.h"
#include "remote/BatchCommInternal.h"
#include "remote/MacrosTools.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"

// The commands the link answers itself, after the application's command
// procedure has had the line.

using batchcomm::L;

namespace {

// The unread part of the current line, starting at InIndex_BatchComm; it is empty once the index
// reaches the line's end.
std::string Rest() {
  const int32_t length = Length_Strings(InputString_BatchComm);
  return InIndex_BatchComm < length ? std::string(InputString_BatchComm + InIndex_BatchComm) : std::string();
}

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

void Reply(const std::string& text) {
  Assign_Strings(OutputString_BatchComm, ConstStringRef(text.c_str(), int32_t(text.size())));
}

void AppendReply(const std::string& text) {
  Concat_Strings(OutputString_BatchComm, ConstStringRef(text.c_str(), int32_t(text.size())));
}

std::string TimeOfDay() {
  char text[32] = "";
  ToTime_RealTime(GetTime_RealTime(), text, true);
  return text;
}

// Only the word TRUE, in any case, gives true; any other word such as "yes" gives false without an
// error. A missing argument sets a syntax error, so callers check Error_BatchComm before they
// apply the result.
bool ArgumentIsTrue() {
  char word[128];
  int32_t length = 0;
  if (!GetNextString_BatchComm(word, length)) {
    Error_BatchComm = ErrorSyntax_BatchComm;
    return false;
  }
  return Upper(word) == "TRUE";
}

// The rest of the line after blanks, or the text between double quotes (an
// unclosed quote takes the rest of the line).
std::string QuotedOrRest() {
  while (InputString_BatchComm[InIndex_BatchComm] == ' ') ++InIndex_BatchComm;
  std::string rest = Rest();
  // Example: for a rest of "a b" c, the closing quote is at 4, so substr(1, 3) gives a b and the
  // trailing c is dropped.
  if (!rest.empty() && rest[0] == '"') {
    const size_t close = rest.find('"', 1);
    return close == std::string::npos ? rest.substr(1) : rest.substr(1, close - 1);
  }
  return rest;
}

// Empty text is a syntax error. Otherwise the text is queued in polling mode or becomes the reply
// in bidirectional mode, and it is kept in L.EchoString either way.
void Echo() {
  std::string text = QuotedOrRest();
  if (text.empty()) {
    Error_BatchComm = ErrorSyntax_BatchComm;
    return;
  }
  L.EchoString = text;
  // Example: "&2 hello" in a polling sender with at least three connections gives target 2, and
  // substr(3) skips "&2 " so hello is queued for connection 2. With ConnectionsM1 = 1, target 2 is
  // a range error. A non-digit after & also gives a value outside 0..ConnectionsM1.
  if (L.Polling && L.IsSender && L.MultiConnections && text[0] == '&') {
    // "&", the connection digit, a blank: one slave's line for another. A
    // connection that does not exist gets nothing.
    const int32_t target = text.size() > 1 ? text[1] - '0' : -1;
    if (target < 0 || target > L.ConnectionsM1) {
      Error_BatchComm = ErrorRange_BatchComm;
      return;
    }
    const std::string rest = text.size() > 3 ? text.substr(3) : std::string();
    WriteToOutFile_BatchComm(ConstStringRef(rest.c_str(), int32_t(rest.size())), false, target);
  } else if (L.Polling) {
    WriteToOutFile_BatchComm(ConstStringRef(text.c_str(), int32_t(text.size())), false, L.AddressIndex);
  } else {
    Reply(text);
    L.Connections[L.AddressIndex].ReadSignature += 2;
  }
}

// A failed or missing number leaves all link state unchanged. Otherwise both sleep times take the
// value, the next read is one interval away and a recorded timeout is cleared.
void SetSleep() {
  double seconds = 0;
  if (!GetNextReal_BatchComm(seconds)) return;
  L.MinSleepTime = seconds;
  L.ActiveSleepTime = seconds;
  L.NextReadTime = GetTime_RealTime() + seconds;
  L.TimeoutOccurred = false;
  // Options are found as upper-cased substrings anywhere in the rest of the line. When both
  // BIDIRECTIONAL and POLLING appear, POLLING wins because it is tested second. Likewise
  // DEBUG_WRITEON wins over DEBUG_WRITEOFF and DEBUG_LOGON over DEBUG_LOGOFF.
  const std::string rest = Upper(Rest());
  const bool wasPolling = L.Polling;
  if (rest.find("BIDIRECTIONAL") != std::string::npos) L.Polling = false;
  if (rest.find("POLLING") != std::string::npos) L.Polling = true;
  if (rest.find("DEBUG_WRITEON") != std::string::npos)
    L.DebugLogToTermIO = true;
  else if (rest.find("DEBUG_WRITEOFF") != std::string::npos)
    L.DebugLogToTermIO = false;
  if (rest.find("DEBUG_LOGON") != std::string::npos)
    batchcomm::OpenDebugLog();
  else if (rest.find("DEBUG_LOGOFF") != std::string::npos)
    batchcomm::CloseDebugLog();
  // The whole line is sent back as the reply only when the mode really changed; otherwise the
  // command has no reply.
  if (L.Polling != wasPolling) Reply(InputString_BatchComm);
}

// strnlen stops at the NUL, so a name or value shorter than 39 characters is kept whole.
std::string Cut39(const char* text) { return std::string(text, strnlen(text, 39)); }

// The value of a dialog item as "Get " reports it.
std::string ItemValue(const DialogItem& item) {
  // Boolean kinds with no bound value read as FALSE. MultiCheck decodes its 16-bit value over
  // item.maximum bits when that is 1..16, else over 16 bits.
  const void* address = item.valueAddress;
  switch (item.kind) {
    case Button_ItemKind:
    case Switch_ItemKind:
    case RadioButton_ItemKind:
    case CheckBox_ItemKind:
    case FramedBool_ItemKind:
    case Pane_ItemKind:
      return address != nullptr && *static_cast<const bool*>(address) ? "TRUE" : "FALSE";
    case MultiCheck_ItemKind: {
      char text[40] = "";
      Set16_Decode(address != nullptr ? *static_cast<const uint16_t*>(address) : 0, text, 0,
                   item.maximum > 0 && item.maximum <= 16 ? int32_t(item.maximum) : 16);
      return text;
    }
    case Text_ItemKind:
    case FramedText_ItemKind:
    case EditText_ItemKind:
      return address != nullptr ? std::string(static_cast<const char*>(address)) : std::string(item.text);
    case Drag2_ItemKind:
      return item.specific.button.label != nullptr ? std::string(item.specific.button.label) : std::string();
    case FramedNumber_ItemKind:
      if (item.valueType == StringValue && address != nullptr) return static_cast<const char*>(address);
      return item.specific.number.numberText;
    default:
      if (item.valueType == StringValue && address != nullptr) return static_cast<const char*>(address);
      return item.text;
  }
}

void GetItem(const char* command, bool status) {
  DialogRecord* dialog = nullptr;
  ItemValueRecord record{};
  const std::string line = Rest();
  if (!GetDialogItem_MacrosTools(ConstStringRef(line.c_str(), int32_t(line.size())), 0, dialog, record)) {
    Error_BatchComm = ErrorSyntax_BatchComm;
    return;
  }
  std::string name;
  std::string value;
  // Item -2 is a menu entry: the name stays empty, so the reply reads "Get  Checked, Enabled",
  // with two blanks after the command.
  if (record.item == -2) {
    const int16_t menu = int16_t(record.menu);
    const int16_t entry = int16_t(record.value.int32);
    value = GetItemChecked_ModMenus(menu, entry) ? "Checked" : "NotChecked";
    value += GetItemEnabled_ModMenus(menu, entry) ? ", Enabled" : ", Disabled";
  } else {
    // Negative item numbers other than -2, and numbers past lastItem, count as syntax errors.
    if (dialog == nullptr || record.item < 0 || record.item > dialog->lastItem) {
      Error_BatchComm = ErrorSyntax_BatchComm;
      return;
    }
    UpdateItem_ModDialog(dialog, record.item);
    const DialogItem& item = *dialog->items[record.item];
    name = item.name;
    // The status value starts with " = ", so a reply looks like "GetItemStatus Name  = Disabled,
    // Hidden, Nonexecutable".
    if (status) {
      value = std::string(" = ") + (item.isEnabled ? "Enabled" : "Disabled") +
              (item.isVisibleItem ? ", Visible" : ", Hidden") +
              (item.isExecutable ? ", Executable" : ", Nonexecutable");
    } else {
      value = ItemValue(item);
    }
  }
  StartReply_BatchComm(ConstStringRef(command, int32_t(std::strlen(command))));
  AppendReply(Cut39(name.c_str()) + " " + Cut39(value.c_str()));
}

// "Set ": one macro line. TRUE when the link is to wait for the macro's end.
bool ExecuteText() {
  while (InputString_BatchComm[InIndex_BatchComm] == ' ') ++InIndex_BatchComm;
  bool force = false;
  bool wait = false;
  // FORCE is recognised only before WAIT and only in upper case. "WAIT FORCE x" takes WAIT and
  // leaves "FORCE x" as the macro text.
  if (IsNext_BatchComm(6, "FORCE ")) force = true;
  if (IsNext_BatchComm(5, "WAIT ")) wait = true;
  const std::string text = QuotedOrRest();
  // An error reply of this command quotes the macro text.
  Assign_Strings(Command_BatchComm, ConstStringRef(text.c_str(), int32_t(text.size())));
  CommandLength_BatchComm = Length_Strings(Command_BatchComm);
  // While a playback runs, a Set without FORCE only gets this reply, and the macro is not started.
  if (PlaybackActive_MacrosTools && !force) {
    StartReply_BatchComm("Set Macro_Still_Executing");
    return false;
  }
  if (!Hook_ExecuteString_MacrosTools(ConstStringRef(text.c_str(), int32_t(text.size())))) {
    Error_BatchComm = ErrorSyntax_BatchComm;
    return false;
  }
  // The caller waits for the macro only when it started and WAIT was given.
  return wait;
}

void HandleSystemEvent() {
  char first[80];
  char second[80];
  int32_t length = 0;
  if (!GetNextString_BatchComm(first, length) || !GetNextString_BatchComm(second, length)) {
    Error_BatchComm = ErrorSyntax_BatchComm;
    return;
  }
  // Words compare case-sensitively. A first word other than Application or Window is silently
  // ignored, with no error.
  if (std::strcmp(first, "Application") == 0) {
    if (std::strcmp(second, "ToFront") == 0)
      AllToFront_ModWindow();
    else
      Error_BatchComm = ErrorRange_BatchComm;
    return;
  }
  if (std::strcmp(first, "Window") != 0) return;
  DialogRecord* dialog = nullptr;
  if (!WindowNameToDialogPtr_ModDialogLoop(second, dialog) || dialog == nullptr) {
    Error_BatchComm = ErrorRange_BatchComm;
    return;
  }
  char third[80];
  if (!GetNextString_BatchComm(third, length)) {
    Error_BatchComm = ErrorSyntax_BatchComm;
    return;
  }
  if (std::strcmp(third, "Activate") == 0)
    BringToFront_ModDialog(dialog);
  else if (std::strcmp(third, "Show") == 0)
    Show_ModDialog(dialog);
  else if (std::strcmp(third, "Close") == 0)
    dialog->closeProc(false);
  else
    Error_BatchComm = ErrorRange_BatchComm;
}

}  // namespace

namespace batchcomm {

LineResult ProcessNextCommand(CommandProc_BatchComm command) {
  LineResult r;
  // IsCommand_BatchComm compares the exact length. A receiver therefore answers the bare word
  // Heartbeat with the time, while a sender ignores "Heartbeat " lines that carry arguments. Both
  // tests run before the application's procedure sees the line.
  if (!L.IsSender && IsCommand_BatchComm(9, "Heartbeat")) {
    Reply("Heartbeat " + TimeOfDay());
    return r;
  }
  if (L.IsSender && IsCommand_BatchComm(10, "Heartbeat ")) return r;
  // A true result from the application's procedure means it has taken the line, and none of the
  // link's commands are tried.
  if (command != nullptr && command()) return r;
  // Answers from the peer (acknowledged, ConnectionProperties, any Reply_ word, Time) are accepted
  // without a reply of their own.
  if (IsCommand_BatchComm(12, "acknowledged")) return r;
  // Example: a polling receiver with two connections at index 0 answers "ConnectionProperties
  // Receiver, Polling, Connections= 2, Target= 1, Sleep= " followed by MinSleepTime as
  // Engineering_Decode writes it.
  if (IsCommand_BatchComm(18, "ConnectionIdentify")) {
    char sleep[32] = "";
    Engineering_Decode(L.MinSleepTime, sleep, 8);
    Reply(std::string("ConnectionProperties ") + (L.IsSender ? "Sender" : "Receiver") +
          (L.Polling ? ", Polling" : ", Bidirectional") +
          ", Connections= " + std::to_string(L.ConnectionsM1 + 1) +
          ", Target= " + std::to_string(L.AddressIndex + 1) + ", Sleep= " + sleep);
    return r;
  }
  if (IsCommand_BatchComm(21, "ConnectionProperties ")) return r;
  if (IsCommand_BatchComm(5, "Echo ")) {
    Echo();
    return r;
  }
  if (IsCommand_BatchComm(7, "GetTime")) {
    Reply("Time " + TimeOfDay());
    return r;
  }
  if (std::strncmp(Command_BatchComm, "Reply_", 6) == 0) return r;
  if (IsCommand_BatchComm(9, "SetSleep ")) {
    SetSleep();
    return r;
  }
  // Shutdown sets all three stop flags, and its answer carries the Reply_ prefix in polling mode.
  if (IsCommand_BatchComm(8, "Shutdown")) {
    StartReply_BatchComm("Shutdown Done");
    r.Shutdown = true;
    r.StopLink = true;
    r.StopReading = true;
    return r;
  }
  // Started is acknowledged, and the rest of its block is not read.
  if (IsCommand_BatchComm(7, "Started")) {
    Reply("acknowledged");
    r.StopReading = true;
    return r;
  }
  if (IsCommand_BatchComm(5, "Time ")) return r;
  if (IsCommand_BatchComm(15, "WriteHeartbeat ")) {
    const bool on = ArgumentIsTrue();
    if (Error_BatchComm == 0) L.WriteHeartbeat = on;
    return r;
  }
  if (IsCommand_BatchComm(10, "Terminated")) {
    Reply("acknowledged");
    return r;
  }
  // From here on, a line containing error_ anywhere is dropped without an answer. "Set error_x" is
  // ignored, while "Echo error_x" was already answered above.
  if (std::strstr(InputString_BatchComm, "error_") != nullptr) return r;
  if (IsCommand_BatchComm(4, "Get ")) {
    GetItem("Get ", false);
    return r;
  }
  if (IsCommand_BatchComm(14, "GetItemStatus ")) {
    GetItem("GetItemStatus ", true);
    return r;
  }
  if (IsCommand_BatchComm(4, "Set ")) {
    r.WaitForMacro = ExecuteText();
    return r;
  }
  if (IsCommand_BatchComm(12, "SystemEvent ")) {
    HandleSystemEvent();
    return r;
  }
  // Terminate stops the link and the reading of its block, but it does not set Shutdown the way
  // the Shutdown command does.
  if (IsCommand_BatchComm(9, "Terminate")) {
    L.Status = 3;
    StartReply_BatchComm("Terminated");
    r.StopLink = true;
    r.StopReading = true;
    return r;
  }
  // Only the first argument reaches the notebook: "a b" writes a unless it is quoted.
  if (IsCommand_BatchComm(16, "WriteToNotebook ")) {
    char text[256];
    int32_t length = 0;
    if (!GetNextString_BatchComm(text, length))
      Error_BatchComm = ErrorSyntax_BatchComm;
    else
      WriteLine_TermIO(text);
    return r;
  }
  if (IsCommand_BatchComm(14, "WriteToTermIO ")) {
    const bool on = ArgumentIsTrue();
    if (Error_BatchComm == 0) WriteToTermIO_BatchComm = on;
    return r;
  }
  // Every word not matched above, including an unmatched application command, ends as a not-found
  // error.
  Error_BatchComm = ErrorNotFound_BatchComm;
  return r;
}

}  // namespace batchcomm
