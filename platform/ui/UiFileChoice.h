#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The file-choice service: every "open which file", "save as" and "which
// folder" question of the program goes through here. Without a screen (tests,
// remote control: the default) the answers come from a queue of scripted
// answers, and every request is recorded so a test can see what was asked. A
// drawn dialog answers instead once it is installed. Texts and paths are in
// the program's own character set.

enum class FileChoiceKind : uint8_t {
  openFile = 0,
  saveFile = 1,
  chooseFolder = 2,
};

struct FileChoiceRequest {
  FileChoiceKind kind;
  std::string prompt;                    // the caller's question, the dialog's title
  std::string clientName;                // the program's name
  std::string message;                   // a further line (free space of the volume)
  std::string folder;                    // where the dialog opens; empty: its default place
  std::string defaultName;               // the proposed name of a save
  std::vector<std::string> typeFilters;  // the name patterns the dialog offers
  uint32_t creator;                      // creator code of a new file
  // Which items an open dialog lists; empty: every item.
  std::function<bool(const std::string& name, bool isFolder)> listed;
};

struct FileChoiceAnswer {
  bool chosen;       // false: cancelled
  std::string path;  // what was chosen: a full path, or a bare name typed by the person
};

// A drawn dialog: answers one request modally; bringToFront raises the dialog
// that is still open when another request arrives; load and unload bracket the
// run (load answers a file-system result code, 0 when ready). Any of them may
// be NIL.
struct FileChoiceResponder {
  FileChoiceAnswer (*answer)(const FileChoiceRequest& request);
  void (*bringToFront)();
  int16_t (*load)();
  void (*unload)();
};

// Installs the drawn dialog; a responder without an answer procedure returns to
// the scripted answers. The questions go through the program's one responder
// (UiResponder): they are recorded there too, and the scripted answers below
// share its one queue.
void Install_UiFileChoice(const FileChoiceResponder& responder);
bool Headless_UiFileChoice();
// Whether questions can be answered at all; the scripted answers always can.
bool Available_UiFileChoice();
int16_t Load_UiFileChoice();
void Unload_UiFileChoice();

// Asks the question: records it, then lets the drawn dialog or the next
// scripted answer (none left: cancel) answer it.
FileChoiceAnswer Ask_UiFileChoice(const FileChoiceRequest& request);
// The installed drawn dialog's answer (cancel when none is installed); the
// responder calls it for file questions.
FileChoiceAnswer AnswerDrawn_UiFileChoice(const FileChoiceRequest& request);
void BringToFront_UiFileChoice();

// The scripted answers, in the order they are given (the responder's queue).
void PushAnswer_UiFileChoice(const std::string& path);
void PushCancel_UiFileChoice();
int32_t PendingAnswers_UiFileChoice();

// Every request asked so far, oldest first.
const std::vector<FileChoiceRequest>& Requests_UiFileChoice();
// Empties the answer queue and the record of requests.
void Reset_UiFileChoice();
