/*
 * Shared fixture and helpers for the generation-8 tests. The helpers cover notebook and question
 * queries and run Python scripts from the test data's parent folder. SetUp initialises the buffer,
 * terminal, alert, responder, stimulus, acquisition and pulsed-file modules in a fixed order. A
 * test then writes its file set with MakeSet. Each test gets its own IOTestFolder, whose root
 * becomes the common path in the settings.
 */
#pragma once
// What the generation-8 tests share: the modules set up headless in a fresh
// folder, questions answered by the responder and recorded, and the script
// that writes a generation-8 file set (v8_set.py, see its usage).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "appenv/Alert.h"
#include "daq/BrioBase.h"
#include "datafiles/Convert8to9.h"
#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFile.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/TreeFiles.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"

namespace v8 {

inline ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size()) - 1); }

// True if any notebook line contains the text anywhere, not only as the whole line.
inline bool NotebookHas(const std::string& text) {
  for (const std::string& line : NotebookLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// The messages of the questions the responder has recorded, in the responder's order.
inline std::vector<std::string> Questions() {
  std::vector<std::string> texts;
  for (const AskedQuestion& q : Asked_UiResponder()) texts.push_back(q.message);
  return texts;
}

// Runs the script with /usr/bin/python3 and returns all it printed, stderr included through 2>&1.
// The script path is quoted, but the arguments go through as given, so callers quote their own
// paths. A pipe that fails to open gives an empty string.
inline std::string Script(const std::string& name, const std::string& arguments) {
  const std::string script = (std::filesystem::path(QUORIX_TEST_DATA) / ".." / name).lexically_normal().string();
  FILE* pipe = popen(("/usr/bin/python3 '" + script + "' " + arguments + " 2>&1").c_str(), "r");
  std::string text;
  char chunk[1024];
  size_t n;
  while (pipe != nullptr && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
  if (pipe != nullptr) pclose(pipe);
  return text;
}

class V8World : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_Alert();
    Reset_UiResponder();
    InitModule_StimBase();
    InitModule_BrioBase();
    ProgramKind_StimBase = KindPatchClamp_StimBase;
    // The whole settings record is zeroed so no field carries over from an earlier test; only the
    // fields set below differ from zero.
    std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
    Settings_Setup.ShownTraces = 1;
    Settings_Setup.CurrentIn = 3;
    Settings_Setup.VoltageIn = 4;
    Settings_Setup.HoldOut = 2;
    std::snprintf(Settings_Setup.CommonPath, sizeof Settings_Setup.CommonPath, "%s", folder.Root().c_str());
    State_StimBase.MaxSamplePoints = 100000;
    State_StimBase.MaxStimPoints = 100000;
    InitModule_Stim();
    InitModule_StimFile();
    InitModule_Pulsed();
    InitModule_PulsedFile();
    InitOldModules_Convert8to9();
  }

  // Writes the script's set under base (in the test's folder); its path
  // without extension.
  std::string MakeSet(const std::string& base, int32_t version = 8, bool big = false) {
    const std::string path = folder / base;
    // EXPECT rather than ASSERT, so a failed script is reported and the path is still returned.
    EXPECT_EQ(Script("v8_set.py", "set '" + path + "' " + std::to_string(version) + (big ? " big" : "")),
              "written\n");
    return path;
  }

  // A member, so it is constructed before SetUp runs and its root can go into the settings there.
  IOTestFolder folder;
};

}  // namespace v8
