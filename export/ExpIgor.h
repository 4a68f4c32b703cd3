#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Igor text commands shared by the exporters of traces and of analysis graphs:
// where the next graph window goes, the style line of a curve, and the
// placement of graphs on layout pages.

// Graphs placed on layout pages so far in this export.
extern int32_t GraphIndex_ExpIgor;

// Appends "/W=(l,t,r,b) " of the next window to Work_ExpBase and counts it:
// twenty windows cascade by 18 pixels, each further twenty 18 pixels to the right.
void NextWindowPos_ExpIgor();
// Writes the line "X ModifyGraph ...rgb(wave)=(r,g,b)" of a curve: mode, marker
// and marker size while lastPointIndex <= 99 and the curve is not connected or
// has markers; the colour always. redAndGreen holds red in its low 16 bits and
// green in its high 16 bits.
void AppendMarkerAndColor_ExpIgor(ConstStringRef wave, int32_t markerKind, uint32_t redAndGreen, uint16_t blue,
                                  int32_t markerSize, bool connect, bool markerOn, int32_t lastPointIndex);
// With "IgorLayout" on: puts the graph on the current layout page, opening a
// new page every "GraphsPerPage" graphs. index is not read.
void MoveToLayout_ExpIgor(ConstStringRef graphName, int32_t index, bool modify);
void InitModule_ExpIgor();

// Exports the browser's target as an Igor Pro text file ".itx" (format 1:
// waves, scaling, graphs, layouts, stimulus waves) or as the info file ".inf"
// (format 5: where every trace's samples lie in the raw data file).
bool DoExport_ExpIgor(bool infoFile);
