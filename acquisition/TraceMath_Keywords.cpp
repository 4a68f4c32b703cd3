// The keywords of a channel's build instruction: each reader searches the
// whole text for its keyword (capitals and small letters alike), uses its
// first occurrence and either sets fields of the trace or returns what it
// found; an absent keyword leaves everything as it was.

#include <cstring>

#include "acquisition/TraceMath.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "runtime/EncodeNext.h"
#include "stimulus/Stim.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

ConstStringRef Text(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }

// Bounds-checked read: any position below 0 or above High yields '\0', so the parsers below treat
// running off the text the same as reaching its end.
char At(ConstStringRef text, int32_t pos) { return (pos >= 0 && pos <= text.High) ? text.Chars[pos] : '\0'; }

bool Empty(ConstStringRef text) { return At(text, 0) == '\0'; }

// Position behind the keyword's first occurrence; -1 when absent.
int32_t After(ConstStringRef text, const char* keyword) {
  // An empty text is never searched and counts as having no keyword.
  if (Empty(text)) return -1;
  const int32_t pos = SearchCap_Strings(text, Text(keyword), 0);
  // The result points just behind the match, e.g. "TCOUNT=5" found at 0 gives 7, the position of
  // '5'; the match is found regardless of letter case.
  return pos < 0 ? -1 : pos + int32_t(std::strlen(keyword));
}

// Replaces whatever message held with up to four pieces joined in order; unused pieces default to
// empty.
void Report(StringRef message, const char* a, const char* b = "", const char* c = "", const char* d = "") {
  Assign_Strings(message, Text(a));
  Concat_Strings(message, Text(b));
  Concat_Strings(message, Text(c));
  Concat_Strings(message, Text(d));
}

// A number keyword: FALSE when absent or malformed (then with a message).
bool FindNumber(ConstStringRef text, const char* keyword, bool integer, int32_t& n, double& x, StringRef message) {
  // The message is cleared first, so an absent keyword or a well-formed number leaves it empty and
  // only a malformed value fills it.
  Clear_Strings(message);
  int32_t pos = After(text, keyword);
  if (pos < 0) return false;
  const int32_t start = pos;
  // The reader advances pos past the number it took, so next is the first character after the
  // value.
  const bool read = integer ? Integer_EncodeNext(text, pos, n) : Engineering_EncodeNext(text, pos, x);
  if (!read) {
    Report(message, "Math. Error: syntax error in value of ", keyword, ".");
    return false;
  }
  const char next = At(text, pos);
  // The value must end at the text end or at a comma: "TCOUNT=5,YRANGE=2" passes, while
  // "TCOUNT=5)" fails with ")" named in the message.
  if (next == '\0' || next == ',') return true;
  if (!integer) {
    // A comma the reader took for a decimal comma ends the number too.
    int32_t back = pos - 1;
    while (back > start && At(text, back) == ' ') --back;
    // For a real number, a comma followed only by spaces just before where the reader stopped is
    // taken as the terminator.
    if (At(text, back) == ',') return true;
  }
  const char ended[2] = {next, '\0'};
  Report(message, "Math. Error: illegal terminator (\"", ended, "\") of ", keyword);
  Concat_Strings(message, " (legal: comma or string end).");
  return false;
}

}  // namespace

// Returns 0 both when TCOUNT= is absent and when its value is malformed; only the malformed case
// leaves a text in message.
int32_t GetTraceID_TraceMath(ConstStringRef text, StringRef message) {
  int32_t n = 0;
  double x = 0.0;
  if (!FindNumber(text, "TCOUNT=", true, n, x, message)) return 0;
  return n;
}

void GetTraceKind_TraceMath(TraceRecord* trace, ConstStringRef text, StringRef message) {
  Clear_Strings(message);
  int32_t pos = After(text, "TCKIND(");
  if (pos < 0) return;
  int32_t kind = 0, index = 0;
  // The comma and the closing bracket must be the very characters where the reader stops after
  // each number; otherwise the matching error is reported and the trace is untouched.
  if (!Integer_EncodeNext(text, pos, kind)) return Report(message, "Math. Error: converting trace kind failed.");
  if (At(text, pos) != ',') return Report(message, "Math. Error: comma missing.");
  ++pos;
  if (!Integer_EncodeNext(text, pos, index)) return Report(message, "Math. Error: converting trace enumeration failed.");
  if (At(text, pos) != ')') return Report(message, "Math. Error: \")\" missing.");
  if (trace == nullptr) return;
  // The kind is narrowed to a byte, so for example 300 is stored as 44.
  trace->TcKind = uint8_t(kind);
  trace->TcEnumerator = index;
}

void GetYRange_TraceMath(TraceRecord* trace, ConstStringRef text, StringRef message) {
  int32_t n = 0;
  double range = 0.0;
  // A range of 0 is ignored and keeps the trace's earlier y range; with trace NIL only the syntax
  // is checked.
  if (FindNumber(text, "YRANGE=", false, n, range, message) && range != 0.0 && trace != nullptr)
    trace->YRange = range;
}

void CopyYRange_TraceMath(TraceRecord* trace, ConstStringRef text, StringRef message) {
  Clear_Strings(message);
  int32_t pos = After(text, "YRANGE(");
  if (pos < 0) return;
  int32_t count = 0;
  double factor = 0.0;
  if (!Integer_EncodeNext(text, pos, count)) return Report(message, "Math. Error: converting Y-range source failed.");
  if (At(text, pos) != ',') return Report(message, "Math. Error: comma missing.");
  ++pos;
  if (!Engineering_EncodeNext(text, pos, factor)) return Report(message, "Math. Error: converting Y-range factor failed.");
  if (At(text, pos) != ')') return Report(message, "Math. Error: \")\" missing.");
  // Without a trace only the source count is checked, and only the range 1..32 is accepted; with a
  // trace the count is instead looked up among the siblings in the trace's parent sweep.
  if (trace == nullptr) {
    if (count < 1 || count > 32) Report(message, "Math. Error: illegal trace count.");
    return;
  }
  void* sweep = GetParent_Tree(trace);
  auto* source = sweep != nullptr ? static_cast<TraceRecord*>(Hook_TraceCountToTrace_Display(sweep, count)) : nullptr;
  if (source == nullptr) return Report(message, "Math. Error: trace count points to no trace.");
  // Example: YRANGE(2,0.5) with trace 2 at range 10 gives this trace a range of 5.
  trace->YRange = factor * source->YRange;
}

void GetName_TraceMath(TraceRecord* trace, ConstStringRef text, StringRef message) {
  Clear_Strings(message);
  // The keyword's first occurrence must be followed directly by =" and the label ends at the next
  // double quote.
  int32_t pos = After(text, "NAME");
  if (pos < 0) return;
  if (At(text, pos) != '=') return Report(message, "Math. Error: syntax error in NAME (not followed by \"=\").");
  ++pos;
  if (At(text, pos) != '"') return Report(message, "Math. Error: syntax error in NAME (no start quote).");
  ++pos;
  char name[256] = "";
  int32_t n = 0;
  for (;; ++pos) {
    const char c = At(text, pos);
    if (c == '\0') return Report(message, "Math. Error: syntax error in NAME (no end quote).");
    if (c == '"') break;
    // Characters beyond 255 are dropped, while scanning continues to the closing quote; an empty
    // label leaves the trace's label unchanged.
    if (n < int32_t(sizeof name) - 1) name[n++] = c;
  }
  if (n > 0 && trace != nullptr) Assign_Strings(trace->Label, name);
}

void IsParametric_TraceMath(TraceRecord* trace, ConstStringRef text, StringRef message) {
  Clear_Strings(message);
  const int32_t pos = After(text, "XSTART=");
  // Only the first character after XSTART= matters; any letter other than T or F leaves XStartUsed
  // as it was.
  if (pos >= 0 && trace != nullptr) {
    const char c = At(text, pos);
    if (c == 'T' || c == 't') trace->XStartUsed = true;
    else if (c == 'F' || c == 'f') trace->XStartUsed = false;
  }
  int32_t n = 0;
  double x = 0.0;
  // Only XTRACE= can fill message here, because XSTART= is never reported as an error.
  if (FindNumber(text, "XTRACE=", true, n, x, message) && trace != nullptr) {
    trace->TraceAuxInt = n;  // the x-trace's count
    trace->TraceAuxByte = 0; // parametric
  }
}

void GetNoCont_TraceMath(TraceRecord* trace, ConstStringRef text) {
  // The flag is only ever set here, never cleared by the keyword's absence.
  if (trace != nullptr && After(text, "NOCONT") >= 0) trace->Delayed = true;
}

bool GetFlush_TraceMath(ConstStringRef text) { return After(text, "FLUSH") >= 0; }

bool AllowLockIn_TraceMath(TraceRecord*, ConstStringRef text) { return After(text, "NOLOCKIN") < 0; }

bool AllowContinuous_TraceMath(StimulationRecord* sequence) {
  // Continuous acquisition is refused only when a batch link kind is set, the batch link is
  // active, and some channel with a nonzero AdcMode carries SLAVE; channels are numbered from 1.
  if (Settings_Setup.BatchCommKind == 0 || !State_StimBase.BatchActive || sequence == nullptr) return true;
  for (int32_t n = 1; n <= Entries_Tree(sequence); ++n) {
    const StimChannelRecord* channel = Channel_Stim(sequence, n);
    if (channel == nullptr || channel->AdcMode == 0) continue;
    if (After(channel->BuildInstruction, "SLAVE") >= 0) return false;
  }
  return true;
}

bool SwitchMode_TraceMath(StimulationRecord* sequence, int32_t& channel, int32_t& segment, StringRef message) {
  Clear_Strings(message);
  channel = 0;
  segment = 0;
  bool wordOutput = false;
  const int32_t channels = sequence != nullptr ? Entries_Tree(sequence) : 0;
  for (int32_t n = 1; n <= channels; ++n) {
    const StimChannelRecord* record = Channel_Stim(sequence, n);
    if (record == nullptr) continue;
    const ConstStringRef text(record->BuildInstruction);
    bool currentClamp = false;
    // VC-SWITCH= is looked for first, so a channel with both keywords is read as voltage clamp.
    int32_t pos = After(text, "VC-SWITCH=");
    if (pos < 0) {
      pos = After(text, "CC-SWITCH=");
      currentClamp = pos >= 0;
    }
    if (pos >= 0) {
      if (segment != 0) {
        Report(message, "Mode switch error: only one channel can have switch instruction.");
        return false;
      }
      if (!Integer_EncodeNext(text, pos, segment)) {
        segment = 0;
        Report(message, "Mode switch error: cannot decode switch segment.");
        return false;
      }
      channel = record->LinkChannel;
      // Example: CC-SWITCH=3 gives segment -3 and the channel's LinkChannel.
      if (currentClamp) segment = -segment;
    }
    if (record->DacMode == 2) wordOutput = true;
  }
  // DacMode 2 may appear on any channel of the sequence, not necessarily the one with the switch;
  // without a switch instruction the result is TRUE.
  if (segment == 0 || wordOutput) return true;
  Report(message, "Mode switch error: switch instruction requires \"Dig-out (word)\".");
  return false;
}
