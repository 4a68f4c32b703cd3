#pragma once
#include "dialogs/ModDialogUt.h"

// The start-up hardware selection dialog ("Startup Selection"): shown instead
// of building the windows at once when the configuration asks for it. It lets
// the user choose the amplifier or potentiostat model, the AD/DA interface and
// its bus position, the amplifier boards per rack and the hardware version,
// and whether the interface is activated; every choice is written at once into
// the configuration. It opens on the program kind's default model (the Kova 6
// USB for the patch-clamp programs, the Zento 70 USB for the potentiostat, no
// model for the chart recorder). Continue resets the channel definitions to
// the model's and builds the windows; Quit ends the program.

// Items of the dialog.
constexpr int32_t ContinueItem_StartDialog = 1;
constexpr int32_t QuitItem_StartDialog = 2;
constexpr int32_t FirstModelItem_StartDialog = 3;
constexpr int32_t LastModelItem_StartDialog = 17;
constexpr int32_t BoardsItem_StartDialog = 18;
constexpr int32_t Tavi900Item_StartDialog = 19;
constexpr int32_t Brio2Item_StartDialog = 20;
constexpr int32_t Brio3Item_StartDialog = 21;
constexpr int32_t Brio900Item_StartDialog = 22;
constexpr int32_t Tavi44Item_StartDialog = 23;
constexpr int32_t NoADBoardItem_StartDialog = 24;
constexpr int32_t ActivateItem_StartDialog = 25;
constexpr int32_t BusTypeItem_StartDialog = 26;
constexpr int32_t VersionItem_StartDialog = 27;
constexpr int32_t TitleItem_StartDialog = 28;
constexpr int32_t LastItem_StartDialog = 28;

extern DialogRecord Dialog_StartDialog;
extern DialogItemPtr ItemVector_StartDialog[LastItem_StartDialog + 1];
// The title line's text.
extern char Header_StartDialog[128];
// The amplifier boards are to be detected by the hardware; lives only while
// the dialog is open and is never stored.
extern bool AutoDetect_StartDialog;

// The application main's window building, which Continue runs (with TRUE:
// called from this menu). Without the application main nothing can be built,
// and the default answers FALSE.
extern bool (*Hook_Initialize_StelInitialize)(bool fromStartMenu);

// Builds and shows the dialog with the text of the program kind and makes it
// the first dialog of the main loop. A run that nobody can answer (questions
// answered by script, no input waiting) takes Continue at once. A dialog that
// cannot be built ends the start-up with a message.
void StartMenu_StartDialog();
// Continue: hides the dialog, takes the choice (the hardware off when the
// interface is not activated, the amplifier-only window flags, "No AD-Board"),
// resets the AD and DA channel definitions and builds the windows; acquisition
// status 5 and the end of the main loop when that fails.
void Done_StartDialog();
