/*
 * Checks the test-output writers and the start state of the TestIO and TestBase modules. Each
 * writer runs twice against a captured notebook: with TestWriteMode_ADMeasure 0 it must write
 * nothing yet may turn the cursor to wait, and with 1 it must write text and, for line writers
 * only, force a redraw.
 */
#include <gtest/gtest.h>

#include "ampcalibration/TestBase.h"
#include "ampcalibration/TestIO.h"
#include "ampcalibration/tests/NotebookCapture.h"
#include "appenv/Mouse.h"
#include "daq/ADMeasure.h"

namespace {

// One row of the table: a writer call, whether it must trigger notebook updates, and whether it
// turns the cursor to wait.
struct Writer {
  const char* name;
  void (*write)();
  bool forcesRedraw;
  bool advancesCursor;
};

const Writer writers[] = {
    {"Write", [] { Write_TestIO('x'); }, false, true},
    {"WriteString", [] { WriteString_TestIO("abc"); }, false, true},
    {"WriteLine", [] { WriteLine_TestIO("abc"); }, true, true},
    {"WriteLn", [] { WriteLn_TestIO(); }, true, false},
    {"WriteInt", [] { WriteInt_TestIO(42, 5); }, false, true},
    {"WriteReal", [] { WriteReal_TestIO(1.5, 10, 3); }, false, true},
    {"WriteRealFixed", [] { WriteRealFixed_TestIO(1.5, 8, 2); }, false, true},
    {"WriteEngineering", [] { WriteEngineering_TestIO(1.5e-6, 10, 4); }, false, true},
};

TEST(TestIO, OutputOnlyAtATestLevelButTheCursorAlwaysTurns)
{
  NotebookCapture notebook;
  for (const Writer& w : writers) {
    TestWriteMode_ADMeasure = 0;
    notebook.Clear();
    // The cursor is reset to the arrow so that a wait cursor can only come from this write.
    SetArrowCursor_Mouse();
    w.write();
    EXPECT_TRUE(notebook.Text().empty()) << w.name;
    EXPECT_EQ(notebook.updates, 0) << w.name;
    EXPECT_EQ(GetCursorShape_Mouse() == Wait_Mouse, w.advancesCursor) << w.name;

    TestWriteMode_ADMeasure = 1;
    notebook.Clear();
    w.write();
    EXPECT_FALSE(notebook.Text().empty()) << w.name;
    EXPECT_EQ(notebook.updates > 0, w.forcesRedraw) << w.name;
  }
  TestWriteMode_ADMeasure = 1;
  notebook.Clear();
  WriteInt_TestIO(42, 5);
  WriteRealFixed_TestIO(1.5, 8, 2);
  WriteLn_TestIO();
  // Widths right-align: 42 in 5 gives "   42" and 1.5 in 8 with 2 decimals gives "    1.50".
  EXPECT_EQ(notebook.lines.at(0), "   42    1.50");
  // Global mode and cursor are restored so later tests start from the silent state.
  TestWriteMode_ADMeasure = 0;
  SetArrowCursor_Mouse();
}

TEST(TestIO, ErrorTextKeepsItsCapacityAndFlagsStartFalse)
{
  std::string longText(300, 'e');
  SetErrorText_TestIO(ConstStringRef(longText.c_str(), int32_t(longText.size())));
  // The 300 characters are clipped to the text's capacity, 127 or 128.
  EXPECT_GE(Length_Strings(ErrorText_TestIO), 127);
  EXPECT_LE(Length_Strings(ErrorText_TestIO), 128);
  InitModule_TestIO();
  EXPECT_EQ(Length_Strings(ErrorText_TestIO), 0);

  // Every flag is set first so the loop proves that InitModule_TestBase clears each one.
  Aborted_TestBase = Stopped_TestBase = Continue_TestBase = Repeat_TestBase = true;
  Pausing_TestBase = DataPlotting_TestBase = WriteState_TestBase = GeneratorOn_TestBase = true;
  InitModule_TestBase();
  for (bool flag : {Aborted_TestBase, Stopped_TestBase, Continue_TestBase, Repeat_TestBase, Pausing_TestBase,
                    DataPlotting_TestBase, WriteState_TestBase, GeneratorOn_TestBase})
    EXPECT_FALSE(flag);
}

}  // namespace
