#pragma once
#include "runtime/Strings.h"

// The potentiostat's state and scale files offered to the user: loading and
// saving with their questions, alerts and file dialogs. The state file holds
// one state image, the scale file the scale images of the amplifiers (or the
// scale lives in the amplifier's EEPROM).

extern char StateFileName_PotFiles[256];
extern bool StateFileLoaded_PotFiles;

// complain: a file that cannot be read is asked about (else it counts as
// success); withExit: the alert offers "Exit" (answered FALSE).
bool LoadStateFile_PotFiles(bool complain, bool withExit);
bool SaveStateFile_PotFiles();
bool AskAndLoadStateFile_PotFiles();
bool AskAndSaveStateFile_PotFiles();
// The open dialog for a scale file; TRUE with its path in name.
bool LocateScaleFile_PotFiles(StringRef name);
bool LoadScaleFile_PotFiles(bool complain, bool withExit);
bool SaveScaleFile_PotFiles();
bool AskAndLoadScaleFile_PotFiles();
bool AskAndSaveScaleFile_PotFiles(bool defaultYes);
void InitModule_PotFiles();
