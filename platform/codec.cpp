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

}  // namespace

std::string SjisToUtf8(std::string_view sjis) {
  TConverter& c = ToUtf8();
  std::lock_guard<std::mutex> guard(c.lock);
  std::string out;
  out.reserve(sjis.size() * 3 / 2 + 4);
  char* in = const_cast<char*>(sjis.data());
  size_t in_left = sjis.size();
  char buf[512];
  iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
  while (in_left > 0) {
    char* o = buf;
    size_t o_left = sizeof buf;
    size_t r = iconv(c.cd, &in, &in_left, &o, &o_left);
    out.append(buf, static_cast<size_t>(o - buf));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (a lead byte at the end): replace one byte, go on.
      out.append("\xEF\xBF\xBD");
      ++in;
      --in_left;
      iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

bool Utf8ToSjis(std::string_view utf8, std::string* out) {
  TConverter& c = ToSjis();
  std::lock_guard<std::mutex> guard(c.lock);
  std::string result;
  result.reserve(utf8.size());
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char buf[512];
  iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
  while (in_left > 0) {
    char* o = buf;
    size_t o_left = sizeof buf;
    size_t r = iconv(c.cd, &in, &in_left, &o, &o_left);
    result.append(buf, static_cast<size_t>(o - buf));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      return false;
    }
  }
  *out = std::move(result);
  return true;
}
