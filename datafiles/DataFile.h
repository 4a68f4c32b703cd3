#pragma once
#include <cstdint>

#include "runtime/Strings.h"
#include "runtime/Buffer.h"
#include "storage/IOBase.h"

struct TraceRecord;

// The raw data file of the open set: its 256-byte header naming the kind
// ("DAT1" plain, "DAT2" bundle, the oldest "DATA" with a 4-byte signature
// only), the writer's version, time and byte order and the bundle directory;
// where the sample area starts and ends, truncation, closing and the error
// report the raw-file code shares.

constexpr int32_t HeaderSize_DataFile = 256;
constexpr int32_t BundleItems_DataFile = 10;

// Kinds of a header's signature.
constexpr uint8_t NoKind_DataFile = 0;
constexpr uint8_t OldKind_DataFile = 1;     // "DATA"
constexpr uint8_t PlainKind_DataFile = 2;   // "DAT1"
constexpr uint8_t BundleKind_DataFile = 3;  // "DAT2"

// Directory slots.
constexpr int32_t DatItem_DataFile = 0;
constexpr int32_t PulItem_DataFile = 1;
constexpr int32_t PgfItem_DataFile = 2;
constexpr int32_t AmpItem_DataFile = 3;
constexpr int32_t SolItem_DataFile = 4;
constexpr int32_t TxtItem_DataFile = 5;
constexpr int32_t AuditItem_DataFile = 6;
constexpr int32_t MrkItem_DataFile = 7;
constexpr int32_t MthItem_DataFile = 8;
constexpr int32_t OnlItem_DataFile = 9;

struct BundleItem {
  int32_t Start;  // byte position in this file
  int32_t Length;
  char Extension[8];
};

// The header as it lies in the file, in the writer's byte order.
struct DataFileHeader {
  char Signature[8];
  char Version[32];
  double Time;  // creation, seconds since 1990
  int32_t Items;
  bool IsLittleEndian;
  uint8_t WriterMark;  // 2 for every header written here; 0 from older writers
  uint8_t Zero54[2];
  int32_t Zero56;      // non-zero: not a header
  uint32_t Checksum;   // of the 256 bytes with this field 0; only in GLP mode
  BundleItem Item[BundleItems_DataFile];
  uint8_t Zero224[32];
};
static_assert(sizeof(DataFileHeader) == HeaderSize_DataFile);

// The signature of the open set's header; empty when none was read.
extern char Signature_DataFile[8];

void InitModule_DataFile();

// 3 "DAT2", 2 "DAT1", 1 "DATA", 0 anything else.
uint8_t GetFileKind_DataFile(const char* signature);
// 256 after "DAT1" or "DAT2", 4 after "DATA", else 0 (also for a file shorter
// than 4 bytes or one that cannot be read).
int32_t StartPosition_DataFile(ByteFile& file);

// init: a fresh "DAT1" header of this program, keeping the creation time
// when keepTime. Always: writer mark, byte order and (GLP mode) checksum.
// Written at 0.
bool WriteHeader_DataFile(DataFileHeader& header, ByteFile& file, bool init, bool keepTime);
// Reads the header at 0 into header (in our byte order). A file without one
// gives an empty header holding only its first four bytes, and TRUE. check:
// the directory size and the checksum are tested; forWriting: the set is to
// be opened for writing.
bool ReadHeader_DataFile(DataFileHeader& header, ByteFile& file, bool forWriting, bool check);
// Four notebook lines on a bundle header.
void ListHeader_DataFile(const DataFileHeader& header);

// The file a trace's samples lie in: the temporary one when InTempFile.
ByteFile& GetCurrFileHandle_DataFile(const TraceRecord* trace);
// The end of the stored samples of the open set: the start of the sample
// area or the furthest end of a stored trace outside the temporary file.
int32_t EndPosition_DataFile();
// WritePosition := the end of the stored samples.
void ResetCurrWritePos_DataFile();
// The same, and a read-write set's file is cut there (the bundle items go).
void Truncate_DataFile();
// The batch link is told when the raw data file closes; NIL: no link.
using DataFileClosedProc_DataFile = void (*)();
extern DataFileClosedProc_DataFile Hook_DataFileClosed_DataFile;
// Closes the raw data file and clears what belongs to an open one.
void Close_DataFile();
// Whether the raw data file of an open read-write set is still on disk as the
// set wrote it: its path names the open file, and the file holds the stored
// samples. Asked before anything is written into it or behind it, since an
// open file goes on taking writes after a shell removed it (and they are
// lost) or cut it short (and the gap reads back as zeros). The first time it
// is not, the alert names the file and storing stops; from then on, until
// the file closes, the answer is FALSE and LostOnDisk_DataFile is set.
// TRUE without a read-write set. holds: the end of samples written beyond
// the stored ones (a sweep stored chunk by chunk), which the file must hold
// as well.
bool StillOnDisk_DataFile(int64_t holds = 0);
extern bool LostOnDisk_DataFile;
// Sets the file's length to 0; for a file that cannot be deleted.
bool SetZeroLength_DataFile(ConstStringRef name);
// text, ": " and the last file-system message; an OK alert or a notebook alert line.
void IOError_DataFile(ConstStringRef text, bool asAlert);

// Trace samples: stored in DataFormat (0 int16, 1 int32, 2 real32, 3 real64)
// in the byte order bit 0 of DataKind names, contiguous or interleaved in
// blocks; loaded as REAL: stored x DataFactor + DataOffset (+ RawOffset for
// the integer formats). No trace ends beyond 2^31 - 1.

constexpr int32_t MaxFileEnd_DataFile = 2147483647;

// 2, 4, 4, 8; any other format counts as int16.
int32_t BytesPerPoint_DataFile(uint8_t format);
// The samples lie in the other byte order than ours.
bool SwapTrace_DataFile(const TraceRecord* trace);
bool IsInterleaved_DataFile(const TraceRecord* trace);
// Sets DataFactor and DataOffset before a load; the amplifier layer installs
// its own. The default: DataScaler and 0.
using DataFactorProc_DataFile = void (*)(TraceRecord* trace);
extern DataFactorProc_DataFile Hook_GetDataFactor_Amplifier;

// Writes the loaded samples: replace (1) at FileOffset, else appended (to the
// temporary file for a trace InTempFile). convert: SampleBuffer goes into the
// scratch vector in DataFormat first; else the scratch vector holds them.
bool StoreTrace_DataFile(TraceRecord* trace, int32_t replace, bool alerts, bool convert);
// Up to count samples from sample first, without corrections; allocate: a
// buffer may come from heap.
bool LoadRawTrace_DataFile(void* sweep, TraceRecord* trace, BufferDescriptor* heap, int32_t count, int32_t first,
                           bool allocate, bool showErrors);
// Whether the trace's samples lie wholly inside its file: a file cut short
// holds only the first sweeps' samples.
bool InFile_DataFile(const TraceRecord* trace);
// Whether every trace of the sweep with samples has them wholly inside its
// file: a sweep of a set cut short may have lost them.
bool SweepInFile_DataFile(void* sweep);
bool ConvertFormat_DataFile(const TraceRecord* trace, uint8_t fromFormat, uint8_t toFormat, const void* source,
                            void* destination, int32_t n, bool toMemory);
// YMin, YMax from the buffer when the trace has no valid range.
void GetTraceYrange_DataFile(TraceRecord* trace, const float* buffer, int32_t n);
// Averages groups of factor stored samples (int16, real32, real64) into new
// space at the end of the trace's file; FileOffset then names them.
bool CompressTrace_DataFile(TraceRecord* trace, int32_t factor);
void DeallocateTrace_DataFile(TraceRecord* trace);
void DeallocateSweep_DataFile(void* sweep);
void DeallocateSeries_DataFile(void* series);
void DeallocateRoot_DataFile(void* root);
// Gives back the de-interleave buffer.
void Shutdown_DataFile();

// ---- Corrected loads, rebuilding and byte-order conversion ----

// Loads with the user's display corrections: the online leak subtraction
// undone when "SubtractLeak" is off, then ApplySettingsToTrace_DataFile.
// Arguments as LoadRawTrace_DataFile; a trace numbered 33 or more in its
// sweep is refused.
bool LoadTrace_DataFile(void* sweep, TraceRecord* trace, BufferDescriptor* heap, int32_t count, int32_t first,
                        bool allocate, bool showErrors);
// Zero offset, reference series, Gaussian filter and trace buffer, each as
// the configuration asks, on the loaded samples.
bool ApplySettingsToTrace_DataFile(void* sweep, TraceRecord* trace);
// Loads into the display slot's buffer (buffer := it) unless the trace has
// a buffer of its own (buffer := that); the trace keeps its buffer fields.
bool LoadTempTrace_DataFile(void* sweep, TraceRecord* trace, int32_t slot, float*& buffer, int32_t count,
                            int32_t first, bool showErrors, bool subtractZero);
void SubtractZeroData_DataFile(TraceRecord* trace);
bool ApplyFilterToTrace_DataFile(TraceRecord* trace);
// Gaussian filter of corner (a fraction of the sample rate); the ends are
// continued by copies of the first and last sample. destination may be source.
bool ApplyFilterToBuffer_DataFile(const float* source, float* destination, int32_t n, double corner);

// The display's services the corrected loads use; the display installs its
// own. Defaults work on the data tree alone, headless.
using GetLeakTraceProc_DataFile = bool (*)(void* sweep, TraceRecord* trace, TraceRecord*& leak);
extern GetLeakTraceProc_DataFile Hook_GetLeakTrace_Display;
// The sample buffer of a display slot (default in TreeProcs).
using AllocateTempBufferProc_DataFile = bool (*)(int32_t slot, float*& buffer);
extern AllocateTempBufferProc_DataFile Hook_AllocateTempBuffer_Display;
using ScaleIndexProc_DataFile = int32_t (*)(TraceRecord* trace);
extern ScaleIndexProc_DataFile Hook_GetScaleIndex_Display;
using TBufferCorrIndexProc_DataFile = int32_t (*)(int32_t displayIndex);
extern TBufferCorrIndexProc_DataFile Hook_TBufferCorrIndex_TraceProperty;
using TraceSubtractionProc_DataFile = void (*)(TraceRecord* trace, int32_t buffer);
extern TraceSubtractionProc_DataFile Hook_TraceSubtraction_TraceBuffer;

// Sequential, host byte order and not interleaved; FALSE for a file kind
// other than "DAT1" or "DAT2".
bool IsNative_DataFile();
// FALSE only when records were deleted and the gaps waste 10 MB and more
// than a tenth of the file.
bool NoCompactionNeeded_DataFile();
// Rebuild without gaps in our byte order when needed (asking first).
bool Compact_DataFile();
// All samples to big-endian (PPC) or little-endian (Intel) order; a file
// that is not sequential or is interleaved is rebuilt in our order instead.
bool ConvertToPPC_DataFile();
bool ConvertToIntel_DataFile();
// Copies the trace's samples from source to destination at position (which
// advances), de-interleaved and in the asked byte order. FileOffset stays.
bool CopyTrace_DataFile(TraceRecord* trace, bool toBigEndian, int32_t& position, ByteFile& source,
                        ByteFile& destination);
// Rebuilds the raw data file in a new file beside it, moving every stored
// trace there in our byte order, and puts it in place; the former file stays
// under oldName (".old"). The trees are stored before this returns TRUE; on
// any failure the former file and the trees' fields are back as they were.
bool CreateCopy_DataFile(StringRef oldName);
