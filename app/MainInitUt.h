#pragma once

// The fixed orders in which the application's modules are initialised and
// shut down.

void InitFirstModules_MainInitUt();
void InitSecondModules_MainInitUt();
// Sets the acquisition status to 5 (which ends the main loop) and shuts every
// application module down, the dialog system last.
void Shutdown_MainInitUt();
