#include "datafiles/DataFile.h"

#include "runtime/Strings.h"

char Signature_DataFile[8] = {};

void InitModule_DataFile() { Clear_Strings(Signature_DataFile); }
