// ovodis: lists a script object in the assembler's language; the listing
// assembles back to the same bytes.
//   ovodis [--names FILE] OBJECT [-o LISTING]
// FILE holds names (UTF-8, one a line) to print in place of their hashes.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/lib/host.h"
#include "tools/lib/ovoasm.h"

namespace {

int Usage() {
  fprintf(stderr, "usage: ovodis [--names FILE] OBJECT [-o LISTING]\n");
  return 2;
}

}  // namespace

// Exits with 0 on success, 1 when a file or the object fails and 2 for a bad command line.
int main(int argc, char** argv) {
  const char* input = nullptr;
  const char* output = nullptr;
  const char* names = nullptr;
  for (int i = 1; i < argc; ++i) {
    // An option given last, without its value, falls through to the usage text, because the input
    // name may not begin with "-".
    if (strcmp(argv[i], "--names") == 0 && i + 1 < argc) {
      names = argv[++i];
    } else if (strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      output = argv[++i];
    } else if (input == nullptr && argv[i][0] != '-') {
      input = argv[i];
    } else {
      return Usage();
    }
  }
  if (input == nullptr) return Usage();
  std::string bytes;
  if (!ReadHostFile(input, &bytes)) {
    fprintf(stderr, "ovodis: cannot read %s\n", input);
    return 1;
  }
  TDisasmOptions options;
  if (names != nullptr) {
    std::string text;
    if (!ReadHostFile(names, &text)) {
      fprintf(stderr, "ovodis: cannot read %s\n", names);
      return 1;
    }
    // Splits the text at line feeds, dropping a carriage return before one and skipping empty
    // lines: "_i\r\n\n_j" gives "_i" and "_j". A last line without a line feed counts as well;
    // `at` then passes the text's size and ends the loop.
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) options.names.push_back(line);
      at = end + 1;
    }
  }
  std::string listing, error;
  if (!DisassembleObject(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &listing, &error, options)) {
    fprintf(stderr, "ovodis: %s: %s\n", input, error.c_str());
    return 1;
  }
  // Opened only once the listing is complete, so a failure above leaves an existing file alone.
  // Standard output is not closed here, hence the test of `output` before fclose.
  FILE* f = output != nullptr ? fopen(output, "wb") : stdout;
  if (f == nullptr || fwrite(listing.data(), 1, listing.size(), f) != listing.size() ||
      (output != nullptr && fclose(f) != 0)) {
    fprintf(stderr, "ovodis: cannot write %s\n", output != nullptr ? output : "the listing");
    return 1;
  }
  return 0;
}
