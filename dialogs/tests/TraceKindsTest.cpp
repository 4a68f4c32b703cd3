/*
 * Tests for the routines that name trace kinds, map trace-list entries to indices, classify
 * recorded traces and build the AD and DA channel lists of a dialog. The fixture swaps four hooks
 * for local functions that read and write classification fields at a fixed offset inside the
 * records of a five-level tree built by Sweep. It saves the hooks and the program kind, then
 * restores them in TearDown. Each test sets the global setup and program-state records directly,
 * calls the routine, and checks either the fields written back into the records or the texts and
 * enabling of list item 1 of a small prepared dialog.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DialogWorld.h"
#include "dialogs/DialogUt.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "platform/sys/tests/Restore.h"

using namespace world;

namespace {

// Trace records of a small data tree keep their classification fields after
// the word the tree's own flags use.
constexpr int32_t FieldsOffset = 16;
// Every level of the tree Sweep defines gets this size, so any record holds the fields struct
// after the leading word.
constexpr int32_t RecordSize = FieldsOffset + int32_t(sizeof(TcTraceFields_DialogUt));

// Views the bytes at FieldsOffset of a tree record as the fields struct. The record must be at
// least RecordSize bytes, which holds for every node Sweep creates.
TcTraceFields_DialogUt& Fields(void* record) {
  return *reinterpret_cast<TcTraceFields_DialogUt*>(static_cast<uint8_t*>(record) + FieldsOffset);
}

// Replaces the get-fields hook. It copies the record's fields out and never reports failure.
bool GetFields(void* trace, TcTraceFields_DialogUt& fields) {
  fields = Fields(trace);
  return true;
}

// Replaces the set-kind hook. Classification results are written straight into the record, where
// the tests read them back through Fields.
void SetKind(void* trace, TcKind kind, int32_t enumerator, int32_t count) {
  Fields(trace).tcKind = kind;
  Fields(trace).tcEnumerator = enumerator;
  Fields(trace).traceCount = count;
}

// The stimulus channels of the traces, by trace number.
std::vector<TcChannelSource_DialogUt> Channels;
// Takes the channel by the trace's own one-based traceNumber. With eight entries, trace 7 reads
// Channels[6], and 0 or 9 answer false. The second pointer is ignored.
bool ChannelOf(void* trace, void*, TcChannelSource_DialogUt& source) {
  const int32_t n = Fields(trace).traceNumber;
  if (n < 1 || n > int32_t(Channels.size())) return false;
  source = Channels[size_t(n) - 1];
  return true;
}

// The amplifier hook answers from this flag, so a case switches two-amplifier mode by assigning
// it.
bool DoubleAmplifier = false;
bool Double() { return DoubleAmplifier; }

class TraceKindsTest : public DialogWorld {
 protected:
  // Saves the program kind before overwriting it, so TearDown can put it back. The settings and
  // state are reset to value-initialized records, then given one board, one probe, amplifier 1,
  // and -1 for the current, voltage and hold channels. Tests that need named entries set those
  // channels themselves.
  void SetUp() override {
    DialogWorld::SetUp();
    savedKind_ = ProgramKind_StimBase;
    Settings_Setup = ConfigurationRecord{};
    State_StimBase = ProgramState{};
    ProgramKind_StimBase = KindPatchClamp_StimBase;
    Settings_Setup.AmplBoards = 1;
    Settings_Setup.Probes = 1;
    Settings_Setup.ActiveAmpl = 1;
    Settings_Setup.CurrentIn = -1;
    Settings_Setup.VoltageIn = -1;
    Settings_Setup.HoldOut = -1;
    State_StimBase.MaxDigOutBit = 15;
    State_StimBase.AmplifierMode = 1;
    // defaults_ captured the previous hooks when the fixture was constructed, before this point,
    // so TearDown can reinstall them.
    Hook_GetTraceFields_Pulsed = GetFields;
    Hook_SetTraceKind_Pulsed = SetKind;
    Hook_GetTraceADSource_StimDecode = ChannelOf;
    Hook_DoubleAmplifier_Amplifier = Double;
    // The flag and the channel vector are namespace-level, so each test starts them empty and off
    // again.
    DoubleAmplifier = false;
    Channels.clear();
  }
  // Hooks are restored before the base teardown. The tree is shut down only if Sweep defined one.
  void TearDown() override {
    Hook_GetTraceFields_Pulsed = defaults_.get;
    Hook_SetTraceKind_Pulsed = defaults_.set;
    Hook_GetTraceADSource_StimDecode = defaults_.channel;
    Hook_DoubleAmplifier_Amplifier = defaults_.twoAmplifiers;
    ProgramKind_StimBase = savedKind_;
    if (tree_ != nullptr) Shutdown_Tree(tree_);
    DialogWorld::TearDown();
  }

  // The name is written into an 80-byte buffer and copied out as a string.
  static std::string Name(TcKind kind, int32_t enumerator) {
    char name[80];
    TcKind_to_String_DialogUt(kind, enumerator, name);
    return name;
  }

  // Group 1, series 1, sweep 1 with the given traces.
  void* Sweep(const std::vector<TcTraceFields_DialogUt>& traces) {
    // All five levels (root, group, series, sweep, trace) share the size, and the same array
    // serves as both size arguments.
    const int32_t sizes[5] = {RecordSize, RecordSize, RecordSize, RecordSize, RecordSize};
    tree_ = Define_Tree(ConstStringRef("TcTest"), 5, sizes, sizes, nullptr, nullptr, nullptr);
    void* root = Create_Tree(tree_, nullptr);
    void* group = Create_Tree(tree_, root);
    void* series = Create_Tree(tree_, group);
    void* sweep = Create_Tree(tree_, series);
    // Trace records are created in order under the sweep and overwritten with the given fields, so
    // Get_Tree(sweep, i) is the i-th trace of the vector.
    for (const TcTraceFields_DialogUt& f : traces) Fields(Create_Tree(tree_, sweep)) = f;
    return sweep;
  }

  // Value-initialized, so kind, enumerator, traceCount and singleLeak start at zero unless a test
  // sets them.
  static TcTraceFields_DialogUt Trace(const char* label, int32_t number, uint8_t source, int32_t channel,
                                      uint16_t flags = 0) {
    TcTraceFields_DialogUt f{};
    Assign_Strings(f.label, ConstStringRef(label, int32_t(std::strlen(label))));
    f.traceNumber = number;
    f.sourceKind = source;
    f.sourceChannel = channel;
    f.flags = flags;
    return f;
  }

  static TcTraceFields_DialogUt SingleLeak(TcTraceFields_DialogUt f) {
    f.singleLeak = 1;
    return f;
  }

  // Entries go to positions 1 to n of the kind and enumerator arrays. Position 0 is not written,
  // and ShownTraces becomes n.
  static void TraceList(const std::vector<std::pair<TcKind, int16_t>>& entries) {
    Settings_Setup.ShownTraces = int16_t(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      Settings_Setup.TcKind[i + 1] = entries[i].first;
      Settings_Setup.TcEnumerator[i + 1] = entries[i].second;
    }
  }

  // A prepared dialog whose item 1 is a list.
  DialogRecord* ListDialog() {
    // Frees the heap of a list built earlier before clearing the record, so a test may call this
    // once per case.
    if (dialog_.heap != nullptr) Delete_Buffer(dialog_.heap);
    ClearRecord_ModDialogUt(&dialog_);
    EXPECT_TRUE(InitializeRecord_ModDialogUt(&dialog_, items_, false, false, ConstStringRef("Channels"),
                                             ConstStringRef("Channels"), 0, 10, 1, 100, 300, 200, 150, 0));
    FillTextField_ModDialogUt(&dialog_, 1, List_ItemKind, ConstStringRef("Chan"), false, ConstStringRef(""), 10, 30,
                              80, 16);
    return &dialog_;
  }

  std::vector<std::string> Entries() const {
    std::vector<std::string> texts;
    const DialogItem& list = *dialog_.items[1];
    // Returns the entry texts zero-based. Enabled takes one-based item numbers, so Enabled(18)
    // checks the entry read as Entries()[17].
    for (int32_t n = 0; n < list.specific.list.count; ++n) texts.emplace_back(list.specific.list.entries[n].text);
    return texts;
  }
  bool Enabled(int32_t n) { return ItemEnabled_ModDialogUt(&dialog_, 1, n); }

  // The member initializers read the hooks at fixture construction, which happens before SetUp
  // replaces them.
  struct {
    bool (*get)(void*, TcTraceFields_DialogUt&) = Hook_GetTraceFields_Pulsed;
    void (*set)(void*, TcKind, int32_t, int32_t) = Hook_SetTraceKind_Pulsed;
    bool (*channel)(void*, void*, TcChannelSource_DialogUt&) = Hook_GetTraceADSource_StimDecode;
    bool (*twoAmplifiers)() = Hook_DoubleAmplifier_Amplifier;
  } defaults_;
  uint8_t savedKind_ = 0;
  TreeDescriptor* tree_ = nullptr;
  DialogRecord dialog_{};
  DialogItemPtr items_[2];
};

TEST_F(TraceKindsTest, TraceKindNames) {
  // With channel 3 named, kind 2 enumerator 3 reads Vm3, while enumerator 17 falls back to the
  // generated name Adc-17.
  Assign_Strings(IO_Digitizer.adChannels[3].name, ConstStringRef("Vm3"));
  struct Case {
    TcKind kind;
    int32_t enumerator;
    const char* name;
  };
  const Case cases[] = {
      {0, 0, "Trace 1"},        {2, 3, "Vm3"},           {2, 18, "MuxAdc"},         {2, 21, "MuxAdc2"},
      {2, 17, "Adc-17"},        {4, 0, "Dig-in (word)"}, {4, 3, "Dig-in 2"},        {5, 0, "Virtual-1"},
      {6, 6, "LockIn_Avg"},     {6, 13, "LockIn_Imp|Z|"}, {7, 0, "Chirp_Avg"},     {7, 7, "Chirp_Imp|Z|"},
      {8, 4, "Photo_Ca"},       {9, 7, "Image_W3_2"},    {9, 0, "Image_W1_1"},      {10, 257, "SF-phase"},
      {10, 2, "z_pos"},         {10, 3, "-"},            {11, 3, "V-mean"},         {11, 9, "-"},
      {3, 1, "Leak_V-mon"},     {3, 2, "Leak_Single-1"}, {3, 4, "Leak_Single-3"},   {12, 0, "-"},
  };
  for (const Case& c : cases) EXPECT_EQ(Name(c.kind, c.enumerator), c.name) << int(c.kind) << " " << c.enumerator;
}

TEST_F(TraceKindsTest, AmplifierMonitorNamesFollowProgramAndAmplifier) {
  struct Case {
    uint8_t program;
    int16_t boards, probes;
    uint8_t activeAmpl;
    bool twoAmplifiers;
    int32_t k;
    const char* name;
  };
  const Case cases[] = {
      {2, 2, 1, 1, false, 3, "Emon-2"}, {2, 2, 1, 1, false, 4, "-"},     {2, 1, 1, 1, false, 1, "E-mon"},
      {2, 1, 1, 1, false, 2, "-"},      {0, 1, 1, 0, false, 2, "I-comp"}, {0, 1, 1, 0, false, 3, "V-cel"},
      {0, 2, 2, 1, true, 3, "Vmon- 2"}, {0, 2, 1, 1, true, 2, "Imon-2"},  {0, 1, 1, 1, false, 1, "V-mon"},
      {0, 1, 1, 1, false, 2, "-"},
  };
  for (const Case& c : cases) {
    ProgramKind_StimBase = c.program;
    Settings_Setup.AmplBoards = c.boards;
    Settings_Setup.Probes = c.probes;
    Settings_Setup.ActiveAmpl = c.activeAmpl;
    DoubleAmplifier = c.twoAmplifiers;
    // The message streams the case's position, computed by pointer difference in the table.
    EXPECT_EQ(Name(AmplMonitor_TcKind, c.k), c.name) << &c - cases;
  }
  // The SQV mean is a potential in the potentiostat program.
  ProgramKind_StimBase = KindPotentiostat_StimBase;
  // In the potentiostat program the same enumerator that names a current-style result names a
  // potential, E-mean.
  EXPECT_EQ(Name(SqVoltammetry_TcKind, 3), "E-mean");
  Settings_Setup.AmplBoards = 2;
  Settings_Setup.Probes = 2;
  // With 2 boards and 2 probes the monitor count comes out at 8.
  EXPECT_EQ(AmplMonitorCount_DialogUt(), 8);
}

TEST_F(TraceKindsTest, TraceMenuEntriesAndTraceIndices) {
  // Six entries: trace 1, AD 1, current monitor, trace 4, current monitor 1, and AD 1 again, so AD
  // 1 appears twice.
  TraceList({{0, 0}, {2, 1}, {1, 0}, {0, 3}, {1, 1}, {2, 1}});
  struct Case {
    int32_t index;
    const char* name;
  };
  // Index 0 names the first entry and index 2 the third ({1, 0}, I-mon). Index 6 lies past the six
  // entries and gives "-". Index -1 reads as undefined.
  const Case cases[] = {{-1, "> undefined"}, {0, "> Trace 1"}, {2, "> I-mon"}, {6, "-"}, {8, "> Buffer 2"}};
  for (const Case& c : cases) {
    char name[80];
    TraceMenuIndex_to_Name_DialogUt(c.index, ConstStringRef("> "), name);
    EXPECT_STREQ(name, c.name) << c.index;
  }
  EXPECT_EQ(GetTraceIndex_DialogUt(0, 34, 1), 35);
  EXPECT_EQ(GetTraceIndex_DialogUt(2, 1, 9), 2);  // the first of two equal entries
  EXPECT_EQ(GetTraceIndex_DialogUt(2, 5, 3), 4);  // no such kind: the plain entry of trace number 3
  EXPECT_EQ(GetTraceIndex_DialogUt(2, 5, 7), -1);
  // The active amplifier changes the mapping. Amplifier trace 9 with true maps to 3 under
  // amplifier 0 but to 1 under amplifier 4.
  State_StimBase.ActiveAmplifier = 0;
  EXPECT_EQ(AmplTrace_to_TraceID_DialogUt(9, true), 3);
  EXPECT_EQ(AmplTrace_to_TraceID_DialogUt(9, false), 5);
  State_StimBase.ActiveAmplifier = 4;
  EXPECT_EQ(AmplTrace_to_TraceID_DialogUt(9, true), 1);
}

TEST_F(TraceKindsTest, ClassificationAssignsTraceCounts) {
  TraceList({{2, 0}, {0, 0}, {0, 1}, {4, 0}, {6, 6}, {0, 5}, {3, 2}});
  // Eight zero channels, one per trace number. Only trace 7 differs.
  Channels.assign(8, TcChannelSource_DialogUt{0, 0});
  Channels[6] = TcChannelSource_DialogUt{3, 0};  // trace 7 is recorded from a photometry channel
  void* sweep = Sweep({Trace("Adc0", 1, AdSource_TcTrace, 0), Trace("Adc0b", 2, AdSource_TcTrace, 0),
                       Trace("Word", 3, DigitalWordSource_TcTrace, 0), Trace("Avg", 4, ComputedSource_TcTrace, 7),
                       SingleLeak(Trace("Leak", 5, AdSource_TcTrace, 0, LeakFlag_TcTrace)),
                       Trace("Imon", 6, AdSource_TcTrace, 1, CurrentMonitorFlag_TcTrace),
                       Trace("Photo", 7, AdSource_TcTrace, 4), Trace("Calc", 8, ComputedSource_TcTrace, 99)});
  void* series = GetParent_Tree(sweep);
  // Classifies each of the eight traces in turn. Their results depend on which list entries
  // earlier traces already took, so the order matters.
  for (int32_t i = 1; i <= 8; ++i) Trace_to_TcKind_DialogUt(series, sweep, Get_Tree(sweep, i), nullptr, false, true);

  struct Expect {
    TcKind kind;
    int32_t enumerator;
    int32_t count;
  };
  const Expect expected[] = {
      {2, 0, 1},  // its AD entry
      {2, 0, 3},  // the AD entry is taken: the plain entry of its trace number
      {4, 0, 4},  // digital word
      {6, 6, 5},  // lock-in result kind 7
      {3, 2, 7},  // the first single leak past the two monitors of one amplifier
      {1, 0, 6},  // the active amplifier's current monitor: the plain entry of trace number 6
      {8, 2, 2},  // photometry channel kind 3: no entry of its own, the first free plain one
      {5, 0, 0},  // the first virtual trace; no entry is left
  };
  // The expectations are read from the records themselves, since SetKind writes there.
  for (int32_t i = 0; i < 8; ++i) {
    const TcTraceFields_DialogUt& f = Fields(Get_Tree(sweep, i + 1));
    EXPECT_EQ(f.tcKind, expected[i].kind) << "trace " << i + 1;
    EXPECT_EQ(f.tcEnumerator, expected[i].enumerator) << "trace " << i + 1;
    EXPECT_EQ(f.traceCount, expected[i].count) << "trace " << i + 1;
  }
  // Traces that fell back to a virtual or plain entry are reported in the notebook by label and
  // sweep path. Adc0, which got its own entry, is not reported.
  const std::vector<std::string> lines = NotebookLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  ### Unassigned trace \"Photo\" in sweep_1_1_1 ##  "), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  ### Unassigned trace \"Calc\" in sweep_1_1_1 ##  "), lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "  ### Unassigned trace \"Adc0\" in sweep_1_1_1 ##  "), lines.end());

  // A classified trace keeps its count unless it is assigned anew.
  void* first = Get_Tree(sweep, 1);
  // A preset count of 6 survives when the fifth argument is false. With true the trace is
  // classified anew and takes entry 1, its AD entry, again.
  Fields(first).traceCount = 6;
  Trace_to_TcKind_DialogUt(series, sweep, first, nullptr, false, false);
  EXPECT_EQ(Fields(first).traceCount, 6);
  Trace_to_TcKind_DialogUt(series, sweep, first, nullptr, true, false);
  EXPECT_EQ(Fields(first).traceCount, 1);

  // The buffer starts empty and receives the group, series, sweep and trace numbers joined by
  // underscores: 1_1_1_1.
  char id[40] = "";
  AppendTargetID_DialogUt(id, GetParent_Tree(series), series, sweep, first);
  EXPECT_STREQ(id, "1_1_1_1");
}

TEST_F(TraceKindsTest, DefaultTraceCountsTakeFreePlainEntries) {
  // Entry 1 is an AD entry, not a plain one, so only entries 2 and 3 can be handed out as
  // defaults.
  TraceList({{2, 0}, {0, 0}, {0, 1}});
  TcTraceFields_DialogUt used = Trace("Used", 1, AdSource_TcTrace, 0);
  used.traceCount = 2;
  // Used already holds count 2 and keeps it. The unlabeled trace takes the remaining plain entry
  // 3. Late finds none, keeps 0, and produces one notebook line and one alert.
  void* sweep = Sweep({used, Trace("", 2, AdSource_TcTrace, 1), Trace("Late", 3, AdSource_TcTrace, 2)});
  AssignDefaultTraceCounts_DialogUt(sweep);
  EXPECT_EQ(Fields(Get_Tree(sweep, 1)).traceCount, 2);
  EXPECT_EQ(Fields(Get_Tree(sweep, 2)).traceCount, 3);
  EXPECT_EQ(Fields(Get_Tree(sweep, 3)).traceCount, 0);
  const std::vector<std::string> lines = NotebookLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "TraceCount of trace \"Late\" is not defined in TraceProperties, and faild to be assigned.");
  EXPECT_EQ(AlertLines_TermIO, 1);
}

TEST_F(TraceKindsTest, AdcMenuEntriesByProgramKind) {
  struct Case {
    uint8_t program;
    size_t count;
  };
  // Programs 0 and 1 give 69 entries and programs 2 and 3 give 63. The fixed head of the list is
  // the same for all four.
  const Case cases[] = {{0, 69}, {1, 69}, {2, 63}, {3, 63}};
  for (const Case& c : cases) {
    ProgramKind_StimBase = c.program;
    AdcList_DialogUt(ListDialog(), 1, true, true);
    const std::vector<std::string> e = Entries();
    ASSERT_EQ(e.size(), c.count) << int(c.program);
    EXPECT_EQ(e[0], "AD-0");
    EXPECT_EQ(e[15], "AD-15");
    EXPECT_EQ(e[17], "off");
    EXPECT_EQ(e[19], "Virtual");
    EXPECT_EQ(e[21], "Dig-in (word)");
    EXPECT_EQ(e[23], "Dig-0");
    EXPECT_EQ(e[40], "Chirp_Avg");
    EXPECT_EQ(e[49], "LockIn_Avg");
    // Image_W1 sits five from the end and a "-" six from the end. The menu position of Image_W1,
    // 64 or 58, maps to list value 64 either way.
    EXPECT_EQ(e[c.count - 5], "Image_W1");
    EXPECT_EQ(e[c.count - 6], "-");
    EXPECT_EQ(MenuSelectionToAdcList_DialogUt(uint8_t(c.count - 5)), 64);
  }
  // A position below the point where the lists differ maps to itself.
  EXPECT_EQ(MenuSelectionToAdcList_DialogUt(56), 56);

  ProgramKind_StimBase = KindPatchClamp_StimBase;
  AdcList_DialogUt(ListDialog(), 1, false, false);
  // With both flags false the list has only 16 entries.
  EXPECT_EQ(Entries().size(), 16u);
}

TEST_F(TraceKindsTest, AdcMenuEnablingFollowsConfiguration) {
  Settings_Setup.SpectroscopyOn = true;
  Settings_Setup.LockInOn = true;
  Settings_Setup.PhotoKind = 1;
  {
    // The Restore objects reinstall the lock-in hooks at the end of this block, so extended fields
    // and mode 2 apply only while the list is built.
    Restore extended(Hook_ExtendedFields_LockInCalc, [] { return true; });
    Restore mode(Hook_LockInMode_LockInCalc, []() -> uint8_t { return 2; });
    AdcList_DialogUt(ListDialog(), 1, false, true);
  }
  EXPECT_FALSE(Enabled(18));  // "off" without the off entry
  EXPECT_TRUE(Enabled(41));
  EXPECT_TRUE(Enabled(50));
  EXPECT_TRUE(Enabled(58));   // mode 2 offers the capacitance results
  EXPECT_FALSE(Enabled(62));  // CV and GP only in mode 3
  // With a photo kind set, entry 64 reads Photo_W1. After the settings are cleared and the photo
  // part is re-enabled, it reads Image_W1 again.
  EXPECT_EQ(Entries()[64], "Photo_W1");
  EXPECT_TRUE(Enabled(65));

  Settings_Setup.SpectroscopyOn = false;
  Settings_Setup.LockInOn = false;
  Settings_Setup.PhotoKind = 0;
  // These calls re-evaluate names and enabling from the current settings without rebuilding the
  // list.
  EnableChirpList_DialogUt(&dialog_, 1);
  EnableLockInList_DialogUt(&dialog_, 1);
  EnablePhotoList_DialogUt(&dialog_, 1);
  EXPECT_FALSE(Enabled(41));
  EXPECT_FALSE(Enabled(63));
  EXPECT_EQ(Entries()[64], "Image_W1");
  EXPECT_FALSE(Enabled(65));
}

TEST_F(TraceKindsTest, DacMenus) {
  struct Case {
    bool clearAll, digitalWord, testDA, testFlag;
    size_t count;
    const char* last;
  };
  const Case cases[] = {
      {true, true, true, true, 30, "Clear all"},  {false, true, true, true, 31, "Test-DA"},
      {false, true, true, false, 29, "Dig-15"},    {false, false, true, true, 27, "Dig-15"},
  };
  for (const Case& c : cases) {
    // The last two flags together decide the Test-DA entry. Dropping the state flag shortens the
    // list from 31 to 29, and dropping the digital word shortens it from 31 to 27.
    State_StimBase.TestDacAllowed = c.testFlag;
    DacList_DialogUt(ListDialog(), 1, true, true, c.clearAll, c.digitalWord, c.testDA);
    const std::vector<std::string> e = Entries();
    ASSERT_EQ(e.size(), c.count) << &c - cases;
    EXPECT_EQ(e.back(), c.last);
    EXPECT_EQ(e[9], "off");
  }
  // With all options false only 8 entries remain.
  DacList_DialogUt(ListDialog(), 1, false, false, false, false, false);
  EXPECT_EQ(Entries().size(), 8u);
}

TEST_F(TraceKindsTest, UpdatingMenusNamesTheAmplifierChannels) {
  // Channel numbers become list positions: CurrentIn 2 names entry 2 I-mon and VoltageIn 5 names
  // entry 5 V-mon. Passing true as the fourth argument reverts entry 2 to AD-2.
  Settings_Setup.CurrentIn = 2;
  Settings_Setup.VoltageIn = 5;
  AdcList_DialogUt(ListDialog(), 1, true, false);
  UpdateAdcMenu_DialogUt(&dialog_, 1, false, false, false);
  EXPECT_EQ(Entries()[2], "I-mon");
  EXPECT_EQ(Entries()[5], "V-mon");
  UpdateAdcMenu_DialogUt(&dialog_, 1, false, true, false);
  EXPECT_EQ(Entries()[2], "AD-2");
  ProgramKind_StimBase = KindPotentiostat_StimBase;
  UpdateAdcMenu_DialogUt(&dialog_, 1, false, false, false);
  EXPECT_EQ(Entries()[5], "E-mon");

  // Digital bit n sits at entry 13 + n, which is item 14 + n. Trigger bit 4 therefore names entry
  // 17 Trig-out, and MaxDigOutBit 7 enables item 21 but not item 22. HoldOut 1 names entry 1
  // Stim-out.
  Settings_Setup.HoldOut = 1;
  Settings_Setup.TestTrigMode = 3;
  Settings_Setup.TestTrigBit = 4;
  State_StimBase.MaxDigOutBit = 7;
  State_StimBase.TestDacAllowed = true;
  DacList_DialogUt(ListDialog(), 1, true, true, false, true, true);
  UpdateDacMenu_DialogUt(&dialog_, 1, false, false, true, true, true, false);
  const std::vector<std::string> e = Entries();
  EXPECT_EQ(e[1], "Stim-out");
  EXPECT_EQ(e[13 + 4], "Trig-out");
  EXPECT_TRUE(Enabled(14 + 7));
  EXPECT_FALSE(Enabled(14 + 8));
  EXPECT_TRUE(Enabled(31));
}

}  // namespace
