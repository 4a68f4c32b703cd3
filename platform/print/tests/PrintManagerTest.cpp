/*
 * Tests of the print manager. Before each test, SetUp makes a new session, page format and print
 * settings, moves the current folder into a fresh temporary folder and sets PAPERSIZE to a4, so
 * the default paper is A4 on any machine; TearDown releases the objects and restores the folder
 * and the environment. Rectangle, validation and dialog tests call the manager directly, with
 * dialogs answered by scripted responder answers. Printing tests go through PrintPages or the
 * document calls, then read the PDF back with the poppler tools pdftotext, pdfinfo and pdftoppm,
 * and with cairo for a rendered PNG.
 */
#include "platform/print/PrintManager.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gfx/Gfx.h"
#include "platform/sys/SysFiles.h"
#include "platform/ui/UiResponder.h"

namespace {

namespace fs = std::filesystem;

// Runs a poppler tool on a file and answers what it printed.
std::string RunTool(const std::string& tool, const std::string& args) {
  // Standard error is thrown away, so a failing or missing tool shows up only as empty or short
  // text; pdftoppm prints nothing on success, which is why its test expects "".
  const std::string command = "/usr/bin/" + tool + " " + args + " 2>/dev/null";
  std::string out;
  // The exit status from pclose is not looked at: callers judge the run only by the text it
  // produced.
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// Single quotes keep a path with spaces, such as "Print 2.pdf" or "no such folder", as one shell
// argument.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// One word of pdftotext -bbox: its text and left/top edge in points.
struct Word {
  std::string text;
  double xMin, yMin;
};

// Scans the -bbox output, one <word> element per word, by plain string search; each word's own
// xMin and yMin attributes and the text up to "</word>" are taken in document order.
std::vector<Word> Words(const std::string& pdf) {
  const std::string html = RunTool("pdftotext", "-bbox " + Quoted(pdf) + " -");
  std::vector<Word> words;
  size_t at = 0;
  while ((at = html.find("<word xMin=\"", at)) != std::string::npos) {
    Word w{};
    // 12 is the length of the <word xMin=" prefix; atof stops at the closing quote.
    w.xMin = std::atof(html.c_str() + at + 12);
    // The search starts at this word's tag, so it finds this word's yMin and not a later word's.
    const size_t y = html.find("yMin=\"", at);
    w.yMin = std::atof(html.c_str() + y + 6);
    const size_t open = html.find('>', at) + 1;
    w.text = html.substr(open, html.find("</word>", open) - open);
    words.push_back(w);
    // Going on from just past this tag's '>' keeps the same tag from matching again.
    at = open;
  }
  return words;
}

// The value of one "Name: value" line of pdfinfo.
std::string InfoField(const std::string& info, const std::string& name) {
  // Takes the first "Name:" in the text and answers "" when there is none; for a line "Pages:
  // 2" it skips the spaces and answers "2".
  const size_t at = info.find(name + ":");
  if (at == std::string::npos) return "";
  size_t from = info.find_first_not_of(' ', at + name.size() + 1);
  // When the value has no newline after it, find answers npos and substr takes the rest of the
  // text.
  return info.substr(from, info.find('\n', from) - from);
}

// Answers a pointer into words, so the vector has to outlive it; hence the "outlives w" notes
// below.
const Word* FindWord(const std::vector<Word>& words, const std::string& text) {
  for (const Word& w : words)
    if (w.text == text) return &w;
  return nullptr;
}

class PrintManagerTest : public ::testing::Test {
 protected:
  // Resetting the responder keeps scripted answers from an earlier test from answering this one's
  // questions.
  void SetUp() override {
    setenv("PAPERSIZE", "a4", 1);
    Reset_UiResponder();
    char name[] = "/tmp/quorix-print-XXXXXX";
    // mkdtemp fills in the XXXXXX in the local buffer; folder copies the name before the buffer
    // goes away.
    folder = mkdtemp(name);
    char saved[1024];
    GetCurrentFolder_SysFiles(saved, int32_t(sizeof saved) - 1);
    oldFolder = saved;
    // Making the temporary folder current is what puts default output such as Print.pdf inside it.
    SetCurrentFolder_SysFiles((folder + "/").c_str());
    ASSERT_EQ(NewSession_PrintManager(session), NoErr_PrintManager);
    ASSERT_EQ(NewPageFormat_PrintManager(format), NoErr_PrintManager);
    ASSERT_EQ(NewPrintSettings_PrintManager(settings), NoErr_PrintManager);
  }
  void TearDown() override {
    // The session is released first, so a document a test left open is thrown away and leaves no
    // file.
    ReleaseSession_PrintManager(session);
    ReleasePageFormat_PrintManager(format);
    ReleasePrintSettings_PrintManager(settings);
    Reset_UiResponder();
    SetCurrentFolder_SysFiles(oldFolder.c_str());
    fs::remove_all(folder);
    unsetenv("PAPERSIZE");
  }

  // Prints one page per text, each drawn at (left, baseline) of the page.
  void PrintPages(const std::vector<std::string>& texts, int16_t left = 10, int16_t baseline = 30) {
    ASSERT_EQ(BeginDocument_PrintManager(session, settings, format), NoErr_PrintManager);
    for (const std::string& text : texts) {
      ASSERT_EQ(BeginPage_PrintManager(session), NoErr_PrintManager);
      GfxPort* port = nullptr;
      ASSERT_EQ(GraphicsContext_PrintManager(session, port), NoErr_PrintManager);
      ASSERT_NE(port, nullptr);
      SetPort_Gfx(port);
      MoveTo_Gfx(left, baseline);
      DrawString_Gfx(text.c_str());
      // GfxRect is top, left, bottom, right: a frame 100 wide and 30 high, starting 10 below the
      // baseline.
      FrameRect_Gfx(GfxRect{int16_t(baseline + 10), left, int16_t(baseline + 40), int16_t(left + 100)});
      ASSERT_EQ(EndPage_PrintManager(session), NoErr_PrintManager);
    }
  }

  std::string folder;
  std::string oldFolder;
  PrintSession* session = nullptr;
  PrintPageFormat* format = nullptr;
  PrintSettings* settings = nullptr;
};

}  // namespace

// The page is the paper minus 18-point margins, in pixels of points × resolution/72 × 100/scale,
// cut to whole pixels. A4 is 595.276 × 841.89 points: 559.276 × 805.89 gives 559 × 805. US Letter
// 612 × 792 gives 576 × 756; at 50 % each point is 2 pixels (1152 × 1512, margin 36); at 288 dpi
// it is 4 (2304 × 3024, margin 72). Landscape swaps the sides.
TEST_F(PrintManagerTest, PageAndPaperRectanglesFollowPaperOrientationScaleAndResolution) {
  struct Case {
    const char* paper;
    bool landscape;
    int16_t scale;
    double resolution;
    GfxRect page;
    GfxRect paperRect;
  };
  // The printer leaves 18 points around the page.
  const Case cases[] = {
      {"A4", false, 100, 72, {0, 0, 805, 559}, {-18, -18, 823, 577}},
      {"A4", true, 100, 72, {0, 0, 559, 805}, {-18, -18, 577, 823}},
      {"US Letter", false, 100, 72, {0, 0, 756, 576}, {-18, -18, 774, 594}},
      {"US Letter", true, 100, 72, {0, 0, 576, 756}, {-18, -18, 594, 774}},
      {"US Letter", false, 50, 72, {0, 0, 1512, 1152}, {-36, -36, 1548, 1188}},
      {"US Letter", false, 200, 72, {0, 0, 378, 288}, {-9, -9, 387, 297}},
      {"US Letter", false, 100, 288, {0, 0, 3024, 2304}, {-72, -72, 3096, 2376}},
      {"US Legal", false, 100, 72, {0, 0, 972, 576}, {-18, -18, 990, 594}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.paper) + " " + std::to_string(c.scale) + " " + std::to_string(c.resolution));
    ASSERT_EQ(SetPaper_PrintManager(format, c.paper), NoErr_PrintManager);
    // Only SetPaper is checked; these setters' results are not.
    SetOrientation_PrintManager(format, c.landscape);
    SetScale_PrintManager(format, c.scale);
    SetResolution_PrintManager(format, {c.resolution, c.resolution});
    GfxRect page{}, paper{};
    ASSERT_EQ(PageRect_PrintManager(format, page), NoErr_PrintManager);
    ASSERT_EQ(PaperRect_PrintManager(format, paper), NoErr_PrintManager);
    EXPECT_TRUE(EqualRect_Gfx(page, c.page)) << page.bottom << "x" << page.right;
    EXPECT_TRUE(EqualRect_Gfx(paper, c.paperRect))
        << paper.top << " " << paper.left << " " << paper.bottom << " " << paper.right;
  }
}

// Each case starts from the defaults and changes paper, scale, resolution and all four margins,
// then checks what validation leaves.
TEST_F(PrintManagerTest, ValidationBringsFormatsWithinThePrintersRange) {
  struct Case {
    const char* what;
    const char* paper;
    int16_t scale;
    PrintResolution resolution;
    double margin;
    bool changed;
    const char* paperAfter;
    int16_t scaleAfter;
    double resolutionAfter;
    double marginAfter;
  };
  // 270-point margins leave 595 − 540 = 55 points of A4 width, under an inch, so they fall back to
  // 18; with {144, 300} the horizontal resolution is kept for both.
  const Case cases[] = {
      {"valid", "US Letter", 100, {72, 72}, 18, false, "US Letter", 100, 72, 18},
      {"name in another case", "us letter", 100, {72, 72}, 18, true, "US Letter", 100, 72, 18},
      {"unknown paper", "Tabloid", 100, {72, 72}, 18, true, "A4", 100, 72, 18},
      {"scale too small", "A4", 5, {72, 72}, 18, true, "A4", 25, 72, 18},
      {"scale too large", "A4", 1000, {72, 72}, 18, true, "A4", 400, 72, 18},
      {"resolution too fine", "A4", 100, {600, 600}, 18, true, "A4", 100, 288, 18},
      {"resolution too coarse", "A4", 100, {50, 50}, 18, true, "A4", 100, 72, 18},
      {"resolution not a number", "A4", 100, {NAN, NAN}, 18, true, "A4", 100, 72, 18},
      {"resolution not square", "A4", 100, {144, 300}, 18, true, "A4", 100, 144, 18},
      {"negative margins", "A4", 100, {72, 72}, -1, true, "A4", 100, 72, 18},
      {"margins leave no page", "A4", 100, {72, 72}, 270, true, "A4", 100, 72, 18},
      {"no margins", "A4", 100, {72, 72}, 0, false, "A4", 100, 72, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrintPageFormat f{};
    DefaultPageFormat_PrintManager(session, &f);
    f.paper = c.paper;
    f.scale = c.scale;
    f.resolution = c.resolution;
    f.marginTop = f.marginLeft = f.marginBottom = f.marginRight = c.margin;
    // changed starts as the opposite of the expected value, so a Validate that never writes it
    // fails the check.
    bool changed = !c.changed;
    EXPECT_EQ(ValidatePageFormat_PrintManager(session, &f, changed), NoErr_PrintManager);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(f.paper, c.paperAfter);
    EXPECT_EQ(f.scale, c.scaleAfter);
    EXPECT_EQ(f.resolution.hRes, c.resolutionAfter);
    EXPECT_EQ(f.resolution.vRes, c.resolutionAfter);
    EXPECT_EQ(f.marginLeft, c.marginAfter);
    // An invalid format gives no page until it has been validated.
    f = PrintPageFormat{};
    GfxRect page{};
    EXPECT_EQ(PageRect_PrintManager(&f, page), InvalidPageFormat_PrintManager);
  }
}

TEST_F(PrintManagerTest, DefaultsComeFromTheSystemPaperAndAFreeFileName) {
  // Overrides SetUp's a4: "letter" names US Letter, and "A5" matches A5 despite a4 being given in
  // lower case elsewhere.
  setenv("PAPERSIZE", "letter", 1);
  EXPECT_EQ(DefaultPaper_PrintManager(), "US Letter");
  PrintPageFormat f{};
  DefaultPageFormat_PrintManager(session, &f);
  EXPECT_EQ(f.paper, "US Letter");
  EXPECT_FALSE(f.landscape);
  EXPECT_EQ(f.scale, 100);
  EXPECT_EQ(f.resolution.hRes, 72);
  setenv("PAPERSIZE", "A5", 1);
  EXPECT_EQ(DefaultPaper_PrintManager(), "A5");

  // A second job never prints over the file of the first.
  PrintSettings s{};
  DefaultPrintSettings_PrintManager(session, &s);
  // The default path lies in the temporary folder because SetUp made it current.
  EXPECT_EQ(s.outputPath, folder + "/Print.pdf");
  EXPECT_EQ(s.copies, 1);
  EXPECT_EQ(s.firstPage, 1);
  EXPECT_EQ(s.lastPage, AllPages_PrintManager);
  // An empty Print.pdf is enough to make the next default move on to "Print 2.pdf".
  FILE* f1 = fopen((folder + "/Print.pdf").c_str(), "w");
  ASSERT_NE(f1, nullptr);
  fclose(f1);
  DefaultPrintSettings_PrintManager(session, &s);
  EXPECT_EQ(s.outputPath, folder + "/Print 2.pdf");
}

TEST_F(PrintManagerTest, ThePrintersResolutionIs72) {
  const PrintPrinter* printer = nullptr;
  ASSERT_EQ(CurrentPrinter_PrintManager(session, printer), NoErr_PrintManager);
  uint32_t count = 0;
  ASSERT_EQ(ResolutionCount_PrintManager(printer, count), NoErr_PrintManager);
  EXPECT_EQ(count, 1u);
  // MinRange_PrintManager is not among the tags asked here; the four that are all give the single
  // 72 × 72 resolution.
  for (uint32_t tag : {MaxSquareResolution_PrintManager, MaxRange_PrintManager, MinSquareResolution_PrintManager,
                       DefaultResolution_PrintManager}) {
    PrintResolution r{};
    EXPECT_EQ(PrinterResolution_PrintManager(printer, tag, r), NoErr_PrintManager);
    EXPECT_EQ(r.hRes, 72);
    EXPECT_EQ(r.vRes, 72);
  }
  PrintResolution r{};
  // A tag outside the five answers NoSuchEntry.
  EXPECT_EQ(PrinterResolution_PrintManager(printer, 0x3F3F3F3F, r), NoSuchEntry_PrintManager);
}

TEST_F(PrintManagerTest, DialogsGoThroughTheResponder) {
  ScriptedAnswer page{};
  // The scripted answer is US Letter, landscape, 50 %, as the checks below show.
  page.page = PageSetupSettings{"US Letter", true, 50};
  PushAnswer_UiResponder(page);
  bool accepted = false;
  ASSERT_EQ(PageSetupDialog_PrintManager(session, format, accepted), NoErr_PrintManager);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(format->paper, "US Letter");
  EXPECT_TRUE(format->landscape);
  EXPECT_EQ(format->scale, 50);
  ASSERT_EQ(Asked_UiResponder().size(), 1u);
  const ModalQuestion& asked = Asked_UiResponder()[0].question;
  EXPECT_EQ(asked.kind, QuestionKind::pageSetup);
  // The question carries the format as it was before the answer, A4 from SetUp.
  EXPECT_EQ(asked.page.paper, "A4");  // the format it started with
  ASSERT_EQ(asked.papers.size(), Papers_PrintManager().size());
  EXPECT_EQ(asked.papers[0], "A4");
  EXPECT_EQ(asked.papers[3], "US Letter");

  ScriptedAnswer print{};
  // Three copies of pages 2 to 4 into out.pdf.
  print.print = PrintJobSettings{3, 2, 4, folder + "/out.pdf"};
  PushAnswer_UiResponder(print);
  ASSERT_EQ(PrintDialog_PrintManager(session, settings, format, accepted), NoErr_PrintManager);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(settings->copies, 3);
  EXPECT_EQ(settings->firstPage, 2);
  EXPECT_EQ(settings->lastPage, 4);
  EXPECT_EQ(settings->outputPath, folder + "/out.pdf");
  EXPECT_EQ(Asked_UiResponder().back().question.kind, QuestionKind::print);
  EXPECT_EQ(SessionError_PrintManager(session), NoErr_PrintManager);

  // Cancelled: nothing changes and the session remembers the cancel.
  PushCancel_UiResponder();
  // A cancelled dialog still returns NoErr; the cancel shows in accepted and in the session's
  // error.
  ASSERT_EQ(PageSetupDialog_PrintManager(session, format, accepted), NoErr_PrintManager);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(format->paper, "US Letter");
  EXPECT_EQ(SessionError_PrintManager(session), Cancel_PrintManager);
  PushCancel_UiResponder();
  ASSERT_EQ(PrintDialog_PrintManager(session, settings, format, accepted), NoErr_PrintManager);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(settings->copies, 3);

  // Without a scripted answer the default button answers: the settings as they were.
  ASSERT_EQ(PrintDialog_PrintManager(session, settings, format, accepted), NoErr_PrintManager);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(settings->copies, 3);
}

TEST_F(PrintManagerTest, ATwoPageDocumentOfTextReadsBack) {
  settings->outputPath = folder + "/two.pdf";
  PrintPages({"Quorix first page", "Second sheet"});
  // Pages count as written at EndPage, before the file exists.
  EXPECT_EQ(session->pagesWritten, 2);
  ASSERT_EQ(EndDocument_PrintManager(session), NoErr_PrintManager);
  EXPECT_EQ(SessionError_PrintManager(session), NoErr_PrintManager);

  const std::string text = RunTool("pdftotext", Quoted(folder + "/two.pdf") + " -");
  // pdftotext ends every page with a form feed.
  const size_t feed = text.find('\f');
  ASSERT_NE(feed, std::string::npos) << text;
  EXPECT_NE(text.substr(0, feed).find("Quorix first page"), std::string::npos) << text;
  EXPECT_NE(text.substr(feed).find("Second sheet"), std::string::npos) << text;
  const std::string info = RunTool("pdfinfo", Quoted(folder + "/two.pdf"));
  EXPECT_EQ(InfoField(info, "Pages"), "2");
  // A4 comes from the PAPERSIZE that SetUp set.
  EXPECT_EQ(InfoField(info, "Page size"), "595.276 x 841.89 pts (A4)");

  // The page lies inside the printer's margins: page x 10 is paper x 28.
  const std::vector<Word> words = Words(folder + "/two.pdf");
  const Word* first = FindWord(words, "Quorix");
  ASSERT_NE(first, nullptr);
  // At 72 dpi and 100 % a page pixel is one point, so x 10 plus the 18-point margin is 28; the
  // baseline at 30 puts the word's top between 18 and 48.
  EXPECT_NEAR(first->xMin, 28.0, 1.5);
  EXPECT_GT(first->yMin, 18.0);
  EXPECT_LT(first->yMin, 18.0 + 30.0);
}

TEST_F(PrintManagerTest, ThePagePortIsThePageAtTheFormatsResolution) {
  SetPaper_PrintManager(format, "US Letter");
  SetResolution_PrintManager(format, {288, 288});
  settings->outputPath = folder + "/fine.pdf";
  ASSERT_EQ(BeginDocument_PrintManager(session, settings, format), NoErr_PrintManager);
  ASSERT_EQ(BeginPage_PrintManager(session), NoErr_PrintManager);
  GfxPort* port = nullptr;
  ASSERT_EQ(GraphicsContext_PrintManager(session, port), NoErr_PrintManager);
  GfxRect bounds{};
  GetPortBounds_Gfx(port, bounds);
  // 288 dpi is four pixels per point: the 576 × 756 point Letter page becomes 2304 × 3024.
  EXPECT_TRUE(EqualRect_Gfx(bounds, GfxRect{0, 0, 3024, 2304}));
  EXPECT_EQ(port->resolution, 288);
  SetPort_Gfx(port);
  TextSize_Gfx(48);  // 12 points at four dots per point
  MoveTo_Gfx(400, 400);
  DrawString_Gfx("Fine");
  // No EndPage was called; EndDocument ends the page and disposes its port, leaving no current
  // port.
  ASSERT_EQ(EndDocument_PrintManager(session), NoErr_PrintManager);  // ends the open page too
  EXPECT_EQ(GetPort_Gfx(), nullptr);  // the page's port is gone
  const std::vector<Word> words = Words(folder + "/fine.pdf");  // outlives w
  const Word* w = FindWord(words, "Fine");
  ASSERT_NE(w, nullptr);
  // Page x 400 at four pixels per point is 100 points, plus the 18-point margin.
  EXPECT_NEAR(w->xMin, 18.0 + 100.0, 1.5);
  // The resolution changes only the page's pixels; the PDF page stays 612 × 792 points.
  EXPECT_EQ(InfoField(RunTool("pdfinfo", Quoted(folder + "/fine.pdf")), "Page size"), "612 x 792 pts (letter)");
}

// At 50 % a page pixel is half a point, so x 200 lands 100 points in, at 118; landscape makes the
// PDF page 841.89 × 595.276.
TEST_F(PrintManagerTest, ScaleAndOrientationPlaceThePageOnThePaper) {
  SetPaper_PrintManager(format, "A4");
  SetOrientation_PrintManager(format, true);
  SetScale_PrintManager(format, 50);
  settings->outputPath = folder + "/half.pdf";
  PrintPages({"Halved"}, 200, 100);
  ASSERT_EQ(EndDocument_PrintManager(session), NoErr_PrintManager);
  EXPECT_EQ(InfoField(RunTool("pdfinfo", Quoted(folder + "/half.pdf")), "Page size"), "841.89 x 595.276 pts (A4)");
  const std::vector<Word> words = Words(folder + "/half.pdf");  // outlives w
  const Word* w = FindWord(words, "Halved");
  ASSERT_NE(w, nullptr);
  EXPECT_NEAR(w->xMin, 18.0 + 100.0, 1.5);
}

TEST_F(PrintManagerTest, OffscreenPixelsCopiedOntoThePageArePrinted) {
  GfxPort* world = nullptr;
  // The offscreen port is 60 wide and 40 high, filled red before the page port is made current.
  ASSERT_EQ(NewGWorld_Gfx(world, 32, GfxRect{0, 0, 40, 60}), NoErr_Gfx);
  SetPort_Gfx(world);
  RGBForeColor_Gfx(RGBColor{0xFFFF, 0, 0});
  PaintRect_Gfx(GfxRect{0, 0, 40, 60});
  settings->outputPath = folder + "/bits.pdf";
  ASSERT_EQ(BeginDocument_PrintManager(session, settings, format), NoErr_PrintManager);
  ASSERT_EQ(BeginPage_PrintManager(session), NoErr_PrintManager);
  GfxPort* port = nullptr;
  ASSERT_EQ(GraphicsContext_PrintManager(session, port), NoErr_PrintManager);
  SetPort_Gfx(port);
  // The red block goes to page rows 100–140 and columns 100–160.
  CopyBits_Gfx(world, port, GfxRect{0, 0, 40, 60}, GfxRect{100, 100, 140, 160}, SrcCopy_Gfx, nullptr);
  ASSERT_EQ(EndDocument_PrintManager(session), NoErr_PrintManager);
  DisposeGWorld_Gfx(world);
  // The page as an image: red where the copy went (page 100,100 is paper 118,118).
  ASSERT_EQ(RunTool("pdftoppm", "-r 72 -png -singlefile " + Quoted(folder + "/bits.pdf") + " " +
                                    Quoted(folder + "/bits")),
            "");
  cairo_surface_t* png = cairo_image_surface_create_from_png((folder + "/bits.png").c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  const auto pixel = [png](int x, int y) {
    const unsigned char* row = cairo_image_surface_get_data(png) + y * cairo_image_surface_get_stride(png);
    // cairo keeps each pixel as a native 32-bit word with red in bits 16–23; the mask drops alpha
    // to give 0xRRGGBB.
    return reinterpret_cast<const uint32_t*>(row)[x] & 0x00FFFFFF;
  };
  // Paper (148, 138) lies in the red block at columns 118–178 and rows 118–158; x 113 is left of
  // it and stays white.
  EXPECT_EQ(pixel(118 + 30, 118 + 20), 0xFF0000u);
  EXPECT_EQ(pixel(118 - 5, 118 + 20), 0xFFFFFFu);
  cairo_surface_destroy(png);
}

// All three pages are always drawn, so pagesBegun is 3; only those in range are written, and each
// copy repeats the whole range in order, e.g. two copies of pages 2–3 write four pages.
TEST_F(PrintManagerTest, PageRangeAndCopiesShapeTheDocument) {
  struct Case {
    int32_t copies, first, last;
    std::vector<std::string> pages;  // what the file holds, page by page
  };
  const Case cases[] = {
      {1, 1, AllPages_PrintManager, {"PageOne", "PageTwo", "PageThree"}},
      {1, 2, 3, {"PageTwo", "PageThree"}},
      {2, 2, AllPages_PrintManager, {"PageTwo", "PageThree", "PageTwo", "PageThree"}},
      {3, 1, 1, {"PageOne", "PageOne", "PageOne"}},
  };
  int n = 0;
  // One session serves every case, a new document after the last one's EndDocument; pagesBegun 3
  // each time shows the count starts again per document.
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    settings->copies = c.copies;
    settings->firstPage = c.first;
    settings->lastPage = c.last;
    settings->outputPath = folder + "/range" + std::to_string(n++) + ".pdf";
    PrintPages({"PageOne", "PageTwo", "PageThree"});
    ASSERT_EQ(EndDocument_PrintManager(session), NoErr_PrintManager);
    EXPECT_EQ(session->pagesBegun, 3);
    EXPECT_EQ(session->pagesWritten, int32_t(c.pages.size()));
    const std::string text = RunTool("pdftotext", Quoted(settings->outputPath) + " -");
    std::vector<std::string> got;
    size_t start = 0, feed;
    while ((feed = text.find('\f', start)) != std::string::npos) {
      std::string page = text.substr(start, feed - start);
      while (!page.empty() && (page.back() == '\n' || page.back() == ' ')) page.pop_back();
      while (!page.empty() && page.front() == '\n') page.erase(0, 1);
      got.push_back(page);
      start = feed + 1;
    }
    EXPECT_EQ(got, c.pages);
  }
}

TEST_F(PrintManagerTest, DocumentsWithoutPagesLeaveNoFile) {
  settings->outputPath = folder + "/none.pdf";
  // A document with no page written ends without error but creates no file.
  ASSERT_EQ(BeginDocument_PrintManager(session, settings, format), NoErr_PrintManager);
  EXPECT_EQ(EndDocument_PrintManager(session), NoErr_PrintManager);
  EXPECT_FALSE(fs::exists(folder + "/none.pdf"));

  // A range past the last page prints nothing either.
  settings->firstPage = 5;
  PrintPages({"Only"});
  EXPECT_EQ(EndDocument_PrintManager(session), NoErr_PrintManager);
  EXPECT_FALSE(fs::exists(folder + "/none.pdf"));
}

TEST_F(PrintManagerTest, CallsOutOfOrderAreRefused) {
  GfxPort* port = nullptr;
  // With no document open, each page call answers OutOfScope and records it as the session's
  // error.
  EXPECT_EQ(BeginPage_PrintManager(session), OutOfScope_PrintManager);
  EXPECT_EQ(SessionError_PrintManager(session), OutOfScope_PrintManager);
  EXPECT_EQ(GraphicsContext_PrintManager(session, port), OutOfScope_PrintManager);
  EXPECT_EQ(port, nullptr);
  EXPECT_EQ(EndPage_PrintManager(session), OutOfScope_PrintManager);
  EXPECT_EQ(EndDocument_PrintManager(session), OutOfScope_PrintManager);

  settings->outputPath = folder + "/order.pdf";
  ASSERT_EQ(BeginDocument_PrintManager(session, settings, format), NoErr_PrintManager);
  // BeginDocument clears the OutOfScope left by the calls above.
  EXPECT_EQ(SessionError_PrintManager(session), NoErr_PrintManager);  // a new document starts clean
  EXPECT_EQ(BeginDocument_PrintManager(session, settings, format), OutOfScope_PrintManager);
  ASSERT_EQ(BeginPage_PrintManager(session), NoErr_PrintManager);
  EXPECT_EQ(BeginPage_PrintManager(session), OutOfScope_PrintManager);
  EXPECT_EQ(EndPage_PrintManager(session), NoErr_PrintManager);
  // Unknown objects are refused without touching anything.
  PrintSession stranger{};
  // A session not made by NewSession_PrintManager is refused, as is nullptr.
  EXPECT_EQ(BeginPage_PrintManager(&stranger), ParamErr_PrintManager);
  EXPECT_EQ(BeginPage_PrintManager(nullptr), ParamErr_PrintManager);
  bool accepted = true;
  // With no settings the dialog is not asked, and accepted is set false.
  EXPECT_EQ(PrintDialog_PrintManager(session, nullptr, format, accepted), ParamErr_PrintManager);
  EXPECT_FALSE(accepted);
}

// The missing folder only shows at EndDocument: the pages are accepted, then the write fails, the
// session keeps the error and the document is closed all the same.
TEST_F(PrintManagerTest, AFileThatCannotBeWrittenIsReported) {
  settings->outputPath = folder + "/no such folder/out.pdf";
  PrintPages({"Lost"});
  const int16_t rc = EndDocument_PrintManager(session);
  EXPECT_NE(rc, NoErr_PrintManager);
  EXPECT_EQ(SessionError_PrintManager(session), rc);
  EXPECT_FALSE(session->documentOpen);
}

TEST_F(PrintManagerTest, ReleasingASessionThrowsAnOpenDocumentAway) {
  settings->outputPath = folder + "/dropped.pdf";
  PrintPages({"Dropped"});
  // Page one is ended and page two left open when the session goes.
  ASSERT_EQ(BeginPage_PrintManager(session), NoErr_PrintManager);
  ReleaseSession_PrintManager(session);
  // Clearing the pointer keeps TearDown from being handed the released session.
  session = nullptr;
  EXPECT_FALSE(fs::exists(folder + "/dropped.pdf"));
}
