/*
 * The code here carries out the batch link's commands that name files, report values or move
 * windows, and it follows a peer's data file. Each command reads its arguments one at a time
 * through NextString. A path from the peer must pass SafePath before it replaces a configured file
 * name, and the open or load then runs under Quiet, with no questions asked and no notices sent.
 * When synchronising, a peer's FileOpened, FileClosed or FileUpdated is carried out at once, or,
 * while file access is not allowed, it sets a pending flag and asks for a break. Outgoing notices
 * go through Notify to WriteToOutFile_StelCommIO, and InitModule_StelCommIO installs the hooks
 * through which other modules reach this code.
 */
#include "remote/StelCommIO.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "acquisition/StimRun.h"
#include "amplifier/Amplifier.h"
#include "analysis/OnlineBase.h"
#include "analysis/OnlineRun.h"
#include "analysiseditor/OnlineProcs.h"
#include "daq/Brio.h"
#include "datafiles/DataFile.h"
#include "datafiles/FileIO.h"
#include "datafiles/Pulsed.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "display/ControlDialog.h"
#include "export/ExpBase.h"
#include "export/Export.h"
#include "pgfeditor/PgfDialog.h"
#include "pgfeditor/PgfProcs.h"
#include "platform/sys/SysClock.h"
#include "platform/sys/SysFiles.h"
#include "platform/ui/UiWindows.h"
#include "proteditor/ProtDialog.h"
#include "proteditor/ProtProcs.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtRunProcs.h"
#include "remote/BatchComm.h"
#include "remote/StelComm.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "storage/IOBytes.h"
#include "storage/Login.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "terminal/TermWindow.h"

// File, settings and window commands of the batch link, and the notices that
// keep peers in step on one data file.

char LastInput_StelCommIO[1024];
// Cleared to zero on every write to the out file, and read by others through
// Hook_LastValue_StelCommIO.
double LastValue_StelCommIO = 0.0;
// The command WaitForAnswer_StelCommIO is waiting for; it is empty outside a wait.
char CommandWaiting_StelCommIO[128];
// WaitForAnswer_StelCommIO clears this before and after a wait, and it ends the wait as soon as
// the flag is true.
bool CommandReceived_StelCommIO = false;
// Set when a peer's notice about a new set cannot be carried out yet; every DoOpenDataFile clears
// all three pending flags.
bool OpenFilePending_StelCommIO = false;
bool UpdateFilePending_StelCommIO = false;
bool CloseFilePending_StelCommIO = false;
// True while a peer's request runs under Quiet, so that the changes it causes send no notices back
// to the link.
bool SuppressWrite_StelCommIO = false;
// DetachExtFile_StelCommIO only marks these handles not open; Close_StelCommIO closes the ones
// that are open.
ByteFile ExtFileHandle_StelCommIO[4];
// Reports no calibration until a lock-in installs its own, so that GetParameters "LockIn" replies
// "0.0, 0.0".
bool (*Hook_InternalCalibration_LockIn)(double& phase, double& attenuation) = [](double&, double&) { return false; };

namespace {

namespace fs = std::filesystem;

ConfigurationRecord& S() { return Settings_Setup; }

// Borrows the string's characters, so the reference is valid only while that string lives
// unchanged.
ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

// Adds to the reply that StartReply_BatchComm began.
void Append(const std::string& text) { Concat_Strings(OutputString_BatchComm, Ref(text)); }

// Replaces the whole output, so any reply prefix already started is lost.
void ReplyWhole(const char* text) { Assign_Strings(OutputString_BatchComm, ConstStringRef(text, int32_t(std::strlen(text)))); }

std::string Upper(std::string s) {
  // The cast to unsigned char keeps bytes above 127 valid input for toupper.
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Sci12(double v) {
  char text[32] = "";
  Scientific_Decode(v, text, 12);
  return text;
}

// The buffer holds capacity characters plus a terminator, and out takes the length the reader
// reports even when it returns FALSE; a malformed key still comes back non-empty this way.
bool NextString(std::string& out, int32_t capacity) {
  std::vector<char> buffer(size_t(capacity) + 1, '\0');
  int32_t length = 0;
  const bool ok = GetNextString_BatchComm(StringRef(buffer.data(), capacity), length);
  out.assign(buffer.data(), size_t(length));
  return ok;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // Keeps the trailing slash: "/d/a.dat" gives "/d/", and a name with no slash gives an empty
  // folder.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// --- paths from the link -------------------------------------------------------

// Links are resolved on the disk, whose names are UTF-8: the program's path
// goes there converted, else a folder named beyond ASCII is never found and
// a link below it never followed. The result is in the system's form.
fs::path Canonical(const std::string& path) {
  std::error_code ec;
  // weakly_canonical resolves only the part of the path that exists, so a file not yet created
  // still resolves. Any error gives an empty path, which callers refuse.
  fs::path p = fs::weakly_canonical(fs::path(OSPath_SysFiles(path.c_str())), ec);
  return ec ? fs::path() : p;
}

// A prefix test on whole path components: with root "/d/x", "/d/xy/f" fails because the next
// character is 'y', and "/d/x" itself fails because the path must be longer than the root. An
// empty or unresolvable folder contains nothing.
bool Inside(const fs::path& path, const std::string& folder) {
  if (folder.empty()) return false;
  const fs::path root = Canonical(folder);
  if (root.empty()) return false;
  const std::string r = root.string();
  const std::string p = path.string();
  return p.size() > r.size() && p.compare(0, r.size(), r) == 0 && (r.back() == '/' || p[r.size()] == '/');
}

// A path the other side names: made canonical (links resolved, "." and ".."
// gone), it must lie in one of the program's own folders, and with
// notOpenSet it must name no file of the data file set that is open (which
// the command would otherwise overwrite or open twice). path := the
// canonical path. Else the reason.
bool SafePath(std::string& path, bool notOpenSet, std::string& reason) {
  const fs::path canonical = Canonical(path);
  if (canonical.empty() || !canonical.is_absolute()) {
    reason = "the path cannot be resolved";
    return false;
  }
  char user[256] = "";
  UserFolder_SysFiles(user, 255);
  // The allowed roots are the user folder, the folder of the configured data file, the common path
  // and the batch-comm path; an empty entry matches nothing.
  const std::string folders[] = {user, FolderOf(S().DataFile), S().CommonPath, S().BatchCommPath};
  bool inside = false;
  for (const std::string& f : folders) inside = inside || Inside(canonical, f);
  if (!inside) {
    reason = "the path lies outside the program's folders";
    return false;
  }
  // The set's own files only: a text export beside the data file is what a
  // controller usually asks for. The program goes on with the resolved path
  // in its own form; one it cannot spell is refused rather than changed.
  std::string resolved;
  // Converting back from the system's form can fail, and then the path is refused rather than
  // altered.
  if (!FromOSPath_SysFiles(canonical.string(), resolved)) {
    reason = "the path cannot be resolved";
    return false;
  }
  if (notOpenSet && BelongsToDataSet_ExpBase(ConstStringRef(resolved.c_str(), int32_t(resolved.size())))) {
    reason = "the path names a file of the open data file set";
    return false;
  }
  path = resolved;
  return true;
}

// Only writes the alert to the notebook; each caller sends its own reply afterwards.
bool Refuse(const std::string& reason, const std::string& path) {
  const std::string line = "Batch link: access to \"" + path + "\" refused: " + reason;
  WriteAlertLine_TermIO(Ref(line));
  return false;
}

// The name with the folder of fallback when it has none.
std::string WithFolder(const std::string& name, const std::string& fallbackPath) {
  // Any slash keeps the name as given. A bare "x.dat" with fallback "/d/old.dat" becomes
  // "/d/x.dat".
  if (name.find('/') != std::string::npos) return name;
  return FolderOf(fallbackPath) + name;
}

// Interactive flag and notice suppression set around a peer's request.
struct Quiet {
  bool interactive = State_StimBase.Interactive;
  bool suppress = SuppressWrite_StelCommIO;
  Quiet() {
    State_StimBase.Interactive = false;
    SuppressWrite_StelCommIO = true;
  }
  ~Quiet() {
    State_StimBase.Interactive = interactive;
    SuppressWrite_StelCommIO = suppress;
  }
};

bool DataOpen() { return State_StimBase.Trees.DataFile.open; }

// A path as the notebook and the controller may see it: a hidden one by its
// file name alone.
std::string Shown(const std::string& path) {
  // A hidden path is shown by its last component, and a path ending in '/' shows as "HIDDEN".
  if (!IsHidden_FileIO(Ref(path), true)) return path;
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.empty() ? "HIDDEN" : name;
}

// Anything but "NEW" or "MODIFY" opens read-only, "READ" included.
uint8_t Kind(const std::string& mode) {
  if (mode == "NEW") return New_OpenKind;
  if (mode == "MODIFY") return Modify_OpenKind;
  return ReadOnly_OpenKind;
}

// The open closes the set that is open itself, and only once nothing
// refuses the new one: a refused open leaves it open. TRUE when the set
// named by the configured data file is open.
bool DoOpenDataFile(uint8_t kind, bool mustWrite = false) {
  // An explicit open replaces any deferred peer operation, so none of them can run later against
  // the new set.
  OpenFilePending_StelCommIO = false;
  UpdateFilePending_StelCommIO = false;
  CloseFilePending_StelCommIO = false;
  // The open's own opened and closed hooks send no notices, and no question is asked.
  Quiet quiet;
  return OpenNamed_FileIO(kind, mustWrite);
}

// Peers are followed only with synchronisation on and link kind 1.
bool Synchronising() { return S().BatchCommSync && S().BatchCommKind == 1; }

// --- notices --------------------------------------------------------------------------

void Notify(const std::string& line) {
  // Nothing is sent with link kind 0, with synchronisation off, or while a peer's request is being
  // carried out.
  if (S().BatchCommKind == 0 || !S().BatchCommSync || SuppressWrite_StelCommIO) return;
  // Connection -1 lets WriteToOutFile_StelCommIO choose the target or send to every address.
  WriteToOutFile_StelCommIO(Ref(line), true, -1);
}

void SendFileOpened(const std::string& path, const char* kind) {
  std::string line = std::string("FileOpened ") + kind + ", \"" + Shown(path) + "\"";
  // The line is cut to 512 characters, even if that drops the closing quote.
  if (line.size() > 512) line.resize(512);
  Notify(line);
}

// --- windows -----------------------------------------------------------------------------

std::string TargetWindow;
int32_t TargetTop = 0;
int32_t TargetLeft = 0;
int32_t TargetWidth = 0;
int32_t TargetHeight = 0;
bool ShowIt = false;
bool AnyHidden = false;

// The title is compared without regard to case, and only open dialogs can match.
bool TitleMatches(DialogRecord* d) {
  if (d == nullptr || !d->isOpen) return false;
  return Upper(GetWTitle_UiWindows(d->macWindow)) == Upper(TargetWindow);
}

void ShowOrClose(DialogRecord* d) {
  if (!TitleMatches(d)) return;
  if (ShowIt)
    Show_ModDialog(d);
  else
    Close_ModDialog(d);
}

void Place(DialogRecord* d) {
  if (TitleMatches(d)) SetWindowPos_ModDialog(d, TargetTop, TargetLeft, TargetHeight, TargetWidth);
}

// Collects whether any dialog was hidden by hide-all; callers reset AnyHidden first.
void NoteHidden(DialogRecord* d) { AnyHidden = AnyHidden || (d != nullptr && d->hiddenByHideAll); }

void ShowOrCloseWindows(bool show, const char* reply) {
  ShowIt = show;
  std::string name;
  // Each window named in the command is handled in turn until the reader has no more names.
  while (NextString(name, 80)) {
    TargetWindow = name;
    const std::string upper = Upper(name);
    if (upper == "ALL") {
      AnyHidden = false;
      ForAllDo_ModDialogLoop(NoteHidden);
      // The hide-all hook runs only when showing while some dialog is hidden, or when closing
      // while none is.
      if (show == AnyHidden) Hook_HideAll_IconWindow();
    } else if (upper == "NOTEBOOK") {
      if (show)
        DoOpen_TermWindow();
      else
        Close_TermWindow();
    } else if (upper == "AMPLIFIER") {
      DialogRecord* d = DialogPtr_Amplifier;
      if (d != nullptr && d->isOpen) {
        if (show)
          Show_ModDialog(d);
        else
          Close_ModDialog(d);
      }
    } else {
      ForAllDo_ModDialogLoop(ShowOrClose);
    }
  }
  // Any earlier error is dropped, and the reply is "Done" whether or not a name matched a window.
  Error_BatchComm = 0;
  StartReply_BatchComm(ConstStringRef(reply, int32_t(std::strlen(reply))));
}

// --- GetParameters ------------------------------------------------------------------

// The next key, and the index written after its '-'. FALSE when nothing is
// left (empty key) or the key is malformed.
bool GetNextIndexedString(std::string& key, int32_t& index, bool& hasIndex) {
  key.clear();
  index = 0;
  hasIndex = false;
  if (!NextString(key, 127)) return false;
  const size_t dash = key.find('-');
  if (dash == std::string::npos) return true;
  const std::string digits = key.substr(dash + 1);
  if (digits.empty() || digits.size() > 9) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  index = std::stoi(digits);
  hasIndex = true;
  key.resize(dash + 1);
  return true;
}

std::string Quoted(const char* s) { return "\"" + std::string(s) + "\""; }

std::string TimeText(double t) {
  char text[32] = "";
  ToTime_RealTime(t, text, true);
  return text;
}

}  // namespace

// --- operations ------------------------------------------------------------------------

void InitModule_StelCommIO() {
  // Resets the waiting state, the pending flags and the window target, then installs the hooks
  // that connect other modules to this code.
  Clear_Strings(CommandWaiting_StelCommIO);
  Clear_Strings(LastInput_StelCommIO);
  TargetWindow.clear();
  LastValue_StelCommIO = 0.0;
  CommandReceived_StelCommIO = false;
  SuppressWrite_StelCommIO = false;
  OpenFilePending_StelCommIO = false;
  UpdateFilePending_StelCommIO = false;
  CloseFilePending_StelCommIO = false;
  DetachExtFile_StelCommIO();
  Hook_WriteToOutFile_StelCommIO = WriteToOutFile_StelCommIO;
  Hook_LastInput_StelCommIO = [](StringRef text) { Assign_Strings(text, LastInput_StelCommIO); };
  Hook_LastValue_StelCommIO = [] { return LastValue_StelCommIO; };
  Hook_DataFileOpened_StelCommIO = DataFileOpened_StelCommIO;
  Hook_DataFileUpdated_StelCommIO = DataFileUpdated_StelCommIO;
  // The data file module calls this code directly when a set closes.
  Hook_DataFileClosed_DataFile = DataFileClosed_StelCommIO;
  Hook_FileOpened_StelCommIO = FileOpened_StelCommIO;
  Hook_Close_StelCommIO = Close_StelCommIO;
}

void DetachExtFile_StelCommIO() {
  for (ByteFile& f : ExtFileHandle_StelCommIO) f.open = false;
}

void Close_StelCommIO() {
  for (ByteFile& f : ExtFileHandle_StelCommIO)
    if (f.open) Close_IOBytes(f);
}

// Sets 2 for "ALL", 1 for "NOTEBOOK" and 0 for "OFF", in any case of letters; any other word is a
// syntax error that leaves the mode unchanged.
void SendOnlineAnalysis_StelCommIO() {
  std::string mode;
  if (!NextString(mode, 32)) {
    Error_BatchComm = ErrorSyntax_BatchComm;
    return;
  }
  mode = Upper(mode);
  if (mode == "ALL")
    SendOnlineAnalysis_OnlineBase = 2;
  else if (mode == "NOTEBOOK")
    SendOnlineAnalysis_OnlineBase = 1;
  else if (mode == "OFF")
    SendOnlineAnalysis_OnlineBase = 0;
  else
    Error_BatchComm = ErrorSyntax_BatchComm;
}

// Follows the same word mapping as SendOnlineAnalysis_StelCommIO, but for offline analysis.
void SendOfflineAnalysis_StelCommIO() {
  std::string mode;
  if (!NextString(mode, 32)) {
    Error_BatchComm = ErrorSyntax_BatchComm;
    return;
  }
  mode = Upper(mode);
  if (mode == "ALL")
    SendOfflineAnalysis_OnlineBase = 2;
  else if (mode == "NOTEBOOK")
    SendOfflineAnalysis_OnlineBase = 1;
  else if (mode == "OFF")
    SendOfflineAnalysis_OnlineBase = 0;
  else
    Error_BatchComm = ErrorSyntax_BatchComm;
}

// Values are appended in the order of the keys asked. The separator is put in place of the
// prefix's trailing space, so "CurrentSweep, Value-2" gives "GetParameters 3," followed by the
// value. A range error replaces the whole reply and stops the command.
void DoGetParameters_StelCommIO() {
  StartReply_BatchComm("GetParameters ");
  const ProgramState& st = State_StimBase;
  const TreeHandle& t = st.Trees;
  bool first = true;
  for (;;) {
    std::string key;
    int32_t index = 0;
    bool hasIndex = false;
    if (!GetNextIndexedString(key, index, hasIndex)) {
      // Nothing left ends the reply; a malformed key is a syntax error.
      if (!key.empty()) Error_BatchComm = ErrorSyntax_BatchComm;
      return;
    }
    // A comma goes between values, replacing a trailing space when there is one, so the first
    // value follows the prefix directly.
    if (!first) {
      const int32_t length = Length_Strings(OutputString_BatchComm);
      if (length > 0 && OutputString_BatchComm[length - 1] == ' ')
        OutputString_BatchComm[length - 1] = ',';
      else
        Append(",");
    }
    first = false;
    const std::string k = Upper(key);
    // Keys without a dash have index 0, so "Digital" passes range(0).
    auto range = [&](int32_t high) {
      if (index >= 0 && index <= high) return true;
      ReplyWhole("error_range");
      return false;
    };
    if (k == "AD-") {
      if (!range(15)) return;
      Append(Sci12(st.AdcValues[index]));
    } else if (k == "AMPLIFIER") {
      AppendAmplDescr_Amplifier(OutputString_BatchComm);
    } else if (k == "CLIPPING") {
      // The interface's flags, cleared by the reading as every reader of
      // them does: a peer asking twice sees only what clipped in between.
      const uint32_t bits = ReadClippingAndClear_Brio();
      std::string digits = " ";
      // Input 7 comes first: flags 0b101 give " 00000101".
      for (int32_t input = 7; input >= 0; --input) digits += (bits >> input) & 1u ? '1' : '0';
      Append(digits);
    } else if (k == "CURRENTSWEEP") {
      Append(std::to_string(GetCurrentSweep_ProtRun()));
    } else if (k == "DATAFILE") {
      Append(DataOpen() ? Quoted(S().DataFile) : "\"\"");
    } else if (k == "DIGITAL" || k == "DIGITAL-") {
      if (!range(0)) return;
      Append(std::to_string(st.DigitalWords[0]));
    } else if (k == "LOCKIN") {
      double phase = 0.0;
      double attenuation = 0.0;
      if (Hook_InternalCalibration_LockIn(phase, attenuation))
        Append(Sci12(phase) + "," + Sci12(attenuation));
      else
        Append("0.0, 0.0");
    } else if (k == "ONLINEFILE") {
      Append(Quoted(S().OnlineFile));
    } else if (k == "ONLINE-") {
      // The allowed indices are 0 to OnlineResults-1, and results are fetched from 1 upwards. With
      // no results configured every index is refused.
      if (!range(S().OnlineResults - 1)) return;
      Append(Sci12(GetLastResult_OnlineRun(index + 1)));
    } else if (k == "PARAM-") {
      double value = 0.0;
      if (!range(15)) return;
      if (!GetParam_Amplifier(index, value)) {
        ReplyWhole("error_range");
        return;
      }
      Append(Sci12(value));
    } else if (k == "PGFFILE") {
      Append(Quoted(S().PgfFile));
    } else if (k == "PROTOCOLFILE") {
      Append(Quoted(S().ProtocolFile));
    } else if (k == "SERIESDATE" || k == "SERIESTIME") {
      const auto* series = reinterpret_cast<const SeriesRecord*>(t.Series);
      if (series == nullptr) {
        Append("error_nil");
      } else if (k == "SERIESDATE") {
        char text[40] = "";
        ToDate_RealTime(series->Time, text, false, false);
        Append(text);
      } else {
        Append(TimeText(series->Time));
      }
    } else if (k == "SWEEPNAME") {
      // The tree entries of the current group, series and sweep, for example "1_2_5".
      Append(std::to_string(GetEntry_Tree(t.Group)) + "_" + std::to_string(GetEntry_Tree(t.Series)) + "_" +
             std::to_string(GetEntry_Tree(t.Sweep)));
    } else if (k == "SWEEPTIMER" || k == "SWEEPTIME") {
      const auto* sweep = reinterpret_cast<const SweepRecord*>(t.Sweep);
      if (sweep == nullptr)
        Append("error_nil");
      else
        Append(TimeText(k == "SWEEPTIMER" ? sweep->Timer : sweep->Time));
    } else if (k == "VALUE-") {
      if (!range(31)) return;
      Append(Sci12(S().Value[index]));
    } else {
      Error_BatchComm = ErrorSyntax_BatchComm;
      return;
    }
  }
}

// Sends a fixed set of configuration fields as name=value pairs, with booleans spelled TRUE or
// FALSE.
void GetSettings_StelCommIO() {
  const ConfigurationRecord& s = S();
  auto b = [](bool v) { return std::string(v ? "TRUE" : "FALSE"); };
  StartReply_BatchComm("GetSettings  ");
  Append("ActiveAmpl=" + std::to_string(s.ActiveAmpl) + ", NextMaxSamplePoints=" +
         std::to_string(s.NextMaxSamplePoints) + ", NextMaxStimPoints=" + std::to_string(s.NextMaxStimPoints) +
         ", StoreOnExit=" + b(s.StoreOnExit) + ", VerifyExit=" + b(s.VerifyExit) + ", BreakStore=" +
         b(s.BreakStore) + ", AskForData=" + b(s.AskForData) + ", BatchCommPath=" + Quoted(s.BatchCommPath));
}

void DoOpenFile_StelCommIO() {
  if (!FileAccessAllowed_FileIO()) {
    ReplyWhole("error_open_denied");
    return;
  }
  std::string mode;
  std::string name;
  // The mode and a non-empty name are both required, and the name may be up to 256 characters.
  if (!NextString(mode, 32) || !NextString(name, 256) || name.empty()) {
    Error_BatchComm = ErrorSyntax_BatchComm;
    return;
  }
  mode = Upper(mode);
  if (mode != "NEW" && mode != "MODIFY" && mode != "READ") {
    Error_BatchComm = ErrorSyntax_BatchComm;
    return;
  }
  // Under a GLP login MODIFY is refused, while NEW and READ go on.
  if (IsGLP_Login() && mode == "MODIFY") {
    ReplyWhole("error_access_denied");
    return;
  }
  // A bare name goes into the folder of the data file configured now.
  std::string path = WithFolder(name, S().DataFile);
  std::string reason;
  if (!SafePath(path, true, reason)) {
    Refuse(reason, path);
    ReplyWhole("error_access_denied");
    return;
  }
  char before[256] = "";
  // The previous name is saved because OpenNamed_FileIO opens whatever is configured.
  Assign_Strings(before, ConstStringRef(S().DataFile, 255));
  Assign_Strings(S().DataFile, Ref(path));
  // A controller does not see a set opened read-only: a MODIFY must write.
  if (DoOpenDataFile(Kind(mode), mode == "MODIFY")) return;
  // The configured name is the last set opened; one that did not open leaves it.
  Assign_Strings(S().DataFile, ConstStringRef(before));
  const std::string asked = "Batch link: OpenFile " + mode + " \"" + Shown(path) + "\" refused";
  // The notebook alert appears only when nothing was closed and a set is still open.
  if (ClosedByOpen_FileIO[0] == '\0' && DataOpen())
    WriteAlertMessage_TermIO(Ref(asked + "; the open set \"" + Shown(State_StimBase.Trees.FilePath) + "\" stays open " +
                              (State_StimBase.Trees.ReadWrite ? "read-write." : "read-only.")));
  // An open that failed because the set is not writable is reported as denied; every other failure
  // is reported as failed.
  const char* word = OpenResult_FileIO == NotWritable_OpenResult ? "error_access_denied" : "error_open_failed";
  if (ClosedByOpen_FileIO[0] != '\0') {
    // The first word is what peers compare; the rest says that the set
    // that was open went, which the controller would not know otherwise.
    const std::string reply = std::string(word) + ", closed: \"" + Shown(ClosedByOpen_FileIO) + "\"";
    Assign_Strings(OutputString_BatchComm, Ref(reply));
  } else {
    ReplyWhole(word);
  }
}

namespace {

// The shared pattern of the three settings-file commands. The loader is
// told which file the configured name named before.
void OpenSettingsFile(char* configured, bool (*load)(ConstStringRef)) {
  // The rules follow DoOpenFile_StelCommIO: a non-empty name, a bare name placed in the configured
  // file's folder, and a path SafePath accepts. Success leaves the reply untouched; a failed load
  // replies "error_open_failed".
  if (!FileAccessAllowed_FileIO()) {
    ReplyWhole("error_open_denied");
    return;
  }
  std::string name;
  if (!NextString(name, 256) || name.empty()) {
    Error_BatchComm = ErrorSyntax_BatchComm;
    return;
  }
  std::string path = WithFolder(name, configured);
  std::string reason;
  if (!SafePath(path, true, reason)) {
    Refuse(reason, path);
    ReplyWhole("error_access_denied");
    return;
  }
  char before[256] = "";
  Assign_Strings(before, ConstStringRef(configured, 255));
  Assign_Strings(StringRef(configured, 255), Ref(path));
  Quiet quiet;
  if (!load(ConstStringRef(before))) ReplyWhole("error_open_failed");
}

}  // namespace

void DoOpenOnlineFile_StelCommIO() {
  OpenSettingsFile(S().OnlineFile, [](ConstStringRef before) { return LoadNew_OnlineProcs(before); });
}

void DoOpenPgfFile_StelCommIO() {
  // While the PGF dialog is open and active, a new PGF file is refused with a reply that says so.
  if (Dialog_PgfDialog.isOpen && Dialog_PgfDialog.isActive) {
    ReplyWhole("OpenPgfFile  PgfWindow is open");
    return;
  }
  OpenSettingsFile(S().PgfFile, [](ConstStringRef before) {
    // The loader's reply text is discarded here.
    char reply[128] = "";
    return LoadNew_PgfProcs(reply, before);
  });
}

void DoOpenProtFile_StelCommIO() {
  OpenSettingsFile(S().ProtocolFile, [](ConstStringRef before) { return LoadNew_ProtProcs(before); });
}

void DoExport_StelCommIO() {
  std::string mode;
  std::string name;
  if (!NextString(mode, 32) || !NextString(name, 256) || name.empty()) {
    Error_BatchComm = ErrorSyntax_BatchComm;
    return;
  }
  mode = Upper(mode);
  // The overwrite mode is set before the path check, so it stays changed even when the export is
  // refused.
  if (mode == "OVERWRITE")
    AutoOverwrite_ExpBase = true;
  else if (mode == "NOOVERWRITE")
    AutoOverwrite_ExpBase = false;
  else {
    Error_BatchComm = ErrorSyntax_BatchComm;
    return;
  }
  std::string path = name;
  // A bare name goes to the last export's folder, or to the data file's folder when there was no
  // export yet.
  if (name.find('/') == std::string::npos) {
    const std::string folder = FolderOf(FileName_ExpBase);
    path = (folder.empty() ? FolderOf(S().DataFile) : folder) + name;
  }
  StartReply_BatchComm("Export ");
  std::string reason;
  if (!SafePath(path, true, reason)) {
    Refuse(reason, path);
    Append("error: " + reason);
    return;
  }
  Assign_Strings(FileName_ExpBase, Ref(path));
  {
    const bool interactive = State_StimBase.Interactive;
    // Interactive is off only for the export itself, so the export asks no question.
    State_StimBase.Interactive = false;
    DoExport_Export();
    State_StimBase.Interactive = interactive;
  }
  // A set cut short exports its whole sweeps: the reply names those left out
  // after the "Done" a controller looks for.
  if (Error_ExpBase[0] == '\0' && LeftOutCount_ExpBase > 0)
    Append(std::string("Done, left out: ") + LeftOut_ExpBase);
  else if (Error_ExpBase[0] == '\0')
    Append("Done");
  else
    Append(std::string("error: ") + Error_ExpBase);
}

void DoFileOpened_StelCommIO() {
  // Without synchronisation the notice is ignored and nothing is replied.
  if (!Synchronising()) return;
  StartReply_BatchComm("FileOpened  ");
  std::string kind;
  std::string path;
  if (!NextString(kind, 32)) {
    Error_BatchComm = ErrorSyntax_BatchComm;
    return;
  }
  kind = Upper(kind);
  if ((kind != "READ" && kind != "MODIFY" && kind != "NEW") || !NextString(path, 256) || path.empty()) {
    Error_BatchComm = ErrorSyntax_BatchComm;
    return;
  }
  const size_t dot = path.rfind('.');
  // Only ".dat" files, in any case of letters, are followed; other files are acknowledged with
  // "Ok".
  if (dot == std::string::npos || Upper(path.substr(dot)) != ".DAT") {
    Append("Ok");
    return;
  }
  std::string reason;
  // The peer's set may be the one open here, so it is not refused for belonging to the open set.
  if (!SafePath(path, false, reason)) {
    Clear_Strings(OutputString_BatchComm);
    Refuse(reason, path);
    ReplyWhole("error_access_denied");
    return;
  }
  DetachExtFile_StelCommIO();
  Assign_Strings(S().DataFile, Ref(path));
  if (FileAccessAllowed_FileIO()) {
    // A NEW set, or one that will not open read-only, stays pending for a later open.
    if (kind == "NEW" || !DoOpenDataFile(ReadOnly_OpenKind)) OpenFilePending_StelCommIO = true;
    Append("Done");
  } else {
    // With file access not allowed, the reply is dropped, the open is deferred and a break is
    // requested.
    Clear_Strings(OutputString_BatchComm);
    OpenFilePending_StelCommIO = true;
    UpdateFilePending_StelCommIO = false;
    SetBreak_ControlDialog();
  }
}

void DoFileClosed_StelCommIO() {
  // The close is deferred with a break request while file access is not allowed; a deferred update
  // then becomes pointless and is cleared.
  if (!Synchronising()) return;
  DetachExtFile_StelCommIO();
  if (!FileAccessAllowed_FileIO()) {
    CloseFilePending_StelCommIO = true;
    UpdateFilePending_StelCommIO = false;
    SetBreak_ControlDialog();
  } else {
    CloseDataFile_StelCommIO();
  }
}

void DoFileUpdated_StelCommIO() {
  if (!Synchronising()) return;
  DetachExtFile_StelCommIO();
  if (!FileAccessAllowed_FileIO()) {
    UpdateFilePending_StelCommIO = true;
    SetBreak_ControlDialog();
    return;
  }
  // A pending open is tried first; if it fails, no update is attempted.
  if (OpenFilePending_StelCommIO && !DoOpenDataFile(ReadOnly_OpenKind)) {
    ReplyWhole("error_file_not_open");
    return;
  }
  UpdateDataFile_StelCommIO();
}

void DoShowWindow_StelCommIO() { ShowOrCloseWindows(true, "ShowWindow  Done"); }

void DoCloseWindow_StelCommIO() { ShowOrCloseWindows(false, "CloseWindow  Done"); }

void SetWindow_StelCommIO() {
  std::string name;
  int32_t top = 0, left = 0, height = 0, width = 0;
  if (!NextString(name, 80)) Error_BatchComm = ErrorSyntax_BatchComm;
  // Each value must lie between 0 and 2147483647.
  if (!GetNextNumber_BatchComm(top, 0, 2147483647) || !GetNextNumber_BatchComm(left, 0, 2147483647) ||
      !GetNextNumber_BatchComm(height, 0, 2147483647) || !GetNextNumber_BatchComm(width, 0, 2147483647)) {
    // A value out of its range is malformed here, as a missing one is.
    Error_BatchComm = ErrorSyntax_BatchComm;
    StartReply_BatchComm("SetWindow  ");
    return;
  }
  // No window is larger than the screen space the platform can give it: the
  // values are kept to a bound that no placement arithmetic overflows.
  constexpr int32_t Limit = 32000;
  // The limit 32000 is below 32767, so the int16_t casts for the frame window keep each value.
  auto clamp = [](int32_t v) { return v > Limit ? Limit : v; };
  TargetWindow = name;
  TargetTop = clamp(top);
  TargetLeft = clamp(left);
  TargetHeight = clamp(height);
  TargetWidth = clamp(width);
  const std::string upper = Upper(name);
  if (upper == "FRAMEWINDOW") {
    SetFrameWindowPos_SetupProcs(int16_t(TargetTop), int16_t(TargetLeft), int16_t(TargetHeight), int16_t(TargetWidth));
  } else if (upper == "NOTEBOOK") {
    SetWindowPos_TermWindow(TargetTop, TargetLeft, TargetHeight, TargetWidth);
  } else {
    // Every open dialog whose title matches TargetWindow is moved.
    ForAllDo_ModDialogLoop(Place);
  }
}

void FileOpened_StelCommIO(ConstStringRef path, bool modify) {
  SendFileOpened(std::string(path.Chars, size_t(Length_Strings(path))), modify ? "modify" : "read");
}

void DataFileOpened_StelCommIO(bool newSet, bool modify) {
  if (!DataOpen()) return;
  // A new set is reported as "new" ahead of the modify flag, and nothing is sent when no set is
  // open.
  SendFileOpened(S().DataFile, newSet ? "new" : modify ? "modify" : "read");
}

void DataFileClosed_StelCommIO() { Notify("FileClosed"); }

void DataFileUpdated_StelCommIO() { Notify("FileUpdated"); }

void WriteToOutFile_StelCommIO(ConstStringRef text, bool replace, int32_t connection) {
  Clear_Strings(LastInput_StelCommIO);
  LastValue_StelCommIO = 0.0;
  const int32_t addresses = S().BatchCommAddresses;
  // When sending and polling with addresses configured, the text goes to connections 0 through
  // BatchCommAddresses, capped at 3: two addresses write to 0, 1 and 2.
  if (connection == -1 && addresses > 0 && GetSender_BatchComm() && GetPolling_BatchComm()) {
    for (int32_t k = 0; k <= addresses && k < 4; ++k) WriteToOutFile_BatchComm(text, replace, k);
    return;
  }
  // A targeted write uses the program's current communication target.
  if (connection == -1) connection = State_StimBase.CommTarget;
  WriteToOutFile_BatchComm(text, replace, connection);
}

bool OpenDataFile_StelCommIO() { return DoOpenDataFile(ReadOnly_OpenKind); }

void CloseDataFile_StelCommIO() {
  CloseFilePending_StelCommIO = false;
  Quiet quiet;
  // Quiet keeps the close from sending a FileClosed notice back to the peer.
  if (DataOpen()) DoClose_FileIO();
}

void UpdateDataFile_StelCommIO() {
  UpdateFilePending_StelCommIO = false;
  // A pending open comes first, so that an update reaches a set that could not be opened before.
  if (OpenFilePending_StelCommIO) DoOpenDataFile(ReadOnly_OpenKind);
  Quiet quiet;
  if (!DataOpen()) return;
  // Read-only: closing and opening again reads what the peer stored.
  if (!State_StimBase.Trees.ReadWrite) {
    // Read-only: closing and opening again reads what the peer stored.
    CloseFiles_FileIO(false);
    OpenFiles_FileIO(false, false, ReadOnly_OpenKind, false);
  } else {
    DoUpdate_FileIO();
  }
}

// Runs the link until the awaited command arrives or the deadline passes. Each round sleeps at
// most 50 ms: with now 10.0, next 10.2 and deadline 10.1, next is cut to 10.1 and the sleep is
// 0.05. A timeout writes an alert, and the waiting state is cleared either way.
bool WaitForAnswer_StelCommIO(ConstStringRef expected, double deadline) {
  CommandReceived_StelCommIO = false;
  Assign_Strings(CommandWaiting_StelCommIO, expected);
  bool received = false;
  for (;;) {
    Process_StelComm();
    if (CommandReceived_StelCommIO) {
      received = true;
      break;
    }
    const double now = GetTime_RealTime();
    if (now > deadline) break;
    // Sleep until the link looks at its files again, never past the deadline.
    double next = NextDeadline_StelComm();
    if (next > deadline) next = deadline;
    if (next > now) SleepFor_SysClock(next - now < 0.05 ? next - now : 0.05);
  }
  if (!received) WriteAlertLine_TermIO(" ## Communication error: timeout ## ");
  Clear_Strings(CommandWaiting_StelCommIO);
  CommandReceived_StelCommIO = false;
  return received;
}
