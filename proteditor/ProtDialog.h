#pragma once
#include <cstdint>
#include <vector>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

// The protocol editor's window ("Protocol Editor"): its event list, the
// guard of every action, the event panes, and what start-up, the menus,
// quitting and shutdown use of it.

extern DialogRecord Dialog_ProtDialog;
// The text of the event list (item 1): the visible event lines, each ended by
// a line end. It grows with the window, so that no shown line is cut.
extern std::vector<char> ProtocolSheet_ProtDialog;

// The macro line of a recorded step (the macro tools' writer, installed by
// the application); FALSE without them.
extern bool (*Hook_MacroItemToText_MacrosTools)(const ItemValueRecord& record, StringRef line);

// The handlers of the method panes' items, installed by the electrochemistry
// methods; until then the items only store what is typed. The window calls
// them through these variables at the moment of the action.
extern NoProc_Type Hook_CheckInput_SqVoltammetry;
extern NoProc_Type Hook_CheckWaveFrequence_SqVoltammetry;
extern NoProc_Type Hook_UpdateWaveFrequence_SqVoltammetry;
extern NoProc_Type Hook_CheckPotIncrement_SqVoltammetry;
extern NoProc_Type Hook_UpdatePotIncrement_SqVoltammetry;
extern NoProc_Type Hook_CheckSampleLeft_SqVoltammetry;
extern NoProc_Type Hook_CheckSampleRight_SqVoltammetry;
extern NoProc_Type Hook_CheckCursorLeft_SqVoltammetry;
extern NoProc_Type Hook_CheckCursorRight_SqVoltammetry;
extern NoProc_Type Hook_SetCycles_SqVoltammetry;
extern NoProc_Type Hook_UpdateTotLength_SqVoltammetry;
extern NoProc_Type Hook_CheckInput_OCP_Method;
extern NoProc_Type Hook_CheckInput_CV_Method;
extern NoProc_Type Hook_EnableItems_CV_Method;
extern NoProc_Type Hook_UpdateTotLength_CV_Method;
extern NoProc_Type Hook_CheckInput_EIS_Method;
extern NoProc_Type Hook_SetFreqPerDecade_EIS_Method;
extern NoProc_Type Hook_UpdateFreqPerDecade_EIS_Method;
extern NoProc_Type Hook_UpdateTotLength_EIS_Method;

// What the Photometry pane asks of the photometry source, installed by the
// photometry module: a resting wavelength, a shutter, a speed control.
// Without it: none. (The wavelength unit comes through the pulse generator
// editor's Hook_GetUnit_Photometry.)
extern bool (*Hook_HasResting_Photometry)();
extern bool (*Hook_HasShutter_Photometry)();
extern bool (*Hook_HasSpeed_Photometry)();

// Ends a running recording with "Recording macros aborted. " (a protocol starts
// or another protocol is selected).
void StopMacroRecordMode_ProtDialog();
// Keeps "Relative Value" in step with the dialog framework's relative flags.
void UpdateRelative_ProtDialog();
// The recorder's notify procedure: the step's macro line becomes a Macro
// Command event after the current one (or fills an empty current one).
bool AddMacroText_ProtDialog(const ItemValueRecord& record);

// The update procedure of "List": rows, scrolling to the current event, the
// lines and the selection bar.
void UpdateEventList_ProtDialog();
// The panes of the current event; redraw FALSE only prepares the items.
void UpdateEvents_ProtDialog(bool redraw);
// The window's scan procedure: TRUE refuses the item's action.
bool CheckModification_ProtDialog(int32_t item);

bool Initialize_ProtDialog();
// The amplifier and probe lists (75, 73) and the digital lines fitted to the
// configuration; nothing while the window is closed.
void EnableKova5Items_ProtDialog();
// The pool writable, the dialog record cleared, no protocol pool and no run;
// the control window then finds and starts the pool's protocols.
void InitModules_ProtDialog();
// Releases the protocol pool (every protocol deleted) and closes the window.
void Shutdown_ProtDialog();
// Loads the protocol file (chosen by the user with ask; the shipped set-up
// file for a configuration never stored with useDefault) into a new pool;
// FALSE when it could not be read (the pool is then empty).
bool Load_ProtDialog(bool ask, bool useDefault);
// Saves the protocol pool to the file the user confirms; TRUE when nothing is
// left unsaved (no pool exists).
bool Save_ProtDialog();
// Appends a comment (5), Beep (6) or Macro Command (18) event after the
// current event, which it becomes; unless forceNew, an empty current Macro
// Command takes the text instead. Other types: the alert "This event kind is
// not implemented." and FALSE.
bool AppendEvent_ProtDialog(uint8_t type, ConstStringRef text, bool forceNew);
