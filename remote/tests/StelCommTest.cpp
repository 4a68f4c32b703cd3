/*
 * Drives the batch link's interpreter one command line at a time and checks both its replies and
 * the state those replies change. Line is the path for most cases: it parses a line, runs
 * Process_StelCommands and wraps any error code in the wording the transport adds. The cases cover
 * the query word, values and parameters, refused paths, exports of cut-short or still-acquiring
 * sets, and the peers' data-file notices. Other cases start the transport itself on a folder of
 * files, run it on a virtual clock, and read the notebook, standard error and the out-file. Those
 * check how the link waits for its in-file, refuses it, or finds it held by another program.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/StimRun.h"
#include "dialogs/ModDialog.h"
#include "export/tests/ExportSet.h"
#include "daq/tests/BrioFixture.h"
#include "datafiles/DataFile.h"
#include "display/ControlDialog.h"
#include "platform/sys/SysClock.h"
#include "platform/sys/SysFiles.h"
#include "platform/sys/tests/Restore.h"
#include "remote/BatchComm.h"
#include "remote/MacrosTools.h"
#include "remote/StelComm.h"
#include "remote/StelCommIO.h"
#include "storage/Setup.h"
#include "runtime/TermIO.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"

// The interpreter's rows, one line at a time, as the transport hands them
// over: the reply as it would go out (the transport's error wording added).

namespace {

// A line that fails to parse gives "<no command>". A word the interpreter does not take gives
// "<not handled>", leaving it to the link's own commands. Error codes 1 to 4 map to words and any
// other code to error_unknown. A non-empty reply is joined as "word: reply", then the command
// comes in quotes. For example, "SetValue 32 1.0" leaves an empty reply with the range code, which
// gives error_range: "SetValue ".
std::string Line(const char* line) {
  if (!GetCommand_BatchComm(ConstStringRef(line, int32_t(std::strlen(line))))) return "<no command>";
  if (!Process_StelCommands()) return "<not handled>";
  std::string reply = OutputString_BatchComm;
  if (Error_BatchComm != 0) {
    const char* words[] = {"", "error_syntax", "error_range", "error_not_found", "error_ioerror"};
    const std::string word = Error_BatchComm <= 4 ? words[Error_BatchComm] : "error_unknown";
    reply = (reply.empty() ? word : word + ": " + reply) + ": \"" +
            std::string(Command_BatchComm, size_t(CommandLength_BatchComm)) + "\"";
  }
  return reply;
}

// Resets the link modules and program state, then points CommonPath at the user folder and
// DataFile at Data/NoName.dat inside it. The path cases thus have a known home and a data file to
// compare against.
class StelComm : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModules_StelComm();
    State_StimBase = ProgramState{};
    char user[256] = "";
    UserFolder_SysFiles(user, 255);
    home = user;
    // A trailing slash lets file names be appended directly to home.
    if (!home.empty() && home.back() != '/') home += '/';
    Assign_Strings(Settings_Setup.CommonPath, ConstStringRef(home.c_str(), int32_t(home.size())));
    const std::string data = home + "Data/NoName.dat";
    Assign_Strings(Settings_Setup.DataFile, ConstStringRef(data.c_str(), int32_t(data.size())));
  }
  std::string home;
};

// The cases show the precedence: a wait status turns Acquiring into Aq_Waiting and ProtocolRunning
// into Ex_Waiting, while a quit status alone gives Quitting.
TEST_F(StelComm, QueryWordFollowsTheProgramState) {
  struct Case {
    void (*set)();
    const char* word;
  };
  const Case cases[] = {
      {[] {}, "Query_Idle"},
      {[] { State_StimBase.ControlStatus = StatusQuit_StimBase; }, "Query_Quitting"},
      {[] {
         State_StimBase.Acquiring = true;
         State_StimBase.ControlStatus = StatusWait_StimBase;
       },
       "Query_Aq_Waiting"},
      {[] { State_StimBase.Acquiring = true; }, "Query_Acquiring"},
      {[] {
         State_StimBase.ProtocolRunning = true;
         State_StimBase.ControlStatus = StatusWait_StimBase;
       },
       "Query_Ex_Waiting"},
      {[] { State_StimBase.ProtocolRunning = true; }, "Query_Executing"},
      {[] { State_StimBase.ControlRunning = true; }, "Query_Running"},
      {[] { State_StimBase.TestPulseMode = 1; }, "Query_TestPulse"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh state, so flags set by the previous case do not mix in.
    State_StimBase = ProgramState{};
    c.set();
    EXPECT_EQ(Line("Query"), c.word);
  }
  // Later tests expect an idle state.
  State_StimBase = ProgramState{};
}

TEST_F(StelComm, SetValueAndGetParameters) {
  // Value indices end at 31: index 32 is a range error, and a missing value is a syntax error.
  EXPECT_EQ(Line("SetValue 32 1.0"), "error_range: \"SetValue \"");
  EXPECT_EQ(Line("SetValue 31 2.5"), "");
  EXPECT_EQ(Settings_Setup.Value[31], 2.5);
  EXPECT_EQ(Line("SetValue 3"), "error_syntax: \"SetValue \"");

  struct Case {
    const char* line;
    const char* reply;
  };
  // Some failures come back as bare reply words with no error code, so Line adds nothing to them,
  // as with "error_range". Others set the syntax code, and the reply keeps its own text before
  // Line's wording. Items in a list are answered in order, separated by commas.
  const Case cases[] = {
      {"GetParameters SweepTime, Value-3, AD-16", "error_range"},
      {"GetParameters Value-", "error_syntax: GetParameters : \"GetParameters \""},
      {"GetParameters Value-1x", "error_syntax: GetParameters : \"GetParameters \""},
      {"GetParameters Digital-1", "error_range"},
      {"GetParameters Nonsense", "error_syntax: GetParameters : \"GetParameters \""},
      {"GetParameters SweepName", "GetParameters 0_0_0"},
      {"GetParameters SeriesDate, DataFile", "GetParameters error_nil,\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Line(c.line), c.reply) << c.line;
  // Only the presence of 2.5 and a separator is checked, not how Value-0 is formatted.
  const std::string values = Line("GetParameters Value-31,Value-0");
  EXPECT_EQ(values.rfind("GetParameters ", 0), 0u) << values;
  EXPECT_NE(values.find("2.5"), std::string::npos) << values;
  EXPECT_NE(values.find(','), std::string::npos) << values;
}

// The interface's clipping flags, input 7 first; the reading clears them.
class StelCommClipping : public BrioFixture {};

// With no board the eight flags are all zero. Then two racks are opened, four inputs are driven at
// 12 V, and one sampling run is made so the interface can record the overloads.
TEST_F(StelCommClipping, ClippingGivesTheInterfaceFlagsInputSevenFirst) {
  InitModules_StelComm();
  EXPECT_EQ(Line("GetParameters Clipping"), "GetParameters  00000000") << "no board: nothing clips";
  // Two racks; 12 V on inputs 0 and 4 of rack 1 and 10 and 14 of rack 2,
  // their input pairs 0 and 2 of each rack.
  const int32_t device = Open(SimBoardKind::Racks, [](SimBoardConfig& c) {
    c.racks = 2;
    c.serial1 = 0x00010001;
    c.serial2 = 0x00010002;
  });
  const uint16_t inputs[4] = {0, 4, 10, 14};
  for (const uint16_t input : inputs) {
    const int32_t net = Net_SimWorld("over" + std::to_string(input));
    ConnectInput_SimWorld(device, input, net);
    DriveNet_SimWorld(net, 12.0);
  }
  int16_t samples[4][10] = {};
  int16_t* buffers[4] = {samples[0], samples[1], samples[2], samples[3]};
  double interval = 1e-4;
  // Four buffers of ten samples each, one buffer per driven input.
  ASSERT_TRUE(PolyStimAndSample_Brio(0, 4, 0, 10, 0, inputs, inputs, interval, std::span<int16_t* const>(), buffers));
  EXPECT_EQ(Line("GetParameters Clipping"), "GetParameters  10100101");
  // Reading the flags cleared them, so a second reading in a list shows zeros.
  EXPECT_EQ(Line("GetParameters SweepName, Clipping"), "GetParameters 0_0_0, 00000000") << "cleared by the reading";
}

// Peers kept on one data file hear when it closes (the data file's own close
// calls the hook), and only with "BatchCommSync".
TEST_F(StelComm, ClosingTheDataFileTellsThePeers) {
  // A private temporary folder holds the in-file and out-file, and the link is started on them
  // directly.
  char templ[] = "/tmp/stelcommcloseXXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  const std::string folder = std::string(templ) + "/";
  const std::string in = folder + "K5Batch.In", out = folder + "K5Batch.Out";
  { std::ofstream(in.c_str()).flush(); }
  ASSERT_EQ(chmod(in.c_str(), 0600), 0);
  Assign_Strings(InFile_BatchComm, ConstStringRef(in.c_str(), int32_t(in.size())));
  Assign_Strings(OutFile_BatchComm, ConstStringRef(out.c_str(), int32_t(out.size())));
  ASSERT_TRUE(Startup_BatchComm(false, false, 1, 0));
  Settings_Setup.BatchCommKind = 1;
  Settings_Setup.BatchCommSync = false;
  ASSERT_NE(Hook_DataFileClosed_DataFile, nullptr);
  // The hook fires once without sync and once with it, and the out-file must hold exactly one
  // notice.
  Hook_DataFileClosed_DataFile();
  Settings_Setup.BatchCommSync = true;
  Hook_DataFileClosed_DataFile();
  std::ifstream file(out.c_str(), std::ios::binary);
  std::stringstream body;
  body << file.rdbuf();
  // The link is shut down and its kind and sync settings are reset, so later tests find the link
  // closed.
  Shutdown_BatchComm();
  InitModule_BatchComm();
  Settings_Setup.BatchCommKind = 0;
  Settings_Setup.BatchCommSync = false;
  const std::string text = body.str();
  EXPECT_NE(text.find("\nFileClosed\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("FileClosed"), text.rfind("FileClosed")) << "one notice, the synchronised one: " << text;
  std::filesystem::remove_all(folder);
}

TEST_F(StelComm, SweepInfoAndUnknownWords) {
  // Both sweep-info words answer with error_file_not_open when no file is open.
  EXPECT_EQ(Line("SweepInfo"), "SweepInfo error_file_not_open");
  EXPECT_EQ(Line("SweepInfoExt"), "SweepInfoExt error_file_not_open");
  // An unknown word gives the not-found code, with the whole word quoted.
  EXPECT_EQ(Line("GetKovaParams-3"), "error_not_found: \"GetKovaParams-3\"");
  EXPECT_EQ(Line("GetTime"), "<not handled>") << "the link's own commands come next";
  EXPECT_EQ(Line("GetLoginKey"), "<not handled>") << "no login mode: the word is not ours";
}

TEST_F(StelComm, LastLineAndItsValueForWaitingCode) {
  // While a prefix is awaited, a matching line sets CommandReceived and becomes LastInput. Its
  // last number becomes LastValue: -1.5 is passed over and 2.5 is kept.
  Assign_Strings(CommandWaiting_StelCommIO, "Reply_GetParameters ");
  Line("Reply_GetParameters -1.5, 2.5");
  EXPECT_TRUE(CommandReceived_StelCommIO);
  EXPECT_STREQ(LastInput_StelCommIO, "Reply_GetParameters -1.5, 2.5");
  EXPECT_DOUBLE_EQ(LastValue_StelCommIO, 2.5) << "a word that begins with a sign is passed over";
  // Lines that do not match leave the awaited answer in LastInput.
  Line("Heartbeat 10:00:00.000");
  EXPECT_STREQ(LastInput_StelCommIO, "Reply_GetParameters -1.5, 2.5") << "the awaited answer stays";
  Clear_Strings(CommandWaiting_StelCommIO);
  CommandReceived_StelCommIO = false;
  // With nothing awaited, a reply line still sets LastValue: "x error_range" gives 0, "7" gives 7,
  // and a line without a number leaves 7.
  Line("Reply_Get x error_range");
  EXPECT_EQ(LastValue_StelCommIO, 0.0);
  Line("Reply_Foo 7");
  EXPECT_DOUBLE_EQ(LastValue_StelCommIO, 7.0);
  Line("Reply_Foo none");
  EXPECT_DOUBLE_EQ(LastValue_StelCommIO, 7.0) << "no number: the value stays";
}

// Also in a user's folder named with letters beyond ASCII, whose links are
// followed on the disk under its UTF-8 name.
TEST_F(StelComm, PathsOutsideTheProgramsFoldersAreRefused) {
  // The first pass uses the default user folder. The second sets the home variable to a folder
  // with a non-ASCII name and reruns SetUp, so home and the settings are taken again.
  IOTestFolder folder;
  for (const std::string& named : {std::string(), folder / "Mess \u00fc \u03a9"}) {
    SCOPED_TRACE(named);
    if (!named.empty()) {
      ::setenv("QUORIX_HOME", named.c_str(), 1);
      SetUp();
    }
    char user[256] = "";
    ASSERT_EQ(UserFolder_SysFiles(user, 255), NoErr_SysFiles);
    // The link is made through the operating system's path of the user folder, while the command
    // lines use home as the program sees it.
    const std::string osHome = OSPath_SysFiles(user);
    // A folder of its own outside every folder of the program.
    char outside[] = "/tmp/stelcommoutXXXXXX";
    ASSERT_NE(mkdtemp(outside), nullptr);
    const std::string link = osHome + "Data/out";
    // mkdir may find the folder already there. The unlink clears a link left by a previous pass,
    // so symlink can succeed.
    mkdir((osHome + "Data").c_str(), 0700);
    unlink(link.c_str());
    ASSERT_EQ(symlink(outside, link.c_str()), 0);
    struct Case {
      std::string line;
      const char* reply;
    };
    // Refused paths include relative escapes, absolute paths outside, paths through the link out
    // of Data, a system file, and Export with its own wording. An unknown open mode is a syntax
    // error instead.
    const Case cases[] = {
        {"OpenFile READ \"../../x.dat\"", "error_access_denied"},
        {"OpenFile NEW \"" + std::string(outside) + "/x.dat\"", "error_access_denied"},
        {"OpenFile READ \"out/x.dat\"", "error_access_denied"},  // a link out of the folder
        {"OpenPgfFile \"out/x.pgf\"", "error_access_denied"},
        {"OpenFile READ \"" + home + "Data/out/x.dat\"", "error_access_denied"},
        {"Export OVERWRITE \"" + home + "Data/out/x.asc\"", "Export error: the path lies outside the program's folders"},
        {"OpenProtFile \"/etc/passwd\"", "error_access_denied"},
        {"OpenOnlineFile \"../../../x.onl\"", "error_access_denied"},
        {"Export OVERWRITE \"" + std::string(outside) + "/x.asc\"",
         "Export error: the path lies outside the program's folders"},
        {"OpenFile SIDEWAYS x.dat", "error_syntax: \"OpenFile \""},
    };
    for (const Case& c : cases) EXPECT_EQ(Line(c.line.c_str()), c.reply) << c.line;
    // None of the refused lines may replace the data file set in SetUp.
    EXPECT_STREQ(Settings_Setup.DataFile, (home + "Data/NoName.dat").c_str()) << "a refused path changes nothing";
    // The link and the temporary folder are removed before the next pass makes new ones.
    unlink(link.c_str());
    rmdir(outside);
  }
}

// A controller's export of a set whose data file was cut short: the whole
// sweeps go out, and the reply names those left out after its "Done"; a
// target of lost sweeps alone fails with the exporter's message.
class StelCommExport : public ExportSet {};

TEST_F(StelCommExport, ACutShortSetExportsItsWholeSweepsAndTheReplyNamesTheOthers) {
  InitModules_StelComm();
  const std::string data = folder / "Set.dat";
  Assign_Strings(Settings_Setup.DataFile, ConstStringRef(data.c_str(), int32_t(data.size())));
  void* group = Group();
  void* series = PagedSeries(group, StepSequence(0.0, -0.05, 2));
  for (float base : {0.0f, 10.0f, 20.0f}) Named(Trace(Sweep(series), 1, {base + 1, base + 2}), "I-mon");
  Select(series);
  // While the set is whole, the reply is as it always was.
  EXPECT_EQ(Line("Export OVERWRITE \"whole.asc\""), "Export Done");
  // Cutting the file at the first trace of sweep 2 leaves sweeps 2 and 3 without samples, while
  // sweep 1 stays whole.
  std::filesystem::resize_file(path, uintmax_t(static_cast<TraceRecord*>(Get_Tree(Get_Tree(series, 2), 1))->FileOffset));
  EXPECT_EQ(Line("Export OVERWRITE \"cut.asc\""), "Export Done, left out: 1_1_2, 1_1_3");
  const std::string text = Read(folder / "cut.asc");
  EXPECT_NE(text.find("Sweep_1_1_1"), std::string::npos) << text;
  EXPECT_EQ(text.find("Sweep_1_1_2"), std::string::npos) << text;
  // With only a lost sweep selected there is nothing to export, so the exporter's error is
  // returned and no file is written.
  Select(Get_Tree(series, 2));
  EXPECT_EQ(Line("Export OVERWRITE \"lost.asc\""), "Export error: Problems generating ASCII data.");
  EXPECT_FALSE(std::filesystem::exists(folder / "lost.asc"));
}

// A controller's export of what holds the series being acquired is refused
// with the reason, in the reply and the notebook: its sweep under way has no
// samples in the file yet. A series recorded before still exports.
TEST_F(StelCommExport, AnExportOfTheSeriesBeingAcquiredIsRefused) {
  InitModules_StelComm();
  const std::string data = folder / "Set.dat";
  Assign_Strings(Settings_Setup.DataFile, ConstStringRef(data.c_str(), int32_t(data.size())));
  void* group = Group();
  void* recorded = PagedSeries(group, StepSequence(0.0, -0.05, 2));
  Named(Trace(Sweep(recorded), 1, {1, 2}), "I-mon");
  void* recording = PagedSeries(group, StepSequence(0.0, -0.05, 2));
  Named(Trace(Sweep(recording), 1, {11, 12}), "I-mon");
  void* underWay = Sweep(recording);
  const auto* trace = Named(Trace(underWay, 1, {21, 22}), "I-mon");
  // The sweep under way: named in the tree, its samples not yet written.
  std::filesystem::resize_file(path, uintmax_t(trace->FileOffset));
  static_cast<SweepRecord*>(underWay)->Acquiring = true;
  Restore<bool> acquiring(State_StimBase.Acquiring, true);
  Restore<GroupRecord*> acquiredGroup(AqDescr_StimRun.Group, static_cast<GroupRecord*>(group));
  Restore<SeriesRecord*> acquiredSeries(AqDescr_StimRun.Series, static_cast<SeriesRecord*>(recording));
  struct Case {
    const char* what;
    void* target;
    const char* reply;
  };
  // Refused are the series being acquired, any of its sweeps, and the group holding it. A series
  // recorded earlier in the same group still exports.
  const Case cases[] = {
      {"the series", recording, "Export error: Cannot export a Series while acquiring it!"},
      {"its sweep under way", underWay, "Export error: Cannot export a Series while acquiring it!"},
      {"its first sweep", Get_Tree(recording, 1), "Export error: Cannot export a Series while acquiring it!"},
      {"its group", group, "Export error: Cannot export a Series while acquiring it!"},
      {"the series recorded before", recorded, "Export Done"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t earlier = NotebookLines().size();
    Select(c.target);
    // Removing the output first makes its existence show this case alone.
    std::filesystem::remove(folder / "now.asc");
    EXPECT_EQ(Line("Export OVERWRITE \"now.asc\""), c.reply);
    const bool refused = std::string(c.reply) != "Export Done";
    EXPECT_EQ(std::filesystem::exists(folder / "now.asc"), !refused);
    std::vector<std::string> lines = NotebookLines();
    // Only notebook lines added during this case are searched.
    lines.erase(lines.begin(), lines.begin() + long(earlier));
    const auto said = [&](const char* text) {
      return std::any_of(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_EQ(said("Cannot export a Series while acquiring it!"), refused) << ::testing::PrintToString(lines);
    EXPECT_FALSE(said("beyond")) << ::testing::PrintToString(lines);
  }
}

// What the notebook gets while the link starts, line by line.
std::vector<std::string> NotebookLines;
// Text pieces are gathered until a line end arrives, then pushed as one finished line. Pieces sent
// together with a line end are not appended.
std::string PendingLine;
void Capture(ConstStringRef text, bool, bool lineEnd) {
  if (lineEnd)
    NotebookLines.push_back(std::exchange(PendingLine, std::string()));
  else
    PendingLine.append(text.Chars, size_t(Length_Strings(text)));
}
// Counts the captured lines that contain the text; each line counts at most once.
int32_t Lines(const std::string& text) {
  int32_t n = 0;
  for (const std::string& l : NotebookLines) n += l.find(text) != std::string::npos;
  return n;
}

// A receiver turned on before its controller made the in-file waits for it
// without a complaint each second, and starts by itself once the file is
// there; a folder others may enter is refused, the reason said whole once.
TEST_F(StelComm, AReceiverWaitsForItsInFileAndRefusesAFolderOfOthers) {
  // The batch folder gets owner-only access, so the first half tests waiting rather than refusal.
  IOTestFolder folder;
  const std::string batch = folder / "batch/";
  ASSERT_EQ(::mkdir(batch.c_str(), 0700), 0);
  Restore<TermIOOutputProc> output(Output_TermIO, Capture);
  Restore<bool> write(WriteToTermIO_BatchComm, true);
  NotebookLines.clear();
  Restore<ConfigurationRecord> settings(Settings_Setup);
  // A virtual clock means run's Advance calls, not real time, drive the link's timers.
  SetVirtual_SysClock(true, 100.0);
  // The link is closed and the real clock restored even when an assertion ends the case early.
  AtExit back([] {
    Close_StelComm();
    SetVirtual_SysClock(false);
  });
  Settings_Setup.BatchCommKind = 1;
  Settings_Setup.BatchCommPolling = false;
  Assign_Strings(Settings_Setup.BatchCommPath, ConstStringRef(batch.c_str(), int32_t(batch.size())));
  // Quarter-second steps, each processing the link before the clock moves on.
  const auto run = [](double seconds) {
    for (double t = 0.0; t < seconds; t += 0.25) {
      Process_StelComm();
      Advance_SysClock(0.25);
    }
  };
  Activate_StelComm();
  run(5.0);
  const std::string in = batch + "K5Batch.In";
  const std::vector<std::string> waits = {"Batch processing waits for its file:", "  \"" + in + "\""};
  // Over five seconds the waiting notice appears once, as two consecutive lines: the notice, then
  // the quoted in-file path.
  EXPECT_NE(std::search(NotebookLines.begin(), NotebookLines.end(), waits.begin(), waits.end()), NotebookLines.end())
      << ::testing::PrintToString(NotebookLines);
  EXPECT_EQ(Lines("Batch processing waits"), 1);
  EXPECT_EQ(Lines("Error opening"), 0) << ::testing::PrintToString(NotebookLines);
  EXPECT_EQ(Lines("failed to start"), 0);
  EXPECT_FALSE(IsOpen_BatchComm());

  // The in-file is created with owner-only access.
  const int fd = ::open(in.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ::close(fd);
  run(1.5);
  EXPECT_EQ(Lines("File \"" + in + "\" found, "), 1) << ::testing::PrintToString(NotebookLines);
  EXPECT_TRUE(IsOpen_BatchComm());
  std::ifstream out(batch + "K5Batch.Out");
  std::string head, line;
  // The first line of the out-file is the block head, and the line after it must be "Started".
  EXPECT_TRUE(std::getline(out, head) && std::getline(out, line) && line == "Started") << head << line;
  Close_StelComm();

  // A folder others may enter: the refusal, whole, once however long it waits.
  NotebookLines.clear();
  // Group and others can now enter the folder, so the next start must refuse it.
  ASSERT_EQ(::chmod(batch.c_str(), 0755), 0);
  Settings_Setup.BatchCommKind = 1;
  Activate_StelComm();
  run(5.0);
  // The name, then the reason in lines the notebook shows whole.
  const std::vector<std::string> refusal = {"Error opening \"" + in + "\":",
                                            "  the batch folder must be the user's own,",
                                            "  with access for the user alone (0700)"};
  const auto at = std::search(NotebookLines.begin(), NotebookLines.end(), refusal.begin(), refusal.end());
  EXPECT_NE(at, NotebookLines.end()) << ::testing::PrintToString(NotebookLines);
  EXPECT_EQ(Lines("Error opening"), 1) << ::testing::PrintToString(NotebookLines);
  // The reason lines after the name must each fit in 60 characters.
  for (size_t i = 1; i < refusal.size(); ++i)
    EXPECT_LE(refusal[i].size(), 60u) << "shown whole in a narrow notebook: " << refusal[i];
  EXPECT_EQ(Lines("failed to start"), 1);
  EXPECT_FALSE(IsOpen_BatchComm());
}

// A second program started on the folder of a running one (two programs on
// one user's folder, the link on in the stored configuration) finds the link
// held: it says so in the notebook and on standard error, naming the folder,
// runs without the link, and at its end leaves the first's files as they are.
TEST_F(StelComm, ASecondProgramOnTheFolderRunsWithoutTheLink) {
  IOTestFolder folder;
  const std::string batch = folder / "batch/";
  ASSERT_EQ(::mkdir(batch.c_str(), 0700), 0);
  const std::string in = batch + "K5Batch.In", out = batch + "K5Batch.Out";
  std::ofstream(in) << "+00000006\nWriteToNotebook \"ran here\"\n";
  std::ofstream(out) << "+00000005\nQuery_Idle\n";
  // The first program's hold of the receiver's connection.
  const int first = ::open((batch + "K5Batch.Lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(first, 0);
  AtExit closeFirst([first] { ::close(first); });
  struct flock one {};
  one.l_type = F_WRLCK;
  one.l_start = 1;
  one.l_len = 1;
  ASSERT_EQ(::fcntl(first, F_OFD_SETLK, &one), 0);

  Restore<TermIOOutputProc> output(Output_TermIO, Capture);
  Restore<bool> write(WriteToTermIO_BatchComm, true);
  NotebookLines.clear();
  Restore<ConfigurationRecord> settings(Settings_Setup);
  SetVirtual_SysClock(true, 100.0);
  AtExit back([] {
    Close_StelComm();
    SetVirtual_SysClock(false);
  });
  Settings_Setup.BatchCommKind = 1;
  Settings_Setup.BatchCommPolling = true;
  Assign_Strings(Settings_Setup.BatchCommPath, ConstStringRef(batch.c_str(), int32_t(batch.size())));
  ::testing::internal::CaptureStderr();
  Activate_StelComm();
  for (int k = 0; k < 20; ++k) {
    Process_StelComm();
    Advance_SysClock(0.25);
  }
  const std::string error = ::testing::internal::GetCapturedStderr();
  const std::vector<std::string> said = {"Batch processing not started:", "  batch link in use by another program,",
                                         "  \"" + batch + "\""};
  EXPECT_NE(std::search(NotebookLines.begin(), NotebookLines.end(), said.begin(), said.end()), NotebookLines.end())
      << ::testing::PrintToString(NotebookLines);
  EXPECT_NE(error.find("quorix: batch link in use by another program: \"" + batch + "\"\n"), std::string::npos)
      << error;
  // The link is not active, the in-file's block is not run, and no start is announced.
  EXPECT_FALSE(State_StimBase.BatchActive);
  EXPECT_EQ(Lines("ran here"), 0) << "the first program's block is not run here";
  EXPECT_EQ(Lines("Batch processing started"), 0);
  Close_StelComm();
  const auto content = [](const std::string& path) {
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  };
  // Both files must keep the bytes written above.
  EXPECT_EQ(content(in), "+00000006\nWriteToNotebook \"ran here\"\n");
  EXPECT_EQ(content(out), "+00000005\nQuery_Idle\n") << "neither answered nor deleted";
}

// A link in the in-file's place is refused, at the start and while the link
// runs, and said once for each time one is put there: a controller whose
// blocks go unanswered must find out why.
TEST_F(StelComm, ALinkInPlaceOfTheInFileIsRefusedAndSaidOnce) {
  IOTestFolder folder;
  const std::string batch = folder / "batch/";
  ASSERT_EQ(::mkdir(batch.c_str(), 0700), 0);
  const std::string in = batch + "K5Batch.In", out = batch + "K5Batch.Out";
  const std::string target = folder / "elsewhere";
  const auto write = [](const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  };
  // Each swap builds a symlink under a temporary name and renames it over the in-file. rename
  // replaces the file in one step, so the in-file is never missing between blocks.
  const auto linkIn = [&](const std::string& block) {
    write(target, block);
    ::unlink((batch + "next").c_str());
    return ::symlink(target.c_str(), (batch + "next").c_str()) == 0 && ::rename((batch + "next").c_str(), in.c_str()) == 0;
  };
  // Same as linkIn, but swaps in a regular file holding the block.
  const auto fileIn = [&](const std::string& block) {
    write(batch + "next", block);
    return ::rename((batch + "next").c_str(), in.c_str()) == 0;
  };
  // A block counts as answered when the out-file's first line starts with its number.
  const auto answered = [&](const char* number) {
    std::ifstream reply(out);
    std::string head;
    return std::getline(reply, head) && head.rfind(number, 0) == 0;
  };
  Restore<TermIOOutputProc> output(Output_TermIO, Capture);
  Restore<bool> log(WriteToTermIO_BatchComm, true);
  NotebookLines.clear();
  Restore<ConfigurationRecord> settings(Settings_Setup);
  SetVirtual_SysClock(true, 100.0);
  AtExit back([] {
    Close_StelComm();
    SetVirtual_SysClock(false);
  });
  Settings_Setup.BatchCommKind = 1;
  Settings_Setup.BatchCommPolling = false;
  Assign_Strings(Settings_Setup.BatchCommPath, ConstStringRef(batch.c_str(), int32_t(batch.size())));
  const auto run = [](double seconds) {
    for (double t = 0.0; t < seconds; t += 0.25) {
      Process_StelComm();
      Advance_SysClock(0.25);
    }
  };
  const std::vector<std::string> refusal = {"Error opening \"" + in + "\":", "  the batch file is a link"};
  // Counts occurrences of the two-line refusal, starting the next search one line past each hit.
  const auto said = [&] {
    int32_t n = 0;
    for (auto at = NotebookLines.begin();
         (at = std::search(at, NotebookLines.end(), refusal.begin(), refusal.end())) != NotebookLines.end(); ++at)
      ++n;
    return n;
  };

  // At the start: a link is there.
  ASSERT_TRUE(linkIn("+00000001\nGetTime\n"));
  Activate_StelComm();
  run(5.0);
  EXPECT_EQ(said(), 1) << ::testing::PrintToString(NotebookLines);
  EXPECT_FALSE(IsOpen_BatchComm());
  // Waiting for its file, then a link comes.
  Close_StelComm();
  ASSERT_EQ(::unlink(in.c_str()), 0);
  NotebookLines.clear();
  Settings_Setup.BatchCommKind = 1;
  Activate_StelComm();
  run(2.0);
  EXPECT_EQ(Lines("Batch processing waits"), 1);
  ASSERT_TRUE(linkIn("+00000001\nGetTime\n"));
  run(5.0);
  EXPECT_EQ(said(), 1) << ::testing::PrintToString(NotebookLines);
  EXPECT_FALSE(IsOpen_BatchComm());
  // A file of its own in its place: the link starts.
  ASSERT_TRUE(fileIn(""));
  run(1.5);
  ASSERT_TRUE(IsOpen_BatchComm()) << ::testing::PrintToString(NotebookLines);

  // While the link runs: a link swapped in, its block not run.
  NotebookLines.clear();
  ASSERT_TRUE(linkIn("+00000003\nGetTime\n"));
  run(5.0);
  EXPECT_EQ(said(), 1) << ::testing::PrintToString(NotebookLines);
  EXPECT_FALSE(answered("+00000003"));
  // A file again: its block is answered; another link later is said again.
  ASSERT_TRUE(fileIn("+00000005\nGetTime\n"));
  run(1.0);
  EXPECT_TRUE(answered("+00000005"));
  ASSERT_TRUE(linkIn("+00000007\nGetTime\n"));
  run(5.0);
  EXPECT_EQ(said(), 2) << ::testing::PrintToString(NotebookLines);
  EXPECT_FALSE(answered("+00000007"));
}

// GetSettings replies with name=value pairs. Unknown window names are accepted with "Done".
// SetWindow needs four numbers, and a negative one is a syntax error.
TEST_F(StelComm, SettingsAndWindowCommands) {
  Settings_Setup.StoreOnExit = true;
  const std::string settings = Line("GetSettings");
  EXPECT_EQ(settings.rfind("GetSettings  ActiveAmpl=", 0), 0u) << settings;
  EXPECT_NE(settings.find(", StoreOnExit=TRUE, VerifyExit="), std::string::npos) << settings;
  EXPECT_EQ(Line("ShowWindow NoSuchWindow"), "ShowWindow  Done");
  EXPECT_EQ(Line("CloseWindow NoSuchWindow Other"), "CloseWindow  Done");
  EXPECT_EQ(Line("SetWindow Notebook 40 10 300"), "error_syntax: SetWindow  : \"SetWindow \"");
  EXPECT_EQ(Line("SetWindow Notebook -1 10 300 500"), "error_syntax: SetWindow  : \"SetWindow \"");
  EXPECT_EQ(Line("SetWindow NoSuchWindow 2147483647 2147483647 2147483647 2147483647"), "")
      << "huge values are clamped, not refused";
  // An unknown word for SendOnlineAnalysis is a syntax error, while "all" is accepted with an
  // empty reply.
  EXPECT_EQ(Line("SendOnlineAnalysis SOMETIMES"), "error_syntax: \"SendOnlineAnalysis \"");
  EXPECT_EQ(Line("SendOnlineAnalysis all"), "");
}

}  // namespace

namespace {

TEST_F(StelComm, PeersKeepTheirDataFilesInStep) {
  Settings_Setup.BatchCommSync = false;
  Settings_Setup.BatchCommKind = 1;
  // Notices from peers are ignored unless BatchCommSync is set.
  EXPECT_EQ(Line("FileOpened READ \"x.pgf\""), "") << "without BatchCommSync the notice is ignored";
  Settings_Setup.BatchCommSync = true;
  const std::string pgf = "FileOpened READ \"" + home + "Data/x.pgf\"";
  EXPECT_EQ(Line(pgf.c_str()), "FileOpened  Ok");
  EXPECT_EQ(Line("FileOpened SIDEWAYS \"x.dat\""), "error_syntax: FileOpened  : \"FileOpened \"");
  // The peer's path is checked like the program's own, so a path outside the folders is refused.
  EXPECT_EQ(Line("FileOpened READ \"/etc/peer.dat\""), "error_access_denied");
  const std::string dat = home + "Data/peer.dat";
  const std::string line = "FileOpened NEW \"" + dat + "\"";
  // A new data file is recorded as the data file and opened later, once the peer has stored it.
  EXPECT_EQ(Line(line.c_str()), "FileOpened  Done");
  EXPECT_TRUE(OpenFilePending_StelCommIO) << "a new file is opened once the peer stored it";
  EXPECT_STREQ(Settings_Setup.DataFile, dat.c_str());
  Settings_Setup.BatchCommKind = 2;
  // The flag is cleared so the sender's line below can show it sets nothing.
  OpenFilePending_StelCommIO = false;
  EXPECT_EQ(Line(line.c_str()), "") << "a sender does not follow its peers";
  EXPECT_FALSE(OpenFilePending_StelCommIO);
  // The link's kind and sync are reset for later tests.
  Settings_Setup.BatchCommKind = 0;
  Settings_Setup.BatchCommSync = false;
}

}  // namespace
