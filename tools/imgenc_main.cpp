// imgenc: writes the engine's RCT and RC8 images.
//
//   imgenc rct IN OUT [--raw WxH] [--key TEXT] [--diff BASE --base-name NAME]
//   imgenc rc8 IN OUT [--raw WxH] [--palette FILE]
//
// IN is a PNG file, or with --raw a file of bare pixels: B, G, R per pixel
// for rct, one palette index per pixel for rc8 (then --palette names 768
// bytes of B, G, R; the grey ramp otherwise). A PNG for rc8 may have at most
// 256 colours. --key scrambles the image for that pic_key text. --diff makes a
// difference image over BASE (a PNG, or raw like IN), storing NAME (default:
// BASE's file name) as the base image's name.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/lib/imgenc.h"

namespace {

using Bytes = std::vector<unsigned char>;

bool ReadAll(const std::string& path, Bytes* out) {
  FILE* fp = fopen(path.c_str(), "rb");
  if (fp == nullptr) return false;
  out->clear();
  unsigned char buf[65536];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, fp)) > 0) out->insert(out->end(), buf, buf + n);
  const bool ok = ferror(fp) == 0;
  fclose(fp);
  return ok;
}

bool WriteAll(const std::string& path, const Bytes& bytes) {
  FILE* fp = fopen(path.c_str(), "wb");
  if (fp == nullptr) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
  return fclose(fp) == 0 && ok;
}

int Usage() {
  fprintf(stderr,
          "usage: imgenc rct IN OUT [--raw WxH] [--key TEXT] [--diff BASE [--base-name NAME]]\n"
          "       imgenc rc8 IN OUT [--raw WxH] [--palette FILE]\n");
  return 2;
}

// Pixels as B, G, R, x from a PNG or, with a raw size, from bare B, G, R.
bool LoadColour(const std::string& path, int raw_w, int raw_h, int* w, int* h, Bytes* bgrx) {
  Bytes file;
  if (!ReadAll(path, &file)) return false;
  if (raw_w == 0) return ImgEncReadPng(file, w, h, bgrx);
  const size_t n = static_cast<size_t>(raw_w) * raw_h;
  if (file.size() != n * 3) return false;
  bgrx->assign(n * 4, 0);
  for (size_t i = 0; i < n; ++i) memcpy(bgrx->data() + 4 * i, file.data() + 3 * i, 3);
  *w = raw_w;
  *h = raw_h;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  const std::string kind = argv[1], in = argv[2], out = argv[3];
  int raw_w = 0, raw_h = 0;
  std::string key, diff, base_name, palette_path;
  bool scrambled = false;
  for (int i = 4; i < argc; ++i) {
    const std::string opt = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    if (opt == "--raw") {
      if (sscanf(value, "%dx%d", &raw_w, &raw_h) != 2 || raw_w <= 0 || raw_h <= 0) return Usage();
    } else if (opt == "--key") {
      key = value;
      scrambled = true;
    } else if (opt == "--diff") {
      diff = value;
    } else if (opt == "--base-name") {
      base_name = value;
    } else if (opt == "--palette") {
      palette_path = value;
    } else {
      return Usage();
    }
  }
  Bytes file;
  if (kind == "rct") {
    int w = 0, h = 0;
    Bytes px;
    if (!LoadColour(in, raw_w, raw_h, &w, &h, &px)) {
      fprintf(stderr, "imgenc: cannot read the image %s\n", in.c_str());
      return 1;
    }
    TRctEncodeOptions options;
    options.scrambled = scrambled;
    options.key = key;
    if (!diff.empty()) {
      int bw = 0, bh = 0;
      Bytes base;
      if (!LoadColour(diff, raw_w, raw_h, &bw, &bh, &base)) {
        fprintf(stderr, "imgenc: cannot read the base image %s\n", diff.c_str());
        return 1;
      }
      const size_t slash = diff.find_last_of('/');
      options.baseName = base_name.empty() ? diff.substr(slash == std::string::npos ? 0 : slash + 1) : base_name;
      const int nudged = RctMakeDiff(px.data(), w, h, base.data(), bw, bh);
      if (nudged > 0) fprintf(stderr, "imgenc: %d pure red pixels became R 254\n", nudged);
    }
    file = RctEncodeFile(px.data(), w, h, options);
  } else if (kind == "rc8") {
    int w = raw_w, h = raw_h;
    Bytes indices, palette(768);
    if (raw_w != 0) {
      if (!ReadAll(in, &indices) || indices.size() != static_cast<size_t>(w) * h) {
        fprintf(stderr, "imgenc: cannot read %dx%d indices from %s\n", w, h, in.c_str());
        return 1;
      }
      for (int i = 0; i < 256; ++i) memset(palette.data() + 3 * i, i, 3);
      if (!palette_path.empty() && (!ReadAll(palette_path, &palette) || palette.size() != 768)) {
        fprintf(stderr, "imgenc: the palette %s must be 768 bytes\n", palette_path.c_str());
        return 1;
      }
    } else {
      Bytes px;
      if (!LoadColour(in, 0, 0, &w, &h, &px)) {
        fprintf(stderr, "imgenc: cannot read the image %s\n", in.c_str());
        return 1;
      }
      if (!ImgEncIndexColours(px.data(), w, h, &indices, &palette)) {
        fprintf(stderr, "imgenc: %s has more than 256 colours\n", in.c_str());
        return 1;
      }
    }
    file = Rc8EncodeFile(indices.data(), w, h, palette.data());
  } else {
    return Usage();
  }
  if (!WriteAll(out, file)) {
    fprintf(stderr, "imgenc: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
