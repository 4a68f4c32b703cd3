// The Zento 80's replies as they come off the serial line: the input's first
// line names the commands outstanding (one letter each), every further line is
// one read's worth of characters, joined into the input buffer and consumed
// against the commands as the driver does between two reads.
#include <cstdint>
#include <cstring>

#include "amplifier/Z8Ampl.h"
#include "potentiostat/ZentoTypes.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const bool started = [] {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    return true;
  }();
  (void)started;
  InitModule_ZentoTypes();
  InitModule_Z8Ampl();
  size_t at = 0;
  auto line = [&](char* text, size_t capacity) {
    size_t n = 0;
    while (at < size && data[at] != '\n') {
      // The serial layer passes only the characters 1..127.
      const uint8_t byte = data[at++];
      if (byte >= 1 && byte <= 127 && n + 1 < capacity) text[n++] = char(byte);
    }
    if (at < size) ++at;
    text[n] = 0;
    return n;
  };
  char sent[16];
  const size_t count = line(sent, 9);
  for (size_t i = 0; i < count; ++i) {
    const char entry[3] = {sent[i], '\r', 0};
    Concat_Strings(CommandsSent_Z8Ampl, entry);
  }
  while (at < size) {
    char text[127];
    const size_t n = line(text, sizeof text);
    ReceiveText_Z8Ampl(ConstStringRef(text, int32_t(n)));
    ConsumeReplies_Z8Ampl();
  }
  return 0;
}
