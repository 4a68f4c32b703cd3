/*
 * Remote commands on the pulse-generator pool, the protocols and the user's access, each answering
 * on the batch link's line. Every handler opens its reply with Reply, reads its arguments with
 * NextName, NextNumber and NextReal, and then appends a status word or sets an error. Commands
 * that change the pool or start runs first answer a busy status while the program acquires or runs
 * a protocol. NewSequence works on a copy appended to the pool and deletes it again on any
 * refusal. GetSeqBlock and SetSeqBlock move one pool record's file image as hex text with a
 * byte-order flag.
 */
#include "remote/StelCommProcs.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <vector>

#include "acquisition/GapFree.h"
#include "acquisition/StimRun.h"
#include "appenv/MacEnv.h"
#include "appenv/ModMenus.h"
#include "browser/WindowSwitch.h"
#include "configdialogs/SetupDialog.h"
#include "datafiles/FileIO.h"
#include "datafiles/TreeProcs.h"
#include "display/ControlDialog.h"
#include "pgfeditor/PgfBase.h"
#include "pgfeditor/PgfDialog.h"
#include "proteditor/ProtProcs.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtRun.h"
#include "remote/BatchComm.h"
#include "remote/StelCommIO.h"
#include "remote/StelCommProcsInternal.h"
#include "runtime/Bytes.h"
#include "runtime/VectorInt.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

using namespace commprocs;

// Receives SetSeqBlock's hex text; it is zeroed before each read and then converted in place into
// the binary image.
uint8_t TempBuffer_StelCommProcs[TempBufferSize_StelCommProcs];
// TRUE from a DisableUserActions that saved the menu state in OldMenuState_StelCommProcs until the
// EnableUserActions that restores it.
bool MenuStateIsValid_StelCommProcs = false;
uint8_t OldMenuState_StelCommProcs = 0;

namespace {

// The largest int32_t, used as the upper bound of counts and record numbers.
constexpr int32_t MaxCount = 2147483647;

// Pool commands wait while the program acquires or runs a protocol: the
// controlling program asks again once "Query" says it is idle.
bool StopProcessing() {
  // Acquisition is tested first, so when a protocol also runs, the answer is status_acquiring.
  if (State_StimBase.Acquiring) {
    Append("status_acquiring");
    return true;
  }
  if (State_StimBase.ProtocolRunning) {
    Append("status_executing");
    return true;
  }
  return false;
}

void* PoolRoot() { return PgfPoolRoot_PgfBase; }

// Makes the sequence the control window's current one; TRUE when the pulse
// generator then shows it.
bool Select(StimulationRecord* sequence) {
  UpdateSeqPool_ControlDialog(GetEntry_Tree(sequence));
  return GetCurrentSequence_PgfDialog() == sequence;
}

// The four numbers of a record of the pool and its level (1 sequence,
// 2 channel, 3 segment); nullptr with the range error when there is none.
void* SeqRecord(int32_t& level) {
  // All four numbers are read and range-checked even when the level needs fewer. For example, "3 2
  // 5 2" is level 2 and yields channel 2 of sequence 3, with the segment number unused. Level 0
  // leaves the record nullptr and so gives the range error.
  int32_t sequenceNo = 0, channelNo = 0, segmentNo = 0;
  level = 0;
  if (!NextNumber(sequenceNo, 1, MaxCount) || !NextNumber(channelNo, 1, MaxCount) ||
      !NextNumber(segmentNo, 1, MaxCount) || !NextNumber(level, 0, 3))
    return nullptr;
  void* record = nullptr;
  if (level >= 1) record = Sequence_Stim(PoolRoot(), sequenceNo);
  if (level >= 2) record = record == nullptr ? nullptr : Get_Tree(record, channelNo);
  if (level >= 3) record = record == nullptr ? nullptr : Get_Tree(record, segmentNo);
  // A missing sequence, channel or segment at any step ends as nullptr, so a single error covers
  // all three levels.
  if (record == nullptr) SetError(Range);
  return record;
}

constexpr bool LittleEndianHost() {
  return std::endian::native == std::endian::little;
}

// One group of segment values of "NewSequence ".
struct SegmentValues {
  double duration = 0.0;
  double voltage = 0.0;
  bool hasDeltaT = false;
  double deltaT = 0.0;
  bool hasDeltaV = false;
  double deltaV = 0.0;
};

// Reads the groups up to the end of the line; FALSE with the error set.
bool ReadSegmentGroups(std::vector<SegmentValues>& groups) {
  // Each group is a duration and a voltage, optionally followed by "Tincr:" and a value, then
  // "Vincr:" and a value, in that order. For example, "10 -80 Tincr: 5 20 0" gives two groups, and
  // only the first has a time increment.
  while (!AtLineEnd()) {
    SegmentValues g;
    if (!NextReal(g.duration)) return false;
    // Only the duration must be non-negative; the voltage and the increments may have any sign.
    if (g.duration < 0.0) {
      SetError(Range);
      return false;
    }
    if (!NextReal(g.voltage)) return false;
    if (IsNext("Tincr:")) {
      g.hasDeltaT = true;
      if (!NextReal(g.deltaT)) return false;
    }
    if (IsNext("Vincr:")) {
      g.hasDeltaV = true;
      if (!NextReal(g.deltaV)) return false;
    }
    groups.push_back(g);
  }
  return true;
}

// Every channel of the copy gets exactly `segments` segments: surplus ones
// go from the end, missing ones repeat the last one. The reply word of a
// failure, nullptr on success.
const char* FitSegments(TreeDescriptor* tree, StimulationRecord* copy, int32_t segments) {
  for (int32_t c = 1; c <= Entries_Tree(copy); ++c) {
    StimChannelRecord* channel = Channel_Stim(copy, c);
    // Trimming removes segments from the end, so the first `segments` segments keep their values.
    while (Entries_Tree(channel) > segments) {
      void* last = Get_Tree(channel, Entries_Tree(channel));
      Delete_Tree(tree, last);
    }
    // Missing segments are copies of the last kept one. For example, with 2 kept and segments = 4,
    // positions 3 and 4 both become copies of segment 2.
    const int32_t kept = Entries_Tree(channel);
    // A channel left with no segment has nothing to repeat.
    if (kept == 0) return "copy_seg_failed";
    while (Entries_Tree(channel) < segments) {
      const int32_t position = Entries_Tree(channel) + 1;
      if (!Copy_Tree(tree, Get_Tree(channel, kept), channel, position)) return "copy_seg_failed";
      // Copy_Tree may report success and still leave the position empty; that case gets its own
      // reply word.
      if (Get_Tree(channel, position) == nullptr) return "seg_not_created";
    }
  }
  return nullptr;
}

}  // namespace

namespace commprocs {

bool NextName(StringRef name) {
  Clear_Strings(name);
  // An empty name counts as a syntax error, just like a missing one.
  if (!NextString(name) || Length_Strings(name) == 0) {
    SetError(Syntax);
    return false;
  }
  return true;
}

StimulationRecord* FindSequence(ConstStringRef name) { return FindSequence_PgfDialog(name); }

}  // namespace commprocs

void InitModule_StelCommProcs() {
  MenuStateIsValid_StelCommProcs = false;
  OldMenuState_StelCommProcs = 0;
  // The data tree tells the peers about every target it shows; the
  // acquisition reads the slaves' traces after each sweep.
  Hook_NotifyExternal_StelCommProcs = [](void*) { NotifyExternal_StelCommProcs(); };
  Hook_HasExternalTraces_StelCommIO = HasExternalTraces_StelCommIO;
  Hook_ReadExternalTraces_StelCommIO = ReadExternalTraces_StelCommIO;
}

void SelectSequence_StelCommProcs() {
  Reply("SelectSequence  ");
  if (StopProcessing()) return;
  char name[EntryNameLength_Stim];
  if (!NextName(name)) return;
  StimulationRecord* sequence = FindSequence(name);
  if (sequence == nullptr) {
    Append("not_found");
    return;
  }
  // Answers "failed" when the pulse generator does not show the sequence after selection.
  Append(Select(sequence) ? "Done" : "failed");
}

void ExecuteSequence_StelCommProcs() {
  Reply("ExecuteSequence  ");
  // The imaging program starts the sequence it was primed for while the
  // start waits for its go-ahead.
  if (AqDescr_StimRun.ImagingState == 0 && StopProcessing()) return;
  char name[EntryNameLength_Stim];
  if (!NextName(name)) return;
  StimulationRecord* sequence = FindSequence(name);
  if (sequence == nullptr) {
    Append("not_found");
    return;
  }
  // The sequence is started whatever Select returns.
  Select(sequence);
  Append(StartSeq_ProtRun(sequence, true, true) ? "Done" : "failed");
}

void ExecuteProtocol_StelCommProcs() {
  Reply("ExecuteProtocol  ");
  if (StopProcessing()) return;
  char name[NameLength_ProtBase];
  if (!NextName(name)) return;
  int32_t protocol = 0;
  if (!FindProtocolByName_ProtProcs(name, protocol, 0)) {
    Append("not_found");
    return;
  }
  char message[256] = "";
  // With AmplOnly_StimBase set the answer is "failed" without any attempt, and the message text is
  // not sent.
  Append(!AmplOnly_StimBase && ExecProtocol_ControlDialog(protocol, message) ? "Done" : "failed");
}

void DeleteSequence_StelCommProcs() {
  Reply("DeleteSequence  ");
  if (StopProcessing()) return;
  char name[EntryNameLength_Stim];
  if (!NextName(name)) return;
  StimulationRecord* sequence = FindSequence(name);
  if (sequence == nullptr) {
    Append("not_found");
    return;
  }
  // The pool always keeps at least one sequence.
  if (Entries_Tree(PoolRoot()) <= 1) {
    Append("last_entry");
    return;
  }
  void* record = sequence;
  Delete_Tree(PgfPoolTree_PgfBase, record);
  DoBeginSeqScroll_ControlDialog();
  UpdateAll_PgfBase();
  Append("Done");
}

namespace {

void ListNames(void* root, int32_t nameOffset, int32_t nameLength) {
  for (int32_t n = 1; n <= Entries_Tree(root); ++n) {
    const char* record = static_cast<const char*>(Get_Tree(root, n));
    if (n > 1) Append(",");
    // The quoted text is the name field less its last byte.
    AppendQuoted(ConstStringRef(record + nameOffset, nameLength - 1));
  }
}

}  // namespace

void ListProtocols_StelCommProcs() {
  Reply("ListProtocols  ");
  ListNames(ProtocolRoot_ProtBase, int32_t(offsetof(ProtocolRecord, Name)), NameLength_ProtBase);
}

void ListSequences_StelCommProcs() {
  Reply("ListSequences  ");
  ListNames(PoolRoot(), int32_t(offsetof(StimulationRecord, EntryName)), EntryNameLength_Stim);
}

void NewSequence_StelCommProcs() {
  Reply("NewSequence  ");
  char source[EntryNameLength_Stim];
  char target[EntryNameLength_Stim];
  double interval = 0.0;
  int32_t trigger = 0, sweeps = 0, segments = 0;
  if (!NextName(source) || !NextName(target) || !NextReal(interval)) return;
  if (interval < 0.0) {
    SetError(Range);
    return;
  }
  // The trigger mode ranges from 0 to 3, and sweeps and segments from 1 upward.
  if (!NextNumber(trigger, 0, 3) || !NextNumber(sweeps, 1, MaxCount) || !NextNumber(segments, 1, MaxCount)) return;
  // Every value is read and checked before the pool changes, so that a
  // refused line leaves no half-made sequence behind.
  std::vector<SegmentValues> groups;
  if (!ReadSegmentGroups(groups)) return;
  const int32_t length = Length_Strings(target);
  // NextName guarantees at least one character, so indexing length - 1 stays inside the name.
  if (target[0] == ' ' || target[length - 1] == ' ') {
    Append("illegal_name");
    return;
  }
  StimulationRecord* original = FindSequence(source);
  if (original == nullptr) {
    Append("source_not_found");
    return;
  }
  if (FindSequence(target) != nullptr) {
    Append("target_exists");
    return;
  }
  // More value groups than segments is refused before the pool changes.
  if (int32_t(groups.size()) > segments) {
    Append("seg_not_found");
    return;
  }
  TreeDescriptor* tree = PgfPoolTree_PgfBase;
  void* root = PoolRoot();
  // The copy is appended at the end, and this position later finds it again for deletion.
  const int32_t position = Entries_Tree(root) + 1;
  if (!Copy_Tree(tree, original, root, position)) {
    Append("copy_failed");
    return;
  }
  StimulationRecord* copy = Sequence_Stim(root, position);
  const char* refusal = nullptr;
  if (copy == nullptr) {
    refusal = "not_created";
  } else {
    Assign_Strings(copy->EntryName, target);
    // The copy starts invalid, just as SetSeqBlock leaves a replaced sequence.
    copy->Valid = false;
    copy->SweepInterval = interval;
    copy->NumberSweeps = sweeps;
    copy->TriggerMode = uint8_t(trigger);
    refusal = FitSegments(tree, copy, segments);
  }
  if (refusal == nullptr) {
    // Values go only to the first channel's segments; other channels keep the segments they got
    // from FitSegments.
    StimChannelRecord* first = Channel_Stim(copy, 1);
    for (int32_t s = 0; s < int32_t(groups.size()) && refusal == nullptr; ++s) {
      StimSegmentRecord* segment = Segment_Stim(first, s + 1);
      if (segment == nullptr) {
        refusal = "seg_not_found";
        break;
      }
      segment->Duration = groups[size_t(s)].duration;
      segment->Voltage = groups[size_t(s)].voltage;
      if (groups[size_t(s)].hasDeltaT) segment->DeltaTIncrement = groups[size_t(s)].deltaT;
      if (groups[size_t(s)].hasDeltaV) segment->DeltaVIncrement = groups[size_t(s)].deltaV;
    }
  }
  if (refusal == nullptr) {
    bool reportLevels = false;
    if (!Check_CheckStim(tree, copy, reportLevels, false, true)) refusal = "not_valid";
  }
  // Every refusal after a successful Copy_Tree removes the copy, so the pool ends up as it was.
  if (refusal != nullptr) {
    void* record = Get_Tree(root, position);
    if (record != nullptr) Delete_Tree(tree, record);
  }
  // The sequence menu is rebuilt on success and on failure alike.
  InitSeqMenu_PgfBase(GetCurrentSequence_PgfDialog(), true);
  Append(refusal == nullptr ? "Done" : refusal);
}

void GetSeqBlock_StelCommProcs() {
  Reply("GetSeqBlock  ");
  int32_t level = 0;
  void* record = SeqRecord(level);
  if (record == nullptr) return;
  void* image = nullptr;
  if (!RamToFile_StimFile(record, level, image) || image == nullptr) {
    SetError(Range);
    return;
  }
  const int32_t bytes = FileBlockSize_StimFile(level);
  // The reply is the byte-order flag (1 for a little-endian host), the hex length and the hex
  // text. A 100-byte image gives " 1, 200," followed by 200 hex characters written straight into
  // the output line.
  Append(LittleEndianHost() ? " 1, " : " 0, ");
  AppendInt(2 * bytes);
  Append(",");
  CharToBinhex_BatchComm(static_cast<const uint8_t*>(image), OutputString_BatchComm, bytes);
}

void SetSeqBlock_StelCommProcs() {
  Reply("SetSeqBlock  ");
  int32_t level = 0;
  void* record = SeqRecord(level);
  int32_t order = 0, stated = 0;
  // Arguments are read in order: the record's four numbers, the byte order (0 or 1), the stated
  // hex length and the block. SeqRecord has already set the error when the record is missing.
  if (!NextNumber(order, 0, 1) || !NextNumber(stated, 0, TempBufferSize_StelCommProcs - 1) || record == nullptr)
    return;
  char* block = reinterpret_cast<char*>(TempBuffer_StelCommProcs);
  int32_t length = 0;
  std::memset(block, 0, TempBufferSize_StelCommProcs);
  NextBlock(StringRef(block, TempBufferSize_StelCommProcs - 1), length);
  // The block must be the whole file image of its level: a shorter one
  // would be converted from bytes that never came over the link.
  const int32_t fileBytes = FileBlockSize_StimFile(level);
  // For example, a level whose file image is 120 bytes needs a stated length and a received length
  // of 240.
  if (length != stated || stated != 2 * fileBytes) {
    SetError(Range);
    return;
  }
  BinhexToChar_BatchComm(StringRef(block, TempBufferSize_StelCommProcs - 1), length);
  // Bytes are swapped exactly when the sender's order flag differs from this host's order.
  const bool swapped = (order == 1) != LittleEndianHost();
  if (!FileToRam_StimFile(block, level, fileBytes, swapped)) {
    SetError(Range);
    return;
  }
  // The converted block overwrites the whole in-memory record of that level.
  std::memcpy(record, block, size_t(RamSizes_Stim[level]));
  if (level == 1) static_cast<StimulationRecord*>(record)->Valid = false;
  AppendInt(level);
  Append(", Done");
}

void CheckStimulus_StelCommProcs() {
  Reply("CheckStimulus  ");
  char name[EntryNameLength_Stim];
  if (!NextName(name)) return;
  StimulationRecord* sequence = FindSequence(name);
  if (sequence == nullptr) {
    SetError(Range);
    return;
  }
  // Valid is set before the check. The checksums taken before and after reveal whether
  // Check_CheckStim rewrote any of the sequence record.
  sequence->Valid = true;
  const int32_t before = Checksum8_VectorInt(sequence, RamSizes_Stim[1]);
  bool reportLevels = false;
  bool ok = Check_CheckStim(PgfPoolTree_PgfBase, sequence, reportLevels, false, true);
  const int32_t after = Checksum8_VectorInt(sequence, RamSizes_Stim[1]);
  bool change = true, changed = false;
  if (ok) ok = CheckSampleInterval_CheckStim(sequence, false, change, changed);
  if (!ok) {
    Append("error: ");
    AppendQuoted(ErrorMessage_CheckStim);
    return;
  }
  // "Modified" covers both a checksum change and a change reported by the sample-interval check.
  Append(before != after || changed ? "Modified" : "Passed");
  NeedsRedraw_PgfBase = true;
  InitAll_PgfBase(GetCurrentSequence_PgfDialog(), false, false);
  UpdateWindow_PgfBase();
}

void SavePgfPool_StelCommProcs() {
  Reply("SavePgfPool  ");
  Append(Save_PgfPool() ? "Done" : "ioerror");
}

void HardwareAccess_StelCommProcs() {
  Reply("HardwareAccess  ");
  if (StopProcessing()) return;
  char word[32];
  if (!NextName(word)) return;
  // The word is compared without regard to case, so "open" and "Open" also grant access.
  if (EqualCap_Strings(word, "OPEN")) {
    State_StimBase.HardwareAccessAllowed = true;
  } else if (EqualCap_Strings(word, "CLOSE")) {
    State_StimBase.HardwareAccessAllowed = false;
  } else {
    Append("not_found");
    return;
  }
  Append("Done");
}

void DisableUserActions_StelCommProcs() {
  if (Dialog_SetupDialog.isOpen) ExitDialog_SetupDialog();
  // Closes the setup dialog and switches to the oscilloscope window before input and configuration
  // are locked.
  ToOsci_WindowSwitch();
  State_StimBase.InputLocked = true;
  State_StimBase.ConfigLocked = true;
  // A second disable must not save the menus it disabled itself: the
  // enable would then restore them disabled.
  if (!MenuStateIsValid_StelCommProcs) {
    DisableAll_ModMenus(OldMenuState_StelCommProcs, false, true);
    MenuStateIsValid_StelCommProcs = true;
  }
}

void EnableUserActions_StelCommProcs() {
  if (MenuStateIsValid_StelCommProcs) {
    // Restores the menu state that the first disable saved, then marks it as spent so that a
    // second enable does nothing to the menus.
    ReEnableAll_ModMenus(OldMenuState_StelCommProcs, true);
    MenuStateIsValid_StelCommProcs = false;
  }
  State_StimBase.InputLocked = false;
  SetupReadOnly_FileIO();
}

void GetVersion_StelCommProcs() {
  ReplyPlain("Version ");
  Append(ConstStringRef(TextVersion_StimBase));
  Append(", ");
  Append(ConstStringRef(Copyright_MacEnv));
}
