// arcpack: writes an ".arc" archive from files and folders, or lists one.
//
//   arcpack [-1|-2|-3] -o OUT.arc INPUT...   pack (version 3 unless told)
//   arcpack -l ARCHIVE.arc                    list keys, offsets and sizes
//
// A folder input adds every file below it by its bare name; names must stay
// unique within the archive (case-free), as the engine finds files by name.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "files/archive.h"
#include "tools/lib/arcpack.h"

namespace {

int Usage() {
  fprintf(stderr,
          "usage: arcpack [-1|-2|-3] -o OUT.arc INPUT...\n"
          "       arcpack -l ARCHIVE.arc\n");
  return 2;
}

int List(const char* path) {
  TPack pack;
  std::string why;
  TArcRead r = ReadArchiveIndex(path, &pack, &why);
  if (r != TArcRead::Ok) {
    fprintf(stderr, "arcpack: %s: %s\n", path, r == TArcRead::Missing ? "cannot open" : why.c_str());
    return 1;
  }
  if (pack.kind == kPackKindArchive3) {
    printf("version 3, %zu entries\n", pack.index3.size());
    for (const TArcEntry3& e : pack.index3) printf("%016" PRIx64 " %10u %10u\n", e.key, e.offset, e.size);
  } else {
    printf("version %c, %zu entries\n", pack.header.magic[10], pack.index.size());
    for (const TArcEntry& e : pack.index) printf("%08x %10u %10u\n", e.key, e.offset, e.size);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int version = 3;
  const char* out = nullptr;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "-1") == 0 || strcmp(argv[i], "-2") == 0 || strcmp(argv[i], "-3") == 0) {
      version = argv[i][1] - '0';
    } else if (strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (strcmp(argv[i], "-l") == 0 && i + 1 < argc) {
      return List(argv[i + 1]);
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return Usage();
    } else {
      inputs.emplace_back(argv[i]);
    }
  }
  if (!out || inputs.empty()) return Usage();

  std::vector<TArcSource> sources;
  std::string error;
  for (const std::string& in : inputs) {
    struct stat st;
    if (stat(in.c_str(), &st) != 0) {
      fprintf(stderr, "arcpack: cannot read %s\n", in.c_str());
      return 1;
    }
    if (S_ISDIR(st.st_mode)) {
      if (!AddFolderSources(in, &sources, &error)) {
        fprintf(stderr, "arcpack: %s\n", error.c_str());
        return 1;
      }
      continue;
    }
    size_t slash = in.rfind('/');
    TArcSource s;
    if (!ArcNameFromOs(slash == std::string::npos ? in : in.substr(slash + 1), &s.name)) {
      fprintf(stderr, "arcpack: no Shift-JIS form for the name of %s\n", in.c_str());
      return 1;
    }
    s.os_path = in;
    sources.push_back(std::move(s));
  }
  if (!WriteArchive(version, sources, out, &error)) {
    fprintf(stderr, "arcpack: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
