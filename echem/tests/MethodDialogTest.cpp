/*
 * Tests for the method viewer's dialog. WrapText_MethodDialog breaks a line after its last comma
 * before column 80, and cuts at 80 when there is no comma. A started method's entry, found again
 * through a series' method name and MethodTag, turns back into its event. The shown event and
 * MethodText_MethodDialog feed the clipboard copy, which the tests read back from the "Edit.Paste"
 * buffer. Copying to the protocol inserts the shown event wrapped in its REPEAT, and the copy
 * buttons stay disabled while no data file is open.
 */
#include "echem/MethodDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafiles/Pulsed.h"
#include "echem/CV_Method.h"
#include "echem/MethodBase.h"
#include "echem/OCP_Method.h"
#include "echem/tests/MethodWorld.h"
#include "runtime/BufferText.h"

namespace {

// Splits only at '\r'. Starting with one empty line means text without a '\r' gives one line, and
// a trailing '\r' gives an empty last line.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\r') lines.emplace_back();
    else lines.back() += c;
  }
  return lines;
}

TEST(MethodDialogWrap, BreaksAfterTheLastCommaBeforeColumn80) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "Key" + std::to_string(i) + "=0.123, ";
  // Entries are 12 characters up to Key9 and 13 from Key10, so 20 of them are far longer than 200
  // characters. Cutting at 200 ends the text partway through an entry, with no comma at its end.
  text.resize(200);
  char wrapped[256];
  WrapText_MethodDialog(ConstStringRef(text.c_str(), int32_t(text.size())), wrapped);
  const std::vector<std::string> lines = Split(wrapped);
  ASSERT_GE(lines.size(), 3u);
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), 80u) << i;
    if (i + 1 < lines.size()) {
      EXPECT_EQ(lines[i].back(), ',') << lines[i];
      EXPECT_NE(lines[i + 1].front(), ' ') << "the blank after the break goes";
      // Joining with one blank rebuilds the input only because each break drops exactly the blank
      // that followed its comma.
      joined += lines[i] + " ";
    } else {
      joined += lines[i];
    }
  }
  EXPECT_EQ(joined, text);
  // Without commas a line is cut after 80 characters.
  const std::string plain(170, 'x');
  WrapText_MethodDialog(ConstStringRef(plain.c_str(), int32_t(plain.size())), wrapped);
  const std::vector<std::string> cut = Split(wrapped);
  ASSERT_EQ(cut.size(), 3u);
  EXPECT_EQ(cut[0].size(), 80u);
  EXPECT_EQ(cut[2].size(), 10u);
}

using MethodDialog = MethodWorld;

// Reads the paste buffer's records from 1 upwards. An absent buffer gives an empty list.
std::vector<std::string> PasteLines() {
  std::vector<std::string> lines;
  BufferDescriptor* paste = Lookup_Buffer("Edit.Paste");
  for (int32_t n = 1; paste != nullptr && n <= RecordCount_BufferText(paste); ++n) {
    char line[256] = "";
    Get_BufferText(paste, n, line);
    lines.push_back(line);
  }
  return lines;
}

// The stored text of a started method turns back into its event, and the
// viewer copies a CV method as its REPEAT, the event and the END_REPEAT.
TEST_F(MethodDialog, StoredMethodReturnsAsItsEventAndCopiesWithItsRepeat) {
  InitModule_CV_Method();
  ProtocolEventRecord* event = Insert(CvEvent_ProtTree);
  event->P.Cv.Start = -0.1;
  event->P.Cv.Rate = 0.1;
  event->P.Cv.Reversal1 = -0.1;
  event->P.Cv.Reversal2 = 0.5;
  event->P.Cv.Cycles = 1;
  int32_t entry = 0;
  // The start adds the method's entry to the analysis and returns its number in entry.
  ASSERT_NE(StartSequence_CV_Method(event, entry), nullptr);
  AfterBreak_CV_Method();
  SeriesRecord series{};
  std::strcpy(series.Method, "CV");
  // The method name together with MethodTag is what MethodeTagToEvent_MethodProcs looks up.
  series.MethodTag = entry;
  ProtocolEventRecord back{};
  ASSERT_TRUE(MethodeTagToEvent_MethodProcs(&series, back)) << Entry(entry);
  EXPECT_EQ(back.Type, CvEvent_ProtTree);
  EXPECT_DOUBLE_EQ(back.P.Cv.Reversal2, 0.5);
  EXPECT_DOUBLE_EQ(back.P.Cv.Rate, 0.1);

  TheEvent_MethodDialog = back;
  // The copy takes the event type from TheEvent_MethodDialog and the body line from this text. The
  // test therefore expects the middle pasted line to equal the entry.
  Assign_Strings(MethodText_MethodDialog, ConstStringRef(Entry(entry).c_str(), int32_t(Entry(entry).size())));
  CopyToClipboard_MethodDialog();
  const std::vector<std::string> lines = PasteLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("REPEAT", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("CV"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], Entry(entry));
  EXPECT_EQ(lines[2].rfind("END_REPEAT", 0), 0u) << lines[2];

  // An open-circuit method is one line.
  ProtocolEventRecord ocp{};
  ocp.Type = OcpEvent_ProtTree;
  TheEvent_MethodDialog = ocp;
  Assign_Strings(MethodText_MethodDialog, "OCP Duration=1.000");
  CopyToClipboard_MethodDialog();
  EXPECT_EQ(PasteLines(), std::vector<std::string>{"OCP Duration=1.000"});
}

TEST_F(MethodDialog, CopyToProtocolInsertsTheShownEvent) {
  ProtocolEventRecord shown{};
  FillDefaultEvent_ProtProcs(shown, CvEvent_ProtTree, 0);
  shown.P.Cv.Reversal2 = 0.7;
  TheEvent_MethodDialog = shown;
  const int32_t before = EventCount_ProtBase(Protocol_ProtBase);
  CopyToProtocol_MethodDialog();
  // The three new events are REPEAT, CV and END_REPEAT. Event_ProtBase is left on the CV event.
  ASSERT_EQ(EventCount_ProtBase(Protocol_ProtBase), before + 3) << "wrapped in its REPEAT";
  ASSERT_NE(Event_ProtBase, nullptr);
  EXPECT_EQ(Event_ProtBase->Type, CvEvent_ProtTree);
  EXPECT_DOUBLE_EQ(Event_ProtBase->P.Cv.Reversal2, 0.7);
  // Busy, nothing changes.
  State_StimBase.Acquiring = true;
  CopyToProtocol_MethodDialog();
  State_StimBase.Acquiring = false;
  EXPECT_EQ(EventCount_ProtBase(Protocol_ProtBase), before + 3);
}

TEST_F(MethodDialog, WithoutAMethodTheCopyButtonsAreOff) {
  InitModule_MethodDialog();
  ASSERT_TRUE(Initialize_MethodDialog());
  ToFront_MethodDialog();  // no data file: nothing to show, no message
  // With no file nothing is shown, so the event stays zeroed.
  EXPECT_EQ(TheEvent_MethodDialog.Type, 0);
  EXPECT_FALSE(ItemVector_MethodDialog[CopyToProtocolItem_MethodDialog]->isEnabled);
  EXPECT_FALSE(ItemVector_MethodDialog[CopyToAnalysisItem_MethodDialog]->isEnabled);
  EXPECT_TRUE(ItemVector_MethodDialog[NoMethodItem_MethodDialog]->isVisibleItem);
  EXPECT_TRUE(pgfworld::Questions().empty());
  Show_MethodDialog();  // with messages: the notebook says why
  bool said = false;
  for (const std::string& line : pgfworld::Lines())
    said = said || line.find("Cannot show method: No data file is open.") != std::string::npos;
  EXPECT_TRUE(said);
  Shutdown_MethodDialog();
}

}  // namespace
