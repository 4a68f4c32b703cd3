#pragma once
// A small world of dialogs for the tests of the dialog windows and the event
// loop: a headless screen on virtual time, the terminal layer, and up to four
// window modules, each a dialog record with its items, fill procedure and
// procedure slots that log what they are called with.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DialogScene.h"
#include "appenv/Graphics.h"
#include "appenv/MacEnv.h"
#include "appenv/ModWindow.h"
#include "appenv/Shell.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "platform/sys/SysClock.h"
#include "platform/sys/SysFiles.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "platform/ui/UiScreen.h"
#include "platform/ui/UiWindows.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/TermIO.h"
#include "terminal/ANSITerm.h"
#include "terminal/EditState.h"
#include "terminal/EditUtility.h"
#include "terminal/TermWindow.h"

namespace world {

inline ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

// What the procedures of the window modules saw, in order: "A+" activate of
// dialog A, "A-" deactivate, "A before 2", "A refused 2", "A after 2",
// "A close", "A broadcast 3".
inline std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

struct Module {
  DialogRecord record;
  DialogItemPtr items[8];
  std::string name;
  int16_t x, y, width, height;  // lower-left corner and size, as window modules give them
  bool buttonPressed;
  bool paneA, paneB;            // bound to the two pane riders
  bool closeAgrees;
  bool shutOnClose;             // the close procedure shuts the dialog down
  bool broadcastAgrees;
  int32_t actions;
};

inline Module& Slot(int n) {
  static Module modules[4];
  return modules[n];
}

inline char Letter(int n) { return char('A' + n); }

inline void Note(int n, const std::string& what) { Log().push_back(std::string(1, Letter(n)) + what); }

inline std::string CodeText(uint8_t code) { return std::to_string(int(code)); }

// Item 1 a button (command key 'b'), items 2 and 3 the riders of panes 1 and
// 2, item 4 a check box in pane 2.
template <int N> void Fill() {
  Module& m = Slot(N);
  DialogRecord* d = &m.record;
  FillTextField_ModDialogUt(d, 1, Button_ItemKind, "Press", true, "Press", 10, 40, 80, 20);
  FillTextField_ModDialogUt(d, 2, Pane_ItemKind, "PaneA", false, "A", 10, 70, 40, 16);
  FillTextField_ModDialogUt(d, 3, Pane_ItemKind, "PaneB", false, "B", 60, 70, 40, 16);
  FillTextField_ModDialogUt(d, 4, CheckBox_ItemKind, "Box", false, "Box", 10, 100, 100, 16);
  SetCommandKey_ModDialogUt(d, 1, 2, 'b', 0, false, false);
}
// Variables and procedures are bound once the window is open.
template <int N> void Bind() {
  Module& m = Slot(N);
  DialogRecord* d = &m.record;
  FillProcField_ModDialogUt(d, 1, &m.buttonPressed, [] { ++Slot(N).actions; }, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(d, 2, &m.paneA, NoProc_ModDialogUt, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(d, 3, &m.paneB, NoProc_ModDialogUt, NoProc_ModDialogUt);
}
template <int N> void Activate() { Note(N, "+"); }
template <int N> void Deactivate() { Note(N, "-"); }
template <int N> void Before(uint8_t& code, char&, uint8_t&) { Note(N, " before " + CodeText(code)); }
template <int N> void Refused(uint8_t& code, char&, uint8_t&) { Note(N, " refused " + CodeText(code)); }
template <int N> void After(uint8_t& code, char&, uint8_t&) { Note(N, " after " + CodeText(code)); }
template <int N> bool Close(int32_t) {
  Note(N, " close");
  if (Slot(N).shutOnClose) Shutdown_ModDialog(&Slot(N).record);
  return Slot(N).closeAgrees;
}
template <int N> bool Broadcast(int32_t message) {
  Note(N, " broadcast " + std::to_string(message));
  return Slot(N).broadcastAgrees;
}

using FillProc = void (*)();
constexpr FillProc Fills[] = {Fill<0>, Fill<1>, Fill<2>, Fill<3>};

template <int N> void Prepare(const std::string& name, int16_t x, int16_t y, int16_t width, int16_t height) {
  Module& m = Slot(N);
  ClearRecord_ModDialogUt(&m.record);
  m.name = name;
  m.x = x;
  m.y = y;
  m.width = width;
  m.height = height;
  m.buttonPressed = m.paneA = m.paneB = false;
  m.closeAgrees = true;
  m.shutOnClose = false;
  m.broadcastAgrees = true;
  m.actions = 0;
  // The window title differs from the name, so that packing shows the name.
  const std::string title = name + " Window";
  ASSERT_TRUE(InitializeRecord_ModDialogUt(&m.record, m.items, false, false, Ref(title), Ref(name), 0, 10, 4, x,
                                           y, width, height, 0));
  SetProcs_ModDialog(&m.record, ReturnFALSE_ModDialogUt, NoItem_ModDialogUt, Activate<N>, Deactivate<N>,
                     Before<N>, Refused<N>, After<N>, NoProc_ModDialogUt, Close<N>, Broadcast<N>,
                     ReturnTRUE_ModDialogUt);
}

// Prepares and opens window module N.
template <int N>
DialogRecord* Open(const std::string& name, const std::string& idName, bool inFront = true, bool visible = true,
                   bool keepInFront = false, uint8_t style = 0, int16_t x = 100, int16_t y = 300,
                   int16_t width = 200, int16_t height = 150) {
  Prepare<N>(name, x, y, width, height);
  Module& m = Slot(N);
  if (!Initialize_ModDialog(&m.record, style, Fill<N>, NoProc_ModDialogUt, false, true, inFront, visible,
                            keepInFront, Ref(idName)))
    return nullptr;
  Bind<N>();
  return &m.record;
}

inline std::vector<std::string> NotebookLines() {
  std::vector<std::string> lines;
  BufferDescriptor* list = Lookup_Buffer("/Shell/List");
  if (list == nullptr) return lines;
  const int32_t n = RecordCount_BufferText(list);
  for (int32_t i = 1; i <= n; ++i) {
    char line[512] = "";
    Get_BufferText(list, i, line);
    lines.emplace_back(line);
  }
  return lines;
}

inline std::vector<UiWindowRef> Windows() {
  std::vector<UiWindowRef> windows;
  for (UiWindowRef w = GetWindowList_UiWindows(); w != 0; w = GetNextWindow_UiWindows(w)) windows.push_back(w);
  return windows;
}

inline GfxRect Content(const DialogRecord* d) {
  GfxRect r{};
  GetWindowContentRect_UiWindows(d->macWindow, r);
  return r;
}

// The notebook window on the notebook's text buffer.
inline void InstallNotebook(bool visible) {
  Enter_Buffer("/Shell", BufferOrganization::directory);
  List_Shell = Enter_Buffer("/Shell/List", BufferOrganization::text);
  Assign_Strings(ListTitle_Shell, "Notebook");
  WindowParameters params{500, 600, 700, 900, 0, 10};
  Install_TermWindow(params, visible);
}

// A marker file beside the test program, removed at the end of the test.
class Marker {
 public:
  explicit Marker(const std::string& name) {
    char folder[256];
    UserFolder_SysFiles(folder, 255);
    path_ = std::string(folder) + name;
    std::ofstream(path_) << "";
  }
  ~Marker() { std::filesystem::remove(path_); }

 private:
  std::string path_;
};

// The dialog system started on a headless screen, nothing open.
class DialogWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    SetVirtual_SysClock(true, 1000.0);
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    Reset_UiResponder();
    ResetScreen();
    InstallBackend_UiEvents(InputBackend{nullptr});
    ResetInput_UiEvents();
    InitModule_Graphics();
    CombinedNames_MacEnv = false;
    Terminated_MacEnv = false;
    // As the environment does before it starts: the editor forgets the
    // buffers and terminals of a heap that went with an earlier world.
    InitModule_EditState();
    InitModule_EditUtility();
    ASSERT_TRUE(Initialize_ANSITerm());
    InitAllModules_ModDialogLoop();
    Log().clear();
  }
  void TearDown() override {
    ShutAllModules_ModDialogLoop();
    for (UiWindowRef w : Windows()) DisposeWindow_UiWindows(w);
    ResetInput_UiEvents();
    Terminated_MacEnv = false;
    SetVirtual_SysClock(false);
    // The terminals' heap and the notebook go with the next case's memory: a
    // case without this world must not make a terminal in it nor read the
    // notebook's length from it.
    InitModule_ANSITerm();
    InitModule_TermWindow();
    List_Shell = nullptr;
  }
};

}  // namespace world
