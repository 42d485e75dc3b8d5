#include "files/sjis.h"

#include <cstring>
#include <string>

namespace {

// Bit 0: lead byte (0x81-0x9F, 0xE0-0xFC). Bit 1: trail byte (0x40-0xFC less
// 0x7F); kept because the table is the character classes, though nothing
// reads that bit.
struct TClassTable {
  unsigned char bits[256];
  constexpr TClassTable() : bits() {
    for (int b = 0; b < 256; ++b) {
      unsigned char v = 0;
      if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) v |= 1;
      if (b >= 0x40 && b <= 0xFC && b != 0x7F) v |= 2;
      bits[b] = v;
    }
  }
};
constexpr TClassTable kClasses;

inline bool Lead(char c) { return kClasses.bits[static_cast<unsigned char>(c)] & 1; }
inline unsigned U(char c) { return static_cast<unsigned char>(c); }

// Reads a text as SjisToLower would leave a copy of its first 2,047 bytes,
// folding each byte on the fly. Case folding depends on the text's own
// character boundaries, so the reader keeps its own walk; the compare asks
// for bytes in increasing order only.
struct TFoldedReader {
  const char* text;
  size_t n;               // bytes taking part (at most 2,047)
  size_t char_start = 0;  // the character holding the last byte asked for
  size_t next_start = 0;

  explicit TFoldedReader(const char* t) : text(t), n(strnlen(t, 2047)) {}

  unsigned At(size_t j) {
    if (j >= n) return 0;
    while (next_start <= j) {
      char_start = next_start;
      bool two = Lead(text[char_start]) && char_start + 1 < n;
      next_start = char_start + (two ? 2 : 1);
    }
    unsigned c = U(text[j]);
    if (next_start - char_start == 2) {
      if (j == char_start + 1 && U(text[char_start]) == 0x82 && c >= 0x60 && c <= 0x79) return c + 0x21;
    } else if (c >= 'A' && c <= 'Z') {
      return c + 32;
    }
    return c;
  }
};

}  // namespace

int IsSjisLeadByte(unsigned char byte) { return kClasses.bits[byte] & 1; }

const char* SjisNextChar(const char* p) {
  if (*p == '\0') return p;
  if (p[1] == '\0') return p + 1;
  return Lead(*p) ? p + 2 : p + 1;
}
char* SjisNextChar(char* p) { return const_cast<char*>(SjisNextChar(static_cast<const char*>(p))); }

const char* SjisAdvance(const char* p, int n) {
  for (int i = 0; i < n; ++i) {
    if (*p == '\0') break;
    bool lead = Lead(*p);
    ++p;
    if (*p != '\0' && lead) ++p;
  }
  return p;
}
char* SjisAdvance(char* p, int n) { return const_cast<char*>(SjisAdvance(static_cast<const char*>(p), n)); }

int SjisStrLen(const char* text) {
  int count = 0;
  const char* p = text;
  while (*p != '\0') {
    ++count;
    if (Lead(*p)) {
      if (p[1] == '\0') break;  // a broken character counts once and ends the count
      p += 2;
    } else {
      ++p;
    }
  }
  return count;
}

const char* SjisStrChr(const char* text, unsigned ch) {
  if (ch == 0) return nullptr;
  if (ch >= 256) {
    char hi = static_cast<char>((ch >> 8) & 0xFF), lo = static_cast<char>(ch & 0xFF);
    for (const char* p = text; p[0] != '\0' && p[1] != '\0'; ++p) {
      if (p[0] == hi && p[1] == lo) return p;
    }
    return nullptr;
  }
  for (const char* p = text; *p != '\0';) {
    if (Lead(*p)) {
      if (p[1] == '\0') return nullptr;
      p += 2;
      continue;
    }
    if (U(*p) == ch) return p;
    ++p;
  }
  return nullptr;
}
char* SjisStrChr(char* text, unsigned ch) { return const_cast<char*>(SjisStrChr(static_cast<const char*>(text), ch)); }

const char* SjisStrStr(const char* text, const char* pattern) {
  size_t plen = strlen(pattern);
  if (plen == 0) return text;
  size_t remaining = strlen(text);
  const char* p = text;
  while (remaining >= plen) {
    if (memcmp(p, pattern, plen) == 0) return p;
    const char* next = SjisNextChar(p);
    remaining -= static_cast<size_t>(next - p);
    p = next;
  }
  return nullptr;
}
char* SjisStrStr(char* text, const char* pattern) {
  return const_cast<char*>(SjisStrStr(static_cast<const char*>(text), pattern));
}

int SjisStrCmp(const char* a, const char* b) {
  for (;;) {
    if (*a == '\0') return *b == '\0' ? 0 : -1;
    if (*b == '\0') return 1;
    if (Lead(*a)) {
      // a[1] is readable (a[0] is not the terminator); b[1] is readable
      // because b[0] is not the terminator either.
      unsigned va = U(a[0]) * 256 + U(a[1]);
      unsigned vb = U(b[0]) * 256 + U(b[1]);
      if (va != vb) return va < vb ? -1 : 1;
      if (a[1] == '\0') return 0;  // broken characters that match
      a += 2;
      b += 2;
    } else {
      if (U(*a) != U(*b)) return U(*a) < U(*b) ? -1 : 1;
      ++a;
      ++b;
    }
  }
}

// The same walk as SjisStrCmp over the folded first 2,047 bytes of each text.
int SjisStrICmp(const char* a, const char* b) {
  TFoldedReader ra(a), rb(b);
  size_t i = 0, j = 0;
  for (;;) {
    unsigned a0 = ra.At(i), b0 = rb.At(j);
    if (a0 == 0) return b0 == 0 ? 0 : -1;
    if (b0 == 0) return 1;
    if (IsSjisLeadByte(static_cast<unsigned char>(a0))) {
      unsigned a1 = ra.At(i + 1), b1 = rb.At(j + 1);
      unsigned va = a0 * 256 + a1, vb = b0 * 256 + b1;
      if (va != vb) return va < vb ? -1 : 1;
      if (a1 == 0) return 0;
      i += 2;
      j += 2;
    } else {
      if (a0 != b0) return a0 < b0 ? -1 : 1;
      ++i;
      ++j;
    }
  }
}

char* SjisToLower(char* text) {
  for (char* p = text; *p != '\0';) {
    if (Lead(*p)) {
      if (p[1] == '\0') break;
      if (U(p[0]) == 0x82 && U(p[1]) >= 0x60 && U(p[1]) <= 0x79) p[1] = static_cast<char>(U(p[1]) + 0x21);
      p += 2;
    } else {
      if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + 32);
      ++p;
    }
  }
  return text;
}

char* SjisToUpper(char* text) {
  for (char* p = text; *p != '\0';) {
    if (Lead(*p)) {
      if (p[1] == '\0') break;
      if (U(p[0]) == 0x82 && U(p[1]) >= 0x81 && U(p[1]) <= 0x9A) p[1] = static_cast<char>(U(p[1]) - 0x21);
      p += 2;
    } else {
      if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
      ++p;
    }
  }
  return text;
}

char* SjisReverse(char* text) {
  size_t n = strlen(text);
  // The characters before a broken one at the end are reversed; the broken
  // byte stays last.
  size_t body = n;
  for (const char* p = text; *p != '\0'; p = SjisNextChar(p)) {
    if (Lead(*p) && p[1] == '\0') body = static_cast<size_t>(p - text);
  }
  std::string out(text, n);
  size_t w = body;
  for (const char* p = text; static_cast<size_t>(p - text) < body;) {
    const char* next = SjisNextChar(p);
    size_t len = static_cast<size_t>(next - p);
    w -= len;
    memcpy(&out[w], p, len);
    p = next;
  }
  memcpy(text, out.data(), n);
  return text;
}

int HasExtension(const char* name, const char* ext) {
  const char* dot = nullptr;
  for (const char* p = SjisStrChr(name, '.'); p != nullptr; p = SjisStrChr(p + 1, '.')) dot = p;
  if (dot == nullptr) return 0;
  return SjisStrICmp(ext, dot) == 0 ? 1 : 0;
}

void SplitFileName(const char* path, const char** name, const char** dot) {
  *name = path;
  *dot = nullptr;
  for (const char* p = path; *p != '\0'; p = SjisNextChar(p)) {
    if (*p == '\\' || *p == '/' || *p == ':') {
      *name = p + 1;
      *dot = nullptr;
    } else if (*p == '.') {
      *dot = p;
    }
  }
}

size_t SjisCutLength(const char* text, size_t max) {
  size_t keep = 0;
  const char* p = text;
  while (*p != '\0') {
    const char* next = SjisNextChar(p);
    size_t end = static_cast<size_t>(next - text);
    if (end > max) break;
    keep = end;
    p = next;
  }
  return keep;
}

void SjisCopyCut(char* out, size_t size, const char* text) {
  if (!out || size == 0) return;
  const char* p = text ? text : "";
  const size_t n = SjisCutLength(p, size - 1);
  memmove(out, p, n);
  out[n] = '\0';
}
