#include "datafiles/FileIO.h"
#include "datafiles/FileIOInternal.h"

#include <cstring>
#include <utility>
#include <vector>

#include "appenv/Alert.h"
#include "datafiles/DataFile.h"
#include "datafiles/Pulsed.h"
#include "datafiles/SafetyNet.h"
#include "platform/sys/SysFiles.h"
#include "runtime/TermIO.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"
#include "storage/Login.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/TreeFiles.h"
#include "terminal/TermWindow.h"

// Storing the open set's trees: whole, as separate files or packed into the
// raw data file as a bundle, and appended record by record as acquisition
// goes on.

namespace {

using Path = char[256];

void NoCall() {}
bool NoMethodsToBundle(ByteFile&, int32_t, int32_t& length, StringRef) {
  length = 0;
  return true;
}
bool NoMethodsToFile(ConstStringRef, StringRef) { return true; }
bool NoMethodsToAppend(StringRef) { return true; }
void NoMethodToDelete(int32_t) {}

bool AlertsPermitted() { return State_StimBase.Interactive; }

// The notebook alert line "Error storing "<ext>"-file: <tree error>"; message
// gets it with a line break and the file system's text of code added.
void TreeError(ConstStringRef extension, int32_t code, char (&message)[400]) {
  Assign_Strings(message, "Error storing \"");
  Concat_Strings(message, extension);
  Concat_Strings(message, "\"-file: ");
  Concat_Strings(message, Error_Tree);
  WriteAlertLine_TermIO(message);
  char text[256] = "";
  Message_IOFiles(code, text);
  Concat_Strings(message, "\n");
  Concat_Strings(message, text);
}

void MethodError(ConstStringRef text) {
  if (text.Chars[0] != '\0') WriteAlertLine_TermIO(text);
}

void TellBatchLink() { Hook_DataFileUpdated_StelCommIO(); }

TreeNodeHeader* LastGroup(const TreeHandle& h) {
  if (h.DataRoot == nullptr) return nullptr;
  return static_cast<TreeNodeHeader*>(Get_Tree(h.DataRoot, Entries_Tree(h.DataRoot)));
}

struct BundlePart {
  TreeDescriptor* tree;
  int32_t slot;
  const char* extension;
};

// Packs the trees, method texts and notebook behind the trace data and makes
// the header a "DAT2" directory of them. The header is written last: until
// then the file is the "DAT1" set it was, its separate files untouched.
bool WriteBundle(DataFileHeader& header) {
  TreeHandle& h = OpenSet_FileIO();
  std::memcpy(header.Signature, "DAT2\0\0\0\0", 8);
  header.Items = BundleItems_DataFile;
  header.Item[DatItem_DataFile] = BundleItem{HeaderSize_DataFile, h.WritePosition - HeaderSize_DataFile, ".dat"};
  int32_t position = h.WritePosition;
  const bool analysis = h.OnlinePlotTree != nullptr && h.OnlinePlotRoot != nullptr && Entries_Tree(h.OnlinePlotRoot) > 0;
  const BundlePart parts[] = {
      {h.DataTree, PulItem_DataFile, ".pul"},
      {h.StimTree, PgfItem_DataFile, ".pgf"},
      {h.AmplTree, AmpItem_DataFile, ".amp"},
      {h.SolTree, SolItem_DataFile, ".sol"},
      {analysis ? h.OnlinePlotTree : nullptr, OnlItem_DataFile, ".onl"},
      {h.MarkerTree, MrkItem_DataFile, ".mrk"},
  };
  auto place = [&](int32_t slot, int32_t length, const char* extension) {
    header.Item[slot] = BundleItem{position, length, ""};
    std::strncpy(header.Item[slot].Extension, extension, sizeof header.Item[slot].Extension - 1);
    position += length;
  };
  for (const BundlePart& part : parts) {
    const bool always = part.slot == PulItem_DataFile || part.slot == PgfItem_DataFile;
    if (part.tree == nullptr && !always) continue;
    int32_t length = 0;
    const int32_t code = StoreToBundle_TreeFiles(h.DataFile, position, part.tree, length);
    if (code != 0) {
      char message[400];
      TreeError(Text_FileIO(part.extension), code, message);
      return false;
    }
    place(part.slot, length, part.extension);
  }
  if (h.MethodStore != nullptr) {
    int32_t length = 0;
    char message[256] = "";
    if (!Hook_StoreToBundle_MethodProcs(h.DataFile, position, length, StringRef(message))) {
      MethodError(message);
      return false;
    }
    place(MthItem_DataFile, length, ".mth");
  }
  if (Settings_Setup.NotebookAutoStore) {
    int32_t length = 0;
    if (!AppendNotebook_TermWindow(h.DataFile, position, length)) return false;
    place(TxtItem_DataFile, length, ".txt");
  }
  {
    // The login module's audit text; it writes nothing in this program.
    int32_t length = 0;
    bool written = false;
    if (!AppendAuditFile_Login(h.FilePath, h.DataFile, position, position, length, written)) return false;
    if (length > 0) place(AuditItem_DataFile, length, "");
  }
  if (!WriteHeader_DataFile(header, h.DataFile, false, false)) {
    IOError_Alert("Writing signature failed");
    return false;
  }
  return true;
}

// A bundle that fails part-way (the disk filled up) is cut off again, so
// that the raw data file stays the file it was.
bool Bundle(DataFileHeader& header) {
  ByteFile& file = OpenSet_FileIO().DataFile;
  int32_t length = 0;
  if (!GetLength_IOBytes(file, length)) return false;
  if (WriteBundle(header)) return true;
  const int16_t code = Result_IOBase;
  SetLength_IOBytes(file, length);
  Result_IOBase = code;
  return false;
}

// The separate files. The stimulus and amplifier-state trees go before the
// data tree that names their records: a crash between the files leaves no
// sweep naming a sequence its set does not hold.
bool StoreSeparateFiles() {
  TreeHandle& h = OpenSet_FileIO();
  bool result = true;
  struct Separate {
    TreeDescriptor*& tree;
    const char* extension;
    bool wanted;
  };
  const bool analysis = h.OnlinePlotTree != nullptr && h.OnlinePlotRoot != nullptr && Entries_Tree(h.OnlinePlotRoot) > 0;
  Separate files[] = {
      {h.StimTree, ".pgf", true},       {h.AmplTree, ".amp", true},     {h.DataTree, ".pul", true},
      {h.SolTree, ".sol", true},        {h.OnlinePlotTree, ".onl", analysis}, {h.MarkerTree, ".mrk", true},
  };
  for (Separate& f : files) {
    if (!f.wanted) continue;
    Path path = "";
    Assign_Strings(path, h.FilePath);
    if (!StoreTree_FileIO(path, f.tree, Text_FileIO(f.extension))) result = false;
  }
  if (h.MethodStore != nullptr) {
    Path path = "";
    Assign_Strings(path, h.FilePath);
    StripExtension_IOBase(path);
    Concat_Strings(path, ".mth");
    char message[256] = "";
    if (!Hook_StoreToFile_MethodProcs(ConstStringRef(path), StringRef(message))) {
      MethodError(message);
      result = false;
    }
  }
  StoreNotebook();
  return result;
}

// A set opened from a bundle keeps its trees beside it from now on: its
// header becomes "DAT1" again, with its creation time.
bool UnbundleHeader() {
  TreeHandle& h = OpenSet_FileIO();
  DataFileHeader header{};
  if (!ReadHeader_DataFile(header, h.DataFile, true, false)) {
    IOError_Alert("Error reading header");
    return false;
  }
  if (!WriteHeader_DataFile(header, h.DataFile, true, true)) {
    IOError_Alert("Writing signature failed");
    return false;
  }
  return true;
}

void DataTreePath(Path& name) {
  Assign_Strings(name, OpenSet_FileIO().FilePath);
  StripExtension_IOBase(name);
  Concat_Strings(name, ".pul");
}

// Rewrites one stored record of the data tree in place in the ".pul" file.
bool ReplaceDataRecord(void* record) {
  Path name = "";
  DataTreePath(name);
  if (Replace_TreeFiles(name, EncryptionKey_StimBase, OpenSet_FileIO().DataTree, record) != 0) {
    WriteAlertLine_TermIO(Error_Tree);
    return false;
  }
  return true;
}

// The series record on disk names the sweeps its tree on disk holds, not the
// count the running series shows (the sequence's until its first sweep is
// shown, the sweep before the newest one while it is stored) nor the one a
// series kept when a sweep was removed: a set killed at any moment opens with
// series that name no sweep they do not hold. While a series record is
// written, its count is that of the sweeps on disk (or going there with it);
// the count the program shows comes back after.
class SweepsNamedOnDisk {
 public:
  SweepsNamedOnDisk() = default;
  SweepsNamedOnDisk(void* series, int32_t count) { Name(series, count); }
  void Name(void* series, int32_t count) {
    auto* s = static_cast<SeriesRecord*>(series);
    if (s == nullptr) return;
    shown_.emplace_back(s, s->NumberSweeps);
    s->NumberSweeps = count;
  }
  ~SweepsNamedOnDisk() {
    for (auto at = shown_.rbegin(); at != shown_.rend(); ++at) at->first->NumberSweeps = at->second;
  }
  SweepsNamedOnDisk(const SweepsNamedOnDisk&) = delete;
  SweepsNamedOnDisk& operator=(const SweepsNamedOnDisk&) = delete;

 private:
  std::vector<std::pair<SeriesRecord*, int32_t>> shown_;
};

// The sweeps a write of the whole series takes to the file: those not left
// out. Counted only where the write goes through every sweep anyway.
int32_t SweepsGoing(void* series) {
  int32_t count = 0;
  for (int32_t n = 1; n <= Entries_Tree(series); ++n)
    if (GetStore_Tree(Get_Tree(series, n))) ++count;
  return count;
}

// The series' own record rewritten in place with the sweeps on disk.
bool ReplaceSeriesRecord(void* series) {
  const SweepsNamedOnDisk named(series, StoredChildren_TreeFiles(series));
  return ReplaceDataRecord(series);
}

}  // namespace

void (*Hook_CleanAssignedPool_OnlineDialog)() = NoCall;
bool (*Hook_StoreToBundle_MethodProcs)(ByteFile&, int32_t, int32_t&, StringRef) = NoMethodsToBundle;
bool (*Hook_StoreToFile_MethodProcs)(ConstStringRef, StringRef) = NoMethodsToFile;
bool (*Hook_AppendToFile_MethodProcs)(StringRef) = NoMethodsToAppend;
void (*Hook_Delete_MethodProcs)(int32_t) = NoMethodToDelete;
void (*Hook_CloseFile_MethodProcs)() = NoCall;
void (*Hook_DataFileUpdated_StelCommIO)() = NoCall;
void (*Hook_HandleDone_SolutionDialog)() = NoCall;
void (*Hook_CloseIfShowReplay_PgfDialog)() = NoCall;
void (*Hook_Reset_MarkerDialog)() = NoCall;

void StoreNotebook() {
  Settings_Setup.TermIOClear = ClearingEnabled_TermWindow;
  if (!Settings_Setup.NotebookAutoStore) return;
  Path name = "";
  Assign_Strings(name, OpenSet_FileIO().FilePath);
  StripExtension_IOBase(name);
  Concat_Strings(name, ".txt");
  Assign_Strings(FileName_TermWindow, name);
  SetClearEnable_TermWindow(false);
  SaveNotebook_TermWindow();
  SetClearEnable_TermWindow(Settings_Setup.TermIOClear);
}

bool DoStoreTreeFiles(bool bundle) {
  TreeHandle& h = OpenSet_FileIO();
  bool result = true;
  if (!SetIsOpen_FileIO() || !h.ReadWrite || PulsedTreeIsEmpty_FileIO()) return result;
  if (bundle) Hook_CleanAssignedPool_OnlineDialog();
  SweepsNamedOnDisk named;
  for (int32_t g = 1; g <= Entries_Tree(h.DataRoot); ++g) {
    void* group = Get_Tree(h.DataRoot, g);
    for (int32_t n = 1; n <= Entries_Tree(group); ++n) named.Name(Get_Tree(group, n), SweepsGoing(Get_Tree(group, n)));
  }
  // A last group whose only series is not to be stored stays out of the
  // files for this store, but stays in memory.
  TreeNodeHeader* group = LastGroup(h);
  const bool groupStore = group != nullptr && GetStore_Tree(group);
  if (group != nullptr && Entries_Tree(group) == 1 && !GetStore_Tree(Get_Tree(group, 1))) SetStore_Tree(group, false);

  // Nothing goes into or behind a raw data file that is no longer the set's
  // on disk: the trees are kept as separate files.
  const bool onDisk = StillOnDisk_DataFile();
  DataFileHeader header{};
  const bool attempted = bundle && onDisk && Settings_Setup.UseBundle &&
                         (h.FileKind == PlainKind_DataFile || h.FileKind == BundleKind_DataFile) &&
                         ReadHeader_DataFile(header, h.DataFile, h.ReadWrite, false);
  const bool bundled = attempted && Bundle(header);
  if (bundled) {
    DeleteAllTreeFiles();
    DeleteAuditFile_Login();
  } else {
    if (!StoreSeparateFiles()) result = false;
    if (bundle) CloseAuditFile_Login();
    if (h.FileKind == BundleKind_DataFile && onDisk && !UnbundleHeader()) result = false;
  }
  if (group != nullptr) SetStore_Tree(group, groupStore);
  FlushSet_FileIO();
  if (result && attempted && !bundled && AlertsPermitted())
    OK_Alert("Data stored, but combining to bundle file failed !");
  return result;
}

bool StoreTreeFiles() {
  const bool stored = DoStoreTreeFiles(false);
  if (stored) TellBatchLink();
  return stored;
}

bool StoreTree_FileIO(StringRef path, TreeDescriptor*& tree, ConstStringRef extension) {
  if (tree == nullptr) return true;
  char prompt[40] = "";
  Assign_Strings(prompt, extension);
  Concat_Strings(prompt, " file");
  Path name = "";
  Assign_Strings(name, path);
  for (;;) {
    StripExtension_IOBase(name);
    Concat_Strings(name, extension);
    int32_t code = Store_TreeFiles(name, EncryptionKey_StimBase, tree, false);
    if (code == DiskFull_SysFiles && Delete_SafetyNet(true)) code = Store_TreeFiles(name, EncryptionKey_StimBase, tree, false);
    if (code == 0) return true;
    char message[400];
    TreeError(extension, code, message);
    if (!AlertsPermitted()) return false;
    constexpr int32_t AbortButton = 1;
    constexpr int32_t NewPathButton = 3;
    // The question repeats until a path is chosen; a dialog cancelled twice
    // counts as "Abort", so that a run nobody answers goes on.
    for (int32_t cancelled = 0;;) {
      if (cancelled == 2 || Choice_Alert(message, "Abort", "", "New Path", NewPathButton) == AbortButton) return false;
      if (!SelectFile_FileIO(name, prompt, extension, 0, 0)) {
        ++cancelled;
        continue;
      }
      FileInfo_SysFiles info{};
      // GLP mode never replaces an existing file with another tree.
      if (State_StimBase.GLPMode && GetInfo_SysFiles(name, info) == 0 && info.Exists) {
        ++cancelled;
        continue;
      }
      break;
    }
  }
}

bool CheckAppend_FileIO(void* group, void* series, StringRef message) {
  Clear_Strings(message);
  if (group == nullptr || series == nullptr) {
    Assign_Strings(message, "CheckAppend: target = nil");
    return false;
  }
  if (GetEntry_Tree(group) == 1 && Entries_Tree(group) <= 1) return true;
  TreeHandle& h = OpenSet_FileIO();
  bool allowed = false;
  if (!CheckAppend_TreeFiles(h.DataTree, series, allowed)) {
    Assign_Strings(message, Error_Tree);
    return false;
  }
  if (allowed) return true;
  const bool store = GetStore_Tree(series);
  SetStore_Tree(series, false);
  const bool stored = DoStoreTreeFiles(false);
  SetStore_Tree(series, store);
  if (!stored) {
    Assign_Strings(message, Error_Tree);
    return false;
  }
  return true;
}

bool FirstWrite_FileIO(void* group, void* series) {
  return group != nullptr && GetEntry_Tree(group) == 1 && Entries_Tree(group) < 2 && !IsStored_TreeFiles(series);
}

void AppendSweep_FileIO(void* group, void* series, void* sweep, bool overwrite) {
  if (!Storing_FileIO() || group == nullptr || series == nullptr || sweep == nullptr) return;
  TreeHandle& h = OpenSet_FileIO();
  // The trees name samples in the raw data file: while it is not the set's
  // on disk they are stored whole as separate files, never appended to.
  if (!StillOnDisk_DataFile() || FirstWrite_FileIO(group, series)) {
    StoreTreeFiles();
    return;
  }
  bool allowed = false;
  bool failed = false;
  if (IsStored_TreeFiles(series)) {
    if (!CheckAppend_TreeFiles(h.DataTree, sweep, allowed)) {
      failed = true;
    } else if (!allowed) {
      StoreTreeFiles();
      return;
    } else if (overwrite) {
      const SweepsNamedOnDisk named(series, SweepsGoing(series));
      failed = Overwrite_TreeFiles(h.DataTree, series) != 0;
    } else {
      // The sweeps go first and their count after, the one write right
      // behind the other: a kill in between leaves a series that names fewer
      // sweeps than it holds, never more. Nothing on this path looks at the
      // sweeps stored before, however long the series has run.
      failed = Append_TreeFiles(h.DataTree, sweep) != 0;
      if (!failed) ReplaceSeriesRecord(series);
    }
  } else {
    if (!CheckAppend_TreeFiles(h.DataTree, series, allowed)) {
      failed = true;
    } else if (!allowed) {
      StoreTreeFiles();
      return;
    } else {
      // The stimulation record and the amplifier states go first, so that the
      // data tree never names records its companions do not hold yet.
      void* stimulation = h.StimRoot == nullptr ? nullptr : Get_Tree(h.StimRoot, static_cast<SweepRecord*>(sweep)->StimCount);
      if (stimulation != nullptr && !IsStored_TreeFiles(stimulation))
        failed = Append_TreeFiles(h.StimTree, stimulation) != 0;
      const int32_t amplSeries = static_cast<SeriesRecord*>(series)->AmplStateSeries;
      if (!failed && h.AmplTree != nullptr && h.AmplRoot != nullptr && amplSeries > 0) {
        void* states = Get_Tree(h.AmplRoot, amplSeries);
        if (states != nullptr && !IsStored_TreeFiles(states)) failed = Append_TreeFiles(h.AmplTree, states) != 0;
      }
      if (!failed) {
        const SweepsNamedOnDisk named(series, SweepsGoing(series));
        failed = Append_TreeFiles(h.DataTree, series) != 0;
      }
    }
  }
  if (!failed) {
    for (TreeDescriptor* tree : {h.SolTree, h.MarkerTree}) {
      // A tree never stored whole has no file to extend; the next whole store writes it.
      if (tree == nullptr || tree->Root == nullptr || tree->StoredLength == 0) continue;
      void* last = GetLastStored_TreeFiles(tree, 1);
      void* next = last == nullptr ? Get_Tree(tree->Root, 1) : NextSister_Tree(last);
      if (next != nullptr && Append_TreeFiles(tree, next) != 0) {
        failed = true;
        break;
      }
    }
  }
  if (!failed && h.MethodStore != nullptr) {
    char message[256] = "";
    if (!Hook_AppendToFile_MethodProcs(StringRef(message))) MethodError(message);
  }
  if (failed) {
    WriteAlertLine_TermIO(Error_Tree);
    return;
  }
  TellBatchLink();
}

void AppendRecorded_FileIO(void* group, void* series) {
  if (!Storing_FileIO() || group == nullptr || series == nullptr) return;
  // The sweeps behind the last one stored are the new ones: a write looks
  // at them alone, however long the series has run.
  void* first = nullptr;
  for (int32_t n = Entries_Tree(series); n >= 1; --n) {
    void* sweep = Get_Tree(series, n);
    if (IsStored_TreeFiles(sweep)) break;
    if (GetStore_Tree(sweep)) first = sweep;
  }
  if (first != nullptr) {
    AppendSweep_FileIO(group, series, first, false);
  } else if (IsStored_TreeFiles(series) && OpenSet_FileIO().DataTree != nullptr &&
             OpenSet_FileIO().DataTree->File.open) {
    // No new sweep, but the results kept in the series' record have grown.
    ReplaceSeriesRecord(series);
  }
  RewriteChanged_FileIO(series);
}

void RewriteChanged_FileIO(void* series) {
  TreeHandle& h = OpenSet_FileIO();
  if (!Storing_FileIO() || series == nullptr || h.DataTree == nullptr || !h.DataTree->File.open) return;
  Path name = "";
  DataTreePath(name);
  if (RewriteChanged_TreeFiles(name, EncryptionKey_StimBase, h.DataTree, series) != 0)
    WriteAlertLine_TermIO(Error_Tree);
}

void ReplaceTrace_FileIO(void* trace) {
  if (!Storing_FileIO() || PulsedTreeIsEmpty_FileIO() || trace == nullptr) return;
  if (ReplaceDataRecord(trace)) TellBatchLink();
}

void StoreAnalysisTree_FileIO() {}
