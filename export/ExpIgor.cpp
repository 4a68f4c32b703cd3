/*
 * Builds Igor command lines in the shared Work_ExpBase buffer and passes each finished line to
 * AddWork_ExpASCII. It handles three things: where the next graph window goes, how a curve is
 * styled, and where a graph sits on a layout page. WindowCounter_ExpBase and GraphIndex_ExpIgor
 * persist between calls, so windows cascade and layout slots fill in order across one export.
 * NextWindowPos_ExpIgor only appends to a line its caller has begun.
 */
#include "export/ExpIgor.h"

#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "runtime/Decode.h"
#include "storage/IgorBinary.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

// MoveToLayout_ExpIgor derives the page and the slot from this count and raises it after each
// placement.
int32_t GraphIndex_ExpIgor = 0;

namespace {

void Put(ConstStringRef text) { Concat_Strings(Work_ExpBase, text); }
void PutInt(int32_t value) { Integer_Decode(value, Work_ExpBase, 0); }

// Indexed by markerKind; a kind outside 0..5 takes the mode-2 branch instead of a marker.
constexpr int32_t MarkerCodes[] = {8, 0, 2, 7, 1, 5};

}  // namespace

// Worked example: for c = 25, left = (1 + 5) * 18 + 60 = 168 and top = 5 * 18 + 46 = 136, giving a
// 400 by 200 window.
void NextWindowPos_ExpIgor() {
  const int32_t c = WindowCounter_ExpBase;
  const int32_t left = (c / 20 + c % 20) * 18 + 60;
  const int32_t top = (c % 20) * 18 + 46;
  Put("/W=(");
  PutInt(left);
  Put(",");
  PutInt(top);
  Put(",");
  PutInt(left + 400);
  Put(",");
  PutInt(top + 200);
  Put(") ");
  ++WindowCounter_ExpBase;
}

void AppendMarkerAndColor_ExpIgor(ConstStringRef wave, int32_t markerKind, uint32_t redAndGreen, uint16_t blue,
                                  int32_t markerSize, bool connect, bool markerOn, int32_t lastPointIndex) {
  Assign_Strings(Work_ExpBase, "X ModifyGraph ");
  // Curves with more than 100 points, and connected curves without markers, get only the colour.
  if (lastPointIndex <= 99 && (!connect || markerOn)) {
    if (markerKind >= 0 && markerKind < int32_t(sizeof MarkerCodes / sizeof MarkerCodes[0])) {
      Put("mode(");
      Put(wave);
      // Igor mode 4 draws lines and markers; mode 3 draws markers only.
      Put(connect ? ")=4, marker(" : ")=3, marker(");
      Put(wave);
      Put(")=");
      PutInt(MarkerCodes[markerKind]);
    } else {
      Assign_Strings(Work_ExpBase, "X ModifyGraph mode(");
      Put(wave);
      Put(")=2");
    }
    // A size of 0 or less writes no msize clause.
    if (markerSize > 0) {
      Put(",msize(");
      Put(wave);
      Put(")=");
      PutInt(markerSize);
    }
    // Separates the mode clauses from the rgb clause that follows on the same line.
    Put(",");
  }
  Put("rgb(");
  Put(wave);
  Put(")=(");
  PutInt(int32_t(redAndGreen & 0xFFFFu));
  Put(",");
  PutInt(int32_t(redAndGreen >> 16));
  Put(",");
  PutInt(blue);
  Put(")");
  AddWork_ExpASCII();
}

void MoveToLayout_ExpIgor(ConstStringRef graphName, int32_t /*index*/, bool modify) {
  if (!Settings_Setup.IgorLayout) return;
  // The settings file may hold any count; the layout has room for 1..32 graphs a page.
  int32_t perPage = Settings_Setup.GraphsPerPage;
  if (perPage < 1) perPage = 1;
  if (perPage > 32) perPage = 32;
  const int32_t n = GraphIndex_ExpIgor;
  // Example with perPage 10 and n 23: page 3, slot 3, not a new page, and height 680 / 10 = 68.
  const int32_t page = n / perPage + 1;
  const bool newPage = n % perPage == 0;
  const int32_t height = 680 / perPage;

  char layout[32];
  Assign_Strings(layout, "Page");
  Integer_Decode(page, layout, 0);
  Concat_Strings(layout, "_");
  Concat_Strings(layout, FileBody_ExpBase);
  CheckWaveName_IgorBinary(layout);

  const ConstStringRef dataFile(State_StimBase.Trees.FileName);
  // A new page creates the layout and renames it with DoWindow/C; later graphs bring that layout
  // forward with DoWindow/F.
  if (newPage) {
    Assign_Strings(Work_ExpBase, "X NewLayout as \"Page");
    PutInt(page);
    Put(": ");
    Put(dataFile);
    Put("\"");
    AddWork_ExpASCII();
    Assign_Strings(Work_ExpBase, "X DoWindow/C ");
  } else {
    Assign_Strings(Work_ExpBase, "X DoWindow/F ");
  }
  Put(layout);
  AddWork_ExpASCII();

  Assign_Strings(Work_ExpBase, "X AppendLayoutObject graph ");
  Put(graphName);
  AddWork_ExpASCII();
  if (modify) {
    Assign_Strings(Work_ExpBase, "X ModifyLayout ");
    // Units are set once, when the layout is created.
    if (newPage) Put("units=2, ");
    Put("frame=0, trans=1");
    AddWork_ExpASCII();
  }
  Assign_Strings(Work_ExpBase, "X ModifyLayout left(");
  Put(graphName);
  Put(")=80, top(");
  Put(graphName);
  Put(")=");
  // Slots stack downwards from 55. For slot 3 at height 68 this gives top 259 and a box height of
  // 64, leaving 4 points between graphs.
  PutInt((n % perPage) * height + 55);
  Put(", width(");
  Put(graphName);
  Put(")=480, height(");
  Put(graphName);
  Put(")=");
  PutInt(height - 4);
  AddWork_ExpASCII();

  if (newPage) {
    // Igor refuses object names beyond 31 characters: the layout name is cut
    // to leave room for the "L" (the box is the page's only one).
    char box[32];
    Assign_Strings(box, layout);
    if (Length_Strings(box) > 30) box[30] = '\0';
    Concat_Strings(box, "L");
    Assign_Strings(Work_ExpBase, "X TextBox/N=");
    Put(box);
    Put("/F=0/A=MC \"Page ");
    PutInt(page);
    Put(", ");
    Put(dataFile);
    // In GLP mode the page caption also carries the user name.
    if (State_StimBase.GLPMode) {
      Put(", ");
      Put(Username_ExpBase);
    }
    Put("\"");
    AddWork_ExpASCII();
    Assign_Strings(Work_ExpBase, "X ModifyLayout left(");
    Put(box);
    Put(")=80, top(");
    Put(box);
    Put(")=737");
    AddWork_ExpASCII();
  }
  // Raised after placement, so the next graph takes the next slot or opens the next page.
  ++GraphIndex_ExpIgor;
}

void InitModule_ExpIgor() { GraphIndex_ExpIgor = 0; }
