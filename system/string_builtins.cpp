// The general-purpose built-ins: int helpers, random numbers, angles,
// Shift-JIS strings counted in characters (a two-byte character counts
// once), comma-separated fields, the date and time, and the script clock.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/crc.h"
#include "files/env.h"
#include "files/sjis.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "vm/dispatch.h"
#include "vm/run_control.h"
#include "vm/script_error.h"
#include "vm/value.h"

namespace {

// Copied and built strings live in work areas of 2,048 bytes: at most 2,047
// bytes of text, never half a character.
constexpr size_t kWorkMax = 2047;

std::string Work(const char* text) { return std::string(text, SjisCutLength(text, kWorkMax)); }

void PushText(const std::string& text) { PushString(Work(text.c_str()).c_str()); }

// Results narrowed from double to float saturate instead of leaving the
// float range.
float Narrow(double d) {
  if (std::isnan(d)) return static_cast<float>(d);
  if (d > FLT_MAX) return FLT_MAX;
  if (d < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(d);
}

// The engine's own constant, not the full-precision pi.
constexpr double kPi = 3.1415926535;
double Radians(float degrees) { return static_cast<double>(degrees) * kPi / 180.0; }

// Counts and positions are compared as unsigned numbers: every negative one
// is beyond any length.
bool Below(int32_t n, int length) { return static_cast<uint32_t>(n) < static_cast<uint32_t>(length); }

// Characters from text up to p.
int CharsBefore(const char* text, const char* p) {
  int n = 0;
  for (const char* q = text; q < p && *q != '\0'; q = SjisNextChar(q)) ++n;
  return n;
}

// The next "," found by characters, or null.
const char* NextComma(const char* p) {
  for (; *p != '\0'; p = SjisNextChar(p)) {
    if (*p == ',') return p;
  }
  return nullptr;
}

// --- ints and random numbers -------------------------------------------------

// The smallest int has no positive twin: it stays as it is.
int BiIntAbs(TArgs& a) {
  int32_t n = a.Int(1);
  return n < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(n)) : n;
}

// Only the arguments given are read: one gives itself, none gives 0.
int Extreme(const TArgs& a, bool largest) {
  if (a.argc < 1) return 0;
  int32_t best = a.Int(1);
  for (int k = 2; k <= a.argc; ++k) {
    int32_t v = a.Int(k);
    if (largest ? v > best : v < best) best = v;
  }
  return best;
}

int BiIntMax(TArgs& a) { return Extreme(a, true); }
int BiIntMin(TArgs& a) { return Extreme(a, false); }

// The remainder has the sign of the draw, so a negative n gives 0 to -n - 1.
int BiRandomInt(TArgs& a) {
  int32_t n = a.Int(1);
  if (n == 0) {
    ScriptError("乱数の種に０が指定されました。");
    return 0;
  }
  return Rand() % n;
}

int BiRandomFloat(TArgs&) {
  int r;
  do {
    r = Rand();
  } while (r == 32767);  // so that the result stays below 1
  PushFloat(static_cast<float>(r / 32767.0));
  return 0;
}

int BiSinDeg(TArgs& a) {
  PushFloat(Narrow(std::sin(Radians(a.Float(1)))));
  return 0;
}

int BiCosDeg(TArgs& a) {
  PushFloat(Narrow(std::cos(Radians(a.Float(1)))));
  return 0;
}

int BiTanDeg(TArgs& a) {
  PushFloat(Narrow(std::tan(Radians(a.Float(1)))));
  return 0;
}

// --- strings -----------------------------------------------------------------

int BiStringToInt(TArgs& a) { return DecimalToInt(a.Str(1)); }

int BiIntToString(TArgs& a) {
  char text[16];
  snprintf(text, sizeof text, "%d", a.Int(1));
  PushString(text);
  return 0;
}

// Each int gives its bytes, lowest first, up to its first zero byte.
int BiStringFromCodes(TArgs& a) {
  std::string text;
  for (int k = 1; k <= a.argc; ++k) {
    uint32_t v = static_cast<uint32_t>(a.Int(k));
    for (int i = 0; i < 4; ++i, v >>= 8) {
      if ((v & 0xFF) == 0) break;
      text += static_cast<char>(v & 0xFF);
    }
  }
  PushText(text);
  return 0;
}

int BiStringHash(TArgs& a) {
  std::string s = Work(a.Str(1));
  SjisToLower(s.data());
  return static_cast<int32_t>(Crc32String(s.c_str()));
}

int BiStringLength(TArgs& a) { return SjisStrLen(a.Str(1)); }

int BiStringLower(TArgs& a) {
  std::string s = Work(a.Str(1));
  SjisToLower(s.data());
  PushString(s.c_str());
  return 0;
}

int BiStringUpper(TArgs& a) {
  std::string s = Work(a.Str(1));
  SjisToUpper(s.data());
  PushString(s.c_str());
  return 0;
}

int BiStringLeft(TArgs& a) {
  const char* s = a.Str(1);
  int32_t n = a.Int(2);
  const char* end = Below(n, SjisStrLen(s)) ? SjisAdvance(s, n) : s + strlen(s);
  PushText(std::string(s, end));
  return 0;
}

int BiStringRight(TArgs& a) {
  const char* s = a.Str(1);
  int32_t n = a.Int(2);
  int length = SjisStrLen(s);
  PushText(Below(n, length) ? SjisAdvance(s, length - n) : s);
  return 0;
}

int BiStringMid(TArgs& a) {
  const char* s = a.Str(1);
  int32_t start = a.Int(2);
  int32_t n = a.Int(3);
  int length = SjisStrLen(s);
  if (!Below(start, length)) {
    PushString("");
    return 0;
  }
  const char* from = SjisAdvance(s, start);
  const char* end = Below(n, length - start) ? SjisAdvance(from, n) : from + strlen(from);
  PushText(std::string(from, end));
  return 0;
}

// Without case, by whole characters; the characters before the first
// occurrence, -1 when there is none.
int BiStringFind(TArgs& a) {
  std::string s = Work(a.Str(1));
  std::string p = Work(a.Str(2));
  SjisToUpper(s.data());
  SjisToUpper(p.data());
  const char* found = SjisStrStr(s.c_str(), p.c_str());
  return found != nullptr ? CharsBefore(s.c_str(), found) : -1;
}

// The second argument is compared with the first: 1 when it sorts after it.
int BiStringCompare(TArgs& a) { return SjisStrCmp(a.Str(2), a.Str(1)); }
int BiStringCompareNocase(TArgs& a) { return SjisStrICmp(a.Str(2), a.Str(1)); }

// Byte by byte without case: a "*" in either text ends the comparison as a
// match, a "?" in either matches any one byte. -1 for a match, 0 for none.
int BiStringWildcardMatch(TArgs& a) {
  std::string x = Work(a.Str(1));
  std::string y = Work(a.Str(2));
  SjisToLower(x.data());
  SjisToLower(y.data());
  for (size_t i = 0;; ++i) {
    char c = x[i], d = y[i];
    if (c == '*' || d == '*') return -1;
    if (c == '\0' && d == '\0') return -1;
    if (c == '\0' || d == '\0') return 0;
    if (c != '?' && d != '?' && c != d) return 0;
  }
}

int BiStringFieldCount(TArgs& a) {
  int n = 1;
  for (const char* p = NextComma(a.Str(1)); p != nullptr; p = NextComma(p + 1)) ++n;
  return n;
}

// Field n, counted from 0: the text between commas (quotes do not protect
// them), trimmed of bytes up to 0x20 at both ends and of one pair of
// enclosing double quotes.
int BiStringField(TArgs& a) {
  std::string s = Work(a.Str(1));
  int32_t n = a.Int(2);
  const char* p = s.c_str();
  for (int32_t i = 0; i < n && p != nullptr; ++i) {
    p = NextComma(p);
    if (p != nullptr) ++p;
  }
  if (n < 0 || p == nullptr) {
    PushString("");
    return 0;
  }
  const char* end = NextComma(p);
  if (end == nullptr) end = p + strlen(p);
  while (p < end && static_cast<unsigned char>(*p) <= 0x20) ++p;
  while (end > p && static_cast<unsigned char>(end[-1]) <= 0x20) --end;
  if (end - p >= 2 && *p == '"' && end[-1] == '"') {
    ++p;
    --end;
  }
  PushString(std::string(p, end).c_str());
  return 0;
}

// --- date, time and the script clock ---------------------------------------------

// Year, month and day, two digits each.
int BiDateString(TArgs&) {
  TWallTime t = WallClockLocalNow();
  char text[32];
  snprintf(text, sizeof text, "%02d/%02d/%02d", t.year % 100, t.month, t.day);
  PushString(text);
  return 0;
}

// Hours (24-hour clock), minutes and seconds, two digits each.
int BiTimeString(TArgs&) {
  TWallTime t = WallClockLocalNow();
  char text[32];
  snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  PushString(text);
  return 0;
}

int BiGetFrameTime(TArgs&) { return GetFrameTime(); }

// value scaled by the elapsed part of the duration, before or after the
// start alike. The clock wraps, so the elapsed time is the signed 32-bit
// difference; the product is taken in 64 bits, where it cannot overflow, and
// the result never exceeds the value.
int BiTimeProgress(TArgs& a) {
  int32_t start = a.Int(1);
  int32_t duration = a.Int(2);
  int32_t value = a.Int(3);
  if (duration <= 0) return value;
  int64_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(GetFrameTime()) - static_cast<uint32_t>(start));
  if (elapsed < 0) elapsed = -elapsed;
  if (elapsed > duration) elapsed = duration;
  return static_cast<int32_t>(int64_t{value} * elapsed / duration);
}

const TBuiltinDef kStringRows[] = {
    {"int_abs", 0x959B0A16, TBuiltinKind::Int, BiIntAbs},
    {"int_max", 0x6CFC884A, TBuiltinKind::Int, BiIntMax},
    {"int_min", 0x3D053317, TBuiltinKind::Int, BiIntMin},
    {"random_int", 0xC6282F19, TBuiltinKind::Int, BiRandomInt},
    {"random_float", 0x46B18379, TBuiltinKind::Standard, BiRandomFloat},
    {"sin_deg", 0xEE2B6D92, TBuiltinKind::Standard, BiSinDeg},
    {"cos_deg", 0x12877048, TBuiltinKind::Standard, BiCosDeg},
    {"tan_deg", 0xBDAA8E96, TBuiltinKind::Standard, BiTanDeg},
    {"string_to_int", 0x109CA5DB, TBuiltinKind::Int, BiStringToInt},
    {"int_to_string", 0x6F769889, TBuiltinKind::Standard, BiIntToString},
    {"string_from_codes", 0xCB8AB2A3, TBuiltinKind::Standard, BiStringFromCodes},
    {"string_hash", 0x4694366A, TBuiltinKind::Int, BiStringHash},
    {"string_length", 0xB0C8F550, TBuiltinKind::Int, BiStringLength},
    {"string_lower", 0xAD74D9AC, TBuiltinKind::Standard, BiStringLower},
    {"string_upper", 0x266A3C79, TBuiltinKind::Standard, BiStringUpper},
    {"string_left", 0x06906970, TBuiltinKind::Standard, BiStringLeft},
    {"string_right", 0x25401A1F, TBuiltinKind::Standard, BiStringRight},
    {"string_mid", 0x8AEF9167, TBuiltinKind::Standard, BiStringMid},
    {"string_find", 0x69DB4512, TBuiltinKind::Int, BiStringFind},
    {"string_compare", 0x5C823701, TBuiltinKind::Int, BiStringCompare},
    {"string_compare_nocase", 0x45815F6D, TBuiltinKind::Int, BiStringCompareNocase},
    {"string_wildcard_match", 0x4F62152A, TBuiltinKind::Int, BiStringWildcardMatch},
    {"string_field_count", 0x00D696CC, TBuiltinKind::Int, BiStringFieldCount},
    {"string_field", 0x3FE05B39, TBuiltinKind::Standard, BiStringField},
    {"date_string", 0xFED7BFE9, TBuiltinKind::Standard, BiDateString},
    {"time_string", 0x0D389C2F, TBuiltinKind::Standard, BiTimeString},
    {"get_frame_time", 0x6584F13E, TBuiltinKind::Int, BiGetFrameTime},
    {"time_progress", 0xEE6B328D, TBuiltinKind::Int, BiTimeProgress},
};

}  // namespace

extern const TBuiltinTable kStringBuiltins = {"strings", kStringRows, sizeof kStringRows / sizeof kStringRows[0]};
