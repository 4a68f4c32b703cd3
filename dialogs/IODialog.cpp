/*
 * Stores a dialog's layout as a binary file and loads it back: a fixed header followed by one
 * fixed-length record per item, from item 0 up to lastItem. Store_IODialog scales the window and
 * item geometry by the inverse of the screen factor, fills the header and item records, and packs
 * them into one buffer with ConvertHeader_IODialog and ConvertItem_IODialog in mode 2.
 * Load_IODialog reads the whole file and runs ParseFile over copies of the items and header
 * fields, matching each record to an item by its name. The dialog takes over the copies only when
 * every check passes. An item's kind decides which variant fields occupy the bytes from offset 224
 * of its record.
 */
#include "dialogs/IODialog.h"

#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <vector>

#include "appenv/Alert.h"
#include "appenv/MacEnv.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "platform/sys/SysServices.h"
#include "platform/ui/UiWindows.h"
#include "runtime/Bytes.h"
#include "runtime/TermIO.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"

// Directory prefix that DefaultFileName_IODialog puts in front of every default layout name; it
// holds up to 255 characters plus the terminator.
char DiaFilesPath_IODialog[256] = "";

namespace {

// A layout file of a dialog with the largest item count and the largest record
// length we accept is far below this; anything longer is not a layout file.
constexpr int32_t MaxFileLength = 16 * 1024 * 1024;
constexpr int32_t MaxRecordLength = 64 * 1024;

// Rounds half away from zero: 2.5 gives 3 and -2.5 gives -3.
int16_t Round16(double value) { return int16_t(std::lround(value)); }

// Scales top, left, bottom, right by f the way the framework scales layouts:
// nothing near 1, else origin and size each rounded.
void ScaleRect(int16_t& top, int16_t& left, int16_t& bottom, int16_t& right, double f) {
  // A factor within 0.1% of 1 leaves the rectangle exactly as it is, so storing on an unscaled
  // screen keeps every coordinate.
  if (f >= 0.999 && f <= 1.001) return;
  // Size is taken before the origin moves and is rounded on its own, so a rectangle keeps a
  // consistent size: top 11, bottom 20, f 1.5 gives top 17 and height round(13.5) = 14, so bottom
  // is 31, where rounding 20 * 1.5 directly would give 30.
  const int16_t height = int16_t(bottom - top);
  const int16_t width = int16_t(right - left);
  top = Round16(top * f);
  left = Round16(left * f);
  bottom = int16_t(top + Round16(height * f));
  right = int16_t(left + Round16(width * f));
}

// A window rectangle is placed below the menu bar: it scales about that origin.
void ScaleWindowRect(const DialogFrame_ModDialogUt& frame, double f, int16_t (&file)[4]) {
  // The origin is removed before scaling and added back afterwards: with origin 20, top 120 and f
  // 0.5 the result is 20 + 50 = 70, not 60.
  const int16_t origin = int16_t(TopOrigin_ModDialogTools());
  int16_t top = int16_t(frame.top - origin);
  int16_t left = frame.left;
  int16_t bottom = int16_t(frame.bottom - origin);
  int16_t right = frame.right;
  ScaleRect(top, left, bottom, right, f);
  // The file keeps rectangles as left, top, right, bottom, unlike GfxRect's order of top, left,
  // bottom, right.
  file[0] = left;
  file[1] = int16_t(top + origin);
  file[2] = right;
  file[3] = int16_t(bottom + origin);
}

// Appends a NUL-terminated C string to text.
void Cat(StringRef text, const char* piece) { Concat_Strings(text, ConstStringRef(piece, int32_t(std::strlen(piece)))); }

// The message of the last file-system result after the alert's own words.
void AlertWithFileMessage(const char* prefix, ConstStringRef fileName, const char* reason) {
  // The text reads prefix, file name, "':   ", and then either the given reason or the message for
  // GetError_IOFiles(); the prefixes used end in an opening quote, so the name appears quoted.
  char text[512];
  Assign_Strings(text, ConstStringRef(prefix, int32_t(std::strlen(prefix))));
  Concat_Strings(text, fileName);
  Cat(text, "':   ");
  if (reason != nullptr) {
    Cat(text, reason);
  } else {
    char message[256];
    Message_IOFiles(GetError_IOFiles(), message);
    Concat_Strings(text, message);
  }
  OK_Alert(text);
}

// The question asked before a layout that does not fit is loaded; TRUE when the
// user lets it load. Asking it takes the place of the error alert.
bool AskToLoad(const char* conflict, ConstStringRef fileName, bool offerLoad, bool& alert) {
  char name[256];
  ExtractNameFromPath_IOBase(fileName, name);
  char text[512];
  Assign_Strings(text, ConstStringRef(conflict, int32_t(std::strlen(conflict))));
  Cat(text, " loading \"");
  Concat_Strings(text, name);
  Cat(text, "\":");
  if (!offerLoad) Cat(text, "\" loading aborted.");
  // Cleared so that the caller raises no second error alert after this question has been shown.
  alert = false;
  Beep_Alert();
  // Without the load offer the first button gets an empty label and only Abort remains; a result
  // of 1 means the first button was chosen.
  const char* load = offerLoad ? "Load" : "";
  const int32_t answer = Choice_Alert(text, ConstStringRef(load, int32_t(std::strlen(load))),
                                      ConstStringRef("Abort"), ConstStringRef(""), 2);
  return offerLoad && answer == 1;
}

// Drag2 items carry maxLength only when writing, so a load never sets maxLength for them.
bool CarriesMaxLength(uint8_t kind, bool writing) {
  return kind == FramedNumber_ItemKind || kind == Drag_ItemKind || kind == List_ItemKind ||
         kind == FramedList_ItemKind || (writing && kind == Drag2_ItemKind);
}

void ItemToFile(DialogItem& item, double f, DiaItem_IODialog& rec) {
  // The record is zeroed first, so any field the item's kind does not use is written as zero.
  rec = DiaItem_IODialog{};
  Assign_Strings(rec.name, item.name);
  rec.kind = item.kind;
  rec.isExecutable = item.isExecutable;
  rec.isVisibleItem = item.isVisibleItem;
  rec.isEnabled = item.isEnabled;
  rec.clickEdits = item.clickEdits;
  rec.keyChar = item.keyChar;
  rec.keyCode = item.keyCode;
  rec.keyModifiers = item.keyModifiers;
  // A password lives only in its variable: its text never reaches a file.
  if (!item.isPassword) Assign_Strings(rec.text, item.text);
  Assign_Strings(rec.unit, item.unit);
  rec.textH = item.textH;
  rec.textV = item.textV;
  // Unlike ScaleRect, text offsets are rounded whenever f is not exactly 1.
  if (f != 1.0) {
    rec.textH = Round16(item.textH * f);
    rec.textV = Round16(item.textV * f);
  }
  rec.font = item.font;
  rec.fontSize = item.fontSize;
  rec.textStyle = item.textStyle;
  rec.justification = item.justification;
  rec.isInverted = item.isInverted;
  rec.numberFormat = item.numberFormat;
  rec.zeroText = item.zeroText;
  rec.frontOnly = item.frontOnly;
  rec.anyModifier = item.anyModifier;
  rec.pane = item.pane;
  if (CarriesMaxLength(item.kind, true)) rec.maxLength = item.maxLength;
  rec.digits = item.digits;
  rec.lineSpacing = item.lineSpacing;
  rec.backColor[0] = item.backColor.red;
  rec.backColor[1] = item.backColor.green;
  rec.backColor[2] = item.backColor.blue;
  rec.scale = item.scale;
  int16_t top = item.frame.top, left = item.frame.left, bottom = item.frame.bottom, right = item.frame.right;
  ScaleRect(top, left, bottom, right, f);
  // The frame is stored in file order (left, top, right, bottom), while the check box below keeps
  // GfxRect order (top, left, bottom, right).
  rec.frame[0] = left;
  rec.frame[1] = top;
  rec.frame[2] = right;
  rec.frame[3] = bottom;
  if (HasHighColor_IODialog(item.kind)) {
    const RGBColor* colour = HighColor_IODialog(item);
    rec.highColor[0] = colour->red;
    rec.highColor[1] = colour->green;
    rec.highColor[2] = colour->blue;
  }
  if (item.kind == CheckBox_ItemKind || item.kind == MultiCheck_ItemKind) {
    GfxRect box = item.specific.check.box;
    ScaleRect(box.top, box.left, box.bottom, box.right, f);
    rec.box[0] = box.top;
    rec.box[1] = box.left;
    rec.box[2] = box.bottom;
    rec.box[3] = box.right;
    rec.boxStep = item.specific.check.step;
    rec.boxTextOffset = item.specific.check.textOffset;
    if (f != 1.0) {
      // The step is truncated while the offset is rounded: a step of 15 at f 0.5 stores 7, not 8.
      rec.boxStep = int16_t(std::trunc(item.specific.check.step * f));
      rec.boxTextOffset = Round16(item.specific.check.textOffset * f);
    }
    rec.firstLabel = item.specific.check.firstLabel;
  }
  if (item.kind == FramedNumber_ItemKind) Assign_Strings(rec.numberText, item.specific.number.numberText);
  if (item.kind == Drag_ItemKind) rec.drag = item.specific.drag;
  if (item.kind == List_ItemKind || item.kind == FramedList_ItemKind) {
    rec.secondKeyChar = item.specific.list.secondKeyChar;
    rec.secondKeyCode = item.specific.list.secondKeyCode;
  }
  rec.group = item.group;
  rec.ownPane = item.ownPane;
  rec.ownGroup = item.ownGroup;
}

// A stored drag state must be one the drag code can step with: finite factors,
// a resolution of no less than 0 and at least one pixel per step.
bool DragStateIsSound(const DragState_ModDialogUt& drag) {
  return std::isfinite(drag.resolution) && drag.resolution >= 0.0 && std::isfinite(drag.baseFactor) &&
         std::isfinite(drag.currentFactor) && std::isfinite(drag.factorMultiplier) && drag.pixelsPerStep >= 1;
}

// Applies a record to an item; kind, pane, group, ownPane and ownGroup stay the
// program's. FALSE when the record carries a drag state that cannot be used.
bool FileToItem(const DiaItem_IODialog& rec, DialogItem& item) {
  // The check uses the program's kind for the item, not the kind stored in the record, and it runs
  // before any field of the item changes.
  if (item.kind == Drag_ItemKind && !DragStateIsSound(rec.drag)) return false;
  item.isExecutable = rec.isExecutable;
  item.isVisibleItem = rec.isVisibleItem;
  item.isEnabled = rec.isEnabled;
  item.clickEdits = rec.clickEdits;
  item.keyChar = rec.keyChar;
  item.keyCode = rec.keyCode;
  item.keyModifiers = rec.keyModifiers;
  // A password item keeps its own text, which matches the record never storing it.
  if (!item.isPassword) Assign_Strings(item.text, rec.text);
  Assign_Strings(item.unit, rec.unit);
  item.textH = rec.textH;
  item.textV = rec.textV;
  item.font = rec.font;
  item.fontSize = rec.fontSize;
  item.textStyle = rec.textStyle;
  item.justification = rec.justification;
  item.isInverted = rec.isInverted;
  item.numberFormat = rec.numberFormat;
  item.zeroText = rec.zeroText;
  item.frontOnly = rec.frontOnly;
  item.anyModifier = rec.anyModifier;
  if (CarriesMaxLength(item.kind, false)) item.maxLength = rec.maxLength;
  item.digits = rec.digits;
  item.lineSpacing = rec.lineSpacing;
  item.backColor = RGBColor{rec.backColor[0], rec.backColor[1], rec.backColor[2]};
  item.scale = rec.scale;
  // The frame comes back from file order into GfxRect order with no scaling on load.
  item.frame = GfxRect{rec.frame[1], rec.frame[0], rec.frame[3], rec.frame[2]};
  if (HasHighColor_IODialog(item.kind)) *HighColor_IODialog(item) = RGBColor{rec.highColor[0], rec.highColor[1], rec.highColor[2]};
  if (item.kind == CheckBox_ItemKind || item.kind == MultiCheck_ItemKind) {
    item.specific.check.box = GfxRect{rec.box[0], rec.box[1], rec.box[2], rec.box[3]};
    item.specific.check.step = rec.boxStep;
    item.specific.check.textOffset = rec.boxTextOffset;
    item.specific.check.firstLabel = rec.firstLabel;
  }
  if (item.kind == FramedNumber_ItemKind) Assign_Strings(item.specific.number.numberText, rec.numberText);
  if (item.kind == Drag_ItemKind) item.specific.drag = rec.drag;
  if (item.kind == List_ItemKind || item.kind == FramedList_ItemKind) {
    item.specific.list.secondKeyChar = rec.secondKeyChar;
    item.specific.list.secondKeyCode = rec.secondKeyCode;
  }
  return true;
}

// An empty name is replaced in place, so the caller sees the name that was actually used.
void FileNameOrDefault(const DialogRecord* dialog, StringRef fileName) {
  if (Length_Strings(fileName) == 0) DefaultFileName_IODialog(dialog, fileName);
}

// The first item from `start` on, then from 1, whose name equals the record's.
int32_t MatchItem(const std::vector<DialogItem>& items, const char (&name)[80], int32_t& start) {
  const int32_t last = int32_t(items.size()) - 1;
  auto search = [&](int32_t from, int32_t to) -> int32_t {
    for (int32_t k = from; k <= to; ++k) {
      if (Equal_Strings(items[size_t(k)].name, name)) return k;
    }
    return 0;
  };
  int32_t k = search(start, last);
  // When start is 1 this range is empty (1 to 0).
  if (k == 0) k = search(1, start - 1);
  if (k != 0) start = k + 1;
  return k;
}

// The dialog's header fields that a load takes over, kept apart until the
// whole file has been found sound.
struct LoadedHeader {
  int16_t layoutVersion;
  bool isPacked;
  int16_t frame[4];
  int16_t packedFrame[4];
};

// aborted means a question was already shown and the caller's alert flag was cleared; failed comes
// with a reason text.
enum class Parse { ok, aborted, failed };

// Reads the file whole into copies of the dialog's items and header fields.
Parse ParseFile(DialogRecord* dialog, ConstStringRef fileName, const std::vector<uint8_t>& file, bool& alert,
                LoadedHeader& loaded, std::vector<DialogItem>& items, const char*& reason) {
  if (int32_t(file.size()) < HeaderLength_IODialog) {
    reason = "file too short";
    return Parse::failed;
  }
  // The header is copied out because ConvertHeader_IODialog takes a writable pointer and file is
  // const.
  std::vector<uint8_t> header(file.begin(), file.begin() + HeaderLength_IODialog);
  DiaHeader_IODialog h{};
  ConvertHeader_IODialog(header.data(), 0, h);
  if (h.headerLength != HeaderLength_IODialog) {
    AskToLoad("Header Length conflict", fileName, false, alert);
    return Parse::aborted;
  }
  // Records are stored in the writer's native byte order, so a file from the other byte order is
  // refused without an offer to load.
  if ((h.littleEndian != 0) != IsLittleEndian()) {
    AskToLoad("Version conflict (wrong CPU)", fileName, false, alert);
    return Parse::aborted;
  }
  // A program layoutVersion of 0 accepts any file version; any other mismatch asks the user.
  if (dialog->layoutVersion != 0 && dialog->layoutVersion != h.layoutVersion &&
      !AskToLoad("Version conflict", fileName, true, alert)) {
    return Parse::aborted;
  }
  const int32_t n = h.recordLength;
  // The stored record length may differ from RecordLength_IODialog, but it must cover at least
  // RecordFieldBytes_IODialog and stay within MaxRecordLength.
  if (n < RecordFieldBytes_IODialog || n > MaxRecordLength) {
    reason = "bad item record length";
    return Parse::failed;
  }
  loaded.layoutVersion = h.layoutVersion;
  loaded.isPacked = h.isPacked;
  std::memcpy(loaded.frame, h.frame, sizeof loaded.frame);
  std::memcpy(loaded.packedFrame, h.packedFrame, sizeof loaded.packedFrame);

  // Each record's first min(n, HeaderLength_IODialog) bytes are copied into a zeroed buffer, and
  // the loop steps by n, so any bytes beyond that are skipped.
  const int32_t taken = n < HeaderLength_IODialog ? n : HeaderLength_IODialog;
  std::vector<uint8_t> record(size_t(HeaderLength_IODialog), 0);
  int32_t start = 1;
  int32_t read = 0;
  // Only whole records are read; trailing bytes shorter than taken are ignored, and the 64-bit
  // offset cannot overflow.
  for (int64_t at = HeaderLength_IODialog; at + taken <= int64_t(file.size()); at += n, ++read) {
    std::memcpy(record.data(), file.data() + at, size_t(taken));
    DiaItem_IODialog rec{};
    // The first conversion, with NotKnown_ItemKind, reads only the common fields to get the name.
    // The second, with the matched item's kind, also reads that kind's variant area.
    ConvertItem_IODialog(record.data(), 0, NotKnown_ItemKind, rec);
    // The first record always goes to item 0 (the window). A later record with no matching name is
    // skipped but still counts in read.
    const int32_t k = read == 0 ? 0 : MatchItem(items, rec.name, start);
    if (read != 0 && k == 0) continue;
    DialogItem& item = items[size_t(k)];
    ConvertItem_IODialog(record.data(), 0, item.kind, rec);
    if (!FileToItem(rec, item)) {
      reason = "bad drag values";
      return Parse::failed;
    }
  }
  if (read == 0) {
    reason = "no item record";
    return Parse::failed;
  }
  // A layout that cannot make its window is as damaged as a short one: the
  // dialog would never open, and the file would be read again at every start.
  if (Length_Strings(items[0].text) == 0) {
    reason = "no window title";
    return Parse::failed;
  }
  // File order puts left in [0] and right in [2]; abs bounds inverted frames as well.
  const int32_t width = int32_t(loaded.frame[2]) - loaded.frame[0];
  const int32_t height = int32_t(loaded.frame[3]) - loaded.frame[1];
  if (std::abs(width) > MaxContentSize_UiWindows || std::abs(height) > MaxContentSize_UiWindows) {
    reason = "window too large";
    return Parse::failed;
  }
  return Parse::ok;
}

enum class Read { notOpened, failed, ok };

// notOpened lets a quiet load treat a missing file as nothing to load. An empty file reads as ok
// without calling Read_IOBytes, and a short read fails because count must equal length.
Read ReadWholeFile(ConstStringRef fileName, std::vector<uint8_t>& file, const char*& reason) {
  ByteFile descriptor{};
  if (!Open_IOBytes(fileName, nullptr, ModeRead_IOBase, descriptor)) return Read::notOpened;
  int32_t length = 0;
  bool ok = GetLength_IOBytes(descriptor, length);
  if (ok && length > MaxFileLength) {
    reason = "file too long";
    ok = false;
  }
  if (ok) {
    file.assign(size_t(length), 0);
    int32_t count = length;
    ok = length == 0 || (Read_IOBytes(descriptor, count, file.data()) && count == length);
  }
  // Reached on every path after a successful open, so the descriptor is always closed.
  Close_IOBytes(descriptor);
  return ok ? Read::ok : Read::failed;
}

}  // namespace

bool HasHighColor_IODialog(uint8_t kind) {
  return kind == Switch_ItemKind || kind == FramedBool_ItemKind || kind == Offscreen_ItemKind ||
         kind == GWindow_ItemKind || kind == User_ItemKind || kind == Pane_ItemKind;
}

// Switch and Pane items keep the colour inside switchItem, reached by its offset in the union;
// every other kind uses framed. In this file it is only called after HasHighColor_IODialog returns
// TRUE.
RGBColor* HighColor_IODialog(DialogItem& item) {
  if (item.kind == Switch_ItemKind || item.kind == Pane_ItemKind) {
    auto* bytes = reinterpret_cast<uint8_t*>(&item.specific) + offsetof(DialogItemSpecific, switchItem.highColor);
    return reinterpret_cast<RGBColor*>(bytes);
  }
  return &item.specific.framed.highColor;
}

// Offsets are fixed byte positions, and byte 101 is left unused. The mode handed to
// InitProcs_Bytes sets the direction: 0 when parsing a file, 2 when building one.
void ConvertHeader_IODialog(uint8_t* image, uint8_t mode, DiaHeader_IODialog& header) {
  InitProcs_Bytes(image, mode);
  ProcessPoly8_Bytes(0, header.name, 80);
  ProcessInt32_Bytes(80, header.versionLong);
  ProcessInt32_Bytes(84, header.headerLength);
  ProcessInt32_Bytes(88, header.recordLength);
  ProcessInt16_Bytes(92, header.layoutVersion);
  ProcessInt16_Bytes(94, header.one);
  ProcessByte_Bytes(96, header.littleEndian);
  ProcessByte_Bytes(97, header.two);
  ProcessBool_Bytes(98, header.isPacked);
  ProcessBool_Bytes(99, header.isResizable);
  ProcessBool_Bytes(100, header.isFrontOnly);
  ProcessInt16_Bytes(102, header.lastItem);
  for (uint32_t i = 0; i < 4; ++i) ProcessInt16_Bytes(104 + 2 * i, header.frame[i]);
  for (uint32_t i = 0; i < 4; ++i) ProcessInt16_Bytes(112 + 2 * i, header.packedFrame[i]);
}

// Bytes 0 to 223 are common to every kind, 224 to 263 hold the variant chosen by kind, and group
// data sits at 304 to 309. A kind outside the listed ones, such as NotKnown_ItemKind, touches no
// variant bytes.
void ConvertItem_IODialog(uint8_t* image, uint8_t mode, uint8_t kind, DiaItem_IODialog& item) {
  InitProcs_Bytes(image, mode);
  ProcessPoly8_Bytes(0, item.name, 80);
  ProcessByte_Bytes(80, item.kind);
  ProcessBool_Bytes(81, item.isExecutable);
  ProcessBool_Bytes(82, item.isVisibleItem);
  ProcessBool_Bytes(83, item.isEnabled);
  ProcessBool_Bytes(84, item.clickEdits);
  ProcessChar_Bytes(85, item.keyChar);
  ProcessByte_Bytes(86, item.keyCode);
  ProcessByte_Bytes(87, item.keyModifiers);
  ProcessPoly8_Bytes(88, item.text, 80);
  ProcessPoly8_Bytes(168, item.unit, 8);
  ProcessInt16_Bytes(176, item.textH);
  ProcessInt16_Bytes(178, item.textV);
  ProcessInt16_Bytes(180, item.font);
  ProcessInt16_Bytes(182, item.fontSize);
  ProcessByte_Bytes(185, item.textStyle);
  ProcessByte_Bytes(186, item.justification);
  ProcessBool_Bytes(187, item.isInverted);
  ProcessByte_Bytes(188, item.numberFormat);
  ProcessByte_Bytes(189, item.zeroText);
  ProcessBool_Bytes(190, item.frontOnly);
  ProcessBool_Bytes(191, item.anyModifier);
  ProcessInt16_Bytes(192, item.pane);
  ProcessInt16_Bytes(194, item.maxLength);
  ProcessInt16_Bytes(196, item.digits);
  ProcessInt16_Bytes(198, item.lineSpacing);
  for (uint32_t i = 0; i < 3; ++i) ProcessCard16_Bytes(200 + 2 * i, item.backColor[i]);
  ProcessLReal_Bytes(208, item.scale);
  for (uint32_t i = 0; i < 4; ++i) ProcessInt16_Bytes(216 + 2 * i, item.frame[i]);
  if (HasHighColor_IODialog(kind)) {
    for (uint32_t i = 0; i < 3; ++i) ProcessCard16_Bytes(224 + 2 * i, item.highColor[i]);
  } else if (kind == CheckBox_ItemKind || kind == MultiCheck_ItemKind) {
    for (uint32_t i = 0; i < 4; ++i) ProcessInt16_Bytes(224 + 2 * i, item.box[i]);
    ProcessInt16_Bytes(232, item.boxStep);
    ProcessInt16_Bytes(234, item.boxTextOffset);
    ProcessInt16_Bytes(236, item.firstLabel);
  } else if (kind == FramedNumber_ItemKind) {
    ProcessPoly8_Bytes(224, item.numberText, 80);
  } else if (kind == Drag_ItemKind) {
    ProcessLReal_Bytes(224, item.drag.resolution);
    ProcessLReal_Bytes(232, item.drag.baseFactor);
    ProcessLReal_Bytes(240, item.drag.currentFactor);
    ProcessLReal_Bytes(248, item.drag.factorMultiplier);
    ProcessInt16_Bytes(256, item.drag.stepCounter);
    ProcessInt16_Bytes(258, item.drag.pixelsPerStep);
    ProcessInt16_Bytes(260, item.drag.stepThreshold);
    ProcessByte_Bytes(262, item.drag.direction);
    ProcessBool_Bytes(263, item.drag.reverseDirection);
  } else if (kind == List_ItemKind || kind == FramedList_ItemKind) {
    ProcessChar_Bytes(224, item.secondKeyChar);
    ProcessByte_Bytes(225, item.secondKeyCode);
  }
  ProcessInt16_Bytes(304, item.group);
  ProcessInt16_Bytes(306, item.ownPane);
  ProcessInt16_Bytes(308, item.ownGroup);
}

void DefaultFileName_IODialog(const DialogRecord* dialog, StringRef fileName) {
  char name[80];
  int32_t length = 0;
  const int32_t source = Length_Strings(dialog->name);
  // Slashes, colons and backslashes are dropped and spaces become underscores, up to 79
  // characters: "Plot: A/B" gives "Plot_AB", then the path prefix and ".dia" are added.
  for (int32_t i = 0; i < source && length < int32_t(sizeof name) - 1; ++i) {
    const char c = dialog->name[i];
    if (c == '/' || c == ':' || c == '\\') continue;
    name[length++] = c == ' ' ? '_' : c;
  }
  name[length] = '\0';
  Assign_Strings(fileName, DiaFilesPath_IODialog);
  Concat_Strings(fileName, name);
  Concat_Strings(fileName, ConstStringRef(".dia"));
}

bool Store_IODialog(DialogRecord* dialog, StringRef fileName) {
  FileNameOrDefault(dialog, fileName);
  if (dialog->heap == nullptr) {
    OK_Alert(ConstStringRef("Error: no buffer allocated!"));
    return false;
  }
  if (!dialog->storable) {
    OK_Alert(ConstStringRef("Error: this dialog cannot be stored!"));
    return false;
  }
  // The frame is refreshed first, so the file holds the window where it stands now.
  UpdateWindowPosition_ModDialogUt(dialog);

  // Files hold unscaled coordinates: a screen factor of 2 stores everything at 0.5, and a factor
  // of 0 is treated as 1.
  const double f = ScreenFactor_MacEnv != 0.0 ? 1.0 / ScreenFactor_MacEnv : 1.0;
  const int32_t items = dialog->lastItem + 1;
  // Zero-filled, so padding and unused variant bytes in the file are zero.
  std::vector<uint8_t> file(size_t(HeaderLength_IODialog) + size_t(items) * RecordLength_IODialog, 0);

  DiaHeader_IODialog h{};
  Assign_Strings(h.name, dialog->name);
  h.versionLong = dialog->layoutVersion;
  h.headerLength = HeaderLength_IODialog;
  h.recordLength = RecordLength_IODialog;
  h.layoutVersion = dialog->layoutVersion;
  h.one = 1;
  h.littleEndian = IsLittleEndian() ? 1 : 0;
  h.two = 2;
  h.isPacked = dialog->isPacked;
  h.isResizable = dialog->isResizable;
  h.isFrontOnly = dialog->isFrontOnly;
  h.lastItem = dialog->lastItem;
  ScaleWindowRect(dialog->frame, f, h.frame);
  ScaleWindowRect(dialog->packedFrame, f, h.packedFrame);
  ConvertHeader_IODialog(file.data(), 2, h);

  // Every item from 0 to lastItem gets a full RecordLength_IODialog record, and its own kind picks
  // the variant written.
  for (int32_t i = 0; i < items; ++i) {
    DiaItem_IODialog rec{};
    ItemToFile(*dialog->items[i], f, rec);
    ConvertItem_IODialog(file.data() + HeaderLength_IODialog + size_t(i) * RecordLength_IODialog, 2, rec.kind, rec);
  }

  int32_t count = int32_t(file.size());
  if (!SaveFile_IOBytes(fileName, nullptr, count, file.data())) {
    AlertWithFileMessage("Error storing '", fileName, nullptr);
    return false;
  }
  return true;
}

bool Load_IODialog(DialogRecord* dialog, StringRef fileName, bool alert) {
  // While WriteAllDialogs_ModDialog is set, loading does nothing and reports FALSE.
  if (WriteAllDialogs_ModDialog) return false;
  if (dialog->heap == nullptr) {
    if (alert) OK_Alert(ConstStringRef("Error: no buffer allocated!"));
    return false;
  }
  FileNameOrDefault(dialog, fileName);
  if (!dialog->storable) {
    if (alert) OK_Alert(ConstStringRef("Error: dialog not setup to be read!"));
    return false;
  }

  std::vector<uint8_t> file;
  const char* reason = nullptr;
  const Read read = ReadWholeFile(fileName, file, reason);
  // A missing file under a quiet load counts as success, and the dialog keeps the layout the
  // program defines. With alerts on, it goes on to the error alert with the file-system message,
  // since reason is still null.
  if (read == Read::notOpened && !alert) return true;

  Parse result = Parse::failed;
  LoadedHeader loaded{};
  std::vector<DialogItem> items;
  if (read == Read::ok) {
    // Parsing works on copies, so a file refused halfway leaves the dialog's items untouched.
    items.reserve(size_t(dialog->lastItem) + 1);
    for (int32_t i = 0; i <= dialog->lastItem; ++i) items.push_back(*dialog->items[i]);
    result = ParseFile(dialog, fileName, file, alert, loaded, items, reason);
  }
  if (result != Parse::ok) {
    // After an aborted parse, alert has been cleared by the question, so nothing more is shown and
    // no log line is written.
    if (alert) {
      AlertWithFileMessage("Error loading '", fileName, reason);
    } else if (result == Parse::failed && reason != nullptr) {
      // The dialog goes on with the layout the program defines; the notebook
      // says which file was passed over.
      char line[320];
      Assign_Strings(line, ConstStringRef("Dialog file refused: \""));
      Concat_Strings(line, fileName);
      Cat(line, "\" (");
      Cat(line, reason);
      Cat(line, ").");
      WriteLine_TermIO(line);
    }
    return false;
  }

  // The whole file was sound: only now does the dialog take it over.
  dialog->layoutVersion = loaded.layoutVersion;
  dialog->isPacked = loaded.isPacked;
  // Frames are taken in file order as stored, without screen scaling.
  dialog->frame.left = loaded.frame[0];
  dialog->frame.top = loaded.frame[1];
  dialog->frame.right = loaded.frame[2];
  dialog->frame.bottom = loaded.frame[3];
  dialog->packedFrame.left = loaded.packedFrame[0];
  dialog->packedFrame.top = loaded.packedFrame[1];
  dialog->packedFrame.right = loaded.packedFrame[2];
  dialog->packedFrame.bottom = loaded.packedFrame[3];
  for (int32_t i = 0; i <= dialog->lastItem; ++i) *dialog->items[i] = items[size_t(i)];

  // The pack state is applied only after the frames and isPacked have been taken over.
  SetPackState_ModDialog(dialog);
  char line[320];
  Assign_Strings(line, ConstStringRef("Dialog file loaded: \""));
  Concat_Strings(line, fileName);
  Cat(line, "\".");
  WriteAlertLine_TermIO(line);
  return true;
}
