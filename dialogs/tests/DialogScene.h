#pragma once
#include <cstdint>
#include <cstring>

#include "appenv/Graphics.h"
#include "appenv/MacEnv.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "platform/ui/UiScreen.h"
#include "runtime/Buffer.h"
#include "terminal/ANSITerm.h"
#include "terminal/EditState.h"
#include "terminal/EditUtility.h"
#include "terminal/LineEditor.h"

// One dialog opened through the framework on the headless screen, for the
// tests that draw it and those that drive it. The dialog system starts with
// each scene; the declaration procedure given by the test declares into
// DialogScene::Current.

inline ConstStringRef Str(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }

// The headless screen at its default size, in front, unscaled.
inline void ResetScreen() {
  SetSize_UiScreen(DefaultWidth_UiScreen, DefaultHeight_UiScreen);
  gInBackground_MacEnv = false;
  FontFactor_MacEnv = 1.0;
  ScreenFactor_MacEnv = 1.0;
}

struct DialogScene {
  static inline DialogRecord* Current = nullptr;

  DialogRecord dialog{};
  DialogItemPtr items[64] = {};
  bool closed = false;

  DialogScene() {
    // Started for each scene: a case before it may have started another world
    // (a fresh named-buffer heap), and what this one kept of its own would
    // point into the heap that went.
    InitModule_Buffer();
    InitModule_Graphics();
    Initialize_Graphics();
    InitModule_EditState();
    InitModule_EditUtility();
    Initialize_ANSITerm();
    InitModule_LineEditor();
    InitAllModules_ModDialogLoop();
    ResetScreen();
    Current = &dialog;
  }
  ~DialogScene() { Close(); }
  DialogScene(const DialogScene&) = delete;
  DialogScene& operator=(const DialogScene&) = delete;

  // A dialog of lastItem items, width x height pixels, its lower-left corner
  // at (40, bottom) on the screen.
  bool Open(const char* name, int32_t lastItem, int32_t width, int32_t height, NoProc_Type fill,
            NoProc_Type lists = NoProc_ModDialogUt, int32_t bottom = 400) {
    if (!InitializeRecord_ModDialogUt(&dialog, items, false, false, Str(name), Str(name), Geneva_Graphics, 10,
                                      lastItem, 40, bottom, width, height, 0)) {
      return false;
    }
    char idName[80] = {};
    std::strncpy(idName, name, sizeof idName - 1);
    return Initialize_ModDialog(&dialog, 1, fill, lists, false, true, true, true, false, idName);
  }
  // Shuts the dialog down (once).
  void Close() {
    if (closed) return;
    closed = true;
    Shutdown_ModDialog(&dialog);
    Current = nullptr;
  }

  DialogItem& Item(int32_t i) { return *dialog.items[i]; }
};
