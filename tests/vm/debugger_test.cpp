// The debugger link inside one process: the game's side runs the real
// interpreter on the test's thread, the debugger's side is a peer on a
// thread of its own that records what the game sends and answers each stop
// with the test's next actions.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "files/crc.h"
#include "platform/debug_link.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "run_fixture.h"
#include "shell/main_window.h"
#include "system/debugger.h"

namespace {

using Strings = std::vector<std::string>;

uint32_t Le32(const std::string& s, size_t at) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data() + at);
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
std::string Bytes32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  return s;
}
uint32_t NameKey(const char* name) { return Crc32String(name); }

// One thing the debugger does at a stop: send a message (and keep its
// result), put raw bytes on the socket, or close its end.
struct TAction {
  uint32_t msg = 0;
  uint32_t wp = 0;
  uint32_t lp = 0;
  std::string data;
  std::string raw;
  bool close = false;
};
TAction Msg(uint32_t msg, uint32_t wp = 0, uint32_t lp = 0, std::string data = "") {
  TAction a;
  a.msg = msg;
  a.wp = wp;
  a.lp = lp;
  a.data = std::move(data);
  return a;
}
TAction Raw(std::string bytes) {
  TAction a;
  a.raw = std::move(bytes);
  return a;
}
TAction CloseLink() {
  TAction a;
  a.close = true;
  return a;
}

class Peer {
 public:
  // `at_stops[i]` runs at the i-th stop; `at_ready` when the game is ready.
  explicit Peer(std::vector<std::vector<TAction>> at_stops, std::vector<TAction> at_ready = {})
      : at_stops_(std::move(at_stops)), at_ready_(std::move(at_ready)) {
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    game_fd = pair[1];
    end_.serve = &Serve;
    end_.context = this;
    EXPECT_TRUE(LinkEndOpen(&end_, pair[0]));
    thread_ = std::thread([this] { Loop(); });
  }
  ~Peer() {
    quit_ = true;
    thread_.join();
    LinkEndClose(&end_);
  }
  int game_fd = -1;

  Strings Stops() {
    std::lock_guard<std::mutex> lock(m_);
    return stops_;
  }
  std::vector<uint32_t> Results() {
    std::lock_guard<std::mutex> lock(m_);
    return results_;
  }
  // The value and string records, in order.
  Strings Records() {
    std::lock_guard<std::mutex> lock(m_);
    return records_;
  }
  std::vector<uint32_t> Messages() {
    std::lock_guard<std::mutex> lock(m_);
    return messages_;
  }

 private:
  static uint32_t Serve(const TLinkFrame& f, void* context) {
    auto* self = static_cast<Peer*>(context);
    std::vector<TAction> actions;
    {
      std::lock_guard<std::mutex> lock(self->m_);
      self->messages_.push_back(f.message);
      if (f.message == WM_COPYDATA && f.lparam == kDebugRecordStop) {
        EXPECT_EQ(f.data.size(), 72u);
        EXPECT_EQ(Le32(f.data, 64), 0u);  // reserved
        self->stops_.push_back(std::string(f.data.c_str()) + "(" + std::to_string(Le32(f.data, 68)) + ")");
        if (self->next_stop_ < self->at_stops_.size()) actions = self->at_stops_[self->next_stop_++];
      } else if (f.message == WM_COPYDATA) {
        self->records_.push_back(std::to_string(f.lparam) + ":" + f.data);
      } else if (f.message == DBGMSG_READY) {
        actions = self->at_ready_;
      }
    }
    for (const TAction& a : actions) {
      if (a.close) {
        LinkEndClose(&self->end_);
        return 0;
      }
      if (!a.raw.empty()) {
        EXPECT_EQ(send(self->end_.fd, a.raw.data(), a.raw.size(), 0), static_cast<ssize_t>(a.raw.size()));
        continue;
      }
      uint32_t result = 0xDEADBEEF;
      LinkEndSend(&self->end_, a.msg, a.wp, a.lp, a.data, &result);
      std::lock_guard<std::mutex> lock(self->m_);
      self->results_.push_back(result);
    }
    return 0;
  }
  void Loop() {
    while (!quit_ && LinkEndIsOpen(end_)) {
      LinkEndWait(&end_, 10);
      LinkEndServePending(&end_);
    }
  }

  TLinkEnd end_;
  std::vector<std::vector<TAction>> at_stops_;
  std::vector<TAction> at_ready_;
  size_t next_stop_ = 0;
  std::mutex m_;
  Strings stops_;
  std::vector<uint32_t> results_;
  Strings records_;
  std::vector<uint32_t> messages_;
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

LRESULT g_result = 0;

class DebuggerTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    HeadlessResetWindows();
    ResetMainWindowState();
    ResetDebuggerForTests();
    ASSERT_TRUE(RegisterMainWindowClass(nullptr));
    ASSERT_NE(CreateMainWindow("main", WS_CAPTION | WS_SYSMENU, 0, 0, 320, 240), nullptr);
    AddWindowHandler(&DebuggerMsgHook);
    TDebuggerLinks links;
    links.main_window = &GetMainWindow;
    links.pump_messages = &PumpMessages;
    links.set_handler_result = &SetHandlerResult;
    SetDebuggerLinks(links);
  }
  void TearDown() override {
    ResetDebuggerForTests();
    SetDebuggerLinks(TDebuggerLinks());
    HeadlessResetWindows();
    ResetMainWindowState();
    RunTest::TearDown();
  }
  // Links the game to the peer, sets a break point at the line of TEST.OVO
  // and runs the listing through the frame loop until the main thread ends.
  void RunLinked(Peer& peer, const std::string& listing, int line, const char* thread_function = nullptr) {
    ASSERT_TRUE(DebuggerLinkDescriptor(peer.game_fd));
    Hook(DBGMSG_BREAK_ADD, NameKey("TEST.OVO"), line);
    SetDebuggerLinks(TDebuggerLinks{&GetMainWindow, &PumpMessages, &SetHandlerResult, nullptr});
    Load(listing);
    if (thread_function) StartAt(thread_function, 5);
    RunMainLoop();
  }
  // The hook called directly, its claim and result.
  LRESULT Hook(UINT msg, WPARAM wp = 0, LPARAM lp = 0, int* claimed = nullptr) {
    TDebuggerLinks links;
    links.set_handler_result = [](LRESULT r) { g_result = r; };
    SetDebuggerLinks(links);
    g_result = 0;
    const int c = DebuggerMsgHook(nullptr, msg, wp, lp);
    if (claimed) *claimed = c;
    return g_result;
  }
};

// main: lines 1 to 3, line 2 calls f (lines 10 and 11); f answers 7.
const char* kCalls =
    ".lines 20\n.entry main\n.func \"$main@GLOBAL\" main\n.func \"$f@GLOBAL\" f\n"
    "main:\n    line 1\n    push.i 1\n    builtin.drop 0x10 1\n    line 2\n    call.drop $f@GLOBAL 0\n"
    "    line 3\n    push.i 3\n    builtin.drop 0x10 1\n    ret\n"
    "f:\n    line 10\n    push.i 10\n    builtin.drop 0x10 1\n    line 11\n    push.i 7\n    ret\n";

TEST(DebugLinkFrame, EncodesAsTypedAndRefusesDamage) {
  TLinkFrame f;
  f.kind = kLinkSend;
  f.sequence = 0x01020304;
  f.message = 0xA004;
  f.wparam = 0xCAFEBABE;
  f.lparam = 0xFFFFFFFF;
  f.data = "xy";
  const std::string expected = std::string("OVDB") + std::string("\x01\x00\x00\x00", 4) +
                               std::string("\x04\x03\x02\x01", 4) + std::string("\x04\xA0\x00\x00", 4) +
                               std::string("\xBE\xBA\xFE\xCA", 4) + std::string("\xFF\xFF\xFF\xFF", 4) +
                               std::string("\x02\x00\x00\x00", 4) + "xy";
  EXPECT_EQ(LinkEncodeFrame(f), expected);
  TLinkFrame back;
  ASSERT_TRUE(LinkParseFrame(reinterpret_cast<const uint8_t*>(expected.data()), expected.size(), &back));
  EXPECT_EQ(back.sequence, f.sequence);
  EXPECT_EQ(back.wparam, f.wparam);
  EXPECT_EQ(back.data, "xy");
  struct {
    const char* what;
    std::string bytes;
  } damaged[] = {
      {"magic", "OVDC" + expected.substr(4)},
      {"kind 0", expected.substr(0, 4) + std::string(4, '\0') + expected.substr(8)},
      {"kind 4", expected.substr(0, 4) + Bytes32(4) + expected.substr(8)},
      {"one byte short", expected.substr(0, expected.size() - 1)},
      {"one byte more", expected + "z"},
      {"header cut", expected.substr(0, 27)},
      {"length beyond the bound", expected.substr(0, 24) + Bytes32(kLinkDataMax + 1)},
  };
  for (const auto& d : damaged) {
    EXPECT_FALSE(LinkParseFrame(reinterpret_cast<const uint8_t*>(d.bytes.data()), d.bytes.size(), &back)) << d.what;
  }
}

TEST_F(DebuggerTest, OnlyANonzeroNumberOfASeqpacketSocketLinks) {
  for (const char* line : {"--headless", "/DEBUG:0", "/DEBUG:", "/DEBUG:x12", "/DEBUG:-5", "/DEBUG:99999999999999"}) {
    DebuggerLinkStart(line);
    EXPECT_EQ(GetDebuggerWindow(), 0) << line;
  }
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  int stream[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, stream), 0);
  for (int fd : {pipe_fds[1], stream[0], 1}) {
    EXPECT_FALSE(DebuggerLinkDescriptor(fd)) << fd;
    DebuggerLinkStart(("game /DEBUG:" + std::to_string(fd)).c_str());
    EXPECT_EQ(GetDebuggerWindow(), 0) << fd;
  }
  for (int fd : {pipe_fds[0], pipe_fds[1], stream[0], stream[1]}) close(fd);
}

TEST_F(DebuggerTest, BreakPointTableKeepsPairsInOrder) {
  int claimed = 0;
  EXPECT_EQ(Hook(DBGMSG_BREAK_ADD, 0x1111, 5, &claimed), 0);
  EXPECT_EQ(claimed, 1);
  EXPECT_EQ(Hook(DBGMSG_BREAK_ADD, 0x1111, 5), 1);  // present
  EXPECT_EQ(Hook(DBGMSG_BREAK_ADD, 0x2222, 5), 0);
  EXPECT_EQ(Hook(DBGMSG_BREAK_ADD, 0x1111, 6), 0);
  EXPECT_EQ(Hook(DBGMSG_BREAK_REMOVE, 0x1111, 5), 0);
  EXPECT_EQ(Hook(DBGMSG_BREAK_REMOVE, 0x1111, 5), 1);  // not present
  int count = 0;
  const TBreakPoint* t = DebuggerBreakPoints(&count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(t[0].object_key, 0x2222);
  EXPECT_EQ(t[1].object_key, 0x1111);
  EXPECT_EQ(t[1].line, 6);
  // Go and pause are left to the rest of the chain.
  Hook(DBGMSG_GO, 0, 0, &claimed);
  EXPECT_EQ(claimed, 0);
  Hook(DBGMSG_BREAK_CLEAR);
  DebuggerBreakPoints(&count);
  EXPECT_EQ(count, 0);
  // 64 distinct pairs fit; the 65th is refused after the error box.
  HeadlessClearBoxes();
  for (int i = 0; i < kBreakPointMax; ++i) EXPECT_EQ(Hook(DBGMSG_BREAK_ADD, 0x3333, i), 0);
  EXPECT_TRUE(HeadlessBoxes().empty());
  EXPECT_EQ(Hook(DBGMSG_BREAK_ADD, 0x3333, 64), 1);
  ASSERT_EQ(HeadlessBoxes().size(), 1u);
  EXPECT_EQ(HeadlessBoxes()[0].text, "BreakPointが多すぎます。");
  EXPECT_EQ(HeadlessBoxes()[0].style & MB_ICONMASK, MB_ICONERROR);
  DebuggerBreakPoints(&count);
  EXPECT_EQ(count, kBreakPointMax);
}

TEST_F(DebuggerTest, TheMessageTableNamesEachNumberOnce) {
  int n = 0;
  const TDebugMessageInfo* t = DebugMessageTable(&n);
  EXPECT_EQ(n, 20);
  for (int i = 0; i < n; ++i) {
    EXPECT_GE(t[i].number, 0xA000u);
    EXPECT_NE(t[i].number, 0xA006u);
    EXPECT_NE(t[i].number, 0xA010u);
    for (int j = i + 1; j < n; ++j) EXPECT_NE(t[i].number, t[j].number);
  }
  // The messages the handler answers with a result.
  for (UINT m : {0xA004u, 0xA00Cu, 0xA00Eu, 0xA012u, 0xA013u}) EXPECT_TRUE(FindDebugMessage(m)->has_result) << m;
  for (UINT m : {0xA003u, 0xA005u, 0xA00Du, 0xA00Fu, 0xA011u}) EXPECT_FALSE(FindDebugMessage(m)->has_result) << m;
}

// A break point at line 2, then each way of stepping on from there.
TEST_F(DebuggerTest, StepsOverIntoAndDeeperFromACall) {
  struct {
    const char* what;
    std::vector<std::vector<TAction>> script;
    Strings stops;
  } cases[] = {
      {"over", {{Msg(DBGMSG_STEP_OVER)}, {Msg(DBGMSG_CONTINUE)}}, {"TEST.OVO(2)", "TEST.OVO(3)"}},
      {"deeper", {{Msg(DBGMSG_STEP_DEEPER)}, {Msg(DBGMSG_CONTINUE)}}, {"TEST.OVO(2)", "TEST.OVO(10)"}},
      // Into the call, over its lines, and out to the caller's next line.
      {"into",
       {{Msg(DBGMSG_STEP_INTO)}, {Msg(DBGMSG_STEP_OVER)}, {Msg(DBGMSG_STEP_OVER)}, {Msg(DBGMSG_CONTINUE)}},
       {"TEST.OVO(2)", "TEST.OVO(10)", "TEST.OVO(11)", "TEST.OVO(3)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetDebuggerForTests();
    RunLog().clear();
    FreeAllThreads();
    main_ = NewScriptThread(0);
    Peer peer(c.script);
    RunLinked(peer, kCalls, 2);
    EXPECT_EQ(peer.Stops(), c.stops);
    EXPECT_EQ(RunLog(), (std::vector<int>{1, 10, 3}));
  }
}

// Two threads: a step goes on in the thread that stopped; a pause stops in
// whichever thread runs a line next.
TEST_F(DebuggerTest, StepsStayInTheirThreadAndPauseTakesAny) {
  const char* listing =
      ".lines 40\n.entry main\n.func \"$main@GLOBAL\" main\n.func t t\n"
      "main:\n    line 1\n    builtin.drop 0x12 0\n    line 2\n    builtin.drop 0x12 0\n    line 3\n    ret\n"
      "t:\n    line 20\n    builtin.drop 0x12 0\n    line 21\n    builtin.drop 0x12 0\n    line 22\n    push.i 0\n"
      "    ret\n";
  struct {
    const char* what;
    std::vector<std::vector<TAction>> script;
    Strings stops;
  } cases[] = {
      // t is newest and runs first: 20, then main's 1, then t's 21.
      {"into", {{Msg(DBGMSG_STEP_INTO)}, {Msg(DBGMSG_CONTINUE)}}, {"TEST.OVO(20)", "TEST.OVO(21)"}},
      {"pause", {{Msg(DBGMSG_PAUSE), Msg(DBGMSG_CONTINUE)}, {Msg(DBGMSG_CONTINUE)}}, {"TEST.OVO(20)", "TEST.OVO(1)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetDebuggerForTests();
    FreeAllThreads();
    main_ = NewScriptThread(0);
    Peer peer(c.script);
    // Each thread's first wait holds it for one pass.
    g_wait_runs_left = 2;
    RunLinked(peer, listing, 20, "t");
    EXPECT_EQ(peer.Stops(), c.stops);
  }
}

TEST_F(DebuggerTest, VariablesAreReadByNameOrSlotAndWrittenInTheirType) {
  // main keeps local 0 = 7 and asks for #p, @s and the local after the stop
  // at line 3.
  const char* listing =
      ".lines 10\n.entry main\n.func \"$main@GLOBAL\" main\n"
      "main:\n    line 1\n    locals int\n    push.i 7\n    set.i int _x slot=0\n"
      "    push.i 1234\n    set.i int #p\n    push.s \"abc\"\n    set.s str @s\n    push.f 2.5\n    set.f float @f\n"
      "    line 3\n    load int _x slot=0\n    builtin.drop 0x10 1\n    load int #p\n    builtin.drop 0x10 1\n"
      "    push.i 0\n    ret\n";
  const uint32_t p = NameKey("#p@GLOBAL"), s = NameKey("@s@GLOBAL"), f = NameKey("@f@GLOBAL");
  const std::string int99 = Bytes32(kTypeInt) + Bytes32(99);
  Peer peer({{Msg(DBGMSG_GET_GLOBAL, p), Msg(DBGMSG_GET_GLOBAL, 0x12345678), Msg(DBGMSG_GET_LOCAL, 0),
              Msg(DBGMSG_GET_LOCAL, 50), Msg(DBGMSG_PEEK_LOCAL, 0), Msg(DBGMSG_PEEK_GLOBAL, p),
              Msg(DBGMSG_PEEK_GLOBAL, 0x12345678), Msg(DBGMSG_GET_GLOBAL, s), Msg(DBGMSG_GET_STRING, 1),
              Msg(DBGMSG_GET_STRING, 777), Msg(DBGMSG_GET_GLOBAL, f),
              // writes: the wrong type, a damaged value, then the right ones
              Msg(DBGMSG_SET_GLOBAL, p, 0, Bytes32(kTypeFloat) + Bytes32(0)), Msg(DBGMSG_SET_GLOBAL, p, 0, "xy"),
              Msg(DBGMSG_SET_GLOBAL, 0x12345678, 0, int99), Msg(DBGMSG_SET_GLOBAL, p, 0, int99),
              Msg(DBGMSG_SET_LOCAL, 0, 0, Bytes32(kTypeInt) + Bytes32(70)),
              Msg(DBGMSG_SET_GLOBAL, s, 0, Bytes32(kTypeString) + "new text"), Msg(DBGMSG_GET_GLOBAL, s),
              Msg(DBGMSG_GET_STRING, 2), Msg(DBGMSG_CONTINUE)}});
  RunLinked(peer, listing, 3);
  // GET_GLOBAL answers 0 / -1; GET_LOCAL and GET_STRING answer nothing of
  // their own; PEEK answers payloads; writes 0 or -1.
  const uint32_t none = 0, minus = 0xFFFFFFFF;
  EXPECT_EQ(peer.Results(), (std::vector<uint32_t>{none, minus, none, none, 7, 1234, 0, none, none, none, none,
                                                   minus, minus, minus, none, none, none, none, none, none}));
  const Strings records = peer.Records();
  ASSERT_EQ(records.size(), 7u);
  auto value = [](uint32_t hash, int type, int scope, uint32_t payload) {
    return "1:" + Bytes32(hash) + Bytes32(static_cast<uint32_t>(type)) + Bytes32(static_cast<uint32_t>(scope)) +
           Bytes32(payload);
  };
  EXPECT_EQ(records[0], value(p, kTypeInt, kScopePersistent, 1234));
  EXPECT_EQ(records[1].substr(0, 2), "1:");
  EXPECT_EQ(Le32(records[1], 2 + 4), static_cast<uint32_t>(kTypeInt));
  EXPECT_EQ(Le32(records[1], 2 + 12), 7u);
  // The string comes as a handle (never an address), and its text with its
  // NUL by that handle.
  EXPECT_EQ(records[2], value(s, kTypeString, kScopeSaveGlobal, 1));
  EXPECT_EQ(records[3], std::string("2:abc", 5) + std::string(1, '\0'));
  float bits_f = 2.5f;
  uint32_t bits;
  memcpy(&bits, &bits_f, 4);
  EXPECT_EQ(records[4], value(f, kTypeFloat, kScopeSaveGlobal, bits));
  EXPECT_EQ(records[5], value(s, kTypeString, kScopeSaveGlobal, 2));
  EXPECT_EQ(records[6], std::string("2:new text", 10) + std::string(1, '\0'));
  // The script saw the writes.
  EXPECT_EQ(RunLog(), (std::vector<int>{70, 99}));
}

TEST_F(DebuggerTest, ALinkThatGoesMidStopLetsTheGameRunOn) {
  Peer peer({{CloseLink()}});
  RunLinked(peer, kCalls, 2);
  EXPECT_EQ(peer.Stops(), Strings{"TEST.OVO(2)"});
  EXPECT_EQ(RunLog(), (std::vector<int>{1, 10, 3}));
  EXPECT_EQ(GetDebuggerWindow(), 0);
  EXPECT_EQ(DebuggerIsStopped(), 0);
}

TEST_F(DebuggerTest, DamagedPacketsAreSkippedAndTheLinkGoesOn) {
  TLinkFrame go;
  go.kind = kLinkSend;
  go.sequence = 900;
  go.message = DBGMSG_CONTINUE;
  std::string valid = LinkEncodeFrame(go);
  std::string wrong_size = valid.substr(0, 24) + Bytes32(3);
  TLinkFrame close = go;
  close.message = WM_CLOSE;  // no message of the link: never reaches the window
  const std::string not_ours = LinkEncodeFrame(close);
  Peer peer({{Raw("garbage"), Raw(std::string(kLinkDataMax + kLinkHeaderSize + 10, 'O')), Raw(wrong_size),
              Raw(not_ours), Msg(DBGMSG_CONTINUE)}});
  RunLinked(peer, kCalls, 2);
  EXPECT_EQ(peer.Stops(), Strings{"TEST.OVO(2)"});
  EXPECT_EQ(RunLog(), (std::vector<int>{1, 10, 3}));
  EXPECT_NE(GetDebuggerWindow(), 0);
  EXPECT_TRUE(IsWindow(GetMainWindow()));
}

TEST_F(DebuggerTest, StartUpClearsTheTableWaitsForGoAndStopsAtTheFirstLine) {
  TDebuggerLinks links{&GetMainWindow, &PumpMessages, &SetHandlerResult, &AddWindowHandler};
  SetDebuggerLinks(links);
  RemoveWindowHandler(&DebuggerMsgHook);
  Hook(DBGMSG_BREAK_ADD, 1, 1);
  SetDebuggerLinks(links);
  // At ready the debugger sets a break point and says go; at the first stop
  // it goes on.
  Peer peer({{Msg(DBGMSG_CONTINUE)}, {Msg(DBGMSG_CONTINUE)}},
            {Msg(DBGMSG_BREAK_ADD, NameKey("TEST.OVO"), 10), Msg(DBGMSG_GO)});
  DebuggerLinkStart(("ovrani /DEBUG:" + std::to_string(peer.game_fd) + " --headless").c_str());
  ASSERT_NE(GetDebuggerWindow(), 0);
  int count = 0;
  const TBreakPoint* t = DebuggerBreakPoints(&count);
  ASSERT_EQ(count, 1);  // the old one went with the clear
  EXPECT_EQ(t[0].line, 10);
  Load(kCalls);
  RunMainLoop();
  EXPECT_EQ(peer.Stops(), (Strings{"TEST.OVO(1)", "TEST.OVO(10)"}));
  std::vector<uint32_t> first = peer.Messages();
  first.resize(2);
  EXPECT_EQ(first, (std::vector<uint32_t>{DBGMSG_ATTACH, DBGMSG_READY}));
  DebuggerNotifyExit();
  EXPECT_EQ(peer.Messages().back(), DBGMSG_DETACH);
}

}  // namespace
