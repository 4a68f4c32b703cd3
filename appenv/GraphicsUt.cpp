/*
 * Turns fractions of a window's world rectangle into world values, and finds where an anchored
 * text starts from the text width and height that Graphics measures.
 */
#include "appenv/GraphicsUt.h"

double XValue_GraphicsUt(GraphicsWindow* w, double fraction) {
  if (w == nullptr) return 0.0;
  return w->WorldScaling.X1 + (w->WorldScaling.X2 - w->WorldScaling.X1) * fraction;
}

double YValue_GraphicsUt(GraphicsWindow* w, double fraction) {
  if (w == nullptr) return 0.0;
  return w->WorldScaling.Y1 + (w->WorldScaling.Y2 - w->WorldScaling.Y1) * fraction;
}

void GetTextPos_GraphicsUt(GraphicsWindow* w, double x, double y, ConstStringRef text, int32_t anchor, double& tx,
                           double& ty) {
  double width = TextWidth_Graphics(w, text);
  double height = TextHeight_Graphics(w);
  if (anchor < 0 || anchor > 8) {
    tx = width;
    ty = height;
    return;
  }
  const double horizontal[3] = {0.0, 0.5, 1.0};
  const double vertical[3] = {1.0, 0.5, 0.0};
  // Anchor 5 is taken as column 5 % 3 = 2 and row 5 / 3 = 1, so the text starts at x - width and y
  // - 0.5 * height.
  tx = x - horizontal[anchor % 3] * width;
  ty = y - vertical[anchor / 3] * height;
}
