#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

// Utilities window modules share: dialog appearance, trace kinds and channel
// lists, key lists and the key file.

// ---------------------------------------------------------------------------
// Dialog appearance utilities.

// Colours of items 1..lastItem by kind from the configuration, then item 0.
void SetDialogColors_DialogUt(DialogRecord* dialog);
// Unless a user item: isInverted := its back colour is dark.
void SetInvertFlag_DialogUt(DialogItem& item);
void SetInvertFlags_DialogUt(DialogRecord* dialog);
// The configuration's colours, then proc's own, then the inverted flags.
void SetColors_DialogUt(DialogRecord* dialog, NoProc_Type proc);
// An open dialog's items rescaled to the configuration's dialog font, then proc.
void SetFont_DialogUt(DialogRecord* dialog, NoProc_Type proc);
// TRUE when the offscreen item has its buffer and window drawing to the screen.
bool UseOffscreen_DialogUt(DialogRecord* dialog, int32_t item);
// Mirrors the item's frame about x = 0: out of view (show FALSE) or back.
void MoveHideIcon_DialogUt(DialogItem& item, bool show);
// Sets the label of a button or switch of the dialog that shows a name of
// the user's (a sequence, a protocol): a name wider than the item takes a
// smaller size of the dialog's font, condensed where that is not enough,
// down to 7 points; a name that does not fit even so is cut as before.
void SetNameLabel_DialogUt(DialogRecord* dialog, int32_t item, ConstStringRef name);
// Fits a list that shows a name in a narrow place (an analysis function's in
// a graph entry) to the entry it shows now, alike: a smaller size of the
// dialog's font, condensed where that is not enough, down to 7 points. Its
// popup shows every entry whole in the menu font.
void FitListChoice_DialogUt(DialogRecord* dialog, int32_t item);
// Fits an item whose text is made from values at run time (a range of
// levels, the options a set holds) to the text it is given to show, alike.
// A window that draws the item itself calls it as it draws.
void FitShownText_DialogUt(DialogRecord* dialog, int32_t item, ConstStringRef text);
void UpdateAll_DialogUt();
void BlockAsyncUpdates_DialogUt(bool& saved);
void RestoreAsyncUpdates_DialogUt(bool saved);
// The Windows menu's "Close Front Window" and "Save Front Dialog".
void CloseFront_DialogUt();
void StoreFront_DialogUt();
// Drawing procedures of items that show an arrow.
void LeftArrow_DialogUt(int32_t item);
void RightArrow_DialogUt(int32_t item);
void UpArrow_DialogUt(int32_t item);
void DownArrow_DialogUt(int32_t item);

// ---------------------------------------------------------------------------
// Trace kinds and channel lists.

// A trace's kind (TcKind) and its enumerator within the kind classify it; its
// trace count is its 1-based position in the configuration's trace list
// (Settings_Setup.TcKind/TcEnumerator, ShownTraces entries; 33..36 the trace
// buffers), 0 for none.
using TcKind = uint8_t;
constexpr TcKind Plain_TcKind = 0;
constexpr TcKind AmplMonitor_TcKind = 1;
constexpr TcKind AdInput_TcKind = 2;
constexpr TcKind Leak_TcKind = 3;
constexpr TcKind DigitalIn_TcKind = 4;
constexpr TcKind Virtual_TcKind = 5;
constexpr TcKind LockIn_TcKind = 6;
constexpr TcKind Chirp_TcKind = 7;
constexpr TcKind Photometry_TcKind = 8;
constexpr TcKind Imaging_TcKind = 9;
constexpr TcKind ScanningProbe_TcKind = 10;
constexpr TcKind SqVoltammetry_TcKind = 11;

// Source kinds of a trace.
constexpr uint8_t NoSource_TcTrace = 0;
constexpr uint8_t AdSource_TcTrace = 1;
constexpr uint8_t DigitalWordSource_TcTrace = 2;
constexpr uint8_t DigitalBitSource_TcTrace = 3;
constexpr uint8_t ComputedSource_TcTrace = 4;
// Bits of a trace's flag word.
constexpr uint16_t LeakFlag_TcTrace = 1u << 1;
constexpr uint16_t ComputedFlag_TcTrace = 1u << 2;
constexpr uint16_t CurrentMonitorFlag_TcTrace = 1u << 3;
constexpr uint16_t VoltageMonitorFlag_TcTrace = 1u << 4;

// The fields of a data-tree trace record that classification reads and
// writes. The data tree lives in a higher subsystem, which hands them over
// through the hooks below.
struct TcTraceFields_DialogUt {
  char label[32];
  int32_t traceNumber;      // 1-based
  TcKind tcKind;
  int32_t tcEnumerator;
  int32_t traceCount;       // 0 none
  uint8_t sourceKind;       // *Source_TcTrace
  int32_t sourceChannel;    // ADC channel, or the kind number of a computed trace
  uint16_t flags;           // *Flag_TcTrace
  int32_t singleLeak;       // leak traces: 0 for an averaged leak
  int32_t amplIndex = -1;   // the amplifier that recorded it; -1 unknown
};

// What the stimulus channel a trace was recorded from tells classification.
struct TcChannelSource_DialogUt {
  int32_t photoKind;        // 1..5 a photometry channel
  int16_t digitalBit;
};

// The data tree (records are tree records, storage/Tree.h). Without a data
// tree module no record can be read: nothing is classified.
extern bool (*Hook_GetTraceFields_Pulsed)(void* trace, TcTraceFields_DialogUt& fields);
// Writes kind, enumerator and trace count back into the record.
extern void (*Hook_SetTraceKind_Pulsed)(void* trace, TcKind kind, int32_t enumerator, int32_t traceCount);
// The running number of a group, series or sweep record; the default is the
// record's position among its siblings.
extern int32_t (*Hook_RecordNumber_Pulsed)(void* record);
// The 1-based stimulus index of a sweep; the default 0 selects no stimulation.
extern int32_t (*Hook_StimulusIndex_Pulsed)(void* sweep);
// The amplifier claims its monitor traces. The default claims a trace whose
// flag word marks a current or voltage monitor for the active amplifier.
extern bool (*Hook_Trace_to_TcAmplKind_Amplifier)(void* series, TcTraceFields_DialogUt& trace);
// The stimulus channel of a trace; without stimulus definitions none is found.
extern bool (*Hook_GetTraceADSource_StimDecode)(void* trace, void* stimulation, TcChannelSource_DialogUt& source);
// The main trace of a leak trace in the same sweep; without the trace display
// none is found (main NIL, FALSE).
extern bool (*Hook_GetLeakToMainTrace_Display)(void* leak, void*& main);
// Two amplifiers on one potentiostat board (set at hardware initialisation).
extern bool (*Hook_DoubleAmplifier_Amplifier)();
// Result names of the computation modules; the defaults hold their tables.
extern void (*Hook_GetName_LockIn)(int32_t kind, StringRef name);
extern void (*Hook_GetName_Chirp)(int32_t kind, StringRef name);
extern void (*Hook_GetName_Photometry)(int32_t kind, StringRef name);
extern void (*Hook_AppendName_SqVoltammetry)(int32_t index, StringRef name);
// The lock-in calculation: extended fields offered, and the mode byte of its
// parameter record; without it no extended fields and mode 0.
extern bool (*Hook_ExtendedFields_LockInCalc)();
extern uint8_t (*Hook_LockInMode_LockInCalc)();
// The amplifier's names and enabling of its channels in ADC and DAC menus;
// without an amplifier nothing changes.
extern void (*Hook_UpdateAdcMenu_Amplifier)(DialogRecord* dialog, int32_t item, bool disable);
extern void (*Hook_UpdateDacMenu_Amplifier)(DialogRecord* dialog, int32_t item, bool disable);

// Trace names.
void TcKind_to_String_DialogUt(TcKind kind, int32_t enumerator, StringRef name);
void TraceMenuIndex_to_Name_DialogUt(int32_t index, ConstStringRef prefix, StringRef name);
// Appends the group's number and, while the next record is given (not NIL),
// "_" and the series', sweep's and trace's numbers (the trace's trace count).
void AppendTargetID_DialogUt(StringRef text, void* group, void* series, void* sweep, void* trace);

// Trace classification and trace counts.
void Trace_to_TcKind_DialogUt(void* series, void* sweep, void* trace, void* stimulation, bool reassign,
                              bool report);
void Fill_TcKind_DialogUt(void* trace);
void AssignDefaultTraceCounts_DialogUt(void* sweep);
int32_t GetTraceIndex_DialogUt(TcKind kind, int32_t enumerator, int32_t traceNumber);
int32_t AmplTrace_to_TraceID_DialogUt(int32_t traceNumber, bool current);
// The number of amplifier monitor traces: the first non-amplifier leak index.
int32_t AmplMonitorCount_DialogUt();

// Channel lists of list items.
void AdcList_DialogUt(DialogRecord* dialog, int32_t item, bool offEntry, bool full);
void DacList_DialogUt(DialogRecord* dialog, int32_t item, bool offEntry, bool full, bool clearAll,
                      bool digitalWord, bool testDA);
void UpdateAdcMenu_DialogUt(DialogRecord* dialog, int32_t item, bool redraw, bool noAmplifierNames,
                            bool amplifierFlag);
void UpdateDacMenu_DialogUt(DialogRecord* dialog, int32_t item, bool redraw, bool noAmplifierNames,
                            bool triggerOut, bool digitalOuts, bool digitalWord, bool amplifierFlag);
void EnableChirpList_DialogUt(DialogRecord* dialog, int32_t item);
void EnableLockInList_DialogUt(DialogRecord* dialog, int32_t item);
void EnablePhotoList_DialogUt(DialogRecord* dialog, int32_t item);
int32_t MenuSelectionToAdcList_DialogUt(uint8_t selection);

// ---------------------------------------------------------------------------
// Key lists and the key file.

// The macro notation of a key (macros, a higher subsystem): modifier words and
// the key's name appended to text. Without the macro module the key's name of
// the item configuration is appended.
extern void (*Hook_AppendKey_MacrosTools)(uint8_t keyCode, char keyChar, uint8_t modifiers, bool anyModifier,
                                          bool frontOnly, bool lastFlag, StringRef text);
// The window-switch list (data browser windows): whether item `item` of menu
// `menu` is a window-switch entry, and which (0..31); the entry's name appended
// to text. Without the list no menu item is a switch entry.
extern bool (*Hook_SwitchEntry_WindowSwitch)(int32_t menu, int32_t item, int32_t& entry);
extern void (*Hook_AppendTarget_WindowSwitch)(int32_t entry, StringRef text);
// The entry (0..31) of that name, letter case ignored; -1 when none or without the list.
extern int32_t (*Hook_StringToTarget_WindowSwitch)(ConstStringRef text);
// Reads the macro notation of a key at pos of text (the reverse of
// Hook_AppendKey_MacrosTools); without the macro module no key is read.
extern void (*Hook_DecodeKey_MacrosTools)(ConstStringRef text, int32_t pos, uint8_t& keyCode, char& keyChar,
                                          uint8_t& modifiers, bool& anyModifier, bool& frontOnly, bool& assigned);
// A window's "Switch to" popup list, the action of its choice, and whether the
// user may switch windows now. Without the list the popup stays empty, a
// choice does nothing and switching is allowed.
extern void (*Hook_CreateMenuList_WindowSwitch)(DialogRecord* dialog, int32_t item);
extern void (*Hook_ListSwitch_WindowSwitch)(int32_t index);
extern bool (*Hook_AllowToSwitch_WindowSwitch)();
// How wide a window's "Switch to" list is laid out: its longest entry,
// "Switch to Zero Potential (E-zero)", whole in the dialog font.
constexpr int32_t SwitchListWidth_DialogUt = 166;

// Draws the command key of every item over the items of all open dialogs.
void ShowKeys_DialogUt();
// Redraws all dialogs, which removes the drawn keys.
void HideKeys_DialogUt();
// Writes the key listing to the notebook.
void ListKeys_DialogUt();
// Writes the key listing to the key file, the previous one kept as a backup.
void SaveKeys_DialogUt();
// The key file's path: the configuration's CommonPath, the program name and
// ".key". Saving writes it there, and whoever reads the keys back takes the
// same path, so a saved key file is the one read at the next start.
void KeyFileName_DialogUt(StringRef name);
// Marks the key file closed and writing as failed.
void InitModule_DialogUt();
