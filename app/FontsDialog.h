#pragma once

// The "Font Selection" window: the general dialog font, the replay tree font,
// the analysis font and the protocol editor's list font, each item showing
// its label in the font and size it stands for; a click opens the font
// picker. "Try It" and "Done" put the fonts into the configuration and tell
// every window (broadcast 3); "Undo" goes back to the fonts the window found
// when it loaded its items.

// Opens the window (built on first use), brings it to the front and redraws it.
void Select_FontsDialog();
// Builds the window; TRUE at once when it is open already.
bool InitDialog_FontsDialog();
void Shutdown_FontsDialog();
void InitModule_FontsDialog();
