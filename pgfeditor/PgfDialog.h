#pragma once
#include "dialogs/ModDialogUt.h"
#include "stimulus/Stim.h"

// The pulse generator editor's window ("PGF-Editor"), as far as start-up,
// the menus and shutdown use it: its dialog record, built, redrawn and closed.

extern DialogRecord Dialog_PgfDialog;

// Builds the window (hidden); TRUE when it exists.
bool Initialize_PgfDialog();
// The editor's start values (no pool yet), then the dialog record cleared; no
// window. The undo question is pointed at the current sequence.
void InitModules_PgfDialog();
// Closes the window.
void Shutdown_PgfDialog();
// Redraws the window's content, as after a change of the grid mode.
void UpdateWindow_PgfDialog();
// The sequence the editor shows: in replay mode the stimulation record of the
// replay target, else pool entry ActiveSeqIndex_PgfBase + SeqScrollOffset_PgfBase;
// NIL when there is none.
StimulationRecord* GetCurrentSequence_PgfDialog();
// Whether the window may be shown in its present mode. The pool needs a
// current sequence ("The Stimulation Tree is empty!"); replay mode needs an
// open data file ("No data file is open!") and a target selected in its tree
// ("You must select a target in the data tree first!"). Refusals are alerts.
bool AllowToActivate_PgfDialog();
