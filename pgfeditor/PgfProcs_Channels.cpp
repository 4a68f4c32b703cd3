// Channel editing in the pulse generator editor: the four channel rows, the DA
// and AD choices that create, assign and delete channels, the stimulus-to-DA
// options, compression and build instructions, links and leak settings.
#include <algorithm>
#include <cmath>

#include "acquisition/Continuous.h"
#include "acquisition/TraceMath.h"
#include "appenv/Alert.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "display/Display.h"
#include "pgfeditor/PgfBase.h"
#include "pgfeditor/PgfDialogInternal.h"
#include "pgfeditor/PgfFill.h"
#include "pgfeditor/PgfProcs.h"
#include "runtime/Decode.h"
#include "platform/ui/UiResponder.h"
#include "runtime/TermIO.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfPool.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimGen.h"

using namespace pgfeditor;

namespace {

// Default for Hook_GetUnit_Photometry: the unit comes back empty.
void NoUnit(StringRef unit) { Clear_Strings(unit); }

// Without the photometry module a kind goes to one channel at most.
bool OneChannelPerKind(StimulationRecord* s, StimChannelRecord* channel, int32_t kind, bool) {
  // Any other channel that already holds this photometry kind refuses the request, and the channel
  // is left untouched. Only when no other channel has it does the channel become a virtual trace,
  // with AD channel 0, carrying that kind.
  for (int32_t n = 1; n <= Channels(s); ++n) {
    const StimChannelRecord* other = Channel_Stim(s, n);
    if (other != channel && other->PhotoKind == kind) return false;
  }
  channel->AdcMode = ModeVirtual_Stim;
  channel->AdcChannel = 0;
  channel->PhotoKind = kind;
  return true;
}

}  // namespace

// Both hooks start with these fallbacks when the program is initialised. Whatever else the program
// assigns to them replaces them.
bool (*Hook_SetPhotoChannel_Photometry)(StimulationRecord*, StimChannelRecord*, int32_t, bool) = OneChannelPerKind;
void (*Hook_GetUnit_Photometry)(StringRef) = NoUnit;

namespace {

// DaOff and AdOff are the list values of "off" in a row's DA and AD popups. DoUpdateDac and SetDac
// write and read DaOff, and CheckIfChnOn compares both.
constexpr int32_t MaxChannels = 32;
constexpr uint8_t DaOff = 9;
constexpr uint8_t AdOff = 17;
// The lock-in result kinds in the order of the AD list (codes 49..62).
constexpr int32_t LockInOrder[14] = {7, 11, 4, 5, 10, 12, 13, 14, 1, 2, 3, 6, 8, 9};

bool Browsing() { return GetSelectionMode_ModDialog() == 1; }
bool Chosen() { return GetSelectionMode_ModDialog() == 3 || GetSelectionMode_ModDialog() == 0; }
// Channel items come in blocks of 14 starting at item 221. For example, item 250 gives row
// (250-221)/14 = 2 and row base 221+28 = 249. The row's column is the item minus its base.
int32_t RowOf(int32_t item) { return (item - 221) / 14; }
int32_t RowBase(int32_t item) { return 221 + 14 * RowOf(item); }
bool IsDigital(uint8_t mode) { return mode == ModeDigitalPort_Stim || mode == ModeDigitalBit_Stim; }
// The AD modes from analog through virtual produce a trace. GetTraceIndex and SetLeakComp count
// only these channels.
bool RecordsTrace(const StimChannelRecord* c) { return c->AdcMode >= ModeAnalog_Stim && c->AdcMode <= ModeVirtual_Stim; }

void Alert(ConstStringRef text) { OK_Alert(text); }

void Restore() { RestoreLastValue_ModDialog(D()); }

void Append(char (&text)[128], int32_t n) { Integer_Decode(n, StringRef(text), 0); }

// Refuses, with an alert, once count reaches 32. Callers use it only before adding a channel.
bool TooManyChannels(int32_t count) {
  if (count < MaxChannels) return false;
  char text[128] = "Cannot create more than ";
  Append(text, MaxChannels);
  Concat_Strings(text, " channels!");
  Alert(text);
  return true;
}

// The first channel is created in the tree and filled with the pool defaults. Any later channel
// starts as a copy of the last one, so its other settings carry over, and is then reset below.
StimChannelRecord* CreateChannel(StimulationRecord* s) {
  TreeDescriptor* tree = GetCurrentTree_PgfProcs();
  const int32_t count = Channels(s);
  if (count == 0) {
    auto* first = static_cast<StimChannelRecord*>(Create_Tree(tree, s));
    if (first == nullptr) {
      Alert("Creating the first channel failed");
      return nullptr;
    }
    FillDefaultChannel_PgfPool(first);
    return first;
  }
  StimChannelRecord* last = Channel_Stim(s, count);
  if (last == nullptr) {
    Alert("Last channel is NIL");
    return nullptr;
  }
  // The copy is inserted at position count+1, right after the last channel.
  if (!Copy_Tree(tree, last, s, count + 1)) {
    Alert("Copying channel failed");
    return nullptr;
  }
  StimChannelRecord* c = Channel_Stim(s, count + 1);
  if (c == nullptr) {
    Alert("New channel is NIL");
    return nullptr;
  }
  // A further channel records, and has no stimulus of its own.
  Assign_Strings(c->AdcUnit, "V");
  c->AdcMode = ModeAnalog_Stim;
  c->AdcChannel = 0;
  Assign_Strings(c->DacUnit, "V");
  c->DacMode = ModeOff_Stim;
  c->DacChannel = 0;
  c->DacBit = 0;
  c->ZeroOffsetSegment = 0;
  c->StimToDac = 0;
  c->LeakStoreMode = 0;
  c->LeakOn = false;
  c->BuildInstruction[0] = '\0';
  // Only the second channel gets the configured voltage input as its AD channel (a negative value
  // becomes 0) and a link to channel 1.
  if (count + 1 == 2) {
    c->AdcChannel = int16_t(std::max<int16_t>(C().VoltageIn, 0));
    c->LinkChannel = 1;
  }
  return c;
}

bool DeletedChannel(StimulationRecord* s, StimChannelRecord*& channel) {
  // Every sequence keeps at least one channel, so deleting is refused below two.
  if (Channels(s) < 2) {
    Alert("Cannot delete the last channel of a sequence !");
    return false;
  }
  void* record = channel;
  // The record is gone after this call, so the caller's pointer is cleared and must not be used
  // again.
  Delete_Tree(GetCurrentTree_PgfProcs(), record);
  channel = nullptr;
  return true;
}

// Makes channel n current, creating it when allowed; FALSE when refused.
bool SetOrCreateChannel(int32_t& n, StimulationRecord* s, StimChannelRecord*& channel, bool& created,
                        bool allowCreate, bool clearAD) {
  created = false;
  // Replay never adds channels: asking for one past the end selects the last channel instead.
  if (S().ReplayMode) allowCreate = false;
  const int32_t count = Channels(s);
  if (n > count) {
    if (allowCreate) {
      // The limit matters only for a channel to be made: with 32 channels
      // every one of them can still be selected.
      if (count >= MaxChannels) {
        char line[128] = "Number of channels is limited to ";
        Append(line, MaxChannels);
        WriteAlertLine_TermIO(line);
        Restore();
        return false;
      }
      // A read-only template gets no new channel. Restore puts the popup back to its previous
      // value.
      if (S().PgfReadOnly) {
        WriteAlertLine_TermIO("Cannot modify a read-only pgf-template.");
        Restore();
        return false;
      }
      if (TooManyChannels(count)) {
        Restore();
        return false;
      }
      channel = CreateChannel(s);
      if (channel == nullptr) {
        Alert("Create channel failed");
        Restore();
        return false;
      }
      created = true;
      if (clearAD) channel->AdcMode = ModeOff_Stim;
      // The new channel always goes at the end, whatever n was asked for.
      n = count + 1;
    } else {
      // Without creation, a request past the end is clamped to the last channel.
      n = count;
    }
  }
  // Only an empty sequence reaches this with n = 0, and then nothing is selected.
  if (n < 1) return false;
  channel = Channel_Stim(s, n);
  ActiveChnIndex_PgfBase = n;
  // Keeps the active channel inside the visible rows. For example, with n = 3 and offset 2, the
  // offset becomes 1, so one row above it stays visible. If the channel lies below the last
  // visible row, the offset becomes n minus the number of rows.
  if (n - 1 <= ChnScrollOffset_PgfBase) ChnScrollOffset_PgfBase = std::max(n - 2, 0);
  if (ChnScrollOffset_PgfBase + ChnRows_PgfFill < n) ChnScrollOffset_PgfBase = n - ChnRows_PgfFill;
  return true;
}

// What a row's DA or AD choice does to its channel.
enum class RowChoice { Keep, Delete, Refused };

// The row's channel is created on first use; both popups "off" delete it,
// except the first channel, which stays as it was (Refused).
RowChoice CheckIfChnOn(int32_t item, StimulationRecord* s, StimChannelRecord*& channel, int32_t& number,
                       bool& created, bool clearAD) {
  const int32_t base = RowBase(item);
  // The channel shown in a row is its row number plus the scroll offset, so scrolling changes
  // which channel a row edits.
  number = RowOf(item) + ChnScrollOffset_PgfBase;
  channel = Channel_Stim(s, number);
  created = false;
  if (channel == nullptr && !SetOrCreateChannel(number, s, channel, created, true, clearAD)) return RowChoice::Refused;
  // The popups already show the new choice here. Setting both AD and DA to "off" asks for the
  // row's channel to be deleted.
  if (ListValue(base + ChanAD_PgfFill) == AdOff && ListValue(base + ChanDA_PgfFill) == DaOff) {
    if (number == 1) {
      Alert("You cannot delete the first channel");
      Restore();
      return RowChoice::Refused;
    }
    return RowChoice::Delete;
  }
  return RowChoice::Keep;
}

void DeleteRowChannel(StimulationRecord* s, StimChannelRecord*& channel, int32_t number) {
  if (!DeletedChannel(s, channel)) {
    Alert("Deleting the channel failed");
    return;
  }
  // A deletion at or before the active channel moves the active index back by one. It never goes
  // below 1.
  if (ActiveChnIndex_PgfBase >= number && ActiveChnIndex_PgfBase > 1) --ActiveChnIndex_PgfBase;
}

void CheckActiveChannel() {
  if (Browsing()) return;
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  // Walks the active index back from the end toward channel 1 until it reaches a channel with DA
  // or AD switched on. Channel 1 is kept even when both are off.
  while (ActiveChnIndex_PgfBase > 1) {
    const StimChannelRecord* c = Channel_Stim(s, ActiveChnIndex_PgfBase);
    if (c != nullptr && (c->DacMode != ModeOff_Stim || c->AdcMode != ModeOff_Stim)) break;
    --ActiveChnIndex_PgfBase;
  }
}

void TryScrollChn(int32_t direction) {
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  if (s == nullptr) return;
  // The active channel is turned into a row within the window, scrolled, and turned back into a
  // channel number. Outside replay, DoScroll may leave one empty row after the last channel, which
  // is where a new channel can be chosen.
  int32_t row = ActiveChnIndex_PgfBase - ChnScrollOffset_PgfBase;
  DoScroll_PgfProcs(row, ChnScrollOffset_PgfBase, Channels(s), ChnRows_PgfFill, 3, !S().ReplayMode, direction);
  int32_t n = row + ChnScrollOffset_PgfBase;
  StimChannelRecord* channel = nullptr;
  bool created = false;
  SetOrCreateChannel(n, s, channel, created, false, true);
}

// The trace number of a row's channel among the channels that record one.
int32_t GetTraceIndex(int32_t item, StimulationRecord*& s) {
  s = GetCurrentSequence_PgfDialog();
  const int32_t number = RowOf(item) + ChnScrollOffset_PgfBase;
  if (Channel_Stim(s, number) == nullptr) return 0;
  int32_t index = 0;
  // Counts the channels up to and including this one that record a trace. For example, if channel
  // 2 records nothing, channel 3 is trace 2.
  for (int32_t n = 1; n <= number; ++n)
    if (RecordsTrace(Channel_Stim(s, n))) ++index;
  return index;
}

int32_t GetTraceID(int32_t item) {
  StimulationRecord* s = nullptr;
  const int32_t number = RowOf(item) + ChnScrollOffset_PgfBase;
  StimChannelRecord* c = Channel_Stim(GetCurrentSequence_PgfDialog(), number);
  if (c == nullptr) return 0;
  char message[256] = "";
  // Build instructions that give an explicit trace ID take precedence.
  int32_t id = GetTraceID_TraceMath(ConstStringRef(c->BuildInstruction), StringRef(message));
  if (id > 0) return id;
  auto* current = reinterpret_cast<TraceRecord*>(S().Trees.Trace);
  // The channel's trace position is used when no trace is current or the current trace has no AD
  // channel. Otherwise the current sweep is searched for a trace recorded from this channel
  // number.
  if (current == nullptr || current->ADChannel == 0) {
    id = GetTraceIndex(item, s);
    if (id > 0) return id;
  }
  auto* sweep = reinterpret_cast<SweepRecord*>(S().Trees.Sweep);
  for (int32_t t = 1; t <= Entries_Tree(sweep); ++t) {
    auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, t));
    if (trace->ADChannel == number) return trace->TraceCount;
  }
  return 0;
}

void EditTraceMath(int32_t item, StimChannelRecord* channel) {
  if (S().ReplayMode) return;
  StimulationRecord* s = nullptr;
  const int32_t index = GetTraceIndex(item, s);
  if (index < 1) return;
  char text[128];
  Assign_Strings(text, channel->BuildInstruction);
  bool repeatedUnanswered = false;
  // Repeats until the text is accepted, cleared, or the edit is cancelled. The channel keeps its
  // old instructions unless the loop ends with a break.
  for (;;) {
    if (!EditBigString_Alert("Build Instructions for Trace:", StringRef(text), false)) return;
    TrimName_PgfProcs(StringRef(text));
    // An empty text clears the build instructions and needs no check.
    if (text[0] == '\0') break;
    char message[256] = "";
    // Computing the instructions for this trace index is the first test. After that, each keyword
    // reader runs only if everything before it left the message empty.
    bool failed = !Compute_TraceMath(text, Hook_OnlinePulsed_TraceCountToDataAdr_ParserProcs, index, nullptr, false,
                                     StringRef(message));
    // The keyword readers in turn, while none has found an error.
    if (!failed) GetYRange_TraceMath(nullptr, text, StringRef(message));
    if (!failed && message[0] == '\0') CopyYRange_TraceMath(nullptr, text, StringRef(message));
    if (!failed && message[0] == '\0') GetName_TraceMath(nullptr, text, StringRef(message));
    if (!failed && message[0] == '\0') GetTraceID_TraceMath(text, StringRef(message));
    if (!failed && message[0] == '\0') IsParametric_TraceMath(nullptr, text, StringRef(message));
    failed = failed || message[0] != '\0';
    if (!failed) break;
    // Nobody answers a headless run: unanswered, "Repeat" is taken once and
    // then "Cancel", so that the edit cannot go round for ever.
    const bool unanswered = Scripted_UiResponder() && PendingAnswers_UiResponder() == 0;
    // giveUp is computed before repeatedUnanswered is set, so the first unanswered failure still
    // repeats once.
    const bool giveUp = unanswered && repeatedUnanswered;
    if (unanswered) repeatedUnanswered = true;
    if (giveUp) {
      WriteAlertLine_TermIO("Build Instructions: no answer to \"Repeat\", \"Cancel\" taken.");
      return;
    }
    if (Choice_Alert(message, "Repeat", "Cancel", "", 1) == 2) return;
  }
  Assign_Strings(channel->BuildInstruction, text);
}

void DoUpdateDac(int32_t r) {
  if (Browsing()) return;
  const int32_t item = ChnItem_PgfFill(r, ChanDA_PgfFill);
  const StimChannelRecord* c = Channel_Stim(GetCurrentSequence_PgfDialog(), ChnScrollOffset_PgfBase + r);
  if (c == nullptr) return;
  uint8_t v = 0;
  // Maps the channel to its DA list value. Off gives 9, the digital port gives 11, and digital bit
  // b gives 13+b (b clamped to 0..15, so 13..28). Analog DA 0..7 gives its own number, and any
  // other DA number gives 30.
  switch (c->DacMode) {
    case ModeOff_Stim: v = DaOff; break;
    case ModeDigitalPort_Stim: v = 11; break;
    case ModeDigitalBit_Stim: v = uint8_t(std::clamp<int32_t>(c->DacBit, 0, 15) + 13); break;
    default: v = c->DacChannel >= 0 && c->DacChannel < 8 ? uint8_t(c->DacChannel) : 30; break;
  }
  SetListValue(item, v);
}

int32_t CorrectForLockInItems(int32_t v) {
  // Potentiostat and chart programs show 6 fewer lock-in entries before the photometry and imaging
  // ones, so those list values move down by 6.
  return ProgramKind_StimBase == KindPotentiostat_StimBase || ProgramKind_StimBase == KindChart_StimBase ? v - 6 : v;
}

void DoUpdateAdc(int32_t r) {
  if (Browsing()) return;
  const int32_t item = ChnItem_PgfFill(r, ChanAD_PgfFill);
  const StimChannelRecord* c = Channel_Stim(GetCurrentSequence_PgfDialog(), ChnScrollOffset_PgfBase + r);
  if (c == nullptr) return;
  int32_t v = 0;
  // Photometry kinds 1..5 show as codes 64..68, and imaging kinds are offset by 53 instead. Both
  // are corrected by the same lock-in shift.
  if (Hook_IsPhotoChannel_Photometry(c)) {
    v = CorrectForLockInItems(c->PhotoKind + 63);
  } else if (Hook_IsImagingChannel_Photometry(c)) {
    v = CorrectForLockInItems(c->PhotoKind + 53);
  } else {
    switch (c->AdcMode) {
      case ModeOff_Stim: v = AdOff; break;
      case ModeAnalog_Stim: v = c->AdcChannel; break;
      case ModeDigitalPort_Stim: v = 21; break;
      case ModeDigitalBit_Stim: v = c->AdcChannel + 23; break;
      case ModeVirtual_Stim:
        if (Hook_IsChirpChannel_Chirp(c)) {
          v = c->AdcChannel + 19;
        } else if (Hook_IsLockInChannel_LockIn(c)) {
          v = 49;
          // A lock-in channel's AD number is looked up in LockInOrder, and its position p gives
          // 49+p. For example, AD channel 4 sits at position 2 and shows as 51. In the short list,
          // positions 8 and above show as 49.
          for (int32_t place = 0; place < 14; ++place) {
            if (LockInOrder[place] != c->AdcChannel) continue;
            const bool shortList =
                ProgramKind_StimBase == KindPotentiostat_StimBase || ProgramKind_StimBase == KindChart_StimBase;
            v = shortList && place >= 8 ? 49 : 49 + place;
          }
        } else {
          v = 19;
        }
        break;
      default: v = 0; break;
    }
  }
  // Clamped to 0..255 so that the value fits in a list byte.
  SetListValue(item, uint8_t(std::clamp(v, 0, 255)));
}

// The photometry or imaging assignment a trace loses with another source.
void ClearPhotoAssignment(StimChannelRecord* c) {
  // Resetting happens only for a channel that carried a photometry or imaging kind. Its
  // compression returns to plain defaults, with virtual traces stored as real.
  if (c->PhotoKind == 0) return;
  c->PhotoKind = 0;
  c->CompressionFactor = 1;
  c->CompressionSkip = 0;
  c->CompressionOffset = 0;
  c->BuildInstruction[0] = '\0';
  c->CompressionMode = c->AdcMode == ModeVirtual_Stim ? StoreAsReal_Stim : 0;
}

// A computed result of a linked channel passes the test of its module; with
// checking on a failed test assigns nothing and takes back the new channel.
bool ResultAccepted(StimulationRecord* s, StimChannelRecord* c, bool created, bool chirp) {
  // Alerts are raised only with checking on and only for a channel created for this choice.
  const bool alert = CheckingEnabled_PgfBase && created;
  char message[256] = "";
  const bool ok = chirp ? Hook_ValidChirpChannel_Chirp(s, c, alert, StringRef(message))
                        : Hook_ValidLockInChannel_LockIn(s, c, alert);
  if (!ok && chirp && CheckingEnabled_PgfBase && message[0] != '\0') Alert(message);
  // With checking off, every result is accepted even if its module's test failed.
  return ok || !CheckingEnabled_PgfBase;
}

}  // namespace

// ---------------------------------------------------------------------------
// Rows and selection.

void DoSetPoolChn_PgfProcs() {
  const int32_t item = LastSelectedItem_ModDialog;
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  if (s == nullptr) return;
  int32_t n = RowOf(item) + ChnScrollOffset_PgfBase;
  StimChannelRecord* channel = nullptr;
  bool created = false;
  // Clicking a row only selects an existing channel. A row beyond the last channel selects the
  // last one.
  SetOrCreateChannel(n, s, channel, created, false, true);
}

void DoPageUpChnScroll_PgfProcs() { TryScrollChn(2); }
void DoUpChnScroll_PgfProcs() { TryScrollChn(0); }
void DoDownChnScroll_PgfProcs() { TryScrollChn(1); }
void DoPageDownChnScroll_PgfProcs() { TryScrollChn(3); }

void DoSetChn_PgfProcs() {
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  if (s == nullptr) return;
  const int32_t count = Channels(s);
  // Outside browsing, a number past the end scrolls to the end instead of creating a channel.
  // While browsing, the field is clamped back to the channel count.
  int32_t n = int32_t(GetNumber(SetChan_PgfFill));
  if (Browsing()) {
    if (n > count) SetNumber(SetChan_PgfFill, count);
    return;
  }
  if (n > count) {
    DoPageDownChnScroll_PgfProcs();
    return;
  }
  StimChannelRecord* channel = nullptr;
  bool created = false;
  SetOrCreateChannel(n, s, channel, created, false, true);
}

void UpdateActiveChannel_PgfProcs() { SetNumber(SetChan_PgfFill, ActiveChnIndex_PgfBase); }

void SetRelevantDac_PgfProcs(int32_t item) {
  if (Browsing() || item < FirstChnItem_PgfFill || item > 294) return;
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  const int32_t count = Channels(s);
  // Only items 221..294 belong to channel rows. The remainder of the division by 14 gives the
  // column within the row.
  const int32_t column = (item - 221) % 14;
  const int32_t rowChannel = RowOf(item) + ChnScrollOffset_PgfBase;
  int32_t relevant = 0;
  if (column == ChanDA_PgfFill || column == ChanDAUnit_PgfFill || column == ChanStimID_PgfFill ||
      column == ChanLeakOn_PgfFill) {
    relevant = rowChannel;
  } else if (column == ChanAD_PgfFill || column == ChanComp_PgfFill || column == ChanStore_PgfFill ||
             column == ChanLMode_PgfFill || column == ChanLink_PgfFill) {
    StimChannelRecord* c = Channel_Stim(s, rowChannel);
    if (c == nullptr) return;
    // A stale link is clamped into 1..count and written back to the channel. For example, with 3
    // channels a link of 5 becomes 3.
    c->LinkChannel = std::clamp(c->LinkChannel, int32_t(1), std::max(count, int32_t(1)));
    relevant = c->LinkChannel;
  } else {
    return;
  }
  if (relevant == ActiveChnIndex_PgfBase || relevant < 1 || relevant > count) return;
  // A channel is selected here only if it can be reached without scrolling past a full page of
  // rows.
  if (std::abs(relevant - ActiveChnIndex_PgfBase) >= ChnRows_PgfFill) return;
  StimChannelRecord* channel = nullptr;
  bool created = false;
  SetOrCreateChannel(relevant, s, channel, created, false, false);
}

// ---------------------------------------------------------------------------
// DA and AD choices.

bool DacNotUsed_PgfProcs(StimulationRecord* s, StimChannelRecord* channel, uint8_t kind, int32_t number, int32_t bit,
                         bool alert) {
  (void)bit;
  // Switching the output off never conflicts.
  if (kind == ModeOff_Stim) return true;
  for (int32_t n = 1; n <= Channels(s); ++n) {
    const StimChannelRecord* o = Channel_Stim(s, n);
    if (o == channel) continue;
    char text[128] = "";
    // Uses the first conflict found among the other channels. Only one channel may use the digital
    // port as a whole, a whole port excludes single bits already in use, and two channels may not
    // share the same analog DA number.
    if (o->DacMode == ModeDigitalPort_Stim && IsDigital(kind)) {
      Assign_Strings(text, "Digital port is already used.");
    } else if (o->DacMode == ModeDigitalBit_Stim && kind == ModeDigitalPort_Stim) {
      Assign_Strings(text, "Cannot use all digital ports: ");
      Concat_Strings(text, "Dig-");
      Append(text, o->DacBit);
      Concat_Strings(text, " is already used!");
    } else if (o->DacMode == ModeAnalog_Stim && kind == ModeAnalog_Stim && o->DacChannel == number) {
      Assign_Strings(text, "DA-");
      Append(text, number);
      Concat_Strings(text, " is already used!");
    } else {
      continue;
    }
    // With alert false the answer comes back silently, for callers that only test.
    if (alert) Alert(text);
    return false;
  }
  return true;
}

void SetDac_PgfProcs() {
  if (!Chosen()) return;
  const int32_t item = LastSelectedItem_ModDialog;
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  if (s == nullptr) return;
  const uint8_t selection = ListValue(item);
  uint8_t kind = ModeAnalog_Stim;
  int32_t number = 0;
  int32_t bit = 0;
  // Decodes the DA list value, the reverse of DoUpdateDac. 30 means DA 10, 9 is off, 11 is the
  // digital port, and 0..12 otherwise name an analog DA. 13 and above are bits, so 15 is bit 2.
  if (selection == 30) {
    number = 10;
  } else if (selection == DaOff) {
    kind = ModeOff_Stim;
  } else if (selection == 11) {
    kind = ModeDigitalPort_Stim;
  } else if (selection < 13) {
    number = selection;
  } else {
    kind = ModeDigitalBit_Stim;
    bit = selection - 13;
  }
  StimChannelRecord* channel = nullptr;
  int32_t channelNumber = 0;
  bool created = false;
  // AD stays off when this row's choice has to create a channel.
  const RowChoice row = CheckIfChnOn(item, s, channel, channelNumber, created, true);
  if (row == RowChoice::Refused || channel == nullptr) return;
  const bool remove = row == RowChoice::Delete;
  if (remove) {
    DeleteRowChannel(s, channel, channelNumber);
  } else if (!DacNotUsed_PgfProcs(s, channel, kind, number, bit, true)) {
    Restore();
  } else {
    channel->DacMode = kind;
    channel->DacChannel = int16_t(number);
    channel->DacBit = int16_t(bit);
  }
  // Any change of outputs can change which sample intervals are possible, so the interval is
  // checked again.
  CheckSampleInterval_PgfProcs(s, true);
  CheckActiveChannel();
  Redraw(222);
}

void SetAdc_PgfProcs() {
  if (!Chosen()) return;
  const int32_t item = LastSelectedItem_ModDialog;
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  if (s == nullptr) return;
  const uint8_t selection = ListValue(item);
  const int32_t code = MenuSelectionToAdcList_DialogUt(selection);
  const ConfigurationRecord& config = C();
  const char* refusal = nullptr;
  // Spectroscopy, lock-in and photometry codes are refused before anything is changed when their
  // option is off in the configuration.
  if (code >= 40 && code <= 47 && !config.SpectroscopyOn)
    refusal = "\"Spectroscopy\" is not active in the Configuration!";
  else if (code >= 49 && code <= 62 && !config.LockInOn)
    refusal = "\"LockIn\" is not active in the Configuration!";
  else if (code >= 64 && code <= 68 && config.PhotoKind == 0 && config.ImagingKind == 0)
    refusal = "No Photometry/Imaging device has been specified in the Configuration!";
  if (refusal != nullptr) {
    Alert(Ref(refusal));
    Restore();
    return;
  }
  StimChannelRecord* c = nullptr;
  int32_t number = 0;
  bool created = false;
  const RowChoice row = CheckIfChnOn(item, s, c, number, created, false);
  if (row == RowChoice::Refused || c == nullptr) return;
  const bool remove = row == RowChoice::Delete;
  const uint8_t oldKind = c->AdcMode;
  const int16_t oldChannel = c->AdcChannel;
  // A full copy of the channel, so that an existing channel whose lock-in or chirp result is
  // refused gets back exactly what it had.
  const StimChannelRecord before = *c;
  bool photoAccepted = false;
  // The AD list codes are 0..16 for analog inputs, 17 for off, 19 for virtual, and 21 for the
  // digital port. Then come 23..38 for bits 0..15, 40..47 for chirp, 49..62 for lock-in, and
  // 64..68 for photometry.
  if (code <= 16) {
    c->AdcMode = ModeAnalog_Stim;
    c->AdcChannel = int16_t(code);
  } else if (code == AdOff) {
    c->AdcMode = ModeOff_Stim;
    c->AdcChannel = 0;
    c->CompressionMode = 0;
    c->LeakStoreMode = 0;
    c->LeakOn = false;
  } else if (code == 19) {
    c->AdcMode = ModeVirtual_Stim;
    c->AdcChannel = 0;
    c->CompressionMode = StoreAsReal_Stim;
    c->CompressionSkip = 0;
    c->CompressionOffset = 0;
    c->LeakStoreMode = 0;
  } else if (code == 21) {
    c->AdcMode = ModeDigitalPort_Stim;
    c->AdcChannel = 0;
    c->CompressionMode = 0;
    c->LeakStoreMode = 0;
  } else if ((code >= 40 && code <= 47) || (code >= 49 && code <= 62)) {
    const bool chirp = code <= 47;
    c->AdcMode = ModeVirtual_Stim;
    // Chirp codes 40..47 become AD channels 21..28. Lock-in codes index LockInOrder, so code 51
    // becomes AD channel 4.
    c->AdcChannel = int16_t(chirp ? code - 19 : LockInOrder[code - 49]);
    if (!ResultAccepted(s, c, created, chirp)) {
      // Nothing is assigned: a channel made for it goes again, an existing
      // one keeps what it had.
      if (created) {
        DeletedChannel(s, c);
        if (ActiveChnIndex_PgfBase > Channels(s)) ActiveChnIndex_PgfBase = std::max(Channels(s), int32_t(1));
      } else {
        *c = before;
        Restore();
      }
      CheckActiveChannel();
      Redraw(223);
      return;
    }
    c->CompressionMode = StoreAsReal_Stim;
    c->LeakStoreMode = 0;
    c->BuildInstruction[0] = '\0';
  } else if (code >= 64 && code <= 68) {
    // The hook decides whether the channel may carry this photometry kind. A refusal leaves the
    // channel as a plain virtual trace.
    photoAccepted = Hook_SetPhotoChannel_Photometry(s, c, code - 63, CheckingEnabled_PgfBase);
    if (!photoAccepted) {
      c->AdcMode = ModeVirtual_Stim;
      c->AdcChannel = 0;
    }
  } else if (code >= 23 && code <= 38) {
    c->AdcMode = ModeDigitalBit_Stim;
    c->AdcChannel = int16_t(code - 23);
    c->CompressionMode = 0;
    c->LeakStoreMode = 0;
  }
  // Every source other than an accepted photometry kind removes any earlier photometry or imaging
  // settings.
  if (!photoAccepted) ClearPhotoAssignment(c);
  const int32_t count = Channels(s);
  if (c->LinkChannel > count) c->LinkChannel = count;
  if (c->LinkChannel < 1) c->LinkChannel = 1;
  if (c->AdcMode == ModeAnalog_Stim) {
    char text[80] = "";
    // The list text of an analog input sets its unit: a leading 'I' gives amperes and a leading
    // 'V' gives volts.
    GetListText_ModDialogUt(D(), item, selection + 1, StringRef(text));
    if (text[0] == 'I') Assign_Strings(c->AdcUnit, "A");
    if (text[0] == 'V') Assign_Strings(c->AdcUnit, "V");
  } else if (IsDigital(c->AdcMode)) {
    c->AdcUnit[0] = '\0';
  }
  // The zero-offset segment is cleared whenever the recorded source changes. A different analog
  // input alone does not count as a change.
  if (c->AdcMode != oldKind || (c->AdcMode != ModeAnalog_Stim && c->AdcChannel != oldChannel))
    c->ZeroOffsetSegment = 0;
  // Deletion comes only after the new settings are made, because the choice to delete was taken
  // from the popups before any change.
  if (remove) DeleteRowChannel(s, c, number);
  CheckSampleInterval_PgfProcs(s, true);
  CheckActiveChannel();
  Redraw(223);
}

void UpdateDac1_PgfProcs() { DoUpdateDac(1); }
void UpdateDac2_PgfProcs() { DoUpdateDac(2); }
void UpdateDac3_PgfProcs() { DoUpdateDac(3); }
void UpdateDac4_PgfProcs() { DoUpdateDac(4); }
void UpdateAdc1_PgfProcs() { DoUpdateAdc(1); }
void UpdateAdc2_PgfProcs() { DoUpdateAdc(2); }
void UpdateAdc3_PgfProcs() { DoUpdateAdc(3); }
void UpdateAdc4_PgfProcs() { DoUpdateAdc(4); }

// ---------------------------------------------------------------------------
// Stimulus options, compression, links and leaks.

void DoSetStimID_PgfProcs() {
  if (Browsing()) return;
  const int32_t item = LastSelectedItem_ModDialog;
  int32_t number = 0;
  StimChannelRecord* c = RowChannel(item, number);
  if (c == nullptr) return;
  // The marks before the click are compared with the set the dialog has already stored in the
  // channel, so added holds only the options just switched on.
  const uint16_t before = uint16_t(D()->lastValue.value.words.marks);
  uint16_t set = c->StimToDac;
  const uint16_t after = set;
  const uint16_t added = uint16_t(set & ~before);
  auto has = [&set](uint16_t bit) { return (set & bit) != 0; };
  // Imaging never keeps the wavelength option.
  if (has(Imaging_Stim)) set &= uint16_t(~Wavelength_Stim);
  // Only the newly switched-on option decides what gets cleared. Scaling from the stimulus or from
  // the DA, lock-in, wavelength and spectroscopy exclude one another as listed. Chart programs
  // cannot keep the stimulus scale at all.
  if ((added & UseStimScale_Stim) != 0) {
    if (ProgramKind_StimBase == KindChart_StimBase) set &= uint16_t(~UseStimScale_Stim);
    set &= uint16_t(~(DacScaling_Stim | Wavelength_Stim));
  } else if ((added & DacScaling_Stim) != 0) {
    set &= uint16_t(~(UseStimScale_Stim | Wavelength_Stim));
  } else if ((added & LockInStim_Stim) != 0) {
    set &= uint16_t(~(Wavelength_Stim | Spectroscopy_Stim));
  } else if ((added & Wavelength_Stim) != 0) {
    set &= uint16_t(~(UseStimScale_Stim | DacScaling_Stim | LockInStim_Stim | Spectroscopy_Stim));
  } else if ((added & Spectroscopy_Stim) != 0) {
    set &= uint16_t(~(LockInStim_Stim | Wavelength_Stim));
  }
  // When any option was cleared by these rules, the reserved option is cleared with it.
  if ((set & after) != after) set &= uint16_t(~UseReserved_Stim);
  c->StimToDac = set;
  // A wavelength output switches leaks off and takes the unit nm. Channels after the first then
  // use their own segment times.
  if (has(Wavelength_Stim)) {
    c->LeakOn = false;
    Assign_Strings(c->DacUnit, "nm");
    if (number > 1) c->OwnSegmentTime = true;
  }
  UpdateAllStimID_PgfProcs();
}

void UpdateAllStimID_PgfProcs() {
  for (int32_t r = 1; r <= ChnRows_PgfFill; ++r) Redraw(ChnItem_PgfFill(r, ChanStimID_PgfFill));
}

void DoSetCompMode_PgfProcs() {
  if (Browsing()) return;
  if (S().ReplayMode) {
    Restore();
    return;
  }
  const int32_t item = LastSelectedItem_ModDialog;
  int32_t number = 0;
  StimChannelRecord* c = RowChannel(item, number);
  if (c == nullptr) return;
  // The menu marks pick one action, tried in order. Mark 6 edits the skip, 7 edits the offset, 11
  // resets compression, marks 0 with 1 toggle mean, and 3 with 4 toggle real storage. Mark 13 or
  // 14 opens the build instructions.
  const uint16_t m = ListMarks(item);
  auto marked = [m](int32_t bit) { return (m & (1u << bit)) != 0; };
  if (marked(6)) {
    c->CompressionSkip = Number_Alert("Points to skip:", c->CompressionSkip);
  } else if (marked(7)) {
    c->CompressionOffset = Number_Alert("Compression Offset:", c->CompressionOffset);
  } else if (marked(11)) {
    c->CompressionSkip = 0;
    c->CompressionOffset = 0;
    c->CompressionMode = c->AdcMode == ModeVirtual_Stim ? StoreAsReal_Stim : 0;
  } else if (!marked(13) && !marked(14)) {
    if (marked(0) && marked(1)) {
      if ((c->CompressionMode & CompressMean_Stim) != 0) {
        c->CompressionMode &= uint16_t(~CompressMean_Stim);
      } else if (IsDigital(c->AdcMode)) {
        WriteAlertLine_TermIO(" ## Cannot compute mean for digital inputs! ## ");
      } else {
        c->CompressionMode |= CompressMean_Stim;
      }
    } else if (marked(3) && marked(4)) {
      c->CompressionMode ^= StoreAsReal_Stim;
    }
  } else {
    EditTraceMath(item, c);
  }
  // Clamps the values the user typed. The skip must be at least 0 and below the factor: a factor
  // of 4 with skip 6 gives 3. The offset must be at least -skip: skip 3 with offset -5 gives -3.
  if (c->CompressionSkip < 0) c->CompressionSkip = 0;
  if (c->CompressionSkip >= c->CompressionFactor) {
    c->CompressionSkip = std::max(c->CompressionFactor - 1, int32_t(0));
    WriteAlertLine_TermIO(" ## Skip must be < Compression! ## ");
  }
  if (c->CompressionOffset < -c->CompressionSkip) {
    c->CompressionOffset = -c->CompressionSkip;
    WriteAlertLine_TermIO(" ## Offset must be >= -Skip! ## ");
  }
  // The filter flag follows mark 9 after every action, whichever one ran.
  if (marked(9))
    c->CompressionMode |= CompressFilter_Stim;
  else
    c->CompressionMode &= uint16_t(~CompressFilter_Stim);
}

void DoSetLink_PgfProcs() {
  // Links can be changed only in replay, where they relink the traces already recorded.
  if (!S().ReplayMode || Browsing()) return;
  const int32_t item = LastSelectedItem_ModDialog;
  int32_t number = 0;
  StimChannelRecord* c = RowChannel(item, number);
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  const int32_t t = GetTraceID(item);
  const int32_t v = c != nullptr ? c->LinkChannel : 0;
  auto* series = S().Trees.Series;
  // A channel without a trace ID, a link outside the channels, or no series puts the popup back.
  if (c == nullptr || t <= 0 || v < 1 || v > Channels(s) || series == nullptr) {
    Restore();
    return;
  }
  // Each sweep of the series has its matching trace pointed at the linked DA channel. Sweeps
  // without that trace are skipped.
  for (int32_t n = 1; n <= Entries_Tree(series); ++n) {
    auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, n));
    TraceRecord* trace = nullptr;
    if (TraceIDToTrace_Display(sweep, t, trace) && trace != nullptr) trace->DAChannel = v;
  }
  const TreeHandle& trees = S().Trees;
  // The display is refreshed with the current tree selection so that the new link takes effect.
  Hook_Target_ShowPulsed(trees.Root, trees.Group, trees.Series, trees.Sweep, trees.Trace, trees.Level);
}

void DoSetLeakOn_PgfProcs() {
  const int32_t item = LastSelectedItem_ModDialog;
  int32_t number = 0;
  StimChannelRecord* c = RowChannel(item, number);
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  if (c == nullptr || s == nullptr) return;
  // Switching a leak on in a sequence without leaks gives it 4 leaks. The leak size becomes 1 for
  // digital outputs and 0.25 otherwise.
  if (c->LeakOn && s->NumberLeaks < 1) {
    s->NumberLeaks = 4;
    c->LeakSize = IsDigital(c->DacMode) ? 1.0 : 0.25;
  }
  SetDigitalLeaks_CheckStim(s, c->LeakOn, true);
}

void SetNoLeaks_PgfProcs() {
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  if (s == nullptr || Browsing()) return;
  // The previous leak count is the dialog's last value when that value came from the leak field.
  // Otherwise it is the current count.
  const int32_t before = D()->lastValue.item == LeakNo_PgfFill ? D()->lastValue.value.int32 : s->NumberLeaks;
  // Only a change from some leaks to none clears the leak settings of every channel.
  if (before < 1 || s->NumberLeaks != 0) return;
  for (int32_t n = 1; n <= Channels(s); ++n) {
    StimChannelRecord* c = Channel_Stim(s, n);
    c->LeakOn = false;
    c->LeakStoreMode = 0;
  }
}

void SetLeakComp_PgfProcs() {
  if (GetSelectionMode_ModDialog() != 3) return;
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  if (s == nullptr || s->LeakCompMode != 1) return;
  // q is the number of 5 µs steps in the current interval, rounded. For example, 20 µs gives q =
  // 4. Non-finite or huge ratios count as 0.
  const double ratio = std::nearbyint(s->SampleInterval / 5e-6);
  const int32_t q = std::isfinite(ratio) && ratio < 2147483647.0 ? int32_t(ratio) : 0;
  // Intervals below 10 µs cannot be divided this way, and nothing happens while the DAC test is
  // allowed.
  if (q < 2 || S().TestDacAllowed) return;
  bool first = false;
  // The sequence must pass its checks before its sampling is changed.
  if (!Check_CheckStim(GetCurrentTree_PgfProcs(), s, first, true, false)) {
    Restore();
    return;
  }
  int32_t outputs = 0;
  int32_t inputs = 0;
  bool outputBits = false;
  bool inputBits = false;
  for (int32_t n = 1; n <= Channels(s); ++n) {
    const StimChannelRecord* c = Channel_Stim(s, n);
    if (c->DacMode == ModeAnalog_Stim || c->DacMode == ModeDigitalPort_Stim) ++outputs;
    if (c->DacMode == ModeDigitalBit_Stim) outputBits = true;
    if (c->AdcMode == ModeAnalog_Stim || c->AdcMode == ModeDigitalPort_Stim) ++inputs;
    if (c->AdcMode == ModeDigitalBit_Stim) inputBits = true;
  }
  // Digital bits count as one port, however many channels use them. Two or more outputs, or three
  // or more inputs, are refused.
  outputs += outputBits ? 1 : 0;
  inputs += inputBits ? 1 : 0;
  if (outputs >= 2 || inputs >= 3) {
    Alert("Hardware leak allows only 1 input and 2 output channels.");
    Restore();
    return;
  }
  const double old = s->SampleInterval;
  s->SampleInterval = 5e-6;
  // The 5 µs interval is kept only if the nearest realisable interval lies within 0.5 µs of it.
  // Otherwise the old interval comes back.
  if (std::fabs(NearestSampleInterval_StimGen(s) - 5e-6) > 5e-7) {
    Alert("Hardware leak: 5\xB5s sampling interval could not be set.");
    s->SampleInterval = old;
    Restore();
    return;
  }
  // The stored sample rate stays the same.
  for (int32_t n = 1; n <= Channels(s); ++n) {
    StimChannelRecord* c = Channel_Stim(s, n);
    if (!RecordsTrace(c)) continue;
    // Each recorded trace is compressed q times more strongly. For example, a trace at 20 µs with
    // factor 1 becomes factor 4 at 5 µs and still stores one point per 20 µs. Skip and offset are
    // scaled with it.
    c->CompressionFactor *= q;
    c->CompressionSkip *= q;
    c->CompressionOffset *= q;
  }
}
