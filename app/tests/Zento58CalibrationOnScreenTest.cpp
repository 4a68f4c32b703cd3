// The patch-clamp program calibrating its Zento 58 as a new user does, from
// the amplifier menu's "Calibrate" item on the lab a first run finds, started
// in a folder of its own (as `make run` starts it from the source tree) with
// a fresh user's folder:
// - amplifier 1 (the lab's Zento 51 board) against the range file that
//   ships beside the program;
// - amplifier 2 (the lab's Kova 6 board), every prompt answered Continue as
//   the lab's bench shields the probe or connects the model circuit.
// What the boards' EEPROMs hold afterwards is compared with their models.
// A quit signal while a calibration asks or measures ends the program soon,
// the calibration ending as an abort does, storing nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "ampcalibration/K5CalibMenu.h"
#include "app/MainMenus.h"
#include "app/Stellion.h"
#include "app/tests/WholeProgram.h"
#include "display/ControlDialog.h"
#include "patchclamp/K5Auto.h"
#include "patchclamp/K5EEPROM.h"
#include "patchclamp/K5Scale.h"
#include "platform/sim/SimKova6.h"
#include "platform/sim/SimLab.h"
#include "platform/sim/SimZento5x.h"
#include "platform/sys/SysClock.h"
#include "platform/sys/SysFiles.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z5EEPROM.h"
#include "potentiostat/Z5Scale.h"
#include "potpanels/PotDialog.h"
#include "potpanels/PotDialogInternal.h"
#include "potpanels/PotMenus.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "storage/GLP.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"

namespace {

// When the program is told to quit (SIGTERM): while "Calibrate amplifier 1 ?"
// is open, a second into amplifier 1's measurements, half a minute into
// amplifier 2's, or as the 10 MOhm prompt of amplifier 2 is answered.
enum class Quit { never, atFirstQuestion, inFirstRun, inSecondRun, at10MOhm };

// What the person does at the questions.
struct Plan {
  bool first = false;   // "Calibrate amplifier 1 ?"
  bool second = false;  // "Calibrate amplifier 2 ?"
  Quit quit = Quit::never;
  bool abort = false;   // "Abort" at amplifier 2's prompt to connect the model circuit at 10 MOhm
  int32_t mode = -1;    // the electrode mode chosen in the window before "Calibrate" (-1: none)
  bool look = false;    // only the electrode mode looked at, then quit: no calibration
};

struct Watched {
  Plan plan;
  int step = 0;
  int repeated = 0;  // prompts shown again since what they asked for is not there
  double deadline = 0.0;
  std::vector<std::string> questions;  // every question's visible texts
  size_t notebookMark = 0;
  std::vector<std::string> notebook;   // the notebook from "Calibrate" on
  std::vector<uint8_t> zento, kova;    // the boards' EEPROMs after the run
  std::string report;                  // the self-test report of a failed calibration
  std::vector<int32_t> shown;          // the notebook's length each time the screen was shown
  std::vector<std::pair<double, std::string>> clock;  // the control window's clock each time, and when
  double quitAfter = 0.0;              // the signal comes once the clock passed this (0: not yet due)
  double signalled = 0.0;              // when the signal came (0: never)
  double ended = 0.0;                  // when the program had ended
  double readAt = 0.0;                 // when the window's readings are read after the run
  std::string current2;                // the Amplifier-2 column's I-cell then
  std::vector<std::string> asked;      // every question asked, the person's or not
  // The potentiostat's electrode mode (0 three electrodes, 1 four) as its
  // board has it and as the window shows it, before "Calibrate" and after.
  int32_t modeBefore = -1, shownBefore = -1, modeAfter = -1, shownAfter = -1;
};
Watched R;

constexpr int Done = 9;
// The day the calibration runs, at noon UTC: 9 March 2027.
constexpr double CalibrationDay = 1804593600.0;
constexpr const char* CalibrationDate = "09-Mar-2027";

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

int32_t SwitchedMode() { return (Register_SimZento5x(Instrument_SimLab(), 1, 32) & 4) != 0 ? 1 : 0; }
int32_t ShownMode() { return int32_t(potdialog::Value(ElectrModeItem_PotDialog)); }

// What the program's signal handler does: nobody is taken to be at the
// screen any more, and the quit is asked for.
void Signal() {
  R.signalled = Now_SysClock();
  SetScripted_UiResponder(true);
  QuitBySignal_MainMenus = true;
  PostQuit_UiEvents();
}

int16_t Button(const ModalQuestion& q, const char* text) {
  for (size_t i = 0; i < q.items.size(); ++i)
    if (q.items[i].visible && q.items[i].text == text) return int16_t(i + 1);
  return 0;
}

ModalAnswer Person(ModalQuestion& q) {
  std::string text;
  for (const ModalItem& item : q.items)
    if (item.visible) text += item.text + "\r";
  R.questions.push_back(text);
  ModalAnswer a{};
  a.confirmed = true;
  a.item = q.defaultItem > 0 ? q.defaultItem : 1;
  const auto answer = [&](const char* button) {
    a.item = Button(q, button);
    a.confirmed = a.item == q.defaultItem;
  };
  if (Has(text, "Calibrate amplifier 1 ?") && R.plan.quit == Quit::atFirstQuestion) {
    // The open question gives way to the signal as the drawn one does: it
    // is cancelled.
    Signal();
    a.item = q.cancelItem;
    a.confirmed = false;
  } else if (Has(text, "Calibrate amplifier 1 ?")) {
    answer(R.plan.first ? "Yes" : "No");
    if (R.plan.quit == Quit::inFirstRun) R.quitAfter = Now_SysClock() + 1.0;
  } else if (Has(text, "Calibrate amplifier 2 ?"))
    answer(R.plan.second ? "Yes" : "No");
  else if (R.plan.abort && Has(text, "10 MOhm") && Button(q, "Abort") != 0)
    answer("Abort");
  else if (Button(q, "Continue") != 0) {
    // The person only answers: the lab's bench does what is asked. A prompt
    // that comes back again and again is given up.
    const bool again = Has(text, "does not seem") || Has(text, "Something seems");
    R.repeated += again ? 1 : 0;
    answer(R.repeated > 3 ? "Abort" : "Continue");
    // The signal comes as the person lets the pipette offsets be measured.
    if (Has(text, "10 MOhm") && R.plan.quit == Quit::at10MOhm && R.signalled == 0.0) Signal();
  }
  return a;
}

int32_t NotebookLength() {
  BufferDescriptor* list = Lookup_Buffer("/Shell/List");
  return list != nullptr ? RecordCount_BufferText(list) : 0;
}

// The display as a person has it: each time the program shows the screen,
// how far the notebook had got.
void Shown(double) {
  R.shown.push_back(NotebookLength());
  if (Dialog_ControlDialog.isOpen && Dialog_ControlDialog.items != nullptr)
    R.clock.emplace_back(Now_SysClock(), Dialog_ControlDialog.items[TimeItem_ControlDialog]->text);
}

// The control window's clock went on through the calibration: on the screen
// no minute of it passed without the clock shown changing.
void ExpectTheClockTicked() {
  ASSERT_GE(R.clock.size(), size_t(2));
  EXPECT_GT(R.clock.back().first - R.clock.front().first, 60.0) << "a calibration of minutes";
  double changed = R.clock.front().first, longest = 0.0;
  for (size_t i = 1; i < R.clock.size(); ++i) {
    if (R.clock[i].second == R.clock[i - 1].second) continue;
    longest = std::max(longest, R.clock[i].first - changed);
    changed = R.clock[i].first;
  }
  longest = std::max(longest, R.clock.back().first - changed);
  EXPECT_LT(longest, 60.0) << "the clock stood still for " << longest << " s, at " << R.clock.back().second;
}

void Finish() {
  InstallBackend_UiEvents(InputBackend{nullptr});
  R.step = Done;
  PostQuit_UiEvents();
}

void Steps(int32_t, void*) {
  if (R.step < Done && Now_SysClock() > R.deadline) {
    ADD_FAILURE() << "step " << R.step << " not reached in time";
    Finish();
    return;
  }
  switch (R.step) {
    case 0:  // the windows are up: "Calibrate" in the amplifier menu
      if (!Dialog_PotBase.isOpen || AmplMenu_PotMenus == 0 || CalibrateItem_PotMenus == 0) return;
      if (R.plan.mode >= 0 && ShownMode() != R.plan.mode) {
        // The person's own electrode mode first, chosen in the window.
        whole_program::Play(&Dialog_PotBase, ElectrModeItem_PotDialog, R.plan.mode);
        return;
      }
      R.notebookMark = NotebookLines().size();
      R.modeBefore = SwitchedMode();
      R.shownBefore = ShownMode();
      if (R.plan.look) return Finish();
      InstallBackend_UiEvents(InputBackend{Shown});
      Install_UiResponder(ModalResponder{Person});
      PostMenuChoice_UiEvents(AmplMenu_PotMenus, CalibrateItem_PotMenus);
      R.step = 1;
      return;
    case 1: {  // the calibration ended with the amplifier initialised again
      const std::vector<std::string> all = NotebookLines();
      if (R.plan.quit == Quit::inSecondRun && R.quitAfter == 0.0)
        for (size_t i = R.notebookMark; i < all.size(); ++i)
          if (Has(all[i], "Zento58/2: Calibrating ...")) R.quitAfter = Now_SysClock() + 30.0;
      if (R.quitAfter > 0.0 && R.signalled == 0.0 && Now_SysClock() > R.quitAfter) Signal();
      bool ended = false;
      for (size_t i = R.notebookMark; i < all.size(); ++i)
        ended |= Has(all[i], "has been re-initialized.") || Has(all[i], "failed be initialize.");
      if (!ended) return;
      R.notebook.assign(all.begin() + std::ptrdiff_t(R.notebookMark), all.end());
      R.readAt = Now_SysClock() + 3.0;
      R.step = 2;
      return;
    }
    case 2: {  // the window's readings a few seconds later, as the person sees them
      if (Now_SysClock() < R.readAt) return;
      const DialogItem* item =
          Dialog_PotBase.items != nullptr && ICell2Item_PotDialog <= Dialog_PotBase.lastItem
              ? Dialog_PotBase.items[ICell2Item_PotDialog]
              : nullptr;
      if (item != nullptr) R.current2 = item->text;
      R.modeAfter = SwitchedMode();
      R.shownAfter = ShownMode();
      Finish();
      return;
    }
    default:
      return;
  }
}

void StartProgram() {
  // The program's clock reads the calibration day.
  SetVirtualWall_SysClock(CalibrationDay);
  Check_GLP = false;
  R.deadline = Now_SysClock() + 5000.0;
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.05, 0.05, Steps, nullptr);
  Run_Stellion(KindPatchClamp_StimBase, false);
  R.ended = Now_SysClock();
  if (R.notebook.empty()) {
    const std::vector<std::string> all = NotebookLines();
    if (R.notebookMark < all.size()) R.notebook.assign(all.begin() + std::ptrdiff_t(R.notebookMark), all.end());
  }
  RemoveEventLoopTimer_UiEvents(timer);
  Install_UiResponder(ModalResponder{nullptr});
  SetScripted_UiResponder(false);
  QuitBySignal_MainMenus = false;
}

// What ships beside quorix lies beside the program, and only there; a copy
// goes in under another name first, so that a test beside this one never
// reads half a file.
void ShipBesideTheProgram() {
  char programFolder[256] = {};
  ProgramFolder_SysFiles(programFolder, 255);
  const std::filesystem::path shipped(QUORIX_SHIPPED_FOLDER), beside(programFolder);
  const auto overwrite = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
  std::filesystem::copy(shipped / "Setup_Protocols", beside / "Setup_Protocols", overwrite);
  for (const char* name : {"Quorix.hlp", "Selftest_1x0.ZN5", "Ranges_1x0.ZN5", "Selftest_9x8.KOVA"}) {
    const std::filesystem::path part = beside / (std::string(name) + "." + std::to_string(::getpid()));
    std::filesystem::copy_file(shipped / name, part, overwrite);
    std::filesystem::rename(part, beside / name);
  }
}

std::vector<uint8_t> Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The run on the lab a first run finds (or on the world a world file
// describes), in a fresh user's folder (or the one given, as a later start
// finds it), from a working folder that holds nothing of the program's.
void RunInAnotherFolder(const Plan& plan, const std::string& world = "", const IOTestFolder* given = nullptr) {
  IOTestFolder fresh, elsewhere;
  const IOTestFolder& home = given != nullptr ? *given : fresh;
  std::string root = home.Root();
  root.pop_back();
  ::setenv("QUORIX_HOME", root.c_str(), 1);
  ShipBesideTheProgram();
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere.Root());
  R = Watched{};
  R.plan = plan;
  // The limits file is named at the first calibration of a run of the
  // program: an earlier run in this process named one in its own folders.
  RangesName_K5CalibMenu[0] = 0;
  std::string worldFile;
  if (!world.empty()) {
    worldFile = home / "world.txt";
    std::ofstream(worldFile) << world;
  }
  whole_program::Run(std::vector<std::string>{"-nologo"}, worldFile, StartProgram);
  for (const AskedQuestion& q : Asked_UiResponder()) R.asked.push_back(q.message);
  std::filesystem::current_path(before);
  // The boards' EEPROM images the world keeps in the user's folder.
  R.zento = Contents(home / "sim/zento5x-1.eep");
  R.kova = Contents(home / "sim/kova6.eep");
  // The self-test report a failed calibration leaves, to say why.
  for (const auto& entry : std::filesystem::directory_iterator(home.Root()))
    if (entry.path().filename().string().rfind("Protocol", 0) == 0) {
      std::ifstream in(entry.path());
      R.report.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
}

std::string Listed(const std::vector<std::string>& lines, const char* open = "", const char* close = "\n") {
  std::string text;
  for (const std::string& line : lines) text += open + line + close;
  return text;
}

bool Asked(const char* part) {
  for (const std::string& q : R.questions)
    if (Has(q, part)) return true;
  return false;
}

bool Wrote(const char* part) {
  for (const std::string& line : R.notebook)
    if (Has(line, part)) return true;
  return false;
}

K5ScaleRecord KovaScale() {
  K5ScaleRecord k{};
  char message[256] = {};
  const size_t at = size_t(ScalePage_K5EEPROM(0, false)) * 256;
  if (R.kova.size() < at + 2048 || !RecordToScale_K5EEPROM(R.kova.data() + at, k, message))
    ADD_FAILURE() << "no scale record in the Kova board's EEPROM: " << message;
  return k;
}

// The amplifier initialised again after a calibration keeps the electrode
// mode the person had (it came back in the three-electrode mode).
void ExpectTheElectrodeModeKept() {
  ASSERT_GE(R.modeBefore, 0);
  EXPECT_EQ(R.modeAfter, R.modeBefore) << "the board's electrode mode";
  EXPECT_EQ(R.shownBefore, R.modeBefore);
  EXPECT_EQ(R.shownAfter, R.modeBefore) << "the window's electrode mode";
}

TEST(Zento58CalibrationOnScreen, AmplifierOneFindsTheShippedRangeFile) {
  RunInAnotherFolder(Plan{true, false});
  const std::string questions = Listed(R.questions, "[", "]\n");
  ASSERT_FALSE(Asked("Cannot calibrate without")) << questions;
  ASSERT_TRUE(Asked("was successfully calibrated.")) << questions << Listed(R.notebook) << R.report;

  ASSERT_GE(R.zento.size(), size_t(ScalePage_Z5EEPROM * 256 + ScaleImageSize_Z5EEPROM));
  Z5ScaleRecord s{};
  char message[256] = {};
  ASSERT_TRUE(ImageToScale_Z5EEPROM(R.zento.data() + ScalePage_Z5EEPROM * 256, s, message)) << message;
  EXPECT_EQ(std::string(s.CalibrationDate, strnlen(s.CalibrationDate, sizeof s.CalibrationDate)), CalibrationDate);
  // The lab's board is ideal but for its bandwidths.
  const SimZento5xErrors e;
  EXPECT_NEAR(s.MuxGain, 1.0 / e.mux_gain, 0.005 / e.mux_gain);
  EXPECT_NEAR(s.MuxOffset, -e.mux_offset, 0.3e-3);
  for (int32_t k = 2; k <= 11; ++k) EXPECT_NEAR(s.CurrentOutFactor[k], e.current_factor[k], 0.005) << k;
  for (int32_t g = 0; g < 4; ++g) EXPECT_NEAR(s.VoltageOutFactor[g], e.voltage_factor[g], 0.005) << g;
  ExpectTheElectrodeModeKept();
  ExpectTheClockTicked();
}

// The lab's Kova 6 board as the lab builds it: its truths are the model's
// own values.
TEST(Zento58CalibrationOnScreen, AmplifierTwoRunsToItsEndOnTheLabsBench) {
  RunInAnotherFolder(Plan{false, true});
  const std::string questions = Listed(R.questions, "[", "]\n"), notebook = Listed(R.notebook);
  EXPECT_TRUE(Asked("Calibration successful.")) << questions << notebook;
  EXPECT_FALSE(Asked("Something seems to be connected")) << questions;
  EXPECT_FALSE(Asked("The switch does not seem to be in the 10 MOhm position.")) << questions;
  EXPECT_FALSE(Wrote("while generating C-fast table.")) << notebook;
  for (const char* line : {"Scale record saved.", "CFast Table saved.", "Calibrating VpOffset successful."})
    EXPECT_TRUE(Wrote(line)) << line << "\n" << notebook;

  // Each line of the calibration's progress was on the screen before the
  // next one was written.
  std::vector<size_t> progress;
  for (size_t i = 0; i < R.notebook.size(); ++i)
    if (Has(R.notebook[i], "Zento58/2: ")) progress.push_back(R.notebookMark + i);
  ASSERT_GE(progress.size(), size_t(5)) << notebook;
  for (size_t p = 0; p + 1 < progress.size(); ++p) {
    bool seen = false;
    for (int32_t length : R.shown) seen |= size_t(length) > progress[p] && size_t(length) <= progress[p + 1];
    EXPECT_TRUE(seen) << "not shown: " << R.notebook[progress[p] - R.notebookMark];
  }

  // The board is back in its working state: the Amplifier-2 column shows
  // what flows through the model circuit the calibration left on the probe,
  // some pA through its 10 MOhm (it showed about 100 uA, the board's current
  // monitor scaled as the potentiostat's).
  EXPECT_NE(R.current2.find(" pA"), std::string::npos) << "I-cell: " << R.current2;
  ExpectTheElectrodeModeKept();
  ExpectTheClockTicked();

  const K5ScaleRecord k = KovaScale();
  EXPECT_EQ(std::string(k.CalibDate), CalibrationDate);
  const SimKova6Config truth;
  EXPECT_NEAR(k.MuxAmpGain, truth.mux_amp_gain, 0.005);
  EXPECT_NEAR(k.kCFastAmp, 1e-12 / truth.cfast_unit, 0.005 * 1e-12 / truth.cfast_unit);
  EXPECT_NEAR(k.kCSlow, truth.cslow_k, 0.005 * truth.cslow_k);
  EXPECT_NEAR(k.kGLeak, truth.gleak_k, 0.005 * truth.gleak_k);
  EXPECT_NEAR(k.InjCap[2], truth.inj_cap[0], 0.01 * truth.inj_cap[0]);
  EXPECT_NEAR(k.InjCap[3], truth.inj_cap[1], 0.01 * truth.inj_cap[1]);
  EXPECT_NEAR(k.kVpOffset, truth.vp_slope, 0.005 * truth.vp_slope);
  for (int g = 0; g < 4; ++g)
    EXPECT_NEAR(k.CCOffsetDac[g], truth.cc_zero[g] + k.AdcOffset / truth.cc_dac_step, 16.0) << g;
  EXPECT_NEAR(k.F2OffsetDac[0], truth.f2_zero[0] + k.AdcOffset / truth.f2_offset_step, 4.0);

  K5CFastTable table{};
  char message[256] = {};
  const size_t at = size_t(CFastPage_K5EEPROM(0)) * 256;
  ASSERT_GE(R.kova.size(), at + CFastRecordSize_K5EEPROM);
  ASSERT_TRUE(RecordToCFast_K5EEPROM(R.kova.data() + at, table, message)) << message;
  // The C-fast 1 block of every section holds the measured dual functions.
  for (int32_t section = 0; section < 3; ++section) {
    int32_t set = 0;
    for (int32_t i = 1; i <= 256; ++i) set += table.Values[section * CFastSection_K5Auto + i] != 0.0f;
    EXPECT_GT(set, 200) << section;
  }
}

// The date a board's EEPROM gives its scale record: the calibration's day
// once a calibration stored one.
std::string ZentoScaleDate() {
  Z5ScaleRecord s{};
  char message[256] = {};
  if (R.zento.size() < size_t(ScalePage_Z5EEPROM * 256 + ScaleImageSize_Z5EEPROM) ||
      !ImageToScale_Z5EEPROM(R.zento.data() + ScalePage_Z5EEPROM * 256, s, message))
    return "";
  return std::string(s.CalibrationDate, strnlen(s.CalibrationDate, sizeof s.CalibrationDate));
}

std::string KovaScaleDate() {
  K5ScaleRecord k{};
  char message[256] = {};
  const size_t at = size_t(ScalePage_K5EEPROM(0, false)) * 256;
  if (R.kova.size() < at + 2048 || !RecordToScale_K5EEPROM(R.kova.data() + at, k, message)) return "";
  return std::string(k.CalibDate, strnlen(k.CalibDate, sizeof k.CalibDate));
}

// SIGTERM while a calibration asks or measures: the question gives way, the
// measurements end as an abort ends them, nothing is stored and the program
// quits within seconds (of its own clock), not after the minutes the rest of
// the run would take.
TEST(Zento58CalibrationOnScreen, AQuitSignalEndsTheCalibrationStoringNothing) {
  struct Case {
    const char* what;
    Plan plan;
    const char* abortShown;  // the alert that tells the calibration ended early; "" none
  };
  const Case cases[] = {
      {"at \"Calibrate amplifier 1 ?\"", {true, true, Quit::atFirstQuestion}, ""},
      {"in amplifier 1's measurements", {true, true, Quit::inFirstRun}, "Calibration aborted."},
      {"in amplifier 2's measurements", {false, true, Quit::inSecondRun}, "Calibration aborted."},
      {"as the 10 MOhm prompt is answered", {false, true, Quit::at10MOhm}, "Calibration aborted."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunInAnotherFolder(c.plan);
    const std::string asked = Listed(R.asked, "[", "]\n"), notebook = Listed(R.notebook);
    ASSERT_GT(R.signalled, 0.0) << asked << notebook;
    EXPECT_LT(R.ended - R.signalled, 5.0) << asked << notebook;
    for (const std::string& q : R.asked) {
      EXPECT_FALSE(Has(q, "successful")) << q;
      EXPECT_FALSE(Has(q, "has been re-initialized.")) << q;
    }
    if (c.plan.quit == Quit::atFirstQuestion || c.plan.quit == Quit::inFirstRun) {
      for (const std::string& q : R.asked) EXPECT_FALSE(Has(q, "Calibrate amplifier 2 ?")) << asked;
    }
    if (c.abortShown[0] != 0) {
      bool shown = false;
      for (const std::string& q : R.asked) shown |= Has(q, c.abortShown);
      EXPECT_TRUE(shown) << asked << notebook;
    }
    EXPECT_NE(ZentoScaleDate(), CalibrationDate);
    EXPECT_NE(KovaScaleDate(), CalibrationDate);
  }
}

// The configuration's "Elec3Mode" line as the user's folder holds it: "TRUE",
// "FALSE", or "" when there is none.
std::string StoredElec3Mode(const IOTestFolder& home) {
  std::ifstream in(home / "Quorix.set");
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find("Elec3Mode");
    if (at == std::string::npos || line.find_first_not_of(" \t") != at) continue;
    for (const char* value : {"TRUE", "FALSE"})
      if (line.find(value, at + 9) != std::string::npos) return value;
  }
  return "";
}

// A person who works with four electrodes starts a calibration and it ends
// early: the signal to quit while it asks or measures, for either amplifier,
// or "Abort" at a prompt. The calibration's own three-electrode state never
// becomes the person's: the configuration keeps four electrodes and the next
// start switches the potentiostat to them.
TEST(Zento58CalibrationOnScreen, AnEndedCalibrationKeepsTheUsersElectrodeMode) {
  struct Case {
    const char* what;
    Plan plan;
  };
  const Case cases[] = {
      {"a signal at \"Calibrate amplifier 1 ?\"", {true, true, Quit::atFirstQuestion}},
      {"a signal in amplifier 1's measurements", {true, true, Quit::inFirstRun}},
      {"a signal in amplifier 2's measurements after amplifier 1", {true, true, Quit::inSecondRun}},
      {"\"Abort\" at amplifier 2's 10 MOhm prompt after amplifier 1", {true, true, Quit::never, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IOTestFolder home;
    Plan fourElectrodes = c.plan;
    fourElectrodes.mode = 1;
    RunInAnotherFolder(fourElectrodes, "", &home);
    const std::string asked = Listed(R.asked, "[", "]\n"), notebook = Listed(R.notebook);
    ASSERT_EQ(R.modeBefore, 1) << "the person's four electrodes, before \"Calibrate\"";
    if (c.plan.quit != Quit::never) {
      ASSERT_GT(R.signalled, 0.0) << asked << notebook;
    }
    if (c.plan.abort) {
      bool shown = false;
      for (const std::string& q : R.asked) shown |= Has(q, "Calibration aborted.");
      EXPECT_TRUE(shown) << asked << notebook;
      EXPECT_EQ(R.modeAfter, 1) << "the board, after the calibration";
      EXPECT_EQ(R.shownAfter, 1) << "the window, after the calibration";
    }
    EXPECT_EQ(StoredElec3Mode(home), "FALSE");

    Plan look;
    look.look = true;
    RunInAnotherFolder(look, "", &home);
    EXPECT_EQ(R.modeBefore, 1) << "the board at the next start";
    EXPECT_EQ(R.shownBefore, 1) << "the window at the next start";
  }
}

// A world file's Zento 58 whose EEPROMs hold the board's identity but no
// factory scale (a board before its first calibration): the program names
// it "Zento58_USB" and runs its calibration against the limits (it was taken
// for a Zento 52 that did not respond, its identity left unwritten).
TEST(Zento58CalibrationOnScreen, AWorldFilesZento58WithoutFactoryScaleIsNamedAndCalibrated) {
  const std::string world =
      "[tavi44]\n"
      "[zento50]\ntavi44 = 1\nletter = C\nerrors = typical\nfactory_scale = no\nfile1 = zento5x-1.eep\n"
      "[kova6]\ntavi44 = 1\nstim_dac = 2\nimon_adc = 4\nfile = kova6.eep\n";
  RunInAnotherFolder(Plan{true, false}, world);
  const std::string asked = Listed(R.asked, "[", "]\n");
  for (const std::string& q : R.asked) {
    EXPECT_FALSE(Has(q, "NOT responding")) << asked;
    EXPECT_FALSE(Has(q, "Zento52_USB")) << asked;
  }
  // The self-test ran through (a report was written whatever its limits
  // said) and the outcome names the board.
  EXPECT_NE(R.report.find("END of SELFTEST"), std::string::npos) << asked;
  bool named = false;
  for (const std::string& q : R.asked) named |= Has(q, "Zento58_USB") && Has(q, "calibrat");
  EXPECT_TRUE(named) << asked;
}

}  // namespace
