#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

// The "Zero Potential (E-zero)" dialog: the reference the electrode potentials
// are measured against, either typed in or taken from one of ten standard
// reference electrodes (or the user's own), optionally relative to the
// hydrogen electrode at a pH. Reached through the window-switch list entry
// that the amplifier registers.

extern DialogRecord Dialog_PotEzeroDialog;

constexpr int32_t LastItem_PotEzeroDialog = 57;
extern DialogItemPtr ItemVector_PotEzeroDialog[LastItem_PotEzeroDialog + 1];

// Items.
constexpr int32_t DoneItem_PotEzeroDialog = 1;
constexpr int32_t CancelItem_PotEzeroDialog = 2;
constexpr int32_t WindowSwitchItem_PotEzeroDialog = 3;
constexpr int32_t UndoItem_PotEzeroDialog = 4;
constexpr int32_t AddToCommentItem_PotEzeroDialog = 5;
constexpr int32_t EzeroItem_PotEzeroDialog = 6;
constexpr int32_t PhItem_PotEzeroDialog = 7;
constexpr int32_t TemperatureItem_PotEzeroDialog = 8;
constexpr int32_t ManualItem_PotEzeroDialog = 9;
constexpr int32_t EzeroUnitItem_PotEzeroDialog = 10;
constexpr int32_t RefPotItem_PotEzeroDialog = 11;
constexpr int32_t NormalHItem_PotEzeroDialog = 12;
constexpr int32_t RelativeHItem_PotEzeroDialog = 13;
// Row k of the electrodes: radio 14 + 4k, concentration 15 + 4k, potential
// 16 + 4k, name 17 + 4k; row 10 is the user's electrode.
constexpr int32_t FirstElectrodeItem_PotEzeroDialog = 14;
constexpr int32_t Electrodes_PotEzeroDialog = 11;
constexpr int32_t UserElectrode_PotEzeroDialog = 10;
constexpr int32_t UserPotItem_PotEzeroDialog = 56;
constexpr int32_t UserNameItem_PotEzeroDialog = 57;

// The choice while the dialog is open; only Done stores it.
extern uint8_t EzeroMode_PotEzeroDialog;     // 0 manual input, 1 reference potential
extern bool RelativeMode_PotEzeroDialog;     // relative to the hydrogen electrode at pH
extern int32_t RefElectrode_PotEzeroDialog;  // 0..10

// The control window's comment item, redrawn after the reference went into
// the comment; nothing while there is no control window.

// Clears the record and installs the dialog's operations where the amplifier calls them.
void InitModule_PotEzeroDialog();
// Builds the dialog, hidden; TRUE when its window exists.
bool InitDialog_PotEzeroDialog();
// The window-switch procedure: brings the dialog up with the stored values.
void Show_PotEzeroDialog();
// Closes the dialog and frees it.
void Shutdown_PotEzeroDialog();
// The name of a reference electrode code. Codes 0..9 are the standard
// electrodes; 10, which the dialog stores, is the user's electrode
// ("Pot_UserRefElectrodeName", else "User Defined"); 11 and 12 are the codes
// older states carry ("mercurous oxide (0.1 M)", "User Defined"). Any other
// code gives an empty text. The name does not depend on the dialog.
void DecodeRefElectrode_PotEzeroDialog(int32_t index, StringRef text);
// With "Add to Comment" on, the reference goes into the control window's comment.
void EzeroToComment_PotEzeroDialog();
// The stored zero-potential settings into the active state and both
// per-amplifier states; the oscilloscope's title follows.
void CopyToZ7States_PotEzeroDialog();
