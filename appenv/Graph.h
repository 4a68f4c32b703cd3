#pragma once
#include <cstdint>

#include "appenv/Graphics.h"
#include "runtime/Strings.h"

// Axis graphs inside a graphics window: a plot window for the data, a frame
// window over the whole parent in the same data units for axes, ticks,
// labels, grid and axis titles, and two free texts; with the nice-number
// arithmetic of axis ranges and tick counts, and scale bars for views
// without axes.

struct GraphText {
  double X;
  double Y;
  char Text[160];
  RGBColor Color;
};

struct GraphAxis {
  double Start;
  double End;
  double Position;     // where the axis lies in the other coordinate
  double TickLength;   // in the other coordinate's units
  int32_t TickCount;
  uint8_t TickStyle;   // 0, 1 or 2: side of the ticks
  char Unit[16];
  RGBColor AxisColor;
  double AxisParam1;
  double GridRatio;    // below 1: 1/ratio grid lines per tick interval; else one every ratio intervals
  double AxisParam2;
  RGBColor GridColor;
  bool Grid;
  bool Vertical;
  uint8_t LabelTransform;  // 0 v, 1 10^v, 2 1/v, 3 v^2, 4 sqrt(v)
  GraphText Title;
  uint8_t LabelFormat;     // 0..6
  int16_t LabelDigits;
  RGBColor LabelColor;
  uint8_t LabelSide;       // 1 below the X axis / right of the Y axis, 0 the other side
};

struct GraphLayout {
  GraphicsWindow* Parent;
  GraphicsWindow* Frame;
  GraphicsWindow* Plot;
  GraphText Texts[2];
  GraphAxis XAxis;
  GraphAxis YAxis;
  bool CrossingAxes;
  int16_t TextFont;
  int16_t TextSize;
  int16_t AxisFont;
  int16_t AxisSize;
};

bool Create_Graph(GraphLayout& layout, GraphicsWindow* parent, double& x1, double& y1, double& x2, double& y2,
                  double xMin, double yMin, double xMax, double yMax, int32_t xTransform, int32_t yTransform,
                  int32_t textFont, int32_t textSize, int32_t axisFont, int32_t axisSize);
void InitLayout_Graph(GraphLayout& layout, double& x1, double& y1, double& x2, double& y2, double xMin, double yMin,
                      double xMax, double yMax, int32_t xTransform, int32_t yTransform);
void RescaleGraphWindow_Graph(GraphLayout& layout, double xMin, double yMin, double xMax, double yMax,
                              double yAxisX, double xAxisY);
void DrawGraph_Graph(GraphLayout& layout);
void DrawTicLabels_Graph(GraphicsWindow* frame, const GraphAxis& axis);
void Delete_Graph(GraphLayout& layout);
// mode 0 nearest, 1 up, 2 down (1, 2, 5 steps); 3 up, 4 down on two digits.
double NiceValue_Graph(double value, int32_t mode);
void NiceValues_Graph(double& min, double& max, int32_t wanted, int32_t& count);
void DrawXScaleBar_Graph(GraphicsWindow* w, int32_t kind, double fx, double fy, double fraction,
                         ConstStringRef unit, int32_t digits);
void DrawYScaleBar_Graph(GraphicsWindow* w, int32_t kind, double fx, double fy, double fraction,
                         ConstStringRef unit, int32_t digits);
// The label of one tick value as the axis shows it (80 characters).
void LabelText_Graph(const GraphAxis& axis, double value, StringRef text);
