#pragma once

// The "Line Colors" window: the colours of the 32 traces and 4 trace buffers
// with their dimmed companions, of grid and labels and of fits, each shown as
// the background of its own item; a click opens the colour picker. "Done" puts
// the colours into the configuration and tells every window (broadcast 1);
// "Undo" shows the configuration's colours again.

// Opens the window (built on first use), brings it to the front and redraws it.
void Select_LineColors();
// Builds the window; TRUE at once when it is open already.
bool InitDialog_LineColors();
void Shutdown_LineColors();
void InitModule_LineColors();
