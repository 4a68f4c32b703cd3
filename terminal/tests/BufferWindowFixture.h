#pragma once
#include <vector>

#include "TerminalFixture.h"
#include "appenv/Shell.h"
#include "runtime/Buffer.h"
#include "terminal/EditState.h"
#include "terminal/EditUndo.h"
#include "terminal/EditUtility.h"
#include "terminal/LineEditor.h"
#include "terminal/ScrollBars.h"

// Buffer windows made as the editor makes them; the fixture's terminal stands
// for the application's root console. Windows of the buffers listed in
// `shown` are closed afterwards.
struct BufferWindowFixture : TerminalFixture {
  std::vector<BufferDescriptor*> shown;

  void SetUp() override {
    TerminalFixture::SetUp();
    InitModule_LineEditor();
    Initialize_EditUndo();
    InitModule_ScrollBars();
    InitModule_EditUtility();
    Initialize_EditUtility();
    RootTerminal_Shell = terminal;
    RootWindow_Shell = window;
    SetConsole_EditState(terminal, nullptr, window);
  }
  void TearDown() override {
    for (BufferDescriptor* b : shown) CloseBufferWindow_EditUtility(b);
    RootTerminal_Shell = nullptr;
    RootWindow_Shell = nullptr;
    gInBackground_MacEnv = false;
    TerminalFixture::TearDown();
  }
};
