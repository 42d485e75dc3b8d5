#include "tests/grpbuiltins/grp_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "files/env.h"
#include "files/save_folder.h"
#include "graphics/capture.h"
#include "graphics/grp_builtins.h"
#include "graphics/image.h"
#include "graphics/image_file.h"
#include "graphics/screen.h"
#include "graphics/sprite.h"
#include "platform/clock.h"
#include "platform/file_dialog.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "tools/lib/host.h"
#include "vm/dispatch.h"
#include "vm/run_control.h"
#include "vm/script_error.h"
#include "vm/thread.h"
#include "vm/value.h"

TBiArg Table(int n, int32_t (*f)(int)) {
  std::vector<int32_t> v(n);
  for (int k = 0; k < n; ++k) v[k] = f(k);
  return A(v);
}

void GrpTest::SetUp() {
  char tmpl[] = "/tmp/ovrani_grp_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
  ClockUseVirtual(1000);
  ResetRunControlForTests();
  FreeEnvEntries();
  ResetEnvForTest();
  SetEnvFileOpener(EnvOpenAsPath);
  SettingsSetRoot(dir_ + "/config");
  SetSaveFolderCurrent(dir_);
  TSaveFolderKeys keys;
  keys.release_mode = 1;
  SetupSaveFolders(keys);
  SetScriptErrorEcho(false);
  ClearScriptErrorLog();
  HeadlessClearBoxes();
  HeadlessClearFileDialogs();
  ImgUseMemoryFiles();
  ImgMemFileClear();
  ImgCacheSetBudget(0);
  ImgForgetFiles();
  GraphicsResetForTests();
  CaptureResetForTests();
  SpriteResetForTests();
  SetCurrentThread(NewScriptThread(0));
  // A throwaway page first, so that the screen's geometry starts afresh.
  SetScreenPage(PageCreate32(1, 1, 0));
  screen_ = PageCreate32Clear(kW, kH, 1);  // kept, as start-up makes it
  SetScreenPage(screen_);
}

void GrpTest::TearDown() {
  // The cache's pages go with the cache, before every other page.
  ImgCacheSetBudget(0);
  ImgForgetFiles();
  SpriteResetForTests();
  SetScreenPage(nullptr);
  PageFreeAll();
  FreeAllThreads();
  ImgMemFileClear();
  ImgUsePackFiles();
  FreeEnvEntries();
  ResetEnvForTest();
  ResetRunControlForTests();
  HeadlessClearFileDialogs();
  SettingsSetRoot("");
  SetSaveFolderCurrent("");
  ClearSaveFolders();
  ClockUseReal();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

int32_t GrpTest::Call(const char* name, const std::vector<TBiArg>& args) {
  const TBuiltinDef* d = FindBuiltinByName(name);
  EXPECT_NE(d, nullptr) << name;
  if (!d) return 0;
  const int32_t base = StackCount();
  // The last argument goes first, so the first ends on top.
  for (size_t k = args.size(); k-- > 0;) {
    const TBiArg& a = args[k];
    if (a.type == 0) {
      PushInt(a.i);
    } else if (a.type == 1) {
      PushFloat(a.f);
    } else if (a.type == 2) {
      PushString(a.s.c_str());
    } else {
      TValue v{};
      v.type = kTypeIntArray;
      v.scope = kScopeLocal;
      v.a = NewArray(kTypeIntArray, 1, 1, static_cast<int32_t>(a.array.size()));
      for (size_t e = 0; e < a.array.size(); ++e) ArrayInts(v.a)[e] = a.array[e];
      PushValue(&v);
    }
  }
  TArgs ta{static_cast<int>(args.size()), 0, base, d->key};
  int32_t out = d->fn(ta);
  if (d->kind != TBuiltinKind::Int) {
    EXPECT_EQ(StackCount(), base + static_cast<int32_t>(args.size()) + 1) << name << " pushed no one result";
    out = StackTop()->i;
  }
  PopArguments(base, StackCount(), 1);
  return out;
}

std::vector<std::string> GrpTest::TakeErrors() {
  std::vector<std::string> e = ScriptErrorLog();
  ClearScriptErrorLog();
  return e;
}

void GrpTest::LoadKeys(const std::string& text) {
  const std::string path = dir_ + "/ovrani.env";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  FreeEnvEntries();
  ResetEnvForTest();
  LoadEnvFile(path.c_str());
}

uint32_t PixelColour(const TPage* p, int x, int y) {
  const uint8_t* px = PageRow(p, y) + 4 * x;
  return uint32_t{px[0]} << 16 | uint32_t{px[1]} << 8 | px[2];
}

void SetPixel(TPage* p, int x, int y, uint8_t b, uint8_t g, uint8_t r, uint8_t fourth) {
  uint8_t* px = PageRow(p, y) + 4 * x;
  px[0] = b;
  px[1] = g;
  px[2] = r;
  px[3] = fourth;
}

TPage* GradientPage(int w, int h) {
  TPage* p = PageCreate32(w, h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixel(p, x, y, static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 5), static_cast<uint8_t>(x + y), 7);
  return p;
}

std::vector<uint8_t> Pixels(const TPage* p) {
  const int bpp = p->bitsPerPixel / 8;
  std::vector<uint8_t> out;
  for (int y = 0; y < p->height; ++y) {
    const uint8_t* row = PageRow(p, y);
    out.insert(out.end(), row, row + static_cast<size_t>(p->width) * bpp);
  }
  return out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool RunPython(const std::string& script, const std::vector<std::string>& args, std::string* out) {
  if (PillowPython().empty()) return false;
  char tmpl[] = "/tmp/ovrani_grp_py_XXXXXX";
  const int fd = mkstemp(tmpl);
  if (fd < 0) return false;
  close(fd);
  std::vector<std::string> argv = {PillowPython(), "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  const int rc = RunHostProgram(argv, tmpl);
  *out = ReadFile(tmpl);
  unlink(tmpl);
  return rc == 0;
}

const std::string& PillowPython() {
  static const std::string found = [] {
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
      char tmpl[] = "/tmp/ovrani_grp_py_XXXXXX";
      const int fd = mkstemp(tmpl);
      if (fd < 0) continue;
      close(fd);
      const int rc = RunHostProgram({candidate, "-c", "import PIL.Image; print('ok')"}, tmpl);
      const std::string out = ReadFile(tmpl);
      unlink(tmpl);
      if (rc == 0 && out.rfind("ok", 0) == 0) return std::string(candidate);
    }
    return std::string();
  }();
  return found;
}
