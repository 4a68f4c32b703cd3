#include "analysis/OnlineBase.h"

#include <gtest/gtest.h>

#include "analysis/tests/OnlineTrees.h"
#include "display/CursorUt.h"
#include "display/OsciDialog.h"

using namespace onl;

namespace {

TEST(OnlineBase, CursorsWorkOnTheSelectedFunctionsBounds) {
  SetUpWorld();
  Pool p;
  MakePool(p);
  uint8_t kind = 9;
  bool wholeTrace = false, useY = false;
  double* left = nullptr;
  double* right = nullptr;
  int32_t* segment = nullptr;
  int32_t traceCount = -1;
  double offset = -1.0;

  // Nothing selected: the cursors keep their own bounds.
  EXPECT_FALSE(Hook_FunctionSelected_OnlineBase());
  EXPECT_FALSE(Hook_FunctionCursors_OnlineBase(true, false, left, right, segment, traceCount, offset));
  Hook_FunctionSpan_OnlineBase(kind, wholeTrace, useY);
  EXPECT_TRUE(wholeTrace);

  // Function 2 (on trace buffer 34) shifts by where function 1 found its result.
  OnlineMethod_OnlineBase = p.method;
  OnlineFunction_OnlineBase = p.f2;
  p.f2->Kind = 5;  // a duration: measured in the X segment
  p.f2->CursorSource = 1;
  p.f2->CursorAnchor = 1;
  p.f1->ResultX = 0.0125;
  EXPECT_TRUE(Hook_FunctionSelected_OnlineBase());
  ASSERT_TRUE(Hook_FunctionCursors_OnlineBase(true, true, left, right, segment, traceCount, offset));
  EXPECT_EQ(left, &p.f2->LeftBound);
  EXPECT_EQ(right, &p.f2->RightBound);
  EXPECT_EQ(segment, &p.f2->XSegmentOffset);
  EXPECT_EQ(traceCount, 34);
  EXPECT_EQ(offset, 0.0125);
  Hook_FunctionSpan_OnlineBase(kind, wholeTrace, useY);
  EXPECT_EQ(kind, 5);
  EXPECT_TRUE(wholeTrace);
  EXPECT_FALSE(useY);

  // Started from the oscilloscope, outside Cursors mode, without a link.
  traceCount = 7;
  p.f2->CursorAnchor = 3;  // no such function
  ASSERT_TRUE(Hook_FunctionCursors_OnlineBase(false, false, left, right, segment, traceCount, offset));
  EXPECT_EQ(segment, &p.f2->YSegmentOffset);
  EXPECT_EQ(traceCount, 7);
  EXPECT_EQ(offset, 0.0);
  InitModule_OnlineBase();
}

}  // namespace
