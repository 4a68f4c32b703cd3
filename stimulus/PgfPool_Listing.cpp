/*
 * Builds a text listing of one stimulation sequence and sends it to the terminal or to a paste
 * buffer. ShowStimulation_PgfPool writes the header, timing, start and trigger lines, then calls
 * ChannelLines for each channel in tree order. ChannelLines writes the channel's acquisition,
 * leak, output, amplifier, lock-in, spectroscopy and build-instruction lines, then one row per
 * segment. Each line is assembled in a fixed 512-character buffer by the small append helpers and
 * emitted through one Listing, so the destination is chosen once, before the first line is
 * written.
 */
#include <cstring>

#include "appenv/ScrapUtil.h"
#include "dialogs/DialogUt.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "stimulus/PgfPool.h"
#include "stimulus/StimDecode.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

// The text listing of a sequence: timing, trigger, channels, leaks, segments.

namespace {

using Line = char[512];

// Sends each finished line to the paste buffer when one was created, otherwise to the terminal.
struct Listing {
  BufferDescriptor* paste = nullptr;
  void Write(ConstStringRef line) {
    if (paste != nullptr)
      Append_BufferText(paste, line);
    else
      WriteLine_TermIO(line);
  }
};

void Add(StringRef line, const char* text) { Concat_Strings(line, ConstStringRef(text, int32_t(std::strlen(text)) - 1)); }
void Real(StringRef line, double x) { Engineering_Decode(x, line, 7); }
void Factor(StringRef line, double x) { Fixed_Decode(x, line, 5, 2); }
// TRUE gets a leading blank so both values take five characters.
void Bool(StringRef line, bool b) { Add(line, b ? " TRUE" : "FALSE"); }
void Int(StringRef line, int32_t n, int32_t width = 0) { Integer_Decode(n, line, width); }

// Program kinds ordered up to KindAnalysis_StimBase get patch wording: the leak block always,
// named clamp modes, the HT-template line and amperes scaled by 1e-9.
bool PatchKind() { return ProgramKind_StimBase <= KindAnalysis_StimBase; }

// Names the output of the channel; modes not handled here print "off".
void DaName(StringRef line, const StimChannelRecord* c) {
  switch (c->DacMode) {
    case ModeAnalog_Stim: Add(line, "DA-"); Int(line, c->DacChannel); break;
    case ModeDigitalPort_Stim: Add(line, "digital"); break;
    case ModeDigitalBit_Stim:
      // Only bits 0 to 15 are named, e.g. bit 3 gives "dig-3"; any other bit number prints
      // "illegal".
      if (c->DacBit >= 0 && c->DacBit <= 15) {
        Add(line, "dig-");
        Int(line, c->DacBit);
      } else {
        Add(line, "illegal");
      }
      break;
    case ModeVirtual_Stim: Add(line, "Virtual"); break;
    default: Add(line, "off"); break;
  }
}

void AdName(StringRef line, const StimChannelRecord* c) {
  switch (c->AdcMode) {
    case ModeAnalog_Stim: Add(line, "AD-"); Int(line, c->AdcChannel); break;
    case ModeDigitalPort_Stim: Add(line, "digital"); break;
    case ModeDigitalBit_Stim: Add(line, "dig-0"); break;
    case ModeVirtual_Stim: {
      char name[64] = "";
      // Photometry kinds 1 to 5 and 11 to 15 take the photometry name; otherwise the lock-in hook
      // is asked first, then the chirp hook.
      if ((c->PhotoKind >= 1 && c->PhotoKind <= 5) || (c->PhotoKind >= 11 && c->PhotoKind <= 15))
        Hook_GetName_Photometry(c->PhotoKind, StringRef(name));
      else if (Hook_IsLockInChannel_LockIn(c))
        Hook_GetName_LockIn(c->AdcChannel, StringRef(name));
      else if (Hook_IsChirpChannel_Chirp(c))
        Hook_GetName_Chirp(c->AdcChannel, StringRef(name));
      // When no hook supplied a name, the channel is listed simply as "Virtual".
      if (name[0] == '\0') Assign_Strings(name, "Virtual");
      Concat_Strings(line, ConstStringRef(name));
      break;
    }
    default: Add(line, "off"); break;
  }
}

void IncrementWord(StringRef line, uint8_t mode) {
  // Modes 5 to 9 are the logarithmic forms of modes 0 to 4, so both share one word after the
  // "log-" prefix.
  const bool logarithmic = mode >= 5 && mode <= 9;
  if (logarithmic) Add(line, "log-");
  switch (mode) {
    case 0: case 5: Add(line, "increment, "); break;
    case 1: case 6: Add(line, "decrement, "); break;
    case 2: case 7: Add(line, "inc.interl,"); break;
    case 3: case 8: Add(line, "dec.interl,"); break;
    case 4: case 9: Add(line, "alternate, "); break;
    case 10: case 11: Add(line, "toggle,    "); break;
    default: Add(line, "???,       "); break;
  }
  // Linear words get four blanks to match the width of "log-", e.g. mode 2 gives "inc.interl,    "
  // and mode 7 "log-inc.interl,".
  if (!logarithmic) Add(line, "    ");
}

void AmplitudeWithUnit(StringRef line, const StimChannelRecord* c, double a) {
  if (c->AmplMode == 2) {
    // With amplifier mode 2 the amplitude is listed in amperes; patch kinds scale the stored value
    // by 1e-9, so 500 is listed as 5e-7 A.
    Real(line, PatchKind() ? a * 1e-9 : a);
    Add(line, "A");
  } else {
    Real(line, a);
    Add(line, "V");
  }
}

// Lines of one channel: header, acquisition, link, optional leak block, output, amplifier mode,
// optional lock-in, spectroscopy and build-instruction lines, then the segment table.
void ChannelLines(Listing& out, StimulationRecord* s, StimChannelRecord* c) {
  Line line = "CHANNEL: ";
  Int(line, GetEntry_Tree(c));
  Add(line, c->OwnSegmentTime ? ",  own segment time." : ",  channel 1 time.");
  out.Write(line);

  Assign_Strings(line, "AD-Channel [");
  Concat_Strings(line, ConstStringRef(c->AdcUnit));
  Add(line, "]: ");
  AdName(line, c);
  Add(line, ",  Comp.Factor: ");
  Int(line, c->CompressionFactor);
  Add(line, ",  Comp.Mode: ");
  // Only the low byte of the compression mode is decoded.
  Set16_Decode(uint16_t(c->CompressionMode & 0xFF), line, 8, 8);
  if (c->CompressionSkip > 0) {
    Add(line, ",  Comp.Skip: ");
    Int(line, c->CompressionSkip);
  }
  if (c->CompressionOffset != 0) {
    Add(line, ",  offset: ");
    Int(line, c->CompressionOffset);
  }
  if ((c->CompressionMode & CompressFilter_Stim) != 0) Add(line, ",  Comp.Filter ON");
  out.Write(line);

  Assign_Strings(line, "Link Channel: ");
  Int(line, c->LinkChannel);
  Add(line, ",  Rel.Segments - X: ");
  Int(line, c->RelevantXSegment);
  Add(line, ",  Y: ");
  Int(line, c->RelevantYSegment);
  Add(line, ",  Write: ");
  Bool(line, c->StoreAdc);
  Add(line, ",  Holding: ");
  Real(line, c->Holding);
  Add(line, "V");
  out.Write(line);

  // The leak block appears when the setup asks for PGF leaks or in patch kinds; otherwise nothing
  // about leaks is listed.
  if (Settings_Setup.ShowPgfLeaks || PatchKind()) {
    out.Write("LEAK SUBTRACTION:");
    Line text = "";
    if (c->LeakOn) {
      Assign_Strings(line, "No of Leaks: ");
      Int(line, s->NumberLeaks, 3);
      Add(line, ",  Size: ");
      Fixed_Decode(c->LeakSize, line, 7, 2);
      Add(line, ",  Holding: ");
      // Hold mode 0 lists the holding potential alone, 1 lists it plus an offset, any other mode
      // lists LeakHolding as an absolute value.
      if (c->LeakHoldMode == 0) {
        Add(line, "V-hold,  ");
      } else {
        if (c->LeakHoldMode == 1) Add(line, "V-hold + ");
        Real(line, c->LeakHolding);
        Add(line, "V,  ");
      }
      Add(line, "Delay: ");
      Real(line, s->LeakDelay);
      Add(line, "s");
      out.Write(line);
      Assign_Strings(text, "LeakAlternate: ");
      Bool(text, c->LeakAlternate);
      Add(text, ",  AltLeakAverage: ");
      Bool(text, c->AltLeakAverage);
    } else {
      Assign_Strings(text, "no leak pulses");
    }
    // The store mode is appended to the alternate line or to "no leak pulses"; mode 0 adds
    // nothing.
    switch (c->LeakStoreMode) {
      case 0: break;
      case 1: Add(text, ", store average"); break;
      case 2: Add(text, ", store all"); break;
      case 3: Add(text, ", not stored"); break;
      default: Add(text, ", store illegal"); break;
    }
    out.Write(text);
  }

  Assign_Strings(line, "DA-Channel [");
  Concat_Strings(line, ConstStringRef(c->DacUnit));
  Add(line, "]: ");
  DaName(line, c);
  // The reserved bit hides all other output options; otherwise each of bits 0 to 7 adds its word
  // in bit order, e.g. bits 0 and 3 give ", use StimScale, LockIn".
  if ((c->StimToDac & UseReserved_Stim) != 0) {
    Add(line, ", use reserved");
  } else {
    const char* options[] = {", use StimScale", ", relative to Vmemb", ", file template", ", LockIn",
                             ", Wavelength",    ", scaling",            ", Spectroscopy",   ", Imaging"};
    for (int32_t bit = 0; bit < 8; ++bit)
      if ((c->StimToDac & (1u << bit)) != 0) Add(line, options[bit]);
  }
  out.Write(line);

  Assign_Strings(line, "Amplifier mode: ");
  // Only patch and potentiostat kinds name the mode; other kinds leave the line with the label
  // alone, and values above 2 print "unknown".
  if (PatchKind()) {
    const char* words[] = {"any", "VoltageClamp", "CurrentClamp"};
    Add(line, c->AmplMode <= 2 ? words[c->AmplMode] : "unknown");
  } else if (ProgramKind_StimBase == KindPotentiostat_StimBase) {
    const char* words[] = {"any", "Potentiostatic", "Galvanostatic"};
    Add(line, c->AmplMode <= 2 ? words[c->AmplMode] : "unknown");
  }
  Add(line, ", Set last Seg. Ampl.: ");
  Bool(line, c->SetLastSegAmpl);
  out.Write(line);

  if ((c->StimToDac & LockInStim_Stim) != 0) {
    // Sine kind 2 lists the sine cycle and sine amplitude; any other kind lists the square cycle
    // and its positive amplitude.
    const bool sine = c->SineKind == 2;
    Assign_Strings(line, "LockIn: ");
    Real(line, sine ? c->SineCycle : c->SquareCycle);
    Add(line, "s, Ampl.: ");
    AmplitudeWithUnit(line, c, sine ? Hook_GetSineAmplitude_LockIn(c) : Hook_GetSquarePosAmplitude_LockIn(c));
    Add(line, ", V-rev.: ");
    Real(line, c->LockInVRev);
    Add(line, "V, skip: ");
    Int(line, c->LockInSkip);
    Add(line, ", average: ");
    Int(line, c->LockInAverage);
    if (c->LockInVChannel > 0) {
      Add(line, ", V-channel: ");
      Int(line, c->LockInVChannel);
    }
    out.Write(line);
  }
  if ((c->StimToDac & Spectroscopy_Stim) != 0) {
    Assign_Strings(line, "Spectroscopy: Ampl.: ");
    AmplitudeWithUnit(line, c, Hook_GetAmplitude_Chirp(c));
    Add(line, ", Start.Freq: ");
    Real(line, c->ChirpStartFreq);
    Add(line, "Hz, End.Freq: ");
    Real(line, c->ChirpEndFreq);
    Add(line, "Hz, Min.Points: ");
    Real(line, c->ChirpMinPoints);
    out.Write(line);
  }
  // An empty build instruction produces no line.
  if (c->BuildInstruction[0] != '\0') {
    Assign_Strings(line, "Build instruction: \"");
    Concat_Strings(line, ConstStringRef(c->BuildInstruction));
    Add(line, "\".");
    out.Write(line);
  }
  out.Write("   SEGMENTS:   Voltage  VFact VIncr        Duration TFact TIncr       V-inc.mode     t-inc.mode");
  // Segments are numbered from 1 and listed in tree order under the column header above.
  for (int32_t j = 1; j <= Entries_Tree(c); ++j) {
    const StimSegmentRecord* g = Segment_Stim(c, j);
    Assign_Strings(line, "");
    Int(line, j);
    Add(line, ": ");
    const char* classes[] = {"Constant,   ", "Ramp,       ", "Continuous, ",
                             "Sinewave,   ", "Squarewave, ", "Chirpwave,  "};
    Add(line, g->SegmentClass <= Chirp_Stim ? classes[g->SegmentClass] : "???,        ");
    if (c->DacMode == ModeOff_Stim) {
      Add(line, "off,                       ");
    } else if (c->DacMode > ModeDigitalBit_Stim) {
      Add(line, "???,                       ");
    } else if (g->VoltageSource == OwnValue_Stim) {
      Real(line, g->Voltage);
      Concat_Strings(line, ConstStringRef(c->DacUnit));
      Add(line, ", ");
      Factor(line, g->DeltaVFactor);
      Add(line, ", ");
      Real(line, g->DeltaVIncrement);
      Concat_Strings(line, ConstStringRef(c->DacUnit));
      Add(line, ", ");
    } else if (g->VoltageSource == HoldingSource_Stim) {
      Add(line, "holding,                   ");
    } else {
      Add(line, "parameter[");
      Int(line, g->VoltageSource, 2);
      Add(line, "],             ");
    }
    if (g->DurationSource == OwnValue_Stim) {
      Real(line, g->Duration);
      Add(line, "s, ");
      Factor(line, g->DeltaTFactor);
      Add(line, ",  ");
      Real(line, g->DeltaTIncrement);
      Add(line, "s, ");
    } else if (g->DurationSource == HoldingSource_Stim) {
      Add(line, "???,                       ");
    } else {
      Add(line, "parameter[");
      Int(line, g->DurationSource, 2);
      Add(line, "],             ");
    }
    IncrementWord(line, g->VoltageIncMode);
    IncrementWord(line, g->DurationIncMode);
    // Only segments not marked Stored_Stim get a remark.
    if (g->StoreKind != Stored_Stim) Add(line, ", not stored");
    out.Write(line);
  }
}

}  // namespace

// Lists the sequence with its channels; a nullptr sequence lists nothing.
void ShowStimulation_PgfPool(StimulationRecord* s, bool toClipboard) {
  if (s == nullptr) return;
  Listing out;
  // The paste buffer is created before any line is written, so a failed creation ends with an
  // alert and no partial listing.
  if (toClipboard) {
    out.paste = Create_Buffer("Edit.Paste", BufferOrganization::text);
    if (out.paste == nullptr) {
      WriteAlertLine_TermIO("Could not create paste buffer.");
      return;
    }
  }
  Line line = "PGF-stimulus: ";
  Concat_Strings(line, ConstStringRef(s->EntryName));
  Add(line, ",  Sequence: ");
  Int(line, GetEntry_Tree(s));
  // The second name is appended only when present.
  if (s->SecondName[0] != '\0') {
    Add(line, " - ");
    Concat_Strings(line, ConstStringRef(s->SecondName));
  }
  out.Write(line);
  out.Write("TIMING:");
  Assign_Strings(line, "NumberSweeps: ");
  Int(line, s->NumberSweeps);
  Add(line, ",  Averages: ");
  Int(line, s->Averages);
  Add(line, ",  SweepInterval: ");
  Real(line, s->SweepInterval);
  Add(line, "s,  SampleInterval: ");
  Real(line, s->SampleInterval);
  Add(line, "s");
  out.Write(line);
  Assign_Strings(line, "Wait before 1. sweep: ");
  // Printed as the inverse of NoStartWait, so TRUE means the first sweep waits.
  Bool(line, !s->NoStartWait);
  // Data start segment and delay are listed only for a segment number above 0.
  if (s->DataStartSegment > 0) {
    Add(line, ",  Data Start Segment: ");
    Int(line, s->DataStartSegment, 3);
    Add(line, ",  Delay: ");
    Real(line, s->DataStartTime);
    Add(line, "s,  ");
  }
  if (s->UseScanRates) Add(line, ", use scan rates");
  out.Write(line);
  // Trigger mode 0 prints no line; modes above 3 print "Trigger unknown".
  if (s->TriggerMode != 0) {
    Assign_Strings(line, "EXTERNAL TRIGGER MODE: ");
    const char* modes[] = {"TrigNone", "TrigSeries", "TrigSweeps, Main + Leaks", "TrigSweep, first only"};
    Add(line, s->TriggerMode <= 3 ? modes[s->TriggerMode] : "Trigger unknown");
    out.Write(line);
  }
  // A non-zero template value means an HT template in patch kinds and an automatic current range
  // in potentiostat kinds; other kinds print nothing.
  if (s->HtTemplate != 0) {
    if (PatchKind())
      out.Write(s->HtTemplate == 1   ? ConstStringRef("HT-Template for Sequential Sweeps")
                : s->HtTemplate == 2 ? ConstStringRef("HT-Template for Sequential Series")
                                     : ConstStringRef("HT-Template unknown"));
    else if (ProgramKind_StimBase == KindPotentiostat_StimBase)
      out.Write("Auto Current Range");
  }
  for (int32_t i = 1; i <= Entries_Tree(s); ++i) ChannelLines(out, s, Channel_Stim(s, i));
  // A closing empty line ends the text before the paste buffer is handed to the clipboard.
  if (toClipboard) {
    out.Write("");
    PutPasteBuffer_ScrapUtil();
  }
}
