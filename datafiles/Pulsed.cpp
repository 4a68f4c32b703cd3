/*
 * Connects the data tree's record layouts to the modules that classify traces, drive the amplifier
 * and decode stimuli. InitModule_Pulsed fills each level's memory size and installs small adapters
 * as hooks, so those modules read sweep, series and trace fields without knowing the records. The
 * adapters treat a null record as a failure or 0.
 */
#include "datafiles/Pulsed.h"
#include "datafiles/TreeTools.h"

#include "amplifier/Amplifier.h"
#include "amplifier/PotAmplInit.h"
#include "dialogs/DialogUt.h"
#include "potentiostat/ZentoTypes.h"
#include "runtime/Strings.h"
#include "storage/Tree.h"
#include "stimulus/StimDecode.h"

// Memory record sizes by level; 0 until InitModule_Pulsed runs.
int32_t RamSizes_Pulsed[Levels_Pulsed] = {};

namespace {

TraceRecord* Trace(void* record) { return static_cast<TraceRecord*>(record); }

bool GetTraceFields(void* record, TcTraceFields_DialogUt& fields) {
  const TraceRecord* t = Trace(record);
  if (t == nullptr) return false;
  Assign_Strings(fields.label, t->Label);
  fields.traceNumber = t->TraceCount;
  fields.tcKind = t->TcKind;
  fields.tcEnumerator = t->TcEnumerator;
  fields.traceCount = t->DisplayIndex;
  fields.sourceKind = t->SourceKind;
  fields.sourceChannel = t->SourceNumber;
  fields.flags = t->DataKind;
  fields.singleLeak = t->LeakTraces;
  fields.amplIndex = uint8_t(t->AmplIndex);
  return true;
}

// Writes back the kind fields GetTraceFields reads, with traceCount going to DisplayIndex.
void SetTraceKind(void* record, TcKind kind, int32_t enumerator, int32_t traceCount) {
  TraceRecord* t = Trace(record);
  if (t == nullptr) return;
  t->TcKind = kind;
  t->TcEnumerator = enumerator;
  t->DisplayIndex = traceCount;
}

int32_t StimulusIndex(void* sweep) { return sweep == nullptr ? 0 : static_cast<SweepRecord*>(sweep)->StimCount; }

int32_t TraceADChannel(void* record) { return record == nullptr ? 0 : Trace(record)->ADChannel; }

// What the stimulus queries need of a trace and its sweep.
bool TraceFacts(void* trace, StimTraceFacts& facts) {
  if (trace == nullptr) return false;
  const auto* t = static_cast<const TraceRecord*>(trace);
  facts.adChannel = t->ADChannel;
  facts.daChannel = t->DAChannel;
  facts.xInterval = t->XInterval;
  // Computed traces numbered 1 to 14 count as lock-in results and those numbered 21 to 28 as chirp
  // results; SourceNumber 22 sets only chirpResult, and 15 sets neither.
  facts.lockInResult = t->SourceKind == 4 && t->SourceNumber >= 1 && t->SourceNumber <= 14;
  facts.chirpResult = t->SourceKind == 4 && t->SourceNumber >= 21 && t->SourceNumber <= 28;
  return true;
}

// A trace's series is its parent's parent.
bool AmplTraceFacts(TreeNodeHeader* record, TraceFacts_PotAmplInit& facts) {
  const TraceRecord* t = Trace(record);
  if (t == nullptr) return false;
  facts.channelKind = t->SourceKind;
  facts.adcChannel = t->SourceNumber;
  facts.amplIndex = uint8_t(t->AmplIndex);
  // A trace with no sweep parent gets a null series.
  void* sweep = GetParent_Tree(record);
  facts.series = static_cast<TreeNodeHeader*>(sweep != nullptr ? GetParent_Tree(sweep) : nullptr);
  facts.dataKind = t->DataKind;
  facts.storedFactor = t->DataScaler;
  return true;
}

// The states stored with a series; a series stored without an amplifier, or
// with one only, keeps a cleared slot.
ZentoState* StoredState(TreeNodeHeader* series, int32_t n) {
  // Only slots 0 and 1 exist; a slot whose StateID starts with 0 is cleared and yields nullptr.
  if (series == nullptr || n < 0 || n > 1) return nullptr;
  auto* states = reinterpret_cast<ZentoState*>(reinterpret_cast<SeriesRecord*>(series)->AmplifierState);
  return states[n].StateID[0] != 0 ? &states[n] : nullptr;
}

bool SweepFacts(void* sweep, int32_t daChannel, int32_t& sweepCount, double& daHolding) {
  if (sweep == nullptr) return false;
  const auto* s = static_cast<const SweepRecord*>(sweep);
  sweepCount = s->SweepCount;
  // For channels outside 0 to 15, daHolding is left as the caller set it.
  if (daChannel >= 0 && daChannel < 16) daHolding = s->DAHolding[daChannel];
  return true;
}

// The series record keeps the amplifier layer's two states in its block.
const ZentoState* SeriesStates(const void* series) {
  return reinterpret_cast<const ZentoState*>(static_cast<const SeriesRecord*>(series)->AmplifierState);
}

}  // namespace

// Root, group, series, sweep and trace records.
void InitModule_Pulsed() {
  // Root, group, series, sweep and trace, in that order; the static_asserts in the header check
  // that each record fits its size.
  constexpr int32_t sizes[Levels_Pulsed] = {640, 144, 1616, 288, 512};
  for (int32_t level = 0; level < Levels_Pulsed; ++level) RamSizes_Pulsed[level] = sizes[level];
  Hook_GetTraceFields_Pulsed = GetTraceFields;
  Hook_SeriesStates_Amplifier = SeriesStates;
  // Copies the first of the two stored states.
  Hook_SeriesState_Amplifier = [](TreeNodeHeader* series, ZentoState& state) {
    state = SeriesStates(series)[0];
    return state.StateID[0] != 0;  // a series stored without an amplifier keeps a cleared block
  };
  Hook_SetTraceKind_Pulsed = SetTraceKind;
  Hook_TraceFacts_PotAmplInit = AmplTraceFacts;
  Hook_StoredState_PotAmplInit = StoredState;
  Hook_StimulusIndex_Pulsed = StimulusIndex;
  Hook_TraceADChannel_Pulsed = TraceADChannel;
  Hook_TraceFacts_Pulsed = TraceFacts;
  Hook_SweepFacts_Pulsed = SweepFacts;
  InitModule_TreeTools();
}
