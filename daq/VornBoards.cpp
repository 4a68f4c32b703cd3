/*
 * Sends command words to external boards as short strobed sample sequences on a Brio digital
 * output channel. Each sequence either goes out at once or is gathered in TheCache_VornBoards and
 * sent as one stimulus by FlushCache_VornBoards. Merge is the common path. It flushes when the
 * channel changes or the cache would overflow, and in cache mode overlaps consecutive commands by
 * overwriting the previous command's tail and dropping the new command's head.
 * DigitalOutState_BrioBase is shared state: Brio-2 commands and Kova4 commands store their framing
 * state back into it. Wait and SetProperties flush pending commands, and the Rell5 routines toggle
 * Mark and read the Strobe bit back.
 */
#include "daq/VornBoards.h"

#include <algorithm>
#include <span>

#include "appenv/Alert.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "storage/TellTaleFile.h"

uint16_t TheCache_VornBoards[2048];
// Without caching these still count the commands and samples sent, for the trace line, and a flush
// then only clears them.
int32_t CachedSamples_VornBoards = 0;
int32_t CachedCommands_VornBoards = 0;
int32_t MaxSamples_VornBoards = 0;
// -1 stands for no channel, so the first Merge always calls FlushCache, which returns at once
// while nothing is counted.
int32_t CachedDigOut_VornBoards = -1;
double CacheInterval_VornBoards = 0.0;
bool DoCache_VornBoards = false;
bool DoProtocol_VornBoards = false;

namespace {

constexpr uint16_t Strobe = 0x4000;
constexpr uint16_t Mark = 0x8000;
constexpr uint16_t ChipSelect = 0x0400;
// The digital output word the Rell5 box listens to.
constexpr int32_t DigitalOutChannel = 8;

void SendStimulus(int32_t channel, double interval, const uint16_t* samples, int32_t count)
{
  Stim_Brio(channel, interval, std::span<const int16_t>(reinterpret_cast<const int16_t*>(samples), size_t(count)),
            count);
}

void Merge(int32_t channel, double interval, const uint16_t* samples, int32_t count, int32_t drop,
           int32_t overwrite)
{
  if (channel != CachedDigOut_VornBoards) FlushCache_VornBoards();
  if (CachedSamples_VornBoards + count > CacheCapacity_VornBoards) {
    FlushCache_VornBoards();
    // A single command longer than the whole cache is dropped with an alert and is not counted.
    if (count > CacheCapacity_VornBoards) {
      OK_Alert("Brio-Cache overflow!");
      return;
    }
  }
  int32_t appended = count;
  if (DoCache_VornBoards) {
    CachedDigOut_VornBoards = channel;
    CacheInterval_VornBoards = interval;
    int32_t first = 0;
    // Consecutive commands share their rest samples.
    if (CachedSamples_VornBoards >= count) {
      // Example without Brio-2: 4 cached samples and a new 4-sample command with drop 0 and
      // overwrite 1. The new first sample replaces the old closing Strobe-only sample, giving 7
      // samples. With Brio-2 (drop 1, overwrite 2), 6 + 6 gives 9 samples.
      first = drop;
      CachedSamples_VornBoards -= overwrite;
    }
    appended = count - first;
    std::copy(samples + first, samples + count, TheCache_VornBoards + CachedSamples_VornBoards);
  } else {
    // The direct send calls InhibitFlush_Brio first, just as FlushCache does before its send.
    InhibitFlush_Brio();
    SendStimulus(channel, interval, samples, count);
  }
  CachedCommands_VornBoards += 1;
  CachedSamples_VornBoards += appended;
  MaxSamples_VornBoards = std::max(MaxSamples_VornBoards, CachedSamples_VornBoards);
}

// The strobed samples of one word on the command port, merged into the cache.
void CommandPort(int32_t channel, uint16_t word, bool mark, bool maskChipSelect)
{
  // With Brio closed nothing is sent or counted.
  if (Status_Brio() == Closed_Brio) return;
  const bool brio2 = GetBoardType_Brio() == Brio2_Brio;
  uint16_t w = uint16_t(word | Strobe);
  if (mark) w |= Mark;
  // Example: word 0x0123 with mark gives w 0xC123 and strobed 0x8123, so the non-Brio-2 samples
  // are 0xC123, 0x8123, 0xC123, 0x4000: Strobe pulses low once and the sequence ends with only
  // Strobe set.
  const uint16_t strobed = uint16_t(w & ~Strobe);
  if (!brio2) {
    const uint16_t samples[4] = {w, strobed, w, Strobe};
    Merge(channel, MinSamplingTime_BrioBase, samples, 4, 0, 1);
    return;
  }
  // The Brio-2 has one digital output word for the command port and the user
  // bits: the command goes out framed by the state with its control bits.
  uint16_t s = uint16_t((DigitalOutState_BrioBase & ~Mark) | Strobe);
  // The state stored back has Mark cleared and Strobe set, and ChipSelect cleared when asked, so
  // later commands start from it.
  if (maskChipSelect) s &= uint16_t(~ChipSelect);
  DigitalOutState_BrioBase = s;
  const uint16_t d = uint16_t(s | Mark);
  const uint16_t samples[6] = {d, w, strobed, w, uint16_t(d & ~ChipSelect), s};
  // Drop 1 and overwrite 2 make a following command's d replace this command's last two samples.
  Merge(channel, MinSamplingTime_BrioBase, samples, 6, 1, 2);
}

void PutDigital(uint16_t word) { SetDigital_Brio(DigitalOutChannel, word); }

}  // namespace

void SendToKova5Port_VornBoards(int32_t channel, uint16_t word, bool maskChipSelect)
{
  // Kova5 words always carry Mark.
  CommandPort(channel, word, true, maskChipSelect);
}

void SendToZento70Port_VornBoards(int32_t channel, uint16_t word)
{
  // Zento70 words carry Mark only on a Brio-2.
  CommandPort(channel, word, GetBoardType_Brio() == Brio2_Brio, false);
}

void SendToKova4Port_VornBoards(int32_t channel, uint16_t word)
{
  const uint16_t s = uint16_t((DigitalOutState_BrioBase & ~Mark) | Strobe);
  DigitalOutState_BrioBase = s;
  // Modulo 32768 clears the top bit (Mark). This path bypasses the cache and its counters, and
  // updates the shared state even when Brio is closed.
  const uint16_t v = uint16_t((word % 32768) | Strobe);
  const uint16_t samples[4] = {v, uint16_t(v & ~Strobe), v, s};
  if (Status_Brio() != Closed_Brio) SendStimulus(channel, MinSamplingTime_BrioBase, samples, 4);
}

void FlushCache_VornBoards()
{
  if (CachedCommands_VornBoards <= 0) return;
  if (DoProtocol_VornBoards) {
    // The upper-case label marks trace lines written while caching.
    WriteString_TermIO(DoCache_VornBoards ? ConstStringRef("CACHE: ") : ConstStringRef("cache: "));
    WriteTime_TermIO(GetTime_RealTime());
    WriteInt_TermIO(CachedCommands_VornBoards, 9);
    WriteInt_TermIO(CachedSamples_VornBoards, 9);
    WriteInt_TermIO(MaxSamples_VornBoards, 9);
    WriteLn_TermIO();
  }
  if (DoCache_VornBoards) {
    // The command count is reset before the send; ClearCache then resets the rest.
    CachedCommands_VornBoards = 0;
    InhibitFlush_Brio();
    SendStimulus(CachedDigOut_VornBoards, CacheInterval_VornBoards, TheCache_VornBoards, CachedSamples_VornBoards);
  }
  // Without caching a flush only resets the counters.
  ClearCache_VornBoards();
}

void ClearCache_VornBoards()
{
  CachedSamples_VornBoards = 0;
  CachedCommands_VornBoards = 0;
  // MaxSamples_VornBoards is kept as a high-water mark across flushes; only the start of tracing
  // and InitModule reset it.
  CachedDigOut_VornBoards = -1;
}

void (*Hook_Waiting_VornBoards)() = nullptr;

void Wait_VornBoards(double seconds)
{
  // Pending commands go out before the wait; once runs have ended, neither the hook nor the wait
  // runs.
  FlushCache_VornBoards();
  if (RunsEnded_BrioBase()) return;
  if (Hook_Waiting_VornBoards != nullptr) Hook_Waiting_VornBoards();
  Wait_RealTime(seconds);
}

void SetProperties_VornBoards(bool cache, bool trace)
{
  // Switching caching off sends what is pending first, so no gathered command is lost.
  if (DoCache_VornBoards && !cache) FlushCache_VornBoards();
  DoCache_VornBoards = cache;
  if (trace && !DoProtocol_VornBoards) {
    // Starting a trace resets the high-water mark and writes a header.
    MaxSamples_VornBoards = 0;
    WriteLn_TermIO();
    WriteLn_TermIO();
    WriteString_TermIO("StartTracking ");
  }
  DoProtocol_VornBoards = trace;
}

bool Rell5Present_VornBoards()
{
  // The tell-tale file counts as present without any probing.
  if (Exists_TellTaleFile("Rell5.On")) return true;
  if (Status_Brio() == Closed_Brio) return false;
  const uint16_t s = DigitalOutState_BrioBase;
  PutDigital(uint16_t(s | Mark));
  const uint16_t high = ReadDigitalIO_Brio();
  PutDigital(uint16_t(s & ~Mark));
  const uint16_t low = ReadDigitalIO_Brio();
  // The box counts as present only when the Strobe input follows Mark: set while Mark is high and
  // clear while it is low. The state is left with Mark low.
  return (high & Strobe) != 0 && (low & Strobe) == 0;
}

bool Rell5Initialize_VornBoards()
{
  if (Status_Brio() == Closed_Brio) return Exists_TellTaleFile("Rell5.On");
  const uint16_t s = uint16_t(DigitalOutState_BrioBase & ~Mark);
  // Both branches pulse Mark high and then low, keeping Strobe as the state has it, before
  // restoring the state with Mark cleared.
  if ((s & Strobe) == 0) {
    PutDigital(0x80C0);
    PutDigital(0x00C0);
  } else {
    PutDigital(0xC0C0);
    PutDigital(0x40C0);
  }
  PutDigital(s);
  return Rell5Present_VornBoards();
}

void InitTaviExtBoard_VornBoards(int32_t channel)
{
  // The four words go out through the Kova5 path with ChipSelect kept.
  for (uint16_t word : {uint16_t(0x2D10), uint16_t(0x2D20), uint16_t(0x2D40), uint16_t(0x2D80)})
    SendToKova5Port_VornBoards(channel, word, false);
}

void InitModule_VornBoards()
{
  // The cache contents and the waiting hook are not reset here.
  CachedSamples_VornBoards = 0;
  CachedCommands_VornBoards = 0;
  MaxSamples_VornBoards = 0;
  CachedDigOut_VornBoards = -1;
  CacheInterval_VornBoards = 0.0;
  DoCache_VornBoards = false;
  DoProtocol_VornBoards = false;
}
