/*
 * Converts the browser's target into a generation-8 file set. DoExport_ExpVexaV8 opens the ".dat"
 * through DataFileV8 and defines a data tree and a stimulation tree. Walk then descends from the
 * target level, converting the root, group, series and sweep records through Convert9to8, and each
 * sweep's samples go into the ".dat". The module-level pointers hold the trees and the records
 * converted last, so each step hands its parent record to the next, and Clear resets them around a
 * run. StoreSet writes both trees under temporary names and renames them into place only after the
 * ".dat" has closed.
 */
#include "export/ExpVexaV8.h"

#include <cstring>
#include <string>

#include "appenv/Alert.h"
#include "appenv/Mouse.h"
#include "datafiles/DataFile.h"
#include "datafiles/FileIO.h"
#include "datafiles/ForAll.h"
#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFileV8.h"
#include "datafiles/PulsedV8.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/DialogUt.h"
#include "display/ControlDialog.h"
#include "export/Convert9to8.h"
#include "export/DataFileV8.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "platform/sys/SysFiles.h"
#include "runtime/TermIO.h"
#include "stimulus/StimFile.h"
#include "stimulus/StimFileV8.h"
#include "stimulus/StimV8.h"
#include "storage/IOBase.h"
#include "storage/IOFiles.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/TreeFiles.h"

namespace {

// The generation-8 trees of the running export and their current records.
TreeDescriptor* DataTree = nullptr;
TreeDescriptor* StimTree = nullptr;
void* NewRoot = nullptr;
void* NewGroup = nullptr;
// The series and stimulation records that the latest ConvertSeries produced. SweepStep attaches
// every converted sweep to them, so a sweep can only be converted after its series.
SeriesRecordV8* NewSeries = nullptr;
StimulationRecordV8* NewStimulation = nullptr;
void* NewStimRoot = nullptr;

// Resets only the current records. DoExport_ExpVexaV8 clears the two tree pointers separately.
void Clear() {
  NewRoot = NewGroup = NewStimRoot = nullptr;
  NewSeries = nullptr;
  NewStimulation = nullptr;
}

// Reports without the file error; the alert appears only when asked for.
void Message(const char* text, bool alert = false) {
  ErrorMessage_ExpVexaV8(ConstStringRef(text, int32_t(std::strlen(text))), false, alert);
}

ProgramState& S() { return State_StimBase; }

// With the marked-only option, a node counts only when marks lie under it. Callers return true for
// a skipped node, so the walk goes on with its siblings.
bool Skipped(void* node) { return S().MarkedOnly && !HasMarkedChildren_ExpBase(node); }

// The sweep is displayed first, then its record is converted, then its samples are stored. The
// last argument passes whether the generation-8 stimulation has more than one ADC trace. A false
// from any step is returned to the walk.
bool SweepStep(void* group, void* series, void* sweep, bool) {
  if (Skipped(sweep)) return true;
  SetWaitOrWatchCursor_Mouse();
  if (!DisplaySweep_TreeProcs(group, series, sweep)) return false;
  void* newSweep = nullptr;
  if (!ConvertPulsedSweep_Convert9to8(static_cast<SweepRecord*>(sweep), DataTree, NewSeries, NewStimulation,
                                      newSweep))
    return false;
  return StoreSweepData_DataFileV8(static_cast<SweepRecord*>(sweep), static_cast<SweepRecordV8*>(newSweep),
                                   NewStimulation->NumberAdcTraces > 1);
}

bool ConvertSeries(void* series) {
  return ConvertPulsedSeries_Convert9to8(static_cast<SeriesRecord*>(series), DataTree, NewGroup, StimTree,
                                         NewStimRoot, NewStimulation, NewSeries);
}

bool SeriesStep(void* group, void* series, bool flag) {
  if (Skipped(series)) return true;
  MoveSelection_TreeProcs(group, series, 2);
  // The series record must be converted before its sweeps, because SweepStep reads the NewSeries
  // and NewStimulation that ConvertSeries sets.
  return ConvertSeries(series) && InSeries_ForAll(group, series, SweepStep, flag);
}

bool ConvertGroup(void* group) {
  return ConvertPulsedGroup_Convert9to8(static_cast<GroupRecord*>(group), DataTree, NewRoot, NewGroup);
}

bool GroupStep(void* group, bool flag) {
  if (Skipped(group)) return true;
  MoveSelection_TreeProcs(S().Trees.Root, group, 1);
  return ConvertGroup(group) && InGroup_ForAll(group, SeriesStep, flag);
}

// The root record is converted at every level. Then level 0 walks all groups, 1 walks the selected
// group, 2 takes the selected series, and 3 or 4 takes the selected sweep. Any other level is
// refused before anything is converted.
bool Walk() {
  TreeHandle& h = S().Trees;
  if (TargetLevel_ExpBase < 0 || TargetLevel_ExpBase > 4) {
    Message("illegal tree level.");
    return false;
  }
  if (!ConvertPulsedRoot_Convert9to8(static_cast<DataRootRecord*>(static_cast<void*>(h.Root)), DataTree, NewRoot))
    return false;
  switch (TargetLevel_ExpBase) {
    case 0: return InRoot_ForAll(h.Root, GroupStep, true);
    case 1: return GroupStep(h.Group, true);
    // The group record is converted directly rather than through GroupStep, so only the selected
    // series and its sweeps follow, not the group's other series.
    case 2: return !Skipped(h.Group) ? ConvertGroup(h.Group) && SeriesStep(h.Group, h.Series, true) : true;
    default:
      // A sweep or a trace: its whole sweep, in its group and series.
      if (Skipped(h.Sweep)) return true;
      return ConvertGroup(h.Group) && ConvertSeries(h.Series) && SweepStep(h.Group, h.Series, h.Sweep, true);
  }
}

// The file set's three names from the ".dat" name.
std::string Sibling(const char* datName, const char* extension) {
  // The extension is stripped only when the last dot comes after the last slash. So "/d/cell.dat"
  // gives "/d/cell.pul", while "/d/run.v1/cell" keeps "cell" whole and gives "/d/run.v1/cell.pul".
  std::string name(datName);
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
  return name + extension;
}

// A successful lookup counts as existence; the length it returns is not used.
bool Exists(const std::string& path) {
  int32_t length = 0;
  return Lookup_IOFiles(ConstStringRef(path.c_str(), int32_t(path.size())), length);
}

// The overwrite rule covers the ".pul" and ".pgf" beside the ".dat", and none
// of them may be a file of the open set.
bool SiblingsMayBeWritten() {
  // Each sibling is refused when it belongs to the open data set. An existing sibling passes
  // either through the "Replace" answer (choice 1) or, without dialogs, only with AutoOverwrite. A
  // sibling that does not exist yet always passes.
  for (const char* extension : {".pul", ".pgf"}) {
    const std::string path = Sibling(FileName_ExpBase, extension);
    const ConstStringRef name(path.c_str(), int32_t(path.size()));
    if (BelongsToDataSet_ExpBase(name)) {
      std::string text = "Output file belongs to the open data file: " + path;
      ErrorMessage_ExpBase(ConstStringRef(text.c_str(), int32_t(text.size())), false, true);
      return false;
    }
    if (!Exists(path)) continue;
    if (DialogsAllowed_ExpBase()) {
      std::string question = "Replace the existing file " + path + "?";
      if (Choice_Alert(ConstStringRef(question.c_str(), int32_t(question.size())), "Replace", "Cancel", "", 2) == 1)
        continue;
      return false;
    }
    if (!AutoOverwrite_ExpBase) {
      std::string text = "Output file exists: " + path;
      ErrorMessage_ExpBase(ConstStringRef(text.c_str(), int32_t(text.size())), false, false);
      return false;
    }
  }
  return true;
}

// A tree file written whole under a temporary name beside its target and
// flushed to the disk; it takes the target's name once the whole set is done.
bool StoreTemporary(TreeDescriptor* tree, const std::string& target, std::string& temporary) {
  char path[1024] = {};
  int16_t reference = -1;
  temporary.clear();
  // The temporary file is created beside the target and closed at once, because Store_TreeFiles
  // writes it by name. It is reopened afterwards only to flush it.
  if (CreateTemporary_SysFiles(target.c_str(), path, int32_t(sizeof path) - 1, reference) != NoErr_SysFiles)
    return false;
  Close_SysFiles(reference);
  // The name is recorded before storing, so Discard also removes a temporary whose storing failed.
  temporary = path;
  if (Store_TreeFiles(ConstStringRef(path, int32_t(std::strlen(path))), nullptr, tree, true) != 0) return false;
  if (Open_SysFiles(path, ReadWriteAccess_SysFiles, reference) != NoErr_SysFiles) return false;
  const bool flushed = Flush_SysFiles(reference) == NoErr_SysFiles;
  Close_SysFiles(reference);
  return flushed;
}

// Deletes only when a name was recorded, and clears it so that a second call does nothing.
void Discard(std::string& temporary) {
  if (!temporary.empty()) Delete_SysFiles(temporary.c_str());
  temporary.clear();
}

// Stores both trees beside the ".dat" and puts all three files in place
// together: when one fails none of them replaces an earlier file.
bool StoreSet() {
  const std::string pul = Sibling(FileName_ExpBase, ".pul");
  const std::string pgf = Sibling(FileName_ExpBase, ".pgf");
  std::string pulTemp, pgfTemp;
  // The order is ".pul", then ".pgf", then closing the ".dat". Each step runs only when the
  // previous ones succeeded, and the renames come only after all three.
  bool ok = StoreTemporary(DataTree, pul, pulTemp);
  if (!ok) Message("problems saving pul file.");
  if (ok) {
    ok = StoreTemporary(StimTree, pgf, pgfTemp);
    if (!ok) Message("problems saving pgf file.");
  }
  if (ok) {
    ok = Close_DataFileV8(true);
    if (!ok) ErrorMessage_ExpVexaV8("problems saving dat file", true, false);
  }
  if (ok && (ReplaceFile_SysFiles(pulTemp.c_str(), pul.c_str()) != NoErr_SysFiles ||
             ReplaceFile_SysFiles(pgfTemp.c_str(), pgf.c_str()) != NoErr_SysFiles)) {
    ok = false;
    Message("problems saving pul file.");
  }
  // On any failure both temporaries are deleted and the ".dat" is closed with false.
  if (!ok) {
    Discard(pulTemp);
    Discard(pgfTemp);
    Close_DataFileV8(false);
    Message("problems generating dat-file.", true);
  }
  return ok;
}

}  // namespace

void ErrorMessage_ExpVexaV8(ConstStringRef message, bool withFileError, bool withAlert) {
  // 81 characters: the prefix plus the message, at most 80 characters and the terminator.
  char text[81] = {};
  Assign_Strings(text, ProgramKind_StimBase == KindPotentiostat_StimBase ? ConstStringRef("PotVexa v8.6 Export: ")
                                                                          : ConstStringRef("VEXA v8.6 Export: "));
  Concat_Strings(text, message);
  ErrorMessage_ExpBase(text, withFileError, withAlert);
}

bool DoExport_ExpVexaV8() {
  ConfigurationRecord& c = Settings_Setup;
  TreeHandle& h = S().Trees;
  Clear();
  DataTree = StimTree = nullptr;
  // For the export, leak subtraction is forced on and zero subtraction off. Both are restored on
  // every path at the end.
  const bool subtractLeak = c.SubtractLeak, subtractZero = c.SubtractZero;
  c.SubtractLeak = true;
  c.SubtractZero = false;
  const uint8_t cursor = GetCursorShape_Mouse();
  // With no name given, the default comes from the open data file's path, without its extension,
  // plus "V8": "cell" becomes "cellV8".
  if (FileName_ExpBase[0] == '\0') {
    Assign_Strings(FileName_ExpBase, h.FilePath);
    NewFilePath_FileIO(FileName_ExpBase);
    StripExtension_IOBase(FileName_ExpBase);
    Concat_Strings(FileName_ExpBase, "V8");
  }
  bool ok = false;
  bool opened = false;
  // The siblings are checked only after SelectFile_ExpASCII has settled the ".dat" name they
  // derive from.
  if (SelectFile_ExpASCII("VexaV8 file", ".dat") && SiblingsMayBeWritten()) {
    opened = Open_DataFileV8(FileName_ExpBase);
    if (!opened) ErrorMessage_ExpVexaV8("Opening dat-file", true, true);
  }
  if (opened) {
    StartRunning_ControlDialog("exporting");
    MoveTreeLevel_TreeProcs();
    bool saved = true;
    BlockAsyncUpdates_DialogUt(saved);
    UpdateAll_DialogUt();
    DataTree = Define_PulsedFileV8("OldPulsedBuf.VN");
    StimTree = Define_Tree("OldStimBuf.VN", Levels_StimV8,
                           std::span<const int32_t>(RamSizes_StimV8, size_t(Levels_StimV8)),
                           std::span<const int32_t>(FileSizes_StimFileV8, size_t(Levels_StimV8)),
                           FileToRam_StimFileV8, RamToFile_StimFileV8, RecordInit_StimFile);
    // The stimulation root is converted before the walk, because each converted series adds its
    // stimulation under NewStimRoot.
    if (DataTree == nullptr || StimTree == nullptr || !ConvertStimRoot_Convert9to8(StimTree, NewStimRoot)) {
      Message("could not create v8 trees.");
    } else {
      ok = Walk();
      if (!ok) Message("problems during export.");
    }
    if (ok) ok = StoreSet();
    if (!ok) Close_DataFileV8(false);
    // The browser moves back to the target level only after a complete export.
    if (ok) MoveLeft_TreeProcs(TargetLevel_ExpBase);
    StopRunning_ControlDialog();
  }
  SetCursorShape_Mouse(cursor);
  c.SubtractLeak = subtractLeak;
  c.SubtractZero = subtractZero;
  // Both trees are shut down and the records cleared whether the export succeeded, failed or was
  // never opened.
  Shutdown_Tree(DataTree);
  Shutdown_Tree(StimTree);
  Clear();
  return ok;
}
