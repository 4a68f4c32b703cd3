#pragma once

// The "Color Selection" window: the colours of dialogs, buttons, the replay
// tree and the oscilloscope background, each shown as the background of its
// own item; a click opens the colour picker. "Try It" and "Done" put the
// colours into the configuration and tell every window (broadcast 2); "Undo"
// goes back to the colours the window found when it was activated.

// Opens the window (built on first use), brings it to the front and redraws it.
void Select_ButtonColors();
// Builds the window; TRUE at once when it is open already.
bool InitDialog_ButtonColors();
void Shutdown_ButtonColors();
void InitModule_ButtonColors();
