/*
 * Works on the marker tree of the open data file. AddMarker keeps the markers in time order, and
 * each one is addressed by a 0-based index that Marker turns into the tree's 1-based entry.
 * Reading, changing and deleting go through Marker, which gives nullptr when there is no tree or
 * the index is out of range. The time search steps through the ordered markers. The listing
 * interleaves the data tree's series by time and writes to the notebook or to a text buffer.
 * InitModule_MarkerProcs must run before these operations can be reached through the hooks it
 * fills.
 */
#include "tools/MarkerProcs.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "datafiles/Pulsed.h"
#include "display/Display.h"
#include "remote/StelCommProcs.h"
#include "runtime/BufferText.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "tools/MarkerBase.h"

namespace {

TreeHandle& Trees() { return State_StimBase.Trees; }

// Without a marker tree the root counts as absent even if MarkerRoot is still set, so every
// operation below then sees no markers.
void* Root() { return Trees().MarkerTree != nullptr ? static_cast<void*>(Trees().MarkerRoot) : nullptr; }

// Maps the 0-based index to the tree's 1-based entry, so index 0 reads entry 1; a negative or too
// large index, or a missing tree, gives nullptr.
MarkerRecord* Marker(int32_t index) {
  void* root = Root();
  if (root == nullptr || index < 0 || index >= Entries_Tree(root)) return nullptr;
  return static_cast<MarkerRecord*>(Get_Tree(root, index + 1));
}

// Has no range check: callers pass an index they already know lies in 0..entries-1.
double TimeAt(int32_t index) { return Marker(index)->time; }

// The 80-character scratch buffer starts zeroed, so copying all of it cuts the text and zeroes the
// field's remaining bytes.
void CutText(char (&field)[80], ConstStringRef text) {
  char cut[80] = "";
  Assign_Strings(cut, text);  // at most 79 characters
  std::memcpy(field, cut, sizeof cut);
}

void AppendDate(StringRef text, double time) {
  char date[40] = "";
  ToDate_RealTime(time, date, true, true);
  Concat_Strings(text, date);
}

// Builds the event line with kind+1 as one digit clamped to 0..9. For example, kind 2 and number 5
// give "         mark-3 5 (date): text".
void WriteEventLine(int32_t kind, int32_t number, double time, const char* text) {
  char line[256] = "         mark-";
  char digit[2] = {char('0' + std::clamp(kind + 1, 0, 9)), '\0'};
  Concat_Strings(line, digit);
  Concat_Strings(line, " ");
  Integer_Decode(number, line, 0);
  Concat_Strings(line, " (");
  AppendDate(line, time);
  Concat_Strings(line, "): ");
  char cut[80] = "";
  Assign_Strings(cut, ConstStringRef(text, int32_t(std::strlen(text))));
  Concat_Strings(line, cut);
  WriteLine_TermIO(line);
}

// The listing's output: the notebook or a text buffer.
struct Lister {
  // nullptr sends each line to the notebook through WriteLine_TermIO.
  BufferDescriptor* buffer;
  void Line(ConstStringRef text) const {
    if (buffer != nullptr)
      Append_BufferText(buffer, text);
    else
      WriteLine_TermIO(text);
  }
};

struct SeriesRef {
  const GroupRecord* group;
  const SeriesRecord* series;
};

// Every series of every group in tree order.
template <typename Proc>
void ForAllSeries(Proc proc) {
  // Groups are the data root's entries and series are the groups' entries, both 1-based. The
  // visiting order is the same on every call as long as the tree does not change.
  void* root = Trees().DataRoot;
  if (root == nullptr) return;
  const int32_t groups = Entries_Tree(root);
  for (int32_t g = 1; g <= groups; ++g) {
    void* group = Get_Tree(root, g);
    const int32_t n = Entries_Tree(group);
    for (int32_t s = 1; s <= n; ++s)
      proc(SeriesRef{static_cast<const GroupRecord*>(group), static_cast<const SeriesRecord*>(Get_Tree(group, s))});
  }
}

// Formats "date series[group_series] label" and adds the comment in quotes only when it is not
// empty.
void SeriesLine(const Lister& out, const SeriesRef& r) {
  char line[256] = "";
  AppendDate(line, r.series->Time);
  Concat_Strings(line, " series[");
  Integer_Decode(r.group->GroupCount, line, 0);
  Concat_Strings(line, "_");
  Integer_Decode(r.series->SeriesCount, line, 0);
  Concat_Strings(line, "] ");
  Concat_Strings(line, r.series->Label);
  if (r.series->Comment[0] != '\0') {
    Concat_Strings(line, ", \"");
    Concat_Strings(line, r.series->Comment);
    Concat_Strings(line, "\"");
  }
  out.Line(line);
}

// Adapters for the seams of the folders below, which know the operations in
// their own shapes.
bool ByTimeForDisplay(double from, double to, bool next, int32_t& index) {
  // The display always gets FALSE when no marker lies in the span.
  return GetMarkerByTime_MarkerProcs(from, to, next, false, index);
}

bool InfoForDisplay(int32_t index, double& time, int32_t& trace, int32_t& kind, char (&text)[81]) {
  // The display's trace argument receives the marker's number.
  return GetMarkerInfo_MarkerProcs(index, time, trace, kind, StringRef(text));
}

void ListForRemote(bool markersOnly) { ListToNotebook_MarkerProcs(nullptr, markersOnly); }

}  // namespace

void FillDefaultRoot_MarkerProcs(void* root) {
  if (root != nullptr) static_cast<MarkerRootRecord*>(root)->version = Version_MarkerBase;
}

int32_t GetEntries_MarkerProcs() {
  void* root = Root();
  return root != nullptr ? Entries_Tree(root) : 0;
}

bool AddMarker_MarkerProcs(int32_t kind, int32_t number, double time, ConstStringRef text, int32_t& index,
                           StringRef errorText) {
  TreeHandle& t = Trees();
  if (!t.DataFile.open) {
    Assign_Strings(errorText, "Markers: adding failed, no file open");
    return false;
  }
  if (!t.ReadWrite) {
    Assign_Strings(errorText, "Markers: adding failed, file is read-only");
    return false;
  }
  void* root = Root();
  if (root == nullptr) {
    Assign_Strings(errorText, "Markers: tree is NIL");
    return false;
  }
  // From the end towards the start: equal times keep the order they came in.
  int32_t place = Entries_Tree(root);
  while (place > 0 && TimeAt(place - 1) > time) --place;
  // Worked insertion: with times 1, 2, 2, 5 and a new time 2, the walk stops at place 3. The
  // marker goes in as tree entry 4 (index 3), after both existing 2s.
  auto* marker = static_cast<MarkerRecord*>(Insert_Tree(t.MarkerTree, root, place + 1));
  if (marker == nullptr) {
    Assign_Strings(errorText, "Markers: error adding marker");
    return false;
  }
  // Zeroing first clears every byte the fields below do not set; kind keeps only its low 8 bits.
  std::memset(marker, 0, sizeof *marker);
  marker->time = time;
  marker->number = number;
  marker->kind = uint8_t(kind);
  CutText(marker->text, text);
  index = place;
  // The event line is written only after a successful insertion and shows the text as it was
  // stored.
  if (Settings_Setup.WriteEvents) WriteEventLine(kind, number, time, marker->text);
  return true;
}

void DeleteMarker_MarkerProcs(int32_t index) {
  void* marker = Marker(index);
  if (marker != nullptr) Delete_Tree(Trees().MarkerTree, marker);
}

bool GetMarkerInfo_MarkerProcs(int32_t index, double& time, int32_t& number, int32_t& kind, StringRef text) {
  const MarkerRecord* m = Marker(index);
  if (m == nullptr) return false;
  time = m->time;
  number = m->number;
  kind = m->kind;
  Assign_Strings(text, m->text);
  return true;
}

bool SetMarkerInfo_MarkerProcs(int32_t index, double time, int32_t number, int32_t kind, ConstStringRef text) {
  MarkerRecord* m = Marker(index);
  if (m == nullptr) return false;
  m->time = time;
  m->number = number;
  m->kind = uint8_t(kind);
  CutText(m->text, text);
  return true;
}

// The text is cleared first, so a missing marker leaves it empty. The 160-character line holds the
// date, the number and the cut text.
bool GetMarkerText_MarkerProcs(int32_t index, StringRef text) {
  Clear_Strings(text);
  const MarkerRecord* m = Marker(index);
  if (m == nullptr) return false;
  char line[160] = "";
  AppendDate(line, m->time);
  Concat_Strings(line, " marker[");
  Integer_Decode(m->number, line, 0);
  Concat_Strings(line, "] ");
  Concat_Strings(line, m->text);
  Assign_Strings(text, line);
  return true;
}

// The steps rely on the markers being in time order, as AddMarker places them. The final walk
// back, from a marker inside the span to the first one there, also relies on that order.
bool GetMarkerByTime_MarkerProcs(double from, double to, bool next, bool notFoundResult, int32_t& index) {
  const int32_t n = GetEntries_MarkerProcs();
  // With no markers the result is FALSE and index is left unchanged.
  if (n == 0) return false;
  auto inSpan = [&](int32_t i) { return TimeAt(i) >= from && TimeAt(i) <= to; };
  // next looks only one marker ahead. On a miss, index is restored, and a starting index below 0
  // never matches.
  if (next) {
    ++index;
    if (index > 0 && index < n && inSpan(index)) return true;
    --index;
    return false;
  }
  // A hint outside 0..n-1 starts in the middle. For example, n = 100 starts at 50, and if that
  // marker lies after the span the search steps back by max((100-50)/4, 2) = 12.
  if (index < 0 || index >= n) index = n / 2;
  bool hit = inSpan(index);
  if (!hit && TimeAt(index) > to) {
    // Backwards in large steps while the markers lie after the span.
    const int32_t s = std::max((n - index) / 4, 2);
    while (!hit) {
      // Reaching marker 0 while it still lies after the span means every marker comes after the
      // span.
      if (index == 0) return false;
      index = std::max(index - s, 0);
      if (inSpan(index)) {
        hit = true;
      } else if (TimeAt(index) < from) {
        break;
      }
    }
  }
  if (!hit) {
    // Forwards from a marker before the span, shortening the step to 1 when
    // it oversteps.
    int32_t s = n - index > 7 ? (n - index) / 4 : 2;
    while (true) {
      index += s;
      if (index >= n) {
        if (s == 1) {
          index = n - 1;
          return notFoundResult;
        }
        index -= s;
        s = 1;
        continue;
      }
      if (TimeAt(index) < from) continue;
      if (TimeAt(index) <= to) break;
      index -= s;
      if (s == 1) return notFoundResult;
      s = 1;
    }
  }
  while (index > 0 && TimeAt(index - 1) >= from) --index;
  return true;
}

void ListToNotebook_MarkerProcs(BufferDescriptor* buffer, bool markersOnly) {
  if (Root() == nullptr) return;
  const Lister out{buffer};
  const int32_t n = GetEntries_MarkerProcs();
  // The notebook gets a blank line and, for markersOnly, the count or a note that there are none.
  // A buffer gets no header.
  if (buffer == nullptr) {
    WriteLn_TermIO();
    if (n == 0) {
      WriteLine_TermIO("There are no markers.");
      if (markersOnly) return;
    } else if (markersOnly) {
      char line[48] = "Number of markers = ";
      Integer_Decode(n, line, 0);
      WriteLine_TermIO(line);
    }
  } else if (markersOnly && n == 0) {
    return;
  }
  // Series are listed once each, in tree order, before the first marker
  // that is not earlier than they are.
  std::vector<bool> listed;
  ForAllSeries([&](const SeriesRef&) { listed.push_back(false); });
  for (int32_t i = 0; i < n; ++i) {
    if (!markersOnly) {
      const double t = TimeAt(i);
      size_t k = 0;
      // k counts series in visiting order and matches the slots pushed above, because ForAllSeries
      // walks the same order each time.
      ForAllSeries([&](const SeriesRef& r) {
        const size_t at = k++;
        if (listed[at] || !(r.series->Time < t)) return;
        SeriesLine(out, r);
        listed[at] = true;
      });
    }
    char line[160] = "";
    GetMarkerText_MarkerProcs(i, line);
    out.Line(line);
  }
  if (markersOnly) return;
  // Series not earlier than the last marker, or every series when there are no markers, are listed
  // after the markers.
  size_t k = 0;
  ForAllSeries([&](const SeriesRef& r) {
    if (!listed[k++]) SeriesLine(out, r);
  });
}

void InitModule_MarkerProcs() {
  Hook_GetMarkerByTime_MarkerProcs = ByTimeForDisplay;
  Hook_GetMarkerInfo_MarkerProcs = InfoForDisplay;
  Hook_GetEntries_MarkerProcs = GetEntries_MarkerProcs;
  Hook_GetMarkerText_MarkerProcs = GetMarkerText_MarkerProcs;
  Hook_ListToNotebook_MarkerProcs = ListForRemote;
}
