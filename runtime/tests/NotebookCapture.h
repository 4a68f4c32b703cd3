#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "runtime/Buffer.h"
#include "runtime/Strings.h"
#include "runtime/TermIO.h"

// A test fixture for code that reports to the notebook: while a
// NotebookCapture lives, the buffer heap and the notebook are fresh, nothing is
// echoed to stdout, and `notebook` collects the lines as the terminal is shown
// them.

inline std::vector<std::string> notebook;

namespace notebook_capture {

inline std::string pending;

inline void Capture(ConstStringRef text, bool, bool lineEnd) {
  if (lineEnd) {
    notebook.push_back(pending);
    pending.clear();
  } else {
    pending.append(text.Chars, std::size_t(Length_Strings(text)));
  }
}

}  // namespace notebook_capture

struct NotebookCapture {
  NotebookCapture() {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    Output_TermIO = &notebook_capture::Capture;
    notebook.clear();
    notebook_capture::pending.clear();
  }
  ~NotebookCapture() {
    Output_TermIO = nullptr;
    Shutdown_Buffer();
  }
};
