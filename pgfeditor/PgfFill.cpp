#include "pgfeditor/PgfFill.h"

#include "pgfeditor/PgfDialog.h"
#include "storage/Setup.h"

bool LockInEntries_PgfFill = false;

void UpdateLockIn_PgfFill() {
  if (LockInEntries_PgfFill == Settings_Setup.LockInOn) return;
  LockInEntries_PgfFill = Settings_Setup.LockInOn;
  UpdateWindow_PgfDialog();
}
