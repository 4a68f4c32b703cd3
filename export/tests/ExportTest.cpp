#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ExportFile.h"
#include "ExportSet.h"
#include "export/ExpASCII.h"
#include "export/ExpMatLab.h"
#include "export/ExpPrinter.h"
#include "appenv/Printer.h"
#include "platform/sys/SysFiles.h"
#include "platform/sys/SysText.h"
#include "platform/ui/UiResponder.h"
#include "protocols/ProtRunProcs.h"
#include "datafiles/ForAll.h"
#include "platform/sys/tests/Restore.h"
#include "storage/tests/FileSizeLimit.h"

namespace {

std::string Asc(const std::string& path) { return RunPython("asc_rows.py", path); }

// The matrices of a MAT-file as octave-cli loads them: name, size, values.
std::string Octave(const std::string& path) {
  const std::string script = "s=load('" + path +
                             "'); f=sort(fieldnames(s)); for i=1:numel(f), m=s.(f{i}); "
                             "printf('%s %dx%d %s\\n', f{i}, rows(m), columns(m), mat2str(m(:)', 6)); end";
  std::string out;
  FILE* pipe = popen(("octave-cli --no-gui --norc --quiet --eval \"" + script + "\" 2>&1").c_str(), "r");
  char chunk[512];
  // Octave 7.3 on some machines closes every run with this line on its error
  // stream, whatever was evaluated; it says nothing about the file.
  const std::string exitNoise = "error: ignoring const execution_exception& while preparing to exit\n";
  while (pipe != nullptr && fgets(chunk, sizeof chunk, pipe) != nullptr)
    if (chunk != exitNoise) out += chunk;
  if (pipe != nullptr) pclose(pipe);
  return out;
}

// What another program reads of an export (export_columns.py): every
// column or wave by its name, and the text lines ("titles", "unit") as read.
struct ReadBack {
  std::map<std::string, std::vector<double>> columns;
  std::vector<std::string> text;
  std::string raw;  // all the script printed, for the failure messages
};
ReadBack Columns(const std::string& path) {
  ReadBack r;
  r.raw = RunPython("export_columns.py", path);
  std::istringstream lines(r.raw);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string name;
    size_t n = 0;
    fields >> name;
    if (name == "titles" || name == "unit" || !(fields >> n)) {
      r.text.push_back(line);
      continue;
    }
    std::vector<double>& values = r.columns[name];
    for (double v = 0.0; values.size() < n && fields >> v;) values.push_back(v);
  }
  return r;
}

// The sweep of README's chirp example at 1 ms: 24.832 s of current, the
// page showing all of it, and the chirp's Real(Z) and -Imag(Z) in Ohm at 2047
// frequencies from 0.122 Hz (one step) to 250 Hz, the frequencies' step no
// time step.
struct ChirpSweep {
  static constexpr int32_t Frequencies = 2047;
  static constexpr double Step = 1.0 / 8.192;  // Hz
  std::vector<float> real, imag;
  SeriesRecord* series = nullptr;
  void* sweep = nullptr;
};

}  // namespace

class ExportChirp : public ExportSet {
 protected:
  // Room for the sweep's 24832 samples of current, as the program has.
  void SetUp() override {
    ExportSet::SetUp();
    ProgramState& s = State_StimBase;
    Deallocate_Buffer(scratch, s.ScratchSize, s.ScratchVector);
    s.ScratchSize = 4 * 32768;
    Allocate_Buffer(scratch, s.ScratchSize, s.ScratchVector);
    s.MaxSamplePoints = 32768;
  }
  ChirpSweep MakeChirpSweep(const char* comment = "") {
    ChirpSweep c;
    void* group = Group();
    void* series = PagedSeries(group, StepSequence(0.0, 0.01, 256, 24.576), 24.832);
    Assign_Strings(static_cast<SeriesRecord*>(series)->Comment, ConstStringRef(comment, int32_t(std::strlen(comment))));
    c.series = static_cast<SeriesRecord*>(series);
    c.sweep = Sweep(series);
    std::vector<float> current(24832);
    for (size_t i = 0; i < current.size(); ++i) current[i] = float(i % 97) * 1e-9f;
    Named(Trace(c.sweep, 1, current), "I-mon");
    for (int32_t i = 0; i < ChirpSweep::Frequencies; ++i) {
      c.real.push_back(10100.0f - 4.875f * float(i));
      c.imag.push_back(0.25f * float(i % 800));
    }
    const std::pair<const char*, std::vector<float>*> results[] = {{"Real(Z)", &c.real}, {"-Imag(Z)", &c.imag}};
    int32_t index = 2;
    for (const auto& [label, values] : results) {
      TraceRecord* t = Named(Trace(c.sweep, index++, *values), label, "\xBD");
      Assign_Strings(t->XUnit, "Hz");
      t->XInterval = t->XStart = ChirpSweep::Step;
      t->XStartUsed = true;
    }
    return c;
  }
};

// Each exporter gives the whole of a trace over frequency: the page of
// 24.8 s is no window on 250 Hz. Exported whole sweeps page the current and
// give the frequencies once.
TEST_F(ExportChirp, EveryFormatGivesAllFrequencies) {
  ChirpSweep c = MakeChirpSweep();
  struct Case {
    uint8_t target, igorMode;
    bool fullSweep;
    const char* file;
    // Where the readers find the current, Real(Z) and -Imag(Z), and the
    // frequencies (none where the format gives a start and a step).
    const char *current, *real, *imag, *realX, *imagX;
  };
  const Case cases[] = {
      {ASCII_Export, 0, false, "chirp.asc", "c2", "c4", "c6", "c3", "c5"},
      {ASCII_Export, 0, true, "full.asc", "c2", "c4", "c6", "c3", "c5"},
      {MatLab_Export, 0, false, "chirp.mat", "Trace_1_1_1_1:2", "Trace_1_1_1_2:2", "Trace_1_1_1_3:2",
       "Trace_1_1_1_2:1", "Trace_1_1_1_3:1"},
      {MatLab_Export, 0, true, "full.mat", "Trace_1_1_1_1:2", "Trace_1_1_1_2:2", "Trace_1_1_1_3:2",
       "Trace_1_1_1_2:1", "Trace_1_1_1_3:1"},
      {Igor_Export, 2, false, "text.itx", "text_1_1_1_1", "text_1_1_1_2", "text_1_1_1_3", "", ""},
      {Igor_Export, 1, false, "binary.itx", "binary_1_1_1_1", "binary_1_1_1_2", "binary_1_1_1_3", "", ""},
      // One wave a trace for the whole sweep.
      {Igor_Export, 1, true, "wave.itx", "wave_1_1_1_1", "wave_1_1_1_2", "wave_1_1_1_3", "", ""},
  };
  for (const Case& k : cases) {
    Settings_Setup.ExportTarget = k.target;
    Settings_Setup.IgorMode = k.igorMode;
    Settings_Setup.IgorOneGraph = k.fullSweep;
    // Whole sweeps go out in pages of the display: here a tenth of the sweep.
    c.series->PageWidth = k.fullSweep ? 2.4832 : 24.832;
    State_StimBase.FullTraces = k.fullSweep;
    Export(c.sweep, folder / k.file);
    State_StimBase.FullTraces = false;
    EXPECT_STREQ(Error_ExpBase, "") << k.file;
    ReadBack r = Columns(folder / k.file);
    const std::pair<const char*, const std::vector<float>*> traces[] = {{k.real, &c.real}, {k.imag, &c.imag}};
    for (const auto& [name, values] : traces) {
      const std::vector<double>& got = r.columns[name];
      ASSERT_EQ(got.size(), values->size()) << k.file << " " << name << "\n" << r.raw.substr(0, 2000);
      for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(float(got[i]), (*values)[i]) << k.file << " " << name << " at " << i;
    }
    for (const char* name : {k.realX, k.imagX}) {
      if (*name == '\0') continue;
      const std::vector<double>& x = r.columns[name];
      ASSERT_EQ(x.size(), size_t(ChirpSweep::Frequencies)) << k.file << " " << name;
      EXPECT_NEAR(x.front(), ChirpSweep::Step, 1e-9) << k.file;
      EXPECT_NEAR(x.back(), 2047 * ChirpSweep::Step, 1e-6) << k.file;  // 249.88 Hz
    }
    // The current over time, as before: the page, or the whole sweep page by page.
    const std::vector<double>& current = r.columns[k.current];
    EXPECT_EQ(current.size(), 24832u) << k.file;
  }
}

// Two sweeps of two traces of unequal length: one header per sweep, the
// series line once, rows until the longer trace ends, the shorter one's cells
// blank, the stimulus taken at each sample's own index.
TEST_F(ExportSet, AsciiSeriesWritesEverySweepWithItsHeader) {
  void* group = Group();
  void* series = PagedSeries(group, StepSequence(0.0, -0.05, 2));
  Assign_Strings(static_cast<SeriesRecord*>(series)->Comment, "cell 1");
  for (float base : {0.0f, 10.0f}) {
    void* sweep = Sweep(series);
    Named(Trace(sweep, 1, {base + 1, base + 2, base + 3}), "I-mon");
    Named(Trace(sweep, 2, {base - 1, base - 2}), "V-mon", "V");
  }
  Settings_Setup.ExportStimulus = true;
  const std::string path = folder / "out.txt";
  Export(series, path);
  EXPECT_STREQ(Error_ExpBase, "");
  const std::string text = Read(folder / "out.asc");
  const std::string sweep2 = text.substr(text.find("Sweep_1_1_2"));
  EXPECT_EQ(text.substr(0, text.find("Sweep_1_1_1")), "Series_1_1\n");
  const std::string titles =
      "\"Index\"         , \"Time[s]\"       , \"I-mon[A]\"      , \"Stimulus\"      , \"Time[s]\"       , "
      "\"V-mon[V]\"      , \"Stimulus\"      \n";
  EXPECT_NE(text.find("\"cell 1\"\n" + titles), std::string::npos) << text;
  EXPECT_NE(sweep2.find(
                "      0,  0.000000000E+00,  1.100000000E+01,  0.000000000E+00,  0.000000000E+00,  9.000000000E+00,"
                "  0.000000000E+00\n"
                "      1,  1.000000000E-03,  1.200000000E+01,  0.000000000E+00,  1.000000000E-03,  8.000000000E+00,"
                "  0.000000000E+00\n"
                "      2,  2.000000000E-03,  1.300000000E+01, -5.000000000E-02,                 ,                 ,"
                "                 \n\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Series_", 1), std::string::npos);
  EXPECT_TRUE(Hidden().empty());
}

// A display window that starts after the first samples: the rows are the
// shown samples, with their own times and their own stimulus values.
TEST_F(ExportSet, ShownWindowKeepsEachSampleWithItsTimeAndStimulus) {
  void* group = Group();
  void* series = PagedSeries(group, StepSequence(0.0, -0.05, 2));
  void* sweep = Sweep(series);
  Named(Trace(sweep, 1, {1, 2, 3, 4, 5}), "I-mon");
  Settings_Setup.ExportStimulus = true;
  Settings_Setup.StartTime = 0.002;
  Settings_Setup.EndTime = 0.004;
  Export(sweep, folder / "window");
  EXPECT_EQ(Asc(folder / "window.asc"), "(2, 4)\n0 1\n0.002 0.003\n3 4\n-0.05 -0.05\n");
}

// Full sweeps over pages of two samples: every sample is written once, the
// row index runs on, and the display's window comes back afterwards.
TEST_F(ExportSet, FullSweepPagesWriteEverySampleOnce) {
  void* group = Group();
  void* series = PagedSeries(group, StepSequence(0.0, -0.05, 2), 0.002);
  void* sweep = Sweep(series);
  Named(Trace(sweep, 1, {1, 2, 3, 4, 5}), "I-mon");
  Named(Trace(sweep, 2, {9, 8, 7, 6, 5}), "V-mon", "V");
  Settings_Setup.ExportStimulus = true;
  Settings_Setup.EndTime = 0.5;
  State_StimBase.FullTraces = true;
  Export(sweep, folder / "full");
  State_StimBase.FullTraces = false;
  EXPECT_EQ(Asc(folder / "full.asc"),
            "(5, 7)\n0 1 2 3 4\n0 0.001 0.002 0.003 0.004\n1 2 3 4 5\n0 0 -0.05 -0.05 -0.05\n"
            "0 0.001 0.002 0.003 0.004\n9 8 7 6 5\n0 0 -0.05 -0.05 -0.05\n");
  EXPECT_EQ(Settings_Setup.EndTime, 0.5);
  EXPECT_EQ(State_StimBase.DisplayPage, 1.0);
}

// A Break ends the export at the next sweep: the old file stays as it was,
// and no temporary is left; without an old file none is made.
TEST_F(ExportSet, BrokenExportLeavesTheOldFileOrNone) {
  void* group = Group();
  void* series = PagedSeries(group, StepSequence(0.0, -0.05, 2));
  for (int i = 0; i < 3; ++i) Named(Trace(Sweep(series), 1, {1, 2}), "I-mon");
  // The user's Break, seen by the walk after the first sweep.
  Restore stop(Hook_Aborted_ControlDialog, [] { return true; });
  for (const bool old : {true, false}) {
    const std::string path = folder / (old ? "old.asc" : "new.asc");
    if (old) std::ofstream(path) << "earlier export\n";
    Export(series, path);
    EXPECT_STREQ(Error_ExpBase, "Problems generating ASCII data.");
    EXPECT_EQ(std::filesystem::exists(path), old);
    if (old) {
      EXPECT_EQ(Read(path), "earlier export\n");
    }
    EXPECT_TRUE(Hidden().empty());
  }
}

// A set whose data file was cut short (the last sweep of its first series
// cut in its samples, the second series wholly beyond the end): a series,
// group or root target exports its whole sweeps in every format and the
// notebook names those left out; a target of lost sweeps alone, or a lost
// sweep itself, fails as before and writes nothing.
TEST_F(ExportSet, ACutShortSetExportsItsWholeSweepsAndNamesTheOthers) {
  void* group = Group();
  void* first = PagedSeries(group, StepSequence(0.0, -0.05, 2));
  for (float base : {0.0f, 10.0f, 20.0f}) Named(Trace(Sweep(first), 1, {base + 1, base + 2, base + 3}), "I-mon");
  void* second = PagedSeries(group, StepSequence(0.0, -0.05, 2));
  for (float base : {30.0f, 40.0f}) Named(Trace(Sweep(second), 1, {base + 1, base + 2}), "I-mon");
  const auto* cut = static_cast<TraceRecord*>(Get_Tree(Get_Tree(first, 3), 1));
  std::filesystem::resize_file(path, uintmax_t(cut->FileOffset + 4));
  struct Format {
    uint8_t target;
    const char* extension;
    const char* failure;
    const char *before, *after;  // around a sweep's number where the export names it
  };
  const Format formats[] = {{ASCII_Export, ".asc", "Problems generating ASCII data.", "Sweep_", ","},
                            {MatLab_Export, ".mat", "Problems generating MAT-file.", "Trace_", "_1"},
                            {Igor_Export, ".itx", "Problems generating IGOR data.", "_", "_1\n"}};
  struct Case {
    const char* what;
    void* node;
    std::vector<const char*> whole;  // the sweeps exported; none: the export fails
    const char* leftOut;             // the notebook's list
  };
  const Case cases[] = {
      {"series", first, {"1_1_1", "1_1_2"}, "1 sweep left out of the export, whose samples lie beyond the data "
                                              "file's end: 1_1_3"},
      {"group", group, {"1_1_1", "1_1_2"}, "3 sweeps left out of the export, whose samples lie beyond the data "
                                             "file's end: 1_1_3, 1_2_1, 1_2_2"},
      {"root", Trees().Root, {"1_1_1", "1_1_2"}, "3 sweeps left out of the export, whose samples lie beyond "
                                                   "the data file's end: 1_1_3, 1_2_1, 1_2_2"},
      {"series of lost sweeps", second, {}, "2 sweeps left out of the export, whose samples lie beyond the data "
                                            "file's end: 1_2_1, 1_2_2"},
      {"lost sweep", Get_Tree(first, 3), {}, nullptr},
  };
  Settings_Setup.IgorMode = 2;
  for (const Format& f : formats) {
    Settings_Setup.ExportTarget = f.target;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(f.extension) + " " + c.what);
      const size_t earlier = NotebookLines().size();
      const std::string out = folder / (std::string("cut") + f.extension);
      std::filesystem::remove(out);
      Export(c.node, out);
      std::vector<std::string> lines = NotebookLines();
      lines.erase(lines.begin(), lines.begin() + long(earlier));
      const bool named = c.leftOut != nullptr && std::find(lines.begin(), lines.end(), c.leftOut) != lines.end();
      EXPECT_TRUE(c.leftOut == nullptr || named) << ::testing::PrintToString(lines);
      EXPECT_FALSE(c.leftOut == nullptr && std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
                     return l.find("left out of the export") != std::string::npos;
                   })) << ::testing::PrintToString(lines);
      if (c.whole.empty()) {
        EXPECT_STREQ(Error_ExpBase, f.failure);
        EXPECT_FALSE(std::filesystem::exists(out));
        continue;
      }
      EXPECT_STREQ(Error_ExpBase, "");
      const std::string text = Read(out);
      const auto at = [&](const char* id) { return text.find(f.before + std::string(id) + f.after); };
      for (const char* id : c.whole) EXPECT_NE(at(id), std::string::npos) << id;
      for (const char* id : {"1_1_3", "1_2_1", "1_2_2"}) EXPECT_EQ(at(id), std::string::npos) << id;
      EXPECT_TRUE(Hidden().empty());
    }
  }
  // Whole sweeps read back with their samples.
  Settings_Setup.ExportTarget = ASCII_Export;
  Export(first, folder / "rows.asc");
  EXPECT_EQ(Asc(folder / "rows.asc"), "(6, 3)\n0 1 2 0 1 2\n0 0.001 0.002 0 0.001 0.002\n1 2 3 11 12 13\n");
}

TEST_F(ExportSet, RefusalsNameTheReasonAndTouchNothing) {
  void* group = Group();
  void* series = PagedSeries(group, StepSequence(0.0, -0.05, 2));
  void* sweep = Sweep(series);
  Named(Trace(sweep, 1, {1, 2}), "I-mon");
  const std::string existing = folder / "kept.asc";
  std::ofstream(existing) << "kept\n";

  Exporting_ExpBase = true;
  Export(sweep, folder / "a");
  Exporting_ExpBase = false;
  EXPECT_STREQ(Error_ExpBase, "Cannot export while exporting... ");

  Settings_Setup.ExportSweep = false;
  Export(sweep, folder / "a");
  Settings_Setup.ExportSweep = true;
  EXPECT_STREQ(Error_ExpBase, "Neither Traces nor Analysis to export!");

  AutoOverwrite_ExpBase = false;
  Export(sweep, existing);
  EXPECT_EQ(std::string(Error_ExpBase), "Output file exists: " + existing);
  EXPECT_EQ(Read(existing), "kept\n");
  AutoOverwrite_ExpBase = true;

  // The target is tested along its first children: a first series without
  // sweeps refuses the group, though a later one holds traces.
  void* second = Group();
  PagedSeries(second, 1);
  Named(Trace(Sweep(PagedSeries(second, 1)), 1, {1}), "I-mon");
  Export(second, folder / "b");
  EXPECT_STREQ(Error_ExpBase, " ## No valid Target selected for export ## ");
  EXPECT_FALSE(std::filesystem::exists(folder / "b.asc"));
}

// An export never replaces a file of the open set, though a link names it;
// in a folder named beyond ASCII too, whose links lie on the disk under its
// UTF-8 name.
TEST_F(ExportSet, AnExportThroughALinkToTheOpenSetIsRefused) {
  void* sweep = Sweep(PagedSeries(Group(), StepSequence(0.0, -0.05, 2)));
  Named(Trace(sweep, 1, {1, 2}), "I-mon");
  const std::string kept = Trees().FilePath;
  for (const std::string sub : {"plain", "Mess \u00fc \u03a9"}) {
    SCOPED_TRACE(sub);
    const std::string os = folder / sub + "/";
    ASSERT_TRUE(std::filesystem::create_directory(os));
    std::ofstream(os + "Set.dat") << "data\n";
    std::filesystem::create_symlink("Set.dat", os + "alias.asc");
    char roman[256] = "";
    ASSERT_TRUE(RomanFromUtf8_SysText(os.c_str(), int32_t(os.size()), roman, 255));
    const std::string named = roman;
    const std::string data = named + "Set.dat";
    Assign_Strings(Trees().FilePath, ConstStringRef(data.c_str(), int32_t(data.size())));
    Export(sweep, named + "alias.asc");
    EXPECT_EQ(std::string(Error_ExpBase), "Output file belongs to the open data file: " + named + "alias.asc");
    EXPECT_EQ(Read(os + "Set.dat"), "data\n");
    Export(sweep, named + "other.asc");
    EXPECT_STREQ(Error_ExpBase, "");
    EXPECT_TRUE(std::filesystem::is_regular_file(os + "other.asc"));
  }
  Assign_Strings(Trees().FilePath, ConstStringRef(kept.c_str(), int32_t(kept.size())));
}

// The export's file is proposed beside the data, unless that is a folder
// this user cannot write (a colleague's set opened read-only): then the
// dialog starts in the user's data folder, and the notebook says why.
TEST_F(ExportSet, TheExportDialogStartsWhereTheFileCanBeWritten) {
  IOTestFolder home;
  ::setenv("QUORIX_HOME", home.Root().c_str(), 1);
  static std::string locked;
  locked = folder.Root();
  const std::string data = home / "Data/";
  for (const bool writable : {true, false}) {
    SCOPED_TRACE(writable ? "writable" : "locked");
    Reset_UiResponder();
    InitModule_ExpBase();
    State_StimBase.Interactive = true;
    PushPath_UiResponder("out");
    if (!writable)
      SetFaultProvider_SysFiles([](int16_t operation, const char* path) {
        return operation == CreateOp_SysFiles && std::string(path).rfind(locked, 0) == 0 ? int16_t(-54) : int16_t(0);
      });
    const bool chosen = SelectFile_ExpASCII("ASCII export file", ".asc");
    SetFaultProvider_SysFiles(nullptr);
    State_StimBase.Interactive = false;
    ASSERT_TRUE(chosen);
    const std::string start = writable ? folder.Root() : data;
    ASSERT_EQ(Asked_UiResponder().size(), 1u);
    EXPECT_EQ(Asked_UiResponder()[0].question.file.folder, start);
    EXPECT_EQ(Asked_UiResponder()[0].question.file.defaultName, "Set.asc");
    EXPECT_EQ(std::string(FileName_ExpBase), start + "out.asc");
    const std::vector<std::string> lines = NotebookLines();
    const std::string said = "Cannot write in \"" + folder.Root() + "\": permissions error (on file open).";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), said), writable ? 0 : 1);
  }
}

// The MAT-file holds one matrix per trace (times, samples, stimulus at the
// sample's own index) as scipy reads it.
TEST_F(ExportSet, MatLabMatricesPerTraceInScipy) {
  void* group = Group();
  void* series = PagedSeries(group, StepSequence(0.0, -0.05, 2));
  void* sweep = Sweep(series);
  Named(Trace(sweep, 1, {1, 2, 3, 4, 5}), "I-mon");
  Named(Trace(sweep, 2, {7, std::nanf("")}), "V-mon", "V");
  Settings_Setup.ExportTarget = MatLab_Export;
  Settings_Setup.ExportStimulus = true;
  Settings_Setup.StartTime = 0.001;
  Export(series, folder / "m");
  EXPECT_STREQ(Error_ExpBase, "");
  EXPECT_EQ(RunPython("../mat_listing.py", folder / "m.mat"),
            "Trace_1_1_1_1 (4, 3) 0.001 0.002 0.003 0.004 2.0 3.0 4.0 5.0 0.0 -0.05 -0.05 -0.05\n"
            "Trace_1_1_1_2 (1, 3) 0.001 nan 0.0\n");
  EXPECT_EQ(Octave(folder / "m.mat"),
            "Trace_1_1_1_1 4x3 [0.001 0.002 0.003 0.004 2 3 4 5 0 -0.05 -0.05 -0.05]\n"
            "Trace_1_1_1_2 1x3 [0.001 NaN 0]\n");
  EXPECT_TRUE(Hidden().empty());
}

TEST_F(ExportSet, FailedMatLabWriteKeepsTheOldFile) {
  void* group = Group();
  void* series = PagedSeries(group, StepSequence(0.0, -0.05, 2));
  Named(Trace(Sweep(series), 1, std::vector<float>(600, 1.0f)), "I-mon");
  Settings_Setup.ExportTarget = MatLab_Export;
  const std::string path = folder / "m.mat";
  std::ofstream(path) << "old";
  {
    FileSizeLimit limit(2000);
    Export(series, path);
  }
  EXPECT_STREQ(Error_ExpBase, "Problems generating MAT-file.");
  EXPECT_EQ(Read(path), "old");
  EXPECT_TRUE(Hidden().empty());
}

TEST(ExpMatLab, NamesAreLegalAndUnique) {
  // No name given yet, as in a file just opened; none left for the next case.
  InitModule_ExpMatLab();
  struct Case {
    const char* text;
    const char* name;
  };
  const Case cases[] = {{"I-mon 2", "I_mon_2"},
                        {"I-mon 2", "I_mon_2_2"},
                        {"I_mon_2", "I_mon_2_3"},
                        {"2nd", "T2nd"},
                        {"", "T"},
                        {"a_name_that_is_longer_than_31_chars", "a_name_that_is_longer_than_31_c"},
                        {"a_name_that_is_longer_than_31_chars", "a_name_that_is_longer_than_31_2"}};
  for (const Case& c : cases) {
    char name[32] = "";
    LegalName_ExpMatLab(ConstStringRef(c.text, int32_t(std::strlen(c.text))), name);
    EXPECT_STREQ(name, c.name) << c.text;
  }
  InitModule_ExpMatLab();
}

// Every export that starts re-arms the analysis's one-time notice; a refused
// one does not start.
TEST_F(ExportSet, EveryStartedExportReArmsTheAnalysisNotice) {
  static int resets = 0;
  resets = 0;
  Restore reset(Hook_ResetSomethingToExport_OnlineExport, [] { ++resets; });
  void* group = Group();
  void* sweep = Sweep(PagedSeries(group, StepSequence(0.0, -0.05, 2)));
  Named(Trace(sweep, 1, {1, 2}), "I-mon");
  Settings_Setup.ExportSweep = false;
  Export(sweep, folder / "a");
  EXPECT_EQ(resets, 0);
  Settings_Setup.ExportSweep = true;
  Export(sweep, folder / "a");
  Export(sweep, folder / "a");
  EXPECT_EQ(resets, 2);
}

// The same waves reach Igor whichever way their samples take: text waves,
// binary waves in the "_Waves" folder, or read from the raw data file.
TEST_F(ExportSet, IgorWavesInEveryMode) {
  void* group = Group();
  void* sweep = Sweep(PagedSeries(group, StepSequence(0.0, -0.05, 2)));
  Named(Trace(sweep, 1, {1, 2, 3}), "I-mon");
  Named(Trace(sweep, 2, {4, 5}), "V-mon", "V");
  Settings_Setup.ExportTarget = Igor_Export;
  Settings_Setup.IgorGraph = true;
  struct Case {
    uint8_t mode;
    const char* file;
    const char* load;
  };
  const Case cases[] = {{2, "text", "WAVES text_1_1_1_1"},
                        {1, "binary", "X LoadWave/O/H/P=binary_Path \"binary_1_1_1_1.ibw\""},
                        {0, "rawdata", "X GBLoadWave /B/O/N=VORNwave/T={2,2}/Y={0, 1.000000000E+00}/W=1/U=3/S=256/P=rawdata_Path \"Set.dat\""}};
  for (const Case& c : cases) {
    Settings_Setup.IgorMode = c.mode;
    const std::string path = folder / (std::string(c.file) + ".itx");
    Export(sweep, path);
    EXPECT_STREQ(Error_ExpBase, "") << c.file;
    const std::string body = c.file;
    EXPECT_EQ(RunPython("itx_check.py", path),
              body + "_1_1_1_1 n=3 x0=0 dx=0.001 unit=s values=1 2 3\n" + body +
                  "_1_1_1_2 n=2 x0=0 dx=0.001 unit=s values=4 5\n")
        << c.file;
    const std::string text = Read(path);
    EXPECT_NE(text.find(c.load), std::string::npos) << text;
    // One graph for the sweep: the second trace, of another unit, on the right axis.
    EXPECT_NE(text.find("X DoWindow/C " + body + "_1_1_1g\n"), std::string::npos) << text;
    EXPECT_NE(text.find("X AppendToGraph/W=" + body + "_1_1_1g/R " + body + "_1_1_1_2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("X Note " + body + "_1_1_1_1, \"I-mon\"\n"), std::string::npos) << text;
  }
  EXPECT_TRUE(std::filesystem::exists(folder / "binary_Waves/binary_1_1_1_2.ibw"));
}

// Binary waves are 4-byte reals saved with their export: a Break leaves the
// waves of an earlier export as they were, with no temporary beside them.
TEST_F(ExportSet, IgorBinaryWavesAreSavedWithTheirExport) {
  void* group = Group();
  void* series = PagedSeries(group, StepSequence(0.0, -0.05, 2));
  for (int i = 0; i < 3; ++i) Named(Trace(Sweep(series), 1, {1, 2, 3, 4, 5}), "I-mon");
  Settings_Setup.ExportTarget = Igor_Export;
  Settings_Setup.IgorMode = 1;
  const std::string path = folder / "keep.itx";
  Export(series, path);
  EXPECT_STREQ(Error_ExpBase, "");
  const std::string waves = folder / "keep_Waves";
  EXPECT_EQ(std::filesystem::file_size(waves + "/keep_1_1_3_1.ibw"), 126u + 5 * 4 + 16);
  EXPECT_NE(RunPython("itx_check.py", path).find("keep_1_1_3_1 n=5 x0=0 dx=0.001 unit=s values=1 2 3 4 5\n"),
            std::string::npos);

  std::ofstream(waves + "/keep_1_1_1_1.ibw") << "earlier wave";
  Restore stop(Hook_Aborted_ControlDialog, [] { return true; });
  Export(series, path);
  EXPECT_STREQ(Error_ExpBase, "Problems generating IGOR data.");
  EXPECT_EQ(Read(waves + "/keep_1_1_1_1.ibw"), "earlier wave");
  for (const auto& entry : std::filesystem::directory_iterator(waves))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

// A second export finds the waves' folder the first one made, also in a
// folder named beyond ASCII.
TEST_F(ExportSet, IgorBinaryWavesFolderIsFoundAgainUnderItsUtf8Name) {
  void* series = PagedSeries(Group(), StepSequence(0.0, -0.05, 2));
  Named(Trace(Sweep(series), 1, {1, 2, 3}), "I-mon");
  Settings_Setup.ExportTarget = Igor_Export;
  Settings_Setup.IgorMode = 1;
  const std::string os = folder / "Mess \u00fc \u03a9/";
  ASSERT_TRUE(std::filesystem::create_directory(os));
  char roman[256] = "";
  ASSERT_TRUE(RomanFromUtf8_SysText(os.c_str(), int32_t(os.size()), roman, 255));
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    Export(series, std::string(roman) + "keep.itx");
    EXPECT_STREQ(Error_ExpBase, "");
    EXPECT_TRUE(std::filesystem::is_regular_file(os + "keep_Waves/keep_1_1_1_1.ibw"));
  }
}

// Raw access reads 2-byte samples with the trace's scaler; a scaler of 1
// reads them as they are. A trace still in the temporary data file anywhere
// in the set makes the export write binary waves instead.
TEST_F(ExportSet, IgorRawAccessTypesAndItsLimits) {
  void* group = Group();
  void* series = PagedSeries(group, StepSequence(0.0, -0.05, 2));
  void* sweep = Sweep(series);
  Named(Int16Trace(sweep, 1, {1, 2, 3}, 1.0000001), "I-mon");
  Named(Int16Trace(sweep, 2, {-4, 5}, 1.0), "V-mon", "V");
  Settings_Setup.ExportTarget = Igor_Export;
  Settings_Setup.IgorMode = 0;
  Export(sweep, folder / "rawfile.itx");
  const std::string text = Read(folder / "rawfile.itx");
  EXPECT_NE(text.find("/T={16,2}/Y={0, 1.000000100E+00}/W=1/U=3"), std::string::npos) << text;
  EXPECT_NE(text.find("/T={16,16}/Y={0, 1.000000000E+00}/W=1/U=2"), std::string::npos) << text;
  EXPECT_EQ(RunPython("itx_check.py", folder / "rawfile.itx"),
            "rawfile_1_1_1_1 n=3 x0=0 dx=0.001 unit=s values=1.0000001 2.0000002 3.0000003\n"
            "rawfile_1_1_1_2 n=2 x0=0 dx=0.001 unit=s values=-4 5\n");

  void* later = Sweep(PagedSeries(group, 1));
  Named(Trace(later, 1, {1}), "I-mon")->InTempFile = true;
  Export(sweep, folder / "rawfile.itx");
  const std::string binary = Read(folder / "rawfile.itx");
  EXPECT_EQ(binary.find("GBLoadWave"), std::string::npos) << binary;
  EXPECT_NE(binary.find("X LoadWave/O/H/P=rawfile_Path \"rawfile_1_1_1_1.ibw\""), std::string::npos) << binary;
}

// Stimulus waves: two step segments of 10 and 20 ms.
TEST_F(ExportSet, IgorStimulusWavesFollowTheSegments) {
  void* group = Group();
  void* sweep = Sweep(PagedSeries(group, StepSequence(-0.07, 0.02, 10, 0.02)));
  Named(Trace(sweep, 1, std::vector<float>(30, 1.0f)), "I-mon");
  Settings_Setup.ExportTarget = Igor_Export;
  Settings_Setup.IgorMode = 2;
  Settings_Setup.ExportStimulus = true;
  Export(sweep, folder / "stim.itx");
  const std::string out = RunPython("itx_check.py", folder / "stim.itx");
  EXPECT_NE(out.find("stim stim_1_1_1_1_Dur 0,-0.07 0,-0.07 0.01,-0.07 0.01,0.02 0.03,0.02\n"), std::string::npos) << out;
}

TEST_F(ExportSet, InfoFileTellsWhereEachTraceLies) {
  void* group = Group();
  void* sweep = Sweep(PagedSeries(group, StepSequence(0.0, -0.05, 2)));
  TraceRecord* t = Named(Int16Trace(sweep, 1, {1, 2, 3}, 0.5), "I-mon");
  Settings_Setup.ExportTarget = InfoFile_Export;
  Export(sweep, folder / "i");
  const std::string text = Read(folder / "i.inf");
  EXPECT_EQ(text.substr(0, text.find('\n')), Trees().FilePath);
  EXPECT_NE(text.find("\nTRACE\n"), std::string::npos) << text;
  EXPECT_NE(text.find("I-mon             ; Label\n"), std::string::npos) << text;
  EXPECT_NE(text.find("3                 ; Total Points\n"), std::string::npos) << text;
  EXPECT_NE(text.find(std::to_string(t->FileOffset) + std::string(18 - std::to_string(t->FileOffset).size(), ' ') +
                      "; Bytes from beginning of file\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("2-byte integer    ; Data Type\n"), std::string::npos) << text;
}

// A protocol's Export event names the file after the target and runs the
// configured exporter without questions; without its overwrite option an
// existing file is refused.
TEST_F(ExportSet, ProtocolExportEventReachesTheExporter) {
  State_StimBase.Interactive = true;  // the event itself switches the questions off
  void* group = Group();
  void* sweep = Sweep(PagedSeries(group, StepSequence(0.0, -0.05, 2)));
  Named(Trace(sweep, 1, {1, 2}), "I-mon");
  Select(sweep);
  Assign_Strings(FileName_ExpBase, ConstStringRef((folder / "earlier.asc").c_str(), 200));
  std::vector<uint8_t> event(304, 0);
  event[6] = 41;
  event[209] = 1;  // overwrite
  const auto* record = reinterpret_cast<const ProtocolEventRecord*>(event.data());
  ASSERT_TRUE(ExportEvent_ProtRunProcs(record));
  const std::string path = folder / "Set_1_1_1.asc";
  EXPECT_EQ(Asc(path), "(2, 3)\n0 1\n0 0.001\n1 2\n");
  EXPECT_TRUE(Asked_UiResponder().empty());
  EXPECT_TRUE(FileQuestion_Export);

  event[209] = 0;
  Assign_Strings(FileName_ExpBase, ConstStringRef((folder / "earlier.asc").c_str(), 200));
  ExportEvent_ProtRunProcs(record);
  EXPECT_EQ(std::string(Error_ExpBase), "Output file exists: " + path);
}

// Text for other programs is UTF-8: the chirp's Ohm, a lock-in's degree and
// a comment's micro sign read as those signs, where the program's own
// Mac OS Roman bytes would stop a strict reader (python's open(), pandas,
// numpy) with a decode error.
TEST_F(ExportChirp, TextFormatsAreUtf8WithTheSignsInPlace) {
  const ChirpSweep chirp = MakeChirpSweep("Randles cell, Cdl 20 \xB5" "F");
  void* lockIn = Sweep(PagedSeries(Group(), StepSequence(0.0, -0.08, 2)));
  Named(Trace(lockIn, 1, {21.99e-12f, 22.01e-12f}), "CM", "F");
  Named(Trace(lockIn, 2, {-12.5f, -12.4f}), "Phase", "\xA1");
  struct Case {
    void* sweep;
    uint8_t target;
    const char* file;
    std::vector<std::string> read;  // lines the reader prints, in UTF-8
  };
  const Case cases[] = {
      {chirp.sweep, ASCII_Export, "chirp.asc",
       {"titles \"Index\" \"Time[s]\" \"I-mon[A]\" \"Frequency[Hz]\" \"Real(Z)[\xCE\xA9]\" \"Frequency[Hz]\" "
        "\"-Imag(Z)[\xCE\xA9]\""}},
      {lockIn, ASCII_Export, "lockin.asc",
       {"titles \"Index\" \"Time[s]\" \"CM[F]\" \"Time[s]\" \"Phase[\xC2\xB0]\""}},
      {chirp.sweep, Igor_Export, "chirp.itx",
       {"unit chirp_1_1_1_1 s A", "unit chirp_1_1_1_2 Hz \xCE\xA9", "unit chirp_1_1_1_3 Hz \xCE\xA9"}},
      {lockIn, Igor_Export, "lockin.itx", {"unit lockin_2_1_1_1 s F", "unit lockin_2_1_1_2 s \xC2\xB0"}},
  };
  Settings_Setup.IgorMode = 2;
  for (const Case& k : cases) {
    Settings_Setup.ExportTarget = k.target;
    Export(k.sweep, folder / k.file);
    EXPECT_STREQ(Error_ExpBase, "") << k.file;
    ReadBack r = Columns(folder / k.file);
    EXPECT_EQ(r.raw.find("Error"), std::string::npos) << k.file << "\n" << r.raw.substr(0, 2000);
    for (const std::string& line : k.read)
      EXPECT_NE(std::find(r.text.begin(), r.text.end(), line), r.text.end()) << k.file << ": " << line;
  }
  // The comment line, as a person reads it.
  const std::string asc = Read(folder / "chirp.asc");
  EXPECT_NE(asc.find("\n\"Randles cell, Cdl 20 \xC2\xB5" "F\"\n"), std::string::npos) << asc.substr(0, 400);
}

// Printed, the chirp's Real(Z) covers its frequencies from 0.122 to 250 Hz
// across the cell beside the current's page of seconds: the trace's pixels
// run from its first value at the cell's left to its last at the right,
// falling over nearly all of the cell's height (10100 to 126 Ohm in a scale
// of 0 to 10200 Ohm). Cut by the page of 24.8 s it fell only to 9110 Ohm.
TEST_F(ExportChirp, PrintedRealZCoversAllFrequencies) {
  const ChirpSweep c = MakeChirpSweep();
  Initialize_Printer();
  PropertiesSet_ExpPrinter = true;
  PrinterParams& p = Settings_Setup.PrinterParams;
  p.layout[0] = p.layout[1] = 1;
  p.frame = true;
  p.header = false;
  Settings_Setup.ExportTarget = Printer_Export;
  Settings_Setup.GridMode = 3;  // no labels: only the traces are drawn in their colours
  Settings_Setup.FixedYScale = true;
  for (int32_t i = 0; i < DisplaySlots_Setup; ++i) {
    Settings_Setup.FixedYmin[i] = 0.0;
    Settings_Setup.FixedYmax[i] = 10200.0;
    Settings_Setup.TraceRGB[i] = RGBColor{0, 0, 0xFFFF};
    Settings_Setup.DrawKind[i] = Show_Display | Vector_Display;
  }
  Settings_Setup.TraceRGB[2] = RGBColor{0xFFFF, 0, 0};  // Real(Z)
  const std::string pdf = folder / "chirp.pdf";
  PushAnswer_UiResponder(ScriptedAnswer{});
  ScriptedAnswer print{};
  print.path = pdf;
  PushAnswer_UiResponder(print);
  Export(c.sweep, folder / "unused");
  EXPECT_STREQ(Error_ExpBase, "");
  const std::string found = RunPython("pdf_trace.py", pdf);
  int32_t frame[4] = {}, red[4] = {}, right[2] = {};
  ASSERT_EQ(std::sscanf(found.c_str(), "frame %d %d %d %d\nred %d %d %d %d\nright %d %d", &frame[0], &frame[1],
                        &frame[2], &frame[3], &red[0], &red[1], &red[2], &red[3], &right[0], &right[1]),
            10)
      << found;
  const double width = frame[2] - frame[0], height = frame[3] - frame[1];
  EXPECT_LT((red[0] - frame[0]) / width, 0.03) << found;  // from the left edge
  EXPECT_GT((red[2] - frame[0]) / width, 0.97) << found;  // to the right edge
  EXPECT_GT((red[3] - red[1]) / height, 0.7) << found;     // falling through the cell
  EXPECT_GE(right[1], red[3] - 1) << found;                 // to its lowest value at the right
}
