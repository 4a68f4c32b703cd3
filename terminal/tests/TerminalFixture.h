#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appenv/Graphics.h"
#include "appenv/MacEnv.h"
#include "appenv/ModWindow.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiScreen.h"
#include "platform/ui/UiWindows.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "terminal/ANSIEvents.h"
#include "terminal/ANSITerm.h"
#include "terminal/EditState.h"

// A headless screen with terminal windows made the way their owners make
// them, and a reader that takes one event of the stream as the loop does.

inline ConstStringRef Ref(const std::string& text) { return ConstStringRef(text.c_str(), int32_t(text.size())); }

// The lines of a text buffer.
inline std::vector<std::string> LinesOf(BufferDescriptor* buffer) {
  std::vector<std::string> lines;
  char line[StringSize_EditState + 1];
  for (int32_t n = 1; n <= RecordCount_BufferText(buffer); ++n) {
    Get_BufferText(buffer, n, line);
    lines.emplace_back(line);
  }
  return lines;
}

struct Read {
  bool got;
  EventKeyCode code;
  char character;
  uint8_t modifiers;
};

struct TerminalFixture : ::testing::Test {
  GraphicsWindow* window = nullptr;
  TerminalRecord* terminal = nullptr;

  void SetUp() override {
    SetVirtual_SysClock(true, 1000.0);
    SetSize_UiScreen(DefaultWidth_UiScreen, DefaultHeight_UiScreen);
    ResetInput_UiEvents();
    gInBackground_MacEnv = false;
    StartTerminalLayer();
    MakeTerminal(window, terminal, 100, 100, 400, 500, false);
    Drain();
  }
  // A fresh heap with the graphics and the terminal layer on it, as the
  // environment starts them.
  static void StartTerminalLayer() {
    InitModule_Buffer();
    ASSERT_TRUE(Initialize_Graphics());
    InitModule_EditState();
    InitModule_ANSITerm();
    ASSERT_TRUE(Initialize_ANSITerm());
  }
  void TearDown() override {
    for (Made& m : made) {
      Close_ANSITerm(m.terminal);
      Remove_ModWindow(m.window);
    }
    made.clear();
    ResetInput_UiEvents();
    SetVirtual_SysClock(false);
  }

  // A window with its terminal in its reference value, in front.
  struct Made {
    GraphicsWindow* window;
    TerminalRecord* terminal;
  };
  std::vector<Made> made;

  void MakeTerminal(GraphicsWindow*& w, TerminalRecord*& t, int16_t top, int16_t left, int16_t bottom,
                           int16_t right, bool scrollBars, int16_t size = 12) {
    WindowParameters params = {top, left, bottom, right, Courier_Graphics, size};
    w = Create_ModWindow(0, params, ZoomDocProc_UiWindows, "Terminal", true, true, true);
    ASSERT_NE(w, nullptr);
    t = Create_ANSITerm(scrollBars, w);
    ASSERT_NE(t, nullptr);
    SetWRefCon_UiWindows(t->macWindow, t);
    made.push_back({w, t});
  }

  Read Next(TerminalRecord* from = nullptr) {
    Read r{};
    r.got = NextEvent_ANSITerm(from != nullptr ? from : terminal, r.code, r.character, r.modifiers);
    // As the loop does: an update nobody took is drawn (here: nothing) and done.
    if (r.got && r.code == Update_ANSIBase) {
      BeginUpdate_UiWindows(FoundWindow_ANSIEvents);
      EndUpdate_UiWindows(FoundWindow_ANSIEvents);
    }
    return r;
  }
  // Reads the terminal's events (the variable is read again for every event:
  // a command may change it) until none came a few times in a row, handing
  // each delivered one on; at most maxReads reads, as a held mouse button
  // keeps reporting drags.
  template <typename Deliver>
  static void PumpEvents(TerminalRecord* const& from, Deliver deliver, int maxReads = 200) {
    for (int empty = 0, reads = 0; empty < 6 && reads < maxReads; ++reads) {
      EventKeyCode code = 0;
      char character = 0;
      uint8_t modifiers = 0;
      if (!NextEvent_ANSITerm(from, code, character, modifiers)) {
        ++empty;
        continue;
      }
      deliver(code, character, modifiers);
    }
  }
  // The next event delivered, reading past what is not delivered (at most a few reads).
  Read NextDelivered(TerminalRecord* from = nullptr) {
    for (int i = 0; i < 8; ++i) {
      Read r = Next(from);
      if (r.got) return r;
    }
    return Read{};
  }
  void Drain() {
    for (int i = 0; i < 32; ++i) Next();
    FlushEvents_UiEvents(EveryEvent_UiEvents, 0);
  }
  // A point of the content in global coordinates.
  GfxPoint Global(int16_t h, int16_t v) const {
    GfxPoint p = {v, h};
    LocalToGlobal_UiWindows(terminal->macWindow, p);
    return p;
  }
};
