// ovoasm: assembles an object listing (docs/assembler.md) into a script object.
//   ovoasm [--scrambled [--key SEED]] LISTING -o OBJECT
// SEED is the game's OBJECTKEY (decimal, or hexadecimal with 0x).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/scramble.h"
#include "tools/lib/host.h"
#include "tools/lib/ovoasm.h"

namespace {

int Usage() {
  fprintf(stderr, "usage: ovoasm [--scrambled [--key SEED]] LISTING -o OBJECT\n");
  return 2;
}

}  // namespace

// Exits with 0 on success, 1 when reading, assembling or writing fails and 2 for a bad command
// line.
int main(int argc, char** argv) {
  const char* input = nullptr;
  const char* output = nullptr;
  bool scrambled = false;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--scrambled") == 0) {
      scrambled = true;
    } else if (strcmp(argv[i], "--key") == 0 && i + 1 < argc) {
      char* end = nullptr;
      // Base 0 takes the base from the prefix, so 0x10 is 16 and a leading 0 means octal. The
      // index has moved on to the seed when the next line tests it: an empty seed, trailing
      // characters or a value over 32 bits end in the usage text.
      unsigned long long seed = strtoull(argv[++i], &end, 0);
      if (end == argv[i] || *end != '\0' || seed > 0xFFFFFFFFull) return Usage();
      SetScriptObjectKey(static_cast<uint32_t>(seed));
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
  // Scrambling works on the finished object, so it runs only after assembly succeeds. The output
  // is opened later still, and a bad listing leaves an existing object file untouched.
  if (!AssembleObject(listing, &object, &error) || (scrambled && !ScrambleObjectFile(&object, &error))) {
    fprintf(stderr, "ovoasm: %s: %s\n", input, error.c_str());
    return 1;
  }
  FILE* f = fopen(output, "wb");
  // The fclose result counts too, since buffered bytes may fail to reach the disk only then.
  if (f == nullptr || fwrite(object.data(), 1, object.size(), f) != object.size() || fclose(f) != 0) {
    fprintf(stderr, "ovoasm: cannot write %s\n", output);
    return 1;
  }
  return 0;
}
