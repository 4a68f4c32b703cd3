/*
 * Moves text and pictures between the program and the system clipboard. Outgoing text is gathered
 * from the "Edit.Paste" buffer into one string with a carriage return between lines. Incoming text
 * is split on carriage returns, with line feeds dropped, and appended to the buffer made by
 * Create_Buffer. Each put clears the clipboard first, so it holds only the new content. Clipboard
 * failures are written to the terminal with their result code and do not stop the caller.
 */
#include "appenv/ScrapUtil.h"

#include <string>
#include <vector>

#include "appenv/Graphics.h"
#include "platform/ui/UiClipboard.h"
#include "runtime/BufferText.h"
#include "runtime/TermIO.h"

namespace {

constexpr char PasteBufferName[] = "Edit.Paste";
// Longer clipboard lines are broken. A 600-character line becomes lines of 256, 256 and 88
// characters. A line of exactly 256 followed by CR gives one line, not an extra empty one.
constexpr int32_t GetLineLimit = 256;
constexpr char CR = 13;
constexpr char LF = 10;

void ReportFailure(ConstStringRef message, int32_t code) {
  WriteString_TermIO(message);
  WriteInt_TermIO(code, 12);
  WriteLn_TermIO();
}

// Every line whole, a carriage return between lines; an empty last line adds
// nothing, so a buffer ending in an empty line gives text ending in CR.
std::string CollectText(BufferDescriptor* buffer) {
  std::string text;
  const int32_t count = buffer != nullptr ? RecordCount_BufferText(buffer) : 0;
  for (int32_t n = 1; n <= count; ++n) {
    const int32_t length = RecordLength_BufferText(buffer, n);
    // The zeroed array has one byte more than the record, so the line read in is always
    // terminated. Only as much as Length_Strings reports is appended.
    std::vector<char> line(size_t(length) + 1, 0);
    Get_BufferText(buffer, n, StringRef(line.data(), length));
    text.append(line.data(), size_t(Length_Strings(ConstStringRef(line.data(), length))));
    if (n < count) text.push_back(CR);
  }
  return text;
}

// CR ends a line and LF is skipped, so CR LF and a lone CR both end exactly one line, and a lone
// LF ends none. Empty text still yields one empty line.
void SplitIntoLines(const std::string& text, BufferDescriptor* buffer) {
  std::string line;
  for (const char ch : text) {
    if (ch == CR) {
      Append_BufferText(buffer, ConstStringRef(line.c_str(), int32_t(line.size())));
      line.clear();
    } else if (ch != LF) {
      if (int32_t(line.size()) == GetLineLimit) {
        Append_BufferText(buffer, ConstStringRef(line.c_str(), int32_t(line.size())));
        line.clear();
      }
      line.push_back(ch);
    }
  }
  // The text after the last CR is always appended. Text ending in CR therefore ends with an empty
  // line, which is the reverse of CollectText.
  Append_BufferText(buffer, ConstStringRef(line.c_str(), int32_t(line.size())));
}

}  // namespace

void PutPasteBuffer_ScrapUtil() {
  // Lookup_Buffer can give nullptr for a missing buffer, and CollectText then yields empty text,
  // so the clipboard is cleared and given empty text.
  const std::string text = CollectText(Lookup_Buffer(PasteBufferName));
  ZeroScrap_UiClipboard();
  const int32_t result = PutText_UiClipboard(text);
  if (result != NoErr_UiClipboard) ReportFailure("ERROR in AddScrapText: PutScrapFlavor failed!", result);
}

BufferDescriptor* GetPasteBuffer_ScrapUtil() {
  BufferDescriptor* const buffer = Create_Buffer(PasteBufferName, BufferOrganization::text);
  if (buffer == nullptr) return nullptr;
  // A nullptr destination asks only for the size. No text on the clipboard, or a size of 0, leaves
  // the buffer empty without a report.
  const int32_t size = GetScrap_UiClipboard(nullptr, TextType_UiClipboard);
  if (size == NoTypeErr_UiClipboard || size == 0) return buffer;
  if (size < 0) {
    ReportFailure("ERROR in GetPasteBuffer: GetScrapFlavorSize failed!", size);
    // The buffer is returned even after a failed read. Callers get nullptr only when the buffer
    // itself could not be made.
    return buffer;
  }
  std::vector<uint8_t> bytes;
  const int32_t read = GetScrap_UiClipboard(&bytes, TextType_UiClipboard);
  if (read < 0) {
    ReportFailure("ERROR in GetPasteBuffer: GetScrapFlavorData failed!", read);
    return buffer;
  }
  SplitIntoLines(std::string(bytes.begin(), bytes.end()), buffer);
  return buffer;
}

void PutPicture_ScrapUtil() {
  // With no recorded picture, the clipboard is left untouched rather than cleared.
  if (PictureHandle_Graphics == nullptr) return;
  ZeroScrap_UiClipboard();
  const int32_t result = PutPicture_UiClipboard(PictureHandle_Graphics);
  if (result != NoErr_UiClipboard) ReportFailure("ERROR in AddPicture: PutScrapFlavor failed!", result);
}

void ClearScrap_ScrapUtil() { ZeroScrap_UiClipboard(); }
