#pragma once
// The layout every window keeps, checked alike for each: the items it shows
// lie inside the window and apart from each other, and each text an item
// draws fits inside the item in the font it is drawn with: every static text
// and label, and every field's value with its unit as the field shows it
// now. So a person reads every label and value whole and a click lands on the
// item it is aimed at. Items of other panes than the one shown are checked
// with their own pane. The modal questions the windows ask (number prompts
// and the like) are checked the same way in the system font they are drawn
// with.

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
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxFonts.h"
#include "platform/ui/UiResponder.h"
#include "platform/ui/UiWindows.h"

namespace windowlayout {

// What a window lays out on purpose against the rules, by item name.
struct Exceptions {
  // Drawn under other items: the frame around a group of items, a band
  // behind a row.
  std::set<std::string> under;
  // Lie beyond the window's edges on purpose: items kept out of view.
  std::set<std::string> beyond;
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
                          CheckBox_ModDialogIcons, MultiCheck_ModDialogIcons, TextOnly_ModDialogIcons,
                          FrameText_ModDialogIcons, FrameNumber_ModDialogIcons, DropShadow_ModDialogIcons,
                          DrawDragItem_ModDialogIcons, DrawListItem_ModDialogIcons, DrawFramedListItem_ModDialogIcons,
                          DrawPaneRider_ModDialogIcons})
    if (it.drawItemProc == p) return true;
  return false;
}

inline bool IsSwitchList(const DialogItem& it) {
  return (it.kind == List_ItemKind || it.kind == FramedList_ItemKind) && std::strcmp(it.name, "WindowSwitch") == 0;
}

// The text a number field shows now, its unit included, made as the field's
// drawing makes it; the item's own text is left as it was.
inline std::string NumberText(DialogRecord& d, int32_t item) {
  DialogItem& it = *d.items[item];
  if (it.valueAddress == nullptr) return it.text;
  char kept[sizeof it.text];
  std::memcpy(kept, it.text, sizeof kept);
  std::string shown = it.text;
  DialogContext context;
  if (GetState_ModDialogTools(context, &d)) {
    ConvertToString_ModDialogTools(item);
    shown = it.text;
    if (it.kind == FramedNumber_ItemKind) shown = std::string(it.specific.number.numberText) + shown;
    ResetState_ModDialogTools(context);
  }
  std::memcpy(it.text, kept, sizeof kept);
  return shown;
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
    case EditText_ItemKind:
    case FramedBool_ItemKind: {
      const char* text = it.text;
      if (it.kind != FramedBool_ItemKind && it.valueAddress != nullptr) text = static_cast<const char*>(it.valueAddress);
      if (it.kind == EditText_ItemKind && it.isPassword) break;
      SplitLines(text, strnlen(text, 256), t.lines);
      if (it.kind != Text_ItemKind) t.margin = 1;
      break;
    }
    case Drag_ItemKind:
    case FramedNumber_ItemKind: {
      // The value with its unit, leading blanks and all, as the field draws it.
      const std::string number = NumberText(d, item);
      SplitLines(number.c_str(), number.size(), t.lines);
      t.margin = 1;
      break;
    }
    case CheckBox_ItemKind:
      SplitLines(it.text, strnlen(it.text, 80), t.lines);
      t.start = it.specific.check.textOffset;
      break;
    case RadioButton_ItemKind:
      // The circle takes the first 16 pixels.
      SplitLines(it.text, strnlen(it.text, 80), t.lines);
      t.start = 16;
      break;
    case MultiCheck_ItemKind:
      SplitLines(it.text, strnlen(it.text, 80), t.lines);
      t.start = (it.digits - 1) * it.specific.check.step + it.specific.check.textOffset;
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
      break;
  }
  return t;
}

// The texts a window's own drawing procedure draws for an item, caught where
// every text is drawn: each with where it starts and how wide it is in the
// font the port had then.
struct DrawnText {
  std::string text;
  int32_t left = 0, width = 0;
};

inline std::vector<DrawnText>& Drawn() {
  static std::vector<DrawnText> drawn;
  return drawn;
}

inline void CatchText(GfxPort&, GfxPoint at, const char* text, int16_t count) {
  Drawn().push_back({std::string(text, size_t(count)), at.h, TextWidth_Gfx(text, 0, count)});
}

inline std::vector<DrawnText> TextsDrawnBy(DialogRecord& d, int32_t item) {
  Drawn().clear();
  DialogContext context;
  if (!GetState_ModDialogTools(context, &d)) return {};
  static const GfxPictProcs catcher{nullptr, nullptr, CatchText, nullptr, nullptr, nullptr};
  GfxPort* port = GetPort_Gfx();
  // A port recording a picture keeps its recording.
  if (port != nullptr && port->pictProcs == nullptr) {
    port->pictProcs = &catcher;
    d.items[item]->drawItemProc(item);
    port->pictProcs = nullptr;
  }
  ResetState_ModDialogTools(context);
  return Drawn();
}

// The pixels an item's drawing covers: its rectangle and the frame or drop
// shadow the framework draws round it.
inline GfxRect DrawnRect(const DialogItem& it) {
  GfxRect r = it.frame;
  switch (it.kind) {
    case Button_ItemKind:
    case Switch_ItemKind:
    case Drag2_ItemKind:
    case FramedText_ItemKind:
    case FramedNumber_ItemKind:
    case FramedBool_ItemKind:
      r.left = int16_t(r.left - 1), r.top = int16_t(r.top - 1), r.right = int16_t(r.right + 1),
      r.bottom = int16_t(r.bottom + 1);
      break;
    case Drag_ItemKind:
    case EditText_ItemKind:
    case List_ItemKind:
    case FramedList_ItemKind:
      r.left = int16_t(r.left - 1), r.top = int16_t(r.top - 1), r.right = int16_t(r.right + 2),
      r.bottom = int16_t(r.bottom + 2);
      break;
    default:
      break;
  }
  return r;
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
      if (!Shown(a, pane) || Names(e.beyond, a.name)) continue;
      const std::string what = Describe(a);
      if (a.frame.left < 0 || a.frame.top < 0 || a.frame.right > width || a.frame.bottom > height)
        faults.push_back(what + " lies outside the window of " + std::to_string(width) + " x " +
                         std::to_string(height));
      if (!Names(e.under, a.name) && !Names(e.undrawn, a.name)) {
        for (int32_t k = i + 1; k <= d.lastItem; ++k) {
          const DialogItem& b = *d.items[k];
          if (!Shown(b, pane) || Names(e.under, b.name) || Names(e.undrawn, b.name) || Names(e.beyond, b.name)) continue;
          // The riders of panes overlap as tabs do.
          if (a.kind == Pane_ItemKind && b.kind == Pane_ItemKind) continue;
          if (Overlap(a.frame, b.frame) && !FrameOver(a, b) && !FrameOver(b, a)) faults.push_back(what + " overlaps " + Describe(b));
        }
      }
      if (!port || Names(e.undrawn, a.name) || Names(e.clipped, a.name) || !measured.insert(i).second) continue;
      if (!DrawnByTheFramework(a)) {
        // What the window draws itself is measured as it is drawn, inside
        // the item or inside another item it draws along with it.
        for (const DrawnText& text : TextsDrawnBy(d, i)) {
          if (text.text.find_first_not_of(' ') == std::string::npos) continue;
          auto within = [&](const DialogItem& o) {
            return o.frame.left <= text.left && text.left + text.width <= o.frame.right;
          };
          // A band or frame that holds the item whole lies under it and
          // shows no text of the item: a text run on into it is cut off
          // at the item's edge all the same.
          bool inside = within(a);
          for (int32_t k = 1; k <= d.lastItem && !inside; ++k) {
            const DialogItem& o = *d.items[k];
            inside = k != i && Shown(o, pane) && !Names(e.under, o.name) && !Holds(o.frame, a.frame) &&
                     Holds(o.frame, GfxRect{a.frame.top, int16_t(text.left), a.frame.bottom, int16_t(text.left + text.width)}) &&
                     within(o);
          }
          if (!inside)
            faults.push_back(what + " draws \"" + text.text + "\" from " + std::to_string(text.left) + " to " +
                             std::to_string(text.left + text.width));
        }
        continue;
      }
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
        if (w > room) {
          faults.push_back(what + " cuts \"" + line + "\": " + std::to_string(w) + " pixels in " +
                           std::to_string(room));
          continue;
        }
        // Where the text ends in the row: a pixel before the frame or shadow
        // a neighbour draws round itself, which would otherwise cover or
        // touch its last letter.
        int32_t end = a.frame.left + t.start + (t.fromLeft ? a.textH : (room - w) / 2 + t.margin) + w;
        if (a.justification == 2) {
          // Right-aligned text ends its text offset before the item's right
          // end. Drawn up to its own frame, its last letter runs into the
          // frame line, and the field looks open or cut on that side.
          int32_t h = (a.frame.right - a.frame.left) - t.start - w - a.textH;
          if (h <= 0) h = 1;
          end = a.frame.left + t.start + h + w;
          if (end > a.frame.right - t.margin)
            faults.push_back(what + " draws \"" + line + "\" to " + std::to_string(end) + ", on its own frame");
        }
        const GfxRect span{a.frame.top, int16_t(end - 1), a.frame.bottom, int16_t(end + 1)};
        for (int32_t k = 1; k <= d.lastItem; ++k) {
          const DialogItem& b = *d.items[k];
          if (k == i || !Shown(b, pane) || Names(e.under, b.name) || Names(e.undrawn, b.name) || Names(e.beyond, b.name))
            continue;
          if (a.kind == Pane_ItemKind && b.kind == Pane_ItemKind) continue;
          if (FrameOver(a, b) || FrameOver(b, a)) continue;
          // Rows lie a pixel or two apart with their shadows between them;
          // what counts is the border beside the text.
          GfxRect beside = DrawnRect(b);
          beside.top = b.frame.top, beside.bottom = b.frame.bottom;
          if (Overlap(span, beside))
            faults.push_back(what + " draws \"" + line + "\" to " + std::to_string(end) + ", under " + Describe(b));
        }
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

// Every fault of a modal question's layout as it is drawn, in the system font:
// each visible item inside the question's window and apart from the others
// it could cover, a static text's lines (wrapped at its width) within its
// height, a button's and a check box's text within its item, an edit field's
// text within the field.
inline std::vector<std::string> QuestionFaults(const ModalQuestion& q, int16_t width, int16_t height) {
  std::vector<std::string> faults;
  GfxPort* world = nullptr;
  const GfxRect all{0, 0, height, width};
  if (NewGWorld_Gfx(world, 32, all) != 0 || world == nullptr) {
    faults.push_back("no port to measure in");
    return faults;
  }
  GfxPort* saved = GetPort_Gfx();
  SetPort_Gfx(world);
  TextFont_Gfx(SystemFont_GfxFonts);
  TextSize_Gfx(12);
  TextFace_Gfx(0);
  GfxFontInfo info{};
  GetFontInfo_Gfx(info);
  const int32_t lineHeight = info.ascent + info.descent + info.leading;
  auto describe = [](size_t n, const ModalItem& it) {
    return "item " + std::to_string(n) + " \"" + it.text + "\" (" + std::to_string(it.left) + "," +
           std::to_string(it.top) + ")-(" + std::to_string(it.right) + "," + std::to_string(it.bottom) + ")";
  };
  for (size_t n = 1; n <= q.items.size(); ++n) {
    const ModalItem& it = q.items[n - 1];
    if (!it.visible || it.kind == DialogItemKind::userItem) continue;
    const std::string what = describe(n, it);
    if (it.left < 0 || it.top < 0 || it.right > width || it.bottom > height)
      faults.push_back(what + " lies outside the question of " + std::to_string(width) + " x " +
                       std::to_string(height));
    const int32_t room = it.right - it.left;
    std::vector<std::string> lines;
    SplitLines(it.text.c_str(), it.text.size(), lines);
    switch (it.kind) {
      case DialogItemKind::staticText: {
        // Words wrap at the item's width; the lines taken must fit its height.
        int32_t taken = 0;
        for (const std::string& line : lines) {
          ++taken;
          std::string shown;
          size_t at = 0;
          while (at <= line.size()) {
            size_t end = line.find(' ', at);
            if (end == std::string::npos) end = line.size();
            const std::string word = line.substr(at, end - at);
            const std::string longer = shown.empty() ? word : shown + " " + word;
            if (!shown.empty() && StringWidth_Gfx(longer.c_str()) > room) {
              ++taken;
              shown = word;
            } else {
              shown = longer;
            }
            if (StringWidth_Gfx(word.c_str()) > room)
              faults.push_back(what + " cuts the word \"" + word + "\"");
            at = end + 1;
          }
        }
        if (taken * lineHeight > it.bottom - it.top + info.leading)
          faults.push_back(what + " takes " + std::to_string(taken) + " lines of " + std::to_string(lineHeight) +
                           " pixels in " + std::to_string(it.bottom - it.top));
        break;
      }
      case DialogItemKind::button:
      case DialogItemKind::editText:
        for (const std::string& line : lines) {
          const int32_t w = StringWidth_Gfx(line.c_str());
          if (w > room - (it.kind == DialogItemKind::button ? 4 : 0))
            faults.push_back(what + " cuts \"" + line + "\": " + std::to_string(w) + " pixels in " +
                             std::to_string(room));
        }
        break;
      case DialogItemKind::checkBox:
      case DialogItemKind::radioButton:
        for (const std::string& line : lines) {
          const int32_t w = StringWidth_Gfx(line.c_str());
          if (w > room - 18)
            faults.push_back(what + " cuts \"" + line + "\": " + std::to_string(w) + " pixels in " +
                             std::to_string(room - 18));
        }
        break;
      default:
        break;
    }
    for (size_t k = n + 1; k <= q.items.size(); ++k) {
      const ModalItem& o = q.items[k - 1];
      if (!o.visible || o.kind == DialogItemKind::userItem) continue;
      const GfxRect a{it.top, it.left, it.bottom, it.right}, b{o.top, o.left, o.bottom, o.right};
      if (Overlap(a, b)) faults.push_back(what + " overlaps " + describe(k, o));
    }
  }
  SetPort_Gfx(saved);
  DisposeGWorld_Gfx(world);
  return faults;
}

// Fails the running test with every fault of each question asked so far
// (from the first one counted, `from`) that is one of the given kinds.
inline void ExpectQuestionsSound(size_t from, std::initializer_list<QuestionKind> kinds) {
  const std::vector<AskedQuestion>& asked = Asked_UiResponder();
  for (size_t i = from; i < asked.size(); ++i) {
    const ModalQuestion& q = asked[i].question;
    if (std::find(kinds.begin(), kinds.end(), q.kind) == kinds.end()) continue;
    const DialogTemplate* t = q.kind == QuestionKind::alert ? FindAlert_UiDialogTables(q.templateID)
                                                            : FindDialog_UiDialogTables(q.templateID);
    if (t == nullptr) continue;
    for (const std::string& fault : QuestionFaults(q, int16_t(t->right - t->left), int16_t(t->bottom - t->top)))
      ADD_FAILURE() << "question " << q.templateID << " \"" << (q.items.empty() ? "" : asked[i].message) << "\": " << fault;
  }
}

}  // namespace windowlayout
