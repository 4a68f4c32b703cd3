#pragma once
#include "dialogs/ModDialogUt.h"

// The start-up hardware selection dialog ("Startup Selection"): shown instead
// of building the windows at once when the configuration asks for it. It opens
// on the program kind's default model (the Kova 6 USB for the patch-clamp
// programs, the Zento 70 USB for the potentiostat, no model for the chart
// recorder; each with the Tavi 4+4), written at once into the configuration;
// its "Done" (Continue) resets the channel definitions to the model's and
// builds the windows.

extern DialogRecord Dialog_StartDialog;

// The application main's window building, which the "Done" button runs (with
// TRUE: called from this menu). Without the application main nothing can be
// built, and the default answers FALSE.
extern bool (*Hook_Initialize_StelInitialize)(bool fromStartMenu);

// Shows the dialog with the text of the program kind: "Select Amplifier and
// AD/DA-board to use:" (patch clamp), "Select Potentiostat or AD/DA-board to
// use:" (potentiostat), "Select AD/DA-board to use:" (the others).
void StartMenu_StartDialog();
// Continue: hides the dialog, takes the choice (the hardware off when the
// interface is not activated, the amplifier-only window flags, "No AD-Board"),
// resets the AD and DA channel definitions and builds the windows; acquisition
// status 5 and the end of the main loop when that fails.
void Done_StartDialog();
