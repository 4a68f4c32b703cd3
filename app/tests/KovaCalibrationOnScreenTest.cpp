// The whole potentiostat program calibrating the patch-clamp amplifier of a
// Zento 58 as a service engineer does: a Zento 51 board and a Kova 6 board
// ('Y': reference gain trim, bits 0x100, 0x200, 0x4000) on a Tavi 4+4 of the
// simulated world, "Calibrate" chosen in the amplifier menu, amplifier 1
// declined and amplifier 2 accepted, each prompt answered Continue while the
// world's bench shields the probe or connects the model circuit at 10 MOhm
// as the prompt asks (a pipette sits in the bath at first). The run must end
// "Calibration successful.", and the scale and C-fast records the board's
// EEPROM then holds must give back the board's hidden values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/StelInitialize.h"
#include "app/Stellion.h"
#include "app/tests/WholeProgram.h"
#include "daq/Brio.h"
#include "patchclamp/K5Auto.h"
#include "patchclamp/K5EEPROM.h"
#include "patchclamp/K5Scale.h"
#include "platform/sim/SimKova6.h"
#include "platform/sim/SimWorld.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "potpanels/PotDialog.h"
#include "potpanels/PotDialogInternal.h"
#include "potpanels/PotMenus.h"
#include "runtime/Strings.h"
#include "storage/GLP.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"

namespace {

// The board's hidden truths, all away from the default scale.
struct Truth {
  double muxAmpGain = 1.003, muxOffset = 0.0042, stimGain = 0.1012;
  double cfastAmp = 172.3;  // DAC units per pF
  double cslowK = 10300.0, gseriesK = 0.25, gleakK = 415.0;
  double stimScaleK = -10.4, stimOffset = 0.0023;
  double vpZero = 2051.5, vpSlope = 10310.0;
  double injCap[2] = {1.03e-12, 9.86e-12};
  // Left at the board's defaults: the nulls' hidden codes, filter 1's
  // middle corner (Hz) and the reference gain trim's zero crossings.
  SimKova6Config board;
};
const Truth T;

std::string World() {
  char text[2048];
  std::snprintf(text, sizeof text,
                "[tavi44]\n"
                "[zento50]\ntavi44 = 1\nletter = C\nserial = 580001\n"
                "[kova6]\ntavi44 = 1\nlatch = 1\nstim_dac = 2\nimon_adc = 4\n"
                "letter = Y\nserial = 246810\nfile = kova6.eep\n"
                "probe = pipette\nprobe_follows = yes\nref_gain_trim = yes\ncurrent_noise = 1.5e-12\n"
                "mux_amp_gain = %g\nmux_offset = %g\nstim_gain = %g\ncfast_unit = %g\n"
                "cslow_k = %g\ngseries_k = %g\ngleak_k = %g\nstim_scale_k = %g\nstim_offset = %g\n"
                "vp_zero = %g\nvp_slope = %g\ninj_cap0 = %g\ninj_cap1 = %g\n"
                "probe_offset0 = 0.012\nprobe_offset1 = -0.007\nprobe_offset2 = 0.021\n",
                T.muxAmpGain, T.muxOffset, T.stimGain, 1e-12 / T.cfastAmp, T.cslowK, T.gseriesK, T.gleakK,
                T.stimScaleK, T.stimOffset, T.vpZero, T.vpSlope, T.injCap[0], T.injCap[1]);
  return text;
}

struct Watched {
  int step = 0;
  double deadline = 0.0;
  std::vector<std::string> questions;  // every question's visible texts
  std::string closing;                 // the question that closed the calibration
  size_t notebookMark = 0;
  std::vector<std::string> notebook;
  int64_t words = 0;                   // command words the Kova board took
  std::vector<uint8_t> eeprom;         // its EEPROM after the run
};
Watched R;

constexpr int Done = 9;
constexpr int32_t Kova = 0;  // the world's one Kova 6

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The engineer at the questions.
ModalAnswer Engineer(ModalQuestion& q) {
  std::string text;
  bool prompt = false;
  for (const ModalItem& item : q.items) {
    if (!item.visible) continue;
    text += item.text + "\r";
    if (item.text == "Continue") prompt = true;
  }
  R.questions.push_back(text);
  ModalAnswer a{};
  a.confirmed = true;
  a.item = q.defaultItem > 0 ? q.defaultItem : 1;
  if (Has(text, "Calibrate amplifier 1 ?")) {
    a.item = 2;  // No: the Zento 51 board stays as it is
    a.confirmed = false;
  } else if (Has(text, "Calibrate amplifier 2 ?")) {
    a.item = 1;  // Yes
  } else if (prompt) {
    // The engineer only answers: the bench shields the probe or connects
    // the model circuit as asked, as it does for a person at the window.
    a.item = 4;  // Continue
  } else if (Has(text, "Calibration successful.") || Has(text, "Calibration aborted.") ||
             Has(text, "Some errors occurred during the calibration!")) {
    R.closing = text;
  }
  return a;
}

void Finish() {
  R.step = Done;
  PostQuit_UiEvents();
}

void Person(int32_t, void*) {
  if (R.step < Done && Now_SysClock() > R.deadline) {
    ADD_FAILURE() << "step " << R.step << " not reached in time";
    Finish();
    return;
  }
  switch (R.step) {
    case 0:  // the potentiostat window up: "Calibrate" in the amplifier menu
      if (!Dialog_PotBase.isOpen || AmplMenu_PotMenus == 0 || CalibrateItem_PotMenus == 0) return;
      R.notebookMark = NotebookLines().size();
      R.words = Words_SimKova6(Kova);
      Install_UiResponder(ModalResponder{Engineer});
      PostMenuChoice_UiEvents(AmplMenu_PotMenus, CalibrateItem_PotMenus);
      R.step = 1;
      return;
    case 1:  // the calibration ran and the amplifier was initialised again
      if (R.closing.empty()) return;
      {
        const std::vector<std::string> all = NotebookLines();
        for (size_t i = R.notebookMark; i < all.size(); ++i) R.notebook.push_back(all[i]);
      }
      R.words = Words_SimKova6(Kova) - R.words;
      Finish();
      return;
    default:
      return;
  }
}

void StartProgram() {
  ProgramKind_StimBase = KindPotentiostat_StimBase;
  AmplOnly_StimBase = false;
  InitAllModules_StelInitialize();
  Settings_Setup.ADBoard = Tavi44_Brio;
  Settings_Setup.ActiveAmpl = 1;  // the Zento 50 family
  Settings_Setup.OldAmpl = 1;
  Settings_Setup.AmplVersion = 'C';
  Settings_Setup.AskForData = false;
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  Check_GLP = false;
  R.deadline = Now_SysClock() + 3000.0;
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.05, 0.05, Person, nullptr);
  Run_Stellion(KindPotentiostat_StimBase, false);
  RemoveEventLoopTimer_UiEvents(timer);
  Install_UiResponder(ModalResponder{nullptr});
}

class KovaCalibrationOnScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static IOTestFolder tmp;
    R = Watched{};
    std::string home = tmp.Root();
    if (!home.empty() && home.back() == '/') home.pop_back();
    ::setenv("QUORIX_HOME", home.c_str(), 1);
    const std::string world = tmp / "zento58.world";
    std::ofstream(world) << World();
    // The range file that ships, as the user's own copy.
    std::filesystem::copy_file(KOVA_RANGES, tmp / "Selftest_9x8.KOVA",
                               std::filesystem::copy_options::overwrite_existing);
    whole_program::Run({tmp / "Quorix.set", "-nologo"}, world, StartProgram,
                       [] { R.eeprom = EEPROMContents_SimWorld(EEPROM_SimKova6(Kova)); });
  }
  void SetUp() override { ASSERT_EQ(R.step, Done); }

  static std::string Notebook() {
    std::string text;
    for (const std::string& line : R.notebook) text += line + "\n";
    return text;
  }
  static std::string Questions() {
    std::string text;
    for (const std::string& q : R.questions) text += "[" + q + "]\n";
    return text;
  }
};

TEST_F(KovaCalibrationOnScreen, TheCalibrationEndsSuccessfully) {
  EXPECT_TRUE(Has(R.closing, "Calibration successful.")) << Questions() << Notebook();
  EXPECT_GT(R.words, 0) << "the calibration drove the Kova board";
  const std::string text = Notebook();
  for (const char* line : {"Scale record saved.", "CFast Table saved.", "has been re-initialized."})
    EXPECT_TRUE(Has(text, line)) << line << "\n" << text;
  bool shielded = false, model = false;
  for (const std::string& q : R.questions) {
    shielded |= Has(q, "Please remove anything from the probe and shield the probe input.");
    model |= Has(q, "10 MOhm");
  }
  EXPECT_TRUE(shielded) << Questions();
  EXPECT_TRUE(model) << Questions();
}

// What the board's EEPROM holds afterwards, read back through the records'
// own reader: the constants within 0.5 %, the injection capacitors within 1 %,
// each null within its search's tolerance, filter 1's middle corner within
// two chirp bins, the reference gain trim of both stimulus ranges within a
// code.
TEST_F(KovaCalibrationOnScreen, TheStoredScaleHoldsTheBoardsTruths) {
  ASSERT_GE(R.eeprom.size(), size_t(ScalePage_K5EEPROM(0, false) + 32) * 256);
  K5ScaleRecord k{};
  char message[256] = {};
  ASSERT_TRUE(RecordToScale_K5EEPROM(R.eeprom.data() + ScalePage_K5EEPROM(0, false) * 256, k, message)) << message;
  EXPECT_NE(std::string(k.CalibDate), "");
  EXPECT_NEAR(k.MuxAmpGain, T.muxAmpGain, 0.005 * T.muxAmpGain);
  EXPECT_NEAR(k.kCFastAmp, T.cfastAmp, 0.005 * T.cfastAmp);
  EXPECT_NEAR(k.kCSlow, T.cslowK, 0.005 * T.cslowK);
  EXPECT_NEAR(k.kGSeries, T.gseriesK, 0.005 * T.gseriesK);
  EXPECT_NEAR(k.kGLeak, T.gleakK, 0.005 * T.gleakK);
  EXPECT_NEAR(k.kStimScale, T.stimScaleK, 0.005 * std::fabs(T.stimScaleK));
  EXPECT_NEAR(k.InjCap[2], T.injCap[0], 0.01 * T.injCap[0]);
  EXPECT_NEAR(k.InjCap[3], T.injCap[1], 0.01 * T.injCap[1]);
  const SimKova6Config& b = T.board;
  EXPECT_NEAR(k.kVpOffset, T.vpSlope, 0.005 * T.vpSlope);
  EXPECT_NEAR(k.bVpOffset, T.vpZero, 16.0);
  EXPECT_NEAR(k.F2OffsetDac[0], b.f2_zero[0] + k.AdcOffset / b.f2_offset_step, 4.0);
  for (int g = 0; g < 4; ++g) EXPECT_NEAR(k.CCOffsetDac[g], b.cc_zero[g] + k.AdcOffset / b.cc_dac_step, 16.0) << g;
  EXPECT_NEAR(k.ReservedValues[2], b.f1_corner[2], 2 / (256 * 5e-6));
  EXPECT_NEAR(k.RefGainTrimDac, b.trim_zero[0], 1.0);
  K5ScaleRecord ext{};
  ASSERT_TRUE(RecordToScale_K5EEPROM(R.eeprom.data() + ScalePage_K5EEPROM(0, true) * 256, ext, message)) << message;
  EXPECT_TRUE(ext.CalibVrefX2);
  EXPECT_NEAR(ext.RefGainTrimDac, b.trim_zero[1], 1.0);

  K5CFastTable table{};
  ASSERT_TRUE(RecordToCFast_K5EEPROM(R.eeprom.data() + CFastPage_K5EEPROM(0) * 256, table, message)) << message;
  int32_t set = 0;
  for (int32_t i = 0; i < CFastValues_K5Auto; ++i) set += table.Values[i] != 0.0f;
  EXPECT_GT(set, CFastValues_K5Auto / 2) << "a generated table, not the empty one";
}

// The independent reader of the Kova records takes the image as written:
// IDs, checksums, byte order, the calibration date, a full C-fast table.
TEST_F(KovaCalibrationOnScreen, TheRecordsReaderAcceptsTheImage) {
  static IOTestFolder tmp;
  const std::string image = tmp / "zento58.eeprom";
  std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(R.eeprom.data()),
                                               std::streamsize(R.eeprom.size()));
  const std::string output = tmp / "reader.txt";
  const std::string command = "/usr/bin/python3 '" KOVA_RECORDS_READER "' '" + image + "' > '" + output + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(output);
  const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status, 0) << printed;
  EXPECT_TRUE(Has(printed, "version=246810Y")) << printed;
  EXPECT_TRUE(Has(printed, "RefGainTrimDac")) << printed;
}

}  // namespace
