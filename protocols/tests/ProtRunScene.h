#pragma once
// A protocol pool built event by event, and the run controller's tick driven
// on the virtual clock: each case writes its protocols as lists of events
// (type, delay, parameters poked at their record offsets), starts one, and
// runs main-loop passes while time moves on.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "acquisition/StimRun.h"
#include "display/ControlDialog.h"
#include "platform/sys/SysClock.h"
#include "platform/sys/tests/Restore.h"
#include "platform/ui/UiResponder.h"
#include "proteditor/ProtDialog.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtMacros.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtRunProcs.h"
#include "runtime/Buffer.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

// One event as a case writes it.
struct SceneEvent {
  uint8_t type;
  double delay = 0.0;
  std::function<void(uint8_t* record)> fill = nullptr;
  bool skip = false;
};

// Byte pokes of an event record.
template <class T>
inline void Poke(uint8_t* record, int32_t at, T value) {
  std::memcpy(record + at, &value, sizeof value);
}
inline void PokeText(uint8_t* record, int32_t at, const char* text) { std::strcpy(reinterpret_cast<char*>(record + at), text); }

class ProtRunScene : public ::testing::Test {
 protected:
  void SetUp() override {
    SetVirtual_SysClock(true, VirtualStart);
    AttachDriver_SysClock();
    InitModule_Buffer();
    InitModule_StimBase();
    AmplOnly_StimBase = false;
    Settings_Setup.MinWaitTime = 0.1;
    Settings_Setup.WriteEvents = true;
    Settings_Setup.WipeAtStart = false;
    InitModules_ProtDialog();
    InitModule_ProtRun();
    constexpr int32_t sizes[] = {10, 48, 304};
    ProtocolTree_ProtBase = Define_Tree("Protocol.VN", 3, sizes, sizes, nullptr, nullptr, nullptr);
    ASSERT_NE(ProtocolTree_ProtBase, nullptr);
    ProtocolRoot_ProtBase = Create_Tree(ProtocolTree_ProtBase, nullptr);
    ClearAnswers_UiResponder();
    // Every Command event tells the scene its text and the time it ran at,
    // and may take time: a text "run 1.5" runs for 1.5 s.
    Hook_ExecuteString_MacrosTools = [](ConstStringRef text) {
      std::string line(text.Chars, size_t(Length_Strings(text)));
      Current().ran.push_back({line, GetTime_RealTime()});
      Current().repeatTexts.push_back(RepeatText_ProtRun);
      if (line.rfind("run ", 0) == 0) Advance_SysClock(std::atof(line.c_str() + 4));
      return line != "fail";
    };
    current = this;
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    Output_TermIO = [](ConstStringRef text, bool highlighted, bool lineEnd) {
      ProtRunScene& scene = Current();
      if (!lineEnd) {
        scene.pending.append(text.Chars, size_t(Length_Strings(text)));
        scene.pendingAlert = scene.pendingAlert || highlighted;
        return;
      }
      scene.lines.push_back(scene.pending);
      if (scene.pendingAlert) scene.alerts.push_back(scene.pending);
      scene.pending.clear();
      scene.pendingAlert = false;
    };
  }
  void TearDown() override {
    StopProtocol_ProtRun();
    Shutdown_Tree(ProtocolTree_ProtBase);
    ProtocolTree_ProtBase = nullptr;
    ProtocolRoot_ProtBase = nullptr;
    Protocol_ProtBase = nullptr;
    Event_ProtBase = nullptr;
    // No scene here runs two minutes of its own time; a protocol that never
    // ends runs RunToEnd's passes to their limit of ten minutes.
    EXPECT_LT(Now_SysClock() - VirtualStart, 120.0) << "seconds on the virtual clock";
    DetachDriver_SysClock();
    SetVirtual_SysClock(false);
    Output_TermIO = nullptr;
    current = nullptr;
  }

  static ProtRunScene& Current() { return *current; }

  // Appends a protocol; levels follow the block events.
  int32_t AddProtocol(const char* name, const std::vector<SceneEvent>& events) {
    auto* protocol = static_cast<uint8_t*>(Create_Tree(ProtocolTree_ProtBase, ProtocolRoot_ProtBase));
    EXPECT_NE(protocol, nullptr);
    PokeText(protocol, 4, name);
    int16_t level = 0;
    for (const SceneEvent& e : events) {
      auto* record = static_cast<uint8_t*>(Create_Tree(ProtocolTree_ProtBase, protocol));
      EXPECT_NE(record, nullptr);
      int16_t own = level;
      if (e.type == 15 || e.type == 16) own = int16_t(level);  // ELSIF, ELSE inside the IF
      if (e.type == 34 || e.type == 35) own = level;           // END_IF, END_REPEAT inside
      if (e.type == 14 || e.type == 22) ++level;
      if (e.type == 34 || e.type == 35) --level;
      if (e.type == 5) own = 0;
      Poke<int16_t>(record, 4, own);
      record[6] = e.type;
      record[7] = e.skip ? 1 : 0;
      Poke<double>(record, 40, e.delay);
      if (e.fill) e.fill(record);
    }
    return Entries_Tree(ProtocolRoot_ProtBase);
  }

  // Starts pool protocol n as the control window does.
  void Start(int32_t n) {
    char message[128] = "";
    ASSERT_TRUE(ExecProtocol_ControlDialog(n, message)) << message;
    ASSERT_TRUE(State_StimBase.ProtocolRunning);
  }

  // Main-loop passes every dt seconds until the protocol ends (or the limit).
  void RunToEnd(double dt = 0.01, double limit = 600.0) {
    const double end = GetTime_RealTime() + limit;
    while ((State_StimBase.ProtocolRunning || State_StimBase.Acquiring) && GetTime_RealTime() < end) {
      NextProtocol_ProtRun();
      Advance_SysClock(dt);
    }
    EXPECT_FALSE(State_StimBase.ProtocolRunning) << "the protocol did not end";
  }

  // The times (relative to t0) at which the Command texts ran.
  std::vector<double> TimesOf(const std::string& text, double t0) const {
    std::vector<double> times;
    for (const auto& r : ran)
      if (r.first == text) times.push_back(r.second - t0);
    return times;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& r : ran) texts.push_back(r.first);
    return texts;
  }

  static SceneEvent Command(const char* text, double delay = 0.0) {
    return SceneEvent{18, delay, [text](uint8_t* r) { PokeText(r, 48, text); }};
  }

  bool HasLine(const std::string& text) const {
    for (const std::string& line : lines)
      if (line == text) return true;
    return false;
  }
  bool HasLineStarting(const std::string& text) const {
    for (const std::string& line : lines)
      if (line.rfind(text, 0) == 0) return true;
    return false;
  }

  std::vector<std::pair<std::string, double>> ran;
  std::vector<std::string> repeatTexts;  // the REPEAT display as each Command ran
  std::vector<std::string> lines;
  std::vector<std::string> alerts;
  std::string pending;
  bool pendingAlert = false;
  static constexpr double VirtualStart = 1000.0;
  static inline ProtRunScene* current = nullptr;
};
