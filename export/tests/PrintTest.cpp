#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ExportFile.h"
#include "ExportSet.h"
#include "appenv/Graphics.h"
#include "appenv/Printer.h"
#include "export/ExpPrinter.h"
#include "datafiles/ForAll.h"
#include "datafiles/TreeProcs.h"
#include "platform/sys/tests/Restore.h"
#include "platform/ui/UiResponder.h"

namespace {

// What pdftotext writes for the PDF with the given option.
std::string PdfToText(const std::string& option, const std::string& pdf) {
  std::string text;
  FILE* pipe = popen(("/usr/bin/pdftotext " + option + " '" + pdf + "' - 2>/dev/null").c_str(), "r");
  char chunk[1024];
  size_t n;
  while (pipe != nullptr && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
  if (pipe != nullptr) pclose(pipe);
  return text;
}

// What pdftotext reads from each page of the PDF (pages split at form feeds).
std::vector<std::string> PdfPages(const std::string& pdf) {
  const std::string text = PdfToText("-layout", pdf);
  std::vector<std::string> pages;
  size_t start = 0;
  for (size_t ff = text.find('\f'); ff != std::string::npos; ff = text.find('\f', start)) {
    pages.push_back(text.substr(start, ff - start));
    start = ff + 1;
  }
  return pages;
}

// The frame lines pdftoppm shows on each page: counts only.
std::string Frames(const std::string& pdf) {
  std::string out, text = RunPython("pdf_frames.py", pdf);
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = text.substr(at, end - at);
    const size_t h = line.find(" at y="), v = line.find(", "), x = line.find(" at x=");
    if (h == std::string::npos || x == std::string::npos) return text;
    out += line.substr(0, h) + line.substr(v, x - v) + "\n";
  }
  return out;
}

bool Has(const std::string& page, const std::string& text) { return page.find(text) != std::string::npos; }

// The words pdftotext finds on the sheets, with their boxes in points.
struct Word {
  std::string text;
  double left, top, right, bottom;
};
std::vector<Word> Words(const std::string& pdf) {
  const std::string xml = PdfToText("-bbox", pdf);
  std::vector<Word> words;
  for (size_t at = xml.find("<word "); at != std::string::npos; at = xml.find("<word ", at + 1)) {
    Word w{};
    if (std::sscanf(xml.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">", &w.left,
                    &w.top, &w.right, &w.bottom) != 4)
      continue;
    const size_t open = xml.find('>', at) + 1, close = xml.find("</word>", open);
    w.text = xml.substr(open, close - open);
    words.push_back(w);
  }
  return words;
}

}  // namespace

// Printing with the page properties confirmed once and the print questions
// answered: each job's PDF goes to the test's folder.
class PrintSet : public ExportSet {
 protected:
  void SetUp() override {
    ExportSet::SetUp();
    Initialize_Printer();
    PrinterParams& p = Settings_Setup.PrinterParams;
    p.margins[0] = 0.02;  // top, bottom, left, right
    p.margins[1] = 0.04;
    p.margins[2] = 0.1;
    p.margins[3] = 0.04;
    p.layout[0] = 3;
    p.layout[1] = 1;
    p.font = Helvetica_Graphics;
    p.fontSize = 10;
    p.frame = true;
    p.header = true;
    PropertiesSet_ExpPrinter = true;
    Settings_Setup.ExportTarget = Printer_Export;
    Settings_Setup.OverlayTraces = true;
    Settings_Setup.OverlaySweeps = false;
    Settings_Setup.OverlayAll = false;
    State_StimBase.GLPMode = false;
    // The display draws every trace 0 .. 6 high (no gain is set here).
    Settings_Setup.FixedYScale = true;
    for (int32_t i = 0; i < DisplaySlots_Setup; ++i) {
      Settings_Setup.FixedYmin[i] = 0.0;
      Settings_Setup.FixedYmax[i] = 6.0;
    }
  }
  // Prints node's target into the PDF path; the page-setup and print
  // questions are answered OK.
  void Print(void* node, const std::string& pdf) {
    PushAnswer_UiResponder(ScriptedAnswer{});
    ScriptedAnswer print{};
    print.path = pdf;
    PushAnswer_UiResponder(print);
    Export(node, folder / "unused");
  }
  // A series of count sweeps of one zigzag trace each.
  void* Sweeps(int32_t count, const char* comment = "") {
    void* series = PagedSeries(Group(), StepSequence(0.0, -0.05, 2));
    Assign_Strings(static_cast<SeriesRecord*>(series)->Comment, ConstStringRef(comment, int32_t(std::strlen(comment))));
    Assign_Strings(static_cast<SeriesRecord*>(series)->UserName, "Dr. Hodgkin");
    for (int32_t i = 0; i < count; ++i) Named(Trace(Sweep(series), 1, {1, 4, 2, 5, 3}), "I-mon");
    return series;
  }
};

// Three rows by one column: the fourth sweep's cell starts a second sheet,
// the cells of a sheet run from the top down, each with its title and the
// series' comment, and each framed.
TEST_F(PrintSet, FourthCellOfThreeRowsGoesOnASecondSheet) {
  void* series = Sweeps(4, "cell 7, bath A");
  const std::string pdf = folder / "rows.pdf";
  Print(series, pdf);
  EXPECT_STREQ(Error_ExpBase, "");
  const std::vector<std::string> pages = PdfPages(pdf);
  ASSERT_EQ(pages.size(), 2u) << Error_ExpBase;
  const size_t a = pages[0].find("Set_1_1_1"), b = pages[0].find("Set_1_1_2"), c = pages[0].find("Set_1_1_3");
  ASSERT_NE(a, std::string::npos) << pages[0];
  ASSERT_NE(b, std::string::npos) << pages[0];
  ASSERT_NE(c, std::string::npos) << pages[0];
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_FALSE(Has(pages[0], "Set_1_1_4"));
  EXPECT_TRUE(Has(pages[1], "Set_1_1_4")) << pages[1];
  EXPECT_TRUE(Has(pages[1], "cell 7, bath A")) << pages[1];
  EXPECT_FALSE(Has(pages[0] + pages[1], "Dr. Hodgkin"));  // not in GLP mode
  // Frames: three cells on the first sheet (top and bottom edges each, the
  // sides shared), one on the second; cells fill the width inside the
  // margins with one column.
  EXPECT_EQ(Frames(pdf), "page 1: 6 horizontal, 2 vertical\npage 2: 2 horizontal, 2 vertical\n");
}

// Two rows by two columns in GLP mode, printed by the Replay menu's Print:
// the cells fill the sheet row by row (the second right of the first), and
// the sheet carries the series' user name.
TEST_F(PrintSet, CellsFillRowsFirstAndGlpSheetsNameTheUser) {
  Settings_Setup.PrinterParams.layout[0] = 2;
  Settings_Setup.PrinterParams.layout[1] = 2;
  State_StimBase.GLPMode = true;
  Settings_Setup.ExportTarget = ASCII_Export;  // Print prints whatever the export format
  void* series = Sweeps(3);
  const std::string pdf = folder / "grid.pdf";
  PushAnswer_UiResponder(ScriptedAnswer{});
  ScriptedAnswer print{};
  print.path = pdf;
  PushAnswer_UiResponder(print);
  Select(series);
  DoPrint_Export();
  EXPECT_EQ(Settings_Setup.ExportTarget, ASCII_Export);
  const std::vector<std::string> pages = PdfPages(pdf);
  ASSERT_EQ(pages.size(), 1u) << Error_ExpBase;
  const std::string& page = pages[0];
  const size_t first = page.find("Set_1_1_1"), second = page.find("Set_1_1_2"), third = page.find("Set_1_1_3");
  ASSERT_NE(third, std::string::npos) << page;
  // The first two on one text line, the third on a later one.
  EXPECT_EQ(page.substr(first, second - first).find('\n'), std::string::npos) << page;
  EXPECT_NE(page.substr(second, third - second).find('\n'), std::string::npos) << page;
  EXPECT_GT(page.rfind("Dr. Hodgkin"), third) << page;  // at the bottom
  // Three frames: two side by side (4 verticals), one below.
  EXPECT_EQ(Frames(pdf), "page 1: 4 horizontal, 4 vertical\n");
}

// A series with its sweeps overlaid in one cell: every sweep draws the
// scale bars' labels again at their place. They come in the printer's font
// each time, so that the page shows each label once, not one over another
// in two sizes.
TEST_F(PrintSet, OverlaidSweepsDrawTheirScaleLabelsOverEachOtherExactly) {
  Settings_Setup.PrinterParams.layout[0] = 1;
  Settings_Setup.OverlaySweeps = true;
  Settings_Setup.GridMode = 0;
  Settings_Setup.GridXdigits = 6;
  Settings_Setup.GridYdigits = 6;
  const std::string pdf = folder / "overlaid.pdf";
  Print(Sweeps(3), pdf);
  ASSERT_EQ(PdfPages(pdf).size(), 1u) << Error_ExpBase;
  const std::vector<Word> words = Words(pdf);
  int32_t labels = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    const Word& a = words[i];
    if (a.text.back() == 'A' || a.text.back() == 's') ++labels;
    for (size_t k = i + 1; k < words.size(); ++k) {
      const Word& b = words[k];
      const bool overlap = a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
      if (!overlap) continue;
      EXPECT_EQ(a.text, b.text);
      EXPECT_NEAR(a.left, b.left, 0.01) << a.text << " over " << b.text;
      EXPECT_NEAR(a.bottom - a.top, b.bottom - b.top, 0.01) << a.text << " over " << b.text;
    }
  }
  EXPECT_GE(labels, 2);  // the X and the Y label at least
}

// "Print Frame" and "Print Comment" off: titles only; a trace target gets
// a cell of its own with the trace's title.
TEST_F(PrintSet, FrameAndCommentAreLeftOutWhenSwitchedOff) {
  Settings_Setup.PrinterParams.frame = false;
  Settings_Setup.PrinterParams.header = false;
  void* series = Sweeps(1, "not printed");
  void* sweep = Get_Tree(series, 1);
  void* trace = Get_Tree(sweep, 1);
  const std::string pdf = folder / "bare.pdf";
  Print(trace, pdf);
  const std::vector<std::string> pages = PdfPages(pdf);
  ASSERT_EQ(pages.size(), 1u) << Error_ExpBase;
  EXPECT_TRUE(Has(pages[0], "Set_1_1_1_1")) << pages[0];
  EXPECT_FALSE(Has(pages[0], "not printed")) << pages[0];
  EXPECT_EQ(Frames(pdf), "page 1: 0 horizontal, 0 vertical\n");
}

// A second job while one draws is refused; a cancelled print question ends
// the job without a file and without "Error while printing.".
TEST_F(PrintSet, RefusedAndCancelledJobsPrintNothing) {
  void* series = Sweeps(1);
  const std::string pdf = folder / "none.pdf";
  State_StimBase.PrintingDisplay = true;
  Print(series, pdf);
  State_StimBase.PrintingDisplay = false;
  EXPECT_STREQ(Error_ExpBase, "Cannot print: already printing.");
  EXPECT_FALSE(std::filesystem::exists(pdf));

  Reset_UiResponder();
  PushAnswer_UiResponder(ScriptedAnswer{});
  ScriptedAnswer cancel{};
  cancel.cancel = true;
  PushAnswer_UiResponder(cancel);
  Select(series);
  Assign_Strings(FileName_ExpBase, "x");
  DoExport_Export();
  EXPECT_STREQ(Error_ExpBase, "");
  EXPECT_FALSE(std::filesystem::exists(pdf));
  // The next job prints again (the page setup was confirmed: only the print
  // question is asked).
  ScriptedAnswer print{};
  print.path = pdf;
  PushAnswer_UiResponder(print);
  Export(series, folder / "unused");
  EXPECT_EQ(PdfPages(pdf).size(), 1u) << Error_ExpBase;
}

namespace {

int32_t AnalysedSweeps = 0;
std::vector<int32_t> PrintedWindows;

}  // namespace

// With analysis: each sweep is analysed as it prints, and the series'
// analysis window gets a cell of its own under the series' comment. A root
// target is walked a second time in the analysis pass, which analyses again
// and prints the analysis windows again but none of the traces.
TEST_F(PrintSet, AnalysisWindowsPrintInCellsOfTheirOwn) {
  Restore tree(Trees().OnlinePlotRoot, Trees().DataRoot);  // an analysis is set up
  Restore something(Hook_SomethingToExport_OnlineExport, [](uint8_t) { return true; });
  Restore active(Hook_SetActive_OnlineRun, [](bool& one, bool& two) { one = true, two = false; });
  // Window 1 holds graphs that are not overlaid over series.
  Restore overlay(Hook_OverlayInGraphs_OnlineExport, [](int32_t, bool overlaid) { return !overlaid; });
  Restore analyse(Hook_OfflineAnalysis_OnlineRun, [](void*, void*, void*, bool, bool) { ++AnalysedSweeps; });
  Restore graph(Hook_PrintGraph_OnlineRun, [](SeriesRecord*, GraphicsWindow* cell, int32_t window) {
    PrintedWindows.push_back(window);
    double x1, y1, x2, y2;
    GetScaling_Graphics(cell, x1, y1, x2, y2);
    Text_Graphics(cell, x1 + 0.5 * (x2 - x1), y1 + 0.5 * (y2 - y1), "analysis graph");
  });
  Settings_Setup.ExportOnline = 1;
  void* series = Sweeps(2, "seal 2 GOhm");
  struct Case {
    void* target;
    int32_t analysed;
    size_t graphs;
    size_t pages;
  };
  // Root: two traces and the analysis in the first pass (one sheet of three
  // cells), the analysis cell again in the second (a sheet of one).
  for (const Case& c : {Case{series, 2, 1, 1}, Case{Trees().DataRoot, 4, 2, 2}}) {
    AnalysedSweeps = 0;
    PrintedWindows.clear();
    const std::string pdf = folder / "analysis.pdf";
    Print(c.target, pdf);
    EXPECT_STREQ(Error_ExpBase, "");
    EXPECT_EQ(AnalysedSweeps, c.analysed);
    EXPECT_EQ(PrintedWindows, std::vector<int32_t>(c.graphs, 1));
    const std::vector<std::string> pages = PdfPages(pdf);
    ASSERT_EQ(pages.size(), c.pages);
    const std::string& first = pages[0];
    const size_t sweep2 = first.find("Set_1_1_2"), comment = first.rfind("seal 2 GOhm"),
                 graphText = first.find("analysis graph");
    ASSERT_NE(graphText, std::string::npos) << first;
    EXPECT_LT(sweep2, comment) << first;  // the analysis cell follows the traces, under the comment
    EXPECT_LT(comment, graphText) << first;
    if (c.pages == 2) {
      EXPECT_TRUE(Has(pages[1], "analysis graph")) << pages[1];
      EXPECT_FALSE(Has(pages[1], "Set_1_1_1")) << pages[1];
    }
    Initialize_Printer();  // the next job asks the page setup again
  }
}

// A Break ends the printout at the next sweep: what was printed so far stays
// printed, and the notebook says that printing failed.
TEST_F(PrintSet, BreakKeepsTheSheetsPrintedSoFar) {
  void* series = Sweeps(4);
  Restore stop(Hook_Aborted_ControlDialog, [] { return true; });
  const std::string pdf = folder / "broken.pdf";
  Print(series, pdf);
  EXPECT_STREQ(Error_ExpBase, "Error while printing.");
  const std::vector<std::string> pages = PdfPages(pdf);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(Has(pages[0], "Set_1_1_1")) << pages[0];
  EXPECT_FALSE(Has(pages[0], "Set_1_1_2")) << pages[0];
}

// The analysis editor's print command: its graphs alone, in one cell under
// the series' comment; refused when the analysis has nothing to show.
TEST_F(PrintSet, AnalysisEditorPrintsItsGraphsAlone) {
  void* series = Sweeps(1, "seal 3 GOhm");
  Select(series);
  Settings_Setup.ExportOnline = 0;
  PrintGraphs_ExpPrinter();
  EXPECT_STREQ(Error_ExpBase, "Cannot print: nothing to export.");

  Restore something(Hook_SomethingToExport_OnlineExport, [](uint8_t) { return Settings_Setup.ExportOnline == 1; });
  Restore active(Hook_SetActive_OnlineRun, [](bool& one, bool& two) { one = false, two = true; });
  Restore graph(Hook_PrintGraph_OnlineRun, [](SeriesRecord*, GraphicsWindow* cell, int32_t window) {
    PrintedWindows.push_back(window);
    double x1, y1, x2, y2;
    GetScaling_Graphics(cell, x1, y1, x2, y2);
    Text_Graphics(cell, x1 + 0.5 * (x2 - x1), y1 + 0.5 * (y2 - y1), "editor graph");
  });
  PrintedWindows.clear();
  Error_ExpBase[0] = '\0';
  const std::string pdf = folder / "editor.pdf";
  PushAnswer_UiResponder(ScriptedAnswer{});
  ScriptedAnswer print{};
  print.path = pdf;
  PushAnswer_UiResponder(print);
  PrintGraphs_ExpPrinter();
  EXPECT_STREQ(Error_ExpBase, "");
  EXPECT_EQ(Settings_Setup.ExportOnline, 0);
  EXPECT_EQ(PrintedWindows, std::vector<int32_t>{2});
  const std::vector<std::string> pages = PdfPages(pdf);
  ASSERT_EQ(pages.size(), 1u);
  const size_t comment = pages[0].find("seal 3 GOhm"), graphText = pages[0].find("editor graph");
  ASSERT_NE(graphText, std::string::npos) << pages[0];
  EXPECT_LT(comment, graphText) << pages[0];
  EXPECT_FALSE(Has(pages[0], "Set_1_1_1")) << pages[0];
}
