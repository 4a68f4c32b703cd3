#pragma once
// The Analysis window on the headless screen, built as the program builds it
// (with the two analysis windows, the Function Type, Scale Properties and
// Marker Properties dialogs), on a default pool, with clicks and keys posted
// to the event queue as a person's arrive, and the modal questions answered
// from the script.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/OnlineBase.h"
#include "analysis/OnlineFile.h"
#include "analysis/OnlineFill.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "analysis/OnlineTree.h"
#include "analysiseditor/OnlineDialog.h"
#include "analysiseditor/OnlineEntries.h"
#include "analysiseditor/OnlineFunction.h"
#include "analysiseditor/OnlineProcs.h"
#include "analysiseditor/OnlineScale.h"
#include "appenv/Alert.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeTools.h"
#include "dialogs/tests/DialogWorld.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiMenus.h"
#include "platform/ui/UiResponder.h"
#include "platform/ui/UiScreen.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/TreeFiles.h"
#include "storage/tests/IOTestFolder.h"

namespace editor {

inline ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

inline MethodRecord* Method(int32_t n) { return static_cast<MethodRecord*>(Get_Tree(OnlineRoot_OnlineBase, n)); }
inline FunctionRecord* Function(int32_t n) {
  return static_cast<FunctionRecord*>(Get_Tree(OnlineMethod_OnlineBase, n));
}
inline int32_t Methods() { return Entries_Tree(OnlineRoot_OnlineBase); }
inline int32_t Functions() { return Entries_Tree(OnlineMethod_OnlineBase); }

class EditorWorld : public world::DialogWorld {
 protected:
  void SetUp() override {
    world::DialogWorld::SetUp();
    startFolder = std::filesystem::current_path();
    setenv("QUORIX_HOME", folder.Root().c_str(), 1);
    EchoToStdout_TermIO = false;
    world::InstallNotebook(false);
    InitModule_StimBase();
    InitModule_Pulsed();
    InitModule_Stim();
    InitModule_StimFile();
    AmplOnly_StimBase = false;
    ProgramKind_StimBase = programKind;
    InitSettings_SetupProcs(false);
    ConfigurationRecord& c = Settings_Setup;
    c.OnlineShow = true;
    c.OnlineLeft = 20;
    c.OnlineTop = 40;
    c.Graph1Show = c.Graph2Show = false;
    if (graphWindow1) {
      // Analysis Window 1 shown beside the Analysis window, apart from it.
      c.Graph1Show = true;
      c.Graph1Left = 480;
      c.Graph1Top = 60;
      c.Graph1Width = 320;
      c.Graph1Height = 320;
    }
    c.OnlineSweeps = 100;
    c.OnlineResults = 40;
    c.OnlineMaxSwp = 10;
    c.OnlineControl = startMode;
    c.NeverStored = false;
    c.MultiChannels = channels;
    c.SECM = secm;
    c.ShownTraces = 4;
    c.ShownListValues = shownListValues;
    std::snprintf(c.ValueName[0], sizeof c.ValueName[0], "Amp");
    std::snprintf(c.ValueName[1], sizeof c.ValueName[1], "Rate");
    std::snprintf(c.OnlineFile, sizeof c.OnlineFile, "%s", (folder / "Missing.onl").c_str());
    State_StimBase.Interactive = true;
    State_StimBase.ScratchHeap = Create_Buffer("ScratchHeap.VN", BufferOrganization::heap);
    // The data file's analysis tree is of the analysis kind once the
    // analysis modules are set up.
    InitModules_OnlineDialog();
    InitModule_OnlineBase();
    ASSERT_TRUE(CreateTrees_TreeTools(State_StimBase.Trees));
    ASSERT_TRUE(Initialize_OnlineDialog());
  }
  void TearDown() override {
    Shutdown_OnlineDialog();
    DeleteTrees_TreeTools(State_StimBase.Trees);
    Delete_Buffer(State_StimBase.ScratchHeap);
    State_StimBase.ScratchHeap = nullptr;
    ProgramKind_StimBase = KindPatchClamp_StimBase;
    // The file commands may have made the test's folder the current one.
    std::filesystem::current_path(startFolder);
    world::DialogWorld::TearDown();
  }

  DialogRecord* D() const { return &Dialog_OnlineDialog; }
  DialogItem& Item(int32_t item) const { return *ItemVector_OnlineBase[item]; }
  std::string Text(int32_t item) const { return Item(item).text; }

  // Lets the loop of a window run until it is idle.
  static void RunLoop(DialogRecord* d) {
    Idle() = false;
    IdlePasses() = 0;
    Execute_ModDialogLoop(d->terminal, d, IdleFilter, Idle());
  }
  static void Post(DialogRecord* d, int32_t x, int32_t y) {
    int32_t h = 0;
    int32_t v = 0;
    LocalToGlobal_ModDialogTools(d, x, y, h, v);
    PostMouseMove_UiEvents(int16_t(h), int16_t(v), 0);
    // A window behind another takes the first click to come to the front.
    if (!d->isInFront) PostClick_UiEvents(int16_t(h), int16_t(v), 0);
    PostClick_UiEvents(int16_t(h), int16_t(v), 0);
  }
  // A person's click into an item of a dialog (dx: that far from its left
  // edge, else in its middle).
  static void ClickIn(DialogRecord* d, int32_t item, int32_t dx = -1) {
    Advance_SysClock(1.0);
    const GfxRect& f = d->items[item]->frame;
    Post(d, dx < 0 ? (f.left + f.right) / 2 : f.left + dx, (f.top + f.bottom) / 2);
    RunLoop(d);
  }
  void Click(int32_t item, int32_t dx = -1) { ClickIn(D(), item, dx); }
  // A list choice: press on the list, move to entry (0 the first) of the
  // popup that opens with the present entry under the pointer, release.
  static void ChooseIn(DialogRecord* d, int32_t item, int32_t entry) {
    Advance_SysClock(1.0);
    const DialogItem* it = d->items[item];
    constexpr int32_t EntryHeight = 18;
    constexpr int32_t TopBorder = 1;
    constexpr int32_t SeparatorHeight = 8;
    const UiMenuRef menu = it->specific.list.menu;
    auto top = [menu](int32_t k) {
      int32_t y = TopBorder;
      for (int32_t i = 1; i < k; ++i)
        y += GetMenuItemText_UiMenus(menu, int16_t(i)) == "-" ? SeparatorHeight : EntryHeight;
      return y;
    };
    const int32_t present = it->valueAddress != nullptr ? *static_cast<const uint8_t*>(it->valueAddress) : 0;
    int32_t h = 0, v = 0;
    LocalToGlobal_ModDialogTools(d, it->frame.left, it->frame.top + it->textV - 12, h, v);
    GfxRect screen{};
    GetBounds_UiScreen(screen);
    const int32_t height = top(CountMenuItems_UiMenus(menu) + 1) + 1;
    int32_t popupTop = v - top(present + 1);
    if (popupTop + height > screen.bottom) popupTop = screen.bottom - height;
    if (popupTop < MenuBarHeight_UiMenus) popupTop = MenuBarHeight_UiMenus;
    int32_t ph = 0, pv = 0;
    LocalToGlobal_ModDialogTools(d, it->frame.left + 10, (it->frame.top + it->frame.bottom) / 2, ph, pv);
    PostMouseMove_UiEvents(int16_t(ph), int16_t(pv), 0);
    if (!d->isInFront) PostClick_UiEvents(int16_t(ph), int16_t(pv), 0);
    PostMouseDown_UiEvents(int16_t(ph), int16_t(pv), 0);
    const int32_t ev = popupTop + top(entry + 1) + EntryHeight / 2;
    PostMouseMove_UiEvents(int16_t(h + 30), int16_t(ev), 0);
    PostMouseUp_UiEvents(int16_t(h + 30), int16_t(ev), 0);
    RunLoop(d);
  }
  void Choose(int32_t item, int32_t entry) { ChooseIn(D(), item, entry); }
  // Text typed into an edit field: a click (a shift-click on a number
  // field, which a plain click drags) opens it with its text selected, the
  // typing replaces it (an empty text deletes it) and Return takes it.
  static void TypeIn(DialogRecord* d, int32_t item, const std::string& text) {
    Advance_SysClock(1.0);
    const GfxRect& f = d->items[item]->frame;
    int32_t h = 0, v = 0;
    LocalToGlobal_ModDialogTools(d, (f.left + f.right) / 2, (f.top + f.bottom) / 2, h, v);
    PostMouseMove_UiEvents(int16_t(h), int16_t(v), 0);
    if (!d->isInFront) PostClick_UiEvents(int16_t(h), int16_t(v), 0);
    if (d->items[item]->kind == Drag_ItemKind) {
      // Held with Shift, a number field opens for typing.
      PostMouseDown_UiEvents(int16_t(h), int16_t(v), ShiftKey_UiEvents);
      PostText_UiEvents(text);
      PostKey_UiEvents(KeyReturn_UiEvents, '\r', 0);
      RunLoop(d);
      PostMouseUp_UiEvents(int16_t(h), int16_t(v), 0);
      RunLoop(d);
      return;
    }
    PostClick_UiEvents(int16_t(h), int16_t(v), 0);
    // Nothing typed: the selected text is deleted.
    if (text.empty()) PostKey_UiEvents(KeyDelete_UiEvents, '\b', 0);
    PostText_UiEvents(text);
    PostKey_UiEvents(KeyReturn_UiEvents, '\r', 0);
    RunLoop(d);
  }
  void Type(int32_t item, const std::string& text) { TypeIn(D(), item, text); }
  // A key for a window (Return 36, Escape 53 as the platform numbers them).
  static void KeyIn(DialogRecord* d, uint8_t code, char character) {
    Advance_SysClock(1.0);
    PostKey_UiEvents(code, character, 0);
    RunLoop(d);
  }

  IOTestFolder folder;
  std::filesystem::path startFolder;
  int16_t channels = 1;
  int16_t shownListValues = 2;
  uint8_t startMode = 0;
  uint8_t programKind = KindPatchClamp_StimBase;
  bool secm = false;
  bool graphWindow1 = false;

 private:
  static bool& Idle() {
    static bool idle = false;
    return idle;
  }
  static int32_t& IdlePasses() {
    static int32_t passes = 0;
    return passes;
  }
  static void IdleFilter(TerminalRecord*, DialogRecord*, uint8_t& code, char&, uint8_t&, bool) {
    IdlePasses() = code == 0 ? IdlePasses() + 1 : 0;
    if (IdlePasses() >= 6) Idle() = true;
  }
};

}  // namespace editor
