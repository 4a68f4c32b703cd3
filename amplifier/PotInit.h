#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The potentiostat settings in the configuration file and their way into and
// out of the amplifier state; the start of AD/DA interface and potentiostat
// per family, with the user's choice of retrying, going on without hardware or
// giving up; the Tavi 4+4 device-number and firmware checks; the fixed order
// in which the potentiostat modules start and stop.

// The engineering panels, installed by them; without them there is none.
extern void (*Hook_InitAllModules_PotDebug)();
extern void (*Hook_Shutdown_PotDebug)();

// Every field of PotState_PotBase to its default; the serial number keeps its value.
void SetInitSettings_PotInit();
// Reads (write FALSE) or writes the 27 "Pot_" keys in the text file layer's
// pass; FALSE when it reports an error, else the Zento 58 board's own settings.
bool ProcessSettings_PotInit(bool write);
// Settings of another version become the defaults; then the settings go into
// the states, the two delays and the electrode-area parameter channel.
void VerifySettings_PotInit();
// The way back: from the states and the delays into the settings.
void CopySettings_PotInit();
void InitAllModules_PotInit();
void ShutdownHardware_PotInit();
void Shutdown_PotInit();
void FinishInitialization_PotInit(bool noInterface, char version);
// Sets the board number and starts the interface through the family's start.
bool CheckADBoard_PotInit();
// Starts interface and amplifier; first: the start-up ("Exit", firmware
// checked) rather than a later reset ("Cancel").
bool InitInterface_PotInit(bool first);
// The check-for-life loop of the Zento 50 and Zento 70 families.
bool InitializeAndCheckForLife_PotInit(uint8_t boardType, bool flag, bool first);
// The scale-file loader the Zento 70 check for life is given: 0, or the error
// number (3 not located, 11 a file of the wrong length, else the file layer's).
int32_t LoadScaleFile_PotInit(StringRef name, uint8_t*& address, int32_t& size, bool locate);
