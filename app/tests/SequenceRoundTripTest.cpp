// A sequence of the patch-clamp program's pool with every field a person can
// set away from its default, kept through the quit a signal makes (the pool
// saved to its file) and the next start in the same user's folder: every
// field the pool file holds comes back as it was, and the pulse generator
// shows the leak choice that was made ("Store Avg." came back as "No Leak").
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/MainMenus.h"
#include "app/Stellion.h"
#include "app/tests/WholeProgram.h"
#include "browser/WindowSwitch.h"
#include "dialogs/ModDialogUt.h"
#include "display/ControlDialog.h"
#include "pgfeditor/PgfBase.h"
#include "pgfeditor/PgfDialog.h"
#include "pgfeditor/PgfFill.h"
#include "pgfeditor/PgfProcs.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/tests/IOTestFolder.h"

namespace {

// Every record of a sequence as the pool file holds it, in pre-order.
using Images = std::vector<std::vector<uint8_t>>;

void Add(Images& images, void* record) {
  void* image = nullptr;
  const int32_t level = GetLevel_Tree(record);
  ASSERT_TRUE(RamToFile_StimFile(record, level, image));
  const auto* bytes = static_cast<const uint8_t*>(image);
  images.emplace_back(bytes, bytes + FileSizes_StimFile[level]);
}

Images ImagesOf(StimulationRecord* s) {
  Images images;
  if (s == nullptr) return images;
  Add(images, s);
  for (int32_t c = 1; c <= Entries_Tree(s); ++c) {
    StimChannelRecord* channel = Channel_Stim(s, c);
    Add(images, channel);
    for (int32_t g = 1; g <= Entries_Tree(channel); ++g) Add(images, Segment_Stim(channel, g));
  }
  return images;
}

StimulationRecord* Named(const char* name) {
  return FindSequence_PgfPool(PgfPoolRoot_PgfBase, ConstStringRef(name, int32_t(std::strlen(name))));
}

void Text(char* field, size_t capacity, const char* text) { std::snprintf(field, capacity, "%s", text); }

// "Test" with leak pulses before the main pulse, averaged and stored, on
// channel 1 (the board's stimulus and current monitor), every wave parameter
// of the channel set, segment values from the parameters and increments; a
// second channel records the board's other input with its own timing and
// stores each leak.
void FillTest(StimulationRecord* s) {
  Text(s->SecondName, sizeof s->SecondName, "second");
  s->DataStartSegment = 2;
  s->DataStartTime = 1e-3;
  s->SweepInterval = 2.5;
  s->LeakDelay = -0.02;
  s->FilterFactor = 3.0;
  s->NumberSweeps = 3;
  s->NumberLeaks = 4;
  s->Averages = 2;
  s->TriggerMode = 1;
  s->NoStartWait = false;
  s->UseScanRates = true;
  s->NotifyOnShow = true;
  StimChannelRecord* c = Channel_Stim(s, 1);
  c->AmplMode = 0;
  c->StimToDac = UseStimScale_Stim | RelativeToVmemb_Stim;
  c->SetLastSegAmpl = true;
  c->DacDelay = 1e-6;
  c->AdcDelay = 2e-6;
  c->Holding = -0.07;
  c->LeakHolding = -0.1;
  c->LeakSize = 0.3;
  c->LeakHoldMode = 1;
  c->LeakAlternate = c->AltLeakAverage = c->LeakOn = true;
  c->LeakStoreMode = 1;  // "Store Avg."
  c->ZeroOffsetSegment = 2;
  c->RelevantXSegment = 3;
  c->RelevantYSegment = 2;
  c->CompressionFactor = 4;
  c->CompressionSkip = 1;
  c->CompressionOffset = -1;
  c->CompressionMode = StoreAsReal_Stim | CompressMean_Stim;
  Text(c->BuildInstruction, sizeof c->BuildInstruction, "STIMSWP(1,3-5)");
  c->LockInVRev = 0.01;
  c->SineCycle = 1e-3;
  c->SineAmplitude = 0.02;
  c->SquareCycle = 2e-3;
  c->SquarePosAmplitude = 0.03;
  c->SquareNegAmplitude = -0.02;
  c->SquareDurationFactor = 0.3;
  c->SquareBaseIncrement = 0.004;
  c->ChirpStartFreq = 10.0;
  c->ChirpEndFreq = 1000.0;
  c->ChirpMinPoints = 8.0;
  c->ChirpAmplitude = 0.04;
  c->LockInSkip = 3;
  c->LockInAverage = 4;
  c->LockInVChannel = 2;
  c->ChirpSkip = 5;
  c->PhotoCyclesPerSweep = 6;
  c->PhotoCycleSegments = 7;
  c->PhotoRoiCount = 8;
  c->SineKind = 1;
  c->SineAmplSource = 3;
  c->SquareKind = 1;
  c->SquarePosSource = 4;
  c->SquareNegSource = 5;
  c->ChirpKind = 1;
  c->PreChirp = 1;
  c->ChirpAmplSource = 6;
  c->PhotoAdaptLength = 1;
  c->BreakLevel = 0.5;
  // Values from the pool's parameters, which the segment also holds.
  const auto* root = static_cast<const StimRootRecord*>(PgfPoolRoot_PgfBase);
  StimSegmentRecord* first = Segment_Stim(c, 1);
  first->VoltageSource = 2;  // p1
  first->Voltage = root->Params[0];
  first->DurationSource = 3;  // p2
  first->Duration = root->Params[1];
  StimSegmentRecord* step = Segment_Stim(c, 2);
  step->VoltageIncMode = 7;
  step->DurationIncMode = 3;
  step->DeltaVFactor = 1.5;
  step->DeltaVIncrement = 0.005;
  step->DeltaTFactor = 1.25;
  step->DeltaTIncrement = 1e-3;
  step->ScanRate = 0.1;
  StimSegmentRecord* last = Segment_Stim(c, 3);
  last->SegmentClass = Ramp_Stim;
  last->StoreKind = FirstSweepOnly_Stim;
  last->Voltage = -0.02;
  // The second channel as the editor adds one: a copy of the first.
  ASSERT_TRUE(Copy_Tree(PgfPoolTree_PgfBase, c, s, 2));
  StimChannelRecord* two = Channel_Stim(s, 2);
  two->DacMode = ModeOff_Stim;
  two->StimToDac = 0;
  two->LeakOn = false;
  two->AmplMode = 2;
  two->OwnSegmentTime = true;
  two->AdcChannel = 5;
  Text(two->AdcUnit, sizeof two->AdcUnit, "V");
  two->StoreAdc = false;
  two->LeakStoreMode = 2;  // "Store Each"
  two->LinkChannel = 1;
  two->CompressionFactor = 1;
  two->CompressionSkip = 0;
  two->CompressionOffset = 0;
  two->CompressionMode = StoreAsReal_Stim;
  two->BuildInstruction[0] = '\0';
}

// "Cont": a copy of "Test" that ends in a continuous segment, without leaks,
// and breaks on "next" and when its current falls below a level.
void FillCont(StimulationRecord* s) {
  s->NumberLeaks = 0;
  s->BreakOnNext = true;
  for (int32_t n = 1; n <= Entries_Tree(s); ++n) {
    StimChannelRecord* c = Channel_Stim(s, n);
    c->LeakOn = false;
    c->LeakStoreMode = 0;
    StimSegmentRecord* last = Segment_Stim(c, Entries_Tree(c));
    last->SegmentClass = Continuous_Stim;
    last->StoreKind = Stored_Stim;
  }
  StimChannelRecord* c = Channel_Stim(s, 1);
  c->BreakMode = 2;  // "Break if <"
  c->BreakLevel = -0.4;
}

struct Seen {
  Images test, cont;
  std::vector<uint8_t> root;  // the pool's parameters, their names and its text
  std::string leakShown;      // the pulse generator's row 1 "Leak" list as shown
  std::string failure;
};

struct Watched {
  bool fill = false;
  int step = 0;
  double deadline = 0.0;
  Seen seen;
};
Watched R;

constexpr int Done = 9;

void Quit() {
  R.step = Done;
  // What the program's signal handler does.
  SetScripted_UiResponder(true);
  QuitBySignal_MainMenus = true;
  PostQuit_UiEvents();
}

void Fail(const std::string& why) {
  R.seen.failure = why;
  Quit();
}

bool Checked(StimulationRecord* s) {
  bool report = false;
  return Check_CheckStim(PgfPoolTree_PgfBase, s, report, false, false);
}

void Person(int32_t, void*) {
  if (R.step == Done) return;
  if (R.deadline == 0.0) R.deadline = Now_SysClock() + 600.0;
  if (Now_SysClock() > R.deadline) return Fail("step " + std::to_string(R.step) + " not reached in time");
  switch (R.step) {
    case 0: {  // the windows are up: the sequences as a person leaves them
      if (!Dialog_ControlDialog.isOpen) return;
      if (R.fill) {
        StimulationRecord* test = Named("Test");
        if (test == nullptr) return Fail("no sequence \"Test\"");
        auto* root = static_cast<StimRootRecord*>(PgfPoolRoot_PgfBase);
        root->Params[0] = 0.002;
        root->Params[1] = 0.015;
        root->Params[9] = -3.5;
        Text(root->ParamNames[0], sizeof root->ParamNames[0], "Vstep");
        Text(root->RootText, sizeof root->RootText, "the pool's own text");
        FillTest(test);
        if (!Checked(test)) return Fail(std::string("\"Test\": ") + ErrorMessage_CheckStim);
        // COPY in the pulse generator.
        PushText_UiResponder("Cont");
        DoCopy_PgfProcs();
        StimulationRecord* cont = Named("Cont");
        if (cont == nullptr) return Fail("no copy \"Cont\"");
        FillCont(cont);
        if (!Checked(cont)) return Fail(std::string("\"Cont\": ") + ErrorMessage_CheckStim);
        State_StimBase.PgfModified = true;
      }
      R.seen.test = ImagesOf(Named("Test"));
      R.seen.cont = ImagesOf(Named("Cont"));
      void* image = nullptr;
      RamToFile_StimFile(PgfPoolRoot_PgfBase, 0, image);
      const auto* bytes = static_cast<const uint8_t*>(image);
      R.seen.root.assign(bytes + 48, bytes + 576);
      if (R.fill) return Quit();
      ToPGF_WindowSwitch();
      R.step = 1;
      return;
    }
    case 1: {  // the pulse generator on "Test", as the person opens it
      if (!Dialog_PgfDialog.isOpen || GetCurrentSequence_PgfDialog() != Named("Test")) return;
      const DialogItem* leak = Dialog_PgfDialog.items[ChnItem_PgfFill(1, ChanLMode_PgfFill)];
      if (leak->valueAddress != nullptr) {
        char entry[256] = "";
        GetListText_ModDialogUt(&Dialog_PgfDialog, ChnItem_PgfFill(1, ChanLMode_PgfFill),
                                *static_cast<const uint8_t*>(leak->valueAddress) + 1, entry);
        R.seen.leakShown = entry;
      }
      return Quit();
    }
    default:
      return;
  }
}

void StartProgram() {
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.05, 0.05, Person, nullptr);
  Run_Stellion(KindPatchClamp_StimBase, false);
  RemoveEventLoopTimer_UiEvents(timer);
}

Seen Start(const IOTestFolder& home, bool fill) {
  ::setenv("QUORIX_HOME", home.Root().c_str(), 1);
  R = Watched{};
  R.fill = fill;
  whole_program::Run(std::vector<std::string>{"-nologo"}, StartProgram);
  SetScripted_UiResponder(false);
  QuitBySignal_MainMenus = false;
  EXPECT_EQ(R.step, Done);
  EXPECT_EQ(R.seen.failure, "");
  return R.seen;
}

// The fields that differ, each as its record (counted from 0 in pre-order:
// the sequence, then each channel followed by its segments) and byte offset.
std::string Differences(const Images& before, const Images& after) {
  if (before.size() != after.size())
    return std::to_string(before.size()) + " records before, " + std::to_string(after.size()) + " after";
  std::string text;
  for (size_t r = 0; r < before.size(); ++r)
    for (size_t i = 0; i < before[r].size(); ++i)
      if (before[r][i] != after[r][i])
        text += "record " + std::to_string(r) + " byte " + std::to_string(i) + ": " + std::to_string(before[r][i]) +
                " -> " + std::to_string(after[r][i]) + "\n";
  return text;
}

TEST(SequenceRoundTrip, EveryFieldOfASequenceOutlastsAQuitBySignalAndTheNextStart) {
  whole_program::ShipBesideTheProgram();
  IOTestFolder home;
  const Seen set = Start(home, true);
  ASSERT_EQ(set.test.size(), 9u) << "a sequence, two channels of three segments";
  ASSERT_FALSE(set.cont.empty());

  const Seen again = Start(home, false);
  EXPECT_EQ(Differences(set.test, again.test), "") << "\"Test\"";
  EXPECT_EQ(Differences(set.cont, again.cont), "") << "\"Cont\"";
  EXPECT_EQ(again.root, set.root) << "the pool's parameters and text";
  EXPECT_EQ(again.leakShown, "Store Avg.");
}

}  // namespace
