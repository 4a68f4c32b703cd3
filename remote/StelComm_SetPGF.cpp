#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "pgfeditor/PgfBase.h"
#include "pgfeditor/PgfProcs.h"
#include "remote/BatchComm.h"
#include "remote/StelComm.h"
#include "stimulus/CheckStim.h"
#include "stimulus/Stim.h"
#include "stimulus/StimGen.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

// "SetPGF ": the channels of a target sequence become copies of channels of
// other sequences of the pool. Every clause is read and looked up first, and
// the result is built and checked on a scratch copy of the target: the pool
// changes only when the whole line is good.

namespace {

struct Clause {
  StimChannelRecord* source = nullptr;
  int32_t dac = 0;
  int32_t adc = 0;
};

void Reply(const char* text) {
  StartReply_BatchComm("SetPGF  ");
  Concat_Strings(OutputString_BatchComm, ConstStringRef(text, int32_t(std::strlen(text))));
}

bool Keyword(const char* expected) {
  char word[32] = "";
  int32_t length = 0;
  if (!GetNextString_BatchComm(word, length)) return false;
  for (char& c : word) c = char(std::toupper(static_cast<unsigned char>(c)));
  return std::strcmp(word, expected) == 0;
}

bool Name(char (&name)[32]) {
  int32_t length = 0;
  return GetNextString_BatchComm(name, length) && length > 0;
}

// The channels of sequence become the clauses' channels, in order; channels
// beyond the last clause go. FALSE (with the reply) when the tree could not
// grow.
bool Apply(TreeDescriptor* tree, void* sequence, const std::vector<Clause>& clauses) {
  for (size_t k = 0; k < clauses.size(); ++k) {
    const int32_t entry = int32_t(k) + 1;
    void* channel = Get_Tree(sequence, entry);
    if (channel == nullptr) channel = Create_Tree(tree, sequence);
    if (channel == nullptr) {
      Reply("channel not created");
      return false;
    }
    auto* target = static_cast<StimChannelRecord*>(channel);
    *target = *clauses[k].source;
    target->LinkChannel = entry;
    target->AdcChannel = int16_t(clauses[k].adc);
    target->DacChannel = int16_t(clauses[k].dac);
    const int32_t segments = Entries_Tree(clauses[k].source);
    for (int32_t s = 1; s <= segments; ++s) {
      void* segment = Get_Tree(channel, s);
      if (segment == nullptr) segment = Create_Tree(tree, channel);
      if (segment == nullptr) {
        Reply("segment not created");
        return false;
      }
      *static_cast<StimSegmentRecord*>(segment) = *static_cast<StimSegmentRecord*>(Get_Tree(clauses[k].source, s));
    }
    while (Entries_Tree(channel) > segments) {
      void* surplus = Get_Tree(channel, Entries_Tree(channel));
      Delete_Tree(tree, surplus);
    }
  }
  while (Entries_Tree(sequence) > int32_t(clauses.size())) {
    void* surplus = Get_Tree(sequence, Entries_Tree(sequence));
    Delete_Tree(tree, surplus);
  }
  return true;
}

}  // namespace

void DoSetPGF_StelComm() {
  if (Error_BatchComm != 0) return;
  char name[32];
  if (!Keyword("TARGET=") || !Name(name)) {
    Error_BatchComm = ErrorSyntax_BatchComm;
    return;
  }
  StimulationRecord* target = FindSequence_PgfProcs(name);
  if (target == nullptr) {
    Reply("target not found");
    return;
  }
  // Read and look up every clause before anything changes.
  std::vector<Clause> clauses;
  for (;;) {
    const int32_t before = InIndex_BatchComm;
    char word[32];
    int32_t length = 0;
    if (!GetNextString_BatchComm(word, length)) break;
    InIndex_BatchComm = before;
    char source[32];
    int32_t channel = 0;
    Clause c;
    if (!Keyword("SOURCE=") || !Name(source) || !Keyword("CHANNEL=") ||
        !GetNextNumber_BatchComm(channel, 1, 2147483647) || !Keyword("DAC=") ||
        !GetNextNumber_BatchComm(c.dac, 0, 2147483647) || !Keyword("ADC=") ||
        !GetNextNumber_BatchComm(c.adc, 0, 2147483647)) {
      Error_BatchComm = ErrorSyntax_BatchComm;
      return;
    }
    // Channel numbers of the records are 16-bit.
    if (c.dac > 32767 || c.adc > 32767) {
      Error_BatchComm = ErrorSyntax_BatchComm;
      return;
    }
    StimulationRecord* from = FindSequence_PgfProcs(source);
    if (from == nullptr) {
      Reply("source not found");
      return;
    }
    c.source = static_cast<StimChannelRecord*>(Get_Tree(from, channel));
    if (c.source == nullptr) {
      Reply("channel not found");
      return;
    }
    if (Entries_Tree(c.source) == 0) {
      Reply("no segment found");
      return;
    }
    clauses.push_back(c);
  }
  if (clauses.empty()) {
    // No clause: the target keeps its channels.
    Error_BatchComm = ErrorSyntax_BatchComm;
    return;
  }
  TreeDescriptor* tree = PgfPoolTree_PgfBase;
  void* root = PgfPoolRoot_PgfBase;
  if (tree == nullptr || root == nullptr) {
    Reply("target not found");
    return;
  }
  // The scratch copy: built, checked, and thrown away again.
  const int32_t scratchEntry = Entries_Tree(root) + 1;
  if (!Copy_Tree(tree, target, root, scratchEntry)) {
    Reply("channel not created");
    return;
  }
  void* scratch = Get_Tree(root, scratchEntry);
  bool good = scratch != nullptr && Apply(tree, scratch, clauses);
  if (good) {
    bool reportLevels = false;
    good = Check_CheckStim(tree, static_cast<StimulationRecord*>(scratch), reportLevels, false, false);
    if (!good) Reply("invalid");
  }
  if (!good) {
    if (scratch != nullptr) Delete_Tree(tree, scratch);
    return;
  }
  // The line is good: the target takes the scratch copy's channels (a clause
  // may name the target's own channels, which change on the way).
  std::vector<Clause> checked;
  for (size_t k = 0; k < clauses.size(); ++k)
    checked.push_back({static_cast<StimChannelRecord*>(Get_Tree(scratch, int32_t(k) + 1)), clauses[k].dac,
                       clauses[k].adc});
  Apply(tree, target, checked);
  Delete_Tree(tree, scratch);
  bool reportLevels = false;
  Check_CheckStim(tree, target, reportLevels, false, false);
  State_StimBase.PgfModified = true;
  bool change = false;
  bool changed = false;
  CheckSampleInterval_CheckStim(target, false, change, changed);
  InvalidateSeq_StimGen();
  UpdateAll_PgfBase();
}
