#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

// The dialogs as windows: creation, showing, packing, front rules, broadcast,
// drawing and update of items, event processing and item execution.

// ---------------------------------------------------------------------------
// Module state and creation of dialogs and windows.

// Broadcast codes sent to every open dialog.
constexpr uint32_t LineColors_Broadcast = 1;
constexpr uint32_t DialogColors_Broadcast = 2;
constexpr uint32_t Fonts_Broadcast = 3;
constexpr uint32_t FunctionKeys_Broadcast = 4;
constexpr uint32_t IconsOn_Broadcast = 5;
constexpr uint32_t IconsOff_Broadcast = 6;
constexpr uint32_t ConfigLoaded_Broadcast = 7;

// The current dialog: the one being opened, processed, drawn or executed;
// the anchor RootDialog_ModDialogTools when no dialog is open.
extern DialogRecord* DialogPtr_ModDialog;
// The item executed or edited last; 0 after opening or bringing to the front.
extern int32_t LastSelectedItem_ModDialog;
extern uint8_t LastSelectionMode_ModDialog;
// Dialog writing mode: StoreAndAlert_ModDialog writes every dialog's layout.
extern bool WriteAllDialogs_ModDialog;
// Set from outside to end the mouse-tracking loops of item execution.
extern bool AbortAction_ModDialog;
// A macro is being recorded.
extern bool RecordingActive_ModDialog;
// Tick count up to which a mouse-down counts as a double click.
extern uint32_t MouseDoubleTime;

// Module start, once, before any dialog exists; installs the framework's
// hooks into the lower layers.
void InitModule_ModDialog();

// Opens the window of a prepared record. `fillProc` defines the items,
// `listsProc` makes the list entries and limits; with `loadLayout` the saved
// layout file is read. windowStyle 1 and 2: document window without grow
// box; 3: plain dialog frame; any other: grow and zoom boxes. TRUE when the
// window is open, also when it was open already; on FALSE nothing of the
// window is left and the record stays prepared.
bool Initialize_ModDialog(DialogRecord* dialog, uint8_t windowStyle, NoProc_Type fillProc, NoProc_Type listsProc,
                          bool loadLayout, bool closeBox, bool inFront, bool visible, bool keepInFront,
                          ConstStringRef idName);
// Closes the window and frees everything the dialog owns; nothing for a
// dialog that is not open.
void Shutdown_ModDialog(DialogRecord* dialog);
// As if its close box had been clicked; FALSE when the close procedure refuses.
bool Close_ModDialog(DialogRecord* dialog);
bool DoCloseWindow(DialogRecord* dialog);
void SetProcs_ModDialog(DialogRecord* dialog, BoolItemProc_Type helpProc, ItemProc_Type resizeProc,
                        NoProc_Type activateProc, NoProc_Type deactivateProc, KeyFilter_Type beforeFilter,
                        KeyFilter_Type refusedFilter, KeyFilter_Type afterFilter, NoProc_Type drawProc,
                        BoolItemProc_Type closeProc, BroadcastProc_Type broadcastProc,
                        BoolItemProc_Type executeGuard);
// build TRUE: target := source without blanks, ':', ';' and '_'; FALSE for
// an empty source. build FALSE: TRUE when source has no blank, double quote
// or apostrophe (target unchanged).
bool MakeDialogName_ModDialog(StringRef target, ConstStringRef source, bool build);
// Reports in the notebook when the candidate is already used by an open
// dialog (or, with combined names, by a menu); reports only.
void DialogNameIsUnique(DialogRecord* dialog, ConstStringRef candidate);
// In dialog writing mode writes the layout to fileName + ".dia".
bool StoreAndAlert_ModDialog(DialogRecord* dialog, ConstStringRef fileName);

// Window state.
void Show_ModDialog(DialogRecord* dialog);
void Hide_ModDialog(DialogRecord* dialog);
void Clear_ModDialog(DialogRecord* dialog);
bool BringToFront_ModDialog(DialogRecord* dialog);
// The front rules: a shown front-only dialog in front keeps the front.
bool ToFront(DialogRecord* dialog, bool unpack);
void SendBehind(DialogRecord* dialog, DialogRecord* other);
bool FrontDialog_ModDialog(DialogRecord*& dialog);
bool IsFrontOnly_ModDialog();
void GetWindowPos_ModDialog(DialogRecord* dialog, int32_t& top, int32_t& left, int32_t& height, int32_t& width);
// Unscaled coordinates; arguments of 0 or less keep the current value.
void SetWindowPos_ModDialog(DialogRecord* dialog, int32_t top, int32_t left, int32_t height, int32_t width);
void SetTitle_ModDialog(DialogRecord* dialog, ConstStringRef title);
void UpdateTitle(DialogRecord* dialog);
// Applies isPacked, which the caller has set.
void SetPackState_ModDialog(DialogRecord* dialog);
void Unpack_ModDialog(DialogRecord* dialog);
void SetActivePane_ModDialog(DialogRecord* dialog, int32_t item);
// Follow-up of an item's move in the current dialog.
void SetNewItemSize(int32_t item, int16_t dx, int16_t dy);

// Items and iteration.
bool IsVisible_ModDialog(DialogRecord* dialog, int32_t item);
bool IsEnabled(DialogRecord* dialog, int32_t item);
bool IsExecutable(DialogRecord* dialog, int32_t item);
using ItemFlagProc_ModDialog = void (*)(int32_t item, bool flag);
void ForOneDo_ModDialog(DialogRecord* dialog, int32_t item, ItemFlagProc_ModDialog p, bool flag);
void ForAllDo_ModDialog(DialogRecord* dialog, ItemFlagProc_ModDialog p, bool flag);
// TRUE when a dialog refused the message.
bool DoBroadcast_ModDialog(uint32_t message);

// ---------------------------------------------------------------------------
// Item drawing and update.

// Full redraw of a shown dialog; a white window is not cleared first.
void Update_ModDialog(DialogRecord* dialog);
// Redraws one item whatever its kind.
void UpdateItem_ModDialog(DialogRecord* dialog, int32_t item);
// Brings the value items up to date and redraws them.
void UpdateValues_ModDialog(DialogRecord* dialog);
// Copies what was drawn into the window's offscreen buffer to the screen.
void ForceUpdate_ModDialog(DialogRecord* dialog);
// Draws an item's text in the current dialog, moved right by xOffset.
void DrawNewText_ModDialog(int32_t item, int32_t xOffset);
// Inverts an item once (a pressed button), without changing isHilited.
void InvertItem_ModDialog(DialogRecord* dialog, int32_t item);
// Erases an item in its own background colour.
void ClearItem_ModDialog(DialogRecord* dialog, int32_t item);
// Erases an item in the window's background colour.
void HideItem_ModDialog(DialogRecord* dialog, int32_t item);
// Fills an item's area with a colour.
void PaintItem_ModDialog(DialogRecord* dialog, int32_t item, RGBColor colour);
// TRUE when any part of the item lies in the window's visible region.
bool ItemFullyVisible_ModDialog(DialogRecord* dialog, int32_t item);
// The module's own drawing steps, shared by its sources; they work on the
// current dialog (DialogPtr_ModDialog), except DoUpdate_ModDialog. The flag
// parameters are ignored: they give the shape ForOneDo/ForAllDo call.
void DoUpdate_ModDialog(DialogRecord* dialog, bool erase);
void DoUpdateItemValue_ModDialog(int32_t item, bool force);
void SetTextColor_ModDialog(int32_t item, RGBColor& colour, bool light);
void DoInvertItem_ModDialog(int32_t item, bool flag);
// Shows or releases an item as pressed (button-like kinds only).
void SetInverted_ModDialog(int32_t item, bool on);
void DoEraseItem_ModDialog(int32_t item);
void DoClearItem_ModDialog(int32_t item, bool flag);
void DoHideItem_ModDialog(int32_t item, bool flag);
void DrawFrameRect_ModDialog(int32_t item);

// ---------------------------------------------------------------------------
// Event processing and item execution.

// One event of the active window's stream applied to one dialog (code, its
// character and the modifier bits: 0 command, 1 shift, 2 caps lock, 3 option,
// 4 control). TRUE when the dialog used it. otherUpdate redraws the window of
// an update event that is not this dialog's.
bool Process_ModDialog(DialogRecord* dialog, uint8_t code, char character, uint8_t modifiers,
                       NoProc_Type otherUpdate);
// The item's command key (or a list's second key) is this key, and the item
// can be executed.
bool CommandKeyMatches_ModDialog(DialogRecord* dialog, int32_t item, uint8_t code, char character,
                                 uint8_t modifiers);
// Edits an item's text in place in the current dialog and runs its action
// when the edit was accepted.
void EditText_ModDialog(int32_t item);
// What an action procedure asks about the execution that runs it.
int32_t GetActiveItem_ModDialog(const DialogRecord* dialog);
void GetActiveKey_ModDialog(uint8_t& code, char& character, uint8_t& modifiers);
uint8_t GetSelectionMode_ModDialog();
bool SelectingFromList_ModDialog();
// The modifier keys held now, as modifier bits.
uint8_t KeyDown_ModDialog();
// The program's global event filter, run inside the dialog's context when it
// can be entered (dialog may be NIL).
void GlobalEventFilter_ModDialog(TerminalRecord* terminal, DialogRecord* dialog, uint8_t& code, char& character,
                                 uint8_t& modifiers, bool fromLoop);

// Runs an item's action in the current dialog through the dialog's
// executeGuard (SafeExecution_ModDialogTools); TRUE when the action ran.
bool GuardedAction_ModDialog(int32_t item, NoProc_Type action);

// Macro steps: an item's value as a record, a step applied to a dialog, and
// the item executed last given its previous value back.
void StoreItemValue_ModDialog(DialogRecord* dialog, int32_t item, ItemValueRecord& record, bool relative);
void PlaybackItem_ModDialog(DialogRecord* dialog, const ItemValueRecord& record, bool execute);
void RestoreLastValue_ModDialog(DialogRecord* dialog);
// After an item's action was refused (executeGuard or the macro recorder):
// gives the item its value from lastValue back when lastValue is that item's,
// and leaves the relative-step flags as they were.
void UndoRefusedChange_ModDialog(DialogRecord* dialog, int32_t item);

// The mouse loops, on the current dialog: dragging the values of up to two
// items (0: no item on that axis) while the button is held on item; stepping
// one item's bound value by a mouse movement of delta pixels; moving or
// resizing an item in configuration mode (point in window coordinates; group
// moves the items inside it along).
void DragMenu_ModDialog(int32_t item, int32_t horizontalItem, int32_t verticalItem);
void IncrementItemValue_ModDialog(int32_t item, int32_t& accumulator, int32_t delta);
void DragItem_ModDialog(int32_t item, GfxPoint point, bool group);
