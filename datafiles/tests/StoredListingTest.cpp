/*
 * Records two series of three sweeps with two traces each, closes the bundled set and checks the
 * stored trees with the walker. It then reopens the set read-only, copies its tree listing to the
 * clipboard and checks the pasted lines node by node.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafiles/tests/StoredSet.h"
#include "runtime/BufferText.h"

namespace {

using StoredListing = StoredSet;

// Reads the Edit.Paste buffer's text records, numbered from 1, into strings; without that buffer
// the list is empty.
std::vector<std::string> PasteLines() {
  std::vector<std::string> lines;
  BufferDescriptor* paste = Lookup_Buffer("Edit.Paste");
  for (int32_t i = 1; paste != nullptr && i <= RecordCount_BufferText(paste); ++i) {
    char text[512];
    Get_BufferText(paste, i, text);
    lines.push_back(text);
  }
  return lines;
}

// An rfind at position 0 matches only at the start of a line, and the indentation in each prefix
// tells the tree levels apart.
size_t Count(const std::vector<std::string>& lines, const std::string& prefix) {
  size_t n = 0;
  for (const std::string& line : lines) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

}  // namespace

// The listing a headless run gives of a bundled set this program recorded and
// reopened read-only: a line for every node the stored trees hold.
TEST_F(StoredListing, AReopenedSetIsListedNodeByNode) {
  for (int32_t s = 0; s < 2; ++s) {
    void* series = NewSeries();
    for (int32_t w = 0; w < 3; ++w) RecordSweep(series, 2, 100);
  }
  CloseFiles_FileIO(true);
  std::string walked;
  WalkedSamples(path, walked);
  // Two series of three sweeps with two traces each give the 6 sweeps and 12 traces in the
  // walker's summary.
  ASSERT_NE(walked.find("tree .pul 1 1 2 6 12"), std::string::npos) << walked;

  Assign_Strings(Settings_Setup.DataFile, ConstStringRef(path.c_str(), int32_t(path.size()) - 1));
  ASSERT_TRUE(OpenFiles_FileIO(true, false, ReadOnly_OpenKind, false));
  EXPECT_FALSE(Trees().ReadWrite);
  ToClipboard_TreeProcs();
  const std::vector<std::string> lines = PasteLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), path);
  EXPECT_EQ(lines.back(), "");
  EXPECT_EQ(Count(lines, "   Group_"), 1u);
  EXPECT_EQ(Count(lines, "      Series_"), 2u);
  EXPECT_EQ(Count(lines, "         Sweep_"), 6u);
  EXPECT_EQ(Count(lines, "            Trace_"), 12u);
  // The path, one group, 2 series, 6 sweeps, 12 traces and a closing empty line make 23 lines.
  EXPECT_EQ(lines.size(), 1u + 1 + 2 + 6 + 12 + 1);
  // Index 4 comes after the path, the group, the series and the first sweep.
  EXPECT_EQ(lines[4], "            Trace_1_1_1_0: Trace1  0");  // no display index was given
  EXPECT_EQ(lines[5], "            Trace_1_1_1_0: Trace2  0");
  CloseFiles_FileIO(false);
}
