/*
 * Tests the "SetPGF" remote command on a pool of three stimulus sequences, A, B and T, that SetUp
 * builds and installs as the pool. Each test line goes through the batch link's parser and then
 * DoSetPGF_StelCommProcs, and the reply is read back from the link's output. A working line must
 * rebuild T from the channels its clauses name. A failing line must leave T's three channels, the
 * pool's three entries and the modified flag as they were.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pgfeditor/PgfBase.h"
#include "remote/BatchComm.h"
#include "remote/StelComm.h"
#include "stimulus/tests/StimWorld.h"

// "SetPGF " on a pool of the program's own stimulus trees.

using namespace stim;

namespace {

class SetPgf : public StimWorld {
 protected:
  // The pool's tree and root are set so that DoSetPGF finds sequences by name. PgfModified is
  // cleared last so that a test can see whether the command set it.
  void SetUp() override {
    StimWorld::SetUp();
    InitModule_BatchComm();  // the link in its first state: plain replies
    State_StimBase.MaxOutVolts = 10.2396875;
    State_StimBase.MaxDigOutBit = 15;
    AddSequence("A", {{0.01, 0.0}, {0.02, -0.08}}, {0, 1});
    AddSequence("B", {{0.01, 0.0}}, {0});
    target = AddSequence("T", {{0.01, 0.0}}, {0, 1, 2});
    PgfPoolTree_PgfBase = tree;
    PgfPoolRoot_PgfBase = root;
    State_StimBase.PgfModified = false;
  }
  void TearDown() override {
    PgfPoolTree_PgfBase = nullptr;
    PgfPoolRoot_PgfBase = nullptr;
    StimWorld::TearDown();
  }
  // Returns the reply text with "<syntax>" appended on a syntax error. A refused parse that left
  // no output therefore reads as exactly "<syntax>".
  static std::string Line(const char* line) {
    GetCommand_BatchComm(ConstStringRef(line, int32_t(std::strlen(line))));
    DoSetPGF_StelComm();
    std::string reply = OutputString_BatchComm;
    if (Error_BatchComm == ErrorSyntax_BatchComm) reply += "<syntax>";
    return reply;
  }
  StimulationRecord* target = nullptr;
};

TEST_F(SetPgf, ChannelsBecomeCopiesOfTheNamedOnes) {
  // Each clause becomes one new channel in clause order. So channel 1 is A's channel 2 with DAC 0
  // and ADC 0, and channel 2 is A's channel 1 with DAC 1 and ADC 1.
  EXPECT_EQ(Line("SetPGF TARGET=T SOURCE=A CHANNEL=2 DAC=0 ADC=0, SOURCE=A CHANNEL=1 DAC=1 ADC=1"), "");
  ASSERT_EQ(Entries_Tree(target), 2) << "the target keeps exactly the channels the clauses named";
  for (int32_t k = 1; k <= 2; ++k) {
    const auto* c = static_cast<StimChannelRecord*>(Get_Tree(target, k));
    EXPECT_EQ(c->LinkChannel, k);
    EXPECT_EQ(c->DacChannel, k - 1);
    EXPECT_EQ(c->AdcChannel, k - 1);
    EXPECT_EQ(Entries_Tree(const_cast<StimChannelRecord*>(c)), 2) << "the source's segments";
  }
  EXPECT_TRUE(State_StimBase.PgfModified);
  EXPECT_EQ(Entries_Tree(root), 3) << "no scratch copy left in the pool";
}

TEST_F(SetPgf, ANotFoundOrInvalidLineChangesNothing) {
  struct Case {
    const char* line;
    const char* reply;
  };
  const Case cases[] = {
      {"SetPGF TARGET=X SOURCE=A CHANNEL=1 DAC=0 ADC=0", "SetPGF  target not found"},
      {"SetPGF TARGET=T SOURCE=A CHANNEL=1 DAC=0 ADC=0 SOURCE=Z CHANNEL=1 DAC=1 ADC=1", "SetPGF  source not found"},
      {"SetPGF TARGET=T SOURCE=A CHANNEL=1 DAC=0 ADC=0 SOURCE=B CHANNEL=4 DAC=1 ADC=1", "SetPGF  channel not found"},
      // The same DA channel twice: the check refuses the result.
      {"SetPGF TARGET=T SOURCE=A CHANNEL=1 DAC=0 ADC=0 SOURCE=A CHANNEL=2 DAC=0 ADC=1", "SetPGF  invalid"},
      {"SetPGF TARGET=T", "<syntax>"},
      {"SetPGF TARGET=T SOURCE=A CHANNEL=0 DAC=0 ADC=0", "<syntax>"},
      {"SetPGF TARGET=T SOURCE=A CHANNEL=1 DAC=0", "<syntax>"},
      {"SetPGF SOURCE=A CHANNEL=1 DAC=0 ADC=0", "<syntax>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Line(c.line), c.reply) << c.line;
    EXPECT_EQ(Entries_Tree(target), 3) << c.line;
    // T's second channel starts with DAC 1, so any partly applied clause would show here.
    EXPECT_EQ(static_cast<StimChannelRecord*>(Get_Tree(target, 2))->DacChannel, 1) << c.line;
    EXPECT_EQ(Entries_Tree(root), 3) << c.line;
    EXPECT_FALSE(State_StimBase.PgfModified) << c.line;
  }
}

}  // namespace
