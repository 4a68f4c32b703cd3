#include "tools/SolChanger.h"

#include "storage/Setup.h"
#include "dialogs/PlainDialog.h"
#include "dialogs/ModDialog.h"
#include "appenv/Alert.h"
#include "storage/SetupFile.h"
#include "storage/TextFile.h"

SolChangerEntry Entries_SolChanger[EntryCount_SolChanger] = {};
int32_t StoredCount_SolChanger = 0;

bool ProcessSettings_SolChanger(bool /*toDisk*/) {
  // The direction and the index base (1 in files before version 932) are
  // those of the configuration file's pass.
  ProcessInt32_TextFile("SolChanger_Solutions", StoredCount_SolChanger);
  for (int32_t e = 0; e < EntryCount_SolChanger; ++e) {
    SolChangerEntry& entry = Entries_SolChanger[e];
    int8_t kind = int8_t(entry.kind);
    ProcessIndexedByte_TextFile("SolChanger_Kind", kind, e);
    entry.kind = uint8_t(kind);
    ProcessIndexedLongReal_TextFile("SolChanger_Volt", entry.volts, e);
    ProcessIndexedInt16_TextFile("SolChanger_Digital", entry.digital, e);
    ProcessIndexedBool_TextFile("SolChanger_Internal", entry.internal, e);
    ProcessIndexedInt32_TextFile("SolChanger_SolIndex", entry.solIndex, e);
  }
  // The configuration file sees a damaged entry through the text file layer.
  return true;
}

void InitModule_SolChanger() {
  ClearRecord_ModDialogUt(&Dialog_SolChanger);
  for (SolChangerEntry& entry : Entries_SolChanger) {
    entry = SolChangerEntry{};
    entry.kind = KindOff_SolChanger;
  }
  StoredCount_SolChanger = 0;
  Hook_ProcessSettings_SolChanger = ProcessSettings_SolChanger;
}

DialogRecord Dialog_SolChanger;

namespace {
DialogItemPtr Items[Items_PlainDialog];
constexpr int32_t Width = 320;
constexpr int32_t Height = 280;
}  // namespace

bool Initialize_SolChanger() {
  return Open_PlainDialog(Dialog_SolChanger, Items, "Solution Changer", "SolutionChanger",
                          Settings_Setup.SolChangerLeft, Settings_Setup.SolChangerTop, Width, Height, false);
}

void Shutdown_SolChanger() { Shutdown_ModDialog(&Dialog_SolChanger); }

void ToFront_SolChanger() {
  if (!Initialize_SolChanger()) return;
  if (!Settings_Setup.SolBaseOn) {
    Beep_Alert();
    OK_Alert("\"Solution Base\" must be activated in the Configuration Window previously!");
    return;
  }
  BringToFront_ModDialog(&Dialog_SolChanger);
}
