#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

// Dialog layout files (".dia"): the window rectangles and, for every item, its
// flags, texts, font, colours, rectangle and command keys, stored so that a
// user's rearranged window comes back the next time it is opened. Values and
// bindings of the items are never stored.

// Sizes of the file's parts.
constexpr int32_t HeaderLength_IODialog = 512;
constexpr int32_t RecordLength_IODialog = 312;      // written per item
constexpr int32_t RecordFieldBytes_IODialog = 310;  // the fields within it

// Folder prefix of the default file names; set from the configuration's
// DiaFilesPath at start-up, emptied by the framework's module start, and the
// configuration's CommonPath + "Dia_Files/" in dialog writing mode.
extern char DiaFilesPath_IODialog[256];

// The default file name of a dialog: DiaFilesPath_IODialog, the dialog's name
// without '/', ':' and '\' and with blanks as '_', then ".dia".
void DefaultFileName_IODialog(const DialogRecord* dialog, StringRef fileName);

// Where an item keeps its "High Col": label-first kinds (switch, and pane,
// which shares that place) after the label, the other kinds with a high
// colour at the start of their kind-specific part.
RGBColor* HighColor_IODialog(DialogItem& item);
bool HasHighColor_IODialog(uint8_t kind);

// Writes the dialog's layout to fileName (the default name when it is empty,
// which is handed back). TRUE when the whole file was written.
bool Store_IODialog(DialogRecord* dialog, StringRef fileName);
// Reads a layout file into the dialog's records (the default name when fileName
// is empty). TRUE when the records are consistent: after a successful load, and
// when alert is FALSE and the file cannot be opened (nothing changed). FALSE
// when loading was refused, aborted or failed.
bool Load_IODialog(DialogRecord* dialog, StringRef fileName, bool alert);

// The file's header and item record as fields, and their record conversion
// (runtime/Bytes.h) between a file image and these fields: mode 0 copy, 1 swap
// (the other byte order), 2 pack. Rectangles are in the file's order left,
// top, right, bottom; a checkbox's box rectangle is top, left, bottom, right.
struct DiaHeader_IODialog {
  char name[80];
  int32_t versionLong;
  int32_t headerLength;
  int32_t recordLength;
  int16_t layoutVersion;
  int16_t one;
  uint8_t littleEndian;
  uint8_t two;
  bool isPacked;
  bool isResizable;
  bool isFrontOnly;
  int16_t lastItem;
  int16_t frame[4];
  int16_t packedFrame[4];
};

struct DiaItem_IODialog {
  char name[80];
  uint8_t kind;
  bool isExecutable;
  bool isVisibleItem;
  bool isEnabled;
  bool clickEdits;
  char keyChar;
  uint8_t keyCode;
  uint8_t keyModifiers;
  char text[80];
  char unit[8];
  int16_t textH;
  int16_t textV;
  int16_t font;
  int16_t fontSize;
  uint8_t textStyle;
  uint8_t justification;
  bool isInverted;
  uint8_t numberFormat;
  uint8_t zeroText;
  bool frontOnly;
  bool anyModifier;
  int16_t pane;
  int16_t maxLength;
  int16_t digits;
  int16_t lineSpacing;
  uint16_t backColor[3];
  double scale;
  int16_t frame[4];
  // The kind-specific part; which of these the file carries depends on the kind.
  uint16_t highColor[3];        // switch, framedbool, offscreen, gwindow, user, pane
  int16_t box[4];               // checkbox, multicheck
  int16_t boxStep;
  int16_t boxTextOffset;
  int16_t firstLabel;
  char numberText[80];          // framednumber
  DragState_ModDialogUt drag;   // drag
  char secondKeyChar;           // list, framedlist
  uint8_t secondKeyCode;
  int16_t group;
  int16_t ownPane;
  int16_t ownGroup;
};

void ConvertHeader_IODialog(uint8_t* image, uint8_t mode, DiaHeader_IODialog& header);
// The common fields, then the kind-specific part as laid out for kind.
void ConvertItem_IODialog(uint8_t* image, uint8_t mode, uint8_t kind, DiaItem_IODialog& item);
