/*
 * Holds the pulse-generator editor's shared state and its refresh logic: pointers to the stimulus
 * pool and temporary pool trees, the active sequence and channel indices with their scroll
 * offsets, and flags for checking and redrawing. The pgfeditor helpers read and write dialog items
 * through each item's value address and value type, so callers set numbers and texts without
 * knowing how an item stores them. InitModule_PgfBase resets every global and publishes their
 * addresses through hooks, Initialize_PgfBase builds the dialog, and the update and init functions
 * recompute a sequence's menus, checks, lengths and stored bytes and write them into the items.
 */
#include "pgfeditor/PgfBase.h"

#include <cmath>

#include "acquisition/Continuous.h"
#include "analysis/OnlineRun.h"
#include "appenv/Alert.h"
#include "appenv/Mouse.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "pgfeditor/PgfDialog.h"
#include "pgfeditor/PgfDialogInternal.h"
#include "pgfeditor/PgfFill.h"
#include "pgfeditor/PgfPicture.h"
#include "pgfeditor/PgfProcs.h"
#include "runtime/Decode.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfPool.h"
#include "stimulus/PgfTempPool.h"
#include "stimulus/StimDecode.h"
#include "storage/IOBase.h"
#include "storage/SetupProcs.h"

using namespace pgfeditor;

TreeDescriptor* PgfPoolTree_PgfBase = nullptr;
void* PgfPoolRoot_PgfBase = nullptr;
TreeDescriptor* TempPoolTree_PgfBase = nullptr;
void* TempPoolRoot_PgfBase = nullptr;
StimulationRecord* TempPoolStored_PgfBase = nullptr;
char TempPoolFile_PgfBase[256] = "";
// Active indices count rows from 1, and scroll offsets count rows scrolled past from 0.
int32_t ActiveSeqIndex_PgfBase = 1;
int32_t SeqScrollOffset_PgfBase = 0;
int32_t ActiveChnIndex_PgfBase = 1;
int32_t ChnScrollOffset_PgfBase = 0;
int32_t SegScrollOffset_PgfBase = 0;
int32_t OldSeqScrollOffset_PgfBase = 0;
int32_t OldActiveSeqIndex_PgfBase = 1;
int32_t OldChnScrollOffset_PgfBase = 0;
int32_t OldActiveChnIndex_PgfBase = 1;
StimulationRecord* CurrentReplaySeq_PgfBase = nullptr;
bool CheckingEnabled_PgfBase = true;
bool FirstCheck_PgfBase = false;
bool NeedsRedraw_PgfBase = false;
uint16_t OldStimToDac_PgfBase = 0xFFFF;
uint8_t OldAmplMode_PgfBase = 3;
bool OldShowReplaySeq_PgfBase = false;
// InitModule_PgfBase restores each of these initial values, so the two places must stay in step.
char VmembrText_PgfBase[16] = "Holding";
uint8_t ZeroModes_PgfBase[401] = {};

namespace pgfeditor {

// Converts the double to the item's storage type; integer types truncate toward zero, so 2.9 in an
// Int32Value item becomes 2, and any nonzero value makes a boolean true. Items without a value
// address and unknown types are ignored.
void SetNumber(int32_t item, double value) {
  DialogItem* it = It(item);
  if (it == nullptr || it->valueAddress == nullptr) return;
  void* a = it->valueAddress;
  switch (it->valueType) {
    case LongRealValue: *static_cast<double*>(a) = value; break;
    case RealValue: *static_cast<float*>(a) = float(value); break;
    case Int32Value: *static_cast<int32_t*>(a) = int32_t(value); break;
    case Int16Value: *static_cast<int16_t*>(a) = int16_t(value); break;
    case BooleanValue: *static_cast<bool*>(a) = value != 0.0; break;
    case IndexValue: *static_cast<uint8_t*>(a) = uint8_t(value); break;
    case Set16Value: *static_cast<uint16_t*>(a) = uint16_t(value); break;
    default: break;
  }
}

double GetNumber(int32_t item) {
  DialogItem* it = It(item);
  if (it == nullptr || it->valueAddress == nullptr) return 0.0;
  const void* a = it->valueAddress;
  switch (it->valueType) {
    case LongRealValue: return *static_cast<const double*>(a);
    case RealValue: return *static_cast<const float*>(a);
    case Int32Value: return *static_cast<const int32_t*>(a);
    case Int16Value: return *static_cast<const int16_t*>(a);
    case BooleanValue: return *static_cast<const bool*>(a) ? 1.0 : 0.0;
    case IndexValue: return *static_cast<const uint8_t*>(a);
    case Set16Value: return *static_cast<const uint16_t*>(a);
    default: return 0.0;
  }
}

// Reads one byte at the value address whatever the item's value type, so it fits only items stored
// as a single byte.
uint8_t ListValue(int32_t item) {
  DialogItem* it = It(item);
  if (it == nullptr || it->valueAddress == nullptr) return 0;
  return *static_cast<const uint8_t*>(it->valueAddress);
}

void SetListValue(int32_t item, uint8_t value) {
  DialogItem* it = It(item);
  if (it != nullptr && it->valueAddress != nullptr) *static_cast<uint8_t*>(it->valueAddress) = value;
}

// Only plain and framed lists carry a mark set; it is stored as int16 and returned bit for bit as
// uint16.
uint16_t ListMarks(int32_t item) {
  DialogItem* it = It(item);
  if (it == nullptr || (it->kind != List_ItemKind && it->kind != FramedList_ItemKind) ||
      it->specific.list.markSet == nullptr)
    return 0;
  return uint16_t(*it->specific.list.markSet);
}

void SetListMarks(int32_t item, uint16_t marks) {
  DialogItem* it = It(item);
  if (it == nullptr || (it->kind != List_ItemKind && it->kind != FramedList_ItemKind) ||
      it->specific.list.markSet == nullptr)
    return;
  *it->specific.list.markSet = int16_t(marks);
}

// Text items with their own value buffer are written there, bounded by maxLength plus one
// characters; all others get the text in the item's own text field.
void SetItemText(int32_t item, ConstStringRef text) {
  DialogItem* it = It(item);
  if (it == nullptr) return;
  const bool textKind =
      it->kind == Text_ItemKind || it->kind == FramedText_ItemKind || it->kind == EditText_ItemKind;
  if (textKind && it->valueAddress != nullptr && it->valueAddress != it->text) {
    Assign_Strings(StringRef(static_cast<char*>(it->valueAddress), it->maxLength + 1), text);
    return;
  }
  Assign_Strings(it->text, text);
}

// Reads from the same place SetItemText writes to; a missing item yields an empty string.
void GetItemText(int32_t item, StringRef text) {
  DialogItem* it = It(item);
  if (it == nullptr) {
    Clear_Strings(text);
    return;
  }
  const bool textKind =
      it->kind == Text_ItemKind || it->kind == FramedText_ItemKind || it->kind == EditText_ItemKind;
  if (textKind && it->valueAddress != nullptr)
    Assign_Strings(text, ConstStringRef(static_cast<const char*>(it->valueAddress), it->maxLength + 1));
  else
    Assign_Strings(text, it->text);
}

// Skipped while the dialog is closed or the item is not laid out.
void Redraw(int32_t item) {
  if (IsOpen() && Laid(item)) UpdateItem_ModDialog(D(), item);
}

// Channel rows take 14 items each, starting at item 221, and the row is shifted by the channel
// scroll offset: item 249 with offset 5 gives (249 - 221) / 14 + 5 = 7.
StimChannelRecord* RowChannel(int32_t item, int32_t& number) {
  number = (item - 221) / 14 + ChnScrollOffset_PgfBase;
  return Channel_Stim(GetCurrentSequence_PgfDialog(), number);
}

}  // namespace pgfeditor

namespace {

// Gives other modules the addresses of these globals through their hooks, so both sides read and
// write the same pool trees, indices and checking flag; called last in InitModule_PgfBase.
void PointStimulusPoolHere() {
  Hook_PgfPoolTree_PgfBase = &PgfPoolTree_PgfBase;
  Hook_PgfPoolRoot_PgfBase = &PgfPoolRoot_PgfBase;
  Hook_ActiveSeqIndex_PgfBase = &ActiveSeqIndex_PgfBase;
  Hook_SeqScrollOffset_PgfBase = &SeqScrollOffset_PgfBase;
  Hook_CheckingEnabled_PgfBase = &CheckingEnabled_PgfBase;
  Hook_TempPoolTree_PgfBase = &TempPoolTree_PgfBase;
  Hook_TempPoolRoot_PgfBase = &TempPoolRoot_PgfBase;
  Hook_TempPoolStored_PgfBase = &TempPoolStored_PgfBase;
}

// The points of a channel row's trace (position 6 of the row).
void SetRowPoints(int32_t row, int32_t points) {
  const int32_t item = ChnItem_PgfFill(row, ChanPts_PgfFill);
  if (Laid(item)) SetNumber(item, points);
}

}  // namespace

void InitModule_PgfBase() {
  PgfPoolTree_PgfBase = nullptr;
  PgfPoolRoot_PgfBase = nullptr;
  TempPoolTree_PgfBase = nullptr;
  TempPoolRoot_PgfBase = nullptr;
  TempPoolStored_PgfBase = nullptr;
  TempPoolFile_PgfBase[0] = '\0';
  ActiveSeqIndex_PgfBase = 1;
  SeqScrollOffset_PgfBase = 0;
  ActiveChnIndex_PgfBase = 1;
  ChnScrollOffset_PgfBase = 0;
  SegScrollOffset_PgfBase = 0;
  OldSeqScrollOffset_PgfBase = 0;
  OldActiveSeqIndex_PgfBase = 1;
  OldChnScrollOffset_PgfBase = 0;
  OldActiveChnIndex_PgfBase = 1;
  CurrentReplaySeq_PgfBase = nullptr;
  CheckingEnabled_PgfBase = true;
  FirstCheck_PgfBase = false;
  NeedsRedraw_PgfBase = false;
  Assign_Strings(VmembrText_PgfBase, "Holding");
  OldStimToDac_PgfBase = 0xFFFF;
  OldAmplMode_PgfBase = 3;
  OldShowReplaySeq_PgfBase = false;
  // All 401 entries are cleared.
  for (uint8_t& mode : ZeroModes_PgfBase) mode = 0;
  PointStimulusPoolHere();
}

bool Initialize_PgfBase() {
  DialogRecord* d = D();
  const ConfigurationRecord& c = C();
  const int32_t width = DialogWidth_PgfFill();
  const int32_t height = DialogHeight_PgfFill();
  // Either setup step failing shows an alert and returns false; the dialog is registered among the
  // setup windows only after both succeed.
  if (!InitializeRecord_ModDialogUt(d, ItemVector_PgfDialog, true, true, "PGF-Editor", "PgfEditor", c.DialogFont,
                                    c.DialogFontSize, LastItem_PgfFill, c.PgfLeft, c.PgfTop + height, width, height,
                                    900)) {
    OK_Alert("Cannot setup PgfDialog");
    return false;
  }
  if (!Initialize_ModDialog(d, 1, FillDialog_PgfFill, CreateMenuLists_PgfFill, true, true, false, c.PgfShow, false,
                            "PgfEditor")) {
    OK_Alert("Cannot initialize PgfDialog");
    return false;
  }
  WindowDialogs_SetupProcs[int32_t(SetupWindow::pulseGenerator)] = d;
  // Layout is finished before item positions are stored, and both before the view's items are
  // shown.
  FinishLayout_PgfFill();
  StoreItemPos_PgfFill();
  const uint8_t view = c.PgfViewKind;
  // View kinds 2 and 1 each select their own group of items; any other value shows the first
  // group.
  ShowViewItems_PgfFill(view != 1 && view != 2, view == 2, view == 1, false);
  StoreAndAlert_ModDialog(d, "PgfEditor");
  return true;
}

// ---------------------------------------------------------------------------
// Refresh.

void UpdateEverything_PgfBase(bool check) {
  // The caller's cursor shape is saved and restored around the wait cursor.
  const uint8_t cursor = GetCursorShape_Mouse();
  LastSelectedItem_ModDialog = 0;
  // FirstCheck is set so the check inside InitAll_PgfBase runs as a first check, and the redraw
  // flag is cleared before that check may set it again.
  FirstCheck_PgfBase = true;
  NeedsRedraw_PgfBase = false;
  SetWaitCursor_Mouse();
  // Menus are filled without per-item redraws; the single Update_ModDialog afterwards repaints the
  // whole dialog.
  InitAll_PgfBase(GetCurrentSequence_PgfDialog(), false, check);
  if (IsOpen()) Update_ModDialog(D());
  SetTitle_PgfBase();
  SetCursorShape_Mouse(cursor);
}

void UpdateAll_PgfBase() {
  const uint8_t cursor = GetCursorShape_Mouse();
  SetWaitCursor_Mouse();
  // UpdateEverything_PgfBase saves and restores the cursor too, so the wait cursor stays on
  // through both.
  UpdateEverything_PgfBase(true);
  SetCursorShape_Mouse(cursor);
}

// A null sequence leaves everything unchanged; otherwise it becomes CurrentReplaySeq_PgfBase
// before the menus are filled.
void InitAll_PgfBase(StimulationRecord* seq, bool redraw, bool check) {
  if (seq == nullptr) return;
  CurrentReplaySeq_PgfBase = seq;
  InitSeqMenu_PgfBase(seq, redraw);
  InitPGFMenu_PgfBase(seq);
  const ProgramState& s = S();
  TreeDescriptor* tree = GetCurrentTree_PgfProcs();
  // Checking is skipped while acquiring, running a protocol or replaying.
  if (check && !s.Acquiring && !s.ProtocolRunning && !s.ReplayMode) {
    if (CheckingEnabled_PgfBase) {
      if (Check_CheckStim(tree, seq, FirstCheck_PgfBase, true, false)) {
        bool change = true;
        CheckSampleInterval_CheckStim(seq, true, change, NeedsRedraw_PgfBase);
      } else {
        // After a failed check the dialog's last value is restored and the sequence checked again;
        // a second failure turns checking off for later calls.
        RestoreLastValue_ModDialog(D());
        CheckingEnabled_PgfBase = Check_CheckStim(tree, seq, FirstCheck_PgfBase, false, false);
        if (!CheckingEnabled_PgfBase) {
          Redraw(Checking_PgfFill);
          OK_Alert("Checking disabled because of multiple errors !");
        }
        // A sequence valid again with the old value is shown anew.
        NeedsRedraw_PgfBase = CheckingEnabled_PgfBase;
      }
    } else {
      // With checking off, the sequence is still checked with the same flags as the second check
      // above, and its time segments are synchronised when that fails.
      NeedsRedraw_PgfBase = false;
      if (!Check_CheckStim(tree, seq, FirstCheck_PgfBase, false, false)) SyncTimeSegments_CheckStim(tree, seq, false);
    }
  }
  // The lengths of a sweep and of the current channel.
  const double templateLength = MaxSweepTemplateLength_StimDecode(seq);
  const int32_t templatePoints = Points_StimDecode(templateLength, seq->SampleInterval);
  const double storedLength = MaxSweepLength_StimDecode(seq);
  StimChannelRecord* channel = GetCurrentChannel_PgfDialog();
  double channelLength = 0.0;
  int32_t channelPoints = 0;
  // No channel, or a channel that is off, shows zero length and zero points.
  if (channel != nullptr && channel->DacMode != ModeOff_Stim) {
    channelLength = MaxChannelTemplateLength_StimDecode(seq, channel);
    channelPoints = MaxChannelTemplatePoints_StimDecode(seq, channel);
  }
  // Lengths are computed even with the dialog closed, but stored bytes and items are written only
  // while it is open.
  if (!IsOpen()) return;
  ComputeStoredBytes_PgfBase(seq, storedLength);
  SetNumber(TotSwpTime_PgfFill, templateLength);
  SetNumber(TotSwpPoint_PgfFill, templatePoints);
  SetNumber(StoredSwpTime_PgfFill, storedLength);
  SetNumber(StimChnTime_PgfFill, channelLength);
  SetNumber(StimChnPoint_PgfFill, channelPoints);
  SetNumber(Traces_PgfFill, GetNumberOfTraces_CheckStim(seq));
}

// Picks a unit by size: at least 100 MB shows whole MB, under 102400 shows bytes, anything between
// shows whole kb, all truncated. 50000 gives 50000 bytes, 5000000 gives 4882 kb, 209715200 gives
// 200 MB.
void BytesText_PgfBase(int64_t bytes, int32_t& value, const char*& unit) {
  constexpr int64_t MB = 1048576;
  if (bytes >= 100 * MB) {
    value = int32_t(bytes / MB);
    unit = " MB";
  } else if (bytes < 102400) {
    value = int32_t(bytes);
    unit = " bytes";
  } else {
    value = int32_t(bytes / 1024);
    unit = " kb";
  }
}

void ComputeStoredBytes_PgfBase(StimulationRecord* seq, double storedLength) {
  // All rows are zeroed first, so rows past the last channel show 0.
  for (int32_t r = 1; r <= ChnRows_PgfFill; ++r) SetRowPoints(r, 0);
  // Long series of long sweeps pass 2 GB: the total is counted in 64 bits.
  int64_t total = 0;
  for (int32_t c = 1; c <= Channels(seq); ++c) {
    StimChannelRecord* channel = Channel_Stim(seq, c);
    int64_t points = 0;
    StimChannelRecord* source = nullptr;
    if (channel->AdcMode != ModeOff_Stim) {
      // An ADC channel's points come from its linked channel; chirp, lock-in and photometry kinds
      // 4 and 5 follow the link one step further.
      source = Channel_Stim(seq, channel->LinkChannel);
      const bool lockIn = Hook_IsLockInChannel_LockIn(channel);
      const bool followOnce = Hook_IsChirpChannel_Chirp(channel) || lockIn ||
                              (Hook_IsPhotoChannel_Photometry(channel) &&
                               (channel->PhotoKind == 4 || channel->PhotoKind == 5));
      if (followOnce && source != nullptr) source = Channel_Stim(seq, source->LinkChannel);
      if (source != nullptr) {
        points = MaxChannelPoints_StimDecode(seq, source, channel);
        if (lockIn && channel->AdcChannel == 7) {
          // One lock-in point per cycle. Without a cycle, or with a sweep
          // shorter than half a cycle, there is nothing to divide by.
          const double cycle = Hook_GetLockInCycle_LockIn(source);
          if (cycle > 0.0 && std::isfinite(storedLength / cycle)) {
            // A 1.0 s stored sweep with a 0.01 s cycle gives 100, so points are divided by 100;
            // the range check keeps the divisor between 1 and the int32 maximum.
            const double perSweep = std::nearbyint(storedLength / cycle);
            if (perSweep >= 1.0 && perSweep <= 2147483647.0) points /= int64_t(perSweep);
          }
        }
      }
    }
    // Real storage costs 4 bytes per point, any other storage 2.
    const int64_t bytes = points * ((channel->CompressionMode & StoreAsReal_Stim) != 0 ? 4 : 2);
    if (channel->StoreAdc) {
      total += bytes;
      // Leak store mode 1 adds one more copy and mode 2 adds NumberLeaks plus one copies: 2000
      // bytes with 4 leaks give 2000 + 5 * 2000 = 12000.
      if (source != nullptr && source->LeakOn) {
        if (channel->LeakStoreMode == 1)
          total += bytes;
        else if (channel->LeakStoreMode == 2)
          total += (int64_t(seq->NumberLeaks) + 1) * bytes;
      }
    }
    // Only channels scrolled into the visible rows show their points.
    const int32_t row = c - ChnScrollOffset_PgfBase;
    if (row >= 1 && row <= ChnRows_PgfFill) SetRowPoints(row, int32_t(points));
  }
  int32_t value = 0;
  const char* unit = " bytes";
  BytesText_PgfBase(total, value, unit);
  SetNumber(StoredSwpBytes_PgfFill, value);
  // The chosen unit text goes into the item's unit field next to the value.
  if (DialogItem* it = It(StoredSwpBytes_PgfFill)) Assign_Strings(it->unit, Ref(unit));
}

void InitSeqMenu_PgfBase(StimulationRecord* seq, bool redraw) {
  // In replay mode the sequence menu is left as it is.
  if (S().ReplayMode) return;
  // Only sequences directly under the pool root pass their entry to CheckScrollOffset_PgfProcs.
  if (seq != nullptr && GetParent_Tree(seq) == PgfPoolRoot_PgfBase)
    CheckScrollOffset_PgfProcs(GetEntry_Tree(seq));
  if (!IsOpen()) return;
  for (int32_t row = 1; row <= SeqRows_PgfBase; ++row) {
    // Row r uses item 2r+3 for the selection button with the name and 2r+4 for the number, so row
    // 1 uses items 5 and 6.
    const int32_t button = 2 * row + 3;
    // The number shown is the pool position, scroll offset plus row; positions without a sequence
    // get an empty name.
    const int32_t n = SeqScrollOffset_PgfBase + row;
    SetNumber(button, row == ActiveSeqIndex_PgfBase ? 1.0 : 0.0);
    StimulationRecord* entry = Sequence_Stim(PgfPoolRoot_PgfBase, n);
    SetItemText(button, entry != nullptr ? ConstStringRef(entry->EntryName) : ConstStringRef(""));
    char number[16] = "";
    Integer_Decode(n, number, 0);
    SetItemText(button + 1, number);
    if (redraw) {
      Redraw(button);
      Redraw(button + 1);
    }
  }
}

// ---------------------------------------------------------------------------
// Title, picture and colours.

void SetTitle_PgfBase() {
  if (!IsOpen()) return;
  char title[256] = "";
  // Replay mode shows the data file name and the current sequence's name; otherwise the title
  // shows the PGF file's name without folder and extension.
  if (S().ReplayMode) {
    Assign_Strings(title, "PGF-Template of Series:  ");
    Concat_Strings(title, S().Trees.FileName);
    if (StimulationRecord* seq = GetCurrentSequence_PgfDialog()) {
      Concat_Strings(title, " / ");
      Concat_Strings(title, seq->EntryName);
    }
  } else {
    Assign_Strings(title, "Pulse Generator File:  ");
    char folder[256] = "";
    char name[256] = "";
    ExtractPathAndName_IOBase(C().PgfFile, StringRef(folder), StringRef(name));
    StripExtension_IOBase(StringRef(name));
    Concat_Strings(title, name);
  }
  // A window title holds at most 79 characters.
  title[79] = '\0';
  SetTitle_ModDialog(D(), title);
}

void UpdateWindow_PgfBase() {
  DialogRecord* d = D();
  if (!d->isOpen || !d->isShown) return;
  // Nothing is drawn in selection mode 1.
  if (GetSelectionMode_ModDialog() == 1) return;
  DialogItem* it = It(PgfWindow_PgfFill);
  if (it == nullptr || it->specific.framed.itemWindow == nullptr) return;
  GraphicsWindow* window = it->specific.framed.itemWindow;
  StimulationRecord* seq = GetCurrentSequence_PgfDialog();
  StimChannelRecord* channel = GetCurrentChannel_PgfDialog();
  const uint8_t mode = C().PgfPictMode;
  // Picture modes 0 to 2 draw the channel and 3 to 5 the stimulation; 1, 2, 4 and 5 are single, 2
  // and 5 also last; mode 6 and above, or no sequence, clears the window. Mode 4, for example,
  // draws the stimulation single but not last.
  const bool single = mode == 1 || mode == 2 || mode == 4 || mode == 5;
  const bool last = mode == 2 || mode == 5;
  if (seq == nullptr || mode >= 6) {
    ClearWindow_Graphics(window);
  } else if (mode <= 2) {
    DrawChannel_PgfPicture(seq, channel, window, single, last);
  } else {
    DrawStimulation_PgfPicture(seq, channel, window, single, last);
  }
  // The dialog is forced to update only when the picture item is visible and its left edge is
  // below 10000.
  if (it->isVisibleItem && it->frame.left < 10000) ForceUpdate_ModDialog(d);
}

void ResetColors_PgfBase() {
  if (!IsOpen()) return;
  // After new colours the whole dialog is repainted and the sequence's PGF menu filled again.
  SetColors_DialogUt(D(), CustomColors_PgfFill);
  Update_ModDialog(D());
  if (StimulationRecord* seq = GetCurrentSequence_PgfDialog()) InitPGFMenu_PgfBase(seq);
}

void ShowItem_PgfBase(int32_t item, bool shown) {
  DialogItem* it = It(item);
  // Asking for the state the item already has does nothing; hiding paints the item's area in the
  // background colour while it is still marked visible.
  if (it == nullptr || it->isVisibleItem == shown) return;
  if (!shown && IsOpen()) PaintItem_ModDialog(D(), item, C().BackRGB);
  it->isVisibleItem = shown;
  if (shown) Redraw(item);
}
