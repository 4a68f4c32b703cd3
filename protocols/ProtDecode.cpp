/*
 * Builds the text line of one protocol event, either for the protocol file (fileForm) or for the
 * editor's list. DecodeEvent_ProtDecode writes the type keyword into the event's name, adds the
 * list number or skip mark, indents by level, pads the keyword and adds the delay in file form,
 * then Parameters picks the writer for the event's type. Each writer appends to a Line, whose
 * string is copied into the caller's text at the end. Quoted texts that the strict reader could
 * not read back whole set StrictTextFault_ProtDecode. Some writers also store back into the event:
 * the delay, voltage holding, repeat period and increment, wait time and DAC volts snap to zero
 * when below a small threshold.
 */
#include "protocols/ProtDecode.h"

#include <cmath>
#include <cstring>
#include <string>

#include "amplifier/Amplifier.h"
#include "dialogs/DialogUt.h"
#include "protocols/ProtASCII.h"
#include "runtime/Decode.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

// Describes only the last decoded line: DecodeEvent_ProtDecode clears it first, and any strict
// text of that line may set it, so a caller must read it after each call.
bool StrictTextFault_ProtDecode = false;

namespace {

// The line being built; cut to the caller's capacity at the end.
struct Line {
  std::string s;
  bool file = true;

  void Add(const char* t) { s += t; }
  void AddChar(char c) { s += c; }
  // A NUL-terminated field of at most n characters.
  void Field(const char* t, int32_t n) { s.append(t, strnlen(t, size_t(n))); }
  void Int(int32_t v) {
    char b[16] = "";
    Integer_Decode(v, b, 0);
    s += b;
  }
  // An engineering number right-aligned in its field; a trailing blank (no
  // magnitude letter) is dropped before the unit.
  void Eng(double x, int32_t width, const char* unit) {
    char b[40] = "";
    Engineering_Decode(x, StringRef(b), width);
    size_t n = std::strlen(b);
    if (n > 0 && b[n - 1] == ' ') b[n - 1] = 0;
    s += b;
    s += unit;
  }
  void Set16(uint16_t v, int32_t bits) {
    char b[40] = "";
    Set16_Decode(v, StringRef(b), bits, bits);
    s += b;
  }
  void Set32(uint32_t v, int32_t bits) {
    char b[40] = "";
    Set32_Decode(v, StringRef(b), bits, bits);
    s += b;
  }
  // A text in double quotes; next is the character the line continues with
  // after the closing quote (0 for the end), which decides whether the reader's
  // strict rule gives the text back whole.
  void Strict(const char* t, int32_t n, char next) {
    const size_t length = strnlen(t, size_t(n));
    AddChar('"');
    s.append(t, length);
    AddChar('"');
    // The quoted text is written either way; the fault only flags the line, and it stays set for
    // the rest of the line.
    if (!StrictReadsBack(t, length, next)) StrictTextFault_ProtDecode = true;
  }
  // A text in double quotes read back to the end of the line (loose).
  void Loose(const char* t, int32_t n) {
    AddChar('"');
    Field(t, n);
    AddChar('"');
  }
  // A labelled number of a list whose items end with ", ".
  void Listed(const char* label, double x) {
    Add(label);
    Eng(x, 8, "");
    Add(", ");
  }
  // Removes a final ", ".
  void DropComma() {
    if (s.size() >= 2 && s.compare(s.size() - 2, 2, ", ") == 0) s.resize(s.size() - 2);
  }

  // The strict reader ends a quoted text at an even-numbered quote (the opening
  // one being the first) that is followed by the end, a blank, "," or ":".
  static bool StrictReadsBack(const char* t, size_t length, char next) {
    // The opening quote counts as the first; the pass over i == length stands for the closing
    // quote, whose following character is next.
    int32_t quotes = 1;
    for (size_t i = 0; i <= length; ++i) {
      const char c = i < length ? t[i] : '"';
      if (c != '"') continue;
      ++quotes;
      // A quote that is the text's last character is followed by the closing quote, which does not
      // end a text. Example: a", b gives the inner quote count 2 followed by ",", so the reader
      // would stop there and the function returns false; for ab with next ',' the closing quote is
      // count 2 and it returns true.
      const char after = i + 1 < length ? t[i + 1] : (i + 1 == length ? '"' : next);
      if (quotes % 2 == 0 && (after == 0 || after == ' ' || after == ',' || after == ':')) return i == length;
    }
    return false;
  }
};

// Listed elements: ": " before the first, ", " before every further one.
struct Listed {
  Line& line;
  // Each writer makes its own Listed, so every list starts with ": ".
  bool first = true;
  void Next() {
    line.Add(first ? ": " : ", ");
    first = false;
  }
  void Word(const char* w) {
    Next();
    line.Add(w);
  }
};

// The patch-clamp and analysis kinds share the patch-clamp wording.
bool PatchClampKind() { return ProgramKind_StimBase == KindPatchClamp_StimBase || ProgramKind_StimBase == KindAnalysis_StimBase; }
bool PotentiostatKind() { return ProgramKind_StimBase == KindPotentiostat_StimBase; }

int32_t TracesShown() {
  const int32_t n = Settings_Setup.ShownTraces;
  // A setting outside 1..32 falls back to 32 shown traces, which is the width of the trace set
  // written.
  return n >= 1 && n <= 32 ? n : 32;
}

int32_t DigitalOutputs() {
  // The count is the highest output bit plus one: a highest bit of 7 gives 8 outputs; values
  // outside 1..16 fall back to 16.
  const int32_t n = State_StimBase.MaxDigOutBit + 1;
  return n >= 1 && n <= 16 ? n : 16;
}

void ParamName(Line& l, int32_t number) {
  char b[64] = "";
  AppendParamName_Amplifier(number, StringRef(b));
  l.Add(b);
}

// User value n (0-based): "Value-n+1" in files, the configured name in lists.
void UserValue(Line& l, int32_t index) {
  // File lines always use the number, so they stay the same when the configured names change;
  // out-of-range indexes are numbered in lists too. Example: index 2 is written "Value-3".
  if (l.file || index < 0 || index >= Values_ProtTree) {
    l.Add("Value-");
    l.Int(index + 1);
  } else {
    l.Field(Settings_Setup.ValueName[index], 32);
  }
}

void Key(Line& l, const ProtocolKeyRecord& key) {
  char b[80] = "";
  AppendKey_ProtDecode(key, StringRef(b));
  l.Add(b);
}

// Each given item brings its own ", ".
void Acquire(Line& l, const ProtAcquireParams& p) {
  l.Add(": ");
  if (p.UpdateGiven) {
    // The same flag is named Rmemb for the patch-clamp and analysis kinds and IOUpdate for the
    // others.
    l.Add(PatchClampKind() ? "Rmemb=" : "IOUpdate=");
    l.Add(p.UpdateOn ? "ON, " : "OFF, ");
  }
  if (p.WriteGiven) l.Add(p.WriteOn ? "Write=ON, " : "Write=OFF, ");
  if (p.WipeGiven) l.Add(p.WipeOn ? "Wipe=ON, " : "Wipe=OFF, ");
  if (p.MinWaitGiven) {
    l.Add("MinWait=");
    l.Eng(p.MinWait, 7, "s");
    l.Add(", ");
  }
}

void Series(Line& l, const ProtSeriesParams& p) {
  l.Add(": ");
  if (p.AveragesSet) {
    l.Add("avg=");
    l.Int(p.Averages);
    l.Add(",");
  }
  if (p.AutoSample) l.Add("adjust,");
  l.Strict(p.Sequence, 32, ',');
  if (p.BreakKeys[0] != 0) {
    // The keyword is "BreakKeys=" in the file and the shorter "Break=" in the list.
    l.Add(l.file ? ",BreakKeys=" : ",Break=");
    l.Strict(p.BreakKeys, 80, l.file ? ',' : 0);
  }
  // The file form always writes label and comment, even when empty, so the reader finds them by
  // position; the list shows only a non-empty label.
  if (l.file) {
    l.Add(",");
    l.Strict(p.Label, 32, ',');
    l.Add(",");
    // The comment is last on the line and written loose, so it is read to the end of the line and
    // may hold quotes.
    l.Loose(p.Comment, 80);
  } else if (p.Label[0] != 0) {
    l.Add(",");
    l.Loose(p.Label, 32);
  }
}

void Amplifier(Line& l, ProtAmplifierParams& p) {
  l.Add(": ");
  if (p.Tune) l.Add("Tune, ");
  const bool probes = Settings_Setup.Probes > 0;
  const bool several = State_StimBase.TwoAmplifiers;
  if (PatchClampKind()) {
    // A non-zero ActiveAmpl chooses the five-mode naming, in which mode 4 is current clamp; with
    // two modes, mode 0 is current clamp.
    const bool fiveModes = Settings_Setup.ActiveAmpl != 0;
    if (probes && p.Selection == AllAmpl_ProtTree) l.Add("ForAll, ");
    if (several && p.Selection == IndexedAmpl_ProtTree) {
      l.Add("Ampl-");
      l.Int(p.AmplIndex + 1);
      l.Add(", ");
    }
    if (p.CFast) l.Add("C-fast, ");
    if (p.CSlow) l.Add(p.CSlowWithLeak ? "C-slow/leak, " : "C-slow, ");
    if (p.HoldingGiven) {
      const bool currentClamp = fiveModes ? p.Mode == 4 : p.Mode == 0;
      // A voltage holding below 0.0001 V in magnitude is stored back as 0 and written as 0; a
      // current holding is left unchanged.
      if (!currentClamp && std::fabs(p.Holding) < 0.0001) p.Holding = 0.0;
      l.Add(currentClamp ? "Ih= " : "Vh= ");
      l.Eng(p.Holding, 8, currentClamp ? "A" : "V");
      l.Add(", ");
    }
    if (p.ModeGiven) {
      if (fiveModes) {
        static const char* const modes[] = {"InOut, ", "OnCell, ", "OutOut, ", "WholeCell, ", "CClamp, "};
        // A mode above 4 is written as WholeCell.
        l.Add(p.Mode <= 4 ? modes[p.Mode] : "WholeCell, ");
      } else {
        l.Add(p.Mode != 0 ? "V-Clamp, " : "C-Clamp, ");
      }
    }
    if (probes) {
      if (p.ProbeSelector == Probe_ProtTree || p.ProbeSelector == Position_ProtTree) {
        l.Add(p.ProbeSelector == Probe_ProtTree ? "Probe-" : "Position-");
        l.Int(p.ProbeIndex + 1);
        l.Add(", ");
      } else if (p.ProbeSelector == NextPosition_ProtTree) {
        l.Add("NextPosition, ");
      }
    }
  } else if (PotentiostatKind()) {
    // Only two amplifiers are named here: any non-zero index writes Ampl-2.
    if (several && p.Selection == IndexedAmpl_ProtTree) l.Add(p.AmplIndex != 0 ? "Ampl-2, " : "Ampl-1, ");
    if (p.ModeGiven) {
      static const char* const modes[] = {"Standby, ", "OCP, ", "Potentiostatic, ", "Galvanostatic, "};
      if (p.Mode <= 3) l.Add(modes[p.Mode]);
    }
    if (p.SetOcp) l.Add("SetOCP, ");
    if (p.HoldingGiven) {
      // Mode 1 writes the holding as an initial current in amperes; every other mode writes it as
      // an initial potential in volts, snapped to 0 below 0.0001 V.
      const bool current = p.Mode == 1;
      if (!current && std::fabs(p.Holding) < 0.0001) p.Holding = 0.0;
      l.Add(current ? "I-init= " : "E-init= ");
      l.Eng(p.Holding, 8, current ? "A" : "V");
      l.Add(", ");
    }
    // For the potentiostat, the CFast flag is written as AutoRange.
    if (p.CFast) l.Add("AutoRange, ");
  }
  if (p.AutoFilter == On_ProtTree) l.Add("AutoFilter=On, ");
  if (p.AutoFilter == Off_ProtTree) l.Add("AutoFilter=Off, ");
  // Removes the separator after the last item, so "Tune, " alone ends as "Tune".
  l.DropComma();
}

void Break(Line& l, const ProtBreakParams& p) {
  static const char* const words[] = {": protocol", ": repeat", ": if"};
  // A What value above 2 is written as ": illegal".
  l.Add(p.What <= 2 ? words[p.What] : ": illegal");
}

void DigFilter(Line& l, const ProtDigFilterParams& p) {
  l.Add(": ");
  bool first = true;
  for (int32_t c = 0; c < FilterChannels_ProtTree; ++c) {
    if (!p.Set[c]) continue;
    if (!first) l.Add(",");
    first = false;
    // Channels 0..31 are numbered 1..32, and from channel 32 on they become B1, B2 and so on:
    // channel 33 is written "B2".
    if (c < 32) {
      l.Int(c + 1);
    } else {
      l.Add("B");
      l.Int(c - 31);
    }
    l.Add(":");
    l.Eng(p.Frequency[c], 8, "");
  }
}

// A value that is neither On nor Off writes nothing, which leaves the setting as it was.
void TriState(Line& l, uint8_t v, const char* on, const char* off) {
  if (v == On_ProtTree) l.Add(on);
  if (v == Off_ProtTree) l.Add(off);
}

void SetOsci(Line& l, const ProtSetOsciParams& p) {
  l.Add(": ");
  if (p.WipeOsci && p.WipeGraphs) {
    l.Add("Wipe, ");
  } else if (p.WipeOsci) {
    l.Add("WipeOsci, ");
  } else if (p.WipeGraphs) {
    l.Add("WipeAnalysis, ");
  }
  if (p.Timer) l.Add("Timer, ");
  TriState(l, p.Series, "SeriesON, ", "SeriesOFF, ");
  TriState(l, p.Sweeps, "SweepsON, ", "SweepsOFF, ");
  TriState(l, p.ZeroLine, "ZeroON, ", "ZeroOFF, ");
  TriState(l, p.Leak, "LeakSub, ", "LeakNoSub, ");
  TriState(l, p.LeakTraces, "LeakON, ", "LeakOFF, ");
  TriState(l, p.Info, "InfoON, ", "InfoOFF, ");
  // The file always carries the trace set, the list only when it is applied; the low and high
  // 16-bit halves form one 32-bit set written TracesShown() bits wide.
  if (l.file || p.ApplyTraces) {
    l.Add(p.ApplyTraces ? "Tr(Y)=" : "Tr(N)=");
    l.Set32(uint32_t(p.TracesLow) | (uint32_t(p.TracesHigh) << 16), TracesShown());
  }
}

void File(Line& l, const ProtFileParams& p) {
  Listed e{l};
  if (p.Store == On_ProtTree) e.Word("Store");
  if (p.Store == Off_ProtTree) e.Word("No_Store");
  if (p.StoreOnBreak == On_ProtTree) e.Word("BreakStore");
  // Any StoreOnBreak other than Leave and On is written as No_BreakStore.
  if (p.StoreOnBreak != Leave_ProtTree && p.StoreOnBreak != On_ProtTree) e.Word("No_BreakStore");
  if (p.Close) e.Word("Close");
  if (p.NewFile) e.Word("NewFile");
  if (p.Status) e.Word("Status");
  if (p.Update) {
    e.Word("Update");
    // Update ends the list, so NewExperiment and NewGroup are not written after it.
    return;
  }
  if (p.NewExperiment || p.NewGroup) {
    e.Word(p.NewExperiment ? "NewExperiment" : "NewGroup");
    if (p.Name[0] != 0) {
      e.Next();
      l.Loose(p.Name, 80);
      // After the quoted name comes a blank.
      l.Add(" ");
    }
  }
}

void Text(Line& l, const ProtocolEventRecord& ev) {
  const ProtTextParams& p = ev.P.Text;
  if (p.Text[0] == 0) {
    // An empty text is written as UNDEFINED, with no quotes.
    l.Add(": UNDEFINED");
    return;
  }
  l.Add(":");
  if (ev.Type == SweepLabelEvent_ProtTree && p.Selected) l.Add(" selected");
  l.Add(" ");
  l.Loose(p.Text, 80);
}

// These sources are compared with a right side; the other sources are conditions on their own.
bool TakesComparison(uint8_t kind) { return kind <= UserSource_ProtTree || kind == IconSource_ProtTree || kind == RepeatSource_ProtTree || kind == SweepSource_ProtTree; }

void Source(Line& l, const ProtIfParams& p, uint8_t kind, uint8_t index, bool last) {
  static const char* const words[] = {"RepeatCount", "SweepCount", "LastSweep", "Aborted", "SelectionFailed"};
  switch (kind) {
    case AdSource_ProtTree:
      l.Add("AD-");
      l.Int(index);
      break;
    case DigitalSource_ProtTree:
      l.Add("Dig-");
      l.Int(index);
      break;
    case AmplSource_ProtTree:
      ParamName(l, index);
      break;
    case AnalysisSource_ProtTree:
      l.Add("Analysis-");
      l.Int(index + 1);
      break;
    case UserSource_ProtTree:
      UserValue(l, index);
      break;
    case KeySource_ProtTree:
      l.Add("Key = ");
      Key(l, p.Key);
      break;
    case IconSource_ProtTree:
      l.Add("Icon ");
      l.Strict(p.Text, 80, ' ');
      break;
    case RepeatSource_ProtTree:
    case SweepSource_ProtTree:
    case LastSweepSource_ProtTree:
    case AbortedSource_ProtTree:
    case SelectionFailedSource_ProtTree:
      // The five cases index words by their distance from RepeatSource_ProtTree, which needs them
      // numbered consecutively in the order of words.
      l.Add(words[kind - RepeatSource_ProtTree]);
      break;
    case BreakSource_ProtTree:
      l.Add("Break ");
      l.Loose(p.Text, 80);
      break;
    case BatchSource_ProtTree:
    case SerialSource_ProtTree:
    case SeriesNameSource_ProtTree:
      l.Add(kind == BatchSource_ProtTree ? "BatchComm" : kind == SerialSource_ProtTree ? "SerialComm" : "SeriesName");
      l.Add(" contains");
      if (p.Comparison == NotContains_ProtTree) l.Add(" not");
      l.Add(" ");
      l.Loose(p.Text, 80);
      break;
    case OverflowSource_ProtTree:
      l.Add("Overflow");
      break;
    case TrueSource_ProtTree:
      l.Add("TRUE");
      break;
    case FalseSource_ProtTree:
      l.Add("FALSE");
      break;
    default:
      break;
  }
  (void)last;
}

void If(Line& l, const ProtIfParams& p) {
  const bool abs = p.Comparison == AbsGreater_ProtTree || p.Comparison == AbsLess_ProtTree;
  const bool compared = TakesComparison(p.LeftSource);
  // "ABS( " is closed by the " ) > " or " ) < " entry of the comparisons table. Example: an
  // abs-greater test of AD-1 gives ": ABS( AD-1 ) > " followed by the right side.
  l.Add(abs && compared ? ": ABS( " : ": ");
  Source(l, p, p.LeftSource, p.LeftIndex, !compared);
  if (!compared) return;
  static const char* const comparisons[] = {" > ", " < ", " ) > ", " ) < ", " = ", " <> ", " MOD ", " invalid"};
  // A comparison at or above InvalidCompare_ProtTree is written as " invalid", and the return that
  // follows leaves out the right side.
  l.Add(comparisons[p.Comparison <= InvalidCompare_ProtTree ? p.Comparison : InvalidCompare_ProtTree]);
  if (p.Comparison >= InvalidCompare_ProtTree) return;
  if (p.RightSource == ConstantSource_ProtTree)
    l.Eng(p.Constant, 8, "");
  else
    Source(l, p, p.RightSource, p.RightIndex, true);
  // A tolerance is written only for = and <>, only when it is non-zero, and never against a
  // digital right side.
  if ((p.Comparison == Equal_ProtTree || p.Comparison == NotEqual_ProtTree) && p.RightSource != DigitalSource_ProtTree &&
      p.Tolerance != 0.0) {
    l.Add(" +/-");
    l.Eng(p.Tolerance, 8, "");
  }
}

void LockIn(Line& l, const ProtLockInParams& p) {
  l.Add(": ");
  if (p.CmGiven) l.Listed("CM-range=", p.CmRange);
  if (p.GmGiven) l.Listed("GM-range=", p.GmRange);
  if (p.GsGiven) l.Listed("GS-range=", p.GsRange);
  if (p.Write == On_ProtTree)
    l.Add("WriteON");
  else if (p.Write == Off_ProtTree)
    l.Add("WriteOFF");
  else
    l.DropComma();
}

void Analysis(Line& l, const ProtAnalysisParams& p) {
  l.Add(": ");
  switch (p.Mode) {
    case NamedAnalysis_ProtTree:
      if (p.Method[0] == 0)
        l.Add("UNDEFINED");
      else
        l.Strict(p.Method, 80, ',');
      break;
    case SpecifiedAnalysis_ProtTree: l.Add("Specified"); break;
    case AutoAnalysis_ProtTree: l.Add("Auto"); break;
    case AssignedAnalysis_ProtTree: l.Add("Assigned"); break;
    case OffAnalysis_ProtTree: l.Add("Off"); break;
    // Any mode not named above is written as Keep.
    default: l.Add("Keep"); break;
  }
  if (p.Wipe == 1) l.Add(", Wipe All");
  // Wipe 1 means all graphs; a larger value n names graph n - 1, so Wipe 3 writes "Wipe-2".
  if (p.Wipe > 1) {
    l.Add(", Wipe-");
    l.Int(p.Wipe - 1);
  }
  if (l.file || p.ApplyGraphs) {
    l.Add(p.ApplyGraphs ? ", Graph(Y)=" : ", Graph(N)=");
    l.Set16(p.Graphs1, 16);
    l.Add(",");
    l.Set16(p.Graphs2, 16);
  }
}

// SetPgf and Value both use these words, indexed by the operation's offset within its group.
const char* const GroupWords[] = {" = ", " INC ", " DEC ", " MUL ", " DIV "};

void SetPgf(Line& l, const ProtSetPgfParams& p) {
  l.Add(": PgfParam-");
  l.Int(p.Param + 1);
  if (p.Operation > PgfDiv_ProtTree + PgfUserOffset_ProtTree) {
    l.Add(" ??? ");
    return;
  }
  // Adding PgfUserOffset_ProtTree gives the same operation with a user value as operand, so the
  // remainder picks the word: operation PgfUserOffset_ProtTree + 1 writes " INC " followed by a
  // user value.
  l.Add(GroupWords[p.Operation % PgfUserOffset_ProtTree]);
  if (p.Operation >= PgfUserOffset_ProtTree)
    UserValue(l, p.UserIndex);
  else
    l.Eng(p.Constant, 8, "");
}

void Photometry(Line& l, const ProtPhotometryParams& p) {
  l.Add(":");
  if (p.SetRest) l.Add(" SetRest, ");
  if (p.RestGiven) l.Listed(" Rest= ", p.Rest);
  if (p.WavelengthGiven) l.Listed("Wavel= ", p.Wavelength);
  if (p.SpeedGiven) {
    l.Add("Speed= ");
    l.Int(p.Speed);
    l.Add(", ");
  }
  // Close takes precedence over Open; with neither, the last ", " is dropped.
  if (p.Close)
    l.Add("Close");
  else if (p.Open)
    l.Add("Open");
  else
    l.DropComma();
}

void Repeat(Line& l, ProtRepeatParams& p) {
  // With an owner set, only the owner is written and the repeat settings are left out.
  if (p.Owner[0] != 0) {
    l.Add(": Owner=");
    l.Field(p.Owner, 32);
    return;
  }
  // A period below 1 ms, and an increment below 1 ms in magnitude, are stored back as 0.
  if (p.Period < 0.001) p.Period = 0.0;
  if (std::fabs(p.Increment) < 0.001) p.Increment = 0.0;
  // Besides infinite and per-sweep repeats, the count form writes, for example, ": 5 x" followed
  // by the period.
  if (p.Mode == RepeatInfinite_ProtTree) {
    l.Add(": inf");
  } else if (p.Mode == RepeatPerSweep_ProtTree) {
    l.Add(": sweeps");
  } else {
    l.Add(": ");
    l.Int(p.Count);
    l.Add(" x");
  }
  l.Eng(p.Period, 7, "s");
  if (p.Increment != 0.0) {
    l.Add(", inc.");
    l.Eng(p.Increment, 7, "s");
  }
}

void Solutions(Line& l, const ProtSolutionsParams& p) {
  l.Add(":");
  bool first = true;
  auto sep = [&] {
    if (!first) l.Add(",");
    first = false;
  };
  if (p.InternalGiven) {
    sep();
    l.Add(" Int=");
    l.Int(p.Internal);
  }
  if (p.ExternalGiven) {
    sep();
    l.Add(" Ext=");
    l.Int(p.External);
  }
  // The amplifier index is written only when ShowSol is 2 and there are two amplifiers; then a ","
  // follows the Set text, which is why strict reading is checked against ','.
  const bool ampl = Settings_Setup.ShowSol == 2 && State_StimBase.TwoAmplifiers;
  if (p.SetGiven) {
    sep();
    l.Add(" Set=");
    l.Strict(p.SetText, 80, ampl ? ',' : 0);
  }
  if (ampl) {
    sep();
    l.Add(" Ampl=");
    l.Int(p.AmplIndex + 1);
  }
}

void ValueTarget(Line& l, uint8_t target) {
  // Targets 0 and 1 are the two user parameters; from FirstValueTarget_ProtTree on, a target names
  // user value target - FirstValueTarget_ProtTree, so FirstValueTarget_ProtTree + 2 is Value-3 in
  // the file.
  if (target <= 1) {
    if (l.file) {
      l.Add(target == 0 ? "User-1" : "User-2");
    } else {
      const ParameterChannel& c = target == 0 ? Settings_Setup.UserParam1 : Settings_Setup.UserParam2;
      l.Field(c.name, 32);
    }
    return;
  }
  UserValue(l, int32_t(target) - FirstValueTarget_ProtTree);
}

void Value(Line& l, const ProtValueParams& p) {
  l.Add(": ");
  ValueTarget(l, p.Target);
  const uint8_t op = p.Operation;
  // Copy modes 1 to 3 add a copy clause after the value; 0 adds none.
  const bool copyNext = p.CopyMode >= 1 && p.CopyMode <= 3;
  // Operations form groups (constant, item, amplifier parameter, user value, analysis); each group
  // indexes GroupWords by the operation minus the group's first value.
  if (op <= ValMod_ProtTree) {
    static const char* const words[] = {" = ", " INC ", " MUL ", " MOD "};
    l.Add(words[op]);
    l.Eng(p.Constant, 8, "");
  } else if (op == ValKeep_ProtTree) {
    // Keep writes nothing when a copy clause follows, since that clause says all there is.
    if (!copyNext) l.Add(" keep");
  } else if (op < ValAmpl_ProtTree) {
    l.Add(GroupWords[op - ValItem_ProtTree]);
    if (p.Text[0] == 0)
      l.Add("UNDEFINED");
    else
      l.Strict(p.Text, 64, copyNext ? ',' : 0);
  } else if (op < ValUser_ProtTree) {
    l.Add(GroupWords[op - ValAmpl_ProtTree]);
    ParamName(l, p.SourceIndex);
  } else if (op < ValAnalysis_ProtTree) {
    l.Add(GroupWords[op - ValUser_ProtTree]);
    UserValue(l, p.SourceIndex);
  } else if (op < ValEquation_ProtTree) {
    l.Add(GroupWords[op - ValAnalysis_ProtTree]);
    l.Add("Analysis-");
    l.Int(p.SourceIndex + 1);
  } else if (op == ValEquation_ProtTree) {
    if (l.file) {
      l.Add(" = equation: ");
      l.Strict(p.Text, 64, copyNext ? ',' : 0);
    } else {
      l.Add(" = ");
      l.Field(p.Text, 64);
    }
  } else if (op == ValInput_ProtTree) {
    l.Add(" = Input");
    char upper[65] = "";
    Capitalize_Strings(ConstStringRef(p.Text, 63), upper);
    // The title is compared in capitals, so a default title written in any letter case is left
    // out.
    if (p.Text[0] != 0 && std::strcmp(upper, "-- TITLE --") != 0) {
      l.Add(", title=");
      l.Strict(p.Text, 64, copyNext ? ',' : 0);
    }
  } else if (op == ValBatch_ProtTree) {
    l.Add(" = BatchCommValue");
  }
  if (copyNext) {
    // The copy clause gets a leading "," only when something was written before it.
    if (op != ValKeep_ProtTree) l.Add(",");
    static const char* const modes[] = {"", " copy", " add", " multiply"};
    l.Add(modes[p.CopyMode]);
    l.Add(" to ");
    if (p.CopyTarget[0] == 0)
      l.Add("UNDEFINED");
    else
      l.Loose(p.CopyTarget, 64);
  }
}

void Switch(Line& l, const ProtSwitchParams& p) {
  char name[64] = "";
  Hook_AppendTarget_WindowSwitch(p.Target, StringRef(name));
  // The file quotes the target for the strict reader; the list writes " to " and the bare name.
  if (l.file) {
    l.Add(": ");
    l.Strict(name, 64, 0);
  } else {
    l.Add(" to ");
    l.Add(name);
  }
}

void Wait(Line& l, ProtWaitParams& p) {
  // A time below 1 ms is stored back as 0; any kind not named below is written as an absolute
  // time.
  if (p.Time < 0.001) p.Time = 0.0;
  switch (p.Kind) {
    case WaitRelative_ProtTree:
      l.Add(": rel ");
      l.Eng(p.Time, 7, "s");
      break;
    case WaitIcon_ProtTree:
      l.Add(": Icon");
      break;
    case WaitKey_ProtTree:
      if (p.AnyKey) {
        l.Add(": AnyKey");
      } else {
        l.Add(": Key = ");
        Key(l, p.Key);
      }
      break;
    case WaitAlert_ProtTree:
      l.Add(": Alert= ");
      l.Loose(p.AlertText, 80);
      break;
    default:
      l.Add(": abs ");
      l.Eng(p.Time, 7, "s");
      break;
  }
}

void WriteValue(Line& l, const ProtWriteValueParams& p) {
  l.Add(": ");
  if (p.Text) l.Add("Text, ");
  if (p.Batch) l.Add("Batch, ");
  if (p.Alert) l.Add("Alert, ");
  // The Note flag is written only when it is off, as NoNote.
  if (!p.Note) l.Add("NoNote, ");
  if (p.Audit) l.Add("Audit, ");
  // LF is written in the list only together with a note, and in the file whenever it is set.
  if (p.LineFeed && (p.Note || l.file)) l.Add("LF, ");
  l.Strict(p.Label, 64, ',');
  l.Add(", ");
  l.Loose(p.Address, 64);
}

void TraceBuffer(Line& l, const ProtTraceBufferParams& p) {
  l.Add(": ");
  if (p.Operation != 0) {
    // Traces 0..31 are written Trace-1..Trace-32; from 32 on they are written SBuffer-1 and up.
    if (p.Trace > 31) {
      l.Add("SBuffer-");
      l.Int(p.Trace - 31);
    } else {
      l.Add("Trace-");
      l.Int(p.Trace + 1);
    }
    static const char* const ops[] = {"", " add to ", " subtract from ", " accumulate in ", " deaccumulate from "};
    l.Add(p.Operation <= 4 ? ops[p.Operation] : " ");
  }
  l.Add("Buffer-");
  l.Int(p.Buffer + 1);
  if (p.Clear) l.Add(", clear");
  // Mode 1 adds a scaling with factor and offset, taken from the buffer (B) or the trace (T); mode
  // 2 adds an equation.
  if (p.Mode == 1) {
    l.Add(p.OfBuffer ? ", scale(B)=" : ", scale(T)=");
    l.Eng(p.Factor, 8, "");
    l.Add(",");
    l.Eng(p.Offset, 8, "");
  }
  if (p.Replace != 0) {
    l.Add(", Replace-");
    l.Int(p.Replace);
  }
  if (p.Show) l.Add(", Osci");
  if (p.ToAnalysis) l.Add(", Analysis");
  if (p.Mode == 2) {
    l.Add(", equation=");
    if (p.Equation[0] == 0)
      l.Add("UNDEFINED");
    else
      l.Loose(p.Equation, 128);
  }
}

void Chain(Line& l, const ProtChainParams& p) {
  if (p.Name[0] == 0) {
    l.Add(": UNDEFINED");
    return;
  }
  l.Add(": ");
  // The next character is ',' only when ", return" follows.
  l.Strict(p.Name, 80, p.Return ? ',' : 0);
  if (p.Return) l.Add(", return");
}

void Replay(Line& l, const ProtReplayParams& p) {
  l.Add(": ");
  // Level 0 writes "Nothing". Modes 0 to 2 select and higher modes replay, and the mode modulo 3
  // picks Last, Present or Next: mode 5 gives "Replay Next".
  if (p.Level == 0) {
    l.Add("Nothing");
  } else {
    l.Add(p.Mode <= 2 ? "Select " : "Replay ");
    const uint8_t step = p.Mode % 3;
    l.Add(step == 0 ? "Last " : step == 2 ? "Next " : "Present ");
    static const char* const levels[] = {"", "Root", "Group", "Series", "Sweep", "Trace"};
    if (p.Level <= 5) l.Add(levels[p.Level]);
  }
  if (p.MarkedOnly) l.Add(", Marked");
  if (p.WipeOsci) l.Add(", WipeOsci");
  if (p.WipeAnalysis) l.Add(", WipeAnalysis");
}

void Rastova(Line& l, const ProtRastovaParams& p) {
  Listed e{l};
  // "rel" is written only when at least one axis is given.
  if (p.Relative && (p.XGiven || p.YGiven || p.ZZGiven || p.ZGiven)) e.Word("rel");
  const struct {
    bool given;
    const char* word;
    double value;
  } axes[] = {{p.XGiven, "xx=", p.X}, {p.YGiven, "yy=", p.Y}, {p.ZZGiven, "zz=", p.ZZ}, {p.ZGiven, "z=", p.Z}};
  for (const auto& a : axes) {
    if (!a.given) continue;
    e.Word(a.word);
    l.Eng(a.value, 8, "m");
  }
  // Scan values 1 to 12 name RastovaScanWords_ProtDecode[Scan - 1]; any other value writes no scan
  // word.
  if (p.Scan >= 1 && p.Scan <= 12) e.Word(RastovaScanWords_ProtDecode[p.Scan - 1]);
  if (p.Back) e.Word("back");
}

// trailing tells the strict check whether more text follows the second text.
void TwoTexts(Line& l, const char* a, const char* b, bool trailing) {
  l.Add(": ");
  l.Strict(a, 80, ',');
  l.Add(", ");
  l.Strict(b, 80, trailing ? ',' : 0);
}

void SqrVoltamm(Line& l, const ProtSqrVoltammParams& p) {
  Listed e{l};
  e.Word("Rate=");
  l.Eng(p.Rate, 8, "V/s");
  e.Word("From=");
  l.Eng(p.From, 8, "V");
  e.Word("To=");
  l.Eng(p.To, 8, "V");
  if (p.Keep) e.Word("Keep");
  e.Word("Ampl=");
  l.Eng(p.Amplitude, 8, "V");
  e.Word("Tau=");
  l.Eng(p.Tau, 8, "s");
  e.Word("Left=");
  // The limits are stored as fractions and written as rounded percentages: 0.25 becomes "25%".
  l.Int(int32_t(std::lround(p.LeftLimit * 100.0)));
  l.Add("%");
  e.Word("Right=");
  l.Int(int32_t(std::lround(p.RightLimit * 100.0)));
  l.Add("%");
  const struct {
    bool on;
    const char* word;
  } flags[] = {{p.IMon, "I-mon"}, {p.EMon, "E-mon"}, {p.ISub, "I-sub"}, {p.IForw, "I-forw"}, {p.IRev, "I-rev"},
               {p.IDiff, "I-diff"}, {p.EMean, "E-mean"}, {p.Relative, "Rel"}, {p.Alternate, "Alt"}};
  for (const auto& f : flags)
    if (f.on) e.Word(f.word);
  if (p.Cycles > 1) {
    e.Word("Cycles=");
    l.Int(p.Cycles);
  }
  // Peaks 0 and 1 write NoPeak and AutoPeak; any higher value writes the first range, and 3 adds a
  // second one.
  if (p.Peaks == 0) {
    e.Word("NoPeak");
  } else if (p.Peaks == 1) {
    e.Word("AutoPeak");
  } else {
    e.Word("Peak1=");
    l.Eng(p.Peak1From, 8, "V");
    l.Add(" to");
    l.Eng(p.Peak1To, 8, "V");
    if (p.Peaks == 3) {
      e.Word("Peak2=");
      l.Eng(p.Peak2From, 8, "V");
      l.Add(" to");
      l.Eng(p.Peak2To, 8, "V");
    }
  }
}

void Cv(Line& l, const ProtCvParams& p) {
  Listed e{l};
  if (p.UseInitial) {
    e.Word("UseEinit");
  } else {
    e.Word("Start=");
    l.Eng(p.Start, 7, "V");
    if (p.Keep) e.Word("Keep");
  }
  e.Word("Rev1=");
  l.Eng(p.Reversal1, 7, "V");
  e.Word("Rev2=");
  l.Eng(p.Reversal2, 7, "V");
  e.Word("Rate=");
  l.Eng(p.Rate, 7, "V");
  // The cycle count and the three increments are written only with more than one cycle.
  if (p.Cycles > 1) {
    e.Word("Cycles=");
    l.Int(p.Cycles);
    e.Word("RevInc1=");
    l.Eng(p.Reversal1Increment, 7, "V");
    e.Word("RevInc2=");
    l.Eng(p.Reversal2Increment, 7, "V");
    e.Word("RateInc=");
    l.Eng(p.RateIncrement, 7, "V");
  }
  e.Word("Amin=");
  l.Eng(p.AMin, 7, "V");
  e.Word("Amax=");
  l.Eng(p.AMax, 7, "V");
  e.Word("Cmin=");
  l.Eng(p.CMin, 7, "V");
  e.Word("Cmax=");
  l.Eng(p.CMax, 7, "V");
  if (p.Range) e.Word("Range");
  if (p.BaselineCursors) e.Word("BCursors");
  if (p.EndCycle) e.Word("EndCycle");
  // The duration is written in the file form only.
  if (l.file) {
    e.Word("Dur=");
    l.Eng(p.Duration, 7, "s");
  }
}

void Eis(Line& l, const ProtEisParams& p) {
  Listed e{l};
  e.Word("StartFreq=");
  l.Eng(p.StartFrequency, 8, "Hz");
  e.Word("EndFreq=");
  l.Eng(p.EndFrequency, 8, "Hz");
  e.Word("Sine=");
  l.Eng(p.Amplitude, 8, "V");
  e.Word("FreqPerDec=");
  l.Int(p.PerDecade);
  e.Word("Cycles=");
  l.Int(p.Cycles);
  e.Word("Skip=");
  l.Int(p.Skip);
  if (p.Theoretical) e.Word("TheoStim");
  if (p.Range) e.Word("Range");
  if (p.Table) e.Word("Table");
  if (p.Calibration) e.Word("Calib");
}

void SolChanger(Line& l, const ProtSolChangerParams& p) {
  l.Add(": Solution=");
  // Solution 0 is written as "off".
  if (p.Solution == 0)
    l.Add("off");
  else
    l.Int(p.Solution);
  if (p.MarkerGiven) {
    l.Add(", Marker=");
    l.Strict(p.Marker, 80, 0);
  }
}

// The event is taken as non-const because several writers store snapped values back into it.
void Parameters(Line& l, ProtocolEventRecord& ev) {
  auto& P = ev.P;
  switch (ev.Type) {
    case AcquireEvent_ProtTree: Acquire(l, P.Acquire); break;
    case SeriesEvent_ProtTree:
    case SweepEvent_ProtTree: Series(l, P.Series); break;
    case AmplifierEvent_ProtTree: Amplifier(l, P.Amplifier); break;
    case BreakEvent_ProtTree: Break(l, P.Break); break;
    case DigFilterEvent_ProtTree: DigFilter(l, P.DigFilter); break;
    case SetOsciEvent_ProtTree: SetOsci(l, P.SetOsci); break;
    case FileEvent_ProtTree: File(l, P.File); break;
    case GotoEvent_ProtTree:
    case GotoMarkEvent_ProtTree:
    case CommandEvent_ProtTree:
    case SerialEvent_ProtTree:
    case SweepLabelEvent_ProtTree: Text(l, ev); break;
    case IfEvent_ProtTree:
    case ElsifEvent_ProtTree: If(l, P.If); break;
    case LockInEvent_ProtTree: LockIn(l, P.LockIn); break;
    case AnalysisEvent_ProtTree: Analysis(l, P.Analysis); break;
    case SetPgfEvent_ProtTree: SetPgf(l, P.SetPgf); break;
    case PhotometryEvent_ProtTree: Photometry(l, P.Photometry); break;
    case RepeatEvent_ProtTree: Repeat(l, P.Repeat); break;
    case SetDacEvent_ProtTree:
      // Volts below 0.0001 V in magnitude are stored back as 0.
      if (std::fabs(P.SetDac.Volts) < 0.0001) P.SetDac.Volts = 0.0;
      l.Add(": DA-");
      l.Int(P.SetDac.Channel);
      l.Add(" = ");
      l.Eng(P.SetDac.Volts, 8, "V");
      break;
    case SetOneDigEvent_ProtTree:
      l.Add(": Dig-");
      l.Int(P.SetOneDig.Bit);
      l.Add(P.SetOneDig.High ? " high" : " low");
      break;
    case SetAllDigEvent_ProtTree:
      l.Add(": ");
      // The output set is DigitalOutputs() bits wide.
      l.Set16(P.SetAllDig.Outputs, DigitalOutputs());
      break;
    case SolutionsEvent_ProtTree: Solutions(l, P.Solutions); break;
    case ValueEvent_ProtTree: Value(l, P.Value); break;
    case SwitchEvent_ProtTree: Switch(l, P.Switch); break;
    case WaitEvent_ProtTree: Wait(l, P.Wait); break;
    case WriteValueEvent_ProtTree: WriteValue(l, P.WriteValue); break;
    case TraceBufferEvent_ProtTree: TraceBuffer(l, P.TraceBuffer); break;
    case ChainEvent_ProtTree: Chain(l, P.Chain); break;
    case ReplayEvent_ProtTree: Replay(l, P.Replay); break;
    case RastovaEvent_ProtTree: Rastova(l, P.Rastova); break;
    case LaunchEvent_ProtTree:
      if (P.Launch.Application[0] == 0)
        l.Add(": UNDEFINED");
      else
        TwoTexts(l, P.Launch.Application, P.Launch.Document, false);
      break;
    case ExportEvent_ProtTree:
      // A "," follows the second text only when full or overwrite is written after it.
      TwoTexts(l, P.Export.Text1, P.Export.Text2, P.Export.Full || P.Export.Overwrite);
      if (P.Export.Full) l.Add(", full");
      if (P.Export.Overwrite) l.Add(", overwrite");
      break;
    case SqrVoltammEvent_ProtTree: SqrVoltamm(l, P.SqrVoltamm); break;
    case OcpEvent_ProtTree:
      l.Add(": Duration=");
      l.Eng(P.Ocp.Duration, 8, "s");
      if (P.Ocp.SetOcp) l.Add(", SetOCP");
      break;
    case CvEvent_ProtTree: Cv(l, P.Cv); break;
    case EisEvent_ProtTree: Eis(l, P.Eis); break;
    case SolChangerEvent_ProtTree: SolChanger(l, P.SolChanger); break;
    default: break;  // no parameters
  }
}

int32_t PrintedLevel(uint8_t type, int32_t level) {
  // Comments and goto marks are not indented; Elsif, Else, EndIf and EndRepeat are printed one
  // level out, so at level 2 an Else gets one indent of three blanks.
  switch (type) {
    case CommentEvent_ProtTree:
    case GotoMarkEvent_ProtTree: return 0;
    case ElsifEvent_ProtTree:
    case ElseEvent_ProtTree:
    case EndIfEvent_ProtTree:
    case EndRepeatEvent_ProtTree: return level - 1;
    default: return level;
  }
}

}  // namespace

const char* const RastovaScanWords_ProtDecode[12] = {
    "TipDown",    "2D-Scan",      "3D-Scan",      "Matrix",      "Template",    "Const-Dist",
    "Const-Dist-Matrix", "SF-Spectra", "Const-Dist-Distance", "Triggered-TD", "Fast3D-Scan", "Fast-Matrix"};

// Key codes 2 to 47 count as keys; any other code is written as "none".
bool ValidKey_ProtDecode(uint8_t keyCode) { return keyCode >= 2 && keyCode <= 47; }

void AppendKey_ProtDecode(const ProtocolKeyRecord& key, StringRef text) {
  if (!ValidKey_ProtDecode(key.KeyCode)) {
    Concat_Strings(text, "none");
    return;
  }
  const int32_t before = Length_Strings(text);
  Hook_AppendKey_MacrosTools(key.KeyCode, key.KeyChar, 0, false, true, true, text);
  // When the hook appends nothing, "none" is written, so the key's part of the text is never
  // empty.
  if (Length_Strings(text) == before) Concat_Strings(text, "none");
}

bool DecodeEvent_ProtDecode(ProtocolEventRecord* event, int32_t number, int32_t level, StringRef text, bool fileForm) {
  // The fault is cleared before the null check, so it also reads false after a null event.
  StrictTextFault_ProtDecode = false;
  Clear_Strings(text);
  if (event == nullptr) return false;
  ProtocolEventRecord& ev = *event;
  // The keyword is rewritten from the type, so the name field always matches the type it is
  // written with.
  EventToString_ProtASCII(&ev);
  // A delay below 1 ms is stored back as 0.
  if (ev.Delay < 0.001) ev.Delay = 0.0;
  Line l;
  l.file = fileForm;
  l.s.reserve(160);
  if (!fileForm) {
    if (ev.Type == CommentEvent_ProtTree) {
      l.Add("    ");
    } else {
      char b[16] = "";
      // A skipped event shows "  #" in place of its number, which is written 3 wide.
      if (ev.Skip)
        Assign_Strings(b, "  #");
      else
        Integer_Decode(number, b, 3);
      l.Add(b);
      l.Add(":  ");
    }
  }
  // A comment line is ";" followed by its text, with no indent, delay or parameters.
  if (ev.Type == CommentEvent_ProtTree) {
    l.Add(";");
    l.Field(ev.P.Text.Text, 80);
    Assign_Strings(text, ConstStringRef(l.s.c_str(), int32_t(l.s.size())));
    return true;
  }
  const int32_t printed = PrintedLevel(ev.Type, level);
  for (int32_t i = 0; i < printed; ++i) l.Add("   ");
  // In the file, the skip mark comes after the indent and just before the keyword.
  if (fileForm && ev.Skip) l.Add("#");
  const size_t keywordStart = l.s.size();
  l.Field(ev.Name, EventNameSize_ProtTree);
  // EndIf and EndRepeat are written as the bare keyword.
  if (ev.Type != EndIfEvent_ProtTree && ev.Type != EndRepeatEvent_ProtTree) {
    if (fileForm) {
      // The do-while adds at least one blank even when the keyword fills the whole width; a
      // shorter keyword is padded to EventNameSize_ProtTree characters.
      do l.AddChar(' ');
      while (l.s.size() - keywordStart < size_t(EventNameSize_ProtTree));
      l.Add(" (");
      l.Eng(ev.Delay, 7, "s");
      l.Add(")");
    }
    Parameters(l, ev);
  }
  // The whole line is copied into the caller's text, which cuts it to that text's capacity.
  Assign_Strings(text, ConstStringRef(l.s.c_str(), int32_t(l.s.size())));
  return true;
}
