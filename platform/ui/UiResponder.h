#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/Gfx.h"
#include "platform/ui/UiDialogTables.h"
#include "platform/ui/UiFileChoice.h"

// The one responder of every modal question (alerts, prompts, choices, numeric
// input, colour, page setup, print, files): a drawn dialog lets the person
// answer; without one the answers come from one scripted queue, or the default
// button, and every question is recorded with its exact texts.

enum class QuestionKind : uint8_t {
  alert = 0,         // an ALRT: a message and buttons
  dialog = 1,        // a DLOG: texts, fields, buttons, check boxes
  numberDialog = 2,  // a DLOG whose fields take numbers
  color = 3,
  pageSetup = 4,
  print = 5,
  file = 6,
};

enum class AlertIcon : uint8_t { none = 0, stop = 1, note = 2, caution = 3 };

// The page format chosen in the page-setup question.
struct PageSetupSettings {
  std::string paper;  // the paper's name, one of the question's offered papers
  bool landscape;
  int16_t scale;      // percent
};

// What the print question decides for one job.
struct PrintJobSettings {
  int32_t copies;
  int32_t firstPage;
  int32_t lastPage;        // AllPages_UiResponder: through the last page
  std::string outputPath;  // the PDF file the pages go to
};

constexpr int32_t AllPages_UiResponder = 0x7FFFFFFF;

// One item of a question, as the person sees it.
struct ModalItem {
  DialogItemKind kind;
  int16_t top, left, bottom, right;  // in the dialog's local coordinates
  std::string text;                  // ^0..^3 already replaced
  int16_t value;                     // check boxes and radio buttons: 0 off, 1 on
  bool enabled;
  bool visible;
  int16_t capacity;                  // the longest text the item holds
};

struct ModalQuestion {
  QuestionKind kind;
  int16_t templateID;  // the ALRT or DLOG number; 0 for the colour, print, page and file questions
  AlertIcon icon;
  std::string title;
  std::string message;  // colour, page, print and file questions: a further line; else unused
  std::vector<ModalItem> items;  // item 1 first
  int16_t defaultItem;  // 0: none
  int16_t cancelItem;   // 0: none
  RGBColor color;     // colour question: the colour it starts with
  int16_t h, v;         // colour question: where the picker opens (global)
  PageSetupSettings page;            // page-setup question: the format it starts with
  std::vector<std::string> papers;   // page-setup question: the papers offered
  PrintJobSettings print;            // print question: the settings it starts with
  FileChoiceRequest file;            // file question
  // Called for every item hit with the question's present state (texts and
  // values may be changed, further questions asked); answers whether the
  // question ends with this item. Without it every button ends the question.
  std::function<bool(int16_t item, ModalQuestion& state)> itemHit;
  // An edit field whose text is selected whole to be typed over: the first
  // one when the question opens, the one itemHit refused afterwards (0: none).
  int16_t selectItem;
};

struct ModalAnswer {
  int16_t item;        // the item that ended the question; 0 when none could
  bool confirmed;      // the default button answered (or OK, Print, Open, Save), not Cancel
  std::vector<ModalItem> items;  // the items' final texts and values
  RGBColor color;
  PageSetupSettings page;
  PrintJobSettings print;
  std::string path;    // file question: the file or folder chosen
};

// One scripted answer. Fields left empty mean "as the question has it".
struct ScriptedAnswer {
  bool cancel;                     // the cancel item, Cancel
  int16_t item;                    // the item pressed; 0: the default item
  std::vector<std::string> texts;  // the visible edit fields' texts, in item order
  std::vector<std::pair<int16_t, int16_t>> values;  // (item, value) of check boxes and radios
  std::optional<RGBColor> color;
  std::optional<std::string> path;  // a file question's choice; a print question's output file
  std::optional<PageSetupSettings> page;
  std::optional<PrintJobSettings> print;
};

enum class AnswerSource : uint8_t { script = 0, defaultButton = 1, drawn = 2 };

// One question as it was asked and answered.
struct AskedQuestion {
  ModalQuestion question;            // as asked, before any answer changed it
  std::string message;               // alerts and dialogs: the visible static texts joined by CR
  std::vector<std::string> buttons;  // the visible buttons' texts in item order
  std::string defaultButton;         // the default button's text; empty when none
  ModalAnswer answer;
  AnswerSource source;
  int32_t refused;                   // scripted answers that did not fit the question
};

// A drawn dialog: runs the whole modal question, calling itemHit for each hit.
struct ModalResponder {
  ModalAnswer (*answer)(ModalQuestion& question);
};

// Installs the drawn dialogs; a responder without an answer procedure returns
// to the scripted answers. File questions keep their own drawn dialog
// (Install_UiFileChoice).
void Install_UiResponder(const ModalResponder& responder);
// Scripted answers even while drawn dialogs are installed, from now on
// (nobody is at the screen: a quit signal, a controller's shutdown).
void SetScripted_UiResponder(bool on);
// Scripted answers for a stretch of work only (a remote controller's command):
// what is asked in between goes to the drawn dialogs again. Stretches nest;
// each Begin has its End.
void BeginScripted_UiResponder();
void EndScripted_UiResponder();
// Whether questions are answered from the script (no drawn dialog, or forced).
bool Scripted_UiResponder();
// Whether the person has a question open at the window: a drawn question is
// being answered, or, while questions are drawn, a window of the program's
// own that asks the person and waits stands open (the start-up "Get File",
// Hook_QuestionOpen_FileDialog). A remote controller's next command waits
// while one is.
bool PersonAsked_UiResponder();
// A modal dialog of the program's own, run in its own loop that still serves
// the periodic work (the serial port choice), asks the person from Begin to
// End just as a drawn question does.
void BeginPersonDialog_UiResponder();
void EndPersonDialog_UiResponder();

// The parameter texts ^0..^3 of the next alerts and dialogs (each cut to 255).
void ParamText_UiResponder(const std::string& p0, const std::string& p1, const std::string& p2,
                           const std::string& p3);

// A question made from the alert or dialog template of that number, its texts
// with ^0..^3 replaced; false when the program has no such template.
bool NewAlert_UiResponder(int16_t alertID, AlertIcon icon, ModalQuestion& question);
bool NewDialog_UiResponder(int16_t dialogID, QuestionKind kind, ModalQuestion& question);

// Item access by number (from 1); out-of-range items are ignored ("" and 0).
// A text is cut to the item's capacity.
void SetItemText_UiResponder(std::vector<ModalItem>& items, int16_t item, const std::string& text);
std::string ItemText_UiResponder(const std::vector<ModalItem>& items, int16_t item);
void SetItemValue_UiResponder(std::vector<ModalItem>& items, int16_t item, int16_t value);
int16_t ItemValue_UiResponder(const std::vector<ModalItem>& items, int16_t item);
void ShowItem_UiResponder(std::vector<ModalItem>& items, int16_t item, bool show);

// Asks the question and returns when it is answered.
ModalAnswer Ask_UiResponder(ModalQuestion& question);
// An alert from its template with the present parameter texts; the item that
// ended it, 0 when there is no such alert.
int16_t AskAlert_UiResponder(int16_t alertID, AlertIcon icon);
// The colour picker; true and the colour chosen on OK, the colour unchanged on Cancel.
bool AskColor_UiResponder(const std::string& prompt, int16_t h, int16_t v, RGBColor& color);
// The page-setup question over the offered papers; true and the settings on OK.
bool AskPageSetup_UiResponder(PageSetupSettings& settings, const std::vector<std::string>& papers);
// The print question; true and the settings on Print.
bool AskPrint_UiResponder(PrintJobSettings& settings);

// Questions open now (nested ones count). While one is open the menu bar takes
// no command, so a Cmd-Q typed into a question does not quit the program.
int32_t ModalDepth_UiResponder();

// The scripted answers, taken in the order given.
void PushAnswer_UiResponder(const ScriptedAnswer& answer);
void PushButton_UiResponder(int16_t item);
void PushText_UiResponder(const std::string& text);
void PushTexts_UiResponder(const std::vector<std::string>& texts);
void PushColor_UiResponder(const RGBColor& color);
void PushPath_UiResponder(const std::string& path);
void PushCancel_UiResponder();
int32_t PendingAnswers_UiResponder();
void ClearAnswers_UiResponder();

// Every question asked so far, oldest first.
const std::vector<AskedQuestion>& Asked_UiResponder();

// An alert or dialog answered by its default button because nobody was there
// to answer it (no drawn dialog, nothing scripted) is never silent: its text,
// and the button taken when it had more than one, go line by line to standard
// error and to this procedure. The program's alerts put the lines into the
// notebook; until then they go to standard error alone.
extern void (*Hook_WriteAlertLine_TermIO)(const std::string& line);
// Called on the main thread after every question is answered, with what was
// asked and how it was answered: a simulated bench that does what a person
// was asked to do (platform/sim) installs itself here. Default: nothing.
extern void (*Hook_Answered_UiResponder)(const AskedQuestion& question);
// Whether the start-up "Get File" window stands open, waiting for the person's
// choice. Default: no such window.
extern bool (*Hook_QuestionOpen_FileDialog)();
// Empties the answer queue, the record and the parameter texts.
void Reset_UiResponder();
