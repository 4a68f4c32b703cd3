// The whole program on the simulated board, as a person exports what was
// recorded: two series from the control window into a new data file, then
// Replay's "Export" in ASCII for the second series and in MATLAB for the
// whole root, "Export Full Sweep" for one sweep, and a refused second
// export of a name that exists without overwriting, and the root as a
// generation-8 set. What was written is read
// back by numpy and scipy and compared with the data file's own walker; the
// pictures of a series are read by ImageMagick and compared with the screen,
// which shows the same before and after the export.
// Once in the patch-clamp program and once in the potentiostat program.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/MainMenus.h"
#include "app/StelInitialize.h"
#include "app/Stellion.h"
#include "appenv/ModMenus.h"
#include "browser/TreeDialog.h"
#include "browser/tests/ScreenPlaces.h"
#include "daq/Brio.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "display/ControlDialog.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "export/ExpBase.h"
#include "export/Export.h"
#include "platform/display/DisplayScreen.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/tests/IOTestFolder.h"
#include "app/tests/WholeProgram.h"

namespace {

namespace fs = std::filesystem;

struct Watched {
  std::string folder;
  uint8_t kind = 0;
  int step = 0;
  double deadline = 0.0;
  std::string dataFile;
  std::string refusal;  // Error_ExpBase of the export refused
  std::string pictError, secondPictError, igorError, v8Error;
  std::string before;  // the screen saved before the pictures were drawn, showing what they show
  std::string screen;  // the screen saved once the pictures were drawn
  std::string redrawn;  // and once the display was wiped and drew the sweep again
  GfxRect pictured{};  // the display's area on those screens, which the pictures show
  // The display window's drawing state before and after the export: its
  // colours and its marker.
  std::vector<uint32_t> stateBefore, stateAfter;
};
Watched R;

TreeHandle& Trees() { return State_StimBase.Trees; }

std::vector<uint32_t> DrawingState(const GraphicsWindow* w) {
  return {w->ForeColor.red, w->ForeColor.green, w->ForeColor.blue, w->BackColor.red, w->BackColor.green,
          w->BackColor.blue, w->Marker, uint32_t(w->MarkerSize)};
}

void Click(GfxPoint p) {
  PostMouseMove_UiEvents(p.h, p.v, 0);
  PostClick_UiEvents(p.h, p.v, 0);
}

bool SeriesDone(int wanted) {
  const ProgramState& s = State_StimBase;
  if (s.Acquiring || s.ProtocolRunning) return false;
  void* group = Get_Tree(Trees().DataRoot, Entries_Tree(Trees().DataRoot));
  return group != nullptr && Entries_Tree(group) >= wanted;
}

void* Series(int n) { return Get_Tree(Get_Tree(Trees().DataRoot, 1), n); }

int32_t StartButton() {
  return R.kind == KindPotentiostat_StimBase ? FirstPrItem_ControlDialog : FirstPGItem_ControlDialog;
}

void Choose(const std::string& item) {
  PostMenuChoice_UiEvents(ReplayMenu_MainMenus, world::MenuItemStarting(ReplayMenu_MainMenus, item));
}

void Person(int32_t, void*) {
  if (R.step < 99 && Now_SysClock() > R.deadline) {
    ADD_FAILURE() << "step " << R.step << " not reached in time";
    R.step = 99;
    PostQuit_UiEvents();
    return;
  }
  switch (R.step) {
    case 0:
      if (!Dialog_ControlDialog.isOpen || !Dialog_TreeDialog.isOpen) return;
      PostMenuChoice_UiEvents(FileMenu_ModMenus, world::MenuItemStarting(FileMenu_ModMenus, "New..."));
      R.step = 1;
      return;
    case 1:
      if (!Trees().DataFile.open) return;
      Click(world::ItemPoint(&Dialog_ControlDialog, StatusItem_ControlDialog));
      Click(world::ItemPoint(&Dialog_ControlDialog, StartButton()));
      R.step = 2;
      return;
    case 2:
      if (!SeriesDone(1)) return;
      Click(world::ItemPoint(&Dialog_ControlDialog, StartButton()));
      R.step = 3;
      return;
    case 3:  // the second series to ASCII, its file named in the file dialog
      if (!SeriesDone(2)) return;
      R.dataFile = Trees().FilePath;
      NewSelection_TreeProcs(Series(2), false);
      Settings_Setup.ExportTarget = ASCII_Export;
      PushPath_UiResponder(R.folder + "/series2.asc");
      Choose("Export");
      R.step = 4;
      return;
    case 4:  // the whole root to MATLAB
      if (!fs::exists(R.folder + "/series2.asc") || Exporting_ExpBase) return;
      NewSelection_TreeProcs(Trees().DataRoot, false);
      Settings_Setup.ExportTarget = MatLab_Export;
      PushPath_UiResponder(R.folder + "/all.mat");
      Choose("Export");
      R.step = 5;
      return;
    case 5:  // the first series' first sweep as a full sweep
      if (!fs::exists(R.folder + "/all.mat") || Exporting_ExpBase) return;
      NewSelection_TreeProcs(Get_Tree(Series(1), 1), false);
      Settings_Setup.ExportTarget = ASCII_Export;
      PushPath_UiResponder(R.folder + "/full.asc");
      Choose("Export Full Sweep");
      R.step = 6;
      return;
    case 6:  // no dialogs, no overwriting: refused, the file kept
      if (!fs::exists(R.folder + "/full.asc") || Exporting_ExpBase) return;
      FileQuestion_Export = false;
      AutoOverwrite_ExpBase = false;
      Assign_Strings(FileName_ExpBase, ConstStringRef((R.folder + "/full.asc").c_str(),
                                                      int32_t(R.folder.size() + 9)));
      DoExport_Export();
      R.refusal = Error_ExpBase;
      FileQuestion_Export = true;
      // The oscilloscope in front, showing the sweep the picture will show.
      NewSelection_TreeProcs(Series(1), false);
      DisplaySweep_TreeProcs(Get_Tree(Trees().DataRoot, 1), Series(1), Get_Tree(Series(1), 1));
      BringToFront_ModDialog(&Dialog_OsciDialog);
      R.step = 7;
      return;
    case 7:  // the first series as pictures into a new folder, twice
      if (GraphicsWindow* w = GetOnScreenWindow_Display()) {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        LocalToGlobal_ModDialogTools(&Dialog_OsciDialog, w->Left, w->Top, left, top);
        LocalToGlobal_ModDialogTools(&Dialog_OsciDialog, w->Right, w->Bottom, right, bottom);
        R.pictured = GfxRect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
        R.stateBefore = DrawingState(w);
        R.before = R.folder + "/before.png";
        if (SaveScreen_DisplayScreen(R.before.c_str()) != 0) R.before.clear();
      }
      Settings_Setup.ExportTarget = Pict_Export;
      PushPath_UiResponder(R.folder + "/pictures");
      Choose("Export");
      R.step = 8;
      return;
    case 8:
      if (!fs::exists(R.folder + "/pictures") || Exporting_ExpBase) return;
      R.pictError = Error_ExpBase;
      if (GraphicsWindow* w = GetOnScreenWindow_Display()) R.stateAfter = DrawingState(w);
      R.screen = R.folder + "/screen.png";
      if (SaveScreen_DisplayScreen(R.screen.c_str()) != 0) R.screen.clear();
      // What the display draws after the export is drawn as before it.
      Wipe_Display();
      DisplaySweep_TreeProcs(Get_Tree(Trees().DataRoot, 1), Series(1), Get_Tree(Series(1), 1));
      R.redrawn = R.folder + "/redrawn.png";
      if (SaveScreen_DisplayScreen(R.redrawn.c_str()) != 0) R.redrawn.clear();
      // The whole root as Igor text with binary waves, without questions.
      FileQuestion_Export = false;
      AutoOverwrite_ExpBase = true;
      Settings_Setup.ExportTarget = Igor_Export;
      Settings_Setup.IgorMode = 1;
      NewSelection_TreeProcs(Trees().DataRoot, false);
      Assign_Strings(FileName_ExpBase, ConstStringRef((R.folder + "/igorall.itx").c_str(), int32_t(R.folder.size() + 12)));
      DoExport_Export();
      R.igorError = Error_ExpBase;
      // The whole root as a generation-8 set.
      Settings_Setup.ExportTarget = VexaV8_Export;
      Assign_Strings(FileName_ExpBase, ConstStringRef((R.folder + "/old8.dat").c_str(), int32_t(R.folder.size() + 9)));
      DoExport_Export();
      R.v8Error = Error_ExpBase;
      NewSelection_TreeProcs(Series(1), false);
      Settings_Setup.ExportTarget = Pict_Export;
      Assign_Strings(FileName_ExpBase, ConstStringRef((R.folder + "/pictures").c_str(), int32_t(R.folder.size() + 9)));
      // Once more as a protocol would, without questions.
      FileQuestion_Export = false;
      AutoOverwrite_ExpBase = true;
      DoExport_Export();
      R.secondPictError = Error_ExpBase;
      FileQuestion_Export = true;
      AutoOverwrite_ExpBase = false;
      R.step = 9;
      return;
    case 9:
      PostQuit_UiEvents();
      R.step = 10;
      return;
    default:
      return;
  }
}

void StartProgram() {
  ProgramKind_StimBase = R.kind;
  AmplOnly_StimBase = false;
  InitAllModules_StelInitialize();
  Settings_Setup.ADBoard = Brio3_Brio;
  Settings_Setup.HoldOut = 0;
  Settings_Setup.CurrentIn = 0;
  Settings_Setup.AskForData = false;
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  R.deadline = Now_SysClock() + 900.0;
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.05, 0.05, Person, nullptr);
  Run_Stellion(R.kind, false);
  RemoveEventLoopTimer_UiEvents(timer);
}

// The pixels (0xRRGGBB) of a PNG file's area, row by row; empty when the
// file cannot be read or the area does not lie within it.
std::vector<uint32_t> PngPixels(const std::string& png, const GfxRect& area) {
  std::vector<uint32_t> pixels;
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS && area.left >= 0 && area.top >= 0 &&
      area.right <= cairo_image_surface_get_width(image) && area.bottom <= cairo_image_surface_get_height(image)) {
    // Drawn on white, so that transparent pixels read as the white they show.
    const int width = area.right - area.left, height = area.bottom - area.top;
    cairo_surface_t* rgb = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(rgb);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_surface(cr, image, -area.left, -area.top);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(rgb);
    for (int v = 0; v < height; ++v) {
      const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(rgb) +
                                                          v * cairo_image_surface_get_stride(rgb));
      for (int h = 0; h < width; ++h) pixels.push_back(row[h] & 0xFFFFFFu);
    }
    cairo_surface_destroy(rgb);
  }
  cairo_surface_destroy(image);
  return pixels;
}

uint32_t Pixel(const RGBColor& c) {
  return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8);
}

std::string Python(const std::string& arguments) {
  const std::string here = std::string(QUORIX_TEST_DATA).substr(0, std::string(QUORIX_TEST_DATA).rfind('/'));
  std::string output;
  FILE* pipe = popen(("/usr/bin/python3 '" + here + "/../../export/tests/data/" + arguments + " 2>&1").c_str(), "r");
  char buffer[512];
  while (pipe != nullptr && fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  if (pipe != nullptr) pclose(pipe);
  return output;
}

void ExportRecorded(uint8_t kind) {
  IOTestFolder tmp;
  R = Watched{};
  R.kind = kind;
  R.folder = tmp.Root();
  if (!R.folder.empty() && R.folder.back() == '/') R.folder.pop_back();
  ::setenv("QUORIX_HOME", R.folder.c_str(), 1);
  std::ofstream(tmp / "DefProtPot.pro") << "PROTOCOL-FILE 9\n\nPROTOCOL  \"Export\"\nSeries  ( 0.000s): \"Test\",\"\",\"\"\n";
  whole_program::Run(tmp / "Quorix.set", StartProgram);

  ASSERT_EQ(R.step, 10);
  const std::string set = "' '" + R.dataFile + "' '";
  const std::string ascii = Python("against_walker.py" + set + R.folder + "/series2.asc'");
  EXPECT_EQ(ascii.rfind("ok ", 0), 0u) << ascii;
  EXPECT_NE(ascii, "ok 0\n");
  const std::string mat = Python("against_walker.py" + set + R.folder + "/all.mat'");
  EXPECT_EQ(mat.rfind("ok ", 0), 0u) << mat;
  EXPECT_NE(mat, "ok 0\n");
  const std::string full = Python("against_walker.py" + set + R.folder + "/full.asc'");
  EXPECT_EQ(full.rfind("ok ", 0), 0u) << full;
  EXPECT_EQ(R.refusal, "Output file exists: " + R.folder + "/full.asc");
  EXPECT_EQ(R.igorError, "");
  EXPECT_EQ(R.v8Error, "");
  const std::string v8 = Python("against_walker.py" + set + R.folder + "/old8.pul'");
  EXPECT_EQ(v8.rfind("ok ", 0), 0u) << v8;
  EXPECT_NE(v8, "ok 0\n");
  const std::string igor = Python("against_walker.py" + set + R.folder + "/igorall.itx'");
  EXPECT_EQ(igor.rfind("ok ", 0), 0u) << igor;
  EXPECT_NE(igor, "ok 0\n");
  // One picture per sweep of the first series, each a PICT the walker reads,
  // with the positioning marker; a second export to the folder is refused.
  EXPECT_EQ(R.pictError, "");
  EXPECT_EQ(R.secondPictError.rfind("Creating folder", 0), 0u) << R.secondPictError;
  int pictures = 0;
  for (const auto& entry : fs::directory_iterator(R.folder + "/pictures")) {
    ++pictures;
    EXPECT_EQ(entry.path().extension(), ".Pict");
    const std::string here = std::string(QUORIX_TEST_DATA).substr(0, std::string(QUORIX_TEST_DATA).rfind('/'));
    std::string walked;
    FILE* pipe = popen(("/usr/bin/python3 '" + here + "/../../platform/gfx/tests/pict_walker.py' '" +
                        entry.path().string() + "' 2>&1").c_str(), "r");
    char buffer[512];
    while (pipe != nullptr && fgets(buffer, sizeof buffer, pipe) != nullptr) walked += buffer;
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    EXPECT_EQ(status, 0) << walked;
    EXPECT_NE(walked.find("\nend\n"), std::string::npos) << walked;
    EXPECT_GT(std::count(walked.begin(), walked.end(), '\n'), 5) << "drawn: " << walked;
    // Another program reads the file and shows what the screen showed.
    if (access("/usr/bin/convert", X_OK) != 0) {
      std::printf("ImageMagick's /usr/bin/convert is not installed: the picture is not read by another program\n");
      continue;
    }
    const std::string png = R.folder + "/picture.png";
    const std::string convert = "/usr/bin/convert 'pict:" + entry.path().string() + "' 'png:" + png + "' 2>&1";
    ASSERT_EQ(std::system(convert.c_str()), 0) << "ImageMagick reads " << entry.path();
    const int width = R.pictured.right - R.pictured.left, height = R.pictured.bottom - R.pictured.top;
    // The screen as it was before the export, showing the sweep pictured.
    ASSERT_FALSE(R.before.empty()) << "the screen was saved";
    const std::vector<uint32_t> shown = PngPixels(R.before, R.pictured);
    const std::vector<uint32_t> read = PngPixels(png, GfxRect{0, 0, int16_t(height), int16_t(width)});
    ASSERT_EQ(shown.size(), size_t(width) * size_t(height));
    ASSERT_EQ(read.size(), shown.size()) << "the picture is the display's size";
    // The picture shows the screen's background where the screen does; only
    // the positioning marker at the top right corner is its own.
    const uint32_t backPixel = Pixel(Settings_Setup.OsciBackRGB);
    const int32_t marker = 2 * 4 + 1;  // a cross of the default marker size
    int32_t differing = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
      const int32_t x = int32_t(i % size_t(width)), y = int32_t(i / size_t(width));
      if (x >= width - marker && y < marker) continue;
      differing += (read[i] == backPixel) != (shown[i] == backPixel);
    }
    EXPECT_EQ(differing, 0) << "of " << shown.size() << " pixels";
    EXPECT_GT(std::count_if(read.begin(), read.end(), [&](uint32_t p) { return p != read.front(); }), 500)
        << "the traces and the grid are drawn";
  }
  EXPECT_EQ(pictures, 1);
  // The export leaves the screen as it found it: the display shows the same
  // pixels before and after, on the oscilloscope's own background, and
  // draws on that background afterwards too.
  EXPECT_FALSE(R.stateBefore.empty());
  EXPECT_EQ(R.stateAfter, R.stateBefore) << "the display window's colours and marker";
  ASSERT_FALSE(R.before.empty()) << "the screen was saved before the export";
  ASSERT_FALSE(R.screen.empty()) << "the screen was saved after the export";
  ASSERT_FALSE(R.redrawn.empty()) << "the screen was saved after a redraw";
  const std::vector<uint32_t> before = PngPixels(R.before, R.pictured);
  const uint32_t backPixel = Pixel(Settings_Setup.OsciBackRGB);
  EXPECT_GT(std::count(before.begin(), before.end(), backPixel), std::ptrdiff_t(before.size() / 2))
      << "the display's background before the export";
  for (const std::string& after : {R.screen, R.redrawn}) {
    const std::vector<uint32_t> shown = PngPixels(after, R.pictured);
    ASSERT_EQ(shown.size(), before.size()) << after;
    int32_t differing = 0;
    for (size_t i = 0; i < shown.size(); ++i) differing += shown[i] != before[i];
    EXPECT_EQ(differing, 0) << after << ": of " << shown.size() << " pixels";
  }
  for (const auto& entry : fs::directory_iterator(R.folder))
    EXPECT_NE(entry.path().filename().string().rfind(".", 0), 0u) << "a temporary left: " << entry.path();
}

}  // namespace

TEST(ExportOnScreen, PatchClampSeriesExportedAsRecorded) { ExportRecorded(KindPatchClamp_StimBase); }
TEST(ExportOnScreen, PotentiostatSeriesExportedAsRecorded) { ExportRecorded(KindPotentiostat_StimBase); }
