#pragma once
// The layout every window keeps, checked alike for each: the items it shows
// lie inside the window and apart from each other, and each text an item
// draws fits inside the item in the item's own font. So a person reads every
// label whole and a click lands on the item it is aimed at. Items of other
// panes than the one shown are checked with their own pane.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "appenv/Graphics.h"
#include "appenv/MacEnv.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogUt.h"
#include "platform/gfx/Gfx.h"
#include "platform/ui/UiWindows.h"

namespace windowlayout {

// What a window lays out on purpose against the rules, by item name.
struct Exceptions {
  // Drawn under other items: the frame around a group of items, a band
  // behind a row.
  std::set<std::string> under;
  // Lie over other items without being drawn: items that exist for a
  // command key and react to clicks where they lie.
  std::set<std::string> undrawn;
  // Show a value in fewer pixels than its longest value takes: the narrow
  // columns of a table, which show the start of the value. A name here also
  // stands for the items named by it and a number (a column's items).
  std::set<std::string> clipped;
};

inline bool Names(const std::set<std::string>& names, const char* name) {
  const std::string n = name;
  for (const std::string& e : names) {
    if (n.compare(0, e.size(), e) != 0) continue;
    if (n.find_first_not_of("0123456789", e.size()) == std::string::npos) return true;
  }
  return false;
}

// Windows hide an item by moving it out of view: mirrored to negative x,
// parked above the window, or far beyond its right edge.
constexpr int32_t ParkedLeft = 5000;

inline std::string Describe(const DialogItem& it) {
  return std::string("\"") + it.name + "\" (" + std::to_string(it.frame.left) + "," + std::to_string(it.frame.top) +
         ")-(" + std::to_string(it.frame.right) + "," + std::to_string(it.frame.bottom) + ")";
}

// The item as the window shows it while `pane` is the pane shown.
inline bool Shown(const DialogItem& it, int32_t pane) {
  if (it.kind == NotKnown_ItemKind || it.kind > LastKind_ItemKind) return false;
  if (!it.isVisibleItem || it.isRemoved) return false;
  if (it.frame.right < 1 || it.frame.bottom < 1 || it.frame.left >= ParkedLeft) return false;
  return it.pane == 0 || it.pane == pane;
}

// The texts an item draws, and where a text may begin and end inside it.
struct Texts {
  std::vector<std::string> lines;
  int32_t start = 0;   // pixels taken left of the text (a box, a fixed offset)
  int32_t margin = 0;  // pixels each side keeps free (the rounded corners of buttons)
  bool fromLeft = false;  // left-aligned: the text begins at the item's text offset
};

inline void SplitLines(const char* text, size_t length, std::vector<std::string>& lines) {
  std::string line;
  for (size_t i = 0; i < length && text[i] != '\0'; ++i) {
    if (text[i] == '\r') {
      lines.push_back(line);
      line.clear();
      if (i + 1 < length && text[i + 1] == '\n') ++i;
    } else {
      line += text[i];
    }
  }
  if (!line.empty()) lines.push_back(line);
}

// Items the framework draws with its own procedures, texts included; a window
// that draws an item itself places its text itself.
inline bool DrawnByTheFramework(const DialogItem& it) {
  for (ItemProc_Type p : {FrameButton_ModDialogIcons, FrameDefaultButton_ModDialogIcons, RadioButton_ModDialogIcons,
                          CheckBox_ModDialogIcons, TextOnly_ModDialogIcons, FrameText_ModDialogIcons,
                          DrawDragItem_ModDialogIcons,
                          DrawListItem_ModDialogIcons, DrawFramedListItem_ModDialogIcons,
                          DrawPaneRider_ModDialogIcons})
    if (it.drawItemProc == p) return true;
  return false;
}

inline bool IsSwitchList(const DialogItem& it) {
  return (it.kind == List_ItemKind || it.kind == FramedList_ItemKind) && std::strcmp(it.name, "WindowSwitch") == 0;
}

inline Texts TextsOf(DialogRecord& d, int32_t item) {
  const DialogItem& it = *d.items[item];
  Texts t;
  if (!DrawnByTheFramework(it)) return t;
  t.fromLeft = it.justification == 0;
  switch (it.kind) {
    case Button_ItemKind:
    case Switch_ItemKind:
    case Drag2_ItemKind: {
      const char* label = it.specific.button.label != nullptr ? it.specific.button.label : it.text;
      SplitLines(label, strnlen(label, 80), t.lines);
      // The rounded frame takes a pixel and the text keeps one from it.
      t.margin = 2;
      break;
    }
    case Pane_ItemKind: {
      const char* label = it.specific.pane.label != nullptr ? it.specific.pane.label : it.text;
      SplitLines(label, strnlen(label, 80), t.lines);
      t.margin = 1;
      break;
    }
    case Text_ItemKind:
    case FramedText_ItemKind:
    case FramedBool_ItemKind: {
      const char* text = it.text;
      if (it.kind != FramedBool_ItemKind && it.valueAddress != nullptr) text = static_cast<const char*>(it.valueAddress);
      SplitLines(text, strnlen(text, 256), t.lines);
      break;
    }
    case Drag_ItemKind:
      // The number as last drawn.
      SplitLines(it.text, strnlen(it.text, 80), t.lines);
      t.margin = 1;
      break;
    case CheckBox_ItemKind:
    case RadioButton_ItemKind:
      SplitLines(it.text, strnlen(it.text, 80), t.lines);
      t.start = it.specific.check.textOffset;
      break;
    case List_ItemKind:
    case FramedList_ItemKind: {
      // The chosen entry shows in the item; in a "Switch to" list each entry
      // is chosen in turn.
      const int32_t chosen = it.valueAddress != nullptr ? *static_cast<const uint8_t*>(it.valueAddress) + 1 : 1;
      for (int32_t n = 1; n <= it.specific.list.count; ++n) {
        if (n != chosen && !IsSwitchList(it)) continue;
        char entry[256];
        GetListText_ModDialogUt(&d, item, n, entry);
        if (std::strcmp(entry, "-") != 0 && entry[0] != '\0') t.lines.emplace_back(entry);
      }
      t.margin = 1;
      break;
    }
    default:
      break;  // numbers and edited texts are as long as their values
  }
  return t;
}

inline bool Overlap(const GfxRect& a, const GfxRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

inline bool Holds(const GfxRect& outer, const GfxRect& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// A text item that holds another whole, and is larger, is the frame or band
// of a group, drawn under its items.
inline bool FrameOver(const DialogItem& frame, const DialogItem& item) {
  const GfxRect& f = frame.frame;
  const GfxRect& i = item.frame;
  const bool larger = (f.right - f.left) * (f.bottom - f.top) > (i.right - i.left) * (i.bottom - i.top);
  return (frame.kind == Text_ItemKind || frame.kind == FramedText_ItemKind) && larger && Holds(f, i);
}

// Every fault of the window's layout, one text each; none for a sound one.
inline std::vector<std::string> Faults(DialogRecord& d, const Exceptions& e = {}) {
  std::vector<std::string> faults;
  if (!d.isOpen || d.items == nullptr) {
    faults.push_back("the window is not open");
    return faults;
  }
  GfxRect bounds{};
  GetWindowPortBounds_UiWindows(d.macWindow, bounds);
  const int32_t width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;

  std::set<int32_t> panes;
  for (int32_t i = 1; i <= d.lastItem; ++i)
    if (d.items[i] != nullptr && d.items[i]->pane > 0) panes.insert(d.items[i]->pane);
  if (panes.empty()) panes.insert(0);

  SavedPort saved{};
  const bool port = SetPort_Graphics(d.window, saved);
  std::set<int32_t> measured;
  for (int32_t pane : panes) {
    for (int32_t i = 1; i <= d.lastItem; ++i) {
      const DialogItem& a = *d.items[i];
      if (!Shown(a, pane)) continue;
      const std::string what = Describe(a);
      if (a.frame.left < 0 || a.frame.top < 0 || a.frame.right > width || a.frame.bottom > height)
        faults.push_back(what + " lies outside the window of " + std::to_string(width) + " x " +
                         std::to_string(height));
      if (!Names(e.under, a.name) && !Names(e.undrawn, a.name)) {
        for (int32_t k = i + 1; k <= d.lastItem; ++k) {
          const DialogItem& b = *d.items[k];
          if (!Shown(b, pane) || Names(e.under, b.name) || Names(e.undrawn, b.name)) continue;
          // The riders of panes overlap as tabs do.
          if (a.kind == Pane_ItemKind && b.kind == Pane_ItemKind) continue;
          if (Overlap(a.frame, b.frame) && !FrameOver(a, b) && !FrameOver(b, a)) faults.push_back(what + " overlaps " + Describe(b));
        }
      }
      if (!port || Names(e.undrawn, a.name) || Names(e.clipped, a.name) || !measured.insert(i).second) continue;
      const Texts t = TextsOf(d, i);
      if (t.lines.empty()) continue;
      TextFont_Gfx(a.font);
      TextSize_Gfx(int16_t(std::lround(double(a.fontSize) * FontFactor_MacEnv)));
      TextFace_Gfx(a.textStyle);
      // Left-aligned text keeps its offset on the left and the margin on the
      // right; centred text the margin on both sides.
      const int32_t room =
          (a.frame.right - a.frame.left) - t.start - (t.fromLeft ? a.textH + t.margin : 2 * t.margin);
      for (const std::string& line : t.lines) {
        const int32_t w = StringWidth_Gfx(line.c_str());
        if (w > room)
          faults.push_back(what + " cuts \"" + line + "\": " + std::to_string(w) + " pixels in " +
                           std::to_string(room));
      }
    }
  }
  if (port) EndPort_Graphics(d.window, saved);
  // Items of no pane are met once per pane.
  std::vector<std::string> once;
  for (const std::string& f : faults)
    if (std::find(once.begin(), once.end(), f) == once.end()) once.push_back(f);
  return once;
}

// Fails the running test with every fault of the window, under its name.
inline void ExpectSound(DialogRecord& d, const Exceptions& e = {}) {
  for (const std::string& fault : Faults(d, e)) ADD_FAILURE() << "window \"" << d.name << "\": " << fault;
}

}  // namespace windowlayout
