#include "platform/codec.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>

namespace {

// iconv descriptors carry shift state, so each direction gets its own and a
// lock: the streaming thread converts file names too.
struct TConverter {
  iconv_t cd = reinterpret_cast<iconv_t>(-1);
  std::mutex lock;
  TConverter(const char* to, const char* from) { cd = iconv_open(to, from); }
};

TConverter& ToUtf8() {
  static TConverter c("UTF-8", "CP932");
  return c;
}
TConverter& ToSjis() {
  static TConverter c("CP932", "UTF-8");
  return c;
}

// Runs the converter over the whole input. An input sequence it cannot
// convert is handed to `on_bad`, which answers false to give up or true after
// it has stepped past the sequence (and appended what stands for it).
template <typename OnBad>
bool Convert(TConverter& c, std::string_view input, std::string* out, OnBad on_bad) {
  std::lock_guard<std::mutex> guard(c.lock);
  char* in = const_cast<char*>(input.data());
  size_t in_left = input.size();
  char buf[512];
  iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
  while (in_left > 0) {
    char* o = buf;
    size_t o_left = sizeof buf;
    size_t r = iconv(c.cd, &in, &in_left, &o, &o_left);
    out->append(buf, static_cast<size_t>(o - buf));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      if (!on_bad(&in, &in_left, out)) return false;
      iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return true;
}

}  // namespace

std::string SjisToUtf8(std::string_view sjis) {
  std::string out;
  out.reserve(sjis.size() * 3 / 2 + 4);
  // EILSEQ or EINVAL (a lead byte at the end): one byte becomes U+FFFD.
  Convert(ToUtf8(), sjis, &out, [](char** in, size_t* left, std::string* o) {
    o->append("\xEF\xBF\xBD");
    ++*in;
    --*left;
    return true;
  });
  return out;
}

bool Utf8ToSjis(std::string_view utf8, std::string* out) {
  std::string result;
  result.reserve(utf8.size());
  if (!Convert(ToSjis(), utf8, &result, [](char**, size_t*, std::string*) { return false; })) return false;
  *out = std::move(result);
  return true;
}

std::string Utf8ToSjisLossy(std::string_view utf8, size_t max_bytes) {
  // A CP932 byte never takes more than four UTF-8 bytes, so this much input
  // is enough; the cut steps back to the start of a UTF-8 character.
  if (max_bytes < utf8.size() / 4) {
    size_t keep = max_bytes * 4 + 4;
    while (keep > 0 && (static_cast<unsigned char>(utf8[keep]) & 0xC0) == 0x80) --keep;
    utf8 = utf8.substr(0, keep);
  }
  std::string out;
  out.reserve(utf8.size());
  Convert(ToSjis(), utf8, &out, [](char** in, size_t* left, std::string* o) {
    // One character is stepped over: its lead byte and the continuation
    // bytes after it (a stray continuation byte alone).
    size_t n = 1;
    while (n < *left && (static_cast<unsigned char>((*in)[n]) & 0xC0) == 0x80 && n < 4) ++n;
    o->push_back('?');
    *in += n;
    *left -= n;
    return true;
  });
  out.resize(Cp932CutLength(out, max_bytes));
  return out;
}

size_t Cp932CutLength(std::string_view sjis, size_t max_bytes) {
  if (sjis.size() <= max_bytes) return sjis.size();
  size_t cut = 0;
  for (size_t i = 0; i < sjis.size();) {
    const unsigned char c = static_cast<unsigned char>(sjis[i]);
    const size_t n = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ? 2 : 1;
    if (i + n > max_bytes) break;
    i += n;
    cut = i;
  }
  return cut;
}
