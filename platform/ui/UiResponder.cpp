#include "platform/ui/UiResponder.h"

#include <cctype>
#include <cstdio>
#include <deque>

#include "platform/sys/SysText.h"

namespace {

ModalResponder drawn{nullptr};
bool forcedScript = false;
// Stretches of work done for a remote controller, nested: their questions
// take the script's answers while the person keeps every other question.
int32_t scriptedStretches = 0;
// Scripted answers asked for, from now on or for a stretch of work.
bool ScriptAsked() { return forcedScript || scriptedStretches > 0; }
std::array<std::string, 4> params;
std::deque<ScriptedAnswer> script;
std::vector<AskedQuestion> asked;
int32_t depth = 0;
// Drawn questions open now, each waiting for the person.
int32_t drawnOpen = 0;
int32_t personDialogs = 0;  // own modal dialogs open while questions are drawn

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string Cut(const std::string& text, int16_t capacity) {
  const size_t limit = capacity < 0 ? 0 : size_t(capacity);
  return text.size() > limit ? text.substr(0, limit) : text;
}

ModalItem* ItemAt(std::vector<ModalItem>& items, int16_t item) {
  if (item < 1 || size_t(item) > items.size()) return nullptr;
  return &items[size_t(item) - 1];
}

const ModalItem* ItemAt(const std::vector<ModalItem>& items, int16_t item) {
  if (item < 1 || size_t(item) > items.size()) return nullptr;
  return &items[size_t(item) - 1];
}

// An item a person could press: it exists, shows and takes clicks.
bool Pressable(const std::vector<ModalItem>& items, int16_t item) {
  const ModalItem* it = ItemAt(items, item);
  return it != nullptr && it->visible && it->enabled;
}

bool IsDialogKind(QuestionKind kind) {
  return kind == QuestionKind::alert || kind == QuestionKind::dialog ||
         kind == QuestionKind::numberDialog;
}

ModalItem Button(int16_t left, const char* text) {
  return ModalItem{DialogItemKind::button, 0, left, 20, int16_t(left + 70), text, 0, true, true,
                   MaxItemText_UiDialogTables};
}

// Item 1 confirms, item 2 cancels: the same numbers for every question that
// has no template of its own.
ModalQuestion TwoButtonQuestion(QuestionKind kind, const std::string& title, const char* confirm) {
  ModalQuestion q{};
  q.kind = kind;
  q.title = title;
  q.items = {Button(90, confirm), Button(0, "Cancel")};
  q.defaultItem = 1;
  q.cancelItem = 2;
  return q;
}

bool BuildFromTemplate(const DialogTemplate* t, QuestionKind kind, int16_t id, ModalQuestion& q) {
  q = ModalQuestion{};
  q.kind = kind;
  q.templateID = id;
  if (t == nullptr) return false;
  q.title = t->title;
  q.defaultItem = t->defaultItem;
  q.cancelItem = t->cancelItem;
  q.items.reserve(size_t(t->itemCount));
  for (int16_t i = 1; i <= t->itemCount; ++i) {
    const DialogItemTemplate& it = *Item_UiDialogTables(*t, i);
    q.items.push_back(ModalItem{it.kind, it.top, it.left, it.bottom, it.right,
                                Substitute_UiDialogTables(it.text, params), 0, it.enabled, true,
                                it.capacity});
  }
  return true;
}

void Describe(const ModalQuestion& q, AskedQuestion& record) {
  if (IsDialogKind(q.kind)) {
    for (const ModalItem& it : q.items) {
      if (it.visible && it.kind == DialogItemKind::staticText && !it.text.empty()) {
        if (!record.message.empty()) record.message += '\r';
        record.message += it.text;
      }
    }
  } else {
    record.message = q.message;
  }
  for (const ModalItem& it : q.items) {
    if (it.visible && it.kind == DialogItemKind::button) record.buttons.push_back(it.text);
  }
  const ModalItem* def = ItemAt(q.items, q.defaultItem);
  if (def != nullptr && def->visible) record.defaultButton = def->text;
}

// The item the default button stands for: the default item, else the cancel
// item, else the first button that can be pressed, so that a question whose
// default was hidden still ends.
int16_t DefaultItem(const ModalQuestion& q) {
  if (Pressable(q.items, q.defaultItem)) return q.defaultItem;
  if (Pressable(q.items, q.cancelItem)) return q.cancelItem;
  for (size_t i = 0; i < q.items.size(); ++i) {
    if (q.items[i].kind == DialogItemKind::button && q.items[i].visible && q.items[i].enabled) {
      return int16_t(i + 1);
    }
  }
  return 0;
}

bool Ends(ModalQuestion& q, int16_t item) {
  if (q.itemHit) return q.itemHit(item, q);
  const ModalItem* it = ItemAt(q.items, item);
  return it != nullptr && it->kind == DialogItemKind::button;
}

enum class Fit { refused, continues, ends };

// One scripted answer to an alert or dialog. Texts and values are applied
// only when the whole answer fits the question.
Fit ScriptedDialogAnswer(ModalQuestion& q, const ScriptedAnswer& s, int16_t& ended) {
  if (s.color || s.path || s.page || s.print) return Fit::refused;
  std::vector<ModalItem> items = q.items;
  int16_t item = s.item;
  if (s.cancel) {
    if (!Pressable(items, q.cancelItem)) return Fit::refused;
    item = q.cancelItem;
  }
  std::vector<ModalItem*> fields;
  for (ModalItem& it : items) {
    if (it.kind == DialogItemKind::editText && it.visible && it.enabled) fields.push_back(&it);
  }
  if (!s.texts.empty() && fields.empty() && s.texts.size() == 1 && item == 0 && !s.cancel) {
    // A text answers a question without fields by naming its button.
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].kind == DialogItemKind::button && items[i].visible && items[i].enabled &&
          EqualIgnoringCase(items[i].text, s.texts[0])) {
        item = int16_t(i + 1);
        break;
      }
    }
    if (item == 0) return Fit::refused;
  } else {
    if (s.texts.size() > fields.size()) return Fit::refused;
    for (size_t i = 0; i < s.texts.size(); ++i) {
      fields[i]->text = Cut(s.texts[i], fields[i]->capacity);
    }
  }
  for (const auto& [number, value] : s.values) {
    ModalItem* it = ItemAt(items, number);
    if (it == nullptr || !it->visible ||
        (it->kind != DialogItemKind::checkBox && it->kind != DialogItemKind::radioButton)) {
      return Fit::refused;
    }
    it->value = value;
  }
  if (item == 0) item = DefaultItem(q);
  if (!Pressable(items, item)) return Fit::refused;
  q.items = std::move(items);
  if (!Ends(q, item)) return Fit::continues;
  ended = item;
  return Fit::ends;
}

ModalAnswer AnswerFromItem(const ModalQuestion& q, int16_t item) {
  ModalAnswer a{};
  a.item = item;
  a.confirmed = item != 0 && item != q.cancelItem;
  a.items = q.items;
  a.color = q.color;
  a.page = q.page;
  a.print = q.print;
  return a;
}

ModalAnswer AnswerDialog(ModalQuestion& q, AskedQuestion& record) {
  int16_t ended = 0;
  while (!script.empty()) {
    const ScriptedAnswer s = script.front();
    script.pop_front();
    const Fit fit = ScriptedDialogAnswer(q, s, ended);
    if (fit == Fit::refused) ++record.refused;
    if (fit == Fit::ends) {
      record.source = AnswerSource::script;
      return AnswerFromItem(q, ended);
    }
  }
  record.source = AnswerSource::defaultButton;
  const int16_t item = DefaultItem(q);
  if (item == 0 || Ends(q, item)) return AnswerFromItem(q, item);
  // The default was not taken (a field the caller refuses): nobody is there
  // to mend it, so the question is cancelled rather than left open.
  if (Pressable(q.items, q.cancelItem) && q.cancelItem != item) {
    Ends(q, q.cancelItem);
    return AnswerFromItem(q, q.cancelItem);
  }
  return AnswerFromItem(q, item);
}

bool FitsPaper(const ModalQuestion& q, const std::string& paper, std::string& named) {
  if (q.papers.empty()) {
    named = paper;
    return !paper.empty();
  }
  for (const std::string& p : q.papers) {
    if (EqualIgnoringCase(p, paper)) {
      named = p;
      return true;
    }
  }
  return false;
}

// Colour, page-setup, print and file questions: item 1 confirms, item 2 cancels.
bool ScriptedOtherAnswer(const ModalQuestion& q, const ScriptedAnswer& s, ModalAnswer& a) {
  a = AnswerFromItem(q, 1);
  a.path.clear();
  const bool onlyButton = !s.color && !s.path && !s.page && !s.print && s.texts.empty() &&
                          s.values.empty();
  if (s.cancel || (onlyButton && s.item == 2)) {
    if (s.color || s.path || s.page || s.print || !s.texts.empty()) return false;
    a = AnswerFromItem(q, 2);
    return true;
  }
  if (!s.values.empty() || (s.item != 0 && s.item != 1)) return false;
  switch (q.kind) {
    case QuestionKind::color:
      if (s.path || s.page || s.print || !s.texts.empty()) return false;
      if (s.color) a.color = *s.color;
      return true;
    case QuestionKind::pageSetup:
      if (s.color || s.path || s.print || s.texts.size() > 1) return false;
      if (s.page) {
        a.page = *s.page;
        if (!FitsPaper(q, s.page->paper, a.page.paper) || a.page.scale < 1) return false;
      }
      if (s.texts.size() == 1 && !FitsPaper(q, s.texts[0], a.page.paper)) return false;
      return true;
    case QuestionKind::print:
      if (s.color || s.page || !s.texts.empty()) return false;
      if (s.print) {
        a.print = *s.print;
        if (a.print.copies < 1 || a.print.firstPage < 1 || a.print.lastPage < a.print.firstPage) {
          return false;
        }
      }
      if (s.path) a.print.outputPath = *s.path;
      return true;
    case QuestionKind::file:
      // Only a path answers "which file": pressing Open alone chooses nothing.
      if (!s.path || s.color || s.page || s.print || !s.texts.empty()) return false;
      a.path = *s.path;
      return true;
    default:
      return false;
  }
}

ModalAnswer AnswerOther(ModalQuestion& q, AskedQuestion& record) {
  ModalAnswer a{};
  while (!script.empty()) {
    const ScriptedAnswer s = script.front();
    script.pop_front();
    if (ScriptedOtherAnswer(q, s, a)) {
      record.source = AnswerSource::script;
      return a;
    }
    ++record.refused;
  }
  record.source = AnswerSource::defaultButton;
  // A file question without a scripted path is cancelled: there is nothing
  // to open and nothing should be written unasked.
  a = AnswerFromItem(q, q.kind == QuestionKind::file ? 2 : 1);
  return a;
}

// Nobody saw the question: what it said, and what it was answered with when
// there was a choice, is written where someone can read it afterwards.
void ReportUnattended(const AskedQuestion& record) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : record.message) {
    if (c == '\r' || c == '\n') {
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  const ModalItem* taken = ItemAt(record.answer.items, record.answer.item);
  if (record.buttons.size() > 1 && taken != nullptr && !taken->text.empty())
    lines.push_back("Answered \"" + taken->text + "\" (nobody to answer).");
  for (const std::string& text : lines) {
    const std::string shown = "quorix: " + Utf8FromRoman_SysText(text.data(), int32_t(text.size())) + "\n";
    std::fwrite(shown.data(), 1, shown.size(), stderr);
    Hook_WriteAlertLine_TermIO(text);
  }
  std::fflush(stderr);
}

ModalAnswer AnswerDrawnFile(const ModalQuestion& q) {
  const FileChoiceAnswer f = AnswerDrawn_UiFileChoice(q.file);
  ModalAnswer a = AnswerFromItem(q, f.chosen ? 1 : 2);
  if (f.chosen) a.path = f.path;
  return a;
}

}  // namespace

void (*Hook_WriteAlertLine_TermIO)(const std::string& line) = [](const std::string&) {};
void (*Hook_Answered_UiResponder)(const AskedQuestion& question) = [](const AskedQuestion&) {};
bool (*Hook_QuestionOpen_FileDialog)() = [] { return false; };

void Install_UiResponder(const ModalResponder& responder) { drawn = responder; }

void SetScripted_UiResponder(bool on) { forcedScript = on; }

void BeginScripted_UiResponder() { ++scriptedStretches; }

void EndScripted_UiResponder() {
  if (scriptedStretches > 0) --scriptedStretches;
}

bool Scripted_UiResponder() { return ScriptAsked() || drawn.answer == nullptr; }

bool PersonAsked_UiResponder() {
  return drawnOpen > 0 || (!Scripted_UiResponder() && (personDialogs > 0 || Hook_QuestionOpen_FileDialog()));
}

void BeginPersonDialog_UiResponder() { ++personDialogs; }

void EndPersonDialog_UiResponder() {
  if (personDialogs > 0) --personDialogs;
}

void ParamText_UiResponder(const std::string& p0, const std::string& p1, const std::string& p2,
                           const std::string& p3) {
  params = {Cut(p0, MaxItemText_UiDialogTables), Cut(p1, MaxItemText_UiDialogTables),
            Cut(p2, MaxItemText_UiDialogTables), Cut(p3, MaxItemText_UiDialogTables)};
}

bool NewAlert_UiResponder(int16_t alertID, AlertIcon icon, ModalQuestion& question) {
  const bool found =
      BuildFromTemplate(FindAlert_UiDialogTables(alertID), QuestionKind::alert, alertID, question);
  question.icon = icon;
  return found;
}

bool NewDialog_UiResponder(int16_t dialogID, QuestionKind kind, ModalQuestion& question) {
  if (kind != QuestionKind::numberDialog) kind = QuestionKind::dialog;
  return BuildFromTemplate(FindDialog_UiDialogTables(dialogID), kind, dialogID, question);
}

void SetItemText_UiResponder(std::vector<ModalItem>& items, int16_t item, const std::string& text) {
  ModalItem* it = ItemAt(items, item);
  if (it != nullptr) it->text = Cut(text, it->capacity);
}

std::string ItemText_UiResponder(const std::vector<ModalItem>& items, int16_t item) {
  const ModalItem* it = ItemAt(items, item);
  return it != nullptr ? it->text : std::string();
}

void SetItemValue_UiResponder(std::vector<ModalItem>& items, int16_t item, int16_t value) {
  ModalItem* it = ItemAt(items, item);
  if (it != nullptr) it->value = value;
}

int16_t ItemValue_UiResponder(const std::vector<ModalItem>& items, int16_t item) {
  const ModalItem* it = ItemAt(items, item);
  return it != nullptr ? it->value : int16_t(0);
}

void ShowItem_UiResponder(std::vector<ModalItem>& items, int16_t item, bool show) {
  ModalItem* it = ItemAt(items, item);
  if (it != nullptr) it->visible = show;
}

ModalAnswer Ask_UiResponder(ModalQuestion& question) {
  AskedQuestion record{};
  record.question = question;
  // The record keeps texts, not the caller's procedures or what they point to.
  record.question.itemHit = nullptr;
  record.question.file.listed = nullptr;
  Describe(question, record);
  // The slot is taken now, so a question asked while this one is open comes after it.
  const size_t slot = asked.size();
  asked.push_back(record);

  ++depth;
  ModalAnswer answer{};
  AnswerSource source = AnswerSource::script;
  int32_t refused = 0;
  if (question.kind == QuestionKind::file && !ScriptAsked() && !Headless_UiFileChoice()) {
    ++drawnOpen;
    answer = AnswerDrawnFile(question);
    --drawnOpen;
    source = AnswerSource::drawn;
  } else if (question.kind != QuestionKind::file && !Scripted_UiResponder()) {
    ++drawnOpen;
    answer = drawn.answer(question);
    --drawnOpen;
    source = AnswerSource::drawn;
  } else {
    AskedQuestion progress{};
    answer = IsDialogKind(question.kind) ? AnswerDialog(question, progress)
                                         : AnswerOther(question, progress);
    source = progress.source;
    refused = progress.refused;
  }
  --depth;

  asked[slot].answer = answer;
  asked[slot].source = source;
  asked[slot].refused = refused;
  if (source == AnswerSource::defaultButton && IsDialogKind(question.kind)) ReportUnattended(AskedQuestion(asked[slot]));
  Hook_Answered_UiResponder(AskedQuestion(asked[slot]));
  return answer;
}

int16_t AskAlert_UiResponder(int16_t alertID, AlertIcon icon) {
  ModalQuestion q{};
  if (!NewAlert_UiResponder(alertID, icon, q)) return 0;
  return Ask_UiResponder(q).item;
}

bool AskColor_UiResponder(const std::string& prompt, int16_t h, int16_t v, RGBColor& color) {
  ModalQuestion q = TwoButtonQuestion(QuestionKind::color, prompt, "OK");
  q.color = color;
  q.h = h;
  q.v = v;
  const ModalAnswer a = Ask_UiResponder(q);
  if (a.confirmed) color = a.color;
  return a.confirmed;
}

bool AskPageSetup_UiResponder(PageSetupSettings& settings, const std::vector<std::string>& papers) {
  ModalQuestion q = TwoButtonQuestion(QuestionKind::pageSetup, "Page Setup", "OK");
  q.page = settings;
  q.papers = papers;
  const ModalAnswer a = Ask_UiResponder(q);
  if (a.confirmed) settings = a.page;
  return a.confirmed;
}

bool AskPrint_UiResponder(PrintJobSettings& settings) {
  ModalQuestion q = TwoButtonQuestion(QuestionKind::print, "Print", "Print");
  q.print = settings;
  const ModalAnswer a = Ask_UiResponder(q);
  if (a.confirmed) settings = a.print;
  return a.confirmed;
}

int32_t ModalDepth_UiResponder() { return depth; }

void PushAnswer_UiResponder(const ScriptedAnswer& answer) { script.push_back(answer); }

void PushButton_UiResponder(int16_t item) {
  ScriptedAnswer s{};
  s.item = item;
  script.push_back(s);
}

void PushText_UiResponder(const std::string& text) { PushTexts_UiResponder({text}); }

void PushTexts_UiResponder(const std::vector<std::string>& texts) {
  ScriptedAnswer s{};
  s.texts = texts;
  script.push_back(s);
}

void PushColor_UiResponder(const RGBColor& color) {
  ScriptedAnswer s{};
  s.color = color;
  script.push_back(s);
}

void PushPath_UiResponder(const std::string& path) {
  ScriptedAnswer s{};
  s.path = path;
  script.push_back(s);
}

void PushCancel_UiResponder() {
  ScriptedAnswer s{};
  s.cancel = true;
  script.push_back(s);
}

int32_t PendingAnswers_UiResponder() { return int32_t(script.size()); }

void ClearAnswers_UiResponder() { script.clear(); }

const std::vector<AskedQuestion>& Asked_UiResponder() { return asked; }

void Reset_UiResponder() {
  script.clear();
  asked.clear();
  params = {};
}
