#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "remote/MacrosVersion.h"
#include "runtime/Strings.h"
#include "storage/IOBase.h"

// The record of one macro line, shared with the dialog framework, which fills
// it when recording and plays it back.
using MacroItemRecord = ItemValueRecord;

// Macros: the switches of macro recording and playback, the macro notation
// of keys, and the reading of key files (the program name followed by ".key")
// written by "Save Keys".

// First word of every macro file.
constexpr char FileTag_MacrosTools[] = "MACRO-FILE";
constexpr int32_t KeyEntries_MacrosTools = 32;

// Macro-file version: 900, or 920 with combined item names.
extern int32_t MacrosVersion_MacrosTools;
// Column width of macro listings: 19, or 30 with combined item names.
extern int32_t DefMinChars_MacrosTools;
// A macro is being played back.
extern bool PlaybackActive_MacrosTools;
// Recorded items are executed while recording.
extern bool ExecuteWhileRecord_MacrosTools;
// Steps recorded since recording was last switched on.
extern int32_t RecordedSteps_MacrosTools;
// Function-key numbers (0 none) by window switch entry, filled while a key
// file is read.
extern int32_t TempFKeys_MacrosTools[KeyEntries_MacrosTools];

// Start values; recording off. Installs this module where the dialog
// framework and the help dialog call it.
void InitModule_MacrosTools();
// Appends two blanks, then blanks up to the column.
void AlignText_MacrosTools(StringRef text, int32_t column);
// Appends the description of a key: its name ("F5", "CursorUp", "RETURN" ...)
// or its character ("Char " and the character, or with quoted the character
// between double quotes), then the modifier words " command", " shift",
// " caps", " option", " control" (or " any"), and " back" for a key that acts
// also while its window is behind others. No key appends nothing.
void AppendKey_MacrosTools(uint8_t keyCode, char keyChar, uint8_t modifiers, bool anyModifier, bool frontOnly,
                           bool quoted, StringRef text);
// Reads the description that begins at or after pos (0-based) of text; an
// unrecognised text leaves no key. assigned is set TRUE when a key name or
// character was recognised and left as it was otherwise.
void DecodeKey_MacrosTools(ConstStringRef text, int32_t pos, uint8_t& keyCode, char& keyChar, uint8_t& modifiers,
                           bool& anyModifier, bool& frontOnly, bool& assigned);
// Asked before a dialog item's action runs: TRUE unless a macro is recorded
// without execution and the item is not the recording's stop item.
bool DoExecute_MacrosTools(ConstStringRef idName, int32_t item);
// Applies ExecuteWhileRecord_MacrosTools to a running recording.
void SetExecuteMode_MacrosTools();
// The recording owner's procedures: notify receives each recorded step.
using RecordNotify_MacrosTools = bool (*)(const ItemValueRecord& record);
// The default notify procedure: FALSE.
bool NoNotify_MacrosTools(const ItemValueRecord& record);
// Switches recording on or off; refused (off) while a macro is played back.
// On: notify receives every step, update and relative are called now and
// whenever the recorder's or the relative state changes; off: the owner's
// update and relative procedures are called once more, then forgotten. The
// stop item lets the recording be ended while other actions are held.
void SetRecordMode_MacrosTools(bool on, RecordNotify_MacrosTools notify, NoProc_Type update, NoProc_Type relative,
                               ConstStringRef stopDialog, int32_t stopItem);
// Calls the recording owner's relative procedure (every pass of the main filter).
void ResetRelativeItem_MacrosTools();
// The procedure called with the new state whenever recording is switched
// (the control window tells all dialogs); NIL installs none.
void SetBeforeRecordProc_MacrosTools(void (*proc)(bool on));

// Playing lines. The common body: refused with a notebook alert line while a
// recording runs (when asked); a comment line or a line that names nothing
// does nothing (TRUE); a record whose dialog is not found gives an alert line
// and FALSE. Otherwise the item's value becomes its dialog's last value and
// the record is played with its action. keyMode and anyItem let the line
// address items without the macro-item flag. The line loses its reference.
bool DoExecuteString_MacrosTools(StringRef line, bool refuseWhileRecording, bool keyMode, bool anyItem);
// A line of a protocol, the batch link or a calibration script: macro items only.
bool ExecuteString_MacrosTools(StringRef line);
// A line of a key file: every item of a dialog.
bool ExecuteKeyString_MacrosTools(StringRef line);
// TRUE; while the playback flag is set, the recording owner's relative
// procedure is called once (the flag cannot change while it waits).
bool WaitForMacroCompletion_MacrosTools();
// Stops a running playback with the notebook line "Macros playback aborted.".
void AbortExecution_MacrosTools();

// Macro files. Opens name and checks its header line (read into line):
// "MACRO-FILE" and the required version; in combined-names mode a file of
// separate names is taken with convert set, its lines to be passed through
// ReplaceIDAndName_MacrosTools. A file that cannot be opened or read is
// reported (a missing one only with reportMissing in the notebook, with alert
// as an alert); a file of another kind gets an alert with alert set; another
// version asks whether to load it anyway. TRUE leaves the file open after the
// header line.
bool LoadMacroHeader_MacrosTools(ConstStringRef name, int32_t required, bool alert, bool reportMissing,
                                 StringRef line, bool& convert, ByteFile& file);
// The header check of LoadMacroHeader_MacrosTools on a file already open;
// the file is closed when it fails.
bool CheckHeader_MacrosTools(ConstStringRef name, int32_t required, bool alert, ByteFile& file, StringRef line,
                             bool& convert);
// "Error reading '" + name + "':  " + the file system's message into message,
// to the notebook and as an alert (a missing file only when asked); closes
// the file when it is open.
void ReadErrorAlert_MacrosTools(ConstStringRef name, ByteFile& file, StringRef message, bool alert,
                                bool reportMissing);
// The macro line of a recorded step, in the naming mode of the run: TRUE with
// the line (empty when the step's dialog is not open), FALSE when the step
// names nothing a line can hold.
bool MacroItemToText_MacrosTools(const ItemValueRecord& record, StringRef line);
// The notebook lists of the menu items and of the dialogs' macro items.
void ListItems_MacrosTools();
void ListMacroItems_MacrosTools();
// Reads the key file: checks its header, plays every following line as a key
// line (menu command keys, function keys of the window switch items, dialog
// item keys; a refused line ends the reading), then copies the 32
// function-key entries (0 where the file defines none) into table[0..high].
// A missing or unreadable file writes "Error reading '" + name + "':  " + the
// reason to the notebook and, with alert, shows it in an alert; the table
// stays unchanged and the result is FALSE.
bool LoadKeys_MacrosTools(ConstStringRef name, int32_t* table, int32_t high, bool alert);

// Parses one macro line into record: TRUE when it names a dialog item (item
// 1 or more, with its value or key) or is a menu record (item -2). A dialog
// item line loses its item reference from the front. keyMode and anyItem let
// the reference name items without the macro-item flag. A function key of a
// menu line goes into TempFKeys_MacrosTools at once and names nothing.
bool ExtractMacroItem_MacrosTools(StringRef line, ItemValueRecord& record, bool keyMode, bool anyItem);
// Rewrites a line of separate item names in combined names ("@ Menu Item" to
// "Menu_Item", "DlgID Item" to "Dlg_Item"), the rest of the line unchanged;
// keepIndent keeps its leading blanks. Empty and comment lines stay.
void ReplaceIDAndName_MacrosTools(StringRef line, bool keepIndent);
// The menu and item a menu reference names, whatever CHECK or UNCHECK follow;
// FALSE when the address is no menu reference or names no item.
bool GetMenuEntry_MacrosTools(ConstStringRef address, int16_t& menu, int16_t& item);

// The first dialog whose dialog name (combined-names mode) or ID-name
// (separate-names mode) is name, open or not; "@" gives the first dialog of
// the list. FALSE when none is.
bool IDtoDialog_MacrosTools(ConstStringRef name, DialogRecord*& dialog);
// Resolves the reference at the front of a line, from start (0-based) on, as
// protocols, the batch link and the help file name items: a menu entry (in
// separate-names mode "@", the menu's name and the item's internal name or
// number; in combined-names mode the item's internal name; then nothing,
// CHECK, UNCHECK or KEY) gives a menu record (item -2), TRUE when it chooses
// an item. Otherwise the dialog named by the first word, which must be open,
// and its item by number or name (in combined-names mode the whole word)
// give dialog and record.item; FALSE when nothing matches.
bool GetDialogItem_MacrosTools(ConstStringRef line, int32_t start, DialogRecord*& dialog, ItemValueRecord& record);
