// The "Buffer" menu: selecting the target and the source, the operations on
// the Replay target and the marked tree, scaling, the equation, imports,
// exports and writing the target back over the Replay target trace.

#include <cstring>
#include <vector>

#include "acquisition/TraceBuffer.h"
#include "acquisition/TraceBufferInternal.h"
#include "appenv/Alert.h"
#include "appenv/InputDialog.h"
#include "appenv/ModMenus.h"
#include "datafiles/DataFile.h"
#include "datafiles/FileIO.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/DialogUt.h"
#include "runtime/Decode.h"
#include "runtime/Encode.h"
#include "runtime/TermIO.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"
#include "storage/IgorBinary.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

// A handle of 0 means that menu is not installed; InstallMenu_TraceBuffer uses this to run only
// once.
int16_t BufferMenu_TraceBuffer = 0;
int16_t ImportMenu_TraceBuffer = 0;
int16_t ExportMenu_TraceBuffer = 0;
int16_t SourceMenu_TraceBuffer = 0;

namespace {

// Items of the "Buffer" menu.
constexpr int16_t iFullTrace = 6;
// These numbers follow the order of the Add calls in InstallMenu_TraceBuffer with four buffer
// items first: 5 is a separator, 6 is Use Full Trace, 8 to 12 run from Clear All to Equation, 14
// and 15 are Import and Export, 17 to 20 are the trace operations, 23 is Use, 24 to 27 are the
// marked operations and 29 is Replace. Adding or moving an item shifts all of them.
constexpr int16_t iShow = 10;
constexpr int16_t iImport = 14;
constexpr int16_t iExport = 15;
constexpr int16_t iAddTrace = 17;
constexpr int16_t iAccumulate = 19;
constexpr int16_t iDeaccumulate = 20;
constexpr int16_t iUse = 23;
constexpr int16_t iMarkedAdd = 24;
constexpr int16_t iMarkedDeaccumulate = 27;
constexpr int16_t iReplace = 29;

// The stored 8-byte constant of current-monitor templates: 1.0E9 less three
// units in the last place.
constexpr double TemplateCurrentFactor = 999999999.9999996;

// The target is 0-based; any value outside 0 to Buffers_TraceBuffer-1 means no target.
int32_t Target() { return g_Target_TraceBuffer; }
bool HasTarget() { return Target() >= 0 && Target() < Buffers_TraceBuffer; }
TreeHandle& Trees() { return State_StimBase.Trees; }

// This appends n's decimal digits to text.
void AppendNumber(StringRef text, int32_t n) { Integer_Decode(n, text, 0); }
ConstStringRef Text(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }

// ---- Selection ----

void SelectBuffer(int32_t n, bool allocate) {
  // The check is read before every item is cleared. Only an item that was not checked before gets
  // its block and, if it is empty, its initialisation.
  const bool wasChecked = GetItemChecked_ModMenus(BufferMenu_TraceBuffer, int16_t(n));
  // The new target's item is checked afterwards by UpdateMenu_TraceBuffer.
  for (int16_t item = 1; item <= Buffers_TraceBuffer; ++item) CheckItem_ModMenus(BufferMenu_TraceBuffer, item, false);
  g_Target_TraceBuffer = n - 1;
  if (!wasChecked && allocate) {
    const int32_t t = n - 1;
    if (BufferInstance_TraceBuffer[t] == nullptr) Allocate_TraceBuffer(t);
    // naming is FALSE, so the record's source, name and import name are kept.
    if (Current_TraceBuffer[t].points == 0) InitBuffer_TraceBuffer(t, false);
  }
}

void BufferItem() {
  const int16_t item = SelectedItem_ModMenus;
  if (item < 1 || item > Buffers_TraceBuffer) return;
  SelectBuffer(item, true);
  UpdateMenu_TraceBuffer();
}

void FullTraceItem() {
  Settings_Setup.TBufFullTrace = !Settings_Setup.TBufFullTrace;
  UpdateMenu_TraceBuffer();
}

// The buffer's samples are cleared, and its display slot drops its trace and first point so the
// slot keeps nothing of the cleared buffer.
void ClearTarget() {
  if (!HasTarget()) return;
  const int32_t t = Target();
  Draw_TraceBuffer(true);
  gBlockDrawing_TraceBuffer = false;
  InitBuffer_TraceBuffer(t, false);
  DisplaySlot& slot = State_StimBase.Displays[Index_TraceBuffer(t)];
  slot.SlotTrace = nullptr;
  slot.SlotFirst = -1;
  slot.LabelsDrawn = false;
}

void ClearItem() {
  ClearTarget();
  UpdateMenu_TraceBuffer();
}

void ClearAllItem() {
  const int32_t previous = Target();
  // Each buffer is selected in turn, taking its block if it has none, and then cleared.
  for (int32_t t = 0; t < Buffers_TraceBuffer; ++t) {
    SelectBuffer(t + 1, true);
    ClearTarget();
  }
  for (int16_t item = 1; item <= Buffers_TraceBuffer; ++item) CheckItem_ModMenus(BufferMenu_TraceBuffer, item, false);
  // The previous target and its check mark come back afterwards.
  g_Target_TraceBuffer = previous;
  if (HasTarget()) CheckItem_ModMenus(BufferMenu_TraceBuffer, int16_t(previous + 1), true);
  UpdateMenu_TraceBuffer();
}

void ShowItem() {
  Draw_TraceBuffer(false);
  UpdateMenu_TraceBuffer();
}

void SourceItem() {
  // The source menu's item number becomes the record's source, and UpdateMenu_TraceBuffer marks
  // that item.
  if (HasTarget()) Current_TraceBuffer[Target()].source = SelectedItem_ModMenus;
  UpdateMenu_TraceBuffer();
}

void ScaleItem() {
  if (!HasTarget()) return;
  const int32_t t = Target();
  char title[80] = "Apply to Trace Buffer ";
  AppendNumber(title, t + 1);
  Concat_Strings(title, ":");
  double factor = Settings_Setup.TBufFactor[t];
  double offset = Settings_Setup.TBufOffset[t];
  if (!Two_InputDialog(title, "Scale Factor:", &factor, LongReal_InputDialog, "Offset:", &offset,
                       LongReal_InputDialog))
    return;
  // The values are kept per buffer even without a block, but they are applied only when a block
  // exists.
  Settings_Setup.TBufFactor[t] = factor;
  Settings_Setup.TBufOffset[t] = offset;
  if (BufferInstance_TraceBuffer[t] != nullptr) {
    Draw_TraceBuffer(true);
    Scale_TraceBuffer(factor, offset);
    Draw_TraceBuffer(false);
  }
  UpdateMenu_TraceBuffer();
}

void EquationItem() {
  if (!HasTarget()) return;
  const int32_t t = Target();
  char text[256] = "Apply Equation to Trace Buffer ";
  AppendNumber(text, t + 1);
  Concat_Strings(text, ":\n\n\t");
  const bool empty = Settings_Setup.TBufEquation[t][0] == '\0';
  if (empty) {
    Concat_Strings(text, "equation is empty");
  } else {
    Concat_Strings(text, "\"");
    Concat_Strings(text, Settings_Setup.TBufEquation[t]);
    Concat_Strings(text, "\"");
  }
  constexpr int32_t EditButton = 2;
  constexpr int32_t DoItButton = 3;
  // The default button is Edit when the equation is empty and Do It otherwise.
  const int32_t answer = Choice_Alert(text, "Cancel", "Edit", "Do It", empty ? EditButton : DoItButton);
  if (answer == EditButton) {
    Hook_Edit_ParserDialog(ConstStringRef("Equation:"), StringRef(Settings_Setup.TBufEquation[t]), EquationItem);
  } else if (answer == DoItButton) {
    ApplyEquation_TraceBuffer(true);
    Draw_TraceBuffer(false);
  }
  UpdateMenu_TraceBuffer();
}

// ---- Operations on the Replay target and the marked tree ----

void TraceOperation(uint8_t operation) {
  if (!HasTarget()) return;
  TreeHandle& trees = Trees();
  TraceRecord* trace = nullptr;
  // At a sweep, the trace is the one that the buffer's source count names. At a trace, it is the
  // selected trace itself.
  if (trees.Level == 3) {
    if (trees.Sweep != nullptr)
      trace = static_cast<TraceRecord*>(Hook_TraceCountToTrace_Display(trees.Sweep, Current_TraceBuffer[Target()].source));
  } else if (trees.Level == 4) {
    trace = reinterpret_cast<TraceRecord*>(trees.Trace);
  } else {
    OK_Alert("The selection in the Replay window is neither a Trace nor a Sweep!");
    return;
  }
  if (trace == nullptr) return;
  Draw_TraceBuffer(true);
  // The operation is left in pending for Process_TraceBuffer. That call gets the root, series,
  // sweep and trace found by walking up the tree from the trace.
  Current_TraceBuffer[Target()].pending = operation;
  void* sweep = GetParent_Tree(trace);
  void* series = sweep != nullptr ? GetParent_Tree(sweep) : nullptr;
  Process_TraceBuffer(series != nullptr ? GetParent_Tree(series) : nullptr, series, sweep, trace);
  Recalculate_TraceBuffer();
  Draw_TraceBuffer(false);
  UpdateMenu_TraceBuffer();
}

// Items 17 to 20 map to operations 1 to 4; for example, Accumulate Trace, item 19, gives 3.
void TraceOperationItem() { TraceOperation(uint8_t(SelectedItem_ModMenus - iAddTrace + 1)); }

void MarkedOperationItem() {
  if (!HasTarget() || !Trees().DataFile.open || !TargetHasMarks_TreeProcs()) return;
  // The marked items 24 to 27 map to the same operations 1 to 4.
  Current_TraceBuffer[Target()].pending = uint8_t(SelectedItem_ModMenus - iMarkedAdd + 1);
  if (!MarkedTree_TraceBuffer()) return;
  Draw_TraceBuffer(false);
  UpdateMenu_TraceBuffer();
}

void ReplaceItem() {
  ReplaceTrace_TraceBuffer(reinterpret_cast<TraceRecord*>(Trees().Trace));
  UpdateMenu_TraceBuffer();
}

// ---- Files ----

// The folder of the open data file, unless it is hidden.
void DefaultFolder(StringRef path) {
  Clear_Strings(path);
  // Without an open file, or with a hidden one, the path stays empty.
  if (Trees().FilePath[0] == '\0' || IsHidden_FileIO(Trees().FilePath, false)) return;
  ExtractPath_IOBase(Trees().FilePath, path);
}

void NameWithoutExtension(ConstStringRef path, StringRef name) {
  ExtractNameFromPath_IOBase(path, name);
  StripExtension_IOBase(name);
}

bool ChooseImport(StringRef path, ConstStringRef typeText, ConstStringRef extension) {
  TraceBufferRecord& rec = Current_TraceBuffer[Target()];
  DefaultFolder(path);
  // The last import name is proposed, or "trace" if there is none. A confirmed choice becomes the
  // new import name without its extension.
  Concat_Strings(path, rec.importName[0] != '\0' ? ConstStringRef(rec.importName) : ConstStringRef("trace"));
  if (!SelectFile_FileIO(path, typeText, extension, 3, 0)) return false;
  NameWithoutExtension(path, rec.importName);
  return true;
}

// Adds the values read to the buffer.
void AddImported(const float* values, int32_t n) {
  TraceBufferRecord& rec = Current_TraceBuffer[Target()];
  float* buffer = Samples_TraceBuffer(Target());
  // Imported values are added, not copied. points grows but never shrinks: a 60-value file added
  // to a 100-point buffer sums the first 60 and leaves points at 100.
  for (int32_t j = 0; j < n; ++j) buffer[j] += values[j];
  if (n > rec.points) rec.points = n;
  rec.pending = Imported_TraceBuffer;
}

bool OpenForReading(ConstStringRef path, ByteFile& file) {
  if (Open_IOBytes(path, nullptr, ModeRead_IOBase, file)) return true;
  IOError_Alert("Error opening file");
  return false;
}

void ImportASCII(ConstStringRef path) {
  ByteFile file{};
  if (!OpenForReading(path, file)) return;
  const int32_t maximum = CapacityPoints_TraceBuffer(Target());
  std::vector<float> values;
  bool ok = true;
  // Lines are read one value at a time until the buffer's capacity, an empty line or the end of
  // the file.
  while (int32_t(values.size()) < maximum) {
    char line[256] = "";
    int32_t count = 255;
    if (!ReadLine_IOBytes(file, count, line)) {
      // The last line may end without a line end.
      if (Result_IOBase == EndOfFile_IOBase && count > 0) {
        line[count < 255 ? count : 255] = '\0';
      } else {
        if (Result_IOBase != EndOfFile_IOBase) {
          IOError_DataFile("Error reading file", true);
          ok = false;
        }
        break;
      }
    }
    if (line[0] == '\0') break;
    double value = 0.0;
    // Any result other than -1 is taken as a conversion error. The line reported is the 0-based
    // count of values read so far, and nothing at all is added.
    if (Engineering_Encode(line, value) != -1) {
      char text[80] = "Conversion error in line ";
      AppendNumber(text, int32_t(values.size()));
      OK_Alert(text);
      ok = false;
      break;
    }
    values.push_back(float(value));
    // A last line without a line end has already been taken in, so reading stops here.
    if (Result_IOBase == EndOfFile_IOBase) break;
  }
  Close_IOBytes(file);
  if (ok) AddImported(values.data(), int32_t(values.size()));
}

void ImportBinary(ConstStringRef path) {
  ByteFile file{};
  if (!OpenForReading(path, file)) return;
  const int32_t maximum = CapacityPoints_TraceBuffer(Target());
  std::vector<float> values(size_t(maximum > 0 ? maximum : 0));
  // The file is read as raw 4-byte floats up to the buffer's capacity; reaching the end of the
  // file early is not an error.
  int32_t count = maximum * int32_t(sizeof(float));
  const bool read = Read_IOBytes(file, count, values.data());
  const bool ok = read || Result_IOBase == EndOfFile_IOBase;
  if (!ok) IOError_DataFile("Error reading file", true);
  Close_IOBytes(file);
  // Only whole floats are added, so a trailing partial value is dropped.
  if (ok) AddImported(values.data(), count / int32_t(sizeof(float)));
}

void ImportIgor(ConstStringRef path) {
  ByteFile file{};
  if (!OpenForReading(path, file)) return;
  const int32_t maximum = CapacityPoints_TraceBuffer(Target());
  // The vector holds at least one float.
  std::vector<float> values(size_t(maximum > 0 ? maximum : 1));
  int32_t count = 0;
  const int32_t result = ReadIgorData_IgorBinary(file, values.data(), Real32Kind_IgorBinary, maximum, count);
  Close_IOBytes(file);
  // Only result 0 adds values, and never more than the capacity; the negative codes each get their
  // own message.
  switch (result) {
    case 0:
      AddImported(values.data(), count < maximum ? count : maximum);
      return;
    case -1: OK_Alert("This IGOR-wave has an unknown format"); return;
    case -2: OK_Alert("This IGOR-wave has an unknown data format"); return;
    case -3: OK_Alert("This IGOR-wave is not of type 4-byte real (float)"); return;
    case -4: OK_Alert("Parameter error reading IGOR-wave"); return;
    default: IOError_Alert("Error reading wave"); return;
  }
}

void ImportItem() {
  if (!HasTarget()) {
    WriteAlertLine_TermIO("No TraceBuffer selected!");
    return;
  }
  if (BufferInstance_TraceBuffer[Target()] == nullptr && !Allocate_TraceBuffer(Target())) return;
  char path[256] = "";
  const int16_t kind = SelectedItem_ModMenus;
  static const char* const types[] = {"ASCII-file", "binary file", "IGOR-wave"};
  // Import submenu items 1 to 3 choose ASCII, binary or IGOR, and only IGOR proposes an extension.
  if (kind < 1 || kind > 3) return;
  if (!ChooseImport(path, Text(types[kind - 1]), Text(kind == 3 ? ".ibw" : ""))) return;
  Draw_TraceBuffer(true);
  if (kind == 1) ImportASCII(path);
  else if (kind == 2) ImportBinary(path);
  else ImportIgor(path);
  Recalculate_TraceBuffer();
  Draw_TraceBuffer(false);
  UpdateMenu_TraceBuffer();
}

bool ChooseExport(StringRef path, ConstStringRef typeText, ConstStringRef extension) {
  DefaultFolder(path);
  Concat_Strings(path, Current_TraceBuffer[Target()].name);
  return SelectFile_FileIO(path, typeText, extension, 2, 0);
}

// The samples after the display filter, multiplied by factor.
std::vector<float> DisplayCopy(double factor) {
  const int32_t t = Target();
  const TraceBufferRecord& rec = Current_TraceBuffer[t];
  // The origin's samples are used when the origin has a sample buffer; otherwise the buffer's own
  // block is used.
  const float* samples = rec.origin.SampleBuffer != nullptr ? rec.origin.SampleBuffer : Samples_TraceBuffer(t);
  std::vector<float> copy(size_t(rec.points));
  for (int32_t j = 0; j < rec.points; ++j) copy[size_t(j)] = float(double(samples[j]) * factor);
  return copy;
}

bool Save(ConstStringRef path, const void* bytes, int32_t count) {
  if (SaveFile_IOBytes(path, nullptr, count, bytes)) return true;
  IOError_Alert("Error writing file");
  return false;
}

void ExportASCII(ConstStringRef path) {
  const int32_t t = Target();
  const float* samples = Samples_TraceBuffer(t);
  char lineEnd[4] = "";
  int32_t endLength = 0;
  // The line end comes from the configured line end mode.
  LineEndMode_To_LineEndChars_IOBase(lineEnd, endLength);
  std::vector<char> text;
  // ASCII export writes the block's samples, one value per line, with no factor.
  for (int32_t j = 0; j < Current_TraceBuffer[t].points; ++j) {
    char line[40] = "";
    Scientific_Decode(samples[j], line, 14);
    text.insert(text.end(), line, line + Length_Strings(line));
    text.insert(text.end(), lineEnd, lineEnd + endLength);
  }
  Save(path, text.data(), int32_t(text.size()));
}

void ExportBinary(ConstStringRef path, double factor) {
  const std::vector<float> copy = DisplayCopy(factor);
  Save(path, copy.data(), int32_t(copy.size() * sizeof(float)));
}

void ExportIgor(ConstStringRef path) {
  const int32_t t = Target();
  TraceBufferRecord& rec = Current_TraceBuffer[t];
  char name[256] = "";
  NameWithoutExtension(path, name);
  // The wave name is the file name without its extension, cut to the IGOR limit and checked, and
  // it also becomes the buffer's name. The x unit is seconds and the y unit is the origin's.
  if (Length_Strings(name) > WaveNameLength_IgorBinary) name[WaveNameLength_IgorBinary] = '\0';
  CheckWaveName_IgorBinary(name);
  Assign_Strings(rec.name, name);
  const std::vector<float> copy = DisplayCopy(1.0);
  if (!WriteWave_IgorBinary(copy.data(), int32_t(copy.size()), Real32Kind_IgorBinary, Real32Kind_IgorBinary, false,
                            false, rec.origin.XInterval, "s", rec.origin.YUnit, rec.name, path, false) &&
      Result_IOBase != 0)
    IOError_Alert("Error writing file");  // the writer reports its own refusals
}

void ExportItem() {
  if (!HasTarget()) return;
  const int32_t t = Target();
  // Export needs data with a block, and the buffer must have at least one point.
  if (!HasData_TraceBuffer(t)) {
    WriteAlertLine_TermIO("No data in TraceBuffer!");
    return;
  }
  char path[256] = "";
  switch (SelectedItem_ModMenus) {
    case 1:
      if (ChooseExport(path, "ASCII file", ".asc")) ExportASCII(path);
      break;
    case 2:
      if (ChooseExport(path, "binary file", ".bin")) ExportBinary(path, 1.0);
      break;
    case 3:
      if (ChooseExport(path, "IGOR-wave", ".ibw")) ExportIgor(path);
      break;
    case 4: {
      if (!ChooseExport(path, "template file", ".tpl")) break;
      const TraceBufferRecord& rec = Current_TraceBuffer[t];
      // The template factor applies only in patch clamp or analysis programs when the buffer's
      // origin is a current monitor trace. Every other template is written unscaled.
      const bool currentMonitor = HasOrigin_TraceBuffer(t) && (rec.origin.DataKind & CurrentMonitor_Pulsed) != 0;
      const bool patchKinds =
          ProgramKind_StimBase == KindPatchClamp_StimBase || ProgramKind_StimBase == KindAnalysis_StimBase;
      ExportBinary(path, patchKinds && currentMonitor ? TemplateCurrentFactor : 1.0);
      break;
    }
    default:
      break;
  }
  UpdateMenu_TraceBuffer();
}

int16_t Add(int16_t menu, ConstStringRef text, ItemProc_ModMenus proc) {
  AppendItem_ModMenus(menu, text);
  // The new item's number is the item count after it is appended.
  const int16_t item = CountItems_ModMenus(menu);
  if (proc != nullptr) SetItemProc_ModMenus(menu, item, proc);
  return item;
}

}  // namespace

void ForgetMenus_TraceBuffer() {
  BufferMenu_TraceBuffer = 0;
  ImportMenu_TraceBuffer = 0;
  ExportMenu_TraceBuffer = 0;
  SourceMenu_TraceBuffer = 0;
}

bool InstallMenu_TraceBuffer() {
  // Installation runs once; FirstUse_TraceBuffer is called before the menu is built.
  if (BufferMenu_TraceBuffer != 0) return true;
  FirstUse_TraceBuffer();
  int16_t& menu = BufferMenu_TraceBuffer;
  CreateNamedMenu_ModMenus(menu, "Buffer", "Buffer");
  if (menu == 0) return false;
  for (int32_t n = 1; n <= Buffers_TraceBuffer; ++n) {
    char text[12] = "Buffer ";
    AppendNumber(text, n);
    Add(menu, text, BufferItem);
  }
  Add(menu, "-", nullptr);
  Add(menu, "Use Full Trace", FullTraceItem);
  Add(menu, "-", nullptr);
  Add(menu, "Clear All", ClearAllItem);
  Add(menu, "Clear", ClearItem);
  Add(menu, "Show", ShowItem);
  Add(menu, "Scale", ScaleItem);
  Add(menu, "Equation", EquationItem);
  Add(menu, "-", nullptr);
  Add(menu, "Import", nullptr);
  Add(menu, "Export", nullptr);
  Add(menu, "-", nullptr);
  Add(menu, "Add Trace", TraceOperationItem);
  Add(menu, "Subtract Trace", TraceOperationItem);
  Add(menu, "Accumulate Trace", TraceOperationItem);
  Add(menu, "Deaccumulate Trace", TraceOperationItem);
  Add(menu, "-", nullptr);
  Add(menu, "With Marked Target and Children", nullptr);
  Add(menu, "  Use", nullptr);
  Add(menu, "  Add", MarkedOperationItem);
  Add(menu, "  Subtract", MarkedOperationItem);
  Add(menu, "  Accumulate", MarkedOperationItem);
  Add(menu, "  Deaccumulate", MarkedOperationItem);
  Add(menu, "-", nullptr);
  Add(menu, "Replace Target Trace", ReplaceItem);

  CreateNamedMenu_ModMenus(ImportMenu_TraceBuffer, "ImportBuffer", "ImportBuffer");
  for (const char* text : {"Add ASCII file", "Add Binary file", "Add Igor Wave"})
    Add(ImportMenu_TraceBuffer, Text(text), ImportItem);
  // The import, export and source submenus hang on items 14, 15 and 23 of the Buffer menu.
  AttachMenu_ModMenus(ImportMenu_TraceBuffer, menu, iImport);

  CreateNamedMenu_ModMenus(ExportMenu_TraceBuffer, "ExportBuffer", "ExportBuffer");
  for (const char* text : {"as ASCII file", "as Binary file", "as Igor Wave", "as Stimulus Template file"})
    Add(ExportMenu_TraceBuffer, Text(text), ExportItem);
  AttachMenu_ModMenus(ExportMenu_TraceBuffer, menu, iExport);

  // A menu holds 31 entries: more shown traces than that are not offered.
  CreateNamedMenu_ModMenus(SourceMenu_TraceBuffer, "TraceSource", "TraceSource");
  // For example, 40 shown traces still give only MaxItems_ModMenus source items.
  const int32_t shown = Settings_Setup.ShownTraces < MaxItems_ModMenus ? Settings_Setup.ShownTraces : MaxItems_ModMenus;
  for (int32_t index = 0; index < shown; ++index) {
    char name[80] = "";
    TraceMenuIndex_to_Name_DialogUt(index, "", name);
    Add(SourceMenu_TraceBuffer, name, SourceItem);
  }
  AttachMenu_ModMenus(SourceMenu_TraceBuffer, menu, iUse);

  AppendMenu_ModMenus(menu);
  // The current target's item is checked as soon as the menu is appended.
  if (HasTarget()) CheckItem_ModMenus(menu, int16_t(Target() + 1), true);
  UpdateMenu_TraceBuffer();
  return true;
}

void UpdateMenu_TraceBuffer() {
  const int16_t menu = BufferMenu_TraceBuffer;
  if (menu == 0) return;
  const bool target = HasTarget();
  if (target) CheckItem_ModMenus(menu, int16_t(Target() + 1), true);
  const TraceBufferRecord* rec = target ? &Current_TraceBuffer[Target()] : nullptr;
  for (int16_t item = 1; item <= CountItems_ModMenus(SourceMenu_TraceBuffer); ++item)
    CheckItem_ModMenus(SourceMenu_TraceBuffer, item, rec != nullptr && rec->source == item);
  // Items Show to Replace need a target. Clear All, Clear, Use Full Trace and the buffer items
  // stay enabled.
  for (int16_t item = iShow; item <= iReplace; ++item) EnableItem_ModMenus(menu, item, target);
  if (target && rec->points < 1) EnableItem_ModMenus(menu, iExport, false);
  // With a target, the item reads for example "Accumulate Trace (3)" for an accumulation count of
  // 3.
  char text[40] = "Accumulate Trace";
  if (target) {
    Concat_Strings(text, " (");
    AppendNumber(text, rec->count);
    Concat_Strings(text, ")");
  }
  SetItemText_ModMenus(menu, iAccumulate, text);
  // Deaccumulating needs at least one accumulation.
  const bool some = target && rec->count >= 1;
  EnableItem_ModMenus(menu, iDeaccumulate, some);
  EnableItem_ModMenus(menu, iMarkedDeaccumulate, some);
  CheckItem_ModMenus(menu, iFullTrace, Settings_Setup.TBufFullTrace);
}
