// The script self-test of the movie built-ins: a game plays a window movie
// that stops the sounds and waits for its end, plays a page movie and reads
// its pixels, and leaves a last movie on the screen; the test then reads
// the last presented frame and what the null sound device played. A second
// test kills runs of the game during a movie start and checks that the next
// start steps the player choice down.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/selftest/selftest_game.h"
#include "tools/lib/host.h"
#include "tools/lib/moviegen.h"
#include "tools/lib/ovoasm.h"

extern char** environ;

namespace {

const char* kListing = R"(.lines 100
.entry main
.func "$init@GLOBAL" init
.func "$main@GLOBAL" main
init:
    push.i 0
    ret
main:
    line 1
    ; a window movie over (40, 30, 128, 96) that stops the sounds; its wait
    ; takes no clicks and ends with the movie, about three seconds on
    push.i 96
    push.i 128
    push.i 30
    push.i 40
    push.i 1
    push.s "first.mpg"
    builtin.drop movie_play 6
    builtin movie_stat 0
    push.i 1
    eq.i
    jf fail
    builtin get_frame_time 0
    set.i int #t0
    push.i 0
    builtin.drop movie_wait 1
    builtin movie_stat 0
    push.i 0
    eq.i
    jf fail
    builtin get_frame_time 0
    load int #t0
    sub.i
    push.i 2900
    ge.i
    jf fail
    ; the window goes (an MCI window left standing would take no new file)
    builtin.drop movie_stop 0
    line 30
    ; a page movie: a little over a second on, its page holds one of the
    ; pictures 24 to 29 (green 230, blue 40)
    push.i 0
    push.s "m.avi"
    builtin.drop movie_texture_play 2
    push.i 1050
    builtin.drop wait 1
    builtin movie_texture_frame 0
    set.i int #page
    load int #page
    push.i 0
    ne.i
    jf fail
    load int #page
    builtin page_len_x 1
    push.i 64
    eq.i
    jf fail
    push.i 24
    push.i 32
    load int #page
    builtin grp_point_get 3
    set.i int #c
    load int #c
    push.i 256
    div.i
    push.i 256
    mod.i
    push.i 214
    ge.i
    jf fail
    load int #c
    push.i 256
    div.i
    push.i 256
    mod.i
    push.i 247
    lt.i
    jf fail
    load int #c
    push.i 65536
    div.i
    push.i 57
    lt.i
    jf fail
    builtin movie_stat 0
    push.i 1
    eq.i
    jf fail
    builtin.drop movie_texture_stop 0
    builtin movie_texture_frame 0
    push.i 0
    eq.i
    jf fail
    line 80
    ; the last movie stays on the screen after its end
    push.i 96
    push.i 128
    push.i 30
    push.i 40
    push.i 0
    push.s "movie\\m.avi"
    builtin.drop movie_play 6
    push.i 1
    builtin.drop movie_wait 1
    builtin.drop 0x8D8FB32E 0
fail:
    line 99
    builtin.drop 0xBAD0BAD0 0
    ret
)";

class MovieSelfTest : public SelfTestGame {
 protected:
  void PutMovie(const std::string& name, const TTestMovie& m) {
    const std::string made = CachedTestMovie(m);
    ASSERT_FALSE(made.empty()) << "ffmpeg could not make the movie";
    std::filesystem::create_directories(root_ + "/movie");
    std::filesystem::copy_file(made, root_ + "/movie/" + name, std::filesystem::copy_options::overwrite_existing);
  }
  void PutMovies() {
    TTestMovie mpg;
    PutMovie("first.mpg", mpg);
    TTestMovie avi;
    avi.container = "avi";
    PutMovie("m.avi", avi);
  }
  std::string SettingsFile() const { return root_ + "/settings/SELFTEST/GAME/settings.ini"; }
  // The value of a setting as the file holds it ("" when absent).
  std::string Setting(const std::string& name) const {
    std::string text;
    ReadHostFile(SettingsFile().c_str(), &text);
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      if (line.compare(0, name.size() + 1, name + "=") == 0) {
        std::string v = line.substr(name.size() + 1);
        if (!v.empty() && v.back() == '\r') v.pop_back();
        return v;
      }
      at = end + 1;
    }
    return "";
  }
};

// Runs of the tone in a 44-byte-header WAV capture: their lengths in
// milliseconds (gaps of 50 ms or more part them).
std::vector<double> ToneRuns(const std::string& path) {
  std::string bytes;
  ReadHostFile(path.c_str(), &bytes);
  std::vector<double> runs;
  long first = -1, last = -1;
  for (size_t at = 44, frame = 0; at + 4 <= bytes.size(); at += 4, ++frame) {
    const int16_t left = static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
    if (std::abs(left) < 4000) continue;
    const long f = static_cast<long>(frame);
    if (last >= 0 && f - last > 2205) {
      runs.push_back((last - first) / 44.1);
      first = -1;
    }
    if (first < 0) first = f;
    last = f;
  }
  if (first >= 0) runs.push_back((last - first) / 44.1);
  return runs;
}

// The last presented frame's pixel, from the PPM dump (0x00RRGGBB).
uint32_t DumpPixel(const std::string& ppm, int x, int y) {
  std::string bytes;
  if (!ReadHostFile(ppm.c_str(), &bytes)) return 0xFFFFFFFF;
  int w = 0, h = 0, max = 0, used = 0;
  if (sscanf(bytes.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || x >= w || y >= h) return 0xFFFFFFFF;
  const size_t at = static_cast<size_t>(used) + 1 + (static_cast<size_t>(y) * w + x) * 3;
  if (at + 3 > bytes.size()) return 0xFFFFFFFF;
  return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 | static_cast<uint8_t>(bytes[at + 2]);
}

bool Near(uint32_t a, uint32_t b) {
  for (int s = 0; s < 24; s += 8) {
    if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > 14) return false;
  }
  return true;
}

TEST_F(MovieSelfTest, MoviesPlayThroughTheBuiltins) {
  PutMovies();
  // Both window players: the DirectShow kind (MOVIEMETHOD 1) and the MCI
  // kind (MOVIEMETHOD 0).
  for (const char* method : {"1", "0"}) {
    const std::string capture = root_ + "/capture.wav", frame = root_ + "/frame.ppm";
    ASSERT_EQ(RunGame(kListing, std::string("MOVIEMETHOD ") + method + "\n", 2000,
                      {"--audio-capture=" + capture, "--dump-frame=" + frame}),
              0)
        << "MOVIEMETHOD " << method;
    // The last picture (99-100 red, 120 green, 200 blue) in the movie's
    // rectangle, the black screen page around it.
    for (int x : {44, 104, 163}) {
      for (int y : {34, 78, 121}) EXPECT_TRUE(Near(DumpPixel(frame, x, y), TestMovieColour(74))) << x << " " << y;
    }
    EXPECT_EQ(DumpPixel(frame, 37, 78), 0u);
    EXPECT_EQ(DumpPixel(frame, 171, 78), 0u);
    // Each window movie's tone sounded for its second.
    std::vector<double> runs = ToneRuns(capture);
    int full = 0;
    for (double ms : runs) full += ms > 950 && ms < 1050;
    EXPECT_EQ(full, 2) << "MOVIEMETHOD " << method;
    EXPECT_EQ(Setting("AbnormalMovieTerminateFlg"), "0");
  }
}

// --- a crash during a movie start -------------------------------------------

// Starts the game with the SDL backend on the real clock (offscreen video,
// no sound device), as a player would run it.
pid_t StartRealRun(const std::string& folder) {
  const char* binary = getenv("OVRANI_BINARY");
  if (binary == nullptr) binary = OVRANI_BINARY_DEFAULT;
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::vector<char*> argv = {const_cast<char*>(binary), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  if (posix_spawn(&pid, binary, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Starts one movie after another, for ever.
const char* kStartsListing = R"(.lines 20
.entry main
.func "$init@GLOBAL" init
init:
    push.i 0
    ret
main:
again:
    line 1
    push.i 0
    push.s "m.avi"
    builtin.drop movie_play 2
    builtin.drop movie_stop 0
    push.i 10
    builtin.drop wait 1
    jmp again
)";

// Ends at once: a start that only makes the player choice.
const char* kExitListing = R"(.lines 5
.entry main
.func "$init@GLOBAL" init
init:
    push.i 0
    ret
main:
    line 1
    builtin.drop 0x8D8FB32E 0
)";

TEST_F(MovieSelfTest, ACrashDuringAMovieStartStepsThePlayerDown) {
  PutMovies();
  std::vector<uint8_t> starts;
  std::string error;
  ASSERT_TRUE(AssembleObject(kStartsListing, &starts, &error)) << error;
  // A first orderly run writes the game's files.
  ASSERT_EQ(RunGame(kExitListing), 0);
  ASSERT_EQ(Setting("MoviePlayMethod"), "");
  // With MOVIEMETHOD 1 and nothing stored the DirectShow kind plays; each
  // crash during its start steps the stored method: 3 (nothing stored) to
  // 1, 1 to 2, 2 to 0.
  for (const char* expected : {"1", "2", "0"}) {
    ASSERT_TRUE(WriteHostFile((root_ + "/fastdata/start.ovo").c_str(), std::string(starts.begin(), starts.end())));
    bool killed = false;
    for (int attempt = 0; attempt < 5 && !killed; ++attempt) {
      const pid_t pid = StartRealRun(root_);
      ASSERT_GT(pid, 0);
      // Killed the moment the flag says a start is under way.
      const int64_t until = NowMs() + 30000;
      while (NowMs() < until) {
        if (Setting("AbnormalMovieTerminateFlg") == "1") {
          kill(pid, SIGKILL);
          break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        usleep(500);
      }
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      killed = Setting("AbnormalMovieTerminateFlg") == "1";
    }
    ASSERT_TRUE(killed) << "no run was caught in a movie start";
    // The next start makes the choice and steps it down.
    ASSERT_EQ(RunGame(kExitListing), 0);
    EXPECT_EQ(Setting("MoviePlayMethod"), expected);
    EXPECT_EQ(Setting("AbnormalMovieTerminateFlg"), "0");
    // Method 0 plays nothing: no start sets the flag again.
    if (std::string(expected) == "0") break;
  }
}

}  // namespace
