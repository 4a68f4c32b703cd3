/*
 * Checks a set's tree files before they load and repairs the open set's trees after.
 * ReadVersion_FileIO reads the version at the start of a tree file's root record.
 * CheckTreeVersions_FileIO compares the ".pgf", ".pul" and, for a writable set with amplifier
 * states, ".amp" versions to decide whether the set opens as it is, must first pass through
 * LoadOldPulAndPgf_FileIO, or cannot open. After loading, CheckMaxPoints_FileIO asks before
 * keeping a set whose pages need more points than allowed, and the Fix functions rewrite fields of
 * the data tree held by OpenSet_FileIO in memory. FixTraceSolutions_FileIO and
 * FixPulsedHolding_FileIO are guarded by data-root flags so each does its work once per set, while
 * FixTraceKind_FileIO does its work on every call.
 */
#include "datafiles/FileIO.h"
#include "datafiles/FileIOInternal.h"

#include <cmath>
#include <cstring>

#include "appenv/Alert.h"
#include "datafiles/AmplTree.h"
#include "datafiles/Convert8to9.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeTools.h"
#include "platform/sys/SysFiles.h"
#include "dialogs/DialogUt.h"
#include "runtime/Bytes.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimFile.h"
#include "storage/IOBase.h"
#include "storage/IOFiles.h"
#include "storage/Setup.h"
#include "storage/Tree.h"
#include "storage/TreeFiles.h"

// The versions of a set's tree files before they are loaded, the limit of
// sample points after, and the one-time repairs of sets older programs wrote.

namespace {

// Wraps a terminated string with its strlen length, so plain literals can go where a
// ConstStringRef is wanted.
ConstStringRef Ref(const char* p) { return ConstStringRef(p, int32_t(std::strlen(p))); }

using Path = char[256];

// Data-root flag bits that FixPulsedHolding_FileIO sets once the trace and the sweep holdings have
// been filled in, so a later open skips that work.
constexpr uint16_t TraceHoldingsFilled = 1u << 1;
constexpr uint16_t SweepHoldingsFilled = 1u << 2;
// Size of the table of display slots in FixTraceKind_FileIO; a DisplayIndex outside 0..36 is not
// recorded.
constexpr int32_t TraceFlags = 37;

DataRootRecord* DataRoot() { return reinterpret_cast<DataRootRecord*>(OpenSet_FileIO().DataRoot); }

// Returns null when the sweep's StimCount falls outside 1..entries of the stimulation root, so
// callers can stop before they index a missing record.
StimulationRecord* StimulationOf(const SweepRecord* sweep) {
  void* root = OpenSet_FileIO().StimRoot;
  if (root == nullptr || sweep->StimCount < 1 || sweep->StimCount > Entries_Tree(root)) return nullptr;
  return static_cast<StimulationRecord*>(Get_Tree(root, sweep->StimCount));
}

template <typename Record> Record* Child(void* parent, int32_t n) { return static_cast<Record*>(Get_Tree(parent, n)); }

// Puts the given extension in place of the name's own; for example ".pul" turns the set's ".dat"
// name into its data-tree file name.
void WithExtension(ConstStringRef name, const char* extension, Path& path) {
  Assign_Strings(path, name);
  StripExtension_IOBase(path);
  Concat_Strings(path, Ref(extension));
}

// A number of points: digits and a blank, or thousands and " k".
void AppendPoints(StringRef text, int64_t thousands, int64_t points) {
  if (points <= 99999) {
    Integer_Decode(int32_t(points), text, 0);
    Concat_Strings(text, " ");
  } else {
    Integer_Decode(int32_t(thousands), text, 0);
    Concat_Strings(text, " k");
  }
}

// Rounds half away from zero: 2.5 gives 3 and -2.5 gives -3.
int64_t Nearest(double x) { return int64_t(x < 0 ? std::ceil(x - 0.5) : std::floor(x + 0.5)); }

// The name of a trace assignment, exactly 20 characters.
void AssignmentName(TcKind kind, int32_t enumerator, StringRef line) {
  char name[80] = "";
  TcKind_to_String_DialogUt(kind, enumerator, name);
  // Longer names are cut and shorter ones are padded with blanks, so both columns of the conflict
  // table line up.
  char padded[21];
  std::memset(padded, ' ', 20);
  padded[20] = '\0';
  std::memcpy(padded, name, std::min<size_t>(std::strlen(name), 20));
  Concat_Strings(line, ConstStringRef(padded));
}

// Computes each trace's holding once, from the first sweep and its stimulation in the old layout,
// and copies it to trace k of every later sweep. The copying for a trace stops at the first later
// sweep that has no trace k. This function does not set the flag itself; its caller sets it.
void FixTraceHolding(DataRootRecord* root, SweepRecord* first, void* series, StimulationRecord* stimulation) {
  if ((root->RootFlags & TraceHoldingsFilled) != 0) return;
  for (int32_t k = 1; k <= Entries_Tree(first); ++k) {
    auto* trace = Child<TraceRecord>(first, k);
    const double holding = OldTraceHolding_StimDecode(trace, first->SweepCount, stimulation);
    trace->Holding = holding;
    for (int32_t s = 2; s <= Entries_Tree(series); ++s) {
      auto* later = Child<TraceRecord>(Get_Tree(series, s), k);
      if (later == nullptr) break;
      later->Holding = holding;
    }
  }
}

}  // namespace

int32_t ReadVersion_FileIO(ConstStringRef name, bool allowShort) {
  int32_t levels = 0;
  int32_t sizes[MaxLevels_Tree] = {};
  bool swapped = false;
  uint8_t first[4] = {};
  int32_t count = 4;
  // Requests up to four bytes of the root record, and fewer than two cannot hold any version. The
  // failure text goes to the notebook, and it is also shown in a dialog when the program runs
  // interactively.
  if (LoadInfo_TreeFiles(name, nullptr, levels, sizes, swapped, first, count) != 0 || count < 2) {
    // Adds a reason only when the tree loader left none, so the loader's own error text is kept.
    if (count >= 0 && Error_Tree[0] == '\0') Assign_Strings(Error_Tree, "root record too short");
    char line[400] = "## ";
    Concat_Strings(line, ConstStringRef(Error_Tree));
    Concat_Strings(line, ": \"");
    Concat_Strings(line, name);
    Concat_Strings(line, "\". ## ");
    WriteAlertLine_TermIO(line);
    if (State_StimBase.Interactive) {
      Path file = "";
      ExtractNameFromPath_IOBase(name, file);
      char message[400] = "Error opening \"";
      Concat_Strings(message, file);
      Concat_Strings(message, "\": ");
      Concat_Strings(message, ConstStringRef(Error_Tree));
      OK_Alert(message);
    }
    return -1;
  }
  int32_t version = 0;
  if (count >= 4) {
    std::memcpy(&version, first, 4);
    // The file was written with the other byte order, so the 32-bit value is swapped before it is
    // compared.
    if (swapped) version = SwappedInt32_Bytes(version);
  }
  // With allowShort, a file may hold a 16-bit version: it is used when fewer than four bytes came
  // back or the 32-bit value falls outside 0..32766, and only if it is in that range itself.
  if (allowShort && (count < 4 || version < 0 || version > 32766)) {
    int16_t shortVersion = 0;
    std::memcpy(&shortVersion, first, 2);
    if (swapped) shortVersion = SwappedInt16_Bytes(shortVersion);
    if (shortVersion >= 0 && shortVersion <= 32766) version = shortVersion;
  }
  return version;
}

bool CheckTreeVersions_FileIO(StringRef name, bool& old, bool write) {
  old = false;
  Path path = "";
  // Only a writable open that records amplifier states checks the ".amp" file. An existing file at
  // any version other than 9 refuses the open; a missing one does not.
  if (Hook_UseStateTree_Amplifier() && write) {
    // Appending amplifier states needs their current layout.
    WithExtension(name, ".amp", path);
    FileInfo_SysFiles info{};
    Path full = "";
    if (FullPath_IOBase(path, full) && GetInfo_SysFiles(full, info) == NoErr_SysFiles && info.Exists &&
        ReadVersion_FileIO(path, false) != 9)
      return false;
  }
  WithExtension(name, ".pgf", path);
  // A set without its ".pgf" opens from its current ".pul" alone; an older
  // one needs both for its conversion, and its read names what is missing.
  if (!FileExists_FileIO(path)) {
    Path pul = "";
    WithExtension(name, ".pul", pul);
    const int32_t pulVersion = ReadVersion_FileIO(pul, true);
    if (pulVersion == Version_Pulsed) return true;
    // The .pul file could be read but is not current, so the ".pgf" read is run only to report,
    // through its alert, that the file is missing.
    if (pulVersion >= 0) ReadVersion_FileIO(path, true);
    return false;
  }
  const int32_t pgfVersion = ReadVersion_FileIO(path, true);
  if (pgfVersion < 0) return false;
  if (pgfVersion != Version_StimFile) {
    // Sets old only when the stimulus file belongs to a generation that can be converted; any
    // other version refuses the open.
    old = IsOldPgfVersion_Convert8to9(pgfVersion, ConstStringRef("Stim"), !write);
    if (!old) return false;
  }
  WithExtension(name, ".pul", path);
  const int32_t pulVersion = ReadVersion_FileIO(path, true);
  if (pulVersion < 0) return false;
  if (pulVersion != Version_Pulsed) {
    if (!IsOldPulVersion_Convert8to9(pulVersion, ConstStringRef("Pulsed"), !write)) return false;
  } else if (pgfVersion != Version_StimFile) {
    // Each file would be read with the other generation's layout.
    OK_Alert("\"pul\"-file and \"pgf\"-file have different versions!");
    return false;
  }
  return true;
}

bool LoadOldPulAndPgf_FileIO(ConstStringRef name, bool write) {
  TreeHandle& set = OpenSet_FileIO();
  Path pgf = "";
  Path pul = "";
  Path dat = "";
  Path backupName = "";
  WithExtension(name, ".pgf", pgf);
  WithExtension(name, ".pul", pul);
  WithExtension(name, ".dat", dat);
  WithExtension(name, "_V8.dat", backupName);
  // Both trees are shut down before conversion, because the converter builds new ones into the
  // same descriptors.
  Shutdown_Tree(set.DataTree);
  set.DataRoot = nullptr;
  Shutdown_Tree(set.StimTree);
  set.StimRoot = nullptr;
  // Read-only opens change nothing on disk, so they need no backup.
  const bool backup = write && YesNo_Alert("Make backup copies before converting these older files ?", true);
  void* stimRoot = nullptr;
  void* dataRoot = nullptr;
  bool converted = PulAndPgf_Convert8to9(pgf, pul, set.StimTree, stimRoot, set.DataTree, dataRoot, backup);
  set.StimRoot = static_cast<TreeNodeHeader*>(stimRoot);
  set.DataRoot = static_cast<TreeNodeHeader*>(dataRoot);
  // The ".dat" file is copied to "<name>_V8.dat" only after a successful conversion. If that copy
  // fails, the whole load counts as failed and the converted trees are shut down.
  if (converted && backup && !Copy_IOFiles(dat, backupName)) {
    OK_Alert("Backup data file could not be saved.");
    converted = false;
  }
  if (!converted) {
    Shutdown_Tree(set.DataTree);
    set.DataRoot = nullptr;
    Shutdown_Tree(set.StimTree);
    set.StimRoot = nullptr;
  }
  return converted;
}

bool CheckMaxPoints_FileIO() {
  void* root = OpenSet_FileIO().StimRoot;
  if (root == nullptr) return true;
  int64_t most = 0;
  for (int32_t s = 1; s <= Entries_Tree(root); ++s) {
    auto* stimulation = Child<StimulationRecord>(root, s);
    for (int32_t c = 1; c <= Entries_Tree(stimulation); ++c) {
      auto* channel = Child<StimChannelRecord>(stimulation, c);
      // Only channels whose AdcMode lies between analog and digital-bit input are counted; a
      // channel whose linked DA source is missing is reported and skipped.
      if (channel->AdcMode < ModeAnalog_Stim || channel->AdcMode > ModeDigitalBit_Stim) continue;
      if (GetChannelDASource_StimDecode(channel, stimulation) == nullptr) {
        WriteAlertLine_TermIO("CheckMaxPoints - linked channel not found.");
        continue;
      }
      const double interval = stimulation->SampleInterval;
      const int32_t factor = channel->CompressionFactor > 0 ? channel->CompressionFactor : 1;
      if (!(interval > 0.0)) continue;
      // Points per page = page width / sample interval / compression factor; for example, a width
      // of 10 with an interval of 0.00001 and factor 1 needs 1000000 points.
      const double points = PageWidth_StimDecode(stimulation) / interval / factor;
      // Skips NaN and huge values, so the rounding into int64 stays in range.
      if (!(points < 9.0e18)) continue;
      const int64_t needed = Nearest(points);
      if (needed > most) most = needed;
    }
  }
  const int64_t maximum = State_StimBase.MaxSamplePoints;
  if (most <= maximum) return true;
  char message[400] = "Too many sample points:";
  Concat_Strings(message, ConstStringRef(LF_Alert));
  Concat_Strings(message, "   present max:    ");
  AppendPoints(message, maximum / 1000, maximum);
  Concat_Strings(message, "samples");
  Concat_Strings(message, ConstStringRef(LF_Alert));
  Concat_Strings(message, "   requiring:    ");
  AppendPoints(message, (most + 1000) / 1000, most);
  Concat_Strings(message, "samples");
  Concat_Strings(message, ConstStringRef(LF_Alert));
  Concat_Strings(message, "E.g., data cannot be displayed completely in the screen and no analysis will be performed on "
                          "data beyond ");
  AppendPoints(message, maximum / 1000, maximum);
  Concat_Strings(message, "samples.");
  constexpr int32_t MyRisk = 1;
  // Returns true only when the user picks "My risk"; "Don't load" and any other answer refuse the
  // set.
  return Choice_Alert(message, "My risk", "", "Don't load", 3) == MyRisk;
}

void FixTraceSolutions_FileIO() {
  DataRootRecord* root = DataRoot();
  // Moves the solution numbers from sweeps, and from version-2 amplifier states, into every trace,
  // once per set.
  if (root == nullptr || (root->RootFlags & SolutionsMoved_Pulsed) != 0) return;
  for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
    void* group = Get_Tree(root, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      void* series = Get_Tree(group, s);
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
        auto* sweep = Child<SweepRecord>(series, w);
        for (int32_t t = 1; t <= Entries_Tree(sweep); ++t) {
          auto* trace = Child<TraceRecord>(sweep, t);
          // Each sweep's own old numbers are copied first, so the amplifier-state pass below can
          // override them for traces tied to a state.
          trace->InternalSolution = sweep->OldInternalSolution;
          trace->ExternalSolution = sweep->OldExternalSolution;
        }
        sweep->OldInternalSolution = 0;
        sweep->OldExternalSolution = 0;
      }
      AmplSeriesRecord* states = GetSeries_AmplTree(series);
      if (states == nullptr) continue;
      for (int32_t n = 1; n <= Entries_Tree(states); ++n) {
        auto* state = Child<AmplStateRecord>(states, n);
        if (state->StateVersion != 2) continue;
        for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
          void* sweep = Get_Tree(series, w);
          for (int32_t t = 1; t <= Entries_Tree(sweep); ++t) {
            auto* trace = Child<TraceRecord>(sweep, t);
            // A trace takes a state's solutions when its AmplIndex equals the state's position in
            // the series' amplifier states.
            if (trace->AmplIndex != n) continue;
            trace->InternalSolution = state->OldInternalSolution;
            trace->ExternalSolution = state->OldExternalSolution;
          }
        }
        // Setting the state back to version 1 with its old fields cleared keeps another pass from
        // copying the same values again.
        state->StateVersion = 1;
        state->OldInternalSolution = 0;
        state->OldExternalSolution = 0;
      }
    }
  }
  root->RootFlags |= SolutionsMoved_Pulsed;
}

void FixPulsedHolding_FileIO() {
  DataRootRecord* root = DataRoot();
  if (root == nullptr || (root->RootFlags & SweepHoldingsFilled) != 0) return;
  for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
    void* group = Get_Tree(root, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      void* series = Get_Tree(group, s);
      auto* first = Child<SweepRecord>(series, 1);
      StimulationRecord* stimulation = first == nullptr ? nullptr : StimulationOf(first);
      // A series without a first sweep or without that sweep's stimulation ends the walk through
      // the rest of its group.
      if (stimulation == nullptr) break;
      FixTraceHolding(root, first, series, stimulation);
      for (int32_t c = 1; c <= Entries_Tree(stimulation); ++c) {
        auto* channel = Child<StimChannelRecord>(stimulation, c);
        // Only analog DACs numbered 0..15 fill a DAHolding slot of the first sweep, and later
        // sweeps get a copy of the whole array.
        if (channel->DacMode == ModeAnalog_Stim && channel->DacChannel >= 0 && channel->DacChannel < 16)
          first->DAHolding[channel->DacChannel] = channel->Holding;
      }
      for (int32_t w = 2; w <= Entries_Tree(series); ++w)
        std::memcpy(Child<SweepRecord>(series, w)->DAHolding, first->DAHolding, sizeof first->DAHolding);
    }
  }
  // Both flags are set together, after every group has been walked.
  root->RootFlags |= TraceHoldingsFilled | SweepHoldingsFilled;
}

void FixTraceKind_FileIO() {
  DataRootRecord* root = DataRoot();
  if (root == nullptr) return;
  bool used[TraceFlags] = {};
  for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
    void* group = Get_Tree(root, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      void* series = Get_Tree(group, s);
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
        auto* sweep = Child<SweepRecord>(series, w);
        StimulationRecord* stimulation = StimulationOf(sweep);
        if (stimulation == nullptr) break;
        for (int32_t t = 1; t <= Entries_Tree(sweep); ++t) {
          auto* trace = Child<TraceRecord>(sweep, t);
          // Assigns each trace its kind from its series, sweep and stimulation, then records which
          // display slots the set uses, so only those slots are compared below.
          Trace_to_TcKind_DialogUt(series, sweep, trace, stimulation, true, false);
          if (trace->DisplayIndex >= 0 && trace->DisplayIndex < TraceFlags) used[trace->DisplayIndex] = true;
        }
        AssignDefaultTraceCounts_DialogUt(sweep);
        sweep->OldInternalSolution = 0;
        sweep->OldExternalSolution = 0;
      }
    }
  }
  bool conflicts = false;
  // Only the slots the application shows are compared, limited to the number of assignment entries
  // the data root holds.
  const int32_t shown = std::min<int32_t>(Settings_Setup.ShownTraces, TcEntries_Pulsed);
  for (int32_t i = 0; i < shown; ++i) {
    if (!used[i]) continue;
    // Both must differ: a changed kind with the same enumerator is a rename.
    if (root->TcKind[i] == Settings_Setup.TcKind[i] || root->TcEnumerator[i] == Settings_Setup.TcEnumerator[i])
      continue;
    if (!conflicts) {
      WriteLine_TermIO("Conflicting Trace Assignments:");
      WriteLine_TermIO("          in data file         -> in application");
      conflicts = true;
    }
    char line[120] = "trace ";
    Integer_Decode(i, line, 2);
    Concat_Strings(line, ": ");
    AssignmentName(root->TcKind[i], root->TcEnumerator[i], line);
    Concat_Strings(line, " -> ");
    AssignmentName(Settings_Setup.TcKind[i], Settings_Setup.TcEnumerator[i], line);
    WriteLine_TermIO(line);
  }
  if (!conflicts) return;
  char message[200] = "Trace Assignments in data file differ";
  Concat_Strings(message, ConstStringRef(LF_Alert));
  Concat_Strings(message, "from the ones in ");
  Concat_Strings(message, ConstStringRef(ProgramName_StimBase));
  Concat_Strings(message, ".");
  Concat_Strings(message, ConstStringRef(LF_Alert));
  Concat_Strings(message, "Analysis Assignments may conflict as well.");
  // The dialog is for information only; its answer changes nothing.
  Choice_Alert(message, "", "", "OK", 3);
}
