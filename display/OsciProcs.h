#pragma once
#include <cstdint>

#include "datafiles/Pulsed.h"
#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

struct GraphicsWindow;

// The oscilloscope's commands: drawing the last data again, page moves,
// resetting and centring the scales, scaling a trace to its data, the
// overlay switches, the copy of the picture and the window switch.

// Erases and draws the last data again.
void DrawLast_OsciProcs();
// The same after forgetting all loaded samples.
void ReloadLast_OsciProcs();
// Shows the current Replay target again, without analysis.
void Repaint_OsciProcs();

// Page moves by the arrow items (with auto-repeat while the button is held)
// and after the "Page" item was edited.
void MoveLeft_OsciProcs();
void MoveRight_OsciProcs();
void SetPage_OsciProcs();

void ResetX_OsciProcs();
// For the selected display index, with shift for all 37.
void ResetY_OsciProcs();

// Centres trace count's display on centre in the Y mode in use.
void SetTraceCenter_OsciProcs(TraceRecord* trace, double centre, int32_t count);
void AutoCenter_OsciProcs();
// Scales trace count so that all three Y modes show min..max with 5 % margins.
void SetTraceMinMax_OsciProcs(TraceRecord* trace, double max, double min, int32_t count);
void AutoYScaleSweep_OsciProcs();
void AutoYScaleSeries_OsciProcs();

// "OverlayAll" implies "OverlaySweeps", which implies "OverlayTraces".
void UpdateOverlays_OsciProcs();
void UpdateMenus_OsciProcs();

// Installs the window's Copy: the clipboard, with shift a picture file.
void SetCopyToClipboard_OsciProcs();
// Redraws what is shown into the current output (clipboard or picture).
void DrawToClipboard_OsciProcs();

void SwitchToWindow_OsciProcs();
// The shift key is held in the event being processed.
bool ShiftKey_OsciProcs();

// Points the engine's centring and scaling hooks at the commands above.
void InstallCommands_OsciProcs();

// The oscilloscope window's parts; without the window there is no selection,
// nothing to unfreeze and no items to redraw.
extern int32_t (*Hook_SelectedIndex_OsciDialog)();
extern void (*Hook_Unfreeze_OsciDialog)(bool redraw);
extern void (*Hook_SetCurrentItem_OsciDialog)(int32_t item);
extern void (*Hook_InvertItem_OsciDialog)(int32_t item);
// Copies the trace scalings to the trace buffers that share them.
extern void (*Hook_SyncTBufScale_TraceProperty)();
// The application's copy module and menus.
extern void (*Hook_SetCopyPaste_CopyToClipboard)(bool copyAllowed, NoProc_Type copyProc, bool pasteAllowed,
                                                 NoProc_Type pasteProc);
extern void (*Hook_DefaultName_CopyToClipboard)(StringRef name);
extern bool (*Hook_SetOutput_CopyToClipboard)(GraphicsWindow* window, bool& saved, StringRef name);
extern void (*Hook_ResetOutput_CopyToClipboard)(GraphicsWindow* window, bool saved);
extern void (*Hook_ToggleFixedXWidth_MainMenus)();
