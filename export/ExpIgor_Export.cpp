// The Igor text and info-file exports: the walk over the target and the
// writer of one trace's page.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "acquisition/TraceBuffer.h"
#include "appenv/Alert.h"
#include "appenv/InputDialog.h"
#include "appenv/Mouse.h"
#include "datafiles/DataFile.h"
#include "datafiles/ForAll.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/DialogUt.h"
#include "display/ControlDialog.h"
#include "display/Display.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/ExpIgor.h"
#include "export/Export.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "platform/sys/SysFiles.h"
#include "storage/IOFiles.h"
#include "storage/IgorBinary.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

// Short accessors for the program state, the settings and the data trees used throughout the
// export.
ProgramState& S() { return State_StimBase; }
ConfigurationRecord& C() { return Settings_Setup; }
TreeHandle& H() { return State_StimBase.Trees; }

// The view points into text's own buffer, so it is valid only while text lives unchanged.
ConstStringRef Lit(const std::string& text) { return ConstStringRef(text.c_str(), int32_t(text.size())); }

// The running Igor export.
struct Igor {
  // Every field is reset by DoExport_ExpIgor through G = Igor{} before each export.
  bool info;             // format 5
  bool oneTracePerWave;  // full sweeps as one wave per trace
  bool binary;           // binary waves (else text waves, unless raw access)
  // How many tree levels (1 group to 4 trace) go into graph names and titles; set by TitleLevel.
  int32_t titleLevel;
  std::string body;      // legal file body, at most 16 characters
  // Igor symbolic path name "<body>_Path", used by LoadWave and GBLoadWave lines.
  std::string pathName;
  // Folder of the ".ibw" files, ending in '/'; empty unless binary waves are written.
  std::string wavesFolder;
  // The graph being filled and its axes.
  std::string graph;
  // Y units of the current graph's axes; rightUnit stays empty until a trace with another unit
  // joins the graph.
  std::string leftUnit, rightUnit;
  // When set, the next trace that is graphed opens a new graph.
  bool firstOfSweep;
  // The wave names of trace buffers 1 to 4 (empty: not written).
  std::string bufferWaves[4];
  // The next parametric pair is the sweep's first.
  bool firstPair;
};
Igor G;

// Handles fixed-size fields that may lack a terminator: strnlen stops at capacity.
std::string Str(const char* chars, int32_t capacity) {
  return std::string(chars, strnlen(chars, size_t(capacity)));
}

// Copies text into a 64-character buffer, which CheckWaveName_IgorBinary turns into a legal Igor
// name.
std::string Legal(std::string text) {
  char name[64] = "";
  Assign_Strings(name, Lit(text));
  CheckWaveName_IgorBinary(name);
  return name;
}

// Always 16 characters wide. For example, 0.5 gives " 5.000000000E-01", and non-finite values give
// INF, -INF or NAN.
std::string Real(double value) {
  char text[40];
  if (std::isinf(value))
    std::snprintf(text, sizeof text, "%16s", value > 0 ? "INF" : "-INF");
  else if (!std::isfinite(value))
    std::snprintf(text, sizeof text, "%16s", "NAN");
  else
    std::snprintf(text, sizeof text, "%16.9E", value);
  return text;
}

void Line(const std::string& text) {
  Assign_Strings(Work_ExpBase, Lit(text));
  AddWork_ExpASCII();
}

std::string Id(void* group, void* series, void* sweep, void* trace) {
  char id[64] = "";
  AppendTargetID_DialogUt(id, group, series, sweep, trace);
  return id;
}

// Only full traces split into display pages get a suffix, so each page's wave has its own name;
// DisplayPage 2.6 rounds to "p3".
std::string PageSuffix() {
  if (!S().FullTraces || G.oneTracePerWave) return "";
  return "p" + std::to_string(int32_t(std::lround(S().DisplayPage)));
}

std::string WaveName(void* group, void* series, void* sweep, TraceRecord* trace) {
  return Legal(G.body + "_" + Id(group, series, sweep, trace) + PageSuffix());
}

// The binary wave's name inside its file.
std::string ShortName(const std::string& wave) {
  // A body of 4 characters or fewer keeps the full name. For body "Experiment" and wave
  // "Experiment_1_2" the result is "Expe_1_2", cut to 19 characters; BinaryLines renames it back
  // after loading.
  if (G.body.size() <= 4) return wave;
  std::string s = G.body.substr(0, 4) + wave.substr(G.body.size());
  return s.substr(0, 19);
}

StimulationRecord* StimulationOf(SweepRecord* sweep) {
  TreeNodeHeader* root = H().StimRoot;
  // StimCount is a 1-based index into the stimulation tree; zero, out of range or a missing tree
  // yields nullptr.
  if (root == nullptr || sweep == nullptr || sweep->StimCount < 1 || sweep->StimCount > Entries_Tree(root))
    return nullptr;
  return static_cast<StimulationRecord*>(Get_Tree(root, sweep->StimCount));
}

// Format 0 takes 2 bytes, format 3 takes 8, and every other format takes 4.
int32_t BytesPerPoint(uint8_t format) { return format == 0 ? 2 : format == 3 ? 8 : 4; }

// Samples may be read by Igor straight from the raw data file.
bool RawAccess() {
  // Raw access requires samples that need no processing: IgorMode 0, no reference-series or buffer
  // subtraction, and no digital filter on channels 1 to 32.
  if (C().IgorMode != 0 || C().SubRefSeries || C().SubTBuffers) return false;
  for (int32_t c = 1; c <= 32; ++c)
    if (C().DigBandwidth[c] > 0.0) return false;
  bool possible = true;
  // Interleaved traces, and traces whose samples still lie in the temporary
  // file (which Igor may not find when it loads), keep the samples in waves.
  void* root = H().DataRoot;
  // The walk stops at the first trace that rules raw access out.
  for (int32_t g = 1; possible && root != nullptr && g <= Entries_Tree(root); ++g) {
    void* group = Get_Tree(root, g);
    for (int32_t s = 1; possible && s <= Entries_Tree(group); ++s) {
      void* series = Get_Tree(group, s);
      for (int32_t w = 1; possible && w <= Entries_Tree(series); ++w) {
        void* sweep = Get_Tree(series, w);
        for (int32_t t = 1; possible && t <= Entries_Tree(sweep); ++t) {
          auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, t));
          if (IsInterleaved_DataFile(trace) || trace->InTempFile) possible = false;
        }
      }
    }
  }
  return possible;
}

std::string FileNameOf(const char* path) {
  std::string p = path;
  const size_t slash = p.rfind('/');
  // For example, "/a/b/run.dat" gives "run.dat"; a path without '/' is returned whole.
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // Keeps the trailing '/'; a path without '/' gives "".
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Emits a GBLoadWave line that reads count samples of trace straight from the raw data file into
// VORNwave0. /B is set for little-endian data, /Y applies the scaler, /U is the count (at least 1)
// and /S is the byte offset.
bool GBLoadLine(TraceRecord* trace, int32_t first, int32_t count) {
  char line[600];
  // A non-zero DataFactor takes precedence over DataScaler.
  const double scaler = trace->DataFactor != 0.0 ? trace->DataFactor : trace->DataScaler;
  const char* type = nullptr;
  switch (trace->DataFormat) {
    // Integer waves only for a scaler of 1: Igor would round the scaled
    // samples of an integer wave, so even 1.0000001 needs a real wave.
    case 0: type = std::fabs(std::fabs(scaler) - 1.0) > 1e-12 ? "/T={16,2}" : "/T={16,16}"; break;
    case 1: type = std::fabs(std::fabs(scaler) - 1.0) > 1e-12 ? "/T={32,4}" : "/T={32,32}"; break;
    // Real formats keep their own width: 4-byte and 8-byte, matching BytesPerPoint.
    case 2: type = "/T={2,2}"; break;
    case 3: type = "/T={4,4}"; break;
    default:
      WriteAlertLine_TermIO("Error: unsupported data-format.");
      return false;
  }
  // Example: FileOffset 1000, format 0, FirstLoaded 100 and first 20 give 1000 + 2 * 120 = 1240.
  // The 64-bit sum keeps large files from overflowing.
  const int64_t offset =
      int64_t(trace->FileOffset) + int64_t(BytesPerPoint(trace->DataFormat)) * (int64_t(trace->FirstLoaded) + first);
  const std::string file = FileNameOf(H().FilePath);
  std::snprintf(line, sizeof line, "X GBLoadWave %s/O/N=VORNwave%s/Y={0,%s}/W=1/U=%d/S=%lld/P=%s \"%s\"",
                (trace->DataKind & LittleEndian_Pulsed) != 0 ? "/B" : "", type, Real(scaler).c_str(),
                std::max(count, 1), static_cast<long long>(offset), G.pathName.c_str(), file.c_str());
  Line(line);
  return true;
}

bool RawLines(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, const std::string& wave, int32_t first,
              int32_t count) {
  if (!GBLoadLine(trace, first, count)) return false;
  Line("X Rename VORNwave0, " + wave);
  // Integer formats also carry RawOffset. For example, DataOffset 0.001, RawOffset 0.002 and
  // ZeroOffset 0.0005 with SubtractZero give an added 0.0025.
  double d = trace->DataOffset + (trace->DataFormat <= 1 ? trace->RawOffset : 0.0);
  if (C().SubtractZero) d -= trace->ZeroOffset;
  if (d != 0.0) Line("X " + wave + " = " + wave + " + " + Real(d));
  TraceRecord* leak = nullptr;
  // Without SubtractLeak, an existing leak trace is loaded the same way, added sample by sample,
  // and its temporary wave then killed.
  if (!C().SubtractLeak && GetLeakTrace_Display(sweep, trace, leak) && leak != nullptr) {
    if (!GBLoadLine(leak, first, count)) return false;
    Line("X " + wave + " = " + wave + " + VORNwave0");
    Line("X KillWaves VORNwave0");
  }
  (void)series;
  return true;
}

// Binary waves are saved whole, each file once: the samples of a wave's pages
// are gathered, at its last page the file is written under a temporary name
// beside its target, and when the export succeeded one flush of the volume
// makes them all durable before each takes its name. A failed export leaves
// every earlier wave file as it was.
struct Gathering {
  std::string shortName, xUnit, yUnit;
  double xInterval = 0.0;
  // The samples of every page gathered so far, in page order.
  std::vector<float> samples;
};
struct WaveFile {
  std::string temporary, target;
};
// Gathered is keyed by target path; Written lists the temporary files in creation order for
// CommitWaves.
std::map<std::string, Gathering> Gathered;  // by the target's path
std::vector<WaveFile> Written;

bool WriteAll(int16_t reference, const void* bytes, int32_t count) {
  int32_t n = count;
  // A count of 0 or less writes nothing and succeeds; otherwise success also needs every byte
  // written, which n reports back.
  return count <= 0 || (Write_SysFiles(reference, n, bytes) == NoErr_SysFiles && n == count);
}

// The gathered wave to its temporary file.
bool SealWave(const std::string& path) {
  auto it = Gathered.find(path);
  if (it == Gathered.end()) return true;
  // Removed before writing, so a second seal of the same path does nothing.
  const Gathering g = std::move(it->second);
  Gathered.erase(it);
  const int32_t count = int32_t(g.samples.size());
  // A wave without samples gets no file.
  if (count == 0) return true;
  const int32_t bytes = count * int32_t(sizeof(float));
  // The checksum covers the first 16 bytes after the header: of a shorter
  // wave its samples and then the zero padding that follows them.
  float first[PaddingSize_IgorBinary / sizeof(float)] = {};
  // At most the padding's worth of samples is copied; the rest stays zero.
  std::copy_n(g.samples.begin(), std::min<size_t>(g.samples.size(), std::size(first)), first);
  unsigned char header[HeaderSize_IgorBinary] = {};
  NewWaveHeader_IgorBinary(Real32Type_IgorBinary, count, bytes, g.xInterval, Lit(g.xUnit), Lit(g.yUnit),
                           Lit(g.shortName), first, header);
  char temporary[1024] = "";
  int16_t reference = -1;
  // The temporary file is created beside path, under a name returned in temporary.
  Result_IOBase = CreateTemporary_SysFiles(path.c_str(), temporary, int32_t(sizeof temporary) - 1, reference);
  if (Result_IOBase != NoErr_SysFiles) return false;
  // Registered before any write, so CommitWaves deletes it even if writing fails below.
  Written.push_back({temporary, path});
  static const unsigned char padding[PaddingSize_IgorBinary] = {};
  // The && chain stops at the first failed write.
  const bool ok = WriteAll(reference, header, HeaderSize_IgorBinary) && WriteAll(reference, g.samples.data(), bytes) &&
                  WriteAll(reference, padding, PaddingSize_IgorBinary);
  // The file is closed whether or not the writes succeeded.
  return Close_SysFiles(reference) == NoErr_SysFiles && ok;
}

// With keep, every written wave takes its name; else none does.
bool CommitWaves(bool keep) {
  bool ok = keep;
  // Every temporary lies in the one waves folder, so a single flush, named by the first file,
  // covers all of them.
  if (ok && !Written.empty()) ok = FlushVolume_SysFiles(Written.front().temporary.c_str()) == NoErr_SysFiles;
  int32_t done = 0;
  if (ok) {
    std::vector<const char*> temporaries, targets;
    for (const WaveFile& w : Written) {
      temporaries.push_back(w.temporary.c_str());
      targets.push_back(w.target.c_str());
    }
    // done reports how many files were replaced before any failure.
    Result_IOBase = ReplaceFiles_SysFiles(temporaries.data(), targets.data(), int32_t(Written.size()), done);
    ok = Result_IOBase == NoErr_SysFiles;
  }
  // Example: of 5 files, a failure after 2 replacements deletes temporaries 3 to 5; with keep
  // false, done stays 0 and all of them are deleted.
  for (size_t i = size_t(done); i < Written.size(); ++i) Delete_SysFiles(Written[i].temporary.c_str());
  Written.clear();
  // Both lists are emptied so the next export starts clean.
  Gathered.clear();
  return ok;
}

bool BinaryLines(TraceRecord* trace, const std::string& wave, const float* data, int32_t count, bool firstPage,
                 bool lastPage) {
  const std::string file = wave + ".ibw";
  const std::string path = G.wavesFolder + file;
  // The wave file's path is wavesFolder + wave + ".ibw".
  Gathering& g = Gathered[path];
  // The first page resets the gathering and writes the one LoadWave line; later pages only add
  // samples.
  if (firstPage) {
    g = Gathering{ShortName(wave), Str(trace->XUnit, 7), Str(trace->YUnit, 7), trace->XInterval, {}};
    if (count > 0) {
      Line("X LoadWave/O/H/P=" + G.pathName + " \"" + file + "\"");
      if (G.body.size() > 4) Line("X Rename " + ShortName(wave) + ", " + wave);
    }
  }
  if (count > 0) g.samples.insert(g.samples.end(), data, data + count);
  // Only the last page writes the file. A failure clears WritingOK_ExpBase so the whole export
  // fails.
  if (lastPage && !SealWave(path)) {
    WritingOK_ExpBase = false;
    return false;
  }
  return true;
}

// One WAVES/BEGIN/END block spans all pages of a wave, one sample per line.
void TextLines(const std::string& wave, const float* data, int32_t count, bool firstPage, bool lastPage) {
  if (firstPage) {
    Line("WAVES " + wave);
    Line("BEGIN");
  }
  for (int32_t i = 0; i < count; ++i) Line(Real(data[i]));
  if (lastPage) Line("END");
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\l"; break;
      case '\r': out += "\\r"; break;
      // For example, a"b becomes a\"b, so the text can sit inside an Igor string literal.
      case '"': case '\'': case '\\': out += '\\'; out += c; break;
      default: out += c;
    }
  }
  return out;
}

// The style line of a curve drawn like display slot slot.
void SlotStyle(const std::string& wave, int32_t slot, int32_t points) {
  // Line, markers and marker kind come from DrawProperties_Display. The colour packs red into the
  // low half and green into the high half, as AppendMarkerAndColor_ExpIgor expects.
  bool line = true, markers = false;
  uint8_t kind = 0;
  DrawProperties_Display(slot, line, markers, kind);
  const RGBColor& colour = C().TraceRGB[slot];
  AppendMarkerAndColor_ExpIgor(Lit(wave), kind, uint32_t(colour.red) | (uint32_t(colour.green) << 16), colour.blue, 0,
                               line, markers, points);
}

// The visible trace buffers in a new graph, each shifted to the graph's
// first wave.
void TraceBufferLines() {
  // Each buffer already has its wave from TraceBufferWaves and is appended to the graph just
  // opened.
  for (int32_t t = 0; t < 4; ++t) {
    int32_t first = 0, n = 0;
    if (!Visible_TraceBuffer(Index_TraceBuffer(t)) || !InDisplay_TraceBuffer(t, first, n)) continue;
    if (Trace_TraceBuffer(t) == nullptr || G.bufferWaves[t].empty()) return;
    const std::string& wave = G.bufferWaves[t];
    AddEmptyLine_ExpASCII();
    Line("X AppendToGraph/W=" + G.graph + " " + wave);
    // The offset moves the buffer wave to the x-start of the graph's first wave.
    Line("X ModifyGraph offset( " + wave + " ) = { leftx( $WaveName(\"" + G.graph + "\",0,1) ), 0}");
    // With 0 points the marker clauses stay allowed.
    SlotStyle(wave, Index_TraceBuffer(t), 0);
  }
}

// The graph commands of a trace's wave, after its scale lines.
void GraphLines(void* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, const std::string& wave) {
  const std::string unit = Str(trace->YUnit, 8);
  // A trace opens a new graph when it is the first of its sweep, when traces are not overlaid, or
  // when no graph exists yet.
  const bool newGraph = G.firstOfSweep || !C().OverlayTraces || G.graph.empty();
  G.firstOfSweep = false;
  bool right = false;
  bool definesAxis = false;
  if (newGraph) {
    // Levels below titleLevel are passed as nullptr, so they stay out of the graph's name.
    void* parts[4] = {group, G.titleLevel >= 2 ? static_cast<void*>(series) : nullptr,
                      G.titleLevel >= 3 ? static_cast<void*>(sweep) : nullptr,
                      G.titleLevel >= 4 ? static_cast<void*>(trace) : nullptr};
    const std::string id = Id(parts[0], parts[1], parts[2], parts[3]);
    G.graph = Legal(G.body + "_" + id + PageSuffix() + "g");
    G.leftUnit = unit;
    G.rightUnit.clear();
    definesAxis = true;
  } else if (unit != G.leftUnit && G.rightUnit.empty()) {
    G.rightUnit = unit;
    right = definesAxis = true;
  } else {
    right = unit == G.rightUnit && unit != G.leftUnit;
  }
  const double t = TraceTime_ExpBase(series, sweep, trace);
  const int32_t slot = std::clamp(trace->DisplayIndex, 0, LastSlot_Display);
  const DisplaySlot& shown = S().Displays[slot];
  if (newGraph) {
    std::string title = Legal(H().FileName) + "_" + Id(group, G.titleLevel >= 2 ? series : nullptr,
                                                        G.titleLevel >= 3 ? sweep : nullptr,
                                                        G.titleLevel >= 4 ? trace : nullptr) + PageSuffix();
    // The window title is cut to 47 characters.
    title = title.substr(0, 47);
    Assign_Strings(Work_ExpBase, "X Display ");
    NextWindowPos_ExpIgor();
    Concat_Strings(Work_ExpBase, Lit(wave + " as \"" + title + "\""));
    AddWork_ExpASCII();
    Line("X DoWindow/C " + G.graph);
    std::string axis = "X ";
    // The bottom axis shows the display's X range shifted by the trace time. A whole trace in one
    // wave leaves it unset.
    if (!G.oneTracePerWave)
      axis += "SetAxis bottom, " + Real(shown.Xstart + t) + ", " + Real(shown.Xend + t) + "; ";
    Line(axis + "SetAxis left, " + Real(shown.Ymin) + ", " + Real(shown.Ymax));
    // Grid modes 1 and 2 turn on both grids.
    if (C().GridMode == 1 || C().GridMode == 2) {
      Line("X ModifyGraph grid(bottom)=2");
      Line("X ModifyGraph grid(left)=2");
    }
    Line("X TextBox/N=" + G.graph + "L1/F=0/A=LT/Y=0 \"" + title + "\"");
    const std::string comment = Str(series->Comment, 80);
    // A second box below the title (Y=12) holds the series comment, when there is one.
    if (!comment.empty()) Line("X TextBox/N=" + G.graph + "L2/F=0/A=LT/Y=12 \"" + Escaped(comment) + "\"");
  } else {
    Line("X AppendToGraph/W=" + G.graph + (right ? "/R " : " ") + wave);
    // Only the trace that defined the right axis sets its range.
    if (right && definesAxis) Line("X SetAxis right, " + Real(shown.Ymin) + ", " + Real(shown.Ymax));
  }
  SlotStyle(wave, slot, trace->LoadedPoints);
  // The note joins label, comment and user name with "\r". In GLP mode the user line is added even
  // when it is empty.
  std::string note = Str(trace->Label, 32);
  const std::string comment = Str(series->Comment, 80);
  if (!comment.empty()) note += "\\r" + Escaped(comment);
  const std::string user = Str(series->UserName, 80);
  if (!user.empty() || S().GLPMode) note += "\\r" + Escaped(user);
  // Note/K clears the old note before the new one is set.
  Line("X Note/K " + wave);
  Line("X Note " + wave + ", \"" + note + "\"");
  // Only a newly opened graph goes onto the layout and receives the trace buffers.
  if (newGraph) {
    MoveToLayout_ExpIgor(Lit(G.graph), 0, true);
    TraceBufferLines();
  }
}

// Writes a duration/amplitude pair of waves tracing the stimulus. Times are relative to the trace
// start. A step segment adds a point at its start and at its end; a ramp adds only its end, so
// Igor draws a slope. Example: XStart 0, a 0.01 s step at -0.07, then a 0.02 s step at 0 gives
// (0,-0.07), (0,-0.07), (0.01,-0.07), (0.01,0), (0.03,0).
void StimulusWaves(SweepRecord* sweep, TraceRecord* trace, const std::string& wave) {
  StimulationRecord* stimulation = StimulationOf(sweep);
  StimChannelRecord* channel = GetTraceDASource_StimDecode(trace, stimulation);
  if (channel == nullptr) return;
  const std::string dur = Legal(wave + "_Dur"), amp = Legal(wave + "_Amp");
  Line("WAVES " + dur + " " + amp);
  Line("BEGIN");
  double t = 0.0 - trace->XStart;
  bool first = true;
  for (int32_t j = 1; j <= Entries_Tree(channel); ++j) {
    auto* segment = static_cast<StimSegmentRecord*>(Get_Tree(channel, j));
    int32_t start = 0;
    double length = 0.0;
    SegmentLength_StimDecode(sweep->SweepCount, stimulation, channel, trace->XInterval, j, start, length);
    if (length > 0.0) {
      const double a = SegmentAmplitude_StimDecode(sweep, trace, stimulation, segment);
      if (first) {
        // The opening point anchors the curve at time 0 or later.
        if (t < 0.0) t = 0.0;
        Line(Real(std::max(t, 0.0)) + "   " + Real(a));
        first = false;
      }
      if (segment->SegmentClass != Ramp_Stim) Line(Real(t) + "   " + Real(a));
      Line(Real(t + length) + "   " + Real(a));
    }
    // Segments of zero length add no points but still advance the time by their length.
    t += length;
  }
  Line("END");
  Line("X SetScale x, 0,0,\"s\", " + dur);
  Line("X SetScale y, 0,0,\"" + Str(channel->DacUnit, 8) + "\", " + amp);
}

// Writes one "TRACE" block of the info file: each value is padded to 18 characters and followed by
// "; " and its label.
void InfoBlock(void* group, void* series, void* sweep, TraceRecord* trace) {
  auto* sw = static_cast<SweepRecord*>(sweep);
  auto commented = [](std::string value, const std::string& comment) {
    if (value.size() < 18) value.resize(18, ' ');
    Line(value + "; " + comment);
  };
  AddEmptyLine_ExpASCII();
  Line("TRACE");
  Line(Legal(H().FileName + std::string("_") + Id(group, series, sweep, trace)));
  commented(Str(trace->Label, 32), "Label");
  StimulationRecord* stimulation = StimulationOf(sw);
  commented(stimulation != nullptr ? Str(stimulation->EntryName, EntryNameLength_Stim) : "", "Stimulus");
  commented(Real(trace->XInterval), "Sample Interval");
  commented(Real(trace->DataScaler), "Scaling factor");
  commented(Str(trace->YUnit, 8), "Y-unit");
  // Only the time of day is kept. For example, Time 90000.5 gives 3600.5, plus XStart.
  const double time = sw->Time - std::floor(sw->Time / 86400.0) * 86400.0 + trace->XStart;
  char clock[40] = "";
  ToTime_RealTime(time, clock, true);
  commented(Real(time), std::string("Trace Time: ") + clock);
  // RecordingMode 4 reports the holding value as a current; every other mode reports it as a
  // voltage.
  commented(Real(trace->Holding), trace->RecordingMode == 4 ? "Holding Current" : "Holding Voltage");
  commented(std::to_string(trace->DataPoints), "Total Points");
  commented(std::to_string(trace->FileOffset), "Bytes from beginning of file");
  commented((trace->DataKind & LittleEndian_Pulsed) != 0 ? "Windows" : "MacOS", "Byte Order");
  static const char* const types[] = {"2-byte integer", "4-byte integer", "4-byte real", "8-byte real"};
  // Formats above 3 write no Data Type line.
  if (trace->DataFormat <= 3) commented(types[trace->DataFormat], "Data Type");
  commented(std::to_string(trace->InterleaveSize), "Interleave Size");
  commented(std::to_string(trace->InterleaveSkip), "Interleave Skip");
  AddEmptyLine_ExpASCII();
}

// SetScale/P gives x its start and step; y gets only its unit.
void ScaleLines(const std::string& wave, double x0, const TraceRecord* trace) {
  Line("X SetScale/P x," + Real(x0) + ", " + Real(trace->XInterval) + ",\"" + Str(trace->XUnit, 8) + "\", " + wave);
  Line("X SetScale y,0,0,\"" + Str(trace->YUnit, 8) + "\", " + wave);
}

// The graph of a parametric pair: Y against X, in the sweep's pair graph.
void PairGraph(void* group, void* series, void* sweep, TraceRecord* x, TraceRecord* y) {
  const std::string yWave = WaveName(group, series, sweep, y), xWave = WaveName(group, series, sweep, x);
  // The sweep's first pair opens a window without a wave and names the graph after the Y wave plus
  // "g"; every pair of the sweep is then appended to it.
  if (G.firstPair) {
    const std::string title = (Legal(H().FileName) + "_" + Id(group, series, sweep, y) + PageSuffix()).substr(0, 47);
    Assign_Strings(Work_ExpBase, "X Display ");
    NextWindowPos_ExpIgor();
    Concat_Strings(Work_ExpBase, Lit("as \"" + title + "\""));
    AddWork_ExpASCII();
    G.graph = Legal(yWave + "g");
    Line("X DoWindow/C " + G.graph);
    G.firstPair = false;
  }
  Line("X TextBox/N=" + G.graph + "Label/F=0/A=LT/Y=0 \"" + yWave + " vs " + xWave + "\"");
  Line("X AppendToGraph " + yWave + " vs " + xWave);
  SlotStyle(yWave, std::clamp(y->DisplayIndex, 0, LastSlot_Display), y->LoadedPoints);
}

// A legal name not given to another trace buffer's wave.
std::string UniqueBufferName(const std::string& text) {
  const std::string legal = Legal(text);
  std::string name = legal;
  for (int32_t n = 2;; ++n) {
    bool taken = false;
    for (const std::string& other : G.bufferWaves) taken = taken || other == name;
    if (!taken) return name;
    const std::string suffix = "_" + std::to_string(n);
    name = legal.substr(0, std::min(legal.size(), size_t(31) - suffix.size())) + suffix;
  }
}

// The shown trace buffers as waves, each with its scale lines: binary waves,
// or text waves with raw access and in text mode. FALSE for a shown buffer
// without trace or samples.
bool TraceBufferWaves() {
  // For each shown buffer, writes one wave: the whole buffer for one wave per trace, otherwise the
  // samples in the display range up to the first missing one. The wave's name is recorded for
  // TraceBufferLines.
  for (int32_t t = 0; t < 4; ++t) {
    int32_t first = 0, n = 0;
    if (!Visible_TraceBuffer(Index_TraceBuffer(t)) || !SetupDrawing_TraceBuffer(t) ||
        !InDisplay_TraceBuffer(t, first, n))
      continue;
    TraceRecord* origin = Trace_TraceBuffer(t);
    if (origin == nullptr) return false;
    std::vector<float> values;
    double x0 = 0.0;
    if (G.oneTracePerWave) {
      const auto* all = static_cast<const float*>(BufferInstance_TraceBuffer[t]);
      // A negative point count is treated as 0.
      if (all != nullptr) values.assign(all, all + std::max(Current_TraceBuffer[t].points, 0));
    } else {
      for (int32_t i = 0; i < n; ++i) {
        double x = 0.0;
        const float* sample = Data_TraceBuffer(t, i, x);
        if (sample == nullptr) break;
        if (i == 0) x0 = x;
        values.push_back(*sample);
      }
    }
    if (values.empty()) return false;
    const std::string wave = UniqueBufferName(G.body + "_" + Str(origin->Label, 32));
    G.bufferWaves[t] = wave;
    if (G.binary) {
      if (!BinaryLines(origin, wave, values.data(), int32_t(values.size()), true, true)) return false;
    } else {
      TextLines(wave, values.data(), int32_t(values.size()), true, true);
    }
    // x0 is the first displayed sample's x, or 0 for a whole buffer, shifted by the trace's
    // TimeOffset.
    ScaleLines(wave, x0 + origin->TimeOffset, origin);
    AddEmptyLine_ExpASCII();
  }
  return WritingOK_ExpBase;
}

// One trace, one page.
bool PageWriter(void* group, void* series, void* sweep, TraceRecord* trace, bool firstPage, bool lastPage) {
  auto* se = static_cast<SeriesRecord*>(series);
  auto* sw = static_cast<SweepRecord*>(sweep);
  // Unmarked traces are skipped when only marked ones are exported. With ExportSweep off, nothing
  // at all is written.
  if (S().MarkedOnly && !GetMark_Tree(trace)) return WritingOK_ExpBase;
  if (!C().ExportSweep) return true;
  if (G.info) {
    // The info file takes one block per trace, written on its first page.
    if (firstPage) InfoBlock(group, series, sweep, trace);
    return WritingOK_ExpBase;
  }
  const std::string wave = WaveName(group, series, sweep, trace);
  float* data = nullptr;
  int32_t first = 0, count = 0;
  // When nothing is shown, the page adds no samples but still opens and closes the wave's block.
  const bool shown = GetDataOffsets_ExpASCII(se, sw, trace, data, first, count);
  if (UseGBLoad_ExpBase) {
    if (G.oneTracePerWave) {
      // For a whole trace, first = -FirstLoaded makes GBLoadLine's offset start at the trace's
      // sample 0 and read all DataPoints.
      first = -trace->FirstLoaded;
      count = trace->DataPoints;
    }
    if (!RawLines(se, sw, trace, wave, first, count)) return false;
  } else if (G.binary) {
    if (!BinaryLines(trace, wave, shown ? data + first : nullptr, shown ? count : 0, firstPage, lastPage)) return false;
  } else {
    TextLines(wave, shown ? data + first : nullptr, shown ? count : 0, firstPage, lastPage);
  }
  // Scales, graph and stimulus are written once per wave, after its last page.
  if (lastPage) {
    // Example: TimeOffset 0, trace time 10, FirstLoaded 100, first 20 and XInterval 1e-4 give x0 =
    // 10.012.
    const double x0 = trace->TimeOffset + TraceTime_ExpBase(se, sw, trace) +
                      (G.oneTracePerWave ? 0.0 : double(trace->FirstLoaded + first) * trace->XInterval);
    ScaleLines(wave, x0, trace);
    if (C().IgorGraph && !IsParametricTrace_Display(trace)) GraphLines(group, se, sw, trace, wave);
    if (C().ExportStimulus && !IsParametricTrace_Display(trace)) StimulusWaves(sw, trace, wave);
  }
  AddEmptyLine_ExpASCII();
  return WritingOK_ExpBase;
}

bool SweepProcedure(void* group, void* series, void* sweep, bool) {
  auto* se = static_cast<SeriesRecord*>(series);
  auto* sw = static_cast<SweepRecord*>(sweep);
  SetWaitOrWatchCursor_Mouse();
  if (S().MarkedOnly && !GetMark_Tree(sweep) && !S().SweepMarksIgnored) return true;
  if (LeftOut_ExpASCII(group, series, sweep)) return true;
  SetStartPage_ExpASCII();
  bool firstPage = true;
  for (;;) {
    if (!DisplaySweep_TreeProcs(group, series, sweep)) return false;
    // Only a whole trace gathered page by page into a text or binary wave spans several pages;
    // every other page is its own wave and its own last page.
    const bool lastPage = !(G.oneTracePerWave && !UseGBLoad_ExpBase && !G.info) ||
                          !NextPageAvailable_ExpASCII(se, sw, nullptr);
    // A new series, or sweeps without overlay, start a new graph for the sweep.
    G.firstOfSweep = NewSeries_ExpBase || !C().OverlaySweeps;
    G.firstPair = true;
    for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
      auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, n));
      if (!ShowTrace_ExpASCII(se, sw, t)) continue;
      // The X trace of a shown pair is written with its Y trace.
      if (TraceRecord* y = GetParametricYTrace_Display(sw, t); y != nullptr && ShowTrace_ExpASCII(se, sw, y)) continue;
      if (IsParametricYTrace_Display(t)) {
        TraceRecord* x = GetParametricXTrace_Display(sw, t);
        if (x != nullptr && !PageWriter(group, series, sweep, x, firstPage, lastPage)) return false;
        if (!PageWriter(group, series, sweep, t, firstPage, lastPage)) return false;
        if (x != nullptr && lastPage && C().IgorGraph && C().ExportSweep && !G.info)
          PairGraph(group, series, sweep, x, t);
        continue;
      }
      if (!PageWriter(group, series, sweep, t, firstPage, lastPage)) return false;
      // After a trace's last page, later traces of the series no longer count as a new series.
      if (lastPage) NewSeries_ExpBase = false;
    }
    if (Aborted_ControlDialog()) return false;
    // GBLoad whole traces and the info file need only one pass.
    if ((G.oneTracePerWave && UseGBLoad_ExpBase) || G.info) return true;
    if (!SetNextPage_ExpASCII(se, sw, nullptr)) return true;
    if (!G.oneTracePerWave) {
      // Without page overlay, each page of a paged export opens fresh graphs.
      if (!C().OverlayPages) {
        NewSeries_ExpBase = true;
        G.graph.clear();
      }
    } else {
      // Later pages of one wave per trace append to the waves begun on the first page.
      firstPage = false;
    }
  }
}

// Each series starts with fresh graphs and with the series' user name for layout captions; the
// online-export hook runs after its sweeps.
bool Series(void* group, void* series) {
  auto* se = static_cast<SeriesRecord*>(series);
  NewSeries_ExpBase = true;
  G.graph.clear();
  Assign_Strings(Username_ExpBase, ConstStringRef(se->UserName, 79));
  if (!InSeries_ForAll(group, series, SweepProcedure, true)) return false;
  if (!G.info && Hook_ExportOnline_OnlineExport(se, 1)) return Hook_Export_OnlineExport(se, 1);
  return true;
}

// A single target sweep is exported as though it began a series.
bool SweepLevel(void* group, void* series, void* sweep) {
  NewSeries_ExpBase = true;
  G.graph.clear();
  if (S().MarkedOnly && !GetMark_Tree(series)) return true;
  if (!SweepProcedure(group, series, sweep, true)) return false;
  if (!G.info && C().ExportOnline == 1 && Hook_ParametricPlotToExport_OnlineExport())
    return Hook_Export_OnlineExport(static_cast<SeriesRecord*>(series), 0);
  return true;
}

// One trace, all its pages.
bool PagesProcedure(void* group, void* series, void* sweep, TraceRecord* t) {
  auto* se = static_cast<SeriesRecord*>(series);
  auto* sw = static_cast<SweepRecord*>(sweep);
  SetStartPage_ExpASCII();
  bool firstPage = true;
  for (;;) {
    if (!Trace_Display(static_cast<GroupRecord*>(group), se, sw, t, true) || Aborted_ControlDialog()) return false;
    G.firstOfSweep = true;
    const bool lastPage = !(G.oneTracePerWave && !UseGBLoad_ExpBase && !G.info) || !NextPageAvailable_ExpASCII(se, sw, t);
    if (!PageWriter(group, series, sweep, t, firstPage, lastPage)) return false;
    if ((G.oneTracePerWave && UseGBLoad_ExpBase) || G.info) return true;
    if (!SetNextPage_ExpASCII(se, sw, t)) return true;
    if (G.oneTracePerWave) firstPage = false;
  }
}

// The target trace; a trace of a parametric pair brings its partner and
// the pair's graph.
bool TraceLevel(void* group, void* series, void* sweep, void* trace) {
  NewSeries_ExpBase = true;
  G.graph.clear();
  auto* sw = static_cast<SweepRecord*>(sweep);
  auto* t = static_cast<TraceRecord*>(trace);
  if (!IsParametricTrace_Display(t)) return PagesProcedure(group, series, sweep, t);
  // Whichever side of a pair is the target, x and y resolve to the pair's X and Y traces.
  TraceRecord* x = IsParametricYTrace_Display(t) ? GetParametricXTrace_Display(sw, t) : t;
  TraceRecord* y = IsParametricYTrace_Display(t) ? t : GetParametricYTrace_Display(sw, t);
  if (x != nullptr && !PagesProcedure(group, series, sweep, x)) return false;
  if (y != nullptr && !PagesProcedure(group, series, sweep, y)) return false;
  if (x != nullptr && y != nullptr && C().IgorGraph && C().ExportSweep && !G.info) {
    G.firstPair = true;
    PairGraph(group, series, sweep, x, y);
  }
  return WritingOK_ExpBase;
}

// The ".itx" file's first lines and, for binary waves, the waves folder.
bool SetUp() {
  // The info file starts with the raw file's path; the text file starts with "IGOR" and, when
  // needed, a path command.
  if (!OpenTarget_ExpBase(FileName_ExpBase)) {
    ErrorMessage_ExpBase("Opening IGOR file", true, true);
    return false;
  }
  if (G.info) {
    Line(H().FilePath);
    return WritingOK_ExpBase;
  }
  Line("IGOR");
  if (!C().ExportSweep) return WritingOK_ExpBase;
  std::string folder;
  // GBLoad waves are read from the raw data's folder; binary waves go to "<target without
  // extension>_Waves/", created if missing.
  if (UseGBLoad_ExpBase) {
    folder = FolderOf(H().FilePath);
  } else if (G.binary) {
    std::string target = FileName_ExpBase;
    const size_t dot = target.rfind('.');
    // The extension is cut only when the dot follows a character of the file name. "/x/run.itx"
    // gives "/x/run", while "/x/.itx" stays as it is.
    if (dot != std::string::npos && dot > target.rfind('/') + 1) target.resize(dot);
    G.wavesFolder = target + "_Waves/";
    FileInfo_SysFiles waves{};
    const bool made = GetInfo_SysFiles((target + "_Waves").c_str(), waves) == NoErr_SysFiles && waves.IsFolder;
    if (!made && !CreateDirectory_IOFiles(Lit(target + "_Waves"))) {
      ErrorMessage_ExpBase("Creating path", true, true);
      CloseTarget_ExpBase(false);
      return false;
    }
    folder = G.wavesFolder;
  }
  if (!folder.empty()) {
    char command[WorkLength_ExpBase] = "";
    // IgorOS 1 selects one path style and any other value selects the other.
    if (!AppendGivenPath_IgorBinary(Lit(G.pathName), Lit(folder), command, C().IgorOS == 1, C().IgorOS != 1)) {
      ErrorMessage_ExpBase("Setting path", false, true);
      CloseTarget_ExpBase(false);
      return false;
    }
    Assign_Strings(Work_ExpBase, command);
    AddWork_ExpASCII();
  }
  AddEmptyLine_ExpASCII();
  return WritingOK_ExpBase;
}

// The layout's graphs per page, asked until the answer lies in 1 to 32;
// FALSE when the person cancels.
bool AskGraphsPerPage() {
  // A value outside 1..32 is not stored; the question is asked again.
  int16_t perPage = C().GraphsPerPage;
  for (;;) {
    if (!One_InputDialog("How many graphs per page?", "     Graphs per page", &perPage, Int16_InputDialog))
      return false;
    if (perPage >= 1 && perPage <= 32) {
      C().GraphsPerPage = perPage;
      return true;
    }
    OK_Alert("Graphs per page must be >= 1 and <= 32 !");
  }
}

int32_t TitleLevel() {
  const int32_t level = TargetLevel_ExpBase;
  // Levels run from 1 (group) to 4 (trace). For example, a sweep target with overlaid traces names
  // graphs down to the sweep.
  if (level == 3) return C().OverlayTraces ? 3 : 4;
  if (level >= 4) return 4;
  if (level <= 1 && C().OverlayAll) return std::max(level, 1);
  if (C().OverlaySweeps) return 2;
  if (C().OverlayTraces) return 3;
  return 4;
}

}  // namespace

bool DoExport_ExpIgor(bool infoFile) {
  ConfigurationRecord& c = C();
  // Overlay and time-range settings are saved here and restored at the end. Every return before
  // the changes below leaves them untouched.
  const bool overlayAll = c.OverlayAll, overlaySweeps = c.OverlaySweeps, overlayTraces = c.OverlayTraces;
  const bool fixedWidth = c.FixedXWidth;
  const double startTime = c.StartTime, endTime = c.EndTime;
  WindowCounter_ExpBase = 0;
  GraphIndex_ExpIgor = 0;
  G = Igor{};
  G.info = infoFile;
  // Raw access is never used for the info file.
  UseGBLoad_ExpBase = !infoFile && RawAccess();
  // IgorMode 2 selects text waves when raw access is not used.
  G.binary = !UseGBLoad_ExpBase && c.IgorMode != 2;
  G.oneTracePerWave = S().FullTraces && c.IgorOneGraph;
  if (!SelectFile_ExpASCII("IGOR file", infoFile ? ".inf" : ".itx")) return false;
  G.body = Legal(FileBody_ExpBase).substr(0, 16);
  G.pathName = Legal(G.body + "_Path");
  Assign_Strings(IgorPath_ExpBase, Lit(G.pathName));
  if (c.IgorLayout) {
    const bool dialogs = DialogsAllowed_ExpBase();
    // An out-of-range count is reset to 10 when dialogs are allowed; without dialogs the export
    // stops.
    if (c.GraphsPerPage < 1 || c.GraphsPerPage > 32) {
      ErrorMessage_ExpBase("Graphs per page must be >= 1 and <= 32 !", false, true);
      if (!dialogs) return false;
      c.GraphsPerPage = 10;
    }
    if (dialogs && !AskGraphsPerPage()) return false;
  }
  if (!SetUp()) return false;
  // Page-split full traces force trace overlay only. One wave per trace forces the whole time
  // range.
  if (S().FullTraces && !G.oneTracePerWave) {
    c.OverlayTraces = true;
    c.OverlaySweeps = false;
    c.OverlayAll = false;
  } else if (G.oneTracePerWave && (c.StartTime > 0.0 || c.EndTime < 1.0 || c.FixedXWidth)) {
    c.StartTime = 0.0;
    c.EndTime = 1.0;
    c.FixedXWidth = false;
  }
  G.titleLevel = TitleLevel();
  const ExportWalk_ExpASCII walk{Series, SweepLevel, TraceLevel, !infoFile, "illegal Tree level."};
  bool ok = true;
  // The info file carries the shown trace buffers as waves too: they exist
  // nowhere in the raw data file its blocks describe.
  if (c.ExportSweep && !TraceBufferWaves()) {
    ErrorMessage_ExpBase("Problems exporting IGOR trace buffer files.", false, true);
    ok = false;
  }
  // The target is walked only if the trace buffers were written.
  ok = ok && WalkTarget_ExpASCII(walk, "exporting") && WritingOK_ExpBase;
  // CommitWaves runs even on failure, so no temporary wave file is left behind.
  if (!CommitWaves(ok) && ok) {
    ErrorMessage_ExpBase("Problems generating IGOR data.", true, true);
    WritingOK_ExpBase = ok = false;
  } else if (!ok) {
    ErrorMessage_ExpBase("Problems generating IGOR data.", false, true);
  }
  if (!CloseTarget_ExpBase(ok) && ok) {
    ErrorMessage_ExpBase("Problems generating IGOR data.", true, true);
    ok = false;
  }
  // The settings changed above are restored after EndWalk_ExpASCII.
  EndWalk_ExpASCII(ok);
  c.OverlayAll = overlayAll;
  c.OverlaySweeps = overlaySweeps;
  c.OverlayTraces = overlayTraces;
  c.FixedXWidth = fixedWidth;
  c.StartTime = startTime;
  c.EndTime = endTime;
  return ok;
}
