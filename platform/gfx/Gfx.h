#pragma once
#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/GfxColor.h"

// Our drawing layer in place of QuickDraw: ports on cairo surfaces with its
// integer pixel rules, pen, patterns, modes, shapes, regions, text, off-screen
// worlds, CopyBits and PNG/PDF output. Every drawing call works on the current port.

struct GfxPoint {
    int16_t v;
    int16_t h;
};

struct GfxRect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// An 8 x 8 pattern: byte y is row y, bit 7 the leftmost pixel. It is aligned
// with the port's pixel (0, 0).
struct GfxPattern {
    uint8_t pat[8];
};

// A region: disjoint rectangles in bands from top to bottom (each band sorted
// left to right, neighbours merged), and their bounding box. Every operation
// keeps that form; an empty region has no rectangles and a zero box.
struct GfxRegion {
    GfxRect rgnBBox;
    std::vector<GfxRect> rects;
};

// A polygon: its points in the order drawn, and their bounding box.
struct GfxPolygon {
    GfxRect polyBBox;
    std::vector<GfxPoint> polyPoints;
};

struct GfxPenState {
    GfxPoint pnLoc;
    GfxPoint pnSize;
    int16_t pnMode;
    GfxPattern pnPat;
};

struct GfxFontInfo {
    int16_t ascent;
    int16_t descent;
    int16_t widMax;
    int16_t leading;
};

struct GfxPort;
struct GfxPicture;

// What a drawing operation tells an open picture of its port (QuickDraw's
// bottlenecks): the picture module installs these while it records, and each
// is called as the primitive is drawn, with the port's state as it is used.
struct GfxShape {
    uint8_t kind;               // ShapeRect_Gfx ...
    uint8_t verb;               // Frame_Gfx ...
    GfxRect rect;               // rectangles, round rectangles, ovals, arcs
    int16_t ovalWidth;          // round rectangles
    int16_t ovalHeight;
    int16_t startAngle;         // arcs
    int16_t arcAngle;
    const GfxPolygon* poly;     // polygons
    const GfxRegion* rgn;       // regions
    const GfxPattern* fillPat;  // the Fill verb
};

struct GfxPictProcs {
    void (*line)(GfxPort& port, GfxPoint from, GfxPoint to);
    void (*shape)(GfxPort& port, const GfxShape& shape);
    void (*text)(GfxPort& port, GfxPoint at, const char* text, int16_t count);
    void (*bits)(GfxPort& port, const GfxPort& source, const GfxRect& srcRect, const GfxRect& dstRect,
                 int16_t mode, const GfxRegion* maskRgn);
    void (*origin)(GfxPort& port, int16_t dh, int16_t dv);
    void (*portGone)(GfxPort& port);  // the port is disposed of with the picture open
};

// A graphics port (and an off-screen world, which is a port with pixels of its
// own). Read its fields freely; change them only through the operations.
struct GfxPort {
    GfxPort() = default;
    GfxPort(const GfxPort&) = delete;  // it owns its surface
    GfxPort& operator=(const GfxPort&) = delete;

    cairo_surface_t* surface;  // an ARGB32 image, or the pages of a PDF document
    cairo_t* context;
    GfxRect portRect;          // the surface's pixels in local coordinates
    GfxPoint globalOrigin;     // where portRect's top-left pixel lies on the screen
    GfxRegion clipRgn;
    GfxPoint pnLoc;
    GfxPoint pnSize;
    int16_t pnMode;
    GfxPattern pnPat;
    GfxPattern bkPat;
    GfxPattern fillPat;
    int16_t txFont;
    uint8_t txFace;
    int16_t txMode;
    int16_t txSize;
    RGBColor rgbFgColor;
    RGBColor rgbBkColor;
    GfxPolygon* polySave;          // the polygon being defined, NIL otherwise
    GfxPicture* picSave;           // the picture being recorded, NIL otherwise
    const GfxPictProcs* pictProcs;
    bool pixelsLocked;
    int16_t resolution;            // pixels per inch: 72 on the screen, a PDF port's own
    std::string pdfPath;           // a PDF port: the file written when it is closed
    std::vector<uint8_t> pdfData;  // ... and the document so far
    GfxRect drawnRect;             // what drawing changed since TakeDrawnRect_Gfx (local), empty for none
};

// Shapes, and the verbs in the order of the picture opcodes.
constexpr uint8_t ShapeRect_Gfx = 0;
constexpr uint8_t ShapeRRect_Gfx = 1;
constexpr uint8_t ShapeOval_Gfx = 2;
constexpr uint8_t ShapeArc_Gfx = 3;
constexpr uint8_t ShapePoly_Gfx = 4;
constexpr uint8_t ShapeRgn_Gfx = 5;
constexpr uint8_t Frame_Gfx = 0;
constexpr uint8_t Paint_Gfx = 1;
constexpr uint8_t Erase_Gfx = 2;
constexpr uint8_t Invert_Gfx = 3;
constexpr uint8_t Fill_Gfx = 4;

// Transfer modes.
constexpr int16_t SrcCopy_Gfx = 0;
constexpr int16_t SrcOr_Gfx = 1;
constexpr int16_t SrcXor_Gfx = 2;
constexpr int16_t SrcBic_Gfx = 3;
constexpr int16_t NotSrcCopy_Gfx = 4;
constexpr int16_t NotSrcOr_Gfx = 5;
constexpr int16_t NotSrcXor_Gfx = 6;
constexpr int16_t NotSrcBic_Gfx = 7;
constexpr int16_t PatCopy_Gfx = 8;
constexpr int16_t PatOr_Gfx = 9;
constexpr int16_t PatXor_Gfx = 10;
constexpr int16_t PatBic_Gfx = 11;
constexpr int16_t NotPatCopy_Gfx = 12;
constexpr int16_t NotPatOr_Gfx = 13;
constexpr int16_t NotPatXor_Gfx = 14;
constexpr int16_t NotPatBic_Gfx = 15;

// Text face bits.
constexpr uint8_t Bold_Gfx = 1;
constexpr uint8_t Italic_Gfx = 2;
constexpr uint8_t Underline_Gfx = 4;
constexpr uint8_t Outline_Gfx = 8;
constexpr uint8_t Shadow_Gfx = 16;
constexpr uint8_t Condense_Gfx = 32;
constexpr uint8_t Extend_Gfx = 64;

// The classic colours of ForeColor_Gfx and BackColor_Gfx.
constexpr int32_t BlackColor_Gfx = 33;
constexpr int32_t WhiteColor_Gfx = 30;
constexpr int32_t RedColor_Gfx = 205;
constexpr int32_t GreenColor_Gfx = 341;
constexpr int32_t BlueColor_Gfx = 409;
constexpr int32_t CyanColor_Gfx = 273;
constexpr int32_t MagentaColor_Gfx = 137;
constexpr int32_t YellowColor_Gfx = 69;

// The standard patterns.
constexpr GfxPattern BlackPattern_Gfx = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
constexpr GfxPattern WhitePattern_Gfx = {{0, 0, 0, 0, 0, 0, 0, 0}};
constexpr GfxPattern GrayPattern_Gfx = {{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
constexpr GfxPattern LtGrayPattern_Gfx = {{0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}};
constexpr GfxPattern DkGrayPattern_Gfx = {{0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}};

// The pattern list of the line types (GetIndPattern_Gfx): 1 solid, 2 dashed,
// 3 dotted (the grid lines), 4 sparsely dotted.
constexpr int16_t LinePatternList_Gfx = 145;

// Result codes.
constexpr int16_t NoErr_Gfx = 0;
constexpr int16_t ParamErr_Gfx = -50;
constexpr int16_t MemFullErr_Gfx = -108;

// Ports and off-screen worlds. A new world has 32-bit pixels (any depth asked
// for), is white, and has QuickDraw's fresh-port state: wide-open clip, pen
// 1 x 1 at (0, 0) in pattern copy with black, white background, font 0 size 0
// (12 points) plain in srcOr, black on white. An empty rectangle gives
// ParamErr_Gfx, a world the memory cannot hold MemFullErr_Gfx; world := NIL.
int16_t NewGWorld_Gfx(GfxPort*& world, int16_t pixelDepth, const GfxRect& boundsRect);
// Gives the world the new bounds (local coordinates of its pixels): blank
// pixels when the size changed, the state kept. Answers 1 when the pixels were
// reallocated, 0 when nothing changed, a negative code on failure (the world
// then keeps its old pixels).
int32_t UpdateGWorld_Gfx(GfxPort*& world, int16_t pixelDepth, const GfxRect& boundsRect);
// Disposes of a world or port (a PDF port is thrown away unwritten); when it
// was the current port there is no current port afterwards.
void DisposeGWorld_Gfx(GfxPort* world);
// Our pixels are never purged: locking answers true for a port with pixels.
bool LockPixels_Gfx(GfxPort* world);
void UnlockPixels_Gfx(GfxPort* world);

void SetPort_Gfx(GfxPort* port);
GfxPort* GetPort_Gfx();
// Without a current port every drawing operation does nothing and every query
// answers zeros.

void GetPortBounds_Gfx(const GfxPort* port, GfxRect& bounds);
int16_t GetPixelDepth_Gfx(const GfxPort* port);  // 32; 0 for NIL
cairo_surface_t* Surface_Gfx(const GfxPort* port);
// The bounding rectangle (local) of the pixels that drawing may have changed
// since the last call, emptied: whoever shows a port's pixels elsewhere copies
// only what changed. False when nothing did.
bool TakeDrawnRect_Gfx(GfxPort* port, GfxRect& drawn);
// Moves the local coordinate system: portRect's top-left becomes (h, v); the
// clip region keeps its local coordinates.
void SetOrigin_Gfx(int16_t h, int16_t v);
// Places the current port on the screen: its portRect's top-left pixel lies at
// the global point (h, v) (set by the window layer).
void MovePortTo_Gfx(int16_t leftGlobal, int16_t topGlobal);
void LocalToGlobal_Gfx(GfxPoint& pt);
void GlobalToLocal_Gfx(GfxPoint& pt);
// The colour of one pixel of the current port (white outside it).
void GetCPixel_Gfx(int16_t h, int16_t v, RGBColor& color);

// Clipping.
void ClipRect_Gfx(const GfxRect& r);
void SetClip_Gfx(const GfxRegion& rgn);
void GetClip_Gfx(GfxRegion& rgn);

// Regions.
GfxRegion* NewRgn_Gfx();
void DisposeRgn_Gfx(GfxRegion* rgn);
void SetEmptyRgn_Gfx(GfxRegion& rgn);
void RectRgn_Gfx(GfxRegion& rgn, const GfxRect& r);
void SetRectRgn_Gfx(GfxRegion& rgn, int16_t left, int16_t top, int16_t right, int16_t bottom);
void CopyRgn_Gfx(const GfxRegion& src, GfxRegion& dst);
void SectRgn_Gfx(const GfxRegion& a, const GfxRegion& b, GfxRegion& dst);
void UnionRgn_Gfx(const GfxRegion& a, const GfxRegion& b, GfxRegion& dst);
void DiffRgn_Gfx(const GfxRegion& a, const GfxRegion& b, GfxRegion& dst);
void XorRgn_Gfx(const GfxRegion& a, const GfxRegion& b, GfxRegion& dst);
void OffsetRgn_Gfx(GfxRegion& rgn, int16_t dh, int16_t dv);
bool EmptyRgn_Gfx(const GfxRegion& rgn);
bool EqualRgn_Gfx(const GfxRegion& a, const GfxRegion& b);
bool PtInRgn_Gfx(GfxPoint pt, const GfxRegion& rgn);
bool RectInRgn_Gfx(const GfxRect& r, const GfxRegion& rgn);  // any part of r in rgn

// Rectangles.
void SetRect_Gfx(GfxRect& r, int16_t left, int16_t top, int16_t right, int16_t bottom);
void OffsetRect_Gfx(GfxRect& r, int16_t dh, int16_t dv);
void InsetRect_Gfx(GfxRect& r, int16_t dh, int16_t dv);
bool SectRect_Gfx(const GfxRect& a, const GfxRect& b, GfxRect& dst);  // false (and empty) when apart
void UnionRect_Gfx(const GfxRect& a, const GfxRect& b, GfxRect& dst);
bool PtInRect_Gfx(GfxPoint pt, const GfxRect& r);
bool EmptyRect_Gfx(const GfxRect& r);
bool EqualRect_Gfx(const GfxRect& a, const GfxRect& b);

// Pen, patterns and colours.
void MoveTo_Gfx(int16_t h, int16_t v);
void Move_Gfx(int16_t dh, int16_t dv);
void LineTo_Gfx(int16_t h, int16_t v);
void Line_Gfx(int16_t dh, int16_t dv);
void GetPen_Gfx(GfxPoint& pt);
void PenSize_Gfx(int16_t width, int16_t height);
// A source mode (0..7) is taken as the pattern mode of the same number + 8.
void PenMode_Gfx(int16_t mode);
void PenPat_Gfx(const GfxPattern& pat);
void PenNormal_Gfx();  // 1 x 1, pattern copy, black
void GetPenState_Gfx(GfxPenState& state);
void SetPenState_Gfx(const GfxPenState& state);
void BackPat_Gfx(const GfxPattern& pat);
// Entries 1..4 of the line pattern list; any other list or index leaves the
// pattern as it was.
void GetIndPattern_Gfx(GfxPattern& pat, int16_t patternListID, int16_t index);
void RGBForeColor_Gfx(const RGBColor& color);
void RGBBackColor_Gfx(const RGBColor& color);
void GetForeColor_Gfx(RGBColor& color);
void GetBackColor_Gfx(RGBColor& color);
// The eight classic colours; any other value leaves the colour as it was.
void ForeColor_Gfx(int32_t color);
void BackColor_Gfx(int32_t color);
// The system's highlight colour (selected text, marked items).
void GetHiliteRGB_Gfx(RGBColor& color);

// Shapes. Frame draws the outline with the pen, inside the shape; Paint fills
// with the pen's pattern and mode; Erase with the background pattern; Invert
// inverts every pixel; Fill uses the given pattern in pattern copy. Arc angles
// are degrees clockwise from 12 o'clock, measured in the rectangle (45 passes
// through its top-right corner).
void FrameRect_Gfx(const GfxRect& r);
void PaintRect_Gfx(const GfxRect& r);
void EraseRect_Gfx(const GfxRect& r);
void InvertRect_Gfx(const GfxRect& r);
void FillRect_Gfx(const GfxRect& r, const GfxPattern& pat);
void FrameOval_Gfx(const GfxRect& r);
void PaintOval_Gfx(const GfxRect& r);
void EraseOval_Gfx(const GfxRect& r);
void InvertOval_Gfx(const GfxRect& r);
void FillOval_Gfx(const GfxRect& r, const GfxPattern& pat);
void FrameRoundRect_Gfx(const GfxRect& r, int16_t ovalWidth, int16_t ovalHeight);
void PaintRoundRect_Gfx(const GfxRect& r, int16_t ovalWidth, int16_t ovalHeight);
void EraseRoundRect_Gfx(const GfxRect& r, int16_t ovalWidth, int16_t ovalHeight);
void InvertRoundRect_Gfx(const GfxRect& r, int16_t ovalWidth, int16_t ovalHeight);
void FillRoundRect_Gfx(const GfxRect& r, int16_t ovalWidth, int16_t ovalHeight, const GfxPattern& pat);
void FrameArc_Gfx(const GfxRect& r, int16_t startAngle, int16_t arcAngle);
void PaintArc_Gfx(const GfxRect& r, int16_t startAngle, int16_t arcAngle);
void EraseArc_Gfx(const GfxRect& r, int16_t startAngle, int16_t arcAngle);
void InvertArc_Gfx(const GfxRect& r, int16_t startAngle, int16_t arcAngle);
void FillArc_Gfx(const GfxRect& r, int16_t startAngle, int16_t arcAngle, const GfxPattern& pat);
// Regions are painted, erased, inverted and filled (they have no frame).
void PaintRgn_Gfx(const GfxRegion& rgn);
void EraseRgn_Gfx(const GfxRegion& rgn);
void InvertRgn_Gfx(const GfxRegion& rgn);
void FillRgn_Gfx(const GfxRegion& rgn, const GfxPattern& pat);

// Polygons: between OpenPoly and ClosePoly the current port's lines are
// collected as the polygon's points instead of being drawn. The polygon
// belongs to the caller (KillPoly). A polygon is filled by the even-odd rule;
// its frame is its lines as drawn, closed only when the last point is the first.
GfxPolygon* OpenPoly_Gfx();  // NIL without a port or while one is open
void ClosePoly_Gfx();
void KillPoly_Gfx(GfxPolygon* poly);
void FramePoly_Gfx(const GfxPolygon& poly);
void PaintPoly_Gfx(const GfxPolygon& poly);
void ErasePoly_Gfx(const GfxPolygon& poly);
void InvertPoly_Gfx(const GfxPolygon& poly);
void FillPoly_Gfx(const GfxPolygon& poly, const GfxPattern& pat);

// Text, in Mac OS Roman, drawn from the pen's point on the baseline; the pen
// moves on by the text's width. Modes: srcCopy paints the text's cell (ascent
// over descent) in the background colour first; srcOr draws only the glyphs;
// srcXor inverts under them; srcBic draws them in the background colour; the
// not- modes do the same with glyphs and cell background exchanged.
void TextFont_Gfx(int16_t font);
void TextFace_Gfx(uint8_t face);
void TextMode_Gfx(int16_t mode);
void TextSize_Gfx(int16_t size);  // 0 and below: 12 points
void DrawChar_Gfx(char ch);
void DrawString_Gfx(const char* s);  // up to its NUL
void DrawText_Gfx(const char* text, int16_t firstByte, int16_t byteCount);
int16_t CharWidth_Gfx(char ch);
int16_t StringWidth_Gfx(const char* s);
int16_t TextWidth_Gfx(const char* text, int16_t firstByte, int16_t byteCount);
void GetFontInfo_Gfx(GfxFontInfo& info);

// Copies srcRect of one port onto dstRect of another (or the same), scaled by
// nearest pixels, clipped by the destination's clip region and, when given, the
// mask region (in destination coordinates). srcCopy colours black source in the
// foreground and white in the background colour (a copy when they are black
// and white); srcOr paints the foreground and srcBic the background as far as
// the source is dark; srcXor inverts the destination as far as the source is
// dark (so the same copy twice restores it); the not- modes invert the source.
void CopyBits_Gfx(const GfxPort* src, GfxPort* dst, const GfxRect& srcRect, const GfxRect& dstRect,
                  int16_t mode, const GfxRegion* maskRgn);
// Moves the pixels inside r (and the clip) by (dh, dv), erases what they leave
// behind and answers that part in updateRgn (when given).
void ScrollRect_Gfx(const GfxRect& r, int16_t dh, int16_t dv, GfxRegion* updateRgn);

// Output. Every file is written whole: a temporary file in the same folder is
// renamed over the old one. Paths are the program's (Mac OS Roman); the
// results are the file system's codes (0 no error).
int16_t WriteFile_Gfx(const char* path, const std::vector<uint8_t>& bytes);
int16_t SavePNG_Gfx(const GfxPort* port, const char* path);  // image ports only
// A one-page PDF of the port's pixels at 72 per inch.
int16_t SavePDF_Gfx(const GfxPort* port, const char* path);
// A port whose pages go into a PDF document of pages widthPoints x
// heightPoints: its pixels are resolution per inch (72 to 288), so portRect is
// the page in pixels. NIL when it cannot be made.
GfxPort* NewPdfPort_Gfx(const char* path, double widthPoints, double heightPoints, int16_t resolution);
void NewPdfPage_Gfx(GfxPort* port);  // ends the page and begins the next
// Ends the last page, writes the document and disposes of the port.
int16_t ClosePdfPort_Gfx(GfxPort* port);
