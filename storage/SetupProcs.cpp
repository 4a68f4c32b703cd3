#include "storage/SetupProcs.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sys/SysFiles.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/Decode.h"
#include "runtime/Parser.h"
#include "runtime/TermIO.h"
#include "storage/Curvane.h"
#include "storage/FileSelect.h"
#include "storage/Hooks.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"
#include "storage/Load.h"
#include "storage/Login.h"
#include "storage/SECMProcs.h"
#include "storage/SetupFile.h"
#include "storage/StimBase.h"
#include "storage/Store.h"
#include "storage/TellTaleFile.h"

// ===========================================================================
// Defaults, limits, paths and the channel table
// ===========================================================================

namespace {

// The classic colours as the graphics layer reads them back from the screen
// (QuickDraw's blackColor ... yellowColor).
constexpr RGBColor White{65535, 65535, 65535};
constexpr RGBColor Black{0, 0, 0};
constexpr RGBColor Red{56683, 2242, 1698};
constexpr RGBColor Green{0, 32768, 4528};
constexpr RGBColor Blue{0, 0, 54272};
constexpr RGBColor Yellow{64512, 62333, 1327};
constexpr RGBColor Gray{48059, 48059, 48059};

// The sixteen-colour table of the colour picker; any other index is black.
RGBColor IndexToColor(int32_t index)
{
  // Entries run from black through half and full intensities to white; InitColors takes entries 1,
  // 3, 4, 5, 10, 13 and 14, so IndexToColor(3) gives {32768, 32768, 0} and IndexToColor(16) or a
  // negative index gives table[0].
  static constexpr RGBColor table[16] = {
      {0, 0, 0},           {32768, 0, 0},         {0, 32768, 0},     {32768, 32768, 0},
      {0, 0, 32768},       {32768, 0, 32768},     {0, 32768, 32768}, {32768, 32768, 32768},
      {49152, 49152, 49152}, {65535, 0, 0},       {0, 65535, 0},     {65535, 65535, 0},
      {0, 0, 65535},       {65535, 0, 65535},     {0, 65535, 65535}, {65535, 65535, 65535}};
  return index >= 1 && index <= 15 ? table[index] : table[0];
}

// Each component halfway to white, as the colour picker dims its colour pairs.
RGBColor MakeDimmed(RGBColor c)
{
  auto half = [](uint16_t v) {
    // The sum is taken in 32 bits because two 16-bit components can add up to 131070; for example
    // 0 becomes 32767, 32768 becomes 49151 and 65535 stays 65535.
    const uint32_t d = (uint32_t(v) + 65535u) / 2u;
    return uint16_t(d > 65535u ? 65535u : d);
  };
  return RGBColor{half(c.red), half(c.green), half(c.blue)};
}

// A one-bit mask for a display slot's drawing kinds: Element(0) | Element(2) is 5 and Element(10)
// is 1024. Only e from 0 to 15 gives a bit that survives the uint16_t.
constexpr uint16_t Element(int32_t e) { return uint16_t(1u << e); }


// The default of hooks whose modules add behaviour when they install themselves; with it the call
// does nothing.
void NoOperation() {}

// The default top border, 44, until the dialog tools install their own; every window top below is
// counted from the value the hook gives.
int16_t DefaultTopOrigin() { return 22 + 22; }

// The PGF and protocol pools get default paths only when this is TRUE, that is when the program
// state does not mark the hardware as absent.
bool AcquiresData() { return !State_StimBase.NoHardware; }

bool IsPotentiostat() { return ProgramKind_StimBase == KindPotentiostat_StimBase; }

bool IsPotOrChart()
{
  return ProgramKind_StimBase == KindPotentiostat_StimBase || ProgramKind_StimBase == KindChart_StimBase;
}

// The stem with the decimal number appended: ("Value-", 1) gives "Value-1", ("Adc-", 0) gives
// "Adc-0".
void Numbered(StringRef text, const char* stem, int32_t number)
{
  Assign_Strings(text, ConstStringRef(stem, int32_t(std::strlen(stem))));
  Integer_Decode(number, text, 0);
}

// A joined path with ':' separators made '/'.
void JoinPath(StringRef path, ConstStringRef folder, const char* name, const char* extension)
{
  // The join is built in a 512-character buffer and only then assigned to path. For example
  // "/home/u/Data/", "NoName" and ".dat" give "/home/u/Data/NoName.dat", and a folder written as
  // "Disk:Data:" arrives with '/' separators.
  char joined[512];
  Assign_Strings(joined, folder);
  Concat_Strings(joined, ConstStringRef(name, int32_t(std::strlen(name))));
  Concat_Strings(joined, ConstStringRef(extension, int32_t(std::strlen(extension))));
  bool containsSeparator = false;
  ReplaceColonBySlash_IOBase(joined, containsSeparator);
  Assign_Strings(path, joined);
}

bool StartsRelative(ConstStringRef path)
{
  // Only the prefixes "./" and ".\" count as relative here; "../x" and a bare "x" are taken as
  // they are.
  return Length_Strings(path) >= 2 && path.Chars[0] == '.' && (path.Chars[1] == '/' || path.Chars[1] == '\\');
}

// A folder as an absolute path without "." and ".." steps, so that paths
// resolved one after the other do not pile up "../Data/../Data/".
void AbsoluteFolder(ConstStringRef folder, StringRef result)
{
  // A folder that does not start with '/' is put under DefaultDir_IOBase before the steps are
  // split.
  std::string path(folder.Chars, size_t(Length_Strings(folder)));
  if (path.empty() || path[0] != '/')
    path = std::string(DefaultDir_IOBase) + path;
  std::vector<std::string> steps;
  size_t start = 0;
  // The test uses <= so that the text after the last '/' is also taken as a step; start then
  // passes the end and the loop stops. For "/home/u/Data/../Data/" the steps become home, u, Data,
  // then Data is dropped by "..", then added again, giving "/home/u/Data/".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos)
      end = path.size();
    const std::string step = path.substr(start, end - start);
    // A ".." with no step left to drop is skipped, so "/../x" gives "/x/"; empty steps from "//"
    // and "." steps are dropped as well.
    if (step == "..") {
      if (!steps.empty())
        steps.pop_back();
    } else if (!step.empty() && step != ".") {
      steps.push_back(step);
    }
    start = end + 1;
  }
  // The result always begins and ends with '/', and an empty step list gives "/" alone.
  std::string joined = "/";
  for (const std::string& step : steps)
    joined += step + "/";
  // When the normalised text is longer than result can hold, result receives the folder as given
  // rather than a shortened path.
  if (int32_t(joined.size()) <= result.High)
    Assign_Strings(result, ConstStringRef(joined.c_str(), int32_t(joined.size())));
  else
    Assign_Strings(result, folder);
}

// "## Data-Path" ... : one notebook line for a path that was replaced
// ("NOT found") or kept though this user may not enter its folder.
void PathLine(const char* prefix, const char* separator, ConstStringRef path, const char* what)
{
  // For example prefix "## Data-Path", separator " ", path "/x/" and what "NOT found" give the
  // line ## Data-Path "/x/" NOT found ##.
  char line[400];
  Assign_Strings(line, ConstStringRef(prefix, int32_t(std::strlen(prefix))));
  Concat_Strings(line, ConstStringRef(separator, int32_t(std::strlen(separator))));
  Concat_Strings(line, "\"");
  Concat_Strings(line, path);
  Concat_Strings(line, "\" ");
  Concat_Strings(line, ConstStringRef(what, int32_t(std::strlen(what))));
  Concat_Strings(line, " ##");
  WriteAlertLine_TermIO(line);
}

void NotFoundLine(const char* prefix, const char* separator, ConstStringRef path)
{
  PathLine(prefix, separator, path, "NOT found");
}

// A nonempty path is taken into the current folder scheme: a relative one
// is taken from CommonPath, its folder made current; when the folder is
// missing the file is looked for in the fallback folder under its own name.
// A replaced folder is always written to the notebook, so a user sees which
// of the paths were changed, whether or not the caller reports the outcome.
void PathFound(StringRef path, const char* prefix, ConstStringRef fallback, bool& bad)
{
  // An empty path stays empty, so an optional file that was never set is not given one here.
  if (Length_Strings(path) == 0)
    return;
  char full[512];
  Clear_Strings(full);
  // The two leading characters are dropped and the rest is appended to CommonPath: "./Data/x.dat"
  // with CommonPath "/home/u/" becomes "/home/u/Data/x.dat".
  if (StartsRelative(path)) {
    Assign_Strings(full, Settings_Setup.CommonPath);
    Concat_Strings(full, ConstStringRef(path.Chars + 2, path.High - 2));
  } else {
    Assign_Strings(full, path);
  }
  bool containsSeparator = false;
  ReplaceColonBySlash_IOBase(full, containsSeparator);
  char folder[512];
  char name[256];
  // The full path is split into folder and file name; a bare name such as "x.dat" has no folder
  // and is looked for in the fallback folder.
  ExtractPathAndName_IOBase(full, folder, name);
  if (Length_Strings(folder) == 0)
    Assign_Strings(folder, fallback);
  // A path too long for the record cannot name its file: it is repaired like
  // a missing folder rather than cut to a path that names another file.
  const bool fits = Length_Strings(full) <= path.High;
  char absolute[512];
  AbsoluteFolder(folder, absolute);
  // A path that does not fit is given GeneralError_IOBase instead of being entered, so it takes
  // the missing-folder branch, sets bad and falls back.
  const int16_t entered = fits ? SetDirectory_IOBase(absolute) : int16_t(GeneralError_IOBase);
  // A folder this user may not enter (a colleague's) is there all the same:
  // it stays the configured one, and what uses it says it cannot get in,
  // as at any folder it may not use; the fallback would put the files where
  // nobody looks for them.
  const bool denied = entered == Permission_SysFiles;
  if (denied) {
    PathLine(prefix, " ", folder, "cannot be entered: permission denied");
    // After a denial the fallback folder is made current, but the result is still built from the
    // absolute configured folder, not from the fallback.
    SetDirectory_IOBase(fallback);
  } else if (entered != NoError_IOBase) {
    bad = true;
    NotFoundLine(prefix, " ", folder);
    // bad is only ever set, never cleared, so one missing folder among several calls is enough for
    // the caller's alert.
    SetDirectory_IOBase(fallback);
  }
  char result[512];
  // Outside a denial the folder part is DefaultDir_IOBase as it stands after the
  // SetDirectory_IOBase calls above, for example "/home/u/Data/" plus "x.dat".
  Assign_Strings(result, denied ? ConstStringRef(absolute) : ConstStringRef(DefaultDir_IOBase));
  Concat_Strings(result, name);
  // A result longer than the field's High clears path instead of storing a shortened name.
  if (Length_Strings(result) > path.High) {
    // Even the repaired path does not fit: no file rather than a wrong one.
    Clear_Strings(path);
    return;
  }
  Assign_Strings(path, result);
}

const char* KindName(const char* patch, const char* fit, const char* pot, const char* chart)
{
  // The default branch answers for the chart recorder and for any kind not named in the cases.
  switch (ProgramKind_StimBase) {
  case KindPatchClamp_StimBase: return patch;
  case KindAnalysis_StimBase: return fit;
  case KindPotentiostat_StimBase: return pot;
  default: return chart;
  }
}

// An empty pool path gets its default: the GLP name in the common folder, or
// the kind's name there, or in "../Data/" when the common folder lacks it.
void DefaultPoolFile(StringRef path, void (*defName)(StringRef), const char* glpName, const char* extension)
{
  // The DefXxxName procedures passed as defName write the record's pool field, which
  // VerifyPaths_SetupProcs passes as path, as CommonPath plus the kind's name; only when
  // Lookup_IOFiles does not find that file is path joined again from the data folder.
  ConfigurationRecord& s = Settings_Setup;
  // In GLP mode the fixed GLP name in the common folder is used without checking whether the file
  // exists.
  if (State_StimBase.GLPMode) {
    JoinPath(path, s.CommonPath, glpName, extension);
    return;
  }
  char name[64];
  defName(StringRef(name));
  int32_t length = 0;
  if (!Lookup_IOFiles(path, length)) {
    char dataFolder[256];
    DataFolder_SetupProcs(dataFolder);
    JoinPath(path, dataFolder, name, extension);
  }
}

// Every field of the channel is reset, factor 1 and offset 0, with value equal to the stored
// value; only keepTable TRUE leaves the lookup table file name in place.
void SetParam(ParameterChannel& p, const char* name, const char* unit, double stored, bool show,
              bool keepTable = false)
{
  if (!keepTable)
    Clear_Strings(p.tableFile);
  Assign_Strings(p.name, ConstStringRef(name, int32_t(std::strlen(name))));
  Assign_Strings(p.unit, ConstStringRef(unit, int32_t(std::strlen(unit))));
  p.factor = 1.0;
  p.offset = 0.0;
  p.storedValue = stored;
  p.value = stored;
  p.shownValue = ShownNothing_Setup;
  p.show = show;
  p.source = SourceStored_Setup;
}

// The Ohm sign and the degree sign of the system's character set.
constexpr char OhmUnit[] = " \xBD";
constexpr char DegreeUnit[] = "\xA1";

void InitColors()
{
  // The trace colours fill TraceRGB slot by slot; the dimmed table is derived from them at the
  // end, so it has to be computed after every TraceRGB entry is set.
  ConfigurationRecord& s = Settings_Setup;
  s.HardRGB = Gray;
  s.BackRGB = Gray;
  s.TextRGB = RGBColor{52428, 52428, 65535};
  s.TextLowRGB = RGBColor{30583, 30583, 30583};
  s.ButtonRGB = RGBColor{65535, 52428, 0};
  s.SwitchOnRGB = RGBColor{56797, 0, 0};
  s.SwitchOffRGB = RGBColor{65535, 52428, 65535};
  s.WBackRGB = RGBColor{52428, 52428, 52428};
  s.TermWBackRGB = White;
  s.OsciBackRGB = White;
  s.TreeIconRGB = RGBColor{0, 40959, 40959};
  s.TreeSelectRGB = RGBColor{0, 53411, 65535};
  s.TreeLineRGB = Black;
  s.GridRGB = RGBColor{0, 40959, 40959};
  s.FitRGB = RGBColor{0, 65535, 55810};

  s.TraceRGB[0] = Black;
  s.TraceRGB[1] = Black;
  s.TraceRGB[2] = Red;
  s.TraceRGB[3] = Blue;
  s.TraceRGB[4] = Green;
  s.TraceRGB[4].green = 45900;
  s.TraceRGB[5] = Yellow;
  s.TraceRGB[5].green = 45900;
  s.TraceRGB[6] = IndexToColor(3);
  s.TraceRGB[7] = IndexToColor(4);
  s.TraceRGB[8] = IndexToColor(5);
  // Slots from 9 repeat the colours of slots 1 to 8: slot 9 copies slot 2, slot 16 copies slot 1,
  // slot 17 copies slot 2.
  for (int32_t slot = 9; slot < DisplaySlots_Setup; ++slot)
    s.TraceRGB[slot] = s.TraceRGB[slot % 8 + 1];
  // Slots 33 to 36 then get colours of their own; these writes need DisplaySlots_Setup to be above
  // 36.
  s.TraceRGB[33] = IndexToColor(13);
  s.TraceRGB[34] = IndexToColor(14);
  s.TraceRGB[35] = IndexToColor(10);
  s.TraceRGB[36] = IndexToColor(1);

  // Slots 0 and 1 are dimmed to gray; the others are halved towards white, so slot 2's {56683,
  // 2242, 1698} becomes {61109, 33888, 33616}.
  s.DimmedTraceRGB[0] = Gray;
  s.DimmedTraceRGB[1] = s.DimmedTraceRGB[0];
  for (int32_t slot = 2; slot < DisplaySlots_Setup; ++slot)
    s.DimmedTraceRGB[slot] = MakeDimmed(s.TraceRGB[slot]);
}

void InitScalars()
{
  ConfigurationRecord& s = Settings_Setup;
  // The patch-clamp kind decides below whether solutions are shown and whether the solution base
  // is on.
  const bool patchClamp = ProgramKind_StimBase == KindPatchClamp_StimBase;

  // These limits lie inside the range CheckMaxStimAndSampePoints_SetupProcs enforces: 500000
  // sample points between 16382 and 104857600, and 2000000 stimulus points, at least the sample
  // count.
  s.NextMBBufferSize = 16;
  s.NextMaxSamplePoints = 500000;
  s.NextMaxStimPoints = 2000000;
  s.MaxFileBytes = 500000000;
  s.StoreOnExit = true;
  s.VerifyExit = true;
  s.BreakStore = false;
  s.MaxStimTraces = 5;

  s.BatchCommSync = false;
  s.BatchCommPolling = true;
  s.ShowLevel = 4;
  s.HighShow = 4;
  s.LowShow = 1;
  s.Tracing = 2;
  s.HideCompItems = false;
  s.HideDensityItems = true;
  s.HideChargeItems = true;

  s.AutoFilter = false;
  s.Elec3Mode = false;
  s.ZapOnCellOnly = false;
  s.LockInOn = IsPotentiostat();
  s.SpectroscopyOn = false;
  s.UseBundle = true;
  s.NextExpNumber = 1;
  s.WindowScaling = 0.0;

  // Test pulse.
  s.VCAmplitude = 0.01;
  s.CCAmplitude = 0.0;
  s.VCDuration = 0.005;
  s.CCDuration = 0.1;
  s.TestFilterFactor = 5.0;
  // The test pulse starts with the voltage-clamp amplitude and duration, matching VCTestPulse
  // being set below.
  s.TestAmplitude = s.VCAmplitude;
  s.TestDuration = s.VCDuration;
  s.TestVScale = 10.0;
  s.TestVOffset = 0.5;
  s.TestTrigAmplitude = 5.0;
  s.TestTrace = 2;
  s.VCTestPulse = 2;
  s.CCTestPulse = 0;
  s.TestPulseMode = 2;
  s.OldTestPulseMode = 2;
  s.TestNoise = false;
  s.TestScalingEnabled = false;
  s.TestOverlay = false;
  s.OneDigBit = true;
  s.BackgroundEnabled = true;

  // Batch link, notebook and display options.
  s.BatchCommKind = 0;
  s.BatchCommAddresses = 0;
  s.BatchCommTarget = 0;
  s.ScientUnits = false;
  s.TermIOClear = true;
  s.TermWasVisible = true;
  s.AskForData = true;
  s.FileFlush = 1;
  s.NotebookAutoStore = false;
  s.GrayBackTrace = true;
  s.AutoShow = true;
  s.ZeroLine = true;
  s.FreezeZeroLine = true;
  s.OverlayTraces = true;
  s.OverlaySweeps = true;
  s.OverlayAll = false;
  s.OverlayPages = false;
  s.ExportTime = 0;
  s.ShowLeak = false;
  s.SubtractLeak = true;
  s.SubtractZero = true;
  s.AutoYScaling = false;
  s.ShowTreeInfo = false;
  s.WriteEvents = false;
  s.FixedXWidth = false;
  s.FixedYScale = false;
  s.SubRefSeries = false;
  s.SubTBuffers = false;
  s.SECM = false;
  s.NotebookLength = 20000;

  // Export, grid and graph options.
  Clear_Strings(s.ASCIISeparator);
  // The string is cleared first so that the separator ", " is followed by zero characters.
  s.ASCIISeparator[0] = ',';
  s.ASCIISeparator[1] = ' ';
  s.ASCIIHeaders = true;
  s.LineEndMode = LineEndMode_IOBase;
  s.ExportTarget = 0;
  s.ExportSweep = true;
  s.ExportOnline = 0;
  s.ExportStimulus = false;
  s.IgorOS = 0;
  s.IgorGraph = true;
  s.IgorMode = 0;
  s.IgorLayout = false;
  s.ExpTrace1 = 1;
  s.ExpTrace2 = 2;
  s.PgfPictMode = 0;
  s.PgfGridMode = 0;
  s.GridMode = 1;
  s.AutoName = true;
  s.GridXdigits = 6;
  s.GridYdigits = 6;
  s.NotebookDigits = 8;
  s.TimerDigits = 8;
  s.Graph3D = 0;
  s.GraphdX = 0.01;
  s.GraphdY = 0.01;
  s.StartTime = 0.0;
  s.EndTime = 1.0;
  s.FixedXmin = 0.0;
  s.FixedXmax = 1.0;

  // Display slots.
  for (int32_t slot = 0; slot < DisplaySlots_Setup; ++slot) {
    s.FixedYmin[slot] = 0.0;
    s.FixedYmax[slot] = 1.0;
    s.DispGain[slot] = 1.0;
    s.DispOffset[slot] = 0.0;
    s.AutoGain[slot] = 1.0;
    s.AutoOffset[slot] = 0.0;
    s.DigBandwidth[slot] = 0.0;
    s.DrawKind[slot] = Element(0) | Element(2);
    s.TcEnumerator[slot] = int16_t(slot - 1);
    s.TcKind[slot] = 0;
  }
  // Slot 1 also carries Element(10), giving 1029; CheckDisplaySlots_SetupProcs adds this bit to
  // slot 1 again when no slot from 1 on has it.
  s.DrawKind[1] |= Element(10);

  // Analysis and batch link.
  s.OnlineSweeps = 1024;
  s.OnlineResults = 32;
  s.ActiveMethodIndex = 1;
  s.MethodScrollOffset = 0;
  s.OnlineExtend = false;
  s.BatchCommNoWrite = false;

  // I/O controls and serial output.
  s.ShowAdcs = 0xFFFF;
  s.ShowDigIn = true;
  s.ShowDigOut = true;
  s.ShowDacs = true;
  s.SerialOn = 0;
  s.SerialWrite = false;
  s.PhotoKind = 0;
  s.ImagingKind = 0;
  Clear_Strings(s.SerialString);

  // Window switch: the control window's entries, or the oscilloscope's alone
  // when only the amplifier runs.
  std::memset(s.WindowSwitch, 0, sizeof s.WindowSwitch);
  if (AmplOnly_StimBase) {
    s.WindowSwitch[79] = 1;
  } else {
    s.WindowSwitch[71] = 3;
    s.WindowSwitch[78] = 3;
  }

  // User and printing.
  Assign_Strings(s.Username, "Username");
  s.PrinterParams.margins[0] = 0.1;
  s.PrinterParams.margins[1] = 0.04;
  s.PrinterParams.margins[2] = 0.02;
  s.PrinterParams.margins[3] = 0.04;
  s.PrinterParams.layout[0] = 3;
  s.PrinterParams.layout[1] = 1;
  s.PrinterParams.frame = true;
  s.PrinterParams.header = true;
  // Solutions are shown only by the patch-clamp program when it is not limited to the amplifier.
  s.ShowSol = patchClamp && !AmplOnly_StimBase ? 1 : 0;
  s.Probes = 0;
  s.GraphsPerPage = 10;
  s.MultiChannels = 0;

  s.ZapDur = 0.0001;
  s.ZapAmpl = 0.4;
  s.MinWaitTime = 0.1;

  // The test series are named "TestSeries", then "TestSeries2" to "TestSeries8".
  Assign_Strings(s.TestSeries[0], "TestSeries");
  for (int32_t i = 1; i < 8; ++i)
    Numbered(s.TestSeries[i], "TestSeries", i + 1);
  Clear_Strings(s.StartProtocol);
  for (auto& name : s.ProtNames)
    Clear_Strings(name);
  Assign_Strings(s.NameDescr, "[USER]_[DATE2]_[001]");
  // The thirty-two user values start at 0 and are named "Value-1" to "Value-32".
  for (int32_t i = 0; i < 32; ++i) {
    s.Value[i] = 0.0;
    Numbered(s.ValueName[i], "Value-", i + 1);
  }

  // Solutions, sound and miscellaneous.
  s.SolBaseOn = patchClamp && !AmplOnly_StimBase;
  s.SoundMode = 0;
  for (int32_t i = 0; i < 8; ++i) {
    s.IntSols[i] = 0;
    s.ExtSols[i] = 0;
  }
  Clear_Strings(s.TempPath);
  s.IgorOneGraph = false;
  s.ClearComment = false;
  s.WipeAtStart = true;
  s.TBufFullTrace = false;
  Clear_Strings(s.DiaFilesPath);
  s.MarkerLeft = 0;
  s.MarkerTop = 0;
  s.MarkerShow = false;
  s.SolChangerLeft = 0;
  s.SolChangerTop = 0;
  s.SolChangerShow = false;
  s.ShownListValues = 16;
  s.ShownTraces = 16;
  s.OnlineMaxSwp = 100;
  for (bool& visible : s.AmplVisible)
    visible = true;
  s.ShownValues = 4;
  s.FixedProtocols = 0;
  s.AmplProtocols = 0;
  s.Pot_StimRange = false;
  s.ScrollRate = 0.1;
  for (auto& name : s.AmplProtName)
    Clear_Strings(name);
  for (int32_t i = 0; i < 4; ++i) {
    s.TBufScale[i] = 0;
    Clear_Strings(s.TBufEquation[i]);
    s.TBufFactor[i] = 1.0;
    s.TBufOffset[i] = 0.0;
  }
  s.CRC = 0;
}

// The windows closed in amplifier-only mode.
void CloseNonAmplifierWindows()
{
  // InitWindowsPos_SetupProcs calls this after its layout, and LoadSetupFile after every read, so
  // that a loaded file cannot reopen these windows in amplifier-only mode.
  ConfigurationRecord& s = Settings_Setup;
  s.TreeShow = false;
  s.Graph1Show = false;
  s.Graph2Show = false;
  s.CtrlShow = false;
  s.ProtShow = false;
  s.OnlineShow = false;
  s.ShowParamShow = false;
  s.IOParamShow = false;
  s.PhotoShow = false;
  s.ChirpShow = false;
  s.LockInShow = false;
}

// Window positions of one kind: left, top, width, height.
void Place(int16_t& left, int16_t& top, int16_t& width, int16_t& height, int32_t l, int32_t t, int32_t w,
           int32_t h)
{
  left = int16_t(l);
  top = int16_t(t);
  width = int16_t(w);
  height = int16_t(h);
}

}  // namespace

void DefaultInitAdcAndDac_SetupProcs() {
  // The amplifier module can replace this through Hook_InitAdcAndDac_Amplifier;
  // InitAdcAndDac_SetupProcs runs the hook before it resets the channel descriptions.
  ConfigurationRecord& s = Settings_Setup;
  s.HoldOut = -1;
  s.CurrentIn = -1;
  s.VoltageIn = -1;
  s.VCStimScale = 1.0;
  s.CCStimScale = 1.0;
  s.VmonInScale = 1.0;
  s.TestTrigChannel = 0;
  s.TestTrigBit = 0;
  s.TestTrigMode = 0;
}

// Until their modules install their own, these hooks set the default channel settings, do nothing,
// or give the top border of DefaultTopOrigin.
void (*Hook_InitAdcAndDac_Amplifier)() = DefaultInitAdcAndDac_SetupProcs;
void (*Hook_SetInitSettings_Amplifier)() = NoOperation;
void (*Hook_DefaultState_SerialDialog)() = NoOperation;
void (*Hook_HandleMultiChannels_OsciDialog)() = NoOperation;
int16_t (*Hook_TopOrigin_ModDialogTools)() = DefaultTopOrigin;

// With the default hook this is 44.
int16_t TopBorder_SetupProcs() { return Hook_TopOrigin_ModDialogTools(); }

void InitHeader_SetupProcs()
{
  ConfigurationRecord& s = Settings_Setup;
  // FileOS 2 differs from ColonPathsOS_SetupFile (1), the value whose files the header treats as
  // having ':' paths and shifted window tops.
  Assign_Strings(s.CONFIGURATION, ProgramName_StimBase);
  s.FileVersion = FileVersion_Setup;
  // The byte order is the one this build runs on, taken from std::endian.
  s.IsLittleEndian = std::endian::native == std::endian::little;
  s.NeverStored = true;
  s.FileOS = 2;
}

void InitFonts_SetupProcs()
{
  ConfigurationRecord& s = Settings_Setup;
  // Dialogs, protocol list and printer use one font family, the online analysis another and the
  // tree a third; LoadSettings_SetupProcs calls this again for a file never stored by a user.
  s.DialogFont = HelveticaFont_SetupProcs;
  s.DialogFontSize = 10;
  s.ProtListFont = HelveticaFont_SetupProcs;
  s.ProtListFontSize = 11;
  s.OnlineFont = CourierFont_SetupProcs;
  s.OnlineFontSize = 9;
  s.TreeFont = PaladinoFont_SetupProcs;
  s.TreeFontSize = 10;
  s.PrinterParams.font = HelveticaFont_SetupProcs;
  s.PrinterParams.fontSize = 10;
  s.NotebookWDescr.font = CourierFont_SetupProcs;
  s.NotebookWDescr.size = 10;
}

void InitNotebookWDescr_SetupProcs()
{
  ConfigurationRecord& s = Settings_Setup;
  WDescr& w = s.NotebookWDescr;
  // The notebook sits 23 pixels below the oscilloscope. With the general layout and a top border
  // of 44 that is top 374, left 213, right 638 and, at height 92, bottom 466.
  w.top = int16_t(s.OsciTop + s.OsciHeight + 23);
  // The chart recorder's notebook starts at the left edge, as wide as the oscilloscope and 123
  // high.
  if (ProgramKind_StimBase == KindChart_StimBase) {
    w.left = 0;
    w.right = s.OsciWidth;
    w.bottom = int16_t(w.top + 123);
    return;
  }
  w.left = s.OsciLeft;
  w.right = int16_t(w.left + s.OsciWidth);
  int32_t height = 92;
  if (ProgramKind_StimBase == KindAnalysis_StimBase)
    height = 158;
  else if (ProgramKind_StimBase == KindPotentiostat_StimBase)
    height = 151;
  w.bottom = int16_t(w.top + height);
}

void InitWindowsPos_SetupProcs()
{
  ConfigurationRecord& s = Settings_Setup;
  // The top border is read once and every top in the layout is counted from it.
  const int32_t tb = TopBorder_SetupProcs();
  const uint8_t kind = ProgramKind_StimBase;
  const bool amplOnly = AmplOnly_StimBase;

  // Every window starts at 0, 0 and closed; the layout below opens and places them.
  Place(s.OsciLeft, s.OsciTop, s.OsciWidth, s.OsciHeight, 0, 0, 0, 0);
  Place(s.CtrlLeft, s.CtrlTop, s.CtrlWidth, s.CtrlHeight, 0, 0, 0, 0);
  Place(s.ProtLeft, s.ProtTop, s.ProtWidth, s.ProtHeight, 0, 0, 0, 0);
  Place(s.Graph1Left, s.Graph1Top, s.Graph1Width, s.Graph1Height, 0, 0, 0, 0);
  Place(s.Graph2Left, s.Graph2Top, s.Graph2Width, s.Graph2Height, 0, 0, 0, 0);
  Place(s.IconLeft, s.IconTop, s.IconWidth, s.IconHeight, 0, 0, 0, 0);
  Place(s.TreeLeft, s.TreeTop, s.TreeWidth, s.TreeHeight, 0, 0, 0, 0);
  Place(s.PhotoLeft, s.PhotoTop, s.PhotoWidth, s.PhotoHeight, 0, 0, 0, 0);
  Place(s.AmplLeft, s.AmplTop, s.AmplWidth, s.AmplHeight, 0, 0, 0, 0);
  s.CalculatorLeft = s.CalculatorTop = s.CalculatorWidth = 0;
  s.ParserLeft = s.ParserTop = s.ParserWidth = 0;
  s.OsciShow = s.CtrlShow = s.ProtShow = s.PgfShow = s.OnlineShow = false;
  s.Graph1Show = s.Graph2Show = s.IconShow = s.CalculatorShow = false;
  s.ShowParamShow = s.IOParamShow = s.TreeShow = s.LockInShow = s.ChirpShow = false;
  s.PhotoShow = s.AmplShow = false;

  // The general layout: amplifier, oscilloscope and tree side by side, the
  // first graph under the tree, the control window under the oscilloscope.
  Place(s.AmplLeft, s.AmplTop, s.AmplWidth, s.AmplHeight, 0, tb, 212, 0);
  s.AmplShow = true;
  s.AmplWindMode = 0;
  Place(s.OsciLeft, s.OsciTop, s.OsciWidth, s.OsciHeight, s.AmplLeft + s.AmplWidth + 1, tb, 425, 307);
  s.OsciShow = true;
  Place(s.TreeLeft, s.TreeTop, s.TreeWidth, s.TreeHeight, s.OsciLeft + s.OsciWidth + 1, tb, 204, 250);
  s.TreeShow = true;
  Place(s.Graph1Left, s.Graph1Top, s.Graph1Width, s.Graph1Height, s.TreeLeft, s.TreeTop + s.TreeHeight + 23,
        204, 249);
  s.Graph1Show = true;
  Place(s.Graph2Left, s.Graph2Top, s.Graph2Width, s.Graph2Height, 0, tb, 834, 232);
  s.Graph2Show = false;
  // The control window's top is 44 + 307 + 138 = 489 with the default border, computed from the
  // oscilloscope of the general layout.
  Place(s.CtrlLeft, s.CtrlTop, s.CtrlWidth, s.CtrlHeight, 0, s.OsciTop + s.OsciHeight + 138, 638, 0);
  s.CtrlShow = true;
  Place(s.ProtLeft, s.ProtTop, s.ProtWidth, s.ProtHeight, 15, tb + 62, 620, 416);
  s.ProtShow = false;
  s.OnlineLeft = 10;
  s.OnlineTop = int16_t(tb + 162);
  s.OnlineShow = false;
  s.PgfLeft = 15;
  s.PgfTop = int16_t(tb);
  s.PgfShow = false;
  s.PgfViewKind = 0;
  s.SetupLeft = 15;
  s.SetupTop = int16_t(tb);
  Place(s.IconLeft, s.IconTop, s.IconWidth, s.IconHeight, 0, tb, 180, 4);
  s.IconShow = false;
  s.ShowParamLeft = 4;
  s.ShowParamTop = int16_t(tb + 4);
  s.ShowParamShow = false;
  s.IOParamLeft = 20;
  s.IOParamTop = int16_t(tb + 20);
  s.IOParamShow = false;
  s.LockInLeft = 48;
  s.LockInTop = int16_t(tb + 32);
  s.LockInShow = false;
  s.ChirpLeft = 48;
  s.ChirpTop = int16_t(tb + 32);
  s.ChirpShow = false;
  s.PhotoLeft = 56;
  s.PhotoTop = int16_t(tb + 56);
  s.PhotoShow = false;
  s.SolLeft = 76;
  s.SolTop = int16_t(tb + 80);
  s.HideCtrlPGF = false;

  switch (kind) {
  case KindPotentiostat_StimBase:
    // The potentiostat: the wider amplifier window first, the tree beside it,
    // the oscilloscope beside the tree, the graph and control window below.
    s.AmplWidth = 234;
    s.AmplWindMode = amplOnly ? 2 : 1;
    Place(s.TreeLeft, s.TreeTop, s.TreeWidth, s.TreeHeight, s.AmplLeft + s.AmplWidth + 1, tb, 239, 161);
    if (amplOnly) {
      // Beside the wider amplifier window, closed.
      s.OsciLeft = int16_t(s.AmplLeft + s.AmplWidth + 1);
      s.OsciShow = false;
    } else {
      s.OsciLeft = int16_t(s.TreeLeft + s.TreeWidth + 1);
      s.OsciWidth = 393;
    }
    Place(s.Graph1Left, s.Graph1Top, s.Graph1Width, s.Graph1Height, 0, s.TreeTop + s.TreeHeight + 23, 474,
          279);
    s.CtrlLeft = int16_t(s.OsciLeft + s.OsciWidth - 638);
    s.CtrlTop = int16_t(s.Graph1Top + s.Graph1Height + 23);
    s.HideCtrlPGF = true;
    break;
  case KindChart_StimBase:
    // The chart recorder: no amplifier window; tree, oscilloscope and graph
    // in one row, the second graph and the I/O controls below.
    s.AmplShow = false;
    // With tb 44: tree 0, 44, 239 by 307; oscilloscope at 240; first graph at 608, 247 wide;
    // second graph at left 0 + 367 = 367, top 374, width 608 + 247 - 367 = 488; control window at
    // top 520; I/O controls at left 616.
    Place(s.TreeLeft, s.TreeTop, s.TreeWidth, s.TreeHeight, 0, tb, 239, 307);
    Place(s.OsciLeft, s.OsciTop, s.OsciWidth, s.OsciHeight, s.TreeLeft + s.TreeWidth + 1, s.TreeTop, 367, 307);
    Place(s.Graph1Left, s.Graph1Top, s.Graph1Width, s.Graph1Height, s.OsciLeft + s.OsciWidth + 1, s.OsciTop,
          247, s.OsciHeight);
    s.Graph2Left = int16_t(s.TreeLeft + s.OsciWidth);
    s.Graph2Top = int16_t(s.Graph1Top + s.Graph1Height + 23);
    s.Graph2Width = int16_t(s.Graph1Left + s.Graph1Width - s.Graph2Left);
    s.Graph2Height = 123;
    s.Graph2Show = true;
    s.CtrlTop = int16_t(s.OsciTop + s.OsciHeight + 138 + 31);
    s.ProtTop = int16_t(s.ProtTop - 11);
    s.IOParamLeft = int16_t(s.Graph1Left + s.Graph1Width - 239);
    s.IOParamTop = int16_t(s.Graph2Top + 5);
    s.IOParamShow = true;
    break;
  case KindAnalysis_StimBase:
    // The analysis program: no amplifier; the tree and graph on the left.
    s.AmplShow = false;
    // With tb 44 the tree is 0, 44, 212 by 232 and the graph 0, 299, 212 by 215; the control
    // window's top is 44 + 307 + 204 = 555, from the oscilloscope of the general layout.
    Place(s.TreeLeft, s.TreeTop, s.TreeWidth, s.TreeHeight, 0, tb, 212, 232);
    Place(s.Graph1Left, s.Graph1Top, s.Graph1Width, s.Graph1Height, 0, s.TreeTop + s.TreeHeight + 23, 212,
          215);
    s.CtrlTop = int16_t(s.OsciTop + s.OsciHeight + 138 + 66);
    s.HideCtrlPGF = true;
    s.ProtShow = false;
    break;
  default:
    break;
  }

  s.HideCtrlProt = false;
  s.ShowAmplState = false;
  s.ShowCapTrack = false;
  s.ShowCSlow2 = false;
  // Leak items of the pulse generator are shown except in the potentiostat and chart programs.
  s.ShowPgfLeaks = !IsPotOrChart();
  s.OnlineControl = 1;
  s.CompressVectors = true;
  s.WindowScaling = 0.0;

  if (amplOnly)
    CloseNonAmplifierWindows();

  // The notebook is placed last because its position is derived from the oscilloscope's final
  // place.
  InitWindowsPos_Curvane();
  s.FrameWDescr = WDescr{0, 0, 0, 0, 0, 0};
  InitNotebookWDescr_SetupProcs();
}

void InitPathAndNames_SetupProcs()
{
  ConfigurationRecord& s = Settings_Setup;
  // These paths are emptied so that VerifyPaths_SetupProcs fills the pools with their defaults;
  // only the data file gets a name here, "NoName.dat" in the data folder.
  Clear_Strings(s.CommonPath);
  Clear_Strings(s.PgfFile);
  Clear_Strings(s.OnlineFile);
  Clear_Strings(s.ProtocolFile);
  Clear_Strings(s.SolBaseFile);
  Clear_Strings(s.BatchCommPath);
  Clear_Strings(s.EquationsFile);
  char dataFolder[256];
  DataFolder_SetupProcs(dataFolder);
  JoinPath(s.DataFile, dataFolder, "NoName", ".dat");
}

void DefProtName_SetupProcs(StringRef name)
{
  // Besides giving the name, this sets ProtocolFile to the name in the common folder, for example
  // "DefProtPot.pro" for the potentiostat; the PGF and analysis procedures below do the same for
  // their fields.
  const char* n = KindName("DefProt", "DefProtFit", "DefProtPot", "DefProtChart");
  Assign_Strings(name, ConstStringRef(n, int32_t(std::strlen(n))));
  JoinPath(Settings_Setup.ProtocolFile, Settings_Setup.CommonPath, n, ".pro");
}

void DefPgfName_SetupProcs(StringRef name)
{
  const char* n = KindName("DefPgf", "DefPgfFit", "DefPgfPot", "DefPgfChart");
  Assign_Strings(name, ConstStringRef(n, int32_t(std::strlen(n))));
  JoinPath(Settings_Setup.PgfFile, Settings_Setup.CommonPath, n, ".pgf");
}

void DefAnalName_SetupProcs(StringRef name)
{
  const char* n = KindName("DefAnal", "DefAnalFit", "DefAnalPot", "DefAnalChart");
  Assign_Strings(name, ConstStringRef(n, int32_t(std::strlen(n))));
  JoinPath(Settings_Setup.OnlineFile, Settings_Setup.CommonPath, n, ".onl");
}

void KindPoolFile_SetupProcs(void (*defName)(StringRef), char (&field)[256], StringRef path)
{
  // The field is saved before defName runs and restored after, so path receives what the field
  // holds after defName (the default path when defName writes this field) while the field keeps
  // its configured value.
  char configured[256];
  Assign_Strings(configured, field);
  char name[64];
  defName(StringRef(name));
  Assign_Strings(path, field);
  Assign_Strings(field, configured);
}

void VerifyPaths_SetupProcs(bool report, bool clearCommon)
{
  ConfigurationRecord& s = Settings_Setup;
  // Clearing the common folder also silences the report, since the paths are then expected to
  // change.
  if (clearCommon) {
    Clear_Strings(s.CommonPath);
    report = false;
  }
  char dataFolder[256];
  DataFolder_SetupProcs(dataFolder);

  bool bad = false;
  // Whether or not the common folder could be entered, CommonPath then takes DefaultDir_IOBase,
  // and the data folder is made current for the data and pool paths below.
  if (Length_Strings(s.CommonPath) > 0 && SetDirectory_IOBase(s.CommonPath) != NoError_IOBase) {
    bad = true;
    NotFoundLine("## CommonPath", "", s.CommonPath);
  }
  Assign_Strings(s.CommonPath, DefaultDir_IOBase);
  SetDirectory_IOBase(dataFolder);

  // The data file is checked before the pools so that its fallback is the data folder.
  PathFound(s.DataFile, "## Data-Path", dataFolder, bad);

  // Only empty pools get defaults; the PGF and protocol pools only when data are acquired, the
  // analysis pool in every case.
  if (Length_Strings(s.PgfFile) == 0 && AcquiresData())
    DefaultPoolFile(s.PgfFile, DefPgfName_SetupProcs, "DefPgfPro", ".pgf");
  if (Length_Strings(s.OnlineFile) == 0)
    DefaultPoolFile(s.OnlineFile, DefAnalName_SetupProcs, "DefAnalPro", ".onl");
  if (Length_Strings(s.ProtocolFile) == 0 && AcquiresData())
    DefaultPoolFile(s.ProtocolFile, DefProtName_SetupProcs, "DefProtPro", ".pro");

  // In the patch-clamp and analysis programs the solution base is set to its default whether or
  // not it was configured: "DefSolutionBase.sol" in the common folder, or in the data folder when
  // outside GLP mode it is not found there.
  const bool patchOrFit = ProgramKind_StimBase == KindPatchClamp_StimBase ||
                          ProgramKind_StimBase == KindAnalysis_StimBase;
  if (patchOrFit && !AmplOnly_StimBase) {
    JoinPath(s.SolBaseFile, s.CommonPath, "DefSolutionBase", ".sol");
    int32_t length = 0;
    if (!State_StimBase.GLPMode && !Lookup_IOFiles(s.SolBaseFile, length))
      JoinPath(s.SolBaseFile, dataFolder, "DefSolutionBase", ".sol");
  }

  // Pools fall back to the data folder, the equations and solution base to the common folder; the
  // solution base is checked only in the patch-clamp program.
  PathFound(s.PgfFile, "## PGF-Path", dataFolder, bad);
  PathFound(s.OnlineFile, "## Analysis-Path", dataFolder, bad);
  PathFound(s.ProtocolFile, "## Protocol-Path", dataFolder, bad);
  PathFound(s.EquationsFile, "## Equations-Path", s.CommonPath, bad);
  if (ProgramKind_StimBase == KindPatchClamp_StimBase && !AmplOnly_StimBase)
    PathFound(s.SolBaseFile, "## Solution-Base-Path", s.CommonPath, bad);

  // The common folder is made current before the batch and dialog-file paths, whose fallback it
  // is.
  SetDirectory_IOBase(s.CommonPath);
  PathFound(s.BatchCommPath, "## Batch-Path", s.CommonPath, bad);
  PathFound(s.DiaFilesPath, "## \"*.dia\" Files Path", s.CommonPath, bad);

  // One alert covers every replaced path; the notebook lines from PathFound name each of them.
  if (bad && report) {
    Hook_Beep_Alert();
    Hook_Big_Alert(ConstStringRef("Some incorrect file paths have been found !"),
                   ConstStringRef("The incorrect file paths have been set to their default values."),
                   ConstStringRef("Now, you should check all file paths and names in the Configuration Dialog!"),
                   ConstStringRef("Then, SAVE the new Configuration file !"));
  }
  // The common folder is left as the current directory for whatever runs next.
  SetDirectory_IOBase(s.CommonPath);
}

void InitAdcTheo_SetupProcs(int32_t channel, bool clearTable)
{
  // A channel outside the table is ignored without a message.
  if (channel < 0 || channel >= AdcChannels_Setup)
    return;
  ConfigurationRecord& s = Settings_Setup;
  s.AdcInputRanges[channel] = 0;
  ParameterChannel& p = s.AdcTheo[channel];
  // An AD channel's stored value is its scale factor, 1.0 here; InitIORec_SetupProcs copies value
  // into the digitizer's factor.
  Numbered(p.name, "Adc-", channel);
  Assign_Strings(p.unit, "V");
  p.factor = 1.0;
  p.offset = 0.0;
  p.storedValue = 1.0;
  p.value = 1.0;
  p.shownValue = ShownNothing_Setup;
  p.show = false;
  p.source = SourceStored_Setup;
  if (clearTable)
    Clear_Strings(p.tableFile);
}

void InitDacTheo_SetupProcs(int32_t channel)
{
  if (channel < 0 || channel >= DacChannels_Setup)
    return;
  DacChannelSetting& d = Settings_Setup.DacTheo[channel];
  Numbered(d.name, "Dac-", channel);
  Assign_Strings(d.unit, "V");
  d.factor = 1.0;
  d.offset = 0.0;
  Clear_Strings(d.tableFile);
  d.tableInUse = 0;
}

void InitAdcAndDac_SetupProcs(bool clearTables)
{
  // The amplifier hook runs first, then the AD and DA descriptions, then the digitizer channel
  // table.
  Hook_InitAdcAndDac_Amplifier();
  for (int32_t i = 0; i < AdcChannels_Setup; ++i)
    InitAdcTheo_SetupProcs(i, clearTables);
  for (int32_t i = 0; i < DacChannels_Setup; ++i)
    InitDacTheo_SetupProcs(i);
  ResetChannelTable_SetupProcs();
}

void ResetChannelTable_SetupProcs()
{
  // Both directions are reset alike: values 0, nothing shown, default holding mode; the last
  // digital words are marked as none.
  auto reset = [](DigitizerChannel& c) {
    c.presentValue = 0.0;
    c.shownValue = ShownNothing_Setup;
    c.holdingValue = 0.0;
    c.holdingMode = DefaultHoldingMode_Digitizer;
  };
  for (DigitizerChannel& c : IO_Digitizer.daChannels)
    reset(c);
  for (DigitizerChannel& c : IO_Digitizer.adChannels)
    reset(c);
  IO_Digitizer.lastDigitalIn = NoDigitalWord_Digitizer;
  IO_Digitizer.lastDigitalOut = NoDigitalWord_Digitizer;
}

void InitParams_SetupProcs(bool keepGainAndBandwidth)
{
  ConfigurationRecord& s = Settings_Setup;
  const bool pot = IsPotentiostat();
  // With keepGainAndBandwidth the gain and bandwidth keep their values and their source, since the
  // amplifier in use sets them.
  if (!keepGainAndBandwidth) {
    const bool patchClamp = ProgramKind_StimBase == KindPatchClamp_StimBase ||
                            ProgramKind_StimBase == KindAnalysis_StimBase;
    // The current gain starts at 1e-9 A/V for the patch-clamp and analysis programs and at 1.0
    // otherwise.
    SetParam(s.IGain, "Current Gain", "A/V", patchClamp ? 1e-9 : 1.0, false);
    SetParam(s.Bandwidth, "Bandwidth", "Hz", 10000.0, false);
  }
  SetParam(s.Temperature, "Temperature", "C", 20.0, false);
  SetParam(s.UserParam1, "User_1", "V", 0.0, false);
  SetParam(s.UserParam2, "User_2", "V", 0.0, false);
  SetParam(s.PipetteResistance, "PipetteResistance", OhmUnit, 0.0, true);
  SetParam(s.LockInExtPhase, "LockInExtPhase", DegreeUnit, 0.0, false);
  SetParam(s.PipettePressure, "PipettePressure", "cm", 0.0, false);
  SetParam(s.RMSNoise, "RMSNoise", "A", 0.0, false);
  // The potentiostat uses five of the patch-clamp parameters for other quantities; the electrode
  // area starts at 1 so that it can divide.
  if (pot) {
    SetParam(s.CSlow, "SECM_X-pos", "m", 0.0, false);
    SetParam(s.RSeries, "SECM_Y-pos", "m", 0.0, false);
    SetParam(s.RsValue, "SECM_Z-pos", "m", 0.0, false);
    SetParam(s.GLeak, "Spare", "", 0.0, false);
    SetParam(s.CellPotential, "OCP", "V", 0.0, true);
    SetParam(s.SealResistance, "ElectrodeArea", "cm2", 1.0, false);
  } else {
    // The seal resistance keeps the lookup table a user gave it.
    SetParam(s.SealResistance, "SealResistance", OhmUnit, 0.0, true, true);
    SetParam(s.CSlow, "CSlow", "F", 0.0, false);
    SetParam(s.RSeries, "RSeries", OhmUnit, 0.0, false);
    SetParam(s.RsValue, "RsValue", OhmUnit, 0.0, false);
    SetParam(s.GLeak, "GLeak", "S", 0.0, false);
    SetParam(s.CellPotential, "CellPotential", "V", 0.0, false);
  }

  // The parameters the amplifier in use supplies itself.
  const uint8_t ampl = s.ActiveAmpl;
  if (pot) {
    if ((ampl == 1 || (ampl >= 3 && ampl <= 6)) && !keepGainAndBandwidth) {
      s.IGain.source = SourceAmplifier_Setup;
      s.Bandwidth.source = SourceAmplifier_Setup;
    }
  } else if (ampl <= 6) {
    if (!keepGainAndBandwidth) {
      s.IGain.source = SourceAmplifier_Setup;
      s.Bandwidth.source = SourceAmplifier_Setup;
    }
    if (ampl >= 1) {
      s.CSlow.source = SourceAmplifier_Setup;
      s.RSeries.source = SourceAmplifier_Setup;
      s.GLeak.source = SourceAmplifier_Setup;
      s.RsValue.source = SourceAmplifier_Setup;
    }
  }
}

void InitIORec_SetupProcs()
{
  const ConfigurationRecord& s = Settings_Setup;
  // The digitizer's DA channels take name, unit, factor and offset from the DA descriptions, so
  // this must run after InitAdcAndDac_SetupProcs has filled them.
  for (int32_t i = 0; i < DacChannels_Setup; ++i) {
    DigitizerChannel& c = IO_Digitizer.daChannels[i];
    Assign_Strings(c.name, s.DacTheo[i].name);
    Assign_Strings(c.unit, s.DacTheo[i].unit);
    c.factor = s.DacTheo[i].factor;
    c.offset = s.DacTheo[i].offset;
  }
  for (int32_t i = 0; i < AdcChannels_Setup; ++i) {
    DigitizerChannel& c = IO_Digitizer.adChannels[i];
    Assign_Strings(c.name, s.AdcTheo[i].name);
    Assign_Strings(c.unit, s.AdcTheo[i].unit);
    // An AD description keeps its scale factor as its value.
    c.factor = s.AdcTheo[i].value;
    c.offset = s.AdcTheo[i].offset;
  }
  // Unlike ResetChannelTable_SetupProcs this leaves each channel's shown value as it is.
  auto clear = [](DigitizerChannel& c) {
    c.presentValue = 0.0;
    c.holdingValue = 0.0;
    c.holdingMode = DefaultHoldingMode_Digitizer;
  };
  for (DigitizerChannel& c : IO_Digitizer.daChannels)
    clear(c);
  for (DigitizerChannel& c : IO_Digitizer.adChannels)
    clear(c);
}

void InitSettings_SetupProcs(bool keepHardware)
{
  ConfigurationRecord& s = Settings_Setup;
  if (!keepHardware) {
    // The whole record is value-initialised, then the hardware fields get their starting values;
    // with keepHardware the board and amplifier fields stay as they were.
    s = ConfigurationRecord{};
    s.ADBoard = 0;
    s.ADBoardNo = 0;
    s.ActiveAmpl = NoAmplifier_Setup;
    s.OldAmpl = NoAmplifier_Setup;
    s.AmplVersion = 0;
    s.AmplBoards = 1;
    s.AmplBoard2 = 0;
    s.OldBoards = 0;
    s.OldBoards2 = 0;
    s.Kova6Zededi = false;
    s.LastK5 = 0;
    s.WasKova5N = false;
  }

  // The order matters: scalars before the kind overrides below, windows after fonts, channel
  // descriptions before parameters and before InitIORec_SetupProcs, paths before the hooks.
  InitHeader_SetupProcs();
  InitScalars();
  InitColors();
  InitFonts_SetupProcs();
  InitWindowsPos_SetupProcs();

  InitAdcAndDac_SetupProcs(false);
  // keepHardware also keeps gain and bandwidth, and the amplifier kept in ActiveAmpl decides which
  // parameters it supplies.
  InitParams_SetupProcs(keepHardware);

  // The potentiostat and chart programs change these defaults after InitScalars has set them.
  if (IsPotOrChart()) {
    s.HideCompItems = true;
    s.Elec3Mode = true;
    s.BreakStore = true;
    s.TestVScale = 1.0;
    s.TestPulseMode = 0;
    s.OldTestPulseMode = 0;
    s.FreezeZeroLine = false;
    s.ShowLeak = false;
    s.SubtractLeak = false;
    s.SubtractZero = false;
  }
  // Amplifier-only mode closes the other windows again and turns off background work and the
  // lock-in; the potentiostat also hides the notebook.
  if (AmplOnly_StimBase) {
    s.CtrlShow = false;
    s.ProtShow = false;
    s.TreeShow = false;
    s.OnlineShow = false;
    s.Graph1Show = false;
    s.Graph2Show = false;
    s.AmplShow = true;
    s.BackgroundEnabled = false;
    s.LockInOn = false;
    if (IsPotentiostat())
      s.TermWasVisible = false;
  } else if (IsPotentiostat()) {
    s.AutoFilter = true;
    s.Pot_StimRange = true;
  }

  // Paths are checked without an alert, since the defaults are being set.
  InitPathAndNames_SetupProcs();
  VerifyPaths_SetupProcs(false, false);

  InitIORec_SetupProcs();
  Hook_DefaultState_SerialDialog();
  Hook_SetInitSettings_Amplifier();
  SetInitSettings_SECMProcs();
  Hook_HandleMultiChannels_OsciDialog();

  // Every lookup table starts unloaded with factor 1 and no last range (-1).
  for (LookupTable& t : IO_Digitizer.adTables)
    t = LookupTable{1.0, {}, -1, false};
  for (LookupTable& t : IO_Digitizer.daTables)
    t = LookupTable{1.0, {}, -1, false};
  IO_Digitizer.gainTable.lastRange = -1;
  IO_Digitizer.gainTable.loaded = false;
}

void CheckMaxStimAndSampePoints_SetupProcs(bool report)
{
  // Only the last violated rule's message is shown. For example 5000 sample points become 16382,
  // and stimulus points of 10000 then become 16382 as well, the message naming that last rule.
  constexpr int32_t MaxSample = 104857600;
  constexpr int32_t MinSample = 16382;
  constexpr int32_t MaxStim = 419430400;
  ConfigurationRecord& s = Settings_Setup;
  char message[80];
  Clear_Strings(message);
  // A trace count outside 2 to 9 becomes 9 whichever side it left, so 1 also becomes 9.
  if (s.MaxStimTraces < 2 || s.MaxStimTraces > 9) {
    s.MaxStimTraces = 9;
    Assign_Strings(message, "Max. Stim. Traces must be >= 2 and <= ");
    Concat_Strings(message, "9");
  }
  if (s.NextMaxSamplePoints > MaxSample) {
    s.NextMaxSamplePoints = MaxSample;
    Assign_Strings(message, "Max. Sample Points must be <= ");
    Integer_Decode(MaxSample, message, 0);
  }
  if (s.NextMaxStimPoints > MaxStim) {
    s.NextMaxStimPoints = MaxStim;
    Assign_Strings(message, "Max. Stim. Points must be <= ");
    Integer_Decode(MaxStim, message, 0);
  }
  if (s.NextMaxSamplePoints < MinSample) {
    s.NextMaxSamplePoints = MinSample;
    Assign_Strings(message, "Max. Sample Points must be >= ");
    Integer_Decode(MinSample, message, 0);
  }
  // This runs after the sample limits so that the stimulus count is raised to the final sample
  // count.
  if (s.NextMaxStimPoints < s.NextMaxSamplePoints) {
    s.NextMaxStimPoints = s.NextMaxSamplePoints;
    Assign_Strings(message, "Max. Stim. Points must be >= Max. Sample Points");
  }
  if (report && Length_Strings(message) > 0)
    Hook_OK_Alert(ConstStringRef(message));
}

void CheckDisplaySlots_SetupProcs()
{
  ConfigurationRecord& s = Settings_Setup;
  // A record where every slot has kind 0 and enumerator 0, as after value-initialisation, gets
  // enumerators 0 to 31 in slots 1 to 32.
  bool anyTrace = false;
  for (int32_t slot = 0; slot < DisplaySlots_Setup; ++slot)
    if (s.TcKind[slot] != 0 || s.TcEnumerator[slot] != 0)
      anyTrace = true;
  if (!anyTrace)
    for (int32_t slot = 1; slot <= 32; ++slot) {
      s.TcKind[slot] = 0;
      s.TcEnumerator[slot] = int16_t(slot - 1);
    }

  bool anyDrawn = false;
  for (int32_t slot = 1; slot < DisplaySlots_Setup; ++slot)
    if (s.DrawKind[slot] != 0)
      anyDrawn = true;
  // When no slot from 1 on draws anything, slots up to 32 get mask 5 and the others mask 4.
  if (!anyDrawn)
    for (int32_t slot = 0; slot < DisplaySlots_Setup; ++slot)
      s.DrawKind[slot] = slot <= 32 ? uint16_t(Element(0) | Element(2)) : Element(2);

  // Slot 1 gets Element(10) back when no slot from 1 on carries it.
  bool anyTen = false;
  for (int32_t slot = 1; slot < DisplaySlots_Setup; ++slot)
    if ((s.DrawKind[slot] & Element(10)) != 0)
      anyTen = true;
  if (!anyTen)
    s.DrawKind[1] |= Element(10);
}

void RepairSettings_SetupProcs()
{
  ConfigurationRecord& s = Settings_Setup;
  // The order carries one implication into the next: OverlayAll turns on OverlaySweeps, which then
  // turns on OverlayTraces.
  if (s.OverlayAll)
    s.OverlaySweeps = true;
  if (s.OverlaySweeps)
    s.OverlayTraces = true;
  // The !(x > 0) form also replaces a NaN read from the file.
  if (!(s.MinWaitTime > 0.0))
    s.MinWaitTime = 0.1;
  // A solutions window at or left of the screen edge, or above the top, goes to left 80 and 80
  // below the top border.
  if (s.SolLeft <= 0 || s.SolTop < 1) {
    s.SolLeft = 80;
    s.SolTop = int16_t(TopBorder_SetupProcs() + 80);
  }
  if (s.ShowLevel == 0)
    s.ShowLevel = 4;
  if (!(s.ScrollRate > 0.0))
    s.ScrollRate = 0.1;
  if (s.OnlineMaxSwp < 1)
    s.OnlineMaxSwp = 100;

  // A zero monitor scale takes the voltage-clamp stimulus scale.
  if (s.VmonInScale == 0.0)
    s.VmonInScale = s.VCStimScale;
  // Counts outside their ranges return to the defaults of InitScalars; ShownValues may be 0, the
  // others must be at least 1.
  if (s.ShownTraces < 1 || s.ShownTraces > 32)
    s.ShownTraces = 16;
  if (s.ShownValues < 0 || s.ShownValues > 32)
    s.ShownValues = 4;
  if (s.ShownListValues < 1 || s.ShownListValues > 32)
    s.ShownListValues = 16;

  CheckDisplaySlots_SetupProcs();

  // An IgorOS of 2 becomes 0.
  if (s.IgorOS == 2)
    s.IgorOS = 0;
}

// ===========================================================================
// Loading, activation, storing, window positions, equations, scratch memory
// ===========================================================================

namespace {

// A record whose ActiveAmpl is this is taken as never stored by a user in LoadSettings_SetupProcs,
// and UpdateSettings_SetupProcs writes it when storing defaults.
constexpr uint8_t UnknownAmplifier = NoAmplifier_Setup;

ConstStringRef Text(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// The same prefixes as StartsRelative: "./" or ".\".
bool IsRelativePath(ConstStringRef path)
{
  return Length_Strings(path) >= 2 && path.Chars[0] == '.' &&
         (path.Chars[1] == '/' || path.Chars[1] == '\\');
}

// A file that was there at start-up but refused: it is the user's, perhaps
// with a single damaged line, and storing the defaults over it would lose it
// for good. Its full path; empty when nothing was refused.
char RefusedSettingsFile[256];

// The settings file as this program last had it, from its load or its own
// last save. Two programs on one user's folder each store their whole
// configuration at their quit: the one that quits later must not replace,
// unasked, what the other stored after it loaded the file. A save replaces
// the file whole, so whatever another program stored shows in its length
// and its bytes' hash; the same bytes stored again lose nothing.
struct SeenSettingsFile {
  bool known = false;    // this program has loaded or saved the file
  char path[256] = "";   // its full path
  bool present = false;  // there and readable
  int64_t length = 0;
  uint64_t hash = 0;
};
SeenSettingsFile Seen;

// The length and FNV-1a hash of an open file's bytes from its start. The
// reads leave Result_IOBase as it was: they answer no caller's question.
bool Fingerprint(ByteFile& file, int64_t& length, uint64_t& hash)
{
  // The IO result is saved here and restored at the end, whatever the reads set.
  const int16_t result = Result_IOBase;
  length = 0;
  hash = 14695981039346656037ull;
  // When the position cannot be set, nothing is read, length stays 0 and the answer is FALSE.
  bool whole = SetPosition_IOBytes(file, 0, 0);
  while (whole) {
    uint8_t chunk[4096];
    int32_t count = int32_t(sizeof chunk);
    const bool read = Read_IOBytes(file, count, chunk);
    // count holds the bytes actually read, so the last partial chunk is hashed and counted as
    // well.
    for (int32_t i = 0; i < count; ++i) {
      hash ^= chunk[i];
      hash *= 1099511628211ull;
    }
    length += count;
    // Only a stop at end of file counts as reading the whole file; any other error makes the
    // answer FALSE, which callers store as not present.
    if (!read) {
      whole = Result_IOBase == EndOfFile_IOBase;
      break;
    }
  }
  Result_IOBase = result;
  return whole;
}

// The settings file as it is on disk now, under its full path.
SeenSettingsFile SettingsFileNow()
{
  SeenSettingsFile now;
  now.known = true;
  // The IO result is kept as before; a path that cannot be made full or a file that cannot be
  // opened leaves present FALSE with length and hash 0.
  const int16_t result = Result_IOBase;
  if (!FullPath_IOBase(SettingsFile_StimBase, now.path))
    now.path[0] = 0;
  ByteFile file{};
  if (now.path[0] != 0 && Open_IOBytes(ConstStringRef(now.path), nullptr, ModeRead_IOBase, file)) {
    now.present = Fingerprint(file, now.length, now.hash);
    Close_IOBytes(file);
  }
  Result_IOBase = result;
  return now;
}

void Quietly() {}
void QuietlyFlag(bool) {}
void QuietlyText(ConstStringRef) {}
void QuietlyPath(ConstStringRef, bool) {}

void DefaultGetSettings()
{
  // Only the amplifiers with an electrode switch of their own (types 1, 3 and
  // 4) keep the setting; every other one works with three electrodes.
  ConfigurationRecord& s = Settings_Setup;
  if (s.ActiveAmpl != 1 && s.ActiveAmpl != 3 && s.ActiveAmpl != 4)
    s.Elec3Mode = true;
}

bool DefaultSelectFile(StringRef path, ConstStringRef prompt, ConstStringRef extension, int32_t,
                       int32_t)
{
  // The pattern is "*" followed by the extension, "*.set" for the configuration; the last two
  // arguments are ignored.
  char pattern[64];
  Assign_Strings(pattern, "*");
  Concat_Strings(pattern, extension);
  return Select_FileSelect(path, pattern, ModeOpen_FileSelect, prompt);
}

void DefaultSetupReadOnly()
{
  // The configuration counts as locked for a read-only login, or when the settings file cannot be
  // opened for writing.
  bool locked = IsReadOnly_Login();
  if (!locked) {
    ByteFile file{};
    if (Open_IOBytes(SettingsFile_StimBase, nullptr, uint16_t(ModeRead_IOBase | ModeWrite_IOBase), file))
      Close_IOBytes(file);
    else
      locked = true;
  }
  State_StimBase.ConfigLocked = locked;
}

int16_t ToInt16(double value)
{
  // Values beyond the int16_t range are clamped: -40000 gives -32768, 40000 gives 32767, and a NaN
  // fails the first test and gives -32768.
  const double rounded = std::round(value);  // halves away from zero
  if (!(rounded > -32768.0))
    return -32768;
  if (rounded > 32767.0)
    return 32767;
  return int16_t(rounded);
}

void DefaultScaleCoords(int16_t& top, int16_t& left, int16_t& bottom, int16_t& right, double factor)
{
  // Factors within 0.001 of 1 leave the rectangle as it is.
  if (factor >= 0.999 && factor <= 1.001)
    return;
  // Left and width scale from the screen's edge, the top from the top border. With factor 2,
  // border 44 and the rectangle top 100, left 10, bottom 200, right 110, the result is left 20,
  // right 220, top 156, bottom 356.
  const double origin = double(Hook_TopOrigin_ModDialogTools());
  const double width = double(right) - double(left);
  const double height = double(bottom) - double(top);
  const double newLeft = std::round(double(left) * factor);
  const double newTop = std::round((double(top) - origin) * factor);
  left = ToInt16(newLeft);
  right = ToInt16(newLeft + std::round(width * factor));
  top = ToInt16(newTop + origin);
  bottom = ToInt16(newTop + std::round(height * factor) + origin);
}

bool NoDialogRefuses(int32_t) { return false; }

void DefaultMemoryAlert(ConstStringRef text)
{
  Hook_Beep_Alert();
  Hook_OK_Alert(text);
}

// With this default OpenSound_SetupProcs leaves sound mode 2 without installing anything.
int32_t InterfaceClosed() { return 0; }
// Only kind 0 counts as available and installable by default, so the default sound mode ends with
// kind 0.
bool OnlySilence(int32_t kind) { return kind == 0; }

BufferDescriptor* NotebookBuffer() { return Lookup_Buffer("/Shell/List"); }

// With no notebook buffer named "/Shell/List" the length is not set.
void DefaultSetMaxLength(int32_t lines)
{
  BufferDescriptor* notebook = NotebookBuffer();
  if (notebook != nullptr)
    SetMaxRecords_BufferText(notebook, lines);
}

// A buffer that is missing or gives no positive limit is answered with the record's
// NotebookLength.
int32_t DefaultGetMaxLength()
{
  BufferDescriptor* notebook = NotebookBuffer();
  const int32_t lines = notebook != nullptr ? GetMaxRecords_BufferText(notebook) : 0;
  return lines > 0 ? lines : Settings_Setup.NotebookLength;
}

// These defaults read the record back, so CopyToSettings_SetupProcs leaves the values unchanged
// when no window module has installed its own.
bool RecordedClearing() { return Settings_Setup.TermIOClear; }
bool RecordedVisibility() { return Settings_Setup.TermWasVisible; }
int16_t RecordedMethodIndex() { return Settings_Setup.ActiveMethodIndex; }
int16_t RecordedScrollOffset() { return Settings_Setup.MethodScrollOffset; }
// Answering FALSE keeps the record's notebook rectangle in ScaleAllDialogPos.
bool NoNotebookWindow(WDescr&) { return false; }
void WholePath(ConstStringRef path) { WriteString_TermIO(path); }
// TRUE answers that the default pool loaded, since there is nothing to load.
bool NoPoolToLoad(bool) { return true; }
void NoDialogPosition(DialogRecord*, int16_t&, int16_t&, int16_t&, int16_t&) {}
void NoDialogFlags(DialogRecord*, bool& open, bool& shown)
{
  open = false;
  shown = false;
}

// quit asks the caller to end the program; changed comes from Read_SetupFile and is set back to
// FALSE after a successful read. The answer is Read_SetupFile's, and FALSE when no file was
// opened.
bool LoadSetupFile(bool ask, bool& quit, bool& changed)
{
  ConfigurationRecord& s = Settings_Setup;
  quit = false;
  changed = false;
  ByteFile file{};
  // Each failed open asks again; after "Find File" the chosen name becomes the settings file and
  // the loop retries it.
  while (!Open_IOBytes(SettingsFile_StimBase, nullptr, ModeRead_IOBase, file)) {
    // Started without the file: a file there at the quit was stored by
    // another program, unless this one saved it.
    Seen = SettingsFileNow();
    // A read-only login cannot choose or create a file, so it is told and the program quits.
    if (IsReadOnly_Login()) {
      Hook_OK_Alert(Text("User CONFIGURATION File not found!"));
      quit = true;
      return false;
    }
    // The question names the file it looked for, so that a user knows what
    // "Find File" is to replace and where "Set Defaults" will store.
    char question[400];
    Assign_Strings(question, "Default CONFIGURATION File not found:\r");
    char full[256];
    ExtendFileName_IOBase(SettingsFile_StimBase, full);
    Concat_Strings(question, Length_Strings(full) > 0 ? Text(full) : Text(SettingsFile_StimBase));
    // The buttons are 1 "Quit" (blank when ask is FALSE), 2 "Find File" and 3 "Set Defaults", with
    // 3 as the default answer.
    const int32_t answer = Hook_Choice_Alert(Text(question),
                                             ask ? Text("Quit") : Text(""), Text("Find File"),
                                             Text("Set Defaults"), 3);
    if (answer == 1 && ask) {
      quit = true;
      return false;
    }
    // "Set Defaults" and any answer other than 2 return FALSE with quit FALSE, leaving the record
    // as the caller had it.
    if (answer != 2)
      return false;
    char chosen[256];
    Assign_Strings(chosen, SettingsFile_StimBase);
    // A cancelled selection returns FALSE; the chosen file is only opened on the next turn of the
    // loop.
    if (!Hook_SelectFile_FileIO(StringRef(chosen), Text("Configuration file"), Text(".set"), 1, 0))
      return false;
    Assign_Strings(SettingsFile_StimBase, chosen);
  }

  SettingsValid_SetupProcs = Read_SetupFile(SettingsFile_StimBase, file, changed);
  // Taken from the handle that was read, so that a store by another program
  // right after this read is not mistaken for what this program loaded.
  SeenSettingsFile loaded;
  loaded.known = true;
  // The hash is taken after Read_SetupFile and before the close; Fingerprint rewinds the file
  // itself.
  loaded.present = Fingerprint(file, loaded.length, loaded.hash);
  // A failure to close is reported but does not change the result of the read.
  if (!Close_IOBytes(file))
    Hook_IOError_Alert(Text("Error closing Configuration file"));

  if (SettingsValid_SetupProcs) {
    Clear_Strings(RefusedSettingsFile);
    char folder[256];
    // A settings name without a folder is replaced by its full path, so that the folder below is
    // not empty.
    if (ExtractPath_IOBase(SettingsFile_StimBase, folder) == 0) {
      char full[256];
      ExtendFileName_IOBase(SettingsFile_StimBase, full);
      if (Length_Strings(full) > 0)
        Assign_Strings(SettingsFile_StimBase, full);
      ExtractPath_IOBase(SettingsFile_StimBase, folder);
    }
    // A relative common folder is taken from the settings file's folder: "./Common/" next to
    // "/home/u/" becomes "/home/u/Common/".
    if (IsRelativePath(s.CommonPath)) {
      char common[512];
      Assign_Strings(common, folder);
      Concat_Strings(common, ConstStringRef(s.CommonPath + 2, int32_t(sizeof s.CommonPath) - 3));
      // A common folder that does not fit is left for the path verification
      // to repair, rather than cut to a path naming another folder.
      if (Length_Strings(common) < int32_t(sizeof s.CommonPath))
        Assign_Strings(s.CommonPath, common);
    }
    if (Length_Strings(s.CommonPath) > 0)
      SetDirectory_IOBase(s.CommonPath);
    changed = false;
    // A notebook rectangle with no width gets the default rectangle.
    if (s.NotebookWDescr.left >= s.NotebookWDescr.right)
      InitNotebookWDescr_SetupProcs();
    Hook_SetupReadOnly_FileIO();
  } else {
    // A file that failed to read is remembered by its full path, so that MayReplaceSettingsFile
    // asks before storing over it.
    char full[256];
    if (FullPath_IOBase(SettingsFile_StimBase, full))
      Assign_Strings(RefusedSettingsFile, full);
  }

  // Seen gets the fingerprint of what was read under the settings file's final name, for
  // StoredElsewhere_SetupProcs.
  if (!FullPath_IOBase(SettingsFile_StimBase, loaded.path))
    loaded.path[0] = 0;
  Seen = loaded;

  if (AmplOnly_StimBase)
    CloseNonAmplifierWindows();
  return SettingsValid_SetupProcs;
}

// The record's positions of the windows the program has, between their
// dialogs and the record; a window the program does not have keeps its place.
void ScaleAllDialogPos(bool fromDialogs)
{
  ConfigurationRecord& s = Settings_Setup;
  // The notebook rectangle is taken from its window and divided by the screen factor, so the
  // record holds unscaled positions.
  WDescr notebook = s.NotebookWDescr;
  if (Hook_GetWindowParameters_TermWindow(notebook)) {
    if (ScreenFactor_SetupProcs > 0.0)
      Hook_ScaleCoords_ModDialogTools(notebook.top, notebook.left, notebook.bottom, notebook.right,
                                      1.0 / ScreenFactor_SetupProcs);
    s.NotebookWDescr.top = notebook.top;
    s.NotebookWDescr.left = notebook.left;
    s.NotebookWDescr.bottom = notebook.bottom;
    s.NotebookWDescr.right = notebook.right;
  }

  // Windows whose record has no width, height or show field share these scratch values, set back
  // to 0 before such calls so that one dialog's size does not pass into the next call.
  int16_t width = 0;
  int16_t height = 0;
  bool show = false;
  auto place = [fromDialogs](SetupWindow window, int16_t& l, int16_t& t, int16_t& w, int16_t& h,
                             bool& shown) {
    // A window whose dialog has not entered itself keeps its record position.
    DialogRecord* dialog = WindowDialogs_SetupProcs[int32_t(window)];
    if (dialog != nullptr)
      ScaleDialogPos_SetupProcs(dialog, fromDialogs, l, t, w, h, shown);
  };
  place(SetupWindow::amplifier, s.AmplLeft, s.AmplTop, s.AmplWidth, s.AmplHeight, s.AmplShow);
  place(SetupWindow::photometry, s.PhotoLeft, s.PhotoTop, s.PhotoWidth, s.PhotoHeight, s.PhotoShow);
  place(SetupWindow::solutions, s.SolLeft, s.SolTop, width, height, show);
  place(SetupWindow::oscilloscope, s.OsciLeft, s.OsciTop, s.OsciWidth, s.OsciHeight, s.OsciShow);
  place(SetupWindow::control, s.CtrlLeft, s.CtrlTop, s.CtrlWidth, s.CtrlHeight, s.CtrlShow);
  place(SetupWindow::protocolEditor, s.ProtLeft, s.ProtTop, s.ProtWidth, s.ProtHeight, s.ProtShow);
  place(SetupWindow::graph1, s.Graph1Left, s.Graph1Top, s.Graph1Width, s.Graph1Height, s.Graph1Show);
  place(SetupWindow::graph2, s.Graph2Left, s.Graph2Top, s.Graph2Width, s.Graph2Height, s.Graph2Show);
  width = height = 0;
  place(SetupWindow::configuration, s.SetupLeft, s.SetupTop, width, height, show);
  width = height = 0;
  place(SetupWindow::pulseGenerator, s.PgfLeft, s.PgfTop, width, height, s.PgfShow);
  width = height = 0;
  place(SetupWindow::analysis, s.OnlineLeft, s.OnlineTop, width, height, s.OnlineShow);
  width = height = 0;
  place(SetupWindow::ioControls, s.IOParamLeft, s.IOParamTop, width, height, s.IOParamShow);
  width = height = 0;
  place(SetupWindow::parameters, s.ShowParamLeft, s.ShowParamTop, width, height, s.ShowParamShow);
  width = height = 0;
  place(SetupWindow::lockIn, s.LockInLeft, s.LockInTop, width, height, s.LockInShow);
  width = height = 0;
  place(SetupWindow::chirp, s.ChirpLeft, s.ChirpTop, width, height, s.ChirpShow);
  width = height = 0;
  place(SetupWindow::marker, s.MarkerLeft, s.MarkerTop, width, height, s.MarkerShow);
  place(SetupWindow::icon, s.IconLeft, s.IconTop, s.IconWidth, s.IconHeight, s.IconShow);
  height = 0;
  place(SetupWindow::calculator, s.CalculatorLeft, s.CalculatorTop, s.CalculatorWidth, height,
        s.CalculatorShow);
  height = 0;
  place(SetupWindow::equations, s.ParserLeft, s.ParserTop, s.ParserWidth, height, show);
  width = height = 0;
  place(SetupWindow::solutionChanger, s.SolChangerLeft, s.SolChangerTop, width, height,
        s.SolChangerShow);

  // The tree, the curve windows and the SECM windows are handled by their own modules in the same
  // direction.
  Hook_ScaleDialogPos_TreeProcs(fromDialogs);
  ScaleAllDialogPos_Curvane(fromDialogs);
  ScaleAllDialogPos_SECMProcs(fromDialogs);
}

// The user's consent before a file that was refused at start-up is replaced.
bool MayReplaceSettingsFile()
{
  // Without a refused file, or when the settings file now names another path or no longer exists,
  // no question is asked.
  if (Length_Strings(RefusedSettingsFile) == 0)
    return true;
  char target[256];
  int32_t length = 0;
  if (!FullPath_IOBase(SettingsFile_StimBase, target) || !Equal_Strings(target, RefusedSettingsFile) ||
      !Lookup_IOFiles(target, length))
    return true;
  char message[400];
  Assign_Strings(message, "The Configuration file \"");
  Concat_Strings(message, SettingsFile_StimBase);
  Concat_Strings(message, "\" could not be loaded at start-up.");
  Concat_Strings(message, LF_Alert);
  Concat_Strings(message, "Replace it with the present settings?");
  // Only "Replace", answer 2, lets the save go ahead; after it the refused name is cleared so that
  // later saves do not ask.
  if (Hook_Choice_Alert(ConstStringRef(message), Text("Cancel"), Text("Replace"), Text(""), 1) != 2)
    return false;
  Clear_Strings(RefusedSettingsFile);
  return true;
}

// "## <message>: "<path>". ## " for an equations file that could not be read or written.
void EquationsErrorLine(int32_t code)
{
  // The line reads, for example, ## <message>: "/home/u/Eq.txt". ## with the message
  // Message_IOFiles gives for the code.
  char reason[80];
  Message_IOFiles(code, reason);
  char line[400];
  Assign_Strings(line, "## ");
  Concat_Strings(line, reason);
  Concat_Strings(line, ": \"");
  Concat_Strings(line, Settings_Setup.EquationsFile);
  Concat_Strings(line, "\". ## ");
  WriteAlertLine_TermIO(line);
}

}  // namespace

bool ConfigLoaded_SetupProcs = false;
bool RelativePaths_SetupProcs = false;
bool SettingsValid_SetupProcs = false;

// Made when it is missing, so that a fresh user finds the folders the
// configuration names.
void DataFolder_SetupProcs(StringRef folder)
{
  // The user's folder plus "Data/"; when the user folder cannot be found the default directory is
  // used and no folder is made.
  char user[256];
  if (UserFolder_SysFiles(user, int32_t(sizeof user) - 1) == NoErr_SysFiles) {
    Assign_Strings(folder, user);
    Concat_Strings(folder, "Data/");
    CreateFolder_SysFiles(folder.Chars);  // an existing folder is fine
    return;
  }
  Assign_Strings(folder, DefaultDir_IOBase);
  Concat_Strings(folder, "Data/");
}

// The screen factor scales window positions; the font factor is the screen factor divided by the
// Windows-to-Mac scaling, set when the file gives a window scaling.
double ScreenFactor_SetupProcs = 1.0;
double FontFactor_SetupProcs = 1.0;
double WinToMacScaling_SetupProcs = 1.0;
char DiaFilesPath_SetupProcs[256] = "";
bool WriteAllDialogs_SetupProcs = false;
bool WriteToTermIO_SetupProcs = true;

// Indexed by SetupWindow; an entry left nullptr makes ScaleAllDialogPos skip that window.
DialogRecord* WindowDialogs_SetupProcs[SetupWindowCount_SetupProcs] = {};

// Defaults until the owning modules install their own: most do nothing, the notebook ones read
// back the record, and the file and read-only ones do their work here.
void (*Hook_ActiveAmplToAmplKind_Amplifier)() = Quietly;
void (*Hook_SetSettings_Amplifier)() = Quietly;
void (*Hook_GetSettings_Amplifier)() = DefaultGetSettings;
void (*Hook_CheckDeviceName_SerialDialog)() = Quietly;
bool (*Hook_SelectFile_FileIO)(StringRef, ConstStringRef, ConstStringRef, int32_t, int32_t) =
    DefaultSelectFile;
void (*Hook_SetupReadOnly_FileIO)() = DefaultSetupReadOnly;
void (*Hook_ShowLogo_MacEnv)(ConstStringRef) = QuietlyText;
void (*Hook_UpdateLogo_MacEnv)() = Quietly;
void (*Hook_ScaleCoords_ModDialogTools)(int16_t&, int16_t&, int16_t&, int16_t&, double) =
    DefaultScaleCoords;
bool (*Hook_DoBroadcast_ModDialog)(int32_t) = NoDialogRefuses;
void (*Hook_CheckAtStart_MemoryUsage)() = Quietly;
void (*Hook_ErrorAlert_MemoryUsage)(ConstStringRef) = DefaultMemoryAlert;
int32_t (*Hook_Status_Brio)() = InterfaceClosed;
bool (*Hook_Available_SoundDevices)(int32_t) = OnlySilence;
bool (*Hook_Install_SoundDevices)(int32_t) = OnlySilence;
void (*Hook_SetClearEnable_TermWindow)(bool) = QuietlyFlag;
bool (*Hook_ClearingEnabled_TermWindow)() = RecordedClearing;
bool (*Hook_Visible_TermWindow)() = RecordedVisibility;
void (*Hook_SetMaxLength_TermWindow)(int32_t) = DefaultSetMaxLength;
int32_t (*Hook_GetMaxLength_TermWindow)() = DefaultGetMaxLength;
void (*Hook_UpdateMenu_TermWindow)() = Quietly;
bool (*Hook_GetWindowParameters_TermWindow)(WDescr&) = NoNotebookWindow;
void (*Hook_WriteFileName_FileIO)(ConstStringRef) = WholePath;
void (*Hook_UpdateK5Lists_SetupDialog)(bool) = QuietlyFlag;
void (*Hook_UpdateK5Lists_PgfFill)(bool) = QuietlyFlag;
int16_t (*Hook_ActiveMethodIndex_OnlineBase)() = RecordedMethodIndex;
int16_t (*Hook_MethodScrollOffset_OnlineBase)() = RecordedScrollOffset;
bool (*Hook_LoadDefPool_PgfPool)(bool) = NoPoolToLoad;
void (*Hook_GetDialogPosition_ModDialogUt)(DialogRecord*, int16_t&, int16_t&, int16_t&, int16_t&) =
    NoDialogPosition;
void (*Hook_GetDialogFlags_ModDialog)(DialogRecord*, bool&, bool&) = NoDialogFlags;
void (*Hook_ScaleDialogPos_TreeProcs)(bool) = QuietlyFlag;
void (*Hook_FileOpened_StelCommIO)(ConstStringRef, bool) = QuietlyPath;
void (*Hook_Update_Calculator)() = Quietly;

void InitModule_SetupProcs()
{
  // Module state is reset before the defaults are set, so a load later in this process starts
  // without a refused file or a known fingerprint.
  ConfigLoaded_SetupProcs = false;
  RelativePaths_SetupProcs = false;
  SettingsValid_SetupProcs = false;
  Clear_Strings(RefusedSettingsFile);
  Seen = SeenSettingsFile{};
  // The windows enter themselves again as they are made: one of an earlier
  // run in this process is closed, and would be stored as closed.
  for (DialogRecord*& dialog : WindowDialogs_SetupProcs) dialog = nullptr;
  InitSettings_SetupProcs(false);
}

bool LoadSettings_SetupProcs(bool& firstTime)
{
  ConfigurationRecord& s = Settings_Setup;
  ProgramState& state = State_StimBase;
  // Before a load firstTime means no configuration has been loaded in this process; a read file
  // replaces it with its NeverStored flag.
  firstTime = !ConfigLoaded_SetupProcs;
  bool quit = false;
  bool changed = false;
  if (LoadSetupFile(true, quit, changed)) {
    // For program kinds up to the potentiostat, a file without a known amplifier is treated as
    // never stored.
    if (ProgramKind_StimBase <= KindPotentiostat_StimBase && s.ActiveAmpl == UnknownAmplifier)
      s.NeverStored = true;
    firstTime = s.NeverStored;
    Hook_ActiveAmplToAmplKind_Amplifier();
    if (firstTime)
      InitFonts_SetupProcs();
    LineEndMode_IOBase = s.LineEndMode;
    // Paths of a never-stored file, or of one with a negative FileVersion, count as relative; then
    // no alert reports replaced paths, and a first-time file also has its common folder cleared.
    RelativePaths_SetupProcs = s.NeverStored || s.FileVersion < 0;
    VerifyPaths_SetupProcs(!RelativePaths_SetupProcs, firstTime);
  } else {
    // With a read-only login a failed load ends the start.
    if (IsReadOnly_Login()) {
      Hook_OK_Alert(Text("Loading User CONFIGURATION File failed!"));
      return false;
    }
    if (quit)
      return false;
    // A file that was read in part is discarded wholesale by setting every default again; when
    // nothing was read the defaults of InitModule_SetupProcs remain.
    if (changed) {
      // The refused file was read in part: none of it is kept.
      firstTime = true;
      InitSettings_SetupProcs(false);
    }
  }

  // The repairs run whether the file was read or the defaults were kept.
  RepairSettings_SetupProcs();
  // Only a real magnification scales the windows: a negative or non-finite
  // factor from the file would throw every window off the screen.
  if (s.WindowScaling != 0.0 && std::isfinite(s.WindowScaling) && s.WindowScaling > 0.0) {
    ScreenFactor_SetupProcs = s.WindowScaling;
    FontFactor_SetupProcs = ScreenFactor_SetupProcs / WinToMacScaling_SetupProcs;
    Hook_ShowLogo_MacEnv(Text("Activating Configuration ..."));
  }
  if (state.NoHardware)
    state.HardwareOff = true;
  state.StartTime = s.StartTime;
  state.EndTime = s.EndTime;
  state.GridCounter = 0;
  // GridCounter becomes the first slot from 1 whose drawing mask has bit 0, and stays 0 when none
  // has.
  for (int32_t slot = 1; slot < DisplaySlots_Setup; ++slot)
    if ((s.DrawKind[slot] & 1u) != 0) {
      state.GridCounter = slot;
      break;
    }
  return true;
}

bool Initialize_SetupProcs()
{
  ConfigurationRecord& s = Settings_Setup;
  ProgramState& state = State_StimBase;
  // Empty names of the first three protocols get "SETUP", "SEAL" and "WHOLE-CELL".
  static const char* const protocolNames[3] = {"SETUP", "SEAL", "WHOLE-CELL"};
  for (int32_t i = 0; i < 3; ++i)
    if (Length_Strings(s.ProtNames[i]) == 0)
      Assign_Strings(s.ProtNames[i], Text(protocolNames[i]));
  // The board code NoInterface_SetupFile (4) marks the program as having no interface.
  state.NoInterface = s.ADBoard == NoInterface_SetupFile;
  // An AD factor of 0 read from the file becomes 1, and each channel's value starts at its stored
  // factor.
  for (ParameterChannel& adc : s.AdcTheo) {
    if (adc.storedValue == 0.0)
      adc.storedValue = 1.0;
    adc.value = adc.storedValue;
  }

  Hook_SetSettings_Amplifier();
  Hook_CheckDeviceName_SerialDialog();
  Assign_Strings(DiaFilesPath_SetupProcs, s.DiaFilesPath);
  Hook_HandleMultiChannels_OsciDialog();

  WDescr& notebook = s.NotebookWDescr;
  // The notebook rectangle, kept unscaled in the record, is scaled to the screen factor once here.
  Hook_ScaleCoords_ModDialogTools(notebook.top, notebook.left, notebook.bottom, notebook.right,
                                  ScreenFactor_SetupProcs);

  // The configuration counts as loaded before the equations are read and the dialogs are told.
  ConfigLoaded_SetupProcs = true;
  LoadEquations_SetupProcs();
  Hook_DoBroadcast_ModDialog(7);

  // Every option that adds dialog items is turned on and the dialog files go to "Dia_Files/" in
  // the common folder.
  if (WriteAllDialogs_SetupProcs) {
    // Every option that adds dialog items on, so that every item gets into
    // the layout files.
    char folder[512];
    Assign_Strings(folder, s.CommonPath);
    Concat_Strings(folder, "Dia_Files/");
    Assign_Strings(DiaFilesPath_SetupProcs, folder);
    s.LockInOn = true;
    s.SpectroscopyOn = true;
    s.SolBaseOn = true;
    s.PhotoKind = 1;
    s.ImagingKind = 0;
    s.SerialOn = 1;
    s.BatchCommKind = 1;
    s.FixedProtocols = 39;
    s.ShownListValues = 32;
    s.Temperature.show = true;
    s.UserParam1.show = true;
    s.UserParam2.show = true;
    for (ParameterChannel& adc : s.AdcTheo)
      adc.show = true;
    if (ProgramKind_StimBase == KindPatchClamp_StimBase) {
      s.SECM = true;
      s.Elec3Mode = true;
      s.SoundMode = 2;
      s.Probes = 16;
      s.AmplProtocols = 24;
      for (ParameterChannel* p : {&s.IGain, &s.CSlow, &s.RSeries, &s.GLeak, &s.CellPotential,
                                  &s.Temperature, &s.RsValue, &s.PipettePressure, &s.RMSNoise,
                                  &s.PipetteResistance, &s.SealResistance, &s.Bandwidth,
                                  &s.LockInExtPhase, &s.UserParam1, &s.UserParam2})
        p->show = true;
      s.ShowSol = 2;
    } else if (ProgramKind_StimBase == KindPotentiostat_StimBase) {
      s.SECM = true;
      s.AmplProtocols = 24;
      s.IGain.show = true;
      s.Bandwidth.show = true;
      s.CellPotential.show = true;
      s.SealResistance.show = true;
      s.ShowSol = 1;
    } else if (ProgramKind_StimBase == KindChart_StimBase) {
      s.ShowSol = 1;
    }
  }

  Hook_UpdateLogo_MacEnv();
  // The limits are enforced silently before the scratch size is computed from them.
  CheckMaxStimAndSampePoints_SetupProcs(false);
  Hook_CheckAtStart_MemoryUsage();

  // The limits are checked above, so the product fits a signed 32-bit size.
  const int64_t sampleBytes = int64_t(s.NextMaxSamplePoints) * 16;
  const int64_t stimBytes = int64_t(s.NextMaxStimPoints) * 4 + 16;
  // With the defaults, 500000 samples need 8000000 bytes and 2000000 stimulus points 8000016, so
  // the size is 8000016; at the maximum limits both stay near 1677721616, below 2147483647.
  const int32_t size = int32_t(sampleBytes > stimBytes ? sampleBytes : stimBytes);
  // The heap is created first; when the vector cannot be allocated in it the heap is deleted and
  // the scratch state cleared, so no half-made scratch memory remains.
  BufferDescriptor* heap = Create_Buffer("ScratchHeap.VN", BufferOrganization::heap);
  if (heap == nullptr) {
    Hook_OK_Alert(Text("ScratchHeap could not be allocated."));
    return false;
  }
  void* vector = nullptr;
  Allocate_Buffer(heap, size, vector);
  if (vector == nullptr) {
    Delete_Buffer(heap);
    state.ScratchHeap = nullptr;
    state.ScratchVector = nullptr;
    state.ScratchSize = 0;
    Hook_ErrorAlert_MemoryUsage(Text("ScratchVector could not be allocated."));
    return false;
  }
  state.ScratchHeap = heap;
  state.ScratchVector = vector;
  state.ScratchSize = size;
  state.MaxSamplePoints = s.NextMaxSamplePoints;
  state.MaxStimPoints = s.NextMaxStimPoints;
  state.MaxStimTraces = s.MaxStimTraces;

  // An empty common folder becomes the default directory.
  if (Length_Strings(s.CommonPath) == 0)
    Assign_Strings(s.CommonPath, DefaultDir_IOBase);
  // For a never-stored file the sound mode is 2 with board code 3 and 0 otherwise.
  if (s.NeverStored)
    s.SoundMode = s.ADBoard == 3 ? 2 : 0;
  OpenSound_SetupProcs();
  return true;
}

void OpenSound_SetupProcs()
{
  ConfigurationRecord& s = Settings_Setup;
  bool installed = true;
  // Mode 1 installs kind 2; mode 2 waits until the interface reports an open status and installs
  // kind 3, or 0 without hardware; any other mode installs kind 1 when available, else 0, and
  // becomes 0.
  switch (s.SoundMode) {
  case 1:
    installed = Hook_Install_SoundDevices(2);
    break;
  case 2:
    if (Hook_Status_Brio() == 0)
      return;  // the interface is not open yet
    installed = Hook_Install_SoundDevices(State_StimBase.NoHardware ? 0 : 3);
    break;
  default:
    installed = Hook_Install_SoundDevices(Hook_Available_SoundDevices(1) ? 1 : 0);
    s.SoundMode = 0;
    break;
  }
  // A failed install falls back to mode 0.
  if (!installed)
    s.SoundMode = 0;
}

void ActivateSettings_SetupProcs()
{
  ConfigurationRecord& s = Settings_Setup;
  RelativePaths_SetupProcs = false;
  s.OldAmpl = s.ActiveAmpl;
  WriteToTermIO_SetupProcs = !s.BatchCommNoWrite;
  Hook_SetClearEnable_TermWindow(s.TermIOClear);
  // A positive notebook length is clamped to 1000 to 100000, for example 500 becomes 1000; 0 or a
  // negative length leaves the notebook's length as it is.
  if (s.NotebookLength > 0) {
    if (s.NotebookLength < 1000)
      s.NotebookLength = 1000;
    else if (s.NotebookLength > 100000)
      s.NotebookLength = 100000;
    Hook_SetMaxLength_TermWindow(s.NotebookLength);
  }
  Hook_UpdateK5Lists_SetupDialog(false);
  Hook_UpdateK5Lists_PgfFill(false);
  Hook_UpdateMenu_TermWindow();
}

// ActivateSettings_SetupProcs clears the relative-paths flag, so after it the pool is loaded as
// though the paths were not relative.
bool LoadDefPool_SetupProcs() { return Hook_LoadDefPool_PgfPool(RelativePaths_SetupProcs); }

void Welcome_SetupProcs()
{
  WriteLn_TermIO();
  WriteString_TermIO("Welcome to ");
  WriteString_TermIO(ProgramName_StimBase);
  WriteString_TermIO(" - ");
  WriteString_TermIO(TextVersion_StimBase);
  WriteLn_TermIO();
  // The startup file is named only when it was read without a fault.
  if (SettingsValid_SetupProcs) {
    WriteString_TermIO("Startup file: \"");
    Hook_WriteFileName_FileIO(ConstStringRef(SettingsFile_StimBase));
    WriteString_TermIO("\"");
    WriteLn_TermIO();
  }
  WriteLn_TermIO();
}

void CopyToSettings_SetupProcs()
{
  ConfigurationRecord& s = Settings_Setup;
  // The header is set anew so the stored file carries this program's name, version and byte order.
  InitHeader_SetupProcs();
  s.TermIOClear = Hook_ClearingEnabled_TermWindow();
  s.TermWasVisible = Hook_Visible_TermWindow();
  s.NotebookLength = Hook_GetMaxLength_TermWindow();
  s.ActiveMethodIndex = Hook_ActiveMethodIndex_OnlineBase();
  s.MethodScrollOffset = Hook_MethodScrollOffset_OnlineBase();
  Hook_GetSettings_Amplifier();
}

void UpdateSettings_SetupProcs(bool defaults)
{
  ConfigurationRecord& s = Settings_Setup;
  // The time range is taken from the program state before the record may be reset.
  s.StartTime = State_StimBase.StartTime;
  s.EndTime = State_StimBase.EndTime;
  if (defaults) {
    InitSettings_SetupProcs(true);
  } else {
    CopyToSettings_SetupProcs();
    s.OldAmpl = s.ActiveAmpl;
  }
  // Defaults are stored when asked, or when the tell-tale file "StoreDef.On" exists; such a record
  // is marked never stored and has no amplifier and no frame.
  const bool asDefault = defaults || Exists_TellTaleFile("StoreDef.On");
  if (asDefault) {
    s.NeverStored = true;
    s.ActiveAmpl = UnknownAmplifier;
    s.OldAmpl = UnknownAmplifier;
    s.FrameWDescr = WDescr{0, 0, 0, 0, 0, 0};
  } else {
    s.NeverStored = false;
  }
  if (!asDefault && Length_Strings(s.CommonPath) == 0)
    Assign_Strings(s.CommonPath, DefaultDir_IOBase);
  // Defaults are stored as the program's name plus ".set" in the common folder, when that name
  // fits the settings file name.
  if (asDefault) {
    char name[512];
    Assign_Strings(name, s.CommonPath);
    Concat_Strings(name, ProgramName_StimBase);
    Concat_Strings(name, ".set");
    if (Length_Strings(name) < int32_t(sizeof SettingsFile_StimBase))
      Assign_Strings(SettingsFile_StimBase, name);
  }
  // Paths are reset when defaults are stored, and outside GLP mode also when the tell-tale file
  // "RelPaths.On" exists.
  if (asDefault || (!State_StimBase.GLPMode && Exists_TellTaleFile("RelPaths.On")))
    InitPathAndNames_SetupProcs();
  s.FileOS = 2;
}

bool StoreSettings_SetupProcs(bool defaults, bool defaultWindows)
{
  // A locked configuration is not stored; the notebook line says why.
  if (State_StimBase.ConfigLocked) {
    WriteAlertLine_TermIO("Cannot save settings: Configuration is locked.");
    return false;
  }
  UpdateSettings_SetupProcs(defaults);
  // Window positions are read back from the dialogs only for a user configuration; defaultWindows
  // sets the default layout instead.
  const bool userConfiguration = !Settings_Setup.NeverStored;
  if (defaultWindows)
    InitWindowsPos_SetupProcs();
  else if (userConfiguration)
    ScaleAllDialogPos(true);
  // Without consent nothing is written, and the record's positions are scaled back to the screen
  // as after a save.
  if (!MayReplaceSettingsFile()) {
    ScaleAllDialogPos(false);
    return false;
  }
  // The lines go to a new file that replaces the old one only when complete.
  const bool saved = SaveFile_SetupFile(SettingsFile_StimBase);
  // After a save Seen holds the file as now on disk, so that StoredElsewhere_SetupProcs compares
  // against this save.
  if (saved)
    Seen = SettingsFileNow();
  // Positions of windows with dialogs are scaled by the screen factor again, whether or not the
  // save succeeded.
  ScaleAllDialogPos(false);
  return saved;
}

bool StoredElsewhere_SetupProcs()
{
  // Before a load or save nothing is known, so nothing counts as stored elsewhere.
  if (!Seen.known)
    return false;
  const SeenSettingsFile now = SettingsFileNow();
  if (!Equal_Strings(ConstStringRef(now.path), ConstStringRef(Seen.path)))
    return false;
  if (!now.present)
    return false;  // nothing there that a save would replace
  // A file that was absent when seen but is there now, or whose length or hash has changed, was
  // stored by another program; the same bytes stored again give FALSE.
  return !Seen.present || now.length != Seen.length || now.hash != Seen.hash;
}

void ScaleDialogPos_SetupProcs(DialogRecord* dialog, bool fromDialog, int16_t& left, int16_t& top,
                               int16_t& width, int16_t& height, bool& show)
{
  // From the dialog: a closed or absent dialog only clears show and keeps the position; an open
  // one gives its position and whether it is shown.
  if (fromDialog) {
    bool open = false;
    bool shown = false;
    if (dialog != nullptr)
      Hook_GetDialogFlags_ModDialog(dialog, open, shown);
    if (!open) {
      show = false;
      return;
    }
    Hook_GetDialogPosition_ModDialogUt(dialog, left, top, width, height);
    show = shown;
    return;
  }
  // To the dialog: the rectangle is built from position and size, scaled by the screen factor, and
  // turned back into position and size.
  int16_t rectTop = top;
  int16_t rectLeft = left;
  int16_t rectBottom = ToInt16(double(top) + double(height));
  int16_t rectRight = ToInt16(double(left) + double(width));
  Hook_ScaleCoords_ModDialogTools(rectTop, rectLeft, rectBottom, rectRight, ScreenFactor_SetupProcs);
  left = rectLeft;
  top = rectTop;
  width = int16_t(rectRight - rectLeft);
  height = int16_t(rectBottom - rectTop);
}

// Frame window positions are not kept here; the call does nothing.
void SetFrameWindowPos_SetupProcs(int16_t, int16_t, int16_t, int16_t) {}

bool LoadEquations_SetupProcs()
{
  ConfigurationRecord& s = Settings_Setup;
  // No equations file is not an error: there is nothing to load.
  if (Length_Strings(s.EquationsFile) == 0)
    return true;
  // A new text buffer is created on each call and receives the file's records.
  EquationsHandle_Parser = Create_Buffer("ParserEquations", BufferOrganization::text);
  if (EquationsHandle_Parser == nullptr) {
    Hook_OK_Alert(Text("Load Equations: buffer allocation error."));
    return false;
  }
  // Records of up to 1023 characters come back whole: the loader cuts lines
  // at one less than the width it is given.
  const int32_t result = Text_Load(s.EquationsFile, nullptr, EquationsHandle_Parser, 1024, false);
  // On a failed load the notebook line and the alert report the code, and the buffer is deleted.
  if (result != 0) {
    EquationsErrorLine(result);
    Result_IOBase = int16_t(result);
    Hook_IOError_Alert(Text("Loading Equations"));
    Delete_Buffer(EquationsHandle_Parser);
    return false;
  }
  // The open file is announced and the calculator updated only after a successful load.
  Hook_FileOpened_StelCommIO(ConstStringRef(s.EquationsFile), false);
  Hook_Update_Calculator();
  return true;
}

bool SaveEquations_SetupProcs()
{
  ConfigurationRecord& s = Settings_Setup;
  // Saving needs both a file name and the buffer of a load; either missing is reported and nothing
  // is written.
  if (Length_Strings(s.EquationsFile) == 0) {
    Hook_OK_Alert(Text("Save Equations: no name specified."));
    return false;
  }
  if (EquationsHandle_Parser == nullptr) {
    Hook_OK_Alert(Text("Save Equations: buffer handle = nil."));
    return false;
  }
  int32_t result = 0;
  if (RecordCount_BufferText(EquationsHandle_Parser) == 0) {
    // Every equation deleted: the file becomes empty, as the store is, rather
    // than keeping the equations the user removed.
    int32_t count = 0;
    if (!SaveFile_IOBytes(s.EquationsFile, nullptr, count, nullptr))
      result = Result_IOBase != 0 ? Result_IOBase : -1;
  } else {
    result = Text_Store(EquationsHandle_Parser, s.EquationsFile, nullptr);
  }
  if (result != 0) {
    EquationsErrorLine(result);
    Result_IOBase = int16_t(result);
    Hook_IOError_Alert(Text("Saving Equations"));
    return false;
  }
  return true;
}

void CloseEquations_SetupProcs()
{
  // The buffer is deleted when there is one; the calculator is updated in either case.
  if (EquationsHandle_Parser != nullptr)
    Delete_Buffer(EquationsHandle_Parser);
  Hook_Update_Calculator();
}

void Shutdown_SetupProcs()
{
  ProgramState& state = State_StimBase;
  // The scratch vector lives in the scratch heap, so deleting the heap releases both, and the
  // state is cleared so that Initialize_SetupProcs can allocate again.
  if (state.ScratchHeap != nullptr)
    Delete_Buffer(state.ScratchHeap);
  state.ScratchHeap = nullptr;
  state.ScratchVector = nullptr;
  state.ScratchSize = 0;
}
