// The sequence, protocol and stimulus commands of the batch link, driven as
// the link drives them: a line taken, the handler called, its reply and the
// pool checked.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

#include "pgfeditor/tests/PgfWorld.h"
#include "remote/BatchComm.h"
#include "remote/StelCommProcs.h"

namespace {

using pgfworld::Chn;
using pgfworld::Seg;
using pgfworld::Seq;

// The handlers build their answer in the link's output buffer, so this is only the reply of the
// handler that ran last.
std::string Reply() { return OutputString_BatchComm; }

// SetUp resets both link modules after the world is built, so each case starts with an empty reply
// and no error code. The pool starts as the world left it: the first test shows a single sequence
// named "Test".
class StelCommProcsTest : public pgfworld::PgfWorld {
 protected:
  void SetUp() override {
    pgfworld::PgfWorld::SetUp();
    InitModule_BatchComm();
    InitModule_StelCommProcs();
  }
  // The handler run on the line; the reply it built.
  std::string Run(const std::string& line, void (*handler)()) {
    // The line must be parsed into the link's command state before the handler runs, because the
    // handler reads its arguments from that state. A line that fails to parse fails the
    // expectation, but the handler is still called.
    EXPECT_TRUE(GetCommand_BatchComm(ConstStringRef(line.c_str(), int32_t(line.size())))) << line;
    handler();
    return Reply();
  }
  // Seq is indexed from 1 and returns null past the end, so the names come back in pool order.
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int32_t n = 1; Seq(n) != nullptr; ++n) names.emplace_back(Seq(n)->EntryName);
    return names;
  }
  // Appends a default sequence under the given name at the pool root. An ASSERT failure returns
  // from this helper only, although the test is still marked failed.
  static void Add(const char* name) {
    ASSERT_NE(GenDefStimulus_PgfPool(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, ConstStringRef(name, 31)), nullptr);
  }
};

// The last sequence in the pool cannot be deleted and gives last_entry. Names match
// case-sensitively, so "iv" is not found. Quoted names are accepted, and a missing name is a
// syntax error rather than a reply word.
TEST_F(StelCommProcsTest, PoolCommandsListSelectAndDeleteByExactName) {
  EXPECT_EQ(Run("DeleteSequence Test", DeleteSequence_StelCommProcs), "DeleteSequence  last_entry");
  EXPECT_EQ(Names(), std::vector<std::string>{"Test"});
  Add("IV");
  EXPECT_EQ(Run("ListSequences", ListSequences_StelCommProcs), "ListSequences  \"Test\",\"IV\"");
  EXPECT_EQ(Run("SelectSequence iv", SelectSequence_StelCommProcs), "SelectSequence  not_found");
  EXPECT_EQ(Run("SelectSequence IV", SelectSequence_StelCommProcs), "SelectSequence  Done");
  // Add appends, so "IV" is at index 2 and selecting it makes it the dialog's current sequence.
  EXPECT_EQ(GetCurrentSequence_PgfDialog(), Seq(2));
  EXPECT_EQ(Run("DeleteSequence \"Test\"", DeleteSequence_StelCommProcs), "DeleteSequence  Done");
  EXPECT_EQ(Names(), std::vector<std::string>{"IV"});
  Run("SelectSequence", SelectSequence_StelCommProcs);
  // With no name the handler sets ErrorSyntax and leaves only the command word in the reply.
  EXPECT_EQ(Error_BatchComm, ErrorSyntax_BatchComm);

  // Busy: the pool commands answer with the state and change nothing.
  State_StimBase.Acquiring = true;
  // While acquiring, the pool and protocol commands answer with the state word instead of acting.
  EXPECT_EQ(Run("DeleteSequence IV", DeleteSequence_StelCommProcs), "DeleteSequence  status_acquiring");
  EXPECT_EQ(Run("ExecuteProtocol x", ExecuteProtocol_StelCommProcs), "ExecuteProtocol  status_acquiring");
  State_StimBase.Acquiring = false;
  State_StimBase.ProtocolRunning = true;
  // A running protocol gives status_executing, and HardwareAccess is held back like the pool
  // commands.
  EXPECT_EQ(Run("HardwareAccess open", HardwareAccess_StelCommProcs), "HardwareAccess  status_executing");
  State_StimBase.ProtocolRunning = false;
  // Neither busy refusal removed "IV".
  EXPECT_EQ(Names(), std::vector<std::string>{"IV"});
  // No protocols are loaded, so the list is empty and only the command word and its separators
  // remain.
  EXPECT_EQ(Run("ListProtocols", ListProtocols_StelCommProcs), "ListProtocols  ");
}

// The arguments are source, new name, sweep interval, trigger mode, sweeps and segment count,
// followed by a duration and voltage per segment, each optionally followed by Tincr and Vincr. The
// success case below shows this order. Every failing line must leave the pool as {"Test"} and give
// either a reply word or an error code, never both.
TEST_F(StelCommProcsTest, NewSequenceChangesThePoolOnlyWhenEveryCheckPassed) {
  StimChannelRecord* channel = Chn(Seq(1), 1);
  const int32_t segments = Entries_Tree(channel);
  ASSERT_GE(segments, 1);
  struct Case {
    const char* line;
    const char* reply;
    uint8_t error;
  };
  // Range errors here come from a negative interval (-1), a trigger mode of 4 and a negative
  // duration. Syntax errors come from five arguments or a voltage of "x". The last case asks for
  // one segment but gives two duration-voltage groups.
  const Case cases[] = {
      {"NewSequence Test, \"New \", 1, 0, 3, 2", "NewSequence  illegal_name", 0},
      {"NewSequence Test, Test, 1, 0, 3, 2", "NewSequence  target_exists", 0},
      {"NewSequence Nope, New, 1, 0, 3, 2", "NewSequence  source_not_found", 0},
      {"NewSequence Test, New, -1, 0, 3, 2", "NewSequence  ", ErrorRange_BatchComm},
      {"NewSequence Test, New, 1, 4, 3, 2", "NewSequence  ", ErrorRange_BatchComm},
      {"NewSequence Test, New, 1, 0, 3", "NewSequence  ", ErrorSyntax_BatchComm},
      {"NewSequence Test, New, 1, 0, 3, 1, 0.01, x", "NewSequence  ", ErrorSyntax_BatchComm},
      {"NewSequence Test, New, 1, 0, 3, 1, -0.01, 0", "NewSequence  ", ErrorRange_BatchComm},
      // The increment must follow the comma directly.
      {"NewSequence Test, New, 1, 0, 3, 1, 0.01, 0, Tincr:0.001", "NewSequence  ", ErrorSyntax_BatchComm},
      // More groups than segments.
      {"NewSequence Test, New, 1, 0, 3, 1, 0.01, 0, 0.02, 0", "NewSequence  seg_not_found", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.line, NewSequence_StelCommProcs), c.reply) << c.line;
    EXPECT_EQ(Error_BatchComm, c.error) << c.line;
    EXPECT_EQ(Names(), std::vector<std::string>{"Test"}) << c.line;
  }

  // Two more segments than the source channel holds, so the copy must be padded beyond the source.
  const int32_t wanted = segments + 2;
  const std::string line = "NewSequence Test, Copy, 0.5, 1, 3, " + std::to_string(wanted) +
                           ", 0.02, -0.05,Tincr:0.001,Vincr:0.005, 0.03, 0.01";
  // "Tincr:" and "Vincr:" follow their commas with no space; the case above shows that a space
  // there is refused.
  EXPECT_EQ(Run(line, NewSequence_StelCommProcs), "NewSequence  Done");
  ASSERT_EQ(Names(), (std::vector<std::string>{"Test", "Copy"}));
  StimulationRecord* copy = Seq(2);
  EXPECT_EQ(copy->NumberSweeps, 3);
  EXPECT_DOUBLE_EQ(copy->SweepInterval, 0.5);
  EXPECT_EQ(copy->TriggerMode, 1);
  // Every channel of the copy must hold the requested count. With, say, 3 source segments,
  // segments 4 and 5 repeat segment 3's duration.
  for (int32_t c = 1; c <= Entries_Tree(copy); ++c) {
    StimChannelRecord* ch = Chn(copy, c);
    ASSERT_EQ(Entries_Tree(ch), wanted) << c;
    // The added segments repeat the source's last one.
    const StimChannelRecord* source = Chn(Seq(1), c);
    EXPECT_DOUBLE_EQ(Seg(ch, wanted)->Duration, Segment_Stim(const_cast<StimChannelRecord*>(source),
                                                               segments)->Duration);
  }
  StimChannelRecord* first = Chn(copy, 1);
  EXPECT_DOUBLE_EQ(Seg(first, 1)->Duration, 0.02);
  EXPECT_DOUBLE_EQ(Seg(first, 1)->Voltage, -0.05);
  EXPECT_DOUBLE_EQ(Seg(first, 1)->DeltaTIncrement, 0.001);
  EXPECT_DOUBLE_EQ(Seg(first, 1)->DeltaVIncrement, 0.005);
  EXPECT_DOUBLE_EQ(Seg(first, 2)->Duration, 0.03);
  EXPECT_DOUBLE_EQ(Seg(first, 2)->Voltage, 0.01);
}

// The address is sequence, channel, segment, then the level. Level 0 and sequence 2, which does
// not exist, are both range errors.
TEST_F(StelCommProcsTest, SeqBlocksAreWholeFileImagesAddressedByLevel) {
  EXPECT_EQ(Run("GetSeqBlock 1, 1, 1, 0", GetSeqBlock_StelCommProcs), "GetSeqBlock  ");
  EXPECT_EQ(Error_BatchComm, ErrorRange_BatchComm);
  Run("GetSeqBlock 2, 1, 1, 1", GetSeqBlock_StelCommProcs);
  EXPECT_EQ(Error_BatchComm, ErrorRange_BatchComm);

  const std::string reply = Run("GetSeqBlock 1, 1, 1, 3", GetSeqBlock_StelCommProcs);
  // The head carries a byte-order flag, 1 on little-endian hosts and 0 otherwise, then the block
  // length. The segment image is 160 bytes.
  const std::string head = std::endian::native == std::endian::little ? "GetSeqBlock   1, 160," : "GetSeqBlock   0, 160,";
  ASSERT_EQ(reply.substr(0, head.size()), head);
  const std::string block = reply.substr(head.size());
  ASSERT_EQ(block.size(), 160u);

  // The same image with another duration goes back over the segment.
  StimSegmentRecord* segment = Seg(Chn(Seq(1), 1), 1);
  const double before = segment->Duration;
  // The record is changed only long enough to capture its image, then restored. After this, only a
  // SetSeqBlock can bring 0.125 back into the record.
  segment->Duration = 0.125;
  Run("GetSeqBlock 1, 1, 1, 3", GetSeqBlock_StelCommProcs);
  const std::string changed = Reply().substr(head.size());
  segment->Duration = before;
  const std::string order = std::endian::native == std::endian::little ? "1" : "0";
  struct Case {
    std::string line;
    uint8_t error;
  };
  // The refused cases are: a stated length that differs from the block, a block shorter than the
  // record's image, a missing block, and a byte-order flag of 2.
  const Case refused[] = {
      // The stated length differs from the block.
      {"SetSeqBlock 1, 1, 1, 3, " + order + ", 158," + changed, ErrorRange_BatchComm},
      // A block that matches its length but is shorter than the record's image.
      {"SetSeqBlock 1, 1, 1, 3, " + order + ", 158," + changed.substr(0, 158), ErrorRange_BatchComm},
      {"SetSeqBlock 1, 1, 1, 3, " + order + ", 160", ErrorRange_BatchComm},
      {"SetSeqBlock 1, 1, 1, 3, 2, 160," + changed, ErrorRange_BatchComm},
  };
  for (const Case& c : refused) {
    Run(c.line, SetSeqBlock_StelCommProcs);
    EXPECT_EQ(Error_BatchComm, c.error) << c.line;
    // Each refusal must leave the segment's duration untouched.
    EXPECT_DOUBLE_EQ(segment->Duration, before) << c.line;
  }
  // A successful write echoes the level it wrote before "Done".
  EXPECT_EQ(Run("SetSeqBlock 1, 1, 1, 3, " + order + ", 160," + changed, SetSeqBlock_StelCommProcs),
            "SetSeqBlock  3, Done");
  EXPECT_EQ(Error_BatchComm, 0);
  EXPECT_DOUBLE_EQ(segment->Duration, 0.125);

  // A sequence image written back clears its valid flag.
  Seq(1)->Valid = true;
  // Cutting four characters short of the segment head keeps the length field. "160," and the
  // sequence's "496," are both four characters, so the substring starts at the length.
  const std::string sequence = Run("GetSeqBlock 1, 1, 1, 1", GetSeqBlock_StelCommProcs).substr(head.size() - 4);
  const size_t comma = sequence.find(',');
  EXPECT_EQ(sequence.substr(0, comma), "496");
  // The channel and segment numbers 9, 9 are not checked at the sequence level. Writing the image
  // back keeps the name but clears Valid.
  EXPECT_EQ(Run("SetSeqBlock 1, 9, 9, 1, " + order + ", 496," + sequence.substr(comma + 1), SetSeqBlock_StelCommProcs),
            "SetSeqBlock  1, Done");
  EXPECT_FALSE(Seq(1)->Valid);
  EXPECT_STREQ(Seq(1)->EntryName, "Test");
}

// An unknown name is a range error. The first run of "Test" is not checked because it fills
// derived fields; from the second run on, the reply is "Passed" and Valid is set.
TEST_F(StelCommProcsTest, CheckStimulusReportsPassedModifiedOrTheCheckersMessage) {
  Run("CheckStimulus Nope", CheckStimulus_StelCommProcs);
  EXPECT_EQ(Error_BatchComm, ErrorRange_BatchComm);
  // The first check fills the sequence's derived fields.
  Run("CheckStimulus Test", CheckStimulus_StelCommProcs);
  EXPECT_EQ(Run("CheckStimulus Test", CheckStimulus_StelCommProcs), "CheckStimulus  Passed");
  EXPECT_TRUE(Seq(1)->Valid);
  // Durations off the sample grid, whose points no longer add up, are moved onto it.
  StimChannelRecord* channel = Chn(Seq(1), 1);
  ASSERT_GE(Entries_Tree(channel), 2);
  // Adding 0.3 of a sample interval to two segments puts both off the sample grid. The checker
  // moves them back and says "Modified", and a second check then finds nothing to change.
  Seg(channel, 1)->Duration += Seq(1)->SampleInterval * 0.3;
  Seg(channel, 2)->Duration += Seq(1)->SampleInterval * 0.3;
  EXPECT_EQ(Run("CheckStimulus Test", CheckStimulus_StelCommProcs), "CheckStimulus  Modified");
  EXPECT_EQ(Run("CheckStimulus Test", CheckStimulus_StelCommProcs), "CheckStimulus  Passed");
  // Zero sweeps fails the check, and the reply quotes the checker's message, which must not be
  // empty.
  Seq(1)->NumberSweeps = 0;
  const std::string reply = Run("CheckStimulus Test", CheckStimulus_StelCommProcs);
  EXPECT_EQ(reply.rfind("CheckStimulus  error: \"", 0), 0u) << reply;
  EXPECT_GT(reply.size(), std::string("CheckStimulus  error: \"\"").size()) << reply;
}

// The access words are case-insensitive. An unknown word gives not_found and leaves access as the
// previous case set it, here false.
TEST_F(StelCommProcsTest, HardwareUserActionsAndVersion) {
  struct Case {
    const char* line;
    const char* reply;
    bool access;
  };
  const Case cases[] = {
      {"HardwareAccess close", "HardwareAccess  Done", false},
      {"HardwareAccess open", "HardwareAccess  Done", true},
      {"HardwareAccess CLOSE", "HardwareAccess  Done", false},
      {"HardwareAccess shut", "HardwareAccess  not_found", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.line, HardwareAccess_StelCommProcs), c.reply) << c.line;
    EXPECT_EQ(State_StimBase.HardwareAccessAllowed, c.access) << c.line;
  }

  // Disable gives an empty reply, locks input and configuration, and saves the menu state.
  EXPECT_EQ(Run("DisableUserActions", DisableUserActions_StelCommProcs), "");
  EXPECT_TRUE(State_StimBase.InputLocked);
  EXPECT_TRUE(State_StimBase.ConfigLocked);
  EXPECT_TRUE(MenuStateIsValid_StelCommProcs);
  const uint8_t saved = OldMenuState_StelCommProcs;
  // A second disable keeps the state saved by the first.
  Run("DisableUserActions", DisableUserActions_StelCommProcs);
  // A second disable must not overwrite the saved menu state with the already-disabled one.
  EXPECT_EQ(OldMenuState_StelCommProcs, saved);
  // Enable unlocks and marks the saved menu state as no longer held.
  EXPECT_EQ(Run("EnableUserActions", EnableUserActions_StelCommProcs), "");
  EXPECT_FALSE(State_StimBase.InputLocked);
  EXPECT_FALSE(MenuStateIsValid_StelCommProcs);

  // The version reply begins with "Version ", then the program's version text and a comma.
  std::strcpy(TextVersion_StimBase, "v2x1.1");
  const std::string version = Run("GetVersion", GetVersion_StelCommProcs);
  EXPECT_EQ(version.rfind("Version v2x1.1, ", 0), 0u) << version;
}

}  // namespace
