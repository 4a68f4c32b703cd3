// The results of an analysed sweep as text: the notebook's header and sweep
// lines, and the reply lines of the batch link.
#include <cmath>
#include <string>

#include "analysis/OnlineBase.h"
#include "analysis/OnlineRun.h"
#include "datafiles/Pulsed.h"
#include "export/ExpASCII.h"
#include "protocols/ProtRunProcs.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "runtime/Strings.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

// The texts grow as the method needs: a method of many functions gives long
// lines, and a cut line would drop results without a word.
std::string FirstNotebookText;
std::string NotebookText;
std::string FirstSendAnalysisText;
std::string SendAnalysisText;
// Replies carry the results of one evaluation, once.
bool RepliesPending = false;

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

std::string Field(const char* chars, int32_t capacity) {
  return std::string(chars, size_t(Length_Strings(ConstStringRef(chars, capacity - 1))));
}

std::string Separator() {
  return Field(Settings_Setup.ASCIISeparator, int32_t(sizeof Settings_Setup.ASCIISeparator));
}

std::string Text(ConstStringRef s) { return std::string(s.Chars, size_t(Length_Strings(s))); }

std::string Number(double value, bool isInteger) {
  char field[128] = "";
  const int32_t digits = Settings_Setup.NotebookDigits;
  const double rounded = std::round(value);
  if (isInteger && std::isfinite(rounded) && std::fabs(rounded) <= 2147483647.0) {
    Integer_Decode(int32_t(rounded), field, digits);
  } else if (Settings_Setup.ScientUnits) {
    Scientific_Decode(value, field, digits);
  } else {
    Engineering_Decode(value, field, digits);
    std::string text(field);
    // A value without magnitude letter ends in its blank: keep the column
    // right-aligned with the blank in front instead.
    if (!text.empty() && text.back() == ' ') {
      text.pop_back();
      text.insert(0, 1, ' ');
    }
    return text;
  }
  return field;
}

void AppendValue(std::string& text, double value, bool isInteger) {
  if (!text.empty()) text += Separator();
  text += ' ';
  text += Number(value, isInteger);
}

// A header column right-aligned to the width of a value column.
void AddNotebookText(const std::string& name, const std::string& unit) {
  if (FirstNotebookText.empty()) FirstNotebookText = "Sweep #";
  FirstNotebookText += Separator();
  int32_t n = int32_t(name.size());
  if (!unit.empty()) n += int32_t(unit.size()) + 2;
  const int32_t width = Settings_Setup.NotebookDigits + 1;
  if (n < width) FirstNotebookText.append(size_t(width - n), ' ');
  FirstNotebookText += name;
  if (!unit.empty()) FirstNotebookText += "[" + unit + "]";
}

void AppendHeader(std::string& text, const std::string& name, const std::string& unit) {
  if (!text.empty()) text += Separator();
  text += name;
  if (!unit.empty()) text += "[" + unit + "]";
}

void WriteNotebookLine(const std::string& line) {
  WriteLine_TermIO(Ref(line));
  CountWriteToNotebook_ExpASCII();
}

void Reply(const std::string& line) {
  int32_t connection = State_StimBase.CommTarget;
  if (connection < 0 || connection > 3) connection = 0;
  Hook_WriteToOutFile_StelCommIO(Ref(line), true, connection);
}

}  // namespace

void ClearResultTexts_OnlineRun() {
  FirstNotebookText.clear();
  NotebookText.clear();
  FirstSendAnalysisText.clear();
  SendAnalysisText.clear();
  RepliesPending = true;
}

void PutInText_OnlineRun(const FunctionRecord& function, double value, bool isInteger, ConstStringRef headerName,
                         ConstStringRef unit) {
  const std::string name = Text(headerName);
  const std::string unitText = Text(unit);
  if (function.Notebook) {
    if (NewSeries_OnlineRun) AddNotebookText(name, unitText);
    AppendValue(NotebookText, value, isInteger);
  }
  const uint8_t mode = SendAnalysiMode_OnlineRun;
  if ((mode == 1 && function.Notebook) || mode == 2) {
    if (NewSeries_OnlineRun) AppendHeader(FirstSendAnalysisText, name, unitText);
    AppendValue(SendAnalysisText, value, isInteger);
  }
}

void WriteNotebookLines_OnlineRun(SweepRecord* sweep) {
  if (NewSeries_OnlineRun && !FirstNotebookText.empty()) WriteNotebookLine(FirstNotebookText);
  if (NotebookText.empty()) return;
  char count[16] = "";
  Integer_Decode(sweep != nullptr ? sweep->SweepCount : 0, count, 7);
  WriteNotebookLine(std::string(count) + Separator() + NotebookText);
}

void SendAnalysisResults_OnlineRun(ConstStringRef prefix, SeriesRecord* series, SweepRecord* sweep) {
  const bool pending = RepliesPending;
  RepliesPending = false;
  if (!pending || SendAnalysiMode_OnlineRun == 0 || Settings_Setup.BatchCommKind == 0 ||
      !State_StimBase.BatchActive || series == nullptr || sweep == nullptr)
    return;
  const auto* group = static_cast<const GroupRecord*>(GetParent_Tree(series));
  const std::string head = Text(prefix) + std::to_string(group != nullptr ? group->GroupCount : 0) + ", " +
                           std::to_string(series->SeriesCount) + ", ";
  if (NewSeries_OnlineRun) Reply(head + "0, \"SweepTime[s]," + Separator() + FirstSendAnalysisText + "\"");
  char time[16] = "";
  ToTime_RealTime(sweep->Time, time, true);
  Reply(head + std::to_string(sweep->SweepCount) + ", " + time + ", " + SendAnalysisText);
}
