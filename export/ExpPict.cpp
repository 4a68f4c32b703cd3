#include "export/ExpPict.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "appenv/Graphics.h"
#include "appenv/Mouse.h"
#include "datafiles/ForAll.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/Export.h"
#include "runtime/TermIO.h"
#include "storage/IOFiles.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

GraphicsWindow* NoAnalysisWindow(int32_t) { return nullptr; }
void NoDrawing(int32_t) {}

ProgramState& S() { return State_StimBase; }
ConfigurationRecord& C() { return Settings_Setup; }


std::string Folder;

std::string Id(void* group, void* series, void* sweep, void* trace) {
  char id[64] = "";
  AppendTargetID_DialogUt(id, group, series, sweep, trace);
  return id;
}

// The oscilloscope in front, so that what it draws is what it shows.
bool OscilloscopeInFront() {
  if (!BringToFront_ModDialog(&Dialog_OsciDialog)) return false;
  Update_ModDialog(&Dialog_OsciDialog);
  return true;
}

// The picture's extent: a marker at the top right of the window's scaled area.
// The window's colour and marker are its own again afterwards.
void PositioningMarker(GraphicsWindow* w) {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  GetScaling_Graphics(w, x1, y1, x2, y2);
  const RGBColor fore = w->ForeColor;
  const int32_t marker = w->Marker;
  SetRGBForeColor_Graphics(w, C().GridRGB);
  SetMarker_Graphics(w, 1);
  Marker_Graphics(w, x2, y2);
  SetMarker_Graphics(w, marker);
  SetRGBForeColor_Graphics(w, fore);
}

// What draw puts into window w, as the picture file path.
template <typename Draw>
bool WindowPicture(GraphicsWindow* w, const std::string& path, Draw draw) {
  if (w == nullptr) return false;
  SetOutputDevice_Graphics(w, PictFile_Graphics, path.c_str());
  if (GetOutputDevice_Graphics(w) != PictFile_Graphics) return false;
  const bool drawn = draw();
  if (drawn) PositioningMarker(w);
  SetOutputDevice_Graphics(w, Screen_Graphics, nullptr);
  return drawn;
}

// The display's picture in the export folder. The display draws it straight
// into its window, as it does for the clipboard: its off-screen copy never
// reaches the picture, and the dialog's redraw that follows each drawing on
// the screen would paint the whole window into the picture on the dialog's
// grey. The off-screen copy is put back on the screen afterwards, so that
// the screen shows what it showed, without the marker.
template <typename Draw>
bool Picture(const std::string& name, Draw draw) {
  const bool copying = S().CopyingDisplay;
  S().CopyingDisplay = true;
  const bool drawn = WindowPicture(GetOnScreenWindow_Display(), Folder + name, draw);
  S().CopyingDisplay = copying;
  MarkForUpdate_Display();
  return drawn;
}

bool SweepPicture(void* group, void* series, void* sweep, bool) {
  SetWaitOrWatchCursor_Mouse();
  if (S().MarkedOnly && !HasMarkedChildren_ExpBase(sweep)) return true;
  if (LeftOut_ExpASCII(group, series, sweep)) return true;
  if (!DisplaySweep_TreeProcs(group, series, sweep)) return false;
  if (!C().ExportSweep) return true;
  if (!OscilloscopeInFront()) return false;
  return Picture(std::string(FileBody_ExpBase) + "_" + Id(group, series, sweep, nullptr) + ".Pict", [&] {
    S().Trees.LastValid = false;
    return Sweep_Display(static_cast<GroupRecord*>(group), static_cast<SeriesRecord*>(series),
                         static_cast<SweepRecord*>(sweep), true, false, false);
  });
}

bool Series(void* group, void* series) {
  if (!InSeries_ForAll(group, series, SweepPicture, true)) return false;
  if (!Hook_ExportOnline_OnlineExport(static_cast<SeriesRecord*>(series), 1)) return true;
  const std::string id = Id(group, series, nullptr, nullptr);
  for (int32_t window = 1; window <= 2; ++window) {
    const std::string path = Folder + "Analysis" + std::to_string(window) + "_" + id + ".Pict";
    if (!SaveAnalysisPicture_ExpPict(window, path.c_str())) return false;
  }
  return true;
}

bool SweepLevel(void* group, void* series, void* sweep) { return SweepPicture(group, series, sweep, true); }

bool TraceLevel(void* group, void* series, void* sweep, void* trace) {
  auto* t = static_cast<TraceRecord*>(trace);
  if (!C().ExportSweep || (S().MarkedOnly && !GetMark_Tree(trace)) || !IsVisible_Display(t)) return true;
  auto* g = static_cast<GroupRecord*>(group);
  auto* se = static_cast<SeriesRecord*>(series);
  auto* sw = static_cast<SweepRecord*>(sweep);
  if (!Trace_Display(g, se, sw, t, true)) return false;
  if (!OscilloscopeInFront()) return false;
  return Picture(std::string(FileBody_ExpBase) + "_" + Id(group, series, sweep, trace) + ".Pict",
                 [&] { return Trace_Display(g, se, sw, t, true); });
}

}  // namespace

GraphicsWindow* (*Hook_AnalysisWindowInFront_OnlineGraphs)(int32_t window) = NoAnalysisWindow;
void (*Hook_DrawLast_OnlineRun)(int32_t window) = NoDrawing;

bool SaveAnalysisPicture_ExpPict(int32_t window, const char* fileName) {
  GraphicsWindow* w = Hook_AnalysisWindowInFront_OnlineGraphs(window);
  return WindowPicture(w, fileName, [&] {
    // The analysis draws a picture whole, as it does for the clipboard.
    const bool copying = S().CopyingDisplay;
    S().CopyingDisplay = true;
    Hook_DrawLast_OnlineRun(window);
    S().CopyingDisplay = copying;
    return true;
  });
}

bool DoExport_ExpPict() {
  if (!SelectFile_ExpASCII("PICT folder", "")) return false;
  ConfigurationRecord& c = C();
  const bool gray = c.GrayBackTrace, traces = c.OverlayTraces, sweeps = c.OverlaySweeps, all = c.OverlayAll;
  c.GrayBackTrace = c.OverlayTraces = c.OverlaySweeps = c.OverlayAll = false;
  Folder = FileName_ExpBase;
  bool ok = CreateDirectory_IOFiles(FileName_ExpBase) && SetDirectory_IOFiles(FileName_ExpBase);
  if (!ok) {
    ErrorMessage_ExpBase("Creating folder", true, true);
  } else {
    Folder += "/";
    const ExportWalk_ExpASCII walk{Series, SweepLevel, TraceLevel, true, "Illegal Tree level."};
    ok = WalkTarget_ExpASCII(walk, "exporting");
    if (!ok) ErrorMessage_ExpBase("Problems generating PICT files.", false, true);
    EndWalk_ExpASCII(ok);
    // Afterwards the common path is the current folder, as the other file
    // commands expect.
    if (!SetDirectory_IOFiles(c.CommonPath)) ErrorMessage_ExpBase("Setting path", true, true);
  }
  c.GrayBackTrace = gray;
  c.OverlayTraces = traces;
  c.OverlaySweeps = sweeps;
  c.OverlayAll = all;
  return ok;
}
