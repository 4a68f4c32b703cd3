// The questions without a template of their own: the colour picker, page
// setup and print, laid out here with the same items as every dialog.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/sys/SysServices.h"
#include "platform/ui/UiDrawnDialogs.h"
#include "platform/ui/UiDrawnDialogsInternal.h"

namespace {

using K = DialogItemKind;

// OK and Cancel are the item numbers of the two buttons that Buttons always puts first in each
// list, so every dialog here uses them for defaultItem, cancelItem and the answer's item. Items
// are numbered from 1 by their position, as `d.items[item - 1]` below shows.
constexpr int16_t OK = 1;
constexpr int16_t Cancel = 2;

// Sixteen swatches drawn as two rows of eight in the colour dialog's palette item. A clicked
// cell's index picks its entry from this array directly.
const RGBColor Palette[16] = {
    {0, 0, 0},         {65535, 65535, 65535}, {65535, 0, 0},     {0, 65535, 0},
    {0, 0, 65535},     {0, 65535, 65535},     {65535, 0, 65535}, {65535, 65535, 0},
    {32768, 0, 0},     {0, 32768, 0},         {0, 0, 32768},     {0, 32768, 32768},
    {32768, 0, 32768}, {32768, 32768, 0},     {32768, 32768, 32768}, {49152, 49152, 49152},
};

// A whole decimal number within lo..hi (blanks around it allowed).
bool ReadInt(const std::string& text, long lo, long hi, long& value) {
  // Only spaces are skipped here, and `begin` then points at the first non-space character or at
  // the terminating zero.
  const char* begin = text.c_str();
  while (*begin == ' ') ++begin;
  if (*begin == 0) return false;
  char* end = nullptr;
  // strtol also accepts a leading sign, so "-5" parses as -5 and is then refused by a lower bound
  // of 0 or 1. On overflow it clamps to LONG_MAX or LONG_MIN, which lie outside every range used
  // in this file.
  value = std::strtol(begin, &end, 10);
  while (*end == ' ') ++end;
  // `end` stops at the first character strtol could not use. Anything but trailing spaces after
  // the digits therefore fails: " 42 " gives 42 and succeeds, "4x" fails. `value` is written even
  // when the result is false.
  return *end == 0 && value >= lo && value <= hi;
}

// Both buttons are 20 high, with the confirm button's right edge at `right` and Cancel 90 pixels
// further left. Buttons(170, 360, "OK") puts OK at 290..360 and Cancel at 200..270, leaving a
// 20-pixel gap. The dialogs build their lists from this call first, so the two buttons become
// items 1 and 2.
std::vector<ModalItem> Buttons(int16_t top, int16_t right, const char* confirm) {
  return {Item_UiDrawnDialogs(K::button, top, int16_t(right - 70), int16_t(top + 20), right, confirm),
          Item_UiDrawnDialogs(K::button, top, int16_t(right - 160), int16_t(top + 20), int16_t(right - 90),
                              "Cancel")};
}

// Each Add makes the next item number, one more than the list's size before the call. Constants
// such as ColorPalette = 3 or ScaleField = 9 hold only while the Add calls keep their order.
void Add(std::vector<ModalItem>& items, K kind, int16_t top, int16_t left, int16_t bottom, int16_t right,
         const std::string& text) {
  items.push_back(Item_UiDrawnDialogs(kind, top, left, bottom, right, text));
}

// A field that refuses what was typed: the person hears it and finds the
// field selected to type again.
bool Refuse(DrawnForm& form, int16_t item) {
  // Returns false so that an itemHit handler can `return Refuse(...)` and the dialog stays open on
  // the refused field.
  Sys_Beep(1);
  Focus_UiDrawnDialogs(form, item);
  return false;
}

// --- Colour ------------------------------------------------------------------

constexpr int16_t ColorPalette = 3, ColorSwatch = 4, RedField = 6, GreenField = 8, BlueField = 10;
// Side of one palette cell in pixels. The palette item is 2 * Cell high and 8 * Cell wide, exactly
// the 16 entries of Palette.
constexpr int16_t Cell = 20;

// The dialog works on the copy `d`, so `q` is only read. `original` is kept both for the lower
// half of the swatch and for the answer when the dialog is not confirmed. `d.color` holds the
// colour currently shown.
ModalAnswer AskColor(ModalQuestion& q) {
  const RGBColor original = q.color;
  ModalQuestion d = q;
  d.items = Buttons(170, 360, "OK");
  // Item 3 is the palette and item 4, added next, is the swatch. Each pass of the loop below then
  // adds a label and a field, giving items 5/6, 7/8 and 9/10, which is why RedField, GreenField
  // and BlueField are 6, 8 and 10.
  Add(d.items, K::userItem, 10, 20, 10 + 2 * Cell, 20 + 8 * Cell, "");
  Add(d.items, K::userItem, 10, 200, 90, 360, "");
  const char* labels[3] = {"Red:", "Green:", "Blue:"};
  const uint16_t values[3] = {q.color.red, q.color.green, q.color.blue};
  for (int16_t i = 0; i < 3; ++i) {
    // Rows sit 30 pixels apart, at tops 64, 94 and 124.
    const int16_t top = int16_t(64 + 30 * i);
    Add(d.items, K::staticText, top, 20, int16_t(top + 16), 76, labels[i]);
    Add(d.items, K::editText, top, 80, int16_t(top + 16), 150, std::to_string(values[i]));
  }
  d.defaultItem = OK;
  d.cancelItem = Cancel;
  DrawnForm form{};
  form.question = &d;
  form.procID = 5;
  form.bounds = Centred_UiDrawnDialogs(380, 206);
  // Reads red, green and blue in that order and stops at the first field that fails, setting `bad`
  // to its item number. Parts read before the failure are already written into `color`, so callers
  // pass a copy and adopt it only when the lambda returns true.
  auto fields = [&](RGBColor& color, int16_t& bad) {
    const int16_t items[3] = {RedField, GreenField, BlueField};
    uint16_t* parts[3] = {&color.red, &color.green, &color.blue};
    for (int i = 0; i < 3; ++i) {
      long v = 0;
      if (!ReadInt(ItemText_UiResponder(d.items, items[i]), 0, 65535, v)) {
        bad = items[i];
        return false;
      }
      *parts[i] = uint16_t(v);
    }
    return true;
  };
  // Cell i lies at row i / 8 and column i % 8. For example i = 10 gives row 1, column 2: the
  // rectangle from top+20 to top+40 and from left+40 to left+60. Each cell is painted in its
  // colour and then framed in black.
  form.drawUser = [&](int16_t item, const GfxRect& r) {
    if (item == ColorPalette) {
      for (int16_t i = 0; i < 16; ++i) {
        const GfxRect c{int16_t(r.top + (i / 8) * Cell), int16_t(r.left + (i % 8) * Cell),
                        int16_t(r.top + (i / 8 + 1) * Cell), int16_t(r.left + (i % 8 + 1) * Cell)};
        RGBForeColor_Gfx(Palette[i]);
        PaintRect_Gfx(c);
        RGBForeColor_Gfx(RGBColor{0, 0, 0});
        FrameRect_Gfx(c);
      }
    } else if (item == ColorSwatch) {
      // The new colour above, the one the question started with below.
      const int16_t mid = int16_t((r.top + r.bottom) / 2);
      // `d.color` is read at draw time, so the top half shows whatever `changed` or a palette
      // click last stored.
      RGBForeColor_Gfx(d.color);
      PaintRect_Gfx(GfxRect{r.top, r.left, mid, r.right});
      RGBForeColor_Gfx(original);
      PaintRect_Gfx(GfxRect{mid, r.left, r.bottom, r.right});
      RGBForeColor_Gfx(RGBColor{0, 0, 0});
      FrameRect_Gfx(r);
    }
  };
  form.clickUser = [&](int16_t item, GfxPoint local, int16_t) {
    if (item != ColorPalette) return false;
    // Item numbers start at 1, so the palette item's rectangle is at index item - 1.
    const ModalItem& it = d.items[size_t(item) - 1];
    // This inverts the drawing layout. A click at v = top + 25, h = left + 45 gives row 1 and
    // column 2, so index 1 * 8 + 2 = 10.
    const int16_t i = int16_t(((local.v - it.top) / Cell) * 8 + (local.h - it.left) / Cell);
    // Rejects a computed index outside the 16 entries, and the click is then not taken.
    if (i < 0 || i >= 16) return false;
    // The chosen colour is written back into all three fields as decimal text, so a later OK reads
    // the same values.
    d.color = Palette[i];
    SetItemText_UiResponder(d.items, RedField, std::to_string(d.color.red));
    SetItemText_UiResponder(d.items, GreenField, std::to_string(d.color.green));
    SetItemText_UiResponder(d.items, BlueField, std::to_string(d.color.blue));
    return true;
  };
  // Every edit re-reads all three fields. The colour and the swatch change only when all three
  // parse within 0..65535, so half-typed text leaves the last good colour on show.
  form.changed = [&](int16_t) {
    RGBColor c = d.color;
    int16_t bad = 0;
    if (fields(c, bad)) {
      d.color = c;
      RedrawItem_UiDrawnDialogs(form, ColorSwatch);
    }
  };
  // Returning true ends the dialog, as with Cancel. Returning false keeps it open, which is what
  // happens for clicks on the palette, the fields or the labels.
  d.itemHit = [&](int16_t item, ModalQuestion&) {
    if (item == Cancel) return true;
    if (item != OK) return false;
    int16_t bad = 0;
    RGBColor c = d.color;
    // OK validates again because the last edit may not have parsed. The first bad field, in
    // red-green-blue order, is the one that beeps and takes the focus.
    if (!fields(c, bad)) return Refuse(form, bad);
    d.color = c;
    return true;
  };
  // Any ending other than OK, including a cancel, is reported as Cancel with `confirmed` false and
  // the colour the question started with.
  const int16_t ended = Run_UiDrawnDialogs(form);
  ModalAnswer a{};
  a.item = ended == OK ? OK : Cancel;
  a.confirmed = ended == OK;
  a.color = ended == OK ? d.color : original;
  // The settings this dialog does not edit are passed back unchanged from the question.
  a.page = q.page;
  a.print = q.print;
  a.items = q.items;
  return a;
}

// --- Page setup --------------------------------------------------------------

constexpr int16_t PaperPopup = 4, Portrait = 6, Landscape = 7, ScaleField = 9;

// The layout below makes item 3 the "Paper:" label, 4 the paper popup, 5 a label, 6 and 7 the two
// orientation radios, 8 a label and 9 the scale field, matching the constants above.
ModalAnswer AskPageSetup(ModalQuestion& q) {
  ModalQuestion d = q;
  d.items = Buttons(150, 340, "OK");
  Add(d.items, K::staticText, 14, 20, 30, 110, "Paper:");
  Add(d.items, K::userItem, 12, 120, 32, 340, "");
  Add(d.items, K::staticText, 48, 20, 64, 110, "Orientation:");
  Add(d.items, K::radioButton, 48, 120, 64, 220, "Portrait");
  Add(d.items, K::radioButton, 48, 230, 64, 340, "Landscape");
  Add(d.items, K::staticText, 82, 20, 98, 110, "Scale (%):");
  Add(d.items, K::editText, 82, 120, 98, 180, std::to_string(q.page.scale));
  // Exactly one of the two radios starts on, following the question's landscape flag.
  SetItemValue_UiResponder(d.items, q.page.landscape ? Landscape : Portrait, 1);
  d.defaultItem = OK;
  d.cancelItem = Cancel;
  DrawnForm form{};
  form.question = &d;
  form.procID = 5;
  form.bounds = Centred_UiDrawnDialogs(360, 186);
  // The popup's options come from the question, with the first one chosen at the start.
  DrawnPopup papers{q.papers, 0};
  if (papers.options.empty()) papers.options.push_back(q.page.paper);
  // When several options equal the current paper, the last one is chosen. When none does, the
  // choice stays at 0, the first option.
  for (size_t i = 0; i < papers.options.size(); ++i) {
    if (papers.options[i] == q.page.paper) papers.chosen = int16_t(i);
  }
  form.popups[PaperPopup] = papers;
  // Starts as the question's settings and is overwritten only by an accepted OK, so a cancelled
  // dialog never touches it.
  PageSetupSettings chosen = q.page;
  d.itemHit = [&](int16_t item, ModalQuestion& state) {
    // The radio pair is kept exclusive here: the clicked one is set and the other cleared, and
    // false keeps the dialog open.
    if (item == Portrait || item == Landscape) {
      SetItemValue_UiResponder(state.items, Portrait, item == Portrait ? 1 : 0);
      SetItemValue_UiResponder(state.items, Landscape, item == Landscape ? 1 : 0);
      return false;
    }
    if (item == Cancel) return true;
    if (item != OK) return false;
    long scale = 0;
    // Scale must be a whole number from 1 to 1000, so "0", "abc" or "1500" are refused and the
    // scale field is selected again.
    if (!ReadInt(ItemText_UiResponder(state.items, ScaleField), 1, 1000, scale)) return Refuse(form, ScaleField);
    const DrawnPopup& p = form.popups[PaperPopup];
    chosen.paper = p.options[size_t(p.chosen)];
    chosen.landscape = ItemValue_UiResponder(state.items, Landscape) != 0;
    chosen.scale = int16_t(scale);
    return true;
  };
  const int16_t ended = Run_UiDrawnDialogs(form);
  ModalAnswer a{};
  a.item = ended == OK ? OK : Cancel;
  a.confirmed = ended == OK;
  // Only an OK ending returns the edited settings; any other ending hands back the question's page
  // settings.
  a.page = ended == OK ? chosen : q.page;
  a.color = q.color;
  a.print = q.print;
  a.items = q.items;
  return a;
}

// --- Print -------------------------------------------------------------------

constexpr int16_t CopiesField = 4, AllPages = 5, SomePages = 6, FromField = 7, ToField = 9, PathField = 11,
                  ChooseButton = 12;

// The layout below makes item 3 the "Copies:" label, 4 the copies field, 5 and 6 the page-range
// radios, 7 From, 8 the "To:" label, 9 To, 10 the "PDF file:" label, 11 the path and 12 the Choose
// button, matching the constants.
ModalAnswer AskPrint(ModalQuestion& q) {
  ModalQuestion d = q;
  d.items = Buttons(176, 400, "Print");
  Add(d.items, K::staticText, 14, 20, 30, 110, "Copies:");
  Add(d.items, K::editText, 14, 120, 30, 170, std::to_string(q.print.copies));
  Add(d.items, K::radioButton, 44, 20, 60, 140, "All pages");
  Add(d.items, K::radioButton, 70, 20, 86, 80, "From:");
  // "All pages" starts selected only when the last page is AllPages_UiResponder and the first is
  // at most 1. First 3 with last AllPages_UiResponder instead selects the range, showing From 3
  // and an empty To.
  const bool all = q.print.lastPage == AllPages_UiResponder && q.print.firstPage <= 1;
  // From never shows less than 1, even when the question's first page is 0 or negative.
  Add(d.items, K::editText, 70, 86, 86, 130, std::to_string(std::max(1, q.print.firstPage)));
  Add(d.items, K::staticText, 70, 144, 86, 170, "To:");
  Add(d.items, K::editText, 70, 176, 86, 220,
      q.print.lastPage == AllPages_UiResponder ? std::string() : std::to_string(q.print.lastPage));
  Add(d.items, K::staticText, 104, 20, 120, 200, "PDF file:");
  Add(d.items, K::editText, 130, 20, 146, 400, q.print.outputPath);
  Add(d.items, K::button, 100, 310, 120, 400, "Choose...");
  SetItemValue_UiResponder(d.items, all ? AllPages : SomePages, 1);
  // The capacity setting applies to the path field, item 11 at index 10.
  d.items[PathField - 1].capacity = 1023;
  d.defaultItem = OK;
  d.cancelItem = Cancel;
  DrawnForm form{};
  form.question = &d;
  form.procID = 5;
  form.bounds = Centred_UiDrawnDialogs(420, 212);
  // Starts as the question's print settings and is replaced as a whole only when OK is accepted.
  PrintJobSettings chosen = q.print;
  // Sets the clicked radio and clears the other, so exactly one of the pair is on.
  auto pick = [&](int16_t radio) {
    SetItemValue_UiResponder(d.items, AllPages, radio == AllPages ? 1 : 0);
    SetItemValue_UiResponder(d.items, SomePages, radio == SomePages ? 1 : 0);
  };
  // Typing a page number chooses the page range.
  form.changed = [&](int16_t item) {
    // Nothing is done when the range radio is already on. Otherwise it is switched on and both
    // radio items are redrawn.
    if ((item == FromField || item == ToField) && ItemValue_UiResponder(d.items, SomePages) == 0) {
      pick(SomePages);
      RedrawItem_UiDrawnDialogs(form, AllPages);
      RedrawItem_UiDrawnDialogs(form, SomePages);
    }
  };
  d.itemHit = [&](int16_t item, ModalQuestion& state) {
    // A radio click only moves the selection, and returning false keeps the dialog open.
    if (item == AllPages || item == SomePages) {
      pick(item);
      return false;
    }
    // The current path is split at its last '/' into folder and default name. "/tmp/out.pdf" gives
    // "/tmp/" and "out.pdf"; "out.pdf" with no slash gives an empty folder and the whole text as
    // the name.
    if (item == ChooseButton) {
      FileChoiceRequest request{};
      request.kind = FileChoiceKind::saveFile;
      request.prompt = "Print to PDF file";
      const std::string path = ItemText_UiResponder(state.items, PathField);
      const size_t slash = path.rfind('/');
      request.folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
      request.defaultName = slash == std::string::npos ? path : path.substr(slash + 1);
      // Through the responder, so the nested question is recorded like any.
      const FileChoiceAnswer f = Ask_UiFileChoice(request);
      // Only a chosen file replaces the path text; a cancelled file choice leaves the field as it
      // was.
      if (f.chosen) SetItemText_UiResponder(state.items, PathField, f.path);
      return false;
    }
    if (item == Cancel) return true;
    if (item != OK) return false;
    // These defaults stand when "All pages" is on, so that choice yields pages 1 to
    // AllPages_UiResponder.
    long copies = 0, first = 1, last = AllPages_UiResponder;
    // Copies must be 1 to 9999; otherwise the copies field is refused and selected again.
    if (!ReadInt(ItemText_UiResponder(state.items, CopiesField), 1, 9999, copies)) {
      return Refuse(form, CopiesField);
    }
    if (ItemValue_UiResponder(state.items, SomePages) != 0) {
      // The range is read only when the range radio is on; From must be 1 to 99999.
      if (!ReadInt(ItemText_UiResponder(state.items, FromField), 1, 99999, first)) return Refuse(form, FromField);
      const std::string to = ItemText_UiResponder(state.items, ToField);
      // To uses From as its lower bound, so From 5 with To 3 is refused. An empty To keeps `last`
      // at AllPages_UiResponder.
      if (!to.empty() && !ReadInt(to, first, 99999, last)) return Refuse(form, ToField);
    }
    const std::string path = ItemText_UiResponder(state.items, PathField);
    // A print always needs a file path, so an empty path refuses OK.
    if (path.empty()) return Refuse(form, PathField);
    chosen = PrintJobSettings{int32_t(copies), int32_t(first), int32_t(last), path};
    return true;
  };
  // Any ending other than OK returns the question's print settings with `confirmed` false.
  const int16_t ended = Run_UiDrawnDialogs(form);
  ModalAnswer a{};
  a.item = ended == OK ? OK : Cancel;
  a.confirmed = ended == OK;
  a.print = ended == OK ? chosen : q.print;
  a.color = q.color;
  a.page = q.page;
  a.items = q.items;
  return a;
}

}  // namespace

// The colour, page setup and print questions are drawn by the functions above. A file question
// goes to AnswerFile_UiDrawnDialogs, and its result is mapped onto OK or Cancel and the path. Any
// other kind gets an answer that is value-initialised apart from a copy of the question's items.
ModalAnswer AnswerOther_UiDrawnDialogs(ModalQuestion& question) {
  switch (question.kind) {
    case QuestionKind::color: return AskColor(question);
    case QuestionKind::pageSetup: return AskPageSetup(question);
    case QuestionKind::print: return AskPrint(question);
    case QuestionKind::file: {
      const FileChoiceAnswer f = AnswerFile_UiDrawnDialogs(question.file);
      ModalAnswer a{};
      a.item = f.chosen ? OK : Cancel;
      a.confirmed = f.chosen;
      a.path = f.path;
      a.items = question.items;
      return a;
    }
    default: {
      ModalAnswer a{};
      a.items = question.items;
      return a;
    }
  }
}
