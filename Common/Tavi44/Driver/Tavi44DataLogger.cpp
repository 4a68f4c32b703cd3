/*
 * Writes a human-readable HTML log of unit traffic. Each record method decodes one command block
 * or transfer into an entry string, starts it with a device, unit and error header, and hands it
 * to Write. Open truncates the file and writes the page header, and Close writes the footer. Write
 * appends and flushes under the same mutex and drops entries while no file is open, so record
 * methods may be called at any time. Text from the unit is escaped to ASCII, and fixed-length
 * fields are read only within their array size.
 */
#include "Common/Tavi44/Driver/Tavi44DataLogger.h"

#include <cstdarg>
#include <cstring>

#include "Common/Tavi44/Driver/Tavi44Utility.h"
#include "platform/sys/SysText.h"

namespace {

// The GCC and Clang format attribute lets the compiler check each call's arguments against its
// format string.
void Append(std::string& entry, const char* format, ...) __attribute__((format(printf, 2, 3)));

void Append(std::string& entry, const char* format, ...) {
  // Each piece is formatted into 512 bytes; vsnprintf truncates longer output, so a single piece
  // keeps at most 511 characters.
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  entry += text;
}

// A text from the unit, made safe for the page: markup characters as
// entities, control characters as '?', Mac OS Roman letters as their
// Unicode references, so the log stays plain ASCII and well formed.
void AppendEscaped(std::string& entry, const char* text, size_t limit) {
  // Stops at the limit or at a NUL, so a fixed-size field without a terminator is still read only
  // within its array.
  for (size_t i = 0; i < limit && text[i] != 0; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '&') entry += "&amp;";
    else if (c == '<') entry += "&lt;";
    else if (c == '>') entry += "&gt;";
    else if (c == '"') entry += "&quot;";
    else if (c < 0x20 || c == 0x7F) entry += '?';
    else if (c >= 0x80) Append(entry, "&#%u;", unsigned(UnicodeFromRoman_SysText(c)));
    else entry += char(c);
  }
}

// Opens a paragraph and leaves it open; each record method closes it with "</p>". A nonzero status
// is shown in bold.
std::string Begin(int32_t status, const Tavi44UnitStatus& unit) {
  std::string entry = "<p>Device ";
  AppendEscaped(entry, unit.device_serial_number, sizeof unit.device_serial_number);
  Append(entry, " unit %d ", unit.unit_index);
  if (status != 0) Append(entry, "<strong>error %d </strong> ", status);
  return entry;
}

// Only bits 0..7 are tested, each naming its own entry. Example: value 0x41 lists bit 0 and bit 6.
void AppendBits(std::string& entry, int32_t value, const char* const names[8]) {
  for (int32_t bit = 0; bit < 8; ++bit)
    if (value & (1 << bit)) Append(entry, " bit %d <em>%s</em>", bit, names[bit]);
}

const char* const kControlBits[8] = {"Master reset", "Start acquisition internal trigger",
                                     "Start acquisition external trigger", "External trigger reset",
                                     "Enable sampling interval counter", "ADC7 from main board multiplexer",
                                     "Stop acquisition", "FIFO reset"};
const char* const kStatusBits[8] = {"Output FIFO underflow", "Input FIFO overflow", "Acquisition running",
                                    "External trigger", "External sync trigger", "Undefined", "Undefined ",
                                    "Undefined"};
const char* const kClippingBits[8] = {"Board 1", "Board 2", "Board 3", "Board 4",
                                      "Undefined", "Undefined", "Undefined ", "Undefined"};

const char* OutputText(int32_t field) {
  static const char* const texts[] = {" DAC0", " DAC1", " DAC2", " DAC3", " DAC4",
                                      " User digital output", " Kova digital output", ""};
  // The table has eight entries, so fields 0..7 index it. Fields 8..15, the rest of the four-bit
  // values callers pass, print as undefined, and 7 prints nothing.
  return field <= 7 ? texts[field] : " <strong>DAC undefined</strong> ";
}

// A size line with its sample and frame details when they mean something.
void AppendSize(std::string& entry, const char* name, int32_t bytes, int32_t frame_samples) {
  // Two bytes per sample. Example: 4096 bytes at 4 samples/frame gives 2048 samples and 512
  // frames. Without a positive frame size only the bytes are printed, which also avoids dividing
  // by zero.
  if (bytes > 0 && frame_samples > 0)
    Append(entry, "<li>%s size %d bytes <em>%d samples %d frames (at %d samples/frame)</em></li>\n", name, bytes,
           bytes / 2, bytes / 2 / frame_samples, frame_samples);
  else
    Append(entry, "<li>%s size %d bytes</li>\n", name, bytes);
}

void AppendTransfer(std::string& entry, const char* direction, const char* name, int32_t data_bytes,
                    int32_t transfer_bytes, int32_t frame_samples) {
  Append(entry, "Data %s transfer size %d bytes %s %d bytes", direction, transfer_bytes, name, data_bytes);
  if (data_bytes > 0 && frame_samples > 0)
    Append(entry, " <em>%d samples %d frames</em>", data_bytes / 2, data_bytes / 2 / frame_samples);
  // Closes the paragraph opened by Begin.
  entry += "</p>\n";
}

// Reads exactly 64 bytes from block, as 8 rows of 8, with hex row labels 0, 8, 10 and so on up to
// 38.
void AppendBlockTable(std::string& entry, const uint8_t* block) {
  entry += "<table border=\"no\"><thead><tr><td>Position</td>";
  for (int32_t column = 0; column < 8; ++column) Append(entry, "<td>%1x</td>", unsigned(column));
  entry += "</tr></thead>\n<tbody>\n";
  for (int32_t row = 0; row < 64; row += 8) {
    Append(entry, "<tr><td>%x</td>", unsigned(row));
    for (int32_t column = 0; column < 8; ++column) Append(entry, "<td>%x</td>", unsigned(block[row + column]));
    entry += "</tr>\n";
  }
  entry += "</tbody></table>\n";
}

}  // namespace

int32_t Tavi44DataLogger::Open(const char* path) {
  if (!TAVI44_REQUIRE(path != nullptr && path[0] != 0)) return Tavi44Status_LogFile;
  // Close takes the lock itself, so it must run before the guard below; std::mutex is not
  // recursive.
  Close();
  // The path is converted from Mac OS Roman to UTF-8 before fopen; mode "w" truncates any earlier
  // log.
  std::string osPath = Utf8FromRoman_SysText(path, int32_t(std::strlen(path)));
  std::lock_guard<std::mutex> guard(lock_);
  file_ = std::fopen(osPath.c_str(), "w");
  if (file_ == nullptr) return Tavi44Status_LogFile;
  std::fputs("<html><head><title>Tavi44 data log</title></head><body>\n", file_);
  // The header is flushed at once, and each later entry too, so the file holds every entry written
  // so far.
  std::fflush(file_);
  return Tavi44Status_NoError;
}

void Tavi44DataLogger::Close() {
  std::lock_guard<std::mutex> guard(lock_);
  // The footer is written only once, because a second Close finds the file already null.
  if (file_ == nullptr) return;
  std::fputs("</body></html>", file_);
  std::fclose(file_);
  file_ = nullptr;
}

bool Tavi44DataLogger::IsOpen() {
  std::lock_guard<std::mutex> guard(lock_);
  return file_ != nullptr;
}

void Tavi44DataLogger::Write(const std::string& entry) {
  std::lock_guard<std::mutex> guard(lock_);
  if (file_ == nullptr) return;
  std::fwrite(entry.data(), 1, entry.size(), file_);
  std::fflush(file_);
}

void Tavi44DataLogger::DecodeControlRegister(std::string& entry, int32_t value) {
  // The bits stay inside the list item, where text may stand.
  Append(entry, "<li>Control register 0x%02x", unsigned(value & 0xFF));
  AppendBits(entry, value, kControlBits);
  entry += "</li>\n";
}

void Tavi44DataLogger::DecodeSequenceEntry(std::string& entry, int32_t number, int32_t value) {
  // A value of 0xFFFF ends the sequence and is not decoded further.
  if (value == 0xFFFF) {
    Append(entry, "<li>Sequence entry %d value 0x%04x <em>terminate</em></li>\n", number, unsigned(value));
    return;
  }
  static const char* const chip0[] = {" ADC0 (chip 0)", " ADC2 (chip 0)", " ADC4 (chip 0)", " ADC6 (chip 0)"};
  static const char* const chip1[] = {" ADC1 (chip 1)", " ADC3 (chip 1)", " ADC5 (chip 1)", " ADC7 (chip 1)"};
  // The low three bits and the next three select ADCs only for values 4..7; 0..3 add no name.
  // Example: 0x0065 gives ADC2 (chip 0), ADC1 (chip 1), User digital input, and DAC0 from both
  // nibbles 0.
  int32_t field0 = value & 7;
  int32_t field1 = (value >> 3) & 7;
  // Bit 0x80 takes priority over 0x40, so only one digital input name is shown.
  const char* digital = (value & 0x80) ? " Kova digital input" : ((value & 0x40) ? " User digital input" : "");
  Append(entry, "<li>Sequence entry %d value %04x<em>%s%s%s%s%s%s</em></li>\n", number, unsigned(value),
         field0 >= 4 ? chip0[field0 - 4] : "", field1 >= 4 ? chip1[field1 - 4] : "", digital, "",
         OutputText((value >> 8) & 0xF), OutputText((value >> 12) & 0xF));
}

void Tavi44DataLogger::ControlWrite(int32_t status, const Tavi44UnitStatus& unit, const uint8_t* block) {
  std::string entry = Begin(status, unit);
  // A big-endian word whose top four bits are the channel and whose low twelve bits are the data.
  // Example: bytes 0x28 0x00 give word 10240, channel 2, data 2048 and 2.500V.
  int32_t word = block[0] * 256 + block[1];
  int32_t data = word & 0xFFF;
  Append(entry, "Control write: value %d</p><ul>\n<li>Channel %d</li>\n", word, (word >> 12) & 0xF);
  Append(entry, "<li>Data %d <em>potential %6.3fV</em></li></ul>\n", data, 5.0 * data / 4096.0);
  Write(entry);
}

void Tavi44DataLogger::RecordingControl(int32_t status, const Tavi44UnitStatus& unit, const uint8_t* block) {
  std::string entry = Begin(status, unit);
  int32_t code = block[0];
  // Codes 0 and 3 both print as reset; 4 and above print as undefined.
  const char* name = (code == 0 || code == 3) ? "reset"
                     : code == 1              ? "start"
                     : code == 2              ? "stop"
                                              : "<strong>undefined</strong>";
  Append(entry, "Recording control</p><ul>\n<li>Operation code %d <em>%s</em></li>\n", code, name);
  DecodeControlRegister(entry, block[1]);
  entry += "</ul>\n";
  Write(entry);
}

void Tavi44DataLogger::RecordingSettings(int32_t status, const Tavi44UnitStatus& unit, const uint8_t* block) {
  std::string entry = Begin(status, unit);
  entry += "Recording settings</p><ul>\n";
  AppendSize(entry, "Read", int32_t(Tavi44Utility_GetLE32(block)), unit.acquisition_input_frame_samples);
  AppendSize(entry, "Write", int32_t(Tavi44Utility_GetLE32(block + 4)), unit.acquisition_output_frame_samples);
  int32_t count = Tavi44Utility_GetLE16(block + 8);
  // Each step is 0.005 ms after the first. Example: count 201 prints 1.000ms, and 0 prints no
  // delay.
  if (count >= 1) Append(entry, "<li>Frame interval %d <em>%9.3fms</em></li>\n", count, 0.005 * (count - 1));
  else Append(entry, "<li>Frame interval %d <em>no delay</em></li>\n", count);
  Append(entry, "<li>Sequence count %d</li>\n", int32_t(Tavi44Utility_GetLE32(block + 26)));
  DecodeControlRegister(entry, block[34]);
  // Entries are read downward from the sequence count's offset: k = 1 reads offset 24, and k = 8
  // reads offset 10.
  for (int32_t k = 1; k <= 8; ++k) DecodeSequenceEntry(entry, k, Tavi44Utility_GetLE16(block + 26 - 2 * k));
  Append(entry, "<li>Acquisition input frame samples %d</li>\n", unit.acquisition_input_frame_samples);
  Append(entry, "<li>Acquisition output frame samples %d</li>\n", unit.acquisition_output_frame_samples);
  entry += "</ul>\n";
  Write(entry);
}

void Tavi44DataLogger::RecordingStatus(int32_t status, const Tavi44UnitStatus& unit, const uint8_t* block) {
  std::string entry = Begin(status, unit);
  entry += "Recording status</p><ul>\n";
  // The 64-bit counter is printed through a double with no fraction digits.
  Append(entry, "<li>Sequence %11.0f samples</li>\n", double(Tavi44Utility_GetLE64(block)));
  Append(entry, "<li>Status 0x%02x", unsigned(block[8]));
  AppendBits(entry, block[8], kStatusBits);
  Append(entry, "</li>\n<li>Clipping 0x%02x", unsigned(block[9]));
  AppendBits(entry, block[9], kClippingBits);
  entry += "</li>\n</ul>\n";
  Write(entry);
}

void Tavi44DataLogger::DataTransferSize(int32_t status, const Tavi44UnitStatus& unit, const uint8_t* block) {
  std::string entry = Begin(status, unit);
  // Size at offset 0, address at 4, then the two flag bytes at 6 and 7; frame counts are shown
  // only for positive frame sizes.
  int32_t bytes = int32_t(Tavi44Utility_GetLE32(block));
  int32_t address = Tavi44Utility_GetLE16(block + 4);
  Append(entry, "Data transfer size</p><ul>\n<li>Data size %d bytes <em>%d samples</em></li>\n", bytes, bytes / 2);
  if (unit.acquisition_input_frame_samples > 0)
    Append(entry, "<li><em>%d read frames</em></li>\n", bytes / 2 / unit.acquisition_input_frame_samples);
  if (unit.acquisition_output_frame_samples > 0)
    Append(entry, "<li><em>%d write frames</em></li>\n", bytes / 2 / unit.acquisition_output_frame_samples);
  Append(entry, "<li>Data address %d bytes <em>0x%x</em></li>\n", address, unsigned(address));
  entry += block[6] ? "<li><em>unlocked</em></li>\n" : "<li><em>locked</em></li>\n";
  if (block[7]) entry += "<li><em>port E enabled</em></li>\n";
  entry += "</ul>\n";
  Write(entry);
}

void Tavi44DataLogger::DataOutput(int32_t status, const Tavi44UnitStatus& unit, int32_t data_bytes,
                                  int32_t transfer_bytes) {
  std::string entry = Begin(status, unit);
  AppendTransfer(entry, "output", "output", data_bytes, transfer_bytes, unit.acquisition_output_frame_samples);
  Write(entry);
}

void Tavi44DataLogger::DataInput(int32_t status, const Tavi44UnitStatus& unit, int32_t data_bytes,
                                 int32_t transfer_bytes) {
  std::string entry = Begin(status, unit);
  AppendTransfer(entry, "input", "input", data_bytes, transfer_bytes, unit.acquisition_input_frame_samples);
  Write(entry);
}

void Tavi44DataLogger::EEPROMRead(int32_t status, const Tavi44UnitStatus& unit, const uint8_t* block) {
  std::string entry = Begin(status, unit) + "EEPROM read</p>\n";
  AppendBlockTable(entry, block);
  Write(entry);
}

void Tavi44DataLogger::EEPROMWrite(int32_t status, const Tavi44UnitStatus& unit, const uint8_t* block) {
  std::string entry = Begin(status, unit) + "EEPROM write</p>\n";
  AppendBlockTable(entry, block);
  Write(entry);
}

void Tavi44DataLogger::CommandSignatureRead(int32_t status, const Tavi44UnitStatus& unit, const uint8_t* block) {
  std::string entry = Begin(status, unit) + "Command signature read</p><ul>\n<li>Signature ";
  // The signature is the first four bytes, escaped and limited to four characters; location,
  // length and timer follow as 16-bit values at 4, 6 and 8.
  AppendEscaped(entry, reinterpret_cast<const char*>(block), 4);
  int32_t location = Tavi44Utility_GetLE16(block + 4);
  int32_t length = Tavi44Utility_GetLE16(block + 6);
  Append(entry, "</li>\n<li>Device information location %d bytes <em>hexadecimal 0x%x</em></li>\n", location,
         unsigned(location));
  Append(entry, "<li>Device information length %d bytes <em>hexadecimal 0x%x</em></li>\n", length, unsigned(length));
  Append(entry, "<li>Timer unit %d microseconds</li>\n</ul>\n", int32_t(Tavi44Utility_GetLE16(block + 8)));
  Write(entry);
}

// Decodes only the unit record, not a command block. The calibration arrays must hold at least 9
// input and 5 output entries for the loops below.
void Tavi44DataLogger::SignatureRead(int32_t status, const Tavi44UnitStatus& unit) {
  std::string entry = Begin(status, unit) + "Signature read <em>decoded values from device EEPROM</em></p><ul>\n";
  const struct {
    const char* label;
    const char* text;
    size_t size;
  } texts[] = {{"Unit serial number", unit.unit_serial_number, sizeof unit.unit_serial_number},
               {"Device serial number", unit.device_serial_number, sizeof unit.device_serial_number},
               {"Device description", unit.description, sizeof unit.description}};
  for (const auto& t : texts) {
    Append(entry, "<li>%s ", t.label);
    AppendEscaped(entry, t.text, t.size);
    entry += "</li>\n";
  }
  Append(entry, "<li>Device model %d</li>\n<li>Device unit count %d</li>\n<li>Device unit index %d</li>\n",
         unit.model, unit.unit_count, unit.unit_index);
  Append(entry, "<li>FIFO input samples %d <em>(%d K samples)</em></li>\n", unit.input_fifo_size,
         unit.input_fifo_size / 1024);
  Append(entry, "<li>FIFO output samples %d <em>(%d K samples)</em></li>\n", unit.output_fifo_size,
         unit.output_fifo_size / 1024);
  Append(entry, "<li>Sequence counter delay %d</li>\n</ul>\n", unit.sequence_counter_delay);
  static const char* const inputs[9] = {"ADC 0", "ADC 1", "ADC 2", "ADC 3", "ADC 4",
                                        "ADC 5", "ADC 6", "ADC 7 external", "ADC 7 internal"};
  static const char* const outputs[5] = {"DAC 0", "DAC 1", "DAC 2", "DAC 3", "DAC 4"};
  // The body is opened as well as closed, so the table is well formed.
  entry += "<table><thead><tr><td>Channel</td><td>Scale</td><td>Offset</td></tr></thead><tbody>\n";
  for (int32_t i = 0; i < 9; ++i)
    Append(entry, "<tr><td>%s</td><td>%g</td><td>%g</td></tr>\n", inputs[i], unit.input_calibration_scale[i],
           unit.input_calibration_offset[i]);
  for (int32_t i = 0; i < 5; ++i)
    Append(entry, "<tr><td>%s</td><td>%g</td><td>%g</td></tr>\n", outputs[i], unit.output_calibration_scale[i],
           unit.output_calibration_offset[i]);
  entry += "</tbody></table>\n";
  Write(entry);
}
