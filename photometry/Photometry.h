#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

// Photometry, as far as the configuration needs it now: the photometry
// parameters, which live in their block of the configuration record and are
// kept in the configuration file under keys beginning with "Photo_".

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

// The defaults of a device kind into the given record.
void InitParams_Photometry(PhotometryParameters& record, uint8_t kind);
// Reads (toDisk FALSE) or writes the 34 "Photo_" keys of the configuration
// file's pass; a file without "Photo_WaitPeriod" gives a wait of 1.0 s. FALSE
// when the text file layer holds an error.
bool ProcessSettings_Photometry(bool toDisk);
// Points Params_Photometry at the configuration record's block, clears the
// window's record and switch entry, and installs the settings and
// result-name procedures where storage and the trace kinds call them.
void InitModule_Photometry();

// The photometry window.
extern DialogRecord Dialog_Photometry;
// Index of the window's entry in the window switch list; -1 none.
extern int32_t SwitchIndex_Photometry;

// Registers the window's entry (under the window's title, with
// Configure_Photometry) at index of the window switch list, remembers the
// index and advances it by 1.
void AddWindow_Photometry(int32_t& index);
// The name of photometry kind 1..5 ("Photo_W1" .. "Photo_Ca") or imaging kind
// 11..15 ("Image_W1" .. "Image_Ca"), else "-".
void GetName_Photometry(int32_t kind, StringRef name);
// Starts the imaging link when imaging is configured (ImagingKind not 0);
// TRUE when imaging is off. The imaging program's link is not built yet: with
// imaging on the notebook says that it could not be started, and FALSE.
bool ImagingStart_Photometry(bool restart);
// Builds the window, titled "Imaging" with the imaging option on, else
// "Photometry"; TRUE at once when it exists or both options are off. FALSE
// (with an alert) when the window cannot be built.
bool Initialize_Photometry(bool show);
// Closes the window and its pulse generator extension, clears the stored
// window size and shown flag, and leaves the device kind 5.
void Deactivate_Photometry();
// Shows the window of the option that is on (window switch entry); with
// both options off a message says that the option is not activated.
void Configure_Photometry();
void Shutdown_Photometry();
// A computed trace of an imaging region kind 31..60.
bool IsImagingTrace_Photometry(int32_t kind);
// The channel's photometry kind is 1..5.
bool IsPhotoChannel_Photometry(int32_t photoKind);
// Photometry periodic work: only with the imaging option on, and only for a
// running imaging link (none can run yet).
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
