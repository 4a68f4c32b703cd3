/*
 * Reads one line of event text back into a protocol event record. EncodeEvent_ProtEncode copies
 * the line from a start position and turns a leading ";" into a comment event. Otherwise it takes
 * the keyword, with a "#" prefix marking the event skipped, sets the type from it and reads the
 * delay in parentheses. ReadParameters then dispatches by type to one Read function per event
 * kind. All of them share a Reader, which keeps the line, its upper-case copy and one position
 * valid for both. The level counter, passed by reference from line to line, tracks If and Repeat
 * nesting, and problems are reported as terminal lines through Message_ProtEncode.
 */
#include "protocols/ProtEncode.h"

#include <cstring>

#include "amplifier/Amplifier.h"
#include "dialogs/DialogUt.h"
#include "display/ControlDialog.h"
#include "protocols/ProtASCII.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtDecode.h"
#include "runtime/Decode.h"
#include "runtime/EncodeNext.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

// Buffer size of one line: the copy keeps at most 255 characters plus the NUL, one more than the
// longest ".pro" line.
constexpr int32_t LineSize = 256;

// Any position outside 0..High reads as 0, so every scan that runs past the text stops on it as on
// a line end instead of indexing out of range.
char At(ConstStringRef t, int32_t pos) {
  if (pos < 0 || pos > t.High) return 0;
  return t.Chars[pos];
}

// The characters that end a word for Skip and for an unquoted string; ")" is tested separately by
// both.
bool IsDelimiter(char c) { return c == ' ' || c == '(' || c == ',' || c == ':'; }

// The skip rule: past any characters up to a delimiter and the delimiter with
// the blanks after it; a ")" takes a following ":" or "," along.
void Skip(int32_t& pos, ConstStringRef t) {
  while (At(t, pos) != 0 && !IsDelimiter(At(t, pos)) && At(t, pos) != ')') ++pos;
  // Example: in "(0.5), X" with the position on ")", the ")" and "," are passed together with the
  // blank, leaving the position on "X".
  const char c = At(t, pos);
  if (c == 0) return;
  ++pos;
  if (c == ')' && (At(t, pos) == ':' || At(t, pos) == ',')) ++pos;
  SkipSpaces_ProtEncode(pos, t);
}

// Keys and DAC values: past blanks, "=" and quotes.
void SkipDelimiters(int32_t& pos, ConstStringRef t) {
  // Example: after "DA-3" in "DA-3 = 1.2" the position moves over " = " onto "1"; a quote before
  // the number is passed the same way.
  for (char c = At(t, pos); c == ' ' || c == '=' || c == '"' || c == '\''; c = At(t, ++pos)) {
  }
}

// One line being read: the line itself for numbers and texts, its upper-case
// copy for every keyword, one position for both.
struct Reader {
  // Used only by the older SetPgf form, to insert one event per further pair.
  TreeDescriptor* tree;
  // Names the protocol in messages and is searched by BlockStartEvent_ProtEncode; may be null.
  ProtocolRecord* protocol;
  // The record being filled; every Read function writes into its P union member for the event's
  // type.
  ProtocolEventRecord* ev;
  int32_t lineNumber;
  // Whether Convert runs the ID-and-name hook on texts.
  bool convert;
  // The line as written, read for numbers and texts so that their case is kept.
  char line[LineSize];
  // Upper-case copy of line; its characters sit at the same positions, so one pos serves both.
  char up[LineSize];
  int32_t pos = 0;

  // Both views have High = LineSize - 1, so At can read up to index 255; the buffers start zeroed
  // in EncodeEvent_ProtEncode.
  ConstStringRef L() const { return ConstStringRef(line, LineSize - 1); }
  ConstStringRef U() const { return ConstStringRef(up, LineSize - 1); }
  // Matches on the upper-case copy after blanks, so only upper-case keywords can match; on failure
  // pos stays. The match is a prefix match: "C-SLOW" would match the start of "C-SLOW/LEAK", which
  // is why longer words are tried first throughout.
  bool M(const char* keyword) { return DoesMatch_ProtEncode(pos, ConstStringRef(keyword, int32_t(std::strlen(keyword))), U()); }
  void Sk() { Skip(pos, U()); }
  void Blanks() { SkipSpaces_ProtEncode(pos, U()); }
  // On failure neither pos nor x changes, so the caller can try another form at the same place.
  bool Num(double& x) {
    int32_t p = pos;
    double v = 0.0;
    if (!Engineering_EncodeNext(L(), p, v)) return false;
    pos = p;
    x = v;
    return true;
  }
  bool Int(int32_t& v) {
    int32_t p = pos;
    int32_t n = 0;
    if (!Integer_EncodeNext(L(), p, n)) return false;
    pos = p;
    v = n;
    return true;
  }
  // An integer in lo..hi.
  bool IntIn(int32_t lo, int32_t hi, int32_t& v) {
    int32_t n = 0;
    if (!Int(n) || n < lo || n > hi) return false;
    v = n;
    return true;
  }
  // characters is the capacity without the NUL; loose makes the text run to the end of the line.
  bool Str(char* field, int32_t characters, bool loose) {
    return GetString_ProtEncode(protocol, ev, pos, StringRef(field, characters), L(), lineNumber, loose);
  }
  // Looks ahead without moving pos.
  bool QuoteNext() {
    int32_t p = pos;
    SkipSpaces_ProtEncode(p, U());
    return At(U(), p) == '"';
  }
  void Convert(char* text, int32_t size) {
    if (convert) Hook_ReplaceIDAndName_MacrosTools(StringRef(text, size - 1));
  }
  void Message(const char* text) {
    Message_ProtEncode(protocol, ev, lineNumber, ConstStringRef(text, int32_t(std::strlen(text))));
  }
  // The key record after "KEY": the macro notation of a key, a quote that the
  // delimiter skip passed over stepped back onto.
  void Key(ProtocolKeyRecord& key) {
    SkipDelimiters(pos, U());
    // Steps back only when the character just passed is a quote, so the decode hook starts on it.
    if (pos > 0 && (At(U(), pos - 1) == '"' || At(U(), pos - 1) == '\'')) --pos;
    uint8_t code = 0, modifiers = 0;
    char character = 0;
    bool any = false, front = true, assigned = false;
    Hook_DecodeKey_MacrosTools(L(), pos, code, character, modifiers, any, front, assigned);
    key.KeyCode = ValidKey_ProtDecode(code) ? code : 0;
    key.KeyChar = ValidKey_ProtDecode(code) ? character : char(0);
  }
};

void ReadAcquire(Reader& r, ProtAcquireParams& p) {
  // The first flag word depends on the program kind: "RMEMB=" for patch clamp and analysis,
  // "IOUPDATE=" otherwise.
  const char* update = ProgramKind_StimBase == KindPatchClamp_StimBase || ProgramKind_StimBase == KindAnalysis_StimBase
                           ? "RMEMB="
                           : "IOUPDATE=";
  // All six are cleared first, so a missing word reads as "not given".
  p.UpdateGiven = p.UpdateOn = p.WriteGiven = p.WriteOn = p.WipeGiven = p.WipeOn = false;
  struct Flag {
    const char* word;
    bool& given;
    bool& on;
  } flags[] = {{update, p.UpdateGiven, p.UpdateOn}, {"WRITE=", p.WriteGiven, p.WriteOn}, {"WIPE=", p.WipeGiven, p.WipeOn}};
  // The words are only taken in this order; each one present sets its Given flag, and its On flag
  // only when "ON" follows. Example: "WRITE=ON WIPE=OFF" gives WriteGiven, WriteOn and WipeGiven
  // true, and WipeOn false.
  for (Flag& f : flags) {
    if (!r.M(f.word)) continue;
    f.given = true;
    f.on = r.M("ON");
    // Only consumes the word; any word other than "ON" counts as off.
    if (!f.on) r.M("OFF");
    r.Sk();
  }
  p.MinWaitGiven = false;
  if (r.M("MINWAIT=")) {
    // MinWaitGiven is true only when a number follows the word.
    p.MinWaitGiven = r.Num(p.MinWait);
    r.Sk();
  }
}

// Optional "AVG=" count and "ADJUST", then the sequence name, optional "BREAKKEYS=" text, the
// label and, only when the label was read, a comment taking the rest of the line.
void ReadSeries(Reader& r) {
  ProtSeriesParams& p = r.ev->P.Series;
  if (r.M("AVG=")) {
    // AveragesSet is true as soon as the word is present, even when no count follows.
    p.AveragesSet = true;
    r.Int(p.Averages);
    r.Sk();
  }
  if (r.M("ADJUST")) p.AutoSample = true;
  r.Str(p.Sequence, 31, false);
  if (r.M("BREAKKEYS=")) {
    r.Str(p.BreakKeys, 79, false);
    // The break-key text read just before is turned into the event's keys by the hook.
    Hook_BreakKeyNameToKeys_ProtProcs(*r.ev);
  }
  if (r.Str(p.Label, 31, false)) r.Str(p.Comment, 79, true);
}

// The recording mode word of a patch-clamp amplifier at the position; -1 when none.
int32_t PatchClampMode(Reader& r) {
  // The first match wins; "V-CLAMP" and "C-CLAMP" give the same codes as "ONCELL" and "INOUT".
  static const struct {
    const char* word;
    uint8_t mode;
  } modes[] = {{"WHOLECELL", 3}, {"INOUT", 0}, {"ONCELL", 1}, {"OUTOUT", 2}, {"CCLAMP", 4}, {"V-CLAMP", 1}, {"C-CLAMP", 0}};
  for (const auto& m : modes)
    if (r.M(m.word)) return m.mode;
  return -1;
}

void ReadAmplifier(Reader& r) {
  ProtAmplifierParams& p = r.ev->P.Amplifier;
  const bool potentiostat = ProgramKind_StimBase == KindPotentiostat_StimBase;
  // Probe and amplifier selections are stored only when the setup has probes or two amplifiers;
  // otherwise the words are read and dropped.
  const bool probes = Settings_Setup.Probes > 0;
  const bool several = State_StimBase.TwoAmplifiers;
  p.ModeGiven = false;
  // The elements in the order they are written; each may be missing.
  bool progress = true;
  // Elements are read until none matches at the position; a repeated element overwrites the
  // earlier one.
  while (progress) {
    progress = true;
    int32_t n = 0;
    if (r.M("TUNE")) {
      p.Tune = true;
    } else if (r.M("AUTOFILTER=ON")) {
      p.AutoFilter = On_ProtTree;
    } else if (r.M("AUTOFILTER=OFF")) {
      p.AutoFilter = Off_ProtTree;
    } else if (!potentiostat) {
      if (r.M("FORALL")) {
        if (probes) p.Selection = AllAmpl_ProtTree;
      } else if (r.M("AMPL-")) {
        // Example: "AMPL-2" with two boards and two amplifiers gives AmplIndex 1.
        if (r.IntIn(1, Settings_Setup.AmplBoards, n) && several) {
          p.Selection = IndexedAmpl_ProtTree;
          p.AmplIndex = uint8_t(n - 1);
        }
      } else if (r.M("C-FAST")) {
        p.CFast = true;
      } else if (r.M("C-SLOW/LEAK")) {
        p.CSlow = p.CSlowWithLeak = true;
      } else if (r.M("C-SLOW")) {
        p.CSlow = true;
        p.CSlowWithLeak = false;
      } else if (r.M("VH=") || r.M("IH=")) {
        // The word tells the clamp when no mode word does: the mode byte keeps
        // it, so that the holding current is written (and kept) as a current.
        const bool current = r.up[r.pos - 3] == 'I';
        const bool fiveModes = Settings_Setup.ActiveAmpl != 0;
        const uint8_t clamp = fiveModes ? 4 : 0;
        // Example: with five modes the current clamp is 4; "IH=" after Mode 3 and no mode word
        // gives Mode 4, and "VH=" after Mode 4 gives Mode 3. Without five modes the pair is 0 and
        // 1. A mode word read earlier on the line wins.
        if (!p.ModeGiven && current != (p.Mode == clamp)) p.Mode = current ? clamp : uint8_t(fiveModes ? 3 : 1);
        p.HoldingGiven = r.Num(p.Holding);
      } else if (const int32_t mode = PatchClampMode(r); mode >= 0) {
        p.Mode = uint8_t(mode);
        p.ModeGiven = true;
      } else if (const bool probe = r.M("PROBE-"); probe || r.M("POSITION-")) {
        if (r.IntIn(1, Settings_Setup.Probes, n)) {
          p.ProbeSelector = probe ? Probe_ProtTree : Position_ProtTree;
          p.ProbeIndex = uint8_t(n - 1);
        }
      } else if (r.M("NEXTPOSITION")) {
        p.ProbeSelector = NextPosition_ProtTree;
        p.ProbeIndex = 0;
      } else {
        progress = false;
      }
    } else {
      // A mode's place in this list is its code: STANDBY 0, OCP 1, POTENTIOSTATIC 2, GALVANOSTATIC
      // 3.
      static const char* const modes[] = {"STANDBY", "OCP", "POTENTIOSTATIC", "GALVANOSTATIC"};
      bool mode = false;
      for (uint8_t m = 0; m < 4 && !mode; ++m) {
        if (r.M(modes[m])) {
          p.Mode = m;
          p.ModeGiven = mode = true;
        }
      }
      // The mode word is read; nothing else is done for it.
      if (mode) {
      } else if (r.M("AMPL-1") || r.M("DISK")) {
        if (several) {
          p.Selection = IndexedAmpl_ProtTree;
          p.AmplIndex = 0;
        }
      } else if (r.M("AMPL-2") || r.M("RING")) {
        if (several) {
          p.Selection = IndexedAmpl_ProtTree;
          p.AmplIndex = 1;
        }
      } else if (r.M("SETOCP")) {
        p.SetOcp = true;
      } else if (r.M("I-INIT=") || r.M("E-INIT=")) {
        // Both words have seven characters, so pos - 7 is their first letter. "I-INIT=" sets Mode
        // 1 unless it is 1 already; "E-INIT=" turns a Mode 1 into 2. A mode word read earlier
        // wins.
        const bool current = r.up[r.pos - 7] == 'I';
        if (!p.ModeGiven && current != (p.Mode == 1)) p.Mode = current ? 1 : 2;
        p.HoldingGiven = r.Num(p.Holding);
      } else if (r.M("AUTORANGE")) {
        // The potentiostat stores this word in the CFast field.
        p.CFast = true;
      } else {
        progress = false;
      }
    }
    // Only a matched element is passed with its delimiter; an unknown word ends the loop without
    // being consumed.
    if (progress) r.Sk();
  }
  // With fewer than two probes, whatever probe selection was read is dropped (patch clamp only).
  if (!potentiostat && Settings_Setup.Probes < 2) p.ProbeSelector = p.ProbeIndex = 0;
}

// Pairs of channel and frequency until one is missing or out of range; each read pair sets its
// entry.
void ReadDigFilter(Reader& r, ProtDigFilterParams& p) {
  for (;;) {
    r.Blanks();
    // Tested on the line as written, so only an upper-case "B" adds 32. Example: "B3 1000" sets
    // entry 35, index 34, if FilterChannels_ProtTree allows it.
    const bool b = r.line[r.pos] == 'B';
    if (b) ++r.pos;
    int32_t n = 0;
    if (!r.Int(n) || n < 1) return;
    if (b) n += 32;
    if (n > FilterChannels_ProtTree) return;
    r.Sk();
    double f = 0.0;
    // A channel without a frequency is left unset.
    if (!r.Num(f)) return;
    p.Set[n - 1] = true;
    p.Frequency[n - 1] = float(f);
    r.Sk();
  }
}

void ReadSetOsci(Reader& r, ProtSetOsciParams& p) {
  struct Word {
    const char* word;
    uint8_t* field;
    uint8_t value;
  };
  // These flags are written through byte pointers with the value 1.
  uint8_t* wipeOsci = reinterpret_cast<uint8_t*>(&p.WipeOsci);
  uint8_t* wipeGraphs = reinterpret_cast<uint8_t*>(&p.WipeGraphs);
  const Word words[] = {{"WIPEANALYSIS", wipeGraphs, 1}, {"WIPEONLINE", wipeGraphs, 1}, {"WIPEOSCI", wipeOsci, 1},
                        {"TIMER", reinterpret_cast<uint8_t*>(&p.Timer), 1},
                        {"SERIESON", &p.Series, On_ProtTree},   {"SERIESOFF", &p.Series, Off_ProtTree},
                        {"SWEEPSON", &p.Sweeps, On_ProtTree},   {"SWEEPSOFF", &p.Sweeps, Off_ProtTree},
                        {"ZEROON", &p.ZeroLine, On_ProtTree},   {"ZEROOFF", &p.ZeroLine, Off_ProtTree},
                        {"LEAKSUB", &p.Leak, On_ProtTree},      {"LEAKNOSUB", &p.Leak, Off_ProtTree},
                        {"LEAKON", &p.LeakTraces, On_ProtTree}, {"LEAKOFF", &p.LeakTraces, Off_ProtTree},
                        {"INFOON", &p.Info, On_ProtTree},       {"INFOOFF", &p.Info, Off_ProtTree}};
  // Table words come in any order and any number; each round takes at most one word, and the loop
  // ends on the first round without a match.
  for (bool found = true; found;) {
    found = false;
    for (const Word& w : words) {
      if (r.M(w.word)) {
        *w.field = w.value;
        found = true;
        break;
      }
    }
    // Plain "WIPE" is tried only after the table, since every "WIPE..." word there begins with it;
    // it sets both wipe flags.
    if (!found && r.M("WIPE")) p.WipeOsci = p.WipeGraphs = found = true;
    if (!found && (r.M("TR(Y)=") || r.M("TR(N)="))) {
      // pos - 3 is the letter in parentheses of "TR(Y)=" or "TR(N)=".
      const bool yes = r.up[r.pos - 3] == 'Y';
      uint32_t set = 0;
      int32_t q = r.pos;
      if (Set32_EncodeNext(r.L(), q, set)) {
        r.pos = q;
        p.ApplyTraces = yes;
      } else {
        // Without a valid set every bit is set, and ApplyTraces is off whatever the letter was.
        set = 0xFFFFFFFFu;
        p.ApplyTraces = false;
      }
      // The 32-bit set is split in two halves: 0x00030001 gives TracesLow 1 and TracesHigh 3.
      p.TracesLow = uint16_t(set & 0xFFFF);
      p.TracesHigh = uint16_t(set >> 16);
      found = true;
    }
    if (found) r.Sk();
  }
}

void ReadFile(Reader& r, ProtFileParams& p) {
  // "TRUE" and "FALSE" end the line; the store words "STORE" and "NO_STORE" let the other elements
  // follow.
  if (r.M("STORE")) {
    p.Store = On_ProtTree;
    r.Sk();
  } else if (r.M("NO_STORE")) {
    p.Store = Off_ProtTree;
    r.Sk();
  } else if (r.M("TRUE")) {
    p.Store = On_ProtTree;
    return;
  } else if (r.M("FALSE")) {
    p.Store = Off_ProtTree;
    return;
  }
  if (r.M("BREAKSTORE")) {
    p.StoreOnBreak = On_ProtTree;
    r.Sk();
  } else if (r.M("NO_BREAKSTORE")) {
    p.StoreOnBreak = Off_ProtTree;
    r.Sk();
  }
  struct {
    const char* word;
    bool& flag;
  } flags[] = {{"CLOSE", p.Close}, {"NEWFILE", p.NewFile}, {"STATUS", p.Status}};
  // These flags are only ever set here, never cleared, and only in this order.
  for (auto& f : flags) {
    if (r.M(f.word)) {
      f.flag = true;
      r.Sk();
    }
  }
  // "UPDATE" ends the line.
  if (r.M("UPDATE")) {
    p.Update = true;
    return;
  }
  bool named = false;
  if (r.M("NEWEXPERIMENT")) {
    p.NewExperiment = named = true;
  } else if (r.M("NEWGROUP")) {
    p.NewGroup = named = true;
  }
  if (named) {
    r.Sk();
    // The name takes the rest of the line; a failed read leaves it empty.
    if (!r.Str(p.Name, 79, true)) p.Name[0] = 0;
  }
}

void ReadText(Reader& r) {
  ProtTextParams& p = r.ev->P.Text;
  if (r.M("UNDEFINED")) {
    p.Text[0] = 0;
    return;
  }
  // "SELECTED" is taken only for sweep labels.
  if (r.ev->Type == SweepLabelEvent_ProtTree && r.M("SELECTED")) p.Selected = true;
  if (!r.Str(p.Text, 79, true)) return;
  // Only command texts pass through the ID-and-name hook, and only when convert is set.
  if (r.ev->Type == CommandEvent_ProtTree) r.Convert(p.Text, int32_t(sizeof p.Text));
}

// One side of a condition (steps 1 to 3); TRUE when the condition is complete.
bool ReadSource(Reader& r, ProtIfParams& p, bool left, bool& abs) {
  uint8_t& kind = left ? p.LeftSource : p.RightSource;
  uint8_t& index = left ? p.LeftIndex : p.RightIndex;
  // A leading "ABS(" sets abs for the caller; its closing parenthesis is passed in ReadIf.
  if (r.M("ABS(")) abs = true;
  static const struct {
    const char* word;
    uint8_t kind;
  } words[] = {{"AD-", AdSource_ProtTree},          {"DIG-", DigitalSource_ProtTree},
               {"ANALYSIS-", AnalysisSource_ProtTree}, {"ONLINE-", AnalysisSource_ProtTree},
               {"VALUE-", UserSource_ProtTree},      {"KEY", KeySource_ProtTree},
               {"ICON", IconSource_ProtTree},        {"REPEATCOUNT", RepeatSource_ProtTree},
               {"SWEEPCOUNT", SweepSource_ProtTree}, {"LASTSWEEP", LastSweepSource_ProtTree},
               {"ABORTED", AbortedSource_ProtTree},  {"SELECTIONFAILED", SelectionFailedSource_ProtTree},
               {"BREAK", BreakSource_ProtTree},      {"BATCHCOMM", BatchSource_ProtTree},
               {"SERIALCOMM", SerialSource_ProtTree}, {"SERIESNAME", SeriesNameSource_ProtTree},
               {"OVERFLOW", OverflowSource_ProtTree}, {"TRUE", TrueSource_ProtTree},
               {"FALSE", FalseSource_ProtTree}};
  bool matched = false;
  for (const auto& w : words) {
    if (r.M(w.word)) {
      kind = w.kind;
      matched = true;
      break;
    }
  }
  if (!matched) {
    int32_t number = 0;
    int32_t q = r.pos;
    // A word not in the table may still be an amplifier parameter name; that side is then complete
    // in its name, and a comparison must follow.
    if (IsParamName_Amplifier(r.U(), number, q) && number >= 0 && number <= 255) {
      r.pos = q;
      kind = AmplSource_ProtTree;
      index = uint8_t(number);
      return false;
    }
    // Anything else is taken as an AD source whose number is read below.
    kind = AdSource_ProtTree;
  }
  switch (kind) {
    case KeySource_ProtTree:
      // A key condition is complete after the key.
      r.Key(p.Key);
      return true;
    case IconSource_ProtTree:
      r.Str(p.Text, 79, false);
      return false;
    case BreakSource_ProtTree:
      r.Sk();
      // The break text takes the rest of the line.
      r.Str(p.Text, 79, true);
      return true;
    case BatchSource_ProtTree:
    case SerialSource_ProtTree:
    case SeriesNameSource_ProtTree:
      // Contains is the default; "CONTAINS NOT" turns it into NotContains, and the text then takes
      // the rest of the line.
      p.Comparison = Contains_ProtTree;
      if (r.M("CONTAINS")) {
        if (r.M("NOT")) p.Comparison = NotContains_ProtTree;
        r.Sk();
        r.Str(p.Text, 79, true);
      }
      return true;
    default:
      break;
  }
  // Every kind numbered from LastSweepSource_ProtTree up needs nothing more; the counting kinds
  // below it return FALSE with no operand, so a comparison follows.
  if (kind >= LastSweepSource_ProtTree) return true;
  if (kind == AdSource_ProtTree || kind == DigitalSource_ProtTree || kind == AnalysisSource_ProtTree ||
      kind == UserSource_ProtTree) {
    int32_t n = 0;
    // A missing number ends the condition.
    if (!r.Int(n)) return true;
    // Analysis and value numbers are written 1-based, AD and digital ones as they are: "VALUE-3"
    // gives index 2, "AD-3" index 3, and "AD-300" index 255.
    if (kind == AnalysisSource_ProtTree || kind == UserSource_ProtTree) --n;
    // The index is kept only when a byte holds it; the executor bounds it by its table.
    index = uint8_t(n >= 0 && n <= 255 ? n : 255);
  }
  return false;
}

void ReadIf(Reader& r, ProtIfParams& p) {
  // The right side is a constant unless a source is read for it below.
  p.RightSource = ConstantSource_ProtTree;
  bool abs = false;
  // A complete left side ends the line; nothing after it is read.
  if (ReadSource(r, p, true, abs)) return;
  r.Blanks();
  if (r.up[r.pos] == ')') {
    r.Sk();
  }
  // "<>" is tried before "<", which would match its start; abs turns only ">" and "<" into their
  // absolute forms. With no word the comparison keeps its earlier value.
  if (r.M("=")) {
    p.Comparison = Equal_ProtTree;
  } else if (r.M("<>")) {
    p.Comparison = NotEqual_ProtTree;
  } else if (r.M(">")) {
    p.Comparison = abs ? AbsGreater_ProtTree : Greater_ProtTree;
  } else if (r.M("<")) {
    p.Comparison = abs ? AbsLess_ProtTree : Less_ProtTree;
  } else if (r.M("MOD")) {
    p.Comparison = Modulo_ProtTree;
  } else if (r.M("INVALID")) {
    p.Comparison = InvalidCompare_ProtTree;
    return;
  }
  if (p.LeftSource == DigitalSource_ProtTree && (r.M("LOW") || r.M("HIGH"))) {
    // pos - 1 is the last letter of the word: "HIGH" gives 1.0 and "LOW" 0.0, always compared for
    // equality.
    p.Constant = r.up[r.pos - 1] == 'H' ? 1.0 : 0.0;
    p.RightSource = ConstantSource_ProtTree;
    p.Comparison = Equal_ProtTree;
    return;
  }
  if (!r.Num(p.Constant)) {
    bool ignored = false;
    // Without a number the right side is read as a source; an "ABS(" on that side is ignored.
    ReadSource(r, p, false, ignored);
  }
  // The tolerance is read only for equality and inequality.
  if ((p.Comparison == Equal_ProtTree || p.Comparison == NotEqual_ProtTree) && r.M("+/-")) r.Num(p.Tolerance);
}

void ReadLockIn(Reader& r, ProtLockInParams& p) {
  struct {
    const char* word;
    double& value;
    bool& given;
  } ranges[] = {{"CM-RANGE=", p.CmRange, p.CmGiven}, {"GM-RANGE=", p.GmRange, p.GmGiven},
                {"GS-RANGE=", p.GsRange, p.GsGiven}};
  for (auto& g : ranges) {
    // Each Given flag is cleared first and set only when a number follows its word.
    g.given = false;
    if (r.M(g.word)) {
      g.given = r.Num(g.value);
      r.Sk();
    }
  }
  // Three states: "WRITEON", "WRITEOFF", or Leave when neither is there.
  p.Write = r.M("WRITEON") ? On_ProtTree : r.M("WRITEOFF") ? Off_ProtTree : Leave_ProtTree;
}

void ReadAnalysis(Reader& r, ProtAnalysisParams& p) {
  // Cleared first, so "UNDEFINED" gives a named mode with an empty method.
  p.Method[0] = 0;
  p.Mode = KeepAnalysis_ProtTree;
  p.Wipe = 0;
  static const struct {
    const char* word;
    uint8_t mode;
  } modes[] = {{"KEEP", KeepAnalysis_ProtTree}, {"UNDEFINED", NamedAnalysis_ProtTree},
               {"SPECIFIED", SpecifiedAnalysis_ProtTree}, {"AUTO", AutoAnalysis_ProtTree},
               {"OFF", OffAnalysis_ProtTree}, {"ASSIGNED", AssignedAnalysis_ProtTree}};
  bool found = false;
  for (const auto& m : modes) {
    if (r.M(m.word)) {
      p.Mode = m.mode;
      found = true;
      r.Sk();
      break;
    }
  }
  // A quoted name that reads and is not empty makes the mode Named; otherwise the method stays
  // empty.
  if (!found && r.QuoteNext()) {
    if (r.Str(p.Method, 79, false) && p.Method[0] != 0)
      p.Mode = NamedAnalysis_ProtTree;
    else
      p.Method[0] = 0;
  }
  int32_t n = 0;
  // Tried before "WIPE", which would match its start. "WIPE-n" stores n + 1, so "WIPE-0" and "WIPE
  // ALL" both give 1 and 0 means no wipe.
  if (r.M("WIPE-")) {
    if (r.IntIn(0, 253, n)) p.Wipe = uint8_t(n + 1);
    r.Sk();
  } else if (r.M("WIPE")) {
    if (r.M("ALL")) p.Wipe = 1;
    r.Sk();
  }
  if (r.M("GRAPH(Y)=") || r.M("GRAPH(N)=")) {
    // pos - 3 is the letter in parentheses. Two 16-bit sets follow; either failing is cleared and
    // turns ApplyGraphs off.
    p.ApplyGraphs = r.up[r.pos - 3] == 'Y';
    int32_t q = r.pos;
    if (!Set16_EncodeNext(r.L(), q, p.Graphs1)) {
      p.Graphs1 = 0;
      p.ApplyGraphs = false;
    }
    r.pos = q;
    r.Sk();
    q = r.pos;
    if (!Set16_EncodeNext(r.L(), q, p.Graphs2)) {
      p.Graphs2 = 0;
      p.ApplyGraphs = false;
    }
    r.pos = q;
  }
}

bool ReadSetPgf(Reader& r, ProtSetPgfParams& p) {
  int32_t n = 0;
  if (r.M("PGFPARAM-")) {
    // The new form needs every part; a FALSE here makes the whole line fail.
    if (!r.IntIn(1, PgfParams_ProtTree, n)) return false;
    p.Param = uint8_t(n - 1);
    static const char* const words[] = {"=", "INC", "DEC", "MUL", "DIV"};
    bool op = false;
    // A word's place in the list is the operation code: "=" 0, INC 1, DEC 2, MUL 3, DIV 4.
    for (uint8_t k = 0; k < 5 && !op; ++k) {
      if (r.M(words[k])) {
        p.Operation = k;
        op = true;
      }
    }
    if (!op) return false;
    if (r.M("VALUE-")) {
      if (!r.IntIn(1, UserValues_ProtTree, n)) return false;
      // A user-value operand moves the code up by PgfUserOffset_ProtTree and keeps the value index
      // 0-based.
      p.Operation = uint8_t(p.Operation + PgfUserOffset_ProtTree);
      p.UserIndex = uint8_t(n - 1);
      return true;
    }
    return r.Num(p.Constant);
  }
  // The older form: pairs of parameter number and value. Each further pair
  // becomes an event of its own after this one, so that no pair is lost.
  int32_t pairs = 0;
  // last is where the next extra event goes, so the inserted pairs keep their written order.
  ProtocolEventRecord* last = r.ev;
  for (;;) {
    double value = 0.0;
    const int32_t before = r.pos;
    if (!r.IntIn(1, PgfParams_ProtTree, n)) break;
    r.Sk();
    if (!r.Num(value)) {
      // A parameter number without a value is not consumed.
      r.pos = before;
      break;
    }
    r.Sk();
    ProtocolEventRecord* target = r.ev;
    if (pairs > 0) {
      // Extra pairs need the tree and the protocol; without them reading stops after the first
      // pair.
      if (r.protocol == nullptr || r.tree == nullptr) break;
      target = static_cast<ProtocolEventRecord*>(Insert_Tree(r.tree, r.protocol, GetEntry_Tree(last) + 1));
      if (target == nullptr) break;
      target->Type = SetPgfEvent_ProtTree;
      // An inserted event takes this event's level and skip flag with no delay;
      // EventToString_ProtASCII gives it the name of its type. Example: "1 0.5 2 -0.3" fills this
      // event with parameter index 0 and inserts a second event for index 1.
      target->Level = r.ev->Level;
      target->Skip = r.ev->Skip;
      target->Delay = 0.0;
      EventToString_ProtASCII(target);
      last = target;
    }
    target->P.SetPgf.Param = uint8_t(n - 1);
    target->P.SetPgf.Constant = value;
    target->P.SetPgf.Operation = PgfSet_ProtTree;
    target->P.SetPgf.UserIndex = 0;
    ++pairs;
  }
  return pairs > 0;
}

void ReadPhotometry(Reader& r, ProtPhotometryParams& p) {
  if (r.M("SETREST")) {
    p.SetRest = true;
    r.Sk();
  }
  // Each value's Given flag is set only when a number follows its word; the words are taken only
  // in this order.
  if (r.M("REST=")) {
    p.RestGiven = r.Num(p.Rest);
    r.Sk();
  }
  if (r.M("WAVEL=")) {
    p.WavelengthGiven = r.Num(p.Wavelength);
    r.Sk();
  }
  if (r.M("SPEED=")) {
    p.SpeedGiven = r.Int(p.Speed);
    r.Sk();
  }
  // "CLOSE" is tried first; neither flag is cleared when absent.
  if (r.M("CLOSE"))
    p.Close = true;
  else if (r.M("OPEN"))
    p.Open = true;
}

void ReadRepeat(Reader& r, ProtRepeatParams& p) {
  // The owner form ends the line and resets count, times and the current count.
  if (r.M("OWNER=")) {
    r.Str(p.Owner, 31, false);
    p.Mode = RepeatCount_ProtTree;
    p.Count = 1;
    p.Period = p.Increment = p.StartTime = 0.0;
    p.Current = 0;
    return;
  }
  p.Owner[0] = 0;
  if (r.M("INF")) {
    p.Mode = RepeatInfinite_ProtTree;
  } else if (r.M("SWEEPS")) {
    p.Mode = RepeatPerSweep_ProtTree;
  } else {
    p.Mode = RepeatCount_ProtTree;
    r.Int(p.Count);
    r.Sk();
    r.M("X");
  }
  // Example: "5 X 1.0 INC. 0.1" gives Count 5, Period 1.0 and Increment 0.1; a missing period
  // leaves the times unchanged.
  r.Sk();
  if (r.Num(p.Period)) {
    r.Sk();
    if (r.M("INC.")) r.Num(p.Increment);
  }
}

void ReadSolutions(Reader& r, ProtSolutionsParams& p) {
  // Each Given flag is cleared first and set only when its value is read.
  p.InternalGiven = false;
  if (r.M("INT=")) {
    p.InternalGiven = r.Int(p.Internal);
    r.Sk();
  }
  p.ExternalGiven = false;
  if (r.M("EXT=")) {
    p.ExternalGiven = r.Int(p.External);
    r.Sk();
  }
  p.SetGiven = false;
  if (r.M("SET=")) {
    p.SetGiven = true;
    r.Str(p.SetText, 79, false);
  }
  int32_t n = 0;
  // "AMPL=n" with n in 1..8 stores n - 1.
  if (r.M("AMPL=") && r.IntIn(1, 8, n)) p.AmplIndex = uint8_t(n - 1);
}

void ReadValue(Reader& r, ProtValueParams& p) {
  int32_t n = 0;
  // The target: "USER-1" 0, "USER-2" 1, "VALUE-n" n + 2, so "VALUE-1" gives 3. With none of these
  // the event is left unchanged.
  if (r.M("USER-1")) {
    p.Target = 0;
  } else if (r.M("USER-2")) {
    p.Target = 1;
  } else if (r.M("VALUE-") && r.IntIn(1, Values_ProtTree, n)) {
    p.Target = uint8_t(n + 2);
  } else {
    return;
  }
  r.Sk();
  // The operation word; offset in the groups "=", INC, DEC, MUL, DIV; -1 MOD.
  int32_t offset = 0;
  bool operand = true;
  if (r.M("=")) {
    offset = 0;
  } else if (r.M("INC")) {
    offset = 1;
  } else if (r.M("MULTIPLY")) {
    r.pos -= 8;
    operand = false;
  } else if (r.M("MUL")) {
    offset = 3;
  } else if (r.M("MOD")) {
    offset = -1;
  } else if (r.M("KEEP")) {
    p.Operation = ValKeep_ProtTree;
    return;
  } else if (r.M("DEC")) {
    offset = 2;
  } else if (r.M("DIV")) {
    offset = 4;
  } else {
    operand = false;
  }
  // Keep stays whenever the operand below is missing or not allowed for the operation word.
  p.Operation = ValKeep_ProtTree;
  if (operand) {
    const bool grouped = offset >= 0;
    // Example: "INC VALUE-4" gives ValUser_ProtTree + 1 with SourceIndex 3. MOD cannot take a
    // value, analysis or amplifier operand.
    if (const bool user = r.M("VALUE-"); user || r.M("ANALYSIS-") || r.M("ONLINE-")) {
      if (!grouped || !r.IntIn(1, 32, n)) return;
      p.Operation = uint8_t((user ? ValUser_ProtTree : ValAnalysis_ProtTree) + offset);
      p.SourceIndex = uint8_t(n - 1);
      r.Sk();
    } else if (int32_t number = 0, q = r.pos; IsParamName_Amplifier(r.U(), number, q)) {
      if (!grouped || number < 0 || number > 255) return;
      r.pos = q;
      p.Operation = uint8_t(ValAmpl_ProtTree + offset);
      p.SourceIndex = uint8_t(number);
      r.Sk();
    } else if (r.M("EQUATION:") || r.M("FORMULA:")) {
      // Equation, input and batch operands are taken only with "=".
      if (offset != 0) return;
      p.Operation = ValEquation_ProtTree;
      r.Sk();
      if (!r.Str(p.Text, 63, false)) p.Text[0] = 0;
    } else if (r.M("INPUT")) {
      if (offset != 0) return;
      p.Operation = ValInput_ProtTree;
      r.Sk();
      if (r.M("TITLE=") && !r.Str(p.Text, 63, false)) p.Text[0] = 0;
    } else if (r.M("BATCHCOMMVALUE")) {
      if (offset != 0) return;
      p.Operation = ValBatch_ProtTree;
      r.Sk();
    } else if (r.M("UNDEFINED")) {
      if (!grouped) return;
      p.Operation = uint8_t(ValItem_ProtTree + offset);
      p.Text[0] = 0;
      r.Sk();
    } else if (r.QuoteNext()) {
      if (!grouped) return;
      if (r.Str(p.Text, 63, false)) {
        p.Operation = uint8_t(ValItem_ProtTree + offset);
        // A quoted item name passes through the ID-and-name hook when convert is set.
        r.Convert(p.Text, 64);
      } else {
        p.Text[0] = 0;
      }
    } else {
      // A constant: only "=", INC, MUL and MOD take one.
      static const int32_t constantOps[] = {ValSet_ProtTree, ValInc_ProtTree, -1, ValMul_ProtTree, -1};
      // Example: "DIV 2" finds -1 and returns with Keep; "MOD 3" gives ValMod_ProtTree with
      // Constant 3.
      const int32_t op = offset < 0 ? ValMod_ProtTree : constantOps[offset];
      if (op < 0 || !r.Num(p.Constant)) return;
      p.Operation = uint8_t(op);
      r.Sk();
    }
  }
  // Only reached when no return above was taken; those returns leave CopyMode as it was.
  p.CopyMode = 0;
  uint8_t mode = 0;
  if (r.M("COPY"))
    mode = 1;
  else if (r.M("ADD"))
    mode = 2;
  else if (r.M("MULTIPLY"))
    mode = 3;
  // A copy word needs "TO": COPY gives 1, ADD 2, MULTIPLY 3.
  if (mode == 0 || !r.M("TO")) return;
  p.CopyMode = mode;
  if (r.M("UNDEFINED")) {
    p.CopyTarget[0] = 0;
  } else if (r.Str(p.CopyTarget, 63, true)) {
    r.Convert(p.CopyTarget, 64);
  } else {
    p.CopyTarget[0] = 0;
    p.CopyMode = 0;
  }
}

void ReadWait(Reader& r) {
  ProtWaitParams& p = r.ev->P.Wait;
  if (r.M("ICON")) {
    p.Kind = WaitIcon_ProtTree;
  } else if (r.M("ANYKEY")) {
    p.Kind = WaitKey_ProtTree;
    p.AnyKey = true;
    p.Key = {};
  } else if (r.M("KEY")) {
    p.Kind = WaitKey_ProtTree;
    p.AnyKey = false;
    r.Key(p.Key);
  } else if (r.M("ALERT=")) {
    p.Kind = WaitAlert_ProtTree;
    r.Str(p.AlertText, 79, true);
  } else {
    p.Kind = r.M("REL") ? WaitRelative_ProtTree : WaitAbsolute_ProtTree;
    // Without "REL" this passes the first word, so the time is the number after it.
    r.Sk();
    // A positive event delay is added to the wait time and the delay is then cleared: "Wait (0.5)
    // REL 2" gives Time 2.5 and Delay 0.
    if (r.Num(p.Time) && r.ev->Delay > 0.0) p.Time += r.ev->Delay;
  }
  r.ev->Delay = 0.0;
}

void ReadWriteValue(Reader& r, ProtWriteValueParams& p) {
  // Defaults: a note only; the words below change these only in this order.
  p.Text = false;
  p.Note = true;
  p.Batch = p.Audit = p.Alert = p.LineFeed = false;
  auto word = [&](const char* w, bool& flag, bool value) {
    if (!r.M(w)) return false;
    flag = value;
    r.Sk();
    return true;
  };
  word("TEXT", p.Text, true);
  // "TOBATCH" and "TOBOTH" take the place of the separate BATCH, ALERT, NONOTE and AUDIT words.
  if (r.M("TOBATCH")) {
    p.Batch = true;
    p.Note = false;
    r.Sk();
  } else if (r.M("TOBOTH")) {
    p.Batch = p.Note = true;
    r.Sk();
  } else {
    word("BATCH", p.Batch, true);
    word("ALERT", p.Alert, true);
    word("NONOTE", p.Note, false);
    word("AUDIT", p.Audit, true);
  }
  word("LF", p.LineFeed, true);
  if (!r.Str(p.Label, 63, false)) return;
  // The address, read only after a label, takes the rest of the line and passes through the
  // ID-and-name hook.
  if (r.Str(p.Address, 63, true)) r.Convert(p.Address, 64);
}

void ReadTraceBuffer(Reader& r, ProtTraceBufferParams& p) {
  p.Factor = 1.0;
  int32_t n = 0;
  bool source = false;
  if (r.M("TRACE-")) {
    // Traces 1..32 become 0..31 and stream buffers 1..4 become 32..35, both held in the same Trace
    // field.
    if (r.IntIn(1, 32, n)) p.Trace = uint8_t(n - 1);
    source = true;
  } else if (r.M("SBUFFER-")) {
    if (r.IntIn(1, 4, n)) p.Trace = uint8_t(n + 31);
    source = true;
  }
  if (source) {
    r.Sk();
    // Operations 1..4; the connecting word after each is consumed when present.
    if (r.M("ADD")) {
      p.Operation = 1;
      r.M("TO");
    } else if (r.M("SUBTRACT")) {
      p.Operation = 2;
      r.M("FROM");
    } else if (r.M("ACCUMULATE")) {
      p.Operation = 3;
      r.M("IN");
    } else if (r.M("DEACCUMULATE")) {
      p.Operation = 4;
      r.M("FROM");
    }
    r.Sk();
  }
  if (r.M("BUFFER-")) {
    if (r.IntIn(1, 4, n)) p.Buffer = uint8_t(n - 1);
    r.Sk();
  }
  if (r.M("CLEAR")) {
    p.Clear = true;
    r.Sk();
  }
  if (r.M("SCALE(B)=") || r.M("SCALE(T)=") || r.M("SCALE=")) {
    // pos - 3 is "B" only for "SCALE(B)="; for "SCALE(T)=" it is "T" and for "SCALE=" it is "L",
    // so both read as trace scaling.
    p.OfBuffer = r.up[r.pos - 3] == 'B';
    p.Mode = 1;
    r.Num(p.Factor);
    r.Sk();
    r.Num(p.Offset);
    r.Sk();
  }
  if (r.M("REPLACE-")) {
    // The replace number is kept 1-based.
    if (r.IntIn(1, 32, n)) p.Replace = uint8_t(n);
    r.Sk();
  }
  if (r.M("OSCI")) {
    p.Show = true;
    r.Sk();
  }
  if (r.M("ANALYSIS") || r.M("ONLINE")) {
    p.ToAnalysis = true;
    r.Sk();
  }
  // An equation sets Mode 2 after any scaling; "UNDEFINED" or a failed read leaves it empty, and
  // the text takes the rest of the line.
  if (r.M("EQUATION=")) {
    p.Mode = 2;
    if (r.M("UNDEFINED") || !r.Str(p.Equation, 127, true)) p.Equation[0] = 0;
  }
}

void ReadReplay(Reader& r, ProtReplayParams& p) {
  uint8_t mode = 3;
  if (r.M("REPLAY"))
    mode = 3;
  else if (r.M("SELECT"))
    mode = 0;
  // With SELECT as base 0 and REPLAY or nothing as 3: LAST adds 0, PRESENT or no word adds 1, NEXT
  // adds 2. Example: "SELECT NEXT" gives 2, "REPLAY PRESENT" 4.
  if (r.M("NEXT")) {
    mode = uint8_t(mode + 2);
  } else if (!r.M("LAST")) {
    mode = uint8_t(mode + 1);
    r.M("PRESENT");
  }
  p.Mode = mode;
  static const char* const levels[] = {"ROOT", "GROUP", "SERIES", "SWEEP", "TRACE"};
  // The level word gives 1..5; without one Level keeps its earlier value.
  for (uint8_t k = 0; k < 5; ++k) {
    if (r.M(levels[k])) {
      p.Level = uint8_t(k + 1);
      break;
    }
  }
  r.Sk();
  // Each flag is cleared when its word is missing.
  auto flag = [&](bool& f, const char* a, const char* b) {
    f = r.M(a) || (b != nullptr && r.M(b));
    if (f) r.Sk();
  };
  flag(p.MarkedOnly, "MARKED", nullptr);
  flag(p.WipeOsci, "WIPEOSCI", nullptr);
  flag(p.WipeAnalysis, "WIPEANALYSIS", "WIPEONLINE");
}

void ReadRastova(Reader& r, ProtRastovaParams& p) {
  if (r.M("REL")) {
    p.Relative = true;
    r.Sk();
  }
  struct {
    const char* word;
    bool& given;
    double& value;
  } axes[] = {{"XX=", p.XGiven, p.X}, {"YY=", p.YGiven, p.Y}, {"ZZ=", p.ZZGiven, p.ZZ}, {"Z=", p.ZGiven, p.Z}};
  for (auto& a : axes) {
    if (!r.M(a.word)) continue;
    a.given = r.Num(a.value);
    r.Sk();
  }
  // Longer words before the words they begin with.
  static const uint8_t order[] = {1, 2, 3, 4, 5, 7, 9, 6, 8, 10, 11, 12};
  for (uint8_t scan : order) {
    char word[32] = "";
    // The scan words come from the writer's table, upper-cased to match the copy; the scan number
    // is the word's 1-based place there.
    Capitalize_Strings(ConstStringRef(RastovaScanWords_ProtDecode[scan - 1], 31), word);
    if (r.M(word)) {
      p.Scan = scan;
      r.Sk();
      break;
    }
  }
  if (r.M("BACK")) p.Back = true;
}

void ReadSqrVoltamm(Reader& r, ProtSqrVoltammParams& p) {
  auto number = [&](const char* w, double& v, double scale) {
    if (!r.M(w)) return;
    if (r.Num(v)) v /= scale;
    r.Sk();
  };
  auto flag = [&](const char* w, bool& f) {
    f = r.M(w);
    if (f) r.Sk();
  };
  number("RATE=", p.Rate, 1.0);
  number("FROM=", p.From, 1.0);
  number("TO=", p.To, 1.0);
  flag("KEEP", p.Keep);
  number("AMPL=", p.Amplitude, 1.0);
  number("TAU=", p.Tau, 1.0);
  // The limits are stored divided by 100: "LEFT=25" gives 0.25.
  number("LEFT=", p.LeftLimit, 100.0);
  number("RIGHT=", p.RightLimit, 100.0);
  // Each flag is cleared when its word is missing, and the words are taken only in this order.
  flag("I-MON", p.IMon);
  flag("E-MON", p.EMon);
  flag("I-SUB", p.ISub);
  flag("I-FORW", p.IForw);
  flag("I-REV", p.IRev);
  flag("I-DIFF", p.IDiff);
  flag("E-MEAN", p.EMean);
  // These two have always been on for every stored voltammetry.
  p.IDiff = p.EMean = true;
  flag("REL", p.Relative);
  flag("ALT", p.Alternate);
  p.Cycles = 1;
  if (r.M("CYCLES=")) {
    if (!r.Int(p.Cycles)) p.Cycles = 1;
    r.Sk();
  }
  p.Peaks = 0;
  // Peaks: 0 for "NOPEAK" or nothing, 1 for "AUTOPEAK", 2 for one range, 3 for two.
  if (r.M("NOPEAK")) return;
  if (r.M("AUTOPEAK")) {
    p.Peaks = 1;
    return;
  }
  auto peak = [&](const char* w, double& from, double& to) {
    // A range needs "PEAKn=from TO to"; a failed second range leaves Peaks at 2.
    if (!r.M(w) || !r.Num(from)) return false;
    r.Sk();
    if (!r.M("TO") || !r.Num(to)) return false;
    r.Sk();
    return true;
  };
  if (peak("PEAK1=", p.Peak1From, p.Peak1To)) {
    p.Peaks = 2;
    if (peak("PEAK2=", p.Peak2From, p.Peak2To)) p.Peaks = 3;
  }
}

void ReadCv(Reader& r, ProtCvParams& p) {
  auto number = [&](const char* w, double& v) {
    // The value keeps its earlier content when no number follows the word.
    if (!r.M(w)) return false;
    r.Num(v);
    r.Sk();
    return true;
  };
  auto flag = [&](const char* w, bool& f) {
    f = r.M(w);
    if (f) r.Sk();
    return f;
  };
  if (r.M("USEEINIT")) {
    p.UseInitial = true;
    p.Keep = false;
    r.Sk();
  } else {
    p.UseInitial = false;
    number("START=", p.Start);
    flag("KEEP", p.Keep);
  }
  number("REV1=", p.Reversal1);
  number("REV2=", p.Reversal2);
  number("RATE=", p.Rate);
  // The increments are read only after "CYCLES="; without it they are cleared and Cycles is 1.
  if (r.M("CYCLES=")) {
    if (!r.Int(p.Cycles)) p.Cycles = 1;
    r.Sk();
    number("REVINC1=", p.Reversal1Increment);
    number("REVINC2=", p.Reversal2Increment);
    number("RATEINC=", p.RateIncrement);
  } else {
    p.Cycles = 1;
    p.Reversal1Increment = p.Reversal2Increment = p.RateIncrement = 0.0;
  }
  number("AMIN=", p.AMin);
  number("AMAX=", p.AMax);
  number("CMIN=", p.CMin);
  number("CMAX=", p.CMax);
  flag("RANGE", p.Range);
  bool cursors = false;
  // Either word sets the flag; a line without both clears it.
  if (!flag("BCURSORS", cursors)) flag("BASELINE_CURSORS", cursors);
  p.BaselineCursors = cursors;
  flag("ENDCYCLE", p.EndCycle);
  number("DUR=", p.Duration);
}

void ReadEis(Reader& r, ProtEisParams& p) {
  auto number = [&](const char* w, double& v) {
    if (!r.M(w)) return;
    r.Num(v);
    r.Sk();
  };
  auto integer = [&](const char* w, int32_t& v) {
    if (!r.M(w)) return;
    r.Int(v);
    r.Sk();
  };
  auto flag = [&](const char* w, bool& f) {
    f = r.M(w);
    if (f) r.Sk();
  };
  // Each element is optional and taken only in this order; a missing flag word clears its flag.
  number("STARTFREQ=", p.StartFrequency);
  number("ENDFREQ=", p.EndFrequency);
  number("SINE=", p.Amplitude);
  integer("FREQPERDEC=", p.PerDecade);
  integer("CYCLES=", p.Cycles);
  integer("SKIP=", p.Skip);
  flag("THEOSTIM", p.Theoretical);
  flag("RANGE", p.Range);
  flag("TABLE", p.Table);
  flag("CALIB", p.Calibration);
}

void ReadSolChanger(Reader& r, ProtSolChangerParams& p) {
  int32_t n = 0;
  // Tried before "SOLUTION=", which would match its start and then find no number; OFF and 0 both
  // store 0.
  if (r.M("SOLUTION=OFF")) {
    p.Solution = 0;
  } else if (r.M("SOLUTION=") && r.IntIn(0, 255, n)) {
    p.Solution = uint8_t(n);
  }
  r.Sk();
  // MarkerGiven is set by the word alone, even when the marker text fails to read.
  p.MarkerGiven = r.M("MARKER=");
  if (p.MarkerGiven) r.Str(p.Marker, 79, false);
}

// The parameters by type; FALSE only where a type's line must read whole (SetPgf).
bool ReadParameters(Reader& r, int32_t& level) {
  ProtocolEventRecord& ev = *r.ev;
  auto& P = ev.P;
  // level is the depth for the next line: If and Repeat raise it after their own line, Elsif and
  // Else leave it.
  switch (ev.Type) {
    case AcquireEvent_ProtTree: ReadAcquire(r, P.Acquire); break;
    case SeriesEvent_ProtTree:
    case SweepEvent_ProtTree: ReadSeries(r); break;
    case AmplifierEvent_ProtTree: ReadAmplifier(r); break;
    case BreakEvent_ProtTree:
      // "REPEAT" and "IF" select those breaks; anything else breaks the protocol.
      P.Break.What = r.M("REPEAT") ? BreakRepeat_ProtTree : r.M("IF") ? BreakIf_ProtTree : BreakProtocol_ProtTree;
      break;
    case DigFilterEvent_ProtTree: ReadDigFilter(r, P.DigFilter); break;
    case SetOsciEvent_ProtTree: ReadSetOsci(r, P.SetOsci); break;
    case FileEvent_ProtTree: ReadFile(r, P.File); break;
    case GotoEvent_ProtTree:
    case GotoMarkEvent_ProtTree:
    case CommandEvent_ProtTree:
    case SerialEvent_ProtTree:
    case SweepLabelEvent_ProtTree: ReadText(r); break;
    case IfEvent_ProtTree:
      ReadIf(r, P.If);
      ++level;
      break;
    case ElsifEvent_ProtTree: ReadIf(r, P.If); break;
    case ElseEvent_ProtTree:
      if (BlockStartEvent_ProtEncode(r.protocol, r.ev, level) != IfEvent_ProtTree) r.Message("Else without If.");
      break;
    case EndIfEvent_ProtTree:
      // The closing event keeps the inner level, assigned before this call; only a matching opener
      // lowers the count, otherwise it stays and a message is written.
      if (BlockStartEvent_ProtEncode(r.protocol, r.ev, level) == IfEvent_ProtTree)
        --level;
      else
        r.Message("EndIf without If.");
      break;
    case EndRepeatEvent_ProtTree:
      if (BlockStartEvent_ProtEncode(r.protocol, r.ev, level) == RepeatEvent_ProtTree)
        --level;
      else
        r.Message("EndRepeat without Repeat.");
      break;
    case LockInEvent_ProtTree: ReadLockIn(r, P.LockIn); break;
    case AnalysisEvent_ProtTree: ReadAnalysis(r, P.Analysis); break;
    case SetPgfEvent_ProtTree: return ReadSetPgf(r, P.SetPgf);
    case PhotometryEvent_ProtTree: ReadPhotometry(r, P.Photometry); break;
    case RepeatEvent_ProtTree:
      ReadRepeat(r, P.Repeat);
      ++level;
      break;
    case SetDacEvent_ProtTree: {
      int32_t channel = 0;
      double volts = 0.0;
      // Both the channel (0..255) and the volts are needed; otherwise the record is left
      // unchanged.
      if (r.M("DA-") && r.Int(channel)) {
        SkipDelimiters(r.pos, r.U());
        if (r.Num(volts) && channel >= 0 && channel <= 255) {
          P.SetDac.Channel = uint8_t(channel);
          P.SetDac.Volts = volts;
        }
      }
      break;
    }
    case SetOneDigEvent_ProtTree: {
      int32_t bit = 0;
      if (r.M("DIG-") && r.IntIn(0, 255, bit)) P.SetOneDig.Bit = uint8_t(bit);
      // HIGH is cleared when the word is missing, even when no bit was read.
      P.SetOneDig.High = r.M("HIGH");
      break;
    }
    case SetAllDigEvent_ProtTree: {
      int32_t q = r.pos;
      if (Set16_EncodeNext(r.L(), q, P.SetAllDig.Outputs)) r.pos = q;
      break;
    }
    case SolutionsEvent_ProtTree: ReadSolutions(r, P.Solutions); break;
    case ValueEvent_ProtTree: ReadValue(r, P.Value); break;
    case SwitchEvent_ProtTree: {
      char name[32] = "";
      const int32_t start = r.pos;
      // The name is read from the upper-case copy for the lookup.
      GetString_ProtEncode(r.protocol, r.ev, r.pos, StringRef(name), r.U(), r.lineNumber, false);
      const int32_t target = Hook_StringToTarget_WindowSwitch(ConstStringRef(name));
      // An unknown name must not switch to some other window: the event keeps
      // a target beyond the list, which the run leaves alone.
      if (target < 0) {
        int32_t at = start;
        // Read again from the line as written so the message shows the name as it was typed.
        GetString_ProtEncode(r.protocol, r.ev, at, StringRef(name), r.L(), r.lineNumber, false);
        char message[80] = "unknown window \"";
        Concat_Strings(message, name);
        Concat_Strings(message, "\".");
        r.Message(message);
      }
      P.Switch.Target = target < 0 ? uint8_t(255) : uint8_t(target);
      break;
    }
    case WaitEvent_ProtTree: ReadWait(r); break;
    case WriteValueEvent_ProtTree: ReadWriteValue(r, P.WriteValue); break;
    case TraceBufferEvent_ProtTree: ReadTraceBuffer(r, P.TraceBuffer); break;
    case ChainEvent_ProtTree:
      if (r.M("UNDEFINED")) {
        P.Chain.Name[0] = 0;
        P.Chain.Return = false;
      } else {
        r.Str(P.Chain.Name, 79, false);
        // RETURN is only set here, never cleared.
        if (r.M("RETURN")) P.Chain.Return = true;
      }
      break;
    case ReplayEvent_ProtTree: ReadReplay(r, P.Replay); break;
    case RastovaEvent_ProtTree: ReadRastova(r, P.Rastova); break;
    case LaunchEvent_ProtTree:
      if (r.M("UNDEFINED")) {
        P.Launch.Application[0] = P.Launch.Document[0] = 0;
      } else if (r.Str(P.Launch.Application, 79, false)) {
        // A document is read only after an application.
        r.Str(P.Launch.Document, 79, false);
      }
      break;
    case ExportEvent_ProtTree:
      if (r.Str(P.Export.Text1, 79, false)) r.Str(P.Export.Text2, 79, false);
      if (r.M("FULL")) {
        P.Export.Full = true;
        r.Sk();
      }
      if (r.M("OVERWRITE")) P.Export.Overwrite = true;
      break;
    case SqrVoltammEvent_ProtTree: ReadSqrVoltamm(r, P.SqrVoltamm); break;
    case OcpEvent_ProtTree:
      if (r.M("DURATION=") && r.Num(P.Ocp.Duration)) {
        r.Sk();
        // "SETOCP" is taken only after a duration was read.
        if (r.M("SETOCP")) P.Ocp.SetOcp = true;
      }
      break;
    case CvEvent_ProtTree: ReadCv(r, P.Cv); break;
    case EisEvent_ProtTree: ReadEis(r, P.Eis); break;
    case SolChangerEvent_ProtTree: ReadSolChanger(r, P.SolChanger); break;
    case EmptyEvent_ProtTree: r.Message("empty event."); break;
    default:
      // Other types below InvalidEvent_ProtTree take no parameters and are accepted as they are.
      if (ev.Type >= InvalidEvent_ProtTree) r.Message("invalid event.");
      break;
  }
  return true;
}

}  // namespace

// Only the blank is skipped, not tabs.
void SkipSpaces_ProtEncode(int32_t& pos, ConstStringRef text) {
  while (At(text, pos) == ' ') ++pos;
}

// A case-sensitive prefix match after blanks; an empty keyword never matches, and pos moves only
// on a match.
bool DoesMatch_ProtEncode(int32_t& pos, ConstStringRef keyword, ConstStringRef text) {
  int32_t p = pos;
  SkipSpaces_ProtEncode(p, text);
  const int32_t length = Length_Strings(keyword);
  if (length == 0) return false;
  for (int32_t i = 0; i < length; ++i)
    if (At(text, p + i) != keyword.Chars[i]) return false;
  pos = p + length;
  return true;
}

void Message_ProtEncode(ProtocolRecord* protocol, ProtocolEventRecord* event, int32_t lineNumber,
                        ConstStringRef message) {
  // The message reads "Protocol", then the quoted protocol name and "->" event name when given,
  // then "line[" with the number, "]:" and the message text, written as one terminal line.
  char line[256] = "Protocol ";
  if (protocol != nullptr) {
    Concat_Strings(line, "\"");
    Concat_Strings(line, ConstStringRef(protocol->Name, ProtNameSize_ProtTree - 1));
    if (event != nullptr) {
      Concat_Strings(line, "->");
      Concat_Strings(line, ConstStringRef(event->Name, EventNameSize_ProtTree - 1));
    }
    Concat_Strings(line, "\", ");
  }
  Concat_Strings(line, "line[");
  Integer_Decode(lineNumber, line, 0);
  Concat_Strings(line, "]:  ");
  Concat_Strings(line, message);
  WriteLine_TermIO(line);
}

bool GetString_ProtEncode(ProtocolRecord* protocol, ProtocolEventRecord* event, int32_t& pos, StringRef string,
                          ConstStringRef text, int32_t lineNumber, bool loose) {
  // Capacity without the NUL, for example 79 for an 80-byte field.
  const int32_t capacity = string.High;  // characters, NUL not counted
  Clear_Strings(string);
  char c = At(text, pos);
  // One leading "(", ")", "," or ":" is stepped over, so a caller need not pass the delimiter
  // before a text.
  if (c == '(' || c == ')' || c == ',' || c == ':') ++pos;
  SkipSpaces_ProtEncode(pos, text);
  const int32_t length = Length_Strings(text);
  int32_t from = pos;
  int32_t to = pos;  // end of the text, exclusive
  if (At(text, pos) == '"') {
    from = ++pos;
    if (loose) {
      to = length;
      // A loose quoted text runs to the end of the line and must end with a quote, or a quote and
      // one blank.
      if (to > from && text.Chars[to - 1] == '"') {
        --to;
      } else if (to - 1 > from && text.Chars[to - 1] == ' ' && text.Chars[to - 2] == '"') {
        to -= 2;
      } else {
        Message_ProtEncode(protocol, event, lineNumber, "missing end quotes.");
        pos = length;
        return false;
      }
      pos = length;
    } else {
      // The closing quote is one at an even count followed by the end, a blank, a comma or a
      // colon. Example: in "a"b" c", the quote before "b" does not close, and the text read is
      // a"b" c.
      int32_t quotes = 1;
      int32_t p = from;
      for (; p < length; ++p) {
        if (text.Chars[p] != '"') continue;
        ++quotes;
        const char after = At(text, p + 1);
        if (quotes % 2 == 0 && (after == 0 || after == ' ' || after == ',' || after == ':')) break;
      }
      if (p >= length) {
        Message_ProtEncode(protocol, event, lineNumber, "missing end quotes.");
        pos = length;
        return false;
      }
      to = p;
      pos = p + 1;
    }
    // The position is already past the text, so later reads go on after it.
    if (to - from > capacity) {
      Message_ProtEncode(protocol, event, lineNumber, "string too long.");
      return false;
    }
  } else {
    int32_t p = from;
    // A loose unquoted text is the rest of the line; a strict one ends at a delimiter or ")".
    if (loose) {
      p = length;
    } else {
      while (p < length && !IsDelimiter(text.Chars[p]) && text.Chars[p] != ')') ++p;
    }
    to = p;
    pos = p;
    // Too long an unquoted text fails without a message.
    if (to - from > capacity) return false;
  }
  for (int32_t i = from; i < to; ++i) string.Chars[i - from] = text.Chars[i];
  if (to - from <= string.High) string.Chars[to - from] = 0;
  // Passes the delimiter and blanks after the text so the next read starts on the next element.
  if (pos < length) Skip(pos, text);
  return true;
}

uint8_t BlockStartEvent_ProtEncode(ProtocolRecord* protocol, ProtocolEventRecord* event, int32_t level) {
  if (protocol == nullptr || event == nullptr) return InvalidEvent_ProtTree;
  // Walks back from the entry before the event down to entry 1; the nearest If or Repeat below the
  // given level is returned, and other events are passed over. Null input or no opener gives
  // InvalidEvent_ProtTree.
  for (int32_t entry = GetEntry_Tree(event) - 1; entry >= 1; --entry) {
    const auto* e = static_cast<const ProtocolEventRecord*>(Get_Tree(protocol, entry));
    if (e == nullptr) break;
    if (e->Level < level && (e->Type == IfEvent_ProtTree || e->Type == RepeatEvent_ProtTree)) return e->Type;
  }
  return InvalidEvent_ProtTree;
}

bool EncodeEvent_ProtEncode(TreeDescriptor* tree, ProtocolRecord* protocol, ProtocolEventRecord* event, int32_t start,
                            int32_t lineNumber, bool convert, int32_t& level, ConstStringRef text) {
  // FALSE for a null event, a start outside the text, a missing or empty keyword, a missing delay
  // except on EndIf and EndRepeat, and a SetPgf line that fails.
  if (event == nullptr) return false;
  Reader r{tree, protocol, event, lineNumber, convert, {}, {}};
  const int32_t length = Length_Strings(text);
  if (start < 0 || start >= length) return false;
  // The line from the start position, cut to the line length of the file.
  const int32_t n = length - start < LineSize - 1 ? length - start : LineSize - 1;
  std::memcpy(r.line, text.Chars + start, size_t(n));
  r.line[n] = 0;
  ProtocolEventRecord& ev = *event;
  // Only a ";" exactly at the start position makes a comment: the rest is its text, at level 0,
  // skipped, and the level count is not changed.
  if (r.line[0] == ';') {
    ev.Type = CommentEvent_ProtTree;
    ev.Delay = 0.0;
    ev.Skip = true;
    ev.Level = 0;
    Assign_Strings(ev.P.Text.Text, ConstStringRef(r.line + 1, LineSize - 2));
    EventToString_ProtASCII(&ev);
    return true;
  }
  Capitalize_Strings(r.L(), r.up);
  char keyword[EventNameSize_ProtTree] = "";
  // The keyword is read from the upper-case copy and ends at the first blank, "(", ",", ":" or
  // ")".
  if (!GetString_ProtEncode(protocol, nullptr, r.pos, StringRef(keyword), r.U(), lineNumber, false)) return false;
  // The "#" prefix is removed and marks the event skipped; Skip is never cleared here when it is
  // absent.
  if (keyword[0] == '#') {
    ev.Skip = true;
    DelString_Strings(keyword, 0, 1);
  }
  if (keyword[0] == 0) return false;
  Assign_Strings(ev.Name, keyword);
  // The type comes from the keyword, and the name is then written back from the type.
  StringToEvent_ProtASCII(&ev);
  EventToString_ProtASCII(&ev);
  // The delay in parentheses, looked for behind the keyword itself.
  int32_t p = 0;
  SkipSpaces_ProtEncode(p, r.U());
  while (r.up[p] != 0 && r.up[p] != ' ' && r.up[p] != '(') ++p;
  while (r.up[p] != 0 && r.up[p] != '(') ++p;
  if (r.up[p] == '(') {
    r.pos = p + 1;
    if (!r.Num(ev.Delay)) ev.Delay = 0.0;
    r.Sk();
  } else if (ev.Type != EndIfEvent_ProtTree && ev.Type != EndRepeatEvent_ProtTree) {
    return false;
  } else {
    // No parentheses means p is at the line end, so no parameters are read.
    r.pos = p;
  }
  // The event takes the level before its own line changes the count.
  ev.Level = int16_t(level);
  return ReadParameters(r, level);
}
