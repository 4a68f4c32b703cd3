#pragma once
#include <cstdint>
#include <span>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

// Chirp spectroscopy: an impedance spectrum from one sweep. A stimulus
// channel plays chirp segments, the response averaged over them is
// transformed into admittance and impedance per frequency (result kinds 21 to
// 28), online after every sweep and offline for marked targets. The settings
// live in the configuration file under keys beginning with "Chirp_".

struct StimulationRecord;
struct StimChannelRecord;
struct StimSegmentRecord;
struct SeriesRecord;
struct SweepRecord;
struct TraceRecord;

struct ChirpSettings {
  char ID[16];                  // version tag; "Chirp_v1" whenever written
  double RefElementResistor;    // ohm
  double YRangeAdmitY;          // Y ranges given to new result traces
  double YRangePhase;
  double YRangeRealY;
  double YRangeImagY;
  double YRangeRealZ;
  double YRangeImagZ;
  double YRangeImpZ;
  double LogCompFactor;
  int32_t CorrectionMode;       // 0 none; else the trace count of the correction trace
  int32_t ParentTrace;          // offline: -1 all traces, n the trace with count n + 1
  uint8_t InputSource;          // offline: 0 raw data trace, 1 stored chirp average
  bool CreateAvg;               // offline: result traces to create
  bool CreateAdmitY;
  bool CreatePhase;
  bool CreateRealY;
  bool CreateImagY;
  bool CreateRealZ;
  bool CreateImagZ;
  bool CreateImpZ;
  bool RefElementCorrection;    // scale the corrected result by the reference element
  bool RefElementUseRes;        // by 1 / RefElementResistor instead of its measured gain
  bool LogCompression;          // compress the frequency axis logarithmically
};

constexpr char SettingsID_Chirp[] = "Chirp_v1";

extern ChirpSettings ChirpSettings_Chirp;

// Reads (toDisk FALSE) or writes the chirp keys of the configuration file's
// pass. FALSE when the text file layer holds an error.
bool ProcessSettings_Chirp(bool toDisk);
// The default settings, the dialog's record cleared, and the settings and
// result-name procedures installed where storage and the trace kinds call them.
void InitModules_Chirp();

// The "Spectroscopy Configuration" dialog.
extern DialogRecord Dialog_Chirp;
// Builds the dialog (hidden); TRUE when it exists.
bool Initialize_Chirp();
// Closes the dialog.
void Shutdown_Chirp();
// Opens the dialog from the window switch list: built when needed, to front.
void Configure_Chirp();
// The name of chirp result kind 21..28 ("Chirp_Avg" .. "Chirp_Imp|Z|"), else "-".
void GetName_Chirp(int32_t kind, StringRef name);

// Result kinds.
constexpr int32_t Avg_Chirp = 21;
constexpr int32_t Phase_Chirp = 22;
constexpr int32_t AdmitY_Chirp = 23;
constexpr int32_t RealY_Chirp = 24;
constexpr int32_t ImagY_Chirp = 25;
constexpr int32_t RealZ_Chirp = 26;
constexpr int32_t ImagZ_Chirp = 27;
constexpr int32_t ImpZ_Chirp = 28;
// Chirp kinds of a stimulus channel.
constexpr uint8_t LinearKind_Chirp = 0;
constexpr uint8_t ExponentialKind_Chirp = 1;
constexpr uint8_t SpectroscopyKind_Chirp = 2;

// A computed channel of kind 21..28, a computed trace of those kinds, and the
// chirp average (kind 21).
bool IsChirpChannel_Chirp(const StimChannelRecord* channel);
bool IsChirpTrace_Chirp(const TraceRecord* trace);
bool IsChirpAverage_Chirp(const TraceRecord* trace);
// TRUE for every chirp kind but the exponential one.
bool IsLinear_Chirp(const StimChannelRecord* channel);
// The spectroscopy chirp (kind 2), whose template is the periodic chirp.
bool IsQuadratic_Chirp(const StimChannelRecord* channel);
// A kind above 2 becomes 0.
void CheckChirpMode_Chirp(StimChannelRecord* channel);
// The amplitude through the channel's amplitude source.
double GetAmplitude_Chirp(StimChannelRecord* channel);
// The smallest start * 2^k (k >= 0) that is at least n.
int32_t GetMultipleOf2_Chirp(int32_t n, int32_t start);
// Validates a chirp stimulus channel; with adapt the faults are corrected
// where they can be, otherwise each refusal beeps and alerts.
bool CheckChannel_Chirp(StimulationRecord* sequence, StimChannelRecord* channel, bool adapt);
// Validates the LINK of a chirp result channel; the refusal text goes into message.
bool ValidChirpChannel_Chirp(StimulationRecord* sequence, StimChannelRecord* channel, bool flag, StringRef message);
// The fixed fields of a chirp result channel.
void GetStimDefaults_Chirp(StimulationRecord* sequence, StimChannelRecord* channel);
// Label, units, delayed flag and frequency axis of a new result trace.
void FillTraceFields_Chirp(SweepRecord* sweep, TraceRecord* trace, StimulationRecord* sequence);
// The normalised waveform of n samples of a chirp segment. lead: on entry the
// samples that lie before samples[0] in the caller's buffer, on return the
// pre-chirp samples written there (never more than there is room for).
void MakeChirpTemplate_Chirp(StimulationRecord* sequence, StimChannelRecord* channel, StimSegmentRecord* segment,
                             int32_t sweep, double duration, int32_t n, float* samples, int32_t& lead);
// The spectroscopy chirp of n points (n a power of two, at least 4), smoothed
// at its start; empty when it cannot be made. Valid until the next call.
std::span<const float> Create_FFT_Template(int32_t n);

// Computes every chirp parent trace of the sweep (online into the sweep's
// result traces, offline into created or replaced stored traces). TRUE when
// there is nothing to do.
bool ComputeSweep_Chirp(SeriesRecord* series, SweepRecord* sweep, StimulationRecord* stimulation, bool offline);
bool ComputeTrace_Chirp(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, StimulationRecord* stimulation,
                        bool offline);
// The notebook's line for each trace computed online that carries the
// overload flag. A sweep computed as it completes, in chunks, gets the flag
// only at its read-out after the computation: the read-out calls this then.
void NoteOverload_Chirp(SeriesRecord* series, SweepRecord* sweep, StimulationRecord* stimulation);

// The arrays of the last computation, N values each (valid until the next).
enum ChirpArray_Chirp { Average_Chirp = 0, RealYArr_Chirp, ImagYArr_Chirp, Gain_Chirp, PhaseArr_Chirp,
                        RealZArr_Chirp, ImagZArr_Chirp, ImpZArr_Chirp, RealY2_Chirp, ImagY2_Chirp, Gain2_Chirp,
                        Phase2_Chirp, Arrays_Chirp };
std::span<const float> Analysis_Chirp(int32_t array);
// The number of result points of the last computation (after compression).
int32_t ResultPoints_Chirp();

// From the transfer function in the Gain and Phase arrays (bins 1 .. nFreq)
// the seven result arrays at indices 0 .. nFreq - 1, compressed on a log10
// axis from startHz to endHz when the settings ask for it; answers the
// number of result points. Exposed for the offline window and its tests.
int32_t MakeDerivedData_Chirp(bool currentClamp, int32_t nFreq, double ref, double startHz, double endHz);
// The copy of one period of a response recorded lag samples after its
// stimulus, lined up with the stimulus: destination[i] = source[(i + lag)
// mod n], n the shorter length.
void CopyAndCorrectLatency_Chirp(std::span<const float> source, std::span<float> destination, int32_t lag);
