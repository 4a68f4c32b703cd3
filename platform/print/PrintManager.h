#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/Gfx.h"

// Our printing manager: one printer, which renders pages into a PDF file. Page
// format, print settings and the page-setup and print questions (through the
// responder), and a drawing port per page, so a view prints as it draws.

// Result codes (the printing system's values; file errors keep the file
// system's codes).
constexpr int16_t NoErr_PrintManager = 0;
constexpr int16_t ParamErr_PrintManager = -50;
constexpr int16_t MemFullErr_PrintManager = -108;
constexpr int16_t Cancel_PrintManager = 128;  // the person cancelled a dialog
constexpr int16_t GeneralError_PrintManager = -30870;
constexpr int16_t OutOfScope_PrintManager = -30871;  // a call out of its order
constexpr int16_t NotImplemented_PrintManager = -30873;
constexpr int16_t NoSuchEntry_PrintManager = -30874;
constexpr int16_t InvalidPrintSettings_PrintManager = -30875;
constexpr int16_t InvalidPageFormat_PrintManager = -30876;
constexpr int16_t InvalidSession_PrintManager = -30879;

// The tags of a printer's resolutions.
constexpr uint32_t MinSquareResolution_PrintManager = 0x6D696E73;  // 'mins'
constexpr uint32_t MaxSquareResolution_PrintManager = 0x6D617873;  // 'maxs'
constexpr uint32_t MinRange_PrintManager = 0x6D6E7267;             // 'mnrg'
constexpr uint32_t MaxRange_PrintManager = 0x6D787267;             // 'mxrg'
constexpr uint32_t DefaultResolution_PrintManager = 0x64667472;    // 'dftr'

// Drawing resolutions a page format accepts (dots per inch); the printer's own
// is 72, one page pixel per point.
constexpr double MinDrawingResolution_PrintManager = 72.0;
constexpr double MaxDrawingResolution_PrintManager = 288.0;
// Scaling of the page on the paper, percent.
constexpr int16_t MinScale_PrintManager = 25;
constexpr int16_t MaxScale_PrintManager = 400;
// Copies a job may ask for.
constexpr int32_t MaxCopies_PrintManager = 999;
// The printer's margins (what it leaves white around the page), points.
constexpr double DefaultMargin_PrintManager = 18.0;

struct PrintPaper {
  const char* name;
  double width;   // points, portrait
  double height;
};

struct PrintResolution {
  double hRes;  // dots per inch
  double vRes;
};

struct PrintPrinter {
  std::string name;
  std::vector<PrintResolution> resolutions;
};

// The page format: which paper, which way round, how large the page is drawn
// and at what resolution. The page is the part of the paper inside the
// margins; its rectangle in page pixels has its top-left corner at (0, 0) and
// the paper's rectangle in the same pixels reaches out around it.
struct PrintPageFormat {
  std::string paper;  // one of Papers_PrintManager's names
  bool landscape;
  int16_t scale;       // percent: 50 draws the page at half size, so it holds twice as much
  double marginTop;    // points on the paper, around the page as it lies
  double marginLeft;
  double marginBottom;
  double marginRight;
  PrintResolution resolution;
};

// What the print question decides for one job.
struct PrintSettings {
  int32_t copies;      // whole documents, one after the other
  int32_t firstPage;   // from 1
  int32_t lastPage;    // AllPages_PrintManager: through the last page
  std::string outputPath;  // the PDF file (the program's path, Mac OS Roman)
};

constexpr int32_t AllPages_PrintManager = 0x7FFFFFFF;

// One print session: the document being printed and its pages. Read its fields
// freely; change them only through the operations.
struct PrintSession {
  int16_t error;         // the last error of the session, NoErr when none
  bool documentOpen;
  bool pageOpen;
  int32_t pagesBegun;    // pages of the document so far, counted from 1
  int32_t pagesWritten;  // pages that went into the file (copies included)
  GfxPort* pagePort;     // the port the current page is drawn into; NIL without a page
  GfxPort* output;       // the PDF document; NIL without a document
  PrintPageFormat format;      // the format and settings the document began with
  PrintSettings settings;
  std::vector<GfxPicture*> kept;  // the pages written, while further copies follow
};

// The papers the printer takes, in the order the page-setup question offers them.
const std::vector<PrintPaper>& Papers_PrintManager();
// The paper of that name (any letter case); NIL when there is none.
const PrintPaper* FindPaper_PrintManager(const std::string& name);
// The paper a new page format has: the system's paper (PAPERSIZE, then
// /etc/papersize) when the printer takes it, otherwise A4.
std::string DefaultPaper_PrintManager();

// Sessions, page formats and print settings are owned here: each lives from
// its New... to its Release... (or the end of the program).
int16_t NewSession_PrintManager(PrintSession*& session);
int16_t NewPageFormat_PrintManager(PrintPageFormat*& format);       // with the defaults
int16_t NewPrintSettings_PrintManager(PrintSettings*& settings);    // with the defaults
// Releasing a session with an open document throws the document away.
void ReleaseSession_PrintManager(PrintSession* session);
void ReleasePageFormat_PrintManager(PrintPageFormat* format);
void ReleasePrintSettings_PrintManager(PrintSettings* settings);

// The printer's defaults: the default paper, portrait, 100 %, the printer's
// margins, 72 dots per inch; one copy of every page into a new file in the
// current folder ("Print.pdf", or "Print 2.pdf" ... when that exists).
int16_t DefaultPageFormat_PrintManager(PrintSession* session, PrintPageFormat* format);
int16_t DefaultPrintSettings_PrintManager(PrintSession* session, PrintSettings* settings);
// Brings a format within what the printer takes (a paper it has, a scale and a
// resolution in range, margins that leave at least an inch of page each way);
// changed tells whether anything had to be altered.
int16_t ValidatePageFormat_PrintManager(PrintSession* session, PrintPageFormat* format, bool& changed);
// Settings within range: 1 to MaxCopies_PrintManager copies, pages from 1, the
// last page not before the first.
int16_t ValidatePrintSettings_PrintManager(PrintSession* session, PrintSettings* settings, bool& changed);

// The page-setup and print questions, through the modal responder. accepted is
// false when the person cancelled (the session's error then is Cancel).
int16_t PageSetupDialog_PrintManager(PrintSession* session, PrintPageFormat* format, bool& accepted);
int16_t PrintDialog_PrintManager(PrintSession* session, PrintSettings* settings, PrintPageFormat* format,
                                 bool& accepted);

// The printer of the session and its resolutions.
int16_t CurrentPrinter_PrintManager(PrintSession* session, const PrintPrinter*& printer);
int16_t ResolutionCount_PrintManager(const PrintPrinter* printer, uint32_t& count);
int16_t PrinterResolution_PrintManager(const PrintPrinter* printer, uint32_t tag, PrintResolution& resolution);

// Changing a page format (ValidatePageFormat_PrintManager brings the values in range).
int16_t SetResolution_PrintManager(PrintPageFormat* format, const PrintResolution& resolution);
int16_t GetResolution_PrintManager(const PrintPageFormat* format, PrintResolution& resolution);
int16_t SetPaper_PrintManager(PrintPageFormat* format, const std::string& paper);
int16_t SetOrientation_PrintManager(PrintPageFormat* format, bool landscape);
int16_t SetScale_PrintManager(PrintPageFormat* format, int16_t percent);
int16_t SetMargins_PrintManager(PrintPageFormat* format, double top, double left, double bottom, double right);
// The page's and the paper's rectangles in page pixels (the format's resolution
// and scale): the page from (0, 0), the paper around it.
int16_t PageRect_PrintManager(const PrintPageFormat* format, GfxRect& page);
int16_t PaperRect_PrintManager(const PrintPageFormat* format, GfxRect& paper);

// Printing a document: BeginDocument, then for each page BeginPage, drawing
// into the port of GraphicsContext, EndPage; EndDocument writes the file. Pages
// outside the settings' range are drawn and thrown away; each further copy
// repeats the pages written. A call out of this order answers OutOfScope.
int16_t BeginDocument_PrintManager(PrintSession* session, const PrintSettings* settings,
                                   const PrintPageFormat* format);
int16_t BeginPage_PrintManager(PrintSession* session);
// The port of the open page: its bounds are the page rectangle, its pixels the
// format's resolution, it starts with a fresh port's state.
int16_t GraphicsContext_PrintManager(PrintSession* session, GfxPort*& port);
int16_t EndPage_PrintManager(PrintSession* session);
// Ends an open page first. A document without a page written leaves no file.
int16_t EndDocument_PrintManager(PrintSession* session);
// The session's last error (NoErr_PrintManager when none).
int16_t SessionError_PrintManager(const PrintSession* session);
