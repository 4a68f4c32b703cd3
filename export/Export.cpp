/*
 * Runs the export command. DoExport_Export refuses while an export is running, when neither traces
 * nor analysis are configured, when no complete target (group through stimulation) is selected, or
 * when the target holds the series being acquired. It then sets the shared ExpBase state and runs
 * the exporter the format code selects. A full-sweep export widens the time window for the run and
 * restores the window, fixed axis limits and page afterwards. DoPrint_Export wraps it with the
 * printer as format. The analysis hooks start as defaults that export nothing until the analysis
 * installs its own.
 */
#include "export/Export.h"

#include <cstring>

#include "acquisition/StimRun.h"
#include "datafiles/FileIO.h"
#include "datafiles/PulsedFileV8.h"
#include "datafiles/PulsedV8.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeTools.h"
#include "dialogs/DialogUt.h"
#include "display/Display.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/ExpIgor.h"
#include "export/ExpMatLab.h"
#include "export/ExpPict.h"
#include "export/ExpPrinter.h"
#include "export/ExpVexaV8.h"
#include "export/MatFile.h"
#include "protocols/ProtRunProcs.h"
#include "runtime/Strings.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "stimulus/StimFileV8.h"
#include "stimulus/StimV8.h"
#include "storage/StimBase.h"

// Starts true; InitAllModules_Export sets it back to true.
bool FileQuestion_Export = true;

namespace {

// Defaults until the analysis installs its hooks: nothing to export, no online occasion, no
// parametric plot, no overlay. The export hook reports success.
void NoReset() {}
bool NothingExported(SeriesRecord*, uint8_t) { return true; }
bool NoOccasion(SeriesRecord*, uint8_t) { return false; }
bool NoParametricPlot() { return false; }
bool NothingToExport(uint8_t) { return false; }
bool NoOverlay(int32_t, bool) { return false; }

// Unknown codes give false. InfoFile_Export is the Igor exporter with its flag set.
bool RunExporter(uint8_t code) {
  switch (code) {
    case ASCII_Export: return DoExport_ExpASCII();
    case MatLab_Export: return DoExport_ExpMatLab();
    case Igor_Export: return DoExport_ExpIgor(false);
    case InfoFile_Export: return DoExport_ExpIgor(true);
    case Pict_Export: return DoExport_ExpPict();
    case Printer_Export: return Print_ExpPrinter();
    case VexaV8_Export: return DoExport_ExpVexaV8();
    default: return false;
  }
}

void Message(const char* text, bool alert) {
  ErrorMessage_ExpBase(ConstStringRef(text, int32_t(std::strlen(text))), false, alert);
}

// The target holds the series being acquired now: the sweep under way has
// no samples in the file yet, and those to come would be missing from the
// export.
bool HoldsSeriesAcquired(const TreeHandle& h) {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  if (!State_StimBase.Acquiring || d.Series == nullptr) return false;
  switch (h.Level) {
    case 0: return true;
    case 1: return static_cast<void*>(h.Group) == static_cast<void*>(d.Group);
    default: return static_cast<void*>(h.Series) == static_cast<void*>(d.Series);
  }
}

}  // namespace

void (*Hook_ResetSomethingToExport_OnlineExport)() = NoReset;
bool (*Hook_Export_OnlineExport)(SeriesRecord* series, uint8_t mode) = NothingExported;
bool (*Hook_ExportOnline_OnlineExport)(SeriesRecord* series, uint8_t mode) = NoOccasion;
bool (*Hook_ParametricPlotToExport_OnlineExport)() = NoParametricPlot;
bool (*Hook_SomethingToExport_OnlineExport)(uint8_t mode) = NothingToExport;
bool (*Hook_OverlayInGraphs_OnlineExport)(int32_t window, bool overlay) = NoOverlay;

void DoExport_Export() {
  ProgramState& s = State_StimBase;
  ConfigurationRecord& c = Settings_Setup;
  TreeHandle& h = s.Trees;
  // Cleared first, so an empty Error_ExpBase after the call means no refusal and no failure.
  // Hook_DoExport_Export relies on this.
  Error_ExpBase[0] = '\0';
  if (Exporting_ExpBase) {
    Message("Cannot export while exporting... ", true);
    return;
  }
  LeftOutCount_ExpBase = 0;
  LeftOut_ExpBase[0] = '\0';
  StartTime_ExpBase = 0.0;
  if (!c.ExportSweep && c.ExportOnline == 0) {
    Message("Neither Traces nor Analysis to export!", true);
    return;
  }
  // The relatives are rebuilt from the last selection before all six records are checked.
  if (h.DataFile.open && h.LastSelection != nullptr) GetRelatives_TreeTools(h, h.LastSelection);
  if (!h.DataFile.open || h.Group == nullptr || h.Series == nullptr || h.Sweep == nullptr || h.Trace == nullptr ||
      h.Stimulation == nullptr) {
    Message(" ## No valid Target selected for export ## ", false);
    return;
  }
  if (HoldsSeriesAcquired(h)) {
    Message("Cannot export a Series while acquiring it!", true);
    return;
  }
  Username_ExpBase[0] = '\0';
  const uint8_t format = c.ExportTarget;
  const bool fullSweep = s.FullTraces;
  const double startTime = c.StartTime, endTime = c.EndTime;
  const double fixedMin = c.FixedXmin, fixedMax = c.FixedXmax;
  const double page = s.DisplayPage;
  if (fullSweep) {
    if (format == Pict_Export) {
      Message("\"Export Full Sweeps\" not available for PICT !", true);
      return;
    }
    // The time window is set to 0.0 to 1.0 for the run. It is restored after the exporter.
    c.StartTime = 0.0;
    c.EndTime = 1.0;
    // ASCII, MatLab, VexaV8 and InfoFile need no overlay. The other formats at levels up to 3 get
    // "Overlay Traces" switched on.
    if (!c.OverlayTraces && h.Level <= 3 && format != ASCII_Export && format != MatLab_Export &&
        format != VexaV8_Export && format != InfoFile_Export) {
      WriteAlertLine_TermIO("\"Export Full Sweeps\" requires \"Overlay Traces\" on.");
      c.OverlayTraces = true;  // stays on: the export's graphs are made for it
    }
    h.LastValid = false;
  }
  // Set only after every refusal, so a refused export leaves the flag false.
  Exporting_ExpBase = true;
  TargetLevel_ExpBase = h.Level;
  IOHandle_ExpBase.open = false;
  WritingOK_ExpBase = true;
  NewSeries_ExpBase = true;
  BlockAsyncUpdates_DialogUt(OldAsyncUpdates_ExpBase);
  Wipe_Display();
  Hook_ResetSomethingToExport_OnlineExport();
  // Codes above Printer_Export run no exporter. The exporter's result is not used; failures are in
  // Error_ExpBase.
  if (format <= Printer_Export) RunExporter(format);
  // A target file that the exporter left open is closed with false.
  if (IOHandle_ExpBase.open) CloseTarget_ExpBase(false);
  // The fixed X limits and the display page are restored too, because the full-sweep paging
  // changes them.
  if (fullSweep) {
    c.StartTime = startTime;
    c.EndTime = endTime;
    c.FixedXmin = fixedMin;
    c.FixedXmax = fixedMax;
    s.DisplayPage = page;
    h.LastValid = false;
  }
  Exporting_ExpBase = false;
  RestoreAsyncUpdates_DialogUt(OldAsyncUpdates_ExpBase);
  Hook_Update_MainMenus();
}

void DoPrint_Export() {
  ConfigurationRecord& c = Settings_Setup;
  const uint8_t target = c.ExportTarget, online = c.ExportOnline;
  const bool sweep = c.ExportSweep;
  // Printing forces the printer format with both traces and analysis, and restores the three
  // settings afterwards.
  c.ExportTarget = Printer_Export;
  c.ExportOnline = 1;
  c.ExportSweep = true;
  DoExport_Export();
  c.ExportTarget = target;
  c.ExportOnline = online;
  c.ExportSweep = sweep;
  Hook_Update_MainMenus();
}

void InitAllModules_Export() {
  InitModule_ExpBase();
  InitModule_MatFile();
  InitModule_ExpMatLab();
  InitModule_ExpPrinter();
  // The generation-8 export's record sizes.
  InitModule_PulsedV8();
  InitModule_PulsedFileV8();
  InitModule_StimV8();
  InitModule_StimFileV8();
  FileQuestion_Export = true;
  // The protocols' Export event names the file and its options and runs the export.
  Hook_FileName_ExpBase = &FileName_ExpBase;
  Hook_AutoOverwrite_ExpBase = &AutoOverwrite_ExpBase;
  Hook_FileQuestion_Export = &FileQuestion_Export;
  Hook_AllPages_Export = &State_StimBase.FullTraces;
  // Success for the protocol means no message was recorded during the export.
  Hook_DoExport_Export = [] {
    DoExport_Export();
    return Error_ExpBase[0] == '\0';
  };
  // The single-trace export of the Replay menu takes the displayed part.
  Hook_GetDataOffsets_ExpASCII = [](void* series, void* sweep, TraceRecord* trace, float*& data, int32_t& first,
                                    int32_t& count) {
    return GetDataOffsets_ExpASCII(static_cast<SeriesRecord*>(series), static_cast<SweepRecord*>(sweep), trace, data,
                                   first, count);
  };
}

void Shutdown_Export() {
  if (IOHandle_ExpBase.open) CloseTarget_ExpBase(false);
}
