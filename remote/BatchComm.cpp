#include "remote/BatchComm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "amplifier/Amplifier.h"
#include "configdialogs/SetupDialog.h"
#include "protocols/ProtRunProcs.h"
#include "platform/sys/SysClock.h"
#include "platform/sys/SysFiles.h"
#include "platform/sys/SysText.h"
#include "remote/BatchCommInternal.h"
#include "remote/MacrosTools.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "storage/Hooks.h"
#include "storage/IOBase.h"
#include "storage/TellTaleFile.h"

// The transport of the batch link. The two files stay open while the link
// runs and every access is a positioned read or write of one region; the
// sign character of the signature line is the only synchronisation between
// the two programs.

char InFile_BatchComm[256];
char OutFile_BatchComm[256];
bool WriteToTermIO_BatchComm = true;

namespace batchcomm {
Link L;
}  // namespace batchcomm

using batchcomm::L;

namespace {

constexpr int32_t MaxLineChars = LineChars_BatchComm - 1;
constexpr int32_t FillChunk = 10240;
// Longest run of one block within a main-loop pass; the rest of a long block
// is read in the passes that follow, so the program stays responsive.
constexpr double PassBudget = 0.02;
// When the current pass began: reading a block of 1 MiB counts against the
// pass's budget as much as running its lines does.
double PassStart = 0.0;

// One batch file: the descriptor and the identity it had when opened, so
// that a file replaced under the same name is noticed and opened anew.
struct BatchFile {
  int fd = -1;
  dev_t dev = 0;
  ino_t ino = 0;
  bool writable = false;
};

BatchFile InHandle;
BatchFile OutHandle;
std::FILE* DebugHandle = nullptr;
int32_t DebugWriteIndex = 0;
std::string IOMessage;
// The last file OpenFile refused did not exist.
bool FileMissing = false;
// The start is tried again once a second: a refusal already in the
// notebook is not written again each time.
bool Retrying = false;
std::string LastOpenError;

// The link's hold on its folder: one program serves one role of one
// connection there. A second program on the same folder (two started on one
// user's folder with the link on in the configuration) would otherwise run the
// controller's blocks as well, answer into the same file and delete both
// files at its quit. The hold is a lock on one byte of a file of the link's
// own, beside the batch files: byte 0 the sender, byte 1 + n the receiver of
// connection n. The system drops it when the program ends, however it ends;
// the file stays.
constexpr char LockFileName[] = "K5Batch.Lock";
constexpr int32_t SenderSlot = 0;
struct LinkHold {
  int fd = -1;
  std::string path;  // the lock file's name as the program spells it
  int32_t slot = -1;
};
LinkHold Hold;
// The last start found the link held by another program.
bool HeldElsewhere = false;
// The folder's file system keeps no locks: said once for each folder.
std::string SaidUnlocked;

// A block whose lines are being executed across main-loop passes.
struct RunningBlock {
  bool active = false;
  int32_t connection = 0;
  std::vector<std::string> lines;
  size_t next = 0;
  std::string answer;  // reply lines with their line ends
  int32_t answerLines = 0;
  bool stopLink = false;
  bool shutdown = false;
  bool waitForMacro = false;
  int32_t nextConnection = -1;  // a sender's connection to go on with afterwards
};
RunningBlock Running;

double Now() { return GetTime_RealTime(); }

// The program's clock: a pass's budget is the program's time, which tests
// run virtually.
double Seconds() { return Now_SysClock(); }

std::string LineEnd() {
  switch (LineEndMode_IOBase) {
    case 1: return "\r\n";
    case 2: return "\n";
    default: return "\r";
  }
}

int64_t RegionStart(int32_t connection) { return int64_t(connection) * RegionSize_BatchComm; }

int32_t Connections() { return L.ConnectionsM1 + 1; }

std::string Signature(int32_t number) {
  char text[16];
  std::snprintf(text, sizeof text, "-%08d", number < 0 ? -number : number);
  return text;
}

void Log(const std::string& prefix, const std::string& line, int32_t connection) {
  if (DebugHandle == nullptr) return;
  std::string suffix = L.MultiConnections ? "-" + std::to_string(connection) : "";
  if (std::fprintf(DebugHandle, "%s%s: %s\n", prefix.c_str(), suffix.c_str(), line.c_str()) < 0) {
    std::fclose(DebugHandle);
    DebugHandle = nullptr;
  }
}

void LogRead(const std::string& line, int32_t connection) {
  char number[16];
  std::snprintf(number, sizeof number, "%6d", DebugWriteIndex);
  DebugWriteIndex = DebugWriteIndex >= 999999 ? 0 : DebugWriteIndex + 1;
  Log(number, line, connection);
}

// --- the files ------------------------------------------------------------

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// Only a folder of the user's own that nobody else can enter, and in it only
// regular files of the user's own: the link executes what it reads, so
// another account must not be able to write it, and a link placed in the
// folder must not redirect the writes. The files' own mode bits are not
// asked about: the closed folder already keeps every other account away from
// them, and a controller's script makes its file with the ordinary mode (0644).
bool FolderIsPrivate(const std::string& folder) {
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0) {
    IOMessage = std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    IOMessage = "the batch folder is no folder";
    return false;
  }
  if (st.st_uid != getuid() || (st.st_mode & 077) != 0) {
    IOMessage = "the batch folder must be the user's own,\nwith access for the user alone (0700)";
    return false;
  }
  return true;
}

void CloseFile(BatchFile& f) {
  if (f.fd >= 0) close(f.fd);
  f = BatchFile{};
}

bool OpenFile(const char* name, bool write, bool create, bool empty, BatchFile& f) {
  CloseFile(f);
  FileMissing = false;
  // The names are the program's (Mac OS Roman); the system takes UTF-8.
  const std::string path = OSPath_SysFiles(name);
  if (!FolderIsPrivate(FolderOf(path))) return false;
  int flags = (write ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  if (create) flags |= O_CREAT;
  const int fd = open(path.c_str(), flags, 0600);
  if (fd < 0) {
    FileMissing = errno == ENOENT;
    IOMessage = errno == ELOOP ? "the batch file is a link" : std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
    IOMessage = "the batch file must be a regular file of the user's own";
    close(fd);
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (empty && ftruncate(fd, 0) != 0) {
    IOMessage = std::strerror(errno);
    close(fd);
    return false;
  }
  f.fd = fd;
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  f.writable = write;
  return true;
}

void ReleaseHold() {
  if (Hold.fd >= 0) close(Hold.fd);
  Hold = LinkHold{};
}

std::string LockPathBeside(const char* batchFile) {
  const std::string name = batchFile;
  const size_t slash = name.rfind('/');
  return (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + LockFileName;
}

enum class Held { Ours, Elsewhere, Refused };

// Takes (or keeps) the hold of the slot in the lock file beside the batch
// file. The lock file is made as the batch files are: in a folder of the
// user's alone, a regular file of the user's own, never through a link.
Held TakeHold(const char* batchFile, int32_t slot) {
  const std::string path = LockPathBeside(batchFile);
  if (Hold.fd >= 0 && Hold.path == path && Hold.slot == slot) return Held::Ours;
  ReleaseHold();
  BatchFile file;
  if (!OpenFile(path.c_str(), true, true, false, file)) return Held::Refused;
  struct flock one {};
  one.l_type = F_WRLCK;
  one.l_whence = SEEK_SET;
  one.l_start = slot;
  one.l_len = 1;
  // A lock of this open alone (not of the process): every other open of the
  // file, in another program or in this one, is refused while it is held.
  while (fcntl(file.fd, F_OFD_SETLK, &one) != 0) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) {
      CloseFile(file);
      return Held::Elsewhere;
    }
    // A file system without locks (NFS without its lock service, sshfs)
    // holds nothing: the link runs, and the notebook says it is not held.
    if (SaidUnlocked != path) {
      SaidUnlocked = path;
      batchcomm::WriteMessage(std::string("The batch folder keeps no locks (") + std::strerror(errno) +
                              "): a second program there would share the link.");
    }
    break;
  }
  Hold.fd = file.fd;
  Hold.path = path;
  Hold.slot = slot;
  return Held::Ours;
}

// The file under the name is no longer the one we hold (replaced or gone).
bool Replaced(const char* name, const BatchFile& f) {
  struct stat st {};
  if (lstat(OSPath_SysFiles(name).c_str(), &st) != 0) return true;
  return st.st_dev != f.dev || st.st_ino != f.ino;
}

bool ReadAt(const BatchFile& f, int64_t at, std::string& bytes, size_t count) {
  // A region is a megabyte; a block is mostly a few lines: what lies beyond
  // the file's end is not made room for.
  struct stat st {};
  if (fstat(f.fd, &st) == 0) count = size_t(std::clamp<int64_t>(int64_t(st.st_size) - at, 0, int64_t(count)));
  bytes.resize(count);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = pread(f.fd, bytes.data() + done, count - done, off_t(at + int64_t(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      IOMessage = std::strerror(errno);
      bytes.resize(done);
      return false;
    }
    if (n == 0) break;
    done += size_t(n);
  }
  bytes.resize(done);
  return true;
}

bool WriteAt(const BatchFile& f, int64_t at, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = pwrite(f.fd, bytes.data() + done, bytes.size() - done, off_t(at + int64_t(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      IOMessage = std::strerror(errno);
      return false;
    }
    done += size_t(n);
  }
  return true;
}

int64_t FileLength(const BatchFile& f) {
  struct stat st {};
  return fstat(f.fd, &st) == 0 ? int64_t(st.st_size) : -1;
}

// Makes the file n MiB long with NUL bytes where it is shorter.
bool Extend(const BatchFile& f, bool fromStart) {
  const int64_t want = int64_t(Connections()) * RegionSize_BatchComm;
  int64_t at = fromStart ? 0 : FileLength(f);
  if (at < 0) return false;
  const std::string zeros(FillChunk, '\0');
  while (at < want) {
    const int64_t n = want - at < FillChunk ? want - at : FillChunk;
    if (!WriteAt(f, at, zeros.substr(0, size_t(n)))) return false;
    at += n;
  }
  return true;
}

// The file's name on a line of its own and the reason indented below it,
// each part of the reason on its own line: the notebook shows a line only
// as far as its window is wide, and a refusal must be read whole.
void OpenError(const char* name) {
  const std::string text = std::string("Error opening \"") + name + "\":\n" + IOMessage;
  if (Retrying && text == LastOpenError) return;
  LastOpenError = text;
  size_t start = 0;
  for (bool first = true;; first = false) {
    const size_t end = text.find('\n', start);
    batchcomm::WriteMessage((first ? "" : "  ") + text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

void FileError(const char* action, const char* name) {
  Error_BatchComm = ErrorIO_BatchComm;
  batchcomm::WriteMessage(std::string(action) + " \"" + name + "\": " + IOMessage);
}

// --- signature lines and blocks ----------------------------------------------

// The first line of the region: at most a few characters matter.
bool ReadSignatureLine(int32_t connection, std::string& line) {
  std::string bytes;
  if (InHandle.fd < 0 || !ReadAt(InHandle, RegionStart(connection), bytes, 64)) return false;
  if (bytes.empty()) return false;
  size_t end = 0;
  while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n' && bytes[end] != '\0') ++end;
  line = bytes.substr(0, end);
  return true;
}

enum class Header { Bad, Empty, Writing, Number };

// A signature line: "-" (being written), "+" alone, empty, or a whole number
// of at most 8 digits followed by nothing, a blank or the line end.
Header ParseSignature(const std::string& line, int32_t& number, size_t& after) {
  number = 0;
  if (line.empty()) return Header::Empty;
  if (line[0] == '-' || line == "+") return Header::Writing;
  size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  if (i < line.size() && line[i] == '+') ++i;
  const size_t first = i;
  int64_t v = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
    v = v * 10 + (line[i] - '0');
    ++i;
    // Nine digits and more are no block number: the counters wrap before that.
    if (i - first > 8) return Header::Bad;
  }
  if (i == first) return Header::Bad;
  if (i < line.size() && line[i] != ' ') return Header::Bad;
  number = int32_t(v);
  after = i;
  return Header::Number;
}

void ReportBadHeader(const std::string& line) {
  Error_BatchComm = ErrorSyntax_BatchComm;
  Hook_Beep_Alert();
  batchcomm::WriteMessage("  ## syntax error in command header! ##  ");
  if (line.empty())
    batchcomm::WriteMessage("  ## file is empty!                  ##  ");
  else
    batchcomm::WriteMessage("  ## -> \"" + line.substr(0, 200) + "\"  ");
}

int32_t Bounded(int32_t number) { return number < 0 || number > MaxBlockNumber_BatchComm ? 0 : number; }

// The "-" signature line at the region start, flushed before anything else.
bool WriteNegativeSignature(int32_t connection, int32_t number) {
  if (!WriteAt(OutHandle, RegionStart(connection), Signature(number) + LineEnd())) {
    FileError("Error writing signature", OutFile_BatchComm);
    return false;
  }
  return true;
}

void ShowOutfile() {
  std::string bytes;
  if (!ReadAt(OutHandle, 0, bytes, 79)) return;
  for (char& c : bytes) {
    if (c == '\r' || c == '\n') c = '_';
    else if (c == '\0') c = char(165);
  }
  batchcomm::WriteMessage("WritePositiveSign : " + std::to_string(bytes.size()) + " => \"" + bytes + "\"");
}

// Writes the block body after the signature, ends it and writes the "+".
bool WriteBlock(int32_t connection, int32_t number, const std::string& body) {
  const int64_t start = RegionStart(connection);
  const std::string sig = Signature(number) + LineEnd();
  if (!WriteAt(OutHandle, start, sig + body)) {
    FileError("Error writing to out-file", OutFile_BatchComm);
    return false;
  }
  const int64_t end = start + int64_t(sig.size() + body.size());
  bool ok = L.MultiConnections ? WriteAt(OutHandle, end, std::string(4, '\0'))
                               : ftruncate(OutHandle.fd, off_t(end)) == 0;
  if (!ok && IOMessage.empty()) IOMessage = std::strerror(errno);
  ok = ok && WriteAt(OutHandle, start, sig);
  if (!ok) {
    FileError("Error terminating out-file", OutFile_BatchComm);
    return false;
  }
  if (!WriteAt(OutHandle, start, "+")) {
    FileError("Error writing positive signature", OutFile_BatchComm);
    return false;
  }
  if (L.DebugOutFile) ShowOutfile();
  L.Connections[connection].LastOutSignature = number;
  L.LastWriteTime = Now();
  return true;
}

// Room left for lines in a block of one region.
int64_t BlockRoom() { return RegionSize_BatchComm - 16 - 4; }

void OverflowMessage() { batchcomm::WriteMessage(" ## Batch Communication: Output buffer overflow ## "); }

// The peer is another program: the lines of a block go out as UTF-8, though
// the notebook and the log show them as the program holds them.
std::string Utf8(const std::string& line) { return Utf8FromRoman_SysText(line.c_str(), int32_t(line.size())); }

// A block of one line outside an answer.
void DoWriteToOutFile(int32_t connection, const std::string& text) {
  batchcomm::Connection& c = L.Connections[connection];
  c.WriteSignature = Bounded(c.WriteSignature);
  if (!WriteNegativeSignature(connection, c.WriteSignature)) return;
  Log("   out", text, connection);
  if (WriteBlock(connection, c.WriteSignature, Utf8(text) + LineEnd()))
    batchcomm::WriteAction("message ", c.WriteSignature, text);
}

// Every queued line of the connection (and a polling sender's heartbeat),
// then the end of the block.
bool ProcessWriting(int32_t connection, int32_t number, std::string& body) {
  batchcomm::Connection& c = L.Connections[connection];
  const std::string end = LineEnd();
  size_t taken = 0;
  for (; taken < c.Pending.size(); ++taken) {
    const std::string& line = c.Pending[taken];
    if (line.empty()) continue;
    // Lines that do not fit this block wait for the next one.
    const std::string bytes = Utf8(line);
    if (int64_t(body.size() + bytes.size() + end.size()) > BlockRoom() - 16) break;
    body += bytes + end;
    Log("   out", line, connection);
    batchcomm::WriteAction(L.DebugLogToTermIO ? "appended" : "message ", number, line);
  }
  for (size_t i = 0; i < taken; ++i) c.PendingBytes -= int64_t(c.Pending[i].size());
  c.Pending.erase(c.Pending.begin(), c.Pending.begin() + int64_t(taken));
  if (L.IsSender && L.Polling) body += "Heartbeat" + end;
  const bool ok = WriteBlock(connection, number, body);
  c.ReadSignature = number;
  c.WriteSignature = number;
  return ok;
}

void SetToClose() {
  L.Executing = false;
  Error_BatchComm = 0;
  L.NextReadTime = 0.0;
  L.LastWriteTime = 0.0;
  L.TimeoutCount = 0;
  for (batchcomm::Connection& c : L.Connections) {
    c.ReadSignature = 0;
    c.WriteSignature = 0;
    c.LastOutSignature = 0;
    c.LastInSignature = -1;
    c.Pending.clear();
    c.PendingBytes = 0;
  }
  Running = RunningBlock{};
}

void DoClose() {
  CloseFile(InHandle);
  CloseFile(OutHandle);
  batchcomm::CloseDebugLog();
  SetToClose();
}

// --- looking for a block --------------------------------------------------------

struct NewBlock {
  bool goOn = false;
  bool readLines = true;
};

NewBlock GetSignature(int32_t connection) {
  NewBlock result;
  Error_BatchComm = 0;
  batchcomm::Connection& c = L.Connections[connection];
  std::string line;
  if (!ReadSignatureLine(connection, line)) {
    Error_BatchComm = ErrorIO_BatchComm;
    return result;
  }
  int32_t number = 0;
  size_t after = 0;
  switch (ParseSignature(line, number, after)) {
    case Header::Empty:
      c.ReadSignature = 0;
      return result;
    case Header::Writing:
      return result;
    case Header::Bad:
      ReportBadHeader(line);
      return result;
    case Header::Number:
      break;
  }
  if (L.IsSender && L.Polling) {
    if (number == c.LastOutSignature) {
      L.TimeoutCount = 0;
      L.ActiveSleepTime = L.MinSleepTime;
    } else {
      L.MissmatchOccurred = true;
      if (L.DebugLogToTermIO) batchcomm::WriteAction("reading ", number, "NewSignature <> LastOutSignature");
      if (L.LastWriteTime + 2.0 > Now()) return result;
      ++L.TimeoutCount;
      if (L.TimeoutCount == 3) {
        L.ActiveSleepTime = 5 * L.MinSleepTime;
        L.NextReadTime += 4 * L.ActiveSleepTime;
      }
      if (L.TimeoutCount > 6) {
        L.TimeoutOccurred = true;
        batchcomm::WriteMessage("Slave application not answering.");
      }
    }
    result.readLines = number != c.LastInSignature;
    int32_t next = number + 2;
    if (next == c.LastOutSignature) next += 2;
    c.ReadSignature = Bounded(next);
    c.LastInSignature = number;
    result.goOn = true;
    return result;
  }
  if (number == c.LastInSignature) return result;
  c.ReadSignature = number;
  c.LastInSignature = number;
  result.goOn = true;
  return result;
}

// A peer that writes UTF-8, as the link's own blocks go out, has its lines
// taken into the program's characters; a block that is not UTF-8 through and
// through is taken as its bytes stand (Mac OS Roman, as older peers write).
void LinesFromUtf8(std::vector<std::string>& lines) {
  for (const std::string& l : lines)
    if (!IsUtf8_SysText(l.data(), int32_t(l.size()))) return;
  std::vector<char> roman;
  for (std::string& l : lines) {
    roman.assign(l.size() + 1, '\0');
    RomanFromUtf8_SysText(l.data(), int32_t(l.size()), roman.data(), int32_t(l.size()));
    l.assign(roman.data(), strnlen(roman.data(), l.size()));
  }
}

// Reads the lines of the block that begins at the connection's region. FALSE
// when the block is not whole and consistent (rewritten meanwhile): it is
// then looked at again at the next poll. A block over 1 MiB or a line over
// 10,239 characters gives one error line and no line to execute.
bool ReadBlockLines(int32_t connection, const std::string& signature, std::vector<std::string>& lines,
                    std::string& error) {
  lines.clear();
  error.clear();
  std::string bytes;
  // One connection: the block ends with the file, so one byte more than 1 MiB
  // tells a block that is too long. Several: the region is all there is.
  const size_t limit = size_t(RegionSize_BatchComm) + (L.MultiConnections ? 0 : 1);
  if (!ReadAt(InHandle, RegionStart(connection), bytes, limit)) {
    Error_BatchComm = ErrorIO_BatchComm;
    return true;
  }
  size_t i = 0;
  auto lineEnd = [&](size_t from) {
    size_t e = from;
    while (e < bytes.size() && bytes[e] != '\r' && bytes[e] != '\n' && bytes[e] != '\0') ++e;
    return e;
  };
  auto skipEnd = [&](size_t e) {
    if (e < bytes.size() && bytes[e] == '\r' && e + 1 < bytes.size() && bytes[e + 1] == '\n') return e + 2;
    return e + 1;
  };
  size_t e = lineEnd(0);
  if (bytes.substr(0, e) != signature) return false;
  i = skipEnd(e);
  bool complete = false;
  while (i < bytes.size()) {
    e = lineEnd(i);
    if (e == i) {
      complete = true;
      break;
    }
    if (e - i > size_t(MaxLineChars)) {
      error = "line longer than 10239 characters";
      lines.clear();
      break;
    }
    if (e >= bytes.size() && bytes.size() >= limit) break;  // runs past 1 MiB
    lines.emplace_back(bytes, i, e - i);
    i = skipEnd(e);
  }
  if (i >= bytes.size()) complete = !L.MultiConnections && bytes.size() < limit;
  if (error.empty() && !complete) {
    error = "block larger than 1 MiB";
    lines.clear();
  }
  // The writer may have begun a new block while we read: only a signature
  // that is still the same vouches for the lines.
  std::string again;
  if (!ReadSignatureLine(connection, again) || again != signature) return false;
  LinesFromUtf8(lines);
  // Logged as they were read: the signature line first.
  LogRead(signature, connection);
  for (const std::string& l : lines) LogRead(l, connection);
  return true;
}

// Appends one reply line to the answer being built; a block never grows
// past its region.
void AddAnswer(const std::string& line, int32_t number) {
  const std::string end = LineEnd();
  const std::string bytes = Utf8(line);
  if (int64_t(Running.answer.size() + bytes.size() + end.size()) > BlockRoom() / 2) {
    OverflowMessage();
    return;
  }
  Running.answer += bytes + end;
  ++Running.answerLines;
  Log("   out", line, Running.connection);
  batchcomm::WriteAction("answer  ", number, line);
}

const char* ErrorWord(uint8_t error) {
  switch (error) {
    case ErrorSyntax_BatchComm: return "error_syntax";
    case ErrorRange_BatchComm: return "error_range";
    case ErrorNotFound_BatchComm: return "error_not_found";
    case ErrorIO_BatchComm: return "error_ioerror";
    default: return "error_unknown";
  }
}

// Runs lines of the running block until it ends or the pass's time is up.
// TRUE when the block is complete.
bool ProcessReading(CommandProc_BatchComm command) {
  const double stop = PassStart + PassBudget;
  const int32_t connection = Running.connection;
  // Each pass runs one line at least: a pass whose reading alone took its
  // time (a loaded machine) still moves the block on.
  bool ranOne = false;
  for (;;) {
    // "Set WAIT": the next line, or the end of the answer, waits for the macro.
    if (Running.waitForMacro) {
      if (PlaybackActive_MacrosTools) return false;
      Running.waitForMacro = false;
    }
    if (Running.next >= Running.lines.size()) break;
    if (ranOne && Seconds() > stop) return false;
    ranOne = true;
    const std::string& line = Running.lines[Running.next++];
    const int32_t number = L.Connections[connection].ReadSignature;
    if (!GetCommand_BatchComm(ConstStringRef(line.c_str(), int32_t(line.size())))) {
      Running.next = Running.lines.size();
      break;
    }
    batchcomm::WriteAction("received", number, line);
    L.Executing = true;
    L.AddressIndex = L.IsSender ? connection : L.AddressIndex;
    // What a command says went wrong follows its answer line: the notebook
    // then ends with why the controller was refused, not with the refusal.
    HoldAlerts_TermIO(true);
    const batchcomm::LineResult r = batchcomm::ProcessNextCommand(command);
    L.Executing = false;
    if (Error_BatchComm != 0) {
      std::string reply = OutputString_BatchComm;
      std::string word = ErrorWord(Error_BatchComm);
      reply = reply.empty() ? word : word + ": " + reply;
      reply += ": \"" + std::string(Command_BatchComm, size_t(CommandLength_BatchComm)) + "\"";
      Assign_Strings(OutputString_BatchComm, ConstStringRef(reply.c_str(), int32_t(reply.size())));
    }
    if (OutputString_BatchComm[0] != '\0') AddAnswer(OutputString_BatchComm, number);
    HoldAlerts_TermIO(false);
    Running.stopLink = Running.stopLink || r.StopLink;
    Running.shutdown = Running.shutdown || r.Shutdown;
    if (r.StopReading) {
      Running.next = Running.lines.size();
      break;
    }
    Running.waitForMacro = r.WaitForMacro;
  }
  return true;
}

// Completes the running block and carries out a stop or shutdown a command
// asked for. TRUE when the block was written.
bool FinishBlock(Proc_BatchComm shutdown, Proc_BatchComm end) {
  const int32_t connection = Running.connection;
  std::string body = Running.answer;
  const bool ok = ProcessWriting(connection, L.Connections[connection].ReadSignature, body);
  const bool stopLink = Running.stopLink;
  const bool doShutdown = Running.shutdown;
  Running.active = false;
  Running.lines.clear();
  Running.answer.clear();
  // A link stopped by its controller is free for another program.
  if (stopLink || doShutdown) ReleaseHold();
  if (stopLink) {
    DoClose();
    batchcomm::WriteMessage("Batch processing stopped.");
    if (end != nullptr) end();
    L.Status = 3;
  }
  if (doShutdown) {
    DoClose();
    batchcomm::WriteMessage("Batch processing stopped: shutdown...");
    if (shutdown != nullptr) shutdown();
    L.Status = 3;
  }
  return ok;
}

// Algorithm of one connection: a new block is looked for, its answer block
// started and its lines run (possibly over several passes).
bool ProcessOneConnection(int32_t connection, CommandProc_BatchComm command, Proc_BatchComm shutdown,
                          Proc_BatchComm end) {
  std::string signature;
  const NewBlock found = GetSignature(connection);
  if (!found.goOn) return false;
  ReadSignatureLine(connection, signature);
  batchcomm::Connection& c = L.Connections[connection];
  std::vector<std::string> lines;
  std::string error;
  if (found.readLines) {
    if (!ReadBlockLines(connection, signature, lines, error)) {
      // Half rewritten: forget that we saw it, so the next poll reads it again.
      c.LastInSignature = -1;
      return false;
    }
  } else {
    LogRead(signature, connection);
  }
  if (!WriteNegativeSignature(connection, c.ReadSignature)) return false;
  L.Status = 2;
  Running = RunningBlock{};
  Running.active = true;
  Running.connection = connection;
  Running.lines = std::move(lines);
  if (!error.empty()) {
    Running.lines.clear();
    AddAnswer("error_syntax: \"" + error + "\"", c.ReadSignature);
  }
  if (!ProcessReading(command)) return false;
  return FinishBlock(shutdown, end);
}

}  // namespace

// --- logs ------------------------------------------------------------------------

namespace batchcomm {

void WriteMessage(const std::string& text) {
  if (!WriteToTermIO_BatchComm) return;
  WriteLine_TermIO(ConstStringRef(text.c_str(), int32_t(text.size())));
}

void WriteAction(const char* action, int32_t block, const std::string& text) {
  if (!WriteToTermIO_BatchComm) return;
  if (!L.WriteHeartbeat) {
    std::string upper = text;
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    if (upper.find("HEARTBEAT") != std::string::npos) return;
  }
  std::string line = std::string(action) + " [" + std::to_string(block);
  if (L.IsSender && L.Polling && L.DebugLogToTermIO) {
    line += "," + std::to_string(L.TimeoutCount);
    if (L.MissmatchOccurred) line += ",missed";
    if (L.TimeoutOccurred) line += ",timeout";
  }
  line += "] " + text.substr(0, 240);
  WriteMessage(line);
}

void OpenDebugLog() {
  CloseDebugLog();
  char time[32] = "";
  ToTime_RealTime(Now(), time, false);
  std::string stamp = time;
  for (char& ch : stamp) {
    if (ch == '.' || ch == '/' || ch == ':') ch = '-';
    if (ch == ' ') ch = '_';
  }
  std::string name = L.IsSender ? "BatchSender" : "BatchReceiver";
  if (!L.IsSender && L.MultiConnections) name += std::to_string(L.AddressIndex + 1);
  name += "Log_" + stamp + ".txt";
  char full[256];
  ExtendFileName_IOBase(ConstStringRef(name.c_str(), int32_t(name.size())), full);
  const int fd = full[0] == '\0' ? -1 : open(OSPath_SysFiles(full).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  DebugHandle = fd < 0 ? nullptr : fdopen(fd, "w");
  if (DebugHandle == nullptr) {
    if (fd >= 0) close(fd);
    Hook_IOError_Alert(ConstStringRef("BatchLog Failed"));
    return;
  }
  DebugWriteIndex = 1;
}

void CloseDebugLog() {
  if (DebugHandle != nullptr) std::fclose(DebugHandle);
  DebugHandle = nullptr;
}

}  // namespace batchcomm

// --- operations ------------------------------------------------------------------

void InitModule_BatchComm() {
  DoClose();
  ReleaseHold();
  HeldElsewhere = false;
  L = batchcomm::Link{};
  Assign_Strings(InFile_BatchComm, "K5Batch.In");
  Assign_Strings(OutFile_BatchComm, "K5Batch.Out");
  WriteToTermIO_BatchComm = true;
  Clear_Strings(InputString_BatchComm);
  Clear_Strings(OutputString_BatchComm);
  Clear_Strings(Command_BatchComm);
  CommandLength_BatchComm = 0;
  InIndex_BatchComm = 0;
  Error_BatchComm = 0;
  Hook_GetSender_BatchComm = GetSender_BatchComm;
  Hook_GetPolling_BatchComm = GetPolling_BatchComm;
  Hook_SetError_BatchComm = [](int32_t code) { Error_BatchComm = uint8_t(code); };
  Hook_SetWriteToTermIO_BatchComm = [](bool on) { WriteToTermIO_BatchComm = on; };
}

bool Startup_BatchComm(bool sender, bool polling, int32_t connections, int32_t index) {
  DoClose();
  // A refusal is said once for each time it comes: a start that is no
  // retry forgets the refusal of an earlier one.
  if (!Retrying) LastOpenError.clear();
  L.Status = 1;
  L.IsSender = sender;
  L.Polling = polling;
  L.MultiConnections = polling && connections >= 2;
  L.ConnectionsM1 = connections - 1;
  L.UseReply = !Exists_TellTaleFile("BatchUseReply.Off");
  if (L.MultiConnections && L.ConnectionsM1 >= 0 && L.ConnectionsM1 <= 3 && index >= 0 && index <= 3) {
    L.AddressIndex = sender ? 0 : index;
  } else {
    L.MultiConnections = false;
    L.ConnectionsM1 = 0;
    L.AddressIndex = 0;
  }
  L.ActiveSleepTime = L.MinSleepTime;
  L.TimeoutOccurred = false;
  L.MissmatchOccurred = false;
  const bool multiReceiver = !sender && L.MultiConnections;
  // The link is held before its files are touched, also while a receiver
  // waits for its in-file: two programs that wait do not both start when it
  // comes. Held by another program, the link stays off in this one (no
  // retry): its files are the other's to write, answer and delete.
  HeldElsewhere = false;
  // A folder the link refuses is said as the in-file's refusal.
  if (!FolderIsPrivate(FolderOf(OSPath_SysFiles(InFile_BatchComm)))) {
    Error_BatchComm = ErrorIO_BatchComm;
    L.WaitingForInFile = false;
    OpenError(InFile_BatchComm);
    return false;
  }
  switch (TakeHold(InFile_BatchComm, sender ? SenderSlot : 1 + L.AddressIndex)) {
    case Held::Ours:
      break;
    case Held::Elsewhere:
      HeldElsewhere = true;
      L.Status = 3;
      return false;
    case Held::Refused: {
      Error_BatchComm = ErrorIO_BatchComm;
      OpenError(LockPathBeside(InFile_BatchComm).c_str());
      return false;
    }
  }
  // The in-file: the sender creates (or empties) it; a receiver needs it.
  // Until the controller has made it the receiver is idle, which is no error:
  // the link looks for it once a second and says when it is found.
  if (!OpenFile(InFile_BatchComm, sender, sender, sender, InHandle)) {
    Error_BatchComm = ErrorIO_BatchComm;
    L.WaitingForInFile = !sender && FileMissing;
    if (L.WaitingForInFile)
      LastOpenError.clear();  // what comes next in the file's place is new
    else
      OpenError(InFile_BatchComm);
    return false;
  }
  L.WaitingForInFile = false;
  if (!sender) {
    std::string line;
    if (ReadSignatureLine(L.AddressIndex, line) && !line.empty()) {
      int32_t number = 0;
      size_t after = 0;
      const Header h = ParseSignature(line, number, after);
      std::string rest = h == Header::Number ? line.substr(after) : std::string();
      for (char& ch : rest) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      if (h == Header::Bad) ReportBadHeader(line);
      if (h == Header::Bad || rest.find("SHUTDOWN") != std::string::npos ||
          rest.find("TERMINATE") != std::string::npos) {
        SetHighlight_TermIO(true);
        batchcomm::WriteMessage(std::string("Syntax error in \"") + InFile_BatchComm + "\" header!");
        SetHighlight_TermIO(false);
        DoClose();
        return false;
      }
      // A block already there when we start is never run.
      if (h == Header::Number || h == Header::Writing) {
        batchcomm::Connection& c = L.Connections[L.AddressIndex];
        c.ReadSignature = number;
        c.LastInSignature = number;
        if (h == Header::Writing) {
          // "-" and a number: the block is on its way; it is new when complete.
          c.LastInSignature = -1;
          c.ReadSignature = 0;
        }
      }
    }
  }
  if (!OpenFile(OutFile_BatchComm, true, !multiReceiver, !multiReceiver, OutHandle)) {
    Error_BatchComm = ErrorIO_BatchComm;
    OpenError(OutFile_BatchComm);
    DoClose();
    return false;
  }
  if (L.MultiConnections) {
    const bool ok = sender ? Extend(InHandle, true) && Extend(OutHandle, true)
                           : Extend(OutHandle, false);
    if (!ok) {
      batchcomm::WriteMessage(std::string("Error extending \"") + OutFile_BatchComm + "\": " + IOMessage);
      DoClose();
      return false;
    }
  }
  L.DebugOutFile = Exists_TellTaleFile("BatchLogOutFile.On");
  if (Exists_TellTaleFile("BatchCommDebug.On")) {
    batchcomm::OpenDebugLog();
    LogRead(InFile_BatchComm, L.AddressIndex);
    Log("   out", OutFile_BatchComm, L.AddressIndex);
  }
  if (sender && L.MultiConnections) {
    for (int32_t k = 0; k < Connections(); ++k) DoWriteToOutFile(k, "Started");
  } else {
    DoWriteToOutFile(L.AddressIndex, "Started");
  }
  LastOpenError.clear();
  return true;
}

bool Process_BatchComm(CommandProc_BatchComm command, Proc_BatchComm shutdown, Proc_BatchComm end) {
  if (L.Executing) return false;
  PassStart = Seconds();
  // A block read over several passes goes on at once.
  if (Running.active) {
    if (!ProcessReading(command)) return false;
    const int32_t resume = Running.nextConnection;
    const bool ok = FinishBlock(shutdown, end);
    if (resume < 0 || InHandle.fd < 0) return ok;
    bool result = ok;
    for (int32_t k = resume; k < Connections() && InHandle.fd >= 0 && !Running.active; ++k) {
      L.AddressIndex = k;
      result = ProcessOneConnection(k, command, shutdown, end);
      if (Running.active && k + 1 < Connections()) Running.nextConnection = k + 1;
    }
    return result;
  }
  const double now = Now();
  if (now < L.NextReadTime) return false;
  if (InHandle.fd >= 0) {
    L.NextReadTime = now + L.ActiveSleepTime;
    // A controller that replaced the in-file (a new file under the old name)
    // is read from the new file.
    if (Replaced(InFile_BatchComm, InHandle)) {
      BatchFile fresh;
      if (OpenFile(InFile_BatchComm, InHandle.writable, false, false, fresh)) {
        CloseFile(InHandle);
        InHandle = fresh;
        for (batchcomm::Connection& c : L.Connections) c.LastInSignature = -1;
        LastOpenError.clear();
      } else if (FileMissing) {
        LastOpenError.clear();
      } else {
        // What took the file's place (a link, a folder, another account's
        // file) is refused and its blocks are not run: said once while it
        // stays, not at every poll, and again when another one comes.
        Retrying = true;
        OpenError(InFile_BatchComm);
        Retrying = false;
      }
    }
    if (L.IsSender && L.MultiConnections) {
      bool result = false;
      for (int32_t k = 0; k < Connections() && InHandle.fd >= 0; ++k) {
        L.AddressIndex = k;
        result = ProcessOneConnection(k, command, shutdown, end);
        if (Running.active) {
          if (k + 1 < Connections()) Running.nextConnection = k + 1;
          break;
        }
      }
      return result;
    }
    return ProcessOneConnection(L.AddressIndex, command, shutdown, end);
  }
  if (L.Status != 3 && L.Status != 0) {
    Retrying = true;
    const bool started = Startup_BatchComm(L.IsSender, L.Polling, Connections(), L.AddressIndex);
    Retrying = false;
    if (started) {
      batchcomm::WriteMessage(std::string("File \"") + InFile_BatchComm + "\" found, ");
      batchcomm::WriteMessage("batch processing started.");
      return true;
    }
  }
  L.NextReadTime = Now() + 1.0;
  return false;
}

void Shutdown_BatchComm() {
  if (OutHandle.fd >= 0) {
    if (L.IsSender && L.MultiConnections) {
      for (int32_t k = 0; k < Connections(); ++k) WriteToOutFile_BatchComm("Terminated", true, k);
    } else {
      WriteToOutFile_BatchComm("Terminated", true, L.AddressIndex);
    }
    if (L.Polling && !Running.active) {
      const int32_t first = L.IsSender && L.MultiConnections ? 0 : L.AddressIndex;
      const int32_t last = L.IsSender && L.MultiConnections ? Connections() - 1 : L.AddressIndex;
      for (int32_t k = first; k <= last && InHandle.fd >= 0; ++k) {
        const int32_t number = Bounded(L.Connections[k].ReadSignature + 2);
        if (!WriteNegativeSignature(k, number)) continue;
        std::string body;
        ProcessWriting(k, number, body);
      }
    }
  }
  const bool keepFiles = L.IsSender && L.Polling;
  const bool wasOpen = OutHandle.fd >= 0 || InHandle.fd >= 0;
  DoClose();
  if (!keepFiles && wasOpen) DeleteFiles_BatchComm();
  // Only now, with the files gone, may another program take the link.
  ReleaseHold();
  L.Status = 3;
}

void WriteToOutFile_BatchComm(ConstStringRef text, bool replace, int32_t connection) {
  if (OutHandle.fd < 0) return;
  std::string line(text.Chars, size_t(Length_Strings(text)));
  if (line.empty()) return;
  if (line.size() > size_t(MaxLineChars)) line.resize(size_t(MaxLineChars));
  if (!L.Polling) {
    batchcomm::Connection& c = L.Connections[L.AddressIndex];
    c.WriteSignature += 2;
    DoWriteToOutFile(L.AddressIndex, line);
    return;
  }
  // A line for a connection that does not exist goes nowhere.
  if (connection < 0 || connection > L.ConnectionsM1) return;
  batchcomm::Connection& c = L.Connections[connection];
  if (replace && !c.Pending.empty()) {
    const size_t blank = line.find(' ');
    std::string key = line.substr(0, blank == std::string::npos ? line.size() : blank);
    if (key.size() > 127) key.resize(127);
    for (size_t i = c.Pending.size(); i-- > 0;) {
      if (c.Pending[i].compare(0, key.size(), key) == 0) {
        c.PendingBytes -= int64_t(c.Pending[i].size());
        c.Pending.erase(c.Pending.begin() + int64_t(i));
      }
    }
  }
  // The queue holds what one block can carry; more is lost, and said so.
  if (c.PendingBytes + int64_t(line.size()) + 2 > BlockRoom() / 2) {
    OverflowMessage();
    return;
  }
  c.Pending.push_back(line);
  c.PendingBytes += int64_t(line.size());
  if (L.DebugLogToTermIO) batchcomm::WriteAction("push    ", c.WriteSignature, line);
}

void DeleteFiles_BatchComm() {
  // Only our own regular files; a link in their place stays.
  for (const char* name : {InFile_BatchComm, OutFile_BatchComm}) {
    const std::string path = OSPath_SysFiles(name);
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid()) unlink(path.c_str());
  }
}

bool BlockWaiting_BatchComm() {
  if (Running.active) return true;
  if (InHandle.fd < 0 || (L.IsSender && L.Polling)) return false;
  std::string line;
  if (!ReadSignatureLine(L.AddressIndex, line)) return false;
  int32_t number = 0;
  size_t after = 0;
  return ParseSignature(line, number, after) == Header::Number &&
         number != L.Connections[L.AddressIndex].LastInSignature;
}

bool HeldElsewhere_BatchComm() { return HeldElsewhere && L.Status == 3 && InHandle.fd < 0; }

bool WaitingForInFile_BatchComm() { return L.WaitingForInFile && InHandle.fd < 0 && L.Status == 1; }
bool GetSender_BatchComm() { return L.IsSender; }
bool GetPolling_BatchComm() { return L.Polling; }
bool GetTimeout_BatchComm() { return L.TimeoutOccurred; }
bool IsOpen_BatchComm() { return InHandle.fd >= 0 && OutHandle.fd >= 0; }

double NextDeadline_BatchComm() {
  // A block under way goes on at the next pass; one that waits for a macro
  // looks again a little later rather than spinning the loop.
  if (Running.active) return Running.waitForMacro ? Now() + 0.01 : 0.0;
  if (L.Status == 0 || L.Status == 3) return 1e300;
  return L.NextReadTime;
}
