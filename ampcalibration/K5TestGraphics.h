#pragma once
#include <cstdint>
#include <span>

// The operator controls of a running Kova test or calibration. The test
// window of this family is never shown in this program: the operator
// controls a run from the notebook (Q or ^B abort, S stops, any other key
// goes on), and the window's button and plot operations do nothing. Its
// items keep their roles: 1 Abort, 2 Stop, 3 Continue, 4 Repeat,
// 5 Generator; plot areas 7 data, 8 top, 9 bottom.

constexpr int32_t AbortItem_K5TestGraphics = 1;
constexpr int32_t StopItem_K5TestGraphics = 2;
constexpr int32_t ContinueItem_K5TestGraphics = 3;
constexpr int32_t RepeatItem_K5TestGraphics = 4;
constexpr int32_t GeneratorItem_K5TestGraphics = 5;
constexpr int32_t DataPlot_K5TestGraphics = 7;
constexpr int32_t TopPlot_K5TestGraphics = 8;
constexpr int32_t BottomPlot_K5TestGraphics = 9;

// The test window record: shown or not, and its three plot areas.
struct K5TestPlot {
  int32_t Points;
  double YMin;
  double YMax;
};

struct K5TestWindow {
  bool Shown;
  K5TestPlot Plots[3];
};

extern K5TestWindow Window_K5TestGraphics;

bool Abort_K5TestGraphics(bool wait);
bool DoAbort_K5TestGraphics();
bool DoStop_K5TestGraphics();
void Activate_K5TestGraphics(int32_t item, bool on);
void WaitForInput_K5TestGraphics();
void PlotData_K5TestGraphics(int32_t area, std::span<const int16_t> data, double yMin, double yMax);
void PlotRealData_K5TestGraphics(int32_t area, std::span<const float> data, double yMin, double yMax);
void MarkForUpdate_K5TestGraphics();
void Hide_K5TestGraphics();
void Shutdown_K5TestGraphics();
void InitModule_K5TestGraphics();
