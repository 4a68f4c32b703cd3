#pragma once
// The pulse generator editor on a headless screen: the default configuration
// of a program kind, a pool of sequences, the window made as start-up makes
// it and shown; with the helpers that act on its items as the framework does
// and read what the notebook and the questions said.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "appenv/Alert.h"
#include "daq/BrioBase.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/tests/DialogWorld.h"
#include "pgfeditor/PgfBase.h"
#include "pgfeditor/PgfDialog.h"
#include "pgfeditor/PgfFill.h"
#include "pgfeditor/PgfProcs.h"
#include "platform/ui/UiResponder.h"
#include "runtime/TermIO.h"
#include "stimulus/PgfPool.h"
#include "stimulus/StimFile.h"
#include "stimulus/StimGen.h"
#include "stimulus/PgfTempPool.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"

namespace pgfworld {

// The notebook's lines as they are written, highlighted or not.
inline std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}
inline std::string& Pending() {
  static std::string pending;
  return pending;
}
inline TermIOOutputProc& Passed() {
  static TermIOOutputProc passed = nullptr;
  return passed;
}
inline void Capture(ConstStringRef text, bool highlighted, bool lineEnd) {
  if (lineEnd)
    Lines().push_back(std::exchange(Pending(), std::string()));
  else
    Pending().append(text.Chars, size_t(Length_Strings(text)));
  if (Passed() != nullptr) Passed()(text, highlighted, lineEnd);
}

// The alerts and prompts asked, without the file questions.
inline std::vector<std::string> Questions() {
  std::vector<std::string> texts;
  for (const AskedQuestion& q : Asked_UiResponder())
    if (q.question.kind <= QuestionKind::numberDialog) texts.push_back(q.message);
  return texts;
}

inline void AnswerText(const std::string& text) {
  ScriptedAnswer a{};
  a.texts = {text};
  PushAnswer_UiResponder(a);
}
inline void AnswerButton(int16_t item) {
  ScriptedAnswer a{};
  a.item = item;
  PushAnswer_UiResponder(a);
}
inline void AnswerCancel() {
  ScriptedAnswer a{};
  a.cancel = true;
  PushAnswer_UiResponder(a);
}

inline DialogItem* Item(int32_t item) { return Dialog_PgfDialog.items[item]; }
// The entry a list shows (0 the first), its update procedure run first.
inline uint8_t ListValue(int32_t item) {
  Item(item)->secondProc();
  return *static_cast<const uint8_t*>(Item(item)->valueAddress);
}
inline StimulationRecord* Seq(int32_t n) { return Sequence_Stim(PgfPoolRoot_PgfBase, n); }
inline StimChannelRecord* Chn(StimulationRecord* s, int32_t n) { return Channel_Stim(s, n); }
inline StimSegmentRecord* Seg(StimChannelRecord* c, int32_t n) { return Segment_Stim(c, n); }

class PgfWorld : public world::DialogWorld {
 protected:
  IOTestFolder folder;
  std::string savedHome;

  // The program kind and the configuration before the window is made.
  virtual uint8_t Kind() const { return KindPatchClamp_StimBase; }
  virtual void Configure() {}

  void SetUp() override {
    if (const char* home = std::getenv("QUORIX_HOME")) savedHome = home;
    ::setenv("QUORIX_HOME", folder.Root().c_str(), 1);
    world::DialogWorld::SetUp();
    world::InstallNotebook(false);
    Passed() = Output_TermIO;
    Output_TermIO = Capture;
    Lines().clear();
    Pending().clear();
    ProgramKind_StimBase = Kind();
    AmplOnly_StimBase = false;
    InitModule_StimBase();
    InitModule_Alert();
    InitModule_Stim();
    InitModule_StimFile();
    InitModule_StimGen();
    InitSettings_SetupProcs(false);
    State_StimBase.Interactive = true;
    State_StimBase.MaxSamplePoints = 1 << 20;
    State_StimBase.MaxOutVolts = 10.0;
    // A board of 8 DA and 16 AD channels with a 1 us clock.
    NumberDacChannels_BrioBase = 8;
    NumberAdcChannels_BrioBase = 16;
    NumberDigOutChannels_BrioBase = 16;
    NumberDigInChannels_BrioBase = 16;
    SecPerTick_BrioBase = 1e-6;
    MinSamplingTime_BrioBase = 5e-6;
    MaxSamplingTime_BrioBase = 1.0;
    MaxOutVolts_BrioBase = 10.0;
    MinOutVolts_BrioBase = -10.0;
    // A configuration once stored: loads take the chosen file.
    Settings_Setup.NeverStored = false;
    Settings_Setup.PgfShow = true;
    Settings_Setup.PgfLeft = 10;
    Settings_Setup.PgfTop = 40;
    Settings_Setup.PgfViewKind = 0;
    Settings_Setup.ShowPgfLeaks = true;
    Settings_Setup.HoldOut = 0;
    Settings_Setup.CurrentIn = 0;
    Settings_Setup.VoltageIn = 1;
    Configure();
    InitModules_PgfDialog();
    ASSERT_TRUE(GenDefPool_PgfPool());
    ASSERT_TRUE(Initialize_PgfDialog());
    Show_ModDialog(&Dialog_PgfDialog);
    BringToFront_ModDialog(&Dialog_PgfDialog);
    Dialog_PgfDialog.isActive = true;
    Activate_PgfDialog();
    Reset_UiResponder();
    Lines().clear();
  }
  void TearDown() override {
    Shutdown_PgfDialog();
    Shutdown_PgfTempPool();
    Shutdown_PgfPool();
    Output_TermIO = Passed();
    world::DialogWorld::TearDown();
    ::setenv("QUORIX_HOME", savedHome.c_str(), 1);
  }

  // The item's action run as the framework runs it: the scan procedure first,
  // the previous value kept for a restore, the choice as a completed one,
  // then the refresh after the event.
  bool Act(int32_t item, const std::function<void()>& change = nullptr) {
    DialogRecord* d = &Dialog_PgfDialog;
    if (d->helpProc(item)) return false;
    DialogContext context;
    if (!GetState_ModDialogTools(context, d)) return false;
    StoreItemValue_ModDialog(d, item, d->lastValue, false);
    if (change) change();
    LastSelectedItem_ModDialog = item;
    ActiveItem_ModDialogTools = item;
    ActiveSelectionMode_ModDialogTools = 3;
    Item(item)->actionProc();
    ActiveSelectionMode_ModDialogTools = 0;
    ActiveItem_ModDialogTools = 0;
    ResetState_ModDialogTools(context);
    // The item shows its value anew, its update procedure first.
    UpdateItem_ModDialog(d, item);
    uint8_t code = 48;
    char character = 0;
    uint8_t modifiers = 0;
    d->afterFilter(code, character, modifiers);
    return true;
  }
  // A list entry (0-based) chosen.
  bool Choose(int32_t item, uint8_t entry) {
    return Act(item, [item, entry] { *static_cast<uint8_t*>(Item(item)->valueAddress) = entry; });
  }
  // A mark (0-based bit) of a list toggled.
  bool Mark(int32_t item, int32_t bit) {
    return Act(item, [item, bit] {
      int16_t* marks = Item(item)->specific.list.markSet;
      *marks = int16_t(uint16_t(*marks) ^ (1u << bit));
    });
  }
  // A number typed into a numeric item.
  bool Type(int32_t item, double value) {
    return Act(item, [item, value] {
      DialogItem* it = Item(item);
      switch (it->valueType) {
        case Int32Value: *static_cast<int32_t*>(it->valueAddress) = int32_t(value); break;
        default: *static_cast<double*>(it->valueAddress) = value; break;
      }
    });
  }
  bool TypeText(int32_t item, const char* text) {
    return Act(item, [item, text] {
      DialogItem* it = Item(item);
      std::strncpy(static_cast<char*>(it->valueAddress), text, size_t(it->maxLength));
    });
  }
  static int32_t Current() { return ActiveSeqIndex_PgfBase + SeqScrollOffset_PgfBase; }
};

}  // namespace pgfworld
