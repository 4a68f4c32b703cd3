#pragma once

// Saving the analysis pool, as quitting uses it.

// Saves the analysis pool to a file; TRUE when nothing is left unsaved. A
// modified pool cannot be written yet (FALSE).
bool Save_OnlineProcs();
