/*
 * Reads, writes and checks the 256-byte header of the raw data file, and works out where the
 * stored samples end so that writing can append behind them or cut the file there. A header is
 * read in the writer's byte order, taken from byte 52, and turned into ours by the Process*_Bytes
 * calls at fixed offsets. The directory size and the GLP checksum are then tested. The end
 * position walks the data tree from groups down to traces and takes the furthest trace end.
 * Close_DataFile resets the shared State_StimBase.Trees fields, and StillOnDisk_DataFile latches
 * LostOnDisk_DataFile until that close.
 */
#include "datafiles/DataFile.h"
#include "datafiles/DataFileInternal.h"

#include <algorithm>
#include <cstring>

#include "appenv/Alert.h"
#include "datafiles/FileIO.h"
#include "datafiles/Pulsed.h"
#include "platform/sys/SysFiles.h"
#include "platform/sys/SysServices.h"
#include "runtime/Bytes.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "runtime/VectorInt.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

// Cleared at module start-up.
char Signature_DataFile[8] = {};
// Set by StillOnDisk_DataFile the first time the file is found gone or short; only
// InitModule_DataFile and Close_DataFile clear it.
bool LostOnDisk_DataFile = false;
// Called by Close_DataFile while the file is still open.
DataFileClosedProc_DataFile Hook_DataFileClosed_DataFile = nullptr;

namespace {

// The largest int32 position; TraceEnd clamps to it, so the int32 casts of its result cannot
// overflow.
constexpr int32_t Limit = 2147483647;

// Only four bytes are compared, so the bytes after the signature's four letters do not matter.
bool Same4(const char* a, const char* b) { return std::memcmp(a, b, 4) == 0; }

// Bytes per stored sample of a format; any other format counts as int16.
int32_t PointBytes(uint8_t format) {
  switch (format) {
    case 1:
    case 2: return 4;
    case 3: return 8;
    default: return 2;
  }
}

// The end of a trace's samples, bounded by the largest file position so that
// fields of a damaged file cannot overflow it.
int64_t TraceEnd(const TraceRecord& t) {
  // A trace counts as interleaved unless InterleaveSize is 0 or less, or the whole trace is one
  // block (points × bytes == InterleaveSize == InterleaveSkip). Example: int16, 1000 points,
  // InterleaveSize 512, InterleaveSkip 2048 gives 256 points per block, (999 / 256) = 3 skips, so
  // end = FileOffset + 3 × 2048 + 512. A block smaller than one sample (perBlock < 1) falls back
  // to the contiguous form.
  const int64_t bytes = PointBytes(t.DataFormat);
  const int64_t points = t.DataPoints;
  const int64_t perBlock = t.InterleaveSize / bytes;
  const bool interleaved = t.InterleaveSize > 0 && !(points * bytes == t.InterleaveSize && t.InterleaveSize == t.InterleaveSkip);
  int64_t end;
  if (!interleaved || perBlock < 1)
    end = int64_t(t.FileOffset) + points * bytes;
  else
    end = int64_t(t.FileOffset) + int64_t(t.InterleaveSkip) * ((points - 1) / perBlock) + t.InterleaveSize;
  // A negative end from damaged fields gives 0.
  if (end < 0) return 0;
  return end > Limit ? Limit : end;
}

// The fields of a header image in either byte order.
void ConvertHeader(DataFileHeader& h, int32_t items) {
  // The offsets follow DataFileHeader: 0 signature, 8 version, 40 time, 48 items, 52 byte order,
  // 53 writer mark, 60 checksum, and the directory from 64 in 16-byte slots. The calls act on the
  // image passed to InitProcs_Bytes, so that call must come first.
  ProcessPoly8_Bytes(0, h.Signature, 8);
  ProcessPoly8_Bytes(8, h.Version, 32);
  ProcessLReal_Bytes(40, h.Time);
  ProcessInt32_Bytes(48, h.Items);
  ProcessBool_Bytes(52, h.IsLittleEndian);
  ProcessByte_Bytes(53, h.WriterMark);
  ProcessCard32_Bytes(60, h.Checksum);
  // The caller has bounded items to 0..10, which keeps Item[i] inside the array.
  for (int32_t i = 0; i < items; ++i) {
    ProcessInt32_Bytes(uint32_t(64 + 16 * i), h.Item[i].Start);
    ProcessInt32_Bytes(uint32_t(68 + 16 * i), h.Item[i].Length);
    ProcessPoly8_Bytes(uint32_t(72 + 16 * i), h.Item[i].Extension, 8);
  }
}

// The sum is taken over the header in host order with the Checksum field set to 0, matching the
// order WriteHeader_DataFile writes in.
uint32_t HeaderSum(const DataFileHeader& h) {
  DataFileHeader copy = h;
  copy.Checksum = 0;
  return uint32_t(Checksum32_VectorInt(&copy, HeaderSize_DataFile));
}

}  // namespace

void InitModule_DataFile() {
  Clear_Strings(Signature_DataFile);
  LostOnDisk_DataFile = false;
}

uint8_t GetFileKind_DataFile(const char* signature) {
  if (Same4(signature, "DAT2")) return BundleKind_DataFile;
  if (Same4(signature, "DAT1")) return PlainKind_DataFile;
  if (Same4(signature, "DATA")) return OldKind_DataFile;
  return NoKind_DataFile;
}

int32_t StartPosition_DataFile(ByteFile& file) {
  char signature[4] = {};
  int32_t count = 4;
  // A failed seek, a failed read or a file shorter than 4 bytes gives 0, the same as an unknown
  // signature.
  if (!SetPosition_IOBytes(file, 0, 0) || !Read_IOBytes(file, count, signature) || count != 4) return 0;
  switch (GetFileKind_DataFile(signature)) {
    case BundleKind_DataFile:
    case PlainKind_DataFile: return HeaderSize_DataFile;
    case OldKind_DataFile: return 4;
    default: return 0;
  }
}

// The header is written in host byte order, and IsLittleEndian records that order. The checksum is
// computed last because it covers every other field; outside GLP mode it stays 0, which readers
// take as "unprotected".
bool WriteHeader_DataFile(DataFileHeader& header, ByteFile& file, bool init, bool keepTime) {
  if (init) {
    const double saved = header.Time;
    std::memset(&header, 0, sizeof header);
    std::memcpy(header.Signature, "DAT1", 4);
    Assign_Strings(header.Version, ConstStringRef(TextVersion_StimBase));
    header.Time = keepTime ? saved : GetTime_RealTime();
  }
  header.WriterMark = 2;
  header.IsLittleEndian = IsLittleEndian();
  header.Checksum = 0;
  if (State_StimBase.GLPMode) header.Checksum = HeaderSum(header);
  int32_t count = HeaderSize_DataFile;
  // count is in and out: after the write it holds the bytes written, so a short write fails.
  return SetPosition_IOBytes(file, 0, 0) && Write_IOBytes(file, count, &header) && count == HeaderSize_DataFile;
}

bool ReadHeader_DataFile(DataFileHeader& header, ByteFile& file, bool forWriting, bool check) {
  alignas(8) uint8_t image[HeaderSize_DataFile] = {};
  // Cleared first, so the non-header path below returns zeros apart from the signature.
  std::memset(&header, 0, sizeof header);
  if (!SetPosition_IOBytes(file, 0, 0)) {
    IOError_DataFile("Seek error (#0)", false);
    return false;
  }
  int32_t count = HeaderSize_DataFile;
  // Reaching the end of the file is not an error: a short file leaves count below 256 and is
  // treated below as having no header.
  if (!Read_IOBytes(file, count, image) && Result_IOBase != EndOfFile_IOBase) {
    IOError_DataFile("Error reading file header", false);
    return false;
  }
  int32_t zero56 = 0;
  // Zero in either byte order, so this field can be tested before the swap is known.
  std::memcpy(&zero56, image + 56, 4);
  const uint8_t kind = GetFileKind_DataFile(reinterpret_cast<const char*>(image));
  if (count != HeaderSize_DataFile || zero56 != 0 || (kind != PlainKind_DataFile && kind != BundleKind_DataFile)) {
    // Not a header: only the first four bytes (an old "DATA" signature) count.
    std::memcpy(header.Signature, image, size_t(count < 4 ? (count < 0 ? 0 : count) : 4));
    return true;
  }
  // Byte 52 is the writer's IsLittleEndian; the data is swapped when it differs from ours.
  const bool swapped = (image[52] != 0) != IsLittleEndian();
  InitProcs_Bytes(image, swapped ? 1 : 0);
  // Items is read first to bound the directory loop. Example: Items 12 converts 10 slots and then
  // raises the "more sub-files" case below.
  ProcessInt32_Bytes(48, header.Items);
  const int32_t items = header.Items < 0 ? 0 : (header.Items > BundleItems_DataFile ? BundleItems_DataFile : header.Items);
  ConvertHeader(header, items);
  // A file from a newer writer may be read with a warning, but it is refused for writing.
  if (check && header.Items > BundleItems_DataFile) {
    if (forWriting) {
      char text[120];
      Assign_Strings(text, "File has more sub-files than the present version!");
      Concat_Strings(text, " It cannot be opened for writing!");
      WriteAlertLine_TermIO(text);
      OK_Alert(text);
      return false;
    }
    WriteAlertLine_TermIO("File has more sub-files than the present version!");
  }
  // A checksum of 0 means the file carries no GLP protection.
  if (check && header.Checksum != 0) {
    if (State_StimBase.GLPMode) {
      // The sum is taken over the image in the writer's order.
      std::memset(image + 60, 0, 4);
      uint32_t sum = 0;
      for (int32_t at = 0; at < HeaderSize_DataFile; at += 4) {
        uint32_t word;
        std::memcpy(&word, image + at, 4);
        sum += swapped ? SwappedCard32_Bytes(word) : word;
      }
      // The load goes on only when the answer is 2, the "Yes" button.
      if (sum != header.Checksum &&
          Choice_Alert("CRC error in file header. Load it anyway?", "No", "Yes", "", 1) != 2)
        return false;
    } else if (forWriting) {
      Beep_Alert();
      OK_Alert("Files with GLP protection cannot be modified by programs without GLP support.");
      return false;
    }
  }
  // Older writers left "DAT2" on a bundle whose items were cut off again.
  if (header.WriterMark == 0 && kind == BundleKind_DataFile && header.Items == 7) {
    int32_t length = 0;
    if (GetLength_IOBytes(file, length) && int64_t(length) == int64_t(header.Item[0].Start) + header.Item[0].Length)
      std::memcpy(header.Signature, "DAT1", 4);
  }
  return true;
}

void ListHeader_DataFile(const DataFileHeader& header) {
  char line[120];
  char part[40];
  Assign_Strings(line, "bundle file - signature: ");
  // The header fields are not zero-terminated, so a terminator is added after the 8 and 32 bytes.
  std::memcpy(part, header.Signature, 8);
  part[8] = 0;
  Concat_Strings(line, ConstStringRef(part));
  WriteLine_TermIO(line);
  Assign_Strings(line, "            - version:   ");
  std::memcpy(part, header.Version, 32);
  part[32] = 0;
  Concat_Strings(line, ConstStringRef(part));
  WriteLine_TermIO(line);
  Assign_Strings(line, "            - created:   ");
  char date[64];
  Clear_Strings(date);
  ToDate_RealTime(header.Time, date, true, false);
  Concat_Strings(line, ConstStringRef(date));
  WriteLine_TermIO(line);
  Assign_Strings(line, "            - items:     ");
  Integer_Decode(header.Items, line, 0);
  Concat_Strings(line, ", little=");
  Concat_Strings(line, header.IsLittleEndian ? ConstStringRef(" TRUE") : ConstStringRef("FALSE"));
  WriteLine_TermIO(line);
}

ByteFile& GetCurrFileHandle_DataFile(const TraceRecord* trace) {
  TreeHandle& h = State_StimBase.Trees;
  return trace != nullptr && trace->InTempFile ? h.TempFile : h.DataFile;
}

int32_t EndPosition_DataFile() {
  TreeHandle& h = State_StimBase.Trees;
  if (!h.DataFile.open) return 0;
  // The start is read again from the file's signature on each call.
  int64_t end = StartPosition_DataFile(h.DataFile);
  void* root = h.DataRoot;
  if (root == nullptr) return int32_t(end);
  // Tree entries are numbered from 1. The walk leaves a group at its first series that is not
  // stored, and a series at its first sweep that is not stored; entries behind those are not
  // looked at.
  for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
    void* group = Get_Tree(root, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      void* series = Get_Tree(group, s);
      if (!GetStore_Tree(series)) break;
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
        void* sweep = Get_Tree(series, w);
        if (!GetStore_Tree(sweep)) break;
        for (int32_t t = 1; t <= Entries_Tree(sweep); ++t) {
          const auto* trace = static_cast<const TraceRecord*>(Get_Tree(sweep, t));
          // Traces without samples add nothing, and samples in the temporary file lie in another
          // file.
          if (trace->DataPoints < 1 || trace->InTempFile) continue;
          const int64_t e = TraceEnd(*trace);
          if (e > end) end = e;
        }
      }
    }
  }
  return int32_t(end);
}

void ResetCurrWritePos_DataFile() { State_StimBase.Trees.WritePosition = EndPosition_DataFile(); }

void Truncate_DataFile() {
  TreeHandle& h = State_StimBase.Trees;
  if (!h.DataFile.open) return;
  ResetCurrWritePos_DataFile();
  // A read-only set only gets its WritePosition reset; its file is never cut.
  if (h.ReadWrite && !SetLength_IOBytes(h.DataFile, h.WritePosition)) IOError_Alert("Error truncating file");
}

void Close_DataFile() {
  TreeHandle& h = State_StimBase.Trees;
  if (h.DataFile.open) {
    if (Hook_DataFileClosed_DataFile != nullptr) Hook_DataFileClosed_DataFile();
    if (!Close_IOBytes(h.DataFile)) IOError_Alert("Error closing data file");
    h.DataFile.open = false;
  }
  // The file heap is released and the per-file flags are reset even when no file was open.
  if (h.FileHeap != nullptr) Delete_Buffer(h.FileHeap);
  h.FileHeap = nullptr;
  h.WritePosition = 0;
  LostOnDisk_DataFile = false;
  h.TracesDeleted = false;
  h.LastValid = false;
  h.LastSweepDrawn = false;
  h.Native = true;
}

bool StillOnDisk_DataFile(int64_t holds) {
  TreeHandle& h = State_StimBase.Trees;
  // Without an open read-write set nothing is written, so there is nothing to check.
  if (!h.DataFile.open || !h.ReadWrite) return true;
  if (LostOnDisk_DataFile) return false;
  char path[256] = "";
  bool same = false;
  // The open handle must still be the file its path names; a path that cannot be resolved counts
  // as gone.
  const bool named = FullPath_IOBase(h.FilePath, path) &&
                     SameFile_SysFiles(h.DataFile.reference, path, same) == NoErr_SysFiles && same;
  int32_t length = 0;
  const char* what = nullptr;
  if (!named) {
    what = "The data file is gone from its place on disk (removed, moved or replaced): nothing more is stored "
           "into it, and the set's trees are kept as separate files.";
  } else if (!GetLength_IOBytes(h.DataFile, length) || length < std::max<int64_t>(h.WritePosition, holds)) {
    what = "The data file was cut short on disk: nothing more is stored into it, and the set's trees are kept "
           "as separate files.";
  }
  if (what == nullptr) return true;
  LostOnDisk_DataFile = true;
  // Storing stops for the rest of the session with this file.
  State_StimBase.StoreData = false;
  char message[640] = "";
  Assign_Strings(message, ConstStringRef(what, int32_t(std::strlen(what))));
  Concat_Strings(message, LF_Alert);
  Concat_Strings(message, "File: \"");
  char name[256] = "";
  // For a hidden path only the name part is shown; otherwise name stays empty and the full path is
  // used.
  if (IsHidden_FileIO(h.FilePath, true)) ExtractNameFromPath_IOBase(h.FilePath, name);
  Concat_Strings(message, name[0] != '\0' ? ConstStringRef(name) : ConstStringRef(h.FilePath));
  Concat_Strings(message, "\"");
  WriteAlertLine_TermIO(message);
  // The notebook line is always written; the alert box appears only in interactive use.
  if (State_StimBase.Interactive) {
    Beep_Alert();
    OK_Alert(message);
  }
  return false;
}

bool SetZeroLength_DataFile(ConstStringRef name) {
  ByteFile file{};
  if (!Open_IOBytes(name, nullptr, ModeWrite_IOBase, file)) return false;
  const bool done = SetLength_IOBytes(file, 0);
  // The file is closed even when setting the length failed; the result is TRUE only when both
  // succeed.
  return Close_IOBytes(file) && done;
}

void IOError_DataFile(ConstStringRef text, bool asAlert) {
  // The alert shows only text; the notebook form also appends the last file-system message.
  if (asAlert) {
    IOError_Alert(text);
    return;
  }
  char reason[128];
  Clear_Strings(reason);
  Message_IOFiles(GetError_IOFiles(), reason);
  char line[256];
  Assign_Strings(line, text);
  Concat_Strings(line, ": ");
  Concat_Strings(line, ConstStringRef(reason));
  WriteAlertLine_TermIO(line);
}

int64_t TraceEnd_DataFile(const TraceRecord& trace) { return TraceEnd(trace); }
