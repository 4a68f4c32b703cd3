/*
 * Writes the online analysis's graph results to the export file as ASCII columns, Igor text waves
 * or MATLAB matrices, chosen by the configuration's export target. Each exporter makes two passes.
 * First, PrepareToExport fills the shared Selection table with the active entries of graphs whose
 * kind (normal or parametric) and overlay flag match the pass. Then each graph's ring of points is
 * walked oldest first through ForEachDo_OnlineRun. Normal graphs are written here, and parametric
 * ones are handed to ParametricPlot with the same selection. All text goes through the line buffer
 * Work_ExpBase. The other entry points say whether anything is to be exported, and keep and
 * restore the graphs' window assignment around a printout.
 */
#include "analysis/OnlineExport.h"

#include <cmath>
#include <cstring>
#include <string>

#include "analysis/OnlineBase.h"
#include "analysis/OnlineFill.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "analysis/ParametricPlot.h"
#include "appenv/Mouse.h"
#include "datafiles/Pulsed.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/ExpIgor.h"
#include "export/ExpPict.h"
#include "export/ExpPrinter.h"
#include "export/Export.h"
#include "export/MatFile.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/IgorBinary.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

// The "No analysis data" alert is written at most once until ResetSomethingToExport_OnlineExport
// sets this again. Finding something to export also clears it.
bool FirstAlert_OnlineExport = true;

namespace {

constexpr int32_t Graphs = GraphCount_OnlineBase;
constexpr int32_t Entries = EntryCount_OnlineBase;
// Igor names hold at most this many characters.
constexpr int32_t WaveNameMax = NameLength_OnlineExport - 1;

// The selection of one pass: graph g, entry e goes out.
bool Selection[Graphs][Entries];

void Put(ConstStringRef text) { Concat_Strings(Work_ExpBase, text); }
void PutText(const std::string& text) { Put(ConstStringRef(text.c_str(), int32_t(text.size()))); }
// Each number goes out in scientific form with 16 digits.
void PutReal(double value) { Scientific_Decode(value, Work_ExpBase, 16); }
// A column of at most width characters follows: the line goes on in the file
// rather than being cut at the end of the line buffer.
void PutSeparator(int32_t width = 16) {
  // The room asked for is the separator's buffer size plus the column width plus one.
  ContinueWork_ExpASCII(int32_t(sizeof Settings_Setup.ASCIISeparator) + width + 1);
  Put(Settings_Setup.ASCIISeparator);
}
// Sixteen blanks stand in for a value in the default column width, for a graph that has no point
// on this row.
void PutBlanks() { Put("                "); }
std::string Text(ConstStringRef text) { return std::string(text.Chars, size_t(Length_Strings(text))); }

// An index below 1, or one the method does not have, gives null. The loops that count f up from 1
// stop at the first such gap.
const FunctionRecord* Function(int32_t index) {
  FunctionRecord* function = nullptr;
  if (index < 1 || !GetFunction_OnlineFill(index, function)) return nullptr;
  return function;
}

// Null when there is no current method. Callers that use the result without a check rely on
// DoExportGraph or Selection having passed it first.
const GraphRecord* Graph(int32_t g) {
  return OnlineMethod_OnlineBase != nullptr ? &OnlineMethod_OnlineBase->Graphs[g] : nullptr;
}

// For example, group 2 and series 3 give "_2_3". No series gives an empty text, and a series
// without a parent group counts as group 0.
std::string TreeIndices(SeriesRecord* series) {
  if (series == nullptr) return {};
  const auto* group = static_cast<const GroupRecord*>(GetParent_Tree(series));
  return "_" + std::to_string(group != nullptr ? group->GroupCount : 0) + "_" + std::to_string(series->SeriesCount);
}

bool NameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Every character other than an ASCII letter, digit or underscore becomes an underscore, so
// "I-peak [pA]" turns into "I_peak__pA_".
std::string Legal(std::string text) {
  for (char& c : text)
    if (!NameCharacter(c)) c = '_';
  return text;
}

// A legal Igor name of at most 31 characters made of prefix + key + tail +
// suffix. Only key and suffix tell two names of one export apart (tree indices,
// graph, entry, point, X or Y), so a long name gives up the end of the prefix
// (the file body) first and then of the tail (a function's name), never the key.
void FitName(std::string prefix, std::string key, std::string tail, std::string suffix, StringRef name) {
  prefix = Legal(prefix);
  key = Legal(key);
  tail = Legal(tail);
  suffix = Legal(suffix);
  // A digit first costs the "W" put in front of it.
  auto first = [&]() { return (prefix + key + tail + suffix).substr(0, 1); };
  auto length = [&]() {
    const std::string f = first();
    // The leading-digit test adds one, so "1abc" counts as 5 characters.
    return int32_t(prefix.size() + key.size() + tail.size() + suffix.size()) + (!f.empty() && f[0] >= '0' && f[0] <= '9');
  };
  while (length() > WaveNameMax && !prefix.empty()) prefix.pop_back();
  while (length() > WaveNameMax && !tail.empty()) tail.pop_back();
  // For example, with prefix "longfilebody" (12), key "_2_3_1_2_" (9), tail "PeakAmplitude" (13)
  // and suffix "_X" (2), the length is 36. The prefix then loses 5 characters to "longfil", which
  // makes 31, and the tail stays whole.
  std::string all = prefix + key + tail + suffix;
  // If the key and suffix alone are still too long, the last WaveNameMax characters are kept, so
  // the suffix and the end of the key survive.
  if (length() > WaveNameMax) all = all.substr(all.size() - size_t(WaveNameMax));
  Assign_Strings(name, ConstStringRef(all.c_str(), int32_t(all.size())));
  CheckWaveName_IgorBinary(name);
}

void MakeWaveName(SeriesRecord* series, int32_t g, int32_t e, int32_t point, const FunctionRecord& function, bool isX,
                  StringRef name) {
  // For example, group 1, series 4, graph index 0, entry index 2 and point 5 give "_1_4_1_3_6_".
  // Summary waves pass point -1 and carry no point part.
  std::string key = TreeIndices(series) + "_" + std::to_string(g + 1) + "_" + std::to_string(e + 1) + "_";
  if (point >= 0) key += std::to_string(point + 1) + "_";
  FitName(Text(FileBody_ExpBase), key, Text(function.AutoName), isX ? "_X" : "_Y", name);
}

// The title stands in double quotes; it keeps the whole data file name.
std::string MakeGraphTitle(SeriesRecord* series, int32_t g) {
  // Unlike wave and graph names, the title does not go through FitName and is never shortened.
  return Legal(Text(State_StimBase.Trees.FileName) + TreeIndices(series) + "_Online" + std::to_string(g + 1));
}

// A negative NewestIndex means the graph's ring holds no point yet.
bool GraphHasPoints(int32_t g) { return GraphDescr_OnlineGraphs[g].NewestIndex >= 0; }

bool AnyGraphHasPoints() {
  for (int32_t g = 0; g < Graphs; ++g)
    if (GraphHasPoints(g)) return true;
  return false;
}

// Only active entries of graphs that are both active and overlaid count, and the function must
// exist.
bool FunctionInOverlayedGraph(int32_t f) {
  if (Function(f) == nullptr) return false;
  for (int32_t g = 0; g < Graphs; ++g) {
    const GraphRecord* graph = Graph(g);
    if (graph == nullptr || !graph->Overlay || !GraphActive_OnlineGraphs(g)) continue;
    for (const EntryRecord& entry : graph->Entries)
      if (entry.Active && (entry.XFunction == f || entry.YFunction == f)) return true;
  }
  return false;
}

bool GraphWithActiveEntry(int32_t g) {
  const GraphRecord* graph = Graph(g);
  if (graph == nullptr) return false;
  for (const EntryRecord& entry : graph->Entries)
    if (entry.Active) return GraphActive_OnlineGraphs(g);
  return false;
}

bool DoExportGraph(int32_t g, bool parametric, uint8_t mode) {
  const GraphRecord* graph = Graph(g);
  // A graph goes out in a pass only if it has points and its parametric kind matches the pass. Its
  // overlay flag must also match the mode: the Overlaid mode takes only overlay graphs, and every
  // other mode takes only the rest.
  if (graph == nullptr || !GraphHasPoints(g) || IsParametric_ParametricPlot(*graph) != parametric) return false;
  return mode == Overlaid_OnlineExport ? graph->Overlay : !graph->Overlay;
}

// Selects the active entries of the graphs of this occasion; the number of
// rows of the pass, 0 when nothing is selected.
int32_t PrepareToExport(bool parametric, uint8_t mode) {
  SetWaitOrWatchCursor_Mouse();
  // Every graph's row of Selection is cleared first, so nothing from the previous pass is carried
  // over. The row count is the largest LastIndex among graphs with a selected entry, plus one:
  // LastIndex 9 and 14 give 15 rows, and no selection leaves -1 and gives 0.
  int32_t last = -1;
  for (int32_t g = 0; g < Graphs; ++g) {
    for (int32_t e = 0; e < Entries; ++e) Selection[g][e] = false;
    if (!DoExportGraph(g, parametric, mode)) continue;
    for (int32_t e = 0; e < Entries; ++e) {
      if (!Graph(g)->Entries[e].Active) continue;
      Selection[g][e] = true;
      if (GraphDescr_OnlineGraphs[g].LastIndex > last) last = GraphDescr_OnlineGraphs[g].LastIndex;
    }
  }
  return last + 1;
}

bool AnySelected(int32_t g) {
  for (int32_t e = 0; e < Entries; ++e)
    if (Selection[g][e]) return true;
  return false;
}

// The stored points of a graph, oldest first, as ring indices.
template <typename Visit> void ForEachPoint(int32_t g, Visit visit) {
  // index and state carry the walk from one ForEachDo_OnlineRun call to the next, starting from 0
  // and 0.
  int32_t index = 0;
  int32_t state = 0;
  while (ForEachDo_OnlineRun(g, true, index, state)) visit(index);
}

// ---- Igor text ----

void AppendWaveBegin(ConstStringRef name) {
  Assign_Strings(Work_ExpBase, "WAVES ");
  Put(name);
  AddWork_ExpASCII();
  Assign_Strings(Work_ExpBase, "BEGIN");
  AddWork_ExpASCII();
}

void AppendSummaryWaveBody(int32_t g, int32_t e, bool isX) {
  ForEachPoint(g, [&](int32_t index) {
    // Each value stands on a line of its own between BEGIN and END.
    Work_ExpBase[0] = '\0';
    PutReal(isX ? GetResult_X_OnlineRun(index, g, e) : GetResult_Y_OnlineRun(index, g, e));
    AddWork_ExpASCII();
  });
}

void AppendSummaryWave(SeriesRecord* series, int32_t g, int32_t e, const FunctionRecord& function, bool isX,
                       StringRef name) {
  MakeWaveName(series, g, e, -1, function, isX, name);
  AppendWaveBegin(name);
  AppendSummaryWaveBody(g, e, isX);
  AppendWaveEnd_OnlineExport(function, name);
}

void CreateIgorGraph(ConstStringRef graphName, const std::string& title, const FunctionRecord& x,
                     const FunctionRecord& y) {
  Assign_Strings(Work_ExpBase, "X Display ");
  NextWindowPos_ExpIgor();
  Put("as \"");
  PutText(title);
  Put("\"");
  AddWork_ExpASCII();
  Assign_Strings(Work_ExpBase, "X DoWindow/C ");
  Put(graphName);
  AddWork_ExpASCII();
  // Igor refuses object names beyond 31 characters; the box is the only one
  // of its graph, so cutting the graph name keeps it unique there.
  Assign_Strings(Work_ExpBase, "X TextBox/N=");
  // The graph name is cut to WaveNameMax - 5 characters, so adding the five characters of "Label"
  // keeps the box name within WaveNameMax.
  PutText(Text(graphName).substr(0, WaveNameMax - 5));
  Put("Label/F=0/A=LT/Y=0 \"");
  Put(y.AutoName);
  Put(" vs ");
  Put(x.AutoName);
  Put("\"");
  AddWork_ExpASCII();
}

void AppendGraph(int32_t g, const EntryRecord& entry, ConstStringRef xName, ConstStringRef yName) {
  Assign_Strings(Work_ExpBase, "X AppendToGraph ");
  Put(yName);
  Put(" vs ");
  Put(xName);
  AddWork_ExpASCII();
  // Red goes in the low and green in the high 16 bits of one value, and blue is passed apart. The
  // flag after Connect is true for every marker kind except the point (0).
  AppendMarkerAndColor_ExpIgor(yName, entry.MarkerKind, uint32_t(entry.Color[0]) | uint32_t(entry.Color[1]) << 16,
                               entry.Color[2], entry.MarkerSize, entry.Connect, entry.MarkerKind != 0,
                               GraphDescr_OnlineGraphs[g].LastIndex);
}

void AxisLine(const char* text) {
  Assign_Strings(Work_ExpBase, ConstStringRef(text, int32_t(std::char_traits<char>::length(text))));
  AddWork_ExpASCII();
}

void ModifyGraph(const GraphRecord& graph, ConstStringRef graphName) {
  const ScalingRecord& x = graph.XScaling;
  const ScalingRecord& y = graph.YScaling;
  // Only axes in fixed mode get a SetAxis line. The other scale modes write no axis range.
  if (x.ScaleMode == Fixed_OnlineBase) {
    Assign_Strings(Work_ExpBase, "X SetAxis bottom ");
    PutReal(x.Min);
    Put(",");
    PutReal(x.Max);
    AddWork_ExpASCII();
  }
  if (y.ScaleMode == Fixed_OnlineBase) {
    Assign_Strings(Work_ExpBase, "X SetAxis left ");
    PutReal(y.Min);
    Put(",");
    PutReal(y.Max);
    AddWork_ExpASCII();
  }
  if (x.AxisType == Log_OnlineBase) AxisLine("X ModifyGraph log(bottom)=1");
  if (y.AxisType == Log_OnlineBase) AxisLine("X ModifyGraph log(left)=1");
  if (x.Grid) AxisLine("X ModifyGraph grid(bottom)=2");
  if (y.Grid) AxisLine("X ModifyGraph grid(left)=2");
  if (x.ZeroLine) AxisLine("X ModifyGraph zero(bottom)=4");
  if (y.ZeroLine) AxisLine("X ModifyGraph zero(left)=4");
  MoveToLayout_ExpIgor(graphName, 0, true);
  AddEmptyLine_ExpASCII();
}

bool ExportToIgor(SeriesRecord* series, uint8_t mode) {
  char xName[NameLength_OnlineExport];
  char yName[NameLength_OnlineExport];
  char graphName[NameLength_OnlineExport];
  // Normal pass: each selected entry gives one X and one Y summary wave over all the graph's
  // points. A missing X or Y function ends the whole export with false, and lines already written
  // stay in the file.
  if (PrepareToExport(false, mode) > 0) {
    for (int32_t g = 0; g < Graphs; ++g) {
      bool created = false;
      MakeGraphName_OnlineExport(series, g, graphName);
      for (int32_t e = 0; e < Entries; ++e) {
        if (!Selection[g][e]) continue;
        const EntryRecord& entry = Graph(g)->Entries[e];
        const FunctionRecord* x = Function(entry.XFunction);
        const FunctionRecord* y = Function(entry.YFunction);
        if (x == nullptr || y == nullptr) return false;
        AppendSummaryWave(series, g, e, *x, true, xName);
        AppendSummaryWave(series, g, e, *y, false, yName);
        // Without IgorGraph, only the waves are written and no graph is made.
        if (!Settings_Setup.IgorGraph) continue;
        if (!created) CreateIgorGraph(graphName, MakeGraphTitle(series, g), *x, *y);
        created = true;
        AppendGraph(g, entry, xName, yName);
      }
      if (created) ModifyGraph(*Graph(g), graphName);
    }
  }
  // With no parametric graph to write, the normal pass alone decides the result.
  if (PrepareToExport(true, mode) <= 0) return true;
  for (int32_t g = 0; g < Graphs; ++g) {
    bool created = false;
    // Parametric pass: the graph name and title carry no tree indices, and every stored point gets
    // its own X and Y wave, named with its point number.
    MakeGraphName_OnlineExport(nullptr, g, graphName);
    for (int32_t e = 0; e < Entries; ++e) {
      if (!Selection[g][e]) continue;
      const EntryRecord& entry = Graph(g)->Entries[e];
      const FunctionRecord* x = Function(entry.XFunction);
      const FunctionRecord* y = Function(entry.YFunction);
      if (x == nullptr || y == nullptr) return false;
      ForEachPoint(g, [&](int32_t point) {
        MakeWaveName(series, g, e, point, *x, true, xName);
        MakeWaveName(series, g, e, point, *y, false, yName);
        // A point without curves has no waves for the graph to show.
        if (!ExportToIgor_ParametricPlot(g, e, point, *x, *y, xName, yName) || !Settings_Setup.IgorGraph) return;
        if (!created) CreateIgorGraph(graphName, MakeGraphTitle(nullptr, g), *x, *y);
        created = true;
        AppendGraph(g, entry, xName, yName);
      });
    }
    if (created) ModifyGraph(*Graph(g), graphName);
  }
  return true;
}

// ---- ASCII ----

void WriteIfNotEmpty() {
  if (Work_ExpBase[0] != '\0') AddWork_ExpASCII();
}

void AddColumnHeaders() {
  Work_ExpBase[0] = '\0';
  ConcatNDigits_ExpASCII(Work_ExpBase, "Index", 16, true);
  for (int32_t g = 0; g < Graphs; ++g)
    for (int32_t e = 0; e < Entries; ++e) {
      if (!Selection[g][e]) continue;
      AddFunctionName_OnlineExport(Graph(g)->Entries[e].XFunction);
      AddFunctionName_OnlineExport(Graph(g)->Entries[e].YFunction);
    }
  WriteIfNotEmpty();
}

int32_t PrepareExportToASCII(bool parametric, uint8_t mode) {
  const int32_t rows = PrepareToExport(parametric, mode);
  // rows goes back to the caller even when no header lines are written.
  if (rows <= 0 || !Settings_Setup.ASCIIHeaders) return rows;
  if (!parametric) {
    Assign_Strings(Work_ExpBase, "Summary");
    for (int32_t g = 0; g < Graphs; ++g)
      for (int32_t e = 0; e < Entries; ++e) {
        if (!Selection[g][e]) continue;
        for (int32_t i = 0; i < 2; ++i) {
          // Each selected entry heads two columns, X and Y, and both show the graph's header.
          PutSeparator(NameSize_OnlineBase + 18);
          ConcatNDigits_ExpASCII(Work_ExpBase, Graph(g)->Header, 16, true);
        }
      }
    WriteIfNotEmpty();
  }
  AddColumnHeaders();
  return rows;
}

bool ExportToASCII(SeriesRecord* series, uint8_t mode) {
  if (Settings_Setup.ASCIIHeaders) {
    Assign_Strings(Work_ExpBase, "OnlineAnalysis: ");
    Put(State_StimBase.Trees.FileName);
    // An overlaid export names the overlay; any other names the series by its tree indices.
    PutText(mode == Overlaid_OnlineExport ? std::string(" - overlayed graph(s)") : TreeIndices(series));
    AddWork_ExpASCII();
  }
  const int32_t rows = PrepareExportToASCII(false, mode);
  if (rows > 0) {
    // Each graph walks its own points; a graph that ran out gives blank columns.
    int32_t index[Graphs] = {};
    int32_t state[Graphs] = {};
    for (int32_t r = 0; r < rows; ++r) {
      Work_ExpBase[0] = '\0';
      // Each row starts with its number, counted from 0.
      Integer_Decode(r, Work_ExpBase, 7);
      for (int32_t g = 0; g < Graphs; ++g) {
        if (!AnySelected(g)) continue;
        const bool had = state[g] != 4 && ForEachDo_OnlineRun(g, true, index[g], state[g]);
        if (!had) state[g] = 4;
        for (int32_t e = 0; e < Entries; ++e) {
          if (!Selection[g][e]) continue;
          PutSeparator();
          if (had) PutReal(GetResult_X_OnlineRun(index[g], g, e));
          else PutBlanks();
          PutSeparator();
          if (had) PutReal(GetResult_Y_OnlineRun(index[g], g, e));
          else PutBlanks();
        }
      }
      AddWork_ExpASCII();
    }
  }
  if (PrepareExportToASCII(true, mode) <= 0) return true;
  // PrepareExportToASCII has just refilled Selection and written headers for the parametric pass,
  // and ParametricPlot writes from that selection.
  return ExportToASCII_ParametricPlot(Selection);
}

// ---- MATLAB ----

bool ExportToMatLab(SeriesRecord* series, uint8_t mode) {
  if (PrepareToExport(false, mode) > 0) {
    char name[NameLength_OnlineExport];
    for (int32_t g = 0; g < Graphs; ++g) {
      // Each graph becomes one matrix of LastIndex + 1 rows and two columns per selected entry, X
      // before Y. The values are written column by column, as MATLAB stores its matrices.
      int32_t columns = 0;
      for (int32_t e = 0; e < Entries; ++e) columns += Selection[g][e] ? 2 : 0;
      if (columns == 0) continue;
      const int32_t rows = GraphDescr_OnlineGraphs[g].LastIndex + 1;
      MakeGraphName_OnlineExport(series, g, name);
      AppendLongrealArrayTags_MatFile(rows, columns, name);
      for (int32_t e = 0; e < Entries; ++e) {
        if (!Selection[g][e]) continue;
        for (int32_t side = 0; side < 2; ++side) {
          // Exactly rows values per column, whatever the ring gives.
          int32_t written = 0;
          ForEachPoint(g, [&](int32_t index) {
            if (written >= rows) return;
            AppendLongReal_MatFile(side == 0 ? GetResult_X_OnlineRun(index, g, e) : GetResult_Y_OnlineRun(index, g, e));
            ++written;
          });
          // A column with fewer points than rows is padded with NaN, and points beyond rows are
          // dropped, so the data agree with the tags written before.
          for (; written < rows; ++written) AppendLongReal_MatFile(std::nan(""));
        }
      }
      WriteScratch_MatFile();
    }
  }
  // A failing parametric export returns false; otherwise the MATLAB writer's error flag decides
  // the result.
  if (PrepareToExport(true, mode) > 0 && !ExportToMatLab_ParametricPlot(Selection)) return false;
  return !Error_MatFile;
}

// The graphs' window assignment kept while a printout unassigns the graphs
// it leaves out.
uint8_t KeptGraphWindows[GraphCount_OnlineBase];
bool GraphWindowsKept = false;

// Without a root nothing is kept, and the windows stay as they are.
void KeepGraphWindows(uint8_t mode, bool window1, bool window2) {
  if (OnlineRoot_OnlineBase == nullptr) return;
  uint8_t* windows = OnlineRoot_OnlineBase->GraphWindow;
  // The copy is taken before any window changes, so RestoreGraphWindows puts back the assignment
  // from before the printout.
  std::memcpy(KeptGraphWindows, windows, sizeof KeptGraphWindows);
  GraphWindowsKept = true;
  for (int32_t g = 0; g < Graphs; ++g) {
    const uint8_t w = windows[g];
    const bool counts = w == Window1_OnlineBase ? window1 : w == Window2_OnlineBase ? window2 : false;
    // A graph keeps its window only if it is active and has points, and either mode is 0 or its
    // window is one being printed. With mode 1 and only window 1 printed, every graph of window 2
    // loses its window.
    const bool stays = GraphActive_OnlineGraphs(g) && GraphHasPoints(g) && (mode == 0 || counts);
    if (!stays) windows[g] = NoWindow_OnlineBase;
  }
}

void RestoreGraphWindows() {
  if (GraphWindowsKept && OnlineRoot_OnlineBase != nullptr)
    std::memcpy(OnlineRoot_OnlineBase->GraphWindow, KeptGraphWindows, sizeof KeptGraphWindows);
  // Clearing the flag makes a second restore without a new keep do nothing.
  GraphWindowsKept = false;
}

}  // namespace

void MakeGraphName_OnlineExport(SeriesRecord* series, int32_t graph, StringRef name) {
  // For graph index 2 of group 1, series 4, this gives the file body followed by "_1_4_Online3".
  // Only the file body can be shortened, since there is no tail.
  FitName(Text(FileBody_ExpBase), TreeIndices(series) + "_Online" + std::to_string(graph + 1), "", "", name);
}

// Closes a wave block with END, then a SetScale line giving the function's unit as the wave's data
// unit, then an empty line.
void AppendWaveEnd_OnlineExport(const FunctionRecord& function, ConstStringRef waveName) {
  Assign_Strings(Work_ExpBase, "END");
  AddWork_ExpASCII();
  Assign_Strings(Work_ExpBase, "X SetScale d 0,0,\"");
  Put(function.Unit);
  Put("\", ");
  Put(waveName);
  AddWork_ExpASCII();
  AddEmptyLine_ExpASCII();
}

void AddFunctionName_OnlineExport(int32_t function) {
  const FunctionRecord* f = Function(function);
  if (f == nullptr) return;
  // One column header "AutoName[unit]", such as "Peak[pA]". The brackets are left out when the
  // unit is empty, and a missing function adds no column.
  std::string text = Text(f->AutoName);
  const std::string unit = Text(f->Unit);
  if (!unit.empty()) text += "[" + unit + "]";
  PutSeparator(int32_t(text.size()) + 18);
  ConcatNDigits_ExpASCII(Work_ExpBase, ConstStringRef(text.c_str(), int32_t(text.size())), 16, true);
}

bool SomethingToExport_OnlineExport(uint8_t mode) {
  // Export must be switched on (1), and some graph must hold points.
  if (Settings_Setup.ExportOnline != 1 || !AnyGraphHasPoints()) return false;
  bool examined = false;
  for (int32_t f = 1; Function(f) != nullptr; ++f) {
    examined = true;
    // In any mode but Overlaid, the first existing function is enough. Overlaid mode needs a
    // function used by an active entry of an active overlay graph.
    if (mode != Overlaid_OnlineExport || FunctionInOverlayedGraph(f)) {
      FirstAlert_OnlineExport = false;
      return true;
    }
  }
  // The alert is written only when there were functions and none qualified, and only once until
  // reset.
  if (FirstAlert_OnlineExport && examined) {
    WriteAlertLine_TermIO(" ## No analysis data to export ## ");
    FirstAlert_OnlineExport = false;
  }
  return false;
}

bool ExportOnline_OnlineExport(SeriesRecord* series, uint8_t mode) {
  // After a series, an unmarked series is skipped when only marked ones are to go out.
  if (mode == AfterSeries_OnlineExport && State_StimBase.MarkedOnly && series != nullptr && !GetMark_Tree(series))
    return false;
  if (Settings_Setup.ExportOnline != 1) return false;
  return SomethingToExport_OnlineExport(mode);
}

void ResetSomethingToExport_OnlineExport() { FirstAlert_OnlineExport = true; }

bool ParametricPlotToExport_OnlineExport() {
  if (Settings_Setup.ExportOnline != 1) return false;
  // Stops at the first index without a function, so functions after a gap are never examined.
  for (int32_t f = 1;; ++f) {
    const FunctionRecord* function = Function(f);
    if (function == nullptr) return false;
    if (IsExportable_ParametricPlot(function)) return true;
  }
}

// True when a graph assigned to this window has an active entry, is active, and has its overlay
// flag equal to overlay.
bool OverlayInGraphs_OnlineExport(int32_t window, bool overlay) {
  if (OnlineRoot_OnlineBase == nullptr) return false;
  for (int32_t g = 0; g < Graphs; ++g)
    if (OnlineRoot_OnlineBase->GraphWindow[g] == window && GraphWithActiveEntry(g) && Graph(g)->Overlay == overlay)
      return true;
  return false;
}

bool Export_OnlineExport(SeriesRecord* series, uint8_t mode) {
  // The series' user name is stored before any exporter runs.
  if (series != nullptr) Assign_Strings(Username_ExpBase, series->UserName);
  switch (Settings_Setup.ExportTarget) {
    case 0: return ExportToASCII(series, mode);
    case 1: return ExportToIgor(series, mode);
    case 2: return ExportToMatLab(series, mode);
    // An unknown export target writes nothing and reports success.
    default: return true;
  }
}

void InitModule_OnlineExport() {
  FirstAlert_OnlineExport = true;
  // Other modules reach this file's export and print functions only through these hooks, which
  // stay unset until this runs.
  Hook_ResetSomethingToExport_OnlineExport = ResetSomethingToExport_OnlineExport;
  Hook_Export_OnlineExport = Export_OnlineExport;
  Hook_ExportOnline_OnlineExport = ExportOnline_OnlineExport;
  Hook_ParametricPlotToExport_OnlineExport = ParametricPlotToExport_OnlineExport;
  Hook_SomethingToExport_OnlineExport = SomethingToExport_OnlineExport;
  Hook_OverlayInGraphs_OnlineExport = OverlayInGraphs_OnlineExport;
  // The printout of the analysis windows draws them through these.
  Hook_SetActive_OnlineRun = SetActive_OnlineRun;
  Hook_StartPrinting_OnlineGraphs = StartPrinting_OnlineGraphs;
  Hook_EndPrinting_OnlineGraphs = EndPrinting_OnlineGraphs;
  Hook_PrintGraph_OnlineRun = PrintGraph_OnlineRun;
  Hook_KeepGraphWindows_OnlineExport = KeepGraphWindows;
  Hook_RestoreGraphWindows_OnlineExport = RestoreGraphWindows;
  // The PICT export saves the analysis windows through these.
  Hook_AnalysisWindowInFront_OnlineGraphs = WindowInFront_OnlineGraphs;
  Hook_DrawLast_OnlineRun = DrawLast_OnlineRun;
}
