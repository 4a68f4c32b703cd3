/*
 * Supplies the screenless defaults of the alert hooks, which write every message as an alert line
 * in the notebook. They stay in place until the module owning an alert replaces its pointer.
 */
#include "storage/Hooks.h"

#include <initializer_list>

#include "runtime/TermIO.h"
#include "storage/IOFiles.h"

namespace {

void NotebookAlert(ConstStringRef message) { WriteAlertLine_TermIO(message); }

// The line is the text, then ": ", then the message for the last file result.
void NotebookIOError(ConstStringRef text) {
  char line[128];
  char reason[80];
  Assign_Strings(line, text);
  Concat_Strings(line, ": ");
  Message_IOFiles(GetError_IOFiles(), reason);
  Concat_Strings(line, reason);
  WriteAlertLine_TermIO(line);
}

int32_t NotebookChoice(ConstStringRef message, ConstStringRef, ConstStringRef, ConstStringRef,
                       int32_t defaultButton) {
  WriteAlertLine_TermIO(message);
  // With no one to answer, the default button is the choice; a default outside 1..3, such as 0,
  // becomes 1.
  return defaultButton >= 1 && defaultButton <= 3 ? defaultButton : 1;
}

}  // namespace

AlertMessageProc Hook_OK_Alert = NotebookAlert;
AlertMessageProc Hook_IOError_Alert = NotebookIOError;
AlertChoiceProc Hook_Choice_Alert = NotebookChoice;
AlertMessageProc Hook_AlertAndExit_MacEnv = NotebookAlert;

namespace {

void SilentBeep() {}

void NotebookBigAlert(ConstStringRef text0, ConstStringRef text1, ConstStringRef text2,
                      ConstStringRef text3) {
  // Empty texts are skipped, so an alert with two texts writes two lines.
  for (ConstStringRef text : {text0, text1, text2, text3})
    if (Length_Strings(text) > 0)
      WriteAlertLine_TermIO(text);
}

}  // namespace

void (*Hook_Beep_Alert)() = SilentBeep;
BigAlertProc Hook_Big_Alert = NotebookBigAlert;
