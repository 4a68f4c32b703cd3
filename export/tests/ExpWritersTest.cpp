/*
 * Tests the lowest layers of the export writers: the ASCII writer that emits Work_ExpBase as one
 * line with the configured line end, the Igor helpers that place windows, style curves and lay
 * graphs out on pages, and the MAT-file writer. An ExportFile captures what is written, and its
 * Text() is compared with the expected output. The tests set shared globals such as
 * LineEndMode_IOBase, WindowCounter_ExpBase and GraphIndex_ExpIgor and set them back afterwards,
 * because later tests read the same globals. FileSizeLimit stands for a full disk, which exercises
 * the failure flags WritingOK_ExpBase and Error_MatFile.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ExportFile.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/ExpIgor.h"
#include "export/Export.h"
#include "export/MatFile.h"
#include "runtime/Strings.h"
#include "storage/IOBase.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/tests/FileSizeLimit.h"
#include "platform/sys/tests/Restore.h"

namespace {

// Copies text into the shared work line and emits it through AddWork_ExpASCII, as each writer does
// with a finished line.
void Line(const char* text) {
  Assign_Strings(Work_ExpBase, ConstStringRef(text, int32_t(std::strlen(text))));
  AddWork_ExpASCII();
}

}  // namespace

TEST(ExpASCII, LinesEndAsConfigured) {
  struct Case {
    uint8_t mode;
    const char* text;
  };
  // Mode 0 ends lines with CR, mode 1 with CR LF and mode 2 with LF; the empty line consists of
  // the line end alone.
  const Case cases[] = {{0, "a\rb c\r\r"}, {1, "a\r\nb c\r\n\r\n"}, {2, "a\nb c\n\n"}};
  for (const Case& c : cases) {
    ExportFile file;
    LineEndMode_IOBase = c.mode;
    Line("a");
    Line("b c");
    AddEmptyLine_ExpASCII();
    EXPECT_EQ(file.Text(), c.text) << int(c.mode);
    EXPECT_TRUE(WritingOK_ExpBase);
  }
  // Sets LF back so that later tests start from it.
  LineEndMode_IOBase = 2;
}

TEST(ExpASCII, FailedWriteDropsLaterLines) {
  ExportFile file;
  LineEndMode_IOBase = 2;
  {
    // "0123456\n" takes 8 of the 10 bytes, so the 9-byte "abcdefgh\n" goes past the limit.
    FileSizeLimit limit(10);
    Line("0123456");
    EXPECT_TRUE(WritingOK_ExpBase);
    Line("abcdefgh");  // does not fit: the disk is full
    EXPECT_FALSE(WritingOK_ExpBase);
  }
  // Room again, but the export already failed: nothing more goes out.
  Line("later");
  AddEmptyLine_ExpASCII();
  EXPECT_FALSE(WritingOK_ExpBase);
  const std::string text = file.Text();
  // The line written before the failure stays whole.
  EXPECT_EQ(text.substr(0, 8), "0123456\n");
  EXPECT_EQ(text.find("later"), std::string::npos);
}

TEST(ExpASCII, LinesLongerThanTheBufferGoOutWhole) {
  ExportFile file;
  LineEndMode_IOBase = 2;
  std::string expected;
  Work_ExpBase[0] = '\0';
  for (int i = 0; i < 100; ++i) {
    // Called with the room the next piece needs before each append; the expected text shows that
    // the line still comes out unbroken, with no line end inside it.
    ContinueWork_ExpASCII(20);
    const std::string column = ", column " + std::to_string(1000 + i);
    Concat_Strings(Work_ExpBase, ConstStringRef(column.c_str(), int32_t(column.size())));
    expected += column;
  }
  AddWork_ExpASCII();
  Line("next");
  EXPECT_EQ(file.Text(), expected + "\nnext\n");
  // This shows the case really goes past the work buffer: 100 columns of 13 characters come to
  // 1300.
  EXPECT_GT(expected.size(), size_t(WorkLength_ExpBase));
}

TEST(ExpASCII, ConcatNDigitsAlignsRightAndNeverCuts) {
  struct Case {
    const char* before;
    const char* text;
    int32_t width;
    bool quoted;
    const char* result;
  };
  // The text is padded on the left to the width, and its quotes count toward the width: quoted
  // "abc" takes 5 of 6 characters and gets one space. Text longer than the width is appended
  // whole: quoted "longer" is 8 characters and keeps all of them. Empty text at width 3 gives
  // three spaces.
  const Case cases[] = {
      {"", "abc", 6, false, "   abc"},
      {"", "abc", 6, true, " \"abc\""},
      {"x", "14 characters!", 16, true, "x\"14 characters!\""},
      {"", "longer than six", 6, false, "longer than six"},
      {"", "longer", 6, true, "\"longer\""},
      {"#", "", 3, false, "#   "},
  };
  for (const Case& c : cases) {
    char line[64];
    Assign_Strings(line, ConstStringRef(c.before, int32_t(std::strlen(c.before))));
    ConcatNDigits_ExpASCII(line, ConstStringRef(c.text, int32_t(std::strlen(c.text))), c.width, c.quoted);
    EXPECT_STREQ(line, c.result) << c.text << " " << c.width;
  }
}

TEST(ExpIgor, WindowsCascadeInTwenties) {
  struct Case {
    int32_t counter;
    const char* part;
  };
  // Each window moves 18 down and right from (60,46) and is 400 by 200. Counter 19 gives
  // 60+19*18=402 and 46+342=388. Every 20 windows the cascade starts again, shifted 18 right:
  // counter 41 is cycle 2, step 1, which gives x=60+36+18=114 and y=64.
  const Case cases[] = {
      {0, "/W=(60,46,460,246) "}, {1, "/W=(78,64,478,264) "}, {19, "/W=(402,388,802,588) "},
      {20, "/W=(78,46,478,246) "}, {41, "/W=(114,64,514,264) "},
  };
  for (const Case& c : cases) {
    WindowCounter_ExpBase = c.counter;
    Assign_Strings(Work_ExpBase, "X Display ");
    NextWindowPos_ExpIgor();
    EXPECT_EQ(std::string(Work_ExpBase), std::string("X Display ") + c.part);
    EXPECT_EQ(WindowCounter_ExpBase, c.counter + 1);
  }
  // Resets the shared counter so that other exports start at the first position.
  WindowCounter_ExpBase = 0;
}

TEST(ExpIgor, StyleLineByMarkerConnectionAndPointCount) {
  struct Case {
    int32_t kind;
    int32_t size;
    bool connect;
    bool marker;
    int32_t lastIndex;
    const char* line;
  };
  // Red sits in the low 16 bits and green in the high 16 bits; blue is passed separately as 17,
  // which gives rgb (65535,4660,17).
  const uint32_t redGreen = 65535u | (4660u << 16);
  // These are the cases the expected lines show. With lastIndex 100 or more, a connected marked
  // curve keeps only its colour, while 99 still gets mode 4 with its marker. Kinds 6 and -1 give
  // mode 2 without a marker. msize appears only when the size is nonzero.
  const Case cases[] = {
      {2, 0, true, true, 49, "X ModifyGraph mode(w)=4, marker(w)=2,rgb(w)=(65535,4660,17)"},
      {2, 0, true, true, 99, "X ModifyGraph mode(w)=4, marker(w)=2,rgb(w)=(65535,4660,17)"},
      {2, 0, true, true, 100, "X ModifyGraph rgb(w)=(65535,4660,17)"},
      {0, 3, false, false, 5, "X ModifyGraph mode(w)=3, marker(w)=8,msize(w)=3,rgb(w)=(65535,4660,17)"},
      {0, 3, true, false, 5, "X ModifyGraph rgb(w)=(65535,4660,17)"},
      {5, 2, true, true, 0, "X ModifyGraph mode(w)=4, marker(w)=5,msize(w)=2,rgb(w)=(65535,4660,17)"},
      {1, 0, false, true, 0, "X ModifyGraph mode(w)=3, marker(w)=0,rgb(w)=(65535,4660,17)"},
      {3, 0, false, true, 0, "X ModifyGraph mode(w)=3, marker(w)=7,rgb(w)=(65535,4660,17)"},
      {4, 0, false, true, 0, "X ModifyGraph mode(w)=3, marker(w)=1,rgb(w)=(65535,4660,17)"},
      {6, 4, true, true, 0, "X ModifyGraph mode(w)=2,msize(w)=4,rgb(w)=(65535,4660,17)"},
      {-1, 0, false, true, 0, "X ModifyGraph mode(w)=2,rgb(w)=(65535,4660,17)"},
  };
  for (const Case& c : cases) {
    ExportFile file;
    LineEndMode_IOBase = 2;
    AppendMarkerAndColor_ExpIgor("w", c.kind, redGreen, 17, c.size, c.connect, c.marker, c.lastIndex);
    EXPECT_EQ(file.Text(), std::string(c.line) + "\n") << c.kind << " " << c.lastIndex;
  }
}

TEST(ExpIgor, LayoutPagesOnlyWhenSwitchedOn) {
  // Both whole structures are copied back when the test ends, so the layout settings and file name
  // set here do not leak.
  Restore settings(Settings_Setup);
  Restore state(State_StimBase);  // the file name, the GLP mode
  ExportFile file;
  LineEndMode_IOBase = 2;
  Assign_Strings(FileBody_ExpBase, "exp 1");
  Assign_Strings(State_StimBase.Trees.FileName, "Cell 7");

  Settings_Setup.IgorLayout = false;
  // With layouts off, nothing is written and the index stays put; the expected text below begins
  // with g10.
  GraphIndex_ExpIgor = 0;
  MoveToLayout_ExpIgor("g1", 0, true);
  EXPECT_EQ(GraphIndex_ExpIgor, 0);

  Settings_Setup.IgorLayout = true;
  Settings_Setup.GraphsPerPage = 10;
  // Nine graphs are already placed, so g10 takes the last slot on page 1. Slots are 64 high with 4
  // between them, starting at 55, so g10 sits at 55+9*68=667 and g12, the second on page 2, sits
  // at 123.
  GraphIndex_ExpIgor = 9;
  MoveToLayout_ExpIgor("g10", 0, true);
  MoveToLayout_ExpIgor("g11", 0, true);  // the 11th graph opens page 2
  MoveToLayout_ExpIgor("g12", 0, false);
  EXPECT_EQ(GraphIndex_ExpIgor, 12);
  EXPECT_EQ(file.Text(),
            "X DoWindow/F Page1_exp_1\n"
            "X AppendLayoutObject graph g10\n"
            "X ModifyLayout frame=0, trans=1\n"
            "X ModifyLayout left(g10)=80, top(g10)=667, width(g10)=480, height(g10)=64\n"
            "X NewLayout as \"Page2: Cell 7\"\n"
            "X DoWindow/C Page2_exp_1\n"
            "X AppendLayoutObject graph g11\n"
            "X ModifyLayout units=2, frame=0, trans=1\n"
            "X ModifyLayout left(g11)=80, top(g11)=55, width(g11)=480, height(g11)=64\n"
            "X TextBox/N=Page2_exp_1L/F=0/A=MC \"Page 2, Cell 7\"\n"
            "X ModifyLayout left(Page2_exp_1L)=80, top(Page2_exp_1L)=737\n"
            "X DoWindow/F Page2_exp_1\n"
            "X AppendLayoutObject graph g12\n"
            "X ModifyLayout left(g12)=80, top(g12)=123, width(g12)=480, height(g12)=64\n");

  // In GLP mode the page text names the user; a count of 0 per page is one.
  ExportFile glp;
  Assign_Strings(FileBody_ExpBase, "exp 1");
  State_StimBase.GLPMode = true;
  Assign_Strings(Username_ExpBase, "A. User");
  Settings_Setup.GraphsPerPage = 0;
  GraphIndex_ExpIgor = 0;
  MoveToLayout_ExpIgor("g1", 0, true);
  EXPECT_NE(glp.Text().find("X TextBox/N=Page1_exp_1L/F=0/A=MC \"Page 1, Cell 7, A. User\"\n"), std::string::npos);
  State_StimBase.GLPMode = false;  // the long body below is outside GLP mode

  // A file body that fills the layout name: the box name stays within
  // Igor's 31 characters and still differs from the layout's.
  ExportFile longBody;
  Assign_Strings(FileBody_ExpBase, "a_long_export_file_body_of_31ch");
  GraphIndex_ExpIgor = 0;
  MoveToLayout_ExpIgor("g1", 0, true);
  const std::string text = longBody.Text();
  // 13 is the length of "X DoWindow/C " and 12 the length of "X TextBox/N="; the names run to the
  // line end and to "/F=0".
  const size_t layoutAt = text.find("X DoWindow/C ") + 13;
  const std::string layout = text.substr(layoutAt, text.find('\n', layoutAt) - layoutAt);
  const size_t boxAt = text.find("X TextBox/N=") + 12;
  const std::string box = text.substr(boxAt, text.find("/F=0", boxAt) - boxAt);
  EXPECT_EQ(layout.size(), 31u) << layout;
  EXPECT_EQ(box, layout.substr(0, 30) + "L");
  EXPECT_NE(text.find("X ModifyLayout left(" + box + ")=80, top(" + box + ")=737\n"), std::string::npos) << text;
  GraphIndex_ExpIgor = 0;
}

TEST(MatFile, MatricesLoadInScipyWithNamesShapesAndNaN) {
  Restore state(State_StimBase);
  char program[sizeof ProgramName_StimBase];
  std::memcpy(program, ProgramName_StimBase, sizeof program);
  AtExit name([&program] { std::memcpy(ProgramName_StimBase, program, sizeof program); });
  // Only the folder of this capture is used; it is closed so that the MAT writer opens the export
  // file itself.
  ExportFile folder;
  folder.Close();
  // A small scratch area, so that matrices cross its end and some pieces go
  // straight to the file.
  std::vector<char> scratch(24);
  State_StimBase.ScratchVector = scratch.data();
  State_StimBase.ScratchSize = int32_t(scratch.size());
  Assign_Strings(ProgramName_StimBase, "Quorix");
  const std::string path = folder / "graphs.mat";
  ASSERT_TRUE(Open_MatFile(ConstStringRef(path.c_str(), int32_t(path.size()))));
  // Each matrix carries 56 bytes of tags: 8 for the matrix, 16 for the array flags, 16 for the
  // dimensions, 8 for the name and 8 for the data. The name is padded to a multiple of 8 and the
  // data takes 8 bytes per value.
  AppendLongrealArrayTags_MatFile(3, 2, "exp_Online1");  // 11 characters: 5 bytes of padding
  for (double v : {1.0, 2.0, 3.0, 10.0, 20.0, std::nan("")}) AppendLongReal_MatFile(v);
  AppendLongrealArrayTags_MatFile(1, 1, "Eight__8");  // no padding
  AppendLongReal_MatFile(-0.5);
  WriteScratch_MatFile();
  EXPECT_FALSE(Error_MatFile);
  ASSERT_TRUE(Close_MatFile());

  const std::string bytes = ReadFileText(path);
  // 128 + 120 + 72 = 320 bytes in all.
  ASSERT_EQ(bytes.size(), 128u + (56 + 11 + 5 + 48) + (56 + 8 + 8));
  EXPECT_EQ(bytes.substr(0, 32), "MATLAB 5.0 MAT-file, Created by ");
  // The program name follows "Created by ", and the text is padded with blanks up to the last of
  // the 124 text bytes.
  EXPECT_EQ(bytes.substr(32, 11), "Quorix on: ");
  EXPECT_EQ(bytes[123], ' ');
  // The values go in column after column, so the 3 by 2 matrix holds 1 2 3 and then 10 20 nan; the
  // NaN comes back unchanged.
  EXPECT_EQ(RunPython("../mat_listing.py", path),
            "Eight__8 (1, 1) -0.5\n"
            "exp_Online1 (3, 2) 1.0 2.0 3.0 10.0 20.0 nan\n");
}

// A file whose writing failed is not kept: the target does not appear and
// the temporary is gone.
TEST(MatFile, FailedWriteLeavesNoFile) {
  Restore state(State_StimBase);
  Restore error(Error_MatFile);
  ExportFile folder;
  folder.Close();
  // A scratch size of 0 leaves no area to collect bytes in.
  State_StimBase.ScratchVector = nullptr;
  State_StimBase.ScratchSize = 0;
  const std::string path = folder / "full.mat";
  ASSERT_TRUE(Open_MatFile(ConstStringRef(path.c_str(), int32_t(path.size()))));
  {
    // The header, the 56 tag bytes and the 8-byte padded name "big" take 192 of the 200 bytes, so
    // the 800 bytes of values cannot fit.
    FileSizeLimit limit(200);
    AppendLongrealArrayTags_MatFile(100, 1, "big");
    for (int i = 0; i < 100; ++i) AppendLongReal_MatFile(i);
    WriteScratch_MatFile();
    EXPECT_TRUE(Error_MatFile);
  }
  // Once the write has failed, later appends and writes go nowhere, and Close reports FALSE.
  AppendLongReal_MatFile(1.0);
  WriteScratch_MatFile();
  EXPECT_FALSE(Close_MatFile());
  EXPECT_FALSE(std::filesystem::exists(path));
  // Only export.txt, the capture's own file, remains; the MAT writer leaves no temporary behind.
  for (const auto& entry : std::filesystem::directory_iterator(folder / ""))
    EXPECT_EQ(entry.path().filename(), "export.txt");
}

