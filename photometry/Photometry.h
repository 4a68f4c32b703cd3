#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

struct StimulationRecord;
struct StimChannelRecord;
struct SeriesRecord;
struct SweepRecord;
struct TraceRecord;
struct ProtocolEventRecord;

// Photometry: the light source (a monochromator, a filter changer or a
// linear source driven from the interface's outputs), the photometry traces
// (emission per wavelength, ratio, calcium) and the photometry window. The
// parameters live in their block of the configuration record and are kept in
// the configuration file under keys beginning with "Photo_".

// Device kinds: 0 off, 1 grating monochromator, 2 filter changer, 3 filter
// wheel with speed, 4 linear source, 5 imaging without a light source.
struct PhotometryParameters {
  double FOffset;         // kind 1: grating offset; kind 4: wavelength in nm at 0 V
  double FSlope;          // kind 1: grating slope; kind 4: volts per nm
  double DegreeOffset;    // kind 1: angle of the monochromator in degrees
  double MinVolt;         // lowest control value (kinds 2, 3: lowest filter position)
  double MaxVolt;         // highest control value (kinds 2, 3: highest filter position)
  double Resting;         // resting wavelength in nm (kinds 2, 3: resting position)
  double WaveLength0;     // last set by hand
  double WaveLength1;     // kind 1: lower calibration wavelength
  double WaveLength2;     // kind 1: upper calibration wavelength
  double Volt1;           // kind 1: control voltage of the lower one
  double Volt2;           // kind 1: control voltage of the upper one
  double WaitPeriod;      // s the acquisition waits for the imaging program's frames
  int16_t Adc1Signal;     // ADC of the first emission signal, 0..15
  int16_t Adc2Signal;     // ADC of the second one, 0..15; 17 off
  int16_t DacFilter;      // DAC driving a kind 1 or 4 source, 0..7
  int16_t FilterPos;      // kinds 2, 3: filter position last set by hand
  int16_t Speed;          // kind 3: filter wheel speed, 0..7
  uint8_t Device;         // the device kind in use
  uint8_t Shutter;        // 0 none, 1 shutter controller, 2 digital output 7
  char Unit[8];           // unit text of wavelength values
  int16_t Version;        // 1
  int16_t CameraTrigger;  // 0..7 DAC; 11..26 digital output line 0..15
  double DeadTime;        // s of settling after a change
  double Rmax;            // ratio at saturating calcium
  double Rmin;            // ratio at zero calcium
  double Kd;              // dissociation constant times scale factor
  double ImageYRange;     // display range of imaging traces; not in the file
  double Background1;     // subtracted from the W1, W2 and W3 traces
  double Background2;
  double Background3;
  bool CreateW1;          // traces the imaging option creates per region
  bool CreateW2;
  bool CreateW3;
  bool CreateRatio;
  bool CreateCa;
};

// The parameters inside the configuration record's photometry block.
extern PhotometryParameters* Params_Photometry;
// The Undo copy of the parameters (the window's last opening or closing).
extern PhotometryParameters OldParams_Photometry;

// Photometry kinds of a stimulus channel.
constexpr int32_t PhotoW1_Photometry = 1;
constexpr int32_t PhotoRatio_Photometry = 4;
constexpr int32_t PhotoCa_Photometry = 5;
constexpr int32_t ImageW1_Photometry = 11;
// Computed-trace kinds of the imaging regions: 31..60, five per region.
constexpr int32_t FirstImagingTrace_Photometry = 31;
constexpr int32_t LastImagingTrace_Photometry = 60;

// ---- Parameters and light sources ----

// The defaults of a device kind into the given record.
void InitParams_Photometry(PhotometryParameters& record, uint8_t kind);
// Reads (toDisk FALSE) or writes the 34 "Photo_" keys of the configuration
// file's pass; a file without "Photo_WaitPeriod" gives a wait of 1.0 s. FALSE
// when the text file layer holds an error.
bool ProcessSettings_Photometry(bool toDisk);
// Points Params_Photometry at the configuration record's block, clears the
// window's record and switch entry, and installs the hooks of the lower
// subsystems.
void InitModule_Photometry();
void TracesToCreate_Photometry(bool& w1, bool& w2, bool& w3, bool& ratio, bool& ca);
double GetDeadTime_Photometry();
// A device kind 1..4 is set.
bool HasResting_Photometry();
// The resting wavelength (filter position) with a device, else 0.
double GetResting_Photometry();
bool HasShutter_Photometry();
bool HasSpeed_Photometry();
void GetUnit_Photometry(StringRef unit);
// The DA output of a wavelength channel (kinds 1, 4: the DAC DacFilter;
// kinds 2, 3: the digital output word) and of the camera trigger, into the
// output fields of a stimulus channel (DacMode, DacChannel, DacBit, DacUnit).
void GetFilterDac_Photometry(StimChannelRecord& descriptor);
void GetCameraDac_Photometry(StimChannelRecord& descriptor);
// The digital output word that selects filter position p (and, on a
// Lambda-10, the speed), the other lines as the interface holds them.
uint16_t SutterPosToBits_Photometry(int16_t position);
// Wavelength (nm, or filter position) to the value written to the device,
// and back. A wavelength beyond a grating's reach gives its limit voltage.
double WavelengthToVolts_Photometry(double wavelength);
double VoltsToWavelength_Photometry(double volts);
// arcsin(wavelength / k) of the grating at the present angle; the argument
// is held within -1..1, so a wavelength beyond the grating's reach gives the
// end of its travel.
double ArcSin_Photometry(double wavelength);

// ---- Traces ----

bool IsPhotoChannel_Photometry(const StimChannelRecord* channel);
bool IsImagingChannel_Photometry(const StimChannelRecord* channel);
// The same by kind: photometry kind 1..5; computed-trace kind 31..60.
bool IsPhotoChannel_Photometry(int32_t photoKind);
bool IsImagingTrace_Photometry(int32_t computedKind);
bool IsImagingTrace_Photometry(const TraceRecord* trace);
// The name of photometry kind 1..5 ("Photo_W1" .. "Photo_Ca") or imaging
// kind 11..15 ("Image_W1" .. "Image_Ca"); other kinds leave the name.
void GetName_Photometry(int32_t kind, StringRef name);
// The photometry fields of a trace that acquisition appends (after its
// common fields); nothing for a channel of kind 0. Imaging traces: computed
// kind in SourceNumber (SourceKind 4), the first frame of the sweep in
// TraceAuxInt3.
void FillTraceFields_Photometry(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace,
                                StimulationRecord* stimulation, StimChannelRecord* channel);
// Corrects a W trace (background) or computes a ratio or calcium trace from
// the sweep's W1 and W2. count > 0: that many points (a W trace: its last
// count points; ratio, calcium: from the start, at most W1's and W2's
// points); count = 0: ratio and calcium grow by W1's new points, never past
// W2's. loaded FALSE loads W1 and W2 first.
void ComputePhotoTraces_Photometry(StimulationRecord* stimulation, StimChannelRecord* channel, SeriesRecord* series,
                                   SweepRecord* sweep, TraceRecord* trace, int32_t& count, bool loaded);
bool FindPhotoTrace_Photometry(StimulationRecord* stimulation, SeriesRecord* series, SweepRecord* sweep, bool loaded,
                               int32_t kind, TraceRecord*& trace);
bool FindImagingTrace_Photometry(StimulationRecord* stimulation, SeriesRecord* series, SweepRecord* sweep,
                                 bool loaded, int32_t kind, TraceRecord*& trace);
// destination[i] = Kd (R - Rmin) / (Rmax - R), R = source1[i] / source2[i].
void ComputeCa_Photometry(const float* source1, const float* source2, float* destination, int32_t n);
// destination[i] = source1[i] / source2[i].
void ComputeRatio_Photometry(const float* source1, const float* source2, float* destination, int32_t n);
// The constants into the series' user parameters 1..6.
void StoreParams_Photometry(SeriesRecord* series);

// ---- Channel validation ----

bool ValidStimChannel_Photometry(StimChannelRecord* channel, StringRef message);
bool ValidPhotoChannel_Photometry(StimulationRecord* stimulation, StimChannelRecord* channel, bool search,
                                  StringRef message);
bool SetPhotoChannel_Photometry(StimulationRecord* stimulation, StimChannelRecord* channel, int32_t kind, bool alert);
bool FindDASource_Photometry(StimulationRecord* stimulation, StimChannelRecord* channel,
                             StimChannelRecord*& daChannel, bool& tooFewSegments, bool search, StringRef message);
bool ValidDASource_Photometry(StimChannelRecord* daChannel, bool& tooFewSegments, StringRef message);
bool ValidADSource_Photometry(const StimChannelRecord* channel, int32_t kind);
bool CheckPhotoChannel_Photometry(StimulationRecord* stimulation, StimChannelRecord* channel, bool checkProperties,
                                  bool search, StringRef message);
void SetPhotoDefaults_Photometry(StimulationRecord* stimulation, StimChannelRecord* channel);
int32_t GetCyclesPerSweep_Photometry(const StimChannelRecord* daChannel);
int32_t GetRoiCount_Photometry(const StimChannelRecord* daChannel);
double GetTotDuration_Photometry(StimulationRecord* stimulation, StimChannelRecord* daChannel, int32_t n);
bool AdjustStimulus_Photometry(StimulationRecord* sequence, StringRef message);
// After AdjustStimulus_Photometry refused a sequence: notebook lines that say
// what the user still has to set, when that is known.
void AdviseAdjust_Photometry(StimulationRecord* sequence);

// ---- Light-source control and the Photometry event ----

// The control voltage of the window's "FilterDac" item (V) and its shutter
// state ("ShutterOpen").
extern double FilterDac_Photometry;
extern bool ShutterOpen_Photometry;
// Runs one "Photometry" protocol event (type 21).
void ExecuteEvent_Photometry(const ProtocolEventRecord* event);
void SetWavelength_Photometry();
void UpdateWavelength_Photometry();
void ShowWavelength_Photometry();
void ResetDacs_Photometry();
void SetFilterDac_Photometry();
void ChangeFilterDac_Photometry(int16_t previous);
bool InitFilterDac_Photometry();
// FALSE when refused (the caller restores the list's previous value).
bool ChangeCameraTrigger_Photometry();
void SetSpeedAndFilterPos_Photometry();
void DoSetFilterPos_Photometry();
void SetShutter_Photometry();
void OpenShutter_Photometry();
void CloseShutter_Photometry();
void DoSetResting_Photometry();
void SetResting_Photometry();

// ---- The window ----

// The I/O controls show the digital outputs as single lines (TRUE) or as one
// word (FALSE): the filter changers drive the whole word. Installed by the
// I/O controls; the default does nothing.
extern void (*Hook_SetDigMode_IOControls)(bool bitMode);

extern DialogRecord Dialog_Photometry;
// Index of the window's entry in the window switch list; -1 none.
extern int32_t SwitchIndex_Photometry;
extern int32_t DialogWidth_Photometry;
extern int32_t DialogHeight_Photometry;
extern int32_t ZoomHeight_Photometry;

// "Imaging", "Photometry" or "Photometry/Imaging".
void GetTitle_Photometry(StringRef title);
// Registers the window's entry (under the window's title, with
// Configure_Photometry) at index of the window switch list, remembers the
// index and advances it by 1.
void AddWindow_Photometry(int32_t& index);
// Builds the window; TRUE at once when it exists or both options are off.
// FALSE (with an alert) when the window cannot be built.
bool Initialize_Photometry(bool reset);
// Closes the window and its pulse generator extension, clears the stored
// window size and shown flag, and leaves the device kind 5.
void Deactivate_Photometry();
// Shows the window of the option that is on.
void Configure_Photometry();
// Rests the light source, closes the window, frees the imaging buffer; the
// imaging link state becomes 0.
void Shutdown_Photometry();
void HandleUndo_Photometry();
void SetDefaults_Photometry();
void ShowCalibration_Photometry();
void HideCalibration_Photometry();

// ---- Monochromator calibration and emission read-out ----

extern int16_t Buffer1_Photometry[2005];
extern int16_t Buffer2_Photometry[400];
extern double NextDisplayAD_Photometry;
// The emission read-outs "Adc1Value" and "Adc2Value".
extern double Adc1Value_Photometry;
extern double Adc2Value_Photometry;
// One scan (which 0: lower, 1: upper); volts unchanged without a peak.
void GetMaximum_Photometry(int32_t which, double& volts);
void DoScan1_Photometry();
void DoScan2_Photometry();
// FALSE with its alert when the two calibration voltages are equal.
bool ComputeFactors_Photometry();
void ReadAndDisplayAD_Photometry(bool read);

// ---- Offline recompute and imaging reload ----

extern void* Reload_SeriesPtr_Photometry;
extern int32_t Reload_StartLevel_Photometry;
extern int32_t Reload_SeriesImages_Photometry;
extern int32_t Reload_Operation_Photometry;
extern int32_t Reload_Status_Photometry;
extern void* Histo_SeriesPtr_Photometry;
extern StimulationRecord* Histo_SeqPtr_Photometry;
extern double OldSeUserParams_Photometry[4];

bool AllowNewAction_Photometry();
void RecomputeMarked_Photometry();
void ReloadROI_Photometry();
void GetHistograms_Photometry();
void ProcessReloadOperation_Photometry();
void TerminateReloading_Photometry();
// The temporary block of the imaging data: five slots of n REAL values
// (TempBuffer_Photometry, TempSlotLength_Photometry; Roi_Photometry's
// TempBuffer, TempBlock and TempSlotLength say the same).
extern float* TempBuffer_Photometry;
extern int32_t TempSlotLength_Photometry;
bool CreateTempBuffer_Photometry(int32_t n);
void DeleteTempBuffer_Photometry();
bool StoreToDisk_Photometry(TraceRecord* trace, bool replace, StringRef message);

// ---- Periodic task ----

// Starts the imaging program when imaging is configured (defined with the
// imaging link); TRUE when imaging is off.
bool ImagingStart_Photometry(bool askQuit);

void PeriodicTask_Photometry();

// ---- Imaging link (Photometry_Imaging.cpp) ----
// The external imaging program: its launch and supervision state, the
// commands this program sends it, the region (ROI) values and histograms it
// sends back, and the simulated values of the debug levels.
struct StimulationRecord;
struct StimChannelRecord;
struct TraceRecord;

// The state of one transfer of region values.
struct RoiTransferRecord {
  float RoiValues[256];      // received values not yet copied, oldest first
  void* TempBuffer;          // owner of TempBlock
  float* TempBlock;          // 5 slots of TempSlotLength values
  int32_t TempSlotLength;
  int32_t TargetGroup;
  int32_t TargetSeries;
  int32_t RoiCount;
  int32_t PendingCount;
  int32_t ProcessedCount;
  int32_t ReceivedCount;
  bool Offline;
};
// At most this many values wait in RoiValues.
constexpr int32_t MaxPending_Photometry = 255;

extern RoiTransferRecord Roi_Photometry;
extern RoiTransferRecord DebugRoi_Photometry;
// 0 not started, 1 started, 2 running, 3 broken.
extern uint8_t ImagingCommMode_Photometry;
// Program clock time of the next link check.
extern double ImagingReadTime_Photometry;
// Imaging debug level 0..3 ("ImagingDebug.On").
extern uint8_t DebugMode_Photometry;

// Starts the imaging program (start-up with askQuit, the configuration and a
// restart without); FALSE when the user chose to quit or no buffer.
bool ImagingStart_Photometry(bool askQuit);

// Clears the link state and the transfers, fills the simulated values and
// installs the imaging hooks of the lower folders.
void InitImaging_Photometry();

bool UseForImaging_Photometry(StimulationRecord* sequence);
bool ImagingSendStartCommand_Photometry(StimulationRecord* sequence);
void ImagingStopAcquisition_Photometry();
void ImagingTerminated_Photometry();
bool ImagingSweepAcquired_Photometry(bool useProcessed);
bool ImagingSeriesAcquired_Photometry();
void ImagingTargetSelected_Photometry(TraceRecord* trace, double time);
void ImagingGetVersion_Photometry(int32_t& major, int32_t& minor);
void ImagingCheckVersion_Photometry(int32_t major, int32_t minor);
bool ImagingSetSeriesROI_Photometry(int32_t group, int32_t series, bool offline, int32_t rois, int32_t offset,
                                    int32_t count, const float* values, StringRef text);
bool ImagingProcessData_Photometry(bool inAcquisition);
// The sample buffers of the chunk by trace buffer index (entries of them);
// the points written per region trace, 0 when nothing was done.
int32_t ImagingProcessChunk_Photometry(float* const* buffers, int32_t entries);
void ImagingSweepStart_Photometry();
double ImagingTraceWavelength_Photometry(TraceRecord* trace, int32_t sweep, StimulationRecord* sequence);
bool ImagingSetHisto_Photometry(int32_t a, int32_t b, int32_t total, int32_t first, int32_t perSweep, int32_t count,
                                int32_t binWidth, int32_t bins, double range, const int32_t* data, StringRef text);
bool ImagingSetSeqROI_Photometry(StimulationRecord* sequence, int32_t rois);
void ImagingSetRoiRange_Photometry(double range);
// The simulated values of a sweep (debug levels 2 and 3); counter: values
// already produced for it.
void AddDebugData_Photometry(void* group, void* series, void* sweep, StimulationRecord* sequence, bool offline,
                             int32_t& counter);
void FillDebugData_Photometry();
void WriteStatus_Photometry(ConstStringRef text);
// The first channel with an output and "use for Imaging"; NIL when none.
StimChannelRecord* CameraChannel_Photometry(StimulationRecord* sequence);
