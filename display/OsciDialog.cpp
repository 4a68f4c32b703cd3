#include "display/OsciDialog.h"

#include "dialogs/ModDialog.h"
#include "dialogs/PlainDialog.h"
#include "display/CursorUt.h"
#include "display/Display.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

DialogRecord Dialog_OsciDialog;

namespace {

DialogItemPtr ItemVector[Items_PlainDialog] = {};

}  // namespace

void InitModule_OsciDialog() {
  ClearRecord_ModDialogUt(&Dialog_OsciDialog);
  InstallLookups_Display();
}

bool Initialize_OsciDialog() {
  const ConfigurationRecord& s = Settings_Setup;
  return Open_PlainDialog(Dialog_OsciDialog, ItemVector, "Oscilloscope", "Oscilloscope", s.OsciLeft, s.OsciTop,
                          s.OsciWidth, s.OsciHeight, s.OsciShow && !AmplOnly_StimBase);
}

void Shutdown_OsciDialog() { Shutdown_ModDialog(&Dialog_OsciDialog); }

void Redraw_OsciDialog() {
  if (Dialog_OsciDialog.isOpen) Update_ModDialog(&Dialog_OsciDialog);
}

void CursorsOff_OsciDialog() {
  if (!AnyOn_CursorUt()) return;
  for (bool& on : On_CursorUt) on = false;
  Redraw_OsciDialog();
}

// Every display option changes what the oscilloscope draws; it holds no
// traces of its own yet, so applying one is drawing the window again.
void UpdateOverlays_OsciDialog() { Redraw_OsciDialog(); }
void ConfigureTrace_OsciDialog() { Redraw_OsciDialog(); }
void ConfigureFixedYScale_OsciDialog() { Redraw_OsciDialog(); }
void ConfigureXWidth_OsciDialog() { Redraw_OsciDialog(); }
void ConfigureFreezeZero_OsciDialog() { Redraw_OsciDialog(); }
