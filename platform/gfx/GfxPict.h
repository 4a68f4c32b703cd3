#pragma once
#include "platform/gfx/Gfx.h"

#include <cstdint>
#include <vector>

// Pictures: what is drawn in a port while its picture is open is also recorded
// as a PICT version 2 picture (as the clipboard takes it), and DrawPicture
// plays it back into any port, scaled to a rectangle. A PICT file holds the
// picture as it is drawn (512 zero bytes, then a picture of its pixels), the
// form that every program reading such files understands.

// The header of an extended version 2 picture, as OpenCPicture takes it.
struct GfxOpenCPicParams {
    GfxRect srcRect;
    int32_t hRes;  // 16.16 fixed point, pixels per inch
    int32_t vRes;
    int16_t version;  // -2
    int16_t reserved1;
    int32_t reserved2;
};

// What the picture's opcodes have set so far; a setting is written only when
// the port's differs. It starts as playback starts: pen 1 x 1 pattern copy
// black, white background, font 0 size 0 plain in srcOr, black on white.
struct GfxPictState {
    GfxPoint pnSize;
    int16_t pnMode;
    GfxPattern pnPat;
    GfxPattern bkPat;
    GfxPattern fillPat;
    int16_t txFont;
    int16_t namedFont;  // the font whose name was written last, -1 none
    uint8_t txFace;
    int16_t txMode;
    int16_t txSize;
    RGBColor fgColor;
    RGBColor bkColor;
    GfxPoint ovSize;
    GfxRegion clipRgn;
    bool clipWritten;
};

struct GfxPicture {
    GfxRect picFrame;
    std::vector<uint8_t> data;  // picSize, picFrame, then the opcodes
    GfxPort* port;              // the port recording it; NIL once closed
    GfxPictState state;
};

constexpr int32_t Fixed72_GfxPict = 72 << 16;

// Opens a picture in the current port (NIL without a port, or while the port
// records one already). Its frame is srcRect at 72 pixels per inch.
GfxPicture* OpenCPicture_GfxPict(const GfxOpenCPicParams& params);
// The same with 72 pixels per inch and picFrame as the source rectangle.
GfxPicture* OpenPicture_GfxPict(const GfxRect& picFrame);
// Ends the current port's picture: the end opcode is written and picSize set.
void ClosePicture_GfxPict();
// Frees a picture; one still open stops recording.
void KillPicture_GfxPict(GfxPicture* pic);
// A picture comment in the current port's open picture: short without data.
void PicComment_GfxPict(int16_t kind, int16_t dataSize, const void* data);
// Plays a closed picture into the current port, its frame mapped onto dstRect;
// the port's drawing state and clip are as before afterwards. A damaged
// picture is played up to the first opcode that does not fit.
void DrawPicture_GfxPict(const GfxPicture* pic, const GfxRect& dstRect);
// The bytes of a PICT file of a closed picture: 512 zero bytes, then a
// version 2 picture of the frame's size from the origin, clipped to it, whose
// pixels are the picture drawn on white. 0, -50 for an open, damaged or NIL
// picture, or -108 without the memory to draw it.
int16_t PictFileBytes_GfxPict(const GfxPicture* pic, std::vector<uint8_t>& bytes);
// Writes those bytes, replacing the file whole; 0 or the file system's code
// (-50 for an open or NIL picture).
int16_t WritePictFile_GfxPict(const GfxPicture* pic, const char* path);
