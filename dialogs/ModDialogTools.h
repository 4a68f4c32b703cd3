#pragma once
#include <cstdint>

#include "appenv/Graphics.h"
#include "dialogs/ModDialogUt.h"

// The framework's shared state and tools: the current dialog's context, the
// kind defaults of items, values shown as texts and texts stored as values,
// the processing of events, macro recording hooks, popup menus of list items.

// ---------------------------------------------------------------------------
// Kind defaults, loop procedure and access level.

// The loop procedure new items receive; NoItem_ModDialogUt once the dialog
// system has started.
extern ItemProc_Type DefaultLoopProc_ModDialogTools;
// The user rights of the login: an item is enabled only while its
// accessLevel is at most this.
extern uint8_t MinAccessLevel_ModDialogTools;
// The program's global event filter, run on every pass of the event loop.
extern EventFilter_Type UserEventFilter_ModDialogTools;
// Macro recording of item executions, and the audit around them.
extern RecordProc_Type RecordProc_ModDialogTools;
extern AuditBeforeProc_Type AuditBeforeProc_ModDialogTools;
extern AuditAfterProc_Type AuditAfterProc_ModDialogTools;

// For item `item` of the current dialog: the shared defaults (procedures,
// binding to its own value, panes, groups, tool tip), then the drawing
// procedure, value type and defaults of its kind, then its font information.
void InitializeItemProcs_ModDialogTools(int32_t item);
// Item > 0 of the current dialog: its drag direction back to idle.
void InitIncrRecord_23(int32_t item);

// ---------------------------------------------------------------------------
// Item values, conversion and dialog context.

// What entering a dialog's context saves; it lives on the caller's stack from
// GetState to ResetState, so contexts nest.
struct DialogContext {
  SavedPort portSave;              // the port bracket of SetPort_Graphics
  DialogRecord* dialog;            // the dialog made current
  DialogRecord* previousDialog;    // the dialog current before
  GfxPort* previousPort;           // the port current before
  GfxPort* ownPorts[2];            // the dialog's window port and off-screen world
  int32_t menuHookItem;
  int32_t activeItem;
  char activeChar;
  uint8_t activeKey;
  uint8_t activeModifiers;
  uint8_t activeSelectionMode;
};

constexpr int32_t InputStringLength_ModDialogTools = 160;

// The active event: the item being executed in the current dialog (0 none),
// the key code, character and modifiers of the event that executes it, and the
// selection mode (0 none, 1 choosing from a list, 2 list choice cancelled,
// 3 value set or item executed).
extern int32_t ActiveItem_ModDialogTools;
extern uint8_t ActiveKey_ModDialogTools;
extern char ActiveChar_ModDialogTools;
extern uint8_t ActiveModifiers_ModDialogTools;
extern uint8_t ActiveSelectionMode_ModDialogTools;
// The list item whose popup menu is being tracked (0 none).
extern int32_t MenuHookItem_ModDialogTools;
// The next recorded value is stored relative to the previous one; relative
// mode in force for the value being stored now.
extern bool RelativeChange_ModDialogTools;
extern bool WasRelativeChange_ModDialogTools;
// TRUE only after an accepted text was converted and stored.
extern bool ConversionOK_ModDialogTools;
// The text being edited in place.
extern char InputString_ModDialogTools[InputStringLength_ModDialogTools];
// Anchor of the dialog list; no dialog itself.
extern DialogRecord RootDialog_ModDialogTools;

using DialogProc_Type = void (*)(DialogRecord* dialog);

// Rebuilds the text of item `item` of the current dialog from its bound value.
void ConvertToString_ModDialogTools(int32_t item);
// Write the number into the item's text; FALSE when the zero text ("Off" or
// "---") was written instead.
bool ConvertReal_ModDialogTools(int32_t item, double value, int32_t width);
bool DecodeInt32_ModDialogTools(int32_t item, int32_t value, int32_t width);
// Fills `record` with the item's value (relative to the dialog's lastValue
// when `relative` and relative mode are in force).
void StoreItemValue_ModDialogTools(DialogRecord* dialog, int32_t item, ItemValueRecord& record, bool relative);

// Makes `dialog` current with its port set; FALSE (nothing changed) for NIL or
// a closed dialog. ResetState undoes it.
bool GetState_ModDialogTools(DialogContext& context, DialogRecord* dialog);
void ResetState_ModDialogTools(DialogContext& context);
// Runs `action` in the current dialog's context when its executeGuard allows
// the item; clears the item's isExecuting afterwards.
void SafeExecution_ModDialogTools(int32_t item, NoProc_Type action);
// Calls help(item) and makes the dialog current again that was before.
bool SafeHelpProc_ModDialogTools(BoolItemProc_Type help, int32_t item);
// Calls p(dialog) inside the context of each open dialog, newest first.
void ForAllDo_ModDialogTools(DialogProc_Type p);
// Redraws the dialog when it needs it; clears needsUpdate.
void ConditionalUpdate_ModDialogTools(DialogRecord* dialog);
// The dialog of a platform window; NIL when the window is no dialog's.
DialogRecord* MacWindowToDialogPtr_ModDialogTools(UiWindowRef macWindow);

// Fonts of items of the current dialog.
void SetFontAndGetInfo_ModDialogTools(int32_t item, GfxFontInfo& info);
void UpdateItemFont_ModDialogTools(int32_t item);

// Geometry.
int32_t TopOrigin_ModDialogTools();
void ScaleRect_ModDialogTools(GfxRect& rect, double factor);
void ScaleCoords_ModDialogTools(GfxRect& rect, double factor);
void LocalToGlobal_ModDialogTools(DialogRecord* dialog, int32_t x, int32_t y, int32_t& globalX, int32_t& globalY);
void ResizeIcon_ModDialogTools(DialogRecord* dialog, int32_t item, bool dark);

// Installs this module's procedures into the hooks of the lower layers
// (window placement in the configuration code).
void InstallHooks_ModDialogTools();

// ---------------------------------------------------------------------------
// Event processing and item execution.

// Item configuration mode: 0 off, 1 on (the Windows menu); 2 off with caps
// lock as a temporary switch, 3 while caps lock is held in mode 2.
// Configuration gestures are accepted in modes 1 and 3.
extern uint8_t ConfigMode_ModDialogTools;

// ---------------------------------------------------------------------------
// Item recording and playback.

// Asked before an item's action runs (the macro recorder may hold actions
// back while it records). The default, with no macro tools, always agrees.
extern bool (*Hook_DoExecute_MacrosTools)(ConstStringRef idName, int32_t item);

// In a relative step of a 16-bit set the value word holds +b (bit b set) or
// -b (bit b cleared); -0 cannot be told from +0, so a cleared bit is also
// marked in the bit-number word by this flag. Readers mask it off to get the
// bit number.
constexpr int16_t ClearedBit_ModDialogTools = 0x0100;

// ---------------------------------------------------------------------------
// Editing item texts in place.

// Edits the text of item `item` of the current dialog in `rect` (its frame):
// asString for edittext items, shadow draws the red drop shadow meanwhile.
// TRUE when an accepting key ended the edit (ConversionOK_ModDialogTools tells
// whether a number or boolean was stored); FALSE when abandoned or when the
// dialog's port cannot be set.
bool DoEditText_ModDialogTools(int32_t item, const GfxRect& rect, bool asString, bool shadow);

// ---------------------------------------------------------------------------
// Popup menus of list items.

// ---------------------------------------------------------------------------
// Event descriptions and the event log.

// Appends the description of an event (label, window name, modifier words)
// to text, never past its capacity.
void DecodeKey_ModDialogTools(uint8_t code, char character, uint8_t modifiers, StringRef text);
// Writes the description as one notebook line unless it is empty.
void WriteKey_ModDialogTools(uint8_t code, char character, uint8_t modifiers);
// Appends the label, the character's value and the name of the window of the
// last mouse or window event.
void ListWindow(ConstStringRef label, uint8_t character, StringRef text);
