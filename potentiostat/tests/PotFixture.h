#pragma once
#include <string>
#include <vector>

#include "daq/tests/SimBoardFixture.h"
#include "potentiostat/Z7Set.h"
#include "potentiostat/ZentoTypes.h"
#include "runtime/TermIO.h"

// The interface's fixture with the potentiostat records and the Zento 70
// register layer at their start-up values, and helpers for what went out on
// the amplifier port and into the notebook.
class PotFixture : public SimBoardFixture {
 protected:
  void SetUp() override
  {
    SimBoardFixture::SetUp();
    InitModule_ZentoTypes();
    InitModule_Z7Set();
    SendToHardware_Z7Set = false;
    State_ZentoTypes.RegisterPort = 9;
  }
  void TearDown() override
  {
    Output_TermIO = previousOutput_;
    SimBoardFixture::TearDown();
  }
  std::vector<uint16_t> BusWords(int32_t port = 9)
  {
    std::vector<uint16_t> words;
    for (const SimBusWord& w : CapturedWords_SimWorld())
      if (w.device == device_ && w.port == port) words.push_back(w.word);
    return words;
  }
  void CaptureNotebook()
  {
    notebook_.clear();
    if (Output_TermIO != Capture) previousOutput_ = Output_TermIO;
    Output_TermIO = Capture;
  }
  static void Capture(ConstStringRef text, bool, bool lineEnd)
  {
    if (lineEnd)
      notebook_ += '\n';
    else
      notebook_.append(text.Chars, size_t(Length_Strings(text)));
  }

  static inline std::string notebook_;
  TermIOOutputProc previousOutput_ = Output_TermIO;
};
