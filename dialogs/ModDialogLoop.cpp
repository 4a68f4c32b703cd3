#include "dialogs/ModDialogLoop.h"

#include "appenv/Graphics.h"
#include "appenv/HelpDialog.h"
#include "appenv/InputDialog.h"
#include "appenv/LoopDialog.h"
#include "appenv/MacEnv.h"
#include "appenv/ModWindow.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogConfig.h"
#include "dialogs/ModDialogTools.h"
#include "platform/ui/UiResponder.h"
#include "platform/ui/UiWindows.h"
#include "runtime/Bytes.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "storage/TellTaleFile.h"
#include "terminal/ANSITerm.h"
#include "terminal/EditUtility.h"
#include "terminal/TermWindow.h"

bool AllowAsyncUpdates_ModDialogLoop = true;

namespace {

void NoMacrosStart() {}
void NoRecordMode(bool, bool (*)(const ItemValueRecord&), NoProc_Type, NoProc_Type, ConstStringRef, int32_t) {}

}  // namespace

void (*Hook_InitModule_MacrosTools)() = NoMacrosStart;
void (*Hook_SetRecordMode_MacrosTools)(bool, bool (*)(const ItemValueRecord&), NoProc_Type, NoProc_Type, ConstStringRef,
                                       int32_t) = NoRecordMode;

namespace {

constexpr EventKeyCode Consumed = 1;
constexpr EventKeyCode Deactivated = 52;
constexpr EventKeyCode Activated = 53;
constexpr EventKeyCode UpdateEvent = 54;
constexpr EventKeyCode BackgroundClick = 55;
constexpr EventKeyCode Moved = 56;
constexpr EventKeyCode Iconized = 57;
constexpr EventKeyCode Resized = 58;
constexpr EventKeyCode CloseBox = 60;

// The terminal whose events are read and the dialog that receives them.
TerminalRecord* ActiveTerminal = nullptr;
DialogRecord* ActiveDialogPtr = &RootDialog_ModDialogTools;
double PollIncrement = 0.1;
// Poll_ModDialogLoop reads events again from this time on.
double PollTime = 0.0;
// Every event read is written to the notebook.
bool DoProtocol = false;

bool IsNotebook(const TerminalRecord* terminal) {
  return terminal != nullptr && terminal == Terminal_TermWindow;
}

UiWindowRef NotebookWindow() { return GetMacWindow_ModWindow(Window_TermWindow); }

// The terminal and dialog of the window of the last mouse or window event;
// the terminal stays when the window is neither a dialog nor the notebook.
void EventWindow(TerminalRecord*& terminal, DialogRecord*& dialog) {
  const UiWindowRef window = ActiveWindow_ANSITerm();
  if (window == 0) {
    dialog = nullptr;
    return;
  }
  dialog = MacWindowToDialogPtr_ModDialogTools(window);
  if (dialog != nullptr)
    terminal = dialog->terminal;
  else if (window == NotebookWindow() && Terminal_TermWindow != nullptr)
    terminal = Terminal_TermWindow;
}

void Deactivate(TerminalRecord* terminal, DialogRecord* dialog) {
  if (IsNotebook(terminal)) {
    Deactivate_TermWindow();
    return;
  }
  if (dialog == nullptr || !dialog->isActive) return;
  if (!gInBackground_MacEnv) {
    dialog->deactivateProc();
    dialog->isActive = false;
    dialog->isInFront = false;
  }
  if (dialog->isVisible) ResizeIcon_ModDialogTools(dialog, 0, false);
}

// The terminal events are read through: the active one; once that was closed
// with its window (the active dialog was shut down), the front window's, so
// that the next window's activation is still read.
TerminalRecord* ReadingTerminal() {
  if (ActiveTerminal == nullptr || IsOpen_ANSITerm(ActiveTerminal)) return ActiveTerminal;
  const UiWindowRef front = FrontWindow_UiWindows();
  const DialogRecord* const dialog = MacWindowToDialogPtr_ModDialogTools(front);
  return dialog != nullptr ? dialog->terminal : TerminalOfWindow_ANSITerm(front);
}

void MakeActive(TerminalRecord* terminal, DialogRecord* dialog) {
  ActiveTerminal = terminal;
  ActiveDialogPtr = dialog;
}

// Window events move the activation before anyone sees the event.
void FollowWindowEvent(EventKeyCode& code, TerminalRecord*& terminal, DialogRecord*& dialog) {
  switch (code) {
    case Deactivated:
    case CloseBox:
      EventWindow(terminal, dialog);
      Deactivate(terminal, dialog);
      break;
    case Activated:
      EventWindow(terminal, dialog);
      if (terminal != ActiveTerminal) Deactivate(ActiveTerminal, ActiveDialogPtr);
      MakeActive(terminal, dialog);
      if (dialog != nullptr && dialog->isOpen && dialog->isPacked) {
        UpdateWindowPosition_ModDialogUt(dialog);
        Unpack_ModDialog(dialog);
      }
      break;
    case BackgroundClick: {
      const DialogRecord* const active = ActiveDialogPtr;
      if (active != nullptr && active->isShown && active->isFrontOnly && active->isInFront) {
        // A front-only dialog in front keeps the clicks of other windows
        // away: the click is dropped, also its second delivery as a click
        // into the window, which stays behind and would only report it anew.
        code = Consumed;
        ProcessingKeyWindow_ANSITerm = false;
        break;
      }
      EventWindow(terminal, dialog);
      Deactivate(ActiveTerminal, ActiveDialogPtr);
      MakeActive(terminal, dialog);
      break;
    }
    case UpdateEvent:
    case Moved:
    case Iconized:
    case Resized:
      EventWindow(terminal, dialog);
      break;
    default:
      break;
  }
}

void Route(TerminalRecord* terminal, DialogRecord* dialog, EventKeyCode& code, char& character,
           uint8_t& modifiers) {
  if (IsNotebook(terminal)) {
    ProcessEvent_TermWindow(code, character, modifiers);
    return;
  }
  if (dialog == nullptr) return;
  dialog->beforeFilter(code, character, modifiers);
  if (code > Consumed &&
      !Process_ModDialog(dialog, code, character, modifiers, UpdateBackground_ModDialogLoop))
    dialog->refusedFilter(code, character, modifiers);
  dialog->afterFilter(code, character, modifiers);
}

void WriteProtocol(ConstStringRef head, ConstStringRef name) {
  if (!DoProtocol) return;
  WriteString_TermIO(head);
  WriteString_TermIO(name);
  WriteLn_TermIO();
}

// A terminal window that is not the notebook: an editor window.
void UpdateEditorWindow(UiWindowRef window) {
  UpdateMacWindow_EditUtility(window);
  if (!DoProtocol) return;
  char hex[16] = "";
  Hexadecimal_Decode(uint32_t(window), hex, 8);
  for (char& c : hex)
    if (c == ' ') c = '0';
  WriteProtocol("ProcUpdate (ANSI)    wind:", hex);
}

void UpdateOpenDialog(DialogRecord* dialog) { Update_ModDialog(dialog); }

void MarkDoneAndCancelled(DialogRecord* dialog) {
  dialog->isDone = true;
  dialog->isCancelled = true;
}

bool Running(const DialogRecord* dialog, const bool& stop) {
  return !dialog->isDone && !stop && !Terminated_MacEnv && dialog->isOpen;
}

// Whether entering the dialog changes anything: an update is pending, or its
// window's port holds the drawing state of another graphics window (a plot
// inside it), which entering puts back.
bool EnteringChanges(const DialogRecord* dialog) {
  if (dialog->needsUpdate) return true;
  const GraphicsWindow* w = dialog->window;
  return w != nullptr && w->Owner != nullptr && w->Owner->activeWindow != w;
}

// The pending updates of the open dialogs, at the end of every pass of the
// loop. A dialog is entered only where that changes something: the loop
// passes at tick rate, and entering each open window on every pass to find
// nothing to do was much of what an idle program cost. The current dialog's
// drawing state is put back once, as entering any dialog put it back.
void UpdatePendingDialogs() {
  bool open = false;
  for (DialogRecord* d = RootDialog_ModDialogTools.next; d != nullptr; d = d->next) {
    if (d->isOpen) {
      open = true;
      if (EnteringChanges(d)) {
        DialogContext context;
        if (GetState_ModDialogTools(context, d)) {
          ConditionalUpdate_ModDialogTools(d);
          ResetState_ModDialogTools(context);
        }
      }
    }
  }
  DialogRecord* const current = DialogPtr_ModDialog;
  if (!open || current == nullptr || !current->isOpen || current->window == nullptr) return;
  GfxPort* const port = GetPort_Gfx();
  ActivateWindowParameters_Graphics(current->window);
  SetPort_Gfx(port);
}

}  // namespace

bool DoPoll_ModDialogLoop(bool fromLoop) {
  TerminalRecord* terminal = ActiveTerminal;
  DialogRecord* dialog = ActiveDialogPtr;
  PollTime = GetTime_RealTime() + PollIncrement;
  EventKeyCode code = 0;
  char character = 0;
  uint8_t modifiers = 0;
  TerminalRecord* const reader = ReadingTerminal();
  const bool read = reader != nullptr && NextEvent_ANSITerm(reader, code, character, modifiers);
  if (read) {
    if (DoProtocol) WriteKey_ModDialogTools(code, character, modifiers);
    FollowWindowEvent(code, terminal, dialog);
  }
  if (Terminated_MacEnv) return false;
  GlobalEventFilter_ModDialog(ActiveTerminal, ActiveDialogPtr, code, character, modifiers, fromLoop);
  Route(terminal, dialog, code, character, modifiers);
  if (read && code == CloseBox && dialog == ActiveDialogPtr && dialog != nullptr && !dialog->isOpen)
    ActiveDialogPtr = nullptr;
  UpdatePendingDialogs();
  return read;
}

void Execute_ModDialogLoop(TerminalRecord* terminal, DialogRecord* dialog, EventFilter_Type filter, bool& stop) {
  UserEventFilter_ModDialogTools = filter;
  ActiveTerminal = terminal;
  ActiveDialogPtr = dialog;
  DoProtocol = Exists_TellTaleFile("WriteKey.On");
  HideLogo_MacEnv();
  if (dialog != nullptr) BringToFront_ModDialog(dialog);
  do {
    DoPoll_ModDialogLoop(true);
  } while (!stop && !Terminated_MacEnv);
}

bool Poll_ModDialogLoop() {
  if (GetTime_RealTime() < PollTime) return false;
  if (!Poll_ANSITerm()) {
    // Nothing waits: the periodic work still runs; the next call looks again.
    EventKeyCode code = 0;
    char character = 0;
    uint8_t modifiers = 0;
    GlobalEventFilter_ModDialog(ActiveTerminal, ActiveDialogPtr, code, character, modifiers, false);
    return false;
  }
  return DoPoll_ModDialogLoop(false);
}

void ModalDialog_ModDialogLoop(DialogRecord* dialog, bool& stop) {
  if (dialog == nullptr || !dialog->isOpen) return;
  TerminalRecord* const savedTerminal = ActiveTerminal;
  DialogRecord* const savedDialog = ActiveDialogPtr;
  MakeActive(dialog->terminal, dialog);
  HideLogo_MacEnv();
  BringToFront_ModDialog(dialog);
  // The global filter still runs in this loop; a remote controller's next
  // command waits until the person has answered, as under a drawn question.
  BeginPersonDialog_UiResponder();
  // A dialog shut down meanwhile can never become done: the run ends with it.
  do {
    DoPoll_ModDialogLoop(true);
  } while (Running(dialog, stop));
  EndPersonDialog_UiResponder();
  MakeActive(savedTerminal, savedDialog);
}

void ModalPoll_ModDialogLoop(DialogRecord* dialog, NoProc_Type background, bool withFilter) {
  if (dialog == nullptr) return;
  dialog->isDone = false;
  dialog->isCancelled = false;
  Update_ModDialog(dialog);
  const bool noStop = false;
  for (;;) {
    EventKeyCode code = 0;
    char character = 0;
    uint8_t modifiers = 0;
    if (NextEvent_ANSITerm(dialog->terminal, code, character, modifiers))
      Process_ModDialog(dialog, code, character, modifiers, UpdateBackground_ModDialogLoop);
    if (Terminated_MacEnv) return;
    background();
    // A dialog that was shut down has no events left to read.
    if (!Running(dialog, noStop)) return;
    if (withFilter) GlobalEventFilter_ModDialog(dialog->terminal, dialog, code, character, modifiers, true);
  }
}

void ForAllDo_ModDialogLoop(DialogProc_Type procedure) { ForAllDo_ModDialogTools(procedure); }

bool WindowNameToDialogPtr_ModDialogLoop(ConstStringRef name, DialogRecord*& dialog) {
  for (DialogRecord* d = RootDialog_ModDialogTools.next; d != nullptr; d = d->next) {
    if (EqualCap_Strings(d->name, name)) {
      dialog = d;
      return true;
    }
  }
  return false;
}

void UpdateAll_ModDialogLoop() {
  ForAllDo_ModDialogTools(UpdateOpenDialog);
  DialogContext context{};
  if (DialogPtr_ModDialog == nullptr || !DialogPtr_ModDialog->isOpen) return;
  const bool entered = GetState_ModDialogTools(context, DialogPtr_ModDialog);
  Update_TermWindow();
  if (entered) ResetState_ModDialogTools(context);
}

void UpdateBackground_ModDialogLoop() {
  const UiWindowRef window = ActiveWindow_ANSITerm();
  if (window == 0) return;
  DialogRecord* const dialog = MacWindowToDialogPtr_ModDialogTools(window);
  TerminalRecord* const terminal = dialog == nullptr ? TerminalOfWindow_ANSITerm(window) : nullptr;
  const bool isLogo = window == LogoWindowPtr_MacEnv;
  if (dialog == nullptr && terminal == nullptr && !isLogo) return;
  BeginUpdate_UiWindows(window);
  if (dialog != nullptr) {
    Update_ModDialog(dialog);
    WriteProtocol("ProcUpdate: ", dialog->name);
  } else if (terminal != nullptr && IsNotebook(terminal)) {
    Update_TermWindow();
    WriteProtocol("ProcUpdate: ", "Notebook");
  } else if (terminal != nullptr) {
    UpdateEditorWindow(window);
  } else {
    UpdateLogo_MacEnv();
    WriteProtocol("ProcUpdate: ", "Logo");
  }
  EndUpdate_UiWindows(window);
}

void CloseFrontWindow_ModDialogLoop() {
  const UiWindowRef window = FrontWindow_UiWindows();
  if (window == 0) return;
  DialogRecord* const dialog = MacWindowToDialogPtr_ModDialogTools(window);
  if (dialog != nullptr)
    Close_ModDialog(dialog);
  else if (window == NotebookWindow())
    Close_TermWindow();
}

void Terminate_ModDialogLoop() {
  for (DialogRecord* d = RootDialog_ModDialogTools.next; d != nullptr; d = d->next) MarkDoneAndCancelled(d);
  Terminate_MacEnv();
}

void InitAllModules_ModDialogLoop() {
  ActiveTerminal = nullptr;
  ActiveDialogPtr = &RootDialog_ModDialogTools;
  PollIncrement = 0.1;
  PollTime = 0.0;
  DoProtocol = false;
  AllowAsyncUpdates_ModDialogLoop = true;
  InitModule_Bytes();
  InitModule_ModDialog();
  InitModule_ModDialogConfig();
  InitModule_TermWindow();
  Hook_InitModule_MacrosTools();
  InitModule_InputDialog();
  InitModule_LoopDialog();
  InitModule_HelpDialog();
}

void ShutAllModules_ModDialogLoop() {
  if (RecordingActive_ModDialog)
    Hook_SetRecordMode_MacrosTools(false, nullptr, NoProc_ModDialogUt, NoProc_ModDialogUt, ConstStringRef("", 0), -1);
  // Shutting a dialog down unlinks it: always take the newest left.
  while (RootDialog_ModDialogTools.next != nullptr) {
    DialogRecord* const dialog = RootDialog_ModDialogTools.next;
    Shutdown_ModDialog(dialog);
    if (RootDialog_ModDialogTools.next == dialog) break;
  }
  Shutdown_HelpDialog();
  Shutdown_LoopDialog();
  Shutdown_TermWindow();
  Shutdown_ModDialogConfig();
}
