/*
 * Builds the 16 x 16 cursor images and keeps the one current cursor. Fixed pictures are written as
 * character art and turned into data and mask bits. The animated and crosshair cursors are drawn
 * point by point on a Canvas. All of them are gathered once into a table keyed by cursor number. A
 * separate state holds the current cursor and a hide level. SetCursor, InitCursor, HideCursor and
 * ShowCursor send that cursor, or null to hide it, to the screen through SetCursorImage_UiScreen.
 */
#include "platform/ui/UiCursors.h"

#include <cmath>
#include <map>

#include "platform/ui/UiScreen.h"

namespace {

// Cursor pictures: '#' black, '.' white, '~' inverts the screen, ' ' leaves it.
using Art = const char* const[16];

// Column h sets bit 15 - h. For example, the row ".#" gives mask 0xC000 and data 0x4000, and '~'
// sets data alone. Being constexpr lets the arrow be made at compile time.
constexpr Cursor MakeCursor(const char* const* rows, int16_t hotV, int16_t hotH) {
  Cursor c{};
  for (int v = 0; v < 16; ++v) {
    uint16_t data = 0, mask = 0;
    bool ended = false;
    for (int h = 0; h < 16; ++h) {
      // Once a row's NUL is reached the row stays ended, so the loop never reads past a string
      // shorter than 16 characters.
      if (!ended && rows[v][h] == 0)
        ended = true;
      const char ch = ended ? ' ' : rows[v][h];
      const uint16_t bit = uint16_t(0x8000u >> h);
      if (ch == '#') {
        data |= bit;
        mask |= bit;
      } else if (ch == '.') {
        mask |= bit;
      } else if (ch == '~') {
        data |= bit;
      }
    }
    c.data[v] = data;
    c.mask[v] = mask;
  }
  c.hotSpot = GfxPoint{hotV, hotH};
  return c;
}

constexpr Art kArrow = {
    "..",
    ".#.",
    ".##.",
    ".###.",
    ".####.",
    ".#####.",
    ".######.",
    ".#######.",
    ".########.",
    ".#####.....",
    ".##.##.",
    ".#. .##.",
    "..  .##.",
    "     .##.",
    "     .##.",
    "      ..",
};

constexpr Art kHelpArrow = {
    "..",
    ".#.        ...",
    ".##.      .###.",
    ".###.    .#...#.",
    ".####.    .. .#.",
    ".#####.     .#.",
    ".######.   .#.",
    ".#######.  .#.",
    ".########.  .",
    ".#####.... .#.",
    ".##.##.    .#.",
    ".#. .##.    .",
    "..  .##.",
    "     .##.",
    "     .##.",
    "      ..",
};

constexpr Art kIBeam = {
    ".##.##.",
    "...#...",
    "  .#.",
    "  .#.",
    "  .#.",
    "  .#.",
    "  .#.",
    "  .#.",
    "  .#.",
    "  .#.",
    "  .#.",
    "  .#.",
    "  .#.",
    "...#...",
    ".##.##.",
    "",
};

constexpr Art kUpDown = {
    "       .",
    "      .#.",
    "     .###.",
    "    .#####.",
    "   .#######.",
    "   ....#....",
    "      .#.",
    "      .#.",
    "      .#.",
    "   ....#....",
    "   .#######.",
    "    .#####.",
    "     .###.",
    "      .#.",
    "       .",
    "",
};

constexpr Art kFourWay = {
    "       .",
    "      .#.",
    "     .###.",
    "    .#####.",
    "   .. .#. ..",
    "  .#. .#. .#.",
    " .##...#...##.",
    ".#############.",
    " .##...#...##.",
    "  .#. .#. .#.",
    "   .. .#. ..",
    "    .#####.",
    "     .###.",
    "      .#.",
    "       .",
    "",
};

// A picture drawn pixel by pixel, for the cursors made by rule.
struct Canvas {
  // The 17th column holds a NUL, so each row is a string MakeCursor can read.
  char px[16][17];
  Canvas() {
    for (auto& row : px) {
      for (int h = 0; h < 16; ++h)
        row[h] = ' ';
      row[16] = 0;
    }
  }
  // Points off the grid are dropped, so drawing code need not clip.
  void Set(int v, int h, char ch) {
    if (v >= 0 && v < 16 && h >= 0 && h < 16)
      px[v][h] = ch;
  }
  Cursor Make(int16_t hotV, int16_t hotH) const {
    const char* rows[16];
    for (int v = 0; v < 16; ++v)
      rows[v] = px[v];
    return MakeCursor(rows, hotV, hotH);
  }
};

constexpr double kPi = 3.14159265358979323846;

// The spinning disc of the wait animation: two black and two white quarters
// turned by a sixteenth of a turn per frame (eight frames make half a turn,
// after which the disc looks as at the start).
Cursor WaitFrame(int frame) {
  Canvas c;
  for (int v = 0; v < 16; ++v)
    for (int h = 0; h < 16; ++h) {
      // Distances are measured from pixel centres to the grid's centre. Pixels beyond 7.5 stay
      // clear, and the band from 6.3 to 7.5 is the black rim.
      const double x = h + 0.5 - 8.0, y = v + 0.5 - 8.0;
      const double d = std::sqrt(x * x + y * y);
      if (d > 7.5)
        continue;
      if (d > 6.3) {
        c.Set(v, h, '#');
        continue;
      }
      double a = std::atan2(x, -y) * 180.0 / kPi + frame * 22.5;  // clockwise from 12 o'clock
      // Adding 720 keeps fmod's argument positive. For example, at frame 0 the pixel x = -5.5, y =
      // 0.5 has an angle of about -95.2, giving 264.8, quarter 2, black.
      a = std::fmod(a + 720.0, 360.0);
      c.Set(v, h, (int(a / 90.0) % 2 == 0) ? '#' : '.');
    }
  return c.Make(7, 7);
}

// A wrist watch whose hand goes round in eight steps.
Cursor WatchFrame(int frame) {
  Canvas c;
  // The strap rows above and below the face have white outer columns 4 and 11.
  for (int v : {0, 1, 2, 13, 14, 15})
    for (int h = 4; h <= 11; ++h)
      c.Set(v, h, (h == 4 || h == 11) ? '.' : '#');
  for (int v = 0; v < 16; ++v)
    for (int h = 0; h < 16; ++h) {
      const double x = h + 0.5 - 8.0, y = v + 0.5 - 8.0;
      const double d = std::sqrt(x * x + y * y);
      if (d <= 6.6)
        c.Set(v, h, d > 5.3 ? '#' : '.');
      else if (d <= 7.4 && c.px[v][h] == ' ')
        c.Set(v, h, '.');
    }
  c.Set(7, 15, '#');  // the crown
  c.Set(8, 15, '#');
  const double angle = frame * 45.0 * kPi / 180.0;
  // The row subtracts the cosine because rows grow downward, so frame 0 points up. At frame 2 the
  // angle is 90 degrees, and the hand covers row 8, columns 8 to 12.
  for (double t = 0.0; t <= 4.2; t += 0.1)
    c.Set(int(std::floor(8.0 - t * std::cos(angle))), int(std::floor(8.0 + t * std::sin(angle))), '#');
  c.Set(7, 7, '#');
  return c.Make(8, 8);
}

// Crosshairs that invert what they lie on, so they show on any trace.
Cursor CrossVariant(int variant) {
  Canvas c;
  // Both lines span 0 to 14 through (7,7), the hot spot.
  for (int i = 0; i < 15; ++i) {
    c.Set(7, i, '~');
    c.Set(i, 7, '~');
  }
  switch (variant) {
    case 1:  // open centre with a dot
      for (int i = 5; i <= 9; ++i) {
        c.Set(7, i, ' ');
        c.Set(i, 7, ' ');
      }
      c.Set(7, 7, '~');
      break;
    case 2:  // with a ring
      for (int v = 0; v < 15; ++v)
        for (int h = 0; h < 15; ++h) {
          const double x = h - 7.0, y = v - 7.0;
          const double d = std::sqrt(x * x + y * y);
          if (d > 3.5 && d <= 4.5 && !(v == 7 || h == 7))
            c.Set(v, h, '~');
        }
      break;
    case 3:  // with a square
      for (int i = 4; i <= 10; ++i) {
        if (i != 7) {
          c.Set(4, i, '~');
          c.Set(10, i, '~');
          c.Set(i, 4, '~');
          c.Set(i, 10, '~');
        }
      }
      break;
    default:
      break;
  }
  return c.Make(7, 7);
}

// A thick plus, black with a white edge.
Cursor Plus() {
  Canvas c;
  for (int v = 1; v <= 13; ++v)
    for (int h = 5; h <= 9; ++h)
      c.Set(v, h, (h == 5 || h == 9 || v == 1 || v == 13) ? '.' : '#');
  // Where the horizontal bar's edge crosses the vertical bar's interior, inVertical keeps it black
  // so the bars join with no white seam.
  for (int v = 5; v <= 9; ++v)
    for (int h = 1; h <= 13; ++h) {
      const bool edge = v == 5 || v == 9 || h == 1 || h == 13;
      const bool inVertical = h >= 6 && h <= 8 && v >= 2 && v <= 12;
      c.Set(v, h, inVertical || !edge ? '#' : '.');
    }
  return c.Make(7, 7);
}

// The drag cursors on a dark highlight: the same arrows in white.
Cursor Inverted(const Cursor& cursor) {
  Cursor c = cursor;
  for (int v = 0; v < 16; ++v)
    c.data[v] = uint16_t(cursor.mask[v] & ~cursor.data[v]);
  return c;
}

const std::map<int16_t, Cursor>& Table() {
  // The table is built once, on the first call.
  static const std::map<int16_t, Cursor> table = [] {
    std::map<int16_t, Cursor> t;
    const Cursor ibeam = MakeCursor(kIBeam, 8, 3);
    t[IBeamCursor_UiCursors] = ibeam;
    t[CrossCursor_UiCursors] = CrossVariant(0);
    t[PlusCursor_UiCursors] = Plus();
    t[WatchCursor_UiCursors] = WatchFrame(0);
    for (int i = 0; i < 8; ++i) {
      t[int16_t(FirstWaitCursor_UiCursors + i)] = WaitFrame(i);
      t[int16_t(FirstWatchCursor_UiCursors + i)] = WatchFrame(i);
    }
    const Cursor upDown = MakeCursor(kUpDown, 7, 7);
    const Cursor fourWay = MakeCursor(kFourWay, 7, 7);
    // These numbers are the four drag cursors, FirstDragCursor_UiCursors onward.
    t[4998] = Inverted(upDown);
    t[4999] = Inverted(fourWay);
    t[5000] = upDown;
    t[5001] = fourWay;
    t[EditCursor_UiCursors] = ibeam;
    // Variants 0 to 3 fill 5003 to 5006.
    for (int i = 0; FirstCrossCursor_UiCursors + i <= LastCrossCursor_UiCursors; ++i)
      t[int16_t(FirstCrossCursor_UiCursors + i)] = CrossVariant(i);
    t[HelpCursor_UiCursors] = MakeCursor(kHelpArrow, 1, 1);
    return t;
  }();
  return table;
}

struct CursorState {
  // A level of 0 means shown, and any negative level means hidden.
  Cursor current = Arrow_UiCursors;
  int16_t level = 0;
};

CursorState& C() {
  static CursorState state;
  return state;
}

}  // namespace

// Constant initialization sets the arrow before any dynamic initialization, so CursorState's
// default copy of it never sees an unfilled value.
constinit const Cursor Arrow_UiCursors = MakeCursor(kArrow, 1, 1);

const Cursor* GetCursor_UiCursors(int16_t cursorID) {
  const auto& t = Table();
  auto it = t.find(cursorID);
  return it == t.end() ? nullptr : &it->second;
}

void SetCursor_UiCursors(const Cursor& cursor) {
  CursorState& c = C();
  c.current = cursor;
  // While the cursor is hidden it is only stored; ShowCursor draws it when the level returns to 0.
  if (c.level >= 0)
    SetCursorImage_UiScreen(&c.current);
}

void InitCursor_UiCursors() {
  CursorState& c = C();
  c.current = Arrow_UiCursors;
  c.level = 0;
  // The level is reset, so any earlier hides are forgotten.
  SetCursorImage_UiScreen(&c.current);
}

void HideCursor_UiCursors() {
  CursorState& c = C();
  // Only the first hide, from 0 to -1, removes the image; deeper hides only count.
  if (--c.level == -1)
    SetCursorImage_UiScreen(nullptr);
}

void ShowCursor_UiCursors() {
  CursorState& c = C();
  // Extra shows are ignored, so the level never rises above 0.
  if (c.level >= 0)
    return;
  if (++c.level == 0)
    SetCursorImage_UiScreen(&c.current);
}

void ObscureCursor_UiCursors() {
  ObscureCursor_UiScreen();
}

const Cursor& CurrentCursor_UiCursors() {
  return C().current;
}

int16_t CursorLevel_UiCursors() {
  return C().level;
}
