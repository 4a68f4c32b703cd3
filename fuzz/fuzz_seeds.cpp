// Writes the seeds of every fuzz target into <folder>/<target>/: files the
// program itself writes (trees in both byte orders, a full configuration, a
// dialog layout, a key file, a picture, waves of each kind, a calibration
// header), the help file of the tests, and texts for the evaluator and the
// number readers.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzDataFiles.h"
#include "FuzzDialogs.h"
#include "FuzzInput.h"
#include "FuzzSettings.h"
#include "FuzzStim.h"
#include "FuzzTavi44.h"
#include "FuzzTraceImport.h"
#include "FuzzTree.h"
#include "datafiles/TreeDefs.h"
#include "datafiles/tests/TestSets.h"
#include "datafiles/Convert8to9.h"
#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFileV8.h"
#include "dialogs/DialogUt.h"
#include "echem/MethodProcs.h"
#include "echem/SECMFiles.h"
#include "lockin/LockIn.h"
#include "runtime/Bytes.h"
#include "dialogs/IODialog.h"
#include "patchclamp/K5Auto.h"
#include "patchclamp/K5EEPROM.h"
#include "patchclamp/K5Init.h"
#include "patchclamp/K5Scale.h"
#include "patchclamp/K5ScaleFiles.h"
#include "platform/gfx/GfxFonts.h"
#include "platform/gfx/GfxPict.h"
#include "platform/sim/SimZento5x.h"
#include "potentiostat/Z5EEPROM.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z5Scale.h"
#include "potentiostat/Z7Files.h"
#include "potentiostat/Z7Scale.h"
#include "potentiostat/ZentoTypes.h"
#include "remote/MacrosTools.h"
#include "storage/IOBytes.h"
#include "platform/sim/SimZento80.h"
#include "storage/IgorBinary.h"
#include "storage/Setup.h"
#include "amplifier/Amplifier.h"
#include "analysis/tests/OnlineTrees.h"
#include "datafiles/TreeTools.h"
#include "tools/MarkerBase.h"
#include "tools/MarkerFile.h"
#include "tools/MarkerProcs.h"
#include "storage/SetupFile.h"
#include "storage/SingleBlockFile.h"
#include "storage/TreeFiles.h"
#include "FuzzProt.h"
#include "remote/BatchComm.h"
#include "remote/StelComm.h"
#include "protocols/ProtDecode.h"
#include "protocols/tests/ProtRandom.h"
#include "datafiles/TreeTools.h"
#include "tools/Solution.h"
#include "tools/SolutionFile.h"

namespace {

namespace fs = std::filesystem;

std::string Root;

std::string In(const std::string& target, const std::string& name) {
  fs::create_directories(Root + "/" + target);
  return Root + "/" + target + "/" + name;
}

void Write(const std::string& path, const void* data, size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(static_cast<const char*>(data),
                                                                std::streamsize(size));
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int32_t Int32At(const std::vector<uint8_t>& b, size_t at) {
  int32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

void SwapInt32At(std::vector<uint8_t>& b, size_t at) { std::swap(b[at], b[at + 3]), std::swap(b[at + 1], b[at + 2]); }

// The same tree file as the other byte order writes it: integers reversed, each
// record image read back in the other order and packed again.
bool SwapRecords(std::vector<uint8_t>& b, size_t& at, int32_t level, int32_t levels, const int32_t* sizes) {
  if (level >= levels || at + size_t(sizes[level]) + 4 > b.size()) return false;
  fuzz::TreeItem item{};
  InitProcs_Bytes(b.data() + at, 0);
  fuzz::TreeItemFields(item);
  uint8_t packed[fuzz::TreeItemFile] = {};
  InitProcs_Bytes(packed, 2);
  fuzz::TreeItemFields(item);
  fuzz::TreeItem swapped{};
  InitProcs_Bytes(packed, 1);
  fuzz::TreeItemFields(swapped);
  InitProcs_Bytes(b.data() + at, 2);
  fuzz::TreeItemFields(swapped);
  at += size_t(sizes[level]);
  const int32_t children = Int32At(b, at);
  SwapInt32At(b, at);
  at += 4;
  for (int32_t c = 0; c < children; ++c)
    if (!SwapRecords(b, at, level + 1, levels, sizes)) return false;
  return true;
}

void TreeSeeds() {
  InitModule_Buffer();
  TreeDescriptor* tree = fuzz::DefineTree("Seed");
  auto add = [&](void* parent, int32_t id) {
    void* r = Create_Tree(tree, parent);
    auto* it = static_cast<fuzz::TreeItem*>(r);
    it->id = id;
    it->value = id * 1.25;
    it->scale = float(id) / 3.0f;
    it->count = int16_t(-id);
    std::snprintf(it->label, sizeof it->label, "L%d", id % 1000);
    return r;
  };
  void* root = add(nullptr, 1);
  for (int32_t g = 1; g <= 2; ++g) {
    void* group = add(root, 10 * g);
    for (int32_t s = 1; s <= 2; ++s) {
      void* series = add(group, 100 * g + 10 * s);
      for (int32_t w = 1; w <= 3; ++w) add(series, 1000 * g + 100 * s + w);
    }
  }
  const std::string native = In("tree", "native.tree");
  Store_TreeFiles(fuzz::Ref(native), nullptr, tree, true);
  Shutdown_Tree(tree);
  std::vector<uint8_t> b = ReadAll(native);
  if (b.size() < 8) return;
  const int32_t levels = Int32At(b, 4);
  if (levels < 1 || levels > fuzz::TreeLevels || b.size() < size_t(8 + 4 * levels)) return;
  int32_t sizes[fuzz::TreeLevels] = {};
  for (int32_t l = 0; l < levels; ++l) sizes[l] = Int32At(b, size_t(8 + 4 * l));
  for (int32_t k = 0; k < 2 + levels; ++k) SwapInt32At(b, size_t(4 * k));
  size_t at = size_t(8 + 4 * levels);
  if (SwapRecords(b, at, 0, levels, sizes)) Write(In("tree", "swapped.tree"), b.data(), b.size());
}

void SettingsSeeds() {
  fuzz::StartSettings();
  SaveFile_SetupFile(fuzz::Ref(In("set", "Quorix.set")));
}

void DialogSeeds() {
  fuzz::StartDialogs();
  InitModule_MacrosTools();
  if (fuzz::PrepareDialog()) {
    char name[256] = {};
    const std::string path = In("dia", "Fuzz.dia");
    std::strncpy(name, path.c_str(), sizeof name - 1);
    Store_IODialog(&fuzz::Dialog, name);
    Delete_Buffer(fuzz::Dialog.heap);
    ClearRecord_ModDialogUt(&fuzz::Dialog);
  }
  const int16_t menu = fuzz::WindowsMenu("Notebook");
  SetCommandKey_ModMenus(menu, 1, 'A');
  if (fuzz::OpenDialog()) {
    const std::string folder = In("keys", "");
    Assign_Strings(Settings_Setup.CommonPath, fuzz::Ref(folder));
    Assign_Strings(ProgramName_StimBase, "Quorix");
    SaveKeys_DialogUt();
  }
}

// Macro files as the macro recorder writes them: the header line, macros
// opened by their index and name, commands, a beep, comments and a clash.
void MacroSeeds() {
  const std::string header = "MACRO-FILE " + std::to_string(MacrosVersion_MacrosTools) + "\n";
  std::ofstream(In("macros", "record.mac")) << header << "\n  1: Setup ; recorded\n  Amplifier Gain 5\n"
                                            << "  Bell\n; a note\n  2: Setup\n  Control Store TRUE\n";
  std::ofstream(In("macros", "long.mac")) << header << "  1 " << std::string(31, 'L') << "\n  2 "
                                          << std::string(40, 'L') << "\n  x\n";
}

// Macro lines of both naming modes (the first byte: 0 separate, 1 combined
// names) on the fuzz dialog and the "Windows" menu.
void MacroLineSeeds() {
  std::ofstream(In("macroline", "separate.txt"), std::ios::binary)
      << '\0' << "  FuzzID  Gain        5.0mV\n  FuzzID  Go\n  FuzzID  Box  TRUE\n  FuzzID  Mode   1(    3); x\n"
      << "  FuzzID  Text  'a \"b\"'\n  FuzzID  Go  Key Char g command back\n  FuzzID  Mode  Key2 F5\n"
      << "  @  Windows  \"Notebook Window\"  CHECK\n  @  Windows  1  KEY F3\n  @ Windows Amplifier KEY \"^a\"\n"
      << "; comment\n";
  std::ofstream(In("macroline", "combined.txt"), std::ios::binary)
      << '\1' << "  FuzzWindow_Gain  2.5k\n  FuzzWindow_Go\n  Windows_NotebookWindow  UNCHECK\n"
      << "  Windows_Amplifier KEY \"\"\n  @  Windows  Amplifier\n  FuzzID  Box  1\n";
}

void HelpSeeds() {
  fs::copy_file(QUORIX_SOURCE "/appenv/tests/data/Quorix.hlp", In("help", "Quorix.hlp"),
                fs::copy_options::overwrite_existing);
}

// The Kova self-test range file that ships.
void KovaRangeSeeds() {
  fs::copy_file(QUORIX_SOURCE "/ampcalibration/ranges/Selftest_9x8.KOVA", In("kovaranges", "Selftest_9x8.KOVA"),
                fs::copy_options::overwrite_existing);
}

// The Zento 50 range files and the Zento 70 calibration scripts that ship.
void PotServiceSeeds() {
  for (const char* name : {"Ranges_1x0.ZN5", "Selftest_1x0.ZN5"})
    fs::copy_file(fs::path(QUORIX_SOURCE "/potservice/data") / name, In("z5ranges", name),
                  fs::copy_options::overwrite_existing);
  for (const auto& e : fs::directory_iterator(QUORIX_SOURCE "/potservice/Calib"))
    fs::copy_file(e.path(), In("calibscript", e.path().filename().string().c_str()),
                  fs::copy_options::overwrite_existing);
}

void PictSeeds() {
  GfxPort* port = nullptr;
  GfxPort* small = nullptr;
  if (NewGWorld_Gfx(port, 32, GfxRect{0, 0, 120, 200}) != NoErr_Gfx ||
      NewGWorld_Gfx(small, 32, GfxRect{0, 0, 3, 4}) != NoErr_Gfx)
    return;
  SetPort_Gfx(small);
  RGBForeColor_Gfx({0xFFFF, 0, 0});
  PaintRect_Gfx(GfxRect{0, 0, 2, 2});
  SetPort_Gfx(port);
  GfxPicture* pic = OpenPicture_GfxPict(GfxRect{0, 0, 120, 200});
  MoveTo_Gfx(10, 10);
  LineTo_Gfx(60, 10);
  PenSize_Gfx(3, 3);
  FrameRect_Gfx(GfxRect{40, 10, 60, 40});
  PenNormal_Gfx();
  PaintOval_Gfx(GfxRect{40, 90, 70, 130});
  FrameArc_Gfx(GfxRect{40, 140, 80, 180}, 0, 90);
  FrameRoundRect_Gfx(GfxRect{70, 10, 100, 60}, 16, 12);
  GfxPolygon* poly = OpenPoly_Gfx();
  MoveTo_Gfx(70, 80);
  LineTo_Gfx(110, 80);
  LineTo_Gfx(90, 110);
  ClosePoly_Gfx();
  PaintPoly_Gfx(*poly);
  KillPoly_Gfx(poly);
  TextFont_Gfx(Geneva_GfxFonts);
  TextSize_Gfx(12);
  MoveTo_Gfx(120, 100);
  DrawString_Gfx("Quorix \xB5V");
  PicComment_GfxPict(200, 4, "\x01\x02\x03\x04");
  GfxRegion a, b, both;
  SetRectRgn_Gfx(a, 0, 100, 20, 110);
  SetRectRgn_Gfx(b, 30, 105, 50, 115);
  UnionRgn_Gfx(a, b, both);
  SetClip_Gfx(both);
  PaintRect_Gfx(GfxRect{95, 0, 120, 60});
  ClipRect_Gfx(GfxRect{0, 0, 120, 200});
  CopyBits_Gfx(small, port, GfxRect{0, 0, 3, 4}, GfxRect{100, 150, 106, 158}, SrcCopy_Gfx, nullptr);
  GfxRegion mask;
  SetRectRgn_Gfx(mask, 160, 100, 164, 103);
  CopyBits_Gfx(small, port, GfxRect{0, 0, 3, 4}, GfxRect{100, 160, 103, 164}, SrcCopy_Gfx, &mask);
  FillRect_Gfx(GfxRect{110, 150, 120, 190}, LtGrayPattern_Gfx);
  ClosePicture_GfxPict();
  if (pic != nullptr) Write(In("pict", "scene.pict"), pic->data.data(), pic->data.size());
  KillPicture_GfxPict(pic);
  DisposeGWorld_Gfx(small);
  DisposeGWorld_Gfx(port);
}

void IgorSeeds() {
  std::vector<double> samples(128);  // 64 points, or 64 complex ones
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = double(i) * 0.5 - 7.0;
  const char* names[] = {"int16.ibw", "real32.ibw", "real64.ibw"};
  for (int16_t kind : {Int16Kind_IgorBinary, Real32Kind_IgorBinary, Real64Kind_IgorBinary}) {
    const std::string path = In("igor", names[kind]);
    WriteWave_IgorBinary(samples.data(), 64, Real64Kind_IgorBinary, kind, kind == 2, false,
                         1e-4, "s", "V", "Wave", fuzz::Ref(path), false);
  }
}

void SingleBlockSeeds() {
  constexpr int32_t record = 64;
  std::vector<uint8_t> image(size_t(HeaderSize_SingleBlockFile + record));
  for (int32_t i = 0; i < record; ++i) image[size_t(HeaderSize_SingleBlockFile + i)] = uint8_t(i * 7);
  if (MakeHeader_SingleBlockFile("Kova5-Scale", image.data(), record, int32_t(image.size()), 3))
    Write(In("singleblock", "Kova5-Scale"), image.data(), image.size());
}

// The calibration the Kova engine keeps: its scale and C-fast files and the
// images of its EEPROM records, all read by the one target.
void KovaSeeds() {
  InitAllModules_K5Init();
  K5ScaleRecord& scale = Scale_K5Scale;
  scale.kRs = 20480.0;
  scale.Range[1].RangeGain = 4.75e8;
  std::strcpy(scale.CalibDate, "12-Dec-2026");
  for (int32_t i = 0; i < CFastValues_K5Auto; ++i) CFastTable_K5Auto.Values[i] = float(i) * 0.25f;
  uint8_t* address = nullptr;
  int32_t length = 0;
  if (ScaleToFile_K5ScaleFiles(scale, "123456", address, length)) Write(In("kova", "Kova5-Scale"), address, size_t(length));
  if (CFastToFile_K5ScaleFiles(CFastTable_K5Auto, address, length))
    Write(In("kova", "Kova5-CFast"), address, size_t(length));
  std::vector<uint8_t> record(CFastRecordSize_K5EEPROM, 0xFF);
  ScaleToRecord_K5EEPROM(scale, record.data());
  Write(In("kova", "scale.eeprom"), record.data(), ScaleRecordSize_K5EEPROM);
  CFastToRecord_K5EEPROM(CFastTable_K5Auto, record.data());
  Write(In("kova", "cfast.eeprom"), record.data(), record.size());
}

// Stimulus pools: the shipped default pools, the older generation's sample,
// and the generated default pool as the pool store writes it, with and
// without check values. Template files: samples as a user's program leaves
// them (host-order reals).
void StimulusSeeds() {
  fuzz::StartStimulus(fuzz::Folder());
  for (const char* name : {"DefPgf_Multi.pgf", "DefPgf_Pelo.pgf", "DefPgf_Single.pgf"})
    fs::copy_file(std::string(QUORIX_SOURCE "/stimulus/Setup_Protocols/") + name, In("pgf", name),
                  fs::copy_options::overwrite_existing);
  fs::copy_file(QUORIX_SOURCE "/stimulus/tests/data/Old_v8.pgf", In("pgf", "Old_v8.pgf"),
                fs::copy_options::overwrite_existing);
  for (bool glp : {false, true}) {
    State_StimBase.GLPMode = glp;
    const std::string path = In("pgf", glp ? "Test_glp.pgf" : "Test.pgf");
    std::snprintf(Settings_Setup.PgfFile, sizeof Settings_Setup.PgfFile, "%s", path.c_str());
    if (!GenDefPool_PgfPool() || !Save_PgfPool()) std::fprintf(stderr, "fuzz_seeds: pool not stored\n");
    Shutdown_PgfPool();
  }
  State_StimBase.GLPMode = false;
  for (int32_t samples : {0, 150, 400}) {
    std::vector<float> values(static_cast<size_t>(samples));
    for (int32_t i = 0; i < samples; ++i) values[size_t(i)] = -0.07f + 0.001f * float(i % 100);
    Write(In("tpl", std::to_string(samples) + ".tpl"), values.data(), values.size() * sizeof(float));
  }
}

// The Tavi 4+4 record as the simulated factory leaves it and as this program
// writes it through the adapter.
void Tavi44Seeds() {
  const std::string folder = Root + "/tavi44-units";
  if (!fuzz::StartTavi44(folder)) return;
  SimTavi44Config config;
  auto record = [&](const char* name) {
    std::vector<uint8_t> image = ReadAll(config.volume + SimTavi44_EEPROM_FILE);
    if (image.size() >= size_t(DeviceInformationAddress_Tavi44Tools + DeviceInformationSize_Tavi44Tools))
      Write(In("tavi44", name), image.data() + DeviceInformationAddress_Tavi44Tools,
            size_t(DeviceInformationSize_Tavi44Tools));
  };
  bool written = false;
  if (fuzz::OpenTavi44(folder, true, config)) {
    record("factory.rec");
    InitDeviceAndVornInformation_Tavi44Tools(0, 1, 2, 8, 33, "123456");
    written = WriteDeviceInformation_Tavi44Tools(0);
  }
  else
    std::fprintf(stderr, "fuzz_seeds: no Tavi 4+4 unit: %s\n", ErrorMessage_Tavi44Tools);
  fuzz::CloseTavi44();  // the unit keeps its EEPROM in its volume when it goes
  if (written) record("written.rec");
  Detach_SimWorld();
  fs::remove_all(folder);
}

// State blocks and scale files of the Zento 70 as the program writes them.
void Zn7Seeds() {
  InitModule_ZentoTypes();
  InitModule_Z7Scale();
  ZentoState states[2] = {};
  for (ZentoState& s : states) {
    std::memcpy(s.StateID, "Z7STATE", 8);
    s.StateVersion = 900;
    s.AmplKind = 1;
    s.VersionLetter = 'N';
    s.EInitial = 0.5;
  }
  uint8_t block[2 * StateImageSize_Z7Files];
  StateToFile_Z7Files(states, block, true);
  Write(In("zn7", "STATE2.ZN7"), block, sizeof block);
  Write(In("zn7", "STATE.ZN7"), block, StateImageSize_Z7Files);
  State_ZentoTypes.HasSecondAmpl = true;
  ScaleToFile_Z7Files(Scale_Z7Scale, GetBufferAdr_Z7Files());
  Write(In("zn7", "SCALE2.ZN7"), GetBufferAdr_Z7Files(), size_t(GetScaleFileSize_Z7Files()));
  State_ZentoTypes.HasSecondAmpl = false;
  ScaleToFile_Z7Files(Scale_Z7Scale, GetBufferAdr_Z7Files());
  Write(In("zn7", "SCALE.ZN7"), GetBufferAdr_Z7Files(), size_t(GetScaleFileSize_Z7Files()));
  // The files the user loads are the same images.
  Write(In("potfiles", "STATE.ZN7"), block, StateImageSize_Z7Files);
  Write(In("potfiles", "SCALE.ZN7"), GetBufferAdr_Z7Files(), size_t(GetScaleFileSize_Z7Files()));
  State_ZentoTypes.HasSecondAmpl = true;
  ScaleToFile_Z7Files(Scale_Z7Scale, GetBufferAdr_Z7Files());
  Write(In("potfiles", "SCALE2.ZN7"), GetBufferAdr_Z7Files(), size_t(GetScaleFileSize_Z7Files()));
  State_ZentoTypes.HasSecondAmpl = false;
}

// Zento 50 state blocks and scale images as the program writes them, and a
// simulated board's factory images.
void Zn5Seeds() {
  InitModule_ZentoTypes();
  InitAllModules_Z5Panel();
  ZentoState states[2] = {State_ZentoTypes, State_ZentoTypes};
  states[1].AmplIndex = 1;
  states[1].IsSecondAmpl = true;
  uint8_t block[2 * StateImageSize_Z5EEPROM];
  StateToFile_Z5EEPROM(states, block, true);
  Write(In("zn5", "state2.zn5"), block, sizeof block);
  Write(In("zn5", "state.zn5"), block, StateImageSize_Z5EEPROM);
  uint8_t image[ScaleImageSize_Z5EEPROM];
  ScaleToImage_Z5EEPROM(Scale_Z5Scale, image);
  Write(In("zn5", "scale.img"), image, sizeof image);
  SimZento5xConfig board;
  board.errors[0] = TypicalErrors_SimZento5x(0);
  board.big_endian_images = true;
  uint8_t version[256];
  FactoryImages_SimZento5x(board, 0, version, image);
  Write(In("zn5", "scale-big.img"), image, sizeof image);
  Write(In("zn5", "version.img"), version, sizeof version);
}

// A data tree and an amplifier-state tree as the program stores them, and a
// raw data file with its header and one trace of int16 samples.
void DataFileSeeds() {
  fuzz::StartDataFiles();
  TreeDescriptor* pul = Define_PulsedFile("SeedPulsed.VN");
  void* root = Create_Tree(pul, nullptr);
  void* series = Create_Tree(pul, Create_Tree(pul, root));
  void* sweep = Create_Tree(pul, series);
  for (int32_t n = 1; n <= 2; ++n) {
    auto* t = static_cast<TraceRecord*>(Create_Tree(pul, sweep));
    t->FileOffset = 256 + 200 * (n - 1);
    t->DataPoints = 100;
    t->DataScaler = 1.0;
    t->DataKind = LittleEndian_Pulsed;
  }
  Store_TreeFiles(fuzz::Ref(In("datafile", "Set.pul")), nullptr, pul, true);
  Shutdown_Tree(pul);
  TreeDescriptor* amp = nullptr;
  if (DefineTree_AmplTree(amp)) {
    void* a = Create_Tree(amp, nullptr);
    FillDefaultRoot_AmplTree(static_cast<AmplRootRecord*>(a));
    Create_Tree(amp, Create_Tree(amp, a));
    Store_TreeFiles(fuzz::Ref(In("datafile", "Set.amp")), nullptr, amp, true);
    Shutdown_Tree(amp);
  }
  ByteFile file{-1, nullptr, 0, false};
  const std::string dat = In("datafile", "Set.dat");
  if (!Open_IOBytes(fuzz::Ref(dat), nullptr, ModeWrite_IOBase | ModeCreate_IOBase, file)) return;
  DataFileHeader header{};
  WriteHeader_DataFile(header, file, true, false);
  int16_t samples[200];
  for (int16_t i = 0; i < 200; ++i) samples[i] = int16_t(i * 100 - 10000);
  int32_t count = int32_t(sizeof samples);
  SetPosition_IOBytes(file, 0, 256);
  Write_IOBytes(file, count, samples);
  Close_IOBytes(file);
  // The target's trace fields first (offset, points, interleave size and
  // skip, first sample, format, kind): a current-monitor trace, whose factor
  // the potentiostat takes from the amplifier state of the trace's series.
  std::string trace(24, '\0');
  const int32_t fields[5] = {24, 100, 0, 0, 0};
  std::memcpy(trace.data(), fields, sizeof fields);
  trace[20] = 0;
  trace[21] = char(CurrentMonitor_Pulsed | LittleEndian_Pulsed);
  trace.append(reinterpret_cast<const char*>(samples), sizeof samples);
  std::ofstream(In("datafile", "CurrentTrace.dat"), std::ios::binary) << trace;
}

// Sets the program opens: a bundle, and separate files behind the target's
// small directory of two 16-bit lengths (raw data file, ".pul", then ".pgf").
void OpenSetSeeds() {
  fuzz::StartDataFiles();
  InitModule_Stim();
  InitModule_StimFile();
  InitModule_TreeDefs();
  test_sets::TestSet set("Seed");
  set.WriteBundle(In("openset", "bundle"));
  const std::string base = fuzz::Folder() + "/OpenSeedSet";
  if (!set.WriteSeparate(base)) return;
  std::string files[3];
  const char* extensions[3] = {".dat", ".pul", ".pgf"};
  for (int i = 0; i < 3; ++i) {
    std::ifstream in(base + extensions[i], std::ios::binary);
    files[i].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const uint16_t lengths[2] = {uint16_t(files[0].size()), uint16_t(files[1].size())};
  std::string seed(reinterpret_cast<const char*>(lengths), sizeof lengths);
  seed += files[0] + files[1] + files[2];
  Write(In("openset", "separate"), seed.data(), seed.size());
}

// Bundles the program writes, merged into an open set.
void MergeSeeds() {
  fuzz::StartDataFiles();
  InitModule_Stim();
  InitModule_StimFile();
  InitModule_TreeDefs();
  test_sets::TestSet set("Merge");
  set.WriteBundle(In("merge", "bundle"));
}

// Generation-8 sets as the script writes them (every layout, both byte
// orders) and a data tree of generation 8 stored by the program.
void PulV8Seeds() {
  fuzz::StartStimulus(Root);
  InitModule_Pulsed();
  InitModule_PulsedFile();
  InitOldModules_Convert8to9();
  const std::string script = QUORIX_SOURCE "/datafiles/tests/v8_set.py";
  for (const char* variant : {"8", "7 big", "6 big", "5"}) {
    std::string name = std::string("Set") + variant;
    for (char& c : name)
      if (c == ' ') c = '_';
    const std::string base = In("pulv8", name);
    const std::string command = "/usr/bin/python3 '" + script + "' set '" + base + "' " + variant + " >/dev/null";
    if (std::system(command.c_str()) != 0) continue;
    fs::remove(base + ".dat");
    if (std::strcmp(variant, "8") != 0) fs::remove(base + ".pgf");
  }
  TreeDescriptor* tree = Define_PulsedFileV8("SeedV8.VN");
  int32_t levels = 0;
  int32_t sizes[8] = {};
  void* root = nullptr;
  if (Load_TreeFiles(fuzz::Ref(In("pulv8", "Set6_big.pul")), nullptr, tree, levels, sizes, root) == 0)
    Store_TreeFiles(fuzz::Ref(In("pulv8", "Stored.pul")), nullptr, tree, true);
  Shutdown_Tree(tree);
}

// What the simulated Zento 80 answers, as the line brings it: the commands
// outstanding on the first line, then the reads.
void Z8Seeds() {
  const std::string links = Root + "/z8links";
  fs::create_directories(links);
  SimZento80Config config;
  config.link_folder = links;
  config.booster = 1;
  const int32_t id = Add_SimZento80(config);
  auto answers = [id](const std::vector<std::string>& commands) {
    std::string letters, replies;
    for (const std::string& c : commands) {
      letters += c[0];
      replies += Answer_SimZento80(id, c);
    }
    return letters + "\n" + replies;
  };
  const std::vector<std::string> seeds = {
      answers({"8", "J", "K", "L"}), answers({"M", "T", "V", "Y"}), answers({"N", "9", "W"}),
      answers({"P5", "K"}), answers({"R1", "M", "O3", "J"}), answers({"S1", "T", "Q2", "L", "U1", "V"}),
      "PK\nP5\rK\n\r2\r",   // a reply split as the line brought it
      "PK\nX\rK3\r",          // a reply starting with "X"
      "PK\nK3\rP5\r",         // replies out of order
  };
  for (size_t i = 0; i < seeds.size(); ++i) Write(In("z8reply", std::to_string(i)), seeds[i].data(), seeds[i].size());
  Clear_SimZento80();
  fs::remove_all(links);
}

// The selected trace as the Replay menu exports it: ASCII, raw reals and an
// Igor wave, each a file the importers read.
void TraceImportSeeds() {
  if (fuzz::StartTraceImport(fuzz::Folder() + "/SeedSet.dat") == nullptr) return;
  const char* names[] = {"trace.asc", "trace.bin", "trace.ibw"};
  for (int32_t kind = 1; kind <= 3; ++kind) {
    PushPath_UiResponder(In("traceimport", names[kind - 1]));
    ExportTrace_TreeProcs(kind);
  }
  TreeHandle& h = State_StimBase.Trees;
  Close_IOBytes(h.DataFile);
  h.DataFile.open = false;
  Shutdown_Tree(h.DataTree);
  h.DataRoot = nullptr;
  h.Trace = nullptr;
}

void TextSeeds(const char* target, const std::vector<std::string>& texts) {
  for (size_t i = 0; i < texts.size(); ++i)
    Write(In(target, std::to_string(i)), texts[i].data(), texts[i].size());
}

}  // namespace

// Amplifier-state blocks of a series in both layouts, and the older
// generation's record.
void AmplStateSeeds() {
  InitModule_ZentoTypes();
  const uint8_t saved = Settings_Setup.ActiveAmpl;
  for (const uint8_t type : {uint8_t(1), uint8_t(3)}) {
    ZentoState states[2] = {};
    for (int i = 0; i < 2; ++i) {
      std::memcpy(states[i].StateID, "Z7STATE", 8);
      states[i].StateVersion = 900;
      states[i].AmplKind = type == 1 ? 7 : 1;
      states[i].VersionLetter = 'N';
      states[i].AmplIndex = uint8_t(i);
      states[i].HasSecondAmpl = true;
      states[i].EInitial = 0.5;
    }
    Settings_Setup.ActiveAmpl = type;
    uint8_t block[StateBlockSize_Amplifier];
    StateToFile_Amplifier(states, block);
    Write(In("amplstate", type == 1 ? "zento50.blk" : "zento70.blk"), block, sizeof block);
    // The page's input: the block, a lock-in block, a ring trace that
    // overloaded, each output.
    for (const uint8_t output : {uint8_t(0), uint8_t(1)}) {
      std::vector<uint8_t> page(block, block + sizeof block);
      page.resize(page.size() + LockInParamsSize_Pulsed + 6);
      const size_t trace = sizeof block + LockInParamsSize_Pulsed;
      page[trace] = 1;
      page[trace + 1] = 1u << 5;
      page[trace + 4] = type;
      page.back() = output;
      Write(In("amplpage", std::string(type == 1 ? "zento50" : "zento70") + (output ? "-clip" : "-list")),
            page.data(), page.size());
    }
    if (type == 3) {
      uint8_t old[104];
      StateV9ToFileV8_Amplifier(states[0], old, int32_t(sizeof old));
      Write(In("amplstate", "generation8.blk"), old, sizeof old);
    }
  }
  Settings_Setup.ActiveAmpl = saved;
}

// A pool of every event type in nested blocks, in both versions and with each
// line end; its lines one per seed for the line reader.
void ProtocolSeeds() {
  for (bool combined : {false, true}) {
    fuzz::StartProtocols(combined);
    TreeDescriptor* tree = fuzz::DefineProtocolTree();
    void* root = Create_Tree(tree, nullptr);
    static_cast<ProtocolRootRecord*>(root)->Version = VersionNumber_ProtTree;
    Randomizer random(combined ? 10u : 9u);
    for (int32_t n = 1; n <= 2; ++n) {
      auto* p = static_cast<ProtocolRecord*>(Create_Tree(tree, root));
      std::snprintf(p->Name, sizeof p->Name, "Seed %d", int(n));
      p->Position = n;
      int16_t level = 0;
      for (uint8_t type = 0; type < EventTypes_ProtTree; ++type) {
        auto* ev = static_cast<ProtocolEventRecord*>(Create_Tree(tree, p));
        char line[512] = "";
        do {
          random.Fill(*ev, type);
          ev->Level = type == CommentEvent_ProtTree ? int16_t(0) : level;
          DecodeEvent_ProtDecode(ev, 0, ev->Level, line, true);
        } while (std::strlen(line) >= size_t(MaxLineLength_ProtDecode) || StrictTextFault_ProtDecode);
        if (type == IfEvent_ProtTree || type == RepeatEvent_ProtTree) ++level;
        if (!combined) std::ofstream(In("protline", "line" + std::to_string(type))) << char(level) << line;
      }
    }
    for (uint8_t end : {0, 1, 2}) {
      LineEndMode_IOBase = end;
      Save_ProtASCII(fuzz::Ref(In("pro", "pool" + std::to_string(combined ? 10 : 9) + "_" + std::to_string(end) + ".pro")),
                     root);
    }
    Shutdown_Tree(tree);
  }
  LineEndMode_IOBase = 0;
  // Pasted text: the pool's lines without the file's first line (a second
  // header there names no protocol), behind a byte that picks the current
  // event; and the single lines, one paste of each.
  for (const char* version : {"9", "10"}) {
    const std::vector<uint8_t> file = ReadAll(In("pro", std::string("pool") + version + "_0.pro"));
    const auto end = std::find(file.begin(), file.end(), uint8_t('\r'));
    if (end == file.end()) continue;
    for (const uint8_t current : {uint8_t(0), uint8_t(4), uint8_t(7)}) {
      std::vector<uint8_t> paste{current};
      paste.insert(paste.end(), end + 1, file.end());
      Write(In("protpaste", std::string("pool") + version + "_" + std::to_string(current)), paste.data(),
            paste.size());
    }
  }
  for (const auto& entry : fs::directory_iterator(Root + "/protline")) {
    std::vector<uint8_t> line = ReadAll(entry.path().string());
    if (line.empty()) continue;
    line[0] = uint8_t(line[0] + 1);  // behind the IF, REPEAT or SetDAC
    Write(In("protpaste", entry.path().filename().string()), line.data(), line.size());
  }
}

// Analysis files as the program stores them, plain and with check values,
// and as version 10 and 12 files.
void OnlSeeds() {
  onl::SetUpWorld();
  for (const bool glp : {false, true}) {
    State_StimBase.GLPMode = glp;
    onl::Pool pool;
    onl::MakePool(pool);
    const std::string path = In("onl", glp ? "Method_glp.onl" : "Method.onl");
    if (onl::Store(pool.tree, path) != 0) std::fprintf(stderr, "fuzz_seeds: analysis file not stored\n");
  }
  State_StimBase.GLPMode = false;
  std::vector<uint8_t> bytes = ReadAll(In("onl", "Method.onl"));
  constexpr size_t versionAt = 20;  // after the magic, the level count and three sizes
  for (const int32_t version : {10, 12}) {
    if (bytes.size() < versionAt + 4) break;
    std::memcpy(bytes.data() + versionAt, &version, 4);
    Write(In("onl", "Method_v" + std::to_string(version) + ".onl"), bytes.data(), bytes.size());
  }
}

// Marker files as the program stores them, plain and with check values, and
// as a version 2 file.
void MrkSeeds() {
  InitModule_MarkerBase();
  InitModule_MarkerFile();
  InitModule_MarkerProcs();
  for (const bool glp : {false, true}) {
    State_StimBase.GLPMode = glp;
    TreeDescriptor* tree = Hook_DefineTree_MarkerProcs(ConstStringRef("SeedMarkers.VN"));
    void* root = Create_Tree(tree, nullptr);
    FillDefaultRoot_MarkerProcs(root);
    const double times[] = {-3.5, 12.25, 12.25, 1.0e9};
    for (int32_t k = 0; k < 4; ++k) {
      auto* m = static_cast<MarkerRecord*>(Create_Tree(tree, root));
      m->time = times[k];
      m->number = k;
      m->kind = uint8_t(k % 3);
      std::snprintf(m->text, sizeof m->text, "marker %d", k);
    }
    const std::string path = In("mrk", glp ? "Markers_glp.mrk" : "Markers.mrk");
    if (Store_TreeFiles(ConstStringRef(path.c_str(), int32_t(path.size())), nullptr, tree, true) != 0)
      std::fprintf(stderr, "fuzz_seeds: marker file not stored\n");
    Shutdown_Tree(tree);
  }
  State_StimBase.GLPMode = false;
  std::vector<uint8_t> bytes = ReadAll(In("mrk", "Markers.mrk"));
  constexpr size_t versionAt = 16;  // after the magic, the level count and two sizes
  const int32_t version = 2;
  if (bytes.size() >= versionAt + 4) {
    std::memcpy(bytes.data() + versionAt, &version, 4);
    Write(In("mrk", "Markers_v2.mrk"), bytes.data(), bytes.size());
  }
}

// The lock-in block as a series writes it, in both byte orders.
void LockInBlockSeeds() {
  LockInSeriesParams block{};
  block.CalibPhase = -12.5;
  block.CalibAttenuation = 0.9;
  block.PLPhase = 300.0;
  block.PLFactorA = 0.01;
  block.PLFactorB = 1.03;
  block.TotPhaseShift = 3.0;
  block.TotAttenuation = 0.8;
  block.CalibValid = true;
  block.LMode = 1;
  alignas(8) uint8_t image[96] = {};
  InitProcs_Bytes(image, 2);
  ProcessParams_LockIn(&block, 0);
  Write(In("lockinblock", "native.blk"), image, sizeof image);
  for (size_t r = 0; r < 7; ++r) std::reverse(image + 8 * r, image + 8 * r + 8);
  Write(In("lockinblock", "swapped.blk"), image, sizeof image);
}

// Method files as the store writes them: one beside a set, one holding an
// emptied entry.
void MthSeeds() {
  BufferDescriptor* store = nullptr;
  char error[256] = "";
  if (!Create_MethodProcs(store, "SeedMethods.VN", error)) return;
  int32_t index = 0;
  const char* texts[] = {"CV Start=-0.100, Rate=0.100, Rev1=-0.100, Rev2=0.500", "OCP Duration=12.000",
                         "SWV From=-0.100, To=0.100, Rate=1.000, Ampl=0.010, Tau=0.010"};
  for (const char* t : texts) AddMethod_MethodProcs(store, t, int32_t(std::strlen(t)) + 1, index, error);
  const std::string path = In("mth", "set.dat");
  StoreToFile_MethodProcs(store, ConstStringRef(path.c_str(), int32_t(path.size())), true, error);
  Delete_MethodProcs(store, 2);
  const std::string emptied = In("mth", "emptied.dat");
  StoreToFile_MethodProcs(store, ConstStringRef(emptied.c_str(), int32_t(emptied.size())), true, error);
  Shutdown_MethodProcs(store);
}

// The scan block of every scan mode (the target reads each in both byte orders).
void ScanBlockSeeds() {
  for (uint8_t mode = 0; mode <= 12; ++mode) {
    SecmScanRecord r{};
    std::memcpy(r.tag, "SCM", 4);
    r.scanMode = mode;
    r.scanAxis = 2;
    r.scanAlternate = true;
    r.xOrigin = 1.5;
    r.xSlope = 0.25;
    r.ySlope = -0.5;
    r.scanSpeed = 1e-5;
    r.amplitude = 0.01;
    r.frequency = 100.0;
    r.yIncrement3D = 2e-6;
    r.matrixXIndex = 3;
    r.matrixYIndex = 4;
    alignas(8) uint8_t image[BlockSize_SECMFiles] = {};
    ScanToFile_SECMFiles(r, image);
    Write(In("scanblock", "mode" + std::to_string(mode) + ".blk"), image, sizeof image);
  }
}

// A calibration file of three frequencies and ten ranges, as a run writes it.
void EisFileSeeds() {
  std::string text;
  const double frequencies[] = {25000.0, 250.0, 0.1};
  for (int row = 0; row < 3; ++row) {
    char line[300];
    int at = std::snprintf(line, sizeof line, "%3d %10.3E ", row + 1, frequencies[row]);
    for (int k = 0; k < 10 && at > 0 && at < int(sizeof line); ++k)
      at += std::snprintf(line + at, sizeof line - size_t(at), "%10.3E %10.3E ", -0.5 * (row + 1) * (k + 1),
                          1.0 - 0.01 * k);
    text += line;
    text += "\r\n";
  }
  Write(In("eisfile", "Zento52_123456.EIS"), text.data(), text.size());
}

// Blocks as the batch link writes them (each line a block of its own, sent
// spontaneously in bidirectional mode), as a controlling program would send them.
void BatchSeeds() {
  const std::string folder = In("batchblock", "");
  const std::string work = folder + "work/";
  fs::create_directories(work);
  fs::permissions(work, fs::perms::owner_all, fs::perm_options::replace);
  InitModule_BatchComm();
  WriteToTermIO_BatchComm = false;
  const std::string in = work + "K5Batch.In";
  const std::string out = work + "K5Batch.Out";
  Assign_Strings(InFile_BatchComm, fuzz::Ref(in));
  Assign_Strings(OutFile_BatchComm, fuzz::Ref(out));
  // The sender creates both files itself.
  if (!Startup_BatchComm(true, false, 1, 0)) return;
  int n = 0;
  for (const char* line : {"GetTime", "Echo \"GetTime\"", "SetSleep 0.5 POLLING DEBUG_WRITEON", "ConnectionIdentify",
                           "WriteToNotebook \"a, b\"", "WriteHeartbeat true", "Heartbeat", "Started",
                           "Get \"Control\" 1", "SystemEvent Window Notebook Show", "Terminate"}) {
    WriteToOutFile_BatchComm(ConstStringRef(line, int32_t(std::strlen(line))), false, 0);
    const std::vector<uint8_t> block = ReadAll(out);
    Write(folder + "block" + std::to_string(n++), block.data(), block.size());
  }
  Shutdown_BatchComm();
  fs::remove_all(work);
}

// What a slave tells the sender: the program's own answer to "SweepInfoExt"
// (behind its command word) for a sweep it stored, then the data file that
// holds the sweep. One sweep of two 4-byte real traces, one with a 4-byte
// real and a 2-byte integer trace.
void SlaveTraceSeeds() {
  fuzz::StartDataFiles();
  InitModules_StelComm();
  TreeHandle& h = State_StimBase.Trees;
  for (const bool mixed : {false, true}) {
    const std::string dat = fuzz::Folder() + "/SlaveSeed.dat";
    if (!Open_IOBytes(fuzz::Ref(dat), nullptr, ModeRead_IOBase | ModeWrite_IOBase | ModeCreate_IOBase, h.DataFile))
      return;
    DataFileHeader header{};
    WriteHeader_DataFile(header, h.DataFile, true, false);
    h.WritePosition = StartPosition_DataFile(h.DataFile);
    TreeDescriptor* pul = Define_PulsedFile("SlaveSeed.VN");
    void* root = Create_Tree(pul, nullptr);
    void* group = Create_Tree(pul, root);
    void* series = Create_Tree(pul, group);
    void* sweep = Create_Tree(pul, series);
    std::vector<float> samples(200);
    for (int32_t n = 1; n <= 2; ++n) {
      auto* t = static_cast<TraceRecord*>(Create_Tree(pul, sweep));
      for (size_t i = 0; i < samples.size(); ++i) samples[i] = float(n) * 0.001f * float(i);
      t->DisplayIndex = int16_t(n);
      t->DataFormat = mixed && n == 2 ? 0 : 2;
      t->DataPoints = t->LoadedPoints = int32_t(samples.size());
      t->XInterval = 1e-4;
      t->DataScaler = t->DataFactor = t->DataFormat == 0 ? 1e-5 : 1.0;
      t->YRange = 10.0;
      t->SampleBuffer = samples.data();
      // Appended at the write position, which moves on behind it.
      if (!StoreTrace_DataFile(t, 0, false, true)) std::fprintf(stderr, "fuzz_seeds: a slave trace was not stored\n");
      t->SampleBuffer = nullptr;
      t->LoadedPoints = 0;
    }
    h.Group = static_cast<TreeNodeHeader*>(group);
    h.Series = static_cast<TreeNodeHeader*>(series);
    h.Sweep = static_cast<TreeNodeHeader*>(sweep);
    h.LastSweep = static_cast<TreeNodeHeader*>(sweep);
    GetCommand_BatchComm("SweepInfoExt");
    Process_StelCommands();
    Close_IOBytes(h.DataFile);
    h.DataFile.open = false;
    h.Group = h.Series = h.Sweep = h.LastSweep = nullptr;
    Shutdown_Tree(pul);
    const std::string reply = OutputString_BatchComm;
    const size_t at = reply.find("SweepInfoExt ");
    if (at == std::string::npos) continue;
    std::vector<uint8_t> seed(reply.begin() + std::ptrdiff_t(at + 13), reply.end());
    seed.push_back('\n');
    const std::vector<uint8_t> file = ReadAll(dat);
    seed.insert(seed.end(), file.begin(), file.end());
    Write(In("slavetraces", mixed ? "mixed" : "real"), seed.data(), seed.size());
    fs::remove(dat);
  }
}

// Solution files as the program stores them: the base of two solutions, plain
// and with check values, and as a version 2 file.
void SolSeeds() {
  InitModule_Bytes();
  InitModule_TreeTools();
  InitModule_Solution();
  InitModule_SolutionFile();
  TreeDescriptor* tree = Define_Tree(ConstStringRef("SolSeeds.VN"), Levels_Solution,
                                     std::span<const int32_t>(RamSizes_Solution),
                                     std::span<const int32_t>(FileSizes_SolutionFile), FileToRam_SolutionFile,
                                     RamToFile_SolutionFile, RecordInit_SolutionFile);
  auto* root = static_cast<SolutionRootRecord*>(Create_Tree(tree, nullptr));
  root->Version = 1;
  const char* chemicals[] = {"NaCl", "KCl", "CaCl2", "Hepes"};
  for (int32_t index = 1; index <= 2; ++index) {
    auto* s = static_cast<SolutionRecord*>(Create_Tree(tree, root));
    s->Index = index;
    std::snprintf(s->Name, sizeof s->Name, "Solution %d", int(index));
    s->PH = 7.2;
    s->Osmolarity = 0.285;
    for (int32_t c = 0; c < (index == 1 ? 4 : 1); ++c) {
      auto* chemical = static_cast<ChemicalRecord*>(Create_Tree(tree, s));
      std::snprintf(chemical->Name, sizeof chemical->Name, "%s", chemicals[c]);
      chemical->Concentration = 0.01 * (c + 1);
    }
  }
  for (const bool glp : {false, true}) {
    State_StimBase.GLPMode = glp;
    const std::string path = In("sol", glp ? "Base_glp.sol" : "Base.sol");
    if (Store_TreeFiles(ConstStringRef(path.c_str(), int32_t(path.size())), nullptr, tree, true) != 0)
      std::fprintf(stderr, "fuzz_seeds: solution file not stored\n");
  }
  State_StimBase.GLPMode = false;
  Shutdown_Tree(tree);
  std::vector<uint8_t> bytes = ReadAll(In("sol", "Base.sol"));
  constexpr size_t versionAt = 20;  // after the magic, the level count and three sizes
  if (bytes.size() >= versionAt + 2) {
    const int16_t version = 2;
    std::memcpy(bytes.data() + versionAt, &version, 2);
    Write(In("sol", "Base_v2.sol"), bytes.data(), bytes.size());
  }
}

// Lines of the imaging program: the version reply, region values and
// histograms in both byte orders, and the sequence commands.
static void ImagingLineSeeds() {
  auto binhex = [](const std::vector<uint8_t>& bytes) {
    std::string text;
    for (uint8_t b : bytes) {
      text += char((b & 15) + 32);
      text += char((b >> 4) + 32);
    }
    return text;
  };
  auto block = [&](const std::vector<uint32_t>& words, bool little) {
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
      for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(w >> (little ? 8 * k : 8 * (3 - k))));
    return binhex(bytes);
  };
  std::vector<std::string> lines = {"ImagingGetVersion", "Reply_ImagingGetVersion 1, 0", "Reply_ImagingGetVersion 0, 9",
                                    "ImagingSetSeqROI \"Fura\", 2", "ImagingSetRange 2.5",
                                    "ImagingSetOverlapReadout 1", "ImagingGetParams \"Fura\"",
                                    "ImagingPrimeSeq \"Fura\", et1=0.05, WL1=340, RP=100",
                                    "ImagingPrimeSeq \"Fura\", ET1=0, ET2=0, ET3=0"};
  for (bool little : {true, false}) {
    const std::string values = block({0x3F800000u, 0x40000000u, 0x40400000u, 0x40800000u}, little);
    lines.push_back("ImagingSetSeriesROI 1, 2, 0, 2, 0, 4, " + std::string(little ? "1" : "0") + ", " +
                    std::to_string(values.size()) + "," + values);
    const std::string counts = block({1, 2, 3, 4, 5, 6}, little);
    lines.push_back("ImagingSetHisto 1, 2, 4, 0, 2, 2, 1, 3, 1.0, " + std::string(little ? "1" : "0") + ", " +
                    std::to_string(counts.size()) + "," + counts);
  }
  TextSeeds("imagingline", lines);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
    return 2;
  }
  // Absolute: the program's file layer makes its own folder the current one.
  Root = fs::absolute(argv[1]).string();
  // The seeds that start modules of their own first: the settings and dialog
  // seeds leave windows open that later module starts would orphan.
  KovaSeeds();
  Zn7Seeds();
  Z8Seeds();
  Zn5Seeds();
  AmplStateSeeds();
  LockInBlockSeeds();
  MthSeeds();
  ScanBlockSeeds();
  EisFileSeeds();
  DataFileSeeds();
  SlaveTraceSeeds();
  OpenSetSeeds();
  TraceImportSeeds();
  StimulusSeeds();
  PulV8Seeds();
  MergeSeeds();
  OnlSeeds();
  MrkSeeds();
  SolSeeds();
  Tavi44Seeds();
  ProtocolSeeds();
  TreeSeeds();
  SettingsSeeds();
  DialogSeeds();
  HelpSeeds();
  KovaRangeSeeds();
  PotServiceSeeds();
  MacroSeeds();
  MacroLineSeeds();
  PictSeeds();
  BatchSeeds();
  IgorSeeds();
  SingleBlockSeeds();
  TextSeeds("simworld",
            {"# two boards\n[board]\nkind = brio3\nnumber = 65537\nadc2.gain = 1.003\ndac2.offset = -0.004\n"
             "noise = 0\nrell5 = yes\n[board]\nkind = racks\nracks = 2\nserial2 = 0x12345678\n"
             "link_failures = -1\nloopback = no\n[eeprom]\nkind = byte\nboard = 1\nout_port = 8\nin_port = 16\n"
             "do_bit = 15\n[cell]\nboard = 1\ncommand = 1\nmonitor = 1\nrs = 1e7\n",
             "[board]\nkind = brio2\nfifo = 262144\ndead = no\nresponding = yes\ndriver_major = 19\n"
             "driver_minor = 1\n[eeprom]\nkind = paged\nboard = 1\nfile = kova.eep\nsize = 65536\n"
             "out_port = 9  in_port = 17  di_bit = 8  clk_bit = 9  cs_bit = 10  do_bit = 15\nclip_input = -1\n"
             "selected = no\nselect_mask = 0xF000  select_on = 0xA000  select_off = 0xB000\n",
             "[tavi44]\nnumber = 1\nunits = 2\nnoise = 0.0001\nlag_frames = 1\nloopback = yes\n",
             "[tavi44]\nnumber = 1\n[echem]\nrs = 100\ncdl = 20e-6\nrct = 1e4\neoc = 0.1\n[zento70]\ntavi44 = 1\n"
             "letter = N\nserial = 123456\neeprom = large\nfile = zn7.eep\nbooster = 1\nring_mux_gain = 0.5\n"
             "current_offset3 = 0.004\nring.voltage_offset0 = -0.002\ndisk_cell = 1\n"});
  TextSeeds("evaluator", {"1+2*3", "-(3.5e-3/2)^2", "sin(0.5)^2+cos(0.5)^2", "sqrt(abs(-16))*ln(exp(2))",
                          "(1<2)+(3>=3)", "10 mod 3", "2^-1074", "1/0", "((((1))))"});
  TextSeeds("numbers", {"123", "-2147483648", "0777", "1.5e-3", "12.5m", "-4.25k", "7FFFh", "1 2 3", "{1,3,5}",
                        "65535", "3.40282347e38"});
  TextSeeds("tracemath", {"T1+T2*T3", "(T1+T2)/2;YRANGE=2,NAME=\"mean\"", "2(T1-Z1)*5m", "S(1,3)-S(3,-2)",
                          "T2+(I1)", "M(1,2m,3m)*V1-B1", "A3/C4", "D1;NOCONT,FLUSH", "\"y*2+x\";TCOUNT=7",
                          ";TCKIND(2,1),YRANGE(1,0.5),XSTART=T,XTRACE=2,NOLOCKIN,VC-SWITCH=3"});
  TextSeeds("protrun", {"12:30:05.25", "01:00:00", "at 00:01:30", "+1", "0, -1", "1 2 3 4", "-1,+2 0 3",
                        "Cell [ICONParam_Rseries] mV", "[icon"});
  TextSeeds("serialtext", {"*RST\\r", "A\\Rb\tq\\q", "\\000AB", "\\1x9", "\\033[0m\\l", "end\\04",
                           "OK\\r\\lX\\\\Y"});
  ImagingLineSeeds();
  TextSeeds("traceequation", {"y*2.5+1", "Q", "dt", "x*i", "tr[1]-y", "tr[2]", "tb[1]+tb[5]", "abs(y)^0.5",
                              "f[3]+v[2]", "sqrt(y)/dt"});
  TextSeeds("lookuptable", {"FACTOR = 1e6\n5.75 1\n-12 1e-6\n", "6.3 500 ; gain\r\n5.8 200\r\n-10 0.05\r\n",
                            "3 1\n   \n2 2\n\n1 3\n", "3 1\n7.5 abc\n", "factor = 0\n1 1\n0 0\n"});
  TextSeeds("equations", {"@lowpass 1/(1+x)\n#lowpass 1 2\n@low 5\n", "@a 0 {1} x*2 {10} 5; comment\n",
                          "@b 1{2}3{4}5{6}7{8}9{10}\n", "plain line\n@ \n@c;x\n"});
  TextSeeds("parserprocs", {"x+y+Q+dt+i", "tr[1]*2+tb[1]-y", "tr[Imon]", "f[1]+p[2]+v[32]", "icon[Amplifier_VHold]",
                            "ampl*3", "v[1e300]", "tb[0/0]"});
  return 0;
}
