/*
 * Modal alerts, yes/no/cancel questions, button choices and text or number prompts, all asked
 * through the UiResponder question layer. InitModule_Alert puts these functions into the hooks
 * other modules call, and it sends the lines of alerts nobody answered to the notebook. Every
 * question shows the arrow cursor while it is open. Prompt dialogs go through NewPrompt and
 * AskPrompt, which set OK as the default item and Cancel as the cancel item and pass the clipboard
 * in and out. The edit functions ask again with a "Truncated: " prompt until the text fits its
 * destination. The number prompts keep the default on Cancel or on input that does not parse.
 */
#include "appenv/Alert.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "appenv/DialogUtils.h"
#include "appenv/MacEnv.h"
#include "appenv/ModSound.h"
#include "platform/sys/SysServices.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/Decode.h"
#include "runtime/Encode.h"
#include "runtime/EncodeNext.h"
#include "runtime/TermIO.h"
#include "storage/IOFiles.h"
#include "storage/TreeFiles.h"

namespace {

// Limit takes the smaller of this and the destination's High, so a prompt never stores more than
// 256 characters even into a larger string.
constexpr int32_t MaxPrompt = 256;      // longest text a one-line prompt edits
constexpr int32_t MaxBigText = 1023;    // longest text of the long-text editor
constexpr char TruncatedMark[] = "Truncated: ";

// DLOG 150 and 153 items.
constexpr int16_t OKItem = 1;
constexpr int16_t CancelItem = 2;
constexpr int16_t PromptItem = 3;
constexpr int16_t ValueItem = 4;
constexpr int16_t Prompt2Item = 6;
constexpr int16_t Value2Item = 7;
// DLOG 2000 items.
constexpr int16_t RevertItem = 3;
constexpr int16_t BigPromptItem = 5;
constexpr int16_t BigTextItem = 6;
// DLOG 137 items.
constexpr int16_t ChoiceMessageItem = 5;

// Length_Strings gives the length, so the result stops at the string's logical end rather than at
// its capacity.
std::string Text(ConstStringRef s) { return std::string(s.Chars, size_t(Length_Strings(s))); }

std::string Cut(const std::string& s, size_t limit) {
  return s.size() > limit ? s.substr(0, limit) : s;
}

// Valid only when the scanner used the whole text: Integer_Encode alone takes
// '12x' as 12, which a prompt must refuse.
bool WholeInteger(const std::string& text, int32_t& value) {
  // Trailing spaces are accepted after the number, so "12 " gives 12, while "12x" leaves pos short
  // of the end and is refused.
  const ConstStringRef str(text.c_str(), int32_t(text.size()));
  int32_t pos = 0;
  if (!Integer_EncodeNext(str, pos, value)) return false;
  while (pos < int32_t(text.size()) && text[size_t(pos)] == ' ') ++pos;
  return pos >= int32_t(text.size());
}

// Every question shows the arrow while it is open and gives the cursor back
// as it was, whatever the caller had up (often the watch of a long job).
struct ArrowWhileAsking {
  int32_t saved;
  // The shape is saved before the arrow is set, and the destructor puts it back on every return
  // path, including early returns.
  ArrowWhileAsking() : saved(Hook_GetCursorShape_Mouse()) { Hook_SetCursorShape_Mouse(0); }
  ~ArrowWhileAsking() { Hook_SetCursorShape_Mouse(saved); }
  ArrowWhileAsking(const ArrowWhileAsking&) = delete;
  ArrowWhileAsking& operator=(const ArrowWhileAsking&) = delete;
};

// The four texts fill the template's parameter slots before the alert is asked; the result is the
// item number of the button pressed.
int16_t Alert(int16_t id, AlertIcon icon, const std::string& p0, const std::string& p1,
              const std::string& p2, const std::string& p3) {
  ArrowWhileAsking arrow;
  ParamText_UiResponder(p0, p1, p2, p3);
  return AskAlert_UiResponder(id, icon);
}

// A prompt dialog asked with the program's clipboard text offered to its
// fields, and whatever the fields copied published again afterwards.
ModalAnswer AskPrompt(ModalQuestion& q) {
  ArrowWhileAsking arrow;
  // The clipboard is handed to the dialog's fields before asking and read back after, so text
  // copied inside the prompt reaches the program's clipboard.
  ToTextEditScrap_DialogUtils();
  ModalAnswer a = Ask_UiResponder(q);
  FromTextEditScrap_DialogUtils();
  return a;
}

bool NewPrompt(int16_t id, ModalQuestion& q) {
  // Parameter slots are cleared so that texts left by an earlier alert cannot show up in this
  // template.
  ParamText_UiResponder("", "", "", "");
  if (!NewDialog_UiResponder(id, QuestionKind::dialog, q)) return false;
  q.defaultItem = OKItem;
  q.cancelItem = CancelItem;
  return true;
}

// One string prompt with a prompt and a starting text; TRUE and the text
// taken back on OK. Only editable prompts give their text back.
bool AskString(const std::string& prompt, const std::string& value, bool editable,
               std::string& result) {
  ModalQuestion q;
  if (!NewPrompt(DialogString_UiDialogTables, q)) return false;
  SetItemText_UiResponder(q.items, PromptItem, prompt);
  SetItemText_UiResponder(q.items, ValueItem, value);
  // A read-only value field is disabled, and result is left untouched even on OK.
  if (!editable) q.items[ValueItem - 1].enabled = false;
  const ModalAnswer a = AskPrompt(q);
  if (a.item != OKItem) return false;
  if (editable) result = ItemText_UiResponder(a.items, ValueItem);
  return true;
}

// The result is never below zero: with High 80 and most 256 it gives 80, and with a negative High
// it gives 0.
int32_t Limit(StringRef text, int32_t most) { return std::max<int32_t>(0, std::min(text.High, most)); }

void Store(StringRef dst, const std::string& s) {
  Assign_Strings(dst, ConstStringRef(s.c_str(), int32_t(s.size())));
}

}  // namespace

void InitModule_Alert() {
  Hook_OK_Alert = OK_Alert;
  Hook_IOError_Alert = IOError_Alert;
  Hook_Choice_Alert = Choice_Alert;
  Hook_Beep_Alert = Beep_Alert;
  Hook_Big_Alert = Big_Alert;
  OKAlert_Buffer = OK_Alert;
  Choice_Buffer = Choice_Alert;
  // What nobody was there to answer is kept in the notebook.
  Hook_WriteAlertLine_TermIO = [](const std::string& line) {
    WriteAlertLine_TermIO(ConstStringRef(line.c_str(), int32_t(line.size())));
  };
}

void Beep_Alert() {
  Off_ModSound();
  Sys_Beep(1);
}

void Bell_Alert(double /*interval*/, int32_t n) {
  Off_ModSound();
  // At least one beep sounds even when n is zero or negative; interval is ignored.
  for (int32_t i = 0; i < std::max<int32_t>(n, 1); ++i) Sys_Beep(1);
}

void OK_Alert(ConstStringRef message) {
  Alert(AlertOK_UiDialogTables, AlertIcon::caution, Text(message), "", "", "");
}

bool YesNo_Alert(ConstStringRef question, bool yesIsDefault) {
  if (yesIsDefault) {
    // In the yes-default template Yes is item 1, and in the no-default template Yes is item 2, so
    // true comes only from Yes.
    return Alert(AlertYesNo_UiDialogTables, AlertIcon::caution, Text(question), "", "", "") == 1;
  }
  return Alert(AlertNoYes_UiDialogTables, AlertIcon::caution, Text(question), "", "", "") == 2;
}

bool LoadOtherVersion_Alert(ConstStringRef age, ConstStringRef kind, int32_t version, bool yesIsDefault) {
  char text[160];
  Assign_Strings(text, "This is ");
  Concat_Strings(text, age);
  Concat_Strings(text, " \"");
  Concat_Strings(text, kind);
  Concat_Strings(text, "\"-file version (v");
  Integer_Decode(version, text, 0);
  Concat_Strings(text, ").");
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, "Load anyway?");
  if (YesNo_Alert(text, yesIsDefault)) return true;
  WriteAlertLine_TermIO("User cancelled loading wrong version !");
  return false;
}

int32_t YesNoCancel_Alert(ConstStringRef question, int32_t defaultButton) {
  // Each template orders its buttons differently; the answer names the button.
  struct Layout {
    int16_t id;
    int32_t answers[3];  // the answer of items 1, 2, 3
  };
  static constexpr Layout yes{AlertYesNoCancel_UiDialogTables, {1, 2, 3}};
  static constexpr Layout cancel{AlertCancelNoYes_UiDialogTables, {3, 2, 1}};
  static constexpr Layout no{AlertNoCancelYes_UiDialogTables, {2, 3, 1}};
  // Only 1 and 3 pick their own layouts; any other default uses the No-default one. With
  // defaultButton 3 and item 1 pressed, answers[0] gives 3, which is Cancel.
  const Layout& layout = defaultButton == 1 ? yes : defaultButton == 3 ? cancel : no;
  const int16_t item = Alert(layout.id, AlertIcon::caution, Text(question), "", "", "");
  // An item outside 1 to 3, such as a cancelled alert, counts as Cancel (3).
  if (item < 1 || item > 3) return 3;
  return layout.answers[item - 1];
}

void Big_Alert(ConstStringRef text0, ConstStringRef text1, ConstStringRef text2,
               ConstStringRef text3) {
  Alert(AlertBig_UiDialogTables, AlertIcon::caution, Text(text0), Text(text1), Text(text2),
        Text(text3));
}

void IOError_Alert(ConstStringRef text) {
  Beep_Alert();
  char reason[128];
  Clear_Strings(reason);
  Message_IOFiles(GetError_IOFiles(), reason);
  // The caller's text is cut to 79 characters before the reason is added, then the whole message
  // is cut to 127.
  const std::string message = Cut(Cut(Text(text), 79) + ": " + Text(reason), 127);
  OK_Alert(ConstStringRef(message.c_str(), int32_t(message.size())));
}

int32_t Choice_Alert(ConstStringRef message, ConstStringRef button1, ConstStringRef button2,
                     ConstStringRef button3, int32_t defaultButton) {
  ModalQuestion q;
  ParamText_UiResponder("", "", "", "");
  if (!NewDialog_UiResponder(DialogChoice_UiDialogTables, QuestionKind::dialog, q)) return 0;
  const std::string texts[3] = {Text(button1), Text(button2), Text(button3)};
  for (int16_t b = 0; b < 3; ++b) {
    // Buttons are items 2 to 4, and a button with empty text is hidden.
    SetItemText_UiResponder(q.items, int16_t(b + 2), texts[b]);
    ShowItem_UiResponder(q.items, int16_t(b + 2), !texts[b].empty());
  }
  SetItemText_UiResponder(q.items, ChoiceMessageItem, Text(message));
  const bool validDefault =
      defaultButton >= 1 && defaultButton <= 3 && !texts[defaultButton - 1].empty();
  // The default item is the button's item (defaultButton + 1), or 0 when that button is out of
  // range or empty.
  q.defaultItem = validDefault ? int16_t(defaultButton + 1) : int16_t(0);
  // Esc and Cmd-. press the button that cancels, not whichever button comes
  // first: "Exit Quorix: Save and Exit / Exit / Cancel" must not save and quit
  // when the person backs out.
  q.cancelItem = 0;
  // If two buttons both read "Cancel", the later one becomes the cancel item.
  for (int16_t b = 0; b < 3; ++b) {
    if (texts[b] == "Cancel") q.cancelItem = int16_t(b + 2);
  }
  // Only a shown button ends the question: the dialog cannot be left otherwise.
  q.itemHit = [validDefault](int16_t item, ModalQuestion& state) {
    // Item 1 ends the question only when there is a valid default, and it maps back to
    // defaultButton; hidden buttons are ignored.
    if (item == 1) return validDefault;
    return item >= 2 && item <= 4 && state.items[size_t(item) - 1].visible;
  };
  ArrowWhileAsking arrow;
  const ModalAnswer a = Ask_UiResponder(q);
  if (a.item == 1) return validDefault ? defaultButton : 0;
  // Items 2 to 4 map to buttons 1 to 3; anything else returns 0.
  if (a.item >= 2 && a.item <= 4) return a.item - 1;
  return 0;
}

int32_t RepeatedChoice_Alert(ConstStringRef message, ConstStringRef button1, ConstStringRef button2,
                             ConstStringRef button3, int32_t defaultButton, int32_t giveUpButton, bool& retried) {
  // "Unanswered" means scripted answering with no answer left in the queue. On the first such ask
  // retried is still false, so the normal default stands unless the program is quitting. From the
  // second unanswered ask on, the give-up button is used and the notebook says so.
  const bool unanswered = Scripted_UiResponder() && PendingAnswers_UiResponder() == 0;
  const bool quitting = unanswered && Quitting_MacEnv();
  const bool giveUp = unanswered && (retried || quitting) && giveUpButton >= 1 && giveUpButton <= 3;
  if (giveUp) {
    const std::string texts[3] = {Text(button1), Text(button2), Text(button3)};
    const std::string asked = defaultButton >= 1 && defaultButton <= 3 ? texts[defaultButton - 1] : "";
    Hook_WriteAlertLine_TermIO(quitting ? "The program quits: \"" + texts[giveUpButton - 1] + "\" taken."
                                        : "No answer to \"" + asked + "\" again: \"" + texts[giveUpButton - 1] +
                                              "\" taken.");
  }
  const int32_t button = Choice_Alert(message, button1, button2, button3, giveUp ? giveUpButton : defaultButton);
  // retried is set only after an unanswered ask, so the caller's flag is what makes the next
  // repeat give up.
  if (unanswered) retried = true;
  return button;
}

bool EditString_Alert(ConstStringRef prompt, StringRef text) {
  const int32_t limit = Limit(text, MaxPrompt);
  std::string shownPrompt = Text(prompt);
  std::string value = Text(text);
  for (;;) {
    std::string result;
    // Cancel returns false and leaves text as it was, even after earlier rounds.
    if (!AskString(shownPrompt, value, true, result)) return false;
    if (int32_t(result.size()) <= limit) {
      Store(text, result);
      return true;
    }
    // Too long a reply is asked again with the prompt marked and the value cut to the limit; a
    // limit of 80 keeps the first 80 characters.
    shownPrompt = TruncatedMark + Text(prompt);
    value = result.substr(0, size_t(limit));
  }
}

bool Edit2Strings_Alert(ConstStringRef prompt1, StringRef text1, ConstStringRef prompt2,
                        StringRef text2) {
  const int32_t limit1 = Limit(text1, MaxPrompt);
  const int32_t limit2 = Limit(text2, MaxPrompt);
  std::string shown1 = Text(prompt1), shown2 = Text(prompt2);
  std::string value1 = Text(text1), value2 = Text(text2);
  for (;;) {
    ModalQuestion q;
    if (!NewPrompt(DialogTwoStrings_UiDialogTables, q)) return false;
    SetItemText_UiResponder(q.items, PromptItem, shown1);
    SetItemText_UiResponder(q.items, ValueItem, value1);
    SetItemText_UiResponder(q.items, Prompt2Item, shown2);
    SetItemText_UiResponder(q.items, Value2Item, value2);
    const ModalAnswer a = AskPrompt(q);
    if (a.item != OKItem) return false;
    const std::string r1 = ItemText_UiResponder(a.items, ValueItem);
    const std::string r2 = ItemText_UiResponder(a.items, Value2Item);
    // Each field is checked against its own limit, and only the prompt of a field that was too
    // long gets the truncation mark; both fields are shown again.
    const bool long1 = int32_t(r1.size()) > limit1;
    const bool long2 = int32_t(r2.size()) > limit2;
    if (!long1 && !long2) {
      Store(text1, r1);
      Store(text2, r2);
      return true;
    }
    shown1 = long1 ? TruncatedMark + Text(prompt1) : Text(prompt1);
    shown2 = long2 ? TruncatedMark + Text(prompt2) : Text(prompt2);
    value1 = Cut(r1, size_t(limit1));
    value2 = Cut(r2, size_t(limit2));
  }
}

bool ShowString_Alert(ConstStringRef prompt, ConstStringRef text) {
  std::string unused;
  return AskString(Text(prompt), Text(text), false, unused);
}

namespace {

bool AskBig(const std::string& prompt, const std::string& original, std::string& value,
            bool editable, bool returnIsOK, std::string& result) {
  ModalQuestion q;
  if (!NewPrompt(DialogLongText_UiDialogTables, q)) return false;
  SetItemText_UiResponder(q.items, BigPromptItem, prompt);
  SetItemText_UiResponder(q.items, BigTextItem, value);
  // Whether the long text can be edited is set on its field.
  q.items[BigTextItem - 1].enabled = editable;
  // Without returnIsOK Return types a new line; Enter and the OK button still
  // confirm, so OK stays the default item.
  (void)returnIsOK;
  // Revert puts back the original text only in an editable field and keeps the dialog open; only
  // OK and Cancel end it.
  q.itemHit = [editable, original](int16_t item, ModalQuestion& state) {
    if (item == RevertItem) {
      if (editable) SetItemText_UiResponder(state.items, BigTextItem, original);
      return false;
    }
    return item == OKItem || item == CancelItem;
  };
  const ModalAnswer a = AskPrompt(q);
  if (a.item != OKItem) return false;
  if (editable) result = ItemText_UiResponder(a.items, BigTextItem);
  return true;
}

}  // namespace

bool EditBigString_Alert(ConstStringRef prompt, StringRef text, bool returnIsOK) {
  const int32_t limit = Limit(text, MaxBigText);
  const std::string original = Text(text);
  std::string shownPrompt = Text(prompt);
  std::string value = original;
  for (;;) {
    std::string result;
    // original stays the first text across rounds, so Revert restores the caller's text rather
    // than the cut one.
    if (!AskBig(shownPrompt, original, value, true, returnIsOK, result)) return false;
    if (int32_t(result.size()) <= limit) {
      Store(text, result);
      return true;
    }
    shownPrompt = TruncatedMark + Text(prompt);
    value = result.substr(0, size_t(limit));
  }
}

void ShowBigString_Alert(ConstStringRef prompt, ConstStringRef text) {
  std::string value = Text(text), unused;
  // The same text serves as both original and shown value, and nothing is stored.
  AskBig(Text(prompt), value, value, false, true, unused);
}

int32_t Number_Alert(ConstStringRef prompt, int32_t defaultValue) {
  char shown[40];
  Clear_Strings(shown);
  Integer_Decode(defaultValue, shown, 0);
  std::string typed;
  if (!AskString(Text(prompt), Text(shown), true, typed)) return defaultValue;
  int32_t value = 0;
  // Cancel, or a reply that is not a whole integer, gives back defaultValue.
  return WholeInteger(typed, value) ? value : defaultValue;
}

namespace {

double AskReal(ConstStringRef prompt, double defaultValue, ConstStringRef shown) {
  std::string typed;
  if (!AskString(Text(prompt), Text(shown), true, typed)) return defaultValue;
  double value = 0.0;
  // A result of zero or more from Engineering_Encode is taken as a failed parse, and the default
  // is kept.
  if (Engineering_Encode(ConstStringRef(typed.c_str(), int32_t(typed.size())), value) >= 0) {
    return defaultValue;
  }
  return value;
}

}  // namespace

double Real_Alert(ConstStringRef prompt, double defaultValue) {
  char shown[64];
  Clear_Strings(shown);
  // The default is offered in scientific form; Fixed_Alert offers it with the requested decimals
  // instead.
  Scientific_Decode(defaultValue, shown, 14);
  return AskReal(prompt, defaultValue, shown);
}

double Fixed_Alert(ConstStringRef prompt, double defaultValue, int32_t decimals) {
  char shown[64];
  Clear_Strings(shown);
  Fixed_Decode(defaultValue, shown, 16, decimals);
  return AskReal(prompt, defaultValue, shown);
}
