#include "export/Export.h"

#include <cstring>

#include "export/ExpBase.h"
#include "export/ExpPrinter.h"
#include "protocols/ProtRunProcs.h"
#include "runtime/Strings.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

void NoReset() {}
bool NothingExported(SeriesRecord*, uint8_t) { return true; }
bool NoOccasion(SeriesRecord*, uint8_t) { return false; }
bool NoParametricPlot() { return false; }
bool NothingToExport(uint8_t) { return false; }
bool NoOverlay(int32_t, bool) { return false; }

const char* const FormatNames[] = {"ASCII", "Igor Pro", "MatLab", "generation-8 file set", "PICT", "Info File",
                                   "Printer"};
constexpr int32_t FormatCount = int32_t(sizeof FormatNames / sizeof FormatNames[0]);

// The Replay menu offers these commands only while a data file is open; the
// batch link may ask at any time.
bool DataFileOpen() {
  if (State_StimBase.Trees.DataFile.open) return true;
  WriteLine_TermIO("No data file open: nothing to export.");
  return false;
}

// The format writers come with their own modules; until then the notebook
// names the format that was asked for and nothing is written.
void Unavailable(const char* format) {
  WriteString_TermIO("Not available yet: export as ");
  WriteString_TermIO(ConstStringRef(format, int32_t(std::strlen(format))));
  WriteLn_TermIO();
}

}  // namespace

void (*Hook_ResetSomethingToExport_OnlineExport)() = NoReset;
bool (*Hook_Export_OnlineExport)(SeriesRecord* series, uint8_t mode) = NothingExported;
bool (*Hook_ExportOnline_OnlineExport)(SeriesRecord* series, uint8_t mode) = NoOccasion;
bool (*Hook_ParametricPlotToExport_OnlineExport)() = NoParametricPlot;
bool (*Hook_SomethingToExport_OnlineExport)(uint8_t mode) = NothingToExport;
bool (*Hook_OverlayInGraphs_OnlineExport)(int32_t window, bool overlay) = NoOverlay;

void DoExport_Export() {
  if (!DataFileOpen()) return;
  // The one-time notice that there are no analysis data is re-armed for every export.
  Hook_ResetSomethingToExport_OnlineExport();
  const int32_t target = Settings_Setup.ExportTarget;
  Unavailable(target < FormatCount ? FormatNames[target] : "-");
}

void DoPrint_Export() {
  if (!DataFileOpen()) return;
  Unavailable(FormatNames[FormatCount - 1]);
}

void InitAllModules_Export() {
  InitModule_ExpPrinter();
  // The protocols' Export event names the file and runs the export.
  Hook_FileName_ExpBase = &FileName_ExpBase;
  Hook_DoExport_Export = [] {
    DoExport_Export();
    return true;
  };
}

// No export job keeps a file open beyond its command yet.
void Shutdown_Export() {}
