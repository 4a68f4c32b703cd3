// The "Markers" window driven as the dialog framework plays a person's
// choices back, over a data file held in memory.
#include "tools/MarkerDialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "appenv/Alert.h"
#include "appenv/Graphics.h"
#include "appenv/tests/GraphicsScene.h"
#include "browser/WindowSwitch.h"
#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFile.h"
#include "datafiles/TreeTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/tests/DialogWorld.h"
#include "display/Display.h"
#include "protocols/ProtRunProcs.h"
#include "runtime/RealTime.h"
#include "stimulus/Stim.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/tests/NotebookLines.h"
#include "tools/MarkerBase.h"
#include "tools/MarkerFile.h"
#include "tools/MarkerProcs.h"

namespace {

// A local date and time as a time stamp (wall-clock seconds since
// 1990-01-01 00:00), by the C library's calendar.
double Stamp(const std::tm& local, int hour, int minute, int second) {
  // The date comes from local and the clock from the arguments, with every other field zeroed;
  // timegm reads both structs as UTC, so the difference carries no zone offset. tm_year counts
  // from 1900, so 90 is 1990. For example, 1990-01-02 00:00:01 gives 86401.
  std::tm t{};
  t.tm_year = local.tm_year;
  t.tm_mon = local.tm_mon;
  t.tm_mday = local.tm_mday;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  std::tm epoch{};
  epoch.tm_year = 90;
  epoch.tm_mday = 1;
  return double(timegm(&t) - timegm(&epoch));
}

// Press, Type and Text all index this record's items by the window's item constants.
DialogRecord* const D = &Dialog_MarkerDialog;

// Plays back a click: the step carries the item's name and index and goes to the dialog
// framework's playback, as a recorded step would.
void Press(int32_t item) {
  ItemValueRecord step{};
  Assign_Strings(step.dialogName, D->items[item]->name);
  step.item = int16_t(item);
  PlaybackItem_ModDialog(D, step, true);
}

// Same as Press, but the step also carries typed text. strncpy stops one byte short of the field,
// and the record was zeroed, so text that is too long is cut and still ends in a terminator.
void Type(int32_t item, const std::string& text) {
  ItemValueRecord step{};
  Assign_Strings(step.dialogName, D->items[item]->name);
  step.item = int16_t(item);
  std::strncpy(step.text, text.c_str(), sizeof step.text - 1);
  PlaybackItem_ModDialog(D, step, true);
}

// Returns what the item currently shows, so checks read the window as a person would see it.
std::string Text(int32_t item) { return D->items[item]->text; }

// Fixture for the window over an empty marker tree held in memory. The data file is only flagged
// open and writable; no file exists on disk.
class MarkerWindow : public world::DialogWorld {
 protected:
  // Settings_Setup is a global shared by all tests, so it is zeroed and refilled before the marker
  // modules start. That keeps values from an earlier test from reaching this one.
  void SetUp() override {
    world::DialogWorld::SetUp();
    InitModule_Alert();
    InitModule_StimBase();
    InitModule_WindowSwitch();
    std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
    Settings_Setup.DialogFontSize = 10;
    Settings_Setup.MarkerShow = true;
    Settings_Setup.MarkerLeft = 40;
    Settings_Setup.MarkerTop = 60;
    InitModule_Pulsed();
    InitModule_PulsedFile();
    InitModule_MarkerBase();
    InitModule_MarkerFile();
    InitModule_MarkerDialog();
    TreeHandle& t = State_StimBase.Trees;
    // The marker tree is defined, given a root and filled with default root values. Marker calls
    // work on this through State_StimBase.Trees.
    t.MarkerTree = Hook_DefineTree_MarkerProcs(ConstStringRef("MarkerBuf.VN"));
    t.MarkerRoot = static_cast<TreeNodeHeader*>(Create_Tree(t.MarkerTree, nullptr));
    Hook_FillDefaultRoot_MarkerProcs(t.MarkerRoot);
    // These two flags are what adding checks for; MarkerTest shows the refusals when either one is
    // false.
    t.DataFile.open = true;
    t.ReadWrite = true;
    // A failed assert in SetUp stops the test before its body runs.
    ASSERT_TRUE(Initialize_MarkerDialog());
  }
  // Reverses SetUp: the window is shut down first, then the flags and the root pointer are cleared
  // before the tree itself is released.
  void TearDown() override {
    Shutdown_MarkerDialog();
    TreeHandle& t = State_StimBase.Trees;
    t.DataFile.open = false;
    t.MarkerRoot = nullptr;
    Shutdown_Tree(t.MarkerTree);
    world::DialogWorld::TearDown();
  }
  // Adds through the window with kind 0 and number 0, discarding the index and error. An ASSERT in
  // a helper ends only the helper, not the calling test.
  void Add(double time, const char* text) {
    int32_t index = 0;
    char error[128] = "";
    ASSERT_TRUE(AddMarker_MarkerDialog(0, 0, time, ConstStringRef(text, int32_t(std::strlen(text))), index, error));
  }
};

// Checks stepping through the markers: the index text is 1-based "n of count", Prev starts
// disabled, and one step past the last shows a placeholder with an empty time.
TEST_F(MarkerWindow, StepsThroughTheMarkersAndPastTheLast) {
  Add(1.0, "one");
  Add(2.0, "two");
  Add(3.0, "three");
  Reset_MarkerDialog();
  EXPECT_EQ(ShownIndex_MarkerDialog, 0);
  EXPECT_STREQ(ShownText_MarkerDialog, "one");
  EXPECT_EQ(Text(OldMarkerIndexItem_MarkerDialog), "1 of 3");
  EXPECT_FALSE(D->items[PrevMarkerItem_MarkerDialog]->isEnabled);
  Press(NextMarkerItem_MarkerDialog);
  Press(NextMarkerItem_MarkerDialog);
  EXPECT_STREQ(ShownText_MarkerDialog, "three");
  Press(NextMarkerItem_MarkerDialog);
  EXPECT_STREQ(ShownText_MarkerDialog, "- no marker -");
  // Past the end the shown index equals the count, so the text reads one more than the total.
  EXPECT_EQ(Text(OldMarkerIndexItem_MarkerDialog), "4 of 3");
  EXPECT_EQ(Text(OldTimeItem_MarkerDialog), "");
  Press(PrevMarkerItem_MarkerDialog);
  EXPECT_STREQ(ShownText_MarkerDialog, "three");
  EXPECT_EQ(Text(OldMarkerIndexItem_MarkerDialog), "3 of 3");
  char expected[40] = "";
  // The expected time text is formatted by the same routine and flags, so the check does not
  // depend on the date layout.
  ToAltDate_RealTime(3.0, expected, true, true);
  EXPECT_EQ(Text(OldTimeItem_MarkerDialog), expected);

  // Deleting shows the marker now at that place, or the last one.
  Press(DeleteMarkerItem_MarkerDialog);
  // The shown index was 2 (the third marker). After the delete only indices 0 and 1 remain, so the
  // window falls back to the last one, "two".
  EXPECT_EQ(GetEntries_MarkerProcs(), 2);
  EXPECT_STREQ(ShownText_MarkerDialog, "two");
  // Editing the shown marker stores its trimmed text.
  Type(OldTextItem_MarkerDialog, "  second  ");
  // The edit changes only the text: the marker keeps index 1 and time 2.0.
  double time = 0.0;
  int32_t number = 0, kind = 0;
  char text[80];
  ASSERT_TRUE(GetMarkerInfo_MarkerProcs(1, time, number, kind, text));
  EXPECT_STREQ(text, "second");
  EXPECT_EQ(time, 2.0);
}

// Adds one marker by typing a text and a bare clock time, which gets today's date, then adds two
// more by typing full dates.
TEST_F(MarkerWindow, AddsByTheTypedTimeOfTodayAndClearsTheField) {
  Type(NewTextItem_MarkerDialog, " wash in ");
  // Spaces are trimmed as soon as the text is typed, before any marker is added.
  EXPECT_STREQ(NewText_MarkerDialog, "wash in");
  Type(NewTimeItem_MarkerDialog, " 12:30:00 ");
  Press(NewMarkerItem_MarkerDialog);
  ASSERT_EQ(GetEntries_MarkerProcs(), 1);
  double time = 0.0;
  int32_t number = 0, kind = 0;
  char text[80];
  ASSERT_TRUE(GetMarkerInfo_MarkerProcs(0, time, number, kind, text));
  EXPECT_STREQ(text, "wash in");
  // Today's local date, the same one the window combines with a clock-only entry.
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  // Compared with Stamp because the stored value is wall-clock seconds, not shifted by the zone.
  EXPECT_EQ(time, Stamp(today, 12, 30, 0));
  char date[40] = "";
  // A round trip: formatting the stored time must give today's date with the typed clock.
  ToDate_RealTime(time, date, true, false);
  char expected[40] = "";
  std::strftime(expected, sizeof expected, "%Y/%m/%d 12:30:00", &today);
  EXPECT_STREQ(date, expected);
  // The time field is emptied after a successful add, while the text stays for the next marker.
  EXPECT_STREQ(static_cast<char*>(D->items[NewTimeItem_MarkerDialog]->valueAddress), "");
  EXPECT_STREQ(NewText_MarkerDialog, "wash in");  // kept for the next marker
  EXPECT_EQ(Text(OldMarkerIndexItem_MarkerDialog), "1 of 1");

  // A date in either form.
  Type(NewTimeItem_MarkerDialog, "2024/03/05 10:11:12");
  Press(NewMarkerItem_MarkerDialog);
  Type(NewTimeItem_MarkerDialog, "05-Mar-2024 10:11:13");
  Press(NewMarkerItem_MarkerDialog);
  // tm_year counts from 1900 and tm_mon from 0, so these three fields are the date typed above.
  // The list is kept in time order, so the test expects the two typed markers at indices 0 and 1,
  // ahead of today's.
  std::tm march{};
  march.tm_year = 124;
  march.tm_mon = 2;
  march.tm_mday = 5;
  ASSERT_TRUE(GetMarkerInfo_MarkerProcs(0, time, number, kind, text));
  EXPECT_EQ(time, Stamp(march, 10, 11, 12));
  ASSERT_TRUE(GetMarkerInfo_MarkerProcs(1, time, number, kind, text));
  EXPECT_EQ(time, Stamp(march, 10, 11, 13));
}

// Checks a read-only file: the adding items are disabled, and edits and deletes are refused with
// an alert while the list stays unchanged.
TEST_F(MarkerWindow, ReadOnlyFileRefusesAddingAndChanging) {
  Add(5.0, "kept");
  // Reset runs after the flag changes so the window re-reads it when enabling items.
  State_StimBase.Trees.ReadWrite = false;
  Reset_MarkerDialog();
  // The loop covers every item constant between the two ends, relying on their numbering being
  // contiguous.
  for (int32_t item = NewMarkerItem_MarkerDialog; item <= NewTextItem_MarkerDialog; ++item)
    EXPECT_FALSE(D->items[item]->isEnabled) << item;
  Type(OldTextItem_MarkerDialog, "changed");
  ASSERT_FALSE(Asked_UiResponder().empty());
  EXPECT_EQ(Asked_UiResponder().back().message, "Data file cannot be modified: It is \"read-only\".");
  double time = 0.0;
  int32_t number = 0, kind = 0;
  char text[80];
  ASSERT_TRUE(GetMarkerInfo_MarkerProcs(0, time, number, kind, text));
  EXPECT_STREQ(text, "kept");
  EXPECT_STREQ(ShownText_MarkerDialog, "kept");
  // The alert count is taken just before the delete, so exactly one new question shows the delete
  // was refused.
  const size_t asked = Asked_UiResponder().size();
  Press(DeleteMarkerItem_MarkerDialog);
  EXPECT_EQ(GetEntries_MarkerProcs(), 1);
  EXPECT_EQ(Asked_UiResponder().size(), asked + 1);
  // Added from elsewhere: the reason comes back, the list stays.
  char error[128] = "";
  // The hook reports why it failed through the error text instead of alerting.
  EXPECT_FALSE(Hook_AddMarker_MarkerDialog(false, 0, 6.0, ConstStringRef("event"), StringRef(error)));
  EXPECT_STREQ(error, "Markers: adding failed, file is read-only");
  EXPECT_EQ(GetEntries_MarkerProcs(), 1);
}

// Markers added through the hook while the window is hidden still update it. The times 7, 8 and 9
// keep the list in call order, so kinds[i] lines up with the i-th call.
TEST_F(MarkerWindow, MarkersFromProtocolsAndTheBatchLinkFollowInTheHiddenWindow) {
  Hide_ModDialog(D);
  Reset_MarkerDialog();
  char error[128] = "";
  ASSERT_TRUE(Hook_AddMarker_MarkerDialog(true, 0, 7.0, ConstStringRef("solution event"), StringRef(error)));  // a protocol's solution event
  ASSERT_TRUE(Hook_AddMarker_MarkerDialog(true, 2, 8.0, ConstStringRef("value"), StringRef(error)));           // "SetMarkerSolutionValue"
  ASSERT_TRUE(Hook_AddMarker_MarkerDialog(false, 1, 9.0, ConstStringRef("changer"), StringRef(error)));        // the solution changer
  // Three markers are counted, but none has been stepped to, so the shown position is 0.
  EXPECT_EQ(Text(OldMarkerIndexItem_MarkerDialog), "0 of 3");
  const int32_t kinds[] = {1, 2, 1};
  for (int32_t i = 0; i < 3; ++i) {
    double time = 0.0;
    int32_t number = 0, kind = -1;
    char text[80];
    ASSERT_TRUE(GetMarkerInfo_MarkerProcs(i, time, number, kind, text));
    EXPECT_EQ(kind, kinds[i]) << i;
  }
}

// Listing writes two notebook lines, a blank one and then the marker line. Copy puts the same two
// lines into the paste buffer, and record 1 must equal the marker line.
TEST_F(MarkerWindow, ListingAndCopy) {
  Add(4.0, "listed");
  const size_t before = NotebookLines().size();
  Press(ListMarkersItem_MarkerDialog);
  const std::vector<std::string> lines = NotebookLines();
  ASSERT_EQ(lines.size(), before + 2);
  EXPECT_NE(lines.back().find(" marker[0] listed"), std::string::npos);
  Copy_MarkerDialog();
  BufferDescriptor* paste = Lookup_Buffer("Edit.Paste");
  ASSERT_NE(paste, nullptr);
  ASSERT_EQ(RecordCount_BufferText(paste), 2);
  char line[160];
  Get_BufferText(paste, 1, line);
  EXPECT_EQ(std::string(line), lines.back());
}

// A file of one series (page width 10 s) with two sweeps: A from 100 s for
// 10 s, B from 120 s for 40 s, their traces in seconds.
class MarkerToSweep : public MarkerWindow {
 protected:
  // Adds a pulsed data tree with one group and one series starting at 100 s, with pages of 10 s.
  void SetUp() override {
    MarkerWindow::SetUp();
    TreeHandle& t = State_StimBase.Trees;
    t.DataTree = Define_PulsedFile("PulsedBuf.VN");
    ASSERT_NE(t.DataTree, nullptr);
    t.DataRoot = static_cast<TreeNodeHeader*>(Create_Tree(t.DataTree, nullptr));
    t.TreeDisplay = &t;  // the Replay window's tree view exists
    // The oscilloscope loads the shown sweep into slots of the scratch heap;
    // one of this test's own, as the program has one.
    scratch = Create_Buffer("ScratchHeap.VN", BufferOrganization::heap);
    ASSERT_NE(scratch, nullptr);
    State_StimBase.ScratchHeap = scratch;
    void* group = nullptr;
    void* series = nullptr;
    ASSERT_TRUE(AddGroup_TreeTools(t.DataTree, t.DataRoot, group, 1, 0));
    ASSERT_TRUE(AddSeries_TreeTools(t.DataTree, group, series, 0));
    static_cast<SeriesRecord*>(series)->Time = 100.0;
    static_cast<SeriesRecord*>(series)->PageWidth = 10.0;
    // A has 1000 points × 0.01 s = 10 s (100–110 s); B has 4000 × 0.01 s = 40 s (120–160 s).
    a = AddSweep(series, 100.0, 1000);
    b = AddSweep(series, 120.0, 4000);
  }
  // The selection pointers into the data tree and the slot pointers into the scratch heap are
  // cleared before those are freed, so nothing is left pointing into released memory.
  void TearDown() override {
    TreeHandle& t = State_StimBase.Trees;
    t.Group = t.Series = t.Sweep = t.Trace = t.Stimulation = nullptr;
    t.DataRoot = t.Root = nullptr;
    t.TreeDisplay = nullptr;
    Shutdown_Tree(t.DataTree);
    for (DisplaySlot& slot : State_StimBase.Displays) slot.SlotBuffer = nullptr;
    State_StimBase.ScratchHeap = nullptr;
    Delete_Buffer(scratch);
    MarkerWindow::TearDown();
  }
  // The sweep's length in seconds is its point count × 0.01, because the trace starts at 0 in unit
  // "s".
  void* AddSweep(void* series, double time, int32_t points) {
    void* sweep = nullptr;
    void* trace = nullptr;
    EXPECT_TRUE(AddSweep_TreeTools(State_StimBase.Trees.DataTree, series, sweep, 0));
    static_cast<SweepRecord*>(sweep)->Time = time;
    EXPECT_TRUE(AddTrace_TreeTools(State_StimBase.Trees.DataTree, sweep, trace, 1));
    auto* record = static_cast<TraceRecord*>(trace);
    std::strcpy(record->XUnit, "s");
    record->XStart = 0.0;
    record->XInterval = 0.01;
    record->DataPoints = points;
    return sweep;
  }
  // The shown marker is the one at time t; Show Sweep pressed.
  void ShowSweepOfMarkerAt(double t) {
    Add(t, "at");
    for (int32_t i = 0; i < GetEntries_MarkerProcs(); ++i) {
      ShowMarker_MarkerDialog(i);
      double time = 0.0;
      int32_t number = 0, kind = 0;
      char text[80];
      ASSERT_TRUE(GetMarkerInfo_MarkerProcs(i, time, number, kind, text));
      if (time == t) break;
    }
    Press(MarkerToSweepItem_MarkerDialog);
  }
  void* a = nullptr;
  void* b = nullptr;
  BufferDescriptor* scratch = nullptr;
};

TEST_F(MarkerToSweep, ShowSweepFindsTheSweepOfTheMarkerAndItsPage) {
  struct Case {
    double time;
    const char* sweep;  // "A", "B"
    double page;
    const char* alert;  // or ""
  };
  // Between cases: A ends at 110 s and B starts at 120 s, 50 s lies before the series time of 100
  // s, and 200 s lies after B ends at 160 s.
  const Case cases[] = {
      {105.0, "A", 1.4, ""},
      {115.0, "B", 1.0, ""},  // in the pause between the sweeps: the later one, on page 1
      {145.0, "B", 3.4, ""},  // 25 s into B with pages of 10 s
      {50.0, "A", 1.0, ""},   // before the file's first series
      {200.0, "B", -1.0, "No matching sweep found."},  // after the last: the last one, alerted
  };
  for (const Case& c : cases) {
    // Both values are reset before each case, so what is read afterwards was set by this press
    // alone.
    State_StimBase.DisplayPage = -1.0;
    State_StimBase.Trees.Sweep = nullptr;
    // The alert count before the press tells whether this case raised exactly one alert or none.
    const size_t asked = Asked_UiResponder().size();
    ShowSweepOfMarkerAt(c.time);
    EXPECT_EQ(static_cast<void*>(State_StimBase.Trees.Sweep), std::string(c.sweep) == "A" ? a : b) << c.time;
    EXPECT_NEAR(State_StimBase.DisplayPage, c.page, 1e-9) << c.time;
    if (c.alert[0] != '\0') {
      ASSERT_EQ(Asked_UiResponder().size(), asked + 1) << c.time;
      EXPECT_EQ(Asked_UiResponder().back().message, c.alert);
    } else {
      EXPECT_EQ(Asked_UiResponder().size(), asked) << c.time;
    }
  }

  // Past the last marker nothing is selected; while acquiring the sweep stays.
  Press(NextMarkerItem_MarkerDialog);
  // After the cases the 200 s marker, the last in time order, is shown. Stepping on leaves the
  // shown index equal to the count, which means no marker is selected.
  Press(NextMarkerItem_MarkerDialog);
  ASSERT_EQ(ShownIndex_MarkerDialog, GetEntries_MarkerProcs());
  Press(MarkerToSweepItem_MarkerDialog);
  EXPECT_EQ(Asked_UiResponder().back().message, "No marker selected.");
  ShowMarker_MarkerDialog(0);
  // Acquiring is set only around the press and cleared right after, so it cannot reach later code.
  // The press logs a note and leaves Sweep null.
  State_StimBase.Acquiring = true;
  State_StimBase.Trees.Sweep = nullptr;
  Press(MarkerToSweepItem_MarkerDialog);
  State_StimBase.Acquiring = false;
  EXPECT_EQ(State_StimBase.Trees.Sweep, nullptr);
  EXPECT_EQ(NotebookLines().back(), "Cannot change Sweep while acquiring.");
}

// Checks the reverse direction: Show Marker picks the marker for the selected sweep.
TEST_F(MarkerToSweep, ShowMarkerFindsTheMarkerOfTheCurrentSweep) {
  StimulationRecord stimulation{};
  // Sets Sweep to the given sweep and Stimulation to a zeroed local record, so both selection
  // pointers are non-null when the button is pressed.
  auto select = [&](void* sweep) {
    State_StimBase.Trees.Sweep = static_cast<TreeNodeHeader*>(sweep);
    State_StimBase.Trees.Stimulation = reinterpret_cast<TreeNodeHeader*>(&stimulation);
  };
  Add(200.0, "after");
  select(a);
  Press(SweepToMarkerItem_MarkerDialog);
  // With only the 200 s marker present, A (100–110 s) has no marker in or before it.
  EXPECT_STREQ(ShownText_MarkerDialog, "- no marker -") << "every marker after the span";
  Add(105.0, "in A");
  Add(115.0, "pause");
  select(a);
  Press(SweepToMarkerItem_MarkerDialog);
  EXPECT_STREQ(ShownText_MarkerDialog, "in A");
  select(b);
  Press(SweepToMarkerItem_MarkerDialog);
  // The list is 105, 115, 200. B (120–160 s) holds none, so the marker at 115 s, index 1, is
  // chosen.
  EXPECT_STREQ(ShownText_MarkerDialog, "pause") << "none inside B: the last before it";
  EXPECT_EQ(ShownIndex_MarkerDialog, 1);
}

// The oscilloscope draws the markers in its span through the marker module.
TEST(MarkerDisplay, EventMarkersShowInTheOscilloscope) {
  // Without a fixture, this test sets up and tears down the marker tree by hand.
  GraphicsScene scene{200, 100};  // starts the heap afresh: first
  GraphicsWindow* window = CreateWindowInt_Graphics(scene.root, 0, 0, 200, 100);
  ASSERT_NE(window, nullptr);
  InitModule_StimBase();
  std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
  InitModule_MarkerBase();
  InitModule_MarkerFile();
  InitModule_MarkerDialog();
  TreeHandle& t = State_StimBase.Trees;
  t.MarkerTree = Hook_DefineTree_MarkerProcs(ConstStringRef("MarkerBuf.VN"));
  t.MarkerRoot = static_cast<TreeNodeHeader*>(Create_Tree(t.MarkerTree, nullptr));
  t.DataFile.open = true;
  t.ReadWrite = true;
  // The slot spans 0–1 s after the sweep time of 100 s. So the 100.6 s marker falls at x = 0.6,
  // while 250 s lies outside the slot.
  DisplaySlot& slot = State_StimBase.Displays[1];
  slot.Xstart = 0.0;
  slot.Xend = 1.0;
  slot.Ymin = -2.0;
  slot.Ymax = 2.0;
  Settings_Setup.MultiChannels = 1;
  SweepRecord sweep{};
  sweep.Time = 100.0;
  SetScaling_Graphics(window, 0.0, -2.0, 1.0, 2.0);
  // Counts dark pixels in rows 20–80 of the columns at and next to x, keeping the largest count.
  // This lets a one-pixel line pass even if rounding shifts it a column.
  auto column = [&](double x) {
    int32_t h = 0, v = 0;
    WindowToGlobal_Graphics(window, x, 0.0, h, v);
    int32_t most = 0;
    for (int32_t dh : {-1, 0, 1}) most = std::max(most, scene.DarkCount(int16_t(h + dh), 20, int16_t(h + dh + 1), 80));
    return most;
  };
  DrawEventMarkers_Display(&sweep, window, Black_Graphics);
  // Before any marker exists the column is almost empty. Afterwards most of the band is dark, from
  // the vertical line drawn at 100.6 s.
  EXPECT_LT(column(0.6), 10);
  int32_t index = 0;
  char error[128] = "";
  ASSERT_TRUE(AddMarker_MarkerDialog(0, 0, 250.0, ConstStringRef("later"), index, StringRef(error)));  // after the span
  ASSERT_TRUE(AddMarker_MarkerDialog(0, 2, 100.6, ConstStringRef("wash"), index, StringRef(error)));
  DrawEventMarkers_Display(&sweep, window, Black_Graphics);
  EXPECT_GT(column(0.6), 55);
  EXPECT_EQ(State_StimBase.MarkerIndex, 0);
  // Closes the file flag and releases the tree so later tests start without markers.
  t.DataFile.open = false;
  t.MarkerRoot = nullptr;
  Shutdown_Tree(t.MarkerTree);
}

}  // namespace
