#pragma once
// What the imaging sources of Photometry share.

#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/Strings.h"

struct StimulationRecord;
struct SweepRecord;

namespace imaging {

inline ConstStringRef Txt(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }
inline ConstStringRef Txt(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

// The imaging option is on.
bool On();
// A notebook line.
void Note(const std::string& text);
// Queues a command line for the imaging program.
void Send(const std::string& line, bool replace);
std::string Num(double v);
// Holds no double quote or line end, so it can stand in a quoted argument.
bool Quotable(const std::string& text);
std::string DataPathWithoutExtension();
// The stimulation record of a sweep in the data file's stimulus tree.
StimulationRecord* SweepSequence(SweepRecord* sweep);

}  // namespace imaging

// Installs the receiving side's hooks (region values, histograms).
void InstallReceiver_Photometry();
