#pragma once

// The batch link through which a controlling program drives this one, as far
// as start-up, the main event filter and shutdown use it.

// Initialises the batch link's modules: link inactive.
void InitModules_StelComm();
// Starts the batch link as the configuration says (BatchCommKind); the
// program state's batch-link flag tells whether it runs. The link's transport
// is not built yet: a configured link stays inactive, with a notebook line.
void Activate_StelComm();
// Stops the link.
void Close_StelComm();
// One pass of the link.
void Process_StelComm();
