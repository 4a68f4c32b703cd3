#pragma once
#include <string>
#include <utility>
#include <vector>

#include "runtime/TermIO.h"

// The notebook's text as a test sees it: the lines ended so far and the
// pending one, plus the redraws forced, collected while the capture lives.
class NotebookCapture {
 public:
  NotebookCapture()
  {
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    savedOutput_ = Output_TermIO;
    savedUpdate_ = Hook_ForceUpdate_TermWindow;
    Current() = this;
    Output_TermIO = [](ConstStringRef text, bool highlighted, bool lineEnd) {
      NotebookCapture& c = *Current();
      if (lineEnd) {
        c.lines.push_back(std::exchange(c.pending, std::string()));
      } else {
        c.pending.append(text.Chars, size_t(Length_Strings(text)));
        if (highlighted) c.highlighted.emplace_back(text.Chars, size_t(Length_Strings(text)));
      }
    };
    Hook_ForceUpdate_TermWindow = [] { ++Current()->updates; };
  }
  ~NotebookCapture()
  {
    Output_TermIO = savedOutput_;
    Hook_ForceUpdate_TermWindow = savedUpdate_;
    Current() = nullptr;
  }
  NotebookCapture(const NotebookCapture&) = delete;
  NotebookCapture& operator=(const NotebookCapture&) = delete;

  // Everything written, lines joined with '\n', the pending part last.
  std::string Text() const
  {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all + pending;
  }
  bool Has(const std::string& part) const { return Text().find(part) != std::string::npos; }
  void Clear()
  {
    lines.clear();
    pending.clear();
    highlighted.clear();
    updates = 0;
  }

  std::vector<std::string> lines;
  std::string pending;
  std::vector<std::string> highlighted;
  int updates = 0;

 private:
  static NotebookCapture*& Current()
  {
    static NotebookCapture* current = nullptr;
    return current;
  }
  TermIOOutputProc savedOutput_ = nullptr;
  void (*savedUpdate_)() = nullptr;
};
