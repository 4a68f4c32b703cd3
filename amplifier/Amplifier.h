#pragma once
#include <cstdint>

#include "potentiostat/PotBase.h"
#include "potentiostat/ZentoTypes.h"
#include "runtime/Strings.h"

// The program-wide amplifier interface, as far as the configuration needs it
// now: the potentiostat settings that the configuration file keeps under keys
// beginning with "Pot_", their defaults, and the names of the amplifier types
// and AD/DA interfaces that the file stores instead of their codes.


// The settings version; a record of another version is replaced by the defaults.
constexpr char SettingsVersion_Amplifier[] = "v2x74";


// Every setting to its default; the serial number keeps its value.
void SetInitSettings_Amplifier();
// Reads (toDisk FALSE) or writes the 27 "Pot_" keys of the configuration file's
// pass, among them "Pot_StimRange" for the configuration's stimulus ranging;
// the Zento 58 board has no settings of its own to follow them. FALSE when the
// text file layer holds an error.
bool ProcessSettings_Amplifier(bool toDisk);
// The model name of an amplifier type code: 1 "Zento51_USB", 3 "Zento70_USB",
// 4 "Zento70", 5 "Zento80_Remote", 6 "Zento80_Local", 7 "Zento25", 8 "Zento24",
// any other "Undefined"; the version is not used.
void ToAmplifierName_Amplifier(int32_t type, char version, StringRef name);
// The AD/DA interface name of a board code: 0 "Brio-2", 1 "Brio-3", 2 "Tavi 900",
// 3 "Tavi 4+4", 4 "No AD-Board"; a code beyond them has no interface either.
void ToInterfaceName_Amplifier(int32_t board, StringRef name);
// Makes the potentiostat window the amplifier window, allows hardware access,
// starts every potentiostat module and installs this module's operations
// where storage and the dialogs call them.
void InitModules_Amplifier();

// ---------------------------------------------------------------------------
// Start-up, the amplifier window, the menu, the idle task and the shutdown.

struct DialogRecord;
using AmplifierNoProc = void (*)();

// The amplifier window's dialog record: the potentiostat window
// (Dialog_PotBase) after InitModules_Amplifier; the first window of the
// amplifier-only mode.
extern DialogRecord* DialogPtr_Amplifier;
// Hardware access allowed; TRUE after InitModules_Amplifier, cleared by a
// hardware initialisation without access.
extern bool EnableBrio_Amplifier;
// The AD/DA interface kind passed on to the interface layer (0 Brio-2 .. 4 no board).
extern uint8_t InterfaceKind_Amplifier;

// What the amplifier calls of the modules above it, installed by them when
// they initialise. Without the potentiostat panels there is no zero-potential
// dialog to build (TRUE) and no amplifier menu; without the window-switch
// list there is nothing to register in.
extern bool (*Hook_InitDialog_PotEzeroDialog)();
extern void (*Hook_Shutdown_PotEzeroDialog)();
extern DialogRecord* Hook_Dialog_PotEzeroDialog;
extern AmplifierNoProc Hook_Show_PotEzeroDialog;
extern void (*Hook_Install_PotMenus)();
extern void (*Hook_Shutdown_PotMenus)();
extern void (*Hook_SetSwitchProc_WindowSwitch)(int32_t index, ConstStringRef name, DialogRecord* window,
                                               AmplifierNoProc proc);

// Builds the potentiostat window ("Amplifier" in program kind 0, else
// "Potentiostat") and the zero-potential dialog; FALSE when one fails.
bool InitializeDialog_Amplifier();
// Initialises (reset FALSE) or resets amplifier and AD/DA interface without a
// question first; with update the amplifier menu's information follows.
// FALSE stops start-up.
bool InitializeHardware_Amplifier(bool reset, bool update);
// The amplifier menu, unless the program state says there is no AD/DA board.
void InstallMenu_Amplifier();
// The amplifier's idle monitoring; called on every pass of the main event filter.
void PeriodicTask_Amplifier();
// Passes the configured AD/DA interface kind (ADBoard) to the interface layer.
void SetInterface_Amplifier();
// Shuts the potentiostat modules down: menu, dialogs, window.
void Shutdown_Amplifier();
// Registers "Zero Potential (E-zero)" at index and advances index by 1.
void AddPotWindows_Amplifier(int32_t& index);
// Stops the amplifier's test pulse before a protocol, an acquisition or the
// configuration window takes over. The potentiostats have no test pulse.
void StopTestPulse_Amplifier();

// ---------------------------------------------------------------------------
// The amplifier's channels in the ADC and DAC lists of the dialogs (installed
// into the dialog utilities by InitModules_Amplifier).

// The potentiostat's multiplexed monitor output reaches this ADC.
constexpr int32_t MuxAdc_Amplifier = 7;

// For a register-controlled potentiostat ("ActiveAmpl" 1, 3 or 4): the entries
// of its current and voltage monitor inputs (the configuration's "CurrentIn"
// and "VoltageIn") get their trace-kind names and that of the multiplexer
// "Mux", enabled unless disable. Any amplifier: the entries of the ADC
// channels the interface does not have are disabled.
void UpdateAdcMenu_Amplifier(DialogRecord* dialog, int32_t item, bool disable);
// The same for the DAC list: the stimulus output ("HoldOut") is "Stim-out";
// the DAC channels the interface does not have are disabled.
void UpdateDacMenu_Amplifier(DialogRecord* dialog, int32_t item, bool disable);

// ---------------------------------------------------------------------------
// The amplifier states of a series in the data files: two records of one
// layout per block, the Zento 50 layout (200 bytes) for type 1, the Zento 70
// layout (168 bytes) for every other type; the older file generation holds
// one Zento 70 record.

struct ZentoState;

// The bytes a series' block of two records takes in the file.
constexpr int32_t StateBlockSize_Amplifier = 400;

// The two states into buffer (StateBlockSize_Amplifier bytes, cleared first).
void StateToFile_Amplifier(const ZentoState* states, uint8_t* buffer);
// The block at buffer into the two states (both cleared first); swap when the
// file's byte order differs from ours. The layout is the one of the family
// that wrote the block.
void FileToState_Amplifier(const uint8_t* buffer, ZentoState* states, bool swap);
// One record of the older file generation, of which the file keeps size bytes.
void FileV8ToStateV9_Amplifier(const uint8_t* buffer, int32_t size, ZentoState& state, bool swap);
// One record with 0 at offset 160, of which size bytes go into buffer.
void StateV9ToFileV8_Amplifier(const ZentoState& state, uint8_t* buffer, int32_t size);

// ---------------------------------------------------------------------------
// Amplifier parameters (0..15) for protocols, analysis and methods, the
// protocol's amplifier event, and the range steps the methods take.

// The parameter block of a protocol's amplifier event.
struct AmplEventParams_Amplifier {
  double Potential;
  bool AutoCurrentRange;
  bool SetEInitial;
  bool SetMode;
  uint8_t SelectAmplifier;  // 1 select
  uint8_t Mode;             // 0 standby, 1 open circuit, 2 potentiostatic, 3 galvanostatic
  bool Ring;                // the second amplifier
  uint8_t AutoFilter;       // 0 leave, 1 on, any other off
  bool MeasureOCP;
};

// 15 with the scanning-probe switch ("SECM") on, else 11.
int32_t MaxParamsM1_Amplifier();
void ParamMenuName_Amplifier(int32_t number, StringRef text);
void AppendParamName_Amplifier(int32_t number, StringRef text);
// The parameter whose short name (in capitals) the line continues with at
// position after blanks; position moves past it.
bool IsParamName_Amplifier(ConstStringRef line, int32_t& number, int32_t& position);
bool GetParam_Amplifier(int32_t number, double& value);
double ScaledAdcInput_Amplifier(int32_t adc, double volts);
// The value, also appended to the protocol window's status text.
bool GetParamValue_Amplifier(int32_t number, double& value);
void ExecuteAmplEvent_Amplifier(const AmplEventParams_Amplifier& block);
bool SetOCPMode_Amplifier();
void SetOCPValue_Amplifier(double volts);
// Steps the current range towards the measured extremes high and low (currents,
// or ADC volts with inVolts); TRUE when the range changed.
bool AdaptRange_Amplifier(double high, double low, bool step, bool trace, bool inVolts, int32_t maxSteps);
int32_t EIS_GetCurrentRanges_Amplifier();
// series: a series record of the data tree whose first stored state is used,
// or NIL for the active state.
int32_t EIS_GetCurrentRangeIndex_Amplifier(const void* series);
// methodParams: the impedance method's parameters, LONGREALs; the third
// receives the stimulus amplitude.
bool EIS_SetCurrentRange_Amplifier(int32_t step, double* methodParams);
double ModelCellResistance_Amplifier();

// The potentiostat window's operations these reach, installed by the window
// when it is built; without it there is no window to change, and the
// corrections of its displays are made by this module.
extern void (*Hook_SetRingAmpl_PotDialog)();
extern void (*Hook_SetDiskAmpl_PotDialog)();
extern void (*Hook_SetOCPMode_PotDialog)();
extern void (*Hook_SetAmplMode_PotDialog)();
extern void (*Hook_SetListModes_PotDialog)(int32_t mode);
extern void (*Hook_MeasureOCP_PotDialog)();
extern void (*Hook_SetOCP_PotDialog)(double volts);
extern void (*Hook_CorrectCurrent_PotDialog)(double& value);
extern void (*Hook_CorrectVoltage_PotDialog)(double& value);
// The monitor and the methods, above this module.
extern void (*Hook_AllParameters_Monitor)(int32_t amplifier, bool force);
extern void (*Hook_SwitchOnlineControl_OnlineDialog)(int32_t on);
// The protocol window's status line and the protocol reader's name match
// (position moves past the name on a match).
extern void (*Hook_AppendStatusText_ProtDialog)(ConstStringRef text);
extern bool (*Hook_DoesMatch_ProtEncode)(ConstStringRef line, int32_t& position, ConstStringRef name);
// The two amplifier states stored with a series of the data tree (the data
// files install it); NIL when there are none.
extern const ZentoState* (*Hook_SeriesStates_Amplifier)(const void* series);

// ---------------------------------------------------------------------------
// Holding output, DAC conversion, and the amplifier channels in displays,
// channel lists and the oscilloscope title.

// DAC units for value on dac; value is clipped to what the DAC can put out.
int32_t VoltToDacUnits_Amplifier(double& value, int32_t dac);
void OutputVoltage_Amplifier(int32_t dac, double& value);
void OutputDigital_Amplifier(uint16_t word);
// Sets a holding value on dac in mode (3 potentiostatic, 4 galvanostatic);
// x has no effect. The E-initial (ePtr) or, in mode 4, the I-initial (iPtr)
// receives the value.
void DoSetVHold_Amplifier(int32_t dac, int32_t mode, double& value, double x, double& applied, double* ePtr,
                          double* iPtr);
// The program state's holding value on the active amplifier.
void SetVHold_Amplifier();
void UpdateVHold_Amplifier();
double MaxImonCurrent_Amplifier();
double GetYRange_Amplifier(int32_t adc);
bool IsAmplifierChannel_Amplifier(int32_t adc);
double CCStimScaler_Amplifier();
void UpdateGain_Amplifier();
void AddToOsciTitle_Amplifier(StringRef title);

struct AmplTrace_Kova5n;
struct TreeNodeHeader;
struct TcTraceFields_DialogUt;
// The trace's DataFactor and DataOffset from its stored factor: per
// electrode area for a current trace (unless "HideDensityItems"), shifted by
// E-zero or OCP for a voltage trace as "ECorrection" says. The state is the
// amplifier's live one when live is TRUE or "ECorrectionFromData" is off,
// else the one stored with series (the trace's series record; NIL none).
void GetDataFactor_Amplifier(AmplTrace_Kova5n& trace, bool live, const void* series);
// The same for a trace of the data tree (the record): the stored factor and
// no offset, then the density per the electrode area of the state that
// recorded it (live or stored with its series) and the potential correction.
// Outside the potentiostat program only the stored factor.
void GetDataFactor_Amplifier(TreeNodeHeader* trace, bool live, double& dataFactor, double& dataOffset);
// Marks a current (DataKind 8) or voltage (16) monitor trace as an amplifier
// trace of kind 2 x its amplifier index (+1 for the voltage); FALSE and
// unchanged for any other trace.
bool Trace_to_TcAmplKind_Amplifier(void* series, TcTraceFields_DialogUt& trace);

// The I/O controls, above this module.
extern void (*Hook_UpdateDac_IOControls)(int32_t dac, double value);
extern void (*Hook_UpdateGain_IOControls)();

// ---------------------------------------------------------------------------
// Model dispatch: the type table, the change of amplifier, the forwarders and
// the fixed answers of the patch-clamp interface a potentiostat does not have.

struct TreeNodeHeader;

// What the amplifier calls of the windows, menus and tools above it (the
// menu's information and the I/O controls are the Zento 80 driver's and the
// automatics' seams, Z8Ampl.h and PotAuto.h). Until
// their modules install them, the window is a plain dialog, and the rest has
// nothing to show or refresh.
extern bool (*Hook_Initialize_PotDialog)();
extern void (*Hook_Update_PotMenus)();
extern void (*Hook_GetVersionInfo_PotMenus)(StringRef text);
extern void (*Hook_UpdateAutoFilter_PotDialog)();
extern void (*Hook_DoSetStimRange_PotDialog)(double volts);
extern void (*Hook_UpdateElectrodeArea_PotDialog)();
extern void (*Hook_DrawAutoRange_PotDialog)();
extern void (*Hook_CheckHardwareAccess_ControlDialog)();
// The control window's comment line, redrawn by the E-zero dialog and the
// acquisition; one seam for both.
extern void (*Hook_UpdateComment_ControlDialog)();
extern void (*Hook_PeriodicTask_PotDebug)();
extern bool (*Hook_LoadKeyFile_MenuProcs)();
extern void (*Hook_SetError_BatchComm)(int32_t code);
// The first amplifier state stored with a series (data files); FALSE when it has none.
extern bool (*Hook_SeriesState_Amplifier)(TreeNodeHeader* series, ZentoState& state);

// The setup-list index of the configured type: 0..7 for 1, 3, 4, 5, 6, 7, 8, 9;
// 1 for any other type. The patch-clamp and analysis kinds use their own
// list (Pelo 40 first, the Kova 4 family by its version letter).
int32_t AmplifierToChar_Amplifier();
// The inverse; an index beyond the list keeps the configured type. version is
// the configured "AmplVersion", except for the Kova 4 family entries of the
// patch-clamp list, which carry their own letter.
void CharToAmplifier_Amplifier(int32_t index, uint8_t& type, char& version);
// The program state's amplifier kind for the configured type: 0 register
// controlled, 1 the serial Zento 80, 4 no computer control.
void ActiveAmplToAmplKind_Amplifier();
// The amplifier name, "_" and the serial number ("000000" when empty), of the
// series' first stored state or, without a series, of the amplifier in use.
void NameAndSerialNumber_Amplifier(TreeNodeHeader* series, StringRef text);
// Appends the amplifier's version information in double quotes.
void AppendAmplDescr_Amplifier(StringRef text);

void ChangeAmplifier_Amplifier(uint8_t type);
void Recreate_Amplifier();
// The potentiostat panels and the Zento 58 board driver shut down; the
// latter closes the AD/DA interface, whatever the amplifier.
void ShutdownHardware_Amplifier();
bool CheckADBoard_Amplifier();
void UpdateBatchComm_Amplifier();
void GetKovaParams_Amplifier();
bool DebugOn_Amplifier();
void Flush_Amplifier();

void SetSettings_Amplifier();
void ResetSettings_Amplifier();
void GetSettings_Amplifier();
bool SetElect3_Amplifier();
// After a change of the electrode mode: the first amplifier's mode into the
// two settings that keep it ("Elec3Mode" and the potentiostat settings'
// `ElectrodeMode`), so that applying the settings again (the Configuration
// window's lists, its closing, a reset) leaves the amplifier as it is.
void KeepElectrodeMode_Amplifier();
// After a change of an electrode area: each amplifier's area into the
// potentiostat settings that keep it, so that applying the settings again
// (the Configuration window's closing) leaves the area as typed.
void KeepElectrodeArea_Amplifier();
void InitAdcAndDac_Amplifier();
void SetVoltageRange_Amplifier(double volts);
bool SetAutoRanging_Amplifier(bool on);
bool SetStimRanging_Amplifier(bool on);

// The automatics of a stimulus sequence before it runs. The stimulus module
// sums the sequence up for the automatics and installs these walkers; without
// it there is no sequence to read.
struct StimulationRecord;
// The automatic sample interval and compression (with doStimRanging the
// stimulus ranging first); FALSE with the reason in errorText, the
// sequence's interval and compression unchanged.
bool SetAutoSample_Amplifier(StimulationRecord* sequence, bool doStimRanging, bool allowContinuous,
                             StringRef errorText);
// The Zento 50 family's stimulus ranging for the sequence.
void StimRanging_Amplifier(StimulationRecord* sequence);
extern bool (*Hook_SetAutoSample_StimGen)(StimulationRecord* sequence, bool doStimRanging, bool allowContinuous,
                                          StringRef errorText);
extern void (*Hook_StimRanging_StimGen)(StimulationRecord* sequence);
extern int32_t (*Hook_SetFilterFactor_StimGen)(StimulationRecord* sequence);
void SetAutoFilter_Amplifier(bool on);
// The automatic filters of the active amplifier for one bandwidth (Hz).
void SetFilter_Amplifier(double bandwidth);
void UpdateElectrodeArea_Amplifier();
void UpdateAdcAndDacValues_Amplifier();

bool HardLeakComp_ExpandStim_Amplifier();
void HardLeakComp_BeforeStim_Amplifier();
void HardLeakComp_RestoreAdc_Amplifier();
void HardLeakComp_GetDataScaler_Amplifier(double& scaler);
void HardLeakComp_GetScaleFactor_Amplifier(double& factor);
void HardLeakComp_EndOfSeries_Amplifier();
bool AllowCCMode_Amplifier();
void TestPulse_Amplifier();
void RmembFromTestSeq_Amplifier();
bool UseStateTree_Amplifier();
bool CheckTestTrigMode_Amplifier();
void SetMode_Amplifier(int32_t mode);
bool MakeVCModeSwitchTemplate_Amplifier(int16_t* buffer, int32_t level, int32_t position, int32_t count,
                                        StringRef message);
bool MakeCCModeSwitchTemplate_Amplifier(int16_t* buffer, int32_t level, int32_t position, int32_t count,
                                        StringRef message);
