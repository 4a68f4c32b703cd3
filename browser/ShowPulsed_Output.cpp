// The listings of the Parameters window: the write flags in the configuration
// file and their four groups, the records of each level written as columns,
// the walks over the target, the output commands and the info output of the
// replay.

#include <cstring>

#include "appenv/Mouse.h"
#include "browser/ShowPulsed.h"
#include "browser/ShowPulsedBase.h"
#include "browser/ShowPulsedFill.h"
#include "browser/ShowPulsedInternal.h"
#include "browser/ShowPulsedProcs.h"
#include "datafiles/FileIO.h"
#include "datafiles/ForAll.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/ModDialog.h"
#include "export/ExpBase.h"
#include "platform/sys/SysFiles.h"
#include "potpanels/ShowAmplifier.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/IOBytes.h"
#include "storage/SECMProcs.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/TextFile.h"
#include "storage/Tree.h"

namespace showpulsed {

namespace {

// Each of the four flag groups held this many bytes in files older than the current flag layout;
// ReadOldFlags reads them at this stride.
constexpr int32_t OldGroupBytes = 512;
// Bytes 0..20 of a group are window settings, so the parameter range starts here. Copy and clear
// act on 21..909, which is 909 - 21 + 1 = 889 bytes.
constexpr int32_t FirstParameter = 21;
constexpr int32_t LastParameter = 909;
// Flag byte that adds the amplifier-state listing after each listed series.
constexpr int32_t AmplLevel = 882;
// Flag byte that adds the amplifier-state listing after each listed trace (file and notebook
// only).
constexpr int32_t ListWithTraces = 879;
// Flag byte that adds the scan record after each listed series. It is also the last item of the
// scan title range 582..708.
constexpr int32_t ListWithSeries = 708;

// One run of flags that moved when the groups grew from 512 to 1024 bytes.
struct FlagRun {
  // Byte offset of the run inside an old 512-byte group.
  int32_t oldFirst;
  int32_t newFirst;
  int32_t count;
};

// The old runs follow one another without gaps from 0 to 404. For example, the series run moves
// old bytes 60..104 to new bytes 141..185. New bytes that no run reaches keep their values.
constexpr FlagRun Runs[] = {
    {0, 0, 21},       // window settings
    {21, 21, 15},     // root parameters
    {36, 63, 24},     // group parameters
    {60, 141, 45},    // series parameters
    {105, 252, 57},   // sweep parameters
    {162, 369, 111},  // trace parameters
    {273, 711, 105},  // amplifier-state parameters
    {378, 879, 27},   // "List with Traces" and the level rows
};
// Version 933 had further series parameters, from "Aux6" on.
constexpr FlagRun AuxRun = {406, 189, 30};
// Only files of exactly this version get the extra run. It moves old bytes 406..435 to new bytes
// 189..218.
constexpr int32_t AuxVersion = 933;

void CopyBlock(const uint8_t* oldGroup, uint8_t* newGroup, const FlagRun& run) {
  // No bounds check: every run must lie within 512 bytes of the old group and within the new
  // group's size.
  std::memcpy(newGroup + run.newFirst, oldGroup + run.oldFirst, std::size_t(run.count));
}

// One group of the older layout into its place in the new one; the bytes no
// run reaches keep their values.
void ReadOneGroup_v2x33(const uint8_t* oldGroup, uint8_t* newGroup, int32_t fileVersion) {
  // The fixed runs are applied first, then the extra run for that one version. The runs do not
  // overlap in the new layout, so the order does not change the result.
  for (const FlagRun& run : Runs) CopyBlock(oldGroup, newGroup, run);
  if (fileVersion == AuxVersion) CopyBlock(oldGroup, newGroup, AuxRun);
}

// The flags of a file before version 934: four groups of 512 bytes, regrouped
// into the new layout.
void ReadOldFlags(int32_t fileVersion) {
  // Zero-initialised, so any byte the reader does not fill is copied into the new layout as 0.
  uint8_t scratch[FlagGroups_ShowPulsedBase * OldGroupBytes] = {};
  ProcessByteArray_TextFile("WriteFlags", scratch, int32_t(sizeof scratch));
  // On a read error the current flags stay as they were. ProcessSettings_ShowPulsed reports the
  // error from the same ErrorNumber_TextFile.
  if (ErrorNumber_TextFile != 0) return;
  // Old group g starts at 512 * g in the scratch array; its new place starts at
  // FlagGroupBytes_ShowPulsedBase * g.
  for (int32_t g = 0; g < FlagGroups_ShowPulsedBase; ++g)
    ReadOneGroup_v2x33(scratch + OldGroupBytes * g, WriteFlags_ShowPulsedBase + FlagGroupBytes_ShowPulsedBase * g,
                       fileVersion);
}

DialogRecord* D() { return &Dialog_ShowPulsed; }
TreeHandle& H() { return State_StimBase.Trees; }
// Reads the active group through FlagsPtr_ShowPulsedBase, so the result follows whichever group
// AssignFlagPtr last selected.
bool Flagged(int32_t byte) { return FlagsPtr_ShowPulsedBase[byte] != 0; }
bool Clip() { return WriteToClip_ShowPulsedBase; }
bool Quote() { return QuoteString_ShowPulsedBase; }

// Start of group index (0..3) inside WriteFlags_ShowPulsedBase. Index 2, for example, lies two
// group sizes past the start.
uint8_t* Group(int32_t index) { return WriteFlags_ShowPulsedBase + FlagGroupBytes_ShowPulsedBase * index; }

// The active group's index 0..3 from the radio bytes 3..6 of group 1.
int32_t ActiveGroupIndex() {
  // Returns the first of the first three radio bytes that is set. When none is set, the result is
  // group 3, so the fourth radio byte is never read.
  for (int32_t g = 0; g < 3; ++g)
    if (WriteFlags_ShowPulsedBase[FirstGroupByte_ShowPulsedBase + g] != 0) return g;
  return 3;
}

void Bind(int32_t item, int32_t byte) {
  // Ties the dialog item to the flag byte only when the item is defined and exists. Otherwise the
  // byte keeps its value without a control.
  if (Defined_ShowPulsedFill(item) && Item(item) != nullptr)
    FillProcField_ModDialogUt(D(), item, &FlagsPtr_ShowPulsedBase[byte], NoProc_ModDialogUt, NoProc_ModDialogUt);
}

// ---- One record as columns ----

// A text field of a record, which may fill its array without a NUL.
struct FieldText {
  // Holds one field as a NUL-terminated copy, cut at the field's array size.
  char text[WorkLength_ExpBase];
  FieldText(const char* field, int32_t capacity) {
    // strnlen stops at the capacity, so a field that fills its whole array without a NUL still
    // yields its full text.
    const int32_t n = int32_t(strnlen(field, size_t(capacity)));
    std::memcpy(text, field, size_t(n));
    text[n] = '\0';
  }
};
// The temporary FieldText lives until the end of the full expression, so its text may only be
// passed straight into a call, as the Output functions do.
#define FIELD(f) FieldText(f, int32_t(sizeof(f))).text

void Text(int32_t item, ConstStringRef text) { FillupAndConcat_ShowPulsedProcs(item, text, false); }
void Quoted(int32_t item, ConstStringRef text) { FillupAndConcat_ShowPulsedProcs(item, text, Quote()); }

// Starts a record: the wait cursor advanced, the line cleared; FALSE when the
// level is not flagged.
bool Begin(int32_t levelItem) {
  // The output line is cleared even when the level is not flagged. The caller then skips the
  // record and returns true, because an unlisted level is not a failure.
  SpinMouse_ShowPulsed();
  Work_ExpBase[0] = '\0';
  return Flagged(levelItem);
}

bool End() {
  // The line is cleared after writing whatever the result, so a failed record leaves nothing
  // behind for the next one.
  const bool ok = WriteToOutput_ShowPulsedProcs();
  Work_ExpBase[0] = '\0';
  return ok;
}

// One buffer shared by every Decode call in this file. Each value is appended to the line before
// the next call reuses it.
char Scratch[WorkLength_ExpBase];

bool OutputRoot(void* record) {
  // The values are appended in the order of these calls, and that call order, not the item
  // numbers, is the column order on the line.
  if (!Begin(RootTitle_ShowPulsedFill)) return true;
  const auto* root = static_cast<const DataRootRecord*>(record);
  DecodeDate_ShowPulsedProcs(21, root->StartTime, Scratch);
  DecodeEntries_ShowPulsedProcs(24, record, Scratch);
  Quoted(27, FIELD(root->VersionName));
  Quoted(60, FIELD(root->RootText));
  return End();
}

bool OutputGroup(void* record) {
  if (!Begin(GroupTitle_ShowPulsedFill)) return true;
  const auto* group = static_cast<const GroupRecord*>(record);
  GroupHeader(record, Scratch);
  Text(63, Scratch);
  Quoted(66, FIELD(group->Label));
  DecodeInt_ShowPulsedProcs(69, group->GroupCount, Scratch);
  DecodeEntries_ShowPulsedProcs(72, record, Scratch);
  DecodeInt_ShowPulsedProcs(75, group->ExperimentNumber, Scratch);
  Quoted(138, FIELD(group->Text));
  // The scan matrix size is listed only when the setup has SECM enabled.
  if (Settings_Setup.SECM) {
    DecodeReal_ShowPulsedProcs(78, group->MatrixWidth, Scratch);
    DecodeReal_ShowPulsedProcs(81, group->MatrixHeight, Scratch);
  }
  return End();
}

bool OutputSeries(void* group, void* record) {
  if (!Begin(SeriesTitle_ShowPulsedFill)) return true;
  const auto* series = static_cast<const SeriesRecord*>(record);
  SeriesHeader(group, record, Scratch);
  Text(141, Scratch);
  Quoted(144, FIELD(series->Label));
  DecodeInt_ShowPulsedProcs(147, series->SeriesCount, Scratch);
  DecodeEntries_ShowPulsedProcs(150, record, Scratch);
  DecodeInt_ShowPulsedProcs(153, series->NumberSweeps, Scratch);
  Quoted(156, FIELD(series->UserName));
  DecodeDate_ShowPulsedProcs(159, series->Time, Scratch);
  DecodeTime_ShowPulsedProcs(162, series->Time, Scratch, true);
  DecodeTime_ShowPulsedProcs(165, SeriesTimer(series), Scratch, true);
  // The sixth aux value uses item 189, because 183 and 186 hold the comment and the method. This
  // matches where the old layout's extra run lands.
  constexpr int32_t aux[] = {168, 171, 174, 177, 180, 189};
  for (int32_t i = 0; i < 6; ++i) DecodeReal_ShowPulsedProcs(aux[i], series->AuxParams[i], Scratch);
  Quoted(186, FIELD(series->Method));
  Quoted(183, FIELD(series->Comment));
  return End();
}

bool OutputSweep(void* group, void* series, void* record) {
  if (!Begin(SweepTitle_ShowPulsedFill)) return true;
  const auto* sweep = static_cast<const SweepRecord*>(record);
  SweepHeader(group, series, record, Scratch);
  Text(252, Scratch);
  Quoted(255, FIELD(sweep->Label));
  DecodeInt_ShowPulsedProcs(258, sweep->SweepCount, Scratch);
  DecodeEntries_ShowPulsedProcs(261, record, Scratch);
  DecodeInt_ShowPulsedProcs(264, sweep->StimCount, Scratch);
  DecodeTime_ShowPulsedProcs(267, sweep->Time, Scratch, true);
  DecodeTime_ShowPulsedProcs(270, sweep->Timer, Scratch, true);
  DecodeReal_ShowPulsedProcs(273, sweep->Temperature, Scratch);
  DecodeReal_ShowPulsedProcs(282, sweep->User1, Scratch);
  DecodeReal_ShowPulsedProcs(285, sweep->User2, Scratch);
  DecodeReal_ShowPulsedProcs(279, sweep->RmsNoise, Scratch);
  DecodeReal_ShowPulsedProcs(276, sweep->PipettePressure, Scratch);
  // Each bit pattern is decoded into an emptied buffer and written as 16 characters.
  char bits[20] = "";
  Set16_Decode(sweep->DigitalIn, bits, 16, 16);
  Text(291, bits);
  // Emptied again so the second pattern starts from empty text, like the first.
  bits[0] = '\0';
  Set16_Decode(sweep->DigitalOut, bits, 16, 16);
  Text(288, bits);
  return End();
}

bool OutputTrace(void* group, void* series, void* sweep, void* record) {
  if (!Begin(TraceTitle_ShowPulsedFill)) return true;
  auto* trace = static_cast<TraceRecord*>(record);
  // Program kind 0 or 1 lists all the recording parameters below. The potentiostat kind lists only
  // the cell potential and seal resistance, and any other kind lists none of them.
  const uint8_t kind = ProgramKind_StimBase;
  TraceHeader(group, series, sweep, record, Scratch);
  Text(369, Scratch);
  Quoted(372, FIELD(trace->Label));
  DecodeInt_ShowPulsedProcs(375, trace->TraceCount, Scratch);
  DecodeInt_ShowPulsedProcs(378, trace->DataPoints, Scratch);
  // DecodeFileOffset_ShowPulsedProcs leaves the flag check to the caller, so it is checked here.
  if (Flagged(480)) DecodeFileOffset_ShowPulsedProcs(480, trace->FileOffset, trace->InTempFile, Scratch);
  DecodeInt_ShowPulsedProcs(381, trace->AverageCount, Scratch);
  DecodeInt_ShowPulsedProcs(384, trace->LeakCount, Scratch);
  DecodeInt_ShowPulsedProcs(387, trace->LeakTraces, Scratch);
  // Scratch still holds the last value written, so it is cleared before DecodeMode_ShowPulsed
  // fills it.
  Scratch[0] = '\0';
  DecodeMode_ShowPulsed(trace->RecordingMode, Scratch);
  Text(393, Scratch);
  DecodeAmplIndex_ShowAmplifier(series, trace, Scratch);
  Text(396, Scratch);
  DecodeDataKind_ShowPulsedProcs(trace, Scratch);
  Text(390, Scratch);
  DecodeDataFormat(trace->DataFormat, Scratch);
  Quoted(399, Scratch);
  DecodeReal_ShowPulsedProcs(402, trace->DataScaler, Scratch);
  DecodeReal_ShowPulsedProcs(405, trace->TimeOffset, Scratch);
  Quoted(411, FIELD(trace->YUnit));
  Quoted(414, FIELD(trace->XUnit));
  DecodeReal_ShowPulsedProcs(417, trace->XInterval, Scratch);
  DecodeReal_ShowPulsedProcs(420, trace->XStart, Scratch);
  DecodeReal_ShowPulsedProcs(426, trace->YOffset, Scratch);
  DecodeReal_ShowPulsedProcs(423, trace->YRange, Scratch);
  DecodeReal_ShowPulsedProcs(429, trace->YMin, Scratch);
  DecodeReal_ShowPulsedProcs(432, trace->YMax, Scratch);
  DecodeReal_ShowPulsedProcs(408, trace->ZeroOffset, Scratch);
  DecodeReal_ShowPulsedProcs(435, trace->Bandwidth, Scratch);
  DecodeInt_ShowPulsedProcs(477, trace->DAChannel, Scratch);
  DecodeInt_ShowPulsedProcs(462, trace->ADChannel, Scratch);
  DecodeReal_ShowPulsedProcs(483, trace->Holding, Scratch);
  if (kind <= 1) {
    DecodeReal_ShowPulsedProcs(438, trace->PipetteResistance, Scratch);
    DecodeReal_ShowPulsedProcs(441, trace->CellPotential, Scratch);
    DecodeReal_ShowPulsedProcs(444, trace->SealResistance, Scratch);
    DecodeReal_ShowPulsedProcs(447, trace->CSlow, Scratch);
    DecodeReal_ShowPulsedProcs(450, GSeriesToValue(trace), Scratch);
    DecodeReal_ShowPulsedProcs(453, trace->RsValue, Scratch);
    DecodeReal_ShowPulsedProcs(456, trace->GLeak, Scratch);
    DecodeReal_ShowPulsedProcs(459, trace->MConductance, Scratch);
  } else if (kind == KindPotentiostat_StimBase) {
    DecodeReal_ShowPulsedProcs(441, trace->CellPotential, Scratch);
    DecodeReal_ShowPulsedProcs(444, trace->SealResistance, Scratch);
  }
  // Each solution is listed twice, once with internal true and once with false, and each time as a
  // name column and a value column.
  DecodeSolution_ShowPulsedProcs(465, trace, true, Scratch);
  DecodeSolValue_ShowPulsedProcs(468, trace, true, Scratch);
  DecodeSolution_ShowPulsedProcs(471, trace, false, Scratch);
  DecodeSolValue_ShowPulsedProcs(474, trace, false, Scratch);
  if (Settings_Setup.SECM) {
    DecodeReal_ShowPulsedProcs(486, trace->XPosition, Scratch);
    DecodeReal_ShowPulsedProcs(489, trace->YPosition, Scratch);
    DecodeReal_ShowPulsedProcs(492, trace->ZPosition, Scratch);
  }
  return End();
}

bool OutputSecm(void* record, bool withTitles) {
  const auto* series = static_cast<const SeriesRecord*>(record);
  SecmScanRecord r{};
  // A series without a scan record lists nothing and counts as success.
  if (!ScanRecord(series, r)) return true;
  SpinMouse_ShowPulsed();
  // The title line is written first and is a line of its own. That is why the value line is
  // cleared only after it.
  if (withTitles && Flagged(SecmTitle_ShowPulsedFill + 1)) WriteTitles_ShowPulsedProcs(582, 708, true);
  Work_ExpBase[0] = '\0';
  DecodeScanMode(r.scanMode, Scratch);
  Text(582, Scratch);
  DecodeYesNo_ShowPulsedProcs(r.scanAlternate, Scratch);
  Text(585, Scratch);
  DecodeScanAxis(r.scanAxis, Scratch);
  Text(588, Scratch);
  const struct {
    int32_t item;
    double value;
  } reals[] = {{591, r.xOrigin},     {594, r.yOrigin},      {597, r.zOrigin},      {648, r.xStart},
               {651, r.yStart},      {654, r.zStart},       {600, r.xSlope},       {603, r.ySlope},
               {606, r.scanSpeed},   {609, r.stopLevel},    {612, r.scanInterval}};
  // The reals are listed in table order, so the three start values follow the origins although
  // their items come later.
  for (const auto& v : reals) DecodeReal_ShowPulsedProcs(v.item, v.value, Scratch);
  DecodeInt_ShowPulsedProcs(657, r.matrixXIndex, Scratch);
  DecodeInt_ShowPulsedProcs(660, r.matrixYIndex, Scratch);
  const struct {
    int32_t item;
    double value;
  } more[] = {{615, r.minIncrement},    {618, r.hpglScaling},       {621, r.amplitude},
              {624, r.frequency},       {627, r.breakAfterDelta},   {630, r.yIncrement3D},
              {633, r.pullUpDistance},  {636, r.piezoStepSize},     {639, r.measureInterval},
              {642, r.calibrationInterval}, {645, r.calibrationDistance}};
  for (const auto& v : more) DecodeReal_ShowPulsedProcs(v.item, v.value, Scratch);
  return End();
}

// ---- Walks over the target ----

bool Written(void* record) { return !State_StimBase.MarkedOnly || GetMark_Tree(record); }

bool Titles(int32_t levelItem) { return Flagged(levelItem) && Flagged(levelItem + 1); }

// With clipboard output one record and an empty record; no descent.
bool ClipEnd() {
  // In clipboard output each level writes one record followed by an empty line. Returning here
  // instead of walking the children stops the descent.
  WriteLn_ShowPulsedProcs();
  return true;
}

bool WriteTrace(void* group, void* series, void* sweep, void* trace) {
  if (!Written(trace)) return true;
  // Titles are written only before entry 1 of the sweep. If that trace is skipped as unmarked,
  // later marked traces get no title line.
  const bool first = GetEntry_Tree(trace) == 1;
  if (Titles(TraceTitle_ShowPulsedFill) && first) WriteTitles_ShowPulsedProcs(369, 579, true);
  if (!OutputTrace(group, series, sweep, trace)) return false;
  // The amplifier state is listed after the trace only when output is not going to the clipboard,
  // and it receives the same first-trace flag.
  if (!Clip() && Flagged(ListWithTraces) && !OutputAmplState_ShowAmplifier(series, trace, first)) return false;
  if (Clip()) return ClipEnd();
  return true;
}

bool WriteSweep(void* group, void* series, void* sweep, bool) {
  // An unwritten sweep still descends, so marked traces under an unmarked sweep are listed.
  if (Written(sweep)) {
    if (Titles(SweepTitle_ShowPulsedFill) && GetEntry_Tree(sweep) == 1) WriteTitles_ShowPulsedProcs(252, 366, true);
    if (!OutputSweep(group, series, sweep)) return false;
  }
  if (Clip()) return ClipEnd();
  return InSweep_ForAll(group, series, sweep, WriteTrace, false);
}

bool WriteSeries(void* group, void* series, bool) {
  if (Written(series)) {
    // Unlike the sweep and trace levels, the series title line is repeated before every written
    // series.
    if (Titles(SeriesTitle_ShowPulsedFill)) WriteTitles_ShowPulsedProcs(141, 249, true);
    if (!OutputSeries(group, series)) return false;
    if (!Clip()) {
      // With a null trace the amplifier state is taken at the series level.
      if (Flagged(AmplLevel) && !OutputAmplState_ShowAmplifier(series, nullptr, true)) return false;
      if (Flagged(ListWithSeries) && !OutputSecm(series, true)) return false;
    }
  }
  if (Clip()) return ClipEnd();
  return InSeries_ForAll(group, series, WriteSweep, false);
}

bool WriteGroup(void* group, bool) {
  if (Written(group)) {
    if (Titles(GroupTitle_ShowPulsedFill)) WriteTitles_ShowPulsedProcs(63, 138, true);
    if (!OutputGroup(group)) return false;
  }
  if (Clip()) return ClipEnd();
  return InGroup_ForAll(group, WriteSeries, false);
}

bool WriteRoot(void* root) {
  if (Written(root)) {
    if (Titles(RootTitle_ShowPulsedFill)) WriteTitles_ShowPulsedProcs(21, 60, true);
    if (!OutputRoot(root)) return false;
  }
  if (Clip()) return ClipEnd();
  return InRoot_ForAll(root, WriteGroup, false);
}

// A walk of one level with its flag set for the time of the call.
template <typename Walk> bool WithLevelFlag(int32_t levelItem, Walk walk) {
  // Forces the level's flag on for one walk and then restores the saved byte, so the level of the
  // active pane is copied even when the group has it switched off.
  const uint8_t saved = FlagsPtr_ShowPulsedBase[levelItem];
  FlagsPtr_ShowPulsedBase[levelItem] = 1;
  const bool ok = walk();
  FlagsPtr_ShowPulsedBase[levelItem] = saved;
  return ok;
}

bool WriteClipboard() {
  const TreeHandle& h = H();
  // Pane 0 copies every level of the selection in turn and stops at the first failure, because of
  // the && chain. Levels not flagged there are skipped, since no flag is forced. Panes 6 and 7
  // copy only the amplifier state and the scan record.
  switch (D()->activePane) {
    case 0:
      return WriteRoot(h.Root) && WriteGroup(h.Group, false) && WriteSeries(h.Group, h.Series, false) &&
             WriteSweep(h.Group, h.Series, h.Sweep, false) && WriteTrace(h.Group, h.Series, h.Sweep, h.Trace) &&
             OutputAmplState_ShowAmplifier(h.Series, h.Trace, true) && OutputSecm(h.Series, true);
    case 1: return WithLevelFlag(RootTitle_ShowPulsedFill, [&] { return WriteRoot(h.Root); });
    case 2: return WithLevelFlag(GroupTitle_ShowPulsedFill, [&] { return WriteGroup(h.Group, false); });
    case 3: return WithLevelFlag(SeriesTitle_ShowPulsedFill, [&] { return WriteSeries(h.Group, h.Series, false); });
    case 4:
      return WithLevelFlag(SweepTitle_ShowPulsedFill, [&] { return WriteSweep(h.Group, h.Series, h.Sweep, false); });
    case 5:
      return WithLevelFlag(TraceTitle_ShowPulsedFill,
                           [&] { return WriteTrace(h.Group, h.Series, h.Sweep, h.Trace); });
    case 6: return OutputAmplState_ShowAmplifier(h.Series, h.Trace, true);
    case 7: return OutputSecm(h.Series, true);
    default: return false;
  }
}

bool WriteLevel() {
  const TreeHandle& h = H();
  // Writing starts at the tree's current level (0 root .. 4 trace) and walks down through all
  // children. An unknown level counts as failure and leads to the alert in DoWrite.
  switch (h.Level) {
    case 0: return WriteRoot(h.Root);
    case 1: return WriteGroup(h.Group, false);
    case 2: return WriteSeries(h.Group, h.Series, false);
    case 3: return WriteSweep(h.Group, h.Series, h.Sweep, false);
    case 4: return WriteTrace(h.Group, h.Series, h.Sweep, h.Trace);
    default: return false;
  }
}

// The ".asc" listing is written whole into a temporary file beside it, which
// replaces the file only when every line was written.
char AscPath[256];
// The temporary file beside AscPath. All lines go there, and CloseListing moves it over AscPath.
char TemporaryPath[256];

// The suggested path starts as the data file's path. A cancelled selection returns FALSE without
// an alert, and DoWrite then stops silently.
bool OpenListing() {
  const TreeHandle& h = H();
  Assign_Strings(AscPath, h.FilePath);
  if (!Hook_SelectFile_ExpASCII(StringRef(AscPath), ConstStringRef("ASCII parameter file"), ConstStringRef(".asc"))) return false;
  int16_t reference = -1;
  if (CreateTemporary_SysFiles(AscPath, TemporaryPath, int32_t(sizeof TemporaryPath) - 1, reference) !=
      NoErr_SysFiles) {
    WriteAlertLine_TermIO("Problems opening ASCII file.");
    return false;
  }
  // From here on, the file output of the listing goes into the temporary file.
  IOHandle_ExpBase = ByteFile{reference, nullptr, ModeWrite_IOBase, true};
  return true;
}

void CloseListing() {
  // Success needs both all writes and the final flush to have worked. The file is closed in either
  // case.
  const bool ok = WritingOK_ExpBase && Flush_SysFiles(IOHandle_ExpBase.reference) == NoErr_SysFiles;
  Close_IOBytes(IOHandle_ExpBase);
  // On any failure the temporary file is deleted and the old listing stays. The alert is shown
  // here only when the replacement itself failed; failed writes were already reported by DoWrite.
  if (!ok || ReplaceFile_SysFiles(TemporaryPath, AscPath) != NoErr_SysFiles) {
    Delete_SysFiles(TemporaryPath);
    if (ok) WriteAlertLine_TermIO("Problems opening ASCII file.");
  }
}

void SetOutput(bool file, bool marked) {
  // Clipboard output is switched off, so every menu command writes either to the notebook or to a
  // file.
  WriteToFile_ShowPulsedBase = file;
  WriteToClip_ShowPulsedBase = false;
  State_StimBase.MarkedOnly = marked;
  // Both marked switches go on together. DoWrite switches them off again after every write.
  State_StimBase.SweepMarksIgnored = marked;
  DoWrite();
}

void DoCopyFlags(int32_t source) {
  // Acts only in selection mode 3.
  if (GetSelectionMode_ModDialog() != 3) return;
  const int32_t active = ActiveGroupIndex();
  // Copies parameter bytes 21..909 of the source group into the active group and leaves the window
  // settings alone. Copying a group onto itself is skipped.
  if (source != active)
    std::memcpy(Group(active) + FirstParameter, Group(source) + FirstParameter,
                std::size_t(LastParameter - FirstParameter + 1));
  UpdateValues_ModDialog(D());
}

void ClearParameters(uint8_t* group) { std::memset(group + FirstParameter, 0, std::size_t(LastParameter - FirstParameter + 1)); }

// Info output needs a trace as well as the level flag.
bool InfoLevelFlagged(int32_t levelItem, void* trace) { return trace != nullptr && Flagged(levelItem); }

// The info output of one record, with the info flag group to the notebook.
template <typename Output>
void Info(int32_t levelItem, void* last, void* record, void* root, void* group, void* series, void* sweep,
          void* trace, Output output) {
  if (!InfoLevelFlagged(levelItem, trace)) return;
  OutputState_ShowPulsedProcs saved{};
  PushState_ShowPulsedProcs(saved);
  // Before the record is listed, the target is updated when the record differs from the last one
  // shown.
  if (last != record) Target_ShowPulsed(root, group, series, sweep, trace, -1);
  // An empty line separates each info record from earlier notebook output.
  WriteLn_ShowPulsedProcs();
  output();
  // The saved state is restored after the output, so the caller's file, clipboard and group
  // settings come back.
  PopState_ShowPulsedProcs(saved);
}

}  // namespace

void AssignFlagPtr(int32_t item) {
  // Items 3..6 select groups 0..3; any other item selects group 0.
  const int32_t index = item >= 3 && item <= 6 ? item - 3 : 0;
  FlagsPtr_ShowPulsedBase = Group(index);
  // The pointer is changed even while the dialog is closed. Binding is done only while it is open.
  if (!D()->isOpen) return;
  // Each parameter takes three items. Item v+1 toggles byte v and item v+2 toggles byte v+1. For
  // example, items 370 and 371 toggle trace bytes 369 and 370, the level flag and the title flag
  // that Titles reads.
  for (int32_t v = 21; v <= 879; v += 3) {
    Bind(v + 1, v);
    Bind(v + 2, v + 1);
  }
  // From 882 to 900 each item toggles the byte of its own number; 882 is the amplifier-state
  // level.
  for (int32_t v = 882; v <= 900; v += 3) {
    Bind(v, v);
    Bind(v + 1, v + 1);
  }
}

void SetActiveBlock(int32_t item) {
  // Exactly one of the radio bytes 3..6 is set, namely the one matching the item. Any other item
  // clears all four.
  for (int32_t g = 3; g <= 6; ++g) WriteFlags_ShowPulsedBase[g] = g == item ? 1 : 0;
  AssignFlagPtr(item);
}

void SetDefaultFlags(uint8_t* group) {
  // The defaults-set byte lies in WriteFlags itself, whichever group receives the defaults.
  WriteFlags_ShowPulsedBase[DefaultsSet_ShowPulsedBase] = 1;
  constexpr int32_t defaults[] = {897, 63,  75,  894, 141, 144, 156, 159, 162,
                                  891, 252, 255, 267, 270, 888, 369, 372, 390};
  for (const int32_t byte : defaults) group[byte] = 1;
  // The amplifier page then adds its own default flags to the same group.
  SetDefaultFlags_ShowAmplifier(group);
}

void SetFlagBlock() {
  const int32_t item = GetActiveItem_ModDialog(D());
  // Only the four group radio items switch the group.
  if (item < 3 || item > 6) return;
  SetActiveBlock(item);
  // The other three radio items are redrawn, so they show as off.
  for (int32_t other = 3; other <= 6; ++other)
    if (other != item) Redraw(other);
  UpdateValues_ModDialog(D());
}

void DoClearAllFlags() {
  // Only the parameter bytes of the active group are cleared; the other groups and the window
  // settings stay.
  ClearParameters(FlagsPtr_ShowPulsedBase);
  UpdateValues_ModDialog(D());
}

void DoDefaultFlags() {
  // Cleared first, so that only the defaults remain set in 21..909.
  ClearParameters(FlagsPtr_ShowPulsedBase);
  SetDefaultFlags(FlagsPtr_ShowPulsedBase);
  UpdateValues_ModDialog(D());
}

// Each copy command copies its numbered group into the active group.
void DoCopyFlag0() { DoCopyFlags(0); }
void DoCopyFlag1() { DoCopyFlags(1); }
void DoCopyFlag2() { DoCopyFlags(2); }
void DoCopyFlag3() { DoCopyFlags(3); }

// These four commands differ only in file versus notebook and marked versus whole target.
void DoTargetToNotebook() { SetOutput(false, false); }
void DoMarkedToNotebook() { SetOutput(false, true); }
void DoTargetToFile() { SetOutput(true, false); }
void DoMarkedToFile() { SetOutput(true, true); }

void DoWrite() {
  const TreeHandle& h = H();
  // A selected trace is required even when a higher level is written.
  if (h.Trace == nullptr) {
    WriteAlertLine_TermIO("Cannot write: no valid selection in Tree!");
    return;
  }
  // The cursor shape is saved here and restored at the end, since the output spins it.
  const uint8_t cursor = GetCursorShape_Mouse();
  WritingOK_ExpBase = true;
  // Clipboard output wins over file output.
  const bool file = WriteToFile_ShowPulsedBase && !WriteToClip_ShowPulsedBase;
  // A failed or cancelled file selection returns before the run starts, so there is no run to stop
  // and no cursor to restore.
  if (file && !OpenListing()) return;
  Hook_StartRunning_ControlDialog(ConstStringRef("exporting"));
  Work_ExpBase[0] = '\0';
  const bool ok = WriteToClip_ShowPulsedBase ? WriteClipboard() : WriteLevel();
  // Reset on every path after writing, so marked-only output never carries over to the next
  // command.
  State_StimBase.MarkedOnly = false;
  State_StimBase.SweepMarksIgnored = false;
  if (!ok || (file && !WritingOK_ExpBase)) WriteAlertLine_TermIO("Problems generating Parameter Table.");
  if (file) CloseListing();
  Hook_StopRunning_ControlDialog();
  SetCursorShape_Mouse(cursor);
}

}  // namespace showpulsed

using namespace showpulsed;

namespace {

// Default file selection for the listing. Hook_SelectFile_ExpASCII can be set to another function.
bool SelectAscFile(StringRef path, ConstStringRef prompt, ConstStringRef extension) {
  return SelectFile_FileIO(path, prompt, extension, 0, 0);
}

}  // namespace

bool (*Hook_SelectFile_ExpASCII)(StringRef, ConstStringRef, ConstStringRef) = SelectAscFile;

bool ProcessSettings_ShowPulsed(bool toDisk) {
  // Older files are read in the old flag layout. Writing, and reading newer files, use the whole
  // current array.
  if (!toDisk && Settings_Setup.FileVersion < NewFlagsVersion_ShowPulsed)
    ReadOldFlags(Settings_Setup.FileVersion);
  else
    ProcessByteArray_TextFile("WriteFlags", WriteFlags_ShowPulsedBase, WriteFlagBytes_ShowPulsedBase);
  return ErrorNumber_TextFile == 0;
}

void SpinMouse_ShowPulsed() {
  const uint8_t shape = GetCursorShape_Mouse();
  // The cursor advances only when it is already a wait or watch cursor; any other shape is left
  // alone.
  if (shape == Wait_Mouse || shape == Watch_Mouse) SetWaitOrWatchCursor_Mouse();
}

void RootInfo_ShowPulsed(void* root, void* group, void* series, void* sweep, void* trace) {
  // Each info function lists one record of its level through Info, which checks the flags and
  // saves and restores the output state.
  Info(RootTitle_ShowPulsedFill, LastRootPtr, root, root, group, series, sweep, trace, [&] { OutputRoot(root); });
}

void GroupInfo_ShowPulsed(void* root, void* group, void* series, void* sweep, void* trace) {
  Info(GroupTitle_ShowPulsedFill, LastGroupPtr, group, root, group, series, sweep, trace,
       [&] { OutputGroup(group); });
}

void SeriesInfo_ShowPulsed(void* root, void* group, void* series, void* sweep, void* trace) {
  // The info output passes false where the walk passes true, both to the amplifier state and to
  // the scan record, so no scan title line is written.
  Info(SeriesTitle_ShowPulsedFill, LastSeriesPtr, series, root, group, series, sweep, trace, [&] {
    if (!OutputSeries(group, series)) return;
    if (Flagged(AmplLevel)) OutputAmplState_ShowAmplifier(series, nullptr, false);
    if (Flagged(ListWithSeries)) OutputSecm(series, false);
  });
}

void SweepInfo_ShowPulsed(void* root, void* group, void* series, void* sweep, void* trace) {
  Info(SweepTitle_ShowPulsedFill, LastSweepPtr, sweep, root, group, series, sweep, trace,
       [&] { OutputSweep(group, series, sweep); });
}

void TraceInfo_ShowPulsed(void* root, void* group, void* series, void* sweep, void* trace) {
  // The amplifier state follows only when the trace record was written successfully.
  Info(TraceTitle_ShowPulsedFill, LastTracePtr, trace, root, group, series, sweep, trace, [&] {
    if (OutputTrace(group, series, sweep, trace) && Flagged(ListWithTraces))
      OutputAmplState_ShowAmplifier(series, trace, true);
  });
}
