/*
 * Tells whether a trace is computed and has a source number in the scanner range 81 to 90.
 */
#include "echem/SECMBase.h"

#include "datafiles/Pulsed.h"

bool IsSecmTrace_SECMBase(const TraceRecord* trace) {
  return trace != nullptr && (trace->DataKind & ComputedTrace_Pulsed) != 0 &&
         trace->SourceNumber >= FirstKind_SECMBase && trace->SourceNumber <= LastKind_SECMBase;
}
