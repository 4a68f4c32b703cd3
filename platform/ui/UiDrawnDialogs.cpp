/*
 * Shows modal questions (alerts, template dialogs and forms built in code) in a window of their
 * own and answers them with a local event loop. Run_UiDrawnDialogs opens the window, pushes a
 * Session onto the Open stack, picks the starting field, draws every item and then loops on
 * events. Clicks go through FindItem and Click, keys through Key and FieldKey, and any item they
 * return goes through Hit, which either ends the question or redraws it. A Session holds the focus
 * field, its selection and horizontal scroll. Quit and open-document requests that arrive
 * meanwhile are kept and posted after the window is gone.
 */
#include "platform/ui/UiDrawnDialogs.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gfx/GfxFonts.h"
#include "platform/sys/SysServices.h"
#include "platform/ui/UiClipboard.h"
#include "platform/ui/UiDrawnDialogsInternal.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiScreen.h"

namespace {

constexpr char Return = 13;
// The Enter character presses the default button even while a multi-line field has the focus,
// where Return inserts a line break.
constexpr char Enter = 3;
constexpr char Escape = 27;
constexpr char Tab = 9;
constexpr char Backspace = 8;
constexpr int16_t TextSize = 12;
constexpr int16_t ButtonCorner = 10;
constexpr int16_t RingCorner = 16;
constexpr int16_t BoxSize = 12;  // check boxes and radio buttons
// How long the loop sleeps between looks at the queue when nothing comes, in ticks.
constexpr uint32_t IdleTicks = 6;

// Colour components are 16-bit, so 0xFFFF is full intensity.
const RGBColor Black{0, 0, 0};
const RGBColor White{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor Grey{0x8000, 0x8000, 0x8000};
const RGBColor Selection{0xB000, 0xD000, 0xFFFF};

// Set by SetUpdateProc_UiDrawnDialogs. When null, update events of other windows are only begun
// and ended, which clears them so they are not delivered again.
void (*UpdateOther)(UiWindowRef) = nullptr;

// One open question. Nested questions (a field's check asking an alert, the
// file dialog of a print question) each have their own.
struct Session {
  // Points at the caller's form, which outlives the session.
  DrawnForm* form;
  UiWindowRef window;
  int16_t focus;         // the edit field with the keyboard, 0 none
  // Byte offsets into the focus field's text. They are equal when there is only an insertion
  // point, and anchor stays put while caret moves when extending.
  size_t anchor, caret;  // the selection in the focus field
  int32_t scroll;        // pixels of a one-line field scrolled out at the left
  bool quit;             // a quit request came
  std::vector<std::vector<std::string>> openRequests;  // documents to open, handed on later
};

// The running questions, innermost last. Each pointer is to a Session local to a
// Run_UiDrawnDialogs call and is popped before that call returns.
std::vector<Session*> Open;

ModalQuestion& Q(Session& s) { return *s.form->question; }

// Item numbers run from 1. Out-of-range numbers, including 0, give null.
ModalItem* ItemAt(Session& s, int16_t item) {
  std::vector<ModalItem>& items = Q(s).items;
  if (item < 1 || size_t(item) > items.size()) return nullptr;
  return &items[size_t(item) - 1];
}

GfxRect RectOf(const ModalItem& it) { return GfxRect{it.top, it.left, it.bottom, it.right}; }

// A button counts as pressable only if it exists, shows and is enabled; GivingUp and Key check
// this before answering with it.
bool Pressable(Session& s, int16_t item) {
  const ModalItem* it = ItemAt(s, item);
  return it != nullptr && it->visible && it->enabled;
}

// Hidden or disabled edit fields never take the keyboard focus.
bool IsField(const ModalItem& it) { return it.kind == DialogItemKind::editText && it.visible && it.enabled; }

// Metrics of the font currently set in the port, so SetFont must have run first for the dialog's
// sizes.
int16_t LineHeight() {
  GfxFontInfo info;
  GetFontInfo_Gfx(info);
  return int16_t(info.ascent + info.descent + info.leading);
}

int16_t Ascent() {
  GfxFontInfo info;
  GetFontInfo_Gfx(info);
  return info.ascent;
}

// A zero count returns 0 without a call. The offsets are passed as int16_t.
int16_t Width(const std::string& text, size_t from, size_t count) {
  if (count == 0) return 0;
  return TextWidth_Gfx(text.c_str(), int16_t(from), int16_t(count));
}

void DrawAt(int16_t h, int16_t v, const std::string& text, size_t from, size_t count) {
  if (count == 0) return;
  MoveTo_Gfx(h, v);
  DrawText_Gfx(text.c_str(), int16_t(from), int16_t(count));
}

// A field of more than one line takes Return as a new line.
bool MultiLine(const ModalItem& it) { return it.bottom - it.top >= 2 * LineHeight() + 2; }

// Lines of a static text: carriage returns break them, and words wrap at the
// item's width. Each line is (start, length) in the text.
std::vector<std::pair<size_t, size_t>> WrapLines(const std::string& text, int16_t width) {
  std::vector<std::pair<size_t, size_t>> lines;
  size_t start = 0;
  // Using <= lets a text ending in a carriage return produce a final empty line, and lets an empty
  // text produce one empty line.
  while (start <= text.size()) {
    size_t end = text.find('\r', start);
    if (end == std::string::npos) end = text.size();
    size_t lineStart = start;
    while (true) {
      size_t fit = lineStart;
      size_t lastBlank = std::string::npos;
      // Grows the line one character at a time while everything up to and including text[fit]
      // fits, and remembers the last blank seen.
      while (fit < end && Width(text, lineStart, fit - lineStart + 1) <= width) {
        if (text[fit] == ' ') lastBlank = fit;
        ++fit;
      }
      // The rest of this paragraph fits, so it becomes the last line and the next paragraph starts
      // after the carriage return.
      if (fit >= end) {
        lines.emplace_back(lineStart, end - lineStart);
        break;
      }
      // Breaks at the last blank after the line's start. Otherwise it breaks where the text
      // stopped fitting, but always at least one character on, so a glyph wider than the item
      // cannot loop forever. For example, "hello world" where only "hello wor" fits is cut at the
      // blank (5), giving "hello".
      const size_t cut = lastBlank != std::string::npos && lastBlank > lineStart ? lastBlank : std::max(fit, lineStart + 1);
      lines.emplace_back(lineStart, cut - lineStart);
      // The blank at the break is dropped, so the next line of the example starts at "world".
      lineStart = text[cut] == ' ' ? cut + 1 : cut;
    }
    // Steps past the carriage return that ended this paragraph.
    start = end + 1;
  }
  return lines;
}

// Lines of an edit field: only carriage returns break them, so a caret
// position maps back to one place.
std::vector<std::pair<size_t, size_t>> FieldLines(const std::string& text) {
  std::vector<std::pair<size_t, size_t>> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\r', start);
    if (end == std::string::npos) {
      lines.emplace_back(start, text.size() - start);
      return lines;
    }
    lines.emplace_back(start, end - start);
    start = end + 1;
  }
}

// Puts back the dialog's standard text state; it is called again after drawing that changes face,
// size or pen (the icon, user items).
void SetFont() {
  TextFont_Gfx(SystemFont_GfxFonts);
  TextSize_Gfx(TextSize);
  TextFace_Gfx(0);
  TextMode_Gfx(SrcOr_Gfx);
  PenNormal_Gfx();
}

// The icon occupies 20..52 by 10..42, left of the alert text column, which starts at 70.
void DrawIcon(AlertIcon icon) {
  if (icon == AlertIcon::none) return;
  const GfxRect r{10, 20, 42, 52};
  GfxPolygon* poly = nullptr;
  switch (icon) {
    case AlertIcon::stop: {
      RGBForeColor_Gfx(RGBColor{0xD000, 0, 0});
      poly = OpenPoly_Gfx();
      const int16_t pts[8][2] = {{30, 10}, {42, 10}, {52, 20}, {52, 32}, {42, 42}, {30, 42}, {20, 32}, {20, 20}};
      MoveTo_Gfx(pts[0][0], pts[0][1]);
      for (const auto& p : pts) LineTo_Gfx(p[0], p[1]);
      LineTo_Gfx(pts[0][0], pts[0][1]);
      ClosePoly_Gfx();
      break;
    }
    case AlertIcon::caution:
      RGBForeColor_Gfx(RGBColor{0xF000, 0xC000, 0});
      poly = OpenPoly_Gfx();
      MoveTo_Gfx(36, 10);
      LineTo_Gfx(52, 40);
      LineTo_Gfx(20, 40);
      LineTo_Gfx(36, 10);
      ClosePoly_Gfx();
      break;
    case AlertIcon::note:
      RGBForeColor_Gfx(RGBColor{0x2000, 0x5000, 0xD000});
      PaintOval_Gfx(r);
      break;
    default:
      break;
  }
  // The stop and caution shapes are polygons, filled and then framed in black before being freed.
  // The note's oval was painted directly.
  if (poly != nullptr) {
    PaintPoly_Gfx(*poly);
    RGBForeColor_Gfx(Black);
    FramePoly_Gfx(*poly);
    KillPoly_Gfx(poly);
  }
  // The mark inside: "!" for stop and caution, "i" for a note.
  const char* mark = icon == AlertIcon::note ? "i" : "!";
  RGBForeColor_Gfx(icon == AlertIcon::caution ? Black : White);
  TextFace_Gfx(Bold_Gfx);
  TextSize_Gfx(18);
  // Centres the mark on x 36, the middle of the icon.
  MoveTo_Gfx(int16_t(36 - StringWidth_Gfx(mark) / 2), 35);
  DrawString_Gfx(mark);
  // The mark used bold at 18 points, so the standard font and colour are restored for the items.
  SetFont();
  RGBForeColor_Gfx(Black);
}

// A pressed button is filled black with white text. A disabled one is framed in grey.
void DrawButton(const ModalItem& it, bool isDefault, bool pressed) {
  const GfxRect r = RectOf(it);
  RGBForeColor_Gfx(pressed ? Black : White);
  PaintRoundRect_Gfx(r, ButtonCorner, ButtonCorner);
  RGBForeColor_Gfx(it.enabled ? Black : Grey);
  FrameRoundRect_Gfx(r, ButtonCorner, ButtonCorner);
  if (isDefault) {
    GfxRect ring = r;
    // The default ring lies 4 pixels outside the button, drawn with a 3-pixel pen. Redraw erases a
    // 6-pixel margin for this reason.
    InsetRect_Gfx(ring, -4, -4);
    PenSize_Gfx(3, 3);
    FrameRoundRect_Gfx(ring, RingCorner, RingCorner);
    PenNormal_Gfx();
  }
  if (pressed) RGBForeColor_Gfx(White);
  const int16_t w = Width(it.text, 0, it.text.size());
  // The baseline is the button's vertical centre plus half the ascent, less one, so the text sits
  // in the middle of the button.
  const int16_t base = int16_t((r.top + r.bottom) / 2 + Ascent() / 2 - 1);
  DrawAt(int16_t((r.left + r.right - w) / 2), base, it.text, 0, it.text.size());
  RGBForeColor_Gfx(Black);
}

// Draws the box or circle at the item's left, vertically centred, with the title 6 pixels to its
// right. A nonzero value shows as a cross in a check box or a dot inset 3 pixels in a radio
// button.
void DrawMark(const ModalItem& it, bool pressed) {
  const GfxRect r = RectOf(it);
  const int16_t mid = int16_t((r.top + r.bottom) / 2);
  const GfxRect box{int16_t(mid - BoxSize / 2), r.left, int16_t(mid + BoxSize / 2), int16_t(r.left + BoxSize)};
  RGBForeColor_Gfx(White);
  if (it.kind == DialogItemKind::checkBox) PaintRect_Gfx(box); else PaintOval_Gfx(box);
  RGBForeColor_Gfx(it.enabled ? Black : Grey);
  // A pressed mark gets a 2-pixel frame. The pen is reset right after framing, so the cross or dot
  // uses the normal pen.
  if (pressed) PenSize_Gfx(2, 2);
  if (it.kind == DialogItemKind::checkBox) {
    FrameRect_Gfx(box);
    PenNormal_Gfx();
    if (it.value != 0) {
      MoveTo_Gfx(box.left, box.top);
      LineTo_Gfx(int16_t(box.right - 1), int16_t(box.bottom - 1));
      MoveTo_Gfx(int16_t(box.right - 1), box.top);
      LineTo_Gfx(box.left, int16_t(box.bottom - 1));
    }
  } else {
    FrameOval_Gfx(box);
    PenNormal_Gfx();
    if (it.value != 0) {
      GfxRect dot = box;
      InsetRect_Gfx(dot, 3, 3);
      PaintOval_Gfx(dot);
    }
  }
  DrawAt(int16_t(r.left + BoxSize + 6), int16_t(mid + Ascent() / 2 - 1), it.text, 0, it.text.size());
  RGBForeColor_Gfx(Black);
}

// A static text as it is drawn: some callers' texts break lines with line
// feeds and indent with tabs, which the font has no glyphs for. A line feed
// (alone or after a carriage return) breaks the line like a carriage return,
// and a tab leaves the room of four blanks.
std::string ShownStatic(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      // A line feed right after a carriage return adds nothing, so "a\r\nb" becomes "a\rb" with
      // one break.
      if (i == 0 || text[i - 1] != '\r') shown += '\r';
    } else if (c == '\t') {
      shown += "    ";
    } else {
      shown += c;
    }
  }
  return shown;
}

// Drawn clipped to the item. Lines stop once one would start at or below the item's bottom.
void DrawStatic(const ModalItem& it) {
  const GfxRect r = RectOf(it);
  ClipRect_Gfx(r);
  const int16_t lh = LineHeight();
  int16_t v = int16_t(r.top + Ascent());
  const std::string text = ShownStatic(it.text);
  for (const auto& [from, count] : WrapLines(text, int16_t(r.right - r.left))) {
    if (v - Ascent() >= r.bottom) break;
    DrawAt(r.left, v, text, from, count);
    v = int16_t(v + lh);
  }
  // Lifts the clip again with a rectangle larger than any port.
  GfxRect all{-32000, -32000, 32000, 32000};
  ClipRect_Gfx(all);
}

// White box with a frame and a one-pixel shadow along the bottom and right. It shows the chosen
// option, or nothing when the choice is out of range. The text is clipped 20 pixels short of the
// right edge to keep the arrow's room.
void DrawPopup(const ModalItem& it, const DrawnPopup& popup) {
  GfxRect r = RectOf(it);
  RGBForeColor_Gfx(White);
  PaintRect_Gfx(r);
  RGBForeColor_Gfx(it.enabled ? Black : Grey);
  FrameRect_Gfx(r);
  MoveTo_Gfx(int16_t(r.left + 1), r.bottom);
  LineTo_Gfx(r.right, r.bottom);
  LineTo_Gfx(r.right, int16_t(r.top + 1));
  const std::string text = popup.chosen >= 0 && size_t(popup.chosen) < popup.options.size()
                               ? popup.options[size_t(popup.chosen)] : std::string();
  GfxRect inside{r.top, r.left, r.bottom, int16_t(r.right - 20)};
  ClipRect_Gfx(inside);
  DrawAt(int16_t(r.left + 6), int16_t((r.top + r.bottom) / 2 + Ascent() / 2 - 1), text, 0, text.size());
  GfxRect all{-32000, -32000, 32000, 32000};
  ClipRect_Gfx(all);
  // The arrow that says "more to choose".
  const int16_t x = int16_t(r.right - 14), y = int16_t((r.top + r.bottom) / 2 - 2);
  // Row i runs from x + i to x + 7 - i, so the four rows are 8, 6, 4 and 2 pixels wide, forming a
  // downward triangle.
  for (int16_t i = 0; i < 4; ++i) {
    MoveTo_Gfx(int16_t(x + i), int16_t(y + i));
    LineTo_Gfx(int16_t(x + 8 - i - 1), int16_t(y + i));
  }
  RGBForeColor_Gfx(Black);
}

// Where the caret of position `pos` stands: its line and its x.
void CaretPlace(const ModalItem& it, const std::string& text, size_t pos, int32_t scroll, int16_t& line,
                int16_t& x) {
  const auto lines = FieldLines(text);
  line = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    // A position at a line's end, before its carriage return, matches that line first. The
    // position after the return starts the next line.
    if (pos >= lines[i].first && pos <= lines[i].first + lines[i].second) {
      line = int16_t(i);
      x = int16_t(it.left + Width(text, lines[i].first, pos - lines[i].first) - scroll);
      return;
    }
  }
  x = it.left;
}

// The frame lies 3 pixels outside the item; the text inside is clipped to the item. Horizontal
// scroll and the selection apply only to the focus field.
void DrawField(Session& s, int16_t item, const ModalItem& it) {
  GfxRect frame = RectOf(it);
  InsetRect_Gfx(frame, -3, -3);
  RGBForeColor_Gfx(White);
  PaintRect_Gfx(frame);
  RGBForeColor_Gfx(it.enabled ? Black : Grey);
  FrameRect_Gfx(frame);
  RGBForeColor_Gfx(Black);
  const GfxRect r = RectOf(it);
  ClipRect_Gfx(r);
  const bool focused = s.focus == item;
  const int32_t scroll = focused ? s.scroll : 0;
  const size_t from = std::min(s.anchor, s.caret), to = std::max(s.anchor, s.caret);
  const int16_t lh = LineHeight();
  const auto lines = FieldLines(it.text);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int16_t top = int16_t(r.top + int16_t(i) * lh);
    // Lines below the item's bottom are not drawn.
    if (top >= r.bottom) break;
    const auto [start, count] = lines[i];
    if (focused && from != to) {
      const size_t end = start + count;
      // Clamps the selection to this line, so a selection spanning lines is painted piece by piece
      // on each line.
      const size_t a = std::clamp(from, start, end), b = std::clamp(to, start, end);
      // The line's end counts as selected when the selection runs past it.
      const bool endSelected = from <= end && to > end;
      if (a < b || endSelected) {
        int16_t right = int16_t(r.left + Width(it.text, start, b - start) - scroll);
        // The 4-pixel stub marks a selected line break that has no glyph of its own.
        if (endSelected) right = int16_t(right + 4);
        RGBForeColor_Gfx(Selection);
        PaintRect_Gfx(GfxRect{top, int16_t(r.left + Width(it.text, start, a - start) - scroll), int16_t(top + lh), right});
        RGBForeColor_Gfx(Black);
      }
    }
    DrawAt(int16_t(r.left - scroll), int16_t(top + Ascent()), it.text, start, count);
  }
  // The caret is drawn only when nothing is selected. It is a vertical line one line high.
  if (focused && from == to) {
    int16_t line = 0, x = r.left;
    CaretPlace(it, it.text, s.caret, scroll, line, x);
    const int16_t top = int16_t(r.top + line * lh);
    MoveTo_Gfx(x, top);
    LineTo_Gfx(x, int16_t(top + lh - 1));
  }
  GfxRect all{-32000, -32000, 32000, 32000};
  ClipRect_Gfx(all);
}

// Hidden items draw nothing. The default ring appears only while the default button is enabled.
void DrawItem(Session& s, int16_t item) {
  const ModalItem* it = ItemAt(s, item);
  if (it == nullptr || !it->visible) return;
  switch (it->kind) {
    case DialogItemKind::button:
      DrawButton(*it, item == Q(s).defaultItem && it->enabled, false);
      break;
    case DialogItemKind::checkBox:
    case DialogItemKind::radioButton:
      DrawMark(*it, false);
      break;
    case DialogItemKind::staticText:
      DrawStatic(*it);
      break;
    case DialogItemKind::editText:
      DrawField(s, item, *it);
      break;
    // A userItem with a popup registered draws as that popup. Any other userItem is left to the
    // caller's drawUser, after which the font is reset in case the caller changed it.
    case DialogItemKind::userItem: {
      const auto popup = s.form->popups.find(item);
      if (popup != s.form->popups.end()) {
        DrawPopup(*it, popup->second);
      } else if (s.form->drawUser) {
        s.form->drawUser(item, RectOf(*it));
        SetFont();
      }
      break;
    }
  }
}

void Flush(Session& s) { FlushPortBuffer_UiWindows(s.window); }

// Erases the whole port, then draws items in order 1 to n, so later items paint over earlier ones.
// Only alerts get an icon.
void DrawAll(Session& s) {
  SetPortWindowPort_UiWindows(s.window);
  SetFont();
  GfxRect bounds;
  GetWindowPortBounds_UiWindows(s.window, bounds);
  RGBBackColor_Gfx(White);
  EraseRect_Gfx(bounds);
  if (Q(s).kind == QuestionKind::alert) DrawIcon(Q(s).icon);
  for (size_t i = 1; i <= Q(s).items.size(); ++i) DrawItem(s, int16_t(i));
}

// Used for single-item changes such as typing, focus and button presses, instead of drawing the
// whole dialog again.
void Redraw(Session& s, int16_t item) {
  SetPortWindowPort_UiWindows(s.window);
  SetFont();
  const ModalItem* it = ItemAt(s, item);
  if (it == nullptr) return;
  GfxRect r = RectOf(*it);
  // Fields draw their frame outside, the default button its ring.
  InsetRect_Gfx(r, -6, -6);
  RGBBackColor_Gfx(White);
  EraseRect_Gfx(r);
  DrawItem(s, item);
  // What overlaps the erased margin is drawn again.
  for (size_t i = 1; i <= Q(s).items.size(); ++i) {
    const ModalItem& other = Q(s).items[i - 1];
    GfxRect o = RectOf(other), common;
    InsetRect_Gfx(o, -6, -6);
    if (int16_t(i) != item && other.visible && SectRect_Gfx(o, r, common)) DrawItem(s, int16_t(i));
  }
  // Pushes the redrawn pixels to the window; Flash and TrackControl do the same after their own
  // drawing.
  Flush(s);
}

// Keeps the caret of a one-line field in sight.
void Reveal(Session& s) {
  // Multi-line fields never scroll sideways, so their scroll stays 0.
  ModalItem* it = ItemAt(s, s.focus);
  if (it == nullptr || MultiLine(*it)) {
    s.scroll = 0;
    return;
  }
  SetPortWindowPort_UiWindows(s.window);
  SetFont();
  const int32_t width = it->right - it->left;
  const int32_t x = Width(it->text, 0, s.caret);
  // For example, with a width of 100, a caret x of 150 and scroll 0: 150 > 98, so scroll becomes
  // 52 and the caret stands at 98.
  if (x - s.scroll > width - 2) s.scroll = x - width + 2;
  // A caret left of the visible part scrolls back so it stands at the left edge.
  if (x < s.scroll) s.scroll = x;
  if (s.scroll < 0) s.scroll = 0;
}

void SetFocus(Session& s, int16_t item) {
  const int16_t old = s.focus;
  const ModalItem* it = ItemAt(s, item);
  // Naming anything that is not a usable field removes the focus.
  s.focus = it != nullptr && IsField(*it) ? item : int16_t(0);
  s.anchor = 0;
  // With anchor 0 and the caret at the end, a newly focused field has its whole text selected,
  // ready to be typed over.
  s.caret = s.focus != 0 ? it->text.size() : 0;
  s.scroll = 0;
  Reveal(s);
  // Both the field losing the focus and the one gaining it are redrawn, so the old caret
  // disappears.
  if (old != 0 && old != s.focus) Redraw(s, old);
  if (s.focus != 0) Redraw(s, s.focus);
}

int16_t FirstField(Session& s, int16_t after, int direction) {
  const int16_t n = int16_t(Q(s).items.size());
  for (int16_t step = 1; step <= n; ++step) {
    // Steps cyclically from `after` in the given direction and wraps. For example, with 6 items,
    // after 6 and direction 1 gives item 1, and after 1 and direction -1 gives item 6. The item
    // `after` itself is tested last.
    int16_t i = int16_t(((after - 1 + direction * step) % n + n) % n + 1);
    if (IsField(Q(s).items[size_t(i) - 1])) return i;
  }
  // Also the result for a question with no items, where the loop never runs.
  return 0;
}

int16_t FindItem(Session& s, GfxPoint local) {
  // Searches from the last item down, so the item drawn on top wins where rectangles overlap. A
  // field's frame area counts as part of the field.
  for (size_t i = Q(s).items.size(); i >= 1; --i) {
    const ModalItem& it = Q(s).items[i - 1];
    if (!it.visible) continue;
    GfxRect r = RectOf(it);
    if (it.kind == DialogItemKind::editText) InsetRect_Gfx(r, -3, -3);
    if (PtInRect_Gfx(local, r)) return int16_t(i);
  }
  return 0;
}

// The caret position nearest a local point of the focus field.
size_t PositionAt(Session& s, GfxPoint local) {
  // Needs a focus field; the item is taken without a null check.
  const ModalItem& it = *ItemAt(s, s.focus);
  SetPortWindowPort_UiWindows(s.window);
  SetFont();
  const auto lines = FieldLines(it.text);
  size_t line = size_t(std::max(0, (local.v - it.top) / std::max<int16_t>(1, LineHeight())));
  line = std::min(line, lines.size() - 1);
  const auto [start, count] = lines[line];
  const int32_t x = local.h - it.left + s.scroll;
  // The caret goes before character k when the point lies left of that character's midpoint. For
  // example, with glyph widths 6 and 8, the midpoints are 3 and 10.
  for (size_t k = 0; k < count; ++k) {
    const int32_t mid = (Width(it.text, start, k) + Width(it.text, start, k + 1)) / 2;
    if (x < mid) return start + k;
  }
  return start + count;
}

// --- Editing the focus field ---------------------------------------------

void Replace(Session& s, const std::string& typed) {
  ModalItem& it = *ItemAt(s, s.focus);
  const size_t from = std::min(s.anchor, s.caret), to = std::max(s.anchor, s.caret);
  std::string text = it.text.substr(0, from) + typed + it.text.substr(to);
  // A negative capacity allows no text at all.
  const size_t limit = it.capacity < 0 ? 0 : size_t(it.capacity);
  // Over capacity, it beeps and leaves both the text and the selection as they were.
  if (text.size() > limit) {
    Sys_Beep(1);
    return;
  }
  it.text = text;
  s.anchor = s.caret = from + typed.size();
  Reveal(s);
  Redraw(s, s.focus);
  // The form hears of the change after the field shows it.
  if (s.form->changed) s.form->changed(s.focus);
}

std::string Selected(Session& s) {
  const ModalItem& it = *ItemAt(s, s.focus);
  const size_t from = std::min(s.anchor, s.caret), to = std::max(s.anchor, s.caret);
  return it.text.substr(from, to - from);
}

// With extend, the anchor stays where it was, so the selection grows or shrinks.
void MoveCaret(Session& s, size_t to, bool extend) {
  s.caret = to;
  if (!extend) s.anchor = to;
  Reveal(s);
  Redraw(s, s.focus);
}

// A key for the focus field; false when the field does not take it.
bool FieldKey(Session& s, uint8_t keyCode, char ch, uint16_t modifiers) {
  ModalItem& it = *ItemAt(s, s.focus);
  const bool shift = (modifiers & ShiftKey_UiEvents) != 0;
  const bool command = (modifiers & CmdKey_UiEvents) != 0;
  const size_t from = std::min(s.anchor, s.caret), to = std::max(s.anchor, s.caret);
  if (command) {
    // ORing 0x20 folds ASCII capitals to lower case, so Shift does not change the command.
    switch (ch | 0x20) {
      case 'a':
        s.anchor = 0;
        // Selects the whole text: the anchor is set to 0 and the caret moves to the end with
        // extend.
        MoveCaret(s, it.text.size(), true);
        return true;
      case 'c':
        if (from != to) PutText_UiClipboard(Selected(s));
        return true;
      case 'x':
        if (from != to) {
          PutText_UiClipboard(Selected(s));
          Replace(s, "");
        }
        return true;
      case 'v': {
        std::string text;
        if (GetText_UiClipboard(text)) {
          // A one-line field takes the clipboard's first line.
          if (!MultiLine(it)) text = text.substr(0, text.find('\r'));
          // Removes every control character except carriage return, so no tabs or line feeds get
          // into the field.
          text.erase(std::remove_if(text.begin(), text.end(),
                                    [](char c) { return c != '\r' && static_cast<unsigned char>(c) < 32; }),
                     text.end());
          Replace(s, text);
        }
        return true;
      }
      default:
        break;
    }
  }
  switch (keyCode) {
    case KeyLeftArrow_UiEvents:
      // Command-Left goes to the start. Left with a selection and no Shift collapses to the
      // selection's start.
      if (command) MoveCaret(s, 0, shift);
      else if (from != to && !shift) MoveCaret(s, from, false);
      else MoveCaret(s, s.caret > 0 ? s.caret - 1 : 0, shift);
      return true;
    case KeyRightArrow_UiEvents:
      if (command) MoveCaret(s, it.text.size(), shift);
      else if (from != to && !shift) MoveCaret(s, to, false);
      else MoveCaret(s, std::min(s.caret + 1, it.text.size()), shift);
      return true;
    // Home and Up move to the start of the whole text, not of the current line; End and Down
    // likewise go to its end.
    case KeyHome_UiEvents:
    case KeyUpArrow_UiEvents:
      MoveCaret(s, 0, shift);
      return true;
    case KeyEnd_UiEvents:
    case KeyDownArrow_UiEvents:
      MoveCaret(s, it.text.size(), shift);
      return true;
    case KeyForwardDelete_UiEvents:
      // With no selection, the caret is moved one character right first, so Replace deletes the
      // character after it.
      if (from == to && to < it.text.size()) s.caret = to + 1;
      Replace(s, "");
      return true;
    default:
      break;
  }
  // Command keys not taken above are left to Key.
  if (command) return false;
  if (ch == Backspace || keyCode == KeyDelete_UiEvents) {
    // With no selection, the anchor moves one character back, so Replace deletes the character
    // before the caret.
    if (from == to && from > 0) s.anchor = from - 1;
    Replace(s, "");
    return true;
  }
  // Return inserts a line only in a multi-line field. In a one-line field, Key has already turned
  // it into the default button.
  if (ch == Return && MultiLine(it)) {
    Replace(s, std::string(1, Return));
    return true;
  }
  // Accepts any byte from 32 up except 127, including bytes above 127.
  if (static_cast<unsigned char>(ch) >= 32 && ch != 127) {
    Replace(s, std::string(1, ch));
    return true;
  }
  return false;
}

// --- Item hits -------------------------------------------------------------

// Whether the item ends the question; the question's state may change.
bool Hit(Session& s, int16_t item) {
  ModalQuestion& q = Q(s);
  // Keeps the focus field's text to detect whether the caller's handler replaced it.
  const std::string before = s.focus != 0 ? ItemAt(s, s.focus)->text : std::string();
  bool ends = false;
  // With an itemHit handler, the caller decides whether the question ends. Without one, a check
  // box toggles, a radio button turns on, and only a button ends the question.
  if (q.itemHit) {
    ends = q.itemHit(item, q);
  } else {
    ModalItem& it = *ItemAt(s, item);
    if (it.kind == DialogItemKind::checkBox) it.value = it.value != 0 ? 0 : 1;
    if (it.kind == DialogItemKind::radioButton) it.value = 1;
    ends = it.kind == DialogItemKind::button;
  }
  // Nothing is redrawn when the question ends, or when this session is not the innermost open one.
  if (ends || Open.empty() || Open.back() != &s) return ends;
  // The caller may have changed texts, values and what shows: all drawn anew.
  // A field whose text the caller put back is selected whole to be typed over.
  if (s.focus != 0 && ItemAt(s, s.focus)->text != before) {
    s.anchor = 0;
    s.caret = ItemAt(s, s.focus)->text.size();
  }
  // A focus field that has been hidden or disabled passes the focus to the first usable field.
  if (s.focus != 0 && !IsField(*ItemAt(s, s.focus))) s.focus = FirstField(s, 0, 1);
  // The handler names a field in selectItem to move the focus there with its whole text selected.
  const ModalItem* refused = ItemAt(s, q.selectItem);
  if (refused != nullptr && IsField(*refused)) {
    s.focus = q.selectItem;
    s.anchor = 0;
    s.caret = refused->text.size();
    s.scroll = 0;
    Reveal(s);
  }
  // Cleared so the request acts only once.
  q.selectItem = 0;
  DrawAll(s);
  Flush(s);
  return false;
}

// The answer when nobody can go on answering: Cancel, else the default
// button, else any button that can be pressed.
int16_t GivingUp(Session& s) {
  ModalQuestion& q = Q(s);
  int16_t item = 0;
  // Cancel is preferred, then the default button, then the first pressable button in item order.
  if (Pressable(s, q.cancelItem)) {
    item = q.cancelItem;
  } else if (Pressable(s, q.defaultItem)) {
    item = q.defaultItem;
  } else {
    for (size_t i = 1; i <= q.items.size(); ++i) {
      if (q.items[i - 1].kind == DialogItemKind::button && Pressable(s, int16_t(i))) {
        item = int16_t(i);
        break;
      }
    }
  }
  // The caller still hears of the item, so what it keeps aside is put back.
  if (item != 0 && q.itemHit) q.itemHit(item, q);
  return item;
}

// A button flashes when a key presses it.
void Flash(Session& s, int16_t item) {
  // Only buttons flash. Other items a key presses are not drawn specially.
  const ModalItem* it = ItemAt(s, item);
  if (it == nullptr || it->kind != DialogItemKind::button) return;
  SetPortWindowPort_UiWindows(s.window);
  SetFont();
  // Draws the button pressed and shows it, then Redraw draws it normally again.
  DrawButton(*it, item == Q(s).defaultItem, true);
  Flush(s);
  Redraw(s, item);
}

// Follows a press on a control until the button is released; true when it is
// released over the control.
bool TrackControl(Session& s, int16_t item) {
  const ModalItem& it = *ItemAt(s, item);
  const GfxRect r = RectOf(it);
  bool inside = true;
  auto show = [&](bool pressed) {
    SetPortWindowPort_UiWindows(s.window);
    SetFont();
    if (it.kind == DialogItemKind::button) DrawButton(it, item == Q(s).defaultItem, pressed);
    else DrawMark(it, pressed);
    Flush(s);
  };
  show(true);
  while (true) {
    GfxPoint global{};
    uint16_t modifiers = 0;
    // Follows the mouse until it is released.
    const int16_t what = TrackMouseLocation_UiEvents(global, modifiers, 0);
    GfxPoint local = global;
    GlobalToLocal_UiWindows(s.window, local);
    const bool now = PtInRect_Gfx(local, r);
    // A cancelled tracking counts as released outside.
    if (what == TrackingUserCancelled_UiEvents) {
      inside = false;
      break;
    }
    // Redraws only when the mouse crosses the control's edge.
    if (now != inside) {
      inside = now;
      show(inside);
    }
    if (what == TrackingMouseUp_UiEvents) break;
  }
  // The control is drawn unpressed whatever the outcome.
  Redraw(s, item);
  return inside;
}

// A popup's list, drawn below it inside the dialog; the entry clicked
// becomes the choice. A press held and released over an entry chooses it; a
// click on the popup leaves the list open for the next click.
void TrackPopup(Session& s, int16_t item) {
  ModalItem& it = *ItemAt(s, item);
  // Goes through the form's popup map; Click calls this only for items that have an entry there.
  DrawnPopup& popup = s.form->popups[item];
  // A popup with no options opens no list.
  if (popup.options.empty()) return;
  SetPortWindowPort_UiWindows(s.window);
  SetFont();
  // Each entry is 2 pixels taller than a text line.
  const int16_t lh = int16_t(LineHeight() + 2);
  GfxRect bounds;
  GetWindowPortBounds_UiWindows(s.window, bounds);
  int16_t top = int16_t(it.bottom + 1);
  const int16_t height = int16_t(lh * int16_t(popup.options.size()) + 2);
  // A list that would pass the window's bottom is moved up, but not above its top. For example,
  // with a bottom of 300 and a height of 80, a top of 250 becomes 220.
  if (top + height > bounds.bottom) top = int16_t(std::max<int>(bounds.top, bounds.bottom - height));
  GfxRect list{top, it.left, int16_t(top + height), it.right};
  int16_t hilited = -1;
  auto draw = [&]() {
    SetPortWindowPort_UiWindows(s.window);
    SetFont();
    RGBForeColor_Gfx(White);
    PaintRect_Gfx(list);
    RGBForeColor_Gfx(Black);
    FrameRect_Gfx(list);
    for (size_t i = 0; i < popup.options.size(); ++i) {
      const int16_t y = int16_t(list.top + 1 + int16_t(i) * lh);
      if (int16_t(i) == hilited) {
        PaintRect_Gfx(GfxRect{y, int16_t(list.left + 1), int16_t(y + lh), int16_t(list.right - 1)});
        RGBForeColor_Gfx(White);
      }
      // The chosen entry carries a mark and a blank before its text, and the others carry two
      // blanks.
      const std::string text = (int16_t(i) == popup.chosen ? "\xC3 " : "  ") + popup.options[i];  // the check mark
      DrawAt(int16_t(list.left + 4), int16_t(y + Ascent() + 1), text, 0, text.size());
      RGBForeColor_Gfx(Black);
    }
    Flush(s);
  };
  auto entryAt = [&](GfxPoint local) -> int16_t {
    if (!PtInRect_Gfx(local, list)) return -1;
    // Points in the list's last pixel rows are clamped to the last entry.
    return int16_t(std::min<int>((local.v - list.top - 1) / lh, int(popup.options.size()) - 1));
  };
  draw();
  int16_t chosen = -1;
  bool released = false;
  while (true) {
    GfxPoint global{};
    uint16_t modifiers = 0;
    int16_t what = 0;
    // First the initial press is tracked. After it is released over the popup, the loop waits for
    // the next press instead.
    if (!released) {
      what = TrackMouseLocation_UiEvents(global, modifiers, 0);
    } else {
      // The list stays open: the next press chooses (or closes it elsewhere).
      EventRecord e;
      if (!WaitNextEvent_UiEvents(MDownMask_UiEvents | KeyDownMask_UiEvents, e, IdleTicks, nullptr)) {
        // The wait stops when no display is left, when a quit has come, or when answers are
        // scripted, so the list cannot block those cases.
        if (!HasBackend_UiEvents() || s.quit || Scripted_UiResponder()) break;
        continue;
      }
      // Any key closes the list without choosing.
      if (e.what == KeyDown_UiEvents) break;
      global = e.where;
      what = TrackingMouseUp_UiEvents;
      // The press is followed to its release, which then chooses.
      while (TrackMouseLocation_UiEvents(global, modifiers, 0) != TrackingMouseUp_UiEvents) {
      }
    }
    GfxPoint local = global;
    GlobalToLocal_UiWindows(s.window, local);
    const int16_t entry = entryAt(local);
    if (what == TrackingUserCancelled_UiEvents) break;
    if (entry != hilited) {
      hilited = entry;
      draw();
    }
    if (what == TrackingMouseUp_UiEvents) {
      if (entry >= 0) {
        chosen = entry;
        break;
      }
      GfxRect self = RectOf(it);
      // Releasing the first press over the popup itself keeps the list open for a second click.
      if (!released && PtInRect_Gfx(local, self)) {
        released = true;
        continue;
      }
      // Releasing anywhere else closes the list without choosing.
      break;
    }
  }
  // The form hears only of a choice that differs from the current one.
  if (chosen >= 0 && chosen != popup.chosen) {
    popup.chosen = chosen;
    if (s.form->changed) s.form->changed(item);
  }
  // The list drew over other items, so the whole dialog is drawn again.
  DrawAll(s);
  Flush(s);
}

// A click into the dialog's content; the item hit, 0 for none.
int16_t Click(Session& s, const EventRecord& e) {
  GfxPoint local = e.where;
  GlobalToLocal_UiWindows(s.window, local);
  const int16_t item = FindItem(s, local);
  ModalItem* it = ItemAt(s, item);
  // A click on no item or on a disabled item answers nothing.
  if (it == nullptr || !it->enabled) return 0;
  switch (it->kind) {
    case DialogItemKind::editText: {
      // Focusing a new field selects its whole text before the click places the caret.
      if (s.focus != item) SetFocus(s, item);
      const bool shift = (e.modifiers & ShiftKey_UiEvents) != 0;
      // A double-click selects the whole text instead of a word.
      if (e.clickCount >= 2) {
        s.anchor = 0;
        MoveCaret(s, it->text.size(), true);
        return 0;
      }
      // A shift-click extends the selection from the anchor.
      MoveCaret(s, PositionAt(s, local), shift);
      // Dragging selects.
      while (true) {
        GfxPoint global{};
        uint16_t modifiers = 0;
        const int16_t what = TrackMouseLocation_UiEvents(global, modifiers, 0);
        // A cancelled or timed-out tracking ends the drag where the caret stands.
        if (what == TrackingUserCancelled_UiEvents || what == TrackingTimedOut_UiEvents) break;
        GfxPoint p = global;
        GlobalToLocal_UiWindows(s.window, p);
        const size_t at = PositionAt(s, p);
        if (at != s.caret) MoveCaret(s, at, true);
        if (what == TrackingMouseUp_UiEvents) break;
      }
      return 0;
    }
    case DialogItemKind::button:
    case DialogItemKind::checkBox:
    case DialogItemKind::radioButton:
      // A control answers its item only when the mouse is released over it.
      return TrackControl(s, item) ? item : int16_t(0);
    case DialogItemKind::userItem:
      if (s.form->popups.count(item) != 0) {
        TrackPopup(s, item);
        return 0;
      }
      // The caller's clickUser may claim the click, and then it counts as an item hit.
      if (s.form->clickUser && s.form->clickUser(item, local, e.clickCount)) return item;
      return 0;
    default:
      return 0;
  }
}

// A key; the item it presses, 0 for none.
int16_t Key(Session& s, const EventRecord& e) {
  // The low byte of the message is the character, and the next byte is the key code.
  const char ch = char(e.message & CharCodeMask_UiEvents);
  const uint8_t keyCode = uint8_t((e.message & KeyCodeMask_UiEvents) >> 8);
  const uint16_t modifiers = e.modifiers;
  ModalQuestion& q = Q(s);
  // The form's key hook sees the key first. A key it takes goes no further.
  if (s.form->key && s.form->key(keyCode, ch, modifiers)) return 0;
  const bool command = (modifiers & CmdKey_UiEvents) != 0;
  // Command-period and Escape both press Cancel, when it can be pressed.
  if (command && ch == '.') return Pressable(s, q.cancelItem) ? q.cancelItem : int16_t(0);
  if (!command && ch == Escape) return Pressable(s, q.cancelItem) ? q.cancelItem : int16_t(0);
  // Tab moves to the next field and Shift-Tab to the previous one, wrapping around.
  if (!command && ch == Tab) {
    const int16_t next = FirstField(s, s.focus, (modifiers & ShiftKey_UiEvents) != 0 ? -1 : 1);
    if (next != 0) SetFocus(s, next);
    return 0;
  }
  const bool fieldTakesReturn = s.focus != 0 && MultiLine(*ItemAt(s, s.focus));
  // Enter presses the default button. Return does too, unless a multi-line field has the focus.
  if (!command && (ch == Enter || (ch == Return && !fieldTakesReturn))) {
    return Pressable(s, q.defaultItem) ? q.defaultItem : int16_t(0);
  }
  if (s.focus != 0 && FieldKey(s, keyCode, ch, modifiers)) return 0;
  // Every other command key stops here: the menu bar takes none while a
  // question is open.
  return 0;
}

// Posted only after the question's window is gone, so the program handles them outside the modal
// loop.
void HandOn(Session& s) {
  for (const auto& paths : s.openRequests) PostOpenDocuments_UiEvents(paths);
  if (s.quit) PostQuit_UiEvents();
}

}  // namespace

// New items start with value 0, visible, with the standard text limit, and enabled except for
// static text.
ModalItem Item_UiDrawnDialogs(DialogItemKind kind, int16_t top, int16_t left, int16_t bottom, int16_t right,
                              const std::string& text) {
  return ModalItem{kind, top, left, bottom, right, text, 0, kind != DialogItemKind::staticText, true,
                   MaxItemText_UiDialogTables};
}

// Centred across the available screen area and placed a third of the way down, but never left of
// it or inside the title bar band. For example, on a 1024×768 area with top 0, a 400×200 dialog
// gets left 312 and top 189.
GfxRect Centred_UiDrawnDialogs(int16_t width, int16_t height) {
  GfxRect screen;
  GetAvailableBounds_UiScreen(screen);
  const int16_t left = int16_t(std::max<int>(screen.left, (screen.left + screen.right - width) / 2));
  const int16_t top = int16_t(std::max<int>(screen.top + TitleBarHeight_UiWindows,
                                            screen.top + (screen.bottom - screen.top - height) / 3));
  return GfxRect{top, left, int16_t(top + height), int16_t(left + width)};
}

// Every open session showing this form redraws the item.
void RedrawItem_UiDrawnDialogs(DrawnForm& form, int16_t item) {
  for (Session* s : Open) {
    if (s->form == &form) Redraw(*s, item);
  }
}

// SetFocus selects the whole text. The extending MoveCaret keeps that selection and redraws it.
void Focus_UiDrawnDialogs(DrawnForm& form, int16_t item) {
  for (Session* s : Open) {
    if (s->form != &form) continue;
    SetFocus(*s, item);
    s->anchor = 0;
    MoveCaret(*s, s->caret, true);
  }
}

int16_t Run_UiDrawnDialogs(DrawnForm& form) {
  ModalQuestion& q = *form.question;
  const UiWindowRef window =
      NewCWindow_UiWindows(form.bounds, q.title, true, form.procID, InFront_UiWindows, false, nullptr);
  // If the window cannot be opened, the answer is 0, and no session is pushed.
  if (window == 0) return 0;
  SetWindowKind_UiWindows(window, DialogKind_UiWindows);
  // The caller's port is restored once the question ends.
  GfxPort* const savedPort = GetPort_Gfx();
  Session s{&form, window, 0, 0, 0, 0, false, {}};
  // Pushed before the window callback runs, so work done there already sees this question as open.
  Open.push_back(&s);
  if (form.window) form.window(window, true);
  const ModalItem* first = ItemAt(s, q.selectItem);
  // The caller's selectItem is used when it names a usable field; otherwise the first usable field
  // gets the focus.
  s.focus = first != nullptr && IsField(*first) ? q.selectItem : FirstField(s, 0, 1);
  q.selectItem = 0;
  // With the anchor left at 0, the starting field has its whole text selected.
  if (s.focus != 0) s.caret = ItemAt(s, s.focus)->text.size();
  Reveal(s);
  DrawAll(s);
  Flush(s);
  int16_t ended = 0;
  while (ended == 0) {
    // A quit request, or a switch to answers nobody sees (a signal, remote
    // control): the question ends as Cancel would end it.
    if (s.quit || Scripted_UiResponder()) {
      ended = GivingUp(s);
      break;
    }
    EventRecord e;
    // The wait times out after IdleTicks, so the checks above come round even when no events
    // arrive.
    if (!WaitNextEvent_UiEvents(EveryEvent_UiEvents, e, IdleTicks, nullptr)) {
      // Without a display nobody can go on: the question gives up rather
      // than wait for ever.
      if (!HasBackend_UiEvents()) {
        ended = GivingUp(s);
        break;
      }
      continue;
    }
    int16_t item = 0;
    switch (e.what) {
      case MouseDown_UiEvents: {
        UiWindowRef w = 0;
        const int16_t part = FindWindow_UiWindows(e.where, w);
        // Clicks into other windows, or on parts of this window other than its content and title
        // bar, only beep.
        if (w == window && part == InContent_UiWindows) {
          item = Click(s, e);
        } else if (w == window && part == InDrag_UiWindows) {
          DragWindow_UiWindows(window, e.where, nullptr);
        } else {
          Sys_Beep(1);
        }
        break;
      }
      case KeyDown_UiEvents:
      case AutoKey_UiEvents:
        item = Key(s, e);
        // A key that presses a button shows it pressed before Hit acts.
        if (item != 0) Flash(s, item);
        break;
      case UpdateEvt_UiEvents: {
        const UiWindowRef w = EventWindow_UiEvents(e);
        if (w == window) {
          BeginUpdate_UiWindows(window);
          DrawAll(s);
          EndUpdate_UiWindows(window);
          Flush(s);
        } else if (UpdateOther != nullptr) {
          UpdateOther(w);
        } else {
          // Begun and ended only to clear the update region, so the event is not repeated.
          BeginUpdate_UiWindows(w);
          EndUpdate_UiWindows(w);
        }
        break;
      }
      case HighLevelEvent_UiEvents:
        // A quit ends the question on the next turn, through GivingUp, and is posted again
        // afterwards by HandOn.
        if (e.message == CoreEventClass_UiEvents && HighLevelEventID_UiEvents(e) == QuitApplication_UiEvents) {
          s.quit = true;
        } else if (e.message == CoreEventClass_UiEvents && HighLevelEventID_UiEvents(e) == OpenDocuments_UiEvents) {
          s.openRequests.push_back(OpenDocumentsPaths_UiEvents());
        }
        break;
      default:
        // Menu choices, window requests of other windows, activation: a
        // modal question takes none of them.
        break;
    }
    // Only an item that Hit reports as ending stops the loop.
    if (item != 0 && Hit(s, item)) ended = item;
  }
  // The session leaves the stack before the callback and the window's disposal, so nothing reaches
  // it afterwards.
  Open.pop_back();
  if (form.window) form.window(window, false);
  DisposeWindow_UiWindows(window);
  SetPort_Gfx(savedPort);
  HandOn(s);
  return ended;
}

// --- Alerts and dialogs of the templates ----------------------------------

namespace {

// Confirmed means ended by an item other than the cancel item. Ending with 0, for example when no
// window could be opened, is not confirmed.
ModalAnswer AnswerOf(const ModalQuestion& q, int16_t item) {
  ModalAnswer a{};
  a.item = item;
  a.confirmed = item != 0 && item != q.cancelItem;
  a.items = q.items;
  a.color = q.color;
  a.page = q.page;
  a.print = q.print;
  return a;
}

ModalAnswer AnswerTemplate(ModalQuestion& q) {
  const DialogTemplate* t = q.kind == QuestionKind::alert ? FindAlert_UiDialogTables(q.templateID)
                                                           : FindDialog_UiDialogTables(q.templateID);
  DrawnForm form{};
  form.question = &q;
  if (t != nullptr) {
    form.bounds = GfxRect{t->top, t->left, t->bottom, t->right};
    form.procID = t->procID;
  } else {
    // A question built in code: big enough for its items.
    int16_t right = 200, bottom = 60;
    for (const ModalItem& it : q.items) {
      right = std::max<int16_t>(right, int16_t(it.right + 20));
      bottom = std::max<int16_t>(bottom, int16_t(it.bottom + 16));
    }
    form.bounds = Centred_UiDrawnDialogs(right, bottom);
    form.procID = MovableDBoxProc_UiWindows;
  }
  // Templates are placed for the classic small screen: centred in ours.
  const GfxRect centred =
      Centred_UiDrawnDialogs(int16_t(form.bounds.right - form.bounds.left), int16_t(form.bounds.bottom - form.bounds.top));
  form.bounds = centred;
  return AnswerOf(q, Run_UiDrawnDialogs(form));
}

}  // namespace

// Alerts, dialogs and number dialogs go through the templates. Every other kind goes to
// AnswerOther_UiDrawnDialogs.
ModalAnswer Answer_UiDrawnDialogs(ModalQuestion& question) {
  switch (question.kind) {
    case QuestionKind::alert:
    case QuestionKind::dialog:
    case QuestionKind::numberDialog:
      return AnswerTemplate(question);
    default:
      return AnswerOther_UiDrawnDialogs(question);
  }
}

namespace {

// A second request while a file dialog is open raises the open one.
void BringFileDialogToFront() {
  // Raises the innermost open question's window.
  if (!Open.empty()) SelectWindow_UiWindows(Open.back()->window);
}

}  // namespace

// Installs this code as the answerer for both modal questions and file choices.
void Install_UiDrawnDialogs() {
  Install_UiResponder(ModalResponder{Answer_UiDrawnDialogs});
  Install_UiFileChoice(FileChoiceResponder{AnswerFile_UiDrawnDialogs, BringFileDialogToFront, nullptr, nullptr});
}

void SetUpdateProc_UiDrawnDialogs(void (*update)(UiWindowRef window)) { UpdateOther = update; }

// The innermost open question's window, or 0 when none is open.
UiWindowRef Window_UiDrawnDialogs() { return Open.empty() ? 0 : Open.back()->window; }
