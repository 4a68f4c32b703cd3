#pragma once

// The batch link's application side: switching the link from the
// configuration, the command procedure that sees every received line first,
// and the commands carried out here (status query, login, sweep
// descriptions, stimulus-channel copy, user values).

// Program start: the link's modules, link inactive.
void InitModules_StelComm();
// Switches the link as "BatchCommKind" says; a failed start is retried once a
// second while the batch-active flag stays set.
void Activate_StelComm();
// Normalises the link's settings and starts the transport.
bool Startup_StelComm();
// One main-loop step: pending peer file operations, then the transport. A
// receiver does nothing while the person has a question open
// (PersonAsked_UiResponder): its controller's blocks wait for the answer.
bool Process_StelComm();
// Stops the link and clears the batch-active flag.
void Close_StelComm();
// The command procedure given to the transport: TRUE when it handled the line.
bool Process_StelCommands();
// The transport's shutdown and end-of-communication procedures.
void Process_ShutdownProgram();
void Process_EndCommunication();
// "SetPGF ": copies stimulus channels between sequences of the pool; the
// pool changes only when every clause and the sequence check passed.
void DoSetPGF_StelComm();
// The time (GetTime_RealTime) by which the main loop must call
// Process_StelComm again; a huge value while the link is off.
double NextDeadline_StelComm();
// Quits the program without a question, as with "VerifyExit" off (the
// configuration stored as "StoreOnExit" says). The main menus install theirs;
// until then the event loop is ended with the quit status.
extern void (*Hook_QuitWithoutQuestion_MainMenus)();
// Tells the photometry that the link to the imaging program ended (it asks
// the user what to do when imaging is configured). Nothing until the
// photometry installs its own.
extern void (*Hook_ImagingTerminated_Photometry)();
