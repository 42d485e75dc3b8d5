// Text data files as scripts read them: the bytes after the first one are a
// file read in text mode through the stream the packs hand out (CR LF, the
// end-of-data byte); the first byte picks the pattern of reads (fields,
// numbers, quoted strings, lines, lines with text) until the data ends.
// Every answer is checked against the rules: at most 2,047 bytes, trimmed,
// no comment mark left, no comma in a field. The trimming and comment rules
// also run on the raw bytes cut into lines.
#include <cstring>
#include <string>

#include "files/pack.h"
#include "files/sjis.h"
#include "fuzz/fuzz_common.h"
#include "system/text_file.h"

namespace {

// The marks are looked for as the reader does, a character at a time: a lead
// byte takes the byte after it whatever that is, so "\x98//" holds no "//".
bool Holds(const std::string& s, const char* mark) { return SjisStrStr(s.c_str(), mark) != nullptr; }

bool Trimmed(const std::string& s) {
  return s.empty() || (static_cast<unsigned char>(s.front()) > 0x20 && static_cast<unsigned char>(s.back()) > 0x20);
}

void CheckLine(const std::string& s) {
  FuzzCheck(s.size() < static_cast<size_t>(kTextLineSize));
  FuzzCheck(Trimmed(s));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzSetUp();
  const uint8_t pattern = data[0];
  TFuzzFile file(data + 1, size - 1);
  FILE* stream = OpenOsFileStream(file.path, "rt");
  if (!stream) return 0;
  const int32_t handle = TextFileAdopt(stream, false);
  FuzzCheck(handle > 0);
  TTextFile* f = TextFileFromHandle(handle);
  FILE* sink = fopen("/dev/null", "wb");
  const int32_t out = TextFileAdopt(sink, true);
  // Every read takes at least one byte until the end, so this bounds the
  // run; past the end every reader answers empty.
  int empty_in_a_row = 0;
  for (size_t k = 0; k < 4 * size + 16 && empty_in_a_row < 8; ++k) {
    std::string got;
    switch ((pattern >> (2 * (k % 4))) & 3) {
      case 0: {
        got = TextFileReadField(f);
        FuzzCheck(!Holds(got, ","));
        FuzzCheck(!Holds(got, ";"));
        CheckLine(got);
        const int32_t n = TextFileReadInt(f);
        (void)n;
        break;
      }
      case 1:
        got = TextFileReadString(f);
        FuzzCheck(got.size() < static_cast<size_t>(kTextLineSize));
        FuzzCheck(!Holds(got, ";"));
        break;
      case 2:
        got = TextFileReadDataLine(f, false);
        CheckLine(got);
        FuzzCheck(!Holds(got, ";") && !Holds(got, "//"));
        break;
      default:
        got = TextFileReadDataLine(f, true);
        CheckLine(got);
        FuzzCheck(!Holds(got, ";") && !Holds(got, "//"));
        break;
    }
    empty_in_a_row = got.empty() ? empty_in_a_row + 1 : 0;
    if (TTextFile* w = TextFileFromHandle(out)) TextFileWriteLine(w, got.c_str());
  }
  FuzzCheck(TextFileClose(handle));
  FuzzCheck(!TextFileClose(handle));
  TextFileClose(out);

  // The line rules on the raw bytes, one buffer's worth at a time.
  char line[kTextLineSize];
  for (size_t at = 1; at < size; at += kTextLineSize - 1) {
    const size_t n = std::min(size - at, static_cast<size_t>(kTextLineSize - 1));
    memcpy(line, data + at, n);
    line[n] = '\0';
    char copy[kTextLineSize];
    memcpy(copy, line, n + 1);
    const int trim = TrimDataLine(line);
    FuzzCheck((trim == -1) == (line[0] == '\0'));
    FuzzCheck(Trimmed(line));
    if (IsCommentLine(copy) == 0) FuzzCheck(Trimmed(copy));
  }
  return 0;
}
