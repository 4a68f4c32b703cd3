// The ".tpl" template file of a stimulus channel: raw samples of any length and
// content (reals that are not numbers or beyond any converter's range among
// them) turned into the converter words of an analog channel and into the
// digital word of a digital port channel.
#include "FuzzStim.h"
#include "storage/Tree.h"

namespace {

TreeDescriptor* Tree = nullptr;
StimulationRecord* Sequence = nullptr;

StimChannelRecord* AddChannel(int16_t dac, int16_t mode) {
  auto* c = static_cast<StimChannelRecord*>(Create_Tree(Tree, Sequence));
  FillDefaultChannel_PgfPool(c);
  c->StimToDac = FileTemplate_Stim;
  c->DacChannel = dac;
  c->DacMode = mode;
  c->AdcChannel = int16_t(Entries_Tree(Sequence) - 1);
  auto* g = static_cast<StimSegmentRecord*>(Create_Tree(Tree, c));
  FillDefaultStimSegment_PgfPool(Sequence, g);
  g->Duration = 0.02;
  g->Voltage = 0.0;
  g->DurationIncMode = 0;
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartStimulus(fuzz::Folder());
  Tree = Define_StimFile(ConstStringRef("FuzzTpl.VN"));
  void* root = Create_Tree(Tree, nullptr);
  FillDefaultRoot_PgfPool(static_cast<StimRootRecord*>(root));
  Sequence = static_cast<StimulationRecord*>(Create_Tree(Tree, root));
  FillDefaultStimulation_PgfPool(Sequence, ConstStringRef("Tpl"));
  Sequence->NumberLeaks = 0;
  Sequence->SampleInterval = 1e-4;
  Sequence->NumberSweeps = 1;
  AddChannel(0, ModeAnalog_Stim);
  AddChannel(0, ModeDigitalPort_Stim);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 100000) return 0;
  // Channel 1 reads Tpl_1.tpl, channel 2 Tpl_2.tpl: the same bytes for both.
  fuzz::AsFile(data, size, "Tpl_1.tpl");
  fuzz::AsFile(data, size, "Tpl_2.tpl");
  Reset_UiResponder();
  InvalidateSeq_StimGen();
  int32_t total = 0;
  int32_t leak = 0;
  (void)Stimulus_StimGen(Sequence, 1, total, leak, 0, 0, false);
  return 0;
}
