#include "remote/StelComm.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "amplifier/Amplifier.h"
#include "configdialogs/SetupDialog.h"
#include "datafiles/Pulsed.h"
#include "dialogs/ModDialog.h"
#include "display/ControlDialog.h"
#include "platform/sys/SysText.h"
#include "platform/ui/UiResponder.h"
#include "protocols/ProtMacros.h"
#include "remote/BatchComm.h"
#include "remote/MacrosTools.h"
#include "remote/StelCommIO.h"
#include "remote/StelCommProcs.h"
#include "runtime/Decode.h"
#include "runtime/EncodeNext.h"
#include "runtime/Random.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "storage/IOBase.h"
#include "storage/Login.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "terminal/ANSIEvents.h"

// The application side of the batch link: switching it, the command
// procedure that sees every received line first, and the commands this
// module carries out itself.

namespace {

uint16_t LoginKey = 0;
double KeyTimeout = 0.0;

// The login key's scale and the character offset of the login texts; a
// controlling program uses the same two values.
constexpr double LoginKeyScale = 60000.0;
constexpr int32_t LoginCharCode = 64;

void Append(const std::string& text) {
  Concat_Strings(OutputString_BatchComm, ConstStringRef(text.c_str(), int32_t(text.size())));
}

std::string Int(int64_t v) { return std::to_string(v); }

std::string Sci(double v) {
  char text[32] = "";
  Scientific_Decode(v, text, 13);
  return text;
}

// A receiver's controller is never kept waiting by a question nobody at its
// side sees: what its commands ask takes the default answer. The link waiting
// for its file, or idle between blocks, leaves every question to the person
// at the window. A sender drives others and is driven by the person.
bool ControllerDrives() { return Settings_Setup.BatchCommKind == 1; }
// The stretches of scripted answers this module holds open now.
int32_t HeldStretches = 0;

bool DataFileOpen() { return State_StimBase.Trees.DataFile.open; }

// A controller's block that waits for the person's answer is said once in
// the notebook for each question, so that a person who no longer sees the
// question (a window behind the others) learns why the controller stands.
// The in-file is looked at once a poll interval meanwhile.
bool ToldBlockWaits = false;
double NextLookForBlock = 0.0;

void TellTheBlockWaits() {
  if (ToldBlockWaits || GetTime_RealTime() < NextLookForBlock) return;
  NextLookForBlock = GetTime_RealTime() + 0.1;
  if (!BlockWaiting_BatchComm()) return;
  ToldBlockWaits = true;
  if (Hook_QuestionOpen_FileDialog())
    WriteLine_TermIO("The controller's block waits until \"Get File\" is answered.");
  else
    WriteLine_TermIO("The controller's block waits until the question at the window is answered.");
}

// A batch file named without a folder lies in the current one.
std::string Absolute(const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  return std::string(DefaultDir_IOBase) + name;
}

std::string QueryWord() {
  const ProgramState& s = State_StimBase;
  const uint8_t status = s.ControlStatus;
  if (status > StatusBreak_StimBase) return "Query_Quitting";
  if (s.Acquiring) {
    if (WaitingForTrigger_ControlDialog) return "Query_Aq_WaitTrig";
    if (status == StatusWait_StimBase) return "Query_Aq_Waiting";
    return "Query_Acquiring";
  }
  if (s.ProtocolRunning) return status == StatusWait_StimBase ? "Query_Ex_Waiting" : "Query_Executing";
  if (RecordingActive_ModDialog) return "Query_Recording";
  if (PlaybackActive_MacrosTools) return "Query_Playback";
  if (s.ControlRunning) return status == StatusWait_StimBase ? "Query_Ru_Waiting" : "Query_Running";
  if (s.TestPulseMode != 0) return "Query_TestPulse";
  return "Query_Idle";
}

void AppendQuery() {
  Clear_Strings(OutputString_BatchComm);
  Append(QueryWord());
}

// --- login (only while the login mode is on) -----------------------------------

void NewLoginKey() {
  Init_Random(-int32_t(int64_t(GetTime_RealTime() * 1000.0) & 0x7FFFFFFF), 0);
  LoginKey = uint16_t(Random_Random() * LoginKeyScale);
  KeyTimeout = GetTime_RealTime() + 60.0;
  StartReply_BatchComm("GetLoginKey ");
  Append(Int(LoginKey));
}

std::string Decrypt(const char* text, int32_t length) {
  if (length > 127) length = 127;
  std::string bytes;
  for (int32_t i = 0; i + 1 < length; i += 2)
    bytes += char((uint8_t(text[i]) + 16 * uint8_t(text[i + 1]) - LoginCharCode * 17) & 255);
  for (size_t i = 0; i < bytes.size(); i += 2) {
    bytes[i] = char(uint8_t(bytes[i]) ^ (LoginKey & 255));
    if (i + 1 < bytes.size()) bytes[i + 1] = char(uint8_t(bytes[i + 1]) ^ (LoginKey >> 8));
  }
  return bytes;
}

void DoLogin() {
  if (Error_BatchComm != 0) return;
  if (GetTime_RealTime() > KeyTimeout) {
    StartReply_BatchComm("Login invalid");
    return;
  }
  char user[128];
  char password[128];
  int32_t userLength = 0;
  int32_t passwordLength = 0;
  if (!GetNextString_BatchComm(user, userLength) || !GetNextString_BatchComm(password, passwordLength)) {
    Error_BatchComm = ErrorSyntax_BatchComm;
    return;
  }
  const std::string u = Decrypt(user, userLength);
  const std::string p = Decrypt(password, passwordLength);
  const bool ok = Login_Login(ConstStringRef(u.c_str(), int32_t(u.size())), ConstStringRef(p.c_str(), int32_t(p.size())));
  if (ok)
    StartReply_BatchComm("Login Succeeded");
  else
    StartReply_BatchComm("Login failed");
}

// --- sweep descriptions -----------------------------------------------------------

void DoSweepInfoCommon(bool extended) {
  if (extended)
    StartReply_BatchComm("SweepInfoExt ");
  else
    StartReply_BatchComm("SweepInfo ");
  if (!DataFileOpen()) {
    Append("error_file_not_open");
    return;
  }
  void* sweep = State_StimBase.Trees.LastSweep;
  if (sweep == nullptr) {
    Append("error_nil");
    return;
  }
  if (extended) {
    const TreeHandle& t = State_StimBase.Trees;
    Append(QueryWord() + ", " + Int(GetEntry_Tree(t.Group)) + "_" + Int(GetEntry_Tree(t.Series)) + "_" +
           Int(GetEntry_Tree(t.Sweep)));
  }
  const int32_t n = Entries_Tree(sweep);
  for (int32_t k = 1; k <= n; ++k) {
    const auto* trace = static_cast<const TraceRecord*>(Get_Tree(sweep, k));
    if (trace == nullptr) continue;
    std::string s;
    if (extended || k > 1) s = "; ";
    s += Int(trace->DisplayIndex) + ", " + Int(trace->DataPoints) + ", " + Sci(trace->XInterval) + ", " +
         Sci(trace->DataScaler) + ", ";
    if (extended) {
      s += Sci(trace->RawOffset) + ", " + Sci(trace->YRange) + ", " + Sci(trace->ZeroOffset) + ", " +
           Int(trace->FileOffset) + ", " + Int(trace->InterleaveSize) + ", " + Int(trace->InterleaveSkip) + ", " +
           Int(trace->DataFormat) + ", " + ((trace->DataKind & 1) != 0 ? "1" : "0") + ", " +
           (trace->InTempFile ? "1" : "0");
    } else {
      s += Int(trace->FileOffset);
    }
    Append(s);
  }
}

void DoSweepInfo() { DoSweepInfoCommon(false); }
void DoSweepInfoExt() { DoSweepInfoCommon(true); }

// --- user values -------------------------------------------------------------------

void DoSetValue() {
  int32_t index = 0;
  double value = 0.0;
  if (!GetNextNumber_BatchComm(index, 0, 31) || !GetNextReal_BatchComm(value)) return;
  Settings_Setup.Value[index] = value;
  Hook_UpdateValue_IOControls(index);
}

void DoLogout() { Logout_Login(); }

// --- the last line, for code that waits for a peer's answer ------------------------

void RememberLine() {
  const char* line = InputString_BatchComm;
  if (CommandWaiting_StelCommIO[0] != '\0') {
    if (!CommandReceived_StelCommIO) {
      Assign_Strings(LastInput_StelCommIO, ConstStringRef(line, Length_Strings(InputString_BatchComm)));
      const size_t n = std::strlen(CommandWaiting_StelCommIO);
      if (std::strncmp(line, CommandWaiting_StelCommIO, n) == 0) CommandReceived_StelCommIO = true;
    }
  } else {
    Assign_Strings(LastInput_StelCommIO, ConstStringRef(line, Length_Strings(InputString_BatchComm)));
  }
  const std::string last = LastInput_StelCommIO;
  if (last.find("error_") != std::string::npos) {
    LastValue_StelCommIO = 0.0;
    WriteLine_TermIO(" ## Batch Communication ERROR ## ");
    const std::string quoted = " ## \"" + last.substr(0, 200) + "\". ## ";
    WriteLine_TermIO(ConstStringRef(quoted.c_str(), int32_t(quoted.size())));
    return;
  }
  // The first word after a blank that begins with a digit.
  for (size_t i = 1; i < last.size(); ++i) {
    if (last[i - 1] != ' ' || last[i] < '0' || last[i] > '9') continue;
    size_t end = last.find_first_of(" ,;", i);
    const std::string word = last.substr(i, end == std::string::npos ? std::string::npos : end - i);
    double value = 0.0;
    const ConstStringRef ref(word.c_str(), int32_t(word.size()));
    if (TimeToValue_ProtMacros(ref, 0, value)) {
      LastValue_StelCommIO = value;
    } else {
      int32_t pos = 0;
      LastValue_StelCommIO = Real_EncodeNext(ref, pos, value) ? value : 0.0;
    }
    return;
  }
}

// --- the command table --------------------------------------------------------------

struct CommandRow {
  const char* word;
  void (*handler)();
  bool indexed;  // the word is a prefix followed by an index
};

// In the order in which the words are tested.
const CommandRow Commands[] = {
    {"Logout", DoLogout, false},
    {"CheckStimulus ", CheckStimulus_StelCommProcs, false},
    {"CloseWindow ", DoCloseWindow_StelCommIO, false},
    {"DeleteSequence ", DeleteSequence_StelCommProcs, false},
    {"DisableUserActions", DisableUserActions_StelCommProcs, false},
    {"EnableUserActions", EnableUserActions_StelCommProcs, false},
    {"ExecuteProtocol ", ExecuteProtocol_StelCommProcs, false},
    {"ExecuteSequence ", ExecuteSequence_StelCommProcs, false},
    {"Export ", DoExport_StelCommIO, false},
    {"FileClosed", DoFileClosed_StelCommIO, false},
    {"FileOpened ", DoFileOpened_StelCommIO, false},
    {"FileUpdated", DoFileUpdated_StelCommIO, false},
    {"GetKovaParams-", GetKovaParams_Amplifier, true},
    {"GetChildren ", GetChildren_StelCommProcs, false},
    {"GetComment ", GetComment_StelCommProcs, false},
    {"GetLabel ", GetLabel_StelCommProcs, false},
    {"GetMarker ", GetMarker_StelCommProcs, false},
    {"GetParameters ", DoGetParameters_StelCommIO, false},
    {"GetSeqBlock ", GetSeqBlock_StelCommProcs, false},
    {"GetSettings", GetSettings_StelCommIO, false},
    {"GetTarget", GetTarget_StelCommProcs, false},
    {"GetVersion", GetVersion_StelCommProcs, false},
    {"HardwareAccess ", HardwareAccess_StelCommProcs, false},
    {"ImagingGetParams ", ImagingGetParams_StelCommProcs, false},
    {"ImagingGetVersion", ImagingGetVersion_StelCommProcs, false},
    {"ImagingPrimeSeq ", ImagingPrimeSeq_StelCommProcs, false},
    {"ImagingSetHisto ", ImagingSetHisto_StelCommProcs, false},
    {"ImagingSetRange ", ImagingSetRange_StelCommProcs, false},
    {"ImagingSetSeriesROI ", ImagingSetSeriesROI_StelCommProcs, false},
    {"ImagingSetSeqROI ", ImagingSetSeqROI_StelCommProcs, false},
    {"ImagingSetOverlapReadout ", ImagingSetOverlapReadout_StelCommProcs, false},
    {"ListEvents", ListEventsToNotebook_StelCommProcs, false},
    {"ListMarkers", ListMarkerToNotebook_StelCommProcs, false},
    {"ListProtocols", ListProtocols_StelCommProcs, false},
    {"ListSequences", ListSequences_StelCommProcs, false},
    {"SetMarkerGeneral ", SetMarkerGeneral_StelCommProcs, false},
    {"SetMarkerSolutionIndex ", SetMarkerSolutionIndex_StelCommProcs, false},
    {"SetMarkerSolutionValue ", SetMarkerSolutionValue_StelCommProcs, false},
    {"NewSequence ", NewSequence_StelCommProcs, false},
    {"OpenFile ", DoOpenFile_StelCommIO, false},
    {"OpenOnlineFile ", DoOpenOnlineFile_StelCommIO, false},
    {"OpenPgfFile ", DoOpenPgfFile_StelCommIO, false},
    {"OpenProtFile ", DoOpenProtFile_StelCommIO, false},
    {"Reply_ImagingGetVersion ", ImagingReplyToGetVersion_StelCommProcs, false},
    {"SavePgfPool", SavePgfPool_StelCommProcs, false},
    {"SelectSequence ", SelectSequence_StelCommProcs, false},
    {"SendOfflineAnalysis ", SendOfflineAnalysis_StelCommIO, false},
    {"SendOnlineAnalysis ", SendOnlineAnalysis_StelCommIO, false},
    {"SetComment ", SetComment_StelCommProcs, false},
    {"SetLabel ", SetLabel_StelCommProcs, false},
    {"SetPGF ", DoSetPGF_StelComm, false},
    {"SetSeqBlock ", SetSeqBlock_StelCommProcs, false},
    {"SetValue ", DoSetValue, false},
    {"SetTarget ", SetTarget_StelCommProcs, false},
    {"SetWindow ", SetWindow_StelCommIO, false},
    {"ShowWindow ", DoShowWindow_StelCommIO, false},
    {"SweepInfoExt", DoSweepInfoExt, false},
    {"SweepInfo", DoSweepInfo, false},
};

bool LoginPending() { return false; }

}  // namespace

// --- operations ----------------------------------------------------------------------

void (*Hook_QuitWithoutQuestion_MainMenus)() = [] { Hook_Terminate_MainMenus(); };
void (*Hook_ImagingTerminated_Photometry)() = [] {};

void InitModules_StelComm() {
  KeyTimeout = 0.0;
  ToldBlockWaits = false;
  NextLookForBlock = 0.0;
  LoginKey = 0;
  State_StimBase.BatchActive = false;
  InitModule_BatchComm();
  InitModule_StelCommIO();
  InitModule_StelCommProcs();
  // The idle loop wakes for the link's polls. A block under way goes on at
  // the next pass; a poll already overdue is the main filter's to run at its
  // usual pace (a loop that does not call the link must not spin for it).
  Hook_SecondsToNextPass_ANSIEvents = [] {
    const double deadline = NextDeadline_StelComm();
    if (deadline == 0.0) return 0.0;
    const double wait = deadline - GetTime_RealTime();
    return wait > 0.0 ? wait : 1.0;
  };
}

bool Startup_StelComm() {
  ConfigurationRecord& s = Settings_Setup;
  KeyTimeout = 0.0;
  const bool sender = s.BatchCommKind == 2;
  if (!s.BatchCommPolling) {
    s.BatchCommAddresses = 0;
    s.BatchCommTarget = 0;
  } else if (sender) {
    s.BatchCommTarget = 0;
  } else if (s.BatchCommTarget == 0) {
    s.BatchCommTarget = 1;
  }
  if (s.BatchCommAddresses > 3) s.BatchCommAddresses = 0;
  std::string folder = s.BatchCommPath;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string in = folder + (sender ? "K5Batch.Out" : "K5Batch.In");
  const std::string out = folder + (sender ? "K5Batch.In" : "K5Batch.Out");
  Assign_Strings(InFile_BatchComm, ConstStringRef(in.c_str(), int32_t(in.size())));
  Assign_Strings(OutFile_BatchComm, ConstStringRef(out.c_str(), int32_t(out.size())));
  const int32_t connections = s.BatchCommAddresses + 1;
  const int32_t index = !sender && connections > 1 ? s.BatchCommTarget - 1 : 0;
  State_StimBase.CommTarget = index;
  if (!Startup_BatchComm(sender, s.BatchCommPolling, connections, index)) {
    if (HeldElsewhere_BatchComm()) {
      // Another program on this folder serves the link: this one runs
      // without it, and says so where a person or a script starting it looks.
      const std::string where = Absolute(folder);
      // In lines short enough for the notebook to show them whole.
      WriteAlertLine_TermIO("Batch processing not started:");
      WriteAlertLine_TermIO("  batch link in use by another program,");
      const std::string line = "  \"" + where + "\"";
      WriteLine_TermIO(ConstStringRef(line.c_str(), int32_t(line.size())));
      const std::string shown = "quorix: batch link in use by another program: \"" +
                                Utf8FromRoman_SysText(where.c_str(), int32_t(where.size())) + "\"\n";
      std::fwrite(shown.data(), 1, shown.size(), stderr);
      std::fflush(stderr);
      State_StimBase.BatchActive = false;
      return false;
    }
    if (WaitingForInFile_BatchComm()) {
      // No controller yet: the link starts once its file is there.
      // The file on a line of its own, as the notebook shows long names.
      WriteLine_TermIO("Batch processing waits for its file:");
      const std::string line = "  \"" + Absolute(in) + "\"";
      WriteLine_TermIO(ConstStringRef(line.c_str(), int32_t(line.size())));
    } else {
      WriteLine_TermIO("Batch processing failed to start.");
    }
    return false;
  }
  std::string line = std::string("Batch processing started as ") + (sender ? "sender" : "receiver");
  if (s.BatchCommPolling) line += ", polling";
  if (connections > 1) line += ", connections = " + Int(connections) + ", target = " + Int(index + 1);
  line += ".";
  WriteLine_TermIO(ConstStringRef(line.c_str(), int32_t(line.size())));
  return true;
}

void Activate_StelComm() {
  if (Settings_Setup.BatchCommKind != 0) {
    State_StimBase.BatchActive = true;
    if (Startup_StelComm()) Process_StelComm();
  } else {
    Close_StelComm();
    WriteLine_TermIO("Batch processing stopped.");
  }
  UpdateBatchComm_Amplifier();
  WriteLn_TermIO();
}

bool Process_StelComm() {
  const bool driven = ControllerDrives();
  // The person's question open at the window holds the controller's blocks
  // (the start-up "Get File" as much as a drawn question): the next one runs
  // once it is answered. A sender's own traffic is the person's doing and
  // goes on.
  if (driven && PersonAsked_UiResponder()) {
    TellTheBlockWaits();
    return false;
  }
  ToldBlockWaits = false;
  // The pending file operations come from a peer's commands as well.
  if (driven) {
    BeginScripted_UiResponder();
    ++HeldStretches;
  }
  if (UpdateFilePending_StelCommIO) UpdateDataFile_StelCommIO();
  if (CloseFilePending_StelCommIO) CloseDataFile_StelCommIO();
  const bool result = Process_BatchComm(Process_StelCommands, Process_ShutdownProgram, Process_EndCommunication);
  if (driven) {
    --HeldStretches;
    EndScripted_UiResponder();
  }
  return result;
}

void Close_StelComm() {
  Shutdown_BatchComm();
  State_StimBase.BatchActive = false;
}

bool Process_StelCommands() {
  UpdateInactivityTimer_Login();
  if (IsCommand_BatchComm(5, "Query")) {
    AppendQuery();
    return true;
  }
  if (IsGLP_Login()) {
    if (IsCommand_BatchComm(11, "GetLoginKey")) {
      NewLoginKey();
      return true;
    }
    if (IsCommand_BatchComm(6, "Login ")) {
      DoLogin();
      return true;
    }
  }
  if (LoginPending()) {
    Assign_Strings(OutputString_BatchComm, "error_NoLogin");
    return true;
  }
  RememberLine();
  for (const CommandRow& row : Commands) {
    const int32_t length = int32_t(std::strlen(row.word));
    const ConstStringRef word(row.word, length);
    if (row.indexed ? IsIndexedCommand_BatchComm(length, word) : IsCommand_BatchComm(length, word)) {
      row.handler();
      return true;
    }
  }
  return false;
}

void Process_EndCommunication() {
  if (LoginPending()) return;
  State_StimBase.BatchActive = false;
  // The imaging program is gone: what to do now is the person's to answer,
  // although the link's last block is still being finished.
  const int32_t held = HeldStretches;
  for (int32_t k = 0; k < held; ++k) EndScripted_UiResponder();
  Hook_ImagingTerminated_Photometry();
  for (int32_t k = 0; k < held; ++k) BeginScripted_UiResponder();
}

void Process_ShutdownProgram() {
  if (LoginPending()) return;
  Process_EndCommunication();
  // Nobody sits at the program the controller shuts down: what the quit
  // still asks, to its very end, is answered from the script.
  if (ControllerDrives()) SetScripted_UiResponder(true);
  // The controller asked for it: quit without the question "VerifyExit" asks.
  Hook_QuitWithoutQuestion_MainMenus();
}

double NextDeadline_StelComm() {
  if (Settings_Setup.BatchCommKind == 0 || !State_StimBase.BatchActive) return 1e300;
  return NextDeadline_BatchComm();
}
