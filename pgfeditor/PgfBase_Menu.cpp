// What every item of the pulse generator editor shows: the bindings to the
// fields of the sequence, its current channel, the four channel rows and the
// six segment columns, with the labels of the amplifier mode.
#include <cstring>

#include "acquisition/Continuous.h"
#include "daq/BrioBase.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "pgfeditor/PgfBase.h"
#include "pgfeditor/PgfDialogInternal.h"
#include "pgfeditor/PgfFill.h"
#include "pgfeditor/PgfProcs.h"
#include "runtime/Decode.h"
#include "stimulus/CheckStim.h"
#include "stimulus/StimDecode.h"

using namespace pgfeditor;

namespace {

constexpr double MaxReal = 3.4028234663852886e38;

bool HasStimScale(const StimChannelRecord* c) { return (c->StimToDac & UseStimScale_Stim) != 0; }

bool IsListKind(uint8_t kind) { return kind == List_ItemKind || kind == FramedList_ItemKind; }

// The value of a segment as drawn: the holding for an amplitude taken from it.
double EndVoltage(const StimChannelRecord* channel, const StimSegmentRecord* segment) {
  if (segment->VoltageSource == HoldingSource_Stim && HasStimScale(channel)) return channel->Holding;
  return segment->Voltage;
}

// A refresh writes a record only where its value differs, and never the
// stored template of a series: a pool that is only looked at stays as loaded
// and saves unchanged; a value put right marks the pool modified.
template <typename T> void Refresh(T& field, T value) {
  // Comparing first keeps an unchanged value from setting PgfModified. In replay mode nothing is
  // written at all, so a stored template is never altered by being shown.
  if (field == value || S().ReplayMode) return;
  field = value;
  S().PgfModified = true;
}

// The sequence's leak pulses as the refresh needs them: whether a channel with
// a DA output uses leaks. Outside replay mode leak settings that no channel
// can use are cleared, as the sequence check clears them when it looks at the
// sequence: like the check's, this repair is no edit and leaves the pool
// unmodified, so that a pool only looked at asks nothing when the program
// quits.
bool SequenceUsesLeaks(StimulationRecord* s) {
  // `any` counts leak-on channels that have a DA output. `stray` counts leak-on channels whose DA
  // is off; these leak settings can never take effect.
  bool any = false;
  bool stray = false;
  for (int32_t n = 1; n <= Channels(s); ++n) {
    const StimChannelRecord* c = Channel_Stim(s, n);
    if (!c->LeakOn) continue;
    if (c->DacMode != ModeOff_Stim)
      any = true;
    else
      stray = true;
  }
  // This is only worked out when no channel uses leaks. A leak count or any channel's leak store
  // mode still set then counts as unused. Example: NumberLeaks 4 with no leak-on channel makes
  // `unused` TRUE and triggers the repair.
  bool unused = false;
  if (!any) {
    unused = s->NumberLeaks != 0;
    for (int32_t n = 1; n <= Channels(s); ++n) unused = unused || Channel_Stim(s, n)->LeakStoreMode != 0;
  }
  // The repair is skipped in replay mode, matching Refresh, so a stored template stays as loaded.
  if ((stray || unused) && !S().ReplayMode) CheckForLeak_CheckStim(s, true);
  // The result is computed before the repair, so a leak-on channel with DA off never enables the
  // leak items.
  return any;
}

// Does nothing when It yields no item, so callers need not check whether the item exists in the
// current layout.
void SetEnabled(int32_t item, bool enabled) {
  if (DialogItem* it = It(item)) it->isEnabled = enabled;
}

// Unknown item kinds are skipped. The invert flag is recomputed because it depends on the
// background colour just set.
void SetBackColor(int32_t item, const RGBColor& colour) {
  if (DialogItem* it = It(item); it != nullptr && it->kind != NotKnown_ItemKind) {
    it->backColor = colour;
    SetInvertFlag_DialogUt(*it);
  }
}

// Binding only happens for laid-out items. FillChannelRows passes NIL and 0 to unbind a row's unit
// text, because SetItem_PgfBase leaves an edit text's binding untouched when given NIL.
void BindText(int32_t item, char* text, int32_t length) {
  if (Laid(item)) FillEdittextField_ModDialogUt(D(), item, text, length);
}

void ChangeListText(int32_t item, int32_t entry, ConstStringRef text) {
  if (Laid(item)) ChangeListText_ModDialogUt(D(), item, entry, text);
}

// ---------------------------------------------------------------------------
// 1. The sequence.

void FillSequenceItems(StimulationRecord* s, StimChannelRecord* channel) {
  const ConfigurationRecord& c = C();
  // A sequence whose store flag is off shows the NotStored item and sets its number to 1, so the
  // indicator reads as set.
  const bool notStored = !GetStore_Tree(s);
  ShowItem_PgfBase(NotStored_PgfFill, notStored);
  SetNumber(NotStored_PgfFill, notStored ? 1.0 : 0.0);
  SetItem_PgfBase(AutoRange_PgfFill, &s->HtTemplate, s->HtTemplate != 0);
  SetItem_PgfBase(InteractiveMode_PgfFill, &s->GapFree, true);
  SetItem_PgfBase(GapFree_PgfFill, &s->GapFree, true);
  SetItemText(Entry_PgfFill, s->EntryName);
  SetItemText(AnalName_PgfFill, s->AnalysisName);
  // The analysis name item counts as in use, and its edit button is enabled, only when the name is
  // non-empty.
  const bool named = s->AnalysisName[0] != '\0';
  SetItem_PgfBase(AnalName_PgfFill, nullptr, named);
  SetEnabled(AnalEdit_PgfFill, named);
  SetItem_PgfBase(SweepInt_PgfFill, &s->SweepInterval, s->SweepInterval > 0.0);
  // The flag is the sequence's "no continuous redraw".
  SetItem_PgfBase(StartWait_PgfFill, &s->NoStartWait, !s->NoStartWait);
  // Bit 0 of the list marks means continuous redraw is off. Bits 2 and 3 mark HtTemplate 1 or 2,
  // but only when probes are configured. Example: ContinuousRedraw FALSE, Probes 1, HtTemplate 2
  // gives marks 1|8 = 9.
  uint16_t waitMarks = s->ContinuousRedraw ? 0 : 1;
  if (c.Probes > 0) {
    if (s->HtTemplate == 1) waitMarks |= 1 << 2;
    if (s->HtTemplate == 2) waitMarks |= 1 << 3;
  }
  SetListMarks(StartWait_PgfFill, waitMarks);
  // The enabled state follows AutoFilter alone. The "in use" colour also needs a positive factor.
  if (Laid(FiltFactor_PgfFill)) {
    SetItem_PgfBase(FiltFactor_PgfFill, &s->FilterFactor, c.AutoFilter && s->FilterFactor > 0.0);
    SetEnabled(FiltFactor_PgfFill, c.AutoFilter);
  }
  SetItem_PgfBase(SweepNo_PgfFill, &s->NumberSweeps, true);
  SetItem_PgfBase(SampleInt_PgfFill, &s->SampleInterval, true);
  // The minimum is reset on every refresh to the hardware's shortest sampling time.
  if (DialogItem* it = It(SampleInt_PgfFill)) it->minimum = MinSamplingTime_BrioBase;
  SetItem_PgfBase(ScanRate_PgfFill, &s->UseScanRates, s->UseScanRates);
  SetItem_PgfBase(ExtTrigger_PgfFill, &s->TriggerMode, true);
  // This runs after SetItem_PgfBase, so it overrides the usual in-use colour: any nonzero trigger
  // mode shows in the button colour.
  SetBackColor(ExtTrigger_PgfFill, s->TriggerMode != 0 ? c.ButtonRGB : c.TextLowRGB);
  // A positive DataStartSegment puts both start items in use together.
  const bool start = s->DataStartSegment > 0;
  SetItem_PgfBase(StartTime_PgfFill, &s->DataStartTime, start);
  SetItem_PgfBase(StartSeg_PgfFill, &s->DataStartSegment, start);
  // The start segment cannot exceed the current channel's segment count.
  if (DialogItem* it = It(StartSeg_PgfFill)) it->maximum = Segments(channel);
  AddaptScanRate_PgfProcs(s->UseScanRates, true);
}

// 2. The current channel.
void FillChannelItems(StimulationRecord* s, StimChannelRecord* channel) {
  // Channel 1 always counts as owning its timing (see FillSegmentColumns). Its own-timing box is
  // therefore never shown in use, and list entry 2 is disabled for it.
  const bool first = ActiveChnIndex_PgfBase == 1;
  SetItem_PgfBase(OwnTime_PgfFill, &channel->OwnSegmentTime, channel->OwnSegmentTime && !first);
  if (Laid(OwnTime_PgfFill)) EnableItemInList_ModDialogUt(D(), OwnTime_PgfFill, 2, !first);
  SetItem_PgfBase(HoldLastSeg_PgfFill, &channel->SetLastSegAmpl, channel->SetLastSegAmpl);
  // The test relies on the DA mode values from ModeAnalog to ModeDigitalBit forming one contiguous
  // range.
  ShowItem_PgfBase(HoldLastSeg_PgfFill, channel->DacMode >= ModeAnalog_Stim && channel->DacMode <= ModeDigitalBit_Stim);
  SetItem_PgfBase(DacDelay_PgfFill, &channel->DacDelay, channel->DacMode != ModeOff_Stim);
  SetItem_PgfBase(AdcDelay_PgfFill, &channel->AdcDelay, channel->AdcMode != ModeOff_Stim);
  SetItem_PgfBase(Vmemb_PgfFill, &channel->Holding, true);
  ShowItem_PgfBase(Vmemb_PgfFill, channel->DacMode == ModeAnalog_Stim);
  ShowItem_PgfBase(VholdH_PgfFill, channel->DacMode == ModeAnalog_Stim);
  SetItem_PgfBase(RelXSeg_PgfFill, &channel->RelevantXSegment, true);
  SetItem_PgfBase(RelYSeg_PgfFill, &channel->RelevantYSegment, true);
  SetItem_PgfBase(AmplMode_PgfFill, &channel->AmplMode, true);

  double length = 0.0;
  bool chunkWise = false;
  bool continuousSegment = false;
  // All three results come back by reference; only the two flags are used here.
  WillBeContinuous_Continuous(s, length, chunkWise, continuousSegment);
  const bool continuous = continuousSegment || chunkWise;
  SetEnabled(CondBreak_PgfFill, continuous);
  SetEnabled(CondBreakH_PgfFill, continuous);
  if (continuous) {
    uint16_t marks = 0;
    // BreakMode values above 3 show as entry 0. If BreakMode is 0 and BreakOnNext is set, entry 5
    // alone is shown and marked. Otherwise entry BreakMode is marked, plus 5 when BreakOnNext is
    // set. Example: BreakMode 2 with BreakOnNext gives value 2 and marks 4|32 = 36.
    uint8_t value = channel->BreakMode <= 3 ? channel->BreakMode : 0;
    if (channel->BreakMode == 0 && s->BreakOnNext) {
      value = 5;
      marks = 1 << 5;
    } else {
      marks = uint16_t(1u << value);
      if (s->BreakOnNext) marks |= 1 << 5;
    }
    SetItem_PgfBase(CondBreakH_PgfFill, nullptr, s->BreakOnNext || channel->BreakMode != 0);
    SetListValue(CondBreakH_PgfFill, value);
    SetListMarks(CondBreakH_PgfFill, marks);
    // The break level is in use only for break modes 1 to 3, the same range the list shows
    // directly.
    SetItem_PgfBase(CondBreak_PgfFill, &channel->BreakLevel, channel->BreakMode >= 1 && channel->BreakMode <= 3);
  } else {
    // Only a continuous sequence can break: the choices go.
    Refresh(s->BreakOnNext, false);
    Refresh(channel->BreakMode, uint8_t(0));
    SetItem_PgfBase(CondBreakH_PgfFill, nullptr, false);
    SetListValue(CondBreakH_PgfFill, 0);
    SetListMarks(CondBreakH_PgfFill, 0);
    SetItem_PgfBase(CondBreak_PgfFill, nullptr, false);
  }
  // Labels are rewritten only when the DA flags, amplifier mode or replay mode differ from the
  // last write. SetAmplModeText records those Old values at its end.
  if (channel->StimToDac != OldStimToDac_PgfBase || channel->AmplMode != OldAmplMode_PgfBase ||
      S().ReplayMode != OldShowReplaySeq_PgfBase)
    SetAmplModeText_PgfBase(channel);
}

// 3. Leak pulses.
void FillLeakItems(StimulationRecord* s, StimChannelRecord* channel) {
  // With leaks hidden by the configuration, the leak items are left exactly as the last refresh
  // bound them.
  if (!C().ShowPgfLeaks) return;
  const bool leaks = SequenceUsesLeaks(s);
  const bool digital = channel->DacMode == ModeDigitalPort_Stim || channel->DacMode == ModeDigitalBit_Stim;
  // The min/max text is only built for a leak-on channel with a non-digital output in a sequence
  // that uses leaks.
  if (leaks && channel->LeakOn && !digital) {
    double lowest = 0.0;
    double highest = 0.0;
    GetLeakRange_StimDecode(s, channel, lowest, highest);
    const DialogItem* max = It(LeakMax_PgfFill);
    char unit[8] = "";
    // The unit is the single mode letter that SetAmplModeText writes into the LeakMax item's unit.
    // It is empty when that mode has no letter.
    if (max != nullptr) Assign_Strings(unit, max->unit);
    // The text takes the form "(min / max = <low><unit> / <high><unit>)". Each number is formatted
    // by Engineering_Decode with its leading spaces trimmed.
    char text[80] = "(min / max = ";
    auto append = [&](double v) {
      char number[32] = "";
      Engineering_Decode(v, number, 9);
      TrimLeading_Strings(number, ' ');
      Concat_Strings(text, number);
      Concat_Strings(text, unit);
    };
    append(lowest);
    Concat_Strings(text, " / ");
    append(highest);
    Concat_Strings(text, ")");
    SetItemText(LeakMax_PgfFill, text);
    // Levels of three figures before the point fill more than the header's
    // room in the dialog's font.
    FitShownText_DialogUt(D(), LeakMax_PgfFill, text);
    SetItem_PgfBase(LeakHold_PgfFill, &channel->LeakHolding, true);
    SetItem_PgfBase(RelLeakHold_PgfFill, &channel->LeakHoldMode, true);
    SetItem_PgfBase(LeakAlt_PgfFill, &channel->LeakAlternate, true);
    SetItem_PgfBase(AltLeakAlt_PgfFill, &channel->AltLeakAverage, true);
  } else {
    // The header text is cleared and the four per-channel leak items fall back to their own
    // storage, shown as not in use.
    SetItemText(LeakMax_PgfFill, "");
    for (int32_t item : {LeakHold_PgfFill, RelLeakHold_PgfFill, LeakAlt_PgfFill, AltLeakAlt_PgfFill})
      SetItem_PgfBase(item, nullptr, false);
  }
  // Size and compensation also need the current channel's LeakOn. Count and delay belong to the
  // whole sequence, so they only need a leak-using sequence.
  SetItem_PgfBase(LeakSize_PgfFill, &channel->LeakSize, leaks && channel->LeakOn);
  SetItem_PgfBase(LeakNo_PgfFill, &s->NumberLeaks, leaks);
  SetItem_PgfBase(LeakDelay_PgfFill, &s->LeakDelay, leaks);
  SetItem_PgfBase(LeakComp_PgfFill, &s->LeakCompMode, leaks && channel->LeakOn);
}

// 4. The four channel rows.
void FillCompressionMenu(int32_t item, const StimChannelRecord* channel) {
  // Bit 0 or 1 records whether mean compression is set, bit 3 or 4 whether values are stored as
  // reals, and bit 9 marks filtering. Example: CompressMean with StoreAsReal gives marks 2|16 =
  // 18.
  uint16_t marks = (channel->CompressionMode & CompressMean_Stim) != 0 ? uint16_t(1 << 1) : uint16_t(1 << 0);
  marks |= (channel->CompressionMode & StoreAsReal_Stim) != 0 ? uint16_t(1 << 4) : uint16_t(1 << 3);
  if ((channel->CompressionMode & CompressFilter_Stim) != 0) marks |= 1 << 9;
  SetListMarks(item, marks);
  // Integer_Decode appends to the text, as the "Ch-" row names also show. Example: skip 4 gives
  // "Set Skip (Skip = 4)" in list entry 8.
  char text[80] = "Set Skip (Skip = ";
  Integer_Decode(channel->CompressionSkip, text, 0);
  Concat_Strings(text, ")");
  ChangeListText(item, 8, text);
  Assign_Strings(text, "Set Offset (Offset = ");
  Integer_Decode(channel->CompressionOffset, text, 0);
  Concat_Strings(text, ")");
  ChangeListText(item, 9, text);
  // Entry 16 shows the build instruction, or a placeholder when it is empty.
  ChangeListText(item, 16, channel->BuildInstruction[0] != '\0' ? ConstStringRef(channel->BuildInstruction)
                                                                 : ConstStringRef("  empty"));
  // For a virtual AD channel these list entries are disabled; the rest stay usable.
  const bool notVirtual = channel->AdcMode != ModeVirtual_Stim;
  if (Laid(item))
    for (int32_t entry : {2, 3, 5, 6, 8, 9, 11, 13}) EnableItemInList_ModDialogUt(D(), item, entry, notVirtual);
}

void FillChannelRows(StimulationRecord* s) {
  const ConfigurationRecord& c = C();
  // Row r shows channel ChnScrollOffset + r. Rows past the last channel get a NIL channel and are
  // blanked.
  for (int32_t r = 1; r <= ChnRows_PgfFill; ++r) {
    const int32_t k = ChnScrollOffset_PgfBase + r;
    auto item = [r](int32_t p) { return ChnItem_PgfFill(r, p); };
    StimChannelRecord* ch = Channel_Stim(s, k);
    // All 13 items of a row are coloured first; later SetItem calls recolour the items that have
    // bindings.
    for (int32_t p = 1; p <= 13; ++p) SetBackColor(item(p), ch != nullptr ? c.TextRGB : c.TextLowRGB);
    char name[16] = "";
    if (ch == nullptr) {
      SetItemText(item(Chan_PgfFill), "---");
      SetNumber(item(Chan_PgfFill), 0.0);
      SetItem_PgfBase(item(ChanDA_PgfFill), nullptr, false);
      SetListValue(item(ChanDA_PgfFill), 9);
      SetItem_PgfBase(item(ChanAD_PgfFill), nullptr, false);
      SetListValue(item(ChanAD_PgfFill), 17);
      BindText(item(ChanY_PgfFill), nullptr, 0);
      SetItemText(item(ChanY_PgfFill), "");
      SetItem_PgfBase(item(ChanY_PgfFill), nullptr, false);
      for (int32_t p : {ChanComp_PgfFill, ChanCompM_PgfFill, ChanPts_PgfFill, ChanStore_PgfFill, ChanLMode_PgfFill,
                        ChanLink_PgfFill, ChanZero_PgfFill, ChanLeakOn_PgfFill})
        SetItem_PgfBase(item(p), nullptr, false);
      SetListValue(item(ChanLMode_PgfFill), 0);
      BindText(item(ChanDAUnit_PgfFill), nullptr, 0);
      SetItemText(item(ChanDAUnit_PgfFill), "");
      SetItem_PgfBase(item(ChanDAUnit_PgfFill), nullptr, false);
      // The stimulus list's marks are pointed back at its own storage and cleared. Without this,
      // an empty row would keep toggling the flags of the channel it showed before.
      if (DialogItem* it = It(item(ChanStimID_PgfFill)); it != nullptr && IsListKind(it->kind)) {
        it->specific.list.markSet = &it->specific.list.ownSet;
        it->specific.list.ownSet = 0;
      }
      SetItem_PgfBase(item(ChanStimID_PgfFill), nullptr, false);
      continue;
    }
    // Example: k = 3 gives "Ch-3". The row's number is 1 only for the current channel.
    Assign_Strings(name, "Ch-");
    Integer_Decode(k, name, 0);
    SetItemText(item(Chan_PgfFill), name);
    SetNumber(item(Chan_PgfFill), k == ActiveChnIndex_PgfBase ? 1.0 : 0.0);
    // A channel with DA off has its flags reset through Refresh. In program kinds up to the
    // potentiostat, the first list row gets the stim-scale flag and any other row gets none.
    if (ch->DacMode == ModeOff_Stim)
      Refresh(ch->StimToDac, ProgramKind_StimBase <= KindPotentiostat_StimBase && r == 1 ? UseStimScale_Stim
                                                                                       : uint16_t(0));
    const bool da = ch->DacMode != ModeOff_Stim;
    const bool ad = ch->AdcMode != ModeOff_Stim;
    SetItem_PgfBase(item(ChanDA_PgfFill), nullptr, da);
    SetItem_PgfBase(item(ChanAD_PgfFill), nullptr, ad);
    // The length passed leaves room for the terminator of the unit string.
    BindText(item(ChanY_PgfFill), ch->AdcUnit, int32_t(sizeof ch->AdcUnit) - 1);
    SetItem_PgfBase(item(ChanY_PgfFill), ch->AdcUnit, ad);
    // The compression factor counts as in use only above 1. The menu counts as in use for virtual
    // channels, build instructions, or an AD with any compression.
    SetItem_PgfBase(item(ChanComp_PgfFill), &ch->CompressionFactor, ad && ch->CompressionFactor > 1);
    SetItem_PgfBase(item(ChanCompM_PgfFill), nullptr,
                    ch->AdcMode == ModeVirtual_Stim || ch->BuildInstruction[0] != '\0' ||
                        (ad && (ch->CompressionFactor >= 2 || ch->CompressionMode != 0)));
    FillCompressionMenu(item(ChanCompM_PgfFill), ch);
    SetItem_PgfBase(item(ChanPts_PgfFill), nullptr, ad);
    SetItem_PgfBase(item(ChanStore_PgfFill), &ch->StoreAdc, ad);
    SetItem_PgfBase(item(ChanLMode_PgfFill), &ch->LeakStoreMode, ad && ch->LeakStoreMode != 0);
    SetItem_PgfBase(item(ChanLink_PgfFill), &ch->LinkChannel, ad);
    BindText(item(ChanDAUnit_PgfFill), ch->DacUnit, int32_t(sizeof ch->DacUnit) - 1);
    SetItem_PgfBase(item(ChanDAUnit_PgfFill), ch->DacUnit, da);
    SetItem_PgfBase(item(ChanZero_PgfFill), &ch->ZeroOffsetSegment, ad);
    // The marks point straight into the channel's StimToDac, read as int16, so toggling a list
    // entry edits the flag bits in place.
    if (DialogItem* it = It(item(ChanStimID_PgfFill)); it != nullptr && IsListKind(it->kind))
      it->specific.list.markSet = reinterpret_cast<int16_t*>(&ch->StimToDac);
    SetItem_PgfBase(item(ChanStimID_PgfFill), nullptr, da && (ch->StimToDac & UseReserved_Stim) == 0);
    SetItem_PgfBase(item(ChanLeakOn_PgfFill), &ch->LeakOn, da);
  }
}

// 5. The six segment columns.
void FillSegmentColumns(StimulationRecord* s, StimChannelRecord* channel) {
  // Timing items are editable only when the channel keeps its own timing, or when it is channel 1.
  const bool ownTiming = channel->OwnSegmentTime || ActiveChnIndex_PgfBase == 1;
  // Amplitude items are editable for a DA output, or for a virtual AD on AdcChannel 0 that is not
  // a photometry channel.
  const bool stimulus = channel->DacMode != ModeOff_Stim ||
                        (channel->AdcMode == ModeVirtual_Stim && channel->AdcChannel == 0 &&
                         !Hook_IsPhotoChannel_Photometry(channel));
  // `previous` is the end value of the segment just before the first shown column, or the holding
  // when there is none. The scan rate of column 1 derives from it.
  StimSegmentRecord* before = Segment_Stim(channel, SegScrollOffset_PgfBase);
  double previous = channel->Holding;
  if (before != nullptr) previous = EndVoltage(channel, before);
  // A channel following shared timing takes it from the channel in the first shown row.
  StimChannelRecord* timeChannel =
      channel->OwnSegmentTime ? channel : Channel_Stim(s, ChnScrollOffset_PgfBase + 1);
  // `allBefore` turns FALSE at the first missing segment. The class and store items of every later
  // column are then disabled, so segments can only be added directly after the last one.
  bool allBefore = true;
  for (int32_t col = 1; col <= SegColumns_PgfFill; ++col) {
    auto item = [col](int32_t k) { return SegItem_PgfFill(col, k); };
    const int32_t n = SegScrollOffset_PgfBase + col;
    StimSegmentRecord* seg = Segment_Stim(channel, n);
    // Formats are set before binding, so each column's amplitude and increment follow the current
    // channel's mode.
    SetAmplDragFactors_PgfBase(item(Ampl_PgfFill), channel, false);
    SetAmplDragFactors_PgfBase(item(Vinc_PgfFill), channel, true);
    SetEnabled(item(Class_PgfFill), allBefore);
    SetEnabled(item(Store_PgfFill), allBefore && ownTiming);
    for (int32_t k : {Dur_PgfFill, Tmode_PgfFill, Tinc_PgfFill, Ttype_PgfFill, Tfact_PgfFill, ScanRateCol_PgfFill})
      SetEnabled(item(k), ownTiming);
    for (int32_t k : {Ampl_PgfFill, Vmode_PgfFill, Vinc_PgfFill, Vtype_PgfFill, Vfact_PgfFill})
      SetEnabled(item(k), stimulus);
    // An amplitude taken from the holding is drawn as the holding's short name instead of a
    // number.
    if (DialogItem* it = It(item(Ampl_PgfFill)))
      it->drawItemProc = seg != nullptr && seg->VoltageSource == HoldingSource_Stim ? TextIsVmemb_PgfBase
                                                                                    : DrawDragItem_ModDialogIcons;
    if (seg == nullptr) {
      // This relies on the item codes from Store to Tfact being consecutive within a column.
      for (int32_t k = Store_PgfFill; k <= Tfact_PgfFill; ++k) SetItem_PgfBase(item(k), nullptr, false);
      SetListValue(item(Class_PgfFill), 0);
      allBefore = false;
    } else {
      double voltage = seg->Voltage;
      double duration = seg->Duration;
      // The decoders may replace the values by the ones their sources give. Refresh then stores
      // the result only where it differs.
      VoltageParameter_StimDecode(voltage, seg->VoltageSource);
      DurationParameter_StimDecode(duration, seg->DurationSource);
      Refresh(seg->Voltage, voltage);
      Refresh(seg->Duration, duration);
      SetItem_PgfBase(item(Store_PgfFill), &seg->StoreKind, seg->StoreKind != 0);
      SetItem_PgfBase(item(Class_PgfFill), &seg->SegmentClass, true);
      SetItem_PgfBase(item(Ampl_PgfFill), &seg->Voltage, true);
      SetItem_PgfBase(item(Dur_PgfFill), &seg->Duration, true);
      // The increment mode counts as in use unless the factor is 1 and the increment 0, the case
      // where nothing changes between sweeps.
      SetItem_PgfBase(item(Vmode_PgfFill), nullptr, !(seg->DeltaVFactor == 1.0 && seg->DeltaVIncrement == 0.0));
      uint8_t entry = 0;
      uint16_t marks = 0;
      IncModeToChar_PgfProcs(seg->VoltageIncMode, entry, marks);
      SetListValue(item(Vmode_PgfFill), entry);
      SetListMarks(item(Vmode_PgfFill), marks);
      SetItem_PgfBase(item(Vinc_PgfFill), &seg->DeltaVIncrement, seg->DeltaVIncrement != 0.0);
      // This is reset here and set again below from the segment whose timing the channel follows.
      SetItem_PgfBase(item(Tmode_PgfFill), nullptr, false);
      SetItem_PgfBase(item(Tinc_PgfFill), &seg->DeltaTIncrement, seg->DeltaTIncrement != 0.0);
      SetItem_PgfBase(item(Vtype_PgfFill), LowByteAdr_ModDialogUt(&seg->VoltageSource, 3), seg->VoltageSource != 0);
      SetItem_PgfBase(item(Ttype_PgfFill), LowByteAdr_ModDialogUt(&seg->DurationSource, 3), seg->DurationSource != 0);
      SetItem_PgfBase(item(Vfact_PgfFill), &seg->DeltaVFactor, seg->DeltaVFactor != 1.0);
      SetItem_PgfBase(item(Tfact_PgfFill), &seg->DeltaTFactor, seg->DeltaTFactor != 1.0);
      // Dragging a duration moves it in steps of the sample interval.
      if (DialogItem* it = It(item(Dur_PgfFill)); it != nullptr && it->kind == Drag_ItemKind)
        it->specific.drag.resolution = s->SampleInterval;
      const double end = EndVoltage(channel, seg);
      // When scan rates are used, a ramp binds its stored rate. Otherwise it shows the derived
      // slope (end - previous) / duration. Example: previous -0.08, end 0.04, duration 0.2 gives
      // 0.6.
      if (seg->SegmentClass == Ramp_Stim) {
        if (s->UseScanRates) {
          SetItem_PgfBase(item(ScanRateCol_PgfFill), &seg->ScanRate, true);
        } else {
          SetItem_PgfBase(item(ScanRateCol_PgfFill), nullptr, true);
          SetNumber(item(ScanRateCol_PgfFill), seg->Duration > 0.0 ? (end - previous) / seg->Duration : 0.0);
        }
      } else {
        SetItem_PgfBase(item(ScanRateCol_PgfFill), nullptr, false);
      }
      // Each ramp's slope starts from the end value of the column before it.
      previous = end;
    }
    // The timing shown is the one the channel follows.
    StimSegmentRecord* timed = channel->OwnSegmentTime ? seg : Segment_Stim(timeChannel, n);
    if (timed != nullptr) {
      SetItem_PgfBase(item(Dur_PgfFill), &timed->Duration, true);
      SetItem_PgfBase(item(Tinc_PgfFill), &timed->DeltaTIncrement, timed->DeltaTIncrement != 0.0);
      SetItem_PgfBase(item(Ttype_PgfFill), LowByteAdr_ModDialogUt(&timed->DurationSource, 3),
                      timed->DurationSource != 0);
      SetItem_PgfBase(item(Tfact_PgfFill), &timed->DeltaTFactor, timed->DeltaTFactor != 1.0);
      SetItem_PgfBase(item(Tmode_PgfFill), nullptr, !(timed->DeltaTFactor == 1.0 && timed->DeltaTIncrement == 0.0));
      uint8_t entry = 0;
      uint16_t marks = 0;
      IncModeToChar_PgfProcs(timed->DurationIncMode, entry, marks);
      SetListValue(item(Tmode_PgfFill), entry);
      SetListMarks(item(Tmode_PgfFill), marks);
      // Potentiostat programs and scan-rate ramps get 3 decimal format, 7 digits and scale 1. All
      // others get 2 digits and scale 1000.
      const bool seconds = ProgramKind_StimBase == KindPotentiostat_StimBase ||
                           (timed->SegmentClass == Ramp_Stim && s->UseScanRates);
      if (Laid(item(Tinc_PgfFill)))
        FillDragField_ModDialogUt(D(), item(Tinc_PgfFill), "", seconds ? 3 : 1, LongRealValue, 9, seconds ? 7 : 2, 0.0,
                                  -MaxReal, MaxReal, seconds ? 1.0 : 1000.0, true, ZeroModes_PgfBase[item(Tinc_PgfFill)]);
    }
  }
}

// 6. The wave buttons; 7. the sequence parameters.
void FillWaveItems(StimChannelRecord* channel) {
  // Each flag is set when any segment of the channel has that class; the matching wave button is
  // then shown.
  bool sine = false;
  bool square = false;
  bool chirp = false;
  for (int32_t n = 1; n <= Segments(channel); ++n) {
    const uint8_t k = Segment_Stim(channel, n)->SegmentClass;
    sine = sine || k == Sine_Stim;
    square = square || k == Square_Stim;
    chirp = chirp || k == Chirp_Stim;
  }
  ShowItem_PgfBase(SineWave_PgfFill, sine);
  ShowItem_PgfBase(SquareWave_PgfFill, square);
  ShowItem_PgfBase(ChirpWave_PgfFill, chirp);
  // Imaging and photometry buttons need both the channel flag and a configured hardware kind.
  ShowItem_PgfBase(Imaging_PgfFill, (channel->StimToDac & Imaging_Stim) != 0 && C().ImagingKind != 0);
  ShowItem_PgfBase(Photometry_PgfFill, (channel->StimToDac & Wavelength_Stim) != 0 && C().PhotoKind != 0);
}

void FillParameterItems() {
  // The parameters belong to the pool root, so nothing is bound while there is no pool.
  auto* root = static_cast<StimRootRecord*>(PgfPoolRoot_PgfBase);
  if (root == nullptr) return;
  for (int32_t i = 0; i < ParamCount_Stim; ++i) {
    // Items come in pairs: the value at FirstParam + 2i and its name at the next item, edited in
    // place up to 31 characters.
    SetItem_PgfBase(FirstParam_PgfFill + 2 * i, &root->Params[i], true);
    BindText(FirstParam_PgfFill + 2 * i + 1, root->ParamNames[i], 31);
  }
}

// The label of the holding rows by the channel's stimulus.
struct ModeLabels {
  // Each label set is one of five chosen in SetAmplModeText. A NIL leakHold or leakUnit leaves
  // that label as it was.
  const char* vmembr;
  const char* vhold;     // 173
  const char* voltage;   // 34
  const char* factor;    // 37
  const char* scanRate;  // 40
  const char* leakHold;  // 179; NIL: unchanged
  const char* leakUnit;  // unit of 178; NIL: unchanged
  char letter;           // 0: none
};

}  // namespace

// Text and unknown items never bind. With NIL, a list keeps its own value, an edit text keeps its
// binding, and any other item is zeroed with zero mode 2. Colours: in use gives the text colour,
// an unused checkbox the hard colour, anything else the low colour.
void SetItem_PgfBase(int32_t item, void* address, bool enabled) {
  DialogItem* it = It(item);
  if (it == nullptr || it->kind == NotKnown_ItemKind || it->kind == Text_ItemKind) return;
  if (address != nullptr) {
    it->valueAddress = address;
    // With an address, a number item gets back the zero mode stored for its layout, undoing the
    // forced mode 2 of an earlier NIL binding.
    if (!IsListKind(it->kind)) it->zeroText = ZeroModes_PgfBase[item];
  } else if (IsListKind(it->kind)) {
    it->valueAddress = &it->value;
  } else if (it->kind != EditText_ItemKind) {
    it->valueAddress = &it->value;
    it->value = 0.0;
    it->zeroText = 2;
  }
  const ConfigurationRecord& c = C();
  it->backColor = enabled ? c.TextRGB : it->kind == CheckBox_ItemKind ? c.HardRGB : c.TextLowRGB;
  SetInvertFlag_DialogUt(*it);
}

// Refresh entry point: it needs a sequence and the global channel and scroll positions.
void InitPGFMenu_PgfBase(StimulationRecord* s) {
  if (s == nullptr) return;
  while (ActiveChnIndex_PgfBase >= 1 && Channel_Stim(s, ActiveChnIndex_PgfBase) == nullptr) --ActiveChnIndex_PgfBase;
  if (ActiveChnIndex_PgfBase < 1) {
    ActiveChnIndex_PgfBase = 1;
    return;
  }
  StimChannelRecord* channel = Channel_Stim(s, ActiveChnIndex_PgfBase);
  FillSequenceItems(s, channel);
  // Channel items run before the segment columns, so SetAmplModeText has written the holding's
  // short name before TextIsVmemb draws it.
  FillChannelItems(s, channel);
  FillLeakItems(s, channel);
  FillChannelRows(s);
  FillSegmentColumns(s, channel);
  FillWaveItems(channel);
  FillParameterItems();
  UpdateChecks_PgfProcs();
}

// The label sets are tried in order: stim-scaled outside the potentiostat, stim-scaled
// potentiostat, wavelength, DAC scaling or digital, then plain volts. AmplMode 2 picks the current
// labels where there is a choice.
void SetAmplModeText_PgfBase(StimChannelRecord* channel) {
  if (channel == nullptr) return;
  const uint8_t kind = ProgramKind_StimBase;
  const bool current = channel->AmplMode == 2;
  ModeLabels m{};
  if (HasStimScale(channel) && kind != KindPotentiostat_StimBase) {
    m = current ? ModeLabels{"I-memb", "I-membrane [pA]", "Current [pA]", "I-fact./incr. [pA]", "Scan Rate [A/s]",
                             "Leak Hold [pA]", "", 'I'}
                : ModeLabels{"V-memb", "V-membrane [mV]", "Voltage [mV]", "V-fact./incr. [mV]", "Scan Rate [V/s]",
                             "Leak Hold [mV]", "", 'V'};
  } else if (HasStimScale(channel)) {
    m = current ? ModeLabels{"I-init", "I-initial [A]", "Current [A]", "I-fact./incr. [A]", "Scan Rate [A/s]",
                             nullptr, nullptr, 'I'}
                : ModeLabels{"E-init", "E-initial [V]", "Potential [V]", "E-fact./incr. [V]", "Scan Rate [V/s]",
                             nullptr, nullptr, 'E'};
  } else if ((channel->StimToDac & Wavelength_Stim) != 0) {
    m = ModeLabels{"Resting", "Wavelength", "Wavelength", "W-fact./incr.", "Scan Rate", "Leak Hold", "", 0};
  } else if ((channel->StimToDac & DacScaling_Stim) != 0 || channel->DacMode == ModeDigitalPort_Stim ||
             channel->DacMode == ModeDigitalBit_Stim) {
    m = ModeLabels{"Holding", "Amplitude", "Amplitude", "fact./incr.", "Scan Rate [1/s]", "Leak Hold", "", 0};
  } else {
    m = ModeLabels{"Holding", "Voltage [V]", "Voltage [V]", "V-fact./incr. [V]", "Scan Rate [V/s]", "Leak Hold [V]",
                   " V", 'V'};
  }
  Assign_Strings(VmembrText_PgfBase, Ref(m.vmembr));
  char vhold[80];
  char voltage[80];
  char factor[80];
  Assign_Strings(vhold, Ref(m.vhold));
  Assign_Strings(voltage, Ref(m.voltage));
  Assign_Strings(factor, Ref(m.factor));
  // A photometry channel without stim scale gets its unit appended in brackets, with a leading
  // space dropped. Example: unit " x" becomes " [x]".
  if ((channel->StimToDac & Wavelength_Stim) != 0 && !HasStimScale(channel)) {
    char unit[16] = "";
    Hook_GetUnit_Photometry(StringRef(unit));
    if (unit[0] != '\0') {
      char suffix[24] = " [";
      Concat_Strings(suffix, unit[0] == ' ' ? ConstStringRef(unit + 1, 14) : ConstStringRef(unit));
      Concat_Strings(suffix, "]");
      Concat_Strings(vhold, suffix);
      Concat_Strings(voltage, suffix);
      Concat_Strings(factor, suffix);
    }
  }
  // Outside replay mode the holding header is marked as display-only.
  if (!S().ReplayMode) Concat_Strings(vhold, "  (display)");
  SetItemText(VholdH_PgfFill, vhold);
  SetItemText(SegRow2_PgfFill, voltage);
  SetItemText(SegRow5_PgfFill, factor);
  SetItemText(SegRow8_PgfFill, Ref(m.scanRate));
  if (m.leakHold != nullptr) SetItemText(LeakHoldH_PgfFill, Ref(m.leakHold));
  if (m.leakUnit != nullptr)
    if (DialogItem* it = It(LeakHold_PgfFill)) Assign_Strings(it->unit, Ref(m.leakUnit));
  // The single mode letter becomes LeakMax's whole unit; FillLeakItems appends it to the min/max
  // range.
  if (DialogItem* it = It(LeakMax_PgfFill)) {
    it->unit[0] = m.letter;
    it->unit[1] = '\0';
  }
  // The mode letter heads "V-incr. Mode"; without one the label ends before
  // its first character and comes back whole with the next letter.
  if (DialogItem* it = It(SegRow4_PgfFill)) it->text[0] = m.letter;
  // The holding and leak-holding fields take the same formats as the channel's amplitudes.
  SetAmplDragFactors_PgfBase(Vmemb_PgfFill, channel, false);
  SetAmplDragFactors_PgfBase(LeakHold_PgfFill, channel, false);
  // Recording these lets FillChannelItems skip the rewrite until the mode changes.
  OldStimToDac_PgfBase = channel->StimToDac;
  OldAmplMode_PgfBase = channel->AmplMode;
  OldShowReplaySeq_PgfBase = S().ReplayMode;
  for (int32_t item : {VholdH_PgfFill, SegRow2_PgfFill, SegRow4_PgfFill, SegRow5_PgfFill, SegRow8_PgfFill})
    Redraw(item);
}

// Rules: digital port or wavelength allow integers 0..65535, or ±65536 for increments. Digital bit
// allows -1..1. Without stim scale the range is ±10 in 0.001 steps, unlimited with DAC scaling.
// The potentiostat and chart allow ±50 for current and ±10 otherwise. Everything else shows scale
// 1000.
void SetAmplDragFactors_PgfBase(int32_t item, StimChannelRecord* channel, bool increment) {
  if (!Laid(item) || channel == nullptr) return;
  struct Rule {
    uint8_t format;
    int32_t width, digits;
    double step, minimum, maximum, scale;
    bool relative;
  };
  const uint8_t kind = ProgramKind_StimBase;
  const bool current = channel->AmplMode == 2;
  Rule r{};
  if (channel->DacMode == ModeDigitalPort_Stim || (channel->StimToDac & Wavelength_Stim) != 0) {
    r = increment ? Rule{0, 9, 7, 1, -65536, 65535, 1, false} : Rule{0, 9, 7, 1, 0, 65535, 1, true};
  } else if (channel->DacMode == ModeDigitalBit_Stim) {
    r = Rule{0, 9, 7, 1, -1, 1, 1, false};
  } else if (!HasStimScale(channel)) {
    r = (channel->StimToDac & DacScaling_Stim) == 0 ? Rule{3, 9, 7, 0.001, -10, 10, 1, false}
                                                    : Rule{3, 9, 7, 0, -MaxReal, MaxReal, 1, false};
  } else if (kind == KindPotentiostat_StimBase || kind == KindChart_StimBase) {
    r = current ? Rule{3, 9, 7, 0, -50, 50, 1, false} : Rule{3, 9, 7, 0.001, -10, 10, 1, false};
  } else {
    r = current ? Rule{1, 10, 0, 0.001, -MaxReal, MaxReal, 1000, true} : Rule{1, 9, 0, 0.001, -10, 10, 1000, false};
  }
  FillDragField_ModDialogUt(D(), item, "", r.format, LongRealValue, r.width, r.digits, r.step, r.minimum, r.maximum,
                            r.scale, r.relative, 0);
}

// Draw procedure: it overwrites the item's text with the holding's short name, then draws it with
// a shadow.
void TextIsVmemb_PgfBase(int32_t item) {
  if (DialogItem* it = It(item)) Assign_Strings(it->text, VmembrText_PgfBase);
  DropShadow_ModDialogIcons(item);
}

// Only stim-scaled analog channels on the configured holding output are touched. A unit starting
// with 'V' becomes "A" in AmplMode 2, and one starting with 'A' becomes "V" otherwise, so "V"
// turns into "A" once current mode is chosen.
void CheckDacUnits_PgfBase() {
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  for (int32_t n = 1; n <= Channels(s); ++n) {
    StimChannelRecord* ch = Channel_Stim(s, n);
    if (!HasStimScale(ch) || ch->DacMode != ModeAnalog_Stim || ch->DacChannel != C().HoldOut) continue;
    if (ch->AmplMode != 2 && ch->DacUnit[0] == 'A') Assign_Strings(ch->DacUnit, "V");
    if (ch->AmplMode == 2 && ch->DacUnit[0] == 'V') Assign_Strings(ch->DacUnit, "A");
  }
}
