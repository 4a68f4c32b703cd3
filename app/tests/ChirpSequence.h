#pragma once
// The sequence "Chirp" a person builds for impedance spectra in one sweep:
// a constant lead, then spectroscopy chirps on the stimulus DAC, the current
// and the potential recorded, and the chirp's result channels.
#include "app/tests/EchemOnScreen.h"
#include "echem/Chirp.h"
#include "echem/MethodBase.h"
#include "stimulus/Stim.h"

namespace echem_run {

// What a run plays and how its results are corrected.
struct Chirping {
  double dt = 1e-5;
  int32_t points = 1024, chirps = 4, lead = 256;
  double amplitude = 0.05;  // V
  int32_t online = 0;       // correction mode online: 0 none, else the trace count of the correction trace
  int32_t offline = -1;     // the same offline, -1: no offline computation
  int32_t range = 6;        // the window's current range: 6 1 mA, 7 100 uA
  int32_t eRange = -1;      // the window's E-initial range: 2 +/- 2 V; -1 as the instrument starts
};
inline Chirping& Setting() {
  static Chirping chirping;
  return chirping;
}

// The potential's trace, the second of the sweep.
constexpr int32_t PotentialTrace = 2;

// The potentiostat's E-initial range and the spectroscopy settings of a run,
// and its sequence "Chirp" made anew: one sweep at the run's interval.
inline StimulationRecord* StartChirpSequence(const Chirping& c) {
  if (c.eRange >= 0) {
    ItemValueRecord step{};
    Assign_Strings(step.dialogName, Dialog_PotBase.items[StimRangeItem_PotDialog]->name);
    step.item = int16_t(StimRangeItem_PotDialog);
    step.value.words.index = int16_t(c.eRange);
    PlaybackItem_ModDialog(&Dialog_PotBase, step, true);
  }
  Settings_Setup.SpectroscopyOn = true;
  ChirpSettings& cs = ChirpSettings_Chirp;
  cs.CorrectionMode = c.online;
  cs.RefElementCorrection = false;
  cs.LogCompression = false;
  StimulationRecord* s = PrepareSequence_MethodBase("Chirp", "Chirp: ");
  if (s == nullptr) return nullptr;
  Assign_Strings(s->AnalysisName, "");  // no analysis method of its own
  s->SampleInterval = c.dt;
  s->NumberSweeps = 1;
  s->NumberLeaks = 0;
  return s;
}

// The channel that plays the chirps on the stimulus DAC and records the current.
inline void PlayChirpsAndRecordCurrent(StimChannelRecord* channel, const Chirping& c) {
  channel->DacMode = ModeAnalog_Stim;
  channel->DacChannel = Settings_Setup.HoldOut;
  channel->StimToDac = UseStimScale_Stim | Spectroscopy_Stim;
  channel->ChirpKind = SpectroscopyKind_Chirp;
  channel->ChirpMinPoints = 4.0;
  channel->ChirpAmplitude = c.amplitude;
  channel->ChirpSkip = 1;
  channel->AdcMode = ModeAnalog_Stim;
  channel->AdcChannel = Settings_Setup.CurrentIn;
}

// The sequence a person builds in the pulse generator editor: channel 1
// plays the chirps on the stimulus DAC and records the current, channel 2
// the potential, channels 3 to 9 the chirp results linked to channel 1.
inline void BuildChirpSequence() {
  const Chirping& c = Setting();
  StimulationRecord* s = StartChirpSequence(c);
  ASSERT_NE(s, nullptr);
  const int32_t kinds[7] = {Phase_Chirp, AdmitY_Chirp, RealY_Chirp, ImagY_Chirp, RealZ_Chirp, ImagZ_Chirp, ImpZ_Chirp};
  ASSERT_TRUE(SizeSequence_MethodBase(s, 9, 1 + c.chirps, "Chirp: ", false));
  for (int32_t n = 1; n <= 9; ++n) {
    StimChannelRecord* channel = Channel_Stim(s, n);
    channel->CompressionFactor = 1;
    channel->LinkChannel = 1;
    channel->StoreAdc = true;
    for (int32_t k = 1; k <= 1 + c.chirps; ++k) {
      StimSegmentRecord* g = Segment_Stim(channel, k);
      g->SegmentClass = k == 1 ? Constant_Stim : Chirp_Stim;
      g->Voltage = 0.0;
      g->Duration = (k == 1 ? c.lead : c.points) * c.dt;
    }
    channel->DacMode = ModeOff_Stim;
    if (n == 1) {
      PlayChirpsAndRecordCurrent(channel, c);
    } else if (n == 2) {
      channel->StimToDac = 0;
      channel->AdcMode = ModeAnalog_Stim;
      channel->AdcChannel = Settings_Setup.VoltageIn;
    } else {
      channel->StimToDac = 0;
      channel->AdcMode = ModeVirtual_Stim;
      channel->AdcChannel = int16_t(kinds[n - 3]);
    }
  }
  ASSERT_TRUE(FinishSequence_MethodBase(s));
}

}  // namespace echem_run
