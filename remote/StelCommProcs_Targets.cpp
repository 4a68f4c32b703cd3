// The data tree's targets, labels and comments, and the data file's markers.

#include <cstddef>

#include "analysis/OnlineRun.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "protocols/ProtRunProcs.h"
#include "remote/StelCommIO.h"
#include "remote/StelCommProcs.h"
#include "remote/StelCommProcsInternal.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "storage/ProbeSelector.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

using namespace commprocs;

namespace {

constexpr int32_t MaxCount = 2147483647;
constexpr int32_t Probes = 8;

TreeHandle& Trees() { return State_StimBase.Trees; }

// The marker module is not part of this program yet: nothing to count, list
// or show.
int32_t NoMarkers() { return 0; }

bool NoMarkerText(int32_t, StringRef text) {
  Clear_Strings(text);
  return false;
}

void ListNoMarkers(bool markersOnly) {
  if (markersOnly) WriteLine_TermIO("Number of markers = 0");
  WriteLine_TermIO("There are no markers.");
}

// The entry numbers of the current group, series, sweep and trace, each
// with its comma, and the level of the current target.
void AppendCurrentTarget(StringRef text) {
  const TreeHandle& t = Trees();
  void* path[] = {t.Group, t.Series, t.Sweep, t.Trace};
  char number[16];
  for (void* record : path) {
    Clear_Strings(number);
    Integer_Decode(GetEntry_Tree(record), number, 0);
    Concat_Strings(text, number);
    Concat_Strings(text, ",");
  }
  Clear_Strings(number);
  Integer_Decode(t.Level, number, 0);
  Concat_Strings(text, number);
}

// The record the five numbers address, with its level; nullptr when no file
// is open ("invalid (no file)") or with the error of a bad address.
void* ExtractPulTarget(int32_t& level) {
  level = 0;
  if (!Trees().DataFile.open) {
    Append("invalid (no file)");
    return nullptr;
  }
  int32_t numbers[4] = {};
  for (int32_t& n : numbers)
    if (!NextNumber(n, 1, MaxCount)) return nullptr;
  if (!NextNumber(level, 0, 4)) return nullptr;
  void* record = Trees().DataRoot;
  for (int32_t l = 1; l <= level && record != nullptr; ++l) record = Get_Tree(record, numbers[l - 1]);
  if (record == nullptr) SetError(Range);
  return record;
}

// The label of a group, series, sweep or trace, which all follow their mark.
char* Label(void* record) { return static_cast<char*>(record) + offsetof(GroupRecord, Label); }

// The comment field of a level; FALSE with the range error for a sweep or a trace.
bool Comment(void* record, int32_t level, char*& text, int32_t& high) {
  switch (level) {
    case 0:
      text = static_cast<DataRootRecord*>(record)->RootText;
      high = int32_t(sizeof(DataRootRecord::RootText)) - 1;
      return true;
    case 1:
      text = static_cast<GroupRecord*>(record)->Text;
      high = int32_t(sizeof(GroupRecord::Text)) - 1;
      return true;
    case 2:
      text = static_cast<SeriesRecord*>(record)->Comment;
      high = int32_t(sizeof(SeriesRecord::Comment)) - 1;
      return true;
    default:
      SetError(Range);
      return false;
  }
}

// An empty text or "0" is now, 8 to 19 characters a time of today, 20 or more
// a date and time; anything else is the syntax error.
bool MarkerCheckTime(ConstStringRef text, double& time) {
  const int32_t length = Length_Strings(text);
  if (length == 0 || Equal_Strings(text, "0")) {
    time = GetTime_RealTime();
  } else if (length >= 8 && length <= 19) {
    time = FromTime_RealTime(text);
  } else if (length >= 20) {
    time = FromDate_RealTime(text);
  } else {
    SetError(Syntax);
    return false;
  }
  return true;
}

bool MarkerCheckInternal(bool& internal) {
  char word[32];
  if (!NextName(word)) return false;
  if (EqualCap_Strings(word, "INTERNAL")) {
    internal = true;
  } else if (EqualCap_Strings(word, "EXTERNAL")) {
    internal = false;
  } else {
    SetError(Syntax);
    return false;
  }
  return true;
}

bool NextTime(double& time) {
  char text[33] = "";
  if (!NextString(text)) {
    SetError(Syntax);
    return false;
  }
  return MarkerCheckTime(text, time);
}

// The marker's number (the probe of a solution marker) is not part of the
// marker window's interface yet; the kind says whether it is one.
void AddMarker(int32_t kind, int32_t /*number*/, double time, ConstStringRef text) {
  char reason[128] = "";
  if (Hook_AddMarker_MarkerDialog(kind != 0, kind, time, text, StringRef(reason))) {
    Append("Done");
  } else {
    Append("failed: ");
    Append(ConstStringRef(reason));
  }
}

}  // namespace

int32_t (*Hook_GetEntries_MarkerProcs)() = NoMarkers;
bool (*Hook_GetMarkerText_MarkerProcs)(int32_t, StringRef) = NoMarkerText;
void (*Hook_ListToNotebook_MarkerProcs)(bool) = ListNoMarkers;

void GetTarget_StelCommProcs() {
  Reply("GetTarget  ");
  if (!Trees().DataFile.open) {
    Append("invalid (no file)");
    return;
  }
  char text[128] = "";
  AppendCurrentTarget(text);
  Append(ConstStringRef(text));
}

void NotifyExternal_StelCommProcs() {
  if (!Settings_Setup.BatchCommSync || !Trees().DataFile.open) return;
  char text[129] = "TargetSelected  ";
  AppendCurrentTarget(text);
  WriteToOutFile_StelCommIO(text, true, -1);
}

void SetTarget_StelCommProcs() {
  Reply("SetTarget  ");
  int32_t level = 0;
  void* target = ExtractPulTarget(level);
  if (target == nullptr) return;
  char show[32] = "", analyse[32] = "";
  if (!NextString(show) || !NextString(analyse)) {
    SetError(Syntax);
    return;
  }
  const bool doShow = EqualCap_Strings(show, "TRUE");
  const bool doAnalyse = EqualCap_Strings(analyse, "TRUE");
  NewSelection_TreeProcs(target, false);
  if (doShow) {
    if (!ShowSelection_TreeProcs(doAnalyse)) {
      Append("failed");
      return;
    }
    const TreeHandle& t = Trees();
    if (doAnalyse && level == 4)
      OfflineAnalysis_OnlineRun(reinterpret_cast<SeriesRecord*>(t.Series), reinterpret_cast<SweepRecord*>(t.Sweep),
                                reinterpret_cast<StimulationRecord*>(t.Stimulation), false, true);
  }
  Append("Done");
}

void GetChildren_StelCommProcs() {
  Reply("GetChildren  ");
  int32_t level = 0;
  void* target = ExtractPulTarget(level);
  if (target != nullptr) AppendInt(Entries_Tree(target));
}

void GetLabel_StelCommProcs() {
  Reply("GetLabel  ");
  int32_t level = 0;
  void* target = ExtractPulTarget(level);
  if (target == nullptr) return;
  if (level == 0)
    AppendQuoted(static_cast<DataRootRecord*>(target)->RootText);
  else
    AppendQuoted(ConstStringRef(Label(target), int32_t(sizeof(GroupRecord::Label)) - 1));
}

void SetLabel_StelCommProcs() {
  Reply("SetLabel  ");
  int32_t level = 0;
  void* target = ExtractPulTarget(level);
  char text[401] = "";
  if (target != nullptr) {
    if (!NextString(text)) {
      SetError(Syntax);
    } else {
      if (level == 0)
        Assign_Strings(static_cast<DataRootRecord*>(target)->RootText, text);
      else
        Assign_Strings(StringRef(Label(target), int32_t(sizeof(GroupRecord::Label)) - 1), text);
      Append("Done");
    }
  }
  UpdateTreeWindow_TreeProcs();
  UpdateParameters_TreeProcs();
}

void GetComment_StelCommProcs() {
  Reply("GetComment  ");
  int32_t level = 0;
  void* target = ExtractPulTarget(level);
  char* text = nullptr;
  int32_t high = 0;
  if (target == nullptr || !Comment(target, level, text, high)) return;
  AppendQuoted(ConstStringRef(text, high));
}

void SetComment_StelCommProcs() {
  Reply("SetComment  ");
  int32_t level = 0;
  void* target = ExtractPulTarget(level);
  char* field = nullptr;
  int32_t high = 0;
  if (target == nullptr || !Comment(target, level, field, high)) return;
  char text[401] = "";
  if (!NextString(text)) {
    SetError(Syntax);
    return;
  }
  Assign_Strings(StringRef(field, high), text);
  Append("Done");
  UpdateParameters_TreeProcs();
}

void GetMarker_StelCommProcs() {
  Reply("GetMarker  ");
  int32_t n = 0;
  if (!NextNumber(n, 0, MaxCount)) return;
  if (n == 0) {
    AppendInt(Hook_GetEntries_MarkerProcs());
    return;
  }
  char text[256] = "";
  if (Hook_GetMarkerText_MarkerProcs(n - 1, StringRef(text)))
    AppendQuoted(text);
  else
    Append("not found");
}

void SetMarkerGeneral_StelCommProcs() {
  Reply("SetMarkerGeneral  ");
  double time = 0.0;
  int32_t number = 0;
  char text[81] = "";
  if (!NextTime(time) || !NextNumber(number, 0, 128)) return;
  if (!NextString(text)) {
    SetError(Syntax);
    return;
  }
  AddMarker(0, number, time, text);
}

void SetMarkerSolutionIndex_StelCommProcs() {
  Reply("SetMarkerSolutionIndex  ");
  double time = 0.0;
  int32_t probe = 0, index = 0;
  bool internal = true;
  char text[81] = "";
  if (!NextTime(time) || !NextNumber(probe, 0, 128) || !NextNumber(index, -MaxCount, MaxCount) ||
      !MarkerCheckInternal(internal))
    return;
  if (!NextString(text)) {
    SetError(Syntax);
    return;
  }
  if (Settings_Setup.Probes > 0) {
    char reason[128] = "";
    if (!ProcessSolutionIndex_ProbeSelector(probe, index, internal, reason)) {
      Append("failed: ");
      Append(ConstStringRef(reason));
      return;
    }
  } else {
    if (probe > Probes) {
      SetError(Range);
      return;
    }
    // A number the base lacks would stop every sweep until it is changed:
    // refused, as the I/O Control window refuses it, and nothing changes.
    char reason[80] = "";
    if (!SolutionInBase_ProtRunProcs(index, reason)) {
      Append("failed: ");
      Append(ConstStringRef(reason));
      char line[160] = "Batch link: SetMarkerSolutionIndex refused: ";
      Concat_Strings(line, reason);
      WriteAlertLine_TermIO(line);
      return;
    }
    int32_t* solutions = internal ? Settings_Setup.IntSols : Settings_Setup.ExtSols;
    for (int32_t p = 1; p <= Probes; ++p)
      if (probe == 0 || probe == p) solutions[p - 1] = index;
    // The base holds the number (or records none for it): no alert.
    Hook_UpdateSolutions_IOControls(false);
  }
  AddMarker(1, probe, time, text);
}

void SetMarkerSolutionValue_StelCommProcs() {
  Reply("SetMarkerSolutionValue  ");
  double time = 0.0, value = 0.0;
  int32_t probe = 0;
  bool internal = true;
  char name[257] = "";
  char text[81] = "";
  if (!NextTime(time) || !NextNumber(probe, 0, 128)) return;
  if (!NextString(name)) {
    SetError(Syntax);
    return;
  }
  if (!NextReal(value) || !MarkerCheckInternal(internal)) return;
  if (!NextString(text)) {
    SetError(Syntax);
    return;
  }
  char reason[128] = "";
  if (!ProcessSolutionValue_ProbeSelector(probe, value, internal, name, reason)) {
    Append("failed: ");
    Append(ConstStringRef(reason));
    return;
  }
  AddMarker(2, probe, time, text);
}

void ListEventsToNotebook_StelCommProcs() { Hook_ListToNotebook_MarkerProcs(false); }

void ListMarkerToNotebook_StelCommProcs() { Hook_ListToNotebook_MarkerProcs(true); }
