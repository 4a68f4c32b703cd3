/*
 * Writes the browser's target to a MAT-file. DoExport_ExpMatLab opens the file and walks the tree
 * through Series, SweepLevel and TraceLevel; each of these ends in Trace, which writes one named
 * matrix per exported trace. The visible trace buffers are then appended and the file is closed.
 * LegalName_ExpMatLab turns each identifier into a MATLAB name and records it in Names, so a
 * repeated name gets a numbered suffix. Names is emptied at the start and end of every export.
 * Every walk callback returns true to go on and false to stop the walk.
 */
#include "export/ExpMatLab.h"

#include <cstdio>
#include <set>
#include <string>

#include "acquisition/TraceBuffer.h"
#include "appenv/Mouse.h"
#include "datafiles/ForAll.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/DialogUt.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/Export.h"
#include "export/MatFile.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

// The names given in the file being written.
std::set<std::string> Names;

ProgramState& S() { return State_StimBase; }

bool Trace(void* group, void* series, void* sweep, void* trace) {
  // Returning true skips this trace without stopping the walk.
  if (!Settings_Setup.ExportSweep) return true;
  if (S().MarkedOnly && !GetMark_Tree(trace)) return true;
  SetWaitOrWatchCursor_Mouse();
  // The name is "Trace_" followed by the target ID, made legal and unique.
  char id[64] = "Trace_";
  AppendTargetID_DialogUt(id, group, series, sweep, trace);
  char name[32] = "";
  LegalName_ExpMatLab(id, name);
  return WriteTrace_MatFile(name, static_cast<GroupRecord*>(group), static_cast<SeriesRecord*>(series),
                            static_cast<SweepRecord*>(sweep), static_cast<TraceRecord*>(trace));
}

bool SweepInSeries(void* group, void* series, void* sweep, bool) {
  // An unmarked sweep is skipped only while sweep marks are honoured; SweepMarksIgnored lets its
  // marked traces through.
  if (S().MarkedOnly && !GetMark_Tree(sweep) && !S().SweepMarksIgnored) return true;
  if (LeftOut_ExpASCII(group, series, sweep)) return true;
  SetWaitOrWatchCursor_Mouse();
  SetStartPage_ExpASCII();
  if (!DisplaySweep_TreeProcs(group, series, sweep)) return false;
  auto* se = static_cast<SeriesRecord*>(series);
  auto* sw = static_cast<SweepRecord*>(sweep);
  // Traces are children 1..Entries of the sweep; the first failing write stops the walk.
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, n));
    if (ShowTrace_ExpASCII(se, sw, t) && !Trace(group, series, sweep, t)) return false;
  }
  return true;
}

bool Series(void* group, void* series) {
  auto* se = static_cast<SeriesRecord*>(series);
  // The series' user name is set before its sweeps are written.
  Assign_Strings(Username_ExpBase, ConstStringRef(se->UserName, 79));
  if (!InSeries_ForAll(group, series, SweepInSeries, true)) return false;
  // After the sweeps, the online export of the series runs in mode 1 when the hook asks for it.
  if (Hook_ExportOnline_OnlineExport(se, 1)) return Hook_Export_OnlineExport(se, 1);
  return true;
}

bool SweepLevel(void* group, void* series, void* sweep) {
  // Used when the target is a sweep: an unmarked parent series leaves it out.
  if (S().MarkedOnly && !GetMark_Tree(series)) return true;
  if (!SweepInSeries(group, series, sweep, true)) return false;
  if (Settings_Setup.ExportOnline == 1 && Hook_ParametricPlotToExport_OnlineExport())
    return Hook_Export_OnlineExport(static_cast<SeriesRecord*>(series), 0);
  return true;
}

bool TraceLevel(void* group, void* series, void* sweep, void* trace) { return Trace(group, series, sweep, trace); }

// The visible, loaded trace buffers as matrices named by their trace.
bool TraceBuffers() {
  for (int32_t t = 0; t < 4; ++t) {
    const int32_t count = Index_TraceBuffer(t);
    TraceRecord* origin = Trace_TraceBuffer(t);
    int32_t first = 0, n = 0;
    // A buffer is exported only when it has an origin trace, is visible and loaded, and shows at
    // least one point.
    if (origin == nullptr || !Visible_TraceBuffer(count) || !Loaded_TraceBuffer(count) ||
        !InDisplay_TraceBuffer(t, first, n) || n < 1)
      continue;
    char name[32] = "";
    LegalName_ExpMatLab(ConstStringRef(origin->Label, 31), name);
    // The tags announce n by 2 long reals under the trace's label; the two loops then supply the
    // values.
    AppendLongrealArrayTags_MatFile(n, 2, name);
    double x = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      Value_TraceBuffer(t, i, x);
      AppendLongReal_MatFile(x);
    }
    for (int32_t i = 0; i < n; ++i) AppendLongReal_MatFile(Value_TraceBuffer(t, i, x));
    WriteScratch_MatFile();
    if (Error_MatFile) return false;
  }
  return true;
}

}  // namespace

void LegalName_ExpMatLab(ConstStringRef text, StringRef name) {
  std::string legal;
  for (int32_t i = 0; i < Length_Strings(text); ++i) {
    const unsigned char c = static_cast<unsigned char>(text.Chars[i]);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // Anything but an ASCII letter or digit becomes "_".
    legal += plain ? char(c) : '_';
  }
  // A name that is empty or starts with a digit or "_" gets a leading "T", e.g. "1a" becomes
  // "T1a".
  if (legal.empty() || !((legal[0] >= 'a' && legal[0] <= 'z') || (legal[0] >= 'A' && legal[0] <= 'Z')))
    legal = "T" + legal;
  legal.resize(std::min<size_t>(legal.size(), 31));
  std::string unique = legal;
  // Duplicates get "_2", "_3", … and the stem is cut so the result keeps 31 characters: a
  // 31-character duplicate keeps 29 characters plus "_2".
  for (int32_t n = 2; Names.count(unique) != 0; ++n) {
    const std::string suffix = "_" + std::to_string(n);
    unique = legal.substr(0, 31 - suffix.size()) + suffix;
  }
  Names.insert(unique);
  Assign_Strings(name, ConstStringRef(unique.c_str(), int32_t(unique.size())));
}

void InitModule_ExpMatLab() { Names.clear(); }

bool DoExport_ExpMatLab() {
  if (!SelectFile_ExpASCII("MAT file", ".mat")) return false;
  Names.clear();
  if (!Open_MatFile(FileName_ExpBase)) {
    ErrorMessage_ExpBase("Opening MAT-file", true, true);
    return false;
  }
  const ExportWalk_ExpASCII walk{Series, SweepLevel, TraceLevel, true, "illegal Tree level."};
  bool ok = WalkTarget_ExpASCII(walk, "exporting") && !Error_MatFile;
  ok = ok && TraceBuffers();
  if (!ok) WritingOK_ExpBase = false;
  // Close runs before "&& ok" is tested, so the file is closed even after a failed walk.
  ok = Close_MatFile() && ok;
  if (!ok) ErrorMessage_ExpBase("Problems generating MAT-file.", false, true);
  EndWalk_ExpASCII(ok);
  Names.clear();
  return ok;
}
