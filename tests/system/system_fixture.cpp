#include "tests/system/system_fixture.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "files/env.h"
#include "files/pack.h"
#include "files/save_folder.h"
#include "graphics/page.h"
#include "graphics/screen.h"
#include "graphics/sprite.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/file_dialog.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "platform/shell_open.h"
#include "system/os_builtins.h"
#include "system/text_file.h"
#include "tools/lib/host.h"
#include "vm/dispatch.h"
#include "vm/run_control.h"
#include "vm/script_error.h"
#include "vm/thread.h"
#include "vm/value.h"

void SystemTest::SetUp() {
  char tmpl[] = "/tmp/ovrani_sys_XXXXXX";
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
  SetupSaveFolders(keys);
  SetScriptErrorEcho(false);
  ClearScriptErrorLog();
  HeadlessClearBoxes();
  HeadlessClearFileDialogs();
  HeadlessClearDialogs();
  HeadlessClearShellOpens();
  HeadlessDesktopSetsClipboard("");
  ResetOsBuiltinsForTests();
  SetCurrentThread(NewScriptThread(0));
}

void SystemTest::TearDown() {
  TextFileCloseAll();
  ResetOsBuiltinsForTests();
  UnmountAllPacks();
  SpriteResetForTests();
  SetScreenPage(nullptr);
  PageFreeAll();
  FreeAllThreads();
  FreeEnvEntries();
  ResetEnvForTest();
  ResetRunControlForTests();
  HeadlessClearBoxes();
  HeadlessClearFileDialogs();
  HeadlessClearDialogs();
  HeadlessClearShellOpens();
  SettingsSetRoot("");
  SetSaveFolderCurrent("");
  ClearSaveFolders();
  ClockUseReal();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

TSysResult SystemTest::Call(const char* name, const std::vector<TSysArg>& args) {
  const TBuiltinDef* d = FindBuiltinByName(name);
  EXPECT_NE(d, nullptr) << name;
  if (!d) return {};
  const int32_t base = StackCount();
  // The last argument goes first, so the first ends on top.
  for (size_t k = args.size(); k-- > 0;) {
    const TSysArg& a = args[k];
    if (a.type == 0) {
      PushInt(a.i);
    } else if (a.type == 1) {
      PushFloat(a.f);
    } else if (a.type == 2) {
      PushString(a.s.c_str());
    } else {
      TValue v{};
      v.type = static_cast<int16_t>(a.type);
      v.scope = kScopeLocal;
      v.a = NewArray(a.type, 1, 1, 2);
      PushValue(&v);
    }
  }
  TArgs ta{static_cast<int>(args.size()), 0, base, d->key};
  TSysResult r;
  const int32_t answer = d->fn(ta);
  if (d->kind == TBuiltinKind::Int) {
    r.type = kTypeInt;
    r.i = answer;
  } else {
    EXPECT_EQ(StackCount(), base + static_cast<int32_t>(args.size()) + 1) << name << " pushed no one result";
    const TValue* top = StackTop();
    r.type = top->type;
    if (top->type == kTypeString) {
      r.s = StringText(top->s);
    } else {
      r.i = top->i;
    }
  }
  if (d->kind == TBuiltinKind::Int) PushInt(answer);
  PopArguments(base, StackCount(), 1);
  return r;
}

int32_t SystemTest::Int(const char* name, const std::vector<TSysArg>& args) {
  TSysResult r = Call(name, args);
  EXPECT_EQ(r.type, kTypeInt) << name;
  return r.i;
}

std::string SystemTest::Text(const char* name, const std::vector<TSysArg>& args) {
  TSysResult r = Call(name, args);
  EXPECT_EQ(r.type, kTypeString) << name;
  return r.s;
}

std::vector<std::string> SystemTest::TakeErrors() {
  std::vector<std::string> e = ScriptErrorLog();
  ClearScriptErrorLog();
  return e;
}

void SystemTest::LoadKeys(const std::string& text) {
  const std::string path = dir_ + "/ovrani.env";
  ASSERT_TRUE(WriteHostFile(path.c_str(), text));
  FreeEnvEntries();
  ResetEnvForTest();
  LoadEnvFile(path.c_str());
}

void SystemTest::SetRelease(bool release) { SetReleaseMode(release ? kPackKindArchive3 : kPackKindFolder); }

std::string SystemTest::WriteGameFile(const std::string& relative, const std::string& bytes) {
  const std::string path = dir_ + "/" + relative;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  EXPECT_TRUE(WriteHostFile(path.c_str(), bytes)) << path;
  return path;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
