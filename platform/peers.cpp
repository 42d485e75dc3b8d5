/*
 * Lets running copies of one game, started by the same user, send each other small messages over
 * Unix datagram sockets. Each listening copy binds a socket file in a shared folder, with a name
 * made of user, game and process; a sender finds the others by scanning for that name's prefix.
 * Nothing arrives by itself: PeerDeliverPending has to be called to drain the socket and pass
 * valid messages to the receiver given to PeerListen. PeerClose, also run at exit, removes the
 * socket file.
 */
#include "platform/peers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/codec.h"
#include "platform/exit.h"
#include "platform/messages.h"
#include "platform/paths.h"

namespace {

constexpr char kMagic[4] = {'O', 'V', 'P', 'R'};
constexpr uint16_t kVersion = 1;

// -1 means not listening; g_path names a socket file of this process only while g_fd is open.
int g_fd = -1;
std::string g_path;
void (*g_receive)(const TPeerMessage&) = nullptr;
bool g_exit_hook = false;

void Put16(std::string* out, uint32_t v) {
  // Numbers travel low byte first whatever the machine's order: 0x12345678 is written by Put32 as
  // 78 56 34 12, and Get32 rebuilds it.
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
uint32_t Get16(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | (Get16(p + 2) << 16); }

// The socket names of one game: the user, then a hash of the settings names
// (fixed length whatever the names hold), then the process.
std::string GamePrefix(const char* global, const char* local) {
  // The separator makes the pairs "ab", "c" and "a", "bc" hash differently. Sender and listener
  // must pass the same two names, or their prefixes do not meet.
  std::string key = SjisToUtf8(global ? global : "") + "\\" + SjisToUtf8(local ? local : "");
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : key) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char name[64];
  snprintf(name, sizeof name, "ovrani-peer-%u-%016llx-", static_cast<unsigned>(getuid()),
           static_cast<unsigned long long>(h));
  return name;
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
  memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  // The path needs room for its terminating zero, so one that exactly fills sun_path is refused
  // too.
  if (path.size() >= sizeof addr->sun_path) return false;
  memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool IsOwnSocket(const std::string& path) {
  struct stat st;
  // lstat makes a link to a socket fail the test, so the unlink and sendto calls that rely on it
  // act on a real socket file of this user.
  return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == getuid();
}

void CloseAtExit() { PeerClose(); }

}  // namespace

std::string PeerEncodeMessage(const TPeerMessage& m) {
  std::string out(kMagic, sizeof kMagic);
  // The length is sent in 16 bits and the parser refuses a longer title, so the title is cut here,
  // not rejected at the other end.
  size_t n = m.title.size() > kPeerTitleMax ? kPeerTitleMax : m.title.size();
  Put16(&out, kVersion);
  Put16(&out, static_cast<uint32_t>(n));
  Put32(&out, m.msg);
  // Only the low 32 bits of wp and lp are sent. The fields add up to 4 + 2 + 2 + 4 + 4 + 4 = 20
  // bytes, which kPeerHeaderSize must equal for the parser to find the title.
  Put32(&out, static_cast<uint32_t>(m.wp));
  Put32(&out, static_cast<uint32_t>(m.lp));
  out.append(m.title, 0, n);
  return out;
}

bool PeerParseMessage(const uint8_t* data, size_t size, TPeerMessage* out) {
  if (!data || size < kPeerHeaderSize || memcmp(data, kMagic, sizeof kMagic) != 0) return false;
  if (Get16(data + 4) != kVersion) return false;
  const size_t n = Get16(data + 6);
  // The size must match exactly, so both a cut-off message and one with extra bytes are refused.
  // All checks come before the first write to out, which stays unchanged on false.
  if (n > kPeerTitleMax || size != kPeerHeaderSize + n) return false;
  const uint32_t msg = Get32(data + 8);
  // The start-up notice is the one message copies send each other.
  if (msg != WM_OVRANI_STARTUP_NOTICE) return false;
  const char* title = reinterpret_cast<const char*>(data + kPeerHeaderSize);
  if (memchr(title, '\0', n) != nullptr) return false;
  out->msg = msg;
  out->wp = Get32(data + 12);
  // The step through int32_t restores the sign: FF FF FF FF comes back as -1, not 4294967295,
  // where LPARAM is wider than 32 bits.
  out->lp = static_cast<LPARAM>(static_cast<int32_t>(Get32(data + 16)));
  out->title.assign(title, n);
  return true;
}

std::string PeerRuntimeFolder() {
  if (const char* dir = getenv("XDG_RUNTIME_DIR"); dir && dir[0] == '/') {
    struct stat st;
    if (stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) return dir;
  }
  // /tmp is everyone's: the folder must be a real folder of ours that nobody
  // else can enter, or a planted one could catch or fake the messages.
  const std::string folder = "/tmp/ovrani-" + std::to_string(getuid());
  // An existing folder is no failure here, since the checks below judge it the same way as a new
  // one.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return "";
  struct stat st;
  // lstat refuses a link in the folder's place. The mask tests group and other rights: 0700 & 077
  // is 0 and passes, 0750 & 077 is 050 and does not.
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
    return "";
  return folder;
}

bool PeerListen(const char* global, const char* local, void (*receive)(const TPeerMessage& m)) {
  // A process has one listening socket at a time; the earlier one is closed even if this call then
  // fails.
  PeerClose();
  const std::string folder = PeerRuntimeFolder();
  if (folder.empty()) return false;
  const std::string path = OsPathJoin(folder, GamePrefix(global, local) + std::to_string(getpid()) + ".sock");
  sockaddr_un addr;
  if (!FillAddress(path, &addr)) return false;
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A socket left by an earlier process of the same id is gone with it.
  if (IsOwnSocket(path)) unlink(path.c_str());
  int on = 1;
  // Credentials are switched on before bind makes the socket reachable, so even the first datagram
  // carries its sender's user id.
  if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return false;
  }
  g_fd = fd;
  g_path = path;
  g_receive = receive;
  // The hook is added once however often the process listens again; it closes whatever socket is
  // open at exit.
  if (!g_exit_hook) {
    g_exit_hook = true;
    AddExitHook(&CloseAtExit);
  }
  return true;
}

int PeerSendToAll(const char* global, const char* local, const TPeerMessage& m) {
  const std::string folder = PeerRuntimeFolder();
  if (folder.empty()) return 0;
  const std::string prefix = GamePrefix(global, local);
  const std::string own = prefix + std::to_string(getpid()) + ".sock";
  const std::string bytes = PeerEncodeMessage(m);
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  int sent = 0;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name.compare(0, prefix.size(), prefix) != 0 || name == own) continue;
      // The length test comes first because size() - 5 would wrap on a shorter name.
      if (name.size() < 5 || name.compare(name.size() - 5, 5, ".sock") != 0) continue;
      const std::string path = OsPathJoin(folder, name);
      sockaddr_un addr;
      if (!IsOwnSocket(path) || !FillAddress(path, &addr)) continue;
      ssize_t r = sendto(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      // This counts messages queued, not messages read. A peer whose queue is full is skipped
      // without waiting, and its file stays; only a refused connection shows that the listener is
      // gone.
      if (r == static_cast<ssize_t>(bytes.size())) {
        ++sent;
      } else if (r < 0 && errno == ECONNREFUSED) {
        unlink(path.c_str());  // nobody listens there any more
      }
    }
    closedir(dir);
  }
  close(fd);
  return sent;
}

void PeerDeliverPending() {
  if (g_fd < 0) return;
  for (;;) {
    uint8_t buf[kPeerHeaderSize + kPeerTitleMax + 1];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    iovec io{buf, sizeof buf};
    msghdr mh{};
    mh.msg_iov = &io;
    mh.msg_iovlen = 1;
    mh.msg_control = control;
    mh.msg_controllen = sizeof control;
    ssize_t n = recvmsg(g_fd, &mh, MSG_DONTWAIT);
    // A signal may interrupt the read while datagrams still wait, so it is tried again. Other
    // errors, including an empty queue, end the drain.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;
    // Only this user's copies are peers, whatever the folder lets in.
    bool ours = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&mh); c; c = CMSG_NXTHDR(&mh, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
        ucred cred;
        // Copied out because the control data need not be aligned for a ucred. Without such a
        // record, ours stays false and the message is dropped.
        memcpy(&cred, CMSG_DATA(c), sizeof cred);
        ours = cred.uid == getuid();
      }
    }
    TPeerMessage m;
    // A refused datagram has already left the queue, so the loop goes on to the next one.
    if (!ours || (mh.msg_flags & MSG_TRUNC) || !PeerParseMessage(buf, static_cast<size_t>(n), &m)) continue;
    // The receiver may call PeerClose or PeerListen: g_fd is read afresh on each pass, so a newly
    // opened socket is drained next.
    if (g_receive) g_receive(m);
    if (g_fd < 0) return;  // the receiver closed the socket
  }
}

void PeerClose() {
  // Makes repeated calls harmless, which PeerListen and the exit hook rely on.
  if (g_fd < 0) return;
  close(g_fd);
  g_fd = -1;
  unlink(g_path.c_str());
  g_path.clear();
}
