// ovoasm: assembles an object listing (docs/assembler.md) into a script object.
//   ovoasm [--scrambled] LISTING -o OBJECT
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/lib/host.h"
#include "tools/lib/ovoasm.h"

namespace {

int Usage() {
  fprintf(stderr, "usage: ovoasm [--scrambled] LISTING -o OBJECT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* input = nullptr;
  const char* output = nullptr;
  bool scrambled = false;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--scrambled") == 0) {
      scrambled = true;
    } else if (strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      output = argv[++i];
    } else if (input == nullptr && argv[i][0] != '-') {
      input = argv[i];
    } else {
      return Usage();
    }
  }
  if (input == nullptr || output == nullptr) return Usage();
  std::string listing;
  if (!ReadHostFile(input, &listing)) {
    fprintf(stderr, "ovoasm: cannot read %s\n", input);
    return 1;
  }
  std::vector<uint8_t> object;
  std::string error;
  if (!AssembleObject(listing, &object, &error) || (scrambled && !ScrambleObjectFile(&object, &error))) {
    fprintf(stderr, "ovoasm: %s: %s\n", input, error.c_str());
    return 1;
  }
  FILE* f = fopen(output, "wb");
  if (f == nullptr || fwrite(object.data(), 1, object.size(), f) != object.size() || fclose(f) != 0) {
    fprintf(stderr, "ovoasm: cannot write %s\n", output);
    return 1;
  }
  return 0;
}
