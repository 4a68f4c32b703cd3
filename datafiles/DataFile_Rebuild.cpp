// The raw data file as a whole: judging its layout, converting the byte
// order of all samples, and rebuilding it without gaps, de-interleaved and in
// our byte order. Every change is made in a new file beside the old one; the
// old file stays (".old") until the new one is in place and the trees naming
// its samples are stored, so that trees and samples never disagree on disk.
#include <algorithm>
#include <cstring>
#include <vector>

#include "appenv/Alert.h"
#include "datafiles/DataFile.h"
#include "datafiles/DataFileInternal.h"
#include "datafiles/FileIOInternal.h"
#include "datafiles/Pulsed.h"
#include "platform/sys/SysServices.h"
#include "runtime/Bytes.h"
#include "runtime/TermIO.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

using Path = char[256];

constexpr int64_t TenMegabytes = 10485760;

// What the judgement of the open file finds.
struct Judgement {
  bool sequential = true;
  bool native = true;
  bool uniform = true;
  bool interleaved = false;
  bool bigEndian = false;  // the order of the counted traces when uniform
  int64_t lastEnd = 0;
  int64_t compactEnd = 0;
};

bool IsBigEndian(const TraceRecord* trace) { return (trace->DataKind & LittleEndian_Pulsed) == 0; }

// The traces the judgement and the in-place conversion count: groups in
// order, the series up to the first one not to be stored, every sweep, and
// the stored traces outside the temporary file (with samples, when
// withSamples).
template <typename Visit>
bool ForCountedTraces(bool withSamples, Visit visit) {
  void* root = State_StimBase.Trees.DataRoot;
  for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
    void* group = Get_Tree(root, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      void* series = Get_Tree(group, s);
      if (!GetStore_Tree(series)) break;
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
        void* sweep = Get_Tree(series, w);
        bool firstOfSweep = true;
        for (int32_t t = 1; t <= Entries_Tree(sweep); ++t) {
          auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, t));
          if (!GetStore_Tree(trace) || trace->InTempFile || (withSamples && trace->DataPoints <= 0)) continue;
          if (!visit(trace, firstOfSweep)) return false;
          firstOfSweep = false;
        }
      }
    }
  }
  return true;
}

// The traces a rebuild moves: every stored series, sweep and trace outside
// the temporary file.
template <typename Visit>
bool ForStoredTraces(Visit visit) {
  void* root = State_StimBase.Trees.DataRoot;
  for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
    void* group = Get_Tree(root, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      void* series = Get_Tree(group, s);
      if (!GetStore_Tree(series)) continue;
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
        void* sweep = Get_Tree(series, w);
        if (!GetStore_Tree(sweep)) continue;
        for (int32_t t = 1; t <= Entries_Tree(sweep); ++t) {
          auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, t));
          if (GetStore_Tree(trace) && !trace->InTempFile && !visit(trace)) return false;
        }
      }
    }
  }
  return true;
}

Judgement IsSequential() {
  Judgement j;
  TreeHandle& h = State_StimBase.Trees;
  if (!h.DataFile.open) return j;
  const int64_t start = StartPosition_DataFile(h.DataFile);
  int64_t previousEnd = start;
  int64_t running = start;
  bool first = true;
  j.compactEnd = start;
  ForCountedTraces(true, [&](TraceRecord* trace, bool firstOfSweep) {
    const int64_t bytes = int64_t(trace->DataPoints) * BytesPerPoint_DataFile(trace->DataFormat);
    if (IsInterleaved_DataFile(trace)) {
      j.interleaved = true;
      if (firstOfSweep && trace->FileOffset < previousEnd) j.sequential = false;
      running = TraceEnd_DataFile(*trace);
    } else {
      if (trace->FileOffset != previousEnd) j.sequential = false;
      running += bytes;
    }
    previousEnd = TraceEnd_DataFile(*trace);
    j.compactEnd = std::max(j.compactEnd, running);
    j.lastEnd = std::max(j.lastEnd, int64_t(trace->FileOffset) + bytes);
    if (SwapTrace_DataFile(trace)) j.native = false;
    if (first)
      j.bigEndian = IsBigEndian(trace);
    else if (IsBigEndian(trace) != j.bigEndian)
      j.uniform = false;
    first = false;
    return true;
  });
  if (first) j.bigEndian = !IsLittleEndian();
  return j;
}

// The fields a conversion or rebuild changes, of every trace, to be put back
// when it fails.
struct Saved {
  TraceRecord* trace;
  int32_t fileOffset;
  uint32_t dataChecksum;
  int32_t interleaveSize;
  int32_t interleaveSkip;
  uint16_t dataKind;
};

struct Snapshot {
  std::vector<Saved> traces;
  int32_t writePosition = 0;
  uint8_t fileKind = 0;
};

Snapshot Take() {
  Snapshot s;
  TreeHandle& h = State_StimBase.Trees;
  s.writePosition = h.WritePosition;
  s.fileKind = h.FileKind;
  void* root = h.DataRoot;
  for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
    void* group = Get_Tree(root, g);
    for (int32_t e = 1; e <= Entries_Tree(group); ++e) {
      void* series = Get_Tree(group, e);
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
        void* sweep = Get_Tree(series, w);
        for (int32_t t = 1; t <= Entries_Tree(sweep); ++t) {
          auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, t));
          s.traces.push_back({trace, trace->FileOffset, trace->DataChecksum, trace->InterleaveSize,
                              trace->InterleaveSkip, trace->DataKind});
        }
      }
    }
  }
  return s;
}

void PutBack(const Snapshot& s) {
  for (const Saved& v : s.traces) {
    v.trace->FileOffset = v.fileOffset;
    v.trace->DataChecksum = v.dataChecksum;
    v.trace->InterleaveSize = v.interleaveSize;
    v.trace->InterleaveSkip = v.interleaveSkip;
    v.trace->DataKind = v.dataKind;
  }
  State_StimBase.Trees.WritePosition = s.writePosition;
  State_StimBase.Trees.FileKind = s.fileKind;
}

// The names of a rebuild: the data file, the new file and the old copy.
struct Names {
  Path data;
  Path fresh;
  Path old;
};

Names MakeNames() {
  Names n{};
  const char* path = State_StimBase.Trees.FilePath;
  const char* slash = std::strrchr(path, '/');
  const char* dot = std::strrchr(path, '.');
  const size_t base = dot != nullptr && (slash == nullptr || dot > slash) ? size_t(dot - path) : std::strlen(path);
  const size_t keep = std::min(base, sizeof(Path) - 5);
  const char* ext[3] = {".dat", ".da0", ".old"};
  char* out[3] = {n.data, n.fresh, n.old};
  for (int i = 0; i < 3; ++i) {
    std::memcpy(out[i], path, keep);
    std::memcpy(out[i] + keep, ext[i], 5);
  }
  return n;
}

bool Exists(ConstStringRef name) {
  int32_t length = 0;
  return Lookup_IOFiles(name, length);
}

// Deletes a file that is not wanted; one that cannot be deleted is emptied.
void Discard(ConstStringRef name, ConstStringRef message) {
  if (!Exists(name) || Delete_IOFiles(name)) return;
  IOError_Alert(message);
  SetZeroLength_DataFile(name);
}

void CloseAndDiscard(ByteFile& file, ConstStringRef name) {
  if (file.open && !Close_IOBytes(file)) IOError_Alert("Temporary file not closed");
  file.open = false;
  Discard(name, "Temporary file not deleted");
}

constexpr uint16_t DataMode = ModeRead_IOBase | ModeWrite_IOBase | ModeShared_IOBase;

bool OpenData(ConstStringRef name) {
  TreeHandle& h = State_StimBase.Trees;
  h.DataFile = ByteFile{};
  h.DataFile.reference = -1;
  // The set's data file stays held against other programs across a rebuild.
  return OpenHeldDataFile_FileIO(name, DataMode, h.DataFile);
}

// The trees as separate files beside the data file, naming the samples
// where they are now.
bool StoreTrees() { return DoStoreTreeFiles(false); }

// The former file is the data file again, with the fields that name its
// samples. moved: it had been renamed ".old" already; stored: the trees had
// been stored (perhaps partly) for the new file, so they are stored once more
// to agree with the former one. When it cannot be opened again the set is
// closed.
void Restore(const Names& n, const Snapshot& s, bool moved, bool stored) {
  TreeHandle& h = State_StimBase.Trees;
  if (h.DataFile.open) Close_IOBytes(h.DataFile);
  h.DataFile.open = false;
  if (moved) {
    Discard(n.data, "Data file not deleted");
    if (!Rename_IOFiles(n.old, n.data)) IOError_Alert("Renaming old data file");
  }
  PutBack(s);
  if (!OpenData(n.data)) {
    IOError_Alert("Data file not re-opened");
    Close_DataFile();
    return;
  }
  if (stored && !StoreTrees()) WriteAlertLine_TermIO("Storing the trees of the restored data file failed.");
}

// Puts the complete, closed new file in the place of the data file: the data
// file becomes ".old", the new one ".dat", and the trees are stored. The new
// file is opened and held before the renames and the former one closed only
// after them, so that the set's data file is never found unheld by another
// program meanwhile.
bool PutInPlace(const Names& n, const Snapshot& s) {
  TreeHandle& h = State_StimBase.Trees;
  ByteFile fresh{};
  fresh.reference = -1;
  if (!OpenHeldDataFile_FileIO(n.fresh, DataMode, fresh)) {
    IOError_Alert("Temporary file not re-opened");
    Discard(n.fresh, "Temporary file not deleted");
    PutBack(s);
    return false;
  }
  if (Exists(n.old) && !Delete_IOFiles(n.old)) {
    IOError_Alert("Old data file not deleted");
    CloseAndDiscard(fresh, n.fresh);
    PutBack(s);
    return false;
  }
  if (!Rename_IOFiles(n.data, n.old)) {
    IOError_Alert("Renaming data file");
    CloseAndDiscard(fresh, n.fresh);
    PutBack(s);
    return false;
  }
  if (!Rename_IOFiles(n.fresh, n.data)) {
    IOError_Alert("Renaming temporary file");
    CloseAndDiscard(fresh, n.fresh);
    Restore(n, s, true, false);
    return false;
  }
  // The former file is ".old" now and goes; the open of the new one follows
  // it to its name.
  if (!Close_IOBytes(h.DataFile)) IOError_Alert("Data file not closed");
  h.DataFile = fresh;
  DataFileHeader header{};
  if (ReadHeader_DataFile(header, h.DataFile, false, false)) h.FileKind = GetFileKind_DataFile(header.Signature);
  if (!StoreTrees()) {
    WriteAlertLine_TermIO("Storing the trees of the rebuilt data file failed.");
    Restore(n, s, true, true);
    return false;
  }
  return true;
}

void DeleteOld(const Names& n) {
  if (Exists(n.old) && !Delete_IOFiles(n.old)) {
    IOError_Alert("Old data file not deleted");
    SetZeroLength_DataFile(n.old);
  }
}

// Moves all stored traces into the destination from the start of its sample
// area on; WritePosition := the end of the last.
bool MoveTraces(ByteFile& destination, bool toBigEndian) {
  TreeHandle& h = State_StimBase.Trees;
  if (!h.DataFile.open) return true;
  int32_t position = StartPosition_DataFile(destination);
  const bool done = ForStoredTraces([&](TraceRecord* trace) {
    const int32_t at = position;
    if (!CopyTrace_DataFile(trace, toBigEndian, position, h.DataFile, destination)) return false;
    trace->FileOffset = at;
    return true;
  });
  if (!done) {
    OK_Alert("Compacting Data File failed.");
    return false;
  }
  h.WritePosition = position;
  return true;
}

// Converts every counted trace to the asked byte order in a copy of the data
// file, which then takes its place.
bool ByteSwapTraces(bool toBigEndian) {
  const Names n = MakeNames();
  const Snapshot s = Take();
  Discard(n.fresh, "Temporary file not deleted");
  ByteFile copy{};
  copy.reference = -1;
  bool done = Copy_IOFiles(n.data, n.fresh) && Open_IOBytes(n.fresh, nullptr, DataMode, copy);
  if (!done) IOError_Alert("Temporary file not created");
  if (done) done = ForCountedTraces(false, [&](TraceRecord* trace, bool) {
      int32_t position = trace->FileOffset;
      return CopyTrace_DataFile(trace, toBigEndian, position, copy, copy);
    });
  if (done && !Close_IOBytes(copy)) {
    IOError_Alert("Temporary file not closed");
    copy.open = false;
    done = false;
  }
  if (!done) {
    CloseAndDiscard(copy, n.fresh);
    PutBack(s);
    OK_Alert("Make Native failed.");
    return false;
  }
  FlushFile_IOFiles(n.fresh);
  if (!PutInPlace(n, s)) {
    OK_Alert("Make Native failed.");
    return false;
  }
  DeleteOld(n);
  return true;
}

bool Rebuild() {
  Path old = "";
  if (!CreateCopy_DataFile(old)) return false;
  DeleteOld(MakeNames());
  return true;
}

bool ConvertTraces(bool toBigEndian, bool compact) {
  TreeHandle& h = State_StimBase.Trees;
  if (!h.DataFile.open) return true;  // nothing to convert
  const Judgement j = IsSequential();
  const bool modern = h.FileKind == PlainKind_DataFile || h.FileKind == BundleKind_DataFile;
  if (modern && j.sequential && !j.interleaved) {
    if (j.uniform && j.bigEndian == toBigEndian) {
      if (compact)
        WriteLine_TermIO("  ## This data file does not need to be rebuild. ## ");
      else if (toBigEndian)
        WriteLine_TermIO("  ## This data file is already in PPC format. ## ");
      else
        WriteLine_TermIO("  ## This data file is already in Intel format. ## ");
      return true;
    }
    if (!ByteSwapTraces(toBigEndian)) return false;
    if (compact)
      WriteLine_TermIO("  ## This data file has successfully been made native. ## ");
    else if (toBigEndian)
      WriteLine_TermIO("  ## This data file was successfully converted to PPC format. ## ");
    else
      WriteLine_TermIO("  ## This data file was successfully converted to Intel format. ## ");
    return true;
  }
  if (!modern || !j.sequential)
    WriteLine_TermIO("  ## This data file is not sequential anymore: ## ");
  else
    WriteLine_TermIO("  ## This data file is interleaved:            ## ");
  Beep_Alert();
  Path folder = "";
  ExtractPath_IOBase(h.FilePath, folder);
  double free = 0.0;
  if (FreeSpace_IOFiles(free, folder) && double(j.compactEnd + TenMegabytes) > free) {
    WriteLine_TermIO("  ## Insufficient disk space to rebuild file.  ## ");
    OK_Alert("There is not enough disk space to rebuild this data file!");
    return true;
  }
  char question[80] = "This data file ";
  if (!modern)
    Concat_Strings(question, "has an old format:");
  else if (!j.sequential)
    Concat_Strings(question, "is not sequential anymore:");
  else
    Concat_Strings(question, "is interleaved:");
  constexpr int32_t RebuildButton = 2;
  if (Choice_Alert(question, "No Change", "Rebuild", "", RebuildButton) != RebuildButton) return true;
  WriteLine_TermIO("  ## The file is going to be rebuild...        ## ");
  const bool done = Rebuild();
  WriteLine_TermIO(done ? ConstStringRef("  ## Rebuild was successful.                   ## ")
                        : ConstStringRef("  ## Rebuild failed!                           ## "));
  return done;
}

}  // namespace

bool IsNative_DataFile() {
  const uint8_t kind = State_StimBase.Trees.FileKind;
  if (kind != PlainKind_DataFile && kind != BundleKind_DataFile) return false;
  const Judgement j = IsSequential();
  return j.sequential && j.native && !j.interleaved;
}

bool NoCompactionNeeded_DataFile() {
  if (!State_StimBase.Trees.TracesDeleted) return true;
  const Judgement j = IsSequential();
  if (j.sequential || j.lastEnd - j.compactEnd < TenMegabytes || j.lastEnd <= 0) return true;
  return double(j.compactEnd) / double(j.lastEnd) > 0.9;
}

bool Compact_DataFile() {
  Beep_Alert();
  return ConvertTraces(!IsLittleEndian(), true);
}

bool ConvertToPPC_DataFile() { return ConvertTraces(true, false); }

bool ConvertToIntel_DataFile() { return ConvertTraces(false, false); }

bool CopyTrace_DataFile(TraceRecord* trace, bool toBigEndian, int32_t& position, ByteFile& source,
                        ByteFile& destination) {
  const int32_t bytes = BytesPerPoint_DataFile(trace->DataFormat);
  const int64_t total = int64_t(trace->DataPoints) * bytes;
  const bool inPlace = source.reference == destination.reference && position == trace->FileOffset;
  const bool swap = IsBigEndian(trace) != toBigEndian;
  if (inPlace && !swap) {
    position = int32_t(std::min<int64_t>(position + total, MaxFileEnd_DataFile));
    return true;
  }
  if (inPlace && IsInterleaved_DataFile(trace)) {
    OK_Alert("Copy trace: interleaved traces must be de-interleaved beforehand.");
    return false;
  }
  if (trace->DataPoints > 0 && !InsideFile_DataFile(trace, source)) {
    WriteAlertLine_TermIO("Error: trace lies beyond the end of the data file.");
    return false;
  }
  if (int64_t(position) + total > MaxFileEnd_DataFile) {
    OK_Alert("Copy - file length is limited to 2 GB of data");
    return false;
  }
  const int32_t fit = State_StimBase.ScratchVector == nullptr ? 0 : State_StimBase.ScratchSize / bytes;
  if (trace->DataPoints > 0 && fit < 1) {
    WriteAlertLine_TermIO("Error: Trace too long for scratch vector.");
    return false;
  }
  auto* scratch = static_cast<uint8_t*>(State_StimBase.ScratchVector);
  // Read into our order (where the check value is tested), then into the
  // order asked for.
  const bool toHost = SwapTrace_DataFile(trace);
  const bool fromHost = toBigEndian == IsLittleEndian();
  for (int32_t done = 0; done < trace->DataPoints;) {
    const int32_t chunk = std::min(fit, trace->DataPoints - done);
    if (!ReadSamples_DataFile(trace, source, int64_t(trace->FileOffset) + int64_t(done) * bytes, scratch, chunk, bytes,
                              toHost, true))
      return false;
    if (fromHost) SwapArray_Bytes(bytes, scratch, scratch, chunk);
    if (!SetPosition_IOBytes(destination, 0, position)) {
      IOError_Alert("Copy - Error seeking write data");
      return false;
    }
    int32_t count = chunk * bytes;
    if (!Write_IOBytes(destination, count, scratch) || count != chunk * bytes) {
      IOError_Alert("Copy - Error writing data");
      return false;
    }
    position += chunk * bytes;
    done += chunk;
  }
  if (toBigEndian)
    trace->DataKind &= uint16_t(~LittleEndian_Pulsed);
  else
    trace->DataKind |= LittleEndian_Pulsed;
  trace->InterleaveSize = 0;
  trace->InterleaveSkip = 0;
  return true;
}

bool CreateCopy_DataFile(StringRef oldName) {
  TreeHandle& h = State_StimBase.Trees;
  const Names n = MakeNames();
  Assign_Strings(oldName, ConstStringRef(n.old));
  if (!h.DataFile.open) return false;
  DataFileHeader header{};
  const bool hadHeader = ReadHeader_DataFile(header, h.DataFile, false, false);
  const bool keepTime = hadHeader && header.WriterMark != 0;
  Discard(n.fresh, "Temporary file not deleted");
  ByteFile fresh{};
  fresh.reference = -1;
  if (!Open_IOBytes(n.fresh, nullptr, ModeRead_IOBase | ModeWrite_IOBase | ModeCreate_IOBase | ModeTruncate_IOBase,
                    fresh)) {
    IOError_Alert("Temporary file not created");
    return false;
  }
  if (!WriteHeader_DataFile(header, fresh, true, keepTime)) {
    IOError_Alert("Cannot write to temporary file");
    CloseAndDiscard(fresh, n.fresh);
    return false;
  }
  const Snapshot s = Take();
  if (!MoveTraces(fresh, !IsLittleEndian())) {
    CloseAndDiscard(fresh, n.fresh);
    PutBack(s);
    return false;
  }
  if (!Close_IOBytes(fresh)) {
    IOError_Alert("Temporary file not closed");
    fresh.open = false;
    Discard(n.fresh, "Temporary file not deleted");
    PutBack(s);
    return false;
  }
  FlushFile_IOFiles(n.fresh);
  if (!PutInPlace(n, s)) return false;
  h.TracesDeleted = false;
  return true;
}
