/*
 * Tests the moves between the clipboard and the text buffer named Edit.Paste: getting splits
 * clipboard text into lines at carriage returns, dropping line feeds and cutting lines at 256
 * characters; putting joins the lines with carriage returns and keeps long lines whole.
 */
#include "appenv/ScrapUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/TermIO.h"
#include "platform/ui/UiClipboard.h"

namespace {

struct ScrapTest : ::testing::Test {
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    // No system clipboard hooks and an empty scrap, so each test starts with no text.
    InstallSystemClipboard_UiClipboard(SystemClipboard{nullptr, nullptr});
    ZeroScrap_UiClipboard();
  }
  static std::vector<std::string> Lines(BufferDescriptor* buffer) {
    std::vector<std::string> lines;
    for (int32_t n = 1; n <= RecordCount_BufferText(buffer); ++n) {
      // One byte longer than the record, then cut at the first NUL, so the string holds just what
      // Get_BufferText wrote.
      std::string line(size_t(RecordLength_BufferText(buffer, n)) + 1, '\0');
      Get_BufferText(buffer, n, StringRef(line.data(), int32_t(line.size()) - 1));
      line.resize(std::strlen(line.c_str()));
      lines.push_back(line);
    }
    return lines;
  }
  static void Fill(const std::vector<std::string>& lines) {
    // Edit.Paste is the buffer the scrap calls read and write; it is looked up by that name below.
    BufferDescriptor* buffer = Create_Buffer("Edit.Paste", BufferOrganization::text);
    for (const auto& line : lines) Append_BufferText(buffer, ConstStringRef(line.c_str(), int32_t(line.size())));
  }
  static std::string ClipboardText() {
    std::vector<uint8_t> bytes;
    const int32_t length = GetScrap_UiClipboard(&bytes, TextType_UiClipboard);
    // A negative length means the scrap holds no text.
    if (length < 0) return "<no text>";
    return std::string(bytes.begin(), bytes.end());
  }
};

}  // namespace

TEST_F(ScrapTest, GettingTextSplitsAtCarriageReturnsAndDropsLineFeeds) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a\rb", {"a", "b"}},
      {"a\r", {"a", ""}},
      {"a\r\nb", {"a", "b"}},
      {std::string(600, 'x'), {std::string(256, 'x'), std::string(256, 'x'), std::string(88, 'x')}},
  };
  for (const Case& c : cases) {
    PutText_UiClipboard(c.text);
    BufferDescriptor* buffer = GetPasteBuffer_ScrapUtil();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(Lines(buffer), c.lines);
  }
  ZeroScrap_UiClipboard();
  EXPECT_TRUE(Lines(GetPasteBuffer_ScrapUtil()).empty());  // no text: an empty buffer
}

TEST_F(ScrapTest, PuttingTextJoinsLinesWithCarriageReturns) {
  struct Case {
    std::vector<std::string> lines;
    std::string text;
  };
  const Case cases[] = {
      {{"x", "", "y"}, "x\r\ry"},
      {{"a", ""}, "a\r"},
      // Lines longer than any line buffer go whole.
      {{std::string(700, 'L'), "s"}, std::string(700, 'L') + "\rs"},
      // An empty buffer puts empty text, not a NUL byte.
      {{}, ""},
  };
  for (const Case& c : cases) {
    Fill(c.lines);
    PutPasteBuffer_ScrapUtil();
    EXPECT_EQ(ClipboardText(), c.text);
  }
  BufferDescriptor* paste = Lookup_Buffer("Edit.Paste");
  Delete_Buffer(paste);
  PutPasteBuffer_ScrapUtil();
  EXPECT_EQ(ClipboardText(), "");  // a missing buffer counts as empty
}

TEST_F(ScrapTest, LongLinesSurviveTheRoundTrip) {
  const std::string line(300, 'r');
  Fill({line, "end"});
  PutPasteBuffer_ScrapUtil();
  // Clearing leaves no text at all, unlike an empty put.
  ClearScrap_ScrapUtil();
  EXPECT_EQ(ClipboardText(), "<no text>");
  Fill({line, "end"});
  PutPasteBuffer_ScrapUtil();
  const std::vector<std::string> back = Lines(GetPasteBuffer_ScrapUtil());
  // Putting kept the 300-character line whole; getting it back splits it into 256 and 44.
  const std::vector<std::string> expected = {std::string(256, 'r'), std::string(44, 'r'), "end"};
  EXPECT_EQ(back, expected);
}
