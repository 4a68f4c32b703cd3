/*
 * Initialises the data tree's record, ".pul" file, raw data and file I/O modules in turn.
 */
#include "datafiles/TreeDefs.h"

#include "datafiles/DataFile.h"
#include "datafiles/FileIO.h"
#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFile.h"

void InitModule_TreeDefs() {
  InitModule_Pulsed();
  InitModule_PulsedFile();
  InitModule_DataFile();
  InitModule_FileIO();
}
