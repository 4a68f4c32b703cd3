/*
 * Builds the texts of the pulse generator editor's custom items and draws them. Times from a day
 * upward become day/hour/minute text, and times above 100 s become clock text. A stimulus-to-DA
 * option set becomes its option names, and a frequency is appended in parentheses. Each draw
 * procedure looks up its item and returns when the item is absent. It then sets the item's text
 * and finishes with the framework's frame or drop shadow. The command list button is drawn
 * directly as a small triangle.
 */
#include "pgfeditor/PgfIcons.h"

#include <cmath>
#include <cstring>

#include "appenv/Graphics.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "platform/gfx/Gfx.h"
#include "pgfeditor/PgfDialogInternal.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "stimulus/StimDecode.h"

using namespace pgfeditor;

namespace {

// One day in seconds; TimeText_PgfIcons switches to day notation at this value.
constexpr double OneDay = 86400.00000000001;

// Gives the last decimal digit of v; v is expected to be non-negative.
char Digit(int64_t v) { return char('0' + v % 10); }

void AppendFrequency(DialogItem& it, double hertz) {
  char text[32] = "";
  FrequencyText_PgfIcons(hertz, text);
  Concat_Strings(it.text, text);
}

}  // namespace

// Example: 90061 s gives 1501 minutes, so 1 day, 25 % 24 = 1 hour and 1 minute, which reads "  1d
// 01h 01m". Only the last three digits of the days are shown. From 100 s up to a day, 0.049999 is
// added before the clock text is cut to ten characters. At or below 100 s the text stays empty.
void TimeText_PgfIcons(double seconds, char (&text)[16]) {
  text[0] = '\0';
  if (seconds >= OneDay) {
    const int64_t minutes = std::llround(seconds / 60.0);
    const int64_t days = minutes / 1440;
    const int64_t hours = minutes / 60 % 24;
    const int64_t rest = minutes % 60;
    const char t[13] = {days >= 100 ? Digit(days / 100) : ' ',
                        days >= 10 ? Digit(days / 10) : ' ',
                        Digit(days),
                        'd',
                        ' ',
                        Digit(hours / 10),
                        Digit(hours),
                        'h',
                        ' ',
                        Digit(rest / 10),
                        Digit(rest),
                        'm',
                        '\0'};
    Assign_Strings(text, t);
    return;
  }
  if (seconds > 100.0) {
    char clock[41] = "";
    ToTime_RealTime(seconds + 0.049999, StringRef(clock), true);
    // Hours, minutes, seconds and tenths.
    clock[10] = '\0';
    Assign_Strings(text, clock);
  }
}

// Zero names no option, and the reserved bit wins over all others. Otherwise the names of bits
// 0..7 are joined with ", ", so set 3 gives "StimScale, Relative".
void StimToDacText_PgfIcons(uint16_t set, char (&text)[81]) {
  if (set == 0) {
    Assign_Strings(text, "absolute voltage");
    return;
  }
  if ((set & UseReserved_Stim) != 0) {
    Assign_Strings(text, "reserved");
    return;
  }
  static const char* const names[] = {"StimScale",  "Relative",    "FileTemplate", "LockIn",
                                      "Wavelength", "DA-Scaling",  "Spectroscopy", "Imaging"};
  text[0] = '\0';
  for (int32_t bit = 0; bit < 8; ++bit) {
    if ((set & (1u << bit)) == 0) continue;
    if (text[0] != '\0') Concat_Strings(text, ", ");
    Concat_Strings(text, ConstStringRef(names[bit], int32_t(std::strlen(names[bit]))));
  }
}

// The first character of the decoded number is overwritten by '('. The result is two spaces, then
// the number, then "Hz)".
void FrequencyText_PgfIcons(double hertz, char (&text)[32]) {
  char number[16] = "";
  Engineering_Decode(hertz, StringRef(number), 6);
  number[0] = '(';
  Assign_Strings(text, "  ");
  Concat_Strings(text, number);
  Concat_Strings(text, "Hz)");
}

// Values above 100 are shown as time text in a frame; smaller ones keep the plain framed number.
void DrawTime_PgfIcons(int32_t item) {
  DialogItem* it = It(item);
  if (it == nullptr) return;
  const double value = GetNumber(item);
  if (value > 100.0) {
    char text[16] = "";
    TimeText_PgfIcons(value, text);
    Assign_Strings(it->text, text);
    FrameText_ModDialogIcons(item);
    return;
  }
  FrameNumber_ModDialogIcons(item);
}

void DrawStimToDacID_PgfIcons(int32_t item) {
  DialogItem* it = It(item);
  if (it == nullptr) return;
  char text[81] = "";
  StimToDacText_PgfIcons(ListMarks(item), text);
  Assign_Strings(it->text, text);
  // Two options named or more take more than the column's width in the
  // dialog's font.
  FitShownText_DialogUt(DialogPtr_ModDialog, item, text);
  DropShadow_ModDialogIcons(item);
}

void DrawFittedList_PgfIcons(int32_t item) {
  DialogItem* it = It(item);
  if (it == nullptr) return;
  GetPopupText_ModDialogIcons(item);
  // The names of the chirp and lock-in results and the leak modes take more
  // than their columns' width in the dialog's font: cut, "Chirp_Real(Z)" and
  // "Chirp_Real(Y)" looked alike.
  FitShownText_DialogUt(DialogPtr_ModDialog, item, it->text);
  DropShadow_ModDialogIcons(item);
}

void DrawSampleInterval_PgfIcons(int32_t item) {
  DialogItem* it = It(item);
  if (it == nullptr) return;
  GetDragText_ModDialogIcons(item);
  const double interval = GetNumber(item);
  // The appended rate is 1 / interval, for example 0.0001 s gives 10000 Hz. A zero or negative
  // interval adds nothing.
  if (interval > 0.0) AppendFrequency(*it, 1.0 / interval);
  DropShadow_ModDialogIcons(item);
}

void DrawFilterFactor_PgfIcons(int32_t item) {
  DialogItem* it = It(item);
  if (it == nullptr) return;
  GetDragText_ModDialogIcons(item);
  StimulationRecord* s = GetCurrentSequence_PgfDialog();
  // The bandwidth is appended only while the editor is open, a sequence is current and its filter
  // factor is positive.
  if (IsOpen() && s != nullptr && s->FilterFactor > 0.0)
    AppendFrequency(*it, SampleIntervalToBandwidth_StimDecode(s->SampleInterval, s->FilterFactor));
  DropShadow_ModDialogIcons(item);
}

// Four rows, each one pixel shorter at both ends than the row above, form a triangle pointing down
// at the button's centre. The back colour and the port are restored afterwards.
void DrawCommandList_PgfIcons(int32_t item) {
  DialogRecord* dialog = DialogPtr_ModDialog;
  const DialogItem& it = *dialog->items[item];
  SavedPort saved{nullptr};
  // If the window's port cannot be set, nothing is drawn.
  if (!SetPort_Graphics(dialog->window, saved)) return;
  RGBColor back;
  GetBackColor_Gfx(back);
  RGBBackColor_Gfx(it.backColor);
  EraseRect_Gfx(it.frame);
  DrawDropShadow_ModDialogIcons(item);
  const int32_t cx = (it.frame.left + it.frame.right) / 2;
  const int32_t top = (it.frame.top + it.frame.bottom) / 2 - 2;
  for (int32_t row = 0; row < 4; ++row) {
    MoveTo_Gfx(int16_t(cx - 3 + row), int16_t(top + row));
    LineTo_Gfx(int16_t(cx + 3 - row - 1), int16_t(top + row));
  }
  RGBBackColor_Gfx(back);
  EndPort_Graphics(dialog->window, saved);
}
