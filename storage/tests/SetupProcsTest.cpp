/*
 * Tests the start-up and settings code of SetupProcs: loading, repairing and refusing the
 * configuration file; storing it; path repair; equations; scratch memory; sound output; notebook
 * length; and dialog positions. The fixture points the alert, logo, sound, status and memory hooks
 * at capture functions that record into file-scope globals. It works in a test folder holding
 * prog/ and Data/, and TearDown puts the saved hooks back. A typical case stores a user
 * configuration, restarts the module from its defaults, edits the file on disk, loads it again,
 * and checks Settings_Setup, SettingsValid_SetupProcs, the captured alerts and the notebook lines.
 */
#include "storage/SetupProcs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "IOTestFolder.h"
#include "KeepFolders.h"
#include "platform/ui/UiFileChoice.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/Parser.h"
#include "runtime/TermIO.h"
#include "storage/Hooks.h"
#include "storage/IOBase.h"
#include "storage/IOFiles.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

// The ref points into s's own characters, so it stays usable only while s lives and is not
// changed.
ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }
// Copies exactly Length_Strings(s) characters, so the ref need not end in a terminator.
std::string Str(ConstStringRef s) { return std::string(s.Chars, size_t(Length_Strings(s))); }

// The capture globals outlive each test, so SetUp clears every one of them before the hooks are
// installed.
std::vector<std::string> gAlerts;  // OK and I/O error alerts, in order
std::vector<std::string> gChoices; // choice alerts: message|button1|button2|button3
// Consumed front first, one answer per choice alert.
std::vector<int32_t> gAnswers;     // scripted choice answers; empty: the default button
int gBigAlerts = 0;
std::vector<std::string> gLogo;
std::vector<int32_t> gInstalled;   // sound device kinds asked for
// The value RecordInstall reports, so a case can make a device install fail.
bool gInstallSucceeds = true;
// Returned by BrioStatus; zero and nonzero lead to different sound paths in
// SoundOutputFollowsSoundMode.
int32_t gBrioStatus = 0;

void CaptureAlert(ConstStringRef message) { gAlerts.push_back(Str(message)); }
void CaptureIOError(ConstStringRef message) { gAlerts.push_back("IO:" + Str(message)); }
// Records the question with its three buttons joined by '|' and answers with the next scripted
// answer. Once the script is used up, it answers the default button. For example, gAnswers {2}
// answers 2 once and then defaultButton for every later question.
int32_t ScriptedChoice(ConstStringRef message, ConstStringRef b1, ConstStringRef b2,
                       ConstStringRef b3, int32_t defaultButton)
{
  gChoices.push_back(Str(message) + "|" + Str(b1) + "|" + Str(b2) + "|" + Str(b3));
  if (gAnswers.empty()) return defaultButton;
  const int32_t answer = gAnswers.front();
  gAnswers.erase(gAnswers.begin());
  return answer;
}
// Only the number of big alerts is checked, so their texts are dropped.
void CountBig(ConstStringRef, ConstStringRef, ConstStringRef, ConstStringRef) { ++gBigAlerts; }
void NoBeep() {}
void CaptureLogo(ConstStringRef message) { gLogo.push_back(Str(message)); }
// Records every device kind asked for, in order, and reports success or failure as the case has
// set it.
bool RecordInstall(int32_t kind)
{
  gInstalled.push_back(kind);
  return gInstallSucceeds;
}
int32_t BrioStatus() { return gBrioStatus; }

// Reads the notebook buffer "/Shell/List" record by record; record numbers run from 1 to the
// record count.
std::vector<std::string> NotebookLines()
{
  std::vector<std::string> lines;
  BufferDescriptor* notebook = Lookup_Buffer("/Shell/List");
  const int32_t count = RecordCount_BufferText(notebook);
  for (int32_t n = 1; n <= count; ++n) {
    // Each record is copied into this fixed 1100-byte array before it becomes a std::string.
    char line[1100];
    Get_BufferText(notebook, n, line);
    lines.push_back(line);
  }
  return lines;
}

// Matches a substring anywhere in any notebook line, not a whole line.
bool NotebookHas(const std::string& text)
{
  for (const std::string& line : NotebookLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// Replaces the whole line that starts with key and a blank.
std::string WithLine(std::string text, const std::string& key, const std::string& line)
{
  // The search includes the newline before the key and the blank after it. So only a whole key at
  // the start of a line matches, and "Ctrl" would not match "CtrlLeft"; a key on the file's first
  // line is never found.
  const size_t at = text.find("\n" + key + " ");
  // EXPECT rather than ASSERT, so a missing key is reported with its name and the test goes on.
  EXPECT_NE(at, std::string::npos) << key;
  const size_t end = text.find('\n', at + 1);
  // Keeps the newline before and the one after the replaced line. For "A 1\nKey 2\nB 3" and key
  // "Key": at is 3, end is 9, and the result is "A 1\n" + line + "\nB 3".
  return text.substr(0, at + 1) + line + text.substr(end);
}

// The line of a key, with the blanks between key and value made one.
std::string LineOf(const std::string& text, const std::string& key)
{
  const size_t at = text.find("\n" + key + " ");
  // A key not found at the start of some line gives an empty string, which fails any compare
  // against an expected line.
  if (at == std::string::npos) return "";
  const size_t end = text.find('\n', at + 1);
  std::string line = text.substr(at + 1, end - at - 1);
  // Skips the run of blanks after the key. For "NeverStored    TRUE", the value starts at index 15
  // and the result is "NeverStored TRUE".
  const size_t value = line.find_first_not_of(' ', key.size());
  return key + " " + line.substr(value);
}

// The program as delivered (potentiostat, amplifier-only) started in
// <root>/prog/ with <root>/Data/ beside it; its settings file is
// <root>/prog/Quorix.set.
class SetupProcsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Saves each global the fixture or a case replaces, so TearDown can restore them. The brace
    // list must follow the member order of Hooks.
    saved_ = Hooks{Hook_OK_Alert, Hook_IOError_Alert, Hook_Choice_Alert, Hook_Beep_Alert,
                   Hook_Big_Alert, Hook_ShowLogo_MacEnv, Hook_Install_SoundDevices,
                   Hook_Status_Brio, Hook_ErrorAlert_MemoryUsage, Hook_GetDialogFlags_ModDialog,
                   Hook_GetDialogPosition_ModDialogUt, NewPtr_Buffer};
    // The buffer module is started first, and the others follow in this order. Shutdown_Buffer in
    // TearDown undoes it.
    InitModule_Buffer();
    InitModule_TermIO();
    // Keeps notebook output off stdout; the notebook is still read back through its buffer.
    EchoToStdout_TermIO = false;
    InitModule_Parser();
    Initialize_IOBase();
    // The user's folder is the test's own: its "Data" folder is where paths
    // that cannot be found are looked for.
    ::setenv("QUORIX_HOME", folder_.Root().c_str(), 1);
    // prog_ and data_ end in '/', so the cases append file names directly.
    std::filesystem::create_directory(folder_ / "prog");
    std::filesystem::create_directory(folder_ / "Data");
    prog_ = folder_ / "prog/";
    data_ = folder_ / "Data/";
    settings_ = prog_ + "Quorix.set";
    // prog/ becomes the current folder, so relative names such as "./Eq.txt" in a loaded file
    // resolve under prog_.
    ASSERT_EQ(SetDirectory_IOBase(Ref(prog_)), NoError_IOBase);
    // The program kind and the amplifier-only flag are set before InitModule_StimBase; the names
    // are assigned after it.
    ProgramKind_StimBase = KindPotentiostat_StimBase;
    AmplOnly_StimBase = true;
    InitModule_StimBase();
    Assign_Strings(ProgramName_StimBase, "Quorix");
    Assign_Strings(TextVersion_StimBase, "v2x90, 03-Oct-2015");
    // The settings file named here is the one LoadSettings and StoreSettings use unless a case
    // assigns another.
    Assign_Strings(SettingsFile_StimBase, Ref(settings_));
    // Clears any scripted file-choice answers and recorded requests left by an earlier test.
    Reset_UiFileChoice();
    gAlerts.clear();
    gChoices.clear();
    gAnswers.clear();
    gBigAlerts = 0;
    gLogo.clear();
    gInstalled.clear();
    gInstallSucceeds = true;
    gBrioStatus = 0;
    Hook_OK_Alert = CaptureAlert;
    Hook_IOError_Alert = CaptureIOError;
    Hook_Choice_Alert = ScriptedChoice;
    Hook_Beep_Alert = NoBeep;
    Hook_Big_Alert = CountBig;
    Hook_ShowLogo_MacEnv = CaptureLogo;
    Hook_Install_SoundDevices = RecordInstall;
    Hook_Status_Brio = BrioStatus;
    // Both factors start at 1.0, so positions are unscaled unless a case changes them.
    ScreenFactor_SetupProcs = 1.0;
    FontFactor_SetupProcs = 1.0;
    // No window dialogs are registered, so storing takes no window places unless a case registers
    // one.
    for (DialogRecord*& dialog : WindowDialogs_SetupProcs) dialog = nullptr;
    // Fixed before InitModule_SetupProcs, so every file written in the cases uses the same
    // line-end mode the expected texts assume.
    LineEndMode_IOBase = 2;
    // Runs last, after the hooks and factors are in place; it gives the defaults the cases check,
    // such as Username "Username" and no amplifier.
    InitModule_SetupProcs();
  }
  void TearDown() override
  {
    Hook_OK_Alert = saved_.ok;
    Hook_IOError_Alert = saved_.ioError;
    Hook_Choice_Alert = saved_.choice;
    Hook_Beep_Alert = saved_.beep;
    Hook_Big_Alert = saved_.big;
    Hook_ShowLogo_MacEnv = saved_.logo;
    Hook_Install_SoundDevices = saved_.install;
    Hook_Status_Brio = saved_.brio;
    Hook_ErrorAlert_MemoryUsage = saved_.memory;
    Hook_GetDialogFlags_ModDialog = saved_.flags;
    Hook_GetDialogPosition_ModDialogUt = saved_.position;
    NewPtr_Buffer = saved_.newPtr;
    // Cleared before Shutdown_Buffer, so the next test never sees a handle into buffers that are
    // gone.
    EquationsHandle_Parser = nullptr;
    Shutdown_Buffer();
  }

  // Stores a user configuration (an amplifier chosen) to the settings file,
  // then starts over from the defaults as a new run would.
  void WriteUserConfiguration(void (*edit)(ConfigurationRecord&))
  {
    // Set first, so the stored file is a user configuration with an amplifier; the edit callback
    // may still override it.
    Settings_Setup.ActiveAmpl = 4;  // "Zento70"
    if (edit != nullptr) edit(Settings_Setup);
    // An ASSERT failure here leaves only this helper, and the calling test runs on.
    ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
    // Returns to the defaults, so whatever a later load shows came from the file. The alerts and
    // choices raised by storing are cleared for the same reason.
    InitModule_SetupProcs();
    gAlerts.clear();
    gChoices.clear();
  }

  // One field per saved hook. The aggregate initialisation in SetUp depends on this member order.
  struct Hooks {
    AlertMessageProc ok, ioError;
    AlertChoiceProc choice;
    void (*beep)();
    BigAlertProc big;
    void (*logo)(ConstStringRef);
    bool (*install)(int32_t);
    int32_t (*brio)();
    void (*memory)(ConstStringRef);
    void (*flags)(DialogRecord*, bool&, bool&);
    void (*position)(DialogRecord*, int16_t&, int16_t&, int16_t&, int16_t&);
    BufferNewPtrProc newPtr;
  } saved_{};
  KeepFolders folders_;  // the cases make folders of their own the current one
  IOTestFolder folder_;
  std::string prog_, data_, settings_;
};

// --- Start-up: no settings file -------------------------------------------

TEST_F(SetupProcsTest, MissingFileAsksAndStartsFromTheDefaults)
{
  // Each case scripts the answers to the not-found question and states whether loading should
  // succeed.
  struct Case {
    const char* name;
    std::vector<int32_t> answers;
    bool pickFile;  // a scripted file choice answers "Find File"
    bool result;
  };
  // The buttons are Quit, Find File, Set Defaults, so answer 1 is Quit and answer 2 is Find File.
  // With no file pushed to the chooser, Find File is cancelled and loading ends with the defaults.
  const Case cases[] = {
      {"default button: Set Defaults", {}, false, true},
      {"Quit ends the start-up", {1}, false, false},
      {"Find File, then cancel", {2}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh module for each case, so no settings from the previous case carry over.
    InitModule_SetupProcs();
    gChoices.clear();
    gAnswers = c.answers;
    bool firstTime = false;
    EXPECT_EQ(LoadSettings_SetupProcs(firstTime), c.result);
    ASSERT_FALSE(gChoices.empty());
    // The question names the file it looked for.
    EXPECT_EQ(gChoices[0], "Default CONFIGURATION File not found:\r" + settings_ + "|Quit|Find File|Set Defaults");
    EXPECT_FALSE(SettingsValid_SetupProcs);
    // Quit makes loading fail, and the defaults are not checked then.
    if (!c.result) continue;
    EXPECT_TRUE(firstTime);
    EXPECT_TRUE(Settings_Setup.NeverStored);
    EXPECT_EQ(Settings_Setup.ActiveAmpl, NoAmplifier_Setup);
    EXPECT_TRUE(Settings_Setup.AmplShow);
    EXPECT_FALSE(Settings_Setup.TreeShow);
  }
  // Nothing was written in place of the missing file.
  EXPECT_FALSE(std::filesystem::exists(settings_));
}

TEST_F(SetupProcsTest, WithoutAWindowTheMissingFileIsNotedInTheNotebook)
{
  Hook_Choice_Alert = saved_.choice;  // the program without a screen
  bool firstTime = false;
  // No question can be answered here, yet loading still succeeds. Initialize, ActivateSettings and
  // Welcome then run in start-up order.
  ASSERT_TRUE(LoadSettings_SetupProcs(firstTime));
  ASSERT_TRUE(Initialize_SetupProcs());
  ActivateSettings_SetupProcs();
  Welcome_SetupProcs();
  EXPECT_TRUE(NotebookHas("Default CONFIGURATION File not found:"));
  EXPECT_TRUE(NotebookHas("Welcome to Quorix - v2x90, 03-Oct-2015"));
  // No file was loaded, so the welcome names no start-up file.
  EXPECT_FALSE(NotebookHas("Startup file:"));
  EXPECT_TRUE(ConfigLoaded_SetupProcs);
}

TEST_F(SetupProcsTest, FindFileLoadsTheChosenConfiguration)
{
  // The configuration is stored under Other.set, and the settings name is set back, so the default
  // file is missing when loading starts.
  const std::string other = prog_ + "Other.set";
  Assign_Strings(SettingsFile_StimBase, Ref(other));
  WriteUserConfiguration([](ConfigurationRecord& s) { Assign_Strings(s.Username, "chosen"); });
  Assign_Strings(SettingsFile_StimBase, Ref(settings_));

  // The file chooser answers with Other.set, and answer 2 picks Find File.
  PushAnswer_UiFileChoice(other);
  gAnswers = {2};
  bool firstTime = true;
  ASSERT_TRUE(LoadSettings_SetupProcs(firstTime));
  EXPECT_TRUE(SettingsValid_SetupProcs);
  EXPECT_FALSE(firstTime);
  EXPECT_STREQ(Settings_Setup.Username, "chosen");
  // After Find File, the settings name follows the chosen file.
  EXPECT_EQ(std::string(SettingsFile_StimBase), other);
  ASSERT_EQ(Requests_UiFileChoice().size(), 1u);
  EXPECT_EQ(Requests_UiFileChoice()[0].prompt, "Configuration file");
}

// --- Start-up: a valid file -------------------------------------------------

TEST_F(SetupProcsTest, ValidFileIsLoadedRepairedAndAnnounced)
{
  // These values go into the file with the settings and are reset below, so the asserts show that
  // loading restores them.
  State_StimBase.StartTime = 0.25;  // the displayed range is stored with the settings
  State_StimBase.EndTime = 2.5;
  WriteUserConfiguration([](ConfigurationRecord& s) {
    Assign_Strings(s.Username, "alice");
    s.NextExpNumber = 42;
    s.MinWaitTime = -1.0;   // out of range: repaired after loading
    s.ShownTraces = 0;
    s.OnlineMaxSwp = 0;
    s.OverlayAll = true;
    s.OverlaySweeps = false;
    s.OverlayTraces = false;
    // GridCounter is expected to become 3, the only slot set differently.
    for (uint16_t& kind : s.DrawKind) kind = 0x4;  // no slot shows the grid ...
    s.DrawKind[3] = 0x5;                            // ... but slot 3
    s.NotebookWDescr.left = 300;
    s.NotebookWDescr.right = 100;                  // an empty rectangle
  });
  // WriteUserConfiguration restarted from the defaults, so nothing below comes from memory.
  EXPECT_STREQ(Settings_Setup.Username, "Username");
  State_StimBase.StartTime = 0.0;
  State_StimBase.EndTime = 1.0;

  bool firstTime = true;
  ASSERT_TRUE(LoadSettings_SetupProcs(firstTime));
  const ConfigurationRecord& s = Settings_Setup;
  EXPECT_TRUE(SettingsValid_SetupProcs);
  EXPECT_FALSE(firstTime);
  EXPECT_FALSE(RelativePaths_SetupProcs);
  EXPECT_FALSE(s.NeverStored);
  EXPECT_EQ(s.ActiveAmpl, 4);
  EXPECT_STREQ(s.Username, "alice");
  EXPECT_EQ(s.NextExpNumber, 42);
  // The out-of-range and zero values were replaced on loading: 0.1, 16 and 100.
  EXPECT_DOUBLE_EQ(s.MinWaitTime, 0.1);
  EXPECT_EQ(s.ShownTraces, 16);
  EXPECT_EQ(s.OnlineMaxSwp, 100);
  EXPECT_TRUE(s.OverlaySweeps);
  EXPECT_TRUE(s.OverlayTraces);
  // The empty notebook rectangle is repaired into one with left below right.
  EXPECT_LT(s.NotebookWDescr.left, s.NotebookWDescr.right);
  EXPECT_DOUBLE_EQ(State_StimBase.StartTime, 0.25);
  EXPECT_DOUBLE_EQ(State_StimBase.EndTime, 2.5);
  EXPECT_EQ(State_StimBase.GridCounter, 3);
  EXPECT_FALSE(State_StimBase.ConfigLocked);
  // A valid file raises no question.
  EXPECT_TRUE(gChoices.empty());

  Welcome_SetupProcs();
  EXPECT_TRUE(NotebookHas("Startup file: \"" + settings_ + "\""));
}

TEST_F(SetupProcsTest, ADefaultConfigurationCountsAsAFirstStart)
{
  Settings_Setup.ActiveAmpl = 4;
  Assign_Strings(Settings_Setup.Username, "bob");
  Assign_Strings(SettingsFile_StimBase, Ref(prog_ + "Elsewhere.set"));
  // The first argument asks for a default configuration, which replaces the chosen name and
  // values, as the asserts below show.
  ASSERT_TRUE(StoreSettings_SetupProcs(true, false));
  // A default configuration goes to the common folder under the program's
  // name, with every setting at its default and no amplifier chosen.
  EXPECT_EQ(std::string(SettingsFile_StimBase), settings_);
  EXPECT_FALSE(std::filesystem::exists(prog_ + "Elsewhere.set"));
  const std::string text = ReadFileText(settings_);
  EXPECT_EQ(LineOf(text, "NeverStored"), "NeverStored TRUE");
  EXPECT_EQ(LineOf(text, "ActiveAmpl"), "ActiveAmpl \"Undefined\"");
  EXPECT_EQ(LineOf(text, "Username"), "Username \"Username\"");

  InitModule_SetupProcs();
  bool firstTime = false;
  ASSERT_TRUE(LoadSettings_SetupProcs(firstTime));
  EXPECT_TRUE(SettingsValid_SetupProcs);
  // A file that records NeverStored TRUE makes this a first start even though it loaded correctly.
  EXPECT_TRUE(firstTime);
  EXPECT_TRUE(Settings_Setup.NeverStored);
  // Paths loaded from a default configuration are marked relative until ActivateSettings clears
  // the mark.
  EXPECT_TRUE(RelativePaths_SetupProcs);
  ActivateSettings_SetupProcs();
  EXPECT_FALSE(RelativePaths_SetupProcs);
}

TEST_F(SetupProcsTest, WindowScalingFromTheFileScalesTheScreen)
{
  struct Case {
    double scaling;
    double screen;
    bool logo;
  };
  // Scaling 0.0 or below leaves both factors at 1.0 and shows no logo; 1.5 sets both to 1.5 and
  // shows the "Activating Configuration ..." message once.
  const Case cases[] = {{0.0, 1.0, false}, {1.5, 1.5, true}, {-2.0, 1.0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scaling);
    // Reset for each case, since a loaded scaling changes both factors.
    ScreenFactor_SetupProcs = 1.0;
    FontFactor_SetupProcs = 1.0;
    gLogo.clear();
    Settings_Setup.WindowScaling = c.scaling;
    WriteUserConfiguration(nullptr);
    // Cleared after storing, so a factor of 1.5 can only have come from the file.
    Settings_Setup.WindowScaling = 0.0;
    bool firstTime = false;
    ASSERT_TRUE(LoadSettings_SetupProcs(firstTime));
    EXPECT_DOUBLE_EQ(ScreenFactor_SetupProcs, c.screen);
    EXPECT_DOUBLE_EQ(FontFactor_SetupProcs, c.screen);
    EXPECT_EQ(gLogo.size(), c.logo ? 1u : 0u);
    if (c.logo) {
      EXPECT_EQ(gLogo[0], "Activating Configuration ...");
    }
  }
}

// --- Start-up: a damaged file ----------------------------------------------

TEST_F(SetupProcsTest, DamagedFileIsRefusedAndTheUsersFileKept)
{
  // Bytes of no text at all, as a file named by mistake holds them.
  const std::string noise("\x91\x4e\xac\x8d\x73\x09\x1f\xb7\x00\x6a\x1a\x77\x4a\xf7\xe6\xd1\x00\x6c"
                          "\x1f\xf1\x5e\x02\x9c\xee\x10\x80\x43\x3b\x7f\x01",
                          30);
  // Each case damages one line of a valid user file, or replaces the whole file when key is null,
  // and names the alert text expected.
  struct Case {
    const char* name;
    const char* key;  // nullptr: the whole file is the noise above
    const char* line;
    const char* alert;
  };
  const Case cases[] = {
      {"checksum does not match", "Username", "Username \"mallory\"", "Error loading Configuration:"},
      {"unknown amplifier", "ActiveAmpl", "ActiveAmpl \"Zento99\"", "Error loading Configuration:"},
      {"unknown interface", "ADBoard", "ADBoard \"Brio-7\"", "Error loading Configuration:"},
      {"number that does not scan", "NextExpNumber", "NextExpNumber forty", "Error loading Configuration:"},
      {"no configuration at all", nullptr, nullptr, "is not a correct Configuration file!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts as a new run and writes a fresh user file before damaging it.
    InitModule_SetupProcs();  // a new run
    WriteUserConfiguration([](ConfigurationRecord& s) { Assign_Strings(s.Username, "alice"); });
    // The damaged text is kept so the file can be compared with it after the refused store.
    const std::string damaged = c.key != nullptr ? WithLine(ReadFileText(settings_), c.key, c.line) : noise;
    WriteFileText(settings_, damaged);

    bool firstTime = false;
    // The refusal does not stop start-up: loading returns true, falls back to the defaults, and
    // counts as a first start.
    ASSERT_TRUE(LoadSettings_SetupProcs(firstTime));  // start-up goes on with the defaults
    EXPECT_FALSE(SettingsValid_SetupProcs);
    EXPECT_TRUE(firstTime);
    EXPECT_STREQ(Settings_Setup.Username, "Username");
    EXPECT_EQ(Settings_Setup.ActiveAmpl, NoAmplifier_Setup);
    ASSERT_FALSE(gAlerts.empty());
    EXPECT_NE(gAlerts.back().find(c.alert), std::string::npos) << gAlerts.back();
    // The alert names the file and says what follows from the refusal.
    const std::string named =
        "\rFile: \"" + settings_ + "\"\rThe default settings are used; the file is left as it is.";
    // Compares the alert's tail with the expected sentence. std::min keeps substr's start in range
    // when the alert is shorter, so the compare then fails instead of throwing.
    EXPECT_EQ(gAlerts.back().substr(gAlerts.back().size() - std::min(named.size(), gAlerts.back().size())), named);

    // Quitting stores the settings: the user's file is not replaced behind
    // their back; without an answer it stays as it was.
    gChoices.clear();
    // With no scripted answer, the store is refused after one question, and the file keeps the
    // damaged bytes.
    EXPECT_FALSE(StoreSettings_SetupProcs(false, false));
    ASSERT_EQ(gChoices.size(), 1u);
    EXPECT_NE(gChoices[0].find("could not be loaded"), std::string::npos);
    EXPECT_EQ(ReadFileText(settings_), damaged);
    // No leftover ".tmp" file remains in the test folder after the refused store.
    EXPECT_EQ(folder_.Listing().find(".tmp"), std::string::npos);
  }
}

TEST_F(SetupProcsTest, RefusedFileIsReplacedOnlyWhenTheUserAgrees)
{
  WriteUserConfiguration(nullptr);
  // Changing one line makes the checksum fail, so the file is refused on loading.
  WriteFileText(settings_, WithLine(ReadFileText(settings_), "Username", "Username \"x\""));
  bool firstTime = false;
  ASSERT_TRUE(LoadSettings_SetupProcs(firstTime));
  ASSERT_FALSE(SettingsValid_SetupProcs);

  Settings_Setup.ActiveAmpl = 3;
  // The scripted answer picks Replace when the store asks about the refused file.
  gAnswers = {2};  // "Replace"
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  InitModule_SetupProcs();
  ASSERT_TRUE(LoadSettings_SetupProcs(firstTime));
  EXPECT_TRUE(SettingsValid_SetupProcs);
  // The replacing store wrote the amplifier chosen after the refusal, and it now loads as valid.
  EXPECT_EQ(Settings_Setup.ActiveAmpl, 3);
  // Once replaced, later stores go ahead without asking again.
  gChoices.clear();
  EXPECT_TRUE(StoreSettings_SetupProcs(false, false));
  EXPECT_TRUE(gChoices.empty());
}

// --- Another program on the same file ----------------------------------------

// A second program on the user's folder stores its configuration whole (a
// new file renamed over the old one, as this program does): from then on the
// file is not the one this program loaded, until this program saves it
// itself. The same bytes stored again, a file removed, or another name
// chosen replace nothing another program stored.
TEST_F(SetupProcsTest, TheFileIsKnownAsStoredElsewhereUntilThisProgramSavesIt)
{
  // Each case runs something between this program's load and its store, and states whether the
  // file should then count as stored elsewhere.
  struct Case {
    const char* name;
    bool fileAtStart;
    void (*meanwhile)(const std::string& settings);
    bool storedElsewhere;
  };
  // Writes a copy with one line changed beside the file, then renames it over the file, the way a
  // whole-file store replaces it.
  auto storedByOther = [](const std::string& settings) {
    const std::string other = WithLine(ReadFileText(settings), "CtrlLeft", "CtrlLeft 582");
    WriteFileText(settings + ".other", other);
    std::filesystem::rename(settings + ".other", settings);
  };
  const Case cases[] = {
      {"nothing happened", true, [](const std::string&) {}, false},
      {"another program stored", true, storedByOther, true},
      {"the same bytes stored again", true,
       [](const std::string& settings) {
         // Removing the file and writing the same bytes back does not count as stored elsewhere.
         const std::string same = ReadFileText(settings);
         std::filesystem::remove(settings);
         WriteFileText(settings, same);
       },
       false},
      {"the file removed", true, [](const std::string& settings) { std::filesystem::remove(settings); }, false},
      {"started without it, another program made it", false,
       [](const std::string& settings) {
         // The program started without the file, and the kept copy then appears under its name.
         std::filesystem::copy_file(settings + ".kept", settings);
       },
       true},
      {"another name chosen", true,
       [](const std::string& settings) {
         // ".../X.set" becomes ".../X2.set"; with the settings name moved there, the original file
         // no longer counts.
         const std::string other = settings.substr(0, settings.size() - 4) + "2.set";
         std::filesystem::copy_file(settings, other);
         Assign_Strings(SettingsFile_StimBase, Ref(other));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the second name a previous case may have made, so copy_file in that case does not
    // meet an existing file.
    std::filesystem::remove(prog_ + "Quorix2.set");
    Assign_Strings(SettingsFile_StimBase, Ref(settings_));
    InitModule_SetupProcs();
    // The stored file is kept aside as ".kept" and copied back only for cases that start with a
    // file.
    WriteUserConfiguration(nullptr);
    std::filesystem::remove(settings_ + ".kept");
    std::filesystem::rename(settings_, settings_ + ".kept");
    if (c.fileAtStart) std::filesystem::copy_file(settings_ + ".kept", settings_);
    bool firstTime = false;
    ASSERT_TRUE(LoadSettings_SetupProcs(firstTime));
    // The load is valid only when a file was there; otherwise the defaults were taken.
    EXPECT_EQ(SettingsValid_SetupProcs, c.fileAtStart);
    // Right after loading, the file never counts as stored elsewhere.
    EXPECT_FALSE(StoredElsewhere_SetupProcs());

    c.meanwhile(settings_);
    EXPECT_EQ(StoredElsewhere_SetupProcs(), c.storedElsewhere);
    // Saved by this program, the file is its own again.
    ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
    EXPECT_FALSE(StoredElsewhere_SetupProcs());
  }
  // A program that has neither loaded nor saved the file knows nothing of it.
  InitModule_SetupProcs();
  std::filesystem::remove(settings_);
  WriteFileText(settings_, "CONFIGURATION \"Quorix\"\n");
  EXPECT_FALSE(StoredElsewhere_SetupProcs());
}

// --- Paths -------------------------------------------------------------------

TEST_F(SetupProcsTest, PathRepairsAreAlwaysLoggedAndReportedForAUserConfiguration)
{
  // A repaired path in a user configuration raises one big alert; in a default configuration,
  // repairs are only logged.
  struct Case {
    const char* name;
    bool neverStored;
    int bigAlerts;
  };
  const Case cases[] = {
      {"user configuration", false, 1},
      {"default configuration", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteUserConfiguration(nullptr);
    // Paths edited by hand; a checksum of 0 is accepted outside GLP mode.
    std::string text = ReadFileText(settings_);
    // CommonPath is set to prog_, which is where the "./" names below resolve, as the expected
    // logged paths show.
    text = WithLine(text, "CommonPath", "CommonPath \"" + prog_ + "\"");
    text = WithLine(text, "PgfFile", "PgfFile \"/no/such/folder/My.pgf\"");
    text = WithLine(text, "ProtocolFile", "ProtocolFile \"./lost/My.pro\"");
    text = WithLine(text, "EquationsFile", "EquationsFile \"./eqs/My.txt\"");
    text = WithLine(text, "NeverStored", c.neverStored ? "NeverStored TRUE" : "NeverStored FALSE");
    text = WithLine(text, "CRC", "CRC 0");
    WriteFileText(settings_, text);
    // Counts the notebook lines before loading, so only the lines this load adds are searched.
    const size_t before = NotebookLines().size();
    gBigAlerts = 0;

    bool firstTime = false;
    ASSERT_TRUE(LoadSettings_SetupProcs(firstTime));
    ASSERT_TRUE(SettingsValid_SetupProcs);
    const ConfigurationRecord& s = Settings_Setup;
    // A file whose folder is missing is looked for in the data folder under
    // its own name.
    EXPECT_EQ(std::string(s.PgfFile), data_ + "My.pgf");
    EXPECT_EQ(std::string(s.ProtocolFile), data_ + "My.pro");
    // The equations file with a missing folder resolves under prog_, while the PGF and protocol
    // files go to the data folder.
    EXPECT_EQ(std::string(s.EquationsFile), prog_ + "My.txt");
    const std::vector<std::string> lines = NotebookLines();
    const std::vector<std::string> added(lines.begin() + long(before), lines.end());
    // A logged line must match exactly, not only contain the text.
    auto logged = [&added](const std::string& text) {
      for (const std::string& line : added)
        if (line == text) return true;
      return false;
    };
    EXPECT_TRUE(logged("## PGF-Path \"/no/such/folder/\" NOT found ##"));
    EXPECT_TRUE(logged("## Protocol-Path \"" + prog_ + "lost/\" NOT found ##"));
    EXPECT_TRUE(logged("## Equations-Path \"" + prog_ + "eqs/\" NOT found ##"));
    EXPECT_EQ(gBigAlerts, c.bigAlerts);
  }
}

// --- Equations ---------------------------------------------------------------

TEST_F(SetupProcsTest, EquationsAreLoadedIntoTheStoreAndSavedBack)
{
  const std::string path = prog_ + "Equations.txt";
  // "@L " plus 1020 characters makes 1023, which still fits a 1024-byte array with its terminator.
  const std::string longText(1023 - 3, 'x');  // "@L " and 1020 characters: a full record
  WriteFileText(path, "@Boltz 1/(1+exp(x))\n#Boltz 1.0 2.5\n@L " + longText + "\n");
  Assign_Strings(Settings_Setup.EquationsFile, Ref(path));

  ASSERT_TRUE(LoadEquations_SetupProcs());
  ASSERT_NE(EquationsHandle_Parser, nullptr);
  // One record per file line: the equation, its "#" parameter line, and the long equation.
  EXPECT_EQ(RecordCount_BufferText(EquationsHandle_Parser), 3);
  char text[1024];
  char parameters[1024];
  // Looked up in lower case, "@boltz" still finds "@Boltz" in record 1.
  EXPECT_EQ(FindEquationAndParams_Parser("@boltz", text, parameters), 1);
  EXPECT_STREQ(text, "1/(1+exp(x))");
  EXPECT_STREQ(parameters, "1.0 2.5");
  EXPECT_EQ(FindEquation_Parser("@L", text), 3);
  EXPECT_EQ(std::string(text), longText);

  // Replaces both the equation text and its "#" parameter record.
  ASSERT_NE(ReplaceEquationAndParams_Parser("@Boltz", "2*x", "3.0"), 0);
  AppendEquation_Parser("@New", "x+1");
  ASSERT_TRUE(SaveEquations_SetupProcs());
  // The saved file keeps the order of the records, and the appended equation comes last.
  EXPECT_EQ(ReadFileText(path), "@Boltz 2*x\n#Boltz 3.0\n@L " + longText + "\n@New x+1\n");

  // A store emptied by the user gives an empty file, not the old equations.
  Remove_BufferText(EquationsHandle_Parser, 1, 4);
  ASSERT_TRUE(SaveEquations_SetupProcs());
  EXPECT_EQ(ReadFileText(path), "");

  // Closing frees the "ParserEquations" buffer and clears the handle.
  CloseEquations_SetupProcs();
  EXPECT_EQ(EquationsHandle_Parser, nullptr);
  EXPECT_EQ(Lookup_Buffer("ParserEquations"), nullptr);
}

TEST_F(SetupProcsTest, EquationsFileErrors)
{
  // No name: nothing to load, and nothing to save to.
  EXPECT_TRUE(LoadEquations_SetupProcs());
  EXPECT_EQ(EquationsHandle_Parser, nullptr);
  EXPECT_FALSE(SaveEquations_SetupProcs());
  EXPECT_EQ(gAlerts.back(), "Save Equations: no name specified.");

  const std::string path = prog_ + "Missing.txt";
  Assign_Strings(Settings_Setup.EquationsFile, Ref(path));
  // With a name but no equations buffer, saving fails with its own alert.
  EXPECT_FALSE(SaveEquations_SetupProcs());
  EXPECT_EQ(gAlerts.back(), "Save Equations: buffer handle = nil.");

  // A missing file fails the load, leaves no buffer, raises an I/O alert, and logs the
  // file-not-found message with the path.
  EXPECT_FALSE(LoadEquations_SetupProcs());
  EXPECT_EQ(EquationsHandle_Parser, nullptr);
  EXPECT_EQ(Lookup_Buffer("ParserEquations"), nullptr);
  EXPECT_EQ(gAlerts.back(), "IO:Loading Equations");
  char message[80];
  Message_IOFiles(FileNotFound_IOBase, message);
  EXPECT_TRUE(NotebookHas("## " + std::string(message) + ": \"" + path + "\". ## "));
}

TEST_F(SetupProcsTest, InitializeLoadsTheEquationsNamedByTheConfiguration)
{
  WriteFileText(prog_ + "Eq.txt", "@a 2*x\n");
  WriteUserConfiguration([](ConfigurationRecord& s) { Assign_Strings(s.EquationsFile, "./Eq.txt"); });
  bool firstTime = false;
  ASSERT_TRUE(LoadSettings_SetupProcs(firstTime));
  EXPECT_EQ(std::string(Settings_Setup.EquationsFile), prog_ + "Eq.txt");
  ASSERT_TRUE(Initialize_SetupProcs());
  char text[256];
  EXPECT_EQ(FindEquation_Parser("@a", text), 1);
  EXPECT_STREQ(text, "2*x");
}

// --- Scratch memory ---------------------------------------------------------

TEST_F(SetupProcsTest, ScratchMemoryIsSizedFromTheCheckedLimits)
{
  // Each case gives the two point limits from the settings and the limits and scratch size
  // expected after Initialize.
  struct Case {
    int32_t samplePoints, stimPoints;
    int32_t expectSample, expectStim, expectSize;
  };
  const Case cases[] = {
      {500000, 2000000, 500000, 2000000, 2000000 * 4 + 16},
      {1000000, 1000000, 1000000, 1000000, 1000000 * 16},
      {10000, 12000, 16382, 16382, 16382 * 16},  // both raised to the minimum
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.samplePoints);
    Settings_Setup.NextMaxSamplePoints = c.samplePoints;
    Settings_Setup.NextMaxStimPoints = c.stimPoints;
    // One stimulus trace is asked for, but the state is expected to report 9.
    Settings_Setup.MaxStimTraces = 1;
    ASSERT_TRUE(Initialize_SetupProcs());
    const ProgramState& state = State_StimBase;
    EXPECT_EQ(state.MaxSamplePoints, c.expectSample);
    EXPECT_EQ(state.MaxStimPoints, c.expectStim);
    EXPECT_EQ(state.MaxStimTraces, 9);
    EXPECT_EQ(state.ScratchSize, c.expectSize);
    ASSERT_NE(state.ScratchVector, nullptr);
    // The scratch heap is the buffer registered as "ScratchHeap.VN".
    EXPECT_EQ(state.ScratchHeap, Lookup_Buffer("ScratchHeap.VN"));
    // Writing every byte checks that the block really spans ScratchSize bytes.
    std::memset(state.ScratchVector, 0x5A, size_t(state.ScratchSize));  // the whole size is ours
    // Shutdown releases both the heap buffer and the vector, so the next case starts with neither.
    Shutdown_SetupProcs();
    EXPECT_EQ(Lookup_Buffer("ScratchHeap.VN"), nullptr);
    EXPECT_EQ(State_StimBase.ScratchVector, nullptr);
  }
}

// Fails any request above 64 MiB (64 << 20 bytes) and passes smaller ones to malloc.
void* RefuseLargeBlocks(std::size_t size) { return size > (64u << 20) ? nullptr : std::malloc(size); }

TEST_F(SetupProcsTest, ScratchMemoryThatCannotBeHadStopsTheStartUp)
{
  NewPtr_Buffer = RefuseLargeBlocks;
  std::vector<std::string> memoryAlerts;
  // A captureless lambda can become a plain function pointer for the hook, so it reaches the local
  // vector through this static pointer.
  static std::vector<std::string>* sink = nullptr;
  sink = &memoryAlerts;
  Hook_ErrorAlert_MemoryUsage = [](ConstStringRef text) { sink->push_back(Str(text)); };
  // Limits this large ask for far more than the 64 MiB the allocator allows, so the scratch vector
  // cannot be allocated.
  Settings_Setup.NextMaxSamplePoints = 104857600;
  Settings_Setup.NextMaxStimPoints = 419430400;
  EXPECT_FALSE(Initialize_SetupProcs());
  ASSERT_EQ(memoryAlerts.size(), 1u);
  EXPECT_EQ(memoryAlerts[0], "ScratchVector could not be allocated.");
  // After the failure, neither the heap pointer nor the named buffer is left behind.
  EXPECT_EQ(State_StimBase.ScratchHeap, nullptr);
  EXPECT_EQ(Lookup_Buffer("ScratchHeap.VN"), nullptr);
}

// --- Sound -------------------------------------------------------------------

TEST_F(SetupProcsTest, SoundOutputFollowsSoundMode)
{
  struct Case {
    const char* name;
    uint8_t mode;
    int32_t brio;
    bool succeeds;
    std::vector<int32_t> kinds;
    uint8_t modeAfter;
  };
  // Mode 1 asks for kind 2 and falls to 0 when the install fails. Mode 2 asks for kind 3 only when
  // the status hook returns nonzero, and otherwise installs nothing and keeps 2. Mode 0, or an
  // unknown value such as 7, asks for kind 0 and ends at 0.
  const Case cases[] = {
      {"USB device", 1, 0, true, {2}, 1},
      {"USB device missing", 1, 0, false, {2}, 0},
      {"interface not open: nothing yet", 2, 0, true, {}, 2},
      {"interface open", 2, 1, true, {3}, 2},
      {"none", 0, 0, true, {0}, 0},
      {"unknown value", 7, 0, true, {0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gInstalled.clear();
    gBrioStatus = c.brio;
    gInstallSucceeds = c.succeeds;
    Settings_Setup.SoundMode = c.mode;
    OpenSound_SetupProcs();
    EXPECT_EQ(gInstalled, c.kinds);
    EXPECT_EQ(Settings_Setup.SoundMode, c.modeAfter);
  }
}

// --- Activation and storing ---------------------------------------------------

TEST_F(SetupProcsTest, ActivationClampsTheNotebookLength)
{
  struct Case {
    int32_t length, recorded, notebook;
  };
  // 500 is raised to 1000 and 250000 is lowered to 100000, and both become the notebook's cap.
  // 5000 is kept. 0 is recorded as 0, and the notebook keeps the 20000 set below.
  const Case cases[] = {{500, 1000, 1000}, {0, 0, 20000}, {250000, 100000, 100000}, {5000, 5000, 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // A fresh notebook for each case, capped at 20000 before activation.
    InitModule_TermIO();
    WriteLine_TermIO("first line");  // the notebook exists with its own cap
    SetMaxRecords_BufferText(Lookup_Buffer("/Shell/List"), 20000);
    Settings_Setup.NotebookLength = c.length;
    Settings_Setup.ActiveAmpl = 5;
    ActivateSettings_SetupProcs();
    EXPECT_EQ(Settings_Setup.NotebookLength, c.recorded);
    EXPECT_EQ(GetMaxRecords_BufferText(Lookup_Buffer("/Shell/List")), c.notebook);
    // Activation copies the active amplifier into OldAmpl.
    EXPECT_EQ(Settings_Setup.OldAmpl, 5);
  }
}

TEST_F(SetupProcsTest, StoringIsRefusedWhileTheConfigurationIsLocked)
{
  State_StimBase.ConfigLocked = true;
  // A locked configuration is not stored, and the refusal goes to the notebook instead of the
  // file.
  EXPECT_FALSE(StoreSettings_SetupProcs(false, false));
  EXPECT_TRUE(NotebookHas("Cannot save settings: Configuration is locked."));
  EXPECT_FALSE(std::filesystem::exists(settings_));
}

TEST_F(SetupProcsTest, UserConfigurationTakesTheStateOfTheProgram)
{
  State_StimBase.StartTime = 0.5;
  State_StimBase.EndTime = 3.0;
  Settings_Setup.ActiveAmpl = 5;
  // Storing overwrites OldAmpl with the active amplifier.
  Settings_Setup.OldAmpl = 1;
  Settings_Setup.Elec3Mode = false;
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  const ConfigurationRecord& s = Settings_Setup;
  EXPECT_FALSE(s.NeverStored);
  EXPECT_EQ(s.OldAmpl, 5);
  EXPECT_TRUE(s.Elec3Mode);  // type 5 has no electrode switch of its own
  EXPECT_DOUBLE_EQ(s.StartTime, 0.5);
  EXPECT_DOUBLE_EQ(s.EndTime, 3.0);
  // CommonPath takes the current folder, which SetUp made prog_.
  EXPECT_EQ(std::string(s.CommonPath), prog_);
}

// --- Window positions --------------------------------------------------------

TEST_F(SetupProcsTest, DialogPositionsMoveBetweenDialogAndRecord)
{
  // Scaling the record's rectangle about the top border (44 without a menu bar
  // of our own): left 10, top 50, 100 x 20 by 2 becomes left 20, top 56, 200 x 40.
  ScreenFactor_SetupProcs = 2.0;
  int16_t left = 10, top = 50, width = 100, height = 20;
  bool show = true;
  // With no dialog and false, the numbers passed in are scaled as a record's rectangle.
  ScaleDialogPos_SetupProcs(nullptr, false, left, top, width, height, show);
  EXPECT_EQ(left, 20);
  EXPECT_EQ(top, 56);
  EXPECT_EQ(width, 200);
  EXPECT_EQ(height, 40);
  ScreenFactor_SetupProcs = 1.0;
  // At factor 1.0 the values come back unchanged.
  ScaleDialogPos_SetupProcs(nullptr, false, left, top, width, height, show);
  EXPECT_EQ(left, 20);
  EXPECT_EQ(height, 40);

  // From a dialog: an open one gives its place and shown flag, one that is
  // not open only show FALSE.
  static bool open = true;
  Hook_GetDialogFlags_ModDialog = [](DialogRecord*, bool& isOpen, bool& shown) {
    isOpen = open;
    shown = open;
  };
  Hook_GetDialogPosition_ModDialogUt = [](DialogRecord*, int16_t& l, int16_t& t, int16_t& w,
                                          int16_t& h) {
    l = 5;
    t = 60;
    w = 300;
    h = 200;
  };
  int dummy = 0;
  // The hooks never dereference the dialog, so any non-null pointer stands for one.
  DialogRecord* dialog = reinterpret_cast<DialogRecord*>(&dummy);
  show = false;
  // With true, the position and shown flag are read from the dialog through the two hooks.
  ScaleDialogPos_SetupProcs(dialog, true, left, top, width, height, show);
  EXPECT_EQ(left, 5);
  EXPECT_EQ(top, 60);
  EXPECT_EQ(width, 300);
  EXPECT_EQ(height, 200);
  EXPECT_TRUE(show);
  open = false;
  // A dialog that is not open only sets show to false and leaves the position as it was.
  ScaleDialogPos_SetupProcs(dialog, true, left, top, width, height, show);
  EXPECT_FALSE(show);
  EXPECT_EQ(left, 5);

  // Storing takes the places of the windows the program has, and only those.
  open = true;
  // Registers the dialog as the oscilloscope window, so storing reads its place into the Osci
  // fields.
  WindowDialogs_SetupProcs[int32_t(SetupWindow::oscilloscope)] = dialog;
  Settings_Setup.ActiveAmpl = 4;
  // No control window is registered, so this value must survive storing.
  Settings_Setup.CtrlLeft = 77;
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  EXPECT_EQ(Settings_Setup.OsciLeft, 5);
  EXPECT_EQ(Settings_Setup.OsciHeight, 200);
  EXPECT_TRUE(Settings_Setup.OsciShow);
  EXPECT_EQ(Settings_Setup.CtrlLeft, 77);
}

}  // namespace
