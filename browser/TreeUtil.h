#pragma once
#include <cstdint>

#include "appenv/Graphics.h"
#include "platform/gfx/GfxColor.h"
#include "runtime/Buffer.h"
#include "runtime/Strings.h"

// The tree view: an n-level record tree drawn as a diagram in a graphics
// window, one column per level and one box per entry, with connectors and a
// knot between a parent and its children; one selected entry moves over it by
// commands and mouse clicks, and clicks toggle the records' marked and
// children-hidden flags. The view never copies the tree: it reads it through
// the tree operations at every drawing, and the box texts come from the
// client's text procedure.

// Name, number and highlight of an entry; name and number come in empty and
// hold at most 40 characters.
using TreeViewTextProc = void (*)(void* entry, int32_t level, void* userData, StringRef name, StringRef number,
                                  bool& highlight);

struct TreeViewDescriptor {
  RGBColor TextColor;        // black: box frames and texts
  RGBColor LineColor;        // connectors and knots
  RGBColor BackgroundColor;  // the window; erases a knot before it is drawn
  RGBColor EntryColor;       // fill of an unselected box
  RGBColor SelectedColor;    // fill of the selected box
  TreeViewTextProc TextProc;
  double LabelWidth;         // "Sweep  " times the screen factor
  double NumberWidth;        // "999" times the screen factor
  double TextOffset;         // base line of the texts above a box's bottom edge
  double HalfM;
  double BoxWidth;
  double BoxHeight;
  double HalfBoxHeight;
  double M;                  // width of "m"
  double FirstColumnInset;
  double TopRowY;            // bottom edge of the boxes of row 1
  double KnotHalfWidth;
  double KnotHalfHeight;
  double LevelSpacing;
  double RowSpacing;
  double PixelWidth;         // one pixel in world units
  double PixelHeight;
  int32_t RowCount;          // rows that fit, the last one partly
  int32_t CurrentRow;        // row counter while drawing
  int32_t SelectedRow;       // 1 = top row
  int32_t NewRow;            // row of the entry being selected during a move
  int32_t TrackedRow;        // where the tracked entry was last drawn; 0 not drawn
  void* TrackedEntry;
  void* UserData;            // handed to the text procedure unchanged
  GraphicsWindow* Window;
  int32_t RightLevel;        // deepest level the view may show
  int32_t LeftLevel;         // shallowest level the view may show
  int32_t LastShownLevel;    // rightmost column shown
  int32_t FirstShownLevel;   // leftmost column shown
  int32_t SelectedLevel;
  void* TopEntry;            // drawn first (top left) by the last full drawing
  bool Monochrome;
  bool Valid;                // set by a successful initialisation
};

// The command byte of Process_TreeUtil.
using TreeViewCommand = uint8_t;
constexpr TreeViewCommand Click_TreeUtil = 1;
constexpr TreeViewCommand Up_TreeUtil = 3;
constexpr TreeViewCommand Down_TreeUtil = 4;
constexpr TreeViewCommand Left_TreeUtil = 5;
constexpr TreeViewCommand Right_TreeUtil = 6;
constexpr TreeViewCommand First_TreeUtil = 7;
constexpr TreeViewCommand Last_TreeUtil = 8;
constexpr TreeViewCommand PageUp_TreeUtil = 9;
constexpr TreeViewCommand PageDown_TreeUtil = 10;
constexpr TreeViewCommand Redraw_TreeUtil = 11;

// The heap "TreeHeapName" the views are allocated from; NIL until the first view.
extern BufferDescriptor* TreeHeapBuffer;

void InitModule_TreeUtil();
// Deletes the heap and with it every view.
void Shutdown_TreeUtil();
// Allocates the view when the variable is NIL, then lays it out for the
// window: FALSE when it cannot be allocated (the variable stays NIL) or when
// not even one column fits ("Window too small !!!", the view stays invalid).
bool Initialize_TreeUtil(TreeViewDescriptor*& view, int32_t leftLevel, int32_t rightLevel, GraphicsWindow* window,
                         TreeViewTextProc textProc, void* userData, const RGBColor& entryColor,
                         const RGBColor& selectedColor, const RGBColor& lineColor, const RGBColor& backgroundColor);
// Returns the view's block to the heap; the variable becomes NIL.
void Close_TreeUtil(TreeViewDescriptor*& view);
// Draws the whole view from the top entry and selects the selected entry;
// FALSE (nothing drawn) for a missing or invalid view or a NIL entry.
bool InitSelect_TreeUtil(TreeViewDescriptor* view, void*& topEntry, void*& selectedEntry);
// One command: 1 a click in the window (a toggles children, b marks, c
// unmarks), 3..10 the moves (a: expand or collapse on the way), 11 the
// selected entry drawn again. FALSE for a missing or invalid view (the
// variables untouched) and for other commands; else TRUE, and the click's
// own result for command 1.
bool Process_TreeUtil(TreeViewDescriptor* view, void*& topEntry, void*& selectedEntry, TreeViewCommand command,
                      bool a, bool b, bool c);
// The levels the view may show; -1 for NIL.
int32_t GetLeftLevel_TreeUtil(const TreeViewDescriptor* view);
int32_t GetRightLevel_TreeUtil(const TreeViewDescriptor* view);
