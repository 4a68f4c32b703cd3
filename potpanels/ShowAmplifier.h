#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "potentiostat/ZentoTypes.h"
#include "runtime/Strings.h"

// The "Amplifier State" page of the Parameters window: the potentiostat
// states a series keeps, decoded field by field into the page, and written
// to the notebook, a text file or the clipboard through the window's field
// writer. Copy in the potentiostat window writes the present state the same way.

// The page's value items: each field is its value item, its title check box
// (the next item, the field's write flag) and a line-break check box.
constexpr int32_t AmplifierItem_ShowAmplifier = 711;
constexpr int32_t PotModeItem_ShowAmplifier = 714;
constexpr int32_t EInitialItem_ShowAmplifier = 717;
constexpr int32_t CurrentGainItem_ShowAmplifier = 720;
constexpr int32_t ExtStimulusItem_ShowAmplifier = 723;
constexpr int32_t LockInPhaseItem_ShowAmplifier = 726;
constexpr int32_t VoltageBandwidthItem_ShowAmplifier = 729;
constexpr int32_t CurrentBandwidthItem_ShowAmplifier = 732;
constexpr int32_t CurrentFilterItem_ShowAmplifier = 735;
constexpr int32_t StimFilterItem_ShowAmplifier = 738;
constexpr int32_t OCPItem_ShowAmplifier = 741;
constexpr int32_t AnodicChargeItem_ShowAmplifier = 744;
constexpr int32_t CathodicChargeItem_ShowAmplifier = 747;
constexpr int32_t NotchItem_ShowAmplifier = 750;
constexpr int32_t IRCompItem_ShowAmplifier = 753;
constexpr int32_t ControlBandwidthItem_ShowAmplifier = 756;
constexpr int32_t ElectrodeModeItem_ShowAmplifier = 771;
constexpr int32_t CellModeItem_ShowAmplifier = 774;
constexpr int32_t ElectrodeAreaItem_ShowAmplifier = 777;
constexpr int32_t RefElectrodeItem_ShowAmplifier = 780;
constexpr int32_t EZeroItem_ShowAmplifier = 783;
constexpr int32_t StimRangeItem_ShowAmplifier = 792;
constexpr int32_t CalibrationItem_ShowAmplifier = 795;
constexpr int32_t LockInModeItem_ShowAmplifier = 807;
constexpr int32_t LockInAttenuationItem_ShowAmplifier = 810;
constexpr int32_t SerialItem_ShowAmplifier = 813;
constexpr int32_t LastValueItem_ShowAmplifier = 876;
// "List with Traces" (write-flag byte 879) and the page's title row with its "Titles" box.
constexpr int32_t ListWithTracesItem_ShowAmplifier = 880;
constexpr int32_t TitleItem_ShowAmplifier = 882;

// The Parameters window's text output, installed by its modules. Without
// them nothing is flagged and nothing is written.
extern void (*Hook_FillupAndConcat_ShowPulsedProcs)(int32_t item, ConstStringRef text, bool quote);
extern bool (*Hook_WriteToOutput_ShowPulsedProcs)();
extern void (*Hook_WriteLn_ShowPulsedProcs)();
// The copy module's option-key copy of a window's image; FALSE without it.
// (The data tree's and the oscilloscope's Copy ask it too.)
extern bool (*Hook_OptionCopyDialog_CopyToClipboard)();
// Empties the output line the field writer fills.
extern void (*Hook_ClearLine_ShowPulsedProcs)();
extern void (*Hook_DecodeUnformattedReal_ShowPulsedProcs)(double value, StringRef text);
// The byte of the active flag group is set.
extern bool (*Hook_Flagged_ShowPulsedProcs)(int32_t byte);
// The output goes to the clipboard.
extern bool (*Hook_WriteToClip_ShowPulsedProcs)();
// Saves the output state and turns clipboard output into buffer on (marked
// listing off); the end restores what was saved.
extern void (*Hook_BeginClipOutput_ShowPulsedProcs)(BufferDescriptor* buffer);
extern void (*Hook_EndClipOutput_ShowPulsedProcs)();
// The Parameters window the page is defined in; NIL while there is none.
extern DialogRecord* Hook_Dialog_ShowPulsed;

// The page exists: always TRUE.
bool Active_ShowAmplifier();
// The rows the page needs: 16.
int32_t GetItems_ShowAmplifier();
// Defines the page's items at the two columns (the window's items when it has
// room for them) and remembers the layout.
void FillAmplItems_ShowAmplifier(int32_t x, int32_t y, int32_t x2, int32_t y2);
// Number formats and units of the numeric fields.
void FillAmplDragItems_ShowAmplifier();
// The default write flags in the flag group being set (1024 bytes).
void SetDefaultFlags_ShowAmplifier(uint8_t* flags);
// Enables the value items other than Amplifier; the lock-in items stay enabled.
void EnableItems_ShowAmplifier(bool enable);
// Fills the page from the stored state of the series that belongs to the
// trace; FALSE without a series (the page stays) or for a trace of
// recording mode 6 (only the amplifier is shown).
bool AmplTarget_ShowAmplifier(void* series, void* trace);
// Writes the decoded state of the series (for the trace, when given) with the
// series' lock-in block; FALSE without a series or when writing the file failed.
bool OutputAmplState_ShowAmplifier(void* series, void* trace, bool withTitles);
// The amplifier a trace was recorded with: "Disk"/"Ring" ("Ampl-1"/"Ampl-2"
// for the Zento 50 family), ", OVER" when the trace overloaded; "---" without a state.
void DecodeAmplIndex_ShowAmplifier(void* series, void* trace, StringRef text);
// Copy in the potentiostat window: the active state as "Title:\tvalue" lines
// on the clipboard (with the option key: the window's picture).
void ToClipboard_ShowAmplifier();

// The title of a page field (its title box's text); empty for another item.
void FieldTitle_ShowAmplifier(int32_t item, StringRef text);
// The text a field of the page shows now.
void FieldText_ShowAmplifier(int32_t item, StringRef text);
// The field is enabled.
bool FieldEnabled_ShowAmplifier(int32_t item);

// The state is one of the known kinds with the family's identifier.
bool StateRecordValid_ShowAmplifier(const ZentoState& state);

void InitModule_ShowAmplifier();
