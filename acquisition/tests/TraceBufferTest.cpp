/*
 * Tests the trace buffers through their menus and exported functions. The fixture installs the
 * Buffer menu with four shown traces and a 64-point limit, and gives each test a group and a
 * series to fill with sweeps and traces. A test sets the replay selection directly through
 * Trees(), runs menu items as a user choice would, and then checks the target buffer's samples and
 * record, the menu texts and the last notebook line. Dialog answers (texts, paths, buttons) are
 * queued on UiResponder before the action that asks for them. Later tests cover trace math,
 * running averages, breaks and protocol events.
 */
#include "acquisition/TraceBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "acquisition/StimRun.h"
#include "acquisition/TraceMath.h"
#include "appenv/ModMenus.h"
#include "datafiles/tests/ReplaySet.h"
#include "platform/sys/tests/Restore.h"

namespace {

// Items of the "Buffer" menu and its submenus.
constexpr int16_t iFullTrace = 6, iClear = 9, iScale = 11, iEquation = 12, iAddTrace = 17, iSubtractTrace = 18,
                  iAccumulate = 19, iDeaccumulate = 20, iMarkedAccumulate = 26, iReplace = 29;

class TraceBuffers : public ReplaySet {
 protected:
  // Limits and ShownTraces are set before the modules are initialised, so the installed source
  // menu has one entry per shown trace; the first test counts four.
  void SetUp() override {
    ReplaySet::SetUp();
    State_StimBase.MaxSamplePoints = 64;
    Settings_Setup.ShownTraces = 4;
    InitModule_ModMenus();
    InitModule_TraceMath();
    InitModule_TraceBuffer();
    ASSERT_TRUE(InstallMenu_TraceBuffer());
    menu = BufferMenu_TraceBuffer;
    group = Group();
    series = Series(group, "", AddSequence(2));
  }
  // Deletes the four menus that the install created, the Buffer menu included, before the replay
  // set is torn down.
  void TearDown() override {
    for (int16_t* m : {&ImportMenu_TraceBuffer, &ExportMenu_TraceBuffer, &SourceMenu_TraceBuffer, &menu})
      DeleteMenu_ModMenus(*m);
    ReplaySet::TearDown();
  }

  // Sets both selection globals the way a real menu choice would, then requires the menu procedure
  // to report that it handled the item.
  void Run(int16_t m, int16_t item) {
    SelectedMenu_ModMenus = m;
    SelectedItem_ModMenus = item;
    ASSERT_TRUE(ExecuteMenuProc_ModMenus(m, item));
  }
  // A null trace selects the sweep itself (level 3); an add then takes the sweep's trace with the
  // buffer's source count.
  void SelectTrace(void* sweep, TraceRecord* trace) {
    Trees().Group = static_cast<TreeNodeHeader*>(group);
    Trees().Series = static_cast<TreeNodeHeader*>(series);
    Trees().Sweep = static_cast<TreeNodeHeader*>(sweep);
    Trees().Trace = reinterpret_cast<TreeNodeHeader*>(trace);
    Trees().Level = trace != nullptr ? 4 : 3;
  }
  // t is zero-based: Buffer(2) reads "Buffer 3". Only the first `points` samples are copied, so an
  // empty buffer gives an empty vector.
  std::vector<float> Buffer(int32_t t = 0) const {
    const auto* samples = static_cast<const float*>(BufferInstance_TraceBuffer[t]);
    return std::vector<float>(samples, samples + Current_TraceBuffer[t].points);
  }
  // The text starts empty, so an item with no text comes back as "".
  std::string ItemText(int16_t m, int16_t item) {
    char text[80] = "";
    GetItemText_ModMenus(m, item, text);
    return text;
  }
  std::string LastLine() {
    const std::vector<std::string> lines = NotebookLines();
    return lines.empty() ? "" : lines.back();
  }

  int16_t menu = 0;
  void* group = nullptr;
  void* series = nullptr;
};

}  // namespace

// Buffer 1 (target 0) is checked and allocated at install. Choosing item 3 moves the target to
// index 2 and allocates that buffer.
TEST_F(TraceBuffers, TheMenuFollowsTheTargetBuffer) {
  ASSERT_EQ(CountItems_ModMenus(menu), 29);
  EXPECT_EQ(ItemText(menu, 3), "Buffer 3");
  EXPECT_EQ(ItemText(menu, iReplace), "Replace Target Trace");
  EXPECT_EQ(ItemText(ImportMenu_TraceBuffer, 3), "Add Igor Wave");
  EXPECT_EQ(ItemText(ExportMenu_TraceBuffer, 4), "as Stimulus Template file");
  EXPECT_EQ(CountItems_ModMenus(SourceMenu_TraceBuffer), 4) << "one entry per shown trace";
  EXPECT_EQ(g_Target_TraceBuffer, 0);
  EXPECT_NE(BufferInstance_TraceBuffer[0], nullptr) << "the first use allocates buffer 1";
  EXPECT_TRUE(GetItemChecked_ModMenus(menu, 1));
  EXPECT_EQ(ItemText(menu, iAccumulate), "Accumulate Trace (0)");
  EXPECT_FALSE(GetItemEnabled_ModMenus(menu, 15)) << "nothing to export";
  EXPECT_FALSE(GetItemEnabled_ModMenus(menu, iDeaccumulate));
  EXPECT_TRUE(GetItemChecked_ModMenus(SourceMenu_TraceBuffer, 1));

  Run(menu, 3);
  EXPECT_EQ(g_Target_TraceBuffer, 2);
  EXPECT_NE(BufferInstance_TraceBuffer[2], nullptr);
  // Only the item of the new target stays checked among the buffer items.
  for (int16_t item = 1; item <= Buffers_TraceBuffer; ++item) EXPECT_EQ(GetItemChecked_ModMenus(menu, item), item == 3);
  Run(SourceMenu_TraceBuffer, 2);
  EXPECT_EQ(Current_TraceBuffer[2].source, 2);
  EXPECT_TRUE(GetItemChecked_ModMenus(SourceMenu_TraceBuffer, 2));
  EXPECT_FALSE(GetItemChecked_ModMenus(SourceMenu_TraceBuffer, 1));
  Run(menu, iFullTrace);
  EXPECT_TRUE(Settings_Setup.TBufFullTrace);
  EXPECT_TRUE(GetItemChecked_ModMenus(menu, iFullTrace));
  // Record names are one-based: index 3 is "TraceBuffer_4".
  EXPECT_EQ(std::string(Current_TraceBuffer[3].name), "TraceBuffer_4");
}

// Accumulating keeps a running mean. After a twice, count 2 and {1,2,3,4}. Adding b gives
// (2·a+b)/3, e.g. (2·1+3)/3 = 5/3. Removing b undoes this.
TEST_F(TraceBuffers, AddSubtractAccumulateAndDeaccumulateTheReplayTrace) {
  void* sweep = Sweep(series);
  TraceRecord* a = Trace(sweep, 1, {1, 2, 3, 4});
  TraceRecord* b = Trace(sweep, 2, {3, 6, 9, 12});
  SelectTrace(sweep, a);
  Run(menu, iAccumulate);
  Run(menu, iAccumulate);
  EXPECT_EQ(Buffer(), (std::vector<float>{1, 2, 3, 4})) << "accumulating one trace twice gives it";
  EXPECT_EQ(Current_TraceBuffer[0].count, 2);
  EXPECT_EQ(ItemText(menu, iAccumulate), "Accumulate Trace (2)");
  SelectTrace(sweep, b);
  Run(menu, iAccumulate);
  EXPECT_EQ(Buffer(), (std::vector<float>{5.0f / 3, 10.0f / 3, 5, 20.0f / 3}));
  Run(menu, iDeaccumulate);
  EXPECT_EQ(Current_TraceBuffer[0].count, 2);
  // Float division leaves rounding here, so the check is near rather than equal.
  for (int32_t j = 0; j < 4; ++j) EXPECT_NEAR(Buffer()[size_t(j)], float(j + 1), 1e-5);
  SelectTrace(sweep, a);
  Run(menu, iDeaccumulate);
  Run(menu, iDeaccumulate);
  EXPECT_EQ(Current_TraceBuffer[0].count, 0);
  for (float v : Buffer()) EXPECT_NEAR(v, 0.0f, 1e-5) << "the last one: source minus buffer";
  EXPECT_FALSE(GetItemEnabled_ModMenus(menu, iDeaccumulate));

  // The origin is the first trace taken, made the buffer's own.
  const TraceRecord* origin = Trace_TraceBuffer(0);
  ASSERT_NE(origin, nullptr);
  // Display index 33 belongs to buffer 1: the mapping test pairs buffer 0 with trace count 33.
  EXPECT_EQ(origin->DisplayIndex, 33);
  EXPECT_EQ(std::string(origin->Label), "TrcBuf1");
  EXPECT_NE(origin->DataKind & ComputedTrace_Pulsed, 0);
  EXPECT_EQ(origin->SourceKind, 4);

  Run(menu, iClear);
  EXPECT_EQ(Current_TraceBuffer[0].points, 0);
  // Add and subtract change the count by one without averaging; subtracting the same trace leaves
  // zeros of its length.
  Run(menu, iAddTrace);
  EXPECT_EQ(Current_TraceBuffer[0].count, 1) << "adding to an empty buffer";
  Run(menu, iSubtractTrace);
  EXPECT_EQ(Current_TraceBuffer[0].count, 0);
  EXPECT_EQ(Buffer(), (std::vector<float>{0, 0, 0, 0}));

  // A sweep selected: its trace of the source count.
  Current_TraceBuffer[0].source = 2;
  SelectTrace(sweep, nullptr);
  Run(menu, iAddTrace);
  EXPECT_EQ(Buffer(), (std::vector<float>{3, 6, 9, 12}));
  // Level 1 is neither sweep nor trace, so the action is refused with a dialog.
  Trees().Level = 1;
  Run(menu, iAddTrace);
  EXPECT_EQ(Asked_UiResponder().back().message, "The selection in the Replay window is neither a Trace nor a Sweep!");
}

// Three sweeps, each with a count-1 trace at level 2, 4 or 9 and a count-2 trace at 100. All
// sweeps are marked, but only the first two level traces are. Walking from the series gives
// (2+4)/2 = 3 with count 2: the unmarked 9 and every count-2 trace are skipped.
TEST_F(TraceBuffers, TheMarkedTreeIsWalkedForTheSourceTraceCount) {
  std::vector<TraceRecord*> firsts;
  for (float level : {2.0f, 4.0f, 9.0f}) {
    void* sweep = Sweep(series);
    firsts.push_back(Trace(sweep, 1, {level, level}));
    Trace(sweep, 2, {100, 100});
    SetMark_Tree(sweep, true);
  }
  for (int32_t k : {0, 1}) SetMark_Tree(firsts[size_t(k)], true);
  SetMark_Tree(series, true);
  SetMark_Tree(group, true);
  SelectTrace(Get_Tree(series, 1), nullptr);
  Trees().Level = 2;
  Run(menu, iMarkedAccumulate);
  EXPECT_EQ(Current_TraceBuffer[0].count, 2) << "only the marked traces of count 1";
  EXPECT_EQ(Buffer(), (std::vector<float>{3, 3}));
  // The walk leaves the marked-only flag cleared afterwards.
  EXPECT_FALSE(State_StimBase.MarkedOnly);
}

// Scale takes a factor and an offset: {1,2,3}·2+0.5 gives {2.5,4.5,6.5}, and the factor is kept in
// the buffer's settings slot.
TEST_F(TraceBuffers, ScaleAndEquationWorkOnTheTarget) {
  void* sweep = Sweep(series);
  SelectTrace(sweep, Trace(sweep, 1, {1, 2, 3}));
  Run(menu, iAddTrace);
  PushTexts_UiResponder({"2", "0.5"});
  Run(menu, iScale);
  EXPECT_EQ(Buffer(), (std::vector<float>{2.5, 4.5, 6.5}));
  EXPECT_EQ(Settings_Setup.TBufFactor[0], 2.0);

  Assign_Strings(Settings_Setup.TBufEquation[0], "y*2");
  // The equation dialog offers Cancel, Edit and Do It; the queued button picks Do It, so y*2
  // doubles the buffer to {5,9,13}.
  PushButton_UiResponder(4);  // "Do It"
  Run(menu, iEquation);
  EXPECT_EQ(Asked_UiResponder().back().buttons, (std::vector<std::string>{"Cancel", "Edit", "Do It"}));
  EXPECT_EQ(Buffer(), (std::vector<float>{5, 9, 13}));

  // Edited and then applied; an edit that changes nothing asks no more.
  PushButton_UiResponder(3);  // "Edit"
  PushText_UiResponder("y+1");
  PushButton_UiResponder(4);  // "Do It"
  Run(menu, iEquation);
  EXPECT_EQ(std::string(Settings_Setup.TBufEquation[0]), "y+1");
  EXPECT_EQ(Buffer(), (std::vector<float>{6, 10, 14}));
  const size_t asked = Asked_UiResponder().size();
  // Edit with no new text leaves the equation as it was, so after the choice dialog and the edit
  // nothing more is asked and the buffer stays at {6,10,14}.
  PushButton_UiResponder(3);
  Run(menu, iEquation);
  EXPECT_EQ(Asked_UiResponder().size(), asked + 2) << "the choice and the unchanged edit";

  // Selecting item 2 makes the empty buffer 2 the target, so applying the equation only logs a
  // notebook line.
  Run(menu, 2);  // an empty buffer
  ApplyEquation_TraceBuffer(false);
  EXPECT_EQ(LastLine(), "No data available in Trace Buffer 2.");
}

TEST_F(TraceBuffers, ImportsAddToTheBufferAndRefuseBadLines) {
  const std::filesystem::path ascii = folder / "values.txt";
  // The ASCII import reads values up to the blank line, with unit suffixes: 1.5m is 0.0015, then
  // 2. Importing twice adds them: {0.003, 4}.
  std::ofstream(ascii) << "1.5m\n2\n\n7\n";
  const std::filesystem::path bad = folder / "bad.txt";
  // A line that does not convert rejects the whole file, so nothing is added.
  std::ofstream(bad) << "1\n1.5 x\n";
  const std::filesystem::path binary = folder / "values.bin";
  {
    std::ofstream out(binary, std::ios::binary);
    const float values[2] = {4.0f, -1.0f};
    out.write(reinterpret_cast<const char*>(values), sizeof values);
    // Ten bytes hold two whole floats; the two trailing bytes do not make a third value.
    out.write("xy", 2);  // 10 bytes: two values
  }
  for (int k = 0; k < 2; ++k) {
    PushPath_UiResponder(ascii.string());
    Run(ImportMenu_TraceBuffer, 1);
  }
  EXPECT_EQ(Buffer(), (std::vector<float>{0.003f, 4.0f})) << "twice the values up to the blank line";
  EXPECT_EQ(std::string(Current_TraceBuffer[0].importName), "values");
  EXPECT_EQ(Trace_TraceBuffer(0)->DisplayIndex, 33);

  PushPath_UiResponder(bad.string());
  Run(ImportMenu_TraceBuffer, 1);
  EXPECT_EQ(Asked_UiResponder().back().message, "Conversion error in line 1");
  EXPECT_EQ(Buffer(), (std::vector<float>{0.003f, 4.0f})) << "nothing added";

  PushPath_UiResponder(binary.string());
  Run(ImportMenu_TraceBuffer, 2);
  // The binary {4, -1} is added point by point: 0.003+4 and 4-1.
  EXPECT_EQ(Buffer(), (std::vector<float>{4.003f, 3.0f}));

  // A target of -1 means no buffer is selected, and the import only logs a message.
  g_Target_TraceBuffer = -1;
  Run(ImportMenu_TraceBuffer, 1);
  EXPECT_EQ(LastLine(), "No TraceBuffer selected!");
}

TEST_F(TraceBuffers, ExportsWriteTheBuffer) {
  // Exporting an empty buffer only logs a message.
  Run(ExportMenu_TraceBuffer, 1);
  EXPECT_EQ(LastLine(), "No data in TraceBuffer!");
  void* sweep = Sweep(series);
  SelectTrace(sweep, Trace(sweep, 1, {1.5f, -2.0f, 0.0f, 1.0f}));
  Run(menu, iAddTrace);
  const std::filesystem::path asc = folder / "out.asc";
  PushPath_UiResponder(asc.string());
  Run(ExportMenu_TraceBuffer, 1);
  std::ifstream in(asc);
  std::stringstream text;
  text << in.rdbuf();
  // Each of the four samples is written as a 14-character line plus a newline: 60 bytes.
  EXPECT_EQ(text.str().size(), 4 * (14 + 1)) << text.str();
  EXPECT_NE(text.str().find("1.5000000"), std::string::npos) << text.str();
  const std::filesystem::path bin = folder / "out.bin";
  PushPath_UiResponder(bin.string());
  Run(ExportMenu_TraceBuffer, 2);
  // Sixteen bytes are the four samples as raw 4-byte floats.
  ASSERT_EQ(std::filesystem::file_size(bin), 16u);
  std::ifstream raw(bin, std::ios::binary);
  float values[2] = {};
  raw.read(reinterpret_cast<char*>(values), sizeof values);
  EXPECT_EQ(values[0], 1.5f);
  EXPECT_EQ(values[1], -2.0f);

  // An Igor wave read back into another buffer; the wave name follows the file.
  const std::filesystem::path wave = folder / "my wave.ibw";
  // The space in the file name becomes an underscore in the wave name. The file is then imported
  // into buffer 2, which must read back the same four samples.
  PushPath_UiResponder(wave.string());
  Run(ExportMenu_TraceBuffer, 3);
  EXPECT_EQ(std::string(Current_TraceBuffer[0].name), "my_wave");
  Run(menu, 2);
  PushPath_UiResponder(wave.string());
  Run(ImportMenu_TraceBuffer, 3);
  EXPECT_EQ(Buffer(1), (std::vector<float>{1.5f, -2.0f, 0.0f, 1.0f}));

  // A current-monitor template of the patch-clamp program is written in the
  // stimulus template's units.
  Restore kind(ProgramKind_StimBase, KindPatchClamp_StimBase);
  Run(menu, 1);
  Current_TraceBuffer[0].origin.DataKind |= CurrentMonitor_Pulsed;
  const std::filesystem::path tpl = folder / "out.tpl";
  PushPath_UiResponder(tpl.string());
  Run(ExportMenu_TraceBuffer, 4);
  std::ifstream scaled(tpl, std::ios::binary);
  scaled.read(reinterpret_cast<char*>(values), sizeof values);
  // Amperes become nanoamperes: 1.5 A is written as 1.5e9 (the stored
  // factor lies a few units of its last place below 1e9, far below what a
  // 4-byte real tells apart).
  EXPECT_EQ(values[0], 1.5e9f);
  EXPECT_EQ(values[1], -2.0e9f);
}

// With eight shown traces, list selections 0–7 map to counts 1–8, and selections 9–12 map to the
// buffers' counts 33–36. A count that fits neither range, such as 20, maps to selection 0.
TEST_F(TraceBuffers, TraceCountsAndListSelectionsMapBothWays) {
  Settings_Setup.ShownTraces = 8;
  struct Case {
    int32_t selection, count;
  };
  const Case cases[] = {{0, 1}, {7, 8}, {9, 33}, {12, 36}};
  for (const Case& c : cases) {
    EXPECT_EQ(TraceSelectionToTraceCount_TraceBuffer(c.selection), c.count) << c.selection;
    EXPECT_EQ(TraceCountToTraceSelection_TraceBuffer(c.count), c.selection) << c.count;
  }
  EXPECT_EQ(TraceCountToTraceSelection_TraceBuffer(20), 0);
  EXPECT_EQ(Index_TraceBuffer(3), 36);
  // Buffer indices run 0–3: index 4 has no count, and count 32 has no buffer.
  EXPECT_EQ(Index_TraceBuffer(4), 0);
  EXPECT_EQ(Target_TraceBuffer(33), 0);
  EXPECT_EQ(Target_TraceBuffer(32), -1);
  EXPECT_EQ(Trace_TraceBuffer(0), nullptr) << "no data yet";
}

// What the display, the cursors and the corrected loads ask of a buffer.
TEST_F(TraceBuffers, SamplesOnThePageAndSubtraction) {
  void* sweep = Sweep(series);
  SelectTrace(sweep, Trace(sweep, 1, {1, 2, 3, 4, 5}));
  Run(menu, iAddTrace);
  // With the page of display 33 starting at 0.002, page point 1 is the sample valued 4, at x =
  // 0.003. Page point 3 would fall past the fifth sample, so it reads as NaN.
  State_StimBase.Displays[33].Xstart = 0.002;
  double x = 0.0;
  const float* sample = Data_TraceBuffer(0, 1, x);
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(*sample, 4.0f);
  EXPECT_DOUBLE_EQ(x, 0.003);
  EXPECT_TRUE(std::isnan(Value_TraceBuffer(0, 3, x))) << "past the last sample";
  EXPECT_TRUE(std::isnan(Value_TraceBuffer(1, 0, x))) << "a buffer without data";
  // A draw kind of 0 hides the buffer's display; 1 shows it, and it is the only visible buffer.
  Settings_Setup.DrawKind[33] = 0;
  EXPECT_FALSE(Visible_TraceBuffer(33));
  Settings_Setup.DrawKind[33] = 1;
  EXPECT_TRUE(Visible_TraceBuffer(33));
  EXPECT_EQ(VisibleTBuffers_TraceBuffer(), 1);

  TraceRecord other{};
  std::vector<float> values{10, 10, 10};
  other.SampleBuffer = values.data();
  other.LoadedPoints = 3;
  // The hook subtracts the buffer from the trace over the shorter length: 3 of the buffer's 5
  // points, giving 10-1, 10-2, 10-3.
  Hook_TraceSubtraction_TraceBuffer(&other, 0);
  EXPECT_EQ(values, (std::vector<float>{9, 8, 7})) << "over the shorter of the two";
}

// Trace math reaches the buffers as B1..B4.
TEST_F(TraceBuffers, TraceMathReadsTheBuffers) {
  void* sweep = Sweep(series);
  TraceRecord* source = Trace(sweep, 1, {1, 2, 3});
  TraceRecord* target = Trace(sweep, 2);
  SelectTrace(sweep, source);
  Run(menu, iAddTrace);
  std::vector<float> out(3, 0.0f);
  target->SampleBuffer = out.data();
  target->LoadedPoints = 3;
  char message[128] = "";
  // B1 names buffer 1: {1,2,3}·2+1 = {3,5,7}, written into the target trace of count 2.
  ASSERT_TRUE(Compute_TraceMath("B1*2+1", nullptr, 2, static_cast<SweepRecord*>(sweep), true, message)) << message;
  EXPECT_EQ(out, (std::vector<float>{3, 5, 7}));
  // The trace is detached before `out` goes out of scope, so it keeps no pointer to freed memory.
  target->SampleBuffer = nullptr;
}

TEST_F(TraceBuffers, ReplaceTargetTraceWritesTheBufferIntoTheFile) {
  void* sweep = Sweep(series);
  TraceRecord* source = Trace(sweep, 1, {5, 6, 7});
  TraceRecord* target = Trace(sweep, 2, {0, 0, 0});
  SelectTrace(sweep, source);
  Run(menu, iAddTrace);
  std::vector<float> memory(3, 0.0f);
  target->SampleBuffer = memory.data();
  target->LoadedPoints = 3;
  SelectTrace(sweep, target);

  // In GLP mode only virtual traces may be replaced, and the target stays unchanged.
  State_StimBase.GLPMode = true;
  Run(menu, iReplace);
  EXPECT_EQ(LastLine(), "Only \"virtual\" traces can be replaced.");
  EXPECT_EQ(Samples(target), (std::vector<float>{0, 0, 0}));
  // With GLP mode still on, the read-only message wins, so the read-only check comes first.
  Trees().ReadWrite = false;
  Run(menu, iReplace);
  EXPECT_EQ(LastLine(), "Trace cannot be replaced: data file is read-only.");

  State_StimBase.GLPMode = false;
  Trees().ReadWrite = true;
  // With both checks passed, the buffer's {5,6,7} overwrites the target's samples.
  Run(menu, iReplace);
  EXPECT_EQ(Samples(target), (std::vector<float>{5, 6, 7}));
  target->SampleBuffer = nullptr;
}

TEST_F(TraceBuffers, RunningAverageOfAStoredSeries) {
  void* sweep = Sweep(series);
  std::vector<float> s1(4), s2(4);
  TraceRecord* traces[2] = {Trace(sweep, 1), Trace(sweep, 2)};
  std::vector<float>* samples[2] = {&s1, &s2};
  for (int32_t k = 0; k < 2; ++k) {
    traces[k]->SampleBuffer = samples[k]->data();
    traces[k]->DataPoints = traces[k]->LoadedPoints = 4;
  }
  InitAqDescr_StimRun();
  AqDescr_StimRun.Interactive = true;
  AqDescr_StimRun.Stored = true;
  AqDescr_StimRun.Sweep = static_cast<SweepRecord*>(sweep);
  // An average of one is accepted but starts nothing.
  EXPECT_TRUE(InitAverage_TraceBuffer(1, false));
  EXPECT_FALSE(StillAveraging_TraceBuffer()) << "an average of one does nothing";
  ASSERT_TRUE(InitAverage_TraceBuffer(3, false));
  // Three repeats of 3, 6 and 12 average to 7 (and -7 for the negated trace). The first repeat
  // reports no store and the last reports no more to do. The zero offset is averaged the same way.
  const float repeats[3] = {3, 6, 12};
  const bool expectedStore[3] = {false, true, true};
  const bool expectedMore[3] = {true, true, false};
  for (int32_t r = 0; r < 3; ++r) {
    s1.assign(4, repeats[r]);
    s2.assign(4, -repeats[r]);
    traces[0]->ZeroOffset = repeats[r];
    for (TraceRecord* t : traces) EXPECT_EQ(StoreAveraged_TraceBuffer(t), expectedStore[r]) << r;
    EXPECT_EQ(AverageCount_TraceBuffer(), r + 1);
    EXPECT_EQ(StillAveraging_TraceBuffer(), expectedMore[r]) << r;
  }
  EXPECT_EQ(s1, std::vector<float>(4, 7.0f));
  EXPECT_EQ(s2, std::vector<float>(4, -7.0f));
  EXPECT_DOUBLE_EQ(traces[0]->ZeroOffset, 7.0);
  EXPECT_EQ(traces[0]->AverageCount, 3);
  // The average was built in buffer 1's block, and its record is left with no points.
  EXPECT_EQ(Buffer(0).size(), 0u) << "the buffer's record is left; its block served as accumulator";

  // An unstored series averages when the sweep's last pulse is read.
  AqDescr_StimRun.Stored = false;
  // Without storing, each StillAveraging call takes the current samples as one repeat: (1+3)/2 =
  // 2.
  ASSERT_TRUE(InitAverage_TraceBuffer(2, false));
  s1.assign(4, 1.0f);
  EXPECT_TRUE(StillAveraging_TraceBuffer());
  s1.assign(4, 3.0f);
  EXPECT_FALSE(StillAveraging_TraceBuffer());
  EXPECT_EQ(s1, std::vector<float>(4, 2.0f));
  for (TraceRecord* t : traces) t->SampleBuffer = nullptr;

  // Three more traces make five, which is more than running average accepts unless continuous
  // recording is running.
  for (int32_t k = 3; k <= 5; ++k) Trace(sweep, k);
  EXPECT_FALSE(InitAverage_TraceBuffer(2, false));
  EXPECT_EQ(Asked_UiResponder().back().message, "Running Average cannot handle more than 4 traces and leaks!");
  EXPECT_TRUE(InitAverage_TraceBuffer(2, true)) << "not while continuous recording runs";
}

// Break during an averaged sweep: after two repeats the average keeps its full
// length and the sweep counts as read; after one it does not.
TEST_F(TraceBuffers, BreakFinishesTheAverage) {
  void* sweep = Sweep(series);
  std::vector<float> samples(4, 1.0f);
  TraceRecord* trace = Trace(sweep, 1);
  trace->SampleBuffer = samples.data();
  InitAqDescr_StimRun();
  AqDescr_StimRun.Interactive = true;
  AqDescr_StimRun.Stored = true;
  AqDescr_StimRun.Sweep = static_cast<SweepRecord*>(sweep);
  AqDescr_StimRun.SweepNumber = 2;
  for (int32_t repeatsBeforeBreak : {2, 1}) {
    trace->AverageCount = 1;
    ASSERT_TRUE(InitAverage_TraceBuffer(3, false));
    State_StimBase.ControlStatus = StatusNone_StimBase;
    for (int32_t r = 0; r < repeatsBeforeBreak; ++r) {
      trace->DataPoints = trace->LoadedPoints = 4;
      StoreAveraged_TraceBuffer(trace);
      FinishedAverage_TraceBuffer();
    }
    // The broken repeat delivers only part of its points.
    State_StimBase.ControlStatus = StatusBreak_StimBase;
    trace->DataPoints = trace->LoadedPoints = 2;
    StoreAveraged_TraceBuffer(trace);
    // SweepRead starts opposite to the expected result, so the check shows that FinishedAverage
    // sets it.
    AqDescr_StimRun.SweepRead = !(repeatsBeforeBreak == 2);
    FinishedAverage_TraceBuffer();
    EXPECT_EQ(AqDescr_StimRun.SweepRead, repeatsBeforeBreak == 2) << repeatsBeforeBreak;
    // In both cases the broken repeat's 2 points do not shorten the trace: it keeps 4.
    EXPECT_EQ(trace->DataPoints, 4) << repeatsBeforeBreak;
    EXPECT_FALSE(Average_TraceBuffer.active);
  }
  State_StimBase.ControlStatus = StatusNone_StimBase;
  trace->SampleBuffer = nullptr;
}

TEST_F(TraceBuffers, ProtocolEventsOperateOnTheirBuffer) {
  // Target buffer 4 lies past the last index (3), so the event only logs an error.
  ExecuteEvent_TraceBuffer(1, 0, "", 0, 4, 1, 0, false, 0, false, false, false);
  EXPECT_EQ(LastLine(), "Illegal target buffer in Trace Buffer event!");
  void* sweep = Sweep(series);
  Trace(sweep, 1, {1, 2});
  SelectTrace(sweep, nullptr);
  // Source trace count 1 scaled by 10 + 1, added to buffer 3.
  ExecuteEvent_TraceBuffer(10, 1, "", 0, 2, 1, 0, false, 1, false, false, false);
  EXPECT_EQ(Buffer(2), (std::vector<float>{11, 21}));
  EXPECT_EQ(g_Target_TraceBuffer, 0) << "the previous target is restored";
  // Scale after the operation, then an equation.
  ExecuteEvent_TraceBuffer(2, 0, "", 0, 2, 1, 0, true, 1, false, false, false);
  EXPECT_EQ(Buffer(2), (std::vector<float>{24, 46}));
  // The equation y-4 takes {24,46} to {20,42}.
  ExecuteEvent_TraceBuffer(1, 0, "y-4", 0, 2, 0, 0, false, 2, false, false, false);
  EXPECT_EQ(Buffer(2), (std::vector<float>{20, 42}));
  // Source 5 names no trace or buffer, so the event is refused.
  ExecuteEvent_TraceBuffer(1, 0, "", 5, 2, 1, 0, false, 0, false, false, false);
  EXPECT_EQ(LastLine(), "Illegal/empty source trace/buffer in Trace Buffer event!");
}
