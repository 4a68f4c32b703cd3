#include "tools/tests/SolutionWorld.h"

#include "protocols/ProtRunProcs.h"
#include "protocols/ProtTree.h"
#include "tools/IOControls.h"
#include "tools/SolChanger.h"

namespace {

// What the changer asked of the outputs and the markers, in order.
std::vector<std::string> Calls;

void RecordDac(int32_t channel, double volts) {
  char text[64];
  std::snprintf(text, sizeof text, "DA-%d %.3f", int(channel), volts);
  Calls.emplace_back(text);
}
void RecordDig(int32_t bit, bool high) { Calls.push_back("Dig-" + std::to_string(bit) + (high ? " on" : " off")); }
void RecordDigs(uint16_t word) { Calls.push_back("word " + std::to_string(word)); }
bool RecordMarker(bool, int32_t kind, double, ConstStringRef text, StringRef) {
  Calls.push_back("marker " + std::to_string(kind) + " " + std::string(text.Chars));
  return true;
}

class SolChangerEntries : public solworld::SolutionBase {
 protected:
  void SetUp() override {
    solworld::SolutionBase::SetUp();
    saved = {Hook_SetDac_IOControls, Hook_SetDig_IOControls, Hook_SetDigs_IOControls, Hook_AddMarker_MarkerDialog};
    Hook_SetDac_IOControls = RecordDac;
    Hook_SetDig_IOControls = RecordDig;
    Hook_SetDigs_IOControls = RecordDigs;
    Hook_AddMarker_MarkerDialog = RecordMarker;
    InitModule_SolChanger();
    DefaultBase();
  }
  void TearDown() override {
    Shutdown_SolChanger();
    Hook_SetDac_IOControls = saved.dac;
    Hook_SetDig_IOControls = saved.dig;
    Hook_SetDigs_IOControls = saved.digs;
    Hook_AddMarker_MarkerDialog = saved.marker;
    solworld::SolutionBase::TearDown();
  }

  // Entry r on kind with volts or word, switching to solution index.
  static void Entry(int32_t r, uint8_t kind, double volts = 0.0, int32_t index = 0, bool internal = false,
                    int16_t word = 0) {
    SolChangerEntry& e = Entries_SolChanger[r];
    e.kind = kind;
    e.volts = volts;
    e.solIndex = index;
    e.internal = internal;
    e.digital = word;
  }

  void Open() {
    ASSERT_TRUE(Initialize_SolChanger());
    Calls.clear();
  }

  // A value put into an item and taken, as a person's click or typing ends:
  // the value before kept for a restore, then the step played.
  static void Play(int32_t item, int32_t value) {
    DialogRecord* d = &Dialog_SolChanger;
    ItemValueRecord step{};
    StoreItemValue_ModDialog(d, item, step, false);
    if (d->items[item]->valueType == Int32Value)
      step.value.int32 = value;
    else if (d->items[item]->valueType == BooleanValue)
      step.value.boolean = value != 0;
    else
      step.value.words.index = int16_t(value);
    StoreItemValue_ModDialog(d, item, d->lastValue, false);
    PlaybackItem_ModDialog(d, step, true);
  }

  // The protocol event "SolChanger" for entry r with a marker's text.
  static ProtocolEventRecord ChangerEvent(uint8_t r, const char* marker) {
    ProtocolEventRecord event{};
    event.P.SolChanger.Solution = r;
    event.P.SolChanger.MarkerGiven = true;
    std::strcpy(event.P.SolChanger.Marker, marker);
    return event;
  }

  // The entries whose "Set" shows as chosen.
  static std::vector<int32_t> ShownChosen() {
    std::vector<int32_t> chosen;
    for (int32_t r = 0; r < ActiveCount_SolChanger; ++r)
      if (*static_cast<uint8_t*>(Dialog_SolChanger.items[SetItem_SolChanger(r)]->valueAddress) != 0)
        chosen.push_back(r);
    return chosen;
  }

  static int32_t ShownIndex(int32_t r) {
    return *static_cast<int32_t*>(Dialog_SolChanger.items[SolIndexItem_SolChanger(r)]->valueAddress);
  }

  struct {
    void (*dac)(int32_t, double);
    void (*dig)(int32_t, bool);
    void (*digs)(uint16_t);
    bool (*marker)(bool, int32_t, double, ConstStringRef, StringRef);
  } saved{};
};

TEST_F(SolChangerEntries, SettingAnEntrySwitchesTheOthersOffFirst) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint8_t, double>> entries;  // kind, volts of entries 1, 2
    int16_t word;
    int32_t set;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      // Two entries on DA-0: the chosen one's channel is never pulled to 0 V.
      {"shared DAC", {{0, 5.0}, {0, 2.0}}, 0, 2, {"DA-0 2.000"}},
      {"two lines", {{13 + 3, 0.0}, {13 + 4, 0.0}}, 0, 2, {"Dig-3 off", "Dig-4 on"}},
      {"word and line", {{11, 0.0}, {13 + 1, 0.0}}, 5, 1, {"Dig-1 off", "word 5"}},
      {"off", {{0, 5.0}, {13 + 2, 0.0}}, 0, 0, {"DA-0 0.000", "Dig-2 off"}},
  };
  for (const Case& c : cases) {
    Shutdown_SolChanger();
    for (int32_t r = 0; r < EntryCount_SolChanger; ++r) Entry(r, KindOff_SolChanger);
    Entry(1, c.entries[0].first, c.entries[0].second, 1, false, c.word);
    Entry(2, c.entries[1].first, c.entries[1].second, 1, false, c.word);
    Open();
    Settings_Setup.ExtSols[0] = 0;
    SetEntry_SolChanger(c.set);
    EXPECT_EQ(Calls, c.calls) << c.what;
    EXPECT_EQ(Settings_Setup.ExtSols[0], c.set > 0 ? 1 : 0) << c.what;
  }
}

TEST_F(SolChangerEntries, AnEntryBecomesTheInternalOrExternalSolution) {
  Add(3, 1);
  Entry(1, KindOff_SolChanger, 0.0, 1, true);
  Entry(2, KindOff_SolChanger, 0.0, 3, false);
  Open();
  SetEntry_SolChanger(1);
  SetEntry_SolChanger(2);
  EXPECT_EQ(Settings_Setup.IntSols[0], 1);
  EXPECT_EQ(Settings_Setup.ExtSols[0], 3);
  // The potentiostat has no internal solution: every entry sets the bath.
  ProgramKind_StimBase = KindPotentiostat_StimBase;
  Settings_Setup.IntSols[0] = 0;
  SetEntry_SolChanger(1);
  EXPECT_EQ(Settings_Setup.IntSols[0], 0);
  EXPECT_EQ(Settings_Setup.ExtSols[0], 1);

  State_StimBase.Acquiring = true;
  Calls.clear();
  SetEntry_SolChanger(2);
  EXPECT_TRUE(Calls.empty());
  EXPECT_EQ(Settings_Setup.ExtSols[0], 1);
  EXPECT_EQ(world::NotebookLines().back(), "Cannot change solutions while acquiring a Series!");
  State_StimBase.Acquiring = false;
}

TEST_F(SolChangerEntries, TheProtocolEventAddsItsMarkerFirst) {
  Entry(1, 13 + 3, 0.0, 1);
  Entry(2, 13 + 4, 0.0, 1);
  Open();
  ProtocolEventRecord event = ChangerEvent(2, "to Ringer");
  char error[80] = "";
  Hook_ExecuteEvent_SolChanger(&event, StringRef(error, 79));
  EXPECT_EQ(Calls, (std::vector<std::string>{"marker 1 to Ringer", "Dig-3 off", "Dig-4 on"}));
  // An entry at or beyond the count does nothing.
  Calls.clear();
  event.P.SolChanger.Solution = 9;
  Hook_ExecuteEvent_SolChanger(&event, StringRef(error, 79));
  EXPECT_TRUE(Calls.empty());
}

TEST_F(SolChangerEntries, TheStoredCountSizesTheWindow) {
  struct Case {
    int32_t stored;
    int32_t active;
    int32_t height;
  };
  const Case cases[] = {{20, 9, 193}, {0, 9, 193}, {17, 17, 321}, {3, 3, 97}};
  for (const Case& c : cases) {
    Shutdown_SolChanger();
    StoredCount_SolChanger = c.stored;
    Open();
    EXPECT_EQ(ActiveCount_SolChanger, c.active) << c.stored;
    int32_t top = 0, left = 0, height = 0, width = 0;
    GetWindowPos_ModDialog(&Dialog_SolChanger, top, left, height, width);
    EXPECT_EQ(height, c.height) << c.stored;
    EXPECT_EQ(width, 374);
    EXPECT_EQ(Dialog_SolChanger.items[SetItem_SolChanger(c.active - 1)]->isVisibleItem, true);
    if (c.active < EntryCount_SolChanger) {
      EXPECT_FALSE(Dialog_SolChanger.items[SetItem_SolChanger(c.active)]->isVisibleItem);
    }
  }
}

// Kinds from a configuration file that name no output switch nothing.
TEST_F(SolChangerEntries, UnknownKindsAreOff) {
  Entry(1, 8, 5.0, 1);
  Entry(2, 200, 5.0, 1);
  Entry(3, 29, 5.0, 1);
  Open();
  SetEntry_SolChanger(1);
  SetEntry_SolChanger(2);
  SetEntry_SolChanger(3);
  EXPECT_TRUE(Calls.empty());
  EXPECT_EQ(Entries_SolChanger[2].kind, KindOff_SolChanger);
}

// Entry 31 of a solution list stands for the solution it shows, not for
// base position 31.
TEST_F(SolChangerEntries, TheLastListEntryKeepsItsSolution) {
  for (int32_t i = 2; i <= 40; ++i) Add(i, 1);
  Entry(1, KindOff_SolChanger, 0.0, 40);
  Open();
  DialogRecord* d = &Dialog_SolChanger;
  const int32_t list = SolListItem_SolChanger(1);
  char text[80] = "";
  GetListText_ModDialogUt(d, list, 31, text);
  EXPECT_STREQ(text, "40: Solution 40");
  GetListText_ModDialogUt(d, list, 30, text);
  EXPECT_STREQ(text, "30: Solution 30");
  EXPECT_EQ(*static_cast<uint8_t*>(d->items[list]->valueAddress), 30);  // entry 31

  // Choosing entry 5 and then entry 31 again gives back solution 40.
  int32_t index = 40;
  int32_t last = 40;
  *static_cast<uint8_t*>(d->items[list]->valueAddress) = 4;
  SolutionListToIndex_IOControls(d, list, SolIndexItem_SolChanger(1), index, last);
  EXPECT_EQ(index, 5);
  *static_cast<uint8_t*>(d->items[list]->valueAddress) = 30;
  SolutionListToIndex_IOControls(d, list, SolIndexItem_SolChanger(1), index, last);
  EXPECT_EQ(index, 40);

  // An index the base lacks: "undefined", and the line in the notebook.
  index = 77;
  SolutionIndexToList_IOControls(d, list, index, last, true, true);
  GetListText_ModDialogUt(d, list, 31, text);
  EXPECT_STREQ(text, "undefined");
  EXPECT_EQ(world::NotebookLines().back(), "Solution not found in Solution Base.");
}

// A number the base lacks, typed into an entry's index field, is refused as
// the I/O control window refuses it: the field shows the entry's number
// again. 0 (no solution) and the base's numbers are taken.
TEST_F(SolChangerEntries, AnIndexTheBaseLacksIsRefusedInItsField) {
  Add(2, 1);
  struct Case {
    int32_t before, typed, after;
    bool said;  // "Solution not found in Solution Base."
  };
  const Case cases[] = {{0, 5, 0, true}, {1, 5, 1, true}, {2, 1, 1, false}, {1, 0, 0, false}, {0, 2, 2, false}};
  for (const Case& c : cases) {
    Shutdown_SolChanger();
    Entry(1, KindOff_SolChanger, 0.0, c.before);
    Open();
    ToFront_SolChanger();
    const size_t before = world::NotebookLines().size();
    Play(SolIndexItem_SolChanger(1), c.typed);
    EXPECT_EQ(Entries_SolChanger[1].solIndex, c.after) << c.before << " " << c.typed;
    EXPECT_EQ(ShownIndex(1), c.after) << c.before << " " << c.typed;
    const std::vector<std::string> lines = world::NotebookLines();
    EXPECT_EQ(lines.size() > before && lines.back() == "Solution not found in Solution Base.", c.said)
        << c.before << " " << c.typed;
  }
}

// "Set" of an entry whose solution the base lacks (a configuration from an
// older base) switches nothing and keeps the solutions, and says so; the
// "Set" chosen before stays the one shown, as it does when a series refuses
// the change.
TEST_F(SolChangerEntries, ARefusedSetSwitchesNothingAndKeepsTheChoiceShown) {
  Entry(1, 13 + 3, 0.0, 5);
  Entry(2, 13 + 4, 0.0, 1);
  Open();
  ToFront_SolChanger();
  EXPECT_EQ(ShownChosen(), std::vector<int32_t>{0});
  Play(SetItem_SolChanger(2), 1);
  EXPECT_EQ(ShownChosen(), std::vector<int32_t>{2});
  ASSERT_EQ(Settings_Setup.ExtSols[0], 1);

  Calls.clear();
  Play(SetItem_SolChanger(1), 1);
  EXPECT_TRUE(Calls.empty());
  EXPECT_EQ(Settings_Setup.ExtSols[0], 1);
  EXPECT_EQ(ShownChosen(), std::vector<int32_t>{2});
  const std::vector<std::string> lines = world::NotebookLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Solution Changer: \"Solution 1\" not set:");
  EXPECT_EQ(lines.back(), "Solution 5 not found in Solution Base.");

  // While a series is acquired.
  State_StimBase.Acquiring = true;
  Play(SetItem_SolChanger(0), 1);
  State_StimBase.Acquiring = false;
  EXPECT_TRUE(Calls.empty());
  EXPECT_EQ(ShownChosen(), std::vector<int32_t>{2});

  // Set again, the entry that is set stays the one shown.
  Play(SetItem_SolChanger(0), 1);
  EXPECT_EQ(ShownChosen(), std::vector<int32_t>{0});
  Play(SetItem_SolChanger(2), 1);
  Play(SetItem_SolChanger(2), 1);
  EXPECT_EQ(ShownChosen(), std::vector<int32_t>{2});
}

// The protocol event of an entry whose solution the base lacks fails before
// it adds its marker or switches anything, and says which solution.
TEST_F(SolChangerEntries, TheProtocolEventOfASolutionTheBaseLacksFails) {
  Entry(1, 13 + 3, 0.0, 1);
  Entry(2, 13 + 4, 0.0, 5);
  Open();
  ProtocolEventRecord event = ChangerEvent(2, "to nowhere");
  char error[80] = "";
  EXPECT_FALSE(Hook_ExecuteEvent_SolChanger(&event, StringRef(error, 79)));
  EXPECT_STREQ(error, "SolChanger: Solution 5 not found in Solution Base.");
  EXPECT_TRUE(Calls.empty());
  EXPECT_EQ(Settings_Setup.ExtSols[0], 0);
  // "Off" has no solution: always taken.
  event.P.SolChanger.Solution = 0;
  event.P.SolChanger.MarkerGiven = false;
  error[0] = 0;
  EXPECT_TRUE(Hook_ExecuteEvent_SolChanger(&event, StringRef(error, 79)));
  EXPECT_STREQ(error, "");
  EXPECT_EQ(Calls, (std::vector<std::string>{"Dig-3 off", "Dig-4 off"}));
}

}  // namespace
