/*
 * Loads a help file of tip lines into one block buffer, cuts it into titles and texts in place,
 * sizes each tip, and shows a tip window beside the mouse over dialog items. LoadFile_HelpDialog
 * checks the header and font lines, makes the window, and then measures every tip in a 1x1
 * off-screen port. ItemDescr entries point into HelpBuffer, so the buffer must live as long as the
 * tips do. HandleHelp_HelpDialog runs on each event: it finds the item under the mouse, fills
 * TitleBuffer and TextBuffer, which the window is bound to, and places the window. Entry 0 of
 * ItemDescr holds the default size, used when no file is loaded and in mouse-position mode.
 */
#include "appenv/HelpDialog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "appenv/Alert.h"
#include "appenv/Graphics.h"
#include "appenv/MacEnv.h"
#include "appenv/Mouse.h"
#include "runtime/Buffer.h"
#include "runtime/Decode.h"
#include "runtime/Encode.h"
#include "runtime/TermIO.h"
#include "storage/IOBase.h"
#include "storage/Load.h"

namespace {

// Hook defaults: no item is ever found, so a loaded file stores no tips.
bool NoDialogItem(ConstStringRef, DialogRecord*&, int32_t&) { return false; }
int32_t MacrosVersion() { return CombinedNames_MacEnv ? 920 : 900; }
void NoSetHelpIndex(DialogRecord*, int32_t, int32_t) {}
int32_t NoHelpIndex(DialogRecord*, int32_t) { return 0; }
int32_t NoWindowRight(DialogRecord*) { return 0; }
DialogRecord* NoDialogAt(GfxPoint, GfxPoint&) { return nullptr; }
int32_t NoLastItem(DialogRecord*) { return 0; }
bool NotVisible(DialogRecord*, int32_t) { return false; }
void NoItemRect(DialogRecord*, int32_t, GfxRect& rect) { rect = GfxRect{0, 0, 0, 0}; }
void NoItemNames(DialogRecord*, int32_t, StringRef dialogName, StringRef itemName) {
  Clear_Strings(dialogName);
  Clear_Strings(itemName);
}
uint32_t NoKeys() { return 0; }
// Default spacing is the size plus 3, so 10-point text gives 13.
int32_t LineSpacing(int32_t size) { return size + 3; }
// Reports success with a null dialog, so loading goes on, HelpDialogExists becomes true, and every
// later hook is handed nullptr.
bool NoWindow(const TipWindowSetup&, DialogRecord*& dialog) {
  dialog = nullptr;
  return true;
}
void NoParams(DialogRecord*, const WindowParameters&) {}
void NoDialogOp(DialogRecord*) {}
void NoShutdown(DialogRecord*& dialog) { dialog = nullptr; }

}  // namespace

bool (*Hook_GetDialogItem_MacrosTools)(ConstStringRef, DialogRecord*&, int32_t&) = NoDialogItem;
int32_t (*Hook_MacrosVersion_MacrosTools)() = MacrosVersion;
void (*Hook_SetHelpIndex_ModDialog)(DialogRecord*, int32_t, int32_t) = NoSetHelpIndex;
int32_t (*Hook_GetHelpIndex_ModDialog)(DialogRecord*, int32_t) = NoHelpIndex;
int32_t (*Hook_WindowRight_ModDialog)(DialogRecord*) = NoWindowRight;
DialogRecord* (*Hook_DialogAt_ModDialogTools)(GfxPoint, GfxPoint&) = NoDialogAt;
int32_t (*Hook_LastItem_ModDialog)(DialogRecord*) = NoLastItem;
bool (*Hook_IsVisible_ModDialog)(DialogRecord*, int32_t) = NotVisible;
void (*Hook_GetItemRect_ModDialog)(DialogRecord*, int32_t, GfxRect&) = NoItemRect;
void (*Hook_GetItemNames_ModDialog)(DialogRecord*, int32_t, StringRef, StringRef) = NoItemNames;
uint32_t (*Hook_KeyDown_ModDialog)() = NoKeys;
int32_t (*Hook_DefaultLineSpacing_ModDialogUt)(int32_t) = LineSpacing;
bool (*Hook_Initialize_ModDialog)(const TipWindowSetup&, DialogRecord*&) = NoWindow;
void (*Hook_SetWindowParameters_ModDialog)(DialogRecord*, const WindowParameters&) = NoParams;
void (*Hook_BringToFront_ModDialog)(DialogRecord*) = NoDialogOp;
void (*Hook_Update_ModDialog)(DialogRecord*) = NoDialogOp;
void (*Hook_Hide_ModDialog)(DialogRecord*) = NoDialogOp;
void (*Hook_Shutdown_ModDialog)(DialogRecord*&) = NoShutdown;

namespace {

constexpr char CR = 13;
constexpr char LF = 10;
constexpr int32_t DefaultHeight = 28;
constexpr int32_t DefaultWidth = 144;
constexpr int32_t OneLineMost = 216;
constexpr int32_t Margin = 24;
constexpr int32_t MostSize = 400;
constexpr int16_t TipFontSize = 10;
constexpr uint8_t Bold = 1;
constexpr uint32_t ControlKeyBit = 1u << 4;

struct TipEntry {
  const char* title;  // in HelpBuffer
  const char* text;
  int32_t height;
  int32_t width;
};

bool ShowHelp = false;
bool FileIsLoaded = false;
bool ShowMousePos = false;
BufferDescriptor* HelpBuffer = nullptr;
std::array<TipEntry, MaxTips_HelpDialog + 1> ItemDescr{};
char FontName[40] = "Paladino";
WindowParameters WindowParams{0, 0, 0, 0, -1, TipFontSize};
char TitleBuffer[128] = "empty";
char TextBuffer[512] = "empty";
DialogRecord* HelpDialog = nullptr;
bool HelpDialogExists = false;
GfxPoint LastLocation{-1, -1};
DialogRecord* LastDialog = nullptr;
int32_t LastItem = -1;

ConstStringRef Ref(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }
ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

// Scales a layout size by the screen factor, rounding to nearest; 28 at factor 1.5 gives 42.
int32_t ScaleCoord(int32_t x) { return int32_t(std::lround(double(x) * ScreenFactor_MacEnv)); }

// Saturates instead of wrapping, so 40000 becomes 32767 and -40000 becomes -32768.
int16_t Clamp16(int32_t x) { return int16_t(std::clamp<int32_t>(x, -32768, 32767)); }

// Keeps what follows the last '/', so "/a/b/help.txt" gives "help.txt"; a path without '/' is
// returned whole.
std::string FileNameOnly(ConstStringRef path) {
  const std::string p(path.Chars, size_t(Length_Strings(path)));
  const size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

void Alert(const char* message) { OK_Alert(Ref(message)); }

// ---- Reading the file in place ----

bool IsLineEnd(char c) { return c == CR || c == LF; }

// Passes the rest of the line and every line end behind it.
void SkipLine(char* text, int32_t& pos) {
  while (text[pos] != 0 && !IsLineEnd(text[pos])) ++pos;
  while (IsLineEnd(text[pos])) ++pos;
}

// Each line that starts with ';' is a comment, and any run of them is passed over.
void SkipComments(char* text, int32_t& pos) {
  while (text[pos] == ';') SkipLine(text, pos);
}

enum class FieldEnd { delimiter, lineEnd, textEnd };

// Cuts a field out in place: it runs to its delimiter (overwritten with NUL
// and passed), to the line end (whose characters become NULs and are
// passed), or to the end of the text.
FieldEnd Localize(char* text, int32_t& pos, char delimiter, const char*& field) {
  field = text + pos;
  while (text[pos] != 0 && text[pos] != delimiter && !IsLineEnd(text[pos])) ++pos;
  if (text[pos] == 0) return FieldEnd::textEnd;
  if (text[pos] == delimiter) {
    text[pos++] = 0;
    return FieldEnd::delimiter;
  }
  while (IsLineEnd(text[pos])) text[pos++] = 0;
  return FieldEnd::lineEnd;
}

// Folds only ASCII lower case to upper case, and only when anyCase is set; a shorter s fails at
// its NUL because the prefix still has characters.
bool StartsWith(const char* s, const char* prefix, bool anyCase) {
  for (; *prefix != 0; ++s, ++prefix) {
    char a = *s, b = *prefix;
    if (anyCase) {
      if (a >= 'a' && a <= 'z') a = char(a - 32);
      if (b >= 'a' && b <= 'z') b = char(b - 32);
    }
    if (a != b) return false;
  }
  return true;
}

// ---- Measuring ----

GfxPort* MeasurePort = nullptr;

// Measures with the current port's font, size and face, so it must run while MeasurePort is set
// up; the 24-pixel margin is included in the result.
int32_t GetTextWidth(const char* text, int32_t length, bool bold) {
  TextFace_Gfx(bold ? Bold : 0);
  const int32_t w = TextWidth_Gfx(text, 0, Clamp16(length));
  return w + Margin;
}

int32_t GetTextWidth(const char* text, bool bold) {
  return GetTextWidth(text, int32_t(std::strlen(text)), bold);
}

// Sets entry 0 lazily and only once, from the scaled 28 x 144 defaults.
void EnsureDefaultSize() {
  if (ItemDescr[0].height == 0 && ItemDescr[0].width == 0) {
    ItemDescr[0].height = ScaleCoord(DefaultHeight);
    ItemDescr[0].width = ScaleCoord(DefaultWidth);
  }
}

// The size of tip n; a text too wide for one line is broken into lines at
// blanks by CRs written into it.
void ComputeSize(TipEntry& entry, DialogRecord* dialog) {
  // Widths are chosen in unscaled pixels: at least 144, widened to the bold title, and widened to
  // the text when it fits on one line of at most 216.
  int32_t w = DefaultWidth;
  const int32_t titleWidth = GetTextWidth(entry.title, true);
  if (titleWidth > w) w = titleWidth;
  const int32_t t = GetTextWidth(entry.text, false);
  if (w < t && t <= OneLineMost) w = t;
  if (w >= t) {
    entry.width = ScaleCoord(w);
    entry.height = ScaleCoord(DefaultHeight);
    return;
  }
  // Example of the growth loop with t = 500 and w = 144: (499 / 144) + 1 = 4 lines, so w grows to
  // 180; then (499 / 180) + 1 = 3 and k + 1 = 3, so the loop stops at 180. The cap is the window's
  // right edge plus 12, or 400 if that is smaller.
  const int32_t most = std::min(Hook_WindowRight_ModDialog(dialog) + 12, MostSize);
  for (int32_t k = 1;; ++k) {
    if (k + 1 >= (t - 1) / w + 1) break;
    w = (w * 5) / 4;
    if (w > most) {
      w = most;
      break;
    }
  }
  // The text lives in HelpBuffer, so breaking a line means overwriting its blank with CR in place.
  char* text = const_cast<char*>(entry.text);
  const int32_t length = int32_t(std::strlen(text));
  int32_t lineStart = 0;
  int32_t lines = 1;
  int32_t widest = titleWidth;
  int32_t wordStart = 0;
  while (wordStart < length) {
    int32_t wordEnd = wordStart;
    while (wordEnd < length && text[wordEnd] != ' ') ++wordEnd;
    // A word is moved to a new line only when it is not the line's first word; the line measured
    // for widest stops before the blank that becomes CR.
    if (wordStart > lineStart &&
        GetTextWidth(text + lineStart, wordEnd - lineStart, false) > w) {
      widest = std::max(widest, GetTextWidth(text + lineStart, wordStart - 1 - lineStart, false));
      text[wordStart - 1] = CR;
      lineStart = wordStart;
      ++lines;
    }
    wordStart = wordEnd + 1;
  }
  widest = std::max(widest, GetTextWidth(text + lineStart, length - lineStart, false));
  // A single word wider than the box cannot be broken: the box grows to hold
  // it, up to the largest tip.
  if (widest > 0 && widest != w) w = std::min(widest, std::max(w, MostSize));
  entry.width = w;
  // For example 3 lines at spacing 13 give 13 * 2 + 28 = 54; the height never exceeds 400.
  entry.height =
      std::min(Hook_DefaultLineSpacing_ModDialogUt(TipFontSize) * (lines - 1) + DefaultHeight,
               MostSize);
}

bool CreateTipWindow() {
  // The buffer limits of 127 and 511 are one below the arrays' sizes of 128 and 512.
  const TipWindowSetup setup{"Tooltips", "Tooltips", 3, WindowParams,
                             TitleBuffer, 127, TextBuffer, 511};
  DialogRecord* dialog = nullptr;
  if (!Hook_Initialize_ModDialog(setup, dialog)) return false;
  HelpDialog = dialog;
  HelpDialogExists = true;
  return true;
}

void ResolveFont() {
  // The font stays -1 until this runs; measuring later maps a negative font to 0.
  WindowParams.font = Clamp16(GetFont_Graphics(Ref(FontName)));
  WindowParams.size = TipFontSize;
}

// ---- Showing ----

void Hide() {
  if (HelpDialogExists) Hook_Hide_ModDialog(HelpDialog);
  // The final assignment makes the current mouse position the last one, so HandleHelp_HelpDialog
  // shows nothing again until the mouse moves or the control state changes.
  LastLocation = GfxPoint{-1, -1};
  LastDialog = nullptr;
  LastItem = -1;
  LastLocation = theEvent_MacEnv.where;
}

bool FindItemUnderMouse(GfxPoint where, DialogRecord*& dialog, int32_t& item, GfxPoint& local) {
  dialog = Hook_DialogAt_ModDialogTools(where, local);
  if (dialog == nullptr) return false;
  const int32_t last = Hook_LastItem_ModDialog(dialog);
  // Item numbers run from 1 to the last item. Outside mouse-position mode, items without a help
  // index are skipped, and the first visible item whose rectangle holds the point wins.
  for (item = 1; item <= last; ++item) {
    if (!ShowMousePos && Hook_GetHelpIndex_ModDialog(dialog, item) < 1) continue;
    if (!Hook_IsVisible_ModDialog(dialog, item)) continue;
    GfxRect r;
    Hook_GetItemRect_ModDialog(dialog, item, r);
    if (PtInRect_Gfx(local, r)) return true;
  }
  return false;
}

void SetTipText(DialogRecord* dialog, int32_t item, GfxPoint local) {
  // Mouse-position mode: for item 3 at local (12, 40) the title becomes "Dialog  Item (3)", or
  // "Item (3)" with combined names, and the text becomes "x = 12,  y = 40".
  if (ShowMousePos) {
    char dialogName[64] = "", itemName[64] = "";
    Hook_GetItemNames_ModDialog(dialog, item, StringRef(dialogName), StringRef(itemName));
    Clear_Strings(TitleBuffer);
    if (!CombinedNames_MacEnv) {
      Concat_Strings(TitleBuffer, dialogName);
      Concat_Strings(TitleBuffer, "  ");
    }
    Concat_Strings(TitleBuffer, itemName);
    Concat_Strings(TitleBuffer, " (");
    Integer_Decode(item, TitleBuffer, 0);
    Concat_Strings(TitleBuffer, ")");
    Assign_Strings(TextBuffer, "x = ");
    Integer_Decode(local.h, TextBuffer, 0);
    Concat_Strings(TextBuffer, ",  y = ");
    Integer_Decode(local.v, TextBuffer, 0);
    return;
  }
  const int32_t index = Hook_GetHelpIndex_ModDialog(dialog, item);
  Clear_Strings(TitleBuffer);
  Clear_Strings(TextBuffer);
  // An index out of range, or one with no stored title, leaves both buffers empty.
  if (index < 1 || index > MaxTips_HelpDialog || ItemDescr[size_t(index)].title == nullptr) return;
  Assign_Strings(TitleBuffer, Ref(ItemDescr[size_t(index)].title));
  Assign_Strings(TextBuffer, Ref(ItemDescr[size_t(index)].text));
}

// The active screen: the largest rectangle clipped to it.
GfxRect ActiveScreen();

void PlaceAndShow(DialogRecord* dialog, int32_t item, GfxPoint where) {
  // Mouse-position mode and an unloaded file both use the default entry 0.
  int32_t index = ShowMousePos || !FileIsLoaded ? 0 : Hook_GetHelpIndex_ModDialog(dialog, item);
  if (index < 0 || index > MaxTips_HelpDialog) index = 0;
  if (index == 0) EnsureDefaultSize();
  const TipEntry& entry = ItemDescr[size_t(index)];
  const int32_t w = entry.width + 18;
  const int32_t h = entry.height;
  const GfxRect screen = ActiveScreen();
  // The window goes 12 pixels right of and 4 below the mouse, and flips when it would pass the
  // screen; with h = 900, w = 200 and a right edge of 1024, 1112 > 1024 puts its left at 900 - 200
  // - 4 = 696.
  int32_t left = where.h + 12;
  int32_t top = where.v + 4;
  if (where.h + w + 12 > screen.right) left = where.h - w - 4;
  if (where.v + h + 4 > screen.bottom) top = where.v - h - 4;
  WindowParams.left = Clamp16(left);
  WindowParams.top = Clamp16(top);
  WindowParams.right = Clamp16(left + w);
  WindowParams.bottom = Clamp16(top + h);
  if (HelpDialogExists) {
    Hook_SetWindowParameters_ModDialog(HelpDialog, WindowParams);
  } else if (!CreateTipWindow()) {
    return;
  }
  Hook_BringToFront_ModDialog(HelpDialog);
  Hook_Update_ModDialog(HelpDialog);
}

}  // namespace

// Puts every piece of module state back to its initial value, entry 0 included, so the module
// starts again with nothing loaded.
void InitModule_HelpDialog() {
  ShowHelp = false;
  FileIsLoaded = false;
  ShowMousePos = false;
  HelpBuffer = nullptr;
  ItemDescr.fill(TipEntry{nullptr, nullptr, 0, 0});
  Assign_Strings(FontName, "Paladino");
  WindowParams = WindowParameters{0, 0, 0, 0, -1, TipFontSize};
  Assign_Strings(TitleBuffer, "empty");
  Assign_Strings(TextBuffer, "empty");
  HelpDialog = nullptr;
  HelpDialogExists = false;
  LastLocation = GfxPoint{-1, -1};
  LastDialog = nullptr;
  LastItem = -1;
}

bool LoadFile_HelpDialog(ConstStringRef fileName) {
  // Cleared first, so any failure below leaves no file loaded.
  FileIsLoaded = false;
  // A second load replaces the first: the old texts go with their buffer.
  if (HelpBuffer != nullptr) {
    Delete_Buffer(HelpBuffer);
    for (size_t i = 1; i < ItemDescr.size(); ++i) ItemDescr[i] = TipEntry{nullptr, nullptr, 0, 0};
  }
  HelpBuffer = Create_Buffer("HelpFileBuffer", BufferOrganization::block);
  if (HelpBuffer == nullptr) {
    Alert("HelpFile - Unable to create input buffer.");
    return false;
  }
  const std::string quotedName = "Loading \"" + FileNameOnly(fileName) + "\"";
  int32_t length = 0;
  // A nonzero result is a read failure, reported with the file name.
  if (BlockRead_Load(fileName, nullptr, HelpBuffer, length) != 0) {
    IOError_Alert(Ref(quotedName));
    return false;
  }
  BufferOrganization organization;
  void* data = nullptr;
  int32_t size = 0;
  GetHeader_Buffer(HelpBuffer, organization, data, size);
  // An empty file leaves the block without data: it is empty, not unaddressable.
  if (size <= 0 || length <= 0) {
    Alert("HelpFile - file is empty.");
    return false;
  }
  if (data == nullptr) {
    Alert("HelpFile - Unable to address input buffer.");
    return false;
  }
  // Only the bytes the file gave are text: the block is rounded up, and its
  // rest holds whatever the heap last kept there.
  char* text = static_cast<char*>(data);
  // Example: a file of 100 bytes in a 128-byte block gets its NUL at index 100.
  text[length < size ? length : size - 1] = 0;
  int32_t pos = 0;
  SkipComments(text, pos);

  int32_t version = 0;
  if (StartsWith(text + pos, "HELP-FILE", false)) {
    // Only the first 127 characters of the line count.
    char line[128];
    int32_t n = 0;
    while (n < 127 && text[pos + n] != 0 && !IsLineEnd(text[pos + n])) {
      line[n] = text[pos + n];
      ++n;
    }
    line[n] = 0;
    // "HELP-FILE" is 9 characters, so the number is read after them and any blanks; a version is
    // taken only when Integer_Encode returns a negative result, and otherwise it stays 0.
    int32_t at = 9;
    while (line[at] == ' ') ++at;
    int32_t value = 0;
    if (Integer_Encode(Ref(line + at), value) < 0) version = value;
    SkipLine(text, pos);
    SkipComments(text, pos);
  }
  // The file passes when its version matches the macros version, or when it has no header and
  // names are not combined; with combined names only 920 passes.
  if (!(version == Hook_MacrosVersion_MacrosTools() || (version == 0 && !CombinedNames_MacEnv))) {
    WriteAlertLine_TermIO("HelpFile - incorrect version.");
    Alert("HelpFile - incorrect version.");
    return false;
  }

  // The FONT line is matched in any case; up to 39 characters are copied, and the name starts
  // after "FONT:" and its blanks.
  if (StartsWith(text + pos, "FONT:", true)) {
    char line[40];
    int32_t n = 0;
    while (n < 39 && text[pos + n] != 0 && !IsLineEnd(text[pos + n])) {
      line[n] = text[pos + n];
      ++n;
    }
    line[n] = 0;
    int32_t at = 5;
    while (line[at] == ' ') ++at;
    Assign_Strings(FontName, Ref(line + at));
    SkipLine(text, pos);
    SkipComments(text, pos);
  }

  // The window is made first at a default size at (1, 1), so the font is resolved before measuring
  // starts.
  if (!HelpDialogExists) {
    ResolveFont();
    EnsureDefaultSize();
    WindowParams.left = 1;
    WindowParams.top = 1;
    WindowParams.right = Clamp16(1 + ItemDescr[0].width);
    WindowParams.bottom = Clamp16(1 + ItemDescr[0].height);
    if (!CreateTipWindow()) {
      Alert("HelpFile - window could not be created.");
      return false;
    }
  }

  GfxPort* saved = GetPort_Gfx();
  // The 1x1, 32-bit off-screen world exists only for text measurement; the previous port is
  // restored and the world disposed after the loop.
  if (NewGWorld_Gfx(MeasurePort, 32, GfxRect{0, 0, 1, 1}) != 0 || MeasurePort == nullptr) {
    Alert("HelpFile - unexpected error.");
    return false;
  }
  SetPort_Gfx(MeasurePort);
  TextFont_Gfx(WindowParams.font < 0 ? int16_t(0) : WindowParams.font);
  TextSize_Gfx(WindowParams.size);

  // Tips are numbered from 1; index 0 is kept for the default entry.
  int32_t n = 1;
  for (;;) {
    const char* descriptor = nullptr;
    // A line "descriptor;title;text" takes three cuts: two at ';' and the last to the line end,
    // because delimiter 0 never matches before the NUL test stops it.
    const FieldEnd end1 = Localize(text, pos, ';', descriptor);
    if (end1 == FieldEnd::textEnd || descriptor[0] == 0) break;
    DialogRecord* dialog = nullptr;
    int32_t item = 0;
    // "@" alone, or "@" followed by a blank, marks a menu-selection line, which is skipped like a
    // descriptor naming no dialog item.
    const bool menuSelection = descriptor[0] == '@' && (descriptor[1] == ' ' || descriptor[1] == 0);
    if (menuSelection || !Hook_GetDialogItem_MacrosTools(Ref(descriptor), dialog, item)) {
      // A line without its ";" has had its line end passed already: the
      // next line is a tip line of its own and must not be skipped with it.
      if (end1 == FieldEnd::delimiter) SkipLine(text, pos);
      continue;
    }
    if (end1 == FieldEnd::lineEnd) continue;  // a descriptor alone has no tip
    const char* title = nullptr;
    const FieldEnd end2 = Localize(text, pos, ';', title);
    if (end2 == FieldEnd::textEnd) break;
    const char* tipText = "";
    FieldEnd end3 = FieldEnd::lineEnd;
    // A line without its second ";" has a title and no text; the next line
    // stays a tip line of its own.
    if (end2 == FieldEnd::delimiter) end3 = Localize(text, pos, 0, tipText);
    // The limit is checked only after the line has been cut, so parsing stops at the 2001st valid
    // tip line.
    if (n > MaxTips_HelpDialog) {
      WriteAlertLine_TermIO(" ## Error: too many tool tips ## ");
      break;
    }
    Hook_SetHelpIndex_ModDialog(dialog, item, n);
    // Title and text point into HelpBuffer, and ComputeSize may then write CRs into the text.
    ItemDescr[size_t(n)] = TipEntry{title, tipText, DefaultHeight, DefaultWidth};
    ComputeSize(ItemDescr[size_t(n)], dialog);
    ++n;
    // The file's last line ends at the end of the text.
    if (end3 == FieldEnd::textEnd) break;
  }

  SetPort_Gfx(saved);
  DisposeGWorld_Gfx(MeasurePort);
  MeasurePort = nullptr;
  // With no tip stored, the load fails, but the window made above stays.
  if (n == 1) {
    const std::string message = quotedName + ": file is empty.";
    OK_Alert(Ref(message));
    return false;
  }
  FileIsLoaded = true;
  return true;
}

bool FileLoaded_HelpDialog() { return FileIsLoaded; }

bool DoShow_HelpDialog() { return ShowHelp; }

// Turning tips off hides any shown tip, and the help cursor always follows the new state.
void Toggle_HelpDialog() {
  ShowHelp = !ShowHelp;
  if (!ShowHelp) Hide();
  SetHelpCursor_Mouse(ShowHelp);
}

void HandleHelp_HelpDialog(int32_t eventCode, int32_t /*value1*/, int32_t /*value2*/) {
  if (!ShowHelp) return;
  if (gInBackground_MacEnv) {
    Hide();
    return;
  }
  // Codes 1, 52, 53 and 54 leave the tip as it is, any other nonzero code hides it, and only code
  // 0 updates it.
  if (eventCode == 1 || eventCode == 52 || eventCode == 53 || eventCode == 54) return;
  if (eventCode != 0) {
    Hide();
    return;
  }
  const GfxPoint where = theEvent_MacEnv.where;
  const bool control = (Hook_KeyDown_ModDialog() & ControlKeyBit) != 0;
  // Nothing is redone while both the mouse position and the control-key state stay the same.
  if (where.h == LastLocation.h && where.v == LastLocation.v && control == ShowMousePos) return;
  ShowMousePos = control;
  DialogRecord* dialog = nullptr;
  int32_t item = 0;
  GfxPoint local{0, 0};
  if (!FindItemUnderMouse(where, dialog, item, local)) {
    Hide();
    return;
  }
  SetTipText(dialog, item, local);
  PlaceAndShow(dialog, item, where);
  LastLocation = where;
  LastDialog = dialog;
  LastItem = item;
}

void Shutdown_HelpDialog() {
  // Deleting the buffer invalidates every title and text pointer, so all entries, entry 0
  // included, are cleared together.
  if (HelpBuffer != nullptr) Delete_Buffer(HelpBuffer);
  for (auto& e : ItemDescr) e = TipEntry{nullptr, nullptr, 0, 0};
  if (HelpDialogExists) Hook_Shutdown_ModDialog(HelpDialog);
  HelpDialog = nullptr;
  HelpDialogExists = false;
  SetHelpCursor_Mouse(false);
}

namespace {

GfxRect ActiveScreen() {
  // Starts from the largest 16-bit rectangle and lets the window module clip it to the active
  // screen; the result is reordered into GfxRect's top, left, bottom, right fields.
  WindowParameters largest{-32768, -32768, 32767, 32767, TipFontSize, TipFontSize};
  ClipToActiveScreen_ModWindow(largest);
  return GfxRect{largest.top, largest.left, largest.bottom, largest.right};
}

}  // namespace
