// The EEPROM chips driven at the line level, word by word, as the interface
// layer's bit-banging puts the words out (each word for two samples, the
// input sampled with every output sample).
#include <cstdint>
#include <vector>

#include "platform/sim/tests/SimWorldFixture.h"

namespace {

// Bits of each output word: data-in, clock and chip select. Every word Send puts out also carries
// 0x4000, and carries 0x8000 as well when going through clipping.
constexpr uint16_t DI = 0x0100, CLK = 0x0200, CS = 0x0400;

// One digital output port carrying the lines and one input bit (or the
// clipping flag of an input) carrying data-out.
struct Lines {
  // These defaults serve the paged chips, whose configs set no ports.
  int32_t board = 0;
  int32_t outPort = 9;
  int32_t inPort = 17;
  int32_t doBit = 15;
  bool viaClipping = false;
  std::vector<uint16_t> words;

  void Word(uint16_t w) { words.push_back(w); }
  // Sends the most significant bit first, each bit as two words: the data with the clock low, then
  // the same data with the clock raised. At two samples a word this makes four samples a bit, the
  // spacing Decode relies on.
  void Byte(uint8_t b) {
    for (int bit = 7; bit >= 0; --bit) {
      const uint16_t d = ((b >> bit) & 1) != 0 ? DI : 0;
      Word(d);
      Word(d | CLK);
    }
  }
  // A clocked one with chip select held throughout; Zero clocks a low in three words.
  void One() {
    for (uint16_t w : {CS, uint16_t(DI | CS), uint16_t(CLK | DI | CS), uint16_t(CLK | CS), CS}) Word(w);
  }
  void Zero() {
    for (uint16_t w : {CS, uint16_t(CLK | CS), CS}) Word(w);
  }
  void Bits(uint32_t value, int count) {
    // Sends the low count bits of value, highest first: Bits(9, 7) clocks 0, 0, 0, 1, 0, 0, 1.
    for (int bit = count - 1; bit >= 0; --bit) ((value >> bit) & 1) != 0 ? One() : Zero();
  }
  // Puts the words out, each for two samples of 5 us, and returns data-out as
  // sampled with every output sample.
  std::vector<bool> Send() {
    std::vector<bool> in;
    for (uint16_t w : words) {
      for (int k = 0; k < 2; ++k) {
        const double t = Now_SysClock();
        // Each word is written and data-out is read at the same instant, so the read sees the
        // chip's answer to that word before the clock moves on 5 us.
        WriteDigital_SimWorld(board, outPort, static_cast<uint16_t>(w | 0x4000 | (viaClipping ? 0x8000 : 0)), t);
        in.push_back(((ReadDigital_SimWorld(board, inPort, t) >> doBit) & 1) != 0);
        Advance_SysClock(5e-6);
      }
    }
    // Clearing the queue restarts sample indices at zero for the next Send, which ReadPage's
    // dataStart depends on.
    words.clear();
    return in;
  }
  // A level that persists over two looks 10 ms apart, as through clipping.
  bool ClippedLevel(int32_t input) {
    Advance_SysClock(0.01);
    if ((TakeClipping_SimWorld(board) & (1u << input)) == 0) return false;
    Advance_SysClock(0.01);
    return (TakeClipping_SimWorld(board) & (1u << input)) != 0;
  }
};

// Bit b of byte k sits at sample start + offset + 4 * (8k + 7 - b); for k = 1 and b = 7 that is
// start + offset + 32. The offset picks one of the bit's four samples, from 0 (first sample of the
// clock-low word) to 3 (last sample of the clock-high word).
std::vector<uint8_t> Decode(const std::vector<bool>& in, size_t start, int32_t offset, size_t n) {
  std::vector<uint8_t> bytes(n, 0);
  for (size_t k = 0; k < n; ++k) {
    for (int b = 7; b >= 0; --b) {
      if (in[start + static_cast<size_t>(offset) + 4 * (8 * k + 7 - static_cast<size_t>(b))]) bytes[k] |= uint8_t(1u << b);
    }
  }
  return bytes;
}

}  // namespace

class SimEEPROM : public SimWorldFixture {
 protected:
  // A Brio-3 board with a paged chip that starts deselected and keeps its image in file; the tests
  // treat a negative return as failure.
  int32_t Paged(const std::string& file = "paged.eep") {
    board_ = AddBoard(SimBoardKind::Brio3);
    SimEEPROMConfig config;
    config.kind = SimEEPROMKind::Paged;
    config.file = file;
    config.device = board_;
    config.selected = false;
    return AddEEPROM_SimWorld(config);
  }
  // Makes three selections: command 6 alone, then command 2 with a 24-bit address (high byte
  // first) and the data, then command 4 after 6 ms of virtual time for the write cycle. The
  // refusal test shows command 6 must come before the write. Each transfer is framed by an all-low
  // word.
  void WritePage(int32_t chip, Lines& lines, uint32_t address, const std::vector<uint8_t>& data) {
    SelectEEPROM_SimWorld(chip, true);
    lines.Word(0);
    lines.Byte(6);
    lines.Word(0);
    lines.Send();
    SelectEEPROM_SimWorld(chip, false);
    SelectEEPROM_SimWorld(chip, true);
    lines.Word(0);
    lines.Byte(2);
    lines.Byte(uint8_t(address >> 16));
    lines.Byte(uint8_t(address >> 8));
    lines.Byte(uint8_t(address));
    for (uint8_t b : data) lines.Byte(b);
    lines.Word(0);
    lines.Send();
    SelectEEPROM_SimWorld(chip, false);
    Advance_SysClock(0.006);
    SelectEEPROM_SimWorld(chip, true);
    lines.Word(0);
    lines.Byte(4);
    lines.Word(0);
    lines.Send();
    SelectEEPROM_SimWorld(chip, false);
  }
  std::vector<uint8_t> ReadPage(int32_t chip, Lines& lines, uint32_t address, size_t size, int32_t offset) {
    SelectEEPROM_SimWorld(chip, true);
    lines.Word(0);
    lines.Byte(3);
    lines.Byte(uint8_t(address >> 16));
    lines.Byte(uint8_t(address >> 8));
    lines.Byte(uint8_t(address));
    // Counts two samples per word, taken after the command and address are queued; this is the
    // index where clocking of the first returned byte begins.
    const size_t dataStart = 2 * lines.words.size();
    // The zero bytes only supply clocks; the chip's answer comes back on data-out.
    for (size_t i = 0; i < size; ++i) lines.Byte(0);
    lines.Word(0);
    const auto in = lines.Send();
    SelectEEPROM_SimWorld(chip, false);
    return Decode(in, dataStart, offset, size);
  }
  int32_t board_ = -1;
};

TEST_F(SimEEPROM, PagedChipWritesAndReadsPagesAtEitherReadOffset) {
  const int32_t chip = Paged();
  ASSERT_GE(chip, 0);
  Lines lines;
  lines.board = board_;
  std::vector<uint8_t> page(256);
  for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i * 7 + 3);
  WritePage(chip, lines, 256, page);
  EXPECT_EQ(EEPROMContents_SimWorld(chip)[256 + 5], page[5]);
  // Offset 1 reads the second sample of each bit's clock-low word.
  EXPECT_EQ(ReadPage(chip, lines, 256, 256, 1), page);
  EXPECT_EQ(ReadPage(chip, lines, 256, 256, 2), page);  // one sample later, as a Brio-3 samples
  // Page 0 was never written: erased.
  EXPECT_EQ(ReadPage(chip, lines, 0, 4, 1), std::vector<uint8_t>(4, 0xFF));
}

TEST_F(SimEEPROM, PagedChipRefusesWritesWithoutWriteEnableAndWrapsInItsPage) {
  const int32_t chip = Paged();
  Lines lines;
  lines.board = board_;
  // A write without write enable changes nothing.
  SelectEEPROM_SimWorld(chip, true);
  // Command 2 to address 0 with data 0x42, with no command 6 sent in this selection or before it.
  lines.Word(0);
  lines.Byte(2);
  lines.Byte(0);
  lines.Byte(0);
  lines.Byte(0);
  lines.Byte(0x42);
  lines.Word(0);
  lines.Send();
  SelectEEPROM_SimWorld(chip, false);
  EXPECT_EQ(EEPROMContents_SimWorld(chip)[0], 0xFF);
  // Writing past the page's end wraps to its start.
  WritePage(chip, lines, 0x1FE, {1, 2, 3});
  const auto memory = EEPROMContents_SimWorld(chip);
  EXPECT_EQ(memory[0x1FE], 1);
  EXPECT_EQ(memory[0x1FF], 2);
  EXPECT_EQ(memory[0x100], 3);
  EXPECT_EQ(memory[0x200], 0xFF);
}

TEST_F(SimEEPROM, ImagesPersistInTheWorldsFolder) {
  const int32_t chip = Paged("keep.eep");
  Lines lines;
  lines.board = board_;
  WritePage(chip, lines, 0, {9, 8, 7});
  Detach_SimWorld();
  ASSERT_TRUE(Attach_SimWorld(folder_));
  // After reattaching the same folder, a chip given the same file name must show the image written
  // before.
  const int32_t again = Paged("keep.eep");
  const auto memory = EEPROMContents_SimWorld(again);
  EXPECT_EQ(memory[0], 9);
  EXPECT_EQ(memory[2], 7);
  EXPECT_EQ(memory[3], 0xFF);
}

TEST_F(SimEEPROM, PagedChipSelectedByBusWords) {
  board_ = AddBoard(SimBoardKind::Brio3);
  SimEEPROMConfig config;
  config.device = board_;
  config.selected = false;
  // An output word whose top four bits equal select_on selects the chip, and one matching
  // select_off deselects it. The words from Lines carry 0x4 there, so data transfers leave the
  // selection alone.
  config.select_mask = 0xF000;
  config.select_on = 0xA000;
  config.select_off = 0xB000;
  const int32_t chip = AddEEPROM_SimWorld(config);
  Lines lines;
  lines.board = board_;
  auto command = [&](uint16_t w) {  // w, w strobed, w, rest
    for (uint16_t s : {uint16_t(w | 0x4000), w, uint16_t(w | 0x4000), uint16_t(0x4000)})
      WriteDigital_SimWorld(board_, 9, s, Now_SysClock());
  };
  command(0xA000);
  lines.Word(0);
  lines.Byte(6);
  lines.Word(0);
  lines.Send();
  command(0xB000);
  command(0xA000);
  lines.Word(0);
  lines.Byte(2);
  for (int i = 0; i < 3; ++i) lines.Byte(0);
  lines.Byte(0x5A);
  lines.Word(0);
  lines.Send();
  command(0xB000);
  EXPECT_EQ(EEPROMContents_SimWorld(chip)[0], 0x5A);
}

class SimByteEEPROM : public SimWorldFixture {
 protected:
  // A 128-byte chip on output port 8 with data-out on bit 14 of input port 16, and lines_ aimed at
  // the same ports.
  void SetUp() override {
    SimWorldFixture::SetUp();
    board_ = AddBoard(SimBoardKind::Brio3);
    SimEEPROMConfig config;
    config.kind = SimEEPROMKind::Byte;
    config.size = 128;
    config.device = board_;
    config.out_port = 8;
    config.in_port = 16;
    config.do_bit = 14;
    config.file = "byte.eep";
    chip_ = AddEEPROM_SimWorld(config);
    ASSERT_GE(chip_, 0);
    lines_.board = board_;
    lines_.outPort = 8;
    lines_.inPort = 16;
    lines_.doBit = 14;
  }
  // The byte write of a line with a digital input.
  void WriteByte(uint8_t value, uint8_t address) {
    // Clocks the given bits with chip select held, setting each next bit's data while the clock is
    // low. It opens with data-in already high, which the leading 1 of the one sequence it is given
    // needs.
    auto clocked = [&](const std::vector<int>& bits) {
      lines_.Word(CS);
      lines_.Word(DI | CS);
      for (size_t i = 0; i < bits.size(); ++i) {
        lines_.Word(bits[i] != 0 ? (CLK | DI | CS) : (CLK | CS));
        lines_.Word(i + 1 < bits.size() && bits[i + 1] != 0 ? (DI | CS) : CS);
      }
    };
    SelectEEPROM_SimWorld(chip_, true);
    clocked({1, 0, 0, 1, 1, 0, 0, 0, 0, 0});  // write enable
    lines_.Send();
    SelectEEPROM_SimWorld(chip_, false);
    SelectEEPROM_SimWorld(chip_, true);
    // Clocks 1, 0, 1, the same prefix the clipping test sends for a write, ahead of seven address
    // bits and eight data bits.
    for (uint16_t w : {CS, uint16_t(DI | CS), uint16_t(CLK | DI | CS), CS, uint16_t(CLK | CS), uint16_t(DI | CS),
                       uint16_t(CLK | DI | CS)})
      lines_.Word(w);
    auto cell = [&](bool one) {
      lines_.Word(one ? (DI | CS) : CS);
      lines_.Word(one ? (CLK | DI | CS) : (CLK | CS));
    };
    for (int b = 6; b >= 0; --b) cell(((address >> b) & 1) != 0);
    for (int b = 7; b >= 0; --b) cell(((value >> b) & 1) != 0);
    lines_.Word(CS);
    lines_.Word(0);
    lines_.Send();
    SelectEEPROM_SimWorld(chip_, false);
    // The write ends with the chip selected again, so a later chip-select word reads its ready
    // line.
    SelectEEPROM_SimWorld(chip_, true);
  }
  std::vector<uint8_t> ReadBytes(size_t n) {
    // Clocks 1, 1, 0 and then address 0, the opening the clipping test also uses to read.
    for (int i = 0; i < 2; ++i) {
      lines_.Word(DI | CS);
      lines_.Word(CLK | DI | CS);
    }
    lines_.Word(CS);
    lines_.Word(CLK | CS);
    for (int i = 0; i < 8; ++i) {  // seven address bits and the leading 0
      lines_.Word(CS);
      lines_.Word(CLK | CS);
    }
    // Data starts here; Decode with offset 0 takes the first sample of each bit, while its clock
    // is low.
    const size_t dataStart = 2 * lines_.words.size();
    for (size_t i = 0; i < 8 * n; ++i) {
      lines_.Word(CS);
      lines_.Word(CLK | CS);
    }
    lines_.Word(0);
    lines_.Word(CLK);
    lines_.Word(0);
    return Decode(lines_.Send(), dataStart, 0, n);
  }
  int32_t board_ = -1;
  int32_t chip_ = -1;
  Lines lines_;
};

TEST_F(SimByteEEPROM, WritesWithADigitalInputAndReadsSequentially) {
  const char text[] = "Kova5 v2";
  // sizeof text counts the terminating zero, so nine bytes go to addresses 0 to 8.
  for (uint8_t a = 0; a < sizeof text; ++a) {
    WriteByte(static_cast<uint8_t>(text[a]), a);
    Advance_SysClock(0.01);  // the write cycle
  }
  const auto bytes = ReadBytes(sizeof text);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end() - 1), "Kova5 v2");
  EXPECT_EQ(bytes.back(), 0);
}

TEST_F(SimByteEEPROM, ReportsBusyUntilTheWriteCycleEndsAndRefusesWhileBusy) {
  WriteByte(0x11, 3);
  // Chip select high again: data-out is the ready line, low while busy.
  lines_.Word(CS);
  auto in = lines_.Send();
  EXPECT_FALSE(in.back());
  WriteByte(0x22, 4);  // ignored: the chip is busy
  Advance_SysClock(0.01);
  lines_.Word(CS);
  in = lines_.Send();
  EXPECT_TRUE(in.back());
  lines_.Word(0);
  lines_.Send();
  EXPECT_EQ(EEPROMContents_SimWorld(chip_)[3], 0x11);
  // Address 4 keeps its erased 0xFF because the second write arrived while the chip was busy.
  EXPECT_EQ(EEPROMContents_SimWorld(chip_)[4], 0xFF);
  // Stuck busy: ready never comes.
  SetEEPROMStuckBusy_SimWorld(chip_, true);
  Advance_SysClock(1.0);
  lines_.Word(CS);
  EXPECT_FALSE(lines_.Send().back());
}

TEST_F(SimWorldFixture, ByteChipAnswersThroughClippingOnABoardWithoutDigitalInput) {
  const int32_t board = AddBoard(SimBoardKind::Brio2);
  SimEEPROMConfig config;
  config.kind = SimEEPROMKind::Byte;
  config.size = 128;
  config.device = board;
  config.out_port = 8;
  config.clip_input = 0;
  const int32_t chip = AddEEPROM_SimWorld(config);
  ASSERT_GE(chip, 0);
  Lines lines;
  lines.board = board;
  lines.outPort = 8;
  lines.viaClipping = true;
  // Write 0xA5 at 9 as through clipping: write enable, [0], write, [0], [CS].
  lines.Word(0);
  // Bits 10011 and then five zeros: the same ten bits as the byte fixture's write enable.
  lines.Bits(0b10011, 5);
  lines.Bits(0, 5);
  lines.Word(0);
  lines.Bits(0b101, 3);
  lines.Bits(9, 7);
  lines.Bits(0xA5, 8);
  // The all-low word ends the write, and the chip-select word after it puts the ready line on
  // data-out.
  lines.Word(0);
  lines.Word(CS);
  lines.Send();
  EXPECT_EQ(TakeClipping_SimWorld(board) & 1u, 0u);  // busy: data-out low
  EXPECT_TRUE(lines.ClippedLevel(0));                 // ready once the cycle is over
  lines.Word(0);
  lines.Bits(0b1, 1);
  lines.Bits(0, 9);  // write disable
  lines.Word(0);
  lines.Send();
  EXPECT_EQ(EEPROMContents_SimWorld(chip)[9], 0xA5);
  // Read it back bit by bit through the clipping flag.
  lines.Word(0);
  lines.Bits(0b110, 3);
  lines.Bits(9, 7);
  lines.Send();
  uint8_t value = 0;
  // For each bit: raise the clock and send, judge the level over two looks taking 20 ms of virtual
  // time in all, then lower the clock.
  for (int b = 7; b >= 0; --b) {
    lines.Word(CS);
    lines.Word(CLK | CS);
    lines.Send();
    if (lines.ClippedLevel(0)) value |= uint8_t(1u << b);
    lines.Word(CLK | CS);
    lines.Word(CS);
    lines.Send();
  }
  EXPECT_EQ(value, 0xA5);
  // Chip select low: nothing drives the input into clipping.
  lines.Word(0);
  lines.Send();
  EXPECT_FALSE(lines.ClippedLevel(0));
}
