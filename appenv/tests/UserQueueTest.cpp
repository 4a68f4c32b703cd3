/*
 * Tests the after-procedure stack: installed procedures run last-installed first, each only once
 * even if installed twice, at most 50 distinct ones, and running empties the stack.
 */
#include "appenv/UserQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

std::string Ran;
void A() { Ran += "A"; }
void B() { Ran += "B"; }
void C() { Ran += "C"; }
// Still on the stack while it runs, so installing itself adds nothing.
void InstallsAgain() {
  Ran += "R";
  EXPECT_TRUE(InstallAfterProc_UserQueue(InstallsAgain));
}

// Each N makes a distinct function, giving as many different procedures as needed.
template <int N>
void Numbered() {
  Ran += "n";
}

}  // namespace

TEST(UserQueue, RunsLastInstalledFirstAndEmptiesTheStack) {
  InitModule_UserQueue();
  Ran.clear();
  EXPECT_TRUE(InstallAfterProc_UserQueue(A));
  EXPECT_TRUE(InstallAfterProc_UserQueue(B));
  EXPECT_TRUE(InstallAfterProc_UserQueue(C));
  EXPECT_TRUE(InstallAfterProc_UserQueue(B));  // already there: one slot only
  ExecuteAfterStack_UserQueue();
  EXPECT_EQ(Ran, "CBA");
  // The stack was emptied, so a second run adds nothing.
  ExecuteAfterStack_UserQueue();
  EXPECT_EQ(Ran, "CBA");
}

TEST(UserQueue, ProcedureReinstallingItselfWhileRunningRunsOnce) {
  InitModule_UserQueue();
  Ran.clear();
  InstallAfterProc_UserQueue(A);
  InstallAfterProc_UserQueue(InstallsAgain);
  ExecuteAfterStack_UserQueue();
  EXPECT_EQ(Ran, "RA");
}

namespace {
// Installs Numbered<0> to Numbered<49> with a fold expression, counting the accepted ones.
template <int... I>
void InstallMany(std::integer_sequence<int, I...>, int& accepted) {
  ((accepted += InstallAfterProc_UserQueue(Numbered<I>) ? 1 : 0), ...);
}
}  // namespace

TEST(UserQueue, FiftyFirstDistinctProcedureIsRefused) {
  InitModule_UserQueue();
  Ran.clear();
  int accepted = 0;
  InstallMany(std::make_integer_sequence<int, 50>{}, accepted);
  EXPECT_EQ(accepted, 50);
  EXPECT_FALSE(InstallAfterProc_UserQueue(A));
  // On a full stack a procedure already there is still accepted; after running, room is free
  // again.
  EXPECT_TRUE(InstallAfterProc_UserQueue(Numbered<7>));  // already on it
  ExecuteAfterStack_UserQueue();
  EXPECT_EQ(Ran, std::string(50, 'n'));
  EXPECT_TRUE(InstallAfterProc_UserQueue(A));
}
