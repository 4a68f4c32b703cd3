#include "photometry/PhotometryPgf.h"

#include "dialogs/ModDialog.h"

DialogRecord Dialog_PhotometryPgf;

void InitModule_PhotometryPgf() { ClearRecord_ModDialogUt(&Dialog_PhotometryPgf); }

void Shutdown_PhotometryPgf() { Shutdown_ModDialog(&Dialog_PhotometryPgf); }
