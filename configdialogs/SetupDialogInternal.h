#pragma once
#include <cstdint>

#include "configdialogs/SetupDialog.h"
#include "configdialogs/SetupDialogBase.h"
#include "dialogs/ModDialogUt.h"

// What the sources of the "Configuration" window share.
namespace setupdialog {

inline DialogRecord* D() { return &Dialog_SetupDialog; }
inline DialogItem* It(int32_t item) { return Item_SetupDialogBase(item); }
bool Laid(int32_t item);
uint8_t Mode();  // the selection mode of the running action
uint8_t ListValue(int32_t item);
void SetListValue(int32_t item, uint8_t value);
void Redraw(int32_t item);
void SetEnabled(int32_t item, bool on);
void SetShown(int32_t item, bool on);
// The title of a value item: the text item named after it with "H".
int32_t TitleOf(int32_t item);

// Binding: an item's field, action and update procedure; no-ops for items the
// program kind does not define.
void Bind(int32_t item, void* address, NoProc_Type action, NoProc_Type update = nullptr);
void Drag(int32_t item, const char* unit, uint8_t format, ValueType type, int32_t digits, double resolution,
          double minimum, double maximum, double scale = 1.0, bool relative = false, uint8_t zeroText = 0);
void TypingOnly(int32_t item);

// The flags the Done actions apply.
extern bool RecreateParamDial;
extern bool RecreateAmplDial;
extern bool RecreateCtrlDialog;
extern bool ReloadLookupTables;
extern bool NewExpNumber;
extern bool TcModeModified;
extern int16_t Old_TcEnumerator[37];
extern uint8_t Old_TcKind[37];
void SetRecreateIOControls();
void SetRecreateAmplDial();
void SetRecreateCtrlDialog();
void SetReloadLookupTables();

// Hardware pane.
void FillProcsHardware();
void DoActivate();
void UpdateSerial();
void CheckTrigger();
// I/O Control pane and the channel items of the Hardware pane.
void FillProcsScaling();
void UpdateDacScaling();
void DoShowHideScalingIcons(bool redraw, bool clear);
void ShowHideScalingIcons(bool clear);
void UpdateLookups();
// Trace Assign pane, analysis buffer, control-window bars.
void FillProcsTraces();
bool CheckTraceKinds();
// Paths, files and the batch link.
void FillProcsPaths();
void DefinePathProcs();
bool SetCommMode(uint8_t kind, bool sync, bool polling);

}  // namespace setupdialog
