/*
 * Checks the Igor binary wave code from both sides. Waves written through WriteWave_IgorBinary are
 * read back as raw bytes and compared at fixed offsets, with the word checksum and with an outside
 * Python reader; other cases append to, read from or are refused by hand-built images. Write turns
 * a Wave description into that call and runs InitOnce first, so the buffer module is set up once
 * per process. AlertCapture swaps the alert hook for a recorder for the life of a case, so
 * refusals can be counted and matched. Byte-order images come from pairs of InitProcs_Bytes and
 * ProcessHeader2_IgorBinary calls, where the second call works on the bytes the first one set;
 * each test ends by resetting them with InitProcs_Bytes(nullptr, 0).
 */
#include "storage/IgorBinary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FileSizeLimit.h"
#include "IOTestFolder.h"
#include "KeepFolders.h"
#include "runtime/Buffer.h"
#include "runtime/Bytes.h"
#include "storage/Hooks.h"
#include "storage/IOBytes.h"

namespace {

// The reference points into the string's own characters, so the string must outlive every use of
// it.
ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

void InitOnce()
{
  // A function-local static is initialized once, on the first call, so InitModule_Buffer runs only
  // once however many cases write.
  static const bool done = [] {
    InitModule_Buffer();
    return true;
  }();
  (void)done;
}

// The alerts shown while it lives, in place of the notebook lines.
class AlertCapture {
public:
  // Keeps the hook as it was so the destructor can restore it, and clears the list so a case sees
  // only the alerts raised since this capture began.
  AlertCapture() : saved_(Hook_OK_Alert)
  {
    Messages().clear();
    // The lambda captures nothing, so it reaches the list through the static Messages rather than
    // through this object.
    Hook_OK_Alert = [](ConstStringRef m) { Messages().emplace_back(m.Chars, size_t(Length_Strings(m))); };
  }
  ~AlertCapture() { Hook_OK_Alert = saved_; }
  // There is one list for the whole process, so two captures alive at once share it.
  static std::vector<std::string>& Messages()
  {
    static std::vector<std::string> messages;
    return messages;
  }

private:
  AlertMessageProc saved_;
};

// As the cases use them, kind 0 is 16-bit integers, 1 is 32-bit reals and 2 is 64-bit reals.
// Source describes the samples given and target what the file stores. The defaults write a 32-bit
// real wave from 32-bit real samples.
struct Wave {
  const void* samples;
  int32_t count;
  int16_t source = Real32Kind_IgorBinary;
  int16_t target = Real32Kind_IgorBinary;
  bool complex = false;
  // The x step, which the file holds as hsA.
  double dx = 0.0001;
  const char* name = "wave";
  const char* xUnits = "s";
  const char* dataUnits = "A";
};

// Returns the writer's result. With append set, the samples are added to an existing file instead
// of replacing it. Every text is passed with its strlen length, so the Wave's strings must end in
// a NUL.
bool Write(const std::string& file, const Wave& w, bool append = false)
{
  InitOnce();
  return WriteWave_IgorBinary(w.samples, w.count, w.source, w.target, w.complex, false, w.dx,
                              ConstStringRef(w.xUnits, int32_t(std::strlen(w.xUnits))),
                              ConstStringRef(w.dataUnits, int32_t(std::strlen(w.dataUnits))),
                              ConstStringRef(w.name, int32_t(std::strlen(w.name))), Ref(file), append);
}

// Reads a T at a byte offset in native byte order; memcpy avoids the unaligned access a pointer
// cast would make.
template <typename T> T At(const std::string& bytes, size_t offset)
{
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// The format's check: the 71 words of the first 142 bytes sum to 0 modulo 65536.
uint32_t WordSum(const std::string& bytes)
{
  // 71 words of at most 65535 sum to under 4.7 million, so the 32-bit sum cannot overflow; the
  // mask keeps the low 16 bits.
  uint32_t sum = 0;
  for (size_t i = 0; i < 142; i += 2)
    sum += At<uint16_t>(bytes, i);
  return sum & 65535u;
}

void SetWordSumToZero(std::string& bytes)
{
  // The stored checksum is zeroed first so that it does not count toward the sum it must cancel.
  bytes[14] = bytes[15] = 0;
  // Example: if the other words sum to 0x1234, the checksum is 0xEDCC, and 0x1234 + 0xEDCC =
  // 0x10000, which is 0 modulo 65536. A sum already at 0 gives 65536, which the cast turns into 0.
  const uint16_t checksum = uint16_t(65536u - WordSum(bytes));
  std::memcpy(bytes.data() + 14, &checksum, 2);
}

// Loads the wave with python3-igor, Igor's reader for Python, and prints what it
// found: element type, points, x step, name and units, then the samples.
std::string LoadedByIgorReader(const IOTestFolder& tmp, const std::string& file)
{
  // The script lives in the test's folder, so it goes when the folder is removed.
  const std::string script = tmp / "load.py";
  WriteFileText(script,
                "import sys\n"
                "from igor import binarywave\n"
                "w = binarywave.load(sys.argv[1])['wave']\n"
                "h = w['wave_header']\n"
                "d = w['wData']\n"
                "text = lambda u: b''.join(u).decode()\n"
                "print(d.dtype.name, h['npnts'], repr(h['hsA']), h['bname'].decode(), "
                "text(h['xUnits']), text(h['dataUnits']))\n"
                "if d.dtype.kind == 'c':\n"
                "    print(' '.join(repr(float(x.real)) + ',' + repr(float(x.imag)) for x in d))\n"
                "else:\n"
                "    print(' '.join(repr(float(x)) for x in d))\n");
  // Both paths are wrapped in single quotes for the shell. Stderr joins stdout, so a failing
  // import or load shows up in the comparison instead of as empty output.
  const std::string command = "/usr/bin/python3 '" + script + "' '" + file + "' 2>&1";
  std::string output;
  // If the pipe cannot be opened the result stays empty, which fails any comparison with expected
  // text.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
      output.append(chunk, n);
    pclose(pipe);
  }
  return output;
}

}  // namespace

TEST(IgorBinary, FourSamplesMakeAVersion2Wave)
{
  IOTestFolder tmp;
  AlertCapture alerts;
  const float samples[] = {0.5f, -1.25f, 3.0f, 1024.0f};
  // Eighteen characters of the name survive in a 20-byte field that ends in two NULs, and each
  // unit keeps four characters.
  Wave w{samples, 4};
  w.name = "a_name_longer_than_eighteen";
  w.xUnits = "secs";
  w.dataUnits = "Amperes";
  ASSERT_TRUE(Write(tmp / "w.ibw", w));
  const std::string bytes = ReadFileText(tmp / "w.ibw");
  // The file is 126 bytes before the samples, 16 bytes of samples and 16 zero bytes at the end;
  // wfmSize counts only the first two parts.
  ASSERT_EQ(bytes.size(), 158u);
  EXPECT_EQ(At<int16_t>(bytes, 0), 2);
  EXPECT_EQ(At<int32_t>(bytes, 2), 142);  // wfmSize
  EXPECT_EQ(At<int16_t>(bytes, 16), 2);   // 32-bit real
  EXPECT_EQ(std::string(bytes.data() + 22, 20), std::string("a_name_longer_than\0\0", 20));
  EXPECT_EQ(bytes.substr(50, 4), "Ampe");
  EXPECT_EQ(bytes.substr(54, 4), "secs");
  EXPECT_EQ(At<int32_t>(bytes, 58), 4);
  EXPECT_EQ(At<double>(bytes, 64), 0.0001);
  // The header bytes between the x step and the samples are left zero.
  EXPECT_EQ(bytes.substr(72, 54), std::string(54, '\0'));
  EXPECT_EQ(At<float>(bytes, 126), 0.5f);
  EXPECT_EQ(At<float>(bytes, 138), 1024.0f);
  EXPECT_EQ(bytes.substr(142), std::string(16, '\0'));
  EXPECT_EQ(WordSum(bytes), 0u);
  EXPECT_TRUE(alerts.Messages().empty());
}

TEST(IgorBinary, IgorsReaderLoadsWhatIsWritten)
{
  const float reals[] = {0.5f, -1.25f, 3.0f, 1024.0f, 0.125f};
  const int16_t integers[] = {1, -2, 300, 32767};
  const double doubles[] = {1.4, -2.5, 70.6, 4.0, -32768.0, 0.0, 2.5, 9.0};
  const float complexes[] = {1.0f, 2.0f, 3.0f, -4.0f};
  struct Case {
    Wave wave;
    const char* printed;
  };
  // The conversions checked are these. 16-bit integers are widened to 64-bit reals. 64-bit reals
  // are rounded to 16-bit integers, where -2.5 becomes -3 and 2.5 becomes 3, so halves go away
  // from zero. 64-bit reals are also narrowed to 32-bit reals, whose nearest values Python prints
  // in full, for example 1.4 as 1.399999976158142. The complex case reads four floats as two
  // points.
  const Case cases[] = {
      {{reals, 5, 1, 1, false, 0.0001, "trace_1", "s", "A"},
       "float32 5 0.0001 trace_1 s A\n0.5 -1.25 3.0 1024.0 0.125\n"},
      {{integers, 4, 0, 2, false, 2.5e-5, "ints", "ms", "V"},
       "float64 4 2.5e-05 ints ms V\n1.0 -2.0 300.0 32767.0\n"},
      {{doubles, 8, 2, 0, false, 1.0, "rounded", "Hz", "pA"},
       "int16 8 1.0 rounded Hz pA\n1.0 -3.0 71.0 4.0 -32768.0 0.0 3.0 9.0\n"},
      {{doubles, 8, 2, 1, false, 0.5, "narrowed", "s", "A"},
       "float32 8 0.5 narrowed s A\n1.399999976158142 -2.5 70.5999984741211 4.0 -32768.0 0.0 2.5 9.0\n"},
      {{complexes, 2, 1, 1, true, 0.25, "cmplx", "Hz", "Ohm"},
       "complex64 2 0.25 cmplx Hz Ohm\n1.0,2.0 3.0,-4.0\n"},
  };
  for (const Case& c : cases) {
    // Each case gets its own folder, so neither the wave file nor load.py carries over between
    // cases.
    IOTestFolder tmp;
    const std::string file = tmp / "w.ibw";
    ASSERT_TRUE(Write(file, c.wave)) << c.wave.name;
    EXPECT_EQ(WordSum(ReadFileText(file)), 0u) << c.wave.name;
    EXPECT_EQ(LoadedByIgorReader(tmp, file), c.printed);
  }
}

TEST(IgorBinary, HeaderRecordInBothByteOrders)
{
  // Each field set here has bytes that differ from their reverse, so a field left unswapped or
  // swapped twice changes the image.
  IgorWaveHeader2 h{};
  h.version = 2;
  h.wfmSize = 0x01020304;
  h.checksum = 0x0506;
  h.type = 0x0708;
  std::memcpy(h.bname, "name", 4);
  std::memcpy(h.dataUnits, "mV", 2);
  h.npnts = 0x0A0B0C0D;
  h.hsA = 1.5e-3;
  h.hsB = -2.0;
  h.topFullScale = 10.0;
  h.useBits = 'u';
  h.creationDate = 0x11223344;
  h.modDate = 0x55667788;
  h.waveNoteH = 0x01;
  unsigned char native[126] = {};
  // Mode 2 writes the header's fields into the given bytes as they stand, giving the image this
  // machine writes.
  InitProcs_Bytes(native, 2);
  ProcessHeader2_IgorBinary(h);
  // The other machine's image: read ours swapped and write that back.
  IgorWaveHeader2 other{};
  // Mode 1 fills the header from the bytes with each number reversed.
  InitProcs_Bytes(native, 1);
  ProcessHeader2_IgorBinary(other);
  unsigned char foreign[126] = {};
  InitProcs_Bytes(foreign, 2);
  ProcessHeader2_IgorBinary(other);
  EXPECT_EQ(foreign[0], 0);
  EXPECT_EQ(foreign[1], 2);  // version 2 as a big-endian machine writes it
  EXPECT_EQ(foreign[58], 0x0A);
  EXPECT_EQ(std::memcmp(foreign + 22, "name", 4), 0);  // texts are not reversed
  IgorWaveHeader2 back{};
  // Reading the foreign image swapped must give back the first header, and writing that header
  // must give the first image byte for byte.
  InitProcs_Bytes(foreign, 1);
  ProcessHeader2_IgorBinary(back);
  unsigned char again[126] = {};
  InitProcs_Bytes(again, 2);
  ProcessHeader2_IgorBinary(back);
  // Clears the bytes pointer so that nothing later works on these local arrays.
  InitProcs_Bytes(nullptr, 0);
  EXPECT_EQ(std::memcmp(again, native, 126), 0);
  EXPECT_EQ(back.npnts, h.npnts);
  EXPECT_EQ(back.hsA, h.hsA);
  EXPECT_EQ(back.modDate, h.modDate);
}

TEST(IgorBinary, WrongKindsAndTooFewPoints)
{
  const double samples[8] = {};
  struct Case {
    int32_t count;
    int16_t source;
    int16_t target;
    bool complex;
    const char* alert;  // nullptr: written
  };
  // The written samples must fill at least 16 bytes. That means 4 32-bit reals, 2 64-bit reals, 8
  // 16-bit integers, or one complex point of two 64-bit reals; one complex point of two 32-bit
  // reals is only 8 bytes and is refused. A target of 3 and sources of -1 and 7 are refused as a
  // wrong data type.
  const Case cases[] = {
      {8, 1, 3, false, "Igor.WriteBinaryWave: incorrect data type"},
      {8, -1, 1, false, "Igor.WriteBinaryWave: incorrect data type"},
      {8, 7, 1, false, "Igor.WriteBinaryWave: incorrect data type"},
      {3, 1, 1, false, "Igor.WriteBinaryWave: too few points"},
      {4, 1, 1, false, nullptr},
      {1, 2, 2, false, "Igor.WriteBinaryWave: too few points"},
      {2, 2, 2, false, nullptr},
      {7, 0, 0, false, "Igor.WriteBinaryWave: too few points"},
      {8, 0, 0, false, nullptr},
      {1, 2, 2, true, nullptr},  // one complex point of two doubles is 16 bytes
      {1, 1, 1, true, "Igor.WriteBinaryWave: too few points"},
      {-5, 1, 1, false, "Igor.WriteBinaryWave: too few points"},
  };
  for (const Case& c : cases) {
    IOTestFolder tmp;
    AlertCapture alerts;
    Wave w{samples, c.count, c.source, c.target, c.complex};
    EXPECT_EQ(Write(tmp / "w.ibw", w), c.alert == nullptr) << c.count << " " << c.source << " " << c.target;
    if (c.alert != nullptr) {
      ASSERT_EQ(alerts.Messages().size(), 1u);
      EXPECT_EQ(alerts.Messages()[0], c.alert);
      // A refused write leaves no file, not even an empty or temporary one.
      EXPECT_EQ(tmp.Listing(), "");
    } else {
      EXPECT_TRUE(alerts.Messages().empty());
    }
  }
}

TEST(IgorBinary, WholeFileSavesReplaceOnlyWhenComplete)
{
  IOTestFolder tmp;
  const std::string file = tmp / "w.ibw";
  // An existing file of other content, which a whole-file save replaces.
  WriteFileText(file, "an older wave");
  const float small[4] = {1, 2, 3, 4};
  ASSERT_TRUE(Write(file, Wave{small, 4}));
  EXPECT_EQ(ReadFileText(file).size(), 158u);
  EXPECT_EQ(tmp.Listing(), "w.ibw;");

  const std::string before = ReadFileText(file);
  std::vector<float> big(5000, 1.0f);
  {
    // A wave of 5000 32-bit reals, 20000 bytes of samples, fails while this limit is in place, and
    // the old file must come through untouched.
    FileSizeLimit limit(4000);
    EXPECT_FALSE(Write(file, Wave{big.data(), int32_t(big.size())}));
    EXPECT_EQ(Result_IOBase, -34);
  }
  EXPECT_EQ(ReadFileText(file), before);
  EXPECT_EQ(tmp.Listing(), "w.ibw;");  // no temporary file stays

  EXPECT_FALSE(Write(tmp / "missing/w.ibw", Wave{small, 4}));
  EXPECT_EQ(Result_IOBase, -120);

  // Without a file name the wave's name and ".ibw" in the default directory.
  {
    // KeepFolders restores the default directory after the block, so later cases do not write into
    // a folder that is removed.
    KeepFolders folders;
    ASSERT_EQ(SetDirectory_IOBase(Ref(tmp.Root())), 0);
    Wave named{small, 4};
    named.name = "Named";
    EXPECT_TRUE(Write("", named));
  }
  EXPECT_EQ(ReadFileText(tmp / "Named.ibw").size(), 158u);
}

TEST(IgorBinary, AppendingExtendsTheWave)
{
  IOTestFolder tmp;
  AlertCapture alerts;
  const std::string file = tmp / "w.ibw";
  std::vector<double> first(100);
  for (size_t i = 0; i < first.size(); ++i)
    first[i] = double(i);
  const double more[10] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109};
  ASSERT_TRUE(Write(file, Wave{first.data(), 100, 2, 1}));  // converted, as pages of an export are
  ASSERT_TRUE(Write(file, Wave{more, 10, 2, 1}, true));
  std::string bytes = ReadFileText(file);
  // 110 32-bit reals are 440 bytes after the 126 header bytes, plus the 16 trailing zero bytes.
  ASSERT_EQ(bytes.size(), 142u + 440u);
  EXPECT_EQ(At<int32_t>(bytes, 58), 110);
  EXPECT_EQ(At<int32_t>(bytes, 2), 126 + 440);
  // Point 109 sits at 126 + 4 * 109, so the appended samples follow the first 100 with no gap.
  EXPECT_EQ(At<float>(bytes, 126 + 4 * 109), 109.0f);
  EXPECT_EQ(bytes.substr(126 + 440), std::string(16, '\0'));  // the padding moved to the end
  EXPECT_EQ(WordSum(bytes), 0u);

  // A last page of fewer points than a new wave needs is kept too.
  const double last[2] = {110, 111};
  ASSERT_TRUE(Write(file, Wave{last, 2, 2, 1}, true));
  EXPECT_TRUE(alerts.Messages().empty());
  bytes = ReadFileText(file);
  // 100 + 10 + 2 points.
  EXPECT_EQ(At<int32_t>(bytes, 58), 112);
  EXPECT_EQ(WordSum(bytes), 0u);
  // Igor's reader must agree: 112 points, holding 0 to 111 in order.
  std::string expected = "float32 112 0.0001 wave s A\n";
  for (int i = 0; i < 112; ++i)
    expected += (i ? " " : "") + std::to_string(i) + ".0";
  EXPECT_EQ(LoadedByIgorReader(tmp, file), expected + "\n");

  // Appending to a file that does not exist fails rather than making a new wave.
  EXPECT_FALSE(Write(tmp / "none.ibw", Wave{more, 10}, true));
  EXPECT_EQ(Result_IOBase, -43);
}

TEST(IgorBinary, AppendingRefusesAnyOtherFile)
{
  IOTestFolder tmp;
  const std::string file = tmp / "w.ibw";
  const float samples[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(Write(file, Wave{samples, 8}));
  const std::string good = ReadFileText(file);
  ASSERT_TRUE(Write(file, Wave{samples, 4, 1, 1, true}));
  const std::string complexWave = ReadFileText(file);
  // The same wave as a big-endian machine writes it.
  std::string foreign = good;
  {
    IgorWaveHeader2 h{};
    // The header is read swapped from the bytes and written back in place. Then the 8 samples are
    // reversed 4 bytes each, since the header call covers only the 126-byte header record.
    InitProcs_Bytes(foreign.data(), 1);
    ProcessHeader2_IgorBinary(h);
    InitProcs_Bytes(foreign.data(), 2);
    ProcessHeader2_IgorBinary(h);
    InitProcs_Bytes(nullptr, 0);
    SwapByte4Array_Bytes(foreign.data() + 126, foreign.data() + 126, 8);
  }
  std::string version5 = good;
  // Only the version changes; the checksum is made right again so that the version alone causes
  // the refusal.
  version5[0] = 5;
  SetWordSumToZero(version5);
  std::string withNote = good + "note";
  // Four note bytes follow the samples, so the note size agrees with the file's length.
  withNote[6] = 4;  // noteSize
  SetWordSumToZero(withNote);
  std::string badSum = good;
  // Byte 130 is a sample inside the checksummed 142 bytes, so flipping one bit breaks only the
  // checksum.
  badSum[130] ^= 1;
  std::string wrongSize = good;
  wrongSize[2] += 4;  // wfmSize says more samples than npnts
  SetWordSumToZero(wrongSize);
  struct Case {
    const char* what;
    std::string bytes;
    bool complex;
  };
  const Case cases[] = {
      {"other byte order", foreign, false},
      {"version 5", version5, false},
      {"a note behind the samples", withNote, false},
      {"bad checksum", badSum, false},
      {"sizes disagree", wrongSize, false},
      {"longer than its header says", good + "x", false},
      {"shorter than a header", good.substr(0, 100), false},
      {"complex wave, real samples", complexWave, false},
      {"real wave, complex samples", good, true},
  };
  const float more[4] = {9, 10, 11, 12};
  // Each case rewrites the file first, so it starts from its own bytes whatever the one before
  // did. A refusal must raise exactly one alert and leave the file byte for byte as it was.
  for (const Case& c : cases) {
    AlertCapture alerts;
    WriteFileText(file, c.bytes);
    EXPECT_FALSE(Write(file, Wave{more, 4, 1, 1, c.complex}, true)) << c.what;
    ASSERT_EQ(alerts.Messages().size(), 1u) << c.what;
    EXPECT_NE(alerts.Messages()[0].find("cannot append"), std::string::npos);
    EXPECT_EQ(ReadFileText(file), c.bytes) << c.what;
  }
  // A wave of 64-bit reals is no wave of 32-bit reals to append to.
  const double doubles[2] = {1, 2};
  ASSERT_TRUE(Write(file, Wave{doubles, 2, 2, 2}));
  const std::string wave64 = ReadFileText(file);
  // The alert raised here is captured but not counted.
  AlertCapture alerts;
  EXPECT_FALSE(Write(file, Wave{more, 4}, true));
  EXPECT_EQ(ReadFileText(file), wave64);
}

TEST(IgorBinary, ReadsVersions2And5InEitherByteOrder)
{
  IOTestFolder tmp;
  const float samples[5] = {1.5f, -2.0f, 3.25f, 4.0f, 5.5f};
  ASSERT_TRUE(Write(tmp / "v2.ibw", Wave{samples, 5}));
  const std::string v2 = ReadFileText(tmp / "v2.ibw");
  std::string bigEndian = v2;
  {
    IgorWaveHeader2 h{};
    InitProcs_Bytes(bigEndian.data(), 1);
    ProcessHeader2_IgorBinary(h);
    InitProcs_Bytes(bigEndian.data(), 2);
    ProcessHeader2_IgorBinary(h);
    InitProcs_Bytes(nullptr, 0);
    SwapByte4Array_Bytes(bigEndian.data() + 126, bigEndian.data() + 126, 5);
  }
  ASSERT_EQ(bigEndian.substr(0, 2), std::string("\0\2", 2));
  // Version 5: version at 0, npnts at 76, type at 80, samples at 384.
  auto version5 = [](int16_t type, const void* data, int32_t n, int32_t bytes, bool swap) {
    // Builds a minimal version 5 image, all zero except version, npnts and type, with the samples
    // at 384. With swap set, those three numbers are stored reversed, and the caller passes
    // samples already in that order.
    std::string image(384 + size_t(bytes), '\0');
    int16_t version = 5;
    if (swap) {
      version = SwappedInt16_Bytes(version);
      type = SwappedInt16_Bytes(type);
      n = SwappedInt32_Bytes(n);
    }
    std::memcpy(image.data(), &version, 2);
    std::memcpy(image.data() + 76, &n, 4);
    std::memcpy(image.data() + 80, &type, 2);
    std::memcpy(image.data() + 384, data, size_t(bytes));
    return image;
  };
  const double doubles[3] = {0.25, -8.0, 1e10};
  double swappedDoubles[3];
  SwapByte8Array_Bytes(doubles, swappedDoubles, 3);
  std::string noVersion = v2;
  // 3 is neither of the versions read.
  noVersion[0] = 3;
  struct Case {
    const char* what;
    std::string bytes;
    int16_t kind;
    int32_t maximum;
    int32_t result;
    int32_t count;
  };
  // Result codes the cases expect: 0 on success, -1 for an unread version or a negative point
  // count, -2 for an unknown kind, -3 when the kind asked differs from the wave's, -4 when there
  // is no room, and -39 when the samples stop short. In that last case count still holds the whole
  // samples read: 10 bytes give 2 32-bit reals.
  const Case cases[] = {
      {"version 2", v2, 1, 100, 0, 5},
      {"version 2, big-endian", bigEndian, 1, 100, 0, 5},
      {"fewer wanted than there are", v2, 1, 2, 0, 2},
      {"version 5 of doubles", version5(4, doubles, 3, 24, false), 2, 10, 0, 3},
      {"version 5 of doubles, big-endian", version5(4, swappedDoubles, 3, 24, true), 2, 10, 0, 3},
      {"version 5 of doubles read as reals", version5(4, doubles, 3, 24, false), 1, 10, -3, 0},
      {"version 3", noVersion, 1, 10, -1, 0},
      {"unknown kind", v2, 5, 10, -2, 0},
      {"doubles asked of reals", v2, 2, 10, -3, 0},
      {"no room", v2, 1, 0, -4, 0},
      {"samples cut off", v2.substr(0, 126 + 10), 1, 10, -39, 2},
      {"a negative number of points", version5(4, doubles, -1, 24, false), 2, 10, -1, 0},
  };
  for (const Case& c : cases) {
    WriteFileText(tmp / "r.ibw", c.bytes);
    ByteFile file{-1, nullptr, 0, false};
    ASSERT_TRUE(OpenIgorFile_IgorBinary(Ref(tmp / "r.ibw"), ModeRead_IOBase, file));
    EXPECT_EQ(file.cipherContext, nullptr);
    double buffer[100] = {};
    // Starts at -1 so a read that never sets the count shows up.
    int32_t count = -1;
    EXPECT_EQ(ReadIgorData_IgorBinary(file, buffer, c.kind, c.maximum, count), c.result) << c.what;
    EXPECT_EQ(count, c.count) << c.what;
    for (int32_t i = 0; i < count; ++i) {
      // Kind 1 fills the buffer with 32-bit reals, so they are compared through a float pointer.
      if (c.kind == 1)
        EXPECT_EQ(reinterpret_cast<const float*>(buffer)[i], samples[i]) << c.what << " " << i;
      else
        EXPECT_EQ(buffer[i], doubles[i]) << c.what << " " << i;
    }
    Close_IOBytes(file);
  }
  ByteFile file{-1, nullptr, 0, false};
  ASSERT_TRUE(OpenIgorFile_IgorBinary(Ref(tmp / "v2.ibw"), ModeRead_IOBase, file));
  int32_t count = -1;
  // A null buffer is refused like a maximum of 0, and count is still set to 0.
  EXPECT_EQ(ReadIgorData_IgorBinary(file, nullptr, 1, 10, count), -4);
  EXPECT_EQ(count, 0);
  Close_IOBytes(file);
}

TEST(IgorBinary, CheckWaveName)
{
  struct Case {
    const char* name;
    const char* legal;
  };
  // From the cases: a name not starting with a letter gets a leading W; characters other than
  // letters, digits, _ and $ become _; names under four characters are padded with x; an empty
  // name becomes Undefined; and at most 31 characters are kept. The case " abc" gives "Wabc".
  const Case cases[] = {
      {"1abc", "W1abc"},
      {"a b", "a_bx"},
      {"ab", "abxx"},
      {"", "Undefined"},
      {" abc", "Wabc"},
      {"$x", "W$xx"},
      {"Ok_name$2", "Ok_name$2"},
      {"a-b.c\xE9", "a_b_c_"},
      {"abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz01234"},
      {"9abcdefghijklmnopqrstuvwxyz0123456789", "W9abcdefghijklmnopqrstuvwxyz012"},
  };
  for (const Case& c : cases) {
    // The 64-byte array holds every result, so the 31-character limit shown comes from the
    // function and not from the array.
    char name[64];
    Assign_Strings(name, ConstStringRef(c.name, int32_t(std::strlen(c.name))));
    CheckWaveName_IgorBinary(name);
    EXPECT_STREQ(name, c.legal) << c.name;
  }
  // A small array keeps its NUL: three characters at most, padded as far as it goes.
  char small[4] = "7";
  CheckWaveName_IgorBinary(small);
  EXPECT_STREQ(small, "W7x");
  char tiny[4] = {'a', 'b', 'c', 'd'};  // full, no NUL
  CheckWaveName_IgorBinary(tiny);
  EXPECT_STREQ(tiny, "abc");
}

TEST(IgorBinary, NewPathLine)
{
  IOTestFolder tmp;
  const std::string quoted = tmp / "a\"b";
  std::filesystem::create_directory(quoted);
  // Every accepted line starts with this text. The folder follows in double quotes, with
  // backslashes doubled and quotes escaped.
  const std::string start = "X NewPath /O/M=\"Select Data File Folder:\" ";
  std::string colon;  // the temporary folder in colon form
  // tmp.Root() ends in a slash, so the path's last part is empty and is skipped along with the
  // root; /tmp/quorix-io-abc/ becomes tmp:quorix-io-abc:.
  for (const auto& part : std::filesystem::path(tmp.Root()))
    if (part != "/" && !part.empty())
      colon += part.string() + ":";
  struct Case {
    const char* name;
    std::string folder;
    bool windows;
    bool posix;
    std::string line;  // empty: refused
  };
  // With windows set, slashes become backslashes. With neither flag, the folder must exist and is
  // given in colon form. A control character in the folder, an illegal name or a line too long for
  // the 256-byte array is refused.
  const Case cases[] = {
      {"exp_Path", "C:\\Data\\", true, false, start + "exp_Path \"C:\\\\Data\\\\\""},
      {"exp_Path", "\\\\server\\share\\", true, false, start + "exp_Path \"\\\\\\\\server\\\\share\\\\\""},
      {"exp_Path", "/home/lab/Data 1/", false, true, start + "exp_Path \"/home/lab/Data 1/\""},
      {"exp_Path", "/tmp/x\"y/", false, true, start + "exp_Path \"/tmp/x\\\"y/\""},
      {"exp_Path", "/tmp/x\"y/", true, false, start + "exp_Path \"\\\\tmp\\\\x\\\"y\\\\\""},
      {"exp_Path", quoted + "/", false, false, start + "exp_Path \"" + colon + "a\\\"b:\""},
      {"exp_Path", tmp / "missing/", false, false, ""},
      {"exp_Path", "/tmp/line\rX KillWaves/A/Z/", false, true, ""},
      {"exp_Path", "/tmp/tab\there/", false, true, ""},
      {"exp Path", "/tmp/", false, true, ""},
      {"x\"; X Quit", "/tmp/", false, true, ""},
      {"1Path", "/tmp/", false, true, ""},
      {"", "/tmp/", false, true, ""},
      {"exp_Path", "/" + std::string(220, 'd') + "/", false, true, ""},  // would not fit whole
  };
  for (const Case& c : cases) {
    // Starts as stale so a refusal is seen to empty the line.
    char line[256] = "stale";
    const bool ok = AppendGivenPath_IgorBinary(ConstStringRef(c.name, int32_t(std::strlen(c.name))),
                                               Ref(c.folder), line, c.windows, c.posix);
    EXPECT_EQ(ok, !c.line.empty()) << c.folder;
    EXPECT_EQ(std::string(line), c.line) << c.folder;
  }
}

TEST(IgorBinary, WaveExtension)
{
  char name[16] = "wave";
  EXPECT_TRUE(AppendWaveExtension_IgorBinary(name, true));
  EXPECT_STREQ(name, "wave.ibw");
  // abcd.ibw needs 9 bytes with its NUL, one more than the array holds, so the name is left as it
  // was rather than cut.
  char full[8] = "abcd";
  EXPECT_FALSE(AppendWaveExtension_IgorBinary(full, false));  // ".ib" would name another file
  EXPECT_STREQ(full, "abcd");
}
