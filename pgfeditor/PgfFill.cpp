// The layout of the pulse generator editor's window and its three views.
#include "pgfeditor/PgfFill.h"

#include <cstring>

#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "pgfeditor/PgfDialog.h"
#include "pgfeditor/PgfProcs.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

constexpr uint8_t Plain = 0;
constexpr uint8_t Bold = Bold_TextStyle;
// Hidden items keep their place plus this offset on their left edge, so `ShownLeft` can recover
// the place with a remainder instead of storing it.
constexpr int32_t HiddenShift = 10000;

// Every helper in this file works on this one dialog record.
DialogRecord* D() { return &Dialog_PgfDialog; }

// Returns nullptr while the item array is not yet allocated or when the number lies outside 0 to
// `lastItem`; the helpers here check the result and skip a missing item.
DialogItem* It(int32_t item) {
  DialogRecord* d = D();
  if (d->items == nullptr || item < 0 || item > d->lastItem) return nullptr;
  return d->items[item];
}

// The length comes from `strlen`, so `text` must end in a NUL.
ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// True for the patch clamp and analysis program kinds, which label voltages and times in mV and
// ms; the other kinds get V and s.
bool PatchClampKinds() {
  return ProgramKind_StimBase == KindPatchClamp_StimBase || ProgramKind_StimBase == KindAnalysis_StimBase;
}

// Places are given as left x, BOTTOM y, width and height.
void FillItemField(int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t y, int32_t w,
                   int32_t h, int32_t textX, int32_t textY, uint8_t style) {
  // Every item starts at the setup's dialog font size. The per-item font and style changes below
  // therefore come after the fill, or this call would undo them.
  FillItemField_ModDialogUt(D(), item, kind, Ref(name), false, Ref(text), x, y, w, h, textX, textY,
                            Settings_Setup.DialogFontSize, style, 0, false, 0, 0, 0);
}

// Only sets `justification` to 1; an item number with no item is ignored.
void Centred(int32_t item) {
  if (DialogItem* it = It(item)) it->justification = 1;
}
// Moves only the check box inside an unchanged frame, and does nothing for other kinds. The
// channel table uses it to push the Store box 8 pixels and the LeakOn box 6 pixels to the right
// within their columns.
void MoveBox(int32_t item, int32_t dx) {
  DialogItem* it = It(item);
  if (it == nullptr || it->kind != CheckBox_ItemKind) return;
  it->specific.check.box.left = int16_t(it->specific.check.box.left + dx);
  it->specific.check.box.right = int16_t(it->specific.check.box.right + dx);
}

// A group frame: a text item whose label sits at (5, 13) or (5, 11).
void Frame(int32_t item, const char* name, const char* text, int32_t x, int32_t y, int32_t w, int32_t h,
           int32_t textY) {
  // Frames share one look: bold label text 5 pixels in from the left, with only the label's
  // vertical offset varying.
  FillItemField(item, Text_ItemKind, name, text, x, y, w, h, 5, textY, Bold);
}

// ---------------------------------------------------------------------------
// Hiding by a shift of 10000 pixels, moving, and the stored places.

bool HasBox(uint8_t kind) { return kind == CheckBox_ItemKind || kind == MultiCheck_ItemKind; }

// Moves the frame together with the inner rectangle that some kinds carry (a check box, or a
// pane's area), so both stay aligned. Coordinates are stored as int16, so positions must stay
// within that range; a shown left below 10000 plus the 10000 shift fits.
void ShiftItem(DialogItem& it, int32_t dx, int32_t dy) {
  auto shift = [dx, dy](GfxRect& r) {
    r.left = int16_t(r.left + dx);
    r.right = int16_t(r.right + dx);
    r.top = int16_t(r.top + dy);
    r.bottom = int16_t(r.bottom + dy);
  };
  shift(it.frame);
  if (HasBox(it.kind)) shift(it.specific.check.box);
  if (it.kind == Pane_ItemKind) shift(it.specific.pane.area);
}

// The left edge a hidden item gets, and the one it has when shown.
int32_t HiddenLeft(int32_t left) { return left % HiddenShift + HiddenShift; }
// For a left edge from 0 to 9999 the pair round-trips. Example: 102 hides to 10102 and shows back
// to 102. Hiding 10102 again gives 10102, so hiding or showing twice does not shift twice.
int32_t ShownLeft(int32_t left) { return left % HiddenShift; }

// The offset is whatever takes `frame.left` to its target, and the whole item moves by it, so the
// item's inner rectangles follow.
void HideRect(DialogItem& it) { ShiftItem(it, HiddenLeft(it.frame.left) - it.frame.left, 0); }
void ShowRect(DialogItem& it) { ShiftItem(it, ShownLeft(it.frame.left) - it.frame.left, 0); }

// The range is inclusive, and numbers without an item are skipped.
void HideItems(int32_t first, int32_t last) {
  for (int32_t i = first; i <= last; ++i)
    if (DialogItem* it = It(i)) HideRect(*it);
}
void ShowItems(int32_t first, int32_t last) {
  for (int32_t i = first; i <= last; ++i)
    if (DialogItem* it = It(i)) ShowRect(*it);
}

// Items move by the displacement between a reference item's old and new corner. Example: newTop
// 250 and oldTop 300 give dy = -50 for every item in first to last. A zero displacement returns
// before touching any item.
void MoveItems(int32_t first, int32_t last, int32_t newTop, int32_t oldTop, int32_t newLeft, int32_t oldLeft) {
  const int32_t dy = newTop - oldTop;
  const int32_t dx = newLeft - oldLeft;
  if (dx == 0 && dy == 0) return;
  for (int32_t i = first; i <= last; ++i)
    if (DialogItem* it = It(i)) ShiftItem(*it, dx, dy);
}

// A snapshot of an item's frame and text offsets. The first four fields follow `GfxRect`'s order,
// so they can be put back with a single brace initialiser.
struct StoredItem {
  int16_t top, left, bottom, right;
  int32_t textH, textV;
};
constexpr int32_t StoredCount = 6;
// These are the items the condensed view moves or enlarges. The order matters:
// `ShowViewItems_PgfFill` reads Execute's stored width from index 0.
constexpr int32_t StoredNumbers[StoredCount] = {Execute_PgfFill, AutoSample_PgfFill, SampleInt_PgfFill,
                                                SampleIntH_PgfFill, SweepNo_PgfFill, SweepNoH_PgfFill};
// Stays all zero until `StoreItemPos_PgfFill` runs; restoring before that would give the six items
// empty frames at the origin.
StoredItem StoredItems[StoredCount] = {};

// Puts the six items back exactly as stored. This undoes both the condensed view's moves and its
// enlargement of Execute, and it also restores their shown left edges.
void RestoreItemPos() {
  for (int32_t k = 0; k < StoredCount; ++k) {
    DialogItem* it = It(StoredNumbers[k]);
    if (it == nullptr) continue;
    const StoredItem& s = StoredItems[k];
    it->frame = GfxRect{s.top, s.left, s.bottom, s.right};
    it->textH = int16_t(s.textH);
    it->textV = int16_t(s.textV);
  }
}

// Group 1 spans 5 to 307, the range the cartoon view hides. The three group 2 ranges are the same
// ones the condensed view shows again. Group 3 holds only item 4.
void DefineItemGroups() {
  SetGroupRange_ModDialogUt(D(), 1, 5, 307);
  SetGroupRange_ModDialogUt(D(), 2, 5, 20);
  SetGroupRange_ModDialogUt(D(), 2, 33, 134);
  SetGroupRange_ModDialogUt(D(), 2, 147, 149);
  SetGroupRange_ModDialogUt(D(), 3, 4, 4);
}

// ---------------------------------------------------------------------------
// The areas of the window, top to bottom.

void FillPoolRow() {
  // The three view tabs are 115 pixels wide and start 112 pixels apart, so each overlaps the one
  // before it by 3 pixels.
  FillItemField(FullView_PgfFill, Pane_ItemKind, "FullView", "Full View", 2, 17, 115, 14, 20, 11, Plain);
  FillItemField(CondensedView_PgfFill, Pane_ItemKind, "CondensedView", "Condensed View", 114, 17, 115, 14, 20, 11,
                Plain);
  FillItemField(CartoonView_PgfFill, Pane_ItemKind, "CartoonView", "Cartoon View", 226, 17, 115, 14, 20, 11, Plain);
  for (int32_t item : {FullView_PgfFill, CondensedView_PgfFill, CartoonView_PgfFill}) Centred(item);
  // Six sequence switches are placed 90 pixels apart. The switch for slot i is item Seq0+2i and
  // its number label is the next item. Example: i = 2 puts the switch at x 231 and its label from
  // 214 to 231.
  for (int32_t i = 0; i < 6; ++i) {
    // The digit replaces the '0', so i = 3 names the switch "Seq3" and, below, its label "Seq3H".
    char name[8] = "Seq0";
    name[3] = char('0' + i);
    FillItemField(Seq0_PgfFill + 2 * i, Switch_ItemKind, name, "", 51 + 90 * i, 35, 71, 14, 0, 0, Plain);
    char label[8] = "Seq0H";
    label[3] = char('0' + i);
    // The number label ends where its button begins.
    FillItemField(Seq0_PgfFill + 2 * i + 1, Text_ItemKind, label, "", 34 + 90 * i, 35, 17, 14, 0, 0, Plain);
    Centred(Seq0_PgfFill + 2 * i + 1);
  }
  // Two 12-pixel buttons sit at each end of the switch row. The last switch ends at 572, just left
  // of the right pair at 575.
  FillItemField(BeginSeq_PgfFill, Button_ItemKind, "BeginSeq", "", 4, 34, 12, 12, 0, 0, Plain);
  FillItemField(LeftSeq_PgfFill, Button_ItemKind, "LeftSeq", "", 18, 34, 12, 12, 0, 0, Plain);
  FillItemField(RightSeq_PgfFill, Button_ItemKind, "RightSeq", "", 575, 34, 12, 12, 0, 0, Plain);
  FillItemField(EndSeq_PgfFill, Button_ItemKind, "EndSeq", "", 589, 34, 12, 12, 0, 0, Plain);
  Frame(Pool_PgfFill, "Pool", "Pool", 2, 57, 187, 19, 13);
  FillItemField(Load_PgfFill, Button_ItemKind, "Load", "LOAD", 37, 54, 46, 14, 0, 0, Bold);
  FillItemField(Merge_PgfFill, Button_ItemKind, "Merge", "MERGE", 86, 54, 52, 14, 0, 0, Bold);
  FillItemField(Save_PgfFill, Button_ItemKind, "Save", "SAVE", 141, 54, 46, 14, 0, 0, Bold);
  Frame(Sequence_PgfFill, "Sequence", "Name", 193, 57, 408, 19, 13);
  FillItemField(Entry_PgfFill, EditText_ItemKind, "Entry", "", 234, 54, 87, 14, 0, 0, Plain);
  Centred(Entry_PgfFill);
  FillItemField(List_PgfFill, Button_ItemKind, "List", "LIST", 326, 54, 50, 14, 0, 0, Bold);
  FillItemField(Copy_PgfFill, Button_ItemKind, "Copy", "COPY", 379, 54, 50, 14, 0, 0, Bold);
  FillItemField(Move_PgfFill, Button_ItemKind, "Move", "MOVE", 432, 54, 50, 14, 0, 0, Bold);
  FillItemField(Undo_PgfFill, Button_ItemKind, "Undo", "UNDO", 485, 54, 50, 14, 0, 0, Bold);
  FillItemField(Delete_PgfFill, Button_ItemKind, "Delete", "DELETE", 538, 54, 61, 14, 0, 0, Bold);
}

void FillTimingArea() {
  // The Auto Sample button exists only for the potentiostat. When it is there, Not Stored moves
  // from 210 to 289, clear of the button's right edge at 285.
  const bool autoSample = ProgramKind_StimBase == KindPotentiostat_StimBase;
  FillItemField(InteractiveMode_PgfFill, RadioButton_ItemKind, "InteractiveMode", "Interactive Mode", 2, 76, 103, 16,
                0, 0, Plain);
  FillItemField(GapFree_PgfFill, RadioButton_ItemKind, "GapFree", "Gap Free Mode", 106, 76, 100, 16, 0, 0, Plain);
  if (autoSample) FillItemField(AutoSample_PgfFill, Button_ItemKind, "AutoSample", "Auto Sample", 210, 75, 75, 14,
                                0, 0, Plain);
  FillItemField(NotStored_PgfFill, FramedBool_ItemKind, "NotStored", "Not Stored", autoSample ? 289 : 210, 74, 64,
                12, 0, 0, Plain);
  // Frames are given by their bottom, so this one spans y 79 to 141 around the fields below.
  Frame(Timing_PgfFill, "Timing", "Timing", 2, 141, 280, 62, 13);
  FillItemField(StartWait_PgfFill, List_ItemKind, "StartWait", "", 68, 94, 122, 12, 1, 0, Plain);
  FillItemField(SweepNoH_PgfFill, Text_ItemKind, "SweepNoH", "No of Sweeps", 15, 109, 86, 13, 0, 0, Plain);
  FillItemField(SweepNo_PgfFill, Drag_ItemKind, "SweepNo", "", 102, 108, 86, 12, 0, 0, Plain);
  FillItemField(SweepIntH_PgfFill, Text_ItemKind, "SweepIntH", "Sweep Interval", 15, 123, 86, 13, 0, 0, Plain);
  FillItemField(SweepInt_PgfFill, Drag_ItemKind, "SweepInt", "", 102, 122, 86, 12, 0, 0, Plain);
  FillItemField(SampleIntH_PgfFill, Text_ItemKind, "SampleIntH", "Sample Interval", 15, 137, 86, 13, 0, 0, Plain);
  FillItemField(SampleInt_PgfFill, Drag_ItemKind, "SampleInt", "", 102, 136, 86, 12, 0, 0, Plain);
  for (int32_t item : {SweepNo_PgfFill, SweepInt_PgfFill, SampleInt_PgfFill}) Centred(item);
  // The sample interval with its frequency ("100. µs  (10.0kHz)") fits its
  // field a point smaller and condensed.
  if (DialogItem* it = It(SampleInt_PgfFill); it != nullptr && it->fontSize > 1) {
    // The guard keeps the font size at 1 or above. The style is replaced here, not combined with
    // the existing bits as it is for StartTime's label.
    it->fontSize = int16_t(it->fontSize - 1);
    it->textStyle = Condense_TextStyle;
  }
  FillItemField(ExtTrigger_PgfFill, List_ItemKind, "ExtTrigger", "", 191, 94, 86, 12, 0, 0, Plain);
  FillItemField(ScanRate_PgfFill, List_ItemKind, "ScanRate", "", 191, 108, 86, 12, 0, 0, Plain);
  // The two labels end where their fields begin, a point smaller to fit.
  FillItemField(188, Text_ItemKind, "StartSegH", "StartSeg", 190, 122, 50, 13, 1, 0, Plain);
  FillItemField(StartSeg_PgfFill, Drag_ItemKind, "StartSeg", "", 240, 122, 37, 12, 0, 0, Plain);
  FillItemField(190, Text_ItemKind, "StartTimeH", "StartTime", 190, 136, 50, 13, 1, 0, Plain);
  // "StartTime" reaches its field's frame in the dialog font; condensed it
  // ends clear of it.
  if (DialogItem* it = It(190)) it->textStyle |= Condense_TextStyle;
  // Both labels lose one point under the same guard that keeps the size at 1 or above.
  for (int32_t item : {188, 190})
    if (DialogItem* it = It(item); it != nullptr && it->fontSize > 1) it->fontSize = int16_t(it->fontSize - 1);
  FillItemField(StartTime_PgfFill, Drag_ItemKind, "StartTime", "", 240, 136, 37, 12, 0, 0, Plain);
  Centred(StartSeg_PgfFill);
  Centred(StartTime_PgfFill);
  FillItemField(Checking_PgfFill, Switch_ItemKind, "Checking", "Checking", 294, 93, 106, 14, 0, 0, Bold);
  FillItemField(Photometry_PgfFill, Button_ItemKind, "Photometry", "Photometry Wave", 294, 75, 106, 14, 0, 0, Bold);
  // Photometry and Imaging are given the same rectangle at 294, 75.
  FillItemField(Imaging_PgfFill, Button_ItemKind, "Imaging", "Imaging Wave", 294, 75, 106, 14, 0, 0, Bold);
  FillItemField(SineWave_PgfFill, Button_ItemKind, "SineWave", "Sine Wave", 404, 75, 96, 14, 0, 0, Bold);
  FillItemField(ChirpWave_PgfFill, Button_ItemKind, "ChirpWave", "Chirp Wave", 404, 93, 96, 14, 0, 0, Bold);
  FillItemField(SquareWave_PgfFill, Button_ItemKind, "SquareWave", "Square Wave", 504, 75, 96, 14, 0, 0, Bold);
  FillItemField(Execute_PgfFill, Button_ItemKind, "Execute", "EXECUTE", 515, 93, 85, 14, 0, 0, Bold);
  // The gap-free pair shows its choice against the bound flag: Interactive
  // is selected while the flag is FALSE.
  if (DialogItem* it = It(InteractiveMode_PgfFill)) it->specific.check.offValue = 1;
}

void FillLengthArea() {
  Frame(SwpLength_PgfFill, "SwpLength", "Sweep Length", 300, 141, 302, 44, 13);
  // Each of the three rows holds a label and two number fields 13 pixels apart at y 112, 125 and
  // 138. Only the number fields are centred.
  const struct {
    int32_t item;
    ItemKind kind;
    const char* name;
    const char* text;
    int32_t x, y, w, h;
  } items[] = {
      {297, Text_ItemKind, "TotalSwpH", "Total", 404, 112, 53, 13},
      {TotSwpTime_PgfFill, FramedNumber_ItemKind, "TotSwpTime", "", 457, 112, 70, 12},
      {TotSwpPoint_PgfFill, FramedNumber_ItemKind, "TotSwpPoint", "", 528, 112, 70, 12},
      {300, Text_ItemKind, "StoredSwpH", "Stored", 404, 125, 53, 13},
      {StoredSwpTime_PgfFill, FramedNumber_ItemKind, "StoredSwpTime", "", 457, 125, 70, 12},
      {StoredSwpBytes_PgfFill, FramedNumber_ItemKind, "StoredSwpBytes", "", 528, 125, 70, 12},
      {293, Text_ItemKind, "StimChnH", "Stimulus", 404, 138, 53, 13},
      {StimChnTime_PgfFill, FramedNumber_ItemKind, "StimChnTime", "", 457, 138, 70, 12},
      {StimChnPoint_PgfFill, FramedNumber_ItemKind, "StimChnPoint", "", 528, 138, 70, 12},
  };
  for (const auto& i : items) {
    FillItemField(i.item, i.kind, i.name, i.text, i.x, i.y, i.w, i.h, 0, 0, Plain);
    if (i.kind == FramedNumber_ItemKind) Centred(i.item);
  }
  // This bold heading shares the Stimulus row's height and sits at the frame's left edge, 300.
  FillItemField(294, Text_ItemKind, "ChnLength", "Channel Length", 300, 138, 94, 13, 5, 11, Bold);
}

void FillChannelTable() {
  // Decides whether the leak column headings and the LeakOn and LMode columns are created at all.
  const bool leaks = Settings_Setup.ShowPgfLeaks;
  FillItemField(SetChan_PgfFill, Drag_ItemKind, "SetChan", "", 5, 157, 50, 12, 0, 0, Plain);
  Centred(SetChan_PgfFill);
  FillItemField(PageUpChan_PgfFill, Button_ItemKind, "PageUpChan", "", 5, 171, 12, 12, 0, 0, Plain);
  FillItemField(UpChan_PgfFill, Button_ItemKind, "UpChan", "", 5, 185, 12, 12, 0, 0, Plain);
  FillItemField(DownChan_PgfFill, Button_ItemKind, "DownChan", "", 5, 199, 12, 12, 0, 0, Plain);
  FillItemField(PageDownChan_PgfFill, Button_ItemKind, "PageDownChan", "", 5, 213, 12, 12, 0, 0, Plain);
  // The DA and AD backgrounds end at y 217. The full view places the segment table 3 pixels below
  // DacChanBack's bottom.
  FillItemField(DacChanBack_PgfFill, Text_ItemKind, "DacChanBack", "", 4, 217, 286, 73, 0, 0, Plain);
  FillItemField(222, Text_ItemKind, "ChanDA", "DA", 57, 157, 59, 12, 5, 10, Bold);
  FillItemField(231, Text_ItemKind, "ChanDAUnit", "Unit", 116, 157, 25, 12, 0, 0, Plain);
  FillItemField(233, Text_ItemKind, "ChanStimID", "Stimulus -> DA", 143, 157, 118, 12, 0, 0, Plain);
  // The column headings end where the next begins.
  if (leaks) FillItemField(234, Text_ItemKind, "ChanLeakOn", "Leak", 261, 157, 29, 12, 0, 0, Plain);
  FillItemField(AdcChanBack_PgfFill, Text_ItemKind, "AdcChanBack", "", 288, 217, 314, 73, 0, 0, Plain);
  FillItemField(223, Text_ItemKind, "ChanAD", "AD", 290, 157, 58, 12, 5, 10, Bold);
  FillItemField(224, Text_ItemKind, "ChanY", "Unit", 348, 157, 22, 12, 0, 0, Plain);
  FillItemField(230, Text_ItemKind, "Link", "Link", 370, 157, 30, 12, 0, 0, Plain);
  FillItemField(225, Text_ItemKind, "ChanCompr", "Compr.", 400, 157, 49, 12, 0, 0, Plain);
  FillItemField(227, Text_ItemKind, "ChanPts", "Points", 449, 157, 39, 12, 0, 0, Plain);
  FillItemField(228, Text_ItemKind, "ChanStore", "Store", 488, 157, 29, 12, 0, 0, Plain);
  FillItemField(232, Text_ItemKind, "ChanZero", "Zero", 518, 157, 28, 12, 0, 0, Plain);
  if (leaks) FillItemField(229, Text_ItemKind, "ChanLMode", "Leak", 546, 157, 49, 12, 0, 0, Plain);
  for (int32_t item : {222, 231, 233, 223, 224, 230, 225, 227, 228, 232, 229}) Centred(item);

  // `k` is the column index that `ChnItem_PgfFill` combines with a row to give that cell's item
  // number. `leakOnly` columns are skipped when leaks are hidden.
  const struct {
    int32_t k;
    ItemKind kind;
    const char* suffix;  // after "Chan" and the row number
    int32_t x, y, w, h;
    bool leakOnly;
  } columns[] = {
      {Chan_PgfFill, Switch_ItemKind, "", 18, 172, 39, 14, false},
      {ChanDA_PgfFill, List_ItemKind, "DA", 57, 171, 57, 12, false},
      {ChanAD_PgfFill, List_ItemKind, "AD", 290, 171, 57, 12, false},
      {ChanY_PgfFill, EditText_ItemKind, "Y", 349, 171, 21, 12, false},
      {ChanComp_PgfFill, Drag_ItemKind, "Comp", 403, 171, 36, 12, false},
      {ChanCompM_PgfFill, List_ItemKind, "CompM", 440, 171, 10, 12, false},
      {ChanPts_PgfFill, FramedNumber_ItemKind, "Pts", 452, 172, 39, 13, false},
      {ChanStore_PgfFill, CheckBox_ItemKind, "Store", 492, 171, 27, 12, false},
      {ChanLMode_PgfFill, List_ItemKind, "LMode", 550, 171, 47, 12, true},
      {ChanLink_PgfFill, Drag_ItemKind, "Dac", 372, 171, 29, 12, false},
      {ChanDAUnit_PgfFill, EditText_ItemKind, "DAUnit", 116, 171, 25, 12, false},
      {ChanZero_PgfFill, Drag_ItemKind, "Zero", 521, 171, 27, 12, false},
      {ChanStimID_PgfFill, List_ItemKind, "StimID", 143, 171, 118, 12, false},
      {ChanLeakOn_PgfFill, CheckBox_ItemKind, "LeakOn", 261, 171, 23, 12, true},
  };
  // Rows are 14 pixels apart. Example: row 2 with suffix "DA" gives "Chan2DA" at y 185. The row
  // switch is named "Chan2" and shows that name in bold.
  for (int32_t r = 1; r <= ChnRows_PgfFill; ++r) {
    for (const auto& c : columns) {
      if (c.leakOnly && !leaks) continue;
      char name[24] = "Chan";
      name[4] = char('0' + r);
      name[5] = '\0';
      Concat_Strings(name, Ref(c.suffix));
      const int32_t item = ChnItem_PgfFill(r, c.k);
      const bool isButton = c.k == Chan_PgfFill;
      FillItemField(item, c.kind, name, isButton ? name : "", c.x, c.y + 14 * (r - 1), c.w, c.h, 0, 0,
                    isButton ? Bold : Plain);
      Centred(item);
    }
    // The boxes are moved after the fill because the fill sets their place from the frame.
    MoveBox(ChnItem_PgfFill(r, ChanStore_PgfFill), 8);
    MoveBox(ChnItem_PgfFill(r, ChanLeakOn_PgfFill), 6);
  }
}

void FillSegmentTable() {
  Frame(SegmentsH_PgfFill, "SegmentsH", "Segments", 2, 355, 496, 135, 11);
  // A single test sets the units for every labelled row in the table.
  const bool milli = PatchClampKinds();
  const char* volts = milli ? " [mV]" : " [V]";
  const char* times = milli ? " [ms]" : " [s]";
  // Each label is filled empty, then its text and unit are built in the item's own text buffer.
  // Example: "Voltage" and " [mV]" give "Voltage [mV]"; a null unit leaves the text alone.
  auto row = [&](int32_t item, const char* name, const char* text, const char* unit, int32_t y) {
    FillItemField(item, Text_ItemKind, name, "", 4, y, 94, 13, 0, 0, Plain);
    if (DialogItem* it = It(item)) {
      Assign_Strings(it->text, Ref(text));
      if (unit != nullptr) Concat_Strings(it->text, Ref(unit));
    }
  };
  // The row labels are items 33 to 40, 14 pixels apart from y 250 to 348, in the same range the
  // condensed view keeps shown.
  row(33, "SegRow1", "Segment Class", nullptr, 250);
  row(34, "SegRow2", "Voltage", volts, 264);
  row(35, "SegRow3", "Duration", times, 278);
  row(36, "SegRow4", "V-incr. Mode", nullptr, 292);
  row(37, "SegRow5", "V-fact./incr.", volts, 306);
  row(38, "SegRow6", "t-incr. Mode", nullptr, 320);
  row(39, "SegRow7", "t-fact./incr.", times, 334);
  row(40, "SegRow8", "Scan Rate [V/s]", nullptr, 348);
  FillItemField(BeginSeg_PgfFill, Button_ItemKind, "BeginSeg", "", 70, 235, 12, 12, 0, 0, Plain);
  FillItemField(LeftSeg_PgfFill, Button_ItemKind, "LeftSeg", "", 84, 235, 12, 12, 0, 0, Plain);
  FillItemField(RightSeg_PgfFill, Button_ItemKind, "RightSeg", "", 468, 235, 12, 12, 0, 0, Plain);
  FillItemField(EndSeg_PgfFill, Button_ItemKind, "EndSeg", "", 482, 235, 12, 12, 0, 0, Plain);

  // One set of these items exists per segment column, each column shifted 66 pixels right. Vtype
  // and Ttype sit left of Ampl and Dur, and Vfact and Tfact left of Vinc and Tinc, sharing their
  // rows.
  const struct {
    int32_t k;
    ItemKind kind;
    const char* name;
    const char* text;
    int32_t x, y, w, h;
  } columns[] = {
      {Store_PgfFill, List_ItemKind, "Store", "---", 120, 236, 44, 12},
      {Class_PgfFill, List_ItemKind, "Class", "---", 100, 250, 64, 12},
      {Ampl_PgfFill, Drag_ItemKind, "Ampl", "---", 120, 264, 44, 12},
      {Dur_PgfFill, Drag_ItemKind, "Dur", "---", 120, 278, 44, 12},
      {Vmode_PgfFill, List_ItemKind, "Vmode", "---", 100, 292, 64, 12},
      {Vinc_PgfFill, Drag_ItemKind, "Vinc", "---", 132, 306, 32, 12},
      {Tmode_PgfFill, List_ItemKind, "Tmode", "---", 100, 320, 64, 12},
      {Tinc_PgfFill, Drag_ItemKind, "Tinc", "---", 132, 334, 32, 12},
      {ScanRateCol_PgfFill, Drag_ItemKind, "ScanRate", "", 100, 348, 64, 12},
      {Vtype_PgfFill, List_ItemKind, "Vtype", "", 100, 264, 20, 12},
      {Ttype_PgfFill, List_ItemKind, "Ttype", "", 100, 278, 20, 12},
      {Vfact_PgfFill, Drag_ItemKind, "Vfact", "", 100, 306, 32, 12},
      {Tfact_PgfFill, Drag_ItemKind, "Tfact", "", 100, 334, 32, 12},
      // The column number, left of its store list.
      {SegH_PgfFill, Text_ItemKind, "SegH", "", 98, 236, 22, 14},
  };
  // Item names get the column digit appended. Example: column 3 of Ampl becomes "Ampl3" at x 120 +
  // 132 = 252.
  for (int32_t c = 1; c <= SegColumns_PgfFill; ++c) {
    for (const auto& col : columns) {
      char name[24];
      Assign_Strings(name, Ref(col.name));
      char digit[2] = {char('0' + c), '\0'};
      Concat_Strings(name, digit);
      int32_t w = col.w;
      // Only column 6's store list is narrowed to 14 pixels.
      if (c == 6 && col.k == Store_PgfFill) w = 14;
      const int32_t item = SegItem_PgfFill(c, col.k);
      // The column header's text is its own digit, with fixed text offsets and no centring.
      if (col.k == SegH_PgfFill) {
        FillItemField(item, Text_ItemKind, name, digit, col.x + 66 * (c - 1), col.y, w, col.h, 7, 11, Plain);
      } else {
        FillItemField(item, col.kind, name, col.text, col.x + 66 * (c - 1), col.y, w, col.h, 0, 0, Plain);
        Centred(item);
      }
      // "First Sweep" and "Not Stored" fit the store lists a point smaller
      // and condensed.
      if (col.k == Store_PgfFill) {
        if (DialogItem* it = It(item); it != nullptr && it->fontSize > 1) {
          it->fontSize = int16_t(it->fontSize - 1);
          it->textStyle = Condense_TextStyle;
        }
      }
      // The 20 pixels of a source list show its first four letters ("val",
      // "hold", "E-in", "p10") a point smaller and condensed; the whole
      // names are in its menu.
      if (col.k == Vtype_PgfFill || col.k == Ttype_PgfFill) {
        if (DialogItem* it = It(item); it != nullptr && it->fontSize > 1) {
          it->fontSize = int16_t(it->fontSize - 1);
          it->textStyle = Condense_TextStyle;
          // `maxLength` of 4 matches the existing note about showing four letters.
          it->maxLength = 4;
        }
      }
    }
  }
}

void FillMiscColumn() {
  // True for every program kind value up to and including the potentiostat's, so this depends on
  // the order of those kind constants.
  const bool amplMode = ProgramKind_StimBase <= KindPotentiostat_StimBase;
  // The filter factor fields exist only while `ActiveAmpl` is 5 or less.
  const bool filter = Settings_Setup.ActiveAmpl <= 5;
  Frame(MiskH_PgfFill, "MiskH", "", 501, 355, 101, 135, 11);
  FillItemField(OwnTime_PgfFill, List_ItemKind, "OwnTime", "", 505, 235, 94, 12, 0, 0, Plain);
  FillItemField(CondBreakH_PgfFill, List_ItemKind, "CondBreakH", "", 505, 249, 54, 12, 0, 0, Plain);
  FillItemField(CondBreak_PgfFill, Drag_ItemKind, "CondBreak", "", 561, 249, 38, 12, 0, 0, Plain);
  Centred(CondBreak_PgfFill);
  if (amplMode) FillItemField(AmplMode_PgfFill, List_ItemKind, "AmplMode", "", 505, 263, 94, 12, 0, 0, Plain);
  // Without the mode list the items below move up by its 14 pixels, without
  // the filter factor by the factor's 30.
  const int32_t up1 = amplMode ? 0 : 14;
  // Example: no mode list and no filter give up1 = 14 and up2 = 44, so the Analysis label's bottom
  // moves from 310 to 266.
  const int32_t up2 = up1 + (filter ? 0 : 30);
  if (filter) {
    FillItemField(FiltFactorH_PgfFill, Text_ItemKind, "FiltFactorH", "Filter Factor", 505, 279 - up1, 94, 13, 0, 0,
                  Plain);
    FillItemField(FiltFactor_PgfFill, Drag_ItemKind, "FiltFactor", "", 505, 293 - up1, 94, 12, 0, 0, Plain);
    Centred(FiltFactorH_PgfFill);
    Centred(FiltFactor_PgfFill);
  }
  FillItemField(AnalNameH_PgfFill, Text_ItemKind, "AnalNameH", "Analysis:          ", 505, 310 - up2, 94, 14, 0, 0,
                Plain);
  FillItemField(AnalEdit_PgfFill, Button_ItemKind, "AnalEdit", "Edit", 565, 309 - up2, 32, 12, 0, 0, Plain);
  FillItemField(AnalName_PgfFill, EditText_ItemKind, "AnalName", "", 505, 323 - up2, 94, 12, 0, 0, Plain);
  Centred(AnalNameH_PgfFill);
  Centred(AnalName_PgfFill);
  FillItemField(168, Text_ItemKind, "RelXSegH", "Rel X-seg", 505, 337 - up2, 56, 13, 0, 0, Plain);
  FillItemField(RelXSeg_PgfFill, Drag_ItemKind, "RelXSeg", "", 561, 337 - up2, 38, 12, 0, 0, Plain);
  FillItemField(170, Text_ItemKind, "RelYSegH", "Rel Y-seg", 505, 351 - up2, 56, 13, 0, 0, Plain);
  FillItemField(RelYSeg_PgfFill, Drag_ItemKind, "RelYSeg", "", 561, 351 - up2, 38, 12, 0, 0, Plain);
  Centred(RelXSeg_PgfFill);
  Centred(RelYSeg_PgfFill);
  // The labels end where their fields begin.
  FillItemField(165, Text_ItemKind, "DacDelayH", "Delay: DA", 176, 371, 55, 13, 0, 0, Plain);
  FillItemField(DacDelay_PgfFill, FramedNumber_ItemKind, "DacDelay", "", 231, 371, 42, 12, 0, 0, Plain);
  FillItemField(166, Text_ItemKind, "AdcDelayH", "AD", 276, 371, 21, 13, 0, 0, Plain);
  FillItemField(AdcDelay_PgfFill, FramedNumber_ItemKind, "AdcDelay", "", 297, 371, 42, 12, 0, 0, Plain);
  Centred(DacDelay_PgfFill);
  Centred(AdcDelay_PgfFill);
  FillItemField(PictMode_PgfFill, List_ItemKind, "PictMode", "", 6, 371, 168, 12, 1, 0, Plain);
  FillItemField(PgfWindow_PgfFill, GWindow_ItemKind, "PgfWindow", "", 6, 479, 333, 105, 0, 0, Plain);
  FillItemField(304, Text_ItemKind, "TracesH", "Traces", 104, 529, 68, 16, 0, 0, Plain);
  FillItemField(Traces_PgfFill, FramedNumber_ItemKind, "Traces", "", 146, 527, 24, 12, 0, 0, Plain);
  Centred(Traces_PgfFill);
  // The list is given a negative left edge, so its right edge falls at x -178 whatever
  // `SwitchListWidth_DialogUt` is.
  FillItemField(WindowSwitch_PgfFill, List_ItemKind, "WindowSwitch", "", -178 - SwitchListWidth_DialogUt, 527,
                SwitchListWidth_DialogUt, 12, 0, 0, Plain);
  // AutoRange is created only for the potentiostat with slow acquisition allowed. With the leak
  // frame present it sits at y 527; otherwise it takes y 413, where the leak rows would be.
  if (ProgramKind_StimBase == KindPotentiostat_StimBase && State_StimBase.SlowAcqAllowed) {
    if (Settings_Setup.ShowPgfLeaks)
      FillItemField(AutoRange_PgfFill, List_ItemKind, "AutoRange", "", 349, 527, 120, 12, 0, 0, Plain);
    else
      FillItemField(AutoRange_PgfFill, List_ItemKind, "AutoRange", "", 346, 413, 120, 12, 0, 0, Plain);
  }
}

void FillParameters() {
  // Ten parameter pairs are placed 59 pixels apart. The drag field is at FirstParam+2i with y 509,
  // and its edit-text label is the next item, 13 pixels higher.
  for (int32_t i = 0; i < 10; ++i) {
    char name[8] = "p0";
    name[1] = char('0' + i);
    FillItemField(FirstParam_PgfFill + 2 * i, Drag_ItemKind, name, "", 6 + 59 * i, 509, 57, 12, 0, 0, Plain);
    Centred(FirstParam_PgfFill + 2 * i);
    // A click edits the value; the drag item's value menu is not offered.
    if (DialogItem* it = It(FirstParam_PgfFill + 2 * i)) it->clickEdits = true;
    char label[8] = "p0H";
    label[1] = char('0' + i);
    FillItemField(FirstParam_PgfFill + 2 * i + 1, EditText_ItemKind, label, "", 6 + 59 * i, 496, 57, 13, 0, 0,
                  Plain);
    Centred(FirstParam_PgfFill + 2 * i + 1);
    if (DialogItem* it = It(FirstParam_PgfFill + 2 * i + 1)) {
      // The label starts as "p" plus the digit, for example "p7", in the item's own buffer; the
      // fill itself left it empty.
      Assign_Strings(it->text, "p");
      char digit[2] = {char('0' + i), '\0'};
      Concat_Strings(it->text, digit);
    }
  }
}

void FillHoldingAndLeaks() {
  const bool milli = PatchClampKinds();
  // The frame's title follows the same unit choice as the segment table.
  Frame(VholdH_PgfFill, "VholdH", milli ? "V-membrane [mV]  (display)" : "E-initial [V]  (display)", 343, 395, 259, 37,
        13);
  FillItemField(Vmemb_PgfFill, Drag_ItemKind, "Vmemb", "", 367, 389, 67, 12, 0, 0, Plain);
  Centred(Vmemb_PgfFill);
  FillItemField(HoldLastSeg_PgfFill, CheckBox_ItemKind, "HoldLastSeg", "Set Last Seg. Amplitude", 453, 390, 146, 14, 0,
                0, Plain);
  // When leaks are hidden, none of the leak items below are filled.
  if (!Settings_Setup.ShowPgfLeaks) return;
  Frame(LeakH_PgfFill, "LeakH", "Leak Pulses", 343, 479, 259, 81, 11);
  FillItemField(LeakMax_PgfFill, Text_ItemKind, "LeakMax", "", 427, 411, 168, 13, 0, 0, Plain);
  FillItemField(183, Text_ItemKind, "LeakNoH", "No of Leaks", 346, 428, 80, 13, 0, 0, Plain);
  FillItemField(LeakNo_PgfFill, Drag_ItemKind, "LeakNo", "", 428, 427, 75, 12, 0, 0, Plain);
  FillItemField(181, Text_ItemKind, "LeakDelayH", "Leak Delay", 346, 442, 80, 13, 0, 0, Plain);
  FillItemField(LeakDelay_PgfFill, Drag_ItemKind, "LeakDelay", "", 428, 441, 75, 12, 0, 0, Plain);
  FillItemField(176, Text_ItemKind, "LeakSizeH", "Leak Size", 346, 456, 80, 13, 0, 0, Plain);
  FillItemField(LeakSize_PgfFill, Drag_ItemKind, "LeakSize", "", 428, 455, 75, 12, 0, 0, Plain);
  FillItemField(LeakHoldH_PgfFill, Text_ItemKind, "LeakHoldH", milli ? "Leak Hold [mV]" : "Leak Hold", 346, 470, 81,
                13, 0, 0, Plain);
  // "Leak Hold [mV]" reaches the field's frame in the dialog font; condensed
  // it ends clear of it.
  if (DialogItem* it = It(LeakHoldH_PgfFill)) it->textStyle |= Condense_TextStyle;
  FillItemField(LeakHold_PgfFill, Drag_ItemKind, "LeakHold", "", 428, 469, 75, 12, 0, 0, Plain);
  for (int32_t item : {LeakNo_PgfFill, LeakDelay_PgfFill, LeakSize_PgfFill, LeakHold_PgfFill}) Centred(item);
  FillItemField(LeakAlt_PgfFill, Switch_ItemKind, "LeakAlt", "Leak Alternate", 510, 442, 90, 14, 0, 0, Plain);
  FillItemField(AltLeakAlt_PgfFill, Switch_ItemKind, "AltLeakAlt", "Alt.Leak Average", 510, 456, 90, 14, 0, 0, Plain);
  FillItemField(RelLeakHold_PgfFill, List_ItemKind, "RelLeakHold", "", 511, 469, 85, 12, 0, 0, Plain);
}

}  // namespace

// View kind 1 is the cartoon view, the only narrow one; this uses the same kind numbers
// `ShowViewItems_PgfFill` stores.
int32_t DialogWidth_PgfFill() { return Settings_Setup.PgfViewKind == 1 ? 345 : 604; }

// The heights are 130 for cartoon (1), 286 for condensed (2) and 531 for full (0) or any other
// value.
int32_t DialogHeight_PgfFill() {
  switch (Settings_Setup.PgfViewKind) {
    case 1: return 130;
    case 2: return 286;
    default: return 531;
  }
}

// The areas are filled top to bottom; groups, colours and the scan rate adjustment come after
// every item exists. `CustomColors_PgfFill` is passed as a procedure, not called here.
void FillDialog_PgfFill() {
  FillPoolRow();
  FillTimingArea();
  FillLengthArea();
  FillChannelTable();
  FillSegmentTable();
  FillMiscColumn();
  FillParameters();
  FillHoldingAndLeaks();
  DefineItemGroups();
  SetColors_DialogUt(D(), CustomColors_PgfFill);
  AddaptScanRate_PgfProcs(false, false);
}

void FinishLayout_PgfFill() {
  // The framework's preparation of the items gives every item its kind's
  // procedures and no group; the frames and groups are the window's own.
  DefineItemGroups();
  // A frame gets the framed-text drawing procedure only while its item is still a text item, so an
  // unfilled or changed item is left as it is.
  for (int32_t item : {Pool_PgfFill, Sequence_PgfFill, Timing_PgfFill, SwpLength_PgfFill, SegmentsH_PgfFill,
                       MiskH_PgfFill, VholdH_PgfFill, LeakH_PgfFill})
    if (DialogItem* it = It(item); it != nullptr && it->kind == Text_ItemKind)
      it->drawItemProc = FrameText_ModDialogIcons;
}

// Takes the snapshot that `RestoreItemPos` and the condensed view's Execute width check read. It
// must run while the six items sit at their full-view places; a later call would store moved
// positions.
void StoreItemPos_PgfFill() {
  for (int32_t k = 0; k < StoredCount; ++k) {
    DialogItem* it = It(StoredNumbers[k]);
    if (it == nullptr) continue;
    StoredItems[k] = StoredItem{it->frame.top, it->frame.left, it->frame.bottom, it->frame.right, it->textH,
                                it->textV};
  }
}

// The cartoon view wins over condensed, and neither means full. `full` only sets the Full tab's
// flag. The chosen kind goes to `PgfViewKind` as 0 full, 1 cartoon, 2 condensed, which the width
// and height functions read.
void ShowViewItems_PgfFill(bool full, bool condensed, bool cartoon, bool redraw) {
  DialogRecord* d = D();
  if (d->items == nullptr) return;
  // All three tabs are made plain, then only the chosen one is made bold.
  for (int32_t item : {FullView_PgfFill, CondensedView_PgfFill, CartoonView_PgfFill})
    if (DialogItem* it = It(item)) it->textStyle = Plain;
  int32_t view = 0;
  int32_t tab = FullView_PgfFill;
  if (cartoon) {
    view = 1;
    tab = CartoonView_PgfFill;
  } else if (condensed) {
    view = 2;
    tab = CondensedView_PgfFill;
  }
  Settings_Setup.PgfViewKind = uint8_t(view);
  if (DialogItem* it = It(tab)) it->textStyle = Bold;
  // Writes the tab's flag only when the item is bound to one. Example: all three arguments false
  // leave view 0 and set only the Full flag true.
  auto setTab = [](int32_t item, bool on) {
    if (DialogItem* it = It(item); it != nullptr && it->valueAddress != nullptr)
      *static_cast<bool*>(it->valueAddress) = on;
  };
  setTab(FullView_PgfFill, full || (!cartoon && !condensed));
  setTab(CondensedView_PgfFill, condensed);
  setTab(CartoonView_PgfFill, cartoon);

  // The picture keeps its size; only its top-left corner changes below, measured from where it
  // was.
  DialogItem& picture = *It(PgfWindow_PgfFill);
  const int32_t oldTop = picture.frame.top;
  const int32_t oldLeft = picture.frame.left;
  const int32_t height = picture.frame.bottom - picture.frame.top;
  const int32_t width = picture.frame.right - picture.frame.left;
  const int32_t oldSegmentTop = It(SegmentsH_PgfFill)->frame.top;
  int32_t newSegmentTop = oldSegmentTop;
  int32_t newTop = oldTop;
  int32_t newLeft = oldLeft;

  // The full view shows every item from 5 to 307. It puts the segment table 3 pixels below the DA
  // background and the picture 3 pixels below PictMode, then returns the six stored items to their
  // snapshot.
  if (view == 0) {
    ShowItems(5, 307);
    newSegmentTop = It(DacChanBack_PgfFill)->frame.bottom + 3;
    newLeft = It(PictMode_PgfFill)->frame.left;
    newTop = It(PictMode_PgfFill)->frame.bottom + 3;
    RestoreItemPos();
  } else if (view == 1) {
    HideItems(5, 307);
    newLeft = ShownLeft(It(FullView_PgfFill)->frame.left) + 4;
    newTop = It(FullView_PgfFill)->frame.bottom + 4;
  } else {
    HideItems(5, 307);
    ShowItems(5, 20);
    ShowItems(33, 134);
    ShowItems(147, 149);
    newSegmentTop = It(Pool_PgfFill)->frame.top;
    newLeft = ShownLeft(It(PictMode_PgfFill)->frame.left);
    newTop = newSegmentTop + (It(SegmentsH_PgfFill)->frame.bottom - It(SegmentsH_PgfFill)->frame.top) + 4;
    const DialogItem& sweepNoH = *It(SweepNoH_PgfFill);
    const int32_t sweepTop = newTop + 8;
    const int32_t sweepLeft = newLeft + width + 8;
    // The inclusive range moves the sweep count field and its label together, by the label's
    // displacement, to 8 pixels right of the picture and 8 below its top.
    MoveItems(SweepNo_PgfFill, SweepNoH_PgfFill, sweepTop, sweepNoH.frame.top, sweepLeft, sweepNoH.frame.left);
    const DialogItem& sampleH = *It(SampleIntH_PgfFill);
    // The sample interval pair goes 8 pixels under the sweep label, aligned with its left edge.
    MoveItems(SampleInt_PgfFill, SampleIntH_PgfFill, It(SweepNoH_PgfFill)->frame.bottom + 8, sampleH.frame.top,
              It(SweepNoH_PgfFill)->frame.left, sampleH.frame.left);
    const DialogItem& sample = *It(SampleInt_PgfFill);
    DialogItem& autoSample = *It(AutoSample_PgfFill);
    // Auto Sample goes one pixel under the sample interval field, at the same left edge.
    MoveItems(AutoSample_PgfFill, AutoSample_PgfFill, sample.frame.bottom + 1, autoSample.frame.top,
              sample.frame.left, autoSample.frame.left);
    DialogItem& execute = *It(Execute_PgfFill);
    const StoredItem& storedExecute = StoredItems[0];
    const int32_t storedWidth = storedExecute.right - storedExecute.left;
    // Execute goes 8 pixels under Auto Sample, with its left edge half the stored width to the
    // left. Example: stored width 85 puts it 42 pixels left of Auto Sample's left edge.
    MoveItems(Execute_PgfFill, Execute_PgfFill, autoSample.frame.bottom + 8, execute.frame.top,
              autoSample.frame.left - storedWidth / 2, execute.frame.left);
    const int32_t w = execute.frame.right - execute.frame.left;
    const int32_t h = execute.frame.bottom - execute.frame.top;
    // The size is doubled only while Execute's width still equals the stored width, so repeated
    // condensed calls do not keep growing it. Example: 85 by 14 becomes 170 by 28, with the text
    // offsets growing by 42 and 7.
    if (w == storedWidth) {
      execute.frame.bottom = int16_t(execute.frame.bottom + h);
      execute.frame.right = int16_t(execute.frame.right + w);
      execute.textV = int16_t(execute.textV + h / 2);
      execute.textH = int16_t(execute.textH + w / 2);
    }
  }
  // The segment rows and items 147 to 149 shift vertically by the table's displacement, which is
  // zero in the cartoon view.
  MoveItems(33, 134, newSegmentTop, oldSegmentTop, 0, 0);
  MoveItems(147, 149, newSegmentTop, oldSegmentTop, 0, 0);
  // The picture's frame is rebuilt at the new corner with its old size. Its item window is
  // recreated only while the dialog is open.
  if (newTop != oldTop || newLeft != oldLeft) {
    picture.frame = GfxRect{int16_t(newTop), int16_t(newLeft), int16_t(newTop + height), int16_t(newLeft + width)};
    if (d->isOpen) CreateItemWindow_ModDialogUt(d, PgfWindow_PgfFill);
  }
  if (redraw && d->isOpen) {
    // The new size comes from the view kind stored earlier in this function.
    SetWindowPos_ModDialog(d, -1, -1, DialogHeight_PgfFill(), DialogWidth_PgfFill());
    Update_ModDialog(d);
  }
}

// Gives the listed items the setup's background colour; `FillDialog_PgfFill` hands this procedure
// to `SetColors_DialogUt`.
void CustomColors_PgfFill() {
  for (int32_t item : {173, 307, 215, 25, 32, 214, 134, 301, 188, 190, 4})
    if (DialogItem* it = It(item)) it->backColor = Settings_Setup.BackRGB;
}
