#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"
#include "stimulus/Stim.h"

// The pulse generator editor's window "PGF-Editor" (dialog 900, ID-name
// "PgfEditor"): its life cycle, the two modes (editing the pool, or showing the
// read-only template of a stored series), the rules by which it is shown and
// left, the gate every item passes before it acts, the refresh after each
// event, the table of item procedures with the window's small handlers, and
// what the rest of the system asks of it.

extern DialogRecord Dialog_PgfDialog;
extern DialogItemPtr ItemVector_PgfDialog[401];

// The editor's extension panels (chirp, lock-in sine/square, photometry)
// belong to higher subsystems; while one is open the editor stays as it is.
// Their open flags and their Cancel; without them none is ever open.
extern bool (*Hook_InPgfExtension_ChirpPgf)();
extern void (*Hook_ClearInPgfExtension_ChirpPgf)();
extern void (*Hook_DoCancel_ChirpPgf)();
extern bool (*Hook_InPgfExtension_LockInPgf)();
extern void (*Hook_ClearInPgfExtension_LockInPgf)();
extern void (*Hook_DoCancel_LockInPgf)();
extern bool (*Hook_InPgfExtension_PhotometryPgf)();
extern void (*Hook_ClearInPgfExtension_PhotometryPgf)();
extern void (*Hook_DoCancel_PhotometryPgf)();
// The panels themselves, opened by the wave buttons; without them nothing opens.
extern void (*Hook_SineExtension_LockInPgf)();
extern void (*Hook_SquareExtension_LockInPgf)();
extern void (*Hook_Show_PhotometryPgf)();
extern void (*Hook_PgfExtension_ChirpPgf)();
// The analysis editor's window, brought to the front by the analysis
// button; NIL without it.
extern DialogRecord* (*Hook_Dialog_OnlineDialog)();

// The dialog record cleared and the hooks the lower folders call installed.
void InitModule_PgfDialog();
// Start values of the editor's modules: PgfBase's, then the dialog's.
void InitModules_PgfDialog();
// Builds the window at start-up; FALSE when it cannot be made.
bool Initialize_PgfDialog();
// Deletes the undo copy and closes the window.
void Shutdown_PgfDialog();

// The sequence shown: in replay mode the stimulation record of the replay
// target, else pool entry ActiveSeqIndex_PgfBase + SeqScrollOffset_PgfBase;
// NIL when there is none.
StimulationRecord* GetCurrentSequence_PgfDialog();
StimChannelRecord* GetCurrentChannel_PgfDialog();
// Pool entry n, NIL when it does not exist or its name begins with "_".
StimulationRecord* GetIndexedSequence_PgfDialog(int32_t n);
StimulationRecord* FindSequence_PgfDialog(ConstStringRef name);

// The stimulus picture, for other modules.
void UpdateWindow_PgfDialog();
// In replay mode with the window shown: refreshes it when forced or when the
// replay target's stimulation record changed.
void UpdateReplay_PgfDialog(bool force);
// Whether the window may be shown in its present mode (alerts when not).
bool AllowToActivate_PgfDialog();
void Activate_PgfDialog();
void Deactivate_PgfDialog();
// In replay mode: back to pool mode and the window closed.
void CloseIfShowReplay_PgfDialog();
// Replay mode entered or left by the window switch, with the pool's list
// positions kept and given back.
void EnterReplay_PgfDialog();
void LeaveReplay_PgfDialog();

// ---------------------------------------------------------------------------
// The edit cycle.

// The dialog's scan procedure: TRUE refuses the item's action.
bool CheckModification_PgfDialog(int32_t item);
// "Cannot modify a stored pgf-template." as an alert line.
void CannotModify_PgfDialog();
// The dialog's after-event procedure.
void AfterFilterEvent_PgfDialog(uint8_t& code, char& character, uint8_t& modifiers);
// The refresh after a key or mouse event, by the item processed last.
void UpdateIfNeeded_PgfDialog();

// ---------------------------------------------------------------------------
// Item procedures and the window's small handlers.

// Gives every item its procedures and the dialog its own.
void FillProcs_PgfDialog();
// Load, Save, Merge, Copy, Move and Delete enabled exactly while the
// configuration is not locked.
void SetReadOnly_PgfDialog();
bool BroadcastCall_PgfDialog(int32_t code);
// The Edit menu's Copy while the editor is active: the listing, or in the
// cartoon view the picture.
void ToClipboard_PgfDialog();
void CartoonToClipboard_PgfDialog();
