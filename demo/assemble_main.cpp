// Assembles one object listing into an object file for the demo game.
// Usage: demo_assemble LISTING OBJECT
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/lib/ovoasm.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: demo_assemble LISTING OBJECT\n");
    // Exit code 2 means wrong usage; 1 means a read, assembly or write failure.
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    fprintf(stderr, "demo_assemble: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::vector<uint8_t> bytes;
  std::string error;
  // The object is built in memory before the output is opened, so an error in the listing leaves
  // an existing object file untouched.
  if (!AssembleObject(text.str(), &bytes, &error)) {
    fprintf(stderr, "demo_assemble: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open also ends here, because writing to a failed stream does nothing.
  if (!out) {
    fprintf(stderr, "demo_assemble: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
