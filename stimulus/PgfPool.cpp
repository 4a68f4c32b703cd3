#include "stimulus/PgfPool.h"

#include <cstring>

#include "appenv/Alert.h"
#include "platform/sys/SysFiles.h"
#include "potentiostat/ZentoTypes.h"
#include "runtime/Bytes.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "stimulus/CheckStim.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimFile.h"
#include "storage/Digitizer.h"
#include "storage/Hooks.h"
#include "storage/IOFiles.h"
#include "storage/Login.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/TreeFiles.h"

TreeDescriptor** Hook_PgfPoolTree_PgfBase = nullptr;
void** Hook_PgfPoolRoot_PgfBase = nullptr;
int32_t* Hook_ActiveSeqIndex_PgfBase = nullptr;
int32_t* Hook_SeqScrollOffset_PgfBase = nullptr;
char MergeFileName_PgfPool[256] = "";

namespace {

bool OnlyCurrentVersion(int32_t, ConstStringRef) { return false; }
bool NoConversion(ConstStringRef, ConstStringRef, TreeDescriptor*&, void*&, bool) { return false; }
void PathUnchanged(StringRef) {}
bool Writable(ConstStringRef) { return false; }
bool OneAmplifier() { return false; }

// The pool's own variables while no editor keeps them.
TreeDescriptor* OwnTree = nullptr;
void* OwnRoot = nullptr;

TreeDescriptor*& PoolTree() { return Hook_PgfPoolTree_PgfBase != nullptr ? *Hook_PgfPoolTree_PgfBase : OwnTree; }
void*& PoolRoot() { return Hook_PgfPoolRoot_PgfBase != nullptr ? *Hook_PgfPoolRoot_PgfBase : OwnRoot; }

bool DialogsAllowed() { return State_StimBase.Interactive; }

// The amplifier type of the Zento 50 family in the configuration.
constexpr uint8_t Zento50Type = 1;

// The patch-clamp board of a Zento 58, active or not; nullptr without one.
const ZentoState* PatchClampBoard() {
  if (Settings_Setup.ActiveAmpl != Zento50Type || State_StimBase.AmplKind != 0) return nullptr;
  if (IsKova6Board_ZentoTypes(State_ZentoTypes)) return &State_ZentoTypes;
  const ZentoState& other = States_ZentoTypes[State_ZentoTypes.AmplIndex == 0 ? 1 : 0];
  return State_ZentoTypes.HasSecondAmpl && IsKova6Board_ZentoTypes(other) ? &other : nullptr;
}

void SetRootForStoring(StimRootRecord* root) {
  root->Version = Version_StimFile;
  root->MaxSamples = State_StimBase.MaxSamplePoints;
  std::memset(root->VersionName, 0, sizeof root->VersionName);
  Assign_Strings(root->VersionName, ConstStringRef(TextVersion_StimBase));
}

void DefaultParamNames(StimRootRecord* root) {
  for (int32_t i = 0; i < ParamCount_Stim; ++i) {
    Assign_Strings(root->ParamNames[i], "p");
    Integer_Decode(i + 1, root->ParamNames[i], 0);
  }
}

void DefaultPoolIn(StringRef path, ConstStringRef folder) {
  Assign_Strings(path, folder);
  const int32_t length = Length_Strings(path);
  if (length > 0 && path.Chars[length - 1] != '/') Concat_Strings(path, "/");
  Concat_Strings(path, "Setup_Protocols/DefPgf_");
  if (Hook_AmplKind_Amplifier() == 3)
    Concat_Strings(path, "Pelo");
  else if (Hook_MultiAmplifier_Amplifier())
    Concat_Strings(path, "Multi");
  else
    Concat_Strings(path, "Single");
  Concat_Strings(path, ".pgf");
}

// The default pool file of the program kind in "Setup_Protocols" of the
// common path, else the one shipped beside the program.
void DefaultPoolFile(StringRef path) {
  DefaultPoolIn(path, ConstStringRef(Settings_Setup.CommonPath));
  int32_t length = 0;
  if (Lookup_IOFiles(path, length)) return;
  char folder[256] = "";
  ProgramFolder_SysFiles(folder, 255);
  char shipped[256];
  DefaultPoolIn(shipped, ConstStringRef(folder));
  if (Lookup_IOFiles(shipped, length)) Assign_Strings(path, shipped);
}

void ShowError(ConstStringRef text) {
  WriteAlertLine_TermIO(text);
  if (DialogsAllowed()) Hook_OK_Alert(ConstStringRef(text));
}

// Counts a sequence's own editor can set; a file that holds more was not
// written by it, and every check and every run would loop over them.
constexpr int32_t MaxSweeps = 32767;
constexpr int32_t MaxLeaks = 32767;

// The count of a sequence that lies outside what the editor sets, named with
// its field and range in text; FALSE for a sound sequence.
bool DamagedCount(const StimulationRecord* s, StringRef text) {
  const char* field = nullptr;
  int32_t value = 0;
  int32_t least = 0;
  int32_t most = 0;
  if (s->NumberSweeps < 1 || s->NumberSweeps > MaxSweeps) {
    field = "NumberSweeps ";
    value = s->NumberSweeps;
    least = 1;
    most = MaxSweeps;
  } else if (s->NumberLeaks < 0 || s->NumberLeaks > MaxLeaks) {
    field = "NumberLeaks ";
    value = s->NumberLeaks;
    most = MaxLeaks;
  } else {
    return false;
  }
  Assign_Strings(text, ConstStringRef(field, int32_t(std::strlen(field)) - 1));
  Integer_Decode(value, text, 0);
  Concat_Strings(text, " is outside ");
  Integer_Decode(least, text, 0);
  Concat_Strings(text, "..");
  Integer_Decode(most, text, 0);
  return true;
}

// A damaged sequence is not taken into the pool: it is named, and the other
// sequences of the file load as they are.
void DropDamaged(TreeDescriptor* tree, void* root, ConstStringRef path) {
  for (int32_t s = Entries_Tree(root); s >= 1; --s) {
    StimulationRecord* sequence = Sequence_Stim(root, s);
    char reason[80];
    if (!DamagedCount(sequence, reason)) continue;
    char text[512] = "Damaged sequence \"";
    Concat_Strings(text, ConstStringRef(sequence->EntryName));
    Concat_Strings(text, "\" not loaded from \"");
    Concat_Strings(text, path);
    Concat_Strings(text, "\": ");
    Concat_Strings(text, reason);
    Concat_Strings(text, ".");
    ShowError(text);
    void* record = sequence;
    Delete_Tree(tree, record);
  }
}

// The sequences stay within the program's limits of sample and stimulus
// points, unless the user takes the risk.
bool WithinLimits(void* root) {
  for (int32_t s = 1; s <= Entries_Tree(root); ++s) {
    char message[257] = "";
    if (SequenceTimeRange_CheckStim(Sequence_Stim(root, s), message)) continue;
    return Hook_Choice_Alert(ConstStringRef(message), ConstStringRef("My risk"), ConstStringRef("Don't load"),
                             ConstStringRef(""), 2) == 1;
  }
  return true;
}

// The checks every loaded sequence goes through.
void CheckSequences(TreeDescriptor* tree, void* root, bool& quiet) {
  bool checking = true;
  for (int32_t s = 1; s <= Entries_Tree(root); ++s) {
    StimulationRecord* sequence = Sequence_Stim(root, s);
    if (checking) {
      bool report = true;
      if (!Check_CheckStim(tree, sequence, report, !quiet, false) && !quiet &&
          YesNo_Alert(ConstStringRef("Stop checking PGF-file ?"), false))
        checking = false;
    }
    bool changed = false;
    CheckSampleInterval_CheckStim(sequence, checking && !quiet, quiet, changed);
    sequence->Valid = checking;
  }
  ComputeFixed_CheckStim(root);
}

// A file that cannot be read as a pool: the notebook and the alert name the
// file and the reason the tree layer gave.
void ReportUnreadable(ConstStringRef path) {
  char line[512] = "## ";
  Concat_Strings(line, Error_Tree);
  Concat_Strings(line, ": \"");
  Concat_Strings(line, path);
  Concat_Strings(line, "\". ## ");
  WriteAlertLine_TermIO(line);
  if (DialogsAllowed()) {
    char text[512] = "Error reading PGF Tree: ";
    Concat_Strings(text, Error_Tree);
    Concat_Strings(text, "\r\"");
    Concat_Strings(text, path);
    Concat_Strings(text, "\"");
    Hook_OK_Alert(ConstStringRef(text));
  }
}

bool FileExists(ConstStringRef path) {
  int32_t length = 0;
  return Length_Strings(path) > 0 && Lookup_IOFiles(path, length);
}

bool DefineAndRead(ConstStringRef path, ConstStringRef bufferName, TreeDescriptor*& tree, void*& root) {
  tree = Define_StimFile(bufferName);
  if (tree == nullptr) {
    ShowError(ConstStringRef("Error defining PGF Tree. "));
    return false;
  }
  int32_t levels = 0;
  int32_t sizes[MaxLevels_Tree] = {};
  if (Load_TreeFiles(path, EncryptionKey_StimBase, tree, levels, sizes, root) == 0 && root != nullptr) {
    if (LoadResult_StimFile == LoadedSwapped_StimFile) ReportSwapped_StimFile();
    return true;
  }
  ReportUnreadable(path);
  Shutdown_Tree(tree);
  root = nullptr;
  return false;
}

// The name under which a pool is loaded before it replaces the old one.
void LoadingName(ConstStringRef bufferName, StringRef name) {
  Assign_Strings(name, bufferName);
  Concat_Strings(name, ".new");
}

void ReleasePool() {
  Shutdown_Tree(PoolTree());
  PoolRoot() = nullptr;
}

void SetEditorRow() {
  if (Hook_ActiveSeqIndex_PgfBase != nullptr) *Hook_ActiveSeqIndex_PgfBase = 1;
  if (Hook_SeqScrollOffset_PgfBase != nullptr) *Hook_SeqScrollOffset_PgfBase = 0;
}

bool StorePool(ConstStringRef path) {
  TreeDescriptor* tree = PoolTree();
  void* root = PoolRoot();
  if (tree == nullptr || root == nullptr || Entries_Tree(root) == 0) {
    WriteAlertLine_TermIO("PGF Tree not stored: it is empty. ");
    return false;
  }
  if (!MayReplace_IOFiles(path, ConstStringRef("PGF-pool"))) return false;
  SetRootForStoring(static_cast<StimRootRecord*>(root));
  const int32_t result = Store_TreeFiles(path, EncryptionKey_StimBase, tree, true);
  if (result != 0) {
    char message[160] = "Error: ";
    char reason[128] = "";
    if (result > 0 || result < -2)
      Message_IOFiles(result, reason);
    else
      Assign_Strings(reason, Error_Tree);
    Concat_Strings(message, reason);
    Hook_OK_Alert(ConstStringRef(message));
    return false;
  }
  State_StimBase.PgfModified = false;
  return true;
}

// The pool file of the program kind in the common path, where the default
// pool is stored once it was loaded.
bool LoadConfigured(bool& quiet) {
  char path[256];
  // The shipped default stands in for the pool file only until there is one:
  // a pool the user saved under the configured name or the kind's own is
  // loaded, never replaced by the default, also while the configuration that
  // names it was not stored.
  char kindPool[256];
  KindPoolFile_SetupProcs(DefPgfName_SetupProcs, Settings_Setup.PgfFile, kindPool);
  const bool useDefault = Settings_Setup.NeverStored && ProgramKind_StimBase == KindPatchClamp_StimBase &&
                          !State_StimBase.PgfModified && !FileExists(Settings_Setup.PgfFile) &&
                          !FileExists(kindPool);
  if (useDefault)
    DefaultPoolFile(path);
  else
    Assign_Strings(path, Settings_Setup.PgfFile);
  const bool loaded = LoadFile_PgfPool(path, PoolBuffer_PgfPool, PoolTree(), PoolRoot(), DialogsAllowed(), quiet,
                                       true, true);
  if (loaded || PoolTree() == nullptr) {
    State_StimBase.PgfModified = useDefault;
    SetEditorRow();
  }
  State_StimBase.PgfReadOnly = Hook_PgfReadOnly_FileIO(ConstStringRef(Settings_Setup.PgfFile));
  Hook_FileOpened_StelCommIO(ConstStringRef(Settings_Setup.PgfFile), false);
  if (loaded && useDefault && !State_StimBase.ConfigLocked && !AmplOnly_StimBase && !State_StimBase.GLPMode &&
      Entries_Tree(PoolRoot()) > 0) {
    char name[64];
    DefPgfName_SetupProcs(name);
    if (!FileExists(Settings_Setup.PgfFile)) StorePool(Settings_Setup.PgfFile);
  }
  return loaded;
}

}  // namespace

bool (*Hook_IsOldPgfVersion_Convert8to9)(int32_t, ConstStringRef) = OnlyCurrentVersion;
bool (*Hook_Pgf_Convert8to9)(ConstStringRef, ConstStringRef, TreeDescriptor*&, void*&, bool) = NoConversion;
void (*Hook_GetFullPath_FileIO)(StringRef) = PathUnchanged;
bool (*Hook_PgfReadOnly_FileIO)(ConstStringRef) = Writable;
bool (*Hook_MultiAmplifier_Amplifier)() = OneAmplifier;

int32_t ReadVersion_PgfPool(ConstStringRef path) {
  int32_t levels = 0;
  int32_t sizes[MaxLevels_Tree] = {};
  bool swapped = false;
  uint8_t first[4] = {};
  int32_t count = 4;
  if (LoadInfo_TreeFiles(path, EncryptionKey_StimBase, levels, sizes, swapped, first, count) != 0) return -1;
  // The older generation's root holds a 16-bit version.
  const int32_t least = levels >= 1 && sizes[0] == 2 ? 2 : 4;
  if (count < least) {
    Assign_Strings(Error_Tree, "Tree.Load - the file ends before its root record");
    return -1;
  }
  if (least == 2) {
    int16_t v = 0;
    std::memcpy(&v, first, 2);
    return swapped ? SwappedInt16_Bytes(v) : v;
  }
  int32_t v = 0;
  std::memcpy(&v, first, 4);
  return swapped ? SwappedInt32_Bytes(v) : v;
}

namespace {

bool LoadPoolFile(ConstStringRef path, ConstStringRef bufferName, TreeDescriptor*& tree, void*& root,
                  bool offerBackup, bool& quiet, bool intervalChecks, bool askLogin) {
  const int32_t version = ReadVersion_PgfPool(path);
  if (version < 0) {
    // A missing file is the callers' to handle (the start-up makes the
    // default pool); one that is there but no pool is named with the reason.
    if (FileExists(path)) ReportUnreadable(path);
    return false;
  }
  const bool older = version != Version_StimFile;
  if (older && !Hook_IsOldPgfVersion_Convert8to9(version, ConstStringRef("PGF"))) return false;
  char loadingName[64];
  LoadingName(bufferName, loadingName);
  TreeDescriptor* newTree = nullptr;
  void* newRoot = nullptr;
  bool ok = false;
  if (older) {
    const bool backup = offerBackup &&
                        YesNo_Alert(ConstStringRef("Make backup copy before converting this older file ?"), true);
    ok = Hook_Pgf_Convert8to9(path, ConstStringRef(loadingName), newTree, newRoot, backup);
  } else {
    ok = DefineAndRead(path, loadingName, newTree, newRoot);
  }
  if (ok && askLogin) ok = CheckPgf_Login();
  if (ok && newRoot != nullptr) DropDamaged(newTree, newRoot, path);
  ok = ok && newRoot != nullptr && Entries_Tree(newRoot) > 0;
  ok = ok && WithinLimits(newRoot);
  if (!ok) {
    Shutdown_Tree(newTree);
    return false;
  }
  auto* rootRecord = static_cast<StimRootRecord*>(newRoot);
  if (rootRecord->ParamNames[0][0] == '\0') DefaultParamNames(rootRecord);
  if (ProgramKind_StimBase == KindChart_StimBase) {
    for (int32_t s = 1; s <= Entries_Tree(newRoot); ++s) {
      StimulationRecord* sequence = Sequence_Stim(newRoot, s);
      for (int32_t c = 1; c <= Entries_Tree(sequence); ++c)
        Channel_Stim(sequence, c)->StimToDac &= uint16_t(~UseStimScale_Stim);
    }
  }
  // Only a pool that passed replaces the old one, under the old one's name.
  Shutdown_Tree(tree);
  root = nullptr;
  // A buffer of that name left over keeps the new one under its loading name.
  if (BufferDescriptor* renamed = Rename_Buffer(newTree->Heap, bufferName); renamed != nullptr) newTree->Heap = renamed;
  tree = newTree;
  root = newRoot;
  if (intervalChecks) {
    CheckSequences(tree, root, quiet);
  } else {
    for (int32_t s = 1; s <= Entries_Tree(root); ++s) Sequence_Stim(root, s)->Valid = true;
    ComputeFixed_CheckStim(root);
  }
  return true;
}

}  // namespace

bool LoadFile_PgfPool(ConstStringRef path, ConstStringRef bufferName, TreeDescriptor*& tree, void*& root,
                      bool offerBackup, bool& quiet, bool intervalChecks, bool askLogin) {
  const bool loaded = LoadPoolFile(path, bufferName, tree, root, offerBackup, quiet, intervalChecks, askLogin);
  // A pool file that is there but was not loaded is kept from the pool that
  // stands in for it.
  if (loaded)
    Loaded_IOFiles(path);
  else
    NotLoaded_IOFiles(path);
  return loaded;
}

bool Load_PgfPool() {
  bool quiet = false;
  return LoadConfigured(quiet);
}

bool LoadDefPool_PgfPool(bool quiet) {
  Clear_Strings(MergeFileName_PgfPool);
  if (Length_Strings(Settings_Setup.PgfFile) > 0 && LoadConfigured(quiet)) {
    Hook_GetFullPath_FileIO(StringRef(Settings_Setup.PgfFile));
    return true;
  }
  if (GenDefPool_PgfPool()) return true;
  Hook_OK_Alert(ConstStringRef("Default PGF-pool could not be created!"));
  return false;
}

bool Save_PgfPool() { return StorePool(Settings_Setup.PgfFile); }

StimulationRecord* FindSequence_PgfPool(void* root, ConstStringRef name) {
  for (int32_t s = 1; s <= Entries_Tree(root); ++s) {
    StimulationRecord* sequence = Sequence_Stim(root, s);
    if (Equal_Strings(ConstStringRef(sequence->EntryName), name)) return sequence;
  }
  return nullptr;
}

bool Merge_PgfPool() {
  if (Length_Strings(MergeFileName_PgfPool) == 0) Assign_Strings(MergeFileName_PgfPool, Settings_Setup.PgfFile);
  if (State_StimBase.ConfigLocked) {
    WriteAlertLine_TermIO("Cannot merge to PGF-pool: Configuration is locked.");
    return false;
  }
  if (!Hook_SelectFile_FileIO(StringRef(MergeFileName_PgfPool), ConstStringRef("PGF file"), ConstStringRef(".pgf"), 0, 0))
    return false;
  TreeDescriptor* merged = nullptr;
  void* mergedRoot = nullptr;
  bool quiet = true;
  if (!LoadFile_PgfPool(MergeFileName_PgfPool, MergeBuffer_PgfPool, merged, mergedRoot, false, quiet, true, false))
    return false;
  void*& root = PoolRoot();
  for (int32_t s = 1; s <= Entries_Tree(mergedRoot); ++s) {
    StimulationRecord* sequence = Sequence_Stim(mergedRoot, s);
    bool take = true;
    while (take && FindSequence_PgfPool(root, ConstStringRef(sequence->EntryName)) != nullptr) {
      char question[160] = "Stimulus name \"";
      Concat_Strings(question, sequence->EntryName);
      Concat_Strings(question, "\" is not unique!");
      const int32_t answer = Hook_Choice_Alert(ConstStringRef(question), ConstStringRef("Skip"), ConstStringRef("Mark invalid"),
                                               ConstStringRef("New Name"), 3);
      if (answer == 1) {
        take = false;
      } else if (answer == 2) {
        sequence->Valid = false;
        break;
      } else {
        char name[EntryNameLength_Stim];
        Assign_Strings(name, ConstStringRef(sequence->EntryName));
        if (!EditString_Alert(ConstStringRef("Name of new stimulus:"), name)) {
          take = false;
          break;
        }
        TrimLeading_Strings(name, ' ');
        TrimTrailing_Strings(name, ' ');
        Assign_Strings(sequence->EntryName, ConstStringRef(name));
      }
    }
    if (!take) continue;
    if (!Copy_Tree(PoolTree(), sequence, root, Entries_Tree(root) + 1)) {
      char text[400] = "Error Merging File \"";
      Concat_Strings(text, MergeFileName_PgfPool);
      Concat_Strings(text, "\": ");
      Concat_Strings(text, Error_Tree);
      Hook_OK_Alert(ConstStringRef(text));
      break;
    }
  }
  Shutdown_Tree(merged);
  State_StimBase.PgfModified = true;
  return true;
}

StimulationRecord* GenDefStimulus_PgfPool(TreeDescriptor* tree, void* root, ConstStringRef name) {
  if (root == nullptr) return nullptr;
  auto* sequence = static_cast<StimulationRecord*>(Create_Tree(tree, root));
  if (sequence == nullptr) return nullptr;
  FillDefaultStimulation_PgfPool(sequence, name);
  auto* channel = static_cast<StimChannelRecord*>(Create_Tree(tree, sequence));
  if (channel == nullptr) return nullptr;
  FillDefaultChannel_PgfPool(channel);
  for (int32_t j = 0; j < 3; ++j) {
    auto* segment = static_cast<StimSegmentRecord*>(Create_Tree(tree, channel));
    if (segment == nullptr) return nullptr;
    FillDefaultStimSegment_PgfPool(sequence, segment);
  }
  return sequence;
}

bool GenDefPool_PgfPool() {
  ReleasePool();
  TreeDescriptor* tree = Define_StimFile(PoolBuffer_PgfPool);
  if (tree == nullptr) return false;
  auto* root = static_cast<StimRootRecord*>(Create_Tree(tree, nullptr));
  if (root == nullptr) {
    Shutdown_Tree(tree);
    return false;
  }
  FillDefaultRoot_PgfPool(root);
  PoolTree() = tree;
  PoolRoot() = root;
  if (GenDefStimulus_PgfPool(tree, root, ConstStringRef("Test")) == nullptr) {
    ReleasePool();
    return false;
  }
  for (double& p : root->Params) p = 0.0;
  DefaultParamNames(root);
  ComputeFixed_CheckStim(root);
  return true;
}

void Shutdown_PgfPool() { ReleasePool(); }

void FillDefaultRoot_PgfPool(StimRootRecord* root) {
  if (root == nullptr) return;
  std::memset(root, 0, sizeof *root);
  SetRootForStoring(root);
}

void FillDefaultStimulation_PgfPool(StimulationRecord* s, ConstStringRef name) {
  if (s == nullptr) return;
  std::memset(s, 0, sizeof *s);
  Assign_Strings(s->EntryName, name);
  s->SampleInterval = 5e-5;
  s->LeakDelay = 0.01;
  s->NumberSweeps = 1;
  s->NumberLeaks = 4;
  s->NoStartWait = true;
  s->Valid = true;
}

void FillDefaultChannel_PgfPool(StimChannelRecord* c) {
  if (c == nullptr) return;
  std::memset(c, 0, sizeof *c);
  c->LinkChannel = 1;
  c->CompressionFactor = 1;
  Assign_Strings(c->AdcUnit, "A");
  c->AdcMode = ModeAnalog_Stim;
  c->StoreAdc = true;
  c->AmplMode = 1;
  c->DacMode = ModeAnalog_Stim;
  c->RelevantXSegment = 1;
  c->RelevantYSegment = 1;
  Assign_Strings(c->DacUnit, "V");
  c->LeakHolding = -0.12;
  c->LeakSize = 0.25;
  c->LockInSkip = 1;
  c->LockInAverage = 1;
  c->SineAmplitude = 0.01;
  c->SquarePosAmplitude = 0.01;
  c->ChirpAmplitude = 0.01;
  c->IsFixed = true;
  c->DrawFirstOnly = true;
  if (ProgramKind_StimBase != KindChart_StimBase) {
    c->StimToDac = UseStimScale_Stim;
    // A configuration without an amplifier has no current input or holding
    // output (-1): the new channel takes the board's first ones instead of a
    // number its own check refuses ("Illegal ADC.").
    int16_t adc = Settings_Setup.CurrentIn;
    int16_t dac = Settings_Setup.HoldOut;
    // "CurrentIn" and "HoldOut" follow the active amplifier, which is the
    // potentiostat of a Zento 58 after start-up; the patch-clamp program
    // records the cell with the Zento 58's patch-clamp board, as its shipped
    // pool does, so a new sequence stimulates and records on the board.
    if (const ZentoState* board = PatchClampBoard();
        board != nullptr && ProgramKind_StimBase == KindPatchClamp_StimBase) {
      adc = board->CurrentAdc;
      dac = board->StimDac;
    }
    c->AdcChannel = adc >= 0 ? adc : 0;
    c->DacChannel = dac >= 0 ? dac : 0;
  } else {
    // The chart recorder records AD 0 as the interface scales it, not an
    // amplifier's current monitor: its trace carries that channel's unit
    // (volts unless the configuration scales it otherwise), so a voltage is
    // never labelled in amperes.
    const DigitizerChannel& input = IO_Digitizer.adChannels[0];
    if (input.unit[0] != 0)
      Assign_Strings(c->AdcUnit, input.unit);
    else
      Assign_Strings(c->AdcUnit, "V");
  }
}

void FillDefaultStimSegment_PgfPool(const StimulationRecord* sequence, StimSegmentRecord* s) {
  if (s == nullptr) return;
  std::memset(s, 0, sizeof *s);
  s->StoreKind = Stored_Stim;
  s->DurationIncMode = LogIncrease_Stim;
  s->DeltaVFactor = 1.0;
  s->Duration = 0.01;
  s->DeltaTFactor = 1.0;
  if (sequence != nullptr && sequence->SampleInterval > 0.01) s->Duration = 2.0 * sequence->SampleInterval;
}
