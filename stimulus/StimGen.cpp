#include "stimulus/StimGen.h"

#include <cmath>

#include "storage/StimBase.h"
#include "storage/TellTaleFile.h"

double ImmediateLimit_StimGen = 0.0;
int32_t AfterStimPoints_StimGen = 8;
int32_t TemplateSize_StimGen = 0;

namespace {

constexpr int32_t MaxAfterStimPoints = 16;

}  // namespace

void InitModule_StimGen() {
  TemplateSize_StimGen = 0;
  ImmediateLimit_StimGen = 0.0;
  AfterStimPoints_StimGen = 8;
  if (State_StimBase.GLPMode) return;
  if (Exists_TellTaleFile("ADWait.On")) ImmediateLimit_StimGen = Number_TellTaleFile("ADWait.On");
  if (Exists_TellTaleFile("AfterStimPoints.On")) {
    const double points = std::round(Number_TellTaleFile("AfterStimPoints.On"));
    if (std::isfinite(points)) {
      AfterStimPoints_StimGen = points > MaxAfterStimPoints ? MaxAfterStimPoints : points < 0 ? 0 : int32_t(points);
    }
  }
}
