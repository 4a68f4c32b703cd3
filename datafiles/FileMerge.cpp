/*
 * Merges a second file set into the open one. The merged raw data file is opened shared and held
 * against writers, then checked for amplifier records and, for separate files, for tree versions.
 * A copy of the open raw data file is made before any tree is touched. MergeTreeFiles loads each
 * tree of the merged set into a Merged holder, from bundle slots or separate files. It then copies
 * samples to the end of the open raw data file while rewriting trace offsets and stimulus indices,
 * appends the records to the open trees, and shifts method tags. Method and marker services arrive
 * through hook pointers whose defaults know nothing.
 */
#include "datafiles/FileMerge.h"

#include <algorithm>
#include <cstring>

#include "appenv/Alert.h"
#include "datafiles/AmplTree.h"
#include "datafiles/Convert8to9.h"
#include "datafiles/DataFile.h"
#include "datafiles/FileIO.h"
#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFile.h"
#include "datafiles/TreeTools.h"
#include "platform/sys/SysFiles.h"
#include "platform/sys/SysServices.h"
#include "platform/ui/UiDialogTables.h"
#include "runtime/TermIO.h"
#include "stimulus/StimFile.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"
#include "storage/Login.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/TreeFiles.h"

namespace {

// Hook defaults: no method entries, a method read that succeeds having read nothing, marker time
// 0.0, and load result 0, which ReportLoad prints as neither swapped nor converted.
int32_t NoMethods(BufferDescriptor*) { return 0; }
bool NoMethodsRead(BufferDescriptor*, ConstStringRef, ByteFile&, const DataFileHeader&, bool, StringRef) { return true; }
double NoMarkerTime(void*) { return 0.0; }
uint8_t NoMarkerResult() { return 0; }

using Path = char[256];

// Wraps a NUL-terminated text as a reference of its strlen length.
ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// Rewrites the extension in place; the loaders move the one name buffer between ".pul", ".pgf" and
// the others this way.
void SetExtension(StringRef name, const char* extension) {
  StripExtension_IOBase(name);
  Concat_Strings(name, Ref(extension));
}

void AlertOK(ConstStringRef text) { AlertOK_FileIO(text, false); }
void AlertOKLong(ConstStringRef text) { AlertOK_FileIO(text, true); }

// The merged set's trees, all disposed of at the end of a merge.
struct Merged {
  // Each stays nullptr until its loader defines it; the destructor hands every one of them to
  // Shutdown_Tree, so an early return from MergeTreeFiles still disposes of whatever was loaded.
  TreeDescriptor* pul = nullptr;
  TreeDescriptor* stim = nullptr;
  TreeDescriptor* onl = nullptr;
  TreeDescriptor* ampl = nullptr;
  TreeDescriptor* sol = nullptr;
  TreeDescriptor* mrk = nullptr;
  // Roots of the loaded trees; the amplifier tree's root is not kept here, since LoadAmplFile
  // drops it.
  void* pulRoot = nullptr;
  void* stimRoot = nullptr;
  void* onlRoot = nullptr;
  void* solRoot = nullptr;
  void* mrkRoot = nullptr;
  ~Merged() {
    Shutdown_Tree(pul);
    Shutdown_Tree(stim);
    Shutdown_Tree(onl);
    Shutdown_Tree(ampl);
    Shutdown_Tree(sol);
    Shutdown_Tree(mrk);
  }
};

// The merged set as the loaders see it: the mutable name whose extension each loader rewrites, the
// opened raw data file, its header, and whether that header describes a bundle directory.
struct Source {
  StringRef name;
  ByteFile& file;
  const DataFileHeader& header;
  bool bundle;
};

// Builds the prefix followed by the tree module's last error text in a 256-character buffer.
void LoadFailed(const char* prefix) {
  char text[256];
  Assign_Strings(text, Ref(prefix));
  Concat_Strings(text, Error_Tree);
  AlertOK(text);
}

// Per kind of tree: the separate file's extension, its bundle slot, the buffer name to define the
// tree under, and its two alert texts.
struct LoaderKind {
  const char* extension;
  int32_t slot;
  const char* bufferName;
  const char* defineError;
  const char* readError;
};

// What Load does when the kind is absent: fails goes on to read, so absence ends in a read error;
// noTree succeeds with no tree; emptyTree defines the tree but reads nothing.
enum class Absent { fails, noTree, emptyTree };

// One of the loaders: the tree of its kind from the bundle slot (when the
// merged set is a bundle listing that slot) or from the separate file.
bool Load(const Source& s, const LoaderKind& k, Absent absent, TreeDescriptor* (*define)(ConstStringRef),
          TreeDescriptor*& tree, void*& root) {
  Hook_SetWaitOrWatchCursor_Mouse();
  // The name carries this kind's extension for the lookup and the separate-file load; successful
  // returns strip it again, while error returns leave it for MergeTreeFiles to reset to ".dat".
  SetExtension(s.name, k.extension);
  root = nullptr;
  // A bundle whose directory lists no such slot falls back to the separate file. For example, with
  // Items 5 and slot 7, 5 > 7 is false, so the separate file is used.
  const bool inBundle = s.bundle && s.header.Items > k.slot;
  int32_t length = 0;
  const bool present = inBundle ? s.header.Item[k.slot].Length > 0 : Lookup_IOFiles(s.name, length);
  if (!present && absent == Absent::noTree) {
    StripExtension_IOBase(s.name);
    return true;
  }
  tree = define(Ref(k.bufferName));
  if (tree == nullptr) {
    AlertOK(Ref(k.defineError));
    return false;
  }
  if (!present && absent == Absent::emptyTree) {
    StripExtension_IOBase(s.name);
    return true;
  }
  int32_t levels = 0;
  int32_t sizes[MaxLevels_Tree] = {};
  int32_t result = 0;
  if (inBundle) {
    // The directory comes from the file: its item must lie inside it.
    int32_t fileLength = 0;
    const BundleItem& item = s.header.Item[k.slot];
    // Start plus Length is summed in 64 bits so it cannot wrap past the check: Start 2,000,000,000
    // with Length 500,000,000 exceeds INT32_MAX yet compares correctly.
    if (!GetLength_IOBytes(s.file, fileLength) || item.Start < HeaderSize_DataFile || item.Length < 0 ||
        int64_t(item.Start) + item.Length > fileLength) {
      // This text reaches the user through LoadFailed, which appends Error_Tree.
      Assign_Strings(Error_Tree, "bundle item beyond the file's end");
      result = -1;
    } else {
      result = LoadFromBundle_TreeFiles(s.file, item.Start, tree, levels, sizes, root);
    }
  } else {
    result = Load_TreeFiles(s.name, nullptr, tree, levels, sizes, root);
  }
  if (result != 0) {
    LoadFailed(k.readError);
    return false;
  }
  StripExtension_IOBase(s.name);
  return true;
}

// Result 2 prints the swapped line and 4 the converted line; any other value prints nothing.
void ReportLoad(uint8_t result, const char* swapped, const char* converted) {
  if (result == 2) WriteLine_TermIO(Ref(swapped));
  if (result == 4) WriteLine_TermIO(Ref(converted));
}

// Adapters giving each define function the one signature Load takes; the amplifier adapter ignores
// the buffer name and yields nullptr when DefineTree_AmplTree fails.
TreeDescriptor* DefinePulsed(ConstStringRef name) { return Define_PulsedFile(name); }
TreeDescriptor* DefineStim(ConstStringRef name) { return Define_StimFile(name); }
TreeDescriptor* DefineAmpl(ConstStringRef) {
  TreeDescriptor* tree = nullptr;
  return DefineTree_AmplTree(tree) ? tree : nullptr;
}

bool LoadPulsedFile(const Source& s, Merged& m) {
  const LoaderKind k{".pul", PulItem_DataFile, "PulMergeBuf.VN", "Error defining Pulsed Tree. ",
                     "Error reading Pulsed Tree: "};
  // The pulsed tree is required: a missing one ends the merge with a read error.
  if (!Load(s, k, Absent::fails, DefinePulsed, m.pul, m.pulRoot)) return false;
  ReportLoad(LoadResult_PulsedFile, " \".pul\"-file swapped. ", " \".pul\"-file converted. ");
  return true;
}

bool LoadStimFile(const Source& s, Merged& m) {
  const LoaderKind k{".pgf", PgfItem_DataFile, "StimMergeBuf.VN", "Error defining Stim Tree. ",
                     "Error reading Stim Tree: "};
  if (!Load(s, k, Absent::fails, DefineStim, m.stim, m.stimRoot)) return false;
  ReportLoad(LoadResult_StimFile, " \".pgf\"-file swapped. ", " \".pgf\"-file converted. ");
  return true;
}

bool LoadOnlinePlotFile(const Source& s, Merged& m) {
  const LoaderKind k{".onl", OnlItem_DataFile, "OnlineMergeBuf.VN", "Error defining Analysis-Plot Tree. ",
                     "Error reading Analysis-Plot Tree: "};
  // The analysis-plot, amplifier and solution trees are optional; if absent, their tree and root
  // stay nullptr.
  return Load(s, k, Absent::noTree, Hook_DefineTree_OnlineProcs, m.onl, m.onlRoot);
}

bool LoadAmplFile(const Source& s, Merged& m) {
  const LoaderKind k{".amp", AmpItem_DataFile, "AmplMergeBuf.VN", "Error defining Ampl Tree. ",
                     "Error reading Amplifier Tree: "};
  void* root = nullptr;
  return Load(s, k, Absent::noTree, DefineAmpl, m.ampl, root);
}

bool LoadSolFile(const Source& s, Merged& m) {
  const LoaderKind k{".sol", SolItem_DataFile, "SolMergeBuf.VN", "Error defining Sol Tree. ",
                     "Error reading Solution Tree: "};
  return Load(s, k, Absent::noTree, Hook_DefineSolTree_SolFile, m.sol, m.solRoot);
}

bool LoadMarkerFile(const Source& s, Merged& m) {
  const LoaderKind k{".mrk", MrkItem_DataFile, "MarkerMergeBuf.VN", "Error defining Marker Tree. ",
                     "Error reading Marker Tree: "};
  if (!Load(s, k, Absent::emptyTree, Hook_DefineTree_MarkerProcs, m.mrk, m.mrkRoot)) return false;
  ReportLoad(Hook_LoadResult_MarkerFile(), " \".mrk\"-file swapped. ", " \".mrk\"-file converted. ");
  return true;
}

// A generation-8 pair, converted into new trees; its files stay as they are.
bool LoadOldPulAndPgf(const Source& s, Merged& m) {
  // Separate buffers leave s.name unchanged; the converter fills both trees and roots of m
  // directly.
  Path pgf;
  Path pul;
  Assign_Strings(pgf, s.name);
  SetExtension(pgf, ".pgf");
  Assign_Strings(pul, s.name);
  SetExtension(pul, ".pul");
  return PulAndPgf_Convert8to9(pgf, pul, m.stim, m.stimRoot, m.pul, m.pulRoot, false);
}

// ---------------------------------------------------------------- the trees

bool FixupPulsedTree(Merged& m, ByteFile& from, TreeHandle& h, int32_t sequences) {
  // Visits every trace of the merged pulsed tree. Each trace's samples are copied from the merged
  // raw data file to the open one at WritePosition, and the trace records its new offset. Each
  // sweep's StimCount is shifted past the open set's sequences: with 3 open sequences, StimCount 2
  // becomes 5. The sum is clamped at INT32_MAX.
  int32_t position = h.WritePosition;
  void* root = m.pulRoot;
  for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
    void* group = Get_Tree(root, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      void* series = Get_Tree(group, s);
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
        auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, w));
        sweep->StimCount = int32_t(std::min<int64_t>(int64_t(sweep->StimCount) + sequences, INT32_MAX));
        for (int32_t t = 1; t <= Entries_Tree(sweep); ++t) {
          auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, t));
          // Taken before the copy, which advances position past the bytes written.
          const int32_t start = position;
          if (!CopyTrace_DataFile(trace, !IsLittleEndian(), position, from, h.DataFile)) {
            AlertOK("Compacting Data File failed.");
            // Even on failure, WritePosition moves to where writing stopped.
            h.WritePosition = position;
            return false;
          }
          trace->FileOffset = start;
        }
      }
    }
  }
  h.WritePosition = position;
  return true;
}

// Always returns false, so callers can return its result directly.
bool CopyFailed(ConstStringRef name) {
  char text[512];
  Assign_Strings(text, "Error Merging File \"");
  Concat_Strings(text, name);
  Concat_Strings(text, "\": ");
  Concat_Strings(text, Error_Tree);
  AlertOKLong(text);
  return false;
}

// Each level-1 record of from, in order, copied into the open tree at
// position, position + 1, ...
bool CopyChildren(ConstStringRef name, void* from, TreeDescriptor* tree, void* to, int32_t position) {
  // Positions advance with n: three records copied at position 5 land at 5, 6 and 7.
  for (int32_t n = 1; n <= Entries_Tree(from); ++n, ++position) {
    // Preset before each copy; CopyFailed appends Error_Tree as it stands after the failing copy.
    Assign_Strings(Error_Tree, "cannot copy a record");
    if (!Copy_Tree(tree, Get_Tree(from, n), to, position)) return CopyFailed(name);
  }
  return true;
}

bool CopyMarkerTree(ConstStringRef name, Merged& m, TreeHandle& h) {
  // No merged markers, or no open marker tree, counts as success.
  if (m.mrkRoot == nullptr || Entries_Tree(m.mrkRoot) == 0 || h.MarkerTree == nullptr || h.MarkerRoot == nullptr)
    return true;
  void* openRoot = h.MarkerRoot;
  void* firstOpen = Get_Tree(openRoot, 1);
  // Only the first records are compared. If the merged first marker is earlier (10.0 s against
  // 25.0 s), all merged markers go in front from position 1; otherwise they go after the last open
  // one, and an empty open root takes them from position 1.
  const bool inFront = firstOpen != nullptr &&
                       Hook_MarkerTime_MarkerProcs(Get_Tree(m.mrkRoot, 1)) < Hook_MarkerTime_MarkerProcs(firstOpen);
  return CopyChildren(name, m.mrkRoot, h.MarkerTree, openRoot, inFront ? 1 : Entries_Tree(openRoot) + 1);
}

// The first series whose tag reaches beyond the open store's texts keeps
// it; only the series after it are shifted.
void FixupMethodsInPulsedTree(TreeHandle& h, int32_t firstGroup, int32_t methods) {
  // methods is the open store's entry count before the merged texts were read. Tags stay untouched
  // while below it, and the first series reaching it stops the keeping without being shifted. With
  // methods 4, tags 2, 3, 5, 1 become 2, 3, 5, 5; tag 0 is never shifted.
  bool keep = true;
  void* root = h.DataRoot;
  // Starts at the first merged group, so the open groups' tags are never touched.
  for (int32_t g = firstGroup; g <= Entries_Tree(root); ++g) {
    void* group = Get_Tree(root, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      auto* series = static_cast<SeriesRecord*>(Get_Tree(group, s));
      if (keep) {
        keep = series->MethodTag < methods;
      } else if (series->MethodTag > 0) {
        series->MethodTag += methods;
      }
    }
  }
}

bool MergeTreeFiles(const Source& s, TreeHandle& h, bool generation8) {
  Merged m;
  // A generation-8 set gets both trees from the converter; otherwise the pulsed tree loads before
  // the stimulus tree, and && stops at the first failure.
  bool ok = generation8 ? LoadOldPulAndPgf(s, m) : LoadPulsedFile(s, m) && LoadStimFile(s, m);
  ok = ok && LoadOnlinePlotFile(s, m) && LoadAmplFile(s, m) && LoadSolFile(s, m) && LoadMarkerFile(s, m);
  // Counted before anything is appended: groups places the first merged group and starts the
  // method fixup, and sequences shifts StimCount.
  const int32_t groups = Entries_Tree(h.DataRoot);
  const int32_t sequences = Entries_Tree(h.StimRoot);
  // Samples are copied before the groups are appended, so the copied trace records already carry
  // their new offsets.
  ok = ok && FixupPulsedTree(m, s.file, h, sequences);
  ok = ok && CopyChildren(s.name, m.pulRoot, h.DataTree, h.DataRoot, groups + 1);
  ok = ok && CopyChildren(s.name, m.stimRoot, h.StimTree, h.StimRoot, sequences + 1);
  // Optional trees are copied only when the merged set has one and the open set has that tree.
  if (ok && m.onlRoot != nullptr && h.OnlinePlotTree != nullptr && h.OnlinePlotRoot != nullptr)
    ok = CopyChildren(s.name, m.onlRoot, h.OnlinePlotTree, h.OnlinePlotRoot, Entries_Tree(h.OnlinePlotRoot) + 1);
  if (ok && m.solRoot != nullptr && h.SolTree != nullptr && h.SolRoot != nullptr)
    ok = CopyChildren(s.name, m.solRoot, h.SolTree, h.SolRoot, Entries_Tree(h.SolRoot) + 1);
  ok = ok && CopyMarkerTree(s.name, m, h);
  if (ok) {
    // Counted before the read, so it is the offset of the first merged method text.
    const int32_t methods = Hook_GetEntries_MethodProcs(h.MethodStore);
    char message[256] = "";
    ok = Hook_LoadFromFile_MethodProcs(h.MethodStore, s.name, s.file, s.header, s.bundle, StringRef(message));
    if (!ok) {
      OK_Alert(message);
    } else {
      FixupMethodsInPulsedTree(h, groups + 1, methods);
    }
  }
  // Runs whether or not the merge succeeded.
  FixTraceSolutions_FileIO();
  // Restores ".dat" on every path, as Merge_FileMerge promises its caller.
  SetExtension(s.name, ".dat");
  return ok;
}

// ------------------------------------------------------------- the set

// A set that is not merged, why, and the set on a line of its own (its name
// alone where its folder is hidden or the path would not fit the alert).
void NotMerged(ConstStringRef name, ConstStringRef reason) {
  char text[640];
  Assign_Strings(text, "The set is not merged: ");
  Concat_Strings(text, reason);
  // Length of the text framing the name, without the terminator: 9. If the reason, these 9
  // characters and the full path together exceed MaxItemText_UiDialogTables, only the file's name
  // is shown.
  constexpr int32_t Framing = int32_t(sizeof "\rFile: \"\"") - 1;
  Path shown;
  Assign_Strings(shown, name);
  if (IsHidden_FileIO(name, true) || Length_Strings(text) + Framing + Length_Strings(name) > MaxItemText_UiDialogTables)
    ExtractNameFromPath_IOBase(name, shown);
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, "File: \"");
  Concat_Strings(text, shown);
  Concat_Strings(text, "\"");
  AlertOKLong(text);
}

// The merged set is held against every writer from its open until it is
// deleted or closed: "Delete merged data file" must never delete a set that
// another program records into, nor the set open here, which this program
// holds itself (merged into itself, its samples would be copied onto their
// own end, and the question would offer to delete it).
bool HoldMerged(ConstStringRef name, ByteFile& file) {
  const TreeHandle& h = State_StimBase.Trees;
  Path full = "";
  bool same = false;
  // A SameFile error counts as a different file; the check applies only while an open data file
  // exists and the full path resolves.
  if (h.DataFile.open && FullPath_IOBase(name, full) &&
      SameFile_SysFiles(h.DataFile.reference, full, same) == NoErr_SysFiles && same) {
    NotMerged(name, "it is the set open here.");
    return false;
  }
  const int16_t held = HoldForRead_SysFiles(file.reference);
  if (held == NoErr_SysFiles) return true;
  char reason[160] = "";
  // OpenForWrite_SysFiles is reported as held by another program; any other error gets the plain
  // message.
  ConcatMessage_IOFiles(reason, held, Ref(held == OpenForWrite_SysFiles ? " by another program." : "."));
  NotMerged(name, reason);
  return false;
}

bool OpenDataFile(StringRef name, ByteFile& file, DataFileHeader& header) {
  SetExtension(name, ".dat");
  SetEncryption_Login(name, false, false);
  // Opened read-only and shared so the hold can be asked for next.
  if (!Open_IOBytes(name, nullptr, ModeRead_IOBase | ModeShared_IOBase, file)) {
    IOError_Alert("File not opened");
    return false;
  }
  // On each failure after opening, the file is closed here, so the caller gets an open file only
  // on true.
  if (!HoldMerged(name, file)) {
    Close_IOBytes(file);
    return false;
  }
  if (!ReadHeader_DataFile(header, file, false, true)) {
    Close_IOBytes(file);
    return false;
  }
  return true;
}

bool CheckAmplFile(StringRef name, const DataFileHeader& header, bool bundle) {
  // Presence is decided as Load decides it: the bundle slot's length, or a separate ".amp" file.
  bool has = false;
  if (bundle && header.Items > AmpItem_DataFile) {
    has = header.Item[AmpItem_DataFile].Length > 0;
  } else {
    Path amp;
    Assign_Strings(amp, name);
    SetExtension(amp, ".amp");
    int32_t length = 0;
    has = Lookup_IOFiles(amp, length);
  }
  // The set must match the open set's amplifier use: a set with amplifier records is refused when
  // it is not used, and a set without them is refused when it is.
  if (has == Hook_UseStateTree_Amplifier()) return true;
  char text[160];
  Assign_Strings(text, "Cannot merge: ");
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, "   it does NOT contain the required amplifier records !");
  AlertOKLong(text);
  return false;
}

}  // namespace

// Hooks the methods and marker modules replace; the defaults come from the anonymous namespace.
int32_t (*Hook_GetEntries_MethodProcs)(BufferDescriptor*) = NoMethods;
bool (*Hook_LoadFromFile_MethodProcs)(BufferDescriptor*, ConstStringRef, ByteFile&, const DataFileHeader&, bool,
                                      StringRef) = NoMethodsRead;
double (*Hook_MarkerTime_MarkerProcs)(void*) = NoMarkerTime;
uint8_t (*Hook_LoadResult_MarkerFile)() = NoMarkerResult;

bool Merge_FileMerge(StringRef name) {
  ByteFile file{-1, nullptr, 0, false};
  DataFileHeader header{};
  if (!OpenDataFile(name, file, header)) return false;
  // The signature alone decides between a bundle and separate files.
  const bool bundle = GetFileKind_DataFile(header.Signature) == BundleKind_DataFile;
  bool generation8 = false;
  // Only separate files have their tree versions checked; that check also reports whether the set
  // is generation 8.
  if (!CheckAmplFile(name, header, bundle) || (!bundle && !CheckTreeVersions_FileIO(name, generation8, false))) {
    SetExtension(name, ".dat");
    Close_IOBytes(file);
    return false;
  }
  SetExtension(name, ".dat");
  TreeHandle& h = State_StimBase.Trees;
  Path oldName;
  // Made before any change; on failure the open set is closed unstored.
  if (!CreateCopy_DataFile(oldName)) {
    Close_IOBytes(file);
    CloseFiles_FileIO(false);
    return false;
  }
  const Source source{name, file, header, bundle};
  // After the copy was made, a failed merge closes the open set unstored, keeping its former raw
  // data file.
  if (!MergeTreeFiles(source, h, generation8)) {
    Close_IOBytes(file);
    CloseFiles_FileIO(false);
    return false;
  }
  // Recomputes the Y ranges now that the merged traces are included.
  ComputeYrange_FileIO();
  WriteString_TermIO("File merged: \"");
  WriteFileName_FileIO(name);
  WriteLine_TermIO("\". ");
  // The copy is no longer needed; if it cannot be deleted, it is cut to zero length instead.
  if (!Delete_IOFiles(oldName)) {
    IOError_Alert("Old data file not deleted");
    SetZeroLength_DataFile(oldName);
  }
  Path fileName;
  ExtractNameFromPath_IOBase(name, fileName);
  char question[300];
  Assign_Strings(question, "Delete merged data file \"");
  Concat_Strings(question, fileName);
  Concat_Strings(question, "\" ?");
  // Still held: nobody has begun to record into it since it was read.
  if (Choice_Alert(question, "No", "Yes", "", 0) == 2 && !Delete_IOFiles(name)) {
    IOError_Alert("Merged data file not deleted");
    SetZeroLength_DataFile(name);
  }
  // Closed only after the question, so the hold lasts through the deletion.
  Close_IOBytes(file);
  return true;
}
