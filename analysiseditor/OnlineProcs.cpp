/*
 * Keeps the analysis editor's working pool of methods and their functions consistent while the
 * user edits it, and fills the Analysis dialog's method and function rows. Methods hang under one
 * root and functions under their method, both addressed by 1-based entry number. The current
 * method and function, the active rows and the scroll offsets are shared globals that each
 * operation updates together. Creating, deleting and moving goes through Create_Tree, Copy_Tree
 * and Delete_Tree, after which SwitchMethod or ScrollFunction rebinds the current records.
 * Deleting or moving a function renumbers the references to it through FixupEntryIndex, including
 * the "F[n]" tags inside equations.
 */
#include "analysiseditor/OnlineProcs.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "analysis/OnlineBase.h"
#include "analysis/OnlineFile.h"
#include "analysis/OnlineFill.h"
#include "analysis/OnlineFit.h"
#include "analysis/OnlineRun.h"
#include "analysis/OnlineTree.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/ParametricPlot.h"
#include "acquisition/TraceBuffer.h"
#include "analysiseditor/OnlineDialog.h"
#include "analysiseditor/OnlineFunction.h"
#include "analysiseditor/OnlineProcsInternal.h"
#include "appenv/Alert.h"
#include "datafiles/FileIO.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "storage/IOBase.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

// The editing of the working pool: default records, method names, methods
// and functions with the renumbering of their references, labels, the
// equation check and the refresh of the dialog.

char MergeName_OnlineProcs[256] = "";

namespace onlineedit {

// One flag per visible method row: ShowMethodRow sets the flag of the row that equals
// ActiveMethodIndex_OnlineBase, which counts rows on the page, not entries.
bool MethodRowOn[4] = {};
// One flag per visible function row: UpdateFunctionPool_OnlineProcs sets it where scroll offset
// plus row equals ActiveFunctionIndex_OnlineBase, which is an absolute function number.
bool FunctionRowOn[4] = {};
// The dialog's trace choice, kept in step with the current function's TraceCount by
// UpdateTraceCount_OnlineProcs and SetTraceCount_OnlineProcs.
uint8_t TraceSelection = 0;

ConfigurationRecord& C() { return Settings_Setup; }
ProgramState& S() { return State_StimBase; }
DialogRecord* D() { return &Dialog_OnlineDialog; }

// Gives null for numbers outside 1..LastItem_OnlineFill, for a dialog whose items are not built
// yet, and for items of kind NotKnown_ItemKind, so callers can skip absent items with one test.
DialogItem* Item(int32_t item) {
  if (item < 1 || item > LastItem_OnlineFill || D()->items == nullptr) return nullptr;
  DialogItem* it = ItemVector_OnlineBase[item];
  return it != nullptr && it->kind != NotKnown_ItemKind ? it : nullptr;
}

bool IsOpen() { return D()->isOpen; }

// Redraws only an open dialog's existing item; texts set while the dialog is closed are shown on
// the next full update.
void Redraw(int32_t item) {
  if (IsOpen() && Item(item) != nullptr) UpdateItem_ModDialog(D(), item);
}

void SetItemText(int32_t item, ConstStringRef text) {
  if (DialogItem* it = Item(item)) Assign_Strings(StringRef(it->text), text);
}

// True when the dialog's selection mode is 1; SetTraceCount_OnlineProcs then leaves the function
// untouched.
bool Operating() { return GetSelectionMode_ModDialog() == 1; }

// Both lookups take a 1-based entry number; callers such as ShowMethodRow and
// GenerateFunctionLabel_OnlineProcs test the result for null.
MethodRecord* MethodOf(OnlineRootRecord* root, int32_t n) { return static_cast<MethodRecord*>(Get_Tree(root, n)); }

FunctionRecord* FunctionOf(MethodRecord* method, int32_t n) {
  return static_cast<FunctionRecord*>(Get_Tree(method, n));
}

int32_t MethodCount() { return Entries_Tree(OnlineRoot_OnlineBase); }

int32_t FunctionCount(MethodRecord* method) { return Entries_Tree(method); }

// Null when there is no current method or the active graph index lies outside
// 0..GraphCount_OnlineBase-1.
GraphRecord* ActiveGraph() {
  const int32_t g = ActiveGraphIndex_OnlineBase;
  if (OnlineMethod_OnlineBase == nullptr || g < 0 || g >= GraphCount_OnlineBase) return nullptr;
  return &OnlineMethod_OnlineBase->Graphs[g];
}

// Resets the record to its value-initialised state first, so any field not set below is zero.
void InitScalingRecord(ScalingRecord& s) {
  s = ScalingRecord{};
  s.Min = 0.0;
  s.Max = 1.0;
  s.FixedMin = 0.0;
  s.FixedMax = 1.0;
  s.GridFactor = 1.0;
  s.SpareInt = 1;
  s.TicNr = 3;
  s.TicDir = 1;
  s.Level = AtMin_OnlineBase;
  s.AxisType = Linear_OnlineBase;
  s.ScaleMode = AutoSeries_OnlineBase;
  s.Grid = true;
  s.NiceTicks = 5;
}

}  // namespace onlineedit

using namespace onlineedit;

namespace {

// Wraps a C string with its strlen length for the Strings calls.
ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// The entry colours: red, blue, green, black, then cyan, magenta, yellow.
constexpr uint16_t Palette[7][3] = {{0xFFFF, 0, 0},      {0, 0, 0xFFFF},      {0, 0xFFFF, 0},     {0, 0, 0},
                                    {0, 0xFFFF, 0xFFFF}, {0xFFFF, 0, 0xFFFF}, {0xFFFF, 0xFFFF, 0}};

// Kinds for which a new function gets RightOperand 0 instead of 1 in
// FillDefaultFunction_OnlineProcs.
bool NoSecondOperand(uint8_t kind) {
  switch (kind) {
    case 11: case 13: case 15: case 16: case 53: case 66: case 79: case 102: case 103: case 104: case 105: return true;
    default: return false;
  }
}

// Kinds for which a new function is fitted (NoFit false) and takes its cursors from the trace
// instead of the segment.
bool TraceKind(uint8_t kind) { return kind == 25 || (kind >= 39 && kind <= 47) || kind == 70 || kind == 78; }

// The kinds whose LeftOperand / RightOperand name a function.
bool LeftIsFunction(uint8_t k) { return (k >= 29 && k <= 32) || k == 65 || k == 100 || k == 101; }
// Used by RenumberReferences so that only operands holding function numbers are renumbered; other
// operands of the same fields are left alone.
bool RightIsFunction(uint8_t k) { return (k >= 29 && k <= 38) || k == 65 || k == 73 || k == 74; }

// Leading blanks are removed with DelString_Strings, trailing ones by writing NULs in place, so "
// ab\t" becomes "ab".
void Trim(StringRef text) {
  int32_t n = Length_Strings(text);
  int32_t first = 0;
  while (first < n && (text.Chars[first] == ' ' || text.Chars[first] == '\t')) ++first;
  if (first > 0) DelString_Strings(text, 0, first);
  n = Length_Strings(text);
  while (n > 0 && (text.Chars[n - 1] == ' ' || text.Chars[n - 1] == '\t')) text.Chars[--n] = '\0';
}

// The checked equation of a function: a trace equation with the trace
// operands, any other with the other functions' results.
bool ParseEquation(FunctionRecord& f, bool verbose) {
  // The equation is trimmed in place before the check, so the stored text loses its outer blanks
  // even when the check fails.
  Trim(StringRef(f.Equation));
  double result = 0.0;
  char error[128] = "";
  int32_t position = 0;
  // Kind 78 is checked as a trace equation; any other kind is checked with the function's own
  // entry number, which the run check receives along with the text.
  const bool ok = f.Kind == 78
                      ? CheckTraceEquation_OnlineFit(ConstStringRef(f.Equation), result, StringRef(error), position)
                      : CheckEquation_OnlineRun(ConstStringRef(f.Equation), GetEntry_Tree(&f), result,
                                                StringRef(error), position);
  // The quiet form only reports the result, as FillDefaultFunction_OnlineProcs needs.
  if (!verbose) return ok;
  if (ok) {
    // On success the name is regenerated and the computed result is written to the terminal.
    FunctionName_OnlineFill(f);
    WriteString_TermIO("Equation result = ");
    WriteEngineering_TermIO(result, 9, 9);
    WriteLn_TermIO();
  } else {
    char text[200] = "";
    Assign_Strings(StringRef(text), ConstStringRef(error));
    Concat_Strings(StringRef(text), " at position ");
    char digits[16] = "";
    // The checker's position is 0-based and the alert shows it 1-based: a position of 4 is
    // reported as "at position 5".
    Integer_Decode(position + 1, StringRef(digits), 0);
    Concat_Strings(StringRef(text), ConstStringRef(digits));
    OK_Alert(ConstStringRef(text));
  }
  return ok;
}

// The row switch of a list (method or function rows) that the user clicked:
// 1..4, 0 when none of them.
int32_t ClickedRow(int32_t firstItem) {
  // Row switches sit at firstItem, +2, +4 and +6 with each row's number field in between; the odd
  // offsets and any item outside give 0, and firstItem+4 gives row 3.
  const int32_t item = GetActiveItem_ModDialog(D());
  if (item < firstItem || item > firstItem + 6 || (item - firstItem) % 2 != 0) return 0;
  return (item - firstItem) / 2 + 1;
}

void ShowMethodRow(int32_t row, bool redraw) {
  // p is the absolute method number shown in this row; the list shows four rows starting after
  // MethodScrollOffset_OnlineBase.
  const int32_t p = MethodScrollOffset_OnlineBase + row;
  const int32_t item = OA1_OnlineFill + 2 * (row - 1);
  if (MethodRecord* m = MethodOf(OnlineRoot_OnlineBase, p)) {
    SetItemText(item, ConstStringRef(m->Name));
  } else {
    // A row without a method is blank, except that entry 1 shows "OA-1" as its placeholder.
    SetItemText(item, Ref(p == 1 ? "OA-1" : ""));
  }
  MethodRowOn[row - 1] = row == ActiveMethodIndex_OnlineBase;
  char number[16] = "";
  Integer_Decode(p, StringRef(number), 0);
  // The field after the name shows the absolute number p, not the row.
  SetItemText(item + 1, ConstStringRef(number));
  if (redraw) {
    Redraw(item);
    Redraw(item + 1);
  }
}

// A function number as renumbering maps it.
struct Renumbering {
  // p0 is the function's old position; q its new one, or 0 when the function was deleted.
  int32_t p0;
  int32_t q;
  // Set only on deletion, so the caller can tell the user that a reference lost its target.
  bool touched = false;  // a reference to a deleted function was cleared
};

// Maps one stored function number; a reference to the deleted function becomes 0 and marks the
// record.
int32_t Renumber(Renumbering& r, int32_t reference) {
  const int32_t n = FixupEntryIndex(reference, r.p0, r.q);
  if (r.q == 0 && reference == r.p0) r.touched = true;
  return n;
}

// Callback form for RenumberTag; the data pointer is cast back to writable because Renumber may
// set touched.
int32_t MapEquation(int32_t m, const void* data) {
  auto& r = *static_cast<Renumbering*>(const_cast<void*>(data));
  return Renumber(r, m);
}

// Every reference of the current method to a function: graph entries,
// operands, cursor source, anchor and "F[n]" of the equations.
void RenumberReferences(MethodRecord* method, Renumbering& r) {
  for (GraphRecord& g : method->Graphs) {
    for (EntryRecord& e : g.Entries) {
      // Whether the entry used the deleted function must be known before renumbering, because
      // afterwards the number is 0 and indistinguishable from other zeros.
      const bool x = r.q == 0 && e.XFunction == r.p0;
      const bool y = r.q == 0 && e.YFunction == r.p0;
      e.XFunction = int16_t(Renumber(r, e.XFunction));
      e.YFunction = int16_t(Renumber(r, e.YFunction));
      // An entry that plotted a deleted function is switched off so that it is never drawn with
      // reference 0.
      if (x || y) e.Active = false;
    }
  }
  const int32_t n = FunctionCount(method);
  for (int32_t i = 1; i <= n; ++i) {
    FunctionRecord* f = FunctionOf(method, i);
    if (LeftIsFunction(f->Kind)) f->LeftOperand = int16_t(Renumber(r, f->LeftOperand));
    if (RightIsFunction(f->Kind)) f->RightOperand = int16_t(Renumber(r, f->RightOperand));
    // A CursorCopy of 0 is skipped so that it keeps its value of 0.
    if (f->CursorCopy != 0) f->CursorCopy = uint8_t(Renumber(r, f->CursorCopy));
    f->CursorAnchor = int16_t(Renumber(r, f->CursorAnchor));
    // Equations starting with "@" keep their text; the others have each "F[n]" tag mapped.
    if ((f->Kind == 27 || f->Kind == 78) && f->Equation[0] != '@')
      RenumberTag(StringRef(f->Equation), "F[", MapEquation, &r, true);
    // Names are regenerated because labels built from operands show the function numbers that just
    // changed.
    FunctionName_OnlineFill(*f);
  }
}

// The current function's binding after the current method changed.
void ResetFunction(MethodRecord* m) {
  // Binds function 1 and returns the function and graph lists to their first page.
  ActiveFunctionIndex_OnlineBase = 1;
  FunctionScrollOffset_OnlineBase = 0;
  OnlineFunction_OnlineBase = FunctionOf(m, 1);
  ActiveGraphIndex_OnlineBase = 0;
  GraphScrollOffset_OnlineBase = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared operations of the editor.

namespace onlineedit {

bool AllocateOnline() {
  // The pool and its root are made on the first call only; later calls just add a method to the
  // existing root.
  if (OnlinePool_OnlineBase == nullptr) {
    OnlinePool_OnlineBase = Define_OnlineTree("Online.VN");
    if (OnlinePool_OnlineBase == nullptr) {
      WriteAlertLine_TermIO("Error defining Analysis Tree. ");
      OK_Alert("Error defining Analysis Tree. ");
      return false;
    }
    auto* root = static_cast<OnlineRootRecord*>(Create_Tree(OnlinePool_OnlineBase, nullptr));
    if (root == nullptr) return false;
    OnlineRoot_OnlineBase = root;
    FillDefaultRoot_OnlineProcs(root);
  }
  // Each call appends a new method with default settings and one default function of kind 7, and
  // makes both current.
  auto* method = static_cast<MethodRecord*>(Create_Tree(OnlinePool_OnlineBase, OnlineRoot_OnlineBase));
  if (method == nullptr) {
    WriteAlertLine_TermIO("Error creating Analysis. ");
    OK_Alert("Error defining Analysis Tree. ");
    return false;
  }
  FillDefaultMethod_OnlineProcs(OnlineRoot_OnlineBase, method);
  OnlineMethod_OnlineBase = method;
  auto* function = static_cast<FunctionRecord*>(Create_Tree(OnlinePool_OnlineBase, method));
  if (function == nullptr) return false;
  OnlineFunction_OnlineBase = function;
  FillDefaultFunction_OnlineProcs(function, 7);
  return true;
}

void InitAnalyses() {
  InitVariables_OnlineProcs();
  if (!AllocateOnline()) OK_Alert("OnlineDialog: Cannot allocated analysis function.");
  // The master pool and root are taken over even when allocation failed, so they may be null.
  MasterPool_OnlineBase = OnlinePool_OnlineBase;
  MasterRoot_OnlineBase = OnlineRoot_OnlineBase;
}

void SwitchMethod(MethodRecord* m) {
  // A null method or one without functions is ignored, since a current function must exist after
  // the switch.
  if (m == nullptr || FunctionCount(m) < 1) return;
  // Computed before the current method is replaced: true when another method is chosen or the
  // current function does not belong to m.
  const bool other = m != OnlineMethod_OnlineBase || OnlineFunction_OnlineBase == nullptr ||
                     GetParent_Tree(OnlineFunction_OnlineBase) != m;
  OnlineMethod_OnlineBase = m;
  const int32_t p = GetEntry_Tree(m);
  bool moved = false;
  // The list moves only when the shown position differs from p; then p up to 4 is shown on the
  // first page, and p=7 gives row 4 with scroll offset 3.
  if (ActiveMethodIndex_OnlineBase + MethodScrollOffset_OnlineBase != p) {
    moved = true;
    // A method beyond the first page stands in the last row.
    if (p <= 4) {
      ActiveMethodIndex_OnlineBase = p;
      MethodScrollOffset_OnlineBase = 0;
    } else {
      ActiveMethodIndex_OnlineBase = 4;
      MethodScrollOffset_OnlineBase = p - 4;
    }
  }
  // The current function is rebound to function 1 when the method changed or the list moved;
  // otherwise it keeps its selection.
  if (other || moved) ResetFunction(m);
  if (IsOpen()) {
    SetItemText(Name_OnlineFill, ConstStringRef(m->Name));
    Redraw(Name_OnlineFill);
    UpdateActiveGraph_OnlineDialog();
    UpdateFunction_OnlineProcs(true);
  } else {
    // With the dialog closed, the name is still set so that it is right when the dialog opens, and
    // the function update runs without redraw.
    SetItemText(Name_OnlineFill, ConstStringRef(m->Name));
    UpdateFunction_OnlineProcs(false);
  }
}

// Loops until the name is accepted or given up: with ask false the given name is tested as it
// stands, and after each clash the user may enter a new one. Returns false on Cancel, and name is
// written only on success.
bool UniqueName(StringRef name, OnlineRootRecord* root, MethodRecord* self, bool ask) {
  for (;;) {
    char candidate[32] = "";
    Assign_Strings(StringRef(candidate), ConstStringRef(name));
    if (ask) {
      if (!EditString_Alert("Name of new analysis method:", StringRef(candidate))) return false;
      Trim(StringRef(candidate));
    }
    if (NameIsUnique_OnlineProcs(ConstStringRef(candidate), root, self)) {
      Assign_Strings(name, ConstStringRef(candidate));
      return true;
    }
    char message[80] = "Method name \"";
    Concat_Strings(StringRef(message), ConstStringRef(candidate));
    Concat_Strings(StringRef(message), "\" already exists:");
    // Only the third button, "New Name", continues; the loop then always asks the user.
    if (Choice_Alert(ConstStringRef(message), "", "Cancel", "New Name", 3) != 3) return false;
    ask = true;
  }
}

// The refresh steps run in this order after the pool structure changed: the current method first,
// then its function, the function rows, the wave and the shared-x and wrap checks.
void ReInitialize(bool redraw) {
  Expand_OnlineProcs();
  SetOnlinePool_OnlineProcs(redraw);
  UpdateFunction_OnlineProcs(redraw);
  UpdateFunctionPool_OnlineProcs();
  UpdateWave_OnlineProcs();
  UpdateSharedX();
  CheckWrap(false);
}

namespace {

// Each sequence of the open data file whose method name equals name.
template <typename Visit>
bool ForEachNamingSequence(ConstStringRef name, Visit visit) {
  // Without a data file root, or for an empty name, no sequence matches and false is returned.
  void* root = S().Trees.StimRoot;
  bool any = false;
  if (root == nullptr || Length_Strings(name) == 0) return false;
  for (int32_t n = 1; n <= Entries_Tree(root); ++n) {
    auto* s = static_cast<StimulationRecord*>(Get_Tree(root, n));
    // Names are compared with EqualCap_Strings, the same test NameIsUnique_OnlineProcs uses.
    if (s == nullptr || !EqualCap_Strings(ConstStringRef(s->AnalysisName), name)) continue;
    any = true;
    // A visit that returns false ends the walk; the result still tells whether any sequence
    // matched.
    if (!visit(*s)) break;
  }
  return any;
}

}  // namespace

void RenameInStimTree(ConstStringRef oldName, ConstStringRef newName) {
  // The name is copied so that the comparison stays fixed even if oldName refers to a string that
  // a visit overwrites.
  char copy[32] = "";
  Assign_Strings(StringRef(copy), oldName);
  if (ForEachNamingSequence(ConstStringRef(copy), [&](StimulationRecord& s) {
        Assign_Strings(StringRef(s.AnalysisName), newName);
        return true;
      }))
    Hook_UpdateReplay_PgfDialog(true);
}

void RemoveRefrencesInStimTree(ConstStringRef name) {
  char copy[32] = "";
  Assign_Strings(StringRef(copy), name);
  // Clears the method name of each sequence that named the method, then refreshes the replay once.
  if (ForEachNamingSequence(ConstStringRef(copy), [](StimulationRecord& s) {
        Clear_Strings(StringRef(s.AnalysisName));
        return true;
      }))
    Hook_UpdateReplay_PgfDialog(true);
}

bool CreateOnline() {
  const int32_t count = MethodCount();
  char name[32] = "";
  // The suggested name counts from the current methods: with 3 methods it is "new-4", and the user
  // may change it before it is checked.
  std::snprintf(name, sizeof name, "new-%d", int(count + 1));
  if (!UniqueName(StringRef(name), OnlineRoot_OnlineBase, nullptr, true)) return false;
  MethodRecord* created = nullptr;
  // Copying places the copy at count+1, after the last method, and binds its first function.
  if (OnlineMethod_OnlineBase != nullptr && YesNo_Alert("Copy settings from previous method ?", true)) {
    if (!Copy_Tree(OnlinePool_OnlineBase, OnlineMethod_OnlineBase, OnlineRoot_OnlineBase, count + 1)) {
      OK_Alert("Copying of Analysis Method failed");
      return false;
    }
    created = MethodOf(OnlineRoot_OnlineBase, count + 1);
    OnlineMethod_OnlineBase = created;
    OnlineFunction_OnlineBase = FunctionOf(created, 1);
  } else {
    if (!AllocateOnline()) {
      OK_Alert("New analysis method could not be allocated");
      return false;
    }
    created = OnlineMethod_OnlineBase;
  }
  // The name is set last so that it replaces the copied or default one.
  Assign_Strings(StringRef(created->Name), ConstStringRef(name));
  return true;
}

bool DoAllocateFunction() {
  MethodRecord* m = OnlineMethod_OnlineBase;
  if (m == nullptr) return false;
  // The function is inserted after the visible ones, not at the end: with several channels,
  // functions after the first unstored one stay behind it.
  const int32_t n = GetVisibleFunctions_OnlineProcs(m);
  auto* f = static_cast<FunctionRecord*>(Insert_Tree(OnlinePool_OnlineBase, m, n + 1));
  if (f == nullptr) return false;
  FillDefaultFunction_OnlineProcs(f, 7);
  OnlineFunction_OnlineBase = f;
  return true;
}

// Deletion (q 0): p0 maps to 0 and later numbers drop by one. Move: p0 maps to q; moving 2 to 5
// shifts 3..5 down (3 to 2, 5 to 4), moving 5 to 2 shifts 2..4 up (2 to 3, 4 to 5); others stay.
int32_t FixupEntryIndex(int32_t r, int32_t p0, int32_t q) {
  if (q == 0) {
    if (r == p0) return 0;
    return r > p0 ? r - 1 : r;
  }
  if (r == p0) return q;
  if (p0 < q && r > p0 && r <= q) return r - 1;
  if (p0 > q && r >= q && r < p0) return r + 1;
  return r;
}

void RenumberTag(StringRef text, const char* tag, int32_t (*map)(int32_t, const void*), const void* data, bool all) {
  const int32_t tagLength = int32_t(std::strlen(tag));
  int32_t from = 0;
  for (;;) {
    // The tag is searched with SearchCap_Strings from the end of the previous match.
    const int32_t at = SearchCap_Strings(ConstStringRef(text), ConstStringRef(tag, tagLength), from);
    if (at < 0) return;
    const int32_t start = at + tagLength;
    const int32_t n = Length_Strings(ConstStringRef(text));
    int32_t end = start;
    while (end < n && text.Chars[end] != ']') ++end;
    // A tag without a closing "]" ends the scan.
    if (end >= n) return;
    // The characters up to "]" must be an integer.
    int32_t i = start;
    bool negative = false;
    // An optional sign precedes the digits; "F[]", any non-digit, or a value above 1000000 leaves
    // the tag unchanged.
    if (i < end && (text.Chars[i] == '-' || text.Chars[i] == '+')) negative = text.Chars[i++] == '-';
    bool digits = i < end;
    int64_t m = 0;
    for (; i < end && digits; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(text.Chars[i]))) digits = false;
      else m = m * 10 + (text.Chars[i] - '0');
      if (m > 1000000) digits = false;
    }
    // The next search starts after "]" even when this tag was not converted.
    from = end + 1;
    if (digits) {
      char number[16] = "";
      Integer_Decode(map(int32_t(negative ? -m : m), data), StringRef(number), 0);
      // The old digits are cut out, the rest of the text is saved, and the text is rebuilt as
      // head, new number, tail; with function 3 deleted, "F[3]+F[5]" becomes "F[0]+F[4]".
      DelString_Strings(text, start, end - start);
      char tail[256] = "";
      Substring_Strings(StringRef(tail), ConstStringRef(text), start, Length_Strings(ConstStringRef(text)) - start);
      text.Chars[start] = '\0';
      Concat_Strings(text, ConstStringRef(number));
      Concat_Strings(text, ConstStringRef(tail));
      // The resume point follows the new number's length, which may differ from the old one.
      from = start + Length_Strings(ConstStringRef(number)) + 1;
    }
    // With all false only the first tag found is handled, whether or not it was converted.
    if (!all) return;
  }
}

void SetTitle(bool loaded) {
  if (!IsOpen()) return;
  char title[300] = "Analysis";
  // For a loaded file the title shows the file name without directory and extension:
  // "a/b/name.ext" gives "Analysis:  name".
  if (loaded) {
    char name[256] = "";
    Assign_Strings(StringRef(name), ConstStringRef(C().OnlineFile));
    const char* slash = std::strrchr(name, '/');
    char file[256] = "";
    Assign_Strings(StringRef(file), Ref(slash != nullptr ? slash + 1 : name));
    StripExtension_IOBase(StringRef(file));
    Assign_Strings(StringRef(title), "Analysis:  ");
    Concat_Strings(StringRef(title), ConstStringRef(file));
  }
  SetTitle_ModDialog(D(), ConstStringRef(title));
}

void FillAdrField(int32_t item, void* address) {
  DialogItem* it = Item(item);
  if (it == nullptr) return;
  // The address is bound to the item with the item's own action procedures kept.
  FillProcField_ModDialogUt(D(), item, address, it->actionProc, it->secondProc);
}

}  // namespace onlineedit

// ---------------------------------------------------------------------------
// Pool variables and defaults.

void InitVariables_OnlineProcs() {
  ClearPoolVariables_OnlineBase();
  Clear_Strings(StringRef(MergeName_OnlineProcs));
}

void FillDefaultRoot_OnlineProcs(OnlineRootRecord* root) {
  if (root == nullptr) return;
  // A new root starts with the current version and no graph windows assigned.
  root->Version = Version_OnlineBase;
  root->GraphWindowSet = false;
  for (uint8_t& w : root->GraphWindow) w = NoWindow_OnlineBase;
}

void FillDefaultMethod_OnlineProcs(OnlineRootRecord* root, MethodRecord* method) {
  if (method == nullptr) return;
  // Without a root given, the method's parent serves, which the default name below needs.
  if (root == nullptr) root = static_cast<OnlineRootRecord*>(GetParent_Tree(method));
  *method = MethodRecord{};
  for (GraphRecord& g : method->Graphs) {
    g.OverlaySweeps = true;
    InitScalingRecord(g.XScaling);
    InitScalingRecord(g.YScaling);
    for (int32_t e = 0; e < EntryCount_OnlineBase; ++e) {
      EntryRecord& entry = g.Entries[e];
      entry.XFunction = 1;
      entry.YFunction = 1;
      entry.MarkerSize = 3;
      entry.MarkerKind = MarkerDiamond_OnlineBase;
      entry.Connect = true;
      // Entry colours cycle through the seven palette rows, so entry 8 would repeat the first
      // colour.
      std::memcpy(entry.Color, Palette[e % 7], sizeof entry.Color);
    }
  }
  // In control mode 2 new methods are "unnamed"; otherwise "Def-N" with N the root's entry count
  // at this time, so the first method made by AllocateOnline is "Def-1".
  if (C().OnlineControl == 2) {
    Assign_Strings(StringRef(method->Name), "unnamed");
  } else {
    std::snprintf(method->Name, sizeof method->Name, "Def-%d", int(Entries_Tree(root)));
  }
}

void FillDefaultFunction_OnlineProcs(FunctionRecord* f, uint8_t kind) {
  if (f == nullptr) return;
  f->Kind = kind;
  f->TreeFlags = 0;
  f->LeftBound = 0.0;
  f->RightBound = 1.0;
  f->TraceCount = 1;
  f->XSegmentOffset = 0;
  f->YSegmentOffset = 0;
  f->Notebook = true;
  f->CursorCopy = 0;
  f->CursorAnchor = 0;
  f->Baseline = BaselineZero_OnlineBase;
  f->SearchDir = BothCrossings_OnlineBase;
  f->Constant = 0.0;
  f->TargetValue = 0;
  f->SourceValue = 0;
  f->LeftOperand = 1;
  // The right operand points at function 1 unless the kind takes no second operand.
  f->RightOperand = NoSecondOperand(kind) ? 0 : 1;
  const bool trace = TraceKind(kind);
  f->NoFit = !trace;
  f->CursorSource = trace ? CursorsOfTrace_OnlineBase : CursorsOfSegment_OnlineBase;
  // A new equation function keeps an equation only when it parses.
  if ((kind == 27 || kind == 78) && !ParseEquation(*f, false)) Clear_Strings(StringRef(f->Equation));
  Clear_Strings(StringRef(f->Unit));
  Clear_Strings(StringRef(f->Name));
  Clear_Strings(StringRef(f->AutoName));
  f->ResultX = 0.0;
  f->FirstSample = 0;
  f->SampleCount = 0;
  // Kind-specific values are fixed before the name is generated, so the name reflects them.
  CheckFunction_OnlineProcs(f);
  FunctionName_OnlineFill(*f);
}

void CheckFunction_OnlineProcs(FunctionRecord* f) {
  if (f == nullptr) return;
  const uint8_t k = f->Kind;
  // Sets fixed values for the listed kinds only: kinds 84..95, for example, get zero offsets,
  // Constant 0.2 and ResultX 0. The operand check always follows.
  if (k == 50 || k == 51 || k == 66) f->Constant = 0.0;
  if (k == 53 || k == 103 || k == 104) {
    f->Constant = 0.0;
    if (f->RightOperand < 0) f->RightOperand = 0;
  }
  if ((k >= 7 && k <= 16) || k == 66 || k == 75 || k == 76 || k == 77 || k == 79 || k == 99 || k == 102 ||
      k == 105)
    f->XSegmentOffset = 0;
  if (k >= 84 && k <= 95) {
    f->XSegmentOffset = 0;
    f->YSegmentOffset = 0;
    f->Constant = 0.2;
    f->ResultX = 0.0;
  }
  CheckOperands_OnlineProcs(f);
}

void CheckOperands_OnlineProcs(FunctionRecord* f) {
  if (f == nullptr) return;
  const uint8_t k = f->Kind;
  // A negative left operand becomes function 1 for kinds 29..38 and from 65 up; a negative right
  // operand only for kinds 29..32.
  if (((k >= 29 && k <= 38) || k >= 65) && f->LeftOperand < 0) f->LeftOperand = 1;
  if (k >= 29 && k <= 32 && f->RightOperand < 0) f->RightOperand = 1;
}

bool CheckParserText_OnlineProcs(bool verbose) {
  // Without a current function the check fails without any alert.
  FunctionRecord* f = OnlineFunction_OnlineBase;
  return f != nullptr && ParseEquation(*f, verbose);
}

void InitModule_OnlineProcs() {
  // The root hook fills the defaults and then lets the tree take over the graph windows.
  Hook_FillDefaultRoot_OnlineProcs = [](void* root) {
    auto* r = static_cast<OnlineRootRecord*>(root);
    FillDefaultRoot_OnlineProcs(r);
    TakeGraphWindows_OnlineTree(r);
  };
  Hook_OnlineTree_OnlineProcs.FillDefaultRoot = Hook_FillDefaultRoot_OnlineProcs;
  // The label hook drops its second argument and forwards the function number.
  Hook_GenerateFunctionLabel_OnlineProcs = [](StringRef text, int32_t, int32_t function, bool storedOnly) {
    GenerateFunctionLabel_OnlineProcs(text, function, storedOnly);
  };
  Hook_UpdateFunctionPool_OnlineProcs = UpdateFunctionPool_OnlineProcs;
  Hook_Expand_OnlineProcs = Expand_OnlineProcs;
}

// ---------------------------------------------------------------------------
// Method names and methods.

bool NameIsUnique_OnlineProcs(ConstStringRef name, OnlineRootRecord* root, MethodRecord* self) {
  // The method self is skipped, so a method keeping its own name counts as unique.
  const int32_t n = Entries_Tree(root);
  for (int32_t i = 1; i <= n; ++i) {
    MethodRecord* m = MethodOf(root, i);
    if (m != self && EqualCap_Strings(ConstStringRef(m->Name), name)) return false;
  }
  return true;
}

void DoNameOnline_OnlineProcs() {
  MethodRecord* m = OnlineMethod_OnlineBase;
  DialogItem* field = Item(Name_OnlineFill);
  if (m == nullptr || field == nullptr) return;
  char text[80] = "";
  Assign_Strings(StringRef(text), ConstStringRef(field->text));
  // The edited name is trimmed before the uniqueness test.
  Trim(StringRef(text));
  if (NameIsUnique_OnlineProcs(ConstStringRef(text), OnlineRoot_OnlineBase, m)) {
    // In control mode 2 the sequences are renamed first, because the match needs the method's old
    // name.
    if (C().OnlineControl == 2) RenameInStimTree(ConstStringRef(m->Name), ConstStringRef(text));
    Assign_Strings(StringRef(m->Name), ConstStringRef(text));
  } else {
    // On a clash the field is restored, and that restored text goes through UniqueName without
    // asking; only if it also clashes is the user prompted.
    RestoreLastValue_ModDialog(D());
    char name[32] = "";
    Assign_Strings(StringRef(name), ConstStringRef(field->text));
    if (UniqueName(StringRef(name), OnlineRoot_OnlineBase, m, false)) Assign_Strings(StringRef(m->Name), ConstStringRef(name));
  }
  // The field always shows the name actually stored, whichever path was taken.
  SetItemText(Name_OnlineFill, ConstStringRef(m->Name));
  Redraw(Name_OnlineFill);
  SetOnlinePool_OnlineProcs(true);
}

void DoNewOnline_OnlineProcs() {
  if (CreateOnline()) ScrollOnline(3);
}

void DoSetOnlinePool_OnlineProcs() {
  const int32_t r = ClickedRow(OA1_OnlineFill);
  // The field is restored on every click, including clicks outside the row switches.
  RestoreLastValue_ModDialog(D());
  if (r == 0) return;
  // A row with a method makes it current; an empty row starts a new method.
  if (MethodOf(OnlineRoot_OnlineBase, MethodScrollOffset_OnlineBase + r) != nullptr) {
    ActiveMethodIndex_OnlineBase = r;
    SetOnline_OnlineProcs();
  } else if (CreateOnline()) {
    ScrollOnline(3);
  }
}

void DoDeleteOnline_OnlineProcs() {
  MethodRecord* m = OnlineMethod_OnlineBase;
  if (m == nullptr) return;
  // Outside control mode 2 the user confirms each deletion. In mode 2 the question comes only when
  // a sequence names the method, and agreeing clears those references.
  if (C().OnlineControl != 2) {
    if (!YesNo_Alert("Really delete this analysis method?", false)) return;
  } else {
    StimulationRecord* stim = nullptr;
    if (MethodInStimTree_OnlineDialog(ConstStringRef(m->Name), stim)) {
      char message[256] = "This method is assigned e.g. to PGF-Template";
      Concat_Strings(StringRef(message), LF_Alert);
      Concat_Strings(StringRef(message), TAB_Alert);
      Concat_Strings(StringRef(message), "\"");
      Concat_Strings(StringRef(message), ConstStringRef(stim->EntryName));
      Concat_Strings(StringRef(message), "\"");
      Concat_Strings(StringRef(message), LF_Alert);
      Concat_Strings(StringRef(message), "Delete method and all references:");
      if (Choice_Alert(ConstStringRef(message), "Cancel", "Delete", "", 1) != 2) return;
      RemoveRefrencesInStimTree(ConstStringRef(m->Name));
    }
  }
  // p is the absolute number of the method being deleted, which becomes the next current method's
  // position.
  int32_t p = ActiveMethodIndex_OnlineBase + MethodScrollOffset_OnlineBase;
  void* record = m;
  // The current pointers are cleared before deletion so that nothing refers to the freed record.
  OnlineMethod_OnlineBase = nullptr;
  OnlineFunction_OnlineBase = nullptr;
  if (MethodCount() > 1) {
    Delete_Tree(OnlinePool_OnlineBase, record);
    const int32_t c = MethodCount();
    // When the last method was deleted, p moves to the new last one and the page follows: with 5
    // methods at row 4 and offset 1, p becomes 4 shown at row 3.
    if (p > c) {
      p = c;
      if (ActiveMethodIndex_OnlineBase >= 2) {
        --ActiveMethodIndex_OnlineBase;
      } else if (MethodScrollOffset_OnlineBase >= 2) {
        --MethodScrollOffset_OnlineBase;
      } else {
        ActiveMethodIndex_OnlineBase = 1;
        MethodScrollOffset_OnlineBase = 0;
      }
    }
  } else {
    // The pool keeps a method: the default one comes before the old one goes.
    AllocateOnline();
    // AllocateOnline made the new records current, so the pointers are cleared again before the
    // old record is freed.
    OnlineMethod_OnlineBase = nullptr;
    OnlineFunction_OnlineBase = nullptr;
    Delete_Tree(OnlinePool_OnlineBase, record);
  }
  SwitchMethod(MethodOf(OnlineRoot_OnlineBase, p));
  ReInitialize(true);
}

void DoMoveOnline_OnlineProcs() {
  MethodRecord* m = OnlineMethod_OnlineBase;
  if (m == nullptr) {
    OK_Alert("No analysis method selected!");
    return;
  }
  const int32_t p0 = GetEntry_Tree(m);
  int32_t q = Number_Alert("Position to which to move:", p0);
  if (q < 1) q = 1;
  // Copy_Tree inserts before position q while the original is still in place, so a target after p0
  // is raised by one; moving 2 to 4 copies to 5.
  if (q > p0) q = q + 1;
  // The target is clamped to one past the last method, which appends.
  if (q > MethodCount() + 1) q = MethodCount() + 1;
  if (q == p0) {
    LastSelectedItem_ModDialog = 0;
    return;
  }
  // The method moves by copying it to q and then deleting the original through its pointer,
  // wherever it stands after the insert.
  if (Copy_Tree(OnlinePool_OnlineBase, m, OnlineRoot_OnlineBase, q)) {
    void* old = m;
    OnlineMethod_OnlineBase = nullptr;
    OnlineFunction_OnlineBase = nullptr;
    Delete_Tree(OnlinePool_OnlineBase, old);
    // After the deletion, targets behind p0 lie one place lower: the copy made at 5 ends at 4.
    if (q > p0) --q;
    SwitchMethod(MethodOf(OnlineRoot_OnlineBase, q));
    UpdateOnlinePool_OnlineProcs(true);
  } else {
    OK_Alert("Moving of analysis method failed !");
  }
  ReInitialize(true);
}

void SetOnlinePool_OnlineProcs(bool redraw) {
  // Rebinding the current method also fixes its row and scroll offset before the four rows are
  // drawn.
  SwitchMethod(OnlineMethod_OnlineBase);
  UpdateOnlinePool_OnlineProcs(redraw);
}

void UpdateOnlinePool_OnlineProcs(bool redraw) {
  for (int32_t row = 1; row <= 4; ++row) ShowMethodRow(row, redraw);
}

// ---------------------------------------------------------------------------
// Functions.

int32_t GetVisibleFunctions_OnlineProcs(MethodRecord* method) {
  const int32_t count = FunctionCount(method);
  // With fewer than two channels every function is visible; otherwise only the leading run of
  // stored functions, so flags stored, stored, unstored, stored give 2.
  if (C().MultiChannels < 2) return count;
  int32_t n = 0;
  while (n < count && GetStore_Tree(FunctionOf(method, n + 1))) ++n;
  return n;
}

void DoNewFunction_OnlineProcs() {
  if (!DoAllocateFunction()) return;
  ScrollFunction(3);
  SetFunctionKind_OnlineFunction(true);
}

void ReturnFromFunctionKind_OnlineProcs(bool done) {
  FunctionRecord* f = OnlineFunction_OnlineBase;
  // For kinds 39..51 the target value is reset after the kind dialog returns.
  if (f != nullptr && f->Kind >= 39 && f->Kind <= 51) f->TargetValue = 0;
  UpdateFunction_OnlineProcs(true);
  // Graph entries are checked only when the user kept the change with "Done".
  if (done) CheckGraphEntries_OnlineProcs();
}

void DoChangeActiveFunction_OnlineProcs() {
  // Without a function at the active index, the current function stays as it was.
  if (FunctionRecord* f = FunctionOf(OnlineMethod_OnlineBase, ActiveFunctionIndex_OnlineBase))
    OnlineFunction_OnlineBase = f;
  SetFunctionKind_OnlineFunction(false);
  UpdateFunction_OnlineProcs(true);
}

void DoSetActiveFunction_OnlineProcs() {
  const int32_t r = ClickedRow(Ana1_OnlineFill);
  if (r == 0) return;
  const int32_t i = FunctionScrollOffset_OnlineBase + r;
  // A row past the visible functions starts a new function instead of selecting one.
  if (i <= GetVisibleFunctions_OnlineProcs(OnlineMethod_OnlineBase)) {
    ActiveFunctionIndex_OnlineBase = i;
    ScrollFunction(5);
  } else {
    DoNewFunction_OnlineProcs();
  }
}

void DoDeleteFunction_OnlineProcs() {
  MethodRecord* m = OnlineMethod_OnlineBase;
  FunctionRecord* f = OnlineFunction_OnlineBase;
  if (m == nullptr || f == nullptr) return;
  // The last function is never deleted, so a method keeps at least one.
  if (FunctionCount(m) <= 1) {
    OK_Alert("Cannot delete all functions.");
    return;
  }
  const int32_t p0 = GetEntry_Tree(f);
  // The function before the deleted one becomes current; at index 1 the following function, which
  // moves to entry 1, takes its place.
  if (ActiveFunctionIndex_OnlineBase > 1) --ActiveFunctionIndex_OnlineBase;
  void* record = f;
  OnlineFunction_OnlineBase = nullptr;
  Delete_Tree(OnlinePool_OnlineBase, record);
  // The functions after it move up one place, and so do the references to them.
  Renumbering renumbering{p0, 0};
  RenumberReferences(m, renumbering);
  if (renumbering.touched) {
    char line[120] = "";
    std::snprintf(line, sizeof line, " ## Function %d was deleted: the references to it were cleared. ## ", int(p0));
    WriteAlertLine_TermIO(ConstStringRef(line));
  }
  OnlineFunction_OnlineBase = FunctionOf(m, ActiveFunctionIndex_OnlineBase);
  // When the active index falls before the first shown row, the list goes back a page of 4, not
  // below 0.
  if (ActiveFunctionIndex_OnlineBase <= FunctionScrollOffset_OnlineBase) {
    FunctionScrollOffset_OnlineBase -= 4;
    if (FunctionScrollOffset_OnlineBase < 0) FunctionScrollOffset_OnlineBase = 0;
  }
  // Active entries of every graph are checked again after renumbering; invalid ones are switched
  // off, but only the active graph's items are redrawn.
  for (int32_t g = 0; g < GraphCount_OnlineBase; ++g) {
    for (int32_t e = 0; e < EntryCount_OnlineBase; ++e) {
      EntryRecord& entry = m->Graphs[g].Entries[e];
      if (!entry.Active) continue;
      char message[81] = "";
      if (!IsEntryValid_ParametricPlot(entry, StringRef(message))) {
        entry.Active = false;
        if (g == ActiveGraphIndex_OnlineBase) Redraw(ENr1_OnlineFill + e);
      }
    }
  }
  UpdateWave_OnlineProcs();
  ScrollFunction(5);
}

void DoMoveFunction_OnlineProcs() {
  MethodRecord* m = OnlineMethod_OnlineBase;
  FunctionRecord* f = OnlineFunction_OnlineBase;
  if (m == nullptr || f == nullptr) {
    OK_Alert("No analysis function selected!");
    return;
  }
  const int32_t p0 = GetEntry_Tree(f);
  const int32_t visible = GetVisibleFunctions_OnlineProcs(m);
  int32_t q = Number_Alert("Position to which to move:", p0);
  if (q < 1) q = 1;
  if (q > p0) q = q + 1;
  // The target is clamped to one past the visible functions, so a function cannot be moved among
  // the unstored ones.
  if (q > visible + 1) q = visible + 1;
  if (q == p0) return;
  if (!Copy_Tree(OnlinePool_OnlineBase, f, m, q)) {
    OK_Alert("Moving of analysis function failed !");
    return;
  }
  // The original is found by position: when the copy went at or before p0 it has been pushed to
  // p0+1, otherwise it stays at p0.
  void* old = FunctionOf(m, q <= p0 ? p0 + 1 : p0);
  OnlineFunction_OnlineBase = nullptr;
  Delete_Tree(OnlinePool_OnlineBase, old);
  if (q > p0) --q;
  // References are renumbered with the final position: moving 2 to 4 maps 2 to 4, 3 to 2 and 4 to
  // 3.
  Renumbering renumbering{p0, q};
  RenumberReferences(m, renumbering);
  FunctionScrollOffset_OnlineBase = 0;
  ActiveFunctionIndex_OnlineBase = q;
  OnlineFunction_OnlineBase = FunctionOf(m, q);
  ScrollFunction(5);
}

void UpdateFunctionPool_OnlineProcs() {
  for (int32_t row = 1; row <= 4; ++row) {
    const int32_t i = FunctionScrollOffset_OnlineBase + row;
    const int32_t item = Ana1_OnlineFill + 2 * (row - 1);
    char label[80] = "";
    // Rows show labels only for stored functions; the row flag compares the absolute number with
    // the active index.
    GenerateFunctionLabel_OnlineProcs(StringRef(label), i, true);
    SetItemText(item, ConstStringRef(label));
    FunctionRowOn[row - 1] = i == ActiveFunctionIndex_OnlineBase;
    char number[16] = "";
    Integer_Decode(i, StringRef(number), 0);
    SetItemText(item + 1, ConstStringRef(number));
    Redraw(item);
    Redraw(item + 1);
  }
}

void UpdateTraceCount_OnlineProcs() {
  if (FunctionRecord* f = OnlineFunction_OnlineBase)
    TraceSelection = uint8_t(TraceCountToTraceSelection_TraceBuffer(f->TraceCount));
}

void SetTraceCount_OnlineProcs() {
  FunctionRecord* f = OnlineFunction_OnlineBase;
  if (f == nullptr || Operating()) return;
  // The selection is written to the function only when the trace control itself is active; the
  // wave and rows are refreshed in any case.
  if (GetActiveItem_ModDialog(D()) == YTrace_OnlineFill)
    f->TraceCount = int16_t(TraceSelectionToTraceCount_TraceBuffer(TraceSelection));
  UpdateWave_OnlineProcs();
  UpdateFunctionPool_OnlineProcs();
}

void GenerateFunctionLabel_OnlineProcs(StringRef label, int32_t number, bool storedOnly) {
  Clear_Strings(label);
  FunctionRecord* f = FunctionOf(OnlineMethod_OnlineBase, number);
  if (f == nullptr) return;
  // A function that is not stored gives an empty label when storedOnly is set.
  if (storedOnly && !GetStore_Tree(f)) return;
  // A user-given name takes precedence over any built label.
  if (Length_Strings(ConstStringRef(f->Name)) > 0) {
    Assign_Strings(label, ConstStringRef(f->Name));
    return;
  }
  const uint8_t k = f->Kind;
  char digits[16] = "";
  auto number16 = [&](int32_t n) {
    digits[0] = '\0';
    Integer_Decode(n, StringRef(digits), 0);
    Concat_Strings(label, ConstStringRef(digits));
  };
  const char* binary = BinaryOperator_OnlineFill(k);
  const char* unary = UnaryOperator_OnlineFill(k);
  // A binary kind reads "a" then left operand, operator, right operand, so left 1, right 3 and
  // operator text op give "a1op3"; a unary kind is its operator text and the right operand, closed
  // by ")" except for kind 36.
  if (binary != nullptr) {
    Assign_Strings(label, "a");
    number16(f->LeftOperand);
    Concat_Strings(label, Ref(binary));
    number16(f->RightOperand);
  } else if (unary != nullptr) {
    Assign_Strings(label, Ref(unary));
    number16(f->RightOperand);
    if (k != 36) Concat_Strings(label, ")");
  } else {
    Assign_Strings(label, ConstStringRef(f->AutoName));
  }
  const bool readsNoTrace = k <= 3 || k == 24 || (k >= 27 && k <= 38) || k == 51 || k == 52 ||
                            (k >= 60 && k <= 65) || k == 73 || k == 74;
  // With fewer than two channels, kinds that read a trace get a trace suffix: TraceCount 2 gives
  // "_2", and a count of MaxTraces_OnlineBase+1 gives "_B1".
  if (C().MultiChannels < 2 && !readsNoTrace) {
    if (f->TraceCount <= MaxTraces_OnlineBase) {
      Concat_Strings(label, "_");
      number16(f->TraceCount);
    } else {
      Concat_Strings(label, "_B");
      number16(f->TraceCount - MaxTraces_OnlineBase);
    }
  }
}

