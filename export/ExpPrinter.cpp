/*
 * Prints the browser's target. Print_ExpPrinter walks the tree through Group, Series, Sweep and
 * Trace, which draw into cells of printer sheets laid out as rows by columns inside the margins.
 * NextPage moves the shared PrinterWindow onto the next cell, opening the job on first use and a
 * new sheet once every cell is used, and PrintPage(true) ends the job. NewPageRequired and
 * NewFrameRequired carry between levels whether the next drawing needs a fresh cell and whether
 * the current cell still lacks its title and frame. PrintPhase chooses traces, the analysis pass
 * or both, and the analysis graphs come through hooks that do nothing until the analysis installs
 * them.
 */
#include "export/ExpPrinter.h"

#include <cstring>

#include "appenv/Graphics.h"
#include "appenv/Mouse.h"
#include "appenv/Printer.h"
#include "datafiles/ForAll.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/DialogUt.h"
#include "display/ControlDialog.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/Export.h"
#include "runtime/Decode.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

// True once the page properties have been confirmed; while false, StartJob asks for them before
// opening a job.
bool PropertiesSet_ExpPrinter = false;

namespace {

// With these defaults neither analysis window counts as in use, so PrintOnline prints nothing.
void NoActive(bool& window1Used, bool& window2Used) { window1Used = window2Used = false; }
void NoPreparation() {}
void NoGraph(SeriesRecord*, GraphicsWindow*, int32_t) {}
void NoKeep(uint8_t, bool, bool) {}

}  // namespace

// PrintOnline calls KeepGraphWindows first and RestoreGraphWindows on every way out, with
// StartPrinting and EndPrinting around the graphs themselves.
void (*Hook_SetActive_OnlineRun)(bool& window1Used, bool& window2Used) = NoActive;
void (*Hook_StartPrinting_OnlineGraphs)() = NoPreparation;
void (*Hook_EndPrinting_OnlineGraphs)() = NoPreparation;
void (*Hook_PrintGraph_OnlineRun)(SeriesRecord* series, GraphicsWindow* cell, int32_t window) = NoGraph;
void (*Hook_KeepGraphWindows_OnlineExport)(uint8_t mode, bool window1, bool window2) = NoKeep;
void (*Hook_RestoreGraphWindows_OnlineExport)() = NoPreparation;

namespace {

ProgramState& S() { return State_StimBase; }
ConfigurationRecord& C() { return Settings_Setup; }
PrinterParams& P() { return Settings_Setup.PrinterParams; }

// The cell being drawn on the current sheet; NIL while no job is open.
GraphicsWindow* PrinterWindow = nullptr;
// One-based number of the next cell on the current sheet; once it passes rows times columns, the
// sheet is full.
int32_t PageIndex = 1;
// The next drawing must begin a new cell; set by each level whose overlay setting is off.
bool NewPageRequired = true;
// The current cell still lacks its title and frame; NextPage sets it and Frame clears it.
bool NewFrameRequired = false;
// True until the first sweep of a series has run; it tells the offline analysis to start the
// series anew.
bool NewAnalSeries = true;
// 0 traces only, 1 the analysis pass (nothing of the traces printed), 2 traces
// and each series' analysis.
uint8_t PrintPhase = 0;
// The user cancelled a question of the job: no error message at the end.
bool Aborted = false;

ConstStringRef Lit(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

void Alert(const char* text) { ErrorMessage_ExpBase(Lit(text), false, true); }

// Margins as they are kept: top, bottom, left, right.
double Top() { return P().margins[0]; }
// The margins are fractions of the page window, whose coordinates run from 0 to 1.
double Bottom() { return P().margins[1]; }
double Left() { return P().margins[2]; }
double Right() { return P().margins[3]; }
// A layout below 1 counts as 1, so the cell sizes in NextPage never divide by zero.
int32_t Rows() { return P().layout[0] < 1 ? 1 : P().layout[0]; }
int32_t Columns() { return P().layout[1] < 1 ? 1 : P().layout[1]; }

bool StartJob() {
  // A cancelled dialog, job or page sets Aborted, so no error message follows; a failed cell
  // window does not set it.
  if (!PropertiesSet_ExpPrinter || DialogsAllowed_ExpBase()) {
    if (!PagePropertiesTraces_ExpPrinter()) {
      Aborted = true;
      return false;
    }
  }
  if (!NewJob_Printer()) {
    Aborted = true;
    return false;
  }
  if (!StartPage_Printer(GetOnScreenWindow_Display())) {
    Aborted = true;
    CloseJob_Printer();
    return false;
  }
  // The cell covers the whole page until NextPage sizes it.
  PrinterWindow = CreateWindow_Graphics(PageWindow_Printer(), 0.0, 0.0, 1.0, 1.0);
  if (PrinterWindow == nullptr) {
    ClosePage_Printer();
    CloseJob_Printer();
    return false;
  }
  PageIndex = 1;
  return true;
}

// Ends the sheet: in GLP mode a used sheet gets the user name at the lower
// left of the printable area. The last sheet ends the job; otherwise the next
// sheet begins.
bool PrintPage(bool last) {
  // With no job open there is nothing to end, so a printout that drew nothing still succeeds.
  if (PrinterWindow == nullptr) return true;
  // PageIndex above 1 means this sheet holds at least one cell. With the scaling at 0..1, the name
  // lands at the lower left of the printable area.
  if (S().GLPMode && PageIndex > 1) {
    ResizeWindow_Graphics(PrinterWindow, Left(), Bottom(), 1.0 - Right(), 1.0 - Top());
    SetFont_Graphics(PrinterWindow, P().font, P().fontSize, 0);
    SetScaling_Graphics(PrinterWindow, 0.0, 0.0, 1.0, 1.0);
    SetRGBForeColor_Graphics(PrinterWindow, Black_Graphics);
    Text_Graphics(PrinterWindow, 0.0, 0.0, Lit(Username_ExpBase));
  }
  bool ok = true;
  if (last) {
    RemoveWindow_Graphics(PrinterWindow);
    PrinterWindow = nullptr;
    ClosePage_Printer();
    CloseJob_Printer();
  } else {
    // The cell is made anew on the new sheet, so that it draws into that
    // sheet's port with a fresh drawing state.
    RemoveWindow_Graphics(PrinterWindow);
    // When the new sheet or its cell cannot be made, the page and the job are closed and printing
    // ends.
    ok = NewPage_Printer();
    PrinterWindow = ok ? CreateWindow_Graphics(PageWindow_Printer(), 0.0, 0.0, 1.0, 1.0) : nullptr;
    if (PrinterWindow == nullptr) {
      ClosePage_Printer();
      CloseJob_Printer();
      ok = false;
    }
  }
  PageIndex = 1;
  return ok;
}

// Places PrinterWindow on the next cell of the sheet, opening the job or the
// next sheet when needed. Cells fill a sheet row by row from the top.
bool NextPage() {
  if (PrinterWindow == nullptr && !StartJob()) return false;
  const int32_t rows = Rows(), columns = Columns();
  // A full sheet is ended first, and PrintPage resets PageIndex to 1.
  if (PageIndex > rows * columns && !PrintPage(false)) return false;
  // With 3 columns and PageIndex 5: column (4 mod 3)+1 = 2 and row 4/3+1 = 2.
  const int32_t column = (PageIndex - 1) % columns + 1;
  const int32_t row = (PageIndex - 1) / columns + 1;
  ++PageIndex;
  const double cw = (1.0 - Right() - Left()) / columns;
  // Several columns or rows leave 6% and 4% gaps between cells; GLP mode also shortens rows by 4%,
  // leaving room for the user name at the foot.
  const double w = columns == 1 ? cw : 0.94 * cw;
  double ch = (1.0 - Top() - Bottom()) / rows;
  if (S().GLPMode) ch *= 0.96;
  const double h = rows == 1 ? ch : 0.96 * ch;
  const double x0 = (column - 1) * cw + Left();
  // The top edge of the row counts down from the top margin: with both margins 0.1 and 2 rows, ch
  // is 0.4 and row 2 starts at 0.5.
  const double y1 = (1.0 - Top()) - (row - 1) * ch;
  ResizeWindow_Graphics(PrinterWindow, x0, y1 - h, x0 + w, y1);
  // What the display draws into the cell (its scale labels) comes in the
  // printer's font, as the title does: the labels of overlaid sweeps are
  // drawn again at the same place and cover the first ones exactly.
  SetFont_Graphics(PrinterWindow, P().font, P().fontSize, 0);
  NewPageRequired = false;
  NewFrameRequired = true;
  return true;
}

// Title and comment at the top of the cell; with shrink the cell then ends
// half a line below them, so that what is drawn next stays below the text.
void PrintHeader(const char* title, const char* comment, bool shrink) {
  GraphicsWindow* w = PrinterWindow;
  if (w == nullptr) return;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  GetScaling_Graphics(w, x1, y1, x2, y2);
  SetFont_Graphics(w, P().font, P().fontSize, 0);
  SetRGBForeColor_Graphics(w, Black_Graphics);
  // The line step takes the sign of the scaling, so the text moves from y2 towards y1 whichever
  // way the y axis runs.
  double line = 1.3 * TextHeight_Graphics(w);
  if (y2 < y1) line = -line;
  const double x = x1 + 0.1 * (x2 - x1);
  double y = y2;
  if (title[0] != '\0') {
    y -= line;
    Text_Graphics(w, x, y, Lit(title));
  }
  if (P().header && comment[0] != '\0') {
    y -= line;
    Text_Graphics(w, x, y, Lit(comment));
  }
  if (shrink) {
    double f1 = 0, g1 = 0, f2 = 0, g2 = 0;
    GetWindow_Graphics(w, PageWindow_Printer(), f1, g1, f2, g2);
    // part is the share of the scaled height above the cut; in page units it gives the new top.
    // With y1 0, y2 10, cut 6.75, g1 0.2 and g2 0.6, part is 0.325 and top is 0.47.
    const double part = (y2 - (y - 0.5 * line)) / (y2 - y1);
    const double top = g2 - part * (g2 - g1);
    ResizeWindow_Graphics(w, f1, g1, f2, top);
    // The scaling ends at the cut, so drawings keep the coordinates they had before the cut.
    SetScaling_Graphics(w, x1, y1, x2, y - 0.5 * line);
  }
}

void PrintTitleAndComment(void* group, void* series, void* sweep, void* trace, int32_t level) {
  char title[256] = "";
  const char* file = S().Trees.FileName;
  if (file[0] == '\0') {
    Assign_Strings(title, "Root_");
  } else {
    Assign_Strings(title, Lit(file));
    Concat_Strings(title, "_");
  }
  if (group != nullptr) AppendTargetID_DialogUt(title, group, series, sweep, trace);
  // With paged full traces that are not overlaid, the page number is added; the 1e-6 keeps a page
  // stored just below an integer from truncating one lower.
  if (S().FullTraces && !C().OverlayPages) {
    char number[16] = "";
    Integer_Decode(int32_t(S().DisplayPage + 1e-6), number, 0);
    Concat_Strings(title, "/");
    Concat_Strings(title, number);
  }
  const char* comment = "";
  // The comment is the group text at group level and the series comment at series level and below;
  // the root has none.
  if (level == 1 && group != nullptr)
    comment = static_cast<GroupRecord*>(group)->Text;
  else if (level >= 2 && series != nullptr)
    comment = static_cast<SeriesRecord*>(series)->Comment;
  PrintHeader(title, comment, false);
}

void Frame() {
  if (PrinterWindow != nullptr && P().frame) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    GetScaling_Graphics(PrinterWindow, x1, y1, x2, y2);
    SetRGBForeColor_Graphics(PrinterWindow, Black_Graphics);
    Rectangle_Graphics(PrinterWindow, x1, y1, x2, y2);
  }
  // Cleared even without a window or a frame setting, so the cell's title is not drawn twice.
  NewFrameRequired = false;
}

void TitleAndFrame(void* group, void* series, void* sweep, void* trace, int32_t level) {
  if (!NewFrameRequired) return;
  // The analysis pass frames its cell but gives it no title.
  if (PrintPhase != 1) PrintTitleAndComment(group, series, sweep, trace, level);
  Frame();
}

// Which of the analysis windows print in the mode: 0 all in use, 1 those
// with graphs not overlaid over series, 2 those with graphs overlaid.
void ActiveOnlineGraphs(uint8_t mode, bool& window1, bool& window2) {
  window1 = window2 = false;
  // Mode 0 keeps every window in use; modes 1 and 2 keep only those whose overlay over series
  // matches.
  if (!Hook_SomethingToExport_OnlineExport(mode)) return;
  Hook_SetActive_OnlineRun(window1, window2);
  if (mode == 0) return;
  window1 = window1 && Hook_OverlayInGraphs_OnlineExport(1, mode == 2);
  window2 = window2 && Hook_OverlayInGraphs_OnlineExport(2, mode == 2);
}

bool PrintOnline(SeriesRecord* series, uint8_t mode) {
  bool used[2] = {false, false};
  ActiveOnlineGraphs(mode, used[0], used[1]);
  Hook_KeepGraphWindows_OnlineExport(mode, used[0], used[1]);
  if (series != nullptr) Assign_Strings(Username_ExpBase, Lit(series->UserName));
  if (!used[0] && !used[1]) {
    Hook_RestoreGraphWindows_OnlineExport();
    return true;
  }
  // Each used window gets a cell of its own, framed and headed by the series comment; the header
  // shrinks the cell so the graph sits below the text.
  S().PrintingDisplay = true;
  Hook_StartPrinting_OnlineGraphs();
  bool ok = true;
  for (int32_t window = 1; window <= 2 && ok; ++window) {
    if (!used[window - 1]) continue;
    // A failed cell stops the loop, but the printing end and the window restore still run.
    ok = NextPage();
    if (!ok) break;
    Frame();
    if (series != nullptr) PrintHeader("", series->Comment, true);
    Hook_PrintGraph_OnlineRun(series, PrinterWindow, window);
  }
  Hook_EndPrinting_OnlineGraphs();
  S().PrintingDisplay = false;
  Hook_RestoreGraphWindows_OnlineExport();
  return ok;
}

bool Trace(void* group, void* series, void* sweep, void* trace) {
  auto* g = static_cast<GroupRecord*>(group);
  auto* se = static_cast<SeriesRecord*>(series);
  auto* sw = static_cast<SweepRecord*>(sweep);
  auto* t = static_cast<TraceRecord*>(trace);
  MoveSelection_TreeProcs(sweep, trace, 4);
  // An invisible or unmarked trace is only loaded, and the load's result continues the walk.
  if (!IsVisible_Display(t) || (S().MarkedOnly && !GetMark_Tree(trace))) return LoadTrace_Display(se, sw, t, true);
  Assign_Strings(Username_ExpBase, Lit(se->UserName));
  // A trace starts a new cell when it is the target or traces are not overlaid.
  if (TargetLevel_ExpBase == 4 || !C().OverlayTraces) NewPageRequired = true;
  if (!Trace_Display(g, se, sw, t, true)) return false;
  // The analysis pass loads the trace but prints nothing.
  if (PrintPhase == 1) return true;
  // At trace target level, each round prints one page of the trace until SetNextPage finds none.
  // With OverlayPages the pages share one cell; otherwise each page gets a new cell and a cleared
  // display.
  for (;;) {
    const bool newCell = NewPageRequired;
    if (newCell && !NextPage()) return false;
    S().PrintingDisplay = true;
    const bool drawn = DoTrace_Display(PrinterWindow, g, se, sw, t, newCell, true, false);
    S().PrintingDisplay = false;
    // Below trace target level only one drawing is made; the sweep handles paging and titles.
    if (!drawn || TargetLevel_ExpBase != 4) return true;
    TitleAndFrame(group, series, sweep, trace, 4);
    if (!SetNextPage_ExpASCII(se, sw, t)) return true;
    if (!C().OverlayPages) {
      NewPageRequired = true;
      Erase_Display(true, true);
    }
    if (!Trace_Display(g, se, sw, t, true)) return false;
    if (Stopped_ForAll()) return false;
  }
}

bool Sweep(void* group, void* series, void* sweep, bool) {
  SetWaitOrWatchCursor_Mouse();
  MoveSelection_TreeProcs(series, sweep, 3);
  if (S().MarkedOnly && !HasMarkedChildren_ExpBase(sweep)) return true;
  const bool startsCells = TargetLevel_ExpBase == 3 || !C().OverlaySweeps;
  if (startsCells) NewPageRequired = true;
  // The offline analysis runs once per sweep, and only in phases 1 or 2 with a series or higher
  // target.
  bool analysis = PrintPhase != 0 && TargetLevel_ExpBase <= 2;
  SetStartPage_ExpASCII();
  auto* sw = static_cast<SweepRecord*>(sweep);
  // The stimulation record is the StimCount-th child of the stimulus tree, or NIL when there is
  // none.
  void* stimulation =
      S().Trees.StimRoot == nullptr ? nullptr : Get_Tree(S().Trees.StimRoot, sw->StimCount);
  Hook_UpdateStatistics_OsciDialog(group, series, sweep, nullptr, Entries_Tree(series));
  for (;;) {
    if (!InSweep_ForAll(group, series, sweep, Trace, false)) return false;
    LastSweep_Display();
    if (PrintPhase != 1) TitleAndFrame(group, series, sweep, nullptr, 3);
    if (analysis) {
      Hook_OfflineAnalysis_OnlineRun(series, sweep, stimulation, NewAnalSeries, true);
      analysis = false;
    }
    // The analysis pass and overlaid sweeps print one round; otherwise pages repeat as in Trace.
    if (PrintPhase == 1 || !startsCells || !SetNextPage_ExpASCII(static_cast<SeriesRecord*>(series), sw, nullptr))
      break;
    if (!C().OverlayPages) {
      NewPageRequired = true;
      Erase_Display(true, true);
    }
  }
  // Only the first sweep of a series gets NewAnalSeries true.
  NewAnalSeries = false;
  // The control window's Break ends the printout after this sweep.
  return !Stopped_ForAll();
}

bool Series(void* group, void* series, bool) {
  MoveSelection_TreeProcs(group, series, 2);
  if (S().MarkedOnly && !HasMarkedChildren_ExpBase(series)) return true;
  NewAnalSeries = true;
  if (!C().OverlayAll) NewPageRequired = true;
  if (!InSeries_ForAll(group, series, Sweep, true)) return false;
  // When everything is overlaid above series level, Group or Root titles the shared cell instead.
  const bool overlaidAbove = C().OverlayAll && TargetLevel_ExpBase < 2;
  if (PrintPhase != 1 && !overlaidAbove) TitleAndFrame(group, series, nullptr, nullptr, 2);
  if (PrintPhase != 0) {
    bool window1 = false, window2 = false;
    ActiveOnlineGraphs(1, window1, window2);
    if (window1 || window2) {
      NewPageRequired = true;
      if (!PrintOnline(static_cast<SeriesRecord*>(series), 1)) return false;
      // Frames a cell still waiting for its frame, unless a higher level frames the shared cell.
      if (NewFrameRequired && !overlaidAbove) Frame();
    }
  }
  return true;
}

bool Group(void* group, bool) {
  MoveSelection_TreeProcs(S().Trees.Root, group, 1);
  if (S().MarkedOnly && !HasMarkedChildren_ExpBase(group)) return true;
  if (!C().OverlayAll) NewPageRequired = true;
  if (!InGroup_ForAll(group, Series, true)) return false;
  // With everything overlaid and the root as target, Root titles the single cell.
  if (!(C().OverlayAll && TargetLevel_ExpBase == 0)) TitleAndFrame(group, nullptr, nullptr, nullptr, 1);
  return true;
}

bool Root() {
  if (!InRoot_ForAll(S().Trees.Root, Group, true)) return false;
  TitleAndFrame(nullptr, nullptr, nullptr, nullptr, 0);
  return true;
}

bool Walk(bool traces, bool analysis) {
  TreeHandle& h = S().Trees;
  void* group = h.Group;
  void* series = h.Series;
  switch (TargetLevel_ExpBase) {
    case 0:
    case 1: {
      // With traces, analysis and OverlayAll off, one walk in phase 2 prints both. With OverlayAll
      // on, a phase-0 walk is followed by a phase-1 walk. Without traces, a single phase-1 walk
      // runs.
      PrintPhase = !traces ? 1 : (C().OverlayAll || !analysis) ? 0 : 2;
      auto run = [&] { return TargetLevel_ExpBase == 0 ? Root() : Group(group, true); };
      bool ok = run();
      if (ok && analysis && PrintPhase != 1) {
        PrintPhase = 1;
        NewPageRequired = true;
        ok = run();
      }
      return ok;
    }
    case 2:
      PrintPhase = !traces ? 1 : analysis ? 2 : 0;
      return Series(group, series, true);
    case 3:
      // Sweep and trace targets print traces only.
      PrintPhase = 0;
      return Sweep(group, series, h.Sweep, true);
    case 4:
      SetStartPage_ExpASCII();
      PrintPhase = 0;
      return Trace(group, series, h.Sweep, h.Trace);
    default:
      Aborted = true;
      Alert("Illegal tree level.");
      return false;
  }
}

bool AlreadyPrinting() {
  // An open job or a display being printed refuses a second printout.
  if (PrinterWindow == nullptr && !S().PrintingDisplay) return false;
  Alert("Cannot print: already printing.");
  return true;
}

}  // namespace

// The dialog edits copies; the settings change only when it is confirmed, so a cancel leaves them
// as they were.
bool PagePropertiesTraces_ExpPrinter() {
  PrinterParams& p = P();
  bool frame = p.frame;
  bool comment = p.header;
  int32_t rows = p.layout[0];
  int32_t cols = p.layout[1];
  int32_t font = p.font;
  int32_t size = p.fontSize;
  // The margins are kept in the order of the text printing's settings.
  double top = p.margins[0], bottom = p.margins[1], left = p.margins[2], right = p.margins[3];
  double unused = 0.0;
  // The dialog takes the margins as left, right, top, bottom, and its last value is discarded.
  if (!GetSettings_Printer(true, false, "Print Frame", "Print Comment", frame, comment, rows, cols, font, size, left,
                           right, top, bottom, unused))
    return false;
  p.frame = frame;
  p.header = comment;
  p.layout[0] = int16_t(rows);
  p.layout[1] = int16_t(cols);
  p.font = int16_t(font);
  p.fontSize = int16_t(size);
  p.margins[0] = top;
  p.margins[1] = bottom;
  p.margins[2] = left;
  p.margins[3] = right;
  PropertiesSet_ExpPrinter = true;
  return true;
}

bool Print_ExpPrinter() {
  if (AlreadyPrinting()) return false;
  NewPageRequired = true;
  NewFrameRequired = false;
  NewAnalSeries = true;
  Aborted = false;
  const uint8_t cursor = GetCursorShape_Mouse();
  const bool traces = C().ExportSweep;
  // Analysis prints only with online plots, a series or higher target, and online export on.
  const bool analysis = S().Trees.OnlinePlotRoot != nullptr && TargetLevel_ExpBase < 3 && C().ExportOnline != 0;
  if (!traces && !analysis) {
    Alert("Neither Traces nor Analysis to print!");
    return false;
  }
  const bool overlayTraces = C().OverlayTraces, overlaySweeps = C().OverlaySweeps, overlayAll = C().OverlayAll;
  // For paged full traces, only trace overlay is allowed during the printout; the saved settings
  // return afterwards.
  if (S().FullTraces) {
    C().OverlayTraces = true;
    C().OverlaySweeps = C().OverlayAll = false;
    UpdateOverlays_OsciDialog();
  }
  StartRunning_ControlDialog("printing");
  MoveTreeLevel_TreeProcs();
  bool ok = Walk(traces, analysis);
  // Graphs overlaid over series (mode 2) print once for the whole printout, after the walk.
  if (ok && TargetLevel_ExpBase <= 2) {
    bool window1 = false, window2 = false;
    ActiveOnlineGraphs(2, window1, window2);
    if (window1 || window2) {
      NewPageRequired = true;
      ok = PrintOnline(static_cast<SeriesRecord*>(static_cast<void*>(S().Trees.Series)), 2);
    }
  }
  // PrintPage runs before ok is tested, so the job is closed even after a failure.
  ok = PrintPage(true) && ok;
  C().OverlayTraces = overlayTraces;
  C().OverlaySweeps = overlaySweeps;
  C().OverlayAll = overlayAll;
  UpdateOverlays_OsciDialog();
  StopRunning_ControlDialog();
  SetCursorShape_Mouse(cursor);
  if (ok) {
    // On success the browser selection moves to the target level.
    MoveLeft_TreeProcs(TargetLevel_ExpBase);
  } else if (!Aborted) {
    Alert("Error while printing.");
  }
  return ok;
}

void PrintGraphs_ExpPrinter() {
  if (AlreadyPrinting()) return;
  const uint8_t online = C().ExportOnline;
  // ExportOnline is forced to 1 for this printout and restored at the end, whether or not anything
  // printed.
  C().ExportOnline = 1;
  if (!Hook_SomethingToExport_OnlineExport(0)) {
    Alert("Cannot print: nothing to export.");
  } else {
    const uint8_t cursor = GetCursorShape_Mouse();
    StartRunning_ControlDialog("printing");
    bool updates = true;
    // Asynchronous updates are held back while the graphs print.
    BlockAsyncUpdates_DialogUt(updates);
    PrinterWindow = nullptr;
    NewPageRequired = true;
    NewFrameRequired = false;
    Aborted = false;
    PrintPhase = 0;
    bool ok = PrintOnline(static_cast<SeriesRecord*>(static_cast<void*>(S().Trees.Series)), 0);
    ok = PrintPage(true) && ok;
    StopRunning_ControlDialog();
    RestoreAsyncUpdates_DialogUt(updates);
    SetCursorShape_Mouse(cursor);
    if (!ok && !Aborted) Alert("Error while printing.");
  }
  C().ExportOnline = online;
}

void InitModule_ExpPrinter() {
  PrinterWindow = nullptr;
  // The next printout asks for the page properties again.
  PropertiesSet_ExpPrinter = false;
}
