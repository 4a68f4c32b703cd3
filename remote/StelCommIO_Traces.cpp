// Traces read from slave programs: a channel whose trace-math text says
// SLAVE=n (or SLAVEc=n for connection c) gets, after each sweep, trace n of
// the slave's last sweep, read straight from the slave's data file.

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

#include "datafiles/DataFile.h"
#include "datafiles/Pulsed.h"
#include "display/Display.h"
#include "remote/BatchComm.h"
#include "remote/StelCommIO.h"
#include "runtime/EncodeNext.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

constexpr int32_t Entries = 33;  // 1..32 used
constexpr double AnswerWait = 2.0;
constexpr uint8_t Real4Format = 2;

struct TraceInfo {
  double XInterval = 0.0;
  double DataScaler = 0.0;
  double IntegerOffset = 0.0;
  double YRange = 0.0;
  double ZeroLevel = 0.0;
  int32_t Points = 0;  // 0: the answer did not describe this trace
  int32_t DataOffset = 0;
  int32_t InterleaveSize = 0;
  int32_t InterleaveSkip = 0;
  uint8_t Format = 0;
  bool LittleEndian = false;
  bool InTempFile = false;
};

TraceInfo Info[Entries];

void Alert(const char* text) { WriteAlertLine_TermIO(ConstStringRef(text, int32_t(std::strlen(text)))); }

void WriteIOError(const char* text) {
  char line[512] = "";
  char message[256] = "";
  Assign_Strings(line, ConstStringRef(text, int32_t(std::strlen(text))));
  Message_IOFiles(GetError_IOFiles(), message);
  Concat_Strings(line, message);
  Concat_Strings(line, " ## ");
  WriteAlertLine_TermIO(line);
}

// The connection and the source trace number of a channel's trace-math
// text; FALSE when the channel is no slave channel or its text is broken.
bool GetCommTarget(ConstStringRef text, int32_t& connection, int32_t& number) {
  if (Length_Strings(text) == 0 || Settings_Setup.BatchCommKind == 0 || !State_StimBase.BatchActive) return false;
  int32_t pos = SearchCap_Strings(text, "SLAVE", 0);
  if (pos < 0) return false;
  pos += 5;
  const int32_t length = Length_Strings(text);
  const char next = pos < length ? text.Chars[pos] : '\0';
  if (next >= '1' && next <= '4') {
    connection = next - '1';
    ++pos;
  } else {
    connection = State_StimBase.CommTarget;
  }
  if (pos >= length || text.Chars[pos] != '=') {
    Alert(" ## Equal sign after \"Slave\" is missing ## ");
    return false;
  }
  ++pos;
  if (!Integer_EncodeNext(text, pos, number)) {
    Alert(" ## Error decoding number after \"Slave=\" ## ");
    return false;
  }
  return true;
}

// Sends the request to the connection and waits for the answer that begins
// with the command word (with the link's reply prefix).
bool Ask(const char* request, const char* word, int32_t connection, double deadline) {
  char expected[128] = "";
  AddPrefix_BatchComm(ConstStringRef(word, int32_t(std::strlen(word))), expected);
  WriteToOutFile_StelCommIO(ConstStringRef(request, int32_t(std::strlen(request))), true, connection);
  return WaitForAnswer_StelCommIO(expected, deadline);
}

bool GetExternalFile(int32_t connection) {
  if (!Ask("GetParameters DataFile", "GetParameters", connection, GetTime_RealTime() + AnswerWait)) return false;
  char expected[128] = "";
  AddPrefix_BatchComm("GetParameters", expected);
  const ConstStringRef line(LastInput_StelCommIO);
  const int32_t length = Length_Strings(line);
  int32_t first = Length_Strings(expected);
  while (first < length && line.Chars[first] != '"') ++first;
  if (first >= length) {
    Alert(" ## Communication error: imput command too long ## ");
    return false;
  }
  int32_t last = first + 1;
  while (last < length && line.Chars[last] != '"') ++last;
  if (last >= length) {
    Alert(" ## Communication error: imput command too long ## ");
    return false;
  }
  if (last - first - 1 > 255) {
    Alert(" ## Communication error: filename too long ## ");
    return false;
  }
  char name[256] = "";
  Substring_Strings(name, line, first + 1, last - first - 1);
  // The slave keeps writing its file: this side only ever reads it.
  ByteFile& handle = ExtFileHandle_StelCommIO[connection];
  if (!Open_IOBytes(name, nullptr, ModeRead_IOBase | ModeShared_IOBase, handle)) {
    WriteIOError(" ## Error opening external file: ");
    return false;
  }
  return true;
}

// One number of the answer, up to the separator after it (',' between the
// fields, ';' between the traces), which is passed. The field is read on
// its own, so that a comma is never taken for a decimal point.
bool NextField(ConstStringRef line, int32_t length, int32_t& pos, double& value) {
  int32_t end = pos;
  while (end < length && line.Chars[end] != ',' && line.Chars[end] != ';') ++end;
  char field[64] = "";
  if (end - pos > int32_t(sizeof field) - 1) return false;
  Substring_Strings(field, line, pos, end - pos);
  int32_t at = 0;
  if (!Real_EncodeNext(field, at, value)) return false;
  while (field[at] == ' ') ++at;
  if (field[at] != '\0') return false;
  pos = end + 1;
  return true;
}

// A field that must hold a whole number from low to high.
bool Whole(double value, int32_t low, int32_t high, int32_t& result) {
  if (!(value >= double(low) && value <= double(high)) || value != std::trunc(value)) return false;
  result = int32_t(value);
  return true;
}

// The thirteen fields of every trace of the slave's answer, behind the ';'
// that follows its status word.
bool DecodeTraceInfo(ConstStringRef line) {
  const int32_t length = Length_Strings(line);
  int32_t pos = Search_Strings(line, "Query_", 0);
  if (pos < 0) {
    Alert(" ## Communication error: Query parameter missing ## ");
    return false;
  }
  pos = Search_Strings(line, ";", pos);
  if (pos < 0) {
    Alert(" ## Communication error: semicolon missing ## ");
    return false;
  }
  ++pos;
  while (pos < length) {
    double v[13] = {};
    for (double& value : v) {
      if (!NextField(line, length, pos, value)) {
        Alert(" ## Communication error: decoding error ## ");
        return false;
      }
    }
    // The counts, positions and the format must be whole numbers in their
    // field's range before they become integers: a converted 258 would be a
    // format of 2, a converted 1e10 is no number at all.
    int32_t n = 0, points = 0, offset = 0, size = 0, skip = 0, format = 0;
    if (!Whole(v[0], 1, 32, n) || !Whole(v[1], 0, INT32_MAX, points) || !Whole(v[7], 0, INT32_MAX, offset) ||
        !Whole(v[8], 0, INT32_MAX, size) || !Whole(v[9], 0, INT32_MAX, skip) || !Whole(v[10], 0, 3, format)) {
      Alert(" ## Communication error: decoding error ## ");
      return false;
    }
    TraceInfo& e = Info[n];
    e.Points = points;
    e.XInterval = v[2];
    e.DataScaler = v[3];
    e.IntegerOffset = v[4];
    e.YRange = v[5];
    e.ZeroLevel = v[6];
    e.DataOffset = offset;
    e.InterleaveSize = size;
    e.InterleaveSkip = skip;
    e.Format = uint8_t(format);
    e.LittleEndian = v[11] > 0.0;
    e.InTempFile = v[12] > 0.0;
  }
  return true;
}

bool ReadTraceInfo(int32_t connection) {
  for (TraceInfo& e : Info) e.Points = 0;
  if (!ExtFileHandle_StelCommIO[connection].open && !GetExternalFile(connection)) return false;
  const double deadline = GetTime_RealTime() + AnswerWait;
  if (!Ask("SweepInfoExt", "SweepInfoExt", connection, deadline)) return false;
  // A slave still acquiring is asked again, within the same two seconds.
  while (Search_Strings(LastInput_StelCommIO, "Query_Acquiring", 0) >= 0)
    if (!Ask("SweepInfoExt", "SweepInfoExt", connection, deadline)) return false;
  if (Search_Strings(LastInput_StelCommIO, "error_nil", 0) >= 0) {
    Alert(" ## Communication error: source trace missing ## ");
    return false;
  }
  return DecodeTraceInfo(LastInput_StelCommIO);
}

bool ReadExternalTrace(SeriesRecord* series, SweepRecord* sweep, TraceRecord* target, int32_t connection, int32_t n,
                       bool store) {
  if (n < 1 || n > 32) {
    Alert(" ## Index of source trace out of bounds ## ");
    return false;
  }
  const TraceInfo& e = Info[n];
  // A trace the slave's answer did not describe has no length to read.
  if (e.Points <= 0) {
    Alert(" ## Error reading data: the slave's sweep has no such trace ## ");
    return false;
  }
  const char* refusal = nullptr;
  if (e.Points > target->DataPoints)
    refusal = " ## Communication error: source trace is longer than target trace ## ";
  else if (e.Points > State_StimBase.MaxSamplePoints)
    refusal = " ## Communication error: too many samples to read ## ";
  else if (target->DataFormat != Real4Format || e.Format != Real4Format)
    refusal = " ## Communication error: target trace must be of type 4-byte real ## ";
  else if (e.InterleaveSize >= 1)
    refusal = " ## Communication error: target trace cannot be interleaved ## ";
  else if (e.InTempFile)
    refusal = " ## Communication error: target trace is in temp. file ## ";
  if (refusal != nullptr) {
    Alert(refusal);
    return false;
  }
  float* const own = target->SampleBuffer;
  const int32_t capacity = store ? State_StimBase.ScratchSize : target->BufferBytes;
  if (store) target->SampleBuffer = static_cast<float*>(State_StimBase.ScratchVector);
  const int32_t bytes = e.Points * BytesPerPoint_DataFile(e.Format);
  ByteFile& handle = ExtFileHandle_StelCommIO[connection];
  int32_t fileLength = 0;
  int32_t count = bytes;
  // What the slave says is checked against the buffer and its file before a
  // byte is read.
  bool ok = target->SampleBuffer != nullptr && bytes <= capacity && e.DataOffset >= 0 &&
            GetLength_IOBytes(handle, fileLength) && int64_t(e.DataOffset) + bytes <= int64_t(fileLength) &&
            SetPosition_IOBytes(handle, 0, e.DataOffset) && Read_IOBytes(handle, count, target->SampleBuffer) &&
            count == bytes;
  if (!ok) {
    WriteIOError(" ## Error reading data: ");
  } else {
    const bool littleHost = std::endian::native == std::endian::little;
    if (e.LittleEndian != littleHost) {
      char* raw = reinterpret_cast<char*>(target->SampleBuffer);
      for (int32_t i = 0; i < e.Points; ++i) std::reverse(raw + 4 * i, raw + 4 * i + 4);
    }
    target->DataPoints = e.Points;
    target->XInterval = e.XInterval;
    target->DataScaler = e.DataScaler;
    target->RawOffset = e.IntegerOffset;
    target->YRange = e.YRange;
    target->ZeroOffset = e.ZeroLevel;
    target->DataFormat = e.Format;
    target->LoadedPoints = e.Points;
    if (store) {
      ok = StoreTrace_DataFile(target, 0, false, false);
      target->LoadedPoints = 0;
      target->SampleBuffer = own;
      if (ok) {
        FlushTrace_Display(target->DisplayIndex);
        if (!LoadTrace_Display(series, sweep, target, true)) {
          Alert(" ## Communication error: loading trace failed ## ");
          ok = false;
        }
      }
    }
  }
  target->SampleBuffer = own;
  return ok;
}

bool ReadExternalTracesOfOneConnection(int32_t connection, SeriesRecord* series, SweepRecord* sweep,
                                       StimulationRecord* stimulation, bool store) {
  bool infoRead = false;
  int32_t count = 0;
  TraceRecord* trace = nullptr;
  while (NextTraceByTraceCount_Display(sweep, count, trace)) {
    StimChannelRecord* channel = GetTraceADSource_StimDecode(trace, stimulation);
    if (channel == nullptr) continue;
    int32_t target = 0, number = 0;
    if (!GetCommTarget(channel->BuildInstruction, target, number) || target != connection) continue;
    if (!infoRead) {
      if (!ReadTraceInfo(connection)) return false;
      infoRead = true;
    }
    if (!ReadExternalTrace(series, sweep, trace, connection, number, store)) return false;
  }
  return true;
}

}  // namespace

bool HasExternalTraces_StelCommIO(StimulationRecord* stimulation) {
  for (int32_t n = 1; n <= Entries_Tree(stimulation); ++n)
    if (SearchCap_Strings(Channel_Stim(stimulation, n)->BuildInstruction, "SLAVE", 0) >= 0) return true;
  return false;
}

bool ReadExternalTraces_StelCommIO(SeriesRecord* series, SweepRecord* sweep, StimulationRecord* stimulation,
                                   bool store) {
  if (stimulation == nullptr || sweep == nullptr || !HasExternalTraces_StelCommIO(stimulation)) return true;
  for (int32_t connection = 0; connection <= std::min<int32_t>(Settings_Setup.BatchCommAddresses, 3); ++connection)
    if (!ReadExternalTracesOfOneConnection(connection, series, sweep, stimulation, store)) return false;
  return true;
}
