// Shift-JIS text as it comes from outside (key files, file names, settings):
// the character walks, compares and case folds on any bytes, broken
// characters at the end included, and the CP932 <-> UTF-8 conversion: what
// UTF-8 converts to must convert back and forth unchanged.
#include <cstring>
#include <string>
#include <vector>

#include "files/sjis.h"
#include "fuzz/fuzz_common.h"
#include "platform/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUp();
  // Two texts: up to the first NUL, and the rest; each in a buffer of
  // exactly its length plus the terminator, so ASan sees any overrun.
  const char* raw = reinterpret_cast<const char*>(data);
  size_t split = strnlen(raw, size);
  std::string first(raw, split);
  std::string second = split < size ? std::string(raw + split + 1, size - split - 1) : std::string();
  second = second.substr(0, strnlen(second.c_str(), second.size()));
  std::vector<char> a(first.begin(), first.end()), b(second.begin(), second.end());
  a.push_back('\0');
  b.push_back('\0');

  for (const char* p = a.data(); *p; p = SjisNextChar(p)) {
  }
  (void)SjisAdvance(a.data(), static_cast<int>(a.size()) + 2);
  (void)SjisStrLen(a.data());
  (void)SjisStrChr(a.data(), '\\');
  (void)SjisStrChr(a.data(), 0x815C);
  (void)SjisStrStr(a.data(), b.data());
  (void)SjisStrCmp(a.data(), b.data());
  (void)SjisStrICmp(a.data(), b.data());
  (void)HasExtension(a.data(), b.data());
  std::vector<char> c = a;
  SjisToLower(c.data());
  SjisToUpper(c.data());
  SjisReverse(c.data());

  // Shift-JIS -> UTF-8 may fold characters that code page 932 holds twice,
  // so only the other direction must round-trip.
  (void)SjisToUtf8(first);
  std::string sjis;
  if (Utf8ToSjis(first, &sjis)) {
    // A few characters convert by their compatible form (U+00A5 to 0x5C, as
    // Windows does), so the text may change once; the result must be stable.
    std::string again;
    if (!Utf8ToSjis(SjisToUtf8(sjis), &again) || again != sjis) __builtin_trap();
  }
  return 0;
}
