#include "tools/SolChanger.h"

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
  for (SolChangerEntry& entry : Entries_SolChanger) {
    entry = SolChangerEntry{};
    entry.kind = KindOff_SolChanger;
  }
  StoredCount_SolChanger = 0;
  Hook_ProcessSettings_SolChanger = ProcessSettings_SolChanger;
}
