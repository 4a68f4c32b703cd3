/*
 * Writes the export target of the open data set as an ASCII file and provides export helpers
 * shared with other writers: work-line output in UTF-8, file selection, paging through full sweeps
 * and the walk over the target. DoExport_ExpASCII selects and opens the file, walks the target
 * with its series, sweep and trace callbacks, and closes the file, keeping it only on success.
 * Each sweep is drawn first; its shown traces become columns, and a header and then rows are
 * written page by page, gathered in a RowWriter. WritingOK_ExpBase is shared: once a write fails,
 * later writes are skipped and the export fails.
 */
#include "export/ExpASCII.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/TraceBuffer.h"
#include "appenv/Mouse.h"
#include "appenv/Shell.h"
#include "datafiles/DataFile.h"
#include "datafiles/FileIO.h"
#include "datafiles/ForAll.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/DialogUt.h"
#include "display/ControlDialog.h"
#include "display/CursorUt.h"
#include "display/Display.h"
#include "export/ExpBase.h"
#include "export/Export.h"
#include "platform/sys/SysText.h"
#include "runtime/BufferText.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "stimulus/StimDecode.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "terminal/TermWindow.h"

// The export files are read by other programs: their text goes out as UTF-8.
void AddWork_ExpASCII() {
  // After one failed write nothing more goes out, and the flag stays false.
  if (!WritingOK_ExpBase) return;
  SetWaitOrWatchCursor_Mouse();
  const std::string line = Utf8FromRoman_SysText(Work_ExpBase, Length_Strings(Work_ExpBase));
  int32_t count = int32_t(line.size());
  if (!WriteLine_IOBytes(IOHandle_ExpBase, count, line.c_str())) WritingOK_ExpBase = false;
}

// The work line is flushed only when it lacks room more characters. With WorkLength 256 and 200
// characters, room 60 flushes (260 ≥ 256) while room 50 returns.
void ContinueWork_ExpASCII(int32_t room) {
  const int32_t count = Length_Strings(Work_ExpBase);
  if (count + room < WorkLength_ExpBase) return;
  if (WritingOK_ExpBase && count > 0) {
    const std::string piece = Utf8FromRoman_SysText(Work_ExpBase, count);
    int32_t written = int32_t(piece.size());
    // A short write counts as a failure as well.
    if (!Write_IOBytes(IOHandle_ExpBase, written, piece.data()) || written != int32_t(piece.size()))
      WritingOK_ExpBase = false;
  }
  // The line is cleared even after a failure, so building can go on.
  Work_ExpBase[0] = '\0';
}

void AddEmptyLine_ExpASCII() {
  Work_ExpBase[0] = '\0';
  AddWork_ExpASCII();
}

// Right-aligns text in width with leading blanks, and the quotes count toward the width. Width 10
// with "abc" quoted gives 5 blanks and "abc" in quotes; longer text is not cut.
void ConcatNDigits_ExpASCII(StringRef line, ConstStringRef text, int32_t width, bool quoted) {
  if (quoted) width -= 2;
  const int32_t length = Length_Strings(text);
  char blank[2] = " ";
  for (int32_t i = length; i < width; ++i) Concat_Strings(line, blank);
  char quote[2] = "\"";
  if (quoted) Concat_Strings(line, quote);
  Concat_Strings(line, text);
  if (quoted) Concat_Strings(line, quote);
}

// Series compares this count with the notebook's lines to pick the lines of its series.
void CountWriteToNotebook_ExpASCII() { ++NotebookCount_ExpBase; }

// ------------------------------------------------------------------ the file

bool SelectFile_ExpASCII(ConstStringRef prompt, ConstStringRef extension) {
  const TreeHandle& h = State_StimBase.Trees;
  if (FileName_ExpBase[0] == '\0') {
    // Beside the data, unless that is a folder this user cannot write (a
    // colleague's set opened read-only).
    Assign_Strings(FileName_ExpBase, h.FilePath);
    NewFilePath_FileIO(FileName_ExpBase);
  }
  // Any existing extension gives way to the export's own.
  StripExtension_IOBase(FileName_ExpBase);
  Concat_Strings(FileName_ExpBase, extension);
  if (DialogsAllowed_ExpBase()) {
    if (!SelectFile_FileIO(FileName_ExpBase, prompt, extension, 0, 0)) return false;
  } else {
    int32_t length = 0;
    // Without dialogs, an existing file is refused unless AutoOverwrite_ExpBase is set.
    if (!AutoOverwrite_ExpBase && Lookup_IOFiles(FileName_ExpBase, length)) {
      char message[300] = "Output file exists: ";
      Concat_Strings(message, FileName_ExpBase);
      ErrorMessage_ExpBase(message, false, false);
      return false;
    }
  }
  // An export never replaces a file the open data set reads and writes.
  if (BelongsToDataSet_ExpBase(FileName_ExpBase)) {
    char message[300] = "Output file belongs to the open data file: ";
    Concat_Strings(message, FileName_ExpBase);
    ErrorMessage_ExpBase(message, false, true);
    return false;
  }
  // Writing is enabled only after every check has passed.
  WritingOK_ExpBase = true;
  char name[256] = "";
  // FileBody is the bare name, without folder or extension.
  ExtractNameFromPath_IOBase(FileName_ExpBase, name);
  StripExtension_IOBase(name);
  Assign_Strings(FileBody_ExpBase, name);
  FileBodyLength_ExpBase = Length_Strings(FileBody_ExpBase);
  return true;
}

// ------------------------------------------------------ shown part and pages

namespace {

ProgramState& S() { return State_StimBase; }
ConfigurationRecord& C() { return Settings_Setup; }

}  // namespace

// data holds the loaded samples. first and count index into it, so sample numbers are FirstLoaded
// + first onward.
bool GetDataOffsets_ExpASCII(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, float*& data,
                             int32_t& first, int32_t& count) {
  count = 0;
  first = 0;
  data = GetTraceData_Display(series, sweep, trace, true);
  if (data == nullptr) return false;
  const int32_t loadedFirst = trace->FirstLoaded;
  const int32_t loaded = trace->LoadedPoints;
  int32_t s = 0, e = loaded;
  if (trace->XInterval > 0.0) {
    // A trace over frequency or cycles is shown whole, not by the seconds of
    // the page: its X step is no time step. Full sweeps give it with their
    // first page; the pages after it hold nothing more of it.
    if (ShownWhole_Display(trace) && S().FullTraces && S().DisplayPage > 1.0) return false;
    double xStart = 0.0, xEnd = 0.0;
    TraceBounds_Display(series, trace, xStart, xEnd);
    // With xStart 0.1, xEnd 0.2, XInterval 1e-4 and FirstLoaded 500, s is 500 and e is 1500.
    s = int32_t(std::lround(xStart / trace->XInterval)) - loadedFirst;
    e = int32_t(std::lround(xEnd / trace->XInterval)) - loadedFirst;
  }
  // A start before the loaded part begins at 0; a start at or past its end gives nothing.
  if (s < 0) {
    first = 0;
  } else if (s >= loaded) {
    return false;
  } else {
    first = s;
  }
  // count is clamped to the loaded part, to the trace's points beyond FirstLoaded and to zero.
  count = std::min(e, loaded) - first;
  if (count > trace->DataPoints - loadedFirst) count = trace->DataPoints - loadedFirst;
  if (count > loaded) count = loaded;
  if (count < 0) count = 0;
  return true;
}

bool ShowTrace_ExpASCII(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace) {
  return trace != nullptr && IsVisible_Display(trace) && GetTraceData_Display(series, sweep, trace, false) != nullptr;
}

void SetStartPage_ExpASCII() {
  if (!S().FullTraces || S().DisplayPage <= 1.0) return;
  AbsolutePageNumber_Display();
  S().DisplayPage = 1.0;
  UpdatePageNumber_Display();
}

namespace {

bool BeyondShownEnd(SeriesRecord* series, TraceRecord* trace) {
  // Traces without a positive X step have no further pages.
  if (trace->XInterval <= 0.0) return false;
  double xStart = 0.0, xEnd = 0.0;
  TraceBounds_Display(series, trace, xStart, xEnd);
  // With xEnd 0.2 and a step of 1e-4 the page ends at sample 2000, so a trace of 2500 points has
  // another page.
  return trace->DataPoints > int32_t(std::lround(xEnd / trace->XInterval));
}

}  // namespace

bool NextPageAvailable_ExpASCII(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace) {
  if (!S().FullTraces) return false;
  // A single trace decides alone; otherwise any shown trace of the sweep that goes on is enough.
  if (trace != nullptr) return BeyondShownEnd(series, trace);
  if (sweep == nullptr) return false;
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, n));
    if (ShowTrace_ExpASCII(series, sweep, t) && BeyondShownEnd(series, t)) return true;
  }
  return false;
}

bool SetNextPage_ExpASCII(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace) {
  if (!NextPageAvailable_ExpASCII(series, sweep, trace)) return false;
  if (trace != nullptr && trace->XInterval > 0.0) {
    // Pages of whole sample intervals, so that they abut without a gap.
    const double dt = trace->XInterval;
    if (C().FixedXWidth) {
      // FixedXmax 0.10005 with dt 1e-4 gives n 1000, so the window becomes 0 to 0.1.
      const double n = std::trunc((C().FixedXmax - C().FixedXmin) / dt);
      C().FixedXmin = 0.0;
      C().FixedXmax = n * dt;
    } else if (series != nullptr && series->PageWidth > 0.0) {
      // The span times PageWidth is in seconds: 0 to 1 with width 0.2 s and dt 1e-4 gives n 2000
      // and EndTime 1.
      const double n = std::trunc((C().EndTime - C().StartTime) * series->PageWidth / dt);
      C().StartTime = 0.0;
      C().EndTime = n * dt / series->PageWidth;
    }
  }
  // The page number after a step is at least 1.
  S().DisplayPage = std::max(1.0, S().DisplayPage + 1.0);
  UpdatePageNumber_Display();
  return true;
}

// ------------------------------------------------------------------ the walk

namespace {

// Set only during WalkTarget_ExpASCII, for SeriesStep to reach the callbacks.
const ExportWalk_ExpASCII* Walk = nullptr;
// The sweeps the walk found whole: a target of sweeps all left out exports nothing.
int32_t WholeSweeps = 0;

bool SeriesStep(void* group, void* series, bool) {
  // The selection moves to each series (level 2), as GroupStep moves it to each group (level 1),
  // before its callback runs.
  MoveSelection_TreeProcs(group, series, 2);
  return Walk->Series == nullptr || Walk->Series(group, series);
}

bool GroupStep(void* group, bool flag) {
  MoveSelection_TreeProcs(S().Trees.Root, group, 1);
  return InGroup_ForAll(group, SeriesStep, flag);
}

// The notebook names the sweeps left out, the first of them and how many
// more there were.
void ReportLeftOut() {
  // Only the first LeftOutShown sweeps are named; with 3 shown and 5 left out, " and 2 more"
  // follows.
  if (LeftOutCount_ExpBase > LeftOutShown_ExpBase) {
    char more[40];
    std::snprintf(more, sizeof more, " and %d more", int(LeftOutCount_ExpBase - LeftOutShown_ExpBase));
    Concat_Strings(LeftOut_ExpBase, ConstStringRef(more, int32_t(std::strlen(more))));
  }
  char line[400];
  std::snprintf(line, sizeof line, "%d sweep%s left out of the export, whose samples lie beyond the data file's end: %s",
                int(LeftOutCount_ExpBase), LeftOutCount_ExpBase == 1 ? "" : "s", LeftOut_ExpBase);
  WriteAlertLine_TermIO(ConstStringRef(line, int32_t(std::strlen(line))));
}

}  // namespace

bool LeftOut_ExpASCII(void* group, void* series, void* sweep) {
  // Sweeps are checked only at root, group and series targets; sweep and trace targets leave
  // nothing out.
  if (TargetLevel_ExpBase > 2) return false;
  if (SweepInFile_DataFile(sweep)) {
    ++WholeSweeps;
    return false;
  }
  // Names are gathered only while fewer than LeftOutShown sweeps have been counted.
  if (LeftOutCount_ExpBase < LeftOutShown_ExpBase) {
    if (LeftOutCount_ExpBase > 0) Concat_Strings(LeftOut_ExpBase, ", ");
    AppendTargetID_DialogUt(LeftOut_ExpBase, group, series, sweep, nullptr);
  }
  ++LeftOutCount_ExpBase;
  return true;
}

bool WalkTarget_ExpASCII(const ExportWalk_ExpASCII& walk, ConstStringRef word) {
  TreeHandle& h = S().Trees;
  StartRunning_ControlDialog(word);
  MoveTreeLevel_TreeProcs();
  bool saved = true;
  BlockAsyncUpdates_DialogUt(saved);
  UpdateAll_DialogUt();
  Walk = &walk;
  WholeSweeps = 0;
  LeftOutCount_ExpBase = 0;
  LeftOut_ExpBase[0] = '\0';
  bool ok = false;
  // Levels 0 to 2 walk groups and series; levels 3 and 4 call the sweep or trace callback for the
  // current selection.
  switch (TargetLevel_ExpBase) {
    case 0:
      ok = InRoot_ForAll(h.Root, GroupStep, true);
      break;
    case 1:
      ok = InGroup_ForAll(h.Group, SeriesStep, true);
      break;
    case 2:
      ok = SeriesStep(h.Group, h.Series, true);
      break;
    case 3:
      ok = walk.Sweep == nullptr || walk.Sweep(h.Group, h.Series, h.Sweep);
      break;
    case 4:
      ok = walk.Trace == nullptr || walk.Trace(h.Group, h.Series, h.Sweep, h.Trace);
      break;
    default:
      WriteAlertLine_TermIO(ConstStringRef(walk.LevelError, int32_t(std::strlen(walk.LevelError))));
      ok = false;
      break;
  }
  // Walk is cleared so no later SeriesStep sees a finished walk.
  Walk = nullptr;
  if (LeftOutCount_ExpBase > 0) {
    ReportLeftOut();
    // When every sweep was left out, the export fails even though the callbacks succeeded.
    if (WholeSweeps == 0) ok = false;
  }
  // The analysis export in mode 2 runs only after a successful walk at levels 0 to 2, for the
  // current series.
  if (ok && walk.WithAnalysis && TargetLevel_ExpBase <= 2 && Hook_ExportOnline_OnlineExport(
                                                                 static_cast<SeriesRecord*>(static_cast<void*>(h.Series)), 2))
    ok = Hook_Export_OnlineExport(static_cast<SeriesRecord*>(static_cast<void*>(h.Series)), 2);
  return ok;
}

void EndWalk_ExpASCII(bool success) {
  // The selection moves back only on success; the running state always ends.
  if (success) MoveLeft_TreeProcs(TargetLevel_ExpBase);
  StopRunning_ControlDialog();
}

// ---------------------------------------------------------- the ASCII writer

namespace {

// Width of every number and title field.
constexpr int32_t Field = 16;

ConstStringRef Lit(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

void Sep() {
  // A two-character separator from the settings; an empty one becomes ", ".
  char sep[3] = {C().ASCIISeparator[0], C().ASCIISeparator[1], '\0'};
  if (sep[0] == '\0') {
    sep[0] = ',';
    sep[1] = ' ';
  }
  Concat_Strings(Work_ExpBase, sep);
}

void Text(const char* text) { Concat_Strings(Work_ExpBase, Lit(text)); }

void Real(double value) {
  char text[40];
  // 1.5 gives "1.500000000E+00", 15 characters, padded to 16 with one blank.
  if (std::isinf(value))
    std::snprintf(text, sizeof text, "%s", value > 0 ? "INF" : "-INF");
  else if (!std::isfinite(value))
    std::snprintf(text, sizeof text, "NAN");
  else
    std::snprintf(text, sizeof text, "%.9E", value);
  ConcatNDigits_ExpASCII(Work_ExpBase, text, Field, false);
}

// A double-quoted title, padded to the field.
void Title(const char* text) {
  // Titles longer than the field are not cut, so their column widens.
  char quoted[120] = "\"";
  Concat_Strings(quoted, Lit(text));
  Concat_Strings(quoted, "\"");
  Concat_Strings(Work_ExpBase, quoted);
  for (int32_t i = Length_Strings(quoted); i < Field; ++i) Concat_Strings(Work_ExpBase, " ");
}

bool Same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

void XTitle(TraceRecord* trace) {
  char unit[9] = "";
  // The unit field holds 8 characters, so the 9-byte buffer keeps them and a NUL.
  Assign_Strings(unit, ConstStringRef(trace->XUnit, 8));
  char text[40] = "";
  // Non-parametric traces in s, m or Hz get fixed titles; others get "X-Axis" with their unit.
  if (!IsParametricXTrace_Display(trace) && Same(unit, "s")) {
    Title("Time[s]");
  } else if (!IsParametricXTrace_Display(trace) && Same(unit, "m")) {
    Title("Distance[m]");
  } else if (!IsParametricXTrace_Display(trace) && Same(unit, "Hz")) {
    Title("Frequency[Hz]");
  } else {
    Assign_Strings(text, "X-Axis");
    if (unit[0] != '\0') {
      Concat_Strings(text, "[");
      Concat_Strings(text, unit);
      Concat_Strings(text, "]");
    }
    Title(text);
  }
}

void YTitle(TraceRecord* trace) {
  char text[60] = "";
  Assign_Strings(text, ConstStringRef(trace->Label, 32));
  char unit[9] = "";
  Assign_Strings(unit, ConstStringRef(trace->YUnit, 8));
  if (unit[0] != '\0') {
    Concat_Strings(text, "[");
    Concat_Strings(text, unit);
    Concat_Strings(text, "]");
  }
  Title(text);
}

StimulationRecord* StimulationOf(SweepRecord* sweep) {
  TreeNodeHeader* root = S().Trees.StimRoot;
  if (root == nullptr || sweep == nullptr) return nullptr;
  // Only StimCount from 1 to the number of stimulations finds a record; anything else gives NIL.
  if (sweep->StimCount < 1 || sweep->StimCount > Entries_Tree(root)) return nullptr;
  return static_cast<StimulationRecord*>(Get_Tree(root, sweep->StimCount));
}

double SweepTime(SweepRecord* sweep) {
  // Time of day: 90061.5 s gives 3661.5 s, to which the first trace's XStart is added when
  // XStartUsed is off.
  double t = sweep->Time - std::floor(sweep->Time / 86400.0) * 86400.0;
  if (Entries_Tree(sweep) >= 1) {
    auto* first = static_cast<TraceRecord*>(Get_Tree(sweep, 1));
    if (!first->XStartUsed) t += first->XStart;
  }
  return t;
}

// The shown part of one exported trace on the current page.
struct Column {
  TraceRecord* trace;
  float* data;
  float* xData;  // the X trace's samples of a parametric Y trace
  // Number of samples in xData.
  int32_t xPoints;
  // Index of the page's first shown sample in data.
  int32_t first;
  int32_t count;
  double x0;  // time of sample 0 of the trace
};

// Refreshes the column for the current page; a page with nothing shown gets count 0.
void Fetch(SeriesRecord* series, SweepRecord* sweep, Column& c) {
  if (!GetDataOffsets_ExpASCII(series, sweep, c.trace, c.data, c.first, c.count)) c.count = 0;
  c.xData = nullptr;
  c.xPoints = 0;
  if (IsParametricYTrace_Display(c.trace)) c.xData = GetParametricXTraceData_Display(series, sweep, c.trace, c.xPoints);
}

// Indexes 0 to 3 of the visible trace buffers.
std::vector<int32_t> VisibleBuffers() {
  std::vector<int32_t> buffers;
  for (int32_t t = 0; t < 4; ++t)
    if (Visible_TraceBuffer(Index_TraceBuffer(t))) buffers.push_back(t);
  return buffers;
}

// Writes an optional series line, the sweep or trace line with its time in seconds and as a clock
// (and the user name when set, always in GLP mode), the comment, and then the column titles.
void Header(void* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* one, const std::vector<Column>& columns,
            const std::vector<int32_t>& buffers, bool seriesLine) {
  if (seriesLine) {
    Assign_Strings(Work_ExpBase, "Series_");
    AppendTargetID_DialogUt(Work_ExpBase, group, series, nullptr, nullptr);
    AddWork_ExpASCII();
  }
  Assign_Strings(Work_ExpBase, one != nullptr ? "Trace_" : "Sweep_");
  AppendTargetID_DialogUt(Work_ExpBase, group, series, sweep, one);
  const double time = SweepTime(sweep);
  Sep();
  Real(time);
  Sep();
  char clock[40] = "";
  ToTime_RealTime(time, clock, true);
  Text(clock);
  if (series->UserName[0] != '\0' || S().GLPMode) {
    Sep();
    Text("\"");
    Concat_Strings(Work_ExpBase, ConstStringRef(series->UserName, 79));
    Text("\"");
  }
  AddWork_ExpASCII();
  if (series->Comment[0] != '\0') {
    Assign_Strings(Work_ExpBase, "\"");
    Concat_Strings(Work_ExpBase, ConstStringRef(series->Comment, 79));
    Text("\"");
    AddWork_ExpASCII();
  }
  Work_ExpBase[0] = '\0';
  Title("Index");
  for (const Column& c : columns) {
    Sep();
    XTitle(c.trace);
    Sep();
    YTitle(c.trace);
    if (C().ExportStimulus) {
      Sep();
      Title("Stimulus");
    }
  }
  for (int32_t t : buffers) {
    TraceRecord* origin = Trace_TraceBuffer(t);
    Sep();
    if (origin != nullptr) XTitle(origin); else Title("Time[s]");
    Sep();
    if (origin != nullptr) YTitle(origin); else Title("data");
  }
  AddWork_ExpASCII();
}

// The rows go out in large pieces: a row is built in a plain buffer, the
// rows gather until some 64 KiB are waiting, and the file gets them at once.
struct RowWriter {
  // pending collects finished rows; row is the one being built.
  std::string pending;
  std::string row;
  char sep[3] = {',', ' ', '\0'};
  const char* lineEnd = "\n";

  RowWriter() {
    if (C().ASCIISeparator[0] != '\0') {
      sep[0] = C().ASCIISeparator[0];
      sep[1] = C().ASCIISeparator[1];
    }
    // LineEndMode 0 gives CR, 1 gives CR LF, and any other value gives LF.
    lineEnd = LineEndMode_IOBase == 0 ? "\r" : LineEndMode_IOBase == 1 ? "\r\n" : "\n";
    // 128 KiB reserved against a flush at 64 KiB, so one more row seldom reallocates.
    pending.reserve(1 << 17);
  }
  // Each value is the separator followed by 16 right-aligned characters, so ", " with 1.5 gives ",
  // 1.500000000E+00".
  void Real(double value) {
    char text[40];
    int n;
    if (std::isinf(value))
      n = std::snprintf(text, sizeof text, "%s%16s", sep, value > 0 ? "INF" : "-INF");
    else if (!std::isfinite(value))
      n = std::snprintf(text, sizeof text, "%s%16s", sep, "NAN");
    else
      n = std::snprintf(text, sizeof text, "%s%16.9E", sep, value);
    row.append(text, size_t(n));
  }
  // Keeps the columns aligned where a trace has no more samples on this page.
  void Blank() {
    row += sep;
    row.append(size_t(Field), ' ');
  }
  void End() {
    pending += row;
    pending += lineEnd;
    if (pending.size() >= (1u << 16)) Flush();
  }
  void Flush() {
    if (WritingOK_ExpBase && !pending.empty()) {
      int32_t count = int32_t(pending.size());
      if (!Write_IOBytes(IOHandle_ExpBase, count, pending.data()) || count != int32_t(pending.size()))
        WritingOK_ExpBase = false;
    }
    pending.clear();
  }
};

// The rows of the traces, page after page with full sweeps; every sample is
// written once, the row index runs on across pages.
bool Rows(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* one, std::vector<Column>& columns,
          const std::vector<int32_t>& buffers) {
  StimulationRecord* stimulation = StimulationOf(sweep);
  const int32_t sweepNumber = sweep->SweepCount;
  RowWriter out;
  // r counts rows within a page; index runs on across pages.
  int32_t r = 0;
  int64_t index = 0;
  while (WritingOK_ExpBase) {
    out.row.clear();
    char number[24];
    const int n = std::snprintf(number, sizeof number, "%7lld", static_cast<long long>(index));
    out.row.append(number, size_t(n));
    bool any = false;
    for (const Column& c : columns) {
      if (r < c.count) {
        any = true;
        const int32_t i = c.first + r;
        // The absolute sample number serves both the X value and the stimulus.
        const int32_t sample = c.trace->FirstLoaded + i;
        // Parametric traces take X from the X trace at the same index, with NaN beyond its points.
        if (c.xData != nullptr)
          out.Real(i < c.xPoints ? double(c.xData[i]) : std::nan(""));
        else
          out.Real(c.x0 + sample * c.trace->XInterval);
        out.Real(c.data[i]);
        if (C().ExportStimulus) {
          // A photometry wavelength comes first. On NaN, the stimulus amplitude at the sample is
          // used, or 0 without a stimulation or when decoding fails.
          double value = Hook_ImagingTraceWavelength_Photometry(c.trace, sweepNumber, stimulation);
          if (std::isnan(value)) {
            char unit[16] = "";
            if (stimulation == nullptr ||
                !IndexToAmplitude_StimDecode(c.trace, stimulation, sweepNumber, sample, value, unit))
              value = 0.0;
          }
          out.Real(value);
        }
      } else {
        out.Blank();
        out.Blank();
        if (C().ExportStimulus) out.Blank();
      }
    }
    // Buffer values go only on rows where some trace still has data, taken at the page row r.
    if (any) {
      for (int32_t t : buffers) {
        double x = 0.0;
        const double y = Value_TraceBuffer(t, r, x);
        out.Real(x);
        out.Real(y);
      }
      out.End();
      ++r;
      ++index;
      continue;
    }
    // Every column has run out: the rows are flushed and the next page is tried; with none left
    // the sweep is done.
    out.Flush();
    if (!SetNextPage_ExpASCII(series, sweep, one)) break;
    if (Aborted_ControlDialog()) return false;
    // The next page is drawn before the columns are refetched; a failed draw or an abort ends the
    // sweep with false.
    const bool drawn = one != nullptr ? Trace_Display(group, series, sweep, one, true)
                                      : Sweep_Display(group, series, sweep, true, false, false);
    if (!drawn) return false;
    for (Column& c : columns) Fetch(series, sweep, c);
    r = 0;
  }
  out.Flush();
  return WritingOK_ExpBase;
}

bool WriteSweep(void* group, void* series, void* sweep, TraceRecord* one) {
  auto* se = static_cast<SeriesRecord*>(series);
  auto* sw = static_cast<SweepRecord*>(sweep);
  // With sweep export off, nothing is written and the step succeeds.
  if (!C().ExportSweep) return true;
  std::vector<Column> columns;
  for (int32_t n = 1; n <= Entries_Tree(sw); ++n) {
    auto* t = static_cast<TraceRecord*>(Get_Tree(sw, n));
    if (one != nullptr && t != one) continue;
    if (!ShowTrace_ExpASCII(se, sw, t)) continue;
    if (S().MarkedOnly && !GetMark_Tree(t)) continue;
    Column c{t, nullptr, nullptr, 0, 0, 0, 0.0};
    // X starts at TimeOffset plus XStart when XStartUsed, or plus TraceTime_ExpBase otherwise.
    c.x0 = t->TimeOffset + (t->XStartUsed ? t->XStart : TraceTime_ExpBase(se, sw, t));
    Fetch(se, sw, c);
    columns.push_back(c);
  }
  // Without columns, not even the header is written.
  if (columns.empty()) return true;
  const std::vector<int32_t> buffers = VisibleBuffers();
  // The series line goes only with the first sweep of a series in sweep mode, and
  // NewSeries_ExpBase is cleared after it.
  Header(group, se, sw, one, columns, buffers, one == nullptr && NewSeries_ExpBase);
  if (!Rows(static_cast<GroupRecord*>(group), se, sw, one, columns, buffers)) return false;
  if (one == nullptr && C().ASCIIHeaders) AddEmptyLine_ExpASCII();
  NewSeries_ExpBase = false;
  return WritingOK_ExpBase;
}

bool SweepInSeries(void* group, void* series, void* sweep, bool) {
  SetWaitOrWatchCursor_Mouse();
  // Unmarked sweeps are skipped as successes in marked-only mode.
  if (S().MarkedOnly && !GetMark_Tree(sweep)) return true;
  if (LeftOut_ExpASCII(group, series, sweep)) return true;
  SetStartPage_ExpASCII();
  // The sweep is drawn before it is written, since its columns read the drawn data.
  if (!DisplaySweep_TreeProcs(group, series, sweep)) return false;
  return WriteSweep(group, series, sweep, nullptr);
}

void SeriesLine(void* group, void* series) {
  // Written only with headers on and sweeps off, since the sweep header otherwise carries the
  // series line.
  if (!C().ASCIIHeaders || C().ExportSweep) return;
  Assign_Strings(Work_ExpBase, "Series_");
  AppendTargetID_DialogUt(Work_ExpBase, group, series, nullptr, nullptr);
  AddWork_ExpASCII();
}

bool Series(void* group, void* series) {
  auto* se = static_cast<SeriesRecord*>(series);
  NewSeries_ExpBase = true;
  // Reset so only notebook lines written during this series are counted.
  NotebookCount_ExpBase = 0;
  Assign_Strings(Username_ExpBase, ConstStringRef(se->UserName, 79));
  if (!InSeries_ForAll(group, series, SweepInSeries, true)) return false;
  bool analysis = true;
  bool written = false;
  // ExportOnline 1 exports the analysis; 2 copies this series' notebook lines.
  if (C().ExportOnline == 1 && Hook_ExportOnline_OnlineExport(se, 1)) {
    SeriesLine(group, series);
    analysis = Hook_Export_OnlineExport(se, 1);
    written = true;
  } else if (C().ExportOnline == 2 && NotebookCount_ExpBase > 0 && List_Shell != nullptr) {
    const int32_t lines = RecordCount_BufferText(List_Shell);
    SeriesLine(group, series);
    if (!StoreRange_TermWindow(IOHandle_ExpBase, std::max(lines - NotebookCount_ExpBase + 1, 1), lines))
      WritingOK_ExpBase = false;
    written = true;
  }
  if (written && analysis && WritingOK_ExpBase && C().ASCIIHeaders) AddEmptyLine_ExpASCII();
  return analysis && WritingOK_ExpBase;
}

bool SweepLevel(void* group, void* series, void* sweep) {
  // In marked-only mode a sweep target is skipped when its series is unmarked.
  if (S().MarkedOnly && !GetMark_Tree(series)) return true;
  Assign_Strings(Username_ExpBase, ConstStringRef(static_cast<SeriesRecord*>(series)->UserName, 79));
  if (!SweepInSeries(group, series, sweep, true)) return false;
  if (C().ExportOnline != 0 && Hook_ParametricPlotToExport_OnlineExport())
    return Hook_Export_OnlineExport(static_cast<SeriesRecord*>(series), 0);
  return true;
}

bool TraceLevel(void* group, void* series, void* sweep, void* trace) {
  auto* t = static_cast<TraceRecord*>(trace);
  SetStartPage_ExpASCII();
  if (!Trace_Display(static_cast<GroupRecord*>(group), static_cast<SeriesRecord*>(series),
                     static_cast<SweepRecord*>(sweep), t, true))
    return false;
  return WriteSweep(group, series, sweep, t);
}

}  // namespace

bool DoExport_ExpASCII() {
  if (!SelectFile_ExpASCII("ASCII export file", ".asc")) return false;
  if (!OpenTarget_ExpBase(FileName_ExpBase)) {
    ErrorMessage_ExpBase("Opening ASCII file", true, true);
    return false;
  }
  // Series, sweep and trace callbacks, with the analysis export enabled and the text for an
  // illegal level.
  const ExportWalk_ExpASCII walk{Series, SweepLevel, TraceLevel, true, "illegal Tree level."};
  bool ok = WalkTarget_ExpASCII(walk, "exporting") && WritingOK_ExpBase;
  if (!ok) ErrorMessage_ExpBase("Problems generating ASCII data.", false, true);
  // The file is kept only when ok. A close failure after a good export is reported with the file
  // error and fails it.
  if (!CloseTarget_ExpBase(ok) && ok) {
    ErrorMessage_ExpBase("Problems generating ASCII data.", true, true);
    ok = false;
  }
  EndWalk_ExpASCII(ok);
  return ok;
}
