/*
 * Carries out the oscilloscope window's commands: paging through the data, redrawing what was
 * drawn last, resetting X and Y scaling, centring, auto Y-scaling and copying the display to the
 * clipboard. The commands read and write the display settings and the tree handle, whose Last
 * fields name the group, series, sweep and trace drawn last. Upward calls go through
 * function-pointer hooks that start as do-nothing defaults, so the commands also run without a
 * window. Each Y-scale setter ends by deriving the multi-channel entries and redrawing the Y-scale
 * and Y-offset fields. DoDrawLast is the shared redraw path; it unfreezes the display first.
 */
#include "display/OsciProcs.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "acquisition/Continuous.h"
#include "appenv/Alert.h"
#include "appenv/InputDialog.h"
#include "appenv/Mouse.h"
#include "datafiles/DataFile.h"
#include "datafiles/FileIO.h"
#include "datafiles/ForAll.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "display/Display.h"
#include "platform/ui/UiEvents.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

// Same numbers as PageLeft_OsciDialog, Page_OsciDialog and PageRight_OsciDialog in the dialog's
// item list.
constexpr int32_t PageLeftItem = 30;
constexpr int32_t PageItem = 31;
constexpr int32_t PageRightItem = 32;

ConfigurationRecord& C() { return Settings_Setup; }
ProgramState& S() { return State_StimBase; }
TreeHandle& T() { return State_StimBase.Trees; }
// While this flag is set, the clipboard copy and the clipboard drawing return without output.
bool& RedrawPending() { return State_StimBase.FirstYScaling; }

template <typename Record>
Record* As(TreeNodeHeader* node) {
  return reinterpret_cast<Record*>(node);
}

// Default for Hook_SelectedIndex: with one viewport, the selected trace clamped to
// 0..LastSlot_Display; with several, the common entry 0.
int32_t NoIndex() {
  return C().MultiChannels < 2 ? std::clamp(Hook_SelectedTrace_OsciDialog(), 0, LastSlot_Display) : 0;
}
void NoUnfreeze(bool) {}
void NoItem(int32_t) {}
void Nothing() {}
void NoCopyPaste(bool, NoProc_Type, bool, NoProc_Type) {}
void NoName(StringRef name) { Assign_Strings(name, "NoName"); }
// Reports no output, so ToClipboard stops before drawing anything.
bool NoOutput(GraphicsWindow*, bool& saved, StringRef) {
  saved = false;
  return false;
}
void NoReset(GraphicsWindow*, bool) {}

// The display index a command changes: the trace count, or 0 for all traces
// while several viewports are shown.
int32_t IndexOf(int32_t count) { return C().MultiChannels < 2 ? std::clamp(count, 0, LastSlot_Display) : 0; }

// Items 21 and 23 are the Y-scale and Y-offset drag fields.
void RedrawScaleItems() {
  Hook_UpdateItem_OsciDialog(21);
  Hook_UpdateItem_OsciDialog(23);
}

// While acquiring, this at most erases and nothing is redrawn. Otherwise it draws the last sweep,
// or the whole series when the Graph3D bit 2, overlaid sweeps and selection mode 1 all hold.
// Failing that, it draws the last trace if that is valid and stored, and the page number is
// refreshed either way.
void DoDrawLast(bool erase, bool flush) {
  Hook_Unfreeze_OsciDialog(false);
  Hook_SyncTBufScale_TraceProperty();
  if (S().Acquiring) {
    if (erase) Erase_Display(true, true);
    return;
  }
  if (flush) FlushTraces_Display();
  if (erase) Erase_Display(true, true);
  auto* sweep = As<SweepRecord>(T().LastSweep);
  if (T().LastSweepDrawn && (T().Level <= 3 || (C().Graph3D & 2u) != 0)) {
    bool stored = sweep != nullptr;
    // stored stays true only if every trace of the sweep is stored; a sweep with no entries counts
    // as stored.
    for (int32_t n = 1; stored && n <= Entries_Tree(sweep); ++n) stored = GetStore_Tree(Get_Tree(sweep, n));
    // A sweep with a trace that is not stored is not drawn.
    if (stored) {
      if ((C().Graph3D & 2u) != 0 && C().OverlaySweeps && GetSelectionMode_ModDialog() == 1) LastSeries_Display();
      else LastSweep_Display();
    }
  } else if (T().LastValid && T().LastTrace != nullptr && GetStore_Tree(T().LastTrace)) {
    LastTrace_Display();
  }
  UpdatePageNumber_Display();
}

// With no valid last data this counts as the end. A page at or past the last one is clamped to it:
// last page 3.0 and DisplayPage 3.1 give 3.0 and true.
bool EndOfPage() {
  if (!T().LastValid) return true;
  const double last = GetLastPage_Display(As<SeriesRecord>(T().LastSeries), As<SweepRecord>(T().LastSweep));
  if (S().DisplayPage < last) return false;
  S().DisplayPage = last;
  return true;
}

// Steps the page by 1 when pages are overlaid, else by 0.1. Moving right from the last page only
// beeps. Moving left below page 1 is clamped, so 1.0 - 0.1 = 0.9 becomes 1.0.
void DoMove(int32_t item) {
  if (S().Acquiring) {
    WriteAlertLine_TermIO("Cannot move page while acquiring!");
    return;
  }
  // With no mouse button down, as for a key or a macro, only one step is made.
  const bool single = !Button_UiEvents();
  const double step = C().OverlayPages ? 1.0 : 0.1;
  AbsolutePageNumber_Display();
  UpdatePageNumber_Display();
  double t = GetTime_RealTime();
  bool released = false;
  for (;;) {
    bool atEnd = false;
    if (item == PageLeftItem) {
      S().DisplayPage -= step;
    } else if (EndOfPage()) {
      Beep_Alert();
      break;
    } else {
      S().DisplayPage += step;
    }
    // The page number never drops below 1.
    S().DisplayPage = std::max(1.0, S().DisplayPage);
    DoDrawLast(!C().OverlayPages, true);
    if (item == PageLeftItem) atEnd = S().DisplayPage <= 1.0;
    else atEnd = EndOfPage();
    if (C().OverlayPages || atEnd || single) break;
    // Auto-repeat every 0.2 s while the button is held; a release or a stop
    // during the wait ends the moves with the step just made.
    t += 0.2;
    // The item is inverted during the wait and restored after it, so it shows as pressed while the
    // step repeats.
    Hook_InvertItem_OsciDialog(item);
    while (GetTime_RealTime() < t) {
      if (!StillDown_UiEvents() || Hook_Aborted_ControlDialog()) {
        released = true;
        break;
      }
      Wait_RealTime(std::min(0.02, t - GetTime_RealTime()));
    }
    Hook_InvertItem_OsciDialog(item);
    if (released) break;
  }
  // The item is redrawn, and the page field becomes the current item.
  Hook_UpdateItem_OsciDialog(item);
  Hook_SetCurrentItem_OsciDialog(PageItem);
}

// The page part's extremes of a trace, computed over the page's samples with
// its stored range set aside.
bool PageRange(TraceRecord* t, const float* data, double& lo, double& hi) {
  int32_t first = 0, count = 0;
  GetDataRange_Display(t, first, count);
  if (count <= 1 || data == nullptr) return false;
  t->YRangeValid = false;
  GetTraceYrange_DataFile(t, data + first, count);
  lo = t->YMin;
  hi = t->YMax;
  return t->YRangeValid;
}

struct SavedRange {
  double min, max;
  bool valid;
};
SavedRange Save(const TraceRecord* t) { return SavedRange{t->YMin, t->YMax, t->YRangeValid}; }
void Restore(TraceRecord* t, const SavedRange& s) {
  t->YMin = s.min;
  t->YMax = s.max;
  t->YRangeValid = s.valid;
}

// Continuous mode may take the command first. The whole-series case holds only while not
// acquiring. The selected trace's page range is the start. Without AutoYScaling, the whole case
// widens that range with the page range of the trace at the same entry in each loaded sweep,
// restoring each trace's stored range. With AutoYScaling, the series range found afterwards is
// used instead.
void AutoYScale(bool wholeSeries) {
  if (AutoYScaleSweep_Continuous()) return;
  auto* series = As<SeriesRecord>(T().LastSeries);
  auto* sweep = As<SweepRecord>(T().LastSweep);
  if (!T().LastValid || series == nullptr || sweep == nullptr) return;
  const bool whole = wholeSeries && !S().Acquiring;
  const int32_t c = std::clamp(Hook_SelectedTrace_OsciDialog(), 0, LastSlot_Display);
  TraceRecord* t = nullptr;
  if (!TraceCountToTrace_Display(sweep, c, t)) return;
  const float* data = GetTraceData_Display(series, sweep, t, false);
  C().AutoGain[c] = 1.0;
  C().AutoOffset[c] = 0.0;
  const SavedRange saved = Save(t);
  double lo = 0.0, hi = 0.0;
  const bool valid = PageRange(t, data, lo, hi);
  Restore(t, saved);
  if (!valid) return;
  if (whole || C().AutoYScaling) {
    const int32_t position = GetEntry_Tree(t);
    for (int32_t n = 1; n <= Entries_Tree(series); ++n) {
      auto* other = static_cast<SweepRecord*>(Get_Tree(series, n));
      // The walk stops at the first sweep that has no trace at this entry.
      auto* u = static_cast<TraceRecord*>(Get_Tree(other, position));
      if (u == nullptr) break;
      if (whole && LoadTrace_Display(series, other, u, true)) {
        const SavedRange kept = Save(u);
        double ulo = 0.0, uhi = 0.0;
        const bool ok = PageRange(u, GetTraceData_Display(series, other, u, false), ulo, uhi);
        if (!C().AutoYScaling) {
          if (ok) {
            lo = std::min(lo, ulo);
            hi = std::max(hi, uhi);
          }
          Restore(u, kept);
        }
      } else if (C().AutoYScaling) {
        u->YMax = hi;
        u->YMin = lo;
      }
    }
    if (C().AutoYScaling) {
      FindSeriesYrange_Display(series, t);
      hi = t->SeriesYMax;
      lo = t->SeriesYMin;
    }
  }
  SetTraceMinMax_OsciProcs(t, hi, lo, c);
  // An overlaid series is redrawn whole after a series-wide scaling; any other case is redrawn
  // through the last-drawn path.
  if (whole && C().OverlaySweeps) {
    Erase_Display(true, true);
    LastSeries_Display();
  } else {
    DrawLast_OsciProcs();
  }
}

// The Edit menu's Copy while the oscilloscope is in front.
void ToClipboard() {
  // The copy option dialog may handle the copy itself; in that case nothing more is done here.
  if (Hook_OptionCopyDialog_CopyToClipboard()) return;
  const TreeHandle& h = T();
  if (RedrawPending() || h.Group == nullptr || h.Series == nullptr || h.Sweep == nullptr || h.Trace == nullptr) return;
  // An overlaid series drawn at level 2 or less names only the group and series. Overlaid traces
  // drawn at level 3 or less name the path down to the sweep.
  const bool series = C().OverlaySweeps && h.DrawLevel <= 2;
  const bool sweep = C().OverlayTraces && h.DrawLevel <= 3;
  char name[256] = {};
  Hook_DefaultName_CopyToClipboard(StringRef(name, 255));
  Concat_Strings(StringRef(name, 255), "_");
  AppendTargetID_DialogUt(StringRef(name, 255), h.Group, h.Series, series ? nullptr : h.Sweep,
                          series || sweep ? nullptr : h.Trace);
  GraphicsWindow* window = GetOnScreenWindow_Display();
  bool saved = false;
  if (!Hook_SetOutput_CopyToClipboard(window, saved, StringRef(name, 255))) return;
  // Output goes to the clipboard between SetOutput and ResetOutput; the screen is then erased and
  // repainted.
  DrawToClipboard_OsciProcs();
  Hook_ResetOutput_CopyToClipboard(window, saved);
  Erase_Display(true, true);
  Repaint_OsciProcs();
}

void Centre(TraceRecord* trace, double centre, int32_t count) { SetTraceCenter_OsciProcs(trace, centre, count); }
// Adapts the command hook's (min, max) order to the setter's (max, min) and uses the trace's own
// display index.
void MinMax(TraceRecord* trace, double min, double max) {
  if (trace != nullptr) SetTraceMinMax_OsciProcs(trace, max, min, trace->DisplayIndex);
}

}  // namespace

// Do-nothing defaults until the dialog, clipboard and menu modules install their procedures.
int32_t (*Hook_SelectedIndex_OsciDialog)() = NoIndex;
void (*Hook_Unfreeze_OsciDialog)(bool) = NoUnfreeze;
void (*Hook_SetCurrentItem_OsciDialog)(int32_t) = NoItem;
void (*Hook_InvertItem_OsciDialog)(int32_t) = NoItem;
void (*Hook_SyncTBufScale_TraceProperty)() = Nothing;
void (*Hook_SetCopyPaste_CopyToClipboard)(bool, NoProc_Type, bool, NoProc_Type) = NoCopyPaste;
void (*Hook_DefaultName_CopyToClipboard)(StringRef) = NoName;
bool (*Hook_SetOutput_CopyToClipboard)(GraphicsWindow*, bool&, StringRef) = NoOutput;
void (*Hook_ResetOutput_CopyToClipboard)(GraphicsWindow*, bool) = NoReset;
void (*Hook_ToggleFixedXWidth_MainMenus)() = Nothing;

void DrawLast_OsciProcs() { DoDrawLast(true, false); }
// Like DrawLast_OsciProcs, but cached traces are flushed first, so the data are fetched again.
void ReloadLast_OsciProcs() { DoDrawLast(true, true); }
void Repaint_OsciProcs() { ShowSelection_TreeProcs(false); }

void MoveLeft_OsciProcs() { DoMove(PageLeftItem); }
void MoveRight_OsciProcs() { DoMove(PageRightItem); }

// Makes the edited page number absolute, clamps it to the last page, and redraws.
void SetPage_OsciProcs() {
  if (S().Acquiring) {
    WriteAlertLine_TermIO("Cannot set page while acquiring!");
    return;
  }
  AbsolutePageNumber_Display();
  UpdatePageNumber_Display();
  if (T().LastValid) {
    EndOfPage();
    DrawLast_OsciProcs();
  }
}

// Without fixed X width, start and end go back to 0 and 1 in both the settings and the state. With
// it, the user is asked for X-min and X-max, and Cancel turns fixed width off. The page always
// returns to 1.
void ResetX_OsciProcs() {
  const bool fixed = C().FixedXWidth;
  if (!fixed) {
    C().StartTime = 0.0;
    C().EndTime = 1.0;
    S().StartTime = 0.0;
    S().EndTime = 1.0;
  } else {
    C().FixedXWidth = Two_InputDialog("X-coords (Cancel = auto):", "X-min:", &C().FixedXmin, LongReal_InputDialog,
                                      "X-max:", &C().FixedXmax, LongReal_InputDialog);
  }
  S().DisplayPage = 1.0;
  DrawLast_OsciProcs();
  if (fixed && !C().FixedXWidth) Hook_ToggleFixedXWidth_MainMenus();
  else UpdatePageNumber_Display();
}

// With Shift, every slot 0..LastSlot_Display is reset; otherwise only the selected index. In
// fixed-scale mode the limits come from the trace: YRange 10 and YOffset 2 give max 8 and min -12,
// and only slots with a trace in the last sweep change.
void ResetY_OsciProcs() {
  const bool all = ShiftKey_OsciProcs();
  const int32_t from = all ? 0 : Hook_SelectedIndex_OsciDialog();
  const int32_t to = all ? LastSlot_Display : from;
  for (int32_t i = from; i <= to; ++i) {
    if (C().FixedYScale) {
      TraceRecord* t = nullptr;
      if (TraceCountToTrace_Display(As<SweepRecord>(T().LastSweep), i, t)) {
        C().FixedYmax[i] = t->YRange - t->YOffset;
        C().FixedYmin[i] = -t->YRange - t->YOffset;
      }
    } else if (C().AutoYScaling) {
      C().AutoGain[i] = 1.0;
      C().AutoOffset[i] = 0.0;
    } else {
      C().DispGain[i] = 1.0;
      C().DispOffset[i] = 0.0;
    }
  }
  Hook_HandleMultiChannels_OsciDialog();
  DrawLast_OsciProcs();
  RedrawScaleItems();
}

// AutoYScaling: series -2..6 (middle 2), centre 0 and span 8 give offset (2-0)*0.5/8 = 0.125.
// Fixed scale: limits 0..10 and centre 2 shift by -3 to -3..7. Otherwise YRange 5 and centre 1
// give -0.1, multiplied by the gain when the zero line is frozen.
void SetTraceCenter_OsciProcs(TraceRecord* trace, double centre, int32_t count) {
  if (trace == nullptr) return;
  const int32_t i = IndexOf(count);
  if (C().AutoYScaling) {
    const double span = trace->SeriesYMax - trace->SeriesYMin;
    // A flat series has no span to take a fraction of: it stays centred.
    if (span != 0.0) C().AutoOffset[i] = ((trace->SeriesYMax + trace->SeriesYMin) / 2.0 - centre) * 0.5 / span;
  } else if (C().FixedYScale) {
    const double d = centre - (C().FixedYmax[i] + C().FixedYmin[i]) / 2.0;
    C().FixedYmax[i] += d;
    C().FixedYmin[i] += d;
  } else if (trace->YRange != 0.0) {
    const double o = -0.5 * centre / trace->YRange;
    C().DispOffset[i] = C().FreezeZeroLine ? C().DispGain[i] * o : o;
  }
  Hook_HandleMultiChannels_OsciDialog();
  RedrawScaleItems();
}

void AutoCenter_OsciProcs() {
  // Centring every visible trace needs Shift and a single viewport; each trace is centred at its
  // own display index.
  const bool all = ShiftKey_OsciProcs() && C().MultiChannels < 2;
  auto* sweep = As<SweepRecord>(T().LastSweep);
  if (!AutoCenter_Continuous(all) && T().LastValid && T().LastSeries != nullptr && sweep != nullptr) {
    if (all) {
      for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
        auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, n));
        if (IsVisible_Display(t)) SetTraceCenter_OsciProcs(t, CenterOffset_Display(t, 1.0), t->DisplayIndex);
      }
    } else {
      const int32_t c = Hook_SelectedTrace_OsciDialog();
      TraceRecord* t = nullptr;
      if (TraceCountToTrace_Display(sweep, c, t) && IsVisible_Display(t))
        SetTraceCenter_OsciProcs(t, CenterOffset_Display(t, 1.0), c);
    }
  }
  // The Y-offset field becomes current whether or not anything was centred.
  Hook_SetCurrentItem_OsciDialog(23);
  RedrawScaleItems();
  DrawLast_OsciProcs();
}

// Adds a 5% margin: max 9, min 1 and YRange 10 give 0.6..9.4, gain 20/8.8 ≈ 2.27 and offset
// -0.5*10/8.8 ≈ -0.57. Without a frozen zero line the offset is divided by the gain, giving ≈
// -0.25. The offset is also scaled by 1/MultiChannels when there are several viewports.
void SetTraceMinMax_OsciProcs(TraceRecord* trace, double max, double min, int32_t count) {
  if (trace == nullptr) return;
  const int32_t i = IndexOf(count);
  const double f = C().MultiChannels < 2 ? 1.0 : 1.0 / C().MultiChannels;
  const double m = 0.05 * (max - min);
  double hi = max + m, lo = min - m;
  if (!(hi > lo)) {
    // A flat page has no span: it is centred with the margin of a flat
    // series (0.001 of the Y range).
    const double half = 0.001 * std::fabs(trace->YRange);
    hi = max + half;
    lo = min - half;
    if (!(hi > lo)) return;
  }
  const double g = 2.0 * trace->YRange / (hi - lo);
  double o = -0.5 * (hi + lo) / (hi - lo);
  if (!C().FreezeZeroLine && g != 0.0) o /= g;
  // All three scaling sets are written, so the result holds whichever scaling mode is active.
  C().AutoGain[i] = 1.0;
  C().AutoOffset[i] = 0.0;
  C().DispGain[i] = g;
  C().DispOffset[i] = o * f;
  C().FixedYmax[i] = hi;
  C().FixedYmin[i] = lo;
  Hook_HandleMultiChannels_OsciDialog();
  RedrawScaleItems();
}

void AutoYScaleSweep_OsciProcs() { AutoYScale(false); }
void AutoYScaleSeries_OsciProcs() { AutoYScale(true); }

void UpdateOverlays_OsciProcs() {
  // Overlaying all implies overlaid sweeps, which imply overlaid traces.
  if (C().OverlayAll) C().OverlaySweeps = true;
  if (C().OverlaySweeps) C().OverlayTraces = true;
  if (Running_Continuous && !C().OverlaySweeps && !Hook_Frozen_OsciDialog()) Erase_Display(false, true);
  Hook_Update_MainMenus();
  // Items 16 and 15 are the sweep and series overlay switches.
  Hook_UpdateItem_OsciDialog(16);
  Hook_UpdateItem_OsciDialog(15);
}

void UpdateMenus_OsciProcs() { Hook_Update_MainMenus(); }

void SetCopyToClipboard_OsciProcs() { Hook_SetCopyPaste_CopyToClipboard(true, ToClipboard, false, NoProc_ModDialogUt); }

void DrawToClipboard_OsciProcs() {
  const TreeHandle& h = T();
  if (RedrawPending() || h.Group == nullptr || h.Series == nullptr || h.Sweep == nullptr || h.Trace == nullptr) return;
  const bool series = C().OverlaySweeps && h.DrawLevel <= 2;
  const bool sweep = C().OverlayTraces && h.DrawLevel <= 3;
  auto* group = As<GroupRecord>(h.LastGroup);
  auto* drawnSeries = As<SeriesRecord>(h.LastSeries);
  auto* drawnSweep = As<SweepRecord>(h.LastSweep);
  auto* drawnTrace = As<TraceRecord>(h.LastTrace);
  // LastValid is cleared and CopyingDisplay set while the drawing runs; the series loop stops when
  // DoSweep_Display returns false.
  T().LastValid = false;
  S().CopyingDisplay = true;
  if (series && drawnSeries != nullptr) {
    const uint8_t cursor = GetCursorShape_Mouse();
    SetWatchCursor_Mouse();
    for (int32_t n = 1; n <= Entries_Tree(drawnSeries); ++n)
      if (!DoSweep_Display(group, drawnSeries, static_cast<SweepRecord*>(Get_Tree(drawnSeries, n)), true, false,
                           false, true))
        break;
    // The cursor shape saved before the watch cursor is put back.
    SetCursorShape_Mouse(cursor);
  } else if (sweep) {
    Sweep_Display(group, drawnSeries, drawnSweep, true, false, true);
  } else {
    Trace_Display(group, drawnSeries, drawnSweep, drawnTrace, true);
  }
  S().CopyingDisplay = false;
}

// Entry 79 is WindowSwitchEntry_OsciDialog.
void SwitchToWindow_OsciProcs() { Hook_ListSwitch_WindowSwitch(C().WindowSwitch[79]); }

// Tests bit value 2 of the active key's modifiers, which the reset and centring commands read as
// Shift.
bool ShiftKey_OsciProcs() {
  uint8_t code = 0, modifiers = 0;
  char character = 0;
  GetActiveKey_ModDialog(code, character, modifiers);
  return (modifiers & 2u) != 0;
}

void InstallCommands_OsciProcs() {
  Hook_SetTraceCenter_OsciProcs = Centre;
  Hook_SetTraceMinMax_OsciProcs = MinMax;
}
