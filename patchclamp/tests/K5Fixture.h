/*
 * Test fixture that extends the simulated board fixture with the amplifier engine's modules,
 * initialised in a fixed order after the board fixture, and clears the engine error. Helpers pick
 * the simulated world's captured bus words and port runs out by this fixture's device and a port.
 * Notebook output can be redirected into a shared string; TearDown puts back the output procedure
 * that was in place before.
 */
#pragma once
#include <string>
#include <vector>

#include "daq/tests/SimBoardFixture.h"
#include "patchclamp/K5AD.h"
#include "patchclamp/K5Auto.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5Error.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5Scale.h"
#include "patchclamp/K5Select.h"
#include "patchclamp/K5Selector.h"
#include "patchclamp/K5Set.h"
#include "patchclamp/K5Types.h"
#include "patchclamp/Kova5Base.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"

// The interface's fixture with the amplifier engine's modules at their
// start-up values, and helpers for what went out on the amplifier port.
class K5Fixture : public SimBoardFixture {
 protected:
  void SetUp() override
  {
    SimBoardFixture::SetUp();
    InitModule_Buffer();
    InitModule_K5Base();
    InitModule_Kova5Base();
    InitModule_K5Set();
    InitModule_K5Select();
    LoadDefaults_K5Scale();
    InitModule_K5Panel();
    InitModule_K5Auto();
    // Cleared so each test sees only the errors its own calls raise.
    Error_K5Error = 0;
  }
  void TearDown() override
  {
    Output_TermIO = previousOutput_;
    SimBoardFixture::TearDown();
  }
  // The bus words of a port since capture began.
  std::vector<uint16_t> BusWords(int32_t port = 9)
  {
    // Port 9 is the default.
    std::vector<uint16_t> words;
    for (const SimBusWord& w : CapturedWords_SimWorld())
      if (w.device == device_ && w.port == port) words.push_back(w.word);
    return words;
  }
  std::vector<std::vector<uint16_t>> PortRuns(int32_t port)
  {
    std::vector<std::vector<uint16_t>> runs;
    for (const SimPortRun& run : CapturedRuns_SimWorld())
      if (run.device == device_ && run.port == port && !run.samples.empty()) runs.push_back(run.samples);
    return runs;
  }
  // The notebook's text from now on.
  void CaptureNotebook()
  {
    notebook_.clear();
    // The previous procedure is saved only when it is not already Capture, so a second
    // CaptureNotebook cannot make TearDown "restore" Capture itself.
    if (Output_TermIO != Capture) previousOutput_ = Output_TermIO;
    Output_TermIO = Capture;
  }
  static void Capture(ConstStringRef text, bool, bool lineEnd)
  {
    // A line end adds only a newline and ignores the text; otherwise the text is appended by its
    // length.
    if (lineEnd)
      notebook_ += '\n';
    else
      notebook_.append(text.Chars, size_t(Length_Strings(text)));
  }

  // Static because Capture is a plain procedure with no object; CaptureNotebook empties it.
  static inline std::string notebook_;
  // Initialised at construction, so TearDown restores the right procedure even when no capture was
  // started.
  TermIOOutputProc previousOutput_ = Output_TermIO;
};
