// The whole run, headless: a game folder with its key file and an assembled
// start object is started through RunProgram in a child process (the run
// ends the process), and what it leaves behind is read back.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "files/crc.h"
#include "files/env.h"
#include "files/pack.h"
#include "files/save_folder.h"
#include "files/registry.h"
#include "graphics/image.h"
#include "graphics/page.h"
#include "graphics/screen.h"
#include "media/sound_slots.h"
#include "platform/clock.h"
#include "platform/codec.h"
#include "platform/exit.h"
#include "platform/font.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/window.h"
#include "save/save_file.h"
#include "save/save_hooks.h"
#include "save/slots.h"
#include "save/system_command.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "tests/support/folder_watch.h"
#include "text/glyph_cache.h"
#include "text/message.h"
#include "text/text_state.h"
#include "tools/lib/arcpack.h"
#include "tools/lib/ovoasm.h"
#include "tools/lib/wavenc.h"
#include "vm/builtin_hook.h"
#include "vm/events.h"
#include "vm/interpreter.h"
#include "vm/run_control.h"
#include "vm/script_error.h"
#include "vm/value.h"

namespace {

constexpr uint32_t kInitProbe = 0x101;
constexpr uint32_t kMainProbe = 0x102;
constexpr const char* kRegGlobal = "ShellTestG";
constexpr const char* kRegLocal = "ShellTestL";

bool g_init_ran = false;
int g_main_runs = 0;
// What the start object's body does on each turn: answers 0 to go on (the
// object then returns and the outer loop starts it again), 1 to wait a frame.
std::function<int()> g_probe;
std::string g_box_file;

int InitProbe(int) {
  g_init_ran = true;
  PushInt(0);
  return 0;
}

int MainProbe(int) {
  int r = g_probe ? g_probe() : 0;
  if (r == 0) PushInt(0);
  return r;
}

// Every box the run showed, UTF-8, one "caption|text" per line, written as the
// process ends.
void WriteBoxes() {
  std::ofstream out(g_box_file);
  for (const THeadlessBox& b : HeadlessBoxes()) {
    out << SjisToUtf8(b.caption) << "|" << SjisToUtf8(b.text) << "\n";
    fprintf(stderr, "box: %s|%s\n", SjisToUtf8(b.caption).c_str(), SjisToUtf8(b.text).c_str());
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

constexpr const char* kMainBody = "    builtin.drop 0x102 0\n";
std::string Listing(bool with_entry, const std::string& main_body = kMainBody) {
  return std::string(".lines 10\n") + (with_entry ? ".entry main\n" : "") +
         ".func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n"
         "init:\n    builtin.drop 0x101 0\n    ret\n"
         "main:\n" + main_body + "    ret\n";
}

std::string EnvText(const std::string& title) {
  return "TITLEBAR " + title + "\nCLIENT_WIDTH 320\nCLIENT_HEIGHT 240\nSTARTUP start\nREG_GLOBAL " + kRegGlobal +
         "\nREG_LOCAL " + kRegLocal + "\n";
}

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ovrani-startup-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    game_ = root_ + "/game";
    OsMakeFolders(game_);
    OsMakeFolders(root_ + "/run");
    SettingsSetRoot(root_ + "/settings");
    setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
    g_box_file = root_ + "/boxes.txt";
    g_probe = nullptr;
    title_ = "ShellTest" + std::to_string(getpid()) + "_" + std::to_string(++serial_);
  }
  void TearDown() override {
    SettingsSetRoot("");
    // Remove the scratch tree without a shell: files are few and known.
    RemoveTree(root_);
  }
  static void RemoveTree(const std::string& path) {
    std::vector<std::string> stack{path};
    std::vector<std::string> folders;
    while (!stack.empty()) {
      std::string p = stack.back();
      stack.pop_back();
      folders.push_back(p);
      if (DIR* d = opendir(p.c_str())) {
        while (dirent* e = readdir(d)) {
          std::string n = e->d_name;
          if (n == "." || n == "..") continue;
          std::string full = p + "/" + n;
          if (e->d_type == DT_DIR) {
            stack.push_back(full);
          } else {
            unlink(full.c_str());
          }
        }
        closedir(d);
      }
    }
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) rmdir(it->c_str());
  }
  void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  std::string Assemble(bool with_entry, const std::string& main_body = kMainBody) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(AssembleObject(Listing(with_entry, main_body), &bytes, &error)) << error;
    return std::string(bytes.begin(), bytes.end());
  }
  // The game as a development layout: a "fastdata" folder pack.
  void MakeFolderGame(const std::string& folder, const std::string& main_body = kMainBody) {
    OsMakeFolders(folder + "/fastdata");
    WriteFile(folder + "/fastdata/ovrani.env", EnvText(title_));
    WriteFile(folder + "/fastdata/start.ovo", Assemble(true, main_body));
  }
  // The run in this (child) process.
  [[noreturn]] void Run(const std::string& program_folder = "") {
    ClockUseVirtual();
    VmRegisterBuiltin(kInitProbe, &InitProbe);
    VmRegisterBuiltin(kMainProbe, &MainProbe);
    AddExitHook(&WriteBoxes);
    TStartupPlatform p;
    p.backend = TBackend::Headless;
    p.game_folder = game_;
    p.program_folder = program_folder.empty() ? root_ + "/nowhere" : program_folder;
    p.close_after_frames = close_after_;
    RunProgram({"ovrani"}, p);
  }
  std::string Setting(const char* name) {
    std::string v;
    SettingsRead(kRegGlobal, kRegLocal, name, &v);
    return v;
  }
  std::string root_, game_, title_;
  int close_after_ = 0;
  static int serial_;
};
int Startup::serial_ = 0;

TEST_F(Startup, RunsInitThenTheStartObjectWithTheRunFlagSet) {
  MakeFolderGame(game_);
  EXPECT_EXIT(
      {
        g_probe = [] {
          if (!g_init_ran) ProcessExit(3);
          if (ProgramRegReadInt("AbnormalTerminateFlg", 0) != 1) ProcessExit(4);
          if (GetReleaseMode() != 0) ProcessExit(5);  // a folder pack: development mode
          if (!IsWindowVisible(GetMainWindow())) ProcessExit(6);
          ProcessExit(42);
          return 0;
        };
        Run();
      },
      ::testing::ExitedWithCode(42), "");
}

TEST_F(Startup, CloseBoxAskedAndConfirmedEndsInOrder) {
  MakeFolderGame(game_);
  EXPECT_EXIT(
      {
        g_probe = [] {
          if (++g_main_runs == 1) {
            HeadlessQueueBoxAnswers({IDYES});
            HeadlessCloseBox(GetMainWindow());
          }
          return 1;
        };
        Run();
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Setting("AbnormalTerminateFlg"), "0");
  EXPECT_NE(ReadFile(g_box_file).find("|終了してよろしいですか？"), std::string::npos);
}

TEST_F(Startup, CloseBoxAnsweredNoKeepsRunning) {
  MakeFolderGame(game_);
  EXPECT_EXIT(
      {
        g_probe = [] {
          ++g_main_runs;
          if (g_main_runs == 1) {
            HeadlessQueueBoxAnswers({IDNO});
            HeadlessCloseBox(GetMainWindow());
          }
          if (g_main_runs == 5) {
            // Still running after the No: the flags say a run is in progress.
            std::string v;
            SettingsRead(kRegGlobal, kRegLocal, "WinStat", &v);
            ProcessExit(ProgramRegReadInt("AbnormalTerminateFlg", 0) == 1 && v == "0" ? 42 : 7);
          }
          return 1;
        };
        Run();
      },
      ::testing::ExitedWithCode(42), "");
}

TEST_F(Startup, SecondCopyIsRefusedUnlessMultipleExec) {
  MakeFolderGame(game_);
  bool existed = false;
  int held = PlatformCreateNamedMutex(title_.c_str(), &existed);
  ASSERT_GT(held, 0);
  ASSERT_FALSE(existed);
  EXPECT_EXIT(
      {
        g_probe = [] {
          ProcessExit(42);
          return 0;
        };
        Run();
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_NE(ReadFile(g_box_file).find(title_ + "|既に起動中です"), std::string::npos);
  RegWriteInt(kRegGlobal, kRegLocal, "MULTIPLE_EXEC", 1);
  EXPECT_EXIT(
      {
        g_probe = [] {
          ProcessExit(42);
          return 0;
        };
        Run();
      },
      ::testing::ExitedWithCode(42), "");
  PlatformCloseNamedMutex(held);
}

TEST_F(Startup, AfterAKilledRunADevelopmentStartAsks) {
  MakeFolderGame(game_);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    g_probe = [] { return 1; };  // runs until killed
    Run();
  }
  // Wait (real time, at most 10 s) until the run has set its flag.
  for (int i = 0; i < 1000 && Setting("AbnormalTerminateFlg") != "1"; ++i) usleep(10000);
  ASSERT_EQ(Setting("AbnormalTerminateFlg"), "1");
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EXIT(
      {
        g_probe = [] {
          ProcessExit(42);
          return 0;
        };
        Run();
      },
      ::testing::ExitedWithCode(42), "");
  // The killed run's lock went with it; the question came, without an owner.
  std::string boxes = ReadFile(g_box_file);
  EXPECT_NE(boxes.find("異常終了の検出|前回のプログラム実行時に異常終了が確認されました。"), std::string::npos) << boxes;
}

TEST_F(Startup, RestartEmptiesTheImageCacheAndReturnToTitleDoesNot) {
  MakeFolderGame(game_);
  struct TCase {
    int state;
    int expected_exit;
  };
  for (TCase c : {TCase{6, 60}, TCase{5, 50}}) {
    static int state;
    state = c.state;
    EXPECT_EXIT(
        {
          g_probe = [] {
            if (++g_main_runs == 1) {
              ImgCacheAdd(PageCreate32(4, 4, 1), "probe.png");
              if (ImgCacheCount() != 1) ProcessExit(8);
              SetRunState(state);
              return 0;
            }
            ProcessExit(ImgCacheCount() == 0 ? 60 : 50);
            return 0;
          };
          Run();
        },
        ::testing::ExitedWithCode(c.expected_exit), "")
        << c.state;
  }
}

// Saves the game where the probe stands (to a slot) and asks for its load;
// ends the child with 10 when either fails.
void SaveHereAndAskToLoad(int slot, int window_flag = -1) {
  SaveState().save_enabled = SaveState().save_menu_enabled = 1;
  TakeSaveSnapshot();
  if (window_flag >= 0) SetSaveHeaderWord(GetSaveHeader(), TSaveField::WindowOpen, static_cast<uint32_t>(window_flag));
  std::string path = SaveOsPath(SlotFileName(slot));
  if (!WriteSaveFile(path) || !RequestLoadOf(path)) ProcessExit(10);
}

// Run state 2: the engine is reset, the saved game loaded, and the next
// start restores its music and the header's window-open flag; the game goes
// on after the point it was saved at. The probe starts the music, saves the
// game and asks for its load; the instruction after the probe runs only in
// the loaded game.
constexpr uint32_t kAfterSaveProbe = 0x103;
constexpr uint32_t kSavedGlobal = 0xC0FFEE01;
int AfterSaveProbe(int) {
  const TValue* v = FindGlobalVariable(kSavedGlobal);
  bool restored = v != nullptr && v->type == kTypeInt && v->i == 7;
  bool music = strcmp(SoundSlots().music.name, "title.wav") == 0 && SoundSlots().music.volume == 600;
  ProcessExit(restored && music && GetSavedWindowOpen() == 1 && g_main_runs == 1 ? 42 : 9);
}
TEST_F(Startup, LoadRequestRestoresTheSavedGame) {
  MakeFolderGame(game_, "    builtin.drop 0x102 0\n    builtin.drop 0x103 0\n");
  std::vector<uint8_t> wav = ConstantWavFixture(2, 22050, 4410, 0);
  WriteFile(game_ + "/fastdata/title.wav", std::string(wav.begin(), wav.end()));
  EXPECT_EXIT(
      {
        VmRegisterBuiltin(kAfterSaveProbe, &AfterSaveProbe);
        g_probe = [] {
          if (++g_main_runs != 1) ProcessExit(8);  // the loaded game goes on after the probe
          SoundSlots().music.pending_volume = 600;
          StartMusic("title", "", 0);
          // The reset before the load empties the slot: what plays after it
          // came from the save.
          TValue key{};
          key.hash = kSavedGlobal;
          key.type = kTypeInt;
          key.scope = kScopeSaveGlobal;
          key.i = 7;
          StoreVariable(&key, nullptr);
          SetMessageWindowOpen(1);
          SaveHereAndAskToLoad(1);
          return 0;
        };
        Run();
      },
      ::testing::ExitedWithCode(42), "");
}

// A save that changed between the request and the load restores nothing:
// the player is told and the game starts again from its title.
TEST_F(Startup, ALoadThatFailsAfterTheResetReturnsToTheTitle) {
  MakeFolderGame(game_);
  EXPECT_EXIT(
      {
        g_probe = [] {
          if (++g_main_runs == 1) {
            SaveHereAndAskToLoad(2);
            FILE* f = fopen(SaveOsPath(SlotFileName(2)).c_str(), "r+b");
            fseek(f, 531, SEEK_SET);
            fputc(0x7F, f);  // the depth word's top byte
            fclose(f);
            return 0;
          }
          bool told = !HeadlessBoxes().empty() &&
                      HeadlessBoxes().back().text == "\x83\x8D\x81\x5B\x83\x68\x82\xC9\x8E\xB8\x94\x73"
                                                     "\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
          ProcessExit(told && g_main_runs == 2 && SaveState().save_enabled == 0 ? 42 : 9);
          return 0;
        };
        Run();
      },
      ::testing::ExitedWithCode(42), "");
}

// A system command asked for during a frame runs at the end of it: quick
// save (command 6) writes the next file of the ring and says so.
TEST_F(Startup, TheFrameLoopRunsAPendingSystemCommand) {
  MakeFolderGame(game_);
  EXPECT_EXIT(
      {
        g_probe = [] {
          if (++g_main_runs == 1) {
            SaveState().save_enabled = SaveState().save_menu_enabled = 1;
            TakeSaveSnapshot();
            RequestSystemCommand(6);
            return 1;  // waits for the next frame
          }
          bool saved = CheckSaveFile(SaveOsPath(QuickSaveFileName(1)));
          bool told = !HeadlessBoxes().empty() && HeadlessBoxes().back().text == "\x83\x4E\x83\x43\x83\x62\x83\x4E"
                                                                                  "\x83\x5A\x81\x5B\x83\x75\x82\xB5"
                                                                                  "\x82\xDC\x82\xB5\x82\xBD";
          ProcessExit(saved && told && GetQuickNum() == 1 ? 42 : 9);
          return 0;
        };
        Run();
      },
      ::testing::ExitedWithCode(42), "");
}

// Start-up builds the glyph cache the keys name; the orderly end writes the
// cache that drawing filled. With LOADSAVEDISABLE neither happens.
bool SavedFileExists(const char* name) {
  struct stat st;
  return stat(SaveFolderOsPath(name).c_str(), &st) == 0;
}
void DrawIntoAGlyphCache() {
  FontCacheSelect(kBoxFontFace, 30, 15);
  TTextState s = TextStateDefault();
  SetTextStateFace(&s, kBoxFontFace);
  s.size = 30;
  s.width = 15;
  s.glyphCacheFlag = GlyphCacheMatches(&s);
  TPageRect r;
  DrawTextString(&s, GetScreenPage(), "あ", &r, 1);
}

TEST_F(Startup, GlyphCachesAreBuiltAtStartAndWrittenAtTheEnd) {
  for (int disabled : {0, 1}) {
    RemoveTree(game_ + "/savedata");
    MakeFolderGame(game_);
    WriteFile(game_ + "/fastdata/ovrani.env", EnvText(title_) + "FC_NAME OvraniBox\nFC_HEIGHT 20\nFC_WIDTH 10\n" +
                                                  (disabled ? "LOADSAVEDISABLE 1\n" : ""));
    static int s_disabled;
    s_disabled = disabled;
    EXPECT_EXIT(
        {
          g_probe = [] {
            if (++g_main_runs == 1) {
              if (SavedFileExists("savedata\\fc_OvraniBox_040x080.fcd") == (s_disabled != 0)) ProcessExit(3);
              DrawIntoAGlyphCache();
              if (!GlyphCacheDirty()) ProcessExit(4);
              HeadlessQueueBoxAnswers({IDYES});
              HeadlessCloseBox(GetMainWindow());
            }
            return 1;
          };
          Run();
        },
        ::testing::ExitedWithCode(0), "")
        << disabled;
    struct stat st;
    EXPECT_EQ(stat((game_ + "/savedata/fc_OvraniBox_060x120.fcd").c_str(), &st) == 0, !disabled) << disabled;
  }
}

TEST_F(Startup, KeyFileIsRetriedFromTheProgramFolder) {
  std::string program = root_ + "/program";
  MakeFolderGame(program);
  EXPECT_EXIT(
      {
        g_probe = [] {
          ProcessExit(42);
          return 0;
        };
        Run(program);
      },
      ::testing::ExitedWithCode(42), "");
}

// Development mode: the fast-read file's third usable line is the editor
// command of this run when the setting is empty; the setting stays empty.
TEST_F(Startup, FastReadEditorLineServesThisRunOnly) {
  MakeFolderGame(game_);
  OsMakeFolders(root_ + "/fast");
  WriteFile(game_ + "/fastread.inf", root_ + "/fast\nunused\nmyedit %fn% %line%\n");
  RegWriteString(kRegGlobal, kRegLocal, "Editor", "");
  EXPECT_EXIT(
      {
        g_probe = [] {
          std::string stored = "absent";
          SettingsRead(kRegGlobal, kRegLocal, "Editor", &stored);
          ProcessExit(strcmp(GetRegEditor(), "myedit %fn% %line%") == 0 && stored.empty() ? 42 : 9);
          return 0;
        };
        Run();
      },
      ::testing::ExitedWithCode(42), "");
}

// The streaming thread may wait for the pack lock while a folder scan holds
// it: a quit that arrives during a scan must end the process only after the
// scan, or the exit hooks would stop that thread with the lock still held.
std::string g_scan_folder;
bool g_scan_mounted = false;
void ExitWithPackLockState() {
  bool free = false;
  std::thread([&free] {
    if (PackLock().try_lock()) {
      free = true;
      PackLock().unlock();
    }
  }).join();
  _exit(free && g_scan_mounted ? 42 : 9);
}

TEST_F(Startup, QuitDuringAFolderScanWaitsForTheScan) {
  MakeFolderGame(game_);
  g_scan_folder = root_ + "/extra";
  OsMakeFolders(g_scan_folder);
  for (int i = 0; i < 3; ++i) WriteFile(g_scan_folder + "/f" + std::to_string(i) + ".png", "x");
  EXPECT_EXIT(
      {
        AddExitHook(&ExitWithPackLockState);  // runs last
        g_probe = [] {
          if (++g_main_runs == 1) {
            PostQuitMessage(0);
            g_scan_mounted = MountPack(g_scan_folder.c_str(), 0) == 0 && PackFileExists("f2.png");
          }
          return 1;
        };
        Run();
      },
      ::testing::ExitedWithCode(42), "");
}

// A 32 x 32 monochrome cursor file: black, nothing masked.
std::string MonochromeCursor() {
  std::string f;
  auto put16 = [&f](uint32_t v) {
    f.push_back(static_cast<char>(v & 0xFF));
    f.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  const uint32_t image = 40 + 8 + 32 * 4 + 32 * 4;
  put16(0), put16(2), put16(1);                                  // a cursor file with one image
  f += std::string("\x20\x20\x00\x00", 4), put16(1), put16(1);  // 32 x 32, hot spot (1, 1)
  put32(image), put32(22);
  put32(40), put32(32), put32(64), put16(1), put16(1);
  for (int i = 0; i < 6; ++i) put32(0);
  put32(0), put32(0xFFFFFF);                                     // black and white
  f += std::string(2 * 32 * 4, '\0');                            // black pixels, no mask bits
  return f;
}

TEST_F(Startup, TheGamesOwnCursorIsFoundInTheProgramFolder) {
  std::string program = root_ + "/program";
  MakeFolderGame(program);
  OsMakeFolders(program + "/movie");
  WriteFile(program + "/movie/cursor.cur", MonochromeCursor());
  EXPECT_EXIT(
      {
        g_probe = [] {
          HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
          HCURSOR cls = GetClassCursor(GetMainWindow());
          ProcessExit(cls && cls != arrow ? 42 : 9);
          return 0;
        };
        Run(program);
      },
      ::testing::ExitedWithCode(42), "");
}

TEST_F(Startup, MissingKeyFileEndsWithTheErrorAnd255) {
  EXPECT_EXIT(Run(), ::testing::ExitedWithCode(255), "");
  EXPECT_NE(ReadFile(g_box_file).find("|起動に必要なファイルが不足しています。"), std::string::npos);
}

TEST_F(Startup, ReleaseStartObjectWithoutEntryEndsTheProgram) {
  std::vector<TArcSource> sources(2);
  sources[0].name = "ovrani.env";
  sources[0].bytes = EnvText(title_);
  sources[1].name = "start.ovo";
  sources[1].bytes = Assemble(false);
  std::string error;
  ASSERT_TRUE(WriteArchive(3, sources, game_ + "/fastdata.arc", &error)) << error;
  EXPECT_EXIT(
      {
        g_probe = [] {
          ProcessExit(42);  // the body must never run: there is no entry
          return 0;
        };
        Run();
      },
      ::testing::ExitedWithCode(255), "");
  // An error end still clears the run flag.
  EXPECT_EQ(Setting("AbnormalTerminateFlg"), "0");
}

// In development mode the report asks: Retry tries the object again on the
// next turn of the outer loop (nothing of it runs meanwhile), Cancel ends.
TEST_F(Startup, DevelopmentStartObjectWithoutEntryIsAskedAgain) {
  OsMakeFolders(game_ + "/fastdata");
  WriteFile(game_ + "/fastdata/ovrani.env", EnvText(title_));
  WriteFile(game_ + "/fastdata/start.ovo", Assemble(false));
  EXPECT_EXIT(
      {
        g_probe = [] {
          ProcessExit(42);  // the body must never run: there is no entry
          return 0;
        };
        HeadlessQueueBoxAnswers({IDRETRY, IDRETRY, IDCANCEL});
        Run();
      },
      ::testing::ExitedWithCode(255), "");
  std::string boxes = ReadFile(g_box_file);
  size_t count = 0;
  for (size_t at = boxes.find("[start.ovs]実行関数が設定されていません。"); at != std::string::npos;
       at = boxes.find("[start.ovs]実行関数が設定されていません。", at + 1))
    ++count;
  EXPECT_EQ(count, 3u) << boxes;
}

// The bundled demo, as the build lays it out in folders (demo/build.sh),
// ends on the close box after the question.
TEST_F(Startup, DemoRunsAndEndsOnTheCloseBox) {
  const std::string binary = OVRANI_BINARY_DEFAULT;
  const std::string demo = binary.substr(0, binary.rfind('/')) + "/demo/dev";
  for (const char* pack : {"fastdata", "data", "stream", "voice"}) {
    OsMakeFolders(game_ + "/" + pack);
    DIR* dir = opendir((demo + "/" + pack).c_str());
    ASSERT_NE(dir, nullptr) << "the demo is not built: " << demo;
    while (dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      WriteFile(game_ + "/" + pack + "/" + e->d_name, ReadFile(demo + "/" + pack + "/" + e->d_name));
    }
    closedir(dir);
  }
  close_after_ = 30;
  EXPECT_EXIT(Run(), ::testing::ExitedWithCode(0), "");
  std::string boxes = ReadFile(g_box_file);
  EXPECT_NE(boxes.find("Ovrani demo|終了してよろしいですか？"), std::string::npos) << boxes;
  std::string flag;
  SettingsRead("OVRANI_DEMO", "DEMO", "AbnormalTerminateFlg", &flag);
  EXPECT_EQ(flag, "0");
}

// --- what a child run reports ----------------------------------------------

std::string g_report_file;

// Appends one line to the report the parent reads back.
void Report(const std::string& line) {
  FILE* f = fopen(g_report_file.c_str(), "ab");
  if (!f) return;
  fprintf(f, "%s\n", line.c_str());
  fclose(f);
}

std::string PackText(const char* name) {
  FILE* f = OpenPackFile(name, "rb");
  if (!f) return "<none>";
  std::string out;
  char buf[64];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  fclose(f);
  return out;
}

void WriteArc(int version, const std::string& path, const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<TArcSource> sources;
  for (const auto& [name, bytes] : files) {
    TArcSource s;
    s.name = name;
    s.bytes = bytes;
    sources.push_back(s);
  }
  std::string error;
  ASSERT_TRUE(WriteArchive(version, sources, path, &error)) << error;
}

class StartupRun : public Startup {
 protected:
  void SetUp() override {
    Startup::SetUp();
    g_report_file = root_ + "/report.txt";
  }
  std::string ReportText() { return ReadFile(g_report_file); }
};

// The key file's chain opens through Ffopen: a chained file in the packs is
// read, and a missing one asks Retry/Cancel (Cancel ends the program).
TEST_F(StartupRun, ChainedKeyFileIsOpenedThroughThePacks) {
  MakeFolderGame(game_);
  WriteFile(game_ + "/fastdata/ovrani.env", "#chain more.env\r\n");
  WriteFile(game_ + "/fastdata/more.env", EnvText(title_));
  EXPECT_EXIT(
      {
        g_probe = [] {
          Report(std::string("title=") + GetEnvTitleBar());
          ProcessExit(42);
          return 0;
        };
        Run();
      },
      ::testing::ExitedWithCode(42), "");
  EXPECT_EQ(ReportText(), "title=" + title_ + "\n");
}

TEST_F(StartupRun, MissingChainedKeyFileAsksRetryOrCancel) {
  MakeFolderGame(game_);
  WriteFile(game_ + "/fastdata/ovrani.env", EnvText(title_) + "#chain gone.env\n");
  EXPECT_EXIT(
      {
        g_probe = [] {
          ProcessExit(42);  // must never run: Cancel ends the start
          return 0;
        };
        HeadlessQueueBoxAnswers({IDRETRY, IDCANCEL});
        Run();
      },
      ::testing::ExitedWithCode(255), "");
  std::string boxes = ReadFile(g_box_file);
  const std::string text = "|Ffopen : ファイル[gone.env]の読み込みで失敗しました\n";
  size_t first = boxes.find(text);
  ASSERT_NE(first, std::string::npos) << boxes;
  EXPECT_NE(boxes.find(text, first + 1), std::string::npos) << "Retry asks again: " << boxes;
}

// The mount pass of the real start: the update and fast-data packs decide the
// run mode (the last folder or version 3 archive among them wins; nothing
// decisive is release mode), then the game packs follow in their order with
// the CACHEFOLDER folder last.
TEST_F(StartupRun, MountPassDecidesTheModeAndMountsTheGamePacks) {
  struct TCase {
    const char* what;
    std::function<void()> layout;  // the update and fast-data packs
    const char* report;
  };
  auto env = [this] { return EnvText(title_) + "CACHEFOLDER cache\n"; };
  auto put = [this](const std::string& rel, const std::string& bytes) {
    std::string path = game_ + "/" + rel;
    OsMakeFolders(path.substr(0, path.rfind('/')));
    WriteFile(path, bytes);
  };
  auto game = [&](const std::string& folder) {
    put(folder + "/ovrani.env", env());
    put(folder + "/start.ovo", Assemble(true));
  };
  auto game_arc = [&](int version, const std::string& name) {
    WriteArc(version, game_ + "/" + name, {{"ovrani.env", env()}, {"start.ovo", Assemble(true)}});
  };
  const std::vector<TCase> cases = {
      {"a fast-data folder: development", [&] { game("fastdata"); }, "mode=0 u=<none>"},
      {"a version 3 fast-data archive: release", [&] { game_arc(3, "fastdata.arc"); }, "mode=1 u=<none>"},
      {"only a version 2 archive decides nothing: release", [&] { game_arc(2, "fastdata.arc"); }, "mode=1 u=<none>"},
      {"a fast-data folder after a version 3 update archive: development",
       [&] {
         game_arc(3, "update.arc");
         put("fastdata/u.txt", "fastdata");
       },
       "mode=0 u=fastdata"},
      {"a version 3 fast-data archive after update folders: release, update12 before update",
       [&] {
         game("update3");
         put("update3/u.txt", "update3");
         put("update/u.txt", "update");
         WriteArc(3, game_ + "/fastdata1.arc", {{"x.txt", "x"}});
       },
       "mode=1 u=update3"},
  };
  for (const TCase& c : cases) {
    RemoveTree(game_);
    OsMakeFolders(game_);
    unlink(g_report_file.c_str());
    c.layout();
    // The same game packs in every layout.
    WriteArc(3, game_ + "/data.arc", {{"bg.png", "data"}, {"both.png", "data"}});
    WriteArc(3, game_ + "/data2.arc", {{"bg.png", "data2"}});
    put("voice/v.ogg", "voice");
    put("voice/v.txt", "voice");
    put("cache/c.bmp", "cache");
    put("cache/both.png", "cache");
    EXPECT_EXIT(
        {
          g_probe = [] {
            char line[256];
            snprintf(line, sizeof line, "mode=%d u=%s bg=%s both=%s c=%s v.ogg=%d v.txt=%d", GetReleaseMode(),
                     PackText("u.txt").c_str(), PackText("bg.png").c_str(), PackText("both.png").c_str(),
                     PackText("c.bmp").c_str(), GetPackFileSize("v.ogg"), GetPackFileSize("v.txt"));
            Report(line);
            ProcessExit(42);
            return 0;
          };
          Run();
        },
        ::testing::ExitedWithCode(42), "")
        << c.what;
    // Game packs: data2 before data, data before the cache folder; voice
    // packs sound only.
    EXPECT_EQ(ReportText(), std::string(c.report) + " bg=data2 both=data c=cache v.ogg=5 v.txt=0\n") << c.what;
  }
}

// --- start-up and shutdown behaviours, as a table -----------------------------

constexpr uint32_t kStartHandlerProbe = 0x103;
constexpr uint32_t kSecondProbe = 0x104;
constexpr uint32_t kRegisterStartHandler = 0x105;
constexpr uint32_t kStartEvent = 0x38579896;

// The start object of these runs: its initialisation registers a handler of
// the start event, which reports the event's three arguments.
std::string BehaviourListing() {
  return ".lines 10\n.entry main\n"
         ".func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n.func \"$onstart@GLOBAL\" onstart\n"
         "init:\n    builtin.drop 0x105 0\n    builtin.drop 0x101 0\n    ret\n"
         "main:\n    builtin.drop 0x102 0\n    ret\n"
         "onstart:\n    load int _r slot=-2\n    load str _s slot=-3\n    load int _w slot=-4\n"
         "    builtin.drop 0x103 3\n    push.i 0\n    ret\n";
}

// A second object for the next-script path, with or without an entry.
std::string SecondListing(bool with_entry) {
  return std::string(".lines 5\n") + (with_entry ? ".entry go\n" : "") + "go:\n    builtin.drop 0x104 0\n    ret\n";
}

int RegisterStartHandler(int) {
  AddEventHandler(kStartEvent, Crc32String("$onstart@GLOBAL"));
  PushInt(0);
  return 0;
}

// Arguments: the first is on top.
int StartHandlerProbe(int argc) {
  int32_t n = StackCount();
  if (argc != 3) {
    Report("start argc=" + std::to_string(argc));
  } else {
    const TValue* w = StackEntry(n - 1);
    const TValue* s = StackEntry(n - 2);
    const TValue* r = StackEntry(n - 3);
    Report("start w=" + std::to_string(w->i) + " s=" + (s->type == kTypeString ? StringText(s->s) : "<not text>") +
           " r=" + std::to_string(r->i));
  }
  PushInt(0);
  return 0;
}

int SecondProbe(int) {
  Report("second");
  ProcessExit(42);
  return 0;
}

// The window title, with the game's own title written as <game>.
std::string TitleNow() {
  char title[260] = {};
  GetWindowTextA(GetMainWindow(), title, sizeof title);
  return strcmp(title, GetEnvTitleBar()) == 0 ? std::string("<game>") : std::string(title);
}
int RecordTitle() {
  Report("title=" + TitleNow());
  return 0;
}
void ReportEndTitle() { Report("end title=" + TitleNow()); }

// Asks to close on the first turn and confirms.
int CloseOnFirstTurn() {
  if (++g_main_runs == 1) {
    HeadlessQueueBoxAnswers({IDYES});
    HeadlessCloseBox(GetMainWindow());
  }
  return 1;
}

void WithTitleHook() {
  TStartupHooks hooks;
  hooks.fs_menu_bar_is_enabled = &RecordTitle;
  SetStartupHooks(hooks);
}

constexpr const char* kAbsent = "<absent>";

struct TBehaviour {
  const char* what;
  bool release;     // the game in a version 3 archive, else a folder
  std::string env;  // more key lines
  std::vector<std::pair<const char*, const char*>> before;  // settings before the run
  void (*child)();  // in the child before the run: the probe and hooks
  int exit_code;
  std::vector<std::pair<const char*, const char*>> after;  // settings afterwards
  std::vector<const char*> boxes;  // texts the run showed
  const char* report;              // what the child reported, line by line
  bool store_gone;                 // the settings file was deleted
};

TEST_F(StartupRun, StartAndShutdownBehaviours) {
  const std::vector<TBehaviour> cases = {
      {"an orderly end writes the window state and clears the run flag", false, "",
       {{"NANIDO", "9"}, {"GameSpeed", "-3"}, {"WinPosX", "120"}, {"WinPosY", "80"}, {"FullScFreq", "75"}},
       [] { g_probe = &CloseOnFirstTurn; }, 0,
       {{"AbnormalTerminateFlg", "0"}, {"WinStat", "0"}, {"NANIDO", "4"}, {"GameSpeed", "0"}, {"TOPMOST", "0"},
        {"FullScFreq", "75"}, {"FullScBits", "0"}, {"WinPosX", "120"}, {"WinPosY", "80"}},
       {"|終了してよろしいですか？"}, "start w=0 s= r=0\nend title=KATAZUKE - END\n", false},
      {"an end whose run flag was already cleared writes no window state", false, "", {},
       [] {
         g_probe = [] {
           ProgramRegWriteString("AbnormalTerminateFlg", "0");
           return CloseOnFirstTurn();
         };
       },
       0, {{"AbnormalTerminateFlg", "0"}, {"WinStat", "0"}, {"NANIDO", kAbsent}, {"WinPosX", kAbsent}, {"TOPMOST", kAbsent}},
       {}, "start w=0 s= r=0\nend title=KATAZUKE - END\n", false},
      {"DELETEREGISTORYATEXIST removes the settings at exit", false, "DELETEREGISTORYATEXIST 1\n", {{"Mine", "1"}},
       [] { g_probe = &CloseOnFirstTurn; }, 0,
       {{"AbnormalTerminateFlg", kAbsent}, {"WinStat", kAbsent}, {"Mine", kAbsent}}, {},
       "start w=0 s= r=0\nend title=KATAZUKE - END\n", true},
      {"the start event after a load: restored 1 and the saved window-open flag", false, "", {},
       [] {
         g_probe = [] {
           if (++g_main_runs == 1) {
             // A save whose header says 7, loaded at once.
             SaveHereAndAskToLoad(1, 7);
             return 0;
           }
           ProcessExit(42);
           return 0;
         };
       },
       // The loaded game goes on after the probe and ends, and the outer
       // loop comes back to the start object.
       42, {}, {}, "start w=0 s= r=0\nstart w=7 s= r=1\nstart w=0 s= r=0\nend title=<game>\n", false},
      {"a next script runs instead of the start object", false, "", {},
       [] {
         g_probe = [] {
           SetNextScript("second");
           SetRunState(5);
           return 0;
         };
       },
       42, {}, {}, "start w=0 s= r=0\nstart w=0 s= r=0\nsecond\nend title=<game>\n", false},
      {"a next script without entry is reported by its name, then the start object runs", false, "", {},
       [] {
         g_probe = [] {
           if (++g_main_runs == 1) {
             SetNextScript("noentry");
             SetRunState(5);
             return 0;
           }
           ProcessExit(42);
           return 0;
         };
       },
       42, {}, {"[noentry]実行関数が設定されていません。"}, "start w=0 s= r=0\nstart w=0 s= r=0\nend title=<game>\n",
       false},
      {"development mode titles the window KATAZUKE while tidying up", false, "", {},
       [] {
         WithTitleHook();
         g_probe = &CloseOnFirstTurn;
       },
       0, {}, {}, "start w=0 s= r=0\ntitle=<game>\ntitle=KATAZUKE\nend title=KATAZUKE - END\n", false},
      {"release mode keeps the title while tidying up", true, "", {},
       [] {
         WithTitleHook();
         g_probe = &CloseOnFirstTurn;
       },
       0, {{"AbnormalTerminateFlg", "0"}}, {}, "start w=0 s= r=0\ntitle=<game>\ntitle=<game>\nend title=<game>\n", false},
      {"skipping everything keeps the title while tidying up", false, "", {},
       [] {
         WithTitleHook();
         g_probe = [] {
           g_run.skip_everything = 1;
           return CloseOnFirstTurn();
         };
       },
       0, {}, {}, "start w=0 s= r=0\ntitle=<game>\ntitle=<game>\nend title=<game>\n", false},
      {"Cancel on a script error ends with -1 and the run flag cleared", false, "", {},
       [] {
         g_probe = [] {
           HeadlessQueueBoxAnswers({IDCANCEL});
           ScriptError("probe error");
           return 1;
         };
       },
       255, {{"AbnormalTerminateFlg", "0"}}, {"probe error"}, "start w=0 s= r=0\nend title=KATAZUKE - END\n", false},
  };
  for (const TBehaviour& c : cases) {
    RemoveTree(game_);
    RemoveTree(root_ + "/settings");
    OsMakeFolders(game_);
    unlink(g_report_file.c_str());
    unlink(g_box_file.c_str());
    const std::string env = EnvText(title_) + c.env;
    std::vector<uint8_t> object, second, noentry;
    std::string error;
    ASSERT_TRUE(AssembleObject(BehaviourListing(), &object, &error)) << error;
    ASSERT_TRUE(AssembleObject(SecondListing(true), &second, &error)) << error;
    ASSERT_TRUE(AssembleObject(SecondListing(false), &noentry, &error)) << error;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"ovrani.env", env},
        {"start.ovo", std::string(object.begin(), object.end())},
        {"second.ovo", std::string(second.begin(), second.end())},
        {"noentry.ovo", std::string(noentry.begin(), noentry.end())}};
    if (c.release) {
      WriteArc(3, game_ + "/fastdata.arc", files);
    } else {
      OsMakeFolders(game_ + "/fastdata");
      for (const auto& [name, bytes] : files) WriteFile(game_ + "/fastdata/" + name, bytes);
    }
    for (const auto& [name, value] : c.before) RegWriteString(kRegGlobal, kRegLocal, name, value);
    static void (*child)();
    child = c.child;
    EXPECT_EXIT(
        {
          VmRegisterBuiltin(kRegisterStartHandler, &RegisterStartHandler);
          VmRegisterBuiltin(kStartHandlerProbe, &StartHandlerProbe);
          VmRegisterBuiltin(kSecondProbe, &SecondProbe);
          AddExitHook(&ReportEndTitle);  // runs last
          child();
          Run();
        },
        ::testing::ExitedWithCode(c.exit_code), "")
        << c.what;
    for (const auto& [name, value] : c.after) {
      std::string v;
      EXPECT_EQ(SettingsRead(kRegGlobal, kRegLocal, name, &v) ? v : std::string(kAbsent), value)
          << c.what << ": " << name;
    }
    std::string boxes = ReadFile(g_box_file);
    for (const char* text : c.boxes) EXPECT_NE(boxes.find(text), std::string::npos) << c.what << ": " << boxes;
    EXPECT_EQ(ReportText(), c.report) << c.what;
    struct stat st;
    EXPECT_EQ(stat(SettingsFilePath(kRegGlobal, kRegLocal).c_str(), &st) != 0, c.store_gone) << c.what;
  }
}

// A client size from the key file beyond what can be presented ends the
// start with the memory box before any window or screen page is tried; the
// largest size that can be presented runs.
TEST_F(StartupRun, ClientSizeIsBoundedByWhatCanBePresented) {
  struct TCase {
    const char* size;  // key lines
    int exit_code;
  };
  const std::string bound = std::to_string(kClientSideMax);
  const std::vector<TCase> cases = {
      {"CLIENT_WIDTH 99999999999\nCLIENT_HEIGHT 480\n", 255},
      {"CLIENT_WIDTH 65536\nCLIENT_HEIGHT 65536\n", 255},
      {"CLIENT_WIDTH 640\nCLIENT_HEIGHT 16384\n", 255},
      {"CLIENT_WIDTH 16384\nCLIENT_HEIGHT 16384\nFORCEDISTRIBUTE 1\n", 255},
  };
  RegWriteString(kRegGlobal, kRegLocal, "SaveScreenpos", "0");  // the window is sized later: still refused
  for (int saved = 0; saved < 2; ++saved) {
    for (const TCase& c : cases) {
      MakeFolderGame(game_);
      unlink(g_box_file.c_str());
      WriteFile(game_ + "/fastdata/ovrani.env", std::string(c.size) + EnvText(title_));
      EXPECT_EXIT(
          {
            g_probe = [] {
              ProcessExit(42);
              return 0;
            };
            Run();
          },
          ::testing::ExitedWithCode(c.exit_code), "")
          << c.size;
      EXPECT_NE(ReadFile(g_box_file).find("malloc|メモリ容量が不足しています。処理を中断します。"), std::string::npos)
          << c.size;
    }
    RegWriteString(kRegGlobal, kRegLocal, "SaveScreenpos", "1");
  }
  WriteFile(game_ + "/fastdata/ovrani.env",
            "CLIENT_WIDTH " + bound + "\nCLIENT_HEIGHT 16\nFORCEDISTRIBUTE 1\n" + EnvText(title_));
  EXPECT_EXIT(
      {
        g_probe = [] {
          RECT r{};
          GetClientRect(GetMainWindow(), &r);
          Report("width " + std::to_string(r.right));
          ProcessExit(42);
          return 0;
        };
        Run();
      },
      ::testing::ExitedWithCode(42), "");
  EXPECT_EQ(ReportText(), "width " + bound + "\n");
}

// A start and an orderly end read the settings file once and write it only
// for the values that change: a second run that changes nothing but the run
// flag ("1" at the start, "0" at the end) rewrites it twice.
TEST_F(StartupRun, AStartAndExitReadTheSettingsOnceAndWriteWhatChanged) {
  MakeFolderGame(game_);
  for (int run = 0; run < 2; ++run) {
    std::string path = SettingsFilePath(kRegGlobal, kRegLocal);
    TFolderWatch watch(path.empty() ? std::string() : path.substr(0, path.rfind('/')));
    g_main_runs = 0;
    EXPECT_EXIT(
        {
          g_probe = &CloseOnFirstTurn;
          Run();
        },
        ::testing::ExitedWithCode(0), "");
    if (run == 0) continue;
    ASSERT_TRUE(watch.ok());
    int opens = 0, renames = 0;
    watch.Take("settings.ini", &opens, &renames);
    EXPECT_EQ(renames, 2);
    // One read, and one open to sync a flushed write of a value that was
    // already there (WinStat "0").
    EXPECT_LE(opens, 2);
  }
  EXPECT_EQ(Setting("AbnormalTerminateFlg"), "0");
}

// --- the start-up notice between copies ---------------------------------------

std::string g_notice_title;
LRESULT NoticeWindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_OVRANI_STARTUP_NOTICE && wp == 0 && lp == 0) ProcessExit(42);
  return DefWindowProcA(w, msg, wp, lp);
}

// The first copy shows a window titled "<title> スタートアップ" and runs
// until a notice ends it with 42; a second start of the same game sends the
// notice before it is refused, a start of another game does not reach it.
TEST_F(StartupRun, ASecondStartNotifiesTheFirst) {
  MakeFolderGame(game_);
  std::string other_game = root_ + "/other";
  OsMakeFolders(other_game + "/fastdata");
  WriteFile(other_game + "/fastdata/ovrani.env",
            "TITLEBAR " + title_ + "\nSTARTUP start\nREG_GLOBAL " + kRegGlobal + "\nREG_LOCAL Elsewhere\n");
  WriteFile(other_game + "/fastdata/start.ovo", Assemble(true));
  ASSERT_TRUE(Utf8ToSjis(title_ + " スタートアップ", &g_notice_title));  // window titles are Shift-JIS
  pid_t first = fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    g_probe = [] {
      if (++g_main_runs == 1) {
        WNDCLASSA c;
        c.lpfnWndProc = &NoticeWindowProc;
        c.lpszClassName = "NOTICE_PROBE";
        RegisterClassA(&c);
        CreateWindowExA(0, "NOTICE_PROBE", g_notice_title.c_str(), WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr,
                        nullptr, nullptr);
        Report("ready");
      }
      return 1;
    };
    Run();
  }
  auto first_status = [&](int wait_ms) {
    int status = 0;
    for (int i = 0; i < wait_ms / 10; ++i) {
      if (waitpid(first, &status, WNOHANG) == first) return status;
      usleep(10000);
    }
    return -1;
  };
  for (int i = 0; i < 1000 && ReportText() != "ready\n"; ++i) usleep(10000);
  ASSERT_EQ(ReportText(), "ready\n");
  // Another game of the same title: no notice.
  const std::string game = game_;
  game_ = other_game;
  EXPECT_EXIT(
      {
        g_probe = [] {
          ProcessExit(43);
          return 0;
        };
        Run();
      },
      ::testing::ExitedWithCode(0), "");  // the same title is running: refused
  game_ = game;
  EXPECT_EQ(first_status(300), -1) << "another game's start reached the first copy";
  // The same game: the first copy hears it.
  EXPECT_EXIT(
      {
        g_probe = [] {
          ProcessExit(43);
          return 0;
        };
        Run();
      },
      ::testing::ExitedWithCode(0), "");
  int status = first_status(10000);
  if (status == -1) {
    kill(first, SIGKILL);
    waitpid(first, &status, 0);
    FAIL() << "the first copy was not notified";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << status;
}

TEST(StartupHelpers, ImageCacheBudgetFromFreeMemory) {
  constexpr uint32_t kMiB = 1024 * 1024;
  struct TCase {
    uint32_t free_bytes;
    int64_t budget;
  };
  const TCase cases[] = {
      {0xFFFFFFFFu, 256 * kMiB},  // reads as 1 GiB, half cut to 256 MiB
      {3000u * kMiB, 256 * kMiB},
      {100 * kMiB, 50 * kMiB},
      {20 * kMiB, 16 * kMiB},
      {0, 16 * kMiB},
  };
  for (const TCase& c : cases) EXPECT_EQ(ImageCacheBudgetForFree(c.free_bytes), c.budget) << c.free_bytes;
  EXPECT_GT(GetFreePhysMemory(), 0u);
}

TEST(StartupHelpers, NextScriptIsCutAtACharacterBoundary) {
  std::string name(258, 'a');
  name += "\x82\xa0";  // a two-byte character across the 259-byte limit
  SetNextScript(name.c_str());
  EXPECT_EQ(std::string(GetNextScript()), std::string(258, 'a'));
  SetNextScript("title");
  EXPECT_STREQ(GetNextScript(), "title");
  SetNextScript("");
}

}  // namespace
