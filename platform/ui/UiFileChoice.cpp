/*
 * Asks the program's file questions through the shared modal responder and records each request.
 * Ask turns a request into a file question with a confirm button and Cancel, and returns the path
 * only when the question was confirmed. AnswerDrawn forwards a request to the installed dialog's
 * answer procedure, or cancels when none is installed. Scripted answers go into the responder's
 * queue, and Reset empties that queue and the record together.
 */
#include "platform/ui/UiFileChoice.h"

#include "platform/ui/UiResponder.h"

namespace {

// All four procedures start null, so Headless is true and Load answers 0 until Install sets them.
FileChoiceResponder drawn{nullptr, nullptr, nullptr, nullptr};
std::vector<FileChoiceRequest> asked;

const char* ConfirmText(FileChoiceKind kind) {
  switch (kind) {
    case FileChoiceKind::openFile: return "Open";
    case FileChoiceKind::saveFile: return "Save";
    case FileChoiceKind::chooseFolder: return "Choose";
  }
  // Reached only for a kind value outside the three enumerators.
  return "OK";
}

ModalItem Button(int16_t left, const char* text) {
  return ModalItem{DialogItemKind::button, 0, left, 20, int16_t(left + 70), text, 0, true, true,
                   MaxItemText_UiDialogTables};
}

}  // namespace

void Install_UiFileChoice(const FileChoiceResponder& responder) { drawn = responder; }

bool Headless_UiFileChoice() { return drawn.answer == nullptr; }

bool Available_UiFileChoice() { return true; }

int16_t Load_UiFileChoice() { return drawn.load != nullptr ? drawn.load() : 0; }

void Unload_UiFileChoice() {
  if (drawn.unload != nullptr) drawn.unload();
}

FileChoiceAnswer Ask_UiFileChoice(const FileChoiceRequest& request) {
  // Recorded before asking, so a cancelled request still appears in Requests.
  asked.push_back(request);
  ModalQuestion q{};
  q.kind = QuestionKind::file;
  q.title = request.prompt;
  q.message = request.message;
  q.items = {Button(90, ConfirmText(request.kind)), Button(0, "Cancel")};
  // Item 1, the confirm button, is the default; item 2, Cancel, is the cancel item.
  q.defaultItem = 1;
  q.cancelItem = 2;
  q.file = request;
  const ModalAnswer answer = Ask_UiResponder(q);
  // A cancel always yields an empty path, even if the responder filled one in.
  return FileChoiceAnswer{answer.confirmed, answer.confirmed ? answer.path : std::string()};
}

FileChoiceAnswer AnswerDrawn_UiFileChoice(const FileChoiceRequest& request) {
  if (drawn.answer == nullptr) return FileChoiceAnswer{false, std::string()};
  return drawn.answer(request);
}

void BringToFront_UiFileChoice() {
  if (drawn.bringToFront != nullptr) drawn.bringToFront();
}

void PushAnswer_UiFileChoice(const std::string& path) { PushPath_UiResponder(path); }

void PushCancel_UiFileChoice() { PushCancel_UiResponder(); }

int32_t PendingAnswers_UiFileChoice() { return PendingAnswers_UiResponder(); }

const std::vector<FileChoiceRequest>& Requests_UiFileChoice() { return asked; }

void Reset_UiFileChoice() {
  ClearAnswers_UiResponder();
  asked.clear();
}
