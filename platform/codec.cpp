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
