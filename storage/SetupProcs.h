#pragma once
#include <cstdint>

#include "runtime/Strings.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"

// The configuration procedures: the defaults and limits of Settings_Setup and
// of the channel table IO_Digitizer, the window layout, the default paths and
// their verification, the repairs after loading; then loading at start-up,
// activation, storing, window positions, the equations file and the scratch
// memory.

// ===========================================================================
// Defaults, limits, paths and the channel table
// ===========================================================================

// Later subsystems reached from the defaults. Each hook is installed by the
// module that owns the operation; the defaults are what a program without
// those modules needs.

// Resets the amplifier's inputs and outputs in Settings_Setup: HoldOut,
// CurrentIn, VoltageIn -1; VCStimScale, CCStimScale, VmonInScale 1.0;
// TestTrigChannel, TestTrigBit, TestTrigMode 0. The default does exactly this.
extern void (*Hook_InitAdcAndDac_Amplifier)();
// That reset itself, for the amplifier interface to call.
void DefaultInitAdcAndDac_SetupProcs();
// The amplifier's own settings record to its defaults; the default has none.
extern void (*Hook_SetInitSettings_Amplifier)();
// The serial output's parameters to their defaults; the default has none.
extern void (*Hook_DefaultState_SerialDialog)();
// Spreads the traces' Y offsets over the oscilloscope's viewports; without an
// oscilloscope there is nothing to spread.
extern void (*Hook_HandleMultiChannels_OsciDialog)();
// The dialog framework's top origin for window placement: the menu bar height
// plus 22. The default assumes the 22-pixel menu bar of our screen.
extern int16_t (*Hook_TopOrigin_ModDialogTools)();

// Font numbers of the graphics layer as the defaults use them. The graphics
// layer gives the same numbers to the same names; a font it does not have
// ("Paladino") is 0, the system font.
constexpr int16_t HelveticaFont_SetupProcs = 21;
constexpr int16_t CourierFont_SetupProcs = 22;
constexpr int16_t PaladinoFont_SetupProcs = 0;

// Every field of Settings_Setup to its default for the program kind and the
// amplifier-only switch of the program state; the channel table is refilled
// and its lookup tables reset. With keepHardware the AD board, amplifier type
// and boards, and the blocks owned by other modules keep their values.
void InitSettings_SetupProcs(bool keepHardware);
// The 16 AD and 8 DA channel descriptions to "Adc-i"/"Dac-i" in V with factor
// 1, and the channel table's present values reset. The AD descriptions' table
// files are cleared only with clearTables; the DA ones always.
void InitAdcAndDac_SetupProcs(bool clearTables);
// The same for one AD description (its input range too) or one DA
// description, and for the channel table alone (present, shown and holding
// values, holding modes, the last digital words).
void InitAdcTheo_SetupProcs(int32_t channel, bool clearTable);
void InitDacTheo_SetupProcs(int32_t channel);
void ResetChannelTable_SetupProcs();
// The 15 parameter channels to their defaults for the program kind and
// ActiveAmpl; with keepGainAndBandwidth, IGain and Bandwidth stay as they are.
void InitParams_SetupProcs(bool keepGainAndBandwidth);
// Copies the channel descriptions into IO_Digitizer.
void InitIORec_SetupProcs();
// MaxStimTraces within 2..9, NextMaxSamplePoints within 16382..104857600,
// NextMaxStimPoints from NextMaxSamplePoints to 419430400; with report the
// message of the last repair is shown in an alert.
void CheckMaxStimAndSampePoints_SetupProcs(bool report);
// The top border for window placement.
int16_t TopBorder_SetupProcs();

// Parts of the defaults that the loading and storing procedures run on their own.
// The header: program name, version 949, byte order, never stored, FileOS 2.
void InitHeader_SetupProcs();
void InitFonts_SetupProcs();
// The window layout of the program kind; ends with the notebook rectangle.
void InitWindowsPos_SetupProcs();
void InitNotebookWDescr_SetupProcs();
// The user's data folder, ending with '/': "Data/" in the user's folder, or
// beside the current folder where the user's folder cannot be had.
void DataFolder_SetupProcs(StringRef folder);
// Clears the paths and sets DataFile to "../Data/NoName.dat".
void InitPathAndNames_SetupProcs();
// Verifies the paths against the current folder and fills in the empty ones
// with the defaults of the program kind. CommonPath becomes the current
// folder and stays current. A path whose folder is missing is looked for in
// its fallback folder under its own name; every such repair is written to the
// notebook, and with report one alert asks the user to check the paths.
void VerifyPaths_SetupProcs(bool report, bool clearCommon);
// The default protocol, pulse generator or analysis file name of the program
// kind; the record's ProtocolFile (PgfFile, OnlineFile) becomes CommonPath
// joined with the name and ".pro" (".pgf", ".onl").
void DefProtName_SetupProcs(StringRef name);
void DefPgfName_SetupProcs(StringRef name);
void DefAnalName_SetupProcs(StringRef name);
// The file one of those would name (defName the one for the record's field),
// into path, with the record left as it is: where a pool of the kind's own
// name would lie.
void KindPoolFile_SetupProcs(void (*defName)(StringRef), char (&field)[256], StringRef path);

// The repairs of a loaded record, in this order: OverlayAll forces
// OverlaySweeps, which forces OverlayTraces; MinWaitTime <= 0 := 0.1; a
// solution window left <= 0 or top < 1 := 80, TB + 80; ShowLevel 0 := 4;
// ScrollRate <= 0 := 0.1; OnlineMaxSwp < 1 := 100; VmonInScale 0 :=
// VCStimScale; ShownTraces outside 1..32 := 16; ShownValues outside 0..32 :=
// 4; ShownListValues outside 1..32 := 16; the display slots
// (CheckDisplaySlots_SetupProcs); IgorOS 2 := 0.
void RepairSettings_SetupProcs();
// At least one slot with a nonzero TcKind or TcEnumerator, else slots 1..32
// get TcKind 0 and TcEnumerator slot - 1; at least one slot 1..36 with a
// nonempty DrawKind, else {0, 2} in slots 0..32 and {2} in 33..36; at least
// one slot 1..36 with element 10 in DrawKind, else slot 1 gets it.
void CheckDisplaySlots_SetupProcs();

// ===========================================================================
// Loading, activation, storing, window positions, equations, scratch memory
// ===========================================================================

struct DialogRecord;  // a dialog of the dialog framework; only handed on from here

// The configuration has been initialised (Initialize_SetupProcs).
extern bool ConfigLoaded_SetupProcs;
// The loaded file is a default configuration whose paths are taken as they
// stand; the default pulse generator pool is loaded with it.
extern bool RelativePaths_SetupProcs;
// The configuration file was read and accepted at start-up.
extern bool SettingsValid_SetupProcs;

// Values of the application environment, the dialog framework and the batch
// link that the configuration sets or reads. They live here because those
// modules come later than storage; each reads or sets them from here.
extern double ScreenFactor_SetupProcs;     // stored window coordinates to the screen; 1.0
extern double FontFactor_SetupProcs;       // scaling of font sizes; 1.0
extern double WinToMacScaling_SetupProcs;  // layouts of the other platform to ours; 1.0
extern char DiaFilesPath_SetupProcs[256];  // folder of the dialog layout files
extern bool WriteAllDialogs_SetupProcs;    // the dialog framework writes every layout file
extern bool WriteToTermIO_SetupProcs;      // the batch link writes its traffic to the notebook

// The windows whose places the configuration keeps, in the order their
// positions are taken before storing.
enum class SetupWindow : int32_t {
  amplifier = 0, photometry, solutions, oscilloscope, control, protocolEditor, graph1, graph2,
  configuration, pulseGenerator, analysis, ioControls, parameters, lockIn, chirp, marker, icon,
  calculator, equations, solutionChanger,
};
constexpr int32_t SetupWindowCount_SetupProcs = 20;
// Each window's module enters its dialog here when it initialises; NIL: the
// program has no such window, and its place in the record is left alone.
extern DialogRecord* WindowDialogs_SetupProcs[SetupWindowCount_SetupProcs];

// Later subsystems reached from loading, activation and storing. Each hook is
// installed by the module that owns the operation; the defaults are what a
// program without a screen and without those modules does.

// The program state's amplifier kind from ActiveAmpl; no amplifier, nothing to set.
extern void (*Hook_ActiveAmplToAmplKind_Amplifier)();
// Settings into the amplifier's state records, and back; the default of the
// second has only the rule that types other than 1, 3, 4 work with 3 electrodes.
extern void (*Hook_SetSettings_Amplifier)();
extern void (*Hook_GetSettings_Amplifier)();
// Serial port parameters of another version re-initialised after loading.
extern void (*Hook_CheckDeviceName_SerialDialog)();
// Asks for a file with the prompt and extension; path := the choice. The
// default asks through the file selection.
extern bool (*Hook_SelectFile_FileIO)(StringRef path, ConstStringRef prompt, ConstStringRef extension,
                                      int32_t mode, int32_t kind);
// ConfigLocked of the program state: a read-only login, or a settings file
// that cannot be opened for writing. The default does exactly this.
extern void (*Hook_SetupReadOnly_FileIO)();
// The start-up logo's message line and its redraw; nothing without a screen.
extern void (*Hook_ShowLogo_MacEnv)(ConstStringRef message);
extern void (*Hook_UpdateLogo_MacEnv)();
// A rectangle scaled by a factor about the top origin. The default scales as
// the dialog framework does: nothing for factors within 0.001 of 1.
extern void (*Hook_ScaleCoords_ModDialogTools)(int16_t& top, int16_t& left, int16_t& bottom,
                                               int16_t& right, double factor);
// Sends a code to every open dialog; TRUE when one refuses. No dialogs: FALSE.
extern bool (*Hook_DoBroadcast_ModDialog)(int32_t code);
// The memory figures of the sample and stimulus buffers at start-up.
extern void (*Hook_CheckAtStart_MemoryUsage)();
// The insufficient-memory alert; the default beeps and shows the text.
extern void (*Hook_ErrorAlert_MemoryUsage)(ConstStringRef text);
// The AD/DA interface's state: 0 closed. Without hardware it stays closed.
extern int32_t (*Hook_Status_Brio)();
// Sound output kinds: 0 none, 1 system sound, 2 the USB sound device, 3 the
// Tavi 4+4 interface. Without devices only kind 0 is there.
extern bool (*Hook_Available_SoundDevices)(int32_t kind);
extern bool (*Hook_Install_SoundDevices)(int32_t kind);
// The notebook window. Without it, the clearing flag and visibility read back
// what the configuration holds, and the maximum length is that of the
// notebook's text buffer.
extern void (*Hook_SetClearEnable_TermWindow)(bool clear);
extern bool (*Hook_ClearingEnabled_TermWindow)();
extern bool (*Hook_Visible_TermWindow)();
extern void (*Hook_SetMaxLength_TermWindow)(int32_t lines);
extern int32_t (*Hook_GetMaxLength_TermWindow)();
extern void (*Hook_UpdateMenu_TermWindow)();
// The notebook window's rectangle and font; FALSE when there is no such window.
extern bool (*Hook_GetWindowParameters_TermWindow)(WDescr& descriptor);
// Writes a file path to the notebook; the default writes it whole.
extern void (*Hook_WriteFileName_FileIO)(ConstStringRef path);
// The amplifier lists of the configuration window and of the pulse generator.
extern void (*Hook_UpdateK5Lists_SetupDialog)(bool redraw);
extern void (*Hook_UpdateK5Lists_PgfFill)(bool redraw);
// The analysis module's method index and list position; without it the
// configuration keeps its own.
extern int16_t (*Hook_ActiveMethodIndex_OnlineBase)();
extern int16_t (*Hook_MethodScrollOffset_OnlineBase)();
// Loads the default pulse generator pool; without a stimulus module: TRUE.
extern bool (*Hook_LoadDefPool_PgfPool)(bool relativePaths);
// Position of an open dialog divided by the screen factor; nothing for a
// dialog that is not open. Its open and shown flags.
extern void (*Hook_GetDialogPosition_ModDialogUt)(DialogRecord* dialog, int16_t& left, int16_t& top,
                                                 int16_t& width, int16_t& height);
extern void (*Hook_GetDialogFlags_ModDialog)(DialogRecord* dialog, bool& open, bool& shown);
// The replay (tree) window's own position procedure.
extern void (*Hook_ScaleDialogPos_TreeProcs)(bool fromDialogs);
// The batch peers are told that a settings-type file was loaded; the
// calculator's equation list is refreshed.
extern void (*Hook_FileOpened_StelCommIO)(ConstStringRef path, bool modify);
extern void (*Hook_Update_Calculator)();

// Clears the module variables and sets the defaults.
void InitModule_SetupProcs();
// Start-up loading of the configuration file (or the defaults, after asking
// when no file is found), then the repairs of a loaded record. firstTime is
// TRUE when no user configuration was loaded. FALSE: start-up stops.
bool LoadSettings_SetupProcs(bool& firstTime);
// After loading: completes the record, loads the equations, allocates the
// scratch memory and opens the sound output. FALSE: start-up stops.
bool Initialize_SetupProcs();
// Carries the loaded settings into the notebook, the batch link and the
// amplifier lists.
void ActivateSettings_SetupProcs();
bool LoadDefPool_SetupProcs();
void Welcome_SetupProcs();
void OpenSound_SetupProcs();
// Takes the state of the other modules into the record before storing.
void CopyToSettings_SetupProcs();
// Prepares the record for storing; with defaults, as a default configuration.
void UpdateSettings_SetupProcs(bool defaults);
// Stores the record to the settings file. Refused while the configuration is
// locked, and, without the user's consent, over a file that was refused at
// start-up.
bool StoreSettings_SetupProcs(bool defaults, bool defaultWindows);
// Whether the settings file is no longer as this program loaded it or last
// saved it: another program stored its configuration there since. FALSE for
// a file this program has neither loaded nor saved (another name chosen).
bool StoredElsewhere_SetupProcs();
// fromDialog: an open dialog's position (unscaled) and shown flag into the
// variables, show FALSE for one that is not open; otherwise the variables'
// rectangle scaled by the screen factor about the top border.
void ScaleDialogPos_SetupProcs(DialogRecord* dialog, bool fromDialog, int16_t& left, int16_t& top,
                               int16_t& width, int16_t& height, bool& show);
// The frame window has no place of its own on this platform.
void SetFrameWindowPos_SetupProcs(int16_t top, int16_t left, int16_t height, int16_t width);
// The equations text file named by EquationsFile, in the evaluator's store
// "ParserEquations".
bool LoadEquations_SetupProcs();
bool SaveEquations_SetupProcs();
void CloseEquations_SetupProcs();
// Deletes the scratch heap.
void Shutdown_SetupProcs();
