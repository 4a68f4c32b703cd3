#include <cstring>

#include "analysis/OnlineBase.h"
#include "analysis/OnlineFile.h"
#include "analysis/OnlineFill.h"
#include "analysis/OnlineTree.h"
#include "analysiseditor/OnlineProcs.h"
#include "analysiseditor/OnlineProcsInternal.h"
#include "appenv/Alert.h"
#include "datafiles/FileIO.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "platform/sys/SysFiles.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "stimulus/PgfPool.h"
#include "storage/IOFiles.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/TreeFiles.h"

// The analysis file (".onl"): loaded into a new master pool, the working
// pool saved to it, and the methods of another file merged in.

using namespace onlineedit;

namespace {

using Path = char[256];

bool FileExists(ConstStringRef path) {
  int32_t length = 0;
  return Lookup_IOFiles(path, length);
}

// The default analysis template of a first start: "Setup_Protocols" of the
// common folder, else the one beside the program.
void DefaultTemplateIn(StringRef path, ConstStringRef folder) {
  Assign_Strings(path, folder);
  const int32_t length = Length_Strings(ConstStringRef(path));
  if (length > 0 && path.Chars[length - 1] != '/') Concat_Strings(path, "/");
  Concat_Strings(path, "Setup_Protocols/DefAnal_");
  Concat_Strings(path, Hook_MultiAmplifier_Amplifier() ? ConstStringRef("Multi") : ConstStringRef("Single"));
  Concat_Strings(path, ".onl");
}

void DefaultTemplate(StringRef path) {
  DefaultTemplateIn(path, ConstStringRef(C().CommonPath));
  if (FileExists(ConstStringRef(path))) return;
  Path folder = "";
  ProgramFolder_SysFiles(folder, 255);
  Path shipped = "";
  DefaultTemplateIn(StringRef(shipped), ConstStringRef(folder));
  if (FileExists(ConstStringRef(shipped))) Assign_Strings(path, ConstStringRef(shipped));
}

// Whether the user has an analysis file already: the configured one, or one
// under the kind's own name in the common folder, where the default
// template's pool is stored once it was loaded.
bool UsersFileThere() {
  if (Length_Strings(ConstStringRef(C().OnlineFile)) > 0 && FileExists(ConstStringRef(C().OnlineFile))) return true;
  Path kindFile = "";
  KindPoolFile_SetupProcs(DefAnalName_SetupProcs, C().OnlineFile, StringRef(kindFile));
  return FileExists(ConstStringRef(kindFile));
}

void FixScaling(ScalingRecord& s) {
  if (!(s.GridFactor >= 0.01)) s.GridFactor = 0.01;
  if (s.GridFactor > 100.0) s.GridFactor = 100.0;
  if (s.ScaleMode != Fixed_OnlineBase) {
    s.Centered = false;
  } else {
    s.Nice = false;
  }
  if (s.FixedMin == s.FixedMax) {
    s.FixedMin = s.Min;
    s.FixedMax = s.Max;
  }
}

// A loaded tree made ready for the editor. (A file before version 10 kept
// each graph's window in its on switch; the reader gave those windows to
// the root's map already.)
void FixOnlineTree(OnlineRootRecord* root) {
  if (root == nullptr) return;
  for (int32_t n = 1; n <= Entries_Tree(root); ++n) {
    MethodRecord* m = MethodOf(root, n);
    for (int32_t g = 0; g < GraphCount_OnlineBase; ++g) {
      GraphRecord& graph = m->Graphs[g];
      FixScaling(graph.XScaling);
      FixScaling(graph.YScaling);
    }
  }
  root->GraphWindowSet = true;
}

// The master pool's tree takes turns between two buffer names, so that the
// next file is read beside the pool it replaces.
ConstStringRef FreeBufferName() {
  return Lookup_Buffer("Online.VN") == nullptr ? ConstStringRef("Online.VN") : ConstStringRef("Online2.VN");
}

// Reads path into the empty tree; FALSE (the reason in Error_Tree) when it
// cannot.
bool LoadInto(TreeDescriptor* tree, ConstStringRef path, OnlineRootRecord*& root) {
  root = nullptr;
  int32_t levels = 0;
  int32_t sizes[Levels_OnlineBase] = {};
  void* loaded = nullptr;
  if (Load_TreeFiles(path, nullptr, tree, levels, std::span<int32_t>(sizes), loaded) != 0 || loaded == nullptr)
    return false;
  root = static_cast<OnlineRootRecord*>(loaded);
  return true;
}

void ReportLoadResult() {
  if (LoadResult_OnlineFile == LoadedSwapped_OnlineFile) ReportSwapped_OnlineFile();
  if (LoadResult_OnlineFile == LoadedConverted_OnlineFile) ReportConverted_OnlineFile();
}

// The working pool is the master pool (it is not while the data file's
// pool is worked on).
bool WorkingIsMaster() { return OnlinePool_OnlineBase == MasterPool_OnlineBase; }

// Asks whether a modified analysis that may be written is saved first;
// FALSE when the user cancels.
bool SaveModifiedFirst() {
  if (!S().OnlineModified || S().OnlineReadOnly) return true;
  Path question = "The Analysis was modified:";
  Concat_Strings(StringRef(question), LF_Alert);
  Concat_Strings(StringRef(question), "Save it before another file is loaded?");
  switch (YesNoCancel_Alert(ConstStringRef(question), 1)) {
    case 1: return Save_OnlineProcs();
    case 2: return true;
    default: return false;
  }
}

void CollapseRoot(OnlineRootRecord* root);
void ExpandRoot(OnlineRootRecord* root, bool working);

}  // namespace

namespace {

// Reads path beside the pool, which it replaces only when it was read whole.
// A file that does not read leaves the pool loaded before, with loadedFrom,
// the file it came from, as the configured one; the read-only state is that
// pool's still. missingIsNoFault: a file that is not there is passed over in
// silence.
bool LoadPool(ConstStringRef path, bool ask, bool defaultRule, bool missingIsNoFault, ConstStringRef loadedFrom) {
  bool savedAsync = false;
  BlockAsyncUpdates_DialogUt(savedAsync);
  OnlineRootRecord* root = nullptr;
  TreeDescriptor* tree = Define_OnlineTree(FreeBufferName());
  const bool defineFailed = tree == nullptr;
  const bool loaded = !defineFailed && LoadInto(tree, ConstStringRef(path), root);
  bool kept = false;
  // An analysis file that is there but was not loaded is kept from the pool
  // that stands in for it.
  if (loaded)
    Loaded_IOFiles(ConstStringRef(path));
  else if (!defineFailed)
    NotLoaded_IOFiles(ConstStringRef(path));
  if (!loaded) Shutdown_Tree(tree);
  if (loaded) {
    ReportLoadResult();
    const bool working = WorkingIsMaster();
    TreeDescriptor* old = MasterPool_OnlineBase;
    if (working) {
      OnlinePool_OnlineBase = tree;
      OnlineRoot_OnlineBase = root;
      OnlineMethod_OnlineBase = nullptr;
      OnlineFunction_OnlineBase = nullptr;
    }
    Shutdown_Tree(old);
    MasterPool_OnlineBase = tree;
    MasterRoot_OnlineBase = root;
    MasterMethod_OnlineBase = 1;
    bool stored = false;
    if (defaultRule && !S().ConfigLocked && !S().OnlineReadOnly && !AmplOnly_StimBase && !S().GLPMode &&
        Entries_Tree(root) > 0) {
      Path name = "";
      DefAnalName_SetupProcs(StringRef(name));
      if (!FileExists(ConstStringRef(C().OnlineFile)) &&
          Store_TreeFiles(ConstStringRef(C().OnlineFile), nullptr, tree, true) == 0)
        stored = true;
    }
    S().OnlineModified = defaultRule && !stored;
    if (!ask) GetFullPath_FileIO(StringRef(C().OnlineFile));
    OnlineReadOnly_FileIO();
    FixOnlineTree(root);
  } else {
    if (defineFailed) {
      WriteAlertLine_TermIO("Error defining Analysis Tree. ");
      if (S().Interactive) OK_Alert("Error defining Analysis Tree. ");
    } else if (missingIsNoFault && !FileExists(path)) {
      // The default pool below serves.
    } else {
      char line[400] = "## ";
      Concat_Strings(StringRef(line), ConstStringRef(Error_Tree));
      Concat_Strings(StringRef(line), ": \"");
      Concat_Strings(StringRef(line), ConstStringRef(path));
      Concat_Strings(StringRef(line), "\". ## ");
      WriteAlertLine_TermIO(ConstStringRef(line));
      if (ask) {
        char text[200] = "Error reading Analysis Tree: ";
        Concat_Strings(StringRef(text), ConstStringRef(Error_Tree));
        OK_Alert(ConstStringRef(text));
      }
    }
    Assign_Strings(StringRef(C().OnlineFile), loadedFrom);
    kept = MasterPool_OnlineBase != nullptr;
    // Without a pool to keep, a fresh default pool serves.
    if (!kept) {
      const bool working = OnlinePool_OnlineBase == nullptr;
      TreeDescriptor* pool = OnlinePool_OnlineBase;
      OnlineRootRecord* workingRoot = OnlineRoot_OnlineBase;
      MethodRecord* method = OnlineMethod_OnlineBase;
      FunctionRecord* function = OnlineFunction_OnlineBase;
      const int32_t index = ActiveMethodIndex_OnlineBase;
      const int32_t offset = MethodScrollOffset_OnlineBase;
      InitAnalyses();
      if (!working) {
        MasterPool_OnlineBase = OnlinePool_OnlineBase;
        MasterRoot_OnlineBase = OnlineRoot_OnlineBase;
        OnlinePool_OnlineBase = pool;
        OnlineRoot_OnlineBase = workingRoot;
        OnlineMethod_OnlineBase = method;
        OnlineFunction_OnlineBase = function;
        ActiveMethodIndex_OnlineBase = index;
        MethodScrollOffset_OnlineBase = offset;
      }
    }
  }
  if (WorkingIsMaster()) {
    if (loaded || OnlineMethod_OnlineBase == nullptr) SwitchMethod(MethodOf(OnlineRoot_OnlineBase, 1));
  }
  // A pool kept keeps the title that names its file.
  if (!kept) SetTitle(loaded);
  ReInitialize(true);
  Hook_FileOpened_StelCommIO(ConstStringRef(path), false);
  Redraw(OnlineControl_OnlineFill);
  RestoreAsyncUpdates_DialogUt(savedAsync);
  return loaded;
}

}  // namespace

bool Load_OnlineProcs(bool ask) {
  Path path = "";
  Path loadedFrom = "";
  Assign_Strings(StringRef(loadedFrom), ConstStringRef(C().OnlineFile));
  bool defaultRule = false;
  if (ask) {
    if (S().ConfigLocked) {
      WriteAlertLine_TermIO("Cannot load new analysis: Configuration is locked.");
      return true;
    }
    Assign_Strings(StringRef(path), ConstStringRef(C().OnlineFile));
    if (!SelectFile_FileIO(StringRef(path), "Analysis file", ".onl", 1, 0)) return false;
    if (!SaveModifiedFirst()) return false;
    Assign_Strings(StringRef(C().OnlineFile), ConstStringRef(path));
  } else {
    if (!SaveModifiedFirst()) return false;
    // A configuration that was never stored (a first start, or one removed)
    // starts from the default template only while the user has no analysis
    // file: a file of the user's is loaded, never replaced by the template's.
    defaultRule = C().NeverStored && ProgramKind_StimBase == KindPatchClamp_StimBase && !S().OnlineModified &&
                  !UsersFileThere();
    if (defaultRule) {
      DefaultTemplate(StringRef(path));
    } else {
      Assign_Strings(StringRef(path), ConstStringRef(C().OnlineFile));
    }
  }
  // At start-up no analysis file yet is no fault: the default pool serves.
  return LoadPool(ConstStringRef(path), ask, defaultRule, !ask, ConstStringRef(loadedFrom));
}

bool LoadNew_OnlineProcs(ConstStringRef loadedFrom) {
  if (!SaveModifiedFirst()) {
    Assign_Strings(StringRef(C().OnlineFile), loadedFrom);
    return false;
  }
  Path path = "";
  Assign_Strings(StringRef(path), ConstStringRef(C().OnlineFile));
  return LoadPool(ConstStringRef(path), false, false, false, loadedFrom);
}

bool DoLoad_OnlineProcs() { return Load_OnlineProcs(true); }

namespace {

// The master pool to the analysis file, or to one the user chooses (ask),
// which then is the analysis file; FALSE when refused or failed, saying why.
bool StorePool(bool ask) {
  if (S().ConfigLocked) {
    WriteAlertLine_TermIO("Cannot save analysis: Configuration is locked.");
    return false;
  }
  if (S().OnlineReadOnly) {
    WriteAlertLine_TermIO("Cannot save analysis: Analysis is read-only.");
    return false;
  }
  // The analysis file holds the master pool (the working pool but while the
  // data file's pool is worked on).
  OnlineRootRecord* root = MasterRoot_OnlineBase;
  const bool working = root == OnlineRoot_OnlineBase;
  if (root == nullptr || (working ? OnlineMethod_OnlineBase == nullptr : Entries_Tree(root) == 0)) {
    OK_Alert("Empty analysis methods cannot be saved.");
    return false;
  }
  Path path = "";
  Assign_Strings(StringRef(path), ConstStringRef(C().OnlineFile));
  if (ask && !SelectFile_FileIO(StringRef(path), "Analysis file", ".onl", 0, 0)) return false;
  if (!MayReplace_IOFiles(ConstStringRef(path), "Analysis")) return false;
  CollapseRoot(root);
  const int32_t code = Store_TreeFiles(ConstStringRef(path), nullptr, MasterPool_OnlineBase, true);
  if (code != 0) {
    char message[160] = "";
    Message_IOFiles(code, StringRef(message));
    char text[200] = "Error: ";
    Concat_Strings(StringRef(text), ConstStringRef(message));
    OK_Alert(ConstStringRef(text));
  } else {
    // Only a stored file becomes the analysis file.
    Assign_Strings(StringRef(C().OnlineFile), ConstStringRef(path));
    S().OnlineModified = false;
  }
  ExpandRoot(root, working);
  SetTitle(true);
  return code == 0;
}

}  // namespace

bool Save_OnlineProcs() { return StorePool(true); }

bool SaveToFile_OnlineProcs() { return StorePool(false); }

bool DoSave_OnlineProcs() { return Save_OnlineProcs(); }

void DoMerge_OnlineProcs() {
  if (Length_Strings(ConstStringRef(MergeName_OnlineProcs)) == 0)
    Assign_Strings(StringRef(MergeName_OnlineProcs), ConstStringRef(C().OnlineFile));
  if (S().ConfigLocked) {
    WriteAlertLine_TermIO("Cannot merge to analysis: Configuration is locked.");
    return;
  }
  if (S().OnlineReadOnly) {
    WriteAlertLine_TermIO("Cannot merge to analysis: Analysis is read-only.");
    return;
  }
  Path path = "";
  Assign_Strings(StringRef(path), ConstStringRef(MergeName_OnlineProcs));
  if (!SelectFile_FileIO(StringRef(path), "Analysis file", ".onl", 1, 0)) return;
  Assign_Strings(StringRef(MergeName_OnlineProcs), ConstStringRef(path));
  TreeDescriptor* merge = Define_OnlineTree("OnlineMerge.VN");
  if (merge == nullptr) {
    OK_Alert("Error defining Analysis Merge Tree. ");
    return;
  }
  Collapse_OnlineProcs();
  OnlineRootRecord* mergeRoot = nullptr;
  bool failed = !LoadInto(merge, ConstStringRef(path), mergeRoot);
  if (!failed) {
    FixOnlineTree(mergeRoot);
    for (int32_t n = 1; n <= Entries_Tree(mergeRoot); ++n) {
      MethodRecord* m = MethodOf(mergeRoot, n);
      char name[32] = "";
      Assign_Strings(StringRef(name), ConstStringRef(m->Name));
      if (!UniqueName(StringRef(name), OnlineRoot_OnlineBase, m, false)) continue;
      const int32_t position = MethodCount() + 1;
      if (!Copy_Tree(OnlinePool_OnlineBase, m, OnlineRoot_OnlineBase, position)) {
        failed = true;
        break;
      }
      Assign_Strings(StringRef(MethodOf(OnlineRoot_OnlineBase, position)->Name), ConstStringRef(name));
    }
    Expand_OnlineProcs();
  }
  if (failed) {
    char text[400] = "Error Merging File \"";
    Concat_Strings(StringRef(text), ConstStringRef(MergeName_OnlineProcs));
    Concat_Strings(StringRef(text), "\": ");
    Concat_Strings(StringRef(text), ConstStringRef(Error_Tree));
    OK_Alert(ConstStringRef(text));
  }
  Shutdown_Tree(merge);
  S().OnlineModified = true;
  ReInitialize(true);
}

// ---------------------------------------------------------------------------
// Several channels.

namespace {

int32_t Channels() {
  const int32_t c = C().MultiChannels;
  return c > 8 ? 8 : c;
}

struct Shift {
  int32_t offset;
};

int32_t AddOffset(int32_t m, const void* data) { return m + static_cast<const Shift*>(data)->offset; }
int32_t SetTo(int32_t, const void* data) { return static_cast<const Shift*>(data)->offset; }

bool WithEquation(const FunctionRecord& f) {
  return Length_Strings(ConstStringRef(f.Equation)) > 0 && f.Equation[0] != '@';
}

void FixupTraceEquation(FunctionRecord& f, int32_t k, int32_t n) {
  if (!WithEquation(f)) return;
  const Shift functions{k * n}, values{k}, trace{k + 1};
  RenumberTag(StringRef(f.Equation), "F[", AddOffset, &functions, true);
  RenumberTag(StringRef(f.Equation), "V[", AddOffset, &values, true);
  RenumberTag(StringRef(f.Equation), "TR[", SetTo, &trace, false);
}

void CloneFunction(const FunctionRecord& source, FunctionRecord& target, int32_t k, int32_t n) {
  target = source;
  target.TraceCount = int16_t(k + 1);
  SetStore_Tree(&target, false);
  const uint8_t kind = source.Kind;
  const int32_t shift = k * n;
  if ((kind >= 29 && kind <= 38) || kind == 65 || kind == 73 || kind == 74 || kind == 100 || kind == 101) {
    target.LeftOperand = int16_t(target.LeftOperand + shift);
    target.RightOperand = int16_t(target.RightOperand + shift);
  } else if (kind == 13 || kind == 53 || kind == 66 || kind == 79 || (kind >= 102 && kind <= 105)) {
    target.RightOperand = int16_t(target.RightOperand + shift);
  } else if (kind == 78) {
    FixupTraceEquation(target, k, n);
  }
  FunctionName_OnlineFill(target);
}

void CloneGraphs(MethodRecord& m, int32_t n) {
  const int32_t channels = Channels();
  for (int32_t g = 2; g < 2 * channels && g < GraphCount_OnlineBase; ++g) {
    m.Graphs[g] = m.Graphs[g % 2];
    for (EntryRecord& e : m.Graphs[g].Entries) {
      e.XFunction = int16_t(e.XFunction + (g / 2) * n);
      e.YFunction = int16_t(e.YFunction + (g / 2) * n);
    }
  }
  for (int32_t g = 2 * channels; g < GraphCount_OnlineBase; ++g) m.Graphs[g].Active = false;
}

void ExpandMethod(TreeDescriptor* pool, MethodRecord* m) {
  if (m->Expanded) return;
  const int32_t n = GetVisibleFunctions_OnlineProcs(m);
  const int32_t channels = Channels();
  for (int32_t i = 1; i <= n; ++i) {
    FunctionRecord* f = FunctionOf(m, i);
    f->TraceCount = 1;
    if (f->Kind == 78 && WithEquation(*f)) {
      const Shift first{1};
      RenumberTag(StringRef(f->Equation), "TR[", SetTo, &first, false);
    }
  }
  for (int32_t k = 1; k < channels; ++k) {
    for (int32_t i = 1; i <= n; ++i) {
      FunctionRecord* source = FunctionOf(m, i);
      if (source == nullptr) {
        WriteAlertLine_TermIO("  ## Error while expanding analysis: source function not be found ## ");
        return;
      }
      const int32_t number = k * n + i;
      auto* target = FunctionOf(m, number);
      if (target == nullptr) target = static_cast<FunctionRecord*>(Insert_Tree(pool, m, number));
      if (target == nullptr) {
        WriteAlertLine_TermIO("  ## Error while expanding analysis: function could not be created ## ");
        return;
      }
      CloneFunction(*source, *target, k, n);
    }
  }
  while (FunctionCount(m) > channels * n) {
    void* last = FunctionOf(m, FunctionCount(m));
    if (last == OnlineFunction_OnlineBase) OnlineFunction_OnlineBase = FunctionOf(m, 1);
    Delete_Tree(pool, last);
  }
  CloneGraphs(*m, n);
  m->Expanded = true;
}

void ExpandRoot(OnlineRootRecord* root, bool working) {
  if (root == nullptr || C().MultiChannels < 2) return;
  const int32_t channels = Channels();
  for (int32_t g = 0; g < GraphCount_OnlineBase; ++g)
    root->GraphWindow[g] = g < 2 * channels ? Window1_OnlineBase : NoWindow_OnlineBase;
  TreeDescriptor* pool = working ? OnlinePool_OnlineBase : MasterPool_OnlineBase;
  for (int32_t n = 1; n <= Entries_Tree(root); ++n) ExpandMethod(pool, MethodOf(root, n));
}

void CollapseRoot(OnlineRootRecord* root) {
  if (root == nullptr || C().MultiChannels <= 1) return;
  for (int32_t n = 1; n <= Entries_Tree(root); ++n) {
    MethodRecord* m = MethodOf(root, n);
    for (int32_t g = 2; g < GraphCount_OnlineBase; ++g) m->Graphs[g].Active = false;
    m->Expanded = false;
  }
}

}  // namespace

void Expand_OnlineProcs() { ExpandRoot(OnlineRoot_OnlineBase, true); }

void Collapse_OnlineProcs() { CollapseRoot(OnlineRoot_OnlineBase); }
