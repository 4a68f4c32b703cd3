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
