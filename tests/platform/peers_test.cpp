// Messages between copies of the program: the wire form and its reader, the
// runtime folder, and a notice going from one process to the copies of the
// same game only.
#include "platform/peers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/messages.h"

namespace {

// The wire form typed from its definition: "OVPR", u16 version, u16 title
// length, u32 message, u32 wParam, u32 lParam, the title.
std::string Wire(const std::string& magic, uint16_t version, uint16_t n, uint32_t msg, uint32_t wp, uint32_t lp,
                 const std::string& title) {
  std::string out = magic;
  auto put = [&out](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  put(version, 2);
  put(n, 2);
  put(msg, 4);
  put(wp, 4);
  put(lp, 4);
  return out + title;
}

TEST(PeerMessage, ReaderTakesOnlyWellFormedNotices) {
  const std::string title = "Game \x83\x5C\x83\x74\x83\x67 \x83\x58\x83\x5E\x81\x5B\x83\x67";
  struct TCase {
    const char* what;
    std::string bytes;
    bool ok;
  };
  const std::vector<TCase> cases = {
      {"a notice", Wire("OVPR", 1, static_cast<uint16_t>(title.size()), 0x9005, 0, 0, title), true},
      {"an empty title", Wire("OVPR", 1, 0, 0x9005, 0, 0, ""), true},
      {"the longest title", Wire("OVPR", 1, 2047, 0x9005, 0, 0, std::string(2047, 'x')), true},
      {"a title too long", Wire("OVPR", 1, 2048, 0x9005, 0, 0, std::string(2048, 'x')), false},
      {"another magic", Wire("OVPQ", 1, 1, 0x9005, 0, 0, "x"), false},
      {"another version", Wire("OVPR", 2, 1, 0x9005, 0, 0, "x"), false},
      {"another message", Wire("OVPR", 1, 1, 0x0010, 0, 0, "x"), false},  // WM_CLOSE is never taken
      {"a title shorter than said", Wire("OVPR", 1, 5, 0x9005, 0, 0, "x"), false},
      {"bytes after the title", Wire("OVPR", 1, 1, 0x9005, 0, 0, "xy"), false},
      {"a NUL in the title", Wire("OVPR", 1, 3, 0x9005, 0, 0, std::string("a\0b", 3)), false},
      {"a cut header", Wire("OVPR", 1, 0, 0x9005, 0, 0, "").substr(0, 19), false},
      {"nothing", "", false},
  };
  for (const TCase& c : cases) {
    TPeerMessage m;
    EXPECT_EQ(PeerParseMessage(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &m), c.ok) << c.what;
  }
  TPeerMessage m;
  std::string wire = Wire("OVPR", 1, static_cast<uint16_t>(title.size()), 0x9005, 7, 0xFFFFFFFF, title);
  ASSERT_TRUE(PeerParseMessage(reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), &m));
  EXPECT_EQ(m.msg, 0x9005u);
  EXPECT_EQ(m.wp, 7u);
  EXPECT_EQ(m.lp, -1);
  EXPECT_EQ(m.title, title);
  EXPECT_EQ(PeerEncodeMessage(m), wire);
}

class PeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ovrani-peers-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    const char* old = getenv("XDG_RUNTIME_DIR");
    had_ = old != nullptr;
    if (old) saved_ = old;
    setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
  }
  void TearDown() override {
    PeerClose();
    if (had_) {
      setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  size_t Sockets() {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(root_)) n += e.is_socket() ? 1 : 0;
    return n;
  }
  std::string root_, saved_;
  bool had_ = false;
};

std::vector<TPeerMessage> g_got;
void Receive(const TPeerMessage& m) { g_got.push_back(m); }

// A child process sends as a second copy would; answers how many took it.
int SendFromChild(const char* global, const char* local, const std::string& title) {
  pid_t child = fork();
  if (child == 0) {
    TPeerMessage m;
    m.msg = WM_OVRANI_STARTUP_NOTICE;
    m.title = title;
    _exit(PeerSendToAll(global, local, m));
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(PeerTest, NoticeReachesTheCopiesOfTheSameGameOnly) {
  g_got.clear();
  ASSERT_TRUE(PeerListen("GAME", "ONE", &Receive));
  EXPECT_EQ(Sockets(), 1u);
  EXPECT_EQ(SendFromChild("GAME", "TWO", "other"), 0);
  EXPECT_EQ(SendFromChild("GAME", "ONE", "mine"), 1);
  PeerDeliverPending();
  ASSERT_EQ(g_got.size(), 1u);
  EXPECT_EQ(g_got[0].msg, WM_OVRANI_STARTUP_NOTICE);
  EXPECT_EQ(g_got[0].title, "mine");
  // A copy never hears itself.
  TPeerMessage m;
  m.msg = WM_OVRANI_STARTUP_NOTICE;
  EXPECT_EQ(PeerSendToAll("GAME", "ONE", m), 0);
  // A socket left by a copy that ended is removed by the next sender.
  PeerClose();
  EXPECT_EQ(Sockets(), 0u);
  pid_t left = fork();
  if (left == 0) {
    PeerListen("GAME", "ONE", &Receive);
    _exit(0);  // no exit hooks: the socket file stays behind
  }
  int status = 0;
  waitpid(left, &status, 0);
  EXPECT_EQ(Sockets(), 1u);
  EXPECT_EQ(SendFromChild("GAME", "ONE", "late"), 0);
  EXPECT_EQ(Sockets(), 0u);
}

// Without $XDG_RUNTIME_DIR the folder is a private one under /tmp.
TEST_F(PeerTest, RuntimeFolderFallsBackToAPrivateFolder) {
  EXPECT_EQ(PeerRuntimeFolder(), root_);
  unsetenv("XDG_RUNTIME_DIR");
  const std::string folder = "/tmp/ovrani-" + std::to_string(getuid());
  EXPECT_EQ(PeerRuntimeFolder(), folder);
  struct stat st;
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, getuid());
  EXPECT_EQ(st.st_mode & 077, 0u);
}

}  // namespace
