#include "platform/sys/SysServices.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/sys/SysClock.h"
#include "platform/sys/SysFiles.h"
#include "platform/sys/SysSpawn.h"
#include "platform/sys/SysText.h"

namespace {

// The last stretch of a wait is spent polling the clock: a sleep wakes too coarsely for it.
constexpr double kBusyWaitSpan = 0.02;
// Formatted numbers are cut to this many characters.
constexpr int32_t kNumberTextLimit = 40;
// Decimals beyond this never change the leading digits of a double's text
// (every double is exact within about 1075 decimals).
constexpr int32_t kDecimalsLimit = 1100;

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether a mantissa/exponent text that the converter found out of range
// overflows (true) or underflows (false): the position of its first significant digit
// plus its exponent tells the magnitude. A hex text counts four binary places a digit
// and has its binary exponent after 'p'; a decimal one counts decimal places and has
// its exponent after 'e'.
bool Overflows(const char* first, const char* last, bool hex) {
  const int64_t placesPerDigit = hex ? 4 : 1;
  const char mark = hex ? 'p' : 'e';
  const char upperMark = hex ? 'P' : 'E';
  int64_t leading = 0;  // exponent of the first significant digit, +1 (roughly, for hex)
  bool seenPoint = false, seenSignificant = false;
  const char* p = first;
  for (; p < last && ((hex ? IsHexDigit(*p) : IsDigit(*p)) || *p == '.'); ++p) {
    if (*p == '.') {
      seenPoint = true;
      continue;
    }
    if (!seenSignificant && *p != '0') seenSignificant = true;
    if (!seenPoint && seenSignificant) leading += placesPerDigit;
    if (seenPoint && !seenSignificant) leading -= placesPerDigit;
  }
  int64_t exponent = 0;
  if (p < last && (*p == mark || *p == upperMark)) {
    ++p;
    bool negative = false;
    if (p < last && (*p == '+' || *p == '-')) negative = *p++ == '-';
    for (; p < last && IsDigit(*p); ++p) exponent = std::min<int64_t>(exponent * 10 + (*p - '0'), 1000000000);
    if (negative) exponent = -exponent;
  }
  return leading + exponent > 0;
}

// Copies text into dst[0..high] the way strncpy does with n = min(high + 1, 40):
// at most n characters, the rest of those n NUL. A text cut short still ends
// with a NUL when the array has room behind the span, so it never runs on into
// the array's old contents.
void CopyNumberText(const char* text, size_t length, char* dst, int32_t high) {
  if (dst == nullptr || high < 0) return;
  int32_t span = std::min(high + 1, kNumberTextLimit);
  int32_t n = int32_t(std::min<size_t>(length, size_t(span)));
  std::memcpy(dst, text, size_t(n));
  std::fill(dst + n, dst + span, '\0');
  if (n == span && span <= high) dst[span] = '\0';
}

void FormatReal(double x, std::chars_format format, int32_t precision, char* dst, int32_t high) {
  if (precision < 0) precision = 6;  // as printf takes a negative precision
  precision = std::min(precision, kDecimalsLimit);
  std::vector<char> buffer(size_t(precision) + 400);
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, format, precision);
  size_t length = ec == std::errc() ? size_t(end - buffer.data()) : 0;
  if (format == std::chars_format::scientific) {
    // printf's %E: upper-case exponent letter, "INF" and "NAN".
    for (size_t i = 0; i < length; ++i)
      if (buffer[i] >= 'a' && buffer[i] <= 'z') buffer[i] = char(buffer[i] - 'a' + 'A');
  }
  CopyNumberText(buffer.data(), length, dst, high);
}

}  // namespace

bool IsLittleEndian() { return std::endian::native == std::endian::little; }

void Sys_Beep(int16_t /*n*/) {
  // The alert sound of a terminal session: the bell character, only where a
  // terminal listens, so that logs and pipes stay clean.
  if (isatty(STDERR_FILENO)) {
    ssize_t written = write(STDERR_FILENO, "\a", 1);
    (void)written;
  }
}

double ElapsedSeconds() { return Now_SysClock(); }

uint32_t Tick_Count() {
  double ticks = OSTicsPerSecs * ElapsedSeconds();
  if (!(ticks > 0.0)) return 0;  // NaN and negative values
  if (ticks >= 4294967295.0) return 4294967295u;
  return uint32_t(ticks);
}

void Mach_Sleep(double deadline) { SleepUntil_SysThreads(deadline); }

void SleepSeconds(double s) { Mach_Sleep(ElapsedSeconds() + s); }

void WaitSeconds(double s) {
  double deadline = ElapsedSeconds() + s;
  if (s > kBusyWaitSpan) SleepSeconds(s - kBusyWaitSpan);
  while (ElapsedSeconds() < deadline) {
    if (StopRequested_SysThreads()) return;
    // Virtual time only moves through the clock, so polling would never end there.
    if (IsVirtual_SysClock()) {
      SleepUntil_SysThreads(deadline);
      if (!IsVirtual_SysClock()) continue;
      return;
    }
  }
}

double UTC_to_LocalTime(const TimeZoneRecord& zone) {
  return -60.0 * double(zone.minutesWest) + (zone.dstFlag != 0 ? 3600.0 : 0.0);
}

double LocalTimeCorrection() {
  return double(LocalOffsetAt_SysClock(int64_t(std::floor(WallNow_SysClock()))));
}

double LocalTimeCorrectionAt(double utc1904) {
  double posix = utc1904 - Seconds1904To1970;
  if (!std::isfinite(posix)) return LocalTimeCorrection();
  posix = std::clamp(posix, -9.0e15, 9.0e15);
  return double(LocalOffsetAt_SysClock(int64_t(std::floor(posix))));
}

double DateTimeSecs() {
  double wall = WallNow_SysClock();
  double correction = double(LocalOffsetAt_SysClock(int64_t(std::floor(wall))));
  return wall + correction + Seconds1904To1970;
}

void SecondsToDateTime(double s, DateTimeFields& fields) {
  // s counts local wall-clock seconds, so its fields follow by calendar arithmetic
  // alone; going through UTC with one fixed offset would shift dates in the other
  // daylight-saving period by an hour.
  double local = s - Seconds1904To1970;
  if (!std::isfinite(local)) local = std::isnan(local) ? -Seconds1904To1970 : std::copysign(9.0e15, local);
  local = std::clamp(local, -9.0e15, 9.0e15);
  int64_t seconds = int64_t(std::floor(local));
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  int64_t year = 0;
  int32_t month = 0, day = 0;
  CivilFromDays_SysClock(days, year, month, day);
  fields.year = int32_t(std::clamp<int64_t>(year, std::numeric_limits<int32_t>::min(),
                                            std::numeric_limits<int32_t>::max()));
  fields.month = month;
  fields.day = day;
  fields.hour = int32_t(rest / 3600);
  fields.minute = int32_t(rest / 60 % 60);
  fields.second = int32_t(rest % 60);
  fields.fraction = 0.0;
}

double DateTimeToSeconds(const DateTimeFields& fields) {
  int64_t utc = 0;
  LocalOffsetOfLocal_SysClock(fields.year, fields.month, fields.day, fields.hour, fields.minute,
                              fields.second, utc);
  return double(utc) + Seconds1904To1970 + fields.fraction;
}

double SecondsSinceMidnight() {
  DateTimeFields fields{};
  SecondsToDateTime(DateTimeSecs(), fields);
  fields.hour = 0;
  fields.minute = 0;
  fields.second = 0;
  fields.fraction = 0.0;
  return DateTimeToSeconds(fields);
}

bool ApplicationStart(const char* path, const char* parameters, bool /*foreground*/) {
  // Windows of another program come up as its own; there is no background launch here.
  if (path == nullptr || path[0] == '\0') return false;
  // The program names the file and the document in Mac OS Roman; the system
  // and the program started take UTF-8.
  std::vector<std::string> arguments;
  if (parameters != nullptr && parameters[0] != '\0')
    arguments.push_back(Utf8FromRoman_SysText(parameters, int32_t(std::strlen(parameters))));
  int32_t process = Start_SysSpawn(OSPath_SysFiles(path), arguments);
  if (process <= 0) return false;
  Release_SysSpawn(process);
  return true;
}

ThreadHandle ThreadStart(void (*proc)()) { return Start_SysThreads(proc); }

void ThreadEnd(ThreadHandle thread, double /*seconds*/) { Join_SysThreads(thread); }

void ThreadKill(ThreadHandle thread) { Stop_SysThreads(thread); }

MutexHandle Mutex_Create() { return CreateMutex_SysThreads(); }

void Mutex_Destroy(MutexHandle mutex) { DestroyMutex_SysThreads(mutex); }

void Mutex_Lock(MutexHandle mutex) { LockMutex_SysThreads(mutex); }

void Mutex_Release(MutexHandle mutex) { UnlockMutex_SysThreads(mutex); }

void StrToReal(const char* text, double& x, int32_t& code) {
  if (text == nullptr || text[0] == '\0') {
    code = 3;
    return;
  }
  // The forms strtod takes in the "C" locale, whatever locale is set:
  // leading white space, a sign, decimal or 0x-hexadecimal digits, inf, nan.
  const char* p = text;
  while (IsCSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  const char* end = text + std::strlen(text);
  std::chars_format format = std::chars_format::general;
  const char* digits = p;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && (IsHexDigit(p[2]) || (p[2] == '.' && IsHexDigit(p[3])))) {
    format = std::chars_format::hex;
    digits = p + 2;
  }
  double value = 0.0;
  auto [stop, ec] = std::from_chars(digits, end, value, format);
  if (ec == std::errc::invalid_argument || *digits == '-') {
    // No number at all: strtod gives 0 and leaves every character over.
    x = 0.0;
    code = 2;
    return;
  }
  if (ec == std::errc::result_out_of_range) {
    const bool overflow = Overflows(digits, stop, format == std::chars_format::hex);
    value = overflow ? HUGE_VAL : 0.0;
    x = negative ? -value : value;
    errno = ERANGE;
    code = 1;
    return;
  }
  x = negative ? -value : value;
  code = stop == end ? 0 : 2;
}

void RealToFloat(double x, int32_t digits, char* dst, int32_t high) {
  FormatReal(x, std::chars_format::scientific, digits - 1, dst, high);
}

void RealToFixed(double x, int32_t decimals, char* dst, int32_t high) {
  FormatReal(x, std::chars_format::fixed, decimals, dst, high);
}
