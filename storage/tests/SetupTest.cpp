/*
 * Tests the setup procedures that fill, repair and check the shared configuration record
 * Settings_Setup against a temporary folder tree. The fixture sends notebook output, alerts and
 * beeps to file-scope captures, so each case can check what was written and shown. SetUp resets
 * those captures and makes the tree's common folder current. TearDown restores the hooks and the
 * stimulus globals. The record and the program kind are globals shared by all cases, so each case
 * calls Start, or sets the kind, clears the record and calls InitSettings_SetupProcs itself,
 * before reading any setting.
 */
#include "storage/Setup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <filesystem>
#include <string>
#include <vector>

#include "IOTestFolder.h"
#include "KeepFolders.h"
#include "OtherUser.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/Hooks.h"
#include "storage/IOBase.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"

namespace {

std::vector<std::string> gLines;   // notebook lines written during a test
std::vector<std::string> gAlerts;  // alert texts shown during a test
// Counts calls to the beep hook; SetUp sets it back to zero for each case.
int gBeeps = 0;
// Text of the notebook line still being built. It only reaches gLines once a line-end call
// arrives, so Logged never sees it.
std::string gPending;

// Text pieces gather in gPending. A call with lineEnd set pushes the gathered text as one entry of
// gLines and starts the next line empty. The middle flag is ignored.
void CaptureNotebook(ConstStringRef text, bool, bool lineEnd)
{
  if (lineEnd) {
    gLines.push_back(gPending);
    gPending.clear();
  } else {
    gPending += std::string(text.Chars, size_t(Length_Strings(text)));
  }
}

// The view points into s's own characters with an explicit length. It is valid only while s lives,
// so a temporary such as Ref(common_ + "x") may be used only as an argument within that one call.
ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

// Copies exactly Length_Strings(s) characters, so the result does not rely on a terminating zero.
std::string Str(ConstStringRef s) { return std::string(s.Chars, size_t(Length_Strings(s))); }

void CaptureAlert(ConstStringRef message) { gAlerts.push_back(Str(message)); }
// Joins the four parts with "|" into one entry, so a whole big alert can be compared as a single
// string.
void CaptureBig(ConstStringRef a, ConstStringRef b, ConstStringRef c, ConstStringRef d)
{
  gAlerts.push_back(Str(a) + "|" + Str(b) + "|" + Str(c) + "|" + Str(d));
}
void CountBeep() { ++gBeeps; }

// weakly_canonical resolves the part of the path that exists and normalises "." and ".." in the
// rest. Two spellings of the same place compare equal even when the file itself does not exist
// yet.
std::string Canonical(const std::string& path)
{
  return std::filesystem::weakly_canonical(std::filesystem::path(path)).string();
}

// Compares the three channels one by one; the tests never compare RGBColor values as whole
// structs.
bool SameColor(RGBColor a, RGBColor b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// A 16-bit mask with only bit e set, for example Bit(10) is 1024 and Bit(0) | Bit(2) is 5.
constexpr uint16_t Bit(int e) { return uint16_t(1u << e); }

// A program started in <root>/common/ whose user's folder is <root>, with its
// data folder <root>/Data/; the top border is the default 44.
class SetupDefaults : public ::testing::Test {
protected:
  // Modules are initialised before the capture hooks are installed. Echo to stdout is turned off
  // so notebook text goes only to CaptureNotebook.
  void SetUp() override
  {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    Output_TermIO = CaptureNotebook;
    Hook_OK_Alert = CaptureAlert;
    Hook_Big_Alert = CaptureBig;
    Hook_Beep_Alert = CountBeep;
    gLines.clear();
    gAlerts.clear();
    gPending.clear();
    gBeeps = 0;
    // IOBase is initialised before the first SetDirectory_IOBase call in this SetUp.
    Initialize_IOBase();
    ::setenv("QUORIX_HOME", folder_.Root().c_str(), 1);
    std::filesystem::create_directory(folder_ / "common");
    std::filesystem::create_directory(folder_ / "Data");
    // Both folder strings end in a slash, so the cases can append a file name directly, as in
    // data_ + "NoName.dat".
    common_ = folder_ / "common/";
    data_ = folder_ / "Data/";
    // Aborts the case if the common folder cannot be made current. Every default path in the cases
    // is expected relative to that folder.
    ASSERT_EQ(SetDirectory_IOBase(Ref(common_)), NoError_IOBase);
  }
  // Puts back the hooks held from construction and resets the kind to potentiostat in
  // amplifier-only mode. This keeps the globals from carrying one case's state into the next.
  void TearDown() override
  {
    Output_TermIO = nullptr;
    Hook_OK_Alert = savedOK_;
    Hook_Big_Alert = savedBig_;
    Hook_Beep_Alert = savedBeep_;
    ProgramKind_StimBase = KindPotentiostat_StimBase;
    AmplOnly_StimBase = true;
    SetDirectory_IOBase("");
    Shutdown_Buffer();
  }
  // The program state of a kind, then the defaults from a cleared record.
  void Start(uint8_t kind, bool amplOnly)
  {
    ProgramKind_StimBase = kind;
    AmplOnly_StimBase = amplOnly;
    InitModule_StimBase();
    // Only the analysis kind runs without hardware.
    State_StimBase.NoHardware = kind == KindAnalysis_StimBase;
    Assign_Strings(ProgramName_StimBase, "Quorix");
    Settings_Setup = ConfigurationRecord{};
    SetDirectory_IOBase(Ref(common_));
    InitSettings_SetupProcs(false);
  }
  // Searches completed notebook lines for a substring, so a test can match one line without
  // knowing the rest of it.
  bool Logged(const std::string& part) const
  {
    for (const std::string& line : gLines)
      if (line.find(part) != std::string::npos)
        return true;
    return false;
  }

  KeepFolders folders_;  // the cases make folders of their own the current one
  // Root of the temporary tree; the fixture uses its Root() and its / operator to build the common
  // and data folder paths.
  IOTestFolder folder_;
  std::string common_;
  std::string data_;
  // These initialisers run when the fixture is built, before SetUp installs the capture hooks, so
  // they hold the hooks TearDown must restore.
  AlertMessageProc savedOK_ = Hook_OK_Alert;
  BigAlertProc savedBig_ = Hook_Big_Alert;
  void (*savedBeep_)() = Hook_Beep_Alert;
};

TEST_F(SetupDefaults, ProgramAsDeliveredPotentiostatAmplifierOnly)
{
  // Potentiostat kind in amplifier-only mode, the state TearDown also leaves behind.
  Start(KindPotentiostat_StimBase, true);
  const ConfigurationRecord& s = Settings_Setup;

  EXPECT_STREQ(s.CONFIGURATION, "Quorix");
  EXPECT_EQ(s.FileVersion, 949);
  EXPECT_EQ(s.NextMBBufferSize, 16);
  // The byte-order flag follows the build's native order as given by std::endian.
  EXPECT_EQ(s.IsLittleEndian, std::endian::native == std::endian::little);
  EXPECT_TRUE(s.NeverStored);
  EXPECT_EQ(s.FileOS, 2);
  EXPECT_EQ(s.NextMaxSamplePoints, 500000);
  EXPECT_EQ(s.NextMaxStimPoints, 2000000);
  EXPECT_EQ(s.MaxFileBytes, 500000000);
  EXPECT_EQ(s.MaxStimTraces, 5);
  EXPECT_EQ(s.ADBoard, 0);
  EXPECT_EQ(s.ActiveAmpl, 10);
  EXPECT_EQ(s.OldAmpl, 10);
  EXPECT_EQ(s.AmplBoards, 1);
  EXPECT_EQ(s.HoldOut, -1);
  EXPECT_EQ(s.CurrentIn, -1);
  EXPECT_EQ(s.VoltageIn, -1);
  EXPECT_EQ(s.VmonInScale, 1.0);

  // What the potentiostat kind sets.
  EXPECT_TRUE(s.BreakStore);
  EXPECT_TRUE(s.HideCompItems);
  EXPECT_TRUE(s.Elec3Mode);
  EXPECT_EQ(s.TestVScale, 1.0);
  EXPECT_EQ(s.TestPulseMode, 0);
  EXPECT_EQ(s.OldTestPulseMode, 0);
  EXPECT_FALSE(s.FreezeZeroLine);
  EXPECT_FALSE(s.SubtractLeak);
  EXPECT_FALSE(s.SubtractZero);
  EXPECT_FALSE(s.ShowPgfLeaks);
  EXPECT_TRUE(s.HideCtrlPGF);

  // What amplifier-only mode overrides.
  EXPECT_FALSE(s.AutoFilter);
  EXPECT_FALSE(s.Pot_StimRange);
  EXPECT_FALSE(s.LockInOn);
  EXPECT_FALSE(s.BackgroundEnabled);
  EXPECT_FALSE(s.TermWasVisible);
  EXPECT_EQ(s.AmplWindMode, 2);
  EXPECT_EQ(s.WindowSwitch[79], 1);
  EXPECT_EQ(s.WindowSwitch[71], 0);
  EXPECT_EQ(s.WindowSwitch[78], 0);
  EXPECT_EQ(s.ShowSol, 0);
  EXPECT_FALSE(s.SolBaseOn);

  // Only the amplifier window is open.
  EXPECT_TRUE(s.AmplShow);
  for (bool shown : {s.OsciShow, s.CtrlShow, s.ProtShow, s.TreeShow, s.Graph1Show, s.Graph2Show, s.OnlineShow,
                     s.ShowParamShow, s.IOParamShow, s.PhotoShow, s.ChirpShow, s.LockInShow, s.PgfShow,
                     s.IconShow, s.CalculatorShow})
    EXPECT_FALSE(shown);
  EXPECT_EQ(s.AmplLeft, 0);
  // AmplTop is the top border of 44 named in the fixture's comment.
  EXPECT_EQ(s.AmplTop, 44);
  EXPECT_EQ(s.AmplWidth, 234);
  // The tree and oscilloscope start one pixel right of the amplifier window: 0 + 234 + 1 = 235.
  EXPECT_EQ(s.TreeLeft, 235);
  EXPECT_EQ(s.OsciLeft, 235);
  EXPECT_EQ(s.OsciWidth, 425);
  // The notebook below the (closed) oscilloscope, in Courier 10.
  EXPECT_EQ(s.NotebookWDescr.left, 235);
  // The notebook spans the oscilloscope's width: 235 + 425 = 660.
  EXPECT_EQ(s.NotebookWDescr.right, 660);
  // 307 is the oscilloscope height that DefaultsByProgramKind checks, so the notebook starts 23
  // below the oscilloscope's bottom edge of 44 + 307 and is 151 high.
  EXPECT_EQ(s.NotebookWDescr.top, 44 + 307 + 23);
  EXPECT_EQ(s.NotebookWDescr.bottom, 44 + 307 + 23 + 151);
  EXPECT_EQ(s.NotebookWDescr.font, CourierFont_SetupProcs);
  EXPECT_EQ(s.NotebookWDescr.size, 10);
  EXPECT_EQ(s.FrameWDescr.right, 0);

  // The potentiostat's parameter channels.
  EXPECT_STREQ(s.IGain.name, "Current Gain");
  EXPECT_STREQ(s.IGain.unit, "A/V");
  EXPECT_EQ(s.IGain.storedValue, 1.0);
  EXPECT_EQ(s.IGain.source, 16);
  EXPECT_STREQ(s.CSlow.name, "SECM_X-pos");
  EXPECT_STREQ(s.RsValue.name, "SECM_Z-pos");
  EXPECT_STREQ(s.GLeak.name, "Spare");
  EXPECT_STREQ(s.GLeak.unit, "");
  EXPECT_STREQ(s.CellPotential.name, "OCP");
  EXPECT_TRUE(s.CellPotential.show);
  EXPECT_STREQ(s.SealResistance.name, "ElectrodeArea");
  EXPECT_STREQ(s.SealResistance.unit, "cm2");
  EXPECT_EQ(s.SealResistance.storedValue, 1.0);
  EXPECT_EQ(s.SealResistance.value, 1.0);
  EXPECT_STREQ(s.PipetteResistance.unit, " \xBD");
  EXPECT_TRUE(s.PipetteResistance.show);
  EXPECT_STREQ(s.LockInExtPhase.unit, "\xA1");
  EXPECT_EQ(s.Temperature.storedValue, 20.0);
  EXPECT_EQ(s.Bandwidth.storedValue, 10000.0);
  // Bandwidth starts with ShownNothing_Setup as its shown value.
  EXPECT_EQ(s.Bandwidth.shownValue, ShownNothing_Setup);

  // Paths: the common folder, the data file and the pools of the kind in
  // the data folder beside it.
  EXPECT_EQ(std::string(s.CommonPath), common_);
  EXPECT_EQ(Canonical(s.DataFile), Canonical(data_ + "NoName.dat"));
  EXPECT_EQ(Canonical(s.PgfFile), Canonical(data_ + "DefPgfPot.pgf"));
  EXPECT_EQ(Canonical(s.ProtocolFile), Canonical(data_ + "DefProtPot.pro"));
  EXPECT_EQ(Canonical(s.OnlineFile), Canonical(data_ + "DefAnalPot.onl"));
  EXPECT_STREQ(s.SolBaseFile, "");
  EXPECT_STREQ(s.EquationsFile, "");
  EXPECT_EQ(std::string(DefaultDir_IOBase), common_);
  // Building the defaults writes no notebook line when every folder exists.
  EXPECT_TRUE(gLines.empty());
}

// What differs between the program kinds, outside amplifier-only mode.
TEST_F(SetupDefaults, DefaultsByProgramKind)
{
  // One row per program kind. Layout values are given as numbers because they differ for each
  // kind.
  struct Case {
    uint8_t kind;
    bool breakStore, autoFilter, lockIn, showPgfLeaks, hideCtrlPgf, solBase, amplShow, graph2Show, ioShow;
    double testVScale, gain;
    const char* seal;
    uint8_t showSol, windMode;
    int amplW, osciL, osciW, treeL, treeW, treeH, graph1L, graph1T, graph1W, graph1H, ctrlL, ctrlT, protT;
    int noteL, noteR, noteT, noteB;
  };
  // In each row the oscilloscope or notebook right edge is its left edge plus its width. For
  // example, row 2 gives 475 + 393 = 868 and row 3 gives 0 + 367 = 367.
  const Case cases[] = {
      {0, false, false, false, true, false, true, true, false, false, 10.0, 1e-9, "SealResistance", 1, 0,
       212, 213, 425, 639, 204, 250, 639, 317, 204, 249, 0, 489, 106, 213, 638, 374, 466},
      {1, false, false, false, true, true, false, false, false, false, 10.0, 1e-9, "SealResistance", 0, 0,
       212, 213, 425, 0, 212, 232, 0, 299, 212, 215, 0, 555, 106, 213, 638, 374, 532},
      {2, true, true, true, false, true, false, true, false, false, 1.0, 1.0, "ElectrodeArea", 0, 1,
       234, 475, 393, 235, 239, 161, 0, 228, 474, 279, 230, 530, 106, 475, 868, 374, 525},
      {3, true, false, false, false, false, false, false, true, true, 1.0, 1.0, "SealResistance", 0, 0,
       212, 240, 367, 0, 239, 307, 608, 44, 247, 307, 0, 520, 95, 0, 367, 374, 497},
  };
  // Start clears the record on each pass, so each row sees only its own kind's defaults.
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    Start(c.kind, false);
    const ConfigurationRecord& s = Settings_Setup;
    EXPECT_EQ(s.BreakStore, c.breakStore);
    // For all four rows HideCompItems equals BreakStore and SubtractLeak is its opposite. These
    // lines test that pairing rather than separate columns.
    EXPECT_EQ(s.HideCompItems, c.breakStore);
    EXPECT_EQ(s.SubtractLeak, !c.breakStore);
    EXPECT_EQ(s.AutoFilter, c.autoFilter);
    // Pot_StimRange follows AutoFilter in every row.
    EXPECT_EQ(s.Pot_StimRange, c.autoFilter);
    EXPECT_EQ(s.LockInOn, c.lockIn);
    EXPECT_EQ(s.ShowPgfLeaks, c.showPgfLeaks);
    EXPECT_EQ(s.HideCtrlPGF, c.hideCtrlPgf);
    EXPECT_EQ(s.SolBaseOn, c.solBase);
    EXPECT_EQ(s.ShowSol, c.showSol);
    EXPECT_TRUE(s.BackgroundEnabled);
    EXPECT_TRUE(s.TermWasVisible);
    EXPECT_EQ(s.WindowSwitch[71], 3);
    EXPECT_EQ(s.WindowSwitch[78], 3);
    EXPECT_EQ(s.WindowSwitch[79], 0);
    EXPECT_EQ(s.TestVScale, c.testVScale);
    EXPECT_EQ(s.IGain.storedValue, c.gain);
    EXPECT_STREQ(s.SealResistance.name, c.seal);
    EXPECT_EQ(s.AmplWindMode, c.windMode);

    EXPECT_EQ(s.AmplShow, c.amplShow);
    EXPECT_TRUE(s.OsciShow);
    EXPECT_TRUE(s.TreeShow);
    EXPECT_TRUE(s.Graph1Show);
    EXPECT_TRUE(s.CtrlShow);
    EXPECT_FALSE(s.ProtShow);
    EXPECT_EQ(s.Graph2Show, c.graph2Show);
    EXPECT_EQ(s.IOParamShow, c.ioShow);
    EXPECT_EQ(s.AmplWidth, c.amplW);
    EXPECT_EQ(s.OsciLeft, c.osciL);
    EXPECT_EQ(s.OsciTop, 44);
    EXPECT_EQ(s.OsciWidth, c.osciW);
    EXPECT_EQ(s.OsciHeight, 307);
    EXPECT_EQ(s.TreeLeft, c.treeL);
    EXPECT_EQ(s.TreeWidth, c.treeW);
    EXPECT_EQ(s.TreeHeight, c.treeH);
    EXPECT_EQ(s.Graph1Left, c.graph1L);
    EXPECT_EQ(s.Graph1Top, c.graph1T);
    EXPECT_EQ(s.Graph1Width, c.graph1W);
    EXPECT_EQ(s.Graph1Height, c.graph1H);
    EXPECT_EQ(s.CtrlLeft, c.ctrlL);
    EXPECT_EQ(s.CtrlTop, c.ctrlT);
    EXPECT_EQ(s.CtrlWidth, 638);
    EXPECT_EQ(s.ProtTop, c.protT);
    EXPECT_EQ(s.NotebookWDescr.left, c.noteL);
    EXPECT_EQ(s.NotebookWDescr.right, c.noteR);
    EXPECT_EQ(s.NotebookWDescr.top, c.noteT);
    EXPECT_EQ(s.NotebookWDescr.bottom, c.noteB);
    EXPECT_EQ(s.SolLeft, 76);
    EXPECT_EQ(s.SolTop, 124);
  }
  // The chart recorder's second graph and I/O controls below the first graph.
  const ConfigurationRecord& s = Settings_Setup;
  EXPECT_EQ(s.Graph2Left, 367);
  EXPECT_EQ(s.Graph2Top, 374);
  EXPECT_EQ(s.Graph2Width, 488);
  EXPECT_EQ(s.Graph2Height, 123);
  EXPECT_EQ(s.IOParamLeft, 616);
  EXPECT_EQ(s.IOParamTop, 379);
}

TEST_F(SetupDefaults, PoolAndSolutionPathsByKind)
{
  // The analysis program acquires nothing: no stimulus or protocol pool.
  Start(KindAnalysis_StimBase, false);
  // Analysis leaves both the stimulus and the protocol pool paths empty.
  EXPECT_STREQ(Settings_Setup.PgfFile, "");
  EXPECT_STREQ(Settings_Setup.ProtocolFile, "");
  EXPECT_EQ(Canonical(Settings_Setup.OnlineFile), Canonical(data_ + "DefAnalFit.onl"));
  EXPECT_EQ(Canonical(Settings_Setup.SolBaseFile), Canonical(data_ + "DefSolutionBase.sol"));

  // A pool file present in the common folder is taken from there.
  WriteFileText(common_ + "DefPgf.pgf", "");
  WriteFileText(common_ + "DefSolutionBase.sol", "");
  Start(KindPatchClamp_StimBase, false);
  EXPECT_EQ(Canonical(Settings_Setup.PgfFile), Canonical(common_ + "DefPgf.pgf"));
  // No protocol pool was written to the common folder, so this path stays in the data folder.
  EXPECT_EQ(Canonical(Settings_Setup.ProtocolFile), Canonical(data_ + "DefProt.pro"));
  EXPECT_EQ(Canonical(Settings_Setup.SolBaseFile), Canonical(common_ + "DefSolutionBase.sol"));

  // In GLP mode the pools are the audited ones in the common folder.
  ProgramKind_StimBase = KindChart_StimBase;
  AmplOnly_StimBase = false;
  Settings_Setup = ConfigurationRecord{};
  State_StimBase.GLPMode = true;
  InitSettings_SetupProcs(false);
  EXPECT_EQ(Canonical(Settings_Setup.PgfFile), Canonical(common_ + "DefPgfPro.pgf"));
  EXPECT_EQ(Canonical(Settings_Setup.OnlineFile), Canonical(common_ + "DefAnalPro.onl"));
  EXPECT_EQ(Canonical(Settings_Setup.ProtocolFile), Canonical(common_ + "DefProtPro.pro"));
  // Turned off here because the fixture does not reset GLPMode between cases.
  State_StimBase.GLPMode = false;

  // Buffer for the protocol pool name that DefProtName_SetupProcs writes.
  char name[32];
  DefProtName_SetupProcs(name);
  EXPECT_STREQ(name, "DefProtChart");
  // The call is also expected to point ProtocolFile at that name in the common folder. The
  // comparison is exact rather than canonical, so the path must be built from CommonPath as it
  // stands.
  EXPECT_EQ(std::string(Settings_Setup.ProtocolFile), common_ + "DefProtChart.pro");
}

TEST_F(SetupDefaults, ColoursFontsAndOtherDefaults)
{
  // Potentiostat in amplifier-only mode again; colours and fonts are checked for this one state.
  Start(KindPotentiostat_StimBase, true);
  const ConfigurationRecord& s = Settings_Setup;
  const RGBColor black{0, 0, 0};
  // A reference colour reused below for slot 9.
  const RGBColor red{56683, 2242, 1698};
  struct Case {
    int slot;
    RGBColor color;
  };
  const Case traces[] = {
      {0, black},
      {1, black},
      {2, red},
      {3, {0, 0, 54272}},
      {4, {0, 45900, 4528}},
      {5, {64512, 45900, 1327}},
      {6, {32768, 32768, 0}},
      {8, {32768, 0, 32768}},
      {9, red},    // the colour of slot 2
      {16, black}, // the colour of slot 1
      {32, black},
      {33, {65535, 0, 65535}},
      {34, {0, 65535, 65535}},
      {35, {0, 65535, 0}},
      {36, {32768, 0, 0}},
  };
  for (const Case& c : traces) {
    SCOPED_TRACE(c.slot);
    EXPECT_TRUE(SameColor(s.TraceRGB[c.slot], c.color));
  }
  // Dimmed colours are checked for a few slots only, against fixed values.
  const Case dimmed[] = {
      {0, {48059, 48059, 48059}},
      {1, {48059, 48059, 48059}},
      {2, {61109, 33888, 33616}},
      {16, {32767, 32767, 32767}},
      {34, {32767, 65535, 65535}},
  };
  for (const Case& c : dimmed) {
    SCOPED_TRACE(c.slot);
    EXPECT_TRUE(SameColor(s.DimmedTraceRGB[c.slot], c.color));
  }
  EXPECT_TRUE(SameColor(s.TextRGB, {52428, 52428, 65535}));
  EXPECT_TRUE(SameColor(s.TermWBackRGB, {65535, 65535, 65535}));
  EXPECT_TRUE(SameColor(s.FitRGB, {0, 65535, 55810}));

  EXPECT_EQ(s.DialogFont, HelveticaFont_SetupProcs);
  EXPECT_EQ(s.DialogFontSize, 10);
  EXPECT_EQ(s.ProtListFontSize, 11);
  EXPECT_EQ(s.OnlineFont, CourierFont_SetupProcs);
  EXPECT_EQ(s.OnlineFontSize, 9);
  EXPECT_EQ(s.TreeFont, PaladinoFont_SetupProcs);
  EXPECT_EQ(s.TreeFontSize, 10);
  EXPECT_EQ(s.PrinterParams.font, HelveticaFont_SetupProcs);
  EXPECT_EQ(s.PrinterParams.fontSize, 10);
  EXPECT_EQ(s.PrinterParams.margins[0], 0.1);
  EXPECT_EQ(s.PrinterParams.margins[2], 0.02);
  EXPECT_EQ(s.PrinterParams.layout[0], 3);
  EXPECT_EQ(s.PrinterParams.layout[1], 1);
  EXPECT_TRUE(s.PrinterParams.frame && s.PrinterParams.header);

  EXPECT_STREQ(s.ASCIISeparator, ", ");
  EXPECT_STREQ(s.TestSeries[0], "TestSeries");
  EXPECT_STREQ(s.TestSeries[1], "TestSeries2");
  EXPECT_STREQ(s.TestSeries[7], "TestSeries8");
  EXPECT_STREQ(s.ValueName[0], "Value-1");
  EXPECT_STREQ(s.ValueName[31], "Value-32");
  EXPECT_STREQ(s.NameDescr, "[USER]_[DATE2]_[001]");
  EXPECT_STREQ(s.Username, "Username");
  EXPECT_STREQ(s.ProtNames[0], "");
  EXPECT_EQ(s.LineEndMode, LineEndMode_IOBase);
  EXPECT_EQ(s.ShowAdcs, 0xFFFF);
  // Slots 0 and 36 draw bits 0 and 2 (mask 5); slot 1 also has bit 10 (mask 1029).
  EXPECT_EQ(s.DrawKind[0], Bit(0) | Bit(2));
  EXPECT_EQ(s.DrawKind[1], Bit(0) | Bit(2) | Bit(10));
  EXPECT_EQ(s.DrawKind[36], Bit(0) | Bit(2));
  EXPECT_EQ(s.TcEnumerator[0], -1);
  // Slot 0 has enumerator -1 and slot 36 has 35, so in these two slots slot n has enumerator n -
  // 1.
  EXPECT_EQ(s.TcEnumerator[36], 35);
  EXPECT_EQ(s.FixedYmax[20], 1.0);
  EXPECT_EQ(s.AutoGain[36], 1.0);
  EXPECT_EQ(s.TBufFactor[3], 1.0);
  EXPECT_EQ(s.ZapDur, 0.0001);
  EXPECT_EQ(s.MinWaitTime, 0.1);
  EXPECT_EQ(s.ScrollRate, 0.1);
  EXPECT_EQ(s.OnlineMaxSwp, 100);
  EXPECT_EQ(s.ShownTraces, 16);
  EXPECT_EQ(s.ShownValues, 4);
  EXPECT_EQ(s.OnlineControl, 1);
  EXPECT_TRUE(s.CompressVectors);
  EXPECT_TRUE(s.AmplVisible[7]);
  // The test pulse starts with the voltage-clamp amplitude and duration.
  EXPECT_EQ(s.TestAmplitude, s.VCAmplitude);
  EXPECT_EQ(s.TestDuration, s.VCDuration);
}

// The defaults for a default configuration keep the hardware choice and the
// blocks owned elsewhere; everything else returns to its default.
TEST_F(SetupDefaults, KeepHardwareKeepsTheHardwareOnly)
{
  Start(KindPotentiostat_StimBase, true);
  ConfigurationRecord& s = Settings_Setup;
  // Fields that InitSettings_SetupProcs(true) is expected to keep (hardware choice, GLP and photo
  // blocks, gain name), mixed with ones it must reset.
  s.ADBoard = 3;
  s.ADBoardNo = 2;
  s.ActiveAmpl = 4;
  s.AmplBoards = 2;
  s.AmplVersion = 'B';
  s.GLPParams[100] = 7;
  s.PhotoParams[3] = 9;
  Assign_Strings(s.IGain.name, "My Gain");
  s.ShownTraces = 3;
  Assign_Strings(s.Username, "someone");
  s.TraceRGB[9] = RGBColor{1, 2, 3};
  s.ShowLevel = 1;
  Assign_Strings(s.DiaFilesPath, "/elsewhere/");
  s.Value[31] = 5.0;

  InitSettings_SetupProcs(true);
  EXPECT_EQ(s.ADBoard, 3);
  EXPECT_EQ(s.ADBoardNo, 2);
  EXPECT_EQ(s.ActiveAmpl, 4);
  EXPECT_EQ(s.AmplBoards, 2);
  EXPECT_EQ(s.AmplVersion, 'B');
  EXPECT_EQ(s.GLPParams[100], 7);
  EXPECT_EQ(s.PhotoParams[3], 9);
  EXPECT_STREQ(s.IGain.name, "My Gain");  // gain and bandwidth are the amplifier's
  EXPECT_EQ(s.ShownTraces, 16);
  EXPECT_STREQ(s.Username, "Username");
  // The edited slot 9 colour goes back to a copy of slot 2's colour.
  EXPECT_TRUE(SameColor(s.TraceRGB[9], s.TraceRGB[2]));
  EXPECT_EQ(s.ShowLevel, 4);
  EXPECT_STREQ(s.DiaFilesPath, "");
  EXPECT_EQ(s.Value[31], 0.0);

  // A full reset also drops the hardware choice and the GLP block.
  InitSettings_SetupProcs(false);
  EXPECT_EQ(s.ADBoard, 0);
  EXPECT_EQ(s.ActiveAmpl, 10);
  EXPECT_EQ(s.GLPParams[100], 0);
  EXPECT_STREQ(s.IGain.name, "Current Gain");
}

TEST_F(SetupDefaults, ParameterSourcesFollowTheAmplifier)
{
  // Expected parameter sources for each pair of kind and amplifier number. Only the sources are
  // compared; their values are not interpreted here.
  struct Case {
    uint8_t kind, ampl;
    uint8_t gain, bandwidth, cslow, rsValue;
  };
  const Case cases[] = {
      {0, 0, 17, 17, 16, 16}, {0, 1, 17, 17, 17, 17}, {0, 6, 17, 17, 17, 17}, {0, 7, 16, 16, 16, 16},
      {0, 10, 16, 16, 16, 16}, {3, 2, 17, 17, 17, 17}, {2, 0, 16, 16, 16, 16}, {2, 1, 17, 17, 16, 16},
      {2, 2, 16, 16, 16, 16},  {2, 3, 17, 17, 16, 16}, {2, 6, 17, 17, 16, 16}, {2, 7, 16, 16, 16, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.kind) << "/" << int(c.ampl));
    Start(c.kind, false);
    // The amplifier is changed after Start, and InitParams_SetupProcs runs again so the sources
    // follow the new number.
    Settings_Setup.ActiveAmpl = c.ampl;
    InitParams_SetupProcs(false);
    EXPECT_EQ(Settings_Setup.IGain.source, c.gain);
    EXPECT_EQ(Settings_Setup.Bandwidth.source, c.bandwidth);
    EXPECT_EQ(Settings_Setup.CSlow.source, c.cslow);
    EXPECT_EQ(Settings_Setup.RsValue.source, c.rsValue);
    // Temperature's source does not depend on the kind or the amplifier in any row.
    EXPECT_EQ(Settings_Setup.Temperature.source, 16);
  }

  // The seal resistance keeps its lookup table outside the potentiostat;
  // every other parameter loses its table.
  for (uint8_t kind : {KindPatchClamp_StimBase, KindPotentiostat_StimBase}) {
    Start(kind, false);
    Assign_Strings(Settings_Setup.SealResistance.tableFile, "seal.tab");
    Assign_Strings(Settings_Setup.Temperature.tableFile, "temp.tab");
    InitParams_SetupProcs(false);
    // Only the patch clamp kind keeps the seal resistance table.
    EXPECT_STREQ(Settings_Setup.SealResistance.tableFile, kind == KindPatchClamp_StimBase ? "seal.tab" : "");
    EXPECT_STREQ(Settings_Setup.Temperature.tableFile, "");
  }

  // Keeping gain and bandwidth leaves them as they are, source included.
  Start(KindPatchClamp_StimBase, false);
  Settings_Setup.IGain.storedValue = 2e-9;
  Settings_Setup.Bandwidth.source = 3;
  Settings_Setup.ActiveAmpl = 1;
  // true keeps gain and bandwidth. Their stored value and sources stay as set, even though
  // ActiveAmpl changed to 1.
  InitParams_SetupProcs(true);
  EXPECT_EQ(Settings_Setup.IGain.storedValue, 2e-9);
  EXPECT_EQ(Settings_Setup.IGain.source, 16);
  EXPECT_EQ(Settings_Setup.Bandwidth.source, 3);
  // CSlow is not kept, so it follows amplifier 1.
  EXPECT_EQ(Settings_Setup.CSlow.source, 17);
}

TEST_F(SetupDefaults, PointAndTraceLimits)
{
  // One row per check: the input counts, whether to report, the repaired counts, and the single
  // alert expected.
  struct Case {
    int traces, sample, stim;
    bool report;
    int wantTraces, wantSample, wantStim;
    const char* message;  // nullptr: no alert
  };
  // Trace counts outside 2..9 become 9. Sample points are clamped to 16382..104857600 and stimulus
  // points to at most 419430400. Stimulus points below the sample points are raised to them. For
  // example, 10000 and 12000 become 16382 and 16382.
  const Case cases[] = {
      {5, 500000, 2000000, true, 5, 500000, 2000000, nullptr},
      {1, 500000, 2000000, true, 9, 500000, 2000000, "Max. Stim. Traces must be >= 2 and <= 9"},
      {10, 500000, 2000000, true, 9, 500000, 2000000, "Max. Stim. Traces must be >= 2 and <= 9"},
      {2, 200000000, 419430400, true, 2, 104857600, 419430400, "Max. Sample Points must be <= 104857600"},
      {9, 16382, 500000000, true, 9, 16382, 419430400, "Max. Stim. Points must be <= 419430400"},
      {5, 10000, 20000, true, 5, 16382, 20000, "Max. Sample Points must be >= 16382"},
      // Both too small: only the last repair's message is shown.
      {5, 10000, 12000, true, 5, 16382, 16382, "Max. Stim. Points must be >= Max. Sample Points"},
      {1, 10000, 12000, false, 9, 16382, 16382, nullptr},
  };
  // Started once; each row sets all three fields again before the check, so no repair carries into
  // the next row.
  Start(KindPotentiostat_StimBase, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.traces << "/" << c.sample << "/" << c.stim);
    // Cleared for each row so the row's alert count starts from zero.
    gAlerts.clear();
    Settings_Setup.MaxStimTraces = uint8_t(c.traces);
    Settings_Setup.NextMaxSamplePoints = c.sample;
    Settings_Setup.NextMaxStimPoints = c.stim;
    // The procedure's name is used as spelled.
    CheckMaxStimAndSampePoints_SetupProcs(c.report);
    EXPECT_EQ(Settings_Setup.MaxStimTraces, c.wantTraces);
    EXPECT_EQ(Settings_Setup.NextMaxSamplePoints, c.wantSample);
    EXPECT_EQ(Settings_Setup.NextMaxStimPoints, c.wantStim);
    if (c.message == nullptr) {
      EXPECT_TRUE(gAlerts.empty());
    } else {
      ASSERT_EQ(gAlerts.size(), 1u);
      EXPECT_EQ(gAlerts[0], c.message);
    }
  }
}

TEST_F(SetupDefaults, RepairsAfterLoading)
{
  Start(KindPotentiostat_StimBase, true);
  ConfigurationRecord& s = Settings_Setup;
  // OverlayAll with both kinds of overlay off is expected to turn both on.
  s.OverlayAll = true;
  s.OverlaySweeps = false;
  s.OverlayTraces = false;
  s.MinWaitTime = -1.0;
  s.SolLeft = 0;
  s.SolTop = 300;
  // Zero values of ShowLevel, ScrollRate and OnlineMaxSwp are expected back at their defaults of
  // 4, 0.1 and 100.
  s.ShowLevel = 0;
  s.ScrollRate = 0.0;
  s.OnlineMaxSwp = 0;
  // A VmonInScale of zero is expected to take VCStimScale's value, 2.5.
  s.VCStimScale = 2.5;
  s.VmonInScale = 0.0;
  s.ShownTraces = 0;
  s.ShownValues = 33;
  s.ShownListValues = 33;
  s.IgorOS = 2;
  RepairSettings_SetupProcs();
  EXPECT_TRUE(s.OverlaySweeps);
  EXPECT_TRUE(s.OverlayTraces);
  EXPECT_EQ(s.MinWaitTime, 0.1);
  EXPECT_EQ(s.SolLeft, 80);
  // The repaired top is the top border 44 plus 80.
  EXPECT_EQ(s.SolTop, 44 + 80);
  EXPECT_EQ(s.ShowLevel, 4);
  EXPECT_EQ(s.ScrollRate, 0.1);
  EXPECT_EQ(s.OnlineMaxSwp, 100);
  EXPECT_EQ(s.VmonInScale, 2.5);
  EXPECT_EQ(s.ShownTraces, 16);
  EXPECT_EQ(s.ShownValues, 4);
  EXPECT_EQ(s.ShownListValues, 16);
  EXPECT_EQ(s.IgorOS, 0);

  // Values in range stay as they are.
  s.OverlayAll = false;
  s.OverlaySweeps = false;
  s.OverlayTraces = false;
  s.SolLeft = 5;
  s.SolTop = 1;
  // 32 traces, 0 values and 1 list value are all accepted as loaded, so they are in range.
  s.ShownTraces = 32;
  s.ShownValues = 0;
  s.ShownListValues = 1;
  s.IgorOS = 1;
  s.MinWaitTime = 0.5;
  RepairSettings_SetupProcs();
  EXPECT_FALSE(s.OverlayTraces);
  EXPECT_EQ(s.SolLeft, 5);
  EXPECT_EQ(s.SolTop, 1);
  EXPECT_EQ(s.ShownTraces, 32);
  EXPECT_EQ(s.ShownValues, 0);
  EXPECT_EQ(s.ShownListValues, 1);
  EXPECT_EQ(s.IgorOS, 1);
  EXPECT_EQ(s.MinWaitTime, 0.5);
}

TEST_F(SetupDefaults, DisplaySlotRepairs)
{
  Start(KindPotentiostat_StimBase, true);
  ConfigurationRecord& s = Settings_Setup;
  // Nothing drawn in slots 1..36 (slot 0 does not count), no trace assigned.
  for (int slot = 0; slot < DisplaySlots_Setup; ++slot) {
    s.DrawKind[slot] = 0;
    s.TcKind[slot] = 0;
    s.TcEnumerator[slot] = 0;
  }
  // A mask in slot 0 alone still counts as nothing drawn, so the full default pattern is expected
  // back.
  s.DrawKind[0] = Bit(10);
  CheckDisplaySlots_SetupProcs();
  // Slot 0's bit 10 moves to slot 1; slot 0 returns to mask 5.
  EXPECT_EQ(s.DrawKind[0], Bit(0) | Bit(2));
  EXPECT_EQ(s.DrawKind[1], Bit(0) | Bit(2) | Bit(10));
  EXPECT_EQ(s.DrawKind[32], Bit(0) | Bit(2));
  // Slots 33 and up draw only bit 2, and their enumerators start again at 0.
  EXPECT_EQ(s.DrawKind[33], Bit(2));
  EXPECT_EQ(s.DrawKind[36], Bit(2));
  EXPECT_EQ(s.TcEnumerator[1], 0);
  EXPECT_EQ(s.TcEnumerator[2], 1);
  EXPECT_EQ(s.TcEnumerator[32], 31);
  EXPECT_EQ(s.TcEnumerator[33], 0);

  // A record that draws somewhere keeps its slots; only element 10 is added
  // to slot 1 when no slot has it.
  for (int slot = 0; slot < DisplaySlots_Setup; ++slot)
    s.DrawKind[slot] = 0;
  // One drawing slot is enough to keep the record's layout; slot 2 stays empty.
  s.DrawKind[5] = Bit(0);
  s.TcKind[7] = 1;
  s.TcEnumerator[2] = 9;
  CheckDisplaySlots_SetupProcs();
  EXPECT_EQ(s.DrawKind[5], Bit(0));
  EXPECT_EQ(s.DrawKind[1], Bit(10));
  EXPECT_EQ(s.DrawKind[2], 0);
  EXPECT_EQ(s.TcEnumerator[2], 9);
  s.DrawKind[1] = 0;
  // Bit 10 is now in slot 20, so slot 1 gets nothing added.
  s.DrawKind[20] = Bit(10);
  CheckDisplaySlots_SetupProcs();
  EXPECT_EQ(s.DrawKind[1], 0);
}

// A path whose folder is missing is looked for in its fallback folder; the
// change is always written to the notebook, and the alert comes only when
// the caller reports.
TEST_F(SetupDefaults, VerifyPathsRepairsAndLogs)
{
  Start(KindPotentiostat_StimBase, true);
  ConfigurationRecord& s = Settings_Setup;
  // The equations folder exists, so its relative path is kept, resolved against the common folder.
  std::filesystem::create_directory(common_ + "eq");
  // "./" is read relative to the common folder; the "missing" folder does not exist.
  Assign_Strings(s.DataFile, "./missing/run.dat");
  Assign_Strings(s.PgfFile, Ref(common_ + "gone/my.pgf"));
  Assign_Strings(s.EquationsFile, "./eq/calc.txt");
  gLines.clear();

  // Neither flag is set, so repairs are logged but no alert or beep is expected.
  VerifyPaths_SetupProcs(false, false);
  EXPECT_EQ(Canonical(s.DataFile), Canonical(data_ + "run.dat"));
  EXPECT_EQ(Canonical(s.PgfFile), Canonical(data_ + "my.pgf"));
  EXPECT_EQ(Canonical(s.EquationsFile), Canonical(common_ + "eq/calc.txt"));
  EXPECT_TRUE(Logged("## Data-Path \"" + common_ + "missing/\" NOT found ##"));
  EXPECT_TRUE(Logged("## PGF-Path \"" + common_ + "gone/\" NOT found ##"));
  EXPECT_FALSE(Logged("Equations-Path"));
  EXPECT_TRUE(gAlerts.empty());
  EXPECT_EQ(gBeeps, 0);
  // Checking paths leaves the current folder at the common folder.
  EXPECT_EQ(std::string(DefaultDir_IOBase), common_);

  // Reporting: a missing common folder is replaced by the current one, and
  // the user is asked once to check the paths.
  gLines.clear();
  // The common path names a folder under the test root that does not exist.
  Assign_Strings(s.CommonPath, Ref(folder_ / "nowhere/"));
  Assign_Strings(s.BatchCommPath, "/no/such/batch/");
  VerifyPaths_SetupProcs(true, false);
  EXPECT_EQ(std::string(s.CommonPath), common_);
  // The expected lines must match the procedure's text exactly, spacing included.
  EXPECT_TRUE(Logged("## CommonPath\"" + (folder_ / "nowhere/") + "\" NOT found ##"));
  EXPECT_TRUE(Logged("## Batch-Path \"/no/such/batch/\" NOT found ##"));
  // The batch path falls back to the common folder, not the data folder.
  EXPECT_EQ(std::string(s.BatchCommPath), common_);
  ASSERT_EQ(gAlerts.size(), 1u);
  EXPECT_EQ(gAlerts[0],
            "Some incorrect file paths have been found !|"
            "The incorrect file paths have been set to their default values.|"
            "Now, you should check all file paths and names in the Configuration Dialog!|"
            "Then, SAVE the new Configuration file !");
  // One beep goes with the one alert.
  EXPECT_EQ(gBeeps, 1);

  // A relative path that no longer fits once the common folder stands in
  // for "./" is repaired like a missing folder, never cut short.
  gLines.clear();
  // 240 characters plus the common folder prefix make the path too long once "./" is replaced.
  const std::string longFolder(240, 'd');
  Assign_Strings(s.DataFile, Ref("./" + longFolder + "/run.dat"));
  VerifyPaths_SetupProcs(false, false);
  EXPECT_EQ(Canonical(s.DataFile), Canonical(data_ + "run.dat"));
  EXPECT_TRUE(Logged("## Data-Path \""));

  // Clearing the common folder takes the current one and never reports.
  gAlerts.clear();
  Assign_Strings(s.CommonPath, "/no/such/common/");
  VerifyPaths_SetupProcs(true, true);
  EXPECT_EQ(std::string(s.CommonPath), common_);
  EXPECT_TRUE(gAlerts.empty());
}

// A folder the user may not enter (a colleague's 0700 folder, or one inside
// it) is there all the same: it stays in the configuration, the notebook says
// that it cannot be entered, and nothing is said to be set to its default.
TEST_F(SetupDefaults, AFolderTheUserMayNotEnterStaysConfigured)
{
  // Root enters folders whatever their mode, so as root the checks must run as another user.
  const bool root = ::geteuid() == 0;
  NobodyUser nobody;
  if (root) {
    nobody = Nobody();
    // A non-empty refused text means the other user cannot be used, and the case is skipped with
    // that reason.
    if (!nobody.refused.empty())
      GTEST_SKIP() << "root enters every folder and " << nobody.refused;
    for (const std::string& own : {folder_.Root(), common_, data_})
      ASSERT_EQ(::chown(own.c_str(), nobody.uid, nobody.gid), 0);
  }
  const std::string colleague = folder_ / "colleague/";
  std::filesystem::create_directories(colleague + "batch");
  // Root's 0700 folder keeps nobody out; a user's own folder needs mode 0.
  ASSERT_EQ(::chmod(colleague.c_str(), root ? 0700 : 0), 0);
  struct Case {
    const char* what;
    std::string folder;
  };
  const Case cases[] = {
      {"the colleague's folder", colleague},
      {"a folder inside it", colleague + "batch/"},
  };
  // The top folder and a folder inside it are each expected to be kept, not replaced.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Everything the case checks is gathered into one string: both paths, each notebook line, then
    // the alert count. The comparison happens after the lambda returns.
    const std::string seen = AsUser(nobody, [this, &c] {
      // Start runs inside the lambda so the defaults and the check see the same user.
      Start(KindPotentiostat_StimBase, true);
      ConfigurationRecord& s = Settings_Setup;
      Assign_Strings(s.BatchCommPath, Ref(c.folder));
      Assign_Strings(s.PgfFile, Ref(c.folder + "My.pgf"));
      gLines.clear();
      gAlerts.clear();
      VerifyPaths_SetupProcs(true, false);
      std::string text = std::string(s.BatchCommPath) + "\n" + s.PgfFile + "\n";
      for (const std::string& line : gLines)
        text += line + "\n";
      return text + std::to_string(gAlerts.size()) + " alerts\n";
    });
    // Both paths are kept. Two notebook lines name the folder, PGF first and then batch, and no
    // alert is shown.
    EXPECT_EQ(seen, c.folder + "\n" + c.folder + "My.pgf\n" + "## PGF-Path \"" + c.folder +
                        "\" cannot be entered: permission denied ##\n" + "## Batch-Path \"" + c.folder +
                        "\" cannot be entered: permission denied ##\n0 alerts\n");
  }
  ::chmod(colleague.c_str(), 0700);
}

// A fresh user's folder has no data folder yet: the defaults make it and name
// it, and nothing is reported missing.
TEST_F(SetupDefaults, MissingDataFolderIsMadeInTheUsersFolder)
{
  // The data folder made by SetUp is removed before the defaults are built.
  std::filesystem::remove(data_);
  Start(KindPotentiostat_StimBase, true);
  // The defaults are expected to create the data folder again.
  EXPECT_TRUE(std::filesystem::is_directory(data_));
  EXPECT_EQ(Canonical(Settings_Setup.DataFile), Canonical(data_ + "NoName.dat"));
  // Creating the folder is not reported as a missing path.
  EXPECT_FALSE(Logged("NOT found"));
  EXPECT_EQ(std::string(DefaultDir_IOBase), common_);
}

}  // namespace
