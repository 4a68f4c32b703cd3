/*
 * Renders print jobs into a PDF file by recording each page as a picture and playing it onto an
 * output port. Sessions, page formats and settings live in file-level lists of owners and are
 * handed out as raw pointers until their Release call. A job runs BeginDocument, then BeginPage,
 * drawing into the port from GraphicsContext, and EndPage for each page, then EndDocument, which
 * replays kept pictures for extra copies and closes the file. Formats and settings are corrected
 * by the Validate functions before page geometry is worked out. Errors are returned and, through
 * Fail, also stored in the session's error field, which SessionError reads back.
 */
#include "platform/print/PrintManager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "platform/gfx/GfxPict.h"
#include "platform/sys/SysFiles.h"
#include "platform/ui/UiResponder.h"

namespace {

// Sizes are in points (1/72 inch), with width and height given for portrait. The first entry, A4,
// is what PaperSize falls back to for an unknown name.
const std::vector<PrintPaper> kPapers = {
    {"A4", 595.276, 841.890},
    {"A3", 841.890, 1190.551},
    {"A5", 419.528, 595.276},
    {"US Letter", 612.0, 792.0},
    {"US Legal", 612.0, 1008.0},
};

// The page must keep at least an inch each way inside the margins.
constexpr double kMinPagePoints = 72.0;

// Each list owns what its New function handed out. Drop erases the owner, which frees the object,
// and Owned checks a session pointer against this list before it is used.
std::vector<std::unique_ptr<PrintSession>> gSessions;
std::vector<std::unique_ptr<PrintPageFormat>> gFormats;
std::vector<std::unique_ptr<PrintSettings>> gSettings;

// The single printer offers one resolution, 72 by 72. Its front entry is the default that formats
// take and that Validate falls back to.
const PrintPrinter& Printer() {
  static const PrintPrinter printer{"PDF", {{72.0, 72.0}}};
  return printer;
}

// The cast to unsigned char keeps tolower defined for bytes above 127; only single-byte case is
// changed.
std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// The paper names of the system's paper configuration (libpaper's), and ours.
const PrintPaper* PaperOfSystemName(const std::string& raw) {
  // Only "letter" and "legal" need mapping; any other name is matched case-insensitively against
  // kPapers, so " A5\n" trims and lowers to "a5" and finds A5.
  const std::string name = Lower(Trim(raw));
  if (name == "letter") return FindPaper_PrintManager("US Letter");
  if (name == "legal") return FindPaper_PrintManager("US Legal");
  return FindPaper_PrintManager(name);
}

// A null item is never owned, so the null checks need no separate test for sessions.
template <typename T>
bool Owned(const std::vector<std::unique_ptr<T>>& list, const T* item) {
  return item && std::any_of(list.begin(), list.end(), [item](const auto& p) { return p.get() == item; });
}

// A pointer that is not in the list leaves the list unchanged, so releasing twice does nothing the
// second time.
template <typename T>
void Drop(std::vector<std::unique_ptr<T>>& list, const T* item) {
  list.erase(std::remove_if(list.begin(), list.end(), [item](const auto& p) { return p.get() == item; }),
             list.end());
}

bool Finite(double x) { return std::isfinite(x); }

// The paper as it lies (landscape turns it), in points.
void PaperSize(const PrintPageFormat& f, double& width, double& height) {
  const PrintPaper* paper = FindPaper_PrintManager(f.paper);
  if (!paper) paper = &kPapers[0];
  width = f.landscape ? paper->height : paper->width;
  height = f.landscape ? paper->width : paper->height;
}

// Page pixels per point on the paper.
double PixelsPerPoint(const PrintPageFormat& f) { return f.resolution.hRes / 72.0 * 100.0 / f.scale; }

// Pixels for the area inside the margins. With A4 portrait, 36-point side margins, 72 dpi and
// scale 50, k is 2, so the width is floor((595.276 - 72) * 2) = 1046. The 1e-9 keeps a product
// that lands just under a whole number from losing a pixel.
void PageSizePixels(const PrintPageFormat& f, int32_t& width, int32_t& height) {
  double pw = 0, ph = 0;
  PaperSize(f, pw, ph);
  const double k = PixelsPerPoint(f);
  width = int32_t(std::floor((pw - f.marginLeft - f.marginRight) * k + 1e-9));
  height = int32_t(std::floor((ph - f.marginTop - f.marginBottom) * k + 1e-9));
}

// NoErr never overwrites an earlier error, so the session keeps the last real failure.
void SetError(PrintSession* session, int16_t rc) {
  if (session && rc != NoErr_PrintManager) session->error = rc;
}

int16_t Fail(PrintSession* session, int16_t rc) {
  SetError(session, rc);
  return rc;
}

// The first of "Print.pdf", "Print 2.pdf", ... that is not taken in the
// current folder, so one job never prints over the file of another.
std::string FreeOutputPath() {
  // If the current folder can't be read, the base is empty and the names are relative.
  char folder[1024] = {0};
  if (GetCurrentFolder_SysFiles(folder, int32_t(sizeof folder) - 1) != NoErr_SysFiles) folder[0] = 0;
  const std::string base = folder;
  for (int n = 1; n <= 999; ++n) {
    const std::string path = base + (n == 1 ? std::string("Print.pdf") : "Print " + std::to_string(n) + ".pdf");
    FileInfo_SysFiles info{};
    if (GetInfo_SysFiles(path.c_str(), info) != NoErr_SysFiles || !info.Exists) return path;
  }
  // Reached only when all 999 names exist, and then the first name is given again.
  return base + "Print.pdf";
}

// The current port is cleared first so it never refers to a disposed port. The caller's pointer is
// nulled, which makes a second call harmless.
void DisposePort(GfxPort*& port) {
  if (!port) return;
  if (GetPort_Gfx() == port) SetPort_Gfx(nullptr);
  DisposeGWorld_Gfx(port);
  port = nullptr;
}

void DropKept(PrintSession& s) {
  for (GfxPicture* pic : s.kept) KillPicture_GfxPict(pic);
  s.kept.clear();
}

// Pages are counted from 1 in the order BeginPage was called.
bool InRange(const PrintSession& s, int32_t page) {
  return page >= s.settings.firstPage && page <= s.settings.lastPage;
}

// Where a page lands on the paper of the output document (its pixels).
GfxRect PagePlacement(const PrintPageFormat& f) {
  // The page pixels are scaled back to output pixels by the scale factor. In the example above,
  // 1046 * 0.5 = 523, so with a 36-point left margin the page covers 36 to 559 across. The results
  // are cut to int16_t.
  int32_t w = 0, h = 0;
  PageSizePixels(f, w, h);
  const double res = f.resolution.hRes / 72.0;
  const double shrink = f.scale / 100.0;
  const int32_t top = int32_t(std::lround(f.marginTop * res));
  const int32_t left = int32_t(std::lround(f.marginLeft * res));
  return GfxRect{int16_t(top), int16_t(left), int16_t(top + std::lround(h * shrink)),
                 int16_t(left + std::lround(w * shrink))};
}

// Plays one recorded page onto a new page of the output document.
void WritePage(PrintSession& s, const GfxPicture* pic) {
  // The output port starts with a page of its own, so a new PDF page is added only from the second
  // page written. The caller's current port is restored afterwards.
  GfxPort* saved = GetPort_Gfx();
  if (s.pagesWritten > 0) NewPdfPage_Gfx(s.output);
  SetPort_Gfx(s.output);
  DrawPicture_GfxPict(pic, PagePlacement(s.format));
  SetPort_Gfx(saved);
  ++s.pagesWritten;
}

}  // namespace

const std::vector<PrintPaper>& Papers_PrintManager() { return kPapers; }

// The returned pointer points into kPapers and stays valid for the whole run; the stored name
// gives the table's own spelling.
const PrintPaper* FindPaper_PrintManager(const std::string& name) {
  const std::string key = Lower(name);
  for (const PrintPaper& p : kPapers)
    if (Lower(p.name) == key) return &p;
  return nullptr;
}

// An unknown PAPERSIZE is not an error and falls through to the file. In the file, only the first
// line that is neither blank nor a comment counts. If neither source names a known paper, A4 is
// used.
std::string DefaultPaper_PrintManager() {
  if (const char* env = std::getenv("PAPERSIZE")) {
    if (const PrintPaper* p = PaperOfSystemName(env)) return p->name;
  }
  std::ifstream file("/etc/papersize");
  std::string line;
  while (std::getline(file, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (const PrintPaper* p = PaperOfSystemName(line)) return p->name;
    break;
  }
  return "A4";
}

// The session is listed before the defaults are applied. Each new session picks its own free
// output path at this point.
int16_t NewSession_PrintManager(PrintSession*& session) {
  auto s = std::make_unique<PrintSession>();
  s->error = NoErr_PrintManager;
  s->documentOpen = false;
  s->pageOpen = false;
  s->pagesBegun = 0;
  s->pagesWritten = 0;
  s->pagePort = nullptr;
  s->output = nullptr;
  session = s.get();
  gSessions.push_back(std::move(s));
  DefaultPageFormat_PrintManager(session, &session->format);
  DefaultPrintSettings_PrintManager(session, &session->settings);
  return NoErr_PrintManager;
}

// No session is passed in, so an error here is returned only and recorded nowhere.
int16_t NewPageFormat_PrintManager(PrintPageFormat*& format) {
  auto f = std::make_unique<PrintPageFormat>();
  format = f.get();
  gFormats.push_back(std::move(f));
  return DefaultPageFormat_PrintManager(nullptr, format);
}

int16_t NewPrintSettings_PrintManager(PrintSettings*& settings) {
  auto s = std::make_unique<PrintSettings>();
  settings = s.get();
  gSettings.push_back(std::move(s));
  return DefaultPrintSettings_PrintManager(nullptr, settings);
}

// The picture has to be killed while the port still holds it in picSave; disposing the port first
// would lose that pointer.
void ReleaseSession_PrintManager(PrintSession* session) {
  if (!Owned(gSessions, session)) return;
  // A page still open holds the picture it records; disposing of its port
  // only ends the recording, the picture itself is ours to throw away.
  if (session->pagePort) KillPicture_GfxPict(session->pagePort->picSave);
  DisposePort(session->pagePort);
  DisposePort(session->output);
  DropKept(*session);
  Drop(gSessions, session);
}

void ReleasePageFormat_PrintManager(PrintPageFormat* format) { Drop(gFormats, format); }

void ReleasePrintSettings_PrintManager(PrintSettings* settings) { Drop(gSettings, settings); }

// A null format is reported through the session when one is given.
int16_t DefaultPageFormat_PrintManager(PrintSession* session, PrintPageFormat* format) {
  if (!format) return Fail(session, ParamErr_PrintManager);
  format->paper = DefaultPaper_PrintManager();
  format->landscape = false;
  format->scale = 100;
  format->marginTop = format->marginLeft = format->marginBottom = format->marginRight = DefaultMargin_PrintManager;
  format->resolution = Printer().resolutions.front();
  return NoErr_PrintManager;
}

int16_t DefaultPrintSettings_PrintManager(PrintSession* session, PrintSettings* settings) {
  if (!settings) return Fail(session, ParamErr_PrintManager);
  settings->copies = 1;
  settings->firstPage = 1;
  settings->lastPage = AllPages_PrintManager;
  settings->outputPath = FreeOutputPath();
  return NoErr_PrintManager;
}

// Corrects the format in place and reports success even when it changed something. A known name in
// another case is rewritten to the table's spelling, for example "a4" to "A4". Margins are reset
// all together when any one is negative or not finite, or when they leave under 72 points of page.
// For example, US Letter turned landscape is 792 wide, and left and right margins of 400 each
// leave -8, so all four return to the default.
int16_t ValidatePageFormat_PrintManager(PrintSession* session, PrintPageFormat* format, bool& changed) {
  changed = false;
  if (!format) return Fail(session, ParamErr_PrintManager);
  if (!FindPaper_PrintManager(format->paper)) {
    format->paper = DefaultPaper_PrintManager();
    changed = true;
  } else if (const PrintPaper* p = FindPaper_PrintManager(format->paper); format->paper != p->name) {
    format->paper = p->name;
    changed = true;
  }
  const int16_t scale = std::clamp(format->scale, MinScale_PrintManager, MaxScale_PrintManager);
  if (scale != format->scale) {
    format->scale = scale;
    changed = true;
  }
  double h = format->resolution.hRes;
  if (!Finite(h)) h = Printer().resolutions.front().hRes;
  // The page's port has one resolution for both directions, in whole dots.
  h = std::round(std::clamp(h, MinDrawingResolution_PrintManager, MaxDrawingResolution_PrintManager));
  if (h != format->resolution.hRes || h != format->resolution.vRes) {
    format->resolution = {h, h};
    changed = true;
  }
  double pw = 0, ph = 0;
  PaperSize(*format, pw, ph);
  const double m[4] = {format->marginTop, format->marginLeft, format->marginBottom, format->marginRight};
  const bool marginsBad = std::any_of(m, m + 4, [](double x) { return !Finite(x) || x < 0; }) ||
                          pw - m[1] - m[3] < kMinPagePoints || ph - m[0] - m[2] < kMinPagePoints;
  if (marginsBad) {
    format->marginTop = format->marginLeft = format->marginBottom = format->marginRight =
        DefaultMargin_PrintManager;
    changed = true;
  }
  return NoErr_PrintManager;
}

// A range such as first 0, last -3 becomes 1 to 1. An output path is filled in only when it is
// empty.
int16_t ValidatePrintSettings_PrintManager(PrintSession* session, PrintSettings* settings, bool& changed) {
  changed = false;
  if (!settings) return Fail(session, ParamErr_PrintManager);
  const int32_t copies = std::clamp(settings->copies, int32_t(1), MaxCopies_PrintManager);
  const int32_t first = std::max(settings->firstPage, int32_t(1));
  const int32_t last = std::max(settings->lastPage, first);
  if (copies != settings->copies || first != settings->firstPage || last != settings->lastPage) changed = true;
  settings->copies = copies;
  settings->firstPage = first;
  settings->lastPage = last;
  if (settings->outputPath.empty()) {
    settings->outputPath = FreeOutputPath();
    changed = true;
  }
  return NoErr_PrintManager;
}

// A session that isn't owned is rejected without recording anything. Only paper, orientation and
// scale go through the dialog, and the answer is then validated, which may correct it.
int16_t PageSetupDialog_PrintManager(PrintSession* session, PrintPageFormat* format, bool& accepted) {
  accepted = false;
  if (!Owned(gSessions, session)) return ParamErr_PrintManager;
  if (!format) return Fail(session, ParamErr_PrintManager);
  PageSetupSettings page{format->paper, format->landscape, format->scale};
  std::vector<std::string> papers;
  for (const PrintPaper& p : kPapers) papers.emplace_back(p.name);
  accepted = AskPageSetup_UiResponder(page, papers);
  if (!accepted) {
    // A cancelled dialog is no failure of the call; the session remembers it.
    SetError(session, Cancel_PrintManager);
    return NoErr_PrintManager;
  }
  format->paper = page.paper;
  format->landscape = page.landscape;
  format->scale = page.scale;
  bool changed = false;
  return ValidatePageFormat_PrintManager(session, format, changed);
}

// Accepted answers replace all four settings fields, then validation clamps them.
int16_t PrintDialog_PrintManager(PrintSession* session, PrintSettings* settings, PrintPageFormat* format,
                                 bool& accepted) {
  accepted = false;
  if (!Owned(gSessions, session)) return ParamErr_PrintManager;
  if (!settings || !format) return Fail(session, ParamErr_PrintManager);
  PrintJobSettings job{settings->copies, settings->firstPage, settings->lastPage, settings->outputPath};
  accepted = AskPrint_UiResponder(job);
  if (!accepted) {
    // A cancelled dialog is no failure of the call; the session remembers it.
    SetError(session, Cancel_PrintManager);
    return NoErr_PrintManager;
  }
  settings->copies = job.copies;
  settings->firstPage = job.firstPage;
  settings->lastPage = job.lastPage;
  settings->outputPath = job.outputPath;
  bool changed = false;
  return ValidatePrintSettings_PrintManager(session, settings, changed);
}

int16_t CurrentPrinter_PrintManager(PrintSession* session, const PrintPrinter*& printer) {
  printer = nullptr;
  if (!Owned(gSessions, session)) return ParamErr_PrintManager;
  printer = &Printer();
  return NoErr_PrintManager;
}

int16_t ResolutionCount_PrintManager(const PrintPrinter* printer, uint32_t& count) {
  count = 0;
  if (!printer) return ParamErr_PrintManager;
  count = uint32_t(printer->resolutions.size());
  return NoErr_PrintManager;
}

// The square and range tags give the same answer, and both compare by horizontal resolution only.
int16_t PrinterResolution_PrintManager(const PrintPrinter* printer, uint32_t tag, PrintResolution& resolution) {
  resolution = {0, 0};
  if (!printer || printer->resolutions.empty()) return ParamErr_PrintManager;
  const auto byH = [](const PrintResolution& a, const PrintResolution& b) { return a.hRes < b.hRes; };
  const auto& list = printer->resolutions;
  switch (tag) {
    case MinSquareResolution_PrintManager:
    case MinRange_PrintManager:
      resolution = *std::min_element(list.begin(), list.end(), byH);
      return NoErr_PrintManager;
    case MaxSquareResolution_PrintManager:
    case MaxRange_PrintManager:
      resolution = *std::max_element(list.begin(), list.end(), byH);
      return NoErr_PrintManager;
    case DefaultResolution_PrintManager:
      resolution = list.front();
      return NoErr_PrintManager;
    default:
      return NoSuchEntry_PrintManager;
  }
}

// The setters store values exactly as given; range checks happen only in Validate, PageRect and
// BeginDocument.
int16_t SetResolution_PrintManager(PrintPageFormat* format, const PrintResolution& resolution) {
  if (!format) return ParamErr_PrintManager;
  format->resolution = resolution;
  return NoErr_PrintManager;
}

int16_t GetResolution_PrintManager(const PrintPageFormat* format, PrintResolution& resolution) {
  resolution = {0, 0};
  if (!format) return ParamErr_PrintManager;
  resolution = format->resolution;
  return NoErr_PrintManager;
}

int16_t SetPaper_PrintManager(PrintPageFormat* format, const std::string& paper) {
  if (!format) return ParamErr_PrintManager;
  const PrintPaper* p = FindPaper_PrintManager(paper);
  if (!p) return NoSuchEntry_PrintManager;
  format->paper = p->name;
  return NoErr_PrintManager;
}

int16_t SetOrientation_PrintManager(PrintPageFormat* format, bool landscape) {
  if (!format) return ParamErr_PrintManager;
  format->landscape = landscape;
  return NoErr_PrintManager;
}

int16_t SetScale_PrintManager(PrintPageFormat* format, int16_t percent) {
  if (!format) return ParamErr_PrintManager;
  format->scale = percent;
  return NoErr_PrintManager;
}

int16_t SetMargins_PrintManager(PrintPageFormat* format, double top, double left, double bottom, double right) {
  if (!format) return ParamErr_PrintManager;
  format->marginTop = top;
  format->marginLeft = left;
  format->marginBottom = bottom;
  format->marginRight = right;
  return NoErr_PrintManager;
}

// A copy is validated, so the caller's format is left untouched. Any correction means the format
// as given is invalid. The rectangle starts at the origin and is measured in page pixels.
int16_t PageRect_PrintManager(const PrintPageFormat* format, GfxRect& page) {
  page = {0, 0, 0, 0};
  if (!format) return ParamErr_PrintManager;
  PrintPageFormat f = *format;
  bool changed = false;
  ValidatePageFormat_PrintManager(nullptr, &f, changed);
  if (changed) return InvalidPageFormat_PrintManager;
  int32_t w = 0, h = 0;
  PageSizePixels(f, w, h);
  page = {0, 0, int16_t(h), int16_t(w)};
  return NoErr_PrintManager;
}

// PageRect has already shown that the format needs no correction, so its margins can be used as
// they are. The paper reaches past the page to negative coordinates by the top and left margins.
int16_t PaperRect_PrintManager(const PrintPageFormat* format, GfxRect& paper) {
  paper = {0, 0, 0, 0};
  GfxRect page{};
  const int16_t rc = PageRect_PrintManager(format, page);
  if (rc != NoErr_PrintManager) return rc;
  const double k = PixelsPerPoint(*format);
  paper = {int16_t(-std::lround(format->marginTop * k)), int16_t(-std::lround(format->marginLeft * k)),
           int16_t(page.bottom + std::lround(format->marginBottom * k)),
           int16_t(page.right + std::lround(format->marginRight * k))};
  return NoErr_PrintManager;
}

// The format and settings are copied into the session, so changes the caller makes later don't
// reach the running job. A format that needs correcting is refused, while settings are corrected
// without complaint. The session's error is cleared only after the output port exists.
int16_t BeginDocument_PrintManager(PrintSession* session, const PrintSettings* settings,
                                   const PrintPageFormat* format) {
  if (!Owned(gSessions, session)) return ParamErr_PrintManager;
  if (!settings || !format) return Fail(session, ParamErr_PrintManager);
  if (session->documentOpen) return Fail(session, OutOfScope_PrintManager);
  PrintSession& s = *session;
  s.format = *format;
  s.settings = *settings;
  bool changed = false;
  ValidatePageFormat_PrintManager(session, &s.format, changed);
  if (changed) return Fail(session, InvalidPageFormat_PrintManager);
  ValidatePrintSettings_PrintManager(session, &s.settings, changed);
  double pw = 0, ph = 0;
  PaperSize(s.format, pw, ph);
  s.output = NewPdfPort_Gfx(s.settings.outputPath.c_str(), pw, ph, int16_t(s.format.resolution.hRes));
  if (!s.output) return Fail(session, MemFullErr_PrintManager);
  s.error = NoErr_PrintManager;
  s.documentOpen = true;
  s.pageOpen = false;
  s.pagesBegun = 0;
  s.pagesWritten = 0;
  DropKept(s);
  return NoErr_PrintManager;
}

// pagesBegun counts every page, including those outside the range. A page outside the range still
// gets a port, but no picture is opened on it, so its drawing is thrown away when the page ends.
// On failure the count is undone so a retry gets the same page number.
int16_t BeginPage_PrintManager(PrintSession* session) {
  if (!Owned(gSessions, session)) return ParamErr_PrintManager;
  PrintSession& s = *session;
  if (!s.documentOpen || s.pageOpen) return Fail(session, OutOfScope_PrintManager);
  GfxRect page{};
  if (PageRect_PrintManager(&s.format, page) != NoErr_PrintManager)
    return Fail(session, InvalidPageFormat_PrintManager);
  // The page is drawn into a port of its own, recorded as a picture that then
  // goes onto the paper at the margins and the scale, once for every copy; a
  // page outside the range is drawn into nothing.
  const double pointsPerPixel = 72.0 / s.format.resolution.hRes;
  s.pagePort = NewPdfPort_Gfx("", page.right * pointsPerPixel, page.bottom * pointsPerPixel,
                              int16_t(s.format.resolution.hRes));
  if (!s.pagePort) return Fail(session, MemFullErr_PrintManager);
  ++s.pagesBegun;
  if (InRange(s, s.pagesBegun)) {
    GfxPort* saved = GetPort_Gfx();
    SetPort_Gfx(s.pagePort);
    GfxPicture* pic = OpenPicture_GfxPict(page);
    SetPort_Gfx(saved);
    if (!pic) {
      --s.pagesBegun;
      DisposePort(s.pagePort);
      return Fail(session, MemFullErr_PrintManager);
    }
  }
  s.pageOpen = true;
  return NoErr_PrintManager;
}

// The port is valid only between BeginPage and EndPage.
int16_t GraphicsContext_PrintManager(PrintSession* session, GfxPort*& port) {
  port = nullptr;
  if (!Owned(gSessions, session)) return ParamErr_PrintManager;
  if (!session->pageOpen) return Fail(session, OutOfScope_PrintManager);
  port = session->pagePort;
  return NoErr_PrintManager;
}

// A null picSave marks a page that was outside the range. ClosePicture acts on the current port,
// which is why the page port is made current. If the caller had left the page port current, the
// current port is cleared instead of restored, since the page port is about to be disposed. With
// more than one copy, the picture moves into kept for EndDocument to replay.
int16_t EndPage_PrintManager(PrintSession* session) {
  if (!Owned(gSessions, session)) return ParamErr_PrintManager;
  PrintSession& s = *session;
  if (!s.pageOpen) return Fail(session, OutOfScope_PrintManager);
  GfxPicture* pic = s.pagePort->picSave;
  if (pic) {
    GfxPort* saved = GetPort_Gfx();
    SetPort_Gfx(s.pagePort);
    ClosePicture_GfxPict();
    SetPort_Gfx(saved == s.pagePort ? nullptr : saved);
    WritePage(s, pic);
    if (s.settings.copies > 1)
      s.kept.push_back(pic);
    else
      KillPicture_GfxPict(pic);
  }
  DisposePort(s.pagePort);
  s.pageOpen = false;
  return NoErr_PrintManager;
}

// A page still open is ended first. Copy 1 was written as each page ended, and each later copy
// replays every kept page in order, so copies come out collated: 1, 2, 3, 1, 2, 3. With no pages
// written, the output port is disposed rather than closed. The close result goes through Fail, so
// a failed close is recorded too.
int16_t EndDocument_PrintManager(PrintSession* session) {
  if (!Owned(gSessions, session)) return ParamErr_PrintManager;
  PrintSession& s = *session;
  if (!s.documentOpen) return Fail(session, OutOfScope_PrintManager);
  if (s.pageOpen) EndPage_PrintManager(session);
  for (int32_t copy = 2; copy <= s.settings.copies; ++copy)
    for (const GfxPicture* pic : s.kept) WritePage(s, pic);
  DropKept(s);
  int16_t rc = NoErr_PrintManager;
  if (s.pagesWritten > 0) {
    if (GetPort_Gfx() == s.output) SetPort_Gfx(nullptr);
    rc = ClosePdfPort_Gfx(s.output);
    s.output = nullptr;
  } else {
    DisposePort(s.output);
  }
  s.documentOpen = false;
  return Fail(session, rc);
}

// Only null is refused here; the session is not checked against the owned list.
int16_t SessionError_PrintManager(const PrintSession* session) {
  if (!session) return ParamErr_PrintManager;
  return session->error;
}
