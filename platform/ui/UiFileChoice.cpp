#include "platform/ui/UiFileChoice.h"

#include <deque>

namespace {

FileChoiceResponder drawn{nullptr, nullptr, nullptr, nullptr};
std::deque<FileChoiceAnswer> scripted;
std::vector<FileChoiceRequest> asked;

}  // namespace

void Install_UiFileChoice(const FileChoiceResponder& responder) { drawn = responder; }

bool Headless_UiFileChoice() { return drawn.answer == nullptr; }

bool Available_UiFileChoice() { return true; }

int16_t Load_UiFileChoice() { return drawn.load != nullptr ? drawn.load() : 0; }

void Unload_UiFileChoice() {
  if (drawn.unload != nullptr) drawn.unload();
}

FileChoiceAnswer Ask_UiFileChoice(const FileChoiceRequest& request) {
  asked.push_back(request);
  if (drawn.answer != nullptr) return drawn.answer(request);
  // Nobody is there to answer: a question without a scripted answer is
  // cancelled rather than left waiting.
  if (scripted.empty()) return FileChoiceAnswer{false, std::string()};
  FileChoiceAnswer answer = scripted.front();
  scripted.pop_front();
  return answer;
}

void BringToFront_UiFileChoice() {
  if (drawn.bringToFront != nullptr) drawn.bringToFront();
}

void PushAnswer_UiFileChoice(const std::string& path) {
  scripted.push_back(FileChoiceAnswer{true, path});
}

void PushCancel_UiFileChoice() { scripted.push_back(FileChoiceAnswer{false, std::string()}); }

int32_t PendingAnswers_UiFileChoice() { return int32_t(scripted.size()); }

const std::vector<FileChoiceRequest>& Requests_UiFileChoice() { return asked; }

void Reset_UiFileChoice() {
  scripted.clear();
  asked.clear();
}
