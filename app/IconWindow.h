#pragma once

#include "dialogs/ModDialogUt.h"

// Hiding all windows at once: only a small icon window titled with the
// program name stays on the screen, and a click into it brings the notebook
// and every dialog back as they were, the window that was in front in front
// again. The control window and the remote commands toggle between the two.

// The icon window: no items, its rectangle from the configuration.
extern DialogRecord Dialog_IconWindow;
// TRUE between hiding all windows and restoring them.
extern bool WindowsHidden_IconWindow;

// Builds the icon window, hidden; FALSE when it cannot be built.
bool Initialize_IconWindow();
// Remembers the front window, shows the icon window and hides the notebook
// and every shown dialog.
void HideAll_IconWindow();
// Shows again what HideAll_IconWindow hid; nothing unless windows are hidden.
void RestoreAll_IconWindow();
void Shutdown_IconWindow();
// Forgets the front window, clears both flags and the icon window's record.
void InitModule_IconWindow();
