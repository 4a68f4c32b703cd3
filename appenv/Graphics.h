#pragma once
#include <cstdint>

#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxPict.h"
#include "runtime/Strings.h"

// Graphics windows: rectangles of pixels inside a program window, nested in a
// tree, each with two world coordinate systems and a whole drawing state. All
// drawing takes world coordinates and switches the port itself, and the same
// window draws on the screen, into a picture (PICT file or clipboard) or on a
// printed page without its callers changing.

struct ProgramWindow;  // the program window that owns a tree of graphics windows
struct GraphicsWindow;

// A world rectangle and the factors derived from it:
// pixel h = nearest(XFactor * (XOffset + x)), v = nearest(YFactor * (YOffset + y)).
struct WindowScaling {
  double X1;
  double Y1;
  double X2;
  double Y2;
  double XOffset;
  double XFactor;
  double YOffset;
  double YFactor;
};

// One stored polyline of a window (drawn and replayed by GraphPoly). Entries
// are pairs of 16-bit values: (h, v) in point mode, (vMin, vMax) per column
// otherwise; -32768 in either half is a gap.
struct PolylineSlot {
  int16_t* Buffer;     // in the owner's workspace heap, nullptr until first used
  int32_t BufferSize;  // bytes
  int32_t StartColumn;
  int32_t Count;       // column mode: entries; point mode: index of the last point
  double LowerLimit;   // largest pixel row a value may take
  double UpperLimit;   // smallest pixel row a value may take
  bool PointMode;
  bool Forward;
  bool Lines;
  bool Markers;
};

constexpr int32_t PolylineSlots_Graphics = 40;

struct GraphicsWindow {
  char Tag[8];             // "GRAF" while alive; Tag[0] is NUL once freed
  GfxPort* Window;         // the port drawn into: the window's, the page's or an off-screen world
  GfxRegion* ClipRegion;   // always the pixel rectangle
  ProgramWindow* Owner;
  GraphicsWindow* Parent;  // nullptr for the root of a program window
  GraphicsWindow* NextSibling;
  GraphicsWindow* FirstChild;  // the newest child
  int32_t Left;            // pixel rectangle, edges inclusive, local coordinates of the port
  int32_t Right;
  int32_t Top;
  int32_t Bottom;
  WindowScaling WorldScaling;
  WindowScaling IntScaling;  // the integer world of 16-bit sample polylines
  RGBColor ForeColor;
  RGBColor BackColor;
  int32_t Font;
  int32_t TextSize;        // points, before the owner's scale factor
  int32_t MarkerSize;      // half-size in pixels, before the owner's scale factor
  int32_t MarkerInterval;  // columns between markers on reduced polylines
  int32_t PenSize;
  int32_t TextMode;        // 0 normal, 4 inverted
  uint8_t Face;
  uint8_t LineType;        // 0..3
  uint8_t Marker;          // 0..5
  PolylineSlot Polylines[PolylineSlots_Graphics];
  GfxPort* OffscreenWorld;
  bool Offscreen;
  bool PixelsLocked;
  uint8_t OutputDevice;    // 0 screen, 1 printer, 2 PICT file, 3 clipboard picture
};

// The graphics world that was current before a drawing bracket opened
// (nullptr: nothing to restore).
struct SavedPort {
  GfxPort* port;
};

constexpr uint8_t Screen_Graphics = 0;
constexpr uint8_t Printer_Graphics = 1;
constexpr uint8_t PictFile_Graphics = 2;
constexpr uint8_t ClipboardPicture_Graphics = 3;

constexpr int32_t DarkThreshold_Graphics = 78000;

extern RGBColor Black_Graphics;
extern RGBColor White_Graphics;
extern RGBColor Red_Graphics;
extern RGBColor Green_Graphics;
extern RGBColor Blue_Graphics;
extern RGBColor Cyan_Graphics;
extern RGBColor Magenta_Graphics;
extern RGBColor Yellow_Graphics;
extern RGBColor HiliteColor_Graphics;
extern int16_t Helvetica_Graphics;
extern int16_t Courier_Graphics;
extern int16_t Monaco_Graphics;
extern int16_t Paladino_Graphics;
extern int16_t Geneva_Graphics;
// The picture being recorded or the last one put on the clipboard.
extern GfxPicture* PictureHandle_Graphics;

// Life cycle and structure.
void InitModule_Graphics();
bool Initialize_Graphics();
void SetDefaultState_Graphics(GraphicsWindow* w);
GraphicsWindow* CreateWindowInt_Graphics(GraphicsWindow* parent, int32_t left, int32_t top, int32_t right,
                                         int32_t bottom);
GraphicsWindow* CreateWindow_Graphics(GraphicsWindow* parent, double x1, double y1, double x2, double y2);
void RemoveWindow_Graphics(GraphicsWindow*& w);
void ResetWindow_Graphics(GraphicsWindow* w);
void ResizeWindow_Graphics(GraphicsWindow* w, double x1, double y1, double x2, double y2);
void ResizeWindowInt_Graphics(GraphicsWindow* w, int32_t left, int32_t top, int32_t right, int32_t bottom);
void FrameWindow_Graphics(GraphicsWindow* framed, GraphicsWindow* drawIn, int32_t dx, int32_t dy);
void GetWindow_Graphics(GraphicsWindow* child, GraphicsWindow* other, double& x1, double& y1, double& x2,
                        double& y2);

// Scaling and coordinates.
void SetScaling_Graphics(GraphicsWindow* w, double x1, double y1, double x2, double y2);
void SetScalingInt_Graphics(GraphicsWindow* w, double x1, double y1, double x2, double y2);
void GetScaling_Graphics(GraphicsWindow* w, double& x1, double& y1, double& x2, double& y2);
void GetScalingInt_Graphics(GraphicsWindow* w, double& x1, double& y1, double& x2, double& y2);
void GetResolution_Graphics(GraphicsWindow* w, double& dx, double& dy);
void LocalToWindow_Graphics(GraphicsWindow* w, int32_t h, int32_t v, double& x, double& y);
void WindowToGlobal_Graphics(GraphicsWindow* w, double x, double y, int32_t& h, int32_t& v);
bool InsideClippingRect_Graphics(GraphicsWindow* w, int32_t h, int32_t v);
int32_t GetBitplanes_Graphics(GraphicsWindow* w);
// The pixel of a world point (nearest, halves away from zero, saturated to 32 bits).
void WorldToPixel_Graphics(const WindowScaling& s, double x, double y, int32_t& h, int32_t& v);

// Drawing state and drawing.
void SetRGBForeColor_Graphics(GraphicsWindow* w, const RGBColor& color);
void SetRGBBackColor_Graphics(GraphicsWindow* w, const RGBColor& color);
void SetFont_Graphics(GraphicsWindow* w, int32_t font, int32_t size, uint8_t face);
void SetInvertedText_Graphics(GraphicsWindow* w, bool inverted);
void SetLineType_Graphics(GraphicsWindow* w, int32_t type);
void SetMarker_Graphics(GraphicsWindow* w, int32_t kind);
void SetMarkerSize_Graphics(GraphicsWindow* w, int32_t size);
void ClearWindow_Graphics(GraphicsWindow* w);
void Line_Graphics(GraphicsWindow* w, double x1, double y1, double x2, double y2);
void Marker_Graphics(GraphicsWindow* w, double x, double y);
void Rectangle_Graphics(GraphicsWindow* w, double x1, double y1, double x2, double y2);
void FilledRectangle_Graphics(GraphicsWindow* w, double x1, double y1, double x2, double y2);
void Text_Graphics(GraphicsWindow* w, double x, double y, ConstStringRef text);
double TextHeight_Graphics(GraphicsWindow* w);
double TextWidth_Graphics(GraphicsWindow* w, ConstStringRef text);
int32_t GetFont_Graphics(ConstStringRef name);
void GetFontName_Graphics(int32_t font, StringRef name);
void GetHiliteColor_Graphics();
bool ColorLessThanThreshold_Graphics(const RGBColor& color);
void ForceUpdate_Graphics(GraphicsWindow* w);
void ActivateWindowParameters_Graphics(GraphicsWindow* w);
// The window's marker at pixel (h, v), inside an open port bracket; nothing
// outside the pixel rectangle.
void DrawMarker_Graphics(GraphicsWindow* w, int32_t h, int32_t v);

// Port bracket and output device.
bool SetPort_Graphics(GraphicsWindow* w, SavedPort& saved);
void EndPort_Graphics(GraphicsWindow* w, SavedPort& saved);
void SetOutputDevice_Graphics(GraphicsWindow* w, int32_t device, const char* fileName);
int32_t GetOutputDevice_Graphics(GraphicsWindow* w);
