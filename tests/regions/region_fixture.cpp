/*
 * Runs a small script through the program's own frame loop and collects what its callbacks report.
 * Pump, installed as the loop's message hook, first performs the input queued for the current
 * frame, then lets the window messages through. Each callback in the listing that Play builds
 * passes its arguments to a built-in added for the tests, which appends them to a shared list that
 * Records filters by tag. The frame counter, the queue and that list are globals because the hook
 * and the built-in are plain functions, so SetUp empties them, and input is queued before Play.
 */
#include "region_fixture.h"

#include <map>
#include <ostream>

#include "files/env.h"
#include "graphics/page.h"
#include "graphics/screen.h"
#include "platform/window.h"
#include "shell/click_regions.h"
#include "shell/input.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "tools/lib/ovoasm.h"

namespace {

// CallbackListing spells this key as the literal 0x20 in its text, so the two have to change
// together.
constexpr uint32_t kRecKey = 0x20;

const TCallback kCallbacks[] = {
    {"hover", kHover, 5},
    {"leave", kLeave, 5},
    {"click", kClick, 5},
    {"decide", kDecide, 2},
    {"cancel", kCancel, 2},
    {"skip", kSkip, 2},
    {"keys", kKeys, 3},
    {"per_poll", kPerPoll, 4},
    {"moved", kMoved, 4},
    {"wheel", kWheel, 3},
    {"l_held", kLeftHeld, 2},
    {"l_click", kLeftClick, 2},
    {"l_double", kLeftDouble, 2},
    {"l_drag_start", kLeftDragStart, 2},
    {"l_drag_move", kLeftDragMove, 2},
    {"l_drag_end", kLeftDragEnd, 2},
    {"l_drag_cancelled", kLeftDragCancelled, 2},
    {"r_held", kRightHeld, 2},
    {"r_click", kRightClick, 2},
    {"r_double", kRightDouble, 2},
    {"r_drag_start", kRightDragStart, 2},
    {"r_drag_move", kRightDragMove, 2},
    {"r_drag_end", kRightDragEnd, 2},
    {"r_drag_cancelled", kRightDragCancelled, 2},
};

int g_frame = 0;
std::map<int, std::vector<std::function<void()>>> g_actions;
std::vector<TRecord> g_records;

// Argument 1 is the value pushed last, which is the tag; 2 to argc are then the callback's
// arguments, first to last.
int Rec(TArgs& a) {
  TRecord r{g_frame, a.Int(1), {}};
  for (int k = 2; k <= a.argc; ++k) r.args.push_back(a.Int(k));
  g_records.push_back(r);
  PushInt(0);
  return 0;
}

// Actions run before PumpMessages so that their events are handled in the same frame. The counter
// rises afterwards, so what the script records after the pump of frame 0 is stamped 1. An action
// may queue more for later frames but not for its own, whose vector is being walked.
int Pump() {
  auto it = g_actions.find(g_frame);
  if (it != g_actions.end())
    for (auto& action : it->second) action();
  int n = PumpMessages();
  ++g_frame;
  return n;
}

// A callback records its tag and its arguments: the first of the list lies
// on top (slot -2), the last deepest.
std::string CallbackListing(const TCallback& c) {
  std::string out = std::string(".func ") + c.name + " " + c.name + "\n" + c.name + ":\n";
  // Pushing the deepest argument first keeps the order: "decide" (tag 4, two arguments) loads
  // slots -3 and -2, pushes 4 and passes 3 values, so Rec sees 4, slot -2, slot -3.
  for (int slot = -(c.argc + 1); slot <= -2; ++slot) out += "    load int _a slot=" + std::to_string(slot) + "\n";
  out += "    push.i " + std::to_string(c.tag) + "\n    builtin.drop 0x20 " + std::to_string(c.argc + 1) +
         "\n    push.i 0\n    ret\n";
  return out;
}

}  // namespace

// A failed comparison prints records through this; the frame is shown although operator== ignores
// it.
std::ostream& operator<<(std::ostream& os, const TRecord& r) {
  os << "{" << r.tag << ":";
  for (int32_t v : r.args) os << " " << v;
  return os << " @" << r.frame << "}";
}

void RegionTest::SetUp() {
  RunTest::SetUp();
  g_frame = 0;
  g_actions.clear();
  g_records.clear();
  AddExtraBuiltin({"rec", kRecKey, TBuiltinKind::Standard, Rec});
  SetClientSize(kGameW, kGameH);
  HeadlessResetWindows();
  ResetMainWindowState();
  ResetInputForTest();
  ResetClickRegionsForTest();
  InstallClickRegions();
  ASSERT_TRUE(RegisterMainWindowClass(nullptr));
  w_ = CreateMainWindow("regions", 0, 0, 0, kGameW, kGameH);
  ASSERT_NE(w_, nullptr);
  ShowWindow(w_, SW_SHOW);
  SetFocus(w_);
  SetScreenPage(PageCreate32Clear(kGameW, kGameH, 1));
  SetInputLinks(StartupInputLinks());
  ResetInput();
  g_run_hooks.pump_messages = &Pump;
  g_run_hooks.latch_input = &LatchInput;
  g_run_hooks.take_input_trigger = &TakeInputTrigger;
  g_run_hooks.is_input_held = &IsInputHeld;
  // Handles the messages that creating and focusing the window raised. Calling PumpMessages and
  // not Pump leaves g_frame at 0.
  PumpMessages();
}

void RegionTest::TearDown() {
  ResetClickRegionsForTest();
  // The screen lets go of its page before PageFreeAll frees it.
  SetScreenPage(nullptr);
  PageFreeAll();
  HeadlessResetWindows();
  ResetMainWindowState();
  ResetInputForTest();
  ResetEnvForTest();
  RunTest::TearDown();
}

void RegionTest::SetView(double scale, int ox, int oy) {
  scale_ = scale;
  ox_ = ox;
  oy_ = oy;
  // Fractions are cut off: a scale of 1.33 gives 425 x 319. At scale 2 with offset (10, 20) the
  // client area is 660 x 520.
  int pw = static_cast<int>(kGameW * scale), ph = static_cast<int>(kGameH * scale);
  SetWindowPos(w_, nullptr, 0, 0, pw + 2 * ox, ph + 2 * oy, SWP_NOMOVE | SWP_NOZORDER);
  ScreenSetPresentSize(pw + 2 * ox, ph + 2 * oy, pw, ph, scale, scale);
  ScreenSetCenterOffset(ox, oy);
  RECT c{};
  GetClientRect(w_, &c);
  EXPECT_EQ(c.right, pw + 2 * ox);
  EXPECT_EQ(c.bottom, ph + 2 * oy);
}

int RegionTest::WinX(int gx) const { return ScreenXToWindow(gx); }
int RegionTest::WinY(int gy) const { return ScreenYToWindow(gy); }

void RegionTest::At(int frame, std::function<void()> action) { g_actions[frame].push_back(std::move(action)); }

void RegionTest::MoveTo(int frame, int gx, int gy) {
  // The point is converted when the frame comes, not when the move is queued, so the view in force
  // then counts.
  At(frame, [this, gx, gy] { HeadlessMouseMove(w_, WinX(gx), WinY(gy)); });
}

void RegionTest::Button(int frame, int button, bool down, int gx, int gy) {
  At(frame, [this, button, down, gx, gy] { HeadlessMouseButton(w_, button, down, WinX(gx), WinY(gy)); });
}

void RegionTest::Click(int frame, int button, int gx, int gy) {
  Button(frame, button, true, gx, gy);
  Button(frame + 1, button, false, gx, gy);
}

void RegionTest::Key(int frame, int vk) {
  At(frame, [this, vk] { HeadlessKeyDown(w_, vk); });
  At(frame + 1, [this, vk] { HeadlessKeyUp(w_, vk); });
}

void RegionTest::Play(const std::string& setup, int frames, const std::string& polls, const std::string& extra) {
  std::string poll_lines;
  if (polls.find('\n') != std::string::npos) poll_lines = polls;
  // A listing with line breaks was taken whole above, so the scan for names starts at the end and
  // does nothing.
  size_t start = poll_lines.empty() ? 0 : polls.size();
  while (start < polls.size()) {
    size_t end = polls.find(' ', start);
    if (end == std::string::npos) end = polls.size();
    if (end > start) poll_lines += "    builtin.drop " + polls.substr(start, end - start) + " 0\n";
    start = end + 1;
  }
  // The loop body runs before the count is tested, so `frames` has to be at least 1.
  std::string listing = ".lines 10\n.entry main\n.func \"$main@GLOBAL\" main\nmain:\n    line 1\n    locals int\n" +
                        setup + "    push.i " + std::to_string(frames) +
                        "\n    set.i int _n slot=0\nloop:\n" + poll_lines +
                        "    push.i 1\n    builtin.drop wait 1\n    load int _n pre-- slot=0\n    jt loop\n"
                        "    push.i 0\n    ret\n";
  for (const TCallback& c : kCallbacks) listing += CallbackListing(c);
  listing += extra;
  // A run before this one ended its main thread.
  main_ = FindThread(0) ? FindThread(0) : NewScriptThread(0);
  Load(listing);
  EXPECT_EQ(RunMainLoop(), kRunToStart);
}

std::vector<TRecord> RegionTest::Records(std::initializer_list<int> tags) const {
  std::vector<TRecord> out;
  for (const TRecord& r : g_records)
    for (int t : tags)
      if (r.tag == t) out.push_back(r);
  return out;
}

std::string RegionTest::Fn(const char* name) {
  uint32_t key = 0;
  AsmNameHash(name, &key);
  // The key is written as a signed 32-bit number: 0xFFFFFFFE becomes "push.i -2".
  return "push.i " + std::to_string(static_cast<int64_t>(static_cast<int32_t>(key)));
}
