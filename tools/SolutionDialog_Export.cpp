// The label of the shown solution and the listing of the shown tree: text
// files, an Igor text file, the printer and the notebook.

#include <cstring>
#include <string>
#include <vector>

#include "appenv/Alert.h"
#include "appenv/Graphics.h"
#include "appenv/Printer.h"
#include "datafiles/FileIO.h"
#include "platform/sys/SysFiles.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"
#include "storage/Setup.h"
#include "storage/Store.h"
#include "storage/Tree.h"
#include "tools/SolutionDialog.h"
#include "tools/SolutionDialogInternal.h"

namespace {

// The length comes from strlen, so the text must end with a NUL.
ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }
ConstStringRef Ref(const std::string& text) { return ConstStringRef(text.c_str(), int32_t(text.size())); }

// A text field of a record, read only up to its capacity.
template <size_t N>
std::string Field(const char (&field)[N]) {
  // strnlen stops at the first NUL or at N, so a field filled to capacity without a NUL gives N
  // characters instead of running past the array.
  return std::string(field, strnlen(field, N));
}

std::string Eng(double value) {
  // The buffer starts empty, so a decoder that writes nothing yields an empty string.
  char text[40] = "";
  Engineering_Decode(value, text, 7);
  return text;
}

std::string Fix(double value) {
  char text[40] = "";
  Fixed_Decode(value, text, 5, 2);
  return text;
}

std::string Int(int32_t value, int32_t width) {
  char text[40] = "";
  Integer_Decode(value, text, width);
  return text;
}

// Current time as date text; it heads the listing and ends the printed label.
std::string Now() {
  char text[40] = "";
  ToDate_RealTime(GetTime_RealTime(), text, true, true);
  return text;
}

// A null solution counts as having no chemicals; chemicals are the solution's 1-based entries, so
// loops run from 1 to the count.
int32_t ChemicalCount(SolutionRecord* s) { return s == nullptr ? 0 : Entries_Tree(s); }
const ChemicalRecord& ChemicalAt(SolutionRecord* s, int32_t n) {
  // Valid only for n in 1..ChemicalCount(s).
  return *static_cast<const ChemicalRecord*>(Get_Tree(s, n));
}

// Lines are at most 159 characters.
std::string Cut(std::string line) {
  // A 200-character line keeps its first 159 characters.
  if (line.size() > 159) line.resize(159);
  return line;
}

std::vector<std::string> LabelLines(SolutionRecord* s) {
  std::vector<std::string> lines;
  lines.push_back(Cut("   " + Int(s->Index, 0) + ": " + Field(s->Name)));
  lines.push_back(Cut(Field(s->ValueName) + ":" + Eng(s->Value)));
  lines.push_back(Cut("pH " + Fix(s->PH) + "   " + Field(s->PHCompound) + "    " + Eng(s->Osmolarity) + " Osmol"));
  for (int32_t i = 1; i <= ChemicalCount(s); ++i) {
    const ChemicalRecord& c = ChemicalAt(s, i);
    lines.push_back(Cut(Eng(c.Concentration) + "M  " + Field(c.Name)));
  }
  return lines;
}

std::vector<std::string> IgorLines(SolutionRecord* s) {
  // Two two-point waves draw a horizontal line from (0,0) to (1,0). Tags then sit above it: index
  // and name at Y=10, details at Y=5. Chemical k goes at Y=-5k, so the third sits at Y=-15. These
  // lines are not cut to 159 characters.
  std::vector<std::string> lines = {"IGOR", "WAVES xline", "BEGIN", "0", "1", "END", "WAVES yline", "BEGIN", "0", "0",
                                    "END", "X Display yline vs xline",
                                    "X Modify rgb=(0,0,0),lsize=0.4,noLabel=2,axThick=0"};
  lines.push_back("X Tag/A=LC/F=0/L=0/X=0/Y=10 yline,0,\"\\Z08\\f01" + Int(s->Index, 0) + "\\t " + Field(s->Name) +
                  "\"");
  lines.push_back("X Tag/A=LC/F=0/L=0/X=0/Y=5 yline,0,\"\\Z06\\f00 pH " + Fix(s->PH) + " (" + Field(s->PHCompound) +
                  "), " + Eng(s->Osmolarity) + " Osmol, " + Field(s->ValueName) + ":" + Eng(s->Value) + "\"");
  for (int32_t k = 1; k <= ChemicalCount(s); ++k) {
    const ChemicalRecord& c = ChemicalAt(s, k);
    lines.push_back("X Tag/A=LC/F=0/L=0/X=0/Y=" + Int(-5 * k, 0) + " yline,0,\"\\Z06\\f00" + Eng(c.Concentration) +
                    "M\\t" + Field(c.Name) + "\"");
  }
  lines.push_back("X Layout Graph0");
  lines.push_back("X Modify trans=1, frame=0");
  return lines;
}

std::vector<std::string> ListingLines() {
  // The header names the base file from the settings even when the shown tree is a data file's
  // tree; each solution's index is right-aligned in width 9.
  std::vector<std::string> lines = {Field(Settings_Setup.SolBaseFile), Now()};
  SolutionRootRecord* root = ShownRoot_SolutionDialog;
  const int32_t n = root == nullptr ? 0 : Entries_Tree(root);
  for (int32_t i = 1; i <= n; ++i) {
    auto* s = static_cast<SolutionRecord*>(Get_Tree(root, i));
    lines.push_back(Cut(Int(s->Index, 9) + "  " + Field(s->Name)));
  }
  return lines;
}

// The export file name with this extension in place of its own.
void ProposeName(const char* extension, char (&path)[256]) {
  // With no earlier export name, the base file name seeds it.
  if (ExportFileName_SolutionDialog[0] == '\0')
    Assign_Strings(ExportFileName_SolutionDialog, Ref(Settings_Setup.SolBaseFile));
  std::string name = Field(ExportFileName_SolutionDialog);
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  // Only a dot after the last slash starts an extension. "dir/sol.base" becomes "dir/sol.asc",
  // while "dir.v2/sol" becomes "dir.v2/sol.asc".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
  name += extension;
  Assign_Strings(path, Ref(name));
}

bool Exists(const char* path) {
  char full[256] = "";
  // A path that cannot be resolved, or that names a folder, counts as missing.
  if (!FullPath_IOBase(Ref(path), full)) return false;
  FileInfo_SysFiles info{};
  return GetInfo_SysFiles(full, info) == NoErr_SysFiles && info.Exists && !info.IsFolder;
}

bool ReadWhole(const char* path, std::string& content) {
  ByteFile file{};
  if (!Open_IOBytes(Ref(path), nullptr, 33, file)) return false;
  int32_t length = 0;
  bool ok = GetLength_IOBytes(file, length) && length >= 0;
  if (ok) {
    content.assign(size_t(length), '\0');
    int32_t count = length;
    // A short read counts as failure; the file is closed on every path after a successful open.
    ok = Read_IOBytes(file, count, content.data()) && count == length;
  }
  Close_IOBytes(file);
  return ok;
}

// Writes the label lines to a chosen file: appended, or the file anew. The
// question has its own button for replacing; Cancel writes nothing.
void WriteLabelFile(const char* extension, const char* prompt, const std::vector<std::string>& lines, bool igor) {
  char path[256] = "";
  ProposeName(extension, path);
  if (!SelectFile_FileIO(StringRef(path), Ref(prompt), Ref(extension), 0, 0)) return;
  Assign_Strings(ExportFileName_SolutionDialog, Ref(path));
  std::string content;
  // Appending reads the old content first, because the whole file is then rewritten as old content
  // plus new lines; Replace leaves the content empty.
  if (Exists(path)) {
    const int32_t answer = Choice_Alert("File exists - Append", "Yes", "Replace", "Cancel", 1);
    // Answer 1 is Append ("Yes") and 2 is Replace; anything else cancels.
    if (answer != 1 && answer != 2) return;
    if (answer == 1 && !ReadWhole(path, content)) {
      OK_Alert("Problems opening label file ");
      return;
    }
  }
  char lineEnd[4] = "";
  int32_t count = 0;
  LineEndMode_To_LineEndChars_IOBase(lineEnd, count);
  // The line end of the current mode follows every line, the last one included.
  for (const std::string& line : lines) content += line + lineEnd;
  int32_t written = int32_t(content.size());
  // A failed save, or one that wrote fewer bytes than the content holds, alerts in a dialog for
  // Igor files and on the terminal for ASCII files.
  if (!SaveFile_IOBytes(Ref(path), nullptr, written, content.data()) || written != int32_t(content.size())) {
    if (igor) {
      OK_Alert("Problems while closing label file ");
    } else {
      WriteAlertLine_TermIO("Problems while closing label file ");
    }
  }
}

void ToNotebook(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) WriteLine_TermIO(Ref(line));
}

int32_t PrintFont() { return GetFont_Graphics(Ref(PrintFont_SolutionDialog)); }

// Prints one page with the same label twice side by side. The left copy is at x 0 and the right
// copy at x 0.5 in smaller type. With integer division, t=10 gives title/body sizes 10/7 on the
// left and 7/5 on the right.
void PrintLabel(SolutionRecord* s) {
  if (!NewJob_Printer()) return;
  if (!StartPage_Printer(nullptr)) {
    CloseJob_Printer();
    return;
  }
  // On failure the page and job are closed in the reverse order of opening.
  GraphicsWindow* area = CreateWindow_Graphics(PageWindow_Printer(), 0.1, 0.1, 0.9, 0.95);
  if (area == nullptr) {
    OK_Alert("Creation of window failed.");
    ClosePage_Printer();
    CloseJob_Printer();
    return;
  }
  // With unit scaling, coordinates are fractions of the area; y counts down from 0.98, and h is
  // the line step, w the rule width.
  SetScaling_Graphics(area, 0.0, 0.0, 1.0, 1.0);
  const int32_t t = PrintTextSize_SolutionDialog;
  struct Column {
    double x;
    int32_t title;
    int32_t body;
    double h;
    double w;
  };
  const Column columns[2] = {{0.0, t, 8 * t / 11, 0.013, 0.38}, {0.5, 8 * t / 11, 6 * t / 11, 0.010, 0.30}};
  for (int32_t c = 0; c < 2; ++c) {
    const Column& k = columns[c];
    double y = 0.98;
    SetFont_Graphics(area, PrintFont(), k.title, 0);
    Text_Graphics(area, k.x, y, Ref(Int(s->Index, 9) + "  " + Field(s->Name)));
    y -= 1.3 * k.h;
    SetFont_Graphics(area, PrintFont(), k.body, 0);
    std::string ph = "pH " + Fix(s->PH) + " (" + Field(s->PHCompound);
    // Unlike the text label, the printed label leaves out a zero osmolarity.
    ph += s->Osmolarity != 0.0 ? "), " + Eng(s->Osmolarity) + " Osmol" : ")";
    Text_Graphics(area, k.x, y, Ref(ph));
    y -= k.h;
    Text_Graphics(area, k.x, y, Ref(Field(s->ValueName) + ":" + Eng(s->Value)));
    y -= 0.5 * k.h;
    Line_Graphics(area, k.x, y, k.x + k.w, y);
    y -= 1.4 * k.h;
    // Only the left copy gets the Ingredient/Conc header.
    if (c == 0) {
      Text_Graphics(area, k.x, y, "Ingredient");
      Text_Graphics(area, k.x + 0.78 * k.w, y, "Conc");
      y -= 0.5 * k.h;
      Line_Graphics(area, k.x, y, k.x + k.w, y);
      y -= 1.4 * k.h;
    }
    for (int32_t i = 1; i <= ChemicalCount(s); ++i) {
      const ChemicalRecord& chemical = ChemicalAt(s, i);
      Text_Graphics(area, k.x, y, Ref(Field(chemical.Name)));
      // The magnitude letter stands apart from the number and joins the unit.
      std::string conc = Eng(chemical.Concentration);
      // The last character is set apart whatever it is.
      if (!conc.empty()) conc.insert(conc.size() - 1, " ");
      Text_Graphics(area, k.x + 0.78 * k.w, y, Ref(conc + "M"));
      y -= k.h;
    }
    // Stepping back half a line puts the rule just under the last chemical.
    y += 0.5 * k.h;
    Line_Graphics(area, k.x, y, k.x + k.w, y);
    y -= 1.4 * k.h;
    Text_Graphics(area, k.x, y, Ref(Now()));
  }
  // The drawing window goes before the page and the job are closed.
  RemoveWindow_Graphics(area);
  ClosePage_Printer();
  CloseJob_Printer();
}

}  // namespace

// Nothing happens while no solution is shown; unknown entries are ignored, and the lines are built
// afresh on each call.
void ExportLabel_SolutionDialog(int32_t entry) {
  SolutionRecord* s = ShownSolution_SolutionDialog;
  if (s == nullptr) return;
  switch (entry) {
    case 1: WriteLabelFile(".asc", "Select ASCII Label File:", LabelLines(s), false); break;
    case 2: PrintLabel(s); break;
    case 3: WriteLabelFile(".itx", "Select Igor Label File:", IgorLines(s), true); break;
    case 4: ToNotebook(LabelLines(s)); break;
    default: break;
  }
}

void ExportListing_SolutionDialog(int32_t entry) {
  if (ShownRoot_SolutionDialog == nullptr) return;
  const std::vector<std::string> lines = ListingLines();
  // The notebook gets a blank line before the listing.
  if (entry == 3) {
    WriteLn_TermIO();
    ToNotebook(lines);
    return;
  }
  if (entry != 1 && entry != 2) return;
  // The file and printer paths share one text buffer, deleted at the end even when the file choice
  // is cancelled.
  BufferDescriptor* buffer = Create_Buffer("SolutionTextBuffer", BufferOrganization::text);
  if (buffer == nullptr) return;
  for (const std::string& line : lines) Append_BufferText(buffer, Ref(line));
  if (entry == 1) {
    char path[256] = "";
    ProposeName(".list", path);
    if (SelectFile_FileIO(StringRef(path), "Select ASCII Listing File:", ".list", 0, 0)) {
      Assign_Strings(ExportFileName_SolutionDialog, Ref(path));
      // A nonzero result from Text_Store is treated as an error.
      if (Text_Store(buffer, Ref(path), nullptr) != 0) IOError_Alert("Error storing Listing file");
    }
  } else if (NewJob_Printer()) {
    PrintBuffer_Printer(buffer, PrintFont(), PrintTextSize_SolutionDialog);
    CloseJob_Printer();
  }
  Delete_Buffer(buffer);
}
