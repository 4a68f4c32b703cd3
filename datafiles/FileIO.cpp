#include "datafiles/FileIO.h"
#include "datafiles/FileIOInternal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "appenv/Alert.h"
#include "datafiles/AmplTree.h"
#include "datafiles/AmplTreeFile.h"
#include "datafiles/DataFile.h"
#include "datafiles/FileDialog.h"
#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFile.h"
#include "datafiles/SafetyNet.h"
#include "datafiles/DataTempFile.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeTools.h"
#include "dialogs/DialogUt.h"
#include "platform/sys/SysFiles.h"
#include "platform/ui/UiDialogTables.h"
#include "runtime/Bytes.h"
#include "runtime/TermIO.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"
#include "storage/Login.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/TreeFiles.h"
#include "terminal/TermWindow.h"

// Opening an experiment file set: a new one, an existing one for
// modification or read-only; its header, its trees, the notebook text and
// the checks that a set read from disk is whole before anything is written.

namespace {

ConstStringRef Ref(const char* p) { return ConstStringRef(p, int32_t(std::strlen(p))); }

using Path = char[256];

constexpr char TreeSuffix[] = "VN";  // the two letters after the dot of ".VN"

bool AlertsPermitted() { return State_StimBase.Interactive; }

void DefaultDataFileOpened(bool, bool) {}
void Quietly() {}
bool NoMethodStore(TreeHandle&, const DataFileHeader&, bool, StringRef) { return true; }

// The companions' default tree kind keeps each record's file image as it is.
// A tree read from the other byte order can be shown but not stored back:
// the images would be written under our byte order's magic number.
bool OpaqueSwapped[3] = {};

template <int K> bool OpaqueFileToRam(void*, int32_t, int32_t, bool swapped) {
  if (swapped) OpaqueSwapped[K] = true;
  return true;
}

template <int K> bool OpaqueRamToFile(void* record, int32_t, void*& image) {
  image = record;
  return !OpaqueSwapped[K];
}

template <int K> TreeDescriptor* DefineOpaque(ConstStringRef bufferName, int32_t levels, const int32_t* fileSizes) {
  if (levels < 1 || levels > MaxLevels_Tree) return nullptr;
  OpaqueSwapped[K] = false;
  const std::span<const int32_t> sizes(fileSizes, size_t(levels));
  return Define_Tree(bufferName, levels, sizes, sizes, OpaqueFileToRam<K>, OpaqueRamToFile<K>, nullptr);
}

void NoDefaults(void*) {}

// A message about a file of the set, and the file it is about on a line of
// its own: a person who keeps several sets must know which one failed. A
// hidden path shows the file's name alone, as the notebook's lines do, and
// so does a path too long for the alert after the message: the alert's text
// is cut at its end, and the name must not be what goes.
using Message = char[640];

void NameFile(Message& message, ConstStringRef path) {
  constexpr int32_t Framing = int32_t(sizeof "\rFile: \"\"") - 1;
  Path name = "";
  if (IsHidden_FileIO(path, true) ||
      Length_Strings(message) + Framing + Length_Strings(path) > MaxItemText_UiDialogTables)
    ExtractNameFromPath_IOBase(path, name);
  Concat_Strings(message, LF_Alert);
  Concat_Strings(message, "File: \"");
  Concat_Strings(message, name[0] != '\0' ? ConstStringRef(name) : path);
  Concat_Strings(message, "\"");
}

// The notebook line for each kind of message; modal only while permitted.
void FileAlert(ConstStringRef text, ConstStringRef path, bool longForm = false) {
  Message message = "";
  Assign_Strings(message, text);
  NameFile(message, path);
  AlertOK_FileIO(message, longForm);
}

// A failed file operation: the text, the file system's reason and the file.
void FileError(const char* text, ConstStringRef path) {
  char reason[128] = "";
  Message_IOFiles(GetError_IOFiles(), reason);
  Message message = "";
  Assign_Strings(message, Ref(text));
  Concat_Strings(message, ": ");
  Concat_Strings(message, reason);
  NameFile(message, path);
  WriteAlertLine_TermIO(message);
  if (!AlertsPermitted()) return;
  Beep_Alert();
  OK_Alert(message);
}

// A set of separate files without its ".pgf" (its stores at a full disk
// landed one by one) still holds every sweep in its ".pul" and ".dat".
constexpr char MissingStimFile[] =
    "The set's stimulus file is missing: the set is opened read-only, its sweeps without their sequences.";

// A set another program holds for writing (its raw data file, held from its
// open to its close) is opened read-only: two programs appending to one file
// would store their sweeps over each other's.
constexpr char HeldElsewhere[] = "The set is opened read-only: ";
constexpr char HeldElsewhereEnd[] = " by another program.";

// A file system that keeps no locks (NFS without its lock service, sshfs)
// lets a second program write the set as well: said once for each folder.
void CannotHold(ConstStringRef path) {
  static std::vector<std::string> told;
  Path folder = "";
  ExtractPath_IOBase(path, folder);
  const std::string key(folder);
  if (std::find(told.begin(), told.end(), key) != told.end()) return;
  told.push_back(key);
  Message message = "";
  Assign_Strings(message, "The set cannot be held against other programs here: the folder's file system keeps no "
                          "locks, and another program that opens it for writing is not refused.");
  NameFile(message, path);
  WriteAlertLine_TermIO(message);
}

// The level count and file record sizes of a tree file lying at offset of file.
bool ReadTreeShape(ByteFile& file, int32_t offset, int32_t& levels, int32_t (&sizes)[MaxLevels_Tree]) {
  uint8_t head[8 + 4 * MaxLevels_Tree] = {};
  int32_t count = 8;
  if (!SetPosition_IOBytes(file, 0, offset) || !Read_IOBytes(file, count, head) || count != 8) return false;
  int32_t magic = 0;
  std::memcpy(&magic, head, 4);
  const bool swapped = magic == SwappedMagic_TreeFiles;
  if (!swapped && magic != Magic_TreeFiles) return false;
  std::memcpy(&levels, head + 4, 4);
  if (swapped) levels = SwappedInt32_Bytes(levels);
  if (levels < 1 || levels > MaxLevels_Tree) return false;
  count = 4 * levels;
  if (!Read_IOBytes(file, count, head + 8) || count != 4 * levels) return false;
  for (int32_t i = 0; i < levels; ++i) {
    std::memcpy(&sizes[i], head + 8 + 4 * i, 4);
    if (swapped) sizes[i] = SwappedInt32_Bytes(sizes[i]);
    if (sizes[i] < 0) return false;
  }
  return true;
}

bool ReadTreeShapeOfFile(const Path& path, int32_t& levels, int32_t (&sizes)[MaxLevels_Tree]) {
  ByteFile file{-1, nullptr, 0, false};
  if (!Open_IOBytes(path, nullptr, LoadMode_TreeFiles, file)) return false;
  const bool read = ReadTreeShape(file, 0, levels, sizes);
  Close_IOBytes(file);
  return read;
}

// What the open of one set knows while its trees are loaded.
struct Opening {
  Path name;             // base name with folder, no extension
  Path path;             // its raw data file
  DataFileHeader header;
  bool write;
  bool bundle;
  bool old;              // a ".pul" and ".pgf" of the older generation, converted as they load
  bool made;             // the raw data file was made for this open
  uint16_t mode;         // a new set's: the modes its raw data file is cut with
  int32_t fileLength;
  // The raw data file, opened (and held, for writing) before the set that
  // was open is closed; the set's own once the open has closed that.
  ByteFile file;
};

// A slot of the bundle that holds something.
bool SlotUsed(const Opening& o, int32_t slot) {
  return o.header.Items > slot && o.header.Item[slot].Length > 0;
}

// Where a tree comes from: the bundle's slot, a separate file, or nowhere.
enum class Source { none, bundle, file };

// Every tree loader does the same steps: shut the tree down, define it anew,
// load it from its slot or its separate file, report what the load says.
// Returns 1 loaded, 0 nothing to load, -1 failed (reported).
struct TreeLoad {
  const char* title;     // "Pulsed", "Stim", ...
  const char* extension;
  TreeDescriptor*& tree;
  TreeNodeHeader*& root;
};

int32_t LoadInto(Opening& o, const TreeLoad& t, Source source, int32_t slot) {
  char message[256];
  int32_t levels = 0;
  int32_t sizes[MaxLevels_Tree] = {};
  void* root = nullptr;
  int32_t result = 0;
  // The bundle's tree is read from the data file, a separate one from its own.
  Path path = "";
  if (source == Source::bundle) {
    Assign_Strings(path, OpenSet_FileIO().FilePath);
    result = LoadFromBundle_TreeFiles(OpenSet_FileIO().DataFile, o.header.Item[slot].Start, t.tree, levels, sizes, root);
  } else {
    Assign_Strings(path, o.name);
    Concat_Strings(path, Ref(t.extension));
    result = Load_TreeFiles(path, nullptr, t.tree, levels, sizes, root);
  }
  if (result != 0) {
    Assign_Strings(message, "Error reading ");
    Concat_Strings(message, Ref(t.title));
    Concat_Strings(message, " Tree: ");
    Concat_Strings(message, ConstStringRef(Error_Tree));
    FileAlert(message, path);
    return -1;
  }
  t.root = static_cast<TreeNodeHeader*>(root);
  return 1;
}

bool DefineFailed(const char* title) {
  char message[80] = "Error defining ";
  Concat_Strings(message, Ref(title));
  Concat_Strings(message, " Tree. ");
  AlertOK_FileIO(message, false);
  return false;
}

// A default root for a tree that has none; FALSE when it cannot be made.
bool MakeDefaultRoot(const TreeLoad& t, void (*fill)(void*)) {
  if (t.root != nullptr) return true;
  void* root = Create_Tree(t.tree, nullptr);
  if (root == nullptr) {
    char message[80] = "Error creating ";
    Concat_Strings(message, Ref(t.title));
    Concat_Strings(message, " Root");
    AlertOK_FileIO(message, false);
    return false;
  }
  fill(root);
  t.root = static_cast<TreeNodeHeader*>(root);
  return true;
}

void ShutDown(TreeDescriptor*& tree, TreeNodeHeader*& root) {
  Shutdown_Tree(tree);
  root = nullptr;
}

bool OpenPulsedFile(Opening& o) {
  TreeHandle& set = OpenSet_FileIO();
  ShutDown(set.DataTree, set.DataRoot);
  set.DataTree = Define_PulsedFile("PulsedBuf.VN");
  if (set.DataTree == nullptr) return DefineFailed("Pulsed");
  const TreeLoad t{"Pulsed", ".pul", set.DataTree, set.DataRoot};
  const Source source = o.bundle && o.header.Items > PulItem_DataFile ? Source::bundle : Source::file;
  if (LoadInto(o, t, source, PulItem_DataFile) < 0) return false;
  if (LoadResult_PulsedFile == LoadedSwapped_PulsedFile) ReportSwapped_PulsedFile();
  return true;
}

bool OpenStimFile(Opening& o) {
  TreeHandle& set = OpenSet_FileIO();
  ShutDown(set.StimTree, set.StimRoot);
  set.StimTree = Define_StimFile("StimBuf.VN");
  if (set.StimTree == nullptr) return DefineFailed("Stim");
  const TreeLoad t{"Stim", ".pgf", set.StimTree, set.StimRoot};
  const Source source = o.bundle && o.header.Items > PgfItem_DataFile ? Source::bundle : Source::file;
  Path pgf = "";
  Assign_Strings(pgf, o.name);
  Concat_Strings(pgf, ".pgf");
  if (source == Source::file && !FileExists_FileIO(pgf)) {
    // Its sweeps are in the ".pul" and the ".dat" all the same; the set was
    // made read-only before it was opened, so that no store takes the
    // missing sequences for none.
    FileAlert(MissingStimFile, pgf);
    if (o.write) return false;
    return MakeDefaultRoot(t, [](void* root) { FillDefaultRoot_PgfPool(static_cast<StimRootRecord*>(root)); });
  }
  if (LoadInto(o, t, source, PgfItem_DataFile) < 0) return false;
  ComputeFixed_CheckStim(set.StimRoot);
  if (LoadResult_StimFile == LoadedSwapped_StimFile) ReportSwapped_StimFile();
  return true;
}

// Where a tree that may be absent comes from: a bundle's slot when the
// bundle has that many slots, else the separate file when there is one.
Source OptionalSource(const Opening& o, bool slotCounts, int32_t slot, const char* extension) {
  if (o.bundle && slotCounts) return SlotUsed(o, slot) ? Source::bundle : Source::none;
  Path path = "";
  Assign_Strings(path, o.name);
  Concat_Strings(path, Ref(extension));
  return FileExists_FileIO(path) ? Source::file : Source::none;
}

Source AmplSource(const Opening& o) {
  return OptionalSource(o, o.header.Items > AmpItem_DataFile, AmpItem_DataFile, ".amp");
}

// A bundle of fewer than five slots keeps its solutions, if any, beside it.
Source SolSource(const Opening& o) { return OptionalSource(o, o.header.Items >= 5, SolItem_DataFile, ".sol"); }

bool OpenAmplFile(Opening& o) {
  TreeHandle& set = OpenSet_FileIO();
  ShutDown(set.AmplTree, set.AmplRoot);
  const Source source = AmplSource(o);
  if (source == Source::none) return true;  // the amplifier kept no states
  if (!DefineTree_AmplTree(set.AmplTree)) return DefineFailed("Amplifier");
  const TreeLoad t{"Amplifier", ".amp", set.AmplTree, set.AmplRoot};
  if (LoadInto(o, t, source, AmpItem_DataFile) < 0) return false;
  if (!MakeDefaultRoot(t, [](void* root) { FillDefaultRoot_AmplTree(static_cast<AmplRootRecord*>(root)); }))
    return false;
  TreeLoadResult_AmplTree();
  return true;
}

// The shape of a companion tree: from its slot or file, else the kind's own.
void CompanionShape(Opening& o, Source source, int32_t slot, const Path& path, int32_t& levels,
                    int32_t (&sizes)[MaxLevels_Tree]) {
  bool read = false;
  if (source == Source::bundle) read = ReadTreeShape(OpenSet_FileIO().DataFile, o.header.Item[slot].Start, levels, sizes);
  if (source == Source::file) read = ReadTreeShapeOfFile(path, levels, sizes);
  if (!read) {
    // A fresh tree of the kind: root and records of a word each until the
    // kind's own module says more.
    for (int32_t i = 0; i < levels; ++i) sizes[i] = 8;
  }
}

struct Companion {
  const char* title;
  const char* extension;
  int32_t slot;
  int32_t levels;  // of a fresh tree
  const CompanionTree_FileIO& procs;
  TreeDescriptor*& tree;
  TreeNodeHeader*& root;
};

// Loads a companion tree; defaultRoot: a missing one gets a default root
// (analysis and marker trees), else it stays absent (solutions).
bool OpenCompanion(Opening& o, const Companion& c, Source source, bool defaultRoot) {
  ShutDown(c.tree, c.root);
  Path path = "";
  Assign_Strings(path, o.name);
  Concat_Strings(path, Ref(c.extension));
  if (source == Source::file && !FileExists_FileIO(path)) source = Source::none;
  if (source == Source::none && !defaultRoot) return true;
  int32_t levels = c.levels;
  int32_t sizes[MaxLevels_Tree] = {};
  CompanionShape(o, source, c.slot, path, levels, sizes);
  char bufferName[40] = "";
  Assign_Strings(bufferName, Ref(c.title));
  if (std::strcmp(c.title, "Analysis-Plot") == 0) Assign_Strings(bufferName, "OnlinePlot");
  Concat_Strings(bufferName, "Buf.VN");
  c.tree = c.procs.Define(ConstStringRef(bufferName), levels, sizes);
  if (c.tree == nullptr) return DefineFailed(c.title);
  const TreeLoad t{c.title, c.extension, c.tree, c.root};
  if (source != Source::none) {
    if (LoadInto(o, t, source, c.slot) < 0) return false;
    c.procs.LoadResult();
  }
  return MakeDefaultRoot(t, c.procs.FillDefaultRoot);
}

// A set written with solutions is refused for writing without them (before
// it is loaded: WritableContents).
bool OpenSolFile(Opening& o) {
  TreeHandle& set = OpenSet_FileIO();
  const Companion c{"Solution", ".sol", SolItem_DataFile, 2, Hook_SolTree_SolFile, set.SolTree, set.SolRoot};
  return OpenCompanion(o, c, SolSource(o), false);
}

bool OpenOnlinePlotFile(Opening& o) {
  TreeHandle& set = OpenSet_FileIO();
  Source source = Source::file;
  if (o.bundle) source = SlotUsed(o, OnlItem_DataFile) ? Source::bundle : Source::none;
  const Companion c{"Analysis-Plot", ".onl", OnlItem_DataFile, 3, Hook_OnlineTree_OnlineProcs, set.OnlinePlotTree,
                    set.OnlinePlotRoot};
  return OpenCompanion(o, c, source, true);
}

bool OpenMarkerFile(Opening& o) {
  TreeHandle& set = OpenSet_FileIO();
  Source source = Source::file;
  if (o.bundle) source = o.header.Items > MrkItem_DataFile && SlotUsed(o, MrkItem_DataFile) ? Source::bundle : Source::none;
  const Companion c{"Marker", ".mrk", MrkItem_DataFile, 2, Hook_MarkerTree_MarkerProcs, set.MarkerTree,
                    set.MarkerRoot};
  return OpenCompanion(o, c, source, true);
}

void DoLoadNotebook(const Opening& o) {
  if (!Settings_Setup.NotebookAutoStore) return;
  WriteLn_TermIO();
  Path name = "";
  Assign_Strings(name, o.name);
  Concat_Strings(name, ".txt");
  Assign_Strings(FileName_TermWindow, name);
  bool loaded = false;
  if (o.bundle && o.header.Items > TxtItem_DataFile) {
    const BundleItem& item = o.header.Item[TxtItem_DataFile];
    loaded = item.Length > 0 && LoadNotebook_TermWindow(OpenSet_FileIO().DataFile, item.Start, item.Length);
  } else {
    loaded = FileExists_FileIO(name) && Revert_TermWindow(name, false);
  }
  if (!loaded && o.write) {
    ClearNotebook_TermWindow();
  } else {
    Update_TermWindow();
  }
  if (loaded) {
    Path title = "";
    ExtractNameFromPath_IOBase(name, title);
    SetTitle_TermWindow(title);
  } else {
    FileName_TermWindow[0] = '\0';
    SetTitle_TermWindow("Notebook");
  }
}

bool OpenTreeFiles(Opening& o, bool old) {
  if (old) {
    if (!LoadOldPulAndPgf_FileIO(o.name, o.write)) return false;
  } else if (!OpenPulsedFile(o) || !OpenStimFile(o)) {
    return false;
  }
  if (!CheckMaxPoints_FileIO()) return false;
  if (!OpenAmplFile(o) || !OpenSolFile(o) || !OpenOnlinePlotFile(o) || !OpenMarkerFile(o)) return false;
  char message[256] = "";
  if (!Hook_LoadMethods_MethodProcs(OpenSet_FileIO(), o.header, o.bundle, StringRef(message))) {
    AlertOK_FileIO(message, false);
    return false;
  }
  DoLoadNotebook(o);
  FixTraceSolutions_FileIO();
  FixPulsedHolding_FileIO();
  FixTraceKind_FileIO();
  return true;
}

// Every slot in use must lie within the file: a damaged directory must not
// send a tree load or a notebook read somewhere else.
bool BundleItemsInFile(const Opening& o) {
  if (GetFileKind_DataFile(o.header.Signature) != BundleKind_DataFile) return true;
  const int32_t items = o.header.Items > BundleItems_DataFile ? BundleItems_DataFile : o.header.Items;
  for (int32_t k = 0; k < items; ++k) {
    const BundleItem& item = o.header.Item[k];
    if (item.Length == 0) continue;
    if (item.Start >= 0 && item.Length > 0 && int64_t(item.Start) + item.Length <= o.fileLength) continue;
    char message[300] = "Open data file failed: bundle item ";
    char extension[9] = {};
    std::memcpy(extension, item.Extension, 8);
    Concat_Strings(message, "\"");
    Concat_Strings(message, ConstStringRef(extension));
    Concat_Strings(message, "\" lies beyond the file end!");
    // A bundle keeps its trees behind the samples: a file cut short loses
    // them first, and nothing else says which sweeps it held.
    const bool cutShort = item.Start >= 0 && item.Length > 0;
    if (cutShort)
      Concat_Strings(message, " The data file was cut short, and the set's trees, kept at its end, with it: its "
                              "sweeps cannot be named.");
    FileAlert(message, o.path, cutShort);
    return false;
  }
  return true;
}

void WriteOpenedLine(bool newSet, bool write) {
  const TreeHandle& set = OpenSet_FileIO();
  if (newSet) {
    WriteLine_TermIO("New file opened read-write: ");
  } else if (write) {
    WriteLine_TermIO("Existing file opened read-write: ");
  } else {
    WriteLine_TermIO("Existing File opened read-only: ");
  }
  WriteString_TermIO("  \"");
  WriteFileName_FileIO(set.FilePath);
  WriteString_TermIO("\". ");
  WriteLn_TermIO();
}

// ---- The raw data file, made ready while the set that is open stays open

// Why a modification cannot write the set.
enum class Unwritable { heldElsewhere, refused, noStimFile, cutShort };

constexpr char NotForModification[] = "The set is not opened for modification: ";

// A caller that must write (a controller, who would not see the set open
// read-only and would record into nothing) is refused, and told why;
// otherwise the set opens read-only, as "Open Read Only" opens it, and only
// another program's hold needs saying: the stimulus file's absence is said
// as the set loads, and this user's own rights are no news.
bool CannotWrite(Opening& o, Unwritable why, int32_t code, bool mustWrite) {
  Message message = "";
  if (!mustWrite) {
    o.write = false;
    if (why != Unwritable::heldElsewhere) return true;
    Assign_Strings(message, Ref(HeldElsewhere));
    ConcatMessage_IOFiles(message, OpenForWrite_SysFiles, Ref(HeldElsewhereEnd));
    FileAlert(message, o.path);
    return true;
  }
  Assign_Strings(message, Ref(NotForModification));
  switch (why) {
    case Unwritable::heldElsewhere:
      ConcatMessage_IOFiles(message, code, Ref(HeldElsewhereEnd));
      break;
    case Unwritable::refused:
      Concat_Strings(message, "this user may not write it: ");
      ConcatMessage_IOFiles(message, code, ".");
      break;
    case Unwritable::noStimFile:
      Concat_Strings(message, "its stimulus file is missing.");
      break;
    case Unwritable::cutShort:
      Concat_Strings(message, "the data file was cut short.");
      break;
  }
  FileAlert(message, o.path);
  OpenResult_FileIO = NotWritable_OpenResult;
  return false;
}

bool OpenForReading(Opening& o) {
  if (DoOpen_IOBase(o.path, nullptr, 33, o.file) || DoOpen_IOBase(o.path, nullptr, 1, o.file)) return true;
  FileError("File not opened", o.path);
  return false;
}

// The prepared raw data file is given up; one made for this open goes again
// (removed while still held, so no other program takes it on its way out).
void DropDataFile(Opening& o) {
  if (!o.file.open) return;
  if (o.made) Delete_IOFiles(o.path);
  DoClose_IOBase(o.file);
}

bool AmplifierRecordsFit(const Opening& o) {
  const bool loaded = AmplSource(o) != Source::none;
  const char* reason = nullptr;
  if (!Hook_UseStateTree_Amplifier() && loaded) reason = "   it originates from an Kova/N !";
  if (Hook_UseStateTree_Amplifier() && !loaded) reason = "   it does NOT contain the required amplifier records !";
  if (reason == nullptr) return true;
  char message[160] = "Cannot append to this file: ";
  Concat_Strings(message, ConstStringRef(LF_Alert));
  Concat_Strings(message, Ref(reason));
  FileAlert(message, o.path);
  return false;
}

// A raw data file without a header this program knows may be anything:
// appending to it is the user's decision, and the safe answer is the default.
bool ModifyUnknownKind(const Opening& o) {
  if (GetFileKind_DataFile(o.header.Signature) != NoKind_DataFile) return true;
  char question[200] = "The data file has no known header.";
  Concat_Strings(question, ConstStringRef(LF_Alert));
  Concat_Strings(question, "Open it for modification anyway?");
  WriteAlertLine_TermIO("The data file has no known header. ");
  constexpr int32_t ModifyButton = 3;
  return Choice_Alert(question, "Cancel", "", "Modify", 1) == ModifyButton;
}

bool ShorterThanHeader(const Opening& o) { return o.fileLength < HeaderSize_DataFile; }

// What a set holds that this program does not append to, known from its
// header and the files beside it before anything of it is loaded.
bool WritableContents(const Opening& o) {
  if (SolSource(o) == Source::none && Settings_Setup.SolBaseOn) {
    FileAlert("Error - This file has no solution file, yet one is require, when \"Solution Base\" is active.", o.path);
    return false;
  }
  const DataFileHeader& h = o.header;
  const char* refusal = nullptr;
  if (o.bundle && h.Items >= 5 && h.Item[SolItem_DataFile].Length > 0 && !Settings_Setup.SolBaseOn) {
    refusal = "   file contains a solution file and \"Solution Base\" is off !";
  } else if (o.bundle && h.Items >= 6 && h.Item[TxtItem_DataFile].Length > 0 && !Settings_Setup.NotebookAutoStore) {
    refusal = "   file contains a notebook file and \"NotebookAutoStore\" is off !";
  }
  if (refusal != nullptr) {
    char message[200] = "Cannot open with write permission: ";
    Concat_Strings(message, ConstStringRef(LF_Alert));
    Concat_Strings(message, Ref(refusal));
    FileAlert(message, o.path, true);
    return false;
  }
  return AmplifierRecordsFit(o);
}

// A new set's raw data file, held since PrepareDataFile, is cut (a set of
// that name the person chose to replace goes only now) and gets its header.
bool MakeNewDataFile(Opening& o) {
  if (!CutHeldDataFile_FileIO(o.file, o.mode) || !WriteHeader_DataFile(o.header, o.file, true, false)) {
    FileError("Cannot write to data file", o.path);
    DropDataFile(o);
    return false;
  }
  if (!GetLength_IOBytes(o.file, o.fileLength)) o.fileLength = 0;
  return true;
}

// Opens the raw data file of the set to open, holds it when it is to be
// written (once, from here to its close), reads its header and asks all that
// can refuse the open short of loading its trees; the set that is open
// stays open meanwhile. FALSE: refused and said, nothing left open or made.
bool PrepareDataFile(Opening& o, bool newSet, bool mustWrite) {
  SetEncryption_Login(o.path, newSet, o.write);
  const uint16_t flushBit = Settings_Setup.FileFlush != 0 ? 0x8000 : 0;
  if (newSet) {
    o.made = !FileExists_FileIO(o.path);
    // Held as it is: a set of this name the person chose to replace is cut
    // by MakeNewDataFile, once nothing can refuse the open any more.
    o.mode = uint16_t(59 | flushBit);
    if (!OpenHeldDataFile_FileIO(o.path, o.mode, o.file, false)) {
      FileError("File not opened", o.path);
      return false;
    }
    std::memset(&o.header, 0, sizeof o.header);
    return true;
  }
  if (o.write && !OpenHeldDataFile_FileIO(o.path, uint16_t(39 | flushBit), o.file)) {
    const int32_t code = Result_IOBase;
    if (code == OpenForWrite_SysFiles) {
      if (!CannotWrite(o, Unwritable::heldElsewhere, code, mustWrite)) return false;
    } else if (WriteRefused_SysFiles(code)) {
      if (!CannotWrite(o, Unwritable::refused, code, mustWrite)) return false;
    } else {
      FileError("Error opening file (read-write)", o.path);
      return false;
    }
  }
  if (!o.write && !OpenForReading(o)) return false;
  if (!ReadHeader_DataFile(o.header, o.file, o.write, true)) {
    DropDataFile(o);
    return false;
  }
  o.bundle = GetFileKind_DataFile(o.header.Signature) == BundleKind_DataFile;
  if (!GetLength_IOBytes(o.file, o.fileLength)) o.fileLength = 0;
  Path pgf = "";
  Assign_Strings(pgf, o.name);
  Concat_Strings(pgf, ".pgf");
  if (o.write && !o.bundle && !FileExists_FileIO(pgf)) {
    // Its sweeps are in the ".pul" and the ".dat" all the same, but a store
    // would take the missing sequences for none.
    if (!CannotWrite(o, Unwritable::noStimFile, 0, mustWrite)) {
      DropDataFile(o);
      return false;
    }
    DoClose_IOBase(o.file);  // and the hold with it
    if (!OpenForReading(o)) return false;
  }
  Path base = "";
  Assign_Strings(base, o.name);
  // A file without a known header is asked about now, unless it is shorter
  // than a header: that is most often a set cut short, which opens
  // read-only without a question once its trees say so.
  const bool checked = BundleItemsInFile(o) && (o.bundle || CheckTreeVersions_FileIO(base, o.old, o.write)) &&
                       (!o.write || (WritableContents(o) && (ShorterThanHeader(o) || ModifyUnknownKind(o))));
  if (!checked) DropDataFile(o);
  return checked;
}

// The prepared raw data file becomes the open set's, once the set that was
// open is closed.
bool InstallDataFile(Opening& o, bool newSet) {
  TreeHandle& set = OpenSet_FileIO();
  ExtractNameFromPath_IOBase(o.name, set.FileName);
  // At most 29 characters of the name and the two letters: 31 in all.
  char heapName[40] = "";
  Assign_Strings(heapName, ConstStringRef(set.FileName, 28));
  Concat_Strings(heapName, TreeSuffix);
  if (set.FileHeap != nullptr) Delete_Buffer(set.FileHeap);
  set.FileHeap = Enter_Buffer(heapName, BufferOrganization::heap);
  if (set.FileHeap == nullptr) {
    AlertOK_FileIO("OpenDataFile - allocation of heap failed", false);
    DropDataFile(o);
    return false;
  }
  set.DataFile = o.file;
  o.file = ByteFile{-1, nullptr, 0, false};
  Assign_Strings(set.FilePath, o.path);
  if (newSet) {
    // Nothing of an older set of this name may be read with the new one.
    CloseAndDelete_DataTempFile();
    DeleteAllTreeFiles();
  }
  set.FileKind = GetFileKind_DataFile(o.header.Signature);
  set.ReadWrite = o.write;
  set.WritePosition = 0;
  if (IsHidden_FileIO(o.path, true)) {
    // A hidden path is not remembered beyond the folder the setting had.
    Path folder = "";
    ExtractPath_IOBase(Settings_Setup.DataFile, folder);
    Assign_Strings(Settings_Setup.DataFile, folder);
  } else {
    Assign_Strings(Settings_Setup.DataFile, o.path);
  }
  return true;
}

// A bundle opened for writing is unpacked: appending works on separate files.
bool Unbundle(const Opening& o) {
  const DataFileHeader& h = o.header;
  bool skip;
  if (!Hook_UseStateTree_Amplifier()) {
    skip = h.Items > AmpItem_DataFile && h.Item[AmpItem_DataFile].Length > 0;
  } else {
    skip = h.Items <= AmpItem_DataFile || h.Item[AmpItem_DataFile].Length == 0;
  }
  if (skip || DoStoreTreeFiles(false)) return true;
  char message[200] = "Cannot open with write permission: ";
  Concat_Strings(message, ConstStringRef(LF_Alert));
  Concat_Strings(message, "   could not un-bundle the bundle file!");
  FileAlert(message, o.path, true);
  return false;
}

bool SamplesCutOff() {
  int32_t length = 0;
  return GetLength_IOBytes(OpenSet_FileIO().DataFile, length) && EndPosition_DataFile() > length;
}

// A set cut short is open read-only: says how many of its sweeps do not
// replay, since samples of theirs lie beyond the file's end, and which is
// the first.
void WarnCutShort() {
  const TreeHandle& set = OpenSet_FileIO();
  int32_t sweeps = 0;
  int32_t cut = 0;
  int32_t first[3] = {};
  void* root = set.DataRoot;
  for (int32_t g = 1; root != nullptr && g <= Entries_Tree(root); ++g) {
    void* group = Get_Tree(root, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      void* series = Get_Tree(group, s);
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
        ++sweeps;
        if (SweepInFile_DataFile(Get_Tree(series, w))) continue;
        if (cut++ == 0) first[0] = g, first[1] = s, first[2] = w;
      }
    }
  }
  char text[300] = "The data file was cut short: the set is opened read-only.";
  // A header cut off a set without samples leaves every sweep whole.
  if (cut > 0)
    std::snprintf(text, sizeof text,
                  "The data file was cut short: the set is opened read-only, and %d of its %d sweeps, whose samples "
                  "lie beyond its end, do not replay (the first: group %d, series %d, sweep %d).",
                  int(cut), int(sweeps), int(first[0]), int(first[1]), int(first[2]));
  // The long form: the short alert's box clips the line naming the file.
  FileAlert(Ref(text), set.FilePath, true);
}


// Whether path names the raw data file this program writes now: its own
// hold would refuse a second open, so that set is closed before it opens again.
bool WritesNow(ConstStringRef path) {
  const TreeHandle& set = OpenSet_FileIO();
  if (!SetIsOpen_FileIO() || !set.ReadWrite) return false;
  Path full = "";
  bool same = false;
  return FullPath_IOBase(path, full) && SameFile_SysFiles(set.DataFile.reference, full, same) == NoErr_SysFiles &&
         same;
}

// What can refuse the open is asked before the set that is open is closed:
// a refused open leaves that set open as it was, writable if it was. A set
// this user may read but not write (a colleague's recording, a locked
// volume), one another program writes, or one that lacks its sequences
// opens read-only, as "Open Read Only" opens it, unless mustWrite. closed:
// the set that was open was closed (on FALSE: the open failed after that).
bool DoOpenFiles(const Path& name, bool newSet, bool write, bool mustWrite, bool& closed) {
  Opening o{};
  o.file = ByteFile{-1, nullptr, 0, false};
  Assign_Strings(o.name, name);
  StripExtension_IOBase(o.name);
  Assign_Strings(o.path, o.name);
  Concat_Strings(o.path, ".dat");
  o.write = write;
  // The set this program writes is closed first: its own hold would refuse it.
  closed = WritesNow(o.path);
  if (closed) CloseFiles_FileIO(true);
  if (!PrepareDataFile(o, newSet, mustWrite)) return false;
  char reserve[256] = "";
  Assign_Strings(reserve, OldPath_SafetyNet);
  const bool hadReserve = SafetyFile_SafetyNet[0] != '\0';
  // The reserve is the last question that can refuse: a refused one leaves
  // the set that is open open, and a set this one was to replace whole.
  if (o.write && !Create_SafetyNet(o.path)) {
    DropDataFile(o);
    return false;
  }
  if (newSet && !MakeNewDataFile(o)) return false;
  if (!closed) CloseFiles_FileIO(true);
  closed = true;
  // Closing left fresh empty trees; a new set starts with them.
  if (newSet && OpenSet_FileIO().DataRoot == nullptr) {
    DropDataFile(o);
    CloseFiles_FileIO(false);
    return false;
  }
  if (!InstallDataFile(o, newSet)) {
    CloseFiles_FileIO(false);
    return false;
  }
  if (!newSet) {
    const bool loaded = OpenTreeFiles(o, o.old);
    // A set cut short is never written: its trees name samples the file
    // does not hold, and a store would lengthen it over the gap. It opens
    // read-only, as "Open Read Only" opens it, and the reserve made for
    // writing it goes again.
    if (loaded && o.write && SamplesCutOff()) {
      CloseFiles_FileIO(false);
      if (!hadReserve || std::strcmp(reserve, OldPath_SafetyNet) != 0) Delete_SafetyNet(false);
      if (mustWrite) return CannotWrite(o, Unwritable::cutShort, 0, true);
      bool again = false;
      return DoOpenFiles(name, false, false, false, again);
    }
    const bool unknownRefused = o.write && ShorterThanHeader(o) && !ModifyUnknownKind(o);
    if (!loaded || unknownRefused || (o.write && o.bundle && !Unbundle(o))) {
      CloseFiles_FileIO(false);
      return false;
    }
  } else if (!OpeningDataFile_Login()) {
    CloseFiles_FileIO(false);
    return false;
  }
  TreeHandle& set = OpenSet_FileIO();
  ResetCurrWritePos_DataFile();
  int32_t length = 0;
  if (!GetLength_IOBytes(set.DataFile, length)) {
    FileError("Error getting filelength", set.FilePath);
    CloseFiles_FileIO(false);
    return false;
  }
  // Traces said to lie past the end of a set open for writing: nothing is
  // appended to it nor its trees rewritten. (A set cut short was opened
  // read-only above.)
  const bool cutShort = set.WritePosition > length;
  if (cutShort && o.write) {
    FileAlert("Open data file failed: write pointer points beyond file end!", set.FilePath);
    CloseFiles_FileIO(false);
    return false;
  }
  // Said only now that the set is open: a damaged file is reported by its
  // failure alone, never as opened first.
  WriteOpenedLine(newSet, o.write);
  if (cutShort) WarnCutShort();
  ComputeYrange_FileIO();
  if (o.write) {
    FlushSet_FileIO();
    State_StimBase.StoreData = true;
    set.Native = IsNative_DataFile();
  } else {
    set.Native = true;
  }
  if (set.DataRoot != nullptr) Hook_NewSelection_TreeDialog(set.DataRoot, false);
  UpdateMenus_FileIO();
  ShowWindow_TreeProcs();
  SetOpened_FileDialog();
  DataFileOpened_Login();
  Hook_DataFileOpened_StelCommIO(newSet, o.write);
  return true;
}

}  // namespace

namespace {
constexpr uint16_t Cutting = ModeCreate_IOBase | ModeTruncate_IOBase;
}  // namespace

bool CutHeldDataFile_FileIO(ByteFile& file, uint16_t mode) {
  const bool cut = SetLength_IOBytes(file, 0);
  if ((mode & ModeCreate_IOBase) != 0) mode = uint16_t((mode | ModeTruncate_IOBase) & ~ModeAppend_IOBase);
  file.mode = mode;
  return cut;
}

bool OpenHeldDataFile_FileIO(ConstStringRef path, uint16_t mode, ByteFile& file, bool cutNow) {
  const bool cut = (mode & Cutting) != 0;
  if ((mode & ModeCreate_IOBase) != 0) {
    // Made without cutting: one another program made meanwhile is cut only
    // once it is ours.
    Path full = "";
    if (!FullPath_IOBase(path, full)) return false;
    const int16_t made = Create_SysFiles(full);
    if (made != NoErr_SysFiles && made != Exists_SysFiles) {
      Result_IOBase = made == FileNotFound_IOBase ? NotAFolder_IOBase : made;
      return false;
    }
  }
  if (!DoOpen_IOBase(path, nullptr, cut ? uint16_t(mode & ~(Cutting | ModeAppend_IOBase)) : mode, file)) return false;
  bool held = false;
  const int16_t hold = HoldForWrite_SysFiles(file.reference, held);
  if (hold != NoErr_SysFiles) {
    DoClose_IOBase(file);
    Result_IOBase = hold;
    return false;
  }
  if (!held) CannotHold(path);
  // As the open would have cut it, its result unreported alike.
  if (cut && cutNow) CutHeldDataFile_FileIO(file, mode);
  Result_IOBase = NoError_IOBase;
  return true;
}

bool FileExists_FileIO(ConstStringRef path) {
  Path full = "";
  if (!FullPath_IOBase(path, full)) return false;
  FileInfo_SysFiles info{};
  return GetInfo_SysFiles(full, info) == NoErr_SysFiles && info.Exists && !info.IsFolder;
}

CompanionTree_FileIO Hook_OnlineTree_OnlineProcs = {DefineOpaque<0>, NoDefaults, Quietly};
CompanionTree_FileIO Hook_MarkerTree_MarkerProcs = {DefineOpaque<1>, NoDefaults, Quietly};
CompanionTree_FileIO Hook_SolTree_SolFile = {DefineOpaque<2>, NoDefaults, Quietly};
bool (*Hook_LoadMethods_MethodProcs)(TreeHandle&, const DataFileHeader&, bool, StringRef) = NoMethodStore;
void (*Hook_DataFileOpened_StelCommIO)(bool, bool) = DefaultDataFileOpened;
void (*Hook_NewFileOpened_ShowPulsed)() = Quietly;
void (*Hook_ResetOnlineControl_OnlineDialog)() = Quietly;
void (*Hook_Update_MainMenus)() = Quietly;
void (*Hook_UpdateFileMenu_MainMenus)() = Quietly;

void UpdateMenus_FileIO() {
  Hook_UpdateFileMenu_MainMenus();
  Hook_Update_MainMenus();
}

void AlertOK_FileIO(ConstStringRef message, bool longForm) {
  WriteAlertLine_TermIO(message);
  if (!AlertsPermitted()) return;
  if (longForm) {
    Choice_Alert(message, "", "", "OK", 3);
  } else {
    OK_Alert(message);
  }
}

namespace {

// An open that did not open its set says what became of the set that was
// open: left as it was, or closed before the open failed, which nothing
// else would tell the person who records next.
void NoteNotOpened(const Path& was) {
  if (OpenResult_FileIO == Opened_OpenResult) OpenResult_FileIO = Refused_OpenResult;
  if (was[0] == '\0' || SetIsOpen_FileIO()) return;
  Assign_Strings(ClosedByOpen_FileIO, was);
  if (OpenResult_FileIO == Refused_OpenResult) OpenResult_FileIO = Failed_OpenResult;
  Message message = "The set that was open was closed before the open failed: no set is open now.";
  NameFile(message, was);
  WriteAlertLine_TermIO(message);
}

bool OpenSet(bool skipAccessCheck, bool selectFile, uint8_t kind, bool mustWrite) {
  OpenResult_FileIO = Opened_OpenResult;
  ClosedByOpen_FileIO[0] = '\0';
  Path was = "";
  if (SetIsOpen_FileIO()) Assign_Strings(was, OpenSet_FileIO().FilePath);
  if (!skipAccessCheck && !FileAccessAllowed_FileIO()) {
    NoteNotOpened(was);
    return false;
  }
  Path name = "";
  bool newSet = false;
  bool write = false;
  bool opened = false;
  bool closed = false;
  bool blocked = false;
  bool saved = false;
  if (GetFilename_FileIO(selectFile, kind, name, newSet, write)) {
    // No window may draw half-loaded trees.
    BlockAsyncUpdates_DialogUt(saved);
    blocked = true;
    opened = DoOpenFiles(name, newSet, write, mustWrite, closed);
  }
  // The windows follow the set that is open now. An open refused before the
  // close changed nothing, and takes nothing the person set up for that set
  // (a marker text typed, the analysis method chosen).
  if (opened || closed) {
    FileOpenedOrMerged_TreeProcs();
    Hook_ResetOnlineControl_OnlineDialog();
    Hook_Reset_MarkerDialog();
    Hook_NewFileOpened_ShowPulsed();
  }
  if (blocked) RestoreAsyncUpdates_DialogUt(saved);
  if (!opened) NoteNotOpened(was);
  return opened;
}

}  // namespace

uint8_t OpenResult_FileIO = Opened_OpenResult;
char ClosedByOpen_FileIO[256] = "";

bool OpenFiles_FileIO(bool skipAccessCheck, bool selectFile, uint8_t kind, bool) {
  return OpenSet(skipAccessCheck, selectFile, kind, false);
}

bool OpenNamed_FileIO(uint8_t kind, bool mustWrite) { return OpenSet(false, false, kind, mustWrite); }

bool FileAccessAllowed_FileIO() {
  const ProgramState& s = State_StimBase;
  if (!(s.Acquiring || s.ProtocolRunning) || s.ControlStatus > StatusBreak_StimBase) return true;
  WriteAlertLine_TermIO("Cannot access files: still acquiring or busy... ");
  return false;
}

void ComputeYrange_FileIO() {
  TreeHandle& set = OpenSet_FileIO();
  if (set.DataRoot == nullptr) return;
  const int32_t points = State_StimBase.MaxSamplePoints;
  float* samples = nullptr;
  if (points <= 0 || !Hook_AllocateTempBuffer_Display(0, samples) || samples == nullptr) {
    WriteAlertLine_TermIO("ComputeYrange - temp. storage failed.");
    return;
  }
  const auto load = [&](void* sweep, TraceRecord* trace) {
    if (trace->ADChannel == 0) {
      const int32_t stimCount = static_cast<SweepRecord*>(sweep)->StimCount;
      void* stimulation = stimCount >= 1 ? Get_Tree(set.StimRoot, stimCount) : nullptr;
      trace->ADChannel = GetSourceChannel_TreeTools(static_cast<StimulationRecord*>(stimulation), trace);
    }
    if (trace->YRangeValid || trace->DataPoints <= 0) return true;
    // A trace of a file cut short is left without its range; the open says
    // which sweeps lack their samples.
    if (!InFile_DataFile(trace)) return true;
    trace->SampleBuffer = samples;
    trace->SampleHeap = nullptr;
    trace->BufferBytes = points * int32_t(sizeof(float));
    const bool loaded = LoadRawTrace_DataFile(sweep, trace, nullptr, trace->DataPoints, 0, false, false);
    trace->SampleBuffer = nullptr;
    trace->BufferBytes = 0;
    trace->LoadedPoints = 0;
    return loaded;
  };
  void* root = set.DataRoot;
  for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
    void* group = Get_Tree(root, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      void* series = Get_Tree(group, s);
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
        void* sweep = Get_Tree(series, w);
        for (int32_t t = 1; t <= Entries_Tree(sweep); ++t) {
          // The first trace that cannot be loaded ends the walk.
          if (!load(sweep, static_cast<TraceRecord*>(Get_Tree(sweep, t)))) return;
        }
      }
    }
  }
}

void LoadNotebook_FileIO() {
  if (!SetIsOpen_FileIO()) return;
  Opening o{};
  Assign_Strings(o.name, OpenSet_FileIO().FilePath);
  StripExtension_IOBase(o.name);
  o.write = OpenSet_FileIO().ReadWrite;
  if (!ReadHeader_DataFile(o.header, OpenSet_FileIO().DataFile, false, false)) return;
  o.bundle = GetFileKind_DataFile(o.header.Signature) == BundleKind_DataFile;
  DoLoadNotebook(o);
}

