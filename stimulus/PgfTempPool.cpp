#include "stimulus/PgfTempPool.h"

#include "storage/Hooks.h"

bool* Hook_CheckingEnabled_PgfBase = nullptr;
StimulationRecord* (*Hook_GetCurrentSequence_PgfDialog)() = [] { return static_cast<StimulationRecord*>(nullptr); };

namespace {
constexpr int32_t MarkInvalid = 1;
constexpr int32_t Continue = 3;
}  // namespace

bool Reloaded_PgfTempPool(ConstStringRef message, bool& markedInvalid) {
  char text[512];
  Assign_Strings(text, message);
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, "The temporal PGF-sequence was not saved, ");
  Concat_Strings(text, "therefore changes cannot be undone!");
  Hook_Beep_Alert();
  markedInvalid = Hook_Choice_Alert(StringRef(text), ConstStringRef("Mark Invalid"), ConstStringRef(""),
                                    ConstStringRef("Continue"), Continue) == MarkInvalid;
  if (markedInvalid) {
    if (Hook_CheckingEnabled_PgfBase != nullptr) *Hook_CheckingEnabled_PgfBase = true;
    StimulationRecord* sequence = Hook_GetCurrentSequence_PgfDialog();
    if (sequence != nullptr) sequence->Valid = false;
  }
  return false;
}
