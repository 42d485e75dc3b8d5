// Play-throughs of the demo game, as players would play it, through the real
// executable (`ovrani --headless`, on the virtual clock) in both of its
// layouts: the folders (development mode) and the archives (release mode).
//
// A first run plays by the keyboard: the title's arrows and Enter, every
// page, a quick save from the main menu, the backlog (Page Up), the choice,
// a save from the game menu, auto mode to the ending, the title again, and
// full screen (F4) and back. Frames at fixed pump numbers are compared with
// the expected frames in tests/playthrough/frames (half size, reviewed by
// eye); what the null sound device played is checked for the music, the
// knock and the voice at their times. A second run loads the save from the
// title and must land on the page it was made on with the same screen, then
// turns off the quick-load question in the configuration dialog from the
// game menu, quick-loads, skips the read pages to the choice and plays the other road to
// the ending by the mouse, and quits from the title. A game pad plays the
// other road from a new game. Then the game is killed (SIGKILL) while it
// writes a save over the first: the slot must still load, as the old save
// or, when the write was done, the new one. Last, the demo plays itself to
// its end under SDL's off-screen driver, in a real window on the real clock.
//
// A frame that does not match writes the frame and a difference image next
// to the test log (Testing/playthrough-*.png in the build folder).
// OVRANI_UPDATE_FRAMES=1 writes the frames seen as the new expected ones.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/lib/host.h"

extern char** environ;

namespace {

// Keys, by their virtual-key codes.
constexpr int kEnter = 0x0D, kEscape = 0x1B, kPageUp = 0x21, kUp = 0x26, kDown = 0x28, kF4 = 0x73, kF10 = 0x79;
// The main menu's quick save and quick load.
constexpr int kMenuQuickSave = 40045, kMenuQuickLoad = 40046;
// The screen options dialog, its "常に手前に表示" box and OK.
constexpr int kMenuScreenOptions = 40034, kTopmostBox = 1005, kOk = 1;

// Lines of an input script (docs/input-script.md).
std::string Key(int frame, int vk) {
  return std::to_string(frame) + " key " + std::to_string(vk) + "\n" + std::to_string(frame + 1) + " keyup " +
         std::to_string(vk) + "\n";
}
// The pointer moved to (x, y), then a left click there.
std::string Click(int frame, int x, int y) {
  const std::string at = " " + std::to_string(x) + " " + std::to_string(y) + "\n";
  return std::to_string(frame) + " move" + at + std::to_string(frame + 5) + " down left" + at +
         std::to_string(frame + 6) + " up left" + at;
}
// The pad's second button (Enter) or first (Escape) pressed and let go, or
// its stick pushed down or up and let go.
constexpr int kPadEnter = 2, kPadEscape = 1;
std::string PadButton(int frame, int button) {
  return std::to_string(frame) + " pad 0 32767 32767 " + std::to_string(button) + "\n" + std::to_string(frame + 3) +
         " pad 0 32767 32767 0\n";
}
std::string PadStick(int frame, bool down) {
  return std::to_string(frame) + " pad 0 32767 " + (down ? "65535" : "0") + " 0\n" + std::to_string(frame + 3) +
         " pad 0 32767 32767 0\n";
}

struct TShot {
  const char* name;  // the expected frame tests/playthrough/frames/NAME.png
  int frame;
};

// The first run, by the keyboard. The title: Down to Load, Up back to New
// game, Enter. Page 1; the knock and the heroine's entrance, page 2 with her
// voice; page 3 with its inline commands and a kinsoku break, quick-saved
// from the main menu (F10); Page Up shows page 2 from the backlog, Enter
// comes back to page 3 as the backlog replays it, without its colour. The
// choice: Down, Up, Enter: the park, and a movie on the way. The game menu (Escape),
// whose cursor stands where the keys last put the pointer (on Auto): Up, Up,
// Save. The next window; the menu again: Down, Down to Auto; auto mode reads
// on to the ending and the title, now with its cursor on Load. F4: full
// screen; F4: the window again. The run's last pump closes the window and
// confirms, as a user would.
// The park is taken at pump 820; the movie on the way puts off what follows
// by kMovie pumps.
constexpr int kParkTaken = 820, kMovie = 150;
constexpr int After(int frame) { return frame > kParkTaken + 10 ? frame + kMovie : frame; }
std::string FirstRun(int before = 1000000) {
  const std::pair<int, int> keys[] = {
      {60, kDown},    {90, kUp},      {120, kEnter},  {240, kEnter},  {380, kEnter}, {500, kF10},
      {540, kPageUp}, {600, kEnter},  {640, kEnter},  {760, kDown},   {790, kUp},    {kParkTaken, kEnter},
      {1000, kEscape}, {1020, kUp},   {1035, kUp},    {1060, kEnter}, {1100, kEnter}, {1200, kEscape},
      {1220, kDown},  {1235, kDown},  {1250, kEnter}, {1750, kF4},    {1850, kF4}};
  std::string input;
  for (const auto& [frame, vk] : keys)
    if (After(frame) < before) input += Key(After(frame), vk);
  return input;
}
const TShot kFirstShots[] = {{"title", 50},
                             {"title_arrow", 80},
                             {"page1", 230},
                             {"page2", 370},
                             {"page3", 490},
                             {"backlog", 570},
                             {"page3_replayed", 630},
                             {"choice", 750},
                             {"movie", kParkTaken + 60},
                             {"park", After(990)},
                             {"menu", After(1045)},
                             {"bench", After(1190)},
                             {"ending", After(1400)},
                             {"title_load", After(1700)}};
constexpr int kFirstRunFrames = After(1950);
constexpr size_t kParkShot = 9;
// Full screen between the two F4 presses, the window after.
constexpr int kFullScreenFrame = After(1800), kWindowAgainFrame = After(1900);

// The second run: Load, the title's first choice now; the park page as
// saved. The game menu (Escape), a click on its last item: the configuration
// dialog, where the player turns off the question before a quick load (on
// its first page, "システム") and presses OK. Quick load (F10): page 3, with
// no question now. The game menu again, with its cursor under the pointer on
// the last item: Up twice to Skip: the read pages go by to the choice, where
// skipping stops; its cursor stands where the keys last put the pointer. The mouse: the
// other item of the choice; clicks through the pages and the ending; on the
// title, a click on Quit ends the run.
std::string SecondRun() {
  return Key(60, kEnter) + Key(170, kEscape) + Click(190, 330, 283) + Key(240, kF10) + Key(390, kEscape) +
         Key(410, kUp) + Key(425, kUp) + Key(460, kEnter) + Click(560, 320, 188) + Click(700, 320, 400) +
         Click(810, 320, 400) + Click(920, 320, 400) + Click(1140, 320, 360);
}
// What the player does in the configuration dialog: its first page, the
// quick-load question's box cleared, OK.
const std::vector<std::string> kConfigAnswers = {"--dialog-select=1048:0", "--dialog-check=1006:0", "--dialog-click=1"};
const TShot kSecondShots[] = {{"title_load", 50}, {"park", 150}, {"menu_config", 185},
                              {"page3", 370},     {"choice_home", 540}, {"home", 690}};
constexpr int kSecondRunFrames = 1340;
constexpr size_t kLoadedParkShot = 1;

// A game pad, from a new game: the second button through the title and the
// pages, the stick down to the other item of the choice, the first button
// opens the game menu and closes it again; on to the ending and the title,
// the stick down twice to Quit and the second button.
std::string PadRun() {
  return "10 pad-plug\n" + PadButton(60, kPadEnter) + PadButton(240, kPadEnter) + PadButton(380, kPadEnter) +
         PadButton(520, kPadEnter) + PadStick(640, true) + PadButton(670, kPadEnter) + PadButton(800, kPadEscape) +
         PadButton(840, kPadEscape) + PadButton(900, kPadEnter) + PadButton(1000, kPadEnter) +
         PadButton(1100, kPadEnter) + PadStick(1300, true) + PadStick(1330, true) + PadButton(1360, kPadEnter);
}
const TShot kPadShots[] = {{"choice", 630}, {"home", 790}, {"home_menu", 830}, {"home", 890}};
constexpr int kPadRunFrames = 1500;

// The runs around a kill: the first run up to its save; then a run that
// loads it (Load is the title's first choice now), reads on to the ending's
// page and saves there over it, and is killed while the file is written;
// then a run that loads the slot again.
std::string UpToTheSave() { return FirstRun(After(1100)); }
constexpr int kUpToTheSaveFrames = After(1090);
std::string SaveAgain() {
  return Key(60, kEnter) + Key(150, kEnter) + Key(250, kEnter) + Key(350, kEscape) + Key(370, kEnter);
}
constexpr int kSaveAgainFrames = 500;
std::string LoadOnly() { return Key(60, kEnter); }
const TShot kLoadedShot[] = {{"loaded", 150}};
const TShot kNoShots[] = {{"none", 0}};

std::string SourceFile(const std::string& relative) {
  const char* src = getenv("OVRANI_SOURCE_DIR");
  return std::string(src ? src : ".") + "/" + relative;
}

std::string Binary() {
  const char* binary = getenv("OVRANI_BINARY");
  return binary ? binary : OVRANI_BINARY_DEFAULT;
}

// The demo's layouts lie beside the executable: demo/dev and demo/release.
std::string DemoLayout(const std::string& layout) {
  const std::string binary = Binary();
  return binary.substr(0, binary.rfind('/')) + "/demo/" + layout;
}

std::string Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

bool HavePillow() { return RunHostProgram({Python(), "-c", "import PIL.Image"}) == 0; }

// An RGB picture, 3 bytes a pixel, rows top down.
struct TPicture {
  int w = 0, h = 0;
  std::string rgb;
  const unsigned char* At(int x, int y) const {
    return reinterpret_cast<const unsigned char*>(rgb.data()) + 3 * (static_cast<size_t>(y) * w + x);
  }
};

bool ReadPpm(const std::string& path, TPicture* out) {
  std::string bytes;
  if (!ReadHostFile(path.c_str(), &bytes)) return false;
  int w = 0, h = 0, max = 0, used = 0;
  if (sscanf(bytes.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || w <= 0 || h <= 0 || max != 255) return false;
  const size_t start = static_cast<size_t>(used) + 1;
  if (bytes.size() < start + 3 * static_cast<size_t>(w) * h) return false;
  out->w = w;
  out->h = h;
  out->rgb = bytes.substr(start, 3 * static_cast<size_t>(w) * h);
  return true;
}

// Pillow's reading of a PNG file.
bool ReadPng(const std::string& path, const std::string& scratch, TPicture* out) {
  const int rc = RunHostProgram({Python(), "-c",
                                 "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
                                 "sys.stdout.buffer.write(b'%d %d\\n' % im.size + im.tobytes())\n",
                                 path},
                                scratch);
  std::string bytes;
  if (rc != 0 || !ReadHostFile(scratch.c_str(), &bytes)) return false;
  // "W H\n", then the pixels (whose first bytes may look like blanks).
  const size_t eol = bytes.find('\n');
  int w = 0, h = 0;
  if (eol == std::string::npos || sscanf(bytes.substr(0, eol).c_str(), "%d %d", &w, &h) != 2 || w <= 0 || h <= 0)
    return false;
  if (bytes.size() != eol + 1 + 3 * static_cast<size_t>(w) * h) return false;
  out->w = w;
  out->h = h;
  out->rgb = bytes.substr(eol + 1);
  return true;
}

// Writes the picture as a PNG file through Pillow.
bool WritePng(const TPicture& picture, const std::string& path) {
  const std::string raw = path + ".rgb";
  if (!WriteHostFile(raw.c_str(), picture.rgb)) return false;
  const int rc = RunHostProgram(
      {Python(), "-c",
       "import sys\nfrom PIL import Image\n"
       "Image.frombytes('RGB', (int(sys.argv[2]), int(sys.argv[3])), open(sys.argv[1], 'rb').read()).save(sys.argv[4])\n",
       raw, std::to_string(picture.w), std::to_string(picture.h), path});
  unlink(raw.c_str());
  return rc == 0;
}

constexpr int kClientW = 640, kClientH = 480;

// The game's client area (the top-left of the frame: a development window
// is taller) at half size, each pixel the mean of four.
TPicture HalfClient(const TPicture& frame) {
  TPicture half;
  half.w = kClientW / 2;
  half.h = kClientH / 2;
  half.rgb.resize(3 * static_cast<size_t>(half.w) * half.h);
  for (int y = 0; y < half.h; ++y) {
    for (int x = 0; x < half.w; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int sum = frame.At(2 * x, 2 * y)[c] + frame.At(2 * x + 1, 2 * y)[c] + frame.At(2 * x, 2 * y + 1)[c] +
                        frame.At(2 * x + 1, 2 * y + 1)[c];
        half.rgb[3 * (static_cast<size_t>(y) * half.w + x) + c] = static_cast<char>((sum + 2) / 4);
      }
    }
  }
  return half;
}

// Pixels that differ by more than this in some channel count as different;
// a frame may have this many of them (a glyph's edge drawn by another
// FreeType build, say), far fewer than one missing character makes.
constexpr int kChannelTolerance = 40;
constexpr int kDifferentPixelsAllowed = 24;

// The count of different pixels, and a picture of them: the expected frame
// darkened, the different pixels red.
int Difference(const TPicture& want, const TPicture& got, TPicture* diff) {
  *diff = want;
  int count = 0;
  for (int y = 0; y < want.h; ++y) {
    for (int x = 0; x < want.w; ++x) {
      const unsigned char* a = want.At(x, y);
      const unsigned char* b = got.At(x, y);
      int worst = 0;
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(a[c] - b[c]));
      char* d = diff->rgb.data() + 3 * (static_cast<size_t>(y) * want.w + x);
      if (worst > kChannelTolerance) {
        ++count;
        d[0] = static_cast<char>(255);
        d[1] = d[2] = 0;
      } else {
        for (int c = 0; c < 3; ++c) d[c] = static_cast<char>(a[c] / 3);
      }
    }
  }
  return count;
}

// The left and right samples of the null device's capture (a 44-byte-head
// WAV file, 16-bit stereo).
struct TCapture {
  int rate = 0;
  std::vector<float> left, right;
};

bool ReadCapture(const std::string& path, TCapture* out) {
  std::string bytes;
  if (!ReadHostFile(path.c_str(), &bytes) || bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) return false;
  auto u = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return v;
  };
  if (u(22, 2) != 2 || u(34, 2) != 16) return false;
  out->rate = static_cast<int>(u(24, 4));
  for (size_t at = 44; at + 4 <= bytes.size(); at += 4) {
    out->left.push_back(static_cast<int16_t>(u(at, 2)) / 32768.0f);
    out->right.push_back(static_cast<int16_t>(u(at + 2, 2)) / 32768.0f);
  }
  return out->rate > 0;
}

// The amplitude of one frequency in samples [from, from + n) (Goertzel): 1
// for a full-scale sine of that frequency.
double Tone(const std::vector<float>& s, size_t from, size_t n, double hz, int rate) {
  if (n == 0 || from + n > s.size()) return 0;
  const double k = 2 * std::cos(2 * M_PI * hz / rate);
  double a = 0, b = 0;
  for (size_t i = 0; i < n; ++i) {
    const double c = s[from + i] + k * a - b;
    b = a;
    a = c;
  }
  return 2 * std::sqrt(std::max(0.0, a * a + b * b - k * a * b)) / static_cast<double>(n);
}

// The picture of a frame at (left, top), the game's size.
TPicture Crop(const TPicture& frame, int left, int top) {
  TPicture out;
  out.w = kClientW;
  out.h = kClientH;
  for (int y = 0; y < kClientH; ++y)
    out.rgb.append(frame.rgb, 3 * (static_cast<size_t>(top + y) * frame.w + left), 3 * static_cast<size_t>(kClientW));
  return out;
}

class Playthrough : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed";
    // Beside the test log (ctest's Testing folder), so that a failing frame
    // is easy to find; the next run starts afresh.
    const std::string binary = Binary();
    // Each test has its own folder: ctest runs them side by side.
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    test = test.substr(0, test.find('/'));
    root_ = binary.substr(0, binary.rfind('/')) + "/Testing/playthrough-" + GetParam() + "-" + test;
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    std::filesystem::create_directories(root_ + "/settings/OVRANI_DEMO/DEMO");
    std::filesystem::create_directories(root_ + "/run");
    chmod((root_ + "/run").c_str(), 0700);
    game_ = root_ + "/game";
    std::filesystem::copy(DemoLayout(GetParam()), game_, std::filesystem::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << "the demo is not built: " << DemoLayout(GetParam()) << ": " << ec.message();
    // Saves from a game played there by hand are not this test's.
    std::filesystem::remove_all(game_ + "/savedata", ec);
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(root_).parent_path())) {
      if (entry.path().string().rfind(root_ + "-", 0) == 0) std::filesystem::remove(entry.path(), ec);
    }
    setenv("OVRANI_SETTINGS_DIR", (root_ + "/settings").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
  }

  // The player's settings, as the settings file holds them ("Key=value" lines).
  void Settings(const std::string& lines) {
    ASSERT_TRUE(WriteHostFile((root_ + "/settings/OVRANI_DEMO/DEMO/settings.ini").c_str(), lines));
  }

  std::string FramePath(const std::string& run, const TShot& shot) const {
    return root_ + "/" + run + "-" + shot.name + "-" + std::to_string(shot.frame) + ".ppm";
  }
  std::string FramePath(const std::string& run, int frame) const {
    return root_ + "/" + run + "-" + std::to_string(frame) + ".ppm";
  }

  // The run's arguments: the input script, the frames to write, the sound.
  template <size_t S>
  std::vector<std::string> Args(const std::string& run, const std::string& input, const TShot (&shots)[S], int frames,
                                const std::vector<std::string>& extra) {
    const std::string script = root_ + "/" + run + ".input";
    EXPECT_TRUE(WriteHostFile(script.c_str(), input));
    std::vector<std::string> argv = {Binary(), "--headless", "--frames=" + std::to_string(frames),
                                     "--audio-capture=" + root_ + "/" + run + ".wav", "--input=" + script};
    for (const TShot& s : shots) argv.push_back("--dump-frame=" + FramePath(run, s) + "@" + std::to_string(s.frame));
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  }

  // Runs the game on the input script for `frames` pumps at most (the last
  // closes the window as a user would), writing the shots' frames and the
  // sound played; its exit code.
  template <size_t S>
  int Play(const std::string& run, const std::string& input, const TShot (&shots)[S], int frames,
           const std::vector<std::string>& extra = {}) {
    return RunHostProgram(Args(run, input, shots, frames, extra), "", game_);
  }

  // Starts the game as Play does, without waiting; its process id.
  pid_t Start(const std::string& run, const std::string& input, int frames) {
    std::vector<std::string> argv = Args(run, input, kNoShots, frames, {});
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, game_.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, (root_ + "/" + run + ".log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  // The picture against its expected frame.
  void CheckPicture(const std::string& run, const TShot& shot, const TPicture& got) {
    const std::string expected = SourceFile(std::string("tests/playthrough/frames/") + shot.name + ".png");
    if (getenv("OVRANI_UPDATE_FRAMES") != nullptr) {
      ASSERT_TRUE(WritePng(got, expected));
      return;
    }
    TPicture want;
    ASSERT_TRUE(ReadPng(expected, root_ + "/expected.rgb", &want)) << expected;
    ASSERT_EQ(want.w, got.w);
    ASSERT_EQ(want.h, got.h);
    TPicture diff;
    const int different = Difference(want, got, &diff);
    if (different > kDifferentPixelsAllowed) {
      const std::string stem = root_ + "-" + run + "-" + shot.name + "-" + std::to_string(shot.frame);
      WritePng(got, stem + "-got.png");
      WritePng(diff, stem + "-diff.png");
      ADD_FAILURE() << different << " pixels differ from " << expected << "; see " << stem << "-got.png and "
                    << stem << "-diff.png";
    }
  }

  // Each shot of the run against its expected frame.
  template <size_t S>
  void CheckShots(const std::string& run, const TShot (&shots)[S]) {
    for (const TShot& shot : shots) {
      SCOPED_TRACE(run + " run, frame " + std::to_string(shot.frame) + " (" + shot.name + ")");
      TPicture frame;
      ASSERT_TRUE(ReadPpm(FramePath(run, shot), &frame)) << "no frame was presented";
      ASSERT_GE(frame.w, kClientW);
      ASSERT_GE(frame.h, kClientH);
      CheckPicture(run, shot, HalfClient(frame));
    }
  }

  std::string root_, game_;
};

TEST_P(Playthrough, PlaysToTheEndWithItsPicturesAndSoundsAndTheSavesLoadInTheNextRun) {
  const TShot screen_modes[] = {{"full", kFullScreenFrame}, {"window", kWindowAgainFrame}};
  ASSERT_EQ(Play("first", FirstRun(), kFirstShots, kFirstRunFrames,
                 {"--menu-choose=" + std::to_string(kMenuQuickSave),
                  "--dump-frame=" + FramePath("first", screen_modes[0]) + "@" + std::to_string(kFullScreenFrame),
                  "--dump-frame=" + FramePath("first", screen_modes[1]) + "@" + std::to_string(kWindowAgainFrame)}),
            0);
  CheckShots("first", kFirstShots);
  EXPECT_TRUE(std::filesystem::exists(game_ + "/savedata/ovrani_0001.sav"));
  EXPECT_TRUE(std::filesystem::exists(game_ + "/savedata/ovrani_quick1.sav"));

  // F4: the screen is the whole (larger) display with the game's picture in
  // its middle, the title as before; F4 again: the window as it was.
  {
    SCOPED_TRACE("full screen");
    TPicture full, window;
    ASSERT_TRUE(ReadPpm(FramePath("first", screen_modes[0]), &full));
    ASSERT_TRUE(ReadPpm(FramePath("first", screen_modes[1]), &window));
    EXPECT_GT(full.w, window.w);
    EXPECT_GT(full.h, window.h);
    ASSERT_GE(full.w, kClientW);
    ASSERT_GE(full.h, kClientH);
    // The game's picture: the box of what is not the black around it.
    int left = full.w, top = full.h, right = -1, bottom = -1;
    for (int y = 0; y < full.h; ++y) {
      for (int x = 0; x < full.w; ++x) {
        const unsigned char* p = full.At(x, y);
        if (std::max({p[0], p[1], p[2]}) <= 8) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    ASSERT_EQ(right - left + 1, kClientW);
    ASSERT_EQ(bottom - top + 1, kClientH);
    CheckPicture("first", {"title_load", kFullScreenFrame}, HalfClient(Crop(full, left, top)));
    CheckPicture("first", {"title_load", kWindowAgainFrame}, HalfClient(window));
  }

  // The sounds, by the pump they start at. On the virtual clock every pump
  // is about the same stretch of time (16 ms and the frame loop's pause of at
  // most 1 ms): the capture's length over the run's pumps, within a tenth of
  // a second.
  TCapture capture;
  ASSERT_TRUE(ReadCapture(root_ + "/first.wav", &capture));
  const double pump = static_cast<double>(capture.left.size()) / kFirstRunFrames;
  const size_t window = static_cast<size_t>(4 * pump);
  auto tone = [&](const std::vector<float>& s, int frame, double hz) {
    return Tone(s, static_cast<size_t>(frame * pump), window, hz, capture.rate);
  };
  auto onset = [&](const std::vector<float>& s, int from, int to, double hz) {
    for (int f = from; f < to; ++f)
      if (tone(s, f, hz) > 0.02) return f;
    return -1;
  };
  // Silence on the title; the music's intro (440 Hz left, 660 Hz right)
  // from New game on, its loop (550 Hz right) after the intro's two
  // seconds, with 440 Hz all along.
  EXPECT_LT(tone(capture.left, 50, 440), 0.005);
  const int music = onset(capture.left, 50, 240, 440);
  EXPECT_GE(music, 114);
  EXPECT_LE(music, 128);
  const int second = static_cast<int>(capture.rate / pump);  // pumps in a second
  EXPECT_GT(tone(capture.right, music + second, 660), 0.02);
  EXPECT_LT(tone(capture.right, music + second, 550), 0.005);
  EXPECT_GT(tone(capture.right, music + 3 * second, 550), 0.01);
  EXPECT_LT(tone(capture.right, music + 3 * second, 660), 0.005);
  EXPECT_GT(tone(capture.left, After(900), 440), 0.02);
  // The movie's 880 Hz tone while it plays, over the music, and not before.
  EXPECT_LT(tone(capture.left, kParkTaken - 20, 880), 0.005);
  EXPECT_GT(tone(capture.left, kParkTaken + 60, 880), 0.02);
  EXPECT_LT(tone(capture.left, After(990), 880), 0.005);
  // The knock (1200 Hz) right after page 1; the voice (330 Hz) as page 2
  // begins, after the heroine's entrance (a wait of half a second and a
  // move of 0.6 s); said once.
  const int knock = onset(capture.left, 200, 400, 1200);
  EXPECT_GE(knock, 234);
  EXPECT_LE(knock, 248);
  const int voice = onset(capture.left, 200, 500, 330);
  EXPECT_GE(voice, knock + second);
  EXPECT_LE(voice, knock + 3 * second / 2);
  EXPECT_LT(tone(capture.left, voice + 4 * second, 330), 0.005);

  // The second run loads the save from the title and lands on the page it
  // was made on, with the same screen; then the quick save, skipping, the
  // mouse and Quit.
  const std::string end = FramePath("second", kSecondRunFrames - 10);
  std::vector<std::string> second_args = {"--menu-choose=" + std::to_string(kMenuQuickLoad),
                                     "--dump-frame=" + end + "@" + std::to_string(kSecondRunFrames - 10)};
  second_args.insert(second_args.end(), kConfigAnswers.begin(), kConfigAnswers.end());
  ASSERT_EQ(Play("second", SecondRun(), kSecondShots, kSecondRunFrames, second_args), 0);
  CheckShots("second", kSecondShots);
  EXPECT_FALSE(std::filesystem::exists(end)) << "Quit on the title did not end the game";
  std::string settings;
  ASSERT_TRUE(ReadHostFile((root_ + "/settings/OVRANI_DEMO/DEMO/settings.ini").c_str(), &settings));
  EXPECT_NE(settings.find("QuickloadFailsafe=0\n"), std::string::npos) << settings;
  TPicture saved, loaded, diff;
  ASSERT_TRUE(ReadPpm(FramePath("first", kFirstShots[kParkShot]), &saved));
  ASSERT_TRUE(ReadPpm(FramePath("second", kSecondShots[kLoadedParkShot]), &loaded));
  EXPECT_LE(Difference(HalfClient(saved), HalfClient(loaded), &diff), kDifferentPixelsAllowed);
}

TEST_P(Playthrough, AGamePadPlaysTheOtherRoadAndQuits) {
  // The player has chosen to play with the pad (the main menu's joystick item).
  Settings("JoyUse=1\n");
  const std::string end = FramePath("pad", kPadRunFrames - 10);
  ASSERT_EQ(Play("pad", PadRun(), kPadShots, kPadRunFrames,
                 {"--dump-frame=" + end + "@" + std::to_string(kPadRunFrames - 10)}),
            0);
  CheckShots("pad", kPadShots);
  EXPECT_FALSE(std::filesystem::exists(end)) << "Quit on the title did not end the game";
}

// A configuration dialog from the menu: the screen options (its menu
// command, which the demo's menu bar has no item for), "常に手前に表示"
// ticked by the scripted user, OK. The choice is kept in the settings.
TEST_P(Playthrough, TheScreenOptionsFromTheMenuKeepTheirChoice) {
  ASSERT_EQ(Play("config", "", kNoShots, 120,
                 {"--menu=" + std::to_string(kMenuScreenOptions) + "@60",
                  "--dialog-check=" + std::to_string(kTopmostBox) + ":1", "--dialog-click=" + std::to_string(kOk)}),
            0);
  std::string settings;
  ASSERT_TRUE(ReadHostFile((root_ + "/settings/OVRANI_DEMO/DEMO/settings.ini").c_str(), &settings));
  EXPECT_NE(settings.find("TOPMOST=1\n"), std::string::npos) << settings;
}

// How the first frame after a load compares with an expected frame: the
// count of different pixels.
int DifferenceFrom(const std::string& ppm, const char* expected_name, const std::string& scratch) {
  TPicture frame, want, diff;
  if (!ReadPpm(ppm, &frame) || frame.w < kClientW || frame.h < kClientH) return -1;
  if (!ReadPng(SourceFile(std::string("tests/playthrough/frames/") + expected_name + ".png"), scratch, &want)) return -1;
  return Difference(want, HalfClient(frame), &diff);
}

TEST_P(Playthrough, AKillDuringASaveLeavesTheSlotLoadable) {
  ASSERT_EQ(Play("first", UpToTheSave(), kNoShots, kUpToTheSaveFrames), 0);
  const std::string slot = game_ + "/savedata/ovrani_0001.sav", temp = slot + ".tmp";
  std::string old_save;
  ASSERT_TRUE(ReadHostFile(slot.c_str(), &old_save));
  // The kill comes as soon as the temporary file of the new save appears; on
  // a busy machine the write may be over by then, so the game is run again
  // until one kill has come in the middle of it.
  int interrupted = 0;
  for (int attempt = 0; attempt < 30 && interrupted == 0; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    // Every attempt starts from the first save: a save the last attempt
    // finished is on the ending's page, whence the keys below lead elsewhere.
    ASSERT_TRUE(WriteHostFile(slot.c_str(), old_save));
    std::string now;
    ASSERT_TRUE(ReadHostFile(slot.c_str(), &now));
    // What a kill left behind: the writer truncates it without creating it,
    // which the watch below would not see.
    std::filesystem::remove(temp);
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, (game_ + "/savedata").c_str(), IN_CREATE), 0);
    const pid_t pid = Start("again", SaveAgain(), kSaveAgainFrames);
    ASSERT_GT(pid, 0);
    bool killed = false, written = false, ended = false;
    int status = 0;
    // Reads what the watch has seen; kills the game at the temporary file's
    // creation while it still runs.
    auto look = [&] {
      alignas(inotify_event) char events[4096];
      const ssize_t n = read(watch, events, sizeof events);
      for (ssize_t at = 0; at < n && !written;) {
        const inotify_event* e = reinterpret_cast<const inotify_event*>(events + at);
        if (e->len > 0 && std::string(e->name) == "ovrani_0001.sav.tmp") {
          written = true;
          if (!ended) killed = kill(pid, SIGKILL) == 0;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    };
    while (!written) {
      if (waitpid(pid, &status, WNOHANG) != 0) {
        // The game may have saved and ended between two looks: what the
        // watch saw meanwhile still counts.
        ended = true;
        look();
        break;
      }
      pollfd p{watch, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) look();
    }
    if (!ended) waitpid(pid, &status, 0);
    close(watch);
    ASSERT_TRUE(written) << "the save was never written";
    // Killed, or ended on its own (before the kill came) without a fault.
    ASSERT_TRUE(killed ? WIFSIGNALED(status) || WIFEXITED(status) : WIFEXITED(status));
    if (WIFEXITED(status)) {
      ASSERT_EQ(WEXITSTATUS(status), 0);
    }
    // Killed before the rename: the old save is there as it was.
    std::string after;
    ASSERT_TRUE(ReadHostFile(slot.c_str(), &after));
    const bool cut = std::filesystem::exists(temp);
    if (cut) {
      EXPECT_EQ(after, now);
      ++interrupted;
    } else {
      EXPECT_NE(after, old_save);
    }
    // Either way the slot loads: the park page as first saved, or the
    // ending's page when the new save was complete.
    ASSERT_EQ(Play("loaded", LoadOnly(), kLoadedShot, 200), 0);
    const std::string frame = FramePath("loaded", kLoadedShot[0]);
    const int park = DifferenceFrom(frame, "park", root_ + "/expected.rgb");
    const int ending = DifferenceFrom(frame, "ending_loaded", root_ + "/expected.rgb");
    ASSERT_GE(park, 0);
    ASSERT_GE(ending, 0);
    EXPECT_TRUE(after == old_save ? park <= kDifferentPixelsAllowed : ending <= kDifferentPixelsAllowed)
        << "the loaded game is on neither saved page (" << park << " and " << ending << " pixels differ)";
  }
  EXPECT_GT(interrupted, 0) << "no kill came while the save was written";
}

// tools/demo.sh --unattended: the demo plays itself (its "Autoplay"
// setting) in a real window under SDL's off-screen and dummy sound drivers,
// on the real clock, and quits from the title once it is back from its
// ending, without a script error.
TEST_P(Playthrough, PlaysItselfToItsEndInARealWindowUnattended) {
  Settings("Autoplay=1\n");
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_EQ(RunHostProgram({Binary()}, "", game_), 0);
  EXPECT_TRUE(std::filesystem::exists(game_ + "/savedata/ovrani_readmark.oss")) << "no page was read";
  EXPECT_FALSE(std::filesystem::exists(game_ + "/debugout.log"));
  EXPECT_FALSE(std::filesystem::exists(game_ + "/savedata/debugout.log"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, Playthrough, ::testing::Values("dev", "release"));

}  // namespace
